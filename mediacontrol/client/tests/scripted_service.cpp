/*
 * Plays the media-control service for the client tests on the real message bus and collects what
 * the client does. Env brings up the bus, routes the client's log, timeouts and sleeps through
 * this code and starts the service task before the first test. A test scripts replies by message
 * id and then makes its client call; Handle records the request, waits out a hold and sends the
 * next scripted reply, or none when the id has no script. Handle runs beside the test, so script,
 * requests, sleeps and hold state are shared under g_lock.
 */
#include "scripted_service.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include "media_client_internal.h"
#include "vyra_os_mem.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_line_log.h"
#include "vyra_test_wait.h"

namespace mcc_test {
namespace {

struct Script {
    std::vector<Bytes> replies;
    // Counts the answers given; once it passes the end of the list, the last reply is repeated.
    // Replies A and B give A, B, B, B.
    size_t next = 0;
};

std::mutex g_lock;
// Serves both directions: handlers wait on it for the hold to end, and Hold waits on it for the
// handlers to leave.
std::condition_variable g_holdDone;
bool g_hold = false;
int g_holding = 0;  // handlers waiting for the hold to end
std::map<uint32_t, Script> g_script;
std::vector<Request> g_requests;
std::unique_ptr<vyra::test::BusTask> g_task;
// 0 keeps the timeout the client asked for; another value replaces it for every call.
std::atomic<uint32_t> g_busTimeout{0u};
std::atomic<bool> g_fastSleep{false};
std::vector<uint32_t> g_sleeps;

vyra::test::LineLog &Lines()
{
    static auto *log = new vyra::test::LineLog(100000);
    return *log;
}

void Tap(uint32_t, const char *text)
{
    Lines().Add(text);
    // Setting the variable to any value also prints the client's lines as they come.
    if (getenv("MCC_TEST_LINES") != nullptr) {
        fprintf(stderr, "client: %s\n", text);
    }
}

int Handle(TagMsgBlock *msg)
{
    Request r;
    r.msgType = msg->msgType;
    r.msgId = msg->msgId;
    r.params[0] = msg->params[0];
    r.params[1] = msg->params[1];
    // The length is bounded by the field, as a name filling it completely would have no
    // terminator.
    r.recvTask = std::string(msg->recvTaskName, strnlen(msg->recvTaskName, sizeof(msg->recvTaskName)));
    if (msg->data != nullptr && msg->dataLen != 0u) {
        const auto *p = static_cast<const uint8_t *>(msg->data);
        r.body.assign(p, p + msg->dataLen);
    }
    Bytes reply;
    bool answer = false;
    {
        std::unique_lock<std::mutex> guard(g_lock);
        // Recorded before the hold, so a test can wait for a request to arrive while its answer is
        // still held back.
        g_requests.push_back(r);
        ++g_holding;
        // Waiting gives up the lock, and the script is looked up only afterwards, so a reply set
        // during the hold is the one that is sent.
        g_holdDone.wait(guard, [] { return !g_hold; });
        --g_holding;
        g_holdDone.notify_all();
        auto it = g_script.find(msg->msgId);
        if (it != g_script.end() && !it->second.replies.empty()) {
            Script &s = it->second;
            reply = s.replies[s.next < s.replies.size() ? s.next : s.replies.size() - 1u];
            ++s.next;
            answer = true;
        }
    }
    // Sent after the lock is released. An empty scripted reply still goes out, as an answer of
    // length 0, unlike an id without a script.
    if (answer) {
        (void)OsMsgSynSendResp(msg, reply.empty() ? nullptr : reply.data(), static_cast<uint32_t>(reply.size()));
    }
    return 0;
}

uint32_t Timeout(uint32_t ms)
{
    uint32_t t = g_busTimeout.load();
    return t == 0u ? ms : t;
}

void Sleep(uint32_t ms)
{
    {
        // The requested time is noted even when fast sleep skips the wait; the lock is dropped
        // before really sleeping so that the service is not held up.
        std::lock_guard<std::mutex> guard(g_lock);
        g_sleeps.push_back(ms);
    }
    if (!g_fastSleep.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

class Env : public ::testing::Environment {
public:
    void SetUp() override
    {
        (void)OsMemInitMemMange();
        ASSERT_EQ(OsMsgInit("sysctrl"), 0u);
        MediaClientSeamSetLogTap(Tap);
        MediaClientSeamSetTimeout(Timeout);
        MediaClientSeamSetSleep(Sleep);
        Service::Start();
    }
    void TearDown() override { Service::Stop(); }
};
// The initialiser registers the environment before main runs, and googletest takes over the
// object.
const auto *g_env = ::testing::AddGlobalTestEnvironment(new Env);

}  // namespace

void Service::Answer(uint32_t id, const Bytes &reply)
{
    AnswerSequence(id, {reply});
}

void Service::AnswerSequence(uint32_t id, const std::vector<Bytes> &replies)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_script[id] = Script{replies, 0u};
}

// Turning the hold on returns at once; turning it off blocks until no handler is waiting any more.
void Service::Hold(bool on)
{
    std::unique_lock<std::mutex> guard(g_lock);
    g_hold = on;
    g_holdDone.notify_all();
    // A hold that ends lets the held handler go before anything can hold it again.
    g_holdDone.wait(guard, [] { return g_hold || g_holding == 0; });
}

void Service::Silence(uint32_t id)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_script.erase(id);
}

void Service::Reset()
{
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_script.clear();
        g_requests.clear();
        g_sleeps.clear();
    }
    // Hold takes g_lock itself, so it is called after the block has released it. The script is
    // already empty by then, and a handler let go here sends no answer.
    Hold(false);
}

std::vector<Request> Service::Requests()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_requests;
}

std::vector<Request> Service::RequestsOf(uint32_t id)
{
    std::vector<Request> out;
    for (const Request &r : Requests()) {
        if (r.msgId == id) {
            out.push_back(r);
        }
    }
    return out;
}

bool Service::WaitRequests(uint32_t id, size_t n, int ms)
{
    return vyra::test::WaitFor([&] { return RequestsOf(id).size() >= n; }, ms);
}

// Only the task goes; script and recorded requests stay and are used again after Start.
void Service::Stop()
{
    g_task.reset();
}

void Service::Start()
{
    if (g_task != nullptr) {
        return;
    }
    g_task = std::make_unique<vyra::test::BusTask>(MEDIA_CTL_SRV_TASK_NAME, 1024u, Handle);
    ASSERT_EQ(g_task->RegResult(), 0u);
}

bool HasLine(const std::string &part)
{
    return Lines().Count(part) != 0u;
}

void ClearLines()
{
    Lines().Clear();
}

uint32_t SendToClient(uint32_t msgId, const Bytes &data, const char *senderProc, uint32_t uid)
{
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgType = OS_MSG_TYPE_ASYN;
    msg.uid = uid;
    (void)snprintf(msg.sendProcName, sizeof(msg.sendProcName), "%s", senderProc);
    (void)snprintf(msg.sendTaskName, sizeof(msg.sendTaskName), "%s", "MediaCtlSrvTask");
    (void)snprintf(msg.recvProcName, sizeof(msg.recvProcName), "%s", "sysctrl");
    (void)snprintf(msg.recvTaskName, sizeof(msg.recvTaskName), "%s", MEDIA_CTL_CLIENT_TASK_NAME);
    msg.msgId = msgId;
    msg.dataLen = static_cast<uint32_t>(data.size());
    // The field is not const, hence the cast; empty data is sent as null with length 0.
    msg.data = data.empty() ? nullptr : const_cast<uint8_t *>(data.data());
    return OsMsgAsynSend(&msg);
}

namespace {
std::atomic<size_t> g_recCount{0u};
void CountRecords(const char *text, uint32_t)
{
    // One line per record; the report's own lines do not name the client's sources.
    std::string s(text);
    size_t at = 0;
    while ((at = s.find("media_client_", at)) != std::string::npos) {
        ++g_recCount;
        // 13 is the length of the searched prefix, so the search resumes behind each hit and a
        // text with several records is counted in full.
        at += 13;
    }
}
}  // namespace

size_t ClientAllocations()
{
    // Started from zero, so the result is the number of records held now and can be compared
    // before and after a call.
    g_recCount = 0u;
    (void)OsMemGetMemRec(1u, 2u, "media_client_", CountRecords);
    return g_recCount.load();
}

void SetBusTimeout(uint32_t ms)
{
    g_busTimeout.store(ms);
}

void SetFastSleep(bool on)
{
    g_fastSleep.store(on);
}

std::vector<uint32_t> Sleeps()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_sleeps;
}

size_t ThreadsNamed(const std::string &name)
{
    size_t n = 0;
    DIR *dir = opendir("/proc/self/task");
    while (const dirent *e = dir != nullptr ? readdir(dir) : nullptr) {
        if (e->d_name[0] == '.') {
            continue;
        }
        // Linux keeps at most 15 characters of a thread's name here, so a longer name never
        // matches. A thread that ends before its file is read is simply not counted.
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string text;
        if (std::getline(comm, text) && text == name) {
            ++n;
        }
    }
    if (dir != nullptr) {
        closedir(dir);
    }
    return n;
}

Bytes Word(int32_t v)
{
    return Le().U32(static_cast<uint32_t>(v));
}

Json::Value BodyJson(const Bytes &body, size_t head)
{
    Json::Value v;
    // At least one byte must follow the head, because the last byte is cut off as the terminator
    // below. With head 4, a body of 10 bytes gives 5 characters of text.
    if (body.size() <= head) {
        ADD_FAILURE() << "body of " << body.size() << " bytes has no text";
        return v;
    }
    std::string text(body.begin() + static_cast<long>(head), body.end() - 1);
    Json::Reader reader;
    EXPECT_TRUE(text.empty() || reader.parse(text, v)) << text;
    return v;
}

int InitializeWith(int (*callback)(uint32_t, const char *))
{
    // The reply stays scripted after the call, so a later initialize is answered with 0 too until
    // the script is reset.
    Service::Answer(INITIALIZE, Word(0));
    return VyraMediaInitialize(callback);
}

}  // namespace mcc_test
