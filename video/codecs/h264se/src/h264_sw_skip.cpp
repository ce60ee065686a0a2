// Skip pictures of a still screen and the renumbering of the library's pictures after them.
#include "h264_sw_skip.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr uint8_t kNalSlice = 1;
constexpr uint8_t kNalIdr = 5;
constexpr uint8_t kNalSps = 7;
constexpr uint8_t kNalPps = 8;
constexpr uint32_t kSliceTypeP = 5; // P, and every slice of the picture is P
constexpr uint32_t kMaxBits = 16;   // widths of frame_num and the order count's low bits
// A slice header up to its picture order count: four Exp-Golomb numbers of at most 63 bits, a
// field bit and two fields of kMaxBits, 36 bytes at most.
constexpr size_t kSliceHeaderBytes = 64;

// The payload of a NAL unit without its emulation-prevention bytes, at most `most` bytes of it.
std::vector<uint8_t> ToRbsp(const uint8_t *p, size_t n, size_t most = SIZE_MAX)
{
    std::vector<uint8_t> out;
    out.reserve(n < most ? n : most);
    size_t zeros = 0;
    for (size_t i = 0; i < n && out.size() < most; ++i) {
        if (zeros >= 2 && p[i] == 3) {
            zeros = 0;
            continue;
        }
        out.push_back(p[i]);
        zeros = p[i] == 0 ? zeros + 1 : 0;
    }
    return out;
}

// The payload with emulation-prevention bytes put in.
void AppendEscaped(std::vector<uint8_t> &out, const std::vector<uint8_t> &rbsp)
{
    size_t zeros = 0;
    for (uint8_t b : rbsp) {
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
}

class BitReader {
public:
    explicit BitReader(const std::vector<uint8_t> &d) : m_d(d) {}
    bool ok() const { return m_ok; }
    size_t pos() const { return m_pos; }
    uint32_t u(uint32_t n)
    {
        uint32_t v = 0;
        for (uint32_t i = 0; i < n; ++i) {
            if (m_pos >= m_d.size() * 8) {
                m_ok = false;
                return 0;
            }
            v = v << 1 | ((m_d[m_pos / 8] >> (7 - m_pos % 8)) & 1u);
            ++m_pos;
        }
        return v;
    }
    uint32_t ue()
    {
        uint32_t zeros = 0;
        while (u(1) == 0) {
            if (!m_ok || ++zeros > 31) {
                m_ok = false;
                return 0;
            }
        }
        return zeros == 0 ? 0 : (1u << zeros) - 1u + u(zeros);
    }
    int32_t se()
    {
        const uint32_t k = ue();
        return (k & 1u) != 0 ? static_cast<int32_t>((k + 1) / 2) : -static_cast<int32_t>(k / 2);
    }

private:
    const std::vector<uint8_t> &m_d;
    size_t m_pos = 0;
    bool m_ok = true;
};

class BitWriter {
public:
    void u(uint32_t n, uint32_t v)
    {
        for (uint32_t i = n; i > 0; --i) {
            Bit((v >> (i - 1)) & 1u);
        }
    }
    void ue(uint32_t v)
    {
        const uint64_t x = uint64_t(v) + 1;
        uint32_t len = 0;
        while ((x >> len) > 1) {
            ++len;
        }
        u(len, 0);
        for (uint32_t i = len + 1; i > 0; --i) {
            Bit(static_cast<uint32_t>((x >> (i - 1)) & 1u));
        }
    }
    void Trailing()
    {
        Bit(1);
        while (m_bits != 0) {
            Bit(0);
        }
    }
    const std::vector<uint8_t> &bytes() const { return m_out; }

private:
    void Bit(uint32_t b)
    {
        m_cur = static_cast<uint8_t>(m_cur << 1 | (b & 1u));
        if (++m_bits == 8) {
            m_out.push_back(m_cur);
            m_cur = 0;
            m_bits = 0;
        }
    }
    std::vector<uint8_t> m_out;
    uint8_t m_cur = 0;
    uint32_t m_bits = 0;
};

void WriteBits(std::vector<uint8_t> &d, size_t pos, uint32_t n, uint32_t v)
{
    for (uint32_t i = 0; i < n; ++i, ++pos) {
        const uint8_t mask = static_cast<uint8_t>(0x80u >> (pos % 8));
        if (((v >> (n - 1 - i)) & 1u) != 0) {
            d[pos / 8] |= mask;
        } else {
            d[pos / 8] &= static_cast<uint8_t>(~mask);
        }
    }
}

// The next NAL unit of an Annex B stream from at: its payload start and end (before the next
// start code); false when none is left.
bool NextNal(const uint8_t *p, size_t n, size_t &at, size_t &begin, size_t &end)
{
    size_t i = at;
    while (i + 3 <= n && !(p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1)) {
        ++i;
    }
    if (i + 3 > n) {
        return false;
    }
    begin = i + 3;
    size_t j = begin;
    while (j + 3 <= n && !(p[j] == 0 && p[j + 1] == 0 && (p[j + 2] == 1 || (p[j + 2] == 0 && j + 4 <= n && p[j + 3] == 1)))) {
        ++j;
    }
    end = j + 3 <= n ? j : n;
    at = end;
    return true;
}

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

} // namespace

bool SkipPictures::ReadSps(const std::vector<uint8_t> &rbsp)
{
    BitReader r(rbsp);
    Stream s = m_stream;
    const uint32_t profile = r.u(8);
    (void)r.u(16); // constraint flags and level
    (void)r.ue();  // the set's id: the stream has one
    if (HighProfile(profile)) {
        if (r.ue() == 3) {
            (void)r.u(1);
        }
        (void)r.ue();
        (void)r.ue();
        (void)r.u(1);
        if (r.u(1) != 0) {
            return false; // scaling matrices: not read here
        }
    }
    s.log2MaxFrameNum = r.ue() + 4;
    s.pocType = r.ue();
    if (s.pocType == 0) {
        s.log2MaxPocLsb = r.ue() + 4;
    } else if (s.pocType == 1) {
        return false;
    }
    (void)r.ue(); // reference frames
    (void)r.u(1); // gaps allowed
    s.widthMbs = r.ue() + 1;
    s.heightMbs = r.ue() + 1;
    s.frameMbsOnly = r.u(1) != 0;
    if (!r.ok() || s.log2MaxFrameNum > kMaxBits || s.log2MaxPocLsb > kMaxBits) {
        return false;
    }
    s.spsOk = true;
    m_stream = s;
    return true;
}

bool SkipPictures::ReadPps(const std::vector<uint8_t> &rbsp)
{
    BitReader r(rbsp);
    Stream s = m_stream;
    s.ppsId = r.ue();
    (void)r.ue(); // the sequence set's id
    s.cabac = r.u(1) != 0;
    s.bottomFieldPicOrder = r.u(1) != 0;
    if (r.ue() != 0) {
        return false; // slice groups
    }
    (void)r.ue();
    (void)r.ue();
    s.weightedPred = r.u(1) != 0;
    (void)r.u(2);
    (void)r.se();
    (void)r.se();
    (void)r.se();
    s.deblockingControl = r.u(1) != 0;
    (void)r.u(1);
    s.redundantPicCnt = r.u(1) != 0;
    if (!r.ok()) {
        return false;
    }
    s.ppsOk = true;
    m_stream = s;
    return true;
}

bool SkipPictures::ReadSlice(std::vector<uint8_t> &rbsp, uint8_t header)
{
    const uint8_t type = header & 0x1Fu;
    const bool reference = (header & 0x60u) != 0;
    if (!m_stream.spsOk || !m_stream.ppsOk) {
        m_havePicture = false;
        return false;
    }
    BitReader r(rbsp);
    const uint32_t firstMb = r.ue();
    (void)r.ue(); // slice type
    (void)r.ue(); // picture set
    const uint32_t frameNum = r.u(m_stream.log2MaxFrameNum);
    if (!m_stream.frameMbsOnly && r.u(1) != 0) {
        m_havePicture = false; // a field
        return false;
    }
    if (type == kNalIdr) {
        (void)r.ue();
        m_skips = 0;
    }
    bool changed = false;
    if (m_stream.pocType == 0) {
        const size_t at = r.pos();
        uint32_t lsb = r.u(m_stream.log2MaxPocLsb);
        if (!r.ok()) {
            m_havePicture = false;
            return false;
        }
        if (m_skips != 0) {
            const uint32_t mask = (1u << m_stream.log2MaxPocLsb) - 1u;
            lsb = (lsb + 2u * m_skips) & mask;
            WriteBits(rbsp, at, m_stream.log2MaxPocLsb, lsb);
            changed = true;
        }
        if (firstMb == 0) {
            m_lastPocLsb = lsb;
        }
    }
    if (!r.ok()) {
        m_havePicture = false;
        return false;
    }
    if (reference) {
        m_lastRefFrameNum = frameNum;
    }
    m_havePicture = true;
    return changed;
}

uint32_t SkipPictures::Pass(uint8_t *au, uint32_t len, uint32_t room)
{
    std::vector<uint8_t> out;
    bool changed = false;
    size_t at = 0, begin = 0, end = 0, copied = 0;
    while (NextNal(au, len, at, begin, end)) {
        if (begin >= end) {
            continue;
        }
        const uint8_t header = au[begin];
        const uint8_t type = header & 0x1Fu;
        if (type != kNalSps && type != kNalPps && type != kNalSlice && type != kNalIdr) {
            continue;
        }
        // A slice is read up to its picture order count, and rewritten only when skip pictures
        // went out since its IDR picture: else its header is all of it that is unescaped, not
        // the picture's worth of payload behind it.
        const bool rewrite = (type == kNalSlice) && m_skips != 0;
        const size_t most = (type == kNalSlice || type == kNalIdr) && !rewrite ? kSliceHeaderBytes : SIZE_MAX;
        std::vector<uint8_t> rbsp = ToRbsp(au + begin + 1, end - begin - 1, most);
        if (type == kNalSps) {
            if (!ReadSps(rbsp)) {
                m_stream.spsOk = false;
            }
        } else if (type == kNalPps) {
            if (!ReadPps(rbsp)) {
                m_stream.ppsOk = false;
            }
        } else if (ReadSlice(rbsp, header)) {
            // This unit's bytes up to its payload as they are, then the renumbered payload.
            out.insert(out.end(), au + copied, au + begin + 1);
            AppendEscaped(out, rbsp);
            copied = end;
            changed = true;
        }
    }
    if (!changed) {
        return len;
    }
    out.insert(out.end(), au + copied, au + len);
    if (out.size() > room) {
        m_havePicture = false;
        return len;
    }
    std::memcpy(au, out.data(), out.size());
    return static_cast<uint32_t>(out.size());
}

bool SkipPictures::Ready() const
{
    const Stream &s = m_stream;
    return m_havePicture && s.spsOk && s.ppsOk && !s.cabac && s.frameMbsOnly && s.pocType == 0 && !s.weightedPred;
}

std::vector<uint8_t> SkipPictures::Make()
{
    if (!Ready()) {
        return {};
    }
    const Stream &s = m_stream;
    const uint32_t frameNum = (m_lastRefFrameNum + 1u) & ((1u << s.log2MaxFrameNum) - 1u);
    const uint32_t lsb = (m_lastPocLsb + 2u) & ((1u << s.log2MaxPocLsb) - 1u);
    BitWriter w;
    w.ue(0);           // first macroblock
    w.ue(kSliceTypeP);
    w.ue(s.ppsId);
    w.u(s.log2MaxFrameNum, frameNum);
    w.u(s.log2MaxPocLsb, lsb);
    if (s.bottomFieldPicOrder) {
        w.ue(0); // delta of the bottom field's order: se(0) is written as ue(0)
    }
    if (s.redundantPicCnt) {
        w.ue(0);
    }
    w.u(1, 0); // the picture set's reference count holds
    w.u(1, 0); // no reordering of the reference list
    // Not a reference picture: no marking of references.
    w.ue(0);   // QP change 0 (se(0))
    if (s.deblockingControl) {
        w.ue(1); // no deblocking: nothing is coded to deblock
    }
    w.ue(s.widthMbs * s.heightMbs); // every macroblock skipped
    w.Trailing();
    std::vector<uint8_t> unit = {0, 0, 0, 1, 0x01}; // nal_ref_idc 0, a non-IDR slice
    AppendEscaped(unit, w.bytes());
    m_lastPocLsb = lsb;
    ++m_skips;
    return unit;
}
