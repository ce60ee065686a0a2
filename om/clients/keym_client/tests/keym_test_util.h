// Helpers of the key-management client's tests: the client's log lines, and a task on the
// real bus that records what reaches it.
#ifndef KEYM_TEST_UTIL_H
#define KEYM_TEST_UTIL_H

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "keym_internal.h"
#include "vyra_os_msg.h"

namespace keymtest {

inline std::mutex &LogMu()
{
    static std::mutex &mu = *new std::mutex; // outlives exit: threads still log
    return mu;
}
inline std::vector<std::string> &LogLines()
{
    static std::vector<std::string> &lines = *new std::vector<std::string>;
    return lines;
}
inline void Tap(uint32_t, const char *text)
{
    std::lock_guard<std::mutex> lock(LogMu());
    LogLines().emplace_back(text);
}
// Starts recording the client's lines afresh.
inline void StartLogCapture()
{
    std::lock_guard<std::mutex> lock(LogMu());
    LogLines().clear();
    KeymSetLogTapForTest(Tap);
}
inline bool Logged(const std::string &text)
{
    std::lock_guard<std::mutex> lock(LogMu());
    for (const std::string &l : LogLines()) {
        if (l == text) {
            return true;
        }
    }
    return false;
}
inline size_t LoggedCount(const std::string &text)
{
    std::lock_guard<std::mutex> lock(LogMu());
    size_t n = 0;
    for (const std::string &l : LogLines()) {
        n += l == text ? 1u : 0u;
    }
    return n;
}

// Request records the client gave back: their size and whether every byte was zero.
struct GivenBack {
    uint32_t size;
    bool zero;
};
inline std::vector<GivenBack> &GivenBackRecords()
{
    static std::vector<GivenBack> records;
    return records;
}
inline void RequestTap(const void *record, uint32_t size)
{
    const auto *b = static_cast<const uint8_t *>(record);
    bool zero = true;
    for (uint32_t i = 0; i < size; ++i) {
        zero = zero && b[i] == 0u;
    }
    std::lock_guard<std::mutex> lock(LogMu());
    GivenBackRecords().push_back({size, zero});
}
// Starts recording the request records afresh.
inline void StartRequestCapture()
{
    std::lock_guard<std::mutex> lock(LogMu());
    GivenBackRecords().clear();
    KeymSetRequestTapForTest(RequestTap);
}
inline std::vector<GivenBack> GivenBackSoFar()
{
    std::lock_guard<std::mutex> lock(LogMu());
    return GivenBackRecords();
}

inline size_t LoggedStartingWith(const std::string &prefix)
{
    std::lock_guard<std::mutex> lock(LogMu());
    size_t n = 0;
    for (const std::string &l : LogLines()) {
        n += l.compare(0, prefix.size(), prefix) == 0 ? 1u : 0u;
    }
    return n;
}

inline bool WaitFor(const std::function<bool()> &cond, int ms = 5000)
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

struct Seen {
    uint32_t msgId;
    std::string sendTask;
    std::vector<uint8_t> data;
};

// A task of the test on the real bus, its loop on a thread of its own.
class RecordingTask {
public:
    explicit RecordingTask(const char *name) : name_(name)
    {
        {
            std::lock_guard<std::mutex> lock(RegMu());
            Registry()[name_] = this;
        }
        reg_ = OsMsgRegTask(name, 0, Handler);
        if (reg_ == OS_MSG_OK) {
            thread_ = std::thread([this] { (void)OsMsgTaskRoutineByName(name_.c_str()); });
        }
    }
    ~RecordingTask()
    {
        if (thread_.joinable()) {
            (void)OsMsgUnregTask(nullptr, 0, name_.c_str());
            thread_.join();
        }
        std::lock_guard<std::mutex> lock(RegMu());
        Registry().erase(name_);
    }
    std::vector<Seen> Messages(uint32_t msgId)
    {
        std::lock_guard<std::mutex> lock(mu_);
        std::vector<Seen> out;
        for (const Seen &s : seen_) {
            if (s.msgId == msgId) {
                out.push_back(s);
            }
        }
        return out;
    }
    uint32_t reg_ = 0;

private:
    static std::mutex &RegMu()
    {
        static std::mutex mu;
        return mu;
    }
    static std::map<std::string, RecordingTask *> &Registry()
    {
        static std::map<std::string, RecordingTask *> reg;
        return reg;
    }
    static int Handler(TagMsgBlock *msg)
    {
        std::lock_guard<std::mutex> regLock(RegMu());
        auto it = Registry().find(std::string(msg->recvTaskName, strnlen(msg->recvTaskName, sizeof(msg->recvTaskName))));
        if (it == Registry().end()) {
            return 0;
        }
        RecordingTask *self = it->second;
        Seen s;
        s.msgId = msg->msgId;
        s.sendTask.assign(msg->sendTaskName, strnlen(msg->sendTaskName, sizeof(msg->sendTaskName)));
        if (msg->data != nullptr) {
            const auto *b = static_cast<const uint8_t *>(msg->data);
            s.data.assign(b, b + msg->dataLen);
        }
        std::lock_guard<std::mutex> lock(self->mu_);
        self->seen_.push_back(s);
        return 0;
    }
    std::string name_;
    std::thread thread_;
    std::mutex mu_;
    std::vector<Seen> seen_;
};

}  // namespace keymtest

#endif
