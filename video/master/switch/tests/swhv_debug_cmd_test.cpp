// The switch's debug commands as the debug shell reaches them: the "Switch" module registered
// through the video log's shell slot, and the captured text of "VidInfo", "VidQueInfo" and
// "osQueInfo" over a real channel table, real data channels and share-queue entries.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "conf_send_path.h"
#include "master_test_support.h"
#include "swhv_internal.h"
#include "switch_seam.h"
#include "vyra_om_ssh_client.h"
#include "vyra_video_log.h"

namespace swhv_debug_cmd_test {
namespace {

using video_master_test::Lines;

// One element per send call, in order, so a test can check how many pieces a command sent as well
// as their text. Commands append to it, so it has to be cleared before a test looks at a new
// reply.
std::vector<std::string> g_sends;
// Stands in for the shell's send function. The expected 21 and 22 are the ids that Call hands to
// each command, so a reply sent with other ids fails the test that caused it. The text is taken by
// its length, not up to a terminator.
void CaptureSend(uint32_t client, uint32_t conn, const char *text, int32_t len)
{
    EXPECT_EQ(client, 21u);
    EXPECT_EQ(conn, 22u);
    g_sends.emplace_back(text, static_cast<size_t>(len));
}

// A copy of what one registration passed in. Strings are copied instead of keeping the pointers,
// so the checks still hold if the caller releases its records after the callback returns.
struct Registered {
    std::string module;
    std::string help;
    uint32_t moduleCount = 0;
    uint32_t count = 0;
    uint32_t level = 0;
    std::vector<std::string> names;
    std::vector<std::string> examples;
    std::vector<VyraOmSshCmdHandler> handlers;
};
Registered g_registered;
int g_registrations = 0;
void CaptureRegister(const VyraOmSshCmdEntry *cmds, const VyraOmSshModule *module, uint32_t count, uint32_t level)
{
    ++g_registrations;
    // Starting from an empty record keeps the vectors from growing across registrations; the
    // push_back calls below would otherwise add to the earlier list.
    g_registered = Registered{};
    g_registered.module = module->szModuleName;
    g_registered.help = module->szModuleHelp;
    // The count inside the module record and the count argument are kept apart, so the test can
    // require that both say the same.
    g_registered.moduleCount = module->cmdCount;
    g_registered.count = count;
    g_registered.level = level;
    for (uint32_t i = 0; i < count; ++i) {
        g_registered.names.emplace_back(cmds[i].cmdName);
        g_registered.examples.emplace_back(cmds[i].example);
        g_registered.handlers.push_back(cmds[i].handler);
    }
}

void NoSleep(uint32_t) {}

// Runs a command with the shell's calling form: argv holds just the arguments, with no command
// name in front. The strings are taken by value because the handlers want writable char pointers,
// and they live until the command returns.
int Call(int (*cmd)(uint32_t, char **, uint32_t, uint32_t), std::vector<std::string> args)
{
    std::vector<char *> argv;
    for (std::string &a : args) {
        // For an empty string this points at its terminator, so the argument "" reaches the
        // command as an empty text and not as a null pointer.
        argv.push_back(&a[0]);
    }
    // The extra null is not counted in the size passed below. It also gives argv.data() a real
    // element to point at when there are no arguments.
    argv.push_back(nullptr);
    return cmd(static_cast<uint32_t>(args.size()), argv.data(), 21, 22);
}

// Joins the pieces so that a search can match text that the command split over several sends.
std::string All()
{
    std::string s;
    for (const std::string &t : g_sends) {
        s += t;
    }
    return s;
}

class SwhvDebugCmdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        video_master_test::CaptureLines();
        SwhvSeamResetDebug();
        SwhvSeamResetDataChans();
        SwhvSeamResetChanTable();
        SwhvSeamResetPools();
        // Turns injected allocation failure off. A limit left over from another test would
        // otherwise hit the pool creation that follows.
        SwhvSeamFailAllocAfter(-1);
        ASSERT_EQ(SwhInitAllBufPools(), 0);
        // The channel steps further down work on the pools and module state made here, so these
        // calls use ASSERT: a failure ends the set-up instead of running a test on half-built
        // state.
        ASSERT_EQ(SWHV_ModuleInit(), 0u);
        JbxvCommAdpSeamClearLists();
        JbxvCommAdpSeamSetSleep(NoSleep);
        JbxvCommAdpSeamSetSynFlag(1u);
        ASSERT_EQ(SWHV_CreateAllVidToSwhvDataChan(), 0u);
        ASSERT_EQ(SWHV_CreateAllSwhvToVidDataChan(), 0u);
        ASSERT_EQ(SwhvInitStmNoToShareQHandle(), 0u);
        SwhvSeamResetShareQueues();
        g_sends.clear();
        // Hooked up last, after g_sends is emptied, so a test starts with no text from the set-up.
        __atomic_store_n(&g_sshFuns.send, &CaptureSend, __ATOMIC_RELEASE);
    }
    void TearDown() override
    {
        // Unhooked before the resets, so nothing they do can reach the capture.
        __atomic_store_n(&g_sshFuns.send, static_cast<VyraVideoSshSendFunc>(nullptr), __ATOMIC_RELEASE);
        // Cleared here and not in the registration test, because a failed ASSERT leaves the test
        // body early while TearDown still runs.
        __atomic_store_n(&g_sshFuns.registerCmd, static_cast<VyraVideoSshRegisterCmdFunc>(nullptr), __ATOMIC_RELEASE);
        SwhvSeamResetShareQueues();
        SwhvSeamResetDataChans();
        SwhvSeamResetChanTable();
        SwhvSeamResetPools();
        SwhvSeamResetDebug();
        JbxvCommAdpSeamClearLists();
        JbxvCommAdpSeamSetSleep(nullptr);
        video_master_test::StopCapture();
    }
};

TEST_F(SwhvDebugCmdTest, RegistersTheSwitchModuleWithFiveCommands)
{
    g_registrations = 0;
    __atomic_store_n(&g_sshFuns.registerCmd, &CaptureRegister, __ATOMIC_RELEASE);
    const VideoSwitchSeam saved = VideoSwitchSeamTable();
    // With this seam entry null, the registration arrives at g_sshFuns.registerCmd, where
    // CaptureRegister counts it.
    VideoSwitchSeamTable().debugRegister = nullptr;
    SwhvDebugRegister();
    // Put back before the first ASSERT, so an early return cannot leave the changed table to later
    // tests.
    VideoSwitchSeamTable() = saved;
    ASSERT_EQ(g_registrations, 1);
    EXPECT_EQ(g_registered.module, "Switch");
    EXPECT_EQ(g_registered.help, "Switch Module");
    EXPECT_EQ(g_registered.count, 5u);
    EXPECT_EQ(g_registered.moduleCount, 5u);
    EXPECT_EQ(g_registered.level, 1u);
    const std::vector<std::string> names = {"VidInfo", "VidQueInfo", "testInfo", "logprint", "osQueInfo"};
    EXPECT_EQ(g_registered.names, names);
    // Compared in order, so each handler is tied to the name at the same index: entry 4 must be
    // both "osQueInfo" and SwhvDbgShowOsQueInfo.
    const std::vector<VyraOmSshCmdHandler> handlers = {SwhDbGetVideoInfo, SwhDbGetVideoQueueInfo,
                                                       JbxvDbgShowSwhvTestInfo, SWHV_DbgVidLogPrint,
                                                       SwhvDbgShowOsQueInfo};
    EXPECT_EQ(g_registered.handlers, handlers);
    EXPECT_EQ(g_registered.examples[4], "example:\n\r switch osQueInfo <enum>\n\r >> <enum> : [0~254], stream number\r\n");
    EXPECT_EQ(g_registered.examples[0],
              "example:\n\rswitch VidInfo <enum> : [0~56|null], null: get all; 0~56: channelNo, Remote(0~44), "
              "Local(45~56)\n\r");

    // Without memory for the module record nothing is registered.
    SwhvSeamFailAllocAfter(0);
    VideoSwitchSeamTable().debugRegister = nullptr;
    SwhvDebugRegister();
    VideoSwitchSeamTable() = saved;
    SwhvSeamFailAllocAfter(-1);
    // The counter was not reset after the first registration, so a value still at 1 shows that the
    // second attempt never reached the callback.
    EXPECT_EQ(g_registrations, 1);
    EXPECT_TRUE(Lines().Contains("Fail to alloc memory for register operation!"));
}

TEST_F(SwhvDebugCmdTest, DestinationListTable)
{
    EXPECT_STREQ(SwhvGetDstSwhvChanBySrcChanNo(7), "--");
    // 0xFFFFFFFF is also what a channel without a source holds, as the SrcChn column of channel 50
    // shows in the VidInfo table test. The lookup must answer "--" here and not list every idle
    // channel.
    EXPECT_STREQ(SwhvGetDstSwhvChanBySrcChanNo(0xFFFFFFFFu), "--");
    // The list is built from the receiving side: a channel names its source in udwLastSrcChanNo,
    // and the lookup gathers the channels naming the one asked for, in rising order.
    SWHV_GetSwhvChanInfoByChanNo(3)->udwLastSrcChanNo = 7;
    SWHV_GetSwhvChanInfoByChanNo(12)->udwLastSrcChanNo = 7;
    SWHV_GetSwhvChanInfoByChanNo(13)->udwLastSrcChanNo = 8;
    EXPECT_STREQ(SwhvGetDstSwhvChanBySrcChanNo(7), "3,12");
    EXPECT_STREQ(SwhvGetDstSwhvChanBySrcChanNo(8), "13");
    // Every channel fed by one source still fits the 512 bytes.
    for (uint32_t ch = 0; ch < 57; ++ch) {
        SWHV_GetSwhvChanInfoByChanNo(ch)->udwLastSrcChanNo = 9;
    }
    // Ten one-digit and 47 two-digit numbers give 104 characters, and 56 commas bring the text to
    // 160. Checking both ends shows that neither was cut.
    const std::string all = SwhvGetDstSwhvChanBySrcChanNo(9);
    EXPECT_EQ(all.rfind("0,1,2,", 0), 0u);
    EXPECT_EQ(all.substr(all.size() - 6), ",55,56");
}

TEST_F(SwhvDebugCmdTest, VidInfoRefusals)
{
    // A null line means that no log text is checked for that row. Each row needs at least one
    // argument, since args[0] labels the failure messages.
    struct Row {
        std::vector<std::string> args;
        const char *line;
    };
    // 57 is the first number past the range 0 to 56, and "5x" shows that a valid leading digit is
    // not enough.
    const Row rows[] = {{{"57"}, nullptr}, {{"x"}, nullptr}, {{"5x"}, nullptr}, {{""}, nullptr},
                        {{"-1"}, nullptr}, {{"1", "2"}, "Abnormal Argc"}};
    for (const Row &r : rows) {
        g_sends.clear();
        EXPECT_EQ(Call(SwhDbGetVideoInfo, r.args), 1) << r.args[0];
        EXPECT_TRUE(g_sends.empty()) << r.args[0];
        if (r.line != nullptr) {
            EXPECT_TRUE(Lines().Contains(r.line));
        }
    }
}

TEST_F(SwhvDebugCmdTest, VidInfoTableSendsEachAssignedChannel)
{
    SWHV_CHAN_INFO_S *r = SWHV_GetSwhvChanInfoByChanNo(3);
    r->stmNO = 30;
    r->isLocOrRem = 1;
    r->udwQueId = 77;
    // The values are positional. The row below shows 2 under Rpt, 16000 under RBnd, 4 under RTy
    // and 1 under RSvc, so reordering the struct's fields would break this check.
    r->stRcvAttrib = {2, 5, 16000, 4, 0, 1};
    r->udwBand = 640;
    r->udwLastSrcChanNo = 45;
    r->udwIsSelSrc = 1;
    r->udwRtpPktNum = 12;
    SWHV_CHAN_INFO_S *l = SWHV_GetSwhvChanInfoByChanNo(50);
    l->stmNO = 101;
    l->isLocOrRem = 0;
    ASSERT_EQ(Call(SwhDbGetVideoInfo, {}), 0);
    // One heading plus the two channels given a stream number; the other 55 channels are left out.
    ASSERT_EQ(g_sends.size(), 3u);
    EXPECT_EQ(g_sends[0],
              "\n\r       All video channels' information show below:\r\n\r\n"
              "NO.   RBnd Rpt RTy RSvc   SBnd SPT RTy SSvc Band StmNO SrcChn DaChn IsMP IsLoc Adpt Ec Time RcH263+ "
              "SdH263+ Pkgs QueId\r\n\r\n");
    const std::string ones = "4294967295";
    // The whole row is compared, so column widths are fixed too. The 4294967295 entries are fields
    // this test left unset.
    EXPECT_EQ(g_sends[1], "  3  16000   2   4    1 " + ones + " " + ones + " " + ones + " " + ones + "  640    30     45"
                          "     3  N     Y     0  0    0      0 " + ones + "    12    77\n\r\r\n");
    EXPECT_EQ(g_sends[2].rfind(" 50 ", 0), 0u);
    EXPECT_EQ(g_sends[2].substr(g_sends[2].size() - 2), "\n\r");  // a local row has no packet and queue words
    // DaChn counts from the start of the channel's own side: local channels begin at 45, so
    // channel 50 shows 50 - 45 = 5, while remote channel 3 shows 3.
    EXPECT_NE(g_sends[2].find("   101 " + ones + "     5  N     N  "), std::string::npos);
}

TEST_F(SwhvDebugCmdTest, VidInfoOfOneChannel)
{
    SWHV_CHAN_INFO_S *r = SWHV_GetSwhvChanInfoByChanNo(4);
    r->stmNO = 31;
    r->udwStmType = 0;
    r->udwLastSrcChanNo = 46;
    // One receive and two sends give different figures, so swapped counters in the output would be
    // noticed.
    SwhvCount(r->stStat.udwRevFromRtpFullBufOk);
    SwhvCount(r->stStat.udwSndToRtpFullBufOk);
    SwhvCount(r->stStat.udwSndToRtpFullBufOk);
    // Makes channel 4 the source of channel 9, which is where the "Dst[9]" in step 1 comes from.
    SWHV_GetSwhvChanInfoByChanNo(9)->udwLastSrcChanNo = 4;
    ASSERT_EQ(Call(SwhDbGetVideoInfo, {"4"}), 0);
    std::string text = All();
    EXPECT_NE(text.find("The buf statistic info of swhv chan[4] show blow:"), std::string::npos);
    EXPECT_NE(text.find("Step 1: I (SWHV, VID[stmNo=31]) recv rtp packet from H323 site[0,4],\r\n   Then the packet "
                        "will be switched to Dst[9]:\n\r   RevFromRtpFullBufOk       : 1\r\n"),
              std::string::npos);
    EXPECT_EQ(text.find("(To loc)"), std::string::npos);  // not a selected source
    EXPECT_NE(text.find("Step 2: I (SWHV[4],site[0], VID[stmNo=31]) recv rtp packet from SWHV[46], send to rtp:"),
              std::string::npos);
    EXPECT_NE(text.find("SndToRtpFullBufOk         : 2\r\n"), std::string::npos);

    g_sends.clear();
    // A selected source gains a step for the local stream, which moves the send to the site from
    // step 2 to step 3.
    r->udwIsSelSrc = 1;
    ASSERT_EQ(Call(SwhDbGetVideoInfo, {"4"}), 0);
    text = All();
    EXPECT_NE(text.find("Step 2: I (SWHV[4]) send rtp packet to VID[stmNo=31] (To loc):"), std::string::npos);
    EXPECT_NE(text.find("Step 3: I (SWHV[4],site[0]"), std::string::npos);

    // A local channel: the encoder side's buffer counters.
    g_sends.clear();
    SWHV_CHAN_INFO_S *l = SWHV_GetSwhvChanInfoByChanNo(46);
    l->stmNO = 97;
    SwhvStore(l->udwSndChanStatus, 1u);
    // The index counts local channels from 45, so 1 means channel 46. The refused request is what
    // raises the Fail counter to 1 in the text below.
    void *buf = SwhGetV2SAllocEmptyVideoBufFunc(1)(3000);  // longer than any buffer
    EXPECT_EQ(buf, nullptr);
    ASSERT_EQ(Call(SwhDbGetVideoInfo, {"46"}), 0);
    text = All();
    EXPECT_NE(text.find("Step 1: VID[StmNo=97] send rtp packet to me(SWHV[46]),\r\n   Then the packet will be switched "
                        "to DstChan[4]:\r\n   GetEmpyBufForRevVidOk   : 0\r\n   GetEmpyBufForRevVidFail : 1\r\n"),
              std::string::npos);
}

TEST_F(SwhvDebugCmdTest, VidQueInfoListsQueuesAndPools)
{
    SWHV_CHAN_INFO_S *c = SWHV_GetSwhvChanInfoByChanNo(2);
    c->udwRcvChanStatus = 1;
    c->stRcvAttrib.udwBand = 0;
    ASSERT_EQ(SWHV_BindSwhToVidDataChan(2), 0u);
    uint32_t len = 2048;
    void *buf = SwhGetEmptyBufFromSwhToVidEmptyQueue(2, &len);
    ASSERT_NE(buf, nullptr);
    // This command takes no arguments, so even a valid channel number is refused without output.
    EXPECT_EQ(Call(SwhDbGetVideoQueueInfo, {"1"}), 1);
    EXPECT_TRUE(g_sends.empty());
    ASSERT_EQ(Call(SwhDbGetVideoQueueInfo, {}), 0);
    const std::string text = All();
    EXPECT_EQ(text.rfind("\n\r       All video channels' queue information show below:\n\r"
                         "NO. EQLh   EQGtOK EQGtFd   EQRnOK EQRnFd  FQLh   FQSdOK FQSdFd   FQGtOK FQGtFd\n\r",
                         0),
              0u);
    // Binding moved 10 buffers from the pool to the channel's empty queue, and taking one leaves 9
    // with one successful get. The same 10 are missing from the pool line below: 2000 - 10 = 1990.
    // This direction has no full queue figures, hence the dashes.
    EXPECT_NE(text.find("  2    9        1      0        0      0    --       --     --       --     -- \n\r"),
              std::string::npos);
    // A local channel that was never bound still gets a row, with zeros in the full queue columns
    // as well.
    EXPECT_NE(text.find(" 56    0        0      0        0      0     0        0      0        0      0\n\r"),
              std::string::npos);
    EXPECT_NE(text.find("m_SwhToVidBufPool: Lenth: 2000, Item: 1990\n\r"), std::string::npos);
    EXPECT_NE(text.find("m_VidToSwhBufPool: Lenth: 2000, Item: 2000\n\r"), std::string::npos);
    EXPECT_NE(text.find("m_SecBufPool: Lenth: 600, Item: 600\n\r"), std::string::npos);
    EXPECT_NE(text.find("m_SecDecBufPool: Lenth: 102, Item: 102\n\r"), std::string::npos);
    EXPECT_NE(text.find("m_VidH263PlusVsH263BuffPool: Lenth: 2, Item: 2\n\r"), std::string::npos);
    EXPECT_EQ(text.find("SecEnc"), std::string::npos);
    // Handed back before TearDown resets the pools, so no buffer is still out at that point.
    EXPECT_EQ(SwhReturnBufToSwhtoVidEmptyQueue(2, buf), 0u);
}

TEST_F(SwhvDebugCmdTest, OsQueInfoOfOneStream)
{
    ASSERT_EQ(SwhvSetShareQHandleByStmNo(0x2003, 30), 0u);
    ASSERT_EQ(Call(SwhvDbgShowOsQueInfo, {"30"}), 0);
    EXPECT_EQ(All(), "\n\rqueFreeBuffCnt=0  queState=0  shareQHandle=0x2003\n\r"
                     "allocCnt=0  freeCnt=0  writeCnt=0 readCnt=0\n\r");
    // Stream numbers end at 254, so 255 is the first one refused. The other rows cover a missing,
    // an extra, a partly numeric and an empty argument.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{}, {"30", "1"}, {"255"}, {"3x"}, {""}}) {
        g_sends.clear();
        EXPECT_EQ(Call(SwhvDbgShowOsQueInfo, args), 1);
        EXPECT_TRUE(g_sends.empty());
    }
    // 268435455 is 0x0FFFFFFF, which none of the inputs spells, so this line comes from text that
    // did not parse as a number.
    EXPECT_TRUE(Lines().Contains("input invalid! strmNo[268435455]"));
}

// The shell's thread prints the tables while a video task takes and gives back buffers of the
// same channels: the figures it reads are never words being written (ThreadSanitizer run).
TEST_F(SwhvDebugCmdTest, CommandsReadWhileTheVideoSideRuns)
{
    SWHV_CHAN_INFO_S *loc = SWHV_GetSwhvChanInfoByChanNo(45);
    loc->stmNO = 96;
    loc->isLocOrRem = 0;
    SwhvStore(loc->udwSndChanStatus, 1u);
    loc->stSndAttrib.udwBand = 0;
    ASSERT_EQ(SWHV_BindVidToSwhvDataChan(45), 0u);
    SWHV_CHAN_INFO_S *rem = SWHV_GetSwhvChanInfoByChanNo(2);
    rem->stmNO = 2;
    rem->isLocOrRem = 1;
    rem->udwRcvChanStatus = 1;
    rem->stRcvAttrib.udwBand = 0;
    ASSERT_EQ(SWHV_BindSwhToVidDataChan(2), 0u);
    // The commands still return 0 without a send function, and their repeated output is dropped
    // instead of piling up in g_sends.
    __atomic_store_n(&g_sshFuns.send, static_cast<VyraVideoSshSendFunc>(nullptr), __ATOMIC_RELEASE);

    std::atomic<bool> stop{false};
    std::atomic<uint32_t> rounds{0};
    // The thread uses stop and rounds by reference, so it must be joined before they go out of
    // scope. Until the join the test uses EXPECT and no ASSERT: an early return would destroy a
    // running std::thread and end the whole process.
    std::thread video([&] {
        while (!stop.load()) {
            // Index 0 is local channel 45. Each round takes a buffer and gives it straight back,
            // so the queues' figures keep changing while the commands read them.
            void *v = SwhGetV2SAllocEmptyVideoBufFunc(0)(1200);
            if (v != nullptr) {
                (void)SwhGetV2SReturnFullVideoBufFunc(0)(v, 1);
            }
            uint32_t len = 1200;
            void *s2v = SwhGetEmptyBufFromSwhToVidEmptyQueue(2, &len);
            if (s2v != nullptr) {
                (void)SwhGetS2VFreeClearVideoBufFunc(2)(s2v, 1);
            }
            rounds.fetch_add(1);
        }
    });
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(Call(SwhDbGetVideoInfo, {}), 0);
        EXPECT_EQ(Call(SwhDbGetVideoInfo, {"45"}), 0);
        EXPECT_EQ(Call(SwhDbGetVideoInfo, {"2"}), 0);
        EXPECT_EQ(Call(SwhDbGetVideoQueueInfo, {}), 0);
    }
    // The 30 passes above may finish before the thread has done much, so this waits for enough
    // rounds to make the count below meaningful.
    while (rounds.load() < 100u) {
        std::this_thread::yield();
    }
    stop.store(true);
    video.join();
    // Each round that got a buffer gave it back with the flag 1, which this counter records, so
    // 100 rounds must show at least 100 returns.
    EXPECT_GE(SwhvLoad(loc->stStat.udwRtnClearBufOk), 100u);
    // Both channels are switched off before their bindings are deleted. The thread has been
    // joined, so nothing is using their queues any more.
    SwhvStore(loc->udwSndChanStatus, 0u);
    rem->udwRcvChanStatus = 0;
    ASSERT_EQ(SWHV_DeleteBindingDataChanFromSwhvChan(45), 0u);
    ASSERT_EQ(SWHV_DeleteBindingDataChanFromSwhvChan(2), 0u);
    // Deleting the bindings returns the channels' buffers, so both pools must be back at their
    // full 2000; a lower figure would mean a buffer was lost during the run.
    EXPECT_EQ(reinterpret_cast<SwhBufPool *>(SwhGetVidToSwhBufPoolHandle())->QueHandle->count, 2000);
    EXPECT_EQ(reinterpret_cast<SwhBufPool *>(SwhGetSwhToVidBufPoolHandle())->QueHandle->count, 2000);
}

}  // namespace
}  // namespace swhv_debug_cmd_test
