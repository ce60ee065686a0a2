// The process of the engine's message tests: the bus is "AUDIO_MAIN", the engine's sender rule is
// on for this copy of the audio service's common code, and the recording tasks of engine_bus.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <map>

#include "audm_log.h"
#include "engine_bus.h"
#include "engine_log_capture.h"

namespace audtest {
namespace {

// Brings the bus up before the tests and down after them, and implements the tasks that record bus
// messages. The bus calls one static handler for every recording task, so the handler finds its
// object by the receiver's name in a process-wide map that this mutex guards. The object then
// keeps the message under its own lock and wakes WaitCount. A task's handler runs on the thread
// that Start creates.
std::mutex g_tasksMu;
std::map<std::string, RecordingTask *> &Tasks()
{
    // Never deleted, so a task destroyed during static destruction still finds the map.
    static auto *m = new std::map<std::string, RecordingTask *>;
    return *m;
}

void CommonLog(uint32_t, uint32_t, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    // A line over 1023 characters is cut here. It is passed on as the argument of "%s", so a
    // percent sign in it is not read as a format again.
    char text[1024];
    (void)vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    // The common code's own lines go with the service log's.
    AudsLog(0u, "aud_ser_comm", 0u, "%s", text);
}

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(OsMsgInit(AUD_SER_PROC_NAME), OS_MSG_OK);
        AudSerSetSenderCheckMode(AUD_SER_CHECK_ENGINE);
        AudSerSetLogFunc(CommonLog);
    }
    void TearDown() override
    {
        AudSerSetLogFunc(nullptr);
        (void)OsMsgUninit();
    }
};

// Runs during static initialisation, before main; googletest takes ownership of the environment
// and deletes it.
const ::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

RecordingTask::RecordingTask(const char *name, uint32_t depth) : name_(name)
{
    {
        std::lock_guard<std::mutex> lock(g_tasksMu);
        // Listed before the registration, so that no message reaches Handler while the name is
        // missing from the map.
        Tasks()[name_] = this;
    }
    reg_ = OsMsgRegTask(name, depth, Handler);
}

RecordingTask::~RecordingTask()
{
    Stop();
    if (!thread_.joinable() && reg_ == OS_MSG_OK) {
        (void)OsMsgUnregTask(nullptr, 0, name_.c_str());
    }
    std::lock_guard<std::mutex> lock(g_tasksMu);
    Tasks().erase(name_);
}

void RecordingTask::Start()
{
    if (reg_ == OS_MSG_OK && !thread_.joinable()) {
        thread_ = std::thread([this] { (void)OsMsgTaskRoutineByName(name_.c_str()); });
    }
}

// Unregisters first, because the join waits for the bus loop to return. Setting reg_ to ~0u keeps
// the destructor from unregistering twice and makes a later Start do nothing.
void RecordingTask::Stop()
{
    if (thread_.joinable()) {
        (void)OsMsgUnregTask(nullptr, 0, name_.c_str());
        thread_.join();
        reg_ = ~0u;
    }
}

bool RecordingTask::WaitCount(size_t n)
{
    std::unique_lock<std::mutex> lock(mu_);
    // Take empties got_, so n counts from the last Take: after three messages and a Take,
    // WaitCount(1) waits for the fourth.
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return got_.size() >= n; });
}

std::vector<Received> RecordingTask::Take()
{
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<Received> out;
    out.swap(got_);
    return out;
}

void RecordingTask::AnswerWith(std::string text, void (*change)(TagMsgBlock *))
{
    std::lock_guard<std::mutex> lock(mu_);
    answer_ = std::move(text);
    change_ = change;
}

int RecordingTask::Handler(TagMsgBlock *msg)
{
    // The extra byte ends a name that fills all OS_MSG_NAME_LEN bytes.
    char name[OS_MSG_NAME_LEN + 1] = {0};
    memcpy(name, msg->recvTaskName, OS_MSG_NAME_LEN);
    RecordingTask *task = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_tasksMu);
        auto it = Tasks().find(name);
        task = it != Tasks().end() ? it->second : nullptr;
    }
    return task != nullptr ? task->Handle(msg) : 0;
}

int RecordingTask::Handle(TagMsgBlock *msg)
{
    Received r = {};
    r.parse = AudSerParseOsMsgBlockSafety(msg, &r.msg);
    r.recvCpu = msg->recvCpuId;
    if (msg->data != nullptr && msg->dataLen != 0u) {
        const auto *p = static_cast<const uint8_t *>(msg->data);
        r.data.assign(p, p + msg->dataLen);
        r.dataAddr = reinterpret_cast<uintptr_t>(msg->data);
    }
    std::string answer;
    void (*change)(TagMsgBlock *) = nullptr;
    {
        std::lock_guard<std::mutex> lock(mu_);
        got_.push_back(std::move(r));
        // Copied under the lock, so the reply goes out without holding mu_ and a later AnswerWith
        // cannot change the text in use.
        answer = answer_;
        change = change_;
    }
    cv_.notify_all();
    if (msg->msgType == OS_MSG_TYPE_SYN) {
        TagMsgBlock copy = *msg;
        if (change != nullptr) {
            change(&copy);
        }
        (void)OsMsgSynSendResp(&copy, answer.data(), static_cast<uint32_t>(answer.size()));
    }
    return 0;
}

}  // namespace audtest
