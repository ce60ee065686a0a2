// The log switches of the engine service (on at load, a line needs its switch to be exactly 1)
// and of the microphone array (off at load, a line needs a non-zero switch), and the array's
// SetTrace command.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "aud_dbg.h"
#include "aud_dbg_args.h"
#include "audm_log.h"

namespace {

std::atomic<uint32_t> g_micSwitch[AUDM_LOG_LEVEL_NUM] = {{0u}, {0u}, {0u}};
const char *const kMicLevelWords[AUDM_LOG_LEVEL_NUM] = {"ERR ", "WARN", "INFO"};
const char *const kMicLevelNames[AUDM_LOG_LEVEL_NUM] = {"err", "warn", "info"};

void Trace(uint32_t level, const char *file, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
void Trace(uint32_t level, const char *file, uint32_t line, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    IAETracePrintf("AudMic", level, file, line, format, args);
    va_end(args);
}

void ReplyLevel(const char *name, void *rc1, void *rc2)
{
    char text[128];
    (void)std::snprintf(text, sizeof(text), "SetTrace: %s %s.\r\n", name, "succeed");
    AudDbgReply(rc1, rc2, text);
}

}  // namespace

extern "C" {

void AudsSetLogLevel(uint32_t level, uint32_t value)
{
    if (level < AUDM_LOG_LEVEL_NUM) {
        AudsSetTraceSwitch(level, value);
    }
}

uint32_t AudMicGetTraceOn(uint32_t level)
{
    return level < AUDM_LOG_LEVEL_NUM ? g_micSwitch[level].load(std::memory_order_relaxed) : 0u;
}

void AudMicSetTraceOn(uint32_t level, uint32_t value)
{
    if (level < AUDM_LOG_LEVEL_NUM) {
        g_micSwitch[level].store(value, std::memory_order_relaxed);
    }
}

void AudMicTracePrintf(uint32_t level, const char *file, uint32_t line, const char *format, ...)
{
    if (format == nullptr || AudMicGetTraceOn(level) == 0u) {
        return;
    }
    char text[AUDM_LOG_BUF_LEN];
    va_list args;
    va_start(args, format);
    (void)std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    Trace(level, file != nullptr ? file : "", line, "%s %s", kMicLevelWords[level], text);
}

int32_t AudMicDbgSetTraceLevel(const char *levelName, uint32_t value, void *rc1, void *rc2)
{
    for (uint32_t l = 0; l < AUDM_LOG_LEVEL_NUM; ++l) {
        if (levelName != nullptr && std::strcmp(levelName, kMicLevelNames[l]) == 0) {
            AudMicSetTraceOn(l, value);
            ReplyLevel(kMicLevelNames[l], rc1, rc2);
            return 0;
        }
    }
    char text[128];
    (void)std::snprintf(text, sizeof(text), "Invalid debug level[%s] .\r\n", levelName != nullptr ? levelName : "");
    AudDbgReply(rc1, rc2, text);
    return -1;
}

int32_t AudMicDbgSetTrace(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    static const char kLabel[] = "AudMic SetTrace";
    const int32_t on = argc == 2u ? AudDbgOnOff(argv[1]) : -1;
    if (on < 0) {
        AudmLogSshCmd(kLabel, static_cast<int32_t>(argc), argv, -1);
        return -1;
    }
    int32_t result = 0;
    if (AudioStrEqualsCase(argv[0], "all")) {
        for (const char *name : kMicLevelNames) {
            (void)AudMicDbgSetTraceLevel(name, static_cast<uint32_t>(on), rc1, rc2);
        }
    } else {
        result = AudMicDbgSetTraceLevel(argv[0], static_cast<uint32_t>(on), rc1, rc2);
    }
    AudmLogSshCmd(kLabel, static_cast<int32_t>(argc), argv, result);
    return result;
}

}  // extern "C"
