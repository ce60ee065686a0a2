// The notes of the picture trace: one fixed array filled in the order of a shared index, each
// entry published by its own flag so that a reader copies only whole ones.
#include "vyra_os_trace.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <new>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Slot {
    std::atomic<uint32_t> ready{0};
    OsTraceEntry entry{};
};

struct Trace {
    uint32_t size = sizeof(Trace); // tells a reader of a file that it holds a store of this layout
    std::atomic<uint32_t> on{0};
    std::atomic<uint32_t> next{0};
    std::atomic<uint32_t> counts[OS_TRACE_POINTS];
    Slot slots[OS_TRACE_CAPACITY];
};

// Made by the first start and kept for the process: threads may note while it ends. Until a
// start nothing is made, so the notes of a program that never traces (every packet of a share
// passes one) cost no memory: the store is 1.5 MiB.
std::atomic<Trace *> g_made{nullptr};

Trace &Store()
{
    static Trace *trace = [] {
        Trace *t = g_made.load(std::memory_order_acquire);
        if (t == nullptr) {
            t = new Trace();
            g_made.store(t, std::memory_order_release);
        }
        return t;
    }();
    return *trace;
}

// A program told to trace into a file does so from the library's load: its store is the file's
// shared mapping, which a reader in another process sees as it fills. The mapping stays for the
// process, like the store.
__attribute__((constructor)) void TraceIntoTheNamedFile()
{
    const char *path = std::getenv(OS_TRACE_FILE_ENV);
    if (path == nullptr || *path == '\0' || g_made.load(std::memory_order_acquire) != nullptr) {
        return;
    }
    const int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    void *at = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(sizeof(Trace))) == 0) {
        at = mmap(nullptr, sizeof(Trace), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    (void)close(fd);
    if (at == MAP_FAILED) {
        return;
    }
    g_made.store(new (at) Trace(), std::memory_order_release);
    OsTraceStart();
}

uint32_t Copy(const Trace &t, OsTraceEntry *out, uint32_t max)
{
    uint32_t used = t.next.load(std::memory_order_acquire);
    if (used > OS_TRACE_CAPACITY) {
        used = OS_TRACE_CAPACITY;
    }
    uint32_t n = 0;
    for (uint32_t i = 0; i < used && n < max; ++i) {
        if (t.slots[i].ready.load(std::memory_order_acquire) != 0) {
            out[n++] = t.slots[i].entry;
        }
    }
    return n;
}

// The store while tracing is on, else null.
Trace *Taking()
{
    Trace *t = g_made.load(std::memory_order_acquire);
    return t != nullptr && t->on.load(std::memory_order_relaxed) != 0 ? t : nullptr;
}

uint64_t NowUs()
{
    timespec ts{};
    (void)clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

} // namespace

extern "C" void OsTraceStart(void)
{
    Trace &t = Store();
    t.on.store(0, std::memory_order_release);
    const uint32_t used = t.next.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < used && i < OS_TRACE_CAPACITY; ++i) {
        t.slots[i].ready.store(0, std::memory_order_relaxed);
    }
    for (auto &c : t.counts) {
        c.store(0, std::memory_order_relaxed);
    }
    t.next.store(0, std::memory_order_release);
    t.on.store(1, std::memory_order_release);
}

extern "C" void OsTraceStop(void)
{
    if (Trace *t = g_made.load(std::memory_order_acquire)) {
        t->on.store(0, std::memory_order_release);
    }
}

extern "C" int OsTraceOn(void)
{
    const Trace *t = g_made.load(std::memory_order_acquire);
    return t != nullptr && t->on.load(std::memory_order_acquire) != 0 ? 1 : 0;
}

extern "C" void OsTraceNote(uint32_t point, uint32_t key)
{
    Trace *taking = Taking();
    if (taking == nullptr || point >= OS_TRACE_POINTS) {
        return;
    }
    Trace &t = *taking;
    if (key == OS_TRACE_KEY_COUNT) {
        key = t.counts[point].fetch_add(1, std::memory_order_relaxed);
    }
    const uint32_t i = t.next.fetch_add(1, std::memory_order_acq_rel);
    if (i >= OS_TRACE_CAPACITY) {
        return;
    }
    Slot &s = t.slots[i];
    s.entry.point = point;
    s.entry.key = key;
    s.entry.atUs = NowUs();
    s.ready.store(1, std::memory_order_release);
}

extern "C" void OsTraceNoteRtp(uint32_t point, const uint8_t *packet, uint32_t len)
{
    if (Taking() == nullptr || packet == nullptr || len < 12u ||
        (packet[0] & 0xC0u) != 0x80u || (packet[1] >= 200u && packet[1] <= 204u)) {
        return;
    }
    const uint32_t ts = (static_cast<uint32_t>(packet[4]) << 24) | (static_cast<uint32_t>(packet[5]) << 16) |
                        (static_cast<uint32_t>(packet[6]) << 8) | static_cast<uint32_t>(packet[7]);
    OsTraceNote(point, ts);
}

extern "C" uint32_t OsTraceRead(OsTraceEntry *out, uint32_t max)
{
    Trace *made = g_made.load(std::memory_order_acquire);
    if (out == nullptr || made == nullptr) {
        return 0;
    }
    return Copy(*made, out, max);
}

extern "C" uint32_t OsTraceReadFile(const char *path, OsTraceEntry *out, uint32_t max)
{
    if (path == nullptr || out == nullptr) {
        return 0;
    }
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    struct stat st {};
    void *at = MAP_FAILED;
    if (fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) == sizeof(Trace)) {
        at = mmap(nullptr, sizeof(Trace), PROT_READ, MAP_SHARED, fd, 0);
    }
    (void)close(fd);
    if (at == MAP_FAILED) {
        return 0;
    }
    const Trace &t = *static_cast<const Trace *>(at);
    const uint32_t n = t.size == sizeof(Trace) ? Copy(t, out, max) : 0u;
    (void)munmap(at, sizeof(Trace));
    return n;
}
