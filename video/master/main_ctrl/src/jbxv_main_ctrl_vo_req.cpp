// The client's output-port requests: the ports of the device, opening an output engine, its
// parameters to the input/output logic and the device manager, its picture layout (with the
// wireless and main-stream sources), its queue, default image, start, stop and close. VCTL only.
#include <cstring>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "main_ctrl_internal.h"
#include "video_master_internal.h"
#include "vyra_video_device_info.h"
#include "vyra_video_vdm_interface.h"
#include "vyra_video_vio.h"

namespace {

constexpr uint32_t kNoEngine = 65u;
constexpr uint32_t kParamLen = sizeof(VyraVideoOutPortParam);
constexpr uint32_t kOffsetLen = 8u;
constexpr uint32_t kSrcLen = sizeof(VyraVideoOutMultiPic);
constexpr uint32_t kSubPicLen = 164u;
constexpr uint32_t kMaxPics = 25u;
constexpr uint32_t kPathScan = 1024u;
constexpr uint32_t kWirelessEngine = 20u;
constexpr uint32_t kMainStreamEngine = 18u;

static_assert(sizeof(VyraVideoOutPortParam) == kParamLen, "output parameters on the wire");
static_assert(sizeof(VyraVideoOutMultiPic) == kSrcLen, "output layout on the wire");

std::shared_mutex g_queHandleMutex;
std::map<uint32_t, uint32_t> g_queueMap;  // queue id -> output engine
JbxvMcVoCalls g_vo{};

uint32_t U32(const uint8_t *p, size_t off)
{
    uint32_t v = 0u;
    std::memcpy(&v, p + off, sizeof v);
    return v;
}

void Reply(TagMsgBlock *msg, uint32_t result, const void *data, uint32_t len)
{
    VyraVideoNorthMsgHeader reply;
    std::memset(&reply, 0, sizeof reply);
    reply.uwSubMsgID = static_cast<uint16_t>(result);
    VideoSyncMsgResponse(msg, &reply, len != 0u ? data : nullptr, len);
}

void ReplyIfSync(TagMsgBlock *msg, uint32_t result)
{
    if (JbxvMcIsSync(msg)) {
        JbxvMcReplyResult(msg, result);
    }
}

bool EngineOpen(uint32_t outEngNo)
{
    return VideoOutEngineAt(outEngNo)->state == 1u;
}

// Another CPU of the terminal owns the output engine.
bool OwnedElsewhere(uint32_t outEngNo, int *rc)
{
    uint32_t cpu = 0u;
    *rc = QueryCpuIdByPort(false, outEngNo, &cpu);
    return *rc == 0 && cpu != JBXV_GetLocalCpuId();
}

// A rectangle {x, y, width, height} within 3840 on each side.
bool CheckBaseParam(const uint8_t *r)
{
    const uint32_t x = U32(r, 0);
    const uint32_t y = U32(r, 4);
    const uint32_t w = U32(r, 8);
    const uint32_t h = U32(r, 12);
    if (w > 3840u || h > 3840u) {
        VM_LOG_ERR("CheckBaseParam failed width[%u] height[%u]", w, h);
        return false;
    }
    if (x > 3840u - w || y > 3840u - h) {
        VM_LOG_ERR("CheckBaseParam failed x[%u] y[%u]", x, y);
        return false;
    }
    return true;
}

}  // namespace

JbxvMcVoCalls &JbxvMcSeamVoCalls()
{
    return g_vo;
}

uint32_t JbxvMcQueueEngine(uint32_t queueId, bool remove)
{
    std::unique_lock<std::shared_mutex> lock(g_queHandleMutex);
    const auto it = g_queueMap.find(queueId);
    if (it == g_queueMap.end()) {
        return kNoEngine;
    }
    const uint32_t engine = it->second;
    if (remove) {
        g_queueMap.erase(it);
    }
    return engine;
}

void JbxvMcSeamResetQueueMap()
{
    std::unique_lock<std::shared_mutex> lock(g_queHandleMutex);
    g_queueMap.clear();
}

uint32_t VideoCheckFullSubPicParam(const uint8_t *p)
{
    const uint32_t mode1 = U32(p, 24);
    const uint32_t mode2 = U32(p, 32);
    if (mode1 > 4u) {
        VM_LOG_ERR("CheckFullSubPicParam failed i[%d], value[%d]", 0, static_cast<int>(mode1));
        return 2u;
    }
    if (mode2 > 5u) {
        VM_LOG_ERR("CheckFullSubPicParam failed i[%d], value[%d]", 1, static_cast<int>(mode2));
        return 2u;
    }
    if (U32(p, 16) > 3840u || U32(p, 20) > 3840u) {
        VM_LOG_ERR("CheckFullSubPicParam failed width[%u], height[%u]", U32(p, 16), U32(p, 20));
        return 2u;
    }
    if (U32(p, 0) > 1u) {
        VM_LOG_ERR("CheckFullSubPicParam failed decFlag[%d]", static_cast<int>(U32(p, 0)));
        return 2u;
    }
    const uint32_t ra = U32(p, 36);
    if (ra != 0u && ra != 90u && ra != 180u && ra != 270u) {
        VM_LOG_ERR("CheckFullSubPicParam failed rotationAngle[%d]", static_cast<int>(ra));
        return 2u;
    }
    return CheckBaseParam(p + 40) && CheckBaseParam(p + 56) ? 0u : 2u;
}

uint32_t VideoServer::VyraVideoGetVoCount(uint32_t *count)
{
    uint32_t n = 0u;
    for (uint32_t p = 0; p < VIDEO_OUT_PORT_NUM; ++p) {
        n += VideoOutPortRecordAt(p)->present != 0u ? 1u : 0u;
    }
    *count = n;
    VM_LOG_INFO("Get vo count success, count[%d]", static_cast<int>(n));
    return 0u;
}

uint32_t VideoServer::VyraVideoGetVoPort(VyraVideoOutPortInfo *ports, uint32_t count)
{
    uint32_t filled = 0u;
    for (uint32_t p = 0; p < VIDEO_OUT_PORT_NUM && filled < count; ++p) {
        if (VideoOutPortRecordAt(p)->present != 0u) {
            const VyraVideoOutPortInfo &info = *VideoOutPortCfgInfoAt(p);
            ports[filled] = info;
            // The port's link as it is now, as its plug notices carry it: a client that asks after
            // a plug notice it could not take yet (its notice function is set after it registered)
            // learns the display is connected from the answer.
            ports[filled++].linkState = static_cast<int32_t>(VideoOutPortRecordAt(p)->plug);
            VM_TRACE_INFO("voPort[%u] portType[%d] isBindVi[%d] bandPort[%d] stmT[%u]", p,
                          static_cast<int>(info.portType), static_cast<int>(info.isSlavePort),
                          static_cast<int>(info.pciePort), static_cast<uint32_t>(info.streamType));
        }
    }
    return 0u;
}

uint32_t VideoServer::VyraVideoVoEnable(uint32_t voPort, bool enable)
{
    if (voPort >= VIDEO_OUT_PORT_NUM) {
        return 3u;
    }
    if (VideoOutPortRecordAt(voPort)->present == 0u) {
        VM_LOG_ERR("voPort[%u] is not supported", voPort);
        return 3u;
    }
    const int rc = VideoEnableVoPort(voPort, enable);
    VM_LOG_INFO("VideoEnableVoPort voPort[%u] enable[%d] ret[%d]", voPort, enable ? 1 : 0, rc);
    return 0u;
}

uint32_t VideoServer::VyraVideoVoOpen(uint32_t voPort, uint32_t *outEngNo)
{
    VM_TRACE_INFO("OpenVoPort[%d]", static_cast<int>(voPort));
    if (voPort >= VIDEO_OUT_PORT_NUM) {
        VM_LOG_ERR("%s (%u) exceeds the limit (%s)(%u)!", "voPort", voPort, "VIO_E_OUT_ENG_INDEX_BUTT",
                   VIDEO_OUT_PORT_NUM);
        return 3u;
    }
    if (VideoOutPortRecordAt(voPort)->present == 0u) {
        VM_LOG_ERR("voPort[%u] is not supported", voPort);
        return 3u;
    }
    const uint32_t mapped = VideoGetOutEngNoByVoPort(voPort, outEngNo);
    if (mapped != 0u) {
        return mapped;
    }
    if (!IsOrrin3w()) {
        int rc = 0;
        if (OwnedElsewhere(*outEngNo, &rc)) {
            VM_LOG_INFO("no need to open voPort[%u] outEngNo[%u]", voPort, *outEngNo);
            return 0u;
        }
        if (rc != 0) {
            return static_cast<uint32_t>(rc);
        }
    }
    (void)VideoOpenVoPort(voPort);
    VM_LOG_INFO("OpenVoPort[%d] success, outEngNo[%u]", static_cast<int>(voPort), *outEngNo);
    return 0u;
}

uint32_t VideoServer::VyraVideoVoSetParam(uint32_t outEngNo, const VyraVideoOutPortParam *p)
{
    if (outEngNo >= VIDEO_OUT_PORT_NUM) {
        VM_LOG_ERR("%s (%u) exceeds the limit (%s)(%u)!", "outEngNo", outEngNo, "VIO_E_OUT_ENG_INDEX_BUTT",
                   VIDEO_OUT_PORT_NUM);
        return 3u;
    }
    if (!EngineOpen(outEngNo)) {
        return 7u;
    }
    if (p->frameRate > 120u || p->width < 120u || p->width > 7680u || p->height < 90u || p->height > 4320u ||
        p->colorGamut > 2u || p->dynamicRange > 1u || p->colorSpace > 3u || p->colorDepth > 5u) {
        VM_LOG_ERR("VoSet failed! fr[%u] width[%u] height[%u] depth[%d] dr[%d] cg[%d] cs[%d]", p->frameRate, p->width,
                   p->height, static_cast<int>(p->colorDepth), static_cast<int>(p->dynamicRange),
                   static_cast<int>(p->colorGamut), static_cast<int>(p->colorSpace));
        return 2u;
    }
    VideoOutPortRecord *rec = VideoOutPortRecordAt(outEngNo);
    rec->northParam = *p;
    rec->param = VideoOutPortParamRecord{p->frameRate,   p->width,      p->height,    p->colorGamut,
                                         p->dynamicRange, p->colorSpace, p->colorDepth};
    VIO_S_VO_PORT_PARAM vio;
    std::memset(&vio, 0, sizeof vio);
    vio.bEnable = 1u;
    vio.ucFormat = 77u;
    vio.ucFramerate = static_cast<uint8_t>(p->frameRate & 0xFFu);
    vio.uwAdaptMode = 1u;
    vio.udwPortMode = 10u;
    vio.bIsPlug = 1u;
    vio.udwColorDepth = 2u;
    vio.udwWidth = p->width;
    vio.udwHeight = p->height;
    vio.portStatus = 2u;
    vio.colorSpace = p->colorSpace;
    vio.colorGamut = 1u;
    VyraVideoVdmInfo vdm1{};
    VyraVideoVdmInfo vdm2{};
    vdm1.width = static_cast<uint16_t>(p->width);
    vdm1.height = static_cast<uint16_t>(p->height);
    vdm1.fps = static_cast<uint8_t>(p->frameRate);
    if (VideoGetVoVdmInfo(outEngNo, &vdm1, &vdm2) == 0) {
        vio.udwPortMode = vdm2.mode;
        vio.colorSpace = vdm2.colorSpace;
    }
    (void)VIO_SetVoParam(outEngNo, &vio);
    int rc = 0;
    if (OwnedElsewhere(outEngNo, &rc)) {
        VM_LOG_INFO("No need to set outEngNo[%u]", outEngNo);
        return 0u;
    }
    // {u16 width; u16 height; u8 frame rate; u32 not the reserved flag; u8 the reserved byte}.
    uint8_t dev[16] = {};
    const uint16_t wh[2] = {static_cast<uint16_t>(p->width), static_cast<uint16_t>(p->height)};
    std::memcpy(dev, wh, sizeof wh);
    dev[4] = static_cast<uint8_t>(p->frameRate);
    const uint32_t notFlag = p->reservedFlag == 0u ? 1u : 0u;
    std::memcpy(dev + 8, &notFlag, sizeof notFlag);
    dev[12] = p->reservedByte;
    (void)VideoSetVoParam(outEngNo, dev);
    return 0u;
}

uint32_t VideoServer::VyraVideoVoGetParam(uint32_t outEngNo, VyraVideoOutPortParam *p)
{
    VM_LOG_INFO("Get vo param, outEngNo[%u]", outEngNo);
    if (outEngNo >= VIDEO_OUT_PORT_NUM) {
        return 3u;
    }
    if (!EngineOpen(outEngNo)) {
        return 7u;
    }
    *p = VideoOutPortRecordAt(outEngNo)->northParam;
    return 0u;
}

uint32_t VideoServer::VyraVideoVoSetQueHandle(uint32_t outEngNo, uint32_t queId)
{
    VM_LOG_INFO("Set vo queue id, outEngNo[%u] queId[%#x]", outEngNo, queId);
    if (outEngNo >= VIDEO_OUT_PORT_NUM) {
        return 3u;
    }
    if (!EngineOpen(outEngNo)) {
        VM_LOG_ERR("outEngNo[%u] do not been opend", outEngNo);
        return 7u;
    }
    VideoOutPortRecordAt(outEngNo)->queueId = queId;
    std::unique_lock<std::shared_mutex> lock(g_queHandleMutex);
    (void)g_queueMap.emplace(queId, outEngNo);
    VM_LOG_INFO("Set vo queue id success, outEngNo[%u] queId[%#x]", outEngNo, queId);
    return 0u;
}

void VyraVideoVoSetSrcPrint(uint32_t outEngNo, const VyraVideoOutMultiPic *pic)
{
    if (pic == nullptr) {
        return;
    }
    if (pic->picNum == 0u) {
        VM_LOG_INFO("out[%u] clear all pic", outEngNo);
        return;
    }
    const auto *raw = reinterpret_cast<const uint8_t *>(pic);
    const uint32_t n = pic->picNum < kMaxPics ? pic->picNum : kMaxPics;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t *sub = raw + 4 + i * kSubPicLen;
        const uint8_t *base = sub + 20;
        const uint8_t *comb = sub + 92;
        uint64_t winId = 0u;
        std::memcpy(&winId, base + 8, sizeof winId);  // the source's window, 8 bytes
        // The layout (position, size, layer), the base picture's source and its cut, then the
        // combined picture's source.
        VM_LOG_INFO("SetVoSrc out[%u] picId[%u] [%u-%u-%u-%u-%u-%u-%u-%u-[winId=%llu]-%u-%u-%u-%u-%u-%u-%u-%u-%u]",
                    outEngNo, i, U32(sub, 0), U32(sub, 4), U32(sub, 8), U32(sub, 12), U32(sub, 16), U32(base, 0),
                    U32(base, 4), U32(base, 36), static_cast<unsigned long long>(winId), U32(base, 16),
                    U32(base, 20), U32(base, 24), U32(base, 32), U32(base, 40), U32(base, 44), U32(base, 48),
                    U32(base, 52), U32(comb, 4));
    }
}

uint32_t VideoServer::VyraVideoVoSetSrc(uint32_t outEngNo, const VyraVideoOutMultiPic *pic)
{
    if (outEngNo >= VIDEO_OUT_PORT_NUM) {
        VM_LOG_ERR("%s (%u) exceeds the limit (%s)(%u)!", "outEngNo", outEngNo, "VIO_E_OUT_ENG_INDEX_BUTT",
                   VIDEO_OUT_PORT_NUM);
        return 3u;
    }
    const auto *raw = reinterpret_cast<const uint8_t *>(pic);
    const uint32_t firstPort = U32(raw, 4 + 20 + 4);
    if (outEngNo == kWirelessEngine) {
        VM_LOG_INFO("[Wireless] VyraVideoVoSetSrc portId[%d]", static_cast<int>(firstPort));
        if (VideoVdmSetExtvpWirelessSrc(firstPort) != 0) {
            return 1u;
        }
        JbxvMcSetWirelessSrc(firstPort);
        return 0u;
    }
    if (outEngNo == kMainStreamEngine) {
        if (VideoVdmSetViMainStreamSrc(VIO_GetInputIndexByVideo(firstPort)) != 0) {
            return 1u;
        }
        JbxvMcSetMainViPort(firstPort);
        return 0u;
    }
    if (!EngineOpen(outEngNo)) {
        return 7u;
    }
    if (pic->picNum > kMaxPics) {
        VM_LOG_ERR("%s (%u) exceeds the limit (%s)(%u)!", "voMultiPicParam->picNum", pic->picNum,
                   "(VYRA_VIDEO_MAX_SUBPIC_NUM + 1)", kMaxPics + 1u);
        return 2u;
    }
    VyraVideoVoSetSrcPrint(outEngNo, pic);
    for (uint32_t i = 0; i < pic->picNum; ++i) {
        const uint8_t *sub = raw + 4 + i * kSubPicLen;
        const uint32_t cw = U32(sub, 0);
        const uint32_t ch = U32(sub, 4);
        bool ok = true;
        if (cw > 3840u || ch > 3840u) {
            VM_LOG_ERR("CheckCombSubPicParam failed combWidth[%u] combHeight[%u]", cw, ch);
            ok = false;
        } else if (U32(sub, 8) > 3840u - cw || U32(sub, 12) > 3840u - ch) {
            VM_LOG_ERR("CheckCombSubPicParam failed combPosX[%u] combPosY[%u]", U32(sub, 8), U32(sub, 12));
            ok = false;
        } else if (U32(sub, 16) > 10u) {
            VM_LOG_ERR("CheckCombSubPicParam failed combLayer[%d]", static_cast<int>(U32(sub, 16)));
            ok = false;
        }
        if (!ok) {
            VM_TRACE_ERR("VideoCheckCombSubPicParam error");
            return 2u;
        }
        if (VideoCheckFullSubPicParam(sub + 20) != 0u) {
            VM_LOG_ERR("CheckSubPicSrcParam basePicInfo failed");
            return 2u;
        }
        if (VideoCheckFullSubPicParam(sub + 92) != 0u) {
            VM_LOG_ERR("CheckSubPicSrcParam combinePicInfo failed");
            return 2u;
        }
    }
    VyraVideoSetDecDiscardMode(outEngNo, pic->picNum);
    std::vector<uint8_t> buf(sizeof(VIO_S_VO_MULTIPIC), 0u);
    auto *vio = reinterpret_cast<VIO_S_VO_MULTIPIC *>(buf.data());
    if (outEngNo >= 12u && outEngNo <= 16u) {
        if (pic->picNum > 1u) {
            VM_TRACE_ERR("input more one pic!");
            return 2u;
        }
    }
    if (VideoSwitchVoMultiPicInfo(pic, vio) != 0u) {
        VM_LOG_ERR("VideoSwitchVoMultiPicInfo error");
        return 2u;
    }
    if (outEngNo >= 12u && outEngNo <= 16u) {
        const uint32_t q = VideoOutPortRecordAt(outEngNo)->queueId;
        std::memcpy(vio->reserved4, &q, sizeof q);  // the output queue handle
        VM_LOG_INFO("Set multiPicInfo.outQueHandle[%#x]", q);
    }
    VideoOutEngineAt(outEngNo)->picCount = pic->picNum;
    (void)VIO_SetVoSrc(outEngNo, vio);
    VM_TRACE_DEBUG("Set vo source success outEngNo[%u]", outEngNo);
    return 0u;
}

uint32_t VideoServer::VyraVideoVoStartStop(uint32_t outEngNo, bool start)
{
    VM_LOG_INFO(start ? "Set vo start, outEngNo[%u]" : "Set vo stop, outEngNo[%u]", outEngNo);
    if (outEngNo >= VIDEO_OUT_PORT_NUM) {
        return 3u;
    }
    if (!EngineOpen(outEngNo)) {
        return 7u;
    }
    VM_LOG_INFO(start ? "Set vo start success, outEngNo[%u]" : "Set vo stop success, outEngNo[%u]", outEngNo);
    return 0u;
}

uint32_t VideoServer::VyraVideoVoNotifyWindowDestroyed(uint32_t outEngNo, uint32_t winHandle)
{
    VM_LOG_INFO("Set vo stop render, outEngNo[%u] winHandle=%lu", outEngNo, static_cast<unsigned long>(winHandle));
    if (outEngNo >= VIDEO_OUT_PORT_NUM) {
        return 3u;
    }
    const int rc = g_vo.windowDestroyed != nullptr ? g_vo.windowDestroyed(outEngNo, winHandle) : 1;
    if (rc != 0) {
        return 1u;
    }
    VM_LOG_INFO("Set vo stop render success, outEngNo[%u]", outEngNo);
    return 0u;
}

uint32_t VideoServer::VyraVideoVoClose(uint32_t outEngNo)
{
    VM_LOG_INFO("VyraVideoVoClose, outEngNo[%u]", outEngNo);
    if (outEngNo >= VIDEO_OUT_PORT_NUM) {
        return 3u;
    }
    if (!EngineOpen(outEngNo)) {
        return 7u;
    }
    (void)VideoCloseVoPort(outEngNo);
    VM_LOG_INFO("VyraVideoVoClose, outEngNo[%u]", outEngNo);
    return 0u;
}

uint32_t VideoServer::VyraVideoVoSetDefaultImage(uint32_t outEngNo, uint32_t value, const char *path, uint32_t len)
{
    const size_t scan = len < kPathScan ? len : kPathScan;
    const size_t n = strnlen(path, scan);
    if (std::memchr(path, '\n', n) != nullptr || std::memchr(path, '\r', n) != nullptr) {
        VM_LOG_ERR("param filePath has unsafe character");
        return 2u;
    }
    // A path that does not end within the body is never read as a string.
    if (n >= len) {
        VM_LOG_ERR("param filePath has no end");
        return 2u;
    }
    if (outEngNo >= VIDEO_OUT_PORT_NUM) {
        VM_LOG_ERR("%s (%u) exceeds the limit (%s)(%u)!", "outEngNo", outEngNo, "VIO_E_OUT_ENG_INDEX_BUTT",
                   VIDEO_OUT_PORT_NUM);
        return 3u;
    }
    if (!EngineOpen(outEngNo)) {
        return 7u;
    }
    VM_LOG_INFO("VyraVideoVoSetDefaultImage, outEngNo[%u]", outEngNo);
    if (g_vo.defaultImage != nullptr) {
        (void)g_vo.defaultImage(outEngNo, value, path);
    }
    return 0u;
}

// ---- Handlers ----------------------------------------------------------------------------------

#define VO_ENTER()                                               \
    do {                                                         \
        if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) { \
            return;                                              \
        }                                                        \
    } while (0)

void VideoDealGetVoCount(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    VO_ENTER();
    VM_LOG_INFO("Recv get vo count msgId[%u]", static_cast<unsigned>(header->msgId));
    uint32_t count = 0u;
    const uint32_t rc = VideoServer::VyraVideoGetVoCount(&count);
    Reply(msg, rc, &count, sizeof count);
}

void VideoDealGetVoPort(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    VO_ENTER();
    const uint32_t count = header->ulParam1;
    if (count == 0u || count > VIDEO_OUT_PORT_NUM) {
        VM_TRACE_ERR("vo port count error, count=%d", static_cast<int>(count));
        Reply(msg, 2u, nullptr, 0u);
        return;
    }
    std::vector<VyraVideoOutPortInfo> ports(count);
    std::memset(ports.data(), 0, ports.size() * sizeof ports[0]);
    const uint32_t rc = VideoServer::VyraVideoGetVoPort(ports.data(), count);
    Reply(msg, rc, ports.data(), count * static_cast<uint32_t>(sizeof ports[0]));
}

void VideoDealVoEnable(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    VO_ENTER();
    ReplyIfSync(msg, VideoServer::VyraVideoVoEnable(header->ulParam1, true));
}

void VideoDealVoDisable(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    VO_ENTER();
    ReplyIfSync(msg, VideoServer::VyraVideoVoEnable(header->ulParam1, false));
}

void VideoDealVoOpen(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    VO_ENTER();
    uint32_t engNo = kNoEngine;
    const uint32_t rc = VideoServer::VyraVideoVoOpen(header->ulParam1, &engNo);
    Reply(msg, rc, &engNo, sizeof engNo);
}

void VideoDealVoSetParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body, uint32_t bodyLen)
{
    VO_ENTER();
    if (body == nullptr || bodyLen != kParamLen) {
        VM_TRACE_ERR("VideoDealVoSetParam dataLen=%u, requiredLen=%zu", bodyLen, static_cast<size_t>(kParamLen));
        return;
    }
    VyraVideoOutPortParam p;
    std::memcpy(&p, body, sizeof p);
    VM_TRACE_INFO("colorSpace[%u]", p.colorSpace);
    ReplyIfSync(msg, VideoServer::VyraVideoVoSetParam(header->ulParam1, &p));
}

void VideoDealVoSetScreenOffset(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body, uint32_t bodyLen)
{
    VO_ENTER();
    if (body == nullptr || bodyLen != kOffsetLen) {
        VM_TRACE_ERR("VideoDealVoSetScreenOffset dataLen=%u, requiredLen=%zu", bodyLen,
                     static_cast<size_t>(kOffsetLen));
        return;
    }
    int32_t xy[2];
    std::memcpy(xy, body, sizeof xy);
    ReplyIfSync(msg, VideoSetScreenOffset(header->ulParam1, xy[0], xy[1]) != 0 ? 1u : 0u);
}

void VideoDealVoSetQueHandle(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    VO_ENTER();
    ReplyIfSync(msg, VideoServer::VyraVideoVoSetQueHandle(header->ulParam1, header->ulParam2));
}

void VideoDealVoGetParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    VO_ENTER();
    VyraVideoOutPortParam p;
    std::memset(&p, 0, sizeof p);
    const uint32_t rc = VideoServer::VyraVideoVoGetParam(header->ulParam1, &p);
    if (rc != 0u) {
        std::memset(&p, 0, sizeof p);
    }
    Reply(msg, rc, &p, sizeof p);
}

void VideoDealVoSetSrc(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body, uint32_t bodyLen)
{
    VO_ENTER();
    if (body == nullptr || bodyLen != kSrcLen) {
        VM_TRACE_ERR("VideoDealVoSetSrc dataLen=%u, requiredLen=%zu", bodyLen, static_cast<size_t>(kSrcLen));
        return;
    }
    std::vector<uint8_t> copy(static_cast<const uint8_t *>(body), static_cast<const uint8_t *>(body) + kSrcLen);
    ReplyIfSync(msg, VideoServer::VyraVideoVoSetSrc(header->ulParam1,
                                                    reinterpret_cast<const VyraVideoOutMultiPic *>(copy.data())));
}

void VideoDealVoStart(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    VO_ENTER();
    ReplyIfSync(msg, VideoServer::VyraVideoVoStartStop(header->ulParam1, true));
}

void VideoDealVoStop(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    VO_ENTER();
    ReplyIfSync(msg, VideoServer::VyraVideoVoStartStop(header->ulParam1, false));
}

void VideoDealVoNotifyWindowDestroyed(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    VO_ENTER();
    ReplyIfSync(msg, VideoServer::VyraVideoVoNotifyWindowDestroyed(header->ulParam2, header->ulParam1));
}

void VideoDealVoClose(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    VO_ENTER();
    ReplyIfSync(msg, VideoServer::VyraVideoVoClose(header->ulParam1));
}

void VideoDealVoSetDefaultImage(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body, uint32_t bodyLen)
{
    VO_ENTER();
    if (body == nullptr || bodyLen == 0u) {
        VM_TRACE_ERR("%s is NULL!", "data");
        return;
    }
    const uint32_t rc = VideoServer::VyraVideoVoSetDefaultImage(header->ulParam1, header->ulParam2,
                                                                static_cast<const char *>(body), bodyLen);
    if (rc != 0u) {
        VM_TRACE_ERR("set vo default image error");
    }
    ReplyIfSync(msg, rc);
}
