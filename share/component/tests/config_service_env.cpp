/*
 * Runs the configuration service on a thread of the test program, so that tests read and write
 * real keys. The first StartConfigService call fills a temporary folder with the defaults, points
 * the service at it, brings up the timers and the message bus, starts the thread and waits until a
 * key can be read. Later calls only report that first outcome. A global test environment stops the
 * thread and removes the folder after the tests.
 */
#include "config_service_env.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "vyra_om_config_client.h"
#include "vyra_om_config_server.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_msg.h"
#include "vyra_os_timer.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace vyra {
namespace test {
namespace {

const char kDefaults[] = "<?xml version=\"1.0\"?>\n<ConfigTable version=\"v1\">\n"
                         "<cfg name=\"share.language\"><val>0</val></cfg>\n"
                         "<cfg name=\"share.close.button\"><val>0</val></cfg>\n"
                         "<cfg name=\"share.hide.window\"><val>1</val></cfg>\n"
                         "<cfg name=\"share.dataHardAccelerate\"><val>1</val></cfg>\n"
                         "<cfg name=\"share.cursorChoice\"><val>0</val></cfg>\n"
                         "<cfg name=\"AUDIO.ULTRASOUND_FIND_SWITCH\"><val>0</val></cfg>\n"
                         "<cfg name=\"share.show.p2p.card\"><val>0</val></cfg>\n"
                         "<cfg name=\"share.show.p2p.enable\"><val>0</val></cfg>\n"
                         "</ConfigTable>\n";

std::string g_root;
std::thread *g_service = nullptr;

class ServiceCleanup : public ::testing::Environment {
public:
    void TearDown() override
    {
        // The bus goes before the join, as nothing else here tells VyraConfigTaskMain to return;
        // the folder goes last, when the service no longer uses it.
        if (g_service != nullptr && g_service->joinable()) {
            (void)OsMsgDestroy("sysctrl");
            g_service->join();
        }
        RemoveTree(g_root);
    }
};
// Registered while statics are set up, before the tests run; the test framework owns the object
// and deletes it.
[[maybe_unused]] ::testing::Environment *const g_cleanup = ::testing::AddGlobalTestEnvironment(new ServiceCleanup);

void WriteFile(const std::filesystem::path &path, const std::string &text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

} // namespace

void StartConfigService()
{
    // The static runs the set-up once. A failed start is remembered as false, so a later caller
    // fails at once instead of waiting again.
    static const bool started = [] {
        g_root = MakeTempDir("share_component_cfgsvc");
        const std::string cfg = g_root + "/cfg";
        const std::string store = g_root + "/store";
        WriteFile(cfg + "/om/config_default.xml", kDefaults);
        WriteFile(cfg + "/om/config_capability.xml", "<ConfigCapability><UseDB>true</UseDB></ConfigCapability>");
        std::filesystem::create_directories(store);
        EXPECT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
        EXPECT_EQ(VyraOmCustUtilSetStoragePath(store.c_str(), static_cast<uint32_t>(store.size())), 0u);
        EXPECT_EQ(OsTmrManagerInit(0, 10000, 0), 0);
        EXPECT_EQ(OsMsgInit("sysctrl"), 0u);
        g_service = new std::thread([] { (void)VyraConfigTaskMain(); });
        const bool up = WaitFor(
            [] {
                tagVyraOmConfigVal item;
                std::memset(&item, 0, sizeof(item));
                std::strcpy(item.key, "share.language");
                // The length of "share.language" without its closing NUL.
                item.keyLen = 14;
                return VyraOmConfigStringGet(&item) == 0;
            },
            20000);
        EXPECT_TRUE(up);
        return up;
    }();
    ASSERT_TRUE(started);
}

} // namespace test
} // namespace vyra
