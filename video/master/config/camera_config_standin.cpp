// Stand-in for the camera configuration store until issue 190 (camera configuration) builds it
// and replaces this file: the camera operations of the store (answering 0), the camera-control
// work of task VDM (giving back the buffers its messages carry) and the debug shell's "jbxv"
// group.
#include <cstdio>
#include <cstring>
#include <vector>

#include "video_config_internal.h"
#include "video_master_internal.h"
#include "video_neighbours.h"
#include "vyra_os_mem.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_task_msg.h"

namespace {

constexpr uint32_t kUsbCameraPortType = 6u;
constexpr uint32_t kPresetInUseIndex = 6u;

int ReadText(const char *key, std::string *out)
{
    char text[VYRA_OM_CONFIG_VALUE_LEN];
    if (VideoConfigStringGet(key, text) != 0) {
        return 1;
    }
    *out = text;
    return 0;
}

std::string PortKey(uint32_t viPort, const char *field)
{
    char key[VYRA_OM_CONFIG_KEY_LEN];
    int n = std::snprintf(key, sizeof key, "%s%u.%s", "Mediactrl.Vi.viport", viPort, field);
    return n > 0 && static_cast<size_t>(n) < sizeof key ? std::string(key) : std::string();
}

}  // namespace

int VideoConfigGetCamCtrlId(uint32_t viPort, uint32_t *out)
{
    std::string key = PortKey(viPort, "comId");
    uint32_t v = 0u;
    if (out == nullptr || key.empty() || VyraVideoStringGet(key.c_str(), &v, 1u) != 0) {
        return -1;
    }
    *out = v;
    return 0;
}

int VideoConfigGetCamType(uint32_t viPort, std::string *out)
{
    std::string key = PortKey(viPort, "camType");
    if (out == nullptr || key.empty() || ReadText(key.c_str(), out) != 0) {
        return -1;
    }
    return 0;
}

int VideoConfigGetCamInfo(uint32_t viPort, VideoCamInfo *out)
{
    if (out == nullptr) {
        return -1;
    }
    if (viPort >= VIDEO_CAM_PORT_NUM) {
        return 1;
    }
    std::memset(out, 0, sizeof *out);
    out->viPort = viPort;
    std::string type;
    if (VideoConfigGetCamCtrlId(viPort, &out->camCtrlId) != 0 || VideoConfigGetCamType(viPort, &type) != 0) {
        return -1;
    }
    std::snprintf(out->camType, sizeof out->camType, "%s", type.c_str());
    return 0;
}

int VideoConfigGetMainSrcPort(uint32_t *port)
{
    uint32_t v = 0u;
    if (port == nullptr || VyraVideoStringGet("Mediactrl.Vi.mainStreamSrc", &v, 1u) != 0) {
        return 1;
    }
    *port = v;
    return 0;
}

int VyraVideoGetCamCapability(uint32_t viPort, void *cap, uint32_t len)
{
    if (cap == nullptr) {
        return 1;
    }
    std::memset(cap, 0, len);
    NeighbourCall c = MakeNeighbourCall("VyraVideoGetCamCapability", viPort, len);
    return NeighbourAnswer(c, 0);
}

uint32_t VyraVideoConfigGetPresetCount()
{
    return IsMasterCpu() ? 32u : 0u;
}

int VideoConfigPreposIsValid(uint32_t type, uint32_t presetId, bool *inUse)
{
    if (inUse == nullptr) {
        VM_TRACE_ERR("isValid is null");
        return -1;
    }
    if (!IsMasterCpu()) {
        return 0;
    }
    char key[VYRA_OM_CONFIG_KEY_LEN];
    (void)std::snprintf(key, sizeof key, "%s.%s.%s%u", "Video.Camera", type == 0u ? "Local" : "Remote", "Prepos",
                        presetId);
    uint32_t values[kPresetInUseIndex + 1u] = {0u};
    if (VyraVideoStringGet(key, values, kPresetInUseIndex + 1u) != 0) {
        VM_LOG_ERR("PresetIsValid err,preposType[%u],id[%u]", type, presetId);
        return -1;
    }
    *inUse = values[kPresetInUseIndex] == 1u;
    return 0;
}

bool IsUSBCamera(uint32_t viPort)
{
    return viPort <= 99u && JBXV_GetViPortType(viPort) == kUsbCameraPortType;
}

int VideoConfigGetCamParam(uint32_t viPort, int32_t *params)
{
    NeighbourCall c = MakeNeighbourCall("VideoConfigGetCamParam", viPort);
    c.values = params;
    return NeighbourAnswer(c, 0);
}

int VyraVideoCamInitPre(const VideoCamInfo *cam, uint32_t mode)
{
    NeighbourCall c = MakeNeighbourCall("VyraVideoCamInitPre", cam->viPort, cam->camCtrlId, mode);
    c.text = cam->camType;
    return NeighbourAnswer(c, 0);
}

int CamBootInitSetInitPos(const VideoCamInfo *cam)
{
    NeighbourCall c = MakeNeighbourCall("CamBootInitSetInitPos", cam->viPort, cam->camCtrlId);
    return NeighbourAnswer(c, 0);
}

int VyraVideoSetCamParam(const VideoCamInfo *cam)
{
    NeighbourCall c = MakeNeighbourCall("VyraVideoSetCamParam", cam->viPort, cam->camCtrlId);
    c.text = cam->camType;
    return NeighbourAnswer(c, 0);
}

int VyraVideoUpdateCamVerAndType(const VideoCamInfo *cam, bool *changed)
{
    NeighbourCall c = MakeNeighbourCall("VyraVideoUpdateCamVerAndType", cam->viPort, cam->camCtrlId);
    c.text = cam->camType;
    c.flag = changed;
    return NeighbourAnswer(c, 0);
}

void VyraVideoUpdateOmCamVersion(const VideoCamInfo *cam, const std::string &version, uint32_t flag)
{
    NeighbourCall c = MakeNeighbourCall("VyraVideoUpdateOmCamVersion", cam->viPort, cam->camCtrlId, flag);
    c.text = version;
    (void)NeighbourAnswer(c, 0);
}

void VyraVideoRmCamVersion(uint32_t comId)
{
    NeighbourCall c = MakeNeighbourCall("VyraVideoRmCamVersion", comId);
    (void)NeighbourAnswer(c, 0);
}

void SetTpConfig()
{
    NeighbourNotice(__func__);
}

void VideoOmCfgPresetSetInit()
{
    NeighbourNotice(__func__);
}

namespace {

// A camera-control message as the hook sees it: id, sub id and the two parameters; a message
// carrying a buffer also shows its first word and gives the buffer back, as its owner does.
void CamCtrlMessage(const char *name, JBXV_S_MESSAGE *msg, bool withBuffer)
{
    if (msg == nullptr) {
        return;
    }
    NeighbourCall c = MakeNeighbourCall(name, msg->usMsgID, msg->usSubMsgID, static_cast<int64_t>(msg->ulParam1),
                                        static_cast<int64_t>(msg->ulParam2));
    auto *buffer = reinterpret_cast<uint32_t *>(msg->ulParam1);
    if (withBuffer && buffer != nullptr && msg->ulParam2 >= sizeof(uint32_t)) {
        c.text = std::to_string(buffer[0]);
    }
    (void)NeighbourAnswer(c, 0);
    if (withBuffer && buffer != nullptr) {
        (void)JBXV_ReturnBuffer_FuncLine(buffer, static_cast<uint32_t>(msg->ulParam2), JBXV_BUFFER_QMSG, name,
                                         static_cast<uint32_t>(__LINE__));
    }
}

}  // namespace

void VyraVideoDealCamPlugMsg(JBXV_S_MESSAGE *msg)
{
    CamCtrlMessage(__func__, msg, false);
}

void VyraVideoDealCamCtrlProcessMsg(JBXV_S_MESSAGE *msg)
{
    CamCtrlMessage(__func__, msg, true);
}

void VyraVideoDealCamSavePresetMsg(JBXV_S_MESSAGE *msg)
{
    CamCtrlMessage(__func__, msg, false);
}

void VyraVideoDealCamSetPresetMsg(JBXV_S_MESSAGE *msg)
{
    CamCtrlMessage(__func__, msg, false);
}

void VyraVideoDealCamPixelInfoMsg(JBXV_S_MESSAGE *msg)
{
    CamCtrlMessage(__func__, msg, true);
}

void VyraVideoDealCamParamMsg(JBXV_S_MESSAGE *msg)
{
    CamCtrlMessage(__func__, msg, false);
}
