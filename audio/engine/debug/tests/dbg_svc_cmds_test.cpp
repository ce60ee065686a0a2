// The engine service's debug commands of module "Audio" through IAEDebug: argument tables per
// command family with the messages they send, observed at stand-in receiving tasks on the real
// bus; the queue listings over the engine's real queue manager; the per-task message rings; the
// voice-quality report from a scripted estimator record and its clear; the version text built
// once; the decoder site report from a scripted site.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../input/auds_ai_internal.h"
#include "../output/auds_ao_internal.h"
#include "acm_queue.h"
#include "aud_dbg.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audm_log.h"
#include "audm_msg_record.h"
#include "audm_ready.h"
#include "auds_apa.h"
#include "auds_automixer.h"
#include "auds_ctrl_cep.h"
#include "auds_ctrltask.h"
#include "auds_dbg_cmds.h"
#include "auds_dbg_dec_site.h"
#include "auds_mos.h"
#include "auds_queue.h"
#include "counter_reads.h"
#include "dbg_cmd_run.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "iae_api.h"
#include "iae_impl_utils.h"

namespace {

using audtest::ClearLog;
using audtest::CmdRun;
using audtest::LogHas;
using audtest::Received;
using audtest::RecordingTask;
using audtest::WaitLogHas;

// Runs the service's debug commands by name and checks the result code, the reply texts and what
// reached other tasks. Table rows go through CmdTable, which builds StandIns before the command
// and drains them after it; the other tests script engine state directly and read it back through
// a listing. That state (task counters, trace switches, estimator records, queues) belongs to the
// process and not to a fixture, so tests that change it put it back or leave it switched off. A
// test that builds no StandIns has no receivers, and some tests use exactly that to provoke failed
// sends.
constexpr uint32_t kAudio = 6u;
// Must differ from every message id the commands under test send, because Drain drops whatever
// carries it.
constexpr uint16_t kMarker = 3600u;

std::string All(const CmdRun &r)
{
    std::string s;
    for (const std::string &t : r.texts) s += t;
    return s;
}

CmdRun Cmd(uint32_t module, const char *name, std::vector<std::string> args)
{
    return audtest::DbgCmd(module, name, std::move(args));
}

// Splits on spaces and drops empty pieces, so padded columns collapse to one word each. An empty
// cell therefore vanishes and moves later words down by one, which is why callers check the word
// count before indexing.
std::vector<std::string> Words(const std::string &line)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        const size_t j = line.find(' ', i);
        const std::string w = line.substr(i, j == std::string::npos ? std::string::npos : j - i);
        if (!w.empty()) out.push_back(w);
        // No further space means this was the last word; without the break, j + 1 would wrap to 0
        // and the scan would start over.
        if (j == std::string::npos) break;
        i = j + 1;
    }
    return out;
}

// The stand-in receivers and a way to see exactly what one command sent: after the command a
// marker goes to each receiver from the same thread; what came before it is the command's.
class StandIns {
public:
    // Registration is checked with EXPECT because a constructor cannot use gtest's fatal
    // assertions.
    StandIns()
    {
        for (RecordingTask *t : {&ctrl_, &ao_, &mctrl_}) {
            EXPECT_EQ(t->RegResult(), 0u);
            t->Start();
        }
    }
    struct Seen {
        uint32_t dst;
        Received r;
    };
    // Returns the messages grouped by receiver, control task first, then output task, then engine
    // manager. The order is the sending order within one receiver only, so tests that index the
    // result send to a single one.
    std::vector<Seen> Drain()
    {
        std::vector<Seen> out;
        const struct {
            RecordingTask *task;
            uint32_t id;
        } tasks[] = {{&ctrl_, TASKIDX_AUDCTRL}, {&ao_, TASKIDX_AUDAO}, {&mctrl_, TASKIDX_AUDMCTRL}};
        for (const auto &t : tasks) {
            // The marker is queued behind the command's messages, so its arrival shows that
            // nothing of the command's is still on the way. This relies on the bus keeping order
            // per receiver and on the command having sent from this same thread.
            EXPECT_EQ(AudDbgSendMsg(TASKIDX_AUDMCTRL, t.id, kMarker, 0, 0), 0u);
            std::vector<Received> got;
            for (;;) {
                EXPECT_TRUE(t.task->WaitCount(1u));
                std::vector<Received> more = t.task->Take();
                // An empty take means the wait ran out. It has already been recorded as a failure,
                // and leaving here keeps a lost marker from looping forever.
                if (more.empty()) break;
                got.insert(got.end(), more.begin(), more.end());
                // One take can return only part of the traffic, so the loop goes on until the last
                // message taken is the marker.
                if (got.back().msg.uwMsgID == kMarker) break;
            }
            for (const Received &r : got) {
                if (r.msg.uwMsgID != kMarker) out.push_back({t.id, r});
            }
        }
        return out;
    }

private:
    RecordingTask ctrl_{"AUDCTRL", 256};
    RecordingTask ao_{"AUDAO", 256};
    RecordingTask mctrl_{"AUDMCTRL", 256};
};

class DbgSvc : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // CmdTable inherits this function, so it runs once for each suite. The check keeps a later
        // suite from initialising the queues a second time.
        if (AudGetSysQueMgr() == nullptr) {
            ASSERT_EQ(AudsInitSysQue(), 0u);
        }
    }
    void SetUp() override
    {
        AudmSetEngineReady(1u);
        // Log checks search the captured text, so lines left by an earlier test must not be there
        // to match.
        ClearLog();
    }
    void TearDown() override { AudmSetEngineReady(0u); }
};

// ---- Argument tables with their messages --------------------------------------------------------

struct Row {
    const char *cmd;
    std::vector<std::string> args;
    int32_t rc;
    const char *first;  // the first reply text; null: no reply at all
    uint32_t dst;       // the receiver of the one message sent (0: none)
    uint32_t msgId;
    // Wider than the message field so that rows can write ids such as 0xAA000005 plainly. In a
    // braced initialiser that value would not fit int32_t without a cast, as the p2 column shows.
    int64_t p1;
    int32_t p2;
};

// gtest calls this to name the row in a failure; arguments are quoted so that an empty one or one
// with spaces stays visible.
void PrintTo(const Row &r, std::ostream *os)
{
    *os << r.cmd;
    for (const std::string &a : r.args) *os << " '" << a << "'";
}

class CmdTable : public DbgSvc, public ::testing::WithParamInterface<Row> {};

// The receivers must be registered before the command runs, or its send would be refused. Only the
// first reply text is compared, and a row expects either exactly one message or none across all
// three receivers.
TEST_P(CmdTable, RepliesResultAndMessage)
{
    const Row &row = GetParam();
    StandIns bus;
    const CmdRun run = Cmd(kAudio, row.cmd, row.args);
    EXPECT_EQ(run.rc, row.rc);
    if (row.first == nullptr) {
        EXPECT_TRUE(run.texts.empty()) << All(run);
    } else {
        ASSERT_FALSE(run.texts.empty());
        EXPECT_EQ(run.texts[0], row.first);
    }
    const auto seen = bus.Drain();
    if (row.dst == 0u) {
        EXPECT_TRUE(seen.empty()) << "message " << (seen.empty() ? 0 : seen[0].r.msg.uwMsgID);
        return;
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].dst, row.dst);
    EXPECT_EQ(seen[0].r.msg.uwMsgID, row.msgId);
    // Both sides are compared as 32-bit patterns: an id such as 0xAA000001 sits in the signed
    // parameter as a negative number and would not equal the positive 64-bit value in the row.
    EXPECT_EQ(static_cast<uint32_t>(seen[0].r.msg.sdwParam1), static_cast<uint32_t>(row.p1));
    EXPECT_EQ(seen[0].r.msg.sdwParam2, row.p2);
}

const char kInvalid[] = "invalid param\r\n";

// The rows sit on the edges of the id range. 407 is the first id past the end, and 396 and 397 are
// the two sides of the split: node listing refuses 396 and ClearQue refuses 397. Missing and
// non-numeric arguments get the same text as a wrong id.
INSTANTIATE_TEST_SUITE_P(
    Queues, CmdTable,
    ::testing::Values(Row{"GetQueInfo", {"407"}, -1, kInvalid, 0, 0, 0, 0},
                      Row{"GetQueInfo", {"-1"}, -1, kInvalid, 0, 0, 0, 0},
                      Row{"GetEtyQueNodeInfo", {"396"}, -1, "Wrong QueID.\r\n", 0, 0, 0, 0},
                      Row{"GetEtyQueNodeInfo", {"407"}, -1, "Wrong QueID.\r\n", 0, 0, 0, 0},
                      Row{"GetEtyQueNodeInfo", {}, -1, "Wrong QueID.\r\n", 0, 0, 0, 0},
                      Row{"ClearQue", {"397"}, -1, "Wrong Comand.\r\n", 0, 0, 0, 0},
                      Row{"ClearQue", {"x"}, -1, "Wrong Comand.\r\n", 0, 0, 0, 0},
                      Row{"ClearQue", {"5"}, 0, "Claer Queue successfully.", 0, 0, 0, 0}));

// The first argument is a position in the command's own list and not a task id: ResetMsgRec with 2
// sends 5 as its first parameter. Position 3 is refused by both commands. TraceMsgRec answers
// locally, so it sends no message.
INSTANTIATE_TEST_SUITE_P(
    MsgRecords, CmdTable,
    ::testing::Values(Row{"TraceMsgRec", {"1", "0"}, 0, "TraceMsgRec success\r\n", 0, 0, 0, 0},
                      Row{"TraceMsgRec", {"3"}, -1, kInvalid, 0, 0, 0, 0},
                      Row{"TraceMsgRec", {"0", "3001"}, -1, kInvalid, 0, 0, 0, 0},
                      Row{"TraceMsgRec", {}, -1, kInvalid, 0, 0, 0, 0},
                      Row{"ResetMsgRec", {"2", "1"}, 0, "Send RESET_MSG_REC Msg successfully.\r\n", TASKIDX_AUDCTRL,
                          2849, 5, 1},
                      Row{"ResetMsgRec", {"3", "1"}, -1, nullptr, 0, 0, 0, 0},
                      Row{"ResetMsgRec", {"0", "2"}, -1, nullptr, 0, 0, 0, 0}));

// The leading 1 or 0 picks message 1255 or 1256. The two numbers become device ids by position: 70
// gives 0xAA000001 and 98, which is 28 further on, gives 0xAA00001D; 30 gives 0xBB000003 and 56,
// 26 further on, gives 0xBB00001D. 99 and 57 are the first values refused after those.
INSTANTIATE_TEST_SUITE_P(
    Maps, CmdTable,
    ::testing::Values(Row{"SetAudioMap", {"1", "70", "30"}, 0, "Send Set Compound Map Msg successfully.\r\n",
                          TASKIDX_AUDCTRL, 1255, 0xAA000001, static_cast<int32_t>(0xBB000003u)},
                      Row{"SetAudioMap", {"0", "98", "56"}, 0, "Send Set Compound Map Msg successfully.\r\n",
                          TASKIDX_AUDCTRL, 1256, 0xAA00001D, static_cast<int32_t>(0xBB00001Du)},
                      Row{"SetAudioMap", {"1", "99", "0"}, -1, kInvalid, 0, 0, 0, 0},
                      Row{"SetAudioMap", {"1", "70", "57"}, -1, kInvalid, 0, 0, 0, 0},
                      Row{"SetAudioMap", {"1", "109", "30"}, -1, kInvalid, 0, 0, 0, 0},
                      Row{"SetAudioMap", {"2", "70", "30"}, -1, kInvalid, 0, 0, 0, 0},
                      Row{"SetAioMap", {"1", "180", "0"}, -1, kInvalid, 0, 0, 0, 0},
                      Row{"SetAioMap", {"0"}, -1, kInvalid, 0, 0, 0, 0}));

// Trace module 9 is accepted here although it switches nothing, and 10 is refused. The
// GetMicArraySwitchInfo row expects 0, so any test that changes the switch output volume has to
// restore it.
INSTANTIATE_TEST_SUITE_P(
    TraceAndSleep, CmdTable,
    ::testing::Values(Row{"SetTrace", {"9", "0", "on"}, 0, "SetTrace succeed.\r\n", 0, 0, 0, 0},
                      Row{"SetTrace", {"10", "0", "on"}, -1, "Invalid Parameter\r\n", 0, 0, 0, 0},
                      Row{"SetTrace", {"1", "4", "on"}, -1, "Invalid Parameter\r\n", 0, 0, 0, 0},
                      Row{"SetTrace", {"1", "0", "up"}, -1, "Invalid Parameter\r\n", 0, 0, 0, 0},
                      Row{"SetSleep", {"1"}, 0, "Send Msg successfully.\r\n", TASKIDX_AUDMCTRL, 1005, 1, 0},
                      Row{"SetSleep", {"2"}, -1, "Invalid param.\r\n", 0, 0, 0, 0},
                      Row{"SetMosEnable", {"5", "1"}, -1, kInvalid, 0, 0, 0, 0},
                      Row{"ver", {"x"}, -1, kInvalid, 0, 0, 0, 0},
                      Row{"GetMicArraySwitchInfo", {}, 0, "apa_switch_out_vol  :(0)\r\n", 0, 0, 0, 0}));

// Device ids must be typed in hex with a prefix: "0x10" and "0X1F" pass, while "16" and "0x1G" are
// refused without a reply. The id also picks the message, 1248 for 0xAA000005 and 1249 for 0x10.
// SetSdLocnSwitch only changes a local setting, so its accepted row expects no message.
INSTANTIATE_TEST_SUITE_P(
    Devices, CmdTable,
    ::testing::Values(
        Row{"SwitchDevice", {"0xAA000005", "1"}, 0, "Send Msg successfully.\r\n", TASKIDX_AUDCTRL, 1248, 0xAA000005, 1},
        Row{"SwitchDevice", {"0x10", "1"}, 0, "Send Msg successfully.\r\n", TASKIDX_AUDCTRL, 1249, 0x10, 1},
        Row{"SwitchDevice", {"16", "1"}, -1, nullptr, 0, 0, 0, 0},
        Row{"SwitchDevice", {"0x1G", "1"}, -1, nullptr, 0, 0, 0, 0},
        Row{"SwitchDevice", {"0x10", "2"}, -1, nullptr, 0, 0, 0, 0},
        Row{"ActivateDevice", {"0X1F", "0"}, 0, "Send Msg successfully.\r\n", TASKIDX_AUDCTRL, 1267, 0x1F, 0},
        Row{"ActivateDevice", {"0x1F"}, -1, nullptr, 0, 0, 0, 0},
        Row{"SetEq", {"0", "7"}, -1, "Invalid params.", 0, 0, 0, 0},
        Row{"SetEq", {"2", "-6"}, 0, "Send Set Eq Msg successfully.\r\n", TASKIDX_AUDCTRL, 2009, 2, -6},
        Row{"SetSwitchFenceGrade", {"0"}, -1, kInvalid, 0, 0, 0, 0},
        Row{"SetSwitchFenceGrade", {"2"}, 0, "Send Switch Fence successfully.\r\n", TASKIDX_AUDCTRL, 2616, 2, 0},
        Row{"SetSwitchFence", {"1"}, 0, "Send Switch Fence successfully.\r\n", TASKIDX_AUDCTRL, 2615, 1, 0},
        Row{"Set3AWorkMode", {"2"}, 0, "Set 3AWorkMode Type[2] Success\r\n", TASKIDX_AUDCTRL, 2026, 2, 0},
        Row{"Set3AWorkMode", {"3"}, -1, kInvalid, 0, 0, 0, 0},
        Row{"SetBrisaInsert", {"1"}, 0, "Send set Brisa insert Msg successfully.\r\n", TASKIDX_AUDCTRL, 2851, 1, 0},
        Row{"SetLineOutInsert", {"0"}, 0, "switch LineOut Insert status successfully.\r\n", TASKIDX_AUDCTRL, 1220, 0,
            0},
        Row{"SetLineInLocalOut", {"1"}, 0, "Send Set LineIn Local Out successfully.\r\n", TASKIDX_AUDMCTRL, 2002, 1,
            0},
        Row{"SetUacGainLevel", {"24"}, 0, "Send Msg success.\r\n", TASKIDX_AUDCTRL, 1223, 24, 0},
        Row{"SetUacGainLevel", {"25"}, -1, "Invaild parameter.\r\n", 0, 0, 0, 0},
        Row{"SelectMainPlayDevice", {"8"}, 0, "Send Select Ao Main Play Device successfully.\r\n", TASKIDX_AUDAO,
            1216, 8, 0},
        Row{"SelectMainPlayDevice", {"9"}, -1, kInvalid, 0, 0, 0, 0},
        Row{"ResetIis", {"1"}, 0, "reset pcm success\r\n", TASKIDX_AUDCTRL, 2868, 1, 0},
        Row{"SetSdLocnSwitch", {"1"}, 0, "dspSuport: 1\r\n", 0, 0, 0, 0},
        Row{"SetSdLocnSwitch", {"2"}, -1, kInvalid, 0, 0, 0, 0},
        Row{"MemMonitor", {"3", "a", "b"}, -1, nullptr, 0, 0, 0, 0},
        Row{"MemMonitor", {"1", "x"}, -1, nullptr, 0, 0, 0, 0},
        Row{"MemMonitor", {"4"}, -1, nullptr, 0, 0, 0, 0},
        Row{"GetDecSite", {"40"}, -1, kInvalid, 0, 0, 0, 0},
        Row{"GetDecSite", {"5"}, 0, "Dec Site Isn't In Use!!!!", 0, 0, 0, 0},
        Row{"GetDecSite", {"1", "2"}, -1, nullptr, 0, 0, 0, 0},
        Row{"ShowAppCallTime", {"1"}, -1, kInvalid, 0, 0, 0, 0}));

// A message the bus refuses (no receiver): the failure text with the type, and the failed forms.
// The control-task listing's run counters and the switch output volume are the owners' own:
// known values set in each task's state come back in the lines.
TEST_F(DbgSvc, TaskCountersAndSwitchOutVolumeAreTheTasksOwn)
{
    audai::AiTaskInfo &ai = audai::Task();
    AudApaInfo &apa = *AudApaGetState();
    AudAMTaskCtx &am = *AudAMGetCtx();
    // Saves the live values, as these objects are the tasks' own. The checks that follow are all
    // EXPECTs, so a mismatch does not skip the restore at the end.
    const uint32_t saved[] = {ai.ulAIProCnt, apa.frameCount, apa.apaProcessCnt, am.ulAMProCnt.load(),
                              audao::Info().ulAOProTimes.load(), am.switchMicOutVol.load()};
    const uint64_t savedWide[] = {ai.procTimeUs, apa.frameCostUs, apa.lastStat};
    // Each counter gets its own value from 71 to 75, so a line that printed another task's counter
    // would be noticed. The times exceed 32 bits on purpose: 5000000123 cut to 32 bits would print
    // as 705032827.
    ai.ulAIProCnt = 71u;
    ai.procTimeUs = 5000000123ull;
    audao::Info().ulAOProTimes.store(72u);
    apa.frameCount = 73u;
    apa.frameCostUs = 6000000456ull;
    apa.apaProcessCnt = 74u;
    apa.lastStat = 7000000789ull;
    am.ulAMProCnt.store(75u);
    am.switchMicOutVol.store(3u);
    const std::string text = All(Cmd(kAudio, "GetCtrlTaskInfo", {}));
    EXPECT_NE(text.find("AI Task Cnt       :[71 5000000123]\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("AO Task Cnt       :[72]\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("MAEC Task Cnt     :[73 6000000456]\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("APA Task Cnt      :[74 7000000789]\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("AM Task Cnt       :[75]\r\n"), std::string::npos) << text;
    const CmdRun sw = Cmd(kAudio, "GetMicArraySwitchInfo", {});
    EXPECT_EQ(sw.rc, 0);
    EXPECT_EQ(All(sw), "apa_switch_out_vol  :(3)\r\n");
    // The indexes follow the order of the two initialiser lists above; a counter added there
    // shifts the ones after it.
    ai.ulAIProCnt = saved[0];
    apa.frameCount = saved[1];
    apa.apaProcessCnt = saved[2];
    am.ulAMProCnt.store(saved[3]);
    audao::Info().ulAOProTimes.store(saved[4]);
    am.switchMicOutVol.store(saved[5]);
    ai.procTimeUs = savedWide[0];
    apa.frameCostUs = savedWide[1];
    apa.lastStat = savedWide[2];
}

// The input task's steps count on a thread of their own while the listing reads them from the
// debug caller's: each listing shows a whole count between the first and the last, never going
// back, and the last listing shows every step. Built with ThreadSanitizer, the steps beside the
// listings show no race.
TEST_F(DbgSvc, TaskCountersReadWhileTheInputTaskSteps)
{
    audai::AiTaskInfo &ai = audai::Task();
    // The count is not reset, so every expectation below is relative to where earlier activity
    // left it.
    const uint32_t first = ai.ulAIProCnt.load();
    constexpr uint32_t kSteps = 200u;
    const std::string key = "AI Task Cnt       :[";
    // Parses the number that follows the key. stoll stops at the space before the time value, so
    // "[71 5000000123]" gives 71; a listing without the line gives -1, which no real count can
    // equal.
    auto shown = [&key]() -> int64_t {
        const std::string text = All(Cmd(kAudio, "GetCtrlTaskInfo", {}));
        const size_t at = text.find(key);
        return at == std::string::npos ? -1 : std::stoll(text.substr(at + key.size()));
    };
    // The end value is computed in 64 bits, matching what the lambda returns, so adding 200 to a
    // large 32-bit start does not wrap.
    const audtest::CounterReads r = audtest::ReadWhileCounting(first, static_cast<int64_t>(first) + kSteps, shown, [] {
        for (uint32_t i = 0; i < kSteps; ++i) {
            audai::ProcessStep();
        }
    });
    EXPECT_EQ(r.outOfOrder, 0u) << r.reads << " listings";
    // One more listing after the counting has ended: 200 steps must have raised the count by
    // exactly 200.
    EXPECT_EQ(shown(), static_cast<int64_t>(first) + kSteps);
}

TEST_F(DbgSvc, ARefusedSendRepliesItsFailureText)
{
    // No StandIns object exists in this test, so there is no receiver for these messages. The
    // commands disagree on the result code: this one reports the failure in its text only and
    // still returns 0, while the next returns -1.
    CmdRun r = Cmd(kAudio, "Set3AWorkMode", {"1"});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.texts, std::vector<std::string>{"Set 3AWorkMode Type[1] Failed\r\n"});
    r = Cmd(kAudio, "SetUacGainLevel", {"3"});
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.texts, std::vector<std::string>{"Send Msg failed.\r\n"});
    r = Cmd(kAudio, "SetAudioMap", {"1", "70", "30"});
    EXPECT_NE(r.rc, 0);
    EXPECT_EQ(r.texts, std::vector<std::string>{"Send Set Compound Map Msg failed.\r\n"});
    r = Cmd(kAudio, "SetMosEnable", {"4", "0"});
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.texts, std::vector<std::string>{"Send Set vqe enable Msg failed.\r\n"});
    // This command sends nothing, so it works without receivers. The second call puts the setting
    // back to 0.
    ASSERT_EQ(Cmd(kAudio, "SetSdLocnSwitch", {"1"}).rc, 0);
    EXPECT_EQ(AudsDbgGetSdLocnDspSupport(), 1u);
    ASSERT_EQ(Cmd(kAudio, "SetSdLocnSwitch", {"0"}).rc, 0);
    EXPECT_EQ(AudsDbgGetSdLocnDspSupport(), 0u);
}

// The map request goes to the output task as a framed data block of exactly 16 bytes.
TEST_F(DbgSvc, AioMapIsAFramedSixteenByteBlock)
{
    StandIns bus;
    // A single "1" is the reset form and needs no ports; the three-argument form further down is
    // checked against the configured devices.
    CmdRun r = Cmd(kAudio, "SetAioMap", {"1"});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.texts, std::vector<std::string>{" send resetMap Msg successfully.\n"});
    auto seen = bus.Drain();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].dst, static_cast<uint32_t>(TASKIDX_AUDAO));
    EXPECT_EQ(seen[0].r.msg.uwMsgID, 1210u);
    EXPECT_EQ(seen[0].r.msg.sdwParam2, 128);
    ASSERT_EQ(seen[0].r.data.size(), 128u);
    const uint32_t ext = seen[0].r.msg.uwSubMsgID;
    // The payload is 16 of the 128 bytes, so the sub-id holds the 112 padding bytes shifted up by
    // eight. The next line turns it back into 16.
    EXPECT_EQ(ext, (128u - 16u) << 8);
    EXPECT_EQ(128u - (ext >> 8), 16u);
    // The first byte is 1 and the language zeroes the other fifteen, so the comparison also proves
    // that no port was filled in.
    const uint8_t reset[16] = {1};
    EXPECT_EQ(std::memcmp(seen[0].r.data.data(), reset, 16), 0);
    for (size_t i = 16; i < 128; ++i) EXPECT_EQ(seen[0].r.data[i], 0u) << i;
    // Without any configured device the port lists are empty: every port is refused.
    r = Cmd(kAudio, "SetAioMap", {"1", "0", "0"});
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.texts, std::vector<std::string>{"input or output invalid param\r\n"});
    EXPECT_TRUE(bus.Drain().empty());
}

// ---- Queues --------------------------------------------------------------------------------------

TEST_F(DbgSvc, QueueListingsOverTheEngineQueues)
{
    // One queue: its header, one row, the dashes and the count.
    CmdRun one = Cmd(kAudio, "GetQueInfo", {"397"});
    ASSERT_EQ(one.rc, 0);
    ASSERT_EQ(one.texts.size(), 1u);
    const std::string &t = one.texts[0];
    EXPECT_EQ(t.rfind("\nQUENAME                          QueID QueLth BufSize NumInQue GetOk     GetFailErr", 0), 0u);
    AcmQueStatus s = {};
    ASSERT_EQ(AcmQueGetStatus(AudGetSysQueMgr(), &s, 397u), 0u);
    // Cuts out the second line: it starts two characters after the first line end, and its length
    // is the distance between the two line ends less those two characters.
    const std::vector<std::string> row = Words(t.substr(t.find("\r\n") + 2, t.find("\r\n", t.find("\r\n") + 2) -
                                                                            t.find("\r\n") - 2));
    ASSERT_EQ(row.size(), 9u);
    // Name and size are compared with the queue manager's own status and not with constants, so a
    // changed queue table does not break the test.
    EXPECT_EQ(row[0], s.name);
    EXPECT_EQ(row[1], "397");
    EXPECT_EQ(row[2], std::to_string(s.capacity));
    EXPECT_NE(t.find(std::string(96, '-') + "\r\n-----------QueNum<407>-----------\r\n"), std::string::npos);

    // Two words list all 407 queues, ten rows a text, each with the other header.
    CmdRun all = Cmd(kAudio, "GetQueInfo", {"1", "2"});
    ASSERT_EQ(all.rc, 0);
    // 407 rows at ten per text make 40 full texts and one with 7 rows.
    ASSERT_EQ(all.texts.size(), 41u);
    size_t rows = 0;
    for (const std::string &text : all.texts) {
        EXPECT_EQ(text.rfind("QUENAME                          QueID QueLth BufSize NumInQue GetOk     PushFail", 0), 0u);
        size_t pos = 0;
        // Counts line ends over all texts, so each header counts as a line too. The total is 41 +
        // 407 + 2 = 450.
        while ((pos = text.find("\r\n", pos)) != std::string::npos) {
            ++rows;
            pos += 2;
        }
    }
    EXPECT_EQ(rows, 41u + 407u + 2u) << "headers, rows, the dashes and the count";
}

TEST_F(DbgSvc, ClearQueEmptiesAWorkQueueAndNodesAreListed)
{
    AcmQueMgr *mgr = AudGetSysQueMgr();
    const AcmQueDesc *table = AudsGetQueTable();
    // A work queue and the pool of its nodes.
    uint32_t work = 0;
    while (work < 397u && table[work].isPool != 0u) ++work;
    ASSERT_LT(work, 397u);
    uint32_t pool = 397u;
    uint32_t err = 0;
    AcmQueNode *node = nullptr;
    // Tries the pools in turn until one hands out a node, because any single pool may be empty.
    for (; pool < 407u && node == nullptr; ++pool) {
        node = AcmQueGet(mgr, pool, &err, __FILE__, __LINE__);
    }
    ASSERT_NE(node, nullptr);
    // The loop's increment ran once more after the node was found: a node from 397 leaves pool at
    // 398. Without this step the listing would be asked for the wrong pool.
    --pool;
    ASSERT_EQ(AcmQuePost(mgr, node, work), 0u);
    // Exactly one node is expected, so the chosen queue must have been empty before the post.
    ASSERT_EQ(AcmQueGetNodeNum(mgr, work, &err), 1u);

    // A second node stays out of its pool: got, never posted nor returned.
    AcmQueNode *held = AcmQueGet(mgr, pool, &err, __FILE__, __LINE__);
    ASSERT_NE(held, nullptr);
    CmdRun nodes = Cmd(kAudio, "GetEtyQueNodeInfo", {std::to_string(pool)});
    ASSERT_EQ(nodes.rc, 0);
    const std::string all = All(nodes);
    EXPECT_EQ(all.rfind("NodeID  CurQueID PostTimes", 0), 0u);
    EXPECT_NE(all.find("****************************OVER***********************\r\n"), std::string::npos);
    // The posted node lies in the work queue; the held one is marked as not returned.
    bool posted = false;
    bool marked = false;
    for (const std::string &text : nodes.texts) {
        size_t pos = 0;
        while (pos < text.size()) {
            const size_t end = text.find("\r\n", pos);
            const std::vector<std::string> w = Words(text.substr(pos, end - pos));
            // In a node row the first word is the node's index, the second the queue it is in and
            // the third how often it was posted. A final "*" marks a node that was taken and not
            // returned, so the posted node must not carry it. Requiring nine words skips the
            // header and closing lines.
            if (w.size() >= 9u && w[0] == std::to_string(node->index)) {
                posted = w[1] == std::to_string(work) && w[2] == "1" && w.back() != "*";
            }
            if (w.size() >= 9u && w[0] == std::to_string(held->index)) {
                marked = w.back() == "*";
            }
            if (end == std::string::npos) break;
            pos = end + 2;
        }
    }
    EXPECT_TRUE(posted) << all.substr(0, 800);
    EXPECT_TRUE(marked) << all.substr(0, 800);
    EXPECT_NE(nodes.texts.back().find("GetFailNo SendOk   \r\n"), std::string::npos);
    // Gives the held node back, so the shared pool is not left one short for later tests.
    ASSERT_EQ(AcmQueReturn(mgr, held, __FILE__, __LINE__), 0u);

    const CmdRun clear = Cmd(kAudio, "ClearQue", {std::to_string(work)});
    EXPECT_EQ(clear.rc, 0);
    EXPECT_EQ(clear.texts, std::vector<std::string>{"Claer Queue successfully."});
    // The count falls from 1 to 0, which shows that the command emptied the queue and did not
    // merely reply.
    EXPECT_EQ(AcmQueGetNodeNum(mgr, work, &err), 0u);
}

// ---- Message rings -------------------------------------------------------------------------------

TEST_F(DbgSvc, TraceMsgRecListsTheTasksRingReceiverFirst)
{
    AudSerMsg on = {};
    // The reset message names the ring by task id and switches it on with 1. It has to come before
    // the entries recorded below.
    on.sdwParam1 = TASKIDX_AUDAI;
    on.sdwParam2 = 1;
    AudsProResetMsgRec(&on); // the ring records from now on
    AudSerMsg m = {};
    m.udwTaskID = TASKIDX_AUDMCTRL;
    m.uwMsgID = AUD_MSG_DEV_STREAM_CONNECT;
    m.sdwParam1 = 0x1234;
    m.sdwParam2 = 7;
    for (int i = 0; i < 12; ++i) AudsRecMsg(TASKIDX_AUDAI, &m);
    const CmdRun r = Cmd(kAudio, "TraceMsgRec", {"1", "12"});
    ASSERT_EQ(r.rc, 0);
    // Twelve entries at ten rows a text make two listing texts, of 10 and 2 rows, and the success
    // line is the third. The command's "1" selects the input task, whose id was used for
    // recording.
    ASSERT_EQ(r.texts.size(), 3u);
    EXPECT_EQ(r.texts.back(), "TraceMsgRec success\r\n");
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(r.texts[k].rfind("Index  SendTask   RcvTask    MsgID", 0), 0u);
    }
    // The first row: receiving task 4 in the second column, the sender 2 in the third.
    const std::string first = r.texts[0].substr(r.texts[0].find("\r\n") + 2);
    const std::vector<std::string> w = Words(first.substr(0, first.find("\r\n")));
    ASSERT_GE(w.size(), 6u);
    EXPECT_EQ(w[0], "1");
    EXPECT_EQ(w[1], "00000004");
    EXPECT_EQ(w[2], "00000002");
    EXPECT_NE(first.find("0x00001234"), std::string::npos);
    // One line end belongs to the header, so it is taken off before the rows are compared with
    // ten.
    const size_t rows0 = std::count(r.texts[0].begin(), r.texts[0].end(), '\n') - 1;
    EXPECT_EQ(rows0, 10u);
}

// ---- Traces --------------------------------------------------------------------------------------

TEST_F(DbgSvc, SetTraceSwitchesTheServiceLogAndModuleNineNothing)
{
    ASSERT_EQ(Cmd(kAudio, "SetTrace", {"0", "3", "off"}).rc, 0);
    AUDS_LOG(AUDM_LOG_LEVEL_ERR, "%s", "trace probe one");
    ASSERT_EQ(Cmd(kAudio, "SetTrace", {"9", "0", "on"}).rc, 0);
    AUDS_LOG(AUDM_LOG_LEVEL_ERR, "%s", "trace probe two");
    // Module 8 turns the service log back on after the module 9 call has left it off. The
    // upper-case "ON" shows that the word is accepted in either case.
    ASSERT_EQ(Cmd(kAudio, "SetTrace", {"8", "0", "ON"}).rc, 0);
    AUDS_LOG(AUDM_LOG_LEVEL_ERR, "%s", "trace probe three");
    // This wait is what gives the two absence checks their meaning. All probes come from one
    // thread, so once the third has been written the earlier ones would be there as well.
    EXPECT_TRUE(WaitLogHas("Auds", "trace probe three"));
    EXPECT_FALSE(LogHas("Auds", "trace probe one")) << "all levels of every target were off";
    EXPECT_FALSE(LogHas("Auds", "trace probe two")) << "module 9 switches nothing";
    // Switches everything back on, as the trace switches outlive this test.
    ASSERT_EQ(Cmd(kAudio, "SetTrace", {"0", "3", "on"}).rc, 0);
}

// ---- Voice quality ---------------------------------------------------------------------------------

// The row of a chart that starts with label, and its 30 cells.
std::vector<bool> ChartRow(const std::string &chart, const std::string &label)
{
    // Searching for the label together with the preceding line end keeps a number inside another
    // row from matching.
    const size_t at = chart.find("\r\n" + label);
    EXPECT_NE(at, std::string::npos) << label;
    std::vector<bool> cells;
    if (at == std::string::npos) return cells;
    // Skips the line end and the eight-character label. Thirty cells of three characters follow,
    // so a full row is 8 + 90 = 98 characters, the same as the dashed lines checked in the report.
    const size_t start = at + 2 + 8;
    for (size_t k = 0; k < 30; ++k) cells.push_back(chart.compare(start + 3 * k, 3, "***") == 0);
    return cells;
}

TEST_F(DbgSvc, MosReportFromAScriptedRecord)
{
    StandIns bus;
    CmdRun r = Cmd(kAudio, "SetMosEnable", {"0", "1"});
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.texts, std::vector<std::string>{"Send mos site [0] enable [1] successfully.\r\n"});
    auto seen = bus.Drain();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].dst, static_cast<uint32_t>(TASKIDX_AUDAO));
    EXPECT_EQ(seen[0].r.msg.uwMsgID, 1273u);
    EXPECT_EQ(seen[0].r.msg.sdwParam1, 1);

    AudMosChnInfo &c = AudMosGetInfo()->chn[0];
    // Oldest first from the write position 4: entries 4, 5, 6, 7 are the first four cells.
    c.ringIndex = 4u;
    const float values[4] = {3.3f, 3.4f, 2.1f, 0.0f};
    for (uint32_t i = 0; i < 4; ++i) {
        c.ovrRing[4 + i] = values[i];
        c.sigRing[4 + i] = values[i];
        // The background score is zero wherever the others are, so the fourth entry counts as
        // having no result and drops out of both averages.
        c.bakRing[4 + i] = values[i] == 0.0f ? 0.0f : 4.5f;
    }
    c.sigRing[3] = 3.9f; // the newest entry
    c.bakRing[3] = 3.5f;
    // The record is scripted after the enable command because enabling clears it; written earlier,
    // these values would be gone.
    c.speechWindows = 7u;
    r = Cmd(kAudio, "GetMosInfo", {});
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(r.texts.size(), 5u);
    EXPECT_NE(r.texts[0].find("   mos_enc_l   "), std::string::npos);
    EXPECT_NE(r.texts[0].find("mos speak count     :7 \r\n"), std::string::npos);
    // The current texts are taken from the newest entry, 3.9 for speech and 3.5 for noise, and not
    // from the averages below.
    EXPECT_NE(r.texts[1].find("\r\ncurrent sig: Current speech quality is excellent!"), std::string::npos);
    EXPECT_NE(r.texts[1].find("\r\ncurrent noise: Current background noise quality is good!"), std::string::npos);
    // Averages over the entries whose two scores are both non-zero: 3.3, 3.4, 2.1, 3.9 / 4.5 x3, 3.5.
    EXPECT_NE(r.texts[1].find("\r\naverage sig: 3.175000"), std::string::npos) << r.texts[1];
    // The three entries of 4.5 and the one of 3.5 add up to 17, and 17 / 4 is 4.25. Dividing by
    // every ring slot, or counting the zero entry, would give less.
    EXPECT_NE(r.texts[1].find("\r\naverage noise: 4.250000"), std::string::npos) << r.texts[1];
    const std::string &ovr = r.texts[2];
    EXPECT_NE(ovr.find("  ovr mos  "), std::string::npos);
    const auto at32 = ChartRow(ovr, "3.2     ");
    const auto at34 = ChartRow(ovr, "3.4     ");
    const auto at30 = ChartRow(ovr, "3.0     ");
    const auto low = ChartRow(ovr, "< 2.2   ");
    ASSERT_EQ(at32.size(), 30u);
    EXPECT_TRUE(at32[0]) << "3.3 lies in row 3.2";
    EXPECT_FALSE(at34[0]) << "and in no other";
    EXPECT_FALSE(at30[0]);
    // Rows include both of their ends, so a score exactly on a boundary is marked in two rows.
    EXPECT_TRUE(at34[1] && at32[1]) << "3.4 is the top of row 3.2 and the bottom of row 3.4";
    EXPECT_TRUE(low[2]) << "2.1 is below 2.2";
    EXPECT_FALSE(low[3] || at32[3]) << "0 is marked nowhere";
    EXPECT_NE(ovr.find("\r\n" + std::string(98, '-') + "\r\n3.8     "), std::string::npos);
    EXPECT_NE(ovr.find("\r\n" + std::string(98, '-') + "\r\n3.2     "), std::string::npos);
    EXPECT_NE(r.texts[4].find("  bak mos  "), std::string::npos);

    // Enabling again clears the record under the estimator's lock; site 4 alone sends 0.
    ASSERT_EQ(Cmd(kAudio, "SetMosEnable", {"0", "1"}).rc, 0);
    // The scripted position 4, score 3.3 and window count 7 must all be gone, which shows that the
    // whole record is cleared and not just the position.
    EXPECT_EQ(c.ringIndex, 0u);
    EXPECT_EQ(c.ovrRing[4], 0.0f);
    EXPECT_EQ(c.speechWindows, 0u);
    ASSERT_EQ(Cmd(kAudio, "SetMosEnable", {"0", "0"}).rc, 0);
    ASSERT_EQ(Cmd(kAudio, "SetMosEnable", {"4", "1"}).rc, 0);
    seen = bus.Drain();
    // The three messages come from the three commands above: channel 0 on, channel 0 off, then
    // site 4 on.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].r.msg.sdwParam1, 0);
    EXPECT_EQ(seen[2].r.msg.sdwParam1, 0) << "site 4 has no estimator channel";
    EXPECT_EQ(AudMosIsChnEnabled(0), 0u);
    // Site 4 is still enabled here, yet with channel 0 off the report sends no reply at all.
    r = Cmd(kAudio, "GetMosInfo", {});
    EXPECT_TRUE(r.texts.empty());
    // Leaves no site enabled for the tests that follow.
    ASSERT_EQ(Cmd(kAudio, "SetMosEnable", {"4", "0"}).rc, 0);
}

// The estimator channel's record is cleared while another thread switches the channel and runs
// the estimator over it: the clear takes the channel's lock, so both finish with a whole record.
TEST_F(DbgSvc, MosClearRunsBesideTheEstimator)
{
    // Receivers are needed here even though their messages are not examined, because without one
    // SetMosEnable returns -1 and the loop would stop at its first pass.
    StandIns bus;
    std::atomic<bool> stop{false};
    std::thread estimator([&] {
        while (!stop.load()) AudMosDetectMos();
    });
    for (int i = 0; i < 200; ++i) {
        // Even passes switch the channel on, and so clear the record, and odd ones switch it off.
        // The last pass is 199, so the channel ends up off, which is what the check after the join
        // expects.
        ASSERT_EQ(Cmd(kAudio, "SetMosEnable", {"1", i % 2 == 0 ? "1" : "0"}).rc, 0);
    }
    // Must be set before the join, as the estimator thread has no other way out of its loop.
    stop.store(true);
    estimator.join();
    EXPECT_EQ(AudMosIsChnEnabled(1), 0u);
    (void)bus.Drain();
}

// ---- Version ---------------------------------------------------------------------------------------

TEST_F(DbgSvc, VersionTextIsBuiltOnceForTwoThreads)
{
    CmdRun a;
    CmdRun b;
    // Both threads ask at about the same time, so either may be the one that builds the text. Each
    // writes its own CmdRun, and both are read only after the joins.
    std::thread t1([&] { a = Cmd(kAudio, "ver", {}); });
    std::thread t2([&] { b = Cmd(kAudio, "ver", {}); });
    t1.join();
    t2.join();
    ASSERT_EQ(a.rc, 0);
    ASSERT_EQ(b.rc, 0);
    ASSERT_EQ(a.texts.size(), 1u);
    EXPECT_EQ(a.texts, b.texts);
    // The count covers the whole process and not just this test, so one build has to serve all
    // callers.
    EXPECT_EQ(AudsDbgVerBuildCount(), 1u);
    const std::string &v = a.texts[0];
    EXPECT_EQ(v.rfind("[Audio]\t2.1.1.001\r\n", 0), 0u);
    char line[64];
    // Names are padded to 20 characters before the colon. The lines are built with the same format
    // so that the padding is checked as well as the text.
    std::snprintf(line, sizeof(line), "%-20s:\t%s\r\n", "SDLOCN", "NULL");
    EXPECT_NE(v.find(line), std::string::npos) << v;
    std::snprintf(line, sizeof(line), "%-20s:\t%s\r\n", "FAGC", "FAGC 1.0.0");
    EXPECT_NE(v.find(line), std::string::npos) << v;
    size_t pos = 0;
    // Checks the order as well as the presence: each search starts where the previous name was
    // found, so a line standing too early is not seen. After a miss the position stays put and the
    // remaining names are still checked.
    for (const char *c : {"AEC", "ANS", "AIRES", "AIDNS", "AIDRB", "SWH", "HP", "EQ", "NLP", "APACtrl"}) {
        std::snprintf(line, sizeof(line), "\r\n%-20s:\t", c);
        const size_t at = v.find(line, pos);
        EXPECT_NE(at, std::string::npos) << c;
        pos = at == std::string::npos ? pos : at;
    }
    // A later call must return the same text without raising the build count.
    EXPECT_EQ(Cmd(kAudio, "ver", {}).texts, a.texts);
    EXPECT_EQ(AudsDbgVerBuildCount(), 1u);
}

// ---- Decoder site report ----------------------------------------------------------------------------

AudDecSiteView g_view;
// The command callback has no parameter for test data, so the site number and the view reach it
// through file-scope variables. The test fills the view before it issues the command.
uint32_t g_viewSite = 3u;

// Calls the report on the scripted view in place of a running decoder. The two trailing pointers
// are handed on unchanged, since the report needs them to send its texts.
int32_t ScriptedSite(uint32_t, char **, void *rc1, void *rc2)
{
    return AudsDbgDecSiteReport(g_viewSite, &g_view, 0xAA000004u, 1u, rc1, rc2);
}
// Kept in static storage because ScriptedModule gives out a pointer to it, which has to stay valid
// after that call returns.
const IAEDebugCmd kScripted[] = {{"Site", ScriptedSite}};
int32_t ScriptedModule(const IAEDebugCmd **table, uint32_t *size)
{
    *table = kScripted;
    *size = 1u;
    return 0;
}

// The cells of a text ("label: value", label and value padded to 20): labels in order, and
// whether every line that ends held three cells.
std::vector<std::string> Labels(const std::string &text, bool *threePerLine)
{
    std::vector<std::string> labels;
    *threePerLine = true;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        const std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        size_t at = 0;
        uint32_t cells = 0;
        size_t colon = 0;
        // A cell is a 20-character label, the two characters ": " and a 20-character value, so the
        // next one starts 22 characters after the colon: the first colon is at 20, the second cell
        // at 42 and its colon at 62. A colon nearer than 20 belongs to a heading or other plain
        // line and ends the scan.
        while ((colon = line.find(": ", at)) != std::string::npos && colon >= at + 20u) {
            std::string l = line.substr(at, colon - at);
            // Strips the padding. For a label of spaces only, the search returns npos, which wraps
            // to 0 when 1 is added, so the label becomes empty.
            l.erase(l.find_last_not_of(' ') + 1);
            labels.push_back(l);
            ++cells;
            at = colon + 2u + 20u;
        }
        // Lines without cells are ignored, and a last line with no line end may hold fewer than
        // three.
        if (cells != 0u && end != std::string::npos && cells != 3u) *threePerLine = false;
        if (end == std::string::npos) break;
        pos = end + 2;
    }
    return labels;
}

TEST_F(DbgSvc, DecoderSiteReportStructure)
{
    // Takes over module slot 4 for the scripted command; the end of the test clears the slot
    // again, so later tests do not find it.
    ASSERT_EQ(IAEDebugSetModule(4u, ScriptedModule), 0u);
    g_view = {};
    g_view.inUse = 1u;
    g_view.protocol = 25u;    // out of range: the last name
    g_view.channelCount = 0u; // out of range
    g_view.sampleRate = 48000u;
    g_view.fecVersion = 2u;
    CmdRun r = Cmd(4u, "Site", {});
    ASSERT_EQ(r.rc, 0);
    // The report is always sent as five texts in this test, whichever FEC version is set, and the
    // last of them is empty.
    ASSERT_EQ(r.texts.size(), 5u);
    EXPECT_EQ(r.texts.back(), "");
    bool three = false;
    const std::vector<std::string> first = Labels(r.texts[0], &three);
    EXPECT_TRUE(three);
    // 21 labels, seven lines of three. The leading bar is part of the label and marks the second
    // and third cell of a line, so the comparison also fixes each line's layout. NeedMix appears
    // twice on its line.
    const std::vector<std::string> expect = {"InUse",     "| SiteIndex",  "| CodecPort",        "DecProtocol",
                                             "| DecSampleRate", "| DecRate(kbps)", "DecChnNum", "| holdDec",
                                             "| holdCnt", "MaxTick",      "| MinTick",          "| Is1V1A",
                                             "NeedMix",   "| inLoop",     "| NeedMix",          "continuousLostCnt",
                                             "| DecAdapat", "| GetDecInfoCnt", "InConfCnt",     "| DefJittNum",
                                             "| volAvg"};
    EXPECT_EQ(first, expect);
    EXPECT_NE(r.texts[0].find("PROTOCOL_BUTT"), std::string::npos);
    EXPECT_NE(r.texts[0].find("SAMPLE_RATE_48K"), std::string::npos);
    EXPECT_NE(r.texts[0].find("CHN_BUTT"), std::string::npos);
    // The port passed in by ScriptedSite comes back in lower-case hex.
    EXPECT_NE(r.texts[0].find("0xaa000004"), std::string::npos);
    EXPECT_EQ(r.texts[1].rfind("\n**** NetATE Dec Info start ****\r\n", 0), 0u);
    EXPECT_EQ(r.texts[1].find("FEC3 start"), std::string::npos) << "FEC 3.0 is off";
    EXPECT_NE(r.texts[3].find("\n\n****Start: Info From Acm Dec****\r\n"), std::string::npos);
    EXPECT_NE(r.texts[3].find("\r\n*****AAC_LD Begin*****\r\n"), std::string::npos);

    // Only the version changes between the two runs, so the extra section in the network text
    // comes from it alone.
    g_view.fecVersion = 3u;
    r = Cmd(4u, "Site", {});
    ASSERT_EQ(r.texts.size(), 5u);
    EXPECT_NE(r.texts[1].find("\n**** NetATE Dec FEC3 start ****\r\n"), std::string::npos);
    const std::vector<std::string> net = Labels(r.texts[1], &three);
    // The indexes below reach 15, so a shorter list has to stop the test here.
    ASSERT_GE(net.size(), 16u);
    EXPECT_EQ(net[8], "recvTime");
    EXPECT_EQ(net[15], "| ipMaxContinueLossNum");
    ASSERT_EQ(IAEDebugSetModule(4u, nullptr), 0u);
}

// A plain test without the fixture: the name lookups are called directly, with no command and no
// engine state. Each lookup is tried at or past the end of its range, or on a value near it, to
// show that a bad number in a report still gives a printable string.
TEST(DbgSvcNames, OutOfRangeIndexesGiveTheLastName)
{
    EXPECT_STREQ(AudsDbgProtocolName(17), "PROTOCOL_OPUS");
    EXPECT_STREQ(AudsDbgProtocolName(19), "PROTOCOL_BUTT");
    EXPECT_STREQ(AudsDbgProtocolName(1000), "PROTOCOL_BUTT");
    EXPECT_STREQ(AudsDbgSampleRateName(5), "SAMPLE_RATE_48K");
    EXPECT_STREQ(AudsDbgSampleRateName(6), "SAMPLE_RATE_BUTT");
    // Sample rates differ from the protocol names: index 6 gives the closing name, but anything
    // tried beyond it, here 7, gives an empty string and not that name again.
    EXPECT_STREQ(AudsDbgSampleRateName(7), "");
    EXPECT_STREQ(AudsDbgChannelName(1), "SINGLE");
    EXPECT_STREQ(AudsDbgChannelName(6), "SIXFOLD");
    EXPECT_STREQ(AudsDbgChannelName(7), "CHN_BUTT");
    EXPECT_STREQ(AudsDbgG7221cModeName(2), "G7221C_CODE_BUTT");
    EXPECT_STREQ(AudsDbgAjbModeName(1), "AJB_ADAPTIVE_MODE");
    EXPECT_STREQ(AudsDbgAjbModeName(9), "AJB_MODE_BUTT");
    EXPECT_STREQ(AudsDbgAacLdPktName(4), "AACLD_PKT_HBR");
    EXPECT_STREQ(AudsDbgAacLdPktName(5), "AACLD_PKT_BUTT");
    EXPECT_STREQ(AudsDbgAacLdBandName(2), "AACLD_LATM_BAND_BUTT");
    EXPECT_STREQ(AudsDbgAacLdBrName(3), "AACLD_BR_BUTT");
    EXPECT_STREQ(AudsDbgAacLdWinName(1), "AACLD_WINDOW_SHORT");
}

// ---- Memory monitor ---------------------------------------------------------------------------------

TEST_F(DbgSvc, MemMonitorSendsTheDumpLinesAndTakesOneFilter)
{
    // The number of dump lines is left open; what is checked is that there is at least one reply
    // and that none is empty.
    CmdRun r = Cmd(kAudio, "MemMonitor", {"2"});
    EXPECT_EQ(r.rc, 0);
    EXPECT_FALSE(r.texts.empty());
    for (const std::string &t : r.texts) EXPECT_FALSE(t.empty());
    // The record dump needs the memory monitor's recording, off in this process: the failure is
    // told in the reply and the result stays 0.
    r = Cmd(kAudio, "MemMonitor", {"3", "abc"});
    EXPECT_EQ(r.rc, 0);
    ASSERT_FALSE(r.texts.empty());
    // Only the last text is compared, so other lines may come before the failure text.
    EXPECT_EQ(r.texts.back(), "display memory info err.\r\n");
    // After a dump the target is unset again: a reply sent now reaches no request.
    r = Cmd(kAudio, "MemMonitor", {"0"});
    // Runs after the failed dump, so it also shows that the command can still be used once a dump
    // has gone wrong.
    EXPECT_EQ(r.rc, 0);
}

}  // namespace
