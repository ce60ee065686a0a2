// The output configuration file "audio/vyra_audio_hal_ao.xml": output types, algorithm flags,
// the output PCM devices with their equipment groups and driver choice, and the routing matrix.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "ao_config.h"
#include "aud_hal_names.h"
#include "aud_hal_xml.h"
#include "vyra_audio_common.h"

// A macro and not a function, so that __LINE__ gives the line of the call and not one fixed line
// in the logger.
#define AO_CFG_LOG(...) AudAoConfigLog(__LINE__, __VA_ARGS__)

namespace {

// Joined straight onto the directory, with no separator added: "/etc/" gives
// "/etc/audio/vyra_audio_hal_ao.xml", while "/etc" would give "/etcaudio/...". The caller's
// directory must end in a slash.
const char kConfigFile[] = "audio/vyra_audio_hal_ao.xml";

// Everything read from the file. The vectors own their elements and the matrix record merely
// points into them, so a list that grows after AudioInitMaxtrixInfo leaves those pointers stale.
struct AoConfigState {
    AudsAoDevCapacity devCapacity[AO_OUTPUT_TYPE_NUM];
    AudsAoAlgCapacity alg;
    AudHaoDevCapability capability;
    uint32_t terminalType = 10;
    std::vector<uint32_t> defaultMap;
    std::vector<AcmStMatrixCfgNode> inNodes;
    std::vector<AcmStMatrixCfgNode> outNodes;
    std::vector<AcmStMatrixOutportMap> outPortMaps;
    AudMatrixInfo matrix;
};

// Released with the library: the engine may unload and load it again.
AoConfigState &State()
{
    // Built at the first call, which the language makes safe between threads. Later access takes
    // no lock, so reading the file has to be over before other threads use the getters.
    static AoConfigState state;
    return state;
}

std::atomic<bool> g_parsed{false};
// Serialises the parsing and the test reset; the getters do not take it.
std::mutex g_parseMutex;

// The engine's frame buffers: one per output equipment and a spare for every other number.
uint8_t g_portData[AUD_OUTPUT_EQUIP_NUM + 1u][AO_PORT_DATA_BYTES];

int32_t IntAttr(AudXmlNode *node, const char *name, int32_t defaultValue)
{
    return AudioStrToInt(AudioGetNodeAttr(node, name), defaultValue);
}

// A negative number wraps to a large one: -1 becomes 4294967295. For the channel attribute the
// upper limit in ParseDevice then refuses it.
uint32_t UintAttr(AudXmlNode *node, const char *name, int32_t defaultValue)
{
    return static_cast<uint32_t>(IntAttr(node, name, defaultValue));
}

// Reads a number and reduces it to 0 or 1, so an attribute of 2 gives 1. BoolAttr differs in that
// it leaves the text to AudsParseBoolStr.
uint8_t FlagAttr(AudXmlNode *node, const char *name)
{
    return IntAttr(node, name, 0) != 0 ? 1u : 0u;
}

uint8_t BoolAttr(AudXmlNode *node, const char *name)
{
    return static_cast<uint8_t>(AudsParseBoolStr(AudioGetNodeAttr(node, name)));
}

// A node without a name matches nothing, and the comparison is case-sensitive.
bool NameIs(AudXmlNode *node, const char *name)
{
    const char *n = AudioGetNodeName(node);
    return n != nullptr && strcmp(n, name) == 0;
}

void ParseDevCapacity(AudXmlNode *node)
{
    AoConfigState &s = State();
    for (AudXmlNode *dev = AudioGetXmlChildNodeByName(node, "device"); dev != nullptr;
         dev = AudioGetXmlNextNodeByName(dev, "device")) {
        uint32_t type = AudsGetAoOutputTypeEnum(AudioGetNodeAttr(dev, "type"));
        // The type is an index into devCapacity, so a name that does not map to a known type is
        // passed over before it can write outside the array.
        if (type >= AO_OUTPUT_TYPE_NUM) {
            continue;
        }
        s.devCapacity[type].present = 1;
        s.devCapacity[type].holdOut = BoolAttr(dev, "holdOut");
        AO_CFG_LOG("device :{type [%d][%s], holdOut: %d}", static_cast<int>(type),
                   AudsGetAoOutputTypeName(static_cast<int32_t>(type)), s.devCapacity[type].holdOut);
    }
}

// Each flag is assigned anew, so if the section appears twice the last one decides them all.
void ParseAlgCapacity(AudXmlNode *node)
{
    AudsAoAlgCapacity &a = State().alg;
    a.split = FlagAttr(node, "split");
    a.hdmiFarrow = FlagAttr(node, "hdmiFarrow");
    a.farrowFilter = FlagAttr(node, "farrowFilter");
    a.ve = FlagAttr(node, "ve");
    a.spkAns = FlagAttr(node, "spkAns");
    a.agc = FlagAttr(node, "agc");
    a.spkFreqSplit = FlagAttr(node, "spkFreqSplit");
    AO_CFG_LOG("ParseAlgCapacity:{split:%u, hdmiFarrow:%u, farrowFilter:%u, ve:%u, spkAns:%u, spkFreqSplit: %u}",
               a.split, a.hdmiFarrow, a.farrowFilter, a.ve, a.spkAns, a.spkFreqSplit);
}

// Sets the device's own port. AudGetAoPcmSubDevByPortType later compares outPort with the ports of
// the items to find the one that belongs to it.
void ParseMonitor(AudXmlNode *node, AudOutPcmCap *cap)
{
    cap->portType = AudsGetPortTypeEnum(AudioGetNodeAttr(node, "type"));
    cap->outPort = AudsGetOutPortEnum(AudioGetNodeAttr(node, "outPort"));
    cap->plug = BoolAttr(node, "plug");
    cap->sample = BoolAttr(node, "sample");
    cap->openpcm = BoolAttr(node, "openpcm");
}

// The default map takes the equipments of a group that exist; a group running past the last
// equipment is cut there (its frame offsets come from these numbers).
void AppendDefaultMap(const AudOutDevItem &item)
{
    std::vector<uint32_t> &map = State().defaultMap;
    uint32_t first = 0;
    uint32_t count = 0;
    // The range arrives already cut at AO_EQUIP_NONE, so the loop can add the count without
    // passing the last equipment. An item without a valid equipment gives a count of 0.
    AudAoItemEquipRange(&item, &first, &count);
    for (uint32_t e = first; e < first + count; ++e) {
        if (map.size() >= AO_DEFAULT_MAP_MAX) {
            AO_CFG_LOG("default output map full (%u entries), equipment %u left out",
                       static_cast<unsigned>(AO_DEFAULT_MAP_MAX), e);
            return;
        }
        map.push_back(e);
    }
}

void ParseDevice(AudXmlNode *node, AudOutPcmCap *cap)
{
    for (AudXmlNode *it = AudioGetXmlChildNodeByName(node, "item"); it != nullptr;
         it = AudioGetXmlNextNodeByName(it, "item")) {
        // The item array is fixed in size; once it is full the remaining items of this device are
        // dropped, their default map entries included.
        if (cap->devItemNum >= AO_DEV_ITEM_MAX) {
            break;
        }
        AudOutDevItem item{};
        item.outPort = AudsGetOutPortEnum(AudioGetNodeAttr(it, "outPort"));
        item.equip = AudsGetOutputEquipEnum(AudioGetNodeAttr(it, "equip"));
        item.channel = UintAttr(it, "channel", 0);
        item.mapUsed = BoolAttr(it, "mapUsed");
        item.mapEnable = BoolAttr(it, "mapEnable");
        item.defaultMap = BoolAttr(it, "defaultMap");
        item.delayQueNum = UintAttr(it, "delayQueNum", 0);
        // Refused items are neither stored nor added to the default map. The limit also keeps the
        // sum in the next test small.
        if (item.channel > AO_ITEM_CHANNEL_MAX) {
            AO_CFG_LOG("device item of pcm %u refused: channel %u above %u", cap->dev.pcmDevID, item.channel,
                       AO_ITEM_CHANNEL_MAX);
            continue;
        }
        // Only logs. The item is stored with its full channel count, so code that walks its
        // equipments should take the range from AudAoItemEquipRange. The equip test stands first,
        // so the sum is formed from a valid number.
        if (item.channel > 0 && (item.equip >= AO_EQUIP_NONE || item.equip + item.channel > AO_EQUIP_NONE)) {
            AO_CFG_LOG("device item of pcm %u: equipments %u..%u run past %u, cut there", cap->dev.pcmDevID,
                       item.equip, item.equip + item.channel - 1u, AO_EQUIP_NONE - 1u);
        }
        if (item.defaultMap != 0) {
            AppendDefaultMap(item);
        }
        cap->items[cap->devItemNum++] = item;
    }
}

// Fills the capability slot chosen by the pcmid attribute. A second item with the same id clears
// the slot and replaces the first, but default map entries added by the first remain.
void ParseItem(AudXmlNode *node, AudHaoDevCapability *all)
{
    // Counts items found in the file, so one with an unknown pcmid is included although it fills
    // no slot.
    all->itemNum++;
    uint32_t id = AudsGetPcmOutIdEnum(AudioGetNodeAttr(node, "pcmid"));
    if (id >= AO_PCM_DEV_NUM) {
        return;
    }
    AudOutPcmCap *cap = &all->caps[id];
    memset(cap, 0, sizeof(*cap));
    // Zero is a real output port, so the cleared record gets explicit "none" values. A device
    // without a monitor node keeps them.
    cap->portType = AO_PORT_TYPE_NONE;
    cap->outPort = AO_OUTPORT_NONE;
    cap->dev.pcmDevID = id;
    cap->dev.taskAffinity = UintAttr(node, "mask", AUD_PCM_NO_AFFINITY);
    cap->dev.cardId = UintAttr(node, "cardid", 0);
    cap->dev.devicesId = UintAttr(node, "deviceid", 0);
    cap->dev.subDvcId = UintAttr(node, "subdevid", 0);
    cap->dev.audioType = UintAttr(node, "audioType", AUD_BACKEND_TYPE_NUM);
    cap->dev.defaultOpen = BoolAttr(node, "defaultopen");
    cap->dev.endianSwap = 0;
    cap->activeAoThread = BoolAttr(node, "activeAoThread");
    // The children may come in any order, since each kind fills its own fields. Unknown names are
    // ignored.
    for (AudXmlNode *child = AudioGetXmlChildNode(node); child != nullptr; child = AudioGetXmlNextNode(child)) {
        if (NameIs(child, "config")) {
            AudHalParsePcmCfg(child, &cap->dev.pcmCfg);
        } else if (NameIs(child, "monitor")) {
            ParseMonitor(child, cap);
        } else if (NameIs(child, "device")) {
            ParseDevice(child, cap);
        } else if (NameIs(child, "driver")) {
            cap->driverEnable = BoolAttr(child, "enable");
            cap->driverType = FlagAttr(child, "driverType");
        }
    }
    // AudGetOutPcmCapById hides the slot until this is set.
    cap->dev.deviceIsUsed = 1;
    // The driver choice on the parent node outranks the item's own driver node, which is why it is
    // applied after the children.
    if (all->hasDriver != 0 && all->driverId == id) {
        cap->driverEnable = 1;
        cap->driverType = all->driverType;
    }
}

void ParseOutputCapability(AudXmlNode *node)
{
    AoConfigState &s = State();
    AudHaoDevCapability *all = &s.capability;
    const char *driverType = AudioGetNodeAttr(node, "driverType");
    const char *driverId = AudioGetNodeAttr(node, "driverId");
    // Both attributes are needed; one alone is ignored. They are read before the items because
    // ParseItem compares each id with driverId.
    if (driverType != nullptr && driverId != nullptr) {
        all->hasDriver = 1;
        all->driverType = AudioStrToInt(driverType, 0) != 0 ? 1u : 0u;
        all->driverId = AudsGetPcmOutIdEnum(driverId);
    }
    s.terminalType = UintAttr(node, "terminaltype", 10);
    for (AudXmlNode *it = AudioGetXmlChildNodeByName(node, "item"); it != nullptr;
         it = AudioGetXmlNextNodeByName(it, "item")) {
        ParseItem(it, all);
    }
}

void LogNode(const AcmStMatrixCfgNode &n)
{
    AO_CFG_LOG("matrix_item,portType:%u :{portIndex:%u, enable:%u, inMute:%u, outMute:%u, holdingMix:%u}",
               n.portType, n.portIndex, n.enable, n.inMute, n.outMute, n.holdingMix);
}

// Adds an enabled node with its mute and mixing fields at 0. A full list logs the node and returns
// false; both callers go on regardless.
bool AppendNode(std::vector<AcmStMatrixCfgNode> &list, uint32_t portType, uint32_t portIndex)
{
    if (list.size() >= AO_MATRIX_NODE_MAX) {
        AO_CFG_LOG("matrix full (%u %s nodes), node %u left out", static_cast<unsigned>(AO_MATRIX_NODE_MAX),
                   portType == 0 ? "input" : "output", portIndex);
        return false;
    }
    AcmStMatrixCfgNode n{portType, portIndex, 1, 0, 0, 0};
    list.push_back(n);
    LogNode(n);
    return true;
}

void ParseInputMatrixNode(AudXmlNode *node)
{
    for (AudXmlNode *it = AudioGetXmlChildNodeByName(node, "item"); it != nullptr;
         it = AudioGetXmlNextNodeByName(it, "item")) {
        (void)AppendNode(State().inNodes, 0, AudsGetInputEquipEnum(AudioGetNodeAttr(it, "portIndex")));
    }
}

// Each outport node yields an entry in the output node list, and one with a known equipment also
// yields a map of the inputs routed to it.
void ParseMatrixMap(AudXmlNode *node)
{
    AoConfigState &s = State();
    for (AudXmlNode *out = AudioGetXmlChildNodeByName(node, "outport"); out != nullptr;
         out = AudioGetXmlNextNodeByName(out, "outport")) {
        uint32_t id = AudsGetOutputEquipEnum(AudioGetNodeAttr(out, "id"));
        if (id < AO_EQUIP_NONE && s.outPortMaps.size() < AO_MATRIX_NODE_MAX) {
            AcmStMatrixOutportMap map{};
            map.outPortIndex = id;
            // The input pairs sit in a fixed array, so inports past AUD_MATRIX_INPORT_PAIRS are
            // not read.
            for (AudXmlNode *in = AudioGetXmlChildNodeByName(out, "inport");
                 in != nullptr && map.inPortNum < AUD_MATRIX_INPORT_PAIRS;
                 in = AudioGetXmlNextNodeByName(in, "inport")) {
                map.inPort[map.inPortNum].inPortIndex = AudsGetInputEquipEnum(AudioGetNodeAttr(in, "id"));
                map.inPort[map.inPortNum].enable = 1;
                map.inPortNum++;
            }
            s.outPortMaps.push_back(map);
            AO_CFG_LOG("ParseAoMatrixMap: {outPortIndex:%u, inPortNum:%u}", map.outPortIndex, map.inPortNum);
        }
        (void)AppendNode(s.outNodes, 1, id);
    }
}

// Returns 1 when the path, the document root or the root's name is wrong. Once the document
// exists, each way out deletes it.
uint32_t ParseFile(const char *configDir)
{
    char path[AO_CONFIG_PATH_MAX];
    // A null directory becomes -1 and skips the formatting, so the check below covers it together
    // with a formatting error.
    int n = configDir == nullptr ? -1 : snprintf(path, sizeof(path), "%s%s", configDir, kConfigFile);
    // snprintf returns the length it wanted. A result equal to the buffer size already means the
    // last character was lost to the terminator.
    if (n < 0 || static_cast<size_t>(n) >= sizeof(path)) {
        AO_CFG_LOG("load ao config faild. not find config file.");
        return 1;
    }
    AudXmlDoc *doc = AudioCreateXmlDocument();
    AudXmlNode *root = AudioGetXmlRoot(doc, path);
    if (root == nullptr) {
        AO_CFG_LOG("load ao config faild. root not find.");
        AudioDeleteXmlDocument(doc);
        return 1;
    }
    if (!NameIs(root, "audioconfig")) {
        AO_CFG_LOG("load ao config faild.");
        AudioDeleteXmlDocument(doc);
        return 1;
    }
    // The sections may stand in any order. A repeated list section appends to what the first one
    // left.
    for (AudXmlNode *child = AudioGetXmlChildNode(root); child != nullptr; child = AudioGetXmlNextNode(child)) {
        if (NameIs(child, "device_capacity")) {
            ParseDevCapacity(child);
        } else if (NameIs(child, "alg_capacity")) {
            ParseAlgCapacity(child);
        } else if (NameIs(child, "outputCapability")) {
            ParseOutputCapability(child);
        } else if (NameIs(child, "input_matrix_node")) {
            ParseInputMatrixNode(child);
        } else if (NameIs(child, "matrix_map")) {
            ParseMatrixMap(child);
        }
    }
    // Must follow the whole loop: it stores addresses inside the vectors, and a later append could
    // move their elements.
    AudioInitMaxtrixInfo();
    // What the parser keeps is numbers and flags, with no pointer into the document, so it can go
    // now.
    AudioDeleteXmlDocument(doc);
    return 0;
}

}  // namespace

// Formats into a local buffer, so text beyond 1023 characters is cut. The result is passed on
// through "%s", which keeps a percent sign in a configured name from being read as a format.
void AudAoConfigLog(int32_t line, const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n >= 0) {
        AudHalAdaptLog(0, "auds_ao_config", line, "%s", text);
    }
}

// Gives the equipments of an item that exist. With equip two below AO_EQUIP_NONE and 4 channels,
// room is 2 and the count becomes 2. A null item or one without an equipment gives 0 and 0.
void AudAoItemEquipRange(const AudOutDevItem *item, uint32_t *first, uint32_t *count)
{
    *first = 0;
    *count = 0;
    if (item == nullptr || item->equip >= AO_EQUIP_NONE) {
        return;
    }
    // Subtracting here, after equip is known to be smaller, cannot wrap, whereas adding a large
    // channel count to equip could.
    uint32_t room = AO_EQUIP_NONE - item->equip;
    *first = item->equip;
    *count = item->channel < room ? item->channel : room;
}

uint32_t AudioInitAoDevicesConfig(const char *configDir)
{
    // A second caller waits until the first has finished reading and then gets 1. Since the flag
    // is set before the file is opened, a failed reading is not tried again either.
    std::lock_guard<std::mutex> lock(g_parseMutex);
    // The lists are appended to in place: a second reading would double them.
    if (g_parsed.exchange(true)) {
        return 1;
    }
    return ParseFile(configDir);
}

// Publishes the sizes and addresses of the lists. An empty list is given as a null pointer, so
// readers can test for it.
void AudioInitMaxtrixInfo(void)
{
    AoConfigState &s = State();
    s.matrix.inNodeNum = static_cast<uint32_t>(s.inNodes.size());
    s.matrix.outNodeNum = static_cast<uint32_t>(s.outNodes.size());
    s.matrix.inNodes = s.inNodes.empty() ? nullptr : s.inNodes.data();
    s.matrix.outNodes = s.outNodes.empty() ? nullptr : s.outNodes.data();
    s.matrix.outPortMaps = s.outPortMaps.empty() ? nullptr : s.outPortMaps.data();
}

// Gives 10 until an outputCapability section has been read, and also when that section has no
// terminaltype attribute.
uint32_t AudAoConfigTerminalType(void)
{
    return State().terminalType;
}

void AoConfigResetForTest(void)
{
    std::lock_guard<std::mutex> lock(g_parseMutex);
    AoConfigState &s = State();
    // Destroys the record and builds a new one in the same storage, so State() stays valid.
    // Pointers that callers took earlier from the map or matrix lists do not.
    s.~AoConfigState();
    new (&s) AoConfigState();
    g_parsed = false;
}

extern "C" {

const AudsAoDevCapacity *AudsGetAodevCapacity(uint32_t type)
{
    return type < AO_OUTPUT_TYPE_NUM ? &State().devCapacity[type] : nullptr;
}

const AudsAoAlgCapacity *AudsGetAoAlgCapacity(void)
{
    return &State().alg;
}

const AudHaoDevCapability *AudHaoGetDevCapability(void)
{
    return &State().capability;
}

// The pointer leads into the parser's own list, so callers must not free it. An empty map gives
// null and a count of 0; count itself may be null.
const uint32_t *AudsGetDefaultOutMap(uint32_t *count)
{
    const std::vector<uint32_t> &map = State().defaultMap;
    if (count != nullptr) {
        *count = static_cast<uint32_t>(map.size());
    }
    return map.empty() ? nullptr : map.data();
}

AudMatrixInfo *AudGetMaxtrixInfoPtr(void)
{
    return &State().matrix;
}

// Never returns null: -1 or any number past the last equipment gets the spare buffer. All such
// callers share it, so its contents mean nothing.
uint8_t *AudGetOutputPortData(int32_t equip)
{
    if (equip < 0 || equip >= static_cast<int32_t>(AUD_OUTPUT_EQUIP_NUM)) {
        return g_portData[AUD_OUTPUT_EQUIP_NUM];
    }
    return g_portData[equip];
}

const AudOutPcmCap *AudGetOutPcmCapById(uint32_t id)
{
    if (id >= AO_PCM_DEV_NUM) {
        return nullptr;
    }
    const AudOutPcmCap &cap = State().capability.caps[id];
    // Slots the file did not fill are zero, so their pcmDevID equals 0 and would match id 0. The
    // deviceIsUsed test is what rules that one out.
    return (cap.dev.deviceIsUsed != 0 && cap.dev.pcmDevID == id) ? &cap : nullptr;
}

// Searches from id 0 upwards, so when two devices share a port type the one with the lower id is
// returned.
const AudOutPcmCap *AudGetOutPcmCapByPortType(uint32_t portType)
{
    for (uint32_t id = 0; id < AO_PCM_DEV_NUM; ++id) {
        const AudOutPcmCap *cap = AudGetOutPcmCapById(id);
        if (cap != nullptr && cap->portType == portType) {
            return cap;
        }
    }
    return nullptr;
}

// Finds the device for the port type and then its first item on the device's own output port. Null
// means either that no such device is configured or that none of its items uses that port.
const AudOutDevItem *AudGetAoPcmSubDevByPortType(uint32_t portType)
{
    const AudOutPcmCap *cap = AudGetOutPcmCapByPortType(portType);
    if (cap == nullptr) {
        return nullptr;
    }
    for (uint32_t i = 0; i < cap->devItemNum; ++i) {
        if (cap->items[i].outPort == cap->outPort) {
            return &cap->items[i];
        }
    }
    return nullptr;
}

}
