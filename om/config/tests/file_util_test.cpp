/*
 * Checks the vyra_config_common file helpers on files in a temporary directory: copying, making
 * parent directories, reading and writing text and key/value files, removing and flushing. Tests
 * look at the return value, at what is on disk afterwards, including permission bits, and at the
 * log. WriteTextFile and WriteKeyValueFile create missing parent directories, while CopyFile fails
 * if its target's directory is absent. The key/value tests fix the line format that writer and
 * reader must share.
 */
#include "test_support.h"
#include "vyra_config_common.h"
#include "vyra_os_mem.h"

#include <filesystem>
#include <map>

using namespace vyra_config_common;

class FileUtilTest : public TempDirTest {};

TEST_F(FileUtilTest, CopyFileCopiesEveryByteAndReplacesTheTarget)
{
    std::string big;
    for (int i = 0; i < 5000; ++i) {
        // Since 7 and 256 have no common factor, the bytes run through all 256 values, including
        // NUL and line ends, which text handling would damage.
        big += static_cast<char>(i * 7);
    }
    WriteFileText(Path("src.bin"), big);
    WriteFileText(Path("dst.bin"), "old content that is longer than nothing");
    ASSERT_TRUE(CopyFile(Path("src.bin").c_str(), Path("dst.bin").c_str()));
    EXPECT_EQ(ReadFileText(Path("dst.bin")), big);
    EXPECT_EQ(ModeOf(Path("dst.bin")), 0600u);

    WriteFileText(Path("empty"), "");
    ASSERT_TRUE(CopyFile(Path("empty").c_str(), Path("empty.copy").c_str()));
    EXPECT_TRUE(PathExists(Path("empty.copy")));
    EXPECT_EQ(ReadFileText(Path("empty.copy")), "");
}

TEST_F(FileUtilTest, CopyFileFailuresCreateNothing)
{
    EXPECT_FALSE(CopyFile(Path("missing").c_str(), Path("never").c_str()));
    EXPECT_FALSE(PathExists(Path("never")));
    EXPECT_FALSE(CopyFile(nullptr, Path("never").c_str()));
    EXPECT_TRUE(Logged("CopyFile failed, param is null"));
    WriteFileText(Path("src"), "x");
    // The destination's directory does not exist: a real failure, reported.
    EXPECT_FALSE(CopyFile(Path("src").c_str(), Path("no/such/dir/dst").c_str()));
    // No temporary file is left behind.
    size_t entries = 0;
    for (const auto &e : std::filesystem::directory_iterator(dir_)) {
        (void)e;
        ++entries;
    }
    // Only the source file may remain in the directory.
    EXPECT_EQ(entries, 1u);
}

TEST_F(FileUtilTest, MakeParentDirsCreatesEveryMissingLevelPrivately)
{
    // A bare file name has no parent to create, which counts as success.
    EXPECT_TRUE(MakeParentDirs("no_separator.txt"));
    ASSERT_TRUE(MakeParentDirs(Path("a/b/c/file.txt")));
    EXPECT_TRUE(PathExists(Path("a/b/c")));
    EXPECT_EQ(ModeOf(Path("a")), 0700u);
    EXPECT_EQ(ModeOf(Path("a/b/c")), 0700u);
    // The last part of the path is taken as the file's name and is not created.
    EXPECT_FALSE(PathExists(Path("a/b/c/file.txt")));
    // A file standing where a directory must go.
    WriteFileText(Path("plain"), "x");
    EXPECT_FALSE(MakeParentDirs(Path("plain/sub/file")));
    // 448 is the decimal form of mode 0700.
    EXPECT_GE(LoggedContaining("mkdir failed mode:448"), 1u);
}

TEST_F(FileUtilTest, WriteTextFileReportsRealFailures)
{
    ASSERT_TRUE(WriteTextFile(Path("d1/d2/t.txt"), "hello"));
    EXPECT_EQ(ReadFileText(Path("d1/d2/t.txt")), "hello");
    EXPECT_EQ(ModeOf(Path("d1/d2/t.txt")), 0600u);
    // The second text is shorter than the first, so a write that did not cut the old content would
    // leave "hillo".
    ASSERT_TRUE(WriteTextFile(Path("d1/d2/t.txt"), "hi"));
    EXPECT_EQ(ReadFileText(Path("d1/d2/t.txt")), "hi");
    // A directory in the way of the file: the directories exist, the write still fails.
    std::filesystem::create_directories(Path("d1/isdir"));
    EXPECT_FALSE(WriteTextFile(Path("d1/isdir"), "x"));
}

TEST_F(FileUtilTest, ReadTextFileJoinsLinesWithoutLineEnds)
{
    WriteFileText(Path("digest"), "ab\r\ncd\nef");
    EXPECT_EQ(ReadTextFile(Path("digest")), "abcdef");
    // A missing file reads as an empty string, so only the log tells it from an empty one.
    EXPECT_EQ(ReadTextFile(Path("none")), "");
    EXPECT_TRUE(Logged("file is not exist"));
}

TEST_F(FileUtilTest, KeyValueFileReadRules)
{
    // The key ends at the first comma, and one closing comma is dropped together with a carriage
    // return, so "two,x,y," gives "x,y". The first of two equal keys wins, blank lines are
    // skipped, and a line without a comma is a key with an empty value.
    WriteFileText(Path("kv.csv"), "one,first,\none,second,\ntwo,x,y,\r\n\nlone\nthree,,\n");
    std::map<std::string, std::string> m;
    ASSERT_TRUE(ReadKeyValueFile(Path("kv.csv"), m));
    EXPECT_EQ(m.size(), 4u);
    EXPECT_EQ(m["one"], "first");
    EXPECT_EQ(m["two"], "x,y");
    EXPECT_EQ(m["lone"], "");
    EXPECT_EQ(m["three"], "");
    std::map<std::string, std::string> none;
    EXPECT_FALSE(ReadKeyValueFile(Path("missing.csv"), none));
}

TEST_F(FileUtilTest, KeyValueRoundTripKeepsCommasAndRefusesLineBreaks)
{
    std::map<std::string, std::string> in{{"A.B", "1,2,3"}, {"C", ""}, {"D", "trailing,"}};
    ASSERT_TRUE(WriteKeyValueFile(Path("kv/out.csv"), in));
    // The writer puts one comma after each value and the reader removes just one, so "trailing,"
    // is stored with two and comes back intact.
    EXPECT_EQ(ReadFileText(Path("kv/out.csv")), "A.B,1,2,3,\nC,,\nD,trailing,,\n");
    std::map<std::string, std::string> back;
    ASSERT_TRUE(ReadKeyValueFile(Path("kv/out.csv"), back));
    EXPECT_EQ(back, in);

    // A value with a line break would forge the key NET.ADMIN on reading: refused.
    std::map<std::string, std::string> forged{{"NET.IP", "1.2.3.4,\nNET.ADMIN,1"}, {"OK", "v"}};
    // One refused entry makes the whole call return false, yet the other entries are still
    // written. A false result therefore does not mean that no file was made.
    EXPECT_FALSE(WriteKeyValueFile(Path("kv/forged.csv"), forged));
    std::map<std::string, std::string> read;
    ASSERT_TRUE(ReadKeyValueFile(Path("kv/forged.csv"), read));
    EXPECT_EQ(read.size(), 1u);
    EXPECT_EQ(read.count("NET.ADMIN"), 0u);
    EXPECT_EQ(read["OK"], "v");
}

TEST_F(FileUtilTest, RemoveAndExists)
{
    // Removing a file that does not exist counts as success.
    EXPECT_TRUE(RemoveFile(Path("never")));
    WriteFileText(Path("f"), "x");
    EXPECT_TRUE(FileExists(Path("f")));
    EXPECT_TRUE(RemoveFile(Path("f")));
    EXPECT_FALSE(FileExists(Path("f")));
    FsyncFile(dir_); // a directory can be flushed
    EXPECT_EQ(LoggedContaining("error"), 0u);
    FsyncFile(Path("missing"));
    EXPECT_TRUE(Logged("open fd error:-1"));
}

TEST_F(FileUtilTest, ReadWholeFileEndsWithNul)
{
    WriteFileText(Path("empty"), "");
    char *buf = ReadWholeFile(Path("empty").c_str());
    ASSERT_NE(buf, nullptr);
    // An empty file gives a buffer holding just the terminator, while a null result is kept for
    // failure.
    EXPECT_EQ(buf[0], '\0');
    // The caller owns the buffer and must release it through this allocator, also when the file
    // was empty.
    OSMemTypeFreeMon(buf, 0, 0, __LINE__, __FILE__);
    WriteFileText(Path("text"), "abc");
    buf = ReadWholeFile(Path("text").c_str());
    ASSERT_NE(buf, nullptr);
    EXPECT_STREQ(buf, "abc");
    OSMemTypeFreeMon(buf, 0, 0, __LINE__, __FILE__);
    EXPECT_EQ(ReadWholeFile(Path("none").c_str()), nullptr);
    EXPECT_TRUE(Logged("open file failed"));
    EXPECT_EQ(ReadWholeFile(nullptr), nullptr);
    EXPECT_TRUE(Logged("input param error"));
}
