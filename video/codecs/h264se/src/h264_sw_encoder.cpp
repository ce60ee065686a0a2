// The software H.264 encoder channel: set-up from the engine's parameters, the library's records,
// run control, updates and re-creation.
#include "h264_sw_encoder.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "codec_clock.h"
#include "codec_log.h"
#include "enc_os_adapt.h"
#include "h264_sw_internal.h"
#include "scene_detection.h"
#include "sw_codec_callbacks.h"

namespace {

// Both ends of each range are allowed, and the rates are in kbit/s: CheckEncParam lets 10 and
// 30000 through and refuses 9 and 30001.
constexpr uint32_t kMinFps = 1, kMaxFps = 60;
constexpr uint32_t kMinRate = 10, kMaxRate = 30000;
constexpr uint32_t kLayerCount = 3;
constexpr uint32_t kAuxMaxQpCeiling = 43;
// Handed to every library instance; the library may keep state in it.
uint8_t g_staticBlock[1024];

// Goes by streamKind, while Init, FillCtrl and DeleteEnc look at streamKindCopy. The two fields
// are tested separately, so a change to one does not move the decisions that rest on the other.
bool IsAux(const VyraVideoCodecEncParam &p)
{
    return p.streamKind == 1 || p.streamKind == 2;
}

// Null until a table is bound. Only the pointer is kept, so the table must stay alive for as long
// as an encoder may call through it.
std::atomic<const H264SeSceneDetectionOps *> g_sceneDetection{nullptr};

const H264SeSceneDetectionOps *SceneDetectionOps()
{
    // Pairs with the release store in the bind function: a thread that sees the pointer also sees
    // the table entries written before it was bound.
    return g_sceneDetection.load(std::memory_order_acquire);
}

} // namespace

// Null may be bound too: AuxSceneDetectRateCtrl tests the table and the entry it needs before each
// call.
void H264SeSceneDetectionBind(const H264SeSceneDetectionOps *ops)
{
    g_sceneDetection.store(ops, std::memory_order_release);
}

// ---- Construction and set-up ------------------------------------------------------------------

H264SwEncoder::H264SwEncoder(uint32_t deviceId, uint32_t channelId) : BaseEncoder(deviceId, channelId)
{
    // The records start at zero because later fills are partial. FillCtrlFixed, for instance,
    // writes word80 only with SVC and most of rateFeedback only for auxiliary streams; what it
    // skips keeps its former value.
    std::memset(&m_encParam, 0, sizeof(m_encParam));
    std::memset(&m_loopParam, 0, sizeof(m_loopParam));
    std::memset(&m_init, 0, sizeof(m_init));
    std::memset(&m_ctrl, 0, sizeof(m_ctrl));
    std::memset(&m_out, 0, sizeof(m_out));
    std::memset(&m_fc, 0, sizeof(m_fc));
    (void)EncQiCreate();
}

H264SwEncoder::~H264SwEncoder()
{
    // Has to come first: it ends the looper, so no encode task takes pictures from the queue while
    // it is drained below.
    DeInit();
    if (m_statistics != 0) {
        (void)EncQiDestory();
    }
    // Pictures still queued (an encoder that was never started) go back too.
    tagVyraVideoCodecImgInfo *image = nullptr;
    while (m_queue.dequeue(&image, 0)) {
        ReleaseInputBuffer(image, m_encParam);
    }
}

// The constructor drops the result. A zero m_statistics is what marks the missing record, and the
// destructor then skips the delete.
int H264SwEncoder::EncQiCreate()
{
    StreamQiCreateParam qi;
    std::memset(&qi, 0, sizeof(qi));
    qi.print = StreamQiPrint;
    qi.ownerId = m_channel;
    if (snprintf(qi.name, sizeof(qi.name), "%s", "Enc_H264") <= 0) {
        return -1;
    }
    qi.kind = 2;
    m_statistics = StreamQiCreate(&qi);
    return m_statistics != 0 ? 0 : -1;
}

int H264SwEncoder::EncQiDestory()
{
    if (StreamQiDelete(m_statistics) != 0) {
        return -1;
    }
    m_statistics = 0;
    return 0;
}

// Both sides must reach the limit: 1920x1080 gives 0, while 1920x1072 gives -1, and so does an
// upright 1080x1920, whose width is below 1920.
int H264SwEncoder::CheckResolution(const tagVyraVideoCodecImgInfo *image)
{
    if (image == nullptr) {
        CODEC_ERR("encBuffer is null!");
        return -1;
    }
    const auto *frame = static_cast<const OsvGraphicBuffer *>(image->videoFrame);
    if (frame == nullptr) {
        CODEC_ERR("osvBuffer is null!");
        return -1;
    }
    return frame->GetWidth() < 1920 || frame->GetHeight() < 1080 ? -1 : 0;
}

// The bit rate is looked at only when the frame rate has passed, so a call logs one error at most.
int H264SwEncoder::CheckEncParam(const VyraVideoCodecEncParam &p)
{
    int rc = 0;
    if (p.frameRate < kMinFps || p.frameRate > kMaxFps) {
        CODEC_ERR("Invalid framerate : %u, must be in range[%d-%d]", p.frameRate, static_cast<int>(kMinFps),
                  static_cast<int>(kMaxFps));
        rc = -1;
    } else if (p.bitRate < kMinRate || p.bitRate > kMaxRate) {
        CODEC_ERR("Invalid bitrate : %u, must be in range[%d-%d]kbps", p.bitRate, static_cast<int>(kMinRate),
                  static_cast<int>(kMaxRate));
        rc = -1;
    }
    return rc;
}

// An early return leaves the buffers made so far in their members, where the next Init replaces
// them. A bad parameter has its own return code, apart from the -1 of the other failures.
int H264SwEncoder::Init(const VyraVideoCodecEncParam &p)
{
    m_skips.Reset(); // a new library instance starts its stream again
    m_frameBuffer.reset(new (std::nothrow) uint8_t[kFrameBufferBytes]());
    if (m_frameBuffer == nullptr) {
        CODEC_ERR("malloc buffer error");
        return -1;
    }
    m_frameLength = 0;
    if (CheckEncParam(p) != 0) {
        CODEC_ERR("CheckEncParam failed!");
        return ENC_PLUGIN_PARAM_CHECK;
    }
    m_scaleBuffer.reset(new (std::nothrow) OsvGraphicBuffer(p.width, p.height, AlignUp16(p.height),
                                                            VLINK_FORMAT_I420));
    if (m_scaleBuffer == nullptr || !m_scaleBuffer->IsAllocSuccess()) {
        CODEC_ERR("malloc buffer error");
        return -1;
    }
    {
        // FillCtrl is called directly because SetH264EncCtrlParam would lock m_paramMutex a second
        // time, which std::mutex does not allow. For the same reason the block ends before
        // SetH264EncInitParam, which takes the mutex itself.
        std::lock_guard<std::mutex> lock(m_paramMutex);
        m_encParam = p;
        (void)FillCtrl(m_encParam, m_ctrl);
    }
    CODEC_INFO("Create H264 SW Encoder, W [%u], H [%u], Stride [%u], Bitrate [%u]kbps, Fps [%u]", p.width, p.height,
               p.widthAgain, p.bitRate, p.frameRate);
    (void)SetH264EncInitParam(m_init);
    (void)SetH264EncFcParam(m_fc);
    // An auxiliary stream of creation type 1 gets its channel's rate controller once.
    if (p.streamKindCopy == 1 && !m_sceneDetectionCreated) {
        IQV264E_CTRL_PARAM ctrl;
        {
            std::lock_guard<std::mutex> lock(m_paramMutex);
            ctrl = m_ctrl;
        }
        (void)SceneDetectionCreate(m_channel);
        (void)SceneDetectionInit(m_channel, &ctrl);
        m_sceneDetectionCreated = true;
    }

    int rc = LibCreate(&m_handle, &m_init);
    rc += m_handle != nullptr ? LibControl(m_handle, &m_ctrl) : -1;
    if (rc != 0) {
        CODEC_ERR("IQV264E_Create or IQV264E_Control failed! Ret[0x%x]", static_cast<unsigned>(rc));
        // Creation can succeed and the control call still fail, so a handle may exist here. It is
        // cleared after the delete, or DeleteEnc would delete it again.
        if (m_handle != nullptr) {
            (void)LibDelete(m_handle);
            m_handle = nullptr;
        }
        return -1;
    }
    if (m_looper == nullptr) {
        m_looper.reset(new (std::nothrow) Handler("H264Sw_CODEC_" + std::to_string(m_channel)));
        if (m_looper == nullptr) {
            return -1;
        }
    }
    // The entry captures a bare this pointer, so it must not outlive the encoder; DeInit removes
    // it before the teardown.
    H264SeDispatchAdd(m_channel, [this](uint64_t channel, IQV264E_NAL *nal) {
        ProcessOutputStream(static_cast<uint32_t>(channel), nal);
    });
    OveruseDetectorCreate(p);
    CODEC_INFO("H264 encoder create success!");
    // Non-zero input sizes switch UpdateParams to input-size mode, in which a new size from the
    // engine alone no longer causes a re-creation.
    if (CommGetTermType() == 200 && (CommGetSystemOs() == 7 || CommGetSystemOs() == 6)) {
        std::lock_guard<std::mutex> lock(m_paramMutex);
        m_inputWidth = p.width;
        m_inputHeight = p.height;
        CODEC_INFO("sw use input size[%d, %d]", static_cast<int>(p.width), static_cast<int>(p.height));
    }
    return 0;
}

// For callers that do not hold m_paramMutex; code already inside the lock calls FillCtrl.
int H264SwEncoder::SetH264EncCtrlParam(IQV264E_CTRL_PARAM &c)
{
    std::lock_guard<std::mutex> lock(m_paramMutex);
    return FillCtrl(m_encParam, c);
}

int H264SwEncoder::SetH264EncInitParam(IQV264E_INIT_PARAM &r)
{
    VyraVideoCodecEncParam p;
    {
        std::lock_guard<std::mutex> lock(m_paramMutex);
        p = m_encParam;
    }
    std::memset(&r, 0, sizeof(r));
    r.channel = m_channel;
    r.width = p.width;
    r.height = p.height;
    r.word12 = 1;
    r.word16 = 1;
    r.mallocFunc = SoftwareCodecMalloc;
    r.freeFunc = SoftwareCodecFree;
    r.logFunc = SoftwareCodecLog;
    r.outputFunc = &H264SwEncoder::OutputStream;
    r.staticBlock = g_staticBlock;
    r.svcMode = p.h264SvcFlag != 0 ? 2u : 1u;
    return 0;
}

int H264SwEncoder::SetH264EncFcParam(IQV264E_FC_INFO &r)
{
    // The word at 8 is the library's own.
    r.half0 = 0;
    r.word4 = r.word12 = r.word16 = r.word20 = 0;
    return 0;
}

// Refreshes only the fixed part of the record: size, rates, frame rate, profile and QP limits in c
// stay as they are.
int H264SwEncoder::SetH264EncCtrlFixedParam(IQV264E_CTRL_PARAM &c, uint32_t rcType)
{
    std::lock_guard<std::mutex> lock(m_paramMutex);
    FillCtrlFixed(m_encParam, c, rcType);
    return 0;
}

// Lets the bound scene detection adjust m_ctrl for this picture, then hands a copy to the library.
// With no table bound ret is 1; that is logged, and the record is still sent with the values it
// has.
int H264SwEncoder::AuxSceneDetectRateCtrl(tagVyraVideoCodecImgInfo *image, tagRcOutParam *rcOut)
{
    const H264SeSceneDetectionOps *ops = SceneDetectionOps();
    if (m_idrRequested) {
        if (ops != nullptr && ops->setIFrm != nullptr) {
            (void)ops->setIFrm(m_channel);
        }
        CODEC_ERR("scene detect update force idr frame.");
    }
    IQV264E_CTRL_PARAM ctrl;
    {
        std::lock_guard<std::mutex> lock(m_paramMutex);
        auto *frame = image != nullptr ? static_cast<OsvGraphicBuffer *>(image->videoFrame) : nullptr;
        int ret = ops != nullptr && ops->getRes != nullptr ? ops->getRes(m_channel, &m_ctrl, frame, rcOut) : 1;
        if (ret != 0) {
            CODEC_ERR("SceneDetectionGetRes fail.ret%d", ret);
        }
        // The engine's rate replaces whatever getRes left here, and the maximum is never below it:
        // a rate of 800 with a maximum of 500 gives 800, with a maximum of 1200 it gives 1200.
        m_ctrl.bitRate = m_encParam.bitRate;
        m_ctrl.maxBitRate = m_encParam.bitRate > m_encParam.maxBitRate ? m_encParam.bitRate : m_encParam.maxBitRate;
        // The QP limits are copied back because FillCtrl reads them from qp[2] and qp[3]; without
        // this the next fill from the same parameters would undo them.
        m_encParam.qp[2] = static_cast<int32_t>(m_ctrl.minQp);
        m_encParam.qp[3] = static_cast<int32_t>(m_ctrl.maxQp);
        ctrl = m_ctrl;
    }
    // 10 itself is refused, so 11 is the lowest rate that reaches the library. m_ctrl already
    // holds the new values when this returns.
    if (ctrl.bitRate <= 10) {
        CODEC_ERR("invalid iBitRate:%d", static_cast<int>(ctrl.bitRate));
        return -1;
    }
    int rc = LibControl(m_handle, &ctrl);
    if (rc != 0) {
        CODEC_ERR("set param fail. ret%d", rc);
        return -1;
    }
    return 0;
}

// Climbs to a higher target by halving the gap every n calls. From 1000 to a target of 2000 with n
// = 3, the first call sets 1500 and the fourth 1750. Rounding up lets it arrive: 1999 becomes
// 2000. A lower target applies at once. n must be at least 1, as the unsigned counter is
// decremented in the call that sets it.
void H264SwEncoder::SetSmoothFrameCnt(uint32_t n)
{
    // rateFeedback starts at byte 144 of the record, so byte 248 is element 26. FillCtrlFixed
    // clears the same word for auxiliary streams, which ends a countdown in progress.
    constexpr size_t kCountdown = (248 - 144) / 4;
    std::lock_guard<std::mutex> lock(m_paramMutex);
    uint32_t target = m_encParam.bitRate / 1000u;
    if (m_ctrl.bitRate < target) {
        if (m_ctrl.rateFeedback[kCountdown] == 0) {
            m_ctrl.bitRate = static_cast<uint32_t>(std::ceil((m_ctrl.bitRate + target) * 0.5));
            m_ctrl.rateFeedback[kCountdown] = n;
        }
        --m_ctrl.rateFeedback[kCountdown];
    } else {
        m_ctrl.bitRate = target;
    }
    m_ctrl.maxBitRate = m_encParam.maxBitRate / 1000u;
}

// The caller must hold m_paramMutex when p and c are the members. A bad rcType returns before
// anything is written; a bad profile returns with size, rates and qpWord already new but profile,
// fixed part and QP limits still old.
int H264SwEncoder::FillCtrl(const VyraVideoCodecEncParam &p, IQV264E_CTRL_PARAM &c)
{
    // Indexed by rcType 0 to 4, so the range check has to stay ahead of the lookup.
    static const uint32_t kRcMap[5] = {IQV264E_RC_VBR, IQV264E_RC_CBR, IQV264E_RC_CBR, IQV264E_RC_VBR,
                                       IQV264E_RC_QUALITY};
    if (p.rcType > 4) {
        VyraVideoLogSshTracePrintf("%s (%u) exceeds the limit (%s)!", "m_encParam.publicParam.rcType", p.rcType,
                                   "VYRA_VIDEO_CODEC_RC_BUTT");
        return -1;
    }
    c.enable = 1;
    c.width = p.width;
    c.height = p.height;
    c.stride = p.widthAgain;
    c.bitRate = p.bitRate;
    c.maxBitRate = p.bitRate;
    c.frameRate = static_cast<float>(p.frameRate);
    c.qpWord = p.iFrmInterval;
    // These are the H.264 profile_idc values of Baseline, Main and High.
    if (p.profile != 66 && p.profile != 77 && p.profile != 100) {
        CODEC_ERR("profile[%d] error", static_cast<int>(p.profile));
        return -1;
    }
    c.profile = p.profile;
    // The engine's rcType counts only when streamKindCopy is not 0 and streamKind is neither 1 nor
    // 2; in the other cases the record ends up with CBR, chosen here or in FillCtrlFixed.
    FillCtrlFixed(p, c, p.streamKindCopy == 0 ? static_cast<uint32_t>(IQV264E_RC_CBR) : kRcMap[p.rcType]);
    c.minQp = static_cast<uint32_t>(p.qp[2]);
    c.maxQp = static_cast<uint32_t>(p.qp[3]);
    // The request is only ever raised here, so a later update without the flag does not cancel a
    // pending IDR picture.
    if (p.iFrmRequest == 1) {
        m_idrRequested = true;
    }
    return 0;
}

void H264SwEncoder::FillCtrlFixed(const VyraVideoCodecEncParam &p, IQV264E_CTRL_PARAM &c, uint32_t rcType)
{
    bool aux = IsAux(p);
    bool svc = p.h264SvcFlag != 0;
    c.rcType = aux ? static_cast<uint32_t>(IQV264E_RC_CBR) : rcType;
    // The 8x8 transform needs the High profile, and CABAC is tied to the same test, so a Main
    // stream is coded without CABAC although the standard would allow it.
    c.cabac = p.profile == 100 ? 1u : 0u;
    c.transform8x8 = c.cabac;
    c.word52 = 0;
    c.word56 = 0;
    c.word60 = 2.0f;
    c.word64 = 0;
    c.svcOn = svc ? 1u : 0u;
    c.word72 = 0;
    c.temporalLayers = svc ? kLayerCount : 1u;
    if (svc) {
        c.word80 = 1;
    }
    c.screenContent = aux ? 1u : 0u;
    c.word92 = 0;
    c.word112 = 20;
    c.word116 = 0;
    c.word120 = 1;
    c.word124 = 1;
    c.word128 = 0;
    c.word132 = 0;
    c.statisticsOff = aux ? 0u : 1u;
    c.rateFeedback[0] = 0; // 144: the precise rate control's switch
    // Byte offsets become elements by subtracting 144 and dividing by 4: 172 is element 7, and 207
    // gives 63 / 4, rounded down to 15, the element that ends with byte 207. Other streams leave
    // these words alone.
    if (aux) {
        // 172 to 207, 240, 244, 248 and 256 cleared; 252 the QP ceiling of content streams.
        for (size_t w = (172 - 144) / 4; w <= (207 - 144) / 4; ++w) {
            c.rateFeedback[w] = 0;
        }
        c.rateFeedback[(240 - 144) / 4] = 0;
        c.rateFeedback[(244 - 144) / 4] = 0;
        c.rateFeedback[(248 - 144) / 4] = 0;
        c.rateFeedback[(252 - 144) / 4] = kAuxMaxQpCeiling;
        c.rateFeedback[(256 - 144) / 4] = 0;
    }
}

// On other systems m_overuse stays null, which is why its users test it first.
void H264SwEncoder::OveruseDetectorCreate(const VyraVideoCodecEncParam &p)
{
    if (CommGetSystemOs() != 5) {
        return;
    }
    m_overuse.reset(new (std::nothrow) OveruseDetector(p.channel));
    if (m_overuse == nullptr) {
        return;
    }
    m_overuse->StartCheckForOveruse();
    m_overuse->OnTargetFramerateUpdated(p.frameRate);
    CODEC_INFO("ulEncNo:%u start check for overuse, frameRate:%u", p.channel, p.frameRate);
}

// ---- Run control -----------------------------------------------------------------------------------

int H264SwEncoder::StartProcess()
{
    // Both flags are set before the task is posted, so the task finds them true however soon it
    // starts.
    m_active = true;
    m_loopRun = true;
    VyraVideoCodecEncParam p;
    {
        std::lock_guard<std::mutex> lock(m_paramMutex);
        p = m_encParam;
    }
    ApplyDelayData(p);
    if (m_looper != nullptr) {
        (void)m_looper->Post([this] {
            CodecEncThread();
            m_threadRunning = false;
        });
    }
    CODEC_INFO("SW Encoder start success!");
    return 0;
}

// Clears the flags and hands back queued pictures, but does not wait for the encode task to end;
// that wait belongs to DeleteEnc, which stops the looper.
int H264SwEncoder::StopProcess()
{
    m_loopRun = false;
    m_active = false;
    std::lock_guard<std::mutex> lock(m_stopMutex);
    tagVyraVideoCodecImgInfo *image = nullptr;
    while (m_queue.dequeue(&image, 0)) {
        ReleaseInputBuffer(image, m_encParam);
    }
    CODEC_INFO("SW Encoder Stop success!");
    return 0;
}

// May run again after an earlier call, as it does from the destructor: DeleteEnc tests looper,
// handle and detector for null and clears each one it has released.
void H264SwEncoder::DeInit()
{
    if (m_loopRun) {
        (void)StopProcess();
    }
    std::lock_guard<std::mutex> lock(m_initMutex);
    H264SeDispatchRemove(m_channel);
    (void)DeleteEnc();
    m_scaleBuffer.reset();
}

int H264SwEncoder::DeleteEnc()
{
    CODEC_INFO("H264 SW encoder delete in!");
    if (m_looper != nullptr) {
        m_looper->StopSafty(true);
        m_looper.reset();
    }
    if (m_encParam.streamKindCopy == 1) {
        (void)SceneDetectionDelete(m_channel);
    }
    // The looper has ended, and with it the encode task: the instance is no longer in use.
    if (m_handle != nullptr) {
        // A failed delete keeps the handle and returns before the overuse detector is released, so
        // a later DeInit tries both again.
        if (LibDelete(m_handle) != 0) {
            CODEC_ERR("IQV264E_Delete failed!");
            return -1;
        }
        m_handle = nullptr;
    }
    if (m_overuse != nullptr) {
        m_overuse.reset();
        CODEC_INFO("ulEncNo:%u stop check for overuse", m_channel);
    }
    CODEC_INFO("H264 SW encoder delete success!");
    return 0;
}

// The old instance is gone before the new one is built, so a failed Init leaves the channel with
// no encode task running.
int H264SwEncoder::RecreateEnc(const VyraVideoCodecEncParam &p)
{
    CODEC_INFO("RecreateEnc Enter!");
    DeInit();
    if (Init(p) != 0) {
        CODEC_INFO("RecreateEnc failed");
        return -1;
    }
    (void)StartProcess();
    CODEC_INFO("RecreateEnc success!");
    return 0;
}

// A new size rebuilds the encoder: going from 1280x720 to 1920x1080 ends in RecreateEnc. A new bit
// rate alone only refills m_ctrl and raises m_paramsChanged. A changed run flag starts or stops
// the encode task.
int H264SwEncoder::UpdateParams(const VyraVideoCodecEncParam &param)
{
    VyraVideoCodecEncParam p = param;
    uint32_t width, height, inW, inH;
    {
        // The values are copied so that the lock is free again before RecreateEnc, since Init
        // takes the same mutex.
        std::lock_guard<std::mutex> lock(m_paramMutex);
        width = m_encParam.width;
        height = m_encParam.height;
        inW = m_inputWidth;
        inH = m_inputHeight;
    }
    if (inW != 0 && inH != 0) {
        // Input-size mode: the pictures' size counts, not the engine's.
        p.width = inW;
        p.height = inH;
        p.widthAgain = inW;
        // The exchange reads and clears the request in one step, so one request causes one
        // re-creation and a request raised meanwhile is not lost.
        if (m_recreateNeeded.exchange(false)) {
            m_recreating = true;
            if (RecreateEnc(p) != 0) {
                return -1;
            }
        }
    } else if (p.width != width || p.height != height) {
        m_recreating = true;
        if (RecreateEnc(p) != 0) {
            return -1; // pictures are handed back unencoded until an update succeeds
        }
    }
    m_recreating = false;
    bool sameRun = (p.runFlag != 0) == m_running;
    {
        // The looper reads the control record when it hands it to the library: same lock.
        std::lock_guard<std::mutex> lock(m_paramMutex);
        m_encParam = p;
        if (sameRun) {
            (void)FillCtrl(m_encParam, m_ctrl);
        }
    }
    if (sameRun) {
        m_paramsChanged = true;
        if (m_overuse != nullptr) {
            m_overuse->OnTargetFramerateUpdated(p.frameRate);
        }
        CODEC_TRACE(JBXV_TRACE_INFO, "Hw Encoder update params success!");
        return 0;
    }
    // The wanted state differs from m_running at this point, so the present state alone decides
    // between stop and start.
    if (m_running) {
        (void)StopProcess();
    } else {
        (void)StartProcess();
    }
    m_running = p.runFlag != 0;
    return 0;
}
