#include "test_support.h"
#include "vyra_config_capability.h"
#include "vyra_config_mgr.h"
#include "vyra_os_msg.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

class CheckerRegistryTest : public TempDirTest {};

TEST_F(CheckerRegistryTest, FirstRegistrationWinsAcrossCase)
{
    vyra_config_mgr mgr;
    EXPECT_EQ(mgr.AddChecker("audio.volume", {"procA", "taskA"}), 0);
    EXPECT_TRUE(Logged("configKey [AUDIO.VOLUME] add checker, proc name : [procA]"));
    EXPECT_EQ(mgr.AddChecker("Audio.Volume", {"procB", "taskB"}), 0);
    EXPECT_TRUE(Logged("configKey belongs to some checker, proc name : procA"));
    EXPECT_EQ(mgr.AddChecker("AUDIO.VOLUME", {"procC", "taskC"}), 0);
    ASSERT_EQ(mgr.Checkers().size(), 1u);
    const auto &entry = *mgr.Checkers().begin();
    EXPECT_EQ(entry.first, "AUDIO.VOLUME");
    EXPECT_EQ(entry.second.procName, "procA");
    EXPECT_EQ(entry.second.taskName, "taskA");
    const auto lines = LoggedLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].level, 3);
    EXPECT_EQ(lines[1].level, 1);
}

TEST_F(CheckerRegistryTest, PackageLayout)
{
    uint32_t len = 0;
    void *p = vyra_config_mgr::PackageData("fifteen_chars_x", nullptr, 0, &len);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(len, 16u);
    EXPECT_STREQ(static_cast<char *>(p), "fifteen_chars_x");
    std::free(p);
    EXPECT_EQ(vyra_config_mgr::PackageData("sixteen_chars_xx", nullptr, 0, &len), nullptr);

    tagVyraOmConfigVal items[2];
    std::memset(items, 0, sizeof(items));
    std::strcpy(items[0].key, "A.B");
    std::strcpy(items[1].key, "C");
    p = vyra_config_mgr::PackageData("devm", items, sizeof(items), &len);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(len, 16u + sizeof(items));
    const auto *bytes = static_cast<const uint8_t *>(p);
    for (size_t i = 4; i < 16; ++i) {
        EXPECT_EQ(bytes[i], 0) << "name field is NUL-padded";
    }
    EXPECT_EQ(std::memcmp(bytes + 16, items, sizeof(items)), 0);
    std::free(p);
}

namespace {
std::mutex g_lock;
std::condition_variable g_cv;
bool g_got = false;
uint32_t g_msgId = 0;
uint32_t g_paramNum = 0;
uint32_t g_params[3] = {};
std::string g_data;
std::string g_sender;

int Receive(TagMsgBlock *msg)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_msgId = msg->msgId;
    g_paramNum = msg->paramNum;
    std::memcpy(g_params, msg->params, sizeof(g_params));
    g_data.assign(static_cast<const char *>(msg->data), msg->dataLen);
    g_sender = msg->recvProcName;
    g_got = true;
    g_cv.notify_all();
    return 0;
}
} // namespace

TEST_F(CheckerRegistryTest, WakeUpReachesTheServiceTaskOnTheBus)
{
    ASSERT_EQ(OsMsgInit("omconfig"), 0u);
    ASSERT_EQ(OsMsgRegTask("UPDATE_TASK", 16, Receive), 0u);
    std::thread loop([] { (void)OsMsgTaskRoutineByName("UPDATE_TASK"); });

    const uint32_t params[3] = {7, 8, 9};
    const char payload[] = "batch";
    EXPECT_EQ(vyra_config_mgr::ConfigAsynSendMsgtoThread(0x42, payload, sizeof(payload), params, 3, "UPDATE_TASK"),
              0u);
    {
        std::unique_lock<std::mutex> lock(g_lock);
        ASSERT_TRUE(g_cv.wait_for(lock, std::chrono::seconds(5), [] { return g_got; }));
        EXPECT_EQ(g_msgId, 0x42u);
        EXPECT_EQ(g_paramNum, 3u);
        EXPECT_EQ(g_params[2], 9u);
        EXPECT_EQ(g_data, std::string(payload, sizeof(payload)));
        EXPECT_EQ(g_sender, "omconfig");
        g_got = false;
    }
    // A task name of 16 characters is refused before anything is sent.
    EXPECT_NE(vyra_config_mgr::ConfigAsynSendMsgtoThread(1, nullptr, 0, nullptr, 0, "UPDATE_TASK_LONG"), 0u);
    // More parameter words than a header holds.
    uint32_t many[17] = {};
    EXPECT_NE(vyra_config_mgr::ConfigAsynSendMsgtoThread(1, nullptr, 0, many, 17, "UPDATE_TASK"), 0u);
    {
        std::unique_lock<std::mutex> lock(g_lock);
        EXPECT_FALSE(g_cv.wait_for(lock, std::chrono::milliseconds(100), [] { return g_got; }));
    }
    EXPECT_EQ(OsMsgUnregTask(nullptr, 0, "UPDATE_TASK"), 0u);
    loop.join();
    EXPECT_EQ(OsMsgUninit(), 0u);
}

// Lines of different source files (several of which build one class) carry their own file's base
// name, so storm suppression and readers of the log tell them apart.
TEST_F(CheckerRegistryTest, LinesCarryTheBaseNameOfTheirOwnSourceFile)
{
    vyra_config_mgr mgr;
    ASSERT_EQ(mgr.AddChecker("audio.volume", {"procA", "taskA"}), 0);
    ConfigLogPlatformVersion();
    const auto lines = LoggedLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "configKey [AUDIO.VOLUME] add checker, proc name : [procA]");
    EXPECT_EQ(lines[0].source, "vyra_config_mgr_checker.cpp");
    EXPECT_EQ(lines[1].text, "vyraui platform version is 4.1.0.1");
    EXPECT_EQ(lines[1].source, "vyra_config_capability.cpp");
}
