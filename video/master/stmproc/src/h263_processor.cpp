// The picture layer of the H.263 analyser: the picture header, the search for GOB start codes
// at any bit alignment, and the macroblock count of each GOB from the GN steps.
#include "h263_processor.h"

#include <cstring>
#include <new>

#include "jbxv_stmproc_internal.h"

namespace {

// Macroblocks per picture and per GOB of source formats 1 (sub-QCIF) to 5 (16CIF).
const uint16_t kMbsOfFormat[5] = {48u, 99u, 396u, 1584u, 6336u};
// Indexed by source format minus one, like the table above. This is the macroblock count that one
// step of GN stands for, so format 3 has 396 / 22 = 18 steps.
const uint16_t kMbsPerGob[5] = {8u, 11u, 22u, 88u, 352u};
constexpr uint32_t kMinPicture = 8u;

// `n` bits (at most 24) from bit `pos` of the data, zeros past its end.
uint32_t Bits(const uint8_t *d, uint32_t len, uint32_t pos, uint32_t n)
{
    // Bits are taken one at a time, the high bit of each byte first, so a field may straddle bytes
    // at any alignment. Eight bits from bit 4 of 0x12 0x34 give 0x23.
    uint32_t v = 0u;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t at = pos + i;
        const uint32_t bit = at / 8u < len ? (d[at / 8u] >> (7u - at % 8u)) & 1u : 0u;
        v = (v << 1) | bit;
    }
    return v;
}

}  // namespace

H263StreamProcessor::~H263StreamProcessor()
{
    delete[] m_mbBuffer;
}

// Must succeed before a picture is analysed, since UpdateMbBuffer refuses to work without the
// buffer. A repeated call keeps the buffer already held and only clears the state.
uint32_t H263StreamProcessor::InitH263Params()
{
    if (m_mbBuffer == nullptr) {
        m_mbBuffer = new (std::nothrow) uint8_t[kH263MbBufferSize];
    }
    if (m_mbBuffer == nullptr) {
        return 1u;
    }
    m_mbBufferSize = kH263MbBufferSize;
    ClearParams();
    return 0u;
}

// The zero GOB count left here is what makes the next CheckEncInfo analyse afresh. The buffer
// itself and m_largestMbCount survive.
void H263StreamProcessor::ClearParams()
{
    m_bitPos = 0u;
    std::memset(m_lookAhead, 0, sizeof m_lookAhead);
    m_mbCountOfFormat = 0u;
    m_cpm = 0u;
    m_picCodingType = 0u;
    m_srcFormat = 0u;
    m_picFlags = 0u;
    m_pquant = 0u;
    m_countOfGobs = 0u;
    std::memset(m_mbsPerGob, 0, sizeof m_mbsPerGob);
    std::memset(m_gobBufferArr, 0, sizeof m_gobBufferArr);
    std::memset(m_gobNumber, 0, sizeof m_gobNumber);
    std::memset(m_gobStartBit, 0, sizeof m_gobStartBit);
    std::memset(m_gquant, 0, sizeof m_gquant);
    if (m_mbBuffer != nullptr) {
        std::memset(m_mbBuffer, 0, m_mbBufferSize);
    }
}

uint32_t H263StreamProcessor::CheckEncInfo(const uint8_t *data, uint32_t length)
{
    if (data == nullptr || length < kMinPicture) {
        SP_TRACE(JBXV_TRACE_WARN, "!encBuffer || m_mbBufferSize: %u < 8", length);
        return 1u;
    }
    // An earlier analysis is recognised by its length alone, not by the bytes. A new picture of
    // the same length would get the old GOB table unless ClearParams runs first, as the packer's
    // Analyse does.
    const bool analysed = m_countOfGobs != 0u && m_countOfGobs <= MAX_NUMBER_OF_H263_GOB &&
                          m_gobBufferArr[m_countOfGobs] == length;
    if (analysed) {
        return 0u;
    }
    if (InitH263Info(data, length) != 0u) {
        SP_TRACE(JBXV_TRACE_WARN, "InitH263Info failed, m_mbBufferSize:%u", length);
        return 1u;
    }
    return 0u;
}

uint32_t H263StreamProcessor::InitH263Info(const uint8_t *d, uint32_t length)
{
    ClearParams();
    // The picture start code is 22 bits, so only the top six bits of the third byte are fixed
    // (100000). Its low two bits already belong to the temporal reference, hence the range 0x80 to
    // 0x83.
    if (length < kMinPicture || d[0] != 0u || d[1] != 0u || d[2] < 0x80u || d[2] > 0x83u) {
        SP_TRACE(JBXV_TRACE_WARN, "PictureStartCode Failed");
        return 1u;
    }
    m_srcFormat = static_cast<uint8_t>((d[4] >> 2) & 7u);
    // Four bits in the order the RFC 2190 headers want them: I, U, S and A. The packer only shifts
    // them into place.
    m_picFlags = static_cast<uint8_t>(((d[4] & 3u) << 2) | (d[5] >> 6));
    m_pquant = static_cast<uint8_t>(d[5] & 0x1Fu);
    m_picCodingType = static_cast<uint8_t>((d[4] >> 1) & 1u);
    m_cpm = static_cast<uint8_t>(d[6] >> 7);
    // The header fields must be set by now: the search uses m_cpm to find each GOB's quantiser and
    // m_pquant for GOB 0. UpdateMbBuffer in turn needs the GOB numbers found here.
    if (!SeekGobInfo(d, length)) {
        SP_TRACE(JBXV_TRACE_WARN, "SeekGobInfo Failed");
        ClearParams();
        return 1u;
    }
    if (!UpdateMbBuffer()) {
        SP_TRACE(JBXV_TRACE_WARN, "UpdateMbBuffer Failed");
        ClearParams();
        return 1u;
    }
    return 0u;
}

bool H263StreamProcessor::HandleGroupNum(uint8_t before, uint8_t after, uint8_t next, uint8_t *startBit,
                                         uint8_t *gn)
{
    // 16 zero bits and a one beginning at bit k of `before`: its low 8-k bits, the zero byte and
    // the top k bits of `after` are zero, and bit k of `after` (from the top) is one.
    const uint32_t tail = (static_cast<uint32_t>(after) << 8) | next;
    // At most one k can match, because the first set bit of `tail` fixes it. With before 0xE0,
    // after 0x12 and next 0x80, k is 3: the low five bits of 0xE0 are zero, 0x1280 has its first
    // one at bit 3 from the top, and the five bits behind it give GN 5.
    for (uint32_t k = 1u; k <= 7u; ++k) {
        const uint32_t lowMask = (1u << (8u - k)) - 1u;
        if ((before & lowMask) != 0u) {
            continue;
        }
        if ((tail >> (16u - k)) != 0u || ((tail >> (15u - k)) & 1u) == 0u) {
            continue;
        }
        *startBit = static_cast<uint8_t>(k);
        *gn = static_cast<uint8_t>((tail >> (10u - k)) & 0x1Fu);
        return true;
    }
    return false;
}

bool H263StreamProcessor::SeekGobInfo(const uint8_t *d, uint32_t length)
{
    uint32_t count = 1u;
    m_gobBufferArr[0] = 0u;
    m_gobStartBit[0] = 0u;
    m_gobNumber[0] = 0u;
    m_gquant[0] = m_pquant;
    // From the start code to GQUANT: 17 bits of start code, 5 of GN and 2 of GFID, plus 2 of GSBI
    // when CPM is set.
    const uint32_t quantAfter = 24u + (m_cpm != 0u ? 2u : 0u);
    // Starting at 3 skips the picture's own start code and keeps d[z - 1] valid; the bound keeps
    // d[z + 2] inside the data.
    for (uint32_t z = 3u; z + 2u < length; ++z) {
        if (d[z] != 0u) {
            continue;
        }
        if (count >= MAX_NUMBER_OF_H263_GOB) {
            SP_TRACE(JBXV_TRACE_WARN, "curNumOfGOB:%u >= MAX_NUMBER_OF_H263_GOB:%u", count, MAX_NUMBER_OF_H263_GOB);
            return false;
        }
        uint32_t startByte;
        uint8_t startBit = 0u;
        uint8_t gn = 0u;
        // The byte-aligned case, which HandleGroupNum leaves out as its k starts at 1. A third
        // byte of 0x84 gives GN 1.
        if (d[z + 1u] == 0u && (d[z + 2u] & 0x80u) != 0u) {
            startByte = z;
            gn = static_cast<uint8_t>((d[z + 2u] >> 2) & 0x1Fu);
        } else if (HandleGroupNum(d[z - 1u], d[z + 1u], d[z + 2u], &startBit, &gn)) {
            // The zero byte found is the middle of the code, which began `startBit` bits into the
            // byte before.
            startByte = z - 1u;
        } else {
            continue;
        }
        // A picture start code ends the picture's data here (the next picture follows).
        m_gobBufferArr[count] = startByte;
        m_gobStartBit[count] = startBit;
        m_gobNumber[count] = gn;
        m_gquant[count] = static_cast<uint8_t>(Bits(d, length, startByte * 8u + startBit + quantAfter, 5u));
        ++count;
        // Together with the loop's own step this resumes behind the three bytes just matched.
        z += 2u;
    }
    m_countOfGobs = static_cast<uint8_t>(count);
    // The entry after the last GOB closes the table with the picture's end; CheckEncInfo compares
    // it with the length.
    m_gobBufferArr[count] = length;
    return true;
}

bool H263StreamProcessor::UpdateMbBuffer()
{
    if (m_mbBuffer == nullptr) {
        SP_TRACE(JBXV_TRACE_WARN, "VerifyAndAllocateMB failed");
        return false;
    }
    if (m_srcFormat == 0u || m_srcFormat > 5u) {
        SP_TRACE(JBXV_TRACE_WARN, "UpdateMbBuffer Failed, h263PTypeFmt: %u", m_srcFormat);
        return false;
    }
    const uint32_t total = kMbsOfFormat[m_srcFormat - 1u];
    const uint32_t perGob = kMbsPerGob[m_srcFormat - 1u];
    uint32_t used = 0u;
    for (uint32_t i = 0; i + 1u < m_countOfGobs; ++i) {
        // GNs rise through a picture; a GOB numbered at or below the one before, or more
        // macroblocks than the picture has, is no picture of this format.
        if (m_gobNumber[i + 1u] <= m_gobNumber[i]) {
            SP_TRACE(JBXV_TRACE_WARN, "UpdateMbBuffer Failed, GN %u after GN %u", m_gobNumber[i + 1u],
                     m_gobNumber[i]);
            return false;
        }
        // A GOB sent without a header is counted with the one before it. In format 3, GNs 0, 6 and
        // 12 give 6 * 22 = 132 macroblocks to each of the first two, and 396 - 264 = 132 remain
        // for the last.
        const uint32_t n = perGob * (m_gobNumber[i + 1u] - m_gobNumber[i]);
        // Equality fails too, because the last GOB must keep at least one macroblock.
        if (used + n >= total) {
            SP_TRACE(JBXV_TRACE_WARN, "UpdateMbBuffer Failed, GN %u past %u macroblocks", m_gobNumber[i + 1u],
                     total);
            return false;
        }
        m_mbsPerGob[i] = static_cast<uint16_t>(n);
        used += n;
    }
    m_mbsPerGob[m_countOfGobs - 1u] = static_cast<uint16_t>(total - used);
    m_mbCountOfFormat = static_cast<uint16_t>(total);
    if (total > m_largestMbCount) {
        m_largestMbCount = total;
        std::memset(m_mbBuffer, 0, m_mbBufferSize);
    }
    // Three views into the one buffer, placed by this picture's macroblock count, so they are set
    // again for each picture. With 396 macroblocks they begin at bytes 0, 1584 and 3168.
    m_mbBitOffsets = reinterpret_cast<uint32_t *>(m_mbBuffer);
    m_mbMvdX = reinterpret_cast<int8_t *>(m_mbBuffer + 4u * total);
    m_mbMvdY = reinterpret_cast<int8_t *>(m_mbBuffer + 8u * total);
    return true;
}

// Sums the counts of the GOBs before `gob`, giving the picture-wide index of its first macroblock.
// The packer casts the result to unsigned without testing for -1, so it must pass an index below
// the GOB count.
int32_t H263StreamProcessor::GetMbOffset(uint32_t gob) const
{
    if (gob >= m_countOfGobs) {
        SP_TRACE(JBXV_TRACE_WARN, "countOfGOBs:%u < numOfGOB:%u", m_countOfGobs, gob);
        return -1;
    }
    int32_t sum = 0;
    for (uint32_t i = 0; i < gob; ++i) {
        sum += m_mbsPerGob[i];
    }
    return sum;
}
