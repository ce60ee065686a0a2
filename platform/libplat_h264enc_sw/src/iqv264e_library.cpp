// The software H.264 encoder library: one encoder per handle, opened at the first control call,
// changed in place for rate updates and re-opened when the picture's shape or the coding mode
// changes. A single-layer stream (a screen share, a content stream) is coded by the desktop
// encoder. While its pictures look like a camera's (a film played full screen, a camera) they are
// coded on the camera road: the same encoder on slice threads from a smaller picture size on,
// until the pictures look like a screen's again. A stream of temporal layers is OpenH264's
// throughout.
#include <cstdarg>
#include <cstring>
#include <new>
#include <thread>

#include <sched.h>

#include <wels/codec_api.h>

#include "content_road.h"
#include "deskenc/encoder.h"
#include "iqv264e.h"
#include "slice_qp.h"

namespace {

constexpr uint32_t kMaxQp = 51;
constexpr uint32_t kStartCode4 = 4;
// The rate buffer of the frame control holds this many seconds of the target rate.
constexpr double kVbvSeconds = 1.0;
// An IDR asked for (a receiver's refresh) replaces everything the receiver shows. Under the rate
// control it gets the budget of a few pictures and comes out far below the quality the pictures
// before it had reached; OpenH264's intra coding of one-pixel text strokes is also uneven above
// the finest steps (at 16 to 22 a screen's text came out between 35 and 41 dB). So it is coded at
// a fixed fine step, which costs little on a screen (flat areas are nearly free)...
constexpr uint32_t kRequestedIdrQp = 12;
// ...as long as it costs at most this share of a second of the target rate, so that it reaches
// the receiver soon; a dearer picture (camera-like content) is coded again under the rate control.
constexpr double kRequestedIdrSeconds = 0.5;
// From this many coded bits per picture sample on (1080p30 at 8 Mbit/s gives 0.13) the steps are
// fine enough that the loop filter only smears text and window edges: a screen came out 3 to 4 dB
// closer to its source without it, and the encoder does less. Below, blocking would show.
constexpr double kNoLoopFilterBitsPerSample = 0.1;
// Pictures of at least this many samples (720p) are coded as one slice per thread, on up to
// kMaxThreads threads and at most half the processors this process may run on (the rest
// capture, send and draw): a 1080p screen picture took 1.6 times less time on four than on one,
// at the same rate and a PSNR still above a one-thread x264's, and each picture leaves sooner.
// Confined to one processor, the threads only take turns: there one slice is both faster and
// about 3 dB closer to its source.
constexpr uint64_t kThreadedSamples = 1280ull * 720ull;
constexpr unsigned kMaxThreads = 4;
// On the camera road the slice threads start at 640x360: every macroblock of a camera's picture
// is searched and coded, so a 540p picture already divides into slices worth a thread each, and a
// moving picture leaves sooner. OpenH264's camera mode, which coded these before, stayed at 0.66
// to 0.96 of x264 ultrafast's speed on as many threads whatever its settings (complexity, scene
// change detection, loop filter, rate control mode, slice threads); the desktop encoder on two
// to four slices coded the same pans and zooms faster than x264 at a lower Bjontegaard rate.
// Smaller pictures keep the screen's one thread, and their move opens nothing afresh.
constexpr uint64_t kCameraThreadedSamples = 640ull * 360ull;

// The processors the calling thread may run on (its affinity), not those the machine has.
unsigned UsableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) {
            return static_cast<unsigned>(n);
        }
    }
    return std::thread::hardware_concurrency();
}

int EncoderThreads(const IQV264E_CTRL_PARAM &c, bool cameraRoad = false)
{
    if (static_cast<uint64_t>(c.width) * c.height < (cameraRoad ? kCameraThreadedSamples : kThreadedSamples)) {
        return 1;
    }
    const unsigned half = UsableProcessors() / 2;
    return static_cast<int>(half < 1 ? 1 : (half > kMaxThreads ? kMaxThreads : half));
}

struct Instance {
    IQV264E_INIT_PARAM init;
    ISVCEncoder *encoder = nullptr;
    IQV264E_CTRL_PARAM applied; // what the open encoder was set up with
    bool open = false;
    // The frame control's buffer of coded bits, drained at the target rate per picture.
    double vbvBits = 0.0;
    // Picture times the rate control sees: the configured rate's spacing, from 0 at each open.
    double timestampMs = 0.0;
    int rcMode = RC_BITRATE_MODE; // the rate control the open encoder runs between requested IDRs
    SliceQpContext qpContext; // parameter sets seen, for the QP of each picture
    deskenc::Encoder *desk = nullptr; // the desktop encoder, kept while a single-layer stream is open
    deskenc::Output deskOut;          // its last picture
    // A single-layer stream whose pictures look like a camera's is on the camera road: the desktop
    // encoder with the camera's threads (opened afresh when they differ from the screen's).
    bool cameraRoad = false;
    ContentRoad road;
    BlockChanges changes; // on the camera road: what each picture changed
};

// Temporal layers need OpenH264's layered coding; every other stream is a single-layer stream,
// coded by the desktop encoder on the screen's road or the camera's.
bool DesktopStream(const IQV264E_CTRL_PARAM &c)
{
    return c.temporalLayers <= 1;
}

bool OnDesktopEncoder(const Instance *inst)
{
    return inst->desk != nullptr;
}

void Log(const Instance *inst, int level, const char *text)
{
    if (inst->init.logFunc != nullptr) {
        inst->init.logFunc(nullptr, level, "IQV264E %s", text);
    }
}

bool ShapeChanged(const IQV264E_CTRL_PARAM &a, const IQV264E_CTRL_PARAM &b)
{
    return a.width != b.width || a.height != b.height || a.profile != b.profile ||
           a.screenContent != b.screenContent || a.temporalLayers != b.temporalLayers ||
           a.rcType != b.rcType || a.cabac != b.cabac || a.minQp != b.minQp || a.maxQp != b.maxQp;
}

EProfileIdc Profile(uint32_t profile)
{
    switch (profile) {
    case 77:
        return PRO_MAIN;
    case 100:
        return PRO_HIGH;
    default:
        return PRO_BASELINE;
    }
}

// Closes OpenH264's encoder; `keepDesktop` leaves the desktop encoder and its buffers for a
// re-open of the same stream (a new QP range, profile or size).
int CloseEncoder(Instance *inst, bool keepDesktop = false)
{
    if (!keepDesktop) {
        delete inst->desk;
        inst->desk = nullptr;
    }
    if (inst->encoder != nullptr) {
        if (inst->open) {
            (void)inst->encoder->Uninitialize();
        }
        WelsDestroySVCEncoder(inst->encoder);
        inst->encoder = nullptr;
    }
    inst->open = false;
    return 0;
}

uint32_t RequestedIdrQp(const IQV264E_CTRL_PARAM &c)
{
    uint32_t idrQp = kRequestedIdrQp;
    if (c.maxQp > 0 && c.maxQp <= kMaxQp && c.minQp <= c.maxQp && idrQp > c.maxQp) {
        idrQp = c.maxQp;
    }
    return idrQp;
}

int OpenDesktopEncoder(Instance *inst, const IQV264E_CTRL_PARAM &c)
{
    deskenc::Config dc;
    dc.width = static_cast<int>(c.width);
    dc.height = static_cast<int>(c.height);
    dc.profileIdc = static_cast<int>(c.profile);
    dc.frameRate = c.frameRate;
    dc.bitRate = c.bitRate * 1000u;
    dc.maxBitRate = (c.maxBitRate > c.bitRate ? c.maxBitRate : c.bitRate) * 1000u;
    if (c.maxQp > 0 && c.maxQp <= kMaxQp && c.minQp <= c.maxQp) {
        dc.minQp = static_cast<int>(c.minQp);
        dc.maxQp = static_cast<int>(c.maxQp);
    }
    dc.threads = EncoderThreads(c, inst->cameraRoad);
    if (inst->desk == nullptr) {
        inst->desk = new (std::nothrow) deskenc::Encoder();
    }
    if (inst->desk == nullptr || !inst->desk->Open(dc)) {
        Log(inst, 0, "encoder set-up refused the parameters");
        delete inst->desk;
        inst->desk = nullptr;
        return 1;
    }
    inst->open = true;
    inst->applied = c;
    inst->vbvBits = 0.0;
    inst->timestampMs = 0.0;
    return 0;
}

int OpenEncoder(Instance *inst, const IQV264E_CTRL_PARAM &c)
{
    CloseEncoder(inst, DesktopStream(c));
    // The road's count goes on through a re-open of the same stream (the video plug-in opens the
    // library afresh for a new QP range: a still screen's refresh, a low rate's tighter limits).
    inst->road.SetFrameRate(c.frameRate);
    if (!DesktopStream(c)) {
        inst->cameraRoad = false;
    }
    if (DesktopStream(c)) {
        return OpenDesktopEncoder(inst, c);
    }
    if (WelsCreateSVCEncoder(&inst->encoder) != 0 || inst->encoder == nullptr) {
        Log(inst, 0, "encoder creation failed");
        inst->encoder = nullptr;
        return 1;
    }
    SEncParamExt p;
    std::memset(&p, 0, sizeof(p));
    inst->encoder->GetDefaultParams(&p);
    // Screen content (text, windows, scrolling) has its own tools in OpenH264; cameras the other.
    const bool screen = c.screenContent == 1;
    p.iUsageType = screen ? SCREEN_CONTENT_REAL_TIME : CAMERA_VIDEO_REAL_TIME;
    p.iPicWidth = static_cast<int>(c.width);
    p.iPicHeight = static_cast<int>(c.height);
    p.fMaxFrameRate = c.frameRate;
    p.iTargetBitrate = static_cast<int>(c.bitRate * 1000u);
    uint32_t maxRate = c.maxBitRate > c.bitRate ? c.maxBitRate : c.bitRate;
    p.iMaxBitrate = static_cast<int>(maxRate * 1000u);
    p.iRCMode = c.rcType == IQV264E_RC_QUALITY ? RC_QUALITY_MODE : RC_BITRATE_MODE;
    // Screen content's rate control holds the rate only by skipping pictures; the camera mode's
    // holds it without, and codes every picture.
    p.bEnableFrameSkip = screen;
    p.iTemporalLayerNum = c.temporalLayers >= 1 && c.temporalLayers <= 4 ? static_cast<int>(c.temporalLayers) : 1;
    p.iSpatialLayerNum = 1;
    p.uiIntraPeriod = 0; // IDR pictures only on request
    p.iMultipleThreadIdc = 1;
    p.eSpsPpsIdStrategy = CONSTANT_ID;
    p.bPrefixNalAddingCtrl = false;
    p.bEnableSSEI = false;
    p.bEnableLongTermReference = false;
    // CAVLC in every profile, also where the record asks for CABAC (High): at a share's rates a
    // 1080p screen picture took 1.4 times as long with CABAC for 1 dB, while the same run's x264
    // reference (its fastest preset codes CAVLC) stays 3 dB below; and a still screen's repeats
    // go out as skip pictures only in a CAVLC stream. A High profile stream may code either.
    p.iEntropyCodingModeFlag = 0;
    if (c.maxQp > 0 && c.maxQp <= kMaxQp && c.minQp <= c.maxQp) {
        p.iMinQp = static_cast<int>(c.minQp);
        p.iMaxQp = static_cast<int>(c.maxQp);
    }
    // Speed and fidelity on a desktop: one reference picture (a share moves little between
    // pictures), no adaptive quantisation (it moves bits from flat areas to detail by a
    // camera's measure, and cost 0.2 dB and a few per cent of the time on a screen), no
    // background detection (it coded still parts of a screen 3 dB below the rest).
    p.iNumRefFrame = 1;
    p.bEnableAdaptiveQuant = false;
    p.bEnableBackgroundDetection = false;
    // A camera's layers run at OpenH264's lowest complexity, its default.
    const double samplesPerSecond = static_cast<double>(c.width) * c.height * c.frameRate;
    if (static_cast<double>(c.bitRate) * 1000.0 >= kNoLoopFilterBitsPerSample * samplesPerSecond) {
        p.iLoopFilterDisableIdc = 1;
    }
    SSpatialLayerConfig &layer = p.sSpatialLayers[0];
    layer.iVideoWidth = p.iPicWidth;
    layer.iVideoHeight = p.iPicHeight;
    layer.fFrameRate = p.fMaxFrameRate;
    layer.iSpatialBitrate = p.iTargetBitrate;
    layer.iMaxSpatialBitrate = p.iMaxBitrate;
    layer.uiProfileIdc = Profile(c.profile);
    layer.sSliceArgument.uiSliceMode = SM_SINGLE_SLICE;
    const int threads = EncoderThreads(c);
    if (threads > 1) {
        p.iMultipleThreadIdc = threads;
        layer.sSliceArgument.uiSliceMode = SM_FIXEDSLCNUM_SLICE;
        layer.sSliceArgument.uiSliceNum = static_cast<unsigned>(threads);
    }
    // The step of a requested IDR (the rate control is off for that one picture). The minimum QP
    // bounds the running pictures' rate; the refresh is bounded by its own budget instead.
    layer.iDLayerQp = static_cast<int>(RequestedIdrQp(c));
    int trace = WELS_LOG_QUIET; // the library reports through its own log callback only
    (void)inst->encoder->SetOption(ENCODER_OPTION_TRACE_LEVEL, &trace);
    int rc = inst->encoder->InitializeExt(&p);
    if (rc != cmResultSuccess) {
        Log(inst, 0, "encoder set-up refused the parameters");
        WelsDestroySVCEncoder(inst->encoder);
        inst->encoder = nullptr;
        return 1;
    }
    int format = videoFormatI420;
    (void)inst->encoder->SetOption(ENCODER_OPTION_DATAFORMAT, &format);
    (void)inst->encoder->SetOption(ENCODER_OPTION_TRACE_LEVEL, &trace);
    inst->open = true;
    inst->rcMode = p.iRCMode;
    inst->applied = c;
    inst->vbvBits = 0.0;
    inst->timestampMs = 0.0;
    return 0;
}

// Rate and frame-rate changes go to the open encoder without a new IDR.
int UpdateRates(Instance *inst, const IQV264E_CTRL_PARAM &c)
{
    inst->road.SetFrameRate(c.frameRate);
    if (OnDesktopEncoder(inst)) {
        const uint32_t maxRate = c.maxBitRate > c.bitRate ? c.maxBitRate : c.bitRate;
        inst->desk->SetRates(c.bitRate * 1000u, maxRate * 1000u, c.frameRate);
        inst->applied = c;
        return 0;
    }
    int rc = 0;
    if (c.frameRate != inst->applied.frameRate) {
        float fps = c.frameRate;
        rc |= inst->encoder->SetOption(ENCODER_OPTION_FRAME_RATE, &fps);
    }
    uint32_t maxRate = c.maxBitRate > c.bitRate ? c.maxBitRate : c.bitRate;
    uint32_t oldMax = inst->applied.maxBitRate > inst->applied.bitRate ? inst->applied.maxBitRate
                                                                       : inst->applied.bitRate;
    // Raising the target above the old ceiling needs the ceiling first; lowering it, last.
    SBitrateInfo maxInfo{SPATIAL_LAYER_ALL, static_cast<int>(maxRate * 1000u)};
    SBitrateInfo target{SPATIAL_LAYER_ALL, static_cast<int>(c.bitRate * 1000u)};
    if (maxRate >= oldMax) {
        if (maxRate != oldMax) {
            rc |= inst->encoder->SetOption(ENCODER_OPTION_MAX_BITRATE, &maxInfo);
        }
        if (c.bitRate != inst->applied.bitRate) {
            rc |= inst->encoder->SetOption(ENCODER_OPTION_BITRATE, &target);
        }
    } else {
        if (c.bitRate != inst->applied.bitRate) {
            rc |= inst->encoder->SetOption(ENCODER_OPTION_BITRATE, &target);
        }
        rc |= inst->encoder->SetOption(ENCODER_OPTION_MAX_BITRATE, &maxInfo);
    }
    if (rc != 0) {
        Log(inst, 0, "rate change refused");
        return 1;
    }
    inst->applied = c;
    return 0;
}

bool ValidControl(const IQV264E_CTRL_PARAM &c)
{
    return c.width >= 16 && c.height >= 16 && c.width <= 4096 && c.height <= 4096 && (c.width % 2) == 0 &&
           (c.height % 2) == 0 && c.bitRate > 0 && c.bitRate <= 100000 && c.frameRate >= 1.0f &&
           c.frameRate <= 120.0f;
}

uint32_t CodedBytes(const SFrameBSInfo &info)
{
    uint64_t bytes = 0;
    for (int l = 0; l < info.iLayerNum; ++l) {
        for (int n = 0; n < info.sLayerInfo[l].iNalCount; ++n) {
            bytes += static_cast<uint64_t>(info.sLayerInfo[l].pNalLengthInByte[n]);
        }
    }
    return static_cast<uint32_t>(bytes);
}

// A requested IDR at the fixed step, the rate control back on for the pictures after it (the
// frame control's buffer pays for its size). When that picture is dearer than its budget, the
// same picture again as an IDR under the rate control: nothing of the first has left the library.
// When the library cannot code it at all (its buffer is too small for it), it is left in no state
// to go on: it is opened afresh, and its first picture is an IDR under the rate control.
int EncodeRequestedIdr(Instance *inst, SSourcePicture *pic, SFrameBSInfo *info)
{
    int off = RC_OFF_MODE;
    if (inst->encoder->SetOption(ENCODER_OPTION_RC_MODE, &off) != cmResultSuccess) {
        (void)inst->encoder->ForceIntraFrame(true);
        return inst->encoder->EncodeFrame(pic, info);
    }
    (void)inst->encoder->ForceIntraFrame(true);
    const int rc = inst->encoder->EncodeFrame(pic, info);
    int mode = inst->rcMode;
    const bool restored = inst->encoder->SetOption(ENCODER_OPTION_RC_MODE, &mode) == cmResultSuccess;
    const double budget = static_cast<double>(inst->applied.bitRate) * 1000.0 * kRequestedIdrSeconds;
    if (rc == cmResultSuccess && restored && info->eFrameType == videoFrameTypeIDR &&
        static_cast<double>(CodedBytes(*info)) * 8.0 <= budget) {
        return rc;
    }
    std::memset(info, 0, sizeof(*info));
    if (rc != cmResultSuccess || !restored) {
        Log(inst, 1, "requested IDR not coded at the fixed step: encoder opened afresh");
        const IQV264E_CTRL_PARAM c = inst->applied;
        const double vbvBits = inst->vbvBits;
        if (OpenEncoder(inst, c) != 0) {
            return cmUnknownReason;
        }
        inst->vbvBits = vbvBits;
        pic->uiTimeStamp = 0;
        inst->timestampMs = 1000.0 / static_cast<double>(c.frameRate);
        return inst->encoder->EncodeFrame(pic, info);
    }
    Log(inst, 2, "requested IDR over its budget at the fixed step: coded under the rate control");
    (void)inst->encoder->ForceIntraFrame(true);
    pic->uiTimeStamp += 1; // one picture per time for the library
    return inst->encoder->EncodeFrame(pic, info);
}

uint32_t NalType(const uint8_t *data, uint32_t size)
{
    uint32_t skip = 0;
    if (size > 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1) {
        skip = kStartCode4;
    } else if (size > 3 && data[0] == 0 && data[1] == 0 && data[2] == 1) {
        skip = 3;
    }
    return skip < size ? data[skip] & 0x1Fu : 0u;
}

// Moves a single-layer stream to the camera road or back. Where the two roads' threads differ the
// encoder is opened afresh with the record in force, and its next picture is an IDR; otherwise it
// codes on as it is. The frame control's buffer stays (it is the link's). A camera road that
// cannot be opened leaves the stream on the screen's.
int SwitchRoad(Instance *inst, bool camera)
{
    const IQV264E_CTRL_PARAM c = inst->applied;
    Log(inst, 2, camera ? "pictures like a camera's: coded by the camera encoder"
                        : "pictures like a screen's: coded by the desktop encoder");
    const bool reopen = EncoderThreads(c, camera) != EncoderThreads(c, inst->cameraRoad);
    inst->cameraRoad = camera;
    if (!reopen) {
        return 0;
    }
    const double vbvBits = inst->vbvBits;
    int rc = OpenEncoder(inst, c);
    if (rc != 0 && camera) {
        Log(inst, 1, "camera encoder not opened: the desktop encoder codes on");
        inst->cameraRoad = false;
        rc = OpenEncoder(inst, c);
    }
    inst->vbvBits = vbvBits;
    return rc;
}

// A picture through the desktop encoder; a requested IDR at the fixed step within its budget.
int EncodeDesktop(Instance *inst, IQV264E_INARGS *in, IQV264E_OUTARGS *out)
{
    const IQV264E_CTRL_PARAM &c = inst->applied;
    deskenc::Picture pic;
    const uint32_t yStride = in->planeStride[0] != 0 ? in->planeStride[0] : (c.stride >= c.width ? c.stride : c.width);
    pic.stride[0] = static_cast<int>(yStride);
    pic.stride[1] = static_cast<int>(in->planeStride[1] != 0 ? in->planeStride[1] : (yStride + 1) / 2);
    pic.stride[2] = static_cast<int>(in->planeStride[2] != 0 ? in->planeStride[2] : (yStride + 1) / 2);
    for (int i = 0; i < 3; ++i) {
        pic.plane[i] = in->plane[i];
    }
    const bool requested = in->forceIdr != 0;
    const double budget = static_cast<double>(c.bitRate) * 1000.0 * kRequestedIdrSeconds;
    deskenc::Output &o = inst->deskOut;
    if (!inst->desk->Encode(pic, requested, requested ? static_cast<int>(RequestedIdrQp(c)) : 0,
                            static_cast<uint64_t>(budget), o)) {
        Log(inst, 0, "encoding a picture failed");
        return 1;
    }
    if (requested && o.qp != static_cast<int>(RequestedIdrQp(c))) {
        Log(inst, 2, "requested IDR over its budget at the fixed step: coded under the rate control");
    }
    std::memset(out, 0, sizeof(*out));
    out->frameType = o.idr ? 3u : 0u;
    int total = 0;
    for (const deskenc::NalUnit &u : o.units) {
        total += (u.type == 7 || u.type == 8) ? 0 : 1;
    }
    int index = 0;
    for (const deskenc::NalUnit &u : o.units) {
        IQV264E_NAL nal;
        std::memset(&nal, 0, sizeof(nal));
        nal.data = o.bytes.data() + u.offset;
        nal.size = static_cast<uint32_t>(u.size);
        nal.type = u.type;
        if (u.type != 7 && u.type != 8) {
            nal.first = index == 0 ? 1u : 0u;
            nal.last = index == total - 1 ? 1u : 0u;
            ++index;
        }
        inst->init.outputFunc(inst->init.channel, 0, &nal);
    }
    out->frameSize = static_cast<uint32_t>(o.bytes.size());
    out->qp = static_cast<uint32_t>(o.qp);
    inst->vbvBits += static_cast<double>(o.bytes.size()) * 8.0;
    return 0;
}

} // namespace

extern "C" {

int IQV264E_Create(void **handle, IQV264E_INIT_PARAM *init)
{
    if (handle == nullptr || init == nullptr || init->outputFunc == nullptr) {
        return 1;
    }
    Instance *inst = new (std::nothrow) Instance();
    if (inst == nullptr) {
        return 1;
    }
    inst->init = *init;
    std::memset(&inst->applied, 0, sizeof(inst->applied));
    *handle = inst;
    return 0;
}

int IQV264E_Control(void *handle, IQVVIDEO_ALG_CMD cmd, IQV264E_CTRL_PARAM *ctrl)
{
    Instance *inst = static_cast<Instance *>(handle);
    if (inst == nullptr || ctrl == nullptr || cmd != IQVVIDEO_ALG_CMD_SET_PARAMS) {
        return 1;
    }
    IQV264E_CTRL_PARAM c = *ctrl;
    if (!ValidControl(c)) {
        Log(inst, 0, "control record out of range");
        return 1;
    }
    if (!inst->open || ShapeChanged(c, inst->applied)) {
        return OpenEncoder(inst, c);
    }
    return UpdateRates(inst, c);
}

int IQV264E_FrameControl(void *handle, IQV264E_OUTARGS *out, IQV264E_FC_INFO *fc)
{
    Instance *inst = static_cast<Instance *>(handle);
    if (inst == nullptr || out == nullptr || fc == nullptr || !inst->open) {
        return 0;
    }
    double rate = static_cast<double>(inst->applied.bitRate) * 1000.0;
    double perPicture = rate / static_cast<double>(inst->applied.frameRate);
    inst->vbvBits -= perPicture;
    if (inst->vbvBits < 0.0) {
        inst->vbvBits = 0.0;
    }
    if (inst->vbvBits > rate * kVbvSeconds) {
        out->frameSize = 1;
        return 1;
    }
    return 0;
}

int IQV264E_Encode(void *handle, IQV264E_INARGS *in, IQV264E_OUTARGS *out)
{
    Instance *inst = static_cast<Instance *>(handle);
    if (inst == nullptr || in == nullptr || out == nullptr || !inst->open || in->plane[0] == nullptr ||
        in->plane[1] == nullptr || in->plane[2] == nullptr) {
        return 1;
    }
    if (OnDesktopEncoder(inst) && inst->cameraRoad) {
        const IQV264E_CTRL_PARAM &a = inst->applied;
        const uint32_t stride = in->planeStride[0] != 0 ? in->planeStride[0] : (a.stride >= a.width ? a.stride : a.width);
        if (stride < a.width) {
            Log(inst, 0, "picture rows shorter than its width");
            return 1;
        }
        const uint32_t changed = inst->changes.Scan(in->plane[0], stride, a.width, a.height);
        if (inst->road.CameraPicture(BlockChanges::BlocksOf(a.width, a.height), changed) && SwitchRoad(inst, false) != 0) {
            return 1;
        }
    }
    if (OnDesktopEncoder(inst)) {
        const int rc = EncodeDesktop(inst, in, out);
        const deskenc::Output &o = inst->deskOut;
        if (rc == 0 && !o.idr && !inst->cameraRoad && inst->road.DesktopPicture(o.macroblocks, o.changed, o.found) &&
            SwitchRoad(inst, true) != 0) {
            return 1;
        }
        return rc;
    }
    const IQV264E_CTRL_PARAM &c = inst->applied;
    SSourcePicture pic;
    std::memset(&pic, 0, sizeof(pic));
    pic.iColorFormat = videoFormatI420;
    pic.iPicWidth = static_cast<int>(c.width);
    pic.iPicHeight = static_cast<int>(c.height);
    uint32_t yStride = in->planeStride[0] != 0 ? in->planeStride[0] : (c.stride >= c.width ? c.stride : c.width);
    pic.iStride[0] = static_cast<int>(yStride);
    pic.iStride[1] = static_cast<int>(in->planeStride[1] != 0 ? in->planeStride[1] : (yStride + 1) / 2);
    pic.iStride[2] = static_cast<int>(in->planeStride[2] != 0 ? in->planeStride[2] : (yStride + 1) / 2);
    for (int i = 0; i < 3; ++i) {
        pic.pData[i] = in->plane[i];
    }
    pic.uiTimeStamp = static_cast<long long>(inst->timestampMs);
    inst->timestampMs += 1000.0 / static_cast<double>(c.frameRate);
    SFrameBSInfo info;
    std::memset(&info, 0, sizeof(info));
    const int coded = in->forceIdr != 0 ? EncodeRequestedIdr(inst, &pic, &info) : inst->encoder->EncodeFrame(&pic, &info);
    if (coded != cmResultSuccess) {
        Log(inst, 0, "encoding a picture failed");
        return 1;
    }
    std::memset(out, 0, sizeof(*out));
    switch (info.eFrameType) {
    case videoFrameTypeIDR:
        out->frameType = 3;
        break;
    case videoFrameTypeI:
        out->frameType = 2;
        break;
    default:
        out->frameType = 0;
        break;
    }
    // The NAL units of all layers in order. First and last mark the picture's own units: the
    // parameter sets ahead of an IDR picture are neither.
    int total = 0;
    for (int l = 0; l < info.iLayerNum; ++l) {
        const SLayerBSInfo &layer = info.sLayerInfo[l];
        const uint8_t *p = layer.pBsBuf;
        for (int n = 0; n < layer.iNalCount; ++n) {
            uint32_t type = NalType(p, static_cast<uint32_t>(layer.pNalLengthInByte[n]));
            total += (type == 7 || type == 8) ? 0 : 1;
            p += layer.pNalLengthInByte[n];
        }
    }
    int index = 0;
    uint32_t bytes = 0;
    uint32_t sliceQp = 0;
    bool haveQp = false;
    for (int l = 0; l < info.iLayerNum; ++l) {
        const SLayerBSInfo &layer = info.sLayerInfo[l];
        uint8_t *p = layer.pBsBuf;
        for (int n = 0; n < layer.iNalCount; ++n) {
            IQV264E_NAL nal;
            std::memset(&nal, 0, sizeof(nal));
            nal.data = p;
            nal.size = static_cast<uint32_t>(layer.pNalLengthInByte[n]);
            nal.type = NalType(p, nal.size);
            nal.priority = layer.uiTemporalId;
            if (nal.type != 7 && nal.type != 8) {
                nal.first = index == 0 ? 1u : 0u;
                nal.last = index == total - 1 ? 1u : 0u;
                ++index;
            }
            if (!haveQp) {
                haveQp = SliceQpFeed(inst->qpContext, nal.data, nal.size, &sliceQp);
            }
            inst->init.outputFunc(inst->init.channel, 0, &nal);
            p += nal.size;
            bytes += nal.size;
        }
    }
    out->frameSize = bytes;
    SEncoderStatistics stats;
    std::memset(&stats, 0, sizeof(stats));
    if (bytes > 0 && inst->encoder->GetOption(ENCODER_OPTION_GET_STATISTICS, &stats) == cmResultSuccess) {
        out->qp = stats.uiAverageFrameQP;
    }
    // The encoder's statistics may not carry it: the first slice header does.
    if (out->qp == 0 && haveQp) {
        out->qp = sliceQp;
    }
    inst->vbvBits += static_cast<double>(bytes) * 8.0;
    return 0;
}

int IQV264E_Delete(void *handle)
{
    Instance *inst = static_cast<Instance *>(handle);
    if (inst == nullptr) {
        return 1;
    }
    CloseEncoder(inst);
    delete inst;
    return 0;
}

} // extern "C"
