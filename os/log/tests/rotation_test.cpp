// The file: lazy opening with its begin marker, permissions, and rotation to _0 and _1.
#include "log_test_util.h"

#include <algorithm>
#include <fstream>

namespace {

using logtest::Exists;
using logtest::ListDir;
using logtest::LogTest;
using logtest::ReadFile;
using logtest::SplitLines;
using logtest::TextOf;

class RotationTest : public LogTest {
protected:
    // Logs count lines whose texts are "seq=<n> " padded with 'p' to textLength characters.
    void LogSequence(int first, int count, size_t textLength)
    {
        for (int i = first; i < first + count; ++i) {
            std::string text = "seq=" + std::to_string(i) + " ";
            text.resize(std::max(textLength, text.size()), 'p');
            OsLogPrintf(3, "OS_FILE", "%s", text.c_str());
        }
        Drain();
    }
    // Sequence numbers of the lines of a file, in file order.
    static std::vector<int> Sequence(const std::string &file)
    {
        std::vector<int> seq;
        for (const std::string &line : SplitLines(ReadFile(file))) {
            std::string text = TextOf(line);
            if (text.rfind("seq=", 0) == 0) {
                seq.push_back(std::stoi(text.substr(4)));
            }
        }
        return seq;
    }
    static bool Consecutive(const std::vector<int> &seq)
    {
        for (size_t i = 1; i < seq.size(); ++i) {
            if (seq[i] != seq[i - 1] + 1) {
                return false;
            }
        }
        return true;
    }
    static size_t FirstLineLength(const std::string &file)
    {
        std::vector<std::string> lines = SplitLines(ReadFile(file));
        return lines.empty() ? 0 : lines[0].size();
    }
};

TEST_F(RotationTest, OpensLazilyWithBeginMarkerAndPrivatePermissions)
{
    std::string nested = Dir() + "/a/b/c";
    ASSERT_EQ(OsSetLogPath(nested.c_str(), static_cast<uint32_t>(nested.size())), 0);
    OsLogRecordSwitch(0); // the next writer opens the new path
    OsLogRecordSwitch(1);
    EXPECT_FALSE(Exists(nested)); // nothing is created before the first line
    OsLogPrintf(3, "OS_FILE", "one");
    Drain();
    std::string file = nested + "/os_log.txt";
    std::string content = ReadFile(file);
    ASSERT_EQ(SplitLines(content).size(), 2u);
    EXPECT_EQ(content.rfind("===>>> OsLog begin:\n", 0), 0u) << content;
    EXPECT_EQ(logtest::Mode(file), 0600u);
    for (const std::string &d : {Dir() + "/a", Dir() + "/a/b", nested}) {
        EXPECT_EQ(logtest::Mode(d), 0700u) << d;
    }

    // Reopening a file that has content separates the runs with a blank line pair.
    OsLogRecordSwitch(0);
    OsLogRecordSwitch(1);
    OsLogPrintf(3, "OS_FILE", "two");
    Drain();
    std::string again = ReadFile(file);
    ASSERT_EQ(again.compare(0, content.size(), content), 0);
    std::string added = again.substr(content.size());
    EXPECT_EQ(added.rfind("\n\n===>>> OsLog begin:\n", 0), 0u) << added;
    EXPECT_EQ(TextOf(SplitLines(added.substr(22))[0]), "two\n");
}

TEST_F(RotationTest, KeepsCurrentAndTwoPreviousFiles)
{
    struct Case {
        uint64_t limit;
        size_t textLength;
        int lines;
    };
    // Small limits through the seam; enough lines for several rotations each.
    const Case cases[] = {{2000, 60, 120}, {4096, 400, 60}, {1024, 10, 200}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.limit);
        logtest::TempDir dir;
        ASSERT_EQ(OsSetLogPath(dir.path().c_str(), static_cast<uint32_t>(dir.path().size())), 0);
        OsLogRecordSwitch(0);
        OsLogRecordSwitch(1);
        logger_->SetRotateLimitForTest(c.limit);
        LogSequence(0, c.lines, c.textLength);

        std::vector<std::string> names = ListDir(dir.path());
        std::sort(names.begin(), names.end());
        ASSERT_EQ(names, (std::vector<std::string>{"os_log.txt", "os_log_0.txt", "os_log_1.txt"}));
        std::string current = dir.path() + "/os_log.txt";
        std::string previous = dir.path() + "/os_log_0.txt";
        std::string older = dir.path() + "/os_log_1.txt";

        std::vector<int> all;
        for (const std::string &f : {older, previous, current}) {
            std::vector<int> seq = Sequence(f);
            ASSERT_FALSE(seq.empty()) << f;
            all.insert(all.end(), seq.begin(), seq.end());
        }
        EXPECT_TRUE(Consecutive(all));
        EXPECT_EQ(all.back(), c.lines - 1);
        EXPECT_GT(all.front(), 0); // the oldest lines went with the file before _1

        // A file was given up only when the next line would not fit in it.
        for (auto [full, next] : {std::pair{older, previous}, std::pair{previous, current}}) {
            uint64_t size = ReadFile(full).size();
            EXPECT_LE(size, c.limit);
            EXPECT_GT(size + FirstLineLength(next), c.limit);
        }
        // A rotated-to file holds lines only, no begin marker.
        EXPECT_EQ(ReadFile(current).find("OsLog begin"), std::string::npos);
    }
}

TEST_F(RotationTest, RealSizeLimitMovesFilesAlong)
{
    // A log left by an earlier run: almost full current file and two older ones.
    std::string current = LogFile();
    std::string previous = Dir() + "/os_log_0.txt";
    std::string older = Dir() + "/os_log_1.txt";
    const std::string earlier(2000000, 'e');
    {
        std::ofstream(current, std::ios::binary) << earlier;
        std::ofstream(previous, std::ios::binary) << "previous run\n";
        std::ofstream(older, std::ios::binary) << "run before that\n";
    }
    // About 2.35 MB of lines: the first rotation comes after ~95 KB, the second 2 MiB later.
    const int lines = 5000;
    LogSequence(0, lines, 380);

    std::vector<std::string> names = ListDir(Dir());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names, (std::vector<std::string>{"os_log.txt", "os_log_0.txt", "os_log_1.txt"}));

    std::string olderContent = ReadFile(older);
    EXPECT_EQ(olderContent.compare(0, earlier.size(), earlier), 0);
    EXPECT_EQ(olderContent.compare(earlier.size(), 22, "\n\n===>>> OsLog begin:\n"), 0);
    EXPECT_LE(olderContent.size(), OS_LOG_FILE_MAX);
    std::vector<int> a = Sequence(older);
    std::vector<int> b = Sequence(previous);
    std::vector<int> c = Sequence(current);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(a.front(), 0);
    std::vector<int> all = a;
    all.insert(all.end(), b.begin(), b.end());
    all.insert(all.end(), c.begin(), c.end());
    EXPECT_TRUE(Consecutive(all));
    EXPECT_EQ(all.back(), lines - 1);

    uint64_t previousSize = ReadFile(previous).size();
    EXPECT_LE(previousSize, OS_LOG_FILE_MAX);
    EXPECT_GT(previousSize + FirstLineLength(current), OS_LOG_FILE_MAX);
    EXPECT_GT(olderContent.size() + FirstLineLength(previous), OS_LOG_FILE_MAX);
    EXPECT_EQ(logtest::Mode(current), 0600u);
}

} // namespace
