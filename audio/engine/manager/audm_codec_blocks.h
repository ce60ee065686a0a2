/*
 * The data blocks of the conference codec set-up: the encoder and decoder blocks the engine
 * manager sends the codec processor (MSG_ADD_ENCODER, MSG_ADD_DECODER), a slot of the receive
 * codec capability table and the capability record of the capability messages. All words are
 * 32 bits; the blocks travel as message data and keep their sizes and positions.
 */
#ifndef AUDM_CODEC_BLOCKS_H
#define AUDM_CODEC_BLOCKS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
#define AUDM_CODEC_STATIC_ASSERT static_assert
#else
#define AUDM_CODEC_STATIC_ASSERT _Static_assert
#endif

#define AUDM_NET_ADAPT_WORDS 10u

/* MSG_ADD_ENCODER data: the site's send part and its encoder. */
typedef struct AudmAddEncoderMsg {
    uint32_t siteIndex;
    uint32_t open;        /* 1 */
    uint32_t payloadType;
    uint32_t fecEnable;   /* 1 when the FEC flag is 2 */
    uint32_t fecPt;       /* 120 */
    uint32_t fecVersion;  /* 3 or 2 */
    uint32_t netAdaptEnable;
    uint32_t reserved7;
    uint32_t redPt;
    uint32_t reserved9;
    /* the encoder */
    uint32_t encProtocol;
    uint32_t sampleRateIdx;
    uint32_t channels;
    uint32_t bitRate;     /* kbit/s */
    uint32_t reserved14;
    uint32_t aacldWord;   /* 23 */
    uint32_t aacldSubFrames;
    uint32_t codecOption5;
    uint32_t aacldPackMode;
    uint32_t latm;
    uint32_t codecOption4;
    uint32_t g7221cMode;
    uint32_t netAdapt[AUDM_NET_ADAPT_WORDS];
} AudmAddEncoderMsg;
AUDM_CODEC_STATIC_ASSERT(offsetof(AudmAddEncoderMsg, encProtocol) == 40, "encoder block offset");
AUDM_CODEC_STATIC_ASSERT(offsetof(AudmAddEncoderMsg, netAdapt) == 88, "network adaptation offset");
AUDM_CODEC_STATIC_ASSERT(sizeof(AudmAddEncoderMsg) == 128, "MSG_ADD_ENCODER data");

/* MSG_ADD_DECODER data: the site's receive part and its decoder. */
typedef struct AudmAddDecoderMsg {
    uint32_t siteIndex;
    uint32_t open;        /* 1 */
    uint32_t payloadType;
    uint32_t fecEnable;   /* 1 when the FEC flag is 2 */
    uint32_t fecPt;       /* 120 */
    uint32_t isDecoder;   /* 1 */
    uint32_t fecVersion;  /* 3 or 2 */
    uint32_t netAdaptEnable;
    uint32_t reserved8;
    uint32_t redPt;
    /* the decoder */
    uint32_t decProtocol;
    uint32_t sampleRateIdx;
    uint32_t channels;
    uint32_t bitRate;     /* kbit/s */
    uint32_t mode;        /* 0 for AAC-LD at sample-rate index 3, else 1 */
    float frameLen;       /* 20.0 ms */
    uint32_t aacldWord;   /* 23 */
    uint32_t aacldSubFrames;
    uint32_t codecOption5;
    uint32_t aacldPackMode;
    uint32_t latm;
    uint32_t g7221cMode;
    uint32_t reserved[12];
} AudmAddDecoderMsg;
AUDM_CODEC_STATIC_ASSERT(offsetof(AudmAddDecoderMsg, decProtocol) == 40, "decoder block offset");
AUDM_CODEC_STATIC_ASSERT(offsetof(AudmAddDecoderMsg, frameLen) == 60, "frame length offset");
AUDM_CODEC_STATIC_ASSERT(sizeof(AudmAddDecoderMsg) == 136, "MSG_ADD_DECODER data");

/* One slot of the receive codec capability table (40 sites x 30 slots), also the data of
 * MSG_ADD_CODEC_CAP: the decoder description between the used word and the slot index. */
typedef struct AudmDecCapSlot {
    uint32_t used;
    uint32_t description[33];
    uint32_t slotIndex;
    uint32_t reserved;
} AudmDecCapSlot;
AUDM_CODEC_STATIC_ASSERT(offsetof(AudmDecCapSlot, slotIndex) == 136, "slot index offset");
AUDM_CODEC_STATIC_ASSERT(sizeof(AudmDecCapSlot) == 144, "capability slot");

/* The capability record of the capability messages. */
typedef struct AudmCodecCapRecord {
    uint32_t codecType;
    uint32_t word1;
    uint32_t payloadType;
    uint32_t sampleRate;
    uint32_t channels;
    uint32_t bitRate;     /* bit/s */
    uint32_t word6;
    uint32_t word7;
    uint32_t subFrames;
    uint32_t packMode;
    uint32_t latm;
    uint32_t word11;
    uint32_t windowType;
    uint32_t remaining[5];
} AudmCodecCapRecord;
AUDM_CODEC_STATIC_ASSERT(offsetof(AudmCodecCapRecord, windowType) == 48, "window type offset");
AUDM_CODEC_STATIC_ASSERT(sizeof(AudmCodecCapRecord) == 72, "capability record");

#ifdef __cplusplus
}
#endif

#endif /* AUDM_CODEC_BLOCKS_H */
