#include "MiniDump.h"

#include "crash_seam.h"
#include "vyra_os_tombstone.h"

#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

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
char g_programFolder[PATH_MAX] = "";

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

void CreateLogFolder()
{
    char folder[PATH_MAX];
    if (g_programFolder[0] != '\0') {
        std::strncpy(folder, g_programFolder, sizeof folder - 1);
        folder[sizeof folder - 1] = '\0';
    } else {
        ssize_t n = ::readlink("/proc/self/exe", folder, sizeof folder - 1);
        if (n <= 0) {
            return;
        }
        folder[n] = '\0';
        char *slash = std::strrchr(folder, '/');
        if (slash == nullptr) {
            return;
        }
        *slash = '\0';
    }
    char log[PATH_MAX + 8];
    if (MiniDump::formatDumpPath(log, sizeof log, "%s/log", folder) >= 0) {
        ::mkdir(log, 0755);
    }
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
    CreateLogFolder();
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = OnCrashSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < kSignalCount; ++i) {
        ::sigaction(kCrashSignals[i], &sa, &g_previous[i]);
    }
}

}  // namespace

void SetCrashClockSeam(time_t (*clock)())
{
    g_clock.store(clock);
}

void SetProgramFolderSeam(const char *folder)
{
    std::strncpy(g_programFolder, folder != nullptr ? folder : "", sizeof g_programFolder - 1);
}

}  // namespace corvalink::crash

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
    char currentFolder[PATH_MAX];
    char dumpFile[PATH_MAX + 64];
    std::memset(currentFolder, 0, sizeof currentFolder);
    std::memset(dumpFile, 0, sizeof dumpFile);
    LocalTime t = Now();
    // The system call itself: the library's getcwd is not async-signal-safe.
    if (::syscall(SYS_getcwd, currentFolder, sizeof currentFolder) < 0) {
        currentFolder[0] = '\0';
    }
    if (formatDumpPath(dumpFile, sizeof dumpFile, "%s/log/%04u%02u%02u_%02u%02u%02u.dmp", currentFolder, t.year,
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
