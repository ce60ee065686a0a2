// The ultrasonic code through the engine's own tasks: the ultrasound task generates the period,
// the output task AUDAO plays it into the 48 kHz speaker reads of a test output HAL, the input
// intake of AUDAI takes microphone frames of port 60 into queue 339, and the ultrasound task
// decodes them and reports to the engine manager. Virtual time: the test HAL posts a period tick
// only when the engine finished the previous one, so nothing here depends on the machine's speed.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "acm_queue.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audm_ctrl.h"
#include "audm_dev_caps.h"
#include "audm_notify.h"
#include "auds_aitask.h"
#include "auds_aotask.h"
#include "auds_ctrltask.h"
#include "auds_queue.h"
#include "auds_ultrasound.h"
#include "ao_test_hal.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "iae_api.h"
#include "ultra_test_support.h"
#include "ultra_code.h"
#include "vyra_test_paths.h"
#include "vyra_test_wait.h"

namespace audtest {
namespace {

using vyra::test::WaitFor;

constexpr uint32_t kOk = 0xF100u;
constexpr uint32_t kFrame = 384u;      // one 8 ms period at 48 kHz
constexpr uint32_t kRate48k = 5u;
constexpr uint32_t kFrame8ms = 0u;
constexpr uint32_t kUltraPort = 0x3c00u;
constexpr uint32_t kUltraMic = 60u;  // the ultrasound microphone's input port

// What the test output HAL's device reads received, and where the loop sends them on.
struct Speaker {
    std::mutex mu;
    std::vector<int16_t> port[4];  // ports 27..30, one block per period
    std::atomic<uint32_t> reads{0};
    std::atomic<bool> loop{false};  // the left low speaker's read goes on to the microphone
    uint32_t putsToMic = 0;
    uint32_t putFailures = 0;
};
Speaker g_spk;

uint32_t g_micSent = 0;  // frames announced to the ultrasound task through the intake

// One 8 ms microphone frame through AUDAI's intake, then a wait until the ultrasound task took
// it (the intake announces each frame with a message of its own).
bool MicFrame(const int16_t *pcm)
{
    std::vector<uint8_t> plane(3u * 3072u, 0u);
    std::memcpy(plane.data(), pcm, kFrame * sizeof(int16_t));
    AiPutFrameInfo info = {kUltraMic, kFrame8ms, kRate48k, 1u, 2u, plane.data(), 0u};
    if (AIAdaptPutFrame(&info) != static_cast<int32_t>(kOk)) {
        return false;
    }
    const uint32_t want = ++g_micSent;
    AudsUltraInfo *info2 = AudsUltraGetInfo();
    return WaitFor([&] { return info2->framesTaken.load() >= want; }, 60000);
}

// Runs on the output task's thread once per period, as the real HAL's driver pulls its ports.
void PullSpeakers()
{
    int16_t block[4][kFrame];
    for (uint32_t p = 0; p < 4u; ++p) {
        AoGetDataRequest req = {block[p], kFrame * 2u, 0u, kRate48k, 0u, 0u};
        (void)AudFillOutput(AUD_OUTPUT_E_SPK_L_LOW + p, &req, 1u);
    }
    {
        std::lock_guard<std::mutex> lock(g_spk.mu);
        for (uint32_t p = 0; p < 4u; ++p) {
            g_spk.port[p].insert(g_spk.port[p].end(), block[p], block[p] + kFrame);
        }
    }
    g_spk.reads.fetch_add(1u);
    if (g_spk.loop.load()) {
        if (MicFrame(block[0])) {
            ++g_spk.putsToMic;
        } else {
            ++g_spk.putFailures;
        }
    }
}

using Hal = TestOutputHal;

std::vector<int16_t> Period(const char *code)
{
    std::vector<int16_t> p(ULTRA_PERIOD_SAMPLES);
    EXPECT_EQ(0, UltraCodeGenerate(code, ULTRA_CODE_SIZE, p.data(), ULTRA_PERIOD_SAMPLES));
    return p;
}

// The speaker's share of the stored period: 0.15 of it, truncated toward zero.
std::vector<int16_t> Scaled(const std::vector<int16_t> &p)
{
    std::vector<int16_t> s(p.size());
    for (size_t i = 0; i < p.size(); ++i) {
        s[i] = static_cast<int16_t>(static_cast<int32_t>(p[i] * 0.15));
    }
    return s;
}

std::string Detect(const int16_t *w)
{
    char code[ULTRA_CODE_SIZE] = {};
    if (UltraCodeDetect(w, ULTRA_PERIOD_SAMPLES, code, ULTRA_CODE_SIZE) != 0) {
        return "<fail>";
    }
    return std::string(code, strnlen(code, sizeof(code)));
}

class UltraEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(AudsInitSysQue(), 0u);
        AddUltraMicCapacity(kUltraPort);
        ASSERT_FALSE(HasFatalFailure());
        AudsUltraReset();
        AudAiResetForTest();
        AudAoResetForTest();
        AudsGetCtrlTaskInfo()->isCodecCpu = 1u;
        for (RecordingTask *t : {&audmctrl_, &audmonit_, &audctrl_, &auddec_}) {
            ASSERT_EQ(t->RegResult(), 0u);
            t->Start();
        }
        {
            std::lock_guard<std::mutex> lock(g_spk.mu);
            for (auto &v : g_spk.port) {
                v.clear();
            }
        }
        g_spk.reads.store(0u);
        g_spk.loop.store(false);
        g_spk.putsToMic = 0;
        g_spk.putFailures = 0;
        g_micSent = 0;
        ClearLog();
        AudsGetTaskInfo()->isInit[TASKIDX_AUDCTRL].store(1u);
        ASSERT_EQ(OsMsgRegTask("AUDULTRASOUND", 1024, AudUltraSoundMsgHandler), 0u);
        ultra_ = std::thread([] { (void)AudUltraSoundTaskEntry(nullptr); });
        ASSERT_EQ(AIAdaptAIMapConctrl(kUltraMic, 0u, 1u), 0);
    }
    void TearDown() override
    {
        if (hal_) {
            hal_->StopPlay();
            hal_->Hook(nullptr);
        }
        if (ao_.joinable()) {
            (void)OsMsgUnregTask(nullptr, 0, "AUDAO");
            ao_.join();
        }
        void *none[2] = {nullptr, nullptr};
        (void)AudSetHalLibHandle(none);
        if (ultra_.joinable()) {
            (void)OsMsgUnregTask(nullptr, 0, "AUDULTRASOUND");
            ultra_.join();
        }
        AudsUltraGetInfo()->scanActive.store(0u);
        (void)AcmQueClear(AudGetSysQueMgr(), Q_AI_TO_ULTRA_MIC_F, __FILE__, __LINE__);
        AudAoResetForTest();
        AudAiResetForTest();
        AudsUltraReset();
        AudmDevCapsClear();
    }
    // The output task with the test HAL, its period hook pulling the speaker ports.
    Hal &StartOutput()
    {
        hal_.reset(new Hal(AO_TEST_HAL_LIBRARY));
        EXPECT_NE(hal_->lib, nullptr) << dlerror();
        void *pair[2] = {nullptr, hal_->lib};
        EXPECT_EQ(AudSetHalLibHandle(pair), 0);
        EXPECT_EQ(OsMsgRegTask("AUDAO", 2048, AudAOMsgHandler), 0u);
        AudsGetTaskInfo()->isInit[TASKIDX_AUDAO].store(0u);
        ao_ = std::thread([] { (void)AudAOTaskEntry(nullptr); });
        while (AudsGetTaskInfo()->isInit[TASKIDX_AUDAO].load() == 0u) {
            std::this_thread::yield();
        }
        hal_->Hook(PullSpeakers);
        hal_->Play();
        return *hal_;
    }
    static uint32_t ToUltra(uint16_t id, intptr_t p1 = 0, int32_t p2 = 0, uint32_t isData = 0u)
    {
        AudSerMsg m = {};
        m.uwMsgID = id;
        m.sdwParam1 = p1;
        m.sdwParam2 = p2;
        return AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDULTRASOUND, &m, isData);
    }
    // The code block of the control call: switch byte, the 9-byte code text, six zero bytes; then
    // the send switch, and a wait until the task generated the period.
    static void SetCodeAndSend(const char *code)
    {
        std::vector<uint8_t> b(AUDS_ULTRA_PROJECTION_INFO_LEN, 0u);
        b[0] = 1u;
        std::memcpy(b.data() + 1, code, std::strlen(code) + 1u);
        ASSERT_EQ(ToUltra(AUD_MSG_SET_ULTRA_PROJECTION_INFO, reinterpret_cast<intptr_t>(b.data()),
                          AUDS_ULTRA_PROJECTION_INFO_LEN, 1u),
                  0u);
        ASSERT_EQ(ToUltra(AUD_MSG_SET_ULTRASOUND_SEND, 1), 0u);
        ASSERT_TRUE(WaitFor([] { return LogCount("Set ultra send config Success! config[1]") > 0u; }, 60000));
        ASSERT_EQ(AudsUltraGetCtx()->codeSet.load(), 1u);
    }
    std::vector<std::string> Reports()
    {
        for (const Received &r : audmctrl_.Take()) {
            if (r.msg.uwMsgID == AUDS_MSG_PROJECTION_CODE_FIND) {
                reports_.emplace_back(reinterpret_cast<const char *>(r.data.data()),
                                      strnlen(reinterpret_cast<const char *>(r.data.data()), r.data.size()));
                EXPECT_EQ(r.data.size(), static_cast<size_t>(ULTRA_CODE_SIZE));
            }
        }
        return reports_;
    }
    std::vector<int16_t> Port(uint32_t p)
    {
        std::lock_guard<std::mutex> lock(g_spk.mu);
        return g_spk.port[p - AUD_OUTPUT_E_SPK_L_LOW];
    }

    RecordingTask audmctrl_{"AUDMCTRL", 1024};
    RecordingTask audmonit_{"AUDMONIT", 1024};
    RecordingTask audctrl_{"AUDCTRL", 1024};
    RecordingTask auddec_{"AUDDEC", 4096};
    std::unique_ptr<Hal> hal_;
    std::thread ao_;
    std::thread ultra_;
    std::vector<std::string> reports_;
};

// A code set on the ultrasound task reaches the output task's 48 kHz speaker reads: the period at
// 0.15 of its stored level, whole and looped, on all four speaker ports, and every window of the
// left low speaker's stream decodes to the code.
TEST_F(UltraEngine, CodeSetOnTheTaskReachesTheSpeakerReads)
{
    Hal &hal = StartOutput();
    hal.Run(5u);
    for (uint32_t p = AUD_OUTPUT_E_SPK_L_LOW; p <= AUD_OUTPUT_E_SPK_R_HIGH; ++p) {
        const std::vector<int16_t> quiet = Port(p);
        EXPECT_TRUE(std::all_of(quiet.begin(), quiet.end(), [](int16_t v) { return v == 0; })) << "port " << p;
    }
    SetCodeAndSend("A1B2C3D4");
    // Three periods of 40 940 samples and a little more: 8 ms reads, 384 samples each.
    hal.Run(3u * ULTRA_PERIOD_SAMPLES / kFrame + 8u);
    EXPECT_EQ(AudAoIsUltraSending(), 1);
    const std::vector<int16_t> spk = Port(AUD_OUTPUT_E_SPK_L_LOW);
    for (uint32_t p = AUD_OUTPUT_E_SPK_L_HIGH; p <= AUD_OUTPUT_E_SPK_R_HIGH; ++p) {
        EXPECT_EQ(Port(p), spk) << "port " << p << " carries the same block";
    }
    // The signal starts at a period boundary with the period's first sample and loops on.
    const std::vector<int16_t> want = Scaled(Period("A1B2C3D4"));
    size_t start = 0;
    while (start < spk.size() && spk[start] == 0) {
        ++start;
    }
    ASSERT_LT(start, spk.size()) << "nothing reached the speaker reads";
    size_t first = want.size();
    for (size_t i = 0; i < want.size(); ++i) {
        if (want[i] != 0) {
            first = i;
            break;
        }
    }
    ASSERT_GE(start, first);
    start -= first;
    EXPECT_EQ(start % kFrame, 0u) << "the new period takes over at a read boundary";
    ASSERT_GE(spk.size(), start + 2u * want.size());
    for (size_t i = 0; i < 2u * want.size(); ++i) {
        ASSERT_EQ(spk[start + i], want[i % want.size()]) << "sample " << i;
    }
    // Any window of the played stream decodes (the detector's window is circular).
    std::mt19937 rng(181u);
    std::uniform_int_distribution<size_t> at(start, spk.size() - ULTRA_PERIOD_SAMPLES);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(Detect(spk.data() + at(rng)), "A1B2C3D4");
    }

    // The send switch off: the speaker reads go quiet once the playing period ends.
    ASSERT_EQ(ToUltra(AUD_MSG_SET_ULTRASOUND_SEND, 0), 0u);
    ASSERT_TRUE(WaitFor([] { return LogCount("Set ultra send config Success! config[0]") > 0u; }, 60000));
    const size_t before = Port(AUD_OUTPUT_E_SPK_L_LOW).size();
    hal.Run(ULTRA_PERIOD_SAMPLES / kFrame + 4u);
    const std::vector<int16_t> after = Port(AUD_OUTPUT_E_SPK_L_LOW);
    EXPECT_EQ(AudAoIsUltraSending(), 0);
    EXPECT_TRUE(std::all_of(after.end() - kFrame, after.end(), [](int16_t v) { return v == 0; }));
    EXPECT_GT(after.size(), before);
}

// The detect path: the period at the speaker's level with white noise on the ultrasound
// microphone, through AUDAI's intake into queue 339; the scan reports the code, and only it.
TEST_F(UltraEngine, MicrophoneFramesThroughTheIntakeAreReported)
{
    const std::vector<int16_t> code = Scaled(Period("Q7X09MKA"));
    AudsUltraNoteActivation(0u, 1u);  // the device monitor activated the microphone for a scan
    std::mt19937 rng(7u);
    std::normal_distribution<double> noise(0.0, 300.0);
    std::vector<int16_t> frame(kFrame);
    size_t pos = 0;
    const uint32_t frames = 3u * ULTRA_PERIOD_SAMPLES / kFrame;
    for (uint32_t f = 0; f < frames && Reports().size() < 2u; ++f) {
        for (uint32_t i = 0; i < kFrame; ++i) {
            const double v = code[pos++ % code.size()] + noise(rng);
            frame[i] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, v)));
        }
        ASSERT_TRUE(MicFrame(frame.data())) << "frame " << f;
    }
    ASSERT_TRUE(WaitFor([this] { return Reports().size() >= 2u; }, 60000));
    for (const std::string &c : Reports()) {
        EXPECT_EQ(c, "Q7X09MKA");
    }
    EXPECT_EQ(LogCount("ultra sound projection code change"), 1u);
}

// The engine's event callback: the inspection answers (event 10) with their data.
std::mutex g_evMu;
std::vector<std::string> g_inspections;
void OnEvent(const IAEEvent *ev, void *)
{
    if (ev->type != IAE_EVENT_ULTRA_CODE_INSPECT) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_evMu);
    g_inspections.emplace_back(static_cast<const char *>(ev->data), ev->data != nullptr ? ev->dataLen : 0u);
}

// An inspection without a scan: the intake hands the microphone's frames to the ultrasound task
// while the inspection lasts, and the answer through the engine's event callback is the code.
TEST_F(UltraEngine, InspectionOfTheIntakesFramesAnswersTheCode)
{
    {
        std::lock_guard<std::mutex> lock(g_evMu);
        g_inspections.clear();
    }
    (void)IAESubscribe(OnEvent, nullptr);
    const std::vector<int16_t> code = Scaled(Period("A1B2C3D4"));
    ASSERT_EQ(ToUltra(AUD_MSG_GET_ULTRAPROJECTION_DETECT_CODE), 0u);
    ASSERT_TRUE(WaitFor([] { return AudsUltraGetInfo()->inspectActive.load() != 0u; }, 60000));
    std::vector<int16_t> frame(kFrame);
    size_t pos = 0;
    auto answered = [] {
        std::lock_guard<std::mutex> lock(g_evMu);
        return !g_inspections.empty();
    };
    for (uint32_t f = 0; f < 3u * ULTRA_PERIOD_SAMPLES / kFrame && !answered(); ++f) {
        for (uint32_t i = 0; i < kFrame; ++i) {
            frame[i] = code[pos++ % code.size()];
        }
        ASSERT_TRUE(MicFrame(frame.data())) << "frame " << f;
    }
    ASSERT_TRUE(WaitFor(answered, 60000));
    (void)IAESubscribe(nullptr, nullptr);
    std::lock_guard<std::mutex> lock(g_evMu);
    ASSERT_EQ(g_inspections.size(), 1u);
    EXPECT_EQ(g_inspections[0], std::string("A1B2C3D4", ULTRA_CODE_SIZE));
    EXPECT_EQ(AudsUltraGetInfo()->scanActive.load(), 0u);
}

// The client events of the engine manager: each projection-code event (type 7, id 21) as the
// text its 9 bytes hold; a length other than 9 is kept as "<length N>".
std::vector<std::string> g_codeEvents;
void OnCodeEvent(const IAEEvent *ev, void *)
{
    if (ev->type != AUDM_EVENT_TYPE_NOTIFY || ev->subType != AUDM_NOTIFY_PROJECTION_CODE) {
        return;
    }
    const char *text = static_cast<const char *>(ev->data);
    std::lock_guard<std::mutex> lock(g_evMu);
    if (text == nullptr || ev->dataLen != ULTRA_CODE_SIZE) {
        g_codeEvents.push_back("<length " + std::to_string(ev->dataLen) + ">");
        return;
    }
    // The whole block: a client may read any of its bytes, so a code gone must leave none behind.
    std::string whole(text, ULTRA_CODE_SIZE);
    const size_t end = whole.find('\0');
    const bool clean = end != std::string::npos && whole.find_first_not_of('\0', end) == std::string::npos;
    g_codeEvents.push_back(clean ? whole.substr(0, end) : "<bytes after the end: " + whole + ">");
}

// The detect path up to the engine's user: the real engine manager takes the ultrasound task's
// reports (message 18 from the control task's id) and raises the client event type 7, id 21 with
// the 9 bytes of the code heard, and with 9 empty bytes once the code has gone.
TEST_F(UltraEngine, TheManagerRaisesTheProjectionCodeEventForTheCodeHeard)
{
    {
        std::lock_guard<std::mutex> lock(g_evMu);
        g_codeEvents.clear();
    }
    audmctrl_.Stop();
    ASSERT_EQ(OsMsgRegTask("AUDMCTRL", 1024, AudmCtrlMsgHandler), 0u);
    std::thread manager([] { (void)OsMsgTaskRoutineByName("AUDMCTRL"); });
    struct End {
        std::thread &t;
        ~End()
        {
            (void)IAESubscribe(nullptr, nullptr);
            (void)OsMsgUnregTask(nullptr, 0, "AUDMCTRL");
            t.join();
        }
    } end{manager};
    (void)IAESubscribe(OnCodeEvent, nullptr);
    const std::vector<int16_t> code = Scaled(Period("ZK40PA7Q"));
    AudsUltraNoteActivation(0u, 1u);
    std::vector<int16_t> frame(kFrame);
    size_t pos = 0;
    auto heard = [] {
        std::lock_guard<std::mutex> lock(g_evMu);
        return g_codeEvents.size() >= 2u;
    };
    for (uint32_t f = 0; f < 3u * ULTRA_PERIOD_SAMPLES / kFrame && !heard(); ++f) {
        for (uint32_t i = 0; i < kFrame; ++i) {
            frame[i] = code[pos++ % code.size()];
        }
        ASSERT_TRUE(MicFrame(frame.data())) << "frame " << f;
    }
    ASSERT_TRUE(WaitFor(heard, 60000));
    // The code gone: after 100 hops without a decode the event comes with an empty code.
    auto emptied = [] {
        std::lock_guard<std::mutex> lock(g_evMu);
        return !g_codeEvents.empty() && g_codeEvents.back().empty();
    };
    std::fill(frame.begin(), frame.end(), int16_t{0});
    for (uint32_t f = 0; f < 120u * 4608u / kFrame && !emptied(); ++f) {
        ASSERT_TRUE(MicFrame(frame.data())) << "silent frame " << f;
    }
    ASSERT_TRUE(WaitFor(emptied, 60000));
    std::lock_guard<std::mutex> lock(g_evMu);
    ASSERT_GE(g_codeEvents.size(), 3u);
    for (size_t i = 0; i + 1u < g_codeEvents.size(); ++i) {
        EXPECT_EQ(g_codeEvents[i], "ZK40PA7Q") << "event " << i;
    }
}

// The full loop in one engine: the code set on the ultrasound task, played by AUDAO into the
// left low speaker's read, handed as the ultrasound microphone's frames to AUDAI's intake, and
// reported by the same ultrasound task.
TEST_F(UltraEngine, FullLoopFromTheSpeakerReadsBackToTheDetector)
{
    Hal &hal = StartOutput();
    SetCodeAndSend("ZK40PA7Q");
    AudsUltraNoteActivation(0u, 1u);
    g_spk.loop.store(true);
    // The first hop needs 40 940 samples (107 reads), reports follow about every 6 hops.
    for (int chunk = 0; chunk < 20 && Reports().size() < 2u; ++chunk) {
        hal.Run(50u);
    }
    g_spk.loop.store(false);
    EXPECT_EQ(g_spk.putFailures, 0u);
    EXPECT_GT(g_spk.putsToMic, 107u);
    ASSERT_TRUE(WaitFor([this] { return Reports().size() >= 2u; }, 60000));
    for (const std::string &c : Reports()) {
        EXPECT_EQ(c, "ZK40PA7Q");
    }
}

}  // namespace
}  // namespace audtest
