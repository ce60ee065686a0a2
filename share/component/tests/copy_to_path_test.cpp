// Copying certificate files from a tree into one folder, by depth and suffix.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fstream>

#include "PublicMethod.h"
#include "vyra_test_files.h"
#include "vyra_test_temp_dir.h"

namespace {

QString Q(const std::string &s) { return QString::fromStdString(s); }

void Write(const std::string &path, const std::string &text)
{
    // An ofstream creates the file but not its folder, so the parent path is made first; otherwise
    // nothing would be written.
    QDir().mkpath(QFileInfo(Q(path)).absolutePath());
    std::ofstream(path) << text;
}

class CopyToPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        Write(tmp_ / "s/x.crt", "x");
        Write(tmp_ / "s/sub/y.crt", "y");
        Write(tmp_ / "s/sub/deeper/z.crt", "z");
    }
    // Looks directly under t only, so a copy that landed in a subfolder of t counts as absent.
    bool Has(const char *name) const { return QFileInfo::exists(Q(tmp_ / "t/") + name); }
    vyra::test::TempDir tmp_;
};

TEST_F(CopyToPath, DepthLimitFlattensWhatLiesWithinIt)
{
    // The source folder uses up levels before its files count: x.crt directly in s needs 2, y.crt
    // in s/sub needs 3 and z.crt in s/sub/deeper needs 4. More levels than the tree has do no
    // harm.
    const struct {
        int levels;
        bool x, y, z;
    } cases[] = {{0, false, false, false}, {1, false, false, false}, {2, true, false, false},
                 {3, true, true, false},   {4, true, true, true},    {10, true, true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.levels);
        // Files left by the previous row would hide a failure to copy them at the next depth.
        QDir(Q(tmp_ / "t")).removeRecursively();
        // For a folder source the result is false in these rows even when files were copied, so
        // only the files in t show what happened.
        EXPECT_FALSE(PublicMethod::copyFilesToPath(Q(tmp_ / "s"), Q(tmp_ / "t"), {}, c.levels, true));
        EXPECT_EQ(Has("x.crt"), c.x);
        EXPECT_EQ(Has("y.crt"), c.y);
        EXPECT_EQ(Has("z.crt"), c.z);
        EXPECT_FALSE(Has("sub"));
    }
}

TEST_F(CopyToPath, SuffixAfterTheLastDotComparedCaseSensitively)
{
    // Only the part after the last dot is compared, so archive.tar.gz matches "gz" but not
    // "tar.gz". An empty list lets a name without a suffix through.
    const struct {
        const char *name;
        QStringList suffixes;
        bool copied;
    } cases[] = {{"a.crt", {"crt"}, true},          {"a.CRT", {"crt"}, false},
                 {"archive.tar.gz", {"tar.gz"}, false}, {"archive.tar.gz", {"gz"}, true},
                 {"noext", {"crt"}, false},          {"noext", {}, true},
                 {"b.pem", {"crt", "pem"}, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string src = tmp_ / (std::string("in/") + c.name);
        Write(src, "data");
        // Two names occur in two rows each; the old copy must go so that Has reports this row's
        // copy.
        QFile::remove(Q(tmp_ / "t/") + c.name);
        EXPECT_EQ(PublicMethod::copyFilesToPath(Q(src), Q(tmp_ / "t"), c.suffixes, 1, false), c.copied);
        EXPECT_EQ(Has(c.name), c.copied);
    }
}

TEST_F(CopyToPath, ReadOnlyDestinationReplacedOnlyWithOverwrite)
{
    Write(tmp_ / "t/x.crt", "old");
    QFile::setPermissions(Q(tmp_ / "t/x.crt"), QFileDevice::ReadOwner);
    // Without overwrite, a file already at the destination counts as success and keeps its
    // content.
    EXPECT_TRUE(PublicMethod::copyFilesToPath(Q(tmp_ / "s/x.crt"), Q(tmp_ / "t"), {"crt"}, 1, false));
    EXPECT_EQ(vyra::test::ReadFile(tmp_ / "t/x.crt"), "old");
    EXPECT_TRUE(PublicMethod::copyFilesToPath(Q(tmp_ / "s/x.crt"), Q(tmp_ / "t/"), {"crt"}, 1, true));
    EXPECT_EQ(vyra::test::ReadFile(tmp_ / "t/x.crt"), "x");
}

TEST_F(CopyToPath, MissingSourceAndFailedCopyAreReported)
{
    EXPECT_FALSE(PublicMethod::copyFilesToPath(Q(tmp_ / "none.crt"), Q(tmp_ / "t"), {}, 3, true));
    // A plain file already holds the folder's name, so nothing can be copied into it.
    Write(tmp_ / "blocker", "a file where the folder should be");
    EXPECT_FALSE(PublicMethod::copyFilesToPath(Q(tmp_ / "s/x.crt"), Q(tmp_ / "blocker"), {}, 3, false));
}

} // namespace
