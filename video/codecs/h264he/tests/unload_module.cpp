// A copy of the plug-in for the unload tests: the eleven exports over the real channel, whose
// core answers the first picture with one access unit and takes every later one without an
// answer (a stalled encoder), on the test's clock. Arm before the first encoder is made.
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "codec_clock.h"
#include "hardware_encoder.h"

namespace {

class StallingCore : public H26xEncoderCore {
public:
    ~StallingCore() override { (void)StopProcess(); }

    int InitEncode(const VideoCodec *, int, unsigned, int) override { return 0; }
    int StartProcess() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_thread.joinable()) {
            m_running = true;
            m_thread = std::thread([this] { Deliver(); });
        }
        return 0;
    }
    int StopProcess() override
    {
        std::thread t;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_running = false;
            t = std::move(m_thread);
        }
        m_cond.notify_all();
        if (t.joinable()) {
            t.join();
        }
        return 0;
    }
    int Encode(const RawImage &, const CodecSpecificInfo *, VideoFrameType &, int) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running) {
            return -7;
        }
        ++m_pictures;
        m_cond.notify_all();
        return 0;
    }
    int RegisterEncodeCompleteCallback(EncodeCompleteCallback callback) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_complete = std::move(callback);
        return 0;
    }
    int RegisterEncdoeErrorCallback(EncodeErrorCallback) override { return 0; }
    void ReturnEncodedStreamBuffer(EncodedImage *image) override
    {
        delete[] image->_buffer;
        delete image;
    }

private:
    // One access unit for the first picture, then nothing until stopped.
    void Deliver()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cond.wait(lock, [this] { return !m_running || m_pictures > 0; });
        if (!m_running) {
            return;
        }
        static const uint8_t kIdrUnit[] = {0, 0, 0, 1, 0x65, 0x88, 0x84};
        auto *image = new EncodedImage{};
        image->length = sizeof(kIdrUnit);
        image->_buffer = new uint8_t[image->length];
        std::memcpy(image->_buffer, kIdrUnit, image->length);
        image->frameType = kVideoFrameKey;
        image->width = 1920;
        image->height = 1080;
        EncodeCompleteCallback complete = m_complete;
        lock.unlock();
        if (complete) {
            (void)complete(image);
        } else {
            ReturnEncodedStreamBuffer(image);
        }
        lock.lock();
        m_cond.wait(lock, [this] { return !m_running; });
    }

    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::thread m_thread;
    bool m_running = false;
    uint32_t m_pictures = 0;
    EncodeCompleteCallback m_complete;
};

std::shared_ptr<H26xEncoderCore> MakeCore(uint32_t)
{
    return std::make_shared<StallingCore>();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void H264HeUnloadModuleArm(const CodecClock *clock)
{
    CodecClockSeamSet(clock);
    H264HeSeamSetCoreFactory(&MakeCore);
}
