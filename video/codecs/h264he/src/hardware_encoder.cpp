// The hardware encoder channel between the engine's plug-in records and the encoder core.
#include "hardware_encoder.h"

#include <cstring>
#include <string>

#include "codec_clock.h"
#include "codec_log.h"
#include "enc_os_adapt.h"
#include "h26x_intel_encoder.h"
#include "vyra_video_adapt_common.h"

namespace {

// The refusal counters are tested with count % 1000 == 1, so the 1st, 1001st and 2001st refusal in
// a row are logged and those between stay silent.
constexpr uint32_t kLogEvery = 1000;
constexpr uint32_t kPayloadType = 106;
constexpr uint32_t kPayloadMember = 2147483647;
constexpr uint32_t kMinBitrateKbps = 16;
constexpr uint32_t kStreamKindNoDelay = 2;
constexpr uint32_t kFrameKindKey = 2;
constexpr uint32_t kDelayDefaultFps = 30;

// Both seams are atomic because they may be swapped while channels on other threads read them.
// Null selects the real thing: the Intel core and the platform's own answers.
std::atomic<H26xEncoderCoreFactory> g_coreFactory{nullptr};
std::atomic<const H264HePlatformAnswers *> g_platform{nullptr};

int SystemOs()
{
    const H264HePlatformAnswers *p = g_platform.load();
    return p != nullptr ? p->systemOs() : CommGetSystemOs();
}

int TermType()
{
    const H264HePlatformAnswers *p = g_platform.load();
    return p != nullptr ? p->termType() : CommGetTermType();
}

// The result may be null when no core can be had; Init tests for that after storing it.
std::shared_ptr<H26xEncoderCore> MakeCore(uint32_t channel)
{
    H26xEncoderCoreFactory factory = g_coreFactory.load();
    return factory != nullptr ? factory(channel) : MakeIntelEncoderCore(channel);
}

// The capture time stamp the graph writes into the two words after the frame pointer.
uint64_t ImageTimeStamp(const tagVyraVideoCodecImgInfo *record)
{
    // The stamp is copied bytewise out of the reserved words, so the copy is right only while that
    // member is exactly eight bytes long.
    static_assert(sizeof(record->rsv1) == sizeof(uint64_t), "the time stamp fills the two words");
    uint64_t stamp = 0;
    std::memcpy(&stamp, record->rsv1, sizeof(stamp));
    return stamp;
}

} // namespace

// The interval 0x7FFFFFFF is above 65535, which the settings record treats as 65535 frames. In
// practice key frames therefore come mainly from explicit requests, and a lost request would leave
// a receiver waiting very long. The encoder type argument has no effect here.
void ConfigHardEncParamByOs(const VyraVideoCodecEncParam &param, VideoCodec &codec, uint32_t)
{
    codec.h264Enable = 1;
    codec.profile = param.profile;
    codec.level = 41;
    codec.keyFrameInterval = 0x7FFFFFFF;
    codec.h264Word0 = 2;
    codec.h264Word1 = 2;
    codec.h264Flag = 1;
    codec.h264Word2 = 0;
    codec.h264Word3 = 0;
}

HardwareEncoder::HardwareEncoder(uint32_t deviceId, uint32_t channel)
    : BaseEncoder(deviceId, channel), m_coreChannel(channel), m_frameRateRecorder("FrameRateRecorder", 200),
      m_eventHandle{deviceId, channel}
{
}

// DeInit must come before the members go: it unhooks the callbacks that captured this channel,
// stops the core and joins both loopers. It also copes with a channel that was never initialised
// or is already shut down.
HardwareEncoder::~HardwareEncoder()
{
    (void)DeInit();
    m_frameRateRecorder.Close();
}

// Keeps two copies of the settings. The input side reads m_param under m_paramMutex, which the
// callers hold here; the output side reads m_outParam under its own short lock. So a delivery on
// the core's thread need not wait for m_paramMutex, which ProcessInputBuffer holds during Encode.
void HardwareEncoder::SetParam(const VyraVideoCodecEncParam &param)
{
    m_param = param;
    std::lock_guard<std::mutex> lock(m_outParamMutex);
    m_outParam = param;
}

VyraVideoCodecEncParam HardwareEncoder::OutParam()
{
    std::lock_guard<std::mutex> lock(m_outParamMutex);
    return m_outParam;
}

bool HardwareEncoder::HasCore()
{
    std::lock_guard<std::mutex> lock(m_paramMutex);
    return m_encoder != nullptr;
}

// The channel keeps ownership of the returned buffer. A size change or DeInit deletes it, so the
// pointer must not be held across either.
OsvGraphicBuffer *HardwareEncoder::YuvScaleBuffer()
{
    std::lock_guard<std::mutex> lock(m_paramMutex);
    return m_yuvScaleBuffer;
}

int HardwareEncoder::EncQiCreate()
{
    StreamQiCreateParam qi;
    std::memset(&qi, 0, sizeof(qi));
    qi.print = StreamQiPrint;
    qi.ownerId = m_coreChannel;
    (void)snprintf(qi.name, sizeof(qi.name), "%s", "Enc_Hard");
    qi.kind = 2;
    m_streamQi = StreamQiCreate(&qi);
    return m_streamQi != 0 ? 0 : -1;
}

// Returns -1 both when there is no handle and when deleting it fails. The handle is zeroed after a
// successful delete only, so a failed one can be tried again.
int HardwareEncoder::EncQiDestory()
{
    if (m_streamQi == 0 || StreamQiDelete(m_streamQi) != 0) {
        return -1;
    }
    m_streamQi = 0;
    return 0;
}

// Start, maximum and target rate all take bitRate; the record's own maxBitRate reaches the core
// separately, as an argument of InitEncode. Width and height are narrowed to 16 bits and the frame
// rate to 8, so larger values would wrap: a rate of 300 would become 44.
int HardwareEncoder::ConvertEncParams(const VyraVideoCodecEncParam &param, VideoCodec &codec)
{
    // Members not set below, such as qpMax and numberOfTemporalLayers, rely on this clearing to
    // reach the core as 0.
    std::memset(&codec, 0, sizeof(codec));
    codec.codecType = VYRA_VIDEO_CODEC_TYPE_H264_HW;
    if (snprintf(codec.plName, sizeof(codec.plName), "%s", "H264_INTEL") <= 0) {
        CODEC_ERR("memcpy_s failed!");
        return -1;
    }
    codec.plType = kPayloadType;
    codec.plMember = kPayloadMember;
    codec.width = static_cast<uint16_t>(param.width);
    codec.height = static_cast<uint16_t>(param.height);
    codec.startBitrate = param.bitRate;
    codec.maxBitrate = param.bitRate;
    codec.targetBitrate = param.bitRate;
    codec.minBitrate = kMinBitrateKbps;
    codec.maxFramerate = static_cast<uint8_t>(param.frameRate);
    ConfigHardEncParamByOs(param, codec, m_adaptEncType);
    return 0;
}

// Makes and configures the core but does not start it; StartProcess does that. On failure
// m_encoder is left null, so later calls see a channel without a core, while the settings stored
// by SetParam remain.
int HardwareEncoder::Init(const VyraVideoCodecEncParam &param)
{
    std::lock_guard<std::mutex> lock(m_paramMutex);
    m_encoder = MakeCore(m_coreChannel);
    CODEC_INFO("HardwareEncoder init inininin");
    SetParam(param);
    if (m_encoder == nullptr) {
        CODEC_ERR("Init msdk encoder failed!");
        return -1;
    }
    VideoCodec codec;
    if (ConvertEncParams(m_param, codec) != 0) {
        m_encoder.reset();
        return -1;
    }
    // The raw pointer is published before the callbacks are registered, because SendOutStream
    // needs it to hand images back from the very first delivery.
    m_outputCore.store(m_encoder.get());
    (void)m_encoder->RegisterEncodeCompleteCallback([this](EncodedImage *image) { return SendOutStream(image); });
    (void)m_encoder->RegisterEncdoeErrorCallback([this](int err) { return HandleEncError(err); });
    // Negative results alone count as failure. The callbacks hold this channel's address, so they
    // are cleared before the core is let go, in case something else still keeps the core alive.
    if (m_encoder->InitEncode(&codec, 1, m_param.maxBitRate, 0) < 0) {
        (void)m_encoder->RegisterEncodeCompleteCallback(nullptr);
        (void)m_encoder->RegisterEncdoeErrorCallback(nullptr);
        m_outputCore.store(nullptr);
        m_encoder.reset();
        CODEC_ERR("Init msdk encoder failed!");
        return -1;
    }
    (void)EncQiCreate();
    CODEC_INFO("Hw Encoder init params success w %d, h %d", static_cast<int>(m_param.width),
               static_cast<int>(m_param.height));
    return 0;
}

// Takes its own reference to the core under the lock and then calls it unlocked, so the core
// survives the call even if m_encoder is reset meanwhile. Loopers that already exist are kept. The
// caller must not hold m_paramMutex, which is taken here several times and is not recursive.
int HardwareEncoder::StartProcess()
{
    std::shared_ptr<H26xEncoderCore> core;
    {
        std::lock_guard<std::mutex> lock(m_paramMutex);
        core = m_encoder;
    }
    if (core == nullptr) {
        CODEC_TRACE(JBXV_TRACE_ERROR, "%s is NULL!", "m_encoder");
        return -1;
    }
    if (core->StartProcess() != 0) {
        CODEC_ERR("start encoder failed!");
        return -1;
    }
    const std::string channel = std::to_string(m_coreChannel);
    {
        std::lock_guard<std::mutex> lock(m_paramMutex);
        if (m_graphicHandler == nullptr) {
            m_graphicHandler = std::make_unique<Handler>("GraphicHandle_" + channel);
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_outMutex);
        if (m_streamHandler == nullptr) {
            m_streamHandler = std::make_unique<Handler>("StreamHandle_" + channel);
        }
    }
    CODEC_INFO("Hw Encoder StartProcess success");
    return 0;
}

// The looper is moved out under the lock but stopped outside it, so a queued engine callback that
// needs m_paramMutex can finish instead of deadlocking with the join. From the move on,
// ReleaseInput finds no looper and calls the engine directly.
void HardwareEncoder::StopGraphicLooper()
{
    std::unique_ptr<Handler> looper;
    {
        std::lock_guard<std::mutex> lock(m_paramMutex);
        looper = std::move(m_graphicHandler);
    }
    if (looper != nullptr) {
        // Queued releases and requests still run.
        looper->StopSafty(true);
    }
}

// The caller holds m_outMutex. SendOutStream takes the presence of this handler as the sign that
// output is on, so resetting it ends delivery. Access units still held in the delay queue are
// dropped, not delivered.
void HardwareEncoder::StopStreamLooperLocked()
{
    if (m_streamHandler != nullptr) {
        m_streamHandler->StopSafty(true);
        m_streamHandler.reset();
    }
    m_outQueue.clear();
}

// The core is stopped first and without any channel lock, since its callbacks take m_outMutex and
// must be able to finish. If the core refuses to stop, both loopers stay as they are and -1 is
// returned.
int HardwareEncoder::StopProcess()
{
    std::shared_ptr<H26xEncoderCore> core;
    {
        std::lock_guard<std::mutex> lock(m_paramMutex);
        core = m_encoder;
    }
    if (core == nullptr) {
        CODEC_TRACE(JBXV_TRACE_ERROR, "%s is NULL!", "m_encoder");
        return -1;
    }
    if (core->StopProcess() != 0) {
        CODEC_ERR("stop encoder failed!");
        return -1;
    }
    StopGraphicLooper();
    {
        std::lock_guard<std::mutex> lock(m_outMutex);
        StopStreamLooperLocked();
    }
    CODEC_INFO("Hw Encoder StopProcess success");
    return 0;
}

// The caller holds m_paramMutex. The buffers have the size of m_param, so they must go when that
// size changes; the next picture that needs scaling allocates them anew.
void HardwareEncoder::FreeScaleBuffers()
{
    delete m_yuvScaleBuffer;
    m_yuvScaleBuffer = nullptr;
    delete m_argbScaleBuffer;
    m_argbScaleBuffer = nullptr;
}

// Takes one of several paths. A change of runFlag starts or stops the channel and returns without
// storing the other settings. While the channel is paused, updates are counted and otherwise
// ignored. Otherwise the core is either recreated, when EncAdaptCheckNeedRecreate asks for it, or
// configured again in place.
int HardwareEncoder::UpdateParams(const VyraVideoCodecEncParam &newParam)
{
    CODEC_TRACE(JBXV_TRACE_DEBUG, "Hw Encoder UpdateParams enter");
    std::unique_lock<std::mutex> lock(m_paramMutex);
    const bool run = newParam.runFlag != 0;
    if (run != m_started) {
        const bool wasStarted = m_started;
        // StartProcess and StopProcess lock m_paramMutex themselves; calling them with it held
        // would deadlock.
        lock.unlock();
        if (wasStarted) {
            if (StopProcess() != 0) {
                CODEC_ERR("Encoder stop stream failed!");
                return -1;
            }
        } else if (StartProcess() != 0) {
            CODEC_ERR("Encoder start stream failed!");
            return -1;
        }
        lock.lock();
        // Set after a stop and cleared after a start, so settings sent between the two do not
        // touch the stopped core.
        m_paused = wasStarted;
        m_started = run;
        return 0;
    }
    if (!m_paused) {
        m_notStartCnt = 0;
        if (EncAdaptCheckNeedRecreate(m_param, newParam)) {
            lock.unlock();
            if (RecreateEnc(newParam) != 0) {
                return -1;
            }
            lock.lock();
            SetParam(newParam);
            return 0;
        }
    } else {
        ++m_notStartCnt;
        if (m_notStartCnt % kLogEvery == 1) {
            CODEC_ERR("Hw Encoder not start: cnt:%u!", m_notStartCnt);
        }
        return 0;
    }
    m_notStartCnt = 0;
    if (newParam.width != m_param.width || newParam.height != m_param.height) {
        // With the flag set, StatusCheck refuses pictures while the lock is released for the wait.
        // Without it, a picture could be scaled into a buffer of the old size just before that
        // buffer is deleted.
        m_resizing = true;
        lock.unlock();
        // Inputs in flight finish; new ones are refused meanwhile.
        CodecClockGet().sleepMs(kResizeWaitMs);
        lock.lock();
        FreeScaleBuffers();
    }
    // The new size has to be stored before inputs are let in again, because the scale buffers are
    // allocated and filled from m_param.
    SetParam(newParam);
    m_resizing = false;
    if (m_encoder == nullptr) {
        CODEC_TRACE(JBXV_TRACE_ERROR, "%s is NULL!", "m_encoder");
        return -1;
    }
    VideoCodec codec;
    if (ConvertEncParams(m_param, codec) != 0 || m_encoder->InitEncode(&codec, 1, m_param.maxBitRate, 0) < 0) {
        CODEC_ERR("Update msdk encoder failed!");
        return -1;
    }
    // The request is only noted here, after the core accepted the settings. The next picture to
    // reach the encode step takes it and is encoded as a key frame; several requests before that
    // picture merge into one.
    if (newParam.iFrmRequest == 1) {
        CODEC_INFO("Hw Encoder[%u] request IDR success!", m_coreChannel);
        m_requestIdr.store(true);
    }
    CODEC_TRACE(JBXV_TRACE_DEBUG, "Hw Encoder update params success!");
    return 0;
}

// Replaces the core with a fresh one and starts it. The caller must not hold m_paramMutex. The
// result is 0 once Init succeeds; if the start fails, m_started stays false and a later update
// with runFlag set tries the start again.
int HardwareEncoder::RecreateEnc(const VyraVideoCodecEncParam &param)
{
    CODEC_INFO("RecreateEnc Enter!");
    if (m_started) {
        (void)StopProcess();
    }
    (void)DeInit();
    // DeInit raised this flag. Left set, it would make the new core's inputs be refused and its
    // outputs be discarded.
    m_stopping.store(false);
    if (Init(param) != 0) {
        CODEC_INFO("RecreateEnc failed");
        return -1;
    }
    if (StartProcess() == 0) {
        std::lock_guard<std::mutex> lock(m_paramMutex);
        m_started = true;
    }
    CODEC_INFO("RecreateEnc success!");
    return 0;
}

// The order matters: raise the stop flag, unhook the callbacks, stop the core, run the loopers
// dry, and only then free the buffers and the core. Each step tolerates missing parts, so a second
// call does no harm.
int HardwareEncoder::DeInit()
{
    std::shared_ptr<H26xEncoderCore> core;
    bool started;
    {
        std::lock_guard<std::mutex> lock(m_paramMutex);
        m_stopping.store(true);
        core = m_encoder;
        if (core != nullptr) {
            (void)core->RegisterEncodeCompleteCallback(nullptr);
            (void)core->RegisterEncdoeErrorCallback(nullptr);
        }
        started = m_started;
    }
    if (started && core != nullptr) {
        (void)core->StopProcess();
        std::lock_guard<std::mutex> lock(m_paramMutex);
        m_started = false;
    }
    StopGraphicLooper();
    {
        std::lock_guard<std::mutex> lock(m_outMutex);
        StopStreamLooperLocked();
    }
    std::lock_guard<std::mutex> lock(m_paramMutex);
    FreeScaleBuffers();
    if (m_streamQi != 0) {
        (void)EncQiDestory();
    }
    // SendOutStream reads this raw pointer without m_paramMutex, so it is cleared before the
    // reference that keeps the core alive is dropped.
    m_outputCore.store(nullptr);
    m_encoder.reset();
    return 0;
}

// The caller holds m_paramMutex. A resize in progress counts as not started. The first accepted
// picture resets the counter, so the next series of refusals is logged from its first one again.
int HardwareEncoder::StatusCheck()
{
    if (!m_started || m_resizing) {
        ++m_notStartedCnt;
        if (m_notStartedCnt % kLogEvery == 1) {
            CODEC_ERR("Encoder not started,cnt:%u!", m_notStartedCnt);
        }
        return -1;
    }
    m_notStartedCnt = 0;
    return 0;
}

// Hands the record back to the engine. The caller holds m_paramMutex, which guards both m_param
// and the looper pointer. The posted task captures plain values rather than the channel, so it
// does not depend on the channel's state when it runs. If there is no looper, or it refuses the
// task, the engine is called at once.
void HardwareEncoder::ReleaseInput(tagVyraVideoCodecImgInfo *record)
{
    VyraVideoEncInputReleaseFunc release = m_param.encCallback.inputRelease;
    if (release == nullptr) {
        return;
    }
    const int channel = static_cast<int>(m_coreChannel);
    // Always through the looper, so the delivering thread never waits on the engine's release.
    if (m_graphicHandler == nullptr || !m_graphicHandler->Post([release, channel, record] {
            (void)release(channel, record);
        })) {
        (void)release(channel, record);
    }
}

// Input and output meet in m_watchdog: this side reports each picture with the count so far,
// SendOutStream reports each delivery, and the watchdog decides from both. A true result makes the
// caller refuse the picture, even when the engine gave no recreate callback.
bool HardwareEncoder::CheckIsNeedRecreateToSw()
{
    if (!EncAdaptHardIsNeedCheckSwtichSw()) {
        return false;
    }
    if (!m_watchdog.OnInput(CodecClockGet().monotonicMs(), m_inputCnt)) {
        return false;
    }
    VyraVideoRecreateSwEncFunc recreate = m_param.encCallback.recreateSwEnc;
    const int streamNo = static_cast<int>(m_coreChannel + kEncStreamNoBase);
    if (recreate != nullptr) {
        // On the graphic looper, which stopping runs dry and joins: no request runs after the
        // channel is gone or the plug-in unloaded.
        if (m_graphicHandler == nullptr || !m_graphicHandler->Post([recreate, streamNo] { (void)recreate(streamNo); })) {
            (void)recreate(streamNo);
        }
    }
    return true;
}

// The result decides who owns the record. With 0 the channel has taken it and gives it back
// through ReleaseInput if the engine set a release callback; with -1 it was not released here and
// the caller must do so. The lock is held through Encode, so settings and scale buffers cannot
// change under a picture.
int HardwareEncoder::ProcessInputBuffer(void *image)
{
    CODEC_TRACE(JBXV_TRACE_DEBUG, "Hw encoder begin to process input buffer!");
    auto *record = static_cast<tagVyraVideoCodecImgInfo *>(image);
    std::lock_guard<std::mutex> lock(m_paramMutex);
    if (m_stopping.load()) {
        return -1;
    }
    if (StatusCheck() != 0) {
        return -1;
    }
    if (CheckIsNeedRecreateToSw()) {
        return -1;
    }
    // Pictures dropped by the rate limit are counted as well; both the limiter and the watchdog
    // work from this number.
    ++m_inputCnt;
    m_frameRateRecorder.Add(CodecClockGet().monotonicNs());
    const uint32_t rate = m_frameRateRecorder.Rate();
    if (FrameRateLimitDrops(rate, m_param.frameRate, m_inputCnt)) {
        // A picture dropped for the frame rate is a success for the engine, so it has to be given
        // back here like an encoded one.
        ReleaseInput(record);
        return 0;
    }
    RawImage raw;
    std::memset(&raw, 0, sizeof(raw));
    raw.reserved1[1] = 99;
    if (ConvertImgParams(record, raw) != 0) {
        CODEC_ERR("ConvertImgParams failed!");
        return -1;
    }
    // The request is taken in one atomic step just before encoding. One that arrives during Encode
    // stays set for the next picture, and a conversion that failed above has not used it up.
    const bool key = m_requestIdr.exchange(false);
    VideoFrameType frameType = key ? kVideoFrameKey : kVideoFrameDelta;
    (void)StreamQiIn(m_streamQi, 0, 0);
    if (m_encoder == nullptr || m_encoder->Encode(raw, nullptr, frameType, 0) != 0) {
        CODEC_ERR("MSDK Encode Frame failed! frame Cnt [%u]", m_inputCnt);
        // The key frame asked for is still owed.
        if (key) {
            m_requestIdr.store(true);
        }
        return -1;
    }
    if (m_param.encCallback.inputRelease != nullptr) {
        auto *frame = static_cast<OsvGraphicBuffer *>(record->videoFrame);
        OsvGraphicBufferInfo info{};
        // A surface picture is marked before it is released, because after the release the engine
        // may already be using the frame again.
        if (frame->GetImageInfo(info) == 0 && info.memType != OSV_SURFACE_SYSTEM_MEMORY) {
            info.keepSurface = 1;
            (void)frame->SetImageInfo(info);
        }
        ReleaseInput(record);
    }
    return 0;
}

// Fills exactly one of the two picture pointers: surfaceProvider for surfaces, buffer for system
// memory. The scalers replace buffer, info, width and height together, so everything filled in
// below describes the picture that is really encoded.
int HardwareEncoder::ConvertImgParams(tagVyraVideoCodecImgInfo *record, RawImage &raw)
{
    auto *frame = static_cast<OsvGraphicBuffer *>(record->videoFrame);
    if (frame == nullptr) {
        CODEC_TRACE(JBXV_TRACE_ERROR, "%s is NULL!", "imgInfo->videoFrame");
        return -1;
    }
    OsvGraphicBufferInfo info{};
    if (frame->GetImageInfo(info) != 0) {
        return -1;
    }
    uint32_t width = info.width, height = info.height;
    OsvGraphicBuffer *buffer = frame;
    // Scaling happens only where the platform asks for it. For a 640x360 channel, a 1280x720 I420
    // picture in system memory is scaled down first; a format without a scaler here leaves rc at 0
    // and passes on at its own size.
    if ((width != m_param.width || height != m_param.height) && IsHardEncNeedLibyuvScaleByOs()) {
        int rc = 0;
        if (info.format == VLINK_FORMAT_I420 && info.memType == OSV_SURFACE_SYSTEM_MEMORY) {
            rc = YuvScale(buffer, info, width, height);
        } else if (info.format == VLINK_FORMAT_ARGB) {
            rc = ArgbScale(buffer, info, width, height);
        }
        if (rc != 0) {
            return -1;
        }
    }
    if (info.memType != OSV_SURFACE_SYSTEM_MEMORY) {
        raw.surfaceProvider = buffer->GetSurface();
    } else {
        raw.buffer = buffer;
    }
    raw.stride[0] = raw.stride[1] = info.stride[0];
    raw.memType = info.memType;
    raw.width = raw.cropWidth = width;
    raw.height = raw.cropHeight = height;
    raw.timeStamp = raw.frameKey = ImageTimeStamp(record);
    raw.doubleFrameType = info.memType == OSV_SURFACE_SYSTEM_MEMORY ? 1 : 2;
    return 0;
}

// On success the reference arguments point at the channel's own buffer, which is kept and
// overwritten by the next scaled picture. On failure they are unchanged. A failed allocation is
// not stored, so the next picture tries again.
int HardwareEncoder::YuvScale(OsvGraphicBuffer *&buffer, OsvGraphicBufferInfo &info, uint32_t &width,
                              uint32_t &height)
{
    if (m_yuvScaleBuffer == nullptr) {
        auto *own = new OsvGraphicBuffer(m_param.width, m_param.height, VLINK_FORMAT_I420, false, false);
        if (!own->IsAllocSuccess()) {
            delete own;
            CODEC_ERR("I420Scale fail! ret:%d", -1);
            return -1;
        }
        m_yuvScaleBuffer = own;
    }
    int rc = I420Scale(buffer, m_yuvScaleBuffer);
    if (rc != 0) {
        CODEC_ERR("I420Scale fail! ret:%d", rc);
        return -1;
    }
    buffer = m_yuvScaleBuffer;
    (void)buffer->GetImageInfo(info);
    width = m_param.width;
    height = m_param.height;
    return 0;
}

// Surfaces that cannot be mapped are not an error: the function returns 0 with its arguments
// untouched and the picture goes on unscaled.
int HardwareEncoder::ArgbScale(OsvGraphicBuffer *&buffer, OsvGraphicBufferInfo &info, uint32_t &width,
                               uint32_t &height)
{
    if (info.memType != OSV_SURFACE_MAPPABLE && info.memType != OSV_SURFACE_MAPPABLE_SHARED) {
        return 0;
    }
    if (m_argbScaleBuffer == nullptr) {
        auto *own = new OsvGraphicBuffer(m_param.width, m_param.height, VLINK_FORMAT_ARGB, false, false);
        if (!own->IsAllocSuccess()) {
            delete own;
        } else {
            m_argbScaleBuffer = own;
        }
    }
    GraphicSurface *src = buffer != nullptr ? buffer->GetSurface() : nullptr;
    const char *missing = buffer == nullptr            ? "srcBuffer"
                          : m_argbScaleBuffer == nullptr ? "dstBuffer"
                          : src == nullptr              ? "srcBuffer->GetBufHandle()"
                                                        : nullptr;
    if (missing != nullptr) {
        CODEC_TRACE(JBXV_TRACE_ERROR, "%s is NULL!", missing);
        CODEC_ERR("ARGBToIScale fail! ret:%d", -1);
        return -1;
    }
    TagSurfaceImage mapped{};
    if (src->Map(&mapped) != 0 || mapped.y == nullptr) {
        CODEC_ERR("ARGBToIScale fail! ret:%d", -1);
        return -1;
    }
    OsvArgbRect from{info.width, info.height, mapped.pitch, 0};
    OsvArgbRect to{m_param.width, m_param.height, m_param.width, 0};
    // The surface is unmapped before the result is examined, so a failed scale does not leave it
    // mapped.
    int rc = ARGBScale(mapped.y, from, m_argbScaleBuffer->GetData(), to);
    (void)src->Unmap();
    if (rc != 0) {
        CODEC_INFO("ARGBToIScale fail! ret:%d", rc);
        return -1;
    }
    buffer = m_argbScaleBuffer;
    (void)buffer->GetImageInfo(info);
    width = m_param.width;
    height = m_param.height;
    return 0;
}

// Runs with m_outMutex held by SendOutStream, which guards the last reported size. Only changes
// are passed on: units of 640x360, 640x360 and 1280x720 give two reports.
void HardwareEncoder::ReportRealSize(const EncodedImage *image)
{
    const int os = SystemOs();
    if (TermType() != 200 || (os != 3 && os != 6 && os != 7)) {
        return;
    }
    VyraVideoRealSizeReportFunc report = OutParam().encCallback.realSizeReport;
    if (report == nullptr || (image->width == m_reportedWidth && image->height == m_reportedHeight)) {
        return;
    }
    m_reportedWidth = image->width;
    m_reportedHeight = image->height;
    (void)report(static_cast<int>(m_coreChannel + kEncStreamNoBase), static_cast<int>(image->width),
                 static_cast<int>(image->height));
}

// Runs under m_outMutex, so units reach the engine one at a time and in order. The data pointer is
// good only during the callback, since the buffer goes back to the core or is freed afterwards.
// The kind is 2 for a key frame and stays 0 for others.
void HardwareEncoder::Deliver(const EncodedImage &image)
{
    const VyraVideoCodecEncParam p = OutParam();
    VyraVideoCodecEncStreamInfo info;
    std::memset(&info, 0, sizeof(info));
    info.pStmBuffer = image._buffer;
    info.stmBuffSize = image.length;
    const uint64_t stamp = image.timeStamp;
    static_assert(sizeof(info.rsv0) == sizeof(stamp), "the time stamp fills the two words after the length");
    std::memcpy(info.rsv0, &stamp, sizeof(stamp));
    info.imageNo = m_deviceId;
    if (image.frameType == kVideoFrameKey) {
        CODEC_TRACE(JBXV_TRACE_DEBUG, "HW Encoder[%u] output I Frame! size[%u]", m_deviceId, image.length);
        info.eFrameType = kFrameKindKey;
    }
    (void)p.encCallback.encDataOutProcess(static_cast<int>(m_coreChannel), &info,
                                          static_cast<int>(p.updateAfterCreate));
}

// Called on the core's thread. It avoids m_paramMutex, so output can proceed while an input sits
// in Encode. The give-back object is declared before the lock guard and is therefore destroyed
// after it: the core gets its image once m_outMutex is free.
CodecStatus HardwareEncoder::SendOutStream(EncodedImage *image)
{
    // Whatever happens below, the image goes back to the core before this returns, also while
    // the channel stops (kept, it would be lost to the core's pool).
    struct GiveBack {
        H26xEncoderCore *core;
        EncodedImage *image;
        ~GiveBack()
        {
            if (core != nullptr && image != nullptr) {
                core->ReturnEncodedStreamBuffer(image);
            }
        }
    } giveBack{m_outputCore.load(), image};
    if (m_stopping.load()) {
        return 0;
    }
    // Noted before the lock and the checks below, so the watchdog sees a living core even if the
    // unit is later discarded.
    m_watchdog.OnOutput(CodecClockGet().monotonicMs());
    std::lock_guard<std::mutex> lock(m_outMutex);
    if (image == nullptr) {
        CODEC_TRACE(JBXV_TRACE_ERROR, "%s is NULL!", "stream");
        return -1;
    }
    CODEC_TRACE(JBXV_TRACE_DEBUG, "Hw encoder begin to process output stream!");
    (void)StreamQiOut(m_streamQi, 0, 0);
    ReportRealSize(image);
    if (m_streamHandler == nullptr) {
        return 0;
    }
    const VyraVideoCodecEncParam p = OutParam();
    if (p.encCallback.encDataOutProcess == nullptr) {
        // This unit is lost to the receiver, and later delta frames would refer to a picture it
        // lacks, so the next input is made a key frame.
        m_requestIdr.store(true);
        return 0;
    }
    // Units that wait in the queue need their own copy of the data, because the core gets its
    // buffer back when this call returns.
    if (SystemOs() == 1 && p.streamKind != kStreamKindNoDelay) {
        QueuedImage copy;
        copy.image = *image;
        copy.data.reset(new (std::nothrow) uint8_t[image->length > 0 ? image->length : 1]);
        if (copy.data == nullptr) {
            CODEC_ERR("memcpy_s failed!");
            return -1;
        }
        std::memcpy(copy.data.get(), image->_buffer, image->length);
        // The pointer must lead to the copy, not to the core's buffer. Moving the entry into and
        // out of the queue keeps it valid, as the heap block itself does not move.
        copy.image._buffer = copy.data.get();
        m_outQueue.push_back(std::move(copy));
        const uint32_t fps = p.frameRate != 0 ? p.frameRate : kDelayDefaultFps;
        // The queue length is turned into milliseconds with integer division: at 30 frames a
        // second, three units make 100 and four make 133. Once the limit is reached, each new unit
        // pushes out the oldest one, so the delay stays steady.
        if (m_outQueue.size() * 1000u / fps < kDelayQueueMs) {
            return 0;
        }
        QueuedImage oldest = std::move(m_outQueue.front());
        m_outQueue.pop_front();
        Deliver(oldest.image);
        return 0;
    }
    Deliver(*image);
    return 0;
}

// The settings are copied out first, so no channel lock is held while the engine handles the
// event. The core gets 0 back whether or not a callback is set.
CodecStatus HardwareEncoder::HandleEncError(int err)
{
    CODEC_TRACE(JBXV_TRACE_DEBUG, "Hw encoder handle encoder error[%d]!", err);
    VyraVideoEncEventFunc event = OutParam().encCallback.eventCallback;
    if (event != nullptr) {
        // The engine's callback takes the pair's address as an int and only checks it is set.
        auto handle = static_cast<int>(reinterpret_cast<uintptr_t>(&m_eventHandle[0]));
        (void)event(handle != 0 ? handle : 1, kHardEncErrorEvent, err);
    }
    return 0;
}

// Init reads the factory when it makes a core, so a change affects later initialisations and
// recreations, not a core already in use.
void H264HeSeamSetCoreFactory(H26xEncoderCoreFactory factory)
{
    g_coreFactory.store(factory);
}

// Only the pointer is kept, so the answers must stay alive until another pointer or null replaces
// them and no channel is still reading them.
void H264HeSeamSetPlatform(const H264HePlatformAnswers *answers)
{
    g_platform.store(answers);
}
