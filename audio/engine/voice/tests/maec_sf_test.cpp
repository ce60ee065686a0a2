// The frequency shift and the echo-path check, frame by frame through the input hook with the
// engine's clock seam, the scripted test voice library (shift calls, detector offsets, status
// counters) and the events caught by a subscribed callback: the shift's dead band, the check's
// states and its results.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "apa_d_api.h"
#include "aud_clock.h"
#include "auds_apa.h"
#include "auds_apatask.h"
#include "auds_sf.h"
#include "engine_bus.h"
#include "iae_api.h"
#include "maec_test_util.h"

namespace {

using audtest::RecordingTask;
using maectest::Hook;

struct Ev {
    uint32_t type;
    uint32_t arg;
    std::string text;
};

std::mutex g_evMu;
std::condition_variable g_evCv;
std::vector<Ev> g_events;

void OnEvent(const IAEEvent *e, void *)
{
    std::lock_guard<std::mutex> lock(g_evMu);
    g_events.push_back({e->type, e->arg1, std::string(static_cast<const char *>(e->data))});
    g_evCv.notify_all();
}

// Waits for an event of type whose text is not "running" (false after 30 s).
bool WaitResult(Ev *out)
{
    std::unique_lock<std::mutex> lock(g_evMu);
    const bool ok = g_evCv.wait_for(lock, std::chrono::seconds(30), [] {
        for (const Ev &e : g_events) {
            if (e.type == AUDS_SF_EVENT_RESULT && !e.text.empty()) {
                return true;
            }
        }
        return false;
    });
    for (const Ev &e : g_events) {
        if (e.type == AUDS_SF_EVENT_RESULT && !e.text.empty()) {
            *out = e;
        }
    }
    return ok;
}

std::vector<Ev> EventsSeen()
{
    std::lock_guard<std::mutex> lock(g_evMu);
    return g_events;
}

uint64_t NoTime(void *) { return 0; }
void NoSleep(void *, uint32_t) {}
const AudClockOps kNoWait = {NoTime, NoSleep, nullptr};

class MaecSf : public ::testing::Test {
protected:
    void SetUp() override
    {
        maectest::LoadConfig(dir_, 1);
        ASSERT_EQ(ctrl_.RegResult(), 0u);
        ctrl_.Start();
        AudClockSetSeam(&kNoWait);
        (void)IAESubscribe(OnEvent, nullptr);
        {
            std::lock_guard<std::mutex> lock(g_evMu);
            g_events.clear();
        }
        ASSERT_EQ(AudSfInit(), 0);
        AudSfSetEnable(0, 0);
        AudSfSetDiffFreq(0);
        AudApaGetChnCtx()->apaHandle = 7u;
        AudApaGetChnCtx()->enEchoTrack = 1u;
        AudApaGetChnCtx()->refNum = 1u;
        frame_.assign(AUDS_APA_FRAME_SLOTS * AUDS_APA_FRAME_SLOT_LEN, 0.0f);
    }
    void TearDown() override
    {
        AudSfStopDetect(nullptr);
        AudSfDeinit();
        (void)IAESubscribe(nullptr, nullptr);
        AudClockSetSeam(nullptr);
        AudApaGetChnCtx()->apaHandle = 0u;
        std::memset(AudSfGetCtx()->reason, 0, AUDS_SF_REASON_LEN);
        AudSfGetCtx()->stop.store(0u);
    }
    // One frame of a square wave of amplitude a on the microphone and the reference.
    uint32_t Feed(float a)
    {
        for (uint32_t i = 0; i < 384; ++i) {
            const float v = (i & 1u) != 0u ? a : -a;
            frame_[i] = v;
            frame_[480 + i] = v;
        }
        return AudSfProcessInput(frame_.data(), 1, 1);
    }
    vyra::test::TempDir dir_;
    RecordingTask ctrl_{"AUDCTRL", 4096};
    std::vector<float> frame_;
};

// The shift runs outside the dead band (-0.02, 0.02) Hz only, on slot 1 too with two references.
TEST_F(MaecSf, ShiftDeadBand)
{
    auto calls = [] { return Hook<unsigned (*)(const char *)>("ApaTestVoidCalls")("FsShifProcess"); };
    AudSfSetEnable(1, 0);
    AudSfSetDiffFreq(15);
    unsigned before = calls();
    EXPECT_EQ(AudSfProcessInput(frame_.data(), 1, 1), 1u);
    EXPECT_EQ(calls(), before);
    AudSfSetDiffFreq(-20);
    EXPECT_EQ(AudSfProcessInput(frame_.data(), 1, 1), 1u);
    EXPECT_EQ(calls(), before + 1u);
    float shift = 0.0f;
    const uint32_t bits = Hook<uint32_t (*)()>("ApaTestLastFloatBits")();
    std::memcpy(&shift, &bits, sizeof(shift));
    EXPECT_FLOAT_EQ(shift, -0.02f);
    EXPECT_EQ(AudSfProcessInput(frame_.data(), 1, 2), 1u);
    EXPECT_EQ(calls(), before + 3u);
    AudSfSetDiffFreq(20000);
    EXPECT_FLOAT_EQ(AudSfGetCtx()->diffFreq, 15.0f);
}

// Too quiet at frame 1000: "errAioMode" exactly then; a second start while running is ignored.
TEST_F(MaecSf, QuietRoomEndsAtFrame1000)
{
    AudSfStartDetect();
    ASSERT_EQ(AudSfGetState(), 1u);
    for (int f = 0; f < 500; ++f) {
        EXPECT_EQ(Feed(5.0f), 0u);
    }
    AudSfStartDetect();
    EXPECT_EQ(AudSfGetCtx()->frameCount, 500u);
    for (int f = 500; f < 999; ++f) {
        (void)Feed(5.0f);
    }
    EXPECT_EQ(AudSfGetState(), 1u);
    (void)Feed(5.0f);
    EXPECT_EQ(AudSfGetState(), 0u);
    Ev r;
    ASSERT_TRUE(WaitResult(&r));
    EXPECT_EQ(r.text, "errAioMode");
    EXPECT_EQ(r.arg, 1u); // the result text stays "success"; the detail carries the failure
    EXPECT_EQ(AudSfGetCtx()->recBuf, nullptr);
}

// A stop during "save data" ends the check at the next frame with the reason as detail.
TEST_F(MaecSf, StopDuringSaveData)
{
    AudSfStartDetect();
    for (int f = 0; f < 1000; ++f) {
        (void)Feed(3000.0f);
    }
    ASSERT_EQ(AudSfGetState(), 2u);
    AudSfStopDetect("user stop");
    EXPECT_EQ(Feed(3000.0f), 0u);
    EXPECT_EQ(AudSfGetState(), 0u);
    Ev r;
    ASSERT_TRUE(WaitResult(&r));
    EXPECT_EQ(r.text, "user stop");
}

// The worker's measurement: offsets spread over 0.2 Hz are refused; a consistent 2.05 Hz passes
// the echo check and is reported as the new shift.
TEST_F(MaecSf, WorkerMeasuresTheOffset)
{
    struct Row {
        float offsets[3];
        const char *detail;
    } rows[] = {{{2.10f, 2.20f, 2.30f}, "errAlgMode"}, {{2.00f, 2.05f, 2.10f}, "normalMode"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.detail);
        {
            std::lock_guard<std::mutex> lock(g_evMu);
            g_events.clear();
        }
        float off[10];
        float qual[10];
        for (int b = 0; b < 10; ++b) {
            off[b] = b < 3 ? row.offsets[b] : 10000.0f;
            qual[b] = b < 3 ? 0.5f : 0.0f;
        }
        Hook<void (*)(const float *, const float *, unsigned)>("ApaTestSetDetect")(off, qual, 10);
        Hook<void (*)(unsigned, uint32_t, uint32_t)>("ApaTestSetStatusCounter")(0, 0, 200);
        AudSfStartDetect();
        // A quiet start (the noise floor) and a loud rest (the echo).
        for (uint32_t f = 0; f <= AUDS_SF_FRAMES; ++f) {
            (void)Feed(f < 200 ? 30.0f : 3000.0f);
        }
        Ev r;
        ASSERT_TRUE(WaitResult(&r));
        EXPECT_EQ(r.text, row.detail);
        EXPECT_EQ(r.arg, 1u); // the result text is "success" in every case
        ASSERT_TRUE(maectest::WaitFor([] { return AudSfGetState() == 0u; }));
        if (std::string(row.detail) == "normalMode") {
            EXPECT_EQ(AudSfGetCtx()->mode, 1u);
            EXPECT_FLOAT_EQ(AudSfGetCtx()->diffFreq, 2.05f);
            bool freq = false;
            bool leak = false;
            for (const Ev &e : EventsSeen()) {
                freq = freq || (e.type == AUDS_SF_EVENT_CONFIG && e.text == "AUDIO.FREQSHIFT" && e.arg == 2050u);
                leak = leak || (e.type == AUDS_SF_EVENT_CONFIG && e.text == "AUDIO.LEAK_LEVEL" && e.arg == 1u);
            }
            EXPECT_TRUE(freq);
            EXPECT_TRUE(leak);
            // The level and the record's re-application wait for this task's next frame.
            AudApaGetState()->ulLeakLevel = 0u;
            Hook<void (*)()>("ApaTestClearCommands")();
            EXPECT_EQ(Feed(0.0f), 1u);
            EXPECT_EQ(AudApaGetState()->ulLeakLevel, 1u);
            const std::vector<uint32_t> want = {APA_CMD_SET_AI_LEVEL, APA_CMD_SET_AI_LEVEL2, APA_CMD_SET_LEVEL,
                                                APA_CMD_SET_PARAMS};
            EXPECT_EQ(maectest::Events(), want);
        }
    }
}

}  // namespace
