// Platform steps for processes and processor affinity on Linux: posix_spawnp with an
// argument vector (never a shell), waitpid without waiting, sched_setaffinity.
#include <dirent.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "thread_seam.h"
#include "vyra_os_thread.h"

extern char **environ;

namespace {

/* A child can be reaped only once; its exit code is kept for later queries. */
constexpr size_t kReapedMax = 256;
/* Processor bits taken from the caller's mask. */
constexpr int kMaskBits = 32;
// Wider than the bits taken when setting, so a read can report processors that
// OsSetProcessAffinity cannot select.
constexpr int kReadMaskBits = 64;

// Keeps waitpid and the record of exit codes under one mutex. Without it a second thread could
// find a child already reaped but its code not yet stored. There is at most one entry per pid,
// oldest first.
class ReapedChildren {
public:
    void Forget(int pid)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ForgetLocked(pid);
    }

    /* Queries pid without waiting; false when it is neither running nor known. */
    bool Query(int pid, uint32_t *code)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int status = 0;
        // With WNOHANG, 0 means the child still runs, pid means it was reaped just now, and -1
        // means there is no such child left to reap.
        pid_t rc = waitpid(pid, &status, WNOHANG);
        if (rc == 0) {
            *code = OS_STILL_ACTIVE;
            return true;
        }
        if (rc == pid) {
            *code = ExitCodeOf(status);
            // An older record of the same pid must go first, or the search below would find its
            // code before the new one.
            ForgetLocked(pid);
            // The oldest entry makes room for the new one, so a code stays readable while the next
            // 255 other children are reaped.
            if (reaped_.size() >= kReapedMax) {
                reaped_.pop_front();
            }
            reaped_.emplace_back(pid, *code);
            return true;
        }
        for (const auto &entry : reaped_) {
            if (entry.first == pid) {
                *code = entry.second;
                return true;
            }
        }
        /* Not our child: it can only be told to be running. */
        if (kill(pid, 0) == 0 || errno == EPERM) {
            *code = OS_STILL_ACTIVE;
            return true;
        }
        return false;
    }

private:
    // An exit status of 3 gives 3, and an end by signal 9 gives 128 + 9 = 137. Exit statuses have
    // eight bits, so neither case can produce OS_STILL_ACTIVE.
    static uint32_t ExitCodeOf(int status)
    {
        if (WIFEXITED(status)) {
            return static_cast<uint32_t>(WEXITSTATUS(status));
        }
        if (WIFSIGNALED(status)) {
            return 128u + static_cast<uint32_t>(WTERMSIG(status));
        }
        return static_cast<uint32_t>(status);
    }

    // The caller must hold mutex_, which is not recursive; locking here would deadlock Query.
    // Returning right after the erase matters, because the erase invalidates the iterator.
    void ForgetLocked(int pid)
    {
        for (auto it = reaped_.begin(); it != reaped_.end(); ++it) {
            if (it->first == pid) {
                reaped_.erase(it);
                return;
            }
        }
    }

    std::mutex mutex_;
    std::deque<std::pair<int, uint32_t>> reaped_;
};

ReapedChildren g_reaped;

/* Spawn settings that give the child a clean start: default signal handling, nothing
 * blocked, no descriptor of ours beyond standard input, output and error. */
class SpawnSetup {
public:
    // Each step runs only if those before it succeeded, and ok_ reports the whole chain.
    // actionsOk_ is kept apart so that the destructor destroys the file actions only if they were
    // initialised.
    SpawnSetup()
    {
        ok_ = posix_spawnattr_init(&attr_) == 0;
        if (!ok_) {
            return;
        }
        actionsOk_ = posix_spawn_file_actions_init(&actions_) == 0;
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        // The mask and the default set take effect only through the two flags. Both are needed,
        // since blocked and ignored signals are inherited across exec. Closing starts at
        // descriptor 3, which leaves 0 to 2 open.
        ok_ = actionsOk_ && posix_spawnattr_setsigmask(&attr_, &none) == 0 &&
              posix_spawnattr_setsigdefault(&attr_, &all) == 0 &&
              posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0 &&
              posix_spawn_file_actions_addclosefrom_np(&actions_, 3) == 0;
    }
    ~SpawnSetup()
    {
        if (actionsOk_) {
            posix_spawn_file_actions_destroy(&actions_);
        }
        posix_spawnattr_destroy(&attr_);
    }
    // A copy would have both destructors destroy the same spawn objects.
    SpawnSetup(const SpawnSetup &) = delete;
    SpawnSetup &operator=(const SpawnSetup &) = delete;

    bool ok() const { return ok_; }
    const posix_spawnattr_t *attr() const { return &attr_; }
    const posix_spawn_file_actions_t *actions() const { return &actions_; }

private:
    posix_spawnattr_t attr_{};
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
    bool actionsOk_ = false;
};

// Mask 5 selects processors 0 and 2. False means no bit was set below bits, which lets the caller
// refuse an empty set before anything changes.
bool BuildCpuSet(unsigned long long mask, int bits, cpu_set_t *set)
{
    CPU_ZERO(set);
    bool any = false;
    for (int cpu = 0; cpu < bits; ++cpu) {
        if ((mask >> cpu) & 1u) {
            CPU_SET(cpu, set);
            any = true;
        }
    }
    return any;
}

/* A process's affinity is that of every one of its threads. */
int SetAffinityOfProcess(int pid, const cpu_set_t *set)
{
    std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR *tasks = opendir(dir.c_str());
    if (tasks == nullptr) {
        // Without a task directory to list, the call is tried on pid itself, which also gives -1
        // for an unknown process.
        return sched_setaffinity(pid, sizeof(*set), set) == 0 ? 0 : -1;
    }
    int result = 0;
    int count = 0;
    while (struct dirent *entry = readdir(tasks)) {
        char *end = nullptr;
        long tid = strtol(entry->d_name, &end, 10);
        // Skips "." and ".." and any other name that is not wholly a positive number.
        if (end == entry->d_name || *end != '\0' || tid <= 0) {
            continue;
        }
        /* A thread that ended meanwhile is no failure. */
        if (sched_setaffinity(static_cast<pid_t>(tid), sizeof(*set), set) != 0 && errno != ESRCH) {
            // The loop goes on after a failure, so the remaining threads still get the new mask
            // although the result is -1.
            result = -1;
        }
        ++count;
    }
    closedir(tasks);
    return count == 0 ? -1 : result;
}

}  // namespace

namespace vyra::os_thread {

// Quotes may open and close inside an argument: a"b c"d becomes ab cd, and "" gives an empty
// argument. A quote left open runs to the end of the line.
std::vector<std::string> SplitCommandLine(const char *cmdLine)
{
    std::vector<std::string> args;
    if (cmdLine == nullptr) {
        return args;
    }
    const char *p = cmdLine;
    for (;;) {
        while (*p == ' ' || *p == '\t') {
            ++p;
        }
        if (*p == '\0') {
            break;
        }
        std::string arg;
        bool quoted = false;
        while (*p != '\0' && (quoted || (*p != ' ' && *p != '\t'))) {
            // Backslashes are special only in front of a quote. Two and a quote give one
            // backslash, and the quote is left for the next turn to toggle quoting; three give one
            // backslash and a literal quote. Elsewhere, as in C:\dir, they are kept.
            if (*p == '\\') {
                size_t slashes = 0;
                while (*p == '\\') {
                    ++slashes;
                    ++p;
                }
                if (*p == '"') {
                    arg.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        arg.push_back('"');
                        ++p;
                    }
                } else {
                    arg.append(slashes, '\\');
                }
            } else if (*p == '"') {
                quoted = !quoted;
                ++p;
            } else {
                arg.push_back(*p);
                ++p;
            }
        }
        args.push_back(std::move(arg));
    }
    return args;
}

}  // namespace vyra::os_thread

extern "C" {

int OsExecvAdapt(const char *path, char *const argv[]) { return execv(path, argv); }

int OsExecvpAdapt(const char *path, char *const argv[]) { return execvp(path, argv); }

int64_t OsCreateProcessAdapt(const char *appName, const char *cmdLine, uint32_t creationFlags,
                             OsProcessInfo *processInfoOut)
{
    (void)creationFlags;
    std::vector<std::string> args = vyra::os_thread::SplitCommandLine(cmdLine);
    bool haveApp = appName != nullptr && appName[0] != '\0';
    // A cmdLine of blanks alone passes the check in OsCreateProcess but yields no arguments, so it
    // is settled here.
    if (args.empty()) {
        if (!haveApp) {
            return 0;
        }
        args.emplace_back(appName);
    }
    // When both are given, appName is what runs and args[0] is only what the child sees as its
    // argument 0.
    const char *program = haveApp ? appName : args[0].c_str();
    std::vector<char *> argv;
    // argv points into the strings of args, so args must stay unchanged until the spawn has
    // returned. The extra slot is for the closing null.
    argv.reserve(args.size() + 1);
    for (std::string &arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    SpawnSetup setup;
    if (!setup.ok()) {
        return 0;
    }
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, setup.actions(), setup.attr(), argv.data(), environ) != 0) {
        return 0;
    }
    /* A pid can come back after an earlier child with it was reaped. */
    g_reaped.Forget(pid);
    if (processInfoOut != nullptr) {
        processInfoOut->processHandle = pid;
        processInfoOut->threadHandle = pid;
        processInfoOut->processId = static_cast<uint32_t>(pid);
        processInfoOut->threadId = static_cast<uint32_t>(pid);
    }
    return static_cast<int64_t>(pid);
}

int OsWaitPidAdapt(int pid, uint32_t *exitCodeOut)
{
    return g_reaped.Query(pid, exitCodeOut) ? 1 : -1;
}

int OsSetProcessAffinityAdapt(int pid, const long long *maskIn)
{
    cpu_set_t set;
    // Bits 32 and up are dropped, so a mask holding only those counts as empty and is refused.
    unsigned long long mask = static_cast<unsigned long long>(*maskIn) & 0xFFFFFFFFull;
    if (!BuildCpuSet(mask, kMaskBits, &set)) {
        return -1;
    }
    if (pid == 0) {
        return sched_setaffinity(0, sizeof(set), &set) == 0 ? 0 : -1;
    }
    return SetAffinityOfProcess(pid, &set);
}

int OsGetProcessAffinityAdapt(int pid, long long *maskOut)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // Linux reads the mask of one thread here, so a non-zero process id reports its main thread.
    if (sched_getaffinity(pid, sizeof(set), &set) != 0) {
        return -1;
    }
    unsigned long long mask = 0;
    for (int cpu = 0; cpu < kReadMaskBits; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
            mask |= 1ull << cpu;
        }
    }
    *maskOut = static_cast<long long>(mask);
    return 0;
}

void OsExitAdapt(int status) { _exit(status); }

int OsForkAdapt(void) { return 0; }

int OsWaitAdapt(void) { return 0; }

int OsRebootAdapt(void) { return 0; }

int OsKillAdapt(int pid, int sig)
{
    (void)pid;
    (void)sig;
    return 0;
}

}  // extern "C"
