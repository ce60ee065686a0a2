// FEC3: the level table, encoder -> loopback relay -> decoder per level against a reference
// peeling decoder of the test's own, the repeat packet, oversize payloads and the adaptation.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "netate_fec3_table.h"
#include "netate_internal.h"
#include "netate_test_util.h"

using namespace netate_test;

namespace {

// Reads four bytes, low byte first, and needs all four to be readable. The top byte is widened to
// unsigned before the shift, since a value of 128 or more would otherwise run into the sign bit of
// int.
uint32_t Le(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// What one FEC3 packet carries, read by the test itself.
struct Item {
    bool parity;
    // Only source items set this; a parity item leaves it false.
    bool first;
    // Sequence numbers: exactly one for a source item, the covered packets for a parity item.
    std::set<uint16_t> members;
};

std::vector<Item> Items(const uint8_t *p, size_t len)
{
    std::vector<Item> items;
    // Items start after the 12-byte RTP header. In an item's first word bit 0 marks the last item,
    // bit 1 a parity, bits 3 to 11 the payload length; a source adds the first-send flag in bit 12
    // and its sequence number in the top half.
    size_t pos = 12;
    while (pos + 4 <= len) {
        uint32_t w = Le(p + pos);
        Item it{};
        it.parity = (w & 2u) != 0;
        if (!it.parity) {
            it.first = ((w >> 12) & 1u) != 0;
            it.members.insert(static_cast<uint16_t>(w >> 16));
            // A source item is 8 bytes of header plus its payload: with 60 bytes of payload the
            // item at 12 ends at 80.
            pos += 8 + ((w >> 3) & 0x1FF);
        } else {
            uint16_t base = static_cast<uint16_t>(Le(p + pos + 4));
            // The top 11 bits of the word are the member mask, moved up to the top of 16 bits. For
            // members 0 and 2 the field is 0x500 and the mask 0xA000. The low five bits are always
            // clear, so only offsets 0 to 10 can occur.
            uint16_t mask = static_cast<uint16_t>((w >> 21) << 5);
            for (int k = 0; k < 16; ++k) {
                if (mask & (0x8000u >> k)) {
                    // The cast lets a group run across the wrap from 65535 to 0.
                    it.members.insert(static_cast<uint16_t>(base + k));
                }
            }
            pos += 12 + ((w >> 3) & 0x1FF);
        }
        items.push_back(it);
        // The last-item flag ends the walk, even if bytes remain behind it.
        if (w & 1u) {
            break;
        }
    }
    return items;
}

// Restores by peeling: a parity with exactly one unknown member yields it.
std::set<uint16_t> Peel(const std::vector<std::vector<Item>> &received)
{
    // Sources and parities are gathered from all packets before anything is restored, so the order
    // of arrival has no influence on the result. A parity that came before its sources still
    // counts, and the decoder under test has to match that.
    std::set<uint16_t> have;
    std::vector<std::set<uint16_t>> parities;
    for (const auto &pkt : received) {
        for (const auto &it : pkt) {
            if (it.parity) {
                parities.push_back(it.members);
            } else {
                have.insert(*it.members.begin());
            }
        }
    }
    // One restored packet can make another parity solvable, so passes repeat until one adds
    // nothing. With 1 known and parities {2,3} and {1,2}, the first pass yields 2 and the second
    // 3. Every further pass needs a new member, so the loop ends.
    bool progress = true;
    while (progress) {
        progress = false;
        for (const auto &p : parities) {
            int missing = 0;
            uint16_t m = 0;
            for (uint16_t s : p) {
                if (!have.count(s)) {
                    ++missing;
                    m = s;
                }
            }
            // With none missing the parity has nothing to add; with two or more it has to wait for
            // a later pass.
            if (missing == 1) {
                have.insert(m);
                progress = true;
            }
        }
    }
    return have;
}

// A sender on channel 0 and a receiver on channel 1, each with its own FEC3 handle and codec
// entry. Both must use the same payload type, 100, which is what the FEC3 packets carry in their
// RTP header.
struct Fec3Pair {
    std::unique_ptr<Memory> send = MakeInstance(Side::Send, 0, 1);
    std::unique_ptr<Memory> recv = MakeInstance(Side::Recv, 1, 1);
    Fec3Pair()
    {
        SetOpus(0, 48000, 44000, 960);
        SetOpus(1, 48000, 44000, 960);
        EXPECT_EQ(JBX_NetATE_CreateFec3EncodeHandle(send->inst), 0);
        EXPECT_EQ(JBX_NetATE_CreateFec3DecodeHandle(recv->inst), 0);
        JBX_NetATE_SetRedPt(send->inst, 100);
        JBX_NetATE_SetRedPt(recv->inst, 100);
    }
    // The body runs before the members are destroyed, so both instances still exist when their
    // handles are given back.
    ~Fec3Pair()
    {
        JBX_NetATE_DeleteFec3EncodeHandle(send->inst);
        JBX_NetATE_DeleteFec3DecodeHandle(recv->inst);
    }
    // Feeds one source packet and returns copies of the FEC3 packets it completes, often none
    // because the encoder waits for enough sources.
    std::vector<std::vector<uint8_t>> Encode(uint16_t seq, size_t len = 60)
    {
        // The payload length varies with the sequence number, so a parity covers packets of
        // unequal size and a restored packet has to come back with its exact length: 100 has 62
        // bytes, 102 has 64.
        auto p = Rtp(seq, 960u * seq, 0x1234, 111, len + (seq % 7));
        EXPECT_EQ(JBX_NetATE_Fec3Encode(send->inst, p.data(), int32_t(p.size())), 0);
        std::vector<JBX_NETATE_FEC3_PACKET> out(JBX_NETATE_FEC3_MAX_OUT);
        int32_t n = JBX_NetATE_GetFec3EncodeOutToSend(send->inst, out.data(), JBX_NETATE_FEC3_MAX_OUT);
        std::vector<std::vector<uint8_t>> r;
        for (int32_t i = 0; i < n; ++i) {
            r.emplace_back(out[i].aucData, out[i].aucData + out[i].iLen);
        }
        return r;
    }
};

// The Part's level table written as member lists, row by row.
using Row = std::vector<std::vector<std::vector<int>>>;
Row Repeat7(int n)
{
    // Positions 0 to 7 go out once in two packets of four, then n more packets each repeat all
    // eight in reverse order. With n = 7 that is 9 packets, and every position travels 8 times, so
    // any one surviving repeat packet carries the whole group.
    Row r = {{{0}, {1}, {2}, {3}}, {{4}, {5}, {6}, {7}}};
    for (int i = 0; i < n; ++i) {
        r.push_back({{7}, {6}, {5}, {4}, {3}, {2}, {1}, {0}});
    }
    return r;
}

TEST(NetAteFec3, LevelTableRowByRow)
{
    // Indexed by level, then packet, then item; the innermost list holds positions within the
    // group. One position means the source itself, several mean their parity. In level 0 the third
    // packet can replace the second: 0 with {0, 2} gives 2, and 1 with {1, 3} gives 3.
    const std::vector<Row> rows = {
        {{{0}, {1}}, {{2}, {3}}, {{0, 2}, {1, 3}}},
        {{{0}, {1}}, {{2}, {3}}, {{1}, {0, 3}}, {{3}, {1, 2}}},
        {{{0}, {1}}, {{2}, {3}}, {{1}, {0, 3}}, {{3}, {1, 2}}, {{0, 2}, {1, 3}}},
        {{{0}, {1}}, {{2}, {3}}, {{4}, {5}}, {{6}, {7}}, {{8}, {0, 2}}, {{1}, {2, 4}}, {{3}, {4, 6}}, {{5}, {6, 8}},
         {{7}, {0, 1, 2, 3, 4, 5, 6, 7, 8}}, {{1, 8}, {0}}, {{1, 3}, {2}}, {{3, 5}, {4}}, {{5, 7}, {6}}, {{0, 7}, {8}}},
        {{{0}, {1}}, {{2}, {3}}, {{4}, {5}}, {{6}, {7}}, {{8}, {0, 2}}, {{1}, {2, 4}}, {{3}, {4, 6}}, {{5}, {6, 8}},
         {{7}, {1, 8}}, {{0, 2}, {1, 3}}, {{2, 4}, {3, 5}}, {{4, 6}, {5, 7}}, {{6, 8}, {0, 7}}, {{1, 8}, {0}},
         {{1, 3}, {2}}, {{3, 5}, {4}}, {{5, 7}, {6}}, {{0, 7}, {8}}},
        {{{0}, {1}, {2}}, {{3}, {4}, {5}}, {{6}, {7}, {8}}, {{1}, {2}, {0, 3}}, {{4}, {5}, {3, 6}}, {{7}, {8}, {1, 6}},
         {{2}, {0, 3}, {1, 4}}, {{5}, {3, 6}, {4, 7}}, {{8}, {1, 6}, {2, 7}}, {{1, 4}, {2, 5}, {0}},
         {{4, 7}, {5, 8}, {3}}, {{2, 7}, {0, 8}, {6}}, {{2, 5}, {0}, {1}}, {{5, 8}, {3}, {4}}, {{0, 8}, {6}, {7}}},
        {{{0}, {1}, {2}}, {{3}, {4}, {5}}, {{6}, {7}, {8}}, {{1}, {2}, {0, 3}}, {{4}, {5}, {3, 6}}, {{7}, {8}, {1, 6}},
         {{2}, {0, 3}, {1, 4}}, {{5}, {3, 6}, {4, 7}}, {{8}, {1, 6}, {2, 7}}, {{0, 3}, {1, 4}, {2, 5}},
         {{3, 6}, {4}, {5, 8}}, {{1, 6}, {2, 7}, {0, 8}}, {{1, 4}, {2, 5}, {0}}, {{4, 7}, {5, 8}, {3}},
         {{2, 7}, {0, 8}, {6}}, {{2, 5}, {0}, {1}}, {{5, 8}, {3}, {4}}, {{0, 8}, {6}, {7}}},
        Repeat7(7), Repeat7(10), Repeat7(13)};
    // These arrays are indexed by level like the rows above. No position in a row may reach the
    // group size: levels 3 to 6 use 0 to 8, hence 9.
    const int groups[10] = {4, 4, 4, 9, 9, 9, 9, 8, 8, 8};
    const int flagged[10] = {1, 1, 1, 4, 4, 2, 2, 1, 1, 1};
    const int overhead[10] = {150, 200, 250, 311, 400, 500, 500, 800, 1090, 1390};
    const int caps[10][2] = {{9, 8}, {7, 7}, {7, 6}, {5, 4}, {5, 3}, {4, 2}, {2, 2}, {1, 0}, {1, 0}, {1, 0}};
    const int rates[10] = {17600, 24000, 30400, 36620, 48000, 45870, 54400, 44000, 60000, 75000};
    const int noBlock[10] = {160, 240, 250, 156, 218, 406, 500, 500, 690, 880};
    const int redRate[10] = {50, 100, 150, 200, 300, 400, 500, 800, 1100, 1400};
    for (int l = 0; l < 10; ++l) {
        const netate::Fec3Level &row = netate::Fec3LevelRow(l);
        EXPECT_EQ(row.group, groups[l]) << l;
        EXPECT_EQ(row.flagged, flagged[l]) << l;
        EXPECT_EQ(row.overhead100, overhead[l]) << l;
        EXPECT_EQ(row.cap16, caps[l][0]) << l;
        EXPECT_EQ(row.cap48, caps[l][1]) << l;
        EXPECT_EQ(row.fixedRate, rates[l]) << l;
        EXPECT_EQ(row.noBlock100, noBlock[l]) << l;
        EXPECT_EQ(row.redRate, redRate[l]) << l;
        ASSERT_EQ(row.packets, int(rows[l].size())) << l;
        for (int j = 0; j < row.packets; ++j) {
            // Runs over every slot, not just those listed, so unused item slots must hold a zero
            // mask.
            for (int k = 0; k < netate::kFec3MaxItems; ++k) {
                uint16_t want = 0;
                if (k < int(rows[l][j].size())) {
                    for (int m : rows[l][j][k]) {
                        // Position 0 is the highest bit: {1, 3} becomes 0x4000 | 0x1000 = 0x5000.
                        want = static_cast<uint16_t>(want | (0x8000u >> m));
                    }
                }
                EXPECT_EQ(row.masks[j][k], want) << "level " << l << " packet " << j << " item " << k;
            }
        }
    }
    const int32_t *l48 = netate::Fec3Ladder(48000);
    EXPECT_EQ(l48[7], 36000);
    EXPECT_EQ(netate::Fec3Ladder(24000)[9], 31000);
    // A sampling rate without a ladder gives a null pointer, so a caller has to check before
    // indexing.
    EXPECT_EQ(netate::Fec3Ladder(32000), nullptr);
}

TEST(NetAteFec3, LevelZeroGroupExample)
{
    Fec3Pair f;
    // Level 0 puts two sources in a packet, so the first one alone produces no output.
    EXPECT_TRUE(f.Encode(100).empty());
    auto a = f.Encode(101);
    ASSERT_EQ(a.size(), 1u);
    auto items = Items(a[0].data(), a[0].size());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].members, (std::set<uint16_t>{100}));
    EXPECT_TRUE(items[0].first);
    EXPECT_EQ(a[0][1] & 0x7F, 100);
    EXPECT_TRUE(f.Encode(102).empty());
    auto b = f.Encode(103);
    // The fourth source closes the group: its source packet and the parity packet leave together.
    ASSERT_EQ(b.size(), 2u);
    auto i2 = Items(b[0].data(), b[0].size());
    auto i3 = Items(b[1].data(), b[1].size());
    EXPECT_EQ(i2[0].members, (std::set<uint16_t>{102}));
    EXPECT_FALSE(i2[0].first);
    EXPECT_EQ(i3[0].members, (std::set<uint16_t>{100, 102}));
    EXPECT_EQ(i3[1].members, (std::set<uint16_t>{101, 103}));
    // Timestamps: the last source packet's + 1 + position; own sequence counter.
    uint32_t ts103 = 960u * 103;
    // RTP header fields are read high byte first, unlike the item words. 960 * 103 is 98880, so
    // the two packets carry 98881 and 98882, and packets sent in the same call still differ in
    // timestamp.
    EXPECT_EQ(uint32_t(b[0][4]) << 24 | b[0][5] << 16 | b[0][6] << 8 | b[0][7], ts103 + 1);
    EXPECT_EQ(uint32_t(b[1][4]) << 24 | b[1][5] << 16 | b[1][6] << 8 | b[1][7], ts103 + 2);
    // This is the third FEC3 packet of the handle and its number is 2, although the sources are
    // numbered 100 to 103.
    EXPECT_EQ(b[1][2] << 8 | b[1][3], 2);
    // Losing the packet with 102 and 103: both come back from the parity.
    std::vector<JBX_NETATE_RTP_PACKET> out(16);
    std::set<uint16_t> seqs;
    // b[0] is held back. The first packet supplies 100 and 101, and the two parities then turn
    // these into 102 and 103.
    for (const auto *p : {&a[0], &b[1]}) {
        int32_t n = JBX_NetATE_Fec3Decode(f.recv->inst, p->data(), int32_t(p->size()), out.data(), 16);
        ASSERT_GE(n, 0);
        for (int32_t i = 0; i < n; ++i) {
            seqs.insert(static_cast<uint16_t>(out[i].aucData[2] << 8 | out[i].aucData[3]));
            // The reference packet is rebuilt from the sequence number alone, with other header
            // values zero. That is enough because only the length and the bytes after the 12-byte
            // header are compared.
            auto src = Rtp(static_cast<uint16_t>(out[i].aucData[2] << 8 | out[i].aucData[3]), 0, 0, 0,
                           60 + ((out[i].aucData[2] << 8 | out[i].aucData[3]) % 7));
            ASSERT_EQ(size_t(out[i].iLen), src.size());
            EXPECT_TRUE(std::equal(src.begin() + 12, src.end(), out[i].aucData + 12));
        }
    }
    EXPECT_EQ(seqs, (std::set<uint16_t>{100, 101, 102, 103}));
}

struct DropCase {
    const char *name;
    // Gets the running index of a FEC3 packet at the relay and returns true to lose it.
    std::function<bool(uint32_t)> drop;
};

TEST(NetAteFec3, EveryLevelThroughTheRelayMatchesTheReferenceDecoder)
{
    // A burst of lost FEC3 packets each level restores whole at any position of the stream (the
    // run the adaptation answers with that level; level 4 holds eight, one short of its first run).
    const int designRun[10] = {1, 2, 3, 4, 8, 4, 14, 1, 1, 1};
    for (int level = 0; level < 10; ++level) {
        std::vector<DropCase> cases = {
            {"none", [](uint32_t) { return false; }},
            {"every7th", [](uint32_t i) { return i % 7 == 3; }},
            {"designBurst", [&](uint32_t i) { return i >= 20 && i < 20u + designRun[level]; }},
            {"bernoulli", [](uint32_t) { return false; }},
        };
        for (auto &c : cases) {
            Fec3Pair f;
            Relay relay;
            // The bernoulli entry's own function is never used; its plan is made here, with a
            // different first argument for each level. The names are turned into strings because
            // comparing the bare pointers would not compare the text.
            if (std::string(c.name) == "bernoulli") {
                relay.SetPlan(Bernoulli(100 + level, 0.1));
            } else {
                relay.SetPlan(c.drop);
            }
            ASSERT_EQ(netate::Fec3RequestLevel(static_cast<netate::Instance *>(f.send->inst), level), 0);
            std::vector<std::vector<Item>> received;
            std::set<uint16_t> got;
            std::vector<JBX_NETATE_RTP_PACKET> out(16);
            // 72 is a multiple of 4, 8 and 9, and so is the first number, 1008. Whatever the group
            // size, the stream ends on a group boundary with its last parities already sent.
            for (uint16_t s = 0; s < 72; ++s) {
                // The clock moves 20 ms per source packet, the length of 960 samples at 48000 Hz.
                g_now += 20;
                for (auto &p : f.Encode(static_cast<uint16_t>(1008 + s))) { // whole groups of 4, 8 and 9
                    for (auto &d : relay.Pass(p.data(), p.size())) {
                        // Only what the relay lets through is recorded, and the decoder gets the
                        // same bytes, so both decoders work from equal input.
                        received.push_back(Items(d.data(), d.size()));
                        int32_t n = JBX_NetATE_Fec3Decode(f.recv->inst, d.data(), int32_t(d.size()), out.data(), 16);
                        ASSERT_GE(n, 0);
                        for (int32_t i = 0; i < n; ++i) {
                            got.insert(static_cast<uint16_t>(out[i].aucData[2] << 8 | out[i].aucData[3]));
                        }
                    }
                }
            }
            // Equality cuts both ways: the decoder may neither miss a packet that peeling can
            // restore nor hand out one that it cannot.
            EXPECT_EQ(got, Peel(received)) << "level " << level << " " << c.name;
            // Full recovery is promised only without loss and for the burst a level is designed
            // for. Under the other two patterns packets may be lost for good, and agreement with
            // the reference is all that is asked.
            if (std::string(c.name) != "bernoulli" && std::string(c.name) != "every7th") {
                EXPECT_EQ(got.size(), 72u) << "level " << level << " " << c.name;
            }
        }
    }
}

TEST(NetAteFec3, SequenceJumpSendsTheRepeatPacketThreeTimes)
{
    Fec3Pair f;
    f.Encode(100);
    f.Encode(101);
    f.Encode(102);
    // 100 and 101 have gone out, while 102 is still waiting for a partner when the sequence jumps.
    // Without this packet it would never be sent.
    auto out = f.Encode(108);
    ASSERT_EQ(out.size(), 3u);
    uint32_t ts = 960u * 108;
    for (int i = 0; i < 3; ++i) {
        auto items = Items(out[i].data(), out[i].size());
        ASSERT_EQ(items.size(), 3u);
        // Each copy holds 100, 101 and 102 as plain sources, so one arriving copy is enough. 108
        // is in none of them.
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(*items[k].members.begin(), 100 + k);
            EXPECT_TRUE(items[k].first);
        }
        EXPECT_EQ(uint32_t(out[i][4]) << 24 | out[i][5] << 16 | out[i][6] << 8 | out[i][7], ts + 1 + i);
    }
    JBX_NETATE_FEC3_ENC_STATUS st{};
    JBX_NetATE_GetFec3EncStatus(f.send->inst, &st);
    // Counts the jump, not the three copies.
    EXPECT_EQ(st.repeatSendNum, 1);
}

TEST(NetAteFec3, PayloadAboveFiveHundredElevenGoesOutPlain)
{
    Fec3Pair f;
    // The length field of an item has 9 bits and ends at 511, so 512 bytes cannot be described.
    // The encoder says so by its return code, and the next packet, at exactly 511, is accepted
    // again.
    auto big = Rtp(5, 0, 0x1234, 111, 512);
    EXPECT_EQ(JBX_NetATE_Fec3Encode(f.send->inst, big.data(), int32_t(big.size())), JBX_NETATE_FEC3_SEND_PLAIN);
    auto ok = Rtp(6, 0, 0x1234, 111, 511);
    EXPECT_EQ(JBX_NetATE_Fec3Encode(f.send->inst, ok.data(), int32_t(ok.size())), 0);
    JBX_NETATE_FEC3_ENC_STATUS st{};
    JBX_NetATE_GetFec3EncStatus(f.send->inst, &st);
    EXPECT_EQ(st.plainSendNum, 1);
}

std::vector<uint8_t> Report(uint32_t first, uint32_t second, uint32_t run, uint32_t loss)
{
    // An RTCP application packet: type 204, and a length field of 6, which means 6 + 1 words or 28
    // bytes. The SSRC and name stay zero. The four report words start at byte 12 and are written
    // low byte first, unlike the RTCP header.
    std::vector<uint8_t> p(28, 0);
    p[0] = 0x80;
    p[1] = 204;
    p[3] = 6;
    uint32_t w[4] = {first, second, run, loss};
    for (int i = 0; i < 4; ++i) {
        for (int b = 0; b < 4; ++b) {
            p[12 + 4 * i + b] = static_cast<uint8_t>(w[i] >> (8 * b));
        }
    }
    return p;
}

TEST(NetAteFec3, AdaptationGoldenAt48And16Kilohertz)
{
    struct Golden {
        int32_t rate;
        int32_t start;
        // Only the listed reports are checked. Report 8 is there to show that the second step does
        // not come early, since the change is due at 9.
        std::map<int, std::pair<int32_t, int>> at; // report -> rate, level
    };
    const std::vector<Golden> cases = {
        {48000, 44000, {{1, {44000, 0}}, {2, {44000, 0}}, {3, {36000, 1}}, {8, {36000, 1}}, {9, {31000, 2}}}},
        {16000, 28000, {{3, {25000, 1}}, {8, {25000, 1}}, {9, {25000, 2}}}},
    };
    // A new pair for each case, because the outcome depends on how many reports the sender has
    // already seen.
    for (const auto &c : cases) {
        Fec3Pair f;
        SetOpus(0, c.rate, c.start, c.rate / 50);
        for (int r = 1; r <= 9; ++r) {
            // The same report every time, so a change comes from the number of reports and not
            // from their content. At 48000 Hz rate and level both move at 3 and 9; at 16000 Hz the
            // second step raises the level but keeps 25000.
            auto p = Report(10, 30, 1, 120);
            int32_t handled = 0;
            ASSERT_EQ(JBX_NetATE_Recv_PutRTCP(f.send->inst, p.data(), int32_t(p.size()), &handled), 0);
            auto it = c.at.find(r);
            if (it == c.at.end()) {
                continue;
            }
            JBX_NETATE_FEC3_ENC_STATUS st{};
            JBX_NetATE_GetFec3EncStatus(f.send->inst, &st);
            EXPECT_EQ(g_codec[0].iBitRate, it->second.first) << c.rate << " report " << r;
            EXPECT_EQ(st.reqLevel, it->second.second) << c.rate << " report " << r;
        }
    }
}

TEST(NetAteFec3, OffLadderRateIsNeverAdaptedAndIdleHighRateComesDown)
{
    {
        Fec3Pair f;
        // 32000 is no rung of the 48000 Hz ladder. The report is answered with 206 and the codec
        // is not set, however high the loss.
        SetOpus(0, 48000, 32000, 960);
        auto p = Report(10, 30, 1, 120);
        int32_t handled = 0;
        EXPECT_EQ(JBX_NetATE_Recv_PutRTCP(f.send->inst, p.data(), int32_t(p.size()), &handled), 206);
        EXPECT_EQ(g_codec[0].iBitRate, 32000);
        EXPECT_EQ(g_setCount[0], 0);
    }
    {
        Fec3Pair f;
        SetOpus(0, 48000, 64000, 960);
        // No run and no loss: a rate above the start of the ladder is brought down to 44000 even
        // though nothing is wrong on the line.
        auto p = Report(10, 20, 0, 0);
        int32_t handled = 0;
        EXPECT_EQ(JBX_NetATE_Recv_PutRTCP(f.send->inst, p.data(), int32_t(p.size()), &handled), 0);
        EXPECT_EQ(g_codec[0].iBitRate, 44000);
    }
    {
        // Counters near the top of their words: the block ratios stay defined.
        Fec3Pair f;
        SetOpus(0, 48000, 44000, 960);
        // 0xA000000 is 167772160, which no longer fits in 32 bits once multiplied by 1000, and the
        // run and loss words are near their own limits. The ratio must not come out negative.
        auto p = Report(10, 0xA000000u, 0xFFFFFFFFu, 0x7FFFFFFFu);
        int32_t handled = 0;
        EXPECT_EQ(JBX_NetATE_Recv_PutRTCP(f.send->inst, p.data(), int32_t(p.size()), &handled), 0);
        JBX_NETATE_FEC3_ENC_STATUS st{};
        JBX_NetATE_GetFec3EncStatus(f.send->inst, &st);
        EXPECT_GE(st.fec3BlockRate, 0);
        EXPECT_EQ(st.reqLevel, 9) << "any loss figure above 700 per mille asks for the top level";
    }
    {
        Fec3Pair f;
        auto bad = Report(1, 1, 0, 0);
        // Any type other than 204 gives code 2, and so does the same packet when only 20 of its 28
        // bytes are passed.
        bad[1] = 203;
        int32_t handled = 0;
        EXPECT_EQ(JBX_NetATE_Recv_PutRTCP(f.send->inst, bad.data(), int32_t(bad.size()), &handled), 2);
        EXPECT_EQ(JBX_NetATE_Recv_PutRTCP(f.send->inst, bad.data(), 20, &handled), 2);
    }
}

TEST(NetAteFec3, ReceiverReportsItsWindowOnceASecond)
{
    Fec3Pair f;
    JBX_NETATE_PARAMS p = Params(1, 44000, 7000, 120000, 960, 960);
    ASSERT_EQ(JBX_NetATE_SetParams(f.recv->inst, &p), 0);
    Relay relay;
    // The numbers count FEC3 packets, three for every four sources at level 0. 10 and 11 are the
    // last two of the fourth group and make a run of two; 40 is lost alone, further on.
    relay.SetPlan(DropSet({10, 11, 40}));
    uint8_t app[64];
    int32_t len = 0;
    int reports = 0;
    for (uint16_t s = 0; s < 200; ++s) {
        g_now += 20;
        for (auto &pk : f.Encode(static_cast<uint16_t>(s))) {
            for (auto &d : relay.Pass(pk.data(), pk.size())) {
                ASSERT_EQ(JBX_NetATE_Recv_PutRTP(f.recv->inst, d.data(), int32_t(d.size()), g_now, 1, nullptr), 0);
            }
        }
        // Asked after every source packet. Any result other than 0 just means there is no report
        // to look at in this round.
        if (JBX_NetATE_Recv_GetRTCP(f.recv->inst, app, &len, nullptr) == 0) {
            ASSERT_EQ(len, 28);
            EXPECT_EQ(app[0], 0x80);
            EXPECT_EQ(app[1], 204);
            // The four name bytes are zero, checked together by OR.
            EXPECT_EQ(app[8] | app[9] | app[10] | app[11], 0);
            // Only the first report is compared with the run of two, which falls early in the
            // stream; later windows no longer contain it.
            if (reports == 0) {
                EXPECT_EQ(Le(app + 20), 2u) << "longest run of missing FEC3 packets";
                EXPECT_GT(Le(app + 24), 0u);
            }
            ++reports;
            int32_t handled = 0;
            // The report goes back to the sender, which checks that one side can read what the
            // other writes and lets the sender adapt during the rest of the run.
            ASSERT_EQ(JBX_NetATE_Recv_PutRTCP(f.send->inst, app, len, &handled), 0);
        }
    }
    EXPECT_GE(reports, 1);
}

} // namespace

namespace {

// A decoder site's reset initialises its instance again in the same memory and then resets the
// FEC3 decoder: the handle made before is the one given back, not lost.
TEST(NetAteFec3, ReinitInTheSameMemoryKeepsTheHandlesToGiveBack)
{
    // A receiver that also owns an encode handle, so that both kinds have to survive the second
    // initialisation.
    auto m = MakeInstance(Side::Recv, 1, 1);
    ASSERT_EQ(JBX_NetATE_CreateFec3DecodeHandle(m->inst), 0);
    ASSERT_EQ(JBX_NetATE_CreateFec3EncodeHandle(m->inst), 0);
    JBX_NETATE_INIT init{};
    init.iChannel = 1;
    init.pfGetCodec = GetCodec;
    init.pfSetCodec = SetCodec;
    init.pfGetTime = Clock;
    // The same block as before, with its content untouched; the instance must come out at the same
    // address.
    init.pMem = m->block.data();
    init.ucFec3Flag = 1;
    void *again = nullptr;
    ASSERT_EQ(JBX_NetATE_Recv_Init(&again, &init), 0);
    ASSERT_EQ(again, m->inst);
    TakeLog();
    EXPECT_EQ(JBX_NetATE_ResetFec3DecodeHandle(again), 0);
    for (const auto &l : TakeLog()) {
        EXPECT_EQ(l.find("Delete Fec3 Decode Handle Failed"), std::string::npos) << l;
    }
    // The reset leaves a live decode handle, so this delete succeeds. The last one finds none left
    // and returns 5.
    EXPECT_EQ(JBX_NetATE_DeleteFec3DecodeHandle(again), 0);
    EXPECT_EQ(JBX_NetATE_DeleteFec3EncodeHandle(again), 0);
    EXPECT_EQ(JBX_NetATE_DeleteFec3DecodeHandle(again), 5);
}

} // namespace

namespace {

// A block given up with its handles still made: the next instance in that memory does not take
// them over (they are freed), so nothing dangles and nothing leaks.
TEST(NetAteFec3, BlockGivenUpWithHandlesLeavesNothingBehind)
{
    std::vector<uint8_t> block(JBX_NETATE_MEM_SIZE);
    JBX_NETATE_INIT init{};
    init.iChannel = 1;
    init.pfGetCodec = GetCodec;
    init.pfSetCodec = SetCodec;
    init.pfGetTime = Clock;
    init.pMem = block.data();
    init.ucFec3Flag = 1;
    void *inst = nullptr;
    ASSERT_EQ(JBX_NetATE_Recv_Init(&inst, &init), 0);
    // Deliberately not deleted before the block is overwritten.
    ASSERT_EQ(JBX_NetATE_CreateFec3DecodeHandle(inst), 0);
    // The fill wipes whatever the block knew about the handle, so the next initialisation cannot
    // find it by reading the block. This is what sets the case apart from the one above, where the
    // content was kept.
    std::fill(block.begin(), block.end(), 0xEE); // the owner gave the block up and it was reused
    ASSERT_EQ(JBX_NetATE_Recv_Init(&inst, &init), 0);
    // 5 is the answer for an instance without a decode handle: the new one starts with none and
    // does not inherit the old one.
    EXPECT_EQ(JBX_NetATE_DeleteFec3DecodeHandle(inst), 5);
}

} // namespace
