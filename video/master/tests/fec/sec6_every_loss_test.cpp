// The SEC6 decoder never withholds what it received: our encoder's output for every shipped
// group shape (the SEC6 rows of the FEC control's tables) through every loss pattern of one
// group (every subset for k 10 c 4 and groups of up to 12 packets, every pattern of up to two
// losses and every burst for larger ones), and every data packet that arrived must reach the depacketiser
// once and in the sender's order, whether or not its group could be repaired.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "jbxv_secctrl_par.h"
#include "sec6/sec6_dec_adapt.h"
#include "sec6/sec6_enc_adapt.h"
#include "sec6/sec6_format.h"

namespace sec6every {

using Pkt = std::vector<uint8_t>;

void Quiet(const char *, ...) {}

// The buffers of both ends: each handed out once and taken back once.
struct Ledger {
    std::set<uint8_t *> live;
    std::vector<Pkt> encOut;
    std::vector<Pkt> decOut;
    unsigned faults = 0;
};
Ledger g_l;

uint8_t *NewBuf(const uint8_t *src, size_t len)
{
    // Zeroed by memset: the value-initialisation's byte loop with its checks in unoptimised
    // code cost more than the loss patterns' decoding.
    auto *b = new uint8_t[2048];
    std::memset(b, 0, 2048);
    if (src != nullptr) {
        std::memcpy(b, src, len);
    }
    g_l.live.insert(b);
    return b;
}

void Drop(uint8_t *b)
{
    g_l.faults += g_l.live.erase(b) == 1 ? 0 : 1;
    delete[] b;
}

int32_t EncGet(uint32_t, uint8_t **buf, uint32_t *size)
{
    *buf = NewBuf(nullptr, 0);
    *size = 2048;
    return 0;
}
int32_t EncSnd(uint32_t, uint8_t *buf, uint32_t len)
{
    if (len != 0) {
        g_l.encOut.emplace_back(buf, buf + len);
    }
    Drop(buf);
    return 0;
}
int32_t DecGet(uint32_t, uint8_t **buf, uint32_t *len)
{
    *buf = NewBuf(nullptr, 0);
    *len = 2048;
    return 0;
}
int32_t DecRet(uint32_t, uint8_t *buf, uint32_t)
{
    Drop(buf);
    return 0;
}
int32_t DecSend(uint32_t, uint8_t *buf, uint32_t len, uint32_t)
{
    g_l.decOut.emplace_back(buf, buf + len);
    Drop(buf);
    return 0;
}

struct Shape {
    uint32_t data;
    uint32_t chk;
    bool operator<(const Shape &o) const { return std::tie(data, chk) < std::tie(o.data, o.chk); }
};

// k 10 c 4 and every (data, check) pair of the SEC6 rows the FEC control ships.
std::vector<Shape> Shapes()
{
    std::set<Shape> out{{10, 4}};
    for (uint32_t level = 2; level <= 6; ++level) {
        uint32_t l = level;
        const JbxvSecDynRow *rows = nullptr;
        uint32_t num = 0;
        (void)JBXVSecGet6DynamicEncPar(2000000, &l, &rows, &num);
        for (uint32_t i = 0; i < num; ++i) {
            out.insert(Shape{rows[i].dataNum, rows[i].chkNum});
        }
    }
    return std::vector<Shape>(out.begin(), out.end());
}

Pkt Rtp(uint16_t seq, uint32_t ts, bool marker, uint8_t nal, size_t len, uint32_t seed)
{
    Pkt p(len);
    p[0] = 0x80;
    p[1] = static_cast<uint8_t>(96 | (marker ? 0x80 : 0));
    p[2] = static_cast<uint8_t>(seq >> 8);
    p[3] = static_cast<uint8_t>(seq);
    p[4] = static_cast<uint8_t>(ts >> 24);
    p[5] = static_cast<uint8_t>(ts >> 16);
    p[6] = static_cast<uint8_t>(ts >> 8);
    p[7] = static_cast<uint8_t>(ts);
    p[8] = 0x12;
    p[9] = 0x34;
    p[10] = 0x56;
    p[11] = 0x78;
    p[12] = nal;
    uint32_t x = seed * 2654435761u + 1u;
    for (size_t i = 13; i < len; ++i) {
        x = x * 1103515245u + 12345u;
        p[i] = static_cast<uint8_t>(x >> 16);
    }
    return p;
}

// An I picture (SPS, PPS and slices) and then P pictures, `perFrame` slices each.
std::vector<Pkt> Stream(unsigned frames, unsigned perFrame)
{
    std::vector<Pkt> in;
    uint16_t seq = 3000;
    in.push_back(Rtp(seq++, 1000, false, 0x67, 20, 1));
    in.push_back(Rtp(seq++, 1000, false, 0x68, 16, 2));
    for (unsigned f = 0; f < frames; ++f) {
        for (unsigned i = 0; i < perFrame; ++i) {
            const uint32_t seed = f * 100 + i + 3;
            in.push_back(Rtp(seq++, 1000 + 3000 * f, i + 1 == perFrame, f == 0 ? 0x65 : 0x41,
                             80 + (seed * 37) % 700, seed));
        }
    }
    return in;
}

bool IsCheck(const Pkt &p)
{
    std::vector<uint8_t> rbsp(p.size());
    sec6::Sec6CheckView v{};
    return sec6::Sec6ParseCheckPacket(p.data(), static_cast<uint32_t>(p.size()), false, rbsp.data(), &v);
}

std::vector<Pkt> Encode(const std::vector<Pkt> &in, const Shape &s)
{
    g_l.encOut.clear();
    sec6::JbxvSec6EncAdapt enc;
    sec6::TagSec6EncInitialParam ip{3, 3, 1u, Quiet};
    EXPECT_EQ(enc.InitSec6Enc(&ip), 0u);
    EXPECT_EQ(enc.SetRtpBufFunc(EncGet, EncSnd), 0u);
    sec6::TagSec6EncControlParam cp{};
    cp.isOpenFlag = 1;
    cp.multiFrm = 1;
    for (uint32_t k = 0; k < 6; ++k) {
        cp.dataNum[k] = s.data;
        cp.chkNum[k] = s.chk;
        cp.cutLen[k] = 1400;
    }
    EXPECT_EQ(enc.SetSec6Param(&cp), 0u);
    for (const Pkt &p : in) {
        (void)enc.DoSec6Enc(NewBuf(p.data(), p.size()), static_cast<uint32_t>(p.size()), 5);
    }
    enc.DeleteSec6Enc();
    return g_l.encOut;
}

// Orders packets as if their sequence numbers (bytes 2 and 3) were zero: the decoder renumbers
// what it delivers, so a delivered packet is found among the sender's by everything else. Compared
// in place: a copy of each delivered packet per loss pattern moved its bytes one at a time under
// the sanitizer.
struct NoSeqLess {
    bool operator()(const Pkt &a, const Pkt &b) const
    {
        const size_t head = std::min<size_t>(4, std::min(a.size(), b.size()));
        for (size_t i = 0; i < head; ++i) {
            const uint8_t x = i == 2 || i == 3 ? 0 : a[i];
            const uint8_t y = i == 2 || i == 3 ? 0 : b[i];
            if (x != y) {
                return x < y;
            }
        }
        if (a.size() <= 4 || b.size() <= 4) {
            return a.size() < b.size();
        }
        const size_t n = std::min(a.size(), b.size()) - 4;
        const int c = std::memcmp(a.data() + 4, b.data() + 4, n);
        return c != 0 ? c < 0 : a.size() < b.size();
    }
};
using WireIndex = std::map<Pkt, size_t, NoSeqLess>;

// Feeds `wire` less `drop` through a decoder, closes it, and reports the first received data
// packet that was not delivered once and in order.
std::string RunPattern(const std::vector<Pkt> &wire, const std::set<size_t> &drop, const WireIndex &index,
                const std::vector<bool> &isCheck, bool announced = true)
{
    g_l.decOut.clear();
    {
        sec6::JbxvSec6DecAdapt dec;
        sec6::TagSec6DecCallBackFuncs cb{DecGet, DecRet, DecSend, Quiet};
        EXPECT_EQ(dec.Sec6SetRtpBufFunc(&cb), 0u);
        sec6::JbxvSec6DecAdaptParams p{};
        p.sec7.WS = 3;
        p.sec7.RS = 8;
        p.sec7.MAXRC = 24;
        p.sec7.MAXOC = 24;
        p.chanNo = 12;
        p.protocol = 2;
        EXPECT_EQ(dec.Sec6DecChannelInit(&p), 0u);
        if (announced) {
            dec.Sec6SetPreSendRealSeq(static_cast<uint16_t>((wire.front()[2] << 8) | wire.front()[3]));
        }
        for (size_t i = 0; i < wire.size(); ++i) {
            if (drop.count(i) == 0) {
                (void)dec.Sec6RtpPackRecover(NewBuf(wire[i].data(), wire[i].size()),
                                             static_cast<uint32_t>(wire[i].size()));
            }
        }
        (void)dec.Sec6DecSetOpenFlag(0);
        EXPECT_EQ(dec.Sec6DecChannelDelete(), 0u);
    }
    // A count per wire packet (each delivered one is found on the wire): a map's node per
    // delivered packet of every pattern cost more under the sanitizer than the decoding.
    std::vector<unsigned> times(wire.size());
    long prev = -1;
    for (const Pkt &d : g_l.decOut) {
        const auto it = index.find(d);
        if (it == index.end()) {
            return "a delivered packet is none of the sender's";
        }
        if (static_cast<long>(it->second) <= prev) {
            return "wire packet " + std::to_string(it->second) + " out of order or twice";
        }
        prev = static_cast<long>(it->second);
        ++times[it->second];
    }
    for (size_t i = 0; i < wire.size(); ++i) {
        if (!isCheck[i] && drop.count(i) == 0 && times[i] != 1) {
            return "received data packet (wire " + std::to_string(i) + ") not delivered";
        }
    }
    return "";
}

class Sec6EveryLoss : public ::testing::TestWithParam<Shape> {};

TEST_P(Sec6EveryLoss, EveryReceivedDataPacketIsDeliveredOnceInOrder)
{
    {
        const Shape s = GetParam();
        const std::vector<Pkt> in = Stream(6, s.data);
        const std::vector<Pkt> wire = Encode(in, s);
        std::vector<bool> isCheck(wire.size());
        WireIndex index;
        std::vector<std::vector<size_t>> groups;
        bool lastCheck = true;
        for (size_t i = 0; i < wire.size(); ++i) {
            isCheck[i] = IsCheck(wire[i]);
            if (!isCheck[i]) {
                index[wire[i]] = i;
                if (lastCheck) {
                    groups.emplace_back();
                }
            }
            if (!groups.empty()) {
                groups.back().push_back(i);
            }
            lastCheck = isCheck[i];
        }
        const std::string shape = "data " + std::to_string(s.data) + " check " + std::to_string(s.chk);
        ASSERT_GE(groups.size(), 5u) << shape;
        // A group of P pictures: the ones before and after it are whole.
        const std::vector<size_t> &g = groups[2];
        std::vector<std::set<size_t>> patterns;
        // Exhaustive for k 10 c 4 (and smaller groups); beyond, every pattern of up to two losses and
        // every burst.
        if (g.size() <= 12 || (s.data == 10 && s.chk == 4)) {
            for (uint32_t m = 1; m < (1u << g.size()); ++m) {
                std::set<size_t> d;
                for (size_t b = 0; b < g.size(); ++b) {
                    if ((m >> b) & 1u) {
                        d.insert(g[b]);
                    }
                }
                patterns.push_back(d);
            }
        } else {
            for (size_t a = 0; a < g.size(); ++a) {
                for (size_t b = a; b < g.size(); ++b) {
                    patterns.push_back({g[a], g[b]});
                    std::set<size_t> burst(g.begin() + static_cast<long>(a), g.begin() + static_cast<long>(b) + 1);
                    patterns.push_back(burst);
                }
            }
        }
        unsigned failed = 0;
        std::string first;
        for (const auto &d : patterns) {
            const size_t liveBefore = g_l.live.size();
            std::string why = RunPattern(wire, d, index, isCheck);
            if (why.empty() && g_l.live.size() != liveBefore) {
                why = "buffers never came back";
            }
            if (!why.empty() && failed++ == 0) {
                first = why + ", lost:";
                for (size_t x : d) {
                    first += " " + std::to_string(x);
                }
            }
        }
        EXPECT_EQ(failed, 0u) << shape << ": " << failed << " of " << patterns.size() << " patterns; first: " << first;
        EXPECT_TRUE(g_l.live.empty()) << shape;
        EXPECT_EQ(g_l.faults, 0u) << shape;
    }
}


// The wire renumbered from first on: every number moves by the same step (a group's check
// packets place it by offsets, so the groups stay whole).
std::vector<Pkt> RenumberedFrom(std::vector<Pkt> wire, uint16_t first)
{
    const auto was = static_cast<uint16_t>((wire.front()[2] << 8) | wire.front()[3]);
    for (Pkt &p : wire) {
        const auto seq = static_cast<uint16_t>(((p[2] << 8) | p[3]) - was + first);
        p[2] = static_cast<uint8_t>(seq >> 8);
        p[3] = static_cast<uint8_t>(seq);
    }
    return wire;
}

// Where the stream's numbering starts must not matter: from 64 starting numbers, among them
// those whose first ring position is the ring's last (100 and 200 modulo 256), and one whose
// stream crosses the 16-bit wrap in its first group, every data packet received is delivered
// once and in order: told the first number beforehand without loss, and not told it without loss
// and with every single loss of the first group.
TEST_P(Sec6EveryLoss, EveryStartingNumberDeliversInOrder)
{
    const Shape s = GetParam();
    const std::vector<Pkt> sent = Encode(Stream(3, s.data), s);
    std::vector<uint16_t> starts = {100, 200, 356, 65480, 65533, 0, 1, 99, 101, 255, 256, 456, 65535, 65436};
    for (uint32_t k = 0; starts.size() < 64; ++k) {
        starts.push_back(static_cast<uint16_t>(k * 1021u + 7u));
    }
    const std::string shape = "data " + std::to_string(s.data) + " check " + std::to_string(s.chk);
    std::set<uint16_t> failedStarts;
    std::string first;
    for (uint16_t start : starts) {
        const std::vector<Pkt> wire = RenumberedFrom(sent, start);
        std::vector<bool> isCheck(wire.size());
        WireIndex index;
        size_t groupsSeen = 0;
        size_t reach = wire.size();
        for (size_t i = 0; i < wire.size(); ++i) {
            isCheck[i] = IsCheck(wire[i]);
            if (!isCheck[i]) {
                index[wire[i]] = i;
            } else if (i + 1 < wire.size() && !IsCheck(wire[i + 1]) && ++groupsSeen == 1) {
                reach = i + 1;
            }
        }
        std::vector<std::set<size_t>> patterns = {{}};
        for (size_t i = 0; i < reach; ++i) {
            patterns.push_back({i});
        }
        // The stream's first number told to the decoder beforehand, or not.
        for (const bool announced : {true, false}) {
            for (const auto &d : patterns) {
                if (announced && !d.empty()) {
                    continue;
                }
                const std::string why = RunPattern(wire, d, index, isCheck, announced);
                if (!why.empty() && failedStarts.insert(start).second && first.empty()) {
                    first = "from " + std::to_string(start) + (announced ? "" : " unannounced") + ": " + why +
                            (d.empty() ? ", no loss" : ", one lost");
                }
            }
        }
    }
    std::string failing;
    for (uint16_t f : failedStarts) {
        failing += " " + std::to_string(f);
    }
    EXPECT_TRUE(failedStarts.empty()) << shape << ": " << failedStarts.size() << " of " << starts.size()
                                      << " starting numbers fail:" << failing << "; first " << first;
    EXPECT_TRUE(g_l.live.empty()) << shape;
    EXPECT_EQ(g_l.faults, 0u) << shape;
}

INSTANTIATE_TEST_SUITE_P(Shipped, Sec6EveryLoss, ::testing::ValuesIn(Shapes()),
                         [](const ::testing::TestParamInfo<Shape> &i) {
                             return "k" + std::to_string(i.param.data) + "_c" + std::to_string(i.param.chk);
                         });

} // namespace sec6every
