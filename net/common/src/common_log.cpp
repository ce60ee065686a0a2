/* The registered log function of the common helpers. */
#include "vyra_common.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

VyraCommonLogFunc g_commonLogFunc = nullptr;

extern "C" {

VYRA_COMMON_API VyraCommonLogFunc VYRA_CommonRegisterLog(VyraCommonLogFunc func)
{
    __atomic_store_n(&g_commonLogFunc, func, __ATOMIC_RELEASE);
    return func;
}

VYRA_COMMON_API void CommonBlankPrint(const char *format, ...)
{
    // Loaded once into a local: if another thread unregisters between the test and the call, the
    // pointer called is still the one tested.
    VyraCommonLogFunc func = __atomic_load_n(&g_commonLogFunc, __ATOMIC_ACQUIRE);
    if (func == nullptr) {
        return;
    }
    char text[512];
    int n = -1;
    if (format != nullptr) {
        va_list ap;
        va_start(ap, format);
        n = std::vsnprintf(text, sizeof(text), format, ap);
        va_end(ap);
    }
    // A null format leaves n at -1, so the unfilled buffer is never passed on. Text that was
    // merely cut has n above 511 and still goes out.
    func(n < 0 ? "common register log func vsnprintf_s failed" : text);
}

} // extern "C"
