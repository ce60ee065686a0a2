/* The configuration service's inspection items: saving the configuration for the
 * diagnostics collection, and the product version. */
#include "boundsafe.h"
#include "config_log.h"
#include "vyra_config_capability.h"
#include "vyra_config_service.h"
#include "vyra_om_inspect_client.h"

#include <cstring>
#include <string>

namespace {
const char kClientName[] = "configInspect";
const char kSaveItem[] = "vyra_config_save_file";
const char kVersionItem[] = "vyra_config_sdk_version_ft";
constexpr uint32_t kItemTimeoutMs = 100;
constexpr uint32_t kVersionLimit = 32; // the version with its NUL

void SetResult(InspectItemResult *result, const char *text)
{
    int err = strcpy_s(result->result, sizeof(result->result), text);
    if (err != 0) {
        CFG_LOG_ERR("memcpy_s fail, errno = %d", err);
    }
}

void SaveFileItem(const char *, uint32_t, InspectItemResult *result)
{
    if (result == nullptr) {
        CFG_LOG_ERR("inspectionMsg is null!");
        return;
    }
    int err = strcpy_s(result->result, sizeof(result->result), INSPECT_RESULT_SUCCESS);
    if (err != 0) {
        CFG_LOG_ERR("memcpy_s fail, errno = %d", err);
        return;
    }
    vyra_config_mgr *mgr = ConfigServiceManager();
    // The item runs on the inspection client's thread; the manager guards its items itself.
    if (mgr == nullptr || mgr->SaveInspectCopy() != 0) {
        CFG_LOG_ERR("Save config file error!");
        SetResult(result, INSPECT_RESULT_FAIL);
    }
    CFG_LOG_INFO("Inspect the config file successfully.");
}

void VersionItem(const char *, uint32_t, InspectItemResult *result)
{
    if (result == nullptr) {
        CFG_LOG_ERR("inspectionMsg is null!");
        return;
    }
    const std::string version = ConfigProductModel();
    if (version.empty()) {
        CFG_LOG_ERR("diagnosis sdk version error!");
        SetResult(result, INSPECT_RESULT_FAIL);
        return;
    }
    int err = version.size() < kVersionLimit ? strcpy_s(result->detail, kVersionLimit, version.c_str()) : ERANGE;
    if (err != 0) {
        CFG_LOG_ERR("memcpy_s fail, errno = %d", err);
        std::memset(result->detail, 0, kVersionLimit);
        return;
    }
    err = strcpy_s(result->result, sizeof(result->result), INSPECT_RESULT_SUCCESS);
    if (err != 0) {
        CFG_LOG_ERR("memcpy_s fail, errno = %d", err);
    }
    CFG_LOG_INFO("diagnosis sdk version successfully! version = %s", version.c_str());
}
} // namespace

void ConfigInspectRegister()
{
    int ret = VyraOmInspectClientInit(kClientName, static_cast<uint32_t>(sizeof(kClientName) - 1));
    if (ret != 0) {
        CFG_LOG_ERR("VyraOmInspectClientInit error:%d", ret);
        return;
    }
    InspectItemInfo items[2];
    std::memset(items, 0, sizeof(items));
    (void)strcpy_s(items[0].itemName, sizeof(items[0].itemName), kSaveItem);
    items[0].handler = SaveFileItem;
    items[0].timeout = kItemTimeoutMs;
    (void)strcpy_s(items[1].itemName, sizeof(items[1].itemName), kVersionItem);
    items[1].handler = VersionItem;
    items[1].timeout = kItemTimeoutMs;
    ret = VyraOmInspectRegHandler(items, 2);
    if (ret != 0) {
        CFG_LOG_ERR("VyraOmInspectRegHandler error:%d", ret);
        return;
    }
    CFG_LOG_INFO("ConfigInspectRegister OK");
}

void ConfigInspectReinit()
{
    CFG_LOG_INFO("ConfigReinitInspect");
    const char *const names[1] = {kSaveItem};
    int ret = VyraOmInspectUnRegHandler(names, 1);
    if (ret != 0) {
        CFG_LOG_ERR("UnRegHandler error: %u", static_cast<unsigned>(ret));
    }
    ret = VyraOmInspectClientUnInit(kClientName, static_cast<uint32_t>(sizeof(kClientName) - 1));
    if (ret != 0) {
        CFG_LOG_ERR("InspectClient error: %u", static_cast<unsigned>(ret));
    }
    ConfigInspectRegister();
}
