/*
 * The RTCP instance: the engine's RTCP endpoint for one session, reached by a registry id of
 * kind RTCP. It keeps the RTP instances it reports on and controls (send and receive channels),
 * builds the periodic compound report and every feedback packet into pool buffers the transport
 * takes with RtcpSendData, parses what arrives on its port and hands each item to the channel
 * its SSRC names and to the owner's notify callbacks, and keeps the session's round trip.
 *
 * The instance, its transport and its attached RTP instances share one recursive lock: every
 * operation holds it for its whole run and callbacks run under it.
 *
 * Used inside the engine only: nothing here is exported.
 */
#ifndef VYRA_RTCP_H
#define VYRA_RTCP_H

#include <stdint.h>

#include "vyra_os_queue.h"
#include "vyra_rtp_com.h"
#include "vyra_rtp_list.h"
#include "vyra_rtp_packet.h"
#include "vyra_rtp_transport.h"

#ifdef __cplusplus
extern "C" {
#endif

#define RTCP_CHANNELS 255u
#define RTCP_RTT_DEFAULT_MS 60u
#define RTCP_RATE_RECORDS 32u
#define RTCP_ADDR_LEN 28u

/* streamNotify events. */
#define RTCP_NOTIFY_SENT 1u
#define RTCP_NOTIFY_APP 2u

/* RtcpSendPSFB and RtcpSendRtpFB / RtcpSendCompFeekBack types. */
#define RTCP_PSFB_PLI 1u
#define RTCP_PSFB_FIR 4u
#define RTCP_RTPFB_TMMBR 3u
#define RTCP_RTPFB_TMMBN 4u

/* One channel: PLI/FIR received (send channel) or sent (receive channel), application packets,
 * CTLN items. */
typedef struct RtcpChannel {
    uint32_t handle;
    uint32_t iframeCount;
    uint32_t appCount;
    uint32_t ctlnCount;
} RtcpChannel;

typedef struct RtcpChannelTable {
    uint8_t count;
    RtcpChannel entries[RTCP_CHANNELS];
} RtcpChannelTable;

/* Handed to the TMMBR and TMMBN callbacks: the channel the entry's SSRC names (0 when none
 * runs), the rate and the sender's address. */
typedef struct RtcpRateRecord {
    uint32_t handle;
    uint32_t kbps;
    uint8_t source[RTCP_ADDR_LEN];
} RtcpRateRecord;

/* One entry of a multi-flow request: the SSRC and its rate (kbit/s), in records of 72 bytes. */
typedef struct RtcpFlowEntry {
    uint32_t ssrc;
    uint32_t kbps;
    uint8_t rest[64];
} RtcpFlowEntry;

typedef struct RtpRecoveryList RtpRecoveryList;

typedef void (*RtcpStreamNotify)(void *owner, uint32_t handle, uint32_t event, QueueBuffer *buf, uint32_t a,
                                 uint32_t b, uint16_t c);
typedef void (*RtcpRateNotify)(void *owner, const RtcpRateRecord *records, uint32_t count);
typedef void (*RtcpLossNotify)(void *owner, uint32_t rtpHandle, uint32_t permille);
typedef void (*RtcpFirNotify)(void *owner, uint32_t rtpHandle);

typedef struct RtcpInstance {
    RtpComInstance *entry;
    uint32_t encryptErrors;
    uint32_t antiLoss;
    RtpPacketList sendList;
    uint8_t firSeq;
    uint32_t sendCalls;
    uint32_t rttMs;
    uint32_t maxRttMs;
    RtcpReportBody orphanSr;
    uint32_t orphanSrTimeMs;
    RtcpStreamNotify streamNotify;
    RtcpRateNotify tmmbrNotify;
    RtcpRateNotify tmmbnNotify;
    RtcpLossNotify sendLossNotify;
    RtcpFirNotify firNotify;
    RtcpChannelTable sendTable;
    RtcpChannelTable recvTable;
    uint8_t reportIndex;
    uint32_t recvPackets;
    uint8_t lastFirSource[RTCP_ADDR_LEN];
    uint32_t transport;
    uint32_t tickUs;
    uint32_t foreignDrops;   /* packets from another host than the remote's */
    uint32_t foreignLogMs;   /* when that was last logged */
    uint32_t localSsrc;      /* the SSRC it reports with while no send channel is attached (random) */
} RtcpInstance;

/* ---- Life cycle (registry hooks of kind RTCP; RtpInit registers them) ---- */
uint32_t RtcpRegisterInstanceType(void);
uint32_t RtcpInstanceInit(RtpComInstance *entry, uint32_t direction);
void RtcpInstanceDestroy(RtpComInstance *entry);
uint32_t RtcpInstancePrint(RtpComInstance *entry, char *text, uint32_t room);

uint32_t RtcpConfigTransport(uint32_t handle, uint32_t transport);
/* The multiplex header of one direction (1: what the channel sends carries the id, 2: what it
 * receives is recognised by it) on the channel's transport; flag is the header's length in
 * bytes. 0, or 1 without a valid transport or with another direction. */
uint32_t RtcpConfigTransportMultiplex(uint32_t handle, uint32_t direction, uint32_t idLow, uint32_t idHigh,
                                      uint32_t flag);
uint32_t RtcpAttachRtpChannel(uint32_t rtcp, uint32_t rtp);
uint32_t RtcpDettachRtpChannel(uint32_t rtcp, uint32_t rtp);
/* For an RTP instance's destructor (the registry and the shared lock are held). */
void RtcpDettachFromDestructor(uint32_t rtcp, uint32_t rtp);

uint32_t RtcpSetStreamNotify(uint32_t handle, RtcpStreamNotify notify);
uint32_t RtcpSetTmmbrNotify(uint32_t handle, RtcpRateNotify notify);
uint32_t RtcpSetTmmbnNotify(uint32_t handle, RtcpRateNotify notify);
uint32_t RtcpSetSndLostNotify(uint32_t handle, RtcpLossNotify notify);
uint32_t RtcpSetFirNotify(uint32_t handle, RtcpFirNotify notify);
uint32_t RtcpSetAntiLoss(uint32_t handle, uint32_t flag);
uint32_t RtcpGetLastFirSourceAddr(uint32_t handle, uint8_t *out);
uint32_t RtcpGetRtt(uint32_t handle);
uint32_t RtcpGetMaxRtt(uint32_t handle);
uint32_t RtcpClearMaxRtt(uint32_t handle);
uint32_t RtcpGetRetransInterval(uint32_t handle, uint32_t fixedMs);
uint32_t RtcpGetRecvCount(uint32_t handle, uint32_t *out);
/* The protection failures reported for the port (the instance's encryptErrors); 0 on an invalid
 * handle. */
uint32_t RtcpGetStateWord(uint32_t handle);
/* The round trip of an RTP instance's RTCP instance, or of an RTCP instance itself; 60 for 0,
 * slot 255, a stale id or an RTP instance without one. */
uint32_t RtpGetRtt(uint32_t handle);

/* ---- Sending ---- */
void RtcpNetworkFeedback(uint32_t handle);
uint32_t RtcpSendPSFB(uint32_t rtcp, uint32_t rtp, uint32_t type);
uint32_t RtcpSendRtpFB(uint32_t rtcp, uint32_t rtp, uint32_t type, uint32_t kbps);
uint32_t RtcpSendCompFeekBack(uint32_t rtcp, uint32_t type, const RtcpFlowEntry *entries, uint32_t count);
uint32_t RtcpSendApplicationSpecPkt(uint32_t rtcp, uint32_t rtp, const uint8_t *data, uint32_t len);
uint32_t RtcpNackReqRecovery(uint32_t rtcp, uint32_t rtp, const RtpRecoveryList *list);
uint32_t RtcpArqReqRecovery(uint32_t rtcp, const RtpRecoveryList *list);
uint32_t RtcpArqReqTTL(uint32_t rtcp);

/* ---- Transport functions ---- */
uint32_t RtcpRecvData(uint32_t handle, TransMatch *match);
uint32_t RtcpSendData(uint32_t handle, QueueBuffer **out);
void RtcpTransportTick(uint32_t handle, uint32_t elapsedUs);

#ifdef __cplusplus
}
#endif

#endif
