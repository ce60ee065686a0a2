// The codec library loader: key and entry name from the file name, open, take the table,
// register under the key.
#include "audm_dynlib.h"

#include <cstdio>
#include <cstring>

#include "audm_log.h"
#include "vyra_os_file.h"

namespace {

AudmDynLibMgr g_mgr;

// The key: the file name after its prefix, up to the first '.', lower-case letters but 'x'
// upper-cased. Shorter names give an empty key.
void FormKey(const char *fileName, char *key, size_t keyLen)
{
    key[0] = '\0';
    size_t nameLen = std::strlen(fileName);
    if (nameLen <= ACM_CODEC_LIB_PREFIX_LEN) {
        return;
    }
    size_t out = 0;
    for (const char *p = fileName + ACM_CODEC_LIB_PREFIX_LEN; *p != '\0' && *p != '.' && out + 1 < keyLen; ++p) {
        char c = *p;
        if (c >= 'a' && c <= 'z' && c != 'x') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        key[out++] = c;
    }
    key[out] = '\0';
}

int32_t Register(const char *key, void *handle, AcmCodecOps *ops)
{
    for (uint32_t i = 0; i < g_mgr.count; ++i) {
        AudmDynLibEntry &entry = g_mgr.entries[i];
        if (std::strcmp(entry.name, key) == 0) {
            void *old = entry.handle;
            entry.ops = ops;
            entry.handle = handle;
            if (old != nullptr) {
                (void)OsDLibraryClose(old);
            }
            return AUDM_DYNLIB_OK;
        }
    }
    if (g_mgr.count >= AUDM_DYNLIB_MAX_NUM) {
        (void)OsDLibraryClose(handle);
        return AUDM_DYNLIB_ERR_STORE;
    }
    AudmDynLibEntry &entry = g_mgr.entries[g_mgr.count];
    int n = std::snprintf(entry.name, sizeof(entry.name), "%s", key);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(entry.name)) {
        entry.name[0] = '\0';
        (void)OsDLibraryClose(handle);
        return AUDM_DYNLIB_ERR_STORE;
    }
    entry.handle = handle;
    entry.ops = ops;
    ++g_mgr.count;
    return AUDM_DYNLIB_OK;
}

}  // namespace

extern "C" int32_t AudmDynLibLoadCodecLib(const char *dir, const char *fileName)
{
    if (dir == nullptr || fileName == nullptr) {
        return AUDM_DYNLIB_ERR_ARG;
    }
    const size_t kPartMax = AUDM_DYNLIB_NAME_LEN - 1u;
    if (std::strlen(dir) > kPartMax || std::strlen(fileName) > kPartMax) {
        return AUDM_DYNLIB_ERR_NAME;
    }
    char path[AUDM_DYNLIB_NAME_LEN];
    int n = std::snprintf(path, sizeof(path), "%s%s", dir, fileName);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(path)) {
        return AUDM_DYNLIB_ERR_NAME;
    }
    char key[AUDM_DYNLIB_NAME_LEN];
    FormKey(fileName, key, sizeof(key));
    char entryName[AUDM_DYNLIB_NAME_LEN];
    n = std::snprintf(entryName, sizeof(entryName), "JBX_%s_GetAddr", key);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(entryName)) {
        return AUDM_DYNLIB_ERR_NAME;
    }

    void *handle = OsDLibraryOpen(path);
    if (handle == nullptr) {
        return AUDM_DYNLIB_ERR_OPEN;
    }
    auto getAddr = reinterpret_cast<AcmCodecGetAddrFunc>(OsDLibrarySym(handle, entryName));
    if (getAddr == nullptr) {
        (void)OsDLibraryClose(handle);
        return AUDM_DYNLIB_ERR_ARG;
    }
    AcmCodecOps *ops = nullptr;
    (void)getAddr(&ops);
    if (ops == nullptr) {
        (void)OsDLibraryClose(handle);
        return AUDM_DYNLIB_ERR_ARG;
    }
    if (key[0] == '\0') {
        (void)OsDLibraryClose(handle);
        return AUDM_DYNLIB_ERR_KEY;
    }
    return Register(key, handle, ops);
}

extern "C" int32_t AudmDynLibLoadCodec(const char *dir, const char *fileName)
{
    if (dir == nullptr || fileName == nullptr || std::strlen(fileName) >= AUDM_DYNLIB_NAME_LEN) {
        return AUDM_DYNLIB_ERR_STORE;
    }
    return AudmDynLibLoadCodecLib(dir, fileName);
}

extern "C" void AudmDynLibGetCodecOps(AcmCodecOps **ops, const char *key)
{
    if (ops == nullptr || key == nullptr) {
        return;
    }
    AcmCodecOps *found = nullptr;
    for (uint32_t i = 0; i < g_mgr.count; ++i) {
        if (std::strcmp(g_mgr.entries[i].name, key) == 0) {
            found = g_mgr.entries[i].ops;
        }
    }
    // A closed library's entry stays listed but hands out nothing.
    if (found != nullptr) {
        *ops = found;
    }
}

extern "C" void AudmDynLibUnloadAll(void)
{
    for (uint32_t i = 0; i < g_mgr.count; ++i) {
        AudmDynLibEntry &entry = g_mgr.entries[i];
        entry.ops = nullptr;
        if (entry.handle != nullptr) {
            (void)OsDLibraryClose(entry.handle);
            entry.handle = nullptr;
        }
    }
}

extern "C" AudmDynLibMgr *AudmDynLibGetMgr(void)
{
    return &g_mgr;
}
