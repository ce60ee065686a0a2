// The media-process service started as the system starts it: the boot reads a signed boot list,
// loads the service library by name and runs its entry, which reports the service up; then the
// real client drives it over the boot's bus (named "sysctrl", not after the service), so every
// request takes the loop-back path and is answered all the same. The engine the client calls
// directly is the one the service runs: both load the one engine library of the process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "boot_fixture.h"
#include "vyra_mediaprocess_client.h"
#include "vyra_os_log.h"
#include "vyra_os_msg.h"
#include "vyra_os_queue.h"
#include "vyra_os_sysctrl_boot.h"
#include "vyra_os_tombstone.h"
#include "vyra_os_verify_signature.h"
#include "vyra_test_fresh_process.h"
#include "vyra_test_paths.h"
#include "vyra_test_shm.h"
#include "vyra_test_wait.h"

namespace {

void NoNotice(uint32_t, uint32_t, void *) {}

void BootAndDrive()
{
    boottest::BootEnv env;
    env.WriteSignedList("MediaProcess libvyra_mediaprocess_proc_server VyraMediaProcessTaskMain 1 0\n");

    // The boot waits up to 10 s for the service's up-notice.
    ASSERT_EQ(env.Boot(), 0u);
    char proc[OS_MSG_NAME_LEN] = {};
    ASSERT_EQ(OsMsgGetProcName(proc, sizeof(proc)), 0u);
    EXPECT_STREQ(proc, "sysctrl");

    // The media-control side's queue map, then every kind of request through the real client.
    const std::string prefix = "mpbt" + std::to_string(getpid());
    const char *map = OsShmAdvancedQueueServerInit(prefix.c_str());
    ASSERT_NE(map, nullptr);
    // The service reports itself up once it has started its request task, which registers on its
    // own thread: until it has, a request finds no task and fails at once.
    ASSERT_TRUE(vyra::test::WaitFor([map] { return VyraMediaProcessInitialize(0, map, NoNotice) == 0u; }, 30000));
    uint32_t pool = 0;
    ASSERT_EQ(VyraMediaProcessBuffCreateQueue(0, &pool, 300), 0u);
    uint32_t user = 0;
    ASSERT_EQ(VyraMediaProcessInitUser(0, &user), 0u);
    EXPECT_EQ(user, 1u);
    const uint32_t video = 0x10100;
    ASSERT_EQ(VyraMediaProcessAddStrmToUser(user, video), 0u);
    MediaProcessChannelParam p{};
    p.payload = 96;
    p.sample = 90000;
    std::strcpy(p.local.rtpAddr, "127.0.0.1");
    std::strcpy(p.local.rtcpAddr, "127.0.0.1");
    p.local.rtpPort = 31000;
    p.local.rtcpPort = 31001;
    p.local.portRangeMin = 31000;
    p.local.portRangeMax = 31200;
    std::strcpy(p.remote.rtpAddr, "127.0.0.1");
    std::strcpy(p.remote.rtcpAddr, "127.0.0.1");
    p.remote.rtpPort = 31300;
    p.remote.rtcpPort = 31301;
    EXPECT_EQ(VyraMediaProcessConfigParameter(video, &p), 0u);
    EXPECT_EQ(p.local.rtcpPort, p.local.rtpPort + 1);
    EXPECT_EQ(p.jitterbufferMs, 2000u);
    uint8_t stats[MEDIAPROCESS_STATISTICS_LEN];
    EXPECT_EQ(VyraMediaProcessGetStatistics(video, stats), 0u);
    EXPECT_EQ(VyraMediaProcessPliFeedBack(video), 0u);
    MediaProcessUserParam up{};
    EXPECT_EQ(VyraMediaProcessSetUserParam(user, &up), 0u);
    MediaProcessAddr addr{};
    std::strcpy(addr.rtpAddr, "127.0.0.1");
    MediaProcessAddr bound{};
    EXPECT_EQ(VyraMediaProcessRequestLocalAddress(&addr, &bound), 0u);
    EXPECT_NE(bound.rtpPort, 0u);
    EXPECT_EQ(VyraMediaProcessFreeLocalAddress(&bound), 0u);
    EXPECT_EQ(VyraMediaProcessEnableStrm(video), 0u);
    EXPECT_EQ(VyraMediaProcessDisableStrm(video), 0u);
    EXPECT_EQ(VyraMediaProcessDelStrm(video), 0u);
    EXPECT_EQ(VyraMediaProcessDeInitStrmUser(user), 0u);
    EXPECT_EQ(VyraMediaProcessBuffFreeQueue(pool), 0u);

    (void)OsMsgUnregTask(nullptr, 0, MEDIAPROCESS_CLIENT_TASK_NAME);
    (void)OsShmAdvancedQueueDeinit(nullptr);
    vyratest::UnlinkShmWithPrefix(prefix);
}

TEST(MediaProcessServiceBoot, ASignedBootListStartsTheServiceAndTheRealClientIsAnswered)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            BootAndDrive();
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
