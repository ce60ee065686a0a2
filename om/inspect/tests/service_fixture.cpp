#include "service_fixture.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>

#include "inspect_result.h"
#include "inspect_server_internal.h"
#include "vyra_om_inspect_client.h"
#include "vyra_om_inspect_server.h"
#include "vyra_os_log.h"
#include "vyra_os_sysctrl.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_temp_dir.h"

namespace insptest {
namespace {

// Guards g_log, g_notices, g_events and g_owners. Do not hold it while waiting for the service:
// Tap takes it for each service log line, so the service would block.
std::mutex g_mu;
std::vector<std::string> g_log;
std::vector<Notice> g_notices;
std::vector<Notice> g_events;
// Atomic because tests read it without g_mu. It only grows, so a test measures a stretch of
// polling as the difference between two readings.
std::atomic<uint64_t> g_rounds{0};
std::atomic<bool> g_created{false};
std::string g_dir;

// Script and record of one RawOwner task: the handler reads reply, silent and reportFirst for each
// message and appends the received bytes to runs.
struct OwnerState {
    std::vector<uint8_t> reply;
    bool silent = false;
    std::vector<uint8_t> reportFirst;
    std::vector<std::vector<uint8_t>> runs;
};
std::map<std::string, OwnerState> g_owners;

void Tap(uint32_t, const char *text)
{
    if (std::getenv("INSPECT_TEST_LOG") != nullptr) {
        std::fprintf(stderr, "LOG %s\n", text);
    }
    std::lock_guard<std::mutex> lock(g_mu);
    g_log.emplace_back(text);
}

// The poll rounds pass in a millisecond each: a 120-round tail or a 300-round bound stays short.
void ShortSleep(uint32_t)
{
    ++g_rounds;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void Callback(uint32_t msgId, uint32_t, uint32_t, const void *data)
{
    // The callback is not given the length: the ids tell it; only the service's are kept.
    if (msgId != INSPECT_NOTIFY_SINGLE && msgId != INSPECT_NOTIFY_GROUP && msgId != INSPECT_EVENT_ITEM_RESULT &&
        msgId != INSPECT_EVENT_RUN_FINISHED) {
        return;
    }
    // The run-finished event carries 4 bytes and a group notification a whole InspectGroupResult;
    // the two remaining ids carry an InspectItemResult. An id added to the filter above needs its
    // size here too, or the copy below reads the wrong length.
    size_t len = msgId == INSPECT_EVENT_RUN_FINISHED ? 4u : msgId == INSPECT_NOTIFY_GROUP ? sizeof(InspectGroupResult)
                                                                                         : sizeof(InspectItemResult);
    std::vector<uint8_t> bytes;
    if (data != nullptr) {
        bytes.assign(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + len);
    }
    std::lock_guard<std::mutex> lock(g_mu);
    g_notices.push_back(Notice{msgId, std::move(bytes)});
}

// Unlike Callback, this gets the whole message block and can rely on its dataLen. The bytes are
// copied so that the notice does not depend on the message after the handler returns.
int EventHandler(TagMsgBlock *msg)
{
    if (msg != nullptr) {
        std::vector<uint8_t> bytes;
        if (msg->data != nullptr) {
            bytes.assign(static_cast<uint8_t *>(msg->data), static_cast<uint8_t *>(msg->data) + msg->dataLen);
        }
        std::lock_guard<std::mutex> lock(g_mu);
        g_events.push_back(Notice{msg->msgId, std::move(bytes)});
    }
    return 0;
}

// Stands in for the system control task. The created flag stays set once seen, and SetUp waits on
// it. Synchronous messages get an empty response so that their sender does not wait for its
// timeout.
int SysctrlHandler(TagMsgBlock *msg)
{
    if (msg != nullptr && msg->msgId == OS_MSG_SERVICE_CREATED) {
        g_created = true;
    }
    if (msg != nullptr && msg->msgType == OS_MSG_TYPE_SYN) {
        (void)OsMsgSynSendResp(msg, nullptr, 0u);
    }
    return 0;
}

// Level alternates by two and isSync by three, so every six items cover all four combinations:
// item_0 is error/false, item_1 warn/true, item_3 warn/false and item_4 error/true.
void WriteConfig(const std::string &path)
{
    std::ofstream out(path);
    out << "<InspectConfig>\n<DiagnoseList>\n";
    for (int i = 0; i < 300; ++i) {
        out << "<DiagnoseItem name=\"item_" << i << "\" level=\"" << (i % 2 ? "warn" : "error")
            << "\" isSync=\"" << (i % 3 ? "true" : "false") << "\"/>\n";
    }
    out << "</DiagnoseList>\n</InspectConfig>\n";
}

// The order in SetUp matters: paths, log tap and sleeper are in place before the service thread
// starts, and the event subscription is made before the service can publish. A failed assertion
// leaves the later steps undone, so TearDown has to cope with a partial start.
class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_dir = vyra::test::MakeTempDir("inspsrv");
        ASSERT_FALSE(g_dir.empty());
        // The environment is changed while no service thread exists yet, as setenv must not race
        // with getenv in other threads.
        setenv("HOME", g_dir.c_str(), 1);
        setenv("XDG_STATE_HOME", g_dir.c_str(), 1);
        (void)OsSetLogPath(g_dir.c_str(), static_cast<uint32_t>(g_dir.size()));
        WriteConfig(ConfigFile());
        InspectServerSetConfigPathForTest(ConfigFile().c_str());
        InspectServerSetLogTapForTest(Tap);
        InspectServerSetSleepForTest(ShortSleep);

        ASSERT_EQ(OsMsgInit(OS_SYSCTRL_NAME), OS_MSG_OK);
        sysctrl_.reset(new vyra::test::BusTask(OS_SYSCTRL_NAME, 0, SysctrlHandler));
        ASSERT_EQ(sysctrl_->RegResult(), OS_MSG_OK);
        events_.reset(new vyra::test::BusTask("insp_events", 8192u, EventHandler));
        ASSERT_EQ(events_->RegResult(), OS_MSG_OK);
        OsMsgSubscribeInfo sub[2];
        std::memset(sub, 0, sizeof(sub));
        for (int i = 0; i < 2; ++i) {
            sub[i].eventId = i == 0 ? INSPECT_EVENT_ITEM_RESULT : INSPECT_EVENT_RUN_FINISHED;
            std::strcpy(sub[i].pubProcName, INSPECT_SERVER_PROC_NAME);
            std::strcpy(sub[i].pubTaskName, INSPECT_SERVER_TASK_NAME);
            std::strcpy(sub[i].subTaskName, "insp_events");
        }
        ASSERT_EQ(OsMsgSubscribeEvent(sub, 2u), OS_MSG_OK);
        service_ = std::thread([] { (void)VyraInspectTaskMain(nullptr); });
        ASSERT_TRUE(WaitFor([] { return g_created.load(); }));
        // The created message alone does not show that the built-in item is present, so its log
        // line is awaited too. The trailing space belongs to the text, because LoggedCount
        // compares whole lines.
        ASSERT_TRUE(WaitFor([] {
            return LoggedCount("add inspection in result: [" INSPECT_LOG_DIR_ITEM "] ") > 0u;
        }));
        ASSERT_EQ(VyraOmInspectClientInit("insptest", 8u), 0);
        ASSERT_GT(VyraOmInspectNotifyCallback(Callback), 0u);
    }
    void TearDown() override
    {
        // Runs still going reach the store: they end before the service's objects go.
        inspect::ResultMgr::Instance().Tasks().Drain();
        events_.reset();
        sysctrl_.reset();
        (void)OsMsgDestroy(OS_SYSCTRL_NAME);
        // Not joinable if SetUp stopped before starting the service. Otherwise the join is
        // required, since destroying a joinable std::thread terminates the program.
        if (service_.joinable()) {
            service_.join();
        }
        (void)OsMsgUninit();
        vyra::test::RemoveTree(g_dir);
    }

private:
    std::unique_ptr<vyra::test::BusTask> sysctrl_;
    std::unique_ptr<vyra::test::BusTask> events_;
    std::thread service_;
};

// Registration happens during static initialisation, ahead of the test run. GoogleTest owns the
// environment and deletes it, so nothing here may.
const ::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new Environment);

// Builds a request addressed to the service. The data is borrowed, not copied, so it must stay
// valid until the send call has returned.
void FillHeader(TagMsgBlock *msg, uint32_t msgId, const void *data, uint32_t len, uint32_t word0,
                const char *replyTask)
{
    std::memset(msg, 0, sizeof(*msg));
    std::strcpy(msg->recvProcName, INSPECT_SERVER_PROC_NAME);
    std::strcpy(msg->recvTaskName, INSPECT_SERVER_TASK_NAME);
    msg->msgId = msgId;
    msg->params[INSPECT_PARAM_VALUE_WORD] = word0;
    if (replyTask != nullptr) {
        // Copies at most 15 bytes; the sixteenth stays zero from the memset above, so a longer
        // name is cut but still terminated.
        std::strncpy(reinterpret_cast<char *>(&msg->params[INSPECT_PARAM_TASK_WORD]), replyTask, 15);
    }
    msg->data = const_cast<void *>(data);
    msg->dataLen = len;
}

}  // namespace

const std::string &TempDir() { return g_dir; }
std::string ConfigFile() { return g_dir + "/inspect_config.xml"; }

void ClearLog()
{
    std::lock_guard<std::mutex> lock(g_mu);
    g_log.clear();
}

// Counts lines equal to the whole text; a line that merely contains it does not count.
size_t LoggedCount(const std::string &text)
{
    std::lock_guard<std::mutex> lock(g_mu);
    size_t n = 0;
    for (const std::string &l : g_log) {
        n += l == text ? 1u : 0u;
    }
    return n;
}

bool Logged(const std::string &text) { return LoggedCount(text) > 0u; }

std::vector<std::string> LogLines()
{
    std::lock_guard<std::mutex> lock(g_mu);
    return g_log;
}

uint64_t SleepRounds() { return g_rounds.load(); }

void RestoreShortSleep() { InspectServerSetSleepForTest(ShortSleep); }

bool WaitFor(const std::function<bool()> &cond, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One last check after the deadline, so a condition that came true during the final sleep
    // still counts, and a wait of 0 ms tests it once.
    return cond();
}

std::vector<Notice> Notices(uint32_t msgId)
{
    std::lock_guard<std::mutex> lock(g_mu);
    std::vector<Notice> out;
    for (const Notice &n : g_notices) {
        if (n.msgId == msgId) {
            out.push_back(n);
        }
    }
    return out;
}

std::vector<Notice> Events(uint32_t eventId)
{
    std::lock_guard<std::mutex> lock(g_mu);
    std::vector<Notice> out;
    for (const Notice &n : g_events) {
        if (n.msgId == eventId) {
            out.push_back(n);
        }
    }
    return out;
}

// Drops only what has already arrived; an event still on its way is recorded afterwards.
void ClearEvents()
{
    std::lock_guard<std::mutex> lock(g_mu);
    g_events.clear();
}

void ClearNotices()
{
    std::lock_guard<std::mutex> lock(g_mu);
    g_notices.clear();
}

// Empty data can mean a failed send or an answer without data, so callers tell them apart by ret.
// The answer's bytes are copied before the response is freed.
Answer Ask(uint32_t msgId, const void *data, uint32_t len, uint32_t word0, const char *replyTask, uint32_t timeoutMs)
{
    TagMsgBlock msg;
    FillHeader(&msg, msgId, data, len, word0, replyTask);
    TagMsgBlock *resp = nullptr;
    Answer a;
    a.ret = OsMsgSynSend(&msg, &resp, timeoutMs);
    if (a.ret == OS_MSG_OK && resp != nullptr) {
        if (resp->data != nullptr) {
            a.data.assign(static_cast<uint8_t *>(resp->data), static_cast<uint8_t *>(resp->data) + resp->dataLen);
        }
        (void)OsMsgSynRespFree(resp);
    }
    return a;
}

void Tell(uint32_t msgId, const void *data, uint32_t len, uint32_t word0, const char *replyTask)
{
    TagMsgBlock msg;
    FillHeader(&msg, msgId, data, len, word0, replyTask);
    // A fatal assertion in a helper returns from the helper only; the calling test carries on.
    ASSERT_EQ(OsMsgAsynSend(&msg), OS_MSG_OK);
}

void Arrive(uint32_t msgId, const void *data, uint32_t len, const char *replyTask, uint32_t uid)
{
    TagMsgBlock msg;
    FillHeader(&msg, msgId, nullptr, 0u, 0u, replyTask);
    std::strcpy(msg.sendProcName, "elsewhere");
    std::strcpy(msg.sendTaskName, "elsewhere_task");
    msg.msgType = OS_MSG_TYPE_ASYN;
    // The transport hands the data over in a bus buffer, as it does for what it received.
    void *buffer = SimpleMsgAllocBuffer(len);
    ASSERT_NE(buffer, nullptr);
    std::memcpy(buffer, data, len);
    // FillHeader was given no data, so the length is set by hand; the bytes themselves travel in
    // the buffer passed beside the header.
    msg.dataLen = len;
    ASSERT_EQ(MsgAdpTransact(MSG_SEND_KIND_ASYN, &msg, OS_MSG_HEAD_LEN, buffer, len, 4242u, uid), OS_MSG_OK);
}

// The state is reset before the task is registered, so the first message finds a fresh script even
// if an earlier owner used the same name. The thread starts last because its routine looks the
// task up by name.
RawOwner::RawOwner(const char *task) : task_(task)
{
    {
        std::lock_guard<std::mutex> lock(g_mu);
        g_owners[task_] = OwnerState();
    }
    EXPECT_EQ(OsMsgRegTask(task, 0, Handler), OS_MSG_OK);
    thread_ = std::thread([this] { (void)OsMsgTaskRoutineByName(task_.c_str()); });
}

// The task is unregistered before the join, and the join finishes before task_, which the thread
// uses, is destroyed.
RawOwner::~RawOwner()
{
    (void)OsMsgUnregTask(nullptr, 0, task_.c_str());
    thread_.join();
}

void RawOwner::Register(const char *item, uint32_t timeoutMs)
{
    // The length includes the terminating NUL, so "abc" is sent as 4 bytes. The timeout travels in
    // the value word and this task's name in the reply task words.
    Tell(INSPECT_MSG_REG_ITEM, item, static_cast<uint32_t>(std::strlen(item) + 1u), timeoutMs, task_.c_str());
}

void RawOwner::SetReply(std::vector<uint8_t> reply)
{
    std::lock_guard<std::mutex> lock(g_mu);
    g_owners[task_].reply = std::move(reply);
}

void RawOwner::SetReportFirst(std::vector<uint8_t> record)
{
    std::lock_guard<std::mutex> lock(g_mu);
    g_owners[task_].reportFirst = std::move(record);
}

void RawOwner::SetSilent(bool silent)
{
    std::lock_guard<std::mutex> lock(g_mu);
    g_owners[task_].silent = silent;
}

std::vector<std::vector<uint8_t>> RawOwner::Runs()
{
    std::lock_guard<std::mutex> lock(g_mu);
    return g_owners[task_].runs;
}

// Runs on the owner's thread and finds its script through the receiving task name. It copies the
// script under the lock and releases it before reporting, because the service's logging needs
// g_mu. A silent owner still records the run and sends its report; only the reply is withheld.
int RawOwner::Handler(TagMsgBlock *msg)
{
    std::vector<uint8_t> reply;
    std::vector<uint8_t> report;
    bool silent = false;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        OwnerState &s = g_owners[std::string(msg->recvTaskName, strnlen(msg->recvTaskName, OS_MSG_NAME_LEN))];
        std::vector<uint8_t> data;
        if (msg->data != nullptr) {
            data.assign(static_cast<uint8_t *>(msg->data), static_cast<uint8_t *>(msg->data) + msg->dataLen);
        }
        s.runs.push_back(std::move(data));
        reply = s.reply;
        silent = s.silent;
        report = s.reportFirst;
    }
    if (!report.empty()) {
        // Waits until the store holds the reported record (its line is logged before it is stored).
        InspectItemResult want;
        // Reads a full InspectItemResult whatever the vector's size, so the record must be at
        // least that long, as ResultBytes makes it.
        std::memcpy(&want, report.data(), sizeof(want));
        Tell(INSPECT_MSG_SEND_RESULT, report.data(), static_cast<uint32_t>(report.size()));
        (void)WaitFor([&want] {
            InspectResultTimes now;
            std::memset(&now, 0, sizeof(now));
            inspect::ResultMgr::Instance().PeekResult(want.itemName, &now);
            return std::strncmp(now.result.result, want.result, sizeof(want.result)) == 0 &&
                   std::strncmp(now.result.detail, want.detail, sizeof(want.detail)) == 0;
        }, 30000);
    }
    // Replying after the wait puts the report in the store before the run's own answer reaches the
    // service. Asynchronous messages are recorded but get no response.
    if (msg->msgType == OS_MSG_TYPE_SYN && !silent) {
        (void)OsMsgSynSendResp(msg, reply.data(), static_cast<uint32_t>(reply.size()));
    }
    return 0;
}

std::vector<uint8_t> ResultBytes(const char *name, const char *state, const char *info)
{
    InspectItemResult r;
    inspect::FillResult(&r, name, state, info);
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&r);
    return std::vector<uint8_t>(p, p + sizeof(r));
}

// For fixed-width fields that may lack a NUL: four characters filling a width of 4 give all four,
// while "ab" followed by a NUL gives "ab".
std::string Text(const char *field, size_t width) { return std::string(field, strnlen(field, width)); }

}  // namespace insptest
