// The exported calls of the local log.
#include "vyra_os_log.h"

#include "os_local_logger.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

extern "C" int OsLogPrintf(uint32_t level, const char *module, const char *format, ...)
{
    if (format == nullptr) {
        return 0;
    }
    OsLocalLogger *logger = OsLocalLogger::GetInstance();
    // Checked here as well so a filtered line costs no formatting.
    if (logger == nullptr || level < logger->LogLevel() || !logger->Recording()) {
        return 0;
    }
    char text[OS_LOG_TEXT_MAX + 1];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (n <= 0) {
        return 0;
    }
    logger->OsLogPrintBuffer(level, module, text);
    return 0;
}

extern "C" int OsSetLogLevel(uint32_t level)
{
    OsLocalLogger *logger = OsLocalLogger::GetInstance();
    return logger != nullptr ? logger->SetLogLevel(level) : 1;
}

extern "C" void OsLogRecordSwitch(uint8_t on)
{
    OsLocalLogger *logger = OsLocalLogger::GetInstance();
    if (logger != nullptr) {
        logger->LogRecordSwitch(on != 0);
    }
}

extern "C" int OsSetLogPath(const char *dir, uint32_t len)
{
    if (dir == nullptr || len == 0 || len > OS_LOG_PATH_MAX) {
        std::printf("invalid params.");
        std::fflush(stdout);
        return 1;
    }
    OsLocalLogger *logger = OsLocalLogger::GetInstance();
    if (logger == nullptr) {
        return 1;
    }
    try {
        return logger->SetLogDirectory(std::string(dir, strnlen(dir, len)));
    } catch (const std::bad_alloc &) {
        return 1;
    }
}
