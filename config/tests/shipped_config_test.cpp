// The configuration service booted from the shipped configuration folder, as the system boots it:
// every key the system's own code reads or writes (the table generated from the callers' sources)
// is an item of the shipped defaults that reads and takes a write, but for the keys listed below
// that cannot be shipped, with the reason. The user's choices the client keeps in the
// service survive a restart: each key written by the SDK in one start reads back in the next.
// Each start is a process of its own, with the service's task main on a thread of it, on the
// real bus.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include <sqlite3.h>

#include "corvalink_inner_controller.h"
#include "vyra_om_config_client.h"
#include "vyra_om_config_server.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_msg.h"
#include "vyra_os_timer.h"
#include "vyra_test_fresh_process.h"
#include "vyra_test_paths.h"
#include "vyra_test_wait.h"

#include "shipped_config_caller_keys.h"

namespace {

// Texts of the callers that the table picks up but that name no item of their own.
const char *const kNotKeys[] = {
    // Prefixes a caller completes with a port number (the key table's rows give those keys).
    "MEDIACTRL.VI.VIPORT", "MEDIACTRL.VI.VIPORT.ENABLE", "MEDIACTRL.VO.VOPORT", "MEDIACTRL.VO.VOPORT.ENABLE",
    "Mediactrl.Vi.viport", "Video.Viport", "Video.Camera",
    // A member name of the service's change notices.
    "collection.vals",
    // Members of the codec plug-ins' function tables and records, named by the log lines of files
    // that also read the configuration.
    "codecBufferFun.codecBufferCreBuffQue", "dyFun.creDec", "dyFun.creEnc", "dyFun.decStream", "dyFun.delDec",
    "dyFun.delEnc", "dyFun.encImage", "dyFun.getAbility", "dyFun.pauseDec", "dyFun.regThreadPool",
    "dyFun.relaseDec", "dyFun.updateDec", "dyFun.updateEnc", "encQpParam.sdwqpMaxIOut", "encQpParam.sdwqpMaxPOut",
    "encQpParam.sdwqpMinIOut", "encQpParam.sdwqpMinPOut", "pImgHeader.pBufferHandle", "uvcParamBackup.uvcStmNo",
    // FEC kind names of the stream-processing report, and the capability fields its message
    // record prints.
    "Sec1.0", "Sec2.0", "Sec3.0",
    "stDecCap.h265DecProfile", "stDecCap.udwH263DecPT", "stDecCap.udwH264DecLevel", "stDecCap.udwH264DecPT",
    "stDecCap.udwH264DecProfile", "stEncCap.h265EncProfile", "stEncCap.udwEnableCABAC",
    "stEncCap.udwEnableTrans8x8Mode", "stEncCap.udwH263EncPT", "stEncCap.udwH264EncLevel",
    "stEncCap.udwH264EncPT", "stEncCap.udwH264EncProfile", "stEncCap.udwMBTYPE",
};

// Keys a caller uses that the shipped defaults cannot hold. The privacy cover mode has no value
// that keeps its unreadable behaviour (the request refused): 0 lets every request through and
// any other mode answers it as unsupported. A key shipped later leaves this list (the test says
// so).
const char *const kNotShipped[] = {
    "Video.Camera.PrivacyCoverMode",
};

bool Listed(const char *const *list, size_t n, const std::string &key)
{
    for (size_t i = 0; i < n; ++i) {
        if (key == list[i]) {
            return true;
        }
    }
    return false;
}

// A caller's key with its "%u" (a port or an index) made the first one.
std::string Instance(const std::string &key)
{
    const size_t at = key.find("%u");
    return at == std::string::npos ? key : key.substr(0, at) + "0" + key.substr(at + 2);
}

uint32_t Get(const std::string &key, std::string *value)
{
    tagVyraOmConfigVal item;
    std::memset(&item, 0, sizeof(item));
    if (VyraOmConfigcopyStr2Key(&item, key.c_str()) != 0) {
        return 0xffffffffu;
    }
    const uint32_t ret = VyraOmConfigStringGet(&item);
    if (ret == 0u && value != nullptr) {
        *value = std::string(item.value.data, strnlen(item.value.data, sizeof(item.value.data)));
    }
    return ret;
}

uint32_t Set(const std::string &key, const std::string &value)
{
    tagVyraOmConfigVal item;
    std::memset(&item, 0, sizeof(item));
    if (VyraOmConfigcopyStr2Key(&item, key.c_str()) != 0 || VyraOmConfigcopyStr2Val(&item.value, value.c_str()) != 0) {
        return 0xffffffffu;
    }
    return VyraOmConfigStringSet(item);
}

// One start of the service in this (fresh) process: a copy of the shipped configuration folder's
// O&M files as the configuration directory, the given storage. The caller registers its client
// and waits for the service to answer. Ends with the process.
void BootShipped(const std::string &cfg, const std::string &store)
{
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
    ASSERT_EQ(VyraOmCustUtilSetStoragePath(store.c_str(), static_cast<uint32_t>(store.size())), 0u);
    ASSERT_EQ(OsTmrManagerInit(0, 10000, 0), 0);
    ASSERT_EQ(OsMsgInit("sysctrl"), 0u);
    // Left running: the process ends without waiting for it.
    new std::thread([] { (void)VyraConfigTaskMain(); });
}

bool Answers(const std::function<bool()> &read)
{
    return vyra::test::WaitFor(read, 60000);
}

// Whether this process is a start run by a test (a death-test child): it runs the test anew up to
// its start, and must find the folders its parent made.
bool InChild()
{
    return !GTEST_FLAG_GET(internal_run_death_test).empty();
}

// The test's folder, named by the test program's process: a child finds its parent's.
std::string Root()
{
    const char *tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/shipped_config_" +
           std::to_string(InChild() ? getppid() : getpid());
}

class ShippedConfiguration : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    // The shipped O&M files in a folder of the test's own, and a storage that the starts share
    // (made by the test, not again by its starts).
    void Install()
    {
        if (InChild()) {
            return;
        }
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
        std::filesystem::create_directories(cfg_);
        std::filesystem::copy(std::string(SHIPPED_CONFIG_DIR) + "/om", cfg_ + "/om",
                              std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(store_);
    }
    std::string root_ = Root();
    std::string cfg_ = root_ + "/cfg";
    std::string store_ = root_ + "/store";
};

TEST_F(ShippedConfiguration, EveryKeyACallerUsesIsAnItemThatReadsAndTakesAWrite)
{
    Install();
    EXPECT_EXIT(
        {
            BootShipped(cfg_, store_);
            ASSERT_EQ(VyraOmConfigInit(0u, "cfgtest", "shipped"), 0u);
            ASSERT_TRUE(Answers([] { return Get("share.language", nullptr) == 0u; }))
                << "the service did not answer from the shipped defaults";
            std::set<std::string> seen;
            for (const char *caller : kCallerKeys) {
                const std::string key = caller;
                seen.insert(key);
                if (Listed(kNotKeys, std::size(kNotKeys), key)) {
                    continue;
                }
                std::string value;
                const uint32_t got = Get(Instance(key), &value);
                if (Listed(kNotShipped, std::size(kNotShipped), key)) {
                    EXPECT_NE(got, 0u) << key << " ships now: take it off the list of keys not shipped";
                    continue;
                }
                ASSERT_EQ(got, 0u) << key << " is not an item of the shipped defaults";
                EXPECT_EQ(Set(Instance(key), value), 0u) << key << " refuses its own default " << value;
                std::string again;
                EXPECT_EQ(Get(Instance(key), &again), 0u) << key;
                EXPECT_EQ(again, value) << key;
            }
            for (const char *listed : kNotShipped) {
                EXPECT_EQ(seen.count(listed), 1u) << listed << " is no caller's key any more";
            }
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}

// Whether a database under the storage holds the value for the key (the service writes its
// changes to its databases on a task of its own, after the write was answered).
bool Stored(const std::string &store, const std::string &key, const std::string &value)
{
    std::string upper = key;
    for (char &c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    bool found = false;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(store, ec), end; !ec && !found && it != end;
         it.increment(ec)) {
        if (it->path().extension() != ".db") {
            continue;
        }
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(it->path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt *q = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT value FROM Tblconfig WHERE name=?;", -1, &q, nullptr) == SQLITE_OK &&
                sqlite3_bind_text(q, 1, upper.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
                sqlite3_step(q) == SQLITE_ROW) {
                found = value == reinterpret_cast<const char *>(sqlite3_column_text(q, 0));
            }
            sqlite3_finalize(q);
        }
        sqlite3_close(db);
    }
    return found;
}

// The values each choice takes in the settings window, other than the shipped default.
const char *const kChosen[] = {"2", "1", "0", "0", "1", "1", "1", "1"};
// Their keys, by the SDK's ids.
const char *const kShareKeys[] = {"share.language",           "share.close.button", "share.hide.window",
                                  "share.dataHardAccelerate", "share.cursorChoice", "AUDIO.ULTRASOUND_FIND_SWITCH",
                                  "share.show.p2p.card",      "share.show.p2p.enable"};

TEST_F(ShippedConfiguration, TheUsersChoicesSurviveARestart)
{
    Install();
    EXPECT_EXIT(
        {
            BootShipped(cfg_, store_);
            CorvalinkInnerController *inner = CorvalinkInnerController::GetInstance();
            ASSERT_TRUE(Answers([inner] { return !inner->GetShareConfig(SHARE_CONFIG_LANGUAGE).empty(); }));
            for (int id = 0; id < 8; ++id) {
                const auto cfgId = static_cast<ShareConfigId>(id);
                EXPECT_NE(inner->GetShareConfig(cfgId), kChosen[id]) << id << ": the shipped default";
                EXPECT_EQ(inner->SetShareConfig(cfgId, kChosen[id]), 0) << id;
            }
            // Stored before this start ends.
            for (int id = 0; id < 8; ++id) {
                EXPECT_TRUE(Answers([&] { return Stored(store_, kShareKeys[id], kChosen[id]); })) << kShareKeys[id];
            }
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            BootShipped(cfg_, store_);
            CorvalinkInnerController *inner = CorvalinkInnerController::GetInstance();
            ASSERT_TRUE(Answers([inner] { return !inner->GetShareConfig(SHARE_CONFIG_LANGUAGE).empty(); }));
            for (int id = 0; id < 8; ++id) {
                EXPECT_EQ(inner->GetShareConfig(static_cast<ShareConfigId>(id)), kChosen[id]) << id;
            }
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
