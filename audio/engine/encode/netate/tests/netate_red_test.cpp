// RED packing, unpacking and the reorder queue's release.
#include <gtest/gtest.h>

#include "netate_test_util.h"

using namespace netate_test;

namespace {

// A sender on channel 0 and a receiver on channel 1 with equal parameters. Opus uses payload type
// 111 and RED uses 100, so the type byte tells a packed packet from a restored one.
struct RedPair {
    std::unique_ptr<Memory> send = MakeInstance(Side::Send, 0);
    std::unique_ptr<Memory> recv = MakeInstance(Side::Recv, 1);
    RedPair()
    {
        SetOpus(0, 48000, 24000, 960);
        SetOpus(1, 48000, 24000, 960);
        // Automatic control is off and the largest and smallest packet are both 960 samples, 20 ms
        // at 48 kHz, so the offsets expected from the sender are multiples of 960.
        JBX_NETATE_PARAMS p = Params(0, 24000, 7000, 120000, 960, 960, 0);
        EXPECT_EQ(JBX_NetATE_SetParams(send->inst, &p), 0);
        EXPECT_EQ(JBX_NetATE_SetParams(recv->inst, &p), 0);
        EXPECT_EQ(JBX_NetATE_SetRedPt(send->inst, 100), 0);
        EXPECT_EQ(JBX_NetATE_SetRedPt(recv->inst, 100), 0);
    }
};

// Packs one Opus packet in place. Timestamps advance by 960 per sequence number, so a block n
// packets back has offset 960 n. The buffer grows to 2000 bytes for the added blocks, while l
// takes the real length in and brings the packed one back, for example 112 in and 113 out.
std::vector<uint8_t> Pack(void *inst, uint16_t seq, size_t len = 100)
{
    auto p = Rtp(seq, 960u * seq, 0x1234, 111, len);
    p.resize(2000);
    int32_t l = static_cast<int32_t>(12 + len);
    EXPECT_EQ(JBX_NetATE_Send_PackRTP(inst, p.data(), &l, 1), 0);
    p.resize(static_cast<size_t>(l));
    return p;
}

TEST(NetAteRed, DepthTwoLayoutAfterTenPrimaryOnlyPackets)
{
    RedPair r;
    ASSERT_EQ(JBX_NetATE_SetRedDepth(r.send->inst, 2, 0), 0);
    for (uint16_t s = 1; s <= 10; ++s) {
        auto p = Pack(r.send->inst, s);
        ASSERT_EQ(p.size(), 12u + 1 + 100) << s;
        EXPECT_EQ(p[1] & 0x7F, 100);
        EXPECT_EQ(p[12], 111);
    }
    // Packet 11 is the first with history attached: 12 bytes of RTP header, two 4-byte block
    // headers, the one-byte primary header and three payloads of 100 bytes make 321.
    auto p = Pack(r.send->inst, 11);
    ASSERT_EQ(p.size(), 12u + 8 + 1 + 300);
    uint32_t h0 = uint32_t(p[12]) << 24 | p[13] << 16 | p[14] << 8 | p[15];
    uint32_t h1 = uint32_t(p[16]) << 24 | p[17] << 16 | p[18] << 8 | p[19];
    // A block header holds the follow bit, 7 bits of payload type, 14 bits of timestamp offset and
    // 10 bits of length. The older block comes first: packet 9 at 1920, then packet 10 at 960.
    EXPECT_EQ(h0, 0x80000000u | (111u << 24) | (1920u << 10) | 100u);
    EXPECT_EQ(h1, 0x80000000u | (111u << 24) | (960u << 10) | 100u);
    EXPECT_EQ(p[20], 111);
    auto src9 = Rtp(9, 960u * 9, 0x1234, 111, 100);
    EXPECT_TRUE(std::equal(src9.begin() + 12, src9.end(), p.begin() + 21));
}

TEST(NetAteRed, DelayBitsRideInTheOffsetField)
{
    RedPair r;
    ASSERT_EQ(JBX_NetATE_SetRedDepth(r.send->inst, 1, 2), 0);
    for (uint16_t s = 1; s <= 12; ++s) {
        Pack(r.send->inst, s);
    }
    auto p = Pack(r.send->inst, 13);
    // 2880 is 3 x 960 and fits in 12 bits, so the top two bits of the 14-bit offset field are free
    // for the delay. Delay 2 shifted by 22 sets bit 23 alone.
    uint32_t h0 = uint32_t(p[12]) << 24 | p[13] << 16 | p[14] << 8 | p[15];
    // One block from three packets back (depth 1 + delay 2), bit 23 set by the delay.
    EXPECT_EQ(h0, 0x80000000u | (111u << 24) | ((2880u << 10) | (2u << 22)) | 100u);
}

TEST(NetAteRed, ZeroSequenceWrapsBlocksTo65534And65535)
{
    RedPair r;
    // Two blocks built by hand at 48 kHz: offsets 1920 and 960.
    std::vector<uint8_t> p = Rtp(0, 100000, 0x1234, 100, 0);
    auto hdr = [&](uint32_t off, uint32_t len) {
        uint32_t h = 0x80000000u | (111u << 24) | (off << 10) | len;
        for (int i = 0; i < 4; ++i) {
            p.push_back(static_cast<uint8_t>(h >> (24 - 8 * i)));
        }
    };
    hdr(1920, 3);
    hdr(960, 3);
    p.push_back(111);
    // Both block headers claim three bytes; the primary header has no length field, so the primary
    // takes what remains, here two bytes.
    for (uint8_t b : {1, 1, 1, 2, 2, 2, 3, 3}) {
        p.push_back(b);
    }
    int32_t red = 0;
    ASSERT_EQ(JBX_NetATE_Recv_PutRTP(r.recv->inst, p.data(), int32_t(p.size()), g_now, 1, &red), 0);
    EXPECT_EQ(red, 2);
    std::vector<uint16_t> seqs;
    uint8_t out[2000];
    int32_t lf[2];
    // A call can succeed with nothing to deliver, so lf[1] is checked before out is read. The
    // offsets put the blocks two and one packets before sequence 0, which in 16 bits is 65534 and
    // 65535.
    for (int i = 0; i < 5; ++i) {
        g_now += 20;
        ASSERT_EQ(JBX_NetATE_Recv_GetRTP(r.recv->inst, out, lf), 0);
        if (lf[1] == 1) {
            seqs.push_back(static_cast<uint16_t>(out[2] << 8 | out[3]));
            EXPECT_EQ(out[1] & 0x7F, 111);
        }
    }
    EXPECT_EQ(seqs, (std::vector<uint16_t>{65534, 65535, 0}));
}

TEST(NetAteRed, BlockShorterThanAPacketTimeKeepsItsCountedNumber)
{
    RedPair r;
    // A first frame of 648 samples: its offset is below one packet time at 48 kHz.
    std::vector<uint8_t> p = Rtp(50, 100000, 0x1234, 100, 0);
    // 648 / 960 is 0 in whole packets, which would give the block the primary's own number, 50.
    // The expected 49 comes from its place before the primary instead.
    uint32_t h = 0x80000000u | (111u << 24) | (648u << 10) | 2u;
    for (int i = 0; i < 4; ++i) {
        p.push_back(static_cast<uint8_t>(h >> (24 - 8 * i)));
    }
    p.push_back(111);
    for (uint8_t b : {7, 7, 9, 9, 9}) {
        p.push_back(b);
    }
    ASSERT_EQ(JBX_NetATE_Recv_PutRTP(r.recv->inst, p.data(), int32_t(p.size()), g_now, 1, nullptr), 0);
    uint8_t out[2000];
    int32_t lf[2];
    std::vector<std::pair<uint16_t, size_t>> got;
    for (int i = 0; i < 3; ++i) {
        g_now += 20;
        ASSERT_EQ(JBX_NetATE_Recv_GetRTP(r.recv->inst, out, lf), 0);
        if (lf[1] == 1) {
            got.emplace_back(static_cast<uint16_t>(out[2] << 8 | out[3]), size_t(lf[0] - 12));
        }
    }
    EXPECT_EQ(got, (std::vector<std::pair<uint16_t, size_t>>{{49, 2}, {50, 3}}));
}

TEST(NetAteRed, RecoversLossesAndDropsCopiesOfReleasedPackets)
{
    RedPair r;
    ASSERT_EQ(JBX_NetATE_SetRedDepth(r.send->inst, 2, 0), 0);
    Relay relay;
    // A single loss, then a burst as long as the depth: packet 44 still carries both 42 and 43.
    // Three losses in a row would exceed what depth 2 can restore.
    relay.SetPlan(DropSet({30, 41, 42}));
    std::vector<uint16_t> out;
    uint8_t buf[2000];
    int32_t lf[2];
    for (uint16_t s = 1; s <= 60; ++s) {
        g_now += 20;
        auto p = Pack(r.send->inst, s);
        for (auto &d : relay.Pass(p.data(), p.size())) {
            ASSERT_EQ(JBX_NetATE_Recv_PutRTP(r.recv->inst, d.data(), int32_t(d.size()), g_now, 1, nullptr), 0);
        }
        while (JBX_NetATE_Recv_GetRTP(r.recv->inst, buf, lf) == 0 && lf[1] == 1) {
            out.push_back(static_cast<uint16_t>(buf[2] << 8 | buf[3]));
        }
    }
    // The last packets wait for the redundancy the statistics now expect.
    for (int tick = 0; tick < 5; ++tick) {
        g_now += 20;
        while (JBX_NetATE_Recv_GetRTP(r.recv->inst, buf, lf) == 0 && lf[1] == 1) {
            out.push_back(static_cast<uint16_t>(buf[2] << 8 | buf[3]));
        }
    }
    std::vector<uint16_t> want;
    for (uint16_t s = 1; s <= 60; ++s) {
        want.push_back(s);
    }
    // Packet 31 (index 30) and 42, 43 are restored from the blocks of the following packets;
    // every redundant copy of a packet already released is dropped.
    std::string seen;
    for (uint16_t s : out) {
        seen += std::to_string(s) + " ";
    }
    EXPECT_EQ(out, want) << seen;
    JBX_NETATE_DEC_STATUS st{};
    JBX_NetATE_GetDecStatus(r.recv->inst, &st);
    EXPECT_EQ(st.iTotalRecoveryNum, 3);
}

TEST(NetAteRed, GapWaitsAtMostFortyMsWithTwoValidBlocks)
{
    RedPair r;
    // Puts one RED packet whose blocks hold two bytes each, oldest first: two blocks get offsets
    // 1920 and 960. With none, only the primary header and its two bytes remain.
    auto put = [&](uint16_t seq, int blocks) {
        std::vector<uint8_t> p = Rtp(seq, 960u * seq, 0x1234, 100, 0);
        for (int b = blocks; b >= 1; --b) {
            uint32_t h = 0x80000000u | (111u << 24) | ((960u * b) << 10) | 2u;
            for (int i = 0; i < 4; ++i) {
                p.push_back(static_cast<uint8_t>(h >> (24 - 8 * i)));
            }
        }
        p.push_back(111);
        for (int i = 0; i < 2 * blocks + 2; ++i) {
            p.push_back(0x11);
        }
        ASSERT_EQ(JBX_NetATE_Recv_PutRTP(r.recv->inst, p.data(), int32_t(p.size()), g_now, 1, nullptr), 0);
    };
    uint8_t buf[2000];
    int32_t lf[2];
    // A loss burst of two in the statistics makes two blocks usable.
    for (uint16_t s = 100; s < 160; ++s) {
        g_now += 20;
        // 120 and 121 are never put, but their time passes; packet 122 then carries both as
        // blocks.
        if (s != 120 && s != 121) {
            put(s, 2);
        }
        while (JBX_NetATE_Recv_GetRTP(r.recv->inst, buf, lf) == 0 && lf[1] == 1) {
        }
    }
    g_now += 1000;
    JBX_NetATE_Recv_GetRTP(r.recv->inst, buf, lf);
    while (JBX_NetATE_Recv_GetRTP(r.recv->inst, buf, lf) == 0 && lf[1] == 1) {
    }
    JBX_NETATE_DEC_STATUS st{};
    JBX_NetATE_GetDecStatus(r.recv->inst, &st);
    ASSERT_EQ(st.iJBValidRedNum, 2);
    // A single packet queued: released only once it has waited 40 ms.
    put(500, 0);
    // Packet 500 leaves a gap after 159 and brings no blocks to fill it. The limit is tested from
    // both sides: at 39 ms the call succeeds but lf[1] is 0, and at 40 ms the packet comes out.
    g_now += 39;
    ASSERT_EQ(JBX_NetATE_Recv_GetRTP(r.recv->inst, buf, lf), 0);
    EXPECT_EQ(lf[1], 0);
    g_now += 1;
    ASSERT_EQ(JBX_NetATE_Recv_GetRTP(r.recv->inst, buf, lf), 0);
    EXPECT_EQ(lf[1], 1);
}

TEST(NetAteRed, HeaderWalkStopsAtThePayloadEnd)
{
    RedPair r;
    struct Case {
        const char *name;
        std::vector<uint8_t> payload;
    };
    // 37 bytes of 0xFF make nine headers that each announce another, plus one spare byte. In the
    // second case the length bits 0x3FF claim 1023 bytes where three follow the primary header.
    // The third ends after two of a block header's four bytes.
    std::vector<Case> cases = {
        {"allF", std::vector<uint8_t>(37, 0xFF)},
        {"blockLongerThanRest", {0x80 | 111, 0x00, 0x03, 0xFF, 111, 1, 2, 3}},
        {"headerCut", {0x80 | 111, 0x00}},
        {"empty", {}},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> p = Rtp(7, 1000, 0x1234, 100, 0);
        p.insert(p.end(), c.payload.begin(), c.payload.end());
        // An exact-size heap copy lets the address checker see any read past the end.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[p.size()]);
        std::memcpy(exact.get(), p.data(), p.size());
        EXPECT_EQ(JBX_NetATE_RED_RFC2198Parse(r.recv->inst, exact.get(), int32_t(p.size()), g_now, nullptr), 2)
            << c.name;
    }
    EXPECT_EQ(JBX_NetATE_RED_RFC2198Parse(nullptr, nullptr, 0, 0, nullptr), 5);
}

TEST(NetAteRed, SettersRefuseOutOfRangeValues)
{
    RedPair r;
    EXPECT_EQ(JBX_NetATE_SetRedDepth(r.send->inst, 11, 0), 4);
    int32_t d = -1, k = -1;
    JBX_NetATE_GetRedParams(r.send->inst, &d, &k);
    EXPECT_EQ(k, 0);
    EXPECT_EQ(JBX_NetATE_SetRedDepth(r.send->inst, 1, 4), 4) << "delay bits beyond two would reach the type";
    EXPECT_EQ(JBX_NetATE_SetRedPt(r.send->inst, 0x80), 4);
    EXPECT_EQ(JBX_NetATE_SetRedFormatAlways(r.send->inst, 2), 4);
    // With automatic control on, setting the depth by hand is refused with 6, although 2 is in
    // range and accepted while control is off.
    JBX_NETATE_PARAMS a = Params(1, 24000, 7000, 120000, 960, 960);
    ASSERT_EQ(JBX_NetATE_SetParams(r.send->inst, &a), 0);
    EXPECT_EQ(JBX_NetATE_SetRedDepth(r.send->inst, 2, 0), 6);
}

} // namespace
