#include "MiniDump.h"

#include "ClientPaths.h"
#include "crash_seam.h"
#include "vyra_os_tombstone.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>

namespace corvalink::crash {
namespace {

const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
constexpr size_t kSignalCount = sizeof kCrashSignals / sizeof kCrashSignals[0];
constexpr int kBacktraceDepth = 64;
constexpr int kLogFd = STDERR_FILENO;  // the message handler cannot be called from a signal

struct sigaction g_previous[kSignalCount];
std::once_flag g_installOnce;
std::atomic<bool> g_inFilter{false};
long g_utcOffset = 0;  // seconds east of UTC, taken when installing
std::atomic<time_t (*)()> g_clock{nullptr};
std::atomic<bool> g_installed{false};
char g_logFolderSeam[PATH_MAX] = "";
// Where dumps go, ending with "/": the log folder of the paths helper, fixed when installing.
char g_dumpFolder[PATH_MAX] = "";

// Every thread needs a stack of its own for the crash signals: a thread that overflowed its
// stack can run no handler on it, and its crash would leave no dump.
constexpr size_t kAltStackBytes = 256 * 1024;

class AltStack {
public:
    AltStack() = default;
    AltStack(const AltStack &) = delete;
    AltStack &operator=(const AltStack &) = delete;
    ~AltStack()
    {
        if (memory_ == nullptr) {
            return;
        }
        stack_t off;
        std::memset(&off, 0, sizeof off);
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        ::munmap(memory_, kAltStackBytes);
    }
    // Gives the calling thread this stack unless it has one already.
    void Give()
    {
        stack_t current;
        if (memory_ != nullptr || ::sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) {
            return;
        }
        void *m = ::mmap(nullptr, kAltStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) {
            return;
        }
        stack_t ss;
        std::memset(&ss, 0, sizeof ss);
        ss.ss_sp = m;
        ss.ss_size = kAltStackBytes;
        if (::sigaltstack(&ss, nullptr) != 0) {
            ::munmap(m, kAltStackBytes);
            return;
        }
        memory_ = m;
    }

private:
    void *memory_ = nullptr;
};

thread_local AltStack t_altStack;

struct ThreadStart {
    void *(*start)(void *);
    void *arg;
};

void *StartWithAltStack(void *p)
{
    const ThreadStart t = *static_cast<ThreadStart *>(p);
    delete static_cast<ThreadStart *>(p);
    t_altStack.Give();
    return t.start(t.arg);
}

// ---- Async-signal-safe text helpers ----

size_t Length(const char *s)
{
    size_t n = 0;
    while (s[n] != '\0') {
        ++n;
    }
    return n;
}

void WriteAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void Log(const char *text)
{
    WriteAll(kLogFd, text, Length(text));
    WriteAll(kLogFd, "\n", 1);
}

// Writes value in base 10 or 16 into buf (at least 24 bytes); returns the digits' start.
char *Digits(unsigned long long value, unsigned base, char *buf, size_t size)
{
    char *p = buf + size;
    *--p = '\0';
    do {
        *--p = "0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0);
    return p;
}

// One formatted line of the dump file: text, then a number, then a newline.
void WriteField(int fd, const char *label, unsigned long long value, unsigned base)
{
    char buf[32];
    WriteAll(fd, label, Length(label));
    if (base == 16) {
        WriteAll(fd, "0x", 2);
    }
    const char *digits = Digits(value, base, buf, sizeof buf);
    WriteAll(fd, digits, Length(digits));
    WriteAll(fd, "\n", 1);
}

bool DebuggerAttached()
{
    char status[4096];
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
    static const char kTracer[] = "TracerPid:";
    for (ssize_t i = 0; i + static_cast<ssize_t>(sizeof kTracer) - 1 < n; ++i) {
        if (std::memcmp(status + i, kTracer, sizeof kTracer - 1) == 0) {
            const char *p = status + i + sizeof kTracer - 1;
            while (*p == ' ' || *p == '\t') {
                ++p;
            }
            return *p >= '1' && *p <= '9';
        }
    }
    return false;
}

struct LocalTime {
    unsigned year, month, day, hour, minute, second;
};

// Local time from the offset taken when installing: localtime_r may read the zone files.
LocalTime Now()
{
    time_t (*clock)() = g_clock.load();
    long long t;
    if (clock != nullptr) {
        t = clock();
    } else {
        struct timespec ts;
        ::clock_gettime(CLOCK_REALTIME, &ts);
        t = ts.tv_sec;
    }
    t += g_utcOffset;
    long long days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
    long long secs = t - days * 86400;
    // Civil date of a day count since 1970-01-01.
    long long z = days + 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    long long d = doy - (153 * mp + 2) / 5 + 1;
    long long m = mp < 10 ? mp + 3 : mp - 9;
    long long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return LocalTime{static_cast<unsigned>(y), static_cast<unsigned>(m), static_cast<unsigned>(d),
                     static_cast<unsigned>(secs / 3600), static_cast<unsigned>(secs % 3600 / 60),
                     static_cast<unsigned>(secs % 60)};
}

const char *SignalName(int sig)
{
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    case SIGTRAP:
        return "SIGTRAP";
    case SIGSYS:
        return "SIGSYS";
    default:
        return "signal";
    }
}

// Hands the crash on to the handler that stood before ours (the OS layer's), or to the
// default action, which ends the process once this handler returns.
void Chain(int sig, siginfo_t *info, void *context)
{
    for (size_t i = 0; i < kSignalCount; ++i) {
        if (kCrashSignals[i] != sig) {
            continue;
        }
        const struct sigaction &prev = g_previous[i];
        if ((prev.sa_flags & SA_SIGINFO) != 0 && prev.sa_sigaction != nullptr) {
            prev.sa_sigaction(sig, info, context);
            return;
        }
        if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN && prev.sa_handler != nullptr) {
            prev.sa_handler(sig);
            return;
        }
    }
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
}

void OnCrashSignal(int sig, siginfo_t *info, void *context)
{
    int savedErrno = errno;
    // One dump per crash: a second thread crashing meanwhile goes straight on down the chain.
    bool expected = false;
    if (g_inFilter.compare_exchange_strong(expected, true)) {
        CrashPointers crash{sig, info, context};
        (void)MiniDump::ApplicationCrashHandler(&crash);
    }
    Chain(sig, info, context);
    errno = savedErrno;
}

// Fixes the dump folder (the seam's, else the log folder of the paths helper) and creates it:
// the writer in the signal handler creates nothing.
void PrepareDumpFolder()
{
    char folder[PATH_MAX];
    if (g_logFolderSeam[0] != '\0') {
        std::strncpy(folder, g_logFolderSeam, sizeof folder - 1);
        folder[sizeof folder - 1] = '\0';
    } else {
        const QByteArray log = vyra::client::ClientPathsGet().logDir.toLocal8Bit();
        if (log.isEmpty() || static_cast<size_t>(log.size()) >= sizeof folder - 1) {
            return;
        }
        std::memcpy(folder, log.constData(), static_cast<size_t>(log.size()) + 1);
    }
    size_t n = Length(folder);
    if (n == 0 || n + 2 > sizeof g_dumpFolder) {
        return;
    }
    if (folder[n - 1] != '/') {
        folder[n++] = '/';
        folder[n] = '\0';
    }
    (void)vyra::client::ClientPathsMakeDir(QString::fromLocal8Bit(folder));
    std::memcpy(g_dumpFolder, folder, n + 1);
}

void Install()
{
    // The OS layer's handler first, so ours lies over it and chains to it; its own later
    // installation (by the service boot) is then a no-op and cannot push ours aside.
    OsRegisterSignalHandle();
    ::tzset();
    time_t now = ::time(nullptr);
    struct tm local;
    if (::localtime_r(&now, &local) != nullptr) {
        g_utcOffset = local.tm_gmtoff;
    }
    // The first stack walk loads the unwinder, which must not happen inside a signal handler.
    void *frames[2];
    (void)::backtrace(frames, 2);
    // The writer never creates the folder: a crash must find it.
    PrepareDumpFolder();
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = OnCrashSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < kSignalCount; ++i) {
        ::sigaction(kCrashSignals[i], &sa, &g_previous[i]);
    }
    t_altStack.Give();
    g_installed.store(true);
}

}  // namespace

void SetCrashClockSeam(time_t (*clock)())
{
    g_clock.store(clock);
}

void SetLogFolderSeam(const char *folder)
{
    std::strncpy(g_logFolderSeam, folder != nullptr ? folder : "", sizeof g_logFolderSeam - 1);
}

}  // namespace corvalink::crash

// Every thread the program starts, through whatever library, comes here: once the filter is
// installed each new thread runs with its own signal stack. The next definition in the search
// order (the C library's, or a sanitizer's in front of it) creates the thread.
extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*start)(void *), void *arg)
{
    using Create = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
    static const Create next = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    if (next == nullptr) {
        return EAGAIN;
    }
    if (!corvalink::crash::g_installed.load()) {
        return next(thread, attr, start, arg);
    }
    auto *t = new (std::nothrow) corvalink::crash::ThreadStart{start, arg};
    if (t == nullptr) {
        return next(thread, attr, start, arg);
    }
    const int r = next(thread, attr, corvalink::crash::StartWithAltStack, t);
    if (r != 0) {
        delete t;
    }
    return r;
}

using namespace corvalink::crash;

void MiniDump::setCrashFilter(bool install)
{
    if (install) {
        std::call_once(g_installOnce, Install);
    }
}

long MiniDump::ApplicationCrashHandler(const CrashPointers *crash)
{
    if (DebuggerAttached()) {
        return 0;
    }
    char dumpFile[PATH_MAX + 64];
    std::memset(dumpFile, 0, sizeof dumpFile);
    LocalTime t = Now();
    // The log folder fixed when installing: the current folder says nothing of where the
    // program lies or where its logs go.
    if (formatDumpPath(dumpFile, sizeof dumpFile, "%s%04u%02u%02u_%02u%02u%02u.dmp", g_dumpFolder, t.year,
                       t.month, t.day, t.hour, t.minute, t.second) < 0) {
        Log("ApplicationCrashHandler sprintf szDumpFile failed.");
    }
    CreateDumpFile(dumpFile, sizeof dumpFile, crash);
    Log("[ERROR] : ApplicationCrashHandler catch an exception.");
    return 1;
}

void MiniDump::CreateDumpFile(const char *path, size_t, const CrashPointers *crash)
{
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        Log("[ERROR] : CreateDumpFile CreateFile failed.");
        return;
    }
    static const char kHead[] = "Corvalink crash dump\n";
    WriteAll(fd, kHead, sizeof kHead - 1);
    int sig = crash != nullptr ? crash->signalNumber : 0;
    WriteAll(fd, "signal: ", 8);
    WriteAll(fd, SignalName(sig), Length(SignalName(sig)));
    WriteField(fd, " ", static_cast<unsigned long long>(sig), 10);
    if (crash != nullptr && crash->info != nullptr) {
        WriteField(fd, "code: ", static_cast<unsigned long long>(static_cast<unsigned>(crash->info->si_code)), 10);
        WriteField(fd, "address: ", reinterpret_cast<uintptr_t>(crash->info->si_addr), 16);
    }
    if (crash != nullptr && crash->context != nullptr) {
        const auto *uc = static_cast<const ucontext_t *>(crash->context);
        WriteField(fd, "instruction: ", static_cast<unsigned long long>(uc->uc_mcontext.gregs[REG_RIP]), 16);
        WriteField(fd, "stack: ", static_cast<unsigned long long>(uc->uc_mcontext.gregs[REG_RSP]), 16);
    }
    WriteField(fd, "process: ", static_cast<unsigned long long>(::getpid()), 10);
    WriteField(fd, "thread: ", static_cast<unsigned long long>(::syscall(SYS_gettid)), 10);
    static const char kStack[] = "backtrace:\n";
    WriteAll(fd, kStack, sizeof kStack - 1);
    static void *frames[kBacktraceDepth];
    int n = ::backtrace(frames, kBacktraceDepth);
    ::backtrace_symbols_fd(frames, n, fd);
    ::close(fd);
}

int MiniDump::formatDumpPath(char *buffer, size_t size, const char *format, ...)
{
    if (buffer == nullptr || size == 0 || format == nullptr) {
        return -1;
    }
    va_list args;
    va_start(args, format);
    size_t out = 0;
    bool ok = true;
    auto put = [&](const char *s, size_t n) {
        if (out + n >= size) {
            ok = false;
            return;
        }
        std::memcpy(buffer + out, s, n);
        out += n;
    };
    for (const char *p = format; *p != '\0' && ok; ++p) {
        if (*p != '%') {
            put(p, 1);
            continue;
        }
        ++p;
        bool zero = *p == '0';
        unsigned width = 0;
        while (*p >= '0' && *p <= '9') {
            width = width * 10 + static_cast<unsigned>(*p - '0');
            ++p;
        }
        char digits[32];
        switch (*p) {
        case '%':
            put("%", 1);
            break;
        case 's': {
            const char *s = va_arg(args, const char *);
            if (s == nullptr) {
                ok = false;
                break;
            }
            put(s, Length(s));
            break;
        }
        case 'u':
        case 'd': {
            bool negative = false;
            unsigned long long v;
            if (*p == 'd') {
                int i = va_arg(args, int);
                negative = i < 0;
                v = negative ? 0ull - static_cast<unsigned long long>(static_cast<long long>(i))
                             : static_cast<unsigned long long>(i);
            } else {
                v = va_arg(args, unsigned);
            }
            const char *d = corvalink::crash::Digits(v, 10, digits, sizeof digits);
            size_t len = Length(d) + (negative ? 1 : 0);
            if (negative) {
                put("-", 1);
            }
            for (; len < width; ++len) {
                put(zero ? "0" : " ", 1);
            }
            put(d, Length(d));
            break;
        }
        default:
            ok = false;
            break;
        }
        if (*p == '\0') {
            break;
        }
    }
    va_end(args);
    if (!ok) {
        buffer[0] = '\0';
        return -1;
    }
    buffer[out] = '\0';
    return static_cast<int>(out);
}
