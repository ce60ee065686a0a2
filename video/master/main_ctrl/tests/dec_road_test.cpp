// The decoder stream's road through the real client and VCTL into the conference media control:
// create, parameters, window, queue, start, stop and delete answered by the conference's own
// decoder calls (no double installed), the start carried on by a test task in VIO's place as VIO
// does, the decoder then created in the stream processing of the decoder's CPU (a test task in
// VSPC's place), paused and deleted there; the switch's routes reach a test task in SWHV's place.
#include <cstring>
#include <memory>
#include <vector>

#include "conf_internal.h"
#include "main_ctrl_fixture.h"
#include "main_ctrl_internal.h"
#include "master_test_support.h"
#include "task_inbox.h"
#include "vyra_test_bus_task.h"
#include "vyra_video_buffer.h"
#include "vyra_video_conf.h"
#include "vyra_video_interface.h"

namespace dec_road {

using main_ctrl_test::MainCtrlTest;
using video_master_test::Lines;

constexpr uint16_t kMarker = 0x7FFCu;
constexpr uint16_t kOpenDecPort = 0x4002u;
constexpr uint16_t kCloseDecPort = 0x4003u;
constexpr uint16_t kCreateDec = 0x6001u;
constexpr uint16_t kDeleteDec = 0x6003u;
constexpr uint16_t kPauseDec = 0x6004u;

struct Seen {
    uint16_t id;
    uintptr_t p1;
    uint32_t p2;
    std::vector<uint8_t> data;
};
using Inbox = video_master_test::TaskInbox<Seen>;

Inbox &VioBox()
{
    static Inbox box;
    return box;
}
Inbox &SwhvBox()
{
    static Inbox box;
    return box;
}
Inbox &VspcBox()
{
    static Inbox box;
    return box;
}

// Keeps what the task is sent; a carried buffer's bytes are kept and the buffer given back, as
// its owner does.
int Keep(TagMsgBlock *msg, Inbox &box)
{
    JBXV_S_MESSAGE view{};
    if (ParseSimpleMsg(msg, &view) != 0) {
        return 0;
    }
    Seen s{view.usMsgID, view.ulParam1, view.ulParam2, {}};
    const uint32_t type = msg->params[VYRA_VIDEO_INLINE_BUFTYPE_WORD];
    if (type > JBXV_BUFFER_NULL && type < JBXV_BUFFER_BUTT && view.ulParam1 != 0u) {
        const auto *p = reinterpret_cast<const uint8_t *>(view.ulParam1);
        s.data.assign(p, p + view.ulParam2);
        (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(view.ulParam1), view.ulParam2, type, __func__,
                                         __LINE__);
    }
    box.Add(std::move(s));
    return 0;
}
int VioHandler(TagMsgBlock *msg)
{
    return Keep(msg, VioBox());
}
int SwhvHandler(TagMsgBlock *msg)
{
    return Keep(msg, SwhvBox());
}
int VspcHandler(TagMsgBlock *msg)
{
    return Keep(msg, VspcBox());
}

// What the task received before this call (a marker sent after it has come through).
std::vector<Seen> Settled(Inbox &box, uint32_t task)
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

uint32_t Word(const std::vector<uint8_t> &data, size_t off)
{
    uint32_t v = 0u;
    if (off + sizeof v <= data.size()) {
        std::memcpy(&v, data.data() + off, sizeof v);
    }
    return v;
}

// The messages of one id among those a task received.
std::vector<Seen> OfId(const std::vector<Seen> &all, uint16_t id)
{
    std::vector<Seen> out;
    for (const Seen &s : all) {
        if (s.id == id) {
            out.push_back(s);
        }
    }
    return out;
}

// The queue the received packets arrive in is taken as the client's callback mode gives it.
uint32_t CallbackMode()
{
    return 1u;
}

VyraVideoDecParam H264At1080()
{
    VyraVideoDecParam p{};
    p.codecType = 8u;
    p.payloadType = 106u;
    p.width = 1920u;
    p.height = 1080u;
    p.secType = 1u;
    return p;
}

VyraVideoDecParamEx Window(uint32_t handle, uint8_t flag)
{
    VyraVideoDecParamEx ex{};
    std::memcpy(ex.bytes, &handle, sizeof handle);
    ex.bytes[4] = flag;
    return ex;
}

class DecRoadTest : public MainCtrlTest {
protected:
    void SetUp() override
    {
        MainCtrlTest::SetUp();
        ASSERT_EQ(ClientInit(), VYRA_VIDEO_OK);
        JbxvMcSeamDecCalls() = JbxvMcDecCalls{};
        JbxvMcSeamResetDecSlots();
        JBXV_StmInit();
        VideoConfSeamNeighbours().useCallback = CallbackMode;
        VioBox().Clear();
        SwhvBox().Clear();
        VspcBox().Clear();
        vio_ = std::make_unique<vyra::test::BusTask>("VIO", 1024u, VioHandler);
        swhv_ = std::make_unique<vyra::test::BusTask>("SWHV", 1024u, SwhvHandler);
        vspc_ = std::make_unique<vyra::test::BusTask>("VSPC", 1024u, VspcHandler);
        ASSERT_EQ(vio_->RegResult(), OS_MSG_OK);
        ASSERT_EQ(swhv_->RegResult(), OS_MSG_OK);
        ASSERT_EQ(vspc_->RegResult(), OS_MSG_OK);
    }
    void TearDown() override
    {
        Barrier();
        // Every test task has handled (and given back) everything it was sent.
        (void)Settled(VioBox(), TASKIDX_VIO);
        (void)Settled(SwhvBox(), TASKIDX_SWHV);
        (void)Settled(VspcBox(), TASKIDX_VSPC);
        vio_.reset();
        swhv_.reset();
        vspc_.reset();
        VideoConfSeamNeighbours().useCallback = nullptr;
        JbxvMcSeamResetDecSlots();
        JBXV_StmInit();
        MainCtrlTest::TearDown();
    }
    std::unique_ptr<vyra::test::BusTask> vio_;
    std::unique_ptr<vyra::test::BusTask> swhv_;
    std::unique_ptr<vyra::test::BusTask> vspc_;
};

TEST_F(DecRoadTest, ClientRequestsCreateStartPauseAndDeleteTheConferenceDecoder)
{
    uint32_t stm = 0xFFFFFFFFu;
    ASSERT_EQ(VyraVideoDecoderCreate(&stm), 0);
    const JbxvStmDecInfo *dec = JBXV_StmDec_GetStmInfoPtr(stm);
    ASSERT_NE(dec, nullptr);
    EXPECT_EQ(dec->bExternalRecv, 1u);
    EXPECT_EQ(JBXV_Stm_IsEnabled(stm), 1u);

    // The client's record reaches the conference converted: the protection type 1 is 12.
    const VyraVideoDecParam param = H264At1080();
    ASSERT_EQ(VyraVideoDecoderSetParam(stm, &param), 0);
    EXPECT_EQ(dec->stDecParams.eCodecType, 8u);
    EXPECT_EQ(dec->stDecParams.uiPayloadType, 106u);
    EXPECT_EQ(dec->stDecParams.uiMaxWidth, 1920u);
    EXPECT_EQ(dec->stDecParams.uiMaxHeight, 1080u);
    EXPECT_EQ(dec->stDecParams.eAntiPktLoss, 12u);
    EXPECT_EQ(dec->DecParamsFlag, 1u);

    // The 8-byte window record: its handle and flag land in the stream; a changed window
    // replaces the earlier one.
    struct WindowCase {
        uint32_t handle;
        uint8_t flag;
    };
    for (const WindowCase &c : {WindowCase{0x00A00017u, 1u}, WindowCase{0xFFFFFFFFu, 0u}, WindowCase{0u, 1u}}) {
        const VyraVideoDecParamEx ex = Window(c.handle, c.flag);
        ASSERT_EQ(VyraVideoDecoderSetParamEx(stm, &ex), 0) << c.handle;
        EXPECT_EQ(dec->winHandle, c.handle);
        EXPECT_EQ(dec->isSupportWindowOutput, c.flag);
    }

    constexpr uint32_t kQueue = 0x52u;
    ASSERT_EQ(VyraVideoDecoderSetQueHandle(stm, kQueue), 0);
    EXPECT_EQ(dec->queHandle, kQueue);

    // The conference's own record comes back in the client's form.
    VyraVideoDecParam back{};
    ASSERT_EQ(VyraVideoDecoderGetParam(stm, &back), 0);
    EXPECT_EQ(back.codecType, 8u);
    EXPECT_EQ(back.payloadType, 106u);
    EXPECT_EQ(back.width, 1920u);
    EXPECT_EQ(back.height, 1080u);
    EXPECT_EQ(back.secType, 1u);
    EXPECT_EQ(back.transType, 0u);

    // Start: VIO is asked to open the decoder's output port ...
    ASSERT_EQ(VyraVideoDecoderStart(stm), 0);
    std::vector<Seen> vio = Settled(VioBox(), TASKIDX_VIO);
    ASSERT_EQ(OfId(vio, kOpenDecPort).size(), 1u);
    EXPECT_EQ(OfId(vio, kOpenDecPort)[0].p1, stm);
    // ... and, as VIO does, gives the conference the decoder's CPUs and starts it: VCTL creates
    // the decoder in the stream processing of that CPU with the stream's configuration.
    JBX_V_DEC_START_PARAMS start{};
    start.udwDecCpuIdNum = 1u;
    start.udwDecCpuId[0] = JBXV_GetLocalCpuId();
    ASSERT_EQ(JBX_V_Decoder_SetStartParams(stm, &start), 0u);
    ASSERT_EQ(JBX_V_Decoder_Start(stm), 0u);
    Barrier();
    const uint32_t port = JBXV_StmDec_GetPortNo(stm);
    ASSERT_LT(port, JBXV_DEC_PORT_BUTT);
    std::vector<Seen> vspc = Settled(VspcBox(), TASKIDX_VSPC);
    const std::vector<Seen> created = OfId(vspc, kCreateDec);
    ASSERT_EQ(created.size(), 1u);
    ASSERT_EQ(created[0].data.size(), 200u);
    EXPECT_EQ(Word(created[0].data, 0u), port);
    EXPECT_EQ(Word(created[0].data, 4u), stm);
    EXPECT_EQ(Word(created[0].data, 80u), 1920u);
    EXPECT_EQ(Word(created[0].data, 84u), 1080u);
    EXPECT_EQ(JBXV_Dec_GetPortInfoPtr(port)->ulStreamNo, stm);
    // The receive side was laid towards the switch.
    EXPECT_FALSE(Settled(SwhvBox(), TASKIDX_SWHV).empty());

    // The receive side's statistics as the client reads them.
    JbxvStmDecInfo *rw = JBXV_StmDec_GetStmInfoPtr(stm);
    rw->stRecvStatistics.uiImageWidth = 1280u;
    rw->stRecvStatistics.uiImageHeight = 720u;
    rw->stRecvStatistics.fDecFrameRate = 29.5f;
    rw->stRecvStatistics.uiBitRate = 2000u;
    rw->stRecvStatistics.uiPT = 106u;
    VyraVideoDecStatus status{};
    ASSERT_EQ(VyraVideoDecoderGetStatus(stm, &status), 0);
    EXPECT_EQ(status.width, 1280u);
    EXPECT_EQ(status.height, 720u);
    EXPECT_EQ(status.frameRate, 29.5f);
    EXPECT_EQ(status.frameRateWhole, 29u);
    EXPECT_EQ(status.bitRate, 2000u);
    EXPECT_EQ(status.payloadType, 106u);
    // The channel statistics exist only for a ready decoder: the conference marks its port ready
    // once the create is sent.
    VyraVideoDecChrStatistics chr{};
    EXPECT_EQ(VyraVideoDecoderGetChrStatistics(stm, &chr), 0);
    JBXV_Dec_SetReady(port, 0u);
    EXPECT_EQ(VyraVideoDecoderGetChrStatistics(stm, &chr), 1);

    // Ready again; stop pauses it at the stream processing.
    JBXV_Dec_SetReady(port, 1u);
    ASSERT_EQ(VyraVideoDecoderStop(stm), 0);
    Barrier();
    vspc = Settled(VspcBox(), TASKIDX_VSPC);
    const std::vector<Seen> paused = OfId(vspc, kPauseDec);
    ASSERT_EQ(paused.size(), 1u);
    EXPECT_EQ(Word(paused[0].data, 0u), port);

    // Delete: VIO closes the output port, the decoder goes from the stream processing and the
    // conference's stream is free again.
    ASSERT_EQ(VyraVideoDecoderDelete(stm), 0);
    Barrier();
    vio = Settled(VioBox(), TASKIDX_VIO);
    ASSERT_EQ(OfId(vio, kCloseDecPort).size(), 1u);
    EXPECT_EQ(OfId(vio, kCloseDecPort)[0].p1, stm);
    vspc = Settled(VspcBox(), TASKIDX_VSPC);
    ASSERT_EQ(OfId(vspc, kDeleteDec).size(), 1u);
    EXPECT_EQ(JBXV_Dec_IsReady(port), 0u);
    EXPECT_EQ(VideoDecSlotOf(stm)->state, 0u);
    EXPECT_EQ(VyraVideoDecoderStart(stm), 8);
    EXPECT_FALSE(Lines().Contains("not built"));
}

// The conference refuses what its own checks refuse, and the client hears the request's failure.
TEST_F(DecRoadTest, ConferenceRefusalsReachTheClient)
{
    uint32_t stm = 0xFFFFFFFFu;
    ASSERT_EQ(VyraVideoDecoderCreate(&stm), 0);
    // Start before any parameters: the conference's flag is unset.
    JBX_V_DEC_START_PARAMS start{};
    start.udwDecCpuIdNum = 1u;
    start.udwDecCpuId[0] = JBXV_GetLocalCpuId();
    EXPECT_EQ(JBX_V_Decoder_SetStartParams(stm, &start), 1u);
    EXPECT_EQ(JBX_V_Decoder_Start(stm), 1u);
    // Every free stream taken: the create answers 10, its reply carrying the number 0.
    uint32_t n = 0u;
    uint32_t made = 1u;
    while (VyraVideoDecoderCreate(&n) == 0) {
        ASSERT_LT(++made, 1000u);
    }
    EXPECT_EQ(VyraVideoDecoderCreate(&n), 10);
    const main_ctrl_test::NorthReply full = main_ctrl_test::NorthRequest(VYRA_VIDEO_MSG_DEC_CREATE, 0u);
    EXPECT_EQ(full.result, 10u);
    EXPECT_EQ(full.data, std::vector<uint8_t>(4u, 0u));
    EXPECT_TRUE(Lines().Contains("Get Free Dec Stm Fail!"));
    EXPECT_FALSE(Lines().Contains("not built"));
}

}  // namespace dec_road
