// The macroblock layer of the H.263 analyser: for a GOB too large for one payload, the walk over
// its macroblocks with the variable-length codes of ITU-T H.263 (MCBPC, CBPY, MVD and TCOEF)
// records where each macroblock ends, so that the packer can cut the GOB between macroblocks.
// Every read is bounded by the picture's length: a code that slips never reads past it.
#include <cstring>

#include "h263_processor.h"
#include "jbxv_stmproc_internal.h"

namespace {

// Finds the bit position at which each macroblock of a GOB ends, by stepping over its
// variable-length codes without decoding the picture. CheckMB is the entry: it validates the
// request and calls FindMBs, which locates the first macroblock, lets WrapMacroData walk the GOB
// and has CheckNextGobAndPic confirm that the walk ended where the GOB does. The Seek functions
// share one reader, m_walkData, m_bitPos and m_endBit, which FindMBs must set first. Each GOB is
// walked from its own header, so GOBs need no particular order. Code values in the tables are
// right-aligned in len bits.
struct Vlc {
    uint16_t code;
    uint8_t len;
};

// MCBPC of I pictures: types 3 (INTRA) and 4 (INTRA+Q), chroma pattern 0..3, then stuffing.
const Vlc kMcbpcIntra[9] = {{1, 1}, {1, 3}, {2, 3}, {3, 3}, {1, 4}, {1, 6}, {2, 6}, {3, 6}, {1, 9}};
// MCBPC of P pictures by type (0 INTER .. 5 INTER4V+Q) and chroma pattern; stuffing apart.
const Vlc kMcbpcInter[6][4] = {
    {{1, 1}, {3, 4}, {2, 4}, {5, 6}},       // INTER
    {{3, 3}, {7, 7}, {6, 7}, {5, 9}},       // INTER+Q
    {{2, 3}, {5, 7}, {4, 7}, {5, 8}},       // INTER4V
    {{3, 5}, {4, 8}, {3, 8}, {3, 7}},       // INTRA
    {{4, 6}, {4, 9}, {3, 9}, {2, 9}},       // INTRA+Q
    {{2, 11}, {12, 13}, {14, 13}, {15, 13}}  // INTER4V+Q
};
constexpr Vlc kMcbpcStuffing = {1, 9};
// CBPY by the luma pattern of an intra macroblock (an inter one codes its complement).
const Vlc kCbpy[16] = {{3, 4}, {5, 5}, {4, 5}, {9, 4},  {3, 5},  {7, 4}, {2, 6}, {11, 4},
                       {2, 5}, {3, 6}, {5, 4}, {10, 4}, {4, 4}, {8, 4}, {6, 4}, {3, 2}};
// MVD by magnitude 0..32 (half samples); a sign bit follows every code but the first.
const Vlc kMvd[33] = {{1, 1},   {1, 2},   {1, 3},   {1, 4},   {3, 6},   {5, 7},   {4, 7},  {3, 7},  {11, 9},
                      {10, 9},  {9, 9},   {17, 10}, {16, 10}, {15, 10}, {14, 10}, {13, 10}, {12, 10}, {11, 10},
                      {10, 10}, {9, 10},  {8, 10},  {7, 10},  {6, 10},  {5, 10},  {4, 10},  {7, 11},  {6, 11},
                      {5, 11},  {4, 11},  {3, 11},  {2, 11},  {3, 12},  {2, 12}};
// TCOEF: the 58 codes with LAST 0, then the 44 with LAST 1 (a sign bit follows each), then
// ESCAPE, followed by LAST, RUN and LEVEL.
constexpr uint32_t kTcoefLastFrom = 58u;
constexpr uint32_t kTcoefEscape = 102u;
// LAST takes 1 bit, RUN 6 and LEVEL 8.
constexpr uint32_t kEscapeTail = 15u;
const Vlc kTcoef[103] = {
    {0x2, 2},   {0xf, 4},   {0x15, 6},  {0x17, 7},  {0x1f, 8},  {0x25, 9},  {0x24, 9},  {0x21, 10}, {0x20, 10},
    {0x7, 11},  {0x6, 11},  {0x20, 11}, {0x6, 3},   {0x14, 6},  {0x1e, 8},  {0xf, 10},  {0x21, 11}, {0x50, 12},
    {0xe, 4},   {0x1d, 8},  {0xe, 10},  {0x51, 12}, {0xd, 5},   {0x23, 9},  {0xd, 10},  {0xc, 5},   {0x22, 9},
    {0x52, 12}, {0xb, 5},   {0xc, 10},  {0x53, 12}, {0x13, 6},  {0xb, 10},  {0x54, 12}, {0x12, 6},  {0xa, 10},
    {0x11, 6},  {0x9, 10},  {0x10, 6},  {0x8, 10},  {0x16, 7},  {0x55, 12}, {0x15, 7},  {0x14, 7},  {0x1c, 8},
    {0x1b, 8},  {0x21, 9},  {0x20, 9},  {0x1f, 9},  {0x1e, 9},  {0x1d, 9},  {0x1c, 9},  {0x1b, 9},  {0x1a, 9},
    {0x22, 11}, {0x23, 11}, {0x56, 12}, {0x57, 12}, {0x7, 4},   {0x19, 9},  {0x5, 11},  {0xf, 6},   {0x4, 11},
    {0xe, 6},   {0xd, 6},   {0xc, 6},   {0x13, 7},  {0x12, 7},  {0x11, 7},  {0x10, 7},  {0x1a, 8},  {0x19, 8},
    {0x18, 8},  {0x17, 8},  {0x16, 8},  {0x15, 8},  {0x14, 8},  {0x13, 8},  {0x18, 9},  {0x17, 9},  {0x16, 9},
    {0x15, 9},  {0x14, 9},  {0x13, 9},  {0x12, 9},  {0x11, 9},  {0x7, 10},  {0x6, 10},  {0x5, 10},  {0x4, 10},
    {0x24, 11}, {0x25, 11}, {0x26, 11}, {0x27, 11}, {0x58, 12}, {0x59, 12}, {0x5a, 12}, {0x5b, 12}, {0x5c, 12},
    {0x5d, 12}, {0x5e, 12}, {0x5f, 12}, {0x3, 7}};

// The type values are the row numbers of kMcbpcInter, so a row found there is used directly as the
// type.
constexpr uint32_t kTypeInterQ = 1u;
constexpr uint32_t kTypeInter4v = 2u;
constexpr uint32_t kTypeIntra = 3u;
constexpr uint32_t kTypeIntraQ = 4u;
constexpr uint32_t kTypeInter4vQ = 5u;
// Start code 22, temporal reference 8, PTYPE 13, PQUANT 5, CPM 1 and PEI 1 bits. With CPM set, two
// more bits lie before PEI.
constexpr uint32_t kPictureHeaderBits = 50u;
// Start code 17, group number 5 and frame id 2 bits; the optional two-bit sub-bitstream field and
// the five-bit quantiser follow.
constexpr uint32_t kGobHeaderToQuant = 24u;

}  // namespace

// The H.263 code tables as stored here, for their checks.
const void *H263VlcTablesForCheck(uint32_t which, uint32_t *count)
{
    switch (which) {
    case 0: *count = 9u; return kMcbpcIntra;
    case 1: *count = 24u; return kMcbpcInter;
    case 2: *count = 16u; return kCbpy;
    case 3: *count = 33u; return kMvd;
    default: *count = 103u; return kTcoef;
    }
}

// Reads n bits, highest first, without moving the reader. Bits past the end read as 0, so a code
// may seem to match there; the Skip that follows every match then fails. With byte 0xB4
// (10110100), position 2 and n = 3, the result is 110, or 6.
uint32_t H263StreamProcessor::Peek(uint32_t n) const
{
    uint32_t v = 0u;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t at = m_bitPos + i;
        const uint32_t bit = at < m_endBit ? (m_walkData[at / 8u] >> (7u - at % 8u)) & 1u : 0u;
        v = (v << 1) | bit;
    }
    return v;
}

bool H263StreamProcessor::Skip(uint32_t n)
{
    // Comparing with what is left, rather than adding first, keeps a large n from wrapping the
    // position. On failure the reader is parked at the end.
    if (n > m_endBit - m_bitPos) {
        m_bitPos = m_endBit;
        return false;
    }
    m_bitPos += n;
    return true;
}

bool H263StreamProcessor::SeekCodedBlockPatternChrom(uint32_t *mbType, uint32_t *cbpc, bool *stuffing)
{
    *stuffing = false;
    // For stuffing, mbType and cbpc are left untouched, so the caller must look at the flag before
    // using them.
    if (Peek(kMcbpcStuffing.len) == kMcbpcStuffing.code) {
        *stuffing = true;
        return Skip(kMcbpcStuffing.len);
    }
    if (m_picCodingType == 0u) {
        // The ninth entry is the stuffing code, already handled. The index holds both results:
        // entry 5 is INTRA+Q (5 is not below 4) with chroma pattern 1.
        for (uint32_t i = 0; i < 8u; ++i) {
            if (Peek(kMcbpcIntra[i].len) == kMcbpcIntra[i].code) {
                *mbType = i < 4u ? kTypeIntra : kTypeIntraQ;
                *cbpc = i % 4u;
                return Skip(kMcbpcIntra[i].len);
            }
        }
        return false;
    }
    for (uint32_t t = 0; t < 6u; ++t) {
        for (uint32_t c = 0; c < 4u; ++c) {
            if (Peek(kMcbpcInter[t][c].len) == kMcbpcInter[t][c].code) {
                *mbType = t;
                *cbpc = c;
                return Skip(kMcbpcInter[t][c].len);
            }
        }
    }
    return false;
}

// Returns the pattern as an intra macroblock means it; WrapMacroData complements it for inter
// ones. The bits 11 match entry 15, which is four coded luma blocks for intra and none for inter.
bool H263StreamProcessor::SeekCodedBlockPatternLum(uint32_t *cbpy)
{
    for (uint32_t i = 0; i < 16u; ++i) {
        if (Peek(kCbpy[i].len) == kCbpy[i].code) {
            *cbpy = i;
            return Skip(kCbpy[i].len);
        }
    }
    return false;
}

// Gives the coded difference in half samples, with no predictor added. The bits 000011 match entry
// 4, and a following 1 makes it -4, two whole samples.
bool H263StreamProcessor::SeekMotionVecData(int8_t *value)
{
    for (uint32_t i = 0; i < 33u; ++i) {
        if (Peek(kMvd[i].len) != kMvd[i].code) {
            continue;
        }
        if (!Skip(kMvd[i].len)) {
            return false;
        }
        if (i == 0u) {
            *value = 0;
            return true;
        }
        const bool negative = Peek(1u) != 0u;
        // 32 half samples wraps to -32 either way.
        *value = static_cast<int8_t>(i == 32u ? -32 : (negative ? -static_cast<int>(i) : static_cast<int>(i)));
        return Skip(1u);
    }
    return false;
}

// Steps over one coefficient and reports only whether it ends the block; run and level are not
// needed to find boundaries. The bits 0111 match entry 58, the first with LAST 1, so with the sign
// bit the block ends after five bits.
bool H263StreamProcessor::SeekTransCoefficient(bool *last)
{
    for (uint32_t i = 0; i <= kTcoefEscape; ++i) {
        if (Peek(kTcoef[i].len) != kTcoef[i].code) {
            continue;
        }
        if (!Skip(kTcoef[i].len)) {
            return false;
        }
        // LAST is the first bit of the escape tail: it is peeked at, then skipped together with
        // the rest.
        if (i == kTcoefEscape) {
            *last = Peek(1u) != 0u;
            return Skip(kEscapeTail);
        }
        *last = i >= kTcoefLastFrom;
        return Skip(1u);  // sign
    }
    return false;
}

// Steps over one 8x8 block. An intra block has its eight-bit DC value even when its pattern bit is
// 0, so callers must visit uncoded blocks too.
bool H263StreamProcessor::GetCoefficient(bool intra, bool coded)
{
    if (intra && !Skip(8u)) {  // INTRADC
        return false;
    }
    if (!coded) {
        return true;
    }
    bool last = false;
    // Every coefficient uses up at least three bits, so broken data runs into the end and fails
    // instead of looping on.
    while (!last) {
        if (!SeekTransCoefficient(&last)) {
            SP_TRACE(JBXV_TRACE_WARN, "SeekTransCoefficient Failed");
            return false;
        }
    }
    return true;
}

// Walks count macroblocks from baseBit and stores each one's end, which is also where the next
// begins. On failure the entries written so far remain; CheckMB deals with that.
bool H263StreamProcessor::WrapMacroData(const uint8_t *, uint32_t firstMb, uint32_t count, uint32_t baseBit,
                                        uint32_t)
{
    m_bitPos = baseBit;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t mb = firstMb + k;
        // Preset to zero because skipped and intra macroblocks carry no vector.
        m_mbMvdX[mb] = 0;
        m_mbMvdY[mb] = 0;
        if (m_picCodingType == 1u) {
            const bool notCoded = Peek(1u) != 0u;
            if (!Skip(1u)) {
                SP_TRACE(JBXV_TRACE_WARN, "size == -1");
                return false;
            }
            // In a P picture a skipped macroblock is this single bit, yet its end is recorded so
            // that a cut can fall there too.
            if (notCoded) {
                m_mbBitOffsets[mb] = m_bitPos;
                continue;
            }
        }
        uint32_t type = 0u;
        uint32_t cbpc = 0u;
        bool stuffing = false;
        if (!SeekCodedBlockPatternChrom(&type, &cbpc, &stuffing)) {
            SP_TRACE(JBXV_TRACE_WARN, "SeekCodedBlockPatternChrom Failed");
            return false;
        }
        if (stuffing) {
            // At k = 0 this wraps to the largest value and the loop's increment brings it back to
            // 0, which is well defined for unsigned. The skipped code becomes part of the next
            // macroblock's span, and in a P picture the coded bit is read again.
            --k;  // no macroblock: the next code starts it
            continue;
        }
        uint32_t cbpy = 0u;
        if (!SeekCodedBlockPatternLum(&cbpy)) {
            SP_TRACE(JBXV_TRACE_WARN, "SeekCodedBlockPatternLum Failed");
            return false;
        }
        const bool intra = type == kTypeIntra || type == kTypeIntraQ;
        if (!intra) {
            cbpy = 15u - cbpy;
        }
        // The +Q types carry a two-bit quantiser change between CBPY and the vectors; missing it
        // would shift every later code.
        if ((type == kTypeInterQ || type == kTypeIntraQ || type == kTypeInter4vQ) && !Skip(2u)) {
            SP_TRACE(JBXV_TRACE_WARN, "size == -1");
            return false;
        }
        if (m_picCodingType == 1u && !intra) {
            // One vector, or four for the four-vector types.
            const uint32_t pairs = type == kTypeInter4v || type == kTypeInter4vQ ? 4u : 1u;
            for (uint32_t v = 0; v < pairs; ++v) {
                int8_t x = 0;
                int8_t y = 0;
                if (!SeekMotionVecData(&x) || !SeekMotionVecData(&y)) {
                    SP_TRACE(JBXV_TRACE_WARN, "SeekMotionVecData Failed");
                    return false;
                }
                // All four vectors must be read to keep the position right, but only the first is
                // kept.
                if (v == 0u) {
                    m_mbMvdX[mb] = x;
                    m_mbMvdY[mb] = y;
                }
            }
        }
        // Four luma bits, then two chroma bits, tested from the top in block order. Luma 8 and
        // chroma 1 give 33 (100001): blocks 0 and 5 are coded.
        const uint32_t cbp = (cbpy << 2) | cbpc;
        for (uint32_t b = 0; b < 6u; ++b) {
            if (!GetCoefficient(intra, ((cbp >> (5u - b)) & 1u) != 0u)) {
                return false;
            }
        }
        m_mbBitOffsets[mb] = m_bitPos;
    }
    return true;
}

// Guards against a walk that slipped but still found matching codes: it must stop close to a
// boundary known from elsewhere.
bool H263StreamProcessor::CheckNextGobAndPic(const uint8_t *, uint32_t gob, uint32_t lastMb, uint32_t length)
{
    const uint32_t pos = m_bitPos;
    if (gob + 1u < m_countOfGobs) {
        // The next GOB's start code at the reader, or after up to seven stuffing zeros.
        const uint32_t next = m_gobBufferArr[gob + 1u] * 8u + m_gobStartBit[gob + 1u];
        if (pos > next || next - pos >= 8u) {
            SP_TRACE(JBXV_TRACE_WARN, "FindMBs Failed, numOfGOB:%u > m_countOfGobs:%u - 1", gob, m_countOfGobs);
            return false;
        }
        // Moves the last macroblock's end to the start code, so the stuffing belongs to it: a walk
        // ending at 995 before a start code at 1000 stores 1000.
        m_mbBitOffsets[lastMb] = next;
        return true;
    }
    const uint32_t end = length * 8u;
    // The last GOB ends the picture, at most some stuffing and three bytes before its end.
    if (pos > end || end - pos >= 32u) {
        SP_TRACE(JBXV_TRACE_WARN, "FindMBs Failed");
        return false;
    }
    m_mbBitOffsets[lastMb] = end;
    return true;
}

// Computes where the macroblock data starts, after the picture or GOB header, and keeps it in
// m_gobDataBit. Needs at least one macroblock in the GOB, which CheckMB ensures, as the last index
// is first plus count minus 1.
bool H263StreamProcessor::FindMBs(const uint8_t *data, uint32_t gob, uint32_t length)
{
    m_walkData = data;
    m_endBit = length * 8u;
    uint32_t base = 0u;
    if (gob == 0u) {
        base = kPictureHeaderBits + (m_cpm != 0u ? 2u : 0u);
        // PEI announces a PSUPP byte (and another PEI) each time it is set.
        m_bitPos = base - 1u;
        // The reader stands on PEI, one bit before base. One set flag moves base from 50 to 59 and
        // the reader from 49 to 58, the next PEI. At most two extra bytes are followed.
        for (uint32_t n = 0; n < 2u && Peek(1u) != 0u; ++n) {
            base += 9u;
            m_bitPos += 9u;
        }
    } else {
        // A GOB starting at byte 300, bit 0, without CPM has its data at 2400+24+5 = 2429.
        base = m_gobBufferArr[gob] * 8u + m_gobStartBit[gob] + kGobHeaderToQuant + (m_cpm != 0u ? 2u : 0u) + 5u;
    }
    m_gobDataBit[gob] = base;
    const int32_t first = GetMbOffset(gob);
    if (first < 0 || !WrapMacroData(data, static_cast<uint32_t>(first), m_mbsPerGob[gob], base, length)) {
        return false;
    }
    return CheckNextGobAndPic(data, gob, static_cast<uint32_t>(first) + m_mbsPerGob[gob] - 1u, length);
}

// Returns 0 on success and 1 on failure, the reverse of the bool helpers. The result is left in
// m_mbBitOffsets.
uint32_t H263StreamProcessor::CheckMB(const uint8_t *data, uint32_t length, uint32_t gob)
{
    if (data == nullptr || gob >= m_countOfGobs) {
        SP_TRACE(JBXV_TRACE_WARN, "H263GetMbBuffer failed, !encBuffer || countOfGOB:%u > m_countOfGobs:%u", gob,
                 m_countOfGobs);
        return 1u;
    }
    if (m_mbBitOffsets == nullptr || m_mbCountOfFormat == 0u) {
        SP_TRACE(JBXV_TRACE_WARN, "VerifyAndAllocateMB failed");
        return 1u;
    }
    // The entry after the last GOB holds the picture's length, so a mismatch means the GOB
    // positions belong to other data.
    if (length != m_gobBufferArr[m_countOfGobs]) {
        SP_TRACE(JBXV_TRACE_WARN, "H263GetMbBuffer failed, m_mbBufferSize:%u != m_gobBufferArr[m_countOfGobs]:%u",
                 length, m_gobBufferArr[m_countOfGobs]);
        return 1u;
    }
    const int32_t first = GetMbOffset(gob);
    // Keeps every index WrapMacroData writes to below m_mbCountOfFormat.
    if (first < 0 || static_cast<uint32_t>(first) + m_mbsPerGob[gob] > m_mbCountOfFormat ||
        m_mbsPerGob[gob] == 0u) {
        SP_TRACE(JBXV_TRACE_WARN, "countOfGOB %u offset %d is out of range 0-%u", gob, first, m_mbCountOfFormat);
        return 1u;
    }
    // A walked macroblock ends after a header and so never at bit 0, which makes a non-zero entry
    // the sign that this GOB is already done.
    if (m_mbBitOffsets[first] != 0u) {
        return 0u;
    }
    if (!FindMBs(data, gob, length)) {
        SP_TRACE(JBXV_TRACE_WARN, "FindMBs failed, countOfGOB:%u, m_mbBufferSize:%u", gob, length);
        // A failed walk may have filled the first entry, which the test above would take for a
        // finished GOB on the next call.
        ClearParams();
        return 1u;
    }
    return 0u;
}
