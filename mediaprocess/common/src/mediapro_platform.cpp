// What the engine asks of the platform, answered for one process on Linux.
#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

#include "vyra_ip_mask.h"
#include "vyra_mediaprocess_toolkit.h"
#include "vyra_om_log_client.h"
#include "vyra_os_msg.h"

namespace {
constexpr uint32_t kSendSocketBuffer = 0x500000;
constexpr uint32_t kRecvSocketBuffer = 0x100000;
constexpr uint32_t kBandwidthDetectMs = 1000;
constexpr uint32_t kDropLogEvery = 1000;
constexpr uint16_t kStormLogType = 3;
constexpr uint32_t kProcNameLen = 16;
} // namespace

extern "C" int MediaProIsMultiProcess(void)
{
    return 0;
}

// Returns 1 for a match and 0 otherwise. The expected name is tried first, then this process's own
// bus name, so a null expected name still leaves the second test; a null received name matches
// nothing.
extern "C" int CheckProcName(const char *received, const char *expected)
{
    if (received == nullptr) {
        return 0;
    }
    // At most 16 characters are compared, so two longer names that differ only after the 16th
    // count as equal.
    if (expected != nullptr && std::strncmp(received, expected, kProcNameLen) == 0) {
        return 1;
    }
    // All services share one process: a message of this process's own bus name is one of ours.
    char own[kProcNameLen + 1] = {0};
    // The extra byte in own keeps it terminated when the name fills all 16 characters. The test
    // for an empty name matters because an empty received name would otherwise equal it and pass
    // as ours.
    return OsMsgGetProcName(own, kProcNameLen) == 0 && own[0] != '\0' &&
           std::strncmp(received, own, kProcNameLen) == 0;
}

extern "C" int MediaProIsExternal(void)
{
    return 0;
}

extern "C" int MediaProIsNeedRecreateSocket(void)
{
    return 0;
}

extern "C" int IsMultiCastBindAny(void)
{
    return 0;
}

extern "C" int MediaProIsCtrlBitRateByQueueSize(void)
{
    return 0;
}

extern "C" uint32_t GetSystemPlantform(void)
{
    return 0;
}

extern "C" uint32_t GetSigList(void)
{
    return 0;
}

extern "C" uint32_t IsBigEndian(void)
{
    return 0;
}

extern "C" uint32_t GetSocketBuffLen(void)
{
    return kSendSocketBuffer;
}

extern "C" uint32_t GetRevcSokcetBuffLen(void)
{
    return kRecvSocketBuffer;
}

extern "C" uint32_t GetBandwidthDetectTime(void)
{
    return kBandwidthDetectMs;
}

extern "C" int ProcessUpdataAddrBySocket(void)
{
    return 1;
}

// Sleeps in whole milliseconds, rounding down: 2500 microseconds become a sleep of 2000, and
// anything below 1000 returns at once.
extern "C" void CycleDelayWaitTime(uint32_t microseconds)
{
    const uint32_t ms = microseconds / 1000u;
    if (ms != 0) {
        (void)usleep(ms * 1000u);
    }
}

extern "C" int InitSocket(void)
{
    return 0; // sockets need no start-up here
}

extern "C" int CloseSocket(int sock)
{
    return close(sock);
}

extern "C" int ProcessGetScoektName(int sock, struct sockaddr *addr, socklen_t *len)
{
    return getsockname(sock, addr, len);
}

extern "C" ssize_t ProcessSendTo(int sock, const void *data, size_t len, int flags, const struct sockaddr *addr,
                                 socklen_t addrLen)
{
    return sendto(sock, data, len, flags, addr, addrLen);
}

extern "C" int ProcessDeviceIoCtrl(int sock, unsigned long code, void *input, uint32_t inputLen)
{
    // The input must hold at least an int. A refusal sets errno and returns -1, the same shape as
    // a failing ioctl, so callers need one error path only.
    if (input == nullptr || inputLen < sizeof(int)) {
        errno = EINVAL;
        return -1;
    }
    return ioctl(sock, code, input);
}

extern "C" int IsIpv6AddrZero(const struct sockaddr_in6 *addr)
{
    // A null address counts as zero, so callers need no null test of their own before asking.
    if (addr == nullptr) {
        return 1;
    }
    static const uint8_t zero[16] = {0};
    return std::memcmp(&addr->sin6_addr, zero, sizeof(zero)) == 0;
}

// Reverses n bytes whatever the byte order of the host. The buffers must not overlap: reversing 1
// 2 3 4 in place would give 4 3 3 4, because the first half is overwritten before it is read.
extern "C" void MediaByteOrderConversion(const void *src, void *dest, uint32_t n)
{
    if (src == nullptr || dest == nullptr) {
        return;
    }
    const auto *s = static_cast<const uint8_t *>(src);
    auto *d = static_cast<uint8_t *>(dest);
    for (uint32_t i = 0; i < n; ++i) {
        d[i] = s[n - 1u - i];
    }
}

extern "C" void PrintTxDropRet(uint32_t dropCount, int32_t sendResult)
{
    // Logs the 1st, 1001st, 2001st drop and so on, so a long run of failed sends does not flood
    // the logs. A count of 0 logs nothing.
    if (dropCount % kDropLogEvery != 1u) {
        return;
    }
    // Saved before any logging, since the log calls may change errno. The caller must likewise get
    // here straight after the failed send.
    const int err = errno;
    VyraOmLogStormLogRecord(MEDIAPRO_LOG_ERROR, kStormLogType, __FILE__, static_cast<uint8_t>(sizeof(__FILE__) - 1u), __LINE__,
                            "drop Num %u, ret %d, err %d", dropCount, sendResult, err);
    MediaProStreamLog(MEDIAPRO_LOG_ERROR, "MP", __FILE__, __LINE__, "send to error %s, %d", std::strerror(err), err);
}

extern "C" void MediaIpAdapterFilterIpStr(const char *address, char *out, uint32_t size)
{
    VyraIpMaskText(address, out, size);
}
