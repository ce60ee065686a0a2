// The monitor calls accept whatever the services hand them and report success.

#include <gtest/gtest.h>

#include <cstring>

#include "vyra_os_monitor.h"

namespace {

TEST(MonitorCalls, AcceptAnyRecordOrName)
{
    OsMonitorProInfo info;
    std::memset(&info, 0, sizeof(info));
    std::strcpy(info.procName, "omconfig");
    info.timeoutMs = 20;
    const char *names[] = {"omconfig", "", nullptr, "a-name-much-longer-than-sixteen-characters"};

    EXPECT_EQ(OsMonitorProReg(&info), 0u);
    EXPECT_EQ(OsMonitorProReg(nullptr), 0u);
    for (const char *name : names) {
        EXPECT_EQ(OsMonitorProActivate(name), 0u);
        EXPECT_EQ(OsMonitorProUnreg(name), 0u);
    }
}

}  // namespace
