// The bit writer of the desktop encoder: slice data and parameter sets are written MSB first into
// a growing byte buffer (the RBSP), then wrapped into a NAL unit with its start code and the
// emulation-prevention bytes a decoder strips.
#ifndef DESKENC_BIT_WRITER_H
#define DESKENC_BIT_WRITER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace deskenc {

class BitWriter {
public:
    // Empties the buffer; its capacity is kept (no allocation per picture once warm).
    void Reset();
    // The low `bits` bits of `value`, most significant first; bits in 0..32.
    void Put(uint32_t value, int bits);
    void PutBit(uint32_t bit) { Put(bit & 1u, 1); }
    // Unsigned and signed Exp-Golomb codes (ue(v), se(v)); v up to 2^32 - 2.
    void PutUe(uint32_t v);
    void PutSe(int32_t v);
    // rbsp_trailing_bits: a one bit, then zero bits up to the next byte boundary.
    void PutTrailing();
    bool ByteAligned() const;
    // Bits written so far.
    size_t BitCount() const { return 8 * m_size + static_cast<size_t>(m_pending); }
    // The bytes written; the last byte is complete only after PutTrailing (or on a byte boundary).
    const uint8_t *Data();
    size_t ByteCount();

private:
    void Grow();
    // The storage, kept at least eight bytes longer than what was written: every Put stores the
    // accumulator's eight bytes at m_size without a test of how many bits it holds.
    std::vector<uint8_t> m_bytes;
    size_t m_size = 0;  // whole bytes written
    uint64_t m_acc = 0; // pending bits, left-aligned, zeros below them
    int m_pending = 0;  // number of pending bits in m_acc (< 8 after each Put)
};

// Inline and without a data-dependent branch: the residual and macroblock writers call it for
// every field. The pending bits and the new ones (at most 7 + 32) are stored as one big-endian
// word, and the whole bytes among them are counted as written. The byte at m_size thus always
// holds the pending bits, padded with zeros.
inline void BitWriter::Put(uint32_t value, int bits)
{
    if (m_size + 8 > m_bytes.size()) {
        Grow();
    }
    // Two shifts: the bits above `bits` fall off, and a width of 0 shifts by no more than 32.
    m_acc |= ((uint64_t{value} << 32) << (32 - bits)) >> m_pending;
    m_pending += bits;
    const uint64_t word = __builtin_bswap64(m_acc);
    std::memcpy(m_bytes.data() + m_size, &word, sizeof word);
    const int whole = m_pending >> 3;
    m_size += static_cast<size_t>(whole);
    m_acc <<= 8 * whole;
    m_pending &= 7;
}

// Appends one NAL unit to `out`: the 4-byte start code 00 00 00 01, the NAL header byte
// (forbidden bit 0, nal_ref_idc, nal_unit_type) and the RBSP with an emulation-prevention byte
// 0x03 put in wherever two zero bytes would be followed by a byte of 0 to 3.
void AppendNal(std::vector<uint8_t> &out, uint32_t nalRefIdc, uint32_t nalType, const uint8_t *rbsp, size_t size);

} // namespace deskenc

#endif
