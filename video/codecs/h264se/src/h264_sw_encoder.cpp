// The software H.264 encoder channel.
#include "h264_sw_encoder.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "codec_clock.h"
#include "codec_log.h"
#include "enc_os_adapt.h"
#include "rate_feedback.h"
#include "sw_codec_callbacks.h"
#include "vyra_os_file.h"

namespace {

constexpr uint32_t kMinFps = 1, kMaxFps = 60;
constexpr uint32_t kMinRate = 10, kMaxRate = 30000;
constexpr uint32_t kDefaultFps = 30;
constexpr unsigned kDequeueTimeoutMs = 50;
constexpr uint32_t kSmoothingSleepMs = 5;
constexpr uint64_t kSlowEncodeMs = 76;
constexpr uint32_t kDropLogSum = 1000;
constexpr uint32_t kLayerCount = 3;
constexpr uint32_t kAuxMaxQpCeiling = 43;

// ---- The library's entry points, bound once per process ----------------------------------------

using CreateFn = int (*)(void **, IQV264E_INIT_PARAM *);
using ControlFn = int (*)(void *, IQVVIDEO_ALG_CMD, IQV264E_CTRL_PARAM *);
using FrameControlFn = int (*)(void *, IQV264E_OUTARGS *, IQV264E_FC_INFO *);
using EncodeFn = int (*)(void *, IQV264E_INARGS *, IQV264E_OUTARGS *);
using DeleteFn = int (*)(void *);

struct EntryPoints {
    std::mutex mutex;
    void *library = nullptr; // a test's library instead of the adapter's
    void *create = nullptr, *control = nullptr, *frameControl = nullptr, *encode = nullptr, *remove = nullptr;
};

EntryPoints &Entries()
{
    static EntryPoints e;
    return e;
}

void *Bind(void *EntryPoints::*slot, const char *name)
{
    EntryPoints &e = Entries();
    std::lock_guard<std::mutex> lock(e.mutex);
    if (e.*slot == nullptr) {
        void *lib = e.library != nullptr ? e.library : GetH264SwEncHandle();
        e.*slot = OsDLibrarySym(lib, name);
        if (e.*slot == nullptr) {
            CODEC_ERR("%s is not available", name);
        }
    }
    return e.*slot;
}

int LibCreate(void **handle, IQV264E_INIT_PARAM *init)
{
    auto fn = reinterpret_cast<CreateFn>(Bind(&EntryPoints::create, "IQV264E_Create"));
    return fn != nullptr ? fn(handle, init) : -1;
}

int LibControl(void *handle, IQV264E_CTRL_PARAM *ctrl)
{
    auto fn = reinterpret_cast<ControlFn>(Bind(&EntryPoints::control, "IQV264E_Control"));
    return fn != nullptr ? fn(handle, IQVVIDEO_ALG_CMD_SET_PARAMS, ctrl) : -1;
}

int LibFrameControl(void *handle, IQV264E_OUTARGS *out, IQV264E_FC_INFO *fc)
{
    auto fn = reinterpret_cast<FrameControlFn>(Bind(&EntryPoints::frameControl, "IQV264E_FrameControl"));
    return fn != nullptr ? fn(handle, out, fc) : -1;
}

int LibEncode(void *handle, IQV264E_INARGS *in, IQV264E_OUTARGS *out)
{
    auto fn = reinterpret_cast<EncodeFn>(Bind(&EntryPoints::encode, "IQV264E_Encode"));
    return fn != nullptr ? fn(handle, in, out) : -1;
}

int LibDelete(void *handle)
{
    auto fn = reinterpret_cast<DeleteFn>(Bind(&EntryPoints::remove, "IQV264E_Delete"));
    return fn != nullptr ? fn(handle) : -1;
}

// ---- Plug-in-wide state ------------------------------------------------------------------------

using OutputEntry = std::function<void(uint64_t, IQV264E_NAL *)>;
std::mutex g_dispatchMutex;
std::unordered_map<uint32_t, OutputEntry> g_dispatch;
// Handed to every library instance; the library may keep state in it.
uint8_t g_staticBlock[1024];

uint32_t AlignUp16(uint32_t v)
{
    return (v + 15u) & ~15u;
}

bool IsAux(const VyraVideoCodecEncParam &p)
{
    return p.streamKind == 1 || p.streamKind == 2;
}

} // namespace

void H264SeSeamSetLibrary(void *handle)
{
    EntryPoints &e = Entries();
    std::lock_guard<std::mutex> lock(e.mutex);
    e.library = handle;
    e.create = e.control = e.frameControl = e.encode = e.remove = nullptr;
}

// ---- FrameRateRecorder ----------------------------------------------------------------------------

FrameRateRecorder::~FrameRateRecorder()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopped = true;
}

void FrameRateRecorder::Record(uint64_t ns)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopped) {
        return;
    }
    if (m_times.size() >= m_capacity) {
        m_times.pop_front();
    }
    m_times.push_back(ns);
}

bool FrameRateRecorder::ShouldDrop(uint32_t target, uint32_t inputCount)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_times.size() < 2) {
        return false;
    }
    uint64_t spanMs = static_cast<uint64_t>(static_cast<double>(m_times.back() - m_times.front()) / 1000000.0);
    if (spanMs == 0) {
        return false;
    }
    // n arrival times span n - 1 intervals: counting n would see twice the rate in the first
    // two pictures and drop pictures that arrive exactly at the configured rate.
    uint32_t measured = static_cast<uint32_t>(static_cast<double>(m_times.size() - 1) * 1000.0 /
                                              static_cast<double>(spanMs));
    return measured > target && ((measured - target) * inputCount) % measured >= target;
}

// ---- Construction and set-up ------------------------------------------------------------------

H264SwEncoder::H264SwEncoder(uint32_t deviceId, uint32_t channelId) : BaseEncoder(deviceId, channelId)
{
    std::memset(&m_encParam, 0, sizeof(m_encParam));
    std::memset(&m_loopParam, 0, sizeof(m_loopParam));
    std::memset(&m_init, 0, sizeof(m_init));
    std::memset(&m_ctrl, 0, sizeof(m_ctrl));
    std::memset(&m_out, 0, sizeof(m_out));
    std::memset(&m_fc, 0, sizeof(m_fc));
    StreamQiCreateParam qi;
    std::memset(&qi, 0, sizeof(qi));
    qi.print = StreamQiPrint;
    qi.ownerId = channelId;
    if (snprintf(qi.name, sizeof(qi.name), "%s", "Enc_H264") > 0) {
        qi.kind = 2;
        m_statistics = StreamQiCreate(&qi);
    }
}

H264SwEncoder::~H264SwEncoder()
{
    DeInit();
    if (m_statistics != 0 && StreamQiDelete(m_statistics) == 0) {
        m_statistics = 0;
    }
    // Pictures still queued (an encoder that was never started) go back too.
    tagVyraVideoCodecImgInfo *image = nullptr;
    while (m_queue.dequeue(&image, 0)) {
        ReleaseInputBuffer(image, m_encParam);
    }
}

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

int H264SwEncoder::Init(const VyraVideoCodecEncParam &p)
{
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
        std::lock_guard<std::mutex> lock(m_paramMutex);
        m_encParam = p;
        (void)FillCtrl(m_encParam, m_ctrl);
    }
    CODEC_INFO("Create H264 SW Encoder, W [%u], H [%u], Stride [%u], Bitrate [%u]kbps, Fps [%u]", p.width, p.height,
               p.widthAgain, p.bitRate, p.frameRate);
    std::memset(&m_init, 0, sizeof(m_init));
    m_init.channel = m_channel;
    m_init.width = p.width;
    m_init.height = p.height;
    m_init.word12 = 1;
    m_init.word16 = 1;
    m_init.mallocFunc = SoftwareCodecMalloc;
    m_init.freeFunc = SoftwareCodecFree;
    m_init.logFunc = SoftwareCodecLog;
    m_init.outputFunc = &H264SwEncoder::OutputStream;
    m_init.staticBlock = g_staticBlock;
    m_init.svcMode = p.h264SvcFlag != 0 ? 2u : 1u;
    m_fc.half0 = 0;
    m_fc.word4 = m_fc.word12 = m_fc.word16 = m_fc.word20 = 0;

    int rc = LibCreate(&m_handle, &m_init);
    rc += m_handle != nullptr ? LibControl(m_handle, &m_ctrl) : -1;
    if (rc != 0) {
        CODEC_ERR("IQV264E_Create or IQV264E_Control failed! Ret[0x%x]", static_cast<unsigned>(rc));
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
    {
        std::lock_guard<std::mutex> lock(g_dispatchMutex);
        g_dispatch.emplace(m_channel,
                           [this](uint64_t channel, IQV264E_NAL *nal) {
                               ProcessOutputStream(static_cast<uint32_t>(channel), nal);
                           });
    }
    OveruseDetectorCreate(p);
    CODEC_INFO("H264 encoder create success!");
    if (CommGetTermType() == 200 && (CommGetSystemOs() == 7 || CommGetSystemOs() == 6)) {
        std::lock_guard<std::mutex> lock(m_paramMutex);
        m_inputWidth = p.width;
        m_inputHeight = p.height;
        CODEC_INFO("sw use input size[%d, %d]", static_cast<int>(p.width), static_cast<int>(p.height));
    }
    return 0;
}

int H264SwEncoder::SetH264EncCtrlParam(IQV264E_CTRL_PARAM &c)
{
    std::lock_guard<std::mutex> lock(m_paramMutex);
    return FillCtrl(m_encParam, c);
}

int H264SwEncoder::FillCtrl(const VyraVideoCodecEncParam &p, IQV264E_CTRL_PARAM &c)
{
    static const uint32_t kRcMap[5] = {IQV264E_RC_VBR, IQV264E_RC_CBR, IQV264E_RC_CBR, IQV264E_RC_VBR,
                                       IQV264E_RC_QUALITY};
    if (p.rcType > 4) {
        VyraVideoLogSshTracePrintf("%s (%u) exceeds the limit (%s)!", "m_encParam.publicParam.rcType", p.rcType,
                                   "VYRA_VIDEO_CODEC_RC_BUTT");
        return -1;
    }
    bool aux = IsAux(p);
    bool svc = p.h264SvcFlag != 0;
    c.enable = 1;
    c.width = p.width;
    c.height = p.height;
    c.stride = p.widthAgain;
    c.bitRate = p.bitRate;
    c.maxBitRate = p.bitRate;
    c.frameRate = static_cast<float>(p.frameRate);
    c.qpWord = p.iFrmInterval;
    if (p.profile != 66 && p.profile != 77 && p.profile != 100) {
        CODEC_ERR("profile[%d] error", static_cast<int>(p.profile));
        return -1;
    }
    c.profile = p.profile;
    c.rcType = aux || p.streamKindCopy == 0 ? static_cast<uint32_t>(IQV264E_RC_CBR) : kRcMap[p.rcType];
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
    c.minQp = static_cast<uint32_t>(p.qp[2]);
    c.maxQp = static_cast<uint32_t>(p.qp[3]);
    c.word112 = 20;
    c.word116 = 0;
    c.word120 = 1;
    c.word124 = 1;
    c.word128 = 0;
    c.word132 = 0;
    c.statisticsOff = aux ? 0u : 1u;
    c.rateFeedback[0] = 0; // 144: the precise rate control's switch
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
    if (p.iFrmRequest == 1) {
        m_idrRequested = true;
    }
    return 0;
}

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
    m_active = true;
    m_loopRun = true;
    m_queueLimit = 1;
    m_smoothingMs = 0;
    VyraVideoCodecEncParam p;
    {
        std::lock_guard<std::mutex> lock(m_paramMutex);
        p = m_encParam;
    }
    EncAdaptSoftSetDelayData(p, m_queueLimit, m_smoothingMs);
    if (m_looper != nullptr) {
        (void)m_looper->Post([this] {
            CodecEncThread();
            m_threadRunning = false;
        });
    }
    CODEC_INFO("SW Encoder start success!");
    return 0;
}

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

void H264SwEncoder::DeInit()
{
    if (m_loopRun) {
        (void)StopProcess();
    }
    std::lock_guard<std::mutex> lock(m_initMutex);
    {
        std::lock_guard<std::mutex> dispatch(g_dispatchMutex);
        g_dispatch.erase(m_channel);
    }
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
    // The looper has ended, and with it the encode task: the instance is no longer in use.
    if (m_handle != nullptr) {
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

int H264SwEncoder::UpdateParams(const VyraVideoCodecEncParam &param)
{
    VyraVideoCodecEncParam p = param;
    uint32_t width, height, inW, inH;
    {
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
    if (m_running) {
        (void)StopProcess();
    } else {
        (void)StartProcess();
    }
    m_running = p.runFlag != 0;
    return 0;
}

// ---- Input ---------------------------------------------------------------------------------------

void H264SwEncoder::ReleaseInputBuffer(tagVyraVideoCodecImgInfo *image, const VyraVideoCodecEncParam &p)
{
    if (image != nullptr && p.encCallback.inputRelease != nullptr) {
        (void)p.encCallback.inputRelease(static_cast<int>(m_channel), image);
    }
}

void H264SwEncoder::StatusDropCnt()
{
    CODEC_INFO("%s m_channelId:%u drop frame cnt %u %u %u.", "StatusDropCnt", m_channel, m_decimationDrops.load(),
               m_conversionDrops.load(), m_queueDrops.load());
    m_decimationDrops = 0;
    m_conversionDrops = 0;
    m_queueDrops = 0;
}

int H264SwEncoder::ProcessInputBuffer(void *buffer)
{
    auto *image = static_cast<tagVyraVideoCodecImgInfo *>(buffer);
    if (!m_running || m_recreating) {
        ReleaseInputBuffer(image, m_encParam);
        return 0;
    }
    if (!m_active || !m_threadRunning) {
        CODEC_INFO("SW Encoder is not active [%u] or ready [%u]!", m_active ? 1u : 0u, m_threadRunning ? 1u : 0u);
        return -1;
    }
    ++m_inputCount;
    m_recorder.Record(CodecClockGet().monotonicNs());
    if (m_decimationDrops + m_queueDrops + m_conversionDrops >= kDropLogSum) {
        StatusDropCnt();
    }
    if (m_recorder.ShouldDrop(m_encParam.frameRate, m_inputCount)) {
        ++m_decimationDrops;
        ReleaseInputBuffer(image, m_encParam);
        return 0;
    }
    size_t limit = m_encParam.streamKind == 2 ? 1u : m_queueLimit;
    // The oldest waiting picture makes room: the newest is what the viewer should see.
    while (m_queue.size() >= limit) {
        tagVyraVideoCodecImgInfo *oldest = nullptr;
        if (!m_queue.dequeue(&oldest, 0)) {
            break;
        }
        if (m_overuse != nullptr) {
            m_overuse->AddFrameDropNum();
        }
        ReleaseInputBuffer(oldest, m_encParam);
        ++m_queueDrops;
    }
    m_queue.enqueue(image);
    return 0;
}

int H264SwEncoder::ProduceH264Inargs(tagVyraVideoCodecImgInfo *image, IQV264E_INARGS &in,
                                     std::unique_ptr<OsvGraphicBuffer> &temporary)
{
    auto *frame = static_cast<OsvGraphicBuffer *>(image->videoFrame);
    if (frame == nullptr) {
        CODEC_ERR("encBuffer->videoFrame is nullptr");
        ReleaseInputBuffer(image, m_loopParam);
        return -1;
    }
    OsvGraphicBufferInfo info;
    std::memset(&info, 0, sizeof(info));
    (void)frame->GetImageInfo(info);
    OsvGraphicBuffer *source = frame;
    uint32_t rotation = info.rotation;
    if (rotation == 90 || rotation == 180 || rotation == 270) {
        bool swap = rotation != 180;
        uint32_t w = swap ? info.height : info.width;
        uint32_t h = swap ? info.width : info.height;
        temporary.reset(new (std::nothrow) OsvGraphicBuffer(w, h, AlignUp16(h), VLINK_FORMAT_I420));
        if (temporary == nullptr || !temporary->IsAllocSuccess() ||
            I420Rotation(frame, temporary.get(), rotation) != 0) {
            CODEC_ERR("I420Rotation fail!");
            ReleaseInputBuffer(image, m_loopParam);
            return -1;
        }
        source = temporary.get();
    } else {
        rotation = 0;
    }
    {
        // Both words of the size change together: the codec thread reads them under this lock.
        std::lock_guard<std::mutex> lock(m_paramMutex);
        uint32_t inW = m_inputWidth, inH = m_inputHeight;
        if (inW != 0 && inH != 0 && (inW != info.width || inH != info.height)) {
            // The next parameter update re-creates the encoder at the pictures' own size.
            CODEC_INFO("use input need recreate: [%u,%u]->[%u,%u]", inW, inH, info.width, info.height);
            m_recreateNeeded = true;
            m_inputWidth = info.width;
            m_inputHeight = info.height;
        }
    }
    OsvGraphicBuffer *encode = m_scaleBuffer.get();
    const VyraVideoCodecEncParam &p = m_loopParam;
    if (source->GetWidth() == p.width && source->GetHeight() == p.height &&
        source->GetAllocHeight() == m_scaleBuffer->GetAllocHeight()) {
        if (rotation == 0) {
            encode = source;
        } else if (I420Crop(source, m_scaleBuffer.get(), 0, 0) != 0) {
            CODEC_ERR("I420Crop fail!");
            ReleaseInputBuffer(image, m_loopParam);
            return -1;
        }
    } else {
        int rc = I420Scale(source, m_scaleBuffer.get());
        if (rc != 0) {
            CODEC_ERR("I420Scale fail! ret:%d", rc);
            ReleaseInputBuffer(image, m_loopParam);
            return -1;
        }
    }
    OsvGraphicBufferAddr addr;
    std::memset(&addr, 0, sizeof(addr));
    OsvGraphicBufferInfo encodeInfo;
    std::memset(&encodeInfo, 0, sizeof(encodeInfo));
    if (encode->GetImageAddr(addr) != 0 || encode->GetImageInfo(encodeInfo) != 0) {
        CODEC_ERR("encBuffer->videoFrame is nullptr");
        ReleaseInputBuffer(image, m_loopParam);
        return -1;
    }
    for (int i = 0; i < 3; ++i) {
        in.plane[i] = addr.addr[i];
        in.planeStride[i] = encodeInfo.stride[i];
    }
    in.forceIdr = m_idrRequested.exchange(false) ? 1u : 0u;
    in.word16 = 0;
    std::memset(in.zeroed, 0, sizeof(in.zeroed));
    in.word180 = 0;
    UpdateParamIfChanged();
    return 0;
}

// The library sees the newest control record just before the next picture; at very low rates
// the precise rate control tightens its QP limits first.
void H264SwEncoder::UpdateParamIfChanged()
{
    if (!m_paramsChanged.exchange(false)) {
        return;
    }
    IQV264E_CTRL_PARAM ctrl;
    {
        std::lock_guard<std::mutex> lock(m_paramMutex);
        (void)SwPreciseRateControl(m_ctrl, m_encParam.bitRate, m_idrRequested.load(), CommGetSystemOs(), m_channel);
        ctrl = m_ctrl;
    }
    int rc = LibControl(m_handle, &ctrl);
    if (rc != 0) {
        CODEC_ERR("IQV264E_Control failed! Ret[0x%x]", static_cast<unsigned>(rc));
    } else {
        CODEC_TRACE(JBXV_TRACE_DEBUG, "IQV264E_Control success.");
    }
}

void H264SwEncoder::CodecEncThread()
{
    IQV264E_INARGS in;
    std::memset(&in, 0, sizeof(in));
    if (!m_active) {
        CODEC_ERR("SW Encoder is not active!");
        return;
    }
    m_threadRunning = true;
    const CodecClock &clock = CodecClockGet();
    while (m_loopRun) {
        std::unique_lock<std::mutex> turn(m_stopMutex);
        if (!m_loopRun) {
            break;
        }
        {
            std::lock_guard<std::mutex> lock(m_paramMutex);
            m_loopParam = m_encParam;
        }
        const VyraVideoCodecEncParam &p = m_loopParam;
        uint32_t fps = p.frameRate != 0 ? p.frameRate : kDefaultFps;
        // Smoothing: the main stream holds back until enough pictures wait to even out the pace.
        if (m_smoothingMs != 0 && p.streamKind != 2 && (m_queue.size() * 1000u) / fps < m_smoothingMs) {
            turn.unlock();
            clock.sleepMs(kSmoothingSleepMs);
            continue;
        }
        tagVyraVideoCodecImgInfo *image = nullptr;
        if (!m_queue.dequeue(&image, kDequeueTimeoutMs)) {
            continue;
        }
        if (image == nullptr) {
            CODEC_ERR("encBuffer is nullptr");
            continue;
        }
        (void)StreamQiIn(m_statistics, 0, 0);
        std::unique_ptr<OsvGraphicBuffer> temporary;
        if (ProduceH264Inargs(image, in, temporary) != 0) {
            CODEC_ERR("SW Encoder ProduceH264Inargs Fail!");
            ++m_conversionDrops;
            continue;
        }
        if (p.streamKindCopy == 1 && LibFrameControl(m_handle, &m_out, &m_fc) == 1) {
            m_out.frameSize = 1;
            CODEC_INFO("FrameControl this nonforce-idr frame. uiChannelID:%u", m_channel);
            ReleaseInputBuffer(image, p);
            ++m_decimationDrops;
            continue;
        }
        if (m_overuse != nullptr) {
            m_overuse->FrameCaptured(clock.monotonicMs());
        }
        uint64_t t0 = clock.monotonicMs();
        int rc;
        try {
            rc = LibEncode(m_handle, &in, &m_out);
        } catch (...) {
            CODEC_ERR("H264SW encode error");
            rc = -1;
        }
        {
            // Content streams keep statistics of their last pictures against the budget.
            std::lock_guard<std::mutex> lock(m_paramMutex);
            if (m_ctrl.statisticsOff == 0) {
                SwRateStatistics(m_ctrl, m_out);
            }
        }
        uint64_t spent = clock.monotonicMs() - t0;
        if (spent >= kSlowEncodeMs && p.streamKindCopy == 0) {
            CODEC_INFO("enc time:%u too long", static_cast<unsigned>(spent));
        }
        ReleaseInputBuffer(image, p);
        ++m_encodeCalls;
        if (rc != 0) {
            ++m_encodeFail;
            CODEC_ERR("IQV264E_Encode failed! Ret[0x%x]", static_cast<unsigned>(rc));
        } else {
            ++m_encodeOk;
        }
        if (m_out.frameType == 3) {
            ++m_iFrames;
            CODEC_TRACE(JBXV_TRACE_DEBUG, "SW Encoder output I frame!");
        }
    }
}

// ---- Output -------------------------------------------------------------------------------------

void H264SwEncoder::OutputStream(unsigned int channel, int, IQV264E_NAL *nal)
{
    if (nal == nullptr) {
        CODEC_TRACE(JBXV_TRACE_ERROR, "%s is NULL!", "stream");
        return;
    }
    OutputEntry entry;
    {
        std::lock_guard<std::mutex> lock(g_dispatchMutex);
        auto it = g_dispatch.find(channel);
        if (it == g_dispatch.end()) {
            return;
        }
        entry = it->second;
    }
    entry(channel, nal);
}

void H264SwEncoder::ProcessSpsAndPpsFrame(IQV264E_NAL *nal)
{
    if (nal->type == 7) {
        m_idrData.reset(new (std::nothrow) uint8_t[kParamSetBytes]());
        m_idrLength = 0;
        if (m_idrData == nullptr) {
            CODEC_ERR("mIdrData error");
            return;
        }
        CODEC_TRACE(JBXV_TRACE_DEBUG,
                    "ChannelID[%u] send sps, Type[%d] NalSize[%d] bFirst[%d] bLast[%d] Pri[%d] BuffSize[%d]",
                    m_channel, static_cast<int>(nal->type), static_cast<int>(nal->size),
                    static_cast<int>(nal->first), static_cast<int>(nal->last), static_cast<int>(nal->priority),
                    static_cast<int>(m_idrLength));
    }
    if (m_idrData == nullptr) {
        CODEC_ERR("mIdrData error");
        return;
    }
    if (nal->data == nullptr || nal->size > kParamSetBytes - m_idrLength) {
        CODEC_ERR("memcpy_sp fail !");
        return;
    }
    std::memcpy(m_idrData.get() + m_idrLength, nal->data, nal->size);
    m_idrLength += nal->size;
}

void H264SwEncoder::ProcessOutputStream(uint32_t, IQV264E_NAL *nal)
{
    (void)StreamQiOut(m_statistics, 0, 0);
    if (nal->type == 7 || nal->type == 8) {
        ProcessSpsAndPpsFrame(nal);
        return;
    }
    if (nal->type == 6 || nal->type == 14) {
        // The picture starts with the next unit kept, which then carries what starts a frame.
        m_frameStartPending = m_frameStartPending || nal->first == 1;
        CODEC_TRACE(JBXV_TRACE_DEBUG, "ChannelID[%u] discard sei, Type[%d] NalSize[%d] bFirst[%d] bLast[%d] Pri[%d]",
                    m_channel, static_cast<int>(nal->type), static_cast<int>(nal->size),
                    static_cast<int>(nal->first), static_cast<int>(nal->last), static_cast<int>(nal->priority));
        return;
    }
    if (m_frameBuffer == nullptr) {
        CODEC_ERR("stmBuffer error");
        return;
    }
    bool first = nal->first == 1 || m_frameStartPending;
    m_frameStartPending = false;
    if (first) {
        CODEC_TRACE(JBXV_TRACE_DEBUG,
                    "ChannelID[%u] frame start, Type[%d] NalSize[%d] bFirst[%d] bLast[%d] Pri[%d] BuffSize[%d]",
                    m_channel, static_cast<int>(nal->type), static_cast<int>(nal->size),
                    static_cast<int>(nal->first), static_cast<int>(nal->last), static_cast<int>(nal->priority),
                    static_cast<int>(m_frameLength));
        m_frameLength = 0;
        m_frameBroken = false;
        // An IDR picture carries the newest parameter sets in front of its first slice.
        if (nal->type == 5) {
            if (m_idrData == nullptr) {
                CODEC_ERR("memcpy IDR frame info failed");
                m_frameBroken = true;
            } else {
                std::memcpy(m_frameBuffer.get(), m_idrData.get(), m_idrLength);
                m_frameLength = m_idrLength;
            }
        }
    }
    if (nal->data == nullptr || nal->size > kFrameBufferBytes - m_frameLength) {
        CODEC_ERR("memcpy_sp fail !");
        m_frameBroken = true;
    } else if (!m_frameBroken) {
        std::memcpy(m_frameBuffer.get() + m_frameLength, nal->data, nal->size);
        m_frameLength += nal->size;
    }
    if (nal->last == 1) {
        if (m_frameBroken) {
            // A picture with a unit missing would decode wrongly and corrupt what follows it.
            CODEC_ERR("frame[%u] broken, dropped", m_frameLength);
            m_idrRequested = true;
            m_frameLength = 0;
            m_frameBroken = false;
            return;
        }
        SendOutputStream(nal, nal->type == 5 ? 2u : 0u);
    }
}

void H264SwEncoder::SendOutputStream(IQV264E_NAL *nal, uint32_t frameType)
{
    const VyraVideoCodecEncParam &p = m_loopParam;
    VyraVideoCodecEncStreamInfo info;
    std::memset(&info, 0, sizeof(info));
    info.pStmBuffer = m_frameBuffer.get();
    info.stmBuffSize = m_frameLength;
    uint64_t stamp = CodecClockGet().systemMs();
    static_assert(sizeof(info.rsv0) == sizeof(stamp), "the time stamp fills the two words after the length");
    std::memcpy(info.rsv0, &stamp, sizeof(stamp));
    info.imageNo = m_deviceId;
    info.eFrameType = frameType;
    info.temporalLayer = p.h264SvcFlag != 0 && nal->priority < 3 ? 2u - nal->priority : 0u;
    if (CommGetTermType() == 200 && (CommGetSystemOs() == 6 || CommGetSystemOs() == 7) &&
        p.encCallback.realSizeReport != nullptr && (p.width != m_reportedWidth || p.height != m_reportedHeight)) {
        m_reportedWidth = p.width;
        m_reportedHeight = p.height;
        (void)p.encCallback.realSizeReport(static_cast<int>(m_channel + 96), static_cast<int>(p.width),
                                           static_cast<int>(p.height));
    }
    if (m_overuse != nullptr) {
        m_overuse->FrameSent(CodecClockGet().monotonicMs());
    }
    if (m_frameLength > kMaxDeliveredBytes) {
        CODEC_ERR("frame[%u] too large!", m_frameLength);
        m_idrRequested = true;
    } else if (p.encCallback.encDataOutProcess == nullptr) {
        CODEC_ERR("encDataOutProcess is nullptr");
    } else {
        (void)p.encCallback.encDataOutProcess(static_cast<int>(m_channel), &info,
                                              static_cast<int>(p.updateAfterCreate));
        CODEC_TRACE(JBXV_TRACE_DEBUG,
                    "ChannelID[%u] frame end, Type[%d] NalSize[%d] bFirst[%d] bLast[%d] Pri[%d] BuffSize[%d]",
                    m_channel, static_cast<int>(nal->type), static_cast<int>(nal->size),
                    static_cast<int>(nal->first), static_cast<int>(nal->last), static_cast<int>(nal->priority),
                    static_cast<int>(m_frameLength));
    }
    m_frameLength = 0;
}
