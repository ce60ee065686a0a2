// The desktop encoder's bit writer: fields, Exp-Golomb codes and trailing bits read back by a
// reader written here from the code definitions, and NAL units whose emulation-prevention bytes
// a separate un-escaper strips again. Its CAVLC residual blocks: read back by our decoder's
// CAVLC reader, level for level and bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "deskenc/bit_writer.h"
#include "deskenc/cavlc_writer.h"
#include "mb/h264d_mb_decode.h"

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

// ---- CAVLC residual blocks ----

struct CavlcBlock {
    int nC;
    int maxNumCoeff;
    int16_t levels[16];
};

// One block as written: where its bits start and end.
struct WrittenBlock {
    CavlcBlock block;
    int total;
    size_t begin;
    size_t end;
};

// The decoder's CAVLC reader over a NAL unit of written blocks: it reads only its bit reader.
class CavlcReader {
public:
    // `nal` is what AppendNal made; the decoder takes the payload after start code and header
    // and strips the emulation-prevention bytes itself.
    explicit CavlcReader(const std::vector<uint8_t> &nal) : m_ctx(std::make_unique<h264d::DecObj>())
    {
        m_bytes.assign(nal.begin() + 5, nal.end());
        h264d::BsInit(&m_bs, m_bytes.data(), static_cast<int32_t>(m_bytes.size()));
        m_ctx->bitstream = &m_bs;
    }
    // The block in coding order; false when the decoder refuses it or a level falls beyond
    // maxNumCoeff.
    bool Read(int nC, int maxNumCoeff, int16_t out[16], int *total)
    {
        int32_t levels[16] = {}, runs[16] = {}, count = 0;
        if (h264d::ResidualBlockCavlc(m_ctx.get(), levels, runs, &count, nC, maxNumCoeff) != 0) {
            return false;
        }
        std::fill(out, out + 16, 0);
        // Levels come highest frequency first; each run is the zeros below its level.
        int pos = -1;
        for (int k = count - 1; k >= 0; k--) {
            pos += runs[k] + 1;
            if (pos >= maxNumCoeff) {
                return false;
            }
            out[pos] = static_cast<int16_t>(levels[k]);
        }
        *total = count;
        return true;
    }
    // Bits that are not a block, read with the decoder's own bit reader.
    uint32_t Bits(int n)
    {
        uint32_t v = 0;
        h264d::BsReadNbits(&m_bs, n, &v);
        return v;
    }
    size_t Consumed() const { return static_cast<size_t>(m_bs.iConsumedBits); }

private:
    std::unique_ptr<h264d::DecObj> m_ctx;
    std::vector<uint8_t> m_bytes;
    h264d::Bitstream m_bs{};
};

// Writes the blocks one after the other with `lead` bits in front, reads them back through a
// NAL unit and checks every level and every block's bit count; returns how many were coded.
int RoundTrip(const std::vector<CavlcBlock> &blocks, int lead, std::vector<WrittenBlock> *written = nullptr)
{
    deskenc::BitWriter bw;
    bw.Put(0x2au, lead);
    std::vector<WrittenBlock> done;
    for (const CavlcBlock &b : blocks) {
        const size_t begin = bw.BitCount();
        const int total = deskenc::WriteResidualCavlc(bw, b.levels, b.maxNumCoeff, b.nC);
        if (total < 0) {
            EXPECT_EQ(bw.BitCount(), begin) << "a refused block wrote bits";
            continue;
        }
        done.push_back(WrittenBlock{b, total, begin, bw.BitCount()});
    }
    bw.PutTrailing();
    std::vector<uint8_t> nal;
    deskenc::AppendNal(nal, 3, 5, bw.Data(), bw.ByteCount());
    CavlcReader rd(nal);
    if (lead > 0) {
        EXPECT_EQ(rd.Bits(lead), 0x2au & ((1u << lead) - 1));
    }
    for (size_t i = 0; i < done.size(); i++) {
        const WrittenBlock &w = done[i];
        EXPECT_EQ(rd.Consumed(), w.begin);
        int16_t back[16];
        int total = -1;
        if (!rd.Read(w.block.nC, w.block.maxNumCoeff, back, &total)) {
            ADD_FAILURE() << "block " << i << " refused by the decoder (nC " << w.block.nC << ", max " << w.block.maxNumCoeff << ")";
            return -1;
        }
        EXPECT_EQ(total, w.total) << "block " << i;
        EXPECT_EQ(rd.Consumed(), w.end) << "block " << i << " (nC " << w.block.nC << ", max " << w.block.maxNumCoeff << ")";
        for (int k = 0; k < w.block.maxNumCoeff; k++) {
            if (back[k] != w.block.levels[k]) {
                ADD_FAILURE() << "block " << i << " level " << k << ": " << back[k] << " for " << w.block.levels[k]
                              << " (nC " << w.block.nC << ", max " << w.block.maxNumCoeff << ")";
                return -1;
            }
        }
        if (::testing::Test::HasFailure()) {
            return -1;
        }
    }
    if (written != nullptr) {
        *written = done;
    }
    return static_cast<int>(done.size());
}

CavlcBlock BlockOf(int nC, int maxNumCoeff, std::initializer_list<int> levels)
{
    CavlcBlock b{nC, maxNumCoeff, {}};
    int i = 0;
    for (int l : levels) {
        b.levels[i++] = static_cast<int16_t>(l);
    }
    return b;
}

TEST(DeskCavlcWriter, LevelsAtTheBoundsOfTheirCodes)
{
    struct Case {
        const char *what;
        CavlcBlock block;
        bool codable;
    };
    // The largest levelCode level_prefix 15 reaches is 30 + 4095 at suffixLength 0 and
    // (15 << suffixLength) + 4095 above; the first level after fewer than three trailing ones
    // is coded two lower. Levels in coding order: scan position 0 first.
    const Case cases[] = {
        {"one level, first-level rule, +2064", BlockOf(0, 16, {2064}), true},
        {"one level, first-level rule, -2064", BlockOf(0, 16, {-2064}), true},
        {"one level, first-level rule, +2065", BlockOf(0, 16, {2065}), false},
        {"one level, first-level rule, -2065", BlockOf(0, 16, {-2065}), false},
        {"after three trailing ones, +2063", BlockOf(2, 16, {2063, 1, -1, 1}), true},
        {"after three trailing ones, -2063", BlockOf(2, 16, {-2063, 1, -1, 1}), true},
        {"after three trailing ones, +2064", BlockOf(2, 16, {2064, 1, -1, 1}), false},
        {"after three trailing ones, -2064", BlockOf(2, 16, {-2064, -1, -1, 1}), false},
        {"suffixLength 1 from the start, +2064", BlockOf(4, 16, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2064}), true},
        {"suffixLength 1 from the start, +2065", BlockOf(4, 16, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2065}), false},
        {"suffixLength 6, +2528", BlockOf(8, 16, {2528, 100, -100, 100, -100, 100}), true},
        {"suffixLength 6, -2528", BlockOf(8, 16, {-2528, 100, -100, 100, -100, 100}), true},
        {"suffixLength 6, +2529", BlockOf(8, 16, {2529, 100, -100, 100, -100, 100}), false},
        {"suffixLength 6, -2529", BlockOf(8, 16, {-2529, 100, -100, 100, -100, 100}), false},
        {"largest sample difference range", BlockOf(16, 15, {32767}), false},
        {"smallest int16", BlockOf(0, 16, {0, 0, -32768}), false},
        {"chroma DC, +2064", BlockOf(deskenc::kChromaDcNc, 4, {0, 2064}), true},
        {"chroma DC, -2065", BlockOf(deskenc::kChromaDcNc, 4, {0, 0, 0, -2065}), false},
        // level_prefix 14 with its 4-bit suffix (levelCode 14..29 at suffixLength 0) and the
        // step to prefix 15: levels 7, 8, 15, 16 after three trailing ones.
        {"prefix 13 / 14 / 15", BlockOf(0, 16, {16, 15, 8, 7, 1, 1, 1}), true},
        {"prefix 13 / 14 / 15 negative", BlockOf(0, 16, {-16, -15, -8, -7, -1, -1, -1}), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        deskenc::BitWriter bw;
        bw.Put(5, 3);
        const int total = deskenc::WriteResidualCavlc(bw, c.block.levels, c.block.maxNumCoeff, c.block.nC);
        if (!c.codable) {
            EXPECT_EQ(total, -1);
            EXPECT_EQ(bw.BitCount(), 3u);
            continue;
        }
        EXPECT_GT(total, 0);
        EXPECT_EQ(RoundTrip({c.block}, 3), 1);
    }
}

TEST(DeskCavlcWriter, BlocksOutsideFourTwoZeroAreRefused)
{
    const int16_t levels[16] = {1, 2, 3};
    const int shapes[][2] = {{deskenc::kChromaDcNc, 16}, {deskenc::kChromaDcNc, 8}, {0, 4}, {0, 8}, {-2, 8}, {3, 0}};
    for (const auto &shape : shapes) {
        deskenc::BitWriter bw;
        EXPECT_EQ(deskenc::WriteResidualCavlc(bw, levels, shape[1], shape[0]), -1) << shape[0] << " " << shape[1];
        EXPECT_EQ(bw.BitCount(), 0u);
    }
}

// Blocks for the round trip. Shaped: TotalCoeff, the last position and the count of
// magnitude-one levels at the top drawn evenly, so that every coeff_token, total_zeros and
// run_before code comes up; level magnitudes from a mix of small, medium, bound-near and
// escape-sized values. Natural: levels falling off with frequency, as quantised pictures give.
class CavlcBlockMaker {
public:
    explicit CavlcBlockMaker(uint32_t seed) : m_rng(seed) {}

    CavlcBlock Make()
    {
        const int ncs[] = {deskenc::kChromaDcNc, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 16};
        CavlcBlock b{};
        b.nC = ncs[m_rng() % (sizeof ncs / sizeof ncs[0])];
        b.maxNumCoeff = b.nC == deskenc::kChromaDcNc ? 4 : (m_rng() % 2 == 0 ? 15 : 16);
        switch (m_rng() % 8) {
        case 0:
            break;  // all zero
        case 1:
        case 2:
            Natural(b);
            break;
        default:
            Shaped(b);
            break;
        }
        return b;
    }

private:
    int Uniform(int lo, int hi) { return lo + static_cast<int>(m_rng() % static_cast<uint32_t>(hi - lo + 1)); }

    int Magnitude()
    {
        static const int kNearBounds[] = {2, 3, 4, 6, 7, 8, 12, 13, 14, 15, 16, 24, 25, 48, 49, 50, 100, 2047, 2048, 2062, 2063, 2064, 2065, 2528, 2529};
        switch (m_rng() % 10) {
        case 0:
            return kNearBounds[m_rng() % (sizeof kNearBounds / sizeof kNearBounds[0])];
        case 1:
            return Uniform(2, 2600);
        case 2:
        case 3:
            return Uniform(2, 60);
        default:
            return Uniform(2, 5);
        }
    }

    int Signed(int magnitude) { return m_rng() % 2 == 0 ? magnitude : -magnitude; }

    void Shaped(CavlcBlock &b)
    {
        const int total = Uniform(1, b.maxNumCoeff);
        const int last = Uniform(total - 1, b.maxNumCoeff - 1);
        // Positions: the last, and total - 1 others below it.
        std::vector<int> below;
        for (int p = 0; p < last; p++) {
            below.push_back(p);
        }
        std::shuffle(below.begin(), below.end(), m_rng);
        below.resize(static_cast<size_t>(total - 1));
        below.push_back(last);
        std::sort(below.rbegin(), below.rend());  // highest first
        // Magnitude one for the first `ones` of them (more than three: the fourth is a level).
        const int ones = Uniform(0, std::min(total, 5));
        for (int i = 0; i < total; i++) {
            const int m = i < ones ? 1 : (m_rng() % 4 == 0 ? 1 : Magnitude());
            b.levels[below[static_cast<size_t>(i)]] = static_cast<int16_t>(Signed(i == ones && ones < 3 && m == 1 ? 2 : m));
        }
    }

    void Natural(CavlcBlock &b)
    {
        const double scale = std::exponential_distribution<double>(0.2)(m_rng);
        for (int i = 0; i < b.maxNumCoeff; i++) {
            const double mean = scale / (1.0 + 0.6 * i);
            const int m = static_cast<int>(std::exponential_distribution<double>(1.0)(m_rng) * mean);
            b.levels[i] = static_cast<int16_t>(Signed(std::min(m, 3000)));
        }
    }

    std::mt19937 m_rng;
};

// The codes a block takes, as the decoder reads them: coeff_token (class, TotalCoeff,
// TrailingOnes), total_zeros (table, TotalCoeff, total_zeros) and run_before (zerosLeft class,
// run). For the coverage count only.
struct CodesSeen {
    std::set<std::tuple<int, int, int>> tokens, totalZeros, runs;
    void Add(const CavlcBlock &b)
    {
        int pos[16], level[16], total = 0;
        for (int p = b.maxNumCoeff - 1; p >= 0; p--) {
            if (b.levels[p] != 0) {
                pos[total] = p;
                level[total++] = b.levels[p];
            }
        }
        int ones = 0;
        while (ones < total && ones < 3 && (level[ones] == 1 || level[ones] == -1)) {
            ones++;
        }
        const int cls = b.nC < 0 ? 4 : (b.nC < 2 ? 0 : (b.nC < 4 ? 1 : (b.nC < 8 ? 2 : 3)));
        tokens.insert({cls, total, ones});
        if (total == 0) {
            return;
        }
        int zerosLeft = pos[0] + 1 - total;
        if (total < b.maxNumCoeff) {
            totalZeros.insert({b.nC < 0 ? 1 : 0, total, zerosLeft});
        }
        for (int i = 0; i < total - 1 && zerosLeft > 0; i++) {
            const int run = pos[i] - pos[i + 1] - 1;
            runs.insert({std::min(zerosLeft, 7), run, 0});
            zerosLeft -= run;
        }
    }
};

TEST(DeskCavlcWriter, RandomBlocksReadBackByTheDecoder)
{
    CavlcBlockMaker maker(1234);
    CodesSeen seen;
    int coded = 0, refused = 0;
    for (int stream = 0; stream < 1500; stream++) {
        std::vector<CavlcBlock> blocks(40);
        for (CavlcBlock &b : blocks) {
            b = maker.Make();
        }
        std::vector<WrittenBlock> written;
        const int n = RoundTrip(blocks, stream % 8, &written);
        ASSERT_GE(n, 0) << "stream " << stream;
        coded += n;
        refused += static_cast<int>(blocks.size()) - n;
        for (const WrittenBlock &w : written) {
            seen.Add(w.block);
        }
        // Refused only with a level that no level_prefix up to 15 reaches anywhere in a block.
        size_t next = 0;
        for (const CavlcBlock &b : blocks) {
            const bool isWritten = next < written.size() && std::equal(b.levels, b.levels + 16, written[next].block.levels) &&
                                   b.nC == written[next].block.nC && b.maxNumCoeff == written[next].block.maxNumCoeff;
            if (isWritten) {
                next++;
                continue;
            }
            int largest = 0;
            for (int k = 0; k < b.maxNumCoeff; k++) {
                largest = std::max(largest, std::abs(static_cast<int>(b.levels[k])));
            }
            ASSERT_GT(largest, 2063) << "stream " << stream << ": a block of small levels refused";
        }
    }
    // Every coeff_token of every class, every total_zeros and every run_before code was written.
    size_t tokenCodes = 0;
    for (int cls = 0; cls < 5; cls++) {
        const int most = cls == 4 ? 4 : 16;
        for (int total = 0; total <= most; total++) {
            tokenCodes += static_cast<size_t>(std::min(total, 3) + 1);
        }
    }
    size_t zeroCodes = 0;
    for (int total = 1; total <= 15; total++) {
        zeroCodes += static_cast<size_t>(16 - total + 1);
    }
    zeroCodes += 4 + 3 + 2;
    size_t runCodes = 0;
    for (int zl = 1; zl <= 7; zl++) {
        runCodes += static_cast<size_t>(zl < 7 ? zl + 1 : 15);
    }
    EXPECT_EQ(seen.tokens.size(), tokenCodes);
    EXPECT_EQ(seen.totalZeros.size(), zeroCodes);
    EXPECT_EQ(seen.runs.size(), runCodes);
    EXPECT_GT(refused, 100);
    std::printf("%d blocks coded, %d refused; %zu coeff_token, %zu total_zeros, %zu run_before codes\n", coded, refused,
                seen.tokens.size(), seen.totalZeros.size(), seen.runs.size());
}

} // namespace deskbits_test
