// Which records pass: thresholds per log type, the forced level, refused types, start
// parameters and the client's start and stop.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fake_log_service.h"
#include "log_client_internal.h"
#include "vyra_om_log_config.h"
#include "vyra_os_msg.h"
#include "vyra_test_temp_dir.h"

namespace logtest {
namespace {

class LevelFilterTest : public LogClientTest {};

struct FilterCase {
    const char *name;
    uint8_t level;
    uint16_t type;
    bool passes;
    const char *diagnostic;  // of a refusal
};

class ThresholdTest : public LogClientTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(ThresholdTest, RecordPassesOnlyUpToTheThresholdOfItsType)
{
    const FilterCase c = GetParam();
    VyraOmLogGeneralLogRecord(c.level, c.type, "filter.c", 8, 31, "filter case");
    // Types above 3 are refused in these cases, so a barrier of the same type would never arrive.
    // Types 4, 7 and 255 use a security barrier, while the search below still looks for the
    // original type.
    const uint16_t barrierType = c.type <= 3 ? c.type : VYRA_OM_LOG_TYPE_SECURITY;
    Barrier(barrierType);
    int found = 0;
    for (const std::string &t : ArrivedTexts(c.type)) {
        // The exact text is compared because the list for types 0 to 3 also holds the barrier's
        // record.
        found += t == "filter case" ? 1 : 0;
    }
    EXPECT_EQ(found, c.passes ? 1 : 0);
    if (c.diagnostic != nullptr) {
        EXPECT_TRUE(SawDiagnostic(c.diagnostic)) << c.diagnostic;
    }
}

// A record passes when its level is not above the threshold: with 3 for operation logs, level 3
// passes and level 4 is refused. Security records face only the general limit of 4, so level 5 is
// refused there too. The names become part of the test names, so they must be unique and contain
// no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    InitialThresholds, ThresholdTest,
    ::testing::Values(FilterCase{"OperationInfoPasses", 3, 0, true, nullptr},
                      FilterCase{"OperationDebugRefused", 4, 0, false, "oper log level err"},
                      FilterCase{"SystemInfoPasses", 3, 1, true, nullptr},
                      FilterCase{"SystemDebugRefused", 4, 1, false, "sys log level err"},
                      FilterCase{"SecurityDebugPasses", 4, 2, true, nullptr},
                      FilterCase{"DebugDebugPasses", 4, 3, true, nullptr},
                      FilterCase{"SecurityLevelFiveRefused", 5, 2, false, "level or file err"},
                      FilterCase{"DebugLevelFiveRefused", 5, 3, false, "debug log level err"},
                      FilterCase{"TypeFourRefused", 0, 4, false, "log type err"},
                      FilterCase{"TypeSevenRefused", 1, 7, false, "log type err"},
                      FilterCase{"Type255Refused", 1, 255, false, "log type err"}),
    [](const ::testing::TestParamInfo<FilterCase> &info) { return std::string(info.param.name); });

TEST_F(LevelFilterTest, GeneralCallWithAModuleTypeGoesToTheCache)
{
    VyraOmLogGeneralLogRecord(3, 300, "gen.c", 5, 1, "to the cache");
    // Type 300 is a module type, so the record waits in the cache until the explicit send below.
    EXPECT_EQ(GetLogNodeCount(), 1u);
    ASSERT_EQ(SendLogCacheToServer(), 0u);
    // The service stores the message on its own thread, so a successful send does not mean that it
    // can be read yet.
    ASSERT_TRUE(WaitForMessages(PLOG_MSG_MODULE_LOG, 1));
    const std::vector<PLogInfo> recs = ArrivedRecords(300);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].moduleId, GetModuleID());  // the general call keeps the process's module id
}

// The logs 0x1FE and 0x1FF are never created in this program: their records carry the process's
// module id (a created log's records carry its creator's, see the requests' tests).
TEST_F(LevelFilterTest, ModuleCallChecksItsOwnRulesAndStampsTheLogId)
{
    VyraOmLogModuleLogRecord(3, 0x1FE, "mod.c", 5, 1, "module %d", 1);
    VyraOmLogModuleLogRecord(3, 0x1FF, "mod.c", 5, 2, "module %d", 2);
    VyraOmLogModuleLogRecord(3, 255, "mod.c", 5, 3, "below module ids");
    VyraOmLogModuleLogRecord(5, 0x1FE, "mod.c", 5, 4, "level five");
    VyraOmLogModuleLogRecord(3, 0x1FE, "mod.c", 0, 5, "no length");
    // Only the first two calls are kept: 255 lies below the module types, 5 is above the highest
    // level, and a file name length of 0 is refused.
    EXPECT_EQ(GetLogNodeCount(), 2u);
    EXPECT_TRUE(SawDiagnostic("module log type err"));
    EXPECT_TRUE(SawDiagnostic("level or file err"));
    ASSERT_EQ(SendLogCacheToServer(), 0u);
    ASSERT_TRUE(WaitForMessages(PLOG_MSG_MODULE_LOG, 1));
    const std::vector<PLogInfo> a = ArrivedRecords(0x1FE);
    const std::vector<PLogInfo> b = ArrivedRecords(0x1FF);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(a[0].moduleId, GetModuleID());
    EXPECT_EQ(b[0].moduleId, GetModuleID());
    EXPECT_EQ(a[0].logType, 0x1FEu);
    EXPECT_STREQ(a[0].text, "module 1");
}

TEST_F(LevelFilterTest, ForcedLevelReachesAllFourThresholdsAtTheNextRecord)
{
    LogForceProperties props{};
    props.level = 2;
    LogForceProperties stored{};
    // A zero result means that a path is already stored, for example by an earlier pass under
    // --gtest_repeat, and appDataPath can then stay empty.
    if (VyraOmLogForceGetProperties(&stored) != 0u) {
        // The level reaches the client only once a path is stored; only the first one counts.
        // The client keeps the path for the rest of the program.
        const std::string dir = vyra::test::MakeProgramTempDir("logforce");
        ASSERT_FALSE(dir.empty());
        std::snprintf(props.appDataPath, sizeof(props.appDataPath), "%s", dir.c_str());
    }
    ASSERT_EQ(VyraOmLogForceSetProperties(&props), 0u);
    // Nothing changes before the next record is checked.
    EXPECT_EQ(g_operlogOutputLevel, 3u);

    // Checking this record makes the client take over the forced level first, so level 3 is
    // already measured against 2 and refused.
    VyraOmLogGeneralLogRecord(3, VYRA_OM_LOG_TYPE_OPERATION, "f.c", 3, 1, "oper info");
    VyraOmLogGeneralLogRecord(2, VYRA_OM_LOG_TYPE_OPERATION, "f.c", 3, 2, "oper warning");
    VyraOmLogGeneralLogRecord(3, VYRA_OM_LOG_TYPE_DEBUG, "f.c", 3, 3, "debug info");
    VyraOmLogModuleLogRecord(3, 300, "f.c", 3, 4, "module info");
    Barrier(VYRA_OM_LOG_TYPE_OPERATION);
    EXPECT_EQ(ArrivedTexts(VYRA_OM_LOG_TYPE_OPERATION).at(0), "oper warning");
    // The two texts are the warning and the barrier's record.
    EXPECT_EQ(ArrivedTexts(VYRA_OM_LOG_TYPE_OPERATION).size(), 2u);
    // The module record at level 3 was refused as well, so nothing reached the cache.
    EXPECT_EQ(GetLogNodeCount(), 0u);
    EXPECT_EQ(g_operlogOutputLevel, 2u);
    EXPECT_EQ(g_syslogOutputLevel, 2u);
    EXPECT_EQ(g_debuglogOutputLevel, 2u);
    EXPECT_EQ(g_modulelogOutputLevel, 2u);

    // A forced level above 4 is refused by the client and changes nothing.
    LogForceProperties invalid{};
    invalid.level = 5;
    // Storing level 5 still succeeds. The refusal comes when the next record makes the client
    // apply it, and shows only in the diagnostics and the unchanged thresholds.
    ASSERT_EQ(VyraOmLogForceSetProperties(&invalid), 0u);
    VyraOmLogGeneralLogRecord(2, VYRA_OM_LOG_TYPE_SYSTEM, "f.c", 3, 5, "sys warning");
    Barrier(VYRA_OM_LOG_TYPE_SYSTEM);
    EXPECT_EQ(ArrivedTexts(VYRA_OM_LOG_TYPE_SYSTEM).at(0), "sys warning");
    EXPECT_TRUE(SawDiagnostic("VyraOmLogSetSysLogLevel(): VYRA_OM_LOG_INVALID_LOG_LEVEL"));
    EXPECT_TRUE(SawDiagnostic("VyraOmLogSetOperLogLevel(): VYRA_OM_LOG_INVALID_LOG_LEVEL"));
    EXPECT_TRUE(SawDiagnostic("VyraOmLogSetDebugLogLevel(): VYRA_OM_LOG_INVALID_LOG_LEVEL"));
    EXPECT_EQ(g_debuglogOutputLevel, 2u);
}

TEST_F(LevelFilterTest, LevelSettersOfTheInterfaceAreNotSupported)
{
    EXPECT_EQ(VyraOmLogSetDebugLogLevel(2), 33u);
    EXPECT_EQ(VyraOmLogSetSysLogLevel(0), 33u);
    EXPECT_EQ(VyraOmLogSetOperLogLevel(0), 33u);
    EXPECT_EQ(VyraOmLogSetPrintfLevel(4), 33u);
    EXPECT_EQ(VyraOmLogQuery(nullptr, nullptr, nullptr), 33u);
    EXPECT_EQ(VyraOmLogDelAllLog(), 33u);
    EXPECT_EQ(VyraOmLogDelCreateLog(), 33u);
    // The request for level 2 left the threshold at 4, which the level 4 record below confirms by
    // arriving.
    EXPECT_EQ(g_debuglogOutputLevel, 4u);
    VyraOmLogGeneralLogRecord(4, VYRA_OM_LOG_TYPE_DEBUG, "s.c", 3, 1, "still debug");
    Barrier(VYRA_OM_LOG_TYPE_DEBUG);
    EXPECT_EQ(ArrivedTexts(VYRA_OM_LOG_TYPE_DEBUG).at(0), "still debug");
}

TEST_F(LevelFilterTest, StartRefusesBadNamesAndRegistersGoodOnes)
{
    // A name may have at most 31 characters, which with the NUL fill the 32 bytes of the
    // registration message.
    const std::string name32(32, 'p');
    const std::string name31(31, 'q');
    EXPECT_EQ(VyraOmLogClientInit(name32.c_str(), 32), 6u);
    // The length must agree with the text: "abc" has 3 characters, so 4 is refused.
    EXPECT_EQ(VyraOmLogClientInit("abc", 4), 6u);
    EXPECT_EQ(VyraOmLogClientInit(nullptr, 0), 6u);
    EXPECT_EQ(VyraOmLogClientInit("", 0), 6u);
    // None of the four refused names led to a registration request.
    EXPECT_TRUE(Messages(PLOG_MSG_REG_CLIENT).empty());

    EXPECT_EQ(VyraOmLogClientInit(name31.c_str(), 31), 0u);
    // No wait is needed, because the request is synchronous and the service stores it before
    // answering.
    const std::vector<Received> reg = Messages(PLOG_MSG_REG_CLIENT);
    ASSERT_EQ(reg.size(), 1u);
    EXPECT_EQ(reg[0].recvTask, "omLogInitTask");
    EXPECT_EQ(reg[0].msgType, OS_MSG_TYPE_SYN);
    ASSERT_EQ(reg[0].data.size(), 32u);  // the name and its NUL
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(reg[0].data.data())), name31);

    // An empty reply makes the start fail with 30, even though the service did answer. The next
    // SetUp() restores the normal reply.
    SetReply(PLOG_MSG_REG_CLIENT, std::vector<uint8_t>{});
    EXPECT_EQ(VyraOmLogClientInit("logtest", 7), 30u);
}

TEST_F(LevelFilterTest, StoppedClientDropsRecordsUntilStartedAgain)
{
    EXPECT_EQ(VyraOmLogClientUnInit(), 0u);
    VyraOmLogGeneralLogRecord(0, VYRA_OM_LOG_TYPE_SECURITY, "u.c", 3, 1, "lost");
    EXPECT_TRUE(SawDiagnostic("Log Factory is null !!!"));
    EXPECT_EQ(VyraOmLogCacheToFile(), 1u);
    // The global environment starts the client only once, so this test must start it again;
    // otherwise the barriers here and in later tests would not arrive.
    ASSERT_EQ(VyraOmLogClientInit("logtest", 7), 0u);
    Barrier(VYRA_OM_LOG_TYPE_SECURITY);
    const std::vector<std::string> texts = ArrivedTexts(VYRA_OM_LOG_TYPE_SECURITY);
    // The one text is the barrier's. A record that had merely been held back during the stop would
    // show up here as a second one.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0], "lost");
}

TEST_F(LevelFilterTest, NullFormatIsDropped)
{
    VyraOmLogGeneralLogRecord(0, VYRA_OM_LOG_TYPE_SECURITY, "n.c", 3, 1, nullptr);
    EXPECT_TRUE(SawDiagnostic("input format null !!!"));
    Barrier(VYRA_OM_LOG_TYPE_SECURITY);
    // Only the barrier's record has arrived, so the null format produced no record at all.
    EXPECT_EQ(ArrivedTexts(VYRA_OM_LOG_TYPE_SECURITY).size(), 1u);
}

}  // namespace
}  // namespace logtest

namespace logtest {
namespace {

TEST_F(LevelFilterTest, ConsoleShowsDiagnosticsUpToThePrintLevelWithTheModuleId)
{
    SetModuleID(7);
    // This internal call does change the print level, unlike VyraOmLogSetPrintfLevel, which
    // answers 33. At print level 1 a diagnostic of level 2 stays off the console.
    ASSERT_EQ(SetPrintfLevel(1), 0u);
    ::testing::internal::CaptureStdout();
    VyraOmLogGeneralLogRecord(1, 9, "c.c", 3, 1, "refused type");   // "log type err" at level 1
    VyraOmLogGeneralLogRecord(4, 1, "c.c", 3, 2, "refused level");  // "sys log level err" at level 2
    const std::string out = ::testing::internal::GetCapturedStdout();
    (void)SetPrintfLevel(0);
    VyraOmLogGeneralLogRecord(0, VYRA_OM_LOG_TYPE_SECURITY, "c.c", 3, 3, "with module id");
    // The id is reset before the assertions, so a failing ASSERT cannot leave 7 behind for later
    // tests. The record above was stamped during its call and still carries 7.
    SetModuleID(0);
    EXPECT_NE(out.find("[log_client_utils_threaded.cpp:"), std::string::npos) << out;
    EXPECT_NE(out.find("][7][log type err]\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("sys log level err"), std::string::npos) << out;
    Barrier(VYRA_OM_LOG_TYPE_SECURITY);
    const std::vector<PLogInfo> recs = ArrivedRecords(VYRA_OM_LOG_TYPE_SECURITY);
    // The barrier's record has the same type, so the list may hold more than one; the record under
    // test was sent first and is at index 0.
    ASSERT_GE(recs.size(), 1u);
    EXPECT_EQ(recs[0].moduleId, 7u);
}

}  // namespace
}  // namespace logtest
