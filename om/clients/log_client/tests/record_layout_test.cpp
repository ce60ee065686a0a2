// A record written through the log call reaches the log service's task on the real bus as a
// 544-byte record with every field where the log service reads it.
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "fake_log_service.h"
#include "log_client_internal.h"
#include "vyra_os_msg.h"

namespace logtest {
namespace {

class RecordLayoutTest : public LogClientTest {};

std::string FieldText(const std::vector<uint8_t> &b, size_t off, size_t width)
{
    std::string s(reinterpret_cast<const char *>(b.data() + off), width);
    return s.substr(0, s.find('\0'));
}

bool AllZero(const std::vector<uint8_t> &b, size_t off, size_t width)
{
    for (size_t i = off; i < off + width; ++i) {
        if (b.at(i) != 0u) {
            return false;
        }
    }
    return true;
}

TEST_F(RecordLayoutTest, GeneralRecordCarriesEveryFieldAtItsOffset)
{
    const auto before = static_cast<uint32_t>(std::time(nullptr));
    VyraOmLogGeneralLogRecord(2, VYRA_OM_LOG_TYPE_SYSTEM, "/home/build/src/net/sock.c", 26, 4711, "peer %s port %d",
                              "alpha", 8080);
    const auto tid = static_cast<uint32_t>(syscall(SYS_gettid));
    ASSERT_TRUE(WaitForMessages(PLOG_MSG_RECORD_BASE + 1, 1));
    const Received msg = Messages(PLOG_MSG_RECORD_BASE + 1).at(0);
    EXPECT_EQ(msg.recvTask, "omLogTask");
    EXPECT_EQ(msg.msgType, OS_MSG_TYPE_ASYN);
    const std::vector<uint8_t> &b = msg.data;
    ASSERT_EQ(b.size(), 544u);

    EXPECT_EQ(b[0], 0u);                      // module id of general records: SetModuleID's, 0
    EXPECT_EQ(b[33], 2u);                     // level
    EXPECT_GE(U32At(b, 36), before);          // seconds
    EXPECT_LE(U32At(b, 36), before + 5u);
    EXPECT_LT(U32At(b, 40), 1000000u);        // microseconds
    EXPECT_EQ(U32At(b, 76), static_cast<uint32_t>(getpid()));
    EXPECT_EQ(U32At(b, 80), tid);
    EXPECT_EQ(U16At(b, 84), 20u);             // "peer alpha port 8080"
    EXPECT_EQ(U16At(b, 86), 1u);              // log type
    EXPECT_EQ(FieldText(b, 108, 32), "sock.c");
    EXPECT_EQ(U32At(b, 140), 4711u);
    EXPECT_EQ(FieldText(b, 144, 400), "peer alpha port 8080");
    EXPECT_TRUE(AllZero(b, 1, 32));
    EXPECT_TRUE(AllZero(b, 34, 2));
    EXPECT_TRUE(AllZero(b, 44, 32));
    EXPECT_TRUE(AllZero(b, 88, 20));
    EXPECT_TRUE(AllZero(b, 144 + 20, 400 - 20));
}

TEST_F(RecordLayoutTest, EachStandardTypeGoesToItsOwnMessageId)
{
    for (uint16_t type = 0; type <= 3; ++type) {
        VyraOmLogGeneralLogRecord(1, type, "t.c", 3, 10u + type, "type %u", static_cast<unsigned>(type));
    }
    for (uint16_t type = 0; type <= 3; ++type) {
        ASSERT_TRUE(WaitForMessages(PLOG_MSG_RECORD_BASE + type, 1)) << "type " << type;
        const Received m = Messages(PLOG_MSG_RECORD_BASE + type).at(0);
        EXPECT_EQ(U16At(m.data, 86), type);
        EXPECT_EQ(U32At(m.data, 140), 10u + type);
    }
}

TEST_F(RecordLayoutTest, TextOf399CharactersIsSentWholeAndOf400NotAtAll)
{
    const std::string fits(399, 'f');
    const std::string tooLong(400, 'l');
    VyraOmLogGeneralLogRecord(3, VYRA_OM_LOG_TYPE_OPERATION, "len.c", 5, 1, "%s", fits.c_str());
    VyraOmLogGeneralLogRecord(3, VYRA_OM_LOG_TYPE_OPERATION, "len.c", 5, 2, "%s", tooLong.c_str());
    VyraOmLogModuleLogRecord(3, 300, "len.c", 5, 3, "%s", tooLong.c_str());
    Barrier(VYRA_OM_LOG_TYPE_OPERATION);
    const std::vector<PLogInfo> recs = ArrivedRecords(VYRA_OM_LOG_TYPE_OPERATION);
    ASSERT_EQ(recs.size(), 2u);  // the 399 and the barrier
    EXPECT_EQ(std::string(recs[0].text), fits);
    EXPECT_EQ(recs[0].textLength, 399u);
    EXPECT_EQ(GetLogNodeCount(), 0u);
    EXPECT_TRUE(SawDiagnostic("vsnprintf_s failed"));
}

TEST_F(RecordLayoutTest, GeneralAndStormCallsDropControlCharactersModuleCallKeepsThem)
{
    VyraOmLogGeneralLogRecord(3, VYRA_OM_LOG_TYPE_OPERATION, "cc.c", 4, 1, "a\tb\nc\x7f" "d\xc3\xa9");
    VyraOmLogStormLogRecord(3, VYRA_OM_LOG_TYPE_DEBUG, "cc.c", 4, 2, "a\tb\nc");
    VyraOmLogModuleLogRecord(3, 300, "cc.c", 4, 3, "a\tb\nc");
    Barrier(VYRA_OM_LOG_TYPE_OPERATION);
    Barrier(VYRA_OM_LOG_TYPE_DEBUG);
    ASSERT_EQ(SendLogCacheToServer(), 0u);
    ASSERT_TRUE(WaitForMessages(PLOG_MSG_MODULE_LOG, 1));

    EXPECT_EQ(ArrivedTexts(VYRA_OM_LOG_TYPE_OPERATION).at(0), "abcd\xc3\xa9");  // bytes >= 0x80 stay
    EXPECT_EQ(ArrivedTexts(VYRA_OM_LOG_TYPE_DEBUG).at(0), "abc");
    const std::vector<PLogInfo> mod = ArrivedRecords(300);
    ASSERT_EQ(mod.size(), 1u);
    EXPECT_STREQ(mod[0].text, "a\tb\nc");
    EXPECT_EQ(mod[0].textLength, 5u);
}

TEST_F(RecordLayoutTest, FormatIsNeverReinterpretedByTheBackEnd)
{
    // The formatted text is handed on with "%s": a '%' in an argument stays literal.
    VyraOmLogGeneralLogRecord(3, VYRA_OM_LOG_TYPE_OPERATION, "pct.c", 5, 1, "%s", "100%s %n %d");
    Barrier(VYRA_OM_LOG_TYPE_OPERATION);
    EXPECT_EQ(ArrivedTexts(VYRA_OM_LOG_TYPE_OPERATION).at(0), "100%s %n %d");
}

struct FileCase {
    const char *name;
    const char *file;
    uint8_t len;
    const char *expected;  // null: refused
};

class FileNameTest : public LogClientTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(FileNameTest, FileNameIsTheBaseNameLimitedTo31Characters)
{
    const FileCase c = GetParam();
    VyraOmLogGeneralLogRecord(3, VYRA_OM_LOG_TYPE_OPERATION, c.file, c.len, 99, "file case");
    Barrier(VYRA_OM_LOG_TYPE_OPERATION);
    const std::vector<PLogInfo> recs = ArrivedRecords(VYRA_OM_LOG_TYPE_OPERATION);
    if (c.expected == nullptr) {
        ASSERT_EQ(recs.size(), 1u) << "only the barrier";
        return;
    }
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(std::string(recs[0].fileName), c.expected);
    EXPECT_EQ(recs[0].line, 99u);
}

const std::string kLong40 = std::string(40, 'n');
const std::string kLong40Path = "/src/" + std::string(40, 'n');

INSTANTIATE_TEST_SUITE_P(
    Table, FileNameTest,
    ::testing::Values(FileCase{"SlashWinsOverBackslash", "D:\\src\\app/net/sock.c", 1, "sock.c"},
                      FileCase{"LastBackslash", "C:\\work\\proj\\main.cpp", 200, "main.cpp"},
                      FileCase{"NoSeparatorLengthCuts", "main.c", 4, "main"},
                      FileCase{"NoSeparatorWhole", "main.c", 6, "main.c"},
                      FileCase{"LengthZeroRefused", "main.c", 0, nullptr},
                      FileCase{"EmptyBaseNameRefused", "/src/dir/", 9, nullptr},
                      FileCase{"NoFileRefused", nullptr, 5, nullptr},
                      FileCase{"LongBaseNameAfterPath", kLong40Path.c_str(), 3, "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"},
                      FileCase{"LongNameWithoutPath", kLong40.c_str(), 40, "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"}),
    [](const ::testing::TestParamInfo<FileCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace logtest
