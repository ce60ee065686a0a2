// The desktop encoder's bit writer: fields, Exp-Golomb codes and trailing bits read back by a
// reader written here from the code definitions, and NAL units whose emulation-prevention bytes
// a separate un-escaper strips again.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "deskenc/bit_writer.h"

namespace deskbits_test {

// MSB-first reader over whole bytes; reading past the end gives zero bits and sets `overrun`.
class BitReader {
public:
    BitReader(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    uint32_t Bit()
    {
        if (m_pos >= 8 * m_size) {
            overrun = true;
            m_pos++;
            return 0;
        }
        const uint32_t b = (m_data[m_pos >> 3] >> (7 - (m_pos & 7))) & 1u;
        m_pos++;
        return b;
    }
    uint64_t Bits(int n)
    {
        uint64_t v = 0;
        for (int i = 0; i < n; i++) {
            v = v << 1 | Bit();
        }
        return v;
    }
    // ue(v): leadingZeroBits zeros, a one, then as many bits: 2^leadingZeroBits - 1 + those bits.
    uint64_t Ue()
    {
        int zeros = 0;
        while (Bit() == 0 && !overrun) {
            zeros++;
        }
        return (uint64_t{1} << zeros) - 1 + Bits(zeros);
    }
    // se(v): code number k stands for (-1)^(k+1) * Ceil(k / 2).
    int64_t Se()
    {
        const uint64_t k = Ue();
        const int64_t magnitude = static_cast<int64_t>((k + 1) / 2);
        return (k & 1) != 0 ? magnitude : -magnitude;
    }
    size_t Pos() const { return m_pos; }
    bool overrun = false;

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// The bits of the writer as a string of '0' and '1', BitCount() of them.
std::string BitString(deskenc::BitWriter &bw)
{
    const size_t bits = bw.BitCount();
    const uint8_t *data = bw.Data();
    std::string s;
    for (size_t i = 0; i < bits; i++) {
        s += ((data[i >> 3] >> (7 - (i & 7))) & 1) != 0 ? '1' : '0';
    }
    return s;
}

// Bits of ue(v) by the definition: 2 * Floor(Log2(v + 1)) + 1.
int UeBits(uint64_t v)
{
    int log2 = 0;
    while ((v + 1) >> (log2 + 1) != 0) {
        log2++;
    }
    return 2 * log2 + 1;
}

TEST(DeskBitWriter, ShortExpGolombCodesAreTheDefinitionsBits)
{
    struct Case {
        bool isSigned;
        int64_t value;
        const char *bits;
    };
    // codeNum 0..8 are 1, 010, 011, 00100 .. 00111, 0001000, 0001001; se maps 1, -1, 2, -2, ...
    // onto codeNum 1, 2, 3, 4, ...
    const Case cases[] = {
        {false, 0, "1"},      {false, 1, "010"},     {false, 2, "011"},    {false, 3, "00100"},
        {false, 6, "00111"},  {false, 7, "0001000"}, {false, 8, "0001001"}, {true, 0, "1"},
        {true, 1, "010"},     {true, -1, "011"},     {true, 2, "00100"},    {true, -2, "00101"},
        {true, 3, "00110"},   {true, 4, "0001000"},   {true, -4, "0001001"},
    };
    for (const Case &c : cases) {
        deskenc::BitWriter bw;
        if (c.isSigned) {
            bw.PutSe(static_cast<int32_t>(c.value));
        } else {
            bw.PutUe(static_cast<uint32_t>(c.value));
        }
        EXPECT_EQ(BitString(bw), c.bits) << (c.isSigned ? "se " : "ue ") << c.value;
    }
}

TEST(DeskBitWriter, ExpGolombRoundTripAtEveryBitOffset)
{
    std::vector<uint32_t> ue = {0, 1, 2, 3, 4, 5, 100, 1000, 65535, 65536, 0x7fffffffu, 0x80000000u, 0xfffffffeu, 0xffffffffu};
    std::vector<int32_t> se = {0, 1, -1, 2, -2, 1000, -1000, INT32_MAX, INT32_MIN, INT32_MIN + 1};
    for (int k = 1; k < 32; k++) {
        ue.push_back((1u << k) - 1);
        ue.push_back(1u << k);
        se.push_back(static_cast<int32_t>((1u << (k - 1)) - 1));
        se.push_back(-static_cast<int32_t>((1u << (k - 1)) - 1));
        se.push_back(k == 31 ? INT32_MIN : -static_cast<int32_t>(1u << (k - 1)));
    }
    // Each code after a filler of every width 0..63, so that the codes start at every offset of
    // the accumulator and of a byte.
    for (int filler = 0; filler < 64; filler++) {
        deskenc::BitWriter bw;
        std::vector<size_t> ends;
        for (uint32_t v : ue) {
            bw.Put(0x5a5a5a5au, filler & 31);
            bw.Put(0x3u, filler >> 5);
            bw.PutUe(v);
            ends.push_back(bw.BitCount());
        }
        for (int32_t v : se) {
            bw.Put(0x5a5a5a5au, filler & 31);
            bw.Put(0x3u, filler >> 5);
            bw.PutSe(v);
            ends.push_back(bw.BitCount());
        }
        bw.PutTrailing();
        const uint8_t *data = bw.Data();
        BitReader rd(data, bw.ByteCount());
        size_t e = 0;
        for (uint32_t v : ue) {
            EXPECT_EQ(rd.Bits(filler & 31), 0x5a5a5a5au & ((uint64_t{1} << (filler & 31)) - 1));
            EXPECT_EQ(rd.Bits(filler >> 5), filler >> 5 != 0 ? 1u : 0u);
            const size_t start = rd.Pos();
            EXPECT_EQ(rd.Ue(), v) << "filler " << filler;
            EXPECT_EQ(rd.Pos() - start, static_cast<size_t>(UeBits(v))) << v;
            EXPECT_EQ(rd.Pos(), ends[e++]);
        }
        for (int32_t v : se) {
            rd.Bits(filler & 31);
            rd.Bits(filler >> 5);
            EXPECT_EQ(rd.Se(), v) << "filler " << filler;
            EXPECT_EQ(rd.Pos(), ends[e++]);
        }
        ASSERT_FALSE(rd.overrun);
        // rbsp_trailing_bits: a one, then zeros to the end of the byte.
        EXPECT_EQ(rd.Bit(), 1u);
        while (rd.Pos() % 8 != 0) {
            EXPECT_EQ(rd.Bit(), 0u);
        }
        EXPECT_EQ(rd.Pos(), 8 * bw.ByteCount());
    }
}

TEST(DeskBitWriter, FieldsOfEveryWidthWithPeeksBetween)
{
    std::mt19937 rng(2027);
    for (int round = 0; round < 200; round++) {
        deskenc::BitWriter bw;
        if (round % 2 == 1) {
            // Used and reset: nothing of the earlier picture stays.
            bw.Put(0xffffffffu, 32);
            bw.Put(0x1u, 3);
            bw.Data();
            bw.Reset();
            ASSERT_EQ(bw.BitCount(), 0u);
            ASSERT_EQ(bw.ByteCount(), 0u);
        }
        std::vector<std::pair<uint32_t, int>> fields;
        size_t bits = 0;
        for (int f = 0; f < 300; f++) {
            const int width = static_cast<int>(rng() % 33);
            const uint32_t value = rng();
            bw.Put(value, width);  // the bits above `width` are ignored
            fields.emplace_back(width == 32 ? value : value & ((1u << width) - 1), width);
            bits += static_cast<size_t>(width);
            ASSERT_EQ(bw.BitCount(), bits);
            ASSERT_EQ(bw.ByteAligned(), bits % 8 == 0);
            if (rng() % 8 == 0) {
                // A look at the bytes so far: the incomplete last byte is there, zero-padded,
                // and writing goes on behind it.
                const size_t count = bw.ByteCount();
                ASSERT_EQ(count, (bits + 7) / 8);
                const uint8_t *data = bw.Data();
                if (bits % 8 != 0) {
                    ASSERT_EQ(data[count - 1] & ((1u << (8 - bits % 8)) - 1), 0u);
                }
                ASSERT_EQ(bw.BitCount(), bits);
            }
        }
        const size_t count = bw.ByteCount();
        ASSERT_EQ(count, (bits + 7) / 8);
        BitReader rd(bw.Data(), count);
        for (const auto &[value, width] : fields) {
            ASSERT_EQ(rd.Bits(width), value) << "round " << round << " width " << width;
        }
        while (rd.Pos() < 8 * count) {
            ASSERT_EQ(rd.Bit(), 0u);
        }
    }
}

TEST(DeskBitWriter, TrailingBitsAlignFromEveryOffset)
{
    for (int used = 0; used < 24; used++) {
        deskenc::BitWriter bw;
        bw.Put(0, used % 9);
        bw.Put(0x7fu, used - used % 9);
        bw.PutTrailing();
        EXPECT_TRUE(bw.ByteAligned());
        // The one bit goes right after the fields even when they end on a byte boundary.
        EXPECT_EQ(bw.BitCount(), static_cast<size_t>(used / 8 + 1) * 8) << used;
        BitReader rd(bw.Data(), bw.ByteCount());
        rd.Bits(used);
        EXPECT_EQ(rd.Bit(), 1u);
        EXPECT_EQ(rd.Bits(static_cast<int>(8 * bw.ByteCount() - rd.Pos())), 0u);
    }
}

// The NAL unit's payload with every emulation_prevention_three_byte (a 03 after two zeros)
// dropped, as a decoder does; `ok` false where a 00 00 pair is followed by 00, 01 or 02 (a
// start code or its emulation), or by an escape byte not followed by 00..03 or the end.
std::vector<uint8_t> Unescape(const std::vector<uint8_t> &nal, size_t from, bool *ok)
{
    std::vector<uint8_t> out;
    *ok = true;
    int zeros = 0;
    for (size_t i = from; i < nal.size(); i++) {
        const uint8_t b = nal[i];
        if (zeros == 2 && b < 3) {
            *ok = false;
        }
        if (zeros == 2 && b == 3) {
            if (i + 1 < nal.size() && nal[i + 1] > 3) {
                *ok = false;
            }
            zeros = 0;
            continue;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

TEST(DeskBitWriter, NalUnitsOfKnownRuns)
{
    struct Case {
        std::vector<uint8_t> rbsp;
        std::vector<uint8_t> payload;  // after start code and header
    };
    const Case cases[] = {
        {{}, {}},
        {{0x65}, {0x65}},
        {{0x00, 0x00, 0x00}, {0x00, 0x00, 0x03, 0x00}},
        {{0x00, 0x00, 0x01}, {0x00, 0x00, 0x03, 0x01}},
        {{0x00, 0x00, 0x02}, {0x00, 0x00, 0x03, 0x02}},
        {{0x00, 0x00, 0x03}, {0x00, 0x00, 0x03, 0x03}},
        {{0x00, 0x00, 0x04}, {0x00, 0x00, 0x04}},
        {{0x00, 0x00}, {0x00, 0x00, 0x03}},
        {{0x80, 0x00}, {0x80, 0x00}},
        {{0x80, 0x00, 0x00, 0x00, 0x00}, {0x80, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03}},
        {{0x00, 0x01, 0x00, 0x01}, {0x00, 0x01, 0x00, 0x01}},
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x80}, {0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x00, 0x80}},
        {{0x12, 0x00, 0x00, 0x01, 0x00, 0x00, 0x03, 0x00, 0xff}, {0x12, 0x00, 0x00, 0x03, 0x01, 0x00, 0x00, 0x03, 0x03, 0x00, 0xff}},
        {{0x00, 0x00, 0xff, 0x00, 0x00}, {0x00, 0x00, 0xff, 0x00, 0x00, 0x03}},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> out = {0xaa};  // appended: what was there stays
        deskenc::AppendNal(out, 3, 5, c.rbsp.data(), c.rbsp.size());
        std::vector<uint8_t> want = {0xaa, 0x00, 0x00, 0x00, 0x01, 0x65};
        want.insert(want.end(), c.payload.begin(), c.payload.end());
        EXPECT_EQ(out, want) << "rbsp of " << c.rbsp.size() << " bytes";
    }
    std::vector<uint8_t> header;
    deskenc::AppendNal(header, 0, 12, nullptr, 0);
    EXPECT_EQ(header, (std::vector<uint8_t>{0, 0, 0, 1, 0x0c}));
    deskenc::AppendNal(header, 2, 7, nullptr, 0);
    EXPECT_EQ(header.back(), 0x47);
}

TEST(DeskBitWriter, NalUnitsOfRandomRunsUnescapeToTheirRbsp)
{
    std::mt19937 rng(77);
    // Mostly zeros and small bytes: escapes at the start, the end, back to back and across
    // the stretches the writer copies whole.
    const uint8_t alphabet[] = {0, 0, 0, 0, 1, 2, 3, 4, 0x80, 0xff};
    size_t escapes = 0;
    for (int round = 0; round < 3000; round++) {
        std::vector<uint8_t> rbsp(rng() % 64);
        for (uint8_t &b : rbsp) {
            b = round % 3 == 0 ? static_cast<uint8_t>(rng()) : alphabet[rng() % sizeof alphabet];
        }
        std::vector<uint8_t> out;
        deskenc::AppendNal(out, round & 3, round % 32, rbsp.data(), rbsp.size());
        ASSERT_GE(out.size(), 5u);
        ASSERT_EQ(out[0], 0);
        ASSERT_EQ(out[1], 0);
        ASSERT_EQ(out[2], 0);
        ASSERT_EQ(out[3], 1);
        ASSERT_EQ(out[4], ((round & 3) << 5) | (round % 32));
        bool ok = false;
        std::vector<uint8_t> back = Unescape(out, 5, &ok);
        ASSERT_TRUE(ok) << "round " << round;
        // Never two zeros at the end, where the next start code would make them a longer one.
        const size_t n = out.size();
        ASSERT_FALSE(n >= 7 && out[n - 1] == 0 && out[n - 2] == 0) << "round " << round;
        ASSERT_EQ(back, rbsp) << "round " << round;
        escapes += out.size() - 5 - rbsp.size();
    }
    EXPECT_GT(escapes, 1000u);
}

} // namespace deskbits_test
