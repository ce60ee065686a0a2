// Call timing notes (slow-call warning, note record) and address masking, with the wall clock
// driven by the test.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include "log_capture.h"
#include "media_clock.h"
#include "media_invoke_note.h"

namespace {

std::atomic<uint64_t> g_now{1000000};
uint64_t TestClock()
{
    return g_now.load();
}

class InvokeNoteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaClockSetForTest(TestClock);
        capture::Clear();
    }
    void TearDown() override { MediaClockSetForTest(nullptr); }
    size_t Warnings() { return capture::Count("InvokeNote", "timeout warning over 2000ms"); }
};

TEST_F(InvokeNoteTest, WarnsOnlyPastTheLimitAndWithBothTexts)
{
    struct Case {
        const char *file;
        const char *function;
        uint32_t limit;
        uint64_t elapsed;
        size_t warnings;
    } cases[] = {{"a/b/api.cpp", "Fn", 2000, 2001, 1}, {"a/b/api.cpp", "Fn", 2000, 2000, 0},
                 {"api.cpp", "Fn", 10, 20, 1},         {"", "Fn", 10, 5000, 0},
                 {"api.cpp", "", 10, 5000, 0},         {"dir/", "Fn", 10, 5000, 0}};
    for (const Case &c : cases) {
        capture::Clear();
        {
            InvokeNote note(c.file, c.function, 7, c.limit);
            g_now.fetch_add(c.elapsed);
        }
        EXPECT_EQ(Warnings(), c.warnings) << c.file << " " << c.function << " " << c.elapsed;
    }
    capture::Clear();
    {
        InvokeNote note;
        g_now.fetch_add(100000);
    }
    EXPECT_EQ(Warnings(), 0u);
}

TEST_F(InvokeNoteTest, NotesAreNotCollectedInASingleProcess)
{
    InitNoteRecord("Op");
    EXPECT_TRUE(NoteRecordStartedForTest());
    EXPECT_EQ(NoteRecordTextForTest(), "Op;");
    {
        InvokeNote note("x/y.cpp", "Fn", 3, 2000);
    }
    NoteRecord("extra");
    EXPECT_EQ(NoteRecordTextForTest(), "Op;");
}

TEST_F(InvokeNoteTest, RecordPrintsFromOneHundredMilliseconds)
{
    InitNoteRecord("Op");
    g_now.fetch_add(99);
    PrintNoteRecord();
    EXPECT_TRUE(capture::Lines().empty());
    EXPECT_EQ(NoteRecordTextForTest(), "");
    EXPECT_TRUE(NoteRecordStartedForTest());

    InitNoteRecord("Op2");
    g_now.fetch_add(100);
    PrintNoteRecord();
    EXPECT_FALSE(NoteRecordStartedForTest());
    EXPECT_EQ(NoteRecordTextForTest(), "");
    std::vector<capture::Line> lines = capture::Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "media timeout warning[100]");
    EXPECT_EQ(lines[1].text, "Op2");
    EXPECT_EQ(lines[0].source, "InvokeNote");
}

struct MaskCase {
    const char *address;
    const char *masked; // nullptr: the output stays as it was
};

class AddressMasking : public ::testing::TestWithParam<MaskCase> {};

TEST_P(AddressMasking, MasksTheMiddle)
{
    const MaskCase &c = GetParam();
    char out[64];
    std::memset(out, 'Z', sizeof(out));
    out[63] = '\0';
    MediaCtrlIpAdapterFilterIpStr(c.address, out, sizeof(out));
    if (c.masked == nullptr) {
        EXPECT_EQ(std::string(out), std::string(63, 'Z'));
    } else {
        EXPECT_STREQ(out, c.masked);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AddressMasking,
    ::testing::Values(MaskCase{"192.168.1.10", "192.**.**.10"}, MaskCase{"10.0.0.1", "10.**.**.1"},
                      MaskCase{"1.2.3.4.5", "1.**.**.4"}, MaskCase{"1.2.3", ""}, MaskCase{"1234.1.1.1", ""},
                      MaskCase{"1..2...3.4", "1.**.**.4"}, MaskCase{"1.1.1", ""},
                      MaskCase{"fe80:0000:0000:0000:0211:22ff:fe33:4455", "fe80:0000:****:****:****:****:fe33:4455"},
                      MaskCase{"fe80::1", ""}, MaskCase{"fe80::0211:22ff:fe33:4455", ""},
                      MaskCase{"1:2:3:4:5:6:7:8:9:10", "1:2:****:****:****:****:7:8:9:10"},
                      MaskCase{"12345:2:3:4:5:6:7:8", ""}, MaskCase{"::ffff:1.2.3.4", ""},
                      MaskCase{"localhost", nullptr}));

TEST(AddressMaskingLimits, SmallOutputOrMissingArgumentsLeaveTheOutput)
{
    char out[46];
    std::memset(out, 'Z', sizeof(out));
    MediaCtrlIpAdapterFilterIpStr("10.0.0.1", out, 45);
    EXPECT_EQ(out[0], 'Z');
    MediaCtrlIpAdapterFilterIpStr(nullptr, out, 46);
    EXPECT_EQ(out[0], 'Z');
    MediaCtrlIpAdapterFilterIpStr("10.0.0.1", nullptr, 46);
    MediaCtrlIpAdapterFilterIpStr("10.0.0.1", out, 46);
    EXPECT_STREQ(out, "10.**.**.1");
}

} // namespace
