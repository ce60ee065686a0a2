/*
 * The packet record of the adaptive jitter buffer: a header followed by the RTP packet in the
 * same allocation. Ownership passes to the buffer at insertion; the buffer frees the record
 * through the packet-free callback its creator registered, on every path.
 */
#ifndef JBX_JB_PACKET_H
#define JBX_JB_PACKET_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define JBX_JB_PT_COMFORT_NOISE 13u

typedef struct JbxPacket {
    uint32_t ulPayloadType;
    uint32_t ulSeqNum;
    uint32_t ulCsrcCount;
    uint8_t *pucPacket; /* the whole RTP packet, right behind this header */
    uint32_t ulPacketLen;
    uint8_t ucPayloadType;
    uint16_t usSeqNum;
    uint32_t ulTimestamp;
    uint32_t ulSsrc;
    int32_t lNetDelay; /* filled by the buffer */
    int32_t lEstDelay;
    int32_t lCurDelay;
    uint32_t ulArrivalMs;
    struct JbxPacket *pstNext; /* chaining by the caller */
    /* The store's links, newest first. */
    struct JbxPacket *pstStoreNewer;
    struct JbxPacket *pstStoreOlder;
} JbxPacket;

typedef void (*JbxPacketFreeFunc)(void *packet);

#ifdef __cplusplus
}
#endif

#endif /* JBX_JB_PACKET_H */
