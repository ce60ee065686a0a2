// The client's INI reader and writer against Qt's own: a file without Qt's serialised forms reads
// the same through both, what ours writes Qt reads as the same texts, a text beginning with "@"
// comes back as a text, a date Qt wrote decodes to the same date and a broken one to the default.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTimeZone>

#include <fstream>
#include <string>

#include "ini_file.h"
#include "vyra_test_temp_dir.h"

using vyra::client::DateTimeFromIni;
using vyra::client::IniFile;

namespace {

QString IniPath(const std::string &s) { return QString::fromStdString(s); }

// Reads one key through Qt as the reference answer. The codec has to be set before the value is
// read, because Qt 5 otherwise takes the bytes as Latin-1. A missing key gives an invalid
// QVariant.
QVariant QtValue(const QString &path, const QString &key)
{
    QSettings s(path, QSettings::IniFormat);
    s.setIniCodec("UTF-8");
    return s.value(key);
}

TEST(IniFileTest, PlainFilesReadAsQtReadsThem)
{
    vyra::test::TempDir tmp("ini_file_read");
    const std::string path = tmp / "a.ini";
    // No expected value is listed, since Qt's answer is the expectation, even for malformed text.
    // Keys are written as group/key. [General] stands for the top level, so its k is read as plain
    // "k", whereas [%General] is a group really called General and gives "General/k".
    struct Case {
        const char *text;
        const char *key;
    } const cases[] = {
        {"[SYSTEM]\nk=v\n", "SYSTEM/k"},
        {"[SYSTEM]\nk =  spaced value  \n", "SYSTEM/k"},
        {"[SYSTEM]\nk=\"  quoted, with = and ; \"\n", "SYSTEM/k"},
        {"[SYSTEM]\nk=a, b ,c\n", "SYSTEM/k"},
        {"[SYSTEM]\nk=a,\n", "SYSTEM/k"},
        {"[SYSTEM]\nk=\"a\" , \"b,c\"\n", "SYSTEM/k"},
        {"[SYSTEM]\nk=tab\\there\\nnew\\\\line\\\"q\\\"\n", "SYSTEM/k"},
        {"[SYSTEM]\nk=\\x41\\x4a\\101\\x\\q\n", "SYSTEM/k"},
        {"[SYSTEM]\nk=one\\\ntwo\n", "SYSTEM/k"},
        {"[SYSTEM]\nk=\"multi\nline\"\n", "SYSTEM/k"},
        {"[SYSTEM]\nk=v ; comment\n", "SYSTEM/k"},
        {"; comment\n[SYSTEM]\n;k=no\nk=yes\n", "SYSTEM/k"},
        {"[SYSTEM]\nk=first\nk=second\n", "SYSTEM/k"},
        {"[SYSTEM]\nk=1\n[Other]\nx=2\n[SYSTEM]\nj=3\n", "SYSTEM/j"},
        {"k=top\n", "k"},
        {"[General]\nk=general\n", "k"},
        {"[%General]\nk=named\n", "General/k"},
        {"[a%20b]\nc%3Dd=e\n", "a b/c=d"},
        {"[a\\b]\nc=deep\n", "a/b/c"},
        {"[SYSTEM]\nk=\xc3\x9cn\xc3\xaf" "code \xe2\x82\xac\n", "SYSTEM/k"},
        {"\xef\xbb\xbf[SYSTEM]\r\nk=crlf\r\n", "SYSTEM/k"},
        {"[SYSTEM]\nk=\n", "SYSTEM/k"},
        {"[SYSTEM]\nk=\"\"\n", "SYSTEM/k"},
        {"[SYSTEM]\nk=\"open quote\n", "SYSTEM/k"},
        {"[SYSTEM\nk=no close\n", "SYSTEM/k"},
        {"[SYSTEM]\nnothing here\nk=x\n", "SYSTEM/k"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Binary mode keeps the \r\n case as written. The same file is reused, so it is truncated
        // each time, and the temporary stream has closed it before either reader opens it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        const QString key = QString::fromUtf8(c.key);
        const QVariant qt = QtValue(IniPath(path), key);
        const IniFile mine = IniFile::Load(IniPath(path));
        // Presence is checked apart from the value: "k=" is a key with an empty text, while a key
        // that was never read is absent, and both would print as nothing.
        EXPECT_EQ(mine.contains(key), qt.isValid());
        // Unquoted commas make a list, so "a, b ,c" is compared as three items. The printed texts
        // are empty for such a list, because toString() converts only a list of one.
        EXPECT_EQ(mine.value(key), qt) << mine.value(key).toString().toStdString() << " | "
                                       << qt.toString().toStdString();
    }
}

TEST(IniFileTest, WrittenTextsReadBackAsTextsInQtAndHere)
{
    vyra::test::TempDir tmp("ini_file_write");
    const QString path = IniPath(tmp / "w.ini");
    // A text is stored under its index, so new entries belong at the end: the raw checks below
    // rely on k1 being "@at start" and k3 the "@Variant" text. The entry with a null character
    // passes its length, 4 + 1 + 6 = 11, because the conversion would otherwise stop at the null.
    const QString texts[] = {
        QStringLiteral("plain"),
        QStringLiteral("@at start"),
        QStringLiteral("@@two"),
        QStringLiteral("@Variant(\\0\\0\\0\\x7f)"),
        QStringLiteral("@DateTime(x)"),
        QStringLiteral("@Invalid()"),
        QStringLiteral("@String(x)"),
        QString::fromLatin1("null\0inside", 11),
        QString::fromUtf8("\t\xef\xbb\xbf" "after a tab, a byte-order mark"),
        QStringLiteral(" spaces, commas; = and \"quotes\" "),
        QStringLiteral("line\nbreak\ttab\\slash"),
        QString::fromUtf8("\xc3\x9cn\xc3\xaf" "code \xe2\x82\xac"),
        // Characters outside the Basic Multilingual Plane: a room named with an emoji.
        QString::fromUtf8("Room \xf0\x9f\x98\x80 4 \xf0\x9d\x84\x9e"),
        QString::fromUtf8("\xf0\x9f\x8e\xa5"),
        QString(),
    };
    IniFile out;
    int n = 0;
    for (const QString &t : texts) {
        out.setValue(QStringLiteral("SYSTEM/k%1").arg(n++), t);
    }
    // The second item contains a comma, so it has to be quoted in the file, or the list would come
    // back with three items.
    out.setValue(QStringLiteral("SYSTEM/list"), QStringList{QStringLiteral("@a"), QStringLiteral("b, c")});
    out.setValue(QStringLiteral("SYSTEM/flag"), true);
    // The largest 32-bit unsigned value, which a signed int cannot hold; a path through int would
    // bring it back changed.
    out.setValue(QStringLiteral("SYSTEM/number"), 4294967295u);
    out.setValue(QStringLiteral("top"), QStringLiteral("no group"));
    // Fatal on failure, since everything after it reads this file.
    ASSERT_TRUE(out.Save(path));

    const IniFile in = IniFile::Load(path);
    // Counting restarts so that each text meets the key it was written under.
    n = 0;
    for (const QString &t : texts) {
        const QString key = QStringLiteral("SYSTEM/k%1").arg(n++);
        SCOPED_TRACE(t.toStdString());
        // QString treats null and empty as equal, so the last entry passes when it comes back as
        // an empty text.
        EXPECT_EQ(in.value(key).toString(), t);
        // Qt's own reader drops a byte-order mark that follows an escape; this one keeps it.
        if (!t.contains(QChar(0xfeff))) {
            EXPECT_EQ(QtValue(path, key).toString(), t);
        }
    }
    const QStringList list{QStringLiteral("@a"), QStringLiteral("b, c")};
    EXPECT_EQ(in.value(QStringLiteral("SYSTEM/list")).toStringList(), list);
    EXPECT_EQ(QtValue(path, QStringLiteral("SYSTEM/list")).toStringList(), list);
    EXPECT_TRUE(in.value(QStringLiteral("SYSTEM/flag")).toBool());
    EXPECT_EQ(in.value(QStringLiteral("SYSTEM/number")).toUInt(), 4294967295u);
    EXPECT_EQ(in.value(QStringLiteral("top")).toString(), QStringLiteral("no group"));

    // Qt's own format: "@@" before a text's "@".
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // The line break is part of the search, which shows that the value ends there and is not
    // quoted. The second search stops at the bracket because escapes follow it.
    EXPECT_TRUE(text.contains("k1=@@at start\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("k3=@@Variant(")) << text.toStdString();
}

TEST(IniFileTest, DatesQtWroteDecodeAndBrokenOnesGiveTheDefault)
{
    vyra::test::TempDir tmp("ini_file_dates");
    const QString path = IniPath(tmp / "d.ini");
    const QDate day(2024, 5, 6);
    // The 10 milliseconds are there to show that fractions of a second survive.
    const QTime time(7, 8, 9, 10);
    // One date for each kind of time Qt can store. The third has an offset of 5400 seconds, or
    // +01:30. The clock reading is the same in all four, but the instants can differ: in May
    // Berlin is two hours ahead of UTC, so its 07:08 is 05:08 UTC.
    const QDateTime dates[] = {
        QDateTime(day, time, Qt::LocalTime),
        QDateTime(day, time, Qt::UTC),
        QDateTime(day, time, Qt::OffsetFromUTC, 3600 + 1800),
        QDateTime(day, time, QTimeZone("Europe/Berlin")),
    };
    {
        // The inner scope matters: QSettings writes its pending values when it is destroyed, so
        // the file is complete before IniFile loads it.
        QSettings s(path, QSettings::IniFormat);
        s.setIniCodec("UTF-8");
        int n = 0;
        for (const QDateTime &d : dates) {
            // A system that does not know the Berlin zone would give an invalid date; the test
            // stops here instead of failing later for an unclear reason.
            ASSERT_TRUE(d.isValid());
            s.setValue(QStringLiteral("d/%1").arg(n++), d);
        }
    }
    // Differs from every date above, so a decode that fell back to it could not pass for a correct
    // one.
    const QDateTime fallback(QDate(2009, 3, 18), QTime(10, 0), Qt::LocalTime);
    const IniFile in = IniFile::Load(path);
    int n = 0;
    for (const QDateTime &d : dates) {
        const QDateTime got = DateTimeFromIni(in.value(QStringLiteral("d/%1").arg(n++)), fallback);
        EXPECT_EQ(got, d) << got.toString(Qt::ISODateWithMs).toStdString();
        // Comparing two QDateTime objects compares instants only. A Berlin time returned as the
        // same moment in UTC would be equal, so the kind of time is checked separately.
        EXPECT_EQ(got.timeSpec(), d.timeSpec());
    }

    // The date of 2024-05-06 07:08:09.010 as Qt streams it, followed by each kind's tail.
    const QString head = QStringLiteral("@DateTime(\\0\\0\\0\\x10\\0\\0\\0\\0\\0\\0%\\x8b\\x15\\x1\\x87\\xfb\\xb2");
    // The entries vary one thing at a time: the tail, the length, the date or the wrapper. The
    // last is a readable date in plain text, which is also refused because it is not in Qt's
    // serialised form.
    const QString broken[] = {
        head + QStringLiteral("\\x3\\0\\0\\0\\xe\\0N\\0o\\0/\\0Z\\0o\\0n\\0e)"), // a zone that does not exist
        head + QStringLiteral("\\x3\\xff\\xff\\xff\\xf0)"),                     // a zone name of 4 GB
        head + QStringLiteral("\\x3\\0\\0\\0\\x10\\0N)"),                       // a zone name cut short
        head + QStringLiteral("\\x2\\x7f\\xff\\xff\\xff)"),                     // an offset of 68 years
        head + QStringLiteral("\\x9)"),                                         // no kind of time
        head + QStringLiteral("\\0\\0)"),                                       // bytes after the date
        QStringLiteral("@DateTime(\\0\\0\\0\\x10\\0)"),                          // cut short
        QStringLiteral("@DateTime(\\0\\0\\0\\x10\\0\\0\\0\\0\\0\\0%\\x8b\\x15\\xff\\xff\\xff\\xff\\0)"),
        QStringLiteral("@Variant(\\0\\0\\0\\x10\\0\\0\\0\\0\\0\\0%\\x8b\\x15\\x1\\x87\\xfb\\xb2\\0)"),
        QStringLiteral("2024-05-06T07:08:09"),
    };
    for (const QString &b : broken) {
        SCOPED_TRACE(b.toStdString());
        IniFile f = IniFile::Parse(QByteArray("[d]\nk=") + b.toLatin1() + "\n");
        // A broken value has to give exactly the default, never a date put together from the part
        // that could be read.
        EXPECT_EQ(DateTimeFromIni(f.value(QStringLiteral("d/k")), fallback), fallback);
    }
    // The same head with local time is the date itself: the table's bytes are the real form.
    IniFile good = IniFile::Parse(QByteArray("[d]\nk=") + (head + QStringLiteral("\\0)")).toLatin1() + "\n");
    EXPECT_EQ(DateTimeFromIni(good.value(QStringLiteral("d/k")), fallback), QDateTime(day, time, Qt::LocalTime));
}

TEST(IniFileTest, SaveMakesTheFolderAndKeepsTheFilesPermissions)
{
    vyra::test::TempDir tmp("ini_file_save");
    // Neither new nor folder exists yet, so the first save has to create both.
    const QString path = IniPath(tmp / "new/folder/s.ini");
    IniFile f;
    f.setValue(QStringLiteral("g/k"), QStringLiteral("v"));
    ASSERT_TRUE(f.Save(path));
    EXPECT_EQ(QtValue(path, QStringLiteral("g/k")).toString(), QStringLiteral("v"));

    // Sets 0640 on the saved file, so that a second save which creates the file anew with default
    // permissions would be noticed.
    const QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(path, mode));
    f.setValue(QStringLiteral("g/k"), QStringLiteral("w"));
    ASSERT_TRUE(f.Save(path));
    // On Unix, Qt reports the current user's rights under separate User flags besides the Owner
    // ones. They are masked out because mode names only owner and group.
    EXPECT_EQ(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), mode);
    // Permissions alone would also be unchanged if nothing had been written, so the new text is
    // checked too.
    EXPECT_EQ(IniFile::Load(path).value(QStringLiteral("g/k")).toString(), QStringLiteral("w"));
    // Two saves have run by now, and the folder must still list just the one file.
    EXPECT_EQ(QDir(IniPath(tmp / "new/folder")).entryList(QDir::Files).size(), 1) << "no file left beside";
}

} // namespace
