// An encoder stream brought into service, updated, recreated and deleted by the main control:
// the checks in their order with their codes, the route records byte for byte at the switch's
// test task, and the records left behind.
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "enc_side_fixture.h"
#include "master_test_support.h"
#include "swhv_types.h"
#include "vyra_video_device_info.h"

namespace enc_side_test {
namespace {

using video_master_test::Lines;

// The 24-byte route record of the switch as bytes: what a test expects at SWHV.
std::vector<uint8_t> Route(uint8_t locOrRem, uint8_t stmType, uint8_t rcv, uint8_t snd, uint8_t dir, uint8_t proto,
                           uint8_t rfc, uint8_t cap, uint8_t format, uint8_t pt, uint16_t rate, uint8_t svc,
                           uint8_t dataAux, uint32_t queue)
{
    std::vector<uint8_t> b(24u, 0u);
    b[0] = locOrRem;
    b[1] = stmType;
    b[3] = rcv;
    b[4] = snd;
    b[5] = dir;
    b[6] = proto;
    b[7] = rfc;
    b[8] = cap;
    b[9] = format;
    b[10] = pt;
    std::memcpy(&b[12], &rate, 2u);
    b[14] = svc;
    b[16] = dataAux;
    std::memcpy(&b[20], &queue, 4u);
    return b;
}

TEST_F(EncSideTest, BringUpLaysBothChannelsAndJoinsThem)
{
    JbxvStmEncInfo *e = Stream(100u, 1920u, 1080u, 75.0f);
    ASSERT_EQ(JBXV_McDealEncOneStm(100u, 0u, 0x55u), 0u);
    EXPECT_EQ(e->udwFR, 60u);  // above 60 from the client: 60
    EXPECT_TRUE(Lines().Contains("invalid FR[75] from kxup. set it equal 60."));
    const std::vector<Got> sw = Received(TASKIDX_SWHV);
    ASSERT_EQ(sw.size(), 3u);
    // The local channel, where the stream processing writes the packets.
    EXPECT_EQ(sw[0].msg.usMsgID, SWITCH_MSG_ADD_VIDEO_CHAN);
    EXPECT_EQ(sw[0].msg.usSubMsgID, 100u);
    EXPECT_EQ(sw[0].msg.ulParam2, 24u);
    EXPECT_EQ(sw[0].data, Route(0u, 0u, 255u, 100u, 1u, 2u, 0u, 0u, 57u, 106u, 16000u, 0u, 0u, 0u));
    // The remote channel bound to the client's queue.
    EXPECT_EQ(sw[1].msg.usMsgID, SWITCH_MSG_ADD_VIDEO_CHAN);
    EXPECT_EQ(sw[1].data, Route(1u, 0u, 255u, 100u, 1u, 2u, 0u, 0u, 57u, 106u, 16000u, 0u, 0u, 0x55u));
    // Local joined to remote: source 100 local, encoder 0, destination 100 remote.
    EXPECT_EQ(sw[2].msg.usMsgID, SWITCH_MSG_VIDEO_SWITCH);
    EXPECT_EQ(sw[2].msg.ulParam1, 100u | (0u << 8) | (0u << 16) | (100u << 24));
    EXPECT_EQ(sw[2].msg.ulParam2, 1u);
    // The port is recorded.
    EXPECT_EQ(JBXV_StmEnc_GetPortNo(100u), 4u);
    EXPECT_EQ(JBXV_Enc_GetPortInfoPtr(4u)->ulStreamNo, 100u);
}

TEST_F(EncSideTest, BringUpWithoutRoutes)
{
    struct Case {
        const char *name;
        uint32_t inner;
        uint32_t loopOut;
        uint32_t dst;
        uint32_t result;
    };
    const Case cases[] = {
        {"inner recreate keeps the old routes", 1u, 0u, 255u, 0u},
        {"local loop to a decoder stream needs none", 0u, 1u, 3u, 0u},
        {"local loop to a stream that is no decoder", 0u, 1u, 30u, 0x8000000Eu},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Stream(100u);
        JbxvStmEncCfgInfo *cfg = JBXV_StmEnc_GetStmCfgInfoPtr(100u);
        cfg->bLocLoop = c.loopOut;
        cfg->ulDstStreamNo = c.dst;
        EXPECT_EQ(JBXV_McDealEncOneStm(100u, c.inner, 0u), c.result);
        EXPECT_TRUE(Received(TASKIDX_SWHV).empty());
    }
}

TEST_F(EncSideTest, BringUpChecksInTheirOrder)
{
    struct Case {
        const char *name;
        uint32_t stm;
        void (*prepare)(JbxvStmEncInfo *e, JbxvStmEncCfgInfo *cfg);
        uint32_t result;
    };
    const Case cases[] = {
        {"below the encoder streams", 95u, nullptr, 0x70000631u},
        {"above the encoder streams", 108u, nullptr, 0x70000631u},
        {"not enabled", 101u, [](JbxvStmEncInfo *, JbxvStmEncCfgInfo *) { JBXV_Stm_SetEnableIcon(101u, 0u); },
         0x70000641u},
        {"capture stream none", 101u, [](JbxvStmEncInfo *e, JbxvStmEncCfgInfo *) { e->udwCapStreamNo = 255u; },
         0x70000633u},
        {"protocol none (scalable codec)", 101u,
         [](JbxvStmEncInfo *e, JbxvStmEncCfgInfo *) { e->stEncParams.eCodecType = 3u; }, 0x70000635u},
        {"no encoder port", 101u, [](JbxvStmEncInfo *, JbxvStmEncCfgInfo *cfg) { cfg->ulEncPortNo = 12u; },
         0x70000640u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        JbxvStmEncInfo *e = Stream(101u);
        if (c.prepare != nullptr) {
            c.prepare(e, JBXV_StmEnc_GetStmCfgInfoPtr(101u));
        }
        EXPECT_EQ(JBXV_McDealEncOneStm(c.stm, 0u, 0u), c.result);
        EXPECT_TRUE(Received(TASKIDX_SWHV).empty());
    }
}

TEST_F(EncSideTest, FailedBringUpMessageResetsTheStream)
{
    JbxvStmEncInfo *e = Stream(102u);
    e->udwCapStreamNo = 255u;
    JBXV_S_MESSAGE msg{TASKIDX_VCTL, 0x201cu, 102u, 0x66u, 0u};
    JBXV_McDealEncOneStmMsg(&msg);
    EXPECT_EQ(JBXV_Stm_IsEnabled(102u), 0u);
    EXPECT_EQ(e->udwStreamNoSrc, 255u);
    EXPECT_EQ(e->ulStreamNo, 255u);
    EXPECT_TRUE(Lines().Contains("VIDEO_ENC_ONE_STM FAIL!ulRet[0x70000633]"));
    // The handler gave the lock back.
    EXPECT_EQ(JBXV_sm_p_timeout(&m_stJbxvMcConfSem, 1000u), 1);
    JBXV_sm_v(&m_stJbxvMcConfSem);
}

// The switch's queue holding exactly one more message: the local channel goes in, the remote
// one is refused, and the local channel is deleted again (its deletion is refused as well while
// the queue is full, and logged).
TEST_F(EncSideTest, RefusedRemoteChannelDeletesTheLocalOneAgain)
{
    constexpr uint16_t kHold = 0x7FF0u;
    constexpr uint16_t kFill = 0x7FF1u;
    std::mutex m;
    std::condition_variable cv;
    bool held = false;
    bool release = false;
    conf_test::SetTaskAction(TASKIDX_SWHV, [&](const JBXV_S_MESSAGE &msg) {
        if (msg.usMsgID != kHold) {
            return;
        }
        std::unique_lock<std::mutex> l(m);
        held = true;
        cv.notify_all();
        cv.wait(l, [&] { return release; });
    });
    auto hold = [&] {
        {
            std::lock_guard<std::mutex> l(m);
            held = false;
            release = false;
        }
        const TagJbxvSmsg req{0u, 0u, kHold, 0u, 0u, 0u};
        ASSERT_EQ(JBXV_SendMsgInSameCpu(TASKIDX_COMMON, TASKIDX_SWHV, &req), 0);
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return held; });
    };
    auto letGo = [&] {
        {
            std::lock_guard<std::mutex> l(m);
            release = true;
        }
        cv.notify_all();
    };
    const TagJbxvSmsg fill{0u, 0u, kFill, 0u, 0u, 0u};
    // The room of the switch's queue while it is held.
    hold();
    uint32_t room = 0u;
    while (JBXV_SendMsgInSameCpu(TASKIDX_COMMON, TASKIDX_SWHV, &fill) == 0 && room < 100000u) {
        ++room;
    }
    letGo();
    ASSERT_GT(room, 1u);
    ASSERT_LT(room, 100000u);
    // Drained: the held message and every filler handled.
    (void)conf_test::Inbox(TASKIDX_SWHV).WaitCount(room + 1u);
    Clear(TASKIDX_SWHV);
    // Held again with one place left.
    hold();
    for (uint32_t i = 0u; i + 1u < room; ++i) {
        ASSERT_EQ(JBXV_SendMsgInSameCpu(TASKIDX_COMMON, TASKIDX_SWHV, &fill), 0);
    }
    Stream(100u);
    ASSERT_EQ(JBXV_StmEnc_GetEncStmInfoAdapt(100u), 0u);
    EXPECT_EQ(JBXV_McAddSwhvRouter(100u, 0u, 4u, 0x55u), 0x70000707u);
    letGo();
    (void)conf_test::Inbox(TASKIDX_SWHV).WaitCount(room + 1u);
    conf_test::SetTaskAction(TASKIDX_SWHV, nullptr);
    std::vector<Got> routes;
    for (const Got &g : Received(TASKIDX_SWHV)) {
        if (g.msg.usMsgID != kFill && g.msg.usMsgID != kHold) {
            routes.push_back(g);
        }
    }
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_EQ(routes[0].msg.usMsgID, SWITCH_MSG_ADD_VIDEO_CHAN);
    EXPECT_EQ(routes[0].data[0], 0u);  // the local channel
    EXPECT_TRUE(Lines().Contains("Add Remote Send Video Route Fail!ret[0x70000707] streamNo[100] portNo[4]"));
    EXPECT_TRUE(Lines().Contains("Send SWITCH_MSG_DEL_VIDEO_CHAN Fail! ucStreamNo = 100, isLocOrRem = 0"));
    // With room again the deletion of the local channel reaches the switch.
    Clear(TASKIDX_SWHV);
    JBXV_McDelSwhvRoute(100u, 0u, 1u);
    const std::vector<Got> del = Received(TASKIDX_SWHV);
    ASSERT_EQ(del.size(), 1u);
    EXPECT_EQ(del[0].msg.usMsgID, SWITCH_MSG_DEL_VIDEO_CHAN);
    EXPECT_EQ(del[0].msg.ulParam1, 0u | (1u << 8));
}

TEST_F(EncSideTest, RoutesByStreamNumber)
{
    EXPECT_EQ(JBXV_McAddSwhvRouter(150u, 0u, 0u, 9u), 1u);
    EXPECT_TRUE(Received(TASKIDX_SWHV).empty());
    // A remote mouse: one receive channel marked data-auxiliary, without rate.
    EXPECT_EQ(JBXV_McAddSwhvRouter(203u, 5u, 0u, 9u), 0u);
    const std::vector<Got> sw = Received(TASKIDX_SWHV);
    ASSERT_EQ(sw.size(), 1u);
    EXPECT_EQ(sw[0].msg.usSubMsgID, 203u);
    EXPECT_EQ(sw[0].data, Route(1u, 1u, 203u, 255u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 1u, 9u));
    Clear(TASKIDX_SWHV);
    // The local mouse: a send channel of stream 200.
    EXPECT_EQ(JBXV_McAddSwhvRouter(200u, 5u, 0u, 7u), 0u);
    const std::vector<Got> local = Received(TASKIDX_SWHV);
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].data, Route(1u, 1u, 255u, 200u, 1u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 1u, 7u));
    Clear(TASKIDX_SWHV);
    // A decoder stream: one remote receive channel from the decoder's own record.
    JBXV_StmDec_Initial(3u);
    JbxvStmDecInfo *dec = JBXV_StmDec_GetStmInfoPtr(3u);
    dec->StreamType = 1u;
    dec->Protocol = 3u;
    dec->RfcNum = 1u;
    dec->SecCap = 2u;
    dec->Format = 57u;
    dec->bIsSvc = 1u;
    dec->stDecParams.uiPayloadType = 98u;
    EXPECT_EQ(JBXV_McAddSwhvRouter(3u, 1u, 0u, 11u), 0u);
    // Every channel at once (the conference's end).
    JBXV_McDelAllSwhvRoute();
    const std::vector<Got> more = Received(TASKIDX_SWHV);
    ASSERT_EQ(more.size(), 2u);
    EXPECT_EQ(more[0].msg.usSubMsgID, 3u);
    EXPECT_EQ(more[0].data, Route(1u, 1u, 3u, 255u, 0u, 3u, 1u, 2u, 57u, 98u, 8000u, 1u, 0u, 11u));
    EXPECT_EQ(more[1].msg.usMsgID, SWITCH_MSG_DEL_ALL_VIDEO);
}

TEST_F(EncSideTest, ScalableStreamRoutesAtHalfRate)
{
    const struct {
        uint32_t svc;
        uint16_t rate;
    } cases[] = {{1u, 8000u}, {0u, 16000u}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rate);
        JbxvStmEncInfo *e = Stream(103u);
        ASSERT_EQ(JBXV_StmEnc_GetEncStmInfoAdapt(103u), 0u);
        e->bIsSvc = c.svc;
        Clear(TASKIDX_SWHV);
        EXPECT_EQ(JBXV_McAddSwhvRouteLoc(103u, 0u, 1u), 0u);
        EXPECT_EQ(JBXV_McAddSwhvRouteRem(103u, 7u, 1u, 0u), 0u);
        const std::vector<Got> sw = Received(TASKIDX_SWHV);
        ASSERT_EQ(sw.size(), 2u);
        for (const Got &g : sw) {
            uint16_t rate = 0u;
            std::memcpy(&rate, g.data.data() + 12, 2u);
            EXPECT_EQ(rate, c.rate);
            EXPECT_EQ(g.data[14], c.svc);
        }
    }
}

TEST_F(EncSideTest, UpdateInPlaceHasItsOwnCodes)
{
    struct Case {
        const char *name;
        uint32_t stm;
        void (*prepare)(JbxvStmEncInfo *e, JbxvStmEncCfgInfo *cfg);
        uint32_t result;
    };
    const Case cases[] = {
        {"not an encoder stream", 200u, nullptr, 0x70000861u},
        {"capture stream none", 104u, [](JbxvStmEncInfo *e, JbxvStmEncCfgInfo *) { e->udwCapStreamNo = 255u; },
         0x70000864u},
        {"protocol none", 104u, [](JbxvStmEncInfo *e, JbxvStmEncCfgInfo *) { e->stEncParams.eCodecType = 3u; },
         0x70000866u},
        {"no encoder port", 104u, [](JbxvStmEncInfo *, JbxvStmEncCfgInfo *cfg) { cfg->ulEncPortNo = 12u; },
         0x70000641u},
        {"updated", 104u, nullptr, 0u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        JbxvStmEncInfo *e = Stream(104u);
        if (c.prepare != nullptr) {
            c.prepare(e, JBXV_StmEnc_GetStmCfgInfoPtr(104u));
        }
        // The recreate checks the stream and its port before it updates.
        const uint32_t viaRecreate = c.stm == 200u ? 0x70000801u : c.result == 0x70000641u ? 0x70000802u : c.result;
        EXPECT_EQ(JBXV_McDealEncReCreate(c.stm, 0u, 1u), viaRecreate);
        EXPECT_EQ(JBXV_McDealUpdateEnc(c.stm), c.result);
    }
    EXPECT_TRUE(Received(TASKIDX_SWHV).empty());
}

TEST_F(EncSideTest, RecreateOfAnAnnotatedStreamThatIsNoPageSourceWaits)
{
    JbxvStmEncInfo *e = Stream(105u);
    ReadyPort(105u);
    e->bAnnotation = 1u;
    e->isAnnoPageSrc = 0u;
    EXPECT_EQ(JBXV_McDealEncReCreate(105u, 1u, 0u), 0u);
    EXPECT_EQ(e->bAnnoReCreate, 1u);
    EXPECT_EQ(e->bAnnotation, 1u);
    EXPECT_EQ(JBXV_Enc_IsReady(9u), 1u);
    EXPECT_TRUE(Received(TASKIDX_VSPC).empty());
    EXPECT_TRUE(Received(TASKIDX_SWHV).empty());
}

TEST_F(EncSideTest, RecreateGivesTheNewEncoderEveryParameterAgain)
{
    JbxvStmEncInfo *e = Stream(106u, 1280u, 720u, 30.0f);
    e->bStarted = 1u;
    e->bAnnotation = 1u;
    e->isAnnoPageSrc = 1u;
    e->bAnnoReCreate = 1u;
    e->FecSetFlag = 0u;
    e->PreParamsFlag = 0u;
    e->bConnect = 0u;
    JbxvStmEncCfgInfo *cfg = JBXV_StmEnc_GetStmCfgInfoPtr(106u);
    cfg->ulUICfgFrameRate = 25u;
    // The port is not ready: nothing to delete, and an inner recreate lays no route.
    EXPECT_EQ(JBXV_McDealEncReCreate(106u, 1u, 0u), 0u);
    e = JBXV_StmEnc_GetStmInfoPtr(106u);
    EXPECT_EQ(JBXV_Stm_IsEnabled(106u), 1u);
    EXPECT_EQ(e->bStarted, 0u);
    EXPECT_EQ(e->bAnnotation, 0u);
    EXPECT_EQ(e->isAnnoPageSrc, 0u);
    EXPECT_EQ(e->bAnnoReCreate, 0u);
    EXPECT_EQ(e->bReCreated, 1u);
    // (The capability flag is the conference's adaptation's again once the stream is up.)
    const uint32_t flags[] = {e->FecSetFlag,    e->H263ParamsFlag, e->H264ParamsFlag,   e->H265ParamsFlag,
                              e->EncParamsFlag, e->PreParamsFlag,  e->bEncParamsExFlag, e->bConnect};
    for (uint32_t f : flags) {
        EXPECT_EQ(f, 1u);
    }
    EXPECT_EQ(e->bInnerReCreate, 1u);
    EXPECT_EQ(JBXV_StmEnc_GetStmCfgInfoPtr(106u)->ulUICfgFrameRate, 25u);  // the configuration restored
    EXPECT_TRUE(Received(TASKIDX_SWHV).empty());
}

uint32_t g_loopEnc = 0u;
uint32_t g_loopDec = 0u;
uint32_t RecordLoop(uint32_t enc, uint32_t dec)
{
    g_loopEnc = enc;
    g_loopDec = dec;
    return 0u;
}

TEST_F(EncSideTest, RecreateReopensTheLocalLoopInTheConference)
{
    Stream(107u);
    JbxvStmEncCfgInfo *cfg = JBXV_StmEnc_GetStmCfgInfoPtr(107u);
    cfg->bLocLoopInConf = 1u;
    cfg->ulDstStreamNo = 5u;
    JbxvMcSeamLoopCalls().openLocLoopInConf = RecordLoop;
    g_loopEnc = g_loopDec = 0u;
    EXPECT_EQ(JBXV_McDealEncReCreate(107u, 1u, 0u), 0u);
    EXPECT_EQ(g_loopEnc, 107u);
    EXPECT_EQ(g_loopDec, 5u);
    EXPECT_EQ(JBXV_StmEnc_GetStmCfgInfoPtr(107u)->bLocLoopInConf, 0u);  // the loop sets it again
}

struct ReCreateCall {
    uint32_t stm, inner, update, width, height, codec;
    float fr;
};
std::vector<ReCreateCall> g_reCreates;
uint32_t RecordReCreate(uint32_t stm, uint32_t inner, uint32_t update)
{
    const JBX_V_ENC_PARAMS &p = JBXV_StmEnc_GetStmInfoPtr(stm)->stEncParams;
    g_reCreates.push_back({stm, inner, update, p.uiWidth, p.uiHeight, p.eCodecType, p.fFrameRate});
    return 0u;
}

TEST_F(EncSideTest, SoftwareRecreateFallsBackToH264WithinFullHd)
{
    struct Case {
        uint32_t w, h;
        float fr;
        uint32_t wantW, wantH;
        float wantFr;
    };
    const Case cases[] = {
        {3840u, 2160u, 30.0f, 1920u, 1080u, 60.0f},
        {2560u, 1080u, 30.0f, 2560u, 1080u, 30.0f},  // only both sides larger are cut
        {1920u, 1200u, 25.0f, 1920u, 1200u, 25.0f},
    };
    // What the software recreate hands to the recreate, seen through the conference's double.
    VideoConfSeamNeighbours().mcDealEncReCreate = RecordReCreate;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.w);
        g_reCreates.clear();
        JbxvStmEncInfo *e = Stream(98u, c.w, c.h, c.fr);
        e->stEncParams.eCodecType = 5u;
        JBXV_S_MESSAGE msg{6u, 0x201eu, 0u, 98u, 0u};
        JBXV_McDealSWEncReCreateMsg(&msg);
        ASSERT_EQ(g_reCreates.size(), 1u);
        const ReCreateCall &r = g_reCreates[0];
        EXPECT_EQ(r.stm, 98u);
        EXPECT_EQ(r.inner, 1u);
        EXPECT_EQ(r.update, 0u);
        EXPECT_EQ(r.codec, 0u);
        EXPECT_EQ(r.width, c.wantW);
        EXPECT_EQ(r.height, c.wantH);
        EXPECT_EQ(r.fr, c.wantFr);
    }
    VideoConfSeamNeighbours().mcDealEncReCreate = nullptr;
    // The real recreate of the software encoder brings the stream up again.
    JbxvStmEncInfo *e = Stream(98u, 3840u, 2160u, 30.0f);
    e->stEncParams.eCodecType = 5u;
    EXPECT_EQ(JBXV_McDealSWEncReCreate(98u), 0u);
    EXPECT_EQ(JBXV_StmEnc_GetStmInfoPtr(98u)->stEncParams.eCodecType, 0u);
    EXPECT_EQ(JBXV_StmEnc_GetStmInfoPtr(98u)->bReCreated, 1u);
    EXPECT_TRUE(Received(TASKIDX_SWHV).empty());
    EXPECT_EQ(JBXV_McDealSWEncReCreate(200u), 1u);
}

TEST_F(EncSideTest, RecreateAndDeleteOfARunningEncoder)
{
    Stream(100u);
    ASSERT_EQ(JBXV_McDealEncOneStm(100u, 0u, 0x21u), 0u);
    ReadyPort(100u);
    Clear(TASKIDX_SWHV);
    Clear(TASKIDX_VSPC);
    // The encoder is deleted (the capture leaves its port) and brought up again with its routes kept.
    EXPECT_EQ(JBXV_McDealEncReCreate(100u, 1u, 0u), 0u);
    EXPECT_EQ(JBXV_StmEnc_GetStmInfoPtr(100u)->bReCreated, 1u);
    EXPECT_EQ(JBXV_Stm_IsEnabled(100u), 1u);
    for (const Got &g : Received(TASKIDX_SWHV)) {
        EXPECT_NE(g.msg.usMsgID, SWITCH_MSG_ADD_VIDEO_CHAN);
    }
    EXPECT_FALSE(Received(TASKIDX_VSPC).empty());  // the codec side's deletion
    // The delete message: both channels go and the stream record is reset.
    ReadyPort(100u);
    Clear(TASKIDX_SWHV);
    JBXV_S_MESSAGE del{TASKIDX_VCTL, 0x2023u, 0u, 100u, 0u};
    JBXV_McDealDelEncStmMsg(&del);
    const std::vector<Got> sw = Received(TASKIDX_SWHV);
    ASSERT_EQ(sw.size(), 2u);
    for (const Got &g : sw) {
        EXPECT_EQ(g.msg.usMsgID, SWITCH_MSG_DEL_VIDEO_CHAN);
        EXPECT_EQ(g.msg.usSubMsgID, 100u);
    }
    EXPECT_EQ(sw[0].msg.ulParam1 & 0xFFu, 0u);
    EXPECT_EQ(sw[1].msg.ulParam1 & 0xFFu, 1u);
    EXPECT_EQ(JBXV_Stm_IsEnabled(100u), 0u);
    EXPECT_EQ(JBXV_Enc_IsReady(4u), 0u);
    // The capture leaves a port that exists; none is refused.
    EXPECT_EQ(JBXV_McCaptureDisConnectToEnc(4u), 0u);
    EXPECT_EQ(JBXV_McCaptureDisConnectToEnc(12u), 1u);
}

TEST_F(EncSideTest, RecreateMessageTakesBothLocksAndGivesThemBack)
{
    Stream(99u);
    JBXV_S_MESSAGE msg{TASKIDX_VCTL, 0x201du, 0u, 99u, 0u};
    JBXV_McDealEncReCreateMsg(&msg);
    EXPECT_EQ(JBXV_StmEnc_GetStmInfoPtr(99u)->bReCreated, 1u);
    EXPECT_EQ(JBXV_sm_p_timeout(&m_stJbxvMcConfSem, 1000u), 1);
    EXPECT_EQ(JBXV_sm_p_timeout(&m_stJbxvMcCapSem, 1000u), 1);
    JBXV_sm_v(&m_stJbxvMcCapSem);
    JBXV_sm_v(&m_stJbxvMcConfSem);
}

#ifndef NDEBUG
void TakeTheLockAndAskForAnIFrame()
{
    JBXV_InitMcSemaphore();
    JBXV_sm_p(&m_stJbxvMcConfSem);
    JBXV_S_MESSAGE msg{TASKIDX_VCTL, 0x2022u, 100u, 0u, 0u};
    JBXV_McDealSetFastUpdateMsg(&msg);
}
#endif

// A handler that takes the main-control lock, entered by a thread that already holds it (as a
// conference call into a handler would): the debug owner check stops the process.
TEST_F(EncSideTest, HandlerUnderTheHeldLockAbortsInDebugBuilds)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the owner check is a debug-build check";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(TakeTheLockAndAskForAnIFrame(), "m_stJbxvMcConfSem taken again by the thread that holds it");
#endif
}

}  // namespace
}  // namespace enc_side_test
