// What the tests, fuzz targets and benchmarks write lands below $TMPDIR (a folder of the test run
// that the run removes): none of them names a temporary folder or file in /tmp by hand, where a
// program that forgets it, or is killed, leaves it behind for good.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "tree_files.h"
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

}  // namespace
