// The input task's input-side jitter buffers with the real adaptive buffer behind them and the
// engine clock on a virtual time line: a bursty HDMI1 feed through the step, starvation, the
// rebuild path, the decode callback's refusals, the soft instance's saturating mix into OPS and
// the checks on the records of another processor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "acm_ajb.h"
#include "aud_msg_ids.h"
#include "audio_metrics.h"
#include "aud_clock.h"
#include "engine_virtual_clock.h"
#include "auds_ai_ajb.h"
#include "auds_aitask.h"
#include "auds_ctrltask.h"
#include "auds_queue.h"
#include "engine_log_capture.h"

namespace {

uint64_t &g_nowMs = audtest::VirtualNowMs();
const AudClockOps &kClock = audtest::kVirtualClock;

constexpr uint32_t kLen = 384u;

class AiAjb : public ::testing::Test {
protected:
    void SetUp() override
    {
        AudClockSetSeam(&kClock);
        ASSERT_EQ(AudsInitSysQue(), 0u);
        AudsGetCtrlTaskInfo()->isCodecCpu = 1u;
        AudsGetCtrlTaskInfo()->is3ACpu = 1u;
        AudAiResetForTest();
        ASSERT_EQ(AudAiGetFrameLen(), kLen);
        audtest::ClearLog();
    }
    void TearDown() override
    {
        AudAiResetForTest();
        AudClockSetSeam(nullptr);
    }
    // One HDMI1 node of an 8 ms stereo frame: left = ramp value, right = its negative.
    static void Feed(uint32_t port, int32_t &ramp)
    {
        std::vector<int16_t> d(2u * 1536u, 0);
        for (uint32_t i = 0; i < kLen; ++i) {
            const int16_t v = static_cast<int16_t>(ramp++ % 30000);
            d[i] = v;
            d[1536u + i] = static_cast<int16_t>(-v);
        }
        AiPutFrameInfo f = {port, 0u, 5u, 2u, 2u, d.data(), 0u};
        ASSERT_EQ(AIAdaptPutFrame(&f), 0xF100);
    }
    static std::vector<int16_t> Frame(uint32_t port)
    {
        std::vector<int16_t> p(2u * kLen);
        EXPECT_EQ(AudAiDbgGetPortFrame(port, p.data(), 2u * kLen), 0u);
        return p;
    }
};

bool Silent(const std::vector<int16_t> &f)
{
    for (int16_t s : f) {
        if (s != 0) {
            return false;
        }
    }
    return true;
}

// Bursts of three frames every 24 ms with up to 2 ms of jitter; one step every 8 ms. After its
// silent start the port carries one frame per step; the ramp runs on sample after sample except
// in the few steps where the buffer shortens its delay (time-scale compression drops samples).
TEST_F(AiAjb, BurstyHdmiFeedComesOutOneFramePerStepAfterItsSilentStart)
{
    ASSERT_EQ(AIAdaptAIMapConctrl(AUDIO_INPORT_HDMI1, 0u, 1u), 0);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> jitter(-2, 2);
    int32_t ramp = 1;
    uint64_t nextBurst = g_nowMs + 24u;
    uint32_t fed = 0;
    int32_t last = -100000;
    uint32_t audible = 0, silentAfterStart = 0;
    int32_t backwards = 0;
    std::set<uint32_t> brokenSteps;
    std::set<uint32_t> unmirroredSteps;
    for (uint32_t step = 0; step < 400u; ++step) {
        g_nowMs += 8u;
        if (g_nowMs >= nextBurst) {
            for (int k = 0; k < 3; ++k) {
                Feed(AUDIO_INPORT_HDMI1, ramp);
                ++fed;
            }
            nextBurst += static_cast<uint64_t>(24 + jitter(rng));
        }
        AudAiRunStep();
        const std::vector<int16_t> f = Frame(AUDIO_INPORT_HDMI1);
        if (Silent(f)) {
            if (audible > 0u) {
                ++silentAfterStart;
            }
            continue;
        }
        for (uint32_t i = 0; i < kLen; ++i) {
            if (f[kLen + i] != -f[i]) {
                unmirroredSteps.insert(step);
            }
            if (audible > 0u && f[i] != last + 1 && !(last == 29999 && f[i] == 0)) {
                brokenSteps.insert(step);
                if (f[i] < last && last != 29999) {
                    ++backwards;
                }
            }
            last = f[i];
        }
        ++audible;
    }
    const AudAiAjbInfo *a = AudAiGetAjbInfo(AUDAI_AJB_HDMI1);
    EXPECT_EQ(a->added, fed);
    EXPECT_EQ(a->starved, 0u);
    EXPECT_GT(audible, 300u);
    EXPECT_EQ(silentAfterStart, 0u);
    EXPECT_EQ(backwards, 0);
    EXPECT_LE(brokenSteps.size(), 8u);
    for (uint32_t s : unmirroredSteps) {
        EXPECT_EQ(brokenSteps.count(s), 1u) << "step " << s << " changed one plane alone";
    }
    std::printf("bursty feed: %u audible steps, %zu with a shortened delay\n", audible, brokenSteps.size());
    EXPECT_TRUE(audtest::LogHas("Auds", "Ai ajb create success."));
}

// Samples per plane the share's instance holds between two steps: the packets in its store, the
// three rings of its playout side and what its planes keep of a block.
uint32_t HeldSamples(const AudAiAjbInfo *a)
{
    uint32_t packets = 0;
    EXPECT_EQ(AcmAjb_GetPackNum(a->handle, &packets), ACM_AJB_SUCCESS);
    JbxRunParams run = {};
    uint32_t rings = 0;
    if (AcmAjb_GetStatus(a->handle, &run) == ACM_AJB_SUCCESS) {
        rings = run.astChannel[0].ausLevel[0] + run.astChannel[0].ausLevel[1] + run.astChannel[0].ausLevel[2];
    }
    return packets * kLen + rings + a->buffered;
}

// The share's input is a capture on this machine: no network lies between it and the step, so
// its buffer holds what the capture's bursts leave between two steps and one step's frame against
// their phase, no more, hands out one step's frame per step, and the ramp runs on sample after
// sample. Bursts: one frame a step, two every other step (10 ms fragments), five every fifth step
// (40 ms fragments). The start holds five frames more than its bursts bring, and a backlog at
// the start leaves a surplus besides; in the first seconds, before any stall, both are shed a
// frame every 0.1 s once a second of steps never needed them (what is left after, a few seconds
// apart once eight seconds passed without a frame made up): short cross-fades in the ramp (a
// quarter frame each, at most two a frame of surplus), then the depth of the bursts again. A frame a step late is ridden out
// by the frame held against the phase.
TEST_F(AiAjb, ShareInputHoldsWhatItsBurstsLeaveAndOneStepNoMore)
{
    struct Case {
        const char *what;
        uint32_t burst;
        uint32_t backlog;  // frames more in the first burst
        uint32_t lateAt;   // the step whose frame comes one step late (0: none)
        uint32_t jumps;    // frames of surplus shed, each through at most two cross-fades
        uint32_t made;     // silent steps allowed after the start
    };
    constexpr uint32_t kMargin = 5u;  // the frames the start holds back
    const Case cases[] = {
        {"one frame a step", 1u, 0u, 0u, kMargin, 0u},
        {"two every other step", 2u, 0u, 0u, kMargin, 0u},
        {"five every fifth step", 5u, 0u, 0u, kMargin, 0u},
        {"a backlog of six at the start", 1u, 6u, 0u, kMargin + 6u, 0u},
        {"one frame a step late", 1u, 0u, 300u, kMargin, 0u},
    };
    for (const Case &c : cases) {
        AudAiResetForTest();
        ASSERT_EQ(AIAdaptAIMapConctrl(AUDIO_INPORT_SHARE, 0u, 1u), 0);
        int32_t ramp = 1;
        int32_t last = 0;
        uint32_t audible = 0, broken = 0, silentAfterStart = 0, held = 0, worstStep = 0;
        for (uint32_t step = 0; step < 3000u; ++step) {
            g_nowMs += 8u;
            uint32_t frames = step % c.burst == 0u ? c.burst : 0u;
            frames += step == 0u ? c.backlog : 0u;
            frames += c.lateAt != 0u && step == c.lateAt + 1u ? 1u : 0u;
            frames -= c.lateAt != 0u && step == c.lateAt ? 1u : 0u;
            for (uint32_t k = 0; k < frames; ++k) {
                Feed(AUDIO_INPORT_SHARE, ramp);
            }
            AudAiRunStep();
            const std::vector<int16_t> f = Frame(AUDIO_INPORT_SHARE);
            if (Silent(f)) {
                silentAfterStart += audible > 0u ? 1u : 0u;
                continue;
            }
            for (uint32_t i = 0; i < kLen; ++i) {
                broken += audible > 0u && f[i] != last + 1 && !(last == 29999 && f[i] == 0) ? 1u : 0u;
                last = f[i];
            }
            ++audible;
            // Past the shedding: what stays behind after the step's frame went out.
            if (step >= 2800u) {
                const uint32_t h = HeldSamples(AudAiGetAjbInfo(AUDAI_AJB_SHARE));
                if (h > held) {
                    held = h;
                    worstStep = step;
                }
            }
        }
        std::printf("share input, %s: the most held after a step %u samples (step %u), %u jumps\n", c.what, held,
                    worstStep, broken);
        // A shed surplus may leave less than its last cross-fade behind.
        EXPECT_LE(held, c.burst * kLen + (c.jumps > 0u ? kLen / 4u : 0u)) << c.what;
        EXPECT_GT(audible, 2950u) << c.what;
        EXPECT_LE(silentAfterStart, c.made) << c.what;
        EXPECT_LE(broken, c.jumps * 2u * (kLen / 4u + 1u)) << c.what;
    }
}

// A surplus of a sound leaves without a jump: a 440 Hz tone (a frame of 384 samples holds 3.52
// of its periods, so a whole frame dropped would jump half a period) with a backlog of six frames
// at the start (and the start's margin of five) comes out of the share's port as a clean tone
// in every 20 ms through the shedding, and its depth ends at one frame and less than another (a
// cut lands where like meets like, not on a frame's edge).
TEST_F(AiAjb, ShareInputShedsASurplusOfAToneWithoutAJump)
{
    ASSERT_EQ(AIAdaptAIMapConctrl(AUDIO_INPORT_SHARE, 0u, 1u), 0);
    const audio_metrics::Pcm tone = audio_metrics::Tone(440.0, 48000, 48000u * 25u, 8000.0);
    size_t at = 0;
    const auto feed = [&] {
        std::vector<int16_t> d(2u * 1536u, 0);
        for (uint32_t i = 0; i < kLen; ++i) {
            d[i] = d[1536u + i] = tone[at + i];
        }
        at += kLen;
        AiPutFrameInfo f = {AUDIO_INPORT_SHARE, 0u, 5u, 2u, 2u, d.data(), 0u};
        ASSERT_EQ(AIAdaptPutFrame(&f), 0xF100);
    };
    std::vector<int16_t> heard;
    uint32_t shedFrom = 0;
    for (uint32_t step = 0; step < 3000u; ++step) {
        g_nowMs += 8u;
        for (uint32_t k = 0; k < (step == 0u ? 7u : 1u); ++k) {
            feed();
        }
        AudAiRunStep();
        const std::vector<int16_t> f = Frame(AUDIO_INPORT_SHARE);
        if (step >= 100u) {  // past the silenced start
            heard.insert(heard.end(), f.begin(), f.begin() + kLen);
        }
        if (shedFrom == 0u && HeldSamples(AudAiGetAjbInfo(AUDAI_AJB_SHARE)) < 6u * kLen) {
            shedFrom = step;
        }
    }
    double worst = 1000.0;
    size_t worstAt = 0;
    for (size_t w = 0; w + 960u <= heard.size(); w += 480u) {
        const double snr = -audio_metrics::ThdN(heard.data() + w, 960u, 440.0, 48000);
        if (snr < worst) {
            worst = snr;
            worstAt = w;
        }
    }
    const uint32_t held = HeldSamples(AudAiGetAjbInfo(AUDAI_AJB_SHARE));
    std::printf("share input, a 440 Hz tone with a backlog of six frames: shed from step %u, %u samples held at the "
                "end, the worst 20 ms at %.1f dB SNR (at step %zu)\n",
                shedFrom, held, worst, 100u + worstAt / kLen);
    EXPECT_GE(shedFrom, 100u) << "the shedding came before the audio this test hears";
    EXPECT_LT(held, 2u * kLen);
    EXPECT_GE(worst, 35.0);
}

// The share's capture posts each frame before it drives the step that reads it: while it drives
// the steps, the frame a step is to hand on is there when the step reads, and it is handed on in
// that step (what stays behind at rest is less than half a frame: the start's margin and the
// frame held against a phase are shed, through clean cross-fades, and no step goes silent). While
// another device drives the steps, the share's frames come at their own times and one frame is
// held against that phase, as before.
TEST_F(AiAjb, AShareFrameIsHandedOnInTheStepItDrives)
{
    struct Case {
        const char *what;
        uint32_t drives;   // the frames' driver mark
        uint32_t heldMin;  // samples held after a step at rest
        uint32_t heldMax;
    };
    const Case cases[] = {
        {"the share drives the steps", 1u, 0u, kLen / 2u - 1u},
        {"another device drives the steps", 0u, kLen, 2u * kLen - 1u},
    };
    const audio_metrics::Pcm tone = audio_metrics::Tone(440.0, 48000, 48000u * 25u, 8000.0);
    for (const Case &c : cases) {
        AudAiResetForTest();
        ASSERT_EQ(AIAdaptAIMapConctrl(AUDIO_INPORT_SHARE, 0u, 1u), 0);
        size_t at = 0;
        std::vector<int16_t> heard;
        uint32_t silent = 0;
        for (uint32_t step = 0; step < 3000u; ++step) {
            g_nowMs += 8u;
            std::vector<int16_t> d(2u * 1536u, 0);
            for (uint32_t i = 0; i < kLen; ++i) {
                d[i] = d[1536u + i] = tone[at + i];
            }
            at += kLen;
            AiPutFrameInfo f = {AUDIO_INPORT_SHARE, 0u, 5u, 2u, 2u, d.data(), c.drives};
            ASSERT_EQ(AIAdaptPutFrame(&f), 0xF100) << c.what;
            AudAiRunStep();
            const std::vector<int16_t> out = Frame(AUDIO_INPORT_SHARE);
            if (step >= 100u) {  // past the silenced start
                heard.insert(heard.end(), out.begin(), out.begin() + kLen);
                silent += Silent(out) ? 1u : 0u;
            }
        }
        double worst = 1000.0;
        for (size_t w = 0; w + 960u <= heard.size(); w += 480u) {
            worst = std::min(worst, -audio_metrics::ThdN(heard.data() + w, 960u, 440.0, 48000));
        }
        const uint32_t held = HeldSamples(AudAiGetAjbInfo(AUDAI_AJB_SHARE));
        std::printf("share input, %s: %u samples held after the step at the end, %u silent steps, the worst 20 ms at "
                    "%.1f dB SNR\n",
                    c.what, held, silent, worst);
        EXPECT_GE(held, c.heldMin) << c.what;
        EXPECT_LE(held, c.heldMax) << c.what;
        EXPECT_EQ(silent, 0u) << c.what;
        EXPECT_GE(worst, 35.0) << c.what;
    }
}

// A busy machine stalls the capture again and again, seconds apart. The first stall is made up
// (silent steps) and the frames it held back come after it in a burst; the depth they leave is
// kept while stalls keep coming, so a second stall as long, four seconds later, is ridden out
// with no step made up. Once the machine has stayed calm, the depth leaves a frame at a time:
// no shed within eight seconds of a stall, sheds three seconds apart at least, each a short
// cross-fade or two, and the depth ends at one frame.
TEST_F(AiAjb, ShareInputKeepsTheDepthAStallLeftWhileStallsKeepComing)
{
    constexpr uint32_t kStall = 12u;           // about 100 ms
    constexpr uint32_t kCalmSteps = 1000u;     // 8 s
    constexpr uint32_t kShedGapSteps = 375u;   // 3 s
    const uint32_t stalls[] = {100u, 600u};
    ASSERT_EQ(AIAdaptAIMapConctrl(AUDIO_INPORT_SHARE, 0u, 1u), 0);
    int32_t ramp = 1;
    int32_t last = 0;
    uint32_t audible = 0, made[2] = {0u, 0u};
    uint32_t owed = 0;
    std::vector<uint32_t> shedSteps;
    uint32_t worstBreaks = 0, shedBreaks = 0;
    for (uint32_t step = 0; step < 8000u; ++step) {
        g_nowMs += 8u;
        bool stalled = false;
        for (uint32_t at : stalls) {
            stalled = stalled || (step >= at && step < at + kStall);
        }
        if (stalled) {
            ++owed;
        } else {
            for (uint32_t k = 0; k < 1u + owed; ++k) {
                Feed(AUDIO_INPORT_SHARE, ramp);
            }
            owed = 0;
        }
        AudAiRunStep();
        const std::vector<int16_t> f = Frame(AUDIO_INPORT_SHARE);
        if (Silent(f)) {
            if (audible > 0u) {
                ++made[step >= stalls[1] ? 1 : 0];
            }
            continue;
        }
        uint32_t breaks = 0;
        for (uint32_t i = 0; i < kLen; ++i) {
            breaks += audible > 0u && f[i] != last + 1 && !(last == 29999 && f[i] == 0) ? 1u : 0u;
            last = f[i];
        }
        ++audible;
        if (breaks > 0u && step > stalls[1] + kStall) {
            // A shed's second cross-fade, if it needs one, comes in the next step or two.
            if (shedSteps.empty() || step - shedSteps.back() > 4u) {
                shedSteps.push_back(step);
                shedBreaks = 0;
            }
            shedBreaks += breaks;
            worstBreaks = shedBreaks > worstBreaks ? shedBreaks : worstBreaks;
        }
    }
    const uint32_t held = HeldSamples(AudAiGetAjbInfo(AUDAI_AJB_SHARE));
    uint32_t closest = UINT32_MAX;
    for (size_t i = 1; i < shedSteps.size(); ++i) {
        closest = std::min(closest, shedSteps[i] - shedSteps[i - 1]);
    }
    std::printf("share input, two stalls of %u steps 4 s apart: %u and %u steps made up, %zu sheds (the first at "
                "step %u, the closest two %u steps apart, at most %u samples broken), %u samples held at the end\n",
                kStall, made[0], made[1], shedSteps.size(), shedSteps.empty() ? 0u : shedSteps.front(), closest,
                worstBreaks, held);
    EXPECT_GT(made[0], 0u) << "the first stall was not a stall";
    EXPECT_EQ(made[1], 0u) << "the depth the first stall left was shed before the second came";
    ASSERT_FALSE(shedSteps.empty()) << "the depth a stall left was never shed";
    EXPECT_GE(shedSteps.front(), stalls[1] + kStall + kCalmSteps);
    EXPECT_GE(closest, kShedGapSteps);
    EXPECT_LE(worstBreaks, 2u * (kLen / 4u + 1u));
    EXPECT_LE(held, kLen + kLen / 2u);
}

// The share's sound flows from the capture's first read, but the capture reports the share as in
// use only after it has delivered for a while. That report must not cut into the sound already on
// its way: the frame waiting for the automixer and the one waiting for the step pass on, and the
// automixer's stream (read one step behind, as its task does) runs on sample after sample, with
// a frame at every step. When the share stops, what is left in its queues is stale and goes.
TEST_F(AiAjb, ShareInUseReportKeepsTheSoundOnItsWayAndTheStopClearsIt)
{
    constexpr uint32_t kShareAm = 40u, kShareIn = 335u;
    constexpr uint32_t kReportAt = 60u;  // the capture's report comes after some fifty reads
    AcmQueMgr *mgr = AudGetSysQueMgr();
    const auto waiting = [mgr](uint32_t queue) {
        uint32_t err = ACM_QUE_ERR_UNSET;
        return AcmQueGetNodeNum(mgr, queue, &err);
    };
    ASSERT_EQ(AIAdaptAIMapConctrl(AUDIO_INPORT_SHARE, 0u, 1u), 0);
    ASSERT_EQ(AIAdaptAIMapConctrl(AUDIO_INPORT_SHARE, 1u, 1u), 0);
    int32_t ramp = 1;
    int32_t last = 0;
    uint32_t audible = 0, broken = 0, missed = 0, queuedAtReport = 0, inAtReport = 0, keptAm = 0, keptIn = 0;
    Feed(AUDIO_INPORT_SHARE, ramp);
    for (uint32_t step = 0; step < 150u; ++step) {
        g_nowMs += 8u;
        AudAiRunStep();
        Feed(AUDIO_INPORT_SHARE, ramp);  // the capture's next frame comes before the next step
        if (step == kReportAt) {
            queuedAtReport = waiting(kShareAm);
            inAtReport = waiting(kShareIn);
            AudNotifyUsbMicInsert(AUDIO_INPORT_SHARE, 1u, 1u);
            keptAm = waiting(kShareAm);
            keptIn = waiting(kShareIn);
        }
        uint32_t err = ACM_QUE_ERR_UNSET;
        AcmQueNode *node = AcmQueGet(mgr, kShareAm, &err, __FILE__, __LINE__);
        if (node == nullptr) {
            missed += audible > 0u ? 1u : 0u;
            continue;
        }
        const auto *left = static_cast<const int16_t *>(AcmQueNodePayload(node));
        const uint32_t n = node->samples;
        const bool silent = std::all_of(left, left + n, [](int16_t v) { return v == 0; });
        for (uint32_t i = 0; i < n && !silent; ++i) {
            broken += audible > 0u && left[i] != last + 1 && !(last == 29999 && left[i] == 0) ? 1u : 0u;
            last = left[i];
        }
        audible += silent ? 0u : 1u;
        (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
    }
    std::printf("share in-use report with %u frame(s) for the automixer and %u for the step: %u audible steps, "
                "%u ramp breaks, %u steps without a frame\n",
                queuedAtReport, inAtReport, audible, broken, missed);
    ASSERT_EQ(queuedAtReport, 1u);
    ASSERT_EQ(inAtReport, 1u);
    // The frames on their way stay through the report (the input's adaptive buffer may still
    // stretch or squeeze the ramp elsewhere: its breaks are printed, not judged here).
    EXPECT_EQ(keptAm, 1u) << "the frame waiting for the automixer was dropped";
    EXPECT_EQ(keptIn, 1u) << "the frame waiting for the step was dropped";
    EXPECT_GT(audible, 100u);
    EXPECT_EQ(missed, 0u);
    EXPECT_TRUE(audtest::LogHas("Auds", "aux stream status[1]"));

    // The stop: one frame still waits for the automixer and one for the step; both are dropped.
    g_nowMs += 8u;
    AudAiRunStep();
    Feed(AUDIO_INPORT_SHARE, ramp);
    ASSERT_EQ(waiting(kShareAm), 1u);
    ASSERT_EQ(waiting(kShareIn), 1u);
    AudNotifyUsbMicInsert(AUDIO_INPORT_SHARE, 1u, 0u);
    EXPECT_EQ(waiting(kShareAm), 0u);
    EXPECT_EQ(waiting(kShareIn), 0u);
    EXPECT_TRUE(audtest::LogHas("Auds", "aux stream status[0]"));
}

TEST_F(AiAjb, FirstTwentyPacketsAreSilencedAndTheTwentyFirstIsHeard)
{
    ASSERT_EQ(AIAdaptAIMapConctrl(AUDIO_INPORT_HDMI1, 0u, 1u), 0);
    int32_t ramp = 1;
    int16_t first = 0;
    for (uint32_t step = 0; step < 200u && first == 0; ++step) {
        g_nowMs += 8u;
        Feed(AUDIO_INPORT_HDMI1, ramp);
        AudAiRunStep();
        const std::vector<int16_t> f = Frame(AUDIO_INPORT_HDMI1);
        for (int16_t s : f) {
            if (s != 0) {
                first = s;
                break;
            }
        }
    }
    // Frame k (from 0) starts at ramp value 1 + 384 k: the first heard is frame 20's first.
    EXPECT_EQ(first, static_cast<int16_t>(1 + 384 * 20));
}

TEST_F(AiAjb, StoppedFeedTurnsSilentAndStarvedWithin126CallsThenFadesInAgain)
{
    ASSERT_EQ(AIAdaptAIMapConctrl(AUDIO_INPORT_HDMI1, 0u, 1u), 0);
    int32_t ramp = 1;
    for (uint32_t step = 0; step < 80u; ++step) {
        g_nowMs += 8u;
        Feed(AUDIO_INPORT_HDMI1, ramp);
        AudAiRunStep();
    }
    ASSERT_FALSE(Silent(Frame(AUDIO_INPORT_HDMI1)));
    const AudAiAjbInfo *a = AudAiGetAjbInfo(AUDAI_AJB_HDMI1);
    uint32_t steps = 0;
    while (a->starved == 0u && steps < 200u) {
        g_nowMs += 8u;
        AudAiRunStep();
        ++steps;
    }
    ASSERT_EQ(a->starved, 1u);
    EXPECT_LE(steps, 126u);
    EXPECT_EQ(a->received, 0u);
    EXPECT_EQ(a->buffered, 0u);
    EXPECT_TRUE(Silent(Frame(AUDIO_INPORT_HDMI1)));
    // Fed again: the next 20 packets go in silenced.
    for (uint32_t k = 0; k < 20u; ++k) {
        g_nowMs += 8u;
        Feed(AUDIO_INPORT_HDMI1, ramp);
        AudAiRunStep();
        EXPECT_TRUE(Silent(Frame(AUDIO_INPORT_HDMI1))) << k;
    }
    EXPECT_EQ(a->received, 20u);
}

TEST_F(AiAjb, ReInitialisationKeepsOnlyTheRebuildCount)
{
    AudAiAjbInfo *a = AudAiGetAjbInfo(AUDAI_AJB_TYPEC);
    std::vector<uint8_t> frame(kLen * 4u, 1);
    AudAiAjbProDataIn(a, frame.data(), static_cast<uint32_t>(frame.size()));
    ASSERT_NE(a->handle, nullptr);
    EXPECT_EQ(a->added, 1u);
    EXPECT_EQ(a->packetSize, kLen * 4u + 12u);
    // The header the buffer sees: 0x80, marker + 101, sequence 0, timestamp 0, SSRC.
    EXPECT_EQ(a->packet[0], 0x80u);
    EXPECT_EQ(a->packet[1], 0xE5u);
    EXPECT_EQ(a->sequence, 1u);
    EXPECT_EQ(a->timestamp, 384u);
    EXPECT_EQ(std::memcmp(a->packet + 8, "\x56\x78\x12\x34", 4), 0);
    for (uint32_t k = 0; k < 2u; ++k) {
        ASSERT_EQ(AudAiReInit(a), 0);
    }
    EXPECT_EQ(a->rebuilds, 2u);
    EXPECT_EQ(a->added, 0u);
    EXPECT_EQ(a->sequence, 0u);
    EXPECT_NE(a->handle, nullptr);
    EXPECT_TRUE(audtest::LogHas("Auds", "Acm Ajb reInit AJB success."));
    // A device that goes away releases its instance.
    AudAiReleaseAjb(a);
    EXPECT_EQ(a->handle, nullptr);
    EXPECT_EQ(a->packetSize, 0u);
    EXPECT_EQ(AudAiGetAjbDecodeCnt(nullptr), 0u);
}

TEST_F(AiAjb, DecodeCallbackTurnsWrongSizesAndLossIntoSilence)
{
    std::vector<uint8_t> packet(12u + kLen * 4u, 0);
    std::vector<int16_t> src(2u * kLen);
    for (uint32_t i = 0; i < src.size(); ++i) {
        src[i] = static_cast<int16_t>(i + 1);
    }
    std::memcpy(packet.data() + 12, src.data(), kLen * 4u);
    std::vector<int16_t> out(2u * kLen, 7);
    uint32_t n = 0;
    struct Case {
        const char *what;
        const uint8_t *payload;
        uint32_t len;
        uint32_t lost;
        int32_t rc;
        bool silent;
    };
    const Case cases[] = {
        {"whole frame", packet.data(), 12u + kLen * 4u, 0u, 0, false},
        {"one byte short", packet.data(), 11u + kLen * 4u, 0u, -1, true},
        {"one byte long", packet.data(), 13u + kLen * 4u, 0u, -1, true},
        {"lost", nullptr, 0u, 1u, 0, true},
    };
    for (const Case &c : cases) {
        std::fill(out.begin(), out.end(), 7);
        n = 0;
        EXPECT_EQ(AudAiAjbDecodeStereoData(nullptr, c.payload, c.len, out.data(), &n, c.lost), c.rc) << c.what;
        EXPECT_EQ(n, kLen) << c.what;
        EXPECT_EQ(Silent(out), c.silent) << c.what;
        if (!c.silent) {
            EXPECT_EQ(out, src);
        }
    }
    EXPECT_EQ(AudAiAjbDecodeStereoData(nullptr, packet.data(), 12u, nullptr, &n, 0u), -1);
    EXPECT_TRUE(audtest::LogHas("Auds", "acmAjbDecProc got not valid size data:[1547]"));
}

// The UAC stream of another processor: its records go into the soft instance, which is mixed
// into OPS; loud frames on both saturate instead of wrapping round.
TEST_F(AiAjb, CrossCpuRecordsAreCheckedAndTheSoftMixIntoOpsSaturates)
{
    ASSERT_EQ(AIAdaptAIMapConctrl(AUDIO_INPORT_OPS, 0u, 1u), 0);
    std::vector<int16_t> loud(kLen, 30000);
    std::vector<int16_t> quiet(kLen, -30000);
    uint32_t counter = 0;
    auto sendRecord = [&](uint32_t count, uint32_t end, uint32_t length) {
        uint8_t rec[AUDAI_CPU_RECORD_LEN];
        ASSERT_EQ(AudAiBuildCodecCpuRecord(loud.data(), quiet.data(), count, rec, sizeof(rec)),
                  AUDAI_CPU_RECORD_LEN);
        std::memcpy(rec + AUDAI_CPU_RECORD_LEN - 4u, &end, 4u);
        AudSerMsg m = {};
        m.udwTaskID = TASKIDX_AUDCTRL;
        m.uwMsgID = AUD_MSG_SEND_TOCODECCPU_AI_DATA;
        m.sdwParam1 = reinterpret_cast<intptr_t>(rec);
        m.sdwParam2 = static_cast<int32_t>(length);
        AudAIProCtrlTaskMsg(&m);
    };
    AudAiDbgSetInDevSwitch(AUDIO_INPORT_OPS, 1u);
    int32_t ramp = 1;
    int16_t maxOps = 0, minOps = 0;
    uint32_t loudSteps = 0;
    for (uint32_t step = 0; step < 250u; ++step) {
        g_nowMs += 8u;
        sendRecord(counter++, AUDAI_CPU_RECORD_END, AUDAI_CPU_RECORD_LEN);
        // OPS carries its own loud frame: left +30000, right -30000 as well.
        std::vector<int16_t> d(2u * 1536u, 0);
        for (uint32_t i = 0; i < kLen; ++i) {
            d[i] = 30000;
            d[1536u + i] = -30000;
        }
        AiPutFrameInfo f = {AUDIO_INPORT_OPS, 0u, 5u, 2u, 2u, d.data(), 0u};
        ASSERT_EQ(AIAdaptPutFrame(&f), 0xF100);
        AudAiRunStep();
        const std::vector<int16_t> o = Frame(AUDIO_INPORT_OPS);
        if (o[0] == 32767 && o[kLen] == -32768) {
            ++loudSteps;
        }
        maxOps = std::max(maxOps, *std::max_element(o.begin(), o.begin() + kLen));
        minOps = std::min(minOps, *std::min_element(o.begin() + kLen, o.end()));
        (void)ramp;
    }
    EXPECT_GT(loudSteps, 50u);
    EXPECT_EQ(maxOps, 32767);
    EXPECT_EQ(minOps, -32768);
    AudAiRcvCounters rc = {};
    AudAiGetRcvCounters(&rc);
    EXPECT_EQ(rc.getCodecCPUDataCnt, 250u);
    EXPECT_EQ(rc.rcvAiDataBadFixedCnt, 0u);
    EXPECT_EQ(rc.rcvAiDataContFailedCnt, 0u);
    // A wrong end marker, a gap in the count and a short record are counted.
    sendRecord(counter + 5u, 0x12345678u, AUDAI_CPU_RECORD_LEN);
    sendRecord(counter + 6u, AUDAI_CPU_RECORD_END, AUDAI_CPU_RECORD_LEN - 4u);
    AudAiGetRcvCounters(&rc);
    EXPECT_EQ(rc.rcvAiDataBadFixedCnt, 2u);
    EXPECT_EQ(rc.rcvAiDataContFailedCnt, 1u);
}

// The first 125 records of another processor go into the soft instance as silence.
TEST_F(AiAjb, FirstRecordsOfAnotherProcessorAreSilenced)
{
    AudAiDbgSetInDevSwitch(AUDIO_INPORT_OPS, 1u);
    std::vector<int16_t> a(kLen, 1000), b(kLen, -1000);
    AudAiAjbInfo *soft = AudAiGetAjbInfo(AUDAI_AJB_SOFT);
    for (uint32_t k = 0; k < 130u; ++k) {
        uint8_t rec[AUDAI_CPU_RECORD_LEN];
        ASSERT_EQ(AudAiBuildCodecCpuRecord(a.data(), b.data(), k, rec, sizeof(rec)), AUDAI_CPU_RECORD_LEN);
        AudSerMsg m = {};
        m.udwTaskID = TASKIDX_AUDCTRL;
        m.uwMsgID = AUD_MSG_SEND_TOCODECCPU_AI_DATA;
        m.sdwParam1 = reinterpret_cast<intptr_t>(rec);
        m.sdwParam2 = static_cast<int32_t>(sizeof(rec));
        AudAIProCtrlTaskMsg(&m);
        soft->received = 20u;  // past the instance's own fade-in: only the record rule is seen
        int16_t s = 0;
        std::memcpy(&s, soft->packet + 12, 2u);
        EXPECT_EQ(s, k < 125u ? 0 : 1000) << k;
    }
}

}  // namespace
