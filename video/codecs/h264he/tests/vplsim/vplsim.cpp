// A stand-in for the oneVPL dispatcher and a hardware runtime, for the hardware encoder's tests:
// the same C calls over the public libvpl headers, with system-memory surfaces, a VPP made of
// libyuv conversions and an H.264 encoder made of x264 (one thread, no look-ahead, no B frames,
// Annex B with headers before every IDR). Sync points complete at once. Faults are queued per call
// and a gate can hold the encoding thread; see vplsim_control.h.
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <chrono>
#include <deque>
#include <utility>
#include <string>
#include <vector>

#include <libyuv.h>
#include <vpl/mfx.h>

extern "C" {
#include <x264.h>
}

#include "vplsim_control.h"

// Answers the dispatcher, encoder and VPP calls from plain heap objects: loader, config and
// session handles are cast pointers, and sync points are bare numbers. An MFX call that passes its
// first handle and pointer checks goes through Enter, which counts it and may answer a queued
// fault before the session is touched. Init and Reset store checked parameters in the session, and
// the frame calls work from that stored copy. The control calls change one process-wide state with
// its own lock; where both locks are held, the session's is taken first, and new code must keep
// that order.
#define SIM_API extern "C" __attribute__((visibility("default")))

namespace {

// Shared by all sessions of the process: two sessions draw from the same fault queues and add to
// the same counts. The mutex guards every field.
struct SimState {
    std::mutex mutex;
    std::condition_variable cond;
    // Keyed by the short name handed to Enter, not by the exported symbol. A queued MFX_ERR_NONE
    // lets one call through, so two of them followed by an error fail the third call.
    std::map<std::string, std::deque<mfxStatus>> faults;
    // Includes calls answered with a fault, but not those refused earlier for a null handle or
    // argument.
    std::map<std::string, int> calls;
    bool gateOpen = true;
    // Callers waiting at the closed gate right now; each raises it before its wait and lowers it
    // after waking.
    int held = 0;
    bool noopEncode = false;
    // Sizes the next access units are padded to (a filler unit, then trailing zero bytes).
    std::deque<std::pair<uint32_t, uint32_t>> pads;
};

SimState &State()
{
    static SimState *s = new SimState; // outlives every session closed from exit handlers
    return *s;
}

// Counts the call and answers a queued fault, if one is due (MFX_ERR_NONE otherwise).
mfxStatus Enter(const char *call)
{
    // Callers must not hold the state mutex here, as it is not recursive.
    SimState &s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.calls[call]++;
    auto it = s.faults.find(call);
    if (it == s.faults.end() || it->second.empty()) {
        return MFX_ERR_NONE;
    }
    mfxStatus st = it->second.front();
    it->second.pop_front();
    return st;
}

// One filter set of a loader. Only 32-bit values are kept, and setting a name again replaces its
// value.
struct Config {
    std::map<std::string, mfxU32> u32;
};

// Owns its configs through pointers, so a config handle stays valid while the vector grows and
// dies with the loader.
struct Loader {
    std::vector<std::unique_ptr<Config>> configs;
};

// A parameter block that outlives the call it came in: Take detaches it from the caller's memory
// and Give writes it back into a caller's block.
struct Params {
    mfxVideoParam par{};
    // Copies of the extension buffers the caller attached, kept for the read-back.
    std::vector<std::vector<mfxU8>> ext;
    // Angle in degrees as the caller gave it. RunFrameVPPAsync acts on 90, 180 and 270 and treats
    // other values as no rotation.
    mfxU16 rotation = 0;

    void Take(const mfxVideoParam &in)
    {
        par = in;
        // The caller's pointer array may be gone after this call, so the kept block must not point
        // at it. The buffers live on in ext.
        par.ExtParam = nullptr;
        par.NumExtParam = 0;
        ext.clear();
        rotation = 0;
        for (mfxU16 i = 0; in.ExtParam != nullptr && i < in.NumExtParam; ++i) {
            const mfxExtBuffer *b = in.ExtParam[i];
            // BufferSz decides how many bytes are copied, so an entry smaller than its own header
            // is passed over; otherwise reading the copy's id and size later would run past its
            // end.
            if (b == nullptr || b->BufferSz < sizeof(mfxExtBuffer)) {
                continue;
            }
            const mfxU8 *p = reinterpret_cast<const mfxU8 *>(b);
            // A flat copy of BufferSz bytes: a pointer inside the buffer still aims at the
            // caller's memory.
            ext.emplace_back(p, p + b->BufferSz);
            // The size is checked before the cast, so Angle lies inside the buffer. If several
            // rotation buffers are attached, the last one wins.
            if (b->BufferId == MFX_EXTBUFF_VPP_ROTATION && b->BufferSz >= sizeof(mfxExtVPPRotation)) {
                rotation = reinterpret_cast<const mfxExtVPPRotation *>(b)->Angle;
            }
        }
    }

    // Fills the caller's block; its own extension buffers get the kept copies of the same id.
    void Give(mfxVideoParam *out) const
    {
        // Saved before the whole-struct assignment, which would replace the caller's array with
        // the null one kept in par.
        mfxExtBuffer **extOut = out->ExtParam;
        mfxU16 numOut = out->NumExtParam;
        *out = par;
        out->ExtParam = extOut;
        out->NumExtParam = numOut;
        for (mfxU16 i = 0; extOut != nullptr && i < numOut; ++i) {
            mfxExtBuffer *b = extOut[i];
            if (b == nullptr) {
                continue;
            }
            for (const auto &k : ext) {
                const mfxExtBuffer *kb = reinterpret_cast<const mfxExtBuffer *>(k.data());
                // Id and size must both match, so the copy cannot run past the caller's buffer. A
                // buffer without a match keeps its content.
                if (kb->BufferId == b->BufferId && kb->BufferSz == b->BufferSz) {
                    std::memcpy(b, k.data(), k.size());
                }
            }
        }
    }
};

// What a session handle points to. The mutex covers the encoder and VPP state alike, so an encode
// and a VPP call on one session run one after the other.
struct Session {
    std::mutex mutex;
    mfxFrameAllocator *allocator = nullptr;
    bool encInit = false;
    Params enc;
    x264_t *x264 = nullptr;
    // Counts pictures since the encoder was last opened; it is no clock time. The caller's time
    // stamp travels separately in pendingStamp.
    int64_t pts = 0;
    // An access unit that did not fit the caller's bitstream, handed out on the retry.
    std::vector<uint8_t> pending;
    // Type and stamp belong to the bytes in pending and are set with them, so a retry reports the
    // picture that was encoded, not the surface passed the second time.
    mfxU16 pendingType = 0;
    mfxU64 pendingStamp = 0;
    bool vppInit = false;
    Params vpp;
    // Working planes for the VPP, kept between frames to save allocating them each time.
    std::vector<uint8_t> scratch;
    // Starts at 1 so that a sync point is never null, which SyncOperation refuses.
    uintptr_t nextSync = 1;
};

// Sizes must be multiples of 16, with the visible part given by the crop: 1920x1080 passes as
// 1920x1088 with CropH 1080, while Height 1080 fails as 1080 % 16 is 8. A crop of 0 passes and
// later stands for the full size.
bool ValidFrameInfo(const mfxFrameInfo &fi)
{
    return fi.Width != 0 && fi.Height != 0 && fi.Width % 16 == 0 && fi.Height % 16 == 0 && fi.Width <= 8192 &&
           fi.Height <= 8192 && fi.CropW <= fi.Width && fi.CropH <= fi.Height;
}

// Shared by Query, QueryIOSurf, Init and Reset, so they accept the same settings. Query alone
// reports a failure as MFX_ERR_UNSUPPORTED.
mfxStatus CheckEncode(const mfxVideoParam &p)
{
    const mfxInfoMFX &m = p.mfx;
    if (m.CodecId != MFX_CODEC_AVC || !ValidFrameInfo(m.FrameInfo) || m.FrameInfo.FourCC != MFX_FOURCC_NV12) {
        return MFX_ERR_INVALID_VIDEO_PARAM;
    }
    // Profile 0 means unspecified and passes; OpenX264 then uses High.
    if (m.CodecProfile != 0 && m.CodecProfile != MFX_PROFILE_AVC_BASELINE && m.CodecProfile != MFX_PROFILE_AVC_MAIN &&
        m.CodecProfile != MFX_PROFILE_AVC_HIGH && m.CodecProfile != MFX_PROFILE_AVC_CONSTRAINED_BASELINE) {
        return MFX_ERR_INVALID_VIDEO_PARAM;
    }
    // Both parts go to x264 as the frame rate, which OpenX264 relies on being non-zero.
    if (m.FrameInfo.FrameRateExtN == 0 || m.FrameInfo.FrameRateExtD == 0) {
        return MFX_ERR_INVALID_VIDEO_PARAM;
    }
    return MFX_ERR_NONE;
}

// Does nothing to an encoder that is not open, so it can be called twice. Unfetched output is
// dropped too, or the next encoder's first call would hand out a unit of the old stream.
void CloseX264(Session &s)
{
    if (s.x264 != nullptr) {
        x264_encoder_close(s.x264);
        s.x264 = nullptr;
    }
    s.pending.clear();
}

// Builds a fresh encoder from s.enc, so TakeParams has to run first. The caller holds the session
// lock and sets encInit from the result.
mfxStatus OpenX264(Session &s)
{
    CloseX264(s);
    const mfxInfoMFX &m = s.enc.par.mfx;
    x264_param_t xp;
    if (x264_param_default_preset(&xp, "veryfast", "zerolatency") < 0) {
        return MFX_ERR_UNKNOWN;
    }
    // One thread and no look-ahead make x264 return each picture's unit from the same call;
    // EncodeFrameAsync treats an empty result as an error.
    xp.i_threads = 1;
    xp.i_lookahead_threads = 1;
    xp.b_sliced_threads = 0;
    xp.i_bframe = 0;
    xp.rc.i_lookahead = 0;
    xp.i_sync_lookahead = 0;
    xp.i_log_level = X264_LOG_NONE;
    xp.i_csp = X264_CSP_NV12;
    // The crop size becomes the coded picture size, so x264 itself signals the cropping: 1088 rows
    // with CropH 1080 are opened as 1080.
    xp.i_width = m.FrameInfo.CropW != 0 ? m.FrameInfo.CropW : m.FrameInfo.Width;
    xp.i_height = m.FrameInfo.CropH != 0 ? m.FrameInfo.CropH : m.FrameInfo.Height;
    xp.i_fps_num = m.FrameInfo.FrameRateExtN;
    xp.i_fps_den = m.FrameInfo.FrameRateExtD;
    xp.i_timebase_num = 1;
    xp.i_timebase_den = 90000;
    // With this off, rate control goes by the frame rate and not by time stamps, which is why a
    // plain picture counter can serve as i_pts.
    xp.b_vfr_input = 0;
    xp.b_annexb = 1;
    // Every IDR carries its own SPS and PPS, so decoding can start at any of them, also after a
    // Reset.
    xp.b_repeat_headers = 1;
    xp.b_aud = 0;
    xp.i_frame_reference = m.NumRefFrame != 0 ? m.NumRefFrame : 1;
    // A GopPicSize of 0 leaves no periodic key frames: after the first picture, an IDR comes only
    // on request through the encode control.
    xp.i_keyint_max = m.GopPicSize != 0 ? m.GopPicSize : X264_KEYINT_MAX_INFINITE;
    xp.i_keyint_min = 1;
    // Scene cuts insert no key frames, so their places depend on the GOP size and on requests, not
    // on picture content.
    xp.i_scenecut_threshold = 0;
    // The bitrate field has 16 bits, and the multiplier carries rates beyond 65535 kbps:
    // TargetKbps 40000 with multiplier 2 gives 80000. A multiplier of 0 counts as 1.
    const mfxU32 mult = m.BRCParamMultiplier != 0 ? m.BRCParamMultiplier : 1;
    switch (m.RateControlMethod) {
    case MFX_RATECONTROL_CQP:
        xp.rc.i_rc_method = X264_RC_CQP;
        xp.rc.i_qp_constant = m.QPI != 0 ? m.QPI : 26;
        break;
    // Every method other than CQP ends here as average bitrate; only CBR adds the buffer limits
    // below.
    default:
        xp.rc.i_rc_method = X264_RC_ABR;
        xp.rc.i_bitrate = static_cast<int>(m.TargetKbps * mult);
        if (m.RateControlMethod == MFX_RATECONTROL_CBR) {
            xp.rc.i_vbv_max_bitrate = xp.rc.i_bitrate;
            // The buffer is in kbit, so the same number as the rate means one second of stream:
            // 5000 kbps gets 5000 kbit.
            xp.rc.i_vbv_buffer_size = xp.rc.i_bitrate;
        }
        break;
    }
    const char *profile = "high";
    if (m.CodecProfile == MFX_PROFILE_AVC_BASELINE || m.CodecProfile == MFX_PROFILE_AVC_CONSTRAINED_BASELINE) {
        profile = "baseline";
    } else if (m.CodecProfile == MFX_PROFILE_AVC_MAIN) {
        profile = "main";
    }
    // Applied last because it switches off tools the profile lacks, and settings made afterwards
    // could bring them back.
    if (x264_param_apply_profile(&xp, profile) < 0) {
        return MFX_ERR_INVALID_VIDEO_PARAM;
    }
    s.x264 = x264_encoder_open(&xp);
    s.pts = 0;
    return s.x264 != nullptr ? MFX_ERR_NONE : MFX_ERR_INVALID_VIDEO_PARAM;
}

// The low 16 bits are enough for tightly packed rows: the widest accepted picture, 8192 pixels,
// takes 32768 bytes per row in RGB4.
mfxU16 Pitch(const mfxFrameData &d)
{
    return d.PitchLow;
}

// The opening of a session call: the handle, then the required arguments, then the count and any queued fault.
mfxStatus EnterSession(mfxSession session, bool argsGiven, const char *call)
{
    if (session == nullptr) {
        return MFX_ERR_INVALID_HANDLE;
    }
    if (!argsGiven) {
        return MFX_ERR_NULL_PTR;
    }
    return Enter(call);
}

// Under the session lock: the stage must be open (Reset) or not yet (Init), the new parameters must pass,
// then they are kept.
mfxStatus TakeParams(bool open, bool wantOpen, mfxStatus (*check)(const mfxVideoParam &), Params &into,
                     const mfxVideoParam &par)
{
    // Init passes wantOpen false and Reset passes true, so a second Init gives
    // MFX_ERR_UNDEFINED_BEHAVIOR and a Reset before Init gives MFX_ERR_NOT_INITIALIZED.
    if (open != wantOpen) {
        return open ? MFX_ERR_UNDEFINED_BEHAVIOR : MFX_ERR_NOT_INITIALIZED;
    }
    // Checked before anything is stored: refused parameters leave the old ones, and a running
    // encoder, as they were.
    mfxStatus st = check(par);
    if (st != MFX_ERR_NONE) {
        return st;
    }
    into.Take(par);
    return MFX_ERR_NONE;
}

// One surface pool the caller allocates in system memory.
void SurfaceRequest(mfxFrameAllocRequest &r, const mfxFrameInfo &info, mfxU16 n, mfxU16 from)
{
    r = mfxFrameAllocRequest{};
    r.Info = info;
    r.NumFrameMin = 1;
    r.NumFrameSuggested = n;
    r.Type = static_cast<mfxU16>(MFX_MEMTYPE_SYSTEM_MEMORY | from | MFX_MEMTYPE_EXTERNAL_FRAME);
}

// An AsyncDepth of 0 counts as 1 and gives 4 surfaces; a depth of 4 gives 7.
mfxU16 SuggestedFrames(const mfxVideoParam &par)
{
    // As a hardware runtime does: room for the frames in flight and those being loaded.
    return static_cast<mfxU16>((par.AsyncDepth != 0 ? par.AsyncDepth : 1) + 3);
}

} // namespace

// ---- Control ----

SIM_API void VplSimInject(const char *call, mfxStatus status, int times)
{
    SimState &s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (int i = 0; i < times; ++i) {
        s.faults[call].push_back(status);
    }
}

SIM_API int VplSimCalls(const char *call)
{
    SimState &s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.calls.find(call);
    return it == s.calls.end() ? 0 : it->second;
}

// Also ends no-op encoding and forgets pending pads. The held count is left alone, since the
// released callers lower it themselves. They reach Enter only after this, so they count as calls
// after the clear.
SIM_API void VplSimClear(void)
{
    SimState &s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.faults.clear();
    s.calls.clear();
    s.noopEncode = false;
    s.pads.clear();
    s.gateOpen = true;
    s.cond.notify_all();
}

SIM_API void VplSimSetGate(int open)
{
    SimState &s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.gateOpen = open != 0;
    // Held encoders and VplSimWaitHeld wait on the same condition, so all are woken and each tests
    // its own predicate.
    s.cond.notify_all();
}

// Pads queue up, one for each picture really encoded. Retries and no-op units take none.
SIM_API void VplSimPadNext(uint32_t totalBytes, uint32_t zeros)
{
    SimState &s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.pads.emplace_back(totalBytes, zeros);
}

SIM_API void VplSimSetNoopEncode(int on)
{
    SimState &s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.noopEncode = on != 0;
}

SIM_API int VplSimWaitHeld(int count, int waitMs)
{
    SimState &s = State();
    std::unique_lock<std::mutex> lock(s.mutex);
    // Returns 1 at once if enough callers are held already. The wait releases the mutex, so
    // encoders can still arrive at the gate.
    return s.cond.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return s.held >= count; }) ? 1 : 0;
}

// ---- Dispatcher ----

SIM_API mfxLoader MFXLoad(void)
{
    if (Enter("Load") != MFX_ERR_NONE) {
        return nullptr;
    }
    return reinterpret_cast<mfxLoader>(new Loader);
}

SIM_API void MFXUnload(mfxLoader loader)
{
    (void)Enter("Unload");
    // Frees the configs too, so config handles end here. Sessions hold no link to the loader and
    // stay usable.
    delete reinterpret_cast<Loader *>(loader);
}

SIM_API mfxConfig MFXCreateConfig(mfxLoader loader)
{
    if (loader == nullptr || Enter("CreateConfig") != MFX_ERR_NONE) {
        return nullptr;
    }
    Loader *l = reinterpret_cast<Loader *>(loader);
    l->configs.emplace_back(new Config);
    return reinterpret_cast<mfxConfig>(l->configs.back().get());
}

SIM_API mfxStatus MFXSetConfigFilterProperty(mfxConfig config, const mfxU8 *name, mfxVariant value)
{
    if (config == nullptr || name == nullptr) {
        return MFX_ERR_NULL_PTR;
    }
    mfxStatus st = Enter("SetConfigFilterProperty");
    if (st != MFX_ERR_NONE) {
        return st;
    }
    // Values of other types are accepted with MFX_ERR_NONE but not stored, so they do not restrict
    // the choice.
    if (value.Type == MFX_VARIANT_TYPE_U32) {
        reinterpret_cast<Config *>(config)->u32[reinterpret_cast<const char *>(name)] = value.Data.U32;
    }
    return MFX_ERR_NONE;
}

SIM_API mfxStatus MFXCreateSession(mfxLoader loader, mfxU32 index, mfxSession *session)
{
    if (loader == nullptr || session == nullptr) {
        return MFX_ERR_NULL_PTR;
    }
    mfxStatus st = Enter("CreateSession");
    if (st != MFX_ERR_NONE) {
        return st;
    }
    // One implementation: hardware, with an AVC encoder. A filter asking for anything else finds none.
    for (const auto &c : reinterpret_cast<Loader *>(loader)->configs) {
        auto impl = c->u32.find("mfxImplDescription.Impl");
        if (impl != c->u32.end() && impl->second != MFX_IMPL_TYPE_HARDWARE) {
            return MFX_ERR_NOT_FOUND;
        }
        auto codec = c->u32.find("mfxImplDescription.mfxEncoderDescription.encoder.CodecID");
        if (codec != c->u32.end() && codec->second != MFX_CODEC_AVC) {
            return MFX_ERR_NOT_FOUND;
        }
    }
    // Index 0 is the sole implementation, so a caller listing them stops at 1.
    if (index != 0) {
        return MFX_ERR_NOT_FOUND;
    }
    *session = reinterpret_cast<mfxSession>(new Session);
    return MFX_ERR_NONE;
}

SIM_API mfxStatus MFXClose(mfxSession session)
{
    // The session lock is not taken, because its mutex is destroyed with the session: no other
    // call may be running on it. A queued fault is used up but does not stop the closing.
    if (session == nullptr) {
        return MFX_ERR_INVALID_HANDLE;
    }
    (void)Enter("Close");
    Session *s = reinterpret_cast<Session *>(session);
    CloseX264(*s);
    delete s;
    return MFX_ERR_NONE;
}

SIM_API mfxStatus MFXVideoCORE_SetFrameAllocator(mfxSession session, mfxFrameAllocator *allocator)
{
    if (session == nullptr) {
        return MFX_ERR_INVALID_HANDLE;
    }
    mfxStatus st = Enter("SetFrameAllocator");
    if (st != MFX_ERR_NONE) {
        return st;
    }
    Session *s = reinterpret_cast<Session *>(session);
    std::lock_guard<std::mutex> lock(s->mutex);
    s->allocator = allocator;
    return MFX_ERR_NONE;
}

SIM_API mfxStatus MFXVideoCORE_SyncOperation(mfxSession session, mfxSyncPoint syncp, mfxU32 wait)
{
    (void)wait;
    if (session == nullptr) {
        return MFX_ERR_INVALID_HANDLE;
    }
    if (syncp == nullptr) {
        return MFX_ERR_NULL_PTR;
    }
    // Work is finished before a sync point is handed out, so there is nothing to wait for and the
    // number is not looked up. A queued fault is how a failed or slow operation is played.
    return Enter("SyncOperation");
}

// ---- Encoder ----

SIM_API mfxStatus MFXVideoENCODE_Query(mfxSession session, mfxVideoParam *in, mfxVideoParam *out)
{
    mfxStatus st = EnterSession(session, out != nullptr, "EncodeQuery");
    if (st != MFX_ERR_NONE) {
        return st;
    }
    if (in == nullptr) {
        return MFX_ERR_NONE;
    }
    st = CheckEncode(*in);
    if (st != MFX_ERR_NONE) {
        return MFX_ERR_UNSUPPORTED;
    }
    // Goes through a separate copy, so in and out may be the same block.
    Params p;
    p.Take(*in);
    p.Give(out);
    return MFX_ERR_NONE;
}

SIM_API mfxStatus MFXVideoENCODE_QueryIOSurf(mfxSession session, mfxVideoParam *par, mfxFrameAllocRequest *request)
{
    mfxStatus st = EnterSession(session, par != nullptr && request != nullptr, "EncodeQueryIOSurf");
    if (st != MFX_ERR_NONE) {
        return st;
    }
    if (CheckEncode(*par) != MFX_ERR_NONE) {
        return MFX_ERR_INVALID_VIDEO_PARAM;
    }
    SurfaceRequest(*request, par->mfx.FrameInfo, SuggestedFrames(*par), MFX_MEMTYPE_FROM_ENCODE);
    return MFX_ERR_NONE;
}

SIM_API mfxStatus MFXVideoENCODE_Init(mfxSession session, mfxVideoParam *par)
{
    mfxStatus st = EnterSession(session, par != nullptr, "EncodeInit");
    if (st != MFX_ERR_NONE) {
        return st;
    }
    Session *s = reinterpret_cast<Session *>(session);
    std::lock_guard<std::mutex> lock(s->mutex);
    st = TakeParams(s->encInit, false, CheckEncode, s->enc, *par);
    if (st != MFX_ERR_NONE) {
        return st;
    }
    st = OpenX264(*s);
    // If x264 refuses the settings, the session stays uninitialised and Init may be tried again.
    s->encInit = st == MFX_ERR_NONE;
    return st;
}

SIM_API mfxStatus MFXVideoENCODE_Reset(mfxSession session, mfxVideoParam *par)
{
    mfxStatus st = EnterSession(session, par != nullptr, "EncodeReset");
    if (st != MFX_ERR_NONE) {
        return st;
    }
    Session *s = reinterpret_cast<Session *>(session);
    std::lock_guard<std::mutex> lock(s->mutex);
    st = TakeParams(s->encInit, true, CheckEncode, s->enc, *par);
    if (st != MFX_ERR_NONE) {
        return st;
    }
    // A new encoder: the stream goes on with an IDR and fresh headers.
    st = OpenX264(*s);
    // When the new encoder cannot be opened, the old one is already gone, so the session needs
    // Init again. Output waiting for a retry is lost on any Reset that gets this far.
    s->encInit = st == MFX_ERR_NONE;
    return st;
}

SIM_API mfxStatus MFXVideoENCODE_Close(mfxSession session)
{
    if (session == nullptr) {
        return MFX_ERR_INVALID_HANDLE;
    }
    (void)Enter("EncodeClose");
    Session *s = reinterpret_cast<Session *>(session);
    std::lock_guard<std::mutex> lock(s->mutex);
    if (!s->encInit) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    CloseX264(*s);
    s->encInit = false;
    return MFX_ERR_NONE;
}

SIM_API mfxStatus MFXVideoENCODE_GetVideoParam(mfxSession session, mfxVideoParam *par)
{
    mfxStatus st = EnterSession(session, par != nullptr, "EncodeGetVideoParam");
    if (st != MFX_ERR_NONE) {
        return st;
    }
    Session *s = reinterpret_cast<Session *>(session);
    std::lock_guard<std::mutex> lock(s->mutex);
    if (!s->encInit) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    // Gives back what Init or the last Reset was passed, not the defaults OpenX264 put in for zero
    // fields.
    s->enc.Give(par);
    return MFX_ERR_NONE;
}

SIM_API mfxStatus MFXVideoENCODE_EncodeFrameAsync(mfxSession session, mfxEncodeCtrl *ctrl, mfxFrameSurface1 *surface,
                                                  mfxBitstream *bs, mfxSyncPoint *syncp)
{
    if (session == nullptr) {
        return MFX_ERR_INVALID_HANDLE;
    }
    if (bs == nullptr || syncp == nullptr) {
        return MFX_ERR_NULL_PTR;
    }
    {
        SimState &g = State();
        std::unique_lock<std::mutex> lock(g.mutex);
        // Waits before Enter and without the session lock: a held call is not counted yet, can
        // still receive a fault queued meanwhile, and does not block a Reset or VPP call on the
        // session.
        if (!g.gateOpen) {
            g.held++;
            g.cond.notify_all();
            g.cond.wait(lock, [&] { return g.gateOpen; });
            g.held--;
        }
    }
    mfxStatus st = Enter("EncodeFrameAsync");
    if (st != MFX_ERR_NONE) {
        *syncp = nullptr;
        return st;
    }
    Session *s = reinterpret_cast<Session *>(session);
    std::lock_guard<std::mutex> lock(s->mutex);
    if (!s->encInit) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    if (surface == nullptr) {
        return MFX_ERR_MORE_DATA; // nothing is held back: no look-ahead, no reordering
    }
    if (bs->Data == nullptr) {
        return MFX_ERR_NULL_PTR;
    }
    const mfxFrameInfo &fi = s->enc.par.mfx.FrameInfo;
    bool noop = false;
    {
        SimState &g = State();
        std::lock_guard<std::mutex> glock(g.mutex);
        noop = g.noopEncode;
    }
    // A unit waiting for its retry goes out first, even if no-op encoding was switched on in
    // between.
    if (noop && s->pending.empty()) {
        // The rest of the pipeline without the encoder's cost: a fixed unit without start code.
        static const uint8_t kUnit[16] = {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89,
                                          0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89};
        s->pending.assign(kUnit, kUnit + sizeof kUnit);
        s->pendingType = MFX_FRAMETYPE_P | MFX_FRAMETYPE_REF;
        s->pendingStamp = surface->Data.TimeStamp;
    }
    // Skipped on a retry: the picture was encoded already, and encoding it again would put it in
    // the stream twice.
    if (s->pending.empty()) {
        const mfxFrameData &d = surface->Data;
        if (d.Y == nullptr || d.UV == nullptr || Pitch(d) == 0) {
            return MFX_ERR_UNDEFINED_BEHAVIOR;
        }
        x264_picture_t in;
        x264_picture_init(&in);
        in.img.i_csp = X264_CSP_NV12;
        in.img.i_plane = 2;
        const mfxU16 cropX = fi.CropX, cropY = fi.CropY;
        in.img.plane[0] = d.Y + static_cast<size_t>(cropY) * Pitch(d) + cropX;
        // NV12 chroma has half the rows and interleaved U/V byte pairs, so the column must be even
        // or U and V would swap. With pitch 1920, cropX 7 and cropY 4, luma starts at 7687 and
        // chroma at 2 * 1920 + 6 = 3846.
        in.img.plane[1] = d.UV + static_cast<size_t>(cropY / 2) * Pitch(d) + (cropX & ~1u);
        in.img.i_stride[0] = Pitch(d);
        in.img.i_stride[1] = Pitch(d);
        in.i_pts = s->pts++;
        in.i_type = X264_TYPE_AUTO;
        if (ctrl != nullptr) {
            if ((ctrl->FrameType & MFX_FRAMETYPE_IDR) != 0) {
                in.i_type = X264_TYPE_IDR;
            }
            if (ctrl->QP != 0) {
                // x264 reads 0 as automatic, so the field holds the QP plus one: QP 30 is passed
                // as 31.
                in.i_qpplus1 = ctrl->QP + 1;
            }
        }
        x264_nal_t *nals = nullptr;
        int numNal = 0;
        x264_picture_t out;
        int size = x264_encoder_encode(s->x264, &nals, &numNal, &in, &out);
        if (size <= 0) {
            return MFX_ERR_UNKNOWN;
        }
        // The payloads of one call are contiguous.
        s->pending.assign(nals[0].p_payload, nals[0].p_payload + size);
        s->pendingType = out.b_keyframe ? (MFX_FRAMETYPE_I | MFX_FRAMETYPE_REF | MFX_FRAMETYPE_IDR)
                                        : (MFX_FRAMETYPE_P | MFX_FRAMETYPE_REF);
        std::pair<uint32_t, uint32_t> pad{0, 0};
        {
            SimState &g = State();
            std::lock_guard<std::mutex> glock(g.mutex);
            if (!g.pads.empty()) {
                pad = g.pads.front();
                g.pads.pop_front();
            }
        }
        // A filler data unit (00 00 01 0C FF .. FF 80) up to the asked size, then the zeros.
        const size_t body = s->pending.size() + 5 + pad.second;
        // The 5 bytes are the four of start code and unit header plus the closing 0x80. A 100-byte
        // unit padded to 200 with 10 zeros has body 115, hence 85 bytes of FF: 100 + 4 + 85 + 1 +
        // 10 = 200. If the target is below body, nothing is added, but the pad is used up.
        if (pad.first >= body) {
            s->pending.insert(s->pending.end(), {0, 0, 1, 0x0C});
            s->pending.insert(s->pending.end(), pad.first - body, 0xFF);
            s->pending.push_back(0x80);
            s->pending.insert(s->pending.end(), pad.second, 0);
        }
        s->pendingStamp = surface->Data.TimeStamp;
    }
    // The first test keeps the unsigned subtraction in the second from wrapping. With MaxLength
    // 1000, DataOffset 100 and DataLength 300, a unit of up to 600 bytes fits.
    if (bs->MaxLength < bs->DataOffset + bs->DataLength ||
        bs->MaxLength - bs->DataOffset - bs->DataLength < s->pending.size()) {
        // Kept for the caller's retry with a larger bitstream.
        return MFX_ERR_NOT_ENOUGH_BUFFER;
    }
    // Appends behind data the caller has not consumed yet, so one bitstream can gather several
    // units.
    std::memcpy(bs->Data + bs->DataOffset + bs->DataLength, s->pending.data(), s->pending.size());
    bs->DataLength += static_cast<mfxU32>(s->pending.size());
    bs->FrameType = s->pendingType;
    bs->PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
    bs->TimeStamp = s->pendingStamp;
    bs->DecodeTimeStamp = static_cast<mfxI64>(s->pendingStamp);
    // Cleared only after a successful copy; this is what lets the next call encode a new picture.
    s->pending.clear();
    *syncp = reinterpret_cast<mfxSyncPoint>(s->nextSync++);
    return MFX_ERR_NONE;
}

// ---- VPP ----

namespace {

// The output is limited to NV12, the one format CheckEncode accepts. Input may also be RGB4.
mfxStatus CheckVpp(const mfxVideoParam &p)
{
    const mfxFrameInfo &in = p.vpp.In;
    const mfxFrameInfo &out = p.vpp.Out;
    if (!ValidFrameInfo(in) || !ValidFrameInfo(out) || out.FourCC != MFX_FOURCC_NV12) {
        return MFX_ERR_INVALID_VIDEO_PARAM;
    }
    if (in.FourCC != MFX_FOURCC_NV12 && in.FourCC != MFX_FOURCC_RGB4) {
        return MFX_ERR_INVALID_VIDEO_PARAM;
    }
    return MFX_ERR_NONE;
}

} // namespace

SIM_API mfxStatus MFXVideoVPP_Query(mfxSession session, mfxVideoParam *in, mfxVideoParam *out)
{
    mfxStatus st = EnterSession(session, out != nullptr, "VppQuery");
    if (st != MFX_ERR_NONE || in == nullptr) {
        return st;
    }
    if (CheckVpp(*in) != MFX_ERR_NONE) {
        return MFX_ERR_UNSUPPORTED;
    }
    Params p;
    p.Take(*in);
    p.Give(out);
    return MFX_ERR_NONE;
}

SIM_API mfxStatus MFXVideoVPP_QueryIOSurf(mfxSession session, mfxVideoParam *par, mfxFrameAllocRequest request[2])
{
    mfxStatus st = EnterSession(session, par != nullptr && request != nullptr, "VppQueryIOSurf");
    if (st != MFX_ERR_NONE) {
        return st;
    }
    if (CheckVpp(*par) != MFX_ERR_NONE) {
        return MFX_ERR_INVALID_VIDEO_PARAM;
    }
    const mfxU16 n = SuggestedFrames(*par);
    SurfaceRequest(request[0], par->vpp.In, n, MFX_MEMTYPE_FROM_VPPIN);
    SurfaceRequest(request[1], par->vpp.Out, n, MFX_MEMTYPE_FROM_VPPOUT);
    return MFX_ERR_NONE;
}

SIM_API mfxStatus MFXVideoVPP_Init(mfxSession session, mfxVideoParam *par)
{
    mfxStatus st = EnterSession(session, par != nullptr, "VppInit");
    if (st != MFX_ERR_NONE) {
        return st;
    }
    Session *s = reinterpret_cast<Session *>(session);
    std::lock_guard<std::mutex> lock(s->mutex);
    st = TakeParams(s->vppInit, false, CheckVpp, s->vpp, *par);
    if (st != MFX_ERR_NONE) {
        return st;
    }
    // There is no processing object to open: the stored parameters and this flag are the whole VPP
    // state.
    s->vppInit = true;
    return MFX_ERR_NONE;
}

SIM_API mfxStatus MFXVideoVPP_Reset(mfxSession session, mfxVideoParam *par)
{
    mfxStatus st = EnterSession(session, par != nullptr, "VppReset");
    if (st != MFX_ERR_NONE) {
        return st;
    }
    Session *s = reinterpret_cast<Session *>(session);
    std::lock_guard<std::mutex> lock(s->mutex);
    st = TakeParams(s->vppInit, true, CheckVpp, s->vpp, *par);
    if (st != MFX_ERR_NONE) {
        return st;
    }
    return MFX_ERR_NONE;
}

SIM_API mfxStatus MFXVideoVPP_Close(mfxSession session)
{
    if (session == nullptr) {
        return MFX_ERR_INVALID_HANDLE;
    }
    (void)Enter("VppClose");
    Session *s = reinterpret_cast<Session *>(session);
    std::lock_guard<std::mutex> lock(s->mutex);
    if (!s->vppInit) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    s->vppInit = false;
    return MFX_ERR_NONE;
}

SIM_API mfxStatus MFXVideoVPP_RunFrameVPPAsync(mfxSession session, mfxFrameSurface1 *in, mfxFrameSurface1 *out,
                                               mfxExtVppAuxData *aux, mfxSyncPoint *syncp)
{
    (void)aux;
    if (session == nullptr) {
        return MFX_ERR_INVALID_HANDLE;
    }
    if (out == nullptr || syncp == nullptr) {
        return MFX_ERR_NULL_PTR;
    }
    mfxStatus st = Enter("RunFrameVPPAsync");
    if (st != MFX_ERR_NONE) {
        *syncp = nullptr;
        return st;
    }
    Session *s = reinterpret_cast<Session *>(session);
    std::lock_guard<std::mutex> lock(s->mutex);
    if (!s->vppInit) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    if (in == nullptr) {
        return MFX_ERR_MORE_DATA;
    }
    // Sizes come from the stored parameters, not from the surfaces' own Info, so both surfaces
    // must be at least as large as Init or Reset declared.
    const mfxFrameInfo &fi = s->vpp.par.vpp.In;
    const mfxFrameInfo &fo = s->vpp.par.vpp.Out;
    const mfxFrameData &di = in->Data;
    const mfxFrameData &dout = out->Data;
    if (dout.Y == nullptr || dout.UV == nullptr || Pitch(dout) == 0 || Pitch(di) == 0) {
        return MFX_ERR_UNDEFINED_BEHAVIOR;
    }
    const int iw = fi.CropW != 0 ? fi.CropW : fi.Width;
    const int ih = fi.CropH != 0 ? fi.CropH : fi.Height;
    const int ow = fo.CropW != 0 ? fo.CropW : fo.Width;
    const int oh = fo.CropH != 0 ? fo.CropH : fo.Height;
    // To I420 at the input size, turned, then scaled to the output and packed as NV12.
    const bool turn = s->vpp.rotation == 90 || s->vpp.rotation == 270;
    // A quarter turn swaps the sides: 1920x1080 becomes 1080x1920. At 0 and 180 degrees they stay.
    const int tw = turn ? ih : iw;
    const int th = turn ? iw : ih;
    const size_t plane = static_cast<size_t>(iw) * ih;
    const size_t cplane = static_cast<size_t>((iw + 1) / 2) * ((ih + 1) / 2);
    // Holds the input picture, its turned copy and the scaled picture in a row. The turned copy
    // fits the same plane sizes, since swapping the sides leaves the products equal. Resizing may
    // move the memory, so the pointers are taken afterwards.
    s->scratch.resize(2 * (plane + 2 * cplane) + static_cast<size_t>(ow) * oh * 3 / 2 + 64);
    uint8_t *a = s->scratch.data();
    uint8_t *au = a + plane, *av = au + cplane;
    uint8_t *b = av + cplane;
    uint8_t *bu = b + plane, *bv = bu + cplane;
    int r = 0;
    if (fi.FourCC == MFX_FOURCC_NV12) {
        if (di.Y == nullptr || di.UV == nullptr) {
            return MFX_ERR_UNDEFINED_BEHAVIOR;
        }
        r = libyuv::NV12ToI420(di.Y, Pitch(di), di.UV, Pitch(di), a, iw, au, (iw + 1) / 2, av, (iw + 1) / 2, iw, ih);
    } else {
        // RGB4 lies in memory as B, G, R, A, which libyuv calls ARGB, so the B pointer marks the
        // start of the row.
        const uint8_t *argb = di.B != nullptr ? di.B : di.Y;
        if (argb == nullptr) {
            return MFX_ERR_UNDEFINED_BEHAVIOR;
        }
        r = libyuv::ARGBToI420(argb, Pitch(di), a, iw, au, (iw + 1) / 2, av, (iw + 1) / 2, iw, ih);
    }
    if (r != 0) {
        return MFX_ERR_UNKNOWN;
    }
    // The scaler reads through these, so without rotation it takes the converted picture directly
    // and the second one stays unused.
    const uint8_t *sy = a, *su = au, *sv = av;
    if (s->vpp.rotation == 90 || s->vpp.rotation == 180 || s->vpp.rotation == 270) {
        const libyuv::RotationMode mode = s->vpp.rotation == 90    ? libyuv::kRotate90
                                          : s->vpp.rotation == 180 ? libyuv::kRotate180
                                                                   : libyuv::kRotate270;
        r = libyuv::I420Rotate(a, iw, au, (iw + 1) / 2, av, (iw + 1) / 2, b, tw, bu, (tw + 1) / 2, bv, (tw + 1) / 2, iw,
                               ih, mode);
        if (r != 0) {
            return MFX_ERR_UNKNOWN;
        }
        sy = b;
        su = bu;
        sv = bv;
    }
    uint8_t *c = bv + cplane;
    uint8_t *cu = c + static_cast<size_t>(ow) * oh;
    uint8_t *cv = cu + static_cast<size_t>((ow + 1) / 2) * ((oh + 1) / 2);
    // Stretches to the full output size; the aspect ratio is not kept and no borders are added.
    r = libyuv::I420Scale(sy, tw, su, (tw + 1) / 2, sv, (tw + 1) / 2, tw, th, c, ow, cu, (ow + 1) / 2, cv,
                          (ow + 1) / 2, ow, oh, libyuv::kFilterBilinear);
    if (r == 0) {
        r = libyuv::I420ToNV12(c, ow, cu, (ow + 1) / 2, cv, (ow + 1) / 2, dout.Y, Pitch(dout), dout.UV, Pitch(dout), ow,
                               oh);
    }
    if (r != 0) {
        return MFX_ERR_UNKNOWN;
    }
    // Carries the stamp on to the output surface, from which EncodeFrameAsync copies it to the
    // bitstream, so a unit can be matched to its source picture.
    out->Data.TimeStamp = in->Data.TimeStamp;
    out->Data.FrameOrder = in->Data.FrameOrder;
    *syncp = reinterpret_cast<mfxSyncPoint>(s->nextSync++);
    return MFX_ERR_NONE;
}
