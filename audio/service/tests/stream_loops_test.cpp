// The data threads of started stream tasks against the scripted engine's pipes and real
// shared-memory queues: speech synthesis in (chunks, end event, stop), speech recognition out
// (chunks with rewritten heads, malformed and wrapping lengths), conference data both ways with
// the idle time-out counted through the sleep seam, the data gate and the engine restart.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "stream_support.h"

namespace audsvc {
namespace {

// The yields of the stream tasks' data threads (named after their tasks), counted while asked.
std::atomic<bool> g_countYields{false};
std::atomic<uint32_t> g_dataThreadYields{0};
// Their sleeps of no length, counted likewise.
std::atomic<uint32_t> g_dataThreadZeroSleeps{0};

bool InDataThread()
{
    char name[16] = {};
    return pthread_getname_np(pthread_self(), name, sizeof(name)) == 0 && std::strncmp(name, "conf_", 5) == 0;
}

}  // namespace
}  // namespace audsvc

// In the stead of the C library's: counts the data threads' yields, then yields.
extern "C" int sched_yield(void)
{
    if (audsvc::g_countYields.load() && audsvc::InDataThread()) {
        audsvc::g_dataThreadYields.fetch_add(1u);
    }
    return static_cast<int>(syscall(SYS_sched_yield));
}

// Likewise for the data threads' sleeps of no length, which on Linux still put the thread to
// sleep for the timer slack and cost a wake-up.
extern "C" int usleep(useconds_t us)
{
    if (us == 0u && audsvc::g_countYields.load() && audsvc::InDataThread()) {
        audsvc::g_dataThreadZeroSleeps.fetch_add(1u);
    }
    const timespec ts{static_cast<time_t>(us / 1000000u), static_cast<long>(us % 1000000u) * 1000L};
    return nanosleep(&ts, nullptr);
}

namespace audsvc {
namespace {

struct Events {
    std::mutex mu;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> got;
};
Events &Ev()
{
    static Events *e = new Events;
    return *e;
}
void OnEvent(uint32_t id, const void *data, int32_t len)
{
    std::lock_guard<std::mutex> lock(Ev().mu);
    const auto *p = static_cast<const uint8_t *>(data);
    Ev().got.emplace_back(id, std::vector<uint8_t>(p, p + (len > 0 ? len : 0)));
}
size_t EventCount()
{
    std::lock_guard<std::mutex> lock(Ev().mu);
    return Ev().got.size();
}

// The loop counts a write once the engine's pipe has taken it: a test that saw the data arrive
// waits for the count as well before it reads it.
bool WritesCounted(AudioStreamTask *t, uint32_t n)
{
    return vyra::test::WaitFor([t, n] { return t->cnt.writeOk.load() >= n; });
}

class StreamLoops : public ::testing::Test {
protected:
    void SetUp() override
    {
        ReleaseStreams();
        Engine().streamReset(0);
        ClearTraceLines();
        {
            std::lock_guard<std::mutex> lock(Ev().mu);
            Ev().got.clear();
        }
        AudLayerSetEventObserver(OnEvent);
        CtrlInbox().Clear();
        ctrl_.reset(new vyra::test::BusTask("AUDIOCTRL", 1024, RecordCtrl));
        ASSERT_EQ(ctrl_->RegResult(), OS_MSG_OK);
        ASSERT_TRUE(map_.ok());
        ASSERT_EQ(AudOsStreamServiceClientInit(map_.name().c_str(), static_cast<uint32_t>(map_.name().size() + 1)),
                  0);
    }
    void TearDown() override
    {
        SteppedSleeper::Get().Free();
        ReleaseStreams();
        AudLayerSetEventObserver(nullptr);
        ctrl_.reset();
    }
    // A claimed record with its codec (head type) and queue, started; its queue id.
    AudioStreamTask *Started(uint32_t usage, uint32_t direct, uint32_t headType, uint32_t *queId,
                             uint32_t protocol = 1)
    {
        const uint32_t port = AudioStreamCreate(usage, direct);
        AudioStreamTask *t = AudioGetStreamTask(usage, direct, port);
        EXPECT_NE(t, nullptr);
        if (t == nullptr) {
            return nullptr;
        }
        AudStreamCodecAttr codec = Codec(port, protocol, 64000, headType);
        EXPECT_EQ(AudioStreamTaskCtrl(t, 4, &codec), 0u);
        if (direct == 1u) {
            *queId = map_.Queue(8);
            EXPECT_EQ(AudioStreamTaskCtrl(t, 0, queId), 0u);
        } else {
            EXPECT_EQ(AudioStreamTaskCtrl(t, 1, queId), 0u);
        }
        uint8_t on = 1;
        EXPECT_EQ(AudioStreamTaskCtrl(t, 2, &on), 0u);
        EXPECT_EQ(AudioStreamTaskStart(t), 0u);
        return t;
    }
    // Under the sleep seam, a conference record of the direction started with nothing to move:
    // each idle round waits out its whole wait (a second: an in loop's queue's writes wake it, an
    // out loop the engine's notice of data), and the time-outs of the time waited are counted
    // after it, with the line of the first.
    AudioStreamTask *IdlesInWholeWaits(uint32_t direct, uint32_t *q, const char *timeoutLine)
    {
        const uint32_t waitUs = AUD_STREAM_IDLE_WAIT_US;
        const uint32_t perWait = waitUs / AUD_STREAM_IDLE_TIMEOUT_US;
        SteppedSleeper &s = SteppedSleeper::Get();
        s.Hold(2);
        AudioStreamTask *t = Started(0, direct, 0, q);
        if (t == nullptr) {
            return nullptr;
        }
        EXPECT_TRUE(s.WaitCalls(3));
        EXPECT_EQ(t->cnt.dataTimeoutCnt.load(), 2u * perWait);
        EXPECT_EQ(s.Log(), std::vector<uint32_t>(3, waitUs));
        EXPECT_TRUE(TraceHas(timeoutLine));
        return t;
    }
    // Under the sleep seam, a conference record of the direction in its first idle wait; a packet
    // comes and the wait ends: the packet moves, and the wait's time-outs are counted.
    void WaitEndedByData(uint32_t direct)
    {
        SleeperScope seam;
        SteppedSleeper &s = SteppedSleeper::Get();
        s.Hold(0);
        uint32_t q = 0;
        AudioStreamTask *t = Started(0, direct, 0, &q);
        ASSERT_NE(t, nullptr);
        ASSERT_TRUE(s.WaitCalls(1));
        std::vector<uint8_t> frame(200, 0x3c);
        if (direct == 1u) {
            Engine().streamPush(1, 1, 1, frame.data(), static_cast<uint32_t>(frame.size()));
        } else {
            ASSERT_TRUE(PutBuffer(q, frame.data(), static_cast<uint32_t>(frame.size())));
        }
        s.Grant(1);
        if (direct == 1u) {
            EXPECT_EQ(WaitTakeBuffer(q), frame);
        } else {
            ASSERT_TRUE(vyra::test::WaitFor([] { return PipeWrites(1, 0, 1) == 1u; }));
        }
        ASSERT_TRUE(s.WaitCalls(2));
        EXPECT_EQ(t->cnt.dataTimeoutCnt.load(), AUD_STREAM_IDLE_WAIT_US / AUD_STREAM_IDLE_TIMEOUT_US);
        ASSERT_TRUE(WritesCounted(t, 1u));
        EXPECT_EQ(t->cnt.writeOk.load(), 1u);
        s.Free();
        ASSERT_EQ(AudioStreamTaskStop(t), 0u);
    }
    ClientMap map_;
    std::unique_ptr<vyra::test::BusTask> ctrl_;
};

TEST(SpeechRecords, LengthRuleInSixtyFourBits)
{
    const struct {
        uint32_t n;
        uint64_t total;
        bool ok;
    } cases[] = {{0, 12, true}, {300, 312, true}, {300, 311, false}, {0xFFFFFFF8u, 4, false},
                 {0xFFFFFFF4u, 0, false}, {0, 11, false}, {0xFFFFFFFFu, 0x10000000Bull, true}};
    for (const auto &c : cases) {
        uint8_t rec[12] = {0};
        memcpy(rec + 4, &c.n, 4);
        EXPECT_EQ(AudStreamSpeechRecordOk(rec, c.total), c.ok) << c.n << " " << c.total;
    }
}

TEST_F(StreamLoops, SpeechSynthesisChunksEndEventAndMalformedRecords)
{
    uint32_t q = 0;
    AudioStreamTask *t = Started(1, 0, 2, &q);
    ASSERT_NE(t, nullptr);
    // Type 2 (assistant), in, channel 0.
    const std::vector<uint8_t> empty = SpeechRecord(0, 1);
    ASSERT_TRUE(PutBuffer(q, empty.data(), static_cast<uint32_t>(empty.size())));
    ASSERT_TRUE(vyra::test::WaitFor([] { return EventCount() == 1u; }));
    EXPECT_EQ(PipeWrites(2, 0, 0), 0u);
    {
        std::lock_guard<std::mutex> lock(Ev().mu);
        EXPECT_EQ(Ev().got[0].first, AUD_LAYER_EVENT_TTS_END);
        EXPECT_EQ(Ev().got[0].second, std::vector<uint8_t>(4, 0));
    }
    // A length that does not match the record is dropped.
    std::vector<uint8_t> bad = SpeechRecord(100, 1);
    bad.resize(60);
    ASSERT_TRUE(PutBuffer(q, bad.data(), static_cast<uint32_t>(bad.size())));
    // 300 bytes: 256 and 44, the second after one refused write, then the event.
    Engine().streamShortWrites(2, 0, 0, 1);
    const std::vector<uint8_t> rec = SpeechRecord(300, 1);
    ASSERT_TRUE(PutBuffer(q, rec.data(), static_cast<uint32_t>(rec.size())));
    ASSERT_TRUE(vyra::test::WaitFor([] { return EventCount() == 2u; }));
    EXPECT_TRUE(TraceHas("[AudTTSDataWritePro] tts len error, ttslen:100, len:60"));
    ASSERT_EQ(PipeWrites(2, 0, 0), 2u);
    const std::vector<uint8_t> a = PipeWrite(2, 0, 0, 0), b = PipeWrite(2, 0, 0, 1);
    ASSERT_EQ(a.size(), 256u);
    ASSERT_EQ(b.size(), 44u);
    EXPECT_TRUE(std::equal(a.begin(), a.end(), rec.begin() + 12));
    EXPECT_TRUE(std::equal(b.begin(), b.end(), rec.begin() + 12 + 256));
    ASSERT_TRUE(WritesCounted(t, 2u));
    EXPECT_EQ(t->cnt.writeOk.load(), 2u);
}

TEST_F(StreamLoops, SpeechSynthesisStoppedMidRecordRaisesNoEvent)
{
    uint32_t q = 0;
    AudioStreamTask *t = Started(1, 0, 2, &q);
    ASSERT_NE(t, nullptr);
    // A clock that stands still: the first chunk's pacing sleep is the whole 8 ms allowance, the
    // only sleep of that length; the idle naps of 5 ms before the record arrives pass.
    SleeperScope seam([]() -> uint64_t { return 5000000u; });
    SteppedSleeper &s = SteppedSleeper::Get();
    s.Hold(0, 8000u);
    const std::vector<uint8_t> rec = SpeechRecord(1024, 1);
    ASSERT_TRUE(PutBuffer(q, rec.data(), static_cast<uint32_t>(rec.size())));
    // The pacing sleep after the first chunk: stop before the second one.
    ASSERT_TRUE(s.WaitCalls(1));
    EXPECT_EQ(PipeWrites(2, 0, 0), 1u);
    AudSerStopTTS();
    s.Free();
    ASSERT_TRUE(vyra::test::WaitFor([t] { return t->cnt.pktRecv.load() == 1u && t->cnt.runTimes.load() > 3u; }));
    EXPECT_EQ(PipeWrites(2, 0, 0), 1u);
    EXPECT_EQ(EventCount(), 0u);
    // The next record runs whole again.
    const std::vector<uint8_t> next = SpeechRecord(10, 1);
    ASSERT_TRUE(PutBuffer(q, next.data(), static_cast<uint32_t>(next.size())));
    ASSERT_TRUE(vyra::test::WaitFor([] { return EventCount() == 1u; }));
}

TEST_F(StreamLoops, SpeechRecognitionSplitsIntoRecordsWithRewrittenHeads)
{
    uint32_t q = 0;
    AudioStreamTask *t = Started(1, 1, 1, &q);
    ASSERT_NE(t, nullptr);
    // A malformed record, then 4 bytes whose stale length word would wrap a 32-bit check.
    std::vector<uint8_t> wrap = SpeechRecord(0, 0);
    const uint32_t huge = 0xFFFFFFF8u;
    memcpy(wrap.data() + 4, &huge, 4);
    Engine().streamPush(2, 1, 0, wrap.data(), static_cast<uint32_t>(wrap.size()));
    Engine().streamPush(2, 1, 0, wrap.data(), 4);
    const std::vector<uint8_t> rec = SpeechRecord(3000, 1, 0xCAFEF00Du);
    Engine().streamPush(2, 1, 0, rec.data(), static_cast<uint32_t>(rec.size()));
    std::vector<std::vector<uint8_t>> got;
    ASSERT_TRUE(vyra::test::WaitFor([&] {
        std::vector<uint8_t> b = TakeBuffer(q);
        if (!b.empty()) {
            got.push_back(std::move(b));
        }
        return got.size() == 3u;
    }));
    const uint32_t sizes[3] = {1280, 1280, 440};
    uint32_t at = 12;
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(got[i].size(), 12u + sizes[i]) << i;
        uint32_t n = 0;
        memcpy(&n, got[i].data() + 4, 4);
        EXPECT_EQ(n, sizes[i]);
        EXPECT_EQ(memcmp(got[i].data(), rec.data(), 4), 0);
        EXPECT_EQ(memcmp(got[i].data() + 8, rec.data() + 8, 4), 0);
        EXPECT_EQ(memcmp(got[i].data() + 12, rec.data() + at, sizes[i]), 0);
        at += sizes[i];
    }
    EXPECT_TRUE(TakeBuffer(q).empty());
    EXPECT_TRUE(TraceHas("AudASR len error, asr len:-8, len:12"));
    EXPECT_TRUE(TraceHas("AudASR len error, asr len:-1, len:4"));
    ASSERT_TRUE(WritesCounted(t, 3u));
    EXPECT_EQ(t->cnt.writeOk.load(), 3u);
}

TEST_F(StreamLoops, CommonInCountsTimeOutsThroughTheSleepSeamAndMovesData)
{
    SleeperScope seam;
    SteppedSleeper &s = SteppedSleeper::Get();
    uint32_t q = 0;
    // Its queue's writes wake it: it does not look every 10 ms.
    AudioStreamTask *t = IdlesInWholeWaits(
        0, &q, "audioserver receive timeout: chnl[1] type[rtp] usage[conf] direct[in] dataTimeoutCnt[1]");
    ASSERT_NE(t, nullptr);
    s.Free();
    uint8_t pkt[160];
    for (uint32_t i = 0; i < sizeof(pkt); ++i) {
        pkt[i] = static_cast<uint8_t>(i);
    }
    ASSERT_TRUE(PutBuffer(q, pkt, sizeof(pkt)));
    ASSERT_TRUE(vyra::test::WaitFor([] { return PipeWrites(1, 0, 1) == 1u; }));
    EXPECT_EQ(PipeWrite(1, 0, 1, 0), std::vector<uint8_t>(pkt, pkt + sizeof(pkt)));
    ASSERT_TRUE(WritesCounted(t, 1u));
    EXPECT_EQ(t->cnt.writeOk.load(), 1u);
    ASSERT_EQ(AudioStreamTaskStop(t), 0u);
    EXPECT_EQ(t->closed.load(), 1u);
}

// Without the seam an idle in loop sleeps until its own queue is written: a write into another
// queue brings it no notice, one into its queue does, and the data goes on to the engine.
TEST_F(StreamLoops, CommonInWakesForAWriteIntoItsQueue)
{
    uint32_t q = 0;
    AudioStreamTask *t = Started(0, 0, 0, &q);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(vyra::test::WaitFor([t] { return t->cnt.runTimes.load() >= 1u; }));
    const auto notices = [t] {
        std::lock_guard<std::mutex> lock(t->dataMu);
        return t->dataNotices;
    };
    const uint64_t before = notices();
    const uint32_t other = map_.Queue(8);
    ASSERT_EQ(OsShmAdvancedActivateQueue(other, 1), 0);
    uint8_t pkt[96] = {3};
    ASSERT_TRUE(PutBuffer(other, pkt, sizeof(pkt)));
    EXPECT_EQ(notices(), before);
    ASSERT_TRUE(PutBuffer(q, pkt, sizeof(pkt)));
    EXPECT_EQ(notices(), before + 1u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return PipeWrites(1, 0, 1) == 1u; }));
    EXPECT_EQ(PipeWrite(1, 0, 1, 0), std::vector<uint8_t>(pkt, pkt + sizeof(pkt)));
    ASSERT_EQ(AudioStreamTaskStop(t), 0u);
    EXPECT_EQ(t->closed.load(), 1u);
}

TEST_F(StreamLoops, ClosedGateMovesNothingUntilActivated)
{
    SleeperScope seam;
    SteppedSleeper &s = SteppedSleeper::Get();
    uint32_t q = 0;
    AudioStreamTask *t = Started(0, 0, 0, &q);
    ASSERT_NE(t, nullptr);
    s.Hold(0);
    uint8_t off = 0;
    ASSERT_EQ(AudioStreamTaskCtrl(t, 2, &off), 0u);
    s.Grant(3);
    ASSERT_TRUE(s.WaitCalls(1));
    uint8_t pkt[64] = {1};
    ASSERT_TRUE(PutBuffer(q, pkt, sizeof(pkt)));
    s.Hold(3);
    ASSERT_TRUE(s.WaitCalls(4));
    EXPECT_EQ(PipeWrites(1, 0, 1), 0u);
    EXPECT_EQ(t->cnt.readOk.load(), 0u);
    for (uint32_t us : s.Log()) {
        EXPECT_EQ(us, 10000u);
    }
    uint8_t on = 1;
    ASSERT_EQ(AudioStreamTaskCtrl(t, 2, &on), 0u);
    s.Free();
    ASSERT_TRUE(vyra::test::WaitFor([] { return PipeWrites(1, 0, 1) == 1u; }));
}

TEST_F(StreamLoops, CommonOutCopiesEngineReadsIntoTheQueue)
{
    uint32_t q = 0;
    AudioStreamTask *t = Started(0, 1, 0, &q);
    ASSERT_NE(t, nullptr);
    std::vector<uint8_t> frame(640);
    for (size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<uint8_t>(i * 3u);
    }
    Engine().streamPush(1, 1, 1, frame.data(), static_cast<uint32_t>(frame.size()));
    EXPECT_EQ(WaitTakeBuffer(q), frame);
    ASSERT_TRUE(WritesCounted(t, 1u));
    EXPECT_EQ(t->cnt.writeOk.load(), 1u);
    // The engine's callback path writes through the same gate.
    AudioStreamOutDataCallback(frame.data(), 160, t);
    EXPECT_EQ(TakeBuffer(q).size(), 160u);
    uint8_t off = 0;
    ASSERT_EQ(AudioStreamTaskCtrl(t, 2, &off), 0u);
    AudioStreamOutDataCallback(frame.data(), 160, t);
    EXPECT_TRUE(TakeBuffer(q).empty());
}

// An out loop hands each packet on and takes the next at once: it never yields its processor
// between two, which on a loaded machine put it behind every busy thread after each packet, so
// that it moved fewer packets a second than the engine made and the engine's stream dropped the
// rest (the share's sound then had holes and its delay grew).
TEST_F(StreamLoops, CommonOutNeverYieldsBetweenPackets)
{
    uint32_t q = 0;
    AudioStreamTask *t = Started(0, 1, 0, &q);
    ASSERT_NE(t, nullptr);
    g_dataThreadYields = 0;
    g_countYields = true;
    std::vector<uint8_t> frame(200, 0x33);
    for (int i = 0; i < 20; ++i) {
        Engine().streamPush(1, 1, 1, frame.data(), static_cast<uint32_t>(frame.size()));
        EXPECT_EQ(WaitTakeBuffer(q), frame) << "packet " << i;
    }
    g_countYields = false;
    ASSERT_TRUE(WritesCounted(t, 20u));
    EXPECT_EQ(t->cnt.writeOk.load(), 20u);
    EXPECT_EQ(g_dataThreadYields.load(), 0u) << "the out loop gave its processor away between packets";
    ASSERT_EQ(AudioStreamTaskStop(t), 0u);
}

// The writes into one queue, counted for the queue asked.
std::atomic<uint32_t> g_countedQueue{0};
std::atomic<uint32_t> g_queueWrites{0};
void CountQueueWrite(uint32_t queId)
{
    if (queId != 0u && queId == g_countedQueue.load()) {
        g_queueWrites.fetch_add(1u);
    }
}

// The packets the engine holds leave in one run of the out loop, every one and in their order,
// handed to the queue in one write (its reader, the send thread, hears of them once) and without
// a sleep between two: each sleep was a wake-up of its own for the loop, and each write one for
// the send thread, which on the same processor took it from the loop at once.
TEST_F(StreamLoops, CommonOutMovesTheEnginesPacketsInOneRunAndOneWrite)
{
    static const bool added = OsQueueAddWrittenWake(CountQueueWrite) == 0;
    ASSERT_TRUE(added);
    uint32_t q = 0;
    AudioStreamTask *t = Started(0, 1, 0, &q);
    ASSERT_NE(t, nullptr);
    // With the gate closed the loop reads nothing: the engine holds the whole run first.
    uint8_t off = 0, on = 1;
    ASSERT_EQ(AudioStreamTaskCtrl(t, 2, &off), 0u);
    constexpr int kPackets = 6;
    std::vector<std::vector<uint8_t>> sent;
    for (int i = 0; i < kPackets; ++i) {
        sent.emplace_back(120u + 20u * static_cast<uint32_t>(i), static_cast<uint8_t>(0x40 + i));
        Engine().streamPush(1, 1, 1, sent.back().data(), static_cast<uint32_t>(sent.back().size()));
    }
    g_countedQueue = q;
    g_queueWrites = 0;
    g_dataThreadZeroSleeps = 0;
    g_countYields = true;
    ASSERT_EQ(AudioStreamTaskCtrl(t, 2, &on), 0u);
    AudioStreamOutDataCallback(nullptr, 0u, t);
    ASSERT_TRUE(vyra::test::WaitFor([t] { return t->cnt.writeOk.load() >= static_cast<uint32_t>(kPackets); }));
    g_countYields = false;
    for (int i = 0; i < kPackets; ++i) {
        EXPECT_EQ(TakeBuffer(q), sent[static_cast<size_t>(i)]) << "packet " << i;
    }
    EXPECT_TRUE(TakeBuffer(q).empty());
    EXPECT_EQ(t->cnt.writeOk.load(), static_cast<uint32_t>(kPackets));
    EXPECT_EQ(g_queueWrites.load(), 1u) << "the run went to the queue in several writes";
    EXPECT_EQ(g_dataThreadZeroSleeps.load(), 0u) << "the out loop slept between packets";
    g_countedQueue = 0;
    ASSERT_EQ(AudioStreamTaskStop(t), 0u);
}

// A run the queue cannot take whole (fewer places than packets) is written packet by packet:
// what fits goes out in order, the rest is refused as a single write's would be.
TEST_F(StreamLoops, CommonOutRunTooLongForTheQueueGoesOutPacketByPacket)
{
    uint32_t q = 0;
    AudioStreamTask *t = Started(0, 1, 0, &q);
    ASSERT_NE(t, nullptr);
    uint8_t off = 0, on = 1;
    ASSERT_EQ(AudioStreamTaskCtrl(t, 2, &off), 0u);
    // The queue's eight buffers, six of them taken by packets nobody reads yet.
    std::vector<uint8_t> old(64, 0x11);
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(PutBuffer(q, old.data(), static_cast<uint32_t>(old.size())));
    }
    std::vector<std::vector<uint8_t>> sent;
    for (int i = 0; i < 4; ++i) {
        sent.emplace_back(100u + static_cast<uint32_t>(i), static_cast<uint8_t>(0x60 + i));
        Engine().streamPush(1, 1, 1, sent.back().data(), static_cast<uint32_t>(sent.back().size()));
    }
    ASSERT_EQ(AudioStreamTaskCtrl(t, 2, &on), 0u);
    AudioStreamOutDataCallback(nullptr, 0u, t);
    ASSERT_TRUE(vyra::test::WaitFor([t] { return t->cnt.readOk.load() >= 4u; }));
    ASSERT_TRUE(vyra::test::WaitFor([t] { return t->cnt.writeOk.load() >= 2u; }));
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(TakeBuffer(q), old) << "held packet " << i;
    }
    EXPECT_EQ(TakeBuffer(q), sent[0]);
    EXPECT_EQ(TakeBuffer(q), sent[1]);
    EXPECT_TRUE(TakeBuffer(q).empty());
    EXPECT_EQ(t->cnt.writeOk.load(), 2u);
    ASSERT_EQ(AudioStreamTaskStop(t), 0u);
}

// The in loop, carrying the room's sound to the engine, takes the next packet at once as the out
// loop does.
TEST_F(StreamLoops, CommonInNeverYieldsBetweenPackets)
{
    uint32_t q = 0;
    AudioStreamTask *t = Started(0, 0, 0, &q);
    ASSERT_NE(t, nullptr);
    g_dataThreadYields = 0;
    g_countYields = true;
    uint8_t pkt[160] = {7};
    for (uint32_t i = 0; i < 20; ++i) {
        ASSERT_TRUE(PutBuffer(q, pkt, sizeof(pkt)));
        ASSERT_TRUE(vyra::test::WaitFor([i] { return PipeWrites(1, 0, 1) == i + 1u; })) << "packet " << i;
    }
    g_countYields = false;
    ASSERT_TRUE(WritesCounted(t, 20u));
    EXPECT_EQ(t->cnt.writeOk.load(), 20u);
    EXPECT_EQ(g_dataThreadYields.load(), 0u) << "the in loop gave its processor away between packets";
    ASSERT_EQ(AudioStreamTaskStop(t), 0u);
}

// An out loop with nothing to read waits a second whole (one sleep, not one per 50 ms time-out:
// a still share's bursts come further apart than one) and counts the time-outs in it.
TEST_F(StreamLoops, CommonOutIdlesInOneWaitPerSecond)
{
    SleeperScope seam;
    uint32_t q = 0;
    AudioStreamTask *t = IdlesInWholeWaits(
        1, &q, "audioserver send timeout: chnl[1] type[rtp] usage[conf] direct[out] dataTimeoutCnt[1]");
    ASSERT_NE(t, nullptr);
    SteppedSleeper::Get().Free();
    ASSERT_EQ(AudioStreamTaskStop(t), 0u);
}

// A wait that data ends still counts the time-outs it lasted, in either direction: the packet
// that ended it clears the idle time only after they are counted.
TEST_F(StreamLoops, AnOutWaitThatDataEndedCountsItsTimeOuts)
{
    WaitEndedByData(1);
}

TEST_F(StreamLoops, AnInWaitThatDataEndedCountsItsTimeOuts)
{
    WaitEndedByData(0);
}

// Without the seam the idle loop sleeps until the engine's notice that data waits (its out-data
// callback without data), which moves nothing and counts nothing itself; the data then goes out,
// and the stop ends the wait.
TEST_F(StreamLoops, CommonOutWakesForTheEnginesNoticeOfData)
{
    uint32_t q = 0;
    AudioStreamTask *t = Started(0, 1, 0, &q);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(vyra::test::WaitFor([t] { return t->cnt.runTimes.load() >= 1u; }));
    const uint32_t rounds = t->cnt.runTimes.load();
    AudioStreamOutDataCallback(nullptr, 0u, t);
    EXPECT_EQ(t->cnt.readOk.load(), 0u);
    EXPECT_FALSE(TraceHas("streamTask->osStream is null"));
    ASSERT_TRUE(vyra::test::WaitFor([t, rounds] { return t->cnt.runTimes.load() > rounds; }));
    std::vector<uint8_t> frame(320, 0x5a);
    Engine().streamPush(1, 1, 1, frame.data(), static_cast<uint32_t>(frame.size()));
    AudioStreamOutDataCallback(nullptr, 0u, t);
    EXPECT_EQ(WaitTakeBuffer(q), frame);
    ASSERT_TRUE(WritesCounted(t, 1u));
    EXPECT_EQ(t->cnt.writeOk.load(), 1u);
    ASSERT_EQ(AudioStreamTaskStop(t), 0u);
    EXPECT_EQ(t->closed.load(), 1u);
}

TEST_F(StreamLoops, EngineRestartReopensThroughTheControlTaskAndSendsTheFourOptions)
{
    // The service's own control task: the data thread asks it to reopen, and the options it
    // posts travel on to the engine.
    ctrl_.reset();
    AudioCtrlRecorderCreate();
    const ScriptedEngineScript ok = ReadyScript();
    Engine().set(&ok);
    ctrl_.reset(new vyra::test::BusTask("AUDIOCTRL", 1024, AudioCtrlMsgHandler));
    ASSERT_EQ(ctrl_->RegResult(), OS_MSG_OK);
    uint32_t q = 0;
    AudioStreamTask *t = Started(0, 0, 0, &q);
    ASSERT_NE(t, nullptr);
    const uint16_t opts[4] = {AUD_SER_MSG_VOLUME_ENABLE, AUD_SER_MSG_SET_NETATE_MIN_RATE, AUD_SER_MSG_DOA_ENABLE,
                              AUD_SER_MSG_SER_SET_STREAM_HEAD_TYPE};
    const uint32_t values[4] = {1, 7, 1, 0};
    auto optionsSeen = [&] {
        std::vector<ScriptedEngineCall> seen;
        for (const ScriptedEngineCall &c : EngineCalls()) {
            for (uint16_t id : opts) {
                if (c.cmd == AudSerMsg2IAEMsg(id) && c.arg1 == t->portId) {
                    seen.push_back(c);
                }
            }
        }
        return seen;
    };
    ASSERT_TRUE(vyra::test::WaitFor([&] { return optionsSeen().size() == 4u; }));
    Engine().set(&ok);
    AudioStreamEngineDied();
    ASSERT_TRUE(vyra::test::WaitFor([&] { return optionsSeen().size() == 4u && t->reopen.load() == 0u; }));
    const std::vector<ScriptedEngineCall> seen = optionsSeen();
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(seen[i].cmd, AudSerMsg2IAEMsg(opts[i]));
        EXPECT_EQ(seen[i].arg2, values[i]);
    }
    uint32_t opens = 0;
    (void)PipeWrites(1, 0, 1, &opens);
    EXPECT_EQ(opens, 2u);
    EXPECT_EQ(t->cnt.reopenCnt.load(), 1u);
    // The reopened stream carries data again.
    uint8_t pkt[80] = {9};
    ASSERT_TRUE(PutBuffer(q, pkt, sizeof(pkt)));
    ASSERT_TRUE(vyra::test::WaitFor([] { return PipeWrites(1, 0, 1) == 1u; }));
    ASSERT_EQ(AudioStreamTaskStop(t), 0u);
    ReleaseStreams();
    ctrl_.reset();
    AudioCtrlRecorderDestroy();
}

// The pacing of speech synthesis against an injected clock: each chunk's sleep follows the
// allowance and the debt a slow engine write leaves.
std::atomic<uint64_t> g_paceNow{0};
std::vector<int64_t> g_paceCosts;
std::atomic<size_t> g_paceReads{0};
std::vector<uint32_t> g_paceSleeps;
uint64_t PaceClock()
{
    const size_t i = g_paceReads.fetch_add(1);
    if (i > 0 && i - 1 < g_paceCosts.size()) {
        g_paceNow.fetch_add(static_cast<uint64_t>(g_paceCosts[i - 1]));
    }
    return g_paceNow.load();
}
void PaceSleep(uint32_t us)
{
    g_paceSleeps.push_back(us);
    g_paceNow.fetch_add(us);
}

TEST_F(StreamLoops, SpeechSynthesisPacingFollowsAllowanceAndDebt)
{
    const uint32_t port = AudioStreamCreate(1, 0);
    AudioStreamTask *t = AudioGetStreamTask(1, 0, port);
    IAEStreamAttr attr;
    memset(&attr, 0, sizeof(attr));
    attr.type = 2;
    attr.channel = 1;
    t->iaeStream.store(AudEngineStreamOpen(&attr));
    t->taskRunning.store(1);
    // Write costs per chunk in microseconds: one slow chunk leaves a debt.
    g_paceCosts = {0, 300, 20000, 100, 0, 0, 9000, 0};
    g_paceReads.store(0);
    g_paceNow.store(1000000);
    g_paceSleeps.clear();
    AudStreamSetTimeSeam(PaceSleep, PaceClock);
    const std::vector<uint8_t> rec = SpeechRecord(8 * 256, 0);
    EXPECT_TRUE(AudTTSDataWritePro(t, rec.data(), static_cast<uint32_t>(rec.size())));
    AudStreamSetTimeSeam(nullptr, nullptr);
    t->taskRunning.store(0);
    // The rule, step by step: the elapsed time since the previous measurement plus the debt.
    std::vector<uint32_t> expected;
    int64_t allowance = 8000, debt = 0, lastSleep = 0;
    for (size_t i = 0; i < g_paceCosts.size(); ++i) {
        const int64_t elapsed = lastSleep + g_paceCosts[i] + debt;
        lastSleep = 0;
        if (allowance - elapsed >= 0) {
            lastSleep = allowance - elapsed;
            expected.push_back(static_cast<uint32_t>(lastSleep));
        }
        const int64_t used = std::min(allowance + 5000, elapsed);
        debt = elapsed - used;
        allowance = allowance + 5000 - used;
    }
    EXPECT_EQ(g_paceSleeps, expected);
    // Steady state is one chunk per 5 ms; the slow chunk's 20 ms are paid back by skipped sleeps.
    ASSERT_GE(expected.size(), 3u);
    EXPECT_EQ(expected[0], 8000u);
    EXPECT_EQ(PipeWrites(2, 0, 1), 8u);
    IAEStream *s = t->iaeStream.exchange(nullptr);
    (void)AudEngineStreamClose(s);
}


// Create, codec, start, stop and delete on one thread while the data threads run, another feeds
// them and a third marks engine restarts and reads the table: the sanitizers watch the sharing.
TEST_F(StreamLoops, CreateStartStopReleaseWhileLoopsRun)
{
    std::atomic<bool> done{false};
    std::atomic<uint32_t> inQueue{0};
    std::thread feeder([&] {
        uint8_t pkt[160] = {7};
        while (!done.load()) {
            const uint32_t q = inQueue.load();
            if (q != 0u) {
                (void)PutBuffer(q, pkt, sizeof(pkt));
            }
            Engine().streamPush(1, 1, 1, pkt, sizeof(pkt));
            (void)usleep(200);
        }
    });
    std::thread watcher([&] {
        char text[8192];
        while (!done.load()) {
            AudioStreamEngineDied();
            (void)AudioStreamUsingInfo(text, sizeof(text));
            uint32_t protocol = 0;
            AudDecProtocolTrans(0xAA000001u, &protocol);
            (void)usleep(500);
        }
    });
    for (int round = 0; round < 8; ++round) {
        uint32_t qIn = 0, qOut = 0;
        AudioStreamTask *in = Started(0, 0, 0, &qIn);
        AudioStreamTask *out = Started(0, 1, 0, &qOut);
        ASSERT_NE(in, nullptr);
        ASSERT_NE(out, nullptr);
        inQueue.store(qIn);
        const uint32_t seen = in->cnt.readOk.load();
        ASSERT_TRUE(vyra::test::WaitFor([&] { return in->cnt.readOk.load() > seen; }));
        inQueue.store(0);
        EXPECT_EQ(AudioStreamTaskStop(in), 0u);
        EXPECT_EQ(AudioStreamTaskStop(out), 0u);
        EXPECT_EQ(AudMsgProDeletePort(0, 0, in->portId), 0u);
        EXPECT_EQ(AudMsgProDeletePort(1, 0, out->portId), 0u);
        while (!TakeBuffer(qOut).empty()) {
        }
    }
    done.store(true);
    feeder.join();
    watcher.join();
    EXPECT_FALSE(AudStreamAnyOsStreamOpen());
}

}  // namespace
}  // namespace audsvc
