/*
 * The classic jitter buffer of a decoder site: a fixed pool of packet nodes, a sort list in RTP
 * sequence order and a fill target (the jitter number) kept by dropping the oldest packets or by
 * withholding one read. It knows nothing of codecs: a packet is an RTP packet.
 *
 * Use: take a node with AudioJitBufGetEmptyBuffer, copy one RTP packet into its data and set its
 * length, then give it to AudioJitBufSortPacket (which keeps or returns it: a node is never lost).
 * Read one packet per frame with AudioJitBufGetPacket. One thread only; no locks.
 */
#ifndef AUDS_JITTERBUFFER_H
#define AUDS_JITTERBUFFER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. */
#define AUDIOJITBUF_SUCCESS 0x7FFF0000u /* creation only; other calls return 0 on success */
#define AUDIOJITBUF_ERR_NULL_HANDLE 0x7FFF0001u
#define AUDIOJITBUF_ERR_INVALID_HANDLE 0x7FFF0002u
#define AUDIOJITBUF_ERR_NULL_PTR 0x7FFF0003u
#define AUDIOJITBUF_ERR_PARAM_RANGE 0x7FFF0004u
#define AUDIOJITBUF_ERR_NULL_STATUS 0x7FFF0005u
#define AUDIOJITBUF_ERR_CMD 0x7FFF0006u
#define AUDIOJITBUF_ERR_ALLOC 0x7FFF0007u
#define AUDIOJITBUF_ERR_NULL_NODE 0x7FFF0008u
#define AUDIOJITBUF_ERR_PAYLOAD_TYPE 0x7FFF000Au
#define AUDIOJITBUF_ERR_PREFILL 0x7FFF000Bu
#define AUDIOJITBUF_ERR_ADJUST_WAIT 0x7FFF000Cu
#define AUDIOJITBUF_ERR_EMPTY_SORTLINK 0x7FFF000Du
#define AUDIOJITBUF_ERR_LOST 0x7FFF000Eu
#define AUDIOJITBUF_ERR_DISCARD 0x7FFF000Fu
#define AUDIOJITBUF_ERR_NO_FREE_NODE 0x7FFF0010u
#define AUDIOJITBUF_ERR_NODE_NO_DATA 0x7FFF0012u

#define AUDIOJITBUF_MAX_DATA_NODES 85u
#define AUDIOJITBUF_NODE_BYTES 2048u
/* The largest packet the buffer accepts: the largest the decoder reads. A read whose buffer is
 * smaller than the packet at the head is refused, so insertion is where the limit is enforced. */
#define AUDIOJITBUF_MAX_PACKET_BYTES 1932u
/* The smallest packet the buffer accepts: a fixed RTP header. */
#define AUDIOJITBUF_MIN_PACKET_BYTES 12u

/* Control commands. */
#define AUDIOJITBUF_CMD_PAYLOAD_TYPE 0u
#define AUDIOJITBUF_CMD_MAX_SORT 1u
#define AUDIOJITBUF_CMD_JITTER 2u
#define AUDIOJITBUF_CMD_RESET 3u

/* Creation and command 2. The three last words drive the arrival-jitter estimate: a non-zero
 * interval enables it; samples per ms converts timestamp gaps (0: 64 per ms). */
typedef struct AudioJitBufParams {
    uint32_t udwPayloadType;
    uint32_t udwMaxCanSortPackets;
    uint32_t udwJitterNum;
    uint32_t udwJitterEstInterval;
    uint32_t udwSamplesPerMs;
    uint32_t udwJitterEstReserved;
} AudioJitBufParams;

typedef struct AudioJitBufNode {
    uint8_t *pucData; /* AUDIOJITBUF_NODE_BYTES owned by the buffer's pool */
    uint32_t udwLen;
    struct AudioJitBufNode *pstNext;
} AudioJitBufNode;

typedef struct AudioJitBufStatus {
    uint32_t udwPayloadType;
    uint32_t udwMaxCanSortPackets;
    uint32_t udwJitterNum;
    uint32_t udwCurrDataNumInBuff;
    uint32_t udwFreeNodeNum;
    uint8_t bPrefillPending;
    uint8_t bResync;
    uint8_t bFirstPacketOut;
    uint8_t ucReserved;
    int32_t sdwAdjustCountdown;
    uint16_t uwNextExpectedSeq;
    uint16_t uwLastOutSeq;
    uint32_t udwRecvPackets;
    uint32_t udwDiscardPackets;
    uint32_t udwLostPackets;
    uint32_t udwOutPackets;
    uint32_t udwFailTimes;
    uint32_t udwAdjustDrops;
    uint32_t udwAdjustWaits;
    uint32_t udwEmptyReads;
    uint64_t uddwStoredBytes;
    uint64_t uddwStoredPackets;
    uint16_t uwHighestSeq;
    uint16_t uwReserved;
    uint32_t udwLastTimestamp;
    uint32_t udwJitterQ10;    /* arrival jitter in 1/1024 ms */
    uint32_t udwJitterMinQ10; /* 0x7FFFFFFF until the first estimate */
    uint32_t udwJitterMaxQ10;
    uint32_t udwJitterReport1; /* 3000 after a reset */
    uint32_t udwJitterReport2;
} AudioJitBufStatus;

typedef struct AudioJitBuf AudioJitBuf;

/* Null on failure with the code in *error (a null error pointer: a log line and null). */
AudioJitBuf *AudioJitBufCreat(const AudioJitBufParams *params, uint32_t *error);
uint32_t AudioJitBufDelete(AudioJitBuf *handle);
uint32_t AudioJitBufReset(AudioJitBuf *handle);
/* A free node, never the last one; null with the code in *error. */
AudioJitBufNode *AudioJitBufGetEmptyBuffer(AudioJitBuf *handle, uint32_t *error);
uint32_t AudioJitBufReturnEmptyBuffer(AudioJitBuf *handle, AudioJitBufNode *node);
/* Keeps the filled node in sequence order or returns it to the free list with the refusal. */
uint32_t AudioJitBufSortPacket(AudioJitBuf *handle, AudioJitBufNode *node);
/* The next packet into buffer (capacity bytes); its length into *length. */
uint32_t AudioJitBufGetPacket(AudioJitBuf *handle, uint8_t *buffer, uint32_t capacity, uint32_t *length);
uint32_t AudioJitBufControl(AudioJitBuf *handle, uint32_t command, const AudioJitBufParams *params);
uint32_t AudioJitBufGetStatus(AudioJitBuf *handle, AudioJitBufStatus *out);
uint32_t AudioJitBufSeqJumpProcess(AudioJitBuf *handle);

#ifdef __cplusplus
}
#endif

#endif /* AUDS_JITTERBUFFER_H */
