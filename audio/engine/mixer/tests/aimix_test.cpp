// The input mixer: each track mixer against a straightforward reference over frames with
// saturation edge values, the microphone channel choice after 62 frames, the LOCAL_ALL mirror of
// the STREAM1 row, silence clearing, frames of another length, map changes from other threads
// while the mixer runs.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "acm_queue.h"
#include "auds_aimix.h"
#include "auds_automixer.h"
#include "auds_queue.h"
#include "am_test_rig.h"
#include "xml_env.h"

namespace {

using namespace amtest;

constexpr uint32_t kN = 384;

int16_t Clip(int32_t v)
{
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

// The reference: what every track mixer should do, written plainly per sample.
struct RefPort {
    float env[3] = {0, 0, 0};
    uint32_t hold = 0;
    int pick = 0;      // 2To1: 0 left, 1 right
    int drop = 1;      // 3To1: the dropped channel (start: s0 + s2)
};

float RefMean(float &state, const int16_t *x)
{
    float e = static_cast<float>(static_cast<uint32_t>(state));
    double sum = 0;
    for (uint32_t i = 0; i < kN; ++i) {
        e = 0.9f * e + 0.1f * static_cast<float>(std::abs(static_cast<int32_t>(x[i])));
        sum += e;
    }
    state = static_cast<float>(static_cast<uint32_t>(e));
    return static_cast<float>(sum / kN);
}

void RefMix(RefPort &p, uint32_t d, uint32_t s, uint32_t type, const int16_t *src, std::vector<int16_t> &dst)
{
    int16_t *l = dst.data();
    int16_t *c = d == 3 ? dst.data() + kN : nullptr;
    int16_t *r = d == 2 ? dst.data() + kN : (d == 3 ? dst.data() + 2 * kN : nullptr);
    const int16_t *s0 = src, *s1 = src + kN, *s2 = src + 2 * kN;
    const int32_t f3 = 5799, f6 = 4105;
    if (d == 1 && s == 1) {
        for (uint32_t i = 0; i < kN; ++i) l[i] = Clip(l[i] + s0[i]);
    } else if (d == 1 && s == 2) {
        if (type == 1) {
            for (uint32_t i = 0; i < kN; ++i) l[i] = Clip(l[i] + Clip((s0[i] + s1[i]) * f6 / 8192));
            return;
        }
        const float m0 = RefMean(p.env[0], s0), m1 = RefMean(p.env[1], s1);
        if (++p.hold == 62) {
            p.pick = m1 < m0 ? 0 : 1;
            p.hold = 0;
        }
        const int16_t *sel = p.pick == 0 ? s0 : s1;
        for (uint32_t i = 0; i < kN; ++i) l[i] = Clip(l[i] + sel[i]);
    } else if (d == 1 && s == 3) {
        const float m0 = RefMean(p.env[0], s0), m1 = RefMean(p.env[1], s1), m2 = RefMean(p.env[2], s2);
        if (++p.hold == 62) {
            p.drop = m1 < m0 ? (m1 < m2 ? 1 : 2) : (m0 < m2 ? 0 : 2);
            p.hold = 0;
        }
        const int16_t *a = p.drop == 0 ? s1 : s0;
        const int16_t *b = p.drop == 2 ? s1 : s2;
        for (uint32_t i = 0; i < kN; ++i) l[i] = Clip(l[i] + Clip(a[i] + b[i]) * f3 / 8192);
    } else if (d == 2 && s == 1) {
        for (uint32_t i = 0; i < kN; ++i) { l[i] = Clip(l[i] + s0[i]); r[i] = Clip(r[i] + s0[i]); }
    } else if (d == 2 && s == 2) {
        for (uint32_t i = 0; i < kN; ++i) { l[i] = Clip(l[i] + s0[i]); r[i] = Clip(r[i] + s1[i]); }
    } else if (d == 2 && s == 3) {
        const float m0 = RefMean(p.env[0], s0), m1 = RefMean(p.env[1], s1), m2 = RefMean(p.env[2], s2);
        for (uint32_t i = 0; i < kN; ++i) {
            if (m1 > m0 && m1 > m2) {
                l[i] = Clip(l[i] + Clip(s0[i] + s1[i]) * f3 / 8192);
                r[i] = Clip(r[i] + Clip(s2[i] + s1[i]) * f3 / 8192);
            } else {
                l[i] = Clip(l[i] + s0[i] + s1[i] * f3 / 8192);
                r[i] = Clip(r[i] + s2[i] + s1[i] * f3 / 8192);
            }
        }
    } else if (d == 3 && s == 1) {
        for (uint32_t i = 0; i < kN; ++i) { l[i] = Clip(l[i] + s0[i]); r[i] = Clip(r[i] + s0[i]); }
    } else if (d == 3 && s == 2) {
        for (uint32_t i = 0; i < kN; ++i) {
            l[i] = Clip(l[i] + s0[i]);
            c[i] = Clip(s0[i] * f3 / 8192 + s1[i] * f3 / 8192 + c[i]);
            r[i] = Clip(r[i] + s1[i]);
        }
    } else {
        for (uint32_t i = 0; i < kN; ++i) {
            l[i] = Clip(l[i] + s0[i]); c[i] = Clip(c[i] + s1[i]); r[i] = Clip(r[i] + s2[i]);
        }
    }
}

// A frame of s channels: edge values, a louder channel that moves between segments, noise.
std::vector<int16_t> Source(std::mt19937 &rng, uint32_t s, uint32_t frame)
{
    std::vector<int16_t> v(s * kN);
    std::uniform_int_distribution<int> full(-32768, 32767);
    const int16_t edges[] = {32767, -32768, 32766, -32767, 16384, -16384, 0, 1, -1};
    const uint32_t loud = (frame / 70) % s;
    for (uint32_t ch = 0; ch < s; ++ch) {
        const double scale = ch == loud ? 1.0 : 0.2 + 0.1 * ch;
        for (uint32_t i = 0; i < kN; ++i) {
            const int raw = (i % 17 == 0) ? edges[(i / 17 + ch + frame) % 9] : full(rng);
            v[ch * kN + i] = static_cast<int16_t>(std::lround(raw * scale));
        }
    }
    return v;
}

class AiMix : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        vyra::test::TempDir dir;
        ASSERT_EQ(audtest::ReadXmlText(dir, Config(
            "<aimix><aimix_port>"
            "<inport use=\"true\" portid=\"AUDIO_INPORT_AUTO_MIC\" queid=\"Q_MIC_AI_MIX_F\" port_name=\"am\" "
            "data_type=\"AUD_E_MIC_DATA\"/>"
            "<inport use=\"true\" portid=\"AUDIO_INPORT_HDMI1\" queid=\"Q_HDMI1_AI_MIX_F\" port_name=\"hdmi\" "
            "data_type=\"AUD_E_MIC_DATA\"/>"
            "<inport use=\"true\" portid=\"AUDIO_INPORT_TRS1\" queid=\"Q_TRS_AI_MIX_F\" port_name=\"trs\" "
            "data_type=\"AUD_E_LINEIN_DATA\"/>"
            "</aimix_port><aimix_map>"
            "<outport id=\"AUDIO_OUTPORT_MAIN\" port_name=\"main\" stream=\"false\"/>"
            "<outport id=\"AUDIO_OUTPORT_STREAM1\" port_name=\"s1\" stream=\"true\"/>"
            "<outport id=\"AUDIO_OUTPORT_LOCAL_ALL\" port_name=\"all\" stream=\"false\"/>"
            "</aimix_map></aimix>")), 0);
        if (AudGetSysQueMgr() == nullptr) {
            ASSERT_EQ(AudsInitSysQue(), 0u);
        }
        // The mixer runs on this thread, with the automixer's state at its start values.
        ASSERT_EQ(AudAMInit(), 0u);
    }
    static void TearDownTestSuite()
    {
        AudAMDeInit();
    }
    void SetUp() override
    {
        ClearAll();
        ASSERT_EQ(AudAIMixInit(), 0u);
        AudAMGetCtx()->LoopType.store(0u);
    }
    void TearDown() override
    {
        ClearAll();
    }
};

// Each track mixer against the reference, for both data types, over 200 frames (three channel
// choices) of edge values and full-scale noise mixed into a destination that already holds a mix.
TEST_F(AiMix, TrackMixersMatchTheReference)
{
    for (uint32_t d = 1; d <= 3; ++d) {
        for (uint32_t s = 1; s <= 3; ++s) {
            for (uint32_t type = 0; type <= 1; ++type) {
                SCOPED_TRACE(::testing::Message() << d << " from " << s << " type " << type);
                std::mt19937 rng(1000u * d + 10u * s + type);
                AudAiMixInPort port = {};
                port.dataType = type;
                RefPort ref;
                AudAiMixTrackFunc track = AudAIMixGetTrack(d, s);
                ASSERT_NE(track, nullptr);
                for (uint32_t frame = 0; frame < 200; ++frame) {
                    const std::vector<int16_t> src = Source(rng, s, frame);
                    std::vector<int16_t> base = Source(rng, d, frame + 7);
                    std::vector<int16_t> want = base;
                    RefMix(ref, d, s, type, src.data(), want);
                    int16_t *l = base.data();
                    int16_t *c = d == 3 ? base.data() + kN : nullptr;
                    int16_t *r = d == 2 ? base.data() + kN : (d == 3 ? base.data() + 2 * kN : nullptr);
                    track(&port, src.data(), l, c, r, kN);
                    ASSERT_EQ(base, want) << "frame " << frame;
                }
            }
        }
    }
    EXPECT_EQ(AudAIMixGetTrack(0, 1), nullptr);
    EXPECT_EQ(AudAIMixGetTrack(1, 4), nullptr);
}

// A stereo microphone into a mono out-port plays the left channel until the 62nd frame, whose
// envelopes find the right one louder; a stereo line-in plays the sum at -6 dB from the start.
TEST_F(AiMix, MicrophoneChannelChoiceAfter62Frames)
{
    AudAiMixTrackFunc track = AudAIMixGetTrack(1, 2);
    AudAiMixInPort mic = {};
    std::vector<int16_t> src(2 * kN);
    for (uint32_t i = 0; i < kN; ++i) {
        src[i] = 1000;
        src[kN + i] = 3000;
    }
    for (uint32_t frame = 1; frame <= 130; ++frame) {
        std::vector<int16_t> out(kN, 0);
        track(&mic, src.data(), out.data(), nullptr, nullptr, kN);
        const int16_t expect = frame < 62 ? 1000 : 3000;
        ASSERT_EQ(out[0], expect) << frame;
    }
    AudAiMixInPort line = {};
    line.dataType = AUDS_AIMIX_LINEIN_DATA;
    std::vector<int16_t> out(kN, 0);
    track(&line, src.data(), out.data(), nullptr, nullptr, kN);
    EXPECT_EQ(out[0], 4000 * 4105 / 8192);
}

// LOCAL_ALL copies the STREAM1 row at every cycle and puts out a mix only while a loop runs.
TEST_F(AiMix, LocalAllMirrorsStream1WhileLooping)
{
    ASSERT_EQ(AudAIMixSetMixMap(AUDIO_INPORT_HDMI1, AUDIO_OUTPORT_STREAM1, 1), 0);
    const std::vector<int16_t> tone(kN, 1234);
    for (uint32_t loop : {0u, 1u}) {
        SCOPED_TRACE(loop);
        AudAMGetCtx()->LoopType.store(loop);
        PostFrame(Q_HDMI1_AI_MIX_F, tone, 1, kN);
        ASSERT_EQ(AudAIMixProcess(), 0u);
        EXPECT_EQ(AudAIMixGetMapEntry(AUDIO_INPORT_HDMI1, AUDIO_OUTPORT_LOCAL_ALL), 1);
        const std::vector<int16_t> got = TakeFrame(Q_LOOP_AO_MATRIX_F);
        if (loop == 0u) {
            EXPECT_TRUE(got.empty());
        } else {
            EXPECT_EQ(got, tone);
        }
        EXPECT_EQ(Waiting(Q_HDMI1_AI_MIX_F), 0u);
    }
    ASSERT_EQ(AudAIMixSetMixMap(AUDIO_INPORT_HDMI1, AUDIO_OUTPORT_STREAM1, 0), 0);
    ASSERT_EQ(AudAIMixProcess(), 0u);
    EXPECT_EQ(AudAIMixGetMapEntry(AUDIO_INPORT_HDMI1, AUDIO_OUTPORT_LOCAL_ALL), 0);
}

// More than 500 silent frames with more than 4 waiting on MAIN's queue empty it once; a loud
// frame starts the count again.
TEST_F(AiMix, SilenceClearsAWaitingQueueOnce)
{
    struct Row {
        uint32_t loudAt; // 0: never
        uint32_t clearedAt;
    } rows[] = {{0, 501}, {300, 804}}; // the loud window holds until cycle 304
    for (const Row &row : rows) {
        SCOPED_TRACE(row.loudAt);
        ASSERT_EQ(AudAIMixInit(), 0u);
        ClearAll();
        uint32_t cleared = 0;
        for (uint32_t cycle = 1; cycle <= 900 && cleared == 0; ++cycle) {
            const int16_t v = cycle == row.loudAt ? 20000 : 0;
            PostFrame(Q_MIC_AI_MIX_F, std::vector<int16_t>(kN, v), 1, kN);
            const uint32_t before = Waiting(Q_LOCALIN_TO_AO_MATRIX_F);
            ASSERT_EQ(AudAIMixProcess(), 0u);
            const uint32_t after = Waiting(Q_LOCALIN_TO_AO_MATRIX_F);
            if (after < before) {
                cleared = cycle;
                EXPECT_EQ(after, 1u);
            }
            while (Waiting(Q_LOCALIN_TO_AO_MATRIX_F) > 6u) {
                (void)TakeFrame(Q_LOCALIN_TO_AO_MATRIX_F);
            }
        }
        AudAiMixOutPort *outs = nullptr;
        uint32_t n = 0;
        (void)AudAiMixGetOutPortInfo(&outs, &n);
        EXPECT_EQ(cleared, row.clearedAt) << outs[0].silentFrames << " bars " << outs[0].vol[0].bars << " w "
                                          << Waiting(Q_LOCALIN_TO_AO_MATRIX_F);
    }
}

// An in-port whose queue carries 10 ms frames while the mixer runs 8 ms frames never takes part:
// each frame is given back at once and counted as a failed get.
TEST_F(AiMix, TenMsFramesAreNeverTaken)
{
    ASSERT_EQ(AudAIMixSetMixMap(AUDIO_INPORT_HDMI1, AUDIO_OUTPORT_MAIN, 1), 0);
    AudAiMixInPort *ports = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(AudAiMixGetInPortInfo(&ports, &count), 0);
    ASSERT_EQ(count, 3u);
    uint32_t err = ACM_QUE_ERR_UNSET;
    const uint32_t free0 = AcmQueGetNodeNum(Q(), Q_RAW_DATA_8MS_E, &err);
    for (uint32_t i = 0; i < 10; ++i) {
        PostFrame(Q_HDMI1_AI_MIX_F, std::vector<int16_t>(480, 9000), 1, 480);
        ASSERT_EQ(AudAIMixProcess(), 0u);
        const std::vector<int16_t> got = TakeFrame(Q_LOCALIN_TO_AO_MATRIX_F);
        ASSERT_EQ(got.size(), kN);
        EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](int16_t s) { return s == 0; }));
    }
    EXPECT_EQ(ports[1].getFailed, 10u);
    EXPECT_EQ(ports[1].getOk, 0u);
    EXPECT_EQ(AcmQueGetNodeNum(Q(), Q_RAW_DATA_8MS_E, &err), free0);
}

// Connecting TRS1 to STREAM5 empties its line-in queue; connecting it to STREAM13 does not; ids
// that are not configured are refused.
TEST_F(AiMix, MapChangeClearsTheLineInQueue)
{
    const struct {
        uint32_t out;
        int32_t result;
        uint32_t left;
    } rows[] = {{AUDIO_OUTPORT_STREAM1, 0, 0}, {AUDIO_OUTPORT_STREAM1 + 12u, -1, 2}};
    for (const auto &r : rows) {
        ClearAll();
        PostFrame(Q_TRS_AI_MIX_F, std::vector<int16_t>(kN, 1), 1, kN);
        PostFrame(Q_TRS_AI_MIX_F, std::vector<int16_t>(kN, 1), 1, kN);
        EXPECT_EQ(AudAIMixSetMixMap(AUDIO_INPORT_TRS1, r.out, 1), r.result);
        EXPECT_EQ(Waiting(Q_TRS_AI_MIX_F), r.left);
    }
    EXPECT_EQ(AudAIMixSetMixMap(AUDIO_INPORT_RCA, AUDIO_OUTPORT_MAIN, 1), -1);
}

// Two other threads change the map while the mixer runs: every entry stays 0 or 1, the mixer's
// state resets only on its own thread, and the map ends as the last change left it.
TEST_F(AiMix, MapChangesFromOtherThreadsWhileMixing)
{
    std::atomic<bool> stop{false};
    auto toggler = [&](uint32_t in, uint32_t out) {
        uint32_t v = 0;
        while (!stop.load()) {
            (void)AudAIMixSetMixMap(in, out, v);
            v ^= 1u;
        }
        (void)AudAIMixSetMixMap(in, out, 1u);
    };
    std::thread a(toggler, AUDIO_INPORT_HDMI1, AUDIO_OUTPORT_MAIN);
    std::thread b(toggler, AUDIO_INPORT_TRS1, AUDIO_OUTPORT_MAIN);
    for (uint32_t i = 0; i < 500; ++i) {
        PostFrame(Q_HDMI1_AI_MIX_F, std::vector<int16_t>(2 * kN, 100), 2, kN);
        ASSERT_EQ(AudAIMixProcess(), 0u);
        (void)TakeFrame(Q_LOCALIN_TO_AO_MATRIX_F);
    }
    stop = true;
    a.join();
    b.join();
    EXPECT_EQ(AudAIMixGetMapEntry(AUDIO_INPORT_HDMI1, AUDIO_OUTPORT_MAIN), 1);
    EXPECT_EQ(AudAIMixGetMapEntry(AUDIO_INPORT_TRS1, AUDIO_OUTPORT_MAIN), 1);
    PostFrame(Q_HDMI1_AI_MIX_F, std::vector<int16_t>(2 * kN, 100), 2, kN);
    ASSERT_EQ(AudAIMixProcess(), 0u);
    const std::vector<int16_t> got = TakeFrame(Q_LOCALIN_TO_AO_MATRIX_F);
    ASSERT_EQ(got.size(), kN);
    EXPECT_EQ(got[0], 100);
}

}  // namespace
