#include "media_capability.h"

#include <tinyxml2.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

#include "media_capability_internal.h"
#include "media_utils_log.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_file.h"

namespace {

const char kSource[] = "MediaCapability";
const char kCapabilityFile[] = "mediacontrol/capability/capability.xml";
const char kAiFile[] = "ai/vyraui_aicfg.xml";
const char kSlaveReady[] = "is_slave_chip_ready";
const char kInnerCamera[] = "is_external_import_inner_camera";

// Values are atomic: after start-up the set of names never changes and readers take no lock.
// Names are added only during MediaCapabilityInit, which runs before any reader.
struct Table {
    std::unordered_map<std::string, std::atomic<int32_t>> values;
    std::unordered_map<std::string, int32_t> settable{{kSlaveReady, 1}};
    bool loaded = false;

    void Put(const std::string &name, int32_t value) { values[name].store(value); }

    void Reset()
    {
        values.clear();
        for (const auto &builtIn : {std::pair<const char *, int32_t>{"is_support_ai", 1},
                                    {"is_support_main_source_auto", 1},
                                    {"is_support_videocallback", 0},
                                    {"is_support_computing", 1},
                                    {"normal_exit_is_need_uninitialize", 0},
                                    {"ssh_switch_videosource", 0},
                                    {"triple_camera_is_not_support_uvc", 0},
                                    {"is_support_triple_terminal", 0}}) {
            Put(builtIn.first, builtIn.second);
        }
        // The run-time capability is in the table from load on, so that setting it never
        // adds a name while readers run without a lock.
        for (const auto &entry : settable) {
            Put(entry.first, entry.second);
        }
        loaded = false;
    }
};

Table &Caps()
{
    static Table *table = [] {
        auto *t = new Table();
        t->Reset();
        return t;
    }();
    return *table;
}

std::atomic<uint16_t> g_logId{0};

#define CAP_LOG_ERR(...) MediaUtilsLog(VYRA_OM_LOG_LEVEL_ERROR, g_logId.load(), kSource, __LINE__, __VA_ARGS__)
#define CAP_LOG_INFO(...) MediaUtilsLog(VYRA_OM_LOG_LEVEL_INFO, g_logId.load(), kSource, __LINE__, __VA_ARGS__)

// The configuration directory with '/' separators and a final '/', plus relative; false when
// the directory is unknown (logged).
bool BuildPath(uint32_t type, const char *relative, std::string &path)
{
    const char *dir = VyraOmCustUtilGetCfgPath(type);
    if (dir == nullptr) {
        CAP_LOG_ERR("VyraOmCustUtilGetCfgPath error");
        return false;
    }
    path = dir;
    for (char &c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += relative;
    return true;
}

struct FileCloser {
    void operator()(FILE *f) const { (void)std::fclose(f); }
};

// Opens and parses path into doc; failures are logged as the capability loader logs them
// (a file that cannot be opened silently).
std::unique_ptr<tinyxml2::XMLDocument> LoadDocument(const std::string &path)
{
    std::unique_ptr<tinyxml2::XMLDocument> doc(new (std::nothrow)
                                                   tinyxml2::XMLDocument(true, tinyxml2::PRESERVE_WHITESPACE));
    if (doc == nullptr) {
        CAP_LOG_ERR("new XMLDocument failed");
        return nullptr;
    }
    std::unique_ptr<FILE, FileCloser> file(OsFopen(path.c_str(), "rb"));
    if (file == nullptr) {
        return nullptr;
    }
    const tinyxml2::XMLError err = doc->LoadFile(file.get());
    if (err != tinyxml2::XML_SUCCESS) {
        CAP_LOG_ERR("load %s failed, ret:%#x", path.c_str(), static_cast<unsigned int>(err));
        return nullptr;
    }
    return doc;
}

bool ApplyCapabilities(const tinyxml2::XMLDocument &doc)
{
    Table &caps = Caps();
    const tinyxml2::XMLElement *root = doc.RootElement();
    if (root == nullptr) {
        CAP_LOG_ERR("get root element failed");
        return false;
    }
    for (const tinyxml2::XMLElement *e = root->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        const char *value = e->Attribute("capability");
        if (value == nullptr) {
            continue;
        }
        caps.Put(e->Name(), std::atoi(value));
        CAP_LOG_INFO("%s : %d", e->Name(), caps.values[e->Name()].load());
    }
    auto inner = caps.values.find(kInnerCamera);
    if (inner != caps.values.end()) {
        caps.Put(kSlaveReady, inner->second.load() == 1 ? 1 : 0);
    }
    CAP_LOG_INFO("Media xml parser succeed.");
    caps.loaded = true;
    return true;
}

bool LoadCapabilityFile(uint32_t type)
{
    Table &caps = Caps();
    if (caps.loaded) {
        return false;
    }
    for (const auto &entry : caps.settable) {
        caps.Put(entry.first, entry.second);
    }
    std::string path;
    if (!BuildPath(type, kCapabilityFile, path)) {
        return false;
    }
    std::unique_ptr<tinyxml2::XMLDocument> doc = LoadDocument(path);
    if (doc == nullptr) {
        return false;
    }
    CAP_LOG_INFO("load succeed, cfgType:%d", static_cast<int>(type));
    return ApplyCapabilities(*doc);
}

void ApplyAi(const tinyxml2::XMLDocument &doc)
{
    const tinyxml2::XMLElement *root = doc.RootElement();
    if (root == nullptr) {
        CAP_LOG_ERR("get root element failed");
        return;
    }
    const tinyxml2::XMLElement *aivision = root->FirstChildElement("aivision");
    if (aivision == nullptr) {
        CAP_LOG_ERR("get aivision node failed");
        return;
    }
    const tinyxml2::XMLElement *deployment = aivision->FirstChildElement("deployment");
    if (deployment == nullptr) {
        CAP_LOG_ERR("get deployment node failed");
        return;
    }
    for (; deployment != nullptr; deployment = deployment->NextSiblingElement("deployment")) {
        const char *cpuid = deployment->Attribute("cpuid");
        if (cpuid == nullptr) {
            CAP_LOG_ERR("get cpuid failed");
            continue;
        }
        if (std::strcmp(cpuid, "0x1") != 0) {
            continue;
        }
        const tinyxml2::XMLElement *director = deployment->FirstChildElement("director");
        if (director == nullptr) {
            CAP_LOG_ERR("get director node failed");
            continue;
        }
        for (const char *name : {"enableAutoframe", "enableSpeakTrack", "enableSplitScreen"}) {
            const tinyxml2::XMLElement *item = director->FirstChildElement(name);
            if (item != nullptr && item->GetText() != nullptr) {
                Caps().Put(name, std::atoi(item->GetText()));
            }
        }
    }
}

void LoadAiFile()
{
    std::string path;
    if (!BuildPath(0, kAiFile, path)) {
        return;
    }
    std::unique_ptr<tinyxml2::XMLDocument> doc = LoadDocument(path);
    if (doc == nullptr) {
        return;
    }
    CAP_LOG_INFO("load ai xml succeed");
    ApplyAi(*doc);
}

bool ParseText(const char *text, size_t len, tinyxml2::XMLDocument &doc)
{
    return doc.Parse(text, len) == tinyxml2::XML_SUCCESS;
}

} // namespace

void MediaCapabilityResetForTest()
{
    Caps().Reset();
}

bool MediaCapabilityParseForTest(const char *text, size_t len)
{
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    return ParseText(text, len, doc) && ApplyCapabilities(doc);
}

bool MediaCapabilityParseAiForTest(const char *text, size_t len)
{
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (!ParseText(text, len, doc)) {
        return false;
    }
    ApplyAi(doc);
    return true;
}

void MediaCapabilityInit(uint16_t logId)
{
    g_logId.store(logId);
    if (!LoadCapabilityFile(0)) {
        (void)LoadCapabilityFile(1);
    }
    LoadAiFile();
}

int MediaGetCapability(const std::string &name)
{
    const Table &caps = Caps();
    auto it = caps.values.find(name);
    return it == caps.values.end() ? 0 : it->second.load();
}

void MediaSetCapability(const std::string &name, int value)
{
    Table &caps = Caps();
    if (caps.settable.count(name) == 0) {
        return;
    }
    auto it = caps.values.find(name);
    if (it != caps.values.end()) {
        it->second.store(value);
    }
}
