// Parameter sets: the flag bits, the text and the do-nothing defaults derived kinds override.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "media_json.h"
#include "media_parameters.h"

namespace {

// Each case runs its steps in order on a fresh set and then reads single bits, both those that
// must be set and those that must have stayed clear.
TEST(MediaParametersTest, BitOperationsFollowTheBitCount)
{
    struct Step {
        // arg is the bit for kSet and kClearBit and the new bit count for kResize; kClearAll
        // ignores it.
        enum Op { kSet, kClearBit, kClearAll, kResize } op;
        int arg;
    };
    struct Case {
        const char *name;
        int count;
        std::vector<Step> steps;
        std::vector<int> setBits;   // bits that must read set afterwards
        std::vector<int> clearBits; // bits that must read clear afterwards
    };
    // Bits outside the range are part of the contract: with 40 bits, reading 40 or -1 gives clear,
    // and setting or clearing such a bit does nothing. Resizing 40 bits to 4 keeps all 40, so bit
    // 38 can still be set.
    const Case cases[] = {
        {"set within 40 bits", 40, {{Step::kSet, 35}}, {35}, {34, 40, 36, -1}},
        {"set without bits does nothing", 0, {{Step::kSet, 5}}, {}, {5, 0}},
        {"resize then set", 0, {{Step::kResize, 8}, {Step::kSet, 5}}, {5}, {4, 8}},
        {"resize never shrinks", 40, {{Step::kSet, 39}, {Step::kResize, 4}, {Step::kSet, 38}}, {38, 39}, {37}},
        {"clear one bit", 8, {{Step::kSet, 1}, {Step::kSet, 2}, {Step::kClearBit, 1}}, {2}, {1}},
        {"clear out of range ignored", 8, {{Step::kSet, 7}, {Step::kClearBit, 8}, {Step::kClearBit, -3}}, {7}, {}},
        {"clear all drops the bits", 8, {{Step::kSet, 0}, {Step::kClearAll, 0}, {Step::kSet, 0}}, {}, {0}},
        {"clear all then resize", 8, {{Step::kSet, 3}, {Step::kClearAll, 0}, {Step::kResize, 4}, {Step::kSet, 1}}, {1}, {3}},
        {"words beyond the first", 100, {{Step::kSet, 31}, {Step::kSet, 32}, {Step::kSet, 99}}, {31, 32, 99}, {30, 33, 98}},
    };
    for (const Case &c : cases) {
        Parameters p(c.count);
        for (const Step &s : c.steps) {
            switch (s.op) {
            case Step::kSet:
                p.Set(s.arg);
                break;
            case Step::kClearBit:
                p.Clear(s.arg);
                break;
            case Step::kClearAll:
                // Drops the bits themselves, not just their values: a Set(0) afterwards has no
                // effect until Resize makes room again.
                p.Clear();
                break;
            case Step::kResize:
                p.Resize(s.arg);
                break;
            }
        }
        for (int bit : c.setBits) {
            EXPECT_TRUE(p.IsSet(bit)) << c.name << ": bit " << bit;
        }
        for (int bit : c.clearBits) {
            EXPECT_FALSE(p.IsSet(bit)) << c.name << ": bit " << bit;
        }
    }
}

TEST(MediaParametersTest, TextConstructorsKeepTheTextFromThePosition)
{
    EXPECT_EQ(Parameters().GetOctValue(), "");
    // The length is given because the text has a zero byte inside; without it the string would end
    // after "abc". From position 2 the remaining 4 bytes are "c", the zero, "e" and "f".
    EXPECT_EQ(Parameters(std::string("abc\0ef", 6)).GetOctValue(), std::string("abc\0ef", 6));
    EXPECT_EQ(Parameters(std::string("abc\0ef", 6), 2).GetOctValue(), std::string("c\0ef", 4));
    // A position equal to the length is still valid and leaves an empty text. One further, 4 for
    // "abc", throws in the next test.
    EXPECT_EQ(Parameters(std::string("abcdef"), 6).GetOctValue(), "");
    EXPECT_FALSE(Parameters(std::string("abc")).IsSet(0));
}

TEST(MediaParametersTest, ProgrammingErrorsRaiseTheStandardFailures)
{
    EXPECT_THROW(Parameters(-1), std::length_error);
    EXPECT_THROW(Parameters(std::string("abc"), 4), std::out_of_range);
    EXPECT_THROW(Parameters(std::string("abc"), -1), std::out_of_range);
}

TEST(MediaParametersTest, DefaultsOfTheVirtualOperations)
{
    Parameters p(10);
    p.Set(3);
    Parameters other(4);
    MediaBitSet copy = p.Compare(other);
    // The result has the 10 bits of p, not the 4 of the argument: the default takes no account of
    // the other set.
    EXPECT_EQ(copy.Count(), 10u);
    EXPECT_TRUE(copy.Test(3));
    p.Set(4);
    EXPECT_FALSE(copy.Test(4)); // a copy, not a view
    p.CopyTo(other);
    // Bit 3 is set in p and fits into the 4 bits of the target, so a real copy would show here.
    // The default copies nothing.
    EXPECT_FALSE(other.IsSet(3));
    EXPECT_EQ(p.ToString(), "");
    EXPECT_EQ(p.ToJsonString(), "");
    MediaJson json;
    EXPECT_EQ(p.ToJson(json), 0);
    EXPECT_EQ(p.FromString("{\"a\":1}"), 0);
    EXPECT_EQ(p.InitMembers("{}"), 0);
    p.SetExtension(9);
    // The value 9 is not kept: the default setter drops it and the getter gives 0.
    EXPECT_EQ(p.GetExtension(9), 0u);
}

// A derived kind as plug-ins write them: the aliases reach its overrides.
class JsonParameters : public Parameters {
public:
    // Returns 7 because the base version returns 0, so the result tells which of the two ran.
    int FromString(const std::string &text) override
    {
        last = text;
        return 7;
    }
    std::string ToString() override { return "{\"k\":1}"; }
    std::string last;
};

TEST(MediaParametersTest, AliasesCallTheDerivedOperations)
{
    JsonParameters p;
    Parameters &base = p;
    // InitMembers is not overridden here, so getting 7 and the stored text means that the base
    // version passes the call on to the virtual FromString. ToJsonString reaches ToString in the
    // same way.
    EXPECT_EQ(base.InitMembers("{\"x\":2}"), 7);
    EXPECT_EQ(p.last, "{\"x\":2}");
    EXPECT_EQ(base.ToJsonString(), "{\"k\":1}");
}

} // namespace
