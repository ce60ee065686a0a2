// A task of this process on the message bus, served on a thread of its own: the stand-in
// service of a client's tests. Include it only in tests that link the message library.
#ifndef VYRA_TEST_BUS_TASK_H
#define VYRA_TEST_BUS_TASK_H

#include <cstdint>
#include <string>
#include <thread>

#include "vyra_os_msg.h"

namespace vyra::test {

class BusTask {
public:
    // Registers the task and, when that succeeds, runs its loop until Stop().
    BusTask(const char *name, uint32_t depth, OsMsgHandler handler) : name_(name)
    {
        reg_ = OsMsgRegTask(name, depth, handler);
        if (reg_ == OS_MSG_OK) {
            thread_ = std::thread([this] { (void)OsMsgTaskRoutineByName(name_.c_str()); });
        }
    }
    ~BusTask() { Stop(); }
    BusTask(const BusTask &) = delete;
    BusTask &operator=(const BusTask &) = delete;

    // What OsMsgRegTask answered.
    uint32_t RegResult() const { return reg_; }

    // Takes the task off the bus, which ends its loop, and waits for the loop's thread.
    void Stop()
    {
        if (thread_.joinable()) {
            (void)OsMsgUnregTask(nullptr, 0, name_.c_str());
            thread_.join();
        }
    }

private:
    std::string name_;
    uint32_t reg_ = 0;
    std::thread thread_;
};

}  // namespace vyra::test

#endif  // VYRA_TEST_BUS_TASK_H
