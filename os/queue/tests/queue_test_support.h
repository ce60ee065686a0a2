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

// Runs the peer program with arguments; its stdin and stdout are pipes kept here.
class Peer {
public:
    explicit Peer(const std::vector<std::string> &args);
    ~Peer();
    // One line the peer printed (without the newline), or "" at end of output / time-out.
    std::string ReadLine(int timeoutMs = 5000);
    void Send(const std::string &line);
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
