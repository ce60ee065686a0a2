// The log glue through which every HAL module logs into the audio engine.
#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "aud_pcm_dev.h"
#include "ivoxel.h"
#include "vyra_audio_common.h"

namespace {

std::atomic<AudioLogFunc> g_audAdaptLogFuncPtr{nullptr};
std::atomic<AudCapDataFunc> g_halCapDataFunc{nullptr};

}  // namespace

void SetAudAdaptLogFuncPtr(AudioLogFunc function)
{
    g_audAdaptLogFuncPtr.store(function);
    AudioSetLog(function);
}

void AudAdaptTracePrintf(const char *levelText, const char *file, int32_t line, const char *format, ...)
{
    AudioLogFunc log = g_audAdaptLogFuncPtr.load();
    if (log == nullptr || format == nullptr) {
        return;
    }
    char text[1024];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n < 0) {
        return;
    }
    const char *name = AudioGetFileName(file);
    log(0, name != nullptr ? name : "", line, "[%s] %s", levelText != nullptr ? levelText : "", text);
}

void AudHalAdaptLog(int32_t level, const char *file, int32_t line, const char *format, ...)
{
    AudioLogFunc log = g_audAdaptLogFuncPtr.load();
    if (log == nullptr || format == nullptr) {
        return;
    }
    char text[1024];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n < 0) {
        AUD_HAL_ERROR("Secure Function Check Failed  !. \r\n");
        return;
    }
    const char *name = AudioGetFileName(file);
    log(level, name != nullptr ? name : "", line, "%s", text);
}

AudCapDataFunc AudSetAdaptCapDataFunc(AudCapDataFunc function)
{
    g_halCapDataFunc.store(function);
    return function;
}
