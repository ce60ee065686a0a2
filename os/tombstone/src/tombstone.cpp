// Crash handlers and the watchdog that writes the minidump.
//
// A crashing thread must not write the dump itself: its stack may be exhausted and it may hold
// locks the writer needs. It hands the crash to a watchdog thread started while the process was
// healthy and waits for the dump. The hand-over uses only async-signal-safe steps (an atomic
// claim and POSIX semaphores); the watchdog writes with plain system calls into buffers reserved
// at registration, and logs only after the dump is on disk.
#include "vyra_os_tombstone.h"

#include "boundsafe.h"
#include "minidump_writer.h"
#include "tombstone_seam.h"
#include "vyra_os_file.h"
#include "vyra_os_log.h"

#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vyra::tombstone {
namespace {

constexpr const char *kModule = "OS_TOMBSTONE";
constexpr int kKeepDumps = 10;
constexpr size_t kMaxDumpNames = 256;
constexpr size_t kNameMax = 256;
// The crashing thread gives up waiting for a dump after this long, so a writer that cannot
// finish never turns a crash into a hang.
constexpr int kDumpWaitSeconds = 30;

const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};

struct KindName {
    int kind;
    const char *name;
};
const KindName kKindNames[] = {
    {OS_TOMBSTONE_STRUCTURED_EXCEPTION, "STRUCTURED_EXCEPTION"},
    {OS_TOMBSTONE_CRT_INVALID_PARAMETER, "CRT_INVALID_PARAMETER"},
};

const char *KindToName(int kind)
{
    for (const KindName &k : kKindNames) {
        if (k.kind == kind) {
            return k.name;
        }
    }
    return "UNKNOWN";
}

// Hand-over state between a crashing thread and the watchdog.
struct HandOver {
    sem_t exceptionCaptured;
    sem_t dumpWritten;
    std::atomic<bool> watchdogWaiting{false};
    std::atomic<bool> dumpInProgress{false};
    CrashRecord record;
    int kind = -1;
};
HandOver g_handOver;

std::mutex g_dirLock; // guards g_dir against OsSetTombstonePath during a dump
char g_dir[OS_TOMBSTONE_PATH_MAX + 1];
std::atomic<bool> g_registered{false};
std::once_flag g_registerOnce;
std::atomic<uint32_t> g_handOvers{0};
std::atomic<time_t (*)()> g_dumpClock{nullptr};

pid_t CurrentTid()
{
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

bool DebuggerAttached()
{
    static char status[4096];
    int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ssize_t n = ::read(fd, status, sizeof status - 1);
    ::close(fd);
    if (n <= 0) {
        return false;
    }
    status[n] = '\0';
    const char *tracer = std::strstr(status, "TracerPid:");
    return tracer != nullptr && std::strtol(tracer + 10, nullptr, 10) != 0;
}

// True for the name of a crash's dump: "<date>_<time>_STRUCTURED_EXCEPTION_<id>[_<n>].dmp".
bool IsCrashDumpName(const char *name)
{
    static const char kMiddle[] = "_STRUCTURED_EXCEPTION_";
    static const char kExt[] = ".dmp";
    size_t len = std::strlen(name);
    return len > 15 + sizeof kMiddle - 1 + sizeof kExt - 1 &&
           std::strncmp(name + 15, kMiddle, sizeof kMiddle - 1) == 0 &&
           std::strcmp(name + len - (sizeof kExt - 1), kExt) == 0;
}

// Keeps the newest kKeepDumps crash dumps of the dump directory (names start with the time).
// Only crash dumps count and only they are removed: nothing else in the directory can push a
// crash's dump out.
void RemoveOldDumps(const char *dumpDir)
{
    static char names[kMaxDumpNames][kNameMax];
    static char *order[kMaxDumpNames];
    struct Collected {
        size_t count = 0;
    } collected;
    ForEachDirEntry(
        dumpDir,
        [](const char *name, void *ctx) {
            auto *c = static_cast<Collected *>(ctx);
            if (IsCrashDumpName(name) && c->count < kMaxDumpNames &&
                strcpy_s(names[c->count], kNameMax, name) == EOK) {
                order[c->count] = names[c->count];
                ++c->count;
            }
        },
        &collected);
    size_t count = collected.count;
    if (count <= static_cast<size_t>(kKeepDumps)) {
        return;
    }
    std::sort(order, order + count, [](const char *a, const char *b) { return std::strcmp(a, b) < 0; });
    for (size_t i = 0; i + kKeepDumps < count; ++i) {
        char path[OS_TOMBSTONE_PATH_MAX + kNameMax + 2];
        if (snprintf_s(path, sizeof path, sizeof path - 1, "%s/%s", dumpDir, order[i]) < 0) {
            OS_LOG_PRINTF(3, kModule, "Get deleted dump file path failed.\r\n");
            return;
        }
        if (::unlink(path) != 0) {
            OS_LOG_PRINTF(3, kModule, "Delete old dump file failed. Errno: %u\r\n", errno);
            return;
        }
        OS_LOG_PRINTF(3, kModule, "Old dump file %s deleted.\r\n", path);
    }
}

// The line a crash is known by in the log. It is written by the watchdog, after the dump or
// once the dump has failed, never by the crashing thread (which may hold the allocator's lock).
void LogCaptured(int kind, const CrashRecord &crash)
{
    if (kind == OS_TOMBSTONE_STRUCTURED_EXCEPTION) {
        OS_LOG_PRINTF(3, kModule, "Structured Exception captured. Thread id is %u.\r\n",
                      static_cast<unsigned>(crash.threadId));
    }
}

// Creates the dump file under a name no other dump has: the time, the kind and the crashing
// thread's id, with "_<n>" added when a dump of that name is there already. -1 when none can
// be made (the name of the last try is in file).
int CreateDumpFile(char *file, size_t size, const char *dumpDir, const struct tm &local, int kind,
                   pid_t threadId)
{
    for (unsigned seq = 1; seq <= kMaxDumpNames; ++seq) {
        char suffix[16] = "";
        if (seq > 1 && sprintf_s(suffix, sizeof suffix, "_%u", seq) < 0) {
            return -1;
        }
        if (sprintf_s(file, size, "%s/%04u%02u%02u_%02u%02u%02u_%s_%u%s.dmp", dumpDir,
                      static_cast<unsigned>(local.tm_year + 1900), static_cast<unsigned>(local.tm_mon + 1),
                      static_cast<unsigned>(local.tm_mday), static_cast<unsigned>(local.tm_hour),
                      static_cast<unsigned>(local.tm_min), static_cast<unsigned>(local.tm_sec),
                      KindToName(kind), static_cast<unsigned>(threadId), suffix) < 0) {
            return -2;
        }
        int fd = ::open(file, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

void WriteDump()
{
    const CrashRecord &crash = g_handOver.record;
    const int kind = g_handOver.kind;
    time_t (*clock)() = g_dumpClock.load();
    time_t now = clock != nullptr ? clock() : ::time(nullptr);
    struct tm local;
    if (::localtime_r(&now, &local) == nullptr) {
        LogCaptured(kind, crash);
        OS_LOG_PRINTF(3, kModule, "Get LocalTime failed.\r\n");
        return;
    }
    char dumpDir[OS_TOMBSTONE_PATH_MAX + 16];
    {
        std::lock_guard<std::mutex> guard(g_dirLock);
        if (snprintf_s(dumpDir, sizeof dumpDir, sizeof dumpDir - 1, "%s/crashdump", g_dir) < 0) {
            LogCaptured(kind, crash);
            OS_LOG_PRINTF(3, kModule, "Create dump directory failed.\r\n");
            return;
        }
    }
    struct stat st;
    bool existed = ::stat(dumpDir, &st) == 0 && S_ISDIR(st.st_mode);
    if (!existed && ::mkdir(dumpDir, 0700) != 0) {
        int err = errno;
        LogCaptured(kind, crash);
        OS_LOG_PRINTF(3, kModule, "Create dump directory failed. Errno: %u.\r\n", err);
        return;
    }
    char file[sizeof dumpDir + 80];
    int fd = CreateDumpFile(file, sizeof file, dumpDir, local, kind, crash.threadId);
    if (fd == -2) {
        LogCaptured(kind, crash);
        OS_LOG_PRINTF(3, kModule, "sprintf_s failed\r\n");
        return;
    }
    if (fd < 0) {
        LogCaptured(kind, crash);
        OS_LOG_PRINTF(3, kModule, "CreateDumpFile %s failed.\r\n", file);
        return;
    }
    bool written = WriteMinidump(fd, crash);
    bool flushed = ::fsync(fd) == 0;
    int flushErr = errno;
    ::close(fd);
    // Log only now: the dump is safe on disk even if logging cannot finish.
    LogCaptured(kind, crash);
    if (!written) {
        OS_LOG_PRINTF(3, kModule, "MiniDumpWriteDump failed. Errno: %u\r\n", errno);
    } else if (!flushed) {
        OS_LOG_PRINTF(3, kModule, "FlushFileBuffers failed. Errno: %u\r\n", flushErr);
    }
    OS_LOG_PRINTF(3, kModule, "The program crashed.\r\ndump file : %s\r\n", file);
    if (existed) {
        RemoveOldDumps(dumpDir);
    }
}

// The watchdog serves one failure at a time for as long as the process lives, so a later
// failure is dumped too and never waits for a writer that is gone.
void *WatchdogMain(void *)
{
    pthread_setname_np(pthread_self(), "OsTombstoneDog");
    for (;;) {
        while (sem_wait(&g_handOver.exceptionCaptured) != 0 && errno == EINTR) {
        }
        if (g_handOver.record.threadId == 0 || g_handOver.kind < 0) {
            OS_LOG_PRINTF(3, kModule, "ExceptionCaptured was spuriously triggered.\r\n");
        } else if (!DebuggerAttached()) {
            WriteDump();
        }
        // Ready for the next failure before the crashed thread is let go.
        g_handOver.watchdogWaiting.store(true, std::memory_order_release);
        sem_post(&g_handOver.dumpWritten);
    }
    return nullptr;
}

// Hands a filled record to the watchdog and waits for the dump. Async-signal-safe.
template <typename Fill>
void HandOverCrash(int kind, Fill fill)
{
    bool waiting = true;
    if (!g_handOver.watchdogWaiting.compare_exchange_strong(waiting, false)) {
        // Another thread's dump is being written: let it finish before this thread goes on
        // (a fatal signal would end the process in the middle of the dump).
        for (int i = 0; i < kDumpWaitSeconds * 100 && g_handOver.dumpInProgress.load(); ++i) {
            struct timespec tick = {0, 10 * 1000 * 1000};
            ::nanosleep(&tick, nullptr);
        }
        return;
    }
    g_handOver.dumpInProgress.store(true);
    g_handOvers.fetch_add(1);
    g_handOver.record = CrashRecord{};
    g_handOver.record.threadId = CurrentTid();
    fill(g_handOver.record);
    g_handOver.kind = kind;
    sem_post(&g_handOver.exceptionCaptured);
    struct timespec deadline;
    ::clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += kDumpWaitSeconds;
    while (sem_timedwait(&g_handOver.dumpWritten, &deadline) != 0 && errno == EINTR) {
    }
    g_handOver.dumpInProgress.store(false);
}

void CopyContext(CrashRecord &rec, const ucontext_t *uc)
{
    if (uc == nullptr) {
        return;
    }
    rec.context = *uc;
    if (uc->uc_mcontext.fpregs != nullptr) {
        rec.fpState = *uc->uc_mcontext.fpregs;
    }
    rec.context.uc_mcontext.fpregs = nullptr; // points into the handler's frame
    rec.haveContext = true;
}

void OnFatalSignal(int sig, siginfo_t *info, void *ucontext)
{
    int savedErrno = errno;
    auto *uc = static_cast<ucontext_t *>(ucontext);
    HandOverCrash(OS_TOMBSTONE_STRUCTURED_EXCEPTION, [&](CrashRecord &rec) {
        rec.signalNumber = sig;
        rec.signalCode = info != nullptr ? info->si_code : 0;
        rec.faultAddress = info != nullptr ? reinterpret_cast<uint64_t>(info->si_addr) : 0;
        rec.exceptionCode = ExceptionCodeForSignal(sig, rec.signalCode);
        CopyContext(rec, uc);
        rec.exceptionAddress = uc != nullptr ? static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RIP]) : 0;
    });
    // Let the platform end the process with the original signal: with the default action
    // restored, the re-raised signal is delivered as soon as the handler returns.
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
    errno = savedErrno;
}

// A C runtime function was given an invalid parameter: dump, then let the call fail with its
// error and the process go on. This platform's runtime has no such handler and the
// bounded-copy library reports its refusals to the caller, so nothing raises it here.
void OnInvalidParameter(const char *, void *, errno_t)
{
    void *caller = __builtin_return_address(0);
    OS_LOG_PRINTF(3, kModule, "CRT Invalid Parameter captured. Thread id is %u.\r\n",
                  static_cast<unsigned>(CurrentTid()));
    ucontext_t here;
    bool haveHere = ::getcontext(&here) == 0;
    HandOverCrash(OS_TOMBSTONE_CRT_INVALID_PARAMETER, [&](CrashRecord &rec) {
        rec.exceptionCode = OS_TOMBSTONE_INVALID_PARAMETER_CODE;
        rec.exceptionAddress = reinterpret_cast<uint64_t>(caller);
        if (haveHere) {
            CopyContext(rec, &here);
        }
    });
}

// Fatal signals run on their own stack so that a stack overflow can still be handed over.
void InstallAltStack()
{
    static char altStack[64 * 1024];
    stack_t ss;
    std::memset(&ss, 0, sizeof ss);
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    ::sigaltstack(&ss, nullptr);
}

void Register()
{
    if (g_dir[0] == '\0') {
        char dir[OS_TOMBSTONE_PATH_MAX + 1];
        if (OsGetStateDir(dir, static_cast<int>(sizeof dir)) != 0) {
            OS_LOG_PRINTF(3, kModule, "ExpandEnvironmentStringsA failed.\r\n");
            return;
        }
        // Dumps hold process memory: the directory is the owner's alone.
        if (OsMkDirs(dir, 0700) != 0) {
            OS_LOG_PRINTF(3, kModule, "Create tombstone directory failed. Errno: %u.\r\n", errno);
            return;
        }
        std::lock_guard<std::mutex> guard(g_dirLock);
        if (strncpy_s(g_dir, sizeof g_dir, dir, sizeof g_dir - 1) != EOK) {
            OS_LOG_PRINTF(3, kModule, "strncpy_s failed.\r\n");
            return;
        }
    }
    sem_init(&g_handOver.exceptionCaptured, 0, 0);
    sem_init(&g_handOver.dumpWritten, 0, 0);
    g_handOver.kind = -1;
    MinidumpWriterInit();
    ::tzset(); // the watchdog's local time must not be the first to read the zone

    // Waiting from now on: a failure right after registration is held in the semaphore until
    // the watchdog runs.
    g_handOver.watchdogWaiting.store(true, std::memory_order_release);
    pthread_t watchdog;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    int rc = pthread_create(&watchdog, &attr, WatchdogMain, nullptr);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        g_handOver.watchdogWaiting.store(false, std::memory_order_release);
        OS_LOG_PRINTF(3, kModule, "OsRegisterSignalHandle create watchdod thread failed.\r\n");
        return;
    }
    InstallAltStack();
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = OnFatalSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : kFatalSignals) {
        ::sigaction(sig, &sa, nullptr);
    }
    // The invalid-parameter handler is not installed as the bounded-copy library's constraint
    // handler: a copy that does not fit is a result its caller handles, not a crash. Nothing
    // else on this platform raises it, so no invalid-parameter dump is written here.
    g_registered.store(true);
}

} // namespace

void HandOverForTest(int kind)
{
    if (kind == OS_TOMBSTONE_CRT_INVALID_PARAMETER) {
        OnInvalidParameter("made up for a test", nullptr, EINVAL);
        return;
    }
    ucontext_t here;
    bool haveHere = ::getcontext(&here) == 0;
    HandOverCrash(kind, [&](CrashRecord &rec) {
        rec.signalNumber = SIGSEGV;
        rec.exceptionCode = ExceptionCodeForSignal(SIGSEGV, 0);
        if (haveHere) {
            CopyContext(rec, &here);
        }
    });
}

uint32_t HandOverCountForTest()
{
    return g_handOvers.load();
}

void SetDumpClockSeam(time_t (*clock)())
{
    g_dumpClock.store(clock);
}

} // namespace vyra::tombstone

using namespace vyra::tombstone;

extern "C" void OsRegisterSignalHandle(void)
{
    std::call_once(g_registerOnce, Register);
}

extern "C" int OsSetTombstonePath(const char *path, unsigned int pathLen)
{
    if (path == nullptr) {
        OS_LOG_PRINTF(3, kModule, "Invalid path.\r\n");
        return -1;
    }
    if (pathLen > OS_TOMBSTONE_PATH_MAX + 1) {
        OS_LOG_PRINTF(3, kModule, "Invalid pathLen.\r\n");
        return -1;
    }
    char absolute[OS_TOMBSTONE_PATH_MAX + 1];
    if (OsRelPath(path, absolute, static_cast<int>(sizeof absolute)) != 0) {
        OS_LOG_PRINTF(3, kModule, "Invalid path.\r\n");
        return -1;
    }
    struct stat st;
    if (::stat(absolute, &st) != 0) {
        OS_LOG_PRINTF(3, kModule, "File not exist.\r\n");
        return -1;
    }
    std::lock_guard<std::mutex> guard(g_dirLock);
    if (strncpy_s(g_dir, sizeof g_dir, absolute, sizeof g_dir - 1) != EOK) {
        OS_LOG_PRINTF(3, kModule, "strncpy_s failed.\r\n");
        return -1;
    }
    return 0;
}
