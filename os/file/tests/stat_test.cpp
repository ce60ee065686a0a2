// File status, 32-bit size queries, disk space and truncation of large files.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "file_test_util.h"
#include "vyra_os_file.h"

namespace {

// Typed as int64_t so that products such as 5 * kGiB (5368709120) are computed in 64 bits instead
// of overflowing int.
constexpr int64_t kGiB = int64_t{1} << 30;

// A sparse file of the given size (no disk blocks are used).
bool MakeSparse(const std::string &path, int64_t size)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        return false;
    }
    // The result is kept instead of returned at once, so the descriptor is closed on both
    // outcomes; the return below calls close first for the same reason.
    bool ok = ftruncate(fd, static_cast<off_t>(size)) == 0;
    return close(fd) == 0 && ok;
}

TEST(OsStatRecord, FieldsMatchTheSystemAndSizeKeepsAll64Bits)
{
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    const std::string big = tmp / "big";
    // 5368709243 bytes. Cut to 32 bits this would read 1073741947, so a narrowed size field cannot
    // pass the comparison below.
    const int64_t size = 5 * kGiB + 123;
    ASSERT_TRUE(MakeSparse(big, size));

    OsStat st;
    // Filled with a pattern so that a field the query leaves unwritten shows up as 0xA5 bytes
    // rather than as a plausible zero.
    std::memset(&st, 0xA5, sizeof st);
    ASSERT_EQ(OsGetStat(big.c_str(), &st), 0);
    struct stat s;
    ASSERT_EQ(stat(big.c_str(), &s), 0);
    EXPECT_EQ(st.size, size);
    EXPECT_EQ(st.dev, static_cast<uint64_t>(s.st_dev));
    EXPECT_EQ(st.ino, static_cast<uint64_t>(s.st_ino));
    EXPECT_EQ(st.mode, static_cast<uint32_t>(s.st_mode));
    EXPECT_TRUE(S_ISREG(st.mode));
    EXPECT_EQ(st.nlink, 1);
    EXPECT_EQ(st.uid, static_cast<int32_t>(getuid()));
    EXPECT_EQ(st.gid, static_cast<int32_t>(s.st_gid));
    EXPECT_EQ(st.mtime, static_cast<int64_t>(s.st_mtim.tv_sec));
    EXPECT_EQ(st.atime, static_cast<int64_t>(s.st_atim.tv_sec));
    EXPECT_EQ(st.ctime, static_cast<int64_t>(s.st_ctim.tv_sec));

    int fd = open(big.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    OsStat viaFd;
    ASSERT_EQ(OsFStat(fd, &viaFd), 0);
    close(fd);
    // Compares whole records, padding included, so it holds only when both queries set the same
    // value in every byte. Opening the file without reading it leaves the access time unchanged.
    EXPECT_EQ(std::memcmp(&viaFd, &st, sizeof st), 0);

    EXPECT_EQ(OsGetStat(big.c_str(), nullptr), -1);
    // st still holds the good result from above; refilling it proves that the zeros found below
    // were written by the failing call.
    std::memset(&st, 0xA5, sizeof st);
    EXPECT_EQ(OsGetStat((tmp / "missing").c_str(), &st), -1);
    EXPECT_EQ(errno, ENOENT);
    const OsStat zero{};
    EXPECT_EQ(std::memcmp(&st, &zero, sizeof st), 0); // a failed query leaves no stale fields
    EXPECT_EQ(OsFStat(-1, &st), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(OsFStat(0, nullptr), -1);
}

TEST(OsStatRecord, FileSizeOnlyWhenItFitsIn32Bits)
{
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    struct Case {
        int64_t size;
        int result;
    };
    // The boundary is 2^32: 4294967295 still fits in uint32_t, while 4294967296 would wrap to 0
    // and look like an empty file, so it has to be reported as 1.
    const Case cases[] = {
        {0, 0},
        {4096, 0},
        {(int64_t{1} << 32) - 1, 0},
        {int64_t{1} << 32, 1},
        {5 * kGiB, 1},
    };
    for (const auto &c : cases) {
        const std::string path = tmp / ("f" + std::to_string(c.size));
        ASSERT_TRUE(MakeSparse(path, c.size));
        // A non-zero start value makes the empty-file case meaningful: got becomes 0 only if the
        // call stores it.
        uint32_t got = 0xDEADBEEF;
        EXPECT_EQ(OsGetFileSize(path.c_str(), &got), c.result) << c.size;
        if (c.result == 0) {
            EXPECT_EQ(got, static_cast<uint32_t>(c.size));
        }
    }
    uint32_t got = 0;
    // Two kinds of failure are kept apart: 1 for a path that cannot be queried, here a missing
    // file and a name with the byte 0xFF, which never occurs in UTF-8, and -1 for null or empty
    // arguments.
    EXPECT_EQ(OsGetFileSize((tmp / "missing").c_str(), &got), 1);
    EXPECT_EQ(OsGetFileSize((tmp / "bad\xFF").c_str(), &got), 1);
    EXPECT_EQ(OsGetFileSize(nullptr, &got), -1);
    EXPECT_EQ(OsGetFileSize("", &got), -1);
    EXPECT_EQ(OsGetFileSize(tmp.path().c_str(), nullptr), -1);
}

TEST(OsSpace, MatchesTheVolumeFigures)
{
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    OsSpaceInfo info{};
    ASSERT_EQ(OsGetSpaceInfo(tmp.path().c_str(), &info), 0);
    struct statvfs v;
    ASSERT_EQ(statvfs(tmp.path().c_str(), &v), 0);
    // statvfs counts f_blocks and f_bavail in units of f_frsize, not f_bsize, so this is the
    // factor for both figures.
    const double unit = static_cast<double>(v.f_frsize);
    EXPECT_DOUBLE_EQ(info.total, static_cast<double>(v.f_blocks) * unit);
    // Free space moves with other writers; allow a little drift.
    EXPECT_NEAR(info.available, static_cast<double>(v.f_bavail) * unit, 64.0 * 1024 * 1024);
    // Exact, as both operands come from the same query. f_bavail leaves out blocks reserved for
    // privileged users, so those count as used: with 100 blocks, 10 free and 5 of them reserved,
    // used is 95.
    EXPECT_DOUBLE_EQ(info.used, info.total - info.available);
    EXPECT_GT(info.total, 0.0);

    EXPECT_EQ(OsGetSpaceInfo((tmp / "missing").c_str(), &info), -1);
    EXPECT_EQ(OsGetSpaceInfo(tmp.path().c_str(), nullptr), -1);
    EXPECT_EQ(OsGetSpaceInfo("", &info), -1);
}

TEST(OsTruncate, LargeSizesCheckFileKindAndSpace)
{
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    struct statvfs v;
    ASSERT_EQ(statvfs(tmp.path().c_str(), &v), 0);
    // The largest growth expected to succeed is 3 GiB, so the 4 GiB limit leaves a margin for
    // other writers on the volume.
    if (static_cast<double>(v.f_bavail) * static_cast<double>(v.f_frsize) < 4.0 * static_cast<double>(kGiB)) {
        GTEST_SKIP() << "the temporary volume has less than 4 GiB free for the growth checks";
    }
    const std::string path = tmp / "t";
    int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "0123456789", 10), 10);
    // A position other than the start or the end, so that a truncation which seeks and fails to
    // restore it is noticed at the end of the test.
    ASSERT_EQ(lseek(fd, 4, SEEK_SET), 4);

    // The write end is open and valid but is not a regular file, which separates the file-kind
    // check from the closed-descriptor one.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);

    struct Case {
        const char *what;
        int fd;
        int64_t size;
        int result;
        int errnoAfter;
        int64_t sizeAfter; // -1: not checked
    };
    const int64_t huge = int64_t{1} << 50; // far beyond any test volume
    // The order matters: the cases share one file, and each starts from the size the previous ones
    // left. The refused growth and the negative size therefore expect the 3 GiB set by "grow
    // further".
    const Case cases[] = {
        {"shrink", fd, 6, 0, 0, 6},
        {"grow past 2 GiB (sparse)", fd, (int64_t{1} << 31) + 4096, 0, 0, (int64_t{1} << 31) + 4096},
        {"grow further", fd, 3 * kGiB, 0, 0, 3 * kGiB},
        {"growth the volume cannot hold", fd, huge, -1, EFBIG, 3 * kGiB},
        {"not a disk file", pipeFds[1], 3 * kGiB, -1, EBADF, -1},
        {"closed descriptor", 9999, 3 * kGiB, -1, EBADF, -1},
        {"negative", fd, -1, -1, EINVAL, 3 * kGiB},
        {"back to small", fd, 2, 0, 0, 2},
    };
    for (const auto &c : cases) {
        errno = 0;
        EXPECT_EQ(OsFtruncate(c.fd, c.size), c.result) << c.what;
        if (c.result != 0) {
            EXPECT_EQ(errno, c.errnoAfter) << c.what;
        }
        // The size is read from fd, the regular file, whichever descriptor the case used.
        if (c.sizeAfter >= 0) {
            struct stat s;
            ASSERT_EQ(fstat(fd, &s), 0);
            EXPECT_EQ(static_cast<int64_t>(s.st_size), c.sizeAfter) << c.what;
        }
    }
    // The last case left the file 2 bytes long, so the position now lies past the end; truncation
    // does not pull it back.
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 4); // the file position never moved
    close(pipeFds[0]);
    close(pipeFds[1]);
    close(fd);
}

} // namespace
