/*
 * The software decoder of one receive channel: NAL units come in through two input slots, a
 * decode thread runs them through the H.264 or the H.265 decoder library, and an output thread hands the
 * pictures, copied into pooled graphic buffers, to the engine at the stream's frame pace.
 */
#ifndef H264SD_SW_DECODER_H
#define H264SD_SW_DECODER_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "iqv264d.h"
#include "iqv265d.h"
#include "osv_graphic_buffer.h"
#include "osv_handler.h"
#include "vyra_video_codec_plugin.h"

/* An unbounded FIFO with a waiting pop. */
template <typename T>
class BlockingQueue {
public:
    void Push(const T &value)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_items.push_back(value);
        }
        m_cond.notify_one();
    }
    /* False at once for a null out; waits forever for timeoutMs <= 0, else up to timeoutMs. */
    bool Pop(T *out, int timeoutMs)
    {
        if (out == nullptr) {
            return false;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        if (timeoutMs <= 0) {
            m_cond.wait(lock, [this] { return !m_items.empty(); });
        } else if (!m_cond.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs),
                                      [this] { return !m_items.empty(); })) {
            return false;
        }
        *out = m_items.front();
        m_items.pop_front();
        return true;
    }
    size_t Size() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_items.size();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<T> m_items;
};

/* One queued NAL unit; a null data pointer is a wake-up record. */
struct DecoderStreamInfo {
    int32_t slot;
    uint8_t *data;
    uint32_t length;
    uint64_t enqueueTime;
};

/* One decoded picture as the library left it (planes valid until its next call). */
struct VlinkImageBufferData {
    uint32_t width;
    uint32_t height;
    uint32_t lumaPitch;
    uint32_t chromaPitch;
    uint32_t frameType;
    uint8_t *y;
    uint8_t *u;
    uint8_t *v;
};

/*
 * A picture with the engine. The engine passes the descriptor (first in this record, so that the
 * descriptor given back is also the record's address) on to the render graph and gives it back;
 * the notice, handed out with it, points at the descriptor, which is how a descriptor given back
 * is recognised as one of ours.
 */
struct SwDecPicture {
    tagOS_S_VIDEO_CODEC_IMG_INFO img;
    VyraVideoDecImgNotice notice;
    OsvGraphicBuffer *Buffer() const { return static_cast<OsvGraphicBuffer *>(img.videoFrame); }
};

/* What the manager drives. */
class BaseDecoder {
public:
    BaseDecoder(uint32_t channel) : m_channel(channel) {}
    virtual ~BaseDecoder() = default;
    virtual int CodecInit(const std::unique_ptr<VyraVideoCodecDecParam> &param, void **outHandle) = 0;
    virtual int ProcessBuffer(unsigned char *data, unsigned length) = 0;
    virtual int ReleaseBuffer(tagOS_S_VIDEO_CODEC_IMG_INFO *img) = 0;
    virtual int PauseDecoder() = 0;
    virtual void UpdateDecFreeze(bool freeze) = 0;
    virtual bool GetPreviewStrategy() = 0;
    virtual int StopReceiveStream() = 0;
    virtual int UpdateParam(const std::unique_ptr<VyraVideoCodecDecParam> &) { return 0; }

    uint32_t Channel() const { return m_channel; }
    void SetAdaptDecType(int type) { m_adaptType = type; }

protected:
    std::unique_ptr<VyraVideoCodecDecParam> m_param;
    uint32_t m_channel;
    int m_adaptType = 0;
};

/* The H.264 library's entry points, resolved once per process (null members when absent). */
struct H264DecEntries {
    uint32_t (*create)(void **, const IQV264D_INIT_PARAM *);
    uint32_t (*decode)(void *, IQV264D_INARGS *, IQV264D_OUTARGS *);
    uint32_t (*del)(void *);
};
const H264DecEntries &SwDecH264Entries();
/* The H.265 library's entry points, likewise. */
struct H265DecEntries {
    uint32_t (*create)(void **, const IQV265D_INIT_PARAM *);
    uint32_t (*decode)(void *, const IH265DEC_INARGS *, IH265DEC_OUTARGS *);
    uint32_t (*del)(void *);
};
const H265DecEntries &SwDecH265Entries();
/* Tests: resolve the entry points from this library handle instead of the adapter's (null:
 * the adapter's again). */
void SwDecSeamSetLibrary(void *handle);
void SwDecSeamSetH265Library(void *handle);
/* Benchmarks: the use-delay flag of every decoder made from now on, in place of the configured
 * setting (XmlAdaptIsSwDecUseDelay). */
void SwDecSeamSetUseDelay(bool useDelay);

constexpr uint32_t kSwDecSlotCount = 2;
constexpr int kSwDecSlotWaitMs = 100;
constexpr uint32_t kSwDecMaxBuffers = 30;
constexpr size_t kSwDecMaxSendQueue = 29;
constexpr uint32_t kSwDecSwitchRequestEvery = 60;
constexpr int kSwDecIframeRequest = 0x20000010;
constexpr int kSwDecIframeRepeatMs = 1000;
/* H.265 results from this one on (as signed numbers) ask the sender for an I-frame. */
constexpr uint32_t kSwDecH265RequestFrom = 0xF0404001u;

class SoftwareDecoder : public BaseDecoder {
public:
    SoftwareDecoder(uint32_t channel, VyraVideoCodecTypes codecType);
    ~SoftwareDecoder() override;

    int CodecInit(const std::unique_ptr<VyraVideoCodecDecParam> &param, void **outHandle) override;
    int ProcessBuffer(unsigned char *data, unsigned length) override;
    int ReleaseBuffer(tagOS_S_VIDEO_CODEC_IMG_INFO *img) override;
    int PauseDecoder() override { return 0; }
    void UpdateDecFreeze(bool freeze) override;
    bool GetPreviewStrategy() override;
    int StopReceiveStream() override;

    int CheckIfrm(int slot, const unsigned char *unit, unsigned length);
    /* The largest picture the channel takes (CodecInit sets it from the parameters). */
    void SetSizeLimits(uint32_t maxWidth, uint32_t maxHeight)
    {
        m_maxWidth = maxWidth;
        m_maxHeight = maxHeight;
    }
    /* A unit was lost: everything up to the next parameter sets is refused. */
    void EnterIframeWait();
    int RequestIFrame();
    int DealFrameOut(VlinkImageBufferData &data);
    void Push264BufferInOutputQueue(IQV264D_OUTARGS &out, int result);
    void Push265BufferInOutputQueue(IH265DEC_OUTARGS &out, int result);
    void UpdateDecFrameRate(unsigned fps);

    uint32_t GenId() const { return m_genId; }
    /* Ends the decode and output threads, waiting for the task each runs; a second call does
       nothing. */
    void StopThreads() { StopSoftwareDecode(); }
    /* For tests: the pool's counts. */
    size_t IdleCount();
    uint32_t MadeCount();
    size_t SendQueueSize();
    bool Frozen() const { return m_freeze.load() != 0; }
    bool SwitchFrozen() const { return m_switchFreeze.load() != 0; }
    bool WaitingForIframe();
    size_t FreeSlotCount() const { return m_freeSlots.Size(); }

private:
    bool IsH264() const { return m_codecType == VYRA_VIDEO_CODEC_TYPE_H264_SW || m_codecType == VYRA_VIDEO_CODEC_TYPE_H264_HW; }
    int CreateDecoder(void **outHandle);
    int CheckH265(int slot, const unsigned char *nal, unsigned length);
    void AllocateBuffers();
    void ReturnBuffers();
    int PushBuffer2Decoder(int slot, const unsigned char *unit, unsigned length);
    void StartSoftwareDecode();
    void StopSoftwareDecode();
    void DecodeLoop();
    void OutputLoop();
    void OnDecode264Buffer(DecoderStreamInfo &info);
    void OnDecode265Buffer(DecoderStreamInfo &info);
    void PushPicture(VlinkImageBufferData &data, int result);
    void RepeatIframeRequestWhileWaiting();
    OsvGraphicBuffer *GetOutputBuffer(VlinkImageBufferData &data);
    OsvGraphicBuffer *MakeBuffer(uint32_t frameType);
    void PushBuffToOutputQueue(OsvGraphicBuffer &buffer);
    int SendBufferToOS(OsvGraphicBuffer &buffer);
    void ReleaseSendBuffers();
    void ParkOrDestroy(OsvGraphicBuffer *buffer);
    void ErrLogInterval();
    void AddHandleCnt();
    void DecHandleCnt();

    static std::atomic<uint32_t> m_presentGenId;

    const uint32_t m_logChannel;
    const VyraVideoCodecTypes m_codecType;
    const uint32_t m_genId;
    void *m_decHandle = nullptr;

    uint32_t m_maxWidth = 0;
    uint32_t m_maxHeight = 0;
    uint32_t m_decMode = 0;
    bool m_useDelay = false;
    uint32_t m_delayMs = 0;
    uint32_t m_frameRate = 60;
    std::atomic<uint32_t> m_frameIntervalUs{16666};

    std::atomic<uint8_t> m_freeze{1};
    std::atomic<uint8_t> m_switchFreeze{0};
    std::atomic<uint32_t> m_dropCount{0};
    std::atomic<uint8_t> m_isWaitIfr{0};
    uint64_t m_lastWaitRequestMs = 0; /* under the state lock */
    std::atomic<uint8_t> m_running{0};
    std::atomic<uint8_t> m_stopping{0};

    std::vector<uint8_t *> m_slots;
    BlockingQueue<int> m_freeSlots;
    BlockingQueue<DecoderStreamInfo> m_streams;

    std::unique_ptr<Handler> m_decodeLooper;
    std::unique_ptr<Handler> m_outputLooper;
    int m_liveLoops = 0;
    std::mutex m_liveMutex;
    std::condition_variable m_liveCond;

    uintptr_t m_streamQi = 0;
    std::atomic<uint32_t> m_profile{0};

    std::recursive_mutex m_stateLock;

    /* Output side. */
    std::atomic<uint32_t> m_curWidth{0}; /* written by the decode thread, read by the output thread */
    std::atomic<uint32_t> m_curHeight{0};
    std::atomic<uint64_t> m_lastOutputMs{0};
    std::mutex m_poolLock;
    uint32_t m_poolWidth = 0;
    uint32_t m_poolHeight = 0;
    uint32_t m_bufWidth = 0;
    uint32_t m_bufHeight = 0;
    std::deque<OsvGraphicBuffer *> m_idle;
    uint32_t m_made = 0;
    uint32_t m_poolFailures = 0;
    struct DecoderSendInfo {
        OsvGraphicBuffer *buffer;
        uint64_t queuedUs;
    };
    std::mutex m_sendLock;
    std::deque<DecoderSendInfo> m_sendQueue;
    std::condition_variable m_sendReady; /* a picture queued, or the running flag cleared */
    std::mutex m_releaseLock;
};

/* The display size an H.265 sequence parameter set gives (the NAL unit from its two-byte header
 * on, emulation-prevention bytes still in): false for a set that cannot be read to its
 * conformance window or whose window leaves nothing. */
bool ParseH265SpsSize(const uint8_t *nal, size_t length, uint32_t *width, uint32_t *height);

/* Cuts a stream chunk into NAL units at Annex B start codes of three and four bytes (the zero
 * before a three-byte code belongs to the code); each unit keeps its start code. A chunk without
 * a start code after its beginning is one unit. Offsets and lengths of the units. */
struct NalSpan {
    size_t offset;
    size_t length;
};
std::vector<NalSpan> SplitChunk(const uint8_t *data, size_t length);

#endif
