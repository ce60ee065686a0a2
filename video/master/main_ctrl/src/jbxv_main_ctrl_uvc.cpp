// The client's UVC output requests: the table of the eight UVC stream numbers, open, set
// parameters, start, stop, close and key frame, each checked here and carried out by the
// input/output logic.
#include <cstring>

#include "main_ctrl_internal.h"
#include "video_master_internal.h"
#include "vyra_video_interface.h"
#include "vyra_video_vio.h"

namespace {

constexpr uint32_t kUvcNum = 8u;
constexpr uint32_t kUvcParamLen = sizeof(VyraVideoUvcParam);
constexpr uint32_t kUvcParamExLen = sizeof(VyraVideoEncParamEx);
constexpr uint32_t kOutOfRange = 11u;

struct UvcEntry {
    uint8_t isUsed;
    uint32_t uvcStmNo;
};
UvcEntry g_mcUvcInfoMgr[kUvcNum];
bool g_mcUvcInited = false;

// Word offsets of the 64-byte UVC parameters.
enum : uint32_t {
    kPortType = 0,
    kMediaType,
    kInEngNo,
    kChannel,
    kFrameRate,
    kWidth,
    kHeight,
    kBitRate,
    kIFrameInterval,
    kMinPQP,
    kMaxPQP,
    kFlags,
    kSpecific, // yuvFormat, compQuality or rtpType
    kProfile,
    kLevel,
    kSliceMode,
};

#define UVC_BAD(...)               \
    do {                           \
        VM_TRACE_ERR(__VA_ARGS__); \
        VM_LOG_ERR(__VA_ARGS__);   \
    } while (0)

bool QpRule(const uint32_t *w)
{
    uint32_t mn = w[kMinPQP];
    uint32_t mx = w[kMaxPQP];
    return mn == 0u || mx == 0u || (mx >= mn && mn <= 51u && mx <= 51u);
}

bool CheckCommon(const uint32_t *w)
{
    if (w[kPortType] >= 3u) {
        UVC_BAD("uvcPortType[%d] is invaild", static_cast<int>(w[kPortType]));
        return false;
    }
    uint32_t m = w[kMediaType];
    if (m != 0u && m != 1u && m != 3u && m != 4u) {
        UVC_BAD("uvcMediaType[%d] is invaild", static_cast<int>(m));
        return false;
    }
    if (w[kInEngNo] > 99u) {
        UVC_BAD("inEngNo[%u] is invaild", w[kInEngNo]);
        return false;
    }
    if (w[kFrameRate] < 1u || w[kFrameRate] > 120u) {
        return false;
    }
    if (w[kBitRate] < 10u || w[kBitRate] > 50000u) {
        UVC_BAD("bitrate[%u] is invaild", w[kBitRate]);
        return false;
    }
    if (w[kWidth] < 120u || w[kWidth] > 7680u) {
        UVC_BAD("width[%u] is invaild", w[kWidth]);
        return false;
    }
    if (w[kHeight] < 90u || w[kHeight] > 4320u) {
        UVC_BAD("height[%d] is invaild", static_cast<int>(w[kHeight]));
        return false;
    }
    return true;
}

bool CheckByMedia(const uint32_t *w)
{
    auto i = [](uint32_t v) { return static_cast<int>(v); };
    switch (w[kMediaType]) {
    case 0u:
        if (w[kSpecific] < 1u || w[kSpecific] > 9u) {
            UVC_BAD("yuvFormat[%d] is invaild", i(w[kSpecific]));
            return false;
        }
        return true;
    case 1u:
        if (w[kSpecific] < 1u || w[kSpecific] > 100u) {
            UVC_BAD("mjpeg compQuality[%d] is invaild", i(w[kSpecific]));
            return false;
        }
        return true;
    case 3u:
        if (w[kSpecific] >= 3u) {
            UVC_BAD("h264Param.rtpType[%d] is invaild", i(w[kSpecific]));
            return false;
        }
        if (w[kProfile] < 66u || w[kProfile] > 100u) {
            UVC_BAD("h264Param.profile[%d] is invaild", i(w[kProfile]));
            return false;
        }
        if (w[kLevel] >= 16u) {
            UVC_BAD("h264Param.level[%d] is invaild", i(w[kLevel]));
            return false;
        }
        if (w[kSliceMode] >= 3u) {
            UVC_BAD("h264Param.sliceMode[%d] is invaild", i(w[kSliceMode]));
            return false;
        }
        if (!QpRule(w)) {
            UVC_BAD("h264Param minPQP[%u] and maxPQP[%u] is invaild", w[kMinPQP], w[kMaxPQP]);
            return false;
        }
        return true;
    default: // 4, the only other value CheckCommon lets through
        if (w[kSpecific] >= 2u) {
            UVC_BAD("h265Param.rtpType[%d] is invaild.", i(w[kSpecific]));
            return false;
        }
        if (w[kProfile] < 1u || w[kProfile] > 3u) {
            UVC_BAD("h265Param.profile[%d] is invaild.", i(w[kProfile]));
            return false;
        }
        if (w[kLevel] >= 27u) {
            UVC_BAD("h265Param.level[%d] is invaild.", i(w[kLevel]));
            return false;
        }
        if (w[kSliceMode] >= 3u) {
            UVC_BAD("h265Param.sliceMode[%d] is invaild.", i(w[kSliceMode]));
            return false;
        }
        if (!QpRule(w)) {
            UVC_BAD("h265Param minPQP[%u] and maxPQP[%u] is invaild", w[kMinPQP], w[kMaxPQP]);
            return false;
        }
        return true;
    }
}

// The common checks of the methods after open: 0 to go on, else the result.
bool InRange(uint32_t uvcStmNo)
{
    if (uvcStmNo >= kUvcNum) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "uvcStmNo", uvcStmNo, "UVC_MAX_STM_NUM", kUvcNum);
        return false;
    }
    return true;
}

bool Used(uint32_t uvcStmNo)
{
    if (g_mcUvcInfoMgr[uvcStmNo].isUsed == 1u) {
        return true;
    }
    VM_TRACE_ERR("%s is Invalid![0x%x][0x%x]", "g_mcUvcInfoMgr[uvcStmNo].isUsed",
                 static_cast<uint32_t>(g_mcUvcInfoMgr[uvcStmNo].isUsed), 1u);
    return false;
}

// The stream number of a start, stop or close: 11 out of range, else 1 or 0 from the method.
void SimpleRequest(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, const char *name,
                   uint32_t (*method)(uint32_t))
{
    uint32_t n = header->ulParam1;
    VM_LOG_INFO("%s: uvcStmNo[%u]", name, n);
    uint32_t result = 0u;
    if (n >= kUvcNum) {
        VM_LOG_ERR("uvcStmNo[%u] is invaild", n);
        result = kOutOfRange;
    } else {
        result = method(n) != 0u ? 1u : 0u;
    }
    if (JbxvMcIsSync(msg)) {
        JbxvMcReplyResult(msg, result);
    }
}

}  // namespace

void McUvcInit()
{
    if (g_mcUvcInited) {
        return;
    }
    std::memset(g_mcUvcInfoMgr, 0, sizeof g_mcUvcInfoMgr);
    for (uint32_t i = 0; i < kUvcNum; ++i) {
        g_mcUvcInfoMgr[i].uvcStmNo = i;
    }
    if (VIO_SetUvcInit() != 0u) {
        VM_TRACE_ERR("Set UVC callback faied.");
    }
    g_mcUvcInited = true;
}

void McUvcSeamReset()
{
    g_mcUvcInited = false;
}

uint32_t VideoServer::VyraVideoUvcOpen(uint32_t *uvcStmNo)
{
    if (uvcStmNo == nullptr) {
        VM_TRACE_ERR("uvcStmNo is null!");
        return 1u;
    }
    for (UvcEntry &e : g_mcUvcInfoMgr) {
        if (e.isUsed == 0u) {
            *uvcStmNo = e.uvcStmNo;
            e.isUsed = 1u;
            VM_LOG_INFO("VyraVideoUvcOpen: uvcStmNo[%u]", e.uvcStmNo);
            // The number stays taken even when the logic cannot open the port.
            return VIO_OpenUVCPort(e.uvcStmNo);
        }
    }
    VM_TRACE_ERR("All uvcStmNos have been used.");
    VM_LOG_ERR("All uvcStmNos have been used.");
    return 1u;
}

uint32_t VideoServer::VyraVideoUvcSetStmParam(uint32_t uvcStmNo, const VyraVideoUvcParam *param)
{
    if (param == nullptr) {
        UVC_BAD("%s is NULL!", "uvcParam");
        return 1u;
    }
    uint32_t w[kUvcParamLen / 4u];
    std::memcpy(w, param, sizeof w);
    VM_LOG_INFO("VyraVideoUvcSetStmParam: uvcStmNo[%u] w[%u] h[%u] f[%u]", uvcStmNo, w[kWidth], w[kHeight],
                w[kFrameRate]);
    if (!InRange(uvcStmNo) || !Used(uvcStmNo)) {
        return 1u;
    }
    return VIO_SetUVCParam(uvcStmNo, param);
}

uint32_t VideoServer::VyraVideoUvcSetStmParamEx(uint32_t uvcStmNo, const VyraVideoEncParamEx *param)
{
    if (param == nullptr) {
        UVC_BAD("%s is NULL!", "uvcParam");
        return 1u;
    }
    VM_LOG_INFO("VyraVideoUvcSetStmParamEx: uvcStmNo[%u] adaptMode[%d]", uvcStmNo, static_cast<int>(param->adaptMode));
    if (!InRange(uvcStmNo) || !Used(uvcStmNo)) {
        return 1u;
    }
    return VIO_SetUVCParamEx(uvcStmNo, param);
}

uint32_t VideoServer::VyraVideoUvcStartStream(uint32_t uvcStmNo)
{
    VM_LOG_INFO("VyraVideoUvcStartStream: uvcStmNo[%u]", uvcStmNo);
    if (!InRange(uvcStmNo) || !Used(uvcStmNo)) {
        return 1u;
    }
    return VIO_StartUVCStm(uvcStmNo);
}

uint32_t VideoServer::VyraVideoUvcStopStream(uint32_t uvcStmNo)
{
    VM_LOG_INFO("VyraVideoUvcStopStream: uvcStmNo[%u]", uvcStmNo);
    if (!InRange(uvcStmNo)) {
        return 1u;
    }
    if (g_mcUvcInfoMgr[uvcStmNo].isUsed != 1u) {
        VM_TRACE_WARN("The UVC has been stopped, uvcStmNo[%u].", uvcStmNo);
        return 0u;
    }
    uint32_t rc = VIO_StopUVCStm(uvcStmNo);
    if (rc != 0u) {
        VM_TRACE_ERR("Stop uvc port fail, uvcStmNo[%u]", uvcStmNo);
    }
    return rc;
}

uint32_t VideoServer::VyraVideoUvcForceKeyFrame(uint32_t uvcStmNo)
{
    if (!InRange(uvcStmNo)) {
        return 1u;
    }
    if (g_mcUvcInfoMgr[uvcStmNo].isUsed != 1u) {
        VM_TRACE_WARN("The UVC has been closed, uvcStmNo[%u].", uvcStmNo);
        return 1u;
    }
    uint32_t rc = VIO_UvcReqIFrame(uvcStmNo);
    if (rc != 0u) {
        VM_TRACE_ERR("UVC requst I frame failed, uvcStmNo[%u]", uvcStmNo);
    }
    return rc;
}

uint32_t VideoServer::VyraVideoUvcClose(uint32_t uvcStmNo)
{
    VM_LOG_INFO("VyraVideoUvcClose: uvcStmNo[%u]", uvcStmNo);
    if (!InRange(uvcStmNo)) {
        return 1u;
    }
    if (g_mcUvcInfoMgr[uvcStmNo].isUsed != 1u) {
        VM_TRACE_WARN("The UVC has been closed, uvcStmNo[%u].", uvcStmNo);
        return 0u;
    }
    g_mcUvcInfoMgr[uvcStmNo].isUsed = 0u;
    uint32_t rc = VIO_CloseUVCPort(uvcStmNo);
    if (rc != 0u) {
        VM_TRACE_ERR("Close uvc port fail, uvcStmNo[%u]", uvcStmNo);
    }
    return rc;
}

uint32_t VyraVideoCloseAllUvcPort()
{
    VM_LOG_INFO("close all uvc port");
    uint32_t rc = 0u;
    for (uint32_t i = 0; i < kUvcNum; ++i) {
        (void)VideoServer::VyraVideoUvcStopStream(i);
        rc = VideoServer::VyraVideoUvcClose(i);
    }
    return rc;
}

void VideoDealOpenUvcPort(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    uint32_t n = kUvcNum;
    uint32_t result = VideoServer::VyraVideoUvcOpen(&n);
    VM_LOG_INFO("VideoDealOpenUvcPort: uvcStmNo[%u]", n);
    if (result != 0u) {
        VM_TRACE_ERR("VyraVideoUvcOpen failed");
    }
    VyraVideoNorthMsgHeader reply;
    std::memset(&reply, 0, sizeof reply);
    reply.uwSubMsgID = static_cast<uint16_t>(result);
    reply.ulParam1 = n;
    VideoSyncMsgResponse(msg, &reply, &n, sizeof n);
}

void VideoDealSetUvcParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    if (body == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "data");
        return;
    }
    uint32_t n = header->ulParam1;
    uint32_t result = 0u;
    uint32_t w[kUvcParamLen / 4u] = {};
    if (bodyLen != kUvcParamLen) {
        VM_TRACE_ERR("VideoDealSetUvcParam dataLen=%u, requiredLen=%zu", bodyLen, static_cast<size_t>(kUvcParamLen));
        result = 1u;
    } else if (n >= kUvcNum) {
        VM_LOG_ERR("uvcStmNo[%u] is invaild", n);
        result = kOutOfRange;
    } else {
        std::memcpy(w, body, sizeof w);
        if (!CheckCommon(w) || !CheckByMedia(w)) {
            VM_LOG_ERR("uvcParam include bad param, uvcStmNo[%u]", n);
            result = 1u;
        } else {
            VM_LOG_INFO("VideoDealSetUvcParam: uvcStmNo[%u] inEngNo[%u] width[%u] height[%u] framerate[%u] "
                        "bitrate[%u] minPQP[%u] maxPQP[%u]",
                        n, w[kInEngNo], w[kWidth], w[kHeight], w[kFrameRate], w[kBitRate], w[kMinPQP], w[kMaxPQP]);
            VyraVideoUvcParam param;
            std::memcpy(&param, w, sizeof param);
            result = VideoServer::VyraVideoUvcSetStmParam(n, &param) != 0u ? 1u : 0u;
        }
    }
    if (JbxvMcIsSync(msg)) {
        JbxvMcReplyResult(msg, result);
    }
}

void VideoDealSetUvcParamEx(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    if (body == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "data");
        return;
    }
    uint32_t n = header->ulParam1;
    uint32_t result = 0u;
    if (bodyLen != kUvcParamExLen) {
        VM_TRACE_ERR("VideoDealSetUvcParamEx dataLen=%u, requiredLen=%zu", bodyLen,
                     static_cast<size_t>(kUvcParamExLen));
        result = 1u;
    } else if (n >= kUvcNum) {
        VM_LOG_ERR("uvcStmNo[%u] is invaild", n);
        result = kOutOfRange;
    } else {
        VyraVideoEncParamEx ex;
        std::memcpy(&ex, body, sizeof ex);
        if (ex.rcMode >= 5u) {
            VM_LOG_ERR("Invalid rcMode [%u]", ex.rcMode);
            VM_LOG_ERR("uvcParam include bad extra param, uvcStmNo[%u]", n);
            result = 1u;
        } else {
            VM_LOG_INFO("VideoDealSetUvcParamEx: uvcStmNo[%u] lineBdw[%u] rtpFlowCtrlMode[%u] rcMode[%u] "
                        "enAuxDelay[%u] enSkipFrame[%u] enSurperFr[%u] adaptMode[%d]",
                        n, ex.lineBdw, ex.FlowCtrlMode, ex.rcMode, static_cast<uint32_t>(ex.enAuxDelay),
                        static_cast<uint32_t>(ex.SkipFrame), static_cast<uint32_t>(ex.enSurperFr),
                        static_cast<int>(ex.adaptMode));
            result = VideoServer::VyraVideoUvcSetStmParamEx(n, &ex) != 0u ? 1u : 0u;
        }
    }
    if (JbxvMcIsSync(msg)) {
        JbxvMcReplyResult(msg, result);
    }
}

void VideoDealStartUvcStm(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        SimpleRequest(msg, header, "VideoDealStartUvcStm", VideoServer::VyraVideoUvcStartStream);
    }
}

void VideoDealStopUvcStm(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        SimpleRequest(msg, header, "VideoDealStopUvcStm", VideoServer::VyraVideoUvcStopStream);
    }
}

void VideoDealCloseUvcPort(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        SimpleRequest(msg, header, "VideoDealCloseUvcPort", VideoServer::VyraVideoUvcClose);
    }
}

void VideoDealForceKeyFrame(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    uint32_t result = VideoServer::VyraVideoUvcForceKeyFrame(header->ulParam1);
    if (JbxvMcIsSync(msg)) {
        JbxvMcReplyResult(msg, result);
    }
}
