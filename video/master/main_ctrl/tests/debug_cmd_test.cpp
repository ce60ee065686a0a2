// The main control's debug-shell commands and its output layout log: the texts the shell client
// receives, the argument rules, and what goes to VIO.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "main_ctrl_fixture.h"
#include "main_ctrl_internal.h"
#include "master_test_support.h"
#include "vyra_video_log.h"

// Named, not anonymous: the test sources of this program are compiled as one unit.
namespace debug_commands {

using main_ctrl_test::MainCtrlTest;
using video_master_test::Lines;

// Held for each append, copy and clear of g_shell, so a send from another thread cannot touch the
// string while a test reads or empties it.
std::mutex g_sendLock;
std::string g_shell;
// Stands in for the shell's send function. It keeps only what goes to client 7 on connection 9,
// the pair the tests pass to the commands, so a reply sent to another pair leaves g_shell short
// and the text comparison fails.
void CaptureSend(uint32_t client, uint32_t conn, const char *text, int32_t len)
{
    std::lock_guard<std::mutex> g(g_sendLock);
    if (client == 7u && conn == 9u) {
        // The length decides how much is taken, so the text needs no terminating zero.
        g_shell.append(text, static_cast<size_t>(len));
    }
}
// Returns a copy made under the lock; a reference would let the caller read the string after the
// lock is released.
std::string Shell()
{
    std::lock_guard<std::mutex> g(g_sendLock);
    return g_shell;
}

std::vector<TagJbxvSmsg> g_vio;
int g_vioResult = 0;
// Copies the message before answering, so a send that reports failure through g_vioResult is still
// counted and can be inspected after the caller's message is gone.
int RecordVio(const TagJbxvSmsg *m)
{
    g_vio.push_back(*m);
    return g_vioResult;
}

std::vector<int32_t> g_sets;
bool g_camFail = false;
// Writes the set number into the last word, which lets a test tell from the printed row which set
// it came from. With g_camFail only set 0 fails; the other sets still succeed.
int CamParam(int32_t set, void *record)
{
    g_sets.push_back(set);
    const int32_t w[JBXV_CAM_PARAM_WORDS] = {1, 2, 3, 4, 5, 6, set};
    std::memcpy(record, w, sizeof w);
    return g_camFail && set == 0 ? 5 : 0;
}

class DebugCmdTest : public ::testing::Test {
protected:
    // Every capture emptied, the seams' answers back to success.
    static void Reset()
    {
        // Part of the reset because some tests call Reset() again midway: a log line left by an
        // earlier row could otherwise satisfy a later Contains().
        video_master_test::CaptureLines();
        {
            std::lock_guard<std::mutex> g(g_sendLock);
            g_shell.clear();
        }
        g_vio.clear();
        g_vioResult = 0;
        g_sets.clear();
        g_camFail = false;
    }
    void SetUp() override
    {
        Reset();
        // Saved before the two entries are replaced, since TearDown() puts the whole table back
        // from this copy.
        saved_ = JbxvMcSeamMiscCalls();
        JbxvMcSeamMiscCalls().getCamParam = CamParam;
        JbxvMcSeamMiscCalls().sendToVio = RecordVio;
        // An atomic store, because the pointer is shared with code that may run on another thread;
        // the release order makes earlier writes visible to a thread that loads it with acquire.
        __atomic_store_n(&g_sshFuns.send, &CaptureSend, __ATOMIC_RELEASE);
    }
    void TearDown() override
    {
        __atomic_store_n(&g_sshFuns.send, static_cast<VyraVideoSshSendFunc>(nullptr), __ATOMIC_RELEASE);
        JbxvMcSeamMiscCalls() = saved_;
        video_master_test::StopCapture();
    }
    JbxvMcMiscCalls saved_{};
};

// One call of the preview limit command. A refused row names the log line it must cause; an
// accepted row leaves trace null, as that branch does not read it.
struct LimitCase {
    std::vector<const char *> args;
    bool sent;
    uint32_t flag;
    const char *trace;
};

TEST_F(DebugCmdTest, PreviewLimitTakesOneDecimalZeroOrOne)
{
    // The refused rows also pin the number shown in the trace: "1x" is logged as 1 and "0x1" as 0,
    // so reading stops at the first character that is no decimal digit, and the leftover text
    // alone is enough to refuse "1x". The 23-digit input is logged as 4294967295, the largest
    // 32-bit value.
    const LimitCase cases[] = {
        {{"1"}, true, 1u, nullptr},
        {{"0"}, true, 0u, nullptr},
        {{}, false, 0u, "input error, argc[0]"},
        {{"1", "0"}, false, 0u, "input error, argc[2]"},
        {{"2"}, false, 0u, "input error, stateFlag[2]"},
        {{"1x"}, false, 0u, "input error, stateFlag[1]"},
        {{"0x1"}, false, 0u, "input error, stateFlag[0]"},
        {{"-1"}, false, 0u, "input error, stateFlag[0]"},
        {{" 1"}, false, 0u, "input error, stateFlag[0]"},
        {{""}, false, 0u, "input error, stateFlag[0]"},
        {{"99999999999999999999999"}, false, 0u, "input error, stateFlag[4294967295]"},
    };
    for (const LimitCase &c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        Reset();
        // The command takes char *, so the literals are copied into writable strings. argv points
        // into these strings, so storage must not grow or go away before the call.
        std::vector<std::string> storage(c.args.begin(), c.args.end());
        std::vector<char *> argv;
        for (std::string &s : storage) {
            argv.push_back(s.data());
        }
        const int rc = JbxvSetPreviewLimitState(static_cast<uint32_t>(argv.size()), argv.data(), 7u, 9u);
        if (c.sent) {
            EXPECT_EQ(rc, 0);
            // Must be an ASSERT: the next lines index the first message, which would be out of
            // bounds if none was sent.
            ASSERT_EQ(g_vio.size(), 1u);
            EXPECT_EQ(g_vio[0].usMsgID, 0x402fu);
            EXPECT_EQ(g_vio[0].ulParam1, c.flag);
            EXPECT_EQ(Shell(), "set priview resolution in conference limitFlag[" + std::to_string(c.flag) +
                                   "] success, effective next time\r\n");
            EXPECT_TRUE(Lines().Contains("Command executed successfully: jbxv setPriviewLimitTo1080 " +
                                         std::to_string(c.flag)));
        } else {
            EXPECT_EQ(rc, 1);
            EXPECT_TRUE(g_vio.empty());
            EXPECT_EQ(Shell(), "jbxv setPriviewLimitTo1080 failed\r\n");
            EXPECT_TRUE(Lines().Contains(c.trace)) << c.trace << " in " << ::testing::PrintToString(Lines().Lines());
            EXPECT_TRUE(Lines().Contains("Command executed failed: jbxv setPriviewLimitTo1080"));
        }
    }
}

TEST_F(DebugCmdTest, PreviewLimitSendFailureIsReportedFailed)
{
    // The double records the message and then answers -3, so one message is counted although the
    // command returns 1.
    g_vioResult = -3;
    char one[] = "1";
    char *argv[] = {one};
    EXPECT_EQ(JbxvSetPreviewLimitState(1u, argv, 7u, 9u), 1);
    EXPECT_EQ(g_vio.size(), 1u);
    EXPECT_EQ(Shell(), "jbxv setPriviewLimitTo1080 failed\r\n");
    EXPECT_TRUE(Lines().Contains("Send msg fail! ret[-3]"));
}

TEST_F(DebugCmdTest, CameraInfoReadsTheThreeSets)
{
    EXPECT_EQ(JbxvGetCameraInfo(0u, nullptr, 7u, 9u), 0);
    // Comparing the whole vector checks the order of the reads as well as their number: 36, then
    // 0, then 100.
    EXPECT_EQ(g_sets, (std::vector<int32_t>{36, 0, 100}));
    const std::string out = Shell();
    const size_t a = out.find("[1] Setting CameraParam\r\n");
    const size_t b = out.find("[2] Current CameraParam\r\n");
    const size_t c = out.find("[3] Setting By VideoProxy CameraParam\r\n");
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    ASSERT_NE(c, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    // The row of set 36: the double's words 1 to 6, then the set number it put in the seventh.
    EXPECT_NE(out.find("        1         2             3        4               5           6           36\r\n"),
              std::string::npos);
    EXPECT_NE(out.find("          100\r\n"), std::string::npos);

    // A failed read is logged and its set left out; an argument only prints the usage.
    Reset();
    // Only the second read, set 0, fails. The third section must still be printed, so the command
    // goes on after a failure and reports it in its result of 1.
    g_camFail = true;
    EXPECT_EQ(JbxvGetCameraInfo(0u, nullptr, 7u, 9u), 1);
    EXPECT_TRUE(Lines().Contains("Video GetCamParam fail."));
    EXPECT_EQ(Shell().find("[2] Current CameraParam"), std::string::npos);
    EXPECT_NE(Shell().find("[3] Setting By VideoProxy CameraParam"), std::string::npos);
    Reset();
    char arg[] = "x";
    char *argv[] = {arg};
    EXPECT_EQ(JbxvGetCameraInfo(1u, argv, 7u, 9u), 1);
    // The argument is refused before any set is read.
    EXPECT_TRUE(g_sets.empty());
    EXPECT_EQ(Shell(), "input error. example:\njbxv getCameraInfo\r\n");
}

TEST_F(DebugCmdTest, OutputLayoutLogOneLinePerPicture)
{
    // The structure is built as zeroed bytes with values placed by offset, so the test pins the
    // memory layout as well as the printed order.
    std::vector<uint8_t> src(sizeof(VyraVideoOutMultiPic), 0u);
    auto put = [&src](size_t off, uint32_t v) { std::memcpy(src.data() + off, &v, 4); };
    put(0, 2u);
    // The picture count takes the first four bytes; the first picture follows it.
    const size_t sub = 4u;
    const uint32_t comb[5] = {1920u, 1080u, 1920u, 0u, 2u};
    std::memcpy(src.data() + sub, comb, sizeof comb);
    const size_t base = sub + 20u;
    put(base + 0, 1u);
    put(base + 4, 3u);
    // Needs more than 32 bits: it prints as 4294967298, whereas its low half alone would print as
    // 2.
    const uint64_t win = 0x100000002ull;
    std::memcpy(src.data() + base + 8, &win, 8);
    // These words are not printed in memory order: 90 appears before the window id, and 77 does
    // not appear in the line at all.
    const uint32_t rest[10] = {1280u, 720u, 1u, 77u, 2u, 90u, 1u, 2u, 3u, 4u};
    std::memcpy(src.data() + base + 16, rest, sizeof rest);
    // Printed as the last number of the line, after 1-2-3-4.
    put(sub + 92 + 4, 9u);
    // Pictures are 164 bytes apart. The offset is 4 + 164 + 20 + 4 = 192, the same place in the
    // second picture as base + 4 in the first, so the 5 is printed seventh, where the first line
    // has 3.
    put(sub + 164 + 20 + 4, 5u);  // the second picture's source
    const auto *pic = reinterpret_cast<const VyraVideoOutMultiPic *>(src.data());
    VyraVideoVoSetSrcPrint(3u, pic);
    EXPECT_TRUE(Lines().Contains(
        "SetVoSrc out[3] picId[0] [1920-1080-1920-0-2-1-3-90-[winId=4294967298]-1280-720-1-2-1-2-3-4-9]"));
    EXPECT_TRUE(Lines().Contains("SetVoSrc out[3] picId[1] [0-0-0-0-0-0-5-0-[winId=0]-0-0-0-0-0-0-0-0-0]"));
    EXPECT_FALSE(Lines().Contains("picId[2]"));
    // Only the count is cleared; the picture data stays in the buffer, so the test shows that the
    // count alone decides what is logged.
    put(0, 0u);
    VyraVideoVoSetSrcPrint(4u, pic);
    EXPECT_TRUE(Lines().Contains("out[4] clear all pic"));
    EXPECT_FALSE(Lines().Contains("SetVoSrc out[4]"));
}

// Runs the mouse command on the main control fixture, with the shell capture hooked in after the
// client is up and removed only after the barrier in TearDown().
class MouseInfoTest : public MainCtrlTest {
protected:
    void SetUp() override
    {
        MainCtrlTest::SetUp();
        ASSERT_EQ(ClientInit(), VYRA_VIDEO_OK);  // the reset frees every mouse record
        JbxvMcSeamResetQueueRings();
        {
            std::lock_guard<std::mutex> g(g_sendLock);
            g_shell.clear();
        }
        __atomic_store_n(&g_sshFuns.send, &CaptureSend, __ATOMIC_RELEASE);
    }
    void TearDown() override
    {
        // VCTL has handled all this test sent before its state is put back.
        Barrier();
        __atomic_store_n(&g_sshFuns.send, static_cast<VyraVideoSshSendFunc>(nullptr), __ATOMIC_RELEASE);
        JbxvMcSeamResetQueueRings();
        MainCtrlTest::TearDown();
    }
};

TEST_F(MouseInfoTest, TablesOfTheMiceAndTheQueueRings)
{
    // Lets VCTL finish what the setup sent, so the tables are read in a settled state.
    Barrier();
    EXPECT_EQ(JBXV_DbgGetMouseManagerInfo(0u, nullptr, 7u, 9u), 0);
    const std::string out = Shell();
    // A free mouse record shows 255 for both stream numbers and 0 for everything else, and empty
    // queue rings show zeros throughout.
    const char *parts[] = {
        "\r\n------------------------------mouse manager info----------------------------------------\r\n",
        "[1] Local\r\nisUsed  isConfigured  isConnected  isStart  mouseStmNo  stmNo  queHandle\r\n",
        "     0             0            0        0         255    255          0\r\n",
        "[2] Remote\r\nmouseIndex  isUsed  isConfigured  isConnected  isStart  mouseStmNo  stmNo  queHandle\r\n",
        "         3       0             0            0        0         255    255          0\r\n",
        "[3] ShareQueue\r\n  type     count     index     queueId0    queueId1    queueId2    queueId3    "
        "queueId4\r\n",
        "Create        0        0              0           0           0           0           0\r\n",
        "Destroy       0        0              0           0           0           0           0\r\n",
    };
    // Each search starts where the previous part was found, so the parts must appear in this
    // order; other text may stand between them.
    size_t at = 0u;
    for (const char *p : parts) {
        const size_t f = out.find(p, at);
        ASSERT_NE(f, std::string::npos) << p;
        at = f;
    }
}

}  // namespace debug_commands
