// The output task AUDAO on the real bus with a test output HAL loaded by name; here the plug-in
// PC: its USB-audio stream state, its stream to the master output task and its silent backed-up
// queues.
#include "ao_task_test_util.h"

using namespace aotask;

namespace {

// The USB-audio stream state opens and closes the plug-in PC's left output (its map and used
// flags) and is logged only when it changes.
TEST_F(AoTask, TheUsbAudioStreamStateOpensThePlugInPcOutput)
{
    (void)Start();
    audtest::ClearLog();
    constexpr uint32_t kOpsL = 33u;
    EXPECT_EQ(AudAoGetOutPortMap(kOpsL), 0u);
    for (intptr_t state : {1, 1, 0}) {
        EXPECT_EQ(ToAo(TASKIDX_AUDCTRL, 1253u, state), 0u);
        Sync();
        EXPECT_EQ(AudAoGetOutPortMap(kOpsL), static_cast<uint32_t>(state));
        EXPECT_EQ(AudAoGetOutPortUsed(kOpsL), static_cast<uint32_t>(state));
    }
    EXPECT_EQ(CountLog("Ao Rcv stream state, Status[0 -> 1]"), 1u);
    EXPECT_EQ(CountLog("Ao Rcv stream state, Status[1 -> 0]"), 1u);
    AudAoUacStreamInfo info = {};
    AudGetUacStreamInfo(&info);
    EXPECT_EQ(info.stateReceived, 1u);
    EXPECT_EQ(info.streamState, 0u);
}

// The plug-in PC stream written to the virtual device travels to the master output task only
// while its permission, the wake state, its plug, its stream and its device type's switch are
// all on; each frame carries the next sequence number, so none is counted lost.
TEST_F(AoTask, ThePlugInPcStreamTravelsOnlyWhileEveryOneOfItsSwitchesIsOn)
{
    AudmDevCapsClear();
    auto ops = std::make_unique<AudmDevCapacity>();
    std::memset(ops.get(), 0, sizeof(AudmDevCapacity));
    ops->portId = 0xBB000044u;
    ops->dev = 4u;  // the plug-in PC's output device type
    std::snprintf(ops->devName, sizeof(ops->devName), "%s", "ops");
    ASSERT_NE(AudmAddOutDeviceCapacity(ops.get()), 0u);
    Hal &hal = Start();
    const AoAdaptCallbackTable table = TableOf(hal);
    ASSERT_NE(table.virtualIOStreamFunc, nullptr);
    OpenPort(31u, Q_AO_OUT_UAC_L_F);
    struct Switch {
        const char *name;
        uint16_t id;
        intptr_t p1;
        int32_t p2;
    };
    const Switch switches[] = {
        {"permission", 1226u, 1, 0},
        {"plug", 1247u, 1, 0},
        {"stream", 1253u, 1, 0},
        {"device type", 1249u, static_cast<intptr_t>(0xBB000044u), 1},
    };
    std::vector<int16_t> interleaved(480);
    for (uint32_t i = 0; i < 480u; ++i) {
        interleaved[i] = static_cast<int16_t>(300 + static_cast<int>(i));
    }
    uint32_t sent = 0u;
    for (size_t on = 0; on <= 4u; ++on) {
        SCOPED_TRACE(on);
        if (on > 0u) {
            const Switch &sw = switches[on - 1u];
            EXPECT_EQ(ToAo(TASKIDX_AUDCTRL, sw.id, sw.p1, sw.p2), 0u) << sw.name;
        }
        Sync();
        // Another stream type is not the plug-in PC's.
        table.virtualIOStreamFunc(15u, interleaved.data(), 2u, 240u);
        table.virtualIOStreamFunc(16u, interleaved.data(), 2u, 240u);
        sent += on == 4u ? 1u : 0u;
        Sync();
        AudAoFrameStats st = {};
        AudAoGetFrameStats(&st);
        EXPECT_EQ(st.uacDataRcvCount, sent);
    }
    // Asleep, nothing goes.
    EXPECT_EQ(ToAo(TASKIDX_AUDCTRL, 1005u, 1), 0u);
    Sync();
    table.virtualIOStreamFunc(16u, interleaved.data(), 2u, 240u);
    EXPECT_EQ(ToAo(TASKIDX_AUDCTRL, 1005u, 0), 0u);
    Sync();
    (void)AcmQueClear(Mgr(), Q_AO_OUT_UAC_L_F, __FILE__, __LINE__);
    table.virtualIOStreamFunc(16u, interleaved.data(), 2u, 240u);
    Sync();
    AudAoFrameStats st = {};
    AudAoGetFrameStats(&st);
    EXPECT_EQ(st.uacDataRcvCount, 2u);
    EXPECT_EQ(st.lastSequence, 1u);
    EXPECT_EQ(st.rcvDataContFailedCnt, 0u);
    EXPECT_EQ(st.rcvDataBadFixedCnt, 0u);
    EXPECT_EQ(ReadPort(31u), std::vector<int16_t>(interleaved.begin(), interleaved.begin() + kFrame));
    AudAoUacStreamInfo info = {};
    AudGetUacStreamInfo(&info);
    EXPECT_EQ(info.uacDataSendCount, 2u);
    EXPECT_EQ(info.streamState, 1u);
    AudmDevCapsClear();
}

// A plug-in PC sending silence while its USB-audio queues back up: after 1000 silent frames the
// queues are emptied whenever they hold more than 4; a frame with sound starts the count anew.
TEST_F(AoTask, ASilentPlugInPcEmptiesItsBackedUpQueues)
{
    OpenPort(31u, Q_AO_OUT_UAC_L_F);
    OpenPort(32u, Q_AO_OUT_UAC_R_F);
    uint32_t seq = 0u;
    auto send = [&](int16_t l, int16_t r) {
        std::vector<uint8_t> f = OpsFrame(seq++, AUDAO_OPS_MARKER, l, r);
        ASSERT_EQ(AudAoRcvSoftData(f.data(), static_cast<uint32_t>(f.size())), 0u);
    };
    // 1000 silent frames never clear, however full the queues (16 is the queues' own bound).
    for (uint32_t i = 0; i < 1000u; ++i) {
        send(0, 0);
    }
    AudAoFrameStats st = {};
    AudAoGetFrameStats(&st);
    EXPECT_EQ(st.CleanUacDataCnt, 0u);
    EXPECT_GT(Waiting(Q_AO_OUT_UAC_L_F), 4u);
    // The 1001st clears both.
    send(0, 0);
    AudAoGetFrameStats(&st);
    EXPECT_EQ(st.CleanUacDataCnt, 1u);
    EXPECT_EQ(Waiting(Q_AO_OUT_UAC_L_F), 0u);
    EXPECT_EQ(Waiting(Q_AO_OUT_UAC_R_F), 0u);
    // Then each time they grow past 4 again.
    for (uint32_t i = 0; i < 5u; ++i) {
        send(0, 0);
    }
    AudAoGetFrameStats(&st);
    EXPECT_EQ(st.CleanUacDataCnt, 2u);
    // Sound on either side starts the count again: the backlog stays.
    send(3000, 0);
    for (uint32_t i = 0; i < 10u; ++i) {
        send(0, 0);
    }
    AudAoGetFrameStats(&st);
    EXPECT_EQ(st.CleanUacDataCnt, 2u);
    EXPECT_EQ(Waiting(Q_AO_OUT_UAC_L_F), 11u);
    EXPECT_EQ(st.rcvDataContFailedCnt, 0u);
}

}  // namespace
