// The client's output requests through the real control task and the scripted engine: output
// modes refused, kept or forwarded with the main level re-applied; the output gain by port; the
// main output's capabilities answered by the engine, from the cache, or on the device path.
#include <gtest/gtest.h>

#include <cstring>

#include "control/audio_engine_events.h"
#include "service_env.h"
#include "service_tasks.h"

namespace audsvc {
namespace {

class OutputMsgs : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetSoftType(1);
        AudResetMainOutModel();
        AudioCtrlRecorderCreate();
        ctrl_.reset(new vyra::test::BusTask("AUDIOCTRL", 256, AudioCtrlMsgHandler));
        ASSERT_EQ(ctrl_->RegResult(), OS_MSG_OK);
    }
    void TearDown() override
    {
        ctrl_.reset();
        AudioCtrlRecorderDestroy();
        SetSoftType(1);
        AudResetMainOutModel();
    }
    static void SetSoftType(int32_t type) { UseSoftType(type); }
    std::unique_ptr<vyra::test::BusTask> ctrl_;
};

TEST_F(OutputMsgs, OutputModeTable)
{
    AudSetMainOutVolume(0, 9);
    struct Case {
        const char *name;
        int32_t type;
        int32_t port;
        bool forwarded;
    };
    const Case cases[] = {
        {"type 6 refused", 6, 0, false},
        {"negative port refused", 1, -1, false},
        {"Bluetooth kept here", 5, 3, false},
        {"speaker forwarded, level re-applied", 2, 0, true},
    };
    const uint32_t modeCmd = AudSerMsg2IAEMsg(62);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptedEngineScript ok = ReadyScript();
        Engine().set(&ok);
        ASSERT_EQ(PostToCtrl(TASKIDX_API, Msg(62, 0, c.type, c.port)), 0u);
        DrainCtrl();
        const auto calls = EngineCalls();
        if (!c.forwarded) {
            EXPECT_TRUE(calls.empty());
            continue;
        }
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].cmd, modeCmd);
        EXPECT_EQ(calls[0].arg1, 2u);
        EXPECT_EQ(calls[1].cmd, 1503u);
        EXPECT_EQ(calls[1].arg1, 37u);
        EXPECT_EQ(calls[1].arg2, 9u);
    }
}

TEST_F(OutputMsgs, OutputGainByPortAlwaysForwarded)
{
    AudioSetSignalSourcePort(40);
    ASSERT_EQ(PostToCtrl(TASKIDX_API, Msg(37, 0, 3, 7)), 0u);
    DrainCtrl();
    EXPECT_EQ(AudGetMainOutVolume(0), 0);
    EXPECT_EQ(AudGetMainOutVolume(3), 7);
    EXPECT_EQ(AudGetIsVyraUISetVolume(), 1u);
    EXPECT_TRUE(AudioIsOpsSignalSource());
    ASSERT_EQ(PostToCtrl(TASKIDX_API, Msg(37, 0, 0, 11)), 0u);
    DrainCtrl();
    EXPECT_EQ(AudGetMainOutVolume(0), 11);
    EXPECT_EQ(EngineCallsTo(AudSerMsg2IAEMsg(37)), 2u);
    // Only the device path tells the engine the main level with the mute.
    EXPECT_EQ(EngineCallsTo(1566), 0u);
    SetSoftType(3);
    AudSetMainOutMute(1);
    ASSERT_EQ(PostToCtrl(TASKIDX_API, Msg(37, 0, 0, 4)), 0u);
    DrainCtrl();
    bool seen = false;
    for (const auto &c : EngineCalls()) {
        if (c.cmd == 1566u) {
            seen = true;
            EXPECT_EQ(c.arg1, 4u);
            EXPECT_EQ(c.arg2, 1u);
        }
    }
    EXPECT_TRUE(seen);
}

TEST_F(OutputMsgs, MainOutputCapabilitiesFromEngineCacheOrDevicePath)
{
    // Not cached: the engine answers, and is asked to report the capabilities.
    ScriptedEngineScript s = ReadyScript();
    s.replyLen = 6;
    memcpy(s.reply, "engine", 6);
    Engine().set(&s);
    Reply fromEngine = Ask(Msg(40, 0, 5, 0));
    EXPECT_EQ(std::string(fromEngine.data.begin(), fromEngine.data.end()), "engine");
    // The report is asked for after the answer went back: awaited, not read at once.
    EXPECT_TRUE(vyra::test::WaitFor([] { return EngineCallsTo(1558) == 1u; }));
    // Other queries are always the engine's.
    Engine().set(&s);
    Reply other = Ask(Msg(40, 0, 5, 1));
    EXPECT_EQ(other.data.size(), 6u);
    EXPECT_EQ(EngineCallsTo(1558), 0u);
    // Cached from the engine's report for port 0: answered here.
    std::vector<uint8_t> caps(AUD_MAIN_OUT_CAPS_LEN, 0);
    caps[AUD_MAIN_OUT_CAPS_LEVEL_AT] = 6;
    AudIaeEventCopy ev{13, 0, 0, 0, caps.data(), AUD_MAIN_OUT_CAPS_LEN};
    AudOnIAEEvent(&ev);
    Engine().set(&s);
    Reply cached = Ask(Msg(40, 0, 5, 0));
    ASSERT_EQ(cached.data.size(), AUD_MAIN_OUT_CAPS_LEN);
    EXPECT_EQ(cached.data[AUD_MAIN_OUT_CAPS_LEVEL_AT], 6u);
    EXPECT_TRUE(EngineCalls().empty());
    // The device path answers the model's mute and level.
    SetSoftType(3);
    AudSetMainOutMute(1);
    AudSetMainOutVolume(0, 13);
    Reply device = Ask(Msg(40, 0, 5, 0));
    ASSERT_EQ(device.data.size(), AUD_MAIN_OUT_CAPS_LEN);
    EXPECT_EQ(device.data[AUD_MAIN_OUT_CAPS_MUTE_AT], 1u);
    EXPECT_EQ(device.data[AUD_MAIN_OUT_CAPS_LEVEL_AT], 13u);
}

}  // namespace
}  // namespace audsvc

namespace audsvc {
namespace {

// The start-up sound through the real control task: forwarded unless the device path holds the
// play request back until the device layer has finished its start (never on this platform);
// the replay timer plays it through the timer manager.
TEST_F(OutputMsgs, StartUpSoundHeldBackOnTheDevicePathAndReplayedByTheTimer)
{
    AudResetStartUpSound();
    const uint32_t playCmd = AudSerMsg2IAEMsg(14);
    const uint32_t flashCmd = AudSerMsg2IAEMsg(2);
    // Another path plays at once.
    ASSERT_EQ(PostToCtrl(TASKIDX_API, Msg(14, 0, 10, 0)), 0u);
    DrainCtrl();
    EXPECT_EQ(EngineCallsTo(playCmd), 1u);
    EXPECT_EQ(AudStartUpSoundNeedPlay(), 0u);

    SetSoftType(3);
    const uint32_t shortInfo = 10u;
    ASSERT_EQ(PostToCtrl(TASKIDX_API, Msg(2, 0, reinterpret_cast<intptr_t>(&shortInfo), 3), 1u), 0u);
    DrainCtrl();
    EXPECT_EQ(EngineCallsTo(flashCmd), 1u);
    EXPECT_TRUE(TraceHas("Set LoadSysStartCompound, fileInfoPtr is null"));
    EXPECT_EQ(AudStartUpSoundLoaded(), 0u);
    const uint32_t info[4] = {10u, 1u, 2u, 3u};
    ASSERT_EQ(PostToCtrl(TASKIDX_API, Msg(2, 0, reinterpret_cast<intptr_t>(info), sizeof(info)), 1u), 0u);
    DrainCtrl();
    EXPECT_EQ(EngineCallsTo(flashCmd), 2u);
    EXPECT_EQ(EngineCalls().back().extLen, sizeof(info));  // the block travels with the forward
    EXPECT_EQ(AudStartUpSoundLoaded(), 1u);

    // Loaded, but the device layer has not finished: held back. Another sound goes on.
    ASSERT_EQ(PostToCtrl(TASKIDX_API, Msg(14, 0, 10, 0)), 0u);
    ASSERT_EQ(PostToCtrl(TASKIDX_API, Msg(14, 0, 3, 0)), 0u);
    DrainCtrl();
    ASSERT_EQ(EngineCallsTo(playCmd), 1u);
    EXPECT_EQ(EngineCalls().back().arg1, 3u);
    EXPECT_EQ(AudStartUpSoundNeedPlay(), 1u);
    AudPlayStartUpCompound();
    EXPECT_TRUE(TraceHas("g_needPlaySysStartupCompound[1]"));
    EXPECT_EQ(AudStartUpSoundNeedPlay(), 1u);

    const size_t before = EngineCallsTo(1508u);
    AudRePlayStartUpCompoundTimer();
    ASSERT_TRUE(vyra::test::WaitFor([&] { return EngineCallsTo(1508u) > before; }, 60000));
    const auto calls = EngineCalls();
    EXPECT_EQ(calls.back().cmd, 1508u);
    EXPECT_EQ(calls.back().arg1, 10u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return TraceHas("RePlay StartUpCompd, ret[0]"); }));
    AudResetStartUpSound();
}

}  // namespace
}  // namespace audsvc

namespace audsvc {
namespace {

// The room device's volume and mute as the client's requests, posted to the control task (a
// recording one): the volume only off the device path.
TEST(QuillonVolume, PostedToTheControlTaskAsClientRequests)
{
    CtrlInbox().Clear();
    std::unique_ptr<vyra::test::BusTask> ctrl(new vyra::test::BusTask("AUDIOCTRL", 256, RecordCtrl));
    ASSERT_EQ(ctrl->RegResult(), OS_MSG_OK);
    UseSoftType(1);
    AudSetQuillonVolume(9);
    AudSetQuillonMute(1);
    UseSoftType(3);
    AudSetQuillonVolume(4);
    AudSetQuillonMute(0);
    ASSERT_TRUE(vyra::test::WaitFor([] { return CtrlInbox().Count(AUD_SER_MSG_LOCAL_SPK_QUIET) == 2u; }));
    UseSoftType(1);
    std::lock_guard<std::mutex> lock(CtrlInbox().mu);
    const std::vector<AudSerMsg> &got = CtrlInbox().msgs;
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].uwMsgID, AUD_SER_MSG_OUTPUT_GAIN);
    EXPECT_EQ(got[0].udwTaskID, TASKIDX_API);
    EXPECT_EQ(got[0].sdwParam1, 37);
    EXPECT_EQ(got[0].sdwParam2, 9);
    EXPECT_EQ(got[1].uwMsgID, AUD_SER_MSG_LOCAL_SPK_QUIET);
    EXPECT_EQ(got[1].sdwParam1, 1);
    EXPECT_EQ(got[2].uwMsgID, AUD_SER_MSG_LOCAL_SPK_QUIET);
    EXPECT_EQ(got[2].sdwParam1, 0);
}

}  // namespace
}  // namespace audsvc
