// Embedding blocks through a real transform pair (FFTW): what a block becomes, the history that
// carries over, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "fftw_transform.h"
#include "seal_log_capture.h"
#include "seal_test_util.h"
#include "soundseal.h"
#include "wm_mark.h"

namespace {

using namespace soundseal_test;

FftwTransform &Transform(int n)
{
    static FftwTransform fft;
    fft.SetSize(n);
    fft.record = false;
    FftMethods methods = fft.Methods();
    EXPECT_EQ(CAWM_RegisterFFTMethod(&methods), 0);
    return fft;
}

std::vector<int16_t> Noise(uint32_t seed, size_t count, int amplitude)
{
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> d(-amplitude, amplitude);
    std::vector<int16_t> v(count);
    for (int16_t &s : v) {
        s = static_cast<int16_t>(d(gen));
    }
    return v;
}

TEST(SoundSealEmbed, SilenceStaysSilent)
{
    FftwTransform &fft = Transform(9600);
    auto c = MakeConfig(480);
    auto m = MakeMark(RandomBits(30), c.get());
    ASSERT_NE(m, nullptr);
    const int before = fft.forwardCalls;
    for (int block = 0; block < 4; ++block) {
        std::vector<int16_t> audio(480, 0);
        ASSERT_EQ(AWM::Embed(m.get(), audio.data(), c.get()), 0u);
        EXPECT_EQ(audio, std::vector<int16_t>(480, 0));
    }
    // One forward and one inverse transform per block.
    EXPECT_EQ(fft.forwardCalls - before, 4);
    EXPECT_EQ(AsMark(m)->preAudio_, std::vector<float>(1920, 0.0f));
}

TEST(SoundSealEmbed, UnitBandRatioLeavesTheBlockAsItWasUpToRounding)
{
    Transform(8192);
    auto c = MakeConfig(384, 8192);
    ASSERT_EQ(c->SetFrequencyDomain(1.0), 0u);
    auto m = MakeMark(RandomBits(31), c.get());
    ASSERT_NE(m, nullptr);
    int worst = 0;
    for (uint32_t block = 0; block < 8; ++block) {
        const std::vector<int16_t> in = Noise(100 + block, 384, 12000);
        std::vector<int16_t> out = in;
        ASSERT_EQ(AWM::Embed(m.get(), out.data(), c.get()), 0u);
        for (size_t i = 0; i < in.size(); ++i) {
            worst = std::max(worst, std::abs(out[i] - in[i]));
        }
    }
    // The transform pair's rounding and the truncation toward zero of this block and of the last
    // output sample that the next block's de-emphasis starts from: at most one step each.
    EXPECT_LE(worst, 2);
}

TEST(SoundSealEmbed, SamplesPastFullScaleAreClipped)
{
    const struct {
        float z;
        int16_t sample;
    } table[] = {{1.0f, 32767},       {1.5f, 32767},         {-1.0f, -32768}, {-7.0f, -32768},
                 {0.99999f, 32767},   {-0.99999f, -32767},   {0.5f, 16384},   {-1.0f / 32768, -1},
                 {0.9f / 32768, 0},   {-0.9f / 32768, 0},    {NAN, 0}};
    for (const auto &row : table) {
        EXPECT_EQ(AWM::ToSample(row.z), row.sample) << row.z;
    }
    // Loud noise with the band's bins doubled goes past full scale at both ends.
    Transform(9600);
    auto c = MakeConfig(480);
    auto m = MakeMark(RandomBits(32), c.get());
    int top = 0, bottom = 0;
    for (uint32_t block = 0; block < 20; ++block) {
        std::vector<int16_t> audio = Noise(200 + block, 480, 32000);
        ASSERT_EQ(AWM::Embed(m.get(), audio.data(), c.get()), 0u);
        top += static_cast<int>(std::count(audio.begin(), audio.end(), 32767));
        // Only the clip gives -32768: a truncated value above -1.0 stops at -32767.
        bottom += static_cast<int>(std::count(audio.begin(), audio.end(), -32768));
    }
    EXPECT_GT(top, 0);
    EXPECT_GT(bottom, 0);
}

TEST(SoundSealEmbed, HistoryAndLastSamplesCarryOverToTheNextBlock)
{
    FftwTransform &fft = Transform(9600);
    fft.record = true;
    auto c = MakeConfig(480);
    auto m = MakeMark(RandomBits(33), c.get());
    AWM::Mark &mark = *AsMark(m);
    const std::vector<int16_t> in1 = Noise(300, 480, 9000);
    const std::vector<int16_t> in2 = Noise(301, 480, 9000);
    std::vector<int16_t> out1 = in1, out2 = in2;

    ASSERT_EQ(AWM::Embed(m.get(), out1.data(), c.get()), 0u);
    EXPECT_EQ(mark.lastInput, static_cast<float>(in1[479] / 32768.0));
    EXPECT_EQ(mark.lastOutput, static_cast<float>(out1[479]));
    const std::vector<float> diff1 = fft.lastInverseOutput;
    // The newest history block is the tail of the modulated frame.
    EXPECT_TRUE(std::equal(mark.preAudio_.begin() + 1440, mark.preAudio_.end(), diff1.end() - 480));

    ASSERT_EQ(AWM::Embed(m.get(), out2.data(), c.get()), 0u);
    const std::vector<float> &frame2 = fft.lastForwardInput;
    // Zeros, the history (the first block's tail just before the block), the pre-emphasised block.
    EXPECT_TRUE(std::all_of(frame2.begin(), frame2.end() - 2400, [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(std::equal(frame2.end() - 960, frame2.end() - 480, diff1.end() - 480));
    const float x0 = static_cast<float>(in2[0] / 32768.0);
    const float x1 = static_cast<float>(in1[479] / 32768.0);
    EXPECT_EQ(frame2[9600 - 480], static_cast<float>(static_cast<double>(x0) - 0.97 * static_cast<double>(x1)));
    // The first output sample's de-emphasis starts from the first block's last output sample.
    const std::vector<float> &diff2 = fft.lastInverseOutput;
    const float p = static_cast<float>(out1[479]) / 32768.0f;
    const float z0 = static_cast<float>(static_cast<double>(diff2[9600 - 480]) + 0.97 * static_cast<double>(p));
    EXPECT_EQ(out2[0], AWM::ToSample(z0));
    fft.record = false;
}

TEST(SoundSealEmbed, SingleBlockHistoryFailsEveryBlockAndPassesItUnchanged)
{
    Transform(9600);
    auto c = MakeConfig(480);
    ASSERT_EQ(c->SetPreAudioCount(1), 0u);
    auto m = MakeMark(RandomBits(34), c.get());
    ASSERT_NE(m, nullptr);
    LogCapture log;
    for (uint32_t block = 0; block < 3; ++block) {
        const std::vector<int16_t> in = Noise(400 + block, 480, 9000);
        std::vector<int16_t> audio = in;
        EXPECT_EQ(AWM::Embed(m.get(), audio.data(), c.get()), 5u);
        EXPECT_EQ(audio, in);
        EXPECT_EQ(AsMark(m)->lastInput, static_cast<float>(in[479] / 32768.0));
    }
    ASSERT_EQ(log.Lines().size(), 3u);
    EXPECT_EQ(log.Lines()[2].unit, "watermark");
    EXPECT_EQ(log.Lines()[2].message, "lengy less than countTotal!");
}

TEST(SoundSealEmbed, NullArgumentsAndRegistrationRecords)
{
    Transform(9600);
    auto c = MakeConfig(480);
    auto m = MakeMark(RandomBits(35), c.get());
    std::vector<int16_t> audio(480, 5);
    LogCapture log;
    EXPECT_EQ(AWM::Embed(m.get(), nullptr, c.get()), 100u);
    EXPECT_EQ(AWM::Embed(nullptr, audio.data(), c.get()), 100u);
    EXPECT_EQ(AWM::Embed(m.get(), audio.data(), nullptr), 100u);
    ASSERT_EQ(log.Lines().size(), 3u);
    EXPECT_EQ(log.Lines()[0].message, "watermark or audio fragment or config is nullptr!");

    log.Clear();
    CAWM_ConfigHandle *config = CAWM_CreateConfig();
    ASSERT_EQ(Config_SetLengy(config, 480), 0);
    std::vector<int> bits(24, 1);
    int rv = 0;
    CAWM_WaterMarkHandle *wm = CAWM_CreateWaterMark(&rv, bits.data(), 24, config);
    ASSERT_NE(wm, nullptr);
    EXPECT_EQ(CAWM_Embed(nullptr, audio.data(), config), 100);
    EXPECT_EQ(CAWM_Embed(wm, audio.data(), nullptr), 100);
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(audio, std::vector<int16_t>(480, 5));
    EXPECT_EQ(CAWM_Embed(wm, audio.data(), config), 0);
    CAWM_DeleteWaterMark(wm);
    CAWM_DeleteConfig(config);

    // A record without its required words is refused; the registration keeps the last good one.
    FftwTransform &fft = Transform(9600);
    FftMethods good = fft.Methods();
    FftMethods noUser = good;
    noUser.userData = nullptr;
    FftMethods noForward = good;
    noForward.forward = nullptr;
    FftMethods noInverse = good;
    noInverse.inverse = nullptr;
    log.Clear();
    EXPECT_EQ(CAWM_RegisterFFTMethod(nullptr), 100);
    EXPECT_EQ(CAWM_RegisterFFTMethod(&noUser), 100);
    EXPECT_EQ(CAWM_RegisterFFTMethod(&noForward), 100);
    EXPECT_EQ(CAWM_RegisterFFTMethod(&noInverse), 100);
    ASSERT_EQ(log.Lines().size(), 4u);
    EXPECT_EQ(log.Lines()[3].unit, "CFft");
    EXPECT_EQ(log.Lines()[3].message, "The fft callback parameter is incorrect.");
    FftMethods noContext = good;
    noContext.context = nullptr;
    EXPECT_EQ(CAWM_RegisterFFTMethod(&noContext), 0);
}

TEST(SoundSealEmbed, HistoryThatDoesNotFitTheMarkIsRefusedBeforeAnythingMoves)
{
    Transform(9600);
    auto c = MakeConfig(480);
    const std::vector<int32_t> bits = RandomBits(36);
    auto m = MakeMark(bits, c.get());
    auto twin = MakeMark(bits, c.get());
    std::vector<int16_t> a = Noise(500, 480, 9000), b = a;
    ASSERT_EQ(AWM::Embed(m.get(), a.data(), c.get()), 0u);
    ASSERT_EQ(AWM::Embed(twin.get(), b.data(), c.get()), 0u);

    // Five blocks of history asked of a mark that keeps four.
    auto longer = MakeConfig(480);
    ASSERT_EQ(longer->SetPreAudioCount(5), 0u);
    const std::vector<int16_t> in = Noise(501, 480, 9000);
    std::vector<int16_t> audio = in;
    const AWM::Mark before = *AsMark(m);
    LogCapture log;
    EXPECT_EQ(AWM::Embed(m.get(), audio.data(), longer.get()), 101u);
    EXPECT_EQ(audio, in);
    EXPECT_EQ(AsMark(m)->preAudio_, before.preAudio_);
    EXPECT_EQ(AsMark(m)->lastInput, before.lastInput);
    EXPECT_EQ(AsMark(m)->lastOutput, before.lastOutput);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].unit, "watermark");

    // The refused call left nothing behind: the next block comes out as the twin's.
    std::vector<int16_t> next = in, twinNext = in;
    ASSERT_EQ(AWM::Embed(m.get(), next.data(), c.get()), 0u);
    ASSERT_EQ(AWM::Embed(twin.get(), twinNext.data(), c.get()), 0u);
    EXPECT_EQ(next, twinNext);
}

TEST(SoundSealEmbed, FrameLengthChangedAfterCreationGivesNoFrame)
{
    auto c = MakeConfig(384, 8192);
    auto m = MakeMark(RandomBits(37), c.get());
    ASSERT_NE(m, nullptr);
    // A new lengy brings the frame back to 7680: the mark's bins are for 8192.
    ASSERT_EQ(c->SetLengy(384), 0u);
    FftwTransform &fft = Transform(7680);
    const int forwardBefore = fft.forwardCalls, inverseBefore = fft.inverseCalls;
    const std::vector<int16_t> in = Noise(600, 384, 9000);
    std::vector<int16_t> audio = in;
    LogCapture log;
    EXPECT_EQ(AWM::Embed(m.get(), audio.data(), c.get()), 5u);
    EXPECT_EQ(audio, in);
    EXPECT_EQ(fft.forwardCalls - forwardBefore, 1);
    EXPECT_EQ(fft.inverseCalls - inverseBefore, 0);
    EXPECT_EQ(AsMark(m)->lastInput, static_cast<float>(in[383] / 32768.0));
    EXPECT_EQ(AsMark(m)->lastOutput, 0.0f);
    EXPECT_EQ(AsMark(m)->preAudio_, std::vector<float>(1536, 0.0f));
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].message, "diffResult is empty!");
}

TEST(SoundSealEmbed, ConfigurationWithoutLengyIsRefused)
{
    Transform(9600);
    auto c = MakeConfig(480);
    auto m = MakeMark(RandomBits(38), c.get());
    auto unset = MakeConfig(0);
    std::vector<int16_t> audio(480, 3);
    LogCapture log;
    EXPECT_EQ(AWM::Embed(m.get(), audio.data(), unset.get()), 6u);
    EXPECT_EQ(audio, std::vector<int16_t>(480, 3));
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].message, "lengy integer overflow!");
}

}  // namespace
