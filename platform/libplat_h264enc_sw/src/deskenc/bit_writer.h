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
    class Run;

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
    size_t BitCount() const { return 8 * m_size + static_cast<size_t>(m_partialBits); }
    // The bytes written; the last byte is complete only after PutTrailing (or on a byte boundary).
    const uint8_t *Data();
    size_t ByteCount();

private:
    // Room for `bytes` more bytes of fields and the word stored past them.
    void Reserve(size_t bytes)
    {
        if (m_size + bytes + 8 > m_bytes.size()) {
            Grow(bytes);
        }
    }
    void Grow(size_t bytes);
    // One field into `bytes`, which has room for eight bytes at `size`. The bits of the partial
    // byte and the new ones (at most 7 + 32) are stored as one big-endian word and the whole bytes
    // among them counted as written, without a branch on how many there are; the byte at `size`
    // thus always holds the partial byte's bits, padded with zeros.
    static void Store(uint8_t *bytes, size_t &size, uint64_t &acc, int &partialBits, uint32_t value, int bits)
    {
        // Two shifts: the bits above `bits` fall off, and a width of 0 shifts by no more than 32.
        const uint64_t word = acc | ((uint64_t{value} << 32) << (32 - bits)) >> partialBits;
        const int total = partialBits + bits;
        const uint64_t bigEndian = __builtin_bswap64(word);
        std::memcpy(bytes + size, &bigEndian, sizeof bigEndian);
        size += static_cast<size_t>(total >> 3);
        acc = word << (total & ~7);
        partialBits = total & 7;
    }

    // The storage, kept at least eight bytes longer than what was written.
    std::vector<uint8_t> m_bytes;
    size_t m_size = 0;  // whole bytes written
    uint64_t m_acc = 0; // bits of the partial byte, left-aligned, zeros below them
    int m_partialBits = 0;  // number of those bits in m_acc (< 8 after each Put)
};

// Inline: the macroblock writers call it for every field.
inline void BitWriter::Put(uint32_t value, int bits)
{
    Reserve(0);
    Store(m_bytes.data(), m_size, m_acc, m_partialBits, value, bits);
}

// Fields written in a row by one function, as the residual writer writes a block: the room is
// made once, and the writer's state is held in the run (in registers: a byte stored through the
// buffer could be the writer's own members as far as the compiler knows, which would reload
// and store them around every field) until the run ends.
class BitWriter::Run {
public:
    // At most `maxBytes` bytes of fields may be written through the run.
    Run(BitWriter &bw, size_t maxBytes) : m_bw(bw)
    {
        bw.Reserve(maxBytes);
        m_bytes = bw.m_bytes.data();
        m_size = bw.m_size;
        m_acc = bw.m_acc;
        m_partialBits = bw.m_partialBits;
    }
    ~Run()
    {
        m_bw.m_size = m_size;
        m_bw.m_acc = m_acc;
        m_bw.m_partialBits = m_partialBits;
    }
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    void Put(uint32_t value, int bits) { Store(m_bytes, m_size, m_acc, m_partialBits, value, bits); }

private:
    BitWriter &m_bw;
    uint8_t *m_bytes;
    size_t m_size;
    uint64_t m_acc;
    int m_partialBits;
};

// Appends one NAL unit to `out`: the 4-byte start code 00 00 00 01, the NAL header byte
// (forbidden bit 0, nal_ref_idc, nal_unit_type) and the RBSP with an emulation-prevention byte
// 0x03 put in wherever two zero bytes would be followed by a byte of 0 to 3.
void AppendNal(std::vector<uint8_t> &out, uint32_t nalRefIdc, uint32_t nalType, const uint8_t *rbsp, size_t size);

} // namespace deskenc

#endif
