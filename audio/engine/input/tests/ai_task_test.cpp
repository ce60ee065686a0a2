// The input task AUDAI: its frame intake driven from real threads into the engine's real frame
// queues, its handlers, and the task itself on the real bus with a test input HAL loaded by name.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "aud_engine_msg.h"
#include "aud_msg_cpus.h"
#include "aud_msg_ids.h"
#include "audio_metrics.h"
#include "audm_xml_cfg.h"
#include "acm_resample.h"
#include "auds_aitask.h"
#include "auds_ultrasound.h"
#include "auds_ctrltask.h"
#include "auds_queue.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "iae_api.h"
#include "vyra_audio_monitor.h"
#include "vyra_test_paths.h"

using audtest::RecordingTask;

namespace {

constexpr uint32_t kOk = 0xF100u;

AcmQueMgr *Mgr()
{
    return AudGetSysQueMgr();
}

void Drain(uint32_t queue)
{
    (void)AcmQueClear(Mgr(), queue, __FILE__, __LINE__);
}

uint32_t Waiting(uint32_t queue)
{
    uint32_t err = 0;
    return AcmQueGetNodeNum(Mgr(), queue, &err);
}

// A HAL frame: channel c at byte offset c x 3072, as the HAL hands it over.
struct HalFrame {
    std::vector<uint8_t> data = std::vector<uint8_t>(3u * 3072u * 4u, 0u);
    AiPutFrameInfo info{};
    HalFrame(uint32_t port, uint32_t frameIdx, uint32_t rateIdx, uint32_t channels, uint32_t bytes)
    {
        info = {port, frameIdx, rateIdx, channels, bytes, data.data(), 0u};
    }
    int16_t *Plane16(uint32_t c) { return reinterpret_cast<int16_t *>(data.data() + c * 3072u); }
};

class AiIntake : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(AudsInitSysQue(), 0u);
        AudAiResetForTest();
        ASSERT_EQ(ultra_.RegResult(), 0u);
        ultra_.Start();
    }
    void TearDown() override
    {
        for (uint32_t q : {240u, 270u, 274u, 276u, 339u, 241u}) {
            Drain(q);
        }
        AudAiResetForTest();
    }
    RecordingTask ultra_{"AUDULTRASOUND", 256};
};

// A ramp of 10 ms frames on one port comes out as 8 ms nodes, every sample once, in order.
void RampThrough(uint32_t port, uint32_t channels, uint32_t rateIdx, uint32_t frames, std::atomic<uint32_t> *bad,
                 uint32_t frameIdx = 1u, uint32_t inLen = 480u, uint32_t outLen = 384u)
{
    const uint32_t queue = AudAiGetInputQueId(port);
    HalFrame f(port, frameIdx, rateIdx, channels, 2u);
    uint32_t next = 0;    // next ramp value put, per channel
    uint32_t expect = 0;  // next ramp value expected out
    for (uint32_t k = 0; k < frames; ++k) {
        for (uint32_t i = 0; i < inLen; ++i) {
            for (uint32_t c = 0; c < channels; ++c) {
                f.Plane16(c)[i] = static_cast<int16_t>((next + i) * (c + 1u));
            }
        }
        next += inLen;
        if (AIAdaptPutFrame(&f.info) != static_cast<int32_t>(kOk)) {
            bad->fetch_add(1);
        }
        uint32_t err = 0;
        while (AcmQueNode *n = AcmQueGet(Mgr(), queue, &err, __FILE__, __LINE__)) {
            const auto *s = static_cast<const int16_t *>(AcmQueNodePayload(n));
            if (n->samples != outLen || n->channels != channels) {
                bad->fetch_add(1);
            }
            for (uint32_t c = 0; c < channels; ++c) {
                for (uint32_t i = 0; i < outLen; ++i) {
                    if (s[c * outLen + i] != static_cast<int16_t>((expect + i) * (c + 1u))) {
                        bad->fetch_add(1);
                    }
                }
            }
            expect += outLen;
            (void)AcmQueReturn(Mgr(), n, __FILE__, __LINE__);
        }
    }
    // 1000 frames of 480 are exactly 1250 frames of 384 (and 1250 of 384 are 1000 of 480).
    if (expect != next) {
        bad->fetch_add(1);
    }
}

TEST_F(AiIntake, TenMsFramesBecomeWorkingFramesWithoutLossFromTwoThreads)
{
    ASSERT_EQ(AIAdaptAIMapConctrl(0u, 0u, 1u), 0);   // MIC1, mono
    ASSERT_EQ(AIAdaptAIMapConctrl(32u, 0u, 1u), 0);  // TRS1, stereo
    std::atomic<uint32_t> bad{0};
    std::thread a([&bad] { RampThrough(0u, 1u, 5u, 1000u, &bad); });
    std::thread b([&bad] { RampThrough(32u, 2u, 5u, 1000u, &bad); });
    a.join();
    b.join();
    EXPECT_EQ(bad.load(), 0u);
}

// With a 10 ms working frame, 8 ms frames of three channels are gathered with a remainder of up
// to 383 samples per channel: nothing is lost either.
TEST_F(AiIntake, EightMsFramesOfThreeChannelsIntoTenMsWorkingFrames)
{
    AudSerMsg m = {};
    m.udwTaskID = 3u;
    m.uwMsgID = AUD_MSG_SET_SAMPLERATE_AND_FRAMELEN;
    m.sdwParam1 = 5;
    m.sdwParam2 = 1;
    AudAIProCtrlTaskMsg(&m);
    ASSERT_EQ(AudAiGetFrameLen(), 480u);
    ASSERT_EQ(AIAdaptAIMapConctrl(35u, 0u, 1u), 0);
    std::atomic<uint32_t> bad{0};
    RampThrough(35u, 3u, 5u, 1250u, &bad, 0u, 384u, 480u);
    EXPECT_EQ(bad.load(), 0u);
    Drain(273u);
}

TEST_F(AiIntake, FourTenMsFramesGiveFiveWorkingFrames)
{
    ASSERT_EQ(AIAdaptAIMapConctrl(0u, 0u, 1u), 0);
    HalFrame f(0u, 1u, 5u, 1u, 2u);
    const uint32_t counts[4] = {1u, 2u, 3u, 5u};
    for (uint32_t k = 0; k < 4u; ++k) {
        ASSERT_EQ(AIAdaptPutFrame(&f.info), static_cast<int32_t>(kOk));
        EXPECT_EQ(Waiting(240u), counts[k]) << "after frame " << k;
    }
}


// 44.1 and 16 kHz ports arrive at 48 kHz with their tone where it was; a rate change on the same
// port gets a new converter.
TEST_F(AiIntake, ResampledPortsKeepTheirToneAndARateChangeRecreatesTheConverter)
{
    ASSERT_EQ(AIAdaptAIMapConctrl(0u, 0u, 1u), 0);
    struct Case {
        uint32_t rateIdx;
        double hz;
        uint32_t channels;
    };
    // One port (TRS1) throughout: the rate changes, then the channel count at the same rate.
    ASSERT_EQ(AIAdaptAIMapConctrl(32u, 0u, 1u), 0);
    for (Case c : {Case{4u, 44100.0, 1u}, Case{1u, 16000.0, 1u}, Case{4u, 44100.0, 1u}, Case{4u, 44100.0, 2u}}) {
        const uint32_t port = 32u;
        const uint32_t queue = AudAiGetInputQueId(port);
        Drain(queue);
        HalFrame f(port, 1u, c.rateIdx, c.channels, 2u);
        const uint32_t n = static_cast<uint32_t>(c.hz / 100.0);
        std::vector<int16_t> out;
        uint32_t t = 0;
        for (uint32_t k = 0; k < 40u; ++k) {
            for (uint32_t i = 0; i < n; ++i, ++t) {
                for (uint32_t ch = 0; ch < c.channels; ++ch) {
                    f.Plane16(ch)[i] = static_cast<int16_t>(10000.0 * std::sin(2.0 * M_PI * 1000.0 * t / c.hz));
                }
            }
            if (AIAdaptPutFrame(&f.info) != static_cast<int32_t>(kOk)) {
                for (const audtest::LogLine &l : audtest::LogLines()) {
                    printf("%s\n", l.text.c_str());
                }
                FAIL() << "rate " << c.rateIdx << " frame " << k;
            }
            uint32_t err = 0;
            while (AcmQueNode *node = AcmQueGet(Mgr(), queue, &err, __FILE__, __LINE__)) {
                const auto *s = static_cast<const int16_t *>(AcmQueNodePayload(node));
                out.insert(out.end(), s, s + node->samples);  // the first channel
                (void)AcmQueReturn(Mgr(), node, __FILE__, __LINE__);
            }
        }
        ASSERT_GE(out.size(), 384u * 45u);
        // The same tone through the converter alone, in the same blocks: the anchor.
        AcmSrc *src = AcmSrc_Create(1u, c.rateIdx, 5u, 10u, 2u);
        ASSERT_NE(src, nullptr);
        std::vector<int16_t> ref;
        std::vector<int16_t> block(n);
        for (uint32_t k = 0, u = 0; k < 40u; ++k) {
            for (uint32_t i = 0; i < n; ++i, ++u) {
                block[i] = static_cast<int16_t>(10000.0 * std::sin(2.0 * M_PI * 1000.0 * u / c.hz));
            }
            void *o = nullptr;
            uint32_t m = 0;
            ASSERT_EQ(AcmSrc_Process(src, block.data(), n, 1u, c.rateIdx, &o, &m, 5u), 0u);
            ref.insert(ref.end(), static_cast<int16_t *>(o), static_cast<int16_t *>(o) + m);
        }
        AcmSrc_Delete(src);
        const size_t len = std::min(out.size(), ref.size());
        std::vector<int16_t> tail(out.begin() + 1920, out.begin() + static_cast<long>(len));
        std::vector<int16_t> refTail(ref.begin() + 1920, ref.begin() + static_cast<long>(len));
        const double at1k = std::sqrt(audio_metrics::Goertzel(tail.data(), tail.size(), 1000.0, 48000));
        const double at2k = std::sqrt(audio_metrics::Goertzel(tail.data(), tail.size(), 2000.0, 48000));
        const double ref1k = std::sqrt(audio_metrics::Goertzel(refTail.data(), refTail.size(), 1000.0, 48000));
        printf("rate %.0f Hz, %u ch: 1 kHz through the intake %.0f (THD+N %.1f dB), through the converter alone %.0f "
               "(THD+N %.1f dB); 2 kHz %.1f\n",
               c.hz, c.channels, at1k, audio_metrics::ThdN(tail.data(), tail.size(), 1000.0, 48000), ref1k, audio_metrics::ThdN(refTail.data(), refTail.size(), 1000.0, 48000), at2k);
        EXPECT_NEAR(at1k, ref1k, ref1k * 0.01);
        EXPECT_GT(at1k, 5000.0);
        EXPECT_LT(at2k, at1k / 100.0);
        // Sample for sample what the converter gives, cut into working frames.
        EXPECT_TRUE(std::equal(refTail.begin(), refTail.end(), tail.begin()));
    }
}

TEST_F(AiIntake, ValidationRefusesWhatWouldOverrunAndUnusedPortsAreSilent)
{
    for (uint32_t p : {0u, 32u, 45u, 47u}) {
        ASSERT_EQ(AIAdaptAIMapConctrl(p, 0u, 1u), 0);
    }
    struct Case {
        uint32_t port, frameIdx, rateIdx, channels, bytes;
        bool nullData;
        uint32_t code;
    };
    const Case cases[] = {
        {0, 1, 5, 1, 2, false, kOk},
        {109, 1, 5, 1, 2, false, 0xF104},
        {1, 1, 5, 1, 2, false, 0xF101},   // MIC2 not in use
        {0, 3, 5, 1, 2, false, 0xF104},
        {0, 1, 8, 1, 2, false, 0xF104},
        {0, 1, 5, 7, 4, false, 0xF104},   // 7 x 480 x 4 bytes would overrun the work buffer
        {0, 1, 5, 4, 2, false, 0xF104},
        {0, 1, 5, 0, 2, false, 0xF104},
        {0, 1, 5, 1, 3, false, 0xF104},
        {0, 1, 5, 1, 5, false, 0xF104},
        {0, 2, 5, 1, 2, false, 0xF104},   // a frame of no samples
        {0, 1, 5, 1, 2, true, 0xF104},
        {47, 0, 5, 2, 4, false, 0xF105},  // stereo 4-byte working frame: more than a 10 ms node holds
        {47, 0, 5, 2, 2, false, kOk},
        {0, 1, 4, 1, 4, false, 0xF104},   // 4-byte samples need no converter
    };
    for (const Case &c : cases) {
        HalFrame f(c.port, c.frameIdx, c.rateIdx, c.channels, c.bytes);
        if (c.nullData) {
            f.info.data = nullptr;
        }
        EXPECT_EQ(static_cast<uint32_t>(AIAdaptPutFrame(&f.info)), c.code)
            << "port " << c.port << " frame " << c.frameIdx << " rate " << c.rateIdx << " ch " << c.channels
            << " bytes " << c.bytes;
    }
    EXPECT_EQ(AIAdaptPutFrame(nullptr), 0xF103);
    EXPECT_EQ(Waiting(AudAiGetInputQueId(1u)), 0u);
}

TEST_F(AiIntake, HdmiQueuesKeepAtMostFiveAndDropTheRestSilently)
{
    ASSERT_EQ(AIAdaptAIMapConctrl(45u, 0u, 1u), 0);
    HalFrame f(45u, 0u, 5u, 2u, 2u);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(AIAdaptPutFrame(&f.info), static_cast<int32_t>(kOk));
    }
    EXPECT_EQ(Waiting(274u), 5u);
}

TEST_F(AiIntake, UltrasoundMicrophoneFramesFollowTheDetectorSwitches)
{
    ASSERT_EQ(AIAdaptAIMapConctrl(60u, 0u, 1u), 0);
    HalFrame f(60u, 0u, 5u, 1u, 2u);
    ASSERT_EQ(AIAdaptPutFrame(&f.info), static_cast<int32_t>(kOk));
    EXPECT_EQ(Waiting(339u), 0u);
    AudAiGetUltraSwitch()->inspectActive.store(1u);
    ASSERT_EQ(AIAdaptPutFrame(&f.info), static_cast<int32_t>(kOk));
    EXPECT_EQ(Waiting(339u), 1u);
    ASSERT_TRUE(ultra_.WaitCount(1));
    std::vector<audtest::Received> got = ultra_.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg.uwMsgID, 1280u);
    EXPECT_EQ(got[0].msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDAI));
    AudAiGetUltraSwitch()->inspectActive.store(0u);

    // The ultrasound task's own scan asks for the frames as well.
    AudsUltraGetInfo()->scanActive.store(1u);
    ASSERT_EQ(AIAdaptPutFrame(&f.info), static_cast<int32_t>(kOk));
    ASSERT_TRUE(ultra_.WaitCount(1));
    EXPECT_EQ(ultra_.Take().size(), 1u);
    AudsUltraGetInfo()->scanActive.store(0u);
    ASSERT_EQ(AIAdaptPutFrame(&f.info), static_cast<int32_t>(kOk));
    EXPECT_EQ(Waiting(339u), 0u) << "without a switch the frames are cleared";
}

// What the ultrasound task has not taken yet fills its queue (16 frames): the frames after are
// lost at the intake, which says so where it happens with the count so far, on the first loss and
// then once in a second of frames; a pool run dry the same.
TEST_F(AiIntake, FramesLostAtTheIntakeAreLoggedThereOnceASecond)
{
    ASSERT_EQ(AIAdaptAIMapConctrl(60u, 0u, 1u), 0);
    AudAiGetUltraSwitch()->inspectActive.store(1u);
    HalFrame f(60u, 0u, 5u, 1u, 2u);
    uint32_t refused = 0;
    for (int k = 0; k < 16 + 100; ++k) {
        if (AIAdaptPutFrame(&f.info) != static_cast<int32_t>(kOk)) {
            ++refused;
        }
    }
    EXPECT_EQ(Waiting(339u), 16u);
    EXPECT_EQ(refused, 100u);
    ASSERT_TRUE(audtest::WaitLogHas("Auds", "[AIAdaptPutFrame]port[60] frame lost: queue[339] full, 100 lost so far"));
    size_t lines = 0;
    for (const audtest::LogLine &l : audtest::LogLines()) {
        lines += l.text.find("port[60] frame lost: queue[339] full") != std::string::npos ? 1u : 0u;
    }
    EXPECT_EQ(lines, 2u);
    EXPECT_TRUE(audtest::LogHas("Auds", "port[60] frame lost: queue[339] full, 1 lost so far"));

    Drain(339u);
    std::vector<AcmQueNode *> held;
    uint32_t err = 0;
    while (AcmQueNode *n = AcmQueGet(Mgr(), 399u, &err, __FILE__, __LINE__)) {
        held.push_back(n);
    }
    EXPECT_EQ(AIAdaptPutFrame(&f.info), 0xF105);
    for (AcmQueNode *n : held) {
        (void)AcmQueReturn(Mgr(), n, __FILE__, __LINE__);
    }
    EXPECT_TRUE(audtest::WaitLogHas("Auds", "port[60] frame lost: the 10 ms pool has no node, 1 lost so far"));
    AudAiGetUltraSwitch()->inspectActive.store(0u);
}

namespace {

// What the step's task saw of the share's queue each time a frame drove it: the nodes it found
// (taken as they come) against the drives so far.
struct DriveWatch {
    std::mutex mu;
    std::condition_variable cv;
    uint32_t drives = 0;
    uint32_t taken = 0;
    uint32_t early = 0;  // drives that came before their frame was in the queue
};
DriveWatch *g_watch = nullptr;

int WatchDrive(TagMsgBlock *)
{
    uint32_t err = 0;
    uint32_t found = 0;
    while (AcmQueNode *n = AcmQueGet(Mgr(), Q_AI_SHARE_F, &err, __FILE__, __LINE__)) {
        ++found;
        (void)AcmQueReturn(Mgr(), n, __FILE__, __LINE__);
    }
    std::lock_guard<std::mutex> lock(g_watch->mu);
    g_watch->drives++;
    g_watch->taken += found;
    g_watch->early += g_watch->taken < g_watch->drives ? 1u : 0u;
    g_watch->cv.notify_all();
    return 0;
}

uint32_t ThisCpuOnly(uint32_t *ids, uint32_t max)
{
    if (max == 0u) {
        return 0u;
    }
    ids[0] = 0u;
    return 1u;
}

// Pins the calling thread to one processor.
bool PinTo(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return pthread_setaffinity_np(pthread_self(), sizeof(set), &set) == 0;
}

}  // namespace

// A frame of a driving device is in its port's queue before the step it drives is asked for, at
// the working frame length (posted as it is) and at another (cut into working frames), so the
// step never looks for a frame still on its way. Each frame is put at idle priority on the step
// task's processor: the task, woken by the drive, takes the processor from the put at once.
TEST_F(AiIntake, AFrameIsInItsQueueBeforeTheStepItDrives)
{
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    int cpu = 0;
    while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed)) {
        ++cpu;
    }
    ASSERT_LT(cpu, CPU_SETSIZE);
    AudMsgCpuReaders readers = {};
    readers.configCpus = ThisCpuOnly;  // drives go to this processor's AUDAI
    AudMsgUpdateCpuReaders(&readers);
    DriveWatch watch;
    g_watch = &watch;
    // The task and the readers end however the test does.
    struct TaskEnd {
        std::thread thread;
        ~TaskEnd()
        {
            (void)OsMsgUnregTask(nullptr, 0, "AUDAI");
            if (thread.joinable()) {
                thread.join();
            }
            g_watch = nullptr;
            AudMsgSetCpuReaders(nullptr);
            Drain(Q_AI_SHARE_F);
        }
    } task;
    ASSERT_EQ(OsMsgRegTask("AUDAI", 1024, WatchDrive), 0u);
    task.thread = std::thread([cpu] {
        (void)PinTo(cpu);
        (void)OsMsgTaskRoutineByName("AUDAI");
    });
    ASSERT_EQ(AIAdaptAIMapConctrl(AUDIO_INPORT_SHARE, 0u, 1u), 0);
    struct Case {
        const char *what;
        uint32_t frameIdx;
        uint32_t rateIdx;
    };
    const Case cases[] = {{"8 ms at 48 kHz", 0u, 5u}, {"10 ms at 44.1 kHz", 1u, 4u}};
    for (const Case &c : cases) {
        HalFrame f(AUDIO_INPORT_SHARE, c.frameIdx, c.rateIdx, 2u, 2u);
        f.info.isDriver = 1u;
        uint32_t earlyBefore = 0;
        uint32_t drivesBefore = 0;
        {
            std::lock_guard<std::mutex> lock(watch.mu);
            earlyBefore = watch.early;
            drivesBefore = watch.drives;
        }
        for (uint32_t k = 0; k < 20u; ++k) {
            // Each frame from a capture thread of its own, at idle priority only for its put.
            int32_t put = -1;
            std::thread capture([&] {
                sched_param idle{};
                if (PinTo(cpu) && pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle) == 0) {
                    put = AIAdaptPutFrame(&f.info);
                }
            });
            capture.join();
            ASSERT_EQ(put, static_cast<int32_t>(kOk)) << c.what;
            // Every working frame posted so far has had its drive before the next frame comes.
            std::unique_lock<std::mutex> lock(watch.mu);
            ASSERT_TRUE(watch.cv.wait_for(lock, std::chrono::seconds(30), [&] {
                return watch.drives == watch.taken + Waiting(Q_AI_SHARE_F);
            })) << c.what;
        }
        std::lock_guard<std::mutex> lock(watch.mu);
        EXPECT_EQ(watch.early - earlyBefore, 0u) << c.what << ": drives before their frame";
        std::printf("%s: %u drives, %u of them before their frame\n", c.what, watch.drives - drivesBefore,
                    watch.early - earlyBefore);
    }
}

TEST_F(AiIntake, PortTableRowsAndMapSwitches)
{
    const AudAiInputInfo *t = AudAiGetInputInfoTable();
    struct Row {
        uint32_t port, number, inQue, amQue, aoQue, equip, chnnl, bitSize;
    };
    const Row rows[] = {
        {0, 0, 240, 407, 87, 0, 1, 0},      {23, 23, 263, 407, 110, 23, 1, 0}, {29, 29, 269, 407, 116, 29, 1, 0},
        {30, 30, 337, 42, 407, 30, 1, 0},   {33, 33, 271, 407, 407, 34, 2, 0}, {44, 44, 286, 407, 125, 48, 1, 0},
        {46, 46, 275, 29, 129, 52, 2, 2},   {49, 49, 287, 38, 138, 58, 2, 2},  {56, 56, 332, 35, 145, 71, 2, 2},
        {60, 60, 339, 407, 407, 79, 1, 0},  {62, 68, 407, 24, 407, 82, 2, 0},  {63, 0, 407, 407, 407, 0, 0, 0},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(t[r.port].port, r.number) << r.port;
        EXPECT_EQ(t[r.port].inQue, r.inQue) << r.port;
        EXPECT_EQ(t[r.port].amQue, r.amQue) << r.port;
        EXPECT_EQ(t[r.port].aoQue, r.aoQue) << r.port;
        EXPECT_EQ(AudAiGetInputMapId(r.port), r.equip) << r.port;
        EXPECT_EQ(t[r.port].chnnl.load(), r.chnnl) << r.port;
        EXPECT_EQ(t[r.port].bitSize.load(), r.bitSize) << r.port;
    }
    EXPECT_EQ(t[49].bUsed.load(), 1u);
    EXPECT_EQ(t[49].toAo.load(), 1u);
    EXPECT_EQ(AudAiGetInputMapId(109u), 180u);
    EXPECT_EQ(AudAiGetAuxPortId(), 58u);
    EXPECT_EQ(AIAdaptAIMapConctrl(109u, 0u, 1u), 1);
    EXPECT_EQ(AIAdaptAIMapConctrl(5u, 3u, 1u), 0);
    EXPECT_EQ(t[5].bUsed.load(), 0u);
    EXPECT_EQ(AIAdaptAIMapConctrl(5u, 1u, 1u), 0);
    EXPECT_EQ(t[5].toAm.load(), 1u);
}

// ---- The task on the bus with the test HAL -------------------------------------------------

struct Hal {
    void *lib = nullptr;
    uint32_t (*count)(void) = nullptr;
    uint32_t (*at)(uint32_t, uint32_t *, uint32_t *) = nullptr;
    uint32_t (*sco)(void) = nullptr;
    uint32_t (*table)(AiAdaptCallbackTable *) = nullptr;
    explicit Hal(const char *path)
    {
        lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (lib != nullptr) {
            count = reinterpret_cast<uint32_t (*)(void)>(dlsym(lib, "TestHalCmdCount"));
            at = reinterpret_cast<uint32_t (*)(uint32_t, uint32_t *, uint32_t *)>(dlsym(lib, "TestHalCmdAt"));
            sco = reinterpret_cast<uint32_t (*)(void)>(dlsym(lib, "TestHalSco"));
            table = reinterpret_cast<uint32_t (*)(AiAdaptCallbackTable *)>(dlsym(lib, "TestHalTable"));
        }
    }
    ~Hal()
    {
        if (lib != nullptr) {
            dlclose(lib);
        }
    }
    std::vector<std::pair<uint32_t, uint32_t>> Cmds() const
    {
        std::vector<std::pair<uint32_t, uint32_t>> v;
        for (uint32_t i = 0; i < count(); ++i) {
            uint32_t c = 0, w = 0;
            (void)at(i, &c, &w);
            v.emplace_back(c, w);
        }
        return v;
    }
};

struct EventLog {
    std::mutex mu;
    std::vector<IAEEvent> events;
    std::vector<std::string> texts;
    static void Cb(const IAEEvent *ev, void *ctx)
    {
        auto *self = static_cast<EventLog *>(ctx);
        std::lock_guard<std::mutex> lock(self->mu);
        self->events.push_back(*ev);
        self->texts.emplace_back(ev->data != nullptr ? std::string(static_cast<const char *>(ev->data), ev->dataLen)
                                                     : std::string());
    }
};

class AiTask : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(AudsInitSysQue(), 0u);
        AudAiResetForTest();
        // One processor runs the codecs and the voice processing, as on this client.
        AudsGetCtrlTaskInfo()->isCodecCpu = 1u;
        AudsGetCtrlTaskInfo()->is3ACpu = 1u;
        for (RecordingTask *t : {&ctrl_, &mctrl_, &am_, &maec_}) {
            ASSERT_EQ(t->RegResult(), 0u);
            t->Start();
        }
        (void)IAESubscribe(&EventLog::Cb, &events_);
    }
    void TearDown() override
    {
        Stop();
        (void)IAESubscribe(nullptr, nullptr);
        void *none[2] = {nullptr, nullptr};
        (void)AudSetHalLibHandle(none);
        AudmXmlLoaderCfg()->sclient = 0;
        AudAiResetForTest();
    }
    Hal &Start(const char *path)
    {
        hal_.reset(new Hal(path));
        StartWith(*hal_);
        return *hal_;
    }
    void StartWith(Hal &hal)
    {
        ASSERT_NE(hal.lib, nullptr) << dlerror();
        void *pair[2] = {hal.lib, nullptr};
        ASSERT_EQ(AudSetHalLibHandle(pair), 0);
        ASSERT_EQ(OsMsgRegTask("AUDAI", 1024, AudAIMsgHandler), 0u);
        AudsGetTaskInfo()->isInit[TASKIDX_AUDCTRL].store(1u);
        AudsGetTaskInfo()->isInit[TASKIDX_AUDAI].store(0u);
        task_ = std::thread([] { (void)AudAITaskEntry(nullptr); });
        // The task is up once it set its initialised flag.
        while (AudsGetTaskInfo()->isInit[TASKIDX_AUDAI].load() == 0u) {
            std::this_thread::yield();
        }
    }
    void Stop()
    {
        if (task_.joinable()) {
            (void)OsMsgUnregTask(nullptr, 0, "AUDAI");
            task_.join();
        }
    }
    static uint32_t ToAi(uint32_t src, uint16_t id, intptr_t p1 = 0, int32_t p2 = 0)
    {
        AudSerMsg m = {};
        m.uwMsgID = id;
        m.sdwParam1 = p1;
        m.sdwParam2 = p2;
        return AudsTransferMsg(src, TASKIDX_AUDAI, &m, 0u);
    }
    // Runs one step and waits until it is done (its drive message to AUDAM).
    void StepAndWait()
    {
        ASSERT_EQ(ToAi(TASKIDX_AUDHALAI, 2806u, 0, 7), 0u);
        for (;;) {
            ASSERT_TRUE(am_.WaitCount(1));
            for (const audtest::Received &r : am_.Take()) {
                if (r.msg.uwMsgID == AUD_MSG_AM_PRO_DATA_TIMER) {
                    return;
                }
            }
        }
    }
    // A control message the task handled: a volume-switch round trip after it.
    static size_t Count(const char *text)
    {
        size_t n = 0;
        for (const audtest::LogLine &l : audtest::LogLines()) {
            n += l.text.find(text) != std::string::npos ? 1u : 0u;
        }
        return n;
    }
    void Sync()
    {
        const char *done = "Set Set VolInfo Switch Success!";
        const size_t before = Count(done);
        ASSERT_EQ(ToAi(TASKIDX_AUDCTRL, 1218u, 0, 0), 0u);
        while (Count(done) == before) {
            std::this_thread::yield();
        }
    }

    RecordingTask ctrl_{"AUDCTRL", 1024};
    RecordingTask mctrl_{"AUDMCTRL", 1024};
    RecordingTask am_{"AUDAM", 1024};
    RecordingTask maec_{"AUDMAEC", 1024};
    EventLog events_;
    std::unique_ptr<Hal> hal_;  // closed only after the task ended
    std::thread task_;
};

TEST_F(AiTask, BindsTheHalInOrderAndAcknowledgesTheQuit)
{
    Hal &hal = Start(AI_TEST_HAL_LIBRARY);
    std::vector<std::pair<uint32_t, uint32_t>> cmds = hal.Cmds();
    ASSERT_FALSE(cmds.empty());
    EXPECT_EQ(cmds[0].first, 0u);
    EXPECT_EQ(hal.sco(), 1u);
    AiAdaptCallbackTable t = {};
    ASSERT_EQ(hal.table(&t), 1u);
    EXPECT_EQ(t.putFrameFunc, &AIAdaptPutFrame);
    EXPECT_EQ(t.driveAIFunc, &AIAdaptDriveAI);
    EXPECT_EQ(t.reserved2, nullptr);
    EXPECT_EQ(t.setAIMapFunc, &AIAdaptAIMapConctrl);
    EXPECT_NE(t.logFunc, nullptr);
    EXPECT_EQ(t.setUsbMicCardFunc, &AudSetUsbMicCardId);
    EXPECT_EQ(t.capDataFunc, &AudAiCapRcvData);
    ASSERT_EQ(ToAi(TASKIDX_AUDCTRL, 1001u), 0u);
    for (;;) {
        ASSERT_TRUE(ctrl_.WaitCount(1));
        bool acked = false;
        for (const audtest::Received &r : ctrl_.Take()) {
            if (r.msg.uwMsgID == AUD_MSG_QUIT_ACK) {
                EXPECT_EQ(r.msg.sdwParam1, 4);
                EXPECT_EQ(r.msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDAI));
                acked = true;
            }
        }
        if (acked) {
            break;
        }
    }
    Stop();
    cmds = hal.Cmds();
    EXPECT_EQ(cmds.back().first, 1u);  // the HAL is stopped at the end
}

TEST_F(AiTask, StartsWithoutTheHalCommandEntryAndStillServesControlMessages)
{
    (void)Start(AI_TEST_HAL_NOCMD_LIBRARY);
    EXPECT_TRUE(audtest::LogHas("Auds", "Aud AI Hal Adapt Init Failed!"));
    Sync();
    audtest::ClearLog();
    Stop();
    EXPECT_TRUE(audtest::LogHas("Auds", "g_stAIProInfo.aiAdaptCMDControlFunc"));
}

TEST_F(AiTask, DispatchBySenderAndId)
{
    (void)Start(AI_TEST_HAL_LIBRARY);
    struct Case {
        uint32_t src;
        uint16_t id;
        const char *line;  // null: no line from the dispatch
    };
    const Case cases[] = {
        {TASKIDX_AUDCTRL, 2026u, "AI Task Rcv Set work mode Msg!"},
        {TASKIDX_MCMSG, 2502u, "AudAISetAIInputDev enAIInputDev"},
        {TASKIDX_MSC, 1271u, "Set line in type ismic"},
        {TASKIDX_AUDULTRASOUND, 1208u, "AI Task Rcv Set Local Mic Mute Msg!"},
        {TASKIDX_AUDAI, 1217u, "Set LineIn Mode<"},
        {TASKIDX_AUDCTRL, 3999u, "UnSupport Msg, Enc Pro Failed! MsgID[0xf9f]"},
        {TASKIDX_AUDHALAI, 2807u, "UnSupport Msg, MsgID[0xaf7]"},
        {TASKIDX_AUDAO, 2026u, "error msg. udwTaskID[5] uwMsgID[2026]."},
        {TASKIDX_AUDCTRL, 1224u, nullptr},
        {TASKIDX_AUDCTRL, 1206u, nullptr},
        {TASKIDX_AUDCTRL, 3505u, nullptr},
        {TASKIDX_AUDCTRL, 1210u, nullptr},
    };
    for (const Case &c : cases) {
        audtest::ClearLog();
        ASSERT_EQ(ToAi(c.src, c.id, 0, 0), 0u);
        Sync();
        if (c.line != nullptr) {
            EXPECT_TRUE(audtest::LogHas("Auds", c.line)) << c.src << " " << c.id;
        } else {
            EXPECT_FALSE(audtest::LogHas("Auds", "UnSupport")) << c.id;
        }
    }
}

// A plain message whose words look like an address and the length of a record is no record: the
// handlers that take data leave it alone.
TEST_F(AiTask, PlainMessagesNeverPassForDataMessages)
{
    (void)Start(AI_TEST_HAL_LIBRARY);
    struct Case {
        uint16_t id;
        int32_t len;
    };
    for (Case c : {Case{2864, 24}, Case{2831, 8}, Case{2832, 24}, Case{1230, 11}, Case{1244, 0}}) {
        const int32_t len = c.len != 0 ? c.len : static_cast<int32_t>(sizeof(AudMonitEventInfo));
        ASSERT_EQ(ToAi(TASKIDX_AUDCTRL, c.id, 0x1000, len), 0u);
    }
    Sync();  // still alive
    EXPECT_TRUE(audtest::LogHas("Auds", "Received NULL rcvData in AudAIProcMonitEventMsg"));
}

// Step processing: a MIC1 frame put through the HAL's own callback reaches the output matrix
// queue gained, cleared or not at all by the port's switches.
TEST_F(AiTask, StepGainsKeysMuteAndRoutesToTheOutputMatrix)
{
    AudmXmlLoaderCfg()->sclient = 1;
    Hal &hal = Start(AI_TEST_HAL_LIBRARY);
    AiAdaptCallbackTable t = {};
    ASSERT_EQ(hal.table(&t), 1u);
    struct Case {
        uint32_t used, toAo, key, gainDb, waiting;
        int16_t expect;  // first sample out; -1 nothing sent
    };
    const Case cases[] = {
        {1, 1, 1, 0, 0, 1000},  {1, 1, 1, 6, 0, 1995}, {1, 1, 0, 0, 0, 0},   {1, 0, 1, 0, 0, -1},
        {1, 1, 1, 0, 3, 1000},  {1, 1, 1, 0, 4, -1},   {1, 1, 1, 20, 0, 3981},
    };
    for (const Case &c : cases) {
        Drain(87u);
        Drain(240u);
        ASSERT_EQ(t.setAIMapFunc(0u, 0u, c.used), 0);
        ASSERT_EQ(t.setAIMapFunc(0u, 2u, c.toAo), 0);
        ASSERT_EQ(ToAi(TASKIDX_AUDCTRL, 1264u, 0, static_cast<int32_t>(c.key)), 0u);
        ASSERT_EQ(ToAi(TASKIDX_AUDCTRL, 1013u, 0, static_cast<int32_t>(c.gainDb)), 0u);
        HalFrame f(0u, 0u, 5u, 1u, 2u);
        for (uint32_t i = 0; i < 384u; ++i) {
            f.Plane16(0)[i] = 1000;
        }
        ASSERT_EQ(t.putFrameFunc(&f.info), static_cast<int32_t>(kOk));
        for (uint32_t w = 0; w < c.waiting; ++w) {
            uint32_t err = 0;
            AcmQueNode *n = AcmQueGet(Mgr(), 399u, &err, __FILE__, __LINE__);
            ASSERT_NE(n, nullptr);
            ASSERT_EQ(AcmQuePost(Mgr(), n, 87u), 0u);
        }
        StepAndWait();
        if (c.expect < 0) {
            EXPECT_EQ(Waiting(87u), c.waiting) << "gain " << c.gainDb;
            continue;
        }
        ASSERT_EQ(Waiting(87u), c.waiting + 1u);
        for (uint32_t w = 0; w < c.waiting; ++w) {
            uint32_t err = 0;
            (void)AcmQueReturn(Mgr(), AcmQueGet(Mgr(), 87u, &err, __FILE__, __LINE__), __FILE__, __LINE__);
        }
        uint32_t err = 0;
        AcmQueNode *n = AcmQueGet(Mgr(), 87u, &err, __FILE__, __LINE__);
        ASSERT_NE(n, nullptr);
        const auto *s = static_cast<const int16_t *>(AcmQueNodePayload(n));
        // +20 dB asks for more than a user gain may be: it is held at +12 dB.
        EXPECT_NEAR(s[0], c.expect, 2) << "gain " << c.gainDb << " key " << c.key;
        EXPECT_EQ(n->user2, 7u);  // the drive message's frame tag
        (void)AcmQueReturn(Mgr(), n, __FILE__, __LINE__);
    }
}

// The ultrasound microphone's frames wait in their queue for the ultrasound task, which reads them
// all as one stream: steps that run while they wait leave every one of them there, in order.
TEST_F(AiTask, StepsLeaveTheUltrasoundMicrophonesFramesToTheDetector)
{
    AudmXmlLoaderCfg()->sclient = 1;
    Hal &hal = Start(AI_TEST_HAL_LIBRARY);
    AiAdaptCallbackTable t = {};
    ASSERT_EQ(hal.table(&t), 1u);
    RecordingTask ultra{"AUDULTRASOUND", 256};
    ASSERT_EQ(ultra.RegResult(), 0u);
    ultra.Start();
    ASSERT_EQ(t.setAIMapFunc(60u, 0u, 1u), 0);
    AudAiGetUltraSwitch()->scanActive.store(1u);
    constexpr uint32_t kFrames = 6u;
    HalFrame f(60u, 0u, 5u, 1u, 2u);
    for (uint32_t k = 0; k < kFrames; ++k) {
        for (uint32_t i = 0; i < 384u; ++i) {
            f.Plane16(0)[i] = static_cast<int16_t>(k * 384u + i + 1u);
        }
        ASSERT_EQ(t.putFrameFunc(&f.info), static_cast<int32_t>(kOk));
        StepAndWait();
    }
    AudAiGetUltraSwitch()->scanActive.store(0u);
    ASSERT_EQ(Waiting(339u), kFrames) << "the steps took frames of the detector's stream";
    for (uint32_t k = 0; k < kFrames; ++k) {
        uint32_t err = 0;
        AcmQueNode *n = AcmQueGet(Mgr(), 339u, &err, __FILE__, __LINE__);
        ASSERT_NE(n, nullptr);
        const auto *s = static_cast<const int16_t *>(AcmQueNodePayload(n));
        EXPECT_EQ(n->samples, 384u);
        EXPECT_EQ(s[0], static_cast<int16_t>(k * 384u + 1u)) << "frame " << k;
        EXPECT_EQ(s[383], static_cast<int16_t>(k * 384u + 384u)) << "frame " << k;
        (void)AcmQueReturn(Mgr(), n, __FILE__, __LINE__);
    }
}

// The HAL's threads put frames, plug and unplug microphones and the shared content, and flip the
// ultrasound switches while the task steps and changes its format; a reader stands for the output
// task following the statistics windows. Nothing here may race (the thread sanitizer tree runs it).
TEST_F(AiTask, HalThreadsSignalWhileTheTaskSteps)
{
    AudmXmlLoaderCfg()->sclient = 1;
    Hal &hal = Start(AI_TEST_HAL_LIBRARY);
    AiAdaptCallbackTable t = {};
    ASSERT_EQ(hal.table(&t), 1u);
    ASSERT_EQ(t.setAIMapFunc(0u, 0u, 1u), 0);
    ASSERT_EQ(t.setAIMapFunc(58u, 0u, 1u), 0);
    ASSERT_EQ(ToAi(TASKIDX_AUDCTRL, 1218u, 1, 0), 0u);  // level statistics on
    std::atomic<bool> stop{false};
    std::thread capture([&] {
        HalFrame mic(0u, 0u, 5u, 1u, 2u);
        HalFrame share(58u, 1u, 5u, 2u, 2u);
        while (!stop.load()) {
            (void)t.putFrameFunc(&mic.info);
            (void)t.putFrameFunc(&share.info);
            Drain(240u);
        }
    });
    std::thread events([&] {
        for (uint32_t k = 0; !stop.load(); ++k) {
            t.portStatusFunc(24u + k % 6u, 0u, k & 1u);
            t.portStatusFunc(58u, 1u, (k >> 1) & 1u);
            AudAiGetUltraSwitch()->scanActive.store(k & 1u);
        }
    });
    std::atomic<uint32_t> windows{0};
    std::thread output([&] {
        while (!stop.load()) {
            uint32_t period = 0;
            windows.store(AudAiGetStatWindowEpoch(&period));
        }
    });
    for (uint32_t k = 0; k < 200u; ++k) {
        if (k % 50u == 25u) {
            ASSERT_EQ(ToAi(TASKIDX_AUDCTRL, 1011u, 5, static_cast<int32_t>((k / 50u) & 1u)), 0u);
        }
        ASSERT_EQ(ToAi(TASKIDX_AUDCTRL, 1023u), 0u);  // a level report
        StepAndWait();
    }
    stop.store(true);
    capture.join();
    events.join();
    output.join();
    Stop();
    EXPECT_GE(windows.load(), 0u);
    for (uint32_t q : {240u, 335u, 40u, 339u}) {
        Drain(q);
    }
}

TEST_F(AiTask, HandlersRefuseBadFormatsAndRaiseTheirEvents)
{
    Hal &hal = Start(AI_TEST_HAL_LIBRARY);
    const size_t before = hal.Cmds().size();
    struct Case {
        int32_t rate, frame;
        bool accepted;
    };
    for (Case c : {Case{3, 0, false}, Case{5, 2, false}, Case{5, 3, false}, Case{1, 1, true}, Case{5, 0, true}}) {
        ASSERT_EQ(ToAi(TASKIDX_AUDCTRL, 1011u, c.rate, c.frame), 0u);
    }
    ASSERT_EQ(ToAi(TASKIDX_AUDCTRL, 1208u, 1, 0), 0u);
    Sync();
    std::vector<std::pair<uint32_t, uint32_t>> cmds = hal.Cmds();
    std::vector<uint32_t> formats;
    for (size_t i = before; i < cmds.size(); ++i) {
        if (cmds[i].first == 38u) {
            formats.push_back(cmds[i].second);
        }
    }
    // Only the two good formats reach the HAL (the record's first word is the frame enum).
    EXPECT_EQ(formats, (std::vector<uint32_t>{1u, 0u}));
    EXPECT_EQ(AudAiGetFrameLen(), 384u);
    EXPECT_EQ(AudAiGetMicMute(), 1u);
    std::lock_guard<std::mutex> lock(events_.mu);
    ASSERT_FALSE(events_.events.empty());
    EXPECT_EQ(events_.events.back().type, 2u);
    EXPECT_EQ(events_.events.back().arg1, 1537u);
    EXPECT_EQ(events_.events.back().arg2, 1u);
}

TEST_F(AiTask, MonitorRecordsWithAnInputGoToTheHal)
{
    Hal &hal = Start(AI_TEST_HAL_LIBRARY);
    AudMonitEventInfo ev = {};
    ev.portType = 8u;
    ev.direct = 2u;
    AudsAiCmdMonitEvent(&ev);
    ev.direct = 1u;
    AudsAiCmdMonitEvent(&ev);
    AudsAiCmdMonitEvent(nullptr);
    uint32_t seen = 0;
    for (const auto &c : hal.Cmds()) {
        if (c.first == 29u) {
            ++seen;
            EXPECT_EQ(c.second, 8u);
        }
    }
    EXPECT_EQ(seen, 1u);
}

}  // namespace
