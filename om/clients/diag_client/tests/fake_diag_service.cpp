/*
 * Runs bus tasks whose handler records each request and answers the synchronous ones with bytes a
 * test has set, while a callback and a log tap collect what the client hands out. These arrive on
 * other threads than the test's, so the lists share one mutex and are given out as copies. A test
 * sets a reply, calls the client and reads the requests, or publishes an event and polls until its
 * notice or log line is there. The environment starts bus, tasks and client in that order and
 * stops them in reverse.
 */
#include "fake_diag_service.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "diag_internal.h"
#include "vyra_os_log.h"
#include "vyra_os_mem.h"
#include "vyra_test_temp_dir.h"

namespace diagtest {
namespace {

// Guards the requests, replies, notices, notice length and log below. It is not recursive, so code
// holding it must not call the accessors or anything that logs through the tap.
std::mutex g_mu;
std::vector<Request> g_requests;
// Keyed by message id. A reply stays until SetReply replaces it, also across tests, as
// ClearRequests leaves it alone.
std::map<uint32_t, std::vector<uint8_t>> g_replies;
std::vector<Notice> g_notices;
size_t g_noticeDataLen = 0;
std::vector<std::string> g_log;

// Serves both tasks; the recorded task name tells them apart. The request is stored before the
// reply is sent, so a test finds it in Requests as soon as its client call has returned.
int ServiceHandler(TagMsgBlock *msg)
{
    Request r;
    r.msgId = msg->msgId;
    // The length is bounded by the field, so a name that fills it without a terminating zero is
    // still read correctly.
    r.task.assign(msg->recvTaskName, strnlen(msg->recvTaskName, sizeof(msg->recvTaskName)));
    r.paramNum = msg->paramNum;
    std::memcpy(r.params, msg->params, sizeof(r.params));
    if (msg->data != nullptr) {
        const auto *b = static_cast<const uint8_t *>(msg->data);
        r.data.assign(b, b + msg->dataLen);
    }
    if (msg->msgId == DIAG_MSG_START_LOCAL && msg->dataLen == sizeof(LocalDiagParam)) {
        // The text stays in the requester's memory while it waits.
        LocalDiagParam p;
        std::memcpy(&p, msg->data, sizeof(p));
        if (p.param != nullptr) {
            r.paramText.assign(p.param, p.paramLen);
        }
    }
    std::vector<uint8_t> reply;
    bool answer = false;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        g_requests.push_back(r);
        auto it = g_replies.find(msg->msgId);
        if (it != g_replies.end()) {
            // Copied out so that the mutex is free again while the reply is being sent.
            reply = it->second;
            answer = true;
        }
    }
    if (msg->msgType == OS_MSG_TYPE_SYN) {
        // The service answers every request; an unknown one gets an empty reply here so that
        // no test waits for the client's 15 s time-out.
        (void)OsMsgSynSendResp(msg, answer && !reply.empty() ? reply.data() : nullptr,
                               static_cast<uint32_t>(reply.size()));
    }
    return 0;
}

// Copies the data during the callback, so a notice keeps its bytes afterwards. For a result it
// reads resultLen bytes behind the head and relies on the client having refused lengths that do
// not add up.
void Recorder(uint32_t cbId, uint32_t v1, uint32_t v2, const void *data)
{
    Notice n{cbId, v1, v2, {}, {}};
    std::lock_guard<std::mutex> lock(g_mu);
    if (cbId == DIAG_CB_LOCAL_RESULT && data != nullptr) {
        const auto *res = static_cast<const LocalDiagResult *>(data);
        const auto *b = static_cast<const uint8_t *>(data);
        n.data.assign(b, b + sizeof(LocalDiagResult));
        const uint8_t *entries = DIAG_LOCAL_RESULT_ENTRIES(res);
        n.block.assign(entries, entries + res->resultLen);
    } else if (data != nullptr && g_noticeDataLen != 0u) {
        const auto *b = static_cast<const uint8_t *>(data);
        n.data.assign(b, b + g_noticeDataLen);
    }
    g_notices.push_back(n);
}

void Tap(uint32_t, const char *text)
{
    std::lock_guard<std::mutex> lock(g_mu);
    g_log.emplace_back(text);
}

// One task on the bus and the thread that runs its loop. The thread uses this object's name_, so
// the object must stay at its address until the thread is joined; g_tasks therefore holds it by
// pointer.
class ServiceTask {
public:
    explicit ServiceTask(const char *name) : name_(name)
    {
        // Registered before the thread starts, because the loop looks the task up by name. If this
        // fails no thread is started, and the destructor has nothing to undo.
        reg_ = OsMsgRegTask(name, 0, ServiceHandler);
        if (reg_ == OS_MSG_OK) {
            thread_ = std::thread([this] { (void)OsMsgTaskRoutineByName(name_.c_str()); });
        }
    }
    ~ServiceTask()
    {
        if (thread_.joinable()) {
            (void)OsMsgUnregTask(nullptr, 0, name_.c_str());
            // Joining comes after unregistering, which is what ends the loop; the other way round
            // it would wait forever.
            thread_.join();
        }
    }
    uint32_t reg_ = 0;

private:
    std::string name_;
    std::thread thread_;
};

std::map<std::string, std::unique_ptr<ServiceTask>> g_tasks;

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The services' threads run until the program exits: so does their folder.
        const std::string made = vyra::test::MakeProgramTempDir("diagclient");
        ASSERT_FALSE(made.empty());
        const char *dir = made.c_str();
        // Set before the bus and the client start, so that paths they derive from these variables
        // lie in the temporary folder.
        setenv("HOME", dir, 1);
        setenv("XDG_STATE_HOME", dir, 1);
        (void)OsSetLogPath(dir, static_cast<uint32_t>(std::strlen(dir)));
        // Installed before the client starts, or the subscription line awaited below would be
        // lost.
        DiagSeamSetLogTap(Tap);
        ASSERT_EQ(OsMsgInit("diagtest"), OS_MSG_OK);
        StartServiceTask(DIAG_NETD_TASK_NAME);
        StartServiceTask(DIAG_DIAGNOSIS_TASK_NAME);
        VyraOmDiagNotifyCallback(Recorder);
        ASSERT_EQ(VyraOmDiagClientInit(), 0);
        ASSERT_TRUE(WaitFor([] { return Logged("Subscrie all msg succ"); }));
    }
    void TearDown() override
    {
        VyraOmDiagClientUnInit();
        // Destroys the tasks, which unregister themselves and join their threads. They need the
        // bus for that, so it goes down last.
        g_tasks.clear();
        (void)OsMsgUninit();
    }
};

// Runs during static initialisation, so the environment is known before the tests start.
// GoogleTest owns the object and deletes it.
const ::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

std::vector<Request> Requests(uint32_t msgId)
{
    std::lock_guard<std::mutex> lock(g_mu);
    std::vector<Request> out;
    for (const Request &r : g_requests) {
        if (r.msgId == msgId) {
            out.push_back(r);
        }
    }
    return out;
}

void ClearRequests()
{
    std::lock_guard<std::mutex> lock(g_mu);
    g_requests.clear();
}

void SetReply(uint32_t msgId, std::vector<uint8_t> reply)
{
    std::lock_guard<std::mutex> lock(g_mu);
    g_replies[msgId] = std::move(reply);
}

std::vector<uint8_t> U32Bytes(uint32_t v)
{
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

void StopServiceTask(const char *name)
{
    // Returns only after the task is unregistered and its thread has ended. A name that is not
    // there is ignored.
    g_tasks.erase(name);
}

void StartServiceTask(const char *name)
{
    // The new task is built before reset destroys an old one, so a name that is still running must
    // be stopped first, or it would be registered twice.
    g_tasks[name].reset(new ServiceTask(name));
    ASSERT_EQ(g_tasks[name]->reg_, OS_MSG_OK);
}

std::vector<Notice> Notices()
{
    std::lock_guard<std::mutex> lock(g_mu);
    return g_notices;
}

void ClearNotices()
{
    std::lock_guard<std::mutex> lock(g_mu);
    g_notices.clear();
}

void SetNoticeDataLen(size_t n)
{
    std::lock_guard<std::mutex> lock(g_mu);
    g_noticeDataLen = n;
}

void ClearLog()
{
    std::lock_guard<std::mutex> lock(g_mu);
    g_log.clear();
}

// Compares whole lines, not parts: "msg is NULL" does not match a longer line that contains it.
bool Logged(const std::string &text)
{
    std::lock_guard<std::mutex> lock(g_mu);
    for (const std::string &l : g_log) {
        if (l == text) {
            return true;
        }
    }
    return false;
}

// Calls cond without holding the mutex, so it may use Notices or Logged. The check after the
// deadline means that even with ms at 0 the condition is tried once.
bool WaitFor(const std::function<bool()> &cond, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return cond();
}

// The source task is only a name in the record and must fit its field. A failed ASSERT here leaves
// this function but not the test that called it.
void Publish(const char *task, uint32_t eventId, const void *data, int32_t len)
{
    OsMsgBroadcastInfo ev;
    std::memset(&ev, 0, sizeof(ev));
    std::strcpy(ev.srcTaskName, task);
    ev.eventId = eventId;
    ev.dataLen = len;
    ev.data = data;
    ASSERT_EQ(OsMsgBroadcastEvent(&ev, 1), OS_MSG_OK);
}

}  // namespace diagtest
