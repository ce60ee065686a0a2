// What the fuzz targets of received RTP share: the engine's clock as a value the input moves, the
// buffers out of the pool, a datagram copied into a pool buffer, and the walk over an input's
// records (an operation byte, a 16-bit length and that many bytes, the length cut to what is
// left).
#ifndef FUZZ_RTP_RECORDS_H
#define FUZZ_RTP_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "rtp_pool.h"
#include "vyra_rtp.h"

inline int64_t &FuzzRtpNowUs()
{
    static int64_t now = 1000000000;
    return now;
}

// The clock the targets give the engine (RtpUtilSetClockForTest).
inline void FuzzRtpClock(struct timespec *now)
{
    now->tv_sec = FuzzRtpNowUs() / 1000000;
    now->tv_nsec = (FuzzRtpNowUs() % 1000000) * 1000;
}

// Buffers taken from the pool and not given back.
inline uint32_t FuzzRtpOutstanding()
{
    const RtpPoolCounters c = RtpPoolGetCounters();
    return c.primaryOk + c.backupOk - c.totalFree;
}

// The first (at most four) bytes as a big-endian number.
inline uint32_t FuzzRtpWord(const uint8_t *p, uint32_t len)
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < len && i < 4; ++i) {
        v = (v << 8) | p[i];
    }
    return v;
}

// A pool buffer holding the datagram (cut to the buffer's size), or null when the pool is empty.
inline QueueBuffer *FuzzRtpPacket(const uint8_t *bytes, uint32_t len)
{
    QueueBuffer *b = RtpApiAllocBuffer();
    if (b == nullptr) {
        return nullptr;
    }
    if (len > b->len) {
        len = b->len;
    }
    if (len != 0) {
        std::memcpy(b->data, bytes, len);
    }
    b->len = len;
    return b;
}

// The datagram received by an RTP instance as its transport hands it over; its buffer goes back.
inline void FuzzRtpRecvDatagram(uint32_t handle, const uint8_t *bytes, uint32_t len)
{
    QueueBuffer *b = FuzzRtpPacket(bytes, len);
    if (b == nullptr) {
        return;
    }
    TransMatch m;
    std::memset(&m, 0, sizeof(m));
    m.packet = b;
    (void)RtpRecvData(handle, &m);
    (void)RtpApiFreeBuffer(b);
}

// Calls op(operation, bytes, length) for each record from data + at on.
template <typename Op>
void FuzzRtpWalkRecords(const uint8_t *data, size_t size, size_t at, Op op)
{
    while (at + 3 <= size) {
        const uint8_t code = data[at];
        uint32_t len = (uint32_t{data[at + 1]} << 8) | data[at + 2];
        at += 3;
        if (len > size - at) {
            len = static_cast<uint32_t>(size - at);
        }
        op(code, data + at, len);
        at += len;
    }
}

#endif
