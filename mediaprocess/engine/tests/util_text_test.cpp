// The text helpers of the debug dumps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "rtp_util.h"

namespace {

// The result counts the characters really appended, without the terminator. "abc" plus "42-x"
// makes 7 characters, which leaves 15 - 7 = 8 for the digits. A full or null buffer takes nothing
// and gives 0.
TEST(UtilText, AppendStopsAtTheSize)
{
    char text[16] = "abc";
    EXPECT_EQ(RtpUtilAppendText(text, sizeof(text), "%d-%s", 42, "x"), 4u);
    EXPECT_STREQ(text, "abc42-x");
    EXPECT_EQ(RtpUtilAppendText(text, sizeof(text), "%s", "0123456789"), 8u); // cut to the room
    EXPECT_EQ(std::strlen(text), 15u);
    EXPECT_EQ(RtpUtilAppendText(text, sizeof(text), "more"), 0u);
    EXPECT_EQ(RtpUtilAppendText(nullptr, 4, "x"), 0u);
}

// Each column is as wide as its widest entry over all rows: names to "receive", first labels to
// "delta", first values to "512kbps". A row with fewer cells ends early, as "x" does.
TEST(UtilText, DumpRowsAreAligned)
{
    RtpUtilDumpCell first[3];
    std::memset(first, 0, sizeof(first));
    first[0].type = RTP_DUMP_UINT;
    first[0].label = "rate";
    first[0].value.u = 512;
    first[0].unit = "kbps";
    first[1].type = RTP_DUMP_BOOL;
    first[1].label = "on";
    first[1].value.u = 1;
    first[2].type = RTP_DUMP_HEX;
    first[2].label = "ssrc";
    first[2].value.u = 0xbeef;
    RtpUtilDumpCell second[3];
    std::memset(second, 0, sizeof(second));
    second[0].type = RTP_DUMP_FLOAT;
    second[0].label = "loss";
    // 2.25 is exact in binary, so printing one decimal rounds the tie to the even digit, 2.2.
    second[0].value.f = 2.25f;
    second[0].unit = "%";
    second[1].type = RTP_DUMP_BOOL;
    second[1].label = "enabled";
    second[1].value.u = 0;
    second[2].type = RTP_DUMP_TEXT;
    second[2].label = "peer";
    second[2].value.text = "10.**.**.1";
    RtpUtilDumpCell third[1];
    std::memset(third, 0, sizeof(third));
    third[0].type = RTP_DUMP_INT;
    third[0].label = "delta";
    third[0].value.i = -3;
    const RtpUtilDumpRow rows[] = {
        {"send", first, 3},
        {"empty", nullptr, 0}, // writes nothing
        {"receive", second, 3},
        {"x", third, 1},
    };
    char text[1024] = {0};
    const uint32_t n = RtpUtilDumpTable(text, sizeof(text), rows, 4);
    const std::string expected = " send   : rate  = 512kbps on      = ture  ssrc = 0xbeef     \r\n"
                                 " receive: loss  = 2.2%    enabled = false peer = 10.**.**.1 \r\n"
                                 " x      : delta = -3      \r\n";
    EXPECT_EQ(std::string(text), expected);
    EXPECT_EQ(n, expected.size());
}

// Type 9 matches no known kind, so neither label nor value appears, yet the row's name and line
// end are still written.
TEST(UtilText, DumpOfAnUnknownCellTypeWritesNoPair)
{
    RtpUtilDumpCell cell;
    std::memset(&cell, 0, sizeof(cell));
    cell.type = 9;
    cell.label = "odd";
    const RtpUtilDumpRow row = {"row", &cell, 1};
    char text[128] = {0};
    (void)RtpUtilDumpTable(text, sizeof(text), &row, 1);
    EXPECT_EQ(std::string(text), " row: \r\n");
}

} // namespace
