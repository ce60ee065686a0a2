// The bit reader over one NAL unit's RBSP, the start-code search, emulation-prevention removal
// and the Exp-Golomb codes. A read never touches a byte beyond the RBSP: past its end reads
// fail with 0xF020400B.
#ifndef H264D_BITSTREAM_H
#define H264D_BITSTREAM_H

#include <cstdint>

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
uint32_t BsReadNbits(Bitstream *bs, int32_t n, uint32_t *value);
uint32_t BsShowBits(Bitstream *bs, int32_t n, uint32_t *value);
uint32_t BsRead1Bits(Bitstream *bs, uint32_t *value);
// Mode 1 is the CABAC alignment (cabac_alignment_one_bit); both modes skip the same bits.
void BsByteAlign(Bitstream *bs, int32_t mode);
int32_t MoreRbspData(Bitstream *bs);
void DecodeRbspTrailingBits(Bitstream *bs);

// ue(v) with codes of up to 15 leading zeros (more are read as 15).
uint32_t UeV(Bitstream *bs, uint32_t *value);
int32_t SeV(Bitstream *bs);
uint32_t TeV(Bitstream *bs, uint32_t *value, uint32_t maximum);
// Exp-Golomb code of up to 31 leading zeros: the zero count and the info bits.
uint32_t GetEgBitString32Bit(Bitstream *bs, int32_t *length, uint32_t *bits);
uint32_t SeV32Bit(Bitstream *bs, int32_t *value);
// ue(v) over 32-bit codes: 2^length - 1 + bits.
uint32_t UeV32Bit(Bitstream *bs, uint32_t *value);

}  // namespace h264d

#endif
