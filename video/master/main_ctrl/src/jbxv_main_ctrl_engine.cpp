// The input and output engines of the main control, the encoder and decoder stream managers,
// the engine look-ups by port and the two requests that are only logged.
#include <cstring>

#include "main_ctrl_internal.h"
#include "video_master_internal.h"
#include "vyra_os_queue.h"
#include "vyra_video_device_info.h"
#include "vyra_video_vio.h"

namespace {

VideoInEngine g_inEng[VIDEO_IN_ENG_NUM];
VideoOutEngine g_outEng[VIDEO_OUT_ENG_NUM];

struct StmManager {
    uint32_t stream;  // 255: none
    uint32_t engine;  // 100 (input) or 65 (output): none
};
StmManager g_encStm[VIDEO_ENC_STM_MGR_NUM];
StmManager g_decStm[VIDEO_DEC_STM_MGR_NUM];

bool InPortPresent(uint32_t port)
{
    const VideoChipPortInfo *info = GetChipPortInfo();
    return info != nullptr && port < VIDEO_VI_PORT_NUM && info->viPort[port].support;
}

bool OutPortPresent(uint32_t port)
{
    const VideoChipPortInfo *info = GetChipPortInfo();
    return info != nullptr && port < VIDEO_VO_PORT_NUM && info->voPort[port].support;
}

}  // namespace

VideoInEngine *VideoInEngineAt(uint32_t engNo)
{
    return &g_inEng[engNo];
}

VideoOutEngine *VideoOutEngineAt(uint32_t engNo)
{
    return &g_outEng[engNo];
}

uint32_t VideoInEngInit(void)
{
    for (uint32_t i = 0u; i < VIDEO_IN_ENG_NUM; ++i) {
        std::memset(&g_inEng[i], 0, sizeof g_inEng[i]);
        g_inEng[i].engNo = i;
        g_inEng[i].boundPort = VIDEO_IN_ENG_NUM;
        g_inEng[i].field23 = 23u;
        g_inEng[i].encStm = 255u;
    }
    VM_TRACE_INFO("VideoInEngInit success!");
    return 0u;
}

uint32_t VideoOutEngInit(void)
{
    for (uint32_t i = 0u; i < VIDEO_OUT_ENG_NUM; ++i) {
        std::memset(&g_outEng[i], 0, sizeof g_outEng[i]);
        g_outEng[i].engNo = i;
        g_outEng[i].field65 = VIDEO_OUT_ENG_NUM;
        g_outEng[i].field15 = 15u;
    }
    VM_TRACE_INFO("VideoOutEngInit success!");
    return 0u;
}

namespace {
VideoEncSlot g_encSlots[VIDEO_ENC_SLOT_NUM];
VideoDecSlot g_decSlots[VIDEO_DEC_SLOT_NUM];
}  // namespace

VideoDecSlot *VideoDecSlotOf(uint32_t decStmNo)
{
    return decStmNo < VIDEO_DEC_SLOT_NUM ? &g_decSlots[decStmNo] : nullptr;
}

VideoEncSlot *VideoEncSlotOf(uint32_t encStmNo)
{
    if (encStmNo < VIDEO_ENC_STM_FIRST || encStmNo >= VIDEO_ENC_STM_FIRST + VIDEO_ENC_SLOT_NUM) {
        return nullptr;
    }
    return &g_encSlots[encStmNo - VIDEO_ENC_STM_FIRST];
}

uint32_t JBXV_GetEncIsStart(uint32_t encoder)
{
    // Callers name the encoder by its stream number (96 to 107) or by its slot (0 to 11); the two
    // ranges cannot be confused. Anything else has no slot and reads as not started.
    const uint32_t stream = encoder < VIDEO_ENC_SLOT_NUM ? encoder + VIDEO_ENC_STM_FIRST : encoder;
    const VideoEncSlot *slot = VideoEncSlotOf(stream);
    return slot != nullptr ? __atomic_load_n(&slot->started, __ATOMIC_RELAXED) : 0u;
}

uint32_t VideoInitOutPortInfo(VyraVideoOutPortInfo *info)
{
    if (info == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "portInfo");
        return 1u;
    }
    // An output nobody configured: no port, no name, no capabilities or control parameters.
    std::memset(info, 0, sizeof *info);
    info->videoPort = VIDEO_OUT_ENG_NUM;
    return 0u;
}

uint32_t VideoInitOutPortParam(VyraVideoOutPortParam *param)
{
    if (param == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "portParam");
        return 1u;
    }
    // An output nobody configured yet: 4K at 30 frames, the wide gamut, standard range, the
    // default colour space and depth.
    param->frameRate = 30u;
    param->width = 3840u;
    param->height = 2160u;
    param->colorGamut = 1u;
    param->dynamicRange = 0u;
    param->colorSpace = 3u;
    param->colorDepth = 2u;
    return 0u;
}

void VideoEncStmManagerInit(void)
{
    for (StmManager &m : g_encStm) {
        m = StmManager{255u, VIDEO_IN_ENG_NUM};
    }
}

void VideoDecStmManagerInit(void)
{
    for (StmManager &m : g_decStm) {
        m = StmManager{255u, VIDEO_OUT_ENG_NUM};
    }
}

uint32_t VideoGetInEngNoByViPort(uint32_t viPort, uint32_t *inEngNo)
{
    if (inEngNo == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "inEngNo");
        VM_LOG_ERR("%s is NULL!", "inEngNo");
        return 1u;
    }
    if (viPort >= VIDEO_IN_ENG_NUM) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "viPort", viPort, "VIDEO_VI_PORT_NUM", VIDEO_IN_ENG_NUM);
        return 3u;
    }
    if (!InPortPresent(viPort)) {
        VM_TRACE_ERR("viPort %u", viPort);
        return 5u;
    }
    VideoInEngine &eng = g_inEng[viPort];
    if (eng.state == 1u) {
        VM_TRACE(JBXV_TRACE_WARN, "in port[%u] is already open", viPort);
    }
    *inEngNo = eng.engNo;
    eng.state = 1u;
    eng.openPort = viPort;
    return 0u;
}

uint32_t VideoGetOutEngNoByVoPort(uint32_t voPort, uint32_t *outEngNo)
{
    if (outEngNo == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "outEngNo");
        VM_LOG_ERR("%s is NULL!", "outEngNo");
        return 1u;
    }
    if (voPort >= VIDEO_OUT_ENG_NUM) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "voPort", voPort, "VIDEO_VO_PORT_NUM", VIDEO_OUT_ENG_NUM);
        return 3u;
    }
    if (!OutPortPresent(voPort)) {
        VM_TRACE_ERR("voPort %u", voPort);
        return 5u;
    }
    VideoOutEngine &eng = g_outEng[voPort];
    if (eng.state == 1u) {
        VM_TRACE(JBXV_TRACE_WARN, "out port[%u] is already open", voPort);
    }
    *outEngNo = eng.engNo;
    eng.state = 1u;
    eng.openPort = voPort;
    return 0u;
}

namespace {

void LogOnly(TagMsgBlock *msg, const VyraVideoNorthMsgHeader *header)
{
    if (msg == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "inMsg");
        return;
    }
    if (header == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "jbxvMsg");
        return;
    }
    VM_LOG_ERR("recv north cmd, selectport = %u, mode = %d", header->ulParam1, static_cast<int>(header->ulParam2));
}

}  // namespace

void VideoDealSelectViPort(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t)
{
    LogOnly(msg, header);
}

void VideoDealOpenCloseVoPort(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t)
{
    LogOnly(msg, header);
}

uint32_t VideoServer::VyraVideoGetSnapshot(const VyraVideoSnapshotParam *param, uint32_t param2, uint32_t handle)
{
    if (param == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "param");
        VM_LOG_ERR("%s is NULL!", "param");
        return 2u;
    }
    if (param->captureType > 3u) {
        return 2u;
    }
    VM_LOG_INFO("inputId[%u], captureType[%d], taskId[%u], appName[%s], width[%u], height[%u] format[%d], "
                "ShmMemType[%d]",
                param->inputId, static_cast<int>(param->captureType), param->taskId, param->appName, param->width,
                param->height, static_cast<int>(param->format), static_cast<int>(param2));
    uint8_t isApp = param->captureType == 2u ? 1u : 0u;
    return VIO_GetLabelCaptureImg(isApp, param, param2, handle) != 0u ? 1u : 0u;
}

void VideoDealGetSnapshot(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body, uint32_t bodyLen)
{
    VM_TRACE_INFO("Receive VYRA_VIDEO_MSG_GET_SNAPSHOT, snap begin!");
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    if (body == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "data");
        return;
    }
    // The record is read only when the body holds all of it, from a copy whose application
    // name always ends within its field.
    if (bodyLen < sizeof(VyraVideoSnapshotParam)) {
        VM_TRACE_ERR("msg[%u] data error, dataLen[%u]", static_cast<unsigned>(header->msgId), bodyLen);
        if (JbxvMcIsSync(msg)) {
            JbxvMcReplyResult(msg, 2u);
        }
        return;
    }
    VyraVideoSnapshotParam param;
    std::memcpy(&param, body, sizeof param);
    param.appName[sizeof param.appName - 1u] = '\0';
    uint32_t handle = header->ulParam1;
    if (OsShmAdvancedInitQueue(handle, VYRA_VIDEO_PROC_NAME) != 0) {
        VM_LOG_ERR("OsShmAdvancedInitQueue QueHandle[%u] fail", handle);
        return;
    }
    uint32_t result = VideoServer::VyraVideoGetSnapshot(&param, header->ulParam2, handle);
    (void)OsShmAdvancedDestroyQueue(handle, VYRA_VIDEO_PROC_NAME);
    if (JbxvMcIsSync(msg)) {
        JbxvMcReplyResult(msg, result);
    }
}
