// The automixer debug commands through IAEDebug: the dereverberation message at a stand-in
// AUDCTRL on the real bus, the state report's refusal, and the AGC parameters of a real AGC
// object written through a locked control entry while a stand-in automixer thread processes
// frames with it under the same lock, and through the real automixer's own entry while it
// processes frames.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "agc_api.h"
#include "am_test_rig.h"
#include "aud_dbg.h"
#include "aud_msg_ids.h"
#include "audm_ready.h"
#include "auds_aimix.h"
#include "auds_automixer.h"
#include "engine_bus.h"
#include "debug_cmd_run.h"
#include "iae_api.h"
#include "xml_env.h"

namespace {

using audtest::Received;
using audtest::RecordingTask;

using Out = audtest::DebugRun;

Out Dbg(const std::string &name, std::vector<std::string> args)
{
    return audtest::RunDebug(6u, name, std::move(args));
}

// The stand-in automixer: its AGC object, the lock its processing and its control entry share.
std::mutex g_agcMu;
void *g_agc = nullptr;
uint32_t StandInControl(uint32_t command, AgcStatus *status)
{
    std::lock_guard<std::mutex> lock(g_agcMu);
    return AgcControl(g_agc, command, status);
}

class MixCmds : public ::testing::Test {
protected:
    void SetUp() override { AudmSetEngineReady(1u); }
    void TearDown() override
    {
        AudDbgSetAmAgcControl(nullptr);
        AudmSetEngineReady(0u);
    }
};

TEST_F(MixCmds, DereverberationReachesTheControlTaskAndTheReportRefusesArguments)
{
    RecordingTask ctrl("AUDCTRL", 64);
    ASSERT_EQ(ctrl.RegResult(), 0u);
    ctrl.Start();
    Out o = Dbg("SetDereverbParam", {"5"});
    EXPECT_EQ(o.rc, -1);
    EXPECT_EQ(o.All(), "invalid param\r\n");
    for (int level : {4, 0}) {
        o = Dbg("SetDereverbParam", {std::to_string(level)});
        EXPECT_EQ(o.rc, 0);
        EXPECT_EQ(o.All(), "Send Set AEC Msg successfully.\r\n");
        ASSERT_TRUE(ctrl.WaitCount(1u));
        const std::vector<Received> got = ctrl.Take();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].msg.uwMsgID, 2034u);
        EXPECT_EQ(got[0].msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDMCTRL));
        EXPECT_EQ(got[0].msg.sdwParam1, level);
        EXPECT_EQ(got[0].msg.sdwParam2, 0);
    }
    ctrl.Stop();
    o = Dbg("SetDereverbParam", {"1"});
    EXPECT_EQ(o.rc, 0) << "a failed send still gives 0";
    EXPECT_EQ(o.All(), "Send Set AEC Msg failed.\r\n");
    o = Dbg("GetAMTaskInfo", {"x"});
    EXPECT_EQ(o.rc, 1);
    EXPECT_EQ(o.All(), "param err\r\n");
    // The automixer's own context: what it holds is what the report prints.
    AudAMTaskCtx *am = AudAMGetCtx();
    am->TerminalID.store(0x12u);
    am->ulMicArrayNum = 3u;
    o = Dbg("GetAMTaskInfo", {});
    am->TerminalID.store(0u);
    am->ulMicArrayNum = 0u;
    EXPECT_EQ(o.rc, 0);
    ASSERT_EQ(o.replies.size(), 1u);
    EXPECT_EQ(o.All().rfind("\r\n---------------------AM Task Info-------------\r\nTerminalID\t:[0x12]\r\n", 0), 0u)
        << o.All();
    EXPECT_NE(o.All().find("\r\nulMicArrayNum\t:3\r\n"), std::string::npos);
    EXPECT_NE(o.All().find("\r\n---------------------AM FAGC Info-------------\r\n"), std::string::npos);
    EXPECT_NE(o.All().find("******************for Vad Notify*************\r\nvadReportCount\t:"), std::string::npos);
}

TEST_F(MixCmds, AgcParametersChangeUnderTheLockWhileFramesAreProcessed)
{
    uint32_t size = 0;
    ASSERT_EQ(AgcGetMemSize(AGC_RATE_48K, 2u, &size), AGC_OK);
    AgcCreateParam p = {size, 384u, 2u, nullptr, AGC_RATE_48K, AGC_MEM_SELF};
    uint32_t err = 0;
    g_agc = AgcCreate(&p, &err);
    ASSERT_NE(g_agc, nullptr) << err;
    AudDbgSetAmAgcControl(StandInControl);
    std::atomic<bool> done{false};
    std::atomic<uint32_t> frames{0u};
    std::thread am([&] {
        std::vector<int16_t> in(768), out(768);
        for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<int16_t>((i * 37) % 2000 - 1000);
        while (!done.load()) {
            {
                std::lock_guard<std::mutex> lock(g_agcMu);
                (void)AgcProcess(g_agc, in.data(), 768u, out.data());
            }
            frames.fetch_add(1u);
            std::this_thread::yield();
        }
    });
    while (frames.load() == 0u) std::this_thread::yield();

    struct Row {
        std::vector<std::string> args;
    } const refused[] = {{{"100", "200", "300", "2"}}, {{"100", "200", "300", "2", "7"}}, {{"100", "200", "12x", "2", "3"}}};
    for (const Row &r : refused) {
        const Out o = Dbg("SetAMAgcParam", r.args);
        EXPECT_EQ(o.rc, -1);
        EXPECT_TRUE(o.replies.empty());
    }
    AgcStatus before = {};
    ASSERT_EQ(StandInControl(AGC_CMD_GET_STATUS, &before), AGC_OK);
    const Out o = Dbg("SetAMAgcParam", {"1000", "2000", "3000", "2", "3"});
    EXPECT_EQ(o.rc, 0);
    ASSERT_EQ(o.replies.size(), 1u);
    const std::string oldList = "---get old Agc Param----\r\nswEfftLevelMax: " + std::to_string(before.upperLevel) +
                                " \r\nswEfftLevelMin: " + std::to_string(before.lowerLevel) + " \r\n";
    EXPECT_EQ(o.All().rfind(oldList, 0), 0u) << o.All();
    EXPECT_NE(o.All().find("---get new Agc Param----\r\nswEfftLevelMax: 3000 \r\nswEfftLevelMin: 1000 \r\n"
                           "swEfftLevelMid: 2000 \r\nenMinGain: 2 \r\nenMaxGain: 3 \r\n"),
              std::string::npos)
        << o.All();
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(Dbg("SetAMAgcParam", {"100", "200", std::to_string(300 + i), "1", "2"}).rc, 0);
    }
    done.store(true);
    am.join();
    AgcStatus after = {};
    ASSERT_EQ(StandInControl(AGC_CMD_GET_STATUS, &after), AGC_OK);
    EXPECT_EQ(after.upperLevel, 349);
    EXPECT_EQ(after.maxGainIdx, 2u);
    // Without an automixer AGC the command lists what it could not read and still answers.
    AudDbgSetAmAgcControl(nullptr);
    EXPECT_EQ(Dbg("SetAMAgcParam", {"1", "2", "3", "0", "0"}).rc, 0);
    (void)AgcDelete(g_agc);
    g_agc = nullptr;
}

// The real automixer on the bus: it hands its conference AGC's control entry to the debug
// commands when it starts and takes it back when it stops.
class MixOnAm : public amtest::AmRig {
protected:
    void SetUp() override
    {
        amtest::AmRig::SetUp();
        AudmSetEngineReady(1u);
        LoadConfig("");
    }
    void TearDown() override
    {
        StopFeeder();
        amtest::AmRig::TearDown();
        AudmSetEngineReady(0u);
    }
    // Frames of the given channel count through the automixer until StopFeeder; the mixer's
    // output is taken as it comes so that the frame pool never runs dry.
    void StartFeeder(uint32_t channels)
    {
        done_.store(false);
        frames_.store(0u);
        feeder_ = std::thread([this, channels] {
            std::vector<int16_t> pcm(channels * 384u);
            for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>((i * 37) % 4000 - 2000);
            while (!done_.load()) {
                amtest::PostFrame(Q_APA_OUT_F, pcm, channels, 384u);
                Frame();
                (void)amtest::TakeFrame(Q_MIC_AI_MIX_F);
                frames_.fetch_add(1u);
            }
        });
    }
    void StopFeeder()
    {
        done_.store(true);
        if (feeder_.joinable()) {
            feeder_.join();
        }
    }
    // Waits until the automixer processed n more frames.
    bool MoreFrames(uint32_t n)
    {
        const uint32_t at = frames_.load();
        return amtest::WaitFor([&] { return frames_.load() >= at + n; });
    }
    std::atomic<bool> done_{false};
    std::atomic<uint32_t> frames_{0u};
    std::thread feeder_;
};

std::string AgcListing(const char *title, int max, int min, int mid, const std::string &minGain, int maxGain)
{
    return std::string(title) + "swEfftLevelMax: " + std::to_string(max) + " \r\nswEfftLevelMin: " +
           std::to_string(min) + " \r\nswEfftLevelMid: " + std::to_string(mid) + " \r\nenMinGain: " + minGain +
           " \r\nenMaxGain: " + std::to_string(maxGain) + " \r\n";
}

// The minimum-gain line of a listing (the glue leaves that setting at the object's own value).
std::string MinGainOf(const std::string &text)
{
    const std::string key = "enMinGain: ";
    const size_t at = text.find(key);
    return at == std::string::npos ? std::string() : text.substr(at + key.size(), text.find(' ', at + key.size()) - at - key.size());
}

TEST_F(MixOnAm, AgcParametersOfTheRealAutomixerWhileItProcessesFrames)
{
    StartAm();
    ASSERT_EQ(Ctrl(AUD_MSG_AGC_SET, 1), 0u);
    StartFeeder(1u);
    ASSERT_TRUE(MoreFrames(3u));

    // The mono 48 kHz conference instance as the glue set it up, then what the command wrote.
    Out o = Dbg("SetAMAgcParam", {"1000", "2000", "3000", "2", "5"});
    EXPECT_EQ(o.rc, 0);
    ASSERT_EQ(o.replies.size(), 1u);
    const std::string minGain = MinGainOf(o.All());
    ASSERT_FALSE(minGain.empty()) << o.All();
    EXPECT_EQ(o.All(), AgcListing("---get old Agc Param----\r\n", 16000, 12000, 14000, minGain, 3) +
                           AgcListing("---get new Agc Param----\r\n", 3000, 1000, 2000, "2", 5));
    // Writes keep coming while the frames run; each one finds the previous one in the object.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(MoreFrames(1u));
        const Out n = Dbg("SetAMAgcParam", {"1000", "2000", std::to_string(3001 + i), "1", "4"});
        EXPECT_EQ(n.rc, 0);
        const int prevMax = i == 0 ? 3000 : 3000 + i;
        const std::string prevMin = i == 0 ? "2" : "1";
        const int prevMaxGain = i == 0 ? 5 : 4;
        EXPECT_EQ(n.All(), AgcListing("---get old Agc Param----\r\n", prevMax, 1000, 2000, prevMin, prevMaxGain) +
                               AgcListing("---get new Agc Param----\r\n", 3001 + i, 1000, 2000, "1", 4));
    }
    // Levels the object refuses (upper below middle) leave it as it was, and the new listing says so.
    o = Dbg("SetAMAgcParam", {"1000", "2000", "1500", "0", "0"});
    EXPECT_EQ(o.rc, 0);
    EXPECT_NE(o.All().find(AgcListing("---get new Agc Param----\r\n", 3020, 1000, 2000, "0", 0)), std::string::npos)
        << o.All();
    StopFeeder();

    // In stereo the frames run through the stereo instance, which still has the glue's settings.
    ASSERT_EQ(Ctrl(AUD_MSG_3A_WORK_MODE, 1), 0u);
    StartFeeder(2u);
    ASSERT_TRUE(MoreFrames(3u));
    o = Dbg("SetAMAgcParam", {"500", "600", "700", "3", "6"});
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.All(), AgcListing("---get old Agc Param----\r\n", 16000, 12000, 14000, minGain, 3) +
                           AgcListing("---get new Agc Param----\r\n", 700, 500, 600, "3", 6));
    StopFeeder();

    // A stopped automixer takes its entry back: the command reaches no deleted object.
    StopAm();
    o = Dbg("SetAMAgcParam", {"500", "600", "700", "3", "6"});
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.All(), AgcListing("---get old Agc Param----\r\n", 0, 0, 0, "0", 0) +
                           AgcListing("---get new Agc Param----\r\n", 0, 0, 0, "0", 0));
}

// The input mixer's listing on mixers configured from the shipped file's section: first without
// out-ports (empty columns), then with twelve (the column width grows from index 10).
TEST_F(MixCmds, InputMixerListingFollowsItsConfiguredPorts)
{
    const std::string inports =
        "<aimix_port>"
        "<inport use=\"true\" portid=\"AUDIO_INPORT_AUTO_MIC\" queid=\"Q_MIC_AI_MIX_F\" port_name=\"am\" "
        "data_type=\"AUD_E_MIC_DATA\"/>"
        "<inport use=\"true\" portid=\"AUDIO_INPORT_TRS1\" queid=\"Q_TRS_AI_MIX_F\" port_name=\"trs\" "
        "data_type=\"AUD_E_LINEIN_DATA\"/>"
        "</aimix_port>";
    {
        vyra::test::TempDir dir;
        ASSERT_EQ(audtest::ReadXmlText(dir, amtest::Config("<aimix>" + inports + "<aimix_map/></aimix>")), 0);
        ASSERT_EQ(AudAIMixInit(), 0u);
    }
    Out o = Dbg("GetAIMixInfo", {});
    EXPECT_EQ(o.rc, 0);
    ASSERT_EQ(o.replies.size(), 3u);
    EXPECT_EQ(o.replies[0].rfind("************AI Mix Info************\r\nenMixOutChnNum       :[0x1]SINGLE \r\n"
                                 "MIC DelayNum(16ms)   :[0] \r\n",
                                 0),
              0u);
    EXPECT_EQ(o.replies[1], "************AI Mix Out Port Info************\r\n[Map Index - Out Port Enum ID]\n\r\n");
    const std::string head =
        "**---------------------AI Mix In Port Info----------------------------------------------**\r\n"
        "Index Use ID  PortName     QueId GetOk  GetFailed ";
    char row0[128];
    std::snprintf(row0, sizeof(row0), "%-5u %-3u %-3u %-12s %-5u %-6u %-9u ", 0u, 1u, 31u, "am", 0u + Q_MIC_AI_MIX_F, 0u, 0u);
    EXPECT_EQ(o.replies[2].rfind(head + "\r\n" + row0 + "\r\n", 0), 0u) << o.replies[2];

    std::string outports = "<aimix_map><outport id=\"AUDIO_OUTPORT_MAIN\" port_name=\"main\" stream=\"false\"/>"
                           "<outport id=\"AUDIO_OUTPORT_LOCAL_ALL\" port_name=\"all\" stream=\"false\"/>";
    for (int k = 1; k <= 10; ++k) {
        outports += "<outport id=\"AUDIO_OUTPORT_STREAM" + std::to_string(k) + "\" port_name=\"s" + std::to_string(k) +
                    "\" stream=\"true\"/>";
    }
    outports += "</aimix_map>";
    {
        vyra::test::TempDir dir;
        ASSERT_EQ(audtest::ReadXmlText(dir, amtest::Config("<aimix>" + inports + outports + "</aimix>")), 0);
        ASSERT_EQ(AudAIMixInit(), 0u);
    }
    ASSERT_EQ(AudAIMixSetMapEntry(AUDIO_INPORT_TRS1, AUDIO_OUTPORT_STREAM1 + 9u, 1u), 0);
    o = Dbg("GetAIMixInfo", {});
    EXPECT_EQ(o.rc, 0);
    ASSERT_EQ(o.replies.size(), 3u);
    EXPECT_NE(o.replies[1].find("[0  -  0]: main       [1  - 20]: all        "), std::string::npos) << o.replies[1];
    EXPECT_NE(o.replies[1].find("[4  - 29]: s3         \r\n[5  - 30]: s4"), std::string::npos) << o.replies[1];
    // Columns 0..9 two wide, 10 and 11 three wide; the microphone mixes into the main out-port,
    // the line-in into the tenth stream (column 11).
    EXPECT_NE(o.replies[2].find("GetFailed 0 1 2 3 4 5 6 7 8 9 10 11 \r\n"), std::string::npos) << o.replies[2];
    EXPECT_NE(o.replies[2].find(std::string(row0) + "X . . . . . . . . . .  .  \r\n"), std::string::npos)
        << o.replies[2];
    EXPECT_NE(o.replies[2].find(". . . . . . . . . . .  X  \r\n"), std::string::npos) << o.replies[2];

    o = Dbg("GetAIMixInfo", {"1"});
    EXPECT_EQ(o.rc, -1);
    EXPECT_EQ(o.All(), "invalid param\r\n");
}

TEST_F(MixCmds, FenceStatusAndUsbOutputReports)
{
    Out o = Dbg("GetAIMicarraySwitchInfo", {"x"});
    EXPECT_EQ(o.rc, 1);
    EXPECT_TRUE(o.replies.empty());
    AudAMTaskCtx *am = AudAMGetCtx();
    ASSERT_NE(am, nullptr);
    am->ulMicArrayNum = 2u;
    am->isEncoding = 1u;
    am->AMWorkMode.store(1u);
    am->uacOutInsert = 1u;
    am->uacOutSampleRate = 5u;
    am->uacOutSampleNum = 480u;
    am->uacGainLevel = -3;
    am->opsPermSwitch = 12u;
    o = Dbg("GetAIMicarraySwitchInfo", {});
    EXPECT_EQ(o.rc, 0);
    ASSERT_EQ(o.replies.size(), 1u);
    EXPECT_EQ(o.replies[0].rfind("-------------------------Fence Status---------------------\r\n"
                                 "| isFenceLimit         : 1\n| Fence Grade          : ",
                                 0),
              0u)
        << o.replies[0];
    EXPECT_NE(o.replies[0].find("| BrisaInsert          : 1\n"), std::string::npos);
    EXPECT_NE(o.replies[0].find("| StereoMode           : 1\n"), std::string::npos);
    EXPECT_NE(o.replies[0].find("| CirCle Suport        : 1\n"), std::string::npos);

    o = Dbg("GetUacOutCfgInfo", {"1"});
    EXPECT_EQ(o.rc, -1);
    EXPECT_EQ(o.All(), "invalid param\r\n");
    o = Dbg("GetUacOutCfgInfo", {});
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.All(),
              "************UAC OUT CFG INFO IN AM************\r\nuacOutInsert:        0x1\r\n"
              "uacOutLeftEnable:        0x0\r\nuacOutRightEnable:        0x0\r\nopsPermSwitch:        0x12\r\n"
              "uacOutSampleRate:   SAMPLE_RATE_48K\r\nuacOutSampleNum:    480\r\nuacGainLevel:    -3\r\n"
              "uacOutChannelFail:  0\r\nomUacGainVal:    0\r\n");
    am->ulMicArrayNum = 0u;
    am->isEncoding = 0u;
    am->AMWorkMode.store(0u);
    am->uacOutInsert = 0u;
    am->uacOutSampleRate = 0u;
    am->uacOutSampleNum = 0u;
    am->uacGainLevel = 0;
    am->opsPermSwitch = 0u;
}

}  // namespace
