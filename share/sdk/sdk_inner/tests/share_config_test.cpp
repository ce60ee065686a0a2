// The eight share configuration values against the real configuration service, whose task main
// runs on a thread of this program as the boot runs it, on the real bus.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "corvalink_inner_controller.h"
#include "vyra_om_config_client.h"
#include "vyra_om_config_server.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_msg.h"
#include "vyra_os_timer.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace {

// The position in this array is the numeric id the tests cast to ShareConfigId, so the order must
// match the controller's table.
const char *const kKeys[] = {
    "share.language",           "share.close.button", "share.hide.window",   "share.dataHardAccelerate",
    "share.cursorChoice",       "AUDIO.ULTRASOUND_FIND_SWITCH", "share.show.p2p.card", "share.show.p2p.enable",
};

std::string g_root;
std::thread g_service;

void WriteText(const std::string &path, const std::string &text)
{
    // An ofstream does not create missing folders; without this step the write would fail
    // silently.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

class ConfigServiceEnvironment : public ::testing::Environment {
public:
    // The files, both paths, the timers and the message bus are set up before the thread starts,
    // so the service finds them ready when it first reads its defaults.
    void SetUp() override
    {
        g_root = vyra::test::MakeTempDir("sdkcfg");
        const std::string cfg = g_root + "/cfg";
        const std::string store = g_root + "/store";
        std::string defaults = "<?xml version=\"1.0\"?>\n<ConfigTable version=\"v1\">\n";
        for (const char *key : kKeys) {
            // Each default contains its own key, for example default-share.language, so a read
            // that reaches the wrong key shows up as a wrong value.
            defaults += std::string("<cfg name=\"") + key + "\"><val>default-" + key + "</val></cfg>\n";
        }
        defaults += "</ConfigTable>\n";
        WriteText(cfg + "/om/config_default.xml", defaults);
        WriteText(cfg + "/om/config_capability.xml",
                  "<ConfigCapability><UseDB>true</UseDB><InnerModel>M1</InnerModel></ConfigCapability>");
        std::filesystem::create_directories(store);
        ASSERT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
        ASSERT_EQ(VyraOmCustUtilSetStoragePath(store.c_str(), static_cast<uint32_t>(store.size())), 0u);
        ASSERT_EQ(OsTmrManagerInit(0, 10000, 0), 0);
        ASSERT_EQ(OsMsgInit("sysctrl"), 0u);
        g_service = std::thread([] { (void)VyraConfigTaskMain(); });
    }
    // The bus entry is destroyed before the join, which waits until the service's main function
    // returns. The folder goes last, when that thread can no longer be using it.
    void TearDown() override
    {
        (void)OsMsgDestroy("sysctrl");
        if (g_service.joinable()) {
            g_service.join();
        }
        vyra::test::RemoveTree(g_root);
    }
};
// Registered during static initialisation, before the tests run; googletest takes ownership and
// deletes the object.
[[maybe_unused]] ::testing::Environment *const g_env =
    ::testing::AddGlobalTestEnvironment(new ConfigServiceEnvironment);

// Polls until the language value is no longer empty. A timeout is recorded as a failure, but the
// pointer is still returned and the calling test continues.
CorvalinkInnerController *Inner()
{
    CorvalinkInnerController *inner = CorvalinkInnerController::GetInstance();
    // The service answers once its start-up has read the defaults.
    EXPECT_TRUE(vyra::test::WaitFor([inner] { return !inner->GetShareConfig(SHARE_CONFIG_LANGUAGE).empty(); }, 10000));
    return inner;
}

// Expects untouched defaults, so it has to run before any test that writes a value, such as the
// one below.
TEST(ShareConfig, EveryIdReadsAndWritesItsKey)
{
    CorvalinkInnerController *inner = Inner();
    for (int id = 0; id < 8; ++id) {
        auto cfgId = static_cast<ShareConfigId>(id);
        EXPECT_EQ(inner->GetShareConfig(cfgId), std::string("default-") + kKeys[id]) << id;
        const std::string value = "value-" + std::to_string(id);
        EXPECT_EQ(inner->SetShareConfig(cfgId, value), 0) << id;
        EXPECT_EQ(inner->GetShareConfig(cfgId), value) << id;
        // Under its own key, for every other client of the service.
        tagVyraOmConfigVal item;
        memset(&item, 0, sizeof(item));
        ASSERT_EQ(VyraOmConfigcopyStr2Key(&item, kKeys[id]), 0);
        // Reads through the config client instead of the controller: a controller that used the
        // same wrong key for reading and writing would pass the checks above but fail here.
        ASSERT_EQ(VyraOmConfigStringGet(&item), 0u);
        EXPECT_STREQ(item.value.data, value.c_str());
    }
}

TEST(ShareConfig, IdsOutsideTheTableAreRefused)
{
    CorvalinkInnerController *inner = Inner();
    for (int id : {8, -1}) {
        EXPECT_EQ(inner->GetShareConfig(static_cast<ShareConfigId>(id)), "") << id;
        EXPECT_EQ(inner->SetShareConfig(static_cast<ShareConfigId>(id), "x"), -1) << id;
    }
    // A value the service cannot hold is refused, and the stored one stays.
    EXPECT_EQ(inner->SetShareConfig(SHARE_CONFIG_LANGUAGE, "en"), 0);
    // The 2000-character write must fail as a whole; the read after it would expose a truncated or
    // cleared value in place of en.
    EXPECT_EQ(inner->SetShareConfig(SHARE_CONFIG_LANGUAGE, std::string(2000, 'x')), -1);
    EXPECT_EQ(inner->GetShareConfig(SHARE_CONFIG_LANGUAGE), "en");
}

}  // namespace
