// The configuration: defaults, the setters' bounds, codes and refusal texts, the flat setters and
// the log sink.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "awm_log.h"
#include "seal_log_capture.h"
#include "soundseal.h"
#include "soundseal_awm.h"
#include "soundseal_seed.h"

namespace {

using soundseal_test::LogCapture;

// The deleter takes the base type, so the pointer from CreateConfig goes back to DeleteConfig
// however a test ends. Should the cast fail, the pointer is null and the deleter is not run.
std::unique_ptr<AWM::InterConfig, void (*)(AWM::Config *)> NewConfig()
{
    return {dynamic_cast<AWM::InterConfig *>(AWM::CreateConfig()), &AWM::DeleteConfig};
}

// The expected values here are also the ones that refused rows of kSetterCases must find
// unchanged.
TEST(SoundSealConfig, StartsWithTheDefaults)
{
    auto c = NewConfig();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetMarkSeed(), SOUNDSEAL_MARK_SEED);
    EXPECT_EQ(c->GetLengthTpl(), 32);
    EXPECT_EQ(c->GetLengthPN(), 4);
    EXPECT_EQ(c->GetPreAudioCount(), 4);
    EXPECT_EQ(c->GetSampleRate(), 48000);
    // Exact comparison of doubles is fine here: a default that is stored and read back undergoes
    // no arithmetic.
    EXPECT_EQ(c->GetXZ(), 0.1333);
    EXPECT_EQ(c->GetDelta(), 1.0);
    EXPECT_EQ(c->GetDeltaTpl(), 0.5);
    // Zero means not set yet. Both lengths stay so until SetLengy succeeds.
    EXPECT_EQ(c->GetLengy(), 0);
    EXPECT_EQ(c->GetExtendLengy(), 0);
    EXPECT_TRUE(c->GetSingleThread());
    EXPECT_EQ(c->GetTrustRate(), 0.6);
    EXPECT_EQ(c->GetFrequencyDomain(), 1.31);
    EXPECT_EQ(c->GetSupportedSampleRates(), (std::set<int32_t>{16000, 44100, 48000}));
}

// One setter call and its outcome. The field is read as a double so that integer, boolean and
// floating-point settings share one table.
struct SetterCase {
    const char *what;
    std::function<uint32_t(AWM::Config &)> set;
    std::function<double(const AWM::InterConfig &)> field;
    uint32_t code;
    double fieldAfter;  // the default when refused
    const char *message; // null: no report
};

// The lambda captures nothing, so v has to be a constant expression or a global, not a local
// variable.
#define SET(setter, v) [](AWM::Config &c) { return c.setter(v); }
#define FIELD(getter) [](const AWM::InterConfig &c) { return static_cast<double>(c.getter()); }

// Most rows sit on a bound or just past it. An odd lengthPN is rounded up to even (3 reads back as
// 4), but 11 is refused, not rounded. Sample rates have two refusals: 101 for zero or less, 104
// for a positive rate outside the supported set. The lengy rows read the frame as well, which
// becomes 20 times the block: 100 gives 2000. Half an epsilon appears as 0.000000 in its text
// because the message prints six decimals.
const SetterCase kSetterCases[] = {
    {"lengthTpl 1", SET(SetLengthTpl, 1), FIELD(GetLengthTpl), 0, 1, nullptr},
    {"lengthTpl 32", SET(SetLengthTpl, 32), FIELD(GetLengthTpl), 0, 32, nullptr},
    {"lengthTpl 0", SET(SetLengthTpl, 0), FIELD(GetLengthTpl), 101, 32, "Set lengthTpl illegal! lengthTpl is 0"},
    {"lengthTpl 33", SET(SetLengthTpl, 33), FIELD(GetLengthTpl), 101, 32, "Set lengthTpl illegal! lengthTpl is 33"},
    {"lengthPN 1 -> 2", SET(SetLengthPN, 1), FIELD(GetLengthPN), 0, 2, nullptr},
    {"lengthPN 3 -> 4", SET(SetLengthPN, 3), FIELD(GetLengthPN), 0, 4, nullptr},
    {"lengthPN 9 -> 10", SET(SetLengthPN, 9), FIELD(GetLengthPN), 0, 10, nullptr},
    {"lengthPN 10", SET(SetLengthPN, 10), FIELD(GetLengthPN), 0, 10, nullptr},
    {"lengthPN 0", SET(SetLengthPN, 0), FIELD(GetLengthPN), 101, 4, "Set lengthPN illegal! lengthPN is 0"},
    {"lengthPN 11", SET(SetLengthPN, 11), FIELD(GetLengthPN), 101, 4, "Set lengthPN illegal! lengthPN is 11"},
    {"delta epsilon", SET(SetDelta, DBL_EPSILON), FIELD(GetDelta), 0, DBL_EPSILON, nullptr},
    {"delta 5", SET(SetDelta, 5.0), FIELD(GetDelta), 0, 5.0, nullptr},
    {"delta 0", SET(SetDelta, 0.0), FIELD(GetDelta), 101, 1.0, "Set delta illegal! delta is 0.000000"},
    {"delta 5.5", SET(SetDelta, 5.5), FIELD(GetDelta), 101, 1.0, "Set delta illegal! delta is 5.500000"},
    {"delta NaN", SET(SetDelta, NAN), FIELD(GetDelta), 101, 1.0, "Set delta illegal! delta is nan"},
    {"deltaTpl 1", SET(SetDeltaTpl, 1.0), FIELD(GetDeltaTpl), 0, 1.0, nullptr},
    {"deltaTpl half epsilon", SET(SetDeltaTpl, DBL_EPSILON / 2), FIELD(GetDeltaTpl), 101, 0.5,
     "Set deltaTpl illegal! deltaTpl is 0.000000"},
    {"deltaTpl 1.25", SET(SetDeltaTpl, 1.25), FIELD(GetDeltaTpl), 101, 0.5, "Set deltaTpl illegal! deltaTpl is 1.250000"},
    {"sampleRate 16000", SET(SetSampleRate, 16000), FIELD(GetSampleRate), 0, 16000, nullptr},
    {"sampleRate 44100", SET(SetSampleRate, 44100), FIELD(GetSampleRate), 0, 44100, nullptr},
    {"sampleRate 0", SET(SetSampleRate, 0), FIELD(GetSampleRate), 101, 48000,
     "Set sampleRate less than or equal to 0! sampleRate is 0"},
    {"sampleRate -1", SET(SetSampleRate, -1), FIELD(GetSampleRate), 101, 48000,
     "Set sampleRate less than or equal to 0! sampleRate is -1"},
    {"sampleRate 32000", SET(SetSampleRate, 32000), FIELD(GetSampleRate), 104, 48000,
     "Set sampleRate illegal! sampleRate is 32000"},
    {"xz 0.4", SET(SetXZ, 0.4), FIELD(GetXZ), 0, 0.4, nullptr},
    {"xz tiny", SET(SetXZ, 1e-9), FIELD(GetXZ), 0, 1e-9, nullptr},
    {"xz 0", SET(SetXZ, 0.0), FIELD(GetXZ), 101, 0.1333, "Set xz illegal! xz is 0.000000"},
    {"xz 0.41", SET(SetXZ, 0.41), FIELD(GetXZ), 101, 0.1333, "Set xz illegal! xz is 0.410000"},
    {"preAudioCount 1", SET(SetPreAudioCount, 1), FIELD(GetPreAudioCount), 0, 1, nullptr},
    {"preAudioCount 19", SET(SetPreAudioCount, 19), FIELD(GetPreAudioCount), 0, 19, nullptr},
    {"preAudioCount 0", SET(SetPreAudioCount, 0), FIELD(GetPreAudioCount), 101, 4,
     "Set preAudioCount illegal! preAudioCount is 0"},
    {"preAudioCount 20", SET(SetPreAudioCount, 20), FIELD(GetPreAudioCount), 101, 4,
     "Set preAudioCount illegal! preAudioCount is 20"},
    {"lengy 100", SET(SetLengy, 100), FIELD(GetExtendLengy), 0, 2000, nullptr},
    {"lengy 500", SET(SetLengy, 500), FIELD(GetExtendLengy), 0, 10000, nullptr},
    {"lengy 99", SET(SetLengy, 99), FIELD(GetLengy), 101, 0, "The lengy is not in the correct range."},
    {"lengy 501", SET(SetLengy, 501), FIELD(GetExtendLengy), 101, 0, "The lengy is not in the correct range."},
    {"extendLengy unset lengy", SET(SetExtendLengy, 8192), FIELD(GetExtendLengy), 101, 0,
     "Set lengy before setting extendLengy."},
    {"singleThread false", SET(SetSingleThread, false), FIELD(GetSingleThread), 0, 0, nullptr},
    {"trustRate 0", SET(SetTrustRate, 0.0), FIELD(GetTrustRate), 0, 0.0, nullptr},
    {"trustRate 1", SET(SetTrustRate, 1.0), FIELD(GetTrustRate), 0, 1.0, nullptr},
    {"trustRate -0.1", SET(SetTrustRate, -0.1), FIELD(GetTrustRate), 101, 0.6, "Set trustRate is not in the correct range."},
    {"trustRate 1.1", SET(SetTrustRate, 1.1), FIELD(GetTrustRate), 101, 0.6, "Set trustRate is not in the correct range."},
    {"FrequencyDomain 1", SET(SetFrequencyDomain, 1.0), FIELD(GetFrequencyDomain), 0, 1.0, nullptr},
    {"FrequencyDomain 2", SET(SetFrequencyDomain, 2.0), FIELD(GetFrequencyDomain), 0, 2.0, nullptr},
    {"FrequencyDomain 0.99", SET(SetFrequencyDomain, 0.99), FIELD(GetFrequencyDomain), 101, 1.31,
     "Set FrequencyDomain is not in the correct range."},
    {"FrequencyDomain 2.01", SET(SetFrequencyDomain, 2.01), FIELD(GetFrequencyDomain), 101, 1.31,
     "Set FrequencyDomain is not in the correct range."},
};

TEST(SoundSealConfig, SettersKeepTheirBoundsAndReportRefusals)
{
    LogCapture log;
    for (const SetterCase &tc : kSetterCases) {
        SCOPED_TRACE(tc.what);
        // A new config per row keeps an accepted value from leaking into the next row's expected
        // default.
        auto c = NewConfig();
        // Cleared after the creation, so that just the setter's own reports are counted.
        log.Clear();
        EXPECT_EQ(tc.set(*c), tc.code);
        // Checked for refusals too: a setter that returns an error must not have stored the value.
        EXPECT_EQ(tc.field(*c), tc.fieldAfter);
        if (tc.message == nullptr) {
            EXPECT_TRUE(log.Lines().empty());
            continue;
        }
        // Has to be fatal, as the lines below index the first entry.
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0].level, 3);
        EXPECT_EQ(log.Lines()[0].unit, "InterConfig");
        // The source line moves with every edit of the setter's file, so the test asks for no more
        // than a positive number.
        EXPECT_GT(log.Lines()[0].line, 0);
        // The whole text is compared, including how the refused value is formatted.
        EXPECT_EQ(log.Lines()[0].message, tc.message);
    }
}

// Follows one config through a sequence of calls, because the lower bound of the frame depends on
// what was set before.
TEST(SoundSealConfig, LengyResetsTheFrameAndTheFrameOnlyGrows)
{
    LogCapture log;
    auto c = NewConfig();
    EXPECT_EQ(c->SetLengy(384), 0u);
    // 20 x 384.
    EXPECT_EQ(c->GetExtendLengy(), 7680);
    EXPECT_EQ(c->SetExtendLengy(8192), 0u);
    EXPECT_EQ(c->GetExtendLengy(), 8192);
    log.Clear();
    // 8000 is above the 7680 that the block needs but below the 8192 now held. The current frame
    // is the lower bound, so it is refused.
    EXPECT_EQ(c->SetExtendLengy(8000), 101u);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].message, "The extendLengy is not in the correct range.");
    EXPECT_EQ(c->GetExtendLengy(), 8192);
    // One past the upper bound; the next line shows that 16384 itself is accepted.
    EXPECT_EQ(c->SetExtendLengy(16385), 101u);
    EXPECT_EQ(c->SetExtendLengy(16384), 0u);
    // Only a new lengy brings the frame down again, whatever it held.
    EXPECT_EQ(c->SetLengy(384), 0u);
    // Setting the same lengy again is enough: the frame drops from 16384 to 20 x 384.
    EXPECT_EQ(c->GetExtendLengy(), 7680);
    // A 10 ms block at 48 kHz already needs 9600: 8192 is refused.
    EXPECT_EQ(c->SetLengy(480), 0u);
    EXPECT_EQ(c->SetExtendLengy(8192), 101u);
    EXPECT_EQ(c->GetExtendLengy(), 9600);
    // A refused lengy must change neither the block nor the frame.
    EXPECT_EQ(c->SetLengy(99), 101u);
    EXPECT_EQ(c->GetLengy(), 480);
    EXPECT_EQ(c->GetExtendLengy(), 9600);
}

// The flat functions return the same codes as the object's setters, but as a signed int, hence the
// plain literals.
TEST(SoundSealConfig, FlatSettersAnswerAsTheObjectAndRefuseNullHandles)
{
    LogCapture log;
    CAWM_ConfigHandle *h = CAWM_CreateConfig();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Config_SetLengthTpl(h, 33), 101);
    EXPECT_EQ(Config_SetSampleRate(h, 32000), 104);
    // Success is reported although the stored value becomes 4, as in the table above.
    EXPECT_EQ(Config_SetLengthPN(h, 3), 0);
    EXPECT_EQ(Config_SetDelta(h, 5.0), 0);
    EXPECT_EQ(Config_SetDeltaTpl(h, 0.0), 101);
    EXPECT_EQ(Config_SetXZ(h, 0.4), 0);
    EXPECT_EQ(Config_SetPreAudioCount(h, 20), 101);
    // Refused because no lengy is set yet; the same call succeeds two lines further down, after
    // SetLengy.
    EXPECT_EQ(Config_SetExtendLengy(h, 8192), 101);
    EXPECT_EQ(Config_SetLengy(h, 384), 0);
    EXPECT_EQ(Config_SetExtendLengy(h, 8192), 0);
    EXPECT_EQ(Config_SetSingleThread(h, false), 0);
    EXPECT_EQ(Config_SetTrustRate(h, 1.5), 101);
    EXPECT_EQ(Config_SetFrequencyDomain(h, 1.0), 0);
    CAWM_DeleteConfig(h);

    // The refusals above left lines behind, which would spoil the check for silence at the end.
    log.Clear();
    // Each argument from here on is one the setter accepts, so 101 can come from nothing but the
    // null handle.
    EXPECT_EQ(Config_SetLengthTpl(nullptr, 1), 101);
    EXPECT_EQ(Config_SetSampleRate(nullptr, 48000), 101);
    EXPECT_EQ(Config_SetLengthPN(nullptr, 2), 101);
    EXPECT_EQ(Config_SetDelta(nullptr, 1.0), 101);
    EXPECT_EQ(Config_SetDeltaTpl(nullptr, 0.5), 101);
    EXPECT_EQ(Config_SetXZ(nullptr, 0.1), 101);
    EXPECT_EQ(Config_SetPreAudioCount(nullptr, 4), 101);
    EXPECT_EQ(Config_SetLengy(nullptr, 480), 101);
    EXPECT_EQ(Config_SetExtendLengy(nullptr, 9600), 101);
    EXPECT_EQ(Config_SetSingleThread(nullptr, true), 101);
    EXPECT_EQ(Config_SetTrustRate(nullptr, 0.5), 101);
    EXPECT_EQ(Config_SetFrequencyDomain(nullptr, 1.31), 101);
    // Unlike a refused value, a null handle is not reported.
    EXPECT_TRUE(log.Lines().empty());
    // Deleting null through either interface has to return without effect; reaching the end of the
    // test is the check.
    CAWM_DeleteConfig(nullptr);
    AWM::DeleteConfig(nullptr);
}

TEST(SoundSealConfig, WithoutALogFunctionRefusalsStillReturnTheirCodes)
{
    {
        // The inner scope ends the capture's lifetime before the config is made, so the setters
        // below run with no log function installed.
        LogCapture log;
    }  // installed, then switched off again
    auto c = NewConfig();
    EXPECT_EQ(c->SetLengy(50), 101u);
    // 22050 is positive but unsupported, so both refusal codes, 101 and 104, are covered without a
    // log.
    EXPECT_EQ(c->SetSampleRate(22050), 104u);
    // Shows that the earlier capture no longer receives anything.
    EXPECT_TRUE(soundseal_test::CapturedLines().empty());
}

// Calls Report directly, with no config involved, to pin down how the sink treats unit names and
// message length.
TEST(SoundSealLogSink, NamesTheUnitAfterItsLastSeparatorAndDropsLongMessages)
{
    LogCapture log;
    // The doubled backslashes are single ones in the string, so this is a path with backslash
    // separators.
    AWM::Report("C:\\seal\\src\\wmGen", 12, "a");
    AWM::Report("seal/src/vectorUtil", 13, "b");
    // Both separators in one name: the cut is made at the last of them, whichever kind it is.
    AWM::Report("x/y\\CFft", 14, "c");
    // Without a separator the name passes through whole.
    AWM::Report("CAwm", 15, "d");
    ASSERT_EQ(log.Lines().size(), 4u);
    EXPECT_EQ(log.Lines()[0].unit, "wmGen");
    EXPECT_EQ(log.Lines()[1].unit, "vectorUtil");
    EXPECT_EQ(log.Lines()[2].unit, "CFft");
    EXPECT_EQ(log.Lines()[3].unit, "CAwm");
    // The line number must arrive as it was given.
    EXPECT_EQ(log.Lines()[3].line, 15);

    log.Clear();
    // 511 characters is the longest message that gets through; 512 is the first length that is
    // lost.
    const std::string fits(511, 'f');
    const std::string over(512, 'o');
    AWM::Report("watermark", 1, "%s", fits.c_str());
    // An overlong message is dropped entirely, not cut to fit.
    AWM::Report("watermark", 2, "%s", over.c_str());
    // The limit applies to the formatted text: 511 characters and one digit make 512, though
    // neither part is too long by itself.
    AWM::Report("watermark", 3, "%s%d", fits.c_str(), 7);  // 512 once formatted
    // Just the first of the three calls may leave a line.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].message, fits);
}

}  // namespace
