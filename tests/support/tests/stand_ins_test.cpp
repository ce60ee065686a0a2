// The tree's production sources hold no stand-in but those still allowed below, each naming the
// open issue that builds what it stands in for: no line answers "not built" outside them, no file
// is called a stand-in or "pending" outside them, and each names its issue where it stands.
// Tests, fuzz targets and benchmarks are not production sources.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "vyra_test_paths.h"

namespace {

namespace fs = std::filesystem;

struct StandIn {
    const char *file;   // relative to the tree's root
    const char *issue;  // the text that must stand in the file: the issue that builds it
    const char *what;
};

// Every stand-in the tree may still hold.
const std::vector<StandIn> kAllowed = {
};

const char *const kSourceDirs[] = {"audio", "gui", "mediacontrol", "mediaprocess", "net", "om", "os",
                                   "platform", "share", "tools", "video"};

bool IsSource(const fs::path &p)
{
    const std::string e = p.extension().string();
    return e == ".cpp" || e == ".cc" || e == ".c" || e == ".h" || e == ".hpp";
}

// Tests, fuzz targets, benchmarks and the road tests of the program are not production code.
bool IsProduction(const std::string &rel)
{
    for (const char *part : {"/tests/", "/fuzz/", "/bench/", "/e2e/", "/test/"}) {
        if (rel.find(part) != std::string::npos) {
            return false;
        }
    }
    return true;
}

std::string Read(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Source {
    std::string rel;
    std::string text;
};

std::vector<Source> ProductionSources(const fs::path &root)
{
    std::vector<Source> out;
    for (const char *dir : kSourceDirs) {
        const fs::path top = root / dir;
        if (!fs::exists(top)) {
            continue;
        }
        for (const auto &e : fs::recursive_directory_iterator(top)) {
            if (!e.is_regular_file() || !IsSource(e.path())) {
                continue;
            }
            const std::string rel = fs::relative(e.path(), root).generic_string();
            if (IsProduction(rel)) {
                out.push_back({rel, Read(e.path())});
            }
        }
    }
    return out;
}

std::set<std::string> AllowedFiles()
{
    std::set<std::string> files;
    for (const StandIn &s : kAllowed) {
        files.insert(s.file);
    }
    return files;
}

TEST(StandIns, NoProductionLineAnswersNotBuiltOutsideTheAllowedStandIns)
{
    const fs::path root = SOURCE_ROOT;
    const std::vector<Source> sources = ProductionSources(root);
    ASSERT_GT(sources.size(), 1000u) << "the tree's sources were not found under " << root;
    const std::set<std::string> allowed = AllowedFiles();
    for (const Source &s : sources) {
        if (allowed.count(s.rel) != 0u) {
            continue;
        }
        std::istringstream lines(s.text);
        std::string line;
        for (int n = 1; std::getline(lines, line); ++n) {
            EXPECT_EQ(line.find("not built"), std::string::npos) << s.rel << ":" << n << ": " << line;
        }
    }
}

TEST(StandIns, NoFileIsCalledAStandInOrPendingOutsideTheList)
{
    const std::set<std::string> allowed = AllowedFiles();
    for (const Source &s : ProductionSources(SOURCE_ROOT)) {
        const std::string name = fs::path(s.rel).filename().string();
        const bool named = name.find("standin") != std::string::npos || name.find("stand_in") != std::string::npos ||
                           name.find("pending") != std::string::npos;
        EXPECT_TRUE(!named || allowed.count(s.rel) != 0u) << s.rel << " is named as a stand-in but not listed";
    }
}

TEST(StandIns, EachAllowedStandInNamesTheIssueThatBuildsIt)
{
    const fs::path root = SOURCE_ROOT;
    for (const StandIn &s : kAllowed) {
        const fs::path p = root / s.file;
        ASSERT_TRUE(fs::exists(p)) << s.file << " (" << s.what << ") is gone: take it off the list";
        EXPECT_NE(Read(p).find(s.issue), std::string::npos) << s.file << " does not name " << s.issue;
    }
}

}  // namespace
