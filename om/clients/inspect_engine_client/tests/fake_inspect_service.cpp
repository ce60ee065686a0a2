/*
 * Plays the inspection service on the message bus and records what the client sends to it and what
 * its callbacks receive. A global environment starts the bus, the service task, the recording
 * callback and then the client, and takes them down in reverse. ServiceHandler stores each request
 * and answers the synchronous ones with a scripted or default reply, while Publish sends events
 * that come back through Recorder. Bus threads and tests share these stores, so g_mu guards them
 * and readers receive copies.
 */
#include "fake_inspect_service.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "inspect_internal.h"
#ifdef INSPECT_FACADE_TEST
#include "inspect_client_internal.h"
#endif
#include "vyra_os_log.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_line_log.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace inspecttest {
namespace {

std::mutex g_mu;
std::vector<Request> g_requests;
std::map<uint32_t, std::vector<uint8_t>> g_replies;
// Message ids whose synchronous requests are left unanswered, so that the sender runs into its
// time-out.
std::set<uint32_t> g_silent;
std::vector<Notice> g_notices;
vyra::test::LineLog &g_log = *new vyra::test::LineLog; // outlives exit: threads still log

// Stops at the field's size, so a field filled to its last byte without a NUL is still read within
// bounds.
std::string Field(const char *f, size_t n)
{
    return std::string(f, strnlen(f, n));
}

// InspectSyncRequest copies its response into an InspectItemResult, so that id gets a full record;
// other ids get four zero bytes.
std::vector<uint8_t> DefaultReply(uint32_t msgId)
{
    if (msgId == INSPECT_MSG_SYNC_REQUEST) {
        return ResultBytes("", INSPECT_RESULT_SUCCESS, "");
    }
    return U32Bytes(0u);
}

int ServiceHandler(TagMsgBlock *msg)
{
    Request r;
    r.msgId = msg->msgId;
    r.msgType = msg->msgType;
    r.recvProc = Field(msg->recvProcName, sizeof(msg->recvProcName));
    r.recvTask = Field(msg->recvTaskName, sizeof(msg->recvTaskName));
    std::memcpy(r.params, msg->params, sizeof(r.params));
    if (msg->data != nullptr) {
        const auto *b = static_cast<const uint8_t *>(msg->data);
        r.data.assign(b, b + msg->dataLen);
    }
    std::vector<uint8_t> reply = DefaultReply(msg->msgId);
    bool silent = false;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        // Stored before the response goes out, so a test whose synchronous call has returned finds
        // its request here.
        g_requests.push_back(r);
        auto it = g_replies.find(msg->msgId);
        if (it != g_replies.end()) {
            reply = it->second;
        }
        silent = g_silent.count(msg->msgId) != 0u;
    }
    // Asynchronous messages are recorded but get no response. The lock is already released, and
    // the reply sent is a local copy that SetReply cannot change meanwhile.
    if (msg->msgType == OS_MSG_TYPE_SYN && !silent) {
        (void)OsMsgSynSendResp(msg, reply.empty() ? nullptr : reply.data(), static_cast<uint32_t>(reply.size()));
    }
    return 0;
}

void Recorder(uint32_t msgId, uint32_t a1, uint32_t a2, const void *data)
{
    Notice n{msgId, a1, a2, {}};
    // A callback is given no length, so data is copied only for the two events whose size is
    // known. A run request is recorded with its id and empty data.
    if (data != nullptr && (msgId == INSPECT_EVENT_ITEM_RESULT || msgId == INSPECT_EVENT_RUN_FINISHED)) {
        const auto *b = static_cast<const uint8_t *>(data);
        n.data.assign(b, b + (msgId == INSPECT_EVENT_ITEM_RESULT ? INSPECT_RESULT_LEN : 4u));
    }
    std::lock_guard<std::mutex> lock(g_mu);
    g_notices.push_back(n);
}

void Tap(uint32_t, const char *text)
{
    g_log.Add(text);
}

std::unique_ptr<vyra::test::TempDir> g_dir;
std::unique_ptr<vyra::test::BusTask> g_service;

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_dir.reset(new vyra::test::TempDir());
        const std::string &dir = g_dir->path();
        ASSERT_FALSE(dir.empty());
        setenv("HOME", dir.c_str(), 1);
        setenv("XDG_STATE_HOME", dir.c_str(), 1);
        (void)OsSetLogPath(dir.c_str(), static_cast<uint32_t>(dir.size()));
        // Set before the client starts, so the lines of its start-up are captured as well.
        InspectSeamSetLogTap(Tap);
#ifdef INSPECT_FACADE_TEST
        InspectClientSeamSetLogTap(Tap);
#endif
        ASSERT_EQ(OsMsgInit("insptest"), OS_MSG_OK);
        g_service.reset(new vyra::test::BusTask(INSPECT_SERVER_TASK_NAME, 0, ServiceHandler));
        ASSERT_EQ(g_service->RegResult(), OS_MSG_OK);
        // Must be the first registration: the expected 1 confirms it, and the table-size test
        // counts on one slot being taken.
        ASSERT_EQ(InspectNotifyCallback(Recorder), 1u);
        ASSERT_EQ(InspectClientInit("environment"), INSPECT_OK);
        // The routine thread subscribes on its own; an event gets through once it has.
        uint32_t finished = 1u;
        // A single event could be published before the subscription exists, so the probe is
        // repeated, with up to 20 ms for each to arrive.
        ASSERT_TRUE(WaitFor([&] {
            Publish(INSPECT_EVENT_RUN_FINISHED, &finished, 4);
            return WaitFor([] { return !Notices().empty(); }, 20);
        }));
        // Later publications of the probe may still be on their way.
        ASSERT_TRUE(ClearNoticesAfterEarlierEvents());
    }
    void TearDown() override
    {
        (void)InspectClientUnInit();
        // The service goes after the client has been stopped and before the bus is shut down.
        g_service.reset();
        (void)OsMsgUninit();
        g_dir.reset();
    }
};

// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// environment and deletes it.
const ::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

std::string Request::TaskWords() const
{
    // One byte more than the words hold, so the string is terminated even when the name fills them
    // completely.
    char task[INSPECT_PARAM_TASK_WORDS * 4u + 1u] = {0};
    std::memcpy(task, &params[INSPECT_PARAM_TASK_WORD], INSPECT_PARAM_TASK_WORDS * 4u);
    return task;
}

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

std::vector<Request> AllRequests()
{
    std::lock_guard<std::mutex> lock(g_mu);
    return g_requests;
}

void ClearRequests()
{
    std::lock_guard<std::mutex> lock(g_mu);
    g_requests.clear();
}

void SetReply(uint32_t msgId, std::vector<uint8_t> reply)
{
    std::lock_guard<std::mutex> lock(g_mu);
    // Replaces an earlier reply for the same id and stays in force for every later request until
    // ResetReplies.
    g_replies[msgId] = std::move(reply);
}

void Silence(uint32_t msgId)
{
    std::lock_guard<std::mutex> lock(g_mu);
    g_silent.insert(msgId);
}

// Returns to the default replies and ends all silencing; requests already recorded are kept.
void ResetReplies()
{
    std::lock_guard<std::mutex> lock(g_mu);
    g_replies.clear();
    g_silent.clear();
}

std::vector<uint8_t> U32Bytes(uint32_t v)
{
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

std::vector<uint8_t> ResultBytes(const char *name, const char *result, const char *detail)
{
    InspectItemResult r;
    // Zeroing first and copying one byte less than each field holds keeps every string terminated;
    // longer text is cut.
    std::memset(&r, 0, sizeof(r));
    std::strncpy(r.itemName, name, sizeof(r.itemName) - 1u);
    std::strncpy(r.result, result, sizeof(r.result) - 1u);
    std::strncpy(r.detail, detail, sizeof(r.detail) - 1u);
    const auto *b = reinterpret_cast<const uint8_t *>(&r);
    return std::vector<uint8_t>(b, b + sizeof(r));
}

// Sends the bytes unchanged as a run request to a task in this same process, so a test can also
// send short or inconsistent data.
RunReply RunRaw(const char *task, const std::vector<uint8_t> &data)
{
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    (void)OsMsgGetProcName(msg.recvProcName, sizeof(msg.recvProcName));
    std::strncpy(msg.recvTaskName, task, sizeof(msg.recvTaskName) - 1u);
    msg.msgId = INSPECT_MSG_RUN_ITEM;
    msg.data = const_cast<uint8_t *>(data.data());
    msg.dataLen = static_cast<uint32_t>(data.size());
    RunReply out;
    TagMsgBlock *resp = nullptr;
    out.ret = OsMsgSynSend(&msg, &resp, 5000);
    // On a failed send the data stays empty and ret carries the bus error.
    if (out.ret == OS_MSG_OK && resp != nullptr) {
        if (resp->data != nullptr) {
            const auto *b = static_cast<const uint8_t *>(resp->data);
            out.data.assign(b, b + resp->dataLen);
        }
        (void)OsMsgSynRespFree(resp);
    }
    return out;
}

RunReply RunItem(const char *task, const char *name, const std::string &text)
{
    // Lays out the name field, the text length and the text with its NUL. For "{}" the stated
    // length is 3 and the message is the head plus 3 bytes.
    std::vector<uint8_t> data(INSPECT_RUN_REQUEST_HEAD_LEN + text.size() + 1u, 0);
    std::strncpy(reinterpret_cast<char *>(data.data()), name, INSPECT_NAME_LEN - 1u);
    uint32_t len = static_cast<uint32_t>(text.size() + 1u);
    std::memcpy(data.data() + INSPECT_NAME_LEN, &len, 4);
    std::memcpy(data.data() + INSPECT_RUN_REQUEST_HEAD_LEN, text.c_str(), text.size() + 1u);
    return RunRaw(task, data);
}

void Publish(uint32_t eventId, const void *data, int32_t len)
{
    OsMsgBroadcastInfo ev;
    std::memset(&ev, 0, sizeof(ev));
    // Has to match the publisher name InspectRoutineThread subscribes with.
    std::strcpy(ev.srcTaskName, INSPECT_SERVER_TASK_NAME);
    ev.eventId = eventId;
    ev.dataLen = len;
    ev.data = data;
    // A fatal assertion leaves only this function; the caller carries on with the failure
    // recorded.
    ASSERT_EQ(OsMsgBroadcastEvent(&ev, 1), OS_MSG_OK);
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

// Publishes a marker event and waits until it has come back, then drops the notices. This relies
// on events arriving in the order they were published.
bool ClearNoticesAfterEarlierEvents()
{
    static uint32_t mark = 0xFE4CE000u;
    // Each call has its own value, 0xFE4CE001 for the first, so a marker left from an earlier call
    // does not end the wait too soon.
    const uint32_t fence = ++mark;
    Publish(INSPECT_EVENT_RUN_FINISHED, &fence, 4);
    const bool arrived = WaitFor([fence] {
        for (const Notice &n : Notices()) {
            if (n.msgId == INSPECT_EVENT_RUN_FINISHED && n.data.size() == 4u &&
                std::memcmp(n.data.data(), &fence, 4) == 0) {
                return true;
            }
        }
        return false;
    });
    // Clears even when the marker did not arrive; the return value tells the caller.
    ClearNotices();
    return arrived;
}

void ClearLog()
{
    g_log.Clear();
}

bool Logged(const std::string &text)
{
    return g_log.HasLine(text);
}

std::vector<std::string> LogLines()
{
    return g_log.Lines();
}

bool WaitFor(const std::function<bool()> &cond, int ms)
{
    return vyra::test::WaitFor(cond, ms);
}

}  // namespace inspecttest
