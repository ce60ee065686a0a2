// The engine's configuration items against the real configuration service on the real bus. The
// service is set up once per process, so each set-up runs in a fresh child.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "mp_config.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_om_config_client.h"
#include "vyra_om_config_server.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_msg.h"
#include "vyra_os_timer.h"
#include "vyra_test_fresh_process.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace {

void WriteFile(const std::filesystem::path &path, const std::string &text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Starts the configuration service of this process with the given items as its defaults.
void StartService(const std::string &items)
{
    const std::string root = vyra::test::MakeTempDir();
    const std::string cfg = root + "/cfg";
    const std::string store = root + "/store";
    WriteFile(cfg + "/om/config_default.xml",
              "<?xml version=\"1.0\"?>\n<ConfigTable version=\"v7\">\n"
              "<cfg name=\"AUDIO.MUTE\"><val>0</val></cfg>\n" +
                  items + "</ConfigTable>\n");
    WriteFile(cfg + "/om/config_capability.xml", "<ConfigCapability><UseDB>true</UseDB></ConfigCapability>");
    std::filesystem::create_directories(store);
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
    ASSERT_EQ(VyraOmCustUtilSetStoragePath(store.c_str(), static_cast<uint32_t>(store.size())), 0u);
    ASSERT_EQ(OsTmrManagerInit(0, 10000, 0), 0);
    ASSERT_EQ(OsMsgInit("sysctrl"), 0u);
    std::thread([] { (void)VyraConfigTaskMain(); }).detach();
    ASSERT_TRUE(vyra::test::WaitFor(
        [] {
            tagVyraOmConfigVal item;
            std::memset(&item, 0, sizeof(item));
            (void)VyraOmConfigcopyStr2Key(&item, "AUDIO.MUTE");
            return VyraOmConfigStringGet(&item) == 0;
        },
        20000));
}

uint32_t InitOnOwnThread()
{
    uint32_t ret = 1;
    std::thread([&ret] { ret = MediaProcessConfigInit(MP_CONFIG_MODULE); }).join();
    return ret;
}

uint32_t MapValue(const char *key)
{
    uint32_t value = 0xDEAD;
    EXPECT_EQ(MediaProcessConfigMapGet(key, &value), 0u) << key;
    return value;
}

const char kItems[] = "<cfg name=\"MediaProcess.sendRateLimit.mode\"><val>2</val></cfg>\n"
                      "<cfg name=\"MediaProcess.sendRateLimit.multiplierFor1S\"><val>150</val></cfg>\n"
                      "<cfg name=\"MediaProcess.sendRateLimit.multiplierFor10Ms\"><val>120</val></cfg>\n";

void ServiceWithItems()
{
    StartService(kItems);
    // As the shipped service entry runs: no map. A save reaches the service, then fails on the map.
    uint32_t value = 0;
    EXPECT_EQ(MediaProcessConfigMapGet(MP_CONFIG_RATE_LIMIT_MODE, &value), 1u);
    EXPECT_EQ(MediaProcessConfigSave(MP_CONFIG_MULTIPLIER_1S, 175), 1u);
    EXPECT_EQ(MediaProcessConfigGetU32(MP_CONFIG_MULTIPLIER_1S, &value), 0u);
    EXPECT_EQ(value, 175u);

    // Started: the items come from the service, the saved one included.
    ASSERT_EQ(InitOnOwnThread(), 0u);
    EXPECT_EQ(MapValue(MP_CONFIG_RATE_LIMIT_MODE), 2u);
    EXPECT_EQ(MapValue(MP_CONFIG_MULTIPLIER_1S), 175u);
    EXPECT_EQ(MapValue(MP_CONFIG_MULTIPLIER_10MS), 120u);
    // Keys are found whatever their letter case.
    EXPECT_EQ(MapValue("MEDIAPROCESS.SENDRATELIMIT.MODE"), 2u);
    EXPECT_EQ(MapValue("mediaprocess.sendratelimit.multiplierfor10ms"), 120u);

    // A save now changes both the service and the map.
    EXPECT_EQ(MediaProcessConfigSave("MediaProcess.sendRateLimit.MODE", 1), 0u);
    EXPECT_EQ(MapValue(MP_CONFIG_RATE_LIMIT_MODE), 1u);
    EXPECT_EQ(MediaProcessConfigGetU32(MP_CONFIG_RATE_LIMIT_MODE, &value), 0u);
    EXPECT_EQ(value, 1u);

    // Five slots: two more keys fit, a sixth does not; unknown keys are neither read nor set.
    EXPECT_EQ(MediaProcessConfigMapAdd("extra.one", 1), 0u);
    EXPECT_EQ(MediaProcessConfigMapAdd("extra.two", 2), 0u);
    EXPECT_EQ(MediaProcessConfigMapAdd("extra.three", 3), 1u);
    EXPECT_EQ(MediaProcessConfigMapGet("extra.three", &value), 1u);
    EXPECT_EQ(MediaProcessConfigMapSet("extra.three", 3), 1u);
    EXPECT_EQ(MediaProcessConfigMapGet(nullptr, &value), 1u);
    EXPECT_EQ(MediaProcessConfigMapGet(MP_CONFIG_RATE_LIMIT_MODE, nullptr), 1u);
    EXPECT_EQ(MediaProcessConfigMapAdd(nullptr, 1), 1u);
    EXPECT_EQ(MediaProcessConfigGetU32(nullptr, &value), 1u);
}

void ServiceWithoutItems()
{
    StartService("");
    uint32_t value = 0;
    EXPECT_EQ(MediaProcessConfigGetU32(MP_CONFIG_RATE_LIMIT_MODE, &value), 1u);
    ASSERT_EQ(InitOnOwnThread(), 0u);
    EXPECT_EQ(MapValue(MP_CONFIG_RATE_LIMIT_MODE), 0u);
    EXPECT_EQ(MapValue(MP_CONFIG_MULTIPLIER_1S), 100u);
    EXPECT_EQ(MapValue(MP_CONFIG_MULTIPLIER_10MS), 100u);
}

TEST(ConfigItems, ServiceWithTheItems)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ServiceWithItems();
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ConfigItems, ServiceWithoutTheItemsGivesDefaults)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ServiceWithoutItems();
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ConfigItems, MapWithoutService)
{
    MediaProcessConfigMapResetForTest();
    const std::string longKey(200, 'k');
    EXPECT_EQ(MediaProcessConfigMapAdd(longKey.c_str(), 1), 1u);
    EXPECT_EQ(MediaProcessConfigMapAdd("a.key", 7), 0u);
    EXPECT_EQ(MapValue("A.KEY"), 7u);
    EXPECT_EQ(MediaProcessConfigMapSet("a.Key", 8), 0u);
    EXPECT_EQ(MapValue("a.key"), 8u);
    MediaProcessConfigMapResetForTest();
}

} // namespace
