// The inspection service started as the system starts it: the boot reads a signed boot list
// from a temporary configuration directory, loads the service library by name and runs its
// task main; the real inspection client then runs the service's built-in item.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "signed_boot_root.h"
#include "vyra_om_cust_util.h"
#include "vyra_om_inspect_client.h"
#include "vyra_os_log.h"
#include "vyra_os_msg.h"
#include "vyra_os_sysctrl_boot.h"
#include "vyra_os_tombstone.h"
#include "vyra_os_verify_signature.h"
#include "vyra_test_paths.h"

TEST(InspectServiceBoot, BootListStartsTheServiceThatRunsItsItem)
{
    signing::BootRoot boot = signing::MakeBootRoot("inspboot_", INSPECT_SERVICE_LIB_DIR);
    ASSERT_TRUE(boot.ok);
    const std::string &root = boot.root;
    const std::string &cfg = boot.cfg;
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
    boot.WriteBootList(
                         "ominspect libvyra_om_inspect_server VyraInspectTaskMain 1 0\n");

    ASSERT_EQ(OsSysctrlSystemBoot(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
    ASSERT_EQ(VyraOmInspectClientInit("inspboot", 8u), 0);
    const char text[] = "{\"name\":\"vyra_om_get_log_dir\"}";
    InspectItemInfo item;
    std::memset(&item, 0, sizeof(item));
    item.param = text;
    item.paramLen = sizeof(text);
    InspectItemResult result;
    std::memset(&result, 0, sizeof(result));
    // The item registers itself once the service's task runs: asked before, it is not supported;
    // while this program's and the service's starts of the one client of the process meet, its
    // run may not reach the client task yet.
    bool answered = false;
    for (int i = 0; i < 500 && !answered; ++i) {
        ASSERT_EQ(VyraOmInspectSyncRequest(&item, &result), 0);
        answered = std::strcmp(result.result, "success") == 0;
        if (!answered) {
            EXPECT_TRUE(std::strcmp(result.detail, "no support") == 0 || std::strcmp(result.detail, "run err") == 0)
                << result.detail;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ASSERT_TRUE(answered);
    EXPECT_STREQ(result.itemName, "vyra_om_get_log_dir");
    EXPECT_STREQ(result.detail, "/var/log/com.tarvek.corvalink");
    // The run is over and its result kept: the item is no longer idle.
    EXPECT_EQ(VyraOmInspectGetServerState("vyra_om_get_log_dir", 20u), 0);

    (void)OsMsgDestroy("sysctrl");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    OsLogRecordSwitch(0);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}
