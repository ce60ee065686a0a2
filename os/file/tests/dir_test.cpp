// Directory streams: the entry fetched on opening, full listings with non-ASCII names, the
// end, positions, and the fixed results of the calls this system does not scan with.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "file_test_util.h"
#include "vyra_os_file.h"

namespace {

std::multiset<std::string> ReadAll(OsDir *dir)
{
    std::multiset<std::string> names;
    while (OsDirent *e = OsReadDir(dir)) {
        names.insert(e->d_name);
    }
    return names;
}

TEST(OsDirStream, ListsEveryEntryOnceWithDotsAndNonAsciiNames)
{
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    const std::vector<std::string> files = {"plain.txt", "\xC3\xA9t\xC3\xA9.log", "\xE6\x97\xA5\xE5\xBF\x97",
                                            "\xF0\x9F\x93\x81" "dir"};
    for (const auto &f : files) {
        ASSERT_TRUE(WriteFile(tmp / f, f));
    }
    OsDir *dir = OsOpenDir(tmp.path().c_str());
    ASSERT_NE(dir, nullptr);
    std::multiset<std::string> expected(files.begin(), files.end());
    expected.insert(".");
    expected.insert("..");
    EXPECT_EQ(ReadAll(dir), expected);
    // After the end, every later call stays at the end.
    EXPECT_EQ(OsReadDir(dir), nullptr);
    EXPECT_EQ(OsReadDir(dir), nullptr);
    EXPECT_EQ(OsCloseDir(dir), 0);
}

// The stream holds its first entry from the moment it opens: even a directory removed in
// between (which the system then refuses to list) yields it. A stream that fetched nothing
// on opening would find nothing here.
TEST(OsDirStream, FirstReadReturnsTheEntryFetchedOnOpening)
{
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    const std::string sub = tmp / "gone";
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    OsDir *dir = OsOpenDir(sub.c_str());
    ASSERT_NE(dir, nullptr);
    ASSERT_EQ(rmdir(sub.c_str()), 0);
    OsDirent *first = OsReadDir(dir);
    ASSERT_NE(first, nullptr);
    const std::string name = first->d_name;
    EXPECT_TRUE(name == "." || name == "..") << name;
    // The name is the first member of what is returned.
    EXPECT_EQ(*reinterpret_cast<char **>(first), first->d_name);
    // What follows depends on how much the system had buffered; it ends all the same.
    int more = 0;
    while (OsReadDir(dir) != nullptr && more < 10) {
        ++more;
    }
    EXPECT_LE(more, 1);
    EXPECT_EQ(OsCloseDir(dir), 0);
}

TEST(OsDirStream, OpenFailures)
{
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    ASSERT_TRUE(WriteFile(tmp / "file", "x"));
    struct Case {
        const char *what;
        std::string path;
        int errnoAfter; // 0: not checked
    };
    const Case cases[] = {
        {"missing", tmp / "missing", ENOENT},
        {"a file", tmp / "file", ENOTDIR},
        {"empty", "", 0},
        {"not UTF-8", tmp / "d\xFF", EILSEQ},
    };
    testing::internal::CaptureStderr();
    for (const auto &c : cases) {
        errno = 0;
        EXPECT_EQ(OsOpenDir(c.path.c_str()), nullptr) << c.what;
        if (c.errnoAfter != 0) {
            EXPECT_EQ(errno, c.errnoAfter) << c.what;
        }
    }
    (void)testing::internal::GetCapturedStderr();
    EXPECT_EQ(OsOpenDir(nullptr), nullptr);
    EXPECT_EQ(OsReadDir(nullptr), nullptr);
    EXPECT_EQ(OsCloseDir(nullptr), -1);
}

TEST(OsDirStream, RewindSeekAndTell)
{
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    for (const char *f : {"a", "b", "c"}) {
        ASSERT_TRUE(WriteFile(tmp / f, f));
    }
    OsDir *dir = OsOpenDir(tmp.path().c_str());
    ASSERT_NE(dir, nullptr);
    std::vector<std::string> order;
    EXPECT_EQ(OsTellDir(dir), 0);
    while (OsDirent *e = OsReadDir(dir)) {
        order.push_back(e->d_name);
    }
    ASSERT_EQ(order.size(), 5u);
    EXPECT_EQ(OsTellDir(dir), 5);

    OsRewindDir(dir);
    ASSERT_NE(OsReadDir(dir), nullptr);
    OsSeekDir(dir, 3);
    EXPECT_EQ(OsTellDir(dir), 3);
    OsDirent *e = OsReadDir(dir);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(e->d_name), order[3]);

    errno = 0;
    OsSeekDir(dir, -2);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(OsTellDir(dir), 4); // unchanged
    OsSeekDir(dir, -1);
    EXPECT_EQ(OsReadDir(dir), nullptr);
    OsSeekDir(dir, 0);
    e = OsReadDir(dir);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(e->d_name), order[0]);
    EXPECT_EQ(OsCloseDir(dir), 0);
}

TEST(OsDirStream, CallsWithoutScanningGiveTheirFixedResults)
{
    OsDirent a{const_cast<char *>("alpha")}, b{const_cast<char *>("beta")};
    const OsDirent *pa = &a, *pb = &b;
    EXPECT_LT(OsAlphasort(&pa, &pb), 0);
    EXPECT_GT(OsAlphasort(&pb, &pa), 0);
    EXPECT_EQ(OsAlphasort(&pa, &pa), 0);
    EXPECT_EQ(OsAlphasort(nullptr, &pb), -1);
    EXPECT_EQ(OsAlphasort(&pa, nullptr), 1);

    EXPECT_EQ(OsVersionsort(nullptr, &pb), -1);
    EXPECT_EQ(OsVersionsort(&pa, nullptr), 1);
    EXPECT_EQ(OsVersionsort(&pa, &pb), 0);

    char **list = reinterpret_cast<char **>(&a); // must be overwritten with null
    EXPECT_EQ(OsScanDir("/", &list, nullptr, nullptr), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(OsScanDir(nullptr, &list, nullptr, nullptr), -1);
    EXPECT_EQ(OsScanDir("/", nullptr, nullptr, nullptr), -1);
    OsDestoryNameList(list, 0);

    EXPECT_EQ(OsDirFd(nullptr), -1);
    OsDir *dir = OsOpenDir("/");
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(OsDirFd(dir), 0);
    EXPECT_EQ(OsCloseDir(dir), 0);
}

} // namespace
