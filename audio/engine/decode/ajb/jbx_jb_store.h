/*
 * The adaptive jitter buffer's packet store: packets ordered by RTP timestamp (newest first),
 * the too-late, repeat and out-of-order rules, the loss accounting by sequence gaps and the
 * store-span limit. It owns every packet it holds and frees each one exactly once through the
 * packet-free callback.
 */
#ifndef JBX_JB_STORE_H
#define JBX_JB_STORE_H

#include <stdint.h>

#include "jbx_jb_packet.h"

#ifdef __cplusplus
extern "C" {
#endif

#define JBX_JB_STORE_OK 0
#define JBX_JB_STORE_FAIL (-1)
#define JBX_JB_STORE_TOO_LATE (-12)
#define JBX_JB_OOO_THRESHOLD_DEFAULT 8
#define JBX_JB_OOO_TERM 40
#define JBX_JB_OOO_BEHIND 5

/* The playout clock the store and the playout side share. */
typedef struct JbxRateObj {
    uint32_t ulRate;        /* Hz */
    uint32_t ulNewlyUsedTs; /* the playout timestamp */
    uint32_t ulPacketTime;  /* samples of the last decoded packet */
    uint8_t bPlaying;
    /* Samples concealed since a packet last set the playout timestamp: the next packets are due
     * that much earlier, and a late one that is still after the playout timestamp is played
     * after its concealment (the buffer grows by it). */
    uint32_t ulConcealed;
} JbxRateObj;

typedef struct JbxPacketStore {
    JbxPacket *newest;
    JbxPacket *oldest;
    int16_t count;
    uint8_t firstPacket;
    uint8_t started;
    uint8_t force; /* the next take hands out the oldest at once */
    uint16_t maxDelay;
    int32_t spanLimit;
    uint16_t lastSeqSeen;
    uint16_t lastSeqOut;
    uint32_t lastPtOut;
    uint32_t stored;
    int32_t lost;
    int32_t lostStat;
    uint32_t tooLate;
    uint32_t dropped;
    uint32_t termRecv;
    uint32_t termOoo;
    uint32_t maxOooJump;
    uint32_t calls;
    uint8_t oooState;
    int32_t oooMinDelay;
    int32_t oooCountdown;
    int32_t oooThreshold;
    JbxRateObj *rate;
    JbxPacketFreeFunc freePacket;
} JbxPacketStore;

/* An empty store (the packets it held are freed). */
int32_t JBX_JB_PM_Init(JbxPacketStore *store, uint16_t maxDelay, JbxRateObj *rate, JbxPacketFreeFunc freePacket);
/* Frees every stored packet. */
void JBX_JB_PM_Clear(JbxPacketStore *store);
/* 0 stored; -1 refused, -12 too late: the packet is freed. */
int32_t JBX_JB_PM_StorePacket(JbxPacketStore *store, int32_t mode, JbxPacket *packet);
/* The oldest packet when it is due (the caller owns it then), or null. */
JbxPacket *JBX_JB_PM_TakePacket(JbxPacketStore *store, int32_t mode, int32_t bufDelayMs);
void JBX_JB_PM_SetNetOutOfOrder(JbxPacketStore *store, double aveJitter);
int32_t JBX_JB_PM_SetOutOfOrderThreshold(JbxPacketStore *store, int32_t threshold);

#ifdef __cplusplus
}
#endif

#endif /* JBX_JB_STORE_H */
