// What the tests, fuzz targets and benchmarks write lands below $TMPDIR (a folder of the test run
// that the run removes): none of them names a temporary folder or file in /tmp by hand, where a
// program that forgets it, or is killed, leaves it behind for good.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "tree_files.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_paths.h"

namespace {

namespace fs = std::filesystem;

const char *const kSourceDirs[] = {"audio", "bench", "gui", "mediacontrol", "mediaprocess", "net", "om", "os",
                                   "platform", "share", "tests", "tools", "video"};

TEST(TempDirs, NoTestCodeMakesItsTemporaryFilesInTmpByHand)
{
    const fs::path root = SOURCE_ROOT;
    const std::regex byHand("\"/tmp/[^\"]*XXXXXX");
    size_t read = 0;
    for (const char *dir : kSourceDirs) {
        const fs::path top = root / dir;
        if (!fs::exists(top)) {
            continue;
        }
        for (const auto &e : fs::recursive_directory_iterator(top)) {
            if (!e.is_regular_file() || !treefiles::IsSource(e.path())) {
                continue;
            }
            const std::string rel = fs::relative(e.path(), root).generic_string();
            if (!treefiles::IsTestCode(rel)) {
                continue;
            }
            ++read;
            std::ifstream in(e.path());
            std::string line;
            for (int n = 1; std::getline(in, line); ++n) {
                EXPECT_FALSE(line.find("/tmp/") != std::string::npos && std::regex_search(line, byHand))
                    << rel << ":" << n << ": " << line << "\n(vyra::test::TempDir or MakeProgramTempDir: $TMPDIR, else /tmp)";
            }
        }
    }
    EXPECT_GT(read, 1000u) << "the tree's test sources were not found under " << root;
}

// A folder a program made and never removed (an object never destroyed, a caller that forgot
// it) goes when the program exits; a child's exit takes its own folders only.
TEST(TempDirs, AFolderNobodyRemovedGoesWhenItsProgramExits)
{
    const std::string parents = vyra::test::MakeTempDir("parent");
    ASSERT_FALSE(parents.empty());
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        const std::string dir = vyra::test::MakeTempDir("forgotten");
        std::ofstream(dir + "/file") << "written";
        (void)!write(fds[1], dir.c_str(), dir.size());
        close(fds[1]);
        std::exit(dir.empty() ? 2 : 0);
    }
    close(fds[1]);
    std::string made;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof(buf))) > 0;) {
        made.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_FALSE(made.empty());
    struct stat st;
    EXPECT_NE(lstat(made.c_str(), &st), 0) << made << " was left behind";
    EXPECT_EQ(lstat(parents.c_str(), &st), 0) << "the child's exit took its parent's folder";
    vyra::test::RemoveTree(parents);
}

}  // namespace
