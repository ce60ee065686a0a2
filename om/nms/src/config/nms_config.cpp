// The service's configuration files: nms_config.xml, the mapping of configuration keys to the
// platform's parameter names, and the SM switch. Built into a local settings object by the
// start-up task and published once, so that the REST task and the clients' threads, which run
// from the start, read either the zero settings or the complete ones.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <tinyxml2.h>

#include "nms_internal.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_file.h"

namespace {

// Parses XML files into an NmsConfigMngr and hands it to readers through one atomic pointer.
// NmsInitConfigXml finds the two paths, and NmsLoadConfigXml runs the file readers in order on a
// new object and then publishes it. The section parsers write straight into that object, so a load
// that fails midway leaves the values read up to then. Getters go through NmsSettings and take no
// lock, which works because a published object is neither changed nor freed here afterwards.
const NmsConfigMngr g_zero{};
// Starts at the zero object rather than null, so NmsSettings can dereference it before any load
// has run.
std::atomic<const NmsConfigMngr *> g_published{&g_zero};
// Guards g_owned and keeps publishers in order; readers never take it.
std::mutex g_publishMu;
// Every published object stays until exit: a reader may still hold the one it took.
std::vector<std::unique_ptr<NmsConfigMngr>> g_owned;

// Changes ASCII letters only, independent of the locale. The keys of both name maps pass through
// here, so a lookup has to use the upper-case form as well.
std::string Upper(const char *text)
{
    std::string s(text);
    for (char &c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return s;
}

// Returns true only for a file that opened and parsed. On false, opened tells the caller which of
// the two failed, and the parse error can still be read from doc.
bool LoadDocument(const char *path, tinyxml2::XMLDocument *doc, bool *opened)
{
    FILE *f = OsFopen(path, "rb");
    *opened = f != nullptr;
    if (f == nullptr) {
        return false;
    }
    // Loading from a FILE pointer leaves the stream open, so it is closed here whether or not the
    // parse succeeded.
    const tinyxml2::XMLError err = doc->LoadFile(f);
    (void)std::fclose(f);
    return err == tinyxml2::XML_SUCCESS;
}

// A Common value: leading digits by strtol's rules; trailing text is logged, the number stays.
void ReadInt(const tinyxml2::XMLElement *e, int32_t *field, const char *name)
{
    const char *text = e->GetText();
    // An element without text leaves the field at the value it had.
    if (text == nullptr) {
        return;
    }
    char *end = nullptr;
    errno = 0;
    // "30s" stores 30 and logs an error; "abc" stores 0 and logs an error, because no digit was
    // consumed.
    long v = std::strtol(text, &end, 10);
    // Where long has 64 bits, a value such as 99999999999 fits it without ERANGE, so the clamp is
    // what keeps the narrowing cast in range: 2147483647 is stored.
    if (v > INT32_MAX) {
        v = INT32_MAX;
    } else if (v < INT32_MIN) {
        v = INT32_MIN;
    }
    *field = static_cast<int32_t>(v);
    if (end == text || *end != '\0' || errno == ERANGE) {
        NMS_LOG(NMS_LOG_ERROR, "parse %s error!", name);
    }
    NMS_LOG(NMS_LOG_INFO, "%s = %d.", name, static_cast<int>(*field));
}

// An element missing from the section is no error: its field keeps the value the settings object
// was created with.
void ParseCommon(const tinyxml2::XMLElement *section, NmsConfigMngr *cfg)
{
    struct Field {
        const char *element;
        const char *name;
        int32_t *field;
    };
    const Field fields[] = {
        {"SyncConfigInterval", "syncTimerLen", &cfg->syncTimerLen},
        {"SyncConfigMaxNum", "syncMaxItem", &cfg->syncMaxItem},
        {"ResponseConfigFailMaxNum", "configFailMaxNum", &cfg->configFailMaxNum},
        {"LocationReport", "locationReport", &cfg->locationReport},
        {"AppManage", "AppManage", &cfg->appManage},
    };
    for (const Field &f : fields) {
        if (const tinyxml2::XMLElement *e = section->FirstChildElement(f.element)) {
            ReadInt(e, f.field, f.name);
        }
    }
    NMS_LOG(NMS_LOG_INFO, "parse common node return : %d", 0);
}

// Each Config element starts from a default NmsConfigBaseInfo, and only the exact texts
// report="false" and writable="N" clear a flag. Any other value, "False" or "n" included, leaves
// the default.
void ParseConfigList(const tinyxml2::XMLElement *section, NmsConfigMngr *cfg)
{
    for (const tinyxml2::XMLElement *e = section->FirstChildElement("Config"); e != nullptr;
         e = e->NextSiblingElement("Config")) {
        NmsConfigBaseInfo info;
        std::string name;
        bool named = false;
        for (const tinyxml2::XMLAttribute *a = e->FirstAttribute(); a != nullptr; a = a->Next()) {
            if (strcasecmp(a->Name(), "name") == 0) {
                // A name over 1023 characters is ignored as if it were absent, so the element adds
                // no entry unless another attribute names it.
                if (std::strlen(a->Value()) <= 1023u) {
                    name = a->Value();
                    named = true;
                }
            } else if (std::strcmp(a->Name(), "report") == 0 && std::strcmp(a->Value(), "false") == 0) {
                info.report = 0;
            } else if (std::strcmp(a->Name(), "writable") == 0 && std::strcmp(a->Value(), "N") == 0) {
                info.writable = 0;
            }
        }
        if (named) {
            // Assignment through the index means that a later element with the same name, compared
            // without regard to ASCII case, replaces the earlier one.
            cfg->m_configBaseInfoMap[Upper(name.c_str())] = info;
        }
    }
    NMS_LOG(NMS_LOG_INFO, "m_configBaseInfoMap.size() = %zu", cfg->m_configBaseInfoMap.size());
    NMS_LOG(NMS_LOG_INFO, "parse baseinfo node return : %d", 0);
}

// Both elements are required, and the first failure ends the section: if PublicNetworkDomain is
// missing, VentoCloudUrl is not read either. The caller only logs the result, so the file can
// still load.
int ParseDiagnostics(const tinyxml2::XMLElement *section, NmsConfigMngr *cfg)
{
    struct Field {
        const char *element;
        char *dest;
        const char *failText;
    };
    const Field fields[] = {
        {"PublicNetworkDomain", cfg->publicNetworkDomain, "strncpy_s PublicNetworkDomain fail[%d]"},
        {"VentoCloudUrl", cfg->ventoCloudUrl, "strncpy_s VentoCloudUrl fail[%d]"},
    };
    for (const Field &f : fields) {
        const tinyxml2::XMLElement *e = section->FirstChildElement(f.element);
        const char *text = e != nullptr ? e->GetText() : nullptr;
        // The limit is 256 characters without the terminator, so each destination must hold 257
        // bytes.
        if (text == nullptr || std::strlen(text) > 256u) {
            NMS_LOG(NMS_LOG_ERROR, f.failText, -1);
            return 1;
        }
        std::memcpy(f.dest, text, std::strlen(text) + 1u);
    }
    return 0;
}

constexpr int32_t kCteiGenMax = 1024;

// Reads the table from the section's first child element, whatever its name, and takes the entry
// count from that element's first attribute. A section with no child is accepted as having no
// table. The result is only logged by the caller.
int ParseCteiGen(const tinyxml2::XMLElement *section, NmsConfigMngr *cfg)
{
    const tinyxml2::XMLElement *first = section->FirstChildElement();
    if (first == nullptr) {
        NMS_LOG(NMS_LOG_INFO, "no cteigen info.");
        return 0;
    }
    const tinyxml2::XMLAttribute *countAttr = first->FirstAttribute();
    const int32_t count = countAttr != nullptr ? std::atoi(countAttr->Value()) : 0;
    // A count that is missing, not positive or absurd gives no table rather than a huge one.
    if (countAttr == nullptr || count <= 0 || count > kCteiGenMax) {
        NMS_LOG(NMS_LOG_ERROR, "no cteigen num info.");
        return 1;
    }
    // The zeroed memory matters: attributes that an entry lacks, and entries missing from the
    // file, read as empty strings.
    auto *table = static_cast<NmsCteiGenInfo *>(std::calloc(static_cast<size_t>(count), sizeof(NmsCteiGenInfo)));
    if (table == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "parseNmsConfigCteiGen malloc error.");
        return 1;
    }
    // A second CTEIGen section replaces the table of the first, so the old one is released here.
    // The pointer must therefore be null or come from the malloc family.
    std::free(cfg->cteiGenTable);
    cfg->cteiGenTable = table;
    // Count and table are set together, so a positive count implies a valid table; NmsCopyCteiGen
    // relies on this. The count is the declared one: with 3 declared and 2 present, it stays 3 and
    // the last entry is empty.
    cfg->cteiGenNum = count;
    int32_t i = 0;
    // Stops at the declared count too, so elements beyond it are ignored instead of being written
    // past the table.
    for (const tinyxml2::XMLElement *e = first->FirstChildElement(); e != nullptr && i < count;
         e = e->NextSiblingElement(), ++i) {
        NmsCteiGenInfo &entry = table[i];
        for (const tinyxml2::XMLAttribute *a = e->FirstAttribute(); a != nullptr; a = a->Next()) {
            char *dest = std::strcmp(a->Name(), "barCode") == 0 ? entry.barCode
                         : std::strcmp(a->Name(), "map") == 0   ? entry.map
                         : std::strcmp(a->Name(), "tui") == 0   ? entry.tui
                                                                : nullptr;
            if (dest == nullptr) {
                continue;
            }
            // Up to 8 characters and a terminator are copied, so each field needs 9 bytes. A
            // longer value ends the parse, but the table stays installed with the entries filled
            // so far.
            if (std::strlen(a->Value()) > 8u) {
                NMS_LOG(NMS_LOG_ERROR, "barCodeMap info copy error.");
                return 1;
            }
            std::memcpy(dest, a->Value(), std::strlen(a->Value()) + 1u);
        }
        NMS_LOG(NMS_LOG_INFO, "get ctei gen info:%s,%s,%s", entry.barCode, entry.map, entry.tui);
    }
    return 0;
}

// The two elements treat empty text differently: an empty Type leaves restType as it was, while an
// empty ArdenhallCertAutoImport sets its switch to 0. Comparisons are case-sensitive, so "true"
// also gives 0.
void ParseRestCapability(const tinyxml2::XMLElement *section, NmsConfigMngr *cfg)
{
    if (const tinyxml2::XMLElement *type = section->FirstChildElement("Type")) {
        const char *text = type->GetText();
        if (text != nullptr) {
            if (std::strcmp(text, "Corvalink") == 0) {
                cfg->restType = 1;
                NMS_LOG(NMS_LOG_INFO, "Type = Corvalink.");
            } else {
                cfg->restType = 2;
                NMS_LOG(NMS_LOG_INFO, "Type = Nimbrel.");
            }
        }
    }
    if (const tinyxml2::XMLElement *imp = section->FirstChildElement("ArdenhallCertAutoImport")) {
        const char *text = imp->GetText();
        if (text != nullptr && std::strcmp(text, "True") == 0) {
            cfg->ardenhallCertAutoImport = 1;
            NMS_LOG(NMS_LOG_INFO, "ArdenhallCertAutoImport = True.");
        } else {
            cfg->ardenhallCertAutoImport = 0;
            NMS_LOG(NMS_LOG_INFO, "ArdenhallCertAutoImport = False.");
        }
    }
    NMS_LOG(NMS_LOG_INFO, "parse RestCapability node return : %d", 0);
}

}  // namespace

// Walks the root's children once, in file order, and skips unknown names. On failure cfg may
// already hold values from the sections that were read.
uint32_t NmsLoadNmsConfigFile(const char *path, NmsConfigMngr *cfg)
{
    tinyxml2::XMLDocument doc;
    bool opened = false;
    if (!LoadDocument(path, &doc, &opened)) {
        if (!opened) {
            NMS_LOG(NMS_LOG_ERROR, "OsOpen fail, path:%s", path);
        } else {
            NMS_LOG(NMS_LOG_ERROR, "LoadFile failed : %d, path:%s", static_cast<int>(doc.ErrorID()), path);
        }
        return 1u;
    }
    const tinyxml2::XMLElement *root = doc.FirstChildElement();
    if (root == nullptr || std::strcmp(root->Name(), "NmsConfig") != 0) {
        NMS_LOG(NMS_LOG_ERROR, "LoadFile failed : %d, path:%s", -1, path);
        return 1u;
    }
    // These flags record that a section was present, not that its content was good.
    bool common = false;
    bool list = false;
    bool rest = false;
    for (const tinyxml2::XMLElement *e = root->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        const char *name = e->Name();
        if (std::strcmp(name, "Common") == 0) {
            common = true;
            ParseCommon(e, cfg);
        } else if (std::strcmp(name, "ConfigList") == 0) {
            list = true;
            ParseConfigList(e, cfg);
        } else if (std::strcmp(name, "Diagnostics") == 0) {
            // The parser runs as an argument of the log call, here and for CTEIGen, so removing
            // the log line would also stop the section from being read.
            NMS_LOG(NMS_LOG_INFO, "parse Diagnostics node return : %d", ParseDiagnostics(e, cfg));
        } else if (std::strcmp(name, "CTEIGen") == 0) {
            NMS_LOG(NMS_LOG_INFO, "parse CTEIGen node return : %d", ParseCteiGen(e, cfg));
        } else if (std::strcmp(name, "RestCapability") == 0) {
            rest = true;
            ParseRestCapability(e, cfg);
        }
    }
    // Common and ConfigList count only as a pair, while RestCapability is enough alone. A file
    // with just Common and Diagnostics returns 1, although both sections were stored.
    if ((common && list) || rest) {
        NMS_LOG(NMS_LOG_INFO, "LoadFile success.");
        return 0u;
    }
    return 1u;
}

// Needs Common with a gwPrefix, and a mapTable with at least one map element. Values are stored as
// they are met, so a failure further down leaves the prefix and the earlier entries in cfg.
uint32_t NmsLoadCwmpConfigFile(const char *path, NmsConfigMngr *cfg)
{
    if (path == nullptr || path[0] == '\0') {
        NMS_LOG(NMS_LOG_ERROR, "param is null.");
        return 1u;
    }
    tinyxml2::XMLDocument doc;
    bool opened = false;
    if (!LoadDocument(path, &doc, &opened)) {
        if (!opened) {
            NMS_LOG(NMS_LOG_ERROR, "OsOpen fail, path:%s", path);
        } else {
            NMS_LOG(NMS_LOG_ERROR, "xmlDoc.LoadFile fail.");
        }
        return 1u;
    }
    const tinyxml2::XMLElement *root = doc.RootElement();
    if (root == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "xmlDocGetRootElement fail");
        return 1u;
    }
    const tinyxml2::XMLElement *common = root->FirstChildElement("Common");
    if (common == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "Common is null.");
        return 1u;
    }
    const tinyxml2::XMLElement *prefix = common->FirstChildElement("gwPrefix");
    if (prefix == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "gwPrefix is null.");
        return 1u;
    }
    // An empty gwPrefix element is allowed and gives the default name; only a missing element
    // fails the load.
    cfg->acsNamePrefix = prefix->GetText() != nullptr ? prefix->GetText() : "InternetGatewayDevice";
    NMS_LOG(NMS_LOG_INFO, "acsNamePrefix :%s.", cfg->acsNamePrefix.c_str());
    const tinyxml2::XMLElement *table = root->FirstChildElement("mapTable");
    if (table == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "mapTable is null.");
        return 1u;
    }
    const tinyxml2::XMLElement *e = table->FirstChildElement("map");
    if (e == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "map is null.");
        return 1u;
    }
    // Only the first entry is looked up by the name "map". The step to the next sibling has no
    // filter, so every later element in the table is treated as an entry and needs both
    // attributes.
    for (; e != nullptr; e = e->NextSiblingElement()) {
        const char *name = e->Attribute("name");
        if (name == nullptr) {
            NMS_LOG(NMS_LOG_ERROR, "err child node attr null.");
            return 1u;
        }
        const char *gwname = e->Attribute("gwname");
        if (gwname == nullptr || gwname[0] == '\0') {
            NMS_LOG(NMS_LOG_ERROR, "gwname, err child node attr null.");
            return 1u;
        }
        // An empty name is skipped rather than refused, but only after the gwname check, so an
        // entry with both attributes empty still ends the load.
        if (name[0] == '\0') {
            continue;
        }
        (void)cfg->m_cfgNameToAcsNameMap.emplace(Upper(name), gwname);
    }
    NMS_LOG(NMS_LOG_INFO, "m_cfgNameToAcsNameMap=%zu.", cfg->m_cfgNameToAcsNameMap.size());
    return 0u;
}

// Accepts a decimal 0 or 1 with nothing after it and writes value only on success. Value must not
// be null.
extern "C" uint32_t NmsParseSwitchValue(const char *text, uint32_t *value)
{
    if (text == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "inStr is null.");
        return 1u;
    }
    char *end = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(text, &end, 10);
    // Refuses text without digits and text with a remainder: "0x1" stops at the x, and "1 " at the
    // space.
    if (end == text || *end != '\0') {
        NMS_LOG(NMS_LOG_ERROR, "invalid str = %s.", text);
        return 1u;
    }
    // ULONG_MAX alone does not prove an overflow, since strtoul also returns it for "-1"; errno
    // tells them apart, and "-1" is then refused by the range check below.
    if (v == ULONG_MAX && errno == ERANGE) {
        NMS_LOG(NMS_LOG_ERROR, "Overflow condition occurred, str = %s.", text);
        return 1u;
    }
    if (v > 1ul) {
        NMS_LOG(NMS_LOG_ERROR, "%lu out of range[%lu, %lu], str = %s.", v, 0ul, 1ul, text);
        return 1u;
    }
    *value = static_cast<uint32_t>(v);
    return 0u;
}

// The SM switch of the model configuration; 0 on every failure.
extern "C" uint32_t NmsLoadSmSupport(void)
{
    // The file is found through the customisation library's configuration path, not through the
    // path given to NmsLoadConfigXml.
    const char *cfg = VyraOmCustUtilGetCfgPath(0u);
    if (cfg == nullptr || std::strlen(cfg) >= NMS_MODEL_PATH_LEN) {
        NMS_LOG(NMS_LOG_ERROR, "copy model cfg path failed");
        return 0u;
    }
    std::string path(cfg);
    // The separator is added only if it is missing, so "/cfg" and "/cfg/" both give
    // "/cfg/om/cwmp_config.xml".
    if (!path.empty() && path.back() != '/') {
        path.push_back('/');
    }
    path += "om/cwmp_config.xml";
    if (path.size() >= NMS_MODEL_PATH_LEN) {
        NMS_LOG(NMS_LOG_ERROR, "cat model cfg path failed");
        return 0u;
    }
    tinyxml2::XMLDocument doc;
    bool opened = false;
    if (!LoadDocument(path.c_str(), &doc, &opened)) {
        NMS_LOG(NMS_LOG_ERROR, "load config xml file failed");
        return 0u;
    }
    const tinyxml2::XMLElement *root = doc.RootElement();
    if (root == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "root node empty");
        return 0u;
    }
    const tinyxml2::XMLElement *node = root->FirstChildElement("SMEnable");
    if (node == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "not find node %s", "SMEnable");
        return 0u;
    }
    const char *text = node->GetText();
    if (text == nullptr || text[0] == '\0') {
        NMS_LOG(NMS_LOG_ERROR, "node finded but value empty");
        return 0u;
    }
    uint32_t value = 0u;
    if (NmsParseSwitchValue(text, &value) != 0u) {
        return 0u;
    }
    NMS_LOG(NMS_LOG_INFO, "get config isSupportSm:%d", static_cast<int>(value));
    return value;
}

// The acquire load pairs with the release store in NmsPublishSettings, so a reader that sees the
// new pointer also sees every field written before it. Two calls may return different objects;
// keep one reference when several values must agree.
const NmsConfigMngr &NmsSettings() { return *g_published.load(std::memory_order_acquire); }

// Takes ownership of cfg, which must be non-null, allocated with new and completely filled. The
// caller must not write to it or delete it afterwards, because readers use it without a lock.
void NmsPublishSettings(NmsConfigMngr *cfg)
{
    std::lock_guard<std::mutex> hold(g_publishMu);
    g_owned.emplace_back(cfg);
    g_published.store(cfg, std::memory_order_release);
}

// Publishes on every path, so after a failure readers get the object with whatever was parsed. A
// failure in the first file also skips the second, and either failure skips the SM switch and the
// port map.
extern "C" uint32_t NmsLoadConfigXml(const char *nmsPath, const char *cwmpPath)
{
    auto *cfg = new NmsConfigMngr;
    uint32_t ret = NmsLoadNmsConfigFile(nmsPath, cfg);
    if (ret != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "loadNmsConfigXml fail,ret = %d", static_cast<int>(ret));
        NmsPublishSettings(cfg);
        return 1u;
    }
    ret = NmsLoadCwmpConfigFile(cwmpPath, cfg);
    if (ret != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "loadCwmpConfigXml fail,ret = %d", static_cast<int>(ret));
        NmsPublishSettings(cfg);
        return 1u;
    }
    // Has to come before the publish, because the object may not change once readers can see it.
    cfg->isSupportSm = static_cast<uint8_t>(NmsLoadSmSupport());
    NmsPublishSettings(cfg);
    (void)NmsLoadPortMapConfig();
    // The port map's result does not count: the load reports success even if that step failed.
    return 0u;
}

// If either path cannot be built, it returns before anything is published, and readers keep the
// settings they had.
extern "C" uint32_t NmsInitConfigXml(void)
{
    char nmsPath[NMS_CFG_PATH_LEN];
    char cwmpPath[NMS_CFG_PATH_LEN];
    if (GetNmsConfigXmlPath(nmsPath, sizeof(nmsPath)) != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "GetNmsConfigXmlPath fail");
        return 1u;
    }
    if (GetCwmpConfigXmlPath(cwmpPath, sizeof(cwmpPath)) != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "GetCwmpConfigXmlPath fail");
        return 1u;
    }
    return NmsLoadConfigXml(nmsPath, cwmpPath);
}

extern "C" int32_t NmsGetRestType(void) { return NmsSettings().restType; }
extern "C" uint8_t NmsGetArdenhallCertAutoImport(void) { return NmsSettings().ardenhallCertAutoImport; }
extern "C" int32_t NmsGetCteiGenNum(void) { return NmsSettings().cteiGenNum; }

// Passes one settings object on, so the count checked and the table copied belong together even if
// a publish happens in between.
extern "C" uint32_t NmsGetCteiGenConfigInfo(void *dest, uint32_t size) { return NmsCopyCteiGen(NmsSettings(), dest, size); }

uint32_t NmsCopyCteiGen(const NmsConfigMngr &cfg, void *dest, uint32_t size)
{
    // The size must match the table exactly; a larger buffer is refused too. The product is formed
    // in 64 bits so that it cannot wrap round to a small size, and the count is known to be
    // positive before it is cast.
    if (dest == nullptr || cfg.cteiGenNum <= 0 ||
        static_cast<uint64_t>(size) != static_cast<uint64_t>(cfg.cteiGenNum) * sizeof(NmsCteiGenInfo)) {
        NMS_LOG(NMS_LOG_ERROR, "para error.");
        return 1u;
    }
    std::memcpy(dest, cfg.cteiGenTable, size);
    return 0u;
}

// A change notification is only logged: nothing is reloaded, and the published settings stay in
// force.
extern "C" void NmsConfigChangeNotify(uint32_t msgId, uint32_t, uint32_t, ConfigCollections *)
{
    if (msgId != VYRA_OM_CONFIG_NOTIFY) {
        return;
    }
    NMS_LOG(NMS_LOG_ERROR, "not support sync, isSupportSync = %d", static_cast<int>(NmsSettings().isSupportSync));
}
