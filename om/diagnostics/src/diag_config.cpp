// The configuration file: which inspection items a local diagnosis runs, in which group, with
// which caller parameters, and which of them may be left out.
#include <stdio.h>
#include <string.h>
#include <tinyxml2.h>

#include <map>
#include <mutex>

#include "diag_internal.h"
#include "vyra_om_cust_util.h"
#include "vyra_om_devm_client.h"

namespace {

// Filled once at start, read by the request handlers on other threads: every access holds the
// lock, so a request before the load sees empty lists, never half-built ones.
struct Config {
    std::mutex mu;
    std::vector<DiagName> base;
    std::vector<DiagName> net;
    std::vector<DiagName> extended;
    // Keyed by item name, so a name configured twice keeps the flag of its last entry, and that
    // flag then applies to both list entries.
    std::map<std::string, bool> exclude;
    // The parameter text as configured; DiagGetInspectItemParamList splits it anew on each call.
    std::map<std::string, std::string> params;
};
Config &Cfg()
{
    // The object is never destroyed, so a thread still running while the process exits finds a
    // valid lock. The language makes the first call thread-safe.
    static Config *c = new Config;
    return *c;
}

// Guards only the path override below; the configuration itself has its own lock in Config.
std::mutex g_pathMu;
std::string g_configPath;

// Both lengths count the terminator: a type may have 31 characters, a flag 15.
constexpr size_t kTypeLen = 32u;
constexpr size_t kFlagLen = 16u;

// Copies one attribute into a buffer of size bytes; missing or too long leaves it empty.
void ReadAttr(const tinyxml2::XMLElement *e, const char *name, char *buf, size_t size)
{
    buf[0] = '\0';
    const char *v = e->Attribute(name);
    if (v == nullptr) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "config file value [%s] get err.", name);
        return;
    }
    size_t len = strlen(v);
    // An overlong value is dropped whole, not cut, because a cut item name could match another
    // item. With a 32-byte buffer, 31 characters fit and 32 leave it empty.
    if (len >= size) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "config file value [%s] strcpy_s err, ret %d.", name, 34);
        return;
    }
    memcpy(buf, v, len + 1u);
}

DiagName MakeName(const char *text)
{
    DiagName n;
    // Users of these names copy the whole array, not just the text, so the bytes behind the
    // terminator must be defined too.
    memset(&n, 0, sizeof(n));
    (void)snprintf(n.text, sizeof(n.text), "%s", text);
    return n;
}

// Works on references into the configuration, so the caller must hold its lock. The result is a
// copy in the same order: a, b, c with b excluded gives a, c.
std::vector<DiagName> Filtered(const std::vector<DiagName> &list, bool isExcludeFiltered,
                               const std::map<std::string, bool> &exclude)
{
    if (list.empty()) {
        DIAG_LOG(DIAG_SRV_LOG_INFO, "DiagGetInspectItemListFiltered: list is empty");
        return {};
    }
    if (!isExcludeFiltered) {
        DIAG_LOG(DIAG_SRV_LOG_INFO, "DiagGetInspectItemListFiltered: isExcludeFiltered=false, return all items, size=%u",
                 static_cast<unsigned>(list.size()));
        return list;
    }
    std::vector<DiagName> out;
    uint32_t excluded = 0;
    for (const DiagName &n : list) {
        auto it = exclude.find(n.text);
        // A name without an entry counts as not excluded.
        if (it != exclude.end() && it->second) {
            DIAG_LOG(DIAG_SRV_LOG_INFO, "DiagGetInspectItemListFiltered: exclude item [%s]", n.text);
            ++excluded;
            continue;
        }
        out.push_back(n);
    }
    DIAG_LOG(DIAG_SRV_LOG_INFO,
             "DiagGetInspectItemListFiltered: isExcludeFiltered=true, originalSize=%u, excludeCount=%u, filteredSize=%u",
             static_cast<unsigned>(list.size()), excluded, static_cast<unsigned>(out.size()));
    if (out.empty()) {
        DIAG_LOG(DIAG_SRV_LOG_INFO, "DiagGetInspectItemListFiltered: all items are excluded");
    }
    return out;
}

// The member pointer selects the list. The lock covers both the list and the exclude map until the
// copy is made, so the caller gets a consistent snapshot it can use without locking.
std::vector<DiagName> Get(const char *label, std::vector<DiagName> Config::*list, bool isExcludeFiltered)
{
    DIAG_LOG(DIAG_SRV_LOG_INFO, "%s: isExcludeFiltered=%d", label, isExcludeFiltered ? 1 : 0);
    Config &c = Cfg();
    std::lock_guard<std::mutex> hold(c.mu);
    return Filtered(c.*list, isExcludeFiltered, c.exclude);
}

// Adds to what is already loaded and does not clear it. Loading a second document without
// DiagResetConfigForTest in between would list its items behind the earlier ones.
void LoadDocument(tinyxml2::XMLDocument &doc)
{
    const tinyxml2::XMLElement *root = doc.RootElement();
    if (root == nullptr) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "xmlDocGetRootElement fail");
        return;
    }
    const tinyxml2::XMLElement *list = root->FirstChildElement("DiagnoseList");
    if (list == nullptr) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "there is no [DiagnoseList] in config.");
        return;
    }
    Config &c = Cfg();
    std::lock_guard<std::mutex> hold(c.mu);
    for (const tinyxml2::XMLElement *e = list->FirstChildElement("DiagnoseItem"); e != nullptr;
         e = e->NextSiblingElement()) {
        char name[DIAG_ITEM_NAME_LEN];
        char type[kTypeLen];
        char param[DIAG_PARAM_TEXT_LEN];
        char exclude[kFlagLen];
        char device[kFlagLen];
        ReadAttr(e, "name", name, sizeof(name));
        ReadAttr(e, "type", type, sizeof(type));
        ReadAttr(e, "param", param, sizeof(param));
        ReadAttr(e, "exclude", exclude, sizeof(exclude));
        ReadAttr(e, "supportDeviceType", device, sizeof(device));
        if (strcmp(device, "1") == 0) {
            int32_t deviceClass = DEVM_CHASSIS_CLASS_OTHER;
            // The item is skipped only when the query succeeds and reports the class OTHER; if the
            // query fails, the item stays. A skipped item leaves no trace in the maps either, so
            // its parameters are later reported as not existing.
            if (VyraDevmIsDesktopDevice(&deviceClass) == 0 && deviceClass == DEVM_CHASSIS_CLASS_OTHER) {
                DIAG_LOG(DIAG_SRV_LOG_INFO, "supportDeviceTypeStr = %s, deviceType = %d. skip this item.", device,
                         deviceClass);
                continue;
            }
        }
        // Only the exact texts "true" and "1" exclude an item. A missing attribute reads as empty
        // and keeps it, and so does "TRUE".
        const bool excluded = strcmp(exclude, "true") == 0 || strcmp(exclude, "1") == 0;
        c.exclude[name] = excluded;
        DIAG_LOG(DIAG_SRV_LOG_INFO, "item name = %s, item type = %s, param = %s, exclude = %s", name, type, param,
                 excluded ? "true" : "false");
        if (strcmp(type, "base") == 0) {
            c.base.push_back(MakeName(name));
        } else if (strcmp(type, "net") == 0) {
            c.net.push_back(MakeName(name));
        } else if (strcmp(type, "extended") == 0) {
            c.extended.push_back(MakeName(name));
        } else {
            // Such an item is in no list and is not run as part of a group, yet its flag and
            // parameter text are still recorded by name.
            DIAG_LOG(DIAG_SRV_LOG_ERROR, "type error: %s", type);
        }
        c.params[name] = param;
    }
    c.base.shrink_to_fit();
    c.net.shrink_to_fit();
    c.extended.shrink_to_fit();
}

}  // namespace

extern "C" void DiagServerSetConfigPathForTest(const char *path)
{
    std::lock_guard<std::mutex> hold(g_pathMu);
    // Takes effect at the next DiagConfigPath call, so it has to be set before DiagInitConfig
    // runs.
    g_configPath = path != nullptr ? path : "";
}

std::string DiagConfigPath()
{
    {
        // The inner block ends the lock before the directory is looked up. The override is
        // returned as it stands, while a directory such as "/cfg" becomes
        // "/cfg/om/diagnostics_config.xml".
        std::lock_guard<std::mutex> hold(g_pathMu);
        if (!g_configPath.empty()) {
            return g_configPath;
        }
    }
    const char *dir = VyraOmCustUtilGetCfgPath();
    if (dir == nullptr || dir[0] == '\0') {
        return std::string();
    }
    std::string path(dir);
    if (path.back() != '/') {
        path += '/';
    }
    return path + DIAG_CONFIG_FILE;
}

void DiagLoadConfigText(const char *text, size_t len)
{
    tinyxml2::XMLDocument doc;
    // The length excludes any terminator. When parsing fails, the lists loaded so far stay as they
    // were.
    tinyxml2::XMLError err = doc.Parse(text, len);
    if (err != tinyxml2::XML_SUCCESS) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "xml read err, error code : %d. use default config.", static_cast<int>(err));
        return;
    }
    LoadDocument(doc);
}

void DiagInitConfig()
{
    DIAG_LOG(DIAG_SRV_LOG_INFO, "start DiagInitConfig");
    const std::string path = DiagConfigPath();
    // A path of 255 characters is the longest accepted. After any failure here the lists stay
    // empty, and BuildInspectItemList then reports that there is nothing to run.
    if (path.empty() || path.size() >= 256u) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "sprintf_s fail, ret:%d", -1);
        return;
    }
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLError err = doc.LoadFile(path.c_str());
    if (err != tinyxml2::XML_SUCCESS) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "xml read err, error code : %d. use default config.", static_cast<int>(err));
        return;
    }
    LoadDocument(doc);
}

void DiagResetConfigForTest()
{
    Config &c = Cfg();
    std::lock_guard<std::mutex> hold(c.mu);
    c.base.clear();
    c.net.clear();
    c.extended.clear();
    c.exclude.clear();
    c.params.clear();
}

std::vector<DiagName> DiagGetInspectBaseItemList(bool isExcludeFiltered)
{
    return Get("DiagGetInspectBaseItemList", &Config::base, isExcludeFiltered);
}

std::vector<DiagName> DiagGetInspectNetItemList(bool isExcludeFiltered)
{
    return Get("DiagGetInspectNetItemList", &Config::net, isExcludeFiltered);
}

std::vector<DiagName> DiagGetInspectExtendedItemList(bool isExcludeFiltered)
{
    return Get("DiagGetInspectExtendedItemList", &Config::extended, isExcludeFiltered);
}

// An unknown item and an item without parameters both give an empty list; only the first is logged
// as an error. A null item is looked up as the empty name.
std::vector<std::string> DiagGetInspectItemParamList(const char *item)
{
    std::string text;
    {
        Config &c = Cfg();
        std::lock_guard<std::mutex> hold(c.mu);
        auto it = c.params.find(item != nullptr ? item : "");
        if (it == c.params.end()) {
            DIAG_LOG(DIAG_SRV_LOG_ERROR, "item param not exist");
            return {};
        }
        // The text is copied so that the splitting below runs without the lock.
        text = it->second;
    }
    std::vector<std::string> out;
    if (text.empty()) {
        return out;
    }
    size_t start = 0;
    for (;;) {
        size_t bar = text.find('|', start);
        // Empty pieces are kept: "a||b" gives "a", "" and "b", and a '|' at the end adds one empty
        // name. The piece after the last '|' runs to the end of the text and ends the loop.
        out.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) {
            break;
        }
        start = bar + 1u;
    }
    return out;
}
