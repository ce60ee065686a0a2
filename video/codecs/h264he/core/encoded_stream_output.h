// The output side of the encoder core: each finished access unit is checked (trailing zeros
// trimmed, size limit, frame_num sequence), copied into a pooled buffer and handed to the owner's
// complete callback on a dispatch thread of its own; the owner gives each buffer back. At most
// 12 free buffers are kept, so the steady state allocates nothing. Every output-side failure
// asks for a key frame.
#ifndef H264HE_ENCODED_STREAM_OUTPUT_H
#define H264HE_ENCODED_STREAM_OUTPUT_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

#include "h264_header_reader.h"
#include "h26x_encoder_core.h"

class EncodedStreamOutput {
public:
    static constexpr uint32_t kBufferBytes = 1500000;
    static constexpr uint32_t kFreeBufferLimit = 12;
    static constexpr uint32_t kDispatchWaitMs = 5000;

    EncodedStreamOutput() = default;
    ~EncodedStreamOutput();
    EncodedStreamOutput(const EncodedStreamOutput &) = delete;
    EncodedStreamOutput &operator=(const EncodedStreamOutput &) = delete;

    void RegisterEncodeCompleteCallback(EncodeCompleteCallback callback);
    void SetMaxStreamSize(uint32_t bytes) { m_maxStreamSize.store(bytes); }
    void SetTimestampStep(uint32_t step) { m_timestampStep.store(step); }
    /* The 90 kHz stamp of the next delivered unit. */
    void SetTimestamp(uint32_t stamp) { m_timestamp.store(stamp); }
    /* Whether a key frame was asked for since the last call (the flag is cleared). */
    bool TakeKeyFrameRequest() { return m_keyFrameRequest.exchange(false); }
    bool KeyFrameRequested() const { return m_keyFrameRequest.load(); }

    /* One finished access unit of the encoder (its frame type bits as oneVPL reports them). */
    void AfterEncode(const uint8_t *data, uint32_t length, uint16_t frameTypeBits, uint32_t width, uint32_t height,
                     uint16_t rotation);

    void StartDispatch();
    /* Gives the units still waiting for delivery back to the pool: a rebuild starts anew. */
    void ReturnQueuedBuffers();
    /* Returns the queued buffers to the pool, ends the dispatch thread, frees the pool. */
    void StopDispatch();

    EncodedImage *GetFreeEncodedStreamBuffer();
    void ReturnEncodedStreamBuffer(EncodedImage *image);
    void ReleaseEncodedStreamBuffer();

    /* For the tests: free buffers kept, buffers made since construction. */
    size_t FreeCount();
    uint32_t MadeCount() const { return m_made.load(); }

private:
    /* The loop body of the dispatch thread: false ends it. */
    bool DispatchStream();

    std::atomic<uint32_t> m_maxStreamSize{1000000};
    std::atomic<uint32_t> m_timestampStep{0};
    std::atomic<uint32_t> m_timestamp{0};
    std::atomic<bool> m_keyFrameRequest{false};
    H264HeaderReader m_reader; /* this core's own frame_num state */

    std::mutex m_callbackMutex;
    EncodeCompleteCallback m_complete;

    std::mutex m_freeMutex;
    std::list<EncodedImage *> m_freeBuffers;
    std::atomic<uint32_t> m_made{0};

    std::mutex m_streamMutex;
    std::condition_variable m_streamCond;
    std::deque<EncodedImage *> m_streamQueue; /* a null entry ends the dispatch thread */
    std::thread m_dispatchThread;
};

#endif
