// A stand-in for the inspection service on the real bus: the task "iom_srv_task" runs a real
// loop, records every message and answers synchronous requests with the reply shapes the
// service gives (the 576-byte result for message 0, a u32 for the others). It also plays the
// service's side of a run: a synchronous message 4 to the task named at registration, and the
// events 8 and 9. A global environment brings up the bus, the stand-in and the client once per
// test program, with one recording callback registered first.
#ifndef FAKE_INSPECT_SERVICE_H
#define FAKE_INSPECT_SERVICE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vyra_om_inspect_engine_client.h"
#include "vyra_os_msg.h"

namespace inspecttest {

struct Request {
    uint32_t msgId = 0;
    uint32_t msgType = 0;
    std::string recvProc;
    std::string recvTask;
    uint32_t params[OS_MSG_PARAM_NUM] = {0};
    std::vector<uint8_t> data;
    std::string TaskWords() const;  // the name carried in parameter words 12..15
};

std::vector<Request> Requests(uint32_t msgId);
std::vector<Request> AllRequests();
void ClearRequests();
// The reply of a synchronous request msgId (possibly empty); Silence(msgId) sends none.
void SetReply(uint32_t msgId, std::vector<uint8_t> reply);
void Silence(uint32_t msgId);
void ResetReplies();
std::vector<uint8_t> U32Bytes(uint32_t v);
std::vector<uint8_t> ResultBytes(const char *name, const char *result, const char *detail);

// The service's run request to a client task: name, length word and text. Returns the bus
// result; the reply's bytes in *reply.
struct RunReply {
    uint32_t ret = 0;
    std::vector<uint8_t> data;
};
RunReply RunItem(const char *task, const char *name, const std::string &text);
RunReply RunRaw(const char *task, const std::vector<uint8_t> &data);

// Publishes one event of the service.
void Publish(uint32_t eventId, const void *data, int32_t len);

// What the environment's recording callback has seen.
struct Notice {
    uint32_t msgId;
    uint32_t a1;
    uint32_t a2;
    std::vector<uint8_t> data;  // the first 576 bytes at most
};
std::vector<Notice> Notices();
void ClearNotices();
// Clears the notices once every event published before has arrived: the client task handles its
// messages in order, so an event with a mark of its own arriving means nothing older is left.
// Returns false when the mark never came.
bool ClearNoticesAfterEarlierEvents();

// The client's log lines since the last clear.
void ClearLog();
bool Logged(const std::string &text);
std::vector<std::string> LogLines();

bool WaitFor(const std::function<bool()> &cond, int ms = 5000);

}  // namespace inspecttest

#endif
