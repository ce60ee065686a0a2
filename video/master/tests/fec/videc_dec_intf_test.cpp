// The decoder's memory contract, control commands, packet entry and numbering, the scheme
// dispatch, and the HD parity scheme fed from a small writer of its received-only format.
#include <gtest/gtest.h>

#include <cstring>

#include "fec/videc_dec_support.h"

namespace videctest {
namespace {

using videc::EcDecMgnt;

// ---- memory contract ---------------------------------------------------------------------------

struct Blocks {
    // Larger than the blocks need, since Base() may skip up to 15 bytes at the front and the
    // constructor leaves gaps. Place() does no bounds check, so bigger blocks or offsets need a
    // bigger arena. The vector starts zeroed, which the check-word test below relies on.
    std::vector<uint8_t> arena = std::vector<uint8_t>(600000);
    TagVidEcMemRec mem[VIDEC_DEC_MEM_NUM] = {};
    EcDecParams p = DecParams();
    // VidEcDecAlloc has to come first: the offsets are computed from the sizes it writes into mem.
    // Each later block starts 16 bytes past the rounded end of the one before, so the default
    // layout has no overlap and a test can spoil one thing at a time.
    Blocks()
    {
        EXPECT_EQ(VidEcDecAlloc(&p, mem, VIDEC_DEC_MEM_NUM), 0);
        Place(0, 0);
        Place(1, 16 + Round(mem[0].udwSize));
        Place(2, 32 + Round(mem[0].udwSize) + Round(mem[1].udwSize));
    }
    // Rounds up to a multiple of 16: 33 gives 48, while 32 stays 32.
    static uint32_t Round(uint32_t v) { return (v + 15u) & ~15u; }
    // A byte vector's storage need not start on a 16-byte boundary, so the start is moved up to
    // the next one; offsets that are multiples of 16 then stay aligned.
    uint8_t *Base() { return reinterpret_cast<uint8_t *>((reinterpret_cast<uintptr_t>(arena.data()) + 15) & ~uintptr_t{15}); }
    // Sets the base and the aligned address to the same place and leaves the size from
    // VidEcDecAlloc alone.
    void Place(int i, size_t off)
    {
        mem[i].pBaseAddr = Base() + off;
        mem[i].pAlignAddr = Base() + off;
    }
    // Reads p and mem at the time of the call, so edits made after construction are what the
    // decoder sees.
    int32_t Init() { return VidEcDecInit(mem[0].pAlignAddr, &p, mem, VIDEC_DEC_MEM_NUM); }
};

TEST(VidEcDecMemory, TheThreeBlocksFitTheirShareOfTheSwitchBlock)
{
    Blocks b;
    EXPECT_EQ(VidEcDecGetAllocNum(), 3);
    EXPECT_EQ(VidEcDecGetIntfcFxnc()->Process, &VidEcDecProcess);
    // The extra 16 bytes per block cover what aligning it can cost when the share is cut up from
    // an arbitrary address.
    EXPECT_LT(b.mem[0].udwSize + b.mem[1].udwSize + b.mem[2].udwSize + 3 * 16, VIDEC_DEC_MEM_SHARE);
    EXPECT_EQ(b.mem[1].udwAlign, 16u);
    EXPECT_EQ(VidEcDecAlloc(nullptr, b.mem, 3), VIDEC_DEC_ERR_PARAMS_NULL);
    EXPECT_EQ(VidEcDecAlloc(&b.p, nullptr, 3), VIDEC_DEC_ERR_MEM_TAB_NULL);
    // A table with room for two records is refused with a plain 1.
    EXPECT_EQ(VidEcDecAlloc(&b.p, b.mem, 2), 1);
}

TEST(VidEcDecMemory, InitChecksInTheirOrder)
{
    struct Case {
        const char *what;
        // A plain function pointer, so the lambdas in the table must not capture anything; they
        // reach the blocks through their argument.
        void (*edit)(Blocks &);
        int32_t want;
    };
    // Each edit works on freshly built, valid blocks. Block names in the texts count from 1,
    // indices from 0. Touching is accepted: block 2 then starts at the rounded end of block 1,
    // without the usual 16-byte gap. In the overlap cases the moved block starts a little way into
    // another, for instance 64 bytes into block 2 or 48 bytes into block 1.
    const Case cases[] = {
        {"separate blocks", [](Blocks &) {}, 0},
        {"block 2 touching block 1", [](Blocks &b) { b.Place(1, Blocks::Round(b.mem[0].udwSize)); }, 0},
        {"block 2 begins inside block 1", [](Blocks &b) { b.Place(1, 16); }, VIDEC_DEC_ERR_MEM_OVERLAP},
        {"block 1 begins inside block 2",
         [](Blocks &b) {
             // The two blocks swap order: index 1 covers the arena from 0 and index 0 begins 32
             // bytes into it. Index 2 keeps its place beyond both, so this pair alone collides.
             b.Place(1, 0);
             b.Place(0, 32);
         },
         VIDEC_DEC_ERR_MEM_OVERLAP},
        {"block 3 begins inside block 2",
         [](Blocks &b) { b.Place(2, 16 + Blocks::Round(b.mem[0].udwSize) + 64); }, VIDEC_DEC_ERR_MEM_OVERLAP},
        {"block 3 begins inside block 1", [](Blocks &b) { b.Place(2, 48); }, VIDEC_DEC_ERR_MEM_OVERLAP},
        {"a null base", [](Blocks &b) { b.mem[2].pBaseAddr = nullptr; }, VIDEC_DEC_ERR_MEM_EMPTY},
        {"an aligned base 8 modulo 16",
         [](Blocks &b) {
             // The base moves along with the aligned address, and the last block has no neighbour
             // behind it, so the remainder of 8 is the one thing wrong.
             b.mem[2].pAlignAddr = static_cast<uint8_t *>(b.mem[2].pAlignAddr) + 8;
             b.mem[2].pBaseAddr = b.mem[2].pAlignAddr;
         },
         VIDEC_DEC_ERR_MEM_ALIGN},
        {"protocol 5", [](Blocks &b) { b.p.udwVidPtl = 5; }, VIDEC_DEC_ERR_PROTOCOL},
    };
    for (const Case &c : cases) {
        Blocks b;
        c.edit(b);
        EXPECT_EQ(b.Init(), c.want) << c.what;
        if (c.want != 0) {
            // The handle lies at the start of block 0, wherever the edit put it. A failed init
            // must not leave the check word behind, because the entry points take that word as
            // proof of a usable handle.
            auto *h = static_cast<videc::EcDecHandle *>(b.mem[0].pAlignAddr);
            EXPECT_NE(h->udwCheckData, VIDEC_DEC_CHECK_DATA) << c.what;
        }
    }
    Blocks b;
    EXPECT_EQ(VidEcDecInit(b.mem[0].pAlignAddr, nullptr, b.mem, 3), VIDEC_DEC_ERR_PARAMS_NULL);
    EXPECT_EQ(VidEcDecInit(nullptr, &b.p, b.mem, 3), VIDEC_DEC_ERR_HANDLE_NULL);
    EXPECT_EQ(VidEcDecInit(b.mem[0].pAlignAddr, &b.p, nullptr, 3), VIDEC_DEC_ERR_MEM_TAB_NULL);
    EXPECT_EQ(VidEcDecInit(b.mem[0].pAlignAddr, &b.p, b.mem, 2), 1);
    // Entry points refuse a handle without its check word.
    uint8_t pkt[64] = {0x80};
    // No init has succeeded on this b. The packet's 64 bytes are within the accepted length range,
    // so the refusal comes from the handle and not from the length.
    EXPECT_EQ(VidEcDecProcess(b.mem[0].pAlignAddr, pkt, 64), VIDEC_DEC_ERR_MGNT_NULL);
}

// ---- controls ----------------------------------------------------------------------------------

TEST(VidEcDecControl, CommandTable)
{
    Decoder d(DecParams());
    EcDecStatus s{};
    EXPECT_EQ(d.Control(ECDEC_GET_STATUS, &s), 0);
    EXPECT_EQ(s.udwChanNo, 7u);
    EXPECT_EQ(s.udwVidPtl, static_cast<uint32_t>(VIDEC_PTL_H264));
    // Starts with all bits set, so a call that wrote nothing would be noticed.
    uint32_t version = 0xFFFFFFFFu;
    EXPECT_EQ(d.Control(ECDEC_GET_VERSION, &version), 0);
    EXPECT_EQ(version, 0xFFFC2231u);
    // Relies on the command numbers being consecutive. The two commands that accept null take no
    // argument and really run here, so the pre-recovery switch of d is on after the loop.
    for (uint32_t cmd = ECDEC_GET_STATUS; cmd <= ECDEC_SET_VID_PROT; ++cmd) {
        const bool nullOk = cmd == ECDEC_SET_LOST_INFO_CLR || cmd == ECDEC_SET_PRE_RECV_LOST_SWITCH;
        EXPECT_EQ(d.Control(cmd, nullptr), nullOk ? 0 : VIDEC_DEC_ERR_CTRL_NULL) << cmd;
    }
    // Numbers on either side of the command range, given a valid pointer so that the refusal is
    // due to the number.
    EXPECT_EQ(d.Control(110, &s), VIDEC_DEC_ERR_CMD);
    EXPECT_EQ(d.Control(99, &s), VIDEC_DEC_ERR_CMD);
    EcDecParams p = DecParams();
    // This command stores the number as given: 77 is read back through the status.
    p.udwVidPtl = 77;
    EXPECT_EQ(d.Control(ECDEC_SET_VID_PROT, &p), 0);
    EXPECT_EQ(d.Status().udwVidPtl, 77u);
    p.TraceLevel = 4;
    EXPECT_EQ(d.Control(ECDEC_SET_DEBUG_LEVEL, &p), 0);
    EXPECT_EQ(d.Status().TraceLevel, 4u);
    EXPECT_EQ(VidEcDecControl(nullptr, ECDEC_GET_STATUS, &s), VIDEC_DEC_ERR_HANDLE_NULL);
    EXPECT_EQ(VidEcDecSetRtpBufFunc(d.handle, nullptr, DecRecorder::Rtn, DecRecorder::Snd),
              VIDEC_DEC_ERR_RTP_FUNC_NULL);
    EXPECT_EQ(VidEcDecSetCacheFunc(d.handle, nullptr, nullptr), VIDEC_DEC_ERR_CACHE_FUNC_NULL);
}

TEST(VidEcDecControl, PreRecoveryHistogramSwitchClearsWhenTurnedOff)
{
    Decoder d(DecParams());
    // The counters are written straight into the decoder's state, which spares the test a lossy
    // stream.
    d.Mgnt()->audwPrePktLostInfo[2][1] = 5;
    d.Mgnt()->audwPktLostInfo[3][0] = 4;
    // The command carries no value and toggles. The first call turns the switch on and keeps the 5
    // already counted; the second turns it off and clears that histogram. The other histogram has
    // its own clear command.
    EXPECT_EQ(d.Control(ECDEC_SET_PRE_RECV_LOST_SWITCH, nullptr), 0);
    EXPECT_EQ(d.Status().sdwRecPreLostFlag, 1);
    EXPECT_EQ(d.Status().udwPrePktLostInfo[2][1], 5u);
    EXPECT_EQ(d.Control(ECDEC_SET_PRE_RECV_LOST_SWITCH, nullptr), 0);
    EXPECT_EQ(d.Status().udwPrePktLostInfo[2][1], 0u);
    EXPECT_EQ(d.Control(ECDEC_SET_LOST_INFO_CLR, nullptr), 0);
    EXPECT_EQ(d.Status().udwPktLostInfo[3][0], 0u);
}

// ---- packet entry and numbering ----------------------------------------------------------------

TEST(VidEcDecProcess, LengthBoundsAndFecOffNumbering)
{
    EcDecParams p = DecParams();
    // With FEC off a packet goes out during its own Process call, so the counts can be compared
    // right after it.
    p.udwOpenFlag = 0;
    Decoder d(p);
    struct Case {
        uint32_t len;
        int32_t want;
    };
    // Accepted lengths run from 13 to 2048 inclusive; 12 is a bare RTP header without payload. An
    // accepted packet goes to the send callback and a refused one to the return callback, so its
    // buffer is handed over exactly once.
    for (const Case c : {Case{12, VIDEC_DEC_ERR_RTP_LEN}, Case{13, 0}, Case{2048, 0}, Case{2049, VIDEC_DEC_ERR_RTP_LEN}}) {
        // The builder is asked for at least 13 bytes and the result is then cut, so the 12-byte
        // case has a proper header and is wrong in length alone.
        std::vector<uint8_t> pkt = H264Len(static_cast<uint16_t>(100 + c.len), 1000, false, c.len < 13 ? 13 : c.len);
        pkt.resize(c.len);
        // One decoder serves all four cases, hence differences and not totals.
        const size_t before = d.rec.sent.size();
        const uint32_t rtnBefore = d.rec.returned;
        EXPECT_EQ(d.Process(pkt), c.want) << c.len;
        EXPECT_EQ(d.rec.sent.size() - before, c.want == 0 ? 1u : 0u) << c.len;
        EXPECT_EQ(d.rec.returned - rtnBefore, c.want == 0 ? 0u : 1u) << c.len;
    }
    Decoder e(p, 8);
    for (uint16_t s : {100, 101, 104}) {
        EXPECT_EQ(e.Process(H264Len(s, 1000, false, 100)), 0);
    }
    ASSERT_EQ(e.rec.sent.size(), 3u);
    EXPECT_EQ(Seq(e.rec.sent[0].bytes), 100);
    EXPECT_EQ(Seq(e.rec.sent[1].bytes), 101);
    // With FEC off the sender's gap stays in the output: after 101 comes 104, and the status
    // counts 104 - 101 - 1 = 2 lost.
    EXPECT_EQ(Seq(e.rec.sent[2].bytes), 104);
    EXPECT_EQ(e.rec.sent[2].flag, 0u);
    EXPECT_EQ(e.Status().udwLstPktNum, 2u);
    EXPECT_EQ(e.Status().udwTotalBufGet, 3u);
}

TEST(VidEcDecProcess, SwitchOffAndOnReseedsTheOutputCounter)
{
    Decoder d(DecParams());
    EXPECT_EQ(d.Process(H264Len(500, 1000, true, 100)), 0);
    EXPECT_EQ(d.Process(H264Len(501, 4003, true, 100)), 0);
    EcDecParams off = DecParams();
    off.udwOpenFlag = 0;
    EXPECT_EQ(d.Control(ECDEC_SET_EC_SWITCH, &off), 0);
    // A counter that simply ran on would number this packet 502; it must go out as 9000.
    EXPECT_EQ(d.Process(H264Len(9000, 7006, true, 100)), 0);
    off.udwOpenFlag = 1;
    EXPECT_EQ(d.Control(ECDEC_SET_EC_SWITCH, &off), 0);
    ASSERT_EQ(d.rec.sent.size(), 3u);
    EXPECT_EQ(Seq(d.rec.sent[1].bytes), 501);
    EXPECT_EQ(Seq(d.rec.sent[2].bytes), 9000);
}

TEST(VidEcDecProcess, UndefinedProtocolsPassUnchanged)
{
    struct Case {
        uint32_t ptl;
        uint32_t h263Plus;
    };
    uint32_t chn = 20;
    // Protocols 0 and 4, and protocol 1 with the H.263+ flag set, get no FEC handling: the jump
    // from 300 to 305 survives and the flag stays 0.
    for (const Case c : {Case{0, 0}, Case{4, 0}, Case{1, 1}}) {
        EcDecParams p = DecParams(c.ptl);
        p.udwH263Plus = c.h263Plus;
        Decoder d(p, chn++);
        EXPECT_EQ(d.Process(H264Len(300, 1000, false, 100)), 0);
        EXPECT_EQ(d.Process(H264Len(305, 1000, false, 100)), 0);
        ASSERT_EQ(d.rec.sent.size(), 2u);
        EXPECT_EQ(Seq(d.rec.sent[1].bytes), 305) << c.ptl;
        EXPECT_EQ(d.rec.sent[1].flag, 0u);
    }
}

// ---- dispatch ----------------------------------------------------------------------------------

TEST(VidEcDecDispatch, ForbiddenBitMeansReedSolomonAndOtherSeiIsData)
{
    Decoder d(DecParams());
    // The NAL header becomes 0xC1, that is 0x41 with the forbidden bit set.
    EXPECT_EQ(d.Process(H264Nal(10, 1000, false, 0x80 | 0x41, 50)), 0);
    EXPECT_EQ(d.Mgnt()->uwEcType, videc::H264_EC_TYPE_RS);
    Decoder e(DecParams(), 9);
    // An SEI of payload type 5 with three bytes. The check and start messages in these tests use
    // types 167, 168 and 170, so this one must come out at once, byte for byte.
    std::vector<uint8_t> sei = Rtp(11, 1000, false, {0x06, 5, 3, 1, 2, 3, 0x80});
    EXPECT_EQ(e.Process(sei), 0);
    ASSERT_EQ(e.rec.sent.size(), 1u);
    EXPECT_EQ(e.rec.sent[0].bytes, sei);
    // The output is examined after Free, by which time the one packet has been handed out.
    d.Free();
    ASSERT_EQ(d.rec.sent.size(), 1u);
    EXPECT_EQ(d.rec.sent[0].bytes[12] & 0x80, 0) << "the mark is cleared in the packet";
}

TEST(VidEcDecDispatch, FirstStndCheckAfterAnUnprotectedFragment)
{
    EcEncParams ep = BaseParams(VIDEC_MODE_STND);
    ep.uwSliceLen = 300; // units above it are cut into fragments
    std::vector<std::vector<uint8_t>> in;
    for (unsigned f = 0; f < 2; ++f) {
        for (unsigned i = 0; i < 5; ++i) {
            in.push_back(H264Nal(static_cast<uint16_t>(f * 5 + i), 1000 + 3003 * f, i == 4, 0x61, 700, i));
        }
    }
    const auto wire = Encode(ep, in);
    Decoder d(DecParams());
    bool seen = false;
    for (const auto &w : wire) {
        const int32_t r = d.Process(w);
        // Just the first check is judged: its group holds fragments and the decoder does not know
        // the scheme yet. The seen flag keeps the test from passing on a stream without checks.
        if (IsCheck(w, 170) && !seen) {
            EXPECT_EQ(r, VIDEC_DEC_ERR_FRAG_NO_SCHEME);
            seen = true;
        }
    }
    EXPECT_TRUE(seen);
}

// ---- HD parity ---------------------------------------------------------------------------------

// A frame as an HD sender protects it: the start SEI, the data packets without marker, then the
// check with "VELD", count + 1, the total NAL length and the exclusive-or of the NAL units.
std::vector<std::vector<uint8_t>> HdFrame(uint16_t seq, uint32_t ts, const std::vector<std::vector<uint8_t>> &nals,
                                          uint8_t countByte = 0)
{
    std::vector<std::vector<uint8_t>> out;
    // The start message takes a sequence number too. From 200 with four units, the data are 201 to
    // 204 and the check is 205.
    out.push_back(Rtp(seq++, ts, false, {0x06, 167, 4, 'V', 'E', 'L', 'D', 0x80}));
    size_t longest = 0;
    uint32_t total = 0;
    for (const auto &n : nals) {
        out.push_back(Rtp(seq++, ts, false, n));
        longest = std::max(longest, n.size());
        total += static_cast<uint32_t>(n.size());
    }
    // The count byte is the number of NAL units unless countByte overrides it. The total is
    // big-endian: units of 120, 300, 80 and 200 bytes give 700, sent as 0, 0, 2, 188. With one
    // unit lost, the total less the lengths received gives its length.
    std::vector<uint8_t> pay = {'V', 'E', 'L', 'D', static_cast<uint8_t>(countByte != 0 ? countByte : nals.size()),
                                static_cast<uint8_t>(total >> 24), static_cast<uint8_t>(total >> 16),
                                static_cast<uint8_t>(total >> 8), static_cast<uint8_t>(total)};
    // As long as the longest unit; shorter ones count as padded with zeros.
    std::vector<uint8_t> x(longest);
    for (const auto &n : nals) {
        for (size_t i = 0; i < n.size(); ++i) {
            x[i] ^= n[i];
        }
    }
    pay.insert(pay.end(), x.begin(), x.end());
    std::vector<uint8_t> sei = {0x06, 168};
    uint32_t sz = static_cast<uint32_t>(pay.size());
    // SEI size coding: a 0xFF for each full 255, then the rest. Nine bytes of fields and 300 of
    // parity make 309, written 0xFF, 54. An exact 255 still needs the closing 0.
    while (sz >= 255) {
        sei.push_back(0xFF);
        sz -= 255;
    }
    sei.push_back(static_cast<uint8_t>(sz));
    sei.insert(sei.end(), pay.begin(), pay.end());
    sei.push_back(0x80);
    out.push_back(Rtp(seq, ts, false, sei));
    return out;
}

std::vector<uint8_t> Nal(uint32_t len, uint32_t seed)
{
    // One byte of len is the NAL header, hence len - 1; the 12-byte RTP header is cut off
    // afterwards.
    std::vector<uint8_t> p = H264Nal(0, 0, false, 0x41, len - 1, seed);
    return std::vector<uint8_t>(p.begin() + 12, p.end());
}

TEST(VidEcDecHd, OneLostPacketIsRebuiltInTheCheckBuffer)
{
    const std::vector<std::vector<uint8_t>> nals = {Nal(120, 1), Nal(300, 2), Nal(80, 3), Nal(200, 4)};
    struct Case {
        // Index 0 is the start message and 5 the check, so neither is ever the lost one.
        size_t lost; // frame index (1..4 data)
        int32_t want;
        size_t delivered;
    };
    uint32_t chn = 30;
    for (const Case c : {Case{3, 0, 4}, Case{4, 0, 4}, Case{1, 0, 4}}) {
        const auto frame = HdFrame(200, 9000, nals);
        Decoder d(DecParams(), chn++);
        int32_t last = 0;
        for (size_t i = 0; i < frame.size(); ++i) {
            if (i != c.lost) {
                // The check is fed last, so this ends up holding its result.
                last = d.Process(frame[i]);
            }
        }
        EXPECT_EQ(last, c.want) << "lost " << c.lost << " sites " << d.Mgnt()->asdwErrRecord[videc::kErrHdMark]
                                << d.Mgnt()->asdwErrRecord[videc::kErrHdCount] << d.Mgnt()->asdwErrRecord[videc::kErrHdLength]
                                << d.Mgnt()->asdwErrRecord[videc::kErrHdTooLong];
        ASSERT_EQ(d.rec.sent.size(), c.delivered) << c.lost;
        for (size_t k = 0; k < 4; ++k) {
            const auto &b = d.rec.sent[k].bytes;
            EXPECT_EQ(std::vector<uint8_t>(b.begin() + 12, b.end()), nals[k]) << "lost " << c.lost << " packet " << k;
            // The sender set no marker, so the decoder has to put it on the last data packet, even
            // when that packet is the rebuilt one (lost 4).
            EXPECT_EQ(Marker(b), k == 3) << "lost " << c.lost << " packet " << k;
            EXPECT_EQ(Seq(b), Seq(d.rec.sent[0].bytes) + k);
            EXPECT_EQ(d.rec.sent[k].flag, 1u);
        }
        // The start message is not delivered, so frame index n comes out at position n - 1. The
        // rebuilt packet needs a plain first byte: RTP version 2, with no padding, extension or
        // CSRCs.
        EXPECT_EQ(d.rec.sent[c.lost - 1].bytes[0], 0x80);
    }
}

TEST(VidEcDecHd, UnusableChecksDeliverTheHeldPackets)
{
    const std::vector<std::vector<uint8_t>> nals = {Nal(120, 1), Nal(300, 2), Nal(80, 3), Nal(200, 4)};
    {
        // Two lost: the count byte does not match.
        const auto frame = HdFrame(200, 9000, nals);
        Decoder d(DecParams(), 40);
        int32_t last = 0;
        for (size_t i = 0; i < frame.size(); ++i) {
            // Two units remain while the check names four; one exclusive-or can restore a single
            // unit.
            if (i != 2 && i != 3) {
                last = d.Process(frame[i]);
            }
        }
        EXPECT_EQ(last, VIDEC_DEC_ERR_CHK_PKT);
        EXPECT_EQ(d.rec.sent.size(), 2u);
    }
    {
        // A held unit longer than the parity area was never covered by this check.
        std::vector<std::vector<uint8_t>> small = {Nal(50, 1), Nal(60, 2)};
        auto frame = HdFrame(300, 9000, small);
        // The frame is now start, 50, 900, 60, check. The parity area is 60 bytes, the longest of
        // the two units the check was made from. Dropping index 1 leaves the 900-byte and 60-byte
        // units held.
        frame.insert(frame.begin() + 2, Rtp(0, 9000, false, Nal(900, 7)));
        // Renumbers from 0 so that the inserted packet fits into the sequence and index 1 is the
        // one gap.
        for (size_t i = 0; i < frame.size(); ++i) {
            frame[i][2] = 0;
            frame[i][3] = static_cast<uint8_t>(i);
        }
        Decoder d(DecParams(), 41);
        int32_t last = 0;
        for (size_t i = 0; i < frame.size(); ++i) {
            if (i != 1) {
                last = d.Process(frame[i]);
            }
        }
        EXPECT_EQ(last, VIDEC_DEC_ERR_CHK_PKT);
        EXPECT_EQ(d.rec.sent.size(), 2u);
    }
    {
        // The marker ends the frame before its check: the check finds nothing to repair.
        auto frame = HdFrame(400, 9000, nals);
        // Index 4 is the last data packet. Its marker releases all four units before the check
        // arrives, and nothing is lost in this case.
        frame[4][1] |= 0x80;
        Decoder d(DecParams(), 42);
        int32_t last = 0;
        for (size_t i = 0; i < frame.size(); ++i) {
            last = d.Process(frame[i]);
        }
        EXPECT_EQ(last, VIDEC_DEC_ERR_CHK_PKT);
        EXPECT_EQ(d.rec.sent.size(), 4u);
        EXPECT_TRUE(Marker(d.rec.sent[3].bytes));
    }
}

} // namespace
} // namespace videctest

namespace videctest {
namespace {

TEST(VidEcDecControl, OutputModeWaitsForTheNextFlushAndSwitchOffForgetsTheMatrix)
{
    const auto wire = Encode(BaseParams(VIDEC_MODE_STND), MakeFrames(3, 5, 80, 4));
    const auto groups = SplitGroups(Scheme::Stnd, wire);
    ASSERT_GE(groups.size(), 3u);
    Decoder d(DecParams());
    size_t i = 0;
    // Stops after the last data packet of the second group, before its checks, so that the group
    // is still open when the mode changes. The index i carries on through the later loops, which
    // feed the stream without skipping or repeating a packet.
    for (; i < groups[1].data.back() + 1; ++i) {
        d.Process(wire[i]);
    }
    EcDecParams p = DecParams();
    p.udwEcOutMode = 1;
    EXPECT_EQ(d.Control(ECDEC_SET_OUT_MODE, &p), 0);
    EXPECT_EQ(d.Status().udwEcOutMode, 0u) << "the open group keeps its mode";
    for (; i <= groups[1].checks.back(); ++i) {
        d.Process(wire[i]);
    }
    EXPECT_EQ(d.Status().udwEcOutMode, 1u) << "applied when the group was flushed";
    for (const auto &out : d.rec.sent) {
        EXPECT_FALSE(IsCheck(out.bytes, 170)) << "the group flushed in mode 0 leaves its checks behind";
    }
    // Taken after the flush, so the difference below counts the third group alone.
    const size_t before = d.rec.sent.size();
    for (; i <= groups[2].checks.back(); ++i) {
        d.Process(wire[i]);
    }
    // The data come first and the checks follow, all out by the time the group's last check has
    // been fed.
    ASSERT_EQ(d.rec.sent.size() - before, groups[2].data.size() + groups[2].checks.size());
    for (size_t k = 0; k < groups[2].checks.size(); ++k) {
        EXPECT_TRUE(IsCheck(d.rec.sent[before + groups[2].data.size() + k].bytes, 170)) << "mode 1 passes them on";
    }
    // A matrix must have been selected by now, or the -1 after switching off would prove nothing.
    EXPECT_GE(d.Mgnt()->sdwMatSel, 0);
    p.udwOpenFlag = 0;
    EXPECT_EQ(d.Control(ECDEC_SET_EC_SWITCH, &p), 0);
    EXPECT_EQ(d.Mgnt()->sdwMatSel, -1);
    EXPECT_EQ(d.Mgnt()->pstStore->stCur.ucDataNum, 0);
    EXPECT_EQ(d.Status().uwEcType, 4u) << "STND on the status scale";
}

} // namespace
} // namespace videctest
