// Modules of the process, the shared client task, change notices, value checks, watching and
// checker registration, against the stand-in service on the real bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_config_service.h"
#include "vyra_test_shm.h"
#include "vyra_test_names.h"

namespace {

using namespace cfgtest;

// Runs the client against the service over the bus and checks how modules share tasks and how
// messages find their module. Tests register modules, let the service send notices or value
// checks, and wait until the callbacks have recorded something. Notices arrive on the client's
// task, so the state shared with it is read through locked counters before its contents are
// compared. Modules live in a process-wide table that each fixture clears first. The last tests
// race registration, notices and removal from several threads.
struct Seen {
    std::mutex lock;
    std::vector<std::vector<std::string>> notices; // per call: "key=value@index" entries
    uint32_t msgId = 0;
};
Seen g_audio;
Seen g_video;

// Flattens the nested collection into one text per value, in the order received, so a test can
// compare a whole notice at once. The texts are copies, because the test reads them after the
// callback has returned. The lock is taken just for storing them.
void Record(Seen &seen, uint32_t msgId, ConfigCollections *changed)
{
    std::vector<std::string> entries;
    for (uint32_t i = 0; i < changed->count; ++i) {
        const ConfigCollectionItem &item = changed->item[i];
        for (uint32_t v = 0; v < item.valueCount; ++v) {
            entries.push_back(std::string(item.key) + "=" + item.vals[v].data + "@" +
                              std::to_string(item.vals[v].index));
        }
    }
    std::lock_guard<std::mutex> guard(seen.lock);
    seen.msgId = msgId;
    seen.notices.push_back(entries);
}

// The callback receives no context pointer of its own, so each module under test gets a separate
// function that selects its record.
void AudioNotify(uint32_t msgId, uint32_t, uint32_t, ConfigCollections *changed) { Record(g_audio, msgId, changed); }
void VideoNotify(uint32_t msgId, uint32_t, uint32_t, ConfigCollections *changed) { Record(g_video, msgId, changed); }

size_t Count(Seen &seen)
{
    std::lock_guard<std::mutex> guard(seen.lock);
    return seen.notices.size();
}

// Checks the size but copies at most what arrived, so a short payload leaves the rest of the
// record zero instead of being read past its end.
ConfigModuleInfo Announced(const Request &r)
{
    ConfigModuleInfo info{};
    EXPECT_EQ(r.payload.size(), sizeof(info));
    std::memcpy(&info, r.payload.data(), std::min(r.payload.size(), sizeof(info)));
    return info;
}

// The announcement of the named module (an empty name for an all-zero record), if it came.
std::optional<ConfigModuleInfo> AnnouncementOf(const std::string &name)
{
    for (const auto &r : Requests(VYRA_OM_CONFIG_REGISTER)) {
        ConfigModuleInfo info = Announced(r);
        // Module names are announced in upper case, so callers pass "AUDIO" for a module
        // initialised as "audio". The first match wins if a module was announced more than once.
        if (name == info.name) {
            return info;
        }
    }
    return std::nullopt;
}

class ModuleTask : public ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        // Modules registered by an earlier test stay in the process-wide table, as most tests here
        // do not remove them. Without this, the counts of running modules and the choice of module
        // for a check would depend on test order.
        ConfigClientSeamClearModules();
        for (Seen *seen : {&g_audio, &g_video}) {
            std::lock_guard<std::mutex> guard(seen->lock);
            seen->notices.clear();
            seen->msgId = 0;
        }
    }
};

TEST_F(ModuleTask, TwoModulesOfTwoThreadsShareOneTaskAndGetOnlyTheirNotices)
{
    // The results start as a failure value, so a thread that never stored its result cannot pass
    // for a success.
    uint32_t r1 = 1;
    uint32_t r2 = 1;
    std::thread a([&] { r1 = VyraOmConfigInit(0, kProc, "audio"); });
    std::thread b([&] { r2 = VyraOmConfigInit(0, kProc, "Video"); });
    a.join();
    b.join();
    ASSERT_EQ(r1, 0u);
    ASSERT_EQ(r2, 0u);
    // An announcement may reach the service after the init call has returned, so it is waited for.
    // The dereference in the loop below relies on this wait having succeeded.
    ASSERT_TRUE(WaitFor([] { return AnnouncementOf("AUDIO") && AnnouncementOf("VIDEO"); }));
    for (const char *name : {"AUDIO", "VIDEO"}) {
        ConfigModuleInfo info = *AnnouncementOf(name);
        EXPECT_STREQ(info.procName, kProc);
        EXPECT_STREQ(info.taskName, "ConfigClient");
        EXPECT_EQ(info.taskNameAlias[0], '\0');
    }

    // The case differs from the name given at init ("audio"), which shows that the lookup ignores
    // case.
    VyraOmConfigNotifyCallback(AudioNotify, "Audio");
    VyraOmConfigNotifyCallback(VideoNotify, "VIDEO");
    ASSERT_EQ(SendNotice("AUDIO", {Indexed("AUDIO.VOL", "7", 255)}), 0u);
    // Two records with the same key become two values of one item, so this is one callback with
    // the entries @0 and @1.
    ASSERT_EQ(SendNotice("VIDEO", {Indexed("VIDEO.FPS", "30", 0), Indexed("VIDEO.FPS", "60", 1)}), 0u);
    ASSERT_TRUE(WaitFor([] { return Count(g_audio) == 1u && Count(g_video) == 1u; }));
    // The wait above ends as soon as both counts are 1. The pause gives a duplicate or misrouted
    // notice time to arrive before the counts are checked again.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Count(g_audio), 1u);
    EXPECT_EQ(Count(g_video), 1u);
    EXPECT_EQ(g_audio.msgId, static_cast<uint32_t>(VYRA_OM_CONFIG_NOTIFY));
    EXPECT_EQ(g_audio.notices[0], (std::vector<std::string>{"AUDIO.VOL=7@255"}));
    EXPECT_EQ(g_video.notices[0], (std::vector<std::string>{"VIDEO.FPS=30@0", "VIDEO.FPS=60@1"}));
}

TEST_F(ModuleTask, ANoticeForAnUnknownModuleReachesNoCallback)
{
    ASSERT_EQ(VyraOmConfigInit(0, kProc, "audio"), 0u);
    VyraOmConfigNotifyCallback(AudioNotify, "AUDIO");
    // The bus reports success because the message was delivered. That no module matches is found
    // later on the client's task and is visible here in the log alone.
    ASSERT_EQ(SendNotice("NOBODY", {Indexed("X", "1", 0)}), 0u);
    ASSERT_TRUE(WaitFor([] { return SawLog("VyraOmMsgProcessConfigModify[NOBODY]"); }));
    ASSERT_TRUE(WaitFor([] { return SawLog("cant find moduleInfo"); }));
    // A short notice and one with more values of one key than an item holds are dropped too.
    ASSERT_EQ(SendNoticeRaw(std::vector<uint8_t>(10, 0)), 0u);
    std::vector<ConfigIndexedRecord> many;
    // The index runs from 0 to 255, the whole range of its 8-bit field, which gives 256 values for
    // a single key.
    for (int i = 0; i < 256; ++i) {
        many.push_back(Indexed("AUDIO.EQ", "1", static_cast<uint8_t>(i)));
    }
    ASSERT_EQ(SendNotice("AUDIO", many), 0u);
    // A valid notice sent last marks the end: once it has been counted, the earlier ones have been
    // handled, and a count of 1 proves that none of them reached the callback.
    ASSERT_EQ(SendNotice("AUDIO", {Indexed("AUDIO.OK", "1", 0)}), 0u);
    ASSERT_TRUE(WaitFor([] { return Count(g_audio) == 1u; }));
    EXPECT_EQ(g_audio.notices.back(), (std::vector<std::string>{"AUDIO.OK=1@0"}));
    EXPECT_TRUE(SawLog("VyraOmMsgUnpackageData failed, len 10"));
    EXPECT_TRUE(SawLog("notice for AUDIO refused: 256 records, code 15"));
}

// Packages the service never builds: each is refused whole, and the refusal is logged.
TEST_F(ModuleTask, AnOverfullNoticeIsRefusedWithALogLine)
{
    ASSERT_EQ(VyraOmConfigInit(0, kProc, "audio"), 0u);
    VyraOmConfigNotifyCallback(AudioNotify, "AUDIO");
    std::vector<ConfigIndexedRecord> records;
    // Every record has its own key, so this tests the number of items in a notice and not the
    // number of values per item: 501 are refused and 500 accepted.
    for (int i = 0; i < 501; ++i) {
        records.push_back(Indexed("AUDIO.K" + std::to_string(i), "v", VYRA_OM_CONFIG_NO_INSTANCE));
    }
    ASSERT_EQ(SendNotice("AUDIO", records), 0u);
    records.resize(500);
    ASSERT_EQ(SendNotice("AUDIO", records), 0u);
    ASSERT_TRUE(WaitFor([] { return Count(g_audio) == 1u; }));
    // The single recorded notice holds 500 entries, so the larger one was dropped whole and not
    // cut to the limit.
    EXPECT_EQ(g_audio.notices[0].size(), 500u);
    EXPECT_TRUE(SawLog("notice for AUDIO refused: 501 records, code 16"));
}

using vyratest::MappingsOf;

TEST_F(ModuleTask, ANoticeNamingAnotherComponentsBlockIsRefusedAndLeavesNoMapping)
{
    ASSERT_EQ(VyraOmConfigInit(0, kProc, "audio"), 0u);
    VyraOmConfigNotifyCallback(AudioNotify, "AUDIO");
    // Another component's block, holding what would pass for a notice to AUDIO.
    std::vector<uint8_t> fake(VYRA_OM_CONFIG_PACKAGE_NAME_LEN, 0);
    // The package starts with a fixed-size name area, followed by the records. The area was
    // zeroed, so copying 5 characters leaves the name terminated.
    std::memcpy(fake.data(), "AUDIO", 5);
    const ConfigIndexedRecord rec = Indexed("AUDIO.FORGED", "1", 0);
    fake.insert(fake.end(), reinterpret_cast<const uint8_t *>(&rec),
                reinterpret_cast<const uint8_t *>(&rec) + sizeof(rec));
    OsShmReq req{};
    std::strcpy(req.name, "omcert");
    req.size = static_cast<uint32_t>(fake.size());
    OsShmInfo owner{};
    ASSERT_EQ(OsSharememCreate(&req, &owner), 0);
    std::memcpy(owner.addr, fake.data(), fake.size());
    const std::string name = owner.name;
    // Both a missing length and the block's true length are tried, since a correct length must not
    // make a foreign block acceptable.
    for (uint32_t declared : {0u, req.size}) {
        TagMsgBlock msg{};
        vyra::test::CopyName(msg.recvProcName, kProc);
        vyra::test::CopyName(msg.recvTaskName, g_taskName);
        vyra::test::CopyName(msg.sendTaskName, "MSG_TASK");
        msg.msgId = VYRA_OM_CONFIG_NOTIFY;
        msg.paramNum = 1;
        msg.params[0] = declared;
        msg.data = const_cast<char *>(name.c_str());
        msg.dataLen = static_cast<uint32_t>(name.size() + 1u);
        // Success means that the message was queued. The refusal happens on the client's task, so
        // it cannot be seen in this result.
        ASSERT_EQ(OsMsgAsynSend(&msg), 0u);
    }
    // The client task handles its messages in order: a good notice after them is a fence.
    ASSERT_EQ(SendNotice("AUDIO", {Indexed("AUDIO.OK", "1", 0)}), 0u);
    ASSERT_TRUE(WaitFor([] { return Count(g_audio) == 1u; }));
    EXPECT_EQ(g_audio.notices[0], (std::vector<std::string>{"AUDIO.OK=1@0"}));
    // Just the owner's mapping is left, so the client kept none from the two refused messages.
    EXPECT_EQ(MappingsOf(name), 1u);
    ASSERT_EQ(OsSharememFree(&owner), 0);
    EXPECT_EQ(MappingsOf(name), 0u);
}

TEST_F(ModuleTask, ArgumentsOfInit)
{
    EXPECT_EQ(VyraOmConfigInit(0, nullptr, "a"), VYRA_OM_CONFIG_ERR_NULL);
    EXPECT_EQ(VyraOmConfigInit(0, kProc, nullptr), VYRA_OM_CONFIG_ERR_NULL);
    // Names take at most 15 characters. Init reports a longer one with the same code as a null
    // pointer, whereas UnInit below has a separate code for it.
    EXPECT_EQ(VyraOmConfigInit(0, kProc, "ABCDEFGHIJKLMNOP"), VYRA_OM_CONFIG_ERR_NULL); // 16 characters
    EXPECT_EQ(VyraOmConfigInit(0, "ABCDEFGHIJKLMNOP", "a"), VYRA_OM_CONFIG_ERR_NULL);
    EXPECT_EQ(VyraOmConfigInit(0, kProc, "ABCDEFGHIJKLMNO"), 0u); // 15 characters
    // The lower-case spelling removes the module registered in upper case, so removal ignores case
    // as well.
    EXPECT_EQ(VyraOmConfigUnInit("abcdefghijklmno"), 0u);
    EXPECT_EQ(VyraOmConfigUnInit(nullptr), VYRA_OM_CONFIG_ERR_NULL);
    EXPECT_EQ(VyraOmConfigUnInit("ABCDEFGHIJKLMNOP"), VYRA_OM_CONFIG_ERR_INVALID);
    EXPECT_EQ(VyraOmConfigUnInit("NEVER"), VYRA_OM_CONFIG_ERR_TABLE);
}

TEST_F(ModuleTask, InitWithRegistrationAnnouncesLikeInit)
{
    ASSERT_EQ(VyraOmConfigInitWithMsgReg(0, kProc, "withreg"), 0u);
    // The two log lines tell the init variants apart: the first must appear, and the line of the
    // plain init must not.
    EXPECT_TRUE(SawLog("init proc:cfgtest(withReg)"));
    EXPECT_FALSE(SawLog("[ConfigClient] [withreg] init"));
    ASSERT_TRUE(WaitFor([] { return AnnouncementOf("WITHREG").has_value(); }));
}

TEST_F(ModuleTask, ReinitReusesTheEntryAndTheLastRemovalStopsTheTask)
{
    ASSERT_EQ(VyraOmConfigInit(0, kProc, "one"), 0u);
    // The second init differs just in case and must find the existing entry. A second entry would
    // keep the task alive after the single removal of "one" further down.
    ASSERT_EQ(VyraOmConfigInit(0, kProc, "ONE"), 0u);
    ASSERT_EQ(VyraOmConfigInit(0, kProc, "two"), 0u);
    // Clearing the log ties the next expected line to this removal and not to an earlier step.
    ClearLogs();
    ASSERT_EQ(VyraOmConfigUnInit("Two"), 0u);
    EXPECT_TRUE(SawLog("some module still run"));
    EXPECT_EQ(SendNotice("ONE", {Indexed("K", "v", 0)}), 0u); // the task still runs
    ClearLogs();
    ASSERT_EQ(VyraOmConfigUnInit("one"), 0u); // one entry only, although initialised twice
    EXPECT_TRUE(SawLog("uninit success"));
    // With the table empty the task is gone, so the bus itself refuses the notice. While a module
    // remained, the same send succeeded.
    EXPECT_EQ(SendNotice("ONE", {Indexed("K", "v", 0)}), OS_MSG_ERR_NO_TASK);
    // A later module starts the task again.
    ASSERT_EQ(VyraOmConfigInit(0, kProc, "three"), 0u);
    EXPECT_EQ(SendNotice("THREE", {Indexed("K", "v", 0)}), 0u);
}

TEST_F(ModuleTask, AnnouncementCarriesTheCallingThreadsModule)
{
    ASSERT_EQ(VyraOmConfigInit(7, kProc, "owner"), 0u);
    ASSERT_TRUE(WaitFor([] { return AnnouncementOf("OWNER").has_value(); }));
    EXPECT_EQ(AnnouncementOf("OWNER")->cpuId, 7u);
    // A thread that initialised no module announces an all-zero record.
    uint32_t ret = 1;
    // The module to announce is remembered per thread. This new thread has none, although "owner"
    // is registered in the same process, so its record stays zero.
    std::thread other([&] { ret = VyraOmConfigInformServer(); });
    other.join();
    EXPECT_EQ(ret, 0u);
    ASSERT_TRUE(WaitFor([] { return AnnouncementOf("").has_value(); }));
    ConfigModuleInfo zero{};
    ConfigModuleInfo sent = *AnnouncementOf("");
    EXPECT_EQ(std::memcmp(&sent, &zero, sizeof(zero)), 0);
}

// ---- Value checks ----

std::atomic<int> g_checkerCalls{0};
// These two are written by the checker without a lock. The tests read them after SendCheckRaw has
// returned with the answer.
std::string g_checkedKey;
std::vector<std::string> g_checkedValues;

// Judges by the first value alone, so "good" followed by "bad" is accepted. It reads values[0]
// without looking at count and so relies on the client not calling it with no values.
uint32_t RefuseBad(ConfigKeyRecord *key, ConfigValueRecord *values, uint32_t count)
{
    g_checkedKey = key->key;
    g_checkedValues.clear();
    for (uint32_t i = 0; i < count; ++i) {
        g_checkedValues.push_back(values[i].data);
    }
    ++g_checkerCalls;
    return std::string(values[0].data) == "bad" ? CONFIG_INVALID_VALUE : 0u;
}

TEST_F(ModuleTask, ValueChecksReachTheRegisteredChecker)
{
    ASSERT_EQ(VyraOmConfigInit(0, kProc, "chk"), 0u);
    ConfigKeyRecord keys[2] = {KeyRecord("CHK.A"), KeyRecord("CHK.B")};
    ASSERT_EQ(VyraOmConfigRegisterChecker(keys, 2, RefuseBad, "Chk"), 0u);
    // The registration may reach the service after the call has returned, so it is waited for
    // before its content is read.
    ASSERT_TRUE(WaitForRequests(VYRA_OM_CONFIG_REGCHECKER, 1));
    Request reg = Requests(VYRA_OM_CONFIG_REGCHECKER)[0];
    EXPECT_EQ(reg.sendTask, "ConfigChecker");
    // The payload is a list of key records: one holding the process name, then the two keys
    // unchanged, which makes three.
    ASSERT_EQ(reg.payload.size(), 3u * sizeof(ConfigKeyRecord));
    ConfigKeyRecord first;
    std::memcpy(&first, reg.payload.data(), sizeof(first));
    EXPECT_STREQ(first.key, kProc);
    EXPECT_EQ(first.keyLen, strlen(kProc));
    EXPECT_EQ(std::memcmp(reg.payload.data() + sizeof(ConfigKeyRecord), keys, sizeof(keys)), 0);

    std::optional<uint32_t> answer;
    ASSERT_EQ(SendCheckRaw(CheckPayload(kProc, {Item("CHK.A", "bad")}), &answer), 0u);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, CONFIG_INVALID_VALUE);
    EXPECT_EQ(g_checkedKey, "CHK.A");
    EXPECT_EQ(g_checkedValues, (std::vector<std::string>{"bad"}));
    // Two items with the same key reach the checker as one call with two values, in the order
    // sent. The answer is 0 because the first value is "good".
    ASSERT_EQ(SendCheckRaw(CheckPayload(kProc, {Item("CHK.B", "good"), Item("CHK.B", "bad")}), &answer), 0u);
    EXPECT_EQ(*answer, 0u);
    EXPECT_EQ(g_checkedValues, (std::vector<std::string>{"good", "bad"}));
}

TEST_F(ModuleTask, AValueCheckThatCannotBeJudgedIsRefused)
{
    ASSERT_EQ(VyraOmConfigInit(0, kProc, "chk2"), 0u);
    ConfigKeyRecord key = KeyRecord("CHK2.A");
    ASSERT_EQ(VyraOmConfigRegisterChecker(&key, 1, RefuseBad, "chk2"), 0u);
    // The counter is not reset between tests, so the test compares it with its value at the start.
    const int before = g_checkerCalls.load();
    // The three cases fail at successive points: the package is too short to unpack, it holds no
    // item, or it names a process without a module here.
    struct Case {
        std::vector<uint8_t> payload;
        const char *log;
    } cases[] = {
        {std::vector<uint8_t>(10, 'x'), "VyraOmMsgUnpackageData failed, len 10"},
        {CheckPayload(kProc, {}), "value check refused: no item"},
        {CheckPayload("otherproc", {Item("CHK2.A", "v")}), "value check refused: no module of process otherproc"},
    };
    for (const auto &c : cases) {
        // A fresh answer per case keeps the result of the previous one from passing as this one's.
        std::optional<uint32_t> answer;
        // The bus result is 0 in each case. The refusal travels in the answer, so a caller has to
        // look at both.
        ASSERT_EQ(SendCheckRaw(c.payload, &answer), 0u) << c.log;
        ASSERT_TRUE(answer.has_value()) << c.log;
        EXPECT_EQ(*answer, VYRA_OM_CONFIG_ERR_CHECK_REFUSED) << c.log;
        EXPECT_TRUE(SawLog(c.log)) << c.log;
    }
    EXPECT_EQ(g_checkerCalls.load(), before);
}

TEST_F(ModuleTask, AModuleWithoutCheckerAcceptsEveryValue)
{
    ASSERT_EQ(VyraOmConfigInit(0, kProc, "plain"), 0u);
    // The checker task runs once any module of the process registered a checker.
    ASSERT_EQ(VyraOmConfigInit(0, "otherproc", "withchk"), 0u);
    ConfigKeyRecord key = KeyRecord("W.A");
    ASSERT_EQ(VyraOmConfigRegisterChecker(&key, 1, RefuseBad, "withchk"), 0u);
    std::optional<uint32_t> answer;
    // RefuseBad would refuse "bad", so an answer of 0 shows that the other module's checker was
    // not asked. The module is selected by the process name in the payload.
    ASSERT_EQ(SendCheckRaw(CheckPayload(kProc, {Item("PLAIN.A", "bad")}), &answer), 0u);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, 0u);
}

TEST_F(ModuleTask, CheckerRegistrationArguments)
{
    ConfigKeyRecord key = KeyRecord("X.Y");
    EXPECT_EQ(VyraOmConfigRegisterChecker(nullptr, 1, RefuseBad, "m"), VYRA_OM_CONFIG_ERR_NULL);
    EXPECT_EQ(VyraOmConfigRegisterChecker(&key, 0, RefuseBad, "m"), VYRA_OM_CONFIG_ERR_NULL);
    EXPECT_EQ(VyraOmConfigRegisterChecker(&key, 1, nullptr, "m"), VYRA_OM_CONFIG_ERR_NULL);
    EXPECT_EQ(VyraOmConfigRegisterChecker(&key, 1, RefuseBad, "ABCDEFGHIJKLMNOP"), VYRA_OM_CONFIG_ERR_INVALID);
    // The arguments are valid here, but the module was not initialised, which has its own code.
    // The last check confirms that none of these refusals reached the service.
    EXPECT_EQ(VyraOmConfigRegisterChecker(&key, 1, RefuseBad, "notinit"), VYRA_OM_CONFIG_ERR_NOT_INIT);
    EXPECT_TRUE(SawLog("can not find inited module info"));
    EXPECT_TRUE(Requests(VYRA_OM_CONFIG_REGCHECKER).empty());
}

// ---- Watching ----

TEST_F(ModuleTask, WatchSendsTheRequestAndPassesTheStatusOn)
{
    ASSERT_EQ(VyraOmConfigInit(0, kProc, "watcher"), 0u);
    // The length is that of the key without its NUL. The module name is given in another case than
    // at init and is sent in upper case.
    ASSERT_EQ(VyraOmConfigWatch("NET.IP", 6, "Watcher"), 0u);
    auto reqs = Requests(VYRA_OM_CONFIG_WATCH);
    ASSERT_EQ(reqs.size(), 1u);
    ASSERT_EQ(reqs[0].payload.size(), 258u);
    ConfigWatchRequest w;
    std::memcpy(&w, reqs[0].payload.data(), sizeof(w));
    EXPECT_STREQ(w.key, "NET.IP");
    EXPECT_EQ(w.keyLen, 6);
    EXPECT_STREQ(w.moduleName, "WATCHER");
    EXPECT_EQ(w.moduleNameLen, 7);

    // A status set for a command comes back from the call unchanged, so a caller can tell the
    // service's refusal from the client's own error codes.
    SetStatus(VYRA_OM_CONFIG_UNWATCH, VYRA_OM_CONFIG_UNKNOWN_MODULE);
    EXPECT_EQ(VyraOmConfigUnwatch("NET.IP", 6, "watcher"), VYRA_OM_CONFIG_UNKNOWN_MODULE);
    // An empty reply holds no status to pass on, so the call reports a send error instead of
    // success.
    SetRawReply(VYRA_OM_CONFIG_WATCH, std::vector<uint8_t>());
    EXPECT_EQ(VyraOmConfigWatch("NET.IP", 6, "watcher"), VYRA_OM_CONFIG_ERR_SEND);
}

TEST_F(ModuleTask, WatchRefusalsSendNothing)
{
    ASSERT_EQ(VyraOmConfigInit(0, kProc, "watcher2"), 0u);
    // The rows cover a length that disagrees with the key (5 for 6 characters), a zero length, a
    // null key, a null module, a module name of 16 characters and a module that was not
    // initialised. The code tells these groups apart.
    struct Case {
        const char *key;
        uint8_t len;
        const char *module;
        uint32_t expect;
    } cases[] = {
        {"NET.IP", 5, "watcher2", VYRA_OM_CONFIG_ERR_INVALID},
        {"NET.IP", 0, "watcher2", VYRA_OM_CONFIG_ERR_INVALID},
        {nullptr, 3, "watcher2", VYRA_OM_CONFIG_ERR_INVALID},
        {"NET.IP", 6, nullptr, VYRA_OM_CONFIG_ERR_NULL},
        {"NET.IP", 6, "ABCDEFGHIJKLMNOP", VYRA_OM_CONFIG_ERR_INVALID},
        {"NET.IP", 6, "stranger", VYRA_OM_CONFIG_ERR_TABLE},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(VyraOmConfigWatch(c.key, c.len, c.module), c.expect);
    }
    EXPECT_TRUE(Requests(VYRA_OM_CONFIG_WATCH).empty());
}

}  // namespace

namespace {

using namespace cfgtest;

std::mutex g_countLock;
std::map<std::string, int> g_perKey;

// Counts once per item and not per value. The senders below put one record in each notice, so the
// count equals the number of notices.
void CountNotify(uint32_t, uint32_t, uint32_t, ConfigCollections *changed)
{
    std::lock_guard<std::mutex> guard(g_countLock);
    for (uint32_t i = 0; i < changed->count; ++i) {
        ++g_perKey[changed->item[i].key];
    }
}

int CountOf(const std::string &key)
{
    std::lock_guard<std::mutex> guard(g_countLock);
    // Looks the key up without inserting it, so polling for a key that has not arrived leaves the
    // map unchanged.
    auto it = g_perKey.find(key);
    return it == g_perKey.end() ? 0 : it->second;
}

class ModuleRace : public ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        // Modules are cleared before the counters, so the race tests start with an empty table and
        // "old" in the removal test is the one module left to remove.
        ConfigClientSeamClearModules();
        std::lock_guard<std::mutex> guard(g_countLock);
        g_perKey.clear();
    }
};

TEST_F(ModuleRace, ManyThreadsRegisterAndHearOnlyTheirOwnNotices)
{
    constexpr int kThreads = 8;
    constexpr int kNotices = 5;
    std::vector<std::thread> threads;
    // Failures are counted and checked after the join, because a fatal assertion inside a thread
    // would leave that thread's function but not the test.
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            const std::string name = "mod" + std::to_string(t);
            if (VyraOmConfigInit(0, kProc, name.c_str()) != 0u) {
                ++failures;
                return;
            }
            // The callback has to be set before the first notice is sent, or that notice would
            // find a module with nothing to call and be missing from the count.
            VyraOmConfigNotifyCallback(CountNotify, name.c_str());
            std::string upper = name;
            for (auto &ch : upper) {
                // Notices are matched against the upper-case name, so "mod3" has to be addressed
                // as "MOD3".
                ch = static_cast<char>(toupper(ch));
            }
            for (int n = 0; n < kNotices; ++n) {
                // Eight threads send 40 notices to one task, so its queue can fill up. Just that
                // result is retried; another error would end the loop and show up later as a
                // missing count.
                while (SendNotice(upper, {Indexed(upper + ".KEY", "v", 0)}) == OS_MSG_ERR_FULL) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
        });
    }
    for (auto &th : threads) {
        th.join();
    }
    ASSERT_EQ(failures.load(), 0);
    ASSERT_TRUE(WaitFor([] {
        // The lambda can use kThreads and kNotices without capturing them because they are
        // compile-time constants.
        for (int t = 0; t < kThreads; ++t) {
            if (CountOf("MOD" + std::to_string(t) + ".KEY") < kNotices) {
                return false;
            }
        }
        return true;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (int t = 0; t < kThreads; ++t) {
        // The wait accepts a count that is too high, so the exact comparison after the pause is
        // what catches notices delivered twice or to the wrong module.
        EXPECT_EQ(CountOf("MOD" + std::to_string(t) + ".KEY"), kNotices) << t;
    }
}

TEST_F(ModuleRace, AnInitRacingTheLastRemovalKeepsATaskRunning)
{
    for (int round = 0; round < 4; ++round) {
        // New names in each round keep a count left from an earlier round from satisfying the wait
        // of this one.
        const std::string oldName = "old" + std::to_string(round);
        const std::string newName = "new" + std::to_string(round);
        ASSERT_EQ(VyraOmConfigInit(0, kProc, oldName.c_str()), 0u);
        uint32_t unRet = 1;
        uint32_t initRet = 1;
        // "old" is the last module, so its removal wants to stop the task while the other thread
        // wants it running. Whichever goes first, a task must exist afterwards.
        std::thread remover([&] { unRet = VyraOmConfigUnInit(oldName.c_str()); });
        std::thread adder([&] { initRet = VyraOmConfigInit(0, kProc, newName.c_str()); });
        remover.join();
        adder.join();
        ASSERT_EQ(unRet, 0u);
        ASSERT_EQ(initRet, 0u);
        VyraOmConfigNotifyCallback(CountNotify, newName.c_str());
        const std::string upper = "NEW" + std::to_string(round);
        ASSERT_EQ(SendNotice(upper, {Indexed(upper + ".K", "v", 0)}), 0u) << round;
        // A successful send shows just that a task exists to receive the message. The callback
        // shows that it also handles its messages and knows the new module.
        ASSERT_TRUE(WaitFor([&] { return CountOf(upper + ".K") == 1; })) << round;
        // Empties the table again, so the module added in the next round is once more the last one
        // when it is removed.
        ASSERT_EQ(VyraOmConfigUnInit(newName.c_str()), 0u);
    }
}

}  // namespace
