// What the RTP path benchmarks share: the engine over a buffer pool in this process's own shared
// memory, and the media packets they feed it.
#ifndef RTP_BENCH_SUPPORT_H
#define RTP_BENCH_SUPPORT_H

#include <unistd.h>

#include <cstdint>
#include <string>

#include "rtp_pool.h"
#include "vyra_rtp.h"
#include "vyra_test_shm.h"

namespace rtpbench {

// RTP started over a pool of 4096 buffers in shared memory named by tag and the process id, with
// a recursive lock for the instances; ok tells whether all of it came up. The memory goes at the end.
struct PoolEngine {
    explicit PoolEngine(const char *tag) : prefix(tag + std::to_string(getpid()))
    {
        map = OsShmAdvancedQueueServerInit(prefix.c_str());
        if (map == nullptr || RtpPoolAttachServer(map) != 0) {
            return;
        }
        RtpPoolCreate(4096);
        ok = RtpInit() == 0 && OsMutexInitRecursive(&lock) == 0;
    }
    ~PoolEngine()
    {
        RtpPoolDetachServer();
        (void)OsShmAdvancedQueueDeinit(nullptr);
        vyratest::UnlinkShmWithPrefix(prefix);
    }
    PoolEngine(const PoolEngine &) = delete;
    PoolEngine &operator=(const PoolEngine &) = delete;

    std::string prefix;
    const char *map = nullptr;
    OsMutex lock;
    bool ok = false;
};

// A 1200-byte RTP packet from the pool: payload type 96, sequence number seq, 3000 timestamp
// units a packet, SSRC 0x12345678. Null when the pool is exhausted.
inline QueueBuffer *MediaPacket(uint32_t seq)
{
    QueueBuffer *b = RtpApiAllocBuffer();
    if (b == nullptr) {
        return nullptr;
    }
    b->len = 1200;
    b->data[0] = 0x80;
    b->data[1] = 96;
    b->data[2] = static_cast<uint8_t>(seq >> 8);
    b->data[3] = static_cast<uint8_t>(seq);
    const uint32_t ts = seq * 3000u;
    b->data[4] = static_cast<uint8_t>(ts >> 24);
    b->data[5] = static_cast<uint8_t>(ts >> 16);
    b->data[6] = static_cast<uint8_t>(ts >> 8);
    b->data[7] = static_cast<uint8_t>(ts);
    b->data[8] = 0x12;
    b->data[9] = 0x34;
    b->data[10] = 0x56;
    b->data[11] = 0x78;
    return b;
}

} // namespace rtpbench

#endif
