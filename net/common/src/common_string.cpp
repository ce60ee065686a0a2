/* Comparison, search, case and allocating string helpers. */
#include "vyra_common.h"

#include "vyra_os_mem.h"

#include <cstdarg>
#include <cstring>
#include <strings.h>

extern "C" {

// The comparisons and searches from here to KSOP_MemCmp hand their arguments on unchecked, so
// pointers must not be null and texts must end with a NUL.
VYRA_COMMON_API int KSOP_StrCmp(const char *a, const char *b) { return std::strcmp(a, b); }
VYRA_COMMON_API int KSOP_StrNCmp(const char *a, const char *b, size_t count) { return std::strncmp(a, b, count); }
VYRA_COMMON_API int KSOP_StriCmp(const char *a, const char *b) { return strcasecmp(a, b); }
VYRA_COMMON_API int KSOP_StriNCmp(const char *a, const char *b, size_t count) { return strncasecmp(a, b, count); }
VYRA_COMMON_API char *KSOP_StrStr(const char *text, const char *pattern)
{
    return const_cast<char *>(std::strstr(text, pattern));
}
VYRA_COMMON_API char *KSOP_StrChr(const char *text, int c)
{
    // Searching for 0 finds the terminator, so the result then points at the end of the text and
    // is not null.
    return const_cast<char *>(std::strchr(text, static_cast<char>(c)));
}
VYRA_COMMON_API char *KSOP_StrrChr(const char *text, int c)
{
    return const_cast<char *>(std::strrchr(text, static_cast<char>(c)));
}
VYRA_COMMON_API int KSOP_MemCmp(const void *a, const void *b, size_t length) { return std::memcmp(a, b, length); }
VYRA_COMMON_API char *KSOP_StrTok_S(char *text, const char *delimiters, char **context)
{
    // The first call passes the text, later calls pass null and continue from *context. Null in
    // both leaves nothing to continue from and is refused before strtok_r would follow it.
    if (delimiters == nullptr || context == nullptr || (text == nullptr && *context == nullptr)) {
        return nullptr;
    }
    return strtok_r(text, delimiters, context);
}

// Only ASCII letters change, by the fixed distance of 32 ('A' 65 to 'a' 97). Bytes of multi-byte
// UTF-8 characters pass through untouched, whatever the locale.
VYRA_COMMON_API char KSOP_CharToLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
VYRA_COMMON_API char KSOP_CharToUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

VYRA_COMMON_API char *KSOP_StrToUper(char *text)
{
    for (char *p = text; p != nullptr && *p != '\0'; ++p) {
        *p = KSOP_CharToUpper(*p);
    }
    return text;
}

VYRA_COMMON_API char *KSOP_StrToLower(char *text)
{
    for (char *p = text; p != nullptr && *p != '\0'; ++p) {
        *p = KSOP_CharToLower(*p);
    }
    return text;
}

// Joins the texts in two passes, one to measure and one to copy. The list ends at a null pointer
// or at the first empty text: "a", "b", "", "c" gives "ab". The caller owns the result and
// releases it with KXUP_StrMemFree.
VYRA_COMMON_API char *KSOP_StrConcat(const char *first, ...)
{
    if (first == nullptr) {
        return nullptr;
    }
    size_t total = std::strlen(first) + 1;
    va_list ap;
    va_start(ap, first);
    for (const char *s = va_arg(ap, const char *); s != nullptr && *s != '\0'; s = va_arg(ap, const char *)) {
        total += std::strlen(s);
    }
    va_end(ap);
    char *out = static_cast<char *>(OsMemCalloc(1, total));
    if (out == nullptr) {
        return nullptr;
    }
    size_t used = std::strlen(first);
    std::memcpy(out, first, used);
    // The first pass used up the argument list, so it is started again. The stop condition must
    // match that pass, or the copy would outgrow the block.
    va_start(ap, first);
    for (const char *s = va_arg(ap, const char *); s != nullptr && *s != '\0'; s = va_arg(ap, const char *)) {
        size_t n = std::strlen(s);
        std::memcpy(out + used, s, n);
        used += n;
    }
    va_end(ap);
    out[used] = '\0';
    return out;
}

// A null text gives an allocated empty string, so a null result means that memory ran out.
VYRA_COMMON_API char *KSOP_StrDupEx(const char *text)
{
    size_t n = text != nullptr ? std::strlen(text) : 0;
    char *out = static_cast<char *>(OsMemMalloc(n + 1));
    if (out == nullptr) {
        return nullptr;
    }
    if (n != 0) {
        std::memcpy(out, text, n);
    }
    out[n] = '\0';
    return out;
}

VYRA_COMMON_API void *KSOP_MemTypeMallocS(size_t size, uint8_t fill, uint32_t memType)
{
    // The line and file recorded are those of this wrapper, not of its caller.
    return OsMemMallocSetCharMon(size, memType, 0u, fill, static_cast<uint32_t>(__LINE__), __FILE__);
}

VYRA_COMMON_API void KXUP_StrMemFree(void *memory)
{
    if (memory != nullptr) {
        (void)OsMemFree(memory);
    }
}

} // extern "C"
