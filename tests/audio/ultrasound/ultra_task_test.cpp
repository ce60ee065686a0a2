// The ultrasound task on the real bus: a test input task posts microphone frames into queue 339
// and announces them, recording tasks stand for the engine manager and the device monitor, and the
// engine's event callback collects the inspection and high-frequency answers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "acm_queue.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audm_dev_caps.h"
#include "auds_ctrltask.h"
#include "auds_queue.h"
#include "auds_ultrasound.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "ultra_test_support.h"
#include "iae_api.h"
#include "ultra_code.h"
#include "vyra_test_wait.h"

namespace audtest {
namespace {

using vyra::test::WaitFor;

constexpr uint32_t kUltraPort = 0x3c00u;

struct Events {
    std::mutex mu;
    std::vector<std::pair<uint32_t, std::string>> got;
};
Events g_events;

void OnEvent(const IAEEvent *ev, void *)
{
    std::lock_guard<std::mutex> lock(g_events.mu);
    std::string text;
    if (ev->data != nullptr && ev->dataLen > 0) {
        text.assign(static_cast<const char *>(ev->data), ev->dataLen);
    }
    g_events.got.emplace_back(ev->type, text);
}

size_t EventCount(uint32_t type)
{
    std::lock_guard<std::mutex> lock(g_events.mu);
    size_t n = 0;
    for (const auto &e : g_events.got) {
        n += e.first == type ? 1u : 0u;
    }
    return n;
}

std::string LastEvent(uint32_t type)
{
    std::lock_guard<std::mutex> lock(g_events.mu);
    for (auto it = g_events.got.rbegin(); it != g_events.got.rend(); ++it) {
        if (it->first == type) {
            return it->second;
        }
    }
    return "<none>";
}

class UltraTask : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(AudsInitSysQue(), 0u);
        AddUltraMicCapacity(kUltraPort);
        ASSERT_FALSE(HasFatalFailure());
        AudsUltraReset();
        {
            std::lock_guard<std::mutex> lock(g_events.mu);
            g_events.got.clear();
        }
        (void)IAESubscribe(OnEvent, nullptr);
        for (RecordingTask *t : {&audmctrl_, &audmonit_, &audai_, &audctrl_}) {
            ASSERT_EQ(t->RegResult(), 0u);
            t->Start();
        }
        ClearLog();
        ASSERT_EQ(OsMsgRegTask("AUDULTRASOUND", 1024, AudUltraSoundMsgHandler), 0u);
        AudsGetTaskInfo()->isInit[TASKIDX_AUDCTRL].store(1u);
        task_ = std::thread([] { (void)AudUltraSoundTaskEntry(nullptr); });
    }
    void TearDown() override
    {
        if (task_.joinable()) {
            (void)OsMsgUnregTask(nullptr, 0, "AUDULTRASOUND");
            task_.join();
        }
        (void)IAESubscribe(nullptr, nullptr);
        AudmDevCapsClear();
        (void)AcmQueClear(AudGetSysQueMgr(), Q_AI_TO_ULTRA_MIC_F, __FILE__, __LINE__);
    }

    static uint32_t Send(uint32_t src, uint16_t id, intptr_t p1 = 0, int32_t p2 = 0, uint32_t isData = 0)
    {
        AudSerMsg m = {};
        m.uwMsgID = id;
        m.sdwParam1 = p1;
        m.sdwParam2 = p2;
        return AudsTransferMsg(src, TASKIDX_AUDULTRASOUND, &m, isData);
    }
    // A control message and a wait until the task handled it (its answer comes after a frame).
    static void SetCode(const uint8_t *block)
    {
        std::vector<uint8_t> b(block, block + AUDS_ULTRA_PROJECTION_INFO_LEN);
        ASSERT_EQ(Send(TASKIDX_AUDCTRL, AUD_MSG_SET_ULTRA_PROJECTION_INFO, reinterpret_cast<intptr_t>(b.data()),
                       AUDS_ULTRA_PROJECTION_INFO_LEN, 1u),
                  0u);
    }

    // One 480-sample frame of the looped signal into queue 339 and its announcement, then a
    // wait until the task took it.
    void Frame(const int16_t *signal)
    {
        uint32_t err = ACM_QUE_ERR_UNSET;
        AcmQueNode *node = AcmQueGet(AudGetSysQueMgr(), Q_RAW_DATA_10MS_E, &err, __FILE__, __LINE__);
        ASSERT_NE(node, nullptr);
        auto *pcm = static_cast<int16_t *>(AcmQueNodePayload(node));
        for (int i = 0; i < 480; ++i) {
            pcm[i] = signal == nullptr ? 0 : signal[(pos_ + static_cast<size_t>(i)) % ULTRA_PERIOD_SAMPLES];
        }
        pos_ += 480;
        node->samples = 480;
        node->channels = 1;
        ASSERT_EQ(AcmQuePost(AudGetSysQueMgr(), node, Q_AI_TO_ULTRA_MIC_F), 0u);
        ASSERT_EQ(Send(TASKIDX_AUDAI, MST_SET_ULTRASOUND_DETECT), 0u);
        ++sent_;
        AudsUltraInfo *info = AudsUltraGetInfo();
        const uint32_t want = sent_;
        ASSERT_TRUE(WaitFor([&] { return info->framesTaken.load() >= want; }, 60000)) << "frame " << want;
    }
    uint32_t Hops() const { return AudsUltraGetInfo()->hops.load(); }
    std::vector<std::string> Reports()
    {
        std::vector<std::string> out;
        for (const Received &r : audmctrl_.Take()) {
            if (r.msg.uwMsgID == AUDS_MSG_PROJECTION_CODE_FIND) {
                reports_.emplace_back(reinterpret_cast<const char *>(r.data.data()),
                                      strnlen(reinterpret_cast<const char *>(r.data.data()), r.data.size()));
            }
        }
        return reports_;
    }
    std::vector<int32_t> Activations()
    {
        for (const Received &r : audmonit_.Take()) {
            if (r.msg.uwMsgID == AUD_MSG_ACTIVATE_DEVICE) {
                EXPECT_EQ(kUltraPort, static_cast<uint32_t>(r.msg.sdwParam1));
                activations_.push_back(r.msg.sdwParam2);
            }
        }
        return activations_;
    }

    RecordingTask audmctrl_{"AUDMCTRL", 1024};
    RecordingTask audmonit_{"AUDMONIT", 1024};
    RecordingTask audai_{"AUDAI", 1024};
    RecordingTask audctrl_{"AUDCTRL", 1024};
    std::thread task_;
    size_t pos_ = 0;
    uint32_t sent_ = 0;
    std::vector<std::string> reports_;
    std::vector<int32_t> activations_;
};

TEST_F(UltraTask, Timeline)
{
    std::vector<int16_t> period(ULTRA_PERIOD_SAMPLES);
    ASSERT_EQ(0, UltraCodeGenerate("A1B2C3D4", ULTRA_CODE_SIZE, period.data(), ULTRA_PERIOD_SAMPLES));

    // No active switch: the frames stay in the queue.
    {
        uint32_t err = ACM_QUE_ERR_UNSET;
        AcmQueNode *node = AcmQueGet(AudGetSysQueMgr(), Q_RAW_DATA_10MS_E, &err, __FILE__, __LINE__);
        ASSERT_NE(node, nullptr);
        node->samples = 480;
        ASSERT_EQ(AcmQuePost(AudGetSysQueMgr(), node, Q_AI_TO_ULTRA_MIC_F), 0u);
        ASSERT_EQ(Send(TASKIDX_AUDAI, MST_SET_ULTRASOUND_DETECT), 0u);
        ASSERT_EQ(Send(TASKIDX_AUDCTRL, AUD_MSG_SET_ULTRASOUND_FIND, 1), 0u);
        ASSERT_TRUE(WaitFor([] { return LogCount("Set ultra find config Success! config[1]") > 0u; }));
        err = ACM_QUE_ERR_UNSET;
        EXPECT_EQ(1u, AcmQueGetNodeNum(AudGetSysQueMgr(), Q_AI_TO_ULTRA_MIC_F, &err));
        (void)AcmQueClear(AudGetSysQueMgr(), Q_AI_TO_ULTRA_MIC_F, __FILE__, __LINE__);
    }

    // The device monitor activates the microphone for a scan.
    AudsUltraNoteActivation(0u, 1u);
    for (int i = 0; i < 85; ++i) {
        Frame(period.data());
    }
    EXPECT_EQ(0u, Hops());
    Frame(period.data());
    EXPECT_EQ(1u, Hops()) << "first hop after 86 frames";
    EXPECT_EQ(1u, LogCount("ultraInfo first decoding"));
    // The reports travel on the bus: wait for them to arrive, then count.
    ASSERT_TRUE(WaitFor([this] { return Reports().size() >= 1u; }));
    EXPECT_EQ(std::vector<std::string>{"A1B2C3D4"}, Reports());

    // Later hops: 4 608 samples each, the remainder carried; a steady code reports every 6 hops.
    int32_t ring = ULTRA_PERIOD_SAMPLES - AUDS_ULTRA_HOP_SAMPLES;
    uint32_t hops = 1;
    for (int k = 0; k < 30; ++k) {
        int frames = 0;
        while (ring < ULTRA_PERIOD_SAMPLES) {
            ASSERT_EQ(hops, Hops());
            Frame(period.data());
            ring += 480;
            ++frames;
        }
        ring -= AUDS_ULTRA_HOP_SAMPLES;
        ++hops;
        EXPECT_TRUE(frames == 9 || frames == 10);
        ASSERT_EQ(hops, Hops());
    }
    const size_t expectReports = 1u + (hops - 1u) / 6u;
    ASSERT_TRUE(WaitFor([&] { return Reports().size() >= expectReports; }));
    const std::vector<std::string> steady = Reports();
    EXPECT_EQ(expectReports, steady.size());
    for (const std::string &c : steady) {
        EXPECT_EQ("A1B2C3D4", c);
    }
    EXPECT_EQ(1u, LogCount("ultra sound projection code change"));
    EXPECT_EQ(1u, LogCount("First ultra sound decoding success"));

    // The code goes: one empty report exactly 100 hops after the last success.
    const uint32_t lastSuccessHop = 1u + 6u * ((hops - 1u) / 6u);
    const size_t before = steady.size();
    while (Hops() < lastSuccessHop + 99u) {
        Frame(nullptr);
    }
    // The time-out's log line is written on the task's thread before the frame counts as taken.
    EXPECT_EQ(0u, LogCount("ultra sound data decoding fails for 10s!"));
    while (Hops() < lastSuccessHop + 100u) {
        Frame(nullptr);
    }
    EXPECT_EQ(1u, LogCount("ultra sound data decoding fails for 10s!"));
    ASSERT_TRUE(WaitFor([&] { return Reports().size() >= before + 1u; }));
    ASSERT_EQ(before + 1u, Reports().size());
    EXPECT_EQ("", Reports().back());

    // An inspection while nothing can be heard: an empty answer after exactly 50 hops.
    ASSERT_EQ(Send(TASKIDX_AUDCTRL, AUD_MSG_GET_ULTRAPROJECTION_DETECT_CODE), 0u);
    ASSERT_TRUE(WaitFor([] { return LogCount("Audio get detect result success") > 0u; }));
    const uint32_t start = Hops();
    while (Hops() < start + 49u) {
        Frame(nullptr);
    }
    EXPECT_EQ(0u, EventCount(IAE_EVENT_ULTRA_CODE_INSPECT));
    while (Hops() < start + 50u) {
        Frame(nullptr);
    }
    ASSERT_EQ(1u, EventCount(IAE_EVENT_ULTRA_CODE_INSPECT));
    EXPECT_EQ(std::string(1, '\0'), LastEvent(IAE_EVENT_ULTRA_CODE_INSPECT));
    EXPECT_EQ(1u, LogCount("ultra sound detect failed for 5s!"));

    // A high-frequency check during the scan: it activates, answers, and never deactivates.
    ASSERT_EQ(Send(TASKIDX_AUDCTRL, AUD_MSG_GET_HIGH_FRE_EXIST, 1), 0u);
    ASSERT_TRUE(WaitFor([] { return LogCount("Audio start detect high fre") > 0u; }));
    while (EventCount(IAE_EVENT_HIGH_FRE_EXIST) == 0u) {
        Frame(period.data());
    }
    EXPECT_EQ(std::string("Warning", 8), LastEvent(IAE_EVENT_HIGH_FRE_EXIST)) << "no code heard since the restart";
    ASSERT_EQ(Send(TASKIDX_AUDCTRL, AUD_MSG_GET_HIGH_FRE_EXIST, 0), 0u);
    ASSERT_TRUE(WaitFor([] { return LogCount("Audio end detect high fre") > 0u; }));
    // Once a code was decoded again, the check answers "Normal".
    while (Reports().size() < before + 2u) {
        Frame(period.data());
    }
    ASSERT_EQ(Send(TASKIDX_AUDCTRL, AUD_MSG_GET_HIGH_FRE_EXIST, 1), 0u);
    ASSERT_TRUE(WaitFor([] { return LogCount("Audio start detect high fre") == 2u; }));
    while (EventCount(IAE_EVENT_HIGH_FRE_EXIST) < 2u) {
        Frame(period.data());
    }
    EXPECT_EQ(std::string("Normal", 7), LastEvent(IAE_EVENT_HIGH_FRE_EXIST));
    // A silent microphone after a success: the level decides, "Warning".
    ASSERT_EQ(Send(TASKIDX_AUDCTRL, AUD_MSG_GET_HIGH_FRE_EXIST, 1), 0u);
    ASSERT_TRUE(WaitFor([] { return LogCount("Audio start detect high fre") == 3u; }));
    EXPECT_EQ(1, AudsUltraGetInfo()->hasSuccess.load());
    while (EventCount(IAE_EVENT_HIGH_FRE_EXIST) < 3u) {
        Frame(nullptr);
    }
    EXPECT_EQ(std::string("Warning", 8), LastEvent(IAE_EVENT_HIGH_FRE_EXIST)) << "silence is below -75";
    EXPECT_EQ(2u, LogCount("hasSuccess:1"));
    ASSERT_TRUE(WaitFor([this] { return Activations().size() >= 2u; }));
    for (int32_t a : Activations()) {
        EXPECT_EQ(1, a) << "a check during a scan must not deactivate the microphone";
    }
}

struct CodeCase {
    const char *name;
    uint8_t block[AUDS_ULTRA_PROJECTION_INFO_LEN];
    bool valid;
};

// Codes set through the control task's message: valid ones are generated, invalid ones (short,
// lower case, unterminated) clear the send switch.
TEST_F(UltraTask, CodesAndSendSwitch)
{
    const CodeCase cases[] = {
        {"valid", {1, 'A', '1', 'B', '2', 'C', '3', 'D', '4', 0}, true},
        {"seven", {1, 'A', '1', 'B', '2', 'C', '3', 'D', 0}, false},
        {"lower", {1, 'a', '1', 'B', '2', 'C', '3', 'D', '4', 0}, false},
        {"unterminated", {1, 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z'}, false},
    };
    AudsUltraSendCtx *ctx = AudsUltraGetCtx();
    ASSERT_EQ(Send(TASKIDX_AUDCTRL, AUD_MSG_SET_ULTRASOUND_SEND, 1), 0u);
    ASSERT_TRUE(WaitFor([] { return LogCount("Set ultra send config Success! config[1]") > 0u; }));
    std::vector<int16_t> expect(ULTRA_PERIOD_SAMPLES), got(AUDS_ULTRA_BUF_SAMPLES);
    ASSERT_EQ(0, UltraCodeGenerate("A1B2C3D4", ULTRA_CODE_SIZE, expect.data(), ULTRA_PERIOD_SAMPLES));
    size_t invalid = 0;
    for (const CodeCase &c : cases) {
        // Load the valid code first, so that every refusal is seen to switch sending off.
        SetCode(cases[0].block);
        ASSERT_TRUE(WaitFor([&] { return ctx->changed.load() == 1u; })) << c.name;
        ASSERT_EQ(ULTRA_PERIOD_SAMPLES, AudsUltraCopyGenerated(got.data(), AUDS_ULTRA_BUF_SAMPLES));
        EXPECT_EQ(0, std::memcmp(got.data(), expect.data(), ULTRA_PERIOD_SAMPLES * 2));
        EXPECT_EQ(1u, ctx->codeSet.load());
        if (c.valid) {
            continue;
        }
        SetCode(c.block);
        ++invalid;
        ASSERT_TRUE(WaitFor([&] { return LogCount("projection code invalid:") == invalid; })) << c.name;
        EXPECT_EQ(0u, ctx->codeSet.load()) << c.name;
        EXPECT_EQ(0u, ctx->changed.load()) << c.name << ": the old period is not replaced";
    }
    // Switching off: silence for the output task to take over.
    SetCode(cases[0].block);
    ASSERT_TRUE(WaitFor([&] { return ctx->changed.load() == 1u; }));
    (void)AudsUltraCopyGenerated(got.data(), AUDS_ULTRA_BUF_SAMPLES);
    const uint8_t off[AUDS_ULTRA_PROJECTION_INFO_LEN] = {0};
    SetCode(off);
    ASSERT_TRUE(WaitFor([&] { return ctx->changed.load() == 1u; }));
    EXPECT_EQ(0u, ctx->codeSet.load());
    ASSERT_EQ(ULTRA_PERIOD_SAMPLES, AudsUltraCopyGenerated(got.data(), AUDS_ULTRA_BUF_SAMPLES));
    for (int i = 0; i < ULTRA_PERIOD_SAMPLES; ++i) {
        ASSERT_EQ(0, got[i]);
    }
}

// The output task's copy runs while new codes are generated: every copy is one whole period.
TEST_F(UltraTask, CopyNeverTorn)
{
    std::vector<int16_t> a(ULTRA_PERIOD_SAMPLES), b(ULTRA_PERIOD_SAMPLES);
    ASSERT_EQ(0, UltraCodeGenerate("AAAAAAAA", ULTRA_CODE_SIZE, a.data(), ULTRA_PERIOD_SAMPLES));
    ASSERT_EQ(0, UltraCodeGenerate("ZZZZZZZZ", ULTRA_CODE_SIZE, b.data(), ULTRA_PERIOD_SAMPLES));
    std::atomic<bool> stop{false};
    std::atomic<int> copies{0}, torn{0};
    std::thread ao([&] {
        std::vector<int16_t> got(AUDS_ULTRA_BUF_SAMPLES);
        while (!stop.load()) {
            if (AudsUltraCopyGenerated(got.data(), AUDS_ULTRA_BUF_SAMPLES) == ULTRA_PERIOD_SAMPLES) {
                ++copies;
                if (std::memcmp(got.data(), a.data(), a.size() * 2) != 0 &&
                    std::memcmp(got.data(), b.data(), b.size() * 2) != 0) {
                    ++torn;
                }
            } else {
                std::this_thread::yield();
            }
        }
    });
    for (int i = 0; i < 40; ++i) {
        const char *code = i % 2 == 0 ? "AAAAAAAA" : "ZZZZZZZZ";
        uint8_t block[AUDS_ULTRA_PROJECTION_INFO_LEN] = {1};
        std::memcpy(block + 1, code, 9);
        SetCode(block);
    }
    ASSERT_TRUE(WaitFor([] { return LogCount("AO Set ultra sound data success!") == 40u; }, 60000));
    stop.store(true);
    ao.join();
    EXPECT_GT(copies.load(), 0);
    EXPECT_EQ(0, torn.load());
}

// Frames longer than a frame are refused and do not reach the window.
TEST_F(UltraTask, LongFrameRefused)
{
    AudsUltraNoteActivation(0u, 1u);
    uint32_t err = ACM_QUE_ERR_UNSET;
    AcmQueNode *node = AcmQueGet(AudGetSysQueMgr(), Q_RAW_DATA_10MS_E, &err, __FILE__, __LINE__);
    ASSERT_NE(node, nullptr);
    node->samples = 1440;
    ASSERT_EQ(AcmQuePost(AudGetSysQueMgr(), node, Q_AI_TO_ULTRA_MIC_F), 0u);
    ASSERT_EQ(Send(TASKIDX_AUDAI, MST_SET_ULTRASOUND_DETECT), 0u);
    ASSERT_TRUE(WaitFor([] { return AudsUltraGetInfo()->framesTaken.load() == 1u; }));
    EXPECT_EQ(0, AudsUltraGetInfo()->ringPos);
    EXPECT_EQ(1u, LogCount("ultra frame refused"));
}

// The device monitor's activations: a scan restarts collection and forgets the last success;
// this task's own (the high-frequency check) keeps it.
TEST_F(UltraTask, MonitorActivations)
{
    AudsUltraInfo *info = AudsUltraGetInfo();
    info->hasSuccess.store(1);
    AudsUltraNoteActivation(1u, 1u);
    EXPECT_EQ(1u, info->highFreActive.load());
    EXPECT_EQ(1u, info->resetRequest.load());
    EXPECT_EQ(1, info->hasSuccess.load());
    EXPECT_EQ(0u, info->scanActive.load());
    AudsUltraNoteActivation(0u, 1u);
    EXPECT_EQ(1u, info->scanActive.load());
    EXPECT_EQ(0, info->hasSuccess.load());
    AudsUltraNoteActivation(0u, 0u);
    EXPECT_EQ(0u, info->scanActive.load());
}

// The detector's successes as the task sees them, on its own thread before the frame counts as
// taken: a frame's wait in the fixture then knows whether its hop read the code.
std::atomic<uint32_t> g_windowsRead{0};
std::atomic<uint32_t> g_windowsDecoded{0};

void CountWindow(const int16_t *, int32_t, int32_t result)
{
    g_windowsRead.fetch_add(1u);
    if (result == 0) {
        g_windowsDecoded.fetch_add(1u);
    }
}

// What a loaded machine does to the microphone's stream: a stretch lost (a reader held off past
// the server's backlog), a hole the server filled with silence, a frame lost now and then (a
// read that blocked too long). The code is repeated on the air, so the task hears it again from
// the first whole window on, whether or not it had heard it before and whatever it had decoded
// in the meantime.
struct Disturbance {
    const char *name;
    bool heardBefore;        // the code was decoded once before the disturbance
    uint32_t quietHops;      // hops of silence first (past the first phase's decode of every hop)
    uint32_t lostFrames;     // frames of the code never delivered, at once
    uint32_t silentFrames;   // frames of silence in the code's stead
    uint32_t lostEvery;      // then one frame lost in every lostEvery while the test waits (0: none)
};

class UltraTaskDisturbed : public UltraTask, public ::testing::WithParamInterface<Disturbance> {
protected:
    void Skip(uint32_t frames) { pos_ += static_cast<size_t>(frames) * 480u; }
};

TEST_P(UltraTaskDisturbed, TheCodeIsHeardAgainFromTheFirstWholeWindow)
{
    const Disturbance &d = GetParam();
    std::vector<int16_t> period(ULTRA_PERIOD_SAMPLES);
    ASSERT_EQ(0, UltraCodeGenerate("A1B2C3D4", ULTRA_CODE_SIZE, period.data(), ULTRA_PERIOD_SAMPLES));
    g_windowsRead.store(0u);
    g_windowsDecoded.store(0u);
    AudsUltraSetWindowHook(CountWindow);
    struct Unhook {
        ~Unhook() { AudsUltraSetWindowHook(nullptr); }
    } unhook;
    AudsUltraNoteActivation(0u, 1u);
    while (Hops() < d.quietHops) {
        Frame(nullptr);
    }
    if (d.heardBefore) {
        while (g_windowsDecoded.load() == 0u) {
            Frame(period.data());
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_LT(Hops(), d.quietHops + 40u) << "the undisturbed code was never read";
        }
    } else {
        for (int i = 0; i < 40; ++i) {
            Frame(period.data());  // part of a window: not enough for a decode
        }
        ASSERT_EQ(0u, g_windowsDecoded.load());
    }
    const uint32_t before = g_windowsDecoded.load();
    Skip(d.lostFrames);
    for (uint32_t i = 0; i < d.silentFrames; ++i) {
        Frame(nullptr);
    }
    // A whole window is 40 940 samples, 9 hops after the disturbance; the detector runs at least
    // every fifth hop while nothing is heard, and every hop after a success's hold-off: so the
    // code is read within 9 + 5 hops of the disturbance's end, and within as many hops of any
    // whole window when a frame goes now and then.
    const uint32_t start = Hops();
    uint32_t sent = 0;
    while (g_windowsDecoded.load() == before) {
        if (d.lostEvery != 0u && ++sent % d.lostEvery == 0u) {
            Skip(1u);
        }
        Frame(period.data());
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_LE(Hops(), start + 9u + 5u) << d.name << ": no code read since the disturbance, "
                                          << g_windowsRead.load() << " windows read";
    }
    printf("%s: the code read again %u hops after the disturbance\n", d.name, Hops() - start);
    ASSERT_TRUE(WaitFor([&] { return Reports().size() >= (d.heardBefore ? 2u : 1u); }));
    for (const std::string &c : Reports()) {
        EXPECT_EQ("A1B2C3D4", c);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Load, UltraTaskDisturbed,
    ::testing::Values(Disturbance{"a second and a half lost before the first code", false, 0u, 150u, 0u, 0u},
                      Disturbance{"a second and a half lost after the first phase", false, 30u, 150u, 0u, 0u},
                      Disturbance{"a second of the server's silence", false, 30u, 0u, 100u, 0u},
                      Disturbance{"three seconds lost after the code was heard", true, 0u, 300u, 0u, 0u},
                      Disturbance{"a frame lost every half second", false, 30u, 0u, 0u, 50u},
                      Disturbance{"a frame lost every half second after the code was heard", true, 0u, 7u, 0u, 50u}),
    [](const ::testing::TestParamInfo<Disturbance> &i) { return std::to_string(i.index); });

// A control message from a task other than the service control task is logged and dropped.
TEST_F(UltraTask, OtherSendersDropped)
{
    uint8_t block[AUDS_ULTRA_PROJECTION_INFO_LEN] = {1, 'A', '1', 'B', '2', 'C', '3', 'D', '4', 0};
    ASSERT_EQ(Send(TASKIDX_AUDMONIT, AUD_MSG_SET_ULTRA_PROJECTION_INFO, reinterpret_cast<intptr_t>(block),
                   AUDS_ULTRA_PROJECTION_INFO_LEN, 1u),
              0u);
    ASSERT_TRUE(WaitFor([] { return LogCount("Unsupport Msg. udwTaskID[23] uwMsgID[1277]") > 0u; }));
    EXPECT_EQ(0u, AudsUltraGetCtx()->codeSet.load());
    EXPECT_EQ(nullptr, AudsUltraGetCtx()->bufGenerated);
}

} // namespace
} // namespace audtest
