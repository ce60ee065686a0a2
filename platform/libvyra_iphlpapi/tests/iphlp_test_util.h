// Shared helpers of the IP helper tests: a private network and mount namespace for the
// process with a fresh interface tree of that namespace, shell commands and fixture trees.
#ifndef IPHLP_TEST_UTIL_H
#define IPHLP_TEST_UTIL_H

#include <gtest/gtest.h>

#include <string>

#include "iphlp_internal.h"
#include "vyra_iphlpapi.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace iphlptest {

// Moves this process into its own network and mount namespace (once) and points the library
// at the interface tree of that namespace. False when this machine does not allow it.
bool EnterPrivateNetwork();

#define REQUIRE_PRIVATE_NETWORK()                                                      \
    do {                                                                               \
        if (!iphlptest::EnterPrivateNetwork()) {                                       \
            GTEST_SKIP() << "no private network namespace here";                       \
        }                                                                              \
    } while (0)

// Runs a shell command quietly; true when it succeeded.
bool Sh(const std::string &cmd);

using vyra::test::WaitFor;

// A fixture interface tree in a temporary directory, removed at the end.
class TempTree {
public:
    const std::string &Root() const { return dir_.path(); }
    // Writes a file under the root, making its folders.
    void Write(const std::string &relative, const std::string &text) const;
    void MakeDir(const std::string &relative) const;

private:
    vyra::test::TempDir dir_;
};

} // namespace iphlptest

#endif
