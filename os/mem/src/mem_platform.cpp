// Platform steps and small text helpers of the allocator.
#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mem_internal.h"
#include "vyra_os_time.h"

extern "C" {

void *SysMemAlignAllocAdapt(size_t alignment, size_t size)
{
    // posix_memalign wants at least the size of a pointer.
    if (alignment < sizeof(void *)) {
        alignment = sizeof(void *);
    }
    void *p = nullptr;
    if (posix_memalign(&p, alignment, size) != 0) {
        return nullptr;
    }
    return p;
}

void SysMemAlignFreeAdapt(void *block) { std::free(block); }

int32_t SysMemProtect(void *page)
{
    // Read only: a guard page has no reason to be executable.
    return mprotect(page, OS_MEM_PAGE_SIZE, PROT_READ) == 0 ? 0 : -1;
}

int32_t SysMemUnProtect(void *page)
{
    return mprotect(page, OS_MEM_PAGE_SIZE, PROT_READ | PROT_WRITE) == 0 ? 0 : -1;
}

int32_t MkDirAdapt(const char *path)
{
    if (path == nullptr || path[0] == '\0') {
        errno = EINVAL;
        return -1;
    }
    return mkdir(path, 0700) == 0 ? 0 : -1;
}

uint32_t SysGetSysTimeSec(void) { return static_cast<uint32_t>(OsGetSysTimeSec()); }

const char *SysMemGetShortFileName(const char *file)
{
    if (file == nullptr) {
        return "";
    }
    const char *shortName = file;
    for (const char *p = file; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            shortName = p + 1;
        }
    }
    return shortName;
}

char OSCharToUpper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

const char *SysMemStrcasestr(const char *haystack, const char *needle)
{
    if (haystack == nullptr || needle == nullptr) {
        return nullptr;
    }
    size_t n = std::strlen(needle);
    for (const char *h = haystack;; ++h) {
        size_t i = 0;
        while (i < n && h[i] != '\0' && OSCharToUpper(h[i]) == OSCharToUpper(needle[i])) {
            ++i;
        }
        if (i == n) {
            return h;
        }
        if (*h == '\0') {
            return nullptr;
        }
    }
}

int32_t OSFprintf(FILE *fp, const char *format, ...)
{
    if (fp == nullptr || format == nullptr || format[0] == '\0') {
        return -1;
    }
    va_list ap;
    va_start(ap, format);
    int n = std::vfprintf(fp, format, ap);
    va_end(ap);
    return n;
}

int32_t MenGetProcName(char *name, uint32_t size)
{
    if (name == nullptr || size == 0u) {
        return -1;
    }
    name[0] = '\0';
    FILE *fp = std::fopen("/proc/self/status", "re");
    if (fp == nullptr) {
        return 0;
    }
    char line[256];
    if (std::fgets(line, sizeof line, fp) != nullptr) {
        // "Name:\t<name>": the second word of the first line.
        char *p = line;
        while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p)) == 0) {
            ++p;
        }
        while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p)) != 0) {
            ++p;
        }
        size_t n = 0;
        while (p[n] != '\0' && std::isspace(static_cast<unsigned char>(p[n])) == 0 && n + 1u < size) {
            name[n] = p[n];
            ++n;
        }
        name[n] = '\0';
    }
    std::fclose(fp);
    return 0;
}

void MemLog(const char *format, ...) { (void)format; }

void *MemMscMalloc(size_t size)
{
    (void)size;
    return nullptr;
}

void MemMscFree(void *block) { (void)block; }

int32_t SysMscMemAddUserMem(void *block, size_t size)
{
    (void)block;
    (void)size;
    return 0;
}

}  // extern "C"
