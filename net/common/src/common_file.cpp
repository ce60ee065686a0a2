/* Null-safe file and directory calls over the OS layer and the C library. */
#include "vyra_common.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

extern "C" {

VYRA_COMMON_API FILE *KSOP_Fopen(const char *name, const char *mode) { return OsFopen(name, mode); }
// The C stream functions have no defined result for a null stream, so null is answered here: -1
// for status and position calls, a null pointer for the line read, 0 for the block calls.
VYRA_COMMON_API int KSOP_Fclose(FILE *file) { return file != nullptr ? std::fclose(file) : -1; }
VYRA_COMMON_API int KSOP_Fseek(FILE *file, long offset, int origin)
{
    return file != nullptr ? std::fseek(file, offset, origin) : -1;
}
VYRA_COMMON_API long KSOP_Ftell(FILE *file) { return file != nullptr ? std::ftell(file) : -1; }
VYRA_COMMON_API char *KSOP_Fgets(char *buffer, int size, FILE *file)
{
    return (buffer != nullptr && file != nullptr) ? std::fgets(buffer, size, file) : nullptr;
}
VYRA_COMMON_API int KSOP_Fputs(const char *text, FILE *file)
{
    return (text != nullptr && file != nullptr) ? std::fputs(text, file) : -1;
}
VYRA_COMMON_API size_t KSOP_Fread(void *buffer, size_t size, size_t count, FILE *file)
{
    // A result of 0 can mean a null argument, the end of the file or an error, so it does not tell
    // which.
    return (buffer != nullptr && file != nullptr) ? std::fread(buffer, size, count, file) : 0;
}
VYRA_COMMON_API size_t KSOP_Fwrite(const void *data, size_t size, size_t count, FILE *file)
{
    return (data != nullptr && file != nullptr) ? std::fwrite(data, size, count, file) : 0;
}
VYRA_COMMON_API int KSOP_Fflush(FILE *file) { return file != nullptr ? std::fflush(file) : -1; }
// The -1 for a null stream counts as true, so a loop that runs until the end of the file also
// stops.
VYRA_COMMON_API int KSOP_Feof(FILE *file) { return file != nullptr ? std::feof(file) : -1; }
VYRA_COMMON_API int KSOP_Fcntl(int, int, ...) { return 0; }

VYRA_COMMON_API int KSOP_Printf(const char *format, ...)
{
    if (format == nullptr) {
        return -1;
    }
    va_list ap;
    va_start(ap, format);
    int n = std::vprintf(format, ap);
    va_end(ap);
    return n;
}

// Paths are UTF-8 bytes on this system: no wide conversion stands between the text and the
// removal; the OS layer refuses text that is not UTF-8 with 1.
VYRA_COMMON_API int KSOP_Remove(const char *path)
{
    if (path == nullptr || path[0] == '\0') {
        // An empty path never reaches the OS layer, and errno is left as it was.
        return -1;
    }
    return OsRemove(path);
}

VYRA_COMMON_API OsDir *KSOP_OpenDir(const char *path) { return OsOpenDir(path); }
VYRA_COMMON_API OsDirent *KSOP_ReadDir(OsDir *dir) { return OsReadDir(dir); }

// Copies the entry into the caller's storage, so it does not depend on the directory stream's own
// entry once the next one is read.
VYRA_COMMON_API int KSOP_ReadDir_S(OsDir *dir, OsDirent *entry)
{
    if (dir == nullptr || entry == nullptr) {
        return -1;
    }
    OsDirent *next = OsReadDir(dir);
    if (next == nullptr) {
        // The end of the listing and a null argument both give -1, and the caller's entry keeps
        // its former content.
        return -1;
    }
    *entry = *next;
    return 0;
}

VYRA_COMMON_API int KSOP_CloseDir(OsDir *dir) { return dir != nullptr ? OsCloseDir(dir) : -1; }

} // extern "C"
