// The services' log files as the end-to-end runs read them: a reader that has followed the files
// look after look holds what a reader that reads them once now holds, through appends, rotations,
// files cut or written anew in place, and files removed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "service_log_reader.h"
#include "vyra_test_temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Creates the file if it is missing, but not its folder. The stream is a temporary that closes at
// the end of the statement, so the text is in the file before the next look.
void Append(const fs::path &file, const std::string &text)
{
    std::ofstream(file, std::ios::binary | std::ios::app) << text;
}

// Empties the file and writes into it under the same name, with no rename, so the reader meets new
// content in a file it already follows.
void WriteOver(const fs::path &file, const std::string &text)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// One change to the log folder; what names it in a failure message, and change is given the
// folder's path.
struct Step {
    const char *what;
    std::function<void(const fs::path &)> change;
};

class ServiceLogReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With an empty temporary path, Folder() would be the relative path "log" and the test
        // would write into the working directory.
        ASSERT_FALSE(tmp_.path().empty());
        fs::create_directories(Folder() / "video");
    }
    fs::path Folder() const { return fs::path(tmp_.path()) / "log"; }

    // After each step the following reader holds what a fresh one reads.
    void Follow(const std::vector<Step> &steps)
    {
        e2e::ServiceLogReader following(Folder());
        for (const Step &step : steps) {
            step.change(Folder());
            e2e::ServiceLogReader fresh(Folder());
            const std::string followed = following.All(), read = fresh.All();
            // Compares with == inside EXPECT_TRUE so that a mismatch prints sizes and the last 80
            // bytes at most, not the 70000-byte line. The min keeps the start of substr in range:
            // a 5-byte text starts at 0.
            EXPECT_TRUE(followed == read) << step.what << ": followed " << followed.size() << " bytes, read "
                                          << read.size() << "; followed ends \"" << followed.substr(followed.size() - std::min<size_t>(followed.size(), 80)) << "\"";
        }
    }

    vyra::test::TempDir tmp_{"service_log_reader"};
};

TEST_F(ServiceLogReaderTest, FollowingReadsWhatAFreshReadReads)
{
    const std::string big(70000, 'x');  // more than one read's buffer
    // The steps build on each other and on one following reader, so their order matters: the two
    // renames need the VIDEO.log of the steps before them.
    Follow({
        {"a first line", [](const fs::path &d) { Append(d / "video/VIDEO.log", "boot 1\n"); }},
        {"a line being written", [](const fs::path &d) { Append(d / "video/VIDEO.log", "half a li"); }},
        {"its end", [](const fs::path &d) { Append(d / "video/VIDEO.log", "ne\n"); }},
        {"a second file", [](const fs::path &d) { Append(d / "MediaProcess.log", "mp 1\n"); }},
        {"much at once", [&](const fs::path &d) { Append(d / "MediaProcess.log", big + "\n"); }},
        {"a rotation: renamed, a new file in its name",
         [](const fs::path &d) {
             // VIDEO.log holds 19 bytes by now and its successor 7, so the name the reader knows
             // now leads to a shorter, different file.
             fs::rename(d / "video/VIDEO.log", d / "video/VIDEO_1.log");
             Append(d / "video/VIDEO.log", "boot 2\n");
         }},
        {"the rotated file removed, the newest renamed over its name",
         [](const fs::path &d) {
             // The rename replaces the older VIDEO_1.log. The new VIDEO.log is longer than the 7
             // bytes it follows, so its size alone does not tell that it is another file.
             fs::rename(d / "video/VIDEO.log", d / "video/VIDEO_1.log");
             Append(d / "video/VIDEO.log", "boot 3, a longer line than the one before it\n");
         }},
        {"cut to nothing and written again, shorter", [](const fs::path &d) { WriteOver(d / "MediaProcess.log", "mp 2\n"); }},
        {"written anew in place, longer and different",
         [](const fs::path &d) { WriteOver(d / "MediaProcess.log", "another start of the file, longer\n"); }},
        {"a file removed", [](const fs::path &d) { fs::remove(d / "video/VIDEO_1.log"); }},
        {"nothing changed", [](const fs::path &) {}},
    });
}

TEST_F(ServiceLogReaderTest, TextWrittenAcrossTwoLooksIsFound)
{
    e2e::ServiceLogReader logs(Folder());
    Append(Folder() / "video/VIDEO.log", "start type 0 str");
    // This look takes in the first half of the phrase, so the next one has to join "str" and "eam
    // succ" across the two reads.
    EXPECT_FALSE(logs.Holds("start type 0 stream succ"));
    Append(Folder() / "video/VIDEO.log", "eam succ\n");
    EXPECT_TRUE(logs.Holds("start type 0 stream succ"));
    fs::remove(Folder() / "video/VIDEO.log");
    EXPECT_FALSE(logs.Holds("start type 0 stream succ")) << "a removed file's text stays";
}

TEST_F(ServiceLogReaderTest, AFolderNotMadeYetHoldsNothing)
{
    e2e::ServiceLogReader logs(Folder() / "not_yet");
    EXPECT_EQ(logs.All(), "");
    EXPECT_FALSE(logs.Holds("x"));
    // The same reader is kept, so it has to find a folder that was made after the reader was.
    fs::create_directories(Folder() / "not_yet");
    Append(Folder() / "not_yet/a.log", "x\n");
    EXPECT_TRUE(logs.Holds("x"));
}

}  // namespace
