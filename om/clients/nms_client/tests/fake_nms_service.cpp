/*
 * Plays the service end of a real bus and gathers what the tests look at: requests, callback
 * invocations and log lines. The service thread, the client task and the test thread share these
 * lists under one mutex, and readers get copies, so a test can examine them while more arrives.
 * The environment runs once before the tests and must start the bus, then the service loop, then
 * the client; the test fixture empties the lists before each test.
 */
#include "fake_nms_service.h"

#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "vyra_os_mem.h"

namespace nmstest {
namespace {

std::mutex g_lock;
std::vector<Request> g_requests;
// An id without an entry and an entry holding nullopt both mean no reply; an empty vector is a
// reply of zero bytes.
std::map<uint32_t, std::optional<std::vector<uint8_t>>> g_replies;
std::map<uint32_t, size_t> g_peek;
std::vector<Call> g_general;
std::vector<Call> g_websocket;
std::vector<std::string> g_logs;

int ServiceHandler(TagMsgBlock *msg)
{
    Request req;
    req.msgId = msg->msgId;
    req.msgType = msg->msgType;
    req.recvTask = std::string(msg->recvTaskName, strnlen(msg->recvTaskName, sizeof(msg->recvTaskName)));
    if (msg->data != nullptr && msg->dataLen != 0u) {
        const auto *b = static_cast<const uint8_t *>(msg->data);
        req.data.assign(b, b + msg->dataLen);
    }
    std::optional<std::vector<uint8_t>> reply;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        // Stored before the reply goes out, so a test finds the request as soon as its synchronous
        // call returns and need not wait for it.
        g_requests.push_back(req);
        auto it = g_replies.find(msg->msgId);
        if (it != g_replies.end()) {
            reply = it->second;
        }
    }
    // Sent from the copy after g_lock is released, since the woken caller may go straight on to
    // functions that take the same lock. With no reply set nothing is sent, and a synchronous
    // caller runs into its time-out.
    if (msg->msgType == OS_MSG_TYPE_SYN && reply.has_value()) {
        (void)OsMsgSynSendResp(msg, reply->empty() ? nullptr : reply->data(), static_cast<uint32_t>(reply->size()));
    }
    return 0;
}

void LogTap(uint32_t, const char *text)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_logs.size() < 100000u) {
        g_logs.emplace_back(text);
    }
}

void Record(std::vector<Call> &calls, uint32_t eventId, uint32_t v1, uint32_t v2, void *data)
{
    Call c;
    c.eventId = eventId;
    c.v1 = v1;
    c.v2 = v2;
    c.hasData = data != nullptr;
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_peek.find(eventId);
    // The pointer carries no length. The copy relies on the length from SetPeekLen being no larger
    // than the data behind it; without an entry, hasData alone tells that data came.
    if (data != nullptr && it != g_peek.end()) {
        const auto *b = static_cast<const uint8_t *>(data);
        c.data.assign(b, b + it->second);
    }
    calls.push_back(c);
}

constexpr uint32_t kDrainMark = 0xC0FFEEu;
bool g_drained = false;

void ProbeCallback(uint32_t eventId, uint32_t v1, uint32_t, void *)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (eventId == NMS_EVENT_ARDENHALL_UPDATE_CERT) {
        g_general.push_back(Call{});
    } else if (eventId == NMS_EVENT_LOG_UPLOAD && v1 == kDrainMark) {
        g_drained = true;
    }
}

class ServiceEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        (void)OsMemInitMemMange();
        ASSERT_EQ(OsMsgInit("nmstest"), 0u);
        NmsClientSeamSetLogTap(LogTap);
        ASSERT_EQ(OsMsgRegTask(NMS_SERVER_TASK_NAME, 0, ServiceHandler), 0u);
        loop_ = std::thread([] { (void)OsMsgTaskRoutineByName(NMS_SERVER_TASK_NAME); });
        ASSERT_EQ(VyraOmNmsInit(), 0);
        // The task subscribes on its own thread; the last of its events arriving shows that
        // every subscription is in place (the bus keeps subscriptions and events in order).
        VyraOmNmsNotifyCallback(ProbeCallback);
        // An event sent before the client has subscribed is lost, so the probe is repeated on each
        // poll, for up to 10 seconds.
        bool ready = WaitFor(
            [] {
                Publish(NMS_EVENT_ARDENHALL_UPDATE_CERT, Bytes(NMS_EVENT_ARDENHALL_UPDATE_CERT_LEN));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                std::lock_guard<std::mutex> guard(g_lock);
                return !g_general.empty();
            },
            10000);
        ASSERT_TRUE(ready);
        // Events arrive in order: once a marker behind the probes is seen, no probe is left
        // on its way to disturb a test.
        Publish(NMS_EVENT_LOG_UPLOAD, Word(kDrainMark));
        ASSERT_TRUE(WaitFor([] {
            std::lock_guard<std::mutex> guard(g_lock);
            return g_drained;
        }));
    }
    void TearDown() override
    {
        (void)OsMsgUnregTask(nullptr, 0, NMS_SERVER_TASK_NAME);
        // Unregistering the task ends its loop, so the join has to follow it. The thread is not
        // joinable if SetUp stopped before starting it.
        if (loop_.joinable()) {
            loop_.join();
        }
        NmsClientSeamSetLogTap(nullptr);
    }

private:
    std::thread loop_;
};

// Created during static initialisation, so it is registered before the tests run; gtest takes
// ownership and deletes it.
[[maybe_unused]] ::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new ServiceEnvironment);

}  // namespace

void SetReply(uint32_t msgId, std::optional<std::vector<uint8_t>> reply)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_replies[msgId] = std::move(reply);
}

std::vector<Request> Requests(uint32_t msgId)
{
    std::lock_guard<std::mutex> guard(g_lock);
    std::vector<Request> out;
    for (const auto &r : g_requests) {
        if (msgId == 0u || r.msgId == msgId) {
            out.push_back(r);
        }
    }
    return out;
}

// Tests the condition before the clock, so it is checked at least once even with ms = 0. Do not
// call it with g_lock held, as conditions that read the recorded lists take that lock themselves.
bool WaitFor(const std::function<bool()> &cond, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void Publish(uint32_t eventId, const std::vector<uint8_t> &data)
{
    OsMsgBroadcastInfo info;
    std::memset(&info, 0, sizeof(info));
    std::strncpy(info.srcTaskName, NMS_SERVER_TASK_NAME, sizeof(info.srcTaskName) - 1u);
    info.eventId = eventId;
    info.dataLen = static_cast<int32_t>(data.size());
    info.data = data.empty() ? nullptr : data.data();
    // A fatal failure here leaves Publish but not the calling test.
    ASSERT_EQ(OsMsgBroadcastEvent(&info, 1u), 0u);
}

void SetPeekLen(uint32_t eventId, size_t len)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_peek[eventId] = len;
}

void RecordGeneral(uint32_t eventId, uint32_t v1, uint32_t v2, void *data)
{
    Record(g_general, eventId, v1, v2, data);
}

void RecordWebsocket(uint32_t eventId, uint32_t v1, uint32_t v2, void *data)
{
    Record(g_websocket, eventId, v1, v2, data);
}

// The caller must hold g_lock; taking it here as well would deadlock, as std::mutex is not
// recursive.
static std::vector<Call> Filter(const std::vector<Call> &calls, uint32_t eventId)
{
    std::vector<Call> out;
    for (const auto &c : calls) {
        if (eventId == 0u || c.eventId == eventId) {
            out.push_back(c);
        }
    }
    return out;
}

std::vector<Call> GeneralCalls(uint32_t eventId)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return Filter(g_general, eventId);
}

std::vector<Call> WebsocketCalls(uint32_t eventId)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return Filter(g_websocket, eventId);
}

bool SawLog(const std::string &text)
{
    std::lock_guard<std::mutex> guard(g_lock);
    for (const auto &line : g_logs) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> Logs()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_logs;
}

std::vector<uint8_t> Word(uint32_t v)
{
    std::vector<uint8_t> out(4);
    std::memcpy(out.data(), &v, 4);
    return out;
}

std::vector<uint8_t> Bytes(size_t n, uint8_t fill)
{
    return std::vector<uint8_t>(n, fill);
}

void NmsTest::SetUp()
{
    // The tables are cleared before the lists, so a dispatch starting later finds no callback that
    // could add to them. It also happens outside g_lock, which the recording callbacks take.
    NmsClientSeamClearCallbacks();
    NmsClientSeamSetTimeouts(0, 0);
    std::lock_guard<std::mutex> guard(g_lock);
    g_requests.clear();
    g_replies.clear();
    g_peek.clear();
    g_general.clear();
    g_websocket.clear();
    g_logs.clear();
}

void NmsTest::TearDown()
{
    NmsClientSeamClearCallbacks();
    NmsClientSeamSetTimeouts(0, 0);
}

}  // namespace nmstest
