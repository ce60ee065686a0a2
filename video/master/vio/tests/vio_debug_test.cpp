// The diagnostics of the input/output logic: the debug ring, the message record, the dot
// counters, the error-code text and the "vio" commands, whose output is captured through the
// shell's send slot as the loaded shell client fills it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "master_test_support.h"
#include "vio_debug.h"
#include "vio_internal.h"
#include "vio_os_adapt.h"
#include "vio_output_engine.h"
#include "vio_seam.h"
#include "vyra_om_ssh_client.h"
#include "vyra_video_device_info.h"
#include "vyra_video_log.h"

namespace {

using video_master_test::Lines;

// Guards g_out, since Capture runs on whichever thread runs the command; in the race test that is
// the reader thread, not the test's own.
std::mutex g_outLock;
std::string g_out;

// Stands in the shell's send slot and collects what a command prints. The handles 7 and 8 are
// those Cmd passes in, so every piece of output also checks that the handler hands its caller's
// handles on unchanged.
void Capture(uint32_t h1, uint32_t h2, const char *text, int32_t len)
{
    EXPECT_EQ(h1, 7u);
    EXPECT_EQ(h2, 8u);
    std::lock_guard<std::mutex> l(g_outLock);
    // The length bounds the text, not a terminator, so a piece may be sent from the middle of a
    // larger buffer.
    g_out.append(text, static_cast<size_t>(len));
}

// Returns what was printed since the last call and leaves the buffer empty. A test that searches
// one output several times must therefore keep the returned string: a second call would find
// nothing.
std::string Taken()
{
    std::lock_guard<std::mutex> l(g_outLock);
    std::string s;
    s.swap(g_out);
    return s;
}

// One call that went through the seam, with its arguments as raw words. A word may have been the
// address of a caller's local, so it must not be followed once the call has returned.
struct EptzCall {
    std::string name;
    uintptr_t a, b, c, d;
};
std::vector<EptzCall> g_eptz;
// What Named answers for whatever entry is called; a test sets it to nonzero to drive a command
// into its failure text.
int32_t g_eptzResult = 0;

// A copy taken during the call, because the block that OS_SetCutoutSrcRect points to need not
// outlive it.
tagOS_S_CUTOUT g_lastCutout{};

// The double for the seam's named entries. It records the call first, then reads or fills the
// blocks behind the arguments for the two names that need it; other names just get g_eptzResult.
int32_t Named(const char *name, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d)
{
    g_eptz.push_back({name, a, b, c, d});
    if (std::string(name) == "OS_SetCutoutSrcRect") {
        g_lastCutout = *reinterpret_cast<const tagOS_S_CUTOUT *>(b);
    }
    if (std::string(name) == "VioDbgEptzGetRect") {
        // The four words and the flag behind c are the answer of the window query; the values 1 to
        // 4 come back in the text "EptzGetRect Succ:[1] [2] [3] [4]".
        auto *rect = reinterpret_cast<uint32_t *>(b);
        rect[0] = 1u;
        rect[1] = 2u;
        rect[2] = 3u;
        rect[3] = 4u;
        *reinterpret_cast<uint32_t *>(c) = 1u;
    }
    return g_eptzResult;
}

class VioDebugTest : public ::testing::Test {
protected:
    // Gives each test an empty message record, an empty call list and empty output. The seam is
    // saved before its entry is replaced, or TearDown would put the double back instead of the
    // original.
    void SetUp() override
    {
        video_master_test::CaptureLines();
        ASSERT_EQ(VIO_RecordMsgInit(), 0);
        // The tests address messages and contents by absolute index and compare absolute sums,
        // which holds only if the record starts from nothing.
        VioDebugSeamResetRecord();
        saved_ = VideoVioSeamLogic();
        VideoVioSeamLogic().named = Named;
        g_eptz.clear();
        g_eptzResult = 0;
        (void)Taken();
        // The send slot is a shared global that other threads may read, so it is written as one
        // atomic store with release order and not as a plain assignment.
        __atomic_store_n(&g_sshFuns.send, static_cast<VyraVideoSshSendFunc>(Capture), __ATOMIC_RELEASE);
    }
    void TearDown() override
    {
        // The slot goes back to null so that later output cannot reach Capture, whose handle
        // checks would fail an unrelated test.
        __atomic_store_n(&g_sshFuns.send, static_cast<VyraVideoSshSendFunc>(nullptr), __ATOMIC_RELEASE);
        VideoVioSeamLogic() = saved_;
        video_master_test::StopCapture();
    }
    VideoVioLogicSeam saved_{};
};

// Calls a handler the way the shell does. The arguments leave out the command's name, so {"0"}
// arrives as a count of 1 with "0" in argv[0]. They are taken by value to give the handler
// writable characters that live until it returns.
int Cmd(int (*cmd)(uint32_t, char **, uint32_t, uint32_t), std::vector<std::string> args)
{
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(&a[0]);
    }
    // The closing null is not part of the count. It also gives argv.data() an element to point at
    // when there are no arguments.
    argv.push_back(nullptr);
    return cmd(static_cast<uint32_t>(args.size()), argv.data(), 7u, 8u);
}

// The count is the index of the next entry to write, not the number of lines kept: it returns to 0
// when the last entry is filled, and the full flag then tells a wrapped ring from an empty one.
TEST_F(VioDebugTest, RingWrapsAndTheNextLineOverwritesEntryZero)
{
    // Bring the ring to its start, then fill it once and write one line more.
    while (VIO_GetVidLogCount() != 0u) {
        // The ring may stand anywhere when the test begins, so lines are written until the index
        // comes round to 0; only then does line i land in entry i.
        VIO_DebugLog("fill", 1u, "fill");
    }
    for (uint32_t i = 0; i < VIO_LOG_RING_NUM; ++i) {
        VIO_DebugLog("Writer", 10u + i, "line %u", i);
    }
    EXPECT_EQ(VIO_GetVidLogCount(), 0u);
    EXPECT_EQ(VIO_IsVidLogFull(), 1u);
    const VioLogEntry *ring = VIO_GetVidLogPTR();
    ASSERT_NE(ring, nullptr);
    EXPECT_STREQ(ring[0].text, "line 0");
    VIO_DebugLog("Writer", 9999u, "line %u", 3000u);
    EXPECT_STREQ(ring[0].text, "line 3000");
    EXPECT_EQ(ring[0].line, 9999u);
    EXPECT_STREQ(ring[1].text, "line 1");
    EXPECT_EQ(VIO_GetVidLogCount(), 1u);
    // Long texts and names are cut to their fields.
    const std::string longFunc(300, 'f');
    const std::string longText(600, 't');
    VIO_DebugLog(longFunc.c_str(), 1u, "%s", longText.c_str());
    // 300 characters come back as 127 and 600 as 255, so a cut text still ends with its
    // terminator.
    EXPECT_EQ(std::strlen(ring[1].function), 127u);
    EXPECT_EQ(std::strlen(ring[1].text), 255u);
    // A null name is reported and takes no entry. The listing below relies on that: its two newest
    // lines are entries 1 and 0, and an entry added here would have pushed entry 0 out.
    VIO_DebugLog(nullptr, 1u, "x");
    EXPECT_TRUE(Lines().Contains("pszFunction is NULL."));
    // LogPrint lists the newest lines first.
    EXPECT_EQ(Cmd(VioDbgVidLogPrint, {"2"}), 0);
    const std::string out = Taken();
    EXPECT_NE(out.find("print log 2/2.\n"), std::string::npos);
    const size_t newest = out.find("[001]: ");
    const size_t older = out.find("[000]: line 3000");
    EXPECT_NE(newest, std::string::npos);
    EXPECT_NE(older, std::string::npos);
    EXPECT_LT(newest, older);
    EXPECT_NE(out.find("][9999]Writer"), std::string::npos);
}

// Sends messages of four kinds: one with a content block, eight ids left out of the record, one
// without content, and one whose block is null. The sum of 2 at the end stands for the first and
// the third kind.
TEST_F(VioDebugTest, RecordKeepsContentsOfConfiguringMessagesOnly)
{
    std::vector<uint8_t> big(7000);
    for (size_t i = 0; i < big.size(); ++i) {
        // 13 is odd, so the pattern runs through all 256 byte values before it repeats, and a
        // shifted or partial copy does not compare equal.
        big[i] = static_cast<uint8_t>(i * 13u);
    }
    // The block is longer than a content entry keeps, so the comparison below covers
    // VIO_MSG_CONTENT_LEN bytes and not the 7000 sent.
    const JBXV_S_MESSAGE withData{1u, 0x4005, 3, reinterpret_cast<uintptr_t>(big.data()), 7000u};
    VIO_RecordMsg(&withData);
    for (uint16_t id : {0x4010, 0x4011, 0x4012, 0x4013, 0x401d, 0x401f, 0x4020, 0xa000}) {
        const JBXV_S_MESSAGE m{1u, id, 0, 0u, 0u};
        VIO_RecordMsg(&m);
    }
    // The 0x77 is a plain number and must not be followed as an address; the message is listed
    // with content index -1.
    const JBXV_S_MESSAGE plain{5u, 0x400b, 0, 0x77u, 0u};
    VIO_RecordMsg(&plain);
    // The length claims 2972 bytes but the address is 0, so the recorder must log the message and
    // stop before it copies.
    const JBXV_S_MESSAGE nullBlock{1u, 0x4008, 0, 0u, 2972u};
    VIO_RecordMsg(&nullBlock);
    EXPECT_TRUE(Lines().Contains("sdwParam1 is null!"));
    struct Seen {
        uint32_t sum, contents;
        int32_t idx0, idx1;
        uint32_t msgId;
        bool first5000, restZero;
    } seen{};
    std::vector<uint8_t> *bigp = &big;
    // The callback below captures nothing and so cannot name an automatic local; a static pointer
    // can be used inside it without a capture.
    static std::vector<uint8_t> *s_big;
    s_big = bigp;
    // The callback copies the few values of interest into seen through its void pointer, so the
    // checks can run after the record has been left.
    VioWithMsgRecord(
        [](const VioMsgRecord *rec, void *p) {
            auto *s = static_cast<Seen *>(p);
            s->sum = rec->sum;
            s->contents = rec->contentCount;
            s->idx0 = rec->astMsgList[0].contentIndex;
            s->idx1 = rec->astMsgList[1].contentIndex;
            s->msgId = rec->contents[0].msgId;
            s->first5000 = std::memcmp(rec->contents[0].data, s_big->data(), VIO_MSG_CONTENT_LEN) == 0;
        },
        &seen);
    // The null block was entered but its content not counted, nor the message.
    EXPECT_EQ(seen.sum, 2u);
    EXPECT_EQ(seen.contents, 1u);
    EXPECT_EQ(seen.idx0, 0);
    EXPECT_EQ(seen.idx1, -1);
    EXPECT_EQ(seen.msgId, 0x4005u);
    EXPECT_TRUE(seen.first5000);
}

// Rows are numbered from 1 in order of arrival and printed from the highest down: the message sent
// at i = 4, with source 17 and id 0x4025, is row 5, and the one sent at i = 0 is row 1.
TEST_F(VioDebugTest, GetLastMsgListsTheNewestFirst)
{
    for (uint16_t i = 0; i < 5; ++i) {
        const JBXV_S_MESSAGE m{i == 4 ? 17u : 5u, static_cast<uint16_t>(0x4021 + i), i, 0x40u + i, 9u};
        VIO_RecordMsg(&m);
    }
    // An argument of 0 asks for all messages, hence five of five here; 2 below limits the list but
    // not the reported sum, and 1001 lies beyond the limit and is refused.
    EXPECT_EQ(Cmd(VioDbgPrintMsg, {"0"}), 0);
    const std::string out = Taken();
    EXPECT_NE(out.find("SumCount is 5, now print 5 msgs.\n"), std::string::npos);
    EXPECT_NE(out.find(" No |  SrcTask |  DstTask |"), std::string::npos);
    const size_t first = out.find("   5 ( 17)SWHV   (  3)VIO    LOCAL_MOUSE_START");
    const size_t last = out.find("   1 (  5)VSPC   (  3)VIO    Unknown");
    EXPECT_NE(first, std::string::npos) << out;
    EXPECT_NE(last, std::string::npos) << out;
    EXPECT_LT(first, last);
    // None of the five messages carries a kept block, so the listing has no content section at
    // all.
    EXPECT_EQ(out.find("print content begin"), std::string::npos);
    EXPECT_EQ(Cmd(VioDbgPrintMsg, {"2"}), 0);
    EXPECT_NE(Taken().find("SumCount is 5, now print 2 msgs.\n"), std::string::npos);
    EXPECT_EQ(Cmd(VioDbgPrintMsg, {"1001"}), -1);
    EXPECT_TRUE(Lines().Contains("msg num more than 1000"));
}

// 21 blocks are kept under the indexes 0 to 20, with the port number equal to the index. The
// listing goes from 20 down to 1, which makes twenty, and leaves out index 0.
TEST_F(VioDebugTest, GetLastMsgOfAllShowsTheNewestTwentyContents)
{
    VIO_S_CAPTURE_CONNECT c{3u, 96u, 2u, {}};
    for (uint32_t i = 0; i < 21u; ++i) {
        c.udwViPort = i;
        const JBXV_S_MESSAGE m{1u, 0x4009, 0, reinterpret_cast<uintptr_t>(&c), sizeof c};
        VIO_RecordMsg(&m);
    }
    EXPECT_EQ(Cmd(VioDbgPrintMsg, {"0"}), 0);
    const std::string out = Taken();
    EXPECT_NE(out.find("Msg[20] print content begin! \nudwViPort     = 20\n"), std::string::npos);
    EXPECT_NE(out.find("Msg[1] print content end! \n"), std::string::npos);
    EXPECT_EQ(out.find("Msg[0] print content begin!"), std::string::npos);
    EXPECT_LT(out.find("Msg[20] print"), out.find("Msg[19] print"));
}

TEST_F(VioDebugTest, ShowArguments)
{
    struct Case {
        std::vector<std::string> args;
        int ret;
        const char *out;
    };
    // Two refusals are told apart. 0, 6, 7 and 17 are read as numbers but select nothing, so the
    // text names the number; a word, 1001, or a wrong count of arguments fails earlier with the
    // general text.
    const Case cases[] = {
        {{"0"}, -1, "show 0 err."},  {{"6"}, -1, "show 6 err."},   {{"7"}, -1, "show 7 err."},
        {{"17"}, -1, "show 17 err."}, {{"x"}, -1, "Invalid input param.\r\n"},
        {{"1001"}, -1, "Invalid input param.\r\n"}, {{}, -1, "Invalid input param.\r\n"},
        {{"1", "2"}, -1, "Invalid input param.\r\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Cmd(VioMDebugGetShow, c.args), c.ret) << c.out;
        EXPECT_EQ(Taken(), c.out);
    }
    // 9: the logic's dump of the output engine map.
    EXPECT_EQ(Cmd(VioMDebugGetShow, {"9"}), 0);
    const std::string map = Taken();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the same form is used for the other long outputs.
    EXPECT_EQ(map.rfind("Out eng map info\r\n---------------------------------------------\r\n[0]:ImgType = ", 0),
              0u);
    EXPECT_NE(map.find("\r\n[64]:ImgType = "), std::string::npos);
    // 12: the dot counters, five to a line.
    const uint32_t before = VioDotCount(5);
    VIO_TestDotAdd(5);
    VIO_TestDotAdd(200);
    EXPECT_EQ(VioDotCount(5), before + 1u);
    EXPECT_EQ(Cmd(VioMDebugGetShow, {"12"}), 0);
    const std::string out = Taken();
    EXPECT_EQ(out.rfind("Logic test info\r\n---------------------------------------------\r\n", 0), 0u);
    char line[64];
    // The expected text is built with the same padding, three places for the index and eight for
    // the value, because the count depends on what ran before.
    std::snprintf(line, sizeof line, "t[  5]=%8u t[  6]=", before + 1u);
    EXPECT_NE(out.find(line), std::string::npos);
    EXPECT_NE(out.find("t[195]="), std::string::npos);
}

// The number of arguments picks the action: one reads the window, two move it, five set it, and
// three or four are refused. Ports 0 and 36 are accepted, port 5 is refused without any text.
TEST_F(VioDebugTest, EptzArguments)
{
    struct Case {
        std::vector<std::string> args;
        int ret;
        const char *out;
        const char *call;
    };
    // The set rows probe the limits of the position: 3841 and 2161 are refused before the seam is
    // called. The word "x" turns into 268435455, which then fails the same range check instead of
    // being taken as 0.
    const Case cases[] = {
        {{"5"}, -1, "", ""},
        {{"0"}, 0, "EptzGetRect Succ:[1] [2] [3] [4] \n", "VioDbgEptzGetRect"},
        {{"36", "3"}, 0, "EptzMove SUCC:[3]! \n", "VioDbgEptzMove"},
        {{"36", "1", "2"}, -1, "Eptz input param num err ! \n", ""},
        {{"0", "1", "2", "3"}, -1, "Eptz input param num err ! \n", ""},
        {{"0", "100", "200", "1920", "1080"}, 0, "SetEptzRect Succ:[100] [200] [1920] [1080] \n", "VioDbgEptzSetRect"},
        {{"0", "3841", "0", "10", "10"}, -1, "SetEptzRect Fail:[3841] [0] [10] [10] \n", ""},
        {{"0", "0", "2161", "10", "10"}, -1, "SetEptzRect Fail:[0] [2161] [10] [10] \n", ""},
        {{"0", "x", "0", "10", "10"}, -1, "SetEptzRect Fail:[268435455] [0] [10] [10] \n", ""},
    };
    for (const Case &c : cases) {
        g_eptz.clear();
        Lines().Clear();
        EXPECT_EQ(Cmd(VioDbgSetEptzParam, c.args), c.ret) << c.out;
        EXPECT_EQ(Taken(), c.out);
        // An empty name in the row means the arguments had to be refused before anything reached
        // the seam.
        if (c.call[0] != '\0') {
            ASSERT_EQ(g_eptz.size(), 1u) << c.call;
            EXPECT_EQ(g_eptz[0].name, c.call);
        } else {
            EXPECT_TRUE(g_eptz.empty()) << c.out;
        }
        // Compares both ways: the log line must be there when the command fails and must be absent
        // when it succeeds.
        EXPECT_EQ(Lines().Contains("Command executed failed: vio eptz"), c.ret != 0) << c.out;
    }
    // The arguments are good here and the layer below refuses, so the failure has to come from the
    // passed-on result.
    g_eptzResult = 1;
    EXPECT_EQ(Cmd(VioDbgSetEptzParam, {"0", "2"}), -1);
    EXPECT_EQ(Taken(), "EptzMove FAIL:[2]! \n");
}

// Without a double the shell's camera window goes to the OS adaptation: the current window read,
// a move and a new window made from the command's values (the OS layer's entries recorded).
TEST_F(VioDebugTest, EptzCommandsReachTheOsAdaptation)
{
    uint32_t rect[4] = {};
    uint32_t roi = 0u;
    g_eptz.clear();
    (void)VioDbgReadEptzRect(rect, &roi);
    ASSERT_FALSE(g_eptz.empty());
    EXPECT_EQ(g_eptz[0].name, "OS_GetCurrentLocation");
    const uint32_t extra[4] = {6u, 7u, 8u, 9u};
    g_eptz.clear();
    (void)VioDbgWriteEptzRect(36u, 100u, 200u, 1280u, 720u, extra);
    ASSERT_EQ(g_eptz.size(), 1u);
    EXPECT_EQ(g_eptz[0].name, "OS_SetCutoutSrcRect");
    // One region is set, so region[0] alone carries the window; the values 100, 200, 1280 and 720
    // must arrive there in the order left, top, width, height.
    EXPECT_EQ(g_lastCutout.roiNum, 1u);
    EXPECT_EQ(g_lastCutout.region[0].word, 0u);  // the shell's port 36 is the first
    EXPECT_EQ(g_lastCutout.region[0].left, 100u);
    EXPECT_EQ(g_lastCutout.region[0].top, 200u);
    EXPECT_EQ(g_lastCutout.region[0].width, 1280u);
    EXPECT_EQ(g_lastCutout.region[0].height, 720u);
    // Without any double, nothing answers the stand-in's failure.
    VideoVioSeamLogic().named = nullptr;
    Lines().Clear();
    (void)Cmd(VioDbgSetEptzParam, {"36", "3"});
    (void)Cmd(VioDbgSetEptzParam, {"0"});
    (void)Cmd(VioDbgSetEptzParam, {"36", "100", "200", "1280", "720"});
    // The commands' results are ignored on purpose: what counts is that none of the three paths
    // logs this text.
    EXPECT_FALSE(Lines().Contains("not built"));
}

// The second argument is printed first, with at least four hex digits, then the first with eight:
// 1028 is 0404 and 16 is 00000010. The widths are minimums, so a large second value gives sixteen
// digits, and a buffer needs room for those and the terminator.
TEST(VioErrPrint, TwelveHexDigits)
{
    EXPECT_STREQ(VIO_ErrPrint(16u, 1028u), "040400000010");
    EXPECT_STREQ(VIO_ErrPrint(0u, 0u), "000000000000");
    EXPECT_STREQ(VIO_ErrPrint(0xFFFFFFFFu, 0xFFFFFFFFu), "ffffffffffffffff");
}

// The wallpaper inputs record on their caller's thread (main control's) while the shell reads
// the record.
TEST_F(VioDebugTest, RecordWritersAndShellReadersRace)
{
    ASSERT_EQ(VioLogicCtrlInit(), 0);
    std::atomic<bool> stop{false};
    // The reader prints the whole record over and over and empties the output each time, which
    // also keeps g_out from growing while the writer runs.
    std::thread reader([&] {
        while (!stop.load()) {
            (void)Cmd(VioDbgPrintMsg, {"0"});
            (void)Taken();
        }
    });
    std::thread writer([] {
        for (int i = 0; i < 1000; ++i) {
            (void)VIO_OpenViPort(42u + (i & 1));
        }
    });
    // The writer is joined before the stop flag is set, so the reader stays active for as long as
    // messages are being recorded.
    writer.join();
    stop = true;
    reader.join();
    uint32_t sum = 0u;
    VioWithMsgRecord([](const VioMsgRecord *rec, void *p) { *static_cast<uint32_t *>(p) = rec->sum; }, &sum);
    // 1000 port openings must give exactly 1000 messages; two updates that overlapped without
    // protection would leave the sum short.
    EXPECT_EQ(sum, 1000u);
}

struct Registered {
    std::string module, help;
    uint32_t count = 0u, level = 0u;
    std::vector<std::string> names, usages;
} g_reg;

// Stands in the shell's registration slot and copies every string, so the checks do not depend on
// how long the caller's tables live.
void CaptureRegister(const VyraOmSshCmdEntry *cmds, const VyraOmSshModule *module, uint32_t count, uint32_t level)
{
    g_reg.module = module->szModuleName;
    g_reg.help = module->szModuleHelp;
    g_reg.count = count;
    g_reg.level = level;
    for (uint32_t i = 0; i < count; ++i) {
        g_reg.names.push_back(cmds[i].cmdName);
        g_reg.usages.push_back(cmds[i].example);
        EXPECT_STREQ(cmds[i].cmdHelp, cmds[i].cmdName);
    }
}

TEST_F(VioDebugTest, RegistersTheVioGroupWithItsUsageTexts)
{
    // Names and usages are appended during registration, so leftovers from an earlier run would
    // shift the indexes checked below.
    g_reg = Registered{};
    __atomic_store_n(&g_sshFuns.registerCmd, static_cast<VyraVideoSshRegisterCmdFunc>(CaptureRegister),
                     __ATOMIC_RELEASE);
    VIO_RegDebugFun();
    __atomic_store_n(&g_sshFuns.registerCmd, static_cast<VyraVideoSshRegisterCmdFunc>(nullptr), __ATOMIC_RELEASE);
    EXPECT_EQ(g_reg.module, "vio");
    EXPECT_EQ(g_reg.help, "vio help");
    EXPECT_EQ(g_reg.count, 7u);
    // The order matters as well as the names: cmds[2] and cmds[3] below are taken to be InEng and
    // OutEng.
    const std::vector<std::string> names = {"show", "GetLastMsg", "InEng", "OutEng", "LogPrint", "MsgContent", "eptz"};
    EXPECT_EQ(g_reg.names, names);
    ASSERT_EQ(g_reg.usages.size(), 7u);
    EXPECT_EQ(g_reg.usages[0].rfind("Example:\r\nvio show <enum> : [1|2|3|4|5|8|9|10|11|12|13|14|15|16]\r\nshow 1 :   "
                                    "basic state\r\n",
                                    0),
              0u);
    // The usage texts do not share one line ending, and the comparison is byte for byte, so a
    // tidied text fails here.
    EXPECT_EQ(g_reg.usages[2], "Example:\n\rvio InEng get\r\n");
    EXPECT_EQ(g_reg.usages[3], "Example:\n\rvio OutEng get\r\n");
    EXPECT_EQ(g_reg.usages[5].rfind("Example:\nvio MsgContent <enum>: [0~1000]\n0~1000: content index", 0), 0u);
    EXPECT_NE(g_reg.usages[6].find("   >> <enum6> : [0~2160] eptz height\n"), std::string::npos);
    const VyraOmSshCmdEntry *cmds = nullptr;
    uint32_t count = 0u;
    VIO_DEBUG_GetCommands(&cmds, &count);
    ASSERT_EQ(count, 7u);
    // The shell calls the handlers through the records: "vio InEng get" lists the 100 input
    // engines, "vio OutEng get" the 65 output engines.
    ASSERT_EQ(VIO_OutEngCtrlInit(), 0);
    // Upper case is accepted for "get"; another word such as "put" is refused with -1 and a text
    // without a line end.
    EXPECT_EQ(Cmd(cmds[2].handler, {"GET"}), 0);
    std::string out = Taken();
    EXPECT_EQ(out.rfind("InEngNum InputHandle Enable State Start OpenResult CameraID CameraName\r\n", 0), 0u);
    // One line for each of the 100 engines plus two more line ends, the heading's among them; the
    // output engines below follow the same sum with 65.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2 + 100);
    EXPECT_EQ(Cmd(cmds[3].handler, {"put"}), -1);
    EXPECT_EQ(Taken(), "Invalid input param.");
    EXPECT_EQ(Cmd(cmds[3].handler, {"get"}), 0);
    out = Taken();
    EXPECT_EQ(out.rfind("OutEngNum width height Fr Adaptmode colorDepth colorSpace udwCount\r\n", 0), 0u);
    EXPECT_NE(out.find("      64     0      0   0        0          0          0      0\r\n"), std::string::npos);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2 + 65);
}

// The argument is the index of a kept content, not a message's row number, so the first block kept
// is 0. The fields 3, 96 and 2 come back in the order they were set.
TEST_F(VioDebugTest, MsgContentPrintsTheKeptRecord)
{
    VIO_S_CAPTURE_CONNECT c{3u, 96u, 2u, {}};
    const JBXV_S_MESSAGE m{1u, 0x4009, 0, reinterpret_cast<uintptr_t>(&c), sizeof c};
    VIO_RecordMsg(&m);
    const VyraOmSshCmdEntry *cmds = nullptr;
    uint32_t count = 0u;
    VIO_DEBUG_GetCommands(&cmds, &count);
    EXPECT_EQ(Cmd(VyraVideoDebugPrintMsgContent, {"0"}), 0);
    EXPECT_EQ(Taken(), "udwViPort     = 3\nhEncHandle    = 96\nucStreamType  = 2\n");
}

// The message id selects how a kept block is printed. Each row records one block and prints it
// again, so the texts show which fields the printer for that id reads.
TEST_F(VioDebugTest, MsgContentPrintsEachRecordWithItsOwnPrinter)
{
    VIO_S_VI_PORT_PARAM vi{};
    vi.uwWidth = 1920u;
    vi.dynamicRange = 3u;
    VIO_S_VO_MULTIPIC mp{};
    // The count bounds the printed list: entries 0 and 1 are shown, and the handle 66 in entry 2
    // must not appear.
    mp.udwSubPicNum = 2u;
    mp.astSource[1].stBasePicInfo.CapHandle = 55u;
    mp.astSource[1].mouseIndepFlag = 1u;
    mp.astSource[2].stBasePicInfo.CapHandle = 66u; // beyond the count: not printed
    VyraVideoEncParam h264{};
    h264.codecType = 1u;
    h264.secType = 2u;
    h264.profile = 100;
    // Has the same id as the block before but a codec type outside the known ones, so the printer
    // must name it invalid and leave out the H264 part.
    VyraVideoEncParam other{};
    other.codecType = 7u;
    other.secType = 9u;
    VIO_S_UVC_PARAM uvc{};
    uvc.uvcStmNo = 3u;
    VyraVideoEncParamEx ex{};
    ex.rcMode = 4u;
    ex.enAuxDelay = 1u;
    // The extended parameters lie inside a plain field of the outer block, so they are copied in
    // as bytes and not assigned through a cast pointer.
    std::memcpy(uvc.extParam, &ex, sizeof ex);
    // Split mode 1 has two pictures.
    const uint32_t dual[6] = {1u, 0u, 40u, 0u, 41u, 1u};
    // Written as raw bytes: the 3 at offset 2 is printed as ucVidProfile, and the 12 at offset 20
    // as decStrmNo.
    const uint8_t loop[24] = {1, 2, 3, 30, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0};
    const struct {
        uint16_t id;
        const void *block;
        uint32_t len;
        std::vector<std::string> want;
        std::vector<std::string> notWant;
    } rows[] = {
        {0x4005, &vi, sizeof vi, {"uwWidth       = 1920\n", "dynamicRange  = 3\n"}, {}},
        {0x4008, &mp, sizeof mp,
         {"udwMsgLen     = 2972\n", "udwMPicNum        = 2\n", "astMpSource[1]: MainOrAuxFlag[0] mouseIndepFlag[1] ucDecFlag[0] CapHandle[55]"},
         {"CapHandle[66]"}},
        {0x402c, &h264, sizeof h264, {"Enc Param From North:\n", "secType       = 2(SEC6)\n", "H264 profile  = 100\n"}, {}},
        {0x402c, &other, sizeof other, {"secType       = 9(UNKNOWN)\n", "\ncodecType[7] is invalid\n"}, {"H264"}},
        {0x4019, &uvc, sizeof uvc, {"uvcStmNo      = 3\n", "rcMode        = 4\n", "enAuxDelay    = 1\n"}, {}},
        {0x4006, dual, sizeof dual, {"udwRectMode   = 1\n", "[1] udwCapHandle = 41 bBasePicInput = 1\n"}, {"[2]"}},
        {0x400e, loop, sizeof loop, {"ucVidProfile  = 3\n", "decStrmNo     = 12\n"}, {}},
    };
    // The record was emptied in SetUp and each row adds one content, so the row's position is also
    // its content index.
    uint32_t index = 0u;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.id);
        const JBXV_S_MESSAGE m{1u, r.id, 0, reinterpret_cast<uintptr_t>(r.block), r.len};
        VIO_RecordMsg(&m);
        EXPECT_EQ(Cmd(VyraVideoDebugPrintMsgContent, {std::to_string(index++)}), 0);
        const std::string out = Taken();
        for (const std::string &w : r.want) {
            EXPECT_NE(out.find(w), std::string::npos) << w << " in " << out;
        }
        for (const std::string &w : r.notWant) {
            EXPECT_EQ(out.find(w), std::string::npos) << w;
        }
    }
}

TEST(VioSlaveDisplay, WithoutASlaveCpuNothingIsSent)
{
    video_master_test::CaptureLines();
    const VioSlaveDisplayParam p{8u, 2u};
    EXPECT_EQ(VioDbgSetSlaveDisplayParam(1u, nullptr), 1u);
    EXPECT_TRUE(Lines().Contains("param == nullptr."));
    // The result 0 below means success without sending only while no slave processor is known, so
    // this is checked first.
    ASSERT_EQ(VyraVideoGetSlaveCpuId(), 0u);
    EXPECT_EQ(VioDbgSetSlaveDisplayParam(1u, &p), 0u);
    EXPECT_FALSE(Lines().Contains("JBXV_SendMsg"));
    video_master_test::StopCapture();
}

}  // namespace
