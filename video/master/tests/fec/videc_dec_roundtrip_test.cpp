// Our encoder's packets through deterministic and seeded losses into the decoder: every data
// packet the decoder receives or can rebuild (by the peeling or erasure oracle of the test) must
// arrive once, byte-exact with the loss-free run's sequence number, timestamp and marker; every
// other one is a hole counted by the scheme.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/loss_model.h"
#include "fec/videc_dec_support.h"

namespace videctest {
namespace {

struct Config {
    const char *name;
    Scheme scheme;
    unsigned mat;  // TND / STND matrix
    unsigned k, c; // RS data and check numbers
    unsigned frames;
    unsigned perFrame;
    uint32_t ptl = VIDEC_PTL_H264;
};

EcEncParams EncParams(const Config &c)
{
    EcEncParams p = BaseParams(c.scheme == Scheme::Tnd ? VIDEC_MODE_TND
                               : c.scheme == Scheme::Stnd ? VIDEC_MODE_STND
                                                          : VIDEC_MODE_RS);
    p.eTndMatIdx = c.mat;
    p.ucStndMatIdx = static_cast<uint8_t>(c.mat);
    for (auto &row : p.astRsRef) {
        row = EcEncRsRefRow{c.k, c.c, 1400};
    }
    p.eVidPtl = c.ptl;
    p.uwRSDataNum = static_cast<uint16_t>(c.k);
    p.uwRSChkNum = static_cast<uint16_t>(c.c);
    return p;
}

struct Trip {
    Config cfg;
    std::vector<std::vector<uint8_t>> input;
    std::vector<std::vector<uint8_t>> wire;
    std::vector<WireGroup> groups;
    std::vector<Delivered> ref;
    std::vector<size_t> dataIdx; // wire index of the i-th data packet
};

Trip MakeTrip(const Config &c, uint32_t seed = 5)
{
    Trip t;
    t.cfg = c;
    t.input = MakeFrames(c.frames, c.perFrame, 100, seed);
    if (c.ptl == VIDEC_PTL_H265) {
        for (auto &pkt : t.input) {
            pkt[12] = 0x02; // a trailing picture's slice, temporal id 0
            pkt[13] = 0x01;
        }
    }
    t.wire = Encode(EncParams(c), t.input);
    t.groups = SplitGroups(c.scheme, t.wire);
    for (const auto &g : t.groups) {
        t.dataIdx.insert(t.dataIdx.end(), g.data.begin(), g.data.end());
    }
    t.ref = Decode(DecParams(c.ptl), t.wire, {}).out;
    return t;
}

const videc::Matrix *StndMat(const Trip &t) { return t.cfg.scheme == Scheme::Stnd ? &videc::kStnd[t.cfg.mat] : nullptr; }

uint32_t RtpTsOf(const std::vector<uint8_t> &p) { return (uint32_t{p[4]} << 24) | (p[5] << 16) | (p[6] << 8) | p[7]; }

std::string DropList(const std::set<size_t> &drop)
{
    std::string s = " drops:";
    for (size_t d : drop) {
        s += " " + std::to_string(d);
    }
    return s;
}

// Runs one loss pattern and checks the outcome against the oracle.
void Check(const Trip &t, const std::set<size_t> &drop, const std::string &what)
{
    const std::set<size_t> want = Deliverable(t.cfg.scheme, t.wire, t.groups, drop, StndMat(t));
    const DecodeResult r = Decode(DecParams(t.cfg.ptl), t.wire, drop);
    // Data of a group none of whose checks arrived go on unprotected.
    std::set<uint16_t> firstGroup;
    size_t at = 0;
    for (size_t gi = 0; gi < t.groups.size(); ++gi) {
        const WireGroup &g = t.groups[gi];
        bool anyCheck = false;
        for (size_t c : g.checks) {
            anyCheck = anyCheck || drop.count(c) == 0;
        }
        for (size_t k = 0; k < g.data.size(); ++k, ++at) {
            if (gi == 0 || !anyCheck) {
                firstGroup.insert(Seq(t.ref[at].bytes));
            }
        }
    }
    std::map<uint16_t, const Delivered *> bySeq;
    for (const auto &d : r.out) {
        EXPECT_EQ(bySeq.count(Seq(d.bytes)), 0u) << what << ": sequence number delivered twice";
        bySeq[Seq(d.bytes)] = &d;
        if (firstGroup.count(Seq(d.bytes)) == 0) {
            EXPECT_EQ(d.flag, 1u) << what << ": protected packet " << Seq(d.bytes);
        }
    }
    unsigned missing = 0;
    for (size_t i = 0; i < t.dataIdx.size(); ++i) {
        const std::vector<uint8_t> &ref = t.ref[i].bytes;
        const auto it = bySeq.find(Seq(ref));
        if (want.count(t.dataIdx[i]) != 0) {
            ASSERT_NE(it, bySeq.end()) << what << ": data packet " << i << " (wire " << t.dataIdx[i] << ", "
                                       << (drop.count(t.dataIdx[i]) != 0 ? "lost" : "received") << ") not delivered"
                                       << DropList(drop);
            if (it->second->bytes != ref) {
                const auto &got = it->second->bytes;
                size_t at = 0;
                while (at < got.size() && at < ref.size() && got[at] == ref[at]) {
                    ++at;
                }
                ADD_FAILURE() << what << ": data packet " << i << " differs from byte " << at << " (lengths "
                              << got.size() << ", " << ref.size() << ")"
                              << " payload "
                              << (got.size() == ref.size() && std::equal(got.begin() + 12, got.end(), ref.begin() + 12)
                                      ? "same"
                                      : "differs")
                              << " hdr " << std::hex << int(got[1]) << "/" << int(ref[1]) << " " << int(got[7]) << "/" << int(ref[7]) << std::dec;
            }
        } else {
            ++missing;
            EXPECT_EQ(it, bySeq.end()) << what << ": data packet " << i << " was not expected";
        }
    }
    EXPECT_EQ(r.out.size(), t.dataIdx.size() - missing) << what;
    const uint32_t holes = t.cfg.scheme == Scheme::Tnd    ? r.status.udwH264RecFail
                           : t.cfg.scheme == Scheme::Stnd ? r.status.udwStndRecFail
                                                          : r.status.udwRSRecoverFail;
    EXPECT_EQ(holes, missing) << what << ": holes counted";
}

// For losses the gaps cannot be told apart in (a group's last data packet lost with all its
// checks, group limits reached): every delivered packet is one of the loss-free run's, unchanged
// apart from its sequence number (and its marker when its group's checks were all lost), in
// order and once; every received data packet is delivered; what is rebuilt is what the oracle
// allows, and nearly all of it.
struct Rebuilt {
    size_t wanted = 0;
    size_t done = 0;
};

void CheckContent(const Trip &t, const std::set<size_t> &drop, const std::string &what, Rebuilt *sum = nullptr)
{
    const std::set<size_t> want = Deliverable(t.cfg.scheme, t.wire, t.groups, drop, StndMat(t));
    const DecodeResult r = Decode(DecParams(t.cfg.ptl), t.wire, drop);
    std::map<std::vector<uint8_t>, size_t> byContent;
    std::vector<bool> checksLost(t.dataIdx.size());
    size_t at = 0;
    bool prevLost = false;
    for (const WireGroup &g : t.groups) {
        bool any = false;
        for (size_t c : g.checks) {
            any = any || drop.count(c) == 0;
        }
        for (size_t k = 0; k < g.data.size(); ++k, ++at) {
            checksLost[at] = !any || prevLost;
        }
        prevLost = !any;
    }
    // Without its group's checks a unit's reference bits stay as the sender marked them.
    const bool nriMarks = t.cfg.scheme != Scheme::Tnd && t.cfg.ptl == VIDEC_PTL_H264;
    auto key = [nriMarks](std::vector<uint8_t> b) {
        b[1] &= 0x7F;
        b[2] = 0;
        b[3] = 0;
        if (nriMarks) {
            b[12] &= 0x9F;
        }
        return b;
    };
    for (size_t i = 0; i < t.ref.size(); ++i) {
        byContent[key(t.ref[i].bytes)] = i;
    }
    std::set<size_t> got;
    size_t last = 0;
    bool first = true;
    for (const auto &d : r.out) {
        auto it = byContent.find(key(d.bytes));
        if (it == byContent.end()) {
            // A rebuilt packet takes the predicted time, which a group without checks before it
            // or a lost predecessor may have left behind.
            std::vector<uint8_t> k = key(d.bytes);
            for (const auto &e : byContent) {
                std::vector<uint8_t> c = e.first;
                const size_t i = e.second;
                const bool predicted = checksLost[i] || (i > 0 && drop.count(t.dataIdx[i - 1]) != 0);
                if (c.size() == k.size() && predicted && drop.count(t.dataIdx[i]) != 0) {
                    std::copy(k.begin() + 4, k.begin() + 8, c.begin() + 4);
                    if (c == k) {
                        it = byContent.find(e.first);
                        break;
                    }
                }
            }
        }
        if (it == byContent.end()) {
            std::string hex;
            for (size_t k = 0; k < 14 && k < d.bytes.size(); ++k) {
                hex += " " + std::to_string(d.bytes[k]);
            }
            std::string near = " payload of no packet";
            for (size_t i = 0; i < t.ref.size(); ++i) {
                if (t.ref[i].bytes.size() == d.bytes.size() &&
                    std::equal(d.bytes.begin() + 13, d.bytes.end(), t.ref[i].bytes.begin() + 13)) {
                    near = " payload of data packet " + std::to_string(i) + " ts " + std::to_string(RtpTsOf(t.ref[i].bytes));
                }
            }
            FAIL() << what << ": a delivered packet is none of the stream's:" << hex << " len " << d.bytes.size() << near
                   << DropList(drop);
        }
        const size_t i = it->second;
        EXPECT_TRUE(got.insert(i).second) << what << ": data packet " << i << " twice";
        EXPECT_TRUE(first || i > last) << what << ": data packet " << i << " out of order";
        first = false;
        last = i;
        if (!checksLost[i]) {
            EXPECT_EQ(d.bytes[1] & 0x80, t.ref[i].bytes[1] & 0x80) << what << ": marker of data packet " << i;
        }
    }
    size_t lostWanted = 0;
    size_t rebuilt = 0;
    for (size_t i = 0; i < t.dataIdx.size(); ++i) {
        const bool lost = drop.count(t.dataIdx[i]) != 0;
        if (!lost) {
            EXPECT_EQ(got.count(i), 1u) << what << ": received data packet " << i << " not delivered";
            continue;
        }
        EXPECT_TRUE(got.count(i) == 0 || want.count(t.dataIdx[i]) != 0) << what << ": " << i << " beyond the oracle";
        lostWanted += want.count(t.dataIdx[i]);
        rebuilt += got.count(i);
    }
    if (sum != nullptr) {
        sum->wanted += lostWanted;
        sum->done += rebuilt;
    }
}

const Config kConfigs[] = {
    {"TND_6_4", Scheme::Tnd, 1, 0, 0, 4, 6},     {"TND_10_4", Scheme::Tnd, 2, 0, 0, 3, 10},
    {"TND_15_5", Scheme::Tnd, 3, 0, 0, 3, 15},   {"TND_24_6", Scheme::Tnd, 5, 0, 0, 3, 24},
    {"TND_34_6", Scheme::Tnd, 7, 0, 0, 3, 34},   {"STND_5_5", Scheme::Stnd, 0, 0, 0, 4, 5},
    {"STND_7_7", Scheme::Stnd, 1, 0, 0, 3, 7},   {"STND_8_4", Scheme::Stnd, 2, 0, 0, 3, 8},
    {"STND_12_6", Scheme::Stnd, 6, 0, 0, 3, 12}, {"STND_24_7", Scheme::Stnd, 10, 0, 0, 3, 24},
    {"RS_10_4", Scheme::Rs, 0, 10, 4, 3, 10},    {"RS_10_3", Scheme::Rs, 0, 10, 3, 3, 10},
    {"RS_20_12", Scheme::Rs, 0, 20, 12, 3, 20},  {"RS_40_2", Scheme::Rs, 0, 40, 2, 3, 40},
    {"RS_1_2", Scheme::Rs, 0, 1, 2, 4, 1},
    // Groups shorter than their matrix or code.
    {"TND_10_4_short", Scheme::Tnd, 2, 0, 0, 4, 3},  {"STND_12_6_short", Scheme::Stnd, 6, 0, 0, 4, 5},
    {"RS_10_4_short", Scheme::Rs, 0, 10, 4, 4, 6},
    {"RS_H265_12_4", Scheme::Rs, 0, 12, 4, 3, 12, VIDEC_PTL_H265},
};

class RoundTrip : public ::testing::TestWithParam<Config> {};

TEST_P(RoundTrip, LossFreeRunDeliversTheInputRenumbered)
{
    const Trip t = MakeTrip(GetParam());
    ASSERT_EQ(t.ref.size(), t.input.size());
    // From the first group on, the first frame included: the STND and RS senders move a group's
    // frame marker to its checks and mark its last unit, which the decoder undoes before it knows
    // the stream is protected as well as after.
    for (size_t i = 0; i < t.input.size(); ++i) {
        std::vector<uint8_t> want = t.input[i];
        want[2] = t.ref[i].bytes[2];
        want[3] = t.ref[i].bytes[3];
        if (t.cfg.scheme != Scheme::Tnd && t.cfg.ptl == VIDEC_PTL_H264) {
            // The STND and RS senders rewrite the reference bits of every unit.
            EXPECT_EQ(t.ref[i].bytes[12] & 0x9F, want[12] & 0x9F);
            want[12] = t.ref[i].bytes[12];
        }
        EXPECT_EQ(t.ref[i].bytes, want) << "packet " << i;
        if (i > 0) {
            EXPECT_EQ(static_cast<uint16_t>(Seq(t.ref[i].bytes) - Seq(t.ref[i - 1].bytes)), 1u);
        }
    }
}

// Every single loss and every pair of losses after the first group.
TEST_P(RoundTrip, EverySingleAndPairLoss)
{
    const Trip t = MakeTrip(GetParam());
    ASSERT_GE(t.groups.size(), 2u);
    const size_t from = t.groups[0].data.size() + t.groups[0].checks.size();
    const size_t to = std::min(t.wire.size(), from + 2 * (t.groups[1].data.size() + t.groups[1].checks.size()));
    for (size_t a = from; a < to; ++a) {
        Check(t, {a}, "lost " + std::to_string(a));
    }
    const size_t pairTo = std::min(to, from + 26);
    for (size_t a = from; a < pairTo; ++a) {
        for (size_t b = a + 1; b < pairTo; ++b) {
            Check(t, {a, b}, "lost " + std::to_string(a) + "," + std::to_string(b));
        }
    }
}

// Whole check sets, data before any check, and the last check lost with the next data packet.
TEST_P(RoundTrip, GroupShapedLosses)
{
    const Trip t = MakeTrip(GetParam());
    for (size_t gi = 1; gi + 1 < t.groups.size(); ++gi) {
        const WireGroup &g = t.groups[gi];
        std::set<size_t> checks(g.checks.begin(), g.checks.end());
        CheckContent(t, checks, "whole check set of group " + std::to_string(gi));
        if (!g.checks.empty()) {
            const size_t lastChk = *std::max_element(g.checks.begin(), g.checks.end());
            Check(t, {lastChk, lastChk + 1}, "last check and the next packet, group " + std::to_string(gi));
        }
        std::set<size_t> burst;
        for (size_t k = 0; k < g.data.size() && k < 3; ++k) {
            burst.insert(g.data[k]);
        }
        Check(t, burst, "burst at the start of group " + std::to_string(gi));
    }
}

TEST_P(RoundTrip, SeededLossModels)
{
    Config c = GetParam();
    c.frames = 12;
    const Trip t = MakeTrip(c, 9);
    const size_t from = t.groups[0].data.size() + t.groups[0].checks.size();
    Rebuilt sum;
    for (uint64_t seed = 1; seed <= 6; ++seed) {
        vyratest::Bernoulli b(seed, 0.05 * static_cast<double>(1 + seed % 3));
        vyratest::GilbertElliott ge(seed, 0.08, 2.5);
        std::set<size_t> dropB;
        std::set<size_t> dropG;
        for (size_t i = from; i < t.wire.size(); ++i) {
            if (b.Drop()) {
                dropB.insert(i);
            }
            if (ge.Drop()) {
                dropG.insert(i);
            }
        }
        CheckContent(t, dropB, "Bernoulli seed " + std::to_string(seed), &sum);
        CheckContent(t, dropG, "Gilbert-Elliott seed " + std::to_string(seed), &sum);
    }
    EXPECT_GE(sum.done * 10, sum.wanted * 8) << "rebuilt " << sum.done << " of the " << sum.wanted
                                             << " the checks allow";
}

// Inside the video service bytes 8..11 of a packet carry its frame's sequence number, which
// changes from frame to frame: a rebuilt packet carries the word its sender wrote, whatever frame
// the packets of its group (and the check packets) belong to.
TEST_P(RoundTrip, RebuiltPacketsKeepTheirFramesWord)
{
    const Config &c = GetParam();
    // One packet a frame: a lost packet's frame has no other packet to take the word from (STND
    // rebuilds within frames of several packets only).
    const unsigned per = c.scheme == Scheme::Stnd ? c.perFrame : 1u;
    std::vector<std::vector<uint8_t>> input = MakeFrames((c.frames + 2) * c.perFrame / per, per, 100, 9);
    for (auto &pkt : input) {
        if (c.ptl == VIDEC_PTL_H265) {
            pkt[12] = 0x02;
            pkt[13] = 0x01;
        }
        // The frame's sequence as the send task writes it: little-endian, one per timestamp.
        const uint32_t frame = 0x5000u + (RtpTsOf(pkt) - 90000u) / 3003u;
        std::memcpy(pkt.data() + 8, &frame, sizeof frame);
    }
    const std::vector<std::vector<uint8_t>> wire = Encode(EncParams(c), input);
    const std::vector<WireGroup> groups = SplitGroups(c.scheme, wire);
    ASSERT_GE(groups.size(), 2u);
    // The word of each payload as it was sent; the payload taken behind the unit header, whose
    // reference bits a sender may rewrite.
    const size_t body = c.ptl == VIDEC_PTL_H265 ? 14u : 13u;
    std::map<std::vector<uint8_t>, std::vector<uint8_t>> wordOf;
    for (const auto &pkt : input) {
        wordOf[std::vector<uint8_t>(pkt.begin() + body, pkt.end())] = std::vector<uint8_t>(pkt.begin() + 8, pkt.begin() + 12);
    }
    size_t rebuilt = 0;
    for (uint32_t mode : {0u, 1u}) {
        EcDecParams p = DecParams(c.ptl);
        p.udwEcOutMode = mode;
        for (size_t g = 1; g < groups.size(); ++g) {
            for (size_t lost : groups[g].data) {
                const DecodeResult r = Decode(p, wire, {lost});
                const std::vector<uint8_t> lostBody(wire[lost].begin() + body, wire[lost].end());
                for (const auto &d : r.out) {
                    auto it = wordOf.find(std::vector<uint8_t>(d.bytes.begin() + body, d.bytes.end()));
                    if (it == wordOf.end()) {
                        ASSERT_EQ(mode, 1u) << "lost " << lost << ": a delivered packet is none of the stream's";
                        continue;  // a check packet passed on
                    }
                    EXPECT_EQ(std::vector<uint8_t>(d.bytes.begin() + 8, d.bytes.begin() + 12), it->second)
                        << "output mode " << mode << ", lost " << lost << ", packet of seq " << Seq(d.bytes);
                    // The lost packet itself came out: it was rebuilt.
                    rebuilt += std::vector<uint8_t>(d.bytes.begin() + body, d.bytes.end()) == lostBody ? 1u : 0u;
                }
            }
        }
    }
    EXPECT_GT(rebuilt, 0u) << "no loss was rebuilt";
}

INSTANTIATE_TEST_SUITE_P(Schemes, RoundTrip, ::testing::ValuesIn(kConfigs),
                         [](const ::testing::TestParamInfo<Config> &i) { return std::string(i.param.name); });

// Output mode 1 passes the FEC stream on: every packet delivered is the sender's own (a lost one
// rebuilt byte for byte), numbered as the sender numbered it, so a lost packet not rebuilt leaves
// a hole. When every group after the first keeps a check and has no more losses than checks sent,
// nothing is missing and every protected packet is flagged as from a complete group.
struct Mode1Loss {
    bool keepsCheck = true; // every group after the first has a check arriving
    bool repairable = true;
};

Mode1Loss Mode1Judge(const Trip &t, const std::set<size_t> &drop)
{
    Mode1Loss r;
    for (size_t gi = 1; gi < t.groups.size(); ++gi) {
        const WireGroup &g = t.groups[gi];
        size_t chkLost = 0;
        for (size_t c : g.checks) {
            chkLost += drop.count(c);
        }
        r.keepsCheck = r.keepsCheck && chkLost < g.checks.size();
    }
    // A group whose data are all there (received or rebuilt) can have every check made again.
    const std::set<size_t> want = Deliverable(t.cfg.scheme, t.wire, t.groups, drop, StndMat(t));
    for (size_t gi = 1; gi < t.groups.size(); ++gi) {
        for (size_t d : t.groups[gi].data) {
            r.repairable = r.repairable && want.count(d) != 0;
        }
    }
    r.repairable = r.repairable && r.keepsCheck;
    return r;
}

void CheckMode1(const Trip &t, const std::set<size_t> &drop, const std::string &what)
{
    const Mode1Loss judged = Mode1Judge(t, drop);
    EcDecParams p = DecParams(t.cfg.ptl);
    p.udwEcOutMode = 1;
    const DecodeResult r = Decode(p, t.wire, drop);
    ASSERT_FALSE(r.out.empty());
    const uint16_t seq0 = Seq(r.out[0].bytes);
    std::set<size_t> seen;
    size_t prev = 0;
    for (size_t i = 0; i < r.out.size(); ++i) {
        const auto &got = r.out[i].bytes;
        const size_t at = static_cast<uint16_t>(Seq(got) - seq0);
        ASSERT_LT(at, t.wire.size()) << what << ": output " << i << DropList(drop);
        if (i > 0) {
            EXPECT_GT(at, prev) << what << ": output " << i << " out of order" << DropList(drop);
        }
        prev = at;
        seen.insert(at);
        std::vector<uint8_t> want = t.wire[at];
        want[2] = got[2];
        want[3] = got[3];
        EXPECT_EQ(got, want) << what << ": packet " << at << (drop.count(at) != 0 ? " (lost)" : "") << DropList(drop);
        if (judged.repairable && at >= t.groups[0].data.size()) {
            EXPECT_EQ(r.out[i].flag, 1u) << what << ": packet " << at;
        }
    }
    for (size_t i = 0; i < t.wire.size(); ++i) {
        if (drop.count(i) == 0 || judged.repairable) {
            EXPECT_EQ(seen.count(i), 1u) << what << ": packet " << i << " not delivered" << DropList(drop);
        }
    }
    if (judged.repairable) {
        const uint32_t fails = t.cfg.scheme == Scheme::Stnd  ? r.status.udwStndRecFail
                               : t.cfg.scheme == Scheme::Rs ? r.status.udwRSRecoverFail
                                                            : r.status.udwH264RecFail;
        EXPECT_EQ(fails, 0u) << what;
    }
}

class Mode1 : public ::testing::TestWithParam<Config> {};

TEST_P(Mode1, RebuildsTheSendersStream)
{
    const Trip t = MakeTrip(GetParam());
    ASSERT_GE(t.groups.size(), 2u);
    CheckMode1(t, {}, "no loss");
    const size_t from = t.groups[0].data.size() + t.groups[0].checks.size();
    const size_t to = std::min(t.wire.size(), from + 2 * (t.groups[1].data.size() + t.groups[1].checks.size()));
    unsigned repairable = 0;
    for (size_t a = from; a < to; ++a) {
        for (size_t b = a; b < std::min(to, from + 30); ++b) {
            const std::set<size_t> drop = a == b ? std::set<size_t>{a} : std::set<size_t>{a, b};
            const Mode1Loss j = Mode1Judge(t, drop);
            if (j.keepsCheck) {
                CheckMode1(t, drop, "lost " + std::to_string(a) + "," + std::to_string(b));
                repairable += j.repairable ? 1 : 0;
            }
        }
    }
    // As many losses as checks in one group (a burst from its first data packet and its first
    // check), and one more.
    for (size_t gi = 1; gi < t.groups.size(); ++gi) {
        const WireGroup &g = t.groups[gi];
        std::set<size_t> burst{g.checks.front()};
        for (size_t k = 0; k < g.data.size() && burst.size() <= g.checks.size(); ++k) {
            if (burst.size() == g.checks.size()) {
                CheckMode1(t, burst, "burst in group " + std::to_string(gi));
            }
            burst.insert(g.data[k]);
        }
        CheckMode1(t, burst, "burst beyond the checks in group " + std::to_string(gi));
    }
    EXPECT_GT(repairable, 0u);
}

// Seeded losses over every group but one check of each: what arrives or can be rebuilt still
// goes on at the sender's number. (A group that loses every check leaves gaps that cannot be told
// apart: how many of the lost packets were data, and where the frame ended.)
TEST_P(Mode1, KeepsTheSendersNumbersUnderRandomLoss)
{
    const Trip t = MakeTrip(GetParam(), 11);
    auto keepOneCheck = [&](std::set<size_t> &drop) {
        for (size_t gi = 1; gi < t.groups.size(); ++gi) {
            const WireGroup &g = t.groups[gi];
            bool all = !g.checks.empty();
            for (size_t c : g.checks) {
                all = all && drop.count(c) != 0;
            }
            if (all) {
                drop.erase(g.checks[gi % g.checks.size()]);
            }
        }
    };
    for (uint64_t seed = 1; seed <= 6; ++seed) {
        vyratest::Bernoulli b(seed, 0.04 * static_cast<double>(1 + seed % 3));
        vyratest::GilbertElliott ge(seed, 0.08, 2.5);
        std::set<size_t> dropB;
        std::set<size_t> dropG;
        // The first group fixes the numbering the test reads everything against (and passes
        // unprotected under STND and RS).
        for (size_t i = t.groups[0].data.size() + t.groups[0].checks.size(); i < t.wire.size(); ++i) {
            if (b.Drop()) {
                dropB.insert(i);
            }
            if (ge.Drop()) {
                dropG.insert(i);
            }
        }
        keepOneCheck(dropB);
        keepOneCheck(dropG);
        CheckMode1(t, dropB, "Bernoulli seed " + std::to_string(seed));
        CheckMode1(t, dropG, "Gilbert-Elliott seed " + std::to_string(seed));
    }
}

const Config kMode1Configs[] = {
    {"RS_10_4", Scheme::Rs, 0, 10, 4, 3, 10},   {"RS_10_3", Scheme::Rs, 0, 10, 3, 3, 10},
    {"RS_20_12", Scheme::Rs, 0, 20, 12, 2, 20}, {"RS_40_2", Scheme::Rs, 0, 40, 2, 3, 40},
    {"RS_1_2", Scheme::Rs, 0, 1, 2, 4, 1},      {"RS_10_4_short", Scheme::Rs, 0, 10, 4, 4, 6},
    {"RS_H265_12_4", Scheme::Rs, 0, 12, 4, 3, 12, VIDEC_PTL_H265},
    {"STND_5_5", Scheme::Stnd, 0, 0, 0, 4, 5},  {"STND_7_7", Scheme::Stnd, 1, 0, 0, 3, 7},
    {"STND_8_4", Scheme::Stnd, 2, 0, 0, 3, 8},  {"STND_12_6", Scheme::Stnd, 6, 0, 0, 3, 12},
    {"STND_24_7", Scheme::Stnd, 10, 0, 0, 2, 24}, {"STND_12_6_short", Scheme::Stnd, 6, 0, 0, 4, 5},
    {"TND_2_1", Scheme::Tnd, 0, 0, 0, 3, 5},    {"TND_6_4", Scheme::Tnd, 1, 0, 0, 4, 6},
    {"TND_10_4", Scheme::Tnd, 2, 0, 0, 3, 10},  {"TND_15_5", Scheme::Tnd, 3, 0, 0, 3, 15},
    {"TND_24_6", Scheme::Tnd, 5, 0, 0, 3, 24},  {"TND_34_6", Scheme::Tnd, 7, 0, 0, 3, 34},
    {"TND_10_4_short", Scheme::Tnd, 2, 0, 0, 4, 3},
};

INSTANTIATE_TEST_SUITE_P(Schemes, Mode1, ::testing::ValuesIn(kMode1Configs),
                         [](const ::testing::TestParamInfo<Config> &i) { return std::string(i.param.name); });

} // namespace
} // namespace videctest

namespace videctest {
namespace {

// Writes the seed corpus of the decoder's fuzz target (run by hand with
// --gtest_also_run_disabled_tests and VIDEC_DEC_SEED_DIR set): round trips of every scheme with
// a few losses, in the target's record format.
TEST(VidEcDecFuzzSeeds, DISABLED_Write)
{
    const char *dir = std::getenv("VIDEC_DEC_SEED_DIR");
    ASSERT_NE(dir, nullptr);
    auto write = [&](const std::string &name, uint8_t settings, const std::vector<std::vector<uint8_t>> &wire,
                     const std::set<size_t> &drop) {
        std::vector<uint8_t> out = {settings};
        for (size_t i = 0; i < wire.size() && out.size() < 6000; ++i) {
            if (drop.count(i) != 0) {
                continue;
            }
            out.push_back(0);
            out.push_back(static_cast<uint8_t>(wire[i].size() >> 8));
            out.push_back(static_cast<uint8_t>(wire[i].size()));
            out.insert(out.end(), wire[i].begin(), wire[i].end());
        }
        FILE *f = std::fopen((std::string(dir) + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(out.data(), 1, out.size(), f);
        std::fclose(f);
    };
    const Config small[] = {
        {"tnd", Scheme::Tnd, 1, 0, 0, 3, 4},
        {"stnd", Scheme::Stnd, 0, 0, 0, 3, 5},
        {"rs", Scheme::Rs, 0, 4, 3, 3, 4},
    };
    for (const Config &c : small) {
        Config d = c;
        EcEncParams p = EncParams(d);
        p.uwSliceLen = 200; // fragments too
        const auto wire = Encode(p, MakeFrames(c.frames, c.perFrame, 30, 3));
        write(std::string(c.name) + "_clean", 0, wire, {});
        write(std::string(c.name) + "_lost", 0x02, wire, {wire.size() / 2, wire.size() / 2 + 2});
        // Output mode 1: a lost data packet and the check after it rebuilt and passed on.
        write(std::string(c.name) + "_mode1_lost", 0x04, wire, {wire.size() / 2, wire.size() / 2 + 2});
    }
    EcEncParams p265 = EncParams(small[2]);
    p265.eVidPtl = VIDEC_PTL_H265;
    std::vector<std::vector<uint8_t>> in265;
    for (unsigned i = 0; i < 8; ++i) {
        in265.push_back(Rtp(static_cast<uint16_t>(i), 1000 + 3003 * (i / 4), i % 4 == 3,
                            std::vector<uint8_t>(40 + i * 9, static_cast<uint8_t>(0x26 + i))));
        in265.back()[12] = 0x02;
        in265.back()[13] = 0x01;
    }
    const auto wire265 = Encode(p265, in265);
    write("rs_h265_lost", 0x01, wire265, {5});
    write("rs_h265_mode1_lost", 0x05, wire265, {5, 6});
    // HD: start, three data packets, a check for one lost.
    std::vector<std::vector<uint8_t>> hd = {Rtp(1, 50, false, {0x06, 167, 4, 'V', 'E', 'L', 'D', 0x80}),
                                            Rtp(2, 50, false, {0x41, 1, 2, 3, 4, 5}),
                                            Rtp(4, 50, false, {0x41, 9, 9, 9}),
                                            Rtp(5, 50, false, {0x06, 168, 15, 'V', 'E', 'L', 'D', 3, 0, 0, 0, 12,
                                                               0x00, 1, 2, 3, 4, 5, 0x80})};
    write("hd", 0, hd, {});
    write("matrix", 0, {Rtp(1, 5, false, {0x06, 171, 6, 5, 4, 0xF0, 0x0F, 0xAA, 0x55, 0x80})}, {});
}

} // namespace
} // namespace videctest
