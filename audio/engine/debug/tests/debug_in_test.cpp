// The input debug commands through IAEDebug: one table of arguments, texts and results with the
// messages stand-in receivers see on the real bus, the engine words they set, and raw PCM
// reading through a recording wrapper of the real input HAL library (plain names under the
// capture root only).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "aud_cap_points.h"
#include "aud_dbg.h"
#include "audio_device.h"
#include "audm_dev_caps.h"
#include "audm_ready.h"
#include "auds_mic.h"
#include "../input/auds_ai_internal.h"
#include "../localisation/auds_sdlocn_internal.h"
#include "engine_bus.h"
#include "debug_cmd_run.h"
#include "iae_api.h"
#include "vyra_test_paths.h"

namespace {

using audtest::Received;
using audtest::RecordingTask;
using Control = uint32_t (*)(uint32_t, void *);

// Holds the entry of the real input HAL library. Recording calls it with no null check, so
// SetUpTestSuite has to fill it before the wrapper is bound in SetUp.
Control g_real = nullptr;
// Guards g_calls on both sides, the append in Recording and the swap in TakeCalls, so the wrapper
// may run on a different thread from the test.
std::mutex g_mu;
struct HalCall {
    uint32_t cmd;
    std::string arg;  // the byte (35), the word (36) as decimal, or the text (37)
    uint32_t ret;
};
std::vector<HalCall> g_calls;

// Stands in for the HAL entry. Each command goes to the real library first and its result is
// returned unchanged, so the debug commands meet real behaviour. Only commands 35 to 37 are
// recorded, because the type behind data is known here just for those; other commands pass through
// without data being read.
uint32_t Recording(uint32_t cmd, void *data)
{
    const uint32_t ret = g_real(cmd, data);
    if (cmd >= 35u && cmd <= 37u) {
        HalCall c = {cmd, "", ret};
        if (cmd == 35u) c.arg = std::to_string(*static_cast<uint8_t *>(data));
        if (cmd == 36u) {
            uint32_t v = 0;
            // Copying the bytes makes no demand on the alignment or declared type of the caller's
            // buffer.
            std::memcpy(&v, data, sizeof(v));
            c.arg = std::to_string(v);
        }
        if (cmd == 37u) c.arg = static_cast<const char *>(data);
        // The lock is taken only after the real call has returned, so the library never runs with
        // g_mu held.
        std::lock_guard<std::mutex> lock(g_mu);
        g_calls.push_back(c);
    }
    return ret;
}

// Swapping with an empty vector hands over the records and clears the log in one locked step, so
// each call returns just what was recorded since the previous one.
std::vector<HalCall> TakeCalls()
{
    std::lock_guard<std::mutex> lock(g_mu);
    std::vector<HalCall> v;
    v.swap(g_calls);
    return v;
}

using Out = audtest::DebugRun;

Out Dbg(const std::string &name, std::vector<std::string> args)
{
    return audtest::RunDebug(6u, name, std::move(args));
}

// Shares one loaded library and one configured input across the tests, while the engine-ready flag
// and the HAL binding are set and undone around each test. Tests that change further engine state
// put it back themselves.
class InCmds : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // RTLD_NOW makes an unresolved symbol fail here rather than at the first HAL call, and
        // RTLD_LOCAL keeps the library's symbols out of global lookup, so the entry is fetched
        // with dlsym.
        lib_ = dlopen(AUDIO_HALAI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib_, nullptr) << dlerror();
        g_real = reinterpret_cast<Control>(dlsym(lib_, "AIAdaptCMDControl"));
        ASSERT_NE(g_real, nullptr);
        // One configured input before the first lookup builds the equipment map.
        AudmDevCapacity in;
        // Zeroing also sets subDevNum to 0, on which the slot choice below depends: the
        // post-increment picks subDevs[0] and leaves the count at 1.
        std::memset(&in, 0, sizeof(in));
        in.portId = 0xAA000001u;
        in.adaptId = 1u;
        AudmSubDevCap &s = in.subDevs[in.subDevNum++];
        s.subDev = 5u;
        s.equipId = 5u;
        std::snprintf(s.subDevName, sizeof(s.subDevName), "mic");
        // The first device added yields 1, and the tests that add more expect a result above 1.
        // This input stays for the whole suite: the commands on id 5 and the "mic" rows in the
        // reports rely on it.
        ASSERT_EQ(AudmAddInDeviceCapacity(&in), 1u);
    }
    void SetUp() override
    {
        AudmSetEngineReady(1u);
        // From here HAL commands pass through Recording. The log is then emptied so that no call
        // left from an earlier test is counted in this one.
        AudMicBindAiCmdControl(Recording);
        (void)TakeCalls();
    }
    void TearDown() override
    {
        // Binding null again is harmless for the test that has already unbound the HAL itself.
        AudMicBindAiCmdControl(nullptr);
        AudmSetEngineReady(0u);
    }
    // The handle is not closed, which keeps the address in g_real valid for every test.
    static void *lib_;
};
void *InCmds::lib_ = nullptr;

struct Row {
    const char *cmd;
    std::vector<std::string> args;
    int32_t rc;
    const char *text;
    // With 0 the message fields that follow are not compared.
    char receiver;  // 'M' AUDMCTRL, 'C' AUDCTRL, 0 none
    uint16_t id;
    uint32_t src;
    intptr_t p1;
    int32_t p2;
};

TEST_F(InCmds, ArgumentsTextsAndTheMessagesAtTheirReceivers)
{
    // Both receivers must be registered and started before the first command, since the rows with
    // 'M' or 'C' wait for a message to arrive at one of them.
    RecordingTask mctrl("AUDMCTRL", 256), ctrl("AUDCTRL", 256);
    for (RecordingTask *t : {&mctrl, &ctrl}) {
        ASSERT_EQ(t->RegResult(), 0u);
        t->Start();
    }
    // Shared by the commands that refuse without an exclamation mark; SetInputGain has its own
    // text with one.
    const char *inv = "invalid param\r\n";
    // The order of the rows matters where a command keeps state. SetAIDsaQMFEnable is refused for
    // 2, then 1 reports last 0 and current 1, then 0 reports last 1 and current 0, which is the
    // pair read back after the loop. Several rows sit on a limit: a delay of 100000 is accepted
    // and 100001 refused, and selection 5 is accepted and 6 refused.
    const Row rows[] = {
        {"SetInputGain", {"5"}, -1, "invalid param!\r\n", 0, 0, 0, 0, 0},
        {"SetInputGain", {"5", "13"}, -1, "invalid param!\r\n", 0, 0, 0, 0, 0},
        {"SetInputGain", {"7", "3"}, -1, "invalid param!\r\n", 0, 0, 0, 0, 0},
        {"SetInputGain", {"180", "3"}, -1, "invalid param!\r\n", 0, 0, 0, 0, 0},
        {"SetInputGain", {"5", "-12"}, 0, "Send Set Input Gain successfully.\r\n", 'M', 1202u, 2, 5, -12},
        {"SetInputSwitch", {"5", "2"}, -1, inv, 0, 0, 0, 0, 0},
        {"SetInputSwitch", {"5", "1"}, 0, "Send Set Input Switch Msg successfully.\r\n", 'C', 1266u, 2, 5, 1},
        {"SetLocalMicMute", {"2"}, -1, inv, 0, 0, 0, 0, 0},
        {"SetLocalMicMute", {"1"}, 0, "Send Set Mic Local Mute Msg successfully.\r\n", 'C', 1208u, 2, 1, 0},
        {"SetLineInMode", {"1"}, 0, "Send Set LineIn Mode Msg successfully.\r\n", 'C', 1217u, 2, 1, 0},
        {"SetLineInToRemote", {"x"}, 1, inv, 0, 0, 0, 0, 0},
        {"SetLineInToRemote", {"1"}, 0, "set Audio in to Remote success\r\n", 'C', 2003u, 3, 1, 0},
        {"SetVolumeSetDelay", {"0"}, -1, inv, 0, 0, 0, 0, 0},
        {"SetVolumeSetDelay", {"100001"}, -1, inv, 0, 0, 0, 0, 0},
        {"SetVolumeSetDelay", {"100000"}, 0, "Send Volume Set Delay Time Msg successfully.\r\n", 'C', 1219u, 2, 100000, 0},
        {"SetMicArrSel", {"6"}, -1, inv, 0, 0, 0, 0, 0},
        {"SetMicArrSel", {"5"}, 0, "Set MicArr Sel OK. ulMicArrSel=5\r\n", 0, 0, 0, 0, 0},
        {"SetAIDsaQMFEnable", {"2"}, -1, "", 0, 0, 0, 0, 0},
        {"SetAIDsaQMFEnable", {"1"}, 0, "dsaQmfEnableLast:[0] dsaQmfEnableCur:[1]\r\n", 0, 0, 0, 0, 0},
        {"SetAIDsaQMFEnable", {"0"}, 0, "dsaQmfEnableLast:[1] dsaQmfEnableCur:[0]\r\n", 0, 0, 0, 0, 0},
        {"SwitchBF", {"1"}, 0, "dspSuport      :1 \r\n", 0, 0, 0, 0, 0},
        {"GetSoundWaveInfo", {}, 0, "sound wave is null\r\n", 0, 0, 0, 0, 0},
        {"GetSdSourceProInfo", {}, 0, "SdSource not used\r\n", 0, 0, 0, 0, 0},
        {"GetSdSourceStatus", {}, 0, "SdSource is null\r\n", 0, 0, 0, 0, 0},
        {"GetAIInfo", {"1"}, -1, inv, 0, 0, 0, 0, 0},
    };
    for (const Row &r : rows) {
        const Out o = Dbg(r.cmd, r.args);
        const std::string what = std::string(r.cmd) + (r.args.empty() ? "" : " " + r.args[0]);
        EXPECT_EQ(o.rc, r.rc) << what;
        EXPECT_EQ(o.All(), r.text) << what;
        // Taking the message before the next row runs ties it to its command. A message sent by a
        // row marked 0 would remain queued and break the size check of a later row or the empty
        // checks after the loop.
        if (r.receiver != 0) {
            RecordingTask &t = r.receiver == 'M' ? mctrl : ctrl;
            ASSERT_TRUE(t.WaitCount(1u)) << what;
            const std::vector<Received> got = t.Take();
            ASSERT_EQ(got.size(), 1u) << what;
            EXPECT_EQ(got[0].msg.uwMsgID, r.id) << what;
            EXPECT_EQ(got[0].msg.udwTaskID, r.src) << what;
            EXPECT_EQ(got[0].msg.sdwParam1, r.p1) << what;
            EXPECT_EQ(got[0].msg.sdwParam2, r.p2) << what;
        }
    }
    EXPECT_TRUE(mctrl.Take().empty());
    EXPECT_TRUE(ctrl.Take().empty()) << "refused forms send nothing";
    EXPECT_EQ(AudAiGetMicArrSel(), 5u);
    EXPECT_EQ(AudAiGetDspSupport(), 1u);
    // Both start at 9, a value neither check expects, so an output left unwritten would fail the
    // test.
    uint32_t cur = 9, last = 9;
    AudAiGetDsaQmf(&cur, &last);
    EXPECT_EQ(cur, 0u);
    EXPECT_EQ(last, 1u);
    // Without arguments the command lists the inputs it can address, here just the one the fixture
    // added.
    EXPECT_EQ(Dbg("SetInputGain", {}).All(), ">> <portId>\r\n     5 : mic         \r\n");
    mctrl.Stop();
    ctrl.Stop();
    // Without receivers the sends fail: the quirky results stay.
    EXPECT_EQ(Dbg("SetLineInToRemote", {"0"}).rc, 1);
    // A failed send shows only in the text here, as the result stays 0, whereas SetLineInToRemote
    // above turns the same failure into 1.
    const Out mute = Dbg("SetLocalMicMute", {"0"});
    EXPECT_EQ(mute.rc, 0);
    EXPECT_EQ(mute.All(), "Send Set Mic Local Mute Msg failed.\r\n");
}

TEST_F(InCmds, ReadMicPcmOnlyIntoPlainNamesUnderTheCaptureRoot)
{
    // The expected path is this string followed directly by the file name, so the root has to
    // bring its own separator.
    const std::string root = AudioGetCapRootPath();
    // An empty calls list means the command was refused before it reached the HAL. The rows form a
    // sequence: starting with mic.pcm sends 35, 36 and 37 in that order, a second start stops
    // after 35, the first "0" succeeds, and a repeated "0" fails although 35 was sent. Reordering
    // them would change the expected results.
    struct PcmRow {
        std::vector<std::string> args;
        int32_t rc;
        std::vector<std::pair<uint32_t, std::string>> calls;  // HAL commands reached, with their argument
    } const rows[] = {
        {{"1"}, -1, {}},
        {{"1", "2", "f"}, -1, {}},
        {{"1", "0", "../x"}, -1, {}},
        {{"1", "0", "sub/x"}, -1, {}},
        {{"1", "0", ""}, -1, {}},
        {{"1", "1", "mic.pcm"}, 0, {{35u, "1"}, {36u, "1"}, {37u, root + "mic.pcm"}}},
        {{"1", "1", "again.pcm"}, -1, {{35u, "1"}}},
        {{"0"}, 0, {{35u, "0"}}},
        {{"0"}, -1, {{35u, "0"}}},
        {{"2"}, -1, {}},
    };
    for (const PcmRow &r : rows) {
        const Out o = Dbg("ReadMicPcm", r.args);
        // The name is added only when a third argument exists, since some rows have one or two.
        const std::string what = r.args[0] + (r.args.size() > 2 ? " " + r.args[2] : "");
        EXPECT_EQ(o.rc, r.rc) << what;
        EXPECT_EQ(o.All(), r.rc == 0 ? "audio ReadMicPcm successfully." : "audio ReadMicPcm failed.") << what;
        const std::vector<HalCall> calls = TakeCalls();
        // This has to be fatal: the loop below indexes r.calls by the number of recorded calls.
        ASSERT_EQ(calls.size(), r.calls.size()) << what;
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].cmd, r.calls[i].first) << what;
            EXPECT_EQ(calls[i].arg, r.calls[i].second) << what;
        }
    }
    // Without an input HAL the command fails.
    AudMicBindAiCmdControl(nullptr);
    EXPECT_EQ(Dbg("ReadMicPcm", {"0"}).rc, -1);
}

// The task report with twelve input rows: the port table goes out after its ninth row with the
// column line written again, then the rest; the jitter-buffer and ultrasound replies follow.
TEST_F(InCmds, TaskReportSendsThePortTableInTensWithItsColumnLine)
{
    // Remembers the port ids so that the inputs can be removed again before the results are
    // checked.
    std::vector<uint32_t> added;
    // Eleven inputs on channels 2 to 12 join the fixture's channel 1 to make twelve rows. Their
    // ids are 20 plus the channel, so channel 2 appears as 22 and channel 12 as 32 in the checks
    // below.
    for (uint32_t ch = 2; ch <= 12; ++ch) {
        AudmDevCapacity in;
        std::memset(&in, 0, sizeof(in));
        in.portId = 0xAA000000u + ch;
        in.adaptId = ch;
        AudmSubDevCap &s = in.subDevs[in.subDevNum++];
        s.subDev = 20u + ch;
        s.equipId = 20u + ch;
        // The report is expected to show this name without its "AUD_INPUT_E_" part, for instance
        // LINE2.
        std::snprintf(s.subDevName, sizeof(s.subDevName), "AUD_INPUT_E_LINE%u", ch);
        ASSERT_GT(AudmAddInDeviceCapacity(&in), 1u);
        added.push_back(in.portId);
    }
    for (uint32_t ch = 1; ch <= 12; ++ch) {
        audai::Port(ch).bUsed.store(1u);
    }
    // A gain other than zero on one input shows that the UserGain column is filled from the row's
    // own equipment.
    audai::Equip(22u).userGain = -6;
    const Out o = Dbg("GetAITaskInfo", {});
    // The shared engine state is put back before the first check on the reply, because a fatal
    // check would leave the test early and pass the changes on to later tests.
    for (uint32_t ch = 1; ch <= 12; ++ch) {
        audai::Port(ch).bUsed.store(0u);
    }
    audai::Equip(22u).userGain = 0;
    for (uint32_t id : added) {
        AudmDelInDeviceCapacity(id);
    }
    EXPECT_EQ(o.rc, 0);
    // Must be fatal, as replies are indexed up to 4 below.
    ASSERT_EQ(o.replies.size(), 5u);
    // Calling rfind with position 0 can match only at the start, so comparing with 0 is a prefix
    // test.
    EXPECT_EQ(o.replies[0].rfind("***********************AI Task Info**********************\r\n| enAIWorkMode         :[0x", 0),
              0u)
        << o.replies[0];
    const std::string columns =
        "equipId  Name       bEnable bInsert UserGain(dB) DftGain(dB)  GainVal(Q13)    DBu  Display  AdaptGain\n";
    // Counts table rows by their ending, a space before the newline. The column line ends in
    // "AdaptGain\n" with no such space and is not counted, so nine rows plus that line still give
    // 9.
    auto rows = [](const std::string &t) {
        size_t n = 0;
        for (size_t at = t.find(" \n"); at != std::string::npos; at = t.find(" \n", at + 2)) ++n;
        return n;
    };
    // In the first part the column line comes right after a title line; in the second part it
    // opens the reply.
    EXPECT_EQ(o.replies[1].find(columns), o.replies[1].find("\r\n") + 2u);
    EXPECT_EQ(rows(o.replies[1]), 9u);
    EXPECT_NE(o.replies[1].find("5      mic          "), std::string::npos);
    EXPECT_NE(o.replies[1].find("22     LINE2        0       0        -6           "), std::string::npos) << o.replies[1];
    EXPECT_EQ(o.replies[2].rfind(columns, 0), 0u);
    EXPECT_EQ(rows(o.replies[2]), 3u);
    EXPECT_NE(o.replies[2].find("32     LINE12 "), std::string::npos);
    EXPECT_EQ(o.replies[4], " | ultraInfo.config       false\n");

    const Out refused = Dbg("GetAITaskInfo", {"1"});
    EXPECT_EQ(refused.rc, -1);
    EXPECT_EQ(refused.All(), "invalid param\r\n");
}

TEST_F(InCmds, InputTableAndUsbInputReports)
{
    Out o = Dbg("GetAIInputInfo", {});
    EXPECT_EQ(o.rc, 0);
    ASSERT_EQ(o.replies.size(), 1u);
    EXPECT_NE(o.All().find("**---------------------InputInfo---------------------------------------------**\r\n"
                           "portId     deviceId name             bUsed bKey plug mute ToAm ToAo bitSize chnnl\n"
                           "0xaa000001    1     "),
              std::string::npos)
        << o.All();
    // A multi-channel device (channel 24) gives one row per sub-device on channels 24, 25, 26.
    AudmDevCapacity multi;
    std::memset(&multi, 0, sizeof(multi));
    multi.portId = 0xAA000024u;
    multi.adaptId = 24u;
    // Set only so that the check further down can show that this name does not appear as a row.
    std::snprintf(multi.devName, sizeof(multi.devName), "array");
    for (uint32_t k = 0; k < 3u; ++k) {
        AudmSubDevCap &sd = multi.subDevs[multi.subDevNum++];
        sd.subDev = 60u + k;
        sd.equipId = 60u + k;
        std::snprintf(sd.subDevName, sizeof(sd.subDevName), "arr%u", k);
    }
    ASSERT_GT(AudmAddInDeviceCapacity(&multi), 1u);
    o = Dbg("GetAIInputInfo", {});
    // The reply is already held in o, so the device can go before the checks and a failure leaves
    // nothing behind.
    AudmDelInDeviceCapacity(multi.portId);
    for (uint32_t k = 0; k < 3u; ++k) {
        char row[64];
        // Rebuilds the start of a row with its padding. For k = 1 it is the port id, then 25
        // padded to five characters, then "arr1" padded to eighteen.
        std::snprintf(row, sizeof(row), "0xaa000024    %-5u arr%-15u", 24u + k, k);
        EXPECT_NE(o.All().find(row), std::string::npos) << row << "\n" << o.All();
    }
    EXPECT_EQ(o.All().find(" array "), std::string::npos) << "the device's own name is not a row";
    o = Dbg("GetUacInCfgInfo", {});
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.All().rfind("\r\n************UAC IN CFG INFO IN AI************\r\nUACInInsert\t:0\r\n", 0), 0u);
    EXPECT_NE(o.All().find("UACInSampleRate\t:SAMPLE_RATE_8k\r\n"), std::string::npos);
    // These reports take no arguments, so even a single one is refused.
    for (const char *cmd : {"GetAIInputInfo", "GetUacInCfgInfo"}) {
        o = Dbg(cmd, {"x"});
        EXPECT_EQ(o.rc, -1) << cmd;
        EXPECT_EQ(o.All(), "invalid param\r\n") << cmd;
    }
}

TEST_F(InCmds, AngleSpeakerCheckAndDspReports)
{
    Out o = Dbg("GetSdLocnAngle", {});
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.All().rfind("SDLOCN ANGLE\r\nlBackTalkSwitch:", 0), 0u) << o.All();
    o = Dbg("GetBarSpkCheckParam", {});
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.All(), "************GetBarSpkCheckParam************\r\nfMaxEngThld  :0.000000\r\n"
                       "fMinEngThld   :0.000000\r\nfDeltaEng       :0.000000\r\n");
    o = Dbg("GetAIDspCfg", {});
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.All().rfind("dspNum: ", 0), 0u);
    EXPECT_NE(o.All().find("| beamIn          : 0     | beamOut         : 0     \r\n"), std::string::npos) << o.All();
    for (const char *cmd : {"GetSdLocnAngle", "GetBarSpkCheckParam", "GetAIDspCfg"}) {
        o = Dbg(cmd, {"1"});
        EXPECT_EQ(o.rc, -1) << cmd;
        EXPECT_EQ(o.All(), "invalid param\r\n") << cmd;
    }
}

// The localisation report on the localisation task's own state: its processing lines, then the
// microphone table only with channel data and fewer than fifteen microphones.
TEST_F(InCmds, LocalisationReportChecksItsChannelDataAndMicrophoneCount)
{
    // This is a reference to the live state, so the writes below are what the debug commands read.
    // The three members changed are saved first and restored at the end.
    audsl::SlState &sl = audsl::State();
    const AudSdlocnStatus saved = sl.status;
    void *const savedChan = sl.chan;
    const int32_t savedMics = sl.allMicNum;
    // Supplies a non-null address for chan that stays valid throughout the test.
    int channelData = 0;
    // With enable set, the first case gets as far as the chan check. In the restored state the
    // same command answers "SdSource not used" instead.
    sl.status.enable = 1u;
    struct Case {
        void *chan;
        int32_t mics;
        int32_t rc;
        const char *text;  // the whole reply, or null for the report
    } const cases[] = {
        {nullptr, 4, -1, "Sdlocn Chan Pst Null\r\n"},
        {&channelData, 15, -1, "Sdlocn Mic Num Error\r\n"},
        {&channelData, 2, 0, nullptr},
    };
    for (const Case &c : cases) {
        // The microphone count differs in each case (4, 15, 2), so it is enough to identify a
        // failing one.
        SCOPED_TRACE(c.mics);
        sl.chan = c.chan;
        sl.allMicNum = c.mics;
        const Out o = Dbg("GetSdSourceProInfo", {});
        EXPECT_EQ(o.rc, c.rc);
        ASSERT_EQ(o.replies.size(), 1u);
        // A refusal is compared as a whole, while the report is checked in pieces. With two
        // microphones the table must contain a MIC02 row and the AllMIC row.
        if (c.text != nullptr) {
            EXPECT_EQ(o.replies[0], c.text);
            continue;
        }
        EXPECT_EQ(o.replies[0].rfind("-------------------------SdLocn Pro Info---------------------\r\nenable:1\r\n", 0), 0u)
            << o.replies[0];
        EXPECT_NE(o.replies[0].find("lAllMicNum\t:2\r\n"), std::string::npos);
        EXPECT_NE(o.replies[0].find("MIC ENERGY"), std::string::npos);
        EXPECT_NE(o.replies[0].find("\r\nMIC02   0"), std::string::npos);
        EXPECT_NE(o.replies[0].find("\r\nAllMIC  0 "), std::string::npos);
    }
    // The status report runs on what the last case left behind: enable still 1 and chan still
    // non-null.
    sl.status.lBackTalkSwitch = 1;
    const Out status = Dbg("GetSdSourceStatus", {});
    EXPECT_EQ(status.rc, 0);
    EXPECT_EQ(status.All().rfind("**---------------------------SDLOCN STATUS---------------------------**\r\n", 0), 0u);
    EXPECT_NE(status.All().find("lBackTalkSwitch\t:1\r\n"), std::string::npos);
    EXPECT_NE(status.All().find("\r\n39\t0.00\t"), std::string::npos);
    // Restoring comes before the last two checks, which confirm that both commands give their idle
    // answers again. It also removes the address of the local channelData from the shared state
    // before that variable goes out of scope.
    sl.status = saved;
    sl.chan = savedChan;
    sl.allMicNum = savedMics;
    EXPECT_EQ(Dbg("GetSdSourceProInfo", {}).All(), "SdSource not used\r\n");
    EXPECT_EQ(Dbg("GetSdSourceStatus", {}).All(), "SdSource is null\r\n");
}

}  // namespace
