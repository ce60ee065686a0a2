// Overlay channels of a capture input against the stand-in video service on the real bus,
// through the real video client: the parameter blocks as the service receives them, the bounds
// of texts and paths, and the frozen periods of a port.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "capture_overlay.h"
#include "media_log_capture.h"
#include "scripted_vctl.h"
#include "video_client_once.h"
#include "vyra_video_msg.h"

namespace {

using vctl_test::Bytes;
using vctl_test::Le;
using vctl_test::Reply;
using vctl_test::Vctl;

// Copies the bytes out instead of casting the pointer, so an offset needs no alignment. Indexing
// is unchecked: the caller must have at + 4 bytes in b.
uint32_t U32At(const Bytes &b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, &b[at], 4);
    return v;
}

// Reads up to the terminator but never past size bytes, so an unterminated text ends at the limit.
// The caller keeps at + size within b: the largest use here is 52 + 1024 = 1076 of 1080 bytes.
std::string TextAt(const Bytes &b, size_t at, size_t size)
{
    const char *p = reinterpret_cast<const char *>(&b[at]);
    return std::string(p, strnlen(p, size));
}

// Fixture that scripts a success reply for each overlay request before a test. Tests then replace
// single answers and read the recorded requests back. It does not clear the overlay state kept per
// port, so tests that create a queue use ports of their own (41 and 42).
class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        media_test::CaptureLog();
        Vctl::Reset();
        devices_test::StartVideoClientOnce();
        for (uint32_t id : {159u, 160u, 161u}) {
            Vctl::Answer(id, Reply(static_cast<uint16_t>(id), 0));
        }
        // Creation takes two requests: 157 answers the channel id and 158 the queue number. The
        // two values differ so that a mix-up shows.
        Vctl::Answer(157, Reply(157, 0, Le().U32(0x21)));
        Vctl::Answer(158, Reply(158, 0, Le().U32(0x4401)));
    }
    // The 1080-byte block of the last parameter request (after its 16-byte header).
    static Bytes LastBlock()
    {
        std::vector<vctl_test::Request> got = Vctl::RequestsOf(159);
        EXPECT_FALSE(got.empty());
        // EXPECT does not stop the function, so a missing request yields a zeroed block of full
        // size and the callers' offsets stay in range.
        if (got.empty()) {
            return Bytes(1080, 0);
        }
        EXPECT_EQ(got.back().data.size(), 16u + 1080u);
        return Bytes(got.back().data.begin() + 16, got.back().data.end());
    }
    // Switch values of all recorded 161 requests in order, 1 for on and 0 for off. The list grows
    // over a test, which lets a step prove that nothing was sent.
    static std::vector<uint32_t> EnableRequests()
    {
        std::vector<uint32_t> out;
        for (const vctl_test::Request &r : Vctl::RequestsOf(161)) {
            out.push_back(U32At(r.data, 12));  // the switch travels in the header's second word
        }
        return out;
    }
    // Matches error lines only; a line of another level must be looked up directly.
    static bool Logged(const std::string &function, const std::string &text)
    {
        return media_test::Log().HasLine(media_test::Line(MediaLogger::ERROR, function, "VideoCapture", text));
    }
};

TEST_F(OverlayTest, EachKindSendsItsBlockWithItsFieldsAtTheirOffsets)
{
    MediaJson banner;
    // fontColor 4278190335 is 0xFF0000FF, the word expected at 36 + 264 below.
    ASSERT_EQ(banner.Deserialize("{\"textInfo\":{\"text\":\"Welcome\",\"isTimeStamp\":true,\"fontSize\":3,"
                                 "\"fontColor\":4278190335,\"fontBold\":true,\"fontRule\":2,\"backgroundColor\":7,"
                                 "\"alpha\":50,\"width\":1920,\"height\":120,\"dstRectL\":10,\"dstRectT\":20,"
                                 "\"dstRectR\":1910,\"dstRectB\":140}}"),
              0);
    // Valid JSON with no textInfo: the call must still succeed and send a block with zero fields
    // and an empty text.
    MediaJson bare;
    ASSERT_EQ(bare.Deserialize("{\"other\":1}"), 0);
    struct Case {
        const char *name;
        std::function<int()> call;
        uint32_t type;
        // Offsets count from the start of the block, after the request header. Those written 36 +
        // n lie in the part that starts at byte 36; for a banner, words 12 to 32 hold width,
        // height and the four rectangle edges.
        std::vector<std::pair<size_t, uint32_t>> words;  // block offset, value
        std::vector<std::pair<size_t, uint8_t>> bytes;
        size_t textAt;
        std::string text;
    };
    const Case cases[] = {
        {"site name", [] { return capture_overlay::SetOverlaySiteNameParam(7, "Room 4", true); }, 0,
         {{36 + 260, 2}, {36 + 264, 0xFFFFFFFF}, {36 + 268, 0xFF404040}, {36 + 272, 100}, {36 + 280, 0}, {12, 0}},
         {{36 + 276, 1}, {36 + 277, 0}},
         36 + 4,
         "Room 4"},
        {"picture", [] { return capture_overlay::SetOverlayVirtualBackgroundParam(7, "/pic/bg.yuv"); }, 3,
         {{36, 0}, {36 + 12, 0}, {36 + 260, 0}},
         {},
         36 + 16,
         "/pic/bg.yuv"},
        {"watermark", [] { return capture_overlay::SetOverlayWatermarkParam(7, "/pic/mark.png"); }, 4,
         {{36 + 260, 0}, {36 + 272, 0}},
         {{36 + 276, 0}},
         36 + 4,
         "/pic/mark.png"},
        {"banner", [&banner] { return capture_overlay::SetOverlayBannerParam(7, banner); }, 5,
         {{12, 1920}, {16, 120}, {20, 10}, {24, 20}, {28, 1910}, {32, 140}, {36 + 260, 3}, {36 + 264, 0xFF0000FF},
          {36 + 268, 7}, {36 + 272, 50}, {36 + 280, 2}},
         {{36 + 276, 1}, {36 + 277, 1}},
         36 + 4,
         "Welcome"},
        {"banner without textInfo", [&bare] { return capture_overlay::SetOverlayBannerParam(7, bare); }, 5,
         {{12, 0}, {32, 0}, {36 + 260, 0}, {36 + 264, 0}, {36 + 280, 0}},
         {{36 + 276, 0}},
         36 + 4,
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous case's requests so that exactly one is expected per case, then
        // scripts the answer to 159 again.
        Vctl::Reset();
        Vctl::Answer(159, Reply(159, 0));
        ASSERT_EQ(c.call(), 0);
        ASSERT_EQ(Vctl::RequestsOf(159).size(), 1u);
        EXPECT_EQ(U32At(Vctl::RequestsOf(159)[0].data, 8), 7u);  // the channel in the header
        Bytes b = LastBlock();
        // These bytes and words are the same for every kind except word 8, which tells the kinds
        // apart: 0, 3, 4 or 5. Byte 3 is not checked.
        EXPECT_EQ(b[0], 1u);
        EXPECT_EQ(b[1], 0u);
        EXPECT_EQ(b[2], 0u);
        EXPECT_EQ(U32At(b, 4), 0u);
        EXPECT_EQ(U32At(b, 8), c.type);
        for (const auto &w : c.words) {
            EXPECT_EQ(U32At(b, w.first), w.second) << "at " << w.first;
        }
        for (const auto &v : c.bytes) {
            EXPECT_EQ(b[v.first], v.second) << "at " << v.first;
        }
        EXPECT_EQ(TextAt(b, c.textAt, 1024), c.text);
    }
}

TEST_F(OverlayTest, TextsAndPathsMustFitWithTheirTerminator)
{
    struct Case {
        const char *name;
        std::function<int(const std::string &)> call;
        // Longest accepted length without the terminator. The text at 36 + 4 ends where the field
        // at 36 + 260 begins, 256 bytes, so 255 characters fit; the picture path has 1024 bytes
        // and takes 1023.
        size_t fits;
        const char *function;
    };
    const Case cases[] = {
        {"site name", [](const std::string &t) { return capture_overlay::SetOverlaySiteNameParam(1, t.c_str(), false); },
         255, "SetOverlaySiteNameParam"},
        {"watermark", [](const std::string &t) { return capture_overlay::SetOverlayWatermarkParam(1, t.c_str()); }, 255,
         "SetOverlayWatermarkParam"},
        {"picture",
         [](const std::string &t) { return capture_overlay::SetOverlayVirtualBackgroundParam(1, t.c_str()); }, 1023,
         "SetOverlayVirtualBackgroundParam"},
        {"banner",
         [](const std::string &t) {
             MediaJson j;
             j["textInfo"]["text"] = MediaJson(t);
             return capture_overlay::SetOverlayBannerParam(1, j);
         },
         255, "SetOverlayBannerParam"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Vctl::Reset();
        Vctl::Answer(159, Reply(159, 0));
        // Without this, an error line from an earlier case could satisfy the check at the end of
        // this one.
        media_test::Log().Clear();
        EXPECT_EQ(c.call(std::string(c.fits, 'x')), 0);
        EXPECT_EQ(Vctl::RequestsOf(159).size(), 1u);
        EXPECT_EQ(c.call(std::string(c.fits + 1, 'y')), -1);
        // The count is still 1: the text that is one character too long was rejected before any
        // request went out.
        EXPECT_EQ(Vctl::RequestsOf(159).size(), 1u);
        EXPECT_TRUE(Logged(c.function, "strcpy_s error!"));
    }
    EXPECT_EQ(capture_overlay::SetOverlayWatermarkParam(1, nullptr), -1);
}

// A refusal by the service becomes -1 for the caller, and the service's own result, 9, appears
// only in the log. The wording differs by function, with brackets for the picture and without for
// the site name.
TEST_F(OverlayTest, EngineRefusalsAreLoggedPerKind)
{
    Vctl::Answer(159, Reply(159, 9));
    EXPECT_EQ(capture_overlay::SetOverlayVirtualBackgroundParam(1, "/a"), -1);
    EXPECT_TRUE(Logged("SetOverlayVirtualBackgroundParam", "VyraVideoSetOverlayParam fail ret [9]"));
    EXPECT_EQ(capture_overlay::SetOverlaySiteNameParam(1, "a", false), -1);
    EXPECT_TRUE(Logged("SetOverlaySiteNameParam", "VyraVideoSetOverlayParam fail ret 9."));
}

TEST_F(OverlayTest, FrozenPeriodsHoldBackSwitchingOnAndReplayTheLastRequest)
{
    const uint32_t port = 41;
    uint32_t overlay = 0;
    unsigned queue = 0;
    unsigned channel = 0;
    ASSERT_EQ(capture_overlay::CreateOverlayQueue(3, port, overlay, queue, channel, 0), 0);
    EXPECT_EQ(channel, 0x21u);
    EXPECT_EQ(queue, 0x4401u);
    // The overlay id handed back is the channel id, not the queue number.
    EXPECT_EQ(overlay, 0x21u);
    EXPECT_EQ(capture_overlay::StateOf(port).channelId, 0x21u);

    struct Step {
        const char *what;
        std::function<void()> run;
        std::vector<uint32_t> enables;  // the switch requests the service has seen so far
    };
    // The steps share one port state and depend on their order. Freezing sends nothing. While
    // frozen, switching on returns 0 but is only remembered, whereas switching off goes out at
    // once. Ending a freeze sends the last requested state again, so {1, 0} becomes {1, 0, 0}; a
    // second unfreeze has nothing to replay.
    const Step steps[] = {
        {"enable", [&] { EXPECT_EQ(capture_overlay::EnableOverlayQueue(port, channel, true), 0); }, {1}},
        {"freeze leaves it on", [&] { capture_overlay::FreezeOverlayQueue(port, true); }, {1}},
        {"enable while frozen", [&] { EXPECT_EQ(capture_overlay::EnableOverlayQueue(port, channel, true), 0); }, {1}},
        {"disable while frozen", [&] { EXPECT_EQ(capture_overlay::EnableOverlayQueue(port, channel, false), 0); },
         {1, 0}},
        {"unfreeze replays off", [&] { capture_overlay::FreezeOverlayQueue(port, false); }, {1, 0, 0}},
        {"unfreeze again: nothing", [&] { capture_overlay::FreezeOverlayQueue(port, false); }, {1, 0, 0}},
        {"freeze", [&] { capture_overlay::FreezeOverlayQueue(port, true); }, {1, 0, 0}},
        {"enable held back", [&] { EXPECT_EQ(capture_overlay::EnableOverlayQueue(port, channel, true), 0); },
         {1, 0, 0}},
        {"unfreeze replays on", [&] { capture_overlay::FreezeOverlayQueue(port, false); }, {1, 0, 0, 1}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        s.run();
        EXPECT_EQ(EnableRequests(), s.enables);
    }
    EXPECT_TRUE(media_test::Log().HasLine(media_test::Line(
        MediaLogger::INFO, "EnableOverlayQueue", "VideoCapture", "freezing time, can't enable sitename, port: 41.")));
}

TEST_F(OverlayTest, ARefusedCreationSendsTheIdAsItStoodAndARefusedDestroyForgetsTheChannel)
{
    const uint32_t port = 42;
    // The refusal carries an id as well, 0x77, to show that the payload of a failed reply is not
    // used.
    Vctl::Answer(157, Reply(157, 5, Le().U32(0x77)));
    // Starts at a nonzero value so that the 0 expected afterwards proves it was overwritten.
    uint32_t overlay = 9;
    unsigned queue = 0;
    unsigned channel = 0;
    // A refused channel does not end the creation: the queue request still follows with channel 0,
    // and the call returns 0.
    EXPECT_EQ(capture_overlay::CreateOverlayQueue(3, port, overlay, queue, channel, 4), 0);
    EXPECT_TRUE(Logged("CreateOverlayQueue", "VyraVideoCreateOverlayChannel fail ret [5]"));
    ASSERT_EQ(Vctl::RequestsOf(158).size(), 1u);
    EXPECT_EQ(U32At(Vctl::RequestsOf(158)[0].data, 8), 0u);
    EXPECT_EQ(channel, 0u);
    EXPECT_EQ(overlay, 0u);

    // Creates a real channel on the same port, so that the destroy below has an id to forget.
    Vctl::Answer(157, Reply(157, 0, Le().U32(0x31)));
    ASSERT_EQ(capture_overlay::CreateOverlayQueue(3, port, overlay, queue, channel, 4), 0);
    ASSERT_EQ(overlay, 0x31u);
    Vctl::Answer(160, Reply(160, 6));
    // Unlike the parameter calls, this one returns the service's result itself, 6 and not -1. The
    // id and the port's stored channel are cleared all the same.
    EXPECT_EQ(capture_overlay::DestoryOverlayQueue(port, overlay, channel), 6);
    EXPECT_TRUE(Logged("DestoryOverlayQueue", "VyraVideoDestroyOverlayChannel fail ret 6."));
    EXPECT_EQ(overlay, 0u);
    EXPECT_EQ(capture_overlay::StateOf(port).channelId, 0u);
}

} // namespace
