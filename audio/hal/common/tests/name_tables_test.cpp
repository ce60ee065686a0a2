// The twelve name tables: round trips, gaps, the _BUTT answers, and the values other parts of
// the system rely on, the numbered ranges generated here from their numbering rule.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "aud_hal_names.h"

namespace {

// One row pairs the two directions of a table. The butt value has two roles: it is the last index
// with a name, and it is what toEnum answers for a text it doesn't know.
struct NameTable {
    const char *label;
    uint32_t (*toEnum)(const char *);
    const char *(*toName)(int32_t);
    uint32_t butt;               // value of the _BUTT member, the last index
    const char *buttName;
    std::set<uint32_t> unnamed;  // values without a name
};

// Each row gives the last index, not the number of names: port type runs from 0 to 27 and has a
// gap at 13. The names are compared exactly as spelled here.
const NameTable kTables[] = {
    {"port type", AudsGetPortTypeEnum, AudsGetPortTypeEnumName, 27, "AUDIO_PORT_BUTT", {13}},
    {"pcm in", AudsGetPcmInIdEnum, AudsGetPcmInEnumName, 23, "AUDIO_E_PCM_DEV_IN_BUT", {}},
    {"pcm out", AudsGetPcmOutIdEnum, AudsGetPcmOutEnumName, 13, "AUDIO_E_PCM_DEV_OUT_BUTT", {}},
    {"input equip", AudsGetInputEquipEnum, AudsGetInputEquipEnumName, 180, "AUD_INPUT_E_BUTT", {49}},
    {"output equip", AudsGetOutputEquipEnum, AudsGetOutputEquipEnumName, 90, "AUD_OUTPUT_E_BUTT", {}},
    {"input dev", AudsGetInputDevEnum, AudsGetInputDevEnumName, 17, "VYRA_AUD_INPUT_DEV_BUTT", {14, 15}},
    {"output dev", AudsGetOutputDevEnum, AudsGetOutputDevEnumName, 15, "VYRA_AUD_OUTPUT_DEV_BUTT", {12, 13}},
    {"in port", AudsGetInPortEnum, AudsGetInPortName, 109, "AUDIO_INPORT_BUTT", {}},
    {"out port", AudsGetOutPortEnum, AudsGetOutPortName, 67, "AUDIO_OUTPORT_BUTT", {}},
    {"ao output type", AudsGetAoOutputTypeEnum, AudsGetAoOutputTypeName, 11, "OUT_BUTT", {}},
    {"in data type", AudsGetInDataTypeEnum, AudsGetInDataTypeName, 2, "AUD_E_DATA_BUTT", {}},
    {"android upstream", AudsGetAndroidUpStreamPortEnum, AudsGetAndroidUpStreamPortName, 9,
     "AUD_ANDROID_UPSTREAM_BUTT", {}},
};

// Walks each table from 0 to its last index and turns every name back into its value, then tries
// the values and texts just outside.
TEST(AudNameTables, EveryTableRoundTripsAndAnswersItsEdges)
{
    for (const NameTable &t : kTables) {
        SCOPED_TRACE(t.label);
        std::set<std::string> seen;
        for (uint32_t v = 0; v <= t.butt; ++v) {
            const char *name = t.toName(static_cast<int32_t>(v));
            // A gap inside the range answers null, while a value outside the range answers
            // "unknow", so callers have to deal with both.
            if (t.unnamed.count(v) != 0) {
                EXPECT_EQ(name, nullptr) << v;
                continue;
            }
            // Stops the test here, because building a std::string from a null name is undefined.
            ASSERT_NE(name, nullptr) << v;
            // Two values sharing a name could not both be found again by toEnum, so a repeated
            // name is reported on its own.
            EXPECT_TRUE(seen.insert(name).second) << "duplicate " << name;
            EXPECT_EQ(t.toEnum(name), v) << name;
        }
        EXPECT_STREQ(t.toName(static_cast<int32_t>(t.butt)), t.buttName);
        // toName takes a signed value, so the range has to be checked at both ends, including the
        // lowest int.
        EXPECT_STREQ(t.toName(static_cast<int32_t>(t.butt) + 1), "unknow");
        EXPECT_STREQ(t.toName(-1), "unknow");
        EXPECT_STREQ(t.toName(INT32_MIN), "unknow");
        // The answer for an unknown text equals the value of the _BUTT name itself, so a caller
        // can't tell the two apart.
        EXPECT_EQ(t.toEnum(nullptr), t.butt);
        EXPECT_EQ(t.toEnum(""), t.butt);
        EXPECT_EQ(t.toEnum("NOT_A_NAME"), t.butt);
        // Exact and case-sensitive: a lower-case or padded name of the first row never matches.
        std::string lower = t.toName(0);
        for (char &c : lower) {
            // The cast to unsigned char is needed because tolower is undefined for negative values
            // other than EOF, and char may be signed.
            c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        }
        EXPECT_EQ(t.toEnum(lower.c_str()), t.butt);
        EXPECT_EQ(t.toEnum((std::string(t.toName(0)) + " ").c_str()), t.butt);
    }
}

// Builds one name from a format with one or two int fields. A format with a single field ignores
// b, as printf skips surplus arguments. For example, "AUD_INPUT_E_DEC%02d_L" with 3 gives
// "AUD_INPUT_E_DEC03_L". Text beyond 63 characters is cut.
std::string Fmt(const char *format, int a, int b = 0)
{
    char text[64];
    snprintf(text, sizeof(text), format, a, b);
    return text;
}

TEST(AudNameTables, NumberedRangesFollowTheirRule)
{
    // Left and right sides alternate from 100, so DEC03 has 104 and 105, and DEC40 ends at 178 and
    // 179, just below the _BUTT value 180. The input ports run from 69 to 108 and the output
    // streams from 27 to 66, also right up to their _BUTT values.
    for (int i = 1; i <= 40; ++i) {
        EXPECT_EQ(AudsGetInputEquipEnum(Fmt("AUD_INPUT_E_DEC%02d_L", i).c_str()), 100u + 2 * (i - 1));
        EXPECT_EQ(AudsGetInputEquipEnum(Fmt("AUD_INPUT_E_DEC%02d_R", i).c_str()), 101u + 2 * (i - 1));
        EXPECT_EQ(AudsGetInPortEnum(Fmt("AUDIO_INPORT_DEC%02d", i).c_str()), 68u + i);
        EXPECT_EQ(AudsGetOutPortEnum(Fmt("AUDIO_OUTPORT_STREAM%d", i).c_str()), 26u + i);
        EXPECT_EQ(AudsGetOutputEquipEnum(Fmt("AUD_OUTPUT_E_STREAM%d", i).c_str()), 44u + i);
    }
    for (int i = 1; i <= 24; ++i) {
        EXPECT_EQ(AudsGetInputEquipEnum(Fmt("AUD_INPUT_E_MIC%d", i).c_str()), i - 1u);
        EXPECT_EQ(AudsGetInPortEnum(Fmt("AUDIO_INPORT_MIC%d", i).c_str()), i - 1u);
    }
    // Three arrays of three microphones lie in a row. Array 2, microphone 3 gives 40 + 3 + 2 = 45
    // as equipment and 36 + 3 + 2 = 41 as a port.
    for (int a = 1; a <= 3; ++a) {
        for (int k = 1; k <= 3; ++k) {
            EXPECT_EQ(AudsGetInputEquipEnum(Fmt("AUD_INPUT_E_MICARR%d_%d", a, k).c_str()), 40u + 3 * (a - 1) + (k - 1));
            EXPECT_EQ(AudsGetInPortEnum(Fmt("AUDIO_INPORT_MICARR%d_%d", a, k).c_str()), 36u + 3 * (a - 1) + (k - 1));
        }
    }
    // The equipment values go up in steps of two (50, 52, 54, 56), the port types in steps of one
    // (2 to 5).
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(AudsGetInputEquipEnum(Fmt("AUD_INPUT_E_HDMI%d_L", i).c_str()), 50u + 2 * (i - 1));
        EXPECT_EQ(AudsGetPortTypeEnum(Fmt("AUDIO_PORT_AI_HDMI%d", i).c_str()), 1u + i);
    }
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(AudsGetOutputEquipEnum(Fmt("AUD_OUTPUT_E_TRS%d_R", i).c_str()), 12u + 2 * (i - 1));
        EXPECT_EQ(AudsGetOutputEquipEnum(Fmt("AUD_OUTPUT_E_HDMI%d_L", i).c_str()), 17u + 2 * (i - 1));
        EXPECT_EQ(AudsGetInputEquipEnum(Fmt("AUD_INPUT_E_TRS%d_R", i).c_str()), 33u + 2 * (i - 1));
    }
    // Unpadded and padded spellings are not interchangeable.
    EXPECT_EQ(AudsGetInPortEnum("AUDIO_INPORT_DEC1"), 109u);
    EXPECT_EQ(AudsGetOutPortEnum("AUDIO_OUTPORT_STREAM01"), 67u);
}

// The round trip would still pass if a name moved to another value in both directions at once. The
// literal numbers here catch such a shift. Several sit right at the edge of a numbered range, such
// as AUDIO_INPORT_AUX at 68 before DEC01 at 69.
TEST(AudNameTables, ValuesTheOtherLibrariesRelyOn)
{
    EXPECT_EQ(AudsGetPortTypeEnum("AUDIO_PORT_SHARE"), 20u);
    EXPECT_EQ(AudsGetPortTypeEnum("AUDIO_PORT_BYOM"), 21u);
    EXPECT_EQ(AudsGetPortTypeEnum("AUDIO_PORT_BUTT"), 27u);
    EXPECT_EQ(AudsGetPcmInIdEnum("AUDIO_E_PCM_DEV_SHARE"), 19u);
    EXPECT_EQ(AudsGetPcmInIdEnum("AUDIO_E_PCM_DEV_BYOM_IN"), 20u);
    EXPECT_EQ(AudsGetPcmOutIdEnum("AUDIO_E_PCM_DEV_BYOM_OUT"), 10u);
    EXPECT_EQ(AudsGetPcmOutIdEnum("AUDIO_E_PCM_DEV_SOFT_SPK_OUT"), 11u);
    EXPECT_EQ(AudsGetInputEquipEnum("AUD_INPUT_E_SHARE_L"), 75u);
    EXPECT_EQ(AudsGetInputEquipEnum("AUD_INPUT_E_COMPOUND"), 99u);
    EXPECT_EQ(AudsGetInPortEnum("AUDIO_INPORT_SHARE"), 58u);
    EXPECT_EQ(AudsGetInPortEnum("AUDIO_INPORT_AUX"), 68u);
    EXPECT_EQ(AudsGetOutPortEnum("AUDIO_OUTPORT_BYOM"), 17u);
    EXPECT_EQ(AudsGetOutPortEnum("AUDIO_OUTPORT_TTS"), 26u);
    EXPECT_EQ(AudsGetOutputEquipEnum("AUD_OUTPUT_E_SOFT_JBXA"), 44u);
    EXPECT_EQ(AudsGetOutputEquipEnum("AUD_OUTPUT_E_SCO_L"), 89u);
    EXPECT_EQ(AudsGetInputDevEnum("VYRA_AUD_INPUT_DEV_ASSISTANT_ASR"), 16u);
    EXPECT_EQ(AudsGetOutputDevEnum("VYRA_AUD_OUTPUT_DEV_TTS"), 14u);
    EXPECT_EQ(AudsGetAoOutputTypeEnum("SOFT_SPK"), 9u);
    EXPECT_EQ(AudsGetInDataTypeEnum("AUD_E_LINEIN_DATA"), 1u);
    EXPECT_EQ(AudsGetAndroidUpStreamPortEnum("AUD_ANDROID_UPSTREAM_CORVALINK"), 1u);
}

// The port form drops "AUDIO_" and the equipment form drops "AUD_OUTPUT_E_". A text shorter than
// its prefix comes back whole, the bare prefix gives an empty text, and null stays null.
TEST(AudNameTables, ShortNamesNeverReadPastTheText)
{
    EXPECT_STREQ(AudsOutPortShortName("AUDIO_OUTPORT_BYOM"), "OUTPORT_BYOM");
    EXPECT_STREQ(AudsOutputEquipShortName("AUD_OUTPUT_E_BYOM_L"), "BYOM_L");
    EXPECT_STREQ(AudsOutPortShortName("AUD"), "AUD");
    EXPECT_STREQ(AudsOutputEquipShortName("AUD_OUTPUT_"), "AUD_OUTPUT_");
    EXPECT_STREQ(AudsOutputEquipShortName("AUD_OUTPUT_E_"), "");
    EXPECT_EQ(AudsOutPortShortName(nullptr), nullptr);
}

}  // namespace
