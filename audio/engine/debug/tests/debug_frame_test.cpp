// The debug frame through the engine's own entry points: the module list and its dispatch,
// the debug task AUDDBG on the real bus, the reply path of concurrent requests, the engine
// manager's commands over its real recorders and the two sets of log switches.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "aud_dbg.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "aud_ser_comm.h"
#include "audm_codec_blocks.h"
#include "audm_conf.h"
#include "audm_cpures.h"
#include "audm_ctrl.h"
#include "audm_dev_caps.h"
#include "audm_log.h"
#include "audm_msg_record.h"
#include "audm_ready.h"
#include "audm_xml_cfg.h"
#include "auds_ctrltask.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "iae_api.h"

namespace audtest {
namespace {

// Collects the reply texts of one request. Its address travels as the request's context pointer,
// so concurrent requests each fill their own list, and the mutex covers callbacks coming from
// another thread.
struct Replies {
    std::mutex mu;
    std::vector<std::string> texts;
};

// Copies the text into the list, so the sender's buffer has to last only for the duration of the
// call. Each callback is also checked to carry kind 1.
void Collect(const char *text, uint32_t kind, void *context)
{
    auto *r = static_cast<Replies *>(context);
    EXPECT_EQ(kind, 1u);
    std::lock_guard<std::mutex> lock(r->mu);
    r->texts.emplace_back(text);
}

// Runs one command through IAEDebug; the result and the reply texts.
int32_t Cmd(uint32_t module, const char *name, std::vector<std::string> args, std::vector<std::string> *texts)
{
    // The pointers lead into this function's own copy of the arguments, so a handler gets
    // writable, zero-terminated strings and cannot alter the caller's. They stay valid because
    // args is not changed after this loop.
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(&a[0]);
    }
    Replies r;
    // Without arguments the count is 0 and the array pointer is null. The address of r and the
    // callback travel together, which is how Collect finds its list.
    IAEDebugInfo info = {module, 0u, name, static_cast<uint32_t>(argv.size()), argv.empty() ? nullptr : argv.data(),
                         &r, Collect};
    const int32_t result = IAEDebug(&info);
    // The list is replaced, not extended, so a test can pass the same vector to many commands and
    // an empty one afterwards means that no reply came.
    if (texts != nullptr) {
        *texts = r.texts;
    }
    return result;
}

// An unknown name gets this reply together with result 0. A module number outside the list is
// treated differently: it gives IAE_DEBUG_ERR and no reply.
const std::string kNotFound = "This command was not found or not implemented.\r\n";

// The frame works on process-wide state: log switches, message records, the captured log and the
// module table. SetUp brings these to a known start, so a test does not depend on the ones that
// ran before it.
class DebugFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        AudmSetEngineReady(1u);
        // Manager and service logs start switched on and the array's log switched off. A test can
        // then tell which of the three sets a SetTrace command has changed.
        for (uint32_t l = 0; l < AUDM_LOG_LEVEL_NUM; ++l) {
            AudmSetTraceSwitch(l, 1u);
            AudsSetTraceSwitch(l, 1u);
            AudMicSetTraceOn(l, 0u);
        }
        AudmResetMsgRecord();
        AudmResetAndroidMsgRecord();
        ClearLog();
    }
    void TearDown() override
    {
        // Passing null gives a module its built-in table back, so a table that a test installed
        // does not reach the next test, even if the test stopped early.
        for (uint32_t m = 0; m < IAE_DEBUG_MODULE_NUM; ++m) {
            (void)IAEDebugSetModule(m, nullptr);
        }
        AudmSetEngineReady(0u);
    }
};

TEST_F(DebugFrame, ModuleListHasItsCountsAndUniqueNames)
{
    uint32_t count = 0;
    const IAEDebugModuleFunc *list = IAEGetDebugModuleList(&count);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(IAEGetDebugModuleList(nullptr), nullptr);
    // The expected table sizes by module number. A zero means that the list has a null entry for
    // the module. The sizes add up to 6 + 4 + 3 + 14 + 136 + 21 = 184, the total checked at the
    // end.
    const uint32_t counts[8] = {0, 6, 4, 0, 3, 14, 136, 21};
    uint32_t total = 0;
    for (uint32_t m = 0; m < 8; ++m) {
        SCOPED_TRACE(m);
        if (counts[m] == 0u) {
            EXPECT_EQ(list[m], nullptr);
            continue;
        }
        ASSERT_NE(list[m], nullptr);
        const IAEDebugCmd *table = nullptr;
        uint32_t size = 0;
        // Both output pointers are required: leaving out either one gives -1.
        EXPECT_EQ(list[m](nullptr, &size), -1);
        EXPECT_EQ(list[m](&table, nullptr), -1);
        ASSERT_EQ(list[m](&table, &size), 0);
        EXPECT_EQ(size, counts[m]);
        std::set<std::string> names;
        for (uint32_t i = 0; i < size; ++i) {
            EXPECT_NE(table[i].handler, nullptr);
            // A request to the debug task has 40 bytes for the name and is cut to 39 characters
            // before lookup, so a longer command name could not be reached that way.
            EXPECT_LT(std::strlen(table[i].name), 40u);
            // The second member of insert's result is false when the name is already there. A
            // lookup by name could not tell two such entries apart.
            EXPECT_TRUE(names.insert(table[i].name).second) << table[i].name;
        }
        total += size;
    }
    EXPECT_EQ(total, 184u);
}

// The same command name exists in several modules with different arguments, so the module number
// has to choose the table before the name is compared.
TEST_F(DebugFrame, DispatchFindsByModuleAndExactName)
{
    struct Row {
        uint32_t module;
        const char *name;
        std::vector<std::string> args;
        int32_t result;
        std::string first; // the first reply text
    };
    // Modules 5, 6 and 7 each answer SetTrace in their own way. Modules 0 and 3 have no table and
    // report the name as not found, while 8 lies beyond the list and is an error. An empty
    // expected text stands for no reply.
    const Row rows[] = {
        {5, "settrace", {"0", "on"}, 0, kNotFound},               // letter case counts
        {5, "SetTrace", {"0", "on"}, 0, "SetTrace: 0 succeed.\r\n"}, // the manager's switches
        {7, "SetTrace", {"err", "on"}, 0, "SetTrace: err succeed.\r\n"}, // the array's switches
        {6, "SetTrace", {"9", "0", "on"}, 0, "SetTrace succeed.\r\n"}, // the service's own
        {0, "SetTrace", {}, 0, kNotFound},
        {3, "SetTrace", {}, 0, kNotFound},
        {8, "SetTrace", {}, IAE_DEBUG_ERR, ""},
        {5, "GetSwhInfo", {}, 0, kNotFound},                      // a later handler keeps its index
        {7, "GetAckCtrl", {}, -1, "invalid param\r\n"},           // the array's own, with its argument
        {5, "GetXmlMaecCfgInfo", {"any", "thing"}, 0, "Not supported\r\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.module) + " " + row.name);
        std::vector<std::string> texts;
        EXPECT_EQ(Cmd(row.module, row.name, row.args, &texts), row.result);
        if (row.first.empty()) {
            EXPECT_TRUE(texts.empty());
        } else {
            ASSERT_FALSE(texts.empty());
            EXPECT_EQ(texts[0], row.first);
        }
    }
    // SetUp switched the array's level 0 off, so the 1 read here comes from the module 7 row,
    // which confirms that this row reached the array's switches.
    EXPECT_EQ(AudMicGetTraceOn(0), 1u);
}

// Sends through both context pointers in turn. The replies must come out in the order of sending,
// not grouped by pointer, and the unusual result 5 shows that the handler's own value is passed
// back to the caller.
int32_t ThreeReplies(uint32_t, char **, void *rc1, void *rc2)
{
    AudioDebugSend(0u, rc1, "one");
    AudioDebugSend(0u, rc2, "two");
    AudioDebugSend(0u, rc1, "three");
    return 5;
}
// The table has static storage, because the frame receives a pointer to it and not a copy.
const IAEDebugCmd kThree[] = {{"Three", ThreeReplies}};
int32_t ThreeModule(const IAEDebugCmd **table, uint32_t *size)
{
    *table = kThree;
    *size = 1u;
    return 0;
}

TEST_F(DebugFrame, RepliesArriveInOrderAsOneCallbackEach)
{
    // Module 4 has three built-in commands. Installing this function puts its table in their place
    // until null is set again, after which "Three" is unknown once more.
    ASSERT_EQ(IAEDebugSetModule(4u, ThreeModule), 0u);
    std::vector<std::string> texts;
    EXPECT_EQ(Cmd(4u, "Three", {}, &texts), 5);
    EXPECT_EQ(texts, (std::vector<std::string>{"one", "two", "three"}));
    ASSERT_EQ(IAEDebugSetModule(4u, nullptr), 0u);
    EXPECT_EQ(Cmd(4u, "Three", {}, &texts), 0) << "the built-in table is back";
    EXPECT_EQ(texts, std::vector<std::string>{kNotFound});
}

// ---- The debug task on the bus ------------------------------------------------------------------

class DebugTask : public DebugFrame {
protected:
    // Runs the real task entry on its own thread, with requests sent over the bus as the control
    // task would send them.
    void SetUp() override
    {
        DebugFrame::SetUp();
        // Set by hand, as this fixture starts only the debug task.
        AudsGetTaskInfo()->isInit[TASKIDX_AUDCTRL] = 1u;
        // The name is registered before the thread starts, so the task finds its queue and a test
        // can send at once.
        ASSERT_EQ(OsMsgRegTask("AUDDBG", 256, AudDbgMsgHandler), 0u);
        task_ = std::thread([] { (void)AudDbgTaskEntry(nullptr); });
    }
    void TearDown() override
    {
        (void)OsMsgUnregTask(nullptr, 0, "AUDDBG");
        // The unregistration just before is what lets the task's entry function return. Joining
        // first would wait for a loop that nothing ends.
        task_.join();
        DebugFrame::TearDown();
    }
    // A request from src, as data of length bytes (the request first, zeros after).
    static uint32_t Send(uint32_t src, const AudDbgSshRequest &req, uint32_t length = sizeof(AudDbgSshRequest))
    {
        // The buffer is never smaller than a whole request, so the copy below fits even when a
        // shorter length is announced. With length 247 the full request is in memory, but the
        // message says 247.
        std::vector<uint8_t> data(length > sizeof(req) ? length : sizeof(req), 0);
        std::memcpy(data.data(), &req, sizeof(req));
        AudSerMsg m = {};
        m.uwMsgID = AUD_MSG_GET_DEBUG_INFO;
        // The message carries the address of a local vector that is gone once Send returns, so the
        // receiver must not depend on this memory after the transfer call.
        m.sdwParam1 = reinterpret_cast<intptr_t>(data.data());
        m.sdwParam2 = static_cast<int32_t>(length);
        return AudsTransferMsg(src, TASKIDX_AUDDBG, &m, 1u);
    }
    // Fills the fixed fields of a request. Shorter strings end in the zeros of the memset, but a
    // 40-character name or a 20-character argument fills its field without a terminator. argc
    // keeps the true count even though at most ten arguments are copied.
    static AudDbgSshRequest Req(uint32_t module, const std::string &name, std::vector<std::string> args)
    {
        AudDbgSshRequest r;
        std::memset(&r, 0, sizeof(r));
        r.module = module;
        std::memcpy(r.name, name.data(), name.size() < 40 ? name.size() : 40);
        r.argc = static_cast<int32_t>(args.size());
        for (size_t i = 0; i < args.size() && i < 10; ++i) {
            std::memcpy(r.argv[i], args[i].data(), args[i].size() < 20 ? args[i].size() : 20);
        }
        return r;
    }
    std::thread task_;
};

TEST_F(DebugTask, ServesRequestsFromTheControlTaskOnly)
{
    // From AUDCTRL: module 5 SetTrace "2 off" switches the manager's info level off.
    ASSERT_EQ(Send(TASKIDX_AUDCTRL, Req(5, "SetTrace", {"2", "off"})), 0u);
    // A 40-character name is cut to 39 before lookup.
    const std::string forty(40, 'N');
    // The name fills its field completely and has no terminator of its own, so the task has to cut
    // it. The log must show 39 letters and not 40.
    ASSERT_EQ(Send(TASKIDX_AUDCTRL, Req(5, forty, {})), 0u);
    EXPECT_TRUE(WaitLogHas("Audm", "no debug command " + std::string(39, 'N') + " in module[5]"));
    EXPECT_FALSE(LogHas("Audm", forty));
    // Another sender is dropped: its SetTrace would switch level 1 off.
    ASSERT_EQ(Send(TASKIDX_AUDAI, Req(5, "SetTrace", {"1", "off"})), 0u);
    // argc 11 is refused; a block one byte short is not read.
    AudDbgSshRequest eleven = Req(5, "SetTrace", {"1", "off"});
    // Written by hand, because the request has room for ten arguments and only the count is meant
    // to be wrong.
    eleven.argc = 11;
    ASSERT_EQ(Send(TASKIDX_AUDCTRL, eleven), 0u);
    // The request is 248 bytes long, so 247 misses it by one.
    ASSERT_EQ(Send(TASKIDX_AUDCTRL, Req(5, "SetTrace", {"1", "off"}), 247u), 0u);
    ASSERT_EQ(Send(TASKIDX_AUDCTRL, Req(9, "SetTrace", {"1", "off"})), 0u);
    // This request was sent last. Once its line is in the log, the earlier ones have been handled
    // too, so the next checks need no wait of their own.
    EXPECT_TRUE(WaitLogHas("Audm", "no debug module[9]"));
    EXPECT_TRUE(LogHas("Audm", "invalid argc[11]"));
    EXPECT_TRUE(LogHas("Audm", "debug request of 247 bytes dropped"));
    // The one served request had its effect, the refused ones none.
    ClearLog();
    // Info is level 2, switched off by the first request. Each refused request that would have had
    // an effect aimed at level 1, so the warning line must still appear.
    AudmLog(AUDM_LOG_LEVEL_INFO, "t", 1, "info line");
    AudmLog(AUDM_LOG_LEVEL_WARN, "t", 1, "warn line");
    EXPECT_FALSE(LogHas("Audm", "info line"));
    EXPECT_TRUE(LogHas("Audm", "warn line"));
    EXPECT_EQ(AudsGetTaskInfo()->isInit[TASKIDX_AUDDBG].load(), 1u);
}

// A handshake between the handler and the test, guarded by this mutex: g_slowIn says that the
// handler has sent its first reply and is waiting, g_slowGo lets it go on.
std::mutex g_slowMu;
std::condition_variable g_slowCv;
bool g_slowGo = false;
bool g_slowIn = false;
int32_t SlowReply(uint32_t, char **, void *rc1, void *)
{
    AudioDebugSend(0u, rc1, "mine before");
    std::unique_lock<std::mutex> lock(g_slowMu);
    g_slowIn = true;
    g_slowCv.notify_all();
    // The predicate is checked under the lock before waiting, so a release given early is not lost
    // and a spurious wake-up does no harm.
    g_slowCv.wait(lock, [] { return g_slowGo; });
    // The lock is given up before the second reply, so the callback does not run while the mutex
    // is held.
    lock.unlock();
    AudioDebugSend(0u, rc1, "mine after");
    return 0;
}
const IAEDebugCmd kSlow[] = {{"Slow", SlowReply}};
// Gives module 4 a table with the single waiting command; the fixture's TearDown puts the built-in
// one back.
int32_t SlowModule(const IAEDebugCmd **table, uint32_t *size)
{
    *table = kSlow;
    *size = 1u;
    return 0;
}

TEST_F(DebugTask, ARequestReceivesOnlyItsOwnReplies)
{
    ASSERT_EQ(IAEDebugSetModule(4u, SlowModule), 0u);
    std::vector<std::string> texts;
    // The command blocks until it is released, so it needs a thread of its own.
    std::thread asker([&] { EXPECT_EQ(Cmd(4u, "Slow", {}, &texts), 0); });
    {
        std::unique_lock<std::mutex> lock(g_slowMu);
        // The wait is limited to 20 seconds, so a handler that does not start leads to a failed
        // check instead of a hanging test.
        ASSERT_TRUE(g_slowCv.wait_for(lock, std::chrono::seconds(20), [] { return g_slowIn; }));
    }
    // While the request waits, the debug task runs a replying command of the built-in list.
    ASSERT_EQ(Send(TASKIDX_AUDCTRL, Req(5, "GetXmlMaecCfgInfo", {})), 0u);
    // A request that came over the bus has no callback, so its reply ends as this log line.
    // Waiting for it makes sure that the other reply was sent while the first request was still
    // open.
    EXPECT_TRUE(WaitLogHas("IAE_DEBUG_LOG", "IAEOnDebug null callback"));
    {
        std::lock_guard<std::mutex> lock(g_slowMu);
        g_slowGo = true;
        g_slowCv.notify_all();
    }
    // The list is written by the asking thread, so it may be read only after the join.
    asker.join();
    EXPECT_EQ(texts, (std::vector<std::string>{"mine before", "mine after"}));
}

// ---- The engine manager's commands ---------------------------------------------------------------

void Record(uint32_t count, uint32_t sender = TASKIDX_API)
{
    for (uint32_t i = 0; i < count; ++i) {
        AudSerMsg m = {};
        m.udwTaskID = sender;
        m.uwMsgID = AUD_MSG_SLAVE_BLOCK;
        // The running number tells the records apart: of three records the oldest holds 0x100 and
        // the newest 0x102.
        m.sdwParam1 = static_cast<intptr_t>(0x100 + i);
        AudmCtrlRecMsg(TASKIDX_AUDMCTRL, &m);
    }
}

// Counts line ends and takes one off for the header, so the text must have at least the header
// line; with no line end at all the subtraction would wrap.
size_t Rows(const std::string &text)
{
    size_t rows = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) {
        ++rows;
    }
    return rows - 1; // the header
}

TEST_F(DebugFrame, TraceMsgRecListsNewestFirstInPiecesOfTen)
{
    Record(3);
    std::vector<std::string> texts;
    // Five records are asked for and three exist, so the listing holds three, followed by a
    // closing reply.
    ASSERT_EQ(Cmd(5, "TraceMsgRec", {"5"}, &texts), 0);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(Rows(texts[0]), 3u);
    EXPECT_EQ(texts[0].rfind("Index  SendTask   RcvTask    MsgID", 0), 0u) << texts[0];
    EXPECT_NE(texts[0].find("[00001300]"), std::string::npos);
    EXPECT_NE(texts[0].find("0x00000102"), std::string::npos);
    // The position in the text stands for the order: the newest record, 0x102, must come before
    // the oldest, 0x100.
    EXPECT_LT(texts[0].find("0x00000102"), texts[0].find("0x00000100")) << "newest first";
    EXPECT_EQ(texts[1], "TraceMsgRec ok\r\n");
    EXPECT_TRUE(LogHas("IAE_OPER_LOG", "audm TraceMsgRec"));
    for (const std::vector<std::string> &args :
         std::vector<std::vector<std::string>>{{"0"}, {"1001"}, {"1", "2"}, {"x"}}) {
        // Zero, 1001, a second argument and a word that is no number are each refused with -1 and
        // no text at all.
        EXPECT_EQ(Cmd(5, "TraceMsgRec", args, &texts), -1);
        EXPECT_TRUE(texts.empty()) << "refused without a reply";
    }
    AudmResetMsgRecord();
    Record(25);
    ASSERT_EQ(Cmd(5, "TraceMsgRec", {}, &texts), 0);
    // 25 records make pieces of 10, 10 and 5 rows, and the closing text is the fourth reply. Each
    // piece repeats the header, which is why Rows can be applied to it alone.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(Rows(texts[0]), 10u);
    EXPECT_EQ(Rows(texts[1]), 10u);
    EXPECT_EQ(Rows(texts[2]), 5u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(texts[i].rfind("Index ", 0), 0u);
    }
    // A sender of the service side is named from the service's table.
    AudmResetMsgRecord();
    AudSerMsg m = {};
    m.udwTaskID = 40;
    m.uwMsgID = AUD_MSG_INPUT_GAIN;
    AudmCtrlRecMsg(TASKIDX_AUDMCTRL, &m);
    // A count of 1 asks for the newest record, so the three older message sets cannot disturb the
    // check.
    ASSERT_EQ(Cmd(5, "TraceMsgRec", {"1"}, &texts), 0);
    EXPECT_NE(texts[0].find("UnknowMsg"), std::string::npos);
    m.udwTaskID = TASKIDX_AUDCTRL;
    m.uwMsgID = 7;
    AudmCtrlRecMsg(TASKIDX_AUDMCTRL, &m);
    ASSERT_EQ(Cmd(5, "TraceMsgRec", {"1"}, &texts), 0);
    // The bracket belongs to the expected text: the name has to follow the closing bracket of the
    // message number directly.
    EXPECT_NE(texts[0].find(std::string("]") + AudGetAudsMsgStr(7)), std::string::npos) << texts[0];
    ASSERT_EQ(Cmd(5, "ResetMsgRec", {}, &texts), 0);
    EXPECT_EQ(texts, std::vector<std::string>{"reset msg\r\n"});
    ASSERT_EQ(Cmd(5, "TraceMsgRec", {}, &texts), 0);
    // After a reset the header is still sent, with no rows below it.
    EXPECT_EQ(Rows(texts[0]), 0u);
    EXPECT_EQ(Cmd(5, "ResetMsgRec", {"x"}, &texts), -1);
    EXPECT_EQ(texts, std::vector<std::string>{"invalid param\r\n"});
}

TEST_F(DebugFrame, AndroidListingRefusesWithItsOwnText)
{
    AudSerMsg m = {};
    m.udwTaskID = TASKIDX_AUDCTRL;
    m.uwMsgID = 7;
    AudmCtrlRecAndroidMsg(TASKIDX_AUDMCTRL, &m, "key_one");
    std::vector<std::string> texts;
    ASSERT_EQ(Cmd(5, "TraceAndroidMsgRec", {}, &texts), 0);
    // Unlike TraceMsgRec, this listing has no closing reply, and a refused count is answered with
    // a text and not with silence.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("key_one"), std::string::npos);
    EXPECT_NE(texts[0].find(AudGetAudsMsgStr(7)), std::string::npos);
    EXPECT_EQ(Cmd(5, "TraceAndroidMsgRec", {"0"}, &texts), -1);
    EXPECT_EQ(texts, std::vector<std::string>{"Invalid para\r\n"});
    ASSERT_EQ(Cmd(5, "ResetAndroidMsgRec", {}, &texts), 0);
    EXPECT_EQ(texts, std::vector<std::string>{"reset android msg\r\n"});
}

TEST_F(DebugFrame, SetTraceSwitchesTheManagerLog)
{
    struct Row {
        std::vector<std::string> args;
        int32_t result;
        std::string reply;
        uint32_t on[3]; // the switches afterwards
    };
    // Each row starts from the switches the previous one left. "3 off" switches the three levels
    // off together, "1 ON" brings back level 1 and shows that the switch word may be in capitals,
    // and the refused rows must leave {0, 1, 0} untouched.
    const Row rows[] = {
        {{"3", "off"}, 0, "SetTrace: 3 succeed.\r\n", {0, 0, 0}},
        {{"1", "ON"}, 0, "SetTrace: 1 succeed.\r\n", {0, 1, 0}},
        {{"4", "on"}, -1, "", {0, 1, 0}},
        {{"1", "maybe"}, -1, "Error Parameter. on/off?\r\n", {0, 1, 0}},
        {{"1"}, -1, "", {0, 1, 0}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.args[0]);
        std::vector<std::string> texts;
        EXPECT_EQ(Cmd(5, "SetTrace", row.args, &texts), row.result);
        // Exactly one reply is expected, even where its text is empty: a refused level sends an
        // empty text, which is not the same as sending nothing.
        EXPECT_EQ(texts, std::vector<std::string>{row.reply});
        ClearLog();
        for (uint32_t l = 0; l < 3; ++l) {
            // The effect is tested by logging, not by reading the switch. The log is cleared for
            // each row, so a line from an earlier row cannot count.
            AudmLog(l, "t", 1, "line of level %u", l);
            EXPECT_EQ(LogHas("Audm", "line of level " + std::to_string(l)), row.on[l] == 1u) << l;
        }
    }
}

TEST_F(DebugFrame, LogcatRaisesTheHalLogEvent)
{
    // Static, so that the lambda can reach it without a capture and remain convertible to a plain
    // function pointer. It is cleared first because it keeps its contents if the test is run
    // again.
    static std::vector<IAEEvent> events;
    events.clear();
    (void)IAESubscribe([](const IAEEvent *ev, void *) { events.push_back(*ev); }, nullptr);
    std::vector<std::string> texts;
    ASSERT_EQ(Cmd(5, "LogcatPrimaryHalInfo", {}, &texts), 0);
    (void)IAESubscribe(nullptr, nullptr);
    EXPECT_EQ(texts, std::vector<std::string>{"logcatprimaryhalinfo finish\r\n"});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, 0u);
    EXPECT_EQ(events[0].subType, 4u);
    EXPECT_EQ(events[0].data, nullptr);
    EXPECT_TRUE(LogHas("IAE_OPER_LOG", "Audm LogcatPrimaryHalInfo"));
    ASSERT_EQ(Cmd(5, "GetHeartBeatInfo", {}, &texts), 0);
    ASSERT_EQ(texts.size(), 1u);
    // The label is compared exactly as the command prints it, including its spelling.
    EXPECT_EQ(texts[0].rfind("enalbe: ", 0), 0u);
    EXPECT_NE(texts[0].find("timeoutsGate: "), std::string::npos);
    EXPECT_EQ(Cmd(5, "GetHeartBeatInfo", {"x"}, &texts), -1);
    EXPECT_EQ(texts, std::vector<std::string>{"invalid param\r\n"});
    EXPECT_EQ(Cmd(5, "GetDynLibMgrInfo", {}, &texts), 0);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("************GetDynLibMgrInfo************\r\nMrgLibNum  :", 0), 0u);
}

TEST_F(DebugFrame, ResetWhileRecordingLeavesWholeRecords)
{
    std::atomic<bool> stop{false};
    // Writes records without pause while the test resets the store 50 times. Each record has the
    // same known fields, so one made up of a partly cleared and a partly written message would
    // show a wrong value.
    std::thread writer([&] {
        uint32_t n = 0;
        while (!stop.load()) {
            AudSerMsg m = {};
            m.udwTaskID = TASKIDX_API;
            m.uwMsgID = AUD_MSG_SLAVE_BLOCK;
            m.uwSubMsgID = 77;
            m.sdwParam1 = 0x1234;
            m.sdwParam2 = 0x5678;
            AudmCtrlRecMsg(TASKIDX_AUDMCTRL, &m);
            ++n;
        }
    });
    std::vector<std::string> texts;
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(Cmd(5, "ResetMsgRec", {}, &texts), 0);
    }
    stop.store(true);
    writer.join();
    std::vector<AudmMsgRecord> recs(AUDM_MSG_RECORD_NUM);
    // The copy is taken after the writer has ended, so it shows what the competing resets left and
    // no write is still going on.
    AudmCopyMsgRecord(recs.data(), AUDM_MSG_RECORD_NUM);
    for (const AudmMsgRecord &r : recs) {
        // The first record that is not valid ends the list. How many there are depends on timing,
        // so the number is not checked.
        if (r.valid == 0u) {
            break;
        }
        EXPECT_EQ(r.msg.uwMsgID, 1300u);
        EXPECT_EQ(r.msg.uwSubMsgID, 77u);
        EXPECT_EQ(r.msg.sdwParam2, 0x5678);
    }
}

// ---- The log switches ------------------------------------------------------------------------------

TEST_F(DebugFrame, LogSwitchDefaultsAndSetters)
{
    // Starts from the state SetUp left: the service's three levels on and the array's off. The
    // same calls must therefore log for one and stay silent for the other.
    for (uint32_t l = 0; l < 3; ++l) {
        AudsLog(l, "f", 1, "service %u", l);
        AudMicTracePrintf(l, "f", 1, "array %u", l);
        EXPECT_TRUE(LogHas("Auds", "service " + std::to_string(l)));
        EXPECT_EQ(AudMicGetTraceOn(l), 0u);
    }
    for (const LogLine &l : LogLines()) {
        EXPECT_EQ(l.text.find("array "), std::string::npos) << l.text;
    }
    EXPECT_EQ(AudMicGetTraceOn(3), 0u);
    struct Row {
        uint32_t level, value, result;
    };
    const Row rows[] = {{0, 0, 0}, {2, 1, 0}, {1, 0, 0}, {3, 1, 0xEF001}, {0, 2, 0xEF001}};
    // Follows what the switches should be. The rows lead from {1, 1, 1} to {0, 1, 1} and then {0,
    // 0, 1}; switching on level 2 changes nothing, and the refused level 3 and value 2 leave the
    // expectation as it is.
    uint32_t expect[3] = {1, 1, 1};
    for (const Row &row : rows) {
        EXPECT_EQ(AudsSetTraceOn(row.level, row.value), row.result);
        if (row.result == 0u) {
            expect[row.level] = row.value;
        }
        ClearLog();
        for (uint32_t l = 0; l < 3; ++l) {
            AudsLog(l, "f", 1, "service %u", l);
            EXPECT_EQ(LogHas("Auds", "service " + std::to_string(l)), expect[l] == 1u);
        }
    }
    // Level 3 is out of range and must have no effect. The next call switches level 0, which the
    // rows left off, back on.
    AudsSetLogLevel(3, 0);
    AudsSetLogLevel(0, 1);
    ClearLog();
    AudsLog(0, "f", 1, "service back");
    EXPECT_TRUE(LogHas("Auds", "service back"));
    // The array's switches: exact level names; "all" and the switch word in any case.
    std::vector<std::string> texts;
    // Level names must match in case, so "ERR" is refused with a text, while "ALL" is accepted and
    // answers once per level. A wrong switch word is refused silently.
    EXPECT_EQ(Cmd(7, "SetTrace", {"ERR", "on"}, &texts), -1);
    EXPECT_EQ(texts, std::vector<std::string>{"Invalid debug level[ERR] .\r\n"});
    EXPECT_EQ(Cmd(7, "SetTrace", {"ALL", "On"}, &texts), 0);
    EXPECT_EQ(texts, (std::vector<std::string>{"SetTrace: err succeed.\r\n", "SetTrace: warn succeed.\r\n",
                                               "SetTrace: info succeed.\r\n"}));
    EXPECT_EQ(Cmd(7, "SetTrace", {"err", "maybe"}, &texts), -1);
    EXPECT_TRUE(texts.empty());
    ClearLog();
    // Level 1 was switched on by "ALL". The array's lines appear under the tag "Trace" with their
    // level name in front.
    AudMicTracePrintf(1, "f", 1, "array now");
    ASSERT_TRUE(LogHas("Trace", "[AudMic]WARN array now"));
}

// A deployment of two CPUs in the engine's own configuration record, with the tables the engine
// manager builds from it; the record is restored afterwards.
class ConfigListing : public DebugFrame {
protected:
    void SetUp() override
    {
        DebugFrame::SetUp();
        // The record is saved before the first change, because the reference taken next is the
        // engine's own copy and every assignment below alters it.
        ASSERT_EQ(AudmCopyXmlCfg(&saved_), 0);
        AudmXmlCfg &c = *AudmXmlLoaderCfg();
        c.terminalType = 7;
        c.localCpu = 0x10;
        c.masterCpu = 0x10;
        c.codecCpu = 0x11;
        c.cpuNum = 2;
        c.slaveNum = 1;
        std::memset(c.cpuCfg, 0, sizeof(c.cpuCfg));
        AudmCpuCfg &a = c.cpuCfg[0];
        // The three bytes include the terminator.
        std::memcpy(a.id, "10", 3);
        a.cpuId = 0x10;
        a.ai = 1;
        a.ao = 1;
        a.maec = 1;
        a.masterctrl = 1;
        a.slavectrl = 1;
        a.preproc = 1;
        AudmCpuCfg &b = c.cpuCfg[1];
        b.cpuId = 0x11;
        b.dec = 1;
        b.codec = 1;
        std::memset(c.codecs, 0, sizeof(c.codecs));
        std::memcpy(c.codecs[AUDM_CODEC_OPUS].libFile, "libopus.so", 11);
        c.codecs[AUDM_CODEC_OPUS].enable = 1;
        // A name filling its whole field is printed up to the field's end.
        std::memset(c.codecs[AUDM_CODEC_G719].libFile, 'x', AUDM_CODEC_FILE_LEN);
        std::memset(&c.micCheck, 0, sizeof(c.micCheck));
        c.micCheck.enable = 1;
        c.micCheck.allMicNum = 6;
        c.micCheck.selectMic[0] = 1;
        c.micCheck.selectMic[5] = 1;
        c.micCheck.mcseMic[23] = 1;
        c.beamForm.enable = 1;
        c.beamForm.dsaMode = 2;
        c.kalman = 1;
        c.stereoMicSwitch = 0;
        c.bindCore = 1;
        c.dnn.dnnres = 0;
        c.dnn.dnndenoise = 1;
        c.dnn.dnndereverb = 1;
        // Both tables are built from the configuration record, so they have to come after all the
        // changes above.
        ASSERT_EQ(AudmInitSynCfgInfo(), 0u);
        ASSERT_EQ(AudmInitCpuRes(), 0u);
    }
    void TearDown() override
    {
        // The tables are released in the reverse order of their creation, and the saved record is
        // put back afterwards.
        AudmDelCpuRes();
        AudmDeInitSynCfgInfo();
        AudmDevCapsClear();
        std::memcpy(AudmXmlLoaderCfg(), &saved_, sizeof(saved_));
        DebugFrame::TearDown();
    }
    AudmXmlCfg saved_{};
};

TEST_F(ConfigListing, ListingsPrintTheEngineRecords)
{
    // The second CPU reports its start; the first has not yet.
    AudSerMsg started = {};
    started.sdwParam1 = 0x11;
    started.sdwParam2 = 1;
    // The handler is called directly, with no bus in between, to report CPU 0x11 as started.
    AudmCtrlProSlaveInitOk(&started);

    std::vector<std::string> texts;
    ASSERT_EQ(Cmd(5, "GetCpuCfgTable", {}, &texts), 0);
    // One of the two CPUs has started and none is ready. CPU 0x10 counts as the 3A one through its
    // settings, 0x11 as the codec one.
    EXPECT_EQ(texts, std::vector<std::string>{"terminalId: 7 \ntotalCpuNum: 2 \nstartOKCpuNum: 1 \nreadyCpuNum: 0 \n"
                                              "--------------------\n  cpuID: 0x10 \n  isStartOK: 0 \n  isReady: 0 \n"
                                              "  isCodecCpu: 0 \n  is3ACpu: 1 \n"
                                              "--------------------\n  cpuID: 0x11 \n  isStartOK: 1 \n  isReady: 0 \n"
                                              "  isCodecCpu: 1 \n  is3ACpu: 0 \n"});

    // Without device ports the system listing ends with its slaves.
    AudmDevCapsClear();
    // The part of the listing that stays the same in the three calls below, so what the device
    // ports add stands out.
    const std::string sys = "terminalId: 7 \nterminalName:  \nlocalCpuId: 0x10 \nMasterCpuId: 0x10 \n"
                            "codecCpuId: 0x11 \nslaveNum: 1 \n--------------------\nslaveCpuId: 0x10 \n";
    ASSERT_EQ(Cmd(5, "GetSysCfgInfo", {}, &texts), 0);
    EXPECT_EQ(texts, std::vector<std::string>{sys});
    AudmDevCapacity mic = {};
    std::memcpy(mic.devName, "Mic", 4);
    mic.portId = 0x21;
    mic.dev = 3;
    mic.plugged = 1;
    ASSERT_NE(AudmAddInDeviceCapacity(&mic), 0u);
    ASSERT_EQ(Cmd(5, "GetSysCfgInfo", {}, &texts), 0);
    // With an input port but no output port, the port section is left out entirely. It appears
    // once both lists have an entry.
    EXPECT_EQ(texts, std::vector<std::string>{sys}); // one list only
    AudmDevCapacity spk = {};
    std::memcpy(spk.devName, "Speaker", 8);
    spk.portId = 0x31;
    // The plugged field is left at zero, which is the 0 in the last column of the speaker's row.
    spk.dev = 4;
    ASSERT_NE(AudmAddOutDeviceCapacity(&spk), 0u);
    ASSERT_EQ(Cmd(5, "GetSysCfgInfo", {}, &texts), 0);
    EXPECT_EQ(texts, std::vector<std::string>{sys + "---------- inport status--------------\n"
                                                    "name               portId    DevId   plug \n"
                                                    "Mic              0x21         3       1       \n"
                                                    "---------- outport status--------------\n"
                                                    "name               portId    DevId   plug \n"
                                                    "Speaker          0x31         4       0       \n"});

    ASSERT_EQ(Cmd(5, "GetXmlCfgInfo", {}, &texts), 0);
    ASSERT_EQ(texts.size(), 2u);
    // The first text covers the general settings, the codecs and the CPU entry of 0x10; the second
    // CPU has no block of its own although cpuNum is 2.
    EXPECT_EQ(texts[0], "terminalType: 7 \nmasterCpu: 0x10 \ncodecCpu: 0x11 \ncpuNum: 2 \nslaveNum: 1 \n"
                        "----CODEC----------------\nG711:[] 0 \nG722:[] 0 \ng7221c:[] 0 \naac_ld:[] 0 \n"
                        "opus:[libopus.so] 1 \ng729a:[] 0 \ng719:[" +
                            std::string(AUDM_CODEC_FILE_LEN, 'x') +
                            "] 0 \n--------------------\n"
                            "  cpuId: 0x10 \n  loadAi: 1 \n  loadAo: 1 \n  loadXpu: 0 \n  loadDec: 0 \n"
                            "  loadSdlocn: 0 \n  loadMaec: 1 \n  loadAM: 0 \n  masterCtrl: 1 \n  slaveCtrl: 1 \n"
                            "  isCodecCpu: 0 \n  is3ACpu: 1 \n");
    // The microphone selections are stored as flags but printed as the indices that are set: flags
    // 0 and 5 become "0 5", and flag 23 becomes "23".
    EXPECT_EQ(texts[1], "---------------------SDLOCN CONFIG---------------------\n"
                        "  sdlocnEnable: 1 \n  sdlocnMode: 0 \n  sdlocnMicCheckNum: 0 \n  sdlocnAllMicNum: 6 \n"
                        "  sdlocnIncreaseDB: 0 \n  sdlocnBackTalkClean: 0 \n  sdlocnSelectMic: 0 5\n"
                        "  sdlocnMcseMic: 23\n"
                        "---------------------BEAMFORM CONFIG---------------------\n"
                        "  beamFormEnable: 1 \n  beamFormDsaMode: 2 \n"
                        "---------------------FEATURE CONFIG---------------------\n"
                        "  kalman: 1 \n  stereoMicSwitch: 0 \n  iis3Used: 0 \n  bindcore: 1 \n"
                        "---------------------DNN CONFIG---------------------\n"
                        "  dnnRes: 0 \n  dnnDenoise: 1 \n  dnnDereverb: 1 \n");

    for (const char *name : {"GetCpuCfgTable", "GetSysCfgInfo", "GetXmlCfgInfo", "GetDecCodecCapInfo"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Cmd(5, name, {"x"}, &texts), -1);
        EXPECT_EQ(texts, std::vector<std::string>{"invalid param\r\n"});
    }
}

// The rows of the capability listing's texts, without its titles and headers.
std::vector<std::string> CapRows(const std::vector<std::string> &texts, size_t *cuts)
{
    const std::string title = "************DecCodecCap Info************\r\n";
    // The two headings differ: the first text has a redPT column that the later ones leave out.
    // The rows keep the same format in both.
    const std::string first = "Site index NeedMix redPT PTVal UseFecDec FecDecRtpPt Is1V1A Protocol SampleRate "
                              "FecVer Bitrate netATEEnable\r\n";
    const std::string later = "Site index NeedMix PTVal UseFecDec FecDecRtpPt Is1V1A Protocol SampleRate FecVer "
                              "Bitrate netATEEnable\r\n";
    std::vector<std::string> rows;
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string head = i == 0 ? title + first : later;
        EXPECT_EQ(texts[i].compare(0, head.size(), head), 0) << texts[i];
        // The minimum keeps substr within the text when it is shorter than its heading, so the
        // comparison above reports the failure and no exception ends the test.
        std::string rest = texts[i].substr(std::min(head.size(), texts[i].size()));
        for (size_t pos = 0; pos < rest.size();) {
            const size_t end = rest.find("\r\n", pos);
            EXPECT_NE(end, std::string::npos);
            // Without a line end the position would be npos, and adding 2 to it would wrap round
            // and start the loop again near the beginning.
            if (end == std::string::npos) {
                break;
            }
            rows.push_back(rest.substr(pos, end - pos));
            pos = end + 2;
        }
    }
    *cuts = texts.size() - 1;
    return rows;
}

TEST_F(DebugFrame, DecoderCapabilitiesAreListedPerSiteAndSlot)
{
    // Twelve capabilities of site 3, one payload type each: twelve slots in order.
    for (uint32_t pt = 0; pt < 12; ++pt) {
        // The payload types run from 96 to 107. Being different, they take twelve slots instead of
        // replacing one another.
        AudmCodecCapRecord cap = {};
        cap.codecType = AUD_PROTOCOL_OPUS;
        cap.payloadType = 96 + pt;
        cap.sampleRate = 48000;
        cap.bitRate = 32000;
        (void)AudmAddRcvCodecCap(3, &cap);
    }
    // The expected protocol and rate columns come from the engine's own conversions, so the test
    // does not fix their numbers.
    const uint32_t protocol = AudGetAudioProtocolNum(AUD_PROTOCOL_OPUS, 32);
    const uint32_t rate = AudConfSampleRateIdx(48000);
    std::vector<std::string> want;
    for (uint32_t slot = 0; slot < 12; ++slot) {
        char row[256];
        std::snprintf(row, sizeof(row), "%-4u %-9u %-5u %-6u %-6u %-7u %-12u %-5u %-11u %-8u %-5u %-10u %u", 3u, slot,
                      0u, 0u, 96u + slot, 0u, 0u, 0u, protocol, rate, 0u, 32000u, 0u);
        want.push_back(row);
    }
    // The row count lives across calls: two listings of twelve rows cross two or three
    // multiples of ten between them.
    std::vector<std::string> texts;
    // A new text begins at each multiple of ten of the running row count. Twelve rows in sequence
    // contain one or two such multiples and 24 contain two or three, depending on where the count
    // stood, which gives the ranges checked below.
    size_t cuts1 = 0;
    size_t cuts2 = 0;
    ASSERT_EQ(Cmd(5, "GetDecCodecCapInfo", {}, &texts), 0);
    EXPECT_EQ(CapRows(texts, &cuts1), want);
    ASSERT_EQ(Cmd(5, "GetDecCodecCapInfo", {}, &texts), 0);
    EXPECT_EQ(CapRows(texts, &cuts2), want);
    EXPECT_GE(cuts1, 1u);
    EXPECT_LE(cuts1, 2u);
    EXPECT_GE(cuts1 + cuts2, 2u);
    EXPECT_LE(cuts1 + cuts2, 3u);
    (void)AudmProDelCodecCap(3);
    ASSERT_EQ(Cmd(5, "GetDecCodecCapInfo", {}, &texts), 0);
    size_t cuts = 0;
    // With the site's capabilities deleted, the listing must still send its title and heading,
    // which CapRows checks, but no rows.
    EXPECT_TRUE(CapRows(texts, &cuts).empty());
}

}  // namespace
}  // namespace audtest
