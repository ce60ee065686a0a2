// The localisation frames against the 3A module's state and the room, on the real bus with the
// scripted library: the 48 kHz mode (the 3A module's microphone blocks to the library, the
// automixer's activity in place of the 3A flag, the signal processor's request with the last two
// echo blocks, the echo dump of the 3A module's debug logging) and the angle dropped while hardly
// anyone speaks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "apa_test_lib.h"
#include "aud_cap_points.h"
#include "aud_msg_ids.h"
#include "aud_real_fft.h"
#include "audm_xml_apa.h"
#include "auds_ai_internal.h"
#include "auds_aitask.h"
#include "auds_am_internal.h"
#include "auds_apa.h"
#include "auds_sdlocn_internal.h"
#include "sdlocn_fixture.h"

namespace {

using namespace sdlocntest;

using LastInputFn = void (*)(int32_t *, float *);
using UseDspFn = void (*)(int, unsigned *, unsigned *);

constexpr uint32_t kMics = 4u;

// An echo node as the 3A module's post-processing leaves it in 48 kHz mode: one 256-sample block
// per microphone, microphone m's sample i = base + 100 m + i.
void PostEcho(int16_t base)
{
    uint32_t err = 0;
    AcmQueNode *node = AcmQueGet(AudGetSysQueMgr(), Q_RAW_DATA_32MS_E, &err, __FILE__, __LINE__);
    ASSERT_NE(node, nullptr);
    auto *d = static_cast<int16_t *>(AcmQueNodePayload(node));
    for (uint32_t m = 0; m < kMics; ++m) {
        for (uint32_t i = 0; i < 256u; ++i) {
            d[m * 256u + i] = static_cast<int16_t>(base + 100 * static_cast<int>(m) + static_cast<int>(i));
        }
    }
    ASSERT_EQ(AcmQuePost(AudGetSysQueMgr(), node, Q_SDL_AEC_F), 0u);
}

// A silent spectrum for the localisation VAD: the 3A module's view of a quiet room.
void PostQuietSpectrum()
{
    uint32_t err = 0;
    AcmQueNode *node = AcmQueGet(AudGetSysQueMgr(), Q_RAW_DATA_16MS_E, &err, __FILE__, __LINE__);
    ASSERT_NE(node, nullptr);
    std::memset(AcmQueNodePayload(node), 0, 257u * 2u * sizeof(float));
    ASSERT_EQ(AcmQuePost(AudGetSysQueMgr(), node, Q_SDL_VAD_F), 0u);
}

// The 3A module's spectrum of a 16 ms block at 16 kHz (257 bins, re and im) over the last 512
// samples, Hann-windowed, full scale 1.
std::vector<float> Spectrum(const std::vector<int16_t> &x, size_t end)
{
    std::vector<float> windowed(512, 0.0f), bins(514, 0.0f);
    for (size_t i = 0; i < 512u && end >= 512u; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / 511.0);
        windowed[i] = static_cast<float>(w * x[end - 512u + i] / 32767.0);
    }
    AudRealFft(windowed.data(), bins.data(), 512);
    return bins;
}

void PostSpectrum(const std::vector<float> &bins)
{
    uint32_t err = 0;
    AcmQueNode *node = AcmQueGet(AudGetSysQueMgr(), Q_RAW_DATA_16MS_E, &err, __FILE__, __LINE__);
    ASSERT_NE(node, nullptr);
    std::memcpy(AcmQueNodePayload(node), bins.data(), bins.size() * sizeof(float));
    ASSERT_EQ(AcmQuePost(AudGetSysQueMgr(), node, Q_SDL_VAD_F), 0u);
}

// espeak-ng speech at 16 kHz, 16-bit.
std::vector<int16_t> Speech16k(const std::string &dir)
{
    const std::string wav = dir + "/speech.wav", raw = dir + "/speech.raw";
    const std::string text = "Good morning everyone. Can you all hear me at the back of the room?";
    EXPECT_EQ(std::system(("espeak-ng -s 150 -w " + wav + " \"" + text + "\" 2>/dev/null").c_str()), 0);
    EXPECT_EQ(std::system(("sox " + wav + " -r 16000 -c 1 -b 16 -e signed-integer " + raw + " norm -6 2>/dev/null")
                              .c_str()),
              0);
    const std::string bytes = vyra::test::ReadFile(raw);
    std::vector<int16_t> s(bytes.size() / 2u);
    std::memcpy(s.data(), bytes.data(), s.size() * 2u);
    return s;
}

class SdlocnModes : public SdlocnScripted {
protected:
    void SetUp() override
    {
        SdlocnScripted::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        chn_ = *AudApaGetChnCtx();
        apa_ = *AudApaGetState();
        AudAiResetForTest();  // every input record switched on: the array microphones are in use
        lastInput_ = reinterpret_cast<LastInputFn>(dlsym(lib_, "TestSdlocnLastInput"));
        ASSERT_NE(lastInput_, nullptr);
    }
    void TearDown() override
    {
        SdlocnScripted::TearDown();
        AudApaChnInfo &chn = *AudApaGetChnCtx();
        chn.mcseMode = chn_.mcseMode;
        AudApaInfo &apa = *AudApaGetState();
        AudApaStoreLocReport(apa_.locEnergy, apa_.locValid);
        apa.bMusicMode = apa_.bMusicMode;
        apa.bEnableAns = apa_.bEnableAns;
        audam::Ctx().switchMicOutVol.store(0u);
        for (uint32_t q : {Q_SDL_AEC_F, Q_SDL_VAD_F, Q_XPU_DSP_IN_DATA}) {
            (void)AcmQueClear(AudGetSysQueMgr(), q, __FILE__, __LINE__);
        }
        AudAiResetForTest();
    }
    static void Mode48k(bool on)
    {
        AudApaGetChnCtx()->mcseMode = on ? 1u : 0u;
    }
    static void ArrayMics(bool on)
    {
        for (uint32_t e = 0; e < 6u; ++e) {
            audai::Equip(e).bEnable.store(on ? 1u : 0u);
        }
    }
    // n 16 ms blocks, each with the nodes the 3A module would have left for it; waited for.
    void Blocks(uint32_t n, bool echo, bool vad)
    {
        for (uint32_t b = 0; b < n; ++b) {
            // Each node is there before the frame that takes it: the task runs on its own.
            if (vad) {
                ASSERT_NO_FATAL_FAILURE(PostQuietSpectrum());
            }
            for (uint32_t f = 0; f < 2u; ++f) {
                if (echo) {
                    ASSERT_NO_FATAL_FAILURE(PostEcho(static_cast<int16_t>(1000 * (2 * b + f + 1))));
                }
                ASSERT_NO_FATAL_FAILURE(PostFrame());
            }
            if (b % 4u == 3u) {
                Sync();
            }
        }
        Sync();
    }
    // Every report the task has sent since the last call, once all of them have arrived.
    std::vector<AudSdlocnAngleReport> NewReports()
    {
        uint32_t sent = 0;
        (void)AudSdlocnGetProCnt(nullptr, &sent);
        std::vector<AudSdlocnAngleReport> out;
        EXPECT_TRUE(mctrl_.WaitCount(sent - taken_)) << sent << " " << taken_;
        for (const audtest::Received &got : mctrl_.Take()) {
            AudSdlocnAngleReport r;
            if (got.msg.uwMsgID == AUDS_MSG_ANGLE_RESULT && got.data.size() == sizeof(r)) {
                std::memcpy(&r, got.data.data(), sizeof(r));
                out.push_back(r);
            }
        }
        taken_ = sent;
        return out;
    }
    // The newest of them.
    AudSdlocnAngleReport LastReport()
    {
        const std::vector<AudSdlocnAngleReport> got = NewReports();
        AudSdlocnAngleReport r;
        std::memset(&r, 0, sizeof(r));
        EXPECT_FALSE(got.empty());
        return got.empty() ? r : got.back();
    }
    uint32_t taken_ = 0;  // reports sent before this test's first block
    AudApaChnInfo chn_ = {};
    AudApaInfo apa_ = {};
    LastInputFn lastInput_ = nullptr;
};

// In 48 kHz mode the frames are not resampled: the library gets the 3A module's echo-cancelled
// block of each microphone (the pair's second node), widened to 32 bits; with the 3A module's
// debug logging on, each of them is also dumped under its microphone's name.
TEST_F(SdlocnModes, FortyEightKilohertzModeHandsTheLibraryTheThreeAModulesMicrophoneBlocks)
{
    // The voice library of the tests is on the path, and its debug logging is on.
    ASSERT_NE(ApaComDebugLogValid(), 0u);
    const auto dumps = audtest::ApaHook<unsigned (*)(const char *)>("ApaTestVoidCalls");
    const auto lastDump = audtest::ApaHook<const char *(*)()>("ApaTestLastDump");
    ASSERT_NE(dumps, nullptr);
    ASSERT_NE(lastDump, nullptr);
    const unsigned dumps0 = dumps("ApaComDebugLogInt16Ap");
    const float az[1] = {70.0f};
    script_(az, 1u);
    Mode48k(true);
    Blocks(2u, true, false);
    uint32_t calls = 0;
    (void)AudSdlocnGetProCnt(&calls, nullptr);
    EXPECT_EQ(calls, 2u);
    int32_t mic[2] = {0, 0};
    float noise = 0.0f;
    lastInput_(mic, &noise);
    EXPECT_EQ(mic[0], 4000);
    EXPECT_EQ(mic[1], 4001);
    EXPECT_EQ(dumps("ApaComDebugLogInt16Ap") - dumps0, 4u * kMics);
    EXPECT_STREQ(lastDump(), "mdf16bitEcho_3.pcm");
    // Out of the mode again, the blocks are the resampled frames and nothing is dumped.
    Mode48k(false);
    Blocks(2u, true, false);
    lastInput_(mic, &noise);
    EXPECT_NE(mic[0], 4000 + 4000);
    EXPECT_LT(mic[0], 1000);
    EXPECT_EQ(dumps("ApaComDebugLogInt16Ap") - dumps0, 4u * kMics);
}

// Outside 48 kHz mode the 3A flag mutes the report; in 48 kHz mode it does not count, and the
// report is muted while the automixer has been quiet (fewer than 10 of its last 32 levels at 1
// or more) and an array microphone is in use.
TEST_F(SdlocnModes, InFortyEightKilohertzModeTheAutomixersActivityMutesInPlaceOfTheThreeAFlag)
{
    const float az[1] = {95.0f};
    script_(az, 1u);
    struct Row {
        bool mode48;
        uint32_t flag3A;
        uint32_t mixLevel;
        bool arrayMics;
        bool muted;
    };
    const Row rows[] = {
        {false, 1u, 0u, true, true},  {false, 0u, 0u, true, false}, {true, 1u, 5u, true, false},
        {true, 0u, 0u, true, true},   {true, 1u, 0u, false, false}, {false, 1u, 5u, false, true},
    };
    for (const Row &row : rows) {
        Mode48k(row.mode48);
        float energy = 0.0f;
        AudApaGetLocReport(&energy, nullptr);
        AudApaStoreLocReport(energy, row.flag3A);
        audam::Ctx().switchMicOutVol.store(row.mixLevel);
        ArrayMics(row.arrayMics);
        Blocks(32u, false, false);  // the automixer's 32 levels all taken anew
        const AudSdlocnAngleReport r = LastReport();
        for (uint32_t k = 0; k < 4u; ++k) {
            EXPECT_EQ(r.sub[k].cand[0].azimuth, row.muted ? -1.0f : 95.0f)
                << row.mode48 << row.flag3A << row.mixLevel << row.arrayMics << " " << k;
        }
    }
}

// While hardly anyone speaks (50 of the last 64 voice probabilities at 0.2 or below; the ring
// starts silent) with an array microphone in use, the block's first angle is dropped: in 48 kHz
// mode, or outside it with the 3A module out of music mode and its noise suppressor on. The
// elevation stays: this is not the whole report's mute. Without the 3A module's spectra the
// step is skipped.
TEST_F(SdlocnModes, AnAngleFoundWhileHardlyAnyoneSpeaksIsDropped)
{
    const float az[1] = {88.0f};
    script_(az, 1u);
    audam::Ctx().switchMicOutVol.store(5u);  // the automixer active: 48 kHz mode keeps its reports
    struct Row {
        bool mode48;
        uint8_t music;
        uint8_t ans;
        bool arrayMics;
        bool spectra;
        bool dropped;
    };
    const Row rows[] = {
        {false, 0u, 1u, true, true, true},   {false, 1u, 1u, true, true, false},
        {false, 0u, 0u, true, true, false},  {true, 1u, 0u, true, true, true},
        {false, 0u, 1u, false, true, false}, {false, 0u, 1u, true, false, false},
    };
    for (const Row &row : rows) {
        Mode48k(row.mode48);
        AudApaInfo &apa = *AudApaGetState();
        float energy = 0.0f;
        AudApaGetLocReport(&energy, nullptr);
        AudApaStoreLocReport(energy, 0u);
        apa.bMusicMode = row.music;
        apa.bEnableAns = row.ans;
        ArrayMics(row.arrayMics);
        Blocks(32u, false, row.spectra);
        const AudSdlocnAngleReport r = LastReport();
        for (uint32_t k = 0; k < 4u; ++k) {
            EXPECT_EQ(r.sub[k].cand[0].azimuth, row.dropped ? -1.0f : 88.0f)
                << row.mode48 << int(row.music) << int(row.ans) << row.arrayMics << row.spectra << " " << k;
            EXPECT_EQ(r.sub[k].cand[0].elevation, 10.0f) << k;
        }
    }
}

// A 12-microphone array counts as in use also through its fifth or sixth record alone; an echo
// node too small for twelve blocks is logged (at a bounded rate, not per frame) and the frames go
// on to their reports.
TEST_F(SdlocnModes, TwelveMicrophoneArrayAndAnEchoNodeTooSmallForIt)
{
    AudmXmlLoaderCfg()->micCheck.allMicNum = 12;
    Send(TASKIDX_AUDCTRL, AUD_MSG_TERMINAL_TYPE, 7);
    ASSERT_TRUE(audtest::WaitLogHas("Auds", "Set enTerminalID[0x7]"));
    const float az[1] = {100.0f};
    script_(az, 1u);
    Mode48k(true);  // the automixer quiet: an array in use mutes the report
    struct Row {
        uint32_t firstOn;  // records 0 .. 5 from this one on are switched on
        bool muted;
    };
    const Row rows[] = {{0u, true}, {4u, true}, {5u, true}, {6u, false}};
    for (const Row &row : rows) {
        for (uint32_t e = 0; e < 6u; ++e) {
            audai::Equip(e).bEnable.store(e >= row.firstOn ? 1u : 0u);
        }
        Blocks(4u, false, false);
        const AudSdlocnAngleReport r = LastReport();
        EXPECT_EQ(r.sub[0].cand[0].azimuth, row.muted ? -1.0f : 100.0f) << row.firstOn;
    }
    // Pool 397's nodes hold 2880 bytes: room for the echo block, not for twelve.
    for (uint32_t f = 0; f < 8u; ++f) {
        uint32_t err = 0;
        AcmQueNode *node = AcmQueGet(AudGetSysQueMgr(), Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
        ASSERT_NE(node, nullptr);
        std::memset(AcmQueNodePayload(node), 0, 512u);
        ASSERT_EQ(AcmQuePost(AudGetSysQueMgr(), node, Q_SDL_AEC_F), 0u);
        ASSERT_NO_FATAL_FAILURE(PostFrame());
    }
    Sync();
    EXPECT_EQ(CountLines("[AudSdlocnFillAfMdfData]memcpy_s fail"), 1u);
    uint32_t err = 0;
    EXPECT_EQ(AcmQueGetNodeNum(AudGetSysQueMgr(), Q_SDL_AEC_F, &err), 0u);
    EXPECT_EQ(NewReports().size(), 1u);  // eight frames, one period
}

// Real speech, as the 3A module's spectra of espeak-ng's voice, lifts the drop once enough of the
// last 64 blocks are voiced; two seconds of silence after it bring the drop back.
TEST_F(SdlocnModes, SpeechLiftsTheLowVoiceDropAndSilenceBringsItBack)
{
    const std::vector<int16_t> speech = Speech16k(dir_.path());
    ASSERT_GT(speech.size(), 16000u * 2u);
    AudApaGetState()->bMusicMode = 0u;
    AudApaGetState()->bEnableAns = 1u;
    const float az[1] = {88.0f};
    script_(az, 1u);
    const std::vector<float> quiet(514, 0.0f);
    // Blocks of spectra, one report per four: the reports' first angles.
    const auto run = [&](const std::vector<int16_t> *x, uint32_t blocks) {
        for (uint32_t b = 0; b < blocks; ++b) {
            ASSERT_NO_FATAL_FAILURE(PostSpectrum(x != nullptr ? Spectrum(*x, 256u * (b + 2u)) : quiet));
            ASSERT_NO_FATAL_FAILURE(PostFrame());
            ASSERT_NO_FATAL_FAILURE(PostFrame());
            if (b % 4u == 3u) {
                Sync();
            }
        }
        Sync();
    };
    const auto kept = [&] {
        std::vector<bool> out;
        for (const AudSdlocnAngleReport &rep : NewReports()) {
            out.push_back(rep.sub[3].cand[0].azimuth == 88.0f);
        }
        return out;
    };
    ASSERT_NO_FATAL_FAILURE(run(nullptr, 64u));
    std::vector<bool> k = kept();
    ASSERT_FALSE(k.empty());
    EXPECT_FALSE(k.back());
    const uint32_t speechBlocks = static_cast<uint32_t>(speech.size() / 256u) - 2u;
    ASSERT_NO_FATAL_FAILURE(run(&speech, speechBlocks));
    k = kept();
    size_t first = k.size(), count = 0;
    for (size_t i = 0; i < k.size(); ++i) {
        count += k[i] ? 1u : 0u;
        first = k[i] && first == k.size() ? i : first;
    }
    std::printf("speech: %zu of %zu reports kept, the first after %.2f s\n", count, k.size(),
                static_cast<double>(first) * 0.064);
    EXPECT_GE(count, k.size() / 2u);
    // At least 15 voiced blocks are needed to bring the low ones under 50 of 64.
    EXPECT_GE(first, 3u);
    // The voiced blocks stay in the ring for a while after the speech ends.
    ASSERT_NO_FATAL_FAILURE(run(nullptr, 128u));
    k = kept();
    ASSERT_EQ(k.size(), 32u);
    EXPECT_TRUE(k.front());
    EXPECT_FALSE(k.back());
}

// The debug commands' copy of the library's last sub-result, and the angle trace: only while the
// trace switch is on, the section enabled and the block has an angle.
TEST_F(SdlocnModes, LastResultIsKeptForTheDebugCommandsAndTracedWhenAsked)
{
    using BackFn = void (*)(int, int, float, float);
    auto setBack = reinterpret_cast<BackFn>(dlsym(lib_, "TestSdlocnSetBackTalk"));
    ASSERT_NE(setBack, nullptr);
    setBack(1, 0, -3.0f, 2.0f);
    const float az[2] = {33.5f, -1.0f};
    script_(az, 2u);
    Blocks(1u, false, false);
    std::vector<int32_t> last(AUDSL_RESULT_WORDS, 0);
    ASSERT_EQ(AudSdlocnGetLastResult(last.data()), 0u);
    float v = 0.0f;
    std::memcpy(&v, &last[0], 4u);
    EXPECT_EQ(v, 33.5f);
    std::memcpy(&v, &last[1], 4u);
    EXPECT_EQ(v, 10.0f);
    EXPECT_EQ(last[AUDSL_RESULT_ENG_BACK_WORD], 1);
    std::memcpy(&v, &last[AUDSL_RESULT_LOW_DELTA_WORD], 4u);
    EXPECT_EQ(v, -3.0f);
    EXPECT_EQ(AudSdlocnGetLastResult(nullptr), 1u);
    setBack(0, 0, 0.0f, 0.0f);
    EXPECT_EQ(CountLines("FST:"), 0u);  // the switch is off after the initialisation
    struct Row {
        uint32_t traceSwitch;
        int32_t enable;
        const float azimuth;
        size_t lines;
    };
    // The trace is rate-limited from its first line on: the rows without one come first.
    const Row rows[] = {{1u, 1, -1.0f, 0u}, {1u, 0, 47.25f, 0u}, {0u, 1, 47.25f, 0u}, {1u, 1, 47.25f, 1u}};
    for (const Row &row : rows) {
        audtest::ClearLog();
        audsl::State().bPureAngleSwitch = row.traceSwitch;
        AudmXmlLoaderCfg()->micCheck.enable = row.enable;
        script_(&row.azimuth, 1u);
        Blocks(1u, false, false);
        EXPECT_EQ(CountLines("[AudSdLocnResultTrace]FST:47.25 10.00"), row.lines) << row.traceSwitch << row.enable;
    }
    audsl::State().bPureAngleSwitch = 0u;
    AudmXmlLoaderCfg()->micCheck.enable = 1;
}

// The configured gain reaches the library's blocks, the 16 kHz capture and the echo block; the
// 48 kHz capture keeps the array's samples as they came.
TEST_F(SdlocnModes, TheFortyEightKilohertzCaptureKeepsTheSamplesBeforeTheGain)
{
    const float az[1] = {60.0f};
    script_(az, 1u);
    Mode48k(true);
    struct Row {
        int32_t increaseDb;
        int32_t echo0;  // the echo track's first sample: the pair's second node, 2000, times the gain
    };
    const Row rows[] = {{0, 2000}, {6, 3990}};
    for (const Row &row : rows) {
        AudmXmlLoaderCfg()->micCheck.increaseDb = row.increaseDb;
        int32_t before[2] = {0, 0}, after[2] = {0, 0};
        float noise = 0.0f;
        AudSdlocnSetCapSwitch(1u);
        Blocks(1u, true, false);
        AudSdlocnSetCapSwitch(0u);
        lastInput_(after, &noise);
        Blocks(1u, false, false);  // the next block closes the files
        const std::string root = AudioGetCapRootPath();
        const std::string mic48 = vyra::test::ReadFile(root + "mic48k16bit1.pcm");
        const std::string mic16 = vyra::test::ReadFile(root + "mic16k32bit1.pcm");
        const std::string echo = vyra::test::ReadFile(root + "errEcho.pcm");
        ASSERT_EQ(mic48.size(), 768u * 2u);
        ASSERT_EQ(mic16.size(), 256u * 4u);
        ASSERT_EQ(echo.size(), 256u * 2u);
        int16_t s48[2];
        std::memcpy(s48, mic48.data(), sizeof(s48));
        // The frames' first samples: (i * 7) % 2000 - 1000 for i = 0, 1.
        EXPECT_EQ(s48[0], -1000) << row.increaseDb;
        EXPECT_EQ(s48[1], -993) << row.increaseDb;
        std::memcpy(before, mic16.data(), sizeof(before));
        EXPECT_EQ(before[0], after[0]) << row.increaseDb;  // the library's block, after the gain
        int16_t e0 = 0;
        std::memcpy(&e0, echo.data(), 2u);
        EXPECT_NEAR(e0, row.echo0, 2) << row.increaseDb;
    }
    AudmXmlLoaderCfg()->micCheck.increaseDb = 0;
}

// Every 4th block feeds the noise log with the 3A module's noise level and the MECC value the
// library left in its channel; the 30th sample writes the line.
TEST_F(SdlocnModes, TheBlocksFeedTheNoiseLogWithTheThreeANoiseAndTheLibrarysMecc)
{
    using MeccFn = void (*)(float);
    auto setMecc = reinterpret_cast<MeccFn>(dlsym(lib_, "TestSdlocnSetMecc"));
    ASSERT_NE(setMecc, nullptr);
    setMecc(3.75f);
    float energy = 0.0f;
    uint32_t valid = 0u;
    AudApaGetLocReport(&energy, &valid);
    AudApaStoreLocReport(42.6f, valid);
    const float az[1] = {90.0f};
    script_(az, 1u);
    AudSdlocnDbgSetNoiseLog(AUDSL_NOISE_EVERY - 1u, AUDSL_NOISE_SAMPLES - 1u);
    Blocks(3u, false, false);
    EXPECT_EQ(CountLines("NOISE["), 0u);
    Blocks(1u, false, false);
    EXPECT_EQ(CountLines("NOISE[29*0,42], MECC[29*0,3]"), 1u);
    setMecc(0.0f);
    AudApaStoreLocReport(energy, valid);
}

// With a signal processor, each request of the library names its type: 1, or 2 in 48 kHz mode,
// where it also carries the last two echo blocks (512 samples).
TEST_F(SdlocnModes, TheSignalProcessorsRequestInFortyEightKilohertzModeCarriesTheLastTwoEchoBlocks)
{
    ASSERT_NO_FATAL_FAILURE(StartWithSignalProcessor());
    auto useDsp = reinterpret_cast<UseDspFn>(dlsym(lib_, "TestSdlocnUseDsp"));
    ASSERT_NE(useDsp, nullptr);
    unsigned calls = 0, failed = 0;
    useDsp(1, &calls, &failed);
    const float az[1] = {80.0f};
    script_(az, 1u);
    Blocks(1u, true, false);
    const AudDspRequest &req = audsl::State().xpu.request;
    EXPECT_EQ(req.words[0], 1u);
    EXPECT_EQ(req.words[1], 4828u);
    EXPECT_EQ(req.in, nullptr);
    Mode48k(true);
    Blocks(2u, true, false);  // echo nodes 1000 ... 4000: the last two are 3000 and 4000
    useDsp(0, &calls, &failed);
    EXPECT_EQ(req.words[0], 2u);
    EXPECT_EQ(req.words[1], 4828u);
    ASSERT_NE(req.in, nullptr);
    const auto *blocks = static_cast<const int16_t *>(req.in);
    EXPECT_EQ(blocks[0], 3000);
    EXPECT_EQ(blocks[255], 3255);
    EXPECT_EQ(blocks[256], 4000);
    EXPECT_EQ(blocks[511], 4255);
}

}  // namespace
