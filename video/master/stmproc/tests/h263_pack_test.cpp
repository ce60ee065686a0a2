// The RFC 2190 packer on pictures written here (GOBs of chosen sizes and bit alignments) and on
// ffmpeg's H.263 pictures: the payloads, their mode A headers and markers, and the picture rebuilt
// from the payloads by merging the shared boundary bytes (SBIT/EBIT) as a receiver does.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <iterator>
#include <string>
#include <vector>

#include "h263_pack.h"
#include "jbxv_stmproc_internal.h"
#include "master_test_support.h"
#include "pcap_writer.h"
#include "rtp_peer_support.h"
#include "stmproc_fixture.h"
#include "vyra_test_command.h"
#include "vyra_test_temp_dir.h"
#include "vyra_video_enc_frame.h"
#include "vyra_video_stmproc.h"
#include "vyra_video_videc.h"
#include "vyra_test_bytes.h"

namespace h263_pack_test {
namespace {

using Bytes = std::vector<uint8_t>;
using video_master_test::Lines;

// One call of the packer's send callback. The payload still has its RFC 2190 header in front, so
// the tests can check the header bits and the picture data from the same bytes.
struct Sent {
    Bytes payload;
    uint32_t marker;
};
// Filled by Record and cleared by SetUp and by each Pack, so it holds the payloads of the last
// picture only. A test that needs them later has to copy them before packing the next picture.
std::vector<Sent> g_sent;

// Copies the bytes, so the checks made after H263PACK_Pack returns do not depend on how long the
// packer's pointer stays valid. The user pointer is not needed because the result goes to g_sent.
void Record(void *, const uint8_t *payload, uint32_t length, uint32_t marker)
{
    g_sent.push_back({Bytes(payload, payload + length), marker});
}

// Writes a bit string, most significant bit first, which is the bit order of an H.263 stream. It
// lets Picture place a GOB start at any bit of a byte.
class BitWriter {
public:
    // Appends the low n bits of v, highest first: Put(1, 17) gives sixteen zeros and a one. With n
    // 0 nothing is written.
    void Put(uint32_t v, uint32_t n)
    {
        for (uint32_t i = n; i-- > 0;) {
            // A new zero byte is added only when the last one is full, so out_.back() below is
            // valid and its unused low bits stay 0.
            if (bits_ % 8 == 0) {
                out_.push_back(0u);
            }
            out_.back() = static_cast<uint8_t>(out_.back() | (((v >> i) & 1u) << (7 - bits_ % 8)));
            ++bits_;
        }
    }
    // Filler (never a zero byte) until the writer stands at bit `bit` of byte `byte`.
    void FillTo(size_t byte, uint32_t bit)
    {
        // Nothing is written when the writer already stands at or past the target. The start
        // positions must therefore ascend and leave room for what comes before them: 50 bits of
        // picture header, then 29 bits for each GOB header.
        while (bits_ < byte * 8 + bit) {
            // The pattern is 0 1 1 0 1 1 and so on, with single zeros only, so filler cannot
            // imitate the sixteen zeros that open a start code. The packer finds just the GOBs
            // placed on purpose.
            Put((bits_ % 3) != 0 ? 1u : 0u, 1);
        }
    }
    Bytes out_;
    size_t bits_ = 0;
};

// A CIF picture (I, PQUANT 6) whose GOB n starts at byte `starts[n]` (bit `bits[n]`), `length`
// bytes in all.
Bytes Picture(const std::vector<size_t> &starts, const std::vector<uint32_t> &bits, size_t length)
{
    BitWriter w;
    // Picture start code: sixteen zeros, a one, then five zeros where a GOB header has its group
    // number. Next come the temporal reference (7) and the two fixed bits of PTYPE, 1 and 0.
    w.Put(0x20u, 22);
    w.Put(7u, 8);
    w.Put(2u, 2);
    w.Put(0u, 3);
    // Source format 3 is CIF, which the tests look for in the payload headers. The five zero bits
    // after it mean an intra picture with no optional modes.
    w.Put(3u, 3);
    w.Put(0u, 5);
    // PQUANT, then a zero bit each for CPM and PEI, which ends the picture header.
    w.Put(6u, 5);
    w.Put(0u, 2);
    for (size_t n = 0; n < starts.size(); ++n) {
        w.FillTo(starts[n], bits[n]);
        w.Put(1u, 17);
        // starts[0] belongs to GOB 1, because GOB 0 has no header of its own and begins with the
        // picture. A picture with k starts thus has k + 1 GOBs.
        w.Put(static_cast<uint32_t>(n + 1), 5);
        w.Put(0u, 2);
        w.Put(9u, 5);
    }
    w.FillTo(length, 0);
    return w.out_;
}

// The picture a receiver rebuilds: each payload behind its header, the first SBIT bits of a
// payload merged into the last byte of the one before.
Bytes Rebuild(const std::vector<Sent> &sent)
{
    Bytes pic;
    for (const Sent &s : sent) {
        // SBIT is bits 3 to 5 of the first header byte in both modes. EBIT is not used for
        // merging, so a wrong EBIT would not show here; the boundary test compares it with a
        // table.
        const uint32_t sbit = (s.payload[0] >> 3) & 7u;
        // Mode A (F 0) or mode B (F 1) header.
        const long header = (s.payload[0] & 0x80u) != 0u ? 8 : 4;
        Bytes data(s.payload.begin() + header, s.payload.end());
        if (sbit != 0u) {
            // A first payload with a nonzero SBIT would have no earlier byte to merge into, and
            // pic.back() needs one.
            EXPECT_FALSE(pic.empty());
            // With SBIT 5 the mask is 0x07: the upper five bits stay as the previous payload left
            // them and the lower three come from this one.
            const uint8_t low = static_cast<uint8_t>(0xFFu >> sbit);
            pic.back() = static_cast<uint8_t>((pic.back() & ~low) | (data[0] & low));
            // The shared byte is already in the picture, so it must go before the rest is
            // appended, or the picture would grow by one byte at each such boundary.
            data.erase(data.begin());
        }
        pic.insert(pic.end(), data.begin(), data.end());
    }
    return pic;
}

// Gives each test its own packer with a limit of 1200 bytes and Record as the send function. The
// cutting mode is a global that a test may set to 1 before Pack.
class H263PackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        video_master_test::CaptureLines();
        g_sent.clear();
        const H263PackCreateParam p{3u, 1200u, this, Record};
        h_ = H263PACK_Create(&p);
        ASSERT_NE(h_, nullptr);
    }
    void TearDown() override
    {
        H263PACK_Delete(h_);
        // The mode outlives the fixture, so it goes back to 0 here; otherwise the next test would
        // start in the mode this one left.
        g_JbxvStmH263TermType = 0u;
        video_master_test::StopCapture();
    }
    // Returns the packer's own result, 0 for a packed picture and -1 for a refused one. After -1,
    // g_sent may still hold the payloads sent before the packer gave up.
    int32_t Pack(const Bytes &pic)
    {
        g_sent.clear();
        return H263PACK_Pack(h_, pic.data(), static_cast<uint32_t>(pic.size()));
    }
    H263PackHandle *h_ = nullptr;
};

TEST_F(H263PackTest, CreationNeedsASendFunction)
{
    const H263PackCreateParam none{3u, 1200u, nullptr, nullptr};
    EXPECT_EQ(H263PACK_Create(&none), nullptr);
    EXPECT_EQ(H263PACK_Create(nullptr), nullptr);
    // A null handle gives 0 and not -1, so the result alone does not tell a caller that nothing
    // was packed. The null picture with length 5 must not be read either.
    EXPECT_EQ(H263PACK_Pack(nullptr, nullptr, 5u), 0);
    H263PACK_Delete(nullptr);
}

// Both modes: a picture that fits goes as one mode A payload with the marker.
TEST_F(H263PackTest, SmallPictureIsOneMarkedPayloadInBothModes)
{
    const Bytes pic = Picture({300}, {0}, 900);
    for (uint32_t mode : {0u, 1u}) {
        g_JbxvStmH263TermType = mode;
        ASSERT_EQ(Pack(pic), 0);
        ASSERT_EQ(g_sent.size(), 1u);
        EXPECT_EQ(g_sent[0].marker, 1u);
        EXPECT_EQ(Bytes(g_sent[0].payload.begin(), g_sent[0].payload.begin() + 4), (Bytes{0x00, 3u << 5, 0, 0}));
        EXPECT_EQ(Bytes(g_sent[0].payload.begin() + 4, g_sent[0].payload.end()), pic);
    }
}

TEST_F(H263PackTest, DefaultModePacksWholeGobsThatFit)
{
    // Starts at 160, 320 up to 2720 give 18 GOBs of 160 bytes each, 2880 in all.
    std::vector<size_t> starts;
    for (size_t n = 1; n < 18; ++n) {
        starts.push_back(160 * n);
    }
    const Bytes pic = Picture(starts, std::vector<uint32_t>(17, 0u), 2880);
    ASSERT_EQ(Pack(pic), 0);
    ASSERT_EQ(g_sent.size(), 3u);
    // Seven GOBs make 1120 bytes and an eighth would make 1280, above the limit of 1200. The 18
    // GOBs therefore go as 7, 7 and 4, the last four being 640 bytes.
    const size_t sizes[3] = {1120, 1120, 640};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(g_sent[i].payload.size(), 4u + sizes[i]);
        EXPECT_EQ(g_sent[i].payload[0], 0u) << "mode A, SBIT and EBIT 0";
        EXPECT_EQ(g_sent[i].marker, i == 2u ? 1u : 0u);
    }
    EXPECT_EQ(Rebuild(g_sent), pic);
}

// GOB boundaries inside bytes: the byte is the last of one payload (EBIT) and the first of the
// next (SBIT = its start bit); the rebuilt picture is the source.
TEST_F(H263PackTest, BoundaryInsideAByteIsSharedByTwoPayloads)
{
    struct Row {
        std::vector<size_t> starts;
        std::vector<uint32_t> bits;
        size_t length;
        std::vector<uint32_t> sbit, ebit;
    };
    // First row: GOB 2 begins at byte 1000, bit 5, so payload 0 has 1001 bytes, the last with
    // three unused bits (EBIT 3), and payload 1 starts with SBIT 5. Where a byte is shared, the
    // EBIT of one payload and the SBIT of the next add up to 8.
    const Row rows[] = {
        // Payloads end where GOBs 2 and 4 begin (bits 5 and 7), then the rest.
        {{500, 1000, 1500, 2000}, {3, 5, 1, 7}, 2400, {0, 5, 7}, {3, 1, 0}},
        // Where GOBs 1 and 2 begin (bits 2 and 6).
        {{700, 1400, 2100}, {2, 6, 4}, 2500, {0, 2, 6}, {6, 2, 0}},
    };
    for (const Row &r : rows) {
        ASSERT_EQ(Pack(Picture(r.starts, r.bits, r.length)), 0);
        ASSERT_EQ(g_sent.size(), r.sbit.size());
        for (size_t i = 0; i < g_sent.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ((g_sent[i].payload[0] >> 3) & 7u, r.sbit[i]);
            EXPECT_EQ(g_sent[i].payload[0] & 7u, r.ebit[i]);
            // Four header bytes, the limit, and one byte of allowance for a byte shared at a
            // boundary.
            EXPECT_LE(g_sent[i].payload.size(), 4u + 1u + 1200u);
        }
        // Picture gives the same bytes for the same arguments, so the source can simply be built
        // again for the comparison.
        EXPECT_EQ(Rebuild(g_sent), Picture(r.starts, r.bits, r.length));
    }
}

// The macroblock cutter over a two-GOB layout (macroblocks ending at the bits below): runs end at
// the last boundary within the limit, resume where the last run stopped, never pass the
// picture's end, and report nothing when not one macroblock fits.
TEST(H263DivideByMb, AdvancesOverTheMacroblocksThatFit)
{
    // GOB 0 has four macroblocks, ending at bits 80, 160, 170 and 300, and GOB 1 has three, ending
    // at 400, 410 and 800. The ends count from the start of the picture, not of the GOB.
    const uint16_t counts[2] = {4u, 3u};
    const uint32_t ends[7] = {80u, 160u, 170u, 300u, 400u, 410u, 800u};
    // mbIn and mbOut are macroblock indexes inside the GOB, with mbOut the first one not taken.
    // bytes counts from baseByte and includes a partly used last byte; bit tells how many bits of
    // that byte are used, 0 meaning it is full.
    struct Case {
        const char *name;
        uint32_t limit, length, mbIn, gob, baseByte;
        bool ok;
        uint32_t mbOut, bytes, bit;
    };
    // Resumed case: from byte 20, macroblock 2 ends at bit 170 (byte 22, so 2 bytes) and
    // macroblock 3 at bit 300 (37.5, rounded up to 38, so 18 bytes, bit 4). Both fit in 20. Second
    // GOB case: from byte 37, bit 410 gives 52 - 37 = 15 bytes and bit 2, while bit 800 would need
    // 63 bytes, above 30.
    const Case cases[] = {
        {"whole GOB fits", 100u, 200u, 0u, 0u, 0u, true, 4u, 38u, 4u},
        {"limit on a byte boundary", 20u, 200u, 0u, 0u, 0u, true, 2u, 20u, 0u},
        {"resumed at the first macroblock not sent", 20u, 200u, 2u, 0u, 20u, true, 4u, 18u, 4u},
        {"second GOB counted from its own first macroblock", 30u, 200u, 0u, 1u, 37u, true, 2u, 15u, 2u},
        {"first macroblock too long", 5u, 200u, 0u, 0u, 0u, false, 0u, 0u, 0u},
        {"macroblock ending past the picture", 100u, 45u, 0u, 1u, 37u, false, 0u, 0u, 0u},
        {"GOB already done", 100u, 200u, 4u, 0u, 0u, false, 4u, 0u, 0u},
    };
    for (const Case &c : cases) {
        uint32_t mb = c.mbIn;
        // Marker values that no case expects as a result, so a failing call that still writes its
        // outputs is noticed.
        uint32_t bytes = 0xEEEEu;
        uint32_t bit = 0xEEu;
        EXPECT_EQ(h263DivideByMb(c.limit, c.length, &mb, c.gob, counts, ends, c.baseByte, &bytes, &bit), c.ok)
            << c.name;
        if (c.ok) {
            EXPECT_EQ(mb, c.mbOut) << c.name;
            EXPECT_EQ(bytes, c.bytes) << c.name;
            EXPECT_EQ(bit, c.bit) << c.name;
        } else {
            EXPECT_EQ(mb, c.mbIn) << c.name << ": index unchanged";
            EXPECT_EQ(bytes, 0xEEEEu) << c.name;
            EXPECT_EQ(bit, 0xEEu) << c.name;
        }
    }
    uint32_t mb = 0u, bytes = 0u, bit = 0u;
    // Without the table of counts or the table of ends there is nothing to walk, and the call
    // reports false.
    EXPECT_FALSE(h263DivideByMb(100u, 200u, &mb, 0u, nullptr, ends, 0u, &bytes, &bit));
    EXPECT_FALSE(h263DivideByMb(100u, 200u, &mb, 0u, counts, nullptr, 0u, &bytes, &bit));
}

// A GOB larger than a payload is cut between its macroblocks; when its bytes are no macroblock
// data the walk fails and the picture is refused after the payloads before it; so is the Cisco
// mode's second payload.
TEST_F(H263PackTest, GobsWhoseMacroblocksCannotBeWalkedAreRefused)
{
    // GOB 0 has 400 bytes and goes out as a payload. GOB 1 has 2000, more than 1200, so it must be
    // cut between macroblocks, and the filler does not parse as any.
    EXPECT_EQ(Pack(Picture({400, 2400}, {0, 0}, 2700)), -1);
    EXPECT_EQ(g_sent.size(), 1u);
    EXPECT_TRUE(Lines().Contains("h263_pack: CheckMB failed."));
    g_JbxvStmH263TermType = 1u;
    // GOB 1 has only 700 bytes and would fit a payload, yet mode 1 walks its macroblocks for the
    // second payload, so the picture fails where mode 0 would not need the walk.
    EXPECT_EQ(Pack(Picture({700, 1400}, {0, 0}, 1700)), -1);
    EXPECT_EQ(g_sent.size(), 1u) << "GOB 0 as the first payload";
    EXPECT_EQ(g_sent[0].payload.size(), 704u);
    // Bytes of 0x11 contain no run of sixteen zeros, so there is no picture start code to find.
    Bytes bad(50, 0x11u);
    EXPECT_EQ(Pack(bad), -1);
}

// Large 4CIF pictures: GOBs beyond one payload go as mode B payloads in both cutting modes; the
// headers name the GOB's table position, the first macroblock and the quantiser; the picture
// rebuilds bit for bit (no macroblock sent twice or left out).
TEST_F(H263PackTest, LargeGobsGoAsModeBPayloadsInBothModes)
{
    if (!vyra::test::HaveCommand("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg missing (scripts/deps.txt)";
    }
    vyra::test::TempDir dir;
    // A low quantiser at 704x576 makes the I-frames' GOBs larger than one payload, which is what
    // forces mode B.
    const std::vector<Bytes> pics =
        stmproc_test::FfmpegH263Pictures(dir / "src.h263", 4, "-c:v h263 -g 10 -q:v 2 -s 704x576");
    ASSERT_EQ(pics.size(), 4u);
    // Counts how often the check for a GOB 0 beyond one payload ran, so the test fails if the
    // encoder's output stops reaching that case.
    size_t partialFirst = 0;
    for (uint32_t mode : {0u, 1u}) {
        g_JbxvStmH263TermType = mode;
        size_t modeB = 0;
        for (size_t n = 0; n < pics.size(); ++n) {
            SCOPED_TRACE(std::to_string(mode) + "/" + std::to_string(n));
            const Bytes &pic = pics[n];
            ASSERT_EQ(Pack(pic), 0);
            // The analyser still describes the picture just packed, so its GOB and macroblock
            // positions serve as the reference for the headers. They must be read before the next
            // Pack.
            H263StreamProcessor &a = *h_->analyser;
            for (size_t i = 0; i < g_sent.size(); ++i) {
                const Bytes &p = g_sent[i].payload;
                EXPECT_EQ(g_sent[i].marker, i + 1u == g_sent.size() ? 1u : 0u);
                EXPECT_LE(p.size(), 1500u);
                if ((p[0] & 0x80u) == 0u) {
                    continue;
                }
                ++modeB;
                const uint32_t gobn = p[2] >> 3;
                // The macroblock address has nine bits over two bytes. Address 70, for example, is
                // 1 in the low three bits of byte 2 and 6 in the upper six bits of byte 3. Six
                // bits would not do, as a 4CIF GOB has 88 macroblocks.
                const uint32_t mba = ((p[2] & 7u) << 6) | (p[3] >> 2);
                // Fatal, since gobn is used as an index into the analyser in the lines that
                // follow.
                ASSERT_LT(gobn, a.GobCount());
                EXPECT_LT(mba, a.MbsInGob(gobn));
                EXPECT_EQ(p[1] >> 5, 4u) << "4CIF";
                const uint32_t quant = p[1] & 0x1Fu;
                // GOB 0 has no GOB header, so its payloads give the picture's quantiser. A payload
                // that opens with a later GOB's header gives 0, and one that starts inside that
                // GOB gives the GOB's quantiser.
                EXPECT_EQ(quant, gobn == 0u ? a.PQuant() : (mba != 0u ? a.GobQuant(gobn) : 0u));
                // The payload starts where that macroblock starts.
                const auto first = static_cast<uint32_t>(a.GetMbOffset(gobn));
                // A macroblock starts where the one before it ends. MbEndBit counts macroblocks
                // over the whole picture, so the GOB's offset is added; address 0 is taken from
                // the GOB start instead, which also keeps mba - 1 from wrapping.
                const uint32_t start = mba == 0u ? a.GobByte(gobn) * 8u + a.GobStartBit(gobn) : a.MbEndBit(first + mba - 1u);
                EXPECT_EQ((p[0] >> 3) & 7u, start % 8u);
            }
            if (mode == 1u) {
                EXPECT_EQ(g_sent[0].payload[0] & 0x80u, 0u) << "the first payload is mode A";
                // GobByte(1) is the byte where GOB 1 begins; the extra one allows for that byte
                // being shared with GOB 0.
                if (a.GobByte(1u) + 1u > 1200u) {
                    // GOB 0 alone is too large: the mode A payload ends at a macroblock boundary
                    // and mode B goes on from the first macroblock not sent.
                    ASSERT_GE(g_sent.size(), 2u);
                    const Bytes &b = g_sent[1].payload;
                    EXPECT_EQ(b[0] & 0x80u, 0x80u);
                    EXPECT_EQ(b[2] >> 3, 0u);
                    const uint32_t mba = ((b[2] & 7u) << 6) | (b[3] >> 2);
                    EXPECT_GT(mba, 0u);
                    // No offset is needed here, because GOB 0's macroblocks are the first of the
                    // picture.
                    EXPECT_EQ((b[0] >> 3) & 7u, a.MbEndBit(mba - 1u) % 8u);
                    ++partialFirst;
                }
            }
            EXPECT_EQ(Rebuild(g_sent), pic);
        }
        EXPECT_GT(modeB, 0u) << "large I-frames need mode B";
    }
    EXPECT_GT(partialFirst, 0u) << "a first GOB beyond one payload";
}

TEST_F(H263PackTest, FfmpegPicturesRebuildFromTheirPayloads)
{
    if (!vyra::test::HaveCommand("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg missing (scripts/deps.txt)";
    }
    vyra::test::TempDir dir;
    const std::vector<Bytes> pics = stmproc_test::FfmpegH263Pictures(dir / "src.h263", 12, "-c:v h263 -g 10 -q:v 20");
    ASSERT_EQ(pics.size(), 12u);
    size_t multi = 0;
    for (size_t n = 0; n < pics.size(); ++n) {
        SCOPED_TRACE(n);
        const Bytes &pic = pics[n];
        ASSERT_EQ(Pack(pic), 0);
        // Counts the pictures that needed more than one payload; without any, the rebuild check
        // would prove nothing about cutting.
        multi += g_sent.size() > 1u ? 1u : 0u;
        for (size_t i = 0; i < g_sent.size(); ++i) {
            EXPECT_EQ(g_sent[i].marker, i + 1u == g_sent.size() ? 1u : 0u);
            EXPECT_EQ(g_sent[i].payload[1] >> 5, 3u) << "CIF";
            // With -g 10, pictures 0 and 10 are intra and have the flag 0; the other ten are
            // predicted and have 1.
            EXPECT_EQ((g_sent[i].payload[1] >> 4) & 1u, n % 10u == 0u ? 0u : 1u) << "the I flag of P-pictures";
            EXPECT_LE(g_sent[i].payload.size(), 1205u);
        }
        EXPECT_EQ(Rebuild(g_sent), pic);
    }
    EXPECT_GT(multi, 0u) << "the I-frames take several payloads";
}

// ffmpeg's RFC 2190 depacketiser (over UDP) and GStreamer's rtph263depay (from a capture) decode
// our payloads of ffmpeg's pictures to the frames the pictures decode to directly.
TEST_F(H263PackTest, PeersDecodeOurPayloadsToTheSourceFrames)
{
    if (!vyra::test::HaveCommand("ffmpeg") || !vyra::test::HaveCommand("gst-launch-1.0")) {
        GTEST_SKIP() << "ffmpeg or GStreamer missing (scripts/deps.txt)";
    }
    constexpr int kFrames = 12;
    vyra::test::TempDir dir;
    const std::string src = dir / "src.h263";
    const std::vector<Bytes> pics = stmproc_test::FfmpegH263Pictures(src, kFrames, "-c:v h263 -g 10 -q:v 12");
    ASSERT_EQ(pics.size(), static_cast<size_t>(kFrames));
    std::vector<Bytes> packets;
    for (size_t n = 0; n < pics.size(); ++n) {
        const Bytes &pic = pics[n];
        ASSERT_EQ(Pack(pic), 0);
        for (const Sent &s : g_sent) {
            // Sequence numbers run on across pictures and equal the packet's index, which the
            // tshark check below relies on.
            const uint32_t seq = static_cast<uint32_t>(packets.size());
            const uint32_t ts = 9000u * static_cast<uint32_t>(n);
            // A plain 12-byte RTP header: version 2, the marker bit over payload type 34 (static
            // type for H.263), sequence number, timestamp and a fixed nonzero SSRC. All payloads
            // of a picture share one timestamp, 9000 ticks or 0.1 s after the previous picture's.
            Bytes p = {0x80, static_cast<uint8_t>((s.marker != 0u ? 0x80u : 0u) | 34u), static_cast<uint8_t>(seq >> 8),
                       static_cast<uint8_t>(seq), static_cast<uint8_t>(ts >> 24), static_cast<uint8_t>(ts >> 16),
                       static_cast<uint8_t>(ts >> 8), static_cast<uint8_t>(ts), 0x12, 0x34, 0x56, 0x78};
            p.insert(p.end(), s.payload.begin(), s.payload.end());
            packets.push_back(p);
        }
    }
    EXPECT_GT(packets.size(), static_cast<size_t>(kFrames));
    const std::vector<std::string> want = rtp_peer::LastFields(vyra::test::OutputLines(
        "ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -i " + src + " -f framemd5 - 2>/dev/null"));
    ASSERT_EQ(want.size(), static_cast<size_t>(kFrames));
    // Only kFrames - 1 frames are asked for over UDP, so the comparison below leaves out the last
    // reference frame.
    const std::vector<std::string> got =
        rtp_peer::FfmpegOverUdp(dir, packets, "a=rtpmap:34 H263/90000\r\n", 34u, kFrames - 1);
    EXPECT_EQ(got, std::vector<std::string>(want.begin(), want.end() - 1));
    const std::string pcap = rtp_peer::WritePcap(dir, packets, mptest::PcapWriter::kRawIp, "h263.pcap", 5004u);
    // GStreamer gets a reference of its own, made with the same decoder and checksumsink, because
    // its output lines are not comparable with ffmpeg's framemd5.
    const std::vector<std::string> gstWant = rtp_peer::LastFields(vyra::test::OutputLines(
        "timeout 120 gst-launch-1.0 -q filesrc location=" + src + " ! h263parse ! avdec_h263 ! checksumsink hash=0 "
        "2>/dev/null"));
    ASSERT_EQ(gstWant.size(), static_cast<size_t>(kFrames));
    const std::vector<std::string> gstGot = rtp_peer::LastFields(vyra::test::OutputLines(
        "timeout 120 gst-launch-1.0 -q filesrc location=" + pcap +
        " ! pcapparse ! 'application/x-rtp,media=video,clock-rate=90000,encoding-name=H263,payload=34' ! "
        "rtph263depay ! avdec_h263 ! checksumsink hash=0 2>/dev/null"));
    EXPECT_EQ(gstGot, gstWant);
    // Comes last, so a machine without tshark still runs the two decoder comparisons.
    if (!vyra::test::HaveCommand("tshark")) {
        return;
    }
    // tshark's RFC 2190 dissector reads every payload header, none malformed.
    const std::string ts = rtp_peer::WritePcap(dir, packets, mptest::PcapWriter::kRawIpv4, "ts.pcap", 5004u);
    const std::string base = "tshark -n -r " + ts + " -d udp.port==5004,rtp -d rtp.pt==34,rfc2190";
    EXPECT_TRUE(vyra::test::OutputLines(base + " -Y _ws.malformed 2>/dev/null").empty());
    const std::vector<std::string> fields =
        vyra::test::OutputLines(base + " -T fields -e rtp.seq -e rfc2190.ftype -e rfc2190.sbit -e rfc2190.ebit -e rfc2190.srcformat 2>/dev/null");
    ASSERT_EQ(fields.size(), packets.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        // Byte 12 is the first byte after the RTP header, the one with F, SBIT and EBIT. With SBIT
        // 5 and EBIT 3, packet 7 would read as 7, 0, 5, 3, 3 separated by tabs.
        const uint8_t b0 = packets[i][12];
        // Mode A (F 0), SBIT, EBIT, CIF.
        EXPECT_EQ(fields[i], std::to_string(i) + "\t0\t" + std::to_string((b0 >> 3) & 7u) + "\t" +
                                 std::to_string(b0 & 7u) + "\t3")
            << i;
    }
}

// Mode B payloads of large 4CIF I-frames, in both cutting modes, through ffmpeg's RFC 2190
// depacketiser and GStreamer's rtph263depay to the frames the pictures decode to directly;
// tshark reads the mode B headers, none malformed.
TEST_F(H263PackTest, PeersDecodeModeBPayloadsToTheSourceFrames)
{
    if (!vyra::test::HaveCommand("ffmpeg") || !vyra::test::HaveCommand("gst-launch-1.0")) {
        GTEST_SKIP() << "ffmpeg or GStreamer missing (scripts/deps.txt)";
    }
    constexpr int kFrames = 6;
    vyra::test::TempDir dir;
    const std::string src = dir / "src.h263";
    const std::vector<Bytes> pics =
        stmproc_test::FfmpegH263Pictures(src, kFrames, "-c:v h263 -g 3 -q:v 2 -s 704x576");
    ASSERT_EQ(pics.size(), static_cast<size_t>(kFrames));
    // The references come from the source file and do not depend on the cutting mode, so they are
    // made once, before the loop over the modes.
    const std::vector<std::string> want = rtp_peer::LastFields(vyra::test::OutputLines(
        "ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -i " + src + " -f framemd5 - 2>/dev/null"));
    ASSERT_EQ(want.size(), static_cast<size_t>(kFrames));
    const std::vector<std::string> gstWant = rtp_peer::LastFields(vyra::test::OutputLines(
        "timeout 120 gst-launch-1.0 -q filesrc location=" + src + " ! h263parse ! avdec_h263 ! checksumsink hash=0 "
        "2>/dev/null"));
    ASSERT_EQ(gstWant.size(), static_cast<size_t>(kFrames));
    for (uint32_t mode : {0u, 1u}) {
        SCOPED_TRACE(mode);
        g_JbxvStmH263TermType = mode;
        // Starts empty for each mode, so the sequence numbers begin at 0 again and each mode is a
        // stream of its own.
        std::vector<Bytes> packets;
        size_t modeB = 0;
        for (size_t n = 0; n < pics.size(); ++n) {
            ASSERT_EQ(Pack(pics[n]), 0);
            for (const Sent &s : g_sent) {
                const uint32_t seq = static_cast<uint32_t>(packets.size());
                const uint32_t ts = 9000u * static_cast<uint32_t>(n);
                Bytes p = {0x80, static_cast<uint8_t>((s.marker != 0u ? 0x80u : 0u) | 34u), static_cast<uint8_t>(seq >> 8),
                           static_cast<uint8_t>(seq), static_cast<uint8_t>(ts >> 24), static_cast<uint8_t>(ts >> 16),
                           static_cast<uint8_t>(ts >> 8), static_cast<uint8_t>(ts), 0x12, 0x34, 0x56, 0x78};
                p.insert(p.end(), s.payload.begin(), s.payload.end());
                modeB += (s.payload[0] & 0x80u) != 0u ? 1u : 0u;
                packets.push_back(p);
            }
        }
        EXPECT_GT(modeB, 0u);
        const std::vector<std::string> got =
            rtp_peer::FfmpegOverUdp(dir, packets, "a=rtpmap:34 H263/90000\r\n", 34u, kFrames - 1);
        EXPECT_EQ(got, std::vector<std::string>(want.begin(), want.end() - 1));
        const std::string pcap = rtp_peer::WritePcap(dir, packets, mptest::PcapWriter::kRawIp, "h263b.pcap", 5004u);
        const std::vector<std::string> gstGot = rtp_peer::LastFields(vyra::test::OutputLines(
            "timeout 120 gst-launch-1.0 -q filesrc location=" + pcap +
            " ! pcapparse ! 'application/x-rtp,media=video,clock-rate=90000,encoding-name=H263,payload=34' ! "
            "rtph263depay ! avdec_h263 ! checksumsink hash=0 2>/dev/null"));
        EXPECT_EQ(gstGot, gstWant);
        if (vyra::test::HaveCommand("tshark")) {
            const std::string ts = rtp_peer::WritePcap(dir, packets, mptest::PcapWriter::kRawIpv4, "tsb.pcap", 5004u);
            const std::string base = "tshark -n -r " + ts + " -d udp.port==5004,rtp -d rtp.pt==34,rfc2190";
            EXPECT_TRUE(vyra::test::OutputLines(base + " -Y _ws.malformed 2>/dev/null").empty());
            // tshark must find as many mode B headers as the packer sent, counted above from the F
            // bit.
            EXPECT_EQ(vyra::test::OutputLines(base + " -Y rfc2190.ftype==1 2>/dev/null").size(), modeB);
        }
    }
}

// A VidEc object in heap blocks with buffer callbacks over 2048-byte buffers of its own; what it
// sends is collected (a length of 0 gives a buffer back unsent).
struct FecBuffers {
    // Owns the memory, while `free` holds plain pointers into it. The arrays stay where they are
    // when this vector grows, so those pointers remain valid.
    std::vector<std::unique_ptr<uint8_t[]>> all;
    std::vector<uint8_t *> free;
    std::vector<Bytes> sent;
    // Hands out a returned buffer first and allocates only when none is left. A new buffer is
    // zeroed, but a reused one still holds its old bytes, so callers must go by the length and not
    // by the content.
    uint8_t *Take()
    {
        if (free.empty()) {
            all.emplace_back(new uint8_t[VIDEC_RTP_BUF_SIZE]());
            free.push_back(all.back().get());
        }
        uint8_t *b = free.back();
        free.pop_back();
        return b;
    }
    // Buffers handed out and not yet given back; 0 at the end means none was kept.
    size_t Outstanding() const { return all.size() - free.size(); }
};
// The callbacks below get no user pointer, so the buffers they share have to be a global. The
// encoder and the decoder of the test use the same pool in turn.
FecBuffers g_fec;
int32_t FecGet(uint32_t, uint8_t **pp, uint32_t *size)
{
    *pp = g_fec.Take();
    *size = VIDEC_RTP_BUF_SIZE;
    return 0;
}
// The bytes are copied before the buffer goes back to the pool, where the next Take may hand it
// out again. A length of 0 skips only the copy.
int32_t FecSndEnc(uint32_t, uint8_t *b, uint32_t len)
{
    if (len != 0u) {
        g_fec.sent.emplace_back(b, b + len);
    }
    g_fec.free.push_back(b);
    return 0;
}
// For a buffer the decoder is finished with and does not output: it returns to the pool and
// nothing is recorded.
int32_t FecRtn(uint32_t, uint8_t *b, uint32_t)
{
    g_fec.free.push_back(b);
    return 0;
}
int32_t FecSndDec(uint32_t, uint8_t *b, uint32_t len, uint32_t)
{
    return FecSndEnc(0, b, len);
}

// Sets up an encoder or a decoder alike, as both function tables offer Alloc and Init: Alloc lists
// the memory blocks it wants, the constructor provides them, and Init takes them over. There is no
// destructor call to Free, so the test must call it while the object, which owns the blocks, still
// exists.
template <typename Fxns, typename Params>
struct FecObject {
    FecObject(const Fxns *f, const Params &p) : fx(f)
    {
        TagVidEcMemRec tab[VIDEC_MEM_TAB_MAX] = {};
        EXPECT_EQ(fx->Alloc(&p, tab, VIDEC_MEM_TAB_MAX), 0);
        // The table starts zeroed, so the first record with size 0 marks the end of what Alloc
        // asked for.
        for (int i = 0; i < VIDEC_MEM_TAB_MAX && tab[i].udwSize != 0u; ++i) {
            blocks.emplace_back(new uint8_t[tab[i].udwSize + 16u]());
            // Moves up to a multiple of 16, by at most 16 bytes, which the extra 16 in the
            // allocation cover. A block at 0x1008 gives 0x1010.
            const auto a = (reinterpret_cast<uintptr_t>(blocks.back().get()) + 16u) & ~uintptr_t{15};
            tab[i].pBaseAddr = blocks.back().get();
            tab[i].pAlignAddr = reinterpret_cast<void *>(a);
            mem[i] = tab[i];
        }
        // The first block is the object itself. Its first word must point to the function table,
        // and it is set before Init runs.
        handle = mem[0].pAlignAddr;
        *static_cast<const Fxns **>(handle) = fx;
        EXPECT_EQ(fx->Init(handle, &p, mem, VIDEC_MEM_TAB_MAX), 0);
    }
    const Fxns *fx;
    void *handle = nullptr;
    TagVidEcMemRec mem[VIDEC_MEM_TAB_MAX] = {};
    std::vector<std::unique_ptr<uint8_t[]>> blocks;
};

// Real pictures of ffmpeg through our packer, the VidEc TND encoder, a loss table and the VidEc
// decoder: the payloads that come out rebuild every picture bit for bit, the lost packets
// recovered from the check packets.
TEST_F(H263PackTest, TndProtectedPayloadsRebuildThePicturesAfterLoss)
{
    if (!vyra::test::HaveCommand("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg missing (scripts/deps.txt)";
    }
    vyra::test::TempDir dir;
    const std::vector<Bytes> pics = stmproc_test::FfmpegH263Pictures(dir / "src.h263", 10, "-c:v h263 -g 5 -q:v 4");
    ASSERT_EQ(pics.size(), 10u);
    std::vector<Bytes> packets;
    // Index in `packets` where each picture begins; the loss table uses it to find a packet's
    // place in its picture.
    std::vector<size_t> firstOfPicture;
    for (size_t n = 0; n < pics.size(); ++n) {
        ASSERT_EQ(Pack(pics[n]), 0);
        firstOfPicture.push_back(packets.size());
        for (const Sent &s : g_sent) {
            const uint32_t seq = static_cast<uint32_t>(packets.size());
            const uint32_t ts = 9000u * static_cast<uint32_t>(n);
            Bytes p = {0x80, static_cast<uint8_t>((s.marker != 0u ? 0x80u : 0u) | 34u), static_cast<uint8_t>(seq >> 8),
                       static_cast<uint8_t>(seq), static_cast<uint8_t>(ts >> 24), static_cast<uint8_t>(ts >> 16),
                       static_cast<uint8_t>(ts >> 8), static_cast<uint8_t>(ts), 0x12, 0x34, 0x56, 0x78};
            p.insert(p.end(), s.payload.begin(), s.payload.end());
            packets.push_back(p);
        }
    }
    g_fec = FecBuffers{};
    EcEncParams ep{};
    ep.udwChanNo = 5;
    ep.udwOpenFlag = 1;
    ep.eVidPtl = VIDEC_PTL_H263;
    ep.eEcMode = VIDEC_MODE_TND;
    ep.udwVidBand = 2000000;
    ep.uwSliceLen = 1456;
    ep.uwMultiFrm = 1;
    ep.ucStndMatSat = 100;
    ep.udwEncOutType = 2;
    {
        FecObject<VidEcIntfcFxns, EcEncParams> enc(VidEcEncGetIntfcFxnc(), ep);
        ASSERT_EQ(enc.fx->SetRtpBufFunc(enc.handle, FecGet, FecSndEnc), 0);
        for (const Bytes &p : packets) {
            // The test does not give this buffer back itself. It returns to the pool through the
            // callbacks, which the check on outstanding buffers confirms at the end.
            uint8_t *b = g_fec.Take();
            std::memcpy(b, p.data(), p.size());
            EXPECT_EQ(enc.fx->Process(enc.handle, b, static_cast<int32_t>(p.size()), VIDEC_REF_NONE), 0);
        }
        EXPECT_EQ(enc.fx->Free(enc.handle, enc.mem), 0);
    }
    // A copy, because g_fec.sent is cleared below and then collects what the decoder sends.
    const std::vector<Bytes> wire = g_fec.sent;
    ASSERT_GT(wire.size(), packets.size()) << "check packets were added";
    // The loss table: the second packet of every picture that has one, and the first of every
    // third picture.
    std::set<size_t> drop;
    size_t data = 0;
    size_t picture = 0;
    for (size_t i = 0; i < wire.size(); ++i) {
        // Data packets carry the nonzero SSRC written above, so four zero bytes here identify a
        // check packet. These are not counted in `data`, which keeps it in step with the indexes
        // in firstOfPicture.
        if (wire[i][8] == 0 && wire[i][9] == 0 && wire[i][10] == 0 && wire[i][11] == 0) {
            continue;  // a check packet (SSRC 0)
        }
        while (picture + 1 < firstOfPicture.size() && data >= firstOfPicture[picture + 1]) {
            ++picture;
        }
        const size_t k = data - firstOfPicture[picture];
        // Pictures 0, 3, 6 and 9 can lose their first two packets in a row, the others only their
        // second. A picture of one packet outside that group loses nothing.
        if (k == 1 || (k == 0 && picture % 3 == 0)) {
            // Stores the position on the wire, check packets included, since the decoder loop
            // skips by that index.
            drop.insert(i);
        }
        ++data;
    }
    ASSERT_FALSE(drop.empty());
    g_fec.sent.clear();
    EcDecParams dp{};
    dp.udwChanNo = 6;
    dp.udwOpenFlag = 1;
    dp.udwVidPtl = VIDEC_PTL_H263;
    dp.TraceLevel = 2;
    EcDecStatus st{};
    {
        FecObject<VidEcDecIntfcFxns, EcDecParams> dec(VidEcDecGetIntfcFxnc(), dp);
        ASSERT_EQ(dec.fx->SetRtpBufFunc(dec.handle, FecGet, FecRtn, FecSndDec), 0);
        for (size_t i = 0; i < wire.size(); ++i) {
            // The decoder is not told of the loss; it only sees a gap in the sequence numbers.
            if (drop.count(i) != 0) {
                continue;
            }
            uint8_t *b = g_fec.Take();
            std::memcpy(b, wire[i].data(), wire[i].size());
            (void)dec.fx->Process(dec.handle, b, static_cast<int32_t>(wire[i].size()));
        }
        // Read before Free, while the object is still in use; the failure count goes into the
        // message of the packet count check.
        EXPECT_EQ(dec.fx->Control(dec.handle, ECDEC_GET_STATUS, &st), 0);
        EXPECT_EQ(dec.fx->Free(dec.handle, dec.mem), 0);
    }
    EXPECT_EQ(g_fec.Outstanding(), 0u) << "every buffer came back";
    ASSERT_EQ(g_fec.sent.size(), packets.size()) << "every data packet, the lost ones rebuilt; dropped " << drop.size()
                                                  << ", failed " << st.udwH263RecFail << ", pictures of "
                                                  << [&] {
                                                         std::string t;
                                                         for (size_t i = 0; i < firstOfPicture.size(); ++i) {
                                                             // Packets per picture, as the distance to the next
                                                             // picture's first packet. The last picture has no
                                                             // next one and counts up to the end of `packets`.
                                                             t += std::to_string((i + 1 < firstOfPicture.size() ? firstOfPicture[i + 1] : packets.size()) - firstOfPicture[i]) + " ";
                                                         }
                                                         return t;
                                                     }();
    std::vector<Sent> perPicture;
    uint32_t ts = 0;
    size_t n = 0;
    // Runs one step past the last packet, so the last picture is also compared; it has no
    // following timestamp change to close it.
    for (size_t i = 0; i <= g_fec.sent.size(); ++i) {
        const bool end = i == g_fec.sent.size();
        const uint32_t t = end ? 0xFFFFFFFFu : (uint32_t{g_fec.sent[i][4]} << 24 | uint32_t{g_fec.sent[i][5]} << 16 | uint32_t{g_fec.sent[i][6]} << 8 | g_fec.sent[i][7]);
        // A new timestamp closes the picture collected so far. This relies on the decoder putting
        // rebuilt packets back in their place: one that came out late would split its picture and
        // fail the comparison.
        if (!perPicture.empty() && (end || t != ts)) {
            ASSERT_LT(n, pics.size());
            EXPECT_EQ(Rebuild(perPicture), pics[n]) << "picture " << n;
            ++n;
            perPicture.clear();
        }
        if (end) {
            break;
        }
        ts = t;
        // Drops the 12-byte RTP header. The marker is set to 0 because Rebuild does not look at
        // it.
        perPicture.push_back({Bytes(g_fec.sent[i].begin() + 12, g_fec.sent[i].end()), 0u});
    }
    // Catches a picture that is missing as a whole, which the comparison inside the loop would not
    // count.
    EXPECT_EQ(n, pics.size());
}

}  // namespace
}  // namespace h263_pack_test

namespace h263_pack_test {
namespace {

// Fits the packer's send callback to the channel's send function; the user pointer given at
// creation is the channel.
void ToChannel(void *user, const uint8_t *payload, uint32_t length, uint32_t marker)
{
    JBXVStmH263PackSend(static_cast<StmProcSendChn *>(user), payload, length, marker);
}

// Here the packer is reached by a message to the send task, not by a direct call, so the tests use
// the stmproc fixture and not H263PackTest.
class H263SendTaskTest : public stmproc_test::StmProcTest {};

// An H.263 frame record through the send task: its payloads reach VLCM behind RTP headers of
// payload type 34, the marker on the last.
TEST_F(H263SendTaskTest, FrameRecordIsPackedToVlcm)
{
    int32_t idx = -1;
    StmProcSendChn *c = stmproc_test::OpenSendChn(6u, STMPROC_PROTO_H263, &idx);
    ASSERT_NE(c, nullptr);
    c->stEncConfig.udwRTPPacketMode = 0u;
    const H263PackCreateParam p{static_cast<uint32_t>(idx), 1200u, c, ToChannel};
    H263PackHandle *h = H263PACK_Create(&p);
    ASSERT_NE(h, nullptr);
    c->pH263PackHandle = h;
    // GOBs 0, 1 and 2 take 1000, 1001 and 600 bytes, and no two neighbours fit in 1200 together,
    // so exactly three payloads are expected. The start of GOB 2 at bit 4 makes the last two share
    // a byte.
    const Bytes pic = Picture({1000, 2000}, {0, 4}, 2600);
    Bytes rec(VYRA_VIDEO_H263_HEAD_LEN, 0u);
    // Points into `rec`, so the fields must be filled before the picture is appended: that may
    // move the vector's memory and leave the pointer dangling.
    auto *head = reinterpret_cast<VyraVideoH263FrameHead *>(rec.data());
    head->encNo = 6u;
    head->timeStamp = 4500u;
    head->dataLen = static_cast<uint32_t>(pic.size());
    vyra::test::Append(rec, pic);
    // Emptied first, so that the packets counted below are those of this frame.
    stmproc_test::InboxOf(TASKIDX_VLCM).Clear();
    void *frame = stmproc_test::TakeBuffer(JBXV_BUFFER_QIEE, rec);
    ASSERT_NE(frame, nullptr);
    stmproc_test::Send(TASKIDX_VCODEC, TASKIDX_VSPS, 0x6020u, 0u, reinterpret_cast<uintptr_t>(frame),
                       static_cast<uint32_t>(rec.size()), JBXV_BUFFER_QIEE);
    const auto got = stmproc_test::InboxOf(TASKIDX_VLCM).WaitCount(3u);
    stmproc_test::VspsBarrier();
    // Fatal, because the loop reads three entries whether or not the wait was successful.
    ASSERT_GE(got.size(), 3u);
    std::vector<Sent> payloads;
    for (size_t i = 0; i < 3; ++i) {
        const auto &d = got[i].data;
        EXPECT_EQ(d[1] & 0x7Fu, 34u);
        EXPECT_EQ((d[1] & 0x80u) != 0u, i == 2u);
        EXPECT_EQ((static_cast<uint32_t>(d[4]) << 24 | d[5] << 16 | d[6] << 8 | d[7]), 4500u);
        // The length in ulParam2 is 16 more than the RTP packet, so the payload runs from byte 12
        // to ulParam2 - 16. The first one has 12 + 4 + 1000 = 1016 bytes with its RTP header,
        // which makes ulParam2 1032.
        payloads.push_back({Bytes(d.begin() + 12, d.begin() + static_cast<long>(got[i].msg.ulParam2 - 16u)), 0u});
    }
    EXPECT_EQ(Rebuild(payloads), pic);
    // The channel lets go of the handle before it is deleted, so releasing the channel afterwards
    // does not meet a freed packer.
    c->pH263PackHandle = nullptr;
    H263PACK_Delete(h);
    ::stmproc_test::ReleaseSendChn(6u);
}

}  // namespace
}  // namespace h263_pack_test
