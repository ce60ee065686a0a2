// The port map of the model configuration: the product header and the translation events the
// management platform is told about.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <mutex>

#include <tinyxml2.h>

#include "nms_internal.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_file.h"

namespace {

// Zero until the first load. In this file only NmsLoadPortMapConfig fills it, in place, and it
// holds g_portMapMu while doing so.
NmsPortMap g_portMap{};
std::mutex g_portMapMu;

// The leading decimal number of an attribute (after white space, as stoul reads it) truncated
// to 8 bits; false for a text without a number or one beyond 32 bits.
bool ReadCount(const char *text, uint8_t *out)
{
    // The result is the low byte of the number: "300" gives 44 (300 - 256), and " 12abc" gives 12
    // because reading stops at the first non-digit. On false, *out keeps its old value.
    const char *p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) {
        ++p;
    }
    // strtoull itself would accept a sign and negate the value for a minus, so a text such as "-1"
    // or "+5" is refused here, as is an empty one.
    if (!std::isdigit(static_cast<unsigned char>(*p))) {
        return false;
    }
    // strtoull sets errno on overflow but does not clear it on success; an ERANGE left by an
    // earlier call would otherwise refuse a good number.
    errno = 0;
    char *end = nullptr;
    const unsigned long long v = std::strtoull(p, &end, 10);
    // ERANGE catches numbers beyond 64 bits, the comparison those between 33 and 64 bits:
    // 4294967295 passes and is stored as 255, 4294967296 is refused.
    if (errno == ERANGE || v > 0xFFFFFFFFull) {
        return false;
    }
    *out = static_cast<uint8_t>(v & 0xFFu);
    return true;
}

// Reads the attributes of the first cfg child. Only a missing cfg gives 1; an unknown attribute or
// an unreadable count is logged and skipped, and the field concerned keeps the value it had.
uint32_t ParseHeader(const tinyxml2::XMLElement *info, NmsPortMap *map)
{
    const tinyxml2::XMLElement *cfg = info->FirstChildElement("cfg");
    if (cfg == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "pchild is nullptr!");
        return 1u;
    }
    for (const tinyxml2::XMLAttribute *a = cfg->FirstAttribute(); a != nullptr; a = a->Next()) {
        const char *name = a->Name();
        const char *value = a->Value();
        if (name == nullptr || value == nullptr) {
            continue;
        }
        if (std::strcmp(name, "ProductType") == 0) {
            NMS_LOG(NMS_LOG_INFO, "ParseInfo ProductType:%s", value);
        } else if (std::strcmp(name, "InfoNum") == 0 || std::strcmp(name, "ParamNum") == 0) {
            // Of the two names that reach this branch only InfoNum starts with 'I', so the first
            // letter picks both the field and the log text. Inside the branch this flag hides the
            // element parameter of the same name.
            const bool info = name[0] == 'I';
            uint8_t *field = info ? &map->infoNum : &map->paramNum;
            if (!ReadCount(value, field)) {
                NMS_LOG(NMS_LOG_ERROR, "NmsParseInfoConfigHead find ERROR!, %s", name);
                continue;
            }
            NMS_LOG(NMS_LOG_INFO, info ? "ParseInfo infoNum: %d" : "ParseInfo paramNum: %d", static_cast<int>(*field));
        } else {
            NMS_LOG(NMS_LOG_ERROR, "NmsParseInfoConfigHead find ERROR!, %s", name);
        }
    }
    return 0u;
}

// Fills the one params table of the map, which belongs to no single event: each call starts again
// at row 0.
void ParseParams(const tinyxml2::XMLElement *event, NmsPortMap *map)
{
    const tinyxml2::XMLElement *e = event->FirstChildElement("Param");
    if (e == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "NmsParseInfoParams find Param fail!");
        return;
    }
    int index = 0;
    // The first element must be a Param, but its following siblings are visited whatever they are
    // called; one without a "name" attribute adds no row.
    for (; e != nullptr; e = e->NextSiblingElement()) {
        for (const tinyxml2::XMLAttribute *a = e->FirstAttribute(); a != nullptr; a = a->Next()) {
            if (a->Value() == nullptr) {
                break;
            }
            if (std::strcmp(a->Name(), "name") != 0) {
                continue;
            }
            // The table has rows 0 to 31, so a 33rd name ends the scan without a record.
            if (index >= 32) {
                return;
            }
            const size_t n = std::strlen(a->Value());
            // A row holds 64 bytes: 63 characters and the terminator. A longer name ends the scan,
            // and the rows stored before it stay.
            if (n > 63u) {
                NMS_LOG(NMS_LOG_ERROR, "Param name copy error.");
                return;
            }
            std::memcpy(map->params[index], a->Value(), n + 1u);
            NMS_LOG(NMS_LOG_INFO, "AUDIO.INPUT_ENABLE[%d]:%s", index, map->params[index]);
            ++index;
        }
    }
}

// Expects a cleared entry, which ParseDisplayInfo provides. Attributes are taken in document
// order, and a value that is too long ends the event at once: fields already copied stay and the
// others remain empty.
void ParseEvent(const tinyxml2::XMLElement *event, NmsTransInfo *entry, NmsPortMap *map)
{
    for (const tinyxml2::XMLAttribute *a = event->FirstAttribute(); a != nullptr; a = a->Next()) {
        const char *name = a->Name();
        // All four fields are 64 bytes long, so the one length check below serves whichever is
        // chosen. Other attribute names give null and are skipped.
        char *dest = std::strcmp(name, "input") == 0        ? entry->input
                     : std::strcmp(name, "output") == 0     ? entry->output
                     : std::strcmp(name, "openValue") == 0  ? entry->openValue
                     : std::strcmp(name, "closeValue") == 0 ? entry->closeValue
                                                            : nullptr;
        if (dest == nullptr) {
            continue;
        }
        const size_t n = std::strlen(a->Value());
        if (n >= 64u) {
            NMS_LOG(NMS_LOG_ERROR, "strncpy_s fail[%d]", -1);
            return;
        }
        std::memcpy(dest, a->Value(), n + 1u);
        // Tested only just after input itself was copied, so the Param children are read once and
        // not again for each later attribute.
        if (dest == entry->input && std::strcmp(entry->input, "AUDIO.INPUT_ENABLE") == 0) {
            ParseParams(event, map);
        }
    }
    NMS_LOG(NMS_LOG_INFO, "ParseTransInfo input:%s output:%s close:%s open:%s", entry->input, entry->output,
            entry->closeValue, entry->openValue);
}

void ParseDisplayInfo(const tinyxml2::XMLElement *info, NmsPortMap *map)
{
    int index = 0;
    // The bound matches the 32 slots of map->events; further Event elements are ignored. An event
    // cut short by a long value still uses up its slot.
    for (const tinyxml2::XMLElement *e = info->FirstChildElement("Event"); e != nullptr && index < 32;
         e = e->NextSiblingElement("Event"), ++index) {
        // Removes what an earlier load left in the slot, so that an attribute the event lacks
        // reads as empty text.
        std::memset(&map->events[index], 0, sizeof(map->events[index]));
        ParseEvent(e, &map->events[index], map);
    }
    NMS_LOG(NMS_LOG_INFO, "ParseEquipDisplayInfo return : %d!", 0);
}

}  // namespace

// The whole document is parsed before map is touched, so a missing or malformed file gives 1 and
// leaves the map as it was.
uint32_t NmsLoadPortMapFile(const char *path, NmsPortMap *map)
{
    tinyxml2::XMLDocument doc;
    FILE *f = OsFopen(path, "rb");
    const tinyxml2::XMLError err = f != nullptr ? doc.LoadFile(f) : tinyxml2::XML_ERROR_FILE_NOT_FOUND;
    // tinyxml2 does not close a stream handed to LoadFile, and the document keeps its own copy of
    // the text, so the file can be closed before the elements are read.
    if (f != nullptr) {
        (void)std::fclose(f);
    }
    if (err != tinyxml2::XML_SUCCESS) {
        NMS_LOG(NMS_LOG_ERROR, "xmlMap not exit or LoadFile fail errXml[%d]!", static_cast<int>(err));
        return 1u;
    }
    const tinyxml2::XMLElement *e = doc.FirstChildElement();
    if (e == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "get RootElement fail!");
        return 1u;
    }
    uint32_t result = 0u;
    // The sections are top-level elements standing side by side, hence the walk over siblings
    // rather than the children of one root. Unknown ones are logged and leave result unchanged.
    for (; e != nullptr; e = e->NextSiblingElement()) {
        if (std::strcmp(e->Name(), "InfoConfig") == 0) {
            result = ParseHeader(e, map);
        } else if (std::strcmp(e->Name(), "productDisplayInfo") == 0) {
            ParseDisplayInfo(e, map);
            result = 0u;
        } else {
            NMS_LOG(NMS_LOG_ERROR, "NmsParseXmlNodeInfo find ERROR!, %s", e->Name());
        }
    }
    return result;
}

extern "C" uint32_t NmsLoadPortMapConfig(void)
{
    const char *cfg = VyraOmCustUtilGetCfgPath(0u);
    // Refusing an empty path here also keeps path.back() below valid, as it needs at least one
    // character.
    if (cfg == nullptr || cfg[0] == '\0') {
        NMS_LOG(NMS_LOG_ERROR, "VyraOmCustUtilGetCfgPath fail!");
        return 1u;
    }
    std::string path(cfg);
    // Adds a separator only where none stands: "/cfg" and "/cfg/" both lead to
    // "/cfg/om/nms_port_map_config.xml".
    if (path.back() != '/' && path.back() != '\\') {
        path.push_back('/');
    }
    path += "om/nms_port_map_config.xml";
    NMS_LOG(NMS_LOG_INFO, "model config path [%s]!", path.c_str());
    // Held through the whole parse, so two loads cannot mix their rows in the shared map.
    std::lock_guard<std::mutex> hold(g_portMapMu);
    return NmsLoadPortMapFile(path.c_str(), &g_portMap);
}

// Gives a reference to the live map, not a copy.
const NmsPortMap &NmsGetPortMap() { return g_portMap; }
