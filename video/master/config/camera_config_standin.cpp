// Stand-in for the camera configuration store until issue 190 (camera configuration) builds it
// and replaces this file: the preset and other video items of the store (answering 0) and the
// preset work of task VDM (giving back the buffers its messages carry).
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

constexpr uint32_t kPresetInUseIndex = 6u;

}  // namespace

int VideoConfigGetMainSrcPort(uint32_t *port)
{
    uint32_t v = 0u;
    if (port == nullptr || VyraVideoStringGet("Mediactrl.Vi.mainStreamSrc", &v, 1u) != 0) {
        return 1;
    }
    *port = v;
    return 0;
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

int CamBootInitSetInitPos(const VideoCamInfo *cam)
{
    NeighbourCall c = MakeNeighbourCall("CamBootInitSetInitPos", cam->viPort, cam->camCtrlId);
    return NeighbourAnswer(c, 0);
}

int JBXV_CodecSetAuxPageDetect(uint32_t on)
{
    NeighbourCall c = MakeNeighbourCall("JBXV_CodecSetAuxPageDetect", on);
    return NeighbourAnswer(c, 0);
}

void VyraVideoSetInnerCamCorrectionParam()
{
    NeighbourNotice(__func__);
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

