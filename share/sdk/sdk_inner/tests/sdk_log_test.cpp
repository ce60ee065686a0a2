// The SDK's own log against the real log service task on the real bus, with the real log client.
// Besides the client's own factory (which sends to the service), a recording factory is
// registered with the client: it sees every record exactly as the client hands it on, so the
// level, log id and name length that reach the service are checked as well as the file.
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corvalink_adapt.h"
#include "corvalink_sdk_log.h"
#include "plog_test_env.h"
#include "vyra_om_log_client.h"
#include "vyra_os_msg.h"
#include "vyra_os_timer.h"
#include "vyra_test_threads.h"

using namespace plogtest;

namespace {

struct Record {
    uint32_t level;
    uint32_t logType;
    std::string file;  // the bytes the name length covers
    uint32_t fileLen;
    uint32_t line;
    std::string text;
};

// Called from the client on the caller's thread, but kept for the whole process: it is never
// destroyed, so a late record can never reach a freed sink.
struct Recorder {
    std::mutex mu;
    std::vector<Record> records;
    std::vector<std::string> inits;
    std::vector<CreateLogConfig> creates;
};
Recorder &Rec()
{
    static Recorder *r = new Recorder();
    return *r;
}

uint32_t RecInit(const char *name, uint32_t len)
{
    std::lock_guard<std::mutex> lock(Rec().mu);
    Rec().inits.emplace_back(name, len);
    return 0;
}

void RecModule(uint8_t level, uint16_t logType, const char *file, uint8_t fileLen, uint32_t line, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    char text[PLOG_FORMAT_BUF_LEN] = {0};
    (void)vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    std::lock_guard<std::mutex> lock(Rec().mu);
    Rec().records.push_back({level, logType, std::string(file, strnlen(file, fileLen)), fileLen, line, text});
}

uint32_t RecCreate(const CreateLogConfig *config, uint16_t *)
{
    // The id comes from the service through the client's own factory; this one only watches.
    std::lock_guard<std::mutex> lock(Rec().mu);
    Rec().creates.push_back(*config);
    return 0;
}

LogFactory *RecFactory()
{
    static LogFactory *f = [] {
        auto *p = new LogFactory();
        memset(p, 0, sizeof(*p));
        p->id = 2;
        p->Init = RecInit;
        p->ModuleLogRecord = RecModule;
        p->CreateLog = RecCreate;
        p->SaveCreateLog = [](uint16_t) { return 0u; };
        return p;
    }();
    return f;
}

std::vector<Record> TakeRecords()
{
    std::lock_guard<std::mutex> lock(Rec().mu);
    std::vector<Record> out;
    out.swap(Rec().records);
    return out;
}

bool WaitFor(const std::function<bool()> &cond, int ms)
{
    for (int i = 0; i < ms / 10; ++i) {
        if (cond()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return cond();
}

std::thread g_service;
std::vector<Record> g_beforeStart;

uint32_t VersionRequest()
{
    TagMsgBlock msg;
    memset(&msg, 0, sizeof(msg));
    msg.msgId = PLOG_MSG_GET_VERSION;
    strcpy(msg.recvProcName, PLOG_SERVER_PROC_NAME);
    strcpy(msg.recvTaskName, PLOG_SERVER_TASK_NAME);
    TagMsgBlock *resp = nullptr;
    uint32_t ret = OsMsgSynSend(&msg, &resp, 200);
    if (ret == 0 && resp != nullptr) {
        (void)OsMsgSynRespFree(resp);
    }
    return ret;
}

class SdkLogEnv : public ::testing::Environment {
public:
    void SetUp() override
    {
        (void)AppDir();
        WriteConfigXml(ConfigXml("", "<m><name>CorvalinkSdk.log</name><maxSize>512</maxSize><fileNum>2</fileNum>"
                                     "<fileSize>5242880</fileSize></m>\n"));
        ASSERT_EQ(OsTmrManagerInit(0, 10000, 0), 0);
        g_service = std::thread([] { (void)VyraLogTaskMain(); });
        ASSERT_TRUE(WaitFor([] { return VersionRequest() == 0; }, 10000));
        ASSERT_EQ(RegLogFactory(RecFactory()), 0u);
        // Another part of the process has started the client before the SDK log starts: the
        // SDK's lines already go out, under module id 0.
        ASSERT_EQ(VyraOmLogClientInit("sdkpeer", 7), 0u);
        CorvalinkDebugPrintf(3, "src/early.cpp", 5, "before start %d", 1);
        g_beforeStart = TakeRecords();
        CorvalinkLogStart();
        std::lock_guard<std::mutex> lock(Rec().mu);
        ASSERT_EQ(Rec().creates.size(), 1u);
    }
    void TearDown() override
    {
        EXPECT_TRUE(WaitFor([] { return !vyra::test::ThreadNamed("PLogCacheSize"); }, 30000));
        (void)OsMsgUninit();
        if (g_service.joinable()) {
            g_service.join();
        }
    }
};
const ::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new SdkLogEnv);

// The module id the SDK's lines carry once the log has started.
uint16_t SdkLogId()
{
    CorvalinkDebugPrintf(3, "probe.cpp", 1, "probe");
    std::vector<Record> r = TakeRecords();
    return r.empty() ? 0 : static_cast<uint16_t>(r.back().logType);
}

std::string SdkLogFile()
{
    EXPECT_EQ(SendLogCacheToServer(), 0u);
    EXPECT_EQ(VyraOmLogSaveCreateLog(SdkLogId()), 0u);
    return ReadFile(LogRoot() + "/logout/CorvalinkSdk.log");
}

TEST(SdkLog, StartsTheClientAndCreatesItsLog)
{
    std::lock_guard<std::mutex> lock(Rec().mu);
    ASSERT_FALSE(Rec().inits.empty());
    EXPECT_EQ(Rec().inits.back(), "CorvalinkSdk");
    ASSERT_EQ(Rec().creates.size(), 1u);
    const CreateLogConfig &c = Rec().creates[0];
    EXPECT_EQ(c.maxSize, 512u);
    EXPECT_EQ(c.fileNum, 2u);
    EXPECT_EQ(c.fileSize, 5242880u);
    EXPECT_STREQ(c.name, "CorvalinkSdk.log");
}

TEST(SdkLog, ModuleIdIsZeroUntilTheLogStarts)
{
    ASSERT_EQ(g_beforeStart.size(), 1u);
    EXPECT_EQ(g_beforeStart[0].logType, 0u);
    EXPECT_EQ(g_beforeStart[0].text, "before start 1");
    const uint16_t id = SdkLogId();
    EXPECT_GE(id, 256u) << "a module log id from the service";
}

TEST(SdkLog, FileNameIsCutAfterTheLastSlashOnly)
{
    struct Case {
        const char *file;
        const char *sent;
    };
    const Case cases[] = {
        {"a/b/c.cpp", "c.cpp"},       {"a\\b\\c.cpp", "a\\b\\c.cpp"}, {"/abs/x\\y.cpp", "x\\y.cpp"},
        {"plain.cpp", "plain.cpp"},   {"dir/", ""},
    };
    uint32_t line = 100;
    for (const Case &c : cases) {
        ++line;
        CorvalinkDebugPrintf(3, c.file, line, "name case %u", line);
        std::vector<Record> r = TakeRecords();
        ASSERT_EQ(r.size(), 1u) << c.file;
        EXPECT_EQ(r[0].file, c.sent) << c.file;
        EXPECT_EQ(r[0].fileLen, strlen(c.sent)) << c.file;
        EXPECT_EQ(r[0].line, line) << c.file;
    }
    const std::string text = SdkLogFile();
    EXPECT_NE(text.find("[c.cpp:101][name case 101]\n"), std::string::npos) << text;
    // The service makes its own base name of what it is sent (it also cuts at '\\'), so the
    // SDK's cut is checked above, where the client hands the record on.
    EXPECT_NE(text.find("[name case 102]\n"), std::string::npos) << text;
}

TEST(SdkLog, LongNamesSendAOneByteLength)
{
    const std::string name(300, 'n');
    CorvalinkDebugPrintf(3, ("dir/" + name).c_str(), 7, "long name");
    std::vector<Record> r = TakeRecords();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].fileLen, 255u);
    EXPECT_EQ(r[0].file, name.substr(0, 255));
}

// The SDK formats into 1024 bytes; the client then holds at most PLOG_TEXT_LEN - 1 characters
// of a record and refuses a longer text whole. A line therefore lands whole up to that size and
// not at all beyond it, and no length overruns a buffer on the way.
TEST(SdkLog, LineLengthsAroundTheBuffers)
{
    struct Case {
        size_t len;
        bool lands;
    };
    const Case cases[] = {{PLOG_TEXT_LEN - 1u, true}, {PLOG_TEXT_LEN, false}, {1023, false}, {1024, false}, {5000, false}};
    uint32_t line = 500;
    for (const Case &c : cases) {
        ++line;
        const std::string body(c.len, static_cast<char>('a' + line % 26));
        CorvalinkDebugPrintf(3, "len.cpp", line, "%s", body.c_str());
        std::vector<Record> r = TakeRecords();
        ASSERT_EQ(r.size(), c.lands ? 1u : 0u) << c.len;
        if (c.lands) {
            EXPECT_EQ(r[0].text, body) << c.len;
        }
    }
    const std::string text = SdkLogFile();
    // The service writes lines of at most 511 characters, keeping their head.
    EXPECT_NE(text.find("[len.cpp:501][" + std::string(200, 'a' + 501 % 26)), std::string::npos);
    for (uint32_t l = 502; l <= line; ++l) {
        EXPECT_EQ(text.find("[len.cpp:" + std::to_string(l) + "]"), std::string::npos) << l;
    }
}

// The forwarder's own narrowing and its silence on a format failure, seen as the client hands
// the record on.
TEST(SdkLog, ModuleRecordForwarderNarrowsAndDropsFailedFormats)
{
    const uint16_t id = SdkLogId();
    VyraOmLogModuleLogRecordAdapt(0x103u, 0x10000u + id, "fwd.cpp", 0x107u, 61, "value %d of %s", 7, "seven");
    std::vector<Record> r = TakeRecords();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].level, 3u);
    EXPECT_EQ(r[0].logType, id);
    EXPECT_EQ(r[0].fileLen, 7u);
    EXPECT_EQ(r[0].file, "fwd.cpp");
    EXPECT_EQ(r[0].text, "value 7 of seven");

    // The text is sent as data: conversions in it are not formatted again.
    VyraOmLogModuleLogRecordAdapt(3, id, "fwd.cpp", 7, 62, "%s", "100%d %s");
    r = TakeRecords();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].text, "100%d %s");

    // A format that cannot be rendered sends nothing at all.
    (void)setlocale(LC_ALL, "C");
    VyraOmLogModuleLogRecordAdapt(3, id, "fwd.cpp", 7, 63, "%ls", L"\x4e2d");
    VyraOmLogModuleLogRecordAdapt(3, id, "fwd.cpp", 7, 64, nullptr);
    EXPECT_TRUE(TakeRecords().empty());

    const std::string text = SdkLogFile();
    EXPECT_NE(text.find("[fwd.cpp:61][value 7 of seven]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[fwd.cpp:62][100%d %s]\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("[fwd.cpp:63]"), std::string::npos);
    EXPECT_EQ(text.find("[fwd.cpp:64]"), std::string::npos);
}

}  // namespace
