// The chip file: every video input port (vi) and output port (vo) with its type, owning CPU,
// camera control and formats, read in copies of "count" consecutive port numbers.
#include <cstring>

#include "device_info_internal.h"
#include "video_master_internal.h"
#include "vyra_vcam.h"
#include "vyra_vdev.h"

namespace {

VideoChipPortInfo g_chipPortInfo;

bool TextName(const char *name, const char *want)
{
    return std::strcmp(name, want) == 0;
}

// Copies the element's text into a field of size bytes; false (field left empty) when the
// text is missing or does not fit.
bool CopyText(const tinyxml2::XMLElement *e, char *field, size_t size)
{
    const char *text = e->GetText();
    if (text == nullptr || std::strlen(text) >= size) {
        field[0] = '\0';
        return false;
    }
    std::memcpy(field, text, std::strlen(text) + 1u);
    return true;
}

// The chip node: the root's first child element, the only one read.
const tinyxml2::XMLElement *ChipNode(const tinyxml2::XMLDocument &doc)
{
    const tinyxml2::XMLElement *root = doc.RootElement();
    if (root == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "root");
        VM_LOG_ERR("%s is NULL!", "root");
        return nullptr;
    }
    const tinyxml2::XMLElement *chip = root->FirstChildElement();
    if (chip == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "chipNode");
        VM_LOG_ERR("%s is NULL!", "chipNode");
    }
    return chip;
}

void ParseViItem(const tinyxml2::XMLElement *item, uint32_t id, VideoViPortInfo &e)
{
    const char *n = item->Name();
    if (TextName(n, "support")) {
        e.support = item->BoolText(false);
    } else if (TextName(n, "physic")) {
        e.physic = item->BoolText(false);
    } else if (TextName(n, "is_bind_vo")) {
        e.isBindVo = item->BoolText(false);
    } else if (TextName(n, "support_lowdelay")) {
        e.supportLowDelay = item->BoolText(false);
    } else if (TextName(n, "support_openness")) {
        e.supportOpenness = item->BoolText(false);
    } else if (TextName(n, "support_extend_display")) {
        e.supportExtendDisplay = item->BoolText(false);
    } else if (TextName(n, "edid_capa")) {
        e.edidCapa = item->BoolText(false);
    } else if (TextName(n, "support_disable")) {
        e.supportDisable = item->BoolText(false);
    } else if (TextName(n, "support_privacy_cover")) {
        e.supportPrivacyCover = item->BoolText(false);
    } else if (TextName(n, "port_type")) {
        e.portType = item->UnsignedText(0u);
    } else if (TextName(n, "chip_ownership")) {
        e.chipOwnership = item->UnsignedText(0u);
    } else if (TextName(n, "bind_vo_port")) {
        e.bindVoPort = item->UnsignedText(0u);
    } else if (TextName(n, "stream_type")) {
        e.streamType = item->UnsignedText(0u);
    } else if (TextName(n, "group_id")) {
        e.groupId = item->UnsignedText(0u);
    } else if (TextName(n, "framerate")) {
        e.framerate = item->UnsignedText(0u);
    } else if (TextName(n, "width")) {
        e.width = item->UnsignedText(0u);
    } else if (TextName(n, "height")) {
        e.height = item->UnsignedText(0u);
    } else if (TextName(n, "encode_location")) {
        e.encodeLocation = item->UnsignedText(0u);
    } else if (TextName(n, "portLocation")) {
        e.portLocation = item->UnsignedText(0u);
    } else if (TextName(n, "cam_num")) {
        e.camNum = item->UnsignedText(0u);
    } else if (TextName(n, "port_name")) {
        if (!CopyText(item, e.portName, sizeof e.portName)) {
            VM_LOG_WARN("Invalid port[%u] name!", id);
        }
    } else if (TextName(n, "group_name")) {
        if (!CopyText(item, e.groupName, sizeof e.groupName)) {
            VM_LOG_ERR("Invalid group_name[%u]!", e.portId);
        }
    } else {
        ParseViPortExtraItem(item, e);
    }
}

void ParseVoItem(const tinyxml2::XMLElement *item, uint32_t id, VideoVoPortInfo &e)
{
    const char *n = item->Name();
    if (TextName(n, "support")) {
        e.support = item->BoolText(false);
    } else if (TextName(n, "physic")) {
        e.physic = item->BoolText(false);
    } else if (TextName(n, "is_bind_vi")) {
        e.isBindVi = item->BoolText(false);
    } else if (TextName(n, "supportGUI")) {
        e.supportGUI = item->BoolText(false);
    } else if (TextName(n, "supportDestroyHWC")) {
        e.supportDestroyHWC = item->BoolText(false);
    } else if (TextName(n, "support_disable")) {
        e.supportDisable = item->BoolText(false);
    } else if (TextName(n, "port_type")) {
        e.portType = item->UnsignedText(0u);
    } else if (TextName(n, "chip_ownership")) {
        e.chipOwnership = item->UnsignedText(0u);
    } else if (TextName(n, "bind_vi_port")) {
        e.bindViPort = item->UnsignedText(0u);
    } else if (TextName(n, "stream_type")) {
        e.streamType = item->UnsignedText(0u);
    } else if (TextName(n, "group_id")) {
        e.groupId = item->UnsignedText(0u);
    } else if (TextName(n, "default_cap")) {
        e.defaultCap = item->UnsignedText(0u);
    } else if (TextName(n, "port_name")) {
        if (!CopyText(item, e.portName, sizeof e.portName)) {
            VM_LOG_WARN("Invalid port[%u] name!", id);
        }
    } else if (TextName(n, "capability")) {
        uint32_t index = item->UnsignedAttribute("index", 0u);
        if (index >= VIDEO_VO_CAP_NUM) {
            VM_LOG_ERR("Invalid capability index[%u].", index);
            return;
        }
        e.capabilityNum += 1u;
        VideoVoCapability &cap = e.capability[index];
        for (const tinyxml2::XMLElement *c = item->FirstChildElement(); c != nullptr; c = c->NextSiblingElement()) {
            if (TextName(c->Name(), "framerate")) {
                cap.framerate = c->UnsignedText(0u);
            } else if (TextName(c->Name(), "width")) {
                cap.width = c->UnsignedText(0u);
            } else if (TextName(c->Name(), "height")) {
                cap.height = c->UnsignedText(0u);
            } else if (TextName(c->Name(), "isProgressive")) {
                cap.isProgressive = c->UnsignedText(0u) == 1u;
            }
        }
    }
}

// Copies k = 0..count-1 of an entry go to slots id + k. Each copy that cannot land in a slot
// is reported, at most `slots` of them: a huge count costs no more than that.
template <typename Entry, typename Store>
void StoreCopies(Entry entry, uint32_t id, uint32_t count, uint32_t slots, Store store, const char *errText)
{
    uint32_t errors = 0;
    for (uint64_t k = 0; k < count && errors < slots; ++k) {
        uint64_t port = static_cast<uint64_t>(id) + k;
        if (port >= slots) {
            ++errors;
            VM_LOG_ERR(errText, static_cast<int>(static_cast<uint32_t>(port)));
            continue;
        }
        entry.portId = static_cast<uint32_t>(port);
        store(static_cast<uint32_t>(port), entry);
    }
}

}  // namespace

void ParseViPortExtraItem(const tinyxml2::XMLElement *item, VideoViPortInfo &e)
{
    const char *n = item->Name();
    if (TextName(n, "camctrl_type")) {
        e.camCtrlType = item->UnsignedText(0u);
    } else if (TextName(n, "camctrl_ptzf_cap")) {
        e.camCtrlPtzfCap = item->UnsignedText(0u);
    } else if (TextName(n, "device_type")) {
        e.deviceType = item->UnsignedText(0u);
    } else if (TextName(n, "cam_moduleType")) {
        e.camModuleType = item->UnsignedText(0u);
    } else if (TextName(n, "support_rotation")) {
        e.supportRotation = item->BoolText(false);
    } else if (TextName(n, "support_mirror")) {
        e.supportMirror = item->BoolText(false);
    } else if (TextName(n, "camctrl_cap")) {
        uint32_t index = item->UnsignedAttribute("index", 0u);
        if (index >= VIDEO_CAMCTRL_CAP_NUM) {
            VM_LOG_ERR("Invalid camCtrlCap index[%u].", index);
            return;
        }
        e.camCtrlCapNum += 1u;
        VideoCamCtrlCap &cap = e.camCtrlCap[index];
        for (const tinyxml2::XMLElement *c = item->FirstChildElement(); c != nullptr; c = c->NextSiblingElement()) {
            if (TextName(c->Name(), "ctrl_id")) {
                cap.ctrlId = c->UnsignedText(0u);
            } else if (TextName(c->Name(), "ctrl_type")) {
                cap.ctrlType = c->UnsignedText(0u);
            } else if (TextName(c->Name(), "port_name")) {
                if (!CopyText(c, cap.portName, sizeof cap.portName)) {
                    VM_LOG_ERR("Invalid portName[%u]!", index);
                }
            }
        }
    }
}

// Every <tag> port of the chip: its items read into one entry, stored at id .. id + count - 1.
template <typename Entry, typename ParseItem, typename Store>
int ParsePortDoc(const tinyxml2::XMLDocument &doc, const char *tag, uint32_t slots, ParseItem parseItem,
                 Store store, const char *errText)
{
    const tinyxml2::XMLElement *chip = ChipNode(doc);
    if (chip == nullptr) {
        return 1;
    }
    for (const tinyxml2::XMLElement *port = chip->FirstChildElement(); port != nullptr;
         port = port->NextSiblingElement()) {
        if (!TextName(port->Name(), tag)) {
            continue;
        }
        Entry entry;
        std::memset(&entry, 0, sizeof entry);
        uint32_t count = port->UnsignedAttribute("count", 0u);
        uint32_t id = port->UnsignedAttribute("id", 0u);
        entry.portId = id;
        for (const tinyxml2::XMLElement *item = port->FirstChildElement(); item != nullptr;
             item = item->NextSiblingElement()) {
            parseItem(item, id, entry);
        }
        StoreCopies(entry, id, count, slots, store, errText);
    }
    return 0;
}

int ParseViPortDoc(const tinyxml2::XMLDocument &doc, VideoChipPortInfo &info)
{
    return ParsePortDoc<VideoViPortInfo>(
        doc, "in_port", VIDEO_VI_PORT_NUM, ParseViItem,
        [&info](uint32_t slot, const VideoViPortInfo &e) { info.viPort[slot] = e; }, "Parse vi port[%d] error.");
}

int ParseVoPortDoc(const tinyxml2::XMLDocument &doc, VideoChipPortInfo &info)
{
    return ParsePortDoc<VideoVoPortInfo>(
        doc, "out_port", VIDEO_VO_PORT_NUM, ParseVoItem,
        [&info](uint32_t slot, VideoVoPortInfo e) {
            if (slot == VIDEO_VIR_CAM_VO_PORT) {
                e.support = IsVirCamExist();
            }
            info.voPort[slot] = e;
        },
        "Parse vo port[%d] error.");
}

int ParseViPortInfo(VideoChipPortInfo &info)
{
    tinyxml2::XMLDocument doc;
    if (LoadVideoXmlFile(VIDEO_CHIP_CAP_FILE, doc) != 0) {
        VM_TRACE_ERR("%s is Invalid![0x%x][0x%x]", "ret", 1u, 0u);
        return 1;
    }
    int ret = ParseViPortDoc(doc, info);
    if (ret == 0) {
        VM_LOG_INFO("Parse vi port cfg[%s] end.", VIDEO_CHIP_CAP_FILE);
    }
    return ret;
}

int ParseVoPortInfo(VideoChipPortInfo &info)
{
    tinyxml2::XMLDocument doc;
    int load = LoadVideoXmlFile(VIDEO_CHIP_CAP_FILE, doc);
    if (load != 0) {
        VM_TRACE_ERR("%s is Invalid![0x%x][0x%x]", "ret", static_cast<unsigned>(load), 0u);
        return 1;
    }
    int ret = ParseVoPortDoc(doc, info);
    if (ret == 0) {
        VM_LOG_INFO("Parse vo port cfg[%s] end.", VIDEO_CHIP_CAP_FILE);
    }
    return ret;
}

int VyraVideoInitChipPortInfo(void)
{
    std::memset(&g_chipPortInfo, 0, sizeof g_chipPortInfo);
    int ret = ParseViPortInfo(g_chipPortInfo);
    if (ret != 0) {
        VM_LOG_ERR("Init chip vi port info failed.");
        return ret;
    }
    ret = ParseVoPortInfo(g_chipPortInfo);
    if (ret != 0) {
        VM_LOG_ERR("Init chip vo port info failed.");
    }
    return ret;
}

bool IsVirCamExist(void)
{
    uint32_t mask = 0u;
    bool found = VyraVdevInstalled(&mask) == VYRA_VDEV_OK && (mask & VYRA_VDEV_CAMERA) != 0u;
    // The frames go to the platform's virtual camera, whose backend may be other than the
    // loopback node (a file of frames, the in-process driver): its device counts as well.
    found = found || VyraVcamPresent() != 0;
    if (found) {
        VM_LOG_INFO("VirCam find device hardwareId [%s]", VYRA_VDEV_CAMERA_LABEL);
    }
    return found;
}

VideoChipPortInfo *GetChipPortInfo(void)
{
    return &g_chipPortInfo;
}
