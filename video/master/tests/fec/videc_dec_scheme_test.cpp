// Edge cases of the TND, STND and RS decoders on packets of our encoder changed where a case
// needs it, and the Reed-Solomon erasure solve against ISA-L's over the same surviving rows.
#include <gtest/gtest.h>

#include <isa-l/erasure_code.h>

#include <cstring>
#include <random>

#include "fec/videc_dec_support.h"

namespace videctest {
namespace {

// Drives the decoder with complete RTP packets and checks what it delivers together with its
// counters. The recovery tests take frames through Encode, choose wire indices to drop and pass
// both to Decode; SplitGroups tells them which indices are data and which are checks. Other tests
// feed hand-built packets to a Decoder one at a time, and there the order of Process calls matters
// because the object keeps state between them. Packet bytes 0 to 11 are the RTP header and the NAL
// unit starts at byte 12, so the offsets 12 and 13 recur throughout.
std::vector<uint8_t> Header(const std::vector<uint8_t> &pkt) { return std::vector<uint8_t>(pkt.begin(), pkt.begin() + 12); }

// A TND check packet rebuilt from an edited RBSP, its length field written as the sender does.
std::vector<uint8_t> ReescapeTnd(const std::vector<uint8_t> &pkt, const std::vector<uint8_t> &rbsp)
{
    // The length field counts escaped bytes, so it can only be filled in after the escaping. It is
    // patched straight into the escaped tail, nine bytes from the end. The low four bits go into
    // the low nibble of w[2], whose high nibble is kept, and the next eight into w[3]: e = 0x123
    // gives nibble 3 and byte 0x12.
    std::vector<uint8_t> out = Header(pkt);
    out.resize(12 + 4096);
    const int32_t e = videc::EcEncH264TndRbspToEbsp(out.data() + 12, rbsp.data(), static_cast<uint32_t>(rbsp.size()), 4096);
    EXPECT_GT(e, 0);
    out.resize(12 + static_cast<size_t>(e));
    uint8_t *w = out.data() + out.size() - 9;
    w[2] = static_cast<uint8_t>((w[2] & 0xF0) | (e & 0x0F));
    w[3] = static_cast<uint8_t>(e >> 4);
    return out;
}

TEST(VidEcDecTnd, AWrongFingerprintDiscardsTheRebuiltPacket)
{
    EcEncParams ep = BaseParams(VIDEC_MODE_TND);
    // With a single check for the group, one lost packet can still be rebuilt, so the result
    // hinges on the fingerprint alone.
    ep.eTndMatIdx = 8; // one check over up to 34 packets
    auto wire = Encode(ep, MakeFrames(2, 6, 100, 3));
    ASSERT_EQ(wire.size(), 14u);
    ASSERT_TRUE(IsCheck(wire[7], 169));
    // The edit is made on the unescaped bytes, since offsets from the end would shift if an escape
    // byte lay in between. The packet count n sits ten bytes from the end and the n fingerprints,
    // one byte per position, end just before the last twelve bytes. With n = 6 and position 2 that
    // is r.size() - 16.
    std::vector<uint8_t> r = Rbsp(wire[7]);
    const size_t n = r[r.size() - 10];
    ASSERT_EQ(n, 6u);
    const size_t lostPos = 2;
    r[r.size() - 12 - n + lostPos] ^= 0x5A; // the fingerprint of position 2
    wire[7] = ReescapeTnd(wire[7], r);
    // Wire index 7 is the check and 8 to 13 are its six data packets, so index 10 is the lost
    // position 2. Of the 12 data packets 11 come out: the rebuilt one fails the comparison and is
    // counted as a failed recovery instead of being delivered.
    const DecodeResult res = Decode(DecParams(), wire, {8 + lostPos});
    EXPECT_EQ(res.out.size(), 11u);
    EXPECT_EQ(res.status.udwErrRecord[videc::kErrTndWrongChk], 1);
    EXPECT_EQ(res.status.udwH264RecFail, 1u);
}

// An STND check packet as the sender builds it, from its fields.
std::vector<uint8_t> StndCheck(uint16_t seq, uint32_t ts, unsigned grp, unsigned sel, unsigned idx, bool last,
                               uint16_t mask, const std::vector<uint8_t> &x, uint16_t lenField, uint8_t count)
{
    // The size byte covers x plus the seven trailer bytes pushed below: two for the packed fields,
    // two for the mask, two for the length and one for the count. It is a single byte without the
    // 0xFF extension, so x must stay below 248 bytes. The final 0x80 is the RBSP stop bit and is
    // not counted.
    std::vector<uint8_t> nal = {0x06, 170, static_cast<uint8_t>(x.size() + 7)};
    nal.insert(nal.end(), x.begin(), x.end());
    // Group takes bits 0 to 3, selector 4 to 10, index 11 to 14 and the last flag bit 15. Nothing
    // is masked, so a value too wide for its field spills into the next. This word goes out low
    // byte first while mask and length go high byte first: group 1 with selector 13 gives 0xD1,
    // 0x00.
    const uint32_t low = grp | (sel << 4) | (idx << 11) | (last ? 0x8000u : 0);
    nal.push_back(static_cast<uint8_t>(low));
    nal.push_back(static_cast<uint8_t>(low >> 8));
    nal.push_back(static_cast<uint8_t>(mask >> 8));
    nal.push_back(static_cast<uint8_t>(mask));
    nal.push_back(static_cast<uint8_t>(lenField >> 8));
    nal.push_back(static_cast<uint8_t>(lenField));
    nal.push_back(count);
    nal.push_back(0x80);
    std::vector<uint8_t> e(nal.size() * 2);
    e.resize(static_cast<size_t>(videc::EcEncH264TndRbspToEbsp(e.data(), nal.data(), static_cast<uint32_t>(nal.size()),
                                                                static_cast<uint32_t>(e.size()))));
    return Rtp(seq, ts, false, e);
}

TEST(VidEcDecStnd, MatrixStoreAndReceivedMatrices)
{
    // One decoder serves all the steps below, and each relies on what the earlier messages left in
    // the matrix store. Moving the first check behind a stored matrix would change its result.
    Decoder d(DecParams());
    // A received-matrix selector before any matrix was received.
    EXPECT_EQ(d.Process(StndCheck(1, 100, 0, 14, 0, false, 3, {1, 2, 3}, 3, 1)), VIDEC_DEC_ERR_STND_MAT);
    // D 65 is refused, D 40 stored with its rows read most significant bit first.
    std::vector<uint8_t> big = {0x06, 171, 2, 65, 1, 0x80};
    // The refusal must leave the store untouched, hence the look at udwRecvValid right after it.
    EXPECT_EQ(d.Process(Rtp(2, 100, false, big)), VIDEC_DEC_ERR_NEW_MAT);
    EXPECT_EQ(d.Mgnt()->pstStore->udwRecvValid, 0u);
    // The payload size is two bytes for D and C plus two rows of eight bytes. Column j is bit 7 -
    // j % 8 of byte j / 8, so 0x01 in byte 4 is column 39.
    std::vector<uint8_t> m40 = {0x06, 171, 2 + 16, 40, 2};
    for (int i = 0; i < 8; ++i) {
        m40.push_back(i == 0 ? 0xC0 : 0x00); // row 0: columns 0 and 1
    }
    for (int i = 0; i < 8; ++i) {
        m40.push_back(i == 4 ? 0x01 : 0x00); // row 1: column 39, beyond the 36 used
    }
    m40.push_back(0x80);
    EXPECT_EQ(d.Process(Rtp(3, 100, false, m40)), 0);
    const videc::StndMatRec &rec = d.Mgnt()->pstStore->stRecv;
    EXPECT_EQ(d.Mgnt()->pstStore->udwRecvValid, 1u);
    EXPECT_EQ(rec.ucDataNum, 40);
    EXPECT_EQ(rec.ucChkNum, 2);
    EXPECT_EQ(rec.aucRows[0][0] + rec.aucRows[0][1] + rec.aucRows[0][2], 2);
    int row1 = 0;
    for (unsigned j = 0; j < videc::kStndCols; ++j) {
        row1 += rec.aucRows[1][j];
    }
    EXPECT_EQ(row1, 0);
    // A truncated matrix message keeps the rows it does not hold at zero.
    std::vector<uint8_t> cut = {0x06, 171, 40, 8, 4, 0xFF, 0x80};
    EXPECT_EQ(d.Process(Rtp(4, 100, false, cut)), 0);
    // The one row byte present, 0xFF, sets columns 0 to 7 of row 0. Row 1 has to read as zero, so
    // the 0x80 stop byte must not be taken for matrix bits.
    EXPECT_EQ(d.Mgnt()->pstStore->stRecv.aucRows[0][7], 1);
    EXPECT_EQ(d.Mgnt()->pstStore->stRecv.aucRows[1][0], 0);
    // Now selector 13 is accepted.
    EXPECT_EQ(d.Process(StndCheck(5, 100, 1, 13, 0, false, 0xF, {9, 9}, 2, 1)), 0);
}

TEST(VidEcDecStnd, VirtualChecksOnlyBelowEightData)
{
    struct Case {
        unsigned sel;
        uint32_t virt;
    };
    uint32_t chn = 60;
    for (const Case c : {Case{0, 26}, Case{1, 120}, Case{2, 0}}) {
        // A new decoder on its own channel number for each case, so that the virtual check count
        // comes from this one packet.
        Decoder d(DecParams(), chn++);
        const videc::Matrix &mx = videc::kStnd[c.sel];
        // The mask has one bit for each check row of the selected matrix, and the count field
        // carries its full number of data packets.
        EXPECT_EQ(d.Process(StndCheck(1, 100, 0, c.sel, 0, false, static_cast<uint16_t>((1u << mx.chkNum) - 1), {7}, 1,
                                      mx.dataNum)),
                  0);
        EXPECT_EQ(d.Mgnt()->udwVirtNum, c.virt) << mx.name;
    }
}

TEST(VidEcDecRing, FragmentsMergeBackIntoTheirUnit)
{
    EcEncParams ep = BaseParams(VIDEC_MODE_STND);
    ep.ucStndMatIdx = 7; // 15 x 5
    // Units of 800 bytes exceed the slice length, so each travels as several FU-A fragments, NAL
    // type 28. This gives the decoder something to merge.
    ep.uwSliceLen = 300;
    std::vector<std::vector<uint8_t>> in;
    for (unsigned f = 0; f < 3; ++f) {
        for (unsigned i = 0; i < 3; ++i) {
            in.push_back(H264Nal(static_cast<uint16_t>(f * 3 + i), 1000 + 3003 * f, i == 2, 0x61, 800, f * 7 + i));
        }
    }
    const auto wire = Encode(ep, in);
    EcDecParams dp = DecParams();
    dp.udwIsFUAProc = 1;
    const auto groups = SplitGroups(Scheme::Stnd, wire);
    ASSERT_GE(groups.size(), 3u);
    {
        const DecodeResult r = Decode(dp, wire, {});
        // The first group went on before the scheme was known: its fragments as they came.
        std::vector<std::vector<uint8_t>> merged;
        // Type 28 in byte 12 marks a fragment that was passed on as it came; any other type is a
        // whole unit. The six whole ones are the units of frames 1 and 2, which is why the
        // comparison starts at in[3]. The RTP headers are left out of it apart from the marker
        // bit.
        for (const auto &d : r.out) {
            if ((d.bytes[12] & 0x1F) != 28) {
                merged.push_back(d.bytes);
            }
        }
        ASSERT_EQ(merged.size(), 6u);
        for (size_t k = 0; k < 6; ++k) {
            const auto &want = in[3 + k];
            EXPECT_EQ(std::vector<uint8_t>(merged[k].begin() + 12, merged[k].end()),
                      std::vector<uint8_t>(want.begin() + 12, want.end()))
                << "unit " << k;
            EXPECT_EQ(Marker(merged[k]), Marker(want)) << "unit " << k;
        }
    }
    {
        // One fragment lost with every check of its group: none of its unit's fragments go on.
        const WireGroup &g = groups[1];
        // Dropping the checks as well makes the lost fragment unrecoverable. It belongs to in[3],
        // the first unit of the second group, so five of the six units remain.
        std::set<size_t> drop(g.checks.begin(), g.checks.end());
        drop.insert(g.data[1]);
        const DecodeResult r = Decode(dp, wire, drop);
        size_t units = 0;
        for (const auto &d : r.out) {
            units += (d.bytes[12] & 0x1F) != 28 ? 1 : 0;
            EXPECT_NE(std::vector<uint8_t>(d.bytes.begin() + 12, d.bytes.end()),
                      std::vector<uint8_t>(in[3].begin() + 12, in[3].end()));
        }
        EXPECT_EQ(units, 5u);
    }
}

// ---- Reed-Solomon against ISA-L ----------------------------------------------------------------

// The rows of the code as a generator matrix: data rows as they are, check row k the coefficient
// of degree c - 1 - k of the data polynomial modulo prod (x + alpha^i), i = 1..c.
std::vector<uint8_t> RsGenerator(unsigned d, unsigned c)
{
    // Builds the generator polynomial one root at a time: multiplying by (x + a) shifts g up one
    // degree and adds a times g. For c = 2 the roots are 2 and 4, giving {2, 1, 0} and then {8, 6,
    // 1}, that is x^2 + 6x + 8.
    std::vector<uint8_t> g(c + 1, 0);
    g[0] = 1; // g[i]: coefficient of x^i
    uint8_t a = 1;
    for (unsigned i = 1; i <= c; ++i) {
        a = gf_mul(a, 2);
        std::vector<uint8_t> ng(c + 1, 0);
        for (unsigned k = 0; k <= c; ++k) {
            if (k > 0) {
                ng[k] ^= g[k - 1];
            }
            ng[k] ^= gf_mul(g[k], a);
        }
        g = ng;
    }
    const unsigned n = d + c;
    std::vector<uint8_t> m((d + c) * d, 0);
    for (unsigned i = 0; i < d; ++i) {
        m[i * d + i] = 1;
        // Data row i stands for x^(n-1-i), so row 0 has the highest degree. Because g is monic,
        // each division step clears r[deg], and what is left below degree c is the remainder. For
        // d = 1 and c = 2, x^2 leaves 6x + 8, so the check rows hold 6 and then 8: highest degree
        // first.
        std::vector<uint8_t> r(n, 0); // x^(n-1-i) mod g
        r[n - 1 - i] = 1;
        for (int deg = static_cast<int>(n) - 1; deg >= static_cast<int>(c); --deg) {
            const uint8_t f = r[deg];
            if (f == 0) {
                continue;
            }
            for (unsigned k = 0; k <= c; ++k) {
                r[deg - c + k] ^= gf_mul(f, g[k]);
            }
        }
        for (unsigned k = 0; k < c; ++k) {
            m[(d + k) * d + i] = r[c - 1 - k];
        }
    }
    return m;
}

std::string Drops(const std::set<size_t> &drop, const WireGroup &g)
{
    std::string s = " lost:";
    for (size_t d : drop) {
        s += " " + std::to_string(d);
    }
    s += " data at " + std::to_string(g.data[0]) + " checks at " + std::to_string(g.checks[0]);
    return s;
}

TEST(VidEcDecRs, ErasuresSolvedAsIsalSolvesThem)
{
    // The fixed seed keeps the loss patterns repeatable, so a failing K and C can be run again.
    std::mt19937 rng(11);
    unsigned cases = 0;
    // K runs through 1, 2, 3, 4, 9, 14 and on to 39. With eleven values of C that makes 121
    // combinations.
    for (unsigned k = 1; k <= 40; k += (k < 4 ? 1 : 5)) {
        for (unsigned c = 2; c <= 12; ++c) {
            EcEncParams ep = BaseParams(VIDEC_MODE_RS);
            // Every reference row gets the same K and C, so the choice of row cannot change the
            // code under test.
            for (auto &row : ep.astRsRef) {
                row = EcEncRsRefRow{k, c, 1400};
            }
            const auto in = MakeFrames(2, k, 60, k * 13 + c);
            const auto wire = Encode(ep, in);
            const auto groups = SplitGroups(Scheme::Rs, wire);
            ASSERT_EQ(groups.size(), 2u);
            const WireGroup &g = groups[1];
            // The code is defined by the planned check rows, of which fewer may be sent. The
            // matrix must be built for cp rows, and checkRow maps a sent check to its row in that
            // code.
            const unsigned cp = g.rowsPlanned;
            const unsigned sent = static_cast<unsigned>(g.checks.size());
            ASSERT_GT(sent, 0u);
            // Erasures: the unsent check rows, then up to `sent` data and check rows, keeping one
            // check (its header and width start the rebuilt packets) and losing one data row.
            std::vector<bool> erased(k + cp, false);
            for (unsigned row = 0; row < cp; ++row) {
                erased[k + row] = true;
            }
            for (unsigned s2 = 0; s2 < sent; ++s2) {
                erased[k + g.checkRow[s2]] = false;
            }
            std::vector<unsigned> pick(k + sent);
            for (unsigned i = 0; i < pick.size(); ++i) {
                pick[i] = i;
            }
            std::shuffle(pick.begin(), pick.end(), rng);
            const unsigned lose = 1 + rng() % sent;
            std::set<size_t> drop;
            unsigned checksLeft = sent;
            bool anyData = false;
            // Entries below k are data rows, the rest sent checks. A check may be dropped only
            // while another one remains, and it may not use up the last loss before a data row has
            // been lost. Otherwise there would be nothing to rebuild and compare.
            for (unsigned i = 0; i < pick.size() && drop.size() < lose; ++i) {
                const unsigned r = pick[i];
                if (r < k) {
                    drop.insert(g.data[r]);
                    erased[r] = true;
                    anyData = true;
                } else if (checksLeft > 1 && (anyData || drop.size() + 1 < lose)) {
                    drop.insert(g.checks[r - k]);
                    erased[k + g.checkRow[r - k]] = true;
                    --checksLeft;
                }
            }
            if (!anyData) {
                if (drop.size() == lose) {
                    // make room for one data row
                    for (unsigned s2 = 0; s2 < sent; ++s2) {
                        if (drop.erase(g.checks[s2]) != 0) {
                            erased[k + g.checkRow[s2]] = false;
                            break;
                        }
                    }
                }
                drop.insert(g.data[0]);
                erased[0] = true;
            }
            unsigned nErased = 0;
            for (bool e : erased) {
                nErased += e ? 1 : 0;
            }
            // The cp - sent rows never sent plus at most sent losses cannot exceed cp. With cp = 6
            // and four checks sent, that is 2 + 4 = 6 at worst, which leaves at least k rows to
            // solve from.
            ASSERT_LE(nErased, cp);
            const bool recoverable = true;
            const DecodeResult r = Decode(DecParams(), wire, drop);
            // The library's solve over the first k surviving rows.
            const std::vector<uint8_t> rsg = RsGenerator(k, cp);
            const std::vector<uint8_t> first = Rbsp(wire[g.checks[0]]);
            size_t w = 0;
            {
                // The payload size is coded as a run of 0xFF bytes worth 255 each plus a final
                // smaller byte: FF 2D is 255 + 45 = 300. Taking off the seven trailer bytes leaves
                // the row width, here 293.
                uint32_t size = 0;
                size_t i = 2;
                while (first[i] == 0xFF) {
                    size += 255;
                    ++i;
                }
                size += first[i];
                w = size - 7;
            }
            // All rows need the same width for the solve, so shorter data payloads stay padded
            // with zeros, as the code treats them.
            std::vector<std::vector<uint8_t>> rowBytes(k + cp, std::vector<uint8_t>(w, 0));
            for (unsigned i = 0; i < k; ++i) {
                const auto &p = wire[g.data[i]];
                std::copy(p.begin() + 12, p.end(), rowBytes[i].begin());
            }
            for (unsigned s = 0; s < sent; ++s) {
                const std::vector<uint8_t> rb = Rbsp(wire[g.checks[s]]);
                size_t i = 2;
                while (rb[i] == 0xFF) {
                    ++i;
                }
                ++i;
                std::copy(rb.begin() + static_cast<long>(i), rb.begin() + static_cast<long>(i + w),
                          rowBytes[k + g.checkRow[s]].begin());
            }
            if (!recoverable) {
                continue;
            }
            std::vector<uint8_t> b(k * k);
            // The first k surviving rows, data before checks. With k = 3, cp = 2 and rows 1 and 4
            // erased these are 0, 2 and 3. The order must be the same for the matrix b and the src
            // pointers, or coefficients would be applied to the wrong rows.
            std::vector<unsigned> surv;
            for (unsigned row = 0; row < k + cp && surv.size() < k; ++row) {
                if (!erased[row]) {
                    surv.push_back(row);
                }
            }
            ASSERT_EQ(surv.size(), k);
            for (unsigned i = 0; i < k; ++i) {
                std::memcpy(&b[i * k], &rsg[surv[i] * k], k);
            }
            std::vector<uint8_t> inv(k * k);
            ASSERT_EQ(gf_invert_matrix(b.data(), inv.data(), static_cast<int>(k)), 0);
            std::vector<unsigned> lostData;
            for (unsigned i = 0; i < k; ++i) {
                if (erased[i]) {
                    lostData.push_back(i);
                }
            }
            // The survivors equal b times the data, so row i of the inverse gives the coefficients
            // that rebuild data row i. Only the lost rows are copied, which keeps the solve to the
            // rows being compared.
            std::vector<uint8_t> coef(lostData.size() * k);
            for (size_t e = 0; e < lostData.size(); ++e) {
                std::memcpy(&coef[e * k], &inv[lostData[e] * k], k);
            }
            // ISA-L expands each coefficient into a 32-byte table, hence 32 * k bytes for each row
            // to be rebuilt.
            std::vector<uint8_t> tbls(32 * k * lostData.size());
            ec_init_tables(static_cast<int>(k), static_cast<int>(lostData.size()), coef.data(), tbls.data());
            std::vector<uint8_t *> src(k);
            for (unsigned i = 0; i < k; ++i) {
                src[i] = rowBytes[surv[i]].data();
            }
            std::vector<std::vector<uint8_t>> outRows(lostData.size(), std::vector<uint8_t>(w));
            std::vector<uint8_t *> dst(lostData.size());
            for (size_t e = 0; e < lostData.size(); ++e) {
                dst[e] = outRows[e].data();
            }
            ec_encode_data(static_cast<int>(w), static_cast<int>(k), static_cast<int>(lostData.size()), tbls.data(),
                           src.data(), dst.data());
            for (size_t e = 0; e < lostData.size(); ++e) {
                const auto &orig = wire[g.data[lostData[e]]];
                const size_t nl = orig.size() - 12;
                // Equal size shows that the rebuilt length is right too. Byte 12 is skipped
                // because the NAL header can differ between wire and output, where the forbidden
                // bit is cleared; the same byte is the first of outRows, hence the + 1 below.
                const auto found = std::find_if(r.out.begin(), r.out.end(), [&](const Delivered &d) {
                    return d.bytes.size() == orig.size() && std::equal(d.bytes.begin() + 13, d.bytes.end(), orig.begin() + 13);
                });
                ASSERT_NE(found, r.out.end()) << "K " << k << " C " << c << " row " << lostData[e] << " not rebuilt; sent " << sent << " of " << cp << Drops(drop, g);
                EXPECT_TRUE(std::equal(found->bytes.begin() + 13, found->bytes.end(), outRows[e].begin() + 1))
                    << "K " << k << " C " << c;
                // Past the original payload the solved row must be pure padding. Anything else
                // would mean the solve went wrong beyond the bytes compared above.
                EXPECT_TRUE(std::all_of(outRows[e].begin() + static_cast<long>(nl), outRows[e].end(),
                                        [](uint8_t v) { return v == 0; }));
            }
            ++cases;
        }
    }
    EXPECT_GT(cases, 50u);
}

TEST(VidEcDecRs, OneErasureMoreThanChecksIsAHole)
{
    EcEncParams ep = BaseParams(VIDEC_MODE_RS);
    for (auto &row : ep.astRsRef) {
        row = EcEncRsRefRow{10, 4, 1400};
    }
    const auto wire = Encode(ep, MakeFrames(3, 10, 80, 2));
    const auto groups = SplitGroups(Scheme::Rs, wire);
    const WireGroup &g = groups[1];
    // Three data packets and two checks are gone, five erasures against four checks. None of the
    // three can be solved, so 27 of the 30 data packets come out and the failure counter rises per
    // packet, the group counter once.
    std::set<size_t> drop = {g.data[0], g.data[3], g.data[5], g.checks[1], g.checks[2]};
    const DecodeResult r = Decode(DecParams(), wire, drop);
    EXPECT_EQ(r.status.udwRSRecoverFail, 3u);
    EXPECT_EQ(r.status.udwRsGroupErr, 1u);
    EXPECT_EQ(r.out.size(), 27u);
}

} // namespace
} // namespace videctest

namespace videctest {
namespace {

// Fragments of one unit marked as Reed-Solomon data by another sender (forbidden bit), merged
// at the flush when the single unit fits a packet buffer and passed on as they are otherwise.
TEST(VidEcDecRing, MergedUnitsMustFitOnePacketBuffer)
{
    struct Case {
        uint32_t fragPayload;
        size_t delivered;
    };
    uint32_t chn = 70;
    // The merged packet has 12 + 1 + 2 * fragPayload bytes. A payload of 1017 gives 2047 and is
    // merged, 1018 gives 2049 and is not, so the two middle cases enclose the limit.
    for (const Case c : {Case{500, 1}, Case{1017, 1}, Case{1018, 2}, Case{1050, 2}}) {
        EcDecParams p = DecParams();
        p.udwIsFUAProc = 1;
        Decoder d(p, chn++);
        for (int k = 0; k < 2; ++k) {
            // The first byte is the FU indicator: forbidden bit, NRI 3 and type 28. The second is
            // the FU header, 0x85 for start and 0x45 for end, both with unit type 5. Merging
            // replaces these two bytes of each fragment by a single NAL header, 0x60 | 5 = 0x65.
            std::vector<uint8_t> pl = {static_cast<uint8_t>(0x80 | 0x7C), static_cast<uint8_t>(k == 0 ? 0x85 : 0x45)};
            pl.resize(2 + c.fragPayload, static_cast<uint8_t>(0x30 + k));
            EXPECT_EQ(d.Process(Rtp(static_cast<uint16_t>(10 + k), 500, k == 1, pl)), 0);
        }
        // The reset flushes what the decoder still holds, so the deliveries can only be counted
        // after it.
        EXPECT_EQ(d.Control(ECDEC_RESET, &p), 0);
        ASSERT_EQ(d.rec.sent.size(), c.delivered) << c.fragPayload;
        if (c.delivered == 1) {
            const auto &b = d.rec.sent[0].bytes;
            EXPECT_EQ(b.size(), 12 + 1 + 2 * c.fragPayload);
            EXPECT_EQ(b[12], 0x65) << "IDR slice with NRI 3";
            EXPECT_TRUE(Marker(b));
        } else {
            EXPECT_EQ(d.rec.sent[0].bytes[12], 0x7C) << "the forbidden bit cleared, the fragment unchanged";
        }
    }
}

} // namespace
} // namespace videctest
