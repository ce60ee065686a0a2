// Packets the STND and RS decoders rebuild carry no timestamp of their own (the check packets
// have none per packet): every loss pattern of one small group (of a larger one, every pattern
// its checks can repair), at a frame rate whose step is not
// the decoder's default, and every delivered packet must carry its frame's timestamp.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fec/videc_dec_support.h"

namespace videctest {
namespace rebuilt_ts {

using Pkt = std::vector<uint8_t>;

struct TsConfig {
    const char *name;
    Scheme scheme;
    unsigned mat;  // STND matrix
    unsigned k, c; // RS data and check numbers
    unsigned perFrame;
    uint32_t ptl;
};

constexpr uint32_t kStep25Fps = 3600;

// Frames of `perFrame` single NAL unit packets, 25 frames per second.
std::vector<Pkt> Frames(unsigned frames, unsigned perFrame, uint32_t ptl)
{
    std::vector<Pkt> out;
    uint32_t x = 99;
    uint16_t seq = 10;
    for (unsigned f = 0; f < frames; ++f) {
        for (unsigned i = 0; i < perFrame; ++i) {
            x = x * 1103515245u + 12345u;
            Pkt p = H264Nal(seq++, 7000 + kStep25Fps * f, i + 1 == perFrame, 0x41, 60 + (x >> 16) % 300, x);
            if (ptl == VIDEC_PTL_H265) {
                p[12] = 0x02;
                p[13] = 0x01;
            }
            out.push_back(p);
        }
    }
    return out;
}

EcEncParams Params(const TsConfig &c)
{
    EcEncParams p = BaseParams(c.scheme == Scheme::Stnd ? VIDEC_MODE_STND : VIDEC_MODE_RS);
    p.eVidPtl = c.ptl;
    p.ucStndMatIdx = static_cast<uint8_t>(c.mat);
    for (auto &row : p.astRsRef) {
        row = EcEncRsRefRow{c.k, c.c, 1400};
    }
    p.uwRSDataNum = static_cast<uint16_t>(c.k);
    p.uwRSChkNum = static_cast<uint16_t>(c.c);
    return p;
}

uint32_t TsOf(const Pkt &p) { return (uint32_t{p[4]} << 24) | (uint32_t{p[5]} << 16) | (uint32_t{p[6]} << 8) | p[7]; }

// The payload after the NAL header identifies a packet (the sender rewrites header bits).
Pkt Key(const Pkt &p, uint32_t ptl)
{
    const size_t from = 12 + (ptl == VIDEC_PTL_H265 ? 2 : 1);
    return Pkt(p.begin() + static_cast<long>(from), p.end());
}

// Each data packet of a group (its place on the wire) with its key.
std::vector<std::pair<size_t, Pkt>> DataKeys(const WireGroup &g, const std::vector<Pkt> &wire, uint32_t ptl)
{
    std::vector<std::pair<size_t, Pkt>> keys;
    for (size_t w : g.data) {
        keys.emplace_back(w, Key(wire[w], ptl));
    }
    return keys;
}

const TsConfig kConfigs[] = {
    {"RS_4_2", Scheme::Rs, 0, 4, 2, 4, VIDEC_PTL_H264},    {"RS_3_3", Scheme::Rs, 0, 3, 3, 3, VIDEC_PTL_H264},
    {"RS_6_4", Scheme::Rs, 0, 6, 4, 6, VIDEC_PTL_H264},    {"RS_10_6", Scheme::Rs, 0, 10, 6, 10, VIDEC_PTL_H264},
    {"RS_H265_4_2", Scheme::Rs, 0, 4, 2, 4, VIDEC_PTL_H265}, {"STND_5_5", Scheme::Stnd, 0, 0, 0, 5, VIDEC_PTL_H264},
    {"STND_7_7", Scheme::Stnd, 1, 0, 0, 7, VIDEC_PTL_H264},
};

class RebuiltTs : public ::testing::TestWithParam<TsConfig> {};

TEST_P(RebuiltTs, EveryLossPatternOfAGroupKeepsTheFrameTimestamps)
{
    const TsConfig &c = GetParam();
    const std::vector<Pkt> input = Frames(5, c.perFrame, c.ptl);
    std::map<Pkt, uint32_t> tsOf;
    for (const Pkt &p : input) {
        tsOf[Key(p, c.ptl)] = TsOf(p);
    }
    const std::vector<Pkt> wire = Encode(Params(c), input);
    const std::vector<WireGroup> groups = SplitGroups(c.scheme, wire);
    ASSERT_GE(groups.size(), 4u);
    // The group of the third frame: the stream is known to be protected by then.
    const WireGroup &g = groups[2];
    std::vector<size_t> members(g.data.begin(), g.data.end());
    members.insert(members.end(), g.checks.begin(), g.checks.end());
    ASSERT_LE(members.size(), 20u);
    // The group's data packets by their keys, made once: every delivered packet of every pattern
    // is compared with each of them.
    const std::vector<std::pair<size_t, Pkt>> dataKeys = DataKeys(g, wire, c.ptl);
    unsigned wrong = 0;
    unsigned rebuilt = 0;
    std::string first;
    // Every subset of the group; for groups above 12 packets every subset the checks can repair
    // (beyond, nothing more is rebuilt).
    const unsigned most = members.size() <= 12 ? static_cast<unsigned>(members.size()) : static_cast<unsigned>(g.checks.size());
    for (uint32_t pattern = 1; pattern < (1u << members.size()); ++pattern) {
        if (static_cast<unsigned>(__builtin_popcount(pattern)) > most) {
            continue;
        }
        std::set<size_t> drop;
        for (size_t b = 0; b < members.size(); ++b) {
            if ((pattern >> b) & 1u) {
                drop.insert(members[b]);
            }
        }
        const DecodeResult r = Decode(DecParams(c.ptl), wire, drop);
        // The group's lost data packets by their keys, found once per pattern.
        std::vector<const Pkt *> lostKeys;
        for (const auto &[w, key] : dataKeys) {
            if (drop.count(w) != 0) {
                lostKeys.push_back(&key);
            }
        }
        for (const Delivered &d : r.out) {
            const auto it = tsOf.find(Key(d.bytes, c.ptl));
            ASSERT_NE(it, tsOf.end()) << "pattern " << pattern << ": a delivered packet is none of the input";
            bool lost = false;
            for (const Pkt *key : lostKeys) {
                lost = lost || *key == it->first;
            }
            rebuilt += lost ? 1 : 0;
            if (TsOf(d.bytes) != it->second) {
                if (wrong++ == 0) {
                    first = "pattern " + std::to_string(pattern) + ": timestamp " + std::to_string(TsOf(d.bytes)) +
                            " instead of " + std::to_string(it->second);
                }
            }
        }
    }
    EXPECT_GT(rebuilt, 0u);
    EXPECT_EQ(wrong, 0u) << first;
}

INSTANTIATE_TEST_SUITE_P(Schemes, RebuiltTs, ::testing::ValuesIn(kConfigs),
                         [](const ::testing::TestParamInfo<TsConfig> &i) { return std::string(i.param.name); });

bool MarkerOf(const Pkt &p) { return (p[1] & 0x80) != 0; }

struct MultiConfig {
    const char *name;
    Scheme scheme;
    unsigned mat;  // STND matrix
    unsigned k, c; // RS data and check numbers
    unsigned perFrame;
};

// Groups of three frames, of every scheme: STND matrices and RS codes as the FEC control picks
// them, with a single check packet among them.
const MultiConfig kMultiConfigs[] = {
    {"STND_idx0", Scheme::Stnd, 0, 0, 0, 2},   {"STND_idx3", Scheme::Stnd, 3, 0, 0, 4},
    {"STND_idx4", Scheme::Stnd, 4, 0, 0, 4},   {"STND_idx5", Scheme::Stnd, 5, 0, 0, 4},
    {"STND_idx12", Scheme::Stnd, 12, 0, 0, 4}, {"RS_k20_n12", Scheme::Rs, 0, 20, 12, 6},
    {"RS_k12_n4", Scheme::Rs, 0, 12, 4, 4},    {"RS_k40_n2", Scheme::Rs, 0, 40, 2, 12},
    {"RS_k40_n2_one_check", Scheme::Rs, 0, 40, 2, 4},
};

class MultiFrameTs : public ::testing::TestWithParam<MultiConfig> {};

// A group that spans three frames: whatever of it is lost and rebuilt, every packet delivered
// carries its own frame's timestamp and marker, also when nothing is lost.
TEST_P(MultiFrameTs, EveryPacketOfAMultiFrameGroupKeepsItsFramesTimestampAndMarker)
{
    const MultiConfig &c = GetParam();
    const std::vector<Pkt> input = Frames(9, c.perFrame, VIDEC_PTL_H264);
    std::map<Pkt, std::pair<uint32_t, bool>> sent;
    for (const Pkt &p : input) {
        sent[Key(p, VIDEC_PTL_H264)] = {TsOf(p), MarkerOf(p)};
    }
    const TsConfig tc{c.name, c.scheme, c.mat, c.k, c.c, c.perFrame, VIDEC_PTL_H264};
    EcEncParams params = Params(tc);
    params.uwMultiFrm = 3;
    const std::vector<Pkt> wire = Encode(params, input);
    const std::vector<WireGroup> groups = SplitGroups(c.scheme, wire);
    ASSERT_GE(groups.size(), 3u);
    // The second group: the stream is known to be protected by then.
    const WireGroup &g = groups[1];
    std::set<uint32_t> frames;
    for (size_t w : g.data) {
        frames.insert(TsOf(wire[w]));
    }
    ASSERT_GE(frames.size(), 2u) << "the group spans " << frames.size() << " frame(s), " << g.data.size() << " data";
    std::vector<size_t> members(g.data.begin(), g.data.end());
    members.insert(members.end(), g.checks.begin(), g.checks.end());
    std::vector<std::set<size_t>> patterns = {{}};
    if (members.size() <= 15) {
        for (uint32_t m = 1; m < (1u << members.size()); ++m) {
            std::set<size_t> d;
            for (size_t b = 0; b < members.size(); ++b) {
                if ((m >> b) & 1u) {
                    d.insert(members[b]);
                }
            }
            patterns.push_back(d);
        }
    } else {
        for (size_t a = 0; a < members.size(); ++a) {
            for (size_t b = a; b < members.size(); ++b) {
                patterns.push_back({members[a], members[b]});
                patterns.push_back(std::set<size_t>(members.begin() + static_cast<long>(a),
                                                    members.begin() + static_cast<long>(b) + 1));
            }
        }
    }
    const std::vector<std::pair<size_t, Pkt>> dataKeys = DataKeys(g, wire, VIDEC_PTL_H264);
    unsigned wrongTs = 0;
    unsigned wrongMarker = 0;
    unsigned guessed = 0;
    std::string first;
    for (const auto &drop : patterns) {
        const DecodeResult r = Decode(DecParams(VIDEC_PTL_H264), wire, drop);
        // With a data packet of the group lost for good, a rebuilt one next to it may belong to
        // either frame that loss may have ended: its time is a guess, counted, not judged.
        std::vector<const Pkt *> lostKeys;
        for (const auto &[w, dataKey] : dataKeys) {
            if (drop.count(w) != 0) {
                lostKeys.push_back(&dataKey);
            }
        }
        size_t lostData = 0;
        for (size_t w : g.data) {
            lostData += drop.count(w);
        }
        // Each delivered packet's key, made once: a key is a copy of the packet's payload.
        std::vector<Pkt> keys;
        keys.reserve(r.out.size());
        for (const Delivered &d : r.out) {
            keys.push_back(Key(d.bytes, VIDEC_PTL_H264));
        }
        size_t rebuiltHere = 0;
        for (const Pkt &key : keys) {
            for (const Pkt *dataKey : lostKeys) {
                rebuiltHere += *dataKey == key;
            }
        }
        if (rebuiltHere != lostData) {
            for (size_t i = 0; i < r.out.size(); ++i) {
                const auto it = sent.find(keys[i]);
                guessed += it != sent.end() && TsOf(r.out[i].bytes) != it->second.first ? 1 : 0;
            }
            continue;
        }
        for (const Delivered &d : r.out) {
            const auto it = sent.find(keys[static_cast<size_t>(&d - r.out.data())]);
            ASSERT_NE(it, sent.end()) << "a delivered packet is none of the input";
            const bool ts = TsOf(d.bytes) != it->second.first;
            const bool marker = MarkerOf(d.bytes) != it->second.second;
            wrongTs += ts ? 1 : 0;
            wrongMarker += marker ? 1 : 0;
            if ((ts || marker) && first.empty()) {
                first = std::to_string(drop.size()) + " lost:";
                for (size_t x : drop) {
                    first += " " + std::to_string(x);
                }
                first += ts ? "; timestamp " + std::to_string(TsOf(d.bytes)) + " instead of " +
                                  std::to_string(it->second.first)
                            : "; marker " + std::to_string(MarkerOf(d.bytes)) + " instead of " +
                                  std::to_string(it->second.second) + " at timestamp " +
                                  std::to_string(it->second.first) + ", the " +
                                  std::to_string(&d - r.out.data()) + "th delivered";
            }
        }
    }
    std::printf("%s: %u packets of patterns with a loss nothing rebuilt carry a guessed time that is not theirs\n",
                c.name, guessed);
    EXPECT_EQ(wrongTs, 0u) << patterns.size() << " patterns; first " << first;
    EXPECT_EQ(wrongMarker, 0u) << patterns.size() << " patterns; first " << first;
}

INSTANTIATE_TEST_SUITE_P(Schemes, MultiFrameTs, ::testing::ValuesIn(kMultiConfigs),
                         [](const ::testing::TestParamInfo<MultiConfig> &i) { return std::string(i.param.name); });

} // namespace rebuilt_ts
} // namespace videctest
