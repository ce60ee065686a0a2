// Text helpers and the process name.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "vyra_os_mem.h"

namespace {

// Each row gives the expected match as an offset, so a hit, a miss and an empty needle can share
// one comparison.
TEST(Helpers, CaseInsensitiveSearch)
{
    struct Case {
        const char *hay;
        const char *needle;
        long offset;  // -1: not found
    };
    // The row "aab" / "AB" needs a fresh start after a partial match: at offset 0 the second
    // letter fails, and the match begins at offset 1. An empty needle matches at 0, and a needle
    // longer than the text is not found.
    const Case cases[] = {
        {"net_socket.c", "SOCKET", 4}, {"Alpha", "alpha", 0},   {"abc", "", 0},   {"abc", "abcd", -1},
        {"aab", "AB", 1},              {"", "a", -1},           {"xyz", "Z", 2},  {"mem.c", "mem.cpp", -1},
    };
    for (const Case &c : cases) {
        const char *r = SysMemStrcasestr(c.hay, c.needle);
        EXPECT_EQ(r == nullptr ? -1 : r - c.hay, c.offset) << c.hay << " / " << c.needle;
    }
    EXPECT_EQ(SysMemStrcasestr(nullptr, "a"), nullptr);
    EXPECT_EQ(SysMemStrcasestr("a", nullptr), nullptr);
}

TEST(Helpers, ShortFileName)
{
    struct Case {
        const char *path;
        const char *expected;
    };
    // Either separator ends the directory part, whichever comes last, so "mix/dir\\x.c" gives
    // "x.c". A trailing separator and a null path both give an empty string, not null.
    const Case cases[] = {{"os/mem/src/a.c", "a.c"}, {"C:\\src\\win.c", "win.c"}, {"mix/dir\\x.c", "x.c"},
                          {"plain.c", "plain.c"},   {"dir/", ""},                {nullptr, ""}};
    for (const Case &c : cases) {
        EXPECT_STREQ(SysMemGetShortFileName(c.path), c.expected) << (c.path ? c.path : "null");
    }
}

TEST(Helpers, FormattedFileWrite)
{
    FILE *fp = std::tmpfile();
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(OSFprintf(nullptr, "x"), -1);
    const char *empty = "";
    // An empty format is refused with -1, whereas "%s" with an empty argument is a valid write of
    // 0 characters.
    EXPECT_EQ(OSFprintf(fp, empty), -1);
    EXPECT_EQ(OSFprintf(fp, nullptr), -1);
    EXPECT_EQ(OSFprintf(fp, "%s", ""), 0);
    EXPECT_EQ(OSFprintf(fp, "n=%d;", 42), 5);
    std::rewind(fp);
    char buf[16] = {};
    // Reading back exactly 5 bytes also shows that the refused calls left nothing in the file. The
    // zeroed buffer supplies the terminator.
    EXPECT_EQ(std::fread(buf, 1, sizeof buf - 1, fp), 5u);
    EXPECT_STREQ(buf, "n=42;");
    std::fclose(fp);
    EXPECT_EQ(OSCharToUpper('q'), 'Q');
    EXPECT_EQ(OSCharToUpper('7'), '7');
}

TEST(Helpers, ProcessNameIsTheNameLineOfTheStatusFile)
{
    std::ifstream comm("/proc/self/comm");
    std::string expected;
    std::getline(comm, expected);
    char name[OS_MEM_PROC_NAME_LEN] = "junk";
    EXPECT_EQ(MenGetProcName(name, sizeof name), 0);
    EXPECT_EQ(std::string(name), expected);
    char small[4] = "zzz";
    EXPECT_EQ(MenGetProcName(small, sizeof small), 0);
    // Four bytes hold three characters and the terminator. A longer name is cut to fit and the
    // call still returns 0.
    EXPECT_EQ(std::string(small), expected.substr(0, 3));
    EXPECT_EQ(MenGetProcName(nullptr, 8), -1);
    EXPECT_EQ(MenGetProcName(name, 0), -1);
}

}  // namespace
