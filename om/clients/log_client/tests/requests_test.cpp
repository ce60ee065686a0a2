// Requests to the log service: creating and saving module logs, flushing its cache to file,
// its version and the record switch, each checked against the reply shapes the service gives.
#include <cstring>
#include <string>
#include <thread>

#include "fake_log_service.h"
#include "log_client_internal.h"
#include "vyra_os_msg.h"
#include "vyra_test_names.h"

namespace logtest {
namespace {

class RequestsTest : public LogClientTest {};

CreateLogConfig Config(const char *name, uint32_t maxSize = 512, uint32_t fileNum = 2, uint32_t fileSize = 0x80000)
{
    CreateLogConfig c;
    std::memset(&c, 0, sizeof(c));
    c.maxSize = maxSize;
    c.fileNum = fileNum;
    c.fileSize = fileSize;
    vyra::test::CopyName(c.name, name);
    return c;
}

std::vector<uint8_t> U16Bytes(uint16_t v) { return {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8)}; }

struct CreateCase {
    const char *label;
    CreateLogConfig config;
    const char *diagnostic;  // null: accepted
};

class CreateLogCheckTest : public LogClientTest, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(CreateLogCheckTest, RecordIsCheckedBeforeAnythingIsSent)
{
    const CreateCase c = GetParam();
    uint16_t id = 7;
    const uint32_t ret = VyraOmLogCreateLog(&c.config, &id);
    if (c.diagnostic == nullptr) {
        EXPECT_EQ(ret, 0u);
        EXPECT_EQ(id, 300u);
        ASSERT_EQ(Messages(PLOG_MSG_CREATE_LOG).size(), 1u);
        return;
    }
    EXPECT_EQ(ret, 25u);
    EXPECT_EQ(id, 7u);
    EXPECT_TRUE(SawDiagnostic(c.diagnostic)) << c.diagnostic;
    EXPECT_TRUE(Messages(PLOG_MSG_CREATE_LOG).empty());
}

CreateLogConfig Unterminated()
{
    CreateLogConfig c = Config("abcdefgh.log");
    std::memset(c.name, 'a', sizeof(c.name));
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CreateLogCheckTest,
    ::testing::Values(CreateCase{"UnderscoreName", Config("app_net.log"), nullptr},
                      CreateCase{"EightLetters", Config("abcdefgh.log"), nullptr},
                      CreateCase{"Longest", Config("abcdefghijklmnopqrstuvwxyz0.log"), nullptr},
                      CreateCase{"Bounds", Config("OmConfig.log", 128, 9, 0xA00000), nullptr},
                      CreateCase{"SevenCharacters", Config("abc.log"), "log name err"},
                      CreateCase{"Hyphen", Config("app-net1.log"), "log name have ill char"},
                      CreateCase{"WrongSuffix", Config("appnet12.txt"), "err suffix"},
                      CreateCase{"SuffixTooLong", Config("appnet12.logx"), "suffix too long"},
                      CreateCase{"NoDot", Config("appnet12log"), "suffix too long"},
                      CreateCase{"Unterminated", Unterminated(), "config null or logName err"},
                      CreateCase{"MaxSizeLow", Config("abcdefgh.log", 127), "max size err, logMaxSize = 127"},
                      CreateCase{"MaxSizeHigh", Config("abcdefgh.log", 513), "max size err, logMaxSize = 513"},
                      CreateCase{"FileNumLow", Config("abcdefgh.log", 512, 1), "file num err, fileNum = 1"},
                      CreateCase{"FileNumHigh", Config("abcdefgh.log", 512, 10), "file num err, fileNum = 10"},
                      CreateCase{"FileSizeLow", Config("abcdefgh.log", 512, 2, 0x7FFFF),
                                 "file size err, fileSize = 524287"},
                      CreateCase{"FileSizeHigh", Config("abcdefgh.log", 512, 2, 0xA00001),
                                 "file size err, fileSize = 10485761"}),
    [](const ::testing::TestParamInfo<CreateCase> &info) { return std::string(info.param.label); });

TEST_F(RequestsTest, CreateLogSendsTheRecordAndTakesTheIdFromTheReply)
{
    const CreateLogConfig c = Config("CorvalinkSdk.log", 512, 2, 5242880);
    SetReply(PLOG_MSG_CREATE_LOG, U16Bytes(0x0141));
    uint16_t id = 0;
    ASSERT_EQ(VyraOmLogCreateLog(&c, &id), 0u);
    EXPECT_EQ(id, 0x0141u);
    const std::vector<Received> sent = Messages(PLOG_MSG_CREATE_LOG);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].recvTask, "omLogInitTask");
    EXPECT_EQ(sent[0].msgType, OS_MSG_TYPE_SYN);
    ASSERT_EQ(sent[0].data.size(), 44u);
    EXPECT_EQ(std::memcmp(sent[0].data.data(), &c, 44), 0);
    EXPECT_EQ(U32At(sent[0].data, 8), 5242880u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(sent[0].data.data() + 12)), "CorvalinkSdk.log");
}

// Modules of one process register under their own names and get their own ids; the records of a
// module log carry the id of the module that created it, whichever thread writes them.
TEST_F(RequestsTest, ModuleLogRecordsCarryTheIdOfTheModuleThatCreatedTheLog)
{
    const CreateLogConfig a = Config("owner_nine.log");
    const CreateLogConfig b = Config("owner_five.log");
    uint16_t idA = 0;
    uint16_t idB = 0;
    SetReply(PLOG_MSG_REG_CLIENT, std::vector<uint8_t>{9});
    ASSERT_EQ(VyraOmLogClientInit("modnine", 7), 0u);
    SetReply(PLOG_MSG_CREATE_LOG, U16Bytes(0x13A));
    ASSERT_EQ(VyraOmLogCreateLog(&a, &idA), 0u);
    std::thread other([&] {
        SetReply(PLOG_MSG_REG_CLIENT, std::vector<uint8_t>{5});
        if (VyraOmLogClientInit("modfive", 7) == 0u) {
            SetReply(PLOG_MSG_CREATE_LOG, U16Bytes(0x13B));
            (void)VyraOmLogCreateLog(&b, &idB);
            // Creating the first module's log again leaves it with its creator.
            SetReply(PLOG_MSG_CREATE_LOG, U16Bytes(0x13A));
            uint16_t again = 0;
            (void)VyraOmLogCreateLog(&a, &again);
            VyraOmLogModuleLogRecord(3, idA, "own.c", 5, 1, "nine from five's thread");
        }
    });
    other.join();
    ASSERT_EQ(idA, 0x13Au);
    ASSERT_EQ(idB, 0x13Bu);
    VyraOmLogModuleLogRecord(3, idB, "own.c", 5, 2, "five from nine's thread");
    VyraOmLogModuleLogRecord(3, idA, "own.c", 5, 3, "nine");
    ASSERT_EQ(SendLogCacheToServer(), 0u);
    ASSERT_TRUE(WaitForMessages(PLOG_MSG_MODULE_LOG, 1));
    const std::vector<PLogInfo> nine = ArrivedRecords(0x13A);
    const std::vector<PLogInfo> five = ArrivedRecords(0x13B);
    ASSERT_EQ(nine.size(), 2u);
    ASSERT_EQ(five.size(), 1u);
    EXPECT_EQ(nine[0].moduleId, 9u);
    EXPECT_EQ(nine[1].moduleId, 9u);
    EXPECT_EQ(five[0].moduleId, 5u);
}

TEST_F(RequestsTest, FailedCreationIsReportedByItsCode)
{
    const CreateLogConfig c = Config("abcdefgh.log");
    uint16_t id = 0;
    SetReply(PLOG_MSG_CREATE_LOG, U16Bytes(12));
    EXPECT_EQ(VyraOmLogCreateLog(&c, &id), 1u);
    EXPECT_EQ(id, 12u);  // the non-module id stays with the caller
    EXPECT_TRUE(SawDiagnostic("log id err:12"));

    id = 9;
    SetReply(PLOG_MSG_CREATE_LOG, std::vector<uint8_t>{});
    EXPECT_EQ(VyraOmLogCreateLog(&c, &id), 30u);
    EXPECT_EQ(id, 9u);
    SetReply(PLOG_MSG_CREATE_LOG, std::vector<uint8_t>{0x2C});
    EXPECT_EQ(VyraOmLogCreateLog(&c, &id), 30u);
    EXPECT_TRUE(SawDiagnostic("recv msg len err:1"));
    EXPECT_TRUE(SawDiagnostic("sent create log msg failed, ret = 30"));

    EXPECT_EQ(VyraOmLogCreateLog(&c, nullptr), 1u);
    EXPECT_TRUE(SawDiagnostic("PLogCreateLog fail. id null"));
}

TEST_F(RequestsTest, SaveCreateLogSendsOnlyIdsOutsideTheStandardRange)
{
    EXPECT_EQ(VyraOmLogSaveCreateLog(200), 27u);
    EXPECT_EQ(VyraOmLogSaveCreateLog(1), 27u);
    EXPECT_EQ(VyraOmLogSaveCreateLog(255), 27u);
    EXPECT_TRUE(Messages(PLOG_MSG_SAVE_CREATE_LOG).empty());
    EXPECT_EQ(VyraOmLogSaveCreateLog(0), 0u);
    EXPECT_EQ(VyraOmLogSaveCreateLog(301), 0u);
    const std::vector<Received> sent = Messages(PLOG_MSG_SAVE_CREATE_LOG);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].data, U16Bytes(301));
    EXPECT_EQ(sent[1].recvTask, "omLogTask");
    SetReply(PLOG_MSG_SAVE_CREATE_LOG, std::vector<uint8_t>{});
    EXPECT_EQ(VyraOmLogSaveCreateLog(301), 27u);
}

TEST_F(RequestsTest, CacheToFileFollowsTheReplyLength)
{
    EXPECT_EQ(VyraOmLogCacheToFile(), 0u);
    ASSERT_EQ(Messages(PLOG_MSG_CACHE_TO_FILE).size(), 1u);
    EXPECT_TRUE(Messages(PLOG_MSG_CACHE_TO_FILE)[0].data.empty());
    SetReply(PLOG_MSG_CACHE_TO_FILE, std::vector<uint8_t>{});
    EXPECT_EQ(VyraOmLogCacheToFile(), 17u);
    EXPECT_TRUE(SawDiagnostic("save log fail"));
}

TEST_F(RequestsTest, VersionNeedsRoomForItsTerminator)
{
    char buf[16];
    std::memset(buf, 'x', sizeof(buf));
    EXPECT_EQ(VyraOmLogGetVersion(buf, 8), 0u);
    EXPECT_STREQ(buf, "4.1.0.1");
    std::memset(buf, 'x', sizeof(buf));
    EXPECT_EQ(VyraOmLogGetVersion(buf, 7), 23u);
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(VyraOmLogGetVersion(nullptr, 8), 2u);
    EXPECT_EQ(VyraOmLogGetVersion(buf, 0), 2u);
    SetReply(PLOG_MSG_GET_VERSION, std::vector<uint8_t>{});
    EXPECT_EQ(VyraOmLogGetVersion(buf, sizeof(buf)), 23u);
}

TEST_F(RequestsTest, RecordSwitchSendsOneByte)
{
    EXPECT_EQ(VyraOmLogRecordSwitch(0), 0u);
    EXPECT_EQ(VyraOmLogRecordSwitch(1), 0u);
    const std::vector<Received> sent = Messages(PLOG_MSG_RECORD_SWITCH);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].data, std::vector<uint8_t>{0});
    EXPECT_EQ(sent[1].data, std::vector<uint8_t>{1});
}

}  // namespace
}  // namespace logtest
