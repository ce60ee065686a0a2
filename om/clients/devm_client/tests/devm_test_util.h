// Shared helpers of the device-management client tests: the real bus brought up once per
// process, a capture of the library's log lines, a recorder of notifications and small
// fixture trees on disk.
#ifndef DEVM_TEST_UTIL_H
#define DEVM_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devm_client_internal.h"
#include "devm_roots.h"
#include "vyra_om_devm_client.h"

namespace devmtest {

// Polls cond every 2 ms for at most ms milliseconds.
bool WaitFor(const std::function<bool()> &cond, int ms = 5000);

// ---- Log capture -----------------------------------------------------------------------------
void StartLogCapture();
void StopLogCapture();
// Lines captured so far that contain text.
int LogCount(const std::string &text);
std::vector<std::string> Logs();

// ---- Notifications ------------------------------------------------------------------------------
struct Notice {
    uint32_t cbId;
    uint32_t p1;
    uint32_t p2;
    bool hasData;
    VyraOmDevmNetworkAdapterInfo adapter; // copied from a network-change notice with an address
    uint32_t word;                        // first data word of other notices
};
void RecordNotice(uint32_t cbId, uint32_t p1, uint32_t p2, void *data);
std::vector<Notice> Notices();
size_t NoticeCount();
void ClearNotices();

// ---- Fixture trees -----------------------------------------------------------------------------------
class TempTree {
public:
    TempTree();
    ~TempTree();
    const std::string &Root() const { return root_; }
    // Writes a file (creating its folders) under the root.
    void Write(const std::string &relative, const std::string &text) const;
    void WriteBytes(const std::string &relative, const std::vector<uint8_t> &bytes) const;
    void MakeDir(const std::string &relative) const;

private:
    std::string root_;
};

// ---- The bus ---------------------------------------------------------------------------------------------
// Starts the bus once for the process (it stays up until the process ends).
void EnsureBus();

// A task on the bus with its own loop thread, answering through a closure.
class FakeTask {
public:
    using Handler = std::function<void(TagMsgBlock *)>;
    FakeTask(const std::string &name, Handler fn);
    ~FakeTask();

private:
    std::string name_;
    void *thread_;
};

// Base of tests that touch the client's process-wide state: a clean table, log capture and
// the client stopped before and after.
class DevmTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

} // namespace devmtest

#endif
