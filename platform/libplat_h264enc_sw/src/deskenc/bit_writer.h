// The bit writer of the desktop encoder: slice data and parameter sets are written MSB first into
// a growing byte buffer (the RBSP), then wrapped into a NAL unit with its start code and the
// emulation-prevention bytes a decoder strips.
#ifndef DESKENC_BIT_WRITER_H
#define DESKENC_BIT_WRITER_H

#include <cstddef>
#include <cstdint>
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
    size_t BitCount() const;
    // The bytes written; the last byte is complete only after PutTrailing (or on a byte boundary).
    const uint8_t *Data();
    size_t ByteCount();

private:
    void Flush();
    std::vector<uint8_t> m_bytes;
    uint64_t m_acc = 0; // pending bits, right-aligned
    int m_pending = 0;  // number of pending bits in m_acc (< 64 after each Put)
    // m_bytes ends with a copy of the pending bits padded with zeros, put there by Data() so that
    // the caller sees the incomplete last byte; it goes again before more bytes are written.
    bool m_tail = false;
};

// Inline: the residual and macroblock writers call it for every field. The accumulator takes the
// bits with a shift and an or; whole bytes leave it only when the next field would not fit.
inline void BitWriter::Put(uint32_t value, int bits)
{
    if (m_pending + bits > 63) {
        Flush();
    }
    m_acc = (m_acc << bits) | (value & ((uint64_t{1} << bits) - 1));
    m_pending += bits;
}

// Appends one NAL unit to `out`: the 4-byte start code 00 00 00 01, the NAL header byte
// (forbidden bit 0, nal_ref_idc, nal_unit_type) and the RBSP with an emulation-prevention byte
// 0x03 put in wherever two zero bytes would be followed by a byte of 0 to 3.
void AppendNal(std::vector<uint8_t> &out, uint32_t nalRefIdc, uint32_t nalType, const uint8_t *rbsp, size_t size);

} // namespace deskenc

#endif
