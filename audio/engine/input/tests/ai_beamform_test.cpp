// Input beamforming: the engine's beamformer absent (the microphones pass through as beams), a
// 480-sample frame refused, mode 100 creating nothing, the engine choice table, equipment gains
// and mutes on the beams, the metering filter against a loop in the test, the capture refusals
// and the capture files under a temporary capture root, and the offload through the real
// AUDXPU with the test DSP library.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ai_beam_rig.h"
#include "aud_cap_points.h"
#include "audm_dev_caps.h"
#include "audm_xml_apa.h"
#include "audm_xml_cfg.h"
#include "auds_aitask.h"
#include "auds_beamform.h"
#include "auds_ctrltask.h"
#include "auds_queue.h"
#include "auds_xpu.h"
#include "engine_log_capture.h"
#include "vyra_test_paths.h"
#include "xml_env.h"

namespace {

// The capture root is fixed at its first use: a temporary data directory from the start.
vyra::test::TempDir &DataDir()
{
    // Built on the first call, which comes from the initialiser of g_dataDir below, and kept until
    // the process exits, so every test sees the same directory.
    static vyra::test::TempDir dir;
    return dir;
}
// Runs during static initialisation, before gtest starts a test, so no test can fix the capture
// root elsewhere. The value itself is always true; the call inside is what counts.
const bool g_dataDir = [] {
    (void)audtest::ReadXmlText(DataDir(), "<audiocfg></audiocfg>");
    return true;
}();

// Each test starts from mode 0 with four microphones and two beams and an empty log. TearDown
// clears the beamforming and DSP configuration, but not the AUDXPU task flags, existBeam, the
// answer wait or the timing switch: a test that changes those puts them back itself.
class AiBeam : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(g_dataDir);
        ASSERT_EQ(AudsInitSysQue(), 0u);
        AudsGetCtrlTaskInfo()->isCodecCpu = 1u;
        AudsGetCtrlTaskInfo()->is3ACpu = 1u;
        // Configured before the log is cleared, so the lines of this initialisation are gone when
        // the test body starts. A test that looks for them has to call Configure again.
        Configure(0u, 4u, 2u);
        audtest::ClearLog();
    }
    void TearDown() override
    {
        // A std::thread still joinable when the fixture is destroyed would terminate the process.
        // The join also comes before the DSP is shut down, so the task thread has ended by then.
        if (task_.joinable()) {
            (void)OsMsgUnregTask(nullptr, 0, "AUDXPU");
            task_.join();
        }
        AudsDspUnInit();
        std::memset((&AudmXmlLoaderCfg()->dsp), 0, sizeof(AudmDspItemCfg));
        std::memset(&AudmXmlLoaderCfg()->beamForm, 0, sizeof(AudmXmlLoaderCfg()->beamForm));
        // Last, so that the input task's state is reset with the beamforming configuration already
        // zeroed.
        AudAiResetForTest();
    }
    static void Configure(uint32_t mode, uint32_t mics, uint32_t beams)
    {
        // The qualified name is needed: inside the class the plain one would call this wrapper
        // again.
        aibeam::Configure(mode, mics, beams);
    }
    static void FeedMics(uint32_t mics)
    {
        // With the base left at 0 every step feeds the same frame. A failed ASSERT in the helper
        // returns only from the helper, and the calling test goes on.
        aibeam::FeedMics(mics);
    }
    std::thread task_;
};

TEST_F(AiBeam, WithoutTheEngineBeamformerBeamsAreTheFirstMicrophones)
{
    Configure(0u, 4u, 2u);
    EXPECT_TRUE(audtest::LogHas("Auds", "BeamForming Init Failed"));
    // Engine 3 is what the choice gives without mode 100, offload or bypass, and it stays the
    // answer even though its initialisation has just failed.
    EXPECT_EQ(AudAiBeamformEngine(), 3u);
    FeedMics(4u);
    AudAiRunStep();
    for (uint32_t k = 0; k < 2u; ++k) {
        const int16_t *b = AudAiGetBeam16(k);
        ASSERT_NE(b, nullptr);
        for (uint32_t i = 0; i < 384u; ++i) {
            // Beam k repeats microphone k + 1: sample 10 of beam 1 is 200 + 10 = 210.
            ASSERT_EQ(b[i], static_cast<int16_t>(100 * (k + 1) + i)) << k << " " << i;
        }
    }
    EXPECT_EQ(AudAiGetBeam16(2u), nullptr);
}

TEST_F(AiBeam, AFrameOf480SamplesIsRefusedWithTheOutputsUntouched)
{
    // Three different fill values, so a beam or reference written by mistake shows. The buffers
    // hold only 384 samples, so the 480-sample call must be refused before any sample is touched.
    std::vector<int32_t> mic(384, 5), beam(384, 77), ref(384, 88);
    const int32_t *mics[4] = {mic.data(), mic.data(), mic.data(), mic.data()};
    int32_t *beams[2] = {beam.data(), beam.data()};
    int32_t *refs[2] = {ref.data(), ref.data()};
    EXPECT_EQ(AudDsaProcess(mics, beams, refs, 480u), static_cast<int32_t>(AUD_BF_ERR_PARAM));
    EXPECT_EQ(beam, std::vector<int32_t>(384, 77));
    EXPECT_EQ(ref, std::vector<int32_t>(384, 88));
    EXPECT_TRUE(audtest::LogHas("Auds", "Bad Sample Num, Only Support 48k 8ms, ulSamples[480]"));
    // One null microphone among the four is refused as well, even with a valid frame length.
    const int32_t *missing[4] = {mic.data(), nullptr, mic.data(), mic.data()};
    EXPECT_EQ(AudDsaProcess(missing, beams, refs, 384u), static_cast<int32_t>(AUD_BF_ERR_PARAM));
    // The same buffers pass with 384 samples, and the beams turn from 77 to the microphones' 5.
    EXPECT_EQ(AudDsaProcess(mics, beams, refs, 384u), 0);
    EXPECT_EQ(beam, std::vector<int32_t>(384, 5));
}

TEST_F(AiBeam, DsaParameterRecordIsByteExact)
{
    // Left uninitialised on purpose of the comparison: every byte has to be written by the call.
    // The 3 lands in byte 4, and 0x01020304 fills the last four bytes lowest byte first, as 4, 3,
    // 2, 1.
    uint8_t p[AUD_BF_DSA_PARAM_LEN];
    AudInitDsaParam(p, 3u, 0x01020304u);
    const uint8_t expect[AUD_BF_DSA_PARAM_LEN] = {1, 0, 1, 1, 3, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 4, 3, 2, 1};
    EXPECT_EQ(std::memcmp(p, expect, sizeof(p)), 0);
}

TEST_F(AiBeam, ModeHundredCreatesNothingAndDegradesWithOneLine)
{
    Configure(100u, 4u, 2u);
    // In this mode Configure attempts no creation, so neither a failure nor a success is logged
    // yet. The attempt comes with the steps below.
    EXPECT_FALSE(audtest::LogHas("Auds", "BeamForming Init Failed"));
    EXPECT_FALSE(audtest::LogHas("Auds", "Create Dsa Failed"));
    EXPECT_FALSE(audtest::LogHas("Auds", "Dsa Init Ok"));
    EXPECT_EQ(AudAiBeamformEngine(), 1u);
    for (int s = 0; s < 5; ++s) {
        FeedMics(4u);
        AudAiRunStep();
    }
    size_t lines = 0;
    for (const audtest::LogLine &l : audtest::LogLines()) {
        lines += l.text.find("BFCreate faile 4 2") != std::string::npos ? 1u : 0u;
    }
    // Five steps, one line: a failed creation is not reported again at each step. The numbers in
    // the text are the four microphones and two beams.
    EXPECT_EQ(lines, 1u);
    // The beams are silent here, not passed through: microphone 1 would have given 100 + 10 = 110.
    EXPECT_EQ(AudAiGetBeam16(0)[10], 0);
}

TEST_F(AiBeam, EngineChoiceFollowsModeOffloadAndBypass)
{
    struct Case {
        uint32_t mode, dsa, xpuUp, bypass, existBeam, engine;
    };
    // Mode 100 gives 1 even with the offload ready. In mode 0 the offload gives 2 only with both
    // the dsa item and the running task; with either missing the result is 3. Bypass turns the
    // result to 0 in both modes, unless existBeam is set, which cancels it.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 3}, {100, 0, 0, 0, 0, 1}, {100, 1, 1, 0, 0, 1}, {0, 1, 1, 0, 0, 2}, {0, 1, 0, 0, 0, 3},
        {0, 0, 1, 0, 0, 3}, {0, 1, 1, 1, 0, 0}, {0, 1, 1, 1, 1, 2}, {100, 0, 0, 1, 1, 1}, {100, 0, 0, 1, 0, 0},
    };
    for (const Case &c : cases) {
        AudmDspItemCfg *dsp = (&AudmXmlLoaderCfg()->dsp);
        std::memset(dsp, 0, sizeof(*dsp));
        dsp->dspItemNum = 1;
        dsp->dspItems[0].dsa = static_cast<uint8_t>(c.dsa);
        AudmGetApaCfg()->existBeam = static_cast<uint8_t>(c.existBeam);
        // The two flags alone make the task count as running; no thread is started here.
        AudsGetTaskInfo()->isInit[TASKIDX_AUDXPU].store(c.xpuUp);
        AudsGetTaskInfo()->isLoop[TASKIDX_AUDXPU].store(c.xpuUp);
        Configure(c.mode, 4u, 2u);
        // Set after Configure, because Configure resets the input task's state.
        AudAiDbgSetBfBypass(c.bypass);
        EXPECT_EQ(AudAiBeamformEngine(), c.engine) << c.mode << c.dsa << c.xpuUp << c.bypass << c.existBeam;
    }
    AudsGetTaskInfo()->isInit[TASKIDX_AUDXPU].store(0u);
    AudsGetTaskInfo()->isLoop[TASKIDX_AUDXPU].store(0u);
    AudmGetApaCfg()->existBeam = 0u;
}

TEST_F(AiBeam, EquipmentGainsAndMutesApplyToTheBeams)
{
    std::vector<int16_t> a(384, 1000), b(384, 1000);
    std::vector<int32_t> a32(384, 1000), b32(384, 1000);
    int16_t *beams16[2] = {a.data(), b.data()};
    int32_t *beams32[2] = {a32.data(), b32.data()};
    AudBeamOutGain(beams32, beams16, 2u);
    // The 32-bit beams are doubled; the 16-bit beams take the equipment's gain (0 dB at start).
    EXPECT_EQ(a32[0], 2000);
    // Shows that the two sets are scaled apart: 1000 becomes 2000 in the 32-bit beams and stays
    // 1000 in the 16-bit ones.
    EXPECT_EQ(a[0], 1000);
    AudBeamOutMute(beams16, 2u);
    EXPECT_EQ(b[383], 1000);
    // Starts at 9 so that the 1 expected below can only come from the call.
    uint32_t enable = 9, insert = 0;
    int32_t user = 0, gain = 0;
    ASSERT_EQ(AudAiDbgGetEquip(1u, &user, &gain, &enable, &insert), 0u);
    EXPECT_EQ(enable, 1u);
    // Switching off equipment 1 silences the beam at index 1 only; the beam at index 0 keeps its
    // 1000.
    AudAiDbgSetEquipEnable(1u, 0u);
    AudBeamOutMute(beams16, 2u);
    EXPECT_EQ(a[0], 1000);
    EXPECT_EQ(b, std::vector<int16_t>(384, 0));
}

TEST_F(AiBeam, MeteringFilterMatchesAReferenceLoopAcrossSteps)
{
    // The caller owns the filter's state and hands it back for each block. The reference keeps its
    // own in s, so a state lost between blocks would show at the start of the next one.
    float state = 0.0f;
    double s = 0.0;
    for (int block = 0; block < 3; ++block) {
        std::vector<int16_t> x(384), y(384);
        for (uint32_t i = 0; i < 384u; ++i) {
            x[i] = static_cast<int16_t>((i * 37u + block * 11u) % 4000u) - 2000;
        }
        AudMicMeterFilter(x.data(), y.data(), 384u, &state);
        for (uint32_t i = 0; i < 384u; ++i) {
            // The output is the change of a leaky sum, so a constant input fades to zero. In block
            // 0 the first input, -2000, gives -1996.6; the second, -1963, moves the sum to
            // -3949.67 and gives -1953.07.
            const double next = 0.9967 * s + 0.9983 * x[i];
            const double v = next - s;
            s = next;
            // The margin leaves room for the 16-bit result and for float state against the double
            // used here.
            ASSERT_NEAR(y[i], v, 1.5) << block << " " << i;
        }
    }
    // A full-scale step saturates instead of wrapping.
    std::vector<int16_t> x(384, 32767), y(384);
    // Chosen to overshoot: the sum goes from -40000 to 0.9967 * -40000 + 0.9983 * 32767, about
    // -7156.7, a change of about 32843. That is above 32767 and would wrap to a negative sample.
    float st = -40000.0f;
    AudMicMeterFilter(x.data(), y.data(), 1u, &st);
    EXPECT_EQ(y[0], 32767);
}

TEST_F(AiBeam, CaptureIsRefusedAboveSixBeamsOrTwentyFourMicrophones)
{
    // Sized for the largest microphone count passed below, 25 frames of 384 samples.
    std::vector<int16_t> buf(25u * 384u);
    EXPECT_EQ(AudCapBeamForm(25u, 2u, buf.data(), buf.data()), 1u);
    EXPECT_EQ(AudCapBeamForm(24u, 7u, buf.data(), buf.data()), 1u);
    EXPECT_TRUE(audtest::LogHas("Auds", "Invalid mic num or beam num, cap beam out failed[25 2]."));
    EXPECT_TRUE(audtest::LogHas("Auds", "Invalid mic num or beam num, cap beam out failed[24 7]."));
    // 24 and 6 are the limits themselves and are still accepted.
    EXPECT_EQ(AudCapBeamForm(24u, 6u, buf.data(), buf.data()), 0u);
}

TEST_F(AiBeam, CaptureFilesAppearUnderTheCaptureRootAndAFailedWriteStopsThem)
{
    const std::string root = AudioGetCapRootPath();
    ASSERT_EQ(root.rfind(DataDir().path(), 0), 0u) << root;
    // The directory must not exist yet, so a test that creates it has to come after this one in
    // the same process.
    ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
    std::vector<int32_t> mic(384, 3), beam(384), ref(384);
    const int32_t *mics[4] = {mic.data(), mic.data(), mic.data(), mic.data()};
    int32_t *beams[2] = {beam.data(), beam.data()};
    int32_t *refs[2] = {ref.data(), ref.data()};
    AudBeamformSetCapture(1u);
    for (int f = 0; f < 3; ++f) {
        ASSERT_EQ(AudDsaProcess(mics, beams, refs, 384u), 0);
    }
    for (const std::string name : {"BeamIn_1.pcm", "BeamIn_4.pcm", "BeamOut_1.pcm", "BeamOut_2.pcm"}) {
        struct stat st = {};
        ASSERT_EQ(stat((root + name).c_str(), &st), 0) << name;
        // Three frames of 384 samples at four bytes each make 4608 bytes per file, one file per
        // channel.
        EXPECT_EQ(st.st_size, 3 * 384 * 4) << name;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
    // A file size limit stands in for a full disk: the capture stops with one line.
    AudBeamformSetCapture(0u);
    // One frame is processed with the capture off, so the stage sees the switch go off before it
    // goes on again.
    ASSERT_EQ(AudDsaProcess(mics, beams, refs, 384u), 0);
    AudBeamformSetCapture(1u);
    struct sigaction ignore = {}, old = {};
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit return an
    // error, which is the path under test.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &old), 0);
    rlimit saved = {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // A frame is 1536 bytes, so the first fits and the second, ending at 3072, does not. Only the
    // soft limit is lowered, since an unprivileged process could not raise the hard one again.
    small.rlim_cur = 2000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    for (int f = 0; f < 4; ++f) {
        (void)AudDsaProcess(mics, beams, refs, 384u);
    }
    // Limit and signal action go back before the results are checked, so nothing written later in
    // the process is held to 2000 bytes.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    ASSERT_EQ(sigaction(SIGXFSZ, &old, nullptr), 0);
    AudBeamformSetCapture(0u);
    size_t lines = 0;
    for (const audtest::LogLine &l : audtest::LogLines()) {
        lines += l.text.find("beam capture write failed, capture stopped") != std::string::npos ? 1u : 0u;
    }
    EXPECT_EQ(lines, 1u);
    struct stat st = {};
    ASSERT_EQ(stat((root + "BeamIn_1.pcm").c_str(), &st), 0);
    // The first capture left 4608 bytes in this file, so a size within the limit also shows that
    // the second one started it afresh.
    EXPECT_LE(st.st_size, 2000);
}

// Capture point 62 takes four channels per step: the first two beams after their doubling, a
// silent third and the first 16-bit beam after its gain.
TEST_F(AiBeam, BeamGainCaptureWritesFourChannels)
{
    const std::string root = AudioGetCapRootPath();
    (void)mkdir(root.c_str(), 0700);
    // The name given is only the stem; the sample format, rate and channel count are added to it,
    // as the path read below shows.
    ASSERT_EQ(AudioSetCapFileName(62u, root.c_str(), "bf62"), 0u);
    AudioCapOpenTargetId(1u, 62u);
    Configure(0u, 4u, 2u);
    for (int s = 0; s < 2; ++s) {
        FeedMics(4u);
        AudAiRunStep();
    }
    AudioCapOpenTargetId(0u, 62u);
    const int16_t z[1] = {0};
    const AudioCapFrameDesc desc = {5u, 0u, 1u, 0u, 0u};
    (void)AudioCapWriteData(62u, &desc, 1u, z);  // closes the file
    (void)AudioSetCapFileName(62u, nullptr, nullptr);
    const std::string path = root + "/bf62_16bit_48k_4c.pcm";
    const std::string bytes = vyra::test::ReadFile(path);
    // Two steps of four 16-bit channels with 384 samples each: 6144 bytes.
    ASSERT_EQ(bytes.size(), 2u * 4u * 384u * 2u) << path;
    std::vector<int16_t> pcm(bytes.size() / 2u);
    std::memcpy(pcm.data(), bytes.data(), bytes.size());
    // The channels are interleaved, four samples per instant. At i = 41 microphone 1 is 141 and
    // microphone 2 is 241, so entries 164 to 167 hold 282, 482, 0 and 141. The loop covers the
    // first step's half of the file.
    for (uint32_t i = 0; i < 384u; i += 41u) {
        const int32_t mic1 = 100 + static_cast<int32_t>(i), mic2 = 200 + static_cast<int32_t>(i);
        EXPECT_EQ(pcm[4u * i], 2 * mic1) << i;
        EXPECT_EQ(pcm[4u * i + 1u], 2 * mic2) << i;
        EXPECT_EQ(pcm[4u * i + 2u], 0) << i;
        EXPECT_EQ(pcm[4u * i + 3u], mic1) << i;
    }
}

TEST_F(AiBeam, OffloadThroughTheRealXpuTaskCarriesTheLibrarysBeams)
{
    AudmDspItemCfg *dsp = (&AudmXmlLoaderCfg()->dsp);
    std::memset(dsp, 0, sizeof(*dsp));
    dsp->dspItemNum = 1;
    dsp->dspItems[0].dsa = 1u;
    // The copy stops one byte short of the field, and the memset above left that byte zero, so the
    // text stays terminated.
    std::strncpy(dsp->dspItems[0].libFile, "libvyra_test_dsp.so", AUDM_DSP_TEXT_LEN - 1u);
    std::strncpy(dsp->dspItems[0].entry, "TestDspEntry", AUDM_DSP_TEXT_LEN - 1u);
    Configure(0u, 4u, 2u);
    ASSERT_EQ(OsMsgRegTask("AUDXPU", 1024, AudXpuMsgHandler), 0u);
    AudsGetTaskInfo()->isInit[TASKIDX_AUDCTRL].store(1u);
    AudsGetTaskInfo()->isInit[TASKIDX_AUDXPU].store(0u);
    task_ = std::thread([] { (void)AudXpuTaskEntry(nullptr); });
    // The choice falls back to engine 3 while the task is not in its loop, so the test waits for
    // the flag before asking for engine 2.
    while (AudsGetTaskInfo()->isLoop[TASKIDX_AUDXPU].load() == 0u) {
        std::this_thread::yield();
    }
    ASSERT_EQ(AudAiBeamformEngine(), 2u);
    FeedMics(4u);
    // A generous bound: on a loaded machine the real task may take longer than two periods, and
    // a missed answer would only clear the beams (the time-out path is the offload test's).
    AudAiDbgSetXpuWait(20000u);
    AudAiRunStep();
    // The test library writes byte k of the output as k (its first word is 0).
    const int16_t *b0 = AudAiGetBeam16(0);
    // Bytes 0 and 1 read as a little-endian sample give 0x0100, bytes 2 and 3 give 0x0302.
    // Microphone samples passed through would have started at 100 and 101.
    EXPECT_EQ(static_cast<uint16_t>(b0[0]), 0x0100u);
    EXPECT_EQ(static_cast<uint16_t>(b0[1]), 0x0302u);
    EXPECT_EQ(AudXpuGetTimeoutCount(), 0u);
    // Timing off: nothing is recorded. On: each answered request's time, the last 100 kept.
    EXPECT_EQ(AudAiDbgGetXpuTimes(nullptr, 0u), 0u);
    AudAiDbgSetXpuTiming(1u);
    // Five requests more than the ring holds: the count grows by one per step, then stays at the
    // ring's size while older times are replaced.
    for (uint32_t s = 1; s <= AUD_BF_XPU_TIME_RING + 5u; ++s) {
        FeedMics(4u);
        AudAiRunStep();
        ASSERT_EQ(AudAiDbgGetXpuTimes(nullptr, 0u), std::min(s, AUD_BF_XPU_TIME_RING)) << s;
    }
    // One entry larger than the ring, so the returned count is shown to be limited by what is kept
    // and not by the caller's space. The call with 3 below checks the opposite limit.
    std::vector<uint32_t> times(AUD_BF_XPU_TIME_RING + 1u, 0u);
    EXPECT_EQ(AudAiDbgGetXpuTimes(times.data(), static_cast<uint32_t>(times.size())), AUD_BF_XPU_TIME_RING);
    for (uint32_t k = 0; k < AUD_BF_XPU_TIME_RING; ++k) {
        EXPECT_LE(times[k], 20000000u) << k; // within the wait's bound
    }
    EXPECT_EQ(AudAiDbgGetXpuTimes(times.data(), 3u), 3u);
    EXPECT_EQ(AudXpuGetTimeoutCount(), 0u);
    AudAiDbgSetXpuTiming(0u);
    // Back to the usual bound, which the time-out test relies on to give up quickly.
    AudAiDbgSetXpuWait(AUDXPU_WAIT_MS);
    AudsGetTaskInfo()->isLoop[TASKIDX_AUDXPU].store(0u);
}

}  // namespace

namespace {

// The offload chosen but AUDXPU not answering: the step gives up after its bound, with the
// beams cleared and the time-out counted, and the next step runs.
TEST_F(AiBeam, OffloadWithoutAnAnsweringXpuClearsTheBeamsAndCountsTheTimeOut)
{
    AudmDspItemCfg *dsp = (&AudmXmlLoaderCfg()->dsp);
    std::memset(dsp, 0, sizeof(*dsp));
    dsp->dspItemNum = 1;
    // The item names no library and no task thread runs. The flags set below are enough for the
    // offload to be chosen, and its requests then stay unanswered.
    dsp->dspItems[0].dsa = 1u;
    Configure(0u, 4u, 2u);
    AudsGetTaskInfo()->isInit[TASKIDX_AUDXPU].store(1u);
    AudsGetTaskInfo()->isLoop[TASKIDX_AUDXPU].store(1u);
    ASSERT_EQ(AudAiBeamformEngine(), 2u);
    // The counter runs on across tests, so only the difference is checked.
    const uint32_t before = AudXpuGetTimeoutCount();
    AudAiDbgSetXpuTiming(1u); // a request that is never answered has no time to record
    for (int s = 0; s < 3; ++s) {
        FeedMics(4u);
        AudAiRunStep();
        // Passed-through microphones would have given 105 here and 583 in the check below, so
        // zeros show that the beams were cleared.
        EXPECT_EQ(AudAiGetBeam16(0)[5], 0) << s;
        EXPECT_EQ(AudAiGetBeam16(1)[383], 0) << s;
    }
    // One time-out for each of the three steps: a missed answer does not stop the next step from
    // asking again.
    EXPECT_EQ(AudXpuGetTimeoutCount() - before, 3u);
    EXPECT_EQ(AudAiDbgGetXpuTimes(nullptr, 0u), 0u);
    AudAiDbgSetXpuTiming(0u);
    AudsGetTaskInfo()->isInit[TASKIDX_AUDXPU].store(0u);
    AudsGetTaskInfo()->isLoop[TASKIDX_AUDXPU].store(0u);
    (void)AcmQueClear(AudGetSysQueMgr(), Q_XPU_DSP_IN_DATA, __FILE__, __LINE__);
}

}  // namespace
