// The "audio_device_capacity" section of the engine XML file: the input and output devices with
// their sub-devices, the port types the terminal supports and the up-stream key map. Names are
// those of the audio enumerations (an unknown name reads as the enumeration's last value); port
// ids are hex ids (a malformed one reads as -1); everything else is decimal.
#include <cstring>

#include "aud_hal_names.h"
#include "audm_dev_caps_internal.h"
#include "audm_log.h"
#include "audm_xml_internal.h"
#include "vyra_audio_common.h"

namespace {

using audm_xml::AttrDec;
using audm_xml::CopyText;
using audm_xml::NameIs;

// How the two directions name their attributes' values.
struct Direction {
    audm_caps::Table &(*table)();
    uint32_t (*devEnum)(const char *);
    uint32_t (*portEnum)(const char *);
    uint32_t (*equipEnum)(const char *);
    bool input;
};

uint32_t Attr(AudXmlNode *node, const char *name, uint32_t (*parse)(const char *))
{
    return parse(AudioGetNodeAttr(node, name));
}

uint32_t AttrU(AudXmlNode *node, const char *name)
{
    return static_cast<uint32_t>(AttrDec(node, name));
}

// Sub-devices: at most 32; a missing or over-long name ends the item's list.
void ReadSubDevs(AudXmlNode *item, AudmDevCapacity &e, const Direction &d)
{
    for (AudXmlNode *sub = AudioGetXmlChildNode(item); sub != nullptr && e.subDevNum < AUDM_SUB_DEV_MAX;
         sub = AudioGetXmlNextNode(sub)) {
        if (!NameIs(sub, "sub_item")) {
            continue;
        }
        AudmSubDevCap &s = e.subDevs[e.subDevNum];
        s.subDev = AttrU(sub, "subDev");
        s.equipId = Attr(sub, "equipId", d.equipEnum);
        if (!CopyText(s.subDevName, sizeof(s.subDevName), AudioGetNodeAttr(sub, "subDevName"))) {
            std::memset(&s, 0, sizeof(s));
            return;
        }
        ++e.subDevNum;
    }
}

// One item into e: false when its name ends the list (e is then not to be stored).
bool ReadItem(AudXmlNode *item, AudmDevCapacity &e, const Direction &d)
{
    std::memset(&e, 0, sizeof(e));
    e.portId = static_cast<uint32_t>(AudHexStrToInt32(AudioGetNodeAttr(item, "portId")));
    e.dev = Attr(item, "dev", d.devEnum);
    e.adaptId = Attr(item, "adaptId", d.portEnum);
    e.portType = Attr(item, "monitType", AudsGetPortTypeEnum);
    if (e.portType != AUDM_PORT_BUTT) {
        audm_caps::AppendSupportedPort(e.portType);
    }
    if (!CopyText(e.devName, sizeof(e.devName), AudioGetNodeAttr(item, "devName"))) {
        return false;
    }
    e.phyJack = AttrU(item, "phyJack");
    e.plugDetect = AttrU(item, "plugDetect");
    if (d.input) {
        e.gainCtrl = AttrU(item, "gainCtrl");
        e.enableCtrl = AttrU(item, "enableCtrl");
        e.volDisplay = AttrU(item, "volDisplay");
        e.micInput = AttrU(item, "micInput");
    }
    ReadSubDevs(item, e, d);
    return true;
}

void ReadDevices(AudXmlNode *node, const Direction &d)
{
    audm_caps::Table &t = d.table();
    audm_caps::Restart(t);
    uint32_t stored = 0;
    AudmDevCapacity entry;
    for (AudXmlNode *item = AudioGetXmlChildNode(node); item != nullptr && stored < AUDM_DEV_CAPS_MAX;
         item = AudioGetXmlNextNode(item)) {
        if (!NameIs(item, "item")) {
            continue;
        }
        if (!ReadItem(item, entry, d)) {
            return;
        }
        stored = audm_caps::Store(t, entry);
        if (stored == 0u) {
            return;
        }
    }
}

void ReadUpStream(AudXmlNode *node)
{
    for (AudXmlNode *item = AudioGetXmlChildNode(node); item != nullptr; item = AudioGetXmlNextNode(item)) {
        if (NameIs(item, "item")) {
            audm_caps::AppendUpStream(Attr(item, "key", AudsGetAndroidUpStreamPortEnum),
                                      Attr(item, "inport", AudsGetInPortEnum));
        }
    }
}

const Direction kInput = {audm_caps::In, AudsGetInputDevEnum, AudsGetInPortEnum, AudsGetInputEquipEnum, true};
const Direction kOutput = {audm_caps::Out, AudsGetOutputDevEnum, AudsGetOutPortEnum, AudsGetOutputEquipEnum, false};

}  // namespace

void AudioXmlParseDeviceCapacity(AudXmlNode *node)
{
    if (node == nullptr) {
        AUDM_CHECK_PTR_LOG("node");
        return;
    }
    for (AudXmlNode *child = AudioGetXmlChildNode(node); child != nullptr; child = AudioGetXmlNextNode(child)) {
        if (NameIs(child, "input")) {
            ReadDevices(child, kInput);
        } else if (NameIs(child, "output")) {
            ReadDevices(child, kOutput);
        } else if (NameIs(child, "androidRomte")) {
            ReadUpStream(child);
        }
    }
}
