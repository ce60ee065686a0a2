/* The H.264 decoder library's context-free header parsers: a stream's parameters from its SPS,
 * PPS and slice headers without a decoder context. They are more lenient than the decoder
 * (any profile, field coding, slice groups, weighted prediction), work on private copies of
 * the bytes, keep no state and log with the user data 0xAF001AB0. */
#ifndef QV264D_PARSE_H
#define QV264D_PARSE_H

#include <stdint.h>

#include "iqv264d.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The bit reader over one NAL unit's RBSP (emulation-prevention bytes removed in place). */
typedef struct QV264D_BITSTREAM {
    uint8_t *pData;        /* first RBSP byte */
    int32_t iRbspLength;
    int32_t iEndIndex;     /* refills stop here */
    int32_t iNextByte;     /* next byte not yet loaded */
    uint32_t uiCache;      /* next unread bits, most significant first */
    uint32_t uiReserve;    /* further loaded bits */
    int32_t iCacheBits;
    int32_t iReserveBits;
    int32_t iConsumedBits;
} QV264D_BITSTREAM;

#define QV264D_LOG_USER_DATA ((void *)(uintptr_t)0xAF001AB0u)

/* An SPS NAL unit (header byte first, no start code); fills the SPS part of the info record. */
JBX_VIDEO_H264D_API uint32_t QV264D_DecodeSPSNal(uint8_t *pNal, int32_t iNalLen, QV264D_BITSTREAM *pstBs,
                                                 IQV264D_STREAM_INFO *pstInfo, IQV264D_LOG_FXN logFxn);
/* A PPS NAL unit after its SPS: the map-unit count comes from the info record. */
JBX_VIDEO_H264D_API uint32_t QV264D_DecodePPSNal(uint8_t *pNal, int32_t iNalLen, QV264D_BITSTREAM *pstBs,
                                                 IQV264D_STREAM_INFO *pstInfo, IQV264D_LOG_FXN logFxn);
/* first_mb_in_slice and frame_num of a slice NAL unit into piOut[0] and piOut[1]. */
JBX_VIDEO_H264D_API uint32_t QV264D_DecodeSliceNal(uint8_t *pNal, int32_t iNalLen, int32_t iLog2MaxFrameNumMinus4,
                                                   int32_t *piOut, IQV264D_LOG_FXN logFxn);

#ifdef __cplusplus
}
#endif

#endif
