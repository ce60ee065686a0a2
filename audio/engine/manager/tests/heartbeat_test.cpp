// The engine manager's heartbeat on the real bus, driven one tick at a time: the test holds the
// loop timer's callback, runs it, and hands the tick message that reaches the stand-in AUDMCTRL
// to the manager's timer handling, as AUDMCTRL would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aud_engine_msg.h"
#include "aud_loop_timer.h"
#include "aud_msg_cpus.h"
#include "aud_msg_ids.h"
#include "audm_ctrl.h"
#include "audm_cpures.h"
#include "audm_heartbeat.h"
#include "audm_xml_cfg.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "loop_timer_seam.h"

namespace {

using audtest::Received;
using audtest::RecordingTask;

using audtest::CaptureTimer;
using audtest::TimerSeam;

// The count is cumulative: SetUp clears the captured log once per test, so a second timeout of the
// same CPU raises the result from 1 to 2.
size_t Timeouts(uint32_t cpu)
{
    char text[64];
    // The id is printed in hex, so 0x11 gives "CpuID[0x11] Cep timeout ~!". The closing bracket
    // keeps a short id such as 0x1 from matching the line of 0x11.
    snprintf(text, sizeof(text), "CpuID[0x%x] Cep timeout ~!", cpu);
    size_t n = 0;
    for (const audtest::LogLine &l : audtest::LogLines()) {
        n += (l.module == "Audm" && l.text.find(text) != std::string::npos) ? 1u : 0u;
    }
    return n;
}

class ManagerHeartbeat : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The configuration is shared by the whole process and Configure overwrites it; TearDown
        // copies this back so that no CPU record reaches the next test.
        saved_ = *AudmXmlLoaderCfg();
        ASSERT_EQ(audm_.RegResult(), 0u);
        ASSERT_EQ(audctrl_.RegResult(), 0u);
        audm_.Start();
        audctrl_.Start();
        // The seam has to be in place before Configure runs, because AudmCtrlInitHeartbeat creates
        // the timer and the seam is what catches its interval and callback.
        AudLoopTimerSetSeam(CaptureTimer, &seam_);
        audtest::ClearLog();
    }
    void TearDown() override
    {
        // This also runs after a test whose heartbeat set-up failed, so these calls must cope with
        // a table that was never built.
        AudmCtrlCepUnInit(AudmGetHeartBeatInfo());
        AudmDeInitSynCfgInfo();
        AudMsgSetCpuReaders(nullptr);
        AudLoopTimerSetSeam(nullptr, nullptr);
        *AudmXmlLoaderCfg() = saved_;
    }

    // The XML's CPU records: ids with their slave flag; the first slaveNum of them are slaves.
    void Configure(const std::vector<std::pair<int32_t, int32_t>> &cpus, int32_t slaveNum)
    {
        // Only as many records as the list holds are written; later ones keep their earlier
        // contents. slaveNum is given apart from the list so that a test can choose it freely.
        AudmXmlCfg *x = AudmXmlLoaderCfg();
        x->masterCpu = 0x7;
        x->slaveNum = slaveNum;
        for (size_t i = 0; i < cpus.size(); ++i) {
            x->cpuCfg[i].cpuId = cpus[i].first;
            x->cpuCfg[i].slavectrl = cpus[i].second;
        }
        // The order matters: the manager's own configuration comes from the XML records first, and
        // the heartbeat set-up fails without it, as SetUpFailuresAndOtherTimerIds shows.
        ASSERT_EQ(AudmInitSynCfgInfo(), 0u);
        AudmCtrlInstallCpuReaders();
        ASSERT_EQ(AudmCtrlInitHeartbeat(), 0u);
        // The seam must have seen exactly one creation, so a test can call Configure only once.
        ASSERT_EQ(seam_.created, 1u);
        ASSERT_EQ(seam_.interval, 100u);
        ASSERT_EQ(seam_.callback, &AudioHeartBeatCallBack);
    }

    // One timer expiry, carried through the bus to the manager's timer handling; the
    // heartbeats it broadcast are what the stand-in AUDCTRL received.
    std::vector<Received> Tick()
    {
        // The callback does no heartbeat work itself. It posts a message to AUDMCTRL, and the
        // beats go out only when AudmCtrlProTimerMsg handles that message below.
        EXPECT_EQ(seam_.callback(nullptr), 0);
        EXPECT_TRUE(audm_.WaitCount(1));
        // Taking the messages empties the task's box, so the next tick again expects exactly one.
        std::vector<Received> ticks = audm_.Take();
        EXPECT_EQ(ticks.size(), 1u);
        EXPECT_EQ(ticks[0].msg.udwTaskID, TASKIDX_AUDTIMER);
        EXPECT_EQ(ticks[0].msg.uwMsgID, 1u);
        AudmCtrlProTimerMsg(&ticks[0].msg);
        // One beat is awaited per table entry, including an entry that reads CPU 0. With the three
        // records of DuplicateCpuIdsAreBothReset the wait is for three.
        const size_t slaves = AudmGetHeartBeatInfo()->slaveCount;
        EXPECT_TRUE(audctrl_.WaitCount(slaves));
        return audctrl_.Take();
    }

    // Hands the manager a slave's answer directly, without the bus. The answering CPU's id travels
    // in sdwParam1 and is what the manager looks up.
    void Answer(uint32_t cpu)
    {
        AudSerMsg m = {};
        m.udwTaskID = TASKIDX_AUDCTRL;
        m.uwMsgID = AUDS_MSG_HEART_BEAT_TO_MASTER;
        m.sdwParam1 = static_cast<intptr_t>(cpu);
        AudmCtrlProSlaveHeartbeat(&m);
    }

    AudmXmlCfg saved_;
    // A fresh seam comes with each test object, so the creation count starts again at zero.
    TimerSeam seam_;
    RecordingTask audm_{"AUDMCTRL", 64};
    RecordingTask audctrl_{"AUDCTRL", 64};
};

// Integer division gives the expected count: ticks 1 to 5 expect 0 lines, 6 to 11 expect 1 and
// tick 12 expects 2. The missed count therefore has to start over after a timeout; otherwise a
// second line would already appear at tick 7.
TEST_F(ManagerHeartbeat, SilentSlavesTimeOutAtTheSixthTickAndEverySixth)
{
    Configure({{0x11, 1}, {0x22, 1}}, 2);
    for (uint32_t tick = 1; tick <= 12; ++tick) {
        std::vector<Received> beats = Tick();
        ASSERT_EQ(beats.size(), 2u);
        for (const Received &b : beats) {
            EXPECT_EQ(b.msg.uwMsgID, 1007u);
            EXPECT_EQ(b.msg.udwTaskID, TASKIDX_AUDMCTRL);
            // This is the masterCpu set in Configure, which tells a slave where its answer
            // belongs.
            EXPECT_EQ(b.msg.sdwParam1, 0x7);
            EXPECT_EQ(b.msg.sdwParam2, 0);
        }
        const size_t expect = tick / 6u;
        EXPECT_EQ(Timeouts(0x11), expect) << "tick " << tick;
        EXPECT_EQ(Timeouts(0x22), expect) << "tick " << tick;
    }
    // Twelve ticks to two slaves count as 12, not 24: the counter goes up once per broadcast.
    EXPECT_EQ(AudmGetHeartBeatInfo()->sentCount, 12u);
    EXPECT_EQ(AudmGetHeartBeatInfo()->sendFailCount, 0u);
}

TEST_F(ManagerHeartbeat, AnswersResetTheCount)
{
    Configure({{0x11, 1}, {0x22, 1}}, 2);
    // Five unanswered ticks leave both slaves one short of the timeout.
    for (int i = 0; i < 5; ++i) {
        (void)Tick();
    }
    Answer(0x11);
    Answer(0x33); // no such slave: nothing changes
    const AudmHeartbeatInfo *hb = AudmGetHeartBeatInfo();
    EXPECT_EQ(hb->slaves[0].missed, 0u);
    EXPECT_EQ(hb->slaves[0].answers, 1u);
    EXPECT_EQ(hb->slaves[0].online, 1u);
    EXPECT_EQ(hb->slaves[0].alive, 1u);
    EXPECT_EQ(hb->slaves[1].missed, 5u);
    EXPECT_EQ(hb->slaves[1].answers, 0u);
    (void)Tick();
    // The sixth tick takes 0x22 to its sixth miss and a timeout line, while 0x11, reset by its
    // answer, has only reached 1.
    EXPECT_EQ(Timeouts(0x11), 0u);
    EXPECT_EQ(Timeouts(0x22), 1u);
    EXPECT_EQ(hb->slaves[0].missed, 1u);
}

TEST_F(ManagerHeartbeat, DuplicateCpuIdsAreBothReset)
{
    // The second record is no slave: its entry reads CPU 0, like the third.
    Configure({{0x11, 1}, {0x44, 0}, {0x11, 1}}, 3);
    const AudmHeartbeatInfo *hb = AudmGetHeartBeatInfo();
    ASSERT_EQ(hb->slaveCount, 3u);
    // A record that is no slave still takes its place in the table, so table indexes follow the
    // record indexes.
    EXPECT_EQ(hb->slaves[1].cpuId, 0u);
    for (int i = 0; i < 3; ++i) {
        (void)Tick();
    }
    // The search must not stop at the first match: entries 0 and 2 both go from 3 missed to 0,
    // while entry 1, reading CPU 0, keeps its 3.
    Answer(0x11);
    EXPECT_EQ(hb->slaves[0].missed, 0u);
    EXPECT_EQ(hb->slaves[2].missed, 0u);
    EXPECT_EQ(hb->slaves[1].missed, 3u);
    Answer(0x11);
    EXPECT_EQ(hb->slaves[0].answers, 2u);
    EXPECT_EQ(hb->slaves[2].answers, 2u);
}

TEST_F(ManagerHeartbeat, SetUpFailuresAndOtherTimerIds)
{
    AudmXmlCfg *x = AudmXmlLoaderCfg();
    x->slaveNum = 0;
    EXPECT_EQ(AudmInitSynCfgInfo(), 1u);
    // The caller gets AUDM_CEP_INIT_FAILED, while the inner result 1 appears only in the log line.
    EXPECT_EQ(AudmCtrlInitHeartbeat(), AUDM_CEP_INIT_FAILED);
    EXPECT_TRUE(audtest::LogHas("Audm", "Invalid Cpu Num[0]."));
    EXPECT_TRUE(audtest::LogHas("Audm", "Audm Cep Init failed,lRet[0x1]"));
    // A failed set-up must leave no timer behind, or ticks would arrive with no table to serve
    // them.
    EXPECT_EQ(seam_.created, 0u);
    AudmHeartbeatInfo local = {};
    // A missing table and a CPU count of zero are each refused on their own.
    EXPECT_EQ(AudmCtrlCepInit(nullptr, 5, nullptr), 1u);
    EXPECT_EQ(AudmCtrlCepInit(&local, 0, nullptr), 1u);

    // No table: answers are refused, ticks do nothing.
    AudSerMsg m = {};
    m.sdwParam1 = 0x11;
    AudmCtrlProSlaveHeartbeat(&m);
    EXPECT_TRUE(audtest::LogHas("Audm", "Pro HeartBeat Failed!"));
    m.uwMsgID = 2;
    AudmCtrlProTimerMsg(&m);
    EXPECT_TRUE(audtest::LogHas("Audm", "AudmCtrl Rcv invalid timer msg[2]."));
    AudmCtrlProHeartBeatMsg();
    EXPECT_EQ(AudmGetHeartBeatInfo()->sentCount, 0u);
}

// A reader fills at most max ids and returns how many it wrote, so a buffer with no room gets 0
// and is left untouched.
uint32_t OneResourceCpu(uint32_t *ids, uint32_t max)
{
    if (max == 0u) {
        return 0u;
    }
    ids[0] = 0x9;
    return 1u;
}

// The manager installs its own readers, the CPU-resource list among them, over what was there.
TEST_F(ManagerHeartbeat, ManagerReadersServeTheResourceTable)
{
    AudMsgCpuReaders resources = {};
    resources.resourceCpus = OneResourceCpu;
    // Installed before Configure on purpose: Configure then puts the manager's readers over these.
    AudMsgSetCpuReaders(&resources);
    AudmXmlLoaderCfg()->cpuNum = 1;
    Configure({{0x11, 1}}, 1);
    ASSERT_EQ(AudmInitCpuRes(), 0u);
    // A failed ASSERT returns from the test at once; the destructor frees the CPU-resource table
    // on that path too, and before TearDown runs.
    struct Release {
        ~Release() { AudmDelCpuRes(); }
    } release;
    uint32_t block[2] = {1, 2};
    AudSerMsg m = {};
    m.uwMsgID = AUD_MSG_SET_USB_SPK_CARD_ID;
    // The message carries the block's address and its size in bytes; the receiver must end up with
    // all eight bytes as data.
    m.sdwParam1 = reinterpret_cast<intptr_t>(block);
    m.sdwParam2 = sizeof(block);
    EXPECT_EQ(AudmMscBroadcastDataMsg(&m), 0u);
    ASSERT_TRUE(audctrl_.WaitCount(1));
    std::vector<Received> got = audctrl_.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg.uwMsgID, 2030u);
    EXPECT_EQ(got[0].data.size(), sizeof(block));
    // And the heartbeat still goes to the manager's slave.
    std::vector<Received> beats = Tick();
    ASSERT_EQ(beats.size(), 1u);
    EXPECT_EQ(beats[0].msg.uwMsgID, 1007u);
}

}  // namespace
