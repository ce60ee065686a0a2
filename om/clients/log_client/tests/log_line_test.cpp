// The O&M libraries' log line: each line carries the base name of the file it was written in
// and its own line number, so storm suppression watches every call site on its own; the
// text is formatted once, cut to the record's text, and a failed format still logs the line.
#include <cwchar>
#include <string>
#include <vector>

#include "fake_log_service.h"
#include "log_client_internal.h"
#include "log_line_sites.h"
#include "vyra_test_line_log.h"

namespace logtest {
namespace {

class LogLineTest : public LogClientTest {};

vyra::test::LineLog &g_tapped = *new vyra::test::LineLog;

void Tap(uint32_t level, const char *text)
{
    g_tapped.Add((std::to_string(level) + ":" + text).c_str());
}

std::vector<PLogInfo> ArrivedWithText(uint16_t logType, const std::string &prefix)
{
    Barrier(logType);
    std::vector<PLogInfo> out;
    for (const PLogInfo &r : ArrivedRecords(logType)) {
        if (std::string(r.text).compare(0, prefix.size(), prefix) == 0) {
            out.push_back(r);
        }
    }
    return out;
}

TEST_F(LogLineTest, TwoFilesSharingALineNumberAreTwoStormKeysUnderTheirOwnNames)
{
    // Six lines of site A within one window: five pass and A is silenced.
    for (int i = 0; i < 6; ++i) {
        LogFromSiteA(nullptr, ("site-a" + std::to_string(i)).c_str());
    }
    // Site B, same line number in another file, is a line of its own and still passes.
    LogFromSiteB(nullptr, "site-b0");
    const std::vector<PLogInfo> a = ArrivedWithText(VYRA_OM_LOG_TYPE_DEBUG, "site-a");
    const std::vector<PLogInfo> b = ArrivedWithText(VYRA_OM_LOG_TYPE_DEBUG, "site-b");
    ASSERT_EQ(a.size(), 5u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_STREQ(a[0].fileName, "log_line_site_a.cpp");
    EXPECT_STREQ(b[0].fileName, "log_line_site_b.cpp");
    EXPECT_EQ(a[0].line, kSharedSiteLine);
    EXPECT_EQ(b[0].line, kSharedSiteLine);
    EXPECT_EQ(a[0].level, VYRA_OM_LOG_LEVEL_ERROR);
    EXPECT_EQ(GetStormLogPtr()->count, 2u);
    EXPECT_NE(GetStormLogNodeByFileLine("log_line_site_a.cpp", kSharedSiteLine), nullptr);
    EXPECT_NE(GetStormLogNodeByFileLine("log_line_site_b.cpp", kSharedSiteLine), nullptr);
}

TEST_F(LogLineTest, TheLogTypeChoosesTheRecordCall)
{
    struct Case {
        uint16_t logType;
        uint8_t level;
        const char *text;
        uint32_t msgId;  // what carries it to the log service
    } cases[] = {
        {VYRA_OM_LOG_TYPE_OPERATION, 3, "t-operation", PLOG_MSG_RECORD_BASE + 0},
        {VYRA_OM_LOG_TYPE_SYSTEM, 2, "t-system", PLOG_MSG_RECORD_BASE + 1},
        {VYRA_OM_LOG_TYPE_SECURITY, 4, "t-security", PLOG_MSG_RECORD_BASE + 2},
        {VYRA_OM_LOG_TYPE_DEBUG, 4, "t-debug", PLOG_MSG_RECORD_BASE + 3},
        {300, 4, "t-module", PLOG_MSG_MODULE_LOG},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ClearMessages();
        VyraOmLogLibLine(c.level, c.logType, "/any/where/line_site.cpp", 77, nullptr, "%s", c.text);
        if (c.logType >= VYRA_OM_LOG_TYPE_MODULE_MIN) {
            ASSERT_EQ(SendLogCacheToServer(), 0u);
        }
        ASSERT_TRUE(WaitForMessages(c.msgId, 1));
        const std::vector<PLogInfo> recs = RecordsOf(Messages(c.msgId)[0]);
        ASSERT_EQ(recs.size(), 1u);
        EXPECT_STREQ(recs[0].text, c.text);
        EXPECT_STREQ(recs[0].fileName, "line_site.cpp");
        EXPECT_EQ(recs[0].line, 77u);
        EXPECT_EQ(recs[0].logType, c.logType);
    }
    // A level the type's threshold refuses stays refused.
    ClearMessages();
    VyraOmLogLibLine(4, VYRA_OM_LOG_TYPE_OPERATION, "x.cpp", 1, nullptr, "%s", "t-filtered");
    EXPECT_TRUE(ArrivedWithText(VYRA_OM_LOG_TYPE_OPERATION, "t-filtered").empty());
}

TEST_F(LogLineTest, TextIsFormattedOnceCutToTheRecordAndShownToTheTap)
{
    const wchar_t unconvertible[] = {static_cast<wchar_t>(0x1F600), 0};
    const std::string longText(600, 'x');
    struct Case {
        const char *file;
        std::string expectText;
        std::string expectFile;
    };
    const Case cases[] = {
        {"D:\\src\\app\\dev_ops.cpp", "p-" + std::string(PLOG_TEXT_LEN - 3u, 'x'), "dev_ops.cpp"},
        {"plain.cpp", "p-bad %ls", "plain.cpp"},
    };
    g_tapped.Clear();
    VyraOmLogLibLine(1, VYRA_OM_LOG_TYPE_DEBUG, cases[0].file, 10, Tap, "p-%s", longText.c_str());
    // A format the C library cannot produce: the format itself is logged, not nothing.
    VyraOmLogLibLine(1, VYRA_OM_LOG_TYPE_DEBUG, cases[1].file, 11, Tap, "p-bad %ls", unconvertible);
    const std::vector<PLogInfo> recs = ArrivedWithText(VYRA_OM_LOG_TYPE_DEBUG, "p-");
    ASSERT_EQ(recs.size(), 2u);
    for (size_t i = 0; i < 2u; ++i) {
        EXPECT_EQ(std::string(recs[i].text), cases[i].expectText);
        EXPECT_EQ(recs[i].textLength, cases[i].expectText.size());
        EXPECT_EQ(std::string(recs[i].fileName), cases[i].expectFile);
        EXPECT_TRUE(g_tapped.HasLine("1:" + cases[i].expectText));
    }
}

}  // namespace
}  // namespace logtest
