// The inspection service on the real bus as the boot leaves it: a bus with the task "sysctrl",
// the service started through its task main on a thread of its own with its configuration
// file in a temporary folder, the poll sleep made short through the seam, and the process's
// inspection client started with a recording callback. Brought up once per test program.
#ifndef INSPECT_SERVICE_FIXTURE_H
#define INSPECT_SERVICE_FIXTURE_H

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "inspect_common.h"
#include "vyra_os_msg.h"

namespace insptest {

const std::string &TempDir();
// The configuration file the service loaded (300 diagnosis items).
std::string ConfigFile();

// Service log lines since the last clear.
void ClearLog();
bool Logged(const std::string &text);
size_t LoggedCount(const std::string &text);
std::vector<std::string> LogLines();

// Poll rounds the service has slept through the seam.
uint64_t SleepRounds();
// Puts the fixture's one-millisecond poll rounds back after a test installed its own sleeper.
void RestoreShortSleep();

bool WaitFor(const std::function<bool()> &cond, int ms = 10000);

// What the client's callback saw: notifications 0 and 1, events 8 and 9.
struct Notice {
    uint32_t msgId;
    std::vector<uint8_t> data;
};
std::vector<Notice> Notices(uint32_t msgId);
void ClearNotices();
// Events 8 and 9 as a subscriber task of the test (deep ring) received them.
std::vector<Notice> Events(uint32_t eventId);
void ClearEvents();

// A synchronous request to the service; ret the bus result, data the answer's bytes.
struct Answer {
    uint32_t ret = 0;
    std::vector<uint8_t> data;
};
Answer Ask(uint32_t msgId, const void *data, uint32_t len, uint32_t word0 = 0, const char *replyTask = nullptr,
           uint32_t timeoutMs = 10000);
void Tell(uint32_t msgId, const void *data, uint32_t len, uint32_t word0 = 0, const char *replyTask = nullptr);
// An asynchronous request as the transport hands over one received from process "elsewhere"
// running as uid (the bus's own sends always carry this process's uid).
void Arrive(uint32_t msgId, const void *data, uint32_t len, const char *replyTask, uint32_t uid);

// A task of the test that owns items registered with raw messages: it answers run requests
// (message 4) with the bytes set for it, or never when silent, and records what it was sent.
class RawOwner {
public:
    explicit RawOwner(const char *task);
    ~RawOwner();
    void Register(const char *item, uint32_t timeoutMs);
    void SetReply(std::vector<uint8_t> reply);
    void SetSilent(bool silent);
    // Reports this record (message 5) and waits until the service took it, before answering.
    void SetReportFirst(std::vector<uint8_t> record);
    std::vector<std::vector<uint8_t>> Runs();

private:
    static int Handler(TagMsgBlock *msg);
    std::string task_;
    std::thread thread_;
};

std::vector<uint8_t> ResultBytes(const char *name, const char *state, const char *info);
std::string Text(const char *field, size_t width);

}  // namespace insptest

#endif
