/* A started configuration manager over a small default file, with the bus peers up. */
#ifndef CONFIG_TEST_MANAGER_FIXTURE_H
#define CONFIG_TEST_MANAGER_FIXTURE_H

#include "bus_peers.h"
#include "test_support.h"
#include "vyra_config_capability.h"
#include "vyra_config_mgr.h"

#include <chrono>
#include <string>
#include <thread>

inline std::string OpsDefaultFile(const std::string &version = "v1")
{
    return "<?xml version=\"1.0\"?>\n<ConfigTable version=\"" + version +
           "\">\n"
           "<cfg name=\"audio\"><val>top</val></cfg>\n"
           "<cfg name=\"audio.mute\" range=\"[0,1]\" notify=\"audio\" group=\"snd\"><val>0</val></cfg>\n"
           "<cfg name=\"audio.para\" count=\"3\" range=\"[0,100]\"><val>1</val><val>2</val><val>3</val></cfg>\n"
           "<cfg name=\"video.four\" count=\"4\"><val>a</val><val>b</val><val>c</val><val>d</val></cfg>\n"
           "<cfg name=\"sys.ro\" access=\"RO\"><val>fixed</val></cfg>\n"
           "<cfg name=\"sys.secret\" encrypted=\"true\"><val>pw</val></cfg>\n"
           "<cfg name=\"sys.keep\" reserved=\"true\"><val>k0</val></cfg>\n"
           "<cfg name=\"sys.local\" exportable=\"false\"><val>l0</val></cfg>\n"
           "<cfg name=\"devm.net.port.blocklist\"><val></val></cfg>\n"
           "<cfg name=\"devm.wifi.ap.enable\" range=\"[0,1]\"><val>0</val></cfg>\n"
           "<cfg name=\"devm.wifi.ap.ssid\"><val>ap</val></cfg>\n"
           "<cfg name=\"devm.wifi.ap.password\" encrypted=\"true\"><val></val></cfg>\n"
           "</ConfigTable>\n";
}

class ManagerOpsTest : public ServiceDirsTest {
protected:
    void SetUp() override
    {
        ServiceDirsTest::SetUp();
        peers::Start();
        peers::Clear();
        vyra_config_mgr::SetFlushPauseMsForTest(1);
        WriteFileText(Cfg("om/config_default.xml"), OpsDefaultFile());
        UseDb(true);
    }
    void TearDown() override
    {
        vyra_config_mgr::ResetInstanceForTest();
        ServiceDirsTest::TearDown();
    }
    void UseDb(bool on)
    {
        WriteFileText(Cfg("om/config_capability.xml"), std::string("<ConfigCapability><UseDB>") +
                                                           (on ? "true" : "false") +
                                                           "</UseDB><InnerModel>M1</InnerModel></ConfigCapability>");
        ASSERT_EQ(ConfigReadCapability(), 0);
    }
    vyra_config_mgr &Mgr()
    {
        vyra_config_mgr *mgr = vyra_config_mgr::GetInstance();
        EXPECT_NE(mgr, nullptr);
        EXPECT_TRUE(mgr->ready);
        return *mgr;
    }
    std::string Current(const std::string &key)
    {
        std::string v;
        EXPECT_EQ(Mgr().GetValue(key, v, false), 0) << key;
        return v;
    }
    /* Waits until the stand-in update task has received n wake-ups. */
    bool WaitWakeUps(uint32_t n)
    {
        for (int i = 0; i < 6000 && peers::WakeUps() < n; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return peers::WakeUps() >= n;
    }
    /* Takes every queued batch and stores it, as the update task does. */
    size_t DrainBatches()
    {
        size_t n = 0;
        ConfigUpdateBatch batch;
        while (Mgr().TakeUpdateBatch(batch)) {
            Mgr().ProcessUpdateBatch(batch);
            ++n;
        }
        return n;
    }
};

#endif
