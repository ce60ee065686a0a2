// The conference start and end over the real runtime timer: the 10 ms send tick, while a ready
// ring wants it, reaches the test task in VLCM's place in every conference and stops at the end; the records are reset except
// the air-aux decoder stream and port; a failed deletion resets its record in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "conf_fixture.h"
#include "conf_send_path.h"
#include "master_test_support.h"
#include "timer_seam.h"
#include "vyra_video_device_info.h"
#include "vyra_video_timer.h"

namespace {

using conf_test::ConfTest;
using conf_test::Inbox;
using conf_test::Views;
using video_master_test::Lines;

class ManualTicks {
public:
    ManualTicks() { vyra_timer::ManagerSetManualTickForTest(true); }
    ~ManualTicks() { vyra_timer::ManagerSetManualTickForTest(false); }
};

size_t CountTicks(const std::vector<JBXV_S_MESSAGE> &got)
{
    size_t n = 0;
    for (const JBXV_S_MESSAGE &m : got) {
        if (m.usMsgID == 0x2006u) {
            EXPECT_EQ(m.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VLCM));
            EXPECT_EQ(m.usSubMsgID, 0u);
            EXPECT_EQ(m.ulParam1, 0u);
            EXPECT_EQ(m.ulParam2, 0u);
            ++n;
        }
    }
    return n;
}

void Tick(int n)
{
    for (int i = 0; i < n; ++i) {
        vyra_timer::ManagerTickOnce();
    }
}

// Ticks n times; true once n send ticks reached VLCM (generous bound).
bool TicksArrive(int n)
{
    Tick(n);
    for (int i = 0; i < 3000; ++i) {
        if (CountTicks(Views(TASKIDX_VLCM, 0u)) >= static_cast<size_t>(n)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Ticks n times, then once more for a one-shot probe timer; the send ticks that arrived before
// the probe (the timer's consumer delivers in order).
size_t TicksBeforeProbe(int n)
{
    Tick(n);
    const JBXV_S_MESSAGE probe{TASKIDX_VLCM, 0x2007u, 0u, 0u, 0u};
    uint32_t id = 0u;
    EXPECT_EQ(JBXV_SetTimer(1u, TASKIDX_VLCM, 0u, &probe, &id), 0);
    Tick(1);
    std::vector<JBXV_S_MESSAGE> got;
    for (int i = 0; i < 3000; ++i) {
        got = Views(TASKIDX_VLCM, 0u);
        bool seen = false;
        for (const JBXV_S_MESSAGE &m : got) {
            seen = seen || m.usMsgID == 0x2007u;
        }
        if (seen) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return CountTicks(got);
}

TEST_F(ConfTest, SendTickRunsInEveryConferenceAndStopsAtItsEnd)
{
    ASSERT_EQ(VyraVideoInitTimer(), 0);
    ManualTicks manual;

    // VLCM's start enables the tick once; with every ready ring empty its timer is not armed
    // and no tick reaches VLCM.
    ASSERT_EQ(JBXV_Conf_Initial(), 0u);
    const uint32_t first = JbxvConfSeamSendTimerId();
    EXPECT_NE(first, 0u);
    Lines().Clear();
    EXPECT_EQ(JBXV_Conf_Initial(), 0u);
    EXPECT_EQ(JbxvConfSeamSendTimerId(), first);
    EXPECT_FALSE(Lines().Contains("set 10 ms timer for message's sending."));
    EXPECT_FALSE(JbxvConfSeamSendTickArmed());
    EXPECT_EQ(TicksBeforeProbe(5), 0u);
    // A packet queued in a ring wants the tick (the test task in VLCM's place never flushes, so
    // it stays armed): a tick every 10 ms.
    Inbox(TASKIDX_VLCM).Clear();
    JbxvSendTickWanted();
    EXPECT_TRUE(JbxvConfSeamSendTickArmed());
    EXPECT_TRUE(TicksArrive(8));

    for (int conference = 0; conference < 2; ++conference) {
        SCOPED_TRACE(conference);
        Inbox(TASKIDX_VLCM).Clear();
        // Records a conference start resets, and the air-aux decoder stream and port it spares.
        JBXV_StmEnc_GetStmCfgInfoPtr(100u)->bRecreateFlag = 1u;
        JBXV_Enc_GetPortInfoPtr(4u)->ulStreamNo = 100u;
        JBXV_StmDec_GetStmInfoPtr(4u)->StreamType = 2u;
        JBXV_StmDec_GetStmInfoPtr(5u)->StreamType = 2u;
        // Decoder port 4 is the ready air-aux port (its stream 4 the air-aux stream).
        JBXV_Dec_GetPortInfoPtr(4u)->ulStmType = 2u;
        JBXV_Dec_GetPortInfoPtr(4u)->ready = 1u;
        JBXV_Dec_GetPortInfoPtr(4u)->ulStreamNo = 4u;
        JBXV_Dec_GetPortInfoPtr(5u)->ulStreamNo = 5u;
        JBXV_sm_p(&m_stJbxvMcConfSem);
        EXPECT_EQ(JBXV_McInitConf(), 0u);
        JBXV_sm_v(&m_stJbxvMcConfSem);
        EXPECT_EQ(JBXV_StmEnc_GetStmCfgInfoPtr(100u)->bRecreateFlag, 0u);
        EXPECT_EQ(JBXV_Enc_GetPortInfoPtr(4u)->ulStreamNo, 255u);
        EXPECT_EQ(JBXV_StmDec_GetStmInfoPtr(4u)->StreamType, 2u);
        EXPECT_EQ(JBXV_StmDec_GetStmInfoPtr(5u)->StreamType, 6u);
        EXPECT_EQ(JBXV_Dec_GetPortInfoPtr(4u)->ulStreamNo, 4u);
        EXPECT_EQ(JBXV_Dec_GetPortInfoPtr(5u)->ulStreamNo, 255u);

        JbxvSendTickWanted();
        EXPECT_TRUE(TicksArrive(10));

        const size_t vspcBefore = Inbox(TASKIDX_VSPC).Size();
        // Stream 100's port is not ready (its deletion fails); stream 101's encoder is deleted.
        JBXV_StmEnc_GetStmCfgInfoPtr(100u)->bRecreateFlag = 1u;
        JBXV_StmEnc_GetStmCfgInfoPtr(101u)->bRecreateFlag = 1u;
        JBXV_Stm_SetEnableIcon(100u, 1u);
        JBXV_Stm_SetEnableIcon(101u, 1u);
        JBXV_Stm_SetEnableIcon(4u, 1u); // the air-aux decoder stream on its ready port
        JBXV_Enc_GetPortInfoPtr(5u)->EncCpuId = JBXV_GetLocalCpuId();
        JBXV_Enc_SetReady(5u, 1u);
        Lines().Clear();
        Inbox(TASKIDX_SWHV).Clear();
        JBXV_sm_p(&m_stJbxvMcConfSem);
        JBXV_EndConf();
        JBXV_sm_v(&m_stJbxvMcConfSem);
        // Main control's own capture step: the capture leaves stream 101's port, and no other.
        EXPECT_EQ(Lines().Count("Succeed to Send DisConnect msg to Camera.EncNo["), 1u);
        EXPECT_TRUE(Lines().Contains("Succeed to Send DisConnect msg to Camera.EncNo[5] ulCameraIdx["));
        // The switch is told through main control: the failed deletion closes stream 100's send
        // routes and the air-aux decoder stream 4 its receive route; stream 101's port carries no
        // stream type, so it has no route to close.
        std::vector<conf_test::SwitchRouteDel> routes = conf_test::SwitchRouteDeletes();
        using conf_test::SwitchRouteDel;
        std::sort(routes.begin(), routes.end(), [](const SwitchRouteDel &a, const SwitchRouteDel &b) {
            return std::tie(a.stm, a.locOrRem, a.dir) < std::tie(b.stm, b.locOrRem, b.dir);
        });
        EXPECT_EQ(routes, (std::vector<conf_test::SwitchRouteDel>{{4u, 1u, 0u}, {100u, 0u, 1u}, {100u, 1u, 1u}}));
        // Every decoder stream goes: the ready air-aux decoder of stream 4 through VSPC, the
        // others (not enabled) by their record's reset.
        EXPECT_TRUE(Lines().Contains("delete decode stream(4), bReCreateFlag(0)."));
        EXPECT_TRUE(Lines().Contains("succeed to send del dec[4] msg to CPU["));
        EXPECT_EQ(JBXV_Dec_IsReady(4u), 0u);
        EXPECT_EQ(JBXV_StmDec_GetStmInfoPtr(4u)->StreamType, 6u);
        Barrier(TASKIDX_VSPC);
        size_t deletes = 0u;
        const std::vector<video_master_test::Received> vspc = Inbox(TASKIDX_VSPC).WaitCount(0u);
        for (size_t i = vspcBefore; i < vspc.size(); ++i) {
            deletes += vspc[i].parsed.usMsgID == 0x6003u ? 1u : 0u;
        }
        EXPECT_EQ(deletes, 1u);
        // Both records are reset: the failed deletion by the conference end, the other by the
        // deletion itself.
        EXPECT_EQ(JBXV_StmEnc_GetStmCfgInfoPtr(100u)->bRecreateFlag, 0u);
        EXPECT_EQ(JBXV_StmEnc_GetStmCfgInfoPtr(101u)->bRecreateFlag, 0u);
        EXPECT_TRUE(Lines().Contains("ulEncStmNo:100 encPortNo:4 is not ready!"));
        EXPECT_TRUE(Lines().Contains("succeed to delete  airaux EncStm 101."));
        EXPECT_FALSE(Lines().Contains("succeed to delete  airaux EncStm 100."));
        EXPECT_TRUE(Lines().Contains("succeed to delete SEND_STMMSG_P10MS timer,ret[0]."));
        EXPECT_EQ(JbxvConfSeamSendTimerId(), 0u);

        Inbox(TASKIDX_VLCM).Clear();
        EXPECT_EQ(TicksBeforeProbe(5), 0u);
        // Ended, the tick is not armed again by a late packet.
        JbxvSendTickWanted();
        EXPECT_FALSE(JbxvConfSeamSendTickArmed());
    }
    Lines().Clear();
    EXPECT_EQ(JBXV_KillStmSend10MSTimer(), 1u);
    EXPECT_TRUE(Lines().Contains("invalid timer ID."));
    // The next conference start brings the tick back.
    JBXV_sm_p(&m_stJbxvMcConfSem);
    EXPECT_EQ(JBXV_McInitConf(), 0u);
    JBXV_sm_v(&m_stJbxvMcConfSem);
    Inbox(TASKIDX_VLCM).Clear();
    JbxvSendTickWanted();
    EXPECT_TRUE(TicksArrive(3));
    EXPECT_EQ(JBXV_KillStmSend10MSTimer(), 0u);
    EXPECT_FALSE(JbxvConfSeamSendTickArmed());
}

void Feedback(uintptr_t, uintptr_t, uint32_t, void *) {}
void OtherFeedback(uintptr_t, uintptr_t, uint32_t, void *) {}

TEST_F(ConfTest, FeedbackFunctionIsKeptAndCopiedIntoRecords)
{
    EXPECT_EQ(JbxvEngineSetMsgCallbackByVio(Feedback), 0u);
    EXPECT_EQ(JbxvEngineSetMsgCallbackByVio(nullptr), 1u);
    EXPECT_EQ(JBXV_MC_SetMsgFxnFeedbackVIO(nullptr), 1u);
    EXPECT_EQ(JBXV_MC_GetMsgFxnFeedbackVIO(), &Feedback);
    JBXV_StmEnc_Initial(99u);
    EXPECT_EQ(JBXV_StmEnc_GetStmInfoPtr(99u)->fxnFeedbackVIO, &Feedback);
    EXPECT_EQ(JBXV_MC_SetMsgFxnFeedbackVIO(OtherFeedback), 0u);
    JBXV_StmDec_Initial(3u);
    EXPECT_EQ(JBXV_StmDec_GetStmInfoPtr(3u)->fxnFeedbackVIO, &OtherFeedback);
}

TEST_F(ConfTest, ConferenceStartResetsTheSendTablesAndUnbuiltCallsFail)
{
    // A conference start resets the transmission tables: a local send of the last conference
    // is gone.
    ASSERT_EQ(JbxvSendLcStm(0u, 96u, 96u), 0u);
    JBXV_sm_p(&m_stJbxvMcConfSem);
    EXPECT_EQ(JBXV_McInitConf(), 0u);
    JBXV_sm_v(&m_stJbxvMcConfSem);
    EXPECT_EQ(JbxvLcTrans(0u)->bSend, 0u);
    EXPECT_EQ(JbxvLcTrans(0u)->ulEncPort, JBXV_ENC_PORT_BUTT);
    EXPECT_EQ(JBXV_MC_DeleteDec(0u, 0u), 0x70000622u); // a stream that is not enabled
}

}  // namespace
