// A conference started, ended and started again through the real main-control task: its
// conference messages (0x2000, 0x2001) are answered by stand-ins of main control's own handlers,
// which run the conference start and end on VCTL under the main-control semaphore; a test task
// in VLCM's place counts the 10 ms send ticks of the real runtime timer while a packet waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "conf_internal.h"
#include "main_ctrl_fixture.h"
#include "main_ctrl_internal.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_wait.h"
#include "vyra_video_timer.h"

namespace {

using main_ctrl_test::MainCtrlTest;

std::atomic<uint32_t> g_ticks{0u};
std::atomic<uint32_t> g_probes{0u};
std::atomic<uint32_t> g_starts{0u};
std::atomic<uint32_t> g_ends{0u};

int VlcmHandler(TagMsgBlock *msg)
{
    JBXV_S_MESSAGE view{};
    if (ParseSimpleMsg(msg, &view) == 0) {
        if (view.usMsgID == 0x2006u) {
            g_ticks++;
        } else if (view.usMsgID == 0x2007u) {
            g_probes++;
        }
    }
    return 0;
}

void ConfStartHandler(const JBXV_S_MESSAGE *)
{
    JBXV_sm_p(&m_stJbxvMcConfSem);
    (void)JBXV_McInitConf();
    JBXV_sm_v(&m_stJbxvMcConfSem);
    g_starts++;
}

void ConfEndHandler(const JBXV_S_MESSAGE *)
{
    JBXV_sm_p(&m_stJbxvMcConfSem);
    JBXV_EndConf();
    JBXV_sm_v(&m_stJbxvMcConfSem);
    g_ends++;
}

// Swaps a conference handler of VCTL for the test's and back.
class ConfHandler {
public:
    ConfHandler(uint32_t id, JbxvMsgHandler fn)
    {
        JbxvMsgEntry *t = JbxvMcConfTable();
        for (uint32_t i = 0; i < VYRA_VIDEO_CONF_TABLE_NUM; ++i) {
            if (t[i].msgId == id) {
                entry_ = &t[i];
                break;
            }
        }
        old_ = entry_->pHandler;
        entry_->pHandler = fn;
    }
    ~ConfHandler() { entry_->pHandler = old_; }

private:
    JbxvMsgEntry *entry_ = nullptr;
    JbxvMsgHandler old_ = nullptr;
};

void Post(uint16_t id)
{
    const TagJbxvSmsg m{0u, 0u, id, 0, 0u, 0u};
    ASSERT_EQ(JBXV_SendMsgInSameCpu(TASKIDX_COMMON, TASKIDX_VCTL, &m), 0);
}

// The ticks counted once a one-shot probe timer posted after them has arrived.
uint32_t TicksAtProbe()
{
    const uint32_t before = g_probes.load();
    const JBXV_S_MESSAGE probe{TASKIDX_VLCM, 0x2007u, 0u, 0u, 0u};
    uint32_t id = 0u;
    EXPECT_EQ(JBXV_SetTimer(2u, TASKIDX_VLCM, 0u, &probe, &id), 0);
    EXPECT_TRUE(vyra::test::WaitFor([&] { return g_probes.load() > before; }, 30000));
    return g_ticks.load();
}

TEST_F(MainCtrlTest, ConferenceStartsEndsAndStartsAgainWithItsSendTick)
{
    vyra::test::BusTask vlcm("VLCM", 10240u, VlcmHandler);
    ASSERT_EQ(vlcm.RegResult(), OS_MSG_OK);
    ConfHandler start(0x2000u, ConfStartHandler);
    ConfHandler end(0x2001u, ConfEndHandler);
    // Counted from this test's own start, so that a repeated run compares its own conferences.
    const uint32_t startsBefore = g_starts.load();
    const uint32_t endsBefore = g_ends.load();

    for (uint32_t conference = 1u; conference <= 2u; ++conference) {
        SCOPED_TRACE(conference);
        uint32_t stm = 255u;
        ASSERT_EQ(JBX_V_Encoder_Create(&stm, 0u, 0u), 0u);
        JBXV_StmDec_GetStmInfoPtr(6u)->StreamType = 2u;
        JBXV_StmDec_GetStmInfoPtr(7u)->StreamType = 2u;
        JBXV_Dec_GetPortInfoPtr(6u)->ulStreamNo = 6u;
        // Decoder port 6 is the ready air-aux port (its stream 6 the air-aux stream).
        JBXV_Dec_GetPortInfoPtr(6u)->ulStmType = 2u;
        JBXV_Dec_GetPortInfoPtr(6u)->ready = 1u;
        JBXV_Dec_GetPortInfoPtr(7u)->ulStreamNo = 7u;
        Post(0x2000u);
        ASSERT_TRUE(vyra::test::WaitFor([&] { return g_starts.load() == startsBefore + conference; }, 30000));
        Barrier();
        EXPECT_EQ(JBXV_Stm_IsEnabled(stm), 0u);
        EXPECT_EQ(JBXV_StmDec_GetStreamType(6u), 2u);
        EXPECT_EQ(JBXV_StmDec_GetStreamType(7u), 6u);
        EXPECT_EQ(JBXV_Dec_GetStmNoByPortNo(6u), 6u);
        EXPECT_EQ(JBXV_Dec_GetStmNoByPortNo(7u), 255u);
        // The send tick is enabled in this conference; it sleeps while every ready ring is
        // empty, and runs every 10 ms once a packet waits in one (the test task in VLCM's place
        // never flushes, so it stays armed).
        EXPECT_NE(JbxvConfSeamSendTimerId(), 0u);
        EXPECT_FALSE(JbxvConfSeamSendTickArmed());
        JbxvSendTickWanted();
        const uint32_t atStart = g_ticks.load();
        EXPECT_TRUE(vyra::test::WaitFor([&] { return g_ticks.load() >= atStart + 8u; }, 30000));

        Post(0x2001u);
        ASSERT_TRUE(vyra::test::WaitFor([&] { return g_ends.load() == endsBefore + conference; }, 30000));
        EXPECT_EQ(JbxvConfSeamSendTimerId(), 0u);
        EXPECT_FALSE(JbxvConfSeamSendTickArmed());
        // Silent after the end: no tick between two probes.
        const uint32_t settled = TicksAtProbe();
        EXPECT_EQ(TicksAtProbe(), settled);
    }
    JBXV_Dec_Initial(6u);
    JBXV_StmInit();
}

}  // namespace
