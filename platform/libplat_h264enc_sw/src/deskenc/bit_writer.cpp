#include "bit_writer.h"

#include <cstring>

namespace deskenc {

void BitWriter::Reset()
{
    m_size = 0;
    m_acc = 0;
    m_partialBits = 0;
}

void BitWriter::Grow(size_t bytes)
{
    const size_t need = m_size + bytes + 8;
    size_t size = m_bytes.size() < 256 ? 256 : 2 * m_bytes.size();
    m_bytes.resize(size < need ? need : size);
}

// Exp-Golomb codes of any 33-bit code number: `code` = codeNum + 1 takes 2 * width - 1 bits,
// width - 1 zeros and then code itself.
static void PutExpGolomb(BitWriter &bw, uint64_t code)
{
    const int width = 64 - __builtin_clzll(code);
    if (2 * width - 1 <= 32) {
        bw.Put(static_cast<uint32_t>(code), 2 * width - 1);
        return;
    }
    bw.Put(0, width - 1);
    if (width > 32) {
        bw.Put(static_cast<uint32_t>(code >> 32), width - 32);
        bw.Put(static_cast<uint32_t>(code), 32);
    } else {
        bw.Put(static_cast<uint32_t>(code), width);
    }
}

void BitWriter::PutUe(uint32_t v)
{
    PutExpGolomb(*this, uint64_t{v} + 1);
}

void BitWriter::PutSe(int32_t v)
{
    // Positive values take the odd code numbers, zero and the negative ones the even.
    const int64_t wide = v;
    const uint64_t codeNum = wide > 0 ? static_cast<uint64_t>(2 * wide - 1) : static_cast<uint64_t>(-2 * wide);
    PutExpGolomb(*this, codeNum + 1);
}

void BitWriter::PutTrailing()
{
    Put(1, 1);
    Put(0, (8 - m_partialBits) & 7);
}

bool BitWriter::ByteAligned() const
{
    return m_partialBits == 0;
}

const uint8_t *BitWriter::Data()
{
    return m_bytes.data();
}

size_t BitWriter::ByteCount()
{
    return m_size + (m_partialBits > 0 ? 1 : 0);
}

void AppendNal(std::vector<uint8_t> &out, uint32_t nalRefIdc, uint32_t nalType, const uint8_t *rbsp, size_t size)
{
    // Room for the worst case, one escape byte for every two RBSP bytes, then cut to what was used.
    const size_t start = out.size();
    out.resize(start + 5 + size + size / 2 + 1);
    uint8_t *const begin = out.data() + start;
    uint8_t *p = begin;
    *p++ = 0;
    *p++ = 0;
    *p++ = 0;
    *p++ = 1;
    *p++ = static_cast<uint8_t>(((nalRefIdc & 3u) << 5) | (nalType & 31u));
    const uint8_t *in = rbsp;
    const uint8_t *const end = rbsp + size;
    int zeros = 0;
    while (in < end) {
        if (zeros == 0) {
            // Coded data is mostly bytes other than zero: the stretch up to the next zero byte
            // needs no escape and moves as a whole.
            const void *found = std::memchr(in, 0, static_cast<size_t>(end - in));
            const uint8_t *stop = found != nullptr ? static_cast<const uint8_t *>(found) : end;
            std::memcpy(p, in, static_cast<size_t>(stop - in));
            p += stop - in;
            in = stop;
            if (in == end) {
                break;
            }
        }
        const uint8_t b = *in++;
        if (zeros >= 2 && b <= 3) {
            *p++ = 3;
            zeros = 0;
        }
        *p++ = b;
        zeros = b == 0 ? zeros + 1 : 0;
    }
    // A NAL unit must not end in a zero byte (a decoder takes trailing zeros for padding between
    // NAL units). An RBSP ends in zeros only with zero words after its trailing bits: their last
    // pair gets an escape byte, which a decoder strips as any other.
    if (zeros >= 2) {
        *p++ = 3;
    }
    out.resize(start + static_cast<size_t>(p - begin));
}

} // namespace deskenc
