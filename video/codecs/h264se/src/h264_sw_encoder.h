// One software H.264 encoder channel: the engine's pictures are decimated to the configured
// frame rate, queued, smoothed, encoded on the channel's looper through the encoder library and
// delivered to the engine as whole access units.
#ifndef H264_SW_ENCODER_H
#define H264_SW_ENCODER_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "enc_plugin_frame.h"
#include "h264_sw_skip.h"
#include "iqv264e.h"
#include "overuse_detector.h"
#include "vyra_video_adapt_common.h"

/* The rate controller's per-picture result, owned by the scene detection. */
struct tagRcOutParam;

/* Arrival times of the input pictures, for the decimation to the configured rate. */
class FrameRateRecorder {
public:
    explicit FrameRateRecorder(const char *name, size_t capacity = 200) : m_name(name), m_capacity(capacity) {}
    const char *GetName() const { return m_name; }
    ~FrameRateRecorder();
    void Record(uint64_t ns);
    /* Whether the picture recorded last is to be dropped to bring the
     * measured rate down to target, with no second keeping more than target pictures. A picture
     * that is kept counts towards that cap. */
    bool ShouldDrop(uint32_t target);

private:
    bool OverRate(uint32_t target, uint64_t now) const;

    const char *m_name;
    size_t m_capacity;
    std::mutex m_mutex;
    std::deque<uint64_t> m_times;
    // Arrival times of the last pictures kept, at most one second's worth of the highest rate.
    std::deque<uint64_t> m_kept;
    // The share of a picture earned towards the next kept one while the capture is faster.
    double m_share = 1.0;
    bool m_stopped = false;
};

template <typename T>
class OsThreadSafeQueue {
public:
    void enqueue(const T &item)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_items.push_back(item);
        }
        m_cond.notify_one();
    }
    bool dequeue(T *out, unsigned timeoutMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (timeoutMs != 0) {
            m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_items.empty(); });
        }
        if (m_items.empty()) {
            return false;
        }
        *out = m_items.front();
        m_items.pop_front();
        return true;
    }
    size_t size() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_items.size();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<T> m_items;
};

/* What the capture says about a picture: it shows a screen; it repeats the picture before. */
struct PictureMarks {
    bool fromScreen = false;
    bool repeat = false;
};
PictureMarks PictureMarksOf(const tagVyraVideoCodecImgInfo *image);

class H264SwEncoder : public BaseEncoder {
public:
    static constexpr uint32_t kFrameBufferBytes = 3110400;
    static constexpr uint32_t kParamSetBytes = 1000;
    static constexpr uint32_t kMaxDeliveredBytes = 1500000;

    H264SwEncoder(uint32_t deviceId, uint32_t channelId);
    ~H264SwEncoder() override;

    int Init(const VyraVideoCodecEncParam &param) override;
    int UpdateParams(const VyraVideoCodecEncParam &param) override;
    int ProcessInputBuffer(void *image) override;
    int StartProcess() override;
    int StopProcess() override;

    void RequestIDRFrame() { m_idrRequested = true; }
    int CheckEncParam(const VyraVideoCodecEncParam &param);
    int SetH264EncCtrlParam(IQV264E_CTRL_PARAM &ctrl);
    int SetH264EncInitParam(IQV264E_INIT_PARAM &init);
    int SetH264EncFcParam(IQV264E_FC_INFO &fc);
    /* The rows from the rate-control type on (without the QP limits); rcType is the main
     * stream's type, auxiliary streams always take constant rate. */
    int SetH264EncCtrlFixedParam(IQV264E_CTRL_PARAM &ctrl, uint32_t rcType);
    int EncQiCreate();
    int EncQiDestory();
    /* 0 for a picture of at least 1920 x 1080; -1 for a smaller or missing one. */
    int CheckResolution(const tagVyraVideoCodecImgInfo *image);
    /* An auxiliary picture's rate step: the scene detection's limits into the control record,
     * which then goes to the library. 0 when the library took it. */
    int AuxSceneDetectRateCtrl(tagVyraVideoCodecImgInfo *image, tagRcOutParam *rcOut);
    /* Eases the control bit rate up to the target in steps n pictures apart; down at once. */
    void SetSmoothFrameCnt(uint32_t n);
    /* On the looper, from the looper's copy of the parameters. */
    void SetSvcLayerType(VyraVideoCodecEncStreamInfo &info, const IQV264E_NAL &nal) const;
    void ReportRealSize();
    void ReleaseStmBuffer() { m_frameLength = 0; }

    /* The library's output callback: the NAL unit goes to the encoder of its channel. */
    static void OutputStream(unsigned int channel, int reserved, IQV264E_NAL *nal);

    /* For the tests: the state the paths above leave behind. */
    bool IsThreadRunning() const { return m_threadRunning; }
    size_t QueueSize() const { return m_queue.size(); }
    uint32_t DecimationDrops() const { return m_decimationDrops; }
    uint32_t QueueDrops() const { return m_queueDrops; }
    unsigned QueueLimit() const { return m_queueLimit; }
    unsigned SmoothingMs() const { return m_smoothingMs; }
    uint32_t EncodeCalls() const { return m_encodeCalls; }
    uint32_t SkipPicturesSent() const { return m_skipPictures; }
    uintptr_t StatisticsHandle() const { return m_statistics; }
    uint32_t FrameLength() const { return m_frameLength; }
    IQV264E_CTRL_PARAM CtrlParam()
    {
        std::lock_guard<std::mutex> lock(m_paramMutex);
        return m_ctrl;
    }

private:
    int FillCtrl(const VyraVideoCodecEncParam &param, IQV264E_CTRL_PARAM &ctrl);
    void FillCtrlFixed(const VyraVideoCodecEncParam &param, IQV264E_CTRL_PARAM &ctrl, uint32_t rcType);
    void DeInit();
    int DeleteEnc();
    int RecreateEnc(const VyraVideoCodecEncParam &param);
    void CodecEncThread();
    int ProduceH264Inargs(tagVyraVideoCodecImgInfo *image, IQV264E_INARGS &in,
                          std::unique_ptr<OsvGraphicBuffer> &temporary);
    void UpdateParamIfChanged();
    void ProcessOutputStream(uint32_t channel, IQV264E_NAL *nal);
    void ProcessSpsAndPpsFrame(IQV264E_NAL *nal);
    void SendOutputStream(IQV264E_NAL *nal, uint32_t frameType);
    void TraceNal(const char *event, const IQV264E_NAL *nal, uint32_t length) const;
    void ReleaseInputBuffer(tagVyraVideoCodecImgInfo *image, const VyraVideoCodecEncParam &param);
    /* The queue limit and smoothing delay of the parameters and the pictures' source. */
    void ApplyDelayData(const VyraVideoCodecEncParam &param);
    /* A repeated screen picture goes out as a skip picture instead of being encoded afresh (the
     * picture is released); false: encode it (a changed picture, or the still screen's refresh). */
    bool SendSkipForRepeat(tagVyraVideoCodecImgInfo *image, const PictureMarks &marks,
                           const VyraVideoCodecEncParam &param);
    /* The library's QP ceiling lowered to maxQp for the refresh of a still screen, or (0) back to
     * the control record's range. */
    void RefreshQuality(uint32_t maxQp);
    /* A refresh picture of this size is not sent (it would not fit the rate or the engine). */
    bool RefreshTooLarge(uint32_t bytes) const;
    /* After each encoding: a refresh sent is done; one too large moves to the next step. */
    void RefreshEncoded();
    /* A picture of a captured screen puts the input on the no-delay road. */
    void NoteSource(const PictureMarks &marks);
    void StatusDropCnt();
    void OveruseDetectorCreate(const VyraVideoCodecEncParam &param);

    std::atomic<bool> m_running{false};
    VyraVideoCodecEncParam m_encParam;  // the codec thread's copy
    VyraVideoCodecEncParam m_loopParam; // the looper's copy, taken at the start of each turn
    std::mutex m_paramMutex;            // m_encParam against the looper's copy
    std::unique_ptr<OsvGraphicBuffer> m_scaleBuffer;
    void *m_handle = nullptr;
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_threadRunning{false};
    std::atomic<bool> m_loopRun{false};
    std::atomic<bool> m_idrRequested{false};
    std::atomic<bool> m_paramsChanged{false};
    IQV264E_INIT_PARAM m_init;
    IQV264E_CTRL_PARAM m_ctrl;
    IQV264E_OUTARGS m_out;
    IQV264E_FC_INFO m_fc;
    std::atomic<uint32_t> m_encodeCalls{0};
    uint32_t m_encodeOk = 0, m_encodeFail = 0, m_iFrames = 0;
    OsThreadSafeQueue<tagVyraVideoCodecImgInfo *> m_queue;
    std::unique_ptr<Handler> m_looper;
    std::unique_ptr<uint8_t[]> m_frameBuffer;
    uint32_t m_frameLength = 0;
    bool m_sceneDetectionCreated = false; // the channel's rate controller was created by this object
    bool m_frameBroken = false;
    bool m_frameStartPending = false; // a dropped SEI or prefix unit was flagged first // a NAL unit of the access unit being assembled did not fit
    std::unique_ptr<uint8_t[]> m_idrData;
    uint32_t m_idrLength = 0;
    FrameRateRecorder m_recorder{"FrameRateRecorder"};
    std::atomic<uint32_t> m_decimationDrops{0}, m_queueDrops{0}, m_conversionDrops{0};
    // Written by StartProcess and by the first screen picture on the codec thread, read by the looper.
    std::atomic<unsigned> m_queueLimit{1};
    std::atomic<unsigned> m_smoothingMs{0};
    // The pictures show a captured screen: the input takes the no-delay road (set by the first one).
    std::atomic<bool> m_screenSource{false};
    // On the looper: repeated pictures since the screen last changed, the skip pictures sent,
    // and what a skip picture needs to know of the library's stream.
    uint32_t m_stillPictures = 0;
    std::atomic<uint32_t> m_skipPictures{0};
    SkipPictures m_skips;
    uint32_t m_refreshQp = 0;   // the library's lowered QP ceiling; 0: the control record's
    uint32_t m_refreshStep = 0; // the step of the refresh ladder tried next
    bool m_refreshDone = false; // this still screen's refresh went out (or could not)
    bool m_refreshDropped = false;
    bool m_refreshTrying = false; // the picture being encoded is a refresh
    std::atomic<bool> m_recreating{false};
    uintptr_t m_statistics = 0;
    std::mutex m_initMutex;
    std::mutex m_stopMutex;
    uint32_t m_reportedWidth = 0, m_reportedHeight = 0;
    // Input-size mode (terminals that report real sizes): the encoder follows the pictures' size.
    uint32_t m_inputWidth = 0, m_inputHeight = 0; // under m_paramMutex
    std::atomic<bool> m_recreateNeeded{false};
    // Only on the systems that adapt the load (kind 5); set and cleared while the looper is idle.
    std::unique_ptr<OveruseDetector> m_overuse;
};

/* ---- Inside the plug-in and its tests ------------------------------------------------------- */

/* Binds the library entry points from handle instead of the adapter's library (null: the
 * adapter's again). */
void H264SeSeamSetLibrary(void *handle);

/* The scene detection of auxiliary streams, bound by the scene-detection front end (null: none;
 * a picture's result then counts as failed). Results 0 success, else failure. */
struct H264SeSceneDetectionOps {
    int (*setIFrm)(uint32_t channel);
    int (*getRes)(uint32_t channel, IQV264E_CTRL_PARAM *ctrl, OsvGraphicBuffer *frame, tagRcOutParam *rcOut);
};
void H264SeSceneDetectionBind(const H264SeSceneDetectionOps *ops);

#endif
