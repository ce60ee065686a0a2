// Directory streams: the first entry is fetched when the stream opens, so an unreadable or
// vanished directory fails at OsOpenDir rather than at the first read.

#include <dirent.h>

#include <cerrno>
#include <clocale>
#include <cstring>

#include "os_file_internal.h"
#include "vyra_os_file.h"
#include "vyra_os_mem.h"

struct OsDir {
    DIR *handle;
    struct dirent *entry; // the current entry (valid until the next readdir)
    int first;            // the entry fetched on opening has not been returned yet
    OsDirent name;        // what OsReadDir hands out
    long position;        // entries returned so far; -1 once moved to the end
    int atEnd;
};

namespace {

// Fetches the entry that the next OsReadDir returns first.
void Prefetch(OsDir *dir)
{
    dir->entry = readdir(dir->handle);
    dir->first = dir->entry != nullptr ? 1 : 0;
    dir->atEnd = dir->entry == nullptr ? 1 : 0;
    dir->name.d_name = dir->entry != nullptr ? dir->entry->d_name : nullptr;
    dir->position = 0;
}

} // namespace

extern "C" {

OsDir *OsOpenDir(const char *path)
{
    if (vyra_os_file::CheckPath(path) != 0) {
        return nullptr;
    }
    DIR *handle = opendir(path);
    if (handle == nullptr) {
        return nullptr;
    }
    auto *dir = static_cast<OsDir *>(OsMemMalloc(sizeof(OsDir)));
    if (dir == nullptr) {
        closedir(handle);
        errno = ENOMEM;
        return nullptr;
    }
    dir->handle = handle;
    errno = 0;
    Prefetch(dir);
    if (dir->entry == nullptr) {
        // A search that finds nothing at all (not even "." and "..") has failed.
        int saved = errno != 0 ? errno : ENOENT;
        closedir(handle);
        OsMemFree(dir);
        errno = saved;
        return nullptr;
    }
    return dir;
}

OsDirent *OsReadDir(OsDir *dir)
{
    if (dir == nullptr) {
        return nullptr;
    }
    if (dir->first != 0) {
        dir->first = 0;
        dir->position = 1;
        return &dir->name;
    }
    if (dir->atEnd != 0) {
        return nullptr;
    }
    dir->entry = readdir(dir->handle);
    if (dir->entry == nullptr) {
        dir->atEnd = 1;
        dir->name.d_name = nullptr;
        return nullptr;
    }
    dir->name.d_name = dir->entry->d_name;
    dir->position++;
    return &dir->name;
}

int OsCloseDir(OsDir *dir)
{
    if (dir == nullptr) {
        return -1;
    }
    int rc = closedir(dir->handle);
    int saved = errno;
    OsMemFree(dir);
    errno = saved;
    return rc == 0 ? 0 : -1;
}

void OsRewindDir(OsDir *dir)
{
    if (dir == nullptr) {
        return;
    }
    rewinddir(dir->handle);
    Prefetch(dir);
}

void OsSeekDir(OsDir *dir, long pos)
{
    if (dir == nullptr) {
        return;
    }
    if (pos < -1) {
        errno = EINVAL;
        return;
    }
    if (pos == -1) {
        dir->first = 0;
        dir->atEnd = 1;
        dir->name.d_name = nullptr;
        dir->position = -1;
        return;
    }
    OsRewindDir(dir);
    while (dir->position < pos && OsReadDir(dir) != nullptr) {
    }
}

long OsTellDir(OsDir *dir)
{
    return dir != nullptr ? dir->position : -1;
}

void OsDestoryNameList(char **list, int count)
{
    if (list == nullptr) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        if (list[i] != nullptr) {
            OsMemFree(list[i]);
        }
    }
    OsMemFree(list);
}

int OsAlphasort(const OsDirent **a, const OsDirent **b)
{
    if (a == nullptr || *a == nullptr || (*a)->d_name == nullptr) {
        return -1;
    }
    if (b == nullptr || *b == nullptr || (*b)->d_name == nullptr) {
        return 1;
    }
    return std::strcoll((*a)->d_name, (*b)->d_name);
}

int OsScanDir(const char *path, char ***list, int (*filter)(const OsDirent *),
              int (*compar)(const OsDirent **, const OsDirent **))
{
    (void)filter;
    (void)compar;
    if (path == nullptr || list == nullptr) {
        return -1;
    }
    *list = nullptr;
    return 0;
}

int OsVersionsort(const OsDirent **a, const OsDirent **b)
{
    if (a == nullptr) {
        return -1;
    }
    return b == nullptr ? 1 : 0;
}

int OsDirFd(OsDir *dir)
{
    return dir == nullptr ? -1 : 0;
}

} // extern "C"
