// The video capability table through the real video client and the stand-in video service.
#include <gtest/gtest.h>

#include <cstring>

#include "engine_env.h"
#include "media_init_module.h"
#include "scripted_vctl.h"
#include "vyra_video_interface.h"

using vctl_test::Bytes;
using vctl_test::Reply;
using vctl_test::Vctl;

namespace {

// The stand-in answers every capability query with byte first (the rest filled), or refuses
// it with result.
void AnswerCapability(uint8_t byte, uint16_t result)
{
    Bytes record(8, 0x5A);
    record[0] = byte;
    Vctl::Answer(VYRA_VIDEO_MSG_GET_CAPABILITY, result == 0 ? Reply(VYRA_VIDEO_MSG_GET_CAPABILITY, 0, record)
                                                            : Reply(VYRA_VIDEO_MSG_GET_CAPABILITY, result));
}

} // namespace

TEST(VideoCapability, EveryTypeFillsItsEntryAndEntrySixKeepsTheCallersValue)
{
    engine_test::Reset();
    AnswerCapability(1, 0);
    uint32_t table[9];
    for (uint32_t &entry : table) {
        entry = 0xEEEEEEEE;
    }
    EXPECT_EQ(MediaGetVideoCapability(table), 0);
    const uint32_t expected[9] = {1, 1, 1, 1, 1, 1, 0xEEEEEEEE, 1, 1};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(table[i], expected[i]) << i;
    }
    // One query per type, in ascending order, the type in the header's second parameter.
    const auto requests = Vctl::RequestsOf(VYRA_VIDEO_MSG_GET_CAPABILITY);
    ASSERT_EQ(requests.size(), 8u);
    for (uint32_t type = 0; type < 8; ++type) {
        uint32_t p2;
        std::memcpy(&p2, requests[type].data.data() + 12, sizeof(p2));
        EXPECT_EQ(p2, type);
    }
}

TEST(VideoCapability, AFailedTypeLeavesItsEntryAndIsLoggedWhileTheOthersAreStillAsked)
{
    engine_test::Reset();
    // The byte is widened, not sign-extended.
    AnswerCapability(0xF0, 0);
    uint32_t table[9] = {};
    EXPECT_EQ(MediaGetVideoCapability(table), 0);
    EXPECT_EQ(table[3], 0xF0u);

    // Every type refused: nothing changes, one error line per type.
    engine_test::Reset();
    AnswerCapability(0, 9);
    uint32_t kept[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(MediaGetVideoCapability(kept), 0);
    for (uint32_t entry : kept) {
        EXPECT_EQ(entry, 7u);
    }
    EXPECT_TRUE(engine_test::Log().Contains("1|MediaGetVideoCapability|InitModule|VyraVideoGetCapability error cap type[3] ret[9]"));
    EXPECT_EQ(engine_test::Log().Count("VyraVideoGetCapability error cap type["), 8u);
    EXPECT_EQ(Vctl::RequestsOf(VYRA_VIDEO_MSG_GET_CAPABILITY).size(), 8u);
}
