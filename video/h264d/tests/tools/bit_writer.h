// Test tool: writes H.264 syntax bit by bit (fixed-length fields, Exp-Golomb codes, trailing
// bits) and wraps an RBSP into an Annex B NAL unit with emulation prevention. The refusal and
// edge tables of the parameter-set and slice-header parsers are written with it.
#ifndef H264D_TEST_BIT_WRITER_H
#define H264D_TEST_BIT_WRITER_H

#include <cstdint>
#include <vector>

namespace h264d_test {

class BitWriter {
public:
    void Bits(uint64_t value, int n)
    {
        for (int i = n - 1; i >= 0; i--) {
            Bit(static_cast<int>((value >> i) & 1));
        }
    }
    void Bit(int b)
    {
        if (used_ % 8 == 0) {
            bytes_.push_back(0);
        }
        if (b) {
            bytes_.back() |= static_cast<uint8_t>(0x80 >> (used_ % 8));
        }
        used_++;
    }
    void Flag(bool b) { Bit(b ? 1 : 0); }
    // ue(v) for any 32-bit codeNum.
    void Ue(uint64_t codeNum)
    {
        const uint64_t v = codeNum + 1;
        int len = 0;
        while ((v >> (len + 1)) != 0) {
            len++;
        }
        Bits(0, len);
        Bits(v, len + 1);
    }
    void Se(int64_t value) { Ue(value > 0 ? static_cast<uint64_t>(2 * value - 1) : static_cast<uint64_t>(-2 * value)); }
    void Zeros(int n) { Bits(0, n); }
    void TrailingBits()
    {
        Bit(1);
        while (used_ % 8 != 0) {
            Bit(0);
        }
    }
    size_t BitCount() const { return used_; }
    const std::vector<uint8_t> &Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    size_t used_ = 0;
};

// Inserts emulation-prevention bytes into an RBSP (7.4.1).
inline std::vector<uint8_t> RbspToEbsp(const std::vector<uint8_t> &rbsp)
{
    std::vector<uint8_t> out;
    int zeros = 0;
    for (uint8_t b : rbsp) {
        if (zeros == 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

// Start code, NAL header byte and the escaped RBSP.
inline std::vector<uint8_t> AnnexBNal(int nalRefIdc, int nalType, const std::vector<uint8_t> &rbsp,
                                      int startCodeLength = 4)
{
    std::vector<uint8_t> out(static_cast<size_t>(startCodeLength - 1), 0);
    out.push_back(1);
    out.push_back(static_cast<uint8_t>((nalRefIdc << 5) | nalType));
    const std::vector<uint8_t> ebsp = RbspToEbsp(rbsp);
    out.insert(out.end(), ebsp.begin(), ebsp.end());
    return out;
}

}  // namespace h264d_test

#endif
