// What the RTP instance's files share: the locked instance of an id and the engine-wide
// settings, with the seams of their tests.
#ifndef RTP_INSTANCE_INTERNAL_H
#define RTP_INSTANCE_INTERNAL_H

#include <stdint.h>

#include "vyra_rtcp.h"
#include "vyra_rtp.h"

#define RLOG(level, format, ...) \
    RtpLog(RTP_LOG_RTP, level, "[%s][%d] " format, __FUNCTION__, __LINE__, ##__VA_ARGS__)

// The locked entry of a live id (null: stale, nothing held) and its record when the entry is a
// valid RTP instance (kind RTP, the record's size, a record present).
struct RtpLocked {
    RtpComInstance *entry = nullptr;
    RtpInstance *rtp = nullptr;
    explicit RtpLocked(uint32_t handle);
    ~RtpLocked();
    RtpLocked(const RtpLocked &) = delete;
    RtpLocked &operator=(const RtpLocked &) = delete;
};

// "Invaild context" with the operation's name to the engine log.
void RtpLogInvalid(const char *function);

// The terminal-role flag (configuration "Devm.Device.terminalRole" 1..3), read once.
bool RtpTerminalRole();
// Replaces the flag (-1: read the configuration again on next use).
void RtpSetTerminalRoleForTest(int role);

// The retransmission interval: the fixed one, else the RTCP round trip (60 ms while unknown).
uint32_t RtpRetransInterval(const RtpInstance *rtp);

// The engine-wide resend-rate threshold (percent).
uint32_t RtpResendRateThreshold();

// The receive side: the cache of a mode (0, or the creation's error; 1 for an unknown mode), the
// cache handed to the ready list or freed, the tick's receive step, the statistics reset.
uint32_t RtpConfigRecvCache(RtpInstance *rtp, RtpComInstance *entry, uint32_t mode);
uint32_t RtpResetRecvCache(RtpInstance *rtp, bool toReadyList);
void RtpRecvTick(RtpInstance *rtp, uint32_t elapsedUs);
void RtpResetStatisticsLocked(RtpInstance *rtp);

// Frees every buffer of a list.
void RtpFreeList(RtpPacketList *list);

// Packets queued again for sending on a peer's request (NACK, ARQ), counted for the process: the
// receive thread that handled the request tells a sleeping send pass.
uint64_t RtpRetransmissionsQueued();

#endif
