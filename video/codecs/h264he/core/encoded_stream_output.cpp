// Checked, pooled and dispatched access units of the encoder core.
#include "encoded_stream_output.h"

#include <pthread.h>

#include <chrono>
#include <cstring>
#include <new>

#include "codec_log.h"

namespace {

// Takes encoded units in on the encoder's thread and delivers them on a dispatch thread.
// AfterEncode trims and checks a unit, copies it into a pooled image and queues it; DispatchStream
// pops it and hands it to the registered callback, whose owner returns it to the pool. Three
// mutexes guard the callback, the free list and the queue. Where two are held together, the
// queue's is taken before the free list's, and new code must keep that order.
constexpr uint16_t kKeyFrameBits = 0x81; // I or IDR

void ClearHeader(EncodedImage *image)
{
    // The payload pointer must survive the wipe: without it the allocation would leak and the next
    // AfterEncode would copy to null.
    uint8_t *data = image->_buffer;
    std::memset(image, 0, sizeof(*image));
    image->_buffer = data;
}

void FreeImage(EncodedImage *image)
{
    delete[] image->_buffer;
    delete image;
}

} // namespace

EncodedStreamOutput::~EncodedStreamOutput()
{
    StopDispatch();
}

void EncodedStreamOutput::RegisterEncodeCompleteCallback(EncodeCompleteCallback callback)
{
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_complete = std::move(callback);
}

EncodedImage *EncodedStreamOutput::GetFreeEncodedStreamBuffer()
{
    // Reused images had their header zeroed on return and new ones are value-initialised, so both
    // start alike; the payload bytes are not cleared.
    std::lock_guard<std::mutex> lock(m_freeMutex);
    if (!m_freeBuffers.empty()) {
        EncodedImage *image = m_freeBuffers.front();
        m_freeBuffers.pop_front();
        return image;
    }
    auto *image = new (std::nothrow) EncodedImage{};
    if (image == nullptr) {
        CODEC_ERR("new EncodedImage fail");
        return nullptr;
    }
    image->_buffer = new (std::nothrow) uint8_t[kBufferBytes];
    if (image->_buffer == nullptr) {
        CODEC_ERR("new _buffer fail");
        delete image;
        return nullptr;
    }
    ++m_made;
    return image;
}

void EncodedStreamOutput::ReturnEncodedStreamBuffer(EncodedImage *image)
{
    if (image == nullptr) {
        CODEC_ERR("buffer is null");
        return;
    }
    ClearHeader(image);
    std::lock_guard<std::mutex> lock(m_freeMutex);
    // With 12 images already free, a thirteenth is deleted instead of kept.
    if (m_freeBuffers.size() < kFreeBufferLimit) {
        m_freeBuffers.push_back(image);
        return;
    }
    FreeImage(image);
}

void EncodedStreamOutput::ReleaseEncodedStreamBuffer()
{
    std::lock_guard<std::mutex> lock(m_freeMutex);
    for (EncodedImage *image : m_freeBuffers) {
        FreeImage(image);
    }
    m_freeBuffers.clear();
}

size_t EncodedStreamOutput::FreeCount()
{
    std::lock_guard<std::mutex> lock(m_freeMutex);
    return m_freeBuffers.size();
}

void EncodedStreamOutput::AfterEncode(const uint8_t *data, uint32_t length, uint16_t frameTypeBits, uint32_t width,
                                      uint32_t height, uint16_t rotation)
{
    if (data == nullptr || length == 0) {
        return;
    }
    uint32_t frameType = kVideoFrameDelta;
    // An IDR of type 0xC1 gives 0x81 under the mask and counts as key; a P reference frame of type
    // 0x42 gives 0 and stays delta.
    if ((frameTypeBits & kKeyFrameBits) != 0) {
        CODEC_WARN("pMfxBitstream->FrameType %d, keyFrame!", frameTypeBits);
        frameType = kVideoFrameKey;
    }
    // Trailing zero bytes go; the first byte always stays.
    uint32_t trimmed = length;
    // For example 65 88 00 00 shrinks from 4 bytes to 2, and a unit of zeros only shrinks to 1.
    // The limit below applies to the trimmed length.
    while (trimmed > 1 && data[trimmed - 1] == 0) {
        --trimmed;
    }
    if (trimmed > m_maxStreamSize.load()) {
        // Later frames may predict from the dropped one, so the stream can only resume at a key
        // frame.
        m_keyFrameRequest.store(true);
        CODEC_ERR("This bitstream is too large, discard it, length[%u]", trimmed);
        return;
    }
    EncodedImage *buffer = GetFreeEncodedStreamBuffer();
    if (buffer == nullptr) {
        CODEC_ERR("GetFreeEncodedStreamBuffer fails.");
        m_keyFrameRequest.store(true);
        return;
    }
    buffer->width = width;
    buffer->height = height;
    // Reads the stamp and advances it in one atomic step: with a stamp of 9000 and a step of 3000
    // this unit gets 9000 and the next 12000.
    buffer->timeStamp = m_timestamp.fetch_add(m_timestampStep.load());
    buffer->frameType = frameType;
    buffer->rotation = rotation;
    // Only reachable when SetMaxStreamSize raised the limit above kBufferBytes; it keeps the copy
    // inside the payload.
    if (trimmed > kBufferBytes) {
        CODEC_ERR("memcpy_s failed!");
        m_keyFrameRequest.store(true);
        ReturnEncodedStreamBuffer(buffer);
        return;
    }
    std::memcpy(buffer->_buffer, data, trimmed);
    buffer->length = trimmed;
    // The reader keeps frame_num state between units and is used without a lock, so calls to
    // AfterEncode must not overlap.
    if (!m_reader.ParseH26x(buffer->_buffer, buffer->length)) {
        CODEC_ERR("ParseH26x failed.");
        m_keyFrameRequest.store(true);
        ReturnEncodedStreamBuffer(buffer);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_streamMutex);
        m_streamQueue.push_back(buffer);
    }
    m_streamCond.notify_one();
}

bool EncodedStreamOutput::DispatchStream()
{
    EncodedImage *image = nullptr;
    {
        std::unique_lock<std::mutex> lock(m_streamMutex);
        if (m_streamQueue.empty()) {
            // The predicate absorbs spurious wake-ups. A timeout with nothing queued returns true,
            // so the thread just loops and waits again.
            m_streamCond.wait_for(lock, std::chrono::milliseconds(kDispatchWaitMs),
                                  [this] { return !m_streamQueue.empty(); });
            if (m_streamQueue.empty()) {
                return true;
            }
        }
        image = m_streamQueue.front();
        m_streamQueue.pop_front();
    }
    if (image == nullptr) {
        CODEC_WARN("Quit Dispatch Stream thread");
        return false;
    }
    // Called on a copy, outside the lock, so a slow callback does not block registration; one
    // replaced meanwhile may still run once more.
    EncodeCompleteCallback complete;
    {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        complete = m_complete;
    }
    if (!complete) {
        ReturnEncodedStreamBuffer(image);
        return true;
    }
    // The callback owns the image now and gives it back.
    if (complete(image) != 0) {
        CODEC_ERR("_encodedCompleteCallback Encoded failed.");
        m_keyFrameRequest.store(true);
    }
    return true;
}

void EncodedStreamOutput::StartDispatch()
{
    // Assigning to a joinable std::thread would terminate the process, so a second start does
    // nothing. After StopDispatch has joined, a new start works.
    if (m_dispatchThread.joinable()) {
        return;
    }
    m_dispatchThread = std::thread([this] {
        (void)pthread_setname_np(pthread_self(), "DispatchStreamF");
        while (DispatchStream()) {
        }
    });
}

void EncodedStreamOutput::ReturnQueuedBuffers()
{
    CODEC_TRACE(JBXV_TRACE_INFO, "Return Encoded Stream Buffer");
    std::lock_guard<std::mutex> lock(m_streamMutex);
    std::deque<EncodedImage *> kept;
    for (EncodedImage *image : m_streamQueue) {
        if (image != nullptr) {
            ReturnEncodedStreamBuffer(image);
        } else {
            // Losing it would leave StopDispatch waiting in join for a thread that no longer
            // learns it must end.
            kept.push_back(nullptr); // the dispatch thread's quit marker stays
        }
    }
    m_streamQueue.swap(kept);
    CODEC_TRACE(JBXV_TRACE_INFO, "Return finish");
}

void EncodedStreamOutput::StopDispatch()
{
    if (m_dispatchThread.joinable()) {
        CODEC_TRACE(JBXV_TRACE_INFO, "Return Encoded Stream Buffer");
        {
            // This lock must be released before the join, because the dispatch thread needs it to
            // pop the null marker. StopDispatch must not run inside the complete callback, where
            // the thread would join itself.
            std::lock_guard<std::mutex> lock(m_streamMutex);
            for (EncodedImage *image : m_streamQueue) {
                if (image != nullptr) {
                    ReturnEncodedStreamBuffer(image);
                }
            }
            m_streamQueue.clear();
            CODEC_WARN("notify to Quit Dispatch Stream thread");
            m_streamQueue.push_back(nullptr);
        }
        m_streamCond.notify_all();
        m_dispatchThread.join();
        std::lock_guard<std::mutex> lock(m_streamMutex);
        m_streamQueue.clear();
    } else {
        std::lock_guard<std::mutex> lock(m_streamMutex);
        for (EncodedImage *image : m_streamQueue) {
            if (image != nullptr) {
                ReturnEncodedStreamBuffer(image);
            }
        }
        m_streamQueue.clear();
    }
    // Comes last, so that images returned above are freed too; those the callback's owner still
    // holds are not in the pool.
    ReleaseEncodedStreamBuffer();
}
