/*
 * The H.264 and H.265 RTP payload packer and depacketiser of the stream processing (STAP-A and
 * FU-A of H.264, aggregation packets and fragmentation units of H.265, non-interleaved, without
 * DONL). One object serves one stream channel: a pack channel turns an encoder's NAL units into
 * RTP packets no larger than its configured size, an unpack channel turns received packets back
 * into packets of one NAL unit each (a fragmented unit as its rebuilt start packet followed by
 * the remaining fragments as they came), counts losses and asks for I-frames.
 *
 * The object owns no packet memory: the owner's three callbacks hand out free RTP buffers, take
 * back buffers not used further and take finished packets. Every input buffer leaves through
 * exactly one of the last two. The object lives in two blocks the caller allocates on its
 * request and is reached through its table of seven functions; it has no lock and is used by the
 * one task that owns its channel.
 */
#ifndef RFC3984_H
#define RFC3984_H

#include <stdint.h>

#include "libvyra_video_master_export.h"
#include "vyra_video_videc.h"

#ifdef __cplusplus
extern "C" {
#endif

#define RFC3984_MEM_NUM 2
#define RFC3984_MEM_ALIGN 16u
#define RFC3984_INIT_MARK 0x8765678u
#define RFC3984_LINK_NUM 128u
#define RFC3984_RTP_HEAD_LEN 12u
#define RFC3984_RTP_BUF_SIZE 2048u
#define RFC3984_MIN_PACK_SIZE 14u
#define RFC3984_MAX_PACK_SIZE 2048u
#define RFC3984_GOOD_PACK_SIZE 1456u
#define RFC3984_IFRAME_REQ_HOLD_MS 3000u
#define RFC3984_NOT_SEEDED 0xFFFFFFFFu

/* Channel types and input types. */
#define RFC3984_CHN_PACK 10u
#define RFC3984_CHN_UNPACK 11u
#define RFC3984_IN_NALU 20u
#define RFC3984_IN_RTP 21u
#define RFC3984_PROTO_H265 3u

/* RFC packing modes (pack side); JBXV_RFC_MODE_BUTT is the bound the caller checks. */
#define JBXV_RFC_MODE_FUA_STAPA 4u
#define JBXV_RFC_MODE_FUA_SINGLE 5u
#define JBXV_RFC_MODE_SINGLE_STAPA 6u
#define JBXV_RFC_MODE_FUA_SINGLE_7 7u
#define JBXV_RFC_MODE_H265_FU 8u
#define JBXV_RFC_MODE_BUTT 9u

/* Debug levels of the channel's print function. */
#define RFC_ERROR_LEVEL 1u
#define RFC_NOTE_LEVEL 2u
#define RFC_DETAIL_LEVEL 3u

/* Control commands. */
#define RFC3984_CMD_GET_STATUS 100u
#define RFC3984_CMD_GET_CONFIGINFO 101u
#define RFC3984_CMD_SET_SWITCH 102u
#define RFC3984_CMD_SET_DEBUG_LEVEL 103u
#define RFC3984_CMD_SET_CHN 104u
#define RFC3984_CMD_SET_MAX_PACK_SIZE 105u
#define RFC3984_CMD_SET_FRAME_RATE 106u
#define RFC3984_CMD_SET_PAYLOAD 107u
#define RFC3984_CMD_SET_RTP_CC 108u
#define RFC3984_CMD_SET_PROTOCOL 109u
#define RFC3984_CMD_SET_FRAME_SEQ 110u
#define RFC3984_CMD_GET_FRAME_SEQ 111u
#define RFC3984_CMD_RECV_GET_FRAME_SEQ 112u

/* Result codes. */
#define RFC3984_ERR_NULL_HANDLE 0x91000000u
#define RFC3984_ERR_NOT_INIT 0x91000001u
#define RFC3984_ERR_NO_STATE 0x91000002u
#define RFC3984_ERR_NO_CALLBACK 0x91000003u
#define RFC3984_ERR_NO_PARAMS 0x91000010u
#define RFC3984_ERR_OVERLAP 0x91000012u
#define RFC3984_ERR_NO_MEM_TAB 0x91000013u
#define RFC3984_ERR_NO_MEM 0x91000014u
#define RFC3984_ERR_NOT_ALIGNED 0x91000015u
#define RFC3984_ERR_IN_LEN 0x91000021u
#define RFC3984_ERR_NULL_DATA 0x91000022u
#define RFC3984_ERR_CHN_TYPE 0x91000030u
#define RFC3984_ERR_IN_TYPE 0x91000031u
#define RFC3984_ERR_PACK_SIZE 0x91000034u
#define RFC3984_ERR_NO_RTP_BUF 0x91000037u
#define RFC3984_ERR_FUA_NONE 0x91000038u
#define RFC3984_ERR_LINK_FULL 0x91000039u
#define RFC3984_ERR_CMD 0x9100003Au
#define RFC3984_ERR_NULL_RECORD 0x9100003Bu
#define RFC3984_ERR_FU 0x92000001u
#define RFC3984_ERR_UNSUPPORTED 0x92000002u
#define RFC3984_ERR_STAP 0x92000003u
#define RFC3984_ERR_SHORT 0x92000004u
#define RFC3984_ERR_COPY 1u

/* Callbacks, the channel number first. getFreeRtpBuf: *size holds 2048 on entry and the
 * buffer's real size on return, 0 = granted. sndFullRtpBuf takes the buffer over; length 0
 * hands it back unsent, a null buffer with length 0 tells the consumer to drop the frame it is
 * assembling. The frame word is bytes 8-11 of the packet's header as they lie in memory. */
typedef int32_t (*Rfc3984GetFreeRtpBufFxn)(uint32_t chn, uint8_t **buf, uint32_t *size);
typedef int32_t (*Rfc3984RtnStmBufFxn)(uint32_t chn, uint8_t *buf, int32_t len);
typedef int32_t (*Rfc3984SndFullRtpBufFxn)(uint32_t chn, uint8_t *buf, int32_t len, uint32_t frameWord);

/* The parameters of a channel, and the argument record of most control commands. */
typedef struct Rfc3984ChnParam {
    uint32_t udwChn;
    uint32_t udwDecNo;
    uint32_t udwChnSwitch;
    uint32_t eChnType;
    uint32_t eInType;
    uint32_t udwProtocol;
    uint32_t udwPackFrmRate;
    uint32_t udwMaxPackSize;
    uint32_t udwPayload;
    uint32_t udwRtpCC;
    uint32_t udwRfcMode;
    uint32_t bEnableFuANum;
    VidEcPrintFxn pfnPrint;
    uint32_t DebugLevel;
    uint32_t frameSeq;
} Rfc3984ChnParam;

/* Filled by control 100 and 101. */
typedef struct Rfc3984ChnStatus {
    uint32_t udwChn;
    uint32_t udwChnSwitch;
    uint32_t eChnType;
    uint32_t DebugLevel;
    uint32_t udwGetBufNum;
    uint32_t udwRtnBufNum;
    uint32_t udwFuCopyNum;
    uint32_t udwStapSplitNum;
    uint32_t udwFuBrokenNum;
    uint32_t udwDiscardNum;
    uint32_t udwLostPktNum;
    uint32_t udwPacsiNum;
    uint32_t eInType;
    uint32_t udwPayload;
    uint32_t udwPackFrmRate;
    uint32_t udwMaxPackSize;
} Rfc3984ChnStatus;

typedef struct Rfc3984IntfcFxns {
    int32_t (*Rfc3984GetAllocNum)(void);
    int32_t (*Rfc3984Alloc)(const Rfc3984ChnParam *params, TagVidEcMemRec *memTab);
    int32_t (*Rfc3984Init)(void *handle, const Rfc3984ChnParam *params, TagVidEcMemRec *memTab);
    int32_t (*Rfc3984Free)(void *handle, TagVidEcMemRec *memTab);
    int32_t (*Rfc3984Control)(void *handle, uint32_t cmd, void *record);
    int32_t (*Rfc3984Process)(void *handle, uint8_t *data, int32_t len, uint32_t timestamp, uint32_t marker,
                              uint32_t fuaNum);
    int32_t (*Rfc3984SetRtpBufFunc)(void *handle, Rfc3984GetFreeRtpBufFxn getFreeRtpBuf,
                                    Rfc3984RtnStmBufFxn rtnStmBuf, Rfc3984SndFullRtpBufFxn sndFullRtpBuf);
} Rfc3984IntfcFxns;

/* The object's handle (block 0); its first field is the function table. */
typedef struct Rfc3984Handle {
    const Rfc3984IntfcFxns *pFxns;
    struct Rfc3984Mgnt *pMgnt;
    void *pRawBuf[RFC3984_MEM_NUM];
    void *pAlignBuf[RFC3984_MEM_NUM];
    uint32_t udwBufSize[RFC3984_MEM_NUM];
    uint32_t udwInitMark;
} Rfc3984Handle;

extern const Rfc3984IntfcFxns g_rfc3984IntfcFxns;

/* Set from the debug shell: 1 makes the depacketiser tell its consumer to drop a frame whose
 * fragments were lost. */
VYRA_VIDEO_MASTER_API extern uint32_t g_ulJbxvDisOneStream;

int32_t Rfc3984GetAllocNum(void);
int32_t Rfc3984Alloc(const Rfc3984ChnParam *params, TagVidEcMemRec *memTab);
int32_t Rfc3984Init(void *handle, const Rfc3984ChnParam *params, TagVidEcMemRec *memTab);
int32_t Rfc3984Free(void *handle, TagVidEcMemRec *memTab);
int32_t Rfc3984Control(void *handle, uint32_t cmd, void *record);
int32_t Rfc3984Process(void *handle, uint8_t *data, int32_t len, uint32_t timestamp, uint32_t marker, uint32_t fuaNum);
int32_t Rfc3984SetRtpBufFunc(void *handle, Rfc3984GetFreeRtpBufFxn getFreeRtpBuf, Rfc3984RtnStmBufFxn rtnStmBuf,
                             Rfc3984SndFullRtpBufFxn sndFullRtpBuf);

/* Allocation through a table: null on any failure (nothing left allocated). */
void *Rfc3984CreateHandle(const Rfc3984IntfcFxns *fxns, const Rfc3984ChnParam *params);
uint32_t Rfc3984FreeHandle(void *handle);
uint32_t Rfc3984MemMalloc(TagVidEcMemRec *memTab, int32_t num);
uint32_t Rfc3984MemFree(TagVidEcMemRec *memTab, int32_t num);

/* The next RTP sequence number of a pack channel (0xFFFFFFFF before the first packet), and the
 * value it continues from. */
uint32_t Rfc3984GetPackSeqNo(const void *handle);
void Rfc3984SetPackSeqNo(void *handle, uint32_t seq);

/* Inspection of received packets. */
uint32_t Rfc3894GetH264NalType(const uint8_t *data, int32_t len);
uint32_t Rfc3894GetH265NalType(const uint8_t *data, int32_t len);
uint32_t Rfc3894IsSpsPkg(const uint8_t *data, int32_t len);
uint32_t Rfc3894IsPacsiPkg(const uint8_t *data, int32_t len);
uint32_t Rfc3894IsH265VpsPkg(const uint8_t *data, int32_t len);

#ifdef __cplusplus
}
#endif

#endif /* RFC3984_H */
