// The Intel encoder core's configuration: the settings check and the rebuild decision, the
// encode and VPP parameters over the adapter library's defaults, surfaces and tasks, the
// rebuild on alternating session channels with its drain, rate changes in place, and teardown.
#include <chrono>
#include <cstring>
#include <thread>

#include "codec_log.h"
#include "h26x_intel_encoder.h"
#include "jbx_ext_brc.h"
#include "qp_limits.h"
#include "vid_params_provider.h"
#include "vyra_video_adapt_common.h"

// Turns a VideoCodec into encode and VPP parameters and builds, retunes and tears down the oneVPL
// components that run on them. InitEncode fills both parameter blocks and then builds through
// ResetMFXTimes, with Reset in between when an encoder already exists, because queued frames must
// drain first. ResetMFXComponents does the actual work, from closing the old encoder to
// initialising the new one on a session chosen by g_sessionChannel, which all encoders share. Rate
// changes try to keep the running encoder and fall back on the rebuild when that fails.
// _paramMutex is recursive because the in-place resets hold it when they start a rebuild.
std::atomic<uint32_t> g_sessionChannel{0};
// True at the start, so the first build already changes the session channel. It is false while a
// background refresh runs, and a rebuild in that time stays on the current channel.
std::atomic<bool> g_standbySessionReady{true};
const char *const kKeepSessionsSystem = "Dell Inc._Vostro_3420_0B6A";

namespace {

constexpr uint32_t kCbrMaxPixels = 2088960; // 1920 x 1088
constexpr uint32_t kCappedKbps = 20000;
constexpr uint32_t kCbrMaxFrameSize = 1000000;
constexpr uint32_t kAvbrMaxFrameSize = 1450000;
// Session keys are this offset plus the encoder channel, so encoder channels must stay below 16:
// channel 16 on the first session channel would share its key with channel 0 on the second.
constexpr uint32_t kSecondChannel = 16;
// 21 characters naming the encoder and its version, then a line feed.
constexpr char kVersionLine[] = "VyraH264HE HW v1.0.0 \n";
static_assert(sizeof(kVersionLine) - 1 == 22, "21 characters and a line feed");

// Saturates instead of wrapping: 70000 becomes 65535, where a plain cast would give 4464.
mfxU16 Clamp16(uint32_t v)
{
    return static_cast<mfxU16>(v > 0xFFFFu ? 0xFFFFu : v);
}

std::mutex g_refreshMutex;
std::thread g_refreshThread;

// The background refresh is joined before the next one and when the plug-in goes.
struct RefreshJoiner {
    // Declared after the mutex and the thread, so it is destroyed before them. Destroying a
    // std::thread that is still joinable would terminate the process.
    ~RefreshJoiner() { WaitStandbySessionRefresh(); }
} g_refreshJoiner;

} // namespace

void WaitStandbySessionRefresh()
{
    std::lock_guard<std::mutex> lock(g_refreshMutex);
    if (g_refreshThread.joinable()) {
        g_refreshThread.join();
    }
}

// Works on the session channel in force at the call. A caller that wants to refresh the session it
// is leaving must therefore call this before it changes g_sessionChannel.
void RefreshStandbySession(uint32_t encoderChannel)
{
    if (SysInfoManager::GetSystemString() == kKeepSessionsSystem) {
        return;
    }
    const uint32_t key = g_sessionChannel.load() + encoderChannel;
    IntelMsdkSessionFactory::CloseInstance(MEM_TYPE_SYSTEM, key);
    std::lock_guard<std::mutex> lock(g_refreshMutex);
    // Assigning to a std::thread that is still joinable terminates the process, so the previous
    // refresh is joined first. The caller can block here until that refresh is done.
    if (g_refreshThread.joinable()) {
        g_refreshThread.join();
    }
    // Cleared before the thread starts. The other way round, a fast thread could set the flag
    // first and this line would then leave it false with no refresh running.
    g_standbySessionReady = false;
    g_refreshThread = std::thread([key] {
        (void)IntelMsdkSessionFactory::GetInstance(MEM_TYPE_SYSTEM, key);
        g_standbySessionReady = true;
    });
}

// ---- Settings ---------------------------------------------------------------------------------

int H26xIntelEncoder::InitEncode(const VideoCodec *inst, int, unsigned, int)
{
    if (inst == nullptr) {
        CODEC_ERR("inst == NULL");
        return -4;
    }
    if (inst->maxFramerate < 1 || inst->maxFramerate > 60) {
        CODEC_ERR("inst->maxFramerate:%d", inst->maxFramerate);
        return -4;
    }
    if (inst->width == 0 || inst->height == 0) {
        CODEC_ERR("inst->width:%d,inst->height:%d", inst->width, inst->height);
        return -4;
    }
    if ((inst->codecType == 7 && inst->profile != 1) || (inst->codecType == 2 && inst->profile != 100)) {
        CODEC_ERR("Not support profile %d!", static_cast<int>(inst->profile));
        return -4;
    }
    CODEC_TRACE(JBXV_TRACE_INFO, "Use HardCodec w[%d]h[%d][%d][%d]  [%d][%d]  BR[%d][%d][%d][%d]  fps[%d]!",
                inst->width, inst->height, inst->codecType, inst->keyFrameInterval, inst->profile, inst->level,
                inst->targetBitrate, inst->minBitrate, inst->maxBitrate, inst->startBitrate, inst->maxFramerate);
    // On an initialised encoder there are three ways on: a new size, profile or level rebuilds,
    // equal settings return at once, and changed rates alone go through SetRates. The first call
    // skips this block and builds everything.
    bool recreate = false;
    if (_initialised != 0) {
        if (inst->profile != _codec.profile || inst->level != _codec.level || inst->width != _codec.width ||
            inst->height != _codec.height) {
            CODEC_INFO("Need to reCreate encoder, w[%u->%u] h[%u->%u] profile[%u->%u] level[%u->%u]", _codec.width,
                       inst->width, _codec.height, inst->height, _codec.profile, inst->profile, _codec.level,
                       inst->level);
            // The new configuration starts unrotated; InitMfxVppParams removes the rotation buffer
            // to match.
            _vppRotation = 0;
            recreate = true;
        } else if (inst->targetBitrate == _codec.targetBitrate && inst->minBitrate == _codec.minBitrate &&
                   inst->maxBitrate == _codec.maxBitrate && inst->startBitrate == _codec.startBitrate &&
                   inst->maxFramerate == _codec.maxFramerate) {
            CODEC_TRACE(JBXV_TRACE_INFO, "No need to reCreate/setRates encoder");
            return 0;
        } else {
            CODEC_INFO("Need to setRates encoder, br[%u->%u] fps[%u->%u]", _codec.targetBitrate, inst->targetBitrate,
                       _codec.maxFramerate, inst->maxFramerate);
            CODEC_TRACE(JBXV_TRACE_INFO, "Old HardCodec [%d][%d][%d][%d]  [%d][%d]  [%d][%d][%d][%d]  [%d]!",
                        _codec.width, _codec.height, _codec.codecType, _codec.keyFrameInterval, _codec.profile,
                        _codec.level, _codec.targetBitrate, _codec.minBitrate, _codec.maxBitrate,
                        _codec.startBitrate, _codec.maxFramerate);
            _codec = *inst;
            CODEC_TRACE(JBXV_TRACE_INFO, "Do setRates !!!");
            return SetRates(inst->startBitrate, inst->maxFramerate);
        }
    }
    _codec = *inst;
    _initialised = 1;
    // Must run before the lines below, which read the picture structure and the converted frame
    // rate from the parameters it fills.
    int rc = InitMfxEncParams(inst);
    if (rc < 0) {
        return rc;
    }
    const mfxFrameInfo &fi = _mfxEncParams.mfx.FrameInfo;
    _alignedW = R16(inst->width);
    _alignedH = RH(inst->height, fi.PicStruct);
    // The divisor of the timestamp step is checked first. With FrameRateExtN at 30 the step is
    // 90000 / 30 = 3000; the division drops any remainder.
    if (fi.FrameRateExtN == 0) {
        CODEC_ERR("FrameRateExtD is invalid");
        return -1;
    }
    _timestampStep = 90000 / fi.FrameRateExtN;
    m_output.SetTimestampStep(_timestampStep);
    m_output.SetTimestamp(_timestampStep);
    CODEC_TRACE(JBXV_TRACE_INFO, "Frame rate interval[%d]", static_cast<int>(_timestampStep));
    rc = InitMfxVppParams(inst);
    if (rc < 0) {
        CODEC_ERR("InitMfxVppParams fail code[%d]", rc);
        return rc;
    }
    _ctrlW = inst->width;
    _ctrlH = inst->height;
    // AllocFrames sizes the VPP input surfaces from these two values, not from the parameter
    // block.
    _vppInputW = _mfxVppParams.vpp.In.Width;
    _vppInputH = _mfxVppParams.vpp.In.Height;
    // A running encoder may have frames queued that use the old surfaces, so it goes through
    // Reset, which drains the queue. A first build has nothing to drain.
    if (recreate) {
        CODEC_TRACE(JBXV_TRACE_INFO, "Do reCreate encoder!!!");
        return Reset();
    }
    rc = ResetMFXTimes();
    if (rc < 0) {
        CODEC_ERR("ResetMFXComponents fail code[%d]", rc);
        return rc;
    }
    return 0;
}

// Copies the default block and then overrides the fields this encoder decides itself. If no
// default block is found, that is logged and the overrides go onto the parameters as they stand.
// The rate control choice comes early because GetMaxKbps and InitExtEncParam depend on its two
// flags.
int H26xIntelEncoder::InitMfxEncParams(const VideoCodec *inst)
{
    _extBrcInConf = 1;
    _kbpsCapped = 0;
    // The block's controller lives as long as the block; the parameters copy its buffer.
    std::shared_ptr<VidEncParamsBlock> defaults = g_paramsProviderFactory.GetDefaultEncParams(
        static_cast<TagMemType>(_memType));
    const mfxStatus st = MfxErrorToStatus("InitMfxEncParams", [&]() -> mfxStatus {
        if (defaults == nullptr) {
            CODEC_ERR("GetDefaultParams failed!");
        } else {
            _mfxEncParams = defaults->param;
        }
        mfxInfoMFX &m = _mfxEncParams.mfx;
        m.CodecId = inst->codecType == 7 ? MFX_CODEC_HEVC : MFX_CODEC_AVC;
        m.TargetUsage = 4;
        const uint32_t pixels = static_cast<uint32_t>(inst->width) * inst->height;
        // 1920 x 1080 is 2073600 pixels and gets CBR; 2560 x 1440 is 3686400 and gets AVBR. The
        // flags set with AVBR also switch on the bitrate cap, the larger frame size limit and the
        // other set of QP limits.
        if (pixels <= kCbrMaxPixels) {
            m.RateControlMethod = MFX_RATECONTROL_CBR;
        } else {
            m.RateControlMethod = MFX_RATECONTROL_AVBR;
            _extBrcInConf = 0;
            _kbpsCapped = 1;
        }
        CODEC_ERR("RateControlMethod:[%d] inConf[%d]", m.RateControlMethod, _extBrcInConf);
        // A reference distance of 1 means no B frames, so pictures leave the encoder in input
        // order and one reference frame is enough.
        m.GopRefDist = 1;
        // An interval of 0 selects 65535, the longest GOP the field can hold; larger intervals are
        // clamped to the same value.
        m.GopPicSize = Clamp16(inst->keyFrameInterval == 0 ? 0xFFFFu : inst->keyFrameInterval);
        m.NumRefFrame = 1;
        m.IdrInterval = 0;
        m.GopOptFlag = 0;
        m.InitialDelayInKB = 0;
        m.NumSlice = 0;
        m.EncodedOrder = 0;
        m.CodecProfile = static_cast<mfxU16>(inst->profile);
        m.CodecLevel = static_cast<mfxU16>(inst->level);
        // The rate fields are 16 bits wide: larger rates are clamped, never truncated.
        m.MaxKbps = Clamp16(inst->startBitrate);
        m.BufferSizeInKB = Clamp16(inst->startBitrate);
        // Only the target passes through the cap. At 2560 x 1440 with a start bitrate of 30000,
        // MaxKbps is 30000 and TargetKbps 20000.
        m.TargetKbps = Clamp16(GetMaxKbps(inst->startBitrate));
        uint32_t n = 0, d = 0;
        (void)ConvertFramerate(static_cast<double>(inst->maxFramerate), &n, &d);
        m.FrameInfo.FrameRateExtN = n;
        m.FrameInfo.FrameRateExtD = d;
        _mfxEncParams.IOPattern = (_memType == MEM_TYPE_VIDEO || _memType == MEM_TYPE_VIDEO_SHARED)
                                      ? MFX_IOPATTERN_IN_VIDEO_MEMORY
                                      : MFX_IOPATTERN_IN_SYSTEM_MEMORY;
        m.FrameInfo.FourCC = MFX_FOURCC_NV12;
        m.FrameInfo.ChromaFormat = FourCCToChroma(MFX_FOURCC_NV12);
        m.FrameInfo.PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
        m.FrameInfo.Shift = 0;
        // The coded size is aligned while the crop keeps the real one: a height of 1080 is coded
        // as 1088 with CropH 1080.
        m.FrameInfo.Width = static_cast<mfxU16>(R16(inst->width));
        m.FrameInfo.Height = static_cast<mfxU16>(R16(inst->height));
        m.FrameInfo.CropX = 0;
        m.FrameInfo.CropY = 0;
        m.FrameInfo.CropW = inst->width;
        m.FrameInfo.CropH = inst->height;
        // One frame in flight. AllocFrames derives its surface counts from this value, and the
        // task pool gets this depth plus 3 tasks.
        _mfxEncParams.AsyncDepth = 1;
        InitExtEncParam(inst);
        return MFX_ERR_NONE;
    });
    m_defaultEncBlock = std::move(defaults);
    if (st != MFX_ERR_NONE) {
        return st;
    }
    CODEC_TRACE(JBXV_TRACE_INFO, "H264, CodecProfile %d, TargetKbps %d, maxFramerate %d, [%d x %d]",
                _mfxEncParams.mfx.CodecProfile, _mfxEncParams.mfx.TargetKbps, inst->maxFramerate, inst->width,
                inst->height);
    UpdateEncSupportCapability();
    return 0;
}

// Buffers that came with the defaults keep their settings; the values in the null branches apply
// only to buffers added here. MaxFrameSize is the exception and is written each time, because it
// follows the rate control choice.
void H26xIntelEncoder::InitExtEncParam(const VideoCodec *inst)
{
    if (_mfxEncParams.GetExtBuffer(MFX_EXTBUFF_CODING_OPTION) == nullptr) {
        auto *co = _mfxEncParams.AddExtBuffer<mfxExtCodingOption>(MFX_EXTBUFF_CODING_OPTION);
        co->RateDistortionOpt = MFX_CODINGOPTION_ON;
        co->NalHrdConformance = MFX_CODINGOPTION_OFF;
        co->AUDelimiter = MFX_CODINGOPTION_OFF;
        co->PicTimingSEI = MFX_CODINGOPTION_OFF;
    }
    auto *co2 = reinterpret_cast<mfxExtCodingOption2 *>(_mfxEncParams.GetExtBuffer(MFX_EXTBUFF_CODING_OPTION2));
    if (co2 == nullptr) {
        co2 = _mfxEncParams.AddExtBuffer<mfxExtCodingOption2>(MFX_EXTBUFF_CODING_OPTION2);
        co2->RepeatPPS = MFX_CODINGOPTION_OFF;
        co2->BRefType = 2;
    }
    co2->MaxFrameSize = _extBrcInConf != 0 ? kCbrMaxFrameSize : kAvbrMaxFrameSize;
    auto *co3 = reinterpret_cast<mfxExtCodingOption3 *>(_mfxEncParams.GetExtBuffer(MFX_EXTBUFF_CODING_OPTION3));
    if (co3 == nullptr) {
        co3 = _mfxEncParams.AddExtBuffer<mfxExtCodingOption3>(MFX_EXTBUFF_CODING_OPTION3);
    }
    if (inst->codecType == 7) {
        co3->GPB = MFX_CODINGOPTION_OFF;
        co3->TransformSkip = MFX_CODINGOPTION_ON;
    }
    // mfxExtAvcTemporalLayers has room for 8 layers, so the count is capped before the loop writes
    // them. Each layer doubles the scale: 3 layers get 1, 2 and 4.
    const uint32_t layers = inst->numberOfTemporalLayers > 8 ? 8 : inst->numberOfTemporalLayers;
    if (layers > 0 && _mfxEncParams.GetExtBuffer(MFX_EXTBUFF_AVC_TEMPORAL_LAYERS) == nullptr) {
        auto *tl = _mfxEncParams.AddExtBuffer<mfxExtAvcTemporalLayers>(MFX_EXTBUFF_AVC_TEMPORAL_LAYERS);
        tl->BaseLayerPID = 0;
        for (uint32_t i = 0; i < layers; ++i) {
            tl->Layer[i].Scale = static_cast<mfxU16>(1u << i);
        }
    }
}

// Reads the options from the parameter block and does not ask the device. _supportExtBrc later
// decides whether a rate change may be left to the external controller.
void H26xIntelEncoder::UpdateEncSupportCapability()
{
    auto *co2 = reinterpret_cast<mfxExtCodingOption2 *>(_mfxEncParams.GetExtBuffer(MFX_EXTBUFF_CODING_OPTION2));
    if (co2 == nullptr) {
        _supportSkipFrame = _supportExtBrc = false;
        return;
    }
    _supportSkipFrame = co2->SkipFrame == 1;
    _supportExtBrc = co2->ExtBRC == MFX_CODINGOPTION_ON;
    CODEC_TRACE(JBXV_TRACE_INFO, "Option2->SkipFrame %d, _supportSkipFrame %d, Option2->ExtBRC %d, _supportExtBrc %d",
                co2->SkipFrame, _supportSkipFrame ? 1 : 0, co2->ExtBRC, _supportExtBrc ? 1 : 0);
}

int H26xIntelEncoder::InitMfxVppParams(const VideoCodec *inst)
{
    return MfxErrorToStatus("InitMfxVppParams", [&]() -> mfxStatus {
        std::shared_ptr<VidVppParamsBlock> defaults =
            g_paramsProviderFactory.GetDefaultVppParams(static_cast<TagMemType>(_memType));
        if (defaults == nullptr) {
            CODEC_ERR("GetDefaultParams failed!");
        } else {
            // The defaults' "do not use" list points into their block: the list is made here anew.
            mfxVideoParam p = defaults->param;
            p.ExtParam = nullptr;
            p.NumExtParam = 0;
            FreeVppFilters();
            _mfxVppParams = p;
        }
        const bool video = _memType == MEM_TYPE_VIDEO || _memType == MEM_TYPE_VIDEO_SHARED;
        _mfxVppParams.IOPattern = video ? (MFX_IOPATTERN_IN_VIDEO_MEMORY | MFX_IOPATTERN_OUT_VIDEO_MEMORY)
                                        : (MFX_IOPATTERN_IN_SYSTEM_MEMORY | MFX_IOPATTERN_OUT_SYSTEM_MEMORY);
        _mfxVppParams.AsyncDepth = 1;
        mfxFrameInfo &in = _mfxVppParams.vpp.In;
        in.PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
        uint32_t n = 0, d = 0;
        (void)ConvertFramerate(static_cast<double>(inst->maxFramerate), &n, &d);
        in.FrameRateExtN = n;
        in.FrameRateExtD = d;
        in.Width = static_cast<mfxU16>(R16(inst->width));
        in.Height = static_cast<mfxU16>(RH(inst->height, in.PicStruct));
        in.CropX = in.CropY = 0;
        in.CropW = inst->width;
        in.CropH = inst->height;
        in.FourCC = MFX_FOURCC_NV12;
        in.ChromaFormat = FourCCToChroma(MFX_FOURCC_NV12);
        in.Shift = 0;
        mfxFrameInfo &out = _mfxVppParams.vpp.Out;
        // Output equals input here, so the VPP starts without scaling, cropping or a change of
        // frame rate.
        out = in;
        _mfxVppParams.RemoveExtBuffer(MFX_EXTBUFF_VPP_ROTATION);
        return static_cast<mfxStatus>(InitVppFilters());
    });
}

int H26xIntelEncoder::InitVppFilters()
{
    auto *dnu = _mfxVppParams.AddExtBuffer<mfxExtVPPDoNotUse>(MFX_EXTBUFF_VPP_DONOTUSE);
    // Denoise by its id: the name is marked deprecated in the headers, the filter is not.
    m_doNotUse = {MFX_MAKEFOURCC('D', 'N', 'I', 'S'), MFX_EXTBUFF_VPP_SCENE_ANALYSIS, MFX_EXTBUFF_VPP_DETAIL,
                  MFX_EXTBUFF_VPP_PROCAMP};
    dnu->NumAlg = static_cast<mfxU32>(m_doNotUse.size());
    // The buffer stores only this pointer, and VppInit reads the list much later. The list
    // therefore has to be a member; a local array would be gone by then.
    dnu->AlgList = m_doNotUse.data();
    return 0;
}

void H26xIntelEncoder::FreeVppFilters()
{
    _mfxVppParams.RemoveExtBuffer(MFX_EXTBUFF_VPP_DONOTUSE);
}

// Needs _p_mfxEncoder and _p_mfxVPP set beforehand. On an error nothing is freed here: what was
// allocated stays in the two responses until DeleteFrames runs in the next rebuild or in Release.
int H26xIntelEncoder::AllocFrames()
{
    if (!_p_mfxEncoder) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    mfxFrameAllocRequest encRequest{};
    mfxStatus st = m_vpl->EncodeQueryIOSurf(MfxSession(), &_mfxEncParams, &encRequest);
    if (st < MFX_ERR_NONE) {
        CODEC_ERR("QueryIOSurf (for encoder) failed code[%d]", st);
        return st;
    }
    const mfxFrameInfo &fi = _mfxEncParams.mfx.FrameInfo;
    uint32_t n = encRequest.NumFrameSuggested;
    // Small suggestions are replaced by a count chosen by size: 1920 x 1088 is below 6000000
    // pixels and gets 3 surfaces, 3840 x 2160 is 8294400 and gets 2.
    if (n <= 2) {
        n = static_cast<uint32_t>(fi.Width) * fi.Height < 6000000 ? 3 : 2;
    }
    if (n < _mfxEncParams.AsyncDepth) {
        return MFX_ERR_MEMORY_ALLOC;
    }
    mfxFrameAllocRequest vppRequest[2]{};
    uint32_t v = 0;
    if (_p_mfxVPP) {
        st = m_vpl->VppQueryIOSurf(MfxSession(), &_mfxVppParams, vppRequest);
        if (st < MFX_ERR_NONE) {
            CODEC_ERR("VPP QueryIOSurf failed code[%d]", st);
            return st;
        }
        v = vppRequest[0].NumFrameSuggested;
        // The encoder's surfaces are also the VPP's output, so the pool must cover both stages.
        // With 3 for the encoder, a VPP suggestion of 2 and depth 1 this gives 3 + 2 - 1 + 1 = 5.
        n += v - _mfxEncParams.AsyncDepth + 1;
    }
    encRequest.NumFrameMin = encRequest.NumFrameSuggested = static_cast<mfxU16>(n);
    encRequest.Info = fi;
    if (_p_mfxVPP) {
        encRequest.Type |= MFX_MEMTYPE_FROM_VPPOUT;
    }
    _alignedW = fi.Width;
    _alignedH = fi.Height;
    st = _frameAllocator->AllocFrame(&encRequest, &m_encResponse);
    if (st < MFX_ERR_NONE) {
        CODEC_ERR("Allocator Alloc fail code[%d]", st);
        return st;
    }
    st = _encSurfaces.Assign(*_frameAllocator, m_encResponse);
    if (st < MFX_ERR_NONE) {
        return st;
    }
    if (_p_mfxVPP) {
        // Only the input request, entry 0, is allocated. The output request, entry 1, needs no
        // frames of its own because the VPP writes into the encoder's surfaces.
        mfxFrameAllocRequest &in = vppRequest[0];
        in.NumFrameMin = in.NumFrameSuggested = static_cast<mfxU16>(v);
        in.Info = _mfxVppParams.vpp.In;
        in.Info.Width = static_cast<mfxU16>(_vppInputW);
        in.Info.Height = static_cast<mfxU16>(_vppInputH);
        st = _frameAllocator->AllocFrame(&in, &m_vppResponse);
        if (st < MFX_ERR_NONE) {
            CODEC_ERR("VPP Allocator Alloc fail code[%d]", st);
            return st;
        }
        st = _vppSurfaces.Assign(*_frameAllocator, m_vppResponse);
        if (st < MFX_ERR_NONE) {
            return st;
        }
    }
    _encSurfaces.SetSurfaceFrameInfo(fi);
    _vppSurfaces.SetSurfaceFrameInfo(_mfxVppParams.vpp.In);
    return 0;
}

// Asks the initialised encoder for the buffer size it really uses, which may differ from the
// requested one. TaskAt and Size take the pool's lock, so the caller must not hold it.
int H26xIntelEncoder::AllocateSufficientBuffer(mfxBitstream &bitstream)
{
    if (!_p_mfxEncoder) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    mfxVideoParam par{};
    const mfxStatus st = m_vpl->EncodeGetVideoParam(MfxSession(), &par);
    if (st < MFX_ERR_NONE) {
        CODEC_ERR("GetFirstEncoder fail code[%d]", st);
        return st;
    }
    // BufferSizeInKB counts units of 1000 bytes. A value of 4000 needs 4000000 bytes, more than
    // the 1500000 a task starts with, so that task grows.
    const uint32_t needed = static_cast<uint32_t>(par.mfx.BufferSizeInKB) * 1000u;
    if (bitstream.MaxLength < needed) {
        // The bitstream belongs to one of the pool's tasks.
        for (uint32_t i = 0, size = _taskPool.Size(); i < size; ++i) {
            IntelEncTask *t = _taskPool.TaskAt(i);
            // The memory belongs to the task's vector, so the owning task is looked up by the
            // address of its bitstream and grown there. A bitstream outside the pool is refused
            // with MFX_ERR_NULL_PTR.
            if (t != nullptr && &t->bitstream == &bitstream) {
                t->Grow(needed);
                return 0;
            }
        }
        return MFX_ERR_NULL_PTR;
    }
    return 0;
}

// The cap holds only for pictures above the CBR pixel limit: 30000 becomes 20000 at 2560 x 1440
// and stays 30000 at 1920 x 1080.
unsigned H26xIntelEncoder::GetMaxKbps(unsigned kbps)
{
    if (_kbpsCapped != 0 && kbps > kCappedKbps) {
        CODEC_TRACE(JBXV_TRACE_INFO, "kbps too large [%d] change To [%d]!", static_cast<int>(kbps),
                    static_cast<int>(kCappedKbps));
        return kCappedKbps;
    }
    return kbps;
}

void H26xIntelEncoder::GetH264EncQpParam(uint32_t &qpMin, uint32_t &qpMax)
{
    const mfxInfoMFX &m = _mfxEncParams.mfx;
    GetH264EncQpLimits(_extBrcInConf != 0, m.FrameInfo.Width, m.FrameInfo.Height, m.FrameInfo.FrameRateExtN,
                       m.FrameInfo.FrameRateExtD, m.TargetKbps, qpMin, qpMax);
}

// Changes the parameter block only, so it must run before the encoder is initialised from that
// block. The output side gets the same size limit, which keeps both in agreement on the largest
// frame.
void H26xIntelEncoder::RefreshBrcParams()
{
    auto *co2 = reinterpret_cast<mfxExtCodingOption2 *>(_mfxEncParams.GetExtBuffer(MFX_EXTBUFF_CODING_OPTION2));
    if (co2 == nullptr) {
        CODEC_ERR("Get codingOption2 failed");
        return;
    }
    uint32_t qpMin = 0, qpMax = 0;
    GetH264EncQpParam(qpMin, qpMax);
    co2->MinQPI = co2->MinQPP = co2->MinQPB = static_cast<mfxU8>(qpMin);
    co2->MaxQPI = co2->MaxQPP = co2->MaxQPB = static_cast<mfxU8>(qpMax);
    _maxStreamSize = co2->MaxFrameSize = _extBrcInConf != 0 ? kCbrMaxFrameSize : kAvbrMaxFrameSize;
    m_output.SetMaxStreamSize(_maxStreamSize);
    CODEC_ERR("codingOption2->MaxFrameSize:%d", static_cast<int>(co2->MaxFrameSize));
}

// ---- Rebuilds ---------------------------------------------------------------------------------

void H26xIntelEncoder::SetDelayBudgets(uint32_t frameRateN)
{
    // frameRateN must not be 0; both callers check it first. The frame time is rounded up and
    // split into 80 and 20 percent, each rounded up too. For 30 that is 33334, 26668 and 6667
    // microseconds, so the parts may add up to slightly more than the whole.
    const uint32_t f = (1000000u + frameRateN - 1) / frameRateN;
    _encInnerAndSndStmMaxUs = (f * 8 + 9) / 10;
    _sndStmMaxUs = (f * 2 + 9) / 10;
    _totalDelayMaxUs = f;
}

// Closes only what was really initialised, which the two Inited flags record apart from the
// planned components. It has to run before the frames are freed, since the encoder and the VPP may
// still refer to them, and before a new session is taken.
void H26xIntelEncoder::DeleteComponents(bool &hadVpp)
{
    hadVpp = _p_mfxVPP;
    const mfxSession s = MfxSession();
    if (s != nullptr && m_encInited) {
        (void)m_vpl->EncodeClose(s);
    }
    if (s != nullptr && m_vppInited) {
        (void)m_vpl->VppClose(s);
    }
    m_encInited = m_vppInited = false;
    _p_mfxEncoder = false;
    _p_mfxVPP = false;
}

// Needs a frame allocator; both callers check for one. The surface handles are cleared before the
// memory behind them is freed.
void H26xIntelEncoder::DeleteFrames(bool withVpp)
{
    _encSurfaces.Clear();
    (void)_frameAllocator->FreeFrame(&m_encResponse);
    _vppSurfaces.Clear();
    // The second test catches frames whose VPP flag is already gone. In the retry of
    // ResetMFXTimes, DeleteComponents runs twice, and the second run reports no VPP although its
    // frames may still be allocated.
    if (withVpp || m_vppResponse.mids != nullptr) {
        (void)_frameAllocator->FreeFrame(&m_vppResponse);
    }
}

// Waits until the encode queue is empty, for 5000 ms by default, and returns at once if it already
// is. On success _waitingDrain stays 1, so the caller must finish its change with EndDrain. On a
// timeout the flag is cleared here and the caller must give up its change.
int H26xIntelEncoder::DrainQueue(std::condition_variable &cond)
{
    std::unique_lock<std::mutex> lock(_encMutex);
    _waitingDrain = 1;
    if (!_encQueue.empty() &&
        !cond.wait_for(lock, std::chrono::milliseconds(H26xIntelDrainWaitMs()), [this] { return _encQueue.empty(); })) {
        CODEC_TRACE(JBXV_TRACE_ERROR, "Wait timeout, some frame buffers can't be processed");
        _waitingDrain = 0;
        return -6;
    }
    return 0;
}

void H26xIntelEncoder::EndDrain()
{
    std::lock_guard<std::mutex> lock(_encMutex);
    _waitingDrain = 0;
}

int H26xIntelEncoder::Reset()
{
    CODEC_TRACE(JBXV_TRACE_INFO, "ResetEncoder");
    if (DrainQueue(_resetCond) != 0) {
        return -6;
    }
    m_output.ReturnQueuedBuffers();
    // The result is kept so that EndDrain runs after a failed rebuild as well; otherwise
    // _waitingDrain would stay set.
    const int result = ResetMFXTimes();
    EndDrain();
    // Output still pending in the old VPP went with it, so the mark for it is dropped.
    _vppMoreSurface = false;
    return result;
}

// Retries once, and only for MFX_ERR_INVALID_VIDEO_PARAM; any other result goes straight back. The
// components are closed before the session refresh, because that refresh may close the very
// session they run on.
int H26xIntelEncoder::ResetMFXTimes()
{
    const int result = ResetMFXComponents();
    if (result != MFX_ERR_INVALID_VIDEO_PARAM) {
        return result;
    }
    CODEC_ERR("WARNING: ResetMFXComponents Ret[%d]; Reset Session & Retry", result);
    {
        std::lock_guard<std::recursive_mutex> lock(_paramMutex);
        bool hadVpp = false;
        DeleteComponents(hadVpp);
    }
    RefreshStandbySession(_channel);
    return ResetMFXComponents();
}

// The old parts go first, in the order components, frames, tasks and frame records, and only then
// is a session chosen. An error return leaves the new build half done; the flags and responses set
// so far let the next rebuild or Release clean it up.
int H26xIntelEncoder::ResetMFXComponents()
{
    CODEC_TRACE(JBXV_TRACE_INFO, "ResetMFXComponents enter");
    std::lock_guard<std::recursive_mutex> lock(_paramMutex);
    bool hadVpp = false;
    DeleteComponents(hadVpp);
    CODEC_TRACE(JBXV_TRACE_INFO, "free allocated frames");
    if (_frameAllocator != nullptr) {
        DeleteFrames(hadVpp);
    }
    _taskPool.Close();
    {
        std::lock_guard<std::mutex> infoLock(m_infoMutex);
        _encInfoMap.clear();
    }
    if (g_standbySessionReady.load()) {
        // The refresh reads g_sessionChannel, so it must come before the switch. For encoder
        // channel 2 with session channel 0 it refreshes key 2, and the build then uses key 16 + 2
        // = 18.
        RefreshStandbySession(_channel);
        uint32_t cur = g_sessionChannel.load();
        // A failed exchange reloads cur, so the other channel is worked out again from the latest
        // value when several encoders rebuild at once.
        while (!g_sessionChannel.compare_exchange_weak(cur, cur == 0 ? kSecondChannel : 0)) {
        }
    }
    // A oneVPL session holds one encoder: each encoder channel has its own session on each of
    // the two session channels.
    m_sessionKey = g_sessionChannel.load() + _channel;
    _msdkSession = IntelMsdkSessionFactory::GetInstance(static_cast<TagMemType>(_memType), m_sessionKey);
    if (_msdkSession == nullptr) {
        return MFX_ERR_NULL_PTR;
    }
    if (!SupportMsdkEncoder()) {
        CODEC_ERR("This platform does not support this intel msdk!");
        return MFX_ERR_UNSUPPORTED;
    }
    // The allocator may change only now: the old frames were freed above through the allocator
    // that made them.
    if (_frameAllocator != nullptr && _frameAllocator != _msdkSession->GetAllocator()) {
        _frameAllocator.reset();
    }
    _frameAllocator = _msdkSession->GetAllocator();
    if (_frameAllocator == nullptr) {
        CODEC_ERR("Get frameAllocator fail!");
        return MFX_ERR_NULL_PTR;
    }
    _zeroCopy = _memType != MEM_TYPE_SYSTEM ? 1 : 0;
    CODEC_INFO("H26xIntelEncoder::ResetMFXComponents session 0x%p _msdkSession 0x%p!",
               static_cast<void *>(MfxSession()), static_cast<void *>(_msdkSession.get()));
    // Both flags are set before AllocFrames, which tests them to decide what to allocate.
    _p_mfxEncoder = true;
    _p_mfxVPP = _needVpp != 0;
    int rc = AllocFrames();
    if (rc < 0) {
        CODEC_ERR("AllocFrames fail code[%d]", rc);
        return rc;
    }
    if (_p_mfxVPP) {
        _mfxEncParams.mfx.FrameInfo.FourCC = _mfxVppParams.vpp.Out.FourCC;
        _mfxEncParams.mfx.FrameInfo.ChromaFormat = _mfxVppParams.vpp.Out.ChromaFormat;
    }
    // After a device failure the new encoder is set up without the low-power mode. The failure
    // flag is cleared here, but LowPower stays off in the parameter block for later rebuilds too,
    // until InitMfxEncParams copies the defaults again.
    if (_deviceFailed != 0) {
        CODEC_ERR("device operation failure set off");
        _mfxEncParams.mfx.LowPower = MFX_CODINGOPTION_OFF;
        _deviceFailed = 0;
    }
    RefreshBrcParams();
    // Input and output are the same block, so the driver's corrections land directly in the
    // parameters used for the initialisation. A bad status is only logged; EncodeInit decides
    // whether the build fails.
    mfxStatus st = m_vpl->EncodeQuery(MfxSession(), &_mfxEncParams, &_mfxEncParams);
    if (st != MFX_ERR_NONE) {
        CODEC_ERR("MFXVideoENCODE_Query fail code[%d] _memType %d", st, static_cast<int>(_memType));
    }
    st = m_vpl->EncodeInit(MfxSession(), &_mfxEncParams);
    if (st == MFX_WRN_PARTIAL_ACCELERATION) {
        CODEC_ERR("WARNING: partial acceleration");
    }
    if (st < MFX_ERR_NONE) {
        CODEC_ERR("mfxENC Init fail code[%d] _memType %d", st, static_cast<int>(_memType));
        return st;
    }
    // Set at once, so that DeleteComponents closes the encoder even if the VPP or the task pool
    // fails further down.
    m_encInited = true;
    if (_p_mfxVPP) {
        st = m_vpl->VppInit(MfxSession(), &_mfxVppParams);
        // Positive statuses are warnings and the build goes on; a skipped filter does not stop it.
        if (st == MFX_WRN_FILTER_SKIPPED) {
            CODEC_WARN("mfxVPP Init fail code[%d]", st);
        } else if (st == MFX_WRN_PARTIAL_ACCELERATION) {
            CODEC_ERR("WARNING: partial acceleration");
        }
        if (st < MFX_ERR_NONE) {
            CODEC_ERR("mfxVPP Init fail code[%d]", st);
            return st;
        }
        m_vppInited = true;
    }
    // With depth 1 this makes 4 tasks of 1500000 bytes each. It comes last because the tasks are
    // tied to the session chosen above.
    st = _taskPool.Init(_msdkSession, _mfxEncParams.AsyncDepth + 3u, kTaskBufferBytes, this);
    if (st < MFX_ERR_NONE) {
        CODEC_ERR("TaskPool.Init fail code[%d]", st);
        return st;
    }
    const uint32_t n = _mfxEncParams.mfx.FrameInfo.FrameRateExtN;
    if (n == 0) {
        CODEC_ERR("_mfxEncParams.mfx.FrameInfo.FrameRateExtN is zero!");
        return -1;
    }
    SetDelayBudgets(n);
    // A new encoder has no reference pictures, so a key frame is requested for the start of its
    // stream.
    _keyFrameRequest = 1;
    CODEC_TRACE(JBXV_TRACE_INFO,
                "ResetMFXComponents leave, _encInnerAndSndStmMaxUs[%d] _sndStmMaxUs[%d] _totalDelayMaxUs[%d]",
                static_cast<int>(_encInnerAndSndStmMaxUs), static_cast<int>(_sndStmMaxUs),
                static_cast<int>(_totalDelayMaxUs));
    return 0;
}

// ---- Rate changes -----------------------------------------------------------------------------

int H26xIntelEncoder::SetRates(unsigned kbps, unsigned fps)
{
    CODEC_INFO("newBitRateKbit %d, newFrameRate %d", static_cast<int>(kbps), static_cast<int>(fps));
    if (_initialised == 0) {
        return -7;
    }
    // A result of 1 means that the rates were not applied: here for a frame rate outside 1 to 60,
    // below for unchanged rates, a drain timeout or a failed refresh. Only -7 reports an encoder
    // that is not initialised.
    if (fps == 0 || fps > 60) {
        return 1;
    }
    if (kbps == _mfxEncParams.mfx.TargetKbps && fps == _mfxEncParams.mfx.FrameInfo.FrameRateExtN) {
        CODEC_ERR("newFrameRate and newBitRateKbit is not different");
        return 1;
    }
    CODEC_TRACE(JBXV_TRACE_INFO, "ResetRates");
    // The queue is emptied first because RefreshRates rewrites parameters the encoder works with
    // and may even rebuild it.
    if (DrainQueue(_resetCond) != 0) {
        return 1;
    }
    const int result = RefreshRates(kbps, fps);
    EndDrain();
    return result;
}

// Needs a drained queue, which SetRates provides. Capping comes before clamping, so TargetKbps
// fits its 16 bits in either case. Every value derived from the frame rate, such as the timestamp
// step and the delay budgets, is renewed along with it.
int H26xIntelEncoder::RefreshRates(unsigned kbps, unsigned fps)
{
    kbps = GetMaxKbps(kbps);
    mfxInfoMFX &m = _mfxEncParams.mfx;
    m.TargetKbps = Clamp16(kbps);
    uint32_t n = 0, d = 0;
    (void)ConvertFramerate(static_cast<double>(fps), &n, &d);
    m.FrameInfo.FrameRateExtN = n;
    m.FrameInfo.FrameRateExtD = d;
    if (n == 0) {
        CODEC_ERR("FrameRateExtD is invalid");
        return 1;
    }
    _timestampStep = 90000 / n;
    m_output.SetTimestampStep(_timestampStep);
    SetDelayBudgets(n);
    // Keeps the VPP block in step, so that a later VppReset or VppInit sees the new input rate.
    _mfxVppParams.vpp.In.FrameRateExtN = n;
    _mfxVppParams.vpp.In.FrameRateExtD = d;
    const int r = ResetEncoderAfterParamChanged();
    if (r == 0) {
        CODEC_TRACE(JBXV_TRACE_INFO, "RefreshRates return %d", r);
        return 0;
    }
    return 1;
}

// Tries the mildest way first: the external controller takes the new rates while the encoder runs
// on, else the encoder is reset in place, and if that fails everything is rebuilt.
int H26xIntelEncoder::ResetEncoderAfterParamChanged()
{
    std::lock_guard<std::recursive_mutex> lock(_paramMutex);
    if (!_p_mfxEncoder) {
        return -2;
    }
    if (_supportExtBrc) {
        auto *ebrc = reinterpret_cast<mfxExtBRC *>(_mfxEncParams.GetExtBuffer(MFX_EXTBUFF_BRC));
        // The null test on pthis matters because Release clears that pointer while the buffer
        // itself stays in the parameters.
        if (ebrc != nullptr && ebrc->pthis != nullptr &&
            static_cast<JbxExtBRC *>(ebrc->pthis)->Reset(&_mfxEncParams) >= MFX_ERR_NONE) {
            CODEC_TRACE(JBXV_TRACE_INFO,
                        "we won't reset encoder to refresh bitrate and framerate while encoder is in external brc "
                        "state!");
            return 0;
        }
    }
    const mfxStatus st = m_vpl->EncodeReset(MfxSession(), &_mfxEncParams);
    if (st < MFX_ERR_NONE) {
        CODEC_ERR("_p_mfxEncoder->Reset failed! return %d", st);
        // Takes _paramMutex a second time on this thread, which works only because the mutex is
        // recursive.
        const int r = ResetMFXTimes();
        if (r < 0) {
            CODEC_ERR("ResetMFXComponents failed! return %d", r);
            return -1;
        }
    }
    return 0;
}

// Without a VPP there is nothing to do and the result is 0. Incompatible parameters only set
// _forceReset and return -1, leaving the rebuild for later; any other error rebuilds at once.
int H26xIntelEncoder::ResetVppAfterParamChanged()
{
    std::lock_guard<std::recursive_mutex> lock(_paramMutex);
    if (!_p_mfxVPP) {
        return 0;
    }
    const mfxStatus st = m_vpl->VppReset(MfxSession(), &_mfxVppParams);
    if (st == MFX_ERR_INCOMPATIBLE_VIDEO_PARAM) {
        CODEC_ERR("_p_mfxVPP->Reset failed! return %d.Do reCreate encoder!!!", st);
        _forceReset = 1;
        return -1;
    }
    if (st < MFX_ERR_NONE) {
        CODEC_ERR("_p_mfxVPP->Reset failed! return %d", st);
        const int r = ResetMFXTimes();
        if (r < 0) {
            CODEC_ERR("_p_mfxVPP failed! return %d", r);
            return -1;
        }
    }
    return 0;
}

// Does not drain the encode queue itself, so no frame may be in work when it is called.
// _msdkSession is kept; only the task pool's reference to the session is dropped.
int H26xIntelEncoder::Release()
{
    std::lock_guard<std::recursive_mutex> lock(_paramMutex);
    bool hadVpp = false;
    // Closing comes first because a running encoder can still call the external controller, whose
    // block is released below.
    DeleteComponents(hadVpp);
    // The controller ends with the default block it came with; the copy's pointers go first.
    if (auto *ebrc = reinterpret_cast<mfxExtBRC *>(_mfxEncParams.GetExtBuffer(MFX_EXTBUFF_BRC))) {
        ebrc->pthis = nullptr;
        ebrc->Init = nullptr;
        ebrc->Reset = nullptr;
        ebrc->Close = nullptr;
        ebrc->GetFrameCtrl = nullptr;
        ebrc->Update = nullptr;
    }
    m_defaultEncBlock.reset();
    FreeVppFilters();
    CODEC_TRACE(JBXV_TRACE_INFO, "free allocated frames");
    if (_frameAllocator != nullptr) {
        DeleteFrames(hadVpp);
    }
    _taskPool.Close();
    return 0;
}

// A buffer of exactly 22 bytes is enough and is filled to its last byte. The return value is the
// length, so the caller must use it instead of searching for an end mark.
int H26xIntelEncoder::VersionStatic(char *buf, int len)
{
    constexpr int kLen = static_cast<int>(sizeof(kVersionLine) - 1);
    if (buf == nullptr || len < kLen) {
        return -4;
    }
    std::memcpy(buf, kVersionLine, kLen);
    return kLen;
}
