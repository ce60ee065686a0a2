// The encoder stream's road through the real client and VCTL: ENC_CREATE, SET_ENC_PARAM,
// SET_ENC_QUE_HANDLE and ENC_START, then the conference's "encode one stream" message as the
// capture connection posts it, and the switch routes at a test task in SWHV's place (the local
// channel, the remote one bound to the client's queue, and their join), the encoder port recorded.
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "conf_internal.h"
#include "main_ctrl_fixture.h"
#include "main_ctrl_internal.h"
#include "task_inbox.h"
#include "vyra_test_bus_task.h"
#include "vyra_video_buffer.h"
#include "vyra_video_interface.h"

namespace enc_road {

using main_ctrl_test::MainCtrlTest;
using main_ctrl_test::NorthReply;
using main_ctrl_test::NorthRequest;

constexpr uint16_t kMarker = 0x7FFDu;

struct Seen {
    uint16_t id;
    uint16_t sub;
    uintptr_t p1;
    uint32_t p2;
    std::vector<uint8_t> data;
};
video_master_test::TaskInbox<Seen> &SwhvBox()
{
    static video_master_test::TaskInbox<Seen> box;
    return box;
}

// A test task that keeps what it is sent and gives a carried buffer back, as its owner does.
int Keep(TagMsgBlock *msg, video_master_test::TaskInbox<Seen> *box)
{
    JBXV_S_MESSAGE view{};
    if (ParseSimpleMsg(msg, &view) != 0) {
        return 0;
    }
    Seen s{view.usMsgID, view.usSubMsgID, view.ulParam1, view.ulParam2, {}};
    const uint32_t type = msg->params[VYRA_VIDEO_INLINE_BUFTYPE_WORD];
    if (type > JBXV_BUFFER_NULL && type < JBXV_BUFFER_BUTT && view.ulParam1 != 0u) {
        const auto *p = reinterpret_cast<const uint8_t *>(view.ulParam1);
        s.data.assign(p, p + view.ulParam2);
        (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(view.ulParam1), view.ulParam2, type, __func__,
                                         __LINE__);
    }
    if (box != nullptr) {
        box->Add(std::move(s));
    }
    return 0;
}
int SwhvHandler(TagMsgBlock *msg)
{
    return Keep(msg, &SwhvBox());
}
video_master_test::TaskInbox<Seen> &VioBox()
{
    static video_master_test::TaskInbox<Seen> box;
    return box;
}
int VioHandler(TagMsgBlock *msg)
{
    return Keep(msg, &VioBox());
}

// The input/output logic's feedback, registered as VIO registers it at its start: the encoder's
// chosen picture arrives here (it stays registered for the program).
std::atomic<uint32_t> g_encInfoReports{0u};
void VioFeedback(uintptr_t, uintptr_t, uint32_t msgId, void *)
{
    if (msgId == 700u) {
        ++g_encInfoReports;
    }
}

// What a test task received before this call (a marker sent after it has come through).
std::vector<Seen> Settled(video_master_test::TaskInbox<Seen> &box, uint32_t task)
{
    const TagJbxvSmsg marker{0u, 0u, kMarker, 0u, 0u, 0u};
    const uint32_t cpu = JBXV_GetLocalCpuId();
    EXPECT_EQ(JBXV_SendMsg(cpu, TASKIDX_COMMON, cpu, task, marker), 0);
    for (size_t want = 1u;; ++want) {
        std::vector<Seen> all = box.WaitCount(want);
        if (all.size() < want || all.back().id == kMarker) {
            box.Clear();
            if (!all.empty()) {
                all.pop_back();
            }
            return all;
        }
    }
}
std::vector<Seen> SwhvSettled()
{
    return Settled(SwhvBox(), TASKIDX_SWHV);
}

class EncRoadTest : public MainCtrlTest {
protected:
    void SetUp() override
    {
        MainCtrlTest::SetUp();
        ASSERT_EQ(ClientInit(), VYRA_VIDEO_OK);
        SwhvBox().Clear();
        VioBox().Clear();
        vio_ = std::make_unique<vyra::test::BusTask>("VIO", 1024u, VioHandler);
        swhv_ = std::make_unique<vyra::test::BusTask>("SWHV", 1024u, SwhvHandler);
        ASSERT_EQ(vio_->RegResult(), OS_MSG_OK);
        ASSERT_EQ(swhv_->RegResult(), OS_MSG_OK);
    }
    void TearDown() override
    {
        Barrier();
        // Both tasks have handled (and given back) everything they were sent.
        (void)SwhvSettled();
        (void)Settled(VioBox(), TASKIDX_VIO);
        vio_.reset();
        swhv_.reset();
        JbxvMcSeamResetEncSlots();
        JBXV_StmInit();
        MainCtrlTest::TearDown();
    }
    std::unique_ptr<vyra::test::BusTask> vio_;
    std::unique_ptr<vyra::test::BusTask> swhv_;
};

TEST_F(EncRoadTest, ClientRequestsBringTheStreamIntoServiceWithItsRoutes)
{
    NorthReply created = NorthRequest(VYRA_VIDEO_MSG_ENC_CREATE, 0u);
    ASSERT_EQ(created.result, 0u);
    ASSERT_EQ(created.data.size(), 4u);
    uint32_t stm = 0u;
    std::memcpy(&stm, created.data.data(), 4u);
    const VyraVideoEncParam p = main_ctrl_test::EncParam(1u, 106u, 1920u, 1080u, 4000u, 3u);
    EXPECT_EQ(NorthRequest(VYRA_VIDEO_MSG_SET_ENC_PARAM, stm, 0u, &p, sizeof p).result, 0u);
    constexpr uint32_t kQueue = 0x31u;
    (void)NorthRequest(VYRA_VIDEO_MSG_SET_ENC_QUE_HANDLE, stm, kQueue);
    EXPECT_EQ(NorthRequest(VYRA_VIDEO_MSG_ENC_START, stm).result, 0u);
    EXPECT_TRUE(SwhvSettled().empty());
    ASSERT_EQ(JbxvEngineSetMsgCallbackByVio(VioFeedback), 0u);
    const uint32_t reportsBefore = g_encInfoReports.load();
    // The capture of input engine 0 (the stream's, none connected by a test VIO) at 1080p60.
    JbxvCameraMgnt *cam = JBXV_McGetCameraMgntByStreamNo(0u);
    ASSERT_NE(cam, nullptr);
    const JBX_V_CAPTURE_PARAMS savedCap = cam->stCapParams;
    cam->stCapParams.uiWidth = 1920u;
    cam->stCapParams.uiHeight = 1080u;
    cam->stCapParams.uiFrameRate = 60u;
    // The capture connected: the conference posts "encode one stream" with the client's queue.
    const TagJbxvSmsg one{0u, 0u, 0x201cu, static_cast<uint16_t>(stm), kQueue, 0u};
    ASSERT_EQ(JBXV_SendMsgInSameCpu(TASKIDX_COMMON, TASKIDX_VCTL, &one), 0);
    Barrier();
    cam->stCapParams = savedCap;
    const std::vector<Seen> routes = SwhvSettled();
    ASSERT_EQ(routes.size(), 3u);
    EXPECT_EQ(routes[0].id, 0x8001u);
    ASSERT_EQ(routes[0].data.size(), 24u);
    EXPECT_EQ(routes[0].data[0], 0u);
    EXPECT_EQ(routes[0].data[4], stm);
    EXPECT_EQ(routes[1].id, 0x8001u);
    ASSERT_EQ(routes[1].data.size(), 24u);
    EXPECT_EQ(routes[1].data[0], 1u);
    uint32_t queue = 0u;
    std::memcpy(&queue, routes[1].data.data() + 20, 4u);
    EXPECT_EQ(queue, kQueue);
    EXPECT_EQ(routes[2].id, 0x8004u);
    EXPECT_EQ(routes[2].p1, stm | (stm << 24));
    EXPECT_EQ(routes[2].p2, 1u);
    // In service: still enabled, its port recorded.
    EXPECT_EQ(JBXV_Stm_IsEnabled(stm), 1u);
    const uint32_t port = JBXV_StmEnc_GetPortNo(stm);
    ASSERT_LT(port, JBXV_ENC_PORT_BUTT);
    EXPECT_EQ(JBXV_Enc_GetPortInfoPtr(port)->ulStreamNo, stm);
    EXPECT_EQ(g_encInfoReports.load() - reportsBefore, 1u);
}

}  // namespace enc_road
