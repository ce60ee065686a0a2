// Shared helpers of the bus tests: a fixture that starts and stops the real bus, task
// threads running real loops, and handlers written as closures.
#ifndef MSG_TEST_UTIL_H
#define MSG_TEST_UTIL_H

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "vyra_os_msg.h"

namespace msgtest {

using Handler = std::function<void(TagMsgBlock *)>;

// Handler trampoline: every task registered through these helpers uses it; the closure is
// found by the receiving task's name.
int Trampoline(TagMsgBlock *msg);
void SetHandler(const std::string &task, Handler fn);
void ClearHandlers();

// A task with a real loop on its own thread.
class TaskThread {
public:
    TaskThread(const std::string &name, Handler fn, uint32_t depth = 0);
    ~TaskThread();
    void Stop();  // deletes the task (if still there) and joins the loop thread
    const std::string &Name() const { return name_; }
    uint32_t RegResult() const { return reg_; }
    uint32_t LoopResult() const { return loopRet_.load(); }

private:
    std::string name_;
    uint32_t reg_ = 0;
    std::atomic<uint32_t> loopRet_{0xFFFFFFFFu};
    std::thread thread_;
};

// Polls cond every millisecond for at most ms milliseconds.
bool WaitFor(const std::function<bool()> &cond, int ms = 5000);

// A header from (proc, task) to (recvProc, recvTask).
TagMsgBlock MakeMsg(const char *sendProc, const char *sendTask, const char *recvProc, const char *recvTask,
                    uint32_t msgId, const void *data = nullptr, uint32_t len = 0);

std::string Name16(const char *field);

// The local log file of the test process (in a temporary directory).
std::string LogFile();

// Waiting messages of one task as the bus reports them.
int WaitingCount(const std::string &task);

// Brings the bus up under a process name for each test and takes it down after.
class BusTest : public ::testing::Test {
protected:
    explicit BusTest(const char *procName = "unitproc") : procName_(procName) {}
    void SetUp() override;
    void TearDown() override;
    const char *procName_;
};

}  // namespace msgtest

#endif
