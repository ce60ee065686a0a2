// The SEC6 wire format: golden vectors of data blocks and check packets, the parse of what was
// built, and tshark reading check packets as SEI NAL units.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "pcap_writer.h"
#include "sec6/sec6_format.h"
#include "sec6_every_level.h"
#include "vyra_test_command.h"
#include "vyra_test_temp_dir.h"

namespace sec6 {
namespace {

using Pkt = std::vector<uint8_t>;

Pkt Rtp(uint16_t seq, uint32_t ts, bool marker, uint8_t cc, uint16_t extWords, const Pkt &payload)
{
    Pkt p = {static_cast<uint8_t>(0x80 | (extWords ? 0x10 : 0) | cc), static_cast<uint8_t>(96 | (marker ? 0x80 : 0)),
             static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq), static_cast<uint8_t>(ts >> 24),
             static_cast<uint8_t>(ts >> 16), static_cast<uint8_t>(ts >> 8), static_cast<uint8_t>(ts),
             0x11, 0x22, 0x33, 0x44};
    p.resize(12 + 4u * cc, 0xCC);
    if (extWords) {
        p.insert(p.end(), {0xBE, 0xDE, static_cast<uint8_t>(extWords >> 8), static_cast<uint8_t>(extWords)});
        p.resize(p.size() + 4u * extWords, 0xEE);
    }
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

// RBSP to EBSP one byte at a time, the rule as it reads: 0 when the result passes cap.
size_t PlainEbsp(const Pkt &in, size_t cap, Pkt &out)
{
    out.clear();
    unsigned zeros = 0;
    for (uint8_t b : in) {
        if (zeros >= 2 && b <= 3) {
            if (out.size() >= cap) {
                return 0;
            }
            out.push_back(0x03);
            zeros = 0;
        }
        if (out.size() >= cap) {
            return 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out.size();
}

TEST(Sec6Format, DataBlocksCarryThePayloadAndTheTrailer)
{
    struct Case {
        const char *what;
        uint32_t payload, ts, base, index;
        bool marker;
        uint8_t cc;
        uint16_t ext;
        uint32_t offset;
    };
    const Case cases[] = {
        {"100 bytes at the base", 100, 5000, 5000, 0, false, 0, 0, 0},
        {"300 bytes, marked", 300, 5090, 5000, 1, true, 0, 0, 90},
        {"one below the base", 200, 4999, 5000, 2, false, 0, 0, 0xFFFFFFFEu},
        {"CSRCs and an extension stay out of the block", 200, 6000, 5000, 3, false, 2, 1, 1000},
        {"the largest that fits", 1483, 1, 0, 23, true, 0, 0, 1},
    };
    for (const Case &c : cases) {
        Pkt payload(c.payload);
        for (uint32_t i = 0; i < c.payload; ++i) {
            payload[i] = static_cast<uint8_t>(i * 7 + 1);
        }
        const Pkt p = Rtp(1, c.ts, c.marker, c.cc, c.ext, payload);
        std::vector<uint8_t> slot(kSec6Slot, 0xAB);
        const uint32_t len = Sec6BuildDataBlock(p.data(), static_cast<uint32_t>(p.size()), c.index, c.base, slot.data());
        if (p.size() + 5 > kSec6Slot) {
            EXPECT_EQ(len, 0u) << c.what;
            continue;
        }
        ASSERT_EQ(len, c.payload + 5) << c.what;
        EXPECT_TRUE(std::equal(payload.begin(), payload.end(), slot.begin())) << c.what;
        EXPECT_EQ(slot[c.payload], (c.index | (c.marker ? 0x80 : 0))) << c.what;
        const uint32_t off = (uint32_t(slot[c.payload + 1]) << 24) | (uint32_t(slot[c.payload + 2]) << 16) |
                             (uint32_t(slot[c.payload + 3]) << 8) | slot[c.payload + 4];
        EXPECT_EQ(off, c.offset) << c.what;
        EXPECT_EQ(std::count(slot.begin() + len, slot.end(), 0), static_cast<long>(kSec6Slot - len)) << c.what;
    }
    // A 1498-byte packet leaves no room for its trailer.
    std::vector<uint8_t> slot(kSec6Slot);
    const Pkt big = Rtp(1, 0, false, 0, 0, Pkt(1486, 1));
    EXPECT_EQ(Sec6BuildDataBlock(big.data(), static_cast<uint32_t>(big.size()), 0, 0, slot.data()), 0u);
    // The parity length of a group of 100/300/200 after a group of 1000 with W = 2.
    const uint32_t groups[] = {305, 1005};
    EXPECT_EQ(Sec6CheckLength(groups, 2), 1005u);
    const uint32_t empty[] = {0, 0};
    EXPECT_EQ(Sec6CheckLength(empty, 2), 1500u);
}

TEST(Sec6Format, CheckPacketsBuildAndParseByteExact)
{
    const Pkt last = Rtp(77, 9000, true, 2, 1, Pkt(50, 1));
    struct Case {
        bool h265;
        uint32_t c;
        Pkt prefix; // the first bytes of the NAL unit
    };
    for (const Case &k : {Case{false, 1005, {0x06, 175, 0xFF, 0xFF, 0xFF, 0xFB}},
                          Case{true, 100, {0x4E, 0x00, 0xB0, 111}}, Case{false, 0, {0x06, 175, 11}}}) {
        std::vector<uint8_t> parity(k.c);
        for (uint32_t i = 0; i < k.c; ++i) {
            parity[i] = static_cast<uint8_t>(i % 251 + 4); // no zero runs: no insertions
        }
        Sec6CheckFields f{3, 1, 4, 2, 0, 0, 0xBEEF, 3};
        std::vector<uint8_t> out(1600);
        const size_t n = Sec6BuildCheckPacket(last.data(), 78, k.h265, parity.data(), k.c, f, out.data(), out.size());
        const size_t prefix = k.prefix.size();
        // The record's zero counts before its 1 take one emulation byte.
        ASSERT_EQ(n, 12 + prefix + k.c + 11 + 1 + 1) << k.c;
        EXPECT_EQ(out[0], 0x80); // no CSRCs, no extension
        EXPECT_EQ(out[1], 96);   // marker cleared
        EXPECT_EQ(out[2], 0);
        EXPECT_EQ(out[3], 78);
        EXPECT_EQ(Pkt(out.begin() + 4, out.begin() + 12), Pkt(last.begin() + 4, last.begin() + 12));
        EXPECT_EQ(Pkt(out.begin() + 12, out.begin() + 12 + prefix), k.prefix);
        const size_t x = 12 + prefix + k.c;
        EXPECT_EQ(Pkt(out.begin() + x, out.begin() + n), (Pkt{0x01, 0x30, 4, 2, 0, 0, 3, 1, 0, 0xBE, 0xEF, 3, 0x80}));
        std::vector<uint8_t> rbsp(n);
        Sec6CheckView v{};
        ASSERT_TRUE(Sec6ParseCheckPacket(out.data(), static_cast<uint32_t>(n), k.h265, rbsp.data(), &v));
        EXPECT_EQ(v.parityLen, k.c);
        EXPECT_TRUE(std::equal(parity.begin(), parity.end(), rbsp.begin() + v.parityOffset));
        EXPECT_EQ(v.fields.window, 3u);
        EXPECT_EQ(v.fields.groupNo, 1u);
        EXPECT_EQ(v.fields.chkNum, 4u);
        EXPECT_EQ(v.fields.index, 2u);
        EXPECT_EQ(v.fields.lenParity, 0xBEEF);
        EXPECT_EQ(v.fields.dataCount, 3u);
        EXPECT_FALSE(Sec6ParseCheckPacket(out.data(), static_cast<uint32_t>(n), !k.h265, rbsp.data(), &v));
        EXPECT_FALSE(Sec6ParseCheckPacket(out.data(), static_cast<uint32_t>(n - 1), k.h265, rbsp.data(), &v));
    }
}

TEST(Sec6Format, EmulationPreventionBothWays)
{
    struct Case {
        Pkt rbsp, ebsp;
    };
    const Case cases[] = {
        {{0x00, 0x00, 0x02}, {0x00, 0x00, 0x03, 0x02}},
        {{0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x03, 0x00, 0x00}},
        {{0x00, 0x00, 0x04}, {0x00, 0x00, 0x04}},
        {{0x00, 0x00, 0x03, 0x00, 0x00, 0x01}, {0x00, 0x00, 0x03, 0x03, 0x00, 0x00, 0x03, 0x01}},
        {{0x01, 0x00, 0x01}, {0x01, 0x00, 0x01}},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> out(16);
        const size_t n = Sec6RbspToEbsp(c.rbsp.data(), c.rbsp.size(), out.data(), out.size());
        EXPECT_EQ(Pkt(out.begin(), out.begin() + n), c.ebsp);
        std::vector<uint8_t> back(16);
        const size_t m = Sec6EbspToRbsp(c.ebsp.data(), c.ebsp.size(), back.data());
        EXPECT_EQ(Pkt(back.begin(), back.begin() + m), c.rbsp);
    }
    // No room for the insertions: refused rather than cut.
    const Pkt zeros(1500, 0);
    std::vector<uint8_t> out(1500);
    EXPECT_EQ(Sec6RbspToEbsp(zeros.data(), zeros.size(), out.data(), out.size()), 0u);
}

// The escape pass that copies the stretches between pairs of zero bytes as blocks gives the bytes of the plain
// byte loop, and refuses exactly when they do not fit: runs of every length, zeros and small
// bytes in bursts, capacities from 0 to past the result.
TEST(Sec6Format, EmulationPreventionEqualsTheByteLoopAtEveryCapacity)
{
    const auto plain = PlainEbsp;
    std::mt19937 rng(0xeb5);
    for (int t = 0; t < 300; ++t) {
        Pkt in(rng() % 80);
        for (auto &b : in) {
            const unsigned r = rng() % 8;
            b = static_cast<uint8_t>(r < 3 ? 0 : r < 5 ? rng() % 4 : rng());
        }
        Pkt want;
        const size_t full = plain(in, 1u << 20, want);
        for (size_t cap = 0; cap <= full + 2; ++cap) {
            Pkt ref;
            const size_t r = plain(in, cap, ref);
            std::vector<uint8_t> got(cap + 8, 0xEE);
            const size_t n = Sec6RbspToEbsp(in.data(), in.size(), got.data(), cap);
            ASSERT_EQ(n, r) << "case " << t << " cap " << cap;
            if (n != 0) {
                ASSERT_EQ(Pkt(got.begin(), got.begin() + n), ref) << "case " << t << " cap " << cap;
            }
            for (size_t k = cap; k < got.size(); ++k) {
                ASSERT_EQ(got[k], 0xEE) << "written past the capacity: case " << t << " cap " << cap;
            }
        }
    }
}

// A check packet built around a parity already in its buffer (as the encoder computes it there),
// and one built from a parity elsewhere, are the unit assembled and converted byte by byte:
// parities without zero pairs, with a few (as the trailer's timestamp bytes give every check
// packet), with more insertions than are tracked, and with so many that the packet passes 1500
// bytes; capacities around the exact fit; at every vector level the search for zero pairs
// has. The buffer's earlier bytes never show through, and nothing past the capacity is written.
TEST(Sec6Format, CheckPacketsBuiltInTheirBufferAreTheUnitConvertedByteByByte)
{
    std::mt19937 rng(0xc4c);
    const Pkt last = Rtp(501, 123456, true, 3, 2, Pkt(20, 7));
    const Pkt stale = [&] {
        Pkt v(4096);
        for (auto &b : v) {
            b = static_cast<uint8_t>(rng());
        }
        return v;
    }();
    // The share of parity bytes that are zero: none, sparse pairs, dense runs.
    const unsigned zeroEvery[] = {0, 97, 7, 2};
    EveryLevel every;
    for (int t = 0; t < 240 * static_cast<int>(every.levels().size()); ++t) {
        const GfSimd level = every.levels()[static_cast<size_t>(t) / 240];
        GfSimdUse(level);
        SCOPED_TRACE(testing::Message() << "level " << static_cast<int>(level));
        const bool h265 = t % 2 == 1;
        const uint32_t c = t % 7 == 0 ? 1500u : t % 11 == 0 ? 0u : static_cast<uint32_t>(rng() % 1501);
        const unsigned every = zeroEvery[(t / 2) % 4];
        Pkt parity(c);
        for (auto &b : parity) {
            b = static_cast<uint8_t>(every != 0 && rng() % every == 0 ? 0 : rng() % 3 == 0 ? rng() % 4 : rng());
        }
        if (c > 8 && every == 97) {
            parity[c - 4] = parity[c - 3] = 0; // the timestamp offset's top bytes
        }
        const Sec6CheckFields f{3, static_cast<uint32_t>(rng() % 4096), 8, static_cast<uint32_t>(t % 8),
                                static_cast<uint32_t>(rng() % 25), 8, static_cast<uint16_t>(rng()), 16};
        // The unit as the format gives it, then its EBSP form.
        Pkt unit = h265 ? Pkt{0x4E, 0x00, 176} : Pkt{0x06, 175};
        uint32_t size = c + 11;
        for (; size >= 255; size -= 255) {
            unit.push_back(0xFF);
        }
        unit.push_back(static_cast<uint8_t>(size));
        const size_t at = 12 + unit.size();
        unit.insert(unit.end(), parity.begin(), parity.end());
        const uint32_t word = (3u << 12) | f.groupNo;
        unit.insert(unit.end(), {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8), 8,
                                 static_cast<uint8_t>(f.index), static_cast<uint8_t>(f.prevData), 8, 1, 0,
                                 static_cast<uint8_t>(f.lenParity >> 8), static_cast<uint8_t>(f.lenParity), 16, 0x80});
        Pkt ebsp;
        PlainEbsp(unit, 1u << 20, ebsp);
        ASSERT_EQ(Sec6CheckParityOffset(h265, c), at);
        for (const size_t cap : {size_t{1600}, 12 + unit.size(), 12 + unit.size() - 1, 12 + ebsp.size(),
                                 12 + ebsp.size() - 1}) {
            // Too short for the unit or its EBSP form, or an EBSP form past 1500 bytes: refused.
            const bool fits = cap >= 12 + ebsp.size() && (ebsp.size() == unit.size() || ebsp.size() <= 1500);
            const size_t want = fits ? 12 + ebsp.size() : 0;
            for (const bool inPlace : {true, false}) {
                Pkt out(stale.begin(), stale.begin() + static_cast<long>(cap + 64));
                size_t n = 0;
                if (inPlace) {
                    if (cap < at + c) {
                        continue;
                    }
                    std::copy(parity.begin(), parity.end(), out.begin() + static_cast<long>(at));
                    n = Sec6FinishCheckPacket(last.data(), 900, h265, c, f, out.data(), cap);
                } else {
                    n = Sec6BuildCheckPacket(last.data(), 900, h265, parity.data(), c, f, out.data(), cap);
                }
                ASSERT_EQ(n, want) << "case " << t << " c " << c << " cap " << cap << " in place " << inPlace;
                if (n != 0) {
                    EXPECT_EQ(Pkt(out.begin() + 12, out.begin() + static_cast<long>(n)), ebsp) << "case " << t;
                    EXPECT_EQ(out[0], 0x80);
                    EXPECT_EQ(out[1], 96);
                    EXPECT_EQ((out[2] << 8) | out[3], 900);
                    EXPECT_TRUE(std::equal(last.begin() + 4, last.begin() + 12, out.begin() + 4));
                }
                EXPECT_TRUE(std::equal(out.begin() + static_cast<long>(cap), out.end(),
                                       stale.begin() + static_cast<long>(cap)))
                    << "written past the capacity: case " << t << " cap " << cap;
            }
        }
        // Where the conversion puts its bytes, counted up to a bound.
        std::vector<uint16_t> points(unit.size() + 1);
        const size_t count = Sec6EmulationPoints(unit.data(), unit.size(), points.data(), points.size());
        ASSERT_EQ(count, ebsp.size() - unit.size()) << "case " << t;
        Pkt applied;
        for (size_t i = 0, j = 0; i < unit.size(); ++i) {
            if (j < count && points[j] == i) {
                applied.push_back(0x03);
                ++j;
            }
            applied.push_back(unit[i]);
        }
        EXPECT_EQ(applied, ebsp) << "case " << t;
        if (count > 0) {
            EXPECT_EQ(Sec6EmulationPoints(unit.data(), unit.size(), points.data(), count - 1), count) << "case " << t;
        }
    }
}

TEST(Sec6Format, TsharkReadsCheckPacketsAsSei)
{
    if (!vyra::test::HaveCommand("tshark")) {
        GTEST_SKIP() << "tshark missing (scripts/deps.txt)";
    }
    vyra::test::TempDir dir("sec6tshark");
    constexpr uint16_t kPort = 40002;
    for (bool h265 : {false, true}) {
        mptest::PcapWriter pcap;
        const Pkt last = Rtp(10, 3000, true, 0, 0, Pkt(40, 0x41));
        std::string want;
        for (uint32_t i = 0; i < 4; ++i) {
            std::vector<uint8_t> parity(300 + 200 * i, 0);
            for (size_t b = 0; b < parity.size(); b += 7) {
                parity[b] = static_cast<uint8_t>(b); // zero runs: insertions happen
            }
            Sec6CheckFields f{3, 4095, 4, i, 24, 8, 0x0102, 24};
            std::vector<uint8_t> out(1600);
            const size_t n = Sec6BuildCheckPacket(last.data(), static_cast<uint16_t>(11 + i), h265, parity.data(),
                                                  static_cast<uint32_t>(parity.size()), f, out.data(), out.size());
            ASSERT_GT(n, 0u);
            pcap.Add(kPort, out.data(), n);
            want += std::string(h265 ? "39|176|" : "6|175|") + std::to_string(11 + i) + ";";
        }
        const std::string file = dir.path() + "/sec6.pcap";
        ASSERT_TRUE(pcap.Write(file));
        const std::string codec = h265 ? "h265" : "h264";
        const std::string base =
            "tshark -n -r " + file + " -d udp.port==" + std::to_string(kPort) + ",rtp -d rtp.pt==96," + codec;
        EXPECT_TRUE(vyra::test::OutputLines(base + " -Y _ws.malformed 2>/dev/null").empty()) << codec;
        std::string got;
        for (const std::string &l : vyra::test::OutputLines(
                 base + " -T fields -E separator='|' -e " + codec + (h265 ? ".nal_unit_type" : ".nal_unit_hdr") +
                 " -e " + codec + ".payloadtype -e rtp.seq 2>/dev/null")) {
            got += l + ";";
        }
        EXPECT_EQ(got, want) << codec;
    }
}

} // namespace
} // namespace sec6
