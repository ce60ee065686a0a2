// A service that cannot start still reports to the boot, with the value 1.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "plog_test_env.h"
#include "vyra_os_msg.h"
#include "vyra_os_sysctrl.h"

using namespace plogtest;

namespace {

// Plays the boot's side of the bus on a second thread, runs the service with its configuration
// removed and checks the one notice it sends, with the handler raising this counter last so that
// name and flag are complete once it is seen.
std::atomic<int> g_notices{0};
// Starts at a value other than the expected 1, so a missing notice cannot pass.
std::atomic<uint32_t> g_flag{99};
char g_name[16];

int SysctrlHandler(TagMsgBlock *msg)
{
    if (msg->msgId == OS_MSG_SERVICE_CREATED && msg->dataLen >= sizeof(OsServiceInfo)) {
        const auto *info = static_cast<const OsServiceInfo *>(msg->data);
        memcpy(g_name, info->instName, sizeof(g_name));
        g_flag = info->flag;
        g_notices++;
    }
    return 0;
}

TEST(StartFailTest, MissingConfigurationStillNotifiesTheBoot)
{
    (void)AppDir();
    unlink((CfgDir() + "/om/log_config.xml").c_str());
    ASSERT_EQ(OsMsgInit(OS_SYSCTRL_NAME), 0u);
    ASSERT_EQ(OsMsgRegTask(OS_SYSCTRL_NAME, 0, SysctrlHandler), 0u);
    std::thread loop([] { (void)OsMsgTaskRoutineByName(OS_SYSCTRL_NAME); });
    // The task returns 0 even though start-up failed; the failure shows in the notice's flag and
    // the log.
    EXPECT_EQ(VyraLogTaskMain(), 0u);
    for (int i = 0; i < 500 && g_notices.load() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(g_notices.load(), 1);
    EXPECT_EQ(g_flag.load(), 1u);
    EXPECT_STREQ(g_name, "omlog");
    EXPECT_TRUE(HasLine("GetLogCfgFromXml fail"));
    EXPECT_TRUE(HasLine("PlogTaskMain fail = 1"));
    (void)OsMsgUninit();
    loop.join();
}

}  // namespace
