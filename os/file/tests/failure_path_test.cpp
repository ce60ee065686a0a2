// What the wrappers report when the system refuses a step half-way: a copy whose source
// cannot be examined, a directory level that is a plain file, device control that writes
// less than the buffer, and a library error text read while another thread records one.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <atomic>
#include <thread>

#include "file_test_util.h"
#include "vyra_os_file.h"
#include "vyra_test_paths.h"

namespace {

// Makes every later status call of this process (fstat, stat, statx) fail with EIO.
bool FailStatusCalls()
{
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fstat, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_newfstatat, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_statx, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
    };
    struct sock_fprog prog = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0;
}

// Leaves a stretch of zeroed stack below the caller, so that a record read before it was
// filled reads zeros rather than whatever an earlier call left there.
__attribute__((noinline)) void ZeroStack()
{
    volatile char area[16384];
    for (size_t i = 0; i < sizeof area; ++i) {
        area[i] = 0;
    }
}

// Runs body in a child process and returns its exit code (-1 when it did not exit).
int InChild(const std::function<int()> &body)
{
    pid_t pid = fork();
    if (pid == 0) {
        _exit(body());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

TEST(OsCopyFileFailure, ASourceThatCannotBeExaminedIsRefusedWithTheSystemsError)
{
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    const std::string src = tmp / "src.txt", dst = tmp / "dst.txt";
    ASSERT_TRUE(WriteFile(src, "content"));
    // 0: refused with EIO and no target; 2: seccomp unavailable; others: what went wrong.
    int code = InChild([&] {
        if (!FailStatusCalls()) {
            return 2;
        }
        ZeroStack();
        int rc = OsCopyFile(src.c_str(), dst.c_str());
        int err = errno;
        if (rc != 1) {
            return 3;
        }
        if (err != EIO) {
            return 4;
        }
        return access(dst.c_str(), F_OK) == 0 ? 5 : 0;
    });
    if (code == 2) {
        GTEST_SKIP() << "this machine does not let a process filter its own system calls";
    }
    EXPECT_EQ(code, 0) << "3: not refused, 4: errno is not the status call's, 5: a target was made";
}

TEST(OsMkDirsFailure, APlainFileWhereADirectoryShouldBeIsRefused)
{
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    ASSERT_TRUE(WriteFile(tmp / "file", "x"));
    ASSERT_EQ(mkdir((tmp / "dir").c_str(), 0700), 0);
    ASSERT_EQ(symlink((tmp / "dir").c_str(), (tmp / "link").c_str()), 0);
    struct Case {
        const char *path;
        int result;
        int err;
    };
    const Case cases[] = {
        {"file", -1, EEXIST},        // the last level is a file
        {"file/", -1, EEXIST},       // the same with a trailing slash
        {"file/sub", -1, EEXIST},    // a middle level is a file
        {"dir", 0, 0},               // a directory that exists
        {"link", 0, 0},              // a link to a directory
        {"link/new", 0, 0},          // made through the link
    };
    for (const auto &c : cases) {
        errno = 0;
        EXPECT_EQ(OsMkDirs((tmp / c.path).c_str(), 0700), c.result) << c.path;
        if (c.result != 0) {
            EXPECT_EQ(errno, c.err) << c.path;
        }
    }
    struct stat st;
    ASSERT_EQ(stat((tmp / "dir/new").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST(OsIoctlReturned, CountsWhatTheRequestWritesBack)
{
    int master = open("/dev/ptmx", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        GTEST_SKIP() << "no pseudo-terminal device here";
    }
    // TIOCGPTN writes back one unsigned int, whatever room the caller offers.
    unsigned char out[16];
    uint32_t returned = 99;
    std::memset(out, 0xAB, sizeof out);
    ASSERT_EQ(OsIoctl(master, TIOCGPTN, nullptr, 0, out, sizeof out, &returned), 0);
    EXPECT_EQ(returned, sizeof(unsigned int));
    EXPECT_EQ(out[sizeof(unsigned int)], 0xAB); // nothing written beyond it

    // Less room than the request writes: refused before the device could write past it.
    returned = 99;
    errno = 0;
    EXPECT_EQ(OsIoctl(master, TIOCGPTN, nullptr, 0, out, 2, &returned), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(returned, 99u);

    // A request that writes nothing back reports nothing, however large the buffer.
    int unlock = 0;
    returned = 99;
    ASSERT_EQ(OsIoctl(master, TIOCSPTLCK, &unlock, sizeof unlock, nullptr, 0, &returned), 0);
    EXPECT_EQ(returned, 0u);
    // A request that writes back into no output buffer at all would write into the input.
    unsigned int in = 0;
    EXPECT_EQ(OsIoctl(master, TIOCGPTN, &in, sizeof in, nullptr, 0, &returned), -1);
    close(master);
}

TEST(OsDLibraryErrorText, ATextHandedOutStaysWhileAnotherThreadRecordsAFailure)
{
    void *h = OsDLibraryOpen(OS_FILE_FIXTURE_LIB);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(OsDLibrarySym(h, "absent"), nullptr);
    const char *text = OsDLibraryError();
    ASSERT_NE(text, nullptr);
    ASSERT_STREQ(text, "dlsym error: 127");

    std::thread other([] { (void)OsDLibraryOpen("/nonexistent/libother.so"); });
    other.join();
    // The caller's text is its own until it asks again; asking again shows the newer failure.
    EXPECT_STREQ(text, "dlsym error: 127");
    EXPECT_STREQ(OsDLibraryError(), "dlopen error: 126");
    EXPECT_EQ(OsDLibraryClose(h), 0);
}

TEST(OsDLibraryErrorText, ReadersSeeWholeTextsWhileWritersRecord)
{
    void *h = OsDLibraryOpen(OS_FILE_FIXTURE_LIB);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(OsDLibrarySym(h, "absent"), nullptr); // a record exists from the start
    std::atomic<bool> stop{false};
    std::thread opener([&] {
        while (!stop.load()) {
            (void)OsDLibraryOpen("");
        }
    });
    std::thread resolver([&] {
        while (!stop.load()) {
            (void)OsDLibrarySym(h, "absent");
        }
    });
    int torn = 0;
    for (int i = 0; i < 20000; ++i) {
        const char *t = OsDLibraryError();
        std::string seen = t != nullptr ? t : "";
        if (seen != "dlopen error: 126" && seen != "dlsym error: 127") {
            ++torn;
        }
    }
    stop.store(true);
    opener.join();
    resolver.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(OsDLibraryClose(h), 0);
}

} // namespace
