// A stand-in for the login service on the real bus: the tasks "LoginServer" and
// "LoginMultiUser" run real loops on their own threads, keep a copy of every request header
// and its data, and answer synchronous requests in the service's reply shape (18 words, then
// the reply bytes) from what the test set. A global environment brings the bus up once per
// program under the process name "logintest".
#ifndef FAKE_LOGIN_SERVICE_H
#define FAKE_LOGIN_SERVICE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "login_client_internal.h"
#include "vyra_login_client.h"

namespace logintest {

constexpr const char *kProc = "logintest";
constexpr int32_t kConnId = 7;

struct Request {
    uint32_t msgId = 0;
    uint32_t msgType = 0;
    std::string task;
    uint32_t paramNum = 0;
    uint32_t params[OS_MSG_PARAM_NUM] = {};
    std::vector<uint8_t> data;
};

struct Reply {
    Reply(uint32_t paramNum_ = 0, std::vector<uint32_t> params_ = {}, uint32_t retCode_ = 0,
          std::vector<uint8_t> bytes_ = {}, int32_t lengthDelta_ = 0)
        : paramNum(paramNum_), params(std::move(params_)), retCode(retCode_), bytes(std::move(bytes_)),
          lengthDelta(lengthDelta_)
    {
    }
    uint32_t paramNum = 0;
    std::vector<uint32_t> params; // reply words 1..15
    uint32_t retCode = 0;
    std::vector<uint8_t> bytes;
    int32_t lengthDelta = 0;      // added to the length word (beyond or short of the bytes)
};

// The reply bytes of a synchronous request: the 72-byte head and bytes (Reply), raw bytes, or
// nothing at all (nullopt). The default for every id is an empty Reply; the handshake (id 0)
// answers with the connection id unless set otherwise.
void SetReply(uint32_t msgId, const Reply &reply);
void SetRawReply(uint32_t msgId, std::optional<std::vector<uint8_t>> raw);
// The handshake requests to leave unanswered before the first answer.
void DropHandshakes(int n);

std::vector<Request> Requests(uint32_t msgId = 0xFFFFFFFFu);
void ClearRequests();
bool WaitFor(const std::function<bool()> &cond, int ms = 5000);

// Takes the task "LoginServer" off the bus (a service that is not there) and back.
void StopServer();
void StartServer();

// The service's own messages to the client.
uint32_t Notify(uint32_t event, const std::vector<uint8_t> &data);
void PublishProcessEvent(uint32_t eventId);

// A recording callback (its calls with up to 8 data bytes) and the pauses of the handshake.
struct Call {
    uint32_t event;
    bool hasData;
    std::vector<uint8_t> data;
};
int Record(uint32_t event, void *data);
std::vector<Call> Calls();
std::vector<uint32_t> Pauses();

bool SawLog(const std::string &text);
std::vector<std::string> Logs();

std::string Text(const std::vector<uint8_t> &bytes, size_t off, size_t len);

// Clears requests, replies, calls, pauses, logs and callbacks; the client starts unconnected.
class LoginTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Initialises with the recording callback against the stand-in: connection id kConnId.
    void Connect();
};

}  // namespace logintest

#endif
