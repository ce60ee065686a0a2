// The log service over the real bus, driven by the real log client library, with the timer
// manager running at the 10 ms tick as the program starts it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <thread>

#include "plog_test_env.h"
#include "vyra_test_threads.h"
#include "vyra_os_msg.h"
#include "vyra_os_thread.h"
#include "vyra_os_timer.h"

using namespace plogtest;

namespace {

// Runs the log task on a thread of this process and drives it through the client library and
// through hand-built bus messages, then checks the replies and the files below the log root.
// ServiceEnv brings the service up once before the first test and takes it down after the last.
// Request waits for an answer, Post does not, and Flush serves as the barrier between posting
// records and reading files. The tests share one running service, so registered modules, created
// logs and written lines carry over: the module count of two and the log id 256 hold only while
// the tests run in the order they are written.
std::thread g_service;

// Checks the condition ms / 10 times with a 10 ms sleep after each miss, so 2000 gives 200 checks
// and one more at the end. The budget counts the sleeps alone: a condition that itself waits for a
// reply, like the one in SetUp, makes the real wait longer.
bool WaitFor(const std::function<bool()> &cond, int ms)
{
    for (int i = 0; i < ms / 10; ++i) {
        if (cond()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Catches a condition that became true during the last sleep, and is the one check made when
    // ms is below 10.
    return cond();
}

// ret is the result of the bus call and data a copy of the answer's body. A ret of 0 with empty
// data means the service did answer, which the tests read as a refusal for registrations and
// created logs, but as the normal answer to the record switch and the user name.
struct Reply {
    uint32_t ret = 0;
    std::vector<uint8_t> data;
};

// Blocks until the answer comes or timeoutMs has passed. Tests that expect silence pass a short
// timeout such as 300, since each of them waits it out in full.
Reply Request(const char *task, uint32_t msgId, const void *data, uint32_t len, uint32_t timeoutMs = 10000)
{
    TagMsgBlock msg;
    // Fields that are not set below reach the bus as zero instead of as stack leftovers.
    memset(&msg, 0, sizeof(msg));
    msg.msgId = msgId;
    strcpy(msg.recvProcName, PLOG_SERVER_PROC_NAME);
    strcpy(msg.recvTaskName, task);
    // The block's pointer is not const, so the cast is needed. Callers pass string literals and
    // const arrays, which nobody may write to through it.
    msg.data = const_cast<void *>(data);
    msg.dataLen = len;
    TagMsgBlock *resp = nullptr;
    Reply r;
    r.ret = OsMsgSynSend(&msg, &resp, timeoutMs);
    // The body has to be copied before the response is freed, because b points into the response.
    // The Reply then owns its bytes and outlives the bus buffer.
    if (r.ret == 0 && resp != nullptr) {
        if (resp->data != nullptr && resp->dataLen > 0) {
            const auto *b = static_cast<const uint8_t *>(resp->data);
            r.data.assign(b, b + resp->dataLen);
        }
        (void)OsMsgSynRespFree(resp);
    }
    return r;
}

// A result of 0 tells that the bus took the message, not that the service accepted it: the batch
// with 401 slots is posted with 0 as well and is refused later. Tests have to look at the files or
// the log to see the outcome.
uint32_t Post(const char *task, uint32_t msgId, const void *data, uint32_t len)
{
    TagMsgBlock msg;
    memset(&msg, 0, sizeof(msg));
    msg.msgId = msgId;
    strcpy(msg.recvProcName, PLOG_SERVER_PROC_NAME);
    strcpy(msg.recvTaskName, task);
    msg.data = const_cast<void *>(data);
    msg.dataLen = len;
    return OsMsgAsynSend(&msg);
}

// Everything posted before it has been handled once the flush request is answered.
void Flush()
{
    Reply r = Request(PLOG_SERVER_TASK_NAME, PLOG_MSG_CACHE_TO_FILE, nullptr, 0);
    // A failed ASSERT leaves this helper but not the calling test, which runs on with the failure
    // recorded.
    ASSERT_EQ(r.ret, 0u);
    ASSERT_EQ(r.data.size(), 4u);
}

std::string TypeDir(const char *folder)
{
    return LogRoot() + "/" + folder;
}

// Joins the files of a folder, so a search finds a line whichever file it went to.
std::string AllText(const std::string &dir)
{
    std::string out;
    for (const std::string &f : ListDir(dir)) {
        out += ReadFile(dir + "/" + f);
    }
    return out;
}

// The order in SetUp matters: the configuration has to be on disk and the tick set before the
// service thread starts, and the client registers once the service answers.
class ServiceEnv : public ::testing::Environment {
public:
    void SetUp() override
    {
        (void)AppDir();
        // The logs of two modules of one service, as the network-management service and the
        // key-management client in its process create them.
        WriteConfigXml(ConfigXml(
            "", "<m><name>nmsys.log</name><maxSize>512</maxSize><fileNum>4</fileNum><fileSize>2097152</fileSize></m>\n"
                "<m><name>keym.log</name><maxSize>512</maxSize><fileNum>2</fileNum><fileSize>524288</fileSize></m>\n"));
        PlogSetPrintLevel(4);
        // The program sets the 10 ms tick before any service starts its timers.
        ASSERT_EQ(OsTmrManagerInit(0, 10000, 0), 0);
        PlogSetTimerTicksForTest(10, 30);  // save every 100 ms, age every 300 ms
        g_service = std::thread([] { (void)VyraLogTaskMain(); });
        // Until the service has its task on the bus a request fails or times out after 200 ms, and
        // both count as not ready yet.
        ASSERT_TRUE(WaitFor([] { return Request(PLOG_SERVER_TASK_NAME, PLOG_MSG_GET_VERSION, nullptr, 0, 200).ret == 0; },
                            10000));
        // The length 7 leaves out the NUL, unlike the raw registration of "peer" further down,
        // which sends 5 bytes. This is the first module to register and so heads the module list.
        ASSERT_EQ(VyraOmLogClientInit("e2etest", 7), 0u);
    }
    void TearDown() override
    {
        // The client asks the service for its cache size on a detached thread that ends once
        // answered; on a slow machine it may still be inside a request when the tests are done,
        // and taking the bus down under it would free what it is using.
        EXPECT_TRUE(WaitFor([] { return !vyra::test::ThreadNamed("PLogCacheSize"); }, 30000));
        (void)OsMsgUninit();
        // Nothing else here tells the service to stop, so the join has to follow the shutdown of
        // the bus. The thread is not joinable when SetUp failed before starting it.
        if (g_service.joinable()) {
            g_service.join();
        }
    }
};

// The initialiser registers the environment before main runs. GoogleTest owns the object from then
// on, so it must not be deleted here.
const ::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new ServiceEnv);

// The first argument is the level and the second the type: 3 and 0 come out as [info][Oper], 1 and
// 1 as [error][System].
TEST(ServiceE2eTest, ClientRecordsReachTheirTypeFiles)
{
    VyraOmLogGeneralLogRecord(3, 0, "oper.c", 6, 11, "operation %d", 1);
    VyraOmLogGeneralLogRecord(1, 1, "sys.c", 5, 12, "system %s", "up");
    VyraOmLogGeneralLogRecord(2, 2, "sec.c", 5, 13, "security");
    VyraOmLogGeneralLogRecord(4, 3, "dbg.c", 5, 14, "debug");
    // The records have to leave the client before Flush is sent, as Flush covers what was posted
    // to the service ahead of it.
    ASSERT_EQ(VyraOmLogCacheToFile(), 0u);
    Flush();
    EXPECT_NE(AllText(TypeDir("oper")).find("[info][Oper]"), std::string::npos);
    EXPECT_NE(AllText(TypeDir("oper")).find("[oper.c:11][operation 1]\n"), std::string::npos);
    EXPECT_NE(AllText(TypeDir("system")).find("[error][System]"), std::string::npos);
    EXPECT_NE(AllText(TypeDir("system")).find("[sys.c:12][system up]\n"), std::string::npos);
    EXPECT_NE(AllText(TypeDir("security")).find("[sec.c:13][security]\n"), std::string::npos);
    EXPECT_NE(AllText(TypeDir("debug")).find("[dbg.c:14][debug]\n"), std::string::npos);
}

TEST(ServiceE2eTest, RegistrationVersionAndModuleList)
{
    // The 5 bytes are the name with its NUL. The answer is a one-byte id, and repeating the
    // registration must neither change the id nor add an entry to the list read below.
    Reply a = Request(PLOG_SERVER_INIT_TASK_NAME, PLOG_MSG_REG_CLIENT, "peer", 5);
    Reply b = Request(PLOG_SERVER_INIT_TASK_NAME, PLOG_MSG_REG_CLIENT, "peer", 5);
    ASSERT_EQ(a.data.size(), 1u);
    EXPECT_EQ(a.data, b.data) << "the same name gets the same id";
    std::string big(33, 'x');
    EXPECT_TRUE(Request(PLOG_SERVER_INIT_TASK_NAME, PLOG_MSG_REG_CLIENT, big.data(), 33).data.empty());
    char version[16] = {0};
    ASSERT_EQ(VyraOmLogGetVersion(version, sizeof(version)), 0u);
    EXPECT_STREQ(version, "4.1.0.1");
    Reply v = Request(PLOG_SERVER_TASK_NAME, PLOG_MSG_GET_VERSION, nullptr, 0);
    // Built from the byte range and not as a C string, so that a trailing NUL would make it 8
    // characters long and fail the comparison.
    EXPECT_EQ(std::string(v.data.begin(), v.data.end()), "4.1.0.1") << "no NUL in the reply";
    Reply list = Request(PLOG_SERVER_TASK_NAME, PLOG_MSG_MODULE_LIST, nullptr, 0);
    ASSERT_EQ(list.data.size(), PLOG_MODULE_LIST_LEN);
    uint32_t count = 0;
    memcpy(&count, list.data.data(), 4);
    EXPECT_EQ(count, 2u);
    // Names lie in 32-byte entries behind the 4-byte count, so the first is at 4 and the second at
    // 4 + 32 = 36.
    EXPECT_STREQ(reinterpret_cast<const char *>(list.data.data() + 4), "e2etest");
    EXPECT_STREQ(reinterpret_cast<const char *>(list.data.data() + 36), "peer");
    Reply dump = Request(PLOG_SERVER_TASK_NAME, PLOG_MSG_DUMP, nullptr, 0);
    EXPECT_NE(std::string(dump.data.begin(), dump.data.end()).find("LOG Version:4.1.0.1"), std::string::npos);
}

TEST(ServiceE2eTest, UnterminatedModuleNamesAndEmptyLogNamesAreRefused)
{
    auto listCount = [] {
        Reply list = Request(PLOG_SERVER_TASK_NAME, PLOG_MSG_MODULE_LIST, nullptr, 0);
        uint32_t count = 0;
        if (list.data.size() == PLOG_MODULE_LIST_LEN) {
            memcpy(&count, list.data.data(), 4);
        }
        return count;
    };
    const uint32_t before = listCount();
    // Fills the whole name field and leaves no room for a NUL. It is sent three times, so ids
    // handed out by mistake would show as a higher count.
    const std::string full(PLOG_MODULE_NAME_LEN, 'u');
    for (int i = 0; i < 3; ++i) {
        Reply r = Request(PLOG_SERVER_INIT_TASK_NAME, PLOG_MSG_REG_CLIENT, full.data(), PLOG_MODULE_NAME_LEN);
        ASSERT_EQ(r.ret, 0u);
        EXPECT_TRUE(r.data.empty()) << "32 bytes without a terminator";
    }
    EXPECT_EQ(listCount(), before) << "no id was given";
    // The block has the right size, so the refusal must come from its content; the log line
    // checked below shows that it was the name.
    static const uint8_t zeros[sizeof(CreateLogConfig)] = {0};
    Reply c = Request(PLOG_SERVER_INIT_TASK_NAME, PLOG_MSG_CREATE_LOG, zeros, sizeof(zeros));
    ASSERT_EQ(c.ret, 0u);
    EXPECT_TRUE(c.data.empty()) << "an empty name matches no configured log";
    EXPECT_TRUE(HasLine("log name err:[]"));
}

TEST(ServiceE2eTest, CustomLogThroughTheClient)
{
    CreateLogConfig cfg;
    memset(&cfg, 0, sizeof(cfg));
    cfg.maxSize = 128;
    cfg.fileNum = 9;
    cfg.fileSize = 0x80000;
    strcpy(cfg.name, "AppService.log");
    uint16_t id = 0;
    ASSERT_EQ(VyraOmLogCreateLog(&cfg, &id), 0u);
    // The first created log gets 256, well above the eight built-in types 0 to 7, and later calls
    // take this id where the general ones take a type.
    EXPECT_EQ(id, 256u);
    VyraOmLogModuleLogRecord(3, id, "app.c", 5, 77, "custom %s", "line");
    // Sending comes before saving, since the service can only write out records it has already
    // received.
    ASSERT_EQ(SendLogCacheToServer(), 0u);
    ASSERT_EQ(VyraOmLogSaveCreateLog(id), 0u);
    std::string text = ReadFile(LogRoot() + "/logout/AppService.log");
    EXPECT_NE(text.find("[info]"), std::string::npos);
    EXPECT_NE(text.find("[app.c:77][custom line]\n"), std::string::npos) << text;

    // Copies a block that was just accepted, which leaves the name as the sole reason for a
    // refusal.
    CreateLogConfig unknown = cfg;
    strcpy(unknown.name, "Unknown1.log");
    EXPECT_TRUE(Request(PLOG_SERVER_INIT_TASK_NAME, PLOG_MSG_CREATE_LOG, &unknown, sizeof(unknown)).data.empty())
        << "names not in the configuration are refused even with valid sizes";
}

// The sizes equal the keym.log entry written by SetUp (2 files of 0x80000 = 524288 bytes) but not
// the nmsys.log entry (4 files of 2097152). Both names are expected to be accepted with them.
CreateLogConfig ModuleLog(const char *name)
{
    CreateLogConfig cfg;
    memset(&cfg, 0, sizeof(cfg));
    cfg.maxSize = 512;
    cfg.fileNum = 2;
    cfg.fileSize = 0x80000;
    strcpy(cfg.name, name);
    return cfg;
}

// The lines of a log file that hold the text.
std::vector<std::string> LinesWith(const std::string &path, const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(ReadFile(path));
    for (std::string line; std::getline(in, line);) {
        if (line.find(text) != std::string::npos) {
            out.push_back(line);
        }
    }
    return out;
}

// Several modules of one process share the client: a service, a client library it hosts, and a
// library that registers but keeps no log of its own. Each module log is written by the module
// that created it, from any thread of the process, and each of its lines names that module.
TEST(ServiceE2eTest, EachModuleLogLineNamesTheModuleThatCreatedTheLog)
{
    // This module registers first and creates no log, so its name must not turn up in the lines of
    // the two others.
    ASSERT_EQ(VyraOmLogClientInit("devm", 4), 0u);
    ASSERT_EQ(VyraOmLogClientInit("nms", 3), 0u);
    CreateLogConfig nmsCfg = ModuleLog("nmsys.log");
    uint16_t nmsId = 0;
    ASSERT_EQ(VyraOmLogCreateLog(&nmsCfg, &nmsId), 0u);
    // The hosted client starts on a thread of its own and registers under its own name.
    uint16_t keymId = 0;
    std::thread keym([&keymId] {
        if (VyraOmLogClientInit("keym", 4) == 0u) {
            CreateLogConfig cfg = ModuleLog("keym.log");
            (void)VyraOmLogCreateLog(&cfg, &keymId);
        }
    });
    // keymId is written by the thread through a reference and may be read only after this join. It
    // stays 0 when registering or creating fails, which the next check catches.
    keym.join();
    ASSERT_GE(keymId, 256u);
    ASSERT_NE(keymId, nmsId);
    // Both write from this thread and from another one (a service's task).
    VyraOmLogModuleLogRecord(3, nmsId, "nms_entry.c", 11, 1, "nms line %d", 1);
    VyraOmLogModuleLogRecord(3, keymId, "keym_client.c", 13, 2, "keym line %d", 1);
    std::thread task([nmsId, keymId] {
        VyraOmLogModuleLogRecord(2, nmsId, "nms_rest.c", 10, 3, "nms line %d", 2);
        VyraOmLogModuleLogRecord(2, keymId, "keym_client.c", 13, 4, "keym line %d", 2);
    });
    task.join();
    // The client's own flush may have taken some of the records already; they arrive all the same.
    (void)SendLogCacheToServer();
    std::vector<std::string> nms;
    std::vector<std::string> keymLines;
    // Asks for a save in every round, since records may reach the service at different times.
    // Exactly two lines per log are wanted, so a duplicate would keep the condition false until
    // the time is up.
    ASSERT_TRUE(WaitFor(
        [&] {
            (void)VyraOmLogSaveCreateLog(0);
            nms = LinesWith(LogRoot() + "/logout/nmsys.log", "[nms line ");
            keymLines = LinesWith(LogRoot() + "/logout/keym.log", "[keym line ");
            return nms.size() == 2u && keymLines.size() == 2u;
        },
        10000));
    for (const std::string &line : nms) {
        // The brackets on both sides make the whole module field match, not just a part of it.
        EXPECT_NE(line.find("][nms]["), std::string::npos) << line;
    }
    for (const std::string &line : keymLines) {
        EXPECT_NE(line.find("][keym]["), std::string::npos) << line;
    }
}

// A batch's malformed slot (line 0) is refused alone: the slots after it are other lines of the
// process and are recorded.
TEST(ServiceE2eTest, BatchesRefuseOnlyTheirMalformedSlotsAndRefuseTooManySlots)
{
    // Static because a block with room for hundreds of records is large for a stack.
    static PLogCacheBatch batch;
    memset(&batch, 0, sizeof(batch));
    for (int i = 0; i < 5; ++i) {
        batch.logs[i] = MakeRecord(2, "batch " + std::to_string(i), 1, 1765791005u, i == 2 || i == 4 ? 0u : 50u);
    }
    batch.count = 401;
    // The same slots go out first under a count of 401. If that batch were recorded, "[batch 0]"
    // would appear twice in the folder, which the last check of this test rules out.
    ASSERT_EQ(Post(PLOG_SERVER_TASK_NAME, PLOG_MSG_MODULE_LOG, &batch, sizeof(batch)), 0u);
    batch.count = 5;
    ASSERT_EQ(Post(PLOG_SERVER_TASK_NAME, PLOG_MSG_MODULE_LOG, &batch, sizeof(batch)), 0u);
    Flush();
    std::string text = AllText(TypeDir("security"));
    EXPECT_NE(text.find("[batch 0]"), std::string::npos);
    EXPECT_NE(text.find("[batch 1]"), std::string::npos);
    EXPECT_EQ(text.find("[batch 2]"), std::string::npos);
    EXPECT_NE(text.find("[batch 3]"), std::string::npos) << "a slot after a malformed one is kept";
    EXPECT_EQ(text.find("[batch 4]"), std::string::npos);
    size_t first = text.find("[batch 0]");
    EXPECT_EQ(text.find("[batch 0]", first + 1), std::string::npos) << "the 401-slot batch recorded nothing";
}

TEST(ServiceE2eTest, RecordSwitchOffDropsEverythingButTheSwitch)
{
    const uint8_t off = 0;
    Reply r = Request(PLOG_SERVER_TASK_NAME, PLOG_MSG_RECORD_SWITCH, &off, 1);
    ASSERT_EQ(r.ret, 0u);
    EXPECT_TRUE(r.data.empty());
    // The same request is answered with 4 bytes once the switch is on again, so the silence here
    // comes from the switch.
    EXPECT_NE(Request(PLOG_SERVER_TASK_NAME, PLOG_MSG_CACHE_SIZE, nullptr, 0, 300).ret, 0u) << "no reply while off";
    PLogInfo rec = MakeRecord(3, "while off");
    ASSERT_EQ(Post(PLOG_SERVER_TASK_NAME, PLOG_MSG_RECORD_BASE + 3, &rec, sizeof(rec)), 0u);
    // Both bytes say on, yet the length is wrong. The service still answers, with an empty body,
    // and stays off.
    const uint8_t two[2] = {1, 1};
    r = Request(PLOG_SERVER_TASK_NAME, PLOG_MSG_RECORD_SWITCH, two, 2);
    ASSERT_EQ(r.ret, 0u);
    EXPECT_TRUE(r.data.empty());
    EXPECT_EQ(PlogGetRecordSwitch(), 0u) << "a 2-byte body changes nothing";
    const uint8_t on = 1;
    // Has to succeed for the tests that follow, because the service answers no other request while
    // it is off.
    ASSERT_EQ(Request(PLOG_SERVER_TASK_NAME, PLOG_MSG_RECORD_SWITCH, &on, 1).ret, 0u);
    Reply size = Request(PLOG_SERVER_TASK_NAME, PLOG_MSG_CACHE_SIZE, nullptr, 0);
    ASSERT_EQ(size.data.size(), 4u);
    uint32_t n = 0;
    memcpy(&n, size.data.data(), 4);
    EXPECT_EQ(n, 320u);
    Flush();
    EXPECT_EQ(AllText(TypeDir("debug")).find("[while off]"), std::string::npos);
}

TEST(ServiceE2eTest, UnknownIdsAndForeignSendersAreIgnored)
{
    PLogInfo rec = MakeRecord(3, "to init task");
    ASSERT_EQ(Post(PLOG_SERVER_TASK_NAME, 0x1110Du, nullptr, 0), 0u);
    // The record id is valid for the main task but not for the init task, which reports it as
    // 0x11102.
    ASSERT_EQ(Post(PLOG_SERVER_INIT_TASK_NAME, PLOG_MSG_RECORD_BASE, &rec, sizeof(rec)), 0u);
    Flush();
    // Flush is answered by the main task and says nothing about how far the init task has got,
    // hence the waiting.
    EXPECT_TRUE(WaitFor([] { return HasLine("msg id:0x1110d ill"); }, 2000));
    EXPECT_TRUE(WaitFor([] { return HasLine("msg id:0x11102 ill"); }, 2000));
    // Permitting a different user id turns this process into a foreign sender. The value set two
    // lines further down lets it in again, which the last request confirms.
    PlogSetPermittedUidForTest(OsGetUId() + 1u);
    EXPECT_NE(Request(PLOG_SERVER_TASK_NAME, PLOG_MSG_GET_VERSION, nullptr, 0, 300).ret, 0u);
    PlogSetPermittedUidForTest(0xFFFFFFFFu);
    EXPECT_TRUE(HasLine("Permission deny"));
    EXPECT_EQ(Request(PLOG_SERVER_TASK_NAME, PLOG_MSG_GET_VERSION, nullptr, 0).ret, 0u);
}

TEST(ServiceE2eTest, CurrentUserAppearsInOperationLinesAndCustomSavesReplyByIdAndBodySize)
{
    Reply r = Request(PLOG_SERVER_TASK_NAME, PLOG_MSG_SET_USER, "admin", 6);
    ASSERT_EQ(r.ret, 0u);
    EXPECT_TRUE(r.data.empty());
    VyraOmLogGeneralLogRecord(3, 0, "user.c", 6, 9, "by admin");
    Flush();
    EXPECT_NE(AllText(TypeDir("oper")).find("[user.c:9][admin][by admin]\n"), std::string::npos);
    // The body has to be a 2-byte id: one byte is refused for its size, 300 because no log has
    // that id, and 0 stands for all logs.
    const uint8_t one = 1;
    EXPECT_TRUE(Request(PLOG_SERVER_TASK_NAME, PLOG_MSG_SAVE_CREATE_LOG, &one, 1).data.empty());
    const uint16_t unknown = 300;
    EXPECT_TRUE(Request(PLOG_SERVER_TASK_NAME, PLOG_MSG_SAVE_CREATE_LOG, &unknown, 2).data.empty());
    const uint16_t all = 0;
    EXPECT_EQ(Request(PLOG_SERVER_TASK_NAME, PLOG_MSG_SAVE_CREATE_LOG, &all, 2).data.size(), 4u);
    ASSERT_EQ(Request(PLOG_SERVER_TASK_NAME, PLOG_MSG_SET_USER, "", 1).ret, 0u);
}

TEST(ServiceE2eTest, TimersSaveAndAgeWithoutBeingAsked)
{
    // No save is requested here, so the line can reach the file only through the 100 ms save
    // timer.
    VyraOmLogGeneralLogRecord(4, 3, "tick.c", 6, 5, "saved by the timer");
    EXPECT_TRUE(WaitFor([] { return AllText(TypeDir("debug")).find("[saved by the timer]") != std::string::npos; },
                        5000));
    const std::string old = TypeDir("except") + "/stale.dat";
    WriteFile(old, "x");
    // 40 days is past the 30 days that files are kept, so the ageing timer deletes the file
    // although its name is not that of a log file. No other test here writes to this folder, so it
    // must end up empty.
    SetMtime(old, static_cast<int64_t>(time(nullptr)) - 40 * 86400);
    EXPECT_TRUE(WaitFor([&] { return ListDir(TypeDir("except")).empty(); }, 5000));
}

}  // namespace
