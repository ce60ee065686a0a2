// A stand-in for the log service on the real bus: the tasks "omLogTask" and "omLogInitTask"
// run real loops on their own threads, keep a copy of every message they receive and answer
// synchronous requests with the reply shapes the log service gives. A global test
// environment brings up the bus, the service and the log client once per test program.
// The log client's own test program links the client's objects and defines
// LOGTEST_CLIENT_SEAMS: the client's background threads are then idle, its storm clock is
// under the test's control and its console diagnostics are seen. Other libraries' test
// programs use the shared client through its interface only: the clock is the real one
// (Now and AdvanceClock only move the stand-in's own count) and no diagnostic is seen.
#ifndef FAKE_LOG_SERVICE_H
#define FAKE_LOG_SERVICE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vyra_om_log_client.h"
#include "vyra_test_wait.h"

namespace logtest {

struct Received {
    uint32_t msgId = 0;
    uint32_t msgType = 0;
    std::string recvTask;
    std::vector<uint8_t> data;
};

// Messages received so far with the given id (all ids for 0).
std::vector<Received> Messages(uint32_t msgId = 0);
void ClearMessages();
// Waits (polling, at most ms) until at least n messages of msgId have arrived.
bool WaitForMessages(uint32_t msgId, size_t n, int ms = 5000);
using vyra::test::WaitFor;

// Reply to a synchronous request of msgId: bytes (possibly empty), or none at all.
void SetReply(uint32_t msgId, std::optional<std::vector<uint8_t>> reply);
void ResetReplies();

// Diagnostics of the client seen so far (every level; only with the client's seams).
bool SawDiagnostic(const std::string &text);
void ClearDiagnostics();

// The storm unit's clock (ms).
uint32_t Now();
void AdvanceClock(uint32_t ms);

// The PLogInfo records carried by a record message or by a bulk message.
std::vector<PLogInfo> RecordsOf(const Received &msg);
// Every record of the given log type that arrived (single records and bulk messages).
std::vector<PLogInfo> ArrivedRecords(uint16_t logType);
// Texts of the arrived records of a type.
std::vector<std::string> ArrivedTexts(uint16_t logType);

// Reads a little-endian field of a raw record.
uint32_t U32At(const std::vector<uint8_t> &b, size_t off);
uint16_t U16At(const std::vector<uint8_t> &b, size_t off);

// Sends a record of the same type that passes every filter and waits for it: everything sent
// before it from this thread has then arrived.
void Barrier(uint16_t logType);

// Puts the client back to its start state between tests: fresh storm table, default storm
// parameters, empty module-log cache, default cache size, cleared messages and diagnostics,
// and a clock far past every suppression.
class LogClientTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace logtest

#endif
