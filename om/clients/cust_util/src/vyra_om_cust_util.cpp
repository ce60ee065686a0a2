// Configuration and storage directories: stored once by the host, read by every service.
#include "vyra_om_cust_util.h"

#include <unistd.h>

#include <cstring>
#include <mutex>

#include "boundsafe.h"
#include "vyra_om_log_client.h"
#include "vyra_om_log_config.h"
#include "vyra_os_file.h"

namespace {

// The unit's diagnostics: storm records under this source file and their own lines.
#define CUST_LOG(level, ...) VYRA_OM_LIB_LOG(nullptr, VYRA_OM_LOG_TYPE_DEBUG, (level), __VA_ARGS__)

// One stored directory. Services read it from many threads while the host may set it: the
// stored text is copied under its lock, and each thread's getter hands out a buffer of that
// thread's own, so one reader never rewrites the text another reader is holding.
struct Directory {
    std::mutex lock;
    char stored[VYRA_OM_CUST_PATH_LEN];
};

Directory g_cfgDir;
Directory g_storageDir;
thread_local char t_cfgResult[VYRA_OM_CUST_PATH_LEN];
thread_local char t_storageResult[VYRA_OM_CUST_PATH_LEN];

const char *GetPath(Directory &dir, char (&result)[VYRA_OM_CUST_PATH_LEN])
{
    std::lock_guard<std::mutex> guard(dir.lock);
    if (strcpy_s(result, sizeof(result), dir.stored) != EOK) {
        CUST_LOG(1, "[DevmClient] strcpy failed");
        return nullptr;
    }
    return result;
}

uint8_t SetPath(Directory &dir, const char *path, uint32_t len)
{
    if (path == nullptr) {
        CUST_LOG(1, "[DevmClient] Invalid para");
        return VYRA_OM_CUST_ERR_NULL;
    }
    if (len > VYRA_OM_CUST_PATH_LEN) {
        CUST_LOG(1, "[DevmClient] Invalid pathLen");
        return VYRA_OM_CUST_ERR_PATH;
    }
    char work[VYRA_OM_CUST_PATH_LEN] = {0};
    if (strcpy_s(work, sizeof(work), path) != EOK) {
        CUST_LOG(1, "[DevmClient] strcpy failed");
        return VYRA_OM_CUST_ERR_COPY;
    }
    // Only the first len bytes, as the caller counted them.
    (void)VyraOmCustUtiNormalizePath(work, len);
    char full[VYRA_OM_CUST_PATH_LEN] = {0};
    if (OsRelPath(work, full, static_cast<int>(sizeof(full))) != 0) {
        CUST_LOG(1, "[DevmClient] Invalid path");
        return VYRA_OM_CUST_ERR_PATH;
    }
    if (OsAccess(full, F_OK) != 0) {
        CUST_LOG(1, "[DevmClient] file not exist");
        return VYRA_OM_CUST_ERR_PATH;
    }
    std::lock_guard<std::mutex> guard(dir.lock);
    if (strcpy_s(dir.stored, sizeof(dir.stored), full) != EOK) {
        CUST_LOG(1, "[DevmClient] strcpy failed");
        return VYRA_OM_CUST_ERR_PATH;
    }
    return VYRA_OM_CUST_OK;
}

}  // namespace

extern "C" char *VyraOmCustUtiNormalizePath(char *text, uint32_t len) { return LogNormalizePath(text, len); }

extern "C" const char *VyraOmCustUtilGetCfgPath(uint32_t pathType)
{
    (void)pathType;
    return GetPath(g_cfgDir, t_cfgResult);
}

extern "C" const char *VyraOmCustUtilGetStoragePath(void) { return GetPath(g_storageDir, t_storageResult); }

extern "C" uint8_t VyraOmCustUtilSetCfgPath(const char *path, uint32_t len)
{
    CUST_LOG(3, "[DevmClient]set resource path[%u]", len);
    return SetPath(g_cfgDir, path, len);
}

extern "C" uint8_t VyraOmCustUtilSetStoragePath(const char *path, uint32_t len)
{
    CUST_LOG(3, "[DevmClient]set storage path[%u]", len);
    return SetPath(g_storageDir, path, len);
}
