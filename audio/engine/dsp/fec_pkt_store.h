/*
 * The packet store of the audio FEC objects: the RTP packets of the current protection group,
 * ordered by sequence number, newest first, across the 16-bit wrap. Packets are wire-format RTP;
 * the sequence number is read from bytes 2..3 in network order.
 */
#ifndef FEC_PKT_STORE_H
#define FEC_PKT_STORE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FecPktSlot {
    uint16_t seq;
    int32_t info;  /* free for the owner (the decoder's used mark) */
    uint8_t *data; /* pool + k x slotSize, always */
    uint16_t len;
} FecPktSlot;

typedef struct FecPktStore {
    uint16_t capacity;
    uint16_t window;   /* how far below the oldest number a number still counts as older */
    uint16_t lastSeq;  /* the oldest */
    uint16_t firstSeq; /* the newest */
    uint16_t count;
    FecPktSlot *slots;
    uint8_t *pool;
} FecPktStore;

/* Sets the store up over caller memory: capacity slot records and capacity x slotSize bytes. */
void FecPktStoreInit(FecPktStore *store, uint16_t capacity, uint16_t window, FecPktSlot *slots, uint8_t *pool,
                     uint16_t slotSize);
/* 0 stored or already there; -1 refused: *err set, or unchanged when the store is full and the
 * packet older than everything stored. */
int32_t FecEncAddPacket(FecPktStore *store, const uint8_t *packet, uint16_t len, uint16_t slotSize, int32_t *err);
/* 1 when a slot holds seq (its low 16 bits), else 0. */
int32_t FecPktListHasSeq(const FecPktStore *store, int16_t seq);
/* Stores value in the first slot that holds seq; nothing when none does. */
void FecPktListSetInfo(FecPktStore *store, int16_t seq, int32_t value);
/* The first slot that holds seq, or null. */
FecPktSlot *FecPktListFind(FecPktStore *store, uint16_t seq);
/* 0 when the low 16 bits of v are 0xFFFF, else v. */
int32_t FecSeqNormalize(int32_t v);

#ifdef __cplusplus
}
#endif

#endif /* FEC_PKT_STORE_H */
