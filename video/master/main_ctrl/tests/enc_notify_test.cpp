// The encoder reports that reach the client, through VCTL and the real client: the resource
// report (notification 1), the overload status (2, with the stream and status) and the wireless
// auxiliary encoder's bit rate (106 without data); refused reports send nothing and every
// carried buffer goes back (the fixture counts them).
#include <cstring>

#include "main_ctrl_fixture.h"
#include "main_ctrl_internal.h"
#include "master_test_support.h"
#include "vyra_video_buffer.h"
#include "vyra_video_conf.h"

namespace enc_notify {

using main_ctrl_test::MainCtrlTest;
using main_ctrl_test::Notifications;
using main_ctrl_test::Notified;

void Post(uint16_t id, uint16_t sub, uintptr_t p1, uint32_t p2)
{
    const TagJbxvSmsg m{0u, 0u, id, sub, p1, p2};
    ASSERT_EQ(JBXV_SendMsgInSameCpu(TASKIDX_COMMON, TASKIDX_VCTL, &m), 0);
}

std::vector<uint8_t> Bytes(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> b(words.size() * 4u);
    size_t i = 0;
    for (uint32_t w : words) {
        std::memcpy(&b[i], &w, 4u);
        i += 4u;
    }
    return b;
}

class EncNotifyTest : public MainCtrlTest {
protected:
    void SetUp() override
    {
        MainCtrlTest::SetUp();
        ASSERT_EQ(ClientInit(), VYRA_VIDEO_OK);
        Barrier();
        Notifications().Clear();
    }
};

TEST_F(EncNotifyTest, ReportsBecomeNotificationsInOrder)
{
    Post(0x2010u, 0u, 777u, 0u);
    main_ctrl_test::PostBufferToVctl(0x2011u, 0u, Bytes({3u, 1u}));
    main_ctrl_test::PostBufferToVctl(0x2011u, 0u, Bytes({20u, 1u}));  // no such port: nothing
    main_ctrl_test::PostBufferToVctl(0x2011u, 0u, Bytes({3u}));        // too short: nothing
    Post(0x2013u, 2u, 30u, 640000u);
    Post(0x2013u, 40u, 30u, 640000u);  // no such port: nothing
    Post(0x2010u, 0u, 5u, 0u);
    const std::vector<Notified> got = Notifications().WaitCount(3u);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].id, 1u);
    EXPECT_EQ(got[0].body, Bytes({777u}));  // the macroblocks per second above the budget
    EXPECT_EQ(got[1].id, 2u);
    EXPECT_EQ(got[1].body, Bytes({99u, 1u}));  // port 3 is encoder stream 99
    EXPECT_EQ(got[2].id, 1u);
    EXPECT_EQ(got[2].body, Bytes({5u}));
    // The bit rate of the wireless auxiliary encoder is in its port and notification 106 left
    // without data (the client's receiver hands on 106 only with a body).
    EXPECT_EQ(JBXV_Enc_GetPortInfoPtr(2u)->realBitRate, 640000u);
    EXPECT_TRUE(video_master_test::Lines().Contains("Enc[2] JBXV_McDealSecSetAirAuxEncParams, Fr[30] Br[640000]."));
    EXPECT_TRUE(video_master_test::Lines().Contains("Enc[40] get port info failed"));
    EXPECT_TRUE(video_master_test::Lines().Contains("JBXV_McDealEncOverloadStautsReport faild"));
}

}  // namespace enc_notify
