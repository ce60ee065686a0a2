// Copying file trees flat into one folder, and deleting files and folders.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "CommenMethod.h"
#include "PublicMethod.h"
#include "vyra_test_files.h"
#include "vyra_test_temp_dir.h"

namespace {

// Makes the parent folders first, since a stream cannot create them, and replaces former content.
// The stream is a temporary that closes at the end of the statement, so the text is in the file
// before the next call reads it.
void Write(const std::string &path, const std::string &text)
{
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
    std::ofstream(path) << text;
}

QString Q(const std::string &s) { return QString::fromStdString(s); }

// googletest builds a new fixture for each test, so every test starts with its own folder and
// object.
class FileCopy : public ::testing::Test {
protected:
    vyra::test::TempDir tmp_;
    CommenMethod m_;
};

TEST_F(FileCopy, TreeLandsFlatInTheTarget)
{
    // The three file names differ, so flattening the tree causes no clash here. The dot file
    // checks that hidden entries are copied too.
    Write(tmp_ / "a/x.txt", "x");
    Write(tmp_ / "a/b/y.txt", "y");
    Write(tmp_ / "a/b/c/.hidden", "h");
    QString src = Q(tmp_ / "a");
    QString dst = Q(tmp_ / "d/e"); // made with its parents
    EXPECT_TRUE(m_.copyFileFiter(src, dst, false));
    EXPECT_EQ(vyra::test::ReadFile(tmp_ / "d/e/x.txt"), "x");
    EXPECT_EQ(vyra::test::ReadFile(tmp_ / "d/e/y.txt"), "y");
    EXPECT_EQ(vyra::test::ReadFile(tmp_ / "d/e/.hidden"), "h");
    // The subfolder must not appear in the target; only its files do.
    EXPECT_FALSE(QFileInfo::exists(Q(tmp_ / "d/e/b")));
}

TEST_F(FileCopy, NameClashKeepsFirstWithoutOverwriteAndReplacesWithIt)
{
    for (bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite);
        // Each round has its own target folder, but both share the source file, which is why "new"
        // is written again: the first round left "newer" in it.
        const std::string out = tmp_ / (overwrite ? "over" : "keep");
        Write(out + "/same.crt", "old");
        Write(tmp_ / "src/same.crt", "new");
        QString src = Q(tmp_ / "src/same.crt");
        QString dst = Q(out);
        EXPECT_TRUE(m_.copyFileFiter(src, dst, overwrite));
        EXPECT_EQ(vyra::test::ReadFile(out + "/same.crt"), overwrite ? "new" : "old");
        // Replacing also works on a read-only target.
        QFile::setPermissions(Q(out + "/same.crt"), QFileDevice::ReadOwner);
        Write(tmp_ / "src/same.crt", "newer");
        // Keeping the old file also counts as success. The keep round stays at "old" through both
        // copies, while the other goes from "old" to "new" to "newer".
        EXPECT_TRUE(m_.copyFileFiter(src, dst, overwrite));
        EXPECT_EQ(vyra::test::ReadFile(out + "/same.crt"), overwrite ? "newer" : "old");
    }
}

TEST_F(FileCopy, MissingSourcesAndRealFailures)
{
    QString missingFile = Q(tmp_ / "nothing.txt");
    QString dst = Q(tmp_ / "out");
    EXPECT_TRUE(m_.copyFileFiter(missingFile, dst, false)); // nothing to copy is no failure

    // A copy into a place that cannot hold the file is reported.
    Write(tmp_ / "f.txt", "f");
    // A plain file stands where the target folder would have to be, so neither the folder nor a
    // file inside it can be made.
    Write(tmp_ / "blocker", "not a folder");
    QString src = Q(tmp_ / "f.txt");
    QString blocked = Q(tmp_ / "blocker");
    EXPECT_FALSE(m_.copyFileFiter(src, blocked, false));
}

TEST_F(FileCopy, DeleteRemovesFilesAndTreesAndRefusesEmptyPath)
{
    Write(tmp_ / "t/u/v.txt", "v");
    Write(tmp_ / "w.txt", "w");
    QString tree = Q(tmp_ / "t");
    QString file = Q(tmp_ / "w.txt");
    QString missing = Q(tmp_ / "none");
    QString empty;
    EXPECT_TRUE(m_.deleteFileFiter(tree));
    EXPECT_TRUE(m_.deleteFileFiter(file));
    // A path that does not exist already has the wanted end state, so deleting it succeeds.
    EXPECT_TRUE(m_.deleteFileFiter(missing));
    // An empty path is different from a missing one: QDir takes it as the working directory, so a
    // delete that accepted it could reach files nobody named.
    EXPECT_FALSE(m_.deleteFileFiter(empty));
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(FileCopy, DeletingALinkToAFolderKeepsTheFolder)
{
    Write(tmp_ / "kept/k.txt", "k");
    // QFileInfo::isDir() follows links, so a tree delete that asked only that question would walk
    // into the folder behind the link and empty it.
    ASSERT_TRUE(QFile::link(Q(tmp_ / "kept"), Q(tmp_ / "link")));
    QString link = Q(tmp_ / "link");
    EXPECT_TRUE(m_.deleteFileFiter(link));
    EXPECT_EQ(vyra::test::ReadFile(tmp_ / "kept/k.txt"), "k");
}

} // namespace

namespace {

// Both callers copy through the one routine: what stands at the destination name decides.
struct CopyCaller {
    // Also names the caller's own subfolder in the temporary directory.
    const char *name;
    // Takes the source file and the destination folder and returns the routine's own verdict, so
    // both callers can be held to the same checks.
    std::function<bool(const std::string &src, const std::string &folder)> copy; // overwriting
};

// Uses lstat, so a link is reported as itself and not as its target. A path that cannot be
// examined gives 0, which matches none of the modes expected below.
mode_t ModeOf(const std::string &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(FileCopy, OverwritingReplacesLinksItselfAndLeavesFoldersAndOtherFilesAlone)
{
    CommenMethod *m = &m_;
    const CopyCaller callers[] = {
        {"common", [m](const std::string &src, const std::string &folder) {
             QString s = Q(src);
             QString d = Q(folder);
             return m->copyFileFiter(s, d, true);
         }},
        {"public", [](const std::string &src, const std::string &folder) {
             return PublicMethod::copyFilesToPath(Q(src), Q(folder), QStringList(), 1, true);
         }},
    };
    for (const CopyCaller &c : callers) {
        SCOPED_TRACE(c.name);
        // A folder per caller keeps the second from meeting files the first has already replaced.
        const std::string base = tmp_ / c.name;
        Write(base + "/src/cert.crt", "new");
        // A source file with the same name as the folder made in the destination below.
        Write(base + "/src/sub", "new sub");
        // Outside the destination: a file the link points to, which must stay as it is.
        Write(base + "/outside/secret", "mine");
        // chmod ignores the umask, so the mode is exactly 0640 on any machine and a later change
        // can be detected.
        ASSERT_EQ(::chmod((base + "/outside/secret").c_str(), 0640), 0);
        // Creates dest along with sub, so it has to run before the link is placed in dest.
        QDir().mkpath(Q(base + "/dest/sub"));
        ASSERT_EQ(::chmod((base + "/dest/sub").c_str(), 0750), 0);
        ASSERT_EQ(::symlink((base + "/outside/secret").c_str(), (base + "/dest/cert.crt").c_str()), 0);

        // The link itself has to go. Writing or changing permissions through it would alter the
        // outside file, which the next two checks would show as a different mode or text.
        EXPECT_TRUE(c.copy(base + "/src/cert.crt", base + "/dest"));
        EXPECT_EQ(ModeOf(base + "/outside/secret"), 0640u);
        EXPECT_EQ(vyra::test::ReadFile(base + "/outside/secret"), "mine");
        EXPECT_FALSE(QFileInfo(Q(base + "/dest/cert.crt")).isSymLink());
        EXPECT_EQ(vyra::test::ReadFile(base + "/dest/cert.crt"), "new");

        // A folder standing at the name is neither replaced nor changed.
        EXPECT_FALSE(c.copy(base + "/src/sub", base + "/dest"));
        // The mode is compared as well, since a failed copy could still have altered the folder's
        // permissions while preparing to replace it.
        EXPECT_EQ(ModeOf(base + "/dest/sub"), 0750u);
        EXPECT_TRUE(QFileInfo(Q(base + "/dest/sub")).isDir());
    }
}

} // namespace
