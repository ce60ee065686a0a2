// A stand-in for the diagnostics service on the real bus: the tasks "diagNetdTask" and
// "diagnosisTask" run real loops, record every request and answer with the reply shapes
// the service gives. A global environment brings up the bus, the stand-in and the client
// once per test program, with one recording callback registered first.
#ifndef FAKE_DIAG_SERVICE_H
#define FAKE_DIAG_SERVICE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vyra_om_diag_client.h"
#include "vyra_os_msg.h"

namespace diagtest {

struct Request {
    uint32_t msgId = 0;
    std::string task;
    uint32_t paramNum = 0;
    uint32_t params[OS_MSG_PARAM_NUM] = {0};
    std::vector<uint8_t> data;
    std::string paramText;  // request 9: the text its parameter record points to
};

std::vector<Request> Requests(uint32_t msgId);
void ClearRequests();
// Reply to request msgId: bytes (possibly empty).
void SetReply(uint32_t msgId, std::vector<uint8_t> reply);
std::vector<uint8_t> U32Bytes(uint32_t v);

// Takes a service task off the bus, or puts it back.
void StopServiceTask(const char *name);
void StartServiceTask(const char *name);

// What the environment's recording callback has seen.
struct Notice {
    uint32_t cbId;
    uint32_t v1;
    uint32_t v2;
    std::vector<uint8_t> data;      // the first bytes of the data (event 10: its head)
    std::vector<uint8_t> block;     // event 10: the result entries behind the head
};
std::vector<Notice> Notices();
void ClearNotices();
// Bytes of the data to keep for a callback id other than 3.
void SetNoticeDataLen(size_t n);

// The client's log lines since the last clear.
void ClearLog();
bool Logged(const std::string &text);

bool WaitFor(const std::function<bool()> &cond, int ms = 5000);

// Publishes one event from a service task.
void Publish(const char *task, uint32_t eventId, const void *data, int32_t len);

}  // namespace diagtest

#endif
