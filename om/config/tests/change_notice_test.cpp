// The registry of announced modules and the change notices sent to them over the bus.
#include "manager_fixture.h"

#include "vyra_config_notify.h"

#include <cstring>

namespace {
ConfigModuleInfo Module(const char *name, const char *proc, const char *task)
{
    ConfigModuleInfo m;
    std::memset(&m, 0, sizeof(m));
    std::strncpy(m.name, name, sizeof(m.name) - 1);
    std::strncpy(m.procName, proc, sizeof(m.procName) - 1);
    std::strncpy(m.taskName, task, sizeof(m.taskName) - 1);
    return m;
}

std::string Key(const ConfigIndexedRecord &r)
{
    return std::string(r.item.key, r.item.keyLen);
}
} // namespace

class ChangeNoticeTest : public ManagerOpsTest {
protected:
    void SetUp() override
    {
        ManagerOpsTest::SetUp();
        config_notify::ClearRegistry();
    }
};

TEST_F(ChangeNoticeTest, FirstRegistrationOfANameHoldsAcrossCase)
{
    config_notify::Register(Module("audio", "procA", "T1"));
    config_notify::Register(Module("AUDIO", "procB", "T2"));
    auto reg = config_notify::Registry();
    ASSERT_EQ(reg.size(), 1u);
    EXPECT_STREQ(reg["AUDIO"].taskName, "T1");
    // The same process announcing again moves the module to its new task.
    config_notify::Register(Module("Audio", "procA", "T3"));
    EXPECT_STREQ(config_notify::Registry()["AUDIO"].taskName, "T3");
    EXPECT_EQ(config_notify::ModuleOfProc("procA"), "AUDIO");
    EXPECT_EQ(config_notify::ModuleOfProc("nobody"), "");
}

TEST_F(ChangeNoticeTest, SingleWriteNotifiesEveryWatcherButTheSender)
{
    config_notify::Register(Module("AUDIO", "cfgops", peers::kModuleTaskA));
    config_notify::Register(Module("WEB", "cfgops", peers::kModuleTaskB));
    const std::string key = "AUDIO.PARA.1";
    // The writer's own module is left out.
    ASSERT_EQ(config_notify::Notify(Mgr(), &key, "5", {"AUDIO", "WEB"}, "AUDIO"), 0);
    ASSERT_TRUE(peers::WaitNotices(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    auto notices = peers::Notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].task, peers::kModuleTaskB);
    EXPECT_EQ(notices[0].package, "WEB");
    ASSERT_EQ(notices[0].records.size(), 1u);
    EXPECT_EQ(Key(notices[0].records[0]), "AUDIO.PARA");
    EXPECT_EQ(notices[0].records[0].index, 1u);
    EXPECT_STREQ(notices[0].records[0].item.value.data, "5");
    EXPECT_EQ(notices[0].records[0].item.value.len, 1u);

    // A writer without a module: everybody hears; an unregistered watcher is skipped with the
    // registry logged.
    peers::Clear();
    const std::string plain = "AUDIO.MUTE";
    ASSERT_EQ(config_notify::Notify(Mgr(), &plain, "1", {"AUDIO", "NMS", "WEB"}, ""), 0);
    ASSERT_TRUE(peers::WaitNotices(2));
    EXPECT_TRUE(Logged("cannot find the module: NMS"));
    EXPECT_TRUE(Logged("cfg [AUDIO.MUTE] changes, notify [AUDIO, WEB]"));
    for (const auto &n : peers::Notices()) {
        EXPECT_EQ(n.records[0].index, 255u);
    }
}

TEST_F(ChangeNoticeTest, SevenNoticesAreLoggedFiveAtATime)
{
    const char *names[] = {"AI", "CERT", "IOM", "NMS", "SNMP", "UI", "WEB"};
    for (const char *n : names) {
        config_notify::Register(Module(n, "cfgops", peers::kModuleTaskA));
    }
    const std::string key = "AUDIO.MUTE";
    ASSERT_EQ(config_notify::Notify(Mgr(), &key, "1", std::vector<std::string>(std::begin(names), std::end(names)), ""),
              0);
    ASSERT_TRUE(peers::WaitNotices(7));
    EXPECT_TRUE(Logged("cfg [AUDIO.MUTE] changes, notify [AI, CERT, IOM, NMS, SNMP]"));
    EXPECT_TRUE(Logged("cfg [AUDIO.MUTE] changes, notify [UI, WEB]"));
}

TEST_F(ChangeNoticeTest, ListsGoOnePackagePerModule)
{
    config_notify::Register(Module("AUDIO", "cfgops", peers::kModuleTaskA));
    config_notify::Register(Module("WEB", "cfgops", peers::kModuleTaskB));
    ConfigNotifyMap lists;
    lists["AUDIO"] = {{"AUDIO.MUTE", "1"}, {"AUDIO.PARA.2", "9"}};
    lists["WEB"] = {{"AUDIO.MUTE", "1"}};
    ASSERT_EQ(config_notify::NotifyLists(Mgr(), lists, "WEB"), 0);
    ASSERT_TRUE(peers::WaitNotices(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    auto notices = peers::Notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].package, "AUDIO");
    ASSERT_EQ(notices[0].records.size(), 2u);
    EXPECT_EQ(Key(notices[0].records[1]), "AUDIO.PARA");
    EXPECT_EQ(notices[0].records[1].index, 2u);
    EXPECT_TRUE(Logged("Notify cfgops of config change[AUDIO.MUTE,AUDIO.PARA.2]"));

    // A key that names no value ends the pass for the modules after it.
    peers::Clear();
    lists.clear();
    lists["AUDIO"] = {{"NO.SUCH.KEY", "1"}};
    lists["WEB"] = {{"AUDIO.MUTE", "1"}};
    EXPECT_EQ(config_notify::NotifyLists(Mgr(), lists, ""), 15);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(peers::Notices().empty());
}
