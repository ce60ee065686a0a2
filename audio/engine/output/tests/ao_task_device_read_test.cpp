// The output task AUDAO on the real bus with a test output HAL loaded by name; here the device
// reads out of the output queues: 48 kHz, 44.1 kHz, another rate through the port's resampler, the
// ultrasonic block and the stream layer's reads.
#include "ao_task_test_util.h"

using namespace aotask;

namespace {

TEST_F(AoTask, DeviceReadsAt48kCopyAFrameAndAnEmptyQueueGivesZeros)
{
    Hal &hal = Start();
    const uint32_t decL = AUD_INPUT_E_DEC01_L;
    ASSERT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_SPK_L_LOW, &decL, 1u, 1u), 0u);
    ASSERT_EQ(AudAoSetOutPortMap(AUD_OUTPUT_E_SPK_L_LOW, 1u), static_cast<int32_t>(kOk));
    ASSERT_EQ(AudAoSetOutPortUsed(AUD_OUTPUT_E_SPK_L_LOW, 1u), static_cast<int32_t>(kOk));
    PostDecodeFrame(1u, Ramp(7), Ramp(7));
    hal.Run(1u);
    ASSERT_EQ(Waiting(Q_AO_OUT_SPK_L_LOW_F), 1u);
    std::vector<int16_t> buf(kFrame, 55);
    AoGetDataRequest req = {buf.data(), kFrame * 2u, 0u, 5u, 0u, 0u};
    EXPECT_EQ(AudFillOutput(AUD_OUTPUT_E_SPK_L_LOW, &req, 1u), static_cast<int32_t>(kOk));
    EXPECT_EQ(buf, Ramp(7));
    EXPECT_EQ(req.engineValue, 2u);
    std::fill(buf.begin(), buf.end(), 55);
    EXPECT_EQ(AudFillOutput(AUD_OUTPUT_E_SPK_L_LOW, &req, 1u), static_cast<int32_t>(AUDAO_HAL_TOO_FEW));
    EXPECT_EQ(buf, std::vector<int16_t>(kFrame, 0));
    // Bad arguments.
    EXPECT_EQ(AudFillOutput(AUD_OUTPUT_E_BUTT, &req, 1u), static_cast<int32_t>(AUDAO_HAL_BAD_PARAM));
    AoGetDataRequest none = {nullptr, 768u, 0u, 5u, 0u, 0u};
    EXPECT_EQ(AudFillOutput(0u, &none, 1u), static_cast<int32_t>(AUDAO_HAL_NULL));
    // A port without a queue (the platform HDMI pair) never reads a decode queue.
    EXPECT_EQ(AudFillOutput(AUD_OUTPUT_E_ANDROID_HDMI_L, &req, 0u), static_cast<int32_t>(AUDAO_HAL_TOO_FEW));
}

TEST_F(AoTask, DeviceReadsAt44kGive441SamplesOfAContinuousTone)
{
    Hal &hal = Start();
    const uint32_t decL = AUD_INPUT_E_DEC01_L;
    ASSERT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_L, &decL, 1u, 1u), 0u);
    ASSERT_EQ(AudAoSetOutPortMap(AUD_OUTPUT_E_MAINOUT_L, 1u), static_cast<int32_t>(kOk));
    ASSERT_EQ(AudAoSetOutPortUsed(AUD_OUTPUT_E_MAINOUT_L, 1u), static_cast<int32_t>(kOk));
    (void)AcmQueClear(Mgr(), Q_AO_OUT_MAINOUT_L_F, __FILE__, __LINE__);
    const double f = 1000.0;
    uint64_t n = 0;
    std::vector<int16_t> out;
    std::vector<int16_t> buf(441u);
    uint32_t firstCode = 0u;
    bool first = true;
    for (int p = 0; p < 250; ++p) {
        std::vector<int16_t> frame(kFrame);
        for (uint32_t i = 0; i < kFrame; ++i, ++n) {
            frame[i] = static_cast<int16_t>(std::lround(8000.0 * std::sin(2.0 * M_PI * f * n / 48000.0)));
        }
        PostDecodeFrame(1u, frame, frame);
        hal.Run(1u);
        // A 10 ms device read every 10 ms of output: 5 reads per 6 periods.
        while (Waiting(Q_AO_OUT_MAINOUT_L_F) >= 1u) {
            AoGetDataRequest req = {buf.data(), 441u * 2u, 0u, 4u, 0u, 0u};
            const int32_t r = AudFillOutput(AUD_OUTPUT_E_MAINOUT_L, &req, 1u);
            if (first) {
                firstCode = static_cast<uint32_t>(r);
                first = false;
            }
            if (r == static_cast<int32_t>(kOk)) {
                EXPECT_EQ(req.reserved, 441u);
                out.insert(out.end(), buf.begin(), buf.end());
            }
        }
    }
    EXPECT_EQ(firstCode, AUDAO_HAL_NO_DATA);
    ASSERT_GT(out.size(), 441u * 150u);
    // The tone at 1 kHz of a 44.1 kHz signal, without seams: Goertzel power at f against its
    // neighbours, and no step larger than a clean tone's.
    const size_t skip = 441u * 4u;
    double best = 0.0, at = 0.0;
    for (double g = 900.0; g <= 1100.0; g += 25.0) {
        const double w = 2.0 * M_PI * g / 44100.0, c = 2.0 * std::cos(w);
        double s1 = 0, s2 = 0;
        for (size_t i = skip; i < out.size(); ++i) {
            const double s = out[i] + c * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
        if (power > best) {
            best = power;
            at = g;
        }
    }
    EXPECT_EQ(at, 1000.0);
    const double cleanStep = 8000.0 * 2.0 * M_PI * f / 44100.0;
    int maxStep = 0;
    for (size_t i = skip + 1u; i < out.size(); ++i) {
        maxStep = std::max(maxStep, std::abs(out[i] - out[i - 1u]));
    }
    EXPECT_LE(maxStep, 2.0 * cleanStep);
}

// The ultrasonic block: fetched on the SPK_L_LOW read, the same on SPK_L_HIGH, none on other
// ports nor on a 44.1 kHz read; a new signal takes over only where the playing one ends.
TEST_F(AoTask, UltrasoundRidesOnly48kSpeakerReadsAndSwapsAtTheSignalsEnd)
{
    (void)Start();
    constexpr uint32_t kLen = 1000u;
    std::vector<int16_t> a(kLen), b(kLen);
    for (uint32_t i = 0; i < kLen; ++i) {
        a[i] = static_cast<int16_t>(static_cast<int>(i * 37u % 20001u) - 10000);
        b[i] = static_cast<int16_t>(-a[i] / 2);
    }
    ASSERT_EQ(AudAoUltraSetSignal(a.data(), kLen, 0u), 0u);
    AudAoUltraSetSending(1u, 1u);
    EXPECT_EQ(AudAoIsUltraSending(), 1);
    // The model: a position in the playing signal, the block scaled by 0.15 toward zero.
    const std::vector<int16_t> *playing = &a;
    uint32_t pos = 0;
    bool pending = false;
    auto next = [&](std::vector<int16_t> &blk) {
        blk.assign(kFrame, 0);
        for (uint32_t i = 0; i < kFrame; ++i) {
            if (pos == kLen) {
                if (pending) {
                    playing = &b;
                    pending = false;
                    pos = 0;
                    for (uint32_t k = i; k < kFrame; ++k) {
                        blk[k] = 0;
                    }
                    return;
                }
                pos = 0;
            }
            blk[i] = static_cast<int16_t>(static_cast<int32_t>((*playing)[pos++] * 0.15));
        }
    };
    std::vector<int16_t> buf(kFrame), want;
    for (int period = 0; period < 8; ++period) {
        SCOPED_TRACE(period);
        if (period == 3) {
            ASSERT_EQ(AudAoUltraSetSignal(b.data(), kLen, 0u), 0u);
            pending = true;
        }
        next(want);
        AoGetDataRequest main = {buf.data(), kFrame * 2u, 0u, 5u, 0u, 0u};
        EXPECT_EQ(AudFillOutput(AUD_OUTPUT_E_MAINOUT_L, &main, 1u), static_cast<int32_t>(AUDAO_HAL_TOO_FEW));
        EXPECT_EQ(buf, std::vector<int16_t>(kFrame, 0));
        for (uint32_t port : {AUD_OUTPUT_E_SPK_L_LOW, AUD_OUTPUT_E_SPK_L_HIGH}) {
            AoGetDataRequest req = {buf.data(), kFrame * 2u, 0u, 5u, 0u, 0u};
            EXPECT_EQ(AudFillOutput(port, &req, 1u), static_cast<int32_t>(kOk));
            EXPECT_EQ(buf, want) << "port " << port;
        }
        // A 44.1 kHz speaker read gets none of it.
        std::vector<int16_t> low(441u, 9);
        AoGetDataRequest req44 = {low.data(), 441u * 2u, 0u, 4u, 0u, 0u};
        EXPECT_EQ(AudFillOutput(AUD_OUTPUT_E_SPK_R_LOW, &req44, 1u), static_cast<int32_t>(AUDAO_HAL_TOO_FEW));
        EXPECT_EQ(low, std::vector<int16_t>(441u, 0));
    }
    EXPECT_EQ(playing, &b);  // the new signal did take over
    AudAoUltraSetSending(0u, 0u);
    EXPECT_EQ(AudAoIsUltraSending(), 0);
}

// The stream layer reads the output task's queues through the task's entries of its peer
// table, installed while the task runs and taken away when it ends.
TEST_F(AoTask, TheStreamLayerReadsTheOutputQueuesWhileTheTaskRuns)
{
    Hal &hal = Start();
    const IAEStreamPeers &peers = IAEStreamGetPeers();
    ASSERT_NE(peers.aoFillOutput, nullptr);
    ASSERT_NE(peers.aoSetOutPortMap, nullptr);
    ASSERT_NE(peers.aoSetOutPortUsed, nullptr);
    ASSERT_NE(peers.aoResetDevSrc, nullptr);
    constexpr uint32_t kSubmixL = 85u;
    const uint32_t decL = AUD_INPUT_E_DEC01_L;
    ASSERT_EQ(AudAoSetDecOutMap(kSubmixL, &decL, 1u, 1u), 0u);
    EXPECT_EQ(peers.aoSetOutPortMap(kSubmixL, 1u), kOk);
    EXPECT_EQ(peers.aoSetOutPortUsed(kSubmixL, 1u), kOk);
    (void)AcmQueClear(Mgr(), 15u, __FILE__, __LINE__);
    PostDecodeFrame(1u, Ramp(1000), Ramp(0));
    hal.Run(1u);
    std::vector<int16_t> buf(kFrame);
    EXPECT_EQ(peers.aoFillOutput(kSubmixL, buf.data(), kFrame * 2u, 5u, 1u), kOk);
    EXPECT_EQ(buf, Ramp(1000));
    peers.aoResetDevSrc(kSubmixL);
    Stop();
    EXPECT_EQ(IAEStreamGetPeers().aoFillOutput, nullptr);
}

// A device at another rate (16 kHz): every 8 ms frame goes through the port's own resampler.
TEST_F(AoTask, DeviceReadsAtAnotherRateGoThroughThePortsResampler)
{
    Hal &hal = Start();
    const uint32_t decL = AUD_INPUT_E_DEC01_L;
    ASSERT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_C, &decL, 1u, 1u), 0u);
    ASSERT_EQ(AudAoSetOutPortMap(AUD_OUTPUT_E_MAINOUT_C, 1u), static_cast<int32_t>(kOk));
    ASSERT_EQ(AudAoSetOutPortUsed(AUD_OUTPUT_E_MAINOUT_C, 1u), static_cast<int32_t>(kOk));
    (void)AcmQueClear(Mgr(), Q_AO_OUT_MAINOUT_C_F, __FILE__, __LINE__);
    std::vector<double> out;
    uint64_t n = 0;
    std::vector<int16_t> buf(128u);
    for (int p = 0; p < 125; ++p) {
        std::vector<int16_t> frame(kFrame);
        for (uint32_t i = 0; i < kFrame; ++i, ++n) {
            frame[i] = static_cast<int16_t>(std::lround(8000.0 * std::sin(2.0 * M_PI * 500.0 * n / 48000.0)));
        }
        PostDecodeFrame(1u, frame, frame);
        hal.Run(1u);
        AoGetDataRequest req = {buf.data(), 128u * 2u, 0u, 1u, 0u, 0u};
        ASSERT_EQ(AudFillOutput(AUD_OUTPUT_E_MAINOUT_C, &req, 1u), static_cast<int32_t>(kOk));
        EXPECT_EQ(req.reserved, 128u);
        out.insert(out.end(), buf.begin(), buf.end());
    }
    const std::vector<double> tail(out.begin() + 128 * 10, out.end());
    EXPECT_GT(vyra::test::Goertzel(tail, 500.0, 16000.0), 100.0 * vyra::test::Goertzel(tail, 700.0, 16000.0));
    EXPECT_NEAR(vyra::test::ToneAmplitude(tail, 500.0, 16000.0), 8000.0, 800.0);
}

}  // namespace
