// The voice-processing task AUDMAEC against the scripted test voice library (on the search path,
// as CTest runs this program), with the capture, automixer, output, control and manager tasks as
// recording tasks on the real bus: start-up and its processor rule, dispatch by sender, the
// slave enhancer path and its output callback, the slave-processor hand-off's refusal.
#include <gtest/gtest.h>

#include "aud_cap_points.h"
#include "aud_msg_ids.h"
#include "auds_fence.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "acm_queue.h"
#include "apa_d_api.h"
#include "apa_test_lib.h"
#include "aud_engine_msg.h"
#include "audm_xml_cfg.h"
#include "auds_apa.h"
#include "auds_apatask.h"
#include "auds_ctrltask.h"
#include "auds_queue.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "maec_test_util.h"
#include "vyra_test_files.h"
#include "xml_env.h"

namespace {

using audtest::Received;
using audtest::RecordingTask;
using maectest::Events;
using maectest::Hook;
using maectest::WaitFor;

uint32_t g_cores = 8;
int32_t FakeCpu(uint32_t *cores, uint32_t *logical, uint32_t *khz)
{
    *cores = g_cores;
    *logical = g_cores * 2u;
    *khz = 2400000u;
    return 0;
}

class MaecTask : public ::testing::Test {
protected:
    void SetUp() override
    {
        maectest::LoadConfig(dir_, 2);
        for (RecordingTask *t : {&ai_, &am_, &ao_, &ctrl_, &mctrl_, &xpu_}) {
            ASSERT_EQ(t->RegResult(), 0u);
            t->Start();
        }
        AudApaSetCpuInfoSource(FakeCpu);
        audtest::ClearLog();
    }
    void TearDown() override
    {
        StopTask();
        AudApaSetCpuInfoSource(nullptr);
        maectest::ClearQueues();
    }
    void StartTask()
    {
        ASSERT_EQ(OsMsgRegTask("AUDMAEC", 1024, AudAPAMsgHandler), 0u);
        AudsGetTaskInfo()->isInit[TASKIDX_AUDCTRL].store(1u);
        AudsGetTaskInfo()->isInit[TASKIDX_AUDMAEC].store(0u);
        task_ = std::thread([] { (void)AudApaTaskEntry(nullptr); });
        ASSERT_TRUE(WaitFor([] { return AudsGetTaskInfo()->isInit[TASKIDX_AUDMAEC].load() != 0u; }));
    }
    void StopTask()
    {
        if (task_.joinable()) {
            (void)OsMsgUnregTask(nullptr, 0, "AUDMAEC");
            task_.join();
        }
    }
    static uint32_t ToMaec(uint32_t src, uint16_t id, intptr_t p1 = 0, int32_t p2 = 0, uint32_t isData = 0)
    {
        AudSerMsg m = {};
        m.uwMsgID = id;
        m.sdwParam1 = p1;
        m.sdwParam2 = p2;
        return AudsTransferMsg(src, TASKIDX_AUDMAEC, &m, isData);
    }
    // Messages of id that task received until n arrived (the others are dropped).
    static std::vector<Received> Of(RecordingTask &t, uint16_t id, size_t n, std::vector<Received> &kept)
    {
        while (kept.size() < n) {
            if (!t.WaitCount(1)) {
                break;
            }
            for (const Received &r : t.Take()) {
                if (r.msg.uwMsgID == id) {
                    kept.push_back(r);
                }
            }
        }
        return kept;
    }
    vyra::test::TempDir dir_;
    RecordingTask ai_{"AUDAI", 1024};
    RecordingTask am_{"AUDAM", 1024};
    RecordingTask ao_{"AUDAO", 1024};
    RecordingTask ctrl_{"AUDCTRL", 1024};
    RecordingTask mctrl_{"AUDMCTRL", 1024};
    RecordingTask xpu_{"AUDXPU", 1024};
    std::thread task_;
};

// The processor rule: fewer than 4 cores switch the AI stages off whatever the dnn section says;
// the capability goes to the control task twice, as 6 and as 7.
TEST_F(MaecTask, DnnSupportFollowsTheCoreCount)
{
    struct Row {
        uint32_t cores;
        uint8_t support;
    } rows[] = {{2, 0}, {8, 1}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.cores);
        g_cores = row.cores;
        AudmXmlCfg *cfg = AudmXmlLoaderCfg();
        cfg->dnn.support = 1;
        cfg->dnn.dnnres = 1;
        cfg->dnn.dnndenoise = 1;
        ASSERT_EQ(AudApaInit(), 0u);
        std::vector<Received> caps;
        Of(ctrl_, AUD_MSG_SET_AUDIO_CAP, 2, caps);
        ASSERT_EQ(caps.size(), 2u);
        EXPECT_EQ(caps[0].msg.sdwParam1, 6);
        EXPECT_EQ(caps[1].msg.sdwParam1, 7);
        EXPECT_EQ(caps[0].msg.sdwParam2, row.support);
        EXPECT_EQ(caps[1].msg.sdwParam2, row.support);
        EXPECT_EQ(AudApaGetState()->bSupportDnn, row.support);
        EXPECT_EQ(AudApaGetState()->bDnnRes, row.support);
        EXPECT_EQ(AudApaGetState()->bDnnDenoise, row.support);
        EXPECT_EQ(AudApaGetState()->frameSamples, 384u);
        AudApaDeInit();
    }
}

// 1300 twice: the first creates the slave instance and processes nothing, the second runs the
// blocks through it.
TEST_F(MaecTask, SlaveBlockCreatesThenProcesses)
{
    AudmGetApaCfg()->mcseInLen = 2;
    StartTask();
    Hook<void (*)()>("ApaTestClearCommands")();
    std::vector<uint8_t> blocks(2 * AUDS_APA_SLAVE_BLOCK_LEN, 0x11);
    ASSERT_EQ(ToMaec(TASKIDX_AUDAI, AUD_MSG_SLAVE_BLOCK, reinterpret_cast<intptr_t>(blocks.data()),
                     static_cast<int32_t>(blocks.size()), 1u),
              0u);
    ASSERT_TRUE(WaitFor([] { return maectest::Count(Events(), maectest::kCreate) == 1u; }));
    ASSERT_TRUE(WaitFor([] { return AudApaGetState()->frameCount == 1u; }));
    // The task fills the slave's equaliser bands on its own thread after it counts the frame: a
    // loaded machine let the test read them half filled.
    ASSERT_TRUE(WaitFor([] { return AudApaGetParam()->inEqBandNum == 8u && AudApaGetParam()->inEqFreqs != nullptr; }));
    EXPECT_EQ(maectest::Count(Events(), maectest::kThreadProcess), 0u);
    EXPECT_EQ(AudApaGetParam()->workModeWord, 1u);
    EXPECT_EQ(AudApaGetChnCtx()->mcseMode, 1u);
    EXPECT_EQ(AudApaGetParam()->inEqBandNum, 8u);
    ASSERT_NE(AudApaGetParam()->inEqFreqs, nullptr);
    EXPECT_EQ(AudApaGetParam()->inEqFreqs[0], 125);
    EXPECT_EQ(AudApaGetParam()->inEqFreqs[7], 16000);
    EXPECT_EQ(AudApaGetParam()->vadPostProcess, reinterpret_cast<ApaRecordCallback>(AudApaSlaveVadPostProcess));
    // The enhancer's slave step runs per frame in the slave instance.
    EXPECT_EQ(AudApaGetParam()->extProcFlag, 1u);
    EXPECT_EQ(AudApaGetParam()->extProc, AudsMcseSlaveProcess);

    ASSERT_EQ(ToMaec(TASKIDX_AUDAI, AUD_MSG_SLAVE_BLOCK, reinterpret_cast<intptr_t>(blocks.data()),
                     static_cast<int32_t>(blocks.size()), 1u),
              0u);
    ASSERT_TRUE(WaitFor([] { return maectest::Count(Events(), maectest::kThreadProcess) == 1u; }));
    EXPECT_EQ(Hook<uint32_t (*)()>("ApaTestThreadBlocks")(), 2u);
    const std::vector<uint32_t> ev = Events();
    // Mute and gains go in before the run, the statistics are read after it.
    auto at = [&ev](uint32_t e) { return std::find(ev.begin(), ev.end(), e) - ev.begin(); };
    EXPECT_LT(at(APA_CMD_SET_MUTE_GAIN), at(maectest::kThreadProcess));
    EXPECT_LT(at(maectest::kThreadProcess), at(APA_CMD_GET_COST));
}

// The voice library's PCM dumps follow the 3A input's capture point: open while it is open, each
// 3A frame and each slave block switching them, closed once it closes.
TEST_F(MaecTask, TheLibrarysDumpsFollowTheCapturePoint)
{
    StartTask();
    auto calls = [](const char *name) { return Hook<unsigned (*)(const char *)>("ApaTestVoidCalls")(name); };
    const unsigned open0 = calls("ApaComDebugLogOpen"), close0 = calls("ApaComDebugLogClose");
    AudioCapOpenTargetId(1u, 47u);
    AudApaDumpSwitch();
    EXPECT_EQ(calls("ApaComDebugLogOpen"), open0 + 1u);
    EXPECT_EQ(calls("ApaComDebugLogClose"), close0);
    AudioCapOpenTargetId(0u, 47u);
    AudApaDumpSwitch();
    EXPECT_EQ(calls("ApaComDebugLogOpen"), open0 + 1u);
    EXPECT_EQ(calls("ApaComDebugLogClose"), close0 + 1u);
}

// The slave output callback: 3 channels send nothing, 383 samples no block, 1000 samples two
// blocks; each block reaches "Q_APA_OUT_F" through message 1301 and drives the automixer; 1303
// goes out once. A stereo block is accepted.
TEST_F(MaecTask, SlaveOutputBlocksReachTheAutomixer)
{
    StartTask();
    const uint32_t handle = 7;
    std::vector<int16_t> pcm(2 * 1000);
    for (size_t i = 0; i < pcm.size(); ++i) {
        pcm[i] = static_cast<int16_t>(i);
    }
    EXPECT_EQ(AudApaSlaveOutDataProc(handle, 0, pcm.data(), 384, 3), 0);
    EXPECT_EQ(AudApaGetState()->apaCallBackCnt, 0u);
    EXPECT_EQ(AudApaSlaveOutDataProc(handle, 0, pcm.data(), 383, 1), 0);
    EXPECT_EQ(AudApaSlaveOutDataProc(handle, 0, pcm.data(), 1000, 1), 0);
    std::vector<Received> timers;
    Of(am_, AUD_MSG_AM_PRO_DATA_TIMER, 2, timers);
    ASSERT_EQ(timers.size(), 2u);
    AcmQueMgr *q = AudGetSysQueMgr();
    uint32_t err = 0;
    for (uint32_t b = 0; b < 2; ++b) {
        AcmQueNode *n = AcmQueGet(q, Q_APA_OUT_F, &err, __FILE__, __LINE__);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->channels, 1u);
        const auto *s = static_cast<const int16_t *>(AcmQueNodePayload(n));
        EXPECT_EQ(s[0], static_cast<int16_t>(b * 384));
        EXPECT_EQ(s[383], static_cast<int16_t>(b * 384 + 383));
        (void)AcmQueReturn(q, n, __FILE__, __LINE__);
    }
    EXPECT_EQ(AcmQueGet(q, Q_APA_OUT_F, &err, __FILE__, __LINE__), nullptr);

    // Stereo: one block of 2 x 768 bytes passes the length rule.
    EXPECT_EQ(AudApaSlaveOutDataProc(handle, 0, pcm.data(), 384, 2), 0);
    Of(am_, AUD_MSG_AM_PRO_DATA_TIMER, 3, timers);
    ASSERT_EQ(timers.size(), 3u);
    AcmQueNode *n = AcmQueGet(q, Q_APA_OUT_F, &err, __FILE__, __LINE__);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->channels, 2u);
    const auto *s = static_cast<const int16_t *>(AcmQueNodePayload(n));
    EXPECT_EQ(s[384], pcm[384]); // the second channel follows the first
    (void)AcmQueReturn(q, n, __FILE__, __LINE__);
    EXPECT_FALSE(audtest::LogHas("Auds", "datalen is too long"));

    std::vector<Received> finish;
    Of(ai_, AUD_MSG_SLAVE_INIT_FINISH, 1, finish);
    ASSERT_EQ(finish.size(), 1u);
    // No second 1303: the next message AUDAI sees is none of them.
    for (const Received &r : ai_.Take()) {
        EXPECT_NE(r.msg.uwMsgID, AUD_MSG_SLAVE_INIT_FINISH);
    }
}

// Dispatch by sender: AUDAO is not a sender of this task; a data id from a control sender goes
// to the control table, where 1301 is unknown.
TEST_F(MaecTask, SendersAreDispatchedByTable)
{
    StartTask();
    ASSERT_EQ(ToMaec(TASKIDX_AUDAO, 2004, 0), 0u);
    ASSERT_TRUE(WaitFor([] { return audtest::LogHas("Auds", "error msg. udwTaskID[5] uwMsgID[2004]."); }));
    static uint8_t block[768];
    ASSERT_EQ(ToMaec(TASKIDX_AUDCTRL, AUD_MSG_SLAVE_OUT, reinterpret_cast<intptr_t>(block), sizeof(block), 1u), 0u);
    ASSERT_TRUE(WaitFor([] { return audtest::LogHas("Auds", "UnSupport Msg, Maec Pro Failed! MsgID[0x515]"); }));
    // A control id from AUDAI is ignored without a line; the AEC switch from AUDCTRL lands.
    AudApaGetState()->bEnableMaec = 1u;
    ASSERT_EQ(ToMaec(TASKIDX_AUDAI, 2004, 0), 0u);
    ASSERT_EQ(ToMaec(TASKIDX_AUDCTRL, 2004, 0), 0u);
    ASSERT_TRUE(WaitFor([] { return __atomic_load_n(&AudApaGetState()->bEnableMaec, __ATOMIC_RELAXED) == 0u; }));
    EXPECT_FALSE(audtest::LogHas("Auds", "udwTaskID[4] uwMsgID[2004]"));
}

// A plain message under a data id carries values, not an address: nothing is read from it.
TEST_F(MaecTask, PlainMessageUnderADataIdReadsNoBlock)
{
    StartTask();
    ASSERT_EQ(ToMaec(TASKIDX_AUDAI, AUD_MSG_SLAVE_OUT, 0x41414141, 1536, 0u), 0u);
    ASSERT_TRUE(WaitFor([] { return audtest::LogHas("Auds", "AudAiSendDataToSlaveCpu]Check pointer Failed"); }));
    uint32_t err = 0;
    EXPECT_EQ(AcmQueGetNodeNum(AudGetSysQueMgr(), Q_APA_OUT_F, &err), 0u);
}

// The camera motor's states become codes 0, 1, 3, 2 in a 24-byte record to the control task;
// state 4 and bad words are dropped.
TEST_F(MaecTask, MotorEventsReachTheControlTask)
{
    const AudMotorEvent events[] = {{2, 1, 9}, {4, 0, 0}, {1, 5, 0}, {3, 4, 7}};
    for (const AudMotorEvent &e : events) {
        AudMotorRunCallback(&e);
    }
    std::vector<Received> got;
    Of(ctrl_, AUD_MSG_MOTOR_STATUS, 2, got);
    ASSERT_EQ(got.size(), 2u);
    const uint32_t want[2][3] = {{3, 1, 9}, {2, 4, 7}};
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_EQ(got[i].data.size(), 24u);
        uint32_t r[6];
        std::memcpy(r, got[i].data.data(), 24);
        EXPECT_EQ(r[0], want[i][0]);
        EXPECT_EQ(r[1], want[i][1]);
        EXPECT_EQ(r[2], want[i][2]);
        EXPECT_EQ(got[i].msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDMCTRL));
    }
}

TEST_F(MaecTask, XpuHandOffRefusesAnUnknownIndex)
{
    uint32_t err = 0;
    const uint32_t before = AcmQueGetNodeNum(AudGetSysQueMgr(), Q_XPU_DSP_IN_DATA, &err);
    EXPECT_EQ(AudApaXpuProc(2, 1, 1, 1536, 0), 1);
    EXPECT_EQ(AudApaXpuProc(0, 0, 1, 1536, 0), 1);
    EXPECT_EQ(AcmQueGetNodeNum(AudGetSysQueMgr(), Q_XPU_DSP_IN_DATA, &err), before);
}

}  // namespace
