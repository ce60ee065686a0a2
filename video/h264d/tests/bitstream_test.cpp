// The bit reader against a plain bit-vector reader, the Exp-Golomb codes against the test
// bit writer, more_rbsp_data and emulation-prevention removal.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "syntax/h264d_bitstream.h"
#include "tools/bit_writer.h"

using h264d_test::BitWriter;

namespace {

// Tests the bit reader by running it beside BitVectorReader, a slow model that keeps one vector
// element per bit and a position. Random operations go to both, and value, status and consumed
// bits must agree after each one. The Exp-Golomb tests write codes with BitWriter and read them
// back through the different readers, and the remaining tests pin down the stop bit and the
// removal of emulation-prevention bytes. The constant here is the status expected when a read runs
// past the end or finds no code.
constexpr uint32_t kPastEnd = 0xF020400B;

// The RBSP as a vector of bits; reads past the end yield zeros and fail, stopping at the end.
class BitVectorReader {
public:
    // Bits are stored most significant first, the order in which the stream is read.
    explicit BitVectorReader(const std::vector<uint8_t> &bytes)
    {
        for (uint8_t b : bytes) {
            for (int i = 7; i >= 0; i--) {
                bits_.push_back((b >> i) & 1);
            }
        }
    }
    // Bits past the end count as zeros and the position stays put: with 3 bits 101 left, Peek(5)
    // gives 10100, or 20.
    uint32_t Peek(int n) const
    {
        uint32_t v = 0;
        for (int i = 0; i < n; i++) {
            const size_t at = pos_ + static_cast<size_t>(i);
            v = (v << 1) | (at < bits_.size() ? bits_[at] : 0u);
        }
        return v;
    }
    uint32_t Read(int n, uint32_t *value)
    {
        *value = Peek(n);
        // The value was already taken with its zero padding, so a failing read still delivers one.
        // The position stops at the end, as iConsumedBits must.
        if (pos_ + static_cast<size_t>(n) > bits_.size()) {
            pos_ = bits_.size();
            return kPastEnd;
        }
        pos_ += static_cast<size_t>(n);
        return 0;
    }
    // Rounds up to a byte boundary: 9 becomes 16, while 8 stays 8.
    void Align() { pos_ = std::min(bits_.size(), (pos_ + 7) / 8 * 8); }
    // Counts leading zeros in a 16-bit peek, reads twice that many bits plus one, and subtracts 1.
    // For 00101 there are 2 zeros, so 5 bits give 5 and the value is 4.
    uint32_t Ue(uint32_t *value)
    {
        const uint32_t peek = Peek(16);
        int zeros = 0;
        // Stops at 15 even if the 16th bit is zero too, so a code takes at most 31 bits. If those
        // are all zero, the value wraps to 0xFFFFFFFF.
        while (zeros < 15 && !((peek >> (15 - zeros)) & 1)) {
            zeros++;
        }
        if (peek & 0x8000) {
            zeros = 0;
        }
        uint32_t bits = 0;
        const uint32_t status = Read(2 * zeros + 1, &bits);
        *value = bits - 1;
        return status;
    }
    // Returns the parts of a code, the number of leading zeros and the bits after the marker 1,
    // and leaves their combination to the caller. Up to 31 zeros form a code.
    uint32_t Eg32(int32_t *length, uint32_t *info)
    {
        int zeros = 0;
        for (;;) {
            uint32_t b = 0;
            if (Read(1, &b) != 0) {
                return kPastEnd;
            }
            if (b) {
                break;
            }
            // The 32nd zero ends the search as a failure even when bits remain, with those 32 bits
            // consumed.
            if (++zeros == 32) {
                return kPastEnd;
            }
        }
        *length = zeros;
        *info = 0;
        if (zeros == 0) {
            return 0;
        }
        // Joins two reads for long codes: 20 zeros take 4 high bits, then 16 low ones.
        if (zeros > 16) {
            uint32_t hi = 0, lo = 0;
            if (Read(zeros - 16, &hi) != 0 || Read(16, &lo) != 0) {
                return kPastEnd;
            }
            *info = (hi << 16) | lo;
            return 0;
        }
        return Read(zeros, info) != 0 ? kPastEnd : 0;
    }
    // Whether data precedes the stop bit; -1 once the stop bit itself was read.
    int MoreData() const
    {
        // Ends up one past the last 1 bit, so the stop bit is at last - 1. With the position there
        // the answer is 0, before it 1.
        size_t last = bits_.size();
        while (last > 0 && bits_[last - 1] == 0) {
            last--;
        }
        if (last == 0 || pos_ >= last) {
            return -1;
        }
        return pos_ < last - 1 ? 1 : 0;
    }
    size_t Pos() const { return pos_; }

private:
    std::vector<uint32_t> bits_;
    size_t pos_ = 0;
};

TEST(BitReader, MatchesABitVectorOverRandomBuffersAndReads)
{
    // The fixed seed yields the same sequence on each run, so a reported round can be replayed.
    std::mt19937 rng(107);
    for (int round = 0; round < 3000; round++) {
        // Lengths run from 0 to 40 bytes, so the empty buffer is tested as well.
        const int len = static_cast<int>(rng() % 41);
        std::vector<uint8_t> bytes(static_cast<size_t>(len));
        // Sparse buffers give long Exp-Golomb prefixes, dense ones short codes.
        const int density = static_cast<int>(rng() % 4);
        for (uint8_t &b : bytes) {
            b = static_cast<uint8_t>(rng());
            // Each AND halves the chance of a set bit: density 0 leaves one in 2, density 3 one in
            // 16.
            for (int d = 0; d < density; d++) {
                b &= static_cast<uint8_t>(rng());
            }
        }
        std::vector<uint8_t> buffer = bytes;
        if (!buffer.empty() && (rng() % 2)) {
            buffer.back() |= 1;  // a stop bit, so more_rbsp_data is exact
        }
        // No 00 00 03 inside: the reader would drop it, the reference would not.
        for (size_t i = 2; i < buffer.size(); i++) {
            if (buffer[i - 2] == 0 && buffer[i - 1] == 0 && buffer[i] == 3) {
                // 7 keeps the byte nonzero and its lowest bit set, so a stop bit placed above
                // survives.
                buffer[i] = 7;
            }
        }
        BitVectorReader ref(buffer);
        // The reader gets its own copy because it removes bytes in place, while the model keeps
        // its own bits.
        std::vector<uint8_t> work = buffer;
        h264d::Bitstream bs{};
        h264d::BsInit(&bs, work.data(), static_cast<int32_t>(work.size()));
        const bool stopBit = !buffer.empty() && buffer.back() != 0;
        // Forty operations of up to 32 bits can ask for far more than the 320 bits of the longest
        // buffer, so reads at and past the end are exercised.
        for (int op = 0; op < 40; op++) {
            const int kind = static_cast<int>(rng() % 10);
            uint32_t got = 0, want = 0, gotStatus = 0, wantStatus = 0;
            switch (kind) {
            case 0:
            case 1: {
                const int n = 1 + static_cast<int>(rng() % 32);
                gotStatus = h264d::BsReadNbits(&bs, n, &got);
                wantStatus = ref.Read(n, &want);
                break;
            }
            case 2: {
                const int n = 1 + static_cast<int>(rng() % 32);
                h264d::BsShowBits(&bs, n, &got);
                want = ref.Peek(n);
                break;
            }
            case 3:
                gotStatus = h264d::BsRead1Bits(&bs, &got);
                wantStatus = ref.Read(1, &want);
                break;
            case 4:
                // The second argument varies, but the position must come out the same with either
                // value.
                h264d::BsByteAlign(&bs, static_cast<int32_t>(rng() % 2));
                ref.Align();
                break;
            case 5:
                gotStatus = h264d::UeV(&bs, &got);
                wantStatus = ref.Ue(&want);
                break;
            case 6: {
                got = static_cast<uint32_t>(h264d::SeV(&bs));
                uint32_t k = 0;
                ref.Ue(&k);
                // Widened so that a wrapped k of 0xFFFFFFFF plus 1 does not become 0. The mapping
                // takes 1 to 1, 2 to -1 and 3 to 2.
                const int64_t w = k;
                want = static_cast<uint32_t>(static_cast<int32_t>((k & 1) ? (w + 1) / 2 : -(w / 2)));
                break;
            }
            case 7: {
                const uint32_t max = rng() % 4;
                h264d::TeV(&bs, &got, max);
                // With a maximum below 2 the code is a single inverted bit, so a 1 reads as 0.
                // Larger maxima use the ordinary code.
                if (max < 2) {
                    ref.Read(1, &want);
                    want = 1 - want;
                } else {
                    ref.Ue(&want);
                }
                break;
            }
            case 8: {
                int32_t gl = -1, wl = -1;
                uint32_t gi = 0, wi = 0;
                gotStatus = h264d::GetEgBitString32Bit(&bs, &gl, &gi);
                wantStatus = ref.Eg32(&wl, &wi);
                // The outputs are compared on success only; after a failure got and want both stay
                // 0 and the status decides.
                if (wantStatus == 0) {
                    EXPECT_EQ(gl, wl);
                    got = gi;
                    want = wi;
                }
                break;
            }
            case 9:
                // The question is put only while a stop bit exists and has not been consumed; the
                // model answers -1 otherwise.
                if (stopBit && ref.MoreData() >= 0) {
                    got = static_cast<uint32_t>(h264d::MoreRbspData(&bs));
                    want = static_cast<uint32_t>(ref.MoreData());
                }
                break;
            }
            ASSERT_EQ(got, want) << "round " << round << " op " << op << " kind " << kind << " pos " << ref.Pos()
                                 << " len " << buffer.size() << " next " << bs.iNextByte << " cache "
                                 << bs.iCacheBits << " reserve " << bs.iReserveBits;
            ASSERT_EQ(gotStatus, wantStatus) << "round " << round << " op " << op << " kind " << kind;
            // Checked after peeks and failed reads too, since a position that drifts would spoil
            // each later comparison.
            ASSERT_EQ(static_cast<size_t>(bs.iConsumedBits), ref.Pos()) << "round " << round << " op " << op;
        }
    }
}

TEST(ExpGolomb, EveryCodeNumOfAtMost15LeadingZerosRoundTrips)
{
    BitWriter w;
    // The last k, 65534, is the largest value with 15 leading zeros, as 65535 is the largest
    // 16-bit number.
    for (uint32_t k = 0; k < 65535; k++) {
        w.Ue(k);
        // The signed value is chosen so that its code number is k again: 3 is written as 2, and 4
        // as -2. The stream thus holds the same code three times, once for each reader.
        w.Se(k % 2 ? static_cast<int64_t>((k + 1) / 2) : -static_cast<int64_t>(k / 2));
        w.Ue(k);
    }
    // Escaped as in a NAL unit: long codes after short ones do meet 00 00 0x as bytes.
    std::vector<uint8_t> bytes = h264d_test::RbspToEbsp(w.Bytes());
    // Proves that escape bytes were really inserted, without which their removal would go
    // untested.
    ASSERT_GT(bytes.size(), w.Bytes().size());
    h264d::Bitstream bs{};
    h264d::BsInit(&bs, bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_EQ(static_cast<size_t>(bs.iRbspLength), w.Bytes().size());
    for (uint32_t k = 0; k < 65535; k++) {
        uint32_t v = 0;
        ASSERT_EQ(h264d::UeV(&bs, &v), 0u);
        ASSERT_EQ(v, k);
        const int32_t se = h264d::SeV(&bs);
        ASSERT_EQ(se, k % 2 ? static_cast<int32_t>((k + 1) / 2) : -static_cast<int32_t>(k / 2));
        int32_t length = 0;
        uint32_t info = 0;
        ASSERT_EQ(h264d::GetEgBitString32Bit(&bs, &length, &info), 0u);
        // Rebuilds the value from its parts: length 2 and info 1 give 3 + 1 = 4.
        ASSERT_EQ((1u << length) - 1 + info, k);
    }
}

TEST(ExpGolomb, EdgeCodes)
{
    struct Row {
        int zeros;
        uint32_t info;
    } rows[] = {{15, 0x7FFF}, {16, 0}, {16, 0xFFFF}, {20, 0x12345}, {31, 0x7FFFFFFF}};
    for (const Row &r : rows) {
        BitWriter w;
        w.Zeros(r.zeros);
        w.Bit(1);
        w.Bits(r.info, r.zeros);
        // A known byte after the code shows later whether exactly the code's bits were consumed.
        w.Bits(0x5A, 8);
        std::vector<uint8_t> a = w.Bytes(), b = w.Bytes();
        h264d::Bitstream bs{};
        h264d::BsInit(&bs, a.data(), static_cast<int32_t>(a.size()));
        uint32_t v = 0;
        h264d::UeV(&bs, &v);
        // UeV takes a prefix of 16 or more zeros as 15: it reads 31 bits.
        BitVectorReader ref(b);
        uint32_t bits31 = 0;
        // With 16 zeros and info 0, the 31 bits hold 0x4000 and UeV gives 0x3FFF. With 31 zeros
        // they are all zero and the value wraps.
        const int len = r.zeros >= 15 ? 31 : 2 * r.zeros + 1;
        ref.Read(len, &bits31);
        EXPECT_EQ(v, bits31 - 1) << r.zeros;
        EXPECT_EQ(bs.iConsumedBits, len);

        h264d::BsInit(&bs, b.data(), static_cast<int32_t>(b.size()));
        uint32_t code = 0;
        ASSERT_EQ(h264d::UeV32Bit(&bs, &code), 0u) << r.zeros;
        // The last row reaches 2147483647 + 2147483647 = 4294967294, which still fits in 32 bits.
        EXPECT_EQ(code, static_cast<uint32_t>((uint64_t{1} << r.zeros) - 1 + r.info));
        uint32_t tail = 0;
        h264d::BsReadNbits(&bs, 8, &tail);
        EXPECT_EQ(tail, 0x5Au);
    }
    // 32 zeros: no code.
    std::vector<uint8_t> zeros = {0, 0, 0, 0, 0x80, 0x11};
    h264d::Bitstream bs{};
    h264d::BsInit(&bs, zeros.data(), static_cast<int32_t>(zeros.size()));
    int32_t length = 0;
    uint32_t info = 0;
    EXPECT_EQ(h264d::GetEgBitString32Bit(&bs, &length, &info), kPastEnd);
    // SeV32Bit reaches both ends of the 32-bit range.
    for (int64_t value : {int64_t{2147483647}, int64_t{-2147483647}, int64_t{-1}, int64_t{0}}) {
        // Both large values need 31 leading zeros, the longest prefix accepted: 2147483647 has
        // code number 4294967293 and its negative 4294967294.
        BitWriter w;
        w.Se(value);
        w.TrailingBits();
        std::vector<uint8_t> bytes = w.Bytes();
        h264d::BsInit(&bs, bytes.data(), static_cast<int32_t>(bytes.size()));
        int32_t got = 0;
        ASSERT_EQ(h264d::SeV32Bit(&bs, &got), 0u);
        EXPECT_EQ(got, value);
    }
}

TEST(BitReader, TwoWholeWordsInARow)
{
    std::vector<uint8_t> bytes = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x80};
    h264d::Bitstream bs{};
    h264d::BsInit(&bs, bytes.data(), static_cast<int32_t>(bytes.size()));
    uint32_t a = 0, b = 0;
    EXPECT_EQ(h264d::BsReadNbits(&bs, 32, &a), 0u);
    EXPECT_EQ(h264d::BsReadNbits(&bs, 32, &b), 0u);
    EXPECT_EQ(a, 0xDEADBEEFu);
    EXPECT_EQ(b, 0x01234567u);
    EXPECT_EQ(h264d::MoreRbspData(&bs), 0);
    // One bit more than the 8 that remain: the missing bit reads as zero, giving 0x100, and the
    // count stops at 72 instead of 73.
    EXPECT_EQ(h264d::BsReadNbits(&bs, 9, &a), kPastEnd);
    EXPECT_EQ(a, 0x80u << 1);
    EXPECT_EQ(bs.iConsumedBits, 72);
}

TEST(MoreRbspData, StopBitAloneEndsTheData)
{
    struct Row {
        uint8_t last;
        int readBeforeLast;
        int expected;
    } rows[] = {{0x80, 0, 0}, {0x81, 0, 1}, {0x40, 1, 0}, {0xC0, 1, 0}, {0xC0, 0, 1}, {0x01, 7, 0}, {0x03, 6, 1}};
    for (const Row &r : rows) {
        std::vector<uint8_t> bytes = {0x12, 0x34, r.last};
        h264d::Bitstream bs{};
        h264d::BsInit(&bs, bytes.data(), 3);
        uint32_t v = 0;
        // Skips the two filler bytes and part of the last one. For 0xC0 one bit read leaves just
        // the stop bit, hence 0; with none read a data bit precedes it, hence 1.
        h264d::BsReadNbits(&bs, 16 + r.readBeforeLast, &v);
        EXPECT_EQ(h264d::MoreRbspData(&bs), r.expected) << int(r.last) << " " << r.readBeforeLast;
    }
}

TEST(EmulationPrevention, RemovedInPlaceAndFound)
{
    struct Row {
        std::vector<uint8_t> in, out;
        int check;
    } rows[] = {
        {{0x00, 0x00, 0x03, 0x01}, {0x00, 0x00, 0x01}, 1},
        {{0x00, 0x00, 0x03, 0x00, 0x00, 0x03}, {0x00, 0x00, 0x00, 0x00}, 1},
        {{0x00, 0x03, 0x00, 0x03}, {0x00, 0x03, 0x00, 0x03}, 0},
        {{0x00, 0x00, 0x00, 0x03}, {0x00, 0x00, 0x00, 0x03}, 0},  // only a count of exactly two
        {{0x01, 0x00, 0x00, 0x03, 0x03}, {0x01, 0x00, 0x00, 0x03}, 1},
    };
    for (Row &r : rows) {
        // The check has to come first, because EbspToRbsp rewrites the same bytes.
        EXPECT_EQ(h264d::EbspToRbspCheck(r.in.data(), static_cast<int32_t>(r.in.size())), r.check);
        int32_t len = static_cast<int32_t>(r.in.size());
        h264d::EbspToRbsp(r.in.data(), &len);
        // EbspToRbsp reports the new length through len; the vector must be cut to it before
        // comparing.
        r.in.resize(static_cast<size_t>(len));
        EXPECT_EQ(r.in, r.out);
    }
}

// The search that skips from one 0x03 byte to the next finds what a walk over every byte with
// its count of zeros finds, wherever the bytes lie (runs of zeros of every length, 0x03 at the
// start and the end, no 0x03 at all).
TEST(EmulationPrevention, TheSearchAgreesWithAByteWalk)
{
    std::mt19937 rng(2207);
    // Zero is listed twice so that pairs and longer runs of zeros turn up often.
    const uint8_t alphabet[] = {0x00, 0x00, 0x03, 0x01, 0x80};
    for (int round = 0; round < 20000; round++) {
        std::vector<uint8_t> in(rng() % 40);
        for (uint8_t &b : in) {
            b = alphabet[rng() % sizeof alphabet];
        }
        std::vector<uint8_t> expected;
        int zeros = 0, found = 0;
        for (uint8_t b : in) {
            // Exactly two zeros are required, so 00 00 00 03 keeps its 03. The reset after a
            // removal means that in 00 00 03 03 only the first 03 goes.
            if (zeros == 2 && b == 0x03) {
                found = 1;
                zeros = 0;
                continue;
            }
            expected.push_back(b);
            zeros = b == 0 ? zeros + 1 : 0;
        }
        EXPECT_EQ(h264d::EbspToRbspCheck(in.data(), static_cast<int32_t>(in.size())), found) << round;
        int32_t len = static_cast<int32_t>(in.size());
        h264d::EbspToRbsp(in.data(), &len);
        in.resize(static_cast<size_t>(len));
        EXPECT_EQ(in, expected) << round;
    }
}

}  // namespace
