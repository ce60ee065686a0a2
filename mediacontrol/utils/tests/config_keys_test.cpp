// The media-control key table: which keys it holds and how an integer read is range-tested.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "log_capture.h"
#include "media_config_keys.h"

namespace {

// Joins the two steps of an integer read. The overflow mark has to travel along, because the
// clamped number alone does not show that the text was too large.
int Read(const std::string &key, const char *text)
{
    bool overflow = false;
    int32_t value = MediaConfigParseInt(text, &overflow);
    return MediaConfigApplyBounds(key, value, overflow);
}

// The port numbers end at a different place in each family: output ports at 7, input ports at 15,
// the output enable keys at 5. The bounds checks make sure that the default, used for every
// rejected value, is itself within range.
TEST(ConfigKeys, TableHoldsTheFamiliesWithTheirOddRows)
{
    const auto &table = MediaConfigKeyTable();
    EXPECT_EQ(table.size(), 202u);
    EXPECT_EQ(table.count("MEDIACTRL.VO.VOPORT.ENABLE.5"), 1u);
    EXPECT_EQ(table.count("MEDIACTRL.VO.VOPORT.ENABLE.6"), 0u);
    EXPECT_EQ(table.count("MEDIACTRL.VI.VIPORT.ENABLE.15"), 1u);
    EXPECT_EQ(table.count("MEDIACTRL.VI.VIPORT15.INPUTSRC"), 1u);
    EXPECT_EQ(table.count("MEDIACTRL.VI.VIPORT16.INPUTSRC"), 0u);
    EXPECT_EQ(table.count("MEDIACTRL.VO.VOPORT7.OUTPUTMODE"), 1u);
    EXPECT_EQ(table.count("MEDIACTRL.VO.VOPORT8.OUTPUTMODE"), 0u);
    EXPECT_EQ(table.count("MEDIACTRL.VO.VOPORT03.WIDTH"), 0u);
    for (const auto &entry : table) {
        // Frame-rate keys start at 1, so 0 is rejected for them; the other keys accept 0.
        EXPECT_EQ(entry.second.minimum, entry.first.find(".FRAMERATE") != std::string::npos ? 1 : 0) << entry.first;
        EXPECT_GE(entry.second.defaultValue, entry.second.minimum) << entry.first;
        EXPECT_LE(entry.second.defaultValue, entry.second.maximum) << entry.first;
    }
}

// Every key of the table with texts inside, below and above its bounds, unreadable, and past
// the int range: out of bounds and overflow give the default, the rest the value.
TEST(ConfigKeys, EveryKeyIsRangeTested)
{
    for (const auto &entry : MediaConfigKeyTable()) {
        const std::string &key = entry.first;
        const MediaConfigKeyBounds &b = entry.second;
        // Unreadable text parses as 0. That is below a minimum of 1 and gives the default, but
        // with a minimum of 0 it stands as a valid value.
        const int unreadable = b.minimum > 0 ? b.defaultValue : 0;
        struct Case {
            std::string text;
            int expected;
        } cases[] = {{std::to_string(b.minimum), b.minimum},
                     {std::to_string(b.maximum), b.maximum},
                     {std::to_string(b.minimum - 1), b.defaultValue},
                     {std::to_string(b.maximum + 1), b.defaultValue},
                     {"abc", unreadable},
                     {"", unreadable},
                     {"99999999999", b.defaultValue},
                     {"4294967301", b.defaultValue},
                     {"-99999999999", b.defaultValue}};
        for (const Case &c : cases) {
            EXPECT_EQ(Read(key, c.text.c_str()), c.expected) << key << " " << c.text;
        }
    }
}

// A key outside the table has no bounds, so its number stays: "7" for ENABLE.6, and "3" for the
// lower-case CAMSPEED key, where the upper-case key gives 1. The lookup is therefore
// case-sensitive.
TEST(ConfigKeys, SpecificReads)
{
    struct Case {
        const char *key;
        const char *text;
        int expected;
    } cases[] = {
        {"MEDIACTRL.VO.VOPORT3.FRAMERATE", "0", 60},   {"MEDIACTRL.VO.VOPORT3.FRAMERATE", "", 60},
        {"MEDIACTRL.VO.VOPORT3.FRAMERATE", "x", 60},   {"MEDIACTRL.VO.VOPORT3.FRAMERATE", "121", 60},
        {"MEDIACTRL.VO.VOPORT3.FRAMERATE", "120", 120}, {"MEDIACTRL.VI.VIPORT15.CAMSPEED", "3", 1},
        {"MEDIACTRL.VI.VIPORT15.CAMSPEED", "-1", 1},   {"MEDIACTRL.VI.VIPORT15.CAMSPEED", "2", 2},
        {"MEDIACTRL.VO.VOPORT.ENABLE.6", "7", 7},      {"mediactrl.vi.viport15.camspeed", "3", 3},
        {"MEDIACTRL.VO.VOPORT0.WIDTH", "99999999999", 3840}, {"MEDIACTRL.VI.VIPORT0.INPUTSRC", "abc", 0},
        {"MEDIACTRL.VI.MAINSTREAMSRC", "256", 5},      {"MEDIACTRL.VO.AUTODISMODE", "255", 255},
        {"NOT.IN.TABLE", "4294967301", INT_MAX},      {"NOT.IN.TABLE", "12abc", 12},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Read(c.key, c.text), c.expected) << c.key << " " << c.text;
    }
}

// 4294967301 is 2^32 + 5, so a plain cut to 32 bits would give 5, a believable value. It is
// clamped to INT_MAX and marked instead.
TEST(ConfigKeys, NumberTextsDoNotWrap)
{
    bool overflow = false;
    EXPECT_EQ(MediaConfigParseInt("4294967301", &overflow), INT_MAX);
    EXPECT_TRUE(overflow);
    EXPECT_EQ(MediaConfigParseInt("-2147483648", &overflow), INT_MIN);
    // The mark is still true from the first call, so the parser has to clear it itself on success.
    EXPECT_FALSE(overflow);
    EXPECT_EQ(MediaConfigParseInt("-2147483649", &overflow), INT_MIN);
    EXPECT_TRUE(overflow);
    EXPECT_EQ(MediaConfigParseInt(" +17", &overflow), 17);
    EXPECT_FALSE(overflow);
}

// isErr is 1 for an overflow and 0 for a number that is merely out of bounds. The overflow line
// shows the clamped value, not the text.
TEST(ConfigKeys, OutOfBoundsReadIsLogged)
{
    capture::Clear();
    EXPECT_EQ(Read("AUDIO.MUTE", "2"), 0);
    EXPECT_EQ(Read("MEDIACTRL.VO.VOPORT0.WIDTH", "99999999999"), 3840);
    EXPECT_EQ(Read("AUDIO.MUTE", "1"), 1);
    EXPECT_EQ(capture::Count("ConfigListener", "Get isErr:0, key:AUDIO.MUTE, value:2 is error!"), 1u);
    EXPECT_EQ(capture::Count("ConfigListener",
                             "Get isErr:1, key:MEDIACTRL.VO.VOPORT0.WIDTH, value:2147483647 is error!"),
              1u);
    // The valid read of "1" must add no line.
    EXPECT_EQ(capture::Lines().size(), 2u);
}

} // namespace
