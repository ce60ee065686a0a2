// Bit-level writing and reading, most significant bit first, into and out of caller buffers of
// a fixed size. A writer that runs out of room or a reader that runs past its end sets a flag
// and goes on harmlessly, so a caller checks once at the end.
#ifndef AACLD_BITS_H
#define AACLD_BITS_H

#include <cstddef>
#include <cstdint>

namespace aacld {

class BitWriter {
public:
    BitWriter(uint8_t *buf, size_t bytes) : buf_(buf), room_(bytes * 8) {}

    void Put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            PutBit((value >> i) & 1u);
        }
    }

    void PutBit(uint32_t bit)
    {
        if (pos_ >= room_) {
            overflow_ = true;
            return;
        }
        const size_t byte = pos_ >> 3;
        const unsigned shift = 7u - static_cast<unsigned>(pos_ & 7u);
        if (shift == 7u) {
            buf_[byte] = 0;
        }
        buf_[byte] = static_cast<uint8_t>(buf_[byte] | (bit & 1u) << shift);
        ++pos_;
    }

    // Zero bits up to the next byte boundary.
    void Align()
    {
        while ((pos_ & 7u) != 0) {
            PutBit(0);
        }
    }

    size_t bits() const { return pos_; }
    size_t bytes() const { return (pos_ + 7) / 8; }
    bool overflow() const { return overflow_; }

private:
    uint8_t *buf_;
    size_t room_;
    size_t pos_ = 0;
    bool overflow_ = false;
};

class BitReader {
public:
    BitReader(const uint8_t *buf, size_t bytes) : buf_(buf), end_(bytes * 8) {}

    uint32_t Get(int bits)
    {
        uint32_t v = 0;
        for (int i = 0; i < bits; ++i) {
            v = v << 1 | GetBit();
        }
        return v;
    }

    uint32_t GetBit()
    {
        if (pos_ >= end_) {
            overrun_ = true;
            return 0;
        }
        const uint32_t bit = (buf_[pos_ >> 3] >> (7u - (pos_ & 7u))) & 1u;
        ++pos_;
        return bit;
    }

    size_t left() const { return pos_ >= end_ ? 0 : end_ - pos_; }
    size_t pos() const { return pos_; }
    bool overrun() const { return overrun_; }

private:
    const uint8_t *buf_;
    size_t end_;
    size_t pos_ = 0;
    bool overrun_ = false;
};

}  // namespace aacld

#endif  // AACLD_BITS_H
