// The input configuration file "audio/vyra_audio_hal_ai.xml": the capture devices, their input
// items, the driver selection, the slot-check parameters and the microphone control layout.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ai_state.h"
#include "aud_hal_names.h"
#include "aud_hal_xml.h"
#include "vyra_audio_common.h"

// Loads the input configuration XML into the library's shared records. AudioInitAiDevicesConfig
// builds the path, opens the tree under a shared hold, checks the root name and hands each known
// section to its parser in document order. The parsers write straight into the capability, state,
// slot and microphone layout objects, so values read before a later section are already in place.
// CheckSlotConfig runs last, because it judges the final slot values and may cancel the array
// microphone flag.
#define AI_CFG_LOG(...) AudHalAdaptLog(0, __FILE__, __LINE__, __VA_ARGS__)

namespace {

const char kConfigFile[] = "audio/vyra_audio_hal_ai.xml";
// The slot data of an array frame: its moves and copies must stay inside it.
constexpr uint64_t kSlotDataBytes = AI_MIC_SLOT_BLOCK_BYTES - 8u;
// Row stride used by both bounds in CheckSlotConfig. The slot data is 46088 - 8 = 46080 bytes,
// exactly 60 such rows. The 64-bit type keeps the products from wrapping.
constexpr uint64_t kSlotRowBytes = 768u;

int32_t IntAttr(AudXmlNode *node, const char *name, int32_t defaultValue)
{
    return AudioStrToInt(AudioGetNodeAttr(node, name), defaultValue);
}

uint32_t UintAttr(AudXmlNode *node, const char *name, int32_t defaultValue)
{
    // A negative number turns into a large unsigned one, -1 into 4294967295, so an upper-bound
    // check catches it too.
    return static_cast<uint32_t>(IntAttr(node, name, defaultValue));
}

uint32_t HexAttr(AudXmlNode *node, const char *name)
{
    return static_cast<uint32_t>(AudHexStrToInt32(AudioGetNodeAttr(node, name)));
}

uint8_t BoolAttr(AudXmlNode *node, const char *name)
{
    return static_cast<uint8_t>(AudsParseBoolStr(AudioGetNodeAttr(node, name)));
}

// Replaces the "none" port markers that ParseItem sets before it walks the children.
void ParseMonitor(AudXmlNode *node, AudInPcmCap *cap)
{
    cap->inPort = AudsGetInPortEnum(AudioGetNodeAttr(node, "inport"));
    cap->portType = AudsGetPortTypeEnum(AudioGetNodeAttr(node, "type"));
    cap->plug = BoolAttr(node, "plug");
    cap->sample = BoolAttr(node, "sample");
    cap->openpcm = BoolAttr(node, "openpcm");
}

void ParseDevice(AudXmlNode *node, AudInPcmCap *cap)
{
    // Restarting the count makes a second "device" child replace the items of the first instead of
    // adding to them.
    cap->itemNum = 0;
    for (AudXmlNode *it = AudioGetXmlChildNodeByName(node, "item"); it != nullptr;
         it = AudioGetXmlNextNodeByName(it, "item")) {
        // Stops before writing past the array: 109 items are kept and further ones are dropped.
        if (cap->itemNum >= AI_INPUT_ITEM_MAX) {
            break;
        }
        AudInItem &item = cap->items[cap->itemNum];
        item.inPort = AudsGetInPortEnum(AudioGetNodeAttr(it, "inport"));
        item.enable = BoolAttr(it, "enable");
        item.toAm = BoolAttr(it, "toAm");
        item.toAo = BoolAttr(it, "toAo");
        item.channel = UintAttr(it, "channel", 0);
        item.equip = AudsGetInputEquipEnum(AudioGetNodeAttr(it, "equip"));
        item.bit = UintAttr(it, "bit", 16);
        AI_CFG_LOG("parse devicesInfo[%u]: {inport:%u, enable:%u, toAm:%u, toAo:%u, startEquip:%u, channel:%u, bit:%u}",
                   cap->itemNum, item.inPort, item.enable, item.toAm, item.toAo, item.equip, item.channel, item.bit);
        // Counted only once the record is filled, so indexes below itemNum hold parsed items.
        cap->itemNum++;
    }
}

void ParseMutexPcm(AudXmlNode *node, AudInPcmCap *cap)
{
    cap->mutexNum = 0;
    for (AudXmlNode *it = AudioGetXmlChildNodeByName(node, "item"); it != nullptr;
         it = AudioGetXmlNextNodeByName(it, "item")) {
        uint32_t id = AudsGetPcmInIdEnum(AudioGetNodeAttr(it, "pcmId"));
        // Unknown ids are skipped before the capacity test and use up no entry. With one unknown
        // and five known ids, all five known ones are stored.
        if (id >= AI_PCM_DEV_NUM) {
            continue;
        }
        if (cap->mutexNum >= AI_MUTEX_PCM_MAX) {
            break;
        }
        cap->mutexPcm[cap->mutexNum++] = id;
    }
}

void ParseItem(AudXmlNode *node, AudHaiDevCapability *all)
{
    uint32_t id = AudsGetPcmInIdEnum(AudioGetNodeAttr(node, "pcmid"));
    // The id indexes caps, so an item whose name maps to no device is dropped whole.
    if (id >= AI_PCM_DEV_NUM) {
        return;
    }
    AudInPcmCap *cap = &all->caps[id];
    // Wipes what an earlier item with the same pcmid left, so the last one wins and nothing is
    // merged.
    memset(cap, 0, sizeof(*cap));
    cap->dev.pcmDevID = id;
    cap->dev.cardId = UintAttr(node, "cardid", 0);
    cap->dev.devicesId = UintAttr(node, "deviceid", 0);
    cap->dev.subDvcId = UintAttr(node, "subdevid", 0);
    cap->dev.audioType = UintAttr(node, "audioType", AUD_BACKEND_TYPE_NUM);
    cap->dev.defaultOpen = BoolAttr(node, "defaultopen");
    cap->dev.endianSwap = BoolAttr(node, "endianSwap");
    // The default passes through int32_t and back to uint32_t, which keeps its bits.
    cap->dev.taskAffinity = UintAttr(node, "mask", AUD_PCM_NO_AFFINITY);
    cap->dev.deviceIsUsed = 1;
    // After the memset these fields would read 0, which is a port number and not "none", so the
    // markers are set before the children are parsed.
    cap->portType = AI_PORT_TYPE_NONE;
    cap->inPort = AI_INPORT_NONE;
    for (AudXmlNode *child = AudioGetXmlChildNode(node); child != nullptr; child = AudioGetXmlNextNode(child)) {
        const char *name = AudioGetNodeName(child);
        if (name == nullptr) {
            continue;
        }
        if (strcmp(name, "config") == 0) {
            AudHalParsePcmCfg(child, &cap->dev.pcmCfg);
        } else if (strcmp(name, "monitor") == 0) {
            ParseMonitor(child, cap);
        } else if (strcmp(name, "device") == 0) {
            ParseDevice(child, cap);
        } else if (strcmp(name, "mutexPcm") == 0) {
            ParseMutexPcm(child, cap);
        } else if (strcmp(name, "driver") == 0) {
            cap->isDriver = BoolAttr(child, "enable");
            // Any nonzero number is stored as 1.
            cap->driverType = (IntAttr(child, "driverType", 0) != 0) ? 1 : 0;
        }
    }
    // Comes after the child loop so that the selection made on the parent section overrides this
    // item's own "driver" child. Other items keep their own driver settings.
    if (all->driverSelected != 0 && all->driverPcmId == id) {
        cap->isDriver = 1;
        cap->driverType = all->driverType;
    }
}

void ParseInputCapability(AudXmlNode *node)
{
    AudHaiDevCapability *all = &AiCapability();
    const char *driverType = AudioGetNodeAttr(node, "driverType");
    const char *driverId = AudioGetNodeAttr(node, "driverId");
    // Both attributes are needed; one alone leaves the selection untouched.
    if (driverType != nullptr && driverId != nullptr) {
        all->driverSelected = 1;
        all->driverType = (AudioStrToInt(driverType, 0) != 0) ? 1 : 0;
        // An unknown name gives an id of 23 or more, which matches no item because ParseItem drops
        // those.
        all->driverPcmId = AudsGetPcmInIdEnum(driverId);
    }
    // This parser only raises the flag; CheckSlotConfig can lower it again.
    if (IntAttr(node, "arraymic", 0) != 0) {
        all->arrayMicCtrl = 1;
    }
    AiState().terminalType = UintAttr(node, "terminaltype", 10);
    // Items are parsed after the driver selection is stored, since ParseItem compares each id with
    // it.
    for (AudXmlNode *it = AudioGetXmlChildNodeByName(node, "item"); it != nullptr;
         it = AudioGetXmlNextNodeByName(it, "item")) {
        ParseItem(it, all);
    }
}

// Stores the numbers unchecked; their bounds are tested together once the whole file has been
// read.
void ParseSlotCheck(AudXmlNode *node)
{
    AudsCheckSlotConfig &c = AiSlotConfig();
    c.checkData = HexAttr(node, "checkData");
    c.slotByteNum = UintAttr(node, "slotByteNum", 0);
    c.frameOffset = UintAttr(node, "frameOffset", 0);
    c.slotNum = UintAttr(node, "slotNum", 0);
    AI_CFG_LOG("ParsAiSlotCheckConfig:{checkData:0x%x, slotByteNum:%u, frameOffset:%u, slotNum:%u}", c.checkData,
               c.slotByteNum, c.frameOffset, c.slotNum);
}

void ParseLocator(AudXmlNode *node, AudioMicLocator *loc)
{
    // Each value keeps its low 8 bits only, so 255 is the largest that survives unchanged.
    loc->byteOffset = static_cast<uint8_t>(UintAttr(node, "byteoffset", 0));
    loc->bitOffset = static_cast<uint8_t>(UintAttr(node, "bitoffset", 0));
    loc->mask = static_cast<uint8_t>(HexAttr(node, "mask"));
}

void ParseMicCtrl(AudXmlNode *node)
{
    AudioMicCtrlLayout &l = AiMicCtrlLayout();
    l.usedMicNum = UintAttr(node, "usedMicNum", 0);
    l.aiSlotNum = UintAttr(node, "aiSlotNum", 0);
    l.aoSlotNum = UintAttr(node, "aoSlotNum", 0);
    l.ctrlSlotOffset = UintAttr(node, "ctrlSlotOffset", 0);
    for (AudXmlNode *child = AudioGetXmlChildNode(node); child != nullptr; child = AudioGetXmlNextNode(child)) {
        const char *name = AudioGetNodeName(child);
        if (name == nullptr) {
            continue;
        }
        if (strcmp(name, "ctrl_item") == 0) {
            int32_t id = IntAttr(child, "id", 0);
            // The id indexes ctrl and ctrlItem, and a missing id counts as 0. An id outside 0..2
            // ends the whole walk, so children after it are not read.
            if (id < 0 || id > 2) {
                break;
            }
            l.ctrl[id].ctrlFir = UintAttr(child, "ctrl_fir", 0);
            l.ctrl[id].ctrlSec = UintAttr(child, "ctrl_sec", 0);
            ParseLocator(child, &l.ctrlItem[id]);
        } else if (strcmp(name, "mic_key_bit") == 0) {
            ParseLocator(child, &l.keyBit);
        }
    }
}

// The slot processing moves 2 x slotByteNum bytes from frameOffset rows in and copies a frame of
// slotByteNum rows to 2 x slotNum: values that would leave the slot data switch it off.
void CheckSlotConfig()
{
    const AudsCheckSlotConfig &c = AiSlotConfig();
    // End offsets of the two accesses. With frameOffset 2, slotByteNum 16 and slotNum 8, moveEnd
    // is 2 x 768 + 32 = 1568 and copyEnd is 16 + 16 x 768 = 12304, both within 46080.
    uint64_t moveEnd = static_cast<uint64_t>(c.frameOffset) * kSlotRowBytes + 2u * static_cast<uint64_t>(c.slotByteNum);
    uint64_t copyEnd = 2u * static_cast<uint64_t>(c.slotNum) + static_cast<uint64_t>(c.slotByteNum) * kSlotRowBytes;
    // Ends are exclusive, so reaching 46080 exactly is accepted: slotByteNum 60 passes with
    // slotNum 0 but fails with slotNum 1, where copyEnd is 46082.
    if (moveEnd > kSlotDataBytes || copyEnd > kSlotDataBytes) {
        AI_CFG_LOG("mic_check_slot {slotByteNum:%u, frameOffset:%u, slotNum:%u} leaves the %u-byte slot data, "
                   "array microphone control off",
                   c.slotByteNum, c.frameOffset, c.slotNum, static_cast<unsigned>(kSlotDataBytes));
        // Only the flag is cleared; the slot values stay as read and the load still succeeds.
        AiCapability().arrayMicCtrl = 0;
    }
}

}  // namespace

void AiConfigLog(const char *format, ...)
{
    // Longer messages are cut to 1023 characters plus the terminator.
    char text[1024];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n >= 0) {
        // Passing the finished text through "%s" keeps percent signs in it from being read as
        // format directives.
        AI_CFG_LOG("%s", text);
    }
}

uint32_t AudioInitAiDevicesConfig(const char *directory)
{
    AUD_CHECK_PTR(directory, 1u);
    // Built afresh at every call: a second start-up must never read a path left by the first.
    char path[AI_CONFIG_PATH_MAX];
    // No separator is inserted, so the directory has to end with its own slash.
    int n = snprintf(path, sizeof(path), "%s%s", directory, kConfigFile);
    // snprintf returns the length it wanted, so 320 or more means the path was cut; 319 characters
    // still fit.
    if (n < 0 || static_cast<size_t>(n) >= sizeof(path)) {
        AI_CFG_LOG("load ai config faild. root not find.");
        return 1;
    }
    const AudXmlSharedHold hold;  // the tree is walked whole under it
    AudXmlNode *root = AudioParseXmlGetRoot(hold, path);
    if (root == nullptr) {
        AI_CFG_LOG("load ai config faild. root not find.");
        return 1;
    }
    const char *rootName = AudioGetNodeName(root);
    if (rootName == nullptr || strcmp(rootName, "audioconfig") != 0) {
        AI_CFG_LOG("load ai config faild.");
        return 1;
    }
    // Sections with other names are ignored, and a repeated section is parsed again over the
    // earlier values.
    for (AudXmlNode *child = AudioGetXmlChildNode(root); child != nullptr; child = AudioGetXmlNextNode(child)) {
        const char *name = AudioGetNodeName(child);
        if (name == nullptr) {
            continue;
        }
        if (strcmp(name, "inputCapability") == 0) {
            ParseInputCapability(child);
        } else if (strcmp(name, "mic_check_slot") == 0) {
            ParseSlotCheck(child);
        } else if (strcmp(name, "mic_ctrl_adapt") == 0) {
            ParseMicCtrl(child);
        }
    }
    // Placed after the loop because the slot values and the array microphone flag come from
    // different sections that may appear in either order.
    CheckSlotConfig();
    return 0;
}
