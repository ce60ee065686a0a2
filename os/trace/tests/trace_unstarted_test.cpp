// A program that never starts the trace: its notes, its reads and its stops make nothing, so the
// store (1.5 MiB) is not paid for by every program whose packets pass a note. Counted through
// the allocator: this program's own operator new. A program of its own, as the store, once made,
// is kept for the process.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "vyra_os_trace.h"

namespace {

std::atomic<size_t> g_newBytes{0};

}  // namespace

void *operator new(size_t n)
{
    g_newBytes.fetch_add(n, std::memory_order_relaxed);
    if (void *p = std::malloc(n != 0 ? n : 1)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, size_t) noexcept
{
    std::free(p);
}

namespace {

TEST(OsTraceUnstarted, NotesBeforeAnyStartAllocateNothingAndAStartStillKeepsThem)
{
    const uint8_t rtp[12] = {0x80, 96, 0, 1, 0, 0, 0x0B, 0xB8, 0, 0, 0, 1};
    OsTraceEntry out[4] = {};
    const size_t before = g_newBytes.load();
    for (int i = 0; i < 100; ++i) {
        OsTraceNoteRtp(OS_TRACE_SOCKET_IN, rtp, sizeof(rtp));
        OsTraceNote(OS_TRACE_DECODED, OS_TRACE_KEY_COUNT);
    }
    EXPECT_EQ(OsTraceOn(), 0);
    OsTraceStop();
    EXPECT_EQ(OsTraceRead(out, 4), 0u);
    EXPECT_EQ(g_newBytes.load() - before, 0u) << "bytes allocated by notes while the trace was never started";

    OsTraceStart();
    EXPECT_EQ(OsTraceOn(), 1);
    OsTraceNoteRtp(OS_TRACE_SOCKET_IN, rtp, sizeof(rtp));
    OsTraceStop();
    ASSERT_EQ(OsTraceRead(out, 4), 1u);
    EXPECT_EQ(out[0].point, static_cast<uint32_t>(OS_TRACE_SOCKET_IN));
    EXPECT_EQ(out[0].key, 3000u);
}

}  // namespace
