// Shared helpers of the certificate client tests: the real bus brought up once per process,
// the client task started once, a capture of the library's log lines, and a fake certificate
// service whose tasks "task_main" and "task_use_cert" answer on the real bus with the reply
// shapes of the service and make real named shared-memory blocks on request.
#ifndef CERT_TEST_UTIL_H
#define CERT_TEST_UTIL_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cert_client_internal.h"
#include "vyra_os_shmem.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_wait.h"

namespace certtest {

constexpr const char *kProcName = "certtest";

using vyra::test::WaitFor;

// Starts the bus once for the process, and the client task once (waiting for its
// subscriptions).
void EnsureBus();
bool EnsureClient();

// ---- Log capture -----------------------------------------------------------------------------
void StartLogCapture();
void StopLogCapture();
int LogCount(const std::string &text);
std::vector<std::string> Logs();
// True when any captured line contains text.
bool LogsContain(const std::string &text);

// ---- Reply builders ------------------------------------------------------------------------------
using Bytes = std::vector<uint8_t>;
Bytes Word(uint32_t v);
Bytes Words(std::initializer_list<uint32_t> words);
// {result, payload length (or lenField when given), 0, payload}
Bytes Block(uint32_t result, const Bytes &payload, std::optional<uint32_t> lenField = std::nullopt);
Bytes Text(const std::string &s, bool withNul = false);
Bytes Concat(std::initializer_list<Bytes> parts);

// ---- The fake certificate service ------------------------------------------------------------------
struct Request {
    std::string task;
    uint32_t msgId = 0;
    uint32_t msgType = 0;
    std::vector<uint32_t> params;
    Bytes data;
    bool viaShm = false;
    std::string shmName; // block named by the request data
    Bytes shmData;       // the block's bytes while the request was handled
};

// nullopt: no answer at all; an empty vector: an answer without data.
using Reply = std::optional<Bytes>;
using Responder = std::function<Reply(const Request &)>;

class FakeCertService {
public:
    FakeCertService();
    ~FakeCertService();
    FakeCertService(const FakeCertService &) = delete;
    FakeCertService &operator=(const FakeCertService &) = delete;

    // Answer of a message id (default: the 12-byte block {0, 0, 0}).
    void On(uint32_t msgId, Responder r);
    // Every request but the block creations (message 24) unless all.
    std::vector<Request> Requests(bool all = false);
    std::vector<Request> RequestsOf(uint32_t msgId);
    // Blocks made on request: (requested name, size, system-wide name).
    struct Made {
        std::string requested;
        uint32_t size;
        std::string name;
    };
    std::vector<Made> Blocks();
    // The bytes of a block made by the service, read through its own mapping, which it keeps
    // until it ends.
    Bytes BlockBytes(const std::string &name);

    // Light mode (benchmarks): nothing is recorded, and a block is released as soon as the
    // request naming it was answered.
    void SetLight(bool on) { light_ = on; }

    // Handles one header (public for the task trampoline).
    void Handle(TagMsgBlock *msg);

private:
    std::mutex mu_;
    std::map<uint32_t, Responder> responders_;
    std::vector<Request> requests_;
    std::vector<Made> made_;
    std::map<std::string, OsShmInfo> blocks_;
    std::unique_ptr<vyra::test::BusTask> tasks_[2];
    bool light_ = false;
};

} // namespace certtest

#endif
