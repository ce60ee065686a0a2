// The Intel encoder core of the hardware H.264 plug-in: one object per encoder channel. Encode
// checks each picture against the configuration (rebuilding at once when memory, size or
// rotation change), loads it into an NV12 surface or takes it in place, runs the VPP where the
// picture asks for it and queues the frame; the encode thread encodes only the newest queued
// frame and hands the finished access unit to the output side, which checks it and delivers it
// on its dispatch thread. Device failures force a rebuild at the next Encode; rebuilds take the
// other of two session channels and end with an IDR frame.
#ifndef H264HE_H26X_INTEL_ENCODER_H
#define H264HE_H26X_INTEL_ENCODER_H

#include <vpl/mfxstructures.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "encoded_stream_output.h"
#include "ext_buf_holder.h"
#include "frame_allocator.h"
#include "h26x_encoder_core.h"
#include "intel_enc_task.h"
#include "intel_msdk_session.h"
#include "vid_params_provider.h"
#include "vyra_video_vpl.h"

class GraphicSurface;

/* Sizes rounded for the encoder: to 16, and heights to 16 for progressive pictures, else 32. */
inline uint32_t R16(uint32_t v)
{
    return (v + 15u) & ~15u;
}
inline uint32_t RH(uint32_t v, mfxU16 picStruct)
{
    return picStruct == MFX_PICSTRUCT_PROGRESSIVE ? R16(v) : ((v + 31u) & ~31u);
}

/* One frame on its way from Encode through the encode queue to its finished bitstream. A record
 * without surface is the encode thread's quit marker. */
struct TagIntelEncInfo {
    uint64_t frameKey;
    uint16_t ctrlFrameType;       /* 0xC1 (I, reference, IDR) or 0 */
    uint64_t processedCount;
    uint32_t width, height;       /* _ctrl at submission */
    uint16_t rotation;
    uint32_t vppMoreOutput;       /* the VPP holds further output for this input */
    uint32_t fastMotionState;
    GraphicSurface *provider;     /* the picture's own surface when encoded in place */
    mfxFrameSurface1 *surface;    /* what the encoder reads */
    IntelEncTask *task;
    uint32_t doubleFrameType;
};

/* Process-wide: some encoder is inside a forced or format-change rebuild; an encoder gave up;
 * the session channel of the next rebuild (0 or 16). */
extern std::atomic<uint8_t> g_bResetingMFX;
extern std::atomic<uint8_t> g_isIntelCodecError;
extern std::atomic<uint32_t> g_sessionChannel;
extern std::atomic<bool> g_standbySessionReady;

/* Closes the system-memory session the encoder channel left and opens it again in the
 * background (except on the one laptop model that keeps its sessions). */
void RefreshStandbySession(uint32_t encoderChannel);
/* Waits until a background refresh has finished (tests and the plug-in's unload). */
void WaitStandbySessionRefresh();
/* The machine string that keeps its sessions. */
extern const char *const kKeepSessionsSystem;

/* The waits of the core (tests shorten them): the drain before a rebuild or stop, the encode
 * thread's wait for a record. 0 restores the default of 5000 ms. */
void H26xIntelSeamSetWaits(uint32_t drainMs, uint32_t queueMs);
uint32_t H26xIntelDrainWaitMs();

class H26xIntelEncoder : public H26xEncoderCore {
public:
    static constexpr uint32_t kTaskBufferBytes = 1500000;
    static constexpr uint32_t kGiveUpCount = 151;
    static constexpr uint32_t kSubmitAttempts = 5;
    static constexpr uint32_t kBusyRepeatLimit = 1000; /* device-busy repetitions before failing */
    static constexpr uint16_t kIdrFrameType = MFX_FRAMETYPE_I | MFX_FRAMETYPE_REF | MFX_FRAMETYPE_IDR;

    explicit H26xIntelEncoder(uint32_t channel);
    ~H26xIntelEncoder() override;
    H26xIntelEncoder(const H26xIntelEncoder &) = delete;
    H26xIntelEncoder &operator=(const H26xIntelEncoder &) = delete;

    int InitEncode(const VideoCodec *inst, int numberOfCores, unsigned maxPayload, int reserved) override;
    int StartProcess() override;
    int StopProcess() override;
    int Encode(const RawImage &raw, const CodecSpecificInfo *info, VideoFrameType &frameType, int skip) override;
    int RegisterEncodeCompleteCallback(EncodeCompleteCallback callback) override;
    int RegisterEncdoeErrorCallback(EncodeErrorCallback callback) override;
    void ReturnEncodedStreamBuffer(EncodedImage *image) override;

    int SetRates(unsigned kbps, unsigned fps);
    int Reset();
    int Release();
    int ResetMFXTimes();
    int RefreshRates(unsigned kbps, unsigned fps);
    int ResetEncoderAfterParamChanged();
    int ResetVppAfterParamChanged();
    unsigned GetMaxKbps(unsigned kbps);
    int GetConferenceStatus() const { return _extBrcInConf; }
    void GetH264EncQpParam(uint32_t &qpMin, uint32_t &qpMax);

    int CheckImageIfEncNeedChange(const RawImage &raw);
    int HandleSurfDefaultRotate0(const RawImage &raw, int changed);
    int MoveInputImageToSurfaceByBuffer(GraphicSurface *surface, const RawImage &raw);
    int MoveInputImageToSurface(GraphicSurface *surface, const RawImage &raw, GraphicSurface *&out);

    /* The version line: 21 characters and a line feed, no terminating zero; -4 below 22 bytes. */
    static int VersionStatic(char *buf, int len);

    /* Read by the tests. */
    struct Snapshot {
        uint32_t ctrlW, ctrlH;
        uint32_t memType;
        int needVpp;
        uint32_t vppRotation;
        int keyFrameRequest;
        int forceReset;
        int deviceFailed;
        uint32_t failCount, busyDropCount;
        uint64_t processed, skipped;
        uint32_t timestampStep;
        uint32_t maxStreamSize;
        int kbpsCapped, extBrcInConf;
        bool vppMoreSurface;
        bool hasVpp;
        uint32_t sessionKey;
        size_t encSurfaces, encSurfacesFree, vppSurfaces;
        uint32_t tasks, tasksFree;
        uint32_t taskBitstreamMax; /* the largest task bitstream */
        size_t inFlight;           /* frames in _encInfoMap */
        size_t queued;             /* records in the encode queue */
    };
    Snapshot Snap();
    /* Copies of the parameter blocks in force. */
    mfxVideoParam EncParams();
    mfxVideoParam VppParams();
    const mfxExtBuffer *EncExtBuffer(mfxU32 id);
    const mfxExtBuffer *VppExtBuffer(mfxU32 id);
    std::shared_ptr<IntelMsdkSession> Session();
    uint32_t TimestampStep() const { return _timestampStep; }

protected:
    virtual int InitMfxEncParams(const VideoCodec *inst);
    virtual int InitMfxVppParams(const VideoCodec *inst);
    virtual int InitVppFilters();
    virtual void FreeVppFilters();
    virtual int ResetMFXComponents();
    virtual int AllocateSufficientBuffer(mfxBitstream &bitstream);
    virtual int ClearLeftFrames();
    virtual int BeforeEncodeProcess();
    virtual int EncodeProcessing(TagIntelEncInfo &info);

private:
    friend class IntelEncTaskPool;

    void InitExtEncParam(const VideoCodec *inst);
    void UpdateEncSupportCapability();
    int AllocFrames();
    void RefreshBrcParams();
    void DeleteComponents(bool &hadVpp);
    void DeleteFrames(bool withVpp);
    void AfterEncodeProcess(mfxBitstream *bitstream);
    void ClearEncodeState(mfxBitstream *bitstream);
    void AbandonRecord(TagIntelEncInfo &info);
    void CountFailure(mfxStatus status);
    int RunVpp(mfxFrameSurface1 *in, mfxFrameSurface1 *out, mfxSyncPoint *sync);
    int Rebuild();
    void SetDelayBudgets(uint32_t frameRateN);
    int GetBrcFastMotionState();
    void SetBrcFastMotionState(int state);
    bool IsExtBrcSkipFrame();
    void DoExtBrcSkipFrame();
    void EncodeThread();
    bool ZeroCopy(uint32_t memKind) const;
    int DrainQueue(std::condition_variable &cond);
    void EndDrain();

    const VyraVplTable *m_vpl;
    mfxSession MfxSession() const;

    VideoCodec _codec{};
    std::shared_ptr<IntelMsdkSession> _msdkSession;
    uint32_t m_sessionKey = 0;
    std::shared_ptr<FrameAllocator> _frameAllocator;
    std::shared_ptr<VidEncParamsBlock> m_defaultEncBlock; /* owns the controller the parameters copy */
    bool _p_mfxEncoder = false; /* the encoder is part of the components */
    bool m_encInited = false;   /* the session's encoder is initialised */
    bool m_vppInited = false;
    ExtBufHolder<mfxVideoParam> _mfxEncParams;
    int _useExtBrc = 0;
    SurfaceHandle _encSurfaces;
    SurfaceHandle _vppSurfaces;
    mfxFrameAllocResponse m_encResponse{};
    mfxFrameAllocResponse m_vppResponse{};
    std::mutex m_infoMutex;
    std::unordered_map<uint64_t, TagIntelEncInfo> _encInfoMap;
    uint8_t _zeroCopy = 0;
    uint32_t _memType = 0;
    IntelEncTaskPool _taskPool;
    uint64_t _frameOrder = 0;
    std::atomic<uint64_t> _processedCount{0};
    std::atomic<uint64_t> _skippedCount{0};
    std::atomic<int> _keyFrameRequest{0};
    uint32_t _ctrlW = 0, _ctrlH = 0;
    uint16_t _lastRotation = 0;
    uint32_t _maxStreamSize = 1000000;
    uint32_t _alignedW = 0, _alignedH = 0;
    uint32_t _vppRotation = 0;
    uint32_t _vppInputW = 0, _vppInputH = 0;
    EncodedStreamOutput m_output;
    EncodeErrorCallback _encodeErrorCallback;
    std::mutex m_callbackMutex;
    std::atomic<int> _initialised{0};
    int _waitingDrain = 0;
    std::mutex _encMutex;
    std::condition_variable _encCond, _resetCond, _stopCond;
    uint32_t _channel;
    int _needVpp = 0;
    bool _p_mfxVPP = false; /* the VPP is part of the components */
    std::array<mfxU32, 4> m_doNotUse{};
    ExtBufHolder<mfxVideoParam> _mfxVppParams;
    std::recursive_mutex _paramMutex;
    bool _supportSkipFrame = false, _supportExtBrc = false;
    std::atomic<bool> _vppMoreSurface{false};
    std::thread _encodeThread;
    std::atomic<int> _running{0};
    std::deque<TagIntelEncInfo> _encQueue;
    uint32_t _timestampStep = 0;
    std::atomic<int> _forceReset{0};
    std::atomic<int> _deviceFailed{0};
    uint32_t _encInnerAndSndStmMaxUs = 10, _sndStmMaxUs = 10, _totalDelayMaxUs = 10;
    int _extBrcInConf = 1;
    int _kbpsCapped = 0;
    uint32_t _busyDropCount = 0;
    std::atomic<uint32_t> _failCount{0};
    TagIntelEncInfo _curEncInfo{};
};

/* The factory the hardware encoder channel makes its core with. */
std::shared_ptr<H26xEncoderCore> MakeIntelEncoderCore(uint32_t channel);

#endif
