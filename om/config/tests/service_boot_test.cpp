// The configuration service started as the system starts it: the boot reads a signed boot list
// from a temporary configuration directory, loads the service library by name and runs its
// task main; the real configuration client then reads and writes through it.
#include "test_support.h"

#include "signed_boot_root.h"
#include "vyra_om_config_client.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_log.h"
#include "vyra_os_msg.h"
#include "vyra_os_sysctrl_boot.h"
#include "vyra_os_tombstone.h"
#include "vyra_os_verify_signature.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include "vyra_test_paths.h"

namespace {
tagVyraOmConfigVal Item(const char *key, const char *value)
{
    tagVyraOmConfigVal item;
    std::memset(&item, 0, sizeof(item));
    EXPECT_EQ(VyraOmConfigcopyStr2Key(&item, key), 0);
    EXPECT_EQ(VyraOmConfigcopyStr2Val(&item.value, value), 0);
    return item;
}
} // namespace

TEST(ServiceBoot, BootListStartsTheServiceThatAnswersTheClient)
{
    signing::BootRoot boot = signing::MakeBootRoot("cfgboot_", CONFIG_SERVICE_LIB_DIR);
    ASSERT_TRUE(boot.ok);
    const std::string &root = boot.root;
    const std::string &cfg = boot.cfg;
    const std::string &store = boot.store;

    signing::WriteSmallConfigService(cfg);
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
    ASSERT_EQ(VyraOmCustUtilSetStoragePath(store.c_str(), static_cast<uint32_t>(store.size())), 0u);
    boot.WriteBootList(
                         "omconfig libvyra_om_config_server VyraConfigTaskMain 1 0\n");

    ASSERT_EQ(OsSysctrlSystemBoot(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
    char version[VYRA_OM_CONFIG_VERSION_BUF_MIN] = {};
    ASSERT_EQ(VyraOmConfigGetVersion(version, sizeof(version)), 0u);
    EXPECT_STREQ(version, "4.1.0.1");

    tagVyraOmConfigVal item = Item("audio.mute", "");
    ASSERT_EQ(VyraOmConfigStringGet(&item), 0u);
    EXPECT_STREQ(item.value.data, "0");
    ASSERT_EQ(VyraOmConfigStringSet(Item("audio.mute", "1")), 0u);
    item = Item("audio.mute", "");
    ASSERT_EQ(VyraOmConfigStringGet(&item), 0u);
    EXPECT_STREQ(item.value.data, "1");
    // The update task stores the value (with the service's 100 ms directory-flush pause).
    bool stored = false;
    for (int i = 0; i < 300 && !stored; ++i) {
        stored = RowsOf(store + "/data/db/config.db")["AUDIO.MUTE"] == "1";
        if (!stored) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    EXPECT_TRUE(stored);
    // The service runs until its bus goes away; its threads end before the program does.
    (void)OsMsgDestroy("sysctrl");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    OsLogRecordSwitch(0);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}
