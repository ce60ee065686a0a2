// Exp-Golomb reading of SPS, PPS and the slice header up to slice_qp_delta. Every read is
// bounded by the unit's length; a unit that runs out or uses a tool this reader does not follow
// (scaling matrices, slice groups, weighted prediction) gives no answer.
#include "slice_qp.h"

namespace {

// Reads the payload as it stands, dropping emulation-prevention bytes (00 00 03 -> 00 00) as it
// goes: only the header is ever read, and a slice's payload is the size of the picture, so none
// of it is copied.
class BitReader {
public:
    // The pointer is kept rather than the bytes, so the caller's buffer must outlive the reader.
    BitReader(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    bool Bit(uint32_t *v)
    {
        if (m_bit == 0) {
            // The 3 is dropped only after two zero bytes, and dropping it restarts the count: 00
            // 00 03 01 is read as 00 00 01. Left in, it would shift every later field by eight
            // bits.
            if (m_next < m_size && m_zeros >= 2 && m_data[m_next] == 3) {
                m_zeros = 0;
                ++m_next;
            }
            if (m_next >= m_size) {
                return false;
            }
            m_byte = m_data[m_next++];
            m_zeros = m_byte == 0 ? m_zeros + 1 : 0;
            m_bit = 8;
        }
        --m_bit;
        *v = (m_byte >> m_bit) & 1u;
        return true;
    }
    bool Bits(uint32_t n, uint32_t *v)
    {
        *v = 0;
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t b;
            if (!Bit(&b)) {
                return false;
            }
            *v = (*v << 1) | b;
        }
        return true;
    }
    // Counts leading zeros up to the first 1, then reads that many bits more: 00101 has two zeros
    // and the rest 01, so (4 - 1) + 1 = 4. A lone 1 gives 0.
    bool Ue(uint32_t *v)
    {
        uint32_t zeros = 0, b;
        for (;;) {
            if (!Bit(&b)) {
                return false;
            }
            if (b == 1) {
                break;
            }
            // With at most 31 zeros the largest value is 2^32 - 2, which still fits *v and lets Se
            // halve it into an int32_t.
            if (++zeros > 31) {
                return false;
            }
        }
        uint32_t rest;
        if (!Bits(zeros, &rest)) {
            return false;
        }
        *v = static_cast<uint32_t>((1ull << zeros) - 1 + rest);
        return true;
    }
    // Maps the unsigned code to alternating signs: 1, 2, 3, 4 become 1, -1, 2, -2.
    bool Se(int32_t *v)
    {
        uint32_t u;
        if (!Ue(&u)) {
            return false;
        }
        *v = (u & 1u) ? static_cast<int32_t>((u + 1) / 2) : -static_cast<int32_t>(u / 2);
        return true;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_next = 0; // the next byte of the payload to take
    uint32_t m_zeros = 0; // zero bytes taken in a row
    uint32_t m_byte = 0;
    uint32_t m_bit = 0; // bits of m_byte not read yet
};

// Profiles whose SPS carries the chroma format, bit depth and scaling fields; for the others
// ParseSps must not try to read them.
bool HighProfile(uint32_t profile)
{
    switch (profile) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128: case 138: case 139:
    case 134: case 135:
        return true;
    default:
        return false;
    }
}

// Fields reach the context as they are read, so a failure midway leaves a mixture of old and new;
// haveSps, set last, is what makes them valid.
bool ParseSps(SliceQpContext &c, BitReader &r)
{
    uint32_t profile, v;
    if (!r.Bits(8, &profile) || !r.Bits(16, &v) || !r.Ue(&v)) {
        return false;
    }
    // The flag is present only for chroma format 3, so it is reset here lest an earlier SPS's
    // value survive.
    c.separateColourPlane = false;
    if (HighProfile(profile)) {
        uint32_t chroma;
        if (!r.Ue(&chroma)) {
            return false;
        }
        if (chroma == 3) {
            uint32_t sep;
            if (!r.Bit(&sep)) {
                return false;
            }
            c.separateColourPlane = sep != 0;
        }
        uint32_t scaling;
        if (!r.Ue(&v) || !r.Ue(&v) || !r.Bit(&v) || !r.Bit(&scaling) || scaling != 0) {
            return false;
        }
    }
    uint32_t log2FrameNum;
    // The limit of 12 keeps the frame_num width within 4 to 16 bits; a coded 0 means 4 bits.
    if (!r.Ue(&log2FrameNum) || log2FrameNum > 12 || !r.Ue(&c.pocType) || c.pocType > 2) {
        return false;
    }
    c.log2MaxFrameNum = log2FrameNum + 4;
    if (c.pocType == 0) {
        uint32_t lsb;
        if (!r.Ue(&lsb) || lsb > 12) {
            return false;
        }
        c.log2MaxPocLsb = lsb + 4;
    } else if (c.pocType == 1) {
        uint32_t always, cycle;
        int32_t s;
        if (!r.Bit(&always) || !r.Se(&s) || !r.Se(&s) || !r.Ue(&cycle) || cycle > 255) {
            return false;
        }
        c.deltaPicOrderAlwaysZero = always != 0;
        // These offsets are not needed for the QP, but must be stepped over to reach the fields
        // behind them.
        for (uint32_t i = 0; i < cycle; ++i) {
            if (!r.Se(&s)) {
                return false;
            }
        }
    }
    uint32_t frameMbsOnly;
    // Reference frame count, gaps flag, width and height are passed over on the way to
    // frame_mbs_only_flag.
    if (!r.Ue(&v) || !r.Bit(&v) || !r.Ue(&v) || !r.Ue(&v) || !r.Bit(&frameMbsOnly)) {
        return false;
    }
    c.frameMbsOnly = frameMbsOnly != 0;
    c.haveSps = true;
    return true;
}

bool ParsePps(SliceQpContext &c, BitReader &r)
{
    uint32_t v, cabac, bottom, groups, wp, wb, redundant;
    int32_t qp, s;
    // The || chain reads in bitstream order and stops at the first failure, so its operands cannot
    // be reordered. More than one slice group would put further syntax here, hence groups must be
    // 0.
    if (!r.Ue(&v) || !r.Ue(&v) || !r.Bit(&cabac) || !r.Bit(&bottom) || !r.Ue(&groups) || groups != 0 ||
        !r.Ue(&v) || !r.Ue(&v) || !r.Bit(&wp) || !r.Bits(2, &wb) || !r.Se(&qp) || !r.Se(&s) || !r.Se(&s) ||
        !r.Bit(&v) || !r.Bit(&v) || !r.Bit(&redundant)) {
        return false;
    }
    if (qp < -26 || qp > 25) {
        return false;
    }
    // Unlike ParseSps, the context is touched only once every field has been read and the QP
    // checked.
    c.entropyCabac = cabac != 0;
    c.bottomFieldPicOrder = bottom != 0;
    c.weightedPred = wp != 0;
    c.weightedBipred = wb;
    c.picInitQp = 26 + qp;
    c.redundantPicCnt = redundant != 0;
    c.havePps = true;
    return true;
}

// Walks the header field by field, since each one's presence or width depends on the parameter
// sets and on earlier fields; one misjudged bit would garble the delta at the end. *qp is written
// only on success.
bool ParseSlice(const SliceQpContext &c, BitReader &r, uint32_t nalType, uint32_t refIdc, uint32_t *qp)
{
    uint32_t v, sliceType;
    if (!r.Ue(&v) || !r.Ue(&sliceType) || !r.Ue(&v)) {
        return false;
    }
    sliceType %= 5; // 0 P, 1 B, 2 I, 3 SP, 4 SI
    if (c.separateColourPlane && !r.Bits(2, &v)) {
        return false;
    }
    if (!r.Bits(c.log2MaxFrameNum, &v)) {
        return false;
    }
    bool field = false;
    if (!c.frameMbsOnly) {
        uint32_t f;
        if (!r.Bit(&f)) {
            return false;
        }
        field = f != 0;
        // Only a field picture carries the bottom field flag.
        if (field && !r.Bit(&v)) {
            return false;
        }
    }
    if (nalType == 5 && !r.Ue(&v)) {
        return false;
    }
    int32_t s;
    if (c.pocType == 0) {
        if (!r.Bits(c.log2MaxPocLsb, &v)) {
            return false;
        }
        // The extra offset belongs to frames only; a field picture does not code it.
        if (c.bottomFieldPicOrder && !field && !r.Se(&s)) {
            return false;
        }
    } else if (c.pocType == 1 && !c.deltaPicOrderAlwaysZero) {
        if (!r.Se(&s) || (c.bottomFieldPicOrder && !field && !r.Se(&s))) {
            return false;
        }
    }
    if (c.redundantPicCnt && !r.Ue(&v)) {
        return false;
    }
    bool isB = sliceType == 1, isP = sliceType == 0 || sliceType == 3, isI = sliceType == 2 || sliceType == 4;
    if (isB && !r.Bit(&v)) {
        return false;
    }
    if (isP || isB) {
        uint32_t overrideFlag;
        if (!r.Bit(&overrideFlag)) {
            return false;
        }
        // P slices code one reference count, B slices two.
        if (overrideFlag && (!r.Ue(&v) || (isB && !r.Ue(&v)))) {
            return false;
        }
    }
    // Reference list modification, one list for P, two for B.
    for (int list = 0; list < (isB ? 2 : (isI ? 0 : 1)); ++list) {
        uint32_t flag;
        if (!r.Bit(&flag)) {
            return false;
        }
        for (int n = 0; flag && n < 64; ++n) {
            uint32_t idc;
            if (!r.Ue(&idc)) {
                return false;
            }
            // 3 ends the list of modifications; every other accepted code is followed by one
            // operand.
            if (idc == 3) {
                break;
            }
            if (idc > 5 || !r.Ue(&v)) {
                return false;
            }
        }
    }
    // Explicit weighting would put a weight table here. Bipred mode 2 derives its weights without
    // one, so it passes.
    if ((c.weightedPred && isP) || (c.weightedBipred == 1 && isB)) {
        return false;
    }
    // Reference marking is coded only for reference pictures: two flags for an IDR, otherwise an
    // optional list of operations.
    if (refIdc != 0) {
        if (nalType == 5) {
            if (!r.Bit(&v) || !r.Bit(&v)) {
                return false;
            }
        } else {
            uint32_t adaptive;
            if (!r.Bit(&adaptive)) {
                return false;
            }
            for (int n = 0; adaptive && n < 64; ++n) {
                uint32_t op;
                if (!r.Ue(&op)) {
                    return false;
                }
                if (op == 0) {
                    break;
                }
                // Operation 5 has no operand, 3 has two and the rest have one.
                if (op > 6 || (op != 5 && !r.Ue(&v)) || (op == 3 && !r.Ue(&v))) {
                    return false;
                }
            }
        }
    }
    if (c.entropyCabac && !isI && !r.Ue(&v)) {
        return false;
    }
    int32_t delta;
    if (!r.Se(&delta)) {
        return false;
    }
    // With a PPS value of -3, picInitQp is 23, and a delta of 5 gives 28.
    int32_t q = c.picInitQp + delta;
    if (q < 0 || q > 51) {
        return false;
    }
    *qp = static_cast<uint32_t>(q);
    return true;
}

} // namespace

bool SliceQpFeed(SliceQpContext &ctx, const uint8_t *data, size_t size, uint32_t *qp)
{
    size_t skip = 0;
    if (size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1) {
        skip = 4;
    } else if (size >= 3 && data[0] == 0 && data[1] == 0 && data[2] == 1) {
        skip = 3;
    }
    // At least one payload byte must follow the NAL header byte.
    if (data == nullptr || size <= skip + 1) {
        return false;
    }
    // A header byte of 0x65 gives type 5, an IDR slice, and refIdc 3.
    uint32_t type = data[skip] & 0x1Fu, refIdc = (data[skip] >> 5) & 3u;
    BitReader r(data + skip + 1, size - skip - 1);
    switch (type) {
    case 7:
        // Cleared before parsing, so that an unreadable SPS blocks later slices instead of leaving
        // them to be read with stale or half-updated fields.
        ctx.haveSps = false;
        // The parse runs for its effect on the context; && false makes the result false even on
        // success, as a parameter set has no picture QP to report.
        return ParseSps(ctx, r) && false;
    case 8:
        ctx.havePps = false;
        return ParsePps(ctx, r) && false;
    case 1:
    case 5:
        // Slices arriving before both parameter sets have been read give no answer.
        return ctx.haveSps && ctx.havePps && ParseSlice(ctx, r, type, refIdc, qp);
    default:
        return false;
    }
}
