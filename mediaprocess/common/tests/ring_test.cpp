// The command rings: slot numbering and wrap, and the forward and backward walks.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "mediapro_toolkit_internal.h"
#include "vyra_mediaprocess_toolkit.h"

namespace {

class RingTest : public ::testing::Test {
protected:
    void SetUp() override { MediaProRingResetForTest(); }
    void TearDown() override { MediaProRingResetForTest(); }

    static void Lines(uint32_t ring, int from, int to)
    {
        for (int i = from; i <= to; ++i) {
            MediaProSshLog(3, ring, "/src/engine/stream.cpp", 42, "line %d", i);
        }
    }
    // The texts after "]" of each line read, in order.
    static std::vector<std::string> Walk(uint32_t ring, int32_t start, int32_t count, int32_t *lines = nullptr)
    {
        std::vector<char> text(300000, '\0');
        const int32_t n = PrintAllCommandLog(ring, start, count, text.data(), static_cast<uint32_t>(text.size()));
        if (lines != nullptr) {
            *lines = n;
        }
        std::vector<std::string> out;
        std::string all(text.data());
        size_t at = 0;
        while (at < all.size()) {
            const size_t end = all.find('\n', at);
            const std::string line = all.substr(at, end - at);
            out.push_back(line.substr(line.rfind(']') + 1));
            at = end + 1;
        }
        return out;
    }
};

TEST_F(RingTest, SlotLineCarriesNumberTimeLevelAndBaseName)
{
    MediaProSshLog(1, MEDIAPRO_RING_NORMAL, "/a/b/channel.cpp", 77, "bound %s", "queue");
    char text[512] = {0};
    ASSERT_EQ(PrintAllCommandLog(MEDIAPRO_RING_NORMAL, 0, 1, text, sizeof(text)), 1);
    const std::regex form(R"(\[0001\]\[ *\d{1,2}:\d{1,2}:\d{1,2}:\d{1,3}\] ERROR  \[channel\.cpp:77\]bound queue\n)");
    EXPECT_TRUE(std::regex_match(std::string(text), form)) << text;
}

TEST_F(RingTest, ForwardAndBackwardWalks)
{
    Lines(MEDIAPRO_RING_NORMAL, 1, 5);
    EXPECT_EQ(Walk(MEDIAPRO_RING_NORMAL, 0, 3), (std::vector<std::string>{"line 3", "line 4", "line 5"}));
    EXPECT_EQ(Walk(MEDIAPRO_RING_NORMAL, 0, -3), (std::vector<std::string>{"line 5", "line 4", "line 3"}));
    // A start names the slot after the newest line to show.
    EXPECT_EQ(Walk(MEDIAPRO_RING_NORMAL, 2, 2), (std::vector<std::string>{"line 1", "line 2"}));
    // Empty slots are passed over; the other ring is untouched.
    EXPECT_EQ(Walk(MEDIAPRO_RING_NORMAL, 0, 8).size(), 5u);
    int32_t n = -1;
    EXPECT_TRUE(Walk(MEDIAPRO_RING_PARAM, 0, 3, &n).empty());
    EXPECT_EQ(n, 0);
}

TEST_F(RingTest, ThousandAndFirstLineTakesSlotZeroAsNumberOne)
{
    Lines(MEDIAPRO_RING_PARAM, 1, 1001);
    char text[512] = {0};
    ASSERT_EQ(PrintAllCommandLog(MEDIAPRO_RING_PARAM, 1, 1, text, sizeof(text)), 1);
    EXPECT_EQ(std::string(text).rfind("[0001]", 0), 0u) << text;
    EXPECT_NE(std::string(text).find("line 1001\n"), std::string::npos) << text;
    // The newest three wrap backward from slot 0 to 999 and 998.
    EXPECT_EQ(Walk(MEDIAPRO_RING_PARAM, 0, -3), (std::vector<std::string>{"line 1001", "line 1000", "line 999"}));
    EXPECT_EQ(Walk(MEDIAPRO_RING_PARAM, 0, 3), (std::vector<std::string>{"line 999", "line 1000", "line 1001"}));
    EXPECT_EQ(Walk(MEDIAPRO_RING_PARAM, 0, 1000).size(), 1000u);
}

TEST_F(RingTest, StartAndCountLimits)
{
    Lines(MEDIAPRO_RING_NORMAL, 1, 5);
    struct Case {
        int32_t start;
        int32_t count;
        int32_t lines;
    };
    const Case cases[] = {
        {1001, 1, 0},  // start beyond the ring
        {0, 1001, 0},  // count beyond +-1000
        {0, -1001, 0},
        {0, 0, 0},
        {7, 1, 0},     // the slot before start is empty
        {1000, 1, 0},  // slot 999 is empty
        {0, 1000, 5},
        {0, -1000, 5},
        {-4, 3, 0},    // a negative start means slot 999
        {5, -2, 2},
    };
    for (const Case &c : cases) {
        int32_t n = -1;
        (void)Walk(MEDIAPRO_RING_NORMAL, c.start, c.count, &n);
        EXPECT_EQ(n, c.lines) << "start " << c.start << " count " << c.count;
    }
}

TEST_F(RingTest, LongLinesAreCutAndFullTextStopsTheWalk)
{
    MediaProSshLog(4, MEDIAPRO_RING_NORMAL, "f.cpp", 1, "%s", std::string(600, 'x').c_str());
    char text[400] = {0};
    ASSERT_EQ(PrintAllCommandLog(MEDIAPRO_RING_NORMAL, 0, 1, text, sizeof(text)), 1);
    EXPECT_EQ(std::string(text).size(), 256u); // 255 characters and the newline
    Lines(MEDIAPRO_RING_NORMAL, 1, 3);
    char small[100] = {0};
    EXPECT_EQ(PrintAllCommandLog(MEDIAPRO_RING_NORMAL, 0, 3, small, sizeof(small)), 1);
    // Levels above 4 and unknown rings write nothing.
    MediaProSshLog(5, MEDIAPRO_RING_NORMAL, "f.cpp", 1, "never");
    MediaProSshLog(1, 2, "f.cpp", 1, "never");
    char all[4096] = {0};
    (void)PrintAllCommandLog(MEDIAPRO_RING_NORMAL, 0, 10, all, sizeof(all));
    EXPECT_EQ(std::string(all).find("never"), std::string::npos);
}

} // namespace
