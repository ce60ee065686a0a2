/*
 * The operation table every audio codec library hands out through its entry function
 * "JBX_<KEY>_GetAddr" (the key is the library file name after "libvyra_codec_", up to the first
 * ".", upper-cased but for "x": libvyra_codec_g722x1c.so gives "G722x1C"). Sixteen function
 * pointers in a fixed order; the reserved slots are kept as places and never called. Every
 * function returns 0 for success. The codec information, encoder, decoder, encode and decode
 * records are the codec libraries' own and are passed as opaque pointers.
 */
#ifndef ACM_CODEC_OPS_H
#define ACM_CODEC_OPS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
#define ACM_CODEC_STATIC_ASSERT static_assert
#else
#define ACM_CODEC_STATIC_ASSERT _Static_assert
#endif

#define ACM_CODEC_OPS_SLOTS 16u
#define ACM_CODEC_LIB_PREFIX "libvyra_codec_"
#define ACM_CODEC_LIB_PREFIX_LEN 14u

/* Encoder and decoder control commands. */
#define ACM_CODEC_CTRL_GET_STATE 0u
#define ACM_CODEC_CTRL_SET_STATE 1u
#define ACM_CODEC_CTRL_SET_PARAM 2u

/* The memory functions a codec may take its memory through (slots 14 and 15). */
typedef void *(*AcmCodecAllocFunc)(size_t size, const char *file, uint32_t line);
typedef void (*AcmCodecFreeFunc)(void *block, const char *file, uint32_t line);

typedef int32_t (*AcmCodecReservedFunc)(void);

typedef struct AcmCodecOps {
    int32_t (*pGetDefaultParam)(void *codecInfo);
    AcmCodecReservedFunc reserved1;
    AcmCodecReservedFunc reserved2;
    int32_t (*pCreateEnc)(void *encoder);
    int32_t (*pDelEnc)(void *encHandle);
    int32_t (*pCreateDec)(void *decoder);
    int32_t (*pDelDec)(void *decHandle);
    int32_t (*pFuncEncCtrl)(void *encHandle, uint32_t cmd, void *record);
    int32_t (*pEncPack)(void *encHandle, void *encodeRecord, uint32_t one, void *packArg, uint32_t *outSize);
    int32_t (*pFucEncode)(void *encHandle, void *encodeRecord);
    int32_t (*pFuncDecCtrl)(void *decHandle, uint32_t cmd, void *record);
    AcmCodecReservedFunc reserved11;
    int32_t (*pFucDecode)(void *decHandle, void *decodeRecord, uint32_t flag);
    AcmCodecReservedFunc reserved13;
    int32_t (*pCreateEncEx)(void *encoder, AcmCodecAllocFunc alloc, AcmCodecFreeFunc release);
    int32_t (*pCreateDecEx)(void *decoder, AcmCodecAllocFunc alloc, AcmCodecFreeFunc release);
} AcmCodecOps;

/* Each slot's place, in pointers. */
#define ACM_CODEC_SLOT(field) (offsetof(AcmCodecOps, field) / sizeof(void *))
ACM_CODEC_STATIC_ASSERT(ACM_CODEC_SLOT(pGetDefaultParam) == 0, "slot 0");
ACM_CODEC_STATIC_ASSERT(ACM_CODEC_SLOT(pCreateEnc) == 3, "slot 3");
ACM_CODEC_STATIC_ASSERT(ACM_CODEC_SLOT(pDelEnc) == 4, "slot 4");
ACM_CODEC_STATIC_ASSERT(ACM_CODEC_SLOT(pCreateDec) == 5, "slot 5");
ACM_CODEC_STATIC_ASSERT(ACM_CODEC_SLOT(pDelDec) == 6, "slot 6");
ACM_CODEC_STATIC_ASSERT(ACM_CODEC_SLOT(pFuncEncCtrl) == 7, "slot 7");
ACM_CODEC_STATIC_ASSERT(ACM_CODEC_SLOT(pEncPack) == 8, "slot 8");
ACM_CODEC_STATIC_ASSERT(ACM_CODEC_SLOT(pFucEncode) == 9, "slot 9");
ACM_CODEC_STATIC_ASSERT(ACM_CODEC_SLOT(pFuncDecCtrl) == 10, "slot 10");
ACM_CODEC_STATIC_ASSERT(ACM_CODEC_SLOT(pFucDecode) == 12, "slot 12");
ACM_CODEC_STATIC_ASSERT(ACM_CODEC_SLOT(pCreateEncEx) == 14, "slot 14");
ACM_CODEC_STATIC_ASSERT(ACM_CODEC_SLOT(pCreateDecEx) == 15, "slot 15");
ACM_CODEC_STATIC_ASSERT(sizeof(AcmCodecOps) == ACM_CODEC_OPS_SLOTS * sizeof(void *), "sixteen slots");

/* A codec library's entry: stores the address of its table in *ops; 0 on success. */
typedef int32_t (*AcmCodecGetAddrFunc)(AcmCodecOps **ops);


/*
 * The records the managers and the codec libraries exchange through the table above.
 *
 * The codec parameter record: 148 bytes, owned by the codec libraries' format; the managers
 * write only the named fields, at these byte offsets, and leave the rest as the library's
 * defaults (slot 0) gave them. No pointers: the record is the same on every build.
 */
typedef struct AcmCodecInfo {
    uint32_t ulG711Mode;          /* 0: G.711 mode word (A-law decoder 1, both encoders 0) */
    uint8_t aucRsv4[32];
    uint16_t usSamplingFreq;      /* 36: sampling frequency in Hz */
    uint16_t usRsv38;
    uint32_t ulChannels;          /* 40 */
    uint8_t aucRsv44[16];
    int32_t lEncBitrate;          /* 60: encoder bit rate, bit/s */
    uint32_t ulEncFrameLen;       /* 64: encoder frame length, samples per channel */
    uint8_t ucCleared;            /* 68: cleared by the managers */
    uint8_t aucRsv69[7];
    uint8_t ucPlcOn;              /* 76: the codec's own concealment on */
    uint8_t aucRsv77[3];
    int32_t lDecBitrate;          /* 80: decoder bit rate, bit/s */
    uint32_t ulDecFrameLen;       /* 84: decoder frame length, samples per channel */
    uint8_t aucRsv88[12];
    uint32_t ulULaw;              /* 100: 1 mu-law, 0 A-law */
    uint8_t aucRsv104[16];
    uint32_t ulAacldBitrateMode;  /* 120 */
    uint32_t ulPktMode;           /* 124: at most 5 */
    uint32_t ulEncFramesPerPkt;   /* 128 */
    uint8_t aucRsv132[8];
    uint32_t ulDecFramesPerPkt;   /* 140 */
    uint32_t ulPktModeWord;       /* 144: the AAC-LD packet-mode word */
} AcmCodecInfo;

ACM_CODEC_STATIC_ASSERT(sizeof(AcmCodecInfo) == 148, "codec parameter record");
ACM_CODEC_STATIC_ASSERT(offsetof(AcmCodecInfo, ulG711Mode) == 0, "mode word");
ACM_CODEC_STATIC_ASSERT(offsetof(AcmCodecInfo, usSamplingFreq) == 36, "sampling frequency");
ACM_CODEC_STATIC_ASSERT(offsetof(AcmCodecInfo, ulChannels) == 40, "channels");
ACM_CODEC_STATIC_ASSERT(offsetof(AcmCodecInfo, lEncBitrate) == 60, "encoder bit rate");
ACM_CODEC_STATIC_ASSERT(offsetof(AcmCodecInfo, ulEncFrameLen) == 64, "encoder frame length");
ACM_CODEC_STATIC_ASSERT(offsetof(AcmCodecInfo, ucCleared) == 68, "cleared byte");
ACM_CODEC_STATIC_ASSERT(offsetof(AcmCodecInfo, ucPlcOn) == 76, "concealment byte");
ACM_CODEC_STATIC_ASSERT(offsetof(AcmCodecInfo, lDecBitrate) == 80, "decoder bit rate");
ACM_CODEC_STATIC_ASSERT(offsetof(AcmCodecInfo, ulDecFrameLen) == 84, "decoder frame length");
ACM_CODEC_STATIC_ASSERT(offsetof(AcmCodecInfo, ulULaw) == 100, "mu-law flag");
ACM_CODEC_STATIC_ASSERT(offsetof(AcmCodecInfo, ulAacldBitrateMode) == 120, "bit-rate mode");
ACM_CODEC_STATIC_ASSERT(offsetof(AcmCodecInfo, ulPktMode) == 124, "packet mode");
ACM_CODEC_STATIC_ASSERT(offsetof(AcmCodecInfo, ulEncFramesPerPkt) == 128, "encoder frames per packet");
ACM_CODEC_STATIC_ASSERT(offsetof(AcmCodecInfo, ulDecFramesPerPkt) == 140, "decoder frames per packet");
ACM_CODEC_STATIC_ASSERT(offsetof(AcmCodecInfo, ulPktModeWord) == 144, "packet-mode word");

/*
 * The decode argument record (slot 12), zeroed before each use. Word places follow the 32-bit
 * layout with real pointers. ulSamples is, on entry, the room of pOut in samples (0: the codec's
 * own largest single-call output; AAC-LD reads it as its frame length) and, on return, the
 * samples written. A codec never writes more than the room; input that would need more fails.
 */
typedef struct AcmDecArgs {
    int16_t *psOut;               /* word 0 */
    uint32_t ulSamples;           /* word 1 */
    uint32_t aulRsv2[2];
    const uint8_t *pucIn;         /* word 4 */
    uint32_t ulInBytes;           /* word 5 */
    uint32_t ulRsv6;
    uint32_t ulConsumed;          /* word 7: the packet is used up (AAC-LD) */
    int16_t *apsChnData[3];       /* words 8..10: decoded planes per channel (AAC-LD) */
    uint32_t aulRsv11[5];
    uint32_t aulChnSamples[3];    /* words 16..18: samples per channel in the low 16 bits */
    uint32_t aulRsv19[5];
} AcmDecArgs;

/*
 * The encode argument record (slot 9). ulOutBytes is, on entry, the room of pucOut in bytes (0:
 * the codec's own bound) and, on return, the bytes written.
 */
typedef struct AcmEncArgs {
    const int16_t *psIn;          /* word 0: interleaved PCM */
    uint32_t ulInSamples;         /* word 1: samples of all channels together */
    uint32_t aulRsv2[3];
    uint8_t *pucOut;              /* word 5 */
    uint32_t ulOutBytes;          /* word 6 */
    uint32_t aulRsv7[17];
} AcmEncArgs;

/* The most an Opus payload may take: the engine's 2000-byte packet buffer less room for the
 * RTP header, its contributing sources and an extension. The Opus library never encodes more. */
#define ACM_CODEC_OPUS_MAX_PAYLOAD 1900u

#ifdef __cplusplus
}
#endif

#endif /* ACM_CODEC_OPS_H */
