// The real bus of a test program with the video service's process "VIDEO" run by OsTaskRun and
// two test tasks, "VCTL" and "VCODEC", standing in for the task entries that other parts of
// the service build. Each test task keeps what it received.
#ifndef VIDEO_MASTER_BUS_FIXTURE_H
#define VIDEO_MASTER_BUS_FIXTURE_H

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "vyra_os_msg.h"
#include "vyra_os_sysctrl.h"
#include "vyra_test_bus_task.h"
#include "vyra_video_task_msg.h"

namespace video_master_test {

struct Received {
    TagMsgBlock head;
    std::vector<uint8_t> data;
    JBXV_S_MESSAGE parsed;
    int parseResult;
};

class Inbox {
public:
    void Add(Received r)
    {
        {
            std::lock_guard<std::mutex> g(lock_);
            items_.push_back(std::move(r));
        }
        cond_.notify_all();
    }
    // Waits (up to a generous bound) until n messages are in; what is there then.
    std::vector<Received> WaitCount(size_t n)
    {
        std::unique_lock<std::mutex> g(lock_);
        (void)cond_.wait_for(g, std::chrono::seconds(20), [&] { return items_.size() >= n; });
        return items_;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> g(lock_);
        items_.clear();
    }
    size_t Size()
    {
        std::lock_guard<std::mutex> g(lock_);
        return items_.size();
    }

private:
    std::mutex lock_;
    std::condition_variable cond_;
    std::vector<Received> items_;
};

Inbox &VctlInbox();
Inbox &VcodecInbox();
// Run by the VCTL test task for each message it received (after it was recorded), when set.
void SetVctlAction(std::function<void(const JBXV_S_MESSAGE &)> action);

// Runs a service's task main on a thread of the program; it ends with the bus.
void StartBusService(std::function<void()> main);

// Starts the bus and the process once per program; the process runs until the program ends.
class VideoBusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;
};

}  // namespace video_master_test

#endif
