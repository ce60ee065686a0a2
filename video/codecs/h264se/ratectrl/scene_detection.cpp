// The scene-detection front end: the channel map under one mutex, the controller's records from
// the encoder library's control record, the relaxation for long runs of moving pictures and the
// QP limits handed back to the library.
#include "scene_detection.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "codec_log.h"
#include "external_rc_control.h"
#include "h264_sw_encoder.h"
#include "osv_graphic_buffer.h"

namespace {

constexpr uint32_t kQpLow = 13, kQpHigh = 50;

struct PageDetectMng {
    std::unique_ptr<ExternalBitRateControl> rc;
    int32_t lastDiscard = 0;
    uint32_t curFrameRate = 0;
    uint32_t lastFrameBytes = 0;
    uint32_t lastFrameQp = 0;
    uint32_t curBitRate = 0;
    std::deque<uint8_t> pageHistory;
};

// Encoders of different channels create and delete on the codec thread while others look up.
std::mutex g_mapMutex;
std::unordered_map<uint32_t, std::unique_ptr<PageDetectMng>> g_pgDetectMngMap;

// A trace line of the front end; the log tap hears it too, so its texts can be checked.
__attribute__((format(printf, 3, 4))) void SdTrace(uint32_t level, const char *func, const char *format, ...)
{
    char text[JBXV_TRACE_MSG_LEN];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    JBXV_Trace(JBXV_GetVideoTracLevel(), level, "JBXV", func, 0, "%s", text);
    if (VyraOmLogTap tap = CodecLogTap()) {
        tap(level, text);
    }
}
#define SD_TRACE(level, ...) SdTrace((level), __func__, __VA_ARGS__)

PageDetectMng *Find(uint32_t id)
{
    auto it = g_pgDetectMngMap.find(id);
    return it == g_pgDetectMngMap.end() ? nullptr : it->second.get();
}

uint32_t FrameRateOf(const IQV264E_CTRL_PARAM &c)
{
    return c.frameRate > 0.0f ? static_cast<uint32_t>(c.frameRate) : 0u;
}

uint32_t Clamp(uint32_t q)
{
    return std::min(std::max(q, kQpLow), kQpHigh);
}

void RestrictQP(IQV264E_CTRL_PARAM &c, const tagRcOutParam &o)
{
    for (uint32_t q : {o.minQP, o.maxQP}) {
        if (q < kQpLow || q > kQpHigh) {
            SD_TRACE(JBXV_TRACE_WARN, "scene detect abnormal: got invalid qp:%d", static_cast<int>(q));
        }
    }
    c.minQp = Clamp(o.minQP);
    c.maxQp = std::max(c.minQp, Clamp(o.maxQP));
}

int BindSetIFrm(uint32_t channel)
{
    return SceneDetectionSetIFrm(channel);
}

int BindGetRes(uint32_t channel, IQV264E_CTRL_PARAM *ctrl, OsvGraphicBuffer *frame, tagRcOutParam *rcOut)
{
    return SceneDetectionGetRes(channel, ctrl, frame, rcOut);
}

const H264SeSceneDetectionOps kOps = {BindSetIFrm, BindGetRes};
// The encoder reaches the per-picture calls through its binding.
const bool g_bound = (H264SeSceneDetectionBind(&kOps), true);

} // namespace

void SceneDetectionRestrictQP(IQV264E_CTRL_PARAM &ctrl, const tagRcOutParam &out)
{
    RestrictQP(ctrl, out);
}

bool SceneDetectionParam(uint32_t id, tagRcInitParam *p)
{
    std::lock_guard<std::mutex> lock(g_mapMutex);
    PageDetectMng *m = Find(id);
    return m != nullptr && m->rc->GetRcCreatParameter(p) == 0;
}

bool SceneDetectionHas(uint32_t id)
{
    std::lock_guard<std::mutex> lock(g_mapMutex);
    return Find(id) != nullptr;
}

extern "C" {

VYRA_CODEC_PLUGIN_EXPORT int SceneDetectionCreate(uint32_t id)
{
    (void)g_bound;
    std::lock_guard<std::mutex> lock(g_mapMutex);
    if (Find(id) != nullptr) {
        SD_TRACE(JBXV_TRACE_ERROR, "id:%u already exist", id);
        return 0;
    }
    std::unique_ptr<PageDetectMng> m(new (std::nothrow) PageDetectMng);
    if (m != nullptr) {
        m->rc.reset(new (std::nothrow) ExternalBitRateControl(id, false));
    }
    if (m == nullptr || m->rc == nullptr) {
        SD_TRACE(JBXV_TRACE_ERROR, "create fail for id:%u", id);
        return 1;
    }
    g_pgDetectMngMap[id] = std::move(m);
    SD_TRACE(JBXV_TRACE_INFO, "create pg mng success. id:%u", id);
    return 0;
}

VYRA_CODEC_PLUGIN_EXPORT int SceneDetectionInit(uint32_t id, IQV264E_CTRL_PARAM *ctrl)
{
    std::lock_guard<std::mutex> lock(g_mapMutex);
    PageDetectMng *m = Find(id);
    if (m == nullptr || ctrl == nullptr) {
        SD_TRACE(JBXV_TRACE_ERROR, "invalid id");
        return 1;
    }
    tagRcInitParam p = {};
    p.codecType = EXT_RC_CODEC_H264;
    p.profile = (ctrl->profile == 100 || ctrl->profile == 77) ? ctrl->profile : 66;
    p.imgWidth = ctrl->width;
    p.imgHeight = ctrl->height;
    p.minIqp = kQpLow;
    p.maxIqp = kQpHigh;
    p.minPqp = kQpLow;
    p.maxPqp = kQpHigh;
    p.bitRate = ctrl->bitRate * 1000;
    p.frameRate = FrameRateOf(*ctrl);
    p.errFrameBytes = p.superFrameBytes = static_cast<uint32_t>(static_cast<uint64_t>(ctrl->maxBitRate) * 1000 / 8);
    p.enableSVCRc = 0;
    p.enablePageDetect = 1;
    m->curFrameRate = p.frameRate;
    m->curBitRate = p.bitRate;
    if (ExternalRcInit(m->rc.get(), &p) != 0) {
        SD_TRACE(JBXV_TRACE_ERROR, "init ExternalRcInit fail. id:%u", id);
        return 1;
    }
    return 0;
}

VYRA_CODEC_PLUGIN_EXPORT int SceneDetectionGetRes(uint32_t id, IQV264E_CTRL_PARAM *ctrl, OsvGraphicBuffer *frame,
                                                  tagRcOutParam *rcOut)
{
    std::lock_guard<std::mutex> lock(g_mapMutex);
    PageDetectMng *m = Find(id);
    if (m == nullptr || ctrl == nullptr || rcOut == nullptr) {
        SD_TRACE(JBXV_TRACE_ERROR, "Cannot find the corresponding instance. id:%u", id);
        return 1;
    }
    m->lastDiscard = static_cast<int32_t>(rcOut->isDiscardImg);
    RcFrameInfo info = {};
    info.width = ctrl->width;
    info.height = ctrl->height;
    info.compressMode = 0;
    info.pixelFormat = 1;
    info.dynamicRange = 1;
    info.stride[0] = ctrl->width;
    info.stride[1] = info.stride[2] = static_cast<uint32_t>(static_cast<int32_t>(ctrl->width) / 4);
    OsvGraphicBufferAddr addr = {};
    if (frame != nullptr && frame->GetImageAddr(addr) == 0) {
        for (int i = 0; i < 3; i++) {
            info.planeAddr[i] = reinterpret_cast<uintptr_t>(addr.addr[i]);
        }
    }
    if (ExternalRcGetResult(m->rc.get(), &info, rcOut) != 0) {
        SD_TRACE(JBXV_TRACE_ERROR, "ExternalRcGetResult fail. id:%u", id);
        return 1;
    }
    // Mostly moving content for the last three seconds: encode everything, at a looser limit.
    const uint32_t window = 3 * m->curFrameRate < 11 ? 10 : 3 * m->curFrameRate;
    while (m->pageHistory.size() >= window) {
        m->pageHistory.pop_front();
    }
    m->pageHistory.push_back(rcOut->motionType == MOTION_MOVE ? 1 : 0);
    if (m->pageHistory.size() == window) {
        uint32_t moving = 0;
        for (uint8_t v : m->pageHistory) {
            moving += v;
        }
        if (2 * moving >= window) {
            rcOut->isDiscardImg = 0;
            rcOut->maxQP = 45;
            rcOut->targetBits = static_cast<uint32_t>(static_cast<uint64_t>(rcOut->targetBits) * 25 / 20);
        }
    }
    RestrictQP(*ctrl, *rcOut);
    return 0;
}

VYRA_CODEC_PLUGIN_EXPORT int SceneDetectionSetIFrm(uint32_t id)
{
    std::lock_guard<std::mutex> lock(g_mapMutex);
    PageDetectMng *m = Find(id);
    if (m == nullptr) {
        SD_TRACE(JBXV_TRACE_ERROR, "Cannot find the corresponding instance. id:%u", id);
        return 1;
    }
    return ExternalRcSetIFrame(m->rc.get());
}

VYRA_CODEC_PLUGIN_EXPORT int SceneDetectionDelete(uint32_t id)
{
    std::unique_ptr<PageDetectMng> gone;
    {
        std::lock_guard<std::mutex> lock(g_mapMutex);
        auto it = g_pgDetectMngMap.find(id);
        if (it == g_pgDetectMngMap.end()) {
            SD_TRACE(JBXV_TRACE_ERROR, "Cannot find the corresponding instance. id:%u", id);
            return 1;
        }
        gone = std::move(it->second);
        if (g_pgDetectMngMap.erase(id) != 1) {
            SD_TRACE(JBXV_TRACE_ERROR, "erase the instance fail. id:%u", id);
            return 1;
        }
    }
    gone.reset(); // the controller and its detector, outside the lock
    SD_TRACE(JBXV_TRACE_INFO, "channelID:%u, delete pg mng success", id);
    return 0;
}

VYRA_CODEC_PLUGIN_EXPORT int SceneDetectionUpdateParam(uint32_t id, IQV264E_CTRL_PARAM *ctrl)
{
    std::lock_guard<std::mutex> lock(g_mapMutex);
    PageDetectMng *m = Find(id);
    if (m == nullptr || ctrl == nullptr) {
        SD_TRACE(JBXV_TRACE_ERROR, "invalid id:%u", id);
        return 1;
    }
    tagDoruInParam in = {};
    in.qp = m->lastFrameQp;
    in.bits = m->lastFrameBytes * 8;
    in.isSkip = m->lastDiscard;
    in.checkBytes = static_cast<uint32_t>(static_cast<uint64_t>(ctrl->maxBitRate) * 1000 / 8);
    in.refType = 0;
    const uint32_t bitRate = ctrl->bitRate * 1000;
    if (bitRate != m->curBitRate) {
        m->curBitRate = bitRate;
        if (ExternalRcSetBitRate(m->rc.get(), bitRate) != 0) {
            SD_TRACE(JBXV_TRACE_ERROR, "invalid iBitRate:%d", static_cast<int>(ctrl->bitRate));
        }
    }
    if (ExternalRcUpdateParam(m->rc.get(), &in) != 0) {
        SD_TRACE(JBXV_TRACE_ERROR, "ExternalRcUpdateParam fail: got error/bigFrm/supFrm.");
        return 1;
    }
    const uint32_t fps = FrameRateOf(*ctrl);
    if (fps != m->curFrameRate) {
        m->curFrameRate = fps;
        if (ExternalRcSetFPS(m->rc.get(), fps) != 0) {
            SD_TRACE(JBXV_TRACE_ERROR, "fail to set ExternalRcSetFPS. fr:%u", fps);
            return 1;
        }
    }
    return 0;
}

VYRA_CODEC_PLUGIN_EXPORT int SceneDetectionSetPreBits(uint32_t id, IQV264E_OUTARGS *out)
{
    std::lock_guard<std::mutex> lock(g_mapMutex);
    PageDetectMng *m = Find(id);
    if (m == nullptr || out == nullptr) {
        SD_TRACE(JBXV_TRACE_ERROR, "Cannot find the corresponding instance. id:%u", id);
        return 1;
    }
    m->lastFrameBytes = out->frameSize;
    m->lastFrameQp = out->qp;
    return 0;
}

} // extern "C"
