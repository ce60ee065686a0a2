// A stand-in for the configuration service on the real bus: the task "MSG_TASK" runs a real
// loop on its own thread, keeps a copy of every request (large payloads read through their
// shared-memory block) and answers with the reply shapes of the configuration protocol from a
// small store the tests fill. A global test environment brings the bus up once per program
// under the process name "cfgtest", with the client's diagnostics collected.
#ifndef FAKE_CONFIG_SERVICE_H
#define FAKE_CONFIG_SERVICE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config_client_internal.h"
#include "vyra_om_config_client.h"
#include "vyra_test_wait.h"

namespace cfgtest {

constexpr const char *kProc = "cfgtest";

struct Request {
    uint32_t msgId = 0;
    uint32_t paramNum = 0;
    uint32_t rawLen = 0;          // dataLen of the header as received
    std::vector<uint8_t> payload; // the payload (read from the block for large ones)
    std::string sendProc;
    std::string sendTask;
};

// The store the service answers from.
void SetValue(const std::string &key, const std::string &value);
void SetDefault(const std::string &key, const std::string &value);
void SetInstances(const std::string &baseKey, const std::vector<std::string> &values);
void SetIndexed(const std::string &key, const std::vector<ConfigIndexedRecord> &records);
void SetAttribute(const std::string &key, const ConfigAttribute &attribute);
void SetExportText(const std::string &text);
void SetImportErr(const std::string &text);
std::string CurrentValue(const std::string &key);
// Status of the writes and commands of msgId (default 0).
void SetStatus(uint32_t msgId, uint32_t status);
// Replaces the reply to msgId: these bytes (possibly none), or no reply at all (nullopt).
void SetRawReply(uint32_t msgId, std::optional<std::vector<uint8_t>> reply);
void Reset();

std::vector<Request> Requests(uint32_t msgId = 0);
bool WaitForRequests(uint32_t msgId, size_t n, int ms = 5000);
using vyra::test::WaitFor;

// Diagnostics of the client seen so far.
bool SawLog(const std::string &text);
void ClearLogs();

// Builders.
tagVyraOmConfigVal Item(const std::string &key, const std::string &value = "");
ConfigIndexedRecord Indexed(const std::string &key, const std::string &value, uint8_t index);
ConfigKeyRecord KeyRecord(const std::string &key);

// The service's own messages. A change notice to (proc, "ConfigClient") carrying the records
// in a package named moduleName; the bus's result.
uint32_t SendNotice(const std::string &moduleName, const std::vector<ConfigIndexedRecord> &records,
                    const std::string &proc = kProc);
uint32_t SendNoticeRaw(const std::vector<uint8_t> &payload, const std::string &proc = kProc);
// A value check to (proc, "ConfigChecker"): the bus's result; the answer (or none) in *answer.
uint32_t SendCheckRaw(const std::vector<uint8_t> &payload, std::optional<uint32_t> *answer,
                      const std::string &proc = kProc);
std::vector<uint8_t> CheckPayload(const std::string &procName, const std::vector<tagVyraOmConfigVal> &items);

// Resets the store, the requests and the diagnostics around each test.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace cfgtest

#endif
