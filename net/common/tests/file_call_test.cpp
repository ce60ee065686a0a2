/*
 * Checks the file and directory wrappers first with null or empty arguments, then against real
 * files in a temporary directory. The round trip depends on its order: the text is written,
 * flushed, measured and read back from the start before the file is closed and removed.
 */
#include "vyra_common.h"

#include "vyra_test_files.h"
#include "vyra_test_temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>

namespace {

TEST(CommonFile, NullFileOrTextGivesTheListedResult)
{
    char buf[8];
    EXPECT_EQ(KSOP_Fclose(nullptr), -1);
    EXPECT_EQ(KSOP_Fseek(nullptr, 0, SEEK_SET), -1);
    EXPECT_EQ(KSOP_Ftell(nullptr), -1);
    EXPECT_EQ(KSOP_Fgets(buf, sizeof(buf), nullptr), nullptr);
    EXPECT_EQ(KSOP_Fputs("x", nullptr), -1);
    EXPECT_EQ(KSOP_Fread(buf, 1, 1, nullptr), 0u);
    EXPECT_EQ(KSOP_Fwrite(buf, 1, 1, nullptr), 0u);
    EXPECT_EQ(KSOP_Fflush(nullptr), -1);
    EXPECT_EQ(KSOP_Feof(nullptr), -1);
    EXPECT_EQ(KSOP_Printf(nullptr), -1);
    EXPECT_EQ(KSOP_Remove(nullptr), -1);
    EXPECT_EQ(KSOP_Remove(""), -1);
    EXPECT_EQ(KSOP_CloseDir(nullptr), -1);
    OsDirent e {};
    EXPECT_EQ(KSOP_ReadDir_S(nullptr, &e), -1);
    EXPECT_EQ(KSOP_Fcntl(0, F_GETFL), 0);
}

TEST(CommonFile, WriteReadSeekAndRemoveARealFile)
{
    vyra::test::TempDir dir;
    // The name holds two-byte UTF-8 characters, so a conversion that altered the path would show
    // when it is read back by the same bytes.
    std::string path = dir / "d\xC3\xA9j\xC3\xA0.txt";
    FILE *f = KSOP_Fopen(path.c_str(), "w+");
    ASSERT_NE(f, nullptr);
    EXPECT_GE(KSOP_Fputs("line one\n", f), 0);
    EXPECT_EQ(KSOP_Fwrite("0123456789", 1, 10, f), 10u);
    EXPECT_EQ(KSOP_Fflush(f), 0);
    // "line one\n" is 9 bytes and the digits are 10, hence 19.
    EXPECT_EQ(KSOP_Ftell(f), 19);
    // C requires a flush or a seek between writing and reading on one stream; this also moves back
    // to the start.
    EXPECT_EQ(KSOP_Fseek(f, 0, SEEK_SET), 0);
    char line[32];
    EXPECT_STREQ(KSOP_Fgets(line, sizeof(line), f), "line one\n");
    // Zeroed because the read adds no NUL, and the comparison below needs one after the ten
    // digits.
    char digits[16] = {};
    // Asking for 16 bytes with 10 left makes the read meet the end, which is what sets the flag
    // tested by KSOP_Feof.
    EXPECT_EQ(KSOP_Fread(digits, 1, sizeof(digits), f), 10u);
    EXPECT_STREQ(digits, "0123456789");
    EXPECT_NE(KSOP_Feof(f), 0);
    EXPECT_EQ(KSOP_Fclose(f), 0);
    EXPECT_EQ(vyra::test::ReadFile(path), "line one\n0123456789");

    EXPECT_EQ(KSOP_Remove(path.c_str()), 0);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    errno = 0;
    EXPECT_EQ(KSOP_Remove(path.c_str()), -1);
    EXPECT_EQ(errno, ENOENT); // the removal's error number is kept
    // 0xFF occurs in no UTF-8 text, so the result is the 1 for a refused path and not the -1 of a
    // failed removal.
    EXPECT_EQ(KSOP_Remove("bad\xFFname"), 1);
}

TEST(CommonFile, DirectoryListing)
{
    vyra::test::TempDir dir;
    for (const char *n : {"a", "b"}) {
        FILE *f = KSOP_Fopen((dir / n).c_str(), "w");
        ASSERT_NE(f, nullptr);
        KSOP_Fclose(f);
    }
    OsDir *d = KSOP_OpenDir(dir.path().c_str());
    ASSERT_NE(d, nullptr);
    std::set<std::string> names;
    OsDirent e {};
    while (KSOP_ReadDir_S(d, &e) == 0) {
        names.insert(e.d_name);
    }
    // A set, because the order of directory entries is not fixed. The "." and ".." entries are
    // passed through and not filtered.
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "a", "b"}));
    EXPECT_EQ(KSOP_ReadDir(d), nullptr);
    EXPECT_EQ(KSOP_CloseDir(d), 0);
}

} // namespace
