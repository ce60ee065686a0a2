// Dates and times as text, and folder paths ending with the separator.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "PublicMethod.h"
#include "public_method_internal.h"

namespace {

using vyra::client::FormatDateQt;
using vyra::client::FormatTimeQt;

TEST(DateTimeText, MarkersFilledLowestFirstWithZeroPadding)
{
    // As with QString::arg, the lowest marker number takes the first value wherever it stands, so
    // "%3.%2.%1" gives 31.12.2024. The year is padded to four digits but never cut: 987 becomes
    // 0987 and 12345 stays whole.
    EXPECT_EQ(FormatDateQt("%1/%2/%3", QDate(987, 1, 5)), "0987/01/05");
    EXPECT_EQ(FormatDateQt("%1/%2/%3", QDate(2024, 3, 7)), "2024/03/07");
    EXPECT_EQ(FormatDateQt("%3.%2.%1", QDate(2024, 12, 31)), "31.12.2024");
    EXPECT_EQ(FormatDateQt("%1-%2-%3", QDate(12345, 6, 7)), "12345-06-07");
    EXPECT_EQ(FormatTimeQt("%1:%2:%3:%4", QTime(9, 5, 3, 42), true), "09:05:03:042");
    // Without milliseconds nothing fills the fourth marker, and it stays in the text as written.
    EXPECT_EQ(FormatTimeQt("%1:%2:%3:%4", QTime(9, 5, 3, 42), false), "09:05:03:%4");
    EXPECT_EQ(FormatTimeQt("%1:%2:%3:%4", QTime(23, 59, 59, 999), true), "23:59:59:999");
}

TEST(DateTimeText, CurrentDateAndTimeHaveTheirShape)
{
    // The clock moves between calls, so only the shape is checked and not the value.
    EXPECT_TRUE(QRegularExpression("^\\d{4,}/\\d\\d/\\d\\d$")
                    .match(PublicMethod::GetCurrentDateQt("%1/%2/%3"))
                    .hasMatch());
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d:\\d{3}$")
                    .match(PublicMethod::GetCurrentTimeQt("%1:%2:%3:%4", true))
                    .hasMatch());
}

TEST(FolderPath, NativeSeparatorAppendedOnce)
{
    // The path is changed in place. Only a final "/" counts as the separator here: a trailing
    // backslash still gets one appended, and an empty path becomes "/".
    const struct {
        const char *in;
        const char *out;
    } cases[] = {{"/a/b", "/a/b/"}, {"/a/b/", "/a/b/"}, {"C:\\t\\out\\", "C:\\t\\out\\/"}, {"", "/"}};
    for (const auto &c : cases) {
        QString p = QString::fromLatin1(c.in);
        PublicMethod::CovertPathToStdStyle(p);
        EXPECT_EQ(p, QString::fromLatin1(c.out)) << c.in;
    }
}

} // namespace
