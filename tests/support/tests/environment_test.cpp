// A test program starts with the same environment whatever the machine exports: the program is
// started again with a hostile environment and looks at what reached it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "vyra_test_environment.h"
#include "vyra_test_exec.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"
#include "tls_block_thread.h"

// The leak checker's own call, present only in a program built with it.
extern "C" __attribute__((weak)) int __lsan_do_recoverable_leak_check();

namespace {

constexpr const char *kChildMark = "VYRA_TEST_ENVIRONMENT_CHILD";

bool InChild() { return std::getenv(kChildMark) != nullptr; }

// Runs this program with only the tests named by filter and the given environment; the exit status.
int RunSelf(const std::string &filter, const std::vector<std::string> &env)
{
    const vyra::test::ExecList argv({"/proc/self/exe", "--gtest_filter=" + filter});
    const vyra::test::ExecList envp(env);
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, 1);
        }
        execve(argv.front(), argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<std::string> BaseEnvironment()
{
    std::vector<std::string> env = {std::string(kChildMark) + "=1"};
    for (const char *keep : {"PATH", "HOME", "TMPDIR", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char *v = std::getenv(keep)) {
            env.push_back(std::string(keep) + "=" + v);
        }
    }
    return env;
}

// What the child sees: checked in the child, reported through its exit status.
TEST(EnvironmentChild, MachineSettingsNeverArrive)
{
    if (!InChild()) {
        GTEST_SKIP() << "runs only when started by the environment tests";
    }
    for (const char *name : vyra::test::kMachineEnvironment) {
        EXPECT_EQ(std::getenv(name), nullptr) << name;
    }
    const char *gl = std::getenv("QT_XCB_GL_INTEGRATION");
    ASSERT_NE(gl, nullptr);
    EXPECT_STREQ(gl, "none");
}

TEST(EnvironmentChild, RuntimeDirIsPrivateToTheProcess)
{
    if (!InChild()) {
        GTEST_SKIP() << "runs only when started by the environment tests";
    }
    const char *dir = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(dir, nullptr);
    const char *shared = std::getenv("VYRA_TEST_SHARED_RUNTIME");
    if (shared != nullptr) {
        EXPECT_STRNE(dir, shared);
    }
    struct stat st {};
    ASSERT_EQ(lstat(dir, &st), 0) << dir;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, getuid());
    EXPECT_EQ(vyra::test::RuntimeDirOwner(), getpid());
}

TEST(Environment, HostileMachineSettingsNeverReachATest)
{
    if (InChild()) {
        GTEST_SKIP();
    }
    vyra::test::TempDir shared;
    ASSERT_FALSE(shared.path().empty());
    std::vector<std::string> env = BaseEnvironment();
    for (const char *name : vyra::test::kMachineEnvironment) {
        env.push_back(std::string(name) + "=" + "/nonexistent/machine-value");
    }
    env.push_back("QT_XCB_GL_INTEGRATION=xcb_glx");
    env.push_back("XDG_RUNTIME_DIR=" + shared.path());
    env.push_back("VYRA_TEST_SHARED_RUNTIME=" + shared.path());
    EXPECT_EQ(RunSelf("EnvironmentChild.*", env), 0);
}

TEST(Environment, BareEnvironmentStillGetsAPrivateRuntimeDir)
{
    if (InChild()) {
        GTEST_SKIP();
    }
    EXPECT_EQ(RunSelf("EnvironmentChild.*", BaseEnvironment()), 0);
}

TEST(Environment, RuntimeDirLeavesWithTheProcess)
{
    if (InChild()) {
        GTEST_SKIP();
    }
    // The child names its directory in a file; after it ends the directory is gone.
    vyra::test::TempDir out;
    ASSERT_FALSE(out.path().empty());
    std::vector<std::string> env = BaseEnvironment();
    env.push_back("VYRA_TEST_RUNTIME_NOTE=" + (out / "dir"));
    ASSERT_EQ(RunSelf("EnvironmentChild.NamesItsRuntimeDir", env), 0);
    FILE *f = std::fopen((out / "dir").c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buf[512] = {};
    size_t n = std::fread(buf, 1, sizeof(buf) - 1, f);
    std::fclose(f);
    ASSERT_GT(n, 0u);
    struct stat st {};
    EXPECT_NE(lstat(buf, &st), 0) << buf << " is still there";
}

std::string ReadNote(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "r");
    if (f == nullptr) {
        return std::string();
    }
    char buf[512] = {};
    size_t n = std::fread(buf, 1, sizeof(buf) - 1, f);
    std::fclose(f);
    return std::string(buf, n);
}

TEST(Environment, ProgramsItStartsKeepItsDir)
{
    if (InChild()) {
        GTEST_SKIP();
    }
    const char *mine = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(mine, nullptr);
    vyra::test::TempDir out;
    ASSERT_FALSE(out.path().empty());
    std::vector<std::string> env = BaseEnvironment();
    env.push_back(std::string("XDG_RUNTIME_DIR=") + mine);
    env.push_back(std::string("VYRA_TEST_RUNTIME_DIR=") + mine);
    env.push_back("VYRA_TEST_RUNTIME_NOTE=" + (out / "dir"));
    ASSERT_EQ(RunSelf("EnvironmentChild.NamesItsRuntimeDir", env), 0);
    EXPECT_EQ(ReadNote(out / "dir"), mine);
    struct stat st {};
    EXPECT_EQ(lstat(mine, &st), 0) << "the started program removed its starter's directory";
}

TEST(Environment, DirOfAnEndedProgramIsRemovedByTheNext)
{
    if (InChild()) {
        GTEST_SKIP();
    }
    pid_t ended = fork();
    if (ended == 0) {
        _exit(0);
    }
    ASSERT_GT(ended, 0);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    const char *tmp = std::getenv("TMPDIR");
    std::string left = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/vyra_runtime_" +
                       std::to_string(ended) + "_left";
    ASSERT_EQ(mkdir(left.c_str(), 0700), 0) << left;
    FILE *inside = std::fopen((left + "/socket-stand-in").c_str(), "w");
    ASSERT_NE(inside, nullptr);
    std::fclose(inside);
    EXPECT_EQ(RunSelf("EnvironmentChild.MachineSettingsNeverArrive", BaseEnvironment()), 0);
    struct stat st {};
    EXPECT_NE(lstat(left.c_str(), &st), 0) << left << " is still there";
    vyra::test::RemoveTree(left);
}

TEST(EnvironmentChild, NamesItsRuntimeDir)
{
    if (!InChild()) {
        GTEST_SKIP() << "runs only when started by the environment tests";
    }
    const char *note = std::getenv("VYRA_TEST_RUNTIME_NOTE");
    if (note == nullptr) {
        GTEST_SKIP() << "runs only when asked to name its directory";
    }
    const char *dir = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(dir, nullptr);
    // Something in it, as a program would leave a socket there.
    FILE *inside = std::fopen((std::string(dir) + "/socket-stand-in").c_str(), "w");
    ASSERT_NE(inside, nullptr);
    std::fclose(inside);
    FILE *f = std::fopen(note, "w");
    ASSERT_NE(f, nullptr);
    std::fputs(dir, f);
    std::fclose(f);
}

// A folder made for the whole program lies below $TMPDIR and leaves with the program and what it
// holds; a forked child of the program that exits never takes it with it.
TEST(TempDirs, AProgramsFolderLeavesWithTheProgramNotWithItsChildren)
{
    if (InChild()) {
        GTEST_SKIP();
    }
    vyra::test::TempDir out;
    ASSERT_FALSE(out.path().empty());
    std::vector<std::string> env;
    for (const std::string &e : BaseEnvironment()) {
        if (e.compare(0, 7, "TMPDIR=") != 0) {
            env.push_back(e);
        }
    }
    env.push_back("TMPDIR=" + out.path());
    env.push_back("VYRA_TEST_TEMP_NOTE=" + (out / "note"));
    ASSERT_EQ(RunSelf("EnvironmentChild.MakesAProgramFolder", env), 0);
    const std::string note = ReadNote(out / "note");
    const std::string dir = note.substr(0, note.find('\n'));
    EXPECT_EQ(dir.compare(0, out.path().size() + 9, out.path() + "/program_"), 0) << dir;
    EXPECT_EQ(note.substr(note.find('\n') + 1), "kept") << "a forked child that exited took the folder";
    struct stat st {};
    EXPECT_NE(lstat(dir.c_str(), &st), 0) << dir << " is still there";
}

TEST(EnvironmentChild, MakesAProgramFolder)
{
    if (!InChild() || std::getenv("VYRA_TEST_TEMP_NOTE") == nullptr) {
        GTEST_SKIP() << "runs only when started by the temporary folder test";
    }
    const std::string dir = vyra::test::MakeProgramTempDir("program");
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(mkdir((dir + "/inside").c_str(), 0700), 0);
    FILE *inside = std::fopen((dir + "/inside/file").c_str(), "w");
    ASSERT_NE(inside, nullptr);
    std::fclose(inside);
    const pid_t child = fork();
    if (child == 0) {
        std::exit(0);  // runs the exit handlers, as a child that ends normally does
    }
    ASSERT_GT(child, 0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    struct stat st {};
    const bool kept = lstat((dir + "/inside/file").c_str(), &st) == 0;
    FILE *f = std::fopen(std::getenv("VYRA_TEST_TEMP_NOTE"), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "%s\n%s", dir.c_str(), kept ? "kept" : "gone");
    std::fclose(f);
}

// The leak check at a program's end reads the memory of every thread still there, the main thread
// at least. A thread's block of a dlopened library's thread-local variables that happens to start
// 16 bytes past a page (the first such block of a new thread mostly does) must not make it read
// anywhere else: the check once took such a block for one of an old C library and read its bounds
// from the 16 bytes before it, the allocator's own header, then crashed scanning from the
// allocating thread's number and allocation stack as an address ("Tracer caught signal 11").
TEST(Environment, LeakCheckReadsAThreadsLibraryBlockAtAPageStart)
{
    if (InChild()) {
        GTEST_SKIP();
    }
    if (__lsan_do_recoverable_leak_check == nullptr) {
        GTEST_SKIP() << "built without the leak checker";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (!vyra::test::KeepAThreadWithALibraryBlockAtAPageStart(TLS_BLOCK_MODULE)) {
                _exit(2);
            }
            _exit(__lsan_do_recoverable_leak_check() == 0 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

// The programs a test starts are built with the same sanitizers but are no test programs: their
// leak check at exit reads such a block too.
TEST(Environment, ProgramsItStartsReadALibraryBlockAtAPageStartToo)
{
    if (InChild()) {
        GTEST_SKIP();
    }
    if (__lsan_do_recoverable_leak_check == nullptr) {
        GTEST_SKIP() << "built without the leak checker";
    }
    int status = -1;
    (void)vyra::test::RunCapturingOutput({TLS_BLOCK_PROBE, TLS_BLOCK_MODULE},
                                         vyra::test::EnvironmentWith({}), &status);
    EXPECT_EQ(status, 0) << "the program's leak check at its exit failed (its standard error above)";
}

}  // namespace

// Compiled-in build paths are relative to the program's folder and made absolute at run time.
TEST(TestPaths, RelativePathsAreTakenFromTheProgramsFolderAndNormalised)
{
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    std::string dir(self);
    dir = dir.substr(0, dir.rfind('/'));
    const std::string parent = dir.substr(0, dir.rfind('/'));

    EXPECT_EQ(std::string(vyra_test_path(".")), dir);
    EXPECT_EQ(std::string(vyra_test_path("../lib/./x.so")), parent + "/lib/x.so");
    EXPECT_EQ(std::string(vyra_test_path("a//b/../c/")), dir + "/a/c");
    EXPECT_EQ(std::string(vyra_test_path("/etc/../usr")), "/usr");
    // The same path gives the same text, which stays valid.
    EXPECT_EQ(vyra_test_path("../lib/x.so"), vyra_test_path("../lib/./x.so"));
}
