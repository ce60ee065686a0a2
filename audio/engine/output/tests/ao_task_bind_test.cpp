// The output task AUDAO on the real bus with a test output HAL loaded by name; here the binding of
// the test output HAL: its callback table, its log lines, the terminal type that starts it, the
// port list it gives the device monitor and the quit with the library already stopped.
#include "ao_task_test_util.h"

using namespace aotask;

namespace {

TEST_F(AoTask, BindsTheHalInOrderAndHandsTheWholeTableByAddress)
{
    Hal &hal = Start(false);
    const std::vector<std::pair<uint32_t, uint32_t>> want = {{0u, 0xFFFFFFFFu}, {10u, 1u}, {48u, 0u}, {47u, 0u}};
    EXPECT_EQ(hal.Cmds(), want);
    EXPECT_EQ(hal.Fn<uint32_t (*)(void)>("TestHaoSco")(), 1u);
    AoAdaptCallbackTable t = {};
    ASSERT_EQ(hal.Fn<uint32_t (*)(AoAdaptCallbackTable *)>("TestHaoTable")(&t), 1u);
    EXPECT_EQ(t.getDataFunc, &AudFillOutput);
    EXPECT_EQ(t.setMatrixMapFunc, &AudSetMatrixMap);
    EXPECT_EQ(t.setAOInfoFunc, &AudAoSetAoInfo);
    EXPECT_EQ(t.setOutputMapUsedFunc, &AudAoSetOutPortMap);
    EXPECT_EQ(t.setOutputMapEnableFunc, &AudAoSetOutPortUsed);
    EXPECT_EQ(t.getProcTimesFunc, &AudAoGetProcTimes);
    EXPECT_EQ(t.driveFunc, &AudAoDriveSemPost);
    EXPECT_NE(t.logFunc, nullptr);
    EXPECT_EQ(t.initFarrowFilterFunc, &AudAoInitFarrow);
    EXPECT_EQ(t.farrowFilterFunc, &AudAoFarrowFilter);
    EXPECT_EQ(t.sendToMasterFunc, &AudAoSendDataToMasterCpu);
    EXPECT_EQ(t.portSupportFunc, &AudsSetPortSupportList);
    EXPECT_EQ(t.virtualIOStreamFunc, &AudAoVirtualIoStream);
    EXPECT_EQ(t.setDirectEqCurveFunc, &AudSetDirectEqCurve);
    EXPECT_EQ(t.reserved17, nullptr);
    EXPECT_EQ(t.reserved20, nullptr);
    // The last slots arrive too: the library copies the table by its size, not a 32-bit figure.
    EXPECT_EQ(t.outputAllowedFunc, &AudAoIsUltraSending);
    EXPECT_NE(t.capDataFunc, nullptr);
}

// The library's log lines: every one into the engine's log at the info level; one the library
// gives a level also to the engine manager at that level, under the library's line.
TEST_F(AoTask, TheLibrarysLogLinesReachTheEngineLogAndLeveledOnesTheManager)
{
    Hal &hal = Start(false);
    AoAdaptCallbackTable t = {};
    ASSERT_EQ(hal.Fn<uint32_t (*)(AoAdaptCallbackTable *)>("TestHaoTable")(&t), 1u);
    ASSERT_NE(t.logFunc, nullptr);
    (void)mctrl_.Take();
    audtest::ClearLog();
    t.logFunc(0, "/hal/ao_play.cpp", 17, "plain line %d", 1);
    t.logFunc(3, "/hal/ao_dev_event.cpp", 42, "leveled %s", "line");
    int plain = 0, leveled = 0;
    for (const audtest::LogLine &l : audtest::LogLines()) {
        if (l.module == "Auds" && l.level == AUDM_LOG_LEVEL_INFO) {
            plain += l.text == "plain line 1";
            leveled += l.text == "leveled line";
        }
    }
    EXPECT_EQ(plain, 1);
    EXPECT_EQ(leveled, 1);
    // Other reports of the task may reach the manager first: the record is waited for itself.
    int records = 0;
    for (int waits = 0; records == 0 && waits < 8 && mctrl_.WaitCount(1u); ++waits) {
        for (const audtest::Received &r : mctrl_.Take()) {
            if (r.msg.uwMsgID != AUDS_MSG_SLAVE_LOG || r.data.size() < sizeof(AudSlaveLogRecord)) {
                continue;
            }
            AudSlaveLogRecord rec;
            std::memcpy(&rec, r.data.data(), sizeof(rec));
            rec.text[sizeof(rec.text) - 1u] = '\0';
            EXPECT_EQ(std::strstr(rec.text, "plain line"), nullptr);
            if (std::strstr(rec.text, "leveled line") != nullptr) {
                ++records;
                EXPECT_EQ(rec.level, 3);
                EXPECT_EQ(rec.line, 42);
            }
        }
    }
    EXPECT_EQ(records, 1);
}

TEST_F(AoTask, QuitWithTheHalAlreadyStoppedJoinsTheDriverThread)
{
    Hal &hal = Start();
    hal.Run(2u);
    hal.StopPlay();  // no tick will come any more
    ASSERT_EQ(ToAo(TASKIDX_AUDCTRL, 1001u), 0u);
    for (bool acked = false; !acked;) {
        ASSERT_TRUE(ctrl_.WaitCount(1));
        for (const audtest::Received &r : ctrl_.Take()) {
            acked = acked || (r.msg.uwMsgID == AUD_MSG_QUIT_ACK && r.msg.sdwParam1 == 5);
        }
    }
    EXPECT_EQ(AudAoDriverRunning(), 1u);
    Stop();  // the entry returns only after the driver thread was joined
    EXPECT_EQ(AudAoDriverRunning(), 0u);
}

// The terminal type starts the library (its processor record, then the configuration folder)
// and opens the far-end mix; the working format goes to the library as 8 ms at 48 kHz only.
TEST_F(AoTask, TheTerminalTypeStartsTheHalAndOpensTheReceiveGain)
{
    Hal &hal = Start(false);
    EXPECT_EQ(AudAoGetRcvGain(), 0);
    // Decode-site audio is silent until the terminal type.
    const uint32_t decL = AUD_INPUT_E_DEC01_L;
    ASSERT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_L, &decL, 1u, 1u), 0u);
    PostDecodeFrame(1u, Ramp(100), Ramp(100));
    hal.Run(1u);
    EXPECT_EQ(hal.Last(AUD_OUTPUT_E_MAINOUT_L), std::vector<int16_t>(kFrame, 0));
    const size_t bound = hal.Cmds().size();
    ASSERT_EQ(ToAo(TASKIDX_AUDCTRL, 1011u, 3, 0), 0u);  // 32 kHz: refused, nothing sent
    ASSERT_EQ(ToAo(TASKIDX_AUDCTRL, 1011u, 5, 0), 0u);
    ASSERT_EQ(ToAo(TASKIDX_AUDCTRL, 1004u, 3), 0u);
    Sync();
    EXPECT_EQ(AudAoGetRcvGain(), 8192);
    std::vector<uint32_t> after;
    const std::vector<std::pair<uint32_t, uint32_t>> cmds = hal.Cmds();
    for (size_t i = bound; i < cmds.size(); ++i) {
        after.push_back(cmds[i].first);
    }
    EXPECT_EQ(after, (std::vector<uint32_t>{24u, 25u, 2u, 3u}));
    EXPECT_EQ(cmds[bound].second, 8u);
    EXPECT_EQ(cmds[bound + 1u].second, 5u);
    PostDecodeFrame(1u, Ramp(100), Ramp(100));
    hal.Run(1u);
    EXPECT_EQ(hal.Last(AUD_OUTPUT_E_MAINOUT_L), Ramp(100));
}

// The library's list of supported ports, published once, starts the device monitor: one data
// message with four bytes per port. Without a list nothing is sent and the failure is logged.
TEST_F(AoTask, TheLibrarysPortListGoesToTheDeviceMonitor)
{
    RecordingTask monit{"AUDMONIT", 64};
    ASSERT_EQ(monit.RegResult(), 0u);
    monit.Start();
    Hal &hal = Start();
    const AoAdaptCallbackTable table = TableOf(hal);
    ASSERT_NE(table.portSupportFunc, nullptr);
    AudmDevCapsClear();
    audm_caps::AppendSupportedPort(3u);
    audm_caps::AppendSupportedPort(20u);
    table.portSupportFunc();
    ASSERT_TRUE(monit.WaitCount(1));
    const std::vector<audtest::Received> got = monit.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg.uwMsgID, 1239u);
    EXPECT_EQ(got[0].msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDAO));
    ASSERT_EQ(got[0].data.size(), 8u);
    uint32_t ports[2] = {};
    std::memcpy(ports, got[0].data.data(), sizeof(ports));
    EXPECT_EQ(ports[0], 3u);
    EXPECT_EQ(ports[1], 20u);
    AudmDevCapsClear();
    audtest::ClearLog();
    table.portSupportFunc();
    EXPECT_EQ(CountLog("Send massage to MONIT task Failed!"), 1u);
    monit.Stop();
}

}  // namespace
