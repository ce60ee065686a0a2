// The small calls around the boot: the created-notice handling and the monotonic time stamp.

#include <gtest/gtest.h>

#include <time.h>

#include <cstring>

#include "vyra_os_sysctrl.h"
#include "vyra_os_sysctrl_boot.h"

namespace {

TEST(BootNotice, MessageWithoutDataIsRefused)
{
    EXPECT_EQ(SysctrlProcCreateNotify(nullptr), OS_SYSCTRL_ERR_PARAM);
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgId = OS_MSG_SERVICE_CREATED;
    EXPECT_EQ(SysctrlProcCreateNotify(&msg), OS_SYSCTRL_ERR_PARAM);
    OsServiceInfo info;
    std::memset(&info, 0, sizeof(info));
    msg.data = &info;
    msg.dataLen = 0;
    EXPECT_EQ(SysctrlProcCreateNotify(&msg), OS_SYSCTRL_ERR_PARAM);
    msg.dataLen = sizeof(info);
    EXPECT_EQ(SysctrlProcCreateNotify(&msg), OS_SYSCTRL_OK);
}

TEST(BootTimestamp, FollowsTheMonotonicClockInMilliseconds)
{
    struct timespec before;
    struct timespec after;
    clock_gettime(CLOCK_MONOTONIC, &before);
    uint64_t stamp = OSGetTimestampMs();
    clock_gettime(CLOCK_MONOTONIC, &after);
    uint64_t low = static_cast<uint64_t>(before.tv_sec) * 1000u + static_cast<uint64_t>(before.tv_nsec) / 1000000u;
    uint64_t high = static_cast<uint64_t>(after.tv_sec) * 1000u + static_cast<uint64_t>(after.tv_nsec) / 1000000u;
    EXPECT_GE(stamp, low);
    EXPECT_LE(stamp, high);
}

TEST(BootLegacyCalls, DoNothingAndReturnZero)
{
    EXPECT_EQ(SysctrlGetPcbInfo(), 0u);
    EXPECT_EQ(SysctrlSignalChildHandle(), 0u);
    EXPECT_EQ(SysctrlServiceTimeout(), 0u);
    EXPECT_EQ(SysctrlStartService(), 0u);
    EXPECT_EQ(SysctrlStopService(), 0u);
    EXPECT_EQ(SysctrlGetProcStat(), 0u);
    EXPECT_EQ(SysctrlReboot(), 0u);
}

} // namespace
