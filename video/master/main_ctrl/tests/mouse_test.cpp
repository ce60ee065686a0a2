// The mouse requests through the real client and VCTL, against test VIO and switch tasks that
// keep what they are sent (a block of the logic's own memory is freed as VIO frees it).
#include <cstring>
#include <memory>
#include <vector>

#include "main_ctrl_fixture.h"
#include "main_ctrl_internal.h"
#include "master_test_support.h"
#include "task_inbox.h"
#include "vyra_test_bus_task.h"
#include "vyra_video_buffer.h"
#include "vio_internal.h"
#include "vyra_video_vio.h"

// Named, not anonymous: the test sources of this program are compiled as one unit.
namespace mouse_requests {

using main_ctrl_test::MainCtrlTest;
using main_ctrl_test::NorthReply;
using main_ctrl_test::NorthRequest;
using video_master_test::Lines;

constexpr uint16_t kMarker = 0x7FFBu;

struct Seen {
    uint16_t id;
    uint16_t sub;
    uintptr_t p1;
    uint32_t p2;
};
video_master_test::TaskInbox<Seen> &VioInbox()
{
    static video_master_test::TaskInbox<Seen> inbox;
    return inbox;
}
video_master_test::TaskInbox<Seen> &SwhvInbox()
{
    static video_master_test::TaskInbox<Seen> inbox;
    return inbox;
}
int VioHandler(TagMsgBlock *msg)
{
    JBXV_S_MESSAGE view{};
    if (ParseSimpleMsg(msg, &view) != 0) {
        return 0;
    }
    const uint32_t type = msg->params[VYRA_VIDEO_INLINE_BUFTYPE_WORD];
    if (type > JBXV_BUFFER_NULL && type < JBXV_BUFFER_BUTT && view.ulParam1 != 0u) {
        (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(view.ulParam1), view.ulParam2, type, __func__,
                                         __LINE__);
    } else if (view.usMsgID == 0x4023u && view.ulParam1 != 0u) {
        VIO_McMntMemFreeMem(__FILE__, __LINE__, reinterpret_cast<void *>(view.ulParam1), 0u);
    }
    VioInbox().Add(Seen{view.usMsgID, view.usSubMsgID, view.ulParam1, view.ulParam2});
    return 0;
}
int SwhvHandler(TagMsgBlock *msg)
{
    JBXV_S_MESSAGE view{};
    if (ParseSimpleMsg(msg, &view) == 0) {
        // A route record is the switch's once sent: given back as the switch does.
        const uint32_t type = msg->params[VYRA_VIDEO_INLINE_BUFTYPE_WORD];
        if (type > JBXV_BUFFER_NULL && type < JBXV_BUFFER_BUTT && view.ulParam1 != 0u) {
            (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(view.ulParam1), view.ulParam2, type, __func__,
                                             __LINE__);
        }
        SwhvInbox().Add(Seen{view.usMsgID, view.usSubMsgID, view.ulParam1, view.ulParam2});
    }
    return 0;
}

uint32_t Stream(const NorthReply &r)
{
    uint32_t s = 0u;
    if (r.data.size() == 4u) {
        std::memcpy(&s, r.data.data(), 4);
    }
    return s;
}

class MouseTest : public MainCtrlTest {
protected:
    void SetUp() override
    {
        MainCtrlTest::SetUp();
        ASSERT_EQ(ClientInit(), VYRA_VIDEO_OK);
        JbxvMcSeamResetMice();
        VioInbox().Clear();
        SwhvInbox().Clear();
        vio_ = std::make_unique<vyra::test::BusTask>("VIO", 1024u, VioHandler);
        swhv_ = std::make_unique<vyra::test::BusTask>("SWHV", 256u, SwhvHandler);
        ASSERT_EQ(vio_->RegResult(), OS_MSG_OK);
        ASSERT_EQ(swhv_->RegResult(), OS_MSG_OK);
    }
    void TearDown() override
    {
        Barrier();
        const TagJbxvSmsg marker{0u, 0u, kMarker, 0u, 0u, 0u};
        const uint32_t cpu = JBXV_GetLocalCpuId();
        EXPECT_EQ(JBXV_SendMsg(cpu, TASKIDX_COMMON, cpu, TASKIDX_VIO, marker), 0);
        for (size_t n = 1u;; ++n) {
            std::vector<Seen> all = VioInbox().WaitCount(n);
            if (all.size() < n || all.back().id == kMarker) {
                break;
            }
        }
        // The switch has handled (and given back) every route it was sent.
        EXPECT_EQ(JBXV_SendMsg(cpu, TASKIDX_COMMON, cpu, TASKIDX_SWHV, marker), 0);
        for (size_t n = 1u;; ++n) {
            std::vector<Seen> all = SwhvInbox().WaitCount(n);
            if (all.size() < n || all.back().id == kMarker) {
                break;
            }
        }
        vio_.reset();
        swhv_.reset();
        JbxvMcSeamResetMice();
        MainCtrlTest::TearDown();
    }
    std::unique_ptr<vyra::test::BusTask> vio_;
    std::unique_ptr<vyra::test::BusTask> swhv_;
};

TEST_F(MouseTest, RemoteMiceOpenInOrderAndNeedTheirQueueToConnect)
{
    const uint32_t want[4] = {201u, 202u, 203u, 204u};
    for (uint32_t w : want) {
        NorthReply r = NorthRequest(56u, 0u);
        EXPECT_EQ(r.result, 0u);
        EXPECT_EQ(Stream(r), w);
    }
    NorthReply full = NorthRequest(56u, 0u);
    EXPECT_EQ(full.result, 4u);
    EXPECT_EQ(Stream(full), 255u);
    EXPECT_EQ(Stream(NorthRequest(56u, 1u)), 200u);  // a sending mouse only names the local stream
    EXPECT_EQ(NorthRequest(62u, 0u, 0u, nullptr, 0u, 202u).result, 0u);
    EXPECT_EQ(Stream(NorthRequest(56u, 0u)), 202u);
    EXPECT_EQ(NorthRequest(59u, 5u, 0u, nullptr, 0u, 201u).result, 7u);  // no queue yet
    EXPECT_EQ(NorthRequest(60u, 0u, 0u, nullptr, 0u, 203u).result, 0u);  // start needs neither
    EXPECT_EQ(NorthRequest(58u, 0x31u, 1u, nullptr, 0u, 201u).result, 0u);
    EXPECT_EQ(NorthRequest(58u, 0x31u, 1u, nullptr, 0u, 205u).result, 2u);
    EXPECT_EQ(NorthRequest(59u, 5u, 0u, nullptr, 0u, 201u).result, 0u);
    // The queue's data kind goes to the switch; the connections' routes go there too.
    // Among the routes of the opens, closes and connects, the queue's data kind.
    const Seen *kind = nullptr;
    std::vector<Seen> toSwitch;
    for (size_t n = 1u; kind == nullptr; ++n) {
        toSwitch = SwhvInbox().WaitCount(n);
        if (toSwitch.size() < n) {
            break;
        }
        for (const Seen &m : toSwitch) {
            kind = m.id == 0x8010u ? &m : kind;
        }
    }
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->p1, 0x31u);
    EXPECT_EQ(kind->p2, 1u);
    uint8_t area[16] = {};
    EXPECT_EQ(NorthRequest(130u, 200u, 0u, area, sizeof area).result, 2u);
    EXPECT_EQ(NorthRequest(130u, 201u, 0u, area, 12u).result, 1u);
    EXPECT_EQ(NorthRequest(130u, 201u, 0u, area, sizeof area).result, 0u);
}

// The input/output logic's reading of the remote mouse records (when it lays out a picture or
// connects a pointer) is main control's own table: open and queue marks, the connected decoder.
TEST_F(MouseTest, TheLogicReadsTheRemoteMouseRecordsMainControlKeeps)
{
    ASSERT_EQ(Stream(NorthRequest(56u, 0u)), 201u);
    ASSERT_EQ(Stream(NorthRequest(56u, 0u)), 202u);
    ASSERT_EQ(NorthRequest(58u, 0x31u, 1u, nullptr, 0u, 201u).result, 0u);
    ASSERT_EQ(NorthRequest(59u, 5u, 0u, nullptr, 0u, 201u).result, 0u);
    struct Row {
        uint32_t index;
        uint32_t result;
        uint8_t shared;
        uint8_t inUse;
        uint32_t dec;
    };
    const Row rows[] = {
        {0u, 0u, 1u, 1u, 5u},  // open, queue set, connected to decoder stream 5
        {1u, 0u, 1u, 0u, 0u},  // open, no queue yet: not in use
        {2u, 0u, 0u, 0u, 0u},  // never opened
        {3u, 0u, 0u, 0u, 0u},
        {4u, 1u, 9u, 9u, 99u},  // no fifth record: nothing written
    };
    for (const Row &r : rows) {
        uint8_t shared = 9u;
        uint8_t inUse = 9u;
        uint32_t dec = 99u;
        EXPECT_EQ(JbxvMcGetMouseRecvStream(r.index, &shared, &inUse, &dec), r.result) << r.index;
        EXPECT_EQ(shared, r.shared) << r.index;
        EXPECT_EQ(inUse, r.inUse) << r.index;
        EXPECT_EQ(dec, r.dec) << r.index;
    }
}

TEST_F(MouseTest, LocalMouseChecksItsStateAndParameters)
{
    NorthReply first = NorthRequest(121u, 0u);
    EXPECT_EQ(first.result, 0u);
    EXPECT_EQ(Stream(first), 200u);
    NorthReply second = NorthRequest(121u, 0u);
    EXPECT_EQ(second.result, 4u);
    EXPECT_EQ(Stream(second), 201u);
    EXPECT_EQ(NorthRequest(123u, 0u, 0u, nullptr, 0u, 200u).result, 7u);  // never started
    const uint32_t fps0[2] = {0u, 1u};
    const uint32_t fps121[2] = {121u, 1u};
    const uint32_t fps120[2] = {120u, 1u};
    EXPECT_EQ(NorthRequest(125u, 200u, 0u, fps0, 8u).result, 2u);
    EXPECT_EQ(NorthRequest(125u, 200u, 0u, fps121, 8u).result, 2u);
    EXPECT_EQ(NorthRequest(125u, 200u, 0u, fps120, 8u).result, 0u);
    uint8_t twelve[12] = {};
    EXPECT_EQ(NorthRequest(125u, 200u, 0u, twelve, 12u).result, 1u);
    EXPECT_EQ(NorthRequest(122u, 0u, 0u, nullptr, 0u, 200u).result, 0u);
    EXPECT_EQ(NorthRequest(123u, 0u, 0u, nullptr, 0u, 200u).result, 0u);
    EXPECT_EQ(NorthRequest(128u, 0x42u, 0u, nullptr, 0u, 200u).result, 0u);
    EXPECT_EQ(NorthRequest(128u, 0x42u, 0u, nullptr, 0u, 202u).result, 7u);
    EXPECT_EQ(NorthRequest(126u, 201u, 3u).result, 2u);
    EXPECT_EQ(NorthRequest(129u, 0u, 0u, nullptr, 0u, 200u).result, 0u);
    EXPECT_EQ(NorthRequest(129u, 0u, 0u, nullptr, 0u, 200u).result, 0u);  // not open: still 0
    EXPECT_EQ(NorthRequest(124u, 200u, 1u).result, 7u);  // closed: checked first
    EXPECT_TRUE(Lines().Contains("mouseStmNo[200] framerate[121] exceed range[1, 120] err."));
    EXPECT_TRUE(Lines().Contains("mouseStmNo[200] is already closed"));
}

}  // namespace mouse_requests
