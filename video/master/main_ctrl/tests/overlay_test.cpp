// The wallpaper, overlay, anti-jitter and application-capture requests through the real client
// and VCTL, with the input/output logic's overlay calls scripted and short bodies refused.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "main_ctrl_fixture.h"
#include "main_ctrl_internal.h"
#include "master_test_support.h"
#include "vyra_test_temp_dir.h"

// Named, not anonymous: the test sources of this program are compiled as one unit.
namespace overlay_requests {

using main_ctrl_test::MainCtrlTest;
using main_ctrl_test::NorthReply;
using main_ctrl_test::NorthRequest;
using video_master_test::Lines;

// Create returns this value. A test sets it to 1 to make the next channel request fail, and SetUp
// puts 0 back so the failure stays inside that test.
int g_createRc = 0;
// Writes queue 0 even when it reports failure, so the caller's queue value is defined on both
// paths.
int Create(uint32_t, uint32_t, uint32_t *q, uint32_t)
{
    *q = 0u;
    return g_createRc;
}
int Destroy(uint32_t)
{
    return 0;
}

// A reply whose body is not exactly 4 bytes reads as 0xFFFFFFFF. That matches none of the expected
// ids, so a missing body fails the comparison.
uint32_t Id(const NorthReply &r)
{
    uint32_t v = 0xFFFFFFFFu;
    if (r.data.size() == 4u) {
        std::memcpy(&v, r.data.data(), 4);
    }
    return v;
}

// Body of request 101: the left name from byte 0, the right one from byte 1024. Longer names are
// cut at 1024 bytes, and the zero fill ends the shorter ones.
std::vector<uint8_t> Wallpaper(const std::string &left, const std::string &right)
{
    std::vector<uint8_t> b(2048u, 0u);
    std::memcpy(b.data(), left.data(), std::min<size_t>(left.size(), 1024u));
    std::memcpy(b.data() + 1024, right.data(), std::min<size_t>(right.size(), 1024u));
    return b;
}

class OverlayTest : public MainCtrlTest {
protected:
    void SetUp() override
    {
        MainCtrlTest::SetUp();
        ASSERT_EQ(ClientInit(), VYRA_VIDEO_OK);
        // Must come before the first request of a test: ChannelIdsAndTheirQueues counts on ids
        // starting again at 1.
        JbxvMcSeamResetOverlays();
        JbxvMcSeamResetDecSlots();
        g_createRc = 0;
        JbxvMcOverlayCalls calls{};
        calls.create = Create;
        calls.destroy = Destroy;
        JbxvMcSeamOverlayCalls() = calls;
    }
    void TearDown() override
    {
        // VCTL has handled all this test sent before its state is put back.
        Barrier();
        JbxvMcSeamOverlayCalls() = JbxvMcOverlayCalls{};
        JbxvMcSeamResetOverlays();
        JbxvMcSeamResetDecSlots();
        // The move-state test points these two ports at decoder 4. Port 55 lies outside the range
        // 69..96 which that test restores itself, so it is undone here.
        for (uint32_t p : {55u, 70u}) {
            VideoInPortRecordAt(p)->decBound = 0u;
            VideoInPortRecordAt(p)->info.decoderNo = 0u;
        }
        MainCtrlTest::TearDown();
    }
};

TEST_F(OverlayTest, ChannelIdsAndTheirQueues)
{
    NorthReply a = NorthRequest(157u, 3u, 0u, nullptr, 0u, 5u);
    EXPECT_EQ(a.result, 0u);
    EXPECT_EQ(Id(a), 1u);
    EXPECT_EQ(JbxvMcBannerInEngNo(), 3u);
    EXPECT_EQ(Id(NorthRequest(157u, 3u, 0u, nullptr, 0u, 1u)), 2u);
    // Neither this refusal nor the one for input 100 uses up an id: ids 1 and 2 are out, and the
    // next one given below is 3.
    NorthReply bad = NorthRequest(157u, 3u, 0u, nullptr, 0u, 6u);
    EXPECT_EQ(bad.result, 2u);
    EXPECT_EQ(NorthRequest(157u, 100u, 0u, nullptr, 0u, 1u).result, 3u);
    g_createRc = 1;
    NorthReply failed = NorthRequest(157u, 3u, 0u, nullptr, 0u, 1u);
    EXPECT_EQ(failed.result, 1u);
    EXPECT_EQ(Id(failed), 3u);  // consumed
    // The failed create left nothing behind id 3, so 158 is refused there although the id was
    // handed out.
    EXPECT_EQ(NorthRequest(158u, 3u).result, 1u);
    EXPECT_EQ(NorthRequest(158u, 2u).result, 0u);
    // Request 160 ends channel 2: the same 158 gets 0 before it and 1 after it.
    EXPECT_EQ(NorthRequest(160u, 2u).result, 0u);
    EXPECT_EQ(NorthRequest(158u, 2u).result, 1u);
    uint8_t shortParam[100] = {};
    EXPECT_EQ(NorthRequest(159u, 1u, 0u, shortParam, sizeof shortParam).result, 2u);
}

TEST_F(OverlayTest, WallpaperNamesAreCheckedBeforeVio)
{
    const vyra::test::TempDir scratch("vctl_wp");
    ASSERT_FALSE(scratch.path().empty());
    const char *dir = scratch.path().c_str();
    const std::string left = std::string(dir) + "/l.png";
    const std::string right = std::string(dir) + "/r.png";
    // Empty files are enough, since the cases below turn on the names, the files' existence and
    // the body's length.
    for (const std::string &f : {left, right}) {
        FILE *fp = std::fopen(f.c_str(), "w");
        ASSERT_NE(fp, nullptr);
        std::fclose(fp);
    }
    std::vector<uint8_t> b = Wallpaper(left, "");
    EXPECT_EQ(NorthRequest(101u, 0u, 0u, b.data(), 2048u).result, 2u);
    b = Wallpaper(left, right + "\r");
    EXPECT_EQ(NorthRequest(101u, 0u, 0u, b.data(), 2048u).result, 2u);
    b = Wallpaper(std::string(300u, 'a'), right);
    EXPECT_EQ(NorthRequest(101u, 0u, 0u, b.data(), 2048u).result, 1u);
    b = Wallpaper(left, std::string(dir) + "/missing.png");
    EXPECT_EQ(NorthRequest(101u, 0u, 0u, b.data(), 2048u).result, 2u);
    b = Wallpaper(left, right);
    EXPECT_EQ(NorthRequest(101u, 0u, 0u, b.data(), 2047u).result, 2u);  // not whole: not read
    // Several refusals share result 2, so the log lines show that the character check and the
    // existence check were really reached.
    EXPECT_TRUE(Lines().Contains("param leftFileName or rightFileName has unsafe character"));
    EXPECT_TRUE(Lines().Contains("wallpaper file is not exists"));
    for (const std::string &f : {left, right}) {
        (void)unlink(f.c_str());
    }
    (void)rmdir(dir);
}

TEST_F(OverlayTest, MoveStateFindsTheFedInputAndAppCaptureKeepsItsFields)
{
    // The decoder inputs start fed by no decoder (the shipped chip table gives each its decoder).
    std::vector<uint32_t> fedBy;
    for (uint32_t port = 69u; port <= 96u; ++port) {
        fedBy.push_back(VideoInPortRecordAt(port)->info.decoderNo);
        // With 100 in every record of 69..96, a search for decoder 4 finds nothing until the test
        // plants it.
        VideoInPortRecordAt(port)->info.decoderNo = 100u;
    }
    EXPECT_EQ(NorthRequest(103u, 28u, 1u).result, 12u);
    EXPECT_EQ(NorthRequest(103u, 4u, 1u).result, 8u);
    // An idle slot is answered with 8. Once its state is 1, the request goes on to look for the
    // input the decoder feeds.
    VideoDecSlotOf(4u)->state = 1u;
    EXPECT_EQ(NorthRequest(103u, 4u, 1u).result, 12u);  // feeds no input
    VideoInPortRecordAt(55u)->info.decoderNo = 4u;     // not bound
    EXPECT_EQ(NorthRequest(103u, 4u, 1u).result, 12u);
    // Port 55 named decoder 4 too but did not count, its decBound being 0. In 69..96 the decoder
    // number is enough.
    VideoInPortRecordAt(70u)->info.decoderNo = 4u;
    EXPECT_NE(NorthRequest(103u, 4u, 1u).result, 12u);  // bound through 69..96
    std::vector<uint8_t> app(280u, 0u);
    const uint32_t task = 77u;
    // The 280-byte body holds the task id at 256 and the area from 260. One byte less is refused
    // with 2.
    std::memcpy(app.data() + 256, &task, 4);
    app[260] = 9u;
    EXPECT_EQ(NorthRequest(104u, 8u, 0u, app.data(), 279u).result, 2u);
    EXPECT_EQ(NorthRequest(104u, 100u, 0u, app.data(), 280u).result, 3u);
    EXPECT_EQ(NorthRequest(104u, 8u, 0u, app.data(), 280u).result, 0u);
    EXPECT_EQ(VideoInPortRecordAt(8u)->appTaskId, 77u);
    EXPECT_EQ(VideoInPortRecordAt(8u)->appArea[0], 9u);
    // The checks above are EXPECTs, so the test gets to this restore even when one fails.
    for (uint32_t port = 69u; port <= 96u; ++port) {
        VideoInPortRecordAt(port)->info.decoderNo = fedBy[port - 69u];
    }
}

}  // namespace overlay_requests
