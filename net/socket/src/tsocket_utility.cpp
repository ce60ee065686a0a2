/* Log output with its threshold and hooks, and the small portability helpers of the layer. */
#include "tsocket_internal.h"

#include "vyra_common.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>

namespace {

const char kTsocketUnit[] = "tsocket_utility";

// Lowest level that still passes: at 4, levels 0 to 3 are dropped and 4 and 5 go out. The initial
// 0 lets every level through.
std::atomic<uint32_t> g_threshold{0};
std::atomic<TsocketLogFunc> g_hook{nullptr};
std::atomic<TsocketLogFunc> g_caasHook{nullptr};

constexpr size_t kFileLineSize = 56;
constexpr size_t kMessageSize = 1024;
// Smaller than the largest parts put together, so a long line may be dropped even though its
// message fitted. With a five-digit thread id and a 55-character file part, the prefix takes 64
// characters with its brackets and leaves 991 of the 1055 for the message.
constexpr size_t kLineSize = 1056;

} // namespace

extern "C" {

// Each entry sits at the index equal to its level, so tsocket_log_level[4] is the "E" entry.
const TsocketLogLevel tsocket_log_level[6] = {
    {"T", 0}, {"D", 1}, {"I", 2}, {"W", 3}, {"E", 4}, {"P", 5},
};

// Formats in three fixed stack buffers, so logging allocates nothing here, then hands one finished
// line to the hook on the calling thread. Text that does not fit is dropped whole and not cut. The
// line exists only during the hook call: a hook that wants to keep it must copy it.
VYRA_SOCKET_API void tsocket_log_output(uint32_t level, int line, const char *file, const char *format, ...)
{
    if (file == nullptr || format == nullptr || level < g_threshold.load(std::memory_order_relaxed)) {
        return;
    }
    // Without a hook nothing is written: the formatting is skipped as well.
    TsocketLogFunc hook = g_hook.load(std::memory_order_acquire);
    // The hook was read once into a local, so another thread that unregisters it between this test
    // and the call at the end cannot cause a call through null.
    if (hook == nullptr) {
        return;
    }
    // Keeps only the part after the last slash: "net/socket/a.cpp" becomes "a.cpp", and a name
    // without a slash is used as it is.
    const char *slash = std::strrchr(file, '/');
    const char *base = slash != nullptr ? slash + 1 : file;
    char fileLine[kFileLineSize];
    int n = std::snprintf(fileLine, sizeof(fileLine), "%s:%d", base, line);
    // snprintf returns the length it wanted, so 56 or more means the text was cut. A fixed word
    // takes its place and the message still goes out.
    if (n < 0 || static_cast<size_t>(n) >= sizeof(fileLine)) {
        std::snprintf(fileLine, sizeof(fileLine), "ERR_FILELINE");
    }
    char message[kMessageSize];
    va_list ap;
    va_start(ap, format);
    n = std::vsnprintf(message, sizeof(message), format, ap);
    va_end(ap);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(message)) {
        return;
    }
    char out[kLineSize];
    n = std::snprintf(out, sizeof(out), "[%d][%s]%s", tsocket_get_pthread_id(), fileLine, message);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(out)) {
        return;
    }
    hook(out);
}

// Stores at most TSOCKET_LOG_LEVEL_OFF but returns the level as it was asked for, so the result
// does not show whether it was lowered; tsocket_log_get_level does.
VYRA_SOCKET_API uint32_t tsocket_log_set_level(uint32_t level)
{
    g_threshold.store(level < TSOCKET_LOG_LEVEL_OFF ? level : TSOCKET_LOG_LEVEL_OFF);
    return level;
}
VYRA_SOCKET_API uint32_t tsocket_set_log_level(uint32_t level) { return tsocket_log_set_level(level); }
VYRA_SOCKET_API uint32_t tsocket_log_get_level(void) { return g_threshold.load(); }
VYRA_SOCKET_API uint32_t tsocket_get_log_level(void) { return g_threshold.load(); }
// Null is accepted here and switches the output off, whereas tsocket_register_log_output ignores
// null and keeps the present hook.
VYRA_SOCKET_API void tsocket_log_register_func(TsocketLogFunc func) { g_hook.store(func); }
VYRA_SOCKET_API TsocketLogFunc tsocket_get_log_register_func(void) { return g_hook.load(); }
VYRA_SOCKET_API void tsocket_register_log_output(TsocketLogFunc func)
{
    if (func != nullptr) {
        g_hook.store(func);
    }
}
VYRA_SOCKET_API TsocketLogFunc tsocket_get_register_log_output(void) { return g_hook.load(); }
VYRA_SOCKET_API void tsocket_caas_log_register_func(TsocketLogFunc func) { g_caasHook.store(func); }
VYRA_SOCKET_API void tsocket_register_caas_log_output(TsocketLogFunc func)
{
    if (func != nullptr) {
        g_caasHook.store(func);
    }
}
VYRA_SOCKET_API TsocketLogFunc tsocket_get_caas_log_register_func(void) { return g_caasHook.load(); }
VYRA_SOCKET_API TsocketLogFunc tsocket_get_register_caas_log_output(void) { return g_caasHook.load(); }

VYRA_SOCKET_API void *tsocket_malloc(size_t size) { return std::malloc(size); }
VYRA_SOCKET_API void tsocket_free(void *p) { std::free(p); }

// Differs from realloc: a null p gives null and allocates nothing, and a request that is not
// larger returns the same block at its old size. When it grows, the old block is released even if
// the new allocation fails, so p must not be used after the call. oldSize must not exceed the real
// size of the block, as that many bytes are copied and wiped.
VYRA_SOCKET_API void *tsocket_realloc(void *p, size_t oldSize, size_t newSize)
{
    if (p == nullptr || newSize <= oldSize) {
        return p;
    }
    void *q = std::malloc(newSize);
    if (q != nullptr) {
        std::memcpy(q, p, oldSize);
    }
    // The old block may hold what the caller kept private: wiped before it goes back.
    explicit_bzero(p, oldSize);
    std::free(p);
    return q;
}

VYRA_SOCKET_API int tsocket_memcmp(const void *a, const void *b, size_t n) { return std::memcmp(a, b, n); }
VYRA_SOCKET_API size_t tsocket_strlen(const char *s) { return std::strlen(s); }
VYRA_SOCKET_API int tsocket_strcmp(const char *a, const char *b) { return std::strcmp(a, b); }
VYRA_SOCKET_API int tsocket_strncmp(const char *a, const char *b, size_t n) { return std::strncmp(a, b, n); }
VYRA_SOCKET_API char *tsocket_strstr(const char *s, const char *pattern)
{
    return const_cast<char *>(std::strstr(s, pattern));
}
VYRA_SOCKET_API char *tsocket_strchr(const char *s, int c) { return const_cast<char *>(std::strchr(s, c)); }
VYRA_SOCKET_API char *tsocket_strrchr(const char *s, int c) { return const_cast<char *>(std::strrchr(s, c)); }
VYRA_SOCKET_API int tsocket_atoi(const char *s) { return std::atoi(s); }

// Compares the end of s with suffix, ignoring case; 0 means it matches. For "libfoo.SO" and ".so"
// the lengths are 9 and 3, so the comparison starts at index 6 and gives 0. Null, empty or too
// short input counts as no match and gives 1.
VYRA_SOCKET_API int tsocket_strricmp(const char *s, const char *suffix)
{
    if (s == nullptr || suffix == nullptr || s[0] == '\0' || suffix[0] == '\0') {
        return 1;
    }
    size_t n = std::strlen(s);
    size_t m = std::strlen(suffix);
    if (m > n) {
        return 1;
    }
    return strcasecmp(s + (n - m), suffix);
}

VYRA_SOCKET_API char *tsocket_strdup(const char *s)
{
    if (s == nullptr) {
        return nullptr;
    }
    size_t n = std::strlen(s);
    auto *d = static_cast<char *>(std::malloc(n + 1));
    if (d != nullptr) {
        std::memcpy(d, s, n + 1);
    }
    return d;
}

// Looks at no more than n bytes, so s needs no terminator within them. "abcdef" with n 3 gives
// "abc" in a block of 4 bytes, which the caller frees.
VYRA_SOCKET_API char *tsocket_strndup(const char *s, size_t n)
{
    if (s == nullptr) {
        return nullptr;
    }
    size_t len = strnlen(s, n);
    auto *d = static_cast<char *>(std::malloc(len + 1));
    if (d != nullptr) {
        std::memcpy(d, s, len);
        d[len] = '\0';
    }
    return d;
}

VYRA_SOCKET_API int tsocket_inet_pton(int af, const char *text, void *out)
{
    if (af != AF_INET) {
        return -1;
    }
    if (text == nullptr || out == nullptr) {
        return 0;
    }
    // inet_addr also takes short forms that the standard inet_pton refuses, such as "127.1" for
    // 127.0.0.1. Its result is already in network byte order and is copied out unchanged.
    in_addr_t a = inet_addr(text);
    if (a == INADDR_NONE) {
        return 0; // the all-ones address is refused with the errors
    }
    std::memcpy(out, &a, sizeof(a));
    return 1;
}

VYRA_SOCKET_API int tsocket_int_abs(int v) { return v < 0 ? -v : v; }

VYRA_SOCKET_API void *tsocket_mutex_create(void)
{
    auto *m = static_cast<pthread_mutex_t *>(std::malloc(sizeof(pthread_mutex_t)));
    if (m == nullptr) {
        TSOCKET_LOG(4, "malloc failed size=%d", static_cast<int>(sizeof(pthread_mutex_t)));
        return nullptr;
    }
    pthread_mutex_init(m, nullptr);
    return m;
}

VYRA_SOCKET_API int tsocket_mutex_lock(void *mutex)
{
    pthread_mutex_lock(static_cast<pthread_mutex_t *>(mutex));
    return 0;
}

VYRA_SOCKET_API int tsocket_mutex_unlock(void *mutex)
{
    pthread_mutex_unlock(static_cast<pthread_mutex_t *>(mutex));
    return 0;
}

// Takes the address of the caller's pointer so that it can be set to null, which makes a second
// call do nothing. The mutex must not be locked or in use by then.
VYRA_SOCKET_API void tsocket_mutex_destroy(void **mutex)
{
    if (mutex == nullptr || *mutex == nullptr) {
        return;
    }
    pthread_mutex_destroy(static_cast<pthread_mutex_t *>(*mutex));
    std::free(*mutex);
    *mutex = nullptr;
}

VYRA_SOCKET_API void *tsocket_sem_create(uint32_t initial)
{
    auto *s = static_cast<sem_t *>(std::malloc(sizeof(sem_t)));
    // The start value is capped because sem_init refuses one above the largest int. If malloc
    // failed, the test stops before sem_init, and the free below then gets null, which does
    // nothing.
    if (s == nullptr || sem_init(s, 0, initial > 0x7FFFFFFFu ? 0x7FFFFFFFu : initial) != 0) {
        TSOCKET_LOG(4, "CreateSemaphore failed! errno=%d", errno);
        std::free(s);
        return nullptr;
    }
    return s;
}

VYRA_SOCKET_API void tsocket_sem_destroy(void **sem)
{
    if (sem == nullptr || *sem == nullptr) {
        return;
    }
    if (sem_destroy(static_cast<sem_t *>(*sem)) != 0) {
        TSOCKET_LOG(4, "CloseHandle failed! errno=%d", errno);
    }
    std::free(*sem);
    *sem = nullptr;
}

VYRA_SOCKET_API int tsocket_sem_p(void *sem)
{
    if (sem == nullptr) {
        TSOCKET_LOG(4, "sem is NULL");
        return -1;
    }
    int r;
    // A signal handler can interrupt sem_wait with EINTR before the semaphore was taken, so the
    // wait starts again; other failures leave the loop.
    while ((r = sem_wait(static_cast<sem_t *>(sem))) != 0 && errno == EINTR) {
    }
    if (r != 0) {
        TSOCKET_LOG(4, "WaitForSingleObject ret=%d", r);
    }
    return r;
}

// Success is 1 here, where tsocket_sem_p gives 0: a failed post returns 0 and a null semaphore -1.
VYRA_SOCKET_API int tsocket_sem_v(void *sem)
{
    if (sem == nullptr) {
        TSOCKET_LOG(4, "sem is NULL");
        return -1;
    }
    if (sem_post(static_cast<sem_t *>(sem)) != 0) {
        TSOCKET_LOG(4, "ReleaseSemaphore error=%d", errno);
        return 0;
    }
    return 1;
}

VYRA_SOCKET_API int tsocket_pthread_create(void *(*entry)(void *), void *argument)
{
    pthread_t t;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // A detached thread frees its resources when it ends. No handle is returned, so it cannot be
    // joined, and the caller needs its own way to learn that the thread has finished with the
    // argument.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // A null entry becomes an error code instead of an early return, so the attributes are still
    // destroyed below.
    int r = entry != nullptr ? pthread_create(&t, &attr, entry, argument) : EINVAL;
    pthread_attr_destroy(&attr);
    if (r != 0) {
        TSOCKET_LOG(4, "_beginthreadex failed! errno");
        return -1;
    }
    return 0;
}

VYRA_SOCKET_API int tsocket_get_pthread_id(void) { return static_cast<int>(syscall(SYS_gettid)); }

VYRA_SOCKET_API void tsocket_sleepms(uint32_t ms)
{
    // 1500 ms becomes 1 s and 500000000 ns, which keeps the nanoseconds below the one second
    // nanosleep accepts.
    struct timespec ts {static_cast<time_t>(ms / 1000u), static_cast<long>(ms % 1000u) * 1000000L};
    // An interrupted nanosleep writes the time still left into ts, so the next round sleeps only
    // the rest.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// Seconds in full 64 bits: they do not run out in 2038.
VYRA_SOCKET_API void tsocket_gettime(TsocketTime *out)
{
    if (out == nullptr) {
        return;
    }
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    out->sec = static_cast<int64_t>(ts.tv_sec);
    // Cut to whole milliseconds: 123456789 ns gives 123 and then 123000 microseconds.
    out->usec = static_cast<int64_t>(ts.tv_nsec / 1000000) * 1000;
}

VYRA_SOCKET_API void tsocket_debug_sockaddr(const struct sockaddr *address, socklen_t length)
{
    if (address == nullptr) {
        TSOCKET_LOG(4, "addr is NULL addrlen=%d", static_cast<int>(length));
        return;
    }
    if (address->sa_family != AF_INET && address->sa_family != AF_INET6) {
        TSOCKET_LOG(1, "socket addr is not ipv4 or ipv6");
    }
}

// Writes straight to standard output, past the threshold and the hook, and returns 0 instead of
// the number of characters.
VYRA_SOCKET_API int tsocket_printf(const char *format, ...)
{
    if (format == nullptr) {
        return 0;
    }
    va_list ap;
    va_start(ap, format);
    std::vprintf(format, ap);
    va_end(ap);
    return 0;
}

VYRA_SOCKET_API void *tsocket_opendir(const char *path) { return KSOP_OpenDir(path); }
VYRA_SOCKET_API int tsocket_closedir(void *dir) { return KSOP_CloseDir(static_cast<OsDir *>(dir)); }
VYRA_SOCKET_API void *tsocket_readdir(void *dir) { return KSOP_ReadDir(static_cast<OsDir *>(dir)); }

VYRA_SOCKET_API void tsocket_assert_in(const char *check, const char *file, int line)
{
    // Called directly so that the failing place, given by the caller, stands in the text. The line
    // passes the usual threshold and hook and may be dropped; the abort below follows in either
    // case.
    tsocket_log_output(4, __LINE__, kTsocketUnit, "=====Assertion %s failed,  file %s line %d=====",
                       check != nullptr ? check : "", file != nullptr ? file : "", line);
    std::abort();
}

} // extern "C"
