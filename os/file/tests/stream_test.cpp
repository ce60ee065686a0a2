// Stream and descriptor wrappers: null arguments, creation and truncation, round trips,
// device control.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "file_test_util.h"
#include "vyra_os_file.h"

namespace {

// The refusals themselves are the subject here: silence the compiler's format checks.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-zero-length"
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wnonnull"
TEST(OsStream, NullArgumentsAreRefused)
{
    char buf[16];
    fpos_t pos{};
    // std::function<long long()> lets calls that return int, a count or a pointer share one table;
    // the rows map a null pointer to -1.
    struct Case {
        const char *what;
        std::function<long long()> call;
        long long expected;
    };
    // OsFread and OsFwrite expect 0 instead of -1, since their result is a count of items. Rows
    // that test one argument keep the others usable, for example /dev/null as the path when the
    // mode is null or empty.
    const Case cases[] = {
        {"OsFclose", [] { return OsFclose(nullptr); }, -1},
        {"OsFflush", [] { return OsFflush(nullptr); }, -1},
        {"OsFprintf stream", [] { return OsFprintf(nullptr, "%d", 1); }, -1},
        {"OsFprintf null format", [] { return OsFprintf(stderr, nullptr); }, -1},
        {"OsFprintf empty format", [] { return OsFprintf(stderr, ""); }, -1},
        {"OsVprintf", [] { return OsVprintf(nullptr); }, -1},
        {"OsFgetc", [] { return OsFgetc(nullptr); }, -1},
        {"OsFputc", [] { return OsFputc('a', nullptr); }, -1},
        {"OsFgets", [&] { return OsFgets(buf, sizeof buf, nullptr) == nullptr ? -1 : 0; }, -1},
        {"OsFputs", [] { return OsFputs("a", nullptr); }, -1},
        {"OsFread", [&] { return static_cast<long long>(OsFread(buf, 1, 1, nullptr)); }, 0},
        {"OsFwrite", [&] { return static_cast<long long>(OsFwrite(buf, 1, 1, nullptr)); }, 0},
        {"OsFseek", [] { return OsFseek(nullptr, 0, SEEK_SET); }, -1},
        {"OsFtell", [] { return OsFtell(nullptr); }, -1},
        {"OsFgetpos", [&] { return OsFgetpos(nullptr, &pos); }, -1},
        {"OsFsetpos", [&] { return OsFsetpos(nullptr, &pos); }, -1},
        {"OsFeof", [] { return OsFeof(nullptr); }, -1},
        {"OsFerror", [] { return OsFerror(nullptr); }, -1},
        {"OsFileno", [] { return OsFileno(nullptr); }, -1},
        {"OsRead", [] { return static_cast<long long>(OsRead(0, nullptr, 1)); }, -1},
        {"OsWrite", [] { return static_cast<long long>(OsWrite(1, nullptr, 1)); }, -1},
        {"OsFopen path", [] { return OsFopen(nullptr, "rb") == nullptr ? -1 : 0; }, -1},
        {"OsFopen empty path", [] { return OsFopen("", "rb") == nullptr ? -1 : 0; }, -1},
        {"OsFopen empty mode", [] { return OsFopen("/dev/null", "") == nullptr ? -1 : 0; }, -1},
        {"OsFopen null mode", [] { return OsFopen("/dev/null", nullptr) == nullptr ? -1 : 0; }, -1},
        {"OsOpen", [] { return OsOpen(nullptr, O_RDONLY, 0); }, -1},
        {"OsCreat", [] { return OsCreat("", 0600); }, -1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.call(), c.expected) << c.what;
    }
    // No result is compared for these two; returning without a crash is the whole check.
    OsRewind(nullptr);
    OsClearerr(nullptr);
}
#pragma GCC diagnostic pop

TEST(OsStream, StreamRoundTripWithNonAsciiName)
{
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    // The name holds bytes outside ASCII, written as escapes so that the source file itself stays
    // ASCII.
    const std::string path = tmp / "\xE6\x97\xA5\xE5\xBF\x97.txt";
    FILE *f = OsFopen(path.c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(OsFprintf(f, "%s=%d\n", "key", 42), 7);
    // Only the sign is checked, because the C library promises no more than a non-negative value
    // on success.
    EXPECT_EQ(OsFputs("line2\n", f) >= 0, true);
    EXPECT_EQ(OsFputc('Z', f), 'Z');
    EXPECT_EQ(OsFwrite("xyz", 1, 3, f), 3u);
    EXPECT_EQ(OsFflush(f), 0);
    // 7 bytes from the printf, 6 from "line2\n", 1 from the 'Z' and 3 from "xyz" make 17.
    EXPECT_EQ(OsFtell(f), 17);
    fpos_t mark;
    EXPECT_EQ(OsFgetpos(f, &mark), 0);
    // Moves to the start and also makes reading legal: on an update stream, C requires a flush or
    // a positioning call between output and input.
    OsRewind(f);
    char line[32];
    ASSERT_EQ(OsFgets(line, sizeof line, f), line);
    EXPECT_STREQ(line, "key=42\n");
    // Offset 13 is just after the two lines (7 + 6), where the 'Z' was written.
    EXPECT_EQ(OsFseek(f, 13, SEEK_SET), 0);
    EXPECT_EQ(OsFgetc(f), 'Z');
    // Zero-filled so that the 3 bytes read below are followed by a terminator and can be compared
    // as a string.
    char rest[8] = {};
    // Asking for 8 bytes when 3 are left forces the read to run into the end, which is what sets
    // the end-of-file flag tested next.
    EXPECT_EQ(OsFread(rest, 1, sizeof rest, f), 3u);
    EXPECT_STREQ(rest, "xyz");
    EXPECT_NE(OsFeof(f), 0);
    OsClearerr(f);
    EXPECT_EQ(OsFeof(f), 0);
    EXPECT_EQ(OsFerror(f), 0);
    // Goes back to the position saved after the last write, so OsFtell has to give 17 again.
    EXPECT_EQ(OsFsetpos(f, &mark), 0);
    EXPECT_EQ(OsFtell(f), 17);
    EXPECT_GE(OsFileno(f), 0);
    EXPECT_EQ(OsFclose(f), 0);
    EXPECT_EQ(ReadFile(path), "key=42\nline2\nZxyz");

    errno = 0;
    EXPECT_EQ(OsFopen((tmp / "missing").c_str(), "rb"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    FILE *t = OsTmpFile();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(OsFclose(t), 0);
}

TEST(OsDescriptor, CreatTruncatesAndRefusesDirectories)
{
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    const std::string path = tmp / "data";
    // Longer than the replacement on purpose: without truncation, writing "new" would leave 25
    // bytes instead of the 3 expected below.
    ASSERT_TRUE(WriteFile(path, "old contents that must go"));
    int fd = OsCreat(path.c_str(), 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(OsWrite(fd, "new", 3), 3);
    // The write left the offset at 3, so reading without this seek would return 0 bytes.
    EXPECT_EQ(OsLSeek(fd, 0, SEEK_SET), 0);
    char buf[8] = {};
    // The POSIX creat call opens for writing only, so this read passes only if OsCreat also asks
    // for read access.
    EXPECT_EQ(OsRead(fd, buf, sizeof buf), 3); // read and write on one descriptor
    EXPECT_STREQ(buf, "new");
    EXPECT_EQ(OsFsync(fd), 0);
    OsStat st;
    ASSERT_EQ(OsFStat(fd, &st), 0);
    EXPECT_EQ(st.size, 3);
    EXPECT_EQ(OsClose(fd), 0);
    // Nothing may be opened between the two closes: the system could hand out the same number
    // again, and this call would then succeed and close the wrong file.
    EXPECT_EQ(OsClose(fd), -1);

    const std::string fresh = tmp / "fresh";
    fd = OsCreat(fresh.c_str(), 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(OsCloseHandle(fd), 0);
    struct stat s;
    ASSERT_EQ(stat(fresh.c_str(), &s), 0);
    // The mask removes the file type bits. 0600 grants nothing to group or others, so a usual
    // umask leaves it unchanged.
    EXPECT_EQ(s.st_mode & 0777, 0600u);

    errno = 0;
    // An existing directory cannot be opened for writing, hence EISDIR rather than a generic
    // failure.
    EXPECT_EQ(OsCreat(tmp.path().c_str(), 0600), -1);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(OsCreat((tmp / "c\xFF").c_str(), 0600), -1);
    EXPECT_EQ(OsOpen((tmp / "missing").c_str(), O_RDONLY, 0), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(OsDescriptor, IoctlAsksTheDeviceAndFcntlDoesNothing)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "hello", 5), 5);
    // Starts at -1 so that the 5 can only come from the device: FIONREAD reports the unread bytes
    // in the pipe.
    int pending = -1;
    uint32_t returned = 0;
    EXPECT_EQ(OsIoctl(fds[0], FIONREAD, nullptr, 0, &pending, sizeof pending, &returned), 0);
    EXPECT_EQ(pending, 5);
    EXPECT_EQ(returned, 0u); // the request's code does not say what it writes back
    EXPECT_EQ(OsIoctl(-1, FIONREAD, nullptr, 0, &pending, sizeof pending, &returned), -1);

    int flagsBefore = fcntl(fds[0], F_GETFL);
    // The call reports success, yet a forwarded F_SETFL would have added O_NONBLOCK to the flags.
    // Unchanged flags on the next line show that nothing reached the descriptor.
    EXPECT_EQ(OsFcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
    EXPECT_EQ(fcntl(fds[0], F_GETFL), flagsBefore);
    close(fds[0]);
    close(fds[1]);
}

} // namespace
