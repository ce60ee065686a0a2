// What the video processing's source files share: the log line, 16-bit sequence arithmetic, the
// packet's payload and the stream parameters as the FEC code reads them.
#ifndef VID_INTERNAL_H
#define VID_INTERNAL_H

#include <stdint.h>

#include "vyra_os_queue.h"
#include "vyra_vidproc.h"

#define VID_LOG_ERROR 1u
#define VID_LOG_WARN 2u
#define VID_LOG_INFO 3u

// One line through the storm-limited O&M log under the given source name.
void VidLog(uint8_t level, const char *source, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

// Every format starts with "[%s][%d]:", the function's name and the line.
#define VID_PROC_LOG(level, format, ...) \
    VidLog((level), "vid_proc", __LINE__, (format), __func__, __LINE__, ##__VA_ARGS__)
#define VID_SEC_LOG(level, format, ...) \
    VidLog((level), "vid_sec_judge_recovery", __LINE__, (format), __func__, __LINE__, ##__VA_ARGS__)

namespace vidproc {

// A range [first, last] of 16-bit numbers: empty when first = last; wrapped when first > 65475 and
// last < 60.
bool InRange(uint16_t s, uint16_t first, uint16_t last);
// b - a modulo 65536, read as signed.
inline int32_t Distance(uint16_t a, uint16_t b)
{
    return static_cast<int16_t>(static_cast<uint16_t>(b - a));
}

// The packet's payload after the fixed header, the CSRC list and a header extension; false when
// the header does not fit in the packet.
bool Payload(const QueueBuffer *buf, const uint8_t **payload, uint32_t *len);
uint16_t SeqOf(const QueueBuffer *buf);

// The stream's FEC kind and codec from its management record, read under the table's lock.
struct StreamKind {
    bool found;
    uint32_t secType; // as VidGetSecType answers
    uint32_t proto;
    uint32_t ssrc;
};
StreamKind KindOf(uint32_t strmNo);

// A packet's record written back whole.
void WriteSecInfo(QueueBuffer *buf, const VidSecInfo &info);
inline bool Recoverable(const VidSecInfo &info)
{
    return info.canRecover != 0 && info.judged != 0;
}

} // namespace vidproc

// Tests: the frame reader's counters of a stream; false when it has no record.
bool VidChannelCountersForTest(uint32_t strmNo, uint32_t *readCalls, uint32_t *thisCall, uint32_t *per3,
                               uint32_t *per10, uint32_t *frames);

#endif
