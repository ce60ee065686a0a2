// Whether the machine runs more threads than it has cores, for the queues' spinning waits.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "queue_internal.h"

namespace vyra_queue {
namespace {

constexpr uint64_t kLookEveryNs = 10000000u;

std::atomic<uint64_t> g_lookedNs{0};
std::atomic<bool> g_busy{false};
std::atomic<int> g_loadFd{-2};

uint64_t CoarseNowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

// Runnable threads of the machine: the fourth field of /proc/loadavg ("r/total"); -1 when it
// cannot be read. The file stays open: one read per look.
long RunnableThreads()
{
    int fd = g_loadFd.load(std::memory_order_acquire);
    if (fd == -2) {
        int opened = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
        int expected = -2;
        if (!g_loadFd.compare_exchange_strong(expected, opened) && opened >= 0) {
            (void)close(opened);
        }
        fd = g_loadFd.load(std::memory_order_acquire);
    }
    if (fd < 0) {
        return -1;
    }
    char text[128];
    const ssize_t n = pread(fd, text, sizeof(text) - 1u, 0);
    if (n <= 0) {
        return -1;
    }
    text[n] = '\0';
    const char *p = text;
    for (int spaces = 0; spaces < 3 && p != nullptr; ++spaces) {
        p = std::strchr(p, ' ');
        p = p != nullptr ? p + 1 : nullptr;
    }
    if (p == nullptr) {
        return -1;
    }
    char *end = nullptr;
    const long r = std::strtol(p, &end, 10);
    return end != p && *end == '/' ? r : -1;
}

}  // namespace

bool MachineBusy()
{
    const uint64_t now = CoarseNowNs();
    uint64_t looked = g_lookedNs.load(std::memory_order_relaxed);
    if (now - looked >= kLookEveryNs && g_lookedNs.compare_exchange_strong(looked, now)) {
        static const long cores = sysconf(_SC_NPROCESSORS_ONLN);
        const long runnable = RunnableThreads();
        g_busy.store(runnable >= 0 && cores > 0 && runnable > cores, std::memory_order_relaxed);
    }
    return g_busy.load(std::memory_order_relaxed);
}

}  // namespace vyra_queue
