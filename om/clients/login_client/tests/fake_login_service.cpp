#include "fake_login_service.h"

#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "vyra_os_mem.h"

namespace logintest {
namespace {

std::mutex g_lock;
std::vector<Request> g_requests;
std::map<uint32_t, Reply> g_replies;
std::map<uint32_t, std::optional<std::vector<uint8_t>>> g_raw;
int g_dropHandshakes = 0;
std::vector<Call> g_calls;
std::vector<uint32_t> g_pauses;
std::vector<std::string> g_logs;
std::thread g_serverLoop;
std::thread g_multiLoop;

std::vector<uint8_t> Encode(const Reply &r)
{
    uint32_t words[18] = {0};
    words[0] = r.paramNum;
    for (size_t i = 0; i < r.params.size() && i < 15u; ++i) {
        words[i + 1u] = r.params[i];
    }
    words[16] = r.retCode;
    words[17] = static_cast<uint32_t>(static_cast<int64_t>(r.bytes.size()) + r.lengthDelta);
    std::vector<uint8_t> out(sizeof(words));
    std::memcpy(out.data(), words, sizeof(words));
    out.insert(out.end(), r.bytes.begin(), r.bytes.end());
    return out;
}

int ServiceHandler(TagMsgBlock *msg)
{
    Request req;
    req.msgId = msg->msgId;
    req.msgType = msg->msgType;
    req.task = std::string(msg->recvTaskName, strnlen(msg->recvTaskName, sizeof(msg->recvTaskName)));
    req.paramNum = msg->paramNum;
    std::memcpy(req.params, msg->params, sizeof(req.params));
    if (msg->data != nullptr && msg->dataLen != 0u) {
        const auto *b = static_cast<const uint8_t *>(msg->data);
        req.data.assign(b, b + msg->dataLen);
    }
    std::optional<std::vector<uint8_t>> reply;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_requests.push_back(req);
        if (msg->msgId == LOGIN_MSG_INIT && g_dropHandshakes > 0) {
            --g_dropHandshakes;
            return 0;
        }
        auto raw = g_raw.find(msg->msgId);
        if (raw != g_raw.end()) {
            reply = raw->second;
        } else if (msg->msgId == LOGIN_MSG_INIT) {
            int32_t id = kConnId;
            reply = std::vector<uint8_t>(4);
            std::memcpy(reply->data(), &id, 4);
        } else {
            auto it = g_replies.find(msg->msgId);
            reply = Encode(it != g_replies.end() ? it->second : Reply{});
        }
    }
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

void Pause(uint32_t ms)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_pauses.push_back(ms);
}

std::thread StartTask(const char *name)
{
    EXPECT_EQ(OsMsgRegTask(name, 0, ServiceHandler), 0u);
    std::string n(name);
    return std::thread([n] { (void)OsMsgTaskRoutineByName(n.c_str()); });
}

class ServiceEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        (void)OsMemInitMemMange();
        ASSERT_EQ(OsMsgInit(kProc), 0u);
        LoginClientSeamSetLogTap(LogTap);
        LoginClientSeamSetPause(Pause);
        g_serverLoop = StartTask(LOGIN_SERVER_TASK_NAME);
        g_multiLoop = StartTask(LOGIN_MULTI_USER_TASK_NAME);
    }
    void TearDown() override
    {
        StopServer();
        (void)OsMsgUnregTask(nullptr, 0, LOGIN_MULTI_USER_TASK_NAME);
        if (g_multiLoop.joinable()) {
            g_multiLoop.join();
        }
        LoginClientSeamSetLogTap(nullptr);
        LoginClientSeamSetPause(nullptr);
    }
};

[[maybe_unused]] ::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new ServiceEnvironment);

}  // namespace

void SetReply(uint32_t msgId, const Reply &reply)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_replies[msgId] = reply;
}

void SetRawReply(uint32_t msgId, std::optional<std::vector<uint8_t>> raw)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_raw[msgId] = std::move(raw);
}

void DropHandshakes(int n)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_dropHandshakes = n;
}

std::vector<Request> Requests(uint32_t msgId)
{
    std::lock_guard<std::mutex> guard(g_lock);
    std::vector<Request> out;
    for (const auto &r : g_requests) {
        if (msgId == 0xFFFFFFFFu || r.msgId == msgId) {
            out.push_back(r);
        }
    }
    return out;
}

void ClearRequests()
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_requests.clear();
}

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

void StopServer()
{
    (void)OsMsgUnregTask(nullptr, 0, LOGIN_SERVER_TASK_NAME);
    if (g_serverLoop.joinable()) {
        g_serverLoop.join();
    }
}

void StartServer()
{
    g_serverLoop = StartTask(LOGIN_SERVER_TASK_NAME);
}

uint32_t Notify(uint32_t event, const std::vector<uint8_t> &data)
{
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    std::strncpy(msg.recvProcName, kProc, sizeof(msg.recvProcName) - 1u);
    std::strncpy(msg.recvTaskName, LOGIN_CLIENT_TASK_NAME, sizeof(msg.recvTaskName) - 1u);
    msg.msgId = LOGIN_MSG_NOTIFY;
    msg.paramNum = 1;
    msg.params[0] = event;
    msg.data = data.empty() ? nullptr : const_cast<uint8_t *>(data.data());
    msg.dataLen = static_cast<uint32_t>(data.size());
    return OsMsgAsynSend(&msg);
}

void PublishProcessEvent(uint32_t eventId)
{
    OsMsgBroadcastInfo info;
    std::memset(&info, 0, sizeof(info));
    std::strncpy(info.srcTaskName, LOGIN_EVENT_TASK_NAME, sizeof(info.srcTaskName) - 1u);
    info.eventId = eventId;
    ASSERT_EQ(OsMsgBroadcastEvent(&info, 1u), 0u);
}

int Record(uint32_t event, void *data)
{
    Call c{event, data != nullptr, {}};
    if (data != nullptr) {
        const auto *b = static_cast<const uint8_t *>(data);
        c.data.assign(b, b + 4);
    }
    std::lock_guard<std::mutex> guard(g_lock);
    g_calls.push_back(c);
    return 0;
}

std::vector<Call> Calls()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_calls;
}

std::vector<uint32_t> Pauses()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_pauses;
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

std::string Text(const std::vector<uint8_t> &bytes, size_t off, size_t len)
{
    if (off >= bytes.size()) {
        return std::string();
    }
    const char *p = reinterpret_cast<const char *>(bytes.data() + off);
    return std::string(p, strnlen(p, std::min(len, bytes.size() - off)));
}

void LoginTest::SetUp()
{
    LoginClientSeamClearCallbacks();
    LoginClientSeamSetTimeout(0);
    LoginClientSeamSetConnectionId(-1);
    std::lock_guard<std::mutex> guard(g_lock);
    g_requests.clear();
    g_replies.clear();
    g_raw.clear();
    g_dropHandshakes = 0;
    g_calls.clear();
    g_pauses.clear();
    g_logs.clear();
}

void LoginTest::TearDown()
{
    LoginClientSeamClearCallbacks();
    LoginClientSeamSetTimeout(0);
    LoginClientSeamSetConnectionId(-1);
}

void LoginTest::Connect()
{
    ASSERT_EQ(VyraLoginInitialize(Record), 0);
    ASSERT_EQ(LoginClientSeamConnectionId(), kConnId);
    ClearRequests();
}

}  // namespace logintest
