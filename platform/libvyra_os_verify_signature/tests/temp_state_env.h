// Keeps a test program's local log and state files inside a temporary directory. A child
// process that ends with _Exit removes it with RemoveStateDir first.
#ifndef VYRA_TEST_TEMP_STATE_ENV_H
#define VYRA_TEST_TEMP_STATE_ENV_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "vyra_os_log.h"
#include "vyra_test_temp_dir.h"

namespace tempstate {

inline std::string &StateDir()
{
    static std::string dir;
    return dir;
}

// Stops the local log's writer (which would create its directory again) and removes dir.
inline void StopLogAndRemove(const std::string &dir)
{
    OsLogRecordSwitch(0);
    vyra::test::RemoveTree(dir);
}

inline void RemoveStateDir()
{
    if (!StateDir().empty()) {
        StopLogAndRemove(StateDir());
        StateDir().clear();
    }
}

class TempStateEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        std::string templ = vyra::test::MakeTempDir("vyra_state");
        if (templ.empty()) {
            return;
        }
        StateDir() = templ;
        setenv("XDG_STATE_HOME", templ.c_str(), 1);
        (void)OsSetLogPath(templ.c_str(), static_cast<uint32_t>(templ.size()));
    }
    void TearDown() override { RemoveStateDir(); }
};

[[maybe_unused]] inline ::testing::Environment *const g_tempStateEnvironment =
    ::testing::AddGlobalTestEnvironment(new TempStateEnvironment);

} // namespace tempstate

#endif // VYRA_TEST_TEMP_STATE_ENV_H
