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

#ifdef __cplusplus
}
#endif

#endif /* ACM_CODEC_OPS_H */
