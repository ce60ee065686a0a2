/*
 * Formats each SDK log line and passes it to the log client, tagged with a module id shared
 * through an atomic. The id stays 0 until the start call has initialised the client and created
 * the log, so lines written earlier go out under 0. A separate call moves the process into the
 * program folder.
 */
#include "corvalink_sdk_log.h"

#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "client_folders.h"
#include "corvalink_adapt.h"

namespace {

constexpr char kClientName[] = "CorvalinkSdk";
constexpr char kLogName[] = "CorvalinkSdk.log";
constexpr size_t kTextLen = 1024;

std::atomic<uint16_t> g_moduleId{0};

}  // namespace

extern "C" void CorvalinkDebugPrintf(uint32_t level, const char *file, uint32_t line, const char *format, ...)
{
    char text[kTextLen] = {0};
    va_list args;
    va_start(args, format);
    // A null format takes the same exit as a formatting error: nothing is sent. Text over 1023
    // characters is cut, not dropped, because vsnprintf then returns a positive length.
    int written = (format != nullptr) ? vsnprintf(text, sizeof(text), format, args) : -1;
    va_end(args);
    if (written < 0) {
        return;
    }
    const char *name = (file != nullptr) ? file : "";
    const char *slash = strrchr(name, '/');
    if (slash != nullptr) {
        name = slash + 1;
    }
    size_t nameLen = strlen(name);
    // The record carries the name's length in one byte.
    uint32_t lenByte = static_cast<uint32_t>(nameLen > 255u ? 255u : nameLen);
    // The finished text travels as an argument, so a percent sign in it is not formatted again.
    VyraOmLogModuleLogRecordAdapt(level, g_moduleId.load(), name, lenByte, line, "%s", text);
}

extern "C" void CorvalinkLogStart(void)
{
    uint32_t ret = VyraOmLogClientInitAdapt(kClientName, static_cast<uint32_t>(strlen(kClientName)));
    if (ret != 0u) {
        printf("VyraOmLogClientInit failed [%#x]\n", ret);
        return;
    }
    CreateLogConfig config;
    memset(&config, 0, sizeof(config));
    config.maxSize = 512u;
    config.fileNum = 2u;
    config.fileSize = 5242880u;
    static_assert(sizeof(kLogName) <= sizeof(config.name), "log name fits");
    memcpy(config.name, kLogName, sizeof(kLogName));
    uint16_t id = 0;
    ret = VyraOmLogCreateLogAdapt(&config, &id);
    if (ret != 0u) {
        printf("VyraOmLogCreateLog fail, ret[%u]\n", ret);
        return;
    }
    // Reached only when both calls succeeded; a failed start leaves the id as it was.
    g_moduleId.store(id);
}

extern "C" void CorvalinkLogStop(void)
{
    (void)VyraOmLogClientUnInitAdapt();
}

extern "C" void SetCurrentWorkDirectory(void)
{
    // The client's one program-folder lookup.
    (void)chdir(vyra::client::ClientProgramFolder().c_str());
}
