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

namespace {
ConfigIndexedRecord Rec(const std::string &key)
{
    ConfigIndexedRecord r;
    std::memset(&r, 0, sizeof(r));
    std::strncpy(r.item.key, key.c_str(), sizeof(r.item.key) - 1);
    r.item.keyLen = static_cast<uint8_t>(key.size());
    return r;
}

struct SplitCase {
    const char *what;
    std::vector<std::pair<std::string, size_t>> runs; // key, consecutive records of it
    std::vector<size_t> packages;                     // records per package
};

// A default file with one item of 300 values and 501 items of one value, all told to AUDIO.
std::string BigDefaultFile()
{
    std::string text = "<?xml version=\"1.0\"?>\n<ConfigTable version=\"v1\">\n"
                       "<cfg name=\"big.list\" count=\"300\" notify=\"audio\">";
    for (int i = 0; i < 300; ++i) {
        text += "<val>d" + std::to_string(i) + "</val>";
    }
    text += "</cfg>\n";
    for (int i = 0; i < 501; ++i) {
        text += "<cfg name=\"many.k" + std::to_string(i) + "\" notify=\"audio\"><val>0</val></cfg>\n";
    }
    return text + "</ConfigTable>\n";
}

// Waits until the peers have received n records in all.
bool WaitRecords(size_t n)
{
    for (int i = 0; i < 600; ++i) {
        size_t total = 0;
        for (const auto &notice : peers::Notices()) {
            total += notice.records.size();
        }
        if (total >= n) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}
} // namespace

TEST(NoticePackages, SplitWithinTheClientsLimits)
{
    const SplitCase cases[] = {
        {"nothing", {}, {}},
        {"501 keys", {{"K", 0}}, {500, 1}}, // filled below: 501 distinct keys
        {"256 of one key", {{"A", 256}}, {255, 1}},
        {"255 of one key and another", {{"A", 255}, {"B", 1}}, {256}},
        {"two keys of 300", {{"A", 300}, {"B", 300}}, {255, 300, 45}},
        {"500 then one key more", {{"A", 250}, {"B", 250}, {"C", 3}}, {500, 3}},
    };
    for (const SplitCase &c : cases) {
        std::vector<ConfigIndexedRecord> records;
        if (std::string(c.what) == "501 keys") {
            for (int i = 0; i < 501; ++i) {
                records.push_back(Rec("K" + std::to_string(i)));
            }
        }
        for (const auto &run : c.runs) {
            for (size_t i = 0; i < run.second; ++i) {
                records.push_back(Rec(run.first));
            }
        }
        auto packages = config_notify::SplitPackages(records.data(), records.size());
        std::vector<size_t> sizes;
        size_t next = 0;
        for (const auto &p : packages) {
            EXPECT_EQ(p.first, next) << c.what; // in order, nothing left out
            next += p.second;
            sizes.push_back(p.second);
        }
        EXPECT_EQ(next, records.size()) << c.what;
        EXPECT_EQ(sizes, c.packages) << c.what;
        // Every package passes the client's own grouping.
        for (const auto &p : packages) {
            ConfigCollections *out = nullptr;
            EXPECT_EQ(Index2collections(records.data() + p.first, static_cast<uint32_t>(p.second), &out), 0u)
                << c.what;
            VyraOmConfigFreeCollections(out);
        }
    }
}

TEST_F(ChangeNoticeTest, ValuesPastIndex254AreNamedByTheirFullKey)
{
    WriteFileText(Cfg("om/config_default.xml"), BigDefaultFile());
    const struct {
        const char *key;
        const char *recordKey;
        uint8_t index;
    } cases[] = {{"big.list.0", "BIG.LIST", 0},         {"BIG.LIST.254", "BIG.LIST", 254},
                 {"big.list.255", "BIG.LIST.255", 255}, {"big.list.256", "BIG.LIST.256", 255},
                 {"big.list.299", "BIG.LIST.299", 255}, {"many.k7", "MANY.K7", 255}};
    for (const auto &c : cases) {
        ConfigIndexedRecord r;
        ASSERT_EQ(config_notify::Item2Index(Mgr(), r, c.key, "x"), 0) << c.key;
        EXPECT_EQ(Key(r), c.recordKey) << c.key;
        EXPECT_EQ(r.index, c.index) << c.key;
    }
    // Through a real import, every one of the 300 values reaches the watcher, each under a name
    // that is its own.
    config_notify::Register(Module("AUDIO", "cfgops", peers::kModuleTaskA));
    std::string text = "<?xml version=\"1.0\"?>\n<ConfigTable version=\"v1\">\n"
                       "<cfg name=\"big.list\" count=\"300\">";
    for (int i = 0; i < 300; ++i) {
        text += "<val>n" + std::to_string(i) + "</val>";
    }
    text += "</cfg>\n</ConfigTable>\n";
    ConfigNotifyMap lists;
    ASSERT_EQ(Mgr().ImportFile(text.c_str(), lists), 0);
    ASSERT_EQ(config_notify::NotifyLists(Mgr(), lists, ""), 0);
    ASSERT_TRUE(WaitRecords(300));
    std::map<std::string, std::string> seen;
    for (const auto &n : peers::Notices()) {
        for (const auto &r : n.records) {
            const std::string name = r.index == 255 ? Key(r) : Key(r) + "." + std::to_string(r.index);
            EXPECT_TRUE(seen.emplace(name, r.item.value.data).second) << "named twice: " << name;
        }
    }
    ASSERT_EQ(seen.size(), 300u);
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(seen["BIG.LIST." + std::to_string(i)], "n" + std::to_string(i));
    }
}

TEST_F(ChangeNoticeTest, AnImportOfFiveHundredAndOneValuesReachesTheModuleWhole)
{
    WriteFileText(Cfg("om/config_default.xml"), BigDefaultFile());
    config_notify::Register(Module("AUDIO", "cfgops", peers::kModuleTaskA));
    std::string text = "<?xml version=\"1.0\"?>\n<ConfigTable version=\"v1\">\n";
    for (int i = 0; i < 501; ++i) {
        text += "<cfg name=\"many.k" + std::to_string(i) + "\"><val>" + std::to_string(i + 1) + "</val></cfg>\n";
    }
    text += "</ConfigTable>\n";
    ConfigNotifyMap lists;
    ASSERT_EQ(Mgr().ImportFile(text.c_str(), lists), 0);
    ASSERT_EQ(lists["AUDIO"].size(), 501u);
    ASSERT_EQ(config_notify::NotifyLists(Mgr(), lists, ""), 0);
    ASSERT_TRUE(WaitRecords(501));
    std::map<std::string, std::string> seen;
    for (const auto &n : peers::Notices()) {
        EXPECT_LE(n.records.size(), 500u);
        for (const auto &r : n.records) {
            seen[Key(r)] = r.item.value.data;
        }
    }
    ASSERT_EQ(seen.size(), 501u);
    for (int i = 0; i < 501; ++i) {
        EXPECT_EQ(seen["MANY.K" + std::to_string(i)], std::to_string(i + 1));
    }
}

TEST_F(ChangeNoticeTest, AGetOfAnItemOfThreeHundredValuesListsEachOnceUnderItsOwnName)
{
    WriteFileText(Cfg("om/config_default.xml"), BigDefaultFile());
    std::map<std::string, std::vector<std::pair<uint8_t, std::string>>> out;
    ASSERT_EQ(Mgr().GetCollections("big", out, false), 0);
    ASSERT_EQ(out.size(), 46u);
    ASSERT_EQ(out["BIG.LIST"].size(), 255u);
    for (uint32_t i = 0; i < 255u; ++i) {
        EXPECT_EQ(out["BIG.LIST"][i], std::make_pair(static_cast<uint8_t>(i), "d" + std::to_string(i)));
    }
    for (int i = 255; i < 300; ++i) {
        const auto &list = out["BIG.LIST." + std::to_string(i)];
        ASSERT_EQ(list.size(), 1u) << i;
        EXPECT_EQ(list[0], std::make_pair(static_cast<uint8_t>(255), "d" + std::to_string(i)));
    }
}
