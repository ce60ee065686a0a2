// What the stream tests share: the client's side of the shared memory (the queue map and its
// queues, created here as the client creates them), a requester posing as the audio client
// library, the table's clean-up, the engine's scripted pipes and a sleeper the test steps.
#ifndef AUDIO_SERVICE_STREAM_SUPPORT_H
#define AUDIO_SERVICE_STREAM_SUPPORT_H

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "service_env.h"
#include "service_tasks.h"
#include "stream_release.h"
#include "streams/audio_stream.h"

namespace audsvc {

// The client's queue map for one test; the service attaches to it by name.
class ClientMap {
public:
    ClientMap()
    {
        static int n = 0;
        name_ = "aud_map_" + std::to_string(getpid()) + "_" + std::to_string(++n);
        ok_ = OsShmAdvancedQueueServerInit(name_.c_str()) != nullptr;
    }
    ~ClientMap() { (void)OsShmAdvancedQueueDeinit("test"); }
    bool ok() const { return ok_; }
    const std::string &name() const { return name_; }
    // A queue of the client's own: size class 3 (8192 bytes), count buffers.
    uint32_t Queue(uint32_t count = 4, const char *module = "client")
    {
        OsShmQueueDesc d;
        memset(&d, 0, sizeof(d));
        snprintf(d.name, sizeof(d.name), "cq_%u", ++queues_);
        d.sizeClass = 3;
        d.count = count;
        uint32_t id = 0;
        if (OsShmAdvancedBuffCreateQueue(&d, &id) != 0 || OsShmAdvancedInitQueue(id, module) != 0 ||
            OsShmAdvancedActivateQueue(id, 1) != 0) {
            return 0;
        }
        return id;
    }

private:
    std::string name_;
    bool ok_ = false;
    uint32_t queues_ = 0;
};

// One buffer into a queue as the client writes it.
// A record as a faulty or hostile client lays it out: len bytes written, claimed in the
// descriptor as claimed bytes.
inline bool PutForgedBuffer(uint32_t queId, const void *data, uint32_t len, uint32_t claimed)
{
    QueueBuffer *b = OsShmAdvancedMemAllocBuffer(queId, 0);
    if (b == nullptr || b->len < len) {
        if (b != nullptr) {
            (void)OsShmAdvancedMemFreeBuffer(b);
        }
        return false;
    }
    memcpy(b->data, data, len);
    b->len = claimed;
    if (OsShmAdvancedWriteBulkQueue(queId, &b, 1) != 0) {
        (void)OsShmAdvancedMemFreeBuffer(b);
        return false;
    }
    return true;
}

inline bool PutBuffer(uint32_t queId, const void *data, uint32_t len)
{
    return PutForgedBuffer(queId, data, len, len);
}

// The service attached to the client's map and a stream opened on one of the client's queues of
// count buffers; null (and a failure) when any step fails.
inline AudOsStream *OpenClientStream(ClientMap &map, uint32_t count, uint32_t *queue)
{
    EXPECT_TRUE(map.ok());
    EXPECT_EQ(AudOsStreamServiceClientInit(map.name().c_str(), static_cast<uint32_t>(map.name().size() + 1)), 0);
    *queue = map.Queue(count);
    EXPECT_NE(*queue, 0u);
    AudOsStreamAttr attr;
    memset(&attr, 0, sizeof(attr));
    attr.extQueId = *queue;
    AudOsStream *s = *queue != 0u ? AudOsStreamOpen(&attr) : nullptr;
    EXPECT_NE(s, nullptr);
    return s;
}

// One buffer out of a queue as the client reads it; empty when there is none.
inline std::vector<uint8_t> TakeBuffer(uint32_t queId)
{
    QueueBuffer *b = nullptr;
    std::vector<uint8_t> out;
    if (OsShmAdvancedReadBulkQueue(queId, 0, &b, 1) == 1 && b != nullptr) {
        out.assign(b->data, b->data + b->len);
        (void)OsShmAdvancedMemFreeBuffer(b);
    }
    return out;
}

// The first buffer that arrives in a queue; empty when none came within the wait.
inline std::vector<uint8_t> WaitTakeBuffer(uint32_t queId)
{
    std::vector<uint8_t> got;
    (void)vyra::test::WaitFor([&] {
        got = TakeBuffer(queId);
        return !got.empty();
    });
    return got;
}

// Every claimed record of the table stopped and deleted, and the queue layer reset.
inline void ReleaseStreams()
{
    ReleaseStreamRecords();
    (void)AudOsStreamInit();
    AudOldServiceNameInit();
}

// A sleeper the test steps: each sleep is recorded and, while the test holds permits back,
// waits for the next one; free running, it naps a millisecond at most.
class SteppedSleeper {
public:
    static SteppedSleeper &Get()
    {
        static SteppedSleeper *s = new SteppedSleeper;
        return *s;
    }
    static void Sleep(uint32_t us) { Get().Do(us); }
    // Holds sleeps back after permits of them; with only set, only sleeps of that length count
    // (the others nap and go on).
    void Hold(uint64_t permits, uint32_t only = 0)
    {
        std::lock_guard<std::mutex> lock(mu_);
        calls_ = 0;
        permits_ = permits;
        only_ = only;
        free_ = false;
        log_.clear();
        cv_.notify_all();
    }
    void Grant(uint64_t more)
    {
        std::lock_guard<std::mutex> lock(mu_);
        permits_ += more;
        cv_.notify_all();
    }
    void Free()
    {
        std::lock_guard<std::mutex> lock(mu_);
        free_ = true;
        cv_.notify_all();
    }
    // Waits until n sleeps were asked (the n-th one may be the one waiting).
    bool WaitCalls(uint64_t n)
    {
        std::unique_lock<std::mutex> lock(mu_);
        return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return calls_ >= n; });
    }
    std::vector<uint32_t> Log()
    {
        std::lock_guard<std::mutex> lock(mu_);
        return log_;
    }

private:
    void Do(uint32_t us)
    {
        std::unique_lock<std::mutex> lock(mu_);
        if (!free_ && only_ != 0u && us != only_) {
            lock.unlock();
            (void)usleep(us < 1000u ? us : 1000u);
            return;
        }
        ++calls_;
        if (log_.size() < 100000u) {
            log_.push_back(us);
        }
        cv_.notify_all();
        cv_.wait(lock, [&] { return free_ || calls_ <= permits_; });
        const bool nap = free_;
        lock.unlock();
        if (nap) {
            (void)usleep(us < 1000u ? us : 1000u);
        }
    }
    std::mutex mu_;
    std::condition_variable cv_;
    uint64_t calls_ = 0;
    uint64_t permits_ = 0;
    uint32_t only_ = 0;
    bool free_ = true;
    std::vector<uint32_t> log_;
};

// The stepped sleeper in the loops' seam for one scope; free running again at its end.
class SleeperScope {
public:
    explicit SleeperScope(AudStreamClockFunc clock = nullptr) { AudStreamSetTimeSeam(SteppedSleeper::Sleep, clock); }
    ~SleeperScope()
    {
        SteppedSleeper::Get().Free();
        AudStreamSetTimeSeam(nullptr, nullptr);
    }
};

inline uint32_t PipeWrites(uint32_t type, uint32_t direct, uint32_t channel, uint32_t *opens = nullptr)
{
    uint32_t o = 0, c = 0;
    const uint32_t n = Engine().streamCounts(type, direct, channel, &o, &c);
    if (opens != nullptr) {
        *opens = o;
    }
    return n;
}

inline std::vector<uint8_t> PipeWrite(uint32_t type, uint32_t direct, uint32_t channel, uint32_t index)
{
    std::vector<uint8_t> out(AUD_STREAM_TTS_BUF);
    const int32_t n = Engine().streamWritten(type, direct, channel, index, out.data(), static_cast<uint32_t>(out.size()));
    out.resize(n < 0 ? 0u : static_cast<size_t>(n));
    return out;
}

// A speech record: head word, n, end flag, three bytes, then n bytes of data.
inline std::vector<uint8_t> SpeechRecord(uint32_t n, uint8_t end, uint32_t word0 = 0x11223344u)
{
    std::vector<uint8_t> r(AUD_STREAM_SPEECH_HEAD + n);
    memcpy(r.data(), &word0, 4);
    memcpy(r.data() + 4, &n, 4);
    r[8] = end;
    r[9] = 0xA9;
    r[10] = 0xAA;
    r[11] = 0xAB;
    for (uint32_t i = 0; i < n; ++i) {
        r[AUD_STREAM_SPEECH_HEAD + i] = static_cast<uint8_t>(i * 7u + 3u);
    }
    return r;
}

// A codec attribute as the client's 80-byte block carries it.
inline AudStreamCodecAttr Codec(uint32_t port, uint32_t protocol, uint32_t rate, uint32_t headType = 0)
{
    AudStreamCodecAttr c;
    memset(&c, 0, sizeof(c));
    c.peerTrack = port;
    c.protocol = protocol;
    c.redPT = 100;
    c.payloadType = 101;
    c.sampleFreq = 48000;
    c.channels = 2;
    c.rate = rate;
    c.minRate = 7;
    c.volumeEnable = 1;
    c.doaEnable = 1;
    c.headType = headType;
    return c;
}

}  // namespace audsvc

#endif
