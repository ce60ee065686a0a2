// The tree's production sources hold no stand-in but those still allowed below, each naming the
// open issue that builds what it stands in for: no line answers "not built" outside them, no file
// is called a stand-in or "pending" outside them, and each names its issue where it stands.
// Tests, fuzz targets and benchmarks are not production sources.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tree_files.h"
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

using treefiles::IsSource;
using treefiles::Read;

bool IsProduction(const std::string &rel)
{
    return !treefiles::IsTestCode(rel);
}

struct Source {
    std::string rel;
    std::string text;
};

std::vector<Source> ProductionSources(const fs::path &root)
{
    std::vector<Source> out;
    for (const char *dir : treefiles::kDeliverableDirs) {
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

// A message table row whose handler only logs that the message is not handled, or a comment
// that puts off a part to later: what a handler named like a logging stub, or such a comment,
// stands for exists by now, or the row is an answer by design and listed below with the reason.
struct LazyRow {
    const char *file;
    const char *name;
    const char *why;
};
const std::vector<LazyRow> kFixedAnswers = {
};

const char *const kStubHandlers[] = {"NotServed", "NotBuiltHere", "ShowNotBuilt", "NotBuilt", "NotHandledHere",
                                     "Unbuilt"};
const char *const kPutOffPhrases[] = {"not yet built", "until issue", "until its part", "not part of this build",
                                      "not part of this engine", "not in this engine yet", "part not in this engine",
                                      "not linked yet", "is not built"};

bool IsIdentChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// The findings of one source: "line: text" for each stub handler named (a whole identifier) and
// each comment line that puts a part off.
std::vector<std::string> LazyFindings(const std::string &rel, const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream lines(text);
    std::string line;
    for (int n = 1; std::getline(lines, line); ++n) {
        for (const char *name : kStubHandlers) {
            const std::string id = name;
            for (size_t at = line.find(id); at != std::string::npos; at = line.find(id, at + 1)) {
                const bool whole = (at == 0 || !IsIdentChar(line[at - 1])) &&
                                   (at + id.size() >= line.size() || !IsIdentChar(line[at + id.size()]));
                bool listed = false;
                for (const LazyRow &r : kFixedAnswers) {
                    listed = listed || (rel == r.file && id == r.name);
                }
                if (whole && !listed) {
                    out.push_back(std::to_string(n) + ": " + line);
                    break;
                }
            }
        }
        const size_t comment = line.find("//");
        const size_t block = line.find("/*");
        const bool isComment = comment != std::string::npos || block != std::string::npos ||
                               line.find_first_not_of(" \t") == line.find('*');
        if (!isComment) {
            continue;
        }
        std::string lower = line;
        for (char &c : lower) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        for (const char *phrase : kPutOffPhrases) {
            if (lower.find(phrase) != std::string::npos) {
                out.push_back(std::to_string(n) + ": " + line);
                break;
            }
        }
    }
    return out;
}

TEST(StandIns, NoMessageHandlerIsALoggingStubAndNoCommentPutsAPartOff)
{
    for (const Source &s : ProductionSources(SOURCE_ROOT)) {
        for (const std::string &f : LazyFindings(s.rel, s.text)) {
            ADD_FAILURE() << s.rel << ":" << f;
        }
    }
}

// The guard sees a row planted the way the old ones stood, and the comment that went with it.
TEST(StandIns, TheGuardSeesAPlantedStubRow)
{
    const std::string planted = "void NotServed(AudSerMsg *msg) { LOG(\"not served\"); }\n"
                                "    {2842, {}, Flag::kSimple, false, NotServed},\n"
                                "    // the enhancer's slave process is not yet built\n"
                                "    {1303, NotServedYet},\n";
    const std::vector<std::string> f = LazyFindings("audio/engine/service/planted.cpp", planted);
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].rfind("1: ", 0), 0u);
    EXPECT_EQ(f[1].rfind("2: ", 0), 0u);
    EXPECT_EQ(f[2].rfind("3: ", 0), 0u);
}

TEST(StandIns, EachFixedAnswerIsStillThere)
{
    for (const LazyRow &r : kFixedAnswers) {
        const fs::path p = fs::path(SOURCE_ROOT) / r.file;
        ASSERT_TRUE(fs::exists(p)) << r.file << " is gone: take " << r.name << " off the list";
        EXPECT_NE(Read(p).find(r.name), std::string::npos) << r.file << " no longer has " << r.name;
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
