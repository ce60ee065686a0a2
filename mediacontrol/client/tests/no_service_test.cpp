// Without a media-control service (this program never joins the bus) every call answers as for
// an undeliverable request, and the caller's records are left as they were.
#include <gtest/gtest.h>

#include <cstring>

#include "media_client_internal.h"
#include "vyra_mediacontrol_client.h"
#include "vyra_os_msg.h"
#include "vyra_test_line_log.h"

namespace {

vyra::test::LineLog &Lines()
{
    // The static object is the pointer, so no destructor is registered for the log and client
    // lines written during exit still have somewhere to go.
    static vyra::test::LineLog *log = new vyra::test::LineLog;  // outlives exit
    return *log;
}

void Tap(uint32_t, const char *text) { Lines().Add(text); }

class MediaClientNoService : public ::testing::Test {
protected:
    void SetUp() override
    {
        Lines().Clear();
        MediaClientSeamSetLogTap(Tap);
    }
    // Taking the tap out again keeps later tests in this program from writing into this log.
    void TearDown() override { MediaClientSeamSetLogTap(nullptr); }
};

TEST_F(MediaClientNoService, UninitializeCannotReachTheService)
{
    // The success line is logged although the call returns -1, so only the return value tells a
    // caller that the service was not reached.
    EXPECT_EQ(VyraMediaUninitialize(), -1);
    EXPECT_TRUE(Lines().Contains("uninitialize succeed!"));
    EXPECT_TRUE(Lines().Contains("OsMsgSynSend failed!"));
}

struct GetParamCase {
    uint32_t streamId;
    bool withBuffer;
    int expected;
};

TEST_F(MediaClientNoService, StreamGetParamChecksThenFailsAtTheBus)
{
    // The stream id is checked before anything is sent: the invalid one gets its own code even
    // with a good buffer, while stream 7 gets as far as the bus and brings back the bus code as an
    // int.
    const GetParamCase cases[] = {
        {VYRA_MEDIA_INVALID_STREAM, true, MEDIA_ERR_INVALID_PARAM},
        // A null buffer is only noticed once the request has been answered.
        {7u, false, static_cast<int>(OS_MSG_ERR_NOT_INIT)},
        {7u, true, static_cast<int>(OS_MSG_ERR_NOT_INIT)},
    };
    for (const GetParamCase &c : cases) {
        char buf[2048];
        // The fill makes a write to the first byte visible, which a buffer of unknown content
        // could not show.
        std::memset(buf, 'x', sizeof(buf));
        int ret = VyraMediaStreamGetParam(c.streamId, VYRA_MEDIA_PARAM_REALTIME_STATIS, c.withBuffer ? buf : nullptr,
                                          sizeof(buf));
        EXPECT_EQ(ret, c.expected) << c.streamId;
        EXPECT_EQ(buf[0], 'x') << "no statistics may be invented";
    }
}

TEST_F(MediaClientNoService, CodecInfoLeavesTheRecordUnknown)
{
    VyraMediaSoftHardCodecInfo info;
    std::memset(&info, 0, sizeof(info));
    // The return value is 0 although no answer came, so a caller has to look at the record itself
    // to learn that nothing is known.
    EXPECT_EQ(VyraMediaGetVideoSoftHardCodecInfo(1u, &info), 0);
    EXPECT_EQ(info.width, 0u);
    EXPECT_EQ(info.height, 0u);
    EXPECT_EQ(info.maxFrameRate, 0u);
    // A null record also gives 0; the log line is the only trace of it.
    EXPECT_EQ(VyraMediaGetVideoSoftHardCodecInfo(0u, nullptr), 0);
    EXPECT_TRUE(Lines().Contains("codecInfo is null ptr."));
}

TEST_F(MediaClientNoService, FlowControlReportsTheUndeliveredRequest)
{
    EXPECT_EQ(VyraMediaRequestFlowControl(3u, 2048u), -1);
    EXPECT_TRUE(Lines().Contains("send msg failed!"));
}

}  // namespace
