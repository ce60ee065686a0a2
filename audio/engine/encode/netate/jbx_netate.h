/*
 * NetATE: network adaptive transmission for the engine's Opus RTP streams. On the send side it
 * adds redundant audio blocks (RED) or FEC3 packet groups and steers the encoder's bit rate from
 * the far end's loss feedback; on the receive side it measures the incoming loss pattern, builds
 * that feedback as RTCP APP packets, unpacks RED and FEC3 and releases the packets in order.
 *
 * One instance serves one encoder site or one decoder site and is used by one task only. The
 * caller owns the instance memory (JBX_NETATE_MEM_SIZE bytes); initialisation zeroes it. Every
 * time callback returns monotonic milliseconds. All functions return 0 on success.
 */
#ifndef JBX_NETATE_H
#define JBX_NETATE_H

#include <stddef.h>
#include <stdint.h>

#define JBX_NETATE_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* The memory an instance needs; the library asserts that its instance record fits. */
#define JBX_NETATE_MEM_SIZE 520000u

/* Result codes. */
#define JBX_NETATE_OK 0
#define JBX_NETATE_ERR_ALLOC 1
#define JBX_NETATE_ERR_RTP_PARSE 2
#define JBX_NETATE_ERR_NOTHING 3
#define JBX_NETATE_ERR_ARG 4
#define JBX_NETATE_ERR_NULL 5
#define JBX_NETATE_ERR_AUTO 6
#define JBX_NETATE_ERR_NO_STAT 7
#define JBX_NETATE_ERR_NOT_INIT 8
#define JBX_NETATE_ERR_COPY 12
/* A source payload too long for FEC3 protection: the caller sends the packet as plain RTP. */
#define JBX_NETATE_FEC3_SEND_PLAIN 13
/* Rate control. */
#define JBX_NETATE_CTRL_PKT_TIME 201
#define JBX_NETATE_CTRL_PARAMS 204
#define JBX_NETATE_CTRL_CODEC 206
#define JBX_NETATE_CTRL_RATE 207
#define JBX_NETATE_CTRL_DIV 208
#define JBX_NETATE_CTRL_SET_CODEC 209
#define JBX_NETATE_CTRL_GET_CODEC 210
/* The codec control has no room left to step further. */
#define JBX_NETATE_CTRL_NO_ROOM 31

#define JBX_NETATE_MAX_PKT 2000
#define JBX_NETATE_FEC3_MAX_PKT 4624
#define JBX_NETATE_FEC3_MAX_OUT 32
#define JBX_NETATE_FEC3_MAX_DEC_OUT 16

/* The site's codec, read through the get-codec callback and written back through set-codec. */
typedef struct {
    char cCodecName[40];
    int32_t iPayloadType;
    int32_t iSampleFreq;
    int32_t iChannel;
    int32_t iBitRate;
    int32_t iPacketSize; /* samples */
    uint8_t ucHint;      /* always 1 from the rate control */
    uint8_t ucFecHint;   /* in-band FEC hint */
    uint8_t ucReserved[2];
} JBX_NETATE_CODEC_INFO;

typedef int32_t (*JBX_NetATE_GetCodecFunc)(int32_t channel, JBX_NETATE_CODEC_INFO *info);
typedef int32_t (*JBX_NetATE_SetCodecFunc)(int32_t channel, const JBX_NETATE_CODEC_INFO *info);
typedef uint32_t (*JBX_NetATE_TimeFunc)(void);
typedef void (*JBX_NetATE_PrintFunc)(int32_t level, const char *text);

typedef struct {
    int32_t iChannel;
    int32_t iLogLevel;
    JBX_NetATE_GetCodecFunc pfGetCodec;
    JBX_NetATE_SetCodecFunc pfSetCodec;
    JBX_NetATE_TimeFunc pfGetTime;
    JBX_NetATE_PrintFunc pfPrint;
    void *pMem;
    uint8_t ucFec3Flag;
} JBX_NETATE_INIT;

typedef struct {
    int32_t iAutoEnable;
    int32_t iInitBitRate;
    int32_t iMinBitRate;
    int32_t iMaxBitRate;
    int32_t iMaxPacketSize;
    int32_t iMinPacketSize;
    int32_t iRedDepth;
    int32_t iMaxRedDepth;
    int32_t iBurstCoverage;
    int32_t iLongLossThreshold;
} JBX_NETATE_PARAMS;

typedef struct {
    int32_t iSendBW;
    int32_t iSendSeq;
    int32_t iSendTotalNum;
    int32_t RtpInPt;
    int32_t iRedDepth;
    int32_t iRedDelay;
    int32_t iRecvRtcpCnt;
    int32_t iErrRtcpCnt;
    int32_t iLostRate;
    int32_t iDelay;
    int32_t iver;
} JBX_NETATE_ENC_STATUS;

/* One window's loss pattern: Bad[i]/Good[i] count bursts or runs of i + 1 packets (entry 9: ten
   or more), each with its share of the 50-packet window in per mille. */
typedef struct {
    int32_t bad[10][2];  /* count, share */
    int32_t good[10][2]; /* count, share */
} JBX_NETATE_LOSS_PATTERN;

typedef struct {
    int32_t iRecvBW;
    int32_t iRecvSeq;
    int32_t iRecvTotalNum;
    int32_t iRecvLostNum;
    int32_t iRecvPT;
    int32_t iRedDepth;
    int32_t iRedDelay;
    int32_t iTotalRecoveryNum;
    int32_t iJBValidRedNum;
    int32_t iJBCurListNum;
    int32_t iver;
    int32_t iLostRate;
    JBX_NETATE_LOSS_PATTERN stPattern;
} JBX_NETATE_DEC_STATUS;

typedef struct {
    int32_t iLostRate;
    int32_t iLongLostRate;
    int32_t iRecvBW;
    int32_t iRecvTotalNum;
    int32_t iRecvLostNum;
    int32_t iTotalRecoveryNum;
    int32_t iRtpParseErr;
    int32_t iQueueDrops;
} JBX_NETATE_RECV_INFO;

/* One FEC3 packet ready to send. */
typedef struct {
    uint8_t aucData[JBX_NETATE_FEC3_MAX_PKT];
    int32_t iLen;
} JBX_NETATE_FEC3_PACKET;

/* One source packet out of the FEC3 decoder. */
typedef struct {
    uint8_t aucData[JBX_NETATE_MAX_PKT];
    int32_t iLen;
} JBX_NETATE_RTP_PACKET;

typedef struct {
    int32_t curLevel;
    int32_t reqLevel;
    int32_t curRedIdx;
    int32_t sendPktNum;
    int32_t maxContLossNum;
    int32_t validRtpPktNum;
    int32_t redDepth;
    int32_t redRate;
    int32_t noBlockThreshold; /* x 100 */
    int32_t fec3StableSendNum;
    int32_t fec3BlockRate;       /* x 100 */
    int32_t fec3HisAvgBlockRate; /* x 100 */
    int32_t fec3ShortEMALossRate;
    int32_t fec3LongEMALossRate;
    int32_t fec3HisAvgLossRate;
    int32_t fec3MaxContLossNum;
    int32_t repeatSendNum;
    int32_t plainSendNum; /* source packets too long for FEC3 */
} JBX_NETATE_FEC3_ENC_STATUS;

typedef struct {
    int32_t recvFec3Num;
    int32_t copyOutNum;
    int32_t restoredNum;
    int32_t parityDropNum;
    int32_t malformedNum;
    int32_t firstCopyPktNum;
    int32_t otherPktNum;
    int32_t lastFec3LossRate;
    int32_t lastFec3MaxRun;
    int32_t lastSrcLossRate;
    int32_t lastSrcMaxRun;
} JBX_NETATE_FEC3_DEC_STATUS;

JBX_NETATE_API int32_t JBX_NetATE_Send_Init(void **instanceOut, const JBX_NETATE_INIT *init);
JBX_NETATE_API int32_t JBX_NetATE_Recv_Init(void **instanceOut, const JBX_NETATE_INIT *init);
JBX_NETATE_API int32_t JBX_NetATE_Init(void **instanceOut, const JBX_NETATE_INIT *init);
JBX_NETATE_API int32_t JBX_NetATE_SetParams(void *instance, const JBX_NETATE_PARAMS *params);
JBX_NETATE_API int32_t JBX_NetATE_GetParams(void *instance, JBX_NETATE_PARAMS *paramsOut);
JBX_NETATE_API int32_t JBX_NetATE_SetRedDepth(void *instance, int32_t depth, int32_t delay);
JBX_NETATE_API int32_t JBX_NetATE_SetMaxRedDepth(void *instance, int32_t depth);
JBX_NETATE_API int32_t JBX_NetATE_SetRedPt(void *instance, int32_t pt);
JBX_NETATE_API int32_t JBX_NetATE_GetRedPt(void *instance, int32_t *ptOut);
JBX_NETATE_API int32_t JBX_NetATE_SetRedFormatAlways(void *instance, int32_t on);
JBX_NETATE_API int32_t JBX_NetATE_GetRedParams(void *instance, int32_t *delayOut, int32_t *depthOut);
JBX_NETATE_API int32_t JBX_NetATE_Send_PackRTP(void *instance, uint8_t *packet, int32_t *lengthInOut, int32_t useRed);
JBX_NETATE_API int32_t JBX_NetATE_Recv_PutRTP(void *instance, const uint8_t *packet, int32_t length,
                                              uint32_t arrivalTime, int32_t isRed, int32_t *redCountOut);
JBX_NETATE_API int32_t JBX_NetATE_Recv_GetRTP(void *instance, uint8_t *packetOut, int32_t *lengthAndFlagOut);
JBX_NETATE_API int32_t JBX_NetATE_Recv_GetRTCP(void *instance, uint8_t *rtcpOut, int32_t *lengthOut,
                                               int32_t *versionFlagOut);
JBX_NETATE_API int32_t JBX_NetATE_Recv_PutRTCP(void *instance, const uint8_t *rtcp, int32_t length,
                                               int32_t *handledOut);
JBX_NETATE_API int32_t JBX_NetATE_SetTotalDelay(void *instance, int32_t ms);
JBX_NETATE_API int32_t JBX_NetATE_GetTotalDelay(void *instance, int32_t *msOut);
JBX_NETATE_API int32_t JBX_NetATE_SetTotalDelayEnable(void *instance, int32_t on);
JBX_NETATE_API int32_t JBX_NetATE_SetJitterDelay(void *instance, int32_t ms);
JBX_NETATE_API int32_t JBX_NetATE_BlockProc(void *instance, int32_t delayMs);
JBX_NETATE_API int32_t JBX_NetATE_SendErrProcess(void *instance, int32_t error);
JBX_NETATE_API int32_t JBX_NetATE_GetEncStatus(void *instance, JBX_NETATE_ENC_STATUS *out);
JBX_NETATE_API int32_t JBX_NetATE_GetDecStatus(void *instance, JBX_NETATE_DEC_STATUS *out);
JBX_NETATE_API int32_t JBX_NetATE_GetRecvInfo(void *instance, JBX_NETATE_RECV_INFO *out);
JBX_NETATE_API int32_t JBX_NetATE_ResetRedRecv(void *instance);
JBX_NETATE_API int32_t JBX_NetATE_SetLogLevel(int32_t level);

/* RED unpacking of one received packet into the reorder queue (the receive path's step). */
JBX_NETATE_API int32_t JBX_NetATE_RED_RFC2198Parse(void *instance, const uint8_t *packet, int32_t length,
                                                   uint32_t arrivalTime, int32_t *redCountOut);

/* FEC3. */
JBX_NETATE_API int32_t JBX_NetATE_CreateFec3EncodeHandle(void *instance);
JBX_NETATE_API int32_t JBX_NetATE_DeleteFec3EncodeHandle(void *instance);
JBX_NETATE_API int32_t JBX_NetATE_Fec3Encode(void *instance, const uint8_t *packet, int32_t length);
JBX_NETATE_API int32_t JBX_NetATE_GetFec3EncodeOutToSend(void *instance, JBX_NETATE_FEC3_PACKET *out, int32_t max);
JBX_NETATE_API int32_t JBX_NetATE_CreateFec3DecodeHandle(void *instance);
JBX_NETATE_API int32_t JBX_NetATE_DeleteFec3DecodeHandle(void *instance);
JBX_NETATE_API int32_t JBX_NetATE_ResetFec3DecodeHandle(void *instance);
/* Returns the number of source packets written to out (at most max), or a negative code. */
JBX_NETATE_API int32_t JBX_NetATE_Fec3Decode(void *instance, const uint8_t *packet, int32_t length,
                                             JBX_NETATE_RTP_PACKET *out, int32_t max);
JBX_NETATE_API int32_t JBX_NetATE_GetFec3EncStatus(void *instance, JBX_NETATE_FEC3_ENC_STATUS *out);
JBX_NETATE_API int32_t JBX_NetATE_GetFec3DecStatus(void *instance, JBX_NETATE_FEC3_DEC_STATUS *out);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(JBX_NETATE_ENC_STATUS) == 44, "send status is 11 words");
static_assert(sizeof(JBX_NETATE_DEC_STATUS) == 208, "receive status is 52 words");
static_assert(sizeof(JBX_NETATE_LOSS_PATTERN) == 160, "loss pattern is 40 words");
static_assert(sizeof(JBX_NETATE_PARAMS) == 40, "parameter record is 10 words");
#endif

#endif
