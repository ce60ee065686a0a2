// A debug command's parameter write racing the voice-processing task's frames: the real AUDMAEC
// task processes capture frames through the scripted test voice library while another thread
// switches a parameter-record field through IAEDebug over and over. The write and every read of
// the record happen on AUDMAEC's thread, so a ThreadSanitizer build of this program stays clean,
// and the last switch is the value the library is handed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "acm_queue.h"
#include "apa_d_api.h"
#include "apa_dbg_module.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audm_ready.h"
#include "audm_xml_cfg.h"
#include "auds_apa.h"
#include "auds_apa_dbg.h"
#include "auds_apatask.h"
#include "auds_ctrltask.h"
#include "auds_queue.h"
#include "dbg_forwarding_ctrl.h"
#include "engine_bus.h"
#include "iae_api.h"
#include "iae_impl_utils.h"
#include "maec_test_util.h"

namespace {

using audtest::Received;
using audtest::RecordingTask;
using maectest::Hook;
using maectest::WaitFor;

constexpr uint32_t kAudModule = audtest::kAudDbgModule;
using CmdRun = audtest::ApaCmdRun;

CmdRun Debug(const std::string &name, std::vector<std::string> args)
{
    return audtest::ApaDbg(name, std::move(args));
}

constexpr uint32_t kFrameLen = 384u;

uint32_t FrameLen() { return kFrameLen; }
int32_t InputGain(uint32_t) { return 8192; }
const AudApaCaptureOps kOps = {FrameLen, InputGain, nullptr, nullptr, nullptr, nullptr};

std::string ResText(uint32_t v)
{
    return "Maec SWITCH_RES Success! ChnID1 bSwitch[" + std::to_string(v) +
           "]\r\nSwitch Res Success! ChnID1 bSwitch[" + std::to_string(v) + "]\r\n";
}

// One capture frame and one reference node in the real queues, then the frame message.
void SendFrame()
{
    AcmQueMgr *q = AudGetSysQueMgr();
    uint32_t err = 0;
    AcmQueNode *mic = AcmQueGet(q, Q_RAW_MAEC_MIC_E, &err, __FILE__, __LINE__);
    ASSERT_NE(mic, nullptr);
    auto *s = static_cast<int32_t *>(AcmQueNodePayload(mic));
    for (uint32_t i = 0; i < 60u * kFrameLen; ++i) {
        s[i] = static_cast<int32_t>(i % 2000u) - 1000;
    }
    ASSERT_EQ(AcmQuePost(q, mic, Q_MIC_MAEC_IN_F), 0u);
    AcmQueNode *ref = AcmQueGet(q, Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
    ASSERT_NE(ref, nullptr);
    auto *b = static_cast<uint8_t *>(AcmQueNodePayload(ref));
    const uint32_t refs = 1u;
    std::memcpy(b + 4, &refs, 4);
    std::memcpy(b + 8, &kFrameLen, 4);
    std::memset(b + 16, 0, kFrameLen * sizeof(int16_t));
    ASSERT_EQ(AcmQuePost(q, ref, Q_REF_DATA_3A_F), 0u);
    AudSerMsg m = {};
    m.uwMsgID = AUD_MSG_AI_DATA;
    ASSERT_EQ(AudsTransferMsg(TASKIDX_AUDAI, TASKIDX_AUDMAEC, &m, 0u), 0u);
}

class ApaDbgRace : public ::testing::Test {
protected:
    void SetUp() override
    {
        maectest::LoadConfig(dir_, 1);
        AudmXmlLoaderCfg()->sclient = 0;
        AudmApaItem &it = AudmGetApaCfg()->items[0];
        it.echoID = 6;
        it.gaintype = 7;
        it.workmode = 0;
        it.TRS3A = 196;
        it.micArrMaxNum = 3;
        AudsGetCtrlTaskInfo()->isCodecCpu = 1u;
        AudsGetCtrlTaskInfo()->is3ACpu = 1u;
        AudsGetCtrlTaskInfo()->taskDriveMode = 0u;
        AudApaSetCaptureOps(&kOps);
        ASSERT_EQ(IAEDebugSetModule(kAudModule, audtest::ApaDbgModule), 0u);
        AudmSetEngineReady(1);
        ASSERT_EQ(ctrl_.RegResult(), 0u);
        for (RecordingTask *t : {&ai_, &am_, &ao_, &mctrl_, &xpu_}) {
            ASSERT_EQ(t->RegResult(), 0u);
            t->Start();
        }
        ASSERT_EQ(OsMsgRegTask("AUDMAEC", 1024, AudAPAMsgHandler), 0u);
        AudsGetTaskInfo()->isInit[TASKIDX_AUDCTRL].store(1u);
        AudsGetTaskInfo()->isInit[TASKIDX_AUDMAEC].store(0u);
        task_ = std::thread([] { (void)AudApaTaskEntry(nullptr); });
        ASSERT_TRUE(WaitFor([] { return AudsGetTaskInfo()->isInit[TASKIDX_AUDMAEC].load() != 0u; }));
        // The mono work mode, set before the first frame message hands the state to the task.
        AudApaGetState()->enWorkMode = 0u;
    }
    void TearDown() override
    {
        StopTask();
        (void)IAEDebugSetModule(kAudModule, nullptr);
        AudmSetEngineReady(0);
        AudApaSetCaptureOps(nullptr);
        maectest::ClearQueues();
    }
    void StopTask()
    {
        if (task_.joinable()) {
            (void)OsMsgUnregTask(nullptr, 0, "AUDMAEC");
            task_.join();
        }
    }
    // Waits until the library has run n frames.
    static bool Processed(size_t n)
    {
        return WaitFor([n] { return maectest::Count(maectest::Events(), maectest::kProcessLen) >= n; });
    }
    vyra::test::TempDir dir_;
    RecordingTask ai_{"AUDAI", 1024};
    RecordingTask am_{"AUDAM", 1024};
    RecordingTask ao_{"AUDAO", 1024};
    RecordingTask mctrl_{"AUDMCTRL", 1024};
    // The service control task passes the apply on to the voice-processing task, as in the engine.
    audtest::ForwardingCtrl ctrl_{TASKIDX_AUDMAEC, {static_cast<uint16_t>(AUD_MSG_APA_SET_ALL_PARAM)}};
    RecordingTask xpu_{"AUDXPU", 1024};
    std::thread task_;
};

TEST_F(ApaDbgRace, DebugSwitchesWhileFramesRunReachTheRecordOnItsOwnTask)
{
    constexpr uint32_t kSwitches = 100u;
    constexpr size_t kFrames = 100u;
    // The first frame makes the 3A instance, so every later apply reaches the library.
    SendFrame();
    ASSERT_TRUE(Processed(1));
    ASSERT_NE(AudApaGetChnCtx()->apaHandle, 0u);

    std::vector<CmdRun> runs(kSwitches);
    std::thread debug([&runs] {
        for (uint32_t i = 0; i < kSwitches; ++i) {
            runs[i] = Debug("SwitchMaec", {"7", std::to_string((i + 1u) % 2u)});
        }
    });
    size_t f = 0;
    for (; f < kFrames; ++f) {
        SendFrame();
        if (!Processed(2u + f)) {
            break;
        }
    }
    debug.join(); // every switch sent
    ASSERT_EQ(f, kFrames);
    for (uint32_t i = 0; i < kSwitches; ++i) {
        EXPECT_EQ(runs[i].rc, 0) << i;
        EXPECT_EQ(runs[i].out, ResText((i + 1u) % 2u)) << i;
    }
    // The last switch sets 0; one more sets 1, and the library must be handed exactly that.
    ASSERT_EQ(Debug("SwitchMaec", {"7", "1"}).out, ResText(1u));
    uint32_t applies = 0u;
    while (applies < kSwitches + 1u && ctrl_.WaitCount(1u)) {
        for (const audtest::CtrlSeen &m : ctrl_.Take()) {
            applies += m.msg.uwMsgID == AUD_MSG_APA_SET_ALL_PARAM ? 1u : 0u;
        }
    }
    ASSERT_EQ(applies, kSwitches + 1u);
    // A frame sent after the last apply is processed after it: the task's queue keeps the order.
    SendFrame();
    ASSERT_TRUE(Processed(2u + kFrames));
    AudApaParamRecord handed;
    std::memset(&handed, 0, sizeof(handed));
    ASSERT_EQ(Hook<int (*)(uint32_t, AudApaParamRecord *)>("ApaTestLastRecord")(APA_CMD_SET_PARAMS, &handed), 1);
    EXPECT_EQ(handed.resSwitch, 1u);
    StopTask();
    EXPECT_EQ(AudApaGetParam()->resSwitch, 1u);
}

}  // namespace
