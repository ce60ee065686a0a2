// The switch's stream status table, made once for the process, holds a record for every
// (direction, type, channel): only the records of streams that ran are resident, so a share's
// two streams do not leave the whole 2.3 MB behind. Read from the kernel's page residency of the
// table (mincore), in a program of its own: any record read or written elsewhere would count.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "audio_swh.h"
#include "iae_stream_impl.h"

namespace {

size_t ResidentPages(const void *from, size_t bytes)
{
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t start = reinterpret_cast<uintptr_t>(from) & ~(page - 1u);
    const uintptr_t end = reinterpret_cast<uintptr_t>(from) + bytes;
    std::vector<unsigned char> in((end - start + page - 1u) / page);
    EXPECT_EQ(mincore(reinterpret_cast<void *>(start), end - start, in.data()), 0);
    size_t n = 0;
    for (unsigned char c : in) {
        n += (c & 1u) != 0u ? 1u : 0u;
    }
    return n;
}

TEST(SwhTable, OnlyTheRecordsOfStreamsThatRanAreResident)
{
    const size_t records = AUD_SWH_DIRECT_NUM * AUD_SWH_TYPE_NUM * AUD_SWH_CHANNEL_NUM;
    const size_t bytes = sizeof(AudSwhStreamStatus) * records;
    // A share's sound: its send stream and its receive stream.
    ASSERT_EQ(AudSwhInitStreamStatus(AUD_SWH_DIRECT_SND, IAE_STREAM_RTP, 3u), 0u);
    ASSERT_EQ(AudSwhInitStreamStatus(AUD_SWH_DIRECT_RCV, IAE_STREAM_RTP, 3u), 0u);
    const AudSwhStreamStatus *first = AudSwhGetStreamStatus(0u, 0u, 0u);
    ASSERT_NE(first, nullptr);
    const size_t perRecord = sizeof(AudSwhStreamStatus) / static_cast<size_t>(sysconf(_SC_PAGESIZE)) + 2u;
    EXPECT_LE(ResidentPages(first, bytes), 2u * perRecord)
        << "of " << bytes / static_cast<size_t>(sysconf(_SC_PAGESIZE)) << " pages for " << records << " records";
    // The records stand as a fresh stream's.
    const AudSwhStreamStatus *snd = AudSwhGetStreamStatus(AUD_SWH_DIRECT_SND, IAE_STREAM_RTP, 3u);
    ASSERT_NE(snd, nullptr);
    EXPECT_EQ(snd->capacity, AUD_SWH_AGG_BUF_SIZE);
    EXPECT_EQ(snd->fill, 0u);
}

}  // namespace
