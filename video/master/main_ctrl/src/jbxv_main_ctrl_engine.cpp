// The input and output engines of the main control, the encoder and decoder stream managers,
// the engine look-ups by port and the two requests that are only logged.
#include <cstring>

#include "main_ctrl_internal.h"
#include "video_master_internal.h"
#include "vyra_video_device_info.h"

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
