// The voice-quality task AUDVQE: windows and speech counts with the real detector on espeak-ng
// speech and sox noise, the 337/338 boundary with a scripted detector, the overall-score rule
// with a scripted model, the absent model reading as 0, and the task on the real bus.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "acm_queue.h"
#include "aud_absent_algos.h"
#include "aud_cap_points.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audm_log.h"
#include "auds_ctrltask.h"
#include "auds_mos.h"
#include "auds_mos_internal.h"
#include "auds_queue.h"
#include "vad_api.h"
#include "engine_log_capture.h"
#include "audio_metrics.h"
#include "vyra_test_paths.h"
#include "vyra_test_wait.h"
#include "vyra_test_temp_dir.h"

namespace {

using audtest::ClearLog;
using audtest::LogHas;

// One window is 1125 nodes. At 8 ms a node that is 9 s of audio, which is why the tests on real
// recordings ask for at least 9 * 48000 samples.
constexpr uint32_t kNodesPerWindow = AUD_MOS_WINDOW_SAMPLES / AUD_MOS_OUT_SAMPLES; // 1125
constexpr uint32_t kChn = 2u; // "mos_ao_l" on "Q_MOS_AO_L_F"

std::vector<int16_t> ReadRaw(const std::string &name)
{
    return audio_metrics::ReadRaw(std::string(AUDIO_SIGNALS_DIR) + "/" + name);
}

// The scripted parts: a detector whose speech probability follows a script per frame, and a
// model returning scripted triples and counting its calls.
struct Script {
    uint32_t speechFrames = 0; // the first n frames of every window are speech
    // Counts on across window ends and is folded back by ScriptVad, so it has to be 0 when a
    // window begins for speechFrames to mean the window's first frames.
    uint32_t frame = 0;
    float sig = 0.0f, bak = 0.0f;
    // One count per estimator call into the model, which lets a test tell a window that was pushed
    // from one that was only judged quiet.
    int pushes = 0, starts = 0, scores = 0, inits = 0;
    std::vector<float> captured148;
};
// The scripted parts are plain functions with no object behind them, so they share this one
// record. SetUp and the row loops assign a fresh Script, otherwise counts of one run would show up
// in the next.
Script g_script;

int32_t ScriptVadInit(void **handle)
{
    // Static, so the handle is non-null and stays valid after the call. ScriptVad ignores it.
    static int dummy;
    *handle = &dummy;
    return 0;
}
void ScriptVad(const int16_t *, uint32_t, void *, float *out)
{
    // The script works in frames of two nodes: 1125 / 2 is 562 in integer division, so the
    // position wraps after 562 calls. With speechFrames at 338, positions 0 to 337 are speech and
    // 338 to 561 are not.
    const uint32_t inWindow = g_script.frame++ % (kNodesPerWindow / 2);
    // Only element 1 is written, the speech probability. 0.9 and 0.1 lie far apart, so a frame's
    // verdict does not hang on the exact threshold.
    out[1] = inWindow < g_script.speechFrames ? 0.9f : 0.1f;
}
int32_t ScriptInit(void **, uint32_t, const char *const *, uint32_t)
{
    ++g_script.inits;
    return 0;
}
int32_t ScriptStart(void **, uint32_t)
{
    ++g_script.starts;
    return 0;
}
int32_t ScriptPush(const float *, uint32_t n, void **, uint32_t)
{
    // The model has to get a whole window in one call, never a part of it.
    EXPECT_EQ(n, AUD_MOS_WINDOW_SAMPLES);
    ++g_script.pushes;
    return 0;
}
int32_t ScriptScore(void **, uint32_t, float *s, uint32_t)
{
    ++g_script.scores;
    s[0] = g_script.sig;
    s[1] = g_script.bak;
    s[2] = 9.9f; // the overall value is the estimator's own
    return 0;
}
void ScriptRelease(void **, uint32_t) {}
void ScriptCapture(uint32_t point, const float *v, uint32_t n)
{
    // Points other than 148 reach this callback as well and are dropped. assign replaces the
    // earlier content, so the vector holds the latest triple only.
    if (point == 148u) {
        g_script.captured148.assign(v, v + n);
    }
}
// The absent model, counting pushes.
int32_t CountingPush(const float *s, uint32_t n, void **m, uint32_t k)
{
    // Counts and then hands on to the real MosPushData, so the estimator sees the absent model's
    // own result.
    ++g_script.pushes;
    return MosPushData(s, n, m, k);
}

class MosTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The queues must exist before a test posts to them. An ASSERT that fails here also keeps
        // the test body from running.
        ASSERT_EQ(AudsInitSysQue(), 0u);
        AudMosReset();
        g_script = Script{};
        ClearLog();
    }
    void TearDown() override
    {
        // The task thread goes first: while it runs it may still call the scripted parts and read
        // the queue that the next lines take away.
        StopTask();
        AudMosSetOps(nullptr);
        AudMosReset();
        (void)AudsUnInitSysQue();
    }
    void UseScripted(bool scriptedVad, bool scriptedModel)
    {
        // Starts from the engine's own parts, with only the push counted and the capture diverted,
        // then swaps the detector or the model as a group. The initialiser is positional, so its
        // order must follow the fields of AudMosOps.
        AudMosOps ops = {MosInit, MosStart, CountingPush, MosGetScore, MosRelease, VadInit, VadProcess, ScriptCapture};
        if (scriptedVad) {
            ops.vadInit = ScriptVadInit;
            ops.vadProcess = ScriptVad;
        }
        if (scriptedModel) {
            ops.mosInit = ScriptInit;
            ops.mosStart = ScriptStart;
            ops.mosPush = ScriptPush;
            ops.mosGetScore = ScriptScore;
            ops.mosRelease = ScriptRelease;
        }
        AudMosSetOps(&ops);
    }
    // Posts up to the queue's capacity of 8 ms frames taken from pcm at *at.
    static uint32_t Post(const std::vector<int16_t> &pcm, size_t *at, uint32_t count)
    {
        // Takes nodes from the free pool, fills them and queues them for the left output channel.
        // The return value is the number really queued, which is below count when the pool or the
        // queue refuses; callers check it.
        AcmQueMgr *mgr = AudGetSysQueMgr();
        uint32_t posted = 0;
        for (; posted < count; ++posted) {
            uint32_t err = 0;
            AcmQueNode *node = AcmQueGet(mgr, Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
            if (node == nullptr) {
                break;
            }
            auto *out = static_cast<int16_t *>(AcmQueNodePayload(node));
            for (uint32_t i = 0; i < AUD_MOS_IN_SAMPLES; ++i) {
                // Wraps at the end of pcm, so a short constant buffer can feed a full window. pcm
                // must not be empty, since its size is the divisor.
                out[i] = pcm[(*at + i) % pcm.size()];
            }
            node->samples = AUD_MOS_IN_SAMPLES;
            // A refused node goes back to the pool, or it would be lost to later calls. *at has
            // not moved yet, so the next call sends the same frame again.
            if (AcmQuePost(mgr, node, Q_MOS_AO_L_F) != 0u) {
                (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
                break;
            }
            *at += AUD_MOS_IN_SAMPLES;
        }
        return posted;
    }
    static uint32_t Queued()
    {
        uint32_t err = 0;
        return AcmQueGetNodeNum(AudGetSysQueMgr(), Q_MOS_AO_L_F, &err);
    }
    // Feeds n nodes, running the estimator after each batch on this thread.
    static void Feed(const std::vector<int16_t> &pcm, size_t *at, uint32_t n)
    {
        while (n > 0) {
            // Batches of at most 8: the 1125 nodes of a window take 140 full batches and one of 5.
            const uint32_t posted = Post(pcm, at, std::min<uint32_t>(n, 8u));
            // With nothing posted n would stay as it is and the loop would not end, so this leaves
            // it.
            ASSERT_GT(posted, 0u);
            AudMosDetectMos();
            // Holds only for an enabled channel, because a disabled one leaves its nodes queued.
            // Enable the channel before calling Feed.
            ASSERT_EQ(Queued(), 0u);
            n -= posted;
        }
    }
    void StartTask()
    {
        // Registered before the thread starts, so a message sent straight after StartTask already
        // has a task to go to.
        ASSERT_EQ(OsMsgRegTask("AUDVQE", 1024, AudVQEMsgHandler), 0u);
        task_ = std::thread([] { (void)AudVQETaskEntry(nullptr); });
    }
    void StopTask()
    {
        // The joinable test lets a test stop the task itself and TearDown call this again.
        // Unregistering comes before the join because it is what makes the task's entry return.
        if (task_.joinable()) {
            (void)OsMsgUnregTask(nullptr, 0, "AUDVQE");
            task_.join();
        }
    }
    static uint32_t Send(uint32_t src, uint16_t id)
    {
        // src is the point of this helper: the task's handler decides by the sender whether it
        // serves the message.
        AudSerMsg m = {};
        m.uwMsgID = id;
        return AudsTransferMsg(src, TASKIDX_AUDVQE, &m, 0u);
    }
    std::thread task_;
};

TEST_F(MosTest, ChannelsAndFilterRecords)
{
    const char *names[] = {"mos_enc_l", "mos_enc_r", "mos_ao_l", "mos_ao_r"};
    const uint32_t queues[] = {Q_MOS_ENC_L, Q_MOS_ENC_R, Q_MOS_AO_L_F, Q_MOS_AO_R_F};
    for (uint32_t i = 0; i < 4; ++i) {
        const AudMosChnDesc *d = AudMosGetChnDesc(i);
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->name, names[i]);
        EXPECT_EQ(d->queId, queues[i]);
        EXPECT_EQ(d->index, i);
    }
    // Index 4 is the first one past the four channels.
    EXPECT_EQ(AudMosGetChnDesc(4), nullptr);
    EXPECT_EQ(AudsGetQueIdByName("Q_MOS_AO_L_F"), static_cast<uint32_t>(Q_MOS_AO_L_F));

    IIRFilterState *mic = IIRFilterCreate(0, 5);
    ASSERT_NE(mic, nullptr);
    EXPECT_EQ(mic->type, 0);
    EXPECT_EQ(mic->tag, 5);
    for (float s : mic->state) EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(IIRFilterDelete(mic), 0u);
    EXPECT_EQ(IIRFilterDelete(nullptr), 0xEF00Au);
    EXPECT_TRUE(LogHas("Auds", "pIIRFilterHandle"));
}

TEST_F(MosTest, DisabledChannelLeavesItsQueue)
{
    const std::vector<int16_t> pcm(48000, 100);
    size_t at = 0;
    // Posted while the channel is still off; the same three nodes are then consumed once it is
    // switched on.
    ASSERT_EQ(Post(pcm, &at, 3), 3u);
    AudMosDetectMos();
    EXPECT_EQ(Queued(), 3u);
    AudMosSetChnEnable(kChn, 1);
    AudMosDetectMos();
    EXPECT_EQ(Queued(), 0u);
    EXPECT_EQ(AudMosGetInfo()->chn[kChn].sampleCount, 3u * AUD_MOS_OUT_SAMPLES);
    // Switching off zeroes the window and counters.
    AudMosSetChnEnable(kChn, 0);
    EXPECT_EQ(AudMosGetInfo()->chn[kChn].sampleCount, 0u);
    EXPECT_EQ(AudMosIsChnEnabled(kChn), 0u);
}

struct BoundaryRow {
    uint32_t speechFrames;
    int pushes;
    uint32_t quiet;
};

TEST_F(MosTest, SpeechFrameBoundaryWithScriptedDetector)
{
    const std::vector<int16_t> pcm(48000, 500);
    // The two rows differ by one frame of 562: 337 is 59.96 percent and 338 is 60.14 percent. The
    // first window must count as quiet and the second must be pushed.
    for (const BoundaryRow &row : {BoundaryRow{337, 0, 1}, BoundaryRow{338, 1, 0}}) {
        AudMosReset();
        g_script = Script{};
        // Set after the fresh Script above, which would put it back to 0.
        g_script.speechFrames = row.speechFrames;
        UseScripted(true, true);
        AudMosSetChnEnable(kChn, 1);
        size_t at = 0;
        Feed(pcm, &at, kNodesPerWindow);
        const AudMosChnInfo &c = AudMosGetInfo()->chn[kChn];
        EXPECT_EQ(g_script.pushes, row.pushes) << row.speechFrames;
        EXPECT_EQ(c.quietWindows, row.quiet) << row.speechFrames;
        EXPECT_EQ(c.speechWindows, 1u - row.quiet) << row.speechFrames;
        // A quiet window moves the ring on at once. A speech window has only been pushed at this
        // point, so its ring entry waits for the score read.
        EXPECT_EQ(c.ringIndex, row.quiet) << row.speechFrames;
        EXPECT_EQ(c.modelState, row.pushes == 1 ? 1u : 0u);
    }
}

struct OvrRow {
    float sig, bak, ovr;
    bool poorLine;
};

TEST_F(MosTest, OverallScoreRuleWithScriptedModel)
{
    const std::vector<int16_t> pcm(48000, 500);
    // A plain mean gives the second row's 3.5, but 3.25 for the first, so the 3.2 there cannot
    // come from averaging alone. The rows also lie on either side of the poor-quality log line.
    for (const OvrRow &row : {OvrRow{3.0f, 3.5f, 3.2f, true}, OvrRow{4.0f, 3.0f, 3.5f, false}}) {
        AudMosReset();
        g_script = Script{};
        g_script.speechFrames = 400;
        g_script.sig = row.sig;
        g_script.bak = row.bak;
        UseScripted(true, true);
        AudMosSetChnEnable(kChn, 1);
        ClearLog();
        size_t at = 0;
        // 1127 nodes end in a batch of 7, nodes 1121 to 1127, so the push, the start and the score
        // read happen within a single AudMosDetectMos call.
        Feed(pcm, &at, kNodesPerWindow + 2); // the window, then start, then the score read
        const AudMosChnInfo &c = AudMosGetInfo()->chn[kChn];
        EXPECT_EQ(g_script.starts, 1);
        EXPECT_EQ(g_script.scores, 1);
        // Would be 9.9 if the estimator took over the model's third value.
        EXPECT_FLOAT_EQ(c.score.ovr, row.ovr);
        EXPECT_FLOAT_EQ(c.sigRing[0], row.sig);
        EXPECT_FLOAT_EQ(c.bakRing[0], row.bak);
        EXPECT_FLOAT_EQ(c.ovrRing[0], row.ovr);
        EXPECT_EQ(c.ringIndex, 1u);
        EXPECT_EQ(LogHas("Auds", "poor voice quality"), row.poorLine) << row.sig;
        ASSERT_EQ(g_script.captured148.size(), 3u);
        EXPECT_FLOAT_EQ(g_script.captured148[2], row.ovr);
    }
}

// The engine's capture points: the score triple at 148, the pushed window at 149 and 150, as
// 16 kHz float blocks under the capture root; a switched-off point writes nothing more.
TEST_F(MosTest, CapturePointsTakeTheScoresAndThePushedWindow)
{
    const vyra::test::TempDir scratch("mos_cap");
    ASSERT_FALSE(scratch.path().empty());
    const char *tmpl = scratch.path().c_str();
    const std::string root = tmpl;
    const uint32_t points[] = {148u, 149u, 150u};
    for (uint32_t p : points) {
        // Each point gets its own base name, p148 to p150, under the scratch root. The lambda
        // below relies on these names and on the suffix the engine adds.
        ASSERT_EQ(AudioSetCapFileName(p, root.c_str(), ("p" + std::to_string(p)).c_str()), 0u);
        AudioCapOpenTargetId(1u, p);
    }
    const std::vector<int16_t> pcm(48000, 500);
    g_script.speechFrames = 400;
    g_script.sig = 3.0f;
    g_script.bak = 3.5f;
    UseScripted(true, true);
    // Same scripted detector and model, but the capture now goes to the engine's files instead of
    // ScriptCapture.
    AudMosOps ops = {ScriptInit, ScriptStart,   ScriptPush, ScriptScore,
                     ScriptRelease, ScriptVadInit, ScriptVad, AudMosCaptureToPoint};
    AudMosSetOps(&ops);
    AudMosSetChnEnable(kChn, 1);
    size_t at = 0;
    Feed(pcm, &at, kNodesPerWindow + 2); // the window, then start, then the score read
    ASSERT_EQ(g_script.scores, 1);
    const float one = 0.0f;
    for (uint32_t p : points) {
        // The point is switched off before the extra sample is handed over, so that sample ends
        // the file without becoming part of it. The size checks below, 3 scores and not 4, prove
        // that.
        AudioCapOpenTargetId(0u, p);
        AudMosCaptureToPoint(p, &one, 1u); // closes the point's file
    }
    auto read = [&root](uint32_t p) {
        std::ifstream f(root + "/p" + std::to_string(p) + "_float32_16k_1c.pcm", std::ios::binary);
        std::vector<float> v;
        float x = 0.0f;
        while (f.read(reinterpret_cast<char *>(&x), sizeof(x))) v.push_back(x);
        return v;
    };
    const std::vector<float> scores = read(148u);
    ASSERT_EQ(scores.size(), 3u);
    EXPECT_FLOAT_EQ(scores[0], 3.0f);
    EXPECT_FLOAT_EQ(scores[1], 3.5f);
    EXPECT_FLOAT_EQ(scores[2], 3.2f);
    const std::vector<float> window = read(149u);
    ASSERT_EQ(window.size(), static_cast<size_t>(AUD_MOS_WINDOW_SAMPLES));
    EXPECT_EQ(read(150u), window);
    // Looks at the middle of the window, so a block of zeros with the right length does not pass.
    EXPECT_NE(window[AUD_MOS_WINDOW_SAMPLES / 2], 0.0f);

    // The engine's own parts capture as well: real speech through the real detector, pushed to
    // the absent model.
    AudMosReset();
    AudMosSetOps(nullptr);
    AudMosSetChnEnable(kChn, 1);
    ASSERT_EQ(AudioSetCapFileName(149u, root.c_str(), "q149"), 0u);
    AudioCapOpenTargetId(1u, 149u);
    const std::vector<int16_t> speech = ReadRaw("vad_dense_48000.raw");
    ASSERT_GE(speech.size(), 9u * 48000u);
    // The scripted part has moved the position on, so the recording is restarted from its
    // beginning.
    at = 0;
    Feed(speech, &at, kNodesPerWindow);
    EXPECT_EQ(AudMosGetInfo()->chn[kChn].speechWindows, 1u);
    AudioCapOpenTargetId(0u, 149u);
    AudMosCaptureToPoint(149u, &one, 1u);
    std::error_code size;
    // The error_code overload does not throw. For a missing file it returns a huge value, which
    // fails the comparison.
    EXPECT_EQ(std::filesystem::file_size(root + "/q149_float32_16k_1c.pcm", size),
              AUD_MOS_WINDOW_SAMPLES * sizeof(float));
    for (uint32_t p : points) {
        (void)AudioSetCapFileName(p, nullptr, nullptr);
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

TEST_F(MosTest, RealDetectorOnSpeechAndNoiseAbsentModelReadsZero)
{
    const std::vector<int16_t> speech = ReadRaw("vad_dense_48000.raw");
    const std::vector<int16_t> noise = ReadRaw("vad_pink_48000.raw");
    ASSERT_GE(speech.size(), 9u * 48000u);
    ASSERT_GE(noise.size(), 9u * 48000u);
    UseScripted(false, false);
    AudMosSetChnEnable(kChn, 1);
    AudMosChnInfo &c = AudMosGetInfo()->chn[kChn];
    // A stale triple must not survive a model that writes none.
    c.score = AudMosScore{2.0f, 2.0f, 2.0f};
    size_t at = 0;
    Feed(speech, &at, kNodesPerWindow);
    EXPECT_NE(AudMosGetInfo()->vad, nullptr);
    EXPECT_EQ(g_script.pushes, 1) << "speech window pushed";
    EXPECT_EQ(c.speechWindows, 1u);
    at = 0;
    // Does two jobs: its first nodes let the estimator start the model and read the score of the
    // speech window, and the full length gives one quiet window.
    Feed(noise, &at, kNodesPerWindow);
    EXPECT_EQ(g_script.pushes, 1) << "noise window not pushed";
    EXPECT_EQ(c.quietWindows, 1u);
    // The absent model's score read: 0, and no poor-quality line.
    EXPECT_EQ(c.score.sig, 0.0f);
    EXPECT_EQ(c.score.bak, 0.0f);
    EXPECT_EQ(c.score.ovr, 0.0f);
    EXPECT_EQ(c.sigRing[0], 0.0f);
    EXPECT_FALSE(LogHas("Auds", "poor voice quality"));
}

TEST_F(MosTest, TaskServesOnlyTheOutputDriver)
{
    const std::vector<int16_t> pcm(48000, 300);
    UseScripted(true, true);
    // Parts and channel are set before the thread exists, so the task finds them in place.
    AudMosSetChnEnable(kChn, 1);
    StartTask();
    size_t at = 0;
    ASSERT_EQ(Post(pcm, &at, 4), 4u);
    // Sender 5 is refused, and the log shows both numbers. Waiting for that line proves the
    // message was handled before the queue is checked, so the 4 nodes left are a result and not a
    // matter of timing.
    ASSERT_EQ(Send(5u, static_cast<uint16_t>(AUD_MSG_CAL_MOS)), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return LogHas("Auds", "Unsupport Msg. udwTaskID[5] uwMsgID[2870]."); }));
    EXPECT_EQ(Queued(), 4u);
    ASSERT_EQ(Send(TASKIDX_AUDHALAO, static_cast<uint16_t>(AUD_MSG_CAL_MOS)), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return Queued() == 0u; }));
    StopTask(); // joined: the task's writes are visible
    EXPECT_EQ(AudMosGetInfo()->chn[kChn].sampleCount, 4u * AUD_MOS_OUT_SAMPLES);
}

} // namespace
