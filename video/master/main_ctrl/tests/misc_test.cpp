// The smaller requests and events through the real client and VCTL: display mode, shared queues
// released through a test switch task and a test image task, input statistics, the privacy
// cover with the setting scripted, and the readiness and display-error notifications.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "main_ctrl_fixture.h"
#include "main_ctrl_internal.h"
#include "master_test_support.h"
#include "task_inbox.h"
#include "vyra_test_bus_task.h"

// Named, not anonymous: the test sources of this program are compiled as one unit.
namespace main_ctrl_misc {

using main_ctrl_test::MainCtrlTest;
using main_ctrl_test::Notifications;
using main_ctrl_test::Notified;
using main_ctrl_test::NorthReply;
using main_ctrl_test::NorthRequest;
using video_master_test::Lines;

struct Seen {
    uint16_t id;
    uint16_t sub;
    uintptr_t p1;
};
video_master_test::TaskInbox<Seen> &Inbox()
{
    static video_master_test::TaskInbox<Seen> inbox;
    return inbox;
}
int Keep(TagMsgBlock *msg)
{
    JBXV_S_MESSAGE view{};
    if (ParseSimpleMsg(msg, &view) == 0) {
        Inbox().Add(Seen{view.usMsgID, view.usSubMsgID, view.ulParam1});
    }
    return 0;
}

uint32_t Engine(uint32_t queueId)
{
    return queueId == 0x77u ? 14u : 65u;
}
int g_settingRc = 0;
uint32_t g_mode = 0u;
int Setting(const char *, uint32_t *value)
{
    *value = g_mode;
    return g_settingRc;
}

std::vector<uint32_t> Words(const Notified &n)
{
    std::vector<uint32_t> w(n.body.size() / 4u);
    if (!w.empty()) {
        std::memcpy(w.data(), n.body.data(), w.size() * 4u);
    }
    return w;
}

class MiscTest : public MainCtrlTest {
protected:
    void SetUp() override
    {
        MainCtrlTest::SetUp();
        ASSERT_EQ(ClientInit(), VYRA_VIDEO_OK);
        Notifications().Clear();
        Inbox().Clear();
        JbxvMcSeamResetQueueRings();
        g_settingRc = 0;
        g_mode = 0u;
        JbxvMcSeamMiscCalls() = JbxvMcMiscCalls{Setting, Engine, nullptr, nullptr, nullptr};
    }
    void TearDown() override
    {
        // VCTL has handled all this test sent before its state is put back.
        Barrier();
        JbxvMcSeamMiscCalls() = JbxvMcMiscCalls{};
        JbxvMcSeamResetQueueRings();
        VideoInEngineAt(4u)->state = 0u;
        MainCtrlTest::TearDown();
    }
};

TEST_F(MiscTest, DisplayModeNeedsItsWholeRecord)
{
    uint8_t info[104] = {};
    NorthReply r = NorthRequest(156u, 0u, 0u, info, 100u);
    EXPECT_EQ(r.result, 2u);
    EXPECT_TRUE(Lines().Contains("msgId[156] dataLen[100] error"));
    const uint32_t nine = 9u;
    std::memcpy(info + 4, &nine, 4);
    EXPECT_EQ(NorthRequest(156u, 0u, 0u, info, 104u).result, 2u);  // voNum 9
}

TEST_F(MiscTest, SharedQueuesAreReleasedWhereTheyBelong)
{
    EXPECT_EQ(NorthRequest(133u, 0u, 0x55u).result, 0u);
    EXPECT_EQ(JbxvMcCreatedQueues().count, 1u);
    {
        vyra::test::BusTask swhv("SWHV", 64u, Keep);
        vyra::test::BusTask vimg("VIMG", 64u, Keep);
        ASSERT_EQ(swhv.RegResult(), OS_MSG_OK);
        ASSERT_EQ(vimg.RegResult(), OS_MSG_OK);
        EXPECT_EQ(NorthRequest(134u, 0u, 0x66u).result, 0u);
        EXPECT_EQ(NorthRequest(134u, 0u, 0x77u).result, 0u);
        std::vector<Seen> got = Inbox().WaitCount(2u);
        ASSERT_EQ(got.size(), 2u);
        const Seen &toSwitch = got[0].id == 0x800Fu ? got[0] : got[1];
        const Seen &toImage = got[0].id == 0x800Fu ? got[1] : got[0];
        EXPECT_EQ(toSwitch.id, 0x800Fu);
        EXPECT_EQ(toSwitch.p1, 0x66u);
        EXPECT_EQ(toImage.id, 0x204Au);
        EXPECT_EQ(toImage.sub, 14u);
        EXPECT_EQ(toImage.p1, 0x77u);
    }
    const JbxvMcQueueRing destroyed = JbxvMcDestroyedQueues();
    EXPECT_EQ(destroyed.count, 2u);
    EXPECT_EQ(destroyed.index, 2u);
    EXPECT_EQ(destroyed.ids[1], 0x77u);
}

TEST_F(MiscTest, InputStatisticsAndPrivacyCover)
{
    NorthReply r = NorthRequest(166u, 100u);
    EXPECT_EQ(r.result, 3u);
    EXPECT_EQ(r.data.size(), 20u);
    EXPECT_EQ(NorthRequest(166u, 4u).result, 7u);
    VideoInEngineAt(4u)->state = 1u;
    VideoInPortRecordAt(4u)->info.width = 1280u;
    VideoInPortRecordAt(4u)->info.height = 720u;
    VideoInPortRecordAt(4u)->info.frameRate = 25u;
    r = NorthRequest(166u, 4u);
    ASSERT_EQ(r.result, 0u);
    VyraVideoViChrStatistics chr;
    std::memcpy(&chr, r.data.data(), sizeof chr);
    EXPECT_EQ(chr.capWidth, 1280u);
    EXPECT_EQ(chr.outHeight, 720u);
    EXPECT_EQ(chr.capFrameRate, 25u);
    EXPECT_EQ(chr.outFrames, 0xFFFFFFFFu);
    g_mode = 1u;
    EXPECT_EQ(NorthRequest(167u, 1u).result, 15u);
    g_settingRc = 1;
    EXPECT_EQ(NorthRequest(167u, 1u).result, 1u);
    g_settingRc = 0;
    g_mode = 0u;
    EXPECT_EQ(NorthRequest(167u, 1u).result, 0u);
    EXPECT_TRUE(Lines().Contains("set innercam privacy cover state[1] success"));
}

TEST_F(MiscTest, ReadinessAndDisplayErrorsAreNotified)
{
    const uint16_t ids[4] = {0x2073u, 0x2074u, 0x2035u, 0x2070u};
    for (uint16_t id : ids) {
        const TagJbxvSmsg m{0u, 0u, id, 0u, 9u, 0u};
        ASSERT_EQ(JBXV_SendMsgInSameCpu(TASKIDX_COMMON, TASKIDX_VCTL, &m), 0);
    }
    std::vector<Notified> got = Notifications().WaitCount(4u);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].id, 208u);
    EXPECT_EQ(Words(got[0]), std::vector<uint32_t>{0u});
    EXPECT_EQ(got[1].id, 208u);
    EXPECT_EQ(Words(got[1]), std::vector<uint32_t>{7u});
    EXPECT_EQ(got[2].id, 7u);
    EXPECT_EQ(Words(got[2]), std::vector<uint32_t>{9u});
    EXPECT_EQ(got[3].id, 110u);
    EXPECT_EQ(Words(got[3]), std::vector<uint32_t>{9u});
    EXPECT_EQ(JBXV_GetHardEncReady(), 1u);
}

}  // namespace main_ctrl_misc
