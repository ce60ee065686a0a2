// Tar archives (gzip-compressed or plain) through the archive program and the extractor: files
// and folders land below the target; links, unsafe names and damaged archives refuse the whole.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CommenMethod.h"
#include "tar_extract.h"
#include "vyra_test_files.h"
#include "vyra_test_temp_dir.h"

namespace {

// Builds tar images in memory, faulty ones included, and checks which files extraction leaves and
// which result it reports. TarImage and PaxRecord produce the bytes; WriteGz stores them as a gzip
// file for unzipWith7Z and TarExtractAll, while TarResult hands them straight to TarExtractImage.
// The TarArchive fixture supplies a temporary folder and makes the program's folder current for
// the length of a test. The archive size limit lives outside the fixture, so a test that lowers it
// has to reset it.
QString Q(const std::string &s) { return QString::fromStdString(s); }

struct TarItem {
    std::string name;
    std::string data;
    // The ustar type flag: '0' or a zero byte is a regular file, '1' a hard link, '2' a symbolic
    // link, '3' a character device, '5' a folder. 'x' is an extended header for the next entry,
    // 'g' one for the entries that follow.
    char type = '0';
};

// A ustar image made entry by entry, names exactly as given.
std::string TarImage(const std::vector<TarItem> &items, bool badChecksum = false)
{
    std::string out;
    for (const TarItem &it : items) {
        char h[512];
        std::memset(h, 0, sizeof(h));
        // The name field holds 100 bytes and needs no terminator when full. A longer name is cut
        // here, so it has to travel in a PaxRecord.
        std::strncpy(h, it.name.c_str(), 100);
        std::snprintf(h + 100, 8, "%07o", 0644);
        // Sizes are octal text of 11 digits and a zero byte: 3000 bytes become 00000005670.
        std::snprintf(h + 124, 12, "%011o", static_cast<unsigned>(it.data.size()));
        h[156] = it.type;
        std::memcpy(h + 257, "ustar", 6);
        std::memcpy(h + 263, "00", 2);
        // The checksum adds up all 512 header bytes with its own field counted as eight spaces, so
        // the field is blanked before the sum and filled in after it. Any header field set later
        // would make the checksum wrong.
        std::memset(h + 148, ' ', 8);
        unsigned sum = 0;
        for (unsigned char c : h) {
            sum += c;
        }
        std::snprintf(h + 148, 8, "%06o", sum + (badChecksum ? 1 : 0));
        out.append(h, sizeof(h));
        out += it.data;
        // Data is filled up to whole 512-byte blocks. For 3000 bytes the remainder is 440, so 72
        // zeros follow; the outer % 512 keeps empty data from getting a full block of padding.
        out.append((512 - it.data.size() % 512) % 512, '\0');
    }
    // Two zero blocks mark the end of a tar archive.
    out.append(1024, '\0');
    return out;
}

void WriteGz(const std::string &path, const std::string &data)
{
    gzFile gz = gzopen(path.c_str(), "wb");
    ASSERT_NE(gz, nullptr);
    ASSERT_EQ(gzwrite(gz, data.data(), static_cast<unsigned>(data.size())), static_cast<int>(data.size()));
    gzclose(gz);
}

class TarArchive : public ::testing::Test {
protected:
    void SetUp() override
    {
        old_ = QDir::currentPath();
        QDir::setCurrent(QCoreApplication::applicationDirPath());
    }
    void TearDown() override { QDir::setCurrent(old_); }
    bool Extract(const std::string &archive, const std::string &out)
    {
        QString a = Q(archive);
        QString o = Q(out);
        return m_.unzipWith7Z(a, o);
    }
    vyra::test::TempDir tmp_;
    QString old_;
    CommenMethod m_;
};

TEST_F(TarArchive, CompressedAndPlainArchivesExtractWithTheirFolders)
{
    // The folder ca/sub has no entry of its own, so the extractor must create it for mid.crt. That
    // entry's zero type byte is the older mark of a regular file and must work like '0'.
    const std::string image = TarImage({{"ca/", "", '5'}, {"ca/root.crt", "ROOT", '0'}, {"ca/sub/mid.crt", "MID", '\0'}});
    WriteGz(tmp_ / "newCA.tgz", image);
    ASSERT_TRUE(Extract(tmp_ / "newCA.tgz", tmp_ / "out"));
    EXPECT_EQ(vyra::test::ReadFile(tmp_ / "out/ca/root.crt"), "ROOT");
    EXPECT_EQ(vyra::test::ReadFile(tmp_ / "out/ca/sub/mid.crt"), "MID");

    FILE *f = std::fopen((tmp_ / "plain.tar").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
    ASSERT_TRUE(Extract(tmp_ / "plain.tar", tmp_ / "out2"));
    EXPECT_EQ(vyra::test::ReadFile(tmp_ / "out2/ca/root.crt"), "ROOT");
}

TEST_F(TarArchive, LinksUnsafeNamesAndDamageRefuseTheWholeArchive)
{
    // The harmless entry ok comes first in every image, so finding it in the target would show
    // that files were left behind although the archive was refused. The last image keeps only the
    // 512-byte header, which announces one byte of data that never comes.
    const std::vector<std::string> bad = {
        TarImage({{"ok", "x"}, {"../evil", "e"}}),
        TarImage({{"ok", "x"}, {"/tmp/evil_tar_abs", "e"}}),
        TarImage({{"ok", "x"}, {"link", "", '2'}}),
        TarImage({{"ok", "x"}, {"hard", "", '1'}}),
        TarImage({{"ok", "x"}, {"dev", "", '3'}}),
        TarImage({{"ok", "x"}}, true),
        TarImage({{"ok", "x"}}).substr(0, 512), // cut: no data, no end blocks
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string archive = tmp_ / ("bad" + std::to_string(i) + ".tgz");
        WriteGz(archive, bad[i]);
        const std::string out = tmp_ / ("out" + std::to_string(i));
        EXPECT_FALSE(Extract(archive, out));
        EXPECT_FALSE(QFileInfo::exists(Q(out + "/ok")));
        EXPECT_FALSE(QFileInfo::exists(Q(tmp_ / "evil")));
    }
    EXPECT_FALSE(QFileInfo::exists("/tmp/evil_tar_abs"));
}

TEST(TarImageCheck, ScanWithoutWritingReportsEachKindOfFault)
{
    using vyra::client::TarExtractImage;
    using vyra::client::ZipExtractResult;
    // The length is passed along because an image is full of zero bytes, where a plain C string
    // would end.
    auto img = [](const std::string &s) { return QByteArray(s.data(), static_cast<int>(s.size())); };
    EXPECT_EQ(TarExtractImage(img(TarImage({{"a", "1"}})), QString()), ZipExtractResult::Ok);
    // One step down into a and two steps up end above the target, although the name does not begin
    // with "..".
    EXPECT_EQ(TarExtractImage(img(TarImage({{"a/../../b", "1"}})), QString()), ZipExtractResult::UnsafeEntry);
    EXPECT_EQ(TarExtractImage(img(TarImage({{"a", "1"}}, true)), QString()), ZipExtractResult::Failed);
    // No bytes at all is a failure, not an archive without entries.
    EXPECT_EQ(TarExtractImage(QByteArray(), QString()), ZipExtractResult::Failed);
}

} // namespace

namespace {

// One extended-header record as tar writes it: its length counts itself.
std::string PaxRecord(const std::string &key, const std::string &value)
{
    const std::string body = " " + key + "=" + value + "\n";
    // The count includes its own digits, so it grows until it fits. For path=../evil the body has
    // 14 bytes: 15 is tried first, but two digits make 16 bytes, so 16 is the answer and the
    // record starts with "16 path=".
    size_t length = body.size() + 1;
    while (std::to_string(length).size() + body.size() != length) {
        ++length;
    }
    return std::to_string(length) + body;
}

// Checks an image and, when it is good, extracts it into out.
vyra::client::ZipExtractResult TarResult(const std::string &image, const std::string &out)
{
    return vyra::client::TarExtractImage(QByteArray(image.data(), static_cast<int>(image.size())), Q(out));
}

// 140 characters, more than the name field holds, so TarImage can carry it whole only in a path
// record.
const std::string kLongName = std::string(60, 'd') + "/" + std::string(70, 'e') + "/file.txt";

TEST_F(TarArchive, ExtendedHeadersNameAndSizeTheNextEntryUnderTheSameChecks)
{
    using R = vyra::client::ZipExtractResult;
    // An 'x' entry changes the entry right after it, and the changed values go through the same
    // checks as header values. "99 path=a" claims 99 bytes but has 10 with its line end. The size
    // 4096 reaches past the 1536 bytes that follow the second header. A linkpath is refused even
    // though its entry is a regular file.
    struct Case {
        const char *what;
        std::string image;
        R result;
        std::string file;     // expected below the target ("" none)
        std::string content;
    } const cases[] = {
        {"long name", TarImage({{"PaxHeaders/x", PaxRecord("path", kLongName), 'x'}, {kLongName.substr(0, 99), "L"}}),
         R::Ok, kLongName, "L"},
        {"size", TarImage({{"h", PaxRecord("size", "2"), 'x'}, {"s.txt", "SZ"}}), R::Ok, "s.txt", "SZ"},
        {"escaping name", TarImage({{"h", PaxRecord("path", "../evil"), 'x'}, {"fine", "e"}}), R::UnsafeEntry, "", ""},
        {"resource name", TarImage({{"h", PaxRecord("path", ":evil/sub/f"), 'x'}, {"fine", "e"}}), R::UnsafeEntry, "",
         ""},
        {"link path", TarImage({{"h", PaxRecord("linkpath", "/etc/passwd"), 'x'}, {"fine", "e"}}), R::UnsafeEntry, "",
         ""},
        {"global path", TarImage({{"g", PaxRecord("path", "x"), 'g'}, {"fine", "e"}}), R::UnsafeEntry, "", ""},
        {"record length wrong", TarImage({{"h", "99 path=a\n", 'x'}, {"fine", "e"}}), R::Failed, "", ""},
        {"size past the end", TarImage({{"h", PaxRecord("size", "4096"), 'x'}, {"fine", "e"}}), R::Failed, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The reference c points into the array, so &c - cases is the row's index. A folder per
        // row keeps files of one case out of the emptiness check of another.
        const std::string out = tmp_ / (std::string("pax_") + std::to_string(&c - cases));
        QDir().mkpath(Q(out));
        EXPECT_EQ(TarResult(c.image, out), c.result);
        if (!c.file.empty()) {
            EXPECT_EQ(vyra::test::ReadFile(out + "/" + c.file), c.content);
            // A file under the shortened header name would mean that the path record had been
            // ignored.
            EXPECT_FALSE(QFileInfo::exists(Q(out + "/" + kLongName.substr(0, 99))));
        } else {
            EXPECT_TRUE(QDir(Q(out)).isEmpty());
        }
    }
    EXPECT_FALSE(QFileInfo::exists(Q(tmp_ / "evil")));
}

TEST_F(TarArchive, UnpackingPastTheArchiveLimitIsRefused)
{
    vyra::client::SetArchiveMaxBytesForTest(4096);
    const std::string out = tmp_ / "big";
    QDir().mkpath(Q(out));
    // Each file fits the limit of 4096 alone; only the sum of 6000 exceeds it, so the sizes must
    // be added up over the archive.
    EXPECT_EQ(TarResult(TarImage({{"a", std::string(3000, 'a')}, {"b", std::string(3000, 'b')}}), out),
              vyra::client::ZipExtractResult::TooLarge);
    EXPECT_TRUE(QDir(Q(out)).isEmpty());
    WriteGz(tmp_ / "big.tgz", TarImage({{"a", std::string(5000, 'a')}}));
    EXPECT_EQ(vyra::client::TarExtractAll(Q(tmp_ / "big.tgz"), Q(out)), vyra::client::ZipExtractResult::TooLarge);
    // The limit counts file data, not tar overhead: this image is 4608 bytes long with header,
    // padding and end blocks, but unpacks to 3000.
    EXPECT_EQ(TarResult(TarImage({{"a", std::string(3000, 'a')}}), out), vyra::client::ZipExtractResult::Ok);
    // Zero brings the normal limit back; without this, later tests in the same process would run
    // with 4096.
    vyra::client::SetArchiveMaxBytesForTest(0);
}

// Names the toolkit would read as resource paths resolve against the current folder: they must
// neither pass the check nor land anywhere but below the target.
TEST_F(TarArchive, ResourceLikeNamesNeverReachTheCurrentFolder)
{
    const std::string cwd = tmp_ / "cwd";
    QDir().mkpath(Q(cwd));
    // TearDown leaves this folder again before tmp_ is destroyed.
    ASSERT_TRUE(QDir::setCurrent(Q(cwd)));
    const std::string out = tmp_ / "out";
    QDir().mkpath(Q(out));
    EXPECT_EQ(TarResult(TarImage({{":evil/", "", '5'}, {":evil/sub/f", "e"}}), out),
              vyra::client::ZipExtractResult::UnsafeEntry);
    // A relative target is still joined as plain text below the current folder.
    EXPECT_EQ(TarResult(TarImage({{"in/:x/f", "y"}}), "rel"), vyra::client::ZipExtractResult::Ok);
    // The colon starts only an inner part of the path here, so it is an ordinary file name and is
    // kept unchanged.
    EXPECT_EQ(vyra::test::ReadFile(cwd + "/rel/in/:x/f"), "y");
    // Hidden entries are listed too, so anything the refused archive had dropped here would break
    // the exact match.
    EXPECT_EQ(QDir(Q(cwd)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("rel")});
    EXPECT_TRUE(QDir(Q(out)).isEmpty());
}

} // namespace
