/*
 * The capture task AUDCAP: capture runs started and stopped by the engine manager (MSG_CAP_SET),
 * whose PCM blocks arrive from the control task as MSG_CAPTURE_DATA and go to one file per
 * channel beside a configuration snapshot; and the RTP copy, by which the switch task's packets
 * of enabled sites are copied, marked, to a UDP receiver set by the CapRtpPkt command.
 */
#ifndef AUDM_CAP_TASK_H
#define AUDM_CAP_TASK_H

#include <stddef.h>
#include <stdint.h>

#include "vyra_os_msg.h"
#include "vyra_os_sysctrl.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AUDM_CAP_RTP_SITE_NUM 40u
#define AUDM_CAP_RTP_PKT_MAX 1536u
#define AUDM_CAP_FILE_NUM 24u
#define AUDM_CAP_MAX_CHANNELS 24u
#define AUDM_CAP_MSG_DATA_MAX 1024u
#define AUDM_CAP_WRITE_TIME 37500u
#define AUDM_CAP_RTP_IN_SSRC 0x12340000u
#define AUDM_CAP_RTP_OUT_SSRC 0x56780000u
#define AUDM_CAP_DEMO_CONFIG "democonfig.json"

/* The data of MSG_CAP_SET: eight little-endian words. */
typedef struct AudmCapCtrlInfo {
    uint32_t enable;
    uint32_t dstIp; /* host order */
    uint32_t dstPort;
    uint32_t unused;
    uint32_t maecChnId;
    uint32_t recordType; /* files only for 0 and 1 */
    uint32_t capType;    /* capture point number */
    uint32_t dstCpuId;
} AudmCapCtrlInfo;

/* The head of MSG_CAPTURE_DATA; the channel blocks follow, one after the other. */
typedef struct AudmCapDataHeader {
    uint32_t sampleRate; /* as the producer gave it */
    uint32_t bitsMode;   /* 0 16-bit samples, 1 or 2 32-bit */
    uint32_t channels;
    uint32_t samples; /* per channel */
    uint32_t seq;
    uint32_t unused[3];
} AudmCapDataHeader;

#ifdef __cplusplus
static_assert(sizeof(AudmCapCtrlInfo) == 32, "capture switch record");
static_assert(offsetof(AudmCapDataHeader, seq) == 16, "seq offset");
static_assert(sizeof(AudmCapDataHeader) == 32, "capture data header");
#endif

typedef struct AudmCapRtpSite {
    uint32_t inEnable;
    uint32_t outEnable;
    uint32_t dstIp; /* host order */
    uint32_t inPort;
    uint32_t outPort;
    uint32_t inSent;
    uint32_t outSent;
    uint32_t inFailed;
    uint32_t outFailed;
} AudmCapRtpSite;

/* A copy of the task's state, for the state listing and tests. */
typedef struct AudmCapStatus {
    uint32_t enable, capType, dstPort, dstIp, dstCpuId;
    int32_t sendSocket, rtpInCapSocket, rtpOutCapSocket;
    uint32_t pktChn, maecChnId, recordType, maxWriteFileTime;
    uint32_t fileCreate, lastSeq, rcvFirstPkt, lostPktCnt, rcvPktCnt;
    uint32_t openFiles;
} AudmCapStatus;

int AudCapTaskEntry(OsTaskInfo *self);
int AudCapMsgHandler(TagMsgBlock *osMsg);
void AudmCapGetStatus(AudmCapStatus *out);
/* A copy of one RTP site (zeros above 39). */
void AudmCapGetRtpSite(uint32_t site, AudmCapRtpSite *out);

/* Producer: splits channel buffers (planar) into MSG_CAPTURE_DATA messages to AUDCAP. 0, or 1
 * for a refused channel count or bits mode. */
uint32_t AudsCapSendData(uint32_t sampleRate, uint32_t bitsMode, uint32_t samples, uint32_t channels, ...);
uint32_t AudsCapSendDataMsgToCapTask(const void *data, int32_t length);
/* The control task's side of MSG_CAP_DATA_SET: keeps switch, type and channel, resets the
 * producer's sequence number. */
void AudsCapProCapSetMsg(uint32_t enable, uint32_t capType, uint32_t maecChnId);

/* The switch task's copy of one RTP packet (received 1 for packets it received). */
void AudmCapLogRtpPkt(uint32_t site, const void *packet, uint32_t length, uint32_t received);
/* Sends data to the run's destination: 0, or -1. */
int32_t AudmCapUdpSendPkt(const void *data, uint32_t length);

/* Checks one MSG_CAPTURE_DATA body as the task does: 0 when it is well formed (header and the
 * blocks it announces, 1..24 channels). */
uint32_t AudmCapCheckData(const void *data, int32_t length);

/* Writes the configuration snapshot "democonfig.json" below root (which ends with its
 * separator): 0, or 1 when the text is empty or the file cannot be written. */
uint32_t AudmCapWriteDemoConfig(const char *root, uint32_t capType);
/* The AGC whose settings the snapshot records: its status record read under the lock of the
 * AGC's owner (0, or an AGC error code while none runs) and its channel count. Without a
 * source, or for a source that answers an error, the snapshot's "Agc" is the disabled form. */
struct AgcStatus;
typedef uint32_t (*AudmCapAgcSourceFunc)(struct AgcStatus *status, uint32_t *channels);
void AudmCapSetAgcSource(AudmCapAgcSourceFunc fn);

#ifdef __cplusplus
}
#endif

#endif /* AUDM_CAP_TASK_H */
