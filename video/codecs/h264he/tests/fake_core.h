// An encoder core of the tests' own behind the hardware encoder channel: it records every call,
// emits a canned access unit per accepted picture from an output thread of its own (as the real
// core's dispatch thread does) and checks that every access unit comes back exactly once. And an
// engine stand-in that hands out input records and counts their releases.
#ifndef H264HE_FAKE_CORE_H
#define H264HE_FAKE_CORE_H

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "codec_clock.h"
#include "hardware_encoder.h"
#include "osv_graphic_buffer.h"

// Encode queues a frame type under m_mutex, OutputLoop turns it into an access unit and passes it
// to the completion callback, and ReturnEncodedStreamBuffer takes it back, frees it and wakes
// whoever waits on the count. m_mutex guards everything except the atomics and the public
// initResult, and is never held while a callback of the channel runs. InitEncode must have
// succeeded and StartProcess been called before Encode accepts a picture.
class FakeCore : public H26xEncoderCore {
public:
    struct Encoded {
        VideoFrameType type;
        uint32_t width, height;
        uint64_t frameKey;
        uint32_t memType;
    };

    static inline std::mutex registryMutex;
    // Weak references, so the registry never prolongs a core's life: its destructor, with the
    // check on outstanding units, runs when the last owner lets go.
    static inline std::vector<std::weak_ptr<FakeCore>> made;
    static std::shared_ptr<H26xEncoderCore> Make(uint32_t channel)
    {
        auto core = std::make_shared<FakeCore>(channel);
        std::lock_guard<std::mutex> lock(registryMutex);
        made.push_back(core);
        return core;
    }
    // Null when no core was made, and also when the newest one is already destroyed; it does not
    // fall back to an older core.
    static std::shared_ptr<FakeCore> Last()
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        return made.empty() ? nullptr : made.back().lock();
    }
    static void Forget()
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        made.clear();
    }

    explicit FakeCore(uint32_t channel) : m_channel(channel) {}
    ~FakeCore() override
    {
        (void)StopProcess();
        // Checked only after StopProcess has joined the output thread, so no unit can be handed
        // out while the count is read.
        EXPECT_EQ(outstanding.load(), 0) << "access units never returned";
    }

    int InitEncode(const VideoCodec *inst, int, unsigned, int) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Recorded before the result is decided, so a refused configuration shows up in Codecs()
        // too.
        codecs.push_back(*inst);
        m_initialised = initResult >= 0;
        return initResult;
    }
    int StartProcess() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++starts;
        // A thread that was not stopped is kept: assigning over a joinable std::thread would
        // terminate the process. The call still counts in starts.
        if (m_thread.joinable()) {
            return 0;
        }
        // Set before the thread exists, otherwise OutputLoop could see false on its first check
        // and leave at once.
        m_running = true;
        m_thread = std::thread([this] { OutputLoop(); });
        return 0;
    }
    // Must not be called from the completion callback, which runs on the output thread: the thread
    // would then join itself.
    int StopProcess() override
    {
        std::thread t;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++stops;
            m_running = false;
            // Moved out under the lock and joined after it is released, because OutputLoop needs
            // m_mutex to leave. A second stop finds no joinable thread and only counts.
            t = std::move(m_thread);
            // Pictures still queued are dropped without an access unit.
            m_pending.clear();
        }
        // Wakes the output thread and also an Encode that waits for its unit; both test m_running.
        m_cond.notify_all();
        if (t.joinable()) {
            t.join();
        }
        return 0;
    }
    int Encode(const RawImage &raw, const CodecSpecificInfo *, VideoFrameType &frameType, int) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Both refusals come before the picture is recorded, so Encodes() lists accepted pictures
        // only.
        if (!m_initialised || !m_running) {
            return -7;
        }
        if (failEncodes.load()) {
            return -1;
        }
        encoded.push_back({frameType, raw.cropWidth, raw.cropHeight, raw.frameKey, raw.memType});
        // A held picture is accepted and recorded but yields no unit, which is how a core that
        // takes input and delivers nothing is imitated.
        if (!holdOutputs.load()) {
            m_pending.push_back(frameType);
            ++m_emitted;
            m_cond.notify_all();
            // The access unit is out before the next picture comes, as from a core that keeps
            // up: the channel's clock sees an output per input however busy the machine is.
            if (syncOutputs.load()) {
                const uint32_t want = m_emitted;
                // The wait gives up m_mutex so that the unit can be emitted and returned
                // meanwhile. With two units back and a third just queued, want is 3 and Encode
                // returns when returned reaches 3. The unit must therefore come back on a thread
                // other than the one blocked here.
                m_cond.wait(lock, [&] { return returned >= want || !m_running; });
            }
        }
        return 0;
    }
    int RegisterEncodeCompleteCallback(EncodeCompleteCallback callback) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_complete = std::move(callback);
        return 0;
    }
    int RegisterEncdoeErrorCallback(EncodeErrorCallback callback) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_error = std::move(callback);
        return 0;
    }
    // Ends the ownership that began in OutputLoop: image and buffer are freed here, so the pointer
    // is dead afterwards. Takes m_mutex, so the caller must not hold it.
    void ReturnEncodedStreamBuffer(EncodedImage *image) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        EXPECT_EQ(m_outstanding.erase(image), 1u) << "access unit returned twice or never handed out";
        --outstanding;
        delete[] image->_buffer;
        delete image;
        ++returned;
        m_cond.notify_all();
    }
    // Raises a core error to the channel.
    void RaiseError(int err)
    {
        // Copied under the lock and called outside it, so the handler may call back into this
        // core, for instance to stop it. It runs on the thread of the test.
        EncodeErrorCallback cb;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            cb = m_error;
        }
        if (cb) {
            (void)cb(err);
        }
    }
    // Waits until n access units came back.
    bool WaitReturned(uint32_t n)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The count covers the core's whole life, restarts included, so n is a total and not a
        // number of further units. False after ten seconds.
        return m_cond.wait_for(lock, std::chrono::seconds(10), [&] { return returned >= n; });
    }
    std::vector<Encoded> Encodes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return encoded;
    }
    std::vector<VideoCodec> Codecs()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return codecs;
    }
    int Starts()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return starts;
    }
    int Stops()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return stops;
    }
    bool Running()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_running;
    }

    // Negative makes InitEncode fail. It is not atomic, so set it while no other thread can be
    // initialising the core.
    int initResult = 0;
    std::atomic<bool> failEncodes{false};
    std::atomic<bool> holdOutputs{false};
    // When false, Encode returns as soon as the picture is queued and units arrive in their own
    // time.
    std::atomic<bool> syncOutputs{true};
    std::atomic<int> outstanding{0};

private:
    void OutputLoop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (true) {
            // A stop wins over queued pictures: the loop leaves even if m_pending is not empty.
            m_cond.wait(lock, [this] { return !m_running || !m_pending.empty(); });
            if (!m_running) {
                return;
            }
            VideoFrameType type = m_pending.front();
            m_pending.pop_front();
            auto *image = new EncodedImage{};
            static const uint8_t kIdrUnit[] = {0, 0, 0, 1, 0x65, 0x88, 0x84};
            static const uint8_t kSliceUnit[] = {0, 0, 0, 1, 0x41, 0x9a};
            const uint8_t *unit = type == kVideoFrameKey ? kIdrUnit : kSliceUnit;
            image->length = type == kVideoFrameKey ? sizeof(kIdrUnit) : sizeof(kSliceUnit);
            image->_buffer = new uint8_t[image->length];
            std::memcpy(image->_buffer, unit, image->length);
            image->frameType = type;
            // Fixed size, whatever size the core was configured with or the picture had.
            image->width = 1920;
            image->height = 1080;
            // Counts units, not input time: the first gets 3000, the second 6000.
            image->timeStamp = ++m_stamp * 3000;
            // Entered before the callback runs, since the callback may return the unit before it
            // comes back itself.
            m_outstanding.insert(image);
            ++outstanding;
            EncodeCompleteCallback cb = m_complete;
            // The callback may call ReturnEncodedStreamBuffer on this same thread, and m_mutex is
            // not recursive.
            lock.unlock();
            if (cb) {
                (void)cb(image);
            } else {
                // With no callback registered the unit is returned here, so the counts balance and
                // a waiting Encode goes on.
                ReturnEncodedStreamBuffer(image);
            }
            lock.lock();
        }
    }

    uint32_t m_channel;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::thread m_thread;
    bool m_running = false;
    bool m_initialised = false;
    std::deque<VideoFrameType> m_pending;
    std::set<EncodedImage *> m_outstanding;
    EncodeCompleteCallback m_complete;
    EncodeErrorCallback m_error;
    uint32_t m_stamp = 0;
    std::vector<Encoded> encoded;
    std::vector<VideoCodec> codecs;
    int starts = 0, stops = 0;
    uint32_t returned = 0;
    uint32_t m_emitted = 0;
};

// The engine's side: input records over a few frame buffers, their releases, the outputs, the
// events and the software re-create requests.
class EngineStandIn {
public:
    static EngineStandIn *current;

    EngineStandIn(uint32_t width = 1920, uint32_t height = 1080)
    {
        current = this;
        for (auto &b : m_buffers) {
            b = std::make_unique<OsvGraphicBuffer>(width, height, VLINK_FORMAT_I420, false, true);
        }
    }
    ~EngineStandIn() { current = nullptr; }

    tagVyraVideoCodecImgInfo *NewImage(uint64_t stamp, OsvGraphicBuffer *frame = nullptr)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto record = std::make_unique<tagVyraVideoCodecImgInfo>();
        std::memset(record.get(), 0, sizeof(*record));
        // Without a frame of the caller's, the four buffers take turns: records 0 and 4 share
        // buffer 0.
        record->videoFrame = frame != nullptr ? frame : m_buffers[m_records.size() % 4].get();
        std::memcpy(record->rsv1, &stamp, sizeof(stamp));
        m_records.push_back(std::move(record));
        return m_records.back().get();
    }
    // What the engine does with an image the plug-in refused: it gives the header back itself.
    void EngineRelease(tagVyraVideoCodecImgInfo *image)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        EXPECT_EQ(m_released.count(image), 0u) << "image released by the plug-in and refused as well";
        // Entered in the same map as the plug-in's releases, so a later release by the plug-in
        // fails the check in Release.
        m_released[image] += 1;
        ++engineReleases;
    }
    void SetParam(VyraVideoCodecEncParam &p, bool withOutput = true)
    {
        p.encCallback.inputRelease = &Release;
        p.encCallback.encDataOutProcess = withOutput ? &Output : nullptr;
        p.encCallback.eventCallback = &Event;
        p.encCallback.recreateSwEnc = &Recreate;
        p.encCallback.realSizeReport = &RealSize;
    }
    // Releases by the plug-in only; refused images count in engineReleases.
    size_t Releases()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return pluginReleases;
    }
    bool WaitReleases(size_t n)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::seconds(10), [&] { return pluginReleases >= n; });
    }
    bool WaitOutputs(size_t n)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::seconds(10), [&] { return outputs.size() >= n; });
    }
    bool WaitRecreates(int n)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::seconds(10), [&] { return recreateCalls.load() >= n; });
    }
    std::vector<uint32_t> Outputs()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return outputs;
    }
    bool ReleasedOnce(tagVyraVideoCodecImgInfo *image)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_released.find(image);
        return it != m_released.end() && it->second == 1;
    }
    // Counts releases from either side. True when no record was handed out, and false while one is
    // still on its way.
    bool AllReleasedOnce()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto &r : m_records) {
            auto it = m_released.find(r.get());
            if (it == m_released.end() || it->second != 1) {
                return false;
            }
        }
        return true;
    }

    std::atomic<int> recreateCalls{0};
    std::atomic<int> recreateStreamNo{-1};
    std::atomic<int> events{0}, lastEvent{0}, lastEventParam{0};
    // Stream number, then width x 10000 + height: 1920x1080 is stored as 19201080.
    std::vector<std::pair<int, int>> realSizes;
    size_t pluginReleases = 0, engineReleases = 0;
    std::vector<uint32_t> outputs; // frame kinds
    std::vector<uint64_t> outputStamps;

private:
    static int Release(int, tagVyraVideoCodecImgInfo *image)
    {
        EngineStandIn *e = current;
        std::lock_guard<std::mutex> lock(e->m_mutex);
        // The old count must be 0; an image seen for the first time gets a zero entry from the
        // map.
        EXPECT_EQ(e->m_released[image]++, 0) << "image released twice";
        ++e->pluginReleases;
        e->m_cond.notify_all();
        return 0;
    }
    static int Output(int, VyraVideoCodecEncStreamInfo *stream, int)
    {
        EngineStandIn *e = current;
        std::lock_guard<std::mutex> lock(e->m_mutex);
        e->outputs.push_back(stream->eFrameType);
        uint64_t stamp;
        std::memcpy(&stamp, stream->rsv0, sizeof(stamp));
        // Pushed under the same lock as the frame kind, so equal indexes in outputs and
        // outputStamps belong to one unit.
        e->outputStamps.push_back(stamp);
        e->m_cond.notify_all();
        return 0;
    }
    static int Event(int handle, int msg, int param)
    {
        EngineStandIn *e = current;
        EXPECT_NE(handle, 0);
        e->lastEvent = msg;
        e->lastEventParam = param;
        // Raised last, so a test that sees the count rise reads this event's message and
        // parameter, or a newer one's. No waiter is notified: events have to be polled.
        ++e->events;
        return 0;
    }
    static int Recreate(int streamNo)
    {
        EngineStandIn *e = current;
        std::lock_guard<std::mutex> lock(e->m_mutex);
        e->recreateStreamNo = streamNo;
        ++e->recreateCalls;
        e->m_cond.notify_all();
        return 0;
    }
    static int RealSize(int streamNo, int w, int h)
    {
        EngineStandIn *e = current;
        std::lock_guard<std::mutex> lock(e->m_mutex);
        e->realSizes.emplace_back(streamNo, w * 10000 + h);
        return 0;
    }

    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::unique_ptr<OsvGraphicBuffer> m_buffers[4];
    std::vector<std::unique_ptr<tagVyraVideoCodecImgInfo>> m_records;
    std::map<tagVyraVideoCodecImgInfo *, int> m_released;
};
// Inline, so every source that includes this header shares one pointer.
inline EngineStandIn *EngineStandIn::current = nullptr;

// A clock the test moves by hand; the sleep calls a hook of the test (so that it can act while
// the channel waits) and moves the clock by the time asked.
class TestClock {
public:
    // Starts at one second because StallWatchdog takes a time of 0 ms as not set.
    static inline std::atomic<uint64_t> nowNs{1000000000ull};
    static inline std::function<void(uint32_t)> onSleep;
    static inline std::vector<uint32_t> sleeps;

    static uint64_t Ns() { return nowNs.load(); }
    static uint64_t Ms() { return nowNs.load() / 1000000ull; }
    static void Sleep(uint32_t ms)
    {
        sleeps.push_back(ms);
        // Runs before the clock moves, so the hook still sees the time at which the wait began. No
        // real time passes.
        if (onSleep) {
            onSleep(ms);
        }
        nowNs += static_cast<uint64_t>(ms) * 1000000ull;
    }
    static void Advance(uint64_t ns) { nowNs += ns; }
    static void Install()
    {
        // Static because its address is handed on and must stay valid after Install returns.
        static const CodecClock clock = {&Ns, &Ms, &Ms, &Sleep};
        // Clears the recorded sleeps and the hook but not nowNs, so time carries on from one
        // installation to the next.
        sleeps.clear();
        onSleep = nullptr;
        CodecClockSeamSet(&clock);
    }
    static void Remove()
    {
        onSleep = nullptr;
        CodecClockSeamSet(nullptr);
    }
};

#endif
