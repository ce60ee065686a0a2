// Shared fixtures of the queue tests: a private log directory, a watch on the library's
// log lines, unique shared-memory names and clean-up of every object a test left behind.
#ifndef OS_QUEUE_TEST_SUPPORT_H
#define OS_QUEUE_TEST_SUPPORT_H

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "buffer_pattern.h"
#include "queue_internal.h"
#include "vyra_os_queue.h"

namespace queue_test {

// A name prefix unique to this test process (shared-memory names start with it).
std::string Prefix();

// Lines the library logged since the last Clear().
class LogWatch {
public:
    LogWatch();
    ~LogWatch();
    std::vector<std::string> Lines() const;
    bool Contains(const std::string &text) const;
    size_t Count(const std::string &text) const;
    void Clear();
};

// Removes every shared-memory object whose name starts with Prefix().
void UnlinkLeftovers();
bool ShmObjectExists(const char *name);

// A queue map of this test process, stopped and removed with everything in it after each
// test; name_ is the map's reported name, the one peers attach by.
class MapTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A queue made, attached by the module and switched on.
    uint32_t Create(uint32_t sizeClass, uint32_t count, const char *module = "parent");

    const char *name_ = nullptr;
};

// Runs the peer program with arguments; its stdin and stdout are pipes kept here.
class Peer {
public:
    explicit Peer(const std::vector<std::string> &args);
    ~Peer();
    // One line the peer printed (without the newline), or "" at end of output / time-out.
    std::string ReadLine(int timeoutMs = 5000);
    void Send(const std::string &line);
    // The queue id a peer that made a queue reports ("id N"); 0 for any other line.
    uint32_t ReadQueueId();
    // The peer's exit code; -1 when it had to be killed after the time-out.
    int Wait(int timeoutMs = 5000);

private:
    int pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buffered_;
};

} // namespace queue_test

#endif
