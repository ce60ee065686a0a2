// Receiver loss statistics and the APP feedback between a receiving and a sending instance,
// joined by loopback UDP through the seeded relay.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "netate_test_util.h"
#include "vyra_test_paths.h"
#include "vyra_test_exec.h"
#include "vyra_test_temp_dir.h"

using namespace netate_test;

namespace {

// The top byte is 0x56, so the sign bit stays clear when the tests join the four SSRC bytes with
// int shifts, and the result compares equal to int(kSsrc).
constexpr uint32_t kSsrc = 0x56781234u;

// Row r holds runs of length r + 1, and the last row takes runs of ten or more. Column 0 counts
// the runs and column 1 sums their share of the window in per mille, the layout ExpectPattern
// compares with the instance's own tables.
struct Expected {
    int32_t bad[10][2] = {};
    int32_t good[10][2] = {};
};

// The reference count of one window: runs of received and missing positions.
Expected Count(const std::vector<bool> &got)
{
    // A window with one loss at position 10 splits into runs of 10 received, 1 missing and 39
    // received. That gives bad[0] = {1, 20} and good[9] = {2, 980}, because both received runs
    // land in the last row.
    Expected e;
    size_t i = 0;
    while (i < got.size()) {
        size_t j = i;
        // The scan stops at the end of the window, so a run that crosses into the next window is
        // counted as two shorter runs, one in each.
        while (j < got.size() && got[j] == got[i]) {
            ++j;
        }
        int run = static_cast<int>(j - i);
        int32_t(*tab)[2] = got[i] ? e.good : e.bad;
        tab[std::min(run, 10) - 1][0] += 1;
        // Only the row is capped at ten, not the share: one position of 50 is 20 per mille, so a
        // burst of 12 adds 240 to the last row. Over a window of 50 the shares of both tables
        // together add up to 1000.
        tab[std::min(run, 10) - 1][1] += run * 20;
        i = j;
    }
    return e;
}

void ExpectPattern(const Expected &e, const JBX_NETATE_LOSS_PATTERN &p, const std::string &what)
{
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(p.bad[i][0], e.bad[i][0]) << what << " Bad[" << i << "]";
        EXPECT_EQ(p.bad[i][1], e.bad[i][1]) << what << " Bad share[" << i << "]";
        EXPECT_EQ(p.good[i][0], e.good[i][0]) << what << " Good[" << i << "]";
        EXPECT_EQ(p.good[i][1], e.good[i][1]) << what << " Good share[" << i << "]";
    }
}

// The member initializers create both instances before the constructor body sets up codec slots 0
// and 1, the same numbers that were given to MakeInstance. The checks are EXPECT because the fatal
// ASSERT forms return from the function and cannot be used in a constructor.
struct Pair {
    std::unique_ptr<Memory> send = MakeInstance(Side::Send, 0);
    std::unique_ptr<Memory> recv = MakeInstance(Side::Recv, 1);
    Pair()
    {
        SetOpus(0, 48000, 24000, 960);
        SetOpus(1, 48000, 24000, 960);
        JBX_NETATE_PARAMS p = Params(1, 64000, 7000, 120000, 960, 960);
        EXPECT_EQ(JBX_NetATE_SetParams(recv->inst, &p), 0);
        JBX_NETATE_PARAMS s = Params(0, 24000, 7000, 120000, 960, 960);
        EXPECT_EQ(JBX_NetATE_SetParams(send->inst, &s), 0);
    }
};

// The plan is held as a factory, so it is built when a test runs and not when the parameter list
// is registered. Each test thus starts its drop sequence from the beginning.
struct LossCase {
    const char *name;
    std::function<LossPlan()> plan;
};

// GoogleTest finds this overload by argument lookup and prints the case name; without it a failure
// would show the raw bytes of the struct.
void PrintTo(const LossCase &c, std::ostream *os) { *os << c.name; }

class FeedbackLoss : public ::testing::TestWithParam<LossCase> {};

TEST_P(FeedbackLoss, HistogramsSharesAndAppRoundTripPerWindow)
{
    Pair pair;
    Relay relay;
    relay.SetPlan(GetParam().plan());
    const uint16_t first = 1000; // a multiple of 50: every window is whole
    // The count must exceed 20, since the long-term block expected at the end appears after 20
    // windows.
    const int windows = 22;
    // The extra slot is for the packet after the last window. A window is reported when a later
    // packet arrives, so position 1100 has to be sent to close positions 1050 to 1099.
    std::vector<bool> got(50 * windows + 1, false);
    int checked = 0;
    int longSeen = 0;
    for (int i = 0; i < 50 * windows + 1; ++i) {
        g_now += 20;
        uint16_t seq = static_cast<uint16_t>(first + i);
        auto pkt = Rtp(seq, 960u * i, kSsrc, 111, 80);
        for (auto &d : relay.Pass(pkt.data(), pkt.size())) {
            // The position comes from the sequence number of the delivered datagram, not from the
            // loop counter: 1060 - 1000 gives 60, which lies in window 1. The mask keeps the
            // difference in 16 bits.
            int idx = (static_cast<uint16_t>((d[2] << 8) | d[3]) - first) & 0xFFFF;
            int window = idx / 50;
            JBX_NETATE_DEC_STATUS before{};
            ASSERT_EQ(JBX_NetATE_GetDecStatus(pair.recv->inst, &before), 0);
            int32_t red = 0;
            ASSERT_EQ(JBX_NetATE_Recv_PutRTP(pair.recv->inst, d.data(), static_cast<int32_t>(d.size()), g_now, 0, &red),
                      0);
            // This may be set before the drain because the packet that closes a window belongs to
            // a later one. Position 50 closes positions 0 to 49 and leaves their flags untouched.
            got[idx] = true;
            uint8_t app[2000];
            int32_t len = 0;
            int32_t ver = 0;
            // One packet can make more than one block ready, so the queue is read until the call
            // returns nonzero. Byte 8 is the first letter of the APP name and tells the long block
            // 'L' from the per-window block 'S'.
            while (JBX_NetATE_Recv_GetRTCP(pair.recv->inst, app, &len, &ver) == 0) {
                ASSERT_EQ(app[1], 204);
                if (app[8] == 'L') {
                    ++longSeen;
                    continue;
                }
                ASSERT_EQ(app[8], 'S');
                // The window just closed is the one before the packet's.
                int closed = checked;
                // Using the running count as the window number relies on one 'S' block per window,
                // in order. In "burst2" positions 300 and 301 are lost, so window 5 is closed by
                // position 302, while both losses count in window 6.
                std::vector<bool> w(got.begin() + 50 * closed, got.begin() + 50 * closed + 50);
                Expected e = Count(w);
                JBX_NETATE_DEC_STATUS st{};
                ASSERT_EQ(JBX_NetATE_GetDecStatus(pair.recv->inst, &st), 0);
                // The status must be read before another packet goes in, while the receiver's
                // pattern still describes the window just closed.
                ExpectPattern(e, st.stPattern, std::string(GetParam().name) + " window " + std::to_string(closed));
                int32_t loss = 0;
                for (auto &b : e.bad) {
                    loss += b[1];
                }
                // The lost rate is the sum of the Bad shares in per mille: five lost packets of 50
                // make 100.
                EXPECT_EQ(st.iLostRate, loss);
                int32_t handled = 0;
                ASSERT_EQ(JBX_NetATE_Recv_PutRTCP(pair.send->inst, app, len, &handled), 0);
                EXPECT_EQ(handled, 1);
                JBX_NETATE_ENC_STATUS es{};
                ASSERT_EQ(JBX_NetATE_GetEncStatus(pair.send->inst, &es), 0);
                // The sender knows the loss only through the bytes handed over above, so this
                // checks encoding and parsing together.
                EXPECT_EQ(es.iLostRate, std::min(loss, 1000)) << "window " << closed;
                // Trailer: packet time and the window's last sequence number.
                uint32_t tr = app[len - 4] | app[len - 3] << 8 | app[len - 2] << 16 | uint32_t(app[len - 1]) << 24;
                // The top two bits tell the words apart: 0 for a Bad entry, 1 for a Good entry and
                // 2 for the trailer. The packet time sits in bits 22 to 29 and the sequence number
                // in bits 6 to 21, so the first window carries 20 and 1049.
                EXPECT_EQ(tr >> 30, 2u);
                EXPECT_EQ((tr >> 22) & 0xFF, 20u);
                EXPECT_EQ((tr >> 6) & 0xFFFF, uint32_t(first + 50 * closed + 49));
                ++checked;
            }
            (void)window;
        }
    }
    // A random plan may drop the very last packet, and then nothing arrives to close window 21.
    // One window fewer is therefore accepted.
    EXPECT_GE(checked, windows - 1);
    EXPECT_EQ(longSeen, 3) << "the long-term block goes out three times after 20 windows";
}

// The fixed sets touch window edges, such as 199 as the last position of window 3 and 300 as the
// first of window 6, and "burst12" reaches the capped last row. The case name becomes part of the
// test name, so it must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Patterns, FeedbackLoss,
    ::testing::Values(LossCase{"none", [] { return LossPlan(); }},
                      LossCase{"singles", [] { return DropSet({3, 17, 18 + 20, 60, 111, 199, 480, 777}); }},
                      LossCase{"burst2", [] { return DropSet({5, 6, 70, 71, 300, 301}); }},
                      LossCase{"burst5", [] { return DropSet({20, 21, 22, 23, 24, 160, 161, 162, 163, 164}); }},
                      LossCase{"burst12", [] { return DropSet({30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41}); }},
                      LossCase{"bernoulli10", [] { return Bernoulli(7, 0.10); }},
                      LossCase{"gilbert", [] { return GilbertElliott(11, 0.05, 0.4); }}),
    [](const ::testing::TestParamInfo<LossCase> &i) { return std::string(i.param.name); });

TEST(NetAteFeedback, OldEncodingAliasesGoodNineOntoGoodOne)
{
    Pair pair;
    // Bad[0] 12/240 in the 4-bit index form; Good[1] 5/100, then Good[9] 3/600 with index 9 & 7.
    auto app = App(26, 204, 'S',
                   {(0u << 26) | (12u << 14) | 240u, (1u << 30) | (1u << 27) | (5u << 14) | 100u,
                    (1u << 30) | (1u << 27) | (3u << 14) | 600u, Trailer(1049)});
    int32_t handled = 0;
    ASSERT_EQ(JBX_NetATE_Recv_PutRTCP(pair.send->inst, app.data(), int32_t(app.size()), &handled), 0);
    JBX_NETATE_ENC_STATUS es{};
    JBX_NetATE_GetEncStatus(pair.send->inst, &es);
    // Only the Bad share of 240 enters the loss rate. The two Good words share index 1, yet the
    // packet is still accepted and counted as one feedback.
    EXPECT_EQ(es.iLostRate, 240);
    EXPECT_EQ(es.iver, 26);
    EXPECT_EQ(es.iRecvRtcpCnt, 1);
}

// Builds one window with a single loss at position 10 and returns the feedback bytes.
std::vector<uint8_t> OneLossWindow(Pair &pair)
{
    // Packet 50 is the first of the next window and closes 2000 to 2049. It stays in the instance,
    // so a caller that goes on feeding must continue at 51.
    for (int i = 0; i <= 50; ++i) {
        if (i == 10) {
            // The skip comes before the clock step, so packet 11 arrives 20 ms after packet 9,
            // with no extra delay for the gap.
            continue;
        }
        g_now += 20;
        auto pkt = Rtp(static_cast<uint16_t>(2000 + i), 960u * i, kSsrc, 111, 60);
        EXPECT_EQ(JBX_NetATE_Recv_PutRTP(pair.recv->inst, pkt.data(), int32_t(pkt.size()), g_now, 0, nullptr), 0);
    }
    uint8_t app[2000];
    int32_t len = 0;
    EXPECT_EQ(JBX_NetATE_Recv_GetRTCP(pair.recv->inst, app, &len, nullptr), 0);
    return std::vector<uint8_t>(app, app + len);
}

uint32_t Word(const std::vector<uint8_t> &a, int i)
{
    // The data words follow the 12 bytes of header, SSRC and name, and are little-endian, unlike
    // the big-endian header fields. The vector must hold at least 16 + 4 * i bytes. The cast keeps
    // the top byte from being shifted into the sign bit of an int.
    return a[12 + 4 * i] | a[13 + 4 * i] << 8 | a[14 + 4 * i] << 16 | uint32_t(a[15 + 4 * i]) << 24;
}

TEST(NetAteFeedback, BothEntryEncodingsByVersion)
{
    {
        Pair pair;
        auto a = OneLossWindow(pair);
        ASSERT_EQ(a.size(), 12u + 3 * 4);
        EXPECT_EQ(a[0], 0x80 | 26);
        // The RTCP length field counts 32-bit words less one: 24 bytes are six words, hence 5.
        EXPECT_EQ(a[2] << 8 | a[3], 5);
        EXPECT_EQ(a[4] << 24 | a[5] << 16 | a[6] << 8 | a[7], int(kSsrc));
        EXPECT_EQ(Word(a, 0), (1u << 14) | 20u);                                // Bad[0] 1, 20 per mille
        // The runs of 10 and 39 received packets share the last row, so the count is 2 and the
        // share 49 x 20 = 980. Index 9 does not fit the three bits of this form, and 9 & 7 leaves
        // 1.
        EXPECT_EQ(Word(a, 1), (1u << 30) | (1u << 27) | (2u << 14) | 980u);     // Good[9] as index 1
        EXPECT_EQ(Word(a, 2), Trailer(2049));
    }
    {
        Pair pair;
        // A feedback of version 29 switches the receiving instance to the new form.
        auto v = App(29, 204, 'S', {Trailer(49)});
        int32_t handled = 0;
        ASSERT_EQ(JBX_NetATE_Recv_PutRTCP(pair.recv->inst, v.data(), int32_t(v.size()), &handled), 0);
        auto a = OneLossWindow(pair);
        EXPECT_EQ(a[0], 0x80 | 29);
        EXPECT_EQ(Word(a, 0), (1u << 14) | 20u);
        EXPECT_EQ(Word(a, 1), (1u << 30) | (2u << 27) | (2u << 14) | 980u); // index 2 = entries 2..9
    }
}

TEST(NetAteFeedback, SsrcChangeRestartsAtTheNextMultipleOfFifty)
{
    Pair pair;
    // These 20 packets do not fill a window, so no report is due from the first SSRC.
    for (int i = 0; i < 20; ++i) {
        g_now += 20;
        auto pkt = Rtp(static_cast<uint16_t>(1000 + i), 960u * i, kSsrc, 111, 60);
        JBX_NetATE_Recv_PutRTP(pair.recv->inst, pkt.data(), int32_t(pkt.size()), g_now, 0, nullptr);
    }
    // The new stream starts in the middle of a block of fifty. Packets 5017 to 5049 are 33
    // positions, and i = 33, packet 5050, closes them.
    for (int i = 0; i <= 33; ++i) {
        g_now += 20;
        auto pkt = Rtp(static_cast<uint16_t>(5017 + i), 960u * i, kSsrc + 1, 111, 60);
        JBX_NetATE_Recv_PutRTP(pair.recv->inst, pkt.data(), int32_t(pkt.size()), g_now, 0, nullptr);
    }
    uint8_t app[2000];
    int32_t len = 0;
    ASSERT_EQ(JBX_NetATE_Recv_GetRTCP(pair.recv->inst, app, &len, nullptr), 0);
    EXPECT_EQ(app[4] << 24 | app[5] << 16 | app[6] << 8 | app[7], int(kSsrc + 1));
    std::vector<uint8_t> a(app, app + len);
    // Two words mean one Good entry and the trailer. The absent positions 5000 to 5016 are not
    // reported as lost.
    ASSERT_EQ(a.size(), 12u + 2 * 4);
    // The share stays at 20 per mille for each packet even in a short window: 33 x 20 = 660, not
    // 1000. The single run of 33 falls in the last row, written as index 1.
    EXPECT_EQ(Word(a, 0), (1u << 30) | (1u << 27) | (1u << 14) | 660u); // 5017..5049 all received
    EXPECT_EQ(Word(a, 1), Trailer(5049));
    // The queue is empty now, which shows that the abandoned first stream left no report behind.
    EXPECT_NE(JBX_NetATE_Recv_GetRTCP(pair.recv->inst, app, &len, nullptr), 0);
}

struct BadApp {
    const char *name;
    std::vector<uint8_t> bytes;
};

TEST(NetAteFeedback, MalformedAppCountsAnErrorAndDoesNothing)
{
    // The "short" case is consistent in itself, with length 1 meaning 8 bytes, but ends before the
    // name. "wordsPastEnd" is cut from 24 to 16 bytes, so one word is left of the three announced.
    std::vector<BadApp> cases = {
        {"short", {0x80 | 26, 204, 0, 1, 0, 0, 0, 0}},
        {"pt203", App(26, 203, 'S', {Trailer(49)})},
        {"subtype25", App(25, 204, 'S', {Trailer(49)})},
        {"nameX", App(26, 204, 'X', {Trailer(49)})},
        {"lengthPastPacket", App(26, 204, 'S', {Trailer(49)}, 3)},
        {"wordsPastEnd", [] {
             auto a = App(26, 204, 'S', {(1u << 14) | 20u, (1u << 14) | 20u, Trailer(49)});
             a.resize(a.size() - 8); // the length field still names three words
             return a;
         }()},
        {"noTrailer", App(26, 204, 'S', {(1u << 14) | 20u})},
    };
    for (const auto &c : cases) {
        // A new pair for each case starts the counters at zero, so the error count below must be
        // exactly 1.
        Pair pair;
        SetOpus(0, 48000, 24000, 960);
        // Starting at 7 proves that the call writes 0 itself on failure and does not just leave
        // the variable alone.
        int32_t handled = 7;
        EXPECT_NE(JBX_NetATE_Recv_PutRTCP(pair.send->inst, c.bytes.data(), int32_t(c.bytes.size()), &handled), 0)
            << c.name;
        EXPECT_EQ(handled, 0) << c.name;
        JBX_NETATE_ENC_STATUS es{};
        JBX_NetATE_GetEncStatus(pair.send->inst, &es);
        EXPECT_EQ(es.iErrRtcpCnt, 1) << c.name;
        EXPECT_EQ(es.iRecvRtcpCnt, 0) << c.name;
        EXPECT_EQ(es.iLostRate, 0) << c.name;
        // A rejected packet must not move the version, which matters most for the case with
        // subtype 25.
        EXPECT_EQ(es.iver, 26) << c.name;
        EXPECT_EQ(g_setCount[0], 0) << c.name;
    }
}

TEST(NetAteFeedback, TsharkDissectsTheAppPackets)
{
    Pair pair;
    std::vector<std::vector<uint8_t>> apps;
    apps.push_back(OneLossWindow(pair));
    // Packet 50 is already in from OneLossWindow. Packet 100 closes the loss-free window 2050 to
    // 2099, whose report has one Good entry and the trailer, 20 bytes against 24 for the first.
    for (int i = 51; i <= 101; ++i) {
        g_now += 20;
        auto pkt = Rtp(static_cast<uint16_t>(2000 + i), 960u * i, kSsrc, 111, 60);
        JBX_NetATE_Recv_PutRTP(pair.recv->inst, pkt.data(), int32_t(pkt.size()), g_now, 0, nullptr);
    }
    uint8_t app[2000];
    int32_t len = 0;
    ASSERT_EQ(JBX_NetATE_Recv_GetRTCP(pair.recv->inst, app, &len, nullptr), 0);
    apps.emplace_back(app, app + len);
    std::string dir = vyra::test::MakeTempDir();
    std::string pcap = dir + "/app.pcap";
    WritePcap(pcap, apps, 5005);
    int status = -1;
    // The port in the -d option must match the one given to WritePcap, or the payload is not read
    // as RTCP. HOME points into the temporary directory so that personal tshark settings do not
    // change the output.
    std::string out = vyra::test::RunCapturingOutput(
        {"/usr/bin/tshark", "-r", pcap, "-d", "udp.port==5005,rtcp", "-T", "fields", "-e", "rtcp.pt", "-e",
         "rtcp.length", "-e", "rtcp.app.subtype", "-e", "rtcp.length_check", "-e", "udp.payload"},
        {"HOME=" + dir, "PATH=/usr/bin:/bin"}, &status);
    // The directory is removed before the ASSERT, which would return and leave it behind.
    vyra::test::RemoveTree(dir);
    ASSERT_EQ(status, 0) << out;
    // The name is the letter and three zero bytes: the dissector takes the packet whole (length
    // check 1) and shows the name's bytes in the datagram it read.
    std::string want;
    for (const auto &a : apps) {
        char hex[3];
        std::string bytes;
        for (uint8_t b : a) {
            std::snprintf(hex, sizeof hex, "%02x", b);
            bytes += hex;
        }
        // Hex characters 16 to 23 are bytes 8 to 11, the name field, and 0x53 is 'S'.
        EXPECT_EQ(bytes.substr(16, 8), "53000000");
        // The columns follow the order of the -e options, so both have to change together.
        want += "204\t" + std::to_string(a.size() / 4 - 1) + "\t26\t1\t" + bytes + "\n";
    }
    EXPECT_EQ(out, want);
}

} // namespace

namespace {

std::vector<std::string> DelayLines(uint8_t version)
{
    Pair pair;
    // An instance already starts at version 26; any other version has to be brought in by a
    // feedback packet.
    if (version != 26) {
        auto v = App(version, 204, 'S', {Trailer(49)});
        int32_t handled = 0;
        EXPECT_EQ(JBX_NetATE_Recv_PutRTCP(pair.recv->inst, v.data(), int32_t(v.size()), &handled), 0);
    }
    // Lines logged during setup are taken out here, so the later call returns what the packets
    // caused.
    TakeLog();
    // Arrival gaps of 30 ms for packets 20 ms apart: the path holds them back.
    for (int i = 0; i < 12; ++i) {
        // Twelve arrivals make eleven gaps of 30 ms, one more than the ten that enter the expected
        // totals.
        g_now += 30;
        auto pkt = Rtp(static_cast<uint16_t>(3000 + i), 960u * i, kSsrc, 111, 60);
        JBX_NetATE_Recv_PutRTP(pair.recv->inst, pkt.data(), int32_t(pkt.size()), g_now, 0, nullptr);
    }
    std::vector<std::string> out;
    for (auto &l : TakeLog()) {
        // The two log forms differ in the space after the comma, so the filter uses the part they
        // share.
        if (l.find("total time") != std::string::npos) {
            out.push_back(l);
        }
    }
    return out;
}

// For version 29 the total is the sum of the whole gaps, 10 x 30 = 300, and the minimum is 30 - 21
// = 9; the cap of 21 + 45 = 66 is not reached. For version 26 just the excess is summed, 10 x (30
// - 20) = 100.
TEST(NetAteFeedback, DelayAnalysisByVersion)
{
    // Version 29: ten gaps above 20 x 105 / 100 = 21 ms, each capped at 21 + 5 x 9.
    EXPECT_EQ(DelayLines(29),
              (std::vector<std::string>{". JBX_NetATE_NMI_DelayAnalyse,total time 300 mindeltatime 9"}));
    // Other versions: ten excesses of 10 ms judged at the next packet.
    EXPECT_EQ(DelayLines(26), (std::vector<std::string>{
                                  ". JBX_NetATE_NMI_DelayAnalyse, total time 100 NoBlockCount 0 ,iBlockCount 10 "}));
}

} // namespace
