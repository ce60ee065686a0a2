// Clocks, wrap-aware differences, sequence extension and running statistics.
#include <atomic>

#include "rtp_util.h"
#include "vyra_mediaprocess_toolkit.h"
#include "vyra_os_mem.h"

namespace {

constexpr uint32_t kNtpEpochOffset = 2208988800u; // seconds from 1900 to 1970
constexpr uint32_t kNtpOffsetLow = 32384u;        // its low half, for the compact form
constexpr uint32_t kMsToFraction = 4294967u;      // 2^32 / 1000
constexpr uint32_t kRttLimitMs = 3000u;
constexpr uint32_t kHalfRange = 0x7FFFFFFFu;

void SystemClock(struct timespec *now)
{
    (void)clock_gettime(CLOCK_MONOTONIC, now);
}

std::atomic<RtpUtilClockSeam> g_clock{SystemClock};
std::atomic<uint32_t> g_product{0};

struct timespec Now()
{
    struct timespec ts {};
    g_clock.load(std::memory_order_relaxed)(&ts);
    return ts;
}

uint64_t NowMs64()
{
    const struct timespec ts = Now();
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// The wall clock minus the monotonic one, read once: NTP times are the engine's clock moved to
// the wall clock's epoch, so that a peer maps them to wall time and they never step back.
uint64_t WallOffsetMs()
{
    static const uint64_t offset = [] {
        struct timespec wall {};
        struct timespec mono {};
        (void)clock_gettime(CLOCK_REALTIME, &wall);
        (void)clock_gettime(CLOCK_MONOTONIC, &mono);
        const auto ms = [](const struct timespec &t) {
            return static_cast<uint64_t>(t.tv_sec) * 1000u + static_cast<uint64_t>(t.tv_nsec) / 1000000u;
        };
        return ms(wall) - ms(mono);
    }();
    return offset;
}

uint64_t NtpMs()
{
    return NowMs64() + WallOffsetMs();
}

} // namespace

void MediaProcessSetProduct(uint32_t mode)
{
    g_product.store(mode, std::memory_order_relaxed);
    MediaProLog(MEDIAPRO_LOG_INFO, "MP", __FILE__, __LINE__, "set product %d", static_cast<int>(mode));
}

uint32_t MediaProcessGetProduct()
{
    return g_product.load(std::memory_order_relaxed);
}

void RtpUtilSetClockForTest(RtpUtilClockSeam clock)
{
    g_clock.store(clock != nullptr ? clock : SystemClock, std::memory_order_relaxed);
}

uint32_t RtpUtilGetMsTime()
{
    return static_cast<uint32_t>(NowMs64());
}

uint32_t RtpUtilGetUsTime()
{
    const struct timespec ts = Now();
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000u);
}

void RtpUtilGetNtpTime(uint32_t *seconds, uint32_t *fraction)
{
    const uint64_t ms = NtpMs();
    if (seconds != nullptr) {
        *seconds = static_cast<uint32_t>(ms / 1000u) + kNtpEpochOffset;
    }
    if (fraction != nullptr) {
        *fraction = static_cast<uint32_t>(ms % 1000u) * kMsToFraction;
    }
}

void RtpUtilCalcRtt(uint32_t lsr, uint32_t dlsr, uint32_t *rttMs)
{
    if (rttMs == nullptr || lsr == 0) {
        return;
    }
    const uint64_t ms = NtpMs();
    const uint32_t now = ((static_cast<uint32_t>(ms / 1000u) + kNtpOffsetLow) << 16) |
                         ((static_cast<uint32_t>(ms % 1000u) * kMsToFraction) >> 16);
    const uint32_t r = RtpUtilElapsedMs(now, lsr);
    if (static_cast<int32_t>(r) <= 0) {
        return;
    }
    const uint32_t a = RtpUtilElapsedMs(r, dlsr);
    const uint64_t rtt = (static_cast<uint64_t>(a) * 1000u) >> 16;
    if (rtt > 0 && rtt < kRttLimitMs) {
        *rttMs = static_cast<uint32_t>(rtt);
    }
}

uint32_t RtpUtilElapsedMs(uint32_t later, uint32_t earlier)
{
    const uint32_t d = later - earlier;
    if (later < earlier || d < kHalfRange) {
        return d;
    }
    return ~d;
}

uint32_t RtpUtilElapsedUs(uint32_t later, uint32_t earlier)
{
    const uint32_t d = later - earlier;
    if (later < earlier || d < kHalfRange) {
        return d;
    }
    return d ^ kHalfRange;
}

uint32_t RtpUtilExtendSeq(uint32_t reference, uint16_t seq)
{
    uint32_t high = reference & 0xFFFF0000u;
    const uint32_t low = reference & 0xFFFFu;
    if ((low & 0x8000u) != 0 && static_cast<uint32_t>(seq) + 0x8000u < low) {
        high += 0x10000u;
    } else if (reference > 0xFFFFu && (low & 0x8000u) == 0 && low + 0x8000u < seq) {
        high -= 0x10000u;
    }
    return high | seq;
}

RtpUtilAvg *RtpUtilInitAvg(uint32_t window)
{
    auto *avg = static_cast<RtpUtilAvg *>(
        OsMemMallocSetCharMon(sizeof(RtpUtilAvg), 0, 0, 0, static_cast<uint32_t>(__LINE__), __FILE__));
    if (avg != nullptr) {
        avg->window = window;
    }
    return avg;
}

bool RtpUtilAddAvg(RtpUtilAvg *avg, uint32_t value)
{
    if (avg == nullptr) {
        return false;
    }
    // A record without samples takes its first whatever its window (a window of 0 would
    // otherwise divide by a count of 0).
    if (avg->count == 0 || avg->count < avg->window) {
        if (avg->count == 0) {
            avg->max = value;
            avg->min = value;
        } else {
            avg->max = value > avg->max ? value : avg->max;
            avg->min = value < avg->min ? value : avg->min;
        }
        avg->sum += value;
        avg->count += 1;
    } else {
        avg->max = value;
        avg->min = value;
        avg->sum = value + avg->sum / avg->count;
        avg->count = 2;
    }
    return avg->count >= avg->window;
}

uint32_t RtpUtilGetAvgMax(const RtpUtilAvg *avg)
{
    return avg == nullptr ? 0 : avg->max;
}

uint32_t RtpUtilGetAvgMin(const RtpUtilAvg *avg)
{
    return avg == nullptr ? 0 : avg->min;
}

void RtpUtilClearAvg(RtpUtilAvg *avg)
{
    if (avg != nullptr) {
        avg->count = 0;
        avg->sum = 0;
    }
}

void RtpUtilFreeAvg(RtpUtilAvg **avg)
{
    if (avg == nullptr || *avg == nullptr) {
        return;
    }
    (void)OSMemTypeFreeMon(*avg, 0, 0, static_cast<uint32_t>(__LINE__), __FILE__);
    *avg = nullptr;
}
