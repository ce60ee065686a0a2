/* The crypto log hook. */
#include "vyra_encrypt.h"

#include <cstdarg>
#include <cstdio>

VyraEncryptLogFunc g_fnEncryptLogFunc = nullptr;

extern "C" void VYRA_ENCRYPT_RegisterLogFunc(VyraEncryptLogFunc func)
{
    g_fnEncryptLogFunc = func;
}

extern "C" void encrypt_log(const char *format, ...)
{
    VyraEncryptLogFunc func = g_fnEncryptLogFunc;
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
