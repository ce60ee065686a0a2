// The output task AUDAO on the real bus with a test output HAL loaded by name; here the playback
// sources of a period: every source onto its ports with each node back once, held-back sources,
// the dual-mono fold and a port's long backlog.
#include "ao_task_test_util.h"

using namespace aotask;

namespace {

// A node of `channels` planes into a queue; plane c holds base + 1000 c + i.
void PostNode(uint32_t queue, uint32_t channels, int base)
{
    uint32_t err = 0;
    AcmQueNode *node = AcmQueGet(Mgr(), Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
    ASSERT_NE(node, nullptr);
    auto *pcm = static_cast<int16_t *>(AcmQueNodePayload(node));
    for (uint32_t c = 0; c < channels; ++c) {
        for (uint32_t i = 0; i < kFrame; ++i) {
            pcm[c * kFrame + i] = static_cast<int16_t>(base + 1000 * static_cast<int>(c) + static_cast<int>(i));
        }
    }
    node->channels = channels;
    node->samples = kFrame;
    ASSERT_EQ(AcmQuePost(Mgr(), node, queue), ACM_QUE_OK);
}

// A port whose queue keeps a backlog loses one frame per period once the backlog lasted 1000
// periods, and goes on losing while it lasts.
TEST_F(AoTask, ABacklogLasting1000PeriodsIsDrainedAFramePerPeriod)
{
    Hal &hal = Start();
    ASSERT_EQ(AudAoSetOutPortMap(AUD_OUTPUT_E_MAINOUT_L, 1u), static_cast<int32_t>(kOk));
    ASSERT_EQ(AudAoSetOutPortUsed(AUD_OUTPUT_E_MAINOUT_L, 1u), static_cast<int32_t>(kOk));
    (void)AcmQueClear(Mgr(), Q_AO_OUT_MAINOUT_L_F, __FILE__, __LINE__);
    hal.Run(2u);  // two frames ahead of the reader
    std::vector<int16_t> buf(kFrame);
    std::vector<uint32_t> depth;
    for (int p = 0; p < 1010; ++p) {
        hal.Run(1u);
        AoGetDataRequest req = {buf.data(), kFrame * 2u, 0u, 5u, 0u, 0u};
        ASSERT_EQ(AudFillOutput(AUD_OUTPUT_E_MAINOUT_L, &req, 1u), static_cast<int32_t>(kOk));
        depth.push_back(Waiting(Q_AO_OUT_MAINOUT_L_F));
    }
    size_t firstDrop = depth.size();
    for (size_t i = 0; i < depth.size(); ++i) {
        if (depth[i] < 2u) {
            firstDrop = i;
            break;
        }
    }
    // Two queued before each period's check: the counter starts with the first period.
    ASSERT_LT(firstDrop, depth.size());
    EXPECT_GE(firstDrop, 997u);
    EXPECT_LE(firstDrop, 1001u);
    for (size_t i = 0; i + 1u < firstDrop; ++i) {
        ASSERT_EQ(depth[i], 2u) << i;
    }
    EXPECT_EQ(depth.back(), 1u);
}

// Every playback source of a period, each routed alone to MAINOUT_L: which plane of which node
// reaches which input port, and that every node goes back to its pool exactly once whatever its
// release flags (a lent node returned twice or never shows in the pool's count).
TEST_F(AoTask, EveryPlaybackSourceFillsItsPortsAndEachNodeGoesBackOnce)
{
    struct Case {
        const char *name;
        uint32_t queue, channels, port;
        int want;  // the first sample MAINOUT_L carries (0: silent), the rest ramps from it
    };
    const Case cases[] = {
        {"rcv L of 3", Q_LOCAL_OUT_F, 3u, AUD_INPUT_E_RCV_L, 10},
        {"rcv C of 3", Q_LOCAL_OUT_F, 3u, AUD_INPUT_E_RCV_L + 1u, 1010},
        {"rcv R of 2", Q_LOCAL_OUT_F, 2u, AUD_INPUT_E_RCV_L + 2u, 1010},
        {"rcv C of 2 is silence", Q_LOCAL_OUT_F, 2u, AUD_INPUT_E_RCV_L + 1u, 0},
        {"loop R of mono", Q_LOOP_AO_MATRIX_F, 1u, AUD_INPUT_E_LOOP_L + 2u, 10},
        {"local input C of 3", Q_LOCALIN_TO_AO_MATRIX_F, 3u, AUD_INPUT_E_LOCALIN_L + 1u, 1010},
        {"local input R of 2", Q_LOCALIN_TO_AO_MATRIX_F, 2u, AUD_INPUT_E_LOCALIN_L + 2u, 1010},
        {"tts", Q_AO_OUT_TTS_F, 1u, AUD_INPUT_E_TTS, 10},
        {"tts refuses stereo", Q_AO_OUT_TTS_F, 2u, AUD_INPUT_E_TTS, 0},
        {"input monitor", Q_MIN_LTEN_AO_MATRIX_F, 1u, AUD_INPUT_E_MIN_LTN, 10},
        {"output monitor", Q_MOUT_LTEN_AO_MATRIX_F, 1u, AUD_INPUT_E_MOUT_LTN, 10},
        {"mic 1", Q_MIC01_AO_MATRIX_F, 1u, 0u, 10},
        {"mic 24", Q_MIC01_AO_MATRIX_F + 23u, 1u, 23u, 10},
        {"usb 6", Q_USB1_AO_MATRIX_F + 5u, 1u, 29u, 10},
        {"mic array 3_3", Q_MA1_1_AO_MATRIX_F + 8u, 1u, 48u, 10},
        {"hdmi 4 R", Q_HDMI1_AO_MATRIX_F + 3u, 2u, 57u, 1010},
        {"rca L", Q_RCA_AO_MATRIX_F, 2u, 38u, 10},
        {"share R", Q_ESHARE_AO_MATRIX_F, 2u, 76u, 1010},
        {"sco", Q_SCO_AO_MATRIX_F, 1u, 62u, 10},
        {"hdmi refuses mono", Q_HDMI1_AO_MATRIX_F, 1u, 50u, 0},
        {"decode site 40 R", Q_DEC_OUT01_AO_MATRIX_F + 39u, 2u, AUD_INPUT_E_DEC01_L + 79u, 1010},
    };
    Hal &hal = Start();
    uint32_t err = 0;
    const uint32_t pool = AcmQueGetNodeNum(Mgr(), Q_RAW_DATA_8MS_E, &err);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_L, &c.port, 1u, 1u), 0u);
        PostNode(c.queue, c.channels, 10);
        hal.Run(1u);
        const std::vector<int16_t> got = hal.Last(AUD_OUTPUT_E_MAINOUT_L);
        EXPECT_EQ(got, c.want == 0 ? std::vector<int16_t>(kFrame, 0) : Ramp(c.want));
        ASSERT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_L, &c.port, 1u, 0u), 0u);
        EXPECT_EQ(Waiting(c.queue), 0u);
        EXPECT_EQ(AcmQueGetNodeNum(Mgr(), Q_RAW_DATA_8MS_E, &err), pool);
    }
    EXPECT_GE(CountLog("Need Mono Data!"), 1u);
    EXPECT_GE(CountLog("Need Stereo Data!"), 1u);
}

// Held-back sources: with the decoder's jitter buffer on and a 40 ms video sync delay (5
// frames) the received mix starts only in the period its queue holds 5 nodes and then takes one
// a period, keeping the backlog; a decode site with a 40 ms delay waits the same way. Without
// the jitter buffer the received mix plays from its first node.
TEST_F(AoTask, DelayedSourcesWaitUntilTheirFramesHaveGathered)
{
    struct Case {
        const char *name;
        bool ajb;          // MSG_SET_AJB_ENABLE from the decode task
        uint32_t queue, port;
        bool site;         // the delay is a decode site's (MSG_SET_STREAM_DELAY)
        uint32_t waitFrom; // the first node plays in the period the queue holds this many
    };
    const Case cases[] = {
        {"received mix, jitter buffer on", true, Q_LOCAL_OUT_F, AUD_INPUT_E_RCV_L, false, 5u},
        {"received mix, jitter buffer off", false, Q_LOCAL_OUT_F, AUD_INPUT_E_RCV_L, false, 1u},
        {"decode site 4 delayed", false, Q_DEC_OUT01_AO_MATRIX_F + 3u, AUD_INPUT_E_DEC01_L + 6u, true, 5u},
    };
    Hal &hal = Start();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToAo(TASKIDX_AUDDEC, 2846u, c.ajb ? 1 : 0), 0u);
        EXPECT_EQ(ToAo(TASKIDX_AUDCTRL, 1510u, 0, 40), 0u);
        EXPECT_EQ(ToAo(TASKIDX_AUDCTRL, 1265u, c.site ? static_cast<intptr_t>(0xAA000003u) : 0, c.site ? 40 : 0),
                  0u);
        Sync();
        (void)AcmQueClear(Mgr(), c.queue, __FILE__, __LINE__);
        ASSERT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_L, &c.port, 1u, 1u), 0u);
        for (uint32_t n = 1; n < c.waitFrom; ++n) {
            PostNode(c.queue, 2u, 10 * static_cast<int>(n));
            hal.Run(1u);
            EXPECT_EQ(hal.Last(AUD_OUTPUT_E_MAINOUT_L), std::vector<int16_t>(kFrame, 0)) << n;
            EXPECT_EQ(Waiting(c.queue), n);
        }
        // From the period the backlog is complete, one node a period plays, oldest first.
        for (uint32_t n = c.waitFrom; n < c.waitFrom + 3u; ++n) {
            PostNode(c.queue, 2u, 10 * static_cast<int>(n));
            hal.Run(1u);
            EXPECT_EQ(hal.Last(AUD_OUTPUT_E_MAINOUT_L), Ramp(10 * static_cast<int>(n + 1u - c.waitFrom))) << n;
            EXPECT_EQ(Waiting(c.queue), c.waitFrom - 1u);
        }
        ASSERT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_L, &c.port, 1u, 0u), 0u);
        (void)AcmQueClear(Mgr(), c.queue, __FILE__, __LINE__);
    }
    EXPECT_EQ(AudAoGetDelayNodeNum(), 5u);
}

// The dual-mono fold: in the mono work mode, while an encoding runs, a stereo source carries
// (L + R) at about -6 dB each on both of its ports; in the stereo work mode, or without a
// reason to fold, L and R stay apart.
TEST_F(AoTask, TheMonoWorkModeFoldsStereoSourcesWhileTheOutputIsEncoded)
{
    struct Case {
        const char *name;
        intptr_t workMode, encoding;
        bool folded;
    };
    const Case cases[] = {
        {"mono, no encoding", 0, 0, false},
        {"mono, encoding", 0, 1, true},
        {"stereo, encoding", 1, 1, false},
    };
    Hal &hal = Start();
    const uint32_t hdmiL = 50u, hdmiR = 51u;
    ASSERT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_L, &hdmiL, 1u, 1u), 0u);
    ASSERT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_R, &hdmiR, 1u, 1u), 0u);
    std::vector<int16_t> fold(kFrame);
    for (uint32_t i = 0; i < kFrame; ++i) {
        const int l = 10 + static_cast<int>(i), r = 1010 + static_cast<int>(i);
        fold[i] = static_cast<int16_t>(((l * 4105) >> 13) + ((r * 4105) >> 13));
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToAo(TASKIDX_AUDCTRL, 2026u, c.workMode), 0u);
        EXPECT_EQ(ToAo(TASKIDX_AUDCTRL, 1512u, c.encoding), 0u);
        Sync();
        EXPECT_EQ(AudAoIsMixData(), c.folded ? 1u : 0u);
        PostNode(Q_HDMI1_AO_MATRIX_F, 2u, 10);
        hal.Run(1u);
        EXPECT_EQ(hal.Last(AUD_OUTPUT_E_MAINOUT_L), c.folded ? fold : Ramp(10));
        EXPECT_EQ(hal.Last(AUD_OUTPUT_E_MAINOUT_R), c.folded ? fold : Ramp(1010));
    }
}

}  // namespace
