// The SEC6 encoder driven through its calls with recording send callbacks: how packets are
// grouped, what goes out and in which order, the restarts, the refusals, and a seeded loss run in
// which a receiver rebuilds the dropped packets from the check packets alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/loss_model.h"
#include "sec6/sec6_common.h"
#include "sec6/sec6_enc_adapt.h"
#include "sec6/sec6_format.h"
#include "sec6/sec7_decoder.h"

namespace sec6 {
namespace {

using Pkt = std::vector<uint8_t>;

// What the encoder hands to its send callback, and the buffers it took and gave back.
struct Sink {
    std::vector<Pkt> out;
    std::set<uint8_t *> live;
    uint32_t givenBack = 0;
    bool refuseBuffers = false;
    // Buffers as a pool hands them out again: zeroed, or holding an earlier packet's bytes
    // (seeded), and every shortEvery-th one only the 1500 bytes the encoder must accept.
    bool dirty = false;
    uint32_t shortEvery = 0;
    uint32_t granted = 0;
    uint32_t shortGranted = 0;
    std::mt19937 fill{0xd1e7};
};
Sink g_sink;

int32_t GetBuf(uint32_t, uint8_t **buf, uint32_t *size)
{
    if (g_sink.refuseBuffers) {
        return 1;
    }
    const bool small = g_sink.shortEvery != 0 && ++g_sink.granted % g_sink.shortEvery == 0;
    *size = small ? 1500 : 2048;
    g_sink.shortGranted += small ? 1 : 0;
    *buf = new uint8_t[*size];
    for (uint32_t i = 0; i < *size; ++i) {
        (*buf)[i] = g_sink.dirty ? static_cast<uint8_t>(g_sink.fill()) : 0;
    }
    g_sink.live.insert(*buf);
    return 0;
}

int32_t SndBuf(uint32_t, uint8_t *buf, uint32_t len)
{
    EXPECT_EQ(g_sink.live.erase(buf), 1u) << "a buffer handed over twice or never taken";
    if (len != 0) {
        g_sink.out.emplace_back(buf, buf + len);
    } else {
        ++g_sink.givenBack;
    }
    delete[] buf;
    return 0;
}

void QuietTrace(const char *, ...) {}

uint16_t Seq(const Pkt &p) { return static_cast<uint16_t>((p[2] << 8) | p[3]); }

// How the test streams' packets look: codec, CSRC count and header-extension words.
struct Shape {
    bool h265 = false;
    uint8_t cc = 0;
    uint16_t extWords = 0;
};
Shape g_shape;

// One RTP packet: an I-picture slice (idr) or a P slice, the rest seeded bytes; payload counts
// the bytes from the NAL header on.
Pkt MakePkt(uint16_t seq, uint32_t ts, bool marker, bool idr, uint32_t payload, std::mt19937_64 &rng)
{
    const Shape &sh = g_shape;
    Pkt p = {static_cast<uint8_t>(0x80 | (sh.extWords ? 0x10 : 0) | sh.cc), static_cast<uint8_t>(96 | (marker ? 0x80 : 0)),
             static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq), static_cast<uint8_t>(ts >> 24),
             static_cast<uint8_t>(ts >> 16), static_cast<uint8_t>(ts >> 8), static_cast<uint8_t>(ts), 1, 2, 3, 4};
    p.resize(12 + 4u * sh.cc, 0xC5);
    if (sh.extWords != 0) {
        p.insert(p.end(), {0xBE, 0xDE, static_cast<uint8_t>(sh.extWords >> 8), static_cast<uint8_t>(sh.extWords)});
        p.resize(p.size() + 4u * sh.extWords, 0xE7);
    }
    const size_t start = p.size();
    if (sh.h265) {
        p.push_back(static_cast<uint8_t>((idr ? 19 : 1) << 1)); // IDR_W_RADL or TRAIL_R
        p.push_back(0x01);
    } else {
        p.push_back(static_cast<uint8_t>(0x60 | (idr ? 5 : 1)));
    }
    while (p.size() - start < payload) {
        p.push_back(static_cast<uint8_t>(rng()));
    }
    return p;
}

struct CheckInfo {
    bool isCheck;
    Sec6CheckView view;
    Pkt rbsp;
};

CheckInfo Classify(const Pkt &p)
{
    CheckInfo c{};
    c.rbsp.resize(p.size());
    c.isCheck = Sec6ParseCheckPacket(p.data(), static_cast<uint32_t>(p.size()), g_shape.h265, c.rbsp.data(), &c.view);
    return c;
}

class EncRig {
public:
    explicit EncRig(uint32_t window = 3)
    {
        g_sink = Sink{};
        TagSec6EncInitialParam ip{7, window, g_shape.h265 ? 2u : 1u, QuietTrace};
        EXPECT_EQ(enc_.InitSec6Enc(&ip), 0u);
        EXPECT_EQ(enc_.SetRtpBufFunc(GetBuf, SndBuf), 0u);
    }
    ~EncRig()
    {
        enc_.DeleteSec6Enc();
        EXPECT_TRUE(g_sink.live.empty()) << "buffers still held after delete";
    }
    static TagSec6EncControlParam Params(uint32_t data, uint32_t chk, uint32_t multiFrm = 0, uint32_t open = 1)
    {
        TagSec6EncControlParam c{};
        c.isOpenFlag = open;
        c.multiFrm = multiFrm;
        for (uint32_t k = 0; k < 6; ++k) {
            c.dataNum[k] = data;
            c.chkNum[k] = chk;
            c.cutLen[k] = 1400;
        }
        return c;
    }
    uint32_t Feed(const Pkt &p, uint32_t refType = 5)
    {
        in_.push_back(p);
        uint8_t *buf = new uint8_t[1500];
        std::memcpy(buf, p.data(), p.size());
        g_sink.live.insert(buf);
        return enc_.DoSec6Enc(buf, static_cast<uint32_t>(p.size()), refType);
    }
    // A frame of n packets; the first frame's end switches protection on.
    void Frame(uint32_t n, bool idr, uint32_t refType = 5, uint32_t payload = 0)
    {
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t len = payload != 0 ? payload : 40 + static_cast<uint32_t>(rng_() % 1300);
            EXPECT_EQ(Feed(MakePkt(seq_++, ts_, i + 1 == n, idr, len, rng_), refType), 0u);
        }
        ts_ += 3000;
    }
    // The sent stream cut into runs: a run of data packets, then the checks that follow it.
    struct Run {
        uint32_t data = 0;
        std::vector<Sec6CheckFields> checks;
    };
    std::vector<Run> Runs() const
    {
        std::vector<Run> runs(1);
        for (const Pkt &p : g_sink.out) {
            const CheckInfo c = Classify(p);
            if (c.isCheck) {
                runs.back().checks.push_back(c.view.fields);
            } else {
                if (!runs.back().checks.empty()) {
                    runs.emplace_back();
                }
                ++runs.back().data;
            }
        }
        return runs;
    }

    JbxvSec6EncAdapt enc_;
    std::vector<Pkt> in_;
    std::mt19937_64 rng_{5};
    uint16_t seq_ = 65530; // the numbering wraps inside every test
    uint32_t ts_ = 0xFFFF0000u;
};

TEST(Sec6EncAdapt, PacketsGoOutRenumberedDataFirstThenChecks)
{
    struct Case {
        const char *what;
        uint32_t refType, dataNum, chkNum, multiFrm, framePkts, frames;
        std::vector<uint32_t> groups; // data packets of each protected group, after the first frame
        uint32_t checksSent;          // check packets per group
    };
    const Case cases[] = {
        {"dataNum 8 closes every 8th packet", 5, 8, 4, 0, 10, 3, {8, 8, 8}, 4},
        {"reference type 2: each frame end closes", 2, 10, 2, 0, 3, 4, {3, 3, 3}, 2},
        {"two frames per group", 5, 24, 2, 2, 3, 5, {6, 6}, 2},
        {"an odd check number is raised to even", 5, 6, 3, 0, 6, 3, {6, 6}, 4},
        {"more than 24 is clamped to the code's column", 5, 30, 30, 0, 50, 2, {24, 24}, 24},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EncRig rig;
        const TagSec6EncControlParam cp = EncRig::Params(c.dataNum, c.chkNum, c.multiFrm);
        ASSERT_EQ(rig.enc_.SetSec6Param(&cp), 0u);
        rig.Frame(1, true, c.refType); // sent unprotected: protection starts after the first frame end
        for (uint32_t f = 0; f < c.frames; ++f) {
            rig.Frame(c.framePkts, false, c.refType);
        }
        const std::vector<EncRig::Run> runs = rig.Runs();
        ASSERT_GE(runs.size(), c.groups.size());
        uint32_t prevData = 0, prevCheck = 0;
        for (size_t gi = 0; gi < c.groups.size(); ++gi) {
            const EncRig::Run &r = runs[gi];
            // The first run also holds the unprotected packet of the first frame.
            EXPECT_EQ(r.data, c.groups[gi] + (gi == 0 ? 1u : 0u)) << "group " << gi;
            ASSERT_EQ(r.checks.size(), c.checksSent) << "group " << gi;
            for (uint32_t i = 0; i < r.checks.size(); ++i) {
                const Sec6CheckFields &f = r.checks[i];
                EXPECT_EQ(f.groupNo, gi + 1);
                EXPECT_EQ(f.window, 3u);
                EXPECT_EQ(f.index, i);
                EXPECT_EQ(f.chkNum, c.checksSent);
                EXPECT_EQ(f.dataCount, c.groups[gi]);
                EXPECT_EQ(f.prevData, prevData);
                EXPECT_EQ(f.prevCheck, prevCheck);
            }
            prevData = c.groups[gi];
            prevCheck = c.checksSent;
        }
        // Output numbering is gap-free across data and checks, and data packets leave unchanged
        // but for their number, in order.
        size_t di = 0;
        for (size_t i = 0; i < g_sink.out.size(); ++i) {
            const Pkt &p = g_sink.out[i];
            EXPECT_EQ(Seq(p), static_cast<uint16_t>(65530 + i));
            if (!Classify(p).isCheck) {
                Pkt want = rig.in_[di++];
                want[2] = p[2];
                want[3] = p[3];
                EXPECT_EQ(p, want) << "data packet " << di - 1;
            }
        }
        TagJbxvSec6EncStatusParam st{};
        ASSERT_EQ(rig.enc_.GetSec6Status(&st), 0u);
        EXPECT_EQ(st.isOpenFlag, 1u);
        EXPECT_EQ(st.chkNum, c.checksSent);
        EXPECT_EQ(st.isOdd, c.chkNum & 1u);
        EXPECT_EQ(st.udwChanNo, 7u);
    }
}

TEST(Sec6EncAdapt, RestartsCloseTheOpenGroupWithItsChecks)
{
    {
        SCOPED_TRACE("an IDR after P slices");
        EncRig rig;
        const TagSec6EncControlParam cp = EncRig::Params(8, 2);
        ASSERT_EQ(rig.enc_.SetSec6Param(&cp), 0u);
        rig.Frame(1, true);
        rig.Frame(10, false); // a group of 8, then 2 held
        rig.Frame(8, true);  // the IDR closes the 2 and restarts the code
        const auto runs = rig.Runs();
        ASSERT_EQ(runs.size(), 3u);
        EXPECT_EQ(runs[1].data, 2u);
        ASSERT_EQ(runs[1].checks.size(), 2u);
        EXPECT_EQ(runs[1].checks[0].prevData, 8u);
        EXPECT_EQ(runs[2].data, 8u);
        ASSERT_EQ(runs[2].checks.size(), 2u);
        EXPECT_EQ(runs[2].checks[0].prevData, 0u) << "a restart announces no previous group";
        EXPECT_EQ(runs[2].checks[0].prevCheck, 0u);
    }
    {
        SCOPED_TRACE("switching protection off");
        EncRig rig;
        TagSec6EncControlParam cp = EncRig::Params(8, 2);
        ASSERT_EQ(rig.enc_.SetSec6Param(&cp), 0u);
        rig.Frame(1, true);
        rig.Frame(5, false);
        cp.isOpenFlag = 0;
        ASSERT_EQ(rig.enc_.SetSec6Param(&cp), 0u);
        rig.Frame(4, false);
        const auto runs = rig.Runs();
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_EQ(runs[0].data, 6u);
        EXPECT_EQ(runs[0].checks.size(), 2u);
        EXPECT_EQ(runs[1].data, 4u);
        EXPECT_TRUE(runs[1].checks.empty());
        TagJbxvSec6EncStatusParam st{};
        ASSERT_EQ(rig.enc_.GetSec6Status(&st), 0u);
        EXPECT_EQ(st.isOpenFlag, 0u);
    }
    {
        SCOPED_TRACE("a packet too long for its trailer");
        EncRig rig;
        const TagSec6EncControlParam cp = EncRig::Params(4, 2);
        ASSERT_EQ(rig.enc_.SetSec6Param(&cp), 0u);
        rig.Frame(1, true);
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(rig.Feed(MakePkt(rig.seq_++, rig.ts_, false, false, 200, rig.rng_)), 0u);
        }
        EXPECT_EQ(rig.Feed(MakePkt(rig.seq_++, rig.ts_, false, false, 1498 - 12, rig.rng_)), 2u);
        rig.Frame(4, false, 5, 300);
        const auto runs = rig.Runs();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].data, 1u + 4u + 4u) << "the failed group went out unprotected";
        ASSERT_EQ(runs[0].checks.size(), 2u);
        EXPECT_EQ(runs[0].checks[0].prevData, 0u);
        EXPECT_EQ(runs[0].checks[0].groupNo, 1u);
        EXPECT_EQ(g_sink.out.size(), 1u + 4u + 4u + 2u);
    }
    {
        SCOPED_TRACE("full-size packets still get their check packets");
        EncRig rig;
        const TagSec6EncControlParam cp = EncRig::Params(4, 2);
        ASSERT_EQ(rig.enc_.SetSec6Param(&cp), 0u);
        rig.Frame(1, true);
        // Up to the largest that takes its trailer. A first group's records need emulation bytes
        // (index and previous counts 0), which bounds them to 1500 bytes; later groups' do not,
        // and their check packets carry the whole 1488-byte parity.
        for (uint32_t g = 0; g < 2; ++g) {
            for (uint32_t len : {1478u, 1480u, 1481u, 1483u}) {
                EXPECT_EQ(rig.Feed(MakePkt(rig.seq_++, rig.ts_, len == 1483u, false, len, rig.rng_)), 0u);
            }
            rig.ts_ += 3000;
        }
        const auto runs = rig.Runs();
        ASSERT_EQ(runs.size(), 1u) << "the first group's checks cannot be sent";
        EXPECT_EQ(runs[0].data, 1u + 8u);
        ASSERT_EQ(runs[0].checks.size(), 2u);
        EXPECT_EQ(runs[0].checks[0].groupNo, 2u);
        EXPECT_EQ(g_sink.out.back().size(), 12u + 1 + 1 + 6 + 1488 + 12);
    }
    {
        SCOPED_TRACE("no check buffer to be had");
        EncRig rig;
        const TagSec6EncControlParam cp = EncRig::Params(4, 2);
        ASSERT_EQ(rig.enc_.SetSec6Param(&cp), 0u);
        rig.Frame(1, true);
        g_sink.refuseBuffers = true;
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(rig.Feed(MakePkt(rig.seq_++, rig.ts_, false, false, 200, rig.rng_)), 0u);
        }
        EXPECT_EQ(rig.Feed(MakePkt(rig.seq_++, rig.ts_, false, false, 200, rig.rng_)), 2u);
        EXPECT_EQ(g_sink.out.size(), 5u);
    }
}

TEST(Sec6EncAdapt, InitialParametersAndRefusals)
{
    struct Case {
        const char *what;
        bool null;
        uint32_t window, proto;
        Sec6TraceFunc trace;
        uint32_t want;
    };
    const Case cases[] = {
        {"null record", true, 3, 1, QuietTrace, kSec6EncErrNullParam},
        {"no trace function", false, 3, 1, nullptr, kSec6EncErrNoTrace},
        {"protocol 3", false, 3, 3, QuietTrace, kSec6EncErrBadParam},
        {"window 5: no receiver takes it", false, 5, 1, QuietTrace, kSec6EncErrBadParam},
        {"window 0: the code refuses it", false, 0, 1, QuietTrace, 1},
        {"H.265, window 1", false, 1, 2, QuietTrace, 0},
    };
    for (const Case &c : cases) {
        JbxvSec6EncAdapt enc;
        TagSec6EncInitialParam ip{1, c.window, c.proto, c.trace};
        EXPECT_EQ(enc.InitSec6Enc(c.null ? nullptr : &ip), c.want) << c.what;
        enc.DeleteSec6Enc();
    }
    g_sink = Sink{};
    JbxvSec6EncAdapt enc;
    TagSec6EncInitialParam ip{1, 3, 1, QuietTrace};
    ASSERT_EQ(enc.InitSec6Enc(&ip), 0u);
    ASSERT_EQ(enc.InitSec6Enc(&ip), 0u) << "a second init starts over";
    EXPECT_EQ(enc.SetRtpBufFunc(nullptr, SndBuf), 1u);
    uint8_t small[12] = {0x80};
    EXPECT_EQ(enc.DoSec6Enc(small, 12, 5), 1u) << "no callbacks yet";
    ASSERT_EQ(enc.SetRtpBufFunc(GetBuf, SndBuf), 0u);
    EXPECT_EQ(enc.DoSec6Enc(nullptr, 100, 5), 1u);
    EXPECT_EQ(enc.SetSec6Param(nullptr), 1u);
    EXPECT_EQ(enc.GetSec6Param(nullptr), 1u);
    EXPECT_EQ(enc.GetSec6Status(nullptr), 1u);
    // Too short or too long: sent on unprotected.
    for (uint32_t len : {12u, 1501u}) {
        uint8_t *buf = new uint8_t[1501]();
        buf[0] = 0x80;
        g_sink.live.insert(buf);
        EXPECT_EQ(enc.DoSec6Enc(buf, len, 5), 1u);
    }
    EXPECT_EQ(g_sink.out.size(), 2u);
    TagJbxvSec6EncStatusParam st{};
    ASSERT_EQ(enc.GetSec6Status(&st), 0u);
    EXPECT_EQ(st.isInitalFlag, 1u);
    EXPECT_EQ(st.refType, 3u);
    EXPECT_EQ(st.reserved, 0u);
    enc.DeleteSec6Enc();
    EXPECT_FALSE(enc.initialised());
}

// The check buffers are not zeroed, and a parity is computed where its packet carries it when the
// buffer holds the whole packet: whatever a pool's buffers held before, every packet sent is the
// same as from zeroed buffers, also where a grant of 1500 bytes sends the parity through a row
// of its own. Groups of every length after long ones, both codecs, headers with CSRCs and
// extensions (their lengths change where the block starts).
TEST(Sec6EncAdapt, WhatABufferHeldBeforeNeverShowsInAPacketSent)
{
    struct Case {
        const char *what;
        Shape shape;
        uint32_t window, dataNum, chkNum;
    };
    const Case cases[] = {
        {"H.264, 8 + 8, W3", {}, 3, 8, 8},
        {"H.265 with CSRCs and an extension, 24 + 6, W4", {true, 2, 3}, 4, 24, 6},
        {"H.264, 5 + 3 (4 sent), W1", {false, 1, 0}, 1, 5, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_shape = c.shape;
        std::vector<Pkt> sent[2];
        for (int dirty = 0; dirty < 2; ++dirty) {
            EncRig rig(c.window);
            g_sink.dirty = dirty != 0;
            g_sink.shortEvery = dirty != 0 ? 3 : 0;
            const TagSec6EncControlParam cp = EncRig::Params(c.dataNum, c.chkNum);
            ASSERT_EQ(rig.enc_.SetSec6Param(&cp), 0u);
            rig.Frame(1, true);
            for (uint32_t f = 0; f < 40; ++f) {
                // Full-size packets, then short ones, then mixed: parities shrink and grow.
                const uint32_t payload = f % 3 == 0 ? 1340 : f % 3 == 1 ? 30 + f : 0;
                rig.Frame(7 + f % 5, false, 5, payload);
            }
            if (dirty != 0) {
                EXPECT_GT(g_sink.shortGranted, 0u);
            }
            sent[dirty] = g_sink.out;
        }
        ASSERT_EQ(sent[0].size(), sent[1].size());
        uint32_t checks = 0;
        for (size_t i = 0; i < sent[0].size(); ++i) {
            const CheckInfo info = Classify(sent[0][i]);
            checks += info.isCheck ? 1 : 0;
            ASSERT_EQ(sent[1][i], sent[0][i]) << "packet " << i << (info.isCheck ? " (a check packet)" : "");
        }
        EXPECT_GT(checks, 40u * 2);
    }
    g_shape = Shape{};
}

// A receiver built from the sec7 decoder takes the sent stream through a seeded loss model and
// rebuilds each dropped data packet's payload, marker and timestamp from the check packets.
struct LossRun {
    uint32_t groups = 0, released = 0, lostData = 0, repaired = 0;
    bool gaveUp = false;
};

void RunLossyStream(uint64_t seed, double avgLoss, double burst, LossRun *res)
{
    EncRig rig(3);
    const TagSec6EncControlParam cp = EncRig::Params(8, 4);
    ASSERT_EQ(rig.enc_.SetSec6Param(&cp), 0u);
    rig.Frame(1, true);
    const uint32_t base = rig.ts_; // the first protected packet's timestamp
    for (uint32_t f = 0; f < 60; ++f) {
        rig.Frame(8, false);
    }
    const size_t firstProtected = 1;
    JbxRersDecoder dec;
    Jbx_v_sec7_decoder_params_t dp{};
    dp.WS = 3;
    dp.RS = 8;
    dp.MAXRC = 24;
    dp.MAXOC = 24;
    ASSERT_EQ(dec.Jbx_v_sec7_decoder_init(dp), 0u);
    std::vector<std::vector<uint8_t>> outData[kSec7OutRows], outLen[kSec7OutRows];
    Sec7OutRows dataRows{}, lenRows{};
    for (uint32_t r = 0; r < kSec7OutRows; ++r) {
        for (uint32_t c = 0; c < kSec7OutCols; ++c) {
            outData[r].emplace_back(1500, 0);
            outLen[r].emplace_back(4, 0);
            dataRows[r][c] = outData[r][c].data();
            lenRows[r][c] = outLen[r][c].data();
        }
    }
    vyratest::GilbertElliott loss(seed, avgLoss, burst);
    size_t pos = firstProtected + 0; // the unprotected first packet
    size_t inIdx = 1;
    uint16_t groupNo = 0;
    uint32_t repaired = 0, lostData = 0, released = 0;
    std::vector<std::vector<Pkt>> groupsIn; // original packets of each group
    std::vector<uint32_t> droppedIn;        // data packets of each group the receiver lost
    while (pos < g_sink.out.size()) {
        ++groupNo;
        std::vector<Pkt> originals(rig.in_.begin() + inIdx, rig.in_.begin() + inIdx + 8);
        inIdx += 8;
        std::vector<std::vector<uint8_t>> blocks(48, std::vector<uint8_t>(1500, 0));
        std::vector<std::array<uint8_t, 4>> lens(48);
        std::vector<JbxvSec7Block> db(48), lb(48);
        std::vector<int32_t> iLen(48, -1);
        uint32_t bb = 0, checkBb = 0;
        for (uint32_t i = 0; i < 8; ++i, ++pos) {
            ASSERT_LT(pos, g_sink.out.size());
            const Pkt &p = g_sink.out[pos];
            if (loss.Drop()) {
                ++lostData;
                continue;
            }
            const uint32_t bl = Sec6BuildDataBlock(p.data(), static_cast<uint32_t>(p.size()), i, base,
                                                   blocks[i].data());
            ASSERT_NE(bl, 0u);
            lens[i] = {static_cast<uint8_t>(bl), static_cast<uint8_t>(bl >> 8), 0, 0};
            bb = std::max(bb, bl);
            iLen[i] = 1;
        }
        for (uint32_t r = 0; r < 4; ++r, ++pos) {
            ASSERT_LT(pos, g_sink.out.size());
            const CheckInfo c = Classify(g_sink.out[pos]);
            ASSERT_TRUE(c.isCheck);
            ASSERT_EQ(c.view.fields.groupNo, groupNo);
            if (loss.Drop()) {
                continue;
            }
            std::memcpy(blocks[24 + r].data(), c.rbsp.data() + c.view.parityOffset, c.view.parityLen);
            lens[24 + r] = {static_cast<uint8_t>(c.view.fields.lenParity), static_cast<uint8_t>(c.view.fields.lenParity >> 8), 0, 0};
            checkBb = c.view.parityLen;
            iLen[24 + r] = 1;
        }
        groupsIn.push_back(originals);
        uint32_t dropped = 0;
        for (uint32_t i = 0; i < 8; ++i) {
            dropped += iLen[i] < 0 ? 1u : 0u;
        }
        droppedIn.push_back(dropped);
        dp.OC = 8;
        dp.RC = 4;
        dp.BB = static_cast<uint16_t>(checkBb != 0 ? checkBb : bb);
        for (uint32_t i = 0; i < 48; ++i) {
            db[i].data = iLen[i] >= 0 ? blocks[i].data() : nullptr;
            lb[i].data = iLen[i] >= 0 ? lens[i].data() : nullptr;
            if (iLen[i] >= 0) {
                iLen[i] = dp.BB;
            }
        }
        const RedSN red{groupNo, static_cast<uint16_t>(groupNo + 1000), 0, 8};
        dec.Jbx_v_sec7_decode(db.data(), iLen.data(), dp, red);
        uint32_t can = 1, lenCan = 1;
        uint16_t pop = 0, lenPop = 0;
        RedSN dataRed[kSec7OutRows] = {}, lenRed[kSec7OutRows] = {};
        ASSERT_EQ(dec.Jbx_v_popDatatoBlock_data(dataRows, dp, &can, &pop, dataRed), 0u);
        Jbx_v_sec7_decoder_params_t lp = dp;
        lp.BB = 4;
        dec.Jbx_v_sec7_decode_len(lb.data(), iLen.data(), lp, red);
        ASSERT_EQ(dec.Jbx_v_popDatatoBlock_len(lenRows, lp, &lenCan, &lenPop, lenRed), 0u);
        ASSERT_EQ(pop, lenPop);
        ASSERT_EQ(dec.Jbx_v_sec7_decoder_tick(), 0u);
        if (can == 0) {
            res->gaveUp = true;
            break; // the receiver gives up here; the sender knows nothing of it, so stop comparing
        }
        for (int row = pop - 1; row >= 0; --row) {
            const uint16_t g = dataRed[row].fSN;
            ASSERT_EQ(g, released + 1u) << "released out of order";
            const std::vector<Pkt> &orig = groupsIn[g - 1];
            for (uint32_t i = 0; i < 8; ++i) {
                const uint8_t *lb4 = outLen[row][i].data();
                const uint32_t bl = lb4[0] | (lb4[1] << 8) | (lb4[2] << 16) | (static_cast<uint32_t>(lb4[3]) << 24);
                const Pkt &o = orig[i];
                // The block is the packet's real payload: after the CSRCs and the extension.
                const uint32_t off = Sec6PayloadOffset(o.data(), static_cast<uint32_t>(o.size()));
                ASSERT_EQ(bl, o.size() - off + 5) << "group " << g << " row " << i;
                const uint8_t *b = outData[row][i].data();
                EXPECT_EQ(std::memcmp(b, o.data() + off, o.size() - off), 0) << "group " << g << " row " << i;
                const uint8_t *t = b + bl - 5;
                EXPECT_EQ(t[0] & 0x7F, i);
                EXPECT_EQ((t[0] & 0x80) != 0, (o[1] & 0x80) != 0);
                // The stream's timestamps wrap: the offset follows the trailer's rule for that.
                EXPECT_EQ(BufferToUWord32(t + 1), Sec6TimestampOffset(BufferToUWord32(o.data() + 4), base));
            }
            repaired += droppedIn[g - 1];
            ++released;
        }
    }
    *res = LossRun{groupNo, released, lostData, repaired, res->gaveUp};
}

TEST(Sec6EncAdapt, SeededLossesAreRepairedFromTheCheckPackets)
{
    // Moderate losses: every group comes back. Heavy ones: what comes back before the receiver
    // gives up is still exact.
    const Shape shapes[] = {{false, 0, 0}, {true, 0, 0}, {false, 2, 3}, {true, 2, 1}};
    for (const Shape &sh : shapes) {
        SCOPED_TRACE(std::string(sh.h265 ? "H.265" : "H.264") + " CC " + std::to_string(sh.cc) + " ext " +
                     std::to_string(sh.extWords));
        g_shape = sh;
        LossRun light;
        RunLossyStream(116, 0.10, 3.0, &light);
        EXPECT_FALSE(light.gaveUp);
        EXPECT_EQ(light.released, light.groups);
        EXPECT_GT(light.repaired, 15u);
        EXPECT_EQ(light.repaired, light.lostData);
    }
    g_shape = Shape{};
    LossRun heavy;
    RunLossyStream(116, 0.20, 3.0, &heavy);
    EXPECT_TRUE(heavy.gaveUp);
    EXPECT_GT(heavy.released, 10u);
    EXPECT_GT(heavy.repaired, 10u);
}

} // namespace
} // namespace sec6
