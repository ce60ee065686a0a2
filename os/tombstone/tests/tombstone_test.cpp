/*
 * Crashes or hands over made-up failures in forked children and checks, from the parent, the dump
 * files, wait status and log text they leave. The fixture gives each test its own directory, and
 * RunChild points the child at it, registers the handlers there and sends the thread id back
 * through a pipe. Registration therefore never happens in the test process itself, whose signal
 * handling stays as it was. Counters and clock settings live in the child's memory, so they are
 * used inside the child's body and reported through its exit code. Dump parses the written
 * minidump by its fixed offsets.
 */
#include "vyra_os_tombstone.h"

#include "boundsafe.h"
#include "tombstone_seam.h"
#include "vyra_os_log.h"
#include "vyra_test_files.h"
#include "vyra_test_temp_dir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Reads a minidump and gives what the tests check.
struct Dump {
    std::vector<uint8_t> bytes;

    // Copies through memcpy because a field may sit at any alignment in the byte vector. A read
    // that would pass the end gives zero instead, so a truncated or empty dump shows up as a
    // failed comparison and not as a crash of the test.
    template <typename T>
    T At(size_t off) const
    {
        T v{};
        if (off + sizeof(T) <= bytes.size()) {
            std::memcpy(&v, bytes.data() + off, sizeof(T));
        }
        return v;
    }
    // Offset of a stream's data, or 0.
    size_t Stream(uint32_t type, uint32_t *size = nullptr) const
    {
        uint32_t count = At<uint32_t>(8);
        uint32_t dir = At<uint32_t>(12);
        for (uint32_t i = 0; i < count; ++i) {
            // Each directory entry takes 12 bytes: type, size, then offset of the data. With the
            // directory at 32, entry 2 starts at 32 + 2 * 12 = 56, its size is at 60 and its
            // offset at 64.
            size_t e = dir + i * 12;
            if (At<uint32_t>(e) == type) {
                if (size != nullptr) {
                    *size = At<uint32_t>(e + 4);
                }
                return At<uint32_t>(e + 8);
            }
        }
        // The file header occupies offset 0, so no stream can start there and 0 is free to mean
        // absent.
        return 0;
    }
    uint32_t ExceptionThread() const { return At<uint32_t>(Stream(6)); }
    // The exception record follows the thread id and 4 bytes of alignment, which puts its code 8
    // bytes into the stream.
    uint32_t ExceptionCode() const { return At<uint32_t>(Stream(6) + 8); }
    std::vector<std::string> ModuleNames() const
    {
        std::vector<std::string> names;
        size_t list = Stream(4);
        uint32_t n = At<uint32_t>(list);
        for (uint32_t i = 0; i < n; ++i) {
            // The module count takes the first 4 bytes and each record 108, so record 2 starts at
            // list + 4 + 216. The name is not stored in the record; 20 bytes in is the file offset
            // of a length-prefixed string.
            size_t rec = list + 4 + i * 108;
            uint32_t nameRva = At<uint32_t>(rec + 20);
            uint32_t len = At<uint32_t>(nameRva);
            std::string name;
            // The length is in bytes of UTF-16, so it is halved to count code units. Narrowing to
            // char keeps plain ASCII names intact, which is enough to find the test binary.
            for (uint32_t c = 0; c < len / 2; ++c) {
                name.push_back(static_cast<char>(At<uint16_t>(nameRva + 4 + c * 2)));
            }
            names.push_back(name);
        }
        return names;
    }
};

// A file that cannot be opened gives an empty Dump, whose fields then all read as zero.
Dump ReadDump(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    Dump d;
    d.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return d;
}

using vyra::test::ListDir;

// "YYYYMMDD_hhmmss_<kind>_<thread id>.dmp"
bool IsDumpName(const std::string &name, const std::string &kind)
{
    // The bounds check comes first, so a short name is refused before it is indexed.
    auto digits = [&](size_t from, size_t n) {
        if (from + n > name.size()) {
            return false;
        }
        for (size_t i = from; i < from + n; ++i) {
            if (name[i] < '0' || name[i] > '9') {
                return false;
            }
        }
        return true;
    };
    const std::string middle = "_" + kind + "_";
    const size_t idAt = 15 + middle.size();
    const size_t extAt = name.size() >= 4 ? name.size() - 4 : 0;
    // The order matters: digits(9, 6) proves the name has at least 15 characters, without which
    // compare(15, ...) would throw. For "STRUCTURED_EXCEPTION" the middle has 22 characters, so
    // the id starts at 37; with id 42 the extension starts at 39 and two digits are checked.
    // Requiring extAt > idAt demands at least one digit and keeps the subtraction from wrapping. A
    // name with an added "_2" is refused, since the underscore is not a digit.
    return digits(0, 8) && name[8] == '_' && digits(9, 6) && name.compare(15, middle.size(), middle) == 0 &&
           extAt > idAt && digits(idAt, extAt - idAt) && name.compare(extAt, 4, ".dmp") == 0;
}

class TombstoneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = vyra::test::MakeTempDir("tombstone_test");
        ASSERT_FALSE(dir_.empty());
        // The OS log must not land in the real home directory. Its writer outlives a test and
        // makes its folders again after the test's directory is gone, so it writes below a
        // folder of the whole program, removed at exit.
        static const vyra::test::ProgramTempDir state("tombstone_state");
        ASSERT_FALSE(state.path().empty());
        // Set before any test body runs, so children inherit it through fork.
        setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    }
    void TearDown() override { vyra::test::RemoveTree(dir_); }

    std::string DumpDir() const { return dir_ + "/crashdump"; }

    // Runs `body` in a child that registers the handlers with the test directory; returns the
    // wait status and the crashing thread's id that the child reported.
    template <typename Body>
    int RunChild(Body body, pid_t *tid)
    {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            // The directory must be set before registration, which would otherwise choose and
            // create the default state directory.
            if (OsSetTombstonePath(dir_.c_str(), static_cast<unsigned>(dir_.size())) != 0) {
                _exit(90);
            }
            OsRegisterSignalHandle();
            pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
            if (write(fds[1], &self, sizeof self) != sizeof self) {
                _exit(91);
            }
            // The body runs on the thread that registered. The alternate signal stack belongs to
            // that thread alone, so the stack overflow case depends on this.
            body();
            // Leaves with _exit so that the child runs none of the exit handlers inherited from
            // the test process, which include removal of the shared state folder.
            _exit(0);
        }
        // The parent's copy of the write end must be closed before reading. Otherwise a child that
        // died before reporting would leave the read waiting for ever instead of seeing end of
        // file.
        close(fds[1]);
        *tid = 0;
        EXPECT_EQ(read(fds[0], tid, sizeof *tid), static_cast<ssize_t>(sizeof *tid));
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }

    std::string dir_;
};

// An unmapped low address: a real access violation that the sanitizers do not catch first.
volatile uintptr_t g_badAddress = 64;
void WriteToBadAddress()
{
    *reinterpret_cast<volatile int *>(g_badAddress) = 1;
}

// The volatile array costs each frame at least 1 KiB, and the addition after the call keeps it
// from becoming a loop, so an 8 MiB stack is gone within 8192 levels.
int Recurse(volatile int depth)
{
    volatile char pad[1024];
    pad[0] = static_cast<char>(depth);
    return depth == -1 ? 0 : Recurse(depth + 1) + pad[0];
}

struct CrashCase {
    const char *name;
    void (*crash)();
    int signal;
    uint32_t code;
};

const CrashCase kCrashCases[] = {
    {"null write", [] { WriteToBadAddress(); }, SIGSEGV, 0xC0000005},
    {"stack overflow", [] { Recurse(0); }, SIGSEGV, 0xC0000005},
    {"abort", [] { abort(); }, SIGABRT, 0x40000015},
};

TEST_F(TombstoneTest, FatalSignalLeavesOneNamedDumpAndKillsWithTheSignal)
{
    for (const CrashCase &c : kCrashCases) {
        SCOPED_TRACE(c.name);
        // Each case expects exactly one file, so the dump of the case before has to go.
        std::system(("rm -rf '" + DumpDir() + "'").c_str());
        pid_t tid = 0;
        int status = RunChild(c.crash, &tid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        // The handler restores the default action and raises the signal again, so the parent must
        // see the original signal and not an ordinary exit.
        EXPECT_EQ(WTERMSIG(status), c.signal);
        std::vector<std::string> files = ListDir(DumpDir());
        ASSERT_EQ(files.size(), 1u);
        EXPECT_TRUE(IsDumpName(files[0], "STRUCTURED_EXCEPTION")) << files[0];
        struct stat st;
        ASSERT_EQ(stat((DumpDir() + "/" + files[0]).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        Dump d = ReadDump(DumpDir() + "/" + files[0]);
        ASSERT_GE(d.bytes.size(), 32u);
        EXPECT_EQ(std::string(d.bytes.begin(), d.bytes.begin() + 4), "MDMP");
        EXPECT_EQ(d.ExceptionThread(), static_cast<uint32_t>(tid));
        EXPECT_EQ(d.ExceptionCode(), c.code);
        bool sawTestBinary = false;
        for (const std::string &m : d.ModuleNames()) {
            sawTestBinary |= m.find("os_tombstone_test") != std::string::npos;
        }
        EXPECT_TRUE(sawTestBinary);
    }
}

TEST_F(TombstoneTest, KeepsTheTenNewestDumps)
{
    // The directory must exist before the crash: old dumps are removed only when the watchdog did
    // not have to create it.
    mkdir(DumpDir().c_str(), 0700);
    for (int i = 0; i < 12; ++i) {
        char name[64];
        // Gives 20010101 to 20010112. With the new dump there are 13, and removal runs while i +
        // 10 < 13, which takes the first three in name order.
        snprintf(name, sizeof name, "/2001%04d_000000_STRUCTURED_EXCEPTION_1.dmp", 101 + i);
        std::ofstream(DumpDir() + name) << "old";
    }
    pid_t tid = 0;
    RunChild([] { WriteToBadAddress(); }, &tid);
    // No waiting is needed here: the watchdog removes old dumps before it releases the crashing
    // thread, so the work is finished when the child dies.
    std::vector<std::string> files = ListDir(DumpDir());
    ASSERT_EQ(files.size(), 10u);
    // The three oldest went, the new dump (named by today's date) stayed.
    EXPECT_EQ(files.front(), "20010104_000000_STRUCTURED_EXCEPTION_1.dmp");
    EXPECT_NE(files.back().find("STRUCTURED_EXCEPTION_"), std::string::npos);
    EXPECT_GT(files.back(), std::string("2002"));
}

// A bounded copy that does not fit is an ordinary result for its caller: with the handlers
// registered, a hundred of them hand nothing to the watchdog and leave no dump.
TEST_F(TombstoneTest, BoundedCopiesThatDoNotFitAreResultsNotDumps)
{
    pid_t tid = 0;
    int status = RunChild(
        [] {
            int refused = 0;
            for (int i = 0; i < 25; ++i) {
                char small[4];
                refused += strcpy_s(small, sizeof small, "too long") == ERANGE;
                refused += strncpy_s(small, sizeof small, "too long", 8) == ERANGE;
                refused += sprintf_s(small, sizeof small, "%s", "too long") < 0;
                refused += memcpy_s(small, sizeof small, "too long", 8) == ERANGE;
            }
            // Four refusals in each of 25 rounds make 100. Success is 7 because RunChild's own
            // ending gives 0, so a body that merely returned could not pass.
            _exit(refused == 100 && vyra::tombstone::HandOverCountForTest() == 0 ? 7 : 8);
        },
        &tid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7) << "8: a refusal went wrong or reached the watchdog";
    EXPECT_TRUE(ListDir(DumpDir()).empty());
}

// Nothing on this platform raises the invalid-parameter handler; raised by hand it still
// writes its record, and the process goes on.
TEST_F(TombstoneTest, TheInvalidParameterHandlerWritesItsRecordWhenRaised)
{
    pid_t tid = 0;
    int status = RunChild(
        [] {
            vyra::tombstone::HandOverForTest(OS_TOMBSTONE_CRT_INVALID_PARAMETER);
            _exit(7);
        },
        &tid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    std::vector<std::string> files = ListDir(DumpDir());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(IsDumpName(files[0], "CRT_INVALID_PARAMETER")) << files[0];
    Dump d = ReadDump(DumpDir() + "/" + files[0]);
    EXPECT_EQ(d.ExceptionCode(), OS_TOMBSTONE_INVALID_PARAMETER_CODE);
    EXPECT_EQ(d.ExceptionThread(), static_cast<uint32_t>(tid));
}

// Any constant would do; what matters is that successive dumps get the same time in their names.
time_t FixedSecond()
{
    return 1700000000;
}

// Failures in one second, of one kind and from one thread, each keep their own dump; so
// does a later crash.
TEST_F(TombstoneTest, FailuresInOneSecondLeaveOneDumpEach)
{
    struct Case {
        const char *what;
        int kind;
        const char *name;
    };
    const Case cases[] = {
        {"structured exceptions", OS_TOMBSTONE_STRUCTURED_EXCEPTION, "STRUCTURED_EXCEPTION"},
        {"invalid parameters", OS_TOMBSTONE_CRT_INVALID_PARAMETER, "CRT_INVALID_PARAMETER"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::system(("rm -rf '" + DumpDir() + "'").c_str());
        pid_t tid = 0;
        int kind = c.kind;
        int status = RunChild(
            [kind] {
                vyra::tombstone::SetDumpClockSeam(FixedSecond);
                vyra::tombstone::HandOverForTest(kind);
                vyra::tombstone::HandOverForTest(kind);
                // A real crash after two hand-overs also shows that the watchdog went back to
                // waiting. All three come from one thread in one second, so dumps of the same kind
                // differ only by the added "_2" and "_3".
                WriteToBadAddress();
            },
            &tid);
        EXPECT_TRUE(WIFSIGNALED(status));
        std::vector<std::string> files = ListDir(DumpDir());
        ASSERT_EQ(files.size(), 3u);
        size_t ofKind = 0;
        for (const std::string &f : files) {
            ofKind += f.find(std::string("_") + c.name + "_") != std::string::npos;
            Dump d = ReadDump(DumpDir() + "/" + f);
            EXPECT_EQ(std::string(d.bytes.begin(), d.bytes.begin() + 4), "MDMP") << f;
        }
        // The closing crash is always a structured exception: it makes the third of that kind in
        // the first case, but stands apart from the two invalid-parameter dumps in the second.
        EXPECT_EQ(ofKind, c.kind == OS_TOMBSTONE_STRUCTURED_EXCEPTION ? 3u : 2u);
    }
}

// Retention counts real crashes only: newer files of other kinds never push a crash's dump
// out, and are left alone themselves.
TEST_F(TombstoneTest, ACrashDumpIsEvictedOnlyByNewerCrashDumps)
{
    mkdir(DumpDir().c_str(), 0700);
    for (int i = 0; i < 10; ++i) {
        char name[64];
        snprintf(name, sizeof name, "/2001%04d_000000_STRUCTURED_EXCEPTION_1.dmp", 101 + i);
        std::ofstream(DumpDir() + name) << "old crash";
    }
    // These sort after the old crashes. If they counted, there would be 16 dumps and six crashes
    // would go; counting crashes alone gives 11, and one goes.
    for (int i = 0; i < 5; ++i) {
        char name[64];
        snprintf(name, sizeof name, "/2002%04d_000000_CRT_INVALID_PARAMETER_1.dmp", 101 + i);
        std::ofstream(DumpDir() + name) << "not a crash";
    }
    std::ofstream(DumpDir() + "/notes.txt") << "kept";
    pid_t tid = 0;
    RunChild([] { WriteToBadAddress(); }, &tid);
    std::vector<std::string> files = ListDir(DumpDir());
    std::vector<std::string> crashes;
    for (const std::string &f : files) {
        if (f.find("_STRUCTURED_EXCEPTION_") != std::string::npos) {
            crashes.push_back(f);
        }
    }
    ASSERT_EQ(crashes.size(), 10u);
    EXPECT_EQ(crashes.front(), "20010102_000000_STRUCTURED_EXCEPTION_1.dmp"); // only the oldest went
    EXPECT_GT(crashes.back(), std::string("2003"));                           // the new one stayed
    EXPECT_EQ(files.size(), 10u + 5u + 1u);
}

// The capture line is logged whatever becomes of the dump file.
TEST_F(TombstoneTest, StructuredExceptionIsLoggedEvenWhenNoDumpCanBeWritten)
{
    struct Case {
        const char *what;
        bool dumpDirIsAFile;   // else: no descriptor is left to open the dump with
        const char *failure;
    };
    const Case cases[] = {
        {"dump directory cannot be made", true, "Create dump directory failed."},
        {"dump file cannot be opened", false, "CreateDumpFile "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The log goes too, or lines left by the first case could satisfy the searches of the
        // second.
        std::system(("rm -rf '" + DumpDir() + "' '" + dir_ + "/os_log.txt'").c_str());
        if (c.dumpDirIsAFile) {
            // A plain file of that name makes stat succeed without being a directory, so the
            // watchdog tries mkdir and fails.
            std::ofstream(DumpDir()) << "in the way";
        }
        const std::string dir = dir_;
        const std::string logFile = dir_ + "/os_log.txt";
        bool dirIsFile = c.dumpDirIsAFile;
        const std::string failure = c.failure;
        pid_t tid = 0;
        int status = RunChild(
            [&] {
                // The log is written by another thread, so the file is read afresh every 10 ms,
                // for about 10 seconds at most.
                auto logHas = [&](const std::string &text) {
                    for (int i = 0; i < 1000; ++i) {
                        std::ifstream in(logFile);
                        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                        if (all.find(text) != std::string::npos) {
                            return true;
                        }
                        usleep(10000);
                    }
                    return false;
                };
                if (OsSetLogPath(dir.c_str(), static_cast<uint32_t>(dir.size())) != 0) {
                    _exit(10);
                }
                OsLogPrintf(3, "TEST", "log open\n");
                // Waiting for this line proves that the log file is already open. Once the
                // descriptor limit drops, it could no longer be opened.
                if (!logHas("log open")) {
                    _exit(11);
                }
                struct rlimit saved;
                getrlimit(RLIMIT_NOFILE, &saved);
                if (!dirIsFile) {
                    // Every descriptor from the lowest free one on is refused.
                    int lowest = open("/dev/null", O_RDONLY);
                    close(lowest);
                    struct rlimit lim = saved;
                    // With 7 as the lowest free descriptor the limit becomes 7: descriptors
                    // already open keep working and every new open fails. The watchdog's look at
                    // /proc/self/status fails as well, which counts as no debugger, so it still
                    // goes on to the dump.
                    lim.rlim_cur = static_cast<rlim_t>(lowest);
                    setrlimit(RLIMIT_NOFILE, &lim);
                }
                vyra::tombstone::HandOverForTest(OS_TOMBSTONE_STRUCTURED_EXCEPTION);
                // Restored before the log is searched, since logHas needs a descriptor of its own.
                setrlimit(RLIMIT_NOFILE, &saved);
                char captured[96];
                snprintf(captured, sizeof captured, "Structured Exception captured. Thread id is %u.",
                         static_cast<unsigned>(syscall(SYS_gettid)));
                if (!logHas(failure)) {
                    _exit(12);
                }
                _exit(logHas(captured) ? 0 : 13);
            },
            &tid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "12: failure not logged, 13: capture not logged";

    }
}

TEST_F(TombstoneTest, SetPathRefusesBadArgumentsAndKeepsTheOldDirectory)
{
    std::string missing = dir_ + "/does/not/exist";
    // The child first: the refusals below start the log writer thread, and forking while
    // another thread allocates can leave the sanitizer's allocator locked in the child.
    pid_t pid = fork();
    if (pid == 0) {
        OsSetTombstonePath(dir_.c_str(), static_cast<unsigned>(dir_.size()));
        // This is refused when stat fails, before the stored directory is touched.
        OsSetTombstonePath(missing.c_str(), static_cast<unsigned>(missing.size()));
        OsRegisterSignalHandle();
        OsRegisterSignalHandle(); // a second registration changes nothing
        WriteToBadAddress();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    // The refused path left the earlier one in force: the dump landed in dir_.
    EXPECT_EQ(ListDir(DumpDir()).size(), 1u);

    EXPECT_EQ(OsSetTombstonePath(nullptr, 4), -1);
    EXPECT_EQ(OsSetTombstonePath(missing.c_str(), static_cast<unsigned>(missing.size())), -1);
    std::string longPath(261, 'a');
    EXPECT_EQ(OsSetTombstonePath(longPath.c_str(), 261), -1);
    EXPECT_EQ(OsSetTombstonePath(dir_.c_str(), static_cast<unsigned>(dir_.size())), 0);
}

} // namespace
