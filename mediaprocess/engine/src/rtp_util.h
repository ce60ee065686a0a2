// Small services the engine's parts share: product mode, clocks, wrap-aware differences and
// sequence extension, running statistics, random numbers, socket addresses, the port probe,
// the real-time thread attribute and the text helpers of the debug dumps.
#ifndef RTP_UTIL_H
#define RTP_UTIL_H

#include <netinet/in.h>
#include <stdint.h>
#include <sys/socket.h>
#include <time.h>

#include "vyra_os_thread.h"

// ---- Product mode (0 conference product, 1 and 2 other products) ----
void MediaProcessSetProduct(uint32_t mode);
uint32_t MediaProcessGetProduct();

// ---- Clocks (monotonic, truncated to 32 bits) ----
uint32_t RtpUtilGetMsTime();
uint32_t RtpUtilGetUsTime();
// NTP seconds (epoch 1900) and fraction from the monotonic clock.
void RtpUtilGetNtpTime(uint32_t *seconds, uint32_t *fraction);
// Round trip from a report block's LSR and DLSR (16.16 compact NTP); writes *rttMs only for a
// plausible value (0 < rtt < 3000).
void RtpUtilCalcRtt(uint32_t lsr, uint32_t dlsr, uint32_t *rttMs);
// later - earlier modulo 2^32, with the two forms' own answer for a forward difference of
// 0x7FFFFFFF or more.
uint32_t RtpUtilElapsedMs(uint32_t later, uint32_t earlier);
uint32_t RtpUtilElapsedUs(uint32_t later, uint32_t earlier);
// The 16-bit number extended to 32 bits in the cycle of the reference.
uint32_t RtpUtilExtendSeq(uint32_t reference, uint16_t seq);

// ---- Extended sequence numbers, compared across the 2^32 wrap: a lies after b when a - b,
// read as a signed number, is above 0 (so 0 follows 0xFFFFFFFF). Every ordering of extended
// numbers goes through these; a plain < turns upside down at the wrap.
inline int32_t RtpUtilSeqDiff(uint32_t a, uint32_t b)
{
    return static_cast<int32_t>(a - b);
}
inline bool RtpUtilSeqBefore(uint32_t a, uint32_t b)
{
    return RtpUtilSeqDiff(a, b) < 0;
}
inline bool RtpUtilSeqAfter(uint32_t a, uint32_t b)
{
    return RtpUtilSeqDiff(a, b) > 0;
}

typedef void (*RtpUtilClockSeam)(struct timespec *now);
// The monotonic clock the above read; null restores the system's.
void RtpUtilSetClockForTest(RtpUtilClockSeam clock);

// ---- Running statistics ----
typedef struct RtpUtilAvg {
    uint32_t window;
    uint32_t count;
    uint32_t sum;
    uint32_t max;
    uint32_t min;
} RtpUtilAvg;
// From the monitored allocator; null when there is no memory.
RtpUtilAvg *RtpUtilInitAvg(uint32_t window);
// Adds a sample; true when the window is now full. A full window restarts with the old
// average as one sample.
bool RtpUtilAddAvg(RtpUtilAvg *avg, uint32_t value);
uint32_t RtpUtilGetAvgMax(const RtpUtilAvg *avg);
uint32_t RtpUtilGetAvgMin(const RtpUtilAvg *avg);
void RtpUtilClearAvg(RtpUtilAvg *avg);
// Frees the record and sets the pointer to null.
void RtpUtilFreeAvg(RtpUtilAvg **avg);

// ---- Random numbers ----
// From the key-management client's generator; 0 (logged) on failure.
uint32_t RtpUtilRand();
// From the cryptographic library; 0 on failure.
uint32_t RtpUtilCryptoRand();

// ---- Socket addresses ----
static_assert(sizeof(struct sockaddr_in6) == 28, "the 28-byte socket address");
// IPv4 text: AF_INET (0.0.0.0 fails); IPv6 text: AF_INET6 (all zero fails); other text leaves the
// family as it is; null sets only the port. The port is stored in network order every time.
uint32_t RtpUtilFillSockAddr(struct sockaddr_in6 *addr, const char *ip, uint16_t port);
// The address text of an AF_INET or AF_INET6 address, or null.
const char *RtpUtilAddrToStr(const struct sockaddr *addr, char *text, uint32_t size);
// Whether two addresses name the same host: the same family and address, whatever the ports.
bool RtpUtilSameHost(const struct sockaddr_in6 &a, const struct sockaddr_in6 &b);
// Whether the system lists the port (/proc/net/udp, tcp, raw; "6" behind for IPv6).
bool RtpUtilIsPortInUse(int family, int protocol, uint16_t port);
// Path of the system's socket tables ("/proc/net"); tests point it elsewhere.
void RtpUtilSetProcNetDirForTest(const char *dir);

// ---- Real-time thread attribute: SCHED_RR at the policy's maximum minus one. 0, 1 on failure.
uint32_t RtpUtilSetRtAttr(TagOsThreadAttr *attr);

// ---- Text helpers of the debug dumps ----
// Appends to text (size bytes in all); the characters appended, 0 on error or without room.
uint32_t RtpUtilAppendText(char *text, uint32_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));

enum RtpUtilDumpType {
    RTP_DUMP_TEXT = 0,
    RTP_DUMP_UINT = 1,
    RTP_DUMP_HEX = 2,
    RTP_DUMP_FLOAT = 3,
    RTP_DUMP_BOOL = 4,
    RTP_DUMP_INT = 5,
};
typedef struct RtpUtilDumpCell {
    uint32_t type; // RtpUtilDumpType
    const char *label;
    union {
        uint32_t u;
        int32_t i;
        float f;
        const char *text;
    } value;
    const char *unit; // null: none
} RtpUtilDumpCell;
typedef struct RtpUtilDumpRow {
    const char *name;
    const RtpUtilDumpCell *cells;
    uint32_t count;
} RtpUtilDumpRow;
// Appends the rows as an aligned table; the characters appended.
uint32_t RtpUtilDumpTable(char *text, uint32_t size, const RtpUtilDumpRow *rows, uint32_t rowCount);

#endif
