// The Intel encoder core's frame path: Encode on the caller's thread, the encode thread with its
// submission and synchronisation, the drain of frames the VPP holds, and the hand-over of each
// finished bitstream to the output side.
#include "h26x_intel_encoder.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "codec_clock.h"
#include "codec_log.h"
#include "jbx_ext_brc.h"
#include "osv_graphic_buffer.h"

// The statuses the core acts on, as oneVPL numbers them.
static_assert(MFX_ERR_NONE == 0 && MFX_WRN_DEVICE_BUSY == 2, "oneVPL status numbers");
static_assert(MFX_ERR_NULL_PTR == -2 && MFX_ERR_UNSUPPORTED == -3 && MFX_ERR_MEMORY_ALLOC == -4, "oneVPL status");
static_assert(MFX_ERR_NOT_ENOUGH_BUFFER == -5 && MFX_ERR_NOT_INITIALIZED == -8 && MFX_ERR_NOT_FOUND == -9, "oneVPL");
static_assert(MFX_ERR_MORE_DATA == -10 && MFX_ERR_MORE_SURFACE == -11 && MFX_ERR_ABORTED == -12, "oneVPL status");
static_assert(MFX_ERR_DEVICE_LOST == -13 && MFX_ERR_INVALID_VIDEO_PARAM == -15, "oneVPL status numbers");
static_assert(MFX_ERR_UNDEFINED_BEHAVIOR == -16 && MFX_ERR_DEVICE_FAILED == -17, "oneVPL status numbers");
static_assert(MFX_ERR_MORE_BITSTREAM == -18 && MFX_ERR_GPU_HANG == -21, "oneVPL status numbers");
static_assert(H26xIntelEncoder::kIdrFrameType == 0xC1, "I + reference + IDR");

// Process-wide try-lock around Reset in Encode: the encoder that turns it from 0 to 1 resets, and
// one that finds it taken drops its frame with -1 and keeps its own _forceReset for the next call.
std::atomic<uint8_t> g_bResetingMFX{0};
// Raised when kGiveUpCount is reached, either by frames dropped in a row for want of a task or by
// failed encodes in a row.
std::atomic<uint8_t> g_isIntelCodecError{0};

namespace {

// Tested as a mask against zero, so either bit makes a frame a key frame. kIdrFrameType, 0xC1, has
// the reference bit on top of these two.
constexpr uint16_t kKeyBits = MFX_FRAMETYPE_I | MFX_FRAMETYPE_IDR; // 0x81
constexpr uint32_t kDefaultWaitMs = 5000;
std::atomic<uint32_t> g_drainWaitMs{kDefaultWaitMs};
std::atomic<uint32_t> g_queueWaitMs{kDefaultWaitMs};

void SleepMs(uint32_t ms)
{
    CodecClockGet().sleepMs(ms);
}

// Time-critical or highest priority without real-time scheduling: the best nice value the
// process may take; refused once, not asked again.
void RaiseThreadPriority()
{
    // Shared by the threads of the process: after one refusal, later threads skip the system
    // calls, and the exchange below lets a single thread log it when several are refused at once.
    static std::atomic<bool> refused{false};
    if (refused.load()) {
        return;
    }
    const int nice = std::thread::hardware_concurrency() >= 10 ? -15 : -10;
    // On Linux setpriority given a thread id changes that thread alone, hence the tid and not the
    // process id.
    const pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) != 0 && !refused.exchange(true)) {
        CODEC_INFO("encoder threads keep their priority (not allowed to raise it)");
    }
}

// Statuses that make a failed submission ask for a reset. MFX_WRN_DEVICE_BUSY is a warning, but
// EncodeProcessing gets here with it after using up its kSubmitAttempts.
bool DeviceFailureOnSubmit(mfxStatus st)
{
    return st == MFX_ERR_GPU_HANG || st == MFX_ERR_DEVICE_FAILED || st == MFX_ERR_UNDEFINED_BEHAVIOR ||
           st == MFX_ERR_DEVICE_LOST || st == MFX_WRN_DEVICE_BUSY;
}

bool DeviceFailureOnSync(mfxStatus st)
{
    return st == MFX_ERR_DEVICE_FAILED || st == MFX_ERR_UNDEFINED_BEHAVIOR || st == MFX_ERR_DEVICE_LOST;
}

} // namespace

// Zero puts a wait back to 5000 ms. drainMs bounds how long StopProcess waits for the queue to
// empty, queueMs how long the encode thread sleeps before it checks again whether it should go on.
void H26xIntelSeamSetWaits(uint32_t drainMs, uint32_t queueMs)
{
    g_drainWaitMs.store(drainMs != 0 ? drainMs : kDefaultWaitMs);
    g_queueWaitMs.store(queueMs != 0 ? queueMs : kDefaultWaitMs);
}

uint32_t H26xIntelDrainWaitMs()
{
    return g_drainWaitMs.load();
}

std::shared_ptr<H26xEncoderCore> MakeIntelEncoderCore(uint32_t channel)
{
    return std::make_shared<H26xIntelEncoder>(channel);
}

H26xIntelEncoder::H26xIntelEncoder(uint32_t channel) : m_vpl(VyraVplGetTable()), _channel(channel) {}

H26xIntelEncoder::~H26xIntelEncoder()
{
    CODEC_TRACE(JBXV_TRACE_INFO, "~H26xIntelEncoder");
    // The owner stops the core first; threads still running are ended here all the same.
    if (_encodeThread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(_encMutex);
            _initialised = 0;
            // A record without a surface is the quit mark. It ends the thread's wait at once and,
            // as the newest record, survives the dropping of older ones in BeforeEncodeProcess.
            _encQueue.push_back(TagIntelEncInfo{});
        }
        _encCond.notify_all();
        _running = 0;
        _encodeThread.join();
    }
    m_output.StopDispatch();
    (void)Release();
    CODEC_TRACE(JBXV_TRACE_INFO, "dying");
}

mfxSession H26xIntelEncoder::MfxSession() const
{
    return _msdkSession != nullptr ? _msdkSession->GetMfxSession() : nullptr;
}

// Decides whether Encode passes the capture surface on as it is or copies the image. With
// _zeroCopy set, video memory and mappable surfaces go through uncopied; otherwise just the shared
// mappable kind does.
bool H26xIntelEncoder::ZeroCopy(uint32_t memKind) const
{
    if (_zeroCopy != 0) {
        return memKind == OSV_SURFACE_VIDEO_MEMORY || memKind == OSV_SURFACE_MAPPABLE;
    }
    return memKind == OSV_SURFACE_MAPPABLE_SHARED;
}

int H26xIntelEncoder::RegisterEncodeCompleteCallback(EncodeCompleteCallback callback)
{
    m_output.RegisterEncodeCompleteCallback(std::move(callback));
    return 0;
}

int H26xIntelEncoder::RegisterEncdoeErrorCallback(EncodeErrorCallback callback)
{
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    _encodeErrorCallback = std::move(callback);
    return 0;
}

void H26xIntelEncoder::ReturnEncodedStreamBuffer(EncodedImage *image)
{
    m_output.ReturnEncodedStreamBuffer(image);
}

// ---- Caller's side ----------------------------------------------------------------------------

int H26xIntelEncoder::RunVpp(mfxFrameSurface1 *in, mfxFrameSurface1 *out, mfxSyncPoint *sync)
{
    mfxStatus st = MFX_ERR_NONE;
    // A device that stays busy fails the frame after a bounded number of repetitions.
    for (uint32_t n = 0;; ++n) {
        *sync = nullptr;
        // A null in asks the VPP for output it still holds. The sync point is cleared before each
        // try, so a non-null one belongs to this call.
        st = m_vpl->RunFrameVPPAsync(MfxSession(), in, out, nullptr, sync);
        // Errors, success and anything with a sync point go back to the caller; a warning without
        // one is tried again. A warning that did bring a sync point is returned unchanged, so
        // callers turn it into 0 themselves.
        if (st <= MFX_ERR_NONE || *sync != nullptr) {
            break;
        }
        if (n + 1 >= kBusyRepeatLimit) {
            CODEC_ERR("vpp busy for %u tries, frame failed", static_cast<unsigned>(kBusyRepeatLimit));
            // Makes the next Encode reset the device before it takes a frame.
            _forceReset = 1;
            return MFX_ERR_DEVICE_FAILED;
        }
        if (st == MFX_WRN_DEVICE_BUSY) {
            SleepMs(1);
        }
    }
    return st;
}

// Runs on the caller's thread: takes a task and an encoder surface, brings the image in by copy,
// in place or through the VPP, and queues a record for the encode thread. A negative result means
// the frame was dropped and the task and encoder surface taken for it are back in their pools.
// frameType works both ways: a key request on entry, the type chosen for the frame when 0 is
// returned.
int H26xIntelEncoder::Encode(const RawImage &raw, const CodecSpecificInfo *, VideoFrameType &frameType, int skip)
{
    if (_initialised == 0) {
        CODEC_ERR("Capture deliver frame to encoder, drop frame!");
        return -7;
    }
    if (frameType == kVideoFrameKey) {
        CODEC_INFO("frameTypes: %d", static_cast<int>(frameType));
        // Kept in the member and not used directly, so that a request made with a frame that is
        // dropped further down is met by the next frame that gets through.
        _keyFrameRequest = 1;
    }
    _lastRotation = static_cast<uint16_t>(raw.rotation);
    if (_forceReset != 0) {
        CODEC_WARN("Force reset encoder!!!");
        const int rc = _frameAllocator != nullptr ? _frameAllocator->ResetDevice() : 0;
        if (rc < 0) {
            if (rc == MFX_ERR_DEVICE_FAILED && raw.memType != OSV_SURFACE_SYSTEM_MEMORY) {
                CODEC_ERR("capture need change to OSV_SURF_DEFAULT!");
                EncodeErrorCallback cb;
                {
                    // Copied under the lock and called outside it, so the callback can register
                    // another one without a deadlock.
                    std::lock_guard<std::mutex> lock(m_callbackMutex);
                    cb = _encodeErrorCallback;
                }
                if (cb) {
                    (void)cb(MFX_ERR_DEVICE_FAILED);
                }
            }
            CODEC_ERR("ResetDevice fail code[%d]", rc);
        }
        // Reset is tried even after a failed ResetDevice, and its result decides: _forceReset is
        // cleared on 0 and otherwise stays set, so the next call tries again.
        uint8_t expected = 0;
        if (g_bResetingMFX.compare_exchange_strong(expected, 1)) {
            const int r = Reset();
            g_bResetingMFX = 0;
            if (r == 0) {
                _forceReset = 0;
            }
        } else {
            CODEC_WARN("Resetting wait!!!");
            return -1;
        }
    }
    int rc = CheckImageIfEncNeedChange(raw);
    if (rc < 0) {
        CODEC_ERR("CheckImageIfNeedVPP fail code[%d]", rc);
        CODEC_ERR("Capture deliver frame to encoder, drop frame!");
        return rc;
    }
    IntelEncTask *task = nullptr;
    const mfxStatus taskSt = _taskPool.GetFreeTask(&task);
    if (taskSt != MFX_ERR_NONE) {
        CODEC_INFO("GetFreeTask Fail, encoder is too busy drop this frame[%lld]", static_cast<long long>(raw.frameKey));
        DoExtBrcSkipFrame();
        // Counts drops in a row, since the next task obtained sets it back to 0.
        if (++_busyDropCount >= kGiveUpCount) {
            g_isIntelCodecError = 1;
        }
        return taskSt == MFX_ERR_NOT_INITIALIZED ? -8 : -9;
    }
    _busyDropCount = 0;
    mfxFrameSurface1 *surface = _encSurfaces.Dequeue();
    // A frame with doubleFrameType 1 gets one more try after 5 ms, time in which the encode thread
    // may give a surface back; other frames are dropped at once.
    if (surface == nullptr && raw.doubleFrameType == 1) {
        SleepMs(5);
        surface = _encSurfaces.Dequeue();
    }
    if (surface == nullptr) {
        _taskPool.ReleaseTask(task);
        CODEC_ERR("GetFreeSurface Fail, encoder is too busy drop this frame[%lld],inputImage._doubleFrameType[%d]",
                  static_cast<long long>(raw.frameKey), static_cast<int>(raw.doubleFrameType));
        CODEC_TRACE(JBXV_TRACE_ERROR, "Capture deliver frame to encoder, drop frame!");
        DoExtBrcSkipFrame();
        return -4;
    }
    // Usable while surface still belongs to this call. Once the surface has been queued back for
    // in-place encoding, or the record is in _encQueue, calling this would return it twice.
    auto dropFrame = [&](int code) {
        _encSurfaces.Queue(surface);
        _taskPool.ReleaseTask(task);
        return code;
    };
    mfxFrameSurface1 *input = nullptr;
    GraphicSurface *inPlace = nullptr;
    // When set, the last VPP run ended with output still to fetch. No input surface is filled
    // then, and RunVpp below gets a null input.
    if (!_vppMoreSurface) {
        // With a VPP the image goes into one of its input surfaces and the encoder surface
        // receives the result; without one the image goes straight into the encoder surface.
        if (_p_mfxVPP) {
            input = _vppSurfaces.GetFreeSurface();
            if (input == nullptr) {
                return dropFrame(-4);
            }
        } else {
            input = surface;
        }
        input->Info.FrameId.ViewId = 0;
        if (ZeroCopy(raw.memType)) {
            auto *own = static_cast<GraphicSurface *>(raw.surfaceProvider);
            auto *native = own != nullptr ? static_cast<mfxFrameSurface1 *>(own->GetNativeHandle()) : nullptr;
            if (native == nullptr) {
                CODEC_ERR("Get surfaceHandle failed");
                rc = -6;
            } else {
                // The provider's surface becomes the input and no pixels are copied. It is not one
                // of the pool's, so it must not end up in _encSurfaces.
                input = native;
                inPlace = own;
            }
        } else {
            VplGraphicSurface target(input);
            rc = MoveInputImageToSurfaceByBuffer(&target, raw);
        }
        if (rc != 0) {
            CODEC_ERR("MoveInputImageToSurface fail code[%d]", rc);
            CODEC_ERR("Capture deliver frame to encoder, drop frame!");
            DoExtBrcSkipFrame();
            return dropFrame(rc);
        }
    }
    mfxFrameSurface1 *encodeSurface = surface;
    uint32_t vppMore = 0;
    mfxSyncPoint vppSync = nullptr;
    if (!_p_mfxVPP) {
        // In-place encoding: the pool surface taken earlier is not needed and goes back now, while
        // the encoder reads the provider's surface.
        if (input != surface) {
            _encSurfaces.Queue(surface);
            encodeSurface = input;
        }
    } else {
        int st = RunVpp(_vppMoreSurface ? nullptr : input, surface, &vppSync);
        _vppMoreSurface = false;
        // A warning with a sync point still produced a frame.
        if (st > 0 && vppSync != nullptr) {
            st = 0;
        }
        if (st == MFX_ERR_MORE_SURFACE) {
            CODEC_TRACE(JBXV_TRACE_INFO, "vpp fail[%d].", st);
            _vppMoreSurface = true;
            // The frame just produced is encoded as usual; this mark makes the encode thread call
            // ClearLeftFrames after it for the rest.
            vppMore = 1;
        } else if (st != 0) {
            // MFX_ERR_MORE_DATA means the VPP took the input but has no output yet. That is not
            // logged as a VPP failure, but there is nothing to encode, so the call still returns
            // -1.
            if (st != MFX_ERR_MORE_DATA) {
                CODEC_ERR("vpp fail[%d].", st);
            }
            CODEC_ERR("Capture deliver frame to encoder, drop frame!");
            DoExtBrcSkipFrame();
            return dropFrame(-1);
        }
    }
    if (vppSync != nullptr) {
        task->provider = static_cast<GraphicSurface *>(raw.surfaceProvider);
        // The VPP may still be working when the record is queued, so its sync point travels with
        // the task.
        task->vppSyncs.push_back(vppSync);
    }
    // Requests from the output side are merged in before the exchange below, which reads and
    // clears in one step; a request raised after it stays for the next frame.
    if (m_output.TakeKeyFrameRequest()) {
        _keyFrameRequest = 1;
    }
    const bool key = _keyFrameRequest.exchange(0) != 0;
    task->ctrl.FrameType = key ? kIdrFrameType : 0;
    task->ctrl.SkipFrame = (skip != 0 && _supportSkipFrame) ? 1 : 0;
    frameType = key ? kVideoFrameKey : kVideoFrameDelta;

    TagIntelEncInfo info{};
    info.frameKey = raw.frameKey;
    info.ctrlFrameType = task->ctrl.FrameType;
    info.processedCount = _processedCount;
    info.width = _ctrlW;
    info.height = _ctrlH;
    info.rotation = static_cast<uint16_t>(raw.rotation);
    info.vppMoreOutput = vppMore;
    info.fastMotionState = raw.fastMotionState;
    // A non-null provider marks the surface as foreign to the pool, and AbandonRecord and
    // ClearEncodeState then leave it alone. With a VPP the encoded surface is a pool surface even
    // if the input was in place, so the field stays null.
    info.provider = (inPlace != nullptr && !_p_mfxVPP) ? inPlace : nullptr;
    info.surface = encodeSurface;
    info.task = task;
    info.doubleFrameType = raw.doubleFrameType;
    {
        std::lock_guard<std::mutex> lock(_encMutex);
        // From here on the task and the surface belong to the encode thread.
        _encQueue.push_back(info);
    }
    _encCond.notify_all();
    return 0;
}

int H26xIntelEncoder::StartProcess()
{
    // A second start while the thread exists changes nothing and reports success.
    if (_encodeThread.joinable()) {
        return 0;
    }
    // Set before the thread starts, because its loop tests this first and would end at once on 0.
    _running = 1;
    _encodeThread = std::thread([this] { EncodeThread(); });
    m_output.StartDispatch();
    // The first frame after a start must be a key frame, as a decoder cannot begin on a delta
    // frame.
    _keyFrameRequest = 1;
    CODEC_INFO("H26xEncoder: CreateThread and start succeed!");
    return 0;
}

// Goes round until _running is cleared or BeforeEncodeProcess returns 0. A wait that times out
// returns 1, so both conditions are looked at again at least once per queue wait while idle.
void H26xIntelEncoder::EncodeThread()
{
    // The OS keeps 15 characters of "IntelEncodeThreadFunction".
    (void)pthread_setname_np(pthread_self(), "IntelEncodeThre");
    RaiseThreadPriority();
    while (_running == 1 && BeforeEncodeProcess() == 1) {
    }
}

// Lets the queued frames finish, ends the encode thread, then stops the output dispatch. If the
// queue does not empty in time it returns -6 with the thread still running and _initialised still
// set, so the call can be repeated.
int H26xIntelEncoder::StopProcess()
{
    if (_initialised == 0) {
        CODEC_ERR("Not init");
        return -1;
    }
    {
        std::unique_lock<std::mutex> lock(_encMutex);
        // Makes popFront in BeforeEncodeProcess signal _stopCond; otherwise the wait below would
        // last its full time. The record being encoded stays in the queue until it is done, so an
        // empty queue means finished, not merely picked up.
        _waitingDrain = 1;
        if (!_encQueue.empty()) {
            CODEC_ERR("Gonna wait for encoded");
            if (!_stopCond.wait_for(lock, std::chrono::milliseconds(g_drainWaitMs.load()),
                                    [this] { return _encQueue.empty(); })) {
                CODEC_TRACE(JBXV_TRACE_ERROR, "Wait timeout, some frame buffers can't be processed");
                _waitingDrain = 0;
                return -6;
            }
        }
        _waitingDrain = 0;
    }
    {
        std::lock_guard<std::mutex> lock(_encMutex);
        _initialised = 0;
        CODEC_WARN("notify to Quit encode processing thread");
        _encQueue.push_back(TagIntelEncInfo{});
    }
    _encCond.notify_all();
    _running = 0;
    if (_encodeThread.joinable()) {
        _encodeThread.join();
    }
    {
        std::lock_guard<std::mutex> lock(_encMutex);
        // The thread may have left on the _running or _initialised test with records still queued.
        // Their surfaces and tasks are given back here; the quit record has neither, so
        // AbandonRecord does nothing with it.
        while (!_encQueue.empty()) {
            TagIntelEncInfo rec = _encQueue.front();
            _encQueue.pop_front();
            AbandonRecord(rec);
        }
    }
    m_output.StopDispatch();
    return 0;
}

// ---- Encode thread ----------------------------------------------------------------------------

void H26xIntelEncoder::AbandonRecord(TagIntelEncInfo &info)
{
    // Meant for records that did not reach EncodeProcessing and so have no entry in _encInfoMap.
    // Those that did are cleared through ClearEncodeState; using both on one record would queue
    // its surface twice.
    if (info.provider == nullptr && info.surface != nullptr) {
        (void)_encSurfaces.Queue(info.surface);
    }
    if (info.task != nullptr) {
        _taskPool.ResetTask(info.task);
    }
}

// One round of the encode thread: 1 to go on, 0 to quit. _encMutex is held from the wait to the
// end except during EncodeProcessing.
int H26xIntelEncoder::BeforeEncodeProcess()
{
    if (_initialised == 0) {
        CODEC_ERR("Not init");
        return 0;
    }
    std::unique_lock<std::mutex> lock(_encMutex);
    if (_encQueue.empty()) {
        _encCond.wait_for(lock, std::chrono::milliseconds(g_queueWaitMs.load()), [this] { return !_encQueue.empty(); });
        if (_encQueue.empty()) {
            return 1;
        }
    }
    auto popFront = [this] {
        _encQueue.pop_front();
        if (_waitingDrain != 0 && _encQueue.empty()) {
            _stopCond.notify_all();
            _resetCond.notify_all();
        }
    };
    // Latency before completeness: only the newest frame is encoded.
    while (_encQueue.size() > 1) {
        TagIntelEncInfo old = _encQueue.front();
        _encQueue.pop_front();
        AbandonRecord(old);
    }
    // Copied but left at the front, so that StopProcess does not see an empty queue while this
    // frame is still being encoded.
    _curEncInfo = _encQueue.front();
    // The quit record, pushed by StopProcess or the destructor.
    if (_curEncInfo.surface == nullptr) {
        CODEC_WARN("Quit encode processing thread");
        popFront();
        return 0;
    }
    if (_curEncInfo.task == nullptr) {
        CODEC_ERR("currentTask is null");
        popFront();
        return 1;
    }
    const int fast = static_cast<int>(_curEncInfo.fastMotionState);
    if (fast != GetBrcFastMotionState()) {
        CODEC_TRACE(JBXV_TRACE_DEBUG, "Processed %lld, Skiped %lld, fastMotionState change(%d -> %d)",
                    static_cast<long long>(_processedCount.load()), static_cast<long long>(_skippedCount.load()),
                    GetBrcFastMotionState(), fast);
        SetBrcFastMotionState(fast);
    }
    // Key frames and frames with doubleFrameType 1 are encoded even when the rate control asks for
    // a skip.
    if ((_curEncInfo.ctrlFrameType & kKeyBits) == 0 && IsExtBrcSkipFrame() && _curEncInfo.doubleFrameType != 1) {
        CODEC_TRACE(JBXV_TRACE_DEBUG, "Processed %lld, Skiped %lld, frameType %d, isSkip %d, drop frame!",
                    static_cast<long long>(_processedCount.load()), static_cast<long long>(_skippedCount.load()),
                    static_cast<int>(_curEncInfo.ctrlFrameType), 1);
        ++_skippedCount;
        DoExtBrcSkipFrame();
        TagIntelEncInfo skipped = _curEncInfo;
        popFront();
        AbandonRecord(skipped);
        return 1;
    }
    // Encode needs this mutex to queue the next frame, so it is released during the encode. New
    // records go to the back, which leaves this one at the front for the popFront below.
    lock.unlock();
    (void)EncodeProcessing(_curEncInfo);
    lock.lock();
    popFront();
    return 1;
}

// EncodeProcessing sets _failCount back to 0 after a frame that synchronises, so this counts
// failures in a row.
void H26xIntelEncoder::CountFailure(mfxStatus status)
{
    if (++_failCount >= kGiveUpCount) {
        g_isIntelCodecError = 1;
        CODEC_ERR("Intel Codec Error, change to soft Codec");
    }
    if (status == MFX_ERR_DEVICE_FAILED) {
        _deviceFailed = 1;
    }
}

int H26xIntelEncoder::EncodeProcessing(TagIntelEncInfo &info)
{
    IntelEncTask *task = info.task;
    mfxFrameSurface1 *surface = info.surface;
    surface->Data.FrameOrder = static_cast<mfxU32>(_frameOrder++);
    // frameKey links the parts of a frame: surface and bitstream carry it as their timestamp, and
    // ClearEncodeState and AfterEncodeProcess use it to find the record in _encInfoMap. The entry
    // therefore has to exist before the frame is submitted.
    surface->Data.TimeStamp = info.frameKey;
    {
        std::lock_guard<std::mutex> lock(m_infoMutex);
        _encInfoMap[info.frameKey] = info;
    }
    task->bitstream.TimeStamp = info.frameKey;
    if ((info.ctrlFrameType & kKeyBits) != 0) {
        CODEC_WARN("_mfxEncCtrl.FrameType %d, keyFrame!", static_cast<int>(info.ctrlFrameType));
    }
    mfxStatus st = MFX_ERR_NONE;
    bool again = true;
    for (uint32_t attempt = 0; attempt < kSubmitAttempts && again; ++attempt) {
        // Each attempt, the first included, starts with 1 ms of pause. A warning without a sync
        // point adds another, so busy tries are at least about 2 ms apart.
        SleepMs(1);
        task->syncPoint = nullptr;
        st = m_vpl->EncodeFrameAsync(MfxSession(), &task->ctrl, surface, &task->bitstream, &task->syncPoint);
        // A warning with a sync point has a frame on its way. MFX_ERR_MORE_BITSTREAM is negative
        // but is also taken as accepted.
        if ((st > MFX_ERR_NONE && task->syncPoint != nullptr) || st == MFX_ERR_MORE_BITSTREAM) {
            st = MFX_ERR_NONE;
            again = false;
        } else if (st > MFX_ERR_NONE) {
            SleepMs(1);
        } else if (st == MFX_ERR_NOT_ENOUGH_BUFFER) {
            // The same surface is submitted again with the larger buffer, which uses up one of the
            // attempts.
            const int r = AllocateSufficientBuffer(task->bitstream);
            if (r < 0) {
                CODEC_ERR("AllocateSufficientBuffer fail code[%d]", r);
                // ClearEncodeState finds the record by the bitstream's TimeStamp, so it comes
                // before the reset of the task that owns the bitstream.
                ClearEncodeState(&task->bitstream);
                _taskPool.ResetTask(task);
                return 1;
            }
        } else {
            again = false;
        }
    }
    if (again) {
        CODEC_ERR("EncodeFrameAsync retry for max times");
        if (st == MFX_ERR_NOT_ENOUGH_BUFFER) {
            st = MFX_ERR_NONE; // synchronisation finds no sync point and fails there
        }
    }
    ++_processedCount;
    if (st != MFX_ERR_NONE) {
        CODEC_ERR("EncodeFrameAsync frame[%lld] fail code[%d]", static_cast<long long>(info.frameKey),
                  static_cast<int>(st));
        if (DeviceFailureOnSubmit(st)) {
            _forceReset = 1;
        }
        ClearEncodeState(&task->bitstream);
        _taskPool.ResetTask(task);
        CountFailure(st);
    } else {
        const mfxStatus s = _taskPool.SynchronizeTask(task);
        if (s < MFX_ERR_NONE) {
            CODEC_ERR("SynchronizeTask frame[%lld] fail code[%d]!!", static_cast<long long>(info.frameKey),
                      static_cast<int>(s));
            if (DeviceFailureOnSync(s)) {
                _forceReset = 1;
            }
            bool held = false;
            {
                std::lock_guard<std::mutex> lock(m_infoMutex);
                // The entry may be gone already, and its surface with it. Asking first keeps
                // ClearEncodeState from logging a missing record.
                held = _encInfoMap.count(info.frameKey) != 0;
            }
            if (held) {
                ClearEncodeState(&task->bitstream);
            }
            _taskPool.ResetTask(task);
            CountFailure(s);
        } else {
            _failCount = 0;
        }
    }
    // Done after the frame itself, whether its encode worked or not, so the output left in the VPP
    // follows it in order.
    if (info.vppMoreOutput != 0) {
        (void)ClearLeftFrames();
    }
    return 1;
}

// Empties the VPP on the encode thread: each round fetches one held frame with a null input and
// encodes it. The usual end is the VPP having nothing more, which gives 0; running out of tasks or
// a failed encode also gives 0, while an empty surface pool gives MFX_ERR_MEMORY_ALLOC.
int H26xIntelEncoder::ClearLeftFrames()
{
    if (!_p_mfxVPP) {
        CODEC_ERR("No vpp");
        return MFX_ERR_NULL_PTR;
    }
    TagIntelEncInfo rec{};
    for (;;) {
        mfxFrameSurface1 *surface = _encSurfaces.Dequeue();
        if (surface == nullptr) {
            return MFX_ERR_MEMORY_ALLOC;
        }
        mfxSyncPoint vppSync = nullptr;
        int st = RunVpp(nullptr, surface, &vppSync);
        while (st == MFX_ERR_MORE_SURFACE) {
            // The next surface is taken before the refused one goes back, so the pool cannot hand
            // out the same one again. With none free, MFX_ERR_MORE_SURFACE stays in st and ends
            // the drain below.
            mfxFrameSurface1 *next = _encSurfaces.Dequeue();
            if (next == nullptr) {
                break;
            }
            (void)_encSurfaces.Queue(surface);
            surface = next;
            st = RunVpp(nullptr, surface, &vppSync);
        }
        if (st > 0 && vppSync != nullptr) {
            st = 0;
        }
        if (st != 0) {
            (void)_encSurfaces.Queue(surface);
            return 0; // nothing more held
        }
        IntelEncTask *task = nullptr;
        if (_taskPool.GetFreeTask(&task) != MFX_ERR_NONE) {
            (void)_encSurfaces.Queue(surface);
            return 0;
        }
        task->vppSyncs.push_back(vppSync);
        surface->Data.FrameOrder = static_cast<mfxU32>(_frameOrder++);
        task->ctrl.FrameType = 0;
        _keyFrameRequest = 0;
        surface->Data.TimeStamp = rec.frameKey;
        task->bitstream.TimeStamp = rec.frameKey;
        rec.processedCount = _processedCount;
        rec.width = _ctrlW;
        rec.height = _ctrlH;
        // No new image belongs to a drained frame, so it gets the rotation of the latest Encode
        // call.
        rec.rotation = _lastRotation;
        rec.fastMotionState = 1;
        rec.surface = surface;
        rec.task = task;
        {
            std::lock_guard<std::mutex> lock(m_infoMutex);
            _encInfoMap[rec.frameKey] = rec;
        }
        CODEC_WARN("before enc timestamp[%lld]", static_cast<long long>(rec.frameKey));
        mfxStatus es = MFX_ERR_NONE;
        for (uint32_t n = 0;; ++n) {
            task->syncPoint = nullptr;
            es = m_vpl->EncodeFrameAsync(MfxSession(), &task->ctrl, surface, &task->bitstream, &task->syncPoint);
            if (es == MFX_ERR_NOT_ENOUGH_BUFFER) {
                const int r = AllocateSufficientBuffer(task->bitstream);
                if (r < 0) {
                    CODEC_ERR("AllocateSufficientBuffer fail code[%d]", r);
                    ClearEncodeState(&task->bitstream);
                    _taskPool.ResetTask(task);
                    return r;
                }
                continue;
            }
            if (es <= MFX_ERR_NONE || task->syncPoint != nullptr) {
                break;
            }
            // Without this bound a device that stays busy would keep the encode thread here, and a
            // join on it would not return.
            if (n + 1 >= kBusyRepeatLimit) {
                CODEC_ERR("EncodeFrameAsync busy for %u tries, drain ended", static_cast<unsigned>(kBusyRepeatLimit));
                _forceReset = 1;
                // Replaces the warning with an error, so the code below clears the record and ends
                // the drain.
                es = MFX_ERR_DEVICE_FAILED;
                break;
            }
            if (es == MFX_WRN_DEVICE_BUSY) {
                SleepMs(1);
            }
        }
        // The same reading of accepted statuses as in EncodeProcessing.
        if (es == MFX_ERR_MORE_BITSTREAM || (es > 0 && task->syncPoint != nullptr)) {
            es = MFX_ERR_NONE;
        }
        ++_processedCount;
        if (es == MFX_ERR_NONE) {
            (void)_taskPool.SynchronizeTask(task);
        } else {
            ClearEncodeState(&task->bitstream);
            _taskPool.ResetTask(task);
        }
        // An encoder that asks for more data or another surface does not stop the drain; other
        // errors do.
        if (es < MFX_ERR_NONE && es != MFX_ERR_MORE_DATA && es != MFX_ERR_MORE_SURFACE) {
            return 0;
        }
    }
}

// ---- Output side ------------------------------------------------------------------------------

void H26xIntelEncoder::ClearEncodeState(mfxBitstream *bitstream)
{
    if (bitstream == nullptr) {
        CODEC_ERR("pMfxBitstream is null.");
        return;
    }
    TagIntelEncInfo rec{};
    {
        std::lock_guard<std::mutex> lock(m_infoMutex);
        auto it = _encInfoMap.find(bitstream->TimeStamp);
        if (it == _encInfoMap.end()) {
            CODEC_ERR("_encInfoMap does not contain %lld.", static_cast<long long>(bitstream->TimeStamp));
            return;
        }
        rec = it->second;
        // Erased under the lock so that the surface goes back once: a second call with the same
        // timestamp finds no entry and returns before the Queue below.
        _encInfoMap.erase(it);
    }
    if (rec.provider == nullptr && rec.surface != nullptr) {
        (void)_encSurfaces.Queue(rec.surface);
    }
}

void H26xIntelEncoder::AfterEncodeProcess(mfxBitstream *bitstream)
{
    if (bitstream == nullptr) {
        CODEC_ERR("pMfxBitstream is null.");
        return;
    }
    TagIntelEncInfo rec{};
    {
        std::lock_guard<std::mutex> lock(m_infoMutex);
        auto it = _encInfoMap.find(bitstream->TimeStamp);
        if (it == _encInfoMap.end()) {
            CODEC_ERR("_encInfoMap does not contain %lld.", static_cast<long long>(bitstream->TimeStamp));
            return;
        }
        // Copied and not erased: ClearEncodeState needs the entry to give the surface back, and
        // the size and rotation are still needed for the output after that.
        rec = it->second;
    }
    // The input goes back before the output is delivered.
    ClearEncodeState(bitstream);
    // An empty bitstream has returned its input surface by now but delivers nothing.
    if (bitstream->DataLength == 0) {
        return;
    }
    m_output.AfterEncode(bitstream->Data + bitstream->DataOffset, bitstream->DataLength, bitstream->FrameType,
                         rec.width, rec.height, rec.rotation);
}

// ---- External bit-rate control hooks ----------------------------------------------------------

namespace {

// Finds the rate control object through the encoder's parameters: useExtBrc must be 1, the coding
// option must have ExtBRC on, and the BRC buffer's pthis gives the object. Otherwise the result is
// null, which the callers treat as no rate control. The cast relies on pthis having been set from
// a JbxExtBRC. quiet silences the message about a missing coding option and changes nothing else.
JbxExtBRC *AttachedBrc(ExtBufHolder<mfxVideoParam> &params, int useExtBrc, bool quiet)
{
    if (useExtBrc != 1) {
        return nullptr;
    }
    auto *co2 = reinterpret_cast<mfxExtCodingOption2 *>(params.GetExtBuffer(MFX_EXTBUFF_CODING_OPTION2));
    if (co2 == nullptr) {
        if (!quiet) {
            CODEC_ERR("Get codingOption2 failed");
        }
        return nullptr;
    }
    if (co2->ExtBRC != MFX_CODINGOPTION_ON) {
        return nullptr;
    }
    auto *ebrc = reinterpret_cast<mfxExtBRC *>(params.GetExtBuffer(MFX_EXTBUFF_BRC));
    return ebrc != nullptr ? static_cast<JbxExtBRC *>(ebrc->pthis) : nullptr;
}

} // namespace

int H26xIntelEncoder::GetBrcFastMotionState()
{
    JbxExtBRC *brc = AttachedBrc(_mfxEncParams, _useExtBrc, true);
    // Reads 0 when no rate control is attached; the setter then does nothing, so the state stays 0
    // whatever the records ask for.
    return brc != nullptr && brc->GetFastMotionState() ? 1 : 0;
}

void H26xIntelEncoder::SetBrcFastMotionState(int state)
{
    if (JbxExtBRC *brc = AttachedBrc(_mfxEncParams, _useExtBrc, false)) {
        brc->SetFastMotionState(state != 0);
    }
}

bool H26xIntelEncoder::IsExtBrcSkipFrame()
{
    JbxExtBRC *brc = AttachedBrc(_mfxEncParams, _useExtBrc, false);
    // Without a rate control no frame is skipped on this ground.
    return brc != nullptr && brc->IsSkipThisFrame();
}

void H26xIntelEncoder::DoExtBrcSkipFrame()
{
    // Reports a dropped frame to the rate control: from Encode when no task or surface was free or
    // the input or VPP step failed, and from BeforeEncodeProcess when the rate control asked for
    // the skip. It therefore runs on both the caller's and the encode thread.
    if (JbxExtBRC *brc = AttachedBrc(_mfxEncParams, _useExtBrc, false)) {
        CODEC_INFO("_useExtBrc[%d]", _useExtBrc);
        brc->DoSkipThisFrame();
    }
}
