// The terminal file: terminal type, master and slave CPU, which of them this process runs
// on, and the capability switches.
#include <atomic>
#include <cstring>

#include "device_info_internal.h"
#include "video_master_internal.h"
#include "vyra_os_msg.h"

namespace {

// Loads the terminal file into one process-wide record and answers from it which CPU this process
// runs on and what the terminal can do. VyraVideoInitTerminalInfo clears the record, has the
// parser fill it and then sets the variant flags, which take precedence over the record in several
// getters. The switches and flags are atomic but the record is not, so initialisation must be over
// before other threads query it.
VideoTermInfo g_termInfo;
std::atomic<bool> g_preloadHwEncRes{false};
std::atomic<bool> g_thirdPartyNewMem{false};
// The Orrin3w variant: the camera-module terminal, and this process being its master.
std::atomic<bool> g_orrinCameraModule{false};
// Has a say only while g_orrinCameraModule is set; otherwise IsMasterCpu answers from the record.
std::atomic<bool> g_orrinCpuModule{false};

// The variant probes; this system is never the Orrin3w terminal.
bool VyraVideoIsOrrin3w()
{
    return false;
}

bool VyraVideoIsMasterCpu()
{
    return false;
}

// Keeps "absent" apart from "zero": a missing element returns false and leaves `*value` alone,
// while one with 0 or non-numeric text returns true with a value of false.
bool ChildNumberSet(const tinyxml2::XMLElement *root, const char *name, bool *value)
{
    const tinyxml2::XMLElement *e = root->FirstChildElement(name);
    if (e == nullptr) {
        return false;
    }
    *value = e->UnsignedText(0u) != 0u;
    return true;
}

}  // namespace

VideoTermInfo &DeviceTermInfo()
{
    return g_termInfo;
}

// Adds to `info` rather than replacing it, so the caller must pass a zeroed record. The one
// failure, a document without a root, comes before anything is written.
int ParseTerminalInfoDoc(const tinyxml2::XMLDocument &doc, VideoTermInfo &info)
{
    const tinyxml2::XMLElement *root = doc.RootElement();
    if (root == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "root");
        VM_LOG_ERR("%s is NULL!", "root");
        return 1;
    }
    bool lastIsMaster = false;
    for (const tinyxml2::XMLElement *chip = root->FirstChildElement(); chip != nullptr;
         chip = chip->NextSiblingElement()) {
        // The chip elements must lead the file: the first child without isMaster ends the list,
        // and chips after it are not counted.
        if (chip->Attribute("isMaster") == nullptr) {
            break;
        }
        lastIsMaster = chip->BoolAttribute("isMaster", false);
        uint32_t id = chip->UnsignedText(0u);
        if (lastIsMaster) {
            info.masterCpuId = id;
        } else {
            info.slaveCpuId = id;
        }
        info.chipNum += 1u;
    }
    bool flag = false;
    if (ChildNumberSet(root, "mainStreamSupport4K60", &flag)) {
        info.mainStreamSupport4K60 = flag ? 1u : 0u;
        VM_LOG_INFO("termInfo.mainStreamSupport4K60:%d", info.mainStreamSupport4K60);
    }
    info.termType = root->UnsignedAttribute("terminal", 0u);
    // With two or more chips, the root's current_chip decides: if the master id is 1,
    // current_chip="1" makes this process the master. The return here means the elements below are
    // read only for terminals with fewer than two chips.
    if (info.chipNum >= 2u) {
        info.isMaster = root->UnsignedAttribute("current_chip", 0u) == info.masterCpuId;
        return 0;
    }
    // A lone chip speaks for itself through its isMaster; with no chip listed this is false.
    info.isMaster = lastIsMaster;
    if (ChildNumberSet(root, "byomSrCap", &flag)) {
        info.byomSrCap = flag ? 1u : 0u;
        VM_LOG_INFO("termInfo.byomSrCap:%d", info.byomSrCap);
    }
    // An absent element leaves the switch at its earlier value, since initialisation does not
    // clear it; ResetDeviceRecords does.
    if (ChildNumberSet(root, "preload_hw_encoder_resources", &flag)) {
        g_preloadHwEncRes = flag;
        VM_LOG_INFO("isPreloadHwEncRes:%d", flag ? 1 : 0);
    }
    if (ChildNumberSet(root, "third_party_new_memory", &flag)) {
        g_thirdPartyNewMem = flag;
        VM_LOG_INFO("isThirdPartyNewMemInVideo:%d", flag ? 1 : 0);
    }
    return 0;
}

int ParseTerminalInfoCfg(VideoTermInfo &info)
{
    tinyxml2::XMLDocument doc;
    if (LoadVideoXmlFile(VIDEO_TERMINAL_INFO_FILE, doc) != 0) {
        VM_TRACE_ERR("%s is Invalid![0x%x][0x%x]", "ret", 1u, 0u);
        return 1;
    }
    return ParseTerminalInfoDoc(doc, info);
}

int VyraVideoInitTerminalInfo(void)
{
    // chipNum is counted up while parsing, so without this a second initialisation of a two-chip
    // terminal would end at 4.
    std::memset(&g_termInfo, 0, sizeof g_termInfo);
    int ret = ParseTerminalInfoCfg(g_termInfo);
    if (ret != 0) {
        VM_LOG_ERR("Init terminal info failed.");
        return ret;
    }
    // This overwrites whatever VyraVideoSetOrrinCameraModule stored, so that setter has to be
    // called after initialisation to have an effect.
    g_orrinCameraModule = VyraVideoIsOrrin3w();
    if (g_orrinCameraModule) {
        g_orrinCpuModule = VyraVideoIsMasterCpu();
    }
    VM_LOG_INFO("isMaster[%d] chipNum[%u] TermType[%u] masterId[%u] slaveId[%u] isOrrin3w[%u] isOrrin3wMaster[%u]",
                g_termInfo.isMaster ? 1 : 0, g_termInfo.chipNum, g_termInfo.termType, g_termInfo.masterCpuId,
                g_termInfo.slaveCpuId, g_orrinCameraModule ? 1u : 0u, IsMasterCpu() ? 1u : 0u);
    return 0;
}

// Goes further than initialisation, which clears only the terminal record: the chip port tables,
// switches and variant flags go too.
void ResetDeviceRecords()
{
    std::memset(&g_termInfo, 0, sizeof g_termInfo);
    std::memset(GetChipPortInfo(), 0, sizeof(VideoChipPortInfo));
    g_preloadHwEncRes = false;
    g_thirdPartyNewMem = false;
    g_orrinCameraModule = false;
    g_orrinCpuModule = false;
}

uint32_t VyraVideoGetTermType(void)
{
    return g_termInfo.termType;
}

// With the camera-module flag set, the id comes from the OS message layer and the record is not
// consulted.
uint32_t VyraVideoGetCpuId(void)
{
    if (g_orrinCameraModule) {
        return OsMsgGetLocalCpuId();
    }
    return g_termInfo.isMaster ? g_termInfo.masterCpuId : g_termInfo.slaveCpuId;
}

uint32_t JBXV_GetLocalCpuId(void)
{
    return VyraVideoGetCpuId();
}

// The variant has a fixed master id of 1. JBXV_GetMasterCpuId ignores the variant and returns the
// record's id, so the two can differ.
uint32_t VyraVideoGetMasterCpuId(void)
{
    return g_orrinCameraModule ? 1u : g_termInfo.masterCpuId;
}

uint32_t JBXV_GetMasterCpuId(void)
{
    return g_termInfo.masterCpuId;
}

uint32_t VyraVideoGetSlaveCpuId(void)
{
    return g_termInfo.slaveCpuId;
}

bool IsMasterCpu(void)
{
    return g_orrinCameraModule ? g_orrinCpuModule.load() : g_termInfo.isMaster;
}

bool IsOrrin3w(void)
{
    return g_orrinCameraModule;
}

uint8_t VyraVideoGetByomSrCap(void)
{
    return g_termInfo.byomSrCap;
}

uint8_t VyraVideoGetMainStreamSupport4K60(void)
{
    return g_termInfo.mainStreamSupport4K60;
}

bool GetPreloadHwEncRes(void)
{
    return g_preloadHwEncRes;
}

bool GetThirdPartyIsNeedNewMem(void)
{
    return g_thirdPartyNewMem;
}

bool IsSlaveAndNotCamera(void)
{
    return false;
}

void VyraVideoSetOrrinCameraModule(uint8_t on)
{
    g_orrinCameraModule = on != 0u;
}

void VyraVideoSetCpuModule(uint8_t on)
{
    g_orrinCpuModule = on != 0u;
}
