/* The log hooks of the library: password rules, crypto, lock-out. */
#include "vyra_encrypt.h"

#include <cstdarg>
#include <cstdio>

// Holds the log hooks and formats messages for two of them: EncryptBlankPrint, which the password
// rules use, and encrypt_log, which the crypto code uses. Without a registered hook a message is
// dropped. Each printer loads its hook once into a local, so clearing the hook in another thread
// cannot turn it null between check and call.
VyraEncryptLogFunc g_encryptLogFunc = nullptr;
VyraEncryptLogFunc g_fnEncryptLogFunc = nullptr;
VyraEncryptLogFunc g_fnAntiAttackLogFunc = nullptr;
uint32_t g_ulAntiLogLevel = 5;

extern "C" {

VYRA_ENCRYPT_API void VYRA_EncryptRegisterLog(VyraEncryptLogFunc func)
{
    __atomic_store_n(&g_encryptLogFunc, func, __ATOMIC_RELEASE);
}

VYRA_ENCRYPT_API void VYRA_ENCRYPT_RegisterLogFunc(VyraEncryptLogFunc func)
{
    __atomic_store_n(&g_fnEncryptLogFunc, func, __ATOMIC_RELEASE);
}

VYRA_ENCRYPT_API void EncryptBlankPrint(const char *format, ...)
{
    VyraEncryptLogFunc func = __atomic_load_n(&g_encryptLogFunc, __ATOMIC_ACQUIRE);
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
    // Longer messages arrive cut to 511 characters. The text lives on this stack frame, so a hook
    // that wants to keep it has to copy it. A null format is reported as a failed formatting.
    func(n < 0 ? "encrypt register log func vsnprintf_s failed" : text);
}

// A failed formatting leaves no text worth handing on: only the failure line is passed.
VYRA_ENCRYPT_API void encrypt_log(const char *format, ...)
{
    VyraEncryptLogFunc func = __atomic_load_n(&g_fnEncryptLogFunc, __ATOMIC_ACQUIRE);
    if (func == nullptr || format == nullptr) {
        return;
    }
    char text[512];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    if (n < 0) {
        func("encryptLogPrint vsprintf_s return err!");
        return;
    }
    func(text);
}

} // extern "C"
