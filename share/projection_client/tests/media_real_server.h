// The real media-control server inside a projection test program: it runs on the program's bus
// with the plug-ins of the test's own library list, which names only the test-only module
// projtest_share_media; the program reaches it through the real media-control client. The
// module's test functions are found by dlsym on the module the server loaded.
#ifndef PROJECTION_MEDIA_REAL_SERVER_H
#define PROJECTION_MEDIA_REAL_SERVER_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "vyra_test_temp_dir.h"

namespace projtest {
namespace realmedia {

// Joins the bus under busName (unless the program has joined it already), starts the server and
// finds the module; stops them after the program's tests.
class Environment : public ::testing::Environment {
public:
    explicit Environment(const char *busName) : bus_(busName) {}
    void SetUp() override;
    void TearDown() override;

private:
    std::string bus_;
    vyra::test::TempDir dir_;
};

// The module's screen-input list from now on.
void SetScreens(const std::string &list);
// The module's record since the last call, one request a line.
std::string TakeCalls();
// The module's answer to a request kind from now on; a null kind forgets every answer and sets
// the local port the channel grants.
void Script(const char *kind, int result, unsigned port);
// An event raised as the module's device of deviceId's type raises it (see the module's header).
int Raise(const char *what, uint32_t deviceId, uint32_t a, uint32_t b, const std::string &text);

}  // namespace realmedia
}  // namespace projtest

#endif
