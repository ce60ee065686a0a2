/*
 * The engine's video processing ("vidproc") on the RTP streams of users 1 and 2 (stream numbers
 * 0x10000..0x2FFFF): the two channel tables keyed by stream number, the video RTP check, the
 * send stream's priority marking, the receive stream's frame reader, the payload inspection of
 * received packets (NAL kinds, parameter sets, I-frames and the FEC group descriptions that
 * the sending device puts into SEI messages), the judgement which lost packets those FEC groups
 * can rebuild, the NACK lists that leave those out, and the clearing of the receive jitter
 * buffer when a new parameter set announces an I-frame.
 *
 * What is found in a received packet lives in its buffer's engine extra area as one VidSecInfo
 * record; the receive-side functions run under the stream lock (the RTP instance's lock), so
 * the records and the jitter-buffer list they walk are never touched by two threads at once.
 *
 * Used inside the engine only: nothing here is exported.
 */
#ifndef VYRA_VIDPROC_H
#define VYRA_VIDPROC_H

#include <stddef.h>
#include <stdint.h>

#include "vyra_os_queue.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VID_DEBUG_COUNTERS 200u
#define VID_TEST_INFO_LEN 3700u
#define VID_EXTRA_MAX 63u            /* the engine's extra length is a 6-bit field */
#define VID_GROUP_SPAN_MAX 60u       /* a FEC group never spans more sequence numbers */
#define VID_SEC6_WINDOW_MAX 9u
#define RTP_NACK_LOSTSQUE_LENGTH 2048u
#define VID_SEC_TYPE_UNKNOWN 6u      /* VidGetSecType of a stream without record */
#define VID_SEC3 3u
#define VID_SEC6 5u
#define VID_PROTO_H264 1u
#define VID_PROTO_H265 2u
#define VID_SEC3_PT 172u
#define VID_SEC3_PT_H265 173u
#define VID_SEC6_PT 175u
#define VID_SEC6_PT_H265 176u
#define VID_NO_SEI_PT 200u

/* The parameters the stream layer's configuration hands to the video processing. */
typedef struct VidCfgParam {
    uint32_t strmNo;
    uint32_t proto;
    uint8_t payload;
    uint8_t dtmfPayload;
    uint32_t ssrc;
    uint8_t isFixed;
    uint32_t bitrate;
    uint32_t lineBitrate;
    uint32_t jbms;
    uint32_t sample;
    uint32_t extendId;
    uint8_t arq;
    uint8_t nack;
    uint32_t antiloss; /* 2, 3 or 5 for protection levels 0, 1, 2; else 0 */
    uint32_t streamType;
} VidCfgParam;

/* A stream's parameters as the FEC code reads them (84 bytes). */
typedef struct VidChanMgnt {
    uint32_t stmNo;
    uint8_t payload;
    uint8_t dtmfPayload;
    uint32_t ssrc;
    uint8_t isFixed;
    uint32_t bitrate;
    uint32_t lineBitrate;
    uint32_t jbms;
    uint32_t sample;
    uint32_t extendId;
    uint8_t arq;
    uint8_t spare;
    uint32_t antiloss; /* the stream's FEC kind: 3 Sec3, 5 Sec6 */
    uint8_t configured;
    uint32_t user;
    uint32_t proto; /* 1 H.264, 2 H.265 */
    uint8_t reserved[28];
} VidChanMgnt;

/* What the inspection found in one received packet, kept in its buffer's extra area (40 bytes,
 * little-endian). */
typedef struct VidSecInfo {
    uint16_t seq;
    uint8_t unused0[2];
    uint8_t isSecPkg;
    uint8_t unused1[3];
    uint32_t secPt;
    uint8_t canRecover;
    uint8_t groupHead;
    uint8_t judged;
    uint8_t unused2;
    uint16_t firstSN;
    uint16_t lastSN;
    uint8_t lastPktNum;
    uint8_t lastChkNum;
    uint8_t recvPktNum;
    uint8_t recvChkNum;
    uint32_t recvSum;
    uint32_t presenceMask;
    uint16_t groupNum;
    uint8_t windowSize;
    uint8_t prevPktNum;
    uint8_t prevChkNum;
    uint8_t unused3[3];
} VidSecInfo;

#ifdef __cplusplus
static_assert(sizeof(VidChanMgnt) == 84, "VidChanMgnt is 84 bytes");
static_assert(offsetof(VidChanMgnt, antiloss) == 40, "antiloss offset");
static_assert(offsetof(VidChanMgnt, proto) == 52, "proto offset");
static_assert(sizeof(VidSecInfo) == 40, "VidSecInfo is 40 bytes");
static_assert(offsetof(VidSecInfo, isSecPkg) == 4, "isSecPkg offset");
static_assert(offsetof(VidSecInfo, secPt) == 8, "secPt offset");
static_assert(offsetof(VidSecInfo, canRecover) == 12, "canRecover offset");
static_assert(offsetof(VidSecInfo, firstSN) == 16, "firstSN offset");
static_assert(offsetof(VidSecInfo, lastPktNum) == 20, "lastPktNum offset");
static_assert(offsetof(VidSecInfo, recvSum) == 24, "recvSum offset");
static_assert(offsetof(VidSecInfo, presenceMask) == 28, "presence mask offset");
static_assert(offsetof(VidSecInfo, groupNum) == 32, "groupNum offset");
static_assert(offsetof(VidSecInfo, windowSize) == 34, "windowSize offset");
static_assert(offsetof(VidSecInfo, prevChkNum) == 36, "previous repair count offset");
#endif

/* ---- Channel tables ---- */
uint32_t VidProcCreateChannel(uint32_t strmNo);
uint32_t VidProcDeleteChannel(uint32_t strmNo);
/* 0, or 1 "this vidchan is not create %u". */
uint32_t VidSetStreamParam(uint32_t strmNo, const VidCfgParam *param);
/* A copy of the stream's management record; 0, or 1 when there is none. */
uint32_t VidGetChanMgnt(uint32_t strmNo, VidChanMgnt *out);
/* The channel set-up of the stream layer: records and hooks for users 1 and 2. 0, or 1. */
uint32_t VidInitProcChannel(uint32_t strmNo);
/* Logs the record and stores it with VidSetStreamParam; 0, or 1 for a null record. */
uint32_t VidConfigureParam(const VidCfgParam *cfg);

/* ---- Frame reader and RTP check ---- */
/* At most one frame's packets into out (the caller owns them); the number stored. */
uint32_t VidReceiveRTPBufferFromJitterBuffer(uint32_t strmNo, QueueBuffer **out, uint32_t capacity);
uint32_t VidGetOneVideoRtpPackage(uint32_t strmNo, QueueBuffer **out);
/* 0 valid, 1 invalid. */
uint32_t VidRTPCheck(const QueueBuffer *buf);
uint32_t VidRTPCheckData(const uint8_t *data, uint32_t len);
/* The send hook: the priority bits of the header extension from the buffer's extra record. */
void VidSetRtpExtendNriBySvcLayer(uint32_t strmNo, QueueBuffer *buf);

/* ---- Debug counters ---- */
void VidDebugCount(uint32_t index);
uint32_t VidDebugCounter(uint32_t index);
/* The counters five per line; 0, or 1 when the text does not fit. */
uint32_t VidFormatTestInfo(char *text, uint32_t size);
/* Sends that text to the debug-shell session; 0, or 1. */
uint32_t VidShowTestInfo(uint32_t session, uint32_t channel);

/* ---- Payload inspection ---- */
/* 0, or 1 (missing buffer or data, length 0 or above 63). */
uint32_t VidStreamBufferWriteExtra(QueueBuffer *buf, const void *data, uint32_t len);
/* The extra length; *out addresses the extra area. */
uint32_t VidStreamBufferGetExtra(QueueBuffer *buf, uint8_t **out);
uint32_t VidGetRtpHeadLen(const QueueBuffer *buf);
uint32_t VidGetH264NalType(const QueueBuffer *buf);
uint32_t VidGetH265NalType(const QueueBuffer *buf);
uint32_t VidGetH264SeiPt(const QueueBuffer *buf);
uint32_t VidGetH265SeiPt(const QueueBuffer *buf);
uint32_t VidIsSeiPackage(const QueueBuffer *buf, uint32_t codec);
uint32_t VidIsSpsPackage(const QueueBuffer *buf);
uint32_t VidIsH265VpsPackage(const QueueBuffer *buf);
uint32_t VidIsIFrame(const QueueBuffer *buf);
uint32_t VidIsIFrameData(const uint8_t *data, uint32_t len);
uint32_t VidHasIFrameInAjb(const QueueBuffer *buf, uint32_t *found);
uint32_t VidGetRtpSsrc(const QueueBuffer *buf);
uint32_t VidGetSecType(uint32_t strmNo);
uint32_t VidIsSec3(uint32_t strmNo);
uint32_t VidIsSec6(uint32_t strmNo);
/* 0 with n bytes in out, or 1. */
uint32_t VidGetRtpRsExt(const QueueBuffer *buf, uint8_t *out, uint32_t n, uint8_t *scratch, uint32_t k);
/* The record of a packet built by the H.264 or H.265 rules (codec 1 or 2). */
void VidGetRtpPacketSecInfo(const QueueBuffer *buf, uint32_t codec, VidSecInfo *out);
void VidRtpHandleRtpPacketSecInfo(uint32_t strmNo, QueueBuffer *buf);
/* The packet's record; 0, or 1 when it has none. */
uint32_t VidReadSecInfo(const QueueBuffer *buf, VidSecInfo *out);
void MediaProDelayUs(uint32_t us);

/* ---- FEC group judgement ---- */
void VidRtpUpdateSecInfoAfterSortPacket(uint32_t strmNo, QueueBuffer *packet);
/* 1 with a packet in *out, 0 otherwise. */
uint32_t VidGetSec3RecoveryPackage(uint32_t strmNo, QueueBuffer **out);

/* ---- NACK lists and I-frame clearing ---- */
int32_t VidRtpCreateNackList(uint32_t strmNo, QueueBuffer *start, uint32_t *list, uint32_t capacity);
uint32_t VidGetActualSeqArray(QueueBuffer *first, uint16_t *array, uint32_t *count, uint16_t *low,
                              uint32_t *walked);
uint32_t VidRtpClearJbForIframe(uint32_t strmNo, QueueBuffer *packet);
uint32_t VidRtpClearJbForIframeDo(uint32_t strmNo, QueueBuffer *packet);

/* ---- Tests ---- */
/* Every line the video processing logs, as formatted (null: none). */
typedef void (*VidLogTap)(uint8_t level, const char *text);
void VidSetLogTapForTest(VidLogTap tap);

#ifdef __cplusplus
}
#endif

#endif
