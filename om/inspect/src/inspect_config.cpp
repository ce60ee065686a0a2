#include "inspect_config.h"

#include <tinyxml2.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "vyra_om_cust_util.h"

namespace inspect {

InspectConfigMgr *g_inspectConfigMgr = nullptr;

namespace {

struct FlagRow {
    const char *attr;
    uint32_t bit;
};
const FlagRow kFlagMap[] = {{"isSync", INSPECT_DIAG_FLAG_SYNC}};

DiagnoseItem MakeItem(const char *name, const char *level, uint32_t flags)
{
    DiagnoseItem item;
    std::memset(&item, 0, sizeof(item));
    (void)CopyField(item.name, sizeof(item.name), name);
    (void)CopyField(item.level, sizeof(item.level), level);
    item.flags = flags;
    return item;
}

LogCollectEntry MakeEntry(const char *src, const char *dst, uint32_t limit, Collector collector)
{
    LogCollectEntry e;
    std::memset(&e, 0, sizeof(e));
    (void)CopyField(e.srcPath, sizeof(e.srcPath), src);
    (void)CopyField(e.dstPath, sizeof(e.dstPath), dst);
    e.timeLimit = limit;
    e.collector = collector;
    return e;
}

// Copies a text attribute into a field; logged when missing or too long.
void ReadAttr(const tinyxml2::XMLElement *element, const char *name, char *field, size_t width)
{
    const char *value = element->Attribute(name);
    if (value == nullptr) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "config file value [%s] get err.", name);
        return;
    }
    if (!CopyField(field, width, value)) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "config file value [%s] strcpy_s err, ret %d.", name, 34);
    }
}

const char *const kDorlogs = "/data/log/dorlogs";

}  // namespace

const std::vector<DiagnoseItem> &DefaultItems()
{
    static const std::vector<DiagnoseItem> items = {
        MakeItem("bsp_mainboard_ft", "error", 1), MakeItem("devm_wired_connect_ft", "error", 1),
        MakeItem("devm_connect_ap_ft", "error", 1), MakeItem("aud_MicHwLink_ft", "error", 1),
        MakeItem("mediactrl_inspect_aux_out_ft", "error", 1), MakeItem("mediactrl_inspect_main_out_ft", "error", 1),
        MakeItem("mediactrl_inspect_main_in_ft", "error", 1), MakeItem("camera_image_inversion_ft", "warn", 1),
        MakeItem("camera_awb_mode_ft", "warn", 1), MakeItem("devm_lan_mode_ft", "warn", 1),
        MakeItem("camera_ae_mode_ft", "warn", 1), MakeItem("camera_pic_mode_ft", "warn", 1),
        MakeItem("aud_MicAll_ft", "warn", 1), MakeItem("aud_SpkQuiet_ft", "error", 1),
        MakeItem("aud_aecCaps_ft", "warn", 1), MakeItem("aud_lineLocal_ft", "warn", 1),
        MakeItem("aud_lineRemote_ft", "warn", 1), MakeItem("conf_dndswitch_ft", "error", 1),
        MakeItem("conf_autoanswermute_ft", "warn", 1), MakeItem("conf_defaultcallband_ft", "warn", 1),
        MakeItem("conf_maxcallinband_ft", "warn", 1), MakeItem("conf_h323_ft", "error", 1),
        MakeItem("conf_sip_ft", "error", 1), MakeItem("conf_conferenceserver_ft", "error", 1),
        MakeItem("conf_ldapserver_ft", "error", 0),
    };
    return items;
}

const std::vector<LogCollectEntry> &DefaultLogCollectList()
{
    using C = Collector;
    static const std::vector<LogCollectEntry> list = {
        MakeEntry("/data/vyralog", "/data/inspect/diag/log/vyralog", 5, C::FolderCopy),
        MakeEntry("/data/log/dorlogs", "/data/inspect/diag/log/dorlogs", 10, C::RotatingLogCopy),
        MakeEntry("/data/tombstones", "/data/inspect/diag/log/tombstones", 1, C::FolderCopy),
        MakeEntry("/log/reliability/boot_fail/uploading", "/data/inspect/diag/log/uploading", 1, C::FolderCopy),
        MakeEntry("/data/doru_logs", "/data/inspect/diag/log/doru_logs", 5, C::FolderCopy),
        MakeEntry("/data/vyraui_os_dectect_log", "/data/inspect/diag/log/vyraui_os_dectect_log", 1, C::FolderCopy),
        MakeEntry("/data/vyra_memory", "/data/inspect/diag/log/vyra_memory", 1, C::FolderCopy),
        MakeEntry("/data/log/dropbox", "/data/inspect/diag/log/dropbox", 25, C::FolderCopy),
        MakeEntry("/data/media/0/Cadenza/data/com.device.fernvault.velquist/files/log",
                  "/data/inspect/diag/log/com.device.fernvault.velquist", 3, C::FolderCopy),
        MakeEntry("/splash2/recovery", "/data/inspect/diag/log/recovery", 2, C::FolderCopy),
        MakeEntry("/data/log/LogService/sys_event_db", "/data/inspect/diag/log/LogService/sys_event_db", 1,
                  C::FolderCopy),
        MakeEntry("/data/log/LogService/tc_db", "/data/inspect/diag/log/LogService/tc_db", 1, C::FolderCopy),
        MakeEntry("/data/log/LogService/0/loomer_daily_count.db",
                  "/data/inspect/diag/log/LogService/0/loomer_daily_count.db", 1, C::FileCopy),
        MakeEntry("/data/log/LogService/0/loomer_quota.db", "/data/inspect/diag/log/LogService/0/loomer_quota.db", 1,
                  C::FileCopy),
        MakeEntry("/data/log/LogService/0/timer_task_record.db",
                  "/data/inspect/diag/log/LogService/0/timer_task_record.db", 1, C::FileCopy),
        MakeEntry("/data/log/loomer", "/data/inspect/diag/log/loomer", 1, C::FolderCopy),
        MakeEntry("/data/log/reliability/resource_leak", "/data/inspect/diag/log/reliability/resource_leak", 1,
                  C::FolderCopy),
        MakeEntry("/data/log/reliability/pemberly", "/data/inspect/diag/log/reliability/pemberly", 1, C::FolderCopy),
        MakeEntry("/data/inspect/signal", "/data/inspect/diag/log/signal", 1, C::FolderCopy),
        MakeEntry("/data/log/faultlog", "/data/inspect/diag/log/faultlog", 20, C::FolderCopy),
    };
    return list;
}

bool String2Uint32(const char *text, uint32_t *out)
{
    *out = 0u;
    if (text == nullptr || text[0] == '\0' || std::strspn(text, "0123456789") != std::strlen(text)) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "%s err,[%s] is not digit.", "String2Uint32", text != nullptr ? text : "");
        return false;
    }
    errno = 0;
    const unsigned long long v = std::strtoull(text, nullptr, 10);
    // unsigned long is 64 bits here: a value above 32 bits is out of range, never cut.
    if (errno == ERANGE || v > 0xFFFFFFFFull) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "%s err,[%s] Out of range.", "String2Uint32", text);
        return false;
    }
    *out = static_cast<uint32_t>(v);
    return true;
}

bool TransUint32Attr(const tinyxml2::XMLElement *element, const char *name, uint32_t *out)
{
    *out = 0u;
    char buf[10] = {0};
    const char *value = element->Attribute(name);
    if (value != nullptr && !CopyField(buf, sizeof(buf), value)) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "config file value [%s] strcpy_s err, ret %d.", name, 34);
    }
    if (buf[0] == '\0') {
        INSPECT_LOG(INSPECT_LOG_ERROR, "TransUint32Attr [%s] parse err.", name);
        return false;
    }
    return String2Uint32(buf, out);
}

InspectConfigMgr *InspectConfigMgr::Instance()
{
    if (g_inspectConfigMgr == nullptr) {
        g_inspectConfigMgr = new (std::nothrow) InspectConfigMgr();
        if (g_inspectConfigMgr == nullptr) {
            INSPECT_LOG(INSPECT_LOG_ERROR, "m_configMgr instance creat err !");
        }
    }
    return g_inspectConfigMgr;
}

std::string InspectConfigMgr::DefaultPath()
{
    const char *dir = VyraOmCustUtilGetCfgPath(0u);
    std::string path = dir != nullptr ? dir : "";
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path + "om/inspect_config.xml";
}

void InspectConfigMgr::Load(const std::string &path)
{
    items_.clear();
    logs_.clear();
    chrCapability_ = false;
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    const tinyxml2::XMLError err = doc.LoadFile(path.c_str());
    if (err != tinyxml2::XML_SUCCESS) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "xml read err, error code : %d. use default config.", static_cast<int>(err));
        INSPECT_LOG(INSPECT_LOG_WARNING, "use default config InspectItemList.");
        items_ = DefaultItems();
        return;
    }
    const tinyxml2::XMLElement *root = doc.FirstChildElement();
    if (root == nullptr) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "xmlDocGetRootElement fail");
    }
    LoadItems(root);
    LoadLogs(root);
    LoadChr(root);
}

void InspectConfigMgr::LoadItems(const tinyxml2::XMLElement *root)
{
    if (root == nullptr) {
        INSPECT_LOG(INSPECT_LOG_WARNING, "use default config InspectItemList.");
        items_ = DefaultItems();
        return;
    }
    const tinyxml2::XMLElement *list = root->FirstChildElement("DiagnoseList");
    if (list == nullptr) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "there is no [DiagnoseList] in config.");
        return;
    }
    // Every element after the first "DiagnoseItem" is read as an item, whatever its name.
    for (const tinyxml2::XMLElement *e = list->FirstChildElement("DiagnoseItem"); e != nullptr;
         e = e->NextSiblingElement()) {
        DiagnoseItem item;
        std::memset(&item, 0, sizeof(item));
        ReadAttr(e, "name", item.name, sizeof(item.name));
        ReadAttr(e, "level", item.level, sizeof(item.level));
        for (const FlagRow &row : kFlagMap) {
            const char *value = e->Attribute(row.attr);
            if (value == nullptr) {
                INSPECT_LOG(INSPECT_LOG_ERROR, "config file value [%s] get err.", row.attr);
            } else if (std::strcmp(value, "true") == 0) {
                item.flags |= row.bit;
            }
        }
        items_.push_back(item);
    }
    items_.shrink_to_fit();
}

void InspectConfigMgr::LoadLogs(const tinyxml2::XMLElement *root)
{
    if (root == nullptr) {
        INSPECT_LOG(INSPECT_LOG_WARNING, "use default config logCollectList.");
        logs_ = DefaultLogCollectList();
        return;
    }
    const tinyxml2::XMLElement *list = root->FirstChildElement("LogCollect");
    if (list == nullptr) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "there is no [LogCollect] in config.");
        return;
    }
    for (const tinyxml2::XMLElement *e = list->FirstChildElement("Log"); e != nullptr; e = e->NextSiblingElement()) {
        LogCollectEntry entry;
        std::memset(&entry, 0, sizeof(entry));
        ReadAttr(e, "srcPath", entry.srcPath, sizeof(entry.srcPath));
        ReadAttr(e, "dstPath", entry.dstPath, sizeof(entry.dstPath));
        (void)TransUint32Attr(e, "timeout", &entry.timeLimit);
        const char *folder = e->Attribute("isFolder");
        if (std::strcmp(entry.srcPath, kDorlogs) == 0) {
            entry.collector = Collector::RotatingLogCopy;
        } else if (folder != nullptr && std::strcmp(folder, "true") == 0) {
            entry.collector = Collector::FolderCopy;
        } else {
            entry.collector = Collector::FileCopy;
        }
        logs_.push_back(entry);
    }
    logs_.shrink_to_fit();
}

void InspectConfigMgr::LoadChr(const tinyxml2::XMLElement *root)
{
    if (root == nullptr) {
        INSPECT_LOG(INSPECT_LOG_WARNING, "no ChrList.");
        return;
    }
    const tinyxml2::XMLElement *chr = root->FirstChildElement("Chr");
    if (chr == nullptr) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "there is no [Chr] in config.");
        return;
    }
    const tinyxml2::XMLElement *enable = chr->FirstChildElement("ChrEnable");
    if (enable != nullptr) {
        uint32_t value = 0u;
        const char *text = enable->GetText();
        chrCapability_ = text != nullptr && String2Uint32(text, &value) && value == 1u;
    } else {
        chrCapability_ = false;
        INSPECT_LOG(INSPECT_LOG_WARNING, "no ChrEnable child node.");
    }
    // Kept for the log only: nothing in the service acts on the switch.
    INSPECT_LOG(INSPECT_LOG_WARNING, "m_chrCapability: %d", chrCapability_ ? 1 : 0);
}

void InspectConfigMgr::FillList(InspectDiagnoseList *out) const
{
    std::memset(out, 0, sizeof(*out));
    const size_t n = std::min<size_t>(items_.size(), INSPECT_DIAG_LIST_MAX);
    for (size_t i = 0; i < n; ++i) {
        out->items[i] = items_[i];
    }
    out->count = static_cast<uint32_t>(n);
}

}  // namespace inspect
