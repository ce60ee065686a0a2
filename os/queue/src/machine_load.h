// Whether the machine runs more threads than it has cores: the queues' and the bus's spinning
// waits spin only while a core is to spare. Header-only so that each library that includes it
// keeps its own look and its own open file, and exports nothing for it.
#ifndef VYRA_OS_MACHINE_LOAD_H
#define VYRA_OS_MACHINE_LOAD_H

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vyra_machine_load {

constexpr uint64_t kLookEveryNs = 10000000u;  // the runnable count is looked at most this often

inline uint64_t CoarseNowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

// Runnable threads of the machine: the fourth field of /proc/loadavg ("r/total"); -1 when it
// cannot be read. The file stays open: one read per look.
inline long RunnableThreads()
{
    static std::atomic<int> loadFd{-2};
    int fd = loadFd.load(std::memory_order_acquire);
    if (fd == -2) {
        int opened = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
        int expected = -2;
        if (!loadFd.compare_exchange_strong(expected, opened) && opened >= 0) {
            (void)close(opened);
        }
        fd = loadFd.load(std::memory_order_acquire);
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
    // "0.52 0.58 0.59 3/1234 5678": the field after the third space.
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

// One caller's view of the machine: true while it has more runnable threads than cores,
// looked at by whoever asks, at most every kLookEveryNs.
class BusyLook {
public:
    bool Busy()
    {
        const uint64_t now = CoarseNowNs();
        uint64_t looked = lookedNs_.load(std::memory_order_relaxed);
        if (now - looked >= kLookEveryNs && lookedNs_.compare_exchange_strong(looked, now)) {
            static const long cores = sysconf(_SC_NPROCESSORS_ONLN);
            const long runnable = RunnableThreads();
            busy_.store(runnable >= 0 && cores > 0 && runnable > cores, std::memory_order_relaxed);
        }
        return busy_.load(std::memory_order_relaxed);
    }
    // The next Busy() looks again whenever it comes.
    void LookNextTime() { lookedNs_.store(0u); }

private:
    std::atomic<uint64_t> lookedNs_{0};
    std::atomic<bool> busy_{false};
};

}  // namespace vyra_machine_load

#endif  // VYRA_OS_MACHINE_LOAD_H
