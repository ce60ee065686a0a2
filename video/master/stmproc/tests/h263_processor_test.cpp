// The H.263 analyser's picture layer on pictures from ffmpeg's H.263 encoder (QCIF, CIF and 4CIF,
// a GOB header on every GOB) and on pictures written bit by bit here: the GOB table (start byte,
// start bit, GN, GQUANT) equals what a plain bit-by-bit search for start codes finds, the MB
// counts follow the GN steps, and malformed pictures are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <iterator>
#include <string>
#include <vector>

#include "h263_processor.h"
#include "master_test_support.h"
#include "vyra_test_command.h"
#include "vyra_test_temp_dir.h"

namespace h263_processor_test {
namespace {

using Bytes = std::vector<uint8_t>;
using video_master_test::Lines;

// The pictures of an ffmpeg H.263 stream of the test source (each picture byte-aligned).
std::vector<Bytes> FfmpegPictures(const std::string &size, uint32_t frames)
{
    vyra::test::TempDir dir;
    const std::string out = dir / "src.h263";
    (void)vyra::test::OutputLines("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=" + size +
                                  ":rate=10 -frames:v " + std::to_string(frames) +
                                  " -c:v h263 -g 10 -ps 1 -f h263 " + out + " 2>&1");
    std::ifstream f(out, std::ios::binary);
    const Bytes d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<Bytes> pics;
    size_t start = 0;
    for (size_t i = 1; i + 2 < d.size(); ++i) {
        if (d[i] == 0u && d[i + 1] == 0u && (d[i + 2] & 0xFCu) == 0x80u) {
            pics.emplace_back(d.begin() + static_cast<long>(start), d.begin() + static_cast<long>(i));
            start = i;
        }
    }
    if (start < d.size()) {
        pics.emplace_back(d.begin() + static_cast<long>(start), d.end());
    }
    return pics;
}

uint32_t BitAt(const Bytes &d, size_t pos)
{
    return (d[pos / 8] >> (7 - pos % 8)) & 1u;
}

uint32_t BitsAt(const Bytes &d, size_t pos, uint32_t n)
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i) {
        v = (v << 1) | (pos + i < d.size() * 8 ? BitAt(d, pos + i) : 0u);
    }
    return v;
}

struct Gob {
    uint32_t byte, bit, gn, gquant;
    bool operator==(const Gob &o) const
    {
        return byte == o.byte && bit == o.bit && gn == o.gn && gquant == o.gquant;
    }
};

// Every 16 zeros and a one after the picture start code, one by one.
std::vector<Gob> Oracle(const Bytes &d)
{
    std::vector<Gob> g;
    for (size_t p = 1; p + 17 <= d.size() * 8; ++p) {
        if (BitsAt(d, p, 17) == 1u) {
            // GQUANT after GBSC, GN and GFID (no CPM here).
            g.push_back({static_cast<uint32_t>(p / 8), static_cast<uint32_t>(p % 8), BitsAt(d, p + 17, 5),
                         BitsAt(d, p + 24, 5)});
            p += 16;
        }
    }
    return g;
}

std::vector<Gob> Analysed(const H263StreamProcessor &h)
{
    std::vector<Gob> g;
    for (uint32_t i = 1; i < h.GobCount(); ++i) {
        g.push_back({h.GobByte(i), h.GobStartBit(i), h.GobNumber(i), h.GobQuant(i)});
    }
    return g;
}

class H263ProcessorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        video_master_test::CaptureLines();
        ASSERT_EQ(p_.InitH263Params(), 0u);
    }
    void TearDown() override { video_master_test::StopCapture(); }
    H263StreamProcessor p_;
};

TEST_F(H263ProcessorTest, FfmpegPicturesGiveTheirGobTables)
{
    if (!vyra::test::HaveCommand("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg missing (scripts/deps.txt)";
    }
    struct Row {
        const char *size;
        uint32_t src, gobs, mbsPerGob;
    };
    const Row rows[] = {{"176x144", 2u, 9u, 11u}, {"352x288", 3u, 18u, 22u}, {"704x576", 4u, 18u, 88u}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.size);
        const std::vector<Bytes> pics = FfmpegPictures(r.size, 3u);
        ASSERT_EQ(pics.size(), 3u);
        for (size_t n = 0; n < pics.size(); ++n) {
            const Bytes &pic = pics[n];
            p_.ClearParams();
            ASSERT_EQ(p_.CheckEncInfo(pic.data(), static_cast<uint32_t>(pic.size())), 0u);
            EXPECT_EQ(p_.SourceFormat(), r.src);
            EXPECT_EQ(p_.Inter(), n != 0u) << "an I-frame, then P-frames";
            EXPECT_EQ(p_.PQuant(), pic[5] & 0x1Fu);
            EXPECT_EQ(p_.GobCount(), r.gobs);
            EXPECT_EQ(Analysed(p_), Oracle(pic));
            for (uint32_t g = 0; g < p_.GobCount(); ++g) {
                EXPECT_EQ(p_.MbsInGob(g), r.mbsPerGob);
                EXPECT_EQ(p_.GobNumber(g), g);
                EXPECT_EQ(p_.GetMbOffset(g), static_cast<int32_t>(g * r.mbsPerGob));
            }
            EXPECT_EQ(p_.GobByte(p_.GobCount()), pic.size());
            EXPECT_EQ(p_.GetMbOffset(p_.GobCount()), -1);
        }
    }
    // A GOB left out by the encoder: the one before takes its macroblocks as well.
    const Bytes cif = FfmpegPictures("352x288", 1u).at(0);
    p_.ClearParams();
    ASSERT_EQ(p_.CheckEncInfo(cif.data(), static_cast<uint32_t>(cif.size())), 0u);
    Bytes cut(cif.begin(), cif.begin() + p_.GobByte(5));
    cut.insert(cut.end(), cif.begin() + p_.GobByte(6), cif.end());
    p_.ClearParams();
    ASSERT_EQ(p_.CheckEncInfo(cut.data(), static_cast<uint32_t>(cut.size())), 0u);
    EXPECT_EQ(p_.GobCount(), 17u);
    EXPECT_EQ(p_.MbsInGob(4), 44u);
    EXPECT_EQ(p_.GobNumber(5), 6u);
    EXPECT_EQ(p_.MbsInGob(5), 22u);
}

}  // namespace
}  // namespace h263_processor_test

const void *H263VlcTablesForCheck(uint32_t which, uint32_t *count);

namespace h263_processor_test {
namespace {

struct Code {
    uint16_t code;
    uint8_t len;
};

// Each table as stored: no code is a prefix of another, and the codes leave room (Kraft sum at
// most 1) - a mistyped entry almost always breaks one of the two.
TEST(H263VlcTableTest, TablesArePrefixFree)
{
    for (uint32_t which = 0; which < 5u; ++which) {
        uint32_t count = 0;
        const auto *t = static_cast<const Code *>(H263VlcTablesForCheck(which, &count));
        std::vector<Code> codes(t, t + count);
        if (which == 1u) {
            codes.push_back({1, 9});  // the P-picture stuffing code
        }
        double kraft = 0;
        for (size_t i = 0; i < codes.size(); ++i) {
            kraft += 1.0 / static_cast<double>(1u << codes[i].len);
            for (size_t j = 0; j < codes.size(); ++j) {
                if (i == j) {
                    continue;
                }
                const Code &a = codes[i];
                const Code &b = codes[j];
                if (a.len <= b.len) {
                    EXPECT_NE(b.code >> (b.len - a.len), a.code) << which << ": " << i << " prefixes " << j;
                }
            }
        }
        EXPECT_LE(kraft, 1.0) << which;
    }
}

// The walk over every GOB of real pictures lands exactly on the next GOB's start code (or the
// picture's end), macroblock ends rising through the GOB: any wrong code length would slip.
TEST_F(H263ProcessorTest, MacroblockWalkEndsEveryGobOfFfmpegPictures)
{
    if (!vyra::test::HaveCommand("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg missing (scripts/deps.txt)";
    }
    for (const char *size : {"176x144", "352x288", "704x576"}) {
        SCOPED_TRACE(size);
        const std::vector<Bytes> pics = FfmpegPictures(size, 12u);
        ASSERT_EQ(pics.size(), 12u);
        for (size_t n = 0; n < pics.size(); ++n) {
            const Bytes &pic = pics[n];
            const auto len = static_cast<uint32_t>(pic.size());
            p_.ClearParams();
            ASSERT_EQ(p_.CheckEncInfo(pic.data(), len), 0u);
            for (uint32_t g = 0; g < p_.GobCount(); ++g) {
                ASSERT_EQ(p_.CheckMB(pic.data(), len, g), 0u) << "picture " << n << " GOB " << g;
                const auto first = static_cast<uint32_t>(p_.GetMbOffset(g));
                uint32_t prev = p_.GobDataBit(g);
                for (uint32_t m = first; m < first + p_.MbsInGob(g); ++m) {
                    EXPECT_GE(p_.MbEndBit(m), prev) << m;
                    prev = p_.MbEndBit(m);
                }
                const uint32_t next = g + 1u < p_.GobCount() ? p_.GobByte(g + 1u) * 8u + p_.GobStartBit(g + 1u)
                                                              : len * 8u;
                EXPECT_EQ(prev, next) << "picture " << n << " GOB " << g;
                EXPECT_EQ(p_.CheckMB(pic.data(), len, g), 0u);  // known: nothing walked again
            }
        }
    }
}

// The walk stops at the picture's end: a picture cut inside its last GOB is refused, never read
// past (ASan watches the exact-size copy).
TEST_F(H263ProcessorTest, MacroblockWalkStopsAtThePictureLength)
{
    if (!vyra::test::HaveCommand("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg missing (scripts/deps.txt)";
    }
    const Bytes cif = FfmpegPictures("352x288", 1u).at(0);
    for (uint32_t quarter : {1u, 2u, 3u}) {
        p_.ClearParams();
        ASSERT_EQ(p_.CheckEncInfo(cif.data(), static_cast<uint32_t>(cif.size())), 0u);
        const uint32_t lastGob = p_.GobCount() - 1u;
        const uint32_t gobLen = static_cast<uint32_t>(cif.size()) - p_.GobByte(lastGob);
        const uint32_t keep = 5u + (gobLen - 10u) * quarter / 4u;
        const uint32_t cutLen = p_.GobByte(lastGob) + keep;
        ASSERT_LT(cutLen, cif.size());
        const std::unique_ptr<uint8_t[]> cut(new uint8_t[cutLen]);
        std::memcpy(cut.get(), cif.data(), cutLen);
        p_.ClearParams();
        ASSERT_EQ(p_.CheckEncInfo(cut.get(), cutLen), 0u);
        Lines().Clear();
        EXPECT_EQ(p_.CheckMB(cut.get(), cutLen, lastGob), 1u) << keep;
        EXPECT_TRUE(Lines().Contains("FindMBs failed, countOfGOB:")) << keep;
    }
    p_.ClearParams();
    ASSERT_EQ(p_.CheckEncInfo(cif.data(), static_cast<uint32_t>(cif.size())), 0u);
    EXPECT_EQ(p_.CheckMB(cif.data(), static_cast<uint32_t>(cif.size()) - 1u, 0u), 1u);
    EXPECT_EQ(p_.CheckMB(cif.data(), static_cast<uint32_t>(cif.size()), 40u), 1u);
}

// Writes bits into bytes.
class BitWriter {
public:
    void Put(uint32_t v, uint32_t n)
    {
        for (uint32_t i = n; i-- > 0;) {
            if (bits_ % 8 == 0) {
                out_.push_back(0u);
            }
            out_.back() = static_cast<uint8_t>(out_.back() | (((v >> i) & 1u) << (7 - bits_ % 8)));
            ++bits_;
        }
    }
    // Ones up to bit `b` of a byte (never a zero byte in between).
    void OnesTo(uint32_t b)
    {
        Put(0xFFFFu, 16);
        while (bits_ % 8 != b) {
            Put(1u, 1);
        }
    }
    void Gob(uint32_t gn, uint32_t gquant)
    {
        Put(1u, 17);
        Put(gn, 5);
        Put(0u, 2);
        Put(gquant, 5);
    }
    Bytes out_;
    size_t bits_ = 0;
};

// A picture header: PSC, TR, PTYPE (CIF, I or P), PQUANT, CPM 0, PEI 0.
BitWriter Header(uint32_t src, bool inter, uint32_t pquant)
{
    BitWriter w;
    w.Put(0x20u, 22);
    w.Put(7u, 8);
    w.Put(2u, 2);
    w.Put(0u, 3);
    w.Put(src, 3);
    w.Put(inter ? 1u : 0u, 1);
    w.Put(0u, 4);
    w.Put(pquant, 5);
    w.Put(0u, 1);
    w.Put(0u, 1);
    return w;
}

TEST_F(H263ProcessorTest, GobStartCodesAreFoundAtEveryBitAlignment)
{
    BitWriter w = Header(3u, true, 9u);
    for (uint32_t k = 0; k < 8; ++k) {
        w.OnesTo(k);
        w.Gob(k + 1u, 10u + k);
    }
    w.OnesTo(0);
    const Bytes &d = w.out_;
    ASSERT_EQ(p_.CheckEncInfo(d.data(), static_cast<uint32_t>(d.size())), 0u);
    ASSERT_EQ(p_.GobCount(), 9u);
    const std::vector<Gob> found = Analysed(p_);
    EXPECT_EQ(found, Oracle(d));
    for (uint32_t k = 0; k < 8; ++k) {
        EXPECT_EQ(found[k].bit, k);
        EXPECT_EQ(found[k].gn, k + 1u);
        EXPECT_EQ(found[k].gquant, 10u + k);
    }
    EXPECT_EQ(p_.GobQuant(0), 9u) << "GOB 0 has the picture's quantiser";
    EXPECT_TRUE(p_.Inter());
    EXPECT_EQ(p_.MbsInGob(8), 396u - 8u * 22u) << "the last GOB takes the rest";
}

TEST_F(H263ProcessorTest, MalformedPicturesAreRefused)
{
    struct Row {
        const char *name;
        Bytes data;
        const char *line;
    };
    auto picture = [](uint32_t src, std::vector<uint32_t> gns) {
        BitWriter w = Header(src, false, 4u);
        for (uint32_t gn : gns) {
            w.OnesTo(3);
            w.Gob(gn, 1u);
        }
        w.OnesTo(0);
        return w.out_;
    };
    Bytes noPsc = picture(3u, {1u});
    noPsc[2] = 0x7Cu;
    std::vector<uint32_t> many;
    for (uint32_t i = 1; i <= 32; ++i) {
        many.push_back(i % 32u);
    }
    const Row rows[] = {
        {"no picture start code", noPsc, "PictureStartCode Failed"},
        {"seven bytes", Bytes{0, 0, 0x80, 2, 8, 0, 0}, "!encBuffer || m_mbBufferSize: 7 < 8"},
        {"source format 0", picture(0u, {1u}), "UpdateMbBuffer Failed, h263PTypeFmt: 0"},
        {"source format 6", picture(6u, {1u}), "UpdateMbBuffer Failed, h263PTypeFmt: 6"},
        {"GN going back", picture(3u, {2u, 1u}), "UpdateMbBuffer Failed, GN 1 after GN 2"},
        {"GN past the picture", picture(2u, {9u}), "UpdateMbBuffer Failed, GN 9 past 99 macroblocks"},
        {"33 start codes", picture(5u, many), "curNumOfGOB:32 >= MAX_NUMBER_OF_H263_GOB:32"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        p_.ClearParams();
        EXPECT_EQ(p_.CheckEncInfo(r.data.data(), static_cast<uint32_t>(r.data.size())), 1u);
        EXPECT_TRUE(Lines().Contains(r.line));
        EXPECT_EQ(p_.GobCount(), 0u);
    }
    // 32 in all is the most there may be.
    many.pop_back();
    const Bytes most = picture(5u, many);
    p_.ClearParams();
    EXPECT_TRUE(p_.SeekGobInfo(most.data(), static_cast<uint32_t>(most.size())));
    EXPECT_EQ(p_.GobCount(), 32u);
    EXPECT_EQ(p_.CheckEncInfo(nullptr, 100u), 1u);
}

}  // namespace
}  // namespace h263_processor_test
