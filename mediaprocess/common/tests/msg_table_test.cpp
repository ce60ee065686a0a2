// The id table every side reads, and the stream numbers every per-stream request carries.
#include <gtest/gtest.h>

#include "vyra_mediaprocess_protocol.h"

namespace {

struct Row {
    uint32_t id;
    uint32_t headerType;
    uint32_t waits;
    uint32_t body;    // for n = 0 items
    uint32_t reply;   // for n = 0 items
};

// The ids as the protocol lists them.
const Row kRows[] = {
    {0x7F0001, 1, 1, 4, 8},       {0x7F0002, 1, 1, 4, 4},       {0x7F0003, 1, 1, 8, 4},
    {0x7F0004, 1, 1, 12, 4},      {0x7F0005, 1, 1, 4, 4},       {0x7F0006, 0, 0, 4, 0},
    {0x7F0007, 0, 0, 4, 0},       {0x7F0008, 1, 1, 24, 4},      {0x7F0009, 1, 1, 6956, 6960},
    {0x7F000A, 0, 0, 2160, 0},    {0x7F000B, 1, 1, 4, 108},     {0x7F000C, 1, 1, 4, 8},
    {0x7F000D, 1, 1, 4, 148},     {0x7F000E, 1, 1, 8, 4},       {0x7F000F, 1, 1, 8, 4},
    {0x7F0010, 1, 1, 4, 4},       {0x7F0011, 1, 1, 4, 4},       {0x7F0012, 1, 1, 3032, 4},
    {0x7F0013, 1, 1, 8, 4},       {0x7F0014, 1, 1, 256, 4},     {0x7F0015, 1, 1, 72, 4},
    {0x7F0016, 1, 1, 4, 4},       {0x7F0017, 1, 1, 4, 4},       {0x7F0018, 1, 1, 16, 4},
    {0x7F0019, 1, 0, 24, 0},      {0x7F001A, 1, 0, 16, 0},      {0x7F001B, 0, 0, 4, 0},
    {0x7F001C, 0, 0, 4, 0},       {0x7F001D, 0, 0, 1, 0},       {0x7F001E, 1, 1, 200, 204},
    {0x7F001F, 1, 1, 200, 4},
};

TEST(MsgTable, EveryIdTravelsAsListed)
{
    uint32_t count = 0;
    const MediaProcessMsgInfo *table = MediaProcessMsgTable(&count);
    ASSERT_EQ(count, sizeof(kRows) / sizeof(kRows[0]));
    for (uint32_t i = 0; i < count; ++i) {
        const Row &r = kRows[i];
        SCOPED_TRACE(testing::Message() << std::hex << r.id);
        const MediaProcessMsgInfo *info = MediaProcessMsgInfoOf(r.id);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info, &table[i]);
        EXPECT_EQ(info->msgId, r.id);
        EXPECT_EQ(info->headerType, r.headerType);
        EXPECT_EQ(info->waitsReply, r.waits);
        EXPECT_EQ(info->bodyBase, r.body);
        EXPECT_EQ(info->replyBase, r.reply);
    }
}

TEST(MsgTable, CountedBodiesGrowPerItem)
{
    const MediaProcessMsgInfo *stats = MediaProcessMsgInfoOf(MEDIAPROCESS_MSG_GET_STATISTIC_INFOS);
    ASSERT_NE(stats, nullptr);
    // 4 + 4n -> 8 + 108n, for n up to 42.
    EXPECT_EQ(stats->bodyBase + 42 * stats->bodyPerItem, 4u + 4u * 42u);
    EXPECT_EQ(stats->replyBase + 42 * stats->replyPerItem, 8u + 108u * 42u);
    const MediaProcessMsgInfo *dispatch = MediaProcessMsgInfoOf(MEDIAPROCESS_MSG_DISPATCH);
    ASSERT_NE(dispatch, nullptr);
    EXPECT_EQ(dispatch->bodyBase + 100 * dispatch->bodyPerItem, 104u);
}

TEST(MsgTable, IdsOutsideTheRangeHaveNoEntry)
{
    for (uint32_t id : {0u, 0x7F0000u, 0x7F0020u, 0x200002u, 0x1000011u}) {
        EXPECT_EQ(MediaProcessMsgInfoOf(id), nullptr) << std::hex << id;
    }
}

TEST(StreamNumber, Validity)
{
    struct Case {
        uint32_t strmNo;
        bool valid;
        bool video;
    };
    const Case cases[] = {
        {0x00000, true, false},  {0x00301, true, false},  {0x10100, true, true},   {0x20201, true, true},
        {0x2FFFF, false, false}, {0x2FF00, false, false}, {0x203FE, true, true},   {0x30000, false, false},
        {0x0401, false, false},  {0x100FF, false, false}, {0x101FF, false, false}, {0xFFFFFFFF, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MediaProcessStrmNoIsValid(c.strmNo) != 0, c.valid) << std::hex << c.strmNo;
        EXPECT_EQ(MediaProcessStrmNoIsVideo(c.strmNo) != 0, c.video) << std::hex << c.strmNo;
    }
    EXPECT_EQ(MediaProcessMakeStrmNo(MEDIAPROCESS_MEDIA_AUX, MEDIAPROCESS_DIR_RECV, 7), 0x20207u);
    EXPECT_EQ(MediaProcessStrmMediaType(0x20207), 2u);
    EXPECT_EQ(MediaProcessStrmDirection(0x20207), 2u);
    EXPECT_EQ(MediaProcessStrmIndex(0x20207), 7u);
    for (uint32_t user = 0; user <= 7; ++user) {
        EXPECT_EQ(MediaProcessUserIdIsValid(user) != 0, user >= 1 && user <= 6) << user;
    }
}

} // namespace
