// The log glue through which every HAL module logs into the audio engine.
#include <atomic>
#include <cstdarg>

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
    // The back ends' hook keeps the first non-null function, while the pointer above follows each
    // call.
    AudioSetLog(function);
}

void AudAdaptTracePrintf(const char *levelText, const char *file, int32_t line, const char *format, ...)
{
    // Loaded once, so that the null test and the call use the same function even if another is
    // stored meanwhile.
    AudioLogFunc log = g_audAdaptLogFuncPtr.load();
    if (log == nullptr || format == nullptr) {
        return;
    }
    const char *name = AudioGetFileName(file);
    va_list args;
    va_start(args, format);
    (void)AudioLogFormattedV(log, 0, name != nullptr ? name : "", line, levelText != nullptr ? levelText : "", format,
                             args);
    va_end(args);
}

void AudHalAdaptLog(int32_t level, const char *file, int32_t line, const char *format, ...)
{
    AudioLogFunc log = g_audAdaptLogFuncPtr.load();
    if (log == nullptr || format == nullptr) {
        return;
    }
    const char *name = AudioGetFileName(file);
    va_list args;
    va_start(args, format);
    // The null level text selects the form that passes the numeric level on.
    bool logged = AudioLogFormattedV(log, level, name != nullptr ? name : "", line, nullptr, format, args);
    va_end(args);
    if (!logged) {
        // Goes through AudAdaptTracePrintf, which ignores the formatting result, so a failed
        // message can't set off a chain of reports.
        AUD_HAL_ERROR("Secure Function Check Failed  !. \r\n");
    }
}

AudCapDataFunc AudSetAdaptCapDataFunc(AudCapDataFunc function)
{
    g_halCapDataFunc.store(function);
    // This is the function just installed, not the one it replaced.
    return function;
}
