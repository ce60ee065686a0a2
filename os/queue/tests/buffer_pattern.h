// The bytes a test (or its peer process) writes into buffer number n, and their check:
// len data bytes that depend on n and the position, and n and len in the extra area.
#ifndef OS_QUEUE_BUFFER_PATTERN_H
#define OS_QUEUE_BUFFER_PATTERN_H

#include <cstdint>
#include <cstring>

#include "vyra_os_queue.h"

namespace queue_test {

inline uint8_t PatternByte(uint32_t n, uint32_t j) { return static_cast<uint8_t>(n * 31u + j * 7u + (j >> 8)); }

inline bool FillPattern(QueueBuffer *buf, uint32_t n, uint32_t len)
{
    if (buf == nullptr || len > buf->len) {
        return false;
    }
    for (uint32_t j = 0; j < len; ++j) {
        buf->data[j] = PatternByte(n, j);
    }
    buf->len = len; // the writer sets the used length before queueing
    const uint32_t extra[2] = {n, len};
    return OsMemBufferWriteExtra(buf, extra, sizeof(extra)) == 0;
}

// The number the buffer carries, or -1 when its bytes do not match it.
inline int64_t CheckPattern(QueueBuffer *buf)
{
    uint8_t *extra = nullptr;
    if (buf == nullptr || OsMemBufferGetExtra(buf, &extra) != 8) {
        return -1;
    }
    uint32_t words[2];
    memcpy(words, extra, sizeof(words));
    if (words[1] != buf->len) {
        return -1;
    }
    for (uint32_t j = 0; j < words[1]; ++j) {
        if (buf->data[j] != PatternByte(words[0], j)) {
            return -1;
        }
    }
    return words[0];
}

} // namespace queue_test

#endif
