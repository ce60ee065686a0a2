// Reading, checking, writing and watching items through the manager.
#include "manager_fixture.h"

#include "vyra_om_config_server.h"

namespace {
struct GetCase {
    const char *key;
    int result;
    const char *value;
};
} // namespace

TEST_F(ManagerOpsTest, KeysAddressValuesByInstanceSuffix)
{
    const GetCase cases[] = {
        {"audio.mute", 0, "0"},       {"AUDIO.PARA", 0, "1"},  {"audio.para.0", 0, "1"}, {"Audio.Para.2", 0, "3"},
        {"AUDIO.PARA.3", 9, nullptr}, {"AUDIO.PARA.500", 9, nullptr}, {"AUDIO.PARA.-1", 9, nullptr},
        {"AUDIO.PARA.x", 9, nullptr}, {"NO.SUCH", 9, nullptr},       {"DB_VERSION", 9, nullptr},
    };
    for (const auto &c : cases) {
        std::string v;
        EXPECT_EQ(Mgr().GetValue(c.key, v, false), c.result) << c.key;
        if (c.value != nullptr) {
            EXPECT_EQ(v, c.value) << c.key;
        }
    }
    EXPECT_EQ(LoggedContaining("cannot find in defaultconfig: NO.SUCH,NO"), 1u);
    EXPECT_EQ(LoggedContaining("DB_VERSION"), 0u);
}

TEST_F(ManagerOpsTest, ListInstanceAndPrefixReads)
{
    std::vector<std::pair<std::string, std::string>> pairs = {{"audio.mute", ""}, {"no.key", ""}, {"audio", ""}};
    EXPECT_EQ(Mgr().MGetValue(pairs, false), 9);
    EXPECT_EQ(pairs[0].second, "0");
    EXPECT_EQ(pairs[2].second, ""); // the walk ended at the first error

    std::vector<std::string> inst;
    EXPECT_EQ(Mgr().InstGetValues("audio.para", inst, true), 0);
    EXPECT_EQ(inst, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(Mgr().InstGetValues("audio.mute", inst, false), 9);
    EXPECT_TRUE(Logged("not instance key: AUDIO.MUTE,AUDIO.MUT"));
    EXPECT_EQ(Mgr().InstGetValues("nope", inst, false), 9);
    EXPECT_TRUE(Logged("CONFIG_INVALID_KEY: NOPE,NOP"));

    std::map<std::string, std::vector<std::pair<uint8_t, std::string>>> col;
    ASSERT_EQ(Mgr().GetCollections("audio", col, false), 0);
    ASSERT_EQ(col.size(), 2u); // not the item AUDIO itself
    EXPECT_EQ(col["AUDIO.MUTE"], (std::vector<std::pair<uint8_t, std::string>>{{255, "0"}}));
    EXPECT_EQ(col["AUDIO.PARA"], (std::vector<std::pair<uint8_t, std::string>>{{0, "1"}, {1, "2"}, {2, "3"}}));
    EXPECT_EQ(Mgr().GetCollections("zzz", col, false), 9);
    EXPECT_TRUE(Logged("CONFIG_INVALID_KEY:  ZZZ"));
}

TEST_F(ManagerOpsTest, AttributesReportTheLastDifferingInstance)
{
    ConfigAttribute a;
    ASSERT_EQ(Mgr().GetAttribute("video.four", a), 0);
    EXPECT_EQ(a.multi, 1u);
    EXPECT_EQ(a.lastDiff, 1u);
    std::map<std::string, std::string> set = {{"VIDEO.FOUR.1", "x"}, {"VIDEO.FOUR.3", "y"}};
    ConfigNotifyMap notes;
    ASSERT_EQ(Mgr().MSetValue(set, notes, false), 0);
    ASSERT_EQ(Mgr().GetAttribute("video.four", a), 0);
    EXPECT_EQ(a.lastDiff, 4u);
    ASSERT_EQ(Mgr().GetAttribute("audio.mute", a), 0);
    EXPECT_EQ(a.multi, 0u);
    EXPECT_STREQ(a.group, "SND");
    ASSERT_EQ(Mgr().GetAttribute("sys.secret", a), 0);
    EXPECT_EQ(a.encrypted, 1u);
    EXPECT_EQ(Mgr().GetAttribute("no.key", a), 9);

    std::string base;
    int32_t index = 0;
    EXPECT_EQ(Mgr().Dkey2KeyIndex("audio.para.2", base, index), 0);
    EXPECT_EQ(base, "AUDIO.PARA");
    EXPECT_EQ(index, 2);
    EXPECT_EQ(Mgr().Dkey2KeyIndex("audio.para", base, index), 0);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(Mgr().Dkey2KeyIndex("audio.para.7", base, index), 18);
}

TEST_F(ManagerOpsTest, SetResultsAddBuiltinAndCustomChecks)
{
    ConfigCheckerInfo checker{"cfgops", peers::kCheckerTask};
    Mgr().AddChecker("audio.mute", checker);
    struct Case {
        const char *key;
        const char *value;
        std::optional<uint32_t> answer;
        int expected;
    } cases[] = {
        {"audio.mute", "1", 0u, 0},   // accepted by both
        {"audio.mute", "0", 5u, 5},   // refused by the checker
        {"audio.mute", "7", 5u, 15},  // refused by both: the sum
        {"audio.mute", "7", 0u, 10},  // refused by the range only
        {"sys.ro", "x", 0u, 11},      // read-only
        {"nope", "x", 0u, 9},
    };
    for (const auto &c : cases) {
        peers::SetCheckerAnswer(c.answer);
        std::vector<std::string> mods;
        EXPECT_EQ(Mgr().SetValue(c.key, c.value, mods), c.expected) << c.key << "=" << c.value;
    }
    EXPECT_EQ(Current("audio.mute"), "1");
    auto checks = peers::Checks();
    ASSERT_FALSE(checks.empty());
    EXPECT_EQ(checks[0], (std::pair<std::string, std::string>{"AUDIO.MUTE", "1"}));
    EXPECT_TRUE(Logged("config AUDIO.MUTE custom check result : 5"));
}

TEST_F(ManagerOpsTest, UnanswerableCustomCheckRefusesWithItsOwnCode)
{
    std::vector<std::string> mods;
    // A checker whose task does not exist cannot be reached.
    Mgr().AddChecker("audio.para", ConfigCheckerInfo{"cfgops", "GONE_TASK"});
    EXPECT_EQ(Mgr().SetValue("audio.para.1", "9", mods), static_cast<int>(VYRA_OM_CONFIG_ERR_CHECK_REFUSED));
    EXPECT_EQ(LoggedContaining("Custom Checks, OsMsgSynSend fail"), 1u);
    // A reply shorter than a result word is no verdict.
    Mgr().AddChecker("audio.mute", ConfigCheckerInfo{"cfgops", peers::kCheckerTask});
    peers::SetCheckerAnswer(0u, 2);
    EXPECT_EQ(Mgr().SetValue("audio.mute", "1", mods), static_cast<int>(VYRA_OM_CONFIG_ERR_CHECK_REFUSED));
    EXPECT_EQ(Current("audio.para.1"), "2");
    EXPECT_EQ(Current("audio.mute"), "0");
    // Without a checker the value is accepted.
    EXPECT_EQ(Mgr().SetValue("video.four.0", "z", mods), 0);
}

TEST_F(ManagerOpsTest, WritesQueueOneBatchAndOneWakeUpPerCall)
{
    std::vector<std::string> mods;
    ASSERT_EQ(Mgr().SetValue("audio.mute", "1", mods), 0);
    EXPECT_EQ(mods, (std::vector<std::string>{"AUDIO", "NMS"}));
    ASSERT_TRUE(WaitWakeUps(1));
    // The same value again: nothing queued, nobody told.
    ASSERT_EQ(Mgr().SetValue("AUDIO.MUTE", "1", mods), 0);
    EXPECT_TRUE(mods.empty());
    ConfigNotifyMap notes;
    // A batch that changes nothing still queues one (empty) batch.
    ASSERT_EQ(Mgr().MSetValue({{"audio.mute", "1"}}, notes, false), 0);
    ASSERT_TRUE(WaitWakeUps(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(peers::WakeUps(), 2u);

    ConfigUpdateBatch first;
    ConfigUpdateBatch second;
    ASSERT_TRUE(Mgr().TakeUpdateBatch(first));
    ASSERT_TRUE(Mgr().TakeUpdateBatch(second));
    EXPECT_FALSE(Mgr().TakeUpdateBatch(second));
    ASSERT_EQ(first.rows.count("AUDIO.MUTE"), 1u);
    EXPECT_EQ(first.rows["AUDIO.MUTE"][0], (std::pair<std::string, std::string>{"AUDIO.MUTE", "1"}));
    // The batch holds a copy: a later write does not change what is stored for it.
    ASSERT_EQ(Mgr().SetValue("audio.mute", "0", mods), 0);
    EXPECT_EQ(first.rows["AUDIO.MUTE"][0].second, "1");
}

TEST_F(ManagerOpsTest, BatchStopsAtARefusalUnlessToldToContinue)
{
    ConfigNotifyMap notes;
    const std::map<std::string, std::string> batch = {
        {"audio.mute", "1"}, {"audio.para.1", "500"}, {"sys.ro", "x"}, {"video.four.2", "q"}};
    EXPECT_EQ(Mgr().MSetValue(batch, notes, false), 10);
    EXPECT_EQ(Current("audio.mute"), "0");
    EXPECT_EQ(Current("video.four.2"), "c");
    EXPECT_TRUE(notes.empty());

    EXPECT_EQ(Mgr().MSetValue(batch, notes, true), 0);
    EXPECT_EQ(Current("audio.mute"), "1");
    EXPECT_EQ(Current("audio.para.1"), "2");
    EXPECT_EQ(Current("sys.ro"), "fixed");
    EXPECT_EQ(Current("video.four.2"), "q");
    ASSERT_EQ(notes.count("AUDIO"), 1u);
    EXPECT_EQ(notes["AUDIO"], (std::vector<std::pair<std::string, std::string>>{{"AUDIO.MUTE", "1"}}));
}

TEST_F(ManagerOpsTest, WatchResolvesModulesAndPrefixes)
{
    EXPECT_EQ(Mgr().Watch("no.such.key", "NotAModule"), 8);
    EXPECT_TRUE(Logged("watch: module invalid : NOTAMODULE"));
    EXPECT_EQ(Mgr().Watch("no.such.key", "video"), 9);
    EXPECT_TRUE(Logged("watch: key invalid : no.such.key"));
    // The key AUDIO names an item, so only that item is watched.
    ASSERT_EQ(Mgr().Watch("audio", "ui"), 0);
    std::vector<std::string> mods;
    ASSERT_EQ(Mgr().SetValue("audio.mute", "1", mods), 0);
    EXPECT_EQ(mods, (std::vector<std::string>{"AUDIO", "NMS"}));
    // A prefix without an item of its own reaches every item below it.
    ASSERT_EQ(Mgr().Watch("video", "web"), 0);
    ASSERT_EQ(Mgr().SetValue("video.four.3", "n", mods), 0);
    EXPECT_EQ(mods, (std::vector<std::string>{"WEB"}));
    ASSERT_EQ(Mgr().Watch("sys", "iom"), 0);
    ASSERT_EQ(Mgr().SetValue("sys.keep", "n", mods), 0);
    EXPECT_EQ(mods, (std::vector<std::string>{"IOM"}));
    ASSERT_EQ(Mgr().Unwatch("sys", "Iom"), 0);
    ASSERT_EQ(Mgr().SetValue("sys.keep", "m", mods), 0);
    EXPECT_TRUE(mods.empty());
    EXPECT_EQ(Mgr().Unwatch("sys", "bogus"), 8);
}
