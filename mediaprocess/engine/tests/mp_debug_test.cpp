// The "Process" debug commands called directly (the shell client does nothing on this platform):
// the table as the shell sees it, each command's argument-count refusal, the refusal without the
// stream side, the number rules, the tuning values with their ranges and replies, the trace
// switches and logPrint through the engine's rings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_support.h"
#include "rtp_pool.h"
#include "frame/mp_debug.h"
#include "mediapro_toolkit_internal.h"
#include "stream/strm_bwadapt.h"
#include "stream/strm_channel.h"
#include "stream/strm_model.h"
#include "stream/strm_trace.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_mediaprocess_toolkit.h"
#include "vyra_os_queue.h"
#include "vyra_rtp.h"
#include "vyra_rtp_com.h"

namespace {

std::vector<std::string> g_replies;
void Capture(uint32_t, uint32_t, const char *text, int32_t len)
{
    g_replies.emplace_back(text, static_cast<size_t>(len));
}
bool Running()
{
    return true;
}
bool Stopped()
{
    return false;
}

class MpDebugTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaProLogSetTapForTest(mptest::EngineTap);
        mptest::ClearEngineLog();
        g_replies.clear();
        MpDebugSetSendForTest(Capture);
        MpDebugSetRunningForTest(Stopped);
        MpDebugResetForTest();
    }
    void TearDown() override
    {
        MpDebugSetSendForTest(nullptr);
        MpDebugSetRunningForTest(nullptr);
        MpDebugResetForTest();
        StrmResetForTest();
        MediaProLogSetTapForTest(nullptr);
    }
    // (command, its arguments) -> the handler's result.
    static int Run(const char *name, std::vector<std::string> args)
    {
        std::vector<char *> argv;
        for (std::string &a : args) {
            argv.push_back(&a[0]);
        }
        VyraOmSshCmdHandler handler = MpDebugHandler(name);
        EXPECT_NE(handler, nullptr) << name;
        return handler == nullptr ? -1 : handler(static_cast<uint32_t>(argv.size()), argv.data(), 7, 9);
    }
    static std::string Replied()
    {
        std::string all;
        for (const std::string &r : g_replies) {
            all += r;
        }
        return all;
    }
};

TEST_F(MpDebugTest, TheGroupAsTheShellSeesIt)
{
    const VyraOmSshModule *module = MpDebugModule();
    EXPECT_STREQ(module->szModuleName, "Process");
    EXPECT_STREQ(module->szProcName, "MediaProcess");
    EXPECT_STREQ(module->szModuleHelp, "Process helps");
    EXPECT_EQ(module->cmdCount, MP_DEBUG_COMMANDS);
    const char *const names[MP_DEBUG_COMMANDS] = {"trace",      "streamuser", "showbuffer",       "session",
                                                  "network",    "instance",   "globalinfo",       "crypto",
                                                  "cfg",        "showbufferRecord", "autoinfo",   "vidtestinfo",
                                                  "logPrint",   "fecLossRecord"};
    const VyraOmSshCmdEntry *cmds = MpDebugCommands();
    for (uint32_t i = 0; i < MP_DEBUG_COMMANDS; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_STREQ(cmds[i].cmdName, names[i]);
        const bool vid = std::string(names[i]) == "vidtestinfo";
        EXPECT_EQ(cmds[i].cmdType, vid ? 1u : 3u);
        const std::string example = cmds[i].example;
        const std::string head = vid ? "example:\n" : "Example:\r\n";
        EXPECT_EQ(example.compare(0, head.size(), head), 0);
        const std::string end = vid ? "\n" : "\r\n";
        EXPECT_EQ(example.compare(example.size() - end.size(), end.size(), end), 0);
    }
    EXPECT_STREQ(cmds[0].example, "Example:\r\ntrace <enable>\r\ntrace <module>\r\n   >> <enable> : [all|off]\r\n   "
                                  ">> <module> : [rtp|rtcp|comm|transport|crypto|stream]\r\n");
    EXPECT_STREQ(cmds[0].cmdHelp, "Open/Disable process trace message");
    EXPECT_STREQ(cmds[1].cmdHelp, "Show stream  detail message");
}

TEST_F(MpDebugTest, WrongArgumentCountsAreRefusedWithoutReply)
{
    struct Row {
        const char *name;
        std::vector<std::string> args;
    };
    const std::vector<Row> rows = {
        {"network", {"1"}},           {"globalinfo", {"1"}},          {"fecLossRecord", {"1"}},
        {"streamuser", {"1", "2"}},   {"showbuffer", {"1", "2"}},     {"instance", {"1", "2"}},
        {"trace", {}},                {"trace", {"all", "rtp"}},      {"showbufferRecord", {}},
        {"autoinfo", {"1", "2"}},     {"session", {"vid"}},           {"crypto", {"10200", "0", "1"}},
        {"cfg", {"resendrate"}},      {"cfg", {"a", "b", "c", "d"}},  {"logPrint", {"0", "5"}},
        {"vidtestinfo", {"1"}},
    };
    MpDebugSetRunningForTest(Running);
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.name) + " with " + std::to_string(row.args.size()));
        EXPECT_EQ(Run(row.name, row.args), 1);
    }
    EXPECT_TRUE(g_replies.empty());
}

TEST_F(MpDebugTest, WithoutTheStreamSideOnlyTheRefusalGoesBack)
{
    struct Row {
        const char *name;
        std::vector<std::string> args;
    };
    const std::vector<Row> rows = {
        {"streamuser", {}},         {"showbuffer", {}},      {"session", {"vid", "1"}}, {"network", {}},
        {"instance", {}},           {"globalinfo", {}},      {"crypto", {"10200", "0"}}, {"showbufferRecord", {"3"}},
        {"autoinfo", {"1"}},        {"fecLossRecord", {}},   {"cfg", {"jitterlen", "1a", "5"}},
        {"cfg", {"dataDrop", "10200", "1"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        g_replies.clear();
        EXPECT_EQ(Run(row.name, row.args), 0);
        ASSERT_EQ(g_replies.size(), 1u);
        EXPECT_EQ(g_replies[0], "\r\n no running rtp task\r\n");
    }
}

TEST_F(MpDebugTest, NumbersAreDecimalWithoutLeadingZeroOrHexReadWhole)
{
    struct Row {
        const char *text;
        bool decimal;
        uint32_t value;
        uint32_t hex;
    };
    const Row rows[] = {
        {"0", true, 0, 0},         {"50", true, 50, 0x50},         {"050", false, 0, 0x50},
        {"12a", false, 0, 0x12a},  {"", false, 0, 0xFFFFFFFFu},    {"1g", false, 0, 0xFFFFFFFFu},
        {"4294967296", false, 0, 0xFFFFFFFFu},                      {"-1", false, 0, 0xFFFFFFFFu},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        uint32_t v = 7;
        EXPECT_EQ(MpDebugDecimal(row.text, &v), row.decimal);
        if (row.decimal) {
            EXPECT_EQ(v, row.value);
        }
        EXPECT_EQ(MpDebugHex(row.text), row.hex);
    }
}

TEST_F(MpDebugTest, TuningValuesKeepTheirRangesAndReplies)
{
    MpDebugSetRunningForTest(Running);
    struct Row {
        std::vector<std::string> args;
        int result;
        const char *reply; // "" for none
        const char *log;
    };
    const std::vector<Row> rows = {
        {{"resendrate", "101"}, 1, "", "Set resendrate failed!"},
        {{"resendrate", "30"}, 0, "Set resendrate = 30%", "cfg successful!, ulLen 20"},
        {{"RateMode", "4"}, 1, "", "Set RateMode failed!"},
        {{"rateMode", "4"}, 1, "", "Set rateMode failed!"}, // both spellings are the rate mode
        {{"mocklostrate", "uniform", "050"}, 1, "", "Set mocklostrate failed!"},
        {{"mocklostrate", "uniform", "51"}, 1, "", "Set mocklostrate failed!"},
        {{"mocklostrate", "bursty", "5"}, 1, "", ""},
        {{"mocklostrate", "continuous", "20"}, 0, "Set mocklostrate continuous = 20%", ""},
        {{"rateUserDefine", "99", "300"}, 1, "", "Set rateUserDefine[99][300] failed!"},
        {{"jitterlen", "1a", "0"}, 1, "", "Set jitterlen failed!"},
        {{"jitterlen", "zz", "5"}, 1, "", "Set jitterlen failed!"},
        {{"dataDrop", "10200", "2"}, 1, "", "Set dataDrop failed!"},
        {{"dataDrop", "10200", "1"}, 1, "", ""}, // no such binding
        {{"volume", "3"}, 1, "", "no matching args"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.args[0] + " " + row.args[1]);
        g_replies.clear();
        mptest::ClearEngineLog();
        EXPECT_EQ(Run("cfg", row.args), row.result);
        EXPECT_EQ(Replied(), row.reply);
        if (row.log[0] != '\0') {
            EXPECT_EQ(mptest::EngineLogged(row.log), 1u);
        }
    }
    EXPECT_EQ(MpDebugMockLostRate(0), 0u);
    EXPECT_EQ(MpDebugMockLostRate(1), 20u);
    RtpSetResendRateThreshold(0);

    // A real receive instance's jitter buffer takes the new length.
    uint32_t rtp = 0;
    ASSERT_EQ(RtpCreateInstance(nullptr, StrmGlobalLock(), RTP_COM_TYPE_RTP, RTP_COM_DIR_RECV, &rtp, 0x10200, 0), 0u);
    char id[16];
    std::snprintf(id, sizeof(id), "%x", rtp);
    g_replies.clear();
    EXPECT_EQ(Run("cfg", {"jitterlen", id, "120"}), 0);
    EXPECT_EQ(Replied(), "Set 0x" + std::string(id) + " jitterlen = 120ms");
    RtpDestoryInstance(&rtp);
}

TEST_F(MpDebugTest, TraceSwitchesAndTheirReplies)
{
    EXPECT_EQ(Run("trace", {"stream"}), 0);
    EXPECT_EQ(Replied(), "Success!!");
    EXPECT_EQ(mptest::EngineLogged("command executes success: process trace stream."), 1u);
    EXPECT_EQ(Run("trace", {"RTCP"}), 0);
    MpDebugTraceState s = MpDebugTraceSwitches();
    EXPECT_TRUE(s.session);
    EXPECT_TRUE(s.stream);
    EXPECT_FALSE(s.crypto);
    EXPECT_EQ(s.rtpLevel[2], 4u);
    EXPECT_EQ(s.rtpLevel[1], 0u);
    EXPECT_EQ(Run("trace", {"all"}), 0);
    s = MpDebugTraceSwitches();
    EXPECT_TRUE(s.crypto);
    EXPECT_EQ(s.rtpLevel[0], 4u);
    EXPECT_EQ(Run("trace", {"off"}), 0);
    s = MpDebugTraceSwitches();
    EXPECT_FALSE(s.session);
    EXPECT_FALSE(s.stream);
    EXPECT_EQ(s.rtpLevel[3], 0u);
    g_replies.clear();
    EXPECT_EQ(Run("trace", {"video"}), 1);
    EXPECT_TRUE(g_replies.empty());
    EXPECT_EQ(mptest::EngineLogged("command executes failed: process trace."), 1u);
}

std::vector<std::string> g_shellTrace;
void ShellTrace(const char *format, ...)
{
    std::string text(4096, '\0');
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(&text[0], text.size(), format, args);
    va_end(args);
    text.resize(n > 0 ? static_cast<size_t>(n) : 0u);
    g_shellTrace.push_back(text);
}
void FixedTime(char *text, uint32_t room)
{
    std::snprintf(text, room, "12:34:56.789");
}

// The stream trace always reaches the process log; the shell sees it only while "trace" has its
// level switched on, and a long message is cut to the line's room.
TEST_F(MpDebugTest, StreamTraceFollowsTheTraceCommand)
{
    g_shellTrace.clear();
    StrmTraceResetForTest();
    StrmTraceSetPrintFunc(ShellTrace);
    StrmTraceSetTimeForTest(FixedTime);

    StrmTrace(STRM_TRACE_INFO, "user %u up", 3u);
    EXPECT_TRUE(g_shellTrace.empty());
    EXPECT_EQ(mptest::EngineLogged("[Stream][12:34:56.789][info ]user 3 up"), 1u);

    ASSERT_EQ(Run("trace", {"stream"}), 0);
    struct Case {
        uint32_t level;
        const char *shown; // null: not shown to the shell
    };
    const Case cases[] = {
        {STRM_TRACE_ERROR, "[Stream][12:34:56.789][error]x"},
        {STRM_TRACE_WARNING, "[Stream][12:34:56.789][waring]x"},
        {STRM_TRACE_INFO, "[Stream][12:34:56.789][info ]x"},
        {STRM_TRACE_FUNCTION, "[Stream][12:34:56.789][function]x"},
        {0, nullptr}, // switch 5 sets levels 1 to 4 only
        {9, nullptr},
    };
    for (const Case &c : cases) {
        g_shellTrace.clear();
        StrmTrace(c.level, "%s", "x");
        if (c.shown == nullptr) {
            EXPECT_TRUE(g_shellTrace.empty()) << c.level;
        } else {
            ASSERT_EQ(g_shellTrace.size(), 1u) << c.level;
            EXPECT_EQ(g_shellTrace[0], c.shown);
        }
    }

    g_shellTrace.clear();
    const std::string longText(3000, 'a');
    StrmTrace(STRM_TRACE_ERROR, "%s", longText.c_str());
    ASSERT_EQ(g_shellTrace.size(), 1u);
    EXPECT_EQ(g_shellTrace[0].size(), STRM_TRACE_LEN - 1u);
    EXPECT_EQ(g_shellTrace[0].rfind("[Stream][12:34:56.789][error]aaa", 0), 0u);

    ASSERT_EQ(Run("trace", {"off"}), 0);
    g_shellTrace.clear();
    StrmTrace(STRM_TRACE_ERROR, "gone");
    EXPECT_TRUE(g_shellTrace.empty());
    EXPECT_FALSE(StrmTraceSwitch(STRM_TRACE_ERROR));
    ASSERT_EQ(Run("trace", {"all"}), 0);
    EXPECT_TRUE(StrmTraceSwitch(STRM_TRACE_FUNCTION));
    StrmTraceResetForTest();
}

// "trace rtcp" reaches the RTP layer's own switch; "off" takes it back.
TEST_F(MpDebugTest, RtpTraceFollowsTheTraceCommand)
{
    RtpComSetPrintFunc(mptest::CaptureLog);
    mptest::ClearLogs();
    RtpLog(RTP_LOG_RTCP, RTP_LOG_INFO, "before %d", 1);
    ASSERT_EQ(Run("trace", {"rtcp"}), 0);
    RtpLog(RTP_LOG_RTCP, RTP_LOG_INFO, "during %d", 2);
    RtpLog(RTP_LOG_RTP, RTP_LOG_INFO, "other %d", 3);
    ASSERT_EQ(Run("trace", {"off"}), 0);
    RtpLog(RTP_LOG_RTCP, RTP_LOG_INFO, "after %d", 4);
    EXPECT_EQ(mptest::Logged("before 1"), 0u);
    EXPECT_EQ(mptest::Logged("during 2"), 1u);
    EXPECT_EQ(mptest::Logged("other 3"), 0u);
    EXPECT_EQ(mptest::Logged("after 4"), 0u);
}

TEST_F(MpDebugTest, LogPrintWalksTheRings)
{
    MediaProRingResetForTest();
    EXPECT_EQ(Run("logPrint", {"0", "1001", "0"}), 1);
    EXPECT_EQ(Run("logPrint", {"2", "5", "0"}), 1);
    EXPECT_EQ(Run("logPrint", {"0", "05", "0"}), 1);
    EXPECT_TRUE(g_replies.empty());
    EXPECT_EQ(Run("logPrint", {"0", "5", "1"}), 0);
    EXPECT_EQ(Replied(), "print log 0 lines\r\n");
    MediaProSshLog(3, MEDIAPRO_RING_NORMAL, __FILE__, __LINE__, "first line");
    MediaProSshLog(3, MEDIAPRO_RING_NORMAL, __FILE__, __LINE__, "second line");
    g_replies.clear();
    EXPECT_EQ(Run("logPrint", {"1", "5", "0"}), 0);
    const std::string backward = Replied();
    EXPECT_EQ(backward.rfind("print log 2 lines\r\n", 0), 0u);
    EXPECT_LT(backward.find("second line"), backward.find("first line"));
    g_replies.clear();
    EXPECT_EQ(Run("logPrint", {"0", "5", "0"}), 0);
    const std::string forward = Replied();
    EXPECT_LT(forward.find("first line"), forward.find("second line"));
    MediaProRingResetForTest();
}

TEST_F(MpDebugTest, DumpsFromTheRunningEngine)
{
    MpDebugSetRunningForTest(Running);
    uint32_t rtp = 0;
    ASSERT_EQ(RtpCreateInstance(nullptr, StrmGlobalLock(), RTP_COM_TYPE_RTP, RTP_COM_DIR_SEND, &rtp, 0x10100, 0), 0u);
    EXPECT_EQ(Run("instance", {}), 0);
    char line[64];
    std::snprintf(line, sizeof(line), "handle=0x%-8x type=", rtp);
    EXPECT_NE(Replied().find(line), std::string::npos);
    EXPECT_NE(Replied().find("Total="), std::string::npos);
    g_replies.clear();
    char id[16];
    std::snprintf(id, sizeof(id), "%x", rtp);
    EXPECT_EQ(Run("instance", {id}), 0);
    EXPECT_FALSE(Replied().empty());
    // Id 0: every instance's detail, in pieces of the reply size.
    uint32_t second = 0;
    ASSERT_EQ(RtpCreateInstance(nullptr, StrmGlobalLock(), RTP_COM_TYPE_RTP, RTP_COM_DIR_RECV, &second, 0x10200, 0),
              0u);
    g_replies.clear();
    EXPECT_EQ(Run("instance", {"0"}), 0);
    const std::string all = Replied();
    for (uint32_t handle : {rtp, second}) {
        char one[16384] = {0};
        ASSERT_GT(RtpComPrintInstance(handle, one, sizeof(one)), 0u);
        EXPECT_NE(all.find(one), std::string::npos) << one;
    }
    for (const std::string &piece : g_replies) {
        EXPECT_LE(piece.size(), MP_DEBUG_REPLY_PIECE);
    }
    RtpDestoryInstance(&second);
    g_replies.clear();
    EXPECT_EQ(Run("network", {}), 0);
    EXPECT_EQ(Replied().rfind("\r\nNetwork Instance:\r\n", 0), 0u);
    // The queue report of a hex queue id; a bad id writes nothing.
    RtpPoolResetCountersForTest();
    g_replies.clear();
    EXPECT_EQ(Run("showbufferRecord", {"7a"}), 0);
    EXPECT_EQ(Replied(), "queue 7a, writeSuccess 0, writeErr 0, readSucces 0,readError 0.\r\n total "
                         "read[0],write[0],malloc[0],free[0]");
    g_replies.clear();
    EXPECT_EQ(Run("showbufferRecord", {"7g"}), 1);
    EXPECT_TRUE(g_replies.empty());
    // With a queue id, the queue service's report of that queue's pool; an unknown queue writes nothing.
    OsShmQueueDesc desc{};
    desc.sizeClass = 1;
    desc.count = 8;
    uint32_t queue = 0;
    ASSERT_EQ(OsShmAdvancedBuffCreateQueue(&desc, &queue), 0);
    char pool[4096] = {0};
    ASSERT_GT(OsShmAdvancedPrintBufferPool(queue, pool, sizeof(pool)), 0);
    std::snprintf(id, sizeof(id), "%x", queue);
    g_replies.clear();
    EXPECT_EQ(Run("showbuffer", {id}), 0);
    EXPECT_EQ(Replied(), pool);
    EXPECT_NE(Replied().find("Total"), std::string::npos);
    (void)OsShmAdvancedDestroyQueue(queue, nullptr);
    // A queue the queue service cannot report on, or a hex id not read whole: the refusal text.
    for (const char *bad : {"7fff0000", "7g"}) {
        g_replies.clear();
        EXPECT_EQ(Run("showbuffer", {bad}), 0) << bad;
        EXPECT_EQ(Replied(), "\r\n no running rtp task\r\n") << bad;
    }
    // The protection dump of a stream, or the dump's refusal of a bad stream or kind.
    uint32_t user = 0;
    ASSERT_EQ(StreamInitStrmUser(STRM_APP_BYOM, &user), 0u);
    ASSERT_NE(StrmAllocChannel(&StrmGetUser(user)->sessions[MEDIAPROCESS_MEDIA_VIDEO], 0x10100), nullptr);
    const std::vector<std::pair<std::vector<std::string>, std::string>> cryptoRows = {
        {{"10100", "0"}, "\r\n sessionCrypt: video send\r\n"},
        {{"10100", "1"}, "\r\n sessionCrypt: video send\r\n"},
        {{"10100", "2"}, "error dir 2"},
        {{"10100", "01"}, "error dir -1"},
        {{"10107", "0"}, "invalid strmNo 0x10107"},
        {{"1g", "0"}, "invalid strmNo 0xffffffff"},
    };
    for (const auto &row : cryptoRows) {
        g_replies.clear();
        EXPECT_EQ(Run("crypto", row.first), 0) << row.second;
        EXPECT_EQ(Replied(), row.second);
    }
    // The session dump: its head, then each channel with its instance's own dump.
    StrmChannel *aux = StrmAllocChannel(&StrmGetUser(user)->sessions[MEDIAPROCESS_MEDIA_AUX], 0x20200);
    ASSERT_NE(aux, nullptr);
    aux->rtpInstance = rtp;
    StrmSession *auxSession = &StrmGetUser(user)->sessions[MEDIAPROCESS_MEDIA_AUX];
    auxSession->rtpTransports[1] = {0x5a, 1}; // shown only, never used: put back below
    auxSession->rtcpTransports[1] = {0x5b, 2};
    char instanceText[8192] = {0};
    ASSERT_GT(RtpComPrintInstance(rtp, instanceText, sizeof(instanceText)), 0u);
    const std::string auxHead = "\r\nuser [" + std::to_string(user) + "] aux session details \r\n\r\n";
    const std::vector<std::pair<std::vector<std::string>, std::string>> sessionRows = {
        {{"vid", std::to_string(user)},
         "\r\nuser [" + std::to_string(user) + "] video session details \r\n\r\nStrmNo=0x10100\r\n"},
        {{"AUX", std::to_string(user)},
         auxHead + "rtp:0x5a       ref 1 rtcp:0x5b       ref 2 \r\nStrmNo=0x20200\r\n" + instanceText},
        {{"aud", std::to_string(user)}, "\r\nuser [" + std::to_string(user) + "] audio session details \r\n\r\n"},
        {{"video", std::to_string(user)}, ""},
        {{"vid", "6"}, ""},
        {{"vid", "0" + std::to_string(user)}, ""},
    };
    for (const auto &row : sessionRows) {
        g_replies.clear();
        EXPECT_EQ(Run("session", row.first), row.second.empty() ? 1 : 0) << row.first[0] << " " << row.first[1];
        EXPECT_EQ(Replied(), row.second);
    }
    aux->rtpInstance = 0;
    auxSession->rtpTransports[1] = {0, 0};
    auxSession->rtcpTransports[1] = {0, 0};
    // The engine-wide settings, the message pool line last.
    g_replies.clear();
    EXPECT_EQ(Run("globalinfo", {}), 0);
    const std::string global = Replied();
    EXPECT_EQ(global.rfind("\r\nGlobal Info\r\n", 0), 0u) << global;
    EXPECT_NE(global.find("UsersInUse"), std::string::npos) << global;
    EXPECT_NE(global.find("JitterLength"), std::string::npos) << global;
    EXPECT_NE(global.find("\r\nMessage: MsgUsed="), std::string::npos) << global;
    RtpDestoryInstance(&rtp);
}

// The user dump by application type and the adaptation text by user id, with their refusals.
TEST_F(MpDebugTest, UserDumpAndAdaptationText)
{
    MpDebugSetRunningForTest(Running);
    // No user at all: nothing written, a refusal.
    EXPECT_EQ(Run("streamuser", {}), 1);
    EXPECT_TRUE(g_replies.empty());
    uint32_t id = 0;
    ASSERT_EQ(StreamInitStrmUser(STRM_APP_CONF, &id), 0u);
    ASSERT_EQ(MediaProcessAddStrmToUser(id, 0x10100), 0u);
    ASSERT_EQ(StreamSetMaxUserBandwidth(id, 2048), 0u);
    OsShmQueueDesc desc{};
    desc.sizeClass = 1;
    desc.count = 8;
    uint32_t queue = 0;
    ASSERT_EQ(OsShmAdvancedBuffCreateQueue(&desc, &queue), 0);
    ASSERT_EQ(MediaProcessBindStrmToQueue(0x10100, queue, 1), 0u);
    char binding[96];
    std::snprintf(binding, sizeof(binding), " StreamNo:%-#10x queue:%-#10x dropFlag:%u \r\n", 0x10100u, queue, 1u);
    {
        StrmLock guard;
        StrmGetUser(id)->codecQueues[0].dropFlag = 1;
    }
    const std::vector<std::pair<std::vector<std::string>, std::string>> userRows = {
        {{"0"}, "\r\nCall Info\r\n"},
        {{}, "\r\nCall Info\r\n"},
        {{"6"}, "\r\nmax user Id 5, but input 6"},
        {{"3"}, "\r\nuser 3 is not running"},
    };
    for (const auto &row : userRows) {
        g_replies.clear();
        EXPECT_EQ(Run("streamuser", row.first), 0) << row.second;
        const std::string text = Replied();
        EXPECT_EQ(text.rfind(row.second, 0), 0u) << text;
        if (row.second == "\r\nCall Info\r\n") {
            for (const char *part : {"CallRate", "2048kbps", "MaxRate10Ms", "SendTickTime", "EnablesendStrmNum",
                                     "User's stream&dataQueue info:\r\n", "SessionRate", "ReceiveLoss",
                                     "SecurityLevel", "0x10100", "Strm_Que", "Rtp_Ins", "Transmit_Rtp"}) {
                EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
            }
            EXPECT_NE(text.find(binding), std::string::npos) << text;
        }
    }
    g_replies.clear();
    EXPECT_EQ(Run("streamuser", {"x1"}), 1);
    EXPECT_TRUE(g_replies.empty());
    // The adaptation text: only for a user with detection on.
    char notRunning[64];
    std::snprintf(notRunning, sizeof(notRunning), "\r\nuser %u is not running", id);
    const std::vector<std::pair<std::string, std::string>> autoRows = {
        {"7", "\r\nmax user Id 6, but input 7"},
        {std::to_string(id), notRunning},
        {"x", "\r\nuser 0 is not running"},
    };
    for (const auto &row : autoRows) {
        g_replies.clear();
        EXPECT_EQ(Run("autoinfo", {row.first}), 0) << row.first;
        EXPECT_EQ(Replied(), row.second);
    }
    MediaProcessUserParam param{};
    param.kind = 1;
    param.bwDetect = 1;
    ASSERT_EQ(MediaProcessConfigUserParam(id, &param), 0u);
    {
        StrmLock guard;
        StrmGetUser(id)->bdDetect->BandState = -1;
        StrmGetUser(id)->bdDetect->ulCallBandWidth = 2048;
    }
    g_replies.clear();
    EXPECT_EQ(Run("autoinfo", {std::to_string(id)}), 0);
    const std::string text = Replied();
    EXPECT_EQ(text.rfind("\r\ncall strmUserId " + std::to_string(id) + ":\r\n", 0), 0u) << text;
    for (const char *part : {"original call bandwidth: 2048 kbps", "max recv bits persec: 0",
                             "BandState: -1 0(hold) 1(up) -1(down)", "NetType: 0 0(delay) 1(lost) 2(abnormal) 3(butt)",
                             "sendRateLimit mode: 0 multiplierFor1S: 100 multiplierFor10Ms: 100",
                             "local socket mode: 0 remote socket mode: 0"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    }
    param.bwDetect = 0;
    ASSERT_EQ(MediaProcessConfigUserParam(id, &param), 0u);
    (void)OsShmAdvancedDestroyQueue(queue, nullptr);
}

} // namespace
