/*
 * Finds NAL units in a byte buffer, strips their emulation prevention bytes and reads bits and
 * Exp-Golomb codes from the result. BsInit must come first: it unescapes the payload in place and
 * empties the two-word window, cache and reserve, that the readers share. Bits sit left-aligned in
 * both words, and BsFillCache tops the cache up from the reserve before it loads more bytes. The
 * 32-bit Exp-Golomb readers build on one another, signed on unsigned on raw prefix and suffix, and
 * hand a failed status up unchanged.
 */
#include "syntax/h264d_bitstream.h"

#include <cstring>

#include "iqv264d.h"

namespace h264d {

namespace {

// Shifts where a count of 32 empties the word instead of being undefined.
inline uint32_t Shl(uint32_t v, int32_t n)
{
    return n >= 32 ? 0u : v << n;
}

inline uint32_t Shr(uint32_t v, int32_t n)
{
    return n >= 32 ? 0u : v >> n;
}

}  // namespace

const uint8_t *FindNalStartCode(const uint8_t *buf, int32_t size, int32_t *offset, int32_t *startCodeLength)
{
    *startCodeLength = 0;
    if (size < 3) {
        *offset = 0;
        return nullptr;
    }
    if (size == 4) {
        if (buf[0] == 0 && buf[1] == 0 && buf[2] == 1) {
            *offset = 0;
            *startCodeLength = 3;
            return buf;
        }
        *offset = size - 3;
        return nullptr;
    }
    // Each pass looks at four bytes, so the loop ends at size - 4. Testing the four-byte form
    // first reports 00 00 00 01 at its leading zero with length 4, not one byte later with length
    // 3.
    for (int32_t i = 0; i <= size - 4; i++) {
        if (buf[i] == 0 && buf[i + 1] == 0) {
            if (buf[i + 2] == 0 && buf[i + 3] == 1) {
                *offset = i;
                *startCodeLength = 4;
                return buf + i;
            }
            if (buf[i + 2] == 1) {
                *offset = i;
                *startCodeLength = 3;
                return buf + i;
            }
        }
    }
    // The loop never starts a match at the last three bytes, so a three-byte code there is tested
    // separately. If that fails too, the offset stays on those bytes, which may be the beginning
    // of a code continued in later data.
    const int32_t last = size - 3;
    *offset = last;
    if (buf[last] == 0 && buf[last + 1] == 0 && buf[last + 2] == 1) {
        *startCodeLength = 3;
        return buf + last;
    }
    return nullptr;
}

// A header byte of 0x67 gives nalRefIdc 3 and nalType 7; the top bit is ignored. With no bytes,
// both outputs are left untouched.
uint32_t PVAVCDecGetNALType(const uint8_t *nal, int32_t length, int32_t *nalType, int32_t *nalRefIdc)
{
    if (length <= 0) {
        return IQV264D_ERR_NAL;
    }
    *nalRefIdc = (nal[0] >> 5) & 3;
    *nalType = nal[0] & 0x1F;
    return IQV264D_OK;
}

namespace {

// The index of the first emulation prevention byte (a 0x03 after exactly two zero bytes), or -1.
// It is looked for among the 0x03 bytes with memchr rather than byte by byte: every slice is
// checked before it is decoded, and most hold none.
int32_t FirstEmulationPrevention(const uint8_t *bytes, int32_t n)
{
    // A match needs two bytes before it, so the search cannot begin earlier than index 2.
    int32_t at = 2;
    while (at < n) {
        const void *hit = std::memchr(bytes + at, 0x03, static_cast<size_t>(n - at));
        if (hit == nullptr) {
            return -1;
        }
        at = static_cast<int32_t>(static_cast<const uint8_t *>(hit) - bytes);
        // The at < 3 test keeps the look-back from reading before the buffer.
        if (bytes[at - 1] == 0 && bytes[at - 2] == 0 && (at < 3 || bytes[at - 3] != 0)) {
            return at;
        }
        at++;
    }
    return -1;
}

}  // namespace

int32_t EbspToRbspCheck(const uint8_t *bytes, int32_t length)
{
    return FirstEmulationPrevention(bytes, length) >= 0 ? 1 : 0;
}

// Compacts the buffer in place and returns the new length, also stored through the pointer. For
// example, 00 00 03 01 becomes 00 00 01 with length 3.
int32_t EbspToRbsp(uint8_t *bytes, int32_t *length)
{
    // Up to the first emulation prevention byte nothing moves; the byte loop starts there.
    const int32_t first = FirstEmulationPrevention(bytes, *length);
    if (first < 0) {
        return *length;
    }
    // The byte at first follows exactly two zeros, so the count starts at 2 and the first pass
    // drops that byte.
    int32_t zeros = 2;
    int32_t out = first;
    for (int32_t i = first; i < *length; i++) {
        if (zeros == 2 && bytes[i] == 0x03) {
            zeros = 0;
            continue;
        }
        bytes[out++] = bytes[i];
        zeros = bytes[i] == 0 ? zeros + 1 : 0;
    }
    *length = out;
    return out;
}

// The reader keeps the pointer, so the buffer must outlive it. The bytes are rewritten here, and a
// second call on the same data could remove a genuine 03.
void BsInit(Bitstream *bs, uint8_t *bytes, int32_t length)
{
    if (length < 0) {
        length = 0;
    }
    EbspToRbsp(bytes, &length);
    bs->pData = bytes;
    bs->iRbspLength = length;
    bs->iEndIndex = length;
    bs->iNextByte = 0;
    bs->uiCache = 0;
    bs->uiReserve = 0;
    bs->iCacheBits = 0;
    bs->iReserveBits = 0;
    bs->iConsumedBits = 0;
}

void BsFillCache(Bitstream *bs)
{
    // The reserve's top bits go directly below the valid cache bits. With 20 cached and 16
    // reserved, 12 move up and 4 stay, and no byte is loaded.
    bs->uiCache |= Shr(bs->uiReserve, bs->iCacheBits);
    bs->uiReserve = Shl(bs->uiReserve, 32 - bs->iCacheBits);
    bs->iCacheBits += bs->iReserveBits;
    if (bs->iCacheBits >= 32) {
        bs->iReserveBits = bs->iCacheBits - 32;
        bs->iCacheBits = 32;
        return;
    }
    bs->iReserveBits = 0;
    const int32_t left = bs->iEndIndex - bs->iNextByte;
    if (left <= 0) {
        return;
    }
    const uint8_t *p = bs->pData + bs->iNextByte;
    // Near the end fewer than four bytes may remain; they fill the word from the top and the rest
    // stays zero.
    const int32_t take = left >= 4 ? 4 : left;
    uint32_t word = 0;
    for (int32_t i = 0; i < take; i++) {
        word |= static_cast<uint32_t>(p[i]) << (24 - 8 * i);
    }
    bs->iNextByte += take;
    const int32_t had = bs->iCacheBits;
    bs->uiCache |= Shr(word, had);
    // Keeps what did not fit. With 20 bits cached and four bytes loaded, 12 bits complete the
    // cache and 20 wait in the reserve.
    bs->uiReserve = Shl(word, 32 - had);
    const int32_t total = had + 8 * take;
    if (total <= 32) {
        bs->iCacheBits = total;
        bs->iReserveBits = 0;
    } else {
        bs->iCacheBits = 32;
        bs->iReserveBits = total - 32;
    }
}




// The skipped bits are consumed like a read (refilling first), so the reader stays in step
// with the RBSP whatever the cache held. In CABAC mode (1) the skipped bits are
// cabac_alignment_one_bit; nothing is written into the cache, whose free low bits must stay
// zero for the next refill.
void BsByteAlign(Bitstream *bs, int32_t mode)
{
    (void)mode;
    // After 13 consumed bits, 3 are skipped; the outer mask turns 8 into 0 when already aligned.
    const int32_t d = (8 - (bs->iConsumedBits & 7)) & 7;
    if (d == 0) {
        return;
    }
    if (bs->iCacheBits < d) {
        BsFillCache(bs);
    }
    bitread::Consume(bs, d);
}

int32_t MoreRbspData(Bitstream *bs)
{
    // Entry t is a stop bit followed by t - 1 zeros, read as a number: three bits left must be
    // 100, which is 4.
    static const uint32_t kStopPattern[9] = {0, 1, 2, 4, 8, 16, 32, 64, 128};
    const int32_t r = bs->iRbspLength - bs->iNextByte;
    if (r > 1) {
        return 1;
    }
    // Counts all unread bits: bytes not yet loaded plus both words. More than 8 cannot be just a
    // stop bit and its padding.
    const int32_t t = 8 * r + bs->iReserveBits + bs->iCacheBits;
    if (t > 8) {
        return 1;
    }
    if (t < 0) {
        return 0;
    }
    if (bs->iCacheBits < t) {
        BsFillCache(bs);
    }
    return bitread::Top(bs->uiCache, t) == kStopPattern[t] ? 0 : 1;
}

// When the stop bit is the last of its byte, the alignment skips nothing.
void DecodeRbspTrailingBits(Bitstream *bs)
{
    uint32_t bit = 0;
    BsRead1Bits(bs, &bit);
    BsByteAlign(bs, 0);
}



uint32_t TeV(Bitstream *bs, uint32_t *value, uint32_t maximum)
{
    // With only two possible values the code is a single inverted bit: 1 means 0 and 0 means 1.
    if (maximum < 2) {
        uint32_t bit = 0;
        BsRead1Bits(bs, &bit);
        *value = 1 - bit;
        return IQV264D_OK;
    }
    UeV(bs, value);
    return IQV264D_OK;
}

uint32_t GetEgBitString32Bit(Bitstream *bs, int32_t *length, uint32_t *bits)
{
    int32_t zeros = 0;
    for (;;) {
        uint32_t bit = 0;
        if (BsRead1Bits(bs, &bit) != IQV264D_OK) {
            return IQV264D_ERR_SYNTAX;
        }
        if (bit) {
            break;
        }
        // At most 31 leading zeros are accepted, which keeps every value UeV32Bit forms within 32
        // bits.
        if (++zeros == 32) {
            return IQV264D_ERR_SYNTAX;
        }
    }
    *length = zeros;
    *bits = 0;
    if (zeros == 0) {
        return IQV264D_OK;
    }
    if (zeros > 16) {
        uint32_t high = 0, low = 0;
        if (BsReadNbits(bs, zeros - 16, &high) != IQV264D_OK || BsReadNbits(bs, 16, &low) != IQV264D_OK) {
            return IQV264D_ERR_SYNTAX;
        }
        *bits = (high << 16) | low;
        return IQV264D_OK;
    }
    return BsReadNbits(bs, zeros, bits) == IQV264D_OK ? IQV264D_OK : IQV264D_ERR_SYNTAX;
}

// The value is 2^length - 1 + bits: 00101 has two leading zeros and suffix 1, giving 4.
uint32_t UeV32Bit(Bitstream *bs, uint32_t *value)
{
    int32_t length = 0;
    uint32_t bits = 0;
    const uint32_t status = GetEgBitString32Bit(bs, &length, &bits);
    if (status != IQV264D_OK) {
        return status;
    }
    *value = static_cast<uint32_t>((uint64_t{1} << length) - 1 + bits);
    return IQV264D_OK;
}

uint32_t SeV32Bit(Bitstream *bs, int32_t *value)
{
    uint32_t k = 0;
    const uint32_t status = UeV32Bit(bs, &k);
    if (status != IQV264D_OK) {
        return status;
    }
    // Odd codes are positive and even ones negative or zero, so 3 gives 2 and 4 gives -2. The
    // 64-bit copy lets the negation work on a signed value.
    const int64_t wide = k;
    *value = static_cast<int32_t>((k & 1) ? (wide + 1) / 2 : -(wide / 2));
    return IQV264D_OK;
}

}  // namespace h264d
