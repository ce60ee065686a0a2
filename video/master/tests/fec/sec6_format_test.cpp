// The SEC6 wire format: golden vectors of data blocks and check packets, the parse of what was
// built, and tshark reading check packets as SEI NAL units.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "pcap_writer.h"
#include "sec6/sec6_format.h"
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
    auto plain = [](const Pkt &in, size_t cap, Pkt &out) -> size_t {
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
    };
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
