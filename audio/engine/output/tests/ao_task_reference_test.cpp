// The output task AUDAO on the real bus with a test output HAL loaded by name; here the echo
// reference: its node and time stamp, the stuck-queue watchdog, the echo it lets a canceller
// remove, the auxiliary path and the platform recording, the HDMI paths' Farrow step.
#include "ao_task_test_util.h"

using namespace aotask;

namespace {

void FillRefQueue(uint32_t nodes)
{
    (void)AcmQueClear(Mgr(), Q_REF_DATA_3A_F, __FILE__, __LINE__);
    for (uint32_t i = 0; i < nodes; ++i) {
        uint32_t err = 0;
        AcmQueNode *node = AcmQueGet(Mgr(), Q_DATA_16K_E, &err, __FILE__, __LINE__);
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(AcmQuePost(Mgr(), node, Q_REF_DATA_3A_F), ACM_QUE_OK);
    }
}

// The echo reference's path: the voice processing up, both processor switches on, the first
// decode site's left channel on MAINOUT_L and that output queued.
void OpenReferencePath()
{
    AudsGetTaskInfo()->isInit[TASKIDX_AUDMAEC].store(1u);
    uint32_t cfg[6] = {0u, 0u, 0u, 1u, 1u, 0u};
    ASSERT_EQ(AudAOCpuResCfg(reinterpret_cast<const uint8_t *>(cfg)), 0u);
    const uint32_t decL = AUD_INPUT_E_DEC01_L;
    ASSERT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_L, &decL, 1u, 1u), 0u);
    ASSERT_EQ(AudAoSetOutPortMap(AUD_OUTPUT_E_MAINOUT_L, 1u), static_cast<int32_t>(kOk));
    ASSERT_EQ(AudAoSetOutPortUsed(AUD_OUTPUT_E_MAINOUT_L, 1u), static_cast<int32_t>(kOk));
}

// The reference node: the main output's frame with the period's library time stamp.
TEST_F(AoTask, TheEchoReferenceCarriesTheMainOutputWithTheHalTimeStamp)
{
    Hal &hal = Start();
    g_virtualUs.store(5000000u);
    AudAoSetClockForTest(VirtualClock);
    OpenReferencePath();
    (void)AcmQueClear(Mgr(), Q_AO_OUT_MAINOUT_L_F, __FILE__, __LINE__);
    FillRefQueue(0u);
    PostDecodeFrame(1u, Ramp(-50), Ramp(0));
    hal.Run(1u);
    AudAoProRefData();
    ASSERT_EQ(Waiting(Q_REF_DATA_3A_F), 1u);
    uint32_t err = 0;
    AcmQueNode *node = AcmQueGet(Mgr(), Q_REF_DATA_3A_F, &err, __FILE__, __LINE__);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->reserved1, 5000u);  // milliseconds of the library's tick
    const auto *w = static_cast<const uint32_t *>(AcmQueNodePayload(node));
    EXPECT_EQ(w[0], AudAoGetProcTimes());
    EXPECT_EQ(w[1], 1u);  // mono work mode: L only
    EXPECT_EQ(w[2], kFrame);
    const auto *pcm = reinterpret_cast<const int16_t *>(w + 4);
    EXPECT_EQ(std::vector<int16_t>(pcm, pcm + kFrame), Ramp(-50));
    (void)AcmQueReturn(Mgr(), node, __FILE__, __LINE__);
    AudsGetTaskInfo()->isInit[TASKIDX_AUDMAEC].store(0u);
}

// The reference backlog watchdog: 1250 calls with a backlog, more than 625 of them with a full
// queue, send one reset to the control task; 625 full ones do not.
TEST_F(AoTask, AStuckReferenceQueueSendsOneReset)
{
    (void)Start();
    struct Case {
        uint32_t fullCalls;
        uint32_t resets;
    };
    for (const Case &c : {Case{625u, 0u}, Case{700u, 1u}}) {
        SCOPED_TRACE(c.fullCalls);
        FillRefQueue(0u);
        AudAoProRefData();  // counters start afresh
        const uint32_t before = AudAoGetRefFullCount();
        FillRefQueue(6u);
        for (uint32_t i = 0; i < c.fullCalls; ++i) {
            AudAoProRefData();
        }
        FillRefQueue(5u);
        for (uint32_t i = c.fullCalls; i < 1250u; ++i) {
            AudAoProRefData();
        }
        EXPECT_EQ(AudAoGetRefFullCount() - before, c.resets);
    }
    for (bool reset = false; !reset;) {
        ASSERT_TRUE(ctrl_.WaitCount(1));
        for (const audtest::Received &r : ctrl_.Take()) {
            reset = reset || r.msg.uwMsgID == AUD_MSG_RESET_REF;
        }
    }
    FillRefQueue(0u);
}

// The echo canceller's gain on an echo of the speaker, fed `far` as its reference: ERLE in dB
// after a 2 s convergence window (16 kHz, 10 ms blocks).
double ErleDb(const std::vector<int16_t> &far, const std::vector<int16_t> &mic)
{
    webrtc::AudioProcessing *apm = webrtc::AudioProcessing::Create();
    const webrtc::StreamConfig cfg(16000, 1);
    webrtc::ProcessingConfig pc = {{cfg, cfg, cfg, cfg}};
    EXPECT_EQ(apm->Initialize(pc), webrtc::AudioProcessing::kNoError);
    apm->echo_cancellation()->Enable(true);
    apm->echo_cancellation()->set_suppression_level(webrtc::EchoCancellation::kModerateSuppression);
    double in = 0, out = 0;
    std::vector<float> f(160), m(160);
    for (size_t at = 0; at + 160 <= std::min(far.size(), mic.size()); at += 160) {
        for (size_t i = 0; i < 160; ++i) {
            f[i] = far[at + i] / 32768.0f;
            m[i] = mic[at + i] / 32768.0f;
        }
        float *fp = f.data();
        float *mp = m.data();
        EXPECT_EQ(apm->ProcessReverseStream(&fp, cfg, cfg, &fp), webrtc::AudioProcessing::kNoError);
        (void)apm->set_stream_delay_ms(0);
        const double before = [&] { double e = 0; for (float v : m) e += v * v; return e; }();
        EXPECT_EQ(apm->ProcessStream(&mp, cfg, cfg, &mp), webrtc::AudioProcessing::kNoError);
        if (at >= 32000u) {
            in += before;
            for (float v : m) {
                out += static_cast<double>(v) * v;
            }
        }
    }
    delete apm;
    return 10.0 * std::log10(in / (out > 1e-12 ? out : 1e-12));
}

// 48 kHz to 16 kHz by the mean of three (the same for every signal compared).
std::vector<int16_t> To16k(const std::vector<int16_t> &x)
{
    std::vector<int16_t> y(x.size() / 3u);
    for (size_t i = 0; i < y.size(); ++i) {
        y[i] = static_cast<int16_t>((x[3 * i] + x[3 * i + 1] + x[3 * i + 2]) / 3);
    }
    return y;
}

// The echo reference as echo cancellation sees it: the reference nodes given as the far end,
// the microphone the speaker's hand-off convolved with a seeded room. The canceller must stay
// within 1 dB of the same canceller fed the test's own source; a wrong channel falls far short.
TEST_F(AoTask, TheEchoReferenceCancelsTheSpeakersEchoAsWellAsTheSource)
{
    Hal &hal = Start();
    OpenReferencePath();
    (void)AcmQueClear(Mgr(), Q_REF_DATA_3A_F, __FILE__, __LINE__);
    std::mt19937 rng(179u);
    std::normal_distribution<double> noise(0.0, 3000.0);
    std::vector<int16_t> src, spk, ref;
    double lp = 0;
    for (uint32_t period = 0; period < 625u; ++period) {  // 5 s
        std::vector<int16_t> frame(kFrame);
        for (int16_t &v : frame) {
            lp = 0.7 * lp + 0.3 * noise(rng);
            v = static_cast<int16_t>(std::max(-32000.0, std::min(32000.0, lp)));
        }
        PostDecodeFrame(1u, frame, frame);
        hal.Run(1u);
        const std::vector<int16_t> out = hal.Last(AUD_OUTPUT_E_MAINOUT_L);
        AudAoProRefData();
        uint32_t err = 0;
        AcmQueNode *node = AcmQueGet(Mgr(), Q_REF_DATA_3A_F, &err, __FILE__, __LINE__);
        ASSERT_NE(node, nullptr) << period;
        const auto *w = static_cast<const uint32_t *>(AcmQueNodePayload(node));
        const auto *pcm = reinterpret_cast<const int16_t *>(w + 4);
        ref.insert(ref.end(), pcm, pcm + w[2]);
        (void)AcmQueReturn(Mgr(), node, __FILE__, __LINE__);
        src.insert(src.end(), frame.begin(), frame.end());
        spk.insert(spk.end(), out.begin(), out.end());
    }
    AudsGetTaskInfo()->isInit[TASKIDX_AUDMAEC].store(0u);
    const std::vector<int16_t> spk16 = To16k(spk), ref16 = To16k(ref), src16 = To16k(src);
    const std::vector<double> h = audio_metrics::RoomResponse(0.05, 16000, 40u, 0.25, 7u);
    std::vector<int16_t> mic(spk16.size());
    for (size_t n = 0; n < mic.size(); ++n) {
        double acc = 0;
        for (size_t k = 0; k < h.size() && k <= n; ++k) {
            acc += h[k] * spk16[n - k];
        }
        mic[n] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, acc)));
    }
    const double measured = ErleDb(ref16, mic);
    const double ideal = ErleDb(src16, mic);
    // A wrong-channel reference: another signal of the same level.
    std::vector<int16_t> other(src16.size());
    for (int16_t &v : other) {
        lp = 0.7 * lp + 0.3 * noise(rng);
        v = static_cast<int16_t>(std::max(-32000.0, std::min(32000.0, lp)));
    }
    const double wrong = ErleDb(other, mic);
    std::printf("ERLE with the engine's reference %.1f dB, with the source %.1f dB, with another channel %.1f dB\n",
                measured, ideal, wrong);
    // This canceller (webrtc-audio-processing 0.3, moderate suppression) reaches about 17 dB on
    // this room with the ideal reference itself; the engine's reference must do as well.
    EXPECT_GE(measured, 15.0);
    EXPECT_NEAR(measured, ideal, 1.0);
    EXPECT_LT(wrong, ideal - 6.0);
}

// The HDMI paths' Farrow step hands the block back unchanged through the path's work buffers
// and keeps the echo canceller's delta T with the time the previous one lasted.
TEST_F(AoTask, TheFarrowStepHandsTheBlockBackAndTracksTheDeltaT)
{
    Hal &hal = Start();
    const AoAdaptCallbackTable table = TableOf(hal);
    ASSERT_NE(table.farrowFilterFunc, nullptr);
    EXPECT_EQ(table.initFarrowFilterFunc(), static_cast<int32_t>(kOk));
    std::vector<int16_t> l = Ramp(100), r = Ramp(-100);
    int16_t *lOut = nullptr, *rOut = nullptr;
    AoFarrowFilterParam p = {l.data(), &lOut, kFrame, r.data(), &rOut, kFrame};
    uint32_t count = 0u;
    EXPECT_EQ(table.farrowFilterFunc(&p, 2u, &count), static_cast<int32_t>(0xF104u));
    EXPECT_EQ(table.farrowFilterFunc(nullptr, 0u, &count), static_cast<int32_t>(0xF103u));
    for (uint32_t path = 0; path < 2u; ++path) {
        SCOPED_TRACE(path);
        lOut = rOut = nullptr;
        ASSERT_EQ(table.farrowFilterFunc(&p, path, &count), static_cast<int32_t>(kOk));
        ASSERT_NE(lOut, nullptr);
        ASSERT_NE(rOut, nullptr);
        EXPECT_NE(lOut, l.data());
        EXPECT_EQ(count, kFrame);
        EXPECT_EQ(std::vector<int16_t>(lOut, lOut + kFrame), l);
        EXPECT_EQ(std::vector<int16_t>(rOut, rOut + kFrame), r);
    }
    hal.Run(3u);
    EXPECT_EQ(ToAo(TASKIDX_AUDCTRL, 2820u, 7), 0u);
    Sync();
    const uint32_t before = AudAoGetProcTimes();
    ASSERT_EQ(table.farrowFilterFunc(&p, 1u, &count), static_cast<int32_t>(kOk));
    const uint32_t after = AudAoGetProcTimes();
    uint32_t out = 0u, diff = 0u;
    ASSERT_EQ(AudAoGetFarrowStats(1u, &out, &diff), 0u);
    EXPECT_EQ(out, 7u);
    EXPECT_EQ(diff % 8u, 0u);
    EXPECT_GE(diff, before * 8u);
    EXPECT_LE(diff, after * 8u);
    ASSERT_EQ(AudAoGetFarrowStats(0u, &out, &diff), 0u);
    EXPECT_EQ(out, 0u) << "path 0 has not run since the change";
}

// Beside the echo canceller's reference, the reference step feeds the auxiliary voice path
// (configured on and the kit's aux attached) and, while the platform recording asks for it,
// the recording's reference queue with the left main output in mono.
TEST_F(AoTask, TheReferenceAlsoFeedsTheAuxiliaryPathAndThePlatformRecording)
{
    AudmXmlLoaderCfg()->apaEnable = 1;
    Hal &hal = Start();
    OpenReferencePath();
    for (uint32_t q : {static_cast<uint32_t>(Q_REF_DATA_AUX_F), static_cast<uint32_t>(Q_ANDROID_RECORD_REFDATA_F)}) {
        (void)AcmQueClear(Mgr(), q, __FILE__, __LINE__);
    }
    FillRefQueue(0u);
    struct Case {
        const char *name;
        int kitAux;
        intptr_t android;
        uint32_t aux, platform;  // nodes each queue gained
    };
    const Case cases[] = {
        {"neither", 0, 0, 0u, 0u},
        {"kit aux attached", 1, 0, 1u, 0u},
        {"platform recording", 0, 1, 0u, 1u},
    };
    uint32_t err = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AudMonitEventInfo e;
        std::memset(&e, 0, sizeof(e));
        e.eventType = 1u;
        e.portType = 20u;
        e.insert = static_cast<uint8_t>(c.kitAux);
        AudSerMsg m = {};
        m.uwMsgID = AUD_MSG_MONIT_EVENT_DATA;
        m.sdwParam1 = reinterpret_cast<intptr_t>(&e);
        m.sdwParam2 = static_cast<int32_t>(sizeof(e));
        ASSERT_EQ(AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDAO, &m, 1u), 0u);
        EXPECT_EQ(ToAo(TASKIDX_AIANDROID, 1257u, c.android), 0u);
        Sync();
        (void)AcmQueClear(Mgr(), Q_AO_OUT_MAINOUT_L_F, __FILE__, __LINE__);
        PostDecodeFrame(1u, Ramp(-70), Ramp(0));
        hal.Run(1u);
        AudAoProRefData();
        EXPECT_EQ(Waiting(Q_REF_DATA_3A_F), 1u);
        EXPECT_EQ(Waiting(Q_REF_DATA_AUX_F), c.aux);
        ASSERT_EQ(Waiting(Q_ANDROID_RECORD_REFDATA_F), c.platform);
        if (c.platform != 0u) {
            AcmQueNode *node = AcmQueGet(Mgr(), Q_ANDROID_RECORD_REFDATA_F, &err, __FILE__, __LINE__);
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->channels, 1u);
            EXPECT_EQ(node->samples, kFrame);
            const auto *pcm = static_cast<const int16_t *>(AcmQueNodePayload(node));
            EXPECT_EQ(std::vector<int16_t>(pcm, pcm + kFrame), Ramp(-70));
            (void)AcmQueReturn(Mgr(), node, __FILE__, __LINE__);
        }
        for (uint32_t q : {static_cast<uint32_t>(Q_REF_DATA_AUX_F), static_cast<uint32_t>(Q_ANDROID_RECORD_REFDATA_F)}) {
            (void)AcmQueClear(Mgr(), q, __FILE__, __LINE__);
        }
        FillRefQueue(0u);
    }
    AudsGetTaskInfo()->isInit[TASKIDX_AUDMAEC].store(0u);
    AudmXmlLoaderCfg()->apaEnable = 0;
}

}  // namespace
