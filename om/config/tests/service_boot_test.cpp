// The configuration service started as the system starts it: the boot reads a signed boot list
// from a temporary configuration directory, loads the service library by name and runs its
// task main; the real configuration client then reads and writes through it.
#include "test_support.h"

#include "signing_util.h"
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
    std::string tmpl = (std::filesystem::temp_directory_path() / "cfgboot_XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    ASSERT_NE(::mkdtemp(buf.data()), nullptr);
    const std::string root = buf.data();
    const std::string cfg = root + "/config";
    const std::string store = root + "/store";
    for (const char *d : {"/config/os", "/config/om", "/store", "/keys", "/log", "/dumps", "/state"}) {
        std::filesystem::create_directories(root + d);
    }
    setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
    setenv(OS_SYSCTRL_LIB_DIR_ENV, CONFIG_SERVICE_LIB_DIR, 1);
    const std::string logDir = root + "/log";
    (void)OsSetLogPath(logDir.c_str(), static_cast<uint32_t>(logDir.size()));
    const std::string dumps = root + "/dumps";
    (void)OsSetTombstonePath(dumps.c_str(), static_cast<unsigned>(dumps.size()));
    signing::Key key = signing::MakeKey(signing::Scheme::kEd25519);
    const std::string keyPath = root + "/keys/boot_pub.pem";
    signing::WritePublicKey(key.get(), keyPath);
    setenv(OS_VERIFY_SIG_KEY_ENV, keyPath.c_str(), 1);

    WriteFileText(cfg + "/om/config_default.xml",
                  "<?xml version=\"1.0\"?><ConfigTable version=\"b1\">"
                  "<cfg name=\"audio.mute\" range=\"[0,1]\"><val>0</val></cfg></ConfigTable>");
    WriteFileText(cfg + "/om/config_capability.xml", "<ConfigCapability><UseDB>true</UseDB></ConfigCapability>");
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
    ASSERT_EQ(VyraOmCustUtilSetStoragePath(store.c_str(), static_cast<uint32_t>(store.size())), 0u);
    signing::WriteSigned(key.get(), signing::Scheme::kEd25519, cfg + "/os/bootfile",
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
