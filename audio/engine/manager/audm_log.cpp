// The manager and service logs with their level switches and rate limits, the error-code log
// and the record of a debug command's run.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "audm_log.h"

namespace {

// Set by a debug command on its own thread and read by every logging task.
std::atomic<uint32_t> g_audmSwitch[AUDM_LOG_LEVEL_NUM] = {{1u}, {1u}, {1u}};
std::atomic<uint32_t> g_audsSwitch[AUDM_LOG_LEVEL_NUM] = {{1u}, {1u}, {1u}};

const char kAudmModule[] = "Audm";
const char kAudsModule[] = "Auds";

uint32_t Switch(const std::atomic<uint32_t> *switches, uint32_t levelIdx)
{
    return levelIdx < AUDM_LOG_LEVEL_NUM ? switches[levelIdx].load(std::memory_order_relaxed) : 0u;
}

void SetSwitch(std::atomic<uint32_t> *switches, uint32_t levelIdx, uint32_t value)
{
    if (levelIdx < AUDM_LOG_LEVEL_NUM) {
        switches[levelIdx].store(value, std::memory_order_relaxed);
    }
}

void PlainLogV(const std::atomic<uint32_t> *switches, const char *module, uint32_t levelIdx, const char *file,
               uint32_t line, const char *format, va_list args)
{
    if (Switch(switches, levelIdx) == 1u) {
        IAETracePrintf(module, levelIdx, file, line, format, args);
    }
}

void PeriodLogV(const std::atomic<uint32_t> *switches, const char *module, AudPeriodLogRecord *record,
                uint32_t levelIdx, const char *file, uint32_t line, const char *format, va_list args)
{
    if (Switch(switches, levelIdx) != 0u) {
        IAEPeriodTrace(module, levelIdx, file, line, format, args, record);
    }
}

}  // namespace

extern "C" void AudmSetTraceSwitch(uint32_t levelIdx, uint32_t value) { SetSwitch(g_audmSwitch, levelIdx, value); }

extern "C" void AudsSetTraceSwitch(uint32_t levelIdx, uint32_t value) { SetSwitch(g_audsSwitch, levelIdx, value); }

extern "C" void AudmLog(uint32_t levelIdx, const char *file, uint32_t line, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    PlainLogV(g_audmSwitch, kAudmModule, levelIdx, file, line, format, args);
    va_end(args);
}

extern "C" void AudmPeriodLog(AudPeriodLogRecord *record, uint32_t levelIdx, const char *file, uint32_t line,
                              const char *format, ...)
{
    va_list args;
    va_start(args, format);
    PeriodLogV(g_audmSwitch, kAudmModule, record, levelIdx, file, line, format, args);
    va_end(args);
}

extern "C" void AudsLog(uint32_t levelIdx, const char *file, uint32_t line, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    PlainLogV(g_audsSwitch, kAudsModule, levelIdx, file, line, format, args);
    va_end(args);
}

extern "C" void AudsPeriodLog(AudPeriodLogRecord *record, uint32_t levelIdx, const char *file, uint32_t line,
                              const char *format, ...)
{
    va_list args;
    va_start(args, format);
    PeriodLogV(g_audsSwitch, kAudsModule, record, levelIdx, file, line, format, args);
    va_end(args);
}

extern "C" int32_t IAEErrCodeHook(uint32_t code)
{
    (void)code;
    return -1;
}

extern "C" void AudmErrCodeLog(uint32_t code, const char *file, uint32_t line, const char *format, ...)
{
    if (code >= AUDM_ERR_CODE_MIN && code <= AUDM_ERR_CODE_MAX) {
        (void)IAEErrCodeHook(code);
    }
    va_list args;
    va_start(args, format);
    PlainLogV(g_audmSwitch, kAudmModule, AUDM_LOG_LEVEL_ERR, file, line, format, args);
    va_end(args);
}

extern "C" void AudmLogSshCmd(const char *cmdName, int32_t argc, char **argv, int32_t result)
{
    if (cmdName == nullptr || result == AUDM_SSH_CMD_NO_RECORD) {
        return;
    }
    char buf[AUDM_LOG_BUF_LEN];
    // "SSH COMMAND " fills the first %s, so two blanks stand before the outcome.
    int used = snprintf(buf, sizeof(buf), result == 0 ? "%s success:" : "%s failed:", "SSH COMMAND ");
    auto append = [&](const char *text) {
        if (used >= 0 && static_cast<size_t>(used) < sizeof(buf) - 1u) {
            int n = snprintf(buf + used, sizeof(buf) - static_cast<size_t>(used), " %s", text);
            used = n < 0 ? -1 : used + n;
        }
    };
    append(cmdName);
    if (argv != nullptr) {
        for (int32_t i = 0; i < argc && i < AUDM_SSH_CMD_MAX_ARGS; ++i) {
            if (argv[i] != nullptr) {
                append(argv[i]);
            }
        }
    }
    if (used < 0) {
        return;
    }
    IAEOperLog(result == 0 ? 1u : 3u, "audm_log.c", static_cast<uint32_t>(__LINE__), "%s", buf);
}
