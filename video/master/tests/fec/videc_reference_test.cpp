// The encoder's codes against references outside its code: Reed-Solomon by definition with
// ISA-L's GF(256) arithmetic, the XOR matrices through a peeling and a rank oracle of the test's
// own, and tshark reading the check packets as SEI NAL units.
#include <gtest/gtest.h>

#include <isa-l/erasure_code.h>

#include <array>
#include <cstdio>
#include <random>
#include <string>

#include "fec/videc_test_support.h"
#include "pcap_writer.h"
#include "vyra_test_command.h"
#include "vyra_test_temp_dir.h"

using namespace videctest;

namespace {

using Pkt = std::vector<uint8_t>;

// Recomputes the encoder's codes by other means and compares them with its tables and its sent
// packets. Pow gives alpha^e for alpha = 2 by repeated multiplication, with Pow(0) = 1; Eval and
// Remainder build on it to test roots and to divide by the generator. The Reed-Solomon tests apply
// these to each byte column of a group, the Oracle works on the XOR matrices as sets of lost
// nodes, and the last test has tshark name every packet in a capture.
uint8_t Pow(unsigned e)
{
    uint8_t r = 1;
    for (unsigned i = 0; i < e; ++i) {
        r = gf_mul(r, 2);
    }
    return r;
}

// Evaluates sum c_k x^k (coefficients given from the highest power down) at x.
uint8_t Eval(const std::vector<uint8_t> &highFirst, uint8_t x)
{
    // Horner's scheme, with exclusive-or as the field's addition. For x^2 + 6x + 8 at 2 the
    // accumulator runs 1, then 2 ^ 6 = 4, then 8 ^ 8 = 0, so 2 is a root.
    uint8_t acc = 0;
    for (uint8_t c : highFirst) {
        acc = static_cast<uint8_t>(gf_mul(acc, x) ^ c);
    }
    return acc;
}

// A table row holds exponents of alpha, not coefficients: g[k] belongs to x^k, so the loop runs
// downwards to give Eval its highest power first. The row must be monic and vanish at alpha^1 to
// alpha^n, which fixes a polynomial of degree n completely.
TEST(VidEcReference, GeneratorRowsHaveTheirRoots)
{
    for (unsigned n = 2; n <= 12; n += 2) {
        const videc::GenRow &g = videc::kRsGen.row[n];
        std::vector<uint8_t> coef; // g_n .. g_0
        for (int k = static_cast<int>(n); k >= 0; --k) {
            ASSERT_GE(g.g[k], 0);
            coef.push_back(Pow(static_cast<unsigned>(g.g[k])));
        }
        EXPECT_EQ(coef[0], 1);
        for (unsigned i = 1; i <= n; ++i) {
            EXPECT_EQ(Eval(coef, Pow(i)), 0) << "n " << n << " root alpha^" << i;
        }
        const videc::GenRow built = videc::MakeGenerator(n);
        EXPECT_EQ(std::vector<int16_t>(built.g, built.g + 13), std::vector<int16_t>(g.g, g.g + 13));
        EXPECT_EQ(std::vector<int16_t>(videc::kRsGen.row[n - 1].g, videc::kRsGen.row[n - 1].g + 13),
                  std::vector<int16_t>(g.g, g.g + 13))
            << "odd n takes the row of n + 1";
    }
    // For n = 2 the generator is (x + 2)(x + 4) = x^2 + 6x + 8. As exponents, from the constant
    // term up, that is 3 (8 = 2^3), 26 (6 = alpha^26) and 0 (1 = alpha^0).
    EXPECT_EQ(videc::kRsGen.row[2].g[0], 3);
    EXPECT_EQ(videc::kRsGen.row[2].g[1], 26);
    EXPECT_EQ(videc::kRsGen.row[2].g[2], 0);
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned b = 0; b < 256; b += 7) {
            ASSERT_EQ(videc::GfMulExp(a, b), gf_mul(static_cast<unsigned char>(a), static_cast<unsigned char>(b)));
        }
    }
}

// The systematic remainder m(x) x^n mod g(x), long division with the library's multiply.
std::vector<uint8_t> Remainder(const std::vector<uint8_t> &msgHighFirst, unsigned n)
{
    // The generator is multiplied out here one factor (x + alpha^i) at a time instead of being
    // read from the encoder's table, so an error in that table cannot hide. For n = 2 it grows
    // from {1} to {1, 2} to {1, 6, 8}.
    std::vector<uint8_t> g = {1}; // highest first
    for (unsigned i = 1; i <= n; ++i) {
        std::vector<uint8_t> next(g.size() + 1, 0);
        for (size_t k = 0; k < g.size(); ++k) {
            next[k] ^= g[k];
            next[k + 1] ^= gf_mul(g[k], Pow(i));
        }
        g = next;
    }
    std::vector<uint8_t> work = msgHighFirst;
    work.resize(msgHighFirst.size() + n, 0);
    // The leading coefficient of g is 1, so f cancels work[k] exactly. That byte is not read
    // again, which is why j starts at 1 and leaves it uncleared; the remainder ends up in the last
    // n bytes.
    for (size_t k = 0; k < msgHighFirst.size(); ++k) {
        const uint8_t f = work[k];
        for (size_t j = 1; j < g.size(); ++j) {
            work[k + j] ^= gf_mul(f, g[j]);
        }
    }
    return std::vector<uint8_t>(work.end() - n, work.end());
}

// The limit of 40 frames lets a group run past markers. The codeword test puts at most 39 of them
// into a group, so the group ends by reaching k packets and all n checks are sent.
EcEncParams RsParams(unsigned n, uint16_t k)
{
    EcEncParams p = BaseParams(VIDEC_MODE_RS);
    p.astRsRef[VIDEC_REF_NPF] = EcEncRsRefRow{k, n, 1456};
    p.uwMultiFrm = 40;
    return p;
}

// Each round encodes one full group of 1 to 40 packets with mixed lengths and markers. Unlike TND,
// the data packets go out first, so the first k sent are data and the rest are checks.
TEST(VidEcReference, ReedSolomonCodewordsByDefinition)
{
    std::mt19937_64 rng(0x52534445F00Dull);
    for (unsigned n = 2; n <= 12; n += 2) {
        for (int round = 0; round < 3; ++round) {
            const uint16_t k = static_cast<uint16_t>(1 + rng() % 40);
            Encoder e(RsParams(n, k));
            for (uint16_t i = 0; i < k; ++i) {
                const uint32_t len = 13 + static_cast<uint32_t>(rng() % 1400);
                Pkt p = H264Len(i, 1, (rng() % 3) == 0 && i + 1 != k, len, static_cast<uint32_t>(rng()));
                ASSERT_EQ(e.Process(p), 0);
            }
            ASSERT_EQ(e.rec.sent.size(), static_cast<size_t>(k) + n) << "a full group sends every row";
            std::vector<Pkt> data, checks;
            size_t l = 0;
            for (size_t i = 0; i < e.rec.sent.size(); ++i) {
                (i < k ? data : checks).push_back(e.rec.sent[i].bytes);
                if (i < k) {
                    l = std::max(l, e.rec.sent[i].bytes.size() - 12);
                }
            }
            std::vector<std::vector<uint8_t>> parity;
            std::vector<uint32_t> words;
            std::vector<std::array<uint8_t, 2>> lenPar;
            for (const Pkt &c : checks) {
                const Sei s = ParseSei(c);
                ASSERT_EQ(s.type, 172);
                ASSERT_TRUE(s.stop);
                // Behind the parity block, as long as the longest data payload, stand seven bytes:
                // a four-byte word, two length parity bytes and the number of data packets.
                ASSERT_EQ(s.payload.size(), l + 7);
                parity.emplace_back(s.payload.begin(), s.payload.begin() + static_cast<long>(l));
                words.push_back(Le32(&s.payload[l]));
                lenPar.push_back({s.payload[l + 4], s.payload[l + 5]});
                EXPECT_EQ(s.payload[l + 6], k);
            }
            // Payload bytes (zero beyond each end), then the 4-byte little-endian lengths and
            // markers, each column a codeword with roots alpha^1..alpha^n.
            auto column = [&](auto dataByte, auto checkByte) {
                // One byte from every data packet in sending order, followed by one from each
                // check, forms a codeword with its highest power first. It is tested twice: by its
                // roots, and by comparing the check bytes with the remainder of the test's own
                // division.
                std::vector<uint8_t> msg, cw;
                for (uint16_t d = 0; d < k; ++d) {
                    msg.push_back(dataByte(d));
                }
                cw = msg;
                for (unsigned i = 0; i < n; ++i) {
                    cw.push_back(checkByte(i));
                }
                for (unsigned r = 1; r <= n; ++r) {
                    if (Eval(cw, Pow(r)) != 0) {
                        return false;
                    }
                }
                return Remainder(msg, n) == std::vector<uint8_t>(cw.end() - n, cw.end());
            };
            for (size_t j = 0; j < l; ++j) {
                // A packet shorter than the longest counts as zero beyond its end, the same
                // padding a decoder has to assume.
                ASSERT_TRUE(column([&](uint16_t d) { return j + 12 < data[d].size() ? data[d][12 + j] : uint8_t{0}; },
                                   [&](unsigned i) { return parity[i][j]; }))
                    << "n " << n << " k " << k << " byte " << j;
            }
            for (int b = 0; b < 2; ++b) {
                // The checks carry the length parity with the high byte first, hence the index 1 -
                // b. For a length of 1000 (0x03E8), b = 0 takes 0xE8 and compares against the
                // second parity byte.
                ASSERT_TRUE(column(
                    [&](uint16_t d) { return static_cast<uint8_t>((data[d].size() - 12) >> (8 * b)); },
                    [&](unsigned i) { return lenPar[i][1 - b]; }))
                    << "length byte " << b;
            }
            ASSERT_TRUE(column([&](uint16_t d) { return static_cast<uint8_t>(Marker(data[d]) ? 1 : 0); },
                               [&](unsigned i) { return static_cast<uint8_t>(words[i] & 0xFF); }))
                << "markers";
        }
    }
}

// Any K of the K + n rows rebuild the group: every erasure set of up to n rows (data or check) is
// solved with the library's matrix inversion over the surviving rows of [I; A], A taken from the
// test's own long division, and gives back the payloads and lengths as sent.
TEST(VidEcReference, ReedSolomonErasuresSolveFromTheWireBytes)
{
    constexpr unsigned k = 10, n = 4;
    Encoder e(RsParams(n, k));
    std::mt19937_64 rng(0xE5A5Eull);
    for (uint16_t i = 0; i < k; ++i) {
        ASSERT_EQ(e.Process(H264Len(i, 1, false, 13 + static_cast<uint32_t>(rng() % 1200), static_cast<uint32_t>(rng()))),
                  0);
    }
    ASSERT_EQ(e.rec.sent.size(), k + n);
    size_t l = 0;
    for (unsigned i = 0; i < k; ++i) {
        l = std::max(l, e.rec.sent[i].bytes.size() - 12);
    }
    // Rows: payload bytes zero-padded to l, then the two length bytes (big-endian) as the code's
    // positions l (byte 1) and l + 1 (byte 0).
    std::vector<std::vector<uint8_t>> rows(k + n, std::vector<uint8_t>(l + 2, 0));
    for (unsigned i = 0; i < k; ++i) {
        const Pkt &d = e.rec.sent[i].bytes;
        std::copy(d.begin() + 12, d.end(), rows[i].begin());
        rows[i][l] = static_cast<uint8_t>((d.size() - 12) >> 8);
        rows[i][l + 1] = static_cast<uint8_t>(d.size() - 12);
    }
    // Each check row gets its two length parity bytes in the same order as the data rows, high
    // byte first. One set of coefficients can then solve payload and length columns alike.
    for (unsigned c = 0; c < n; ++c) {
        const Sei s = ParseSei(e.rec.sent[k + c].bytes);
        ASSERT_EQ(s.payload.size(), l + 7);
        std::copy(s.payload.begin(), s.payload.begin() + static_cast<long>(l), rows[k + c].begin());
        rows[k + c][l] = s.payload[l + 4];
        rows[k + c][l + 1] = s.payload[l + 5];
    }
    // The code is linear, so the remainder of a message with a single 1 at place i is column i of
    // A. Ten such divisions give the whole check part of the matrix.
    std::vector<uint8_t> g((k + n) * k, 0); // [I; A]
    for (unsigned i = 0; i < k; ++i) {
        g[i * k + i] = 1;
        std::vector<uint8_t> unit(k, 0);
        unit[i] = 1;
        const std::vector<uint8_t> r = Remainder(unit, n);
        for (unsigned c = 0; c < n; ++c) {
            g[(k + c) * k + i] = r[c];
        }
    }
    unsigned sets = 0;
    for (unsigned mask = 0; mask < (1u << (k + n)); ++mask) {
        if (__builtin_popcount(mask) > static_cast<int>(n)) {
            continue;
        }
        std::vector<unsigned> keep;
        // The first k surviving rows are taken. At most n of the k + n are lost, so there are
        // always enough, and surviving data rows come before checks.
        for (unsigned r = 0; r < k + n && keep.size() < k; ++r) {
            if (((mask >> r) & 1) == 0) {
                keep.push_back(r);
            }
        }
        std::vector<uint8_t> b(k * k), inv(k * k);
        for (unsigned i = 0; i < k; ++i) {
            std::copy(g.begin() + keep[i] * k, g.begin() + keep[i] * k + k, b.begin() + i * k);
        }
        // The inversion uses its input as working space, so b is copied afresh for each erasure
        // set. A singular matrix here would mean that these k survivors do not determine the
        // group.
        ASSERT_EQ(gf_invert_matrix(b.data(), inv.data(), static_cast<int>(k)), 0) << std::hex << mask;
        for (unsigned lost = 0; lost < k; ++lost) {
            if (((mask >> lost) & 1) == 0) {
                continue;
            }
            // Row `lost` of the inverse combines the survivors into the missing data row.
            // rows[lost] is not among the kept rows, so it serves only as the expected value.
            for (size_t j = 0; j < l + 2; ++j) {
                uint8_t v = 0;
                for (unsigned i = 0; i < k; ++i) {
                    v ^= gf_mul(inv[lost * k + i], rows[keep[i]][j]);
                }
                ASSERT_EQ(v, rows[lost][j]) << "erasures " << std::hex << mask << " packet " << lost << " byte " << j;
            }
        }
        ++sets;
    }
    // These are the ways to lose 0, 1, 2, 3 or 4 of 14 rows, 1471 in all. The count guards against
    // a loop that quietly skips sets.
    EXPECT_EQ(sets, 1u + 14 + 91 + 364 + 1001);
}

// ---- XOR matrices -----------------------------------------------------------------------------

struct Oracle {
    // Held by reference, so the matrix must outlive the oracle. In both methods the vector `lost`
    // lists the data nodes first and then the check rows, dataNum + chkNum entries in all.
    const videc::Matrix &m;

    // Peeling over the surviving check rows; true when every lost data node comes back.
    bool Peels(const std::vector<bool> &lost) const
    {
        std::vector<bool> miss(lost.begin(), lost.begin() + m.dataNum);
        bool progress = true;
        // A row helps when exactly one packet it covers is missing. Each repair may free another
        // row, so passes repeat until one brings nothing new. In TND_6_4 with packets 0 and 1
        // lost, row 0 misses both, row 1 (101110) misses only 0 and restores it, and then row 3
        // (110100) restores 1.
        while (progress) {
            progress = false;
            for (unsigned r = 0; r < m.chkNum; ++r) {
                if (lost[m.dataNum + r]) {
                    continue;
                }
                int only = -1, count = 0;
                for (unsigned c = 0; c < m.dataNum; ++c) {
                    if (videc::Covers(m, r, c) && miss[c]) {
                        only = static_cast<int>(c);
                        ++count;
                    }
                }
                if (count == 1) {
                    miss[static_cast<size_t>(only)] = false;
                    progress = true;
                }
            }
        }
        for (bool b : miss) {
            if (b) {
                return false;
            }
        }
        return true;
    }

    // GF(2) rank of the surviving rows over the lost data columns equals their number.
    bool RankAllows(const std::vector<bool> &lost) const
    {
        std::vector<unsigned> cols;
        for (unsigned c = 0; c < m.dataNum; ++c) {
            if (lost[c]) {
                cols.push_back(c);
            }
        }
        std::vector<uint64_t> rows;
        for (unsigned r = 0; r < m.chkNum; ++r) {
            if (lost[m.dataNum + r]) {
                continue;
            }
            uint64_t v = 0;
            for (size_t i = 0; i < cols.size(); ++i) {
                // Bit i stands for the i-th lost column, not for the packet's own number. Packets
                // that arrived are known and drop out of the equations; the widest matrix has 34
                // columns, which fit into 64 bits.
                v |= videc::Covers(m, r, cols[i]) ? (uint64_t{1} << i) : 0;
            }
            rows.push_back(v);
        }
        size_t rank = 0;
        // Elimination over GF(2): a row with the current bit set is swapped to place `rank` and
        // added to every other row that has the bit. A column without such a row leaves the rank
        // short. Rows 110, 011 and 111 with all three packets lost stall peeling, since none
        // misses just one, but their rank is 3.
        for (size_t bit = 0; bit < cols.size(); ++bit) {
            for (size_t r = rank; r < rows.size(); ++r) {
                if ((rows[r] >> bit) & 1) {
                    std::swap(rows[r], rows[rank]);
                    for (size_t o = 0; o < rows.size(); ++o) {
                        if (o != rank && ((rows[o] >> bit) & 1)) {
                            rows[o] ^= rows[rank];
                        }
                    }
                    ++rank;
                    break;
                }
            }
        }
        return rank == cols.size();
    }
};

// A matrix has eight row slots. The first chkNum must be strings of exactly dataNum digits and the
// rest null, so an empty matrix must have eight null rows.
void CheckMatrixShape(const videc::Matrix &m)
{
    for (unsigned r = 0; r < 8; ++r) {
        if (r < m.chkNum) {
            // The assertion must come first, because building a std::string from a null pointer is
            // undefined.
            ASSERT_NE(m.rows[r], nullptr) << m.name;
            EXPECT_EQ(std::string(m.rows[r]).size(), m.dataNum) << m.name << " row " << r;
            EXPECT_EQ(std::string(m.rows[r]).find_first_not_of("01"), std::string::npos) << m.name;
        } else {
            EXPECT_EQ(m.rows[r], nullptr) << m.name;
        }
    }
}

TEST(VidEcReference, MatricesAtTheirEdgePoints)
{
    const char *h264[] = {"TND_2_1", "TND_6_4", "TND_10_4", "TND_15_5", "TND_20_5", "TND_24_6", "TND_29_6",
                          "TND_34_6", "TND_34_1"};
    for (unsigned i = 0; i < 9; ++i) {
        EXPECT_STREQ(videc::kTndH264[i]->name, h264[i]);
        CheckMatrixShape(*videc::kTndH264[i]);
    }
    EXPECT_STREQ(videc::TndH264MatName(9), "TND_BUTT");
    const char *h263[] = {"TND_2_1",  "TND_4_3",  "TND_4_4",  "TND_6_4",  "TND_24_6", "TND_10_4",
                          "TND_10_5", "TND_15_5", "TND_20_5", "TND_29_6", "TND_34_6", "TND_34_1"};
    for (unsigned i = 0; i < 12; ++i) {
        EXPECT_STREQ(videc::kTndH263[i]->name, h263[i]);
        CheckMatrixShape(*videc::kTndH263[i]);
    }
    // Indices 0 to 12 are real matrices; 13 to 15 exist but have no data and no checks. An index
    // beyond the table, such as 20 below, also yields a matrix without data.
    const unsigned stndD[] = {5, 7, 8, 9, 10, 11, 12, 15, 18, 19, 24, 26, 34, 0, 0, 0};
    const unsigned stndC[] = {5, 7, 4, 6, 4, 4, 6, 5, 6, 5, 7, 6, 1, 0, 0, 0};
    for (unsigned i = 0; i < 16; ++i) {
        const videc::Matrix &m = *videc::EcEncH264GetSTndMat(i);
        EXPECT_EQ(m.dataNum, stndD[i]) << i;
        EXPECT_EQ(m.chkNum, stndC[i]) << i;
        CheckMatrixShape(m);
    }
    EXPECT_STREQ(videc::kStnd[10].name, "STND_24_7");
    EXPECT_STREQ(videc::kStnd[13].name, "STND_BUTT");
    EXPECT_EQ(videc::EcEncH264GetSTndMat(20)->dataNum, 0);
    EXPECT_STREQ(videc::kTnd6_4.rows[2], "001101");
    EXPECT_STREQ(videc::kTnd6_4.rows[3], "110100");
    EXPECT_STREQ(videc::kTnd34_1.rows[0], std::string(34, '1').c_str());
    EXPECT_STREQ(videc::kStnd[12].rows[0], std::string(34, '1').c_str());
    EXPECT_STREQ(videc::kTnd34_6.rows[5], "0110011111110111011101011011101011");
    EXPECT_STREQ(videc::kStnd[11].rows[5], "11001011111011001110100100");
    EXPECT_STREQ(videc::kTnd29_6.rows[0], "01101111111101011011111111111");
    EXPECT_STREQ(videc::kStnd[9].rows[4], "0000000011111111111");
}

// Prints for each matrix how many single and double losses peeling repairs, and how many double
// losses only a full solution would. The nine H.264 names all occur in the H.263 list, so that
// list and the 13 real STND matrices are walked.
TEST(VidEcReference, PeelingOracleOfEveryMatrix)
{
    std::vector<const videc::Matrix *> all(videc::kTndH263, videc::kTndH263 + videc::kTndH263MatNum);
    for (unsigned i = 0; i < 13; ++i) {
        all.push_back(&videc::kStnd[i]);
    }
    std::printf("matrix       nodes  single-ok  double-ok/pairs  rank-only\n");
    for (const videc::Matrix *m : all) {
        const Oracle o{*m};
        const unsigned nodes = m->dataNum + m->chkNum;
        unsigned singles = 0, doubles = 0, pairs = 0, rankOnly = 0;
        for (unsigned a = 0; a < nodes; ++a) {
            std::vector<bool> lost(nodes, false);
            lost[a] = true;
            // Losing a check row alone counts as repaired, since no data packet is then missing.
            singles += o.Peels(lost) ? 1 : 0;
            for (unsigned b = a + 1; b < nodes; ++b) {
                lost[b] = true;
                const bool peel = o.Peels(lost);
                const bool rank = o.RankAllows(lost);
                // Whatever peeling restores is also determined by the equations, so a peeled
                // pattern without full rank would mean that one of the two oracles is wrong.
                EXPECT_TRUE(!peel || rank) << m->name << " peeling beyond the rank";
                doubles += peel ? 1 : 0;
                rankOnly += (!peel && rank) ? 1 : 0;
                ++pairs;
                // Restored before the next b, so that a and one other node are lost at a time. For
                // TND_6_4 this makes 10 * 9 / 2 = 45 pairs.
                lost[b] = false;
            }
        }
        std::printf("%-12s %5u  %9u  %6u/%-6u  %9u\n", m->name, nodes, singles, doubles, pairs, rankOnly);
        EXPECT_EQ(singles, nodes) << m->name << ": every single loss is repaired";
    }
    // STND_5_5: each row leaves out one column, so any two lost data packets come back.
    const Oracle s55{videc::kStnd[0]};
    for (unsigned a = 0; a < 5; ++a) {
        for (unsigned b = a + 1; b < 5; ++b) {
            std::vector<bool> lost(10, false);
            lost[a] = lost[b] = true;
            // The row that leaves out a still covers b and has it as its only missing packet, and
            // the other way round.
            EXPECT_TRUE(s55.Peels(lost)) << a << "," << b;
        }
    }
    const Oracle t21{videc::kTnd2_1};
    // The single row covers both lost packets, so its count stays at 2 and peeling stops without a
    // repair.
    EXPECT_FALSE(t21.Peels({true, true, false}));
}

// Every single lost data packet of a TND frame and of an STND group comes back byte-exact from
// the check packets as sent, by the XOR and length fields alone.
TEST(VidEcReference, SingleLossesRepairFromTheWireBytes)
{
    {
        Encoder e(BaseParams(VIDEC_MODE_TND)); // TND_6_4
        const uint32_t lens[] = {300, 1280, 13, 640, 901, 77};
        for (uint16_t i = 0; i < 6; ++i) {
            ASSERT_EQ(e.Process(H264Len(i, 5, i == 5, lens[i], 40u + i)), 0);
        }
        ASSERT_EQ(e.rec.sent.size(), 10u);
        for (unsigned lost = 0; lost < 6; ++lost) {
            // TND sends its four checks first, so data packet j stands at index 4 + j.
            const Pkt &want = e.rec.sent[4 + lost].bytes;
            const unsigned row = 0; // row 0 (111111) covers every packet
            const std::vector<uint8_t> r = Rbsp(e.rec.sent[row].bytes);
            const size_t n = r[r.size() - 10];
            const size_t l = r.size() - n - 22;
            std::vector<uint8_t> x(r.begin() + 10, r.begin() + 10 + static_cast<long>(l));
            // The field is the sum of the six lengths after the RTP header, 3211 - 72 = 3139 here.
            // Taking away the five that arrived leaves the lost one's: for packet 2 that is 3139 -
            // 3138 = 1, a single payload byte.
            uint32_t len = static_cast<uint32_t>((r[r.size() - 12] << 8) | r[r.size() - 11]);
            for (unsigned j = 0; j < 6; ++j) {
                if (j == lost) {
                    continue;
                }
                const Pkt &d = e.rec.sent[4 + j].bytes;
                for (size_t b = 12; b < d.size(); ++b) {
                    x[b - 12] ^= d[b];
                }
                len -= static_cast<uint32_t>(d.size() - 12);
            }
            ASSERT_LE(len, l);
            EXPECT_TRUE(std::equal(want.begin() + 12, want.end(), x.begin())) << "packet " << lost;
            EXPECT_EQ(len, want.size() - 12);
            const size_t e4 = want.size();
            EXPECT_EQ(r[10 + l + lost], static_cast<uint8_t>(want[e4 - 1] + want[e4 - 2] + want[e4 - 3] + want[e4 - 4]));
        }
    }
    {
        EcEncParams p = BaseParams(VIDEC_MODE_STND); // STND_5_5
        Encoder e(p);
        const uint32_t lens[] = {412, 199, 1300, 14, 655};
        for (uint16_t i = 0; i < 5; ++i) {
            ASSERT_EQ(e.Process(H264Len(i, 5, i == 4, lens[i], 90u + i)), 0);
        }
        ASSERT_EQ(e.rec.sent.size(), 10u);
        const char *rows[] = {"11110", "11101", "11011", "10111", "01111"};
        for (unsigned lost = 0; lost < 5; ++lost) {
            unsigned row = 0;
            // The search ends at row 0 or 1: row 0 covers packets 0 to 3, and row 1 covers packet
            // 4.
            while (rows[row][lost] != '1') {
                ++row; // the first row covering the lost packet
            }
            const Sei sei = ParseSei(e.rec.sent[5 + row].bytes);
            const size_t l = sei.payload.size() - 7;
            std::vector<uint8_t> x(sei.payload.begin(), sei.payload.begin() + static_cast<long>(l));
            uint32_t len = static_cast<uint32_t>((sei.payload[l + 4] << 8) | sei.payload[l + 5]);
            for (unsigned j = 0; j < 5; ++j) {
                if (j == lost || rows[row][j] != '1') {
                    continue;
                }
                const Pkt &d = e.rec.sent[j].bytes;
                for (size_t b = 12; b < d.size(); ++b) {
                    x[b - 12] ^= d[b];
                }
                // STND combines the lengths by exclusive-or, where TND adds them. Subtracting
                // here, or using exclusive-or in the TND part above, would give a wrong length.
                len ^= static_cast<uint32_t>(d.size() - 12);
            }
            const Pkt &want = e.rec.sent[lost].bytes;
            ASSERT_EQ(len, want.size() - 12) << "packet " << lost;
            EXPECT_TRUE(std::equal(want.begin() + 12, want.end(), x.begin())) << "packet " << lost;
        }
    }
}

// ---- tshark ---------------------------------------------------------------------------------------

TEST(VidEcReference, TsharkReadsCheckPacketsAsSei)
{
    if (!vyra::test::HaveCommand("tshark")) {
        GTEST_SKIP() << "tshark missing (scripts/deps.txt)";
    }
    vyra::test::TempDir dir("videctshark");
    constexpr uint16_t kPort = 40000;
    struct Stream {
        EcEncParams p;
        const char *codec;
        std::string want; // NAL unit types in order of sending
    };
    EcEncParams tnd = BaseParams(VIDEC_MODE_TND);
    EcEncParams stnd = BaseParams(VIDEC_MODE_STND);
    EcEncParams rs = BaseParams(VIDEC_MODE_RS);
    rs.astRsRef[VIDEC_REF_NPF] = EcEncRsRefRow{3, 2, 1456};
    // Copied after the reference row is set, so both RS streams use 3 data and 2 check packets and
    // differ in the codec alone.
    EcEncParams rs265 = rs;
    rs265.eVidPtl = VIDEC_PTL_H265;
    for (const EcEncParams *p : {&tnd, &stnd, &rs, &rs265}) {
        const bool h265 = p->eVidPtl == VIDEC_PTL_H265;
        Encoder e(*p);
        for (uint16_t i = 0; i < 3; ++i) {
            if (h265) {
                // The two-byte H.265 NAL header: the type is (0x02 >> 1) & 0x3F = 1, the same
                // number that the expected text uses for H.264 data packets. The nonzero fill
                // keeps start code patterns out of the payload.
                Pkt pl = {0x02, 0x01};
                pl.resize(300, static_cast<uint8_t>(0x40 + i));
                ASSERT_EQ(e.Process(Rtp(i, 1, i == 2, pl)), 0);
            } else {
                ASSERT_EQ(e.Process(H264Len(i, 1, i == 2, 300 + 100 * i, i)), 0);
            }
        }
        mptest::PcapWriter pcap;
        std::string want;
        for (const Sent &s : e.rec.sent) {
            pcap.Add(kPort, s.bytes.data(), s.bytes.size());
            // The SEI payload type tells the schemes apart in H.264, while H.265 has one number of
            // its own.
            const int sei = h265 ? 173 : p->eEcMode == VIDEC_MODE_TND ? 169 : p->eEcMode == VIDEC_MODE_STND ? 170 : 172;
            const bool check = IsCheck(s.bytes, static_cast<uint8_t>(sei));
            // One entry is NAL unit type, SEI payload type and sequence number. A TND check with
            // number 0 gives "6|169|0;" and a data packet with number 4 gives "1||4;", its middle
            // field empty because it has no SEI message. SEI is type 6 in H.264 and 39 in H.265.
            want += std::string(check ? (h265 ? "39|" : "6|") + std::to_string(sei) : "1|") + "|" +
                    std::to_string(Seq(s.bytes)) + ";";
        }
        const std::string file = dir.path() + "/videc.pcap";
        ASSERT_TRUE(pcap.Write(file));
        const std::string codec = h265 ? "h265" : "h264";
        // Neither the port nor the dynamic payload type 96 says what the packets hold, so tshark
        // is told to read the port as RTP and type 96 as the codec under test.
        const std::string base = "tshark -n -r " + file + " -d udp.port==" + std::to_string(kPort) +
                                 ",rtp -d rtp.pt==96," + codec;
        // The filter selects packets tshark cannot parse fully, so no output line may appear.
        EXPECT_TRUE(vyra::test::OutputLines(base + " -Y _ws.malformed 2>/dev/null").empty()) << codec << " mode " << p->eEcMode;
        std::string got;
        for (const std::string &l :
             vyra::test::OutputLines(base + " -T fields -E separator='|' -e " + codec + (h265 ? ".nal_unit_type" : ".nal_unit_hdr") + " -e " + codec + ".payloadtype -e rtp.seq 2>/dev/null")) {
            // Lines come in capture order, which is the order of sending, so one string comparison
            // covers types, numbers and order together.
            got += l + ";";
        }
        EXPECT_EQ(got, want) << codec << " mode " << p->eEcMode;
    }
}

} // namespace
