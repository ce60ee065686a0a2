// The configuration service end to end: its task main runs on a thread of this test program
// as the boot runs it, on the real bus, and the real configuration client talks to it.
#include "test_support.h"

#include "config_log.h"
#include "vyra_config_debug.h"
#include "vyra_config_mgr.h"
#include "vyra_config_service.h"
#include "vyra_om_config_client.h"
#include "vyra_om_config_server.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_mem.h"
#include "vyra_os_msg.h"
#include "vyra_os_timer.h"
#include "vyra_test_shm.h"

#include <dlfcn.h>

#include <fstream>
#include <set>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include "vyra_test_paths.h"

namespace {
// Set once by the environment's SetUp, before the service thread starts; TearDown removes this
// whole tree, and g_store lies inside it.
std::string g_root;
std::string g_store;
std::thread g_service;

const char kDefaults[] = "<?xml version=\"1.0\"?>\n<ConfigTable version=\"v7\">\n"
                         "<cfg name=\"audio.mute\" range=\"[0,1]\"><val>0</val></cfg>\n"
                         "<cfg name=\"audio.para\" count=\"3\" range=\"[0,100]\"><val>1</val><val>2</val><val>3</val></cfg>\n"
                         "<cfg name=\"audio.long\"><val>s</val></cfg>\n"
                         "<cfg name=\"sys.secret\" encrypted=\"true\"><val>pw</val></cfg>\n"
                         "<cfg name=\"sys.ro\" access=\"RO\"><val>fixed</val></cfg>\n"
                         "</ConfigTable>\n";

// The defaults with an item of 256 values and 501 items of one value, all told to "Web".
std::string Defaults()
{
    std::string text = kDefaults;
    std::string more = "<cfg name=\"big.list\" count=\"256\" notify=\"web\"><val>d</val></cfg>\n";
    for (int i = 0; i < 501; ++i) {
        more += "<cfg name=\"many.k" + std::to_string(i) + "\" notify=\"web\"><val>0</val></cfg>\n";
    }
    // The insertion point is the closing tag, which keeps the extra items inside the table.
    text.insert(text.rfind("</ConfigTable>"), more);
    return text;
}

// Guards both notice lists: the callbacks append to them while a test body polls or clears them.
std::mutex g_noticeLock;
std::vector<std::string> g_audioNotices;
std::vector<std::string> g_webNotices;

// Flattens a notice into one "KEY[n]=value" string per value, where n is the low byte of the
// value's index. Value 0 of big.list becomes "BIG.LIST[0]=b0", while an item with a single value
// shows 255, as in "AUDIO.MUTE[255]=1". A null collection records nothing.
void Record(std::vector<std::string> &out, ConfigCollections *changed)
{
    std::lock_guard<std::mutex> lock(g_noticeLock);
    for (uint32_t i = 0; changed != nullptr && i < changed->count; ++i) {
        const ConfigCollectionItem &item = changed->item[i];
        for (uint32_t v = 0; v < item.valueCount; ++v) {
            out.push_back(std::string(item.key, item.keyLen) + "[" + std::to_string(item.vals[v].index & 0xff) + "]=" +
                          item.vals[v].data);
        }
    }
}
void AudioNotice(uint32_t, uint32_t, uint32_t, ConfigCollections *c)
{
    Record(g_audioNotices, c);
}
void WebNotice(uint32_t, uint32_t, uint32_t, ConfigCollections *c)
{
    Record(g_webNotices, c);
}

// What Checker returns; atomic because a test changes it while the checker may be called on
// another thread. 0 accepts a write, and another value is handed back to the writer as the result.
std::atomic<uint32_t> g_checkerAnswer{0};
uint32_t Checker(ConfigKeyRecord *, ConfigValueRecord *, uint32_t)
{
    return g_checkerAnswer.load();
}

// Runs once around all tests of the program, so they share one service, one store and one captured
// log. The files, paths, log sink, timer and bus are set up before the service thread starts.
class ServiceEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable copy ending in
        // NUL.
        std::string tmpl = (std::filesystem::temp_directory_path() / "cfgsvc_XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        ASSERT_NE(::mkdtemp(buf.data()), nullptr);
        g_root = buf.data();
        const std::string cfg = g_root + "/cfg";
        g_store = g_root + "/store";
        WriteFileText(cfg + "/om/config_default.xml", Defaults());
        WriteFileText(cfg + "/om/config_capability.xml",
                      "<ConfigCapability><UseDB>true</UseDB><InnerModel>M1</InnerModel></ConfigCapability>");
        std::filesystem::create_directories(g_store);
        ASSERT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
        ASSERT_EQ(VyraOmCustUtilSetStoragePath(g_store.c_str(), static_cast<uint32_t>(g_store.size())), 0u);
        vyra_config_mgr::SetFlushPauseMsForTest(1);
        ConfigDebugShellSeamSetPath(CONFIG_TEST_SHELL_PATH);
        ClearLog();
        ConfigLogSeamSetSink(CaptureForTests);
        // The process's tick is fixed at 10 ms before the service asks for its own.
        ASSERT_EQ(OsTmrManagerInit(0, 10000, 0), 0);
        ASSERT_EQ(OsMsgInit("sysctrl"), 0u);
        g_service = std::thread([] { (void)VyraConfigTaskMain(); });
        // Waits up to 1000 times 5 ms, about 5 seconds. The loop also ends when the time runs out,
        // so the assertion after it is what tells a started service from a late one.
        for (int i = 0; i < 1000 && !ConfigServiceStarted(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(ConfigServiceStarted());
    }
    void TearDown() override
    {
        (void)OsMsgDestroy("sysctrl");
        // The thread is not joinable if SetUp failed before creating it, and joining it then would
        // throw. The directory is removed only after the join, when the task main no longer runs
        // over its store.
        if (g_service.joinable()) {
            g_service.join();
        }
        std::error_code ec;
        std::filesystem::remove_all(g_root, ec);
    }
};
// The initializer runs before main, which registers the environment in time for the test run.
// GoogleTest takes ownership of the object, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new ServiceEnvironment);

// The whole structure is zeroed first because some tests send or copy its raw bytes, unused parts
// included. EXPECT is used since ASSERT cannot return from a function that yields a value.
tagVyraOmConfigVal Item(const std::string &key, const std::string &value = "")
{
    tagVyraOmConfigVal item;
    std::memset(&item, 0, sizeof(item));
    EXPECT_EQ(VyraOmConfigcopyStr2Key(&item, key.c_str()), 0);
    EXPECT_EQ(VyraOmConfigcopyStr2Val(&item.value, value.c_str()), 0);
    return item;
}

// Folds the status into the text: a failed read with status 7 returns "<7>", so a failing
// comparison shows the error code instead of an empty value.
std::string Get(const std::string &key)
{
    tagVyraOmConfigVal item = Item(key);
    uint32_t ret = VyraOmConfigStringGet(&item);
    return ret == 0 ? std::string(item.value.data) : "<" + std::to_string(ret) + ">";
}

// Tries the condition every 5 ms, ms / 5 times, so the default 5000 gives 1000 tries. A slow
// condition stretches the total, since only the sleeps are counted.
bool WaitFor(const std::function<bool()> &cond, int ms = 5000)
{
    for (int i = 0; i < ms / 5; ++i) {
        if (cond()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last try, for a condition that became true during the final sleep.
    return cond();
}

/* A raw request to the service with this header uid and payload: the reply, or nullopt
 * when none came within the time-out. */
std::optional<std::vector<uint8_t>> Raw(uint32_t msgId, const std::vector<uint8_t> &payload, uint32_t uid = 0,
                                        uint32_t timeoutMs = 300)
{
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgId = msgId;
    msg.uid = uid;
    std::strcpy(msg.recvProcName, "omconfig");
    std::strcpy(msg.recvTaskName, "MSG_TASK");
    // An empty payload travels as a null pointer with length 0. The cast only satisfies the
    // field's type, which is not const.
    msg.data = payload.empty() ? nullptr : const_cast<uint8_t *>(payload.data());
    msg.dataLen = static_cast<uint32_t>(payload.size());
    TagMsgBlock *resp = nullptr;
    // A failed send and a missing reply both come back as nullopt; a reply without data gives an
    // empty vector instead, so callers can tell silence from an empty answer.
    if (OsMsgSynSend(&msg, &resp, timeoutMs) != 0 || resp == nullptr) {
        return std::nullopt;
    }
    // The bytes are copied out before the reply is released, since its data must not be used
    // afterwards.
    std::vector<uint8_t> out;
    if (resp->data != nullptr) {
        out.assign(static_cast<uint8_t *>(resp->data), static_cast<uint8_t *>(resp->data) + resp->dataLen);
    }
    (void)OsMsgSynRespFree(resp);
    return out;
}

class ServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(WaitFor([] { return ConfigServiceManager() != nullptr; }));
        // Each module is owned by the thread that starts it, as modules of other libraries are.
        uint32_t audio = 1;
        // Both results start as 1, so the assertions on 0 hold only if the calls really stored a
        // success. Each thread is joined at once, which keeps the captured references valid and
        // the registrations in order.
        uint32_t web = 1;
        std::thread([&] { audio = VyraOmConfigInit(0, "sysctrl", "Audio"); }).join();
        std::thread([&] { web = VyraOmConfigInit(0, "webproc", "Web"); }).join();
        ASSERT_EQ(audio, 0u);
        ASSERT_EQ(web, 0u);
        VyraOmConfigNotifyCallback(AudioNotice, "Audio");
        VyraOmConfigNotifyCallback(WebNotice, "Web");
    }
};
} // namespace

// Reads lines captured while the environment started the service, so it must run before any test
// that calls ClearLog, as the large import test does.
TEST_F(ServiceTest, StartUpRanEveryStep)
{
    EXPECT_TRUE(Logged("vyraui platform version is 4.1.0.1"));
    EXPECT_TRUE(Logged("ConfigInspectRegister OK"));
    for (const char *line : {"init capability failed", "HeartBeatTimerStart failed", "OsMsgSubscribeEvent failed",
                             "VyraOmDevmClientInit fail", "Init 10ms timer failed"}) {
        EXPECT_EQ(LoggedContaining(line), 0u) << line;
    }
}

TEST_F(ServiceTest, ReadsOfEveryKind)
{
    EXPECT_EQ(Get("audio.mute"), "0");
    // Keys match in either case, and the last number is an instance counted from 0.
    EXPECT_EQ(Get("AUDIO.PARA.2"), "3");
    EXPECT_EQ(Get("no.such"), "<" + std::to_string(VYRA_OM_CONFIG_ERR_EMPTY) + ">");

    tagVyraOmConfigVal items[2] = {Item("audio.mute"), Item("audio.para.1")};
    ASSERT_EQ(VyraOmConfigStringMgetDefault(items, 2), 0u);
    EXPECT_STREQ(items[1].value.data, "2");

    ConfigValueRecord *values = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(VyraOmConfigStringInstGet(Item("audio.para").keyRec, &values, &count), 0u);
    ASSERT_EQ(count, 3u);
    EXPECT_STREQ(values[2].data, "3");
    EXPECT_EQ(values[2].len, 2u); // with the NUL
    // The array of records belongs to the caller, who releases it with OsMemFree; the collection
    // further down has a release function of its own.
    OsMemFree(values);

    ConfigCollections *col = nullptr;
    // "audio" names no item itself; it selects the items below it: audio.mute, audio.para and
    // audio.long.
    ASSERT_EQ(VyraOmConfigGet(Item("audio").keyRec, &col), 0u);
    ASSERT_NE(col, nullptr);
    EXPECT_EQ(col->count, 3u);
    VyraOmConfigFreeCollections(col);

    ConfigKeyRecord key{};
    std::strcpy(key.key, "sys.secret");
    key.keyLen = 10;
    ConfigAttribute attr{};
    ASSERT_EQ(VyraOmConfigGetAttribute(&key, &attr), 0u);
    EXPECT_EQ(attr.encrypted, 1u);

    char version[64] = {};
    ASSERT_EQ(VyraOmConfigGetVersion(version, sizeof(version)), 0u);
    EXPECT_STREQ(version, "4.1.0.1");
}

TEST_F(ServiceTest, WritesNotifyWatchersButNotTheWriter)
{
    ASSERT_EQ(VyraOmConfigWatch("audio.mute", 10, "Audio"), 0u);
    ASSERT_EQ(VyraOmConfigWatch("audio.mute", 10, "Web"), 0u);
    ASSERT_EQ(VyraOmConfigStringSet(Item("audio.mute", "1")), 0u);
    ASSERT_TRUE(WaitFor([] {
        std::lock_guard<std::mutex> lock(g_noticeLock);
        return !g_webNotices.empty();
    })) << [] {
        // This lambda is called on the spot, but GoogleTest evaluates the streamed message only on
        // failure, so a passing run never copies the log.
        std::string all;
        for (const auto &l : LoggedLines()) {
            all += l.text + "\n";
        }
        return all;
    }();
    // A notice that must not come can only be shown absent by waiting, so a wrong one to Audio
    // gets 50 ms to arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
        std::lock_guard<std::mutex> lock(g_noticeLock);
        EXPECT_EQ(g_webNotices.back(), "AUDIO.MUTE[255]=1");
        EXPECT_TRUE(g_audioNotices.empty()); // the writer's own module
    }
    EXPECT_EQ(Get("audio.mute"), "1");
    // 5 lies outside the range [0,1] given in the defaults; sys.ro is refused with 11 because its
    // access is RO.
    EXPECT_EQ(VyraOmConfigStringSet(Item("audio.mute", "5")), CONFIG_INVALID_VALUE);
    EXPECT_EQ(VyraOmConfigStringSet(Item("sys.ro", "x")), 11u);

    ConfigValueRecord values[3] = {};
    std::strcpy(values[0].data, "10");
    std::strcpy(values[1].data, "20");
    std::strcpy(values[2].data, "30");
    // These lengths leave out the NUL, unlike those that reads return: "10" is sent with 2, while
    // the one-character "3" came back with 2.
    for (auto &v : values) {
        v.len = static_cast<uint32_t>(std::strlen(v.data));
    }
    ASSERT_EQ(VyraOmConfigStringInstSet(Item("audio.para").keyRec, values, 3), 0u);
    EXPECT_EQ(Get("audio.para.1"), "20");
    // The values reach the databases through the update task.
    ASSERT_TRUE(WaitFor([] { return RowsOf(g_store + "/data/db/config.db")["AUDIO.PARA.2"] == "30"; }));
    // audio.mute was written before audio.para, so its row is expected as soon as the later change
    // shows.
    EXPECT_EQ(RowsOf(g_store + "/data/db/config_bak.db")["AUDIO.MUTE"], "1");
}

TEST_F(ServiceTest, CustomCheckerRefusesThroughTheClient)
{
    ConfigKeyRecord key{};
    std::strcpy(key.key, "audio.long");
    key.keyLen = 10;
    ASSERT_EQ(VyraOmConfigRegisterChecker(&key, 1, Checker, "Web"), 0u);
    // Set before the first write below, so that a registered checker already answers 6 when it is
    // asked.
    g_checkerAnswer = 6;
    // The write is repeated until it is refused, so the test does not depend on the checker being
    // active the moment registration returns. Tries made before that may store "x".
    ASSERT_TRUE(WaitFor([] { return VyraOmConfigStringSet(Item("audio.long", "x")) == 6u; }));
    g_checkerAnswer = 0;
    EXPECT_EQ(VyraOmConfigStringSet(Item("audio.long", "y")), 0u);
    EXPECT_EQ(Get("audio.long"), "y");
}

TEST_F(ServiceTest, WholeConfigurationOperations)
{
    char *text = nullptr;
    uint32_t len = 0;
    ASSERT_EQ(VyraOmConfigExport(&text, &len), 0u);
    // The exported length counts the closing NUL, which is dropped here; the test for 0 keeps the
    // subtraction from wrapping round.
    std::string exported(text, len > 0 ? len - 1 : 0);
    OsMemFree(text);
    EXPECT_NE(exported.find("version=\"v7\""), std::string::npos);

    ASSERT_EQ(VyraOmConfigBackup(), 0u);
    EXPECT_EQ(VyraOmConfigRecoverable(), 0u);
    ASSERT_EQ(VyraOmConfigStringSet(Item("audio.para.0", "55")), 0u);
    ASSERT_EQ(VyraOmConfigRestore(), 0u);
    // Only the loss of 55 is checked, because the value backed up depends on the tests run before:
    // "10" after the write test, "1" when this test runs alone.
    EXPECT_NE(Get("audio.para.0"), "55");

    ASSERT_EQ(VyraOmConfigStringSet(Item("audio.para.0", "66")), 0u);
    ASSERT_EQ(VyraOmConfigImport(exported.c_str(), static_cast<uint32_t>(exported.size())), 0u);
    EXPECT_NE(Get("audio.para.0"), "66");

    // An element inside val makes the import fail, and the error text then names the item it
    // failed on, in upper case.
    const std::string bad = "<ConfigTable version=\"1\"><cfg name=\"x.y\"><val><b/></val></cfg></ConfigTable>";
    EXPECT_NE(VyraOmConfigImport(bad.c_str(), static_cast<uint32_t>(bad.size())), 0u);
    char err[128] = {};
    ConfigImportErrInfo info{err, sizeof(err)};
    ASSERT_EQ(VyraOmConfigGetImportErr(&info), 0u);
    EXPECT_STREQ(err, "X.Y");

    // The reset brings back the default 1 and also ends the recoverable state: the query that gave
    // 0 after the backup now gives 7.
    ASSERT_EQ(VyraOmConfigReset(), 0u);
    EXPECT_EQ(Get("audio.para.0"), "1");
    EXPECT_EQ(VyraOmConfigRecoverable(), 7u);
}

TEST_F(ServiceTest, ShortRefusedAndUnknownRequestsGetNoReply)
{
    tagVyraOmConfigVal item = Item("audio.mute", "0");
    std::vector<uint8_t> full(reinterpret_cast<uint8_t *>(&item), reinterpret_cast<uint8_t *>(&item) + sizeof(item));
    // One byte less than the full structure, to show that the length must fit; the same bytes in
    // full are answered with a 4-byte status.
    std::vector<uint8_t> shortSet(full.begin(), full.end() - 1);
    EXPECT_FALSE(Raw(VYRA_OM_CONFIG_STRINGSET, shortSet).has_value());
    auto reply = Raw(VYRA_OM_CONFIG_STRINGSET, full);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->size(), 4u);
    // A sender outside the accepted identities is refused before anything is read (the bus
    // stamps every sender of this process with uid 0, so the handler is called directly).
    TagMsgBlock foreign;
    std::memset(&foreign, 0, sizeof(foreign));
    foreign.uid = 5;
    foreign.msgId = VYRA_OM_CONFIG_STRINGSET;
    std::strcpy(foreign.sendProcName, "intruder");
    foreign.data = full.data();
    foreign.dataLen = static_cast<uint32_t>(full.size());
    EXPECT_EQ(ConfigRequestDispatch(&foreign), 15);
    // The log prints the message id in decimal: 65552 is 0x10010.
    EXPECT_TRUE(Logged("Check srcProcName[intruder] uid:[5] msgId:[65552], permission denied."));
    EXPECT_FALSE(Raw(VYRA_OM_CONFIG_CHECK, full).has_value());
    auto version = Raw(VYRA_OM_CONFIG_VERSION, {});
    ASSERT_TRUE(version.has_value());
    // The version is sent with its NUL: 7 characters and the terminator make the 8 bytes compared
    // here.
    EXPECT_EQ(std::string(version->begin(), version->end()), std::string("4.1.0.1", 8));
    // A watch request of 387 bytes is answered with 15.
    auto watch = Raw(VYRA_OM_CONFIG_WATCH, std::vector<uint8_t>(387, 0));
    ASSERT_TRUE(watch.has_value());
    ASSERT_EQ(watch->size(), 4u);
    uint32_t status = 0;
    std::memcpy(&status, watch->data(), 4);
    EXPECT_EQ(status, 15u);
}

// An import changing 501 items and an item of 256 values reaches the watching module's callback
// whole, in packages the client takes, each value under a name of its own.
TEST_F(ServiceTest, AnImportOfMoreThanFiveHundredValuesReachesTheCallbackWhole)
{
    {
        std::lock_guard<std::mutex> lock(g_noticeLock);
        // Notices of earlier tests would otherwise count towards the total awaited below.
        g_webNotices.clear();
    }
    std::string text = "<ConfigTable version=\"v7\">\n<cfg name=\"big.list\" count=\"256\">";
    std::set<std::string> expected;
    // Index 255 also marks an item with a single value, so the last of the 256 values is announced
    // under its full instance name, BIG.LIST.255, and cannot be taken for the whole item.
    for (int i = 0; i < 256; ++i) {
        text += "<val>b" + std::to_string(i) + "</val>";
        expected.insert(i < 255 ? "BIG.LIST[" + std::to_string(i) + "]=b" + std::to_string(i)
                                : "BIG.LIST.255[255]=b255");
    }
    text += "</cfg>\n";
    for (int i = 0; i < 501; ++i) {
        text += "<cfg name=\"many.k" + std::to_string(i) + "\"><val>n" + std::to_string(i) + "</val></cfg>\n";
        expected.insert("MANY.K" + std::to_string(i) + "[255]=n" + std::to_string(i));
    }
    text += "</ConfigTable>\n";
    ClearLog();
    ASSERT_EQ(VyraOmConfigImport(text.c_str(), static_cast<uint32_t>(text.size())), 0u);
    // Copies the list under the lock on every call. A multiset keeps repeats, which the size check
    // at the end needs.
    auto seen = [] {
        std::lock_guard<std::mutex> lock(g_noticeLock);
        return std::multiset<std::string>(g_webNotices.begin(), g_webNotices.end());
    };
    // 256 values of big.list and 501 single items make 757. The comparison is "at least", so
    // repeated notices still end the wait and are caught by the checks below.
    ASSERT_TRUE(WaitFor([&] { return seen().size() >= 757u; }, 20000)) << seen().size();
    const auto got = seen();
    // Comparing as sets shows that nothing is missing or foreign; only the size comparison after
    // it reveals repeats.
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), expected);
    EXPECT_EQ(got.size(), expected.size()) << "a value was announced twice";
}

using vyratest::MappingsOf;

// Messages flagged as large that name another component's small block, whatever their id (also
// one the service does not serve), neither map nor read it: the block goes with its owner.
TEST_F(ServiceTest, MessagesNamingAnotherComponentsBlockLeaveNoMapping)
{
    OsShmReq req{};
    std::strcpy(req.name, "omcert");
    req.size = 4096;
    OsShmInfo owner{};
    ASSERT_EQ(OsSharememCreate(&req, &owner), 0);
    // What would pass for a write of audio.mute if it were read as the request.
    tagVyraOmConfigVal forged = Item("audio.mute", "1");
    // The smaller of the two sizes keeps the copy inside the block.
    std::memcpy(owner.addr, &forged, std::min<size_t>(sizeof(forged), owner.size));
    const std::string name = owner.name;
    const std::string before = Get("audio.mute");
    const uint32_t ids[] = {VYRA_OM_CONFIG_STRINGSET, VYRA_OM_CONFIG_STRINGGET, VYRA_OM_CONFIG_IMPORT, 0x1001Au};
    for (int i = 0; i < 100; ++i) {
        TagMsgBlock msg;
        std::memset(&msg, 0, sizeof(msg));
        // The id cycles through four values and the size through two, so even rounds pair
        // STRINGSET and IMPORT with the full 4096 bytes, and odd rounds pair the other two with
        // the size of one item.
        msg.msgId = ids[i % 4];
        std::strcpy(msg.recvProcName, "omconfig");
        std::strcpy(msg.recvTaskName, "MSG_TASK");
        msg.paramNum = 1;
        msg.params[0] = i % 2 == 0 ? req.size : static_cast<uint32_t>(sizeof(forged));
        msg.data = const_cast<char *>(name.c_str());
        msg.dataLen = static_cast<uint32_t>(name.size() + 1u);
        ASSERT_EQ(OsMsgAsynSend(&msg), 0u);
    }
    // The request task takes its messages in order: a read after them is answered after them.
    EXPECT_EQ(Get("audio.mute"), before);
    // The service runs in this same process, so a mapping of its own would be counted here too;
    // the one left is the owner's.
    EXPECT_EQ(MappingsOf(name), 1u);
    ASSERT_EQ(OsSharememFree(&owner), 0);
    EXPECT_EQ(MappingsOf(name), 0u);
    OsShmInfo again;
    EXPECT_NE(OsSharememGetHandle(name.c_str(), &again), 0);
}

TEST_F(ServiceTest, MessagesToTheServicesOwnTasksTakeTheBussLocalPath)
{
    // On the boot's bus the service's own tasks are reached under the bus's name: a task that
    // does not exist is reported to the sender instead of vanishing in the transport.
    EXPECT_EQ(vyra_config_mgr::ConfigAsynSendMsgtoThread(0, nullptr, 0, nullptr, 0, "NoSuchCfgTask"),
              OS_MSG_ERR_NO_TASK);
    // The same empty message is accepted for a task that exists, so the error above comes from the
    // task name and not from the message.
    EXPECT_EQ(vyra_config_mgr::ConfigAsynSendMsgtoThread(0, nullptr, 0, nullptr, 0, VYRA_OM_CONFIG_UPDATE_TASK),
              OS_MSG_OK);
}
