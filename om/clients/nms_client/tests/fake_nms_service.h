// A stand-in for the network-management service on the real bus: the task "omRestTask" runs
// a real loop on its own thread, keeps a copy of every request and answers synchronous ones
// with the reply the test set (or none). Events are published with the service's publisher
// names through the bus's broadcast. A global environment brings the bus up once per program
// under the process name "nmstest", starts the client and waits until its subscriptions work.
#ifndef FAKE_NMS_SERVICE_H
#define FAKE_NMS_SERVICE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "nms_client_internal.h"
#include "vyra_om_nms_client.h"

namespace nmstest {

struct Request {
    uint32_t msgId = 0;
    uint32_t msgType = 0;
    std::vector<uint8_t> data;
    std::string recvTask;
};

// Reply to msgId: these bytes (possibly none), or no reply at all (nullopt, the default).
void SetReply(uint32_t msgId, std::optional<std::vector<uint8_t>> reply);
std::vector<Request> Requests(uint32_t msgId = 0);
bool WaitFor(const std::function<bool()> &cond, int ms = 5000);

// Publishes one event of ("omnms", "omRestTask").
void Publish(uint32_t eventId, const std::vector<uint8_t> &data);

// One callback invocation as seen by the recording callbacks.
struct Call {
    uint32_t eventId = 0;
    uint32_t v1 = 0;
    uint32_t v2 = 0;
    bool hasData = false;
    std::vector<uint8_t> data; // the first PeekLen(eventId) bytes behind the pointer
};
// How many bytes the recording callbacks copy from the data pointer of an event.
void SetPeekLen(uint32_t eventId, size_t len);
void RecordGeneral(uint32_t eventId, uint32_t v1, uint32_t v2, void *data);
void RecordWebsocket(uint32_t eventId, uint32_t v1, uint32_t v2, void *data);
std::vector<Call> GeneralCalls(uint32_t eventId = 0);
std::vector<Call> WebsocketCalls(uint32_t eventId = 0);

bool SawLog(const std::string &text);
std::vector<std::string> Logs();

std::vector<uint8_t> Word(uint32_t v);
std::vector<uint8_t> Bytes(size_t n, uint8_t fill = 0);

// Empties requests, replies, recorded calls, logs and both callback tables around each test.
class NmsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace nmstest

#endif
