/*
 * Gives the queue tests a shared-memory map named after the running process, a record of the
 * library's log lines and control over a second process. MapTest starts the map before each test
 * and stops it afterwards, then removes leftovers by prefix. Log lines arrive through one observer
 * callback into a single process-wide list, which all LogWatch objects share. Peer forks and
 * executes the helper program with a pipe in each direction, so a test alternates between reading
 * its reports and sending go-aheads. Waiting for the peer reaps it and yields its exit code, and
 * the destructor does this when the test has not.
 */
#include "queue_test_support.h"

#include "vyra_test_exec.h"
#include "vyra_test_os_log_dir.h"
#include "vyra_test_shm.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vyra_os_log.h"
#include "vyra_test_line_log.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_paths.h"

namespace queue_test {
namespace {

vyra::test::LineLog &g_lines = *new vyra::test::LineLog; // outlives exit: threads still log

void Observe(uint32_t, const char *text)
{
    g_lines.Add(text);
}

// Keeps the local log of the test program in a directory of its own.
vyra::test::OsLogDirEnvironment *const g_env = static_cast<vyra::test::OsLogDirEnvironment *>(
    ::testing::AddGlobalTestEnvironment(new vyra::test::OsLogDirEnvironment("os_queue_test", [] { UnlinkLeftovers(); })));

} // namespace

// The process id keeps test programs running at the same time apart: process 4321 uses "qt4321".
std::string Prefix() { return "qt" + std::to_string(getpid()); }

LogWatch::LogWatch()
{
    // Drops lines left by earlier tests before listening starts, since the list outlives each
    // watch.
    Clear();
    vyra_queue::SetLogObserverForTest(Observe);
}

// The observer is process-wide, so destroying one watch stops the recording for any other still
// alive.
LogWatch::~LogWatch() { vyra_queue::SetLogObserverForTest(nullptr); }

std::vector<std::string> LogWatch::Lines() const { return g_lines.Lines(); }

bool LogWatch::Contains(const std::string &text) const { return g_lines.Contains(text); }

size_t LogWatch::Count(const std::string &text) const { return g_lines.Count(text); }

void LogWatch::Clear() { g_lines.Clear(); }

void UnlinkLeftovers()
{
    vyratest::UnlinkShmWithPrefix(Prefix());
}

bool ShmObjectExists(const char *name)
{
    struct stat st;
    // Linux shows POSIX shared memory as files in this directory, so stat can look without opening
    // or mapping the object. Any stat error reads as "does not exist".
    return stat((std::string("/dev/shm/") + name).c_str(), &st) == 0;
}

void MapTest::SetUp()
{
    name_ = OsShmAdvancedQueueServerInit(Prefix().c_str());
    // A fatal failure here skips the test body, but GoogleTest still runs TearDown, which does not
    // use name_.
    ASSERT_NE(name_, nullptr);
}

void MapTest::TearDown()
{
    OsShmAdvancedQueueDeinit(nullptr);
    UnlinkLeftovers();
}

uint32_t MapTest::Create(uint32_t sizeClass, uint32_t count, const char *module)
{
    OsShmQueueDesc desc{};
    desc.sizeClass = sizeClass;
    desc.count = count;
    uint32_t id = 0;
    // These are non-fatal checks, so after a failure the remaining steps still run and the caller
    // still gets an id, which starts out as 0.
    EXPECT_EQ(OsShmAdvancedBuffCreateQueue(&desc, &id), 0);
    EXPECT_EQ(OsShmAdvancedInitQueue(id, module), 0);
    EXPECT_EQ(OsShmAdvancedActivateQueue(id, 1), 0);
    return id;
}

Peer::Peer(const std::vector<std::string> &args)
{
    int toPeer[2], fromPeer[2];
    // Close-on-exec drops the original descriptors in the peer, while the dup2 copies on stdin and
    // stdout survive. Otherwise the peer would hold the write end of its own input and never see
    // it end. If a pipe fails, pid_ stays -1 and the other methods do nothing.
    if (pipe2(toPeer, O_CLOEXEC) != 0 || pipe2(fromPeer, O_CLOEXEC) != 0) {
        return;
    }
    std::vector<std::string> all = {OS_QUEUE_PEER};
    all.insert(all.end(), args.begin(), args.end());
    // Both lists are built before the fork: in a child of a threaded process, allocating could
    // hang on a lock that another thread held.
    const vyra::test::ExecList argv(std::move(all));
    // The peer's local log stays in the test's directory too.
    const vyra::test::ExecList envp(
        g_env->Dir().empty()
            ? vyra::test::EnvironmentWith({})
            : vyra::test::EnvironmentWith({"XDG_STATE_HOME=" + g_env->Dir(), "HOME=" + g_env->Dir()}));
    pid_ = fork();
    if (pid_ == 0) {
        dup2(toPeer[0], STDIN_FILENO);
        dup2(fromPeer[1], STDOUT_FILENO);
        execve(argv.front(), argv.data(), envp.data());
        // Reached only when execve failed. _exit skips the exit handlers and stdio buffers copied
        // from the parent, and Wait then reports 127.
        _exit(127);
    }
    close(toPeer[0]);
    // While the parent kept this write end open, ReadLine would never see the end of output after
    // the peer has gone.
    close(fromPeer[1]);
    in_ = toPeer[1];
    out_ = fromPeer[0];
}

Peer::~Peer()
{
    if (pid_ > 0) {
        // The input pipe is still open here, so a peer waiting for a go-ahead sees no end of input
        // and is killed after two seconds. Send the go-ahead before the Peer goes out of scope.
        Wait(2000);
    }
    if (in_ >= 0) {
        close(in_);
    }
    if (out_ >= 0) {
        close(out_);
    }
}

std::string Peer::ReadLine(int timeoutMs)
{
    // One deadline covers the whole call; each poll gets only the time left, so output trickling
    // in does not extend it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // One read may bring several lines: after "ready\ndone 4 0\n" this call returns "ready"
        // and the next one takes "done 4 0" without touching the pipe.
        size_t nl = buffered_.find('\n');
        if (nl != std::string::npos) {
            std::string line = buffered_.substr(0, nl);
            buffered_.erase(0, nl + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || out_ < 0) {
            return "";
        }
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            return "";
        }
        char chunk[256];
        ssize_t n = read(out_, chunk, sizeof(chunk));
        if (n <= 0) {
            return "";
        }
        buffered_.append(chunk, static_cast<size_t>(n));
    }
}

uint32_t Peer::ReadQueueId()
{
    const std::string line = ReadLine();
    // Searching backwards from position 0 matches only at the start, making this a prefix test.
    // "id 7" then gives 7.
    if (line.rfind("id ", 0) != 0) {
        ADD_FAILURE() << "the peer said \"" << line << "\"";
        return 0;
    }
    return static_cast<uint32_t>(std::stoul(line.substr(3)));
}

void Peer::Send(const std::string &line)
{
    std::string text = line + "\n";
    if (in_ >= 0) {
        (void)!write(in_, text.data(), text.size());
    }
}

int Peer::Wait(int timeoutMs)
{
    if (pid_ <= 0) {
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    for (;;) {
        // WNOHANG returns at once while the peer runs, which lets the loop keep its time limit.
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            // Forgetting the pid keeps a later Wait or the destructor from waiting for or killing
            // a number the system may have reused.
            pid_ = -1;
            // A normal exit gives its own code; death by signal gives 128 plus the signal, so
            // SIGSEGV (11) becomes 139.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            // Reaps the killed child so that it does not remain as a zombie.
            waitpid(pid_, &status, 0);
            pid_ = -1;
            return -1;
        }
        usleep(1000);
    }
}

} // namespace queue_test
