#include "scripted_vctl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "vyra_os_msg.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_wait.h"

namespace vctl_test {
namespace {

std::mutex g_lock;
std::vector<Request> g_requests;
std::map<uint32_t, Bytes> g_answers;
std::map<uint32_t, RequestHandler> g_handlers;

std::string Field(const char *f)
{
    return std::string(f, strnlen(f, OS_MSG_NAME_LEN));
}

int Handler(TagMsgBlock *msg)
{
    Request r;
    r.msgType = msg->msgType;
    r.msgId = msg->msgId;
    r.sendProc = Field(msg->sendProcName);
    r.sendTask = Field(msg->sendTaskName);
    r.recvProc = Field(msg->recvProcName);
    r.recvTask = Field(msg->recvTaskName);
    if (msg->data != nullptr && msg->dataLen != 0u) {
        const auto *d = static_cast<const uint8_t *>(msg->data);
        r.data.assign(d, d + msg->dataLen);
    }
    Bytes answer;
    bool answers = false;
    RequestHandler handler;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_requests.push_back(r);
        auto it = g_answers.find(msg->msgId);
        if (it != g_answers.end()) {
            answer = it->second;
            answers = true;
        }
        auto h = g_handlers.find(msg->msgId);
        if (h != g_handlers.end()) {
            handler = h->second;
        }
    }
    if (handler) {
        answer = handler(r);
        answers = true;
    }
    if (msg->msgType == 1u && answers) {
        (void)OsMsgSynSendResp(msg, answer.data(), static_cast<uint32_t>(answer.size()));
    }
    return 0;
}

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(OsMsgInit("sysctrl"), 0u);
        task_ = std::make_unique<vyra::test::BusTask>("VCTL", 1024u, Handler);
        ASSERT_EQ(task_->RegResult(), 0u);
    }
    void TearDown() override { task_.reset(); }

private:
    std::unique_ptr<vyra::test::BusTask> task_;
};

const ::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new Environment);

} // namespace

void Notify(uint32_t id, uint32_t p1, uint32_t p2, const Bytes &body, const char *sendTask, size_t dataLen)
{
    Bytes data = Head(static_cast<uint16_t>(id), 0, p1, p2);
    data.insert(data.end(), body.begin(), body.end());
    if (dataLen != SIZE_MAX) {
        data.resize(dataLen);
    }
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof msg);
    msg.msgType = 0;
    msg.msgId = id;
    std::strcpy(msg.sendProcName, "VIDEO");
    std::strcpy(msg.sendTaskName, sendTask);
    std::strcpy(msg.recvProcName, "RedarOdeDivOra");
    std::strcpy(msg.recvTaskName, "VAPI");
    msg.data = data.data();
    msg.dataLen = static_cast<uint32_t>(data.size());
    ASSERT_EQ(OsMsgAsynSend(&msg), 0u);
}

void Vctl::Answer(uint32_t id, const Bytes &reply)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_handlers.erase(id);
    g_answers[id] = reply;
}

void Vctl::AnswerWith(uint32_t id, RequestHandler handler)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_answers.erase(id);
    g_handlers[id] = std::move(handler);
}

void Vctl::Silence(uint32_t id)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_answers.erase(id);
    g_handlers.erase(id);
}

void Vctl::Reset()
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_answers.clear();
    g_handlers.clear();
    g_requests.clear();
}

std::vector<Request> Vctl::Requests()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_requests;
}

std::vector<Request> Vctl::RequestsOf(uint32_t id)
{
    std::vector<Request> out;
    for (const Request &r : Requests()) {
        if (r.msgId == id) {
            out.push_back(r);
        }
    }
    return out;
}

bool Vctl::WaitRequests(uint32_t id, size_t n, int ms)
{
    return vyra::test::WaitFor([id, n] { return RequestsOf(id).size() >= n; }, ms);
}

} // namespace vctl_test
