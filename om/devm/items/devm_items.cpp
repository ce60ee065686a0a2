// The eight device-information items: each fills the state and information of its result.
#include <cjson/cJSON.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <string>
#include <vector>

#include "devm_items.h"
#include "devm_server_internal.h"
#include "vyra_wlan.h"

namespace {

constexpr size_t kModelLen = 128u;
constexpr size_t kEntryLen = 128u;
constexpr size_t kP2pListMax = 510u;
constexpr uint32_t kWlanMax = 16u;

const char kStateSuccess[] = "success";

// Every handler starts from "fail"/"Unknown"; false (logged) for a missing result.
bool InitInspectResult(InspectItemResult *result)
{
    if (result == nullptr) {
        DEVM_SRV_LOG(DEVM_SRV_LOG_ERROR, "input param is null!");
        return false;
    }
    (void)snprintf(result->result, sizeof(result->result), "%s", "fail");
    (void)snprintf(result->detail, sizeof(result->detail), "%s", "Unknown");
    return true;
}

void SetState(InspectItemResult *result, const char *state)
{
    (void)snprintf(result->result, sizeof(result->result), "%s", state);
}

// The information text, at most 511 characters.
void SetInfo(InspectItemResult *result, const std::string &text)
{
    size_t n = text.size() < DEVM_ITEM_INFO_MAX ? text.size() : DEVM_ITEM_INFO_MAX;
    memcpy(result->detail, text.data(), n);
    result->detail[n] = '\0';
}

// The closing line, once storm-limited and once in the system log.
void CloseLog(const char *label, const InspectItemResult *result)
{
    VYRA_OM_LIB_LOG(DevmServerLogTap(), VYRA_OM_LOG_TYPE_DEBUG, DEVM_SRV_LOG_INFO, "%s, result: %s.", label,
                    result->detail);
    VYRA_OM_LIB_LOG(DevmServerLogTap(), VYRA_OM_LOG_TYPE_SYSTEM, DEVM_SRV_LOG_INFO, "%s, result: %s.", label,
                    result->detail);
}

// An unformatted JSON text of at most 511 characters: trailing entries of the list are
// dropped until the object fits, so a long list never ends inside a token.
std::string PrintFitting(cJSON *root, cJSON *list)
{
    for (;;) {
        char *text = cJSON_PrintUnformatted(root);
        if (text == nullptr) {
            return std::string();
        }
        std::string out(text);
        cJSON_free(text);
        int n = cJSON_GetArraySize(list);
        if (out.size() <= DEVM_ITEM_INFO_MAX || n == 0) {
            return out;
        }
        cJSON_DeleteItemFromArray(list, n - 1);
    }
}

// {"<member>":[{"name":...},...]} for the non-empty names.
std::string NameList(const char *member, const std::vector<std::string> &names)
{
    cJSON *root = cJSON_CreateObject();
    cJSON *list = cJSON_AddArrayToObject(root, member);
    for (const std::string &n : names) {
        if (n.empty()) {
            continue;
        }
        cJSON *entry = cJSON_CreateObject();
        (void)cJSON_AddStringToObject(entry, "name", n.c_str());
        cJSON_AddItemToArray(list, entry);
    }
    std::string out = PrintFitting(root, list);
    cJSON_Delete(root);
    return out;
}

// The model as the firmware's system-information table names the product.
bool ReadModel(char *model, size_t size)
{
    DevmSystemProduct product;
    if (VyraDevmGetSystemProduct(&product) != 0 || product.productName[0] == '\0') {
        return false;
    }
    (void)snprintf(model, size, "%s", product.productName);
    return true;
}

void P2pList(InspectItemResult *result, bool wirelessOnly)
{
    NetworkAdapterTable table;
    if (getNetworkAdapterInfo(&table) != 0 || table.count == 0u) {
        return;
    }
    std::string list;
    int number = 0;
    for (uint32_t i = 0; i < table.count; ++i) {
        const NetworkAdapterRecord &r = table.records[i];
        if ((wirelessOnly && r.type != VYRA_OM_DEVM_NET_TYPE_WLAN) || !IsP2pAdapterName(r.description)) {
            continue;
        }
        char entry[kEntryLen];
        int len = snprintf(entry, sizeof(entry), "#%d %s", ++number, r.description);
        if (len < 0 || static_cast<size_t>(len) >= sizeof(entry)) {
            DEVM_SRV_LOG(DEVM_SRV_LOG_ERROR, "mc secure func failed, err = %d!", -1);
            return;
        }
        if (list.size() + static_cast<size_t>(len) > kP2pListMax) {
            break;
        }
        list += entry;
    }
    SetInfo(result, list);
}

}  // namespace

void ParseLocalIpOptions(const char *text, uint32_t len, bool *ipv4, bool *ipv6)
{
    *ipv4 = true;
    *ipv6 = false;
    if (text == nullptr || len == 0u) {
        return;
    }
    cJSON *root = cJSON_ParseWithLength(text, len);
    if (root == nullptr) {
        return;
    }
    const cJSON *v4 = cJSON_GetObjectItemCaseSensitive(root, "ipv4");
    if (cJSON_IsBool(v4)) {
        *ipv4 = cJSON_IsTrue(v4);
    }
    const cJSON *v6 = cJSON_GetObjectItemCaseSensitive(root, "ipv6");
    *ipv6 = cJSON_IsBool(v6) && cJSON_IsTrue(v6);
    cJSON_Delete(root);
}

std::string BuildLocalIpInfo(const NetworkAdapterTable &table, bool ipv4, bool ipv6)
{
    cJSON *root = cJSON_CreateObject();
    cJSON *list = cJSON_AddArrayToObject(root, "IPInfo");
    for (uint32_t i = 0; i < table.count; ++i) {
        const NetworkAdapterRecord &r = table.records[i];
        const bool v4 = ipv4 && strnlen(r.ipv4, sizeof(r.ipv4)) > 6u;
        const bool v6 = ipv6 && strnlen(r.ipv6, sizeof(r.ipv6)) > 1u;
        if (!v4 && !v6) {
            continue;
        }
        cJSON *entry = cJSON_CreateObject();
        if (v4) {
            (void)cJSON_AddStringToObject(entry, "IPv4", r.ipv4);
        }
        if (v6) {
            (void)cJSON_AddStringToObject(entry, "IPv6", r.ipv6);
        }
        cJSON_AddItemToArray(list, entry);
    }
    std::string out = cJSON_GetArraySize(list) > 0 ? PrintFitting(root, list) : std::string();
    cJSON_Delete(root);
    return out;
}

void DiagnoseDeviceModel(const char *, uint32_t, InspectItemResult *result)
{
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "Start Diagnose Device Model");
    if (!InitInspectResult(result)) {
        return;
    }
    char model[kModelLen] = {0};
    if (!ReadModel(model, sizeof(model))) {
        DEVM_SRV_LOG(DEVM_SRV_LOG_ERROR, "The device model not found");
        CloseLog("Diagnose Device Model", result);
        return;
    }
    DEVM_SRV_LOG(DEVM_SRV_LOG_ERROR, "The device's model is %s, err %d", model, 0);
    SetInfo(result, model);
    SetState(result, kStateSuccess);
    CloseLog("Diagnose Device Model", result);
}

void DiagnoseSystemVersion(const char *, uint32_t, InspectItemResult *result)
{
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "Start Diagnose System Version");
    if (!InitInspectResult(result)) {
        return;
    }
    DevmSystemInfo info;
    memset(&info, 0, sizeof(info));
    if (VyraDevmGetSystemInfo(&info) != 0) {
        DEVM_SRV_LOG(DEVM_SRV_LOG_ERROR, "snprintf_s failed! ret = %d", -1);
        return;
    }
    char text[DEVM_SYSTEM_TEXT_LEN * 2u + 8u];
    (void)snprintf(text, sizeof(text), "%s %s %u", info.osName, info.version, static_cast<unsigned>(info.bits));
    DEVM_SRV_LOG(DEVM_SRV_LOG_ERROR, "%s", text);
    SetInfo(result, text);
    SetState(result, kStateSuccess);
    CloseLog("Diagnose System Version", result);
}

void DiagnoseNetworkInterfaceCard(const char *, uint32_t, InspectItemResult *result)
{
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "Start Diagnose Network Interface Card");
    if (!InitInspectResult(result)) {
        return;
    }
    NetworkAdapterTable table;
    std::vector<std::string> names;
    if (getNetworkAdapterInfo(&table) == 0) {
        for (uint32_t i = 0; i < table.count; ++i) {
            names.emplace_back(table.records[i].description);
        }
    }
    SetState(result, kStateSuccess);
    SetInfo(result, NameList("NetworkAdapter", names));
    CloseLog("Diagnose Network Interface Card", result);
}

void DiagnoseGpu(const char *, uint32_t, InspectItemResult *result)
{
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "Start Diagnose GPU");
    if (!InitInspectResult(result)) {
        return;
    }
    char names[DEVM_GPU_MAX_NUM][DEVM_GPU_NAME_LEN];
    memset(names, 0, sizeof(names));
    DevmGpuList list;
    list.names = names;
    list.count = 0;
    std::vector<std::string> found;
    // An eleventh adapter breaks the walk off: the ten found are still reported.
    if (VyraDevmGetGpuInfo(&list) >= 0) {
        for (uint32_t i = 0; i < list.count && i < DEVM_GPU_MAX_NUM; ++i) {
            found.emplace_back(names[i], strnlen(names[i], DEVM_GPU_NAME_LEN - 1u));
            DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "Found GPU: %s", found.back().c_str());
        }
    }
    if (found.empty()) {
        DEVM_SRV_LOG(DEVM_SRV_LOG_ERROR, "The device do not have GPU");
        CloseLog("Diagnose GPU", result);
        return;
    }
    SetInfo(result, NameList("Gpu", found));
    SetState(result, kStateSuccess);
    CloseLog("Diagnose GPU", result);
}

void DiagnoseLocalIp(const char *text, uint32_t len, InspectItemResult *result)
{
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "Start Diagnose Local IP");
    if (!InitInspectResult(result)) {
        return;
    }
    SetInfo(result, "{\"IPInfo\":[]}");
    bool ipv4 = true;
    bool ipv6 = false;
    ParseLocalIpOptions(text, len, &ipv4, &ipv6);
    NetworkAdapterTable table;
    if (getNetworkAdapterInfo(&table) != 0) {
        return;
    }
    const std::string info = BuildLocalIpInfo(table, ipv4, ipv6);
    if (info.empty()) {
        return;
    }
    SetState(result, kStateSuccess);
    SetInfo(result, info);
}

void DiagnoseP2pWirelessAdapter(const char *, uint32_t, InspectItemResult *result)
{
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "Start Diagnose P2P Wireless Adapter");
    if (!InitInspectResult(result)) {
        return;
    }
    P2pList(result, true);
    CloseLog("Diagnose P2P Wireless Adapter", result);
}

void DiagnoseP2pAdapter(const char *, uint32_t, InspectItemResult *result)
{
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "Start Diagnose P2P Adapter");
    if (!InitInspectResult(result)) {
        return;
    }
    P2pList(result, false);
    CloseLog("Diagnose P2P Adapter", result);
}

void DiagnoseWifiState(const char *, uint32_t, InspectItemResult *result)
{
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "Start Diagnose WI-FI State");
    if (!InitInspectResult(result)) {
        return;
    }
    VyraWlanInterfaceState itfs[kWlanMax];
    uint32_t count = 0;
    if (VyraWlanListInterfaces(itfs, kWlanMax, &count) != VYRA_WLAN_OK || count == 0u) {
        DEVM_SRV_LOG(DEVM_SRV_LOG_ERROR, "not found wifi");
        return;
    }
    int open = 0;
    for (uint32_t i = 0; i < count && open == 0; ++i) {
        if (itfs[i].ready == 0u) {
            continue;
        }
        open = itfs[i].softOn != 0u || itfs[i].hardOn != 0u ? 1 : 0;
    }
    DEVM_SRV_LOG(DEVM_SRV_LOG_DEBUG, "Final Wi-Fi state: %d", open);
    SetInfo(result, open != 0 ? "open" : "close");
    CloseLog("Diagnose WI-FI State", result);
}
