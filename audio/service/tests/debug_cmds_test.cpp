// The debug commands through the recording debug-shell client (the product client's calls,
// keeping what they were given) put in the service's place of the client: the registration of
// the modules at start-up, every engine command forwarded by its own name to the scripted
// engine and one answered by the real engine, the local trace switches, the 3000-byte chunks,
// and the service's own commands with their argument tables.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "control/audio_engine_events.h"
#include "debug/audio_debug.h"
#include "registry/audio_layer_registry.h"
#include "service_env.h"
#include "streams/audio_stream.h"
#include "debug_shell.h"
#include "service_tasks.h"
#include "vyra_test_paths.h"
#include "vyra_test_ssh_recorder.h"
#include "vyra_test_wait.h"

namespace audsvc {
namespace dbgtest {

using namespace dbgshell;

// The scripted engine's debug record, in the library the service bound.
struct EngineDebug {
    ScriptedEngineDebugCallsFn calls = nullptr;
    ScriptedEngineDebugResetFn reset = nullptr;
};
EngineDebug BindEngineDebug()
{
    EngineDebug d;
    void *h = dlopen(vyra_test_path(SCRIPTED_ENGINE), RTLD_NOW | RTLD_NOLOAD);
    if (h != nullptr) {
        d.calls = reinterpret_cast<ScriptedEngineDebugCallsFn>(dlsym(h, "ScriptedEngineDebugCalls"));
        d.reset = reinterpret_cast<ScriptedEngineDebugResetFn>(dlsym(h, "ScriptedEngineDebugReset"));
    }
    return d;
}

std::vector<ScriptedEngineDebugCall> DebugCalls(const EngineDebug &d)
{
    std::vector<ScriptedEngineDebugCall> out(512);
    const uint32_t n = d.calls(out.data(), static_cast<uint32_t>(out.size()));
    out.resize(n < out.size() ? n : out.size());
    return out;
}

// The handler of a command in a table by name.
AudioDbgHandler Handler(AudioDbgCommandsFunc commands, const char *name)
{
    const VyraOmSshCmdEntry *table = nullptr;
    uint32_t count = 0;
    if (commands(&table, &count) != 0) {
        return nullptr;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (strcmp(table[i].cmdName, name) == 0) {
            return table[i].handler;
        }
    }
    return nullptr;
}

class DebugCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseRecordingShell();
        dbg_ = BindEngineDebug();
        ASSERT_TRUE(dbg_.calls != nullptr && dbg_.reset != nullptr);
        dbg_.reset(0u);
        const ScriptedEngineScript ok = ReadyScript();
        Engine().set(&ok);
        AudioInitSoftType();
        Engine().set(&ok);
    }
    void TearDown() override
    {
        for (uint32_t l = 0; l < 4u; ++l) {
            AudioSetTraceOn(l, 1u);
        }
        AudSvcSetSshFuns(nullptr);
    }
    EngineDebug dbg_;
};

TEST_F(DebugCommands, EveryEngineEntryForwardsItsOwnNameAndModule)
{
    uint32_t slots = 0;
    const AudioDebugModule *list = AudioGetDebugList(&slots);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(slots, 8u);
    EXPECT_EQ(AudioGetDebugList(nullptr), nullptr);
    const uint32_t wantCounts[8] = {0, 6, 4, 0, 3, 14, 137, 21};
    uint32_t forwarded = 0;
    uint32_t entries = 0;
    for (uint32_t type = 0; type < slots; ++type) {
        if (wantCounts[type] == 0u) {
            EXPECT_EQ(list[type].commands, nullptr) << type;
            continue;
        }
        const VyraOmSshCmdEntry *table = nullptr;
        uint32_t count = 0;
        ASSERT_EQ(list[type].commands(&table, &count), 0);
        ASSERT_EQ(count, wantCounts[type]) << list[type].name();
        EXPECT_EQ(list[type].commands(nullptr, &count), -1);
        for (uint32_t i = 0; i < count; ++i) {
            const VyraOmSshCmdEntry &e = table[i];
            ++entries;
            EXPECT_EQ(e.paramMax, 3u) << e.cmdName;
            EXPECT_EQ(e.cmdHelp[0], '\0') << e.cmdName;
            ASSERT_NE(e.example, nullptr);
            EXPECT_NE(std::string(e.example).find(e.cmdName), std::string::npos) << e.cmdName;
            // The trace switches check their arguments first; the forced HDMI output is the service's.
            if (strcmp(e.cmdName, "SetTrace") == 0 && type != 7u) {
                continue;
            }
            if (e.handler == AudioDbgSetHdmiForceOut) {
                EXPECT_EQ(type, 6u);
                continue;
            }
            dbg_.reset(0u);
            EXPECT_EQ(Call(e.handler, {}), 0) << e.cmdName;
            const auto calls = DebugCalls(dbg_);
            ASSERT_EQ(calls.size(), 1u) << list[type].name() << " " << e.cmdName;
            EXPECT_EQ(calls[0].moduleType, type);
            EXPECT_EQ(calls[0].index, 0u);
            EXPECT_STREQ(calls[0].name, e.cmdName);
            EXPECT_EQ(calls[0].argc, 0u);
            ++forwarded;
        }
    }
    EXPECT_EQ(entries, 185u);
    EXPECT_EQ(forwarded, 182u);
    // The second lookup by id.
    const char *const byId[] = {"Audm", "Audio", "AudMic", "AudHAI", "AudHAO"};
    for (uint32_t id = 0; id < 5u; ++id) {
        EXPECT_STREQ(GetTypeOfSsh(id), byId[id]);
    }
    EXPECT_EQ(GetTypeOfSsh(5u), nullptr);
    EXPECT_STREQ(GetNameOfFunc(1u, Handler(AudioDebugSlaveGetCommands, "GetJittInfo")), "GetJittInfo");
    EXPECT_EQ(GetNameOfFunc(0u, Handler(AudioDebugSlaveGetCommands, "GetJittInfo")), nullptr);
    EXPECT_EQ(GetNameOfFunc(9u, Handler(AudioDebugSlaveGetCommands, "GetJittInfo")), nullptr);
    // Arguments travel with the command.
    dbg_.reset(0u);
    EXPECT_EQ(Call(Handler(AudioDebugSlaveGetCommands, "CtrlFec"), {"3", "0", "1", "2"}), 0);
    const auto calls = DebugCalls(dbg_);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].argc, 4u);
    EXPECT_STREQ(calls[0].args, "3 0 1 2");
}

TEST_F(DebugCommands, CommandsOfNoTableReturnMinusOneWithoutTheEngine)
{
    const AudioDbgHandler orphans[] = {
        AudmDbgGetLayerInfo,   AudMicDbgSetRcvEnable,   AudMicDbgSetSendEnable, CallGcovFlush,
        AudDbgShowMiu,         AudDbgCapMaec,           AudDbgSetClosePlcTest,  AudDbgSetAORCAGain,
        AudDbgSetDigitAuxFollow, AudDbgSetUacInPlcSwitch, AudDbgSetAuxToRemote, AudDbgSetAuxLocalPlay,
    };
    for (AudioDbgHandler h : orphans) {
        EXPECT_EQ(Call(h, {"1"}), -1);
    }
    EXPECT_TRUE(DebugCalls(dbg_).empty());
    EXPECT_EQ(AudioDbgCmdToIAE(nullptr), -1);
    AudioDbgCmdReq req{};
    req.handler = AudDbgShowMiu;
    EXPECT_EQ(AudioDbgCmdToIAE(&req), -1);  // no table
    EXPECT_TRUE(DebugCalls(dbg_).empty());
}

TEST_F(DebugCommands, TraceSwitchArgumentTablesAndTheirEffects)
{
    struct Case {
        const char *name;
        AudioDbgHandler handler;
        std::vector<std::string> args;
        int result;
        bool forwarded;
        uint32_t traceOn[4];         // the service's switches after the command (all off before)
        int shellSwitch;             // -1: none asked for, else the switch asked for connection 7
        int proxy;                   // -1: no engine-proxy trace, else its (level << 8 | on)
    };
    const AudioDbgHandler audm = Handler(AudioDebugMasterGetCommands, "SetTrace");
    const AudioDbgHandler audio = Handler(AudioDebugSlaveGetCommands, "SetTrace");
    ASSERT_TRUE(audm != nullptr && audio != nullptr);
    const Case cases[] = {
        {"Audm level 3 on sets levels 0 to 2", audm, {"3", "on"}, 0, true, {1, 1, 1, 0}, 1, 0x301},
        {"Audm level 1 on", audm, {"1", "on"}, 0, true, {0, 1, 0, 0}, 1, 0x101},
        {"Audm off only tells the engine proxy", audm, {"2", "off"}, 0, true, {0, 0, 0, 0}, -1, 0x200},
        {"Audm level 4", audm, {"4", "on"}, 1, false, {0, 0, 0, 0}, -1, -1},
        {"Audm one argument", audm, {"1"}, 1, false, {0, 0, 0, 0}, -1, -1},
        {"Audm not on or off", audm, {"1", "yes"}, 1, false, {0, 0, 0, 0}, -1, -1},
        {"Audm level not a number", audm, {"1x", "on"}, 1, false, {0, 0, 0, 0}, -1, -1},
        {"Audio mode 3 on", audio, {"2", "3", "on"}, 0, true, {1, 1, 1, 0}, 1, -1},
        {"Audio mode 1 off", audio, {"2", "1", "off"}, 0, true, {0, 0, 0, 0}, 0, -1},
        {"Audio mode 0 on", audio, {"9", "0", "on"}, 0, true, {1, 0, 0, 0}, 1, -1},
        {"Audio two arguments", audio, {"2", "1"}, 1, false, {0, 0, 0, 0}, -1, -1},
        {"Audio type 10", audio, {"10", "1", "on"}, 1, false, {0, 0, 0, 0}, -1, -1},
        {"Audio mode 4", audio, {"1", "4", "on"}, 1, false, {0, 0, 0, 0}, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t l = 0; l < 4u; ++l) {
            AudioSetTraceOn(l, 0u);
        }
        Shell().Reset();
        dbg_.reset(0u);
        const ScriptedEngineScript ok = ReadyScript();
        Engine().set(&ok);
        EXPECT_EQ(Call(c.handler, c.args), c.result);
        for (uint32_t l = 0; l < 4u; ++l) {
            EXPECT_EQ(AudioGetTraceOn(l), c.traceOn[l]) << "level " << l;
        }
        const auto switches = Shell().Switches();
        if (c.shellSwitch < 0) {
            EXPECT_TRUE(switches.empty());
        } else {
            ASSERT_EQ(switches.size(), 1u);
            EXPECT_EQ(switches[0].first, kW1);
            EXPECT_EQ(switches[0].second, static_cast<uint32_t>(c.shellSwitch));
        }
        const auto engine = EngineCalls();
        if (c.proxy < 0) {
            EXPECT_EQ(EngineCallsTo(3502u), 0u);
        } else {
            ASSERT_EQ(engine.size(), 1u);
            EXPECT_EQ(engine[0].cmd, 3502u);
            EXPECT_EQ(engine[0].arg1, static_cast<uint32_t>(c.proxy) >> 8);
            EXPECT_EQ(engine[0].arg2, static_cast<uint32_t>(c.proxy) & 0xFFu);
        }
        const auto calls = DebugCalls(dbg_);
        if (c.forwarded) {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_STREQ(calls[0].name, "SetTrace");
            EXPECT_EQ(calls[0].argc, static_cast<uint32_t>(c.args.size()));
        } else {
            EXPECT_TRUE(calls.empty());
            const auto sent = Shell().Sends();
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].text, "Invalid param");  // 13 bytes, no terminating zero
        }
    }
}

TEST_F(DebugCommands, EngineAnswersGoOutInChunksOfThreeThousandBytes)
{
    const AudioDbgHandler heartbeat = Handler(AudioDebugMasterGetCommands, "GetHeartBeatInfo");
    ASSERT_NE(heartbeat, nullptr);
    dbg_.reset(7000u);
    EXPECT_EQ(Call(heartbeat, {}), 0);
    const auto parts = Shell().SendsTo(kW1, kW2);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].size(), 3000u);
    EXPECT_EQ(parts[1].size(), 3000u);
    EXPECT_EQ(parts[2].size(), 1001u);
    EXPECT_EQ(parts[2].back(), '\0');
    std::string want(7000u, ' ');
    for (uint32_t i = 0; i < 7000u; ++i) {
        want[i] = static_cast<char>('a' + i % 26u);
    }
    EXPECT_EQ(parts[0] + parts[1] + parts[2], want + std::string(1u, '\0'));
    // Exactly one chunk's worth, and nothing for nothing.
    Shell().Reset();
    AudioSendTextToSSH(kW1, kW2, want.data(), 3000u);
    AudioSendTextToSSH(kW1, kW2, want.data(), 0u);
    AudioSendTextToSSH(kW1, kW2, nullptr, 10u);
    OnIAEDebugRespond(nullptr, 0u, nullptr);
    ASSERT_EQ(Shell().Sends().size(), 1u);
    EXPECT_EQ(Shell().Sends()[0].text.size(), 3000u);
    // The device path sends nothing.
    UseSoftType(3);
    Shell().Reset();
    EXPECT_EQ(Call(heartbeat, {}), 0);
    EXPECT_TRUE(Shell().Sends().empty());
    UseSoftType(1);
}

// The service's own module with a recording "AUDIOCTRL": what the commands post to the control
// task and what they answer.
class ServiceDebugCommands : public DebugCommands {
protected:
    void SetUp() override
    {
        DebugCommands::SetUp();
        CtrlInbox().Clear();
        ctrl_.reset(new vyra::test::BusTask("AUDIOCTRL", 256, RecordCtrl));
        ASSERT_EQ(ctrl_->RegResult(), OS_MSG_OK);
    }
    void TearDown() override
    {
        ctrl_.reset();
        DebugCommands::TearDown();
    }
    // The messages the control task received, once count have arrived.
    std::vector<AudSerMsg> Received(size_t count)
    {
        EXPECT_TRUE(vyra::test::WaitFor([&] {
            std::lock_guard<std::mutex> lock(CtrlInbox().mu);
            return CtrlInbox().msgs.size() >= count;
        }));
        std::lock_guard<std::mutex> lock(CtrlInbox().mu);
        return CtrlInbox().msgs;
    }
    std::unique_ptr<vyra::test::BusTask> ctrl_;
};

TEST_F(ServiceDebugCommands, TheModuleAndItsArgumentTables)
{
    EXPECT_STREQ(AudSerDebugGetModuleName(), "AudSer");
    EXPECT_STREQ(AudSerDebugGetHelpInfo(), "AudSer help");
    const VyraOmSshCmdEntry *table = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(AudSerDebugGetCommands(&table, &count), 0);
    ASSERT_EQ(count, 9u);
    EXPECT_EQ(AudSerDebugGetCommands(&table, nullptr), -1);
    const char *const names[] = {"GetLayerInfo", "GetStreamTaskInfo", "SetOutputVol", "MemMonitor", "TraceMsgRec",
                                 "SetEncStreamGain", "SetoutPutMode", "SetLineInSend", "GetoutPutMode"};
    const AudioDbgHandler handlers[] = {AudSerDbgGetLayerInfo, AudSerDbgGetStreamtaskInfo, AudSerDbgSetOutputVol,
                                        AudSerDbgDisplayMemMonitor, AudSerDbgTraceMsgRec, AudSerDbgSetEncStreamGain,
                                        AudSerDbgSetoutPutMode, AudSerSetLineInSend, AudSerDbgGetoutPutMode};
    for (uint32_t i = 0; i < 9u; ++i) {
        EXPECT_STREQ(table[i].cmdName, names[i]);
        EXPECT_EQ(table[i].handler, handlers[i]) << names[i];
        EXPECT_EQ(table[i].paramMax, 3u);
    }

    struct Case {
        const char *name;
        AudioDbgHandler handler;
        std::vector<std::string> args;
        int result;
        const char *answer;  // a text the answer holds (null: nothing sent)
    };
    AudioCtrlRecorderCreate();
    AudSerMsg recorded = Msg(9, 0, 37, 5);
    recorded.udwTaskID = TASKIDX_API;
    ASSERT_EQ(AudioCtrlRecorderAddMsg(&recorded), 0u);
    const Case cases[] = {
        {"SetOutputVol 16", AudSerDbgSetOutputVol, {"16"}, -1, "invalid param"},
        {"SetOutputVol none", AudSerDbgSetOutputVol, {}, -1, "invalid param"},
        {"SetOutputVol not a number", AudSerDbgSetOutputVol, {"5a"}, -1, "invalid param"},
        {"SetEncStreamGain site 40", AudSerDbgSetEncStreamGain, {"40", "80"}, -1, "invalid param"},
        {"SetEncStreamGain gain 101", AudSerDbgSetEncStreamGain, {"3", "101"}, -1, "invalid param"},
        {"SetEncStreamGain one argument", AudSerDbgSetEncStreamGain, {"3"}, -1, "invalid param"},
        {"TraceMsgRec 0 2001", AudSerDbgTraceMsgRec, {"0", "2001"}, -1, nullptr},
        {"TraceMsgRec 0 0", AudSerDbgTraceMsgRec, {"0", "0"}, -1, nullptr},
        {"TraceMsgRec 3", AudSerDbgTraceMsgRec, {"3"}, -1, nullptr},
        {"TraceMsgRec 2 1", AudSerDbgTraceMsgRec, {"2", "1"}, -1, nullptr},
        {"TraceMsgRec 1 2", AudSerDbgTraceMsgRec, {"1", "2"}, -1, nullptr},
        {"TraceMsgRec 0 prints every record", AudSerDbgTraceMsgRec, {"0"}, 0, "MSG_OUTPUT_GAIN"},
        {"TraceMsgRec 0 1", AudSerDbgTraceMsgRec, {"0", "1"}, 0, "TraceMsgRec success\n"},
        {"TraceMsgRec 1 0", AudSerDbgTraceMsgRec, {"1", "0"}, 0, "msg record switch\n"},
        {"TraceMsgRec 1 1", AudSerDbgTraceMsgRec, {"1", "1"}, 0, "msg record switch\n"},
        {"TraceMsgRec 2", AudSerDbgTraceMsgRec, {"2"}, 0, "msg record reset\n"},
        {"MemMonitor 3", AudSerDbgDisplayMemMonitor, {"3"}, 0, nullptr},
        {"MemMonitor 3 with a file", AudSerDbgDisplayMemMonitor, {"3", "audio_debug_service.cpp"}, 0, nullptr},
        {"MemMonitor 4", AudSerDbgDisplayMemMonitor, {"4"}, -1, nullptr},
        {"MemMonitor 0 x", AudSerDbgDisplayMemMonitor, {"0", "x"}, -1, nullptr},
        {"MemMonitor none", AudSerDbgDisplayMemMonitor, {}, -1, nullptr},
        {"SetoutPutMode one argument", AudSerDbgSetoutPutMode, {"2"}, -1, "invalid param"},
        {"SetLineInSend 1 0", AudSerSetLineInSend, {"1", "0"}, 0, "SetLineInSend finish"},
        {"SetLineInSend 2 0", AudSerSetLineInSend, {"2", "0"}, -1, "invalid param"},
        {"GetLayerInfo with an argument", AudSerDbgGetLayerInfo, {"1"}, -1, "invalid param\r\n"},
        {"GetStreamTaskInfo in-use table", AudSerDbgGetStreamtaskInfo, {}, 0, "assistant"},
        {"GetStreamTaskInfo rtcp assistant in 1", AudSerDbgGetStreamtaskInfo, {"rtcp", "assistant", "in", "1"}, 0,
         "\n---------- site[1] Dec Report Info ----------\n"},
        {"GetStreamTaskInfo rtp codec out 2", AudSerDbgGetStreamtaskInfo, {"rtp", "codec", "out", "2"}, 0,
         "\n---------- site[2] Enc Report Info ----------\n"},
        {"GetStreamTaskInfo udp", AudSerDbgGetStreamtaskInfo, {"udp", "codec", "in", "1"}, -1, nullptr},
        {"GetStreamTaskInfo other type", AudSerDbgGetStreamtaskInfo, {"rtp", "audio", "in", "1"}, -1, nullptr},
        {"GetStreamTaskInfo other direction", AudSerDbgGetStreamtaskInfo, {"rtp", "codec", "both", "1"}, -1, nullptr},
        {"GetStreamTaskInfo index not a number", AudSerDbgGetStreamtaskInfo, {"rtp", "codec", "in", "1x"}, -1, nullptr},
        {"GetStreamTaskInfo three arguments", AudSerDbgGetStreamtaskInfo, {"rtp", "codec", "in"}, -1, nullptr},
        {"GetoutPutMode", AudSerDbgGetoutPutMode, {}, 0, "MainOutVolume:0  MainOutMute:0  AndroidVolume:-1 SystemMode:0:"},
        {"GetoutPutMode with an argument", AudSerDbgGetoutPutMode, {"1"}, -1, "invalid param"},
        {"SetHdmiForceOut 2", AudioDbgSetHdmiForceOut, {"2"}, -1, "invalid param"},
        {"SetHdmiForceOut none", AudioDbgSetHdmiForceOut, {}, -1, "invalid param"},
    };
    AudResetMainOutModel();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Shell().Reset();
        EXPECT_EQ(Call(c.handler, c.args), c.result);
        const std::string sent = ShellText();
        if (c.answer != nullptr) {
            EXPECT_NE(sent.find(c.answer), std::string::npos) << sent;
        } else if (c.result != 0) {
            EXPECT_TRUE(sent.empty()) << sent;
        }
    }
    // None of the refused commands reached the control task.
    EXPECT_TRUE(CtrlInbox().msgs.empty());
    // The recorder was switched back on by "1 1"; the reset left nothing to print.
    Shell().Reset();
    EXPECT_EQ(Call(AudSerDbgTraceMsgRec, {"0"}), 0);
    EXPECT_EQ(ShellText().find("MSG_OUTPUT_GAIN"), std::string::npos);
    AudioCtrlRecorderDestroy();
}

TEST_F(ServiceDebugCommands, SettingsArePostedToTheControlTask)
{
    EXPECT_EQ(Call(AudSerDbgSetEncStreamGain, {"3", "80"}), 0);
    EXPECT_NE(ShellText().find("Succeed To Set Enc Gain Val<80>."), std::string::npos);
    EXPECT_EQ(Call(AudSerDbgSetoutPutMode, {"2", "5"}), 0);
    EXPECT_NE(ShellText().find("Succeed To Set outPut Mode<2> portid[5].\r\n"), std::string::npos);
    const auto got = Received(2u);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].uwMsgID, AUD_SER_MSG_SET_ENC_SEND_GAIN);
    EXPECT_EQ(got[0].udwTaskID, TASKIDX_API);
    EXPECT_EQ(static_cast<uint32_t>(got[0].sdwParam1), 3u | 0xBB000000u);
    EXPECT_EQ(got[0].sdwParam2, 80);
    EXPECT_EQ(got[1].uwMsgID, AUD_SER_MSG_SET_OUTPUT_MODE);
    EXPECT_EQ(got[1].sdwParam1, 2);
    EXPECT_EQ(got[1].sdwParam2, 5);
}

TEST_F(ServiceDebugCommands, CodecReportsPrintTheStoredRecords)
{
    uint32_t enc[26] = {0};
    enc[1] = 0xBB000002u;
    enc[3] = 5u;
    enc[4] = 3u;
    enc[5] = 64u;
    enc[6] = 1u;
    enc[7] = 96u;
    enc[9] = 0x00010002u;  // the depth is the low 16 bits
    enc[10] = 1234u;
    enc[11] = 40u;
    AudioSaveEncReport(2u, reinterpret_cast<const uint8_t *>(enc), sizeof(enc));
    uint32_t dec[76] = {0};
    dec[1] = 0xAA000001u;
    dec[3] = 2u;
    dec[4] = 1u;
    dec[5] = 32u;
    dec[6] = 0xFFFFFFFFu;  // printed signed
    for (uint32_t i = 7; i <= 13u; ++i) {
        dec[i] = 100u + i;
    }
    AudioSaveDecReport(1u, reinterpret_cast<const uint8_t *>(dec), sizeof(dec));
    AudioGetCodecReportInfo(1u, 2u, kW1, kW2);
    char want[2048];
    snprintf(want, sizeof(want),
             "\n---------- site[%u] Enc Report Info ----------\n%-30s: 0x%-12x\n%-30s: %-12d\n%-30s: %-12d\n"
             "%-30s: %-12d\n%-30s: %-12d\n%-30s: %-12u\n%-30s: %-12u\n%-30s: %-12u\n%-30s: %-12u\n",
             2u, "portId", 0xBB000002u, "protocol", 5, "sampleRate", 3, "rate", 64, "chnNum", 1, "ptVal", 96u,
             "redudancyDepth", 2u, "packetsSent", 1234u, "sendMeanSpeechLevel", 40u);
    EXPECT_EQ(ShellText(), want);
    Shell().Reset();
    AudioGetCodecReportInfo(0u, 1u, kW1, kW2);
    snprintf(want, sizeof(want),
             "\n---------- site[%u] Dec Report Info ----------\n%-30s: 0x%-12x\n%-30s: %-12d\n%-30s: %-12d\n"
             "%-30s: %-12d\n%-30s: %-12d\n%-30s: %-12u\n%-30s: %-12u\n%-30s: %-12u\n%-30s: %-12u\n"
             "%-30s: %-12u\n%-30s: %-12u\n%-30s: %-12u\n",
             1u, "portId", 0xAA000001u, "protocol", 2, "sampleRate", 1, "rate", 32, "chnNum", -1, "ptVal", 107u,
             "pktLostRate", 108u, "pktLostTotalCnt", 109u, "totalDelay", 110u, "aveDelay", 111u, "aveJitt", 112u,
             "curJitt", 113u);
    EXPECT_EQ(ShellText(), want);
}

TEST_F(DebugCommands, TheLinkedClientTakesTheRegistrationIntoNothing)
{
    AudSvcSetSshFuns(nullptr);
    EXPECT_EQ(AudioOmSshInit(), 0);
    EXPECT_EQ(AudioRegisterCommands(), 0);
    AudioOmSshUnInit();
    EXPECT_TRUE(Shell().Registrations().empty());
}

// GetLayerInfo over a registry with one connected layer that subscribed to two events, against
// the golden text (in a fresh process: the registry's counters start at 0).
void LayerInfoGolden()
{
    BindScriptedEngine();
    UseRecordingShell();
    ASSERT_EQ(AudmCtrlInitLayerEventManage(), 0u);
    AudioCtrlRecorderCreate();
    std::unique_ptr<vyra::test::BusTask> ctrl(new vyra::test::BusTask("AUDIOCTRL", 256, AudioCtrlMsgHandler));
    ASSERT_EQ(ctrl->RegResult(), OS_MSG_OK);
    std::unique_ptr<vyra::test::BusTask> layer(new vyra::test::BusTask("AUDLAYER", 256, [](TagMsgBlock *) { return 0; }));
    ASSERT_EQ(layer->RegResult(), OS_MSG_OK);
    uint8_t connect[AUD_LAYER_CONNECT_DATA_LEN] = {0};
    const uint32_t cpu = 0x11u;
    memcpy(connect, &cpu, 4);
    memcpy(connect + 4, "AUDTESTPROCA", 12);
    ASSERT_EQ(PostToCtrl(TASKIDX_AUDLAYER,
                         Msg(AUD_SER_MSG_LAYER_CONNECT, 0, reinterpret_cast<intptr_t>(connect), sizeof(connect)), 1),
              0u);
    const uint32_t sub1[3] = {1u, 16u, 1u};
    const uint32_t sub2[3] = {1u, 23u, 1u};
    for (const uint32_t *s : {sub1, sub2}) {
        ASSERT_EQ(PostToCtrl(TASKIDX_AUDLAYER,
                             Msg(AUD_SER_MSG_LAYER_SUBSCRIBE_EVENT, 0, reinterpret_cast<intptr_t>(s), 12), 1),
                  0u);
    }
    DrainCtrl();
    Shell().Reset();
    ASSERT_EQ(Call(AudSerDbgGetLayerInfo, {}), 0);
    std::ifstream in(std::string(vyra_test_path(GOLDEN_DIR)) + "/layer_info.txt", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(ShellText(), golden.str());
    layer.reset();
    ctrl.reset();
}

TEST(DebugCommandsFresh, GetLayerInfoAgainstTheGoldenText)
{
    AUDSVC_FRESH(LayerInfoGolden());
}

// The service registers its module and the six engine modules at start-up, and a forwarded
// command is answered by the real engine.
void RegisteredAtStartUpAndAnsweredByTheRealEngine()
{
    UseRecordingShell();
    BootService(vyra_test_path(REAL_ENGINE));
    ASSERT_EQ(AudGetServerInitStatus(), 1u);
    const auto regs = Shell().Registrations();
    struct Want {
        const char *module, *help;
        uint32_t count;
    };
    const Want want[] = {{"AudSer", "AudSer help", 9},    {"AudHAI", "input help", 6}, {"AudHAO", "output help", 4},
                         {"AudioTest", "test help", 3},   {"Audm", "master help", 14}, {"Audio", "audio help", 137},
                         {"AudMic", "mic help", 21}};
    ASSERT_EQ(regs.size(), 7u);
    for (size_t i = 0; i < 7u; ++i) {
        EXPECT_STREQ(regs[i].module.szModuleName, want[i].module);
        EXPECT_STREQ(regs[i].module.szProcName, "vyra_audio");
        EXPECT_STREQ(regs[i].module.szModuleHelp, want[i].help);
        EXPECT_EQ(regs[i].count, want[i].count);
        EXPECT_EQ(regs[i].module.cmdCount, want[i].count);
        EXPECT_EQ(regs[i].level, 1u);
        EXPECT_TRUE(regs[i].hadTable);
    }
    // The engine answers once it is ready; until every task its configuration names exists it
    // refuses after its own readiness polls, and then nothing reaches the shell.
    Shell().Reset();
    const int result = Call(Handler(AudioDebugMasterGetCommands, "GetHeartBeatInfo"), {});
    const std::string answer = ShellText();
    if (result == 0) {
        EXPECT_NE(answer.find("sendHeartBeats: "), std::string::npos) << answer;
        EXPECT_EQ(answer.back(), '\0');
    } else {
        constexpr int kEngineDebugRefused = -22;
        EXPECT_EQ(result, kEngineDebugRefused);
        EXPECT_TRUE(answer.empty()) << answer;
    }
}

TEST(DebugCommandsFresh, RegisteredAtStartUpAndAnsweredByTheRealEngine)
{
    AUDSVC_FRESH(RegisteredAtStartUpAndAnsweredByTheRealEngine());
}

}  // namespace dbgtest
}  // namespace audsvc
