// Zip archives: writing a folder flat, reading with the folder structure, refusing entries that
// would land outside the target, and the archive program run by the dialogs.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "CommenMethod.h"
#include "PublicMethod.h"
#include "unzip.h"
#include "vyra_test_files.h"
#include "vyra_test_temp_dir.h"
#include "zip.h"
#include "zip_extract.h"

namespace {

// Makes zip archives and runs them through PublicMethod's writer and reader, ZipExtractAll and the
// archive program behind unzipWith7Z. Write lays out source files, MakeZip gives full control over
// entry names and link marks, and EntryNames lists an archive without extracting it. The
// ZipArchive fixture supplies the temporary folder, and ArchiveProgram adds the current folder
// that the program is looked up from. Tests of refused archives search the target and the places
// around it, since such an archive must leave nothing in either.
QString Q(const std::string &s) { return QString::fromStdString(s); }

void Write(const std::string &path, const std::string &text)
{
    // An ofstream does not create missing folders, so the parents are made first.
    QDir().mkpath(QFileInfo(Q(path)).absolutePath());
    std::ofstream(path) << text;
}

struct Entry {
    std::string name;
    std::string data;
    // When set, data holds the path the link points to.
    bool link = false;
};

// An archive made entry by entry, names exactly as given.
void MakeZip(const std::string &path, const std::vector<Entry> &entries)
{
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    for (const Entry &e : entries) {
        zip_fileinfo info = {};
        if (e.link) {
            // Unix mode bits live in the upper 16 bits of the external attributes; S_IFLNK there
            // makes the entry a symbolic link.
            info.external_fa = static_cast<uLong>(S_IFLNK | 0777) << 16;
        }
        // (3 << 8) | 20 is the "version made by" value: host system 3 is Unix, and 20 means format
        // 2.0. The Unix host is what gives the mode bits above their meaning, so the link case
        // depends on it.
        ASSERT_EQ(zipOpenNewFileInZip4_64(zf, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                          Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                          nullptr, 0, (3 << 8) | 20, 0, 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zf, e.data.data(), static_cast<unsigned>(e.data.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

std::vector<std::string> EntryNames(const std::string &path)
{
    std::vector<std::string> names;
    unzFile zf = unzOpen64(path.c_str());
    // An archive that cannot be opened yields an empty list, so the caller's comparison with the
    // expected names fails.
    if (zf == nullptr) {
        return names;
    }
    for (int r = unzGoToFirstFile(zf); r == UNZ_OK; r = unzGoToNextFile(zf)) {
        char name[512];
        unz_file_info64 info;
        unzGetCurrentFileInfo64(zf, &info, name, sizeof(name), nullptr, 0, nullptr, 0);
        names.push_back(name);
    }
    unzClose(zf);
    // Sorting frees the tests from the order in which the writer walks a folder. Duplicates stay,
    // because a flat archive may hold the same name twice.
    std::sort(names.begin(), names.end());
    return names;
}

class ZipArchive : public ::testing::Test {
protected:
    vyra::test::TempDir tmp_;
};

TEST_F(ZipArchive, WriterStoresFilesFlatAndReaderRestoresThem)
{
    Write(tmp_ / "s/f1", "top");
    Write(tmp_ / "s/sub/f1", "inner");
    Write(tmp_ / "s/sub/f2", "two");
    Write(tmp_ / "s/.hidden", "h");
    QString src = Q(tmp_ / "s");
    ASSERT_TRUE(PublicMethod::zipWriter(src, Q(tmp_ / "a.zip")));
    // Folders are dropped on writing, so s/f1 and s/sub/f1 both become f1. The hidden file is left
    // out.
    EXPECT_EQ(EntryNames(tmp_ / "a.zip"), (std::vector<std::string>{"f1", "f1", "f2"}));

    ASSERT_TRUE(PublicMethod::zipReader(Q(tmp_ / "a.zip"), Q(tmp_ / "out")));
    EXPECT_EQ(vyra::test::ReadFile(tmp_ / "out/f2"), "two");
    // Both f1 entries unpack to the same path and the later one wins. Their order in the archive
    // is not fixed, so either text is right.
    const std::string f1 = vyra::test::ReadFile(tmp_ / "out/f1");
    EXPECT_TRUE(f1 == "top" || f1 == "inner") << f1;

    // A single file is stored under its own name.
    QString one = Q(tmp_ / "s/sub/f2");
    ASSERT_TRUE(PublicMethod::zipWriter(one, Q(tmp_ / "one.zip")));
    EXPECT_EQ(EntryNames(tmp_ / "one.zip"), (std::vector<std::string>{"f2"}));
}

TEST_F(ZipArchive, WalkStopsAfterTheFourthFolder)
{
    // Folders entered: s, b, c, d; the walk ends once the fourth is entered.
    Write(tmp_ / "s/b/fb", "b");
    Write(tmp_ / "s/b/c/fc", "c");
    Write(tmp_ / "s/b/c/d/fd", "d");
    QString src = Q(tmp_ / "s");
    ASSERT_TRUE(PublicMethod::zipWriter(src, Q(tmp_ / "a.zip")));
    // fb and fc lie in the second and third folder; fd lies in d, the fourth, where the walk ends
    // before storing a file.
    EXPECT_EQ(EntryNames(tmp_ / "a.zip"), (std::vector<std::string>{"fb", "fc"}));
}

TEST_F(ZipArchive, ReaderKeepsFoldersOfTheArchive)
{
    // A backslash in an entry name separates folders just as a slash does, so the third entry must
    // land in ca/sub, a folder without an entry of its own.
    MakeZip(tmp_ / "tree.zip", {{"ca/", ""}, {"ca/root.crt", "R"}, {"ca/sub\\mid.crt", "M"}, {"top.txt", "T"}});
    ASSERT_TRUE(PublicMethod::zipReader(Q(tmp_ / "tree.zip"), Q(tmp_ / "out")));
    EXPECT_EQ(vyra::test::ReadFile(tmp_ / "out/ca/root.crt"), "R");
    EXPECT_EQ(vyra::test::ReadFile(tmp_ / "out/ca/sub/mid.crt"), "M");
    EXPECT_EQ(vyra::test::ReadFile(tmp_ / "out/top.txt"), "T");
}

TEST_F(ZipArchive, EntriesLeavingTheTargetRefuseTheWholeArchive)
{
    // good.txt comes first in every archive, so finding it later would show that a refused archive
    // was partly unpacked. The names cover plain "..", ".." after a folder, a backslash form, an
    // absolute path and a drive prefix; the last row is a link.
    const std::vector<std::vector<Entry>> archives = {
        {{"good.txt", "g"}, {"../evil", "e"}},
        {{"good.txt", "g"}, {"a/../../evil", "e"}},
        {{"good.txt", "g"}, {"..\\evil", "e"}},
        {{"good.txt", "g"}, {"/tmp/evil_abs", "e"}},
        {{"good.txt", "g"}, {"C:evil", "e"}},
        {{"good.txt", "g"}, {"link", "/etc/passwd", true}},
    };
    for (size_t i = 0; i < archives.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string zip = tmp_ / ("bad" + std::to_string(i) + ".zip");
        MakeZip(zip, archives[i]);
        // The target sits one folder deeper than tmp_, so an entry climbing one level would land
        // in deep/ and one climbing two levels in tmp_ itself. Both places are checked below.
        const std::string out = tmp_ / ("deep/out" + std::to_string(i));
        QDir().mkpath(Q(tmp_ / "deep"));
        EXPECT_FALSE(PublicMethod::zipReader(Q(zip), Q(out)));
        EXPECT_FALSE(QFileInfo::exists(Q(out + "/good.txt")));
        EXPECT_FALSE(QFileInfo::exists(Q(tmp_ / "evil")));
        EXPECT_FALSE(QFileInfo::exists(Q(tmp_ / "deep/evil")));
        EXPECT_FALSE(QFileInfo::exists(Q(out + "/link")));
    }
    EXPECT_FALSE(QFileInfo::exists("/tmp/evil_abs"));
}

TEST_F(ZipArchive, ReaderFailuresCreateNothing)
{
    EXPECT_FALSE(PublicMethod::zipReader(Q(tmp_ / "missing.zip"), Q(tmp_ / "out")));
    EXPECT_FALSE(QFileInfo::exists(Q(tmp_ / "out")));
    MakeZip(tmp_ / "ok.zip", {{"f", "x"}});
    // The reader creates the target folder itself, as the tests above rely on, but not its missing
    // parents.
    EXPECT_FALSE(PublicMethod::zipReader(Q(tmp_ / "ok.zip"), Q(tmp_ / "no/parent/out")));
    Write(tmp_ / "junk.zip", "this is not an archive");
    EXPECT_FALSE(PublicMethod::zipReader(Q(tmp_ / "junk.zip"), Q(tmp_ / "out2")));
}

TEST_F(ZipArchive, WriterReportsAnArchiveItCannotWrite)
{
    Write(tmp_ / "s/f", "x");
    QString src = Q(tmp_ / "s");
    // The source is readable, so the failure comes from the output path: the writer does not
    // create the folders leading to it.
    EXPECT_FALSE(PublicMethod::zipWriter(src, Q(tmp_ / "no/such/folder/a.zip")));
}

TEST_F(ZipArchive, ResourceLikeNamesNeverReachTheCurrentFolder)
{
    const std::string cwd = tmp_ / "cwd";
    QDir().mkpath(Q(cwd));
    // The ZipArchive fixture does not restore the current folder, so the test remembers it here
    // and returns to it on its last line, before tmp_ goes away.
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Q(cwd)));
    MakeZip(tmp_ / "res.zip", {{":evil/sub/f", "e"}});
    MakeZip(tmp_ / "inner.zip", {{"in/:x/f", "y"}});
    EXPECT_FALSE(PublicMethod::zipReader(Q(tmp_ / "res.zip"), Q(tmp_ / "out")));
    // A relative target is joined as plain text below the current folder.
    EXPECT_TRUE(PublicMethod::zipReader(Q(tmp_ / "inner.zip"), QStringLiteral("rel")));
    EXPECT_EQ(vyra::test::ReadFile(cwd + "/rel/in/:x/f"), "y");
    EXPECT_EQ(QDir(Q(cwd)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("rel")});
    EXPECT_TRUE(QDir(Q(tmp_ / "out")).isEmpty());
    QDir::setCurrent(old);
}

// Zip and tar share one limit on what an archive may unpack to.
TEST_F(ZipArchive, UnpackingPastTheArchiveLimitIsRefused)
{
    using vyra::client::ZipExtractAll;
    using vyra::client::ZipExtractResult;
    // The archives cover one entry that is too large (5000), two that are too large only together
    // (3000 + 3000 = 6000), and one of exactly 4096, which still passes. Repeated letters compress
    // to very little, so the limit must apply to the unpacked size, not to the archive file.
    vyra::client::SetArchiveMaxBytesForTest(4096);
    MakeZip(tmp_ / "one.zip", {{"a", std::string(5000, 'a')}});
    MakeZip(tmp_ / "two.zip", {{"a", std::string(3000, 'a')}, {"b", std::string(3000, 'b')}});
    MakeZip(tmp_ / "fits.zip", {{"a", std::string(4096, 'a')}});
    QDir().mkpath(Q(tmp_ / "out"));
    EXPECT_EQ(ZipExtractAll(Q(tmp_ / "one.zip"), Q(tmp_ / "out")), ZipExtractResult::TooLarge);
    EXPECT_EQ(ZipExtractAll(Q(tmp_ / "two.zip"), Q(tmp_ / "out")), ZipExtractResult::TooLarge);
    EXPECT_TRUE(QDir(Q(tmp_ / "out")).isEmpty());
    EXPECT_EQ(ZipExtractAll(Q(tmp_ / "fits.zip"), Q(tmp_ / "out")), ZipExtractResult::Ok);
    vyra::client::SetArchiveMaxBytesForTest(0);
    // Confirms that passing 0 restored the built-in limit.
    EXPECT_EQ(vyra::client::ArchiveMaxBytes(), vyra::client::kArchiveMaxBytes);
}

// The archive program lies in config/ under the current folder, as the program folder has it.
class ArchiveProgram : public ZipArchive {
protected:
    void SetUp() override
    {
        // The current folder belongs to the whole process, so it is saved for TearDown, which
        // GoogleTest also runs after a failed assertion.
        old_ = QDir::currentPath();
        QDir::setCurrent(QCoreApplication::applicationDirPath());
    }
    void TearDown() override { QDir::setCurrent(old_); }
    QString old_;
    CommenMethod m_;
};

TEST_F(ArchiveProgram, ExtractsGoodArchivesAndRefusesEscapingOnes)
{
    MakeZip(tmp_ / "newCA.zip", {{"ca/root.crt", "R"}});
    QString archive = Q(tmp_ / "newCA.zip");
    QString out = Q(tmp_ / "out");
    EXPECT_TRUE(m_.unzipWith7Z(archive, out));
    EXPECT_EQ(vyra::test::ReadFile(tmp_ / "out/ca/root.crt"), "R");

    MakeZip(tmp_ / "evil.zip", {{"../evil", "e"}});
    QString evil = Q(tmp_ / "evil.zip");
    QString out2 = Q(tmp_ / "out2");
    EXPECT_FALSE(m_.unzipWith7Z(evil, out2));
    // From out2, "../evil" would land exactly here.
    EXPECT_FALSE(QFileInfo::exists(Q(tmp_ / "evil")));

    QString missing = Q(tmp_ / "none.zip");
    EXPECT_FALSE(m_.unzipWith7Z(missing, out2));
}

} // namespace
