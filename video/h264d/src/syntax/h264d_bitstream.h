// The bit reader over one NAL unit's RBSP, the start-code search, emulation-prevention removal
// and the Exp-Golomb codes. A read never touches a byte beyond the RBSP: past its end reads
// fail with 0xF020400B.
#ifndef H264D_BITSTREAM_H
#define H264D_BITSTREAM_H

#include <cstdint>
#include <cstring>

#include "iqv264d.h"
#include "qv264d_parse.h"

namespace h264d {

// The reader record is the one the context-free parsers export.
using Bitstream = QV264D_BITSTREAM;

// Pointer to the first start code (its first zero byte) or null; offset and length 3 or 4.
// Not found: offset size - 3, length 0.
const uint8_t *FindNalStartCode(const uint8_t *buf, int32_t size, int32_t *offset, int32_t *startCodeLength);
uint32_t PVAVCDecGetNALType(const uint8_t *nal, int32_t length, int32_t *nalType, int32_t *nalRefIdc);
int32_t EbspToRbspCheck(const uint8_t *bytes, int32_t length);
int32_t EbspToRbsp(uint8_t *bytes, int32_t *length);

void BsInit(Bitstream *bs, uint8_t *bytes, int32_t length);
void BsFillCache(Bitstream *bs);
inline uint32_t BsReadNbits(Bitstream *bs, int32_t n, uint32_t *value);
inline uint32_t BsShowBits(Bitstream *bs, int32_t n, uint32_t *value);
inline uint32_t BsRead1Bits(Bitstream *bs, uint32_t *value);
// Mode 1 is the CABAC alignment (cabac_alignment_one_bit); both modes skip the same bits.
void BsByteAlign(Bitstream *bs, int32_t mode);
int32_t MoreRbspData(Bitstream *bs);
void DecodeRbspTrailingBits(Bitstream *bs);

// ue(v) with codes of up to 15 leading zeros (more are read as 15).
inline uint32_t UeV(Bitstream *bs, uint32_t *value);
inline int32_t SeV(Bitstream *bs);
uint32_t TeV(Bitstream *bs, uint32_t *value, uint32_t maximum);
// Exp-Golomb code of up to 31 leading zeros: the zero count and the info bits.
uint32_t GetEgBitString32Bit(Bitstream *bs, int32_t *length, uint32_t *bits);
uint32_t SeV32Bit(Bitstream *bs, int32_t *value);
// ue(v) over 32-bit codes: 2^length - 1 + bits.
uint32_t UeV32Bit(Bitstream *bs, uint32_t *value);

// The readers every parser calls per field are inline: they refill only when the cache runs
// short.
namespace bitread {

inline uint32_t Top(uint32_t cache, int32_t n)
{
    return n == 0 ? 0u : cache >> (32 - n);
}

// Consumes n bits the cache holds, or stops at the end of the RBSP when they run past it.
inline uint32_t Consume(Bitstream *bs, int32_t n)
{
    bs->uiCache = n >= 32 ? 0u : bs->uiCache << n;
    bs->iCacheBits -= n;
    bs->iConsumedBits += n;
    if (bs->iCacheBits < 0) {
        bs->iConsumedBits += bs->iCacheBits;
        bs->iCacheBits = 0;
        return IQV264D_ERR_SYNTAX;
    }
    return IQV264D_OK;
}

}  // namespace bitread

inline uint32_t BsReadNbits(Bitstream *bs, int32_t n, uint32_t *value)
{
    if (bs->iCacheBits < n) {
        BsFillCache(bs);
    }
    *value = bitread::Top(bs->uiCache, n);
    return bitread::Consume(bs, n);
}

inline uint32_t BsShowBits(Bitstream *bs, int32_t n, uint32_t *value)
{
    if (bs->iCacheBits < n) {
        BsFillCache(bs);
    }
    *value = bitread::Top(bs->uiCache, n);
    return *value;
}

inline uint32_t BsRead1Bits(Bitstream *bs, uint32_t *value)
{
    if (bs->iCacheBits == 0) {
        BsFillCache(bs);
    }
    *value = bs->uiCache >> 31;
    return bitread::Consume(bs, 1);
}

// Moves the reader to bit `pos` of the RBSP, at least four bytes before its end, as if the bits
// before it had been read: the cache then holds the rest of that word, the reserve nothing.
inline void BsSeekBits(Bitstream *bs, int32_t pos)
{
    const int32_t byte = pos >> 3, skip = pos & 7;
    uint32_t word = 0;
    std::memcpy(&word, bs->pData + byte, sizeof word);
    bs->uiCache = __builtin_bswap32(word) << skip;
    bs->iCacheBits = 32 - skip;
    bs->uiReserve = 0;
    bs->iReserveBits = 0;
    bs->iNextByte = byte + 4;
    bs->iConsumedBits = pos;
}

// Codes of 16 or more leading zeros are read as if they had 15.
inline uint32_t UeV(Bitstream *bs, uint32_t *value)
{
    if (bs->iCacheBits < 16) {
        BsFillCache(bs);
    }
    const uint32_t peek = bs->uiCache >> 16;
    if (peek & 0x8000) {
        *value = 0;
        return bitread::Consume(bs, 1);
    }
    int32_t zeros = peek == 0 ? 15 : __builtin_clz(peek) - 16;
    if (zeros > 15) {
        zeros = 15;
    }
    uint32_t code = 0;
    const uint32_t status = BsReadNbits(bs, 2 * zeros + 1, &code);
    *value = code - 1;
    return status;
}

inline int32_t SeV(Bitstream *bs)
{
    uint32_t k = 0;
    UeV(bs, &k);
    const int64_t wide = k;
    return static_cast<int32_t>((k & 1) ? (wide + 1) / 2 : -(wide / 2));
}

}  // namespace h264d

#endif
