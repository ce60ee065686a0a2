/*
 * Builds test packets, runs them through an encoder and a decoder, and works out separately which
 * data packets the decoder owes. The decoder's buffer callbacks get just a channel number, so a
 * map from channel to recorder leads them back to the object that logs the traffic. A round trip
 * goes from MakeFrames through Encode to a wire, which Decode replays without the dropped indices.
 * SplitGroups and Deliverable read the same wire, so their packet indices match those in the drop
 * set.
 */
#include "fec/videc_dec_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

namespace videctest {

namespace {
// A static inside the function is built on first use, so the map exists before the first recorder
// registers itself.
std::map<uint32_t, DecRecorder *> &DecRecorders()
{
    static std::map<uint32_t, DecRecorder *> r;
    return r;
}

std::vector<uint8_t> RbspOf(const std::vector<uint8_t> &pkt) { return Rbsp(pkt); }
} // namespace

// Assigning through operator[] replaces an earlier entry, so recorders alive at the same time need
// different channel numbers.
DecRecorder::DecRecorder(uint32_t chn) : chn_(chn) { DecRecorders()[chn] = this; }

DecRecorder::~DecRecorder() { DecRecorders().erase(chn_); }

// The lookup uses at(), which throws for a channel without a live recorder instead of quietly
// creating a null entry.
int32_t DecRecorder::Get(uint32_t chn, uint8_t **ppBuf, uint32_t *pSize)
{
    DecRecorder *r = DecRecorders().at(chn);
    EXPECT_EQ(*pSize, VIDEC_RTP_BUF_SIZE);
    // failGets counts down, so a test that sets it to 2 sees two refusals and then normal grants.
    // A refused request is not counted in gets.
    if (r->failGets > 0) {
        --r->failGets;
        return 1;
    }
    ++r->gets;
    *ppBuf = r->NewBuf();
    *pSize = r->grantSize;
    return 0;
}

int32_t DecRecorder::Rtn(uint32_t chn, uint8_t *pBuf, uint32_t len)
{
    DecRecorder *r = DecRecorders().at(chn);
    // A buffer the ledger does not accept is refused before anything is counted or copied.
    if (!r->Back(pBuf)) {
        return 1;
    }
    ++r->returned;
    // An oversized length is stored as an empty entry, so returnedBytes keeps one entry per
    // counted return without reading by that length.
    r->returnedBytes.emplace_back(pBuf, pBuf + (len <= VIDEC_RTP_BUF_SIZE ? len : 0));
    return 0;
}

int32_t DecRecorder::Snd(uint32_t chn, uint8_t *pBuf, uint32_t len, uint32_t flag)
{
    DecRecorder *r = DecRecorders().at(chn);
    if (!r->Back(pBuf)) {
        return 1;
    }
    // The shortest delivery is a 12-byte RTP header and one byte of payload.
    EXPECT_GE(len, 13u);
    EXPECT_LE(len, VIDEC_RTP_BUF_SIZE);
    r->sent.push_back(Delivered{std::vector<uint8_t>(pBuf, pBuf + len), flag});
    return 0;
}

EcDecParams DecParams(uint32_t ptl)
{
    EcDecParams p{};
    // Decoder's constructor overwrites this channel in its own copy with the number its recorder
    // is registered under.
    p.udwChanNo = 7;
    p.udwOpenFlag = 1;
    p.udwVidPtl = ptl;
    p.TraceLevel = 2;
    return p;
}

// rec is declared before fx and is registered before the body runs, so the callbacks can find it
// as soon as they are installed.
Decoder::Decoder(const EcDecParams &p, uint32_t chn) : rec(chn), fx(VidEcDecGetIntfcFxnc())
{
    EcDecParams q = p;
    q.udwChanNo = chn;
    EXPECT_EQ(fx->EcDecGetAllocNum(), VIDEC_DEC_MEM_NUM);
    EXPECT_EQ(fx->Alloc(&q, mem, VIDEC_MEM_TAB_MAX), 0);
    for (int i = 0; i < VIDEC_DEC_MEM_NUM; ++i) {
        // The extra udwAlign bytes leave room to move the start forward and still have udwSize
        // bytes behind it.
        blocks_.push_back(FilledBlock(mem[i].udwSize + mem[i].udwAlign, 0));
        mem[i].pBaseAddr = blocks_.back().get();
        // Adds the alignment, then rounds down to a multiple of 16. With alignment 16, base 0x1008
        // gives 0x1018 and then 0x1010; base 0x1000 gives 0x1010.
        const auto a = (reinterpret_cast<uintptr_t>(mem[i].pBaseAddr) + mem[i].udwAlign) & ~uintptr_t{15};
        mem[i].pAlignAddr = reinterpret_cast<void *>(a);
    }
    handle = mem[0].pAlignAddr;
    // The callbacks are installed only after Init succeeds. Tests of bad parameters read
    // initResult and leave the rest alone.
    initResult = fx->Init(handle, &q, mem, VIDEC_MEM_TAB_MAX);
    if (initResult == 0) {
        EXPECT_EQ(fx->SetRtpBufFunc(handle, DecRecorder::Get, DecRecorder::Rtn, DecRecorder::Snd), 0);
    }
}

Decoder::~Decoder()
{
    if (!freed && initResult == 0) {
        EXPECT_EQ(Free(), 0);
    }
    // Checked after Free, so buffers handed over during Free count as settled. rec is still alive
    // here because members are destroyed after this body.
    if (initResult == 0) {
        EXPECT_EQ(rec.Outstanding(), 0u) << "buffers neither delivered nor given back";
    }
}

int32_t Decoder::Free()
{
    // Set before the call, so the destructor does not try a second time when Free fails.
    freed = true;
    TagVidEcMemRec back[VIDEC_MEM_TAB_MAX] = {};
    const int32_t r = fx->Free(handle, back);
    if (r == 0) {
        // Free must report the same records the constructor filled in. The memory itself stays
        // owned by blocks_.
        for (int i = 0; i < VIDEC_DEC_MEM_NUM; ++i) {
            EXPECT_EQ(back[i].pBaseAddr, mem[i].pBaseAddr);
            EXPECT_EQ(back[i].pAlignAddr, mem[i].pAlignAddr);
            EXPECT_EQ(back[i].udwSize, mem[i].udwSize);
        }
    }
    return r;
}

int32_t Decoder::Process(const std::vector<uint8_t> &pkt)
{
    return fx->Process(handle, rec.Offer(pkt), static_cast<int32_t>(pkt.size()));
}

EcDecStatus Decoder::Status()
{
    EcDecStatus s{};
    EXPECT_EQ(Control(ECDEC_GET_STATUS, &s), 0);
    return s;
}

std::vector<std::vector<uint8_t>> MakeFrames(unsigned frames, unsigned perFrame, uint32_t minLen, uint32_t seed,
                                             uint8_t nalHdr)
{
    std::vector<std::vector<uint8_t>> out;
    uint16_t seq = 1000;
    // The generator relies on unsigned wraparound, so one seed gives the same stream on each run.
    // The added 7 keeps seed 0 from starting at zero.
    uint32_t x = seed * 2654435761u + 7u;
    for (unsigned f = 0; f < frames; ++f) {
        for (unsigned i = 0; i < perFrame; ++i) {
            x = x * 1103515245u + 12345u;
            // Takes the upper bits and yields minLen to minLen + 399. Seed 0 starts at x = 7, the
            // next x is 3429651764, its upper half is 52332, and the first length is minLen + 332.
            const uint32_t len = minLen + (x >> 16) % 400;
            out.push_back(H264Nal(seq, 90000 + 3003 * f, i + 1 == perFrame, nalHdr, len, x));
            ++seq;
        }
    }
    return out;
}

std::vector<std::vector<uint8_t>> Encode(const EcEncParams &p, const std::vector<std::vector<uint8_t>> &input)
{
    std::vector<std::vector<uint8_t>> wire;
    {
        Encoder enc(p, 41);
        EXPECT_EQ(enc.initResult, 0);
        for (const auto &pkt : input) {
            enc.Process(pkt);
        }
        // Freed before the packets are collected, so anything sent during Free is part of the wire
        // too.
        enc.Free();
        for (auto &s : enc.rec.sent) {
            wire.push_back(s.bytes);
        }
    }
    return wire;
}

DecodeResult Decode(const EcDecParams &p, const std::vector<std::vector<uint8_t>> &wire, const std::set<size_t> &drop)
{
    DecodeResult r;
    Decoder dec(p, 42);
    EXPECT_EQ(dec.initResult, 0);
    for (size_t i = 0; i < wire.size(); ++i) {
        if (drop.count(i) == 0) {
            dec.Process(wire[i]);
        }
    }
    // Here r.status only serves as the record argument; the next line overwrites it with the
    // counters as they stand after the reset. They must be read before Free, while the handle is
    // still in use.
    EXPECT_EQ(dec.Control(ECDEC_RESET, &r.status), 0);
    r.status = dec.Status();
    dec.Free();
    // Moved, not copied: the exhaustive loss tests decode a stream per pattern, and a copy of every
    // delivered packet moves its bytes one at a time under the sanitizer.
    r.out = std::move(dec.rec.sent);
    return r;
}

namespace {

// What a check packet says about itself. For data packets the fields keep their defaults, and rows
// also stays 0 for STND.
struct CheckInfo {
    bool isCheck = false;
    unsigned grp = 0;
    unsigned row = 0;
    unsigned rows = 0;
};

CheckInfo ParseCheck(Scheme s, const std::vector<uint8_t> &pkt)
{
    CheckInfo c;
    const uint8_t type = s == Scheme::Tnd ? 169 : s == Scheme::Stnd ? 170 : 172;
    // RS check packets come in two types, 172 and 173; the other schemes have one each.
    if (!IsCheck(pkt, type) && !(s == Scheme::Rs && IsCheck(pkt, 173))) {
        return c;
    }
    c.isCheck = true;
    if (s == Scheme::Tnd) {
        // The TND word is read from the raw packet, little-endian, nine bytes before the end. A
        // word of 0x307011 means group 3, matrix 7 and node 17.
        const uint32_t w = Le32(pkt.data() + pkt.size() - 9);
        const videc::Matrix &mx = *videc::kTndH264[(w >> 12) & 0xF];
        c.grp = (w >> 20) & 0xF;
        // Nodes number the data columns first and the check rows after them, so node 17 of a
        // matrix with 15 data columns is row 2.
        c.row = (w & 0x3F) - mx.dataNum;
        c.rows = mx.chkNum;
        return c;
    }
    const std::vector<uint8_t> r = RbspOf(pkt);
    if (s == Scheme::Stnd) {
        const size_t l = r.size() - 1;
        // Two bytes, low one first: the group is in bits 0 to 3 and the row in bits 11 to 14. The
        // value 0x1803 gives group 3, row 3.
        const uint32_t low = r[l - 7] | (r[l - 6] << 8);
        c.grp = low & 0xF;
        c.row = (low >> 11) & 0xF;
        return c;
    }
    const size_t l = r.size();
    const uint32_t w = Le32(r.data() + l - 8);
    c.grp = w >> 28;
    c.row = (w >> 16) & 0xFF;
    const unsigned cp = (w >> 12) & 0xF;
    // An odd check count is raised to the next even one, so 5 gives 6 rows while 4 stays 4.
    c.rows = cp + (cp & 1u);
    return c;
}

} // namespace

// Cuts the wire where the packet kind changes. TND sends a group's checks ahead of its data, the
// other schemes send them after it, so the cut falls at the first check for TND and at the first
// data packet after a check otherwise.
std::vector<WireGroup> SplitGroups(Scheme s, const std::vector<std::vector<uint8_t>> &wire)
{
    std::vector<WireGroup> groups;
    bool lastWasCheck = false;
    // No parsed group number is negative, so -1 matches none of them.
    int curGrp = -1;
    for (size_t i = 0; i < wire.size(); ++i) {
        const CheckInfo c = ParseCheck(s, wire[i]);
        if (s == Scheme::Tnd) {
            // The group number separates two runs of checks that have no data between them.
            if (c.isCheck && (groups.empty() || !lastWasCheck || static_cast<int>(c.grp) != curGrp)) {
                groups.emplace_back();
            }
            if (groups.empty()) {
                groups.emplace_back();
            }
        } else if (!c.isCheck && (groups.empty() || lastWasCheck)) {
            groups.emplace_back();
        } else if (groups.empty()) {
            groups.emplace_back();
        }
        WireGroup &g = groups.back();
        if (c.isCheck) {
            g.checks.push_back(i);
            g.checkRow.push_back(c.row);
            g.rowsPlanned = c.rows;
            curGrp = static_cast<int>(c.grp);
        } else {
            g.data.push_back(i);
        }
        lastWasCheck = c.isCheck;
    }
    return groups;
}

// The position of a data packet within its group is taken as its matrix column, so a group of d
// packets uses the first d columns of a larger matrix.
std::set<size_t> Deliverable(Scheme s, const std::vector<std::vector<uint8_t>> &wire,
                             const std::vector<WireGroup> &groups, const std::set<size_t> &drop,
                             const videc::Matrix *stndMat)
{
    std::set<size_t> out;
    for (const WireGroup &g : groups) {
        const unsigned d = static_cast<unsigned>(g.data.size());
        std::vector<bool> have(d);
        unsigned lostData = 0;
        for (unsigned j = 0; j < d; ++j) {
            have[j] = drop.count(g.data[j]) == 0;
            lostData += have[j] ? 0 : 1;
            if (have[j]) {
                out.insert(g.data[j]);
            }
        }
        std::vector<unsigned> rowsGot;
        for (size_t k = 0; k < g.checks.size(); ++k) {
            if (drop.count(g.checks[k]) == 0) {
                rowsGot.push_back(g.checkRow[k]);
            }
        }
        // With no loss the group is already complete in out, and without a received check nothing
        // can be rebuilt.
        if (lostData == 0 || rowsGot.empty()) {
            continue;
        }
        if (s == Scheme::Rs) {
            // A planned row that did not arrive is an erasure, even if it was never sent. With 6
            // rows planned and 5 received, 5 lost data packets make 6 erasures and are rebuilt; 6
            // lost make 7 and none is.
            const unsigned erasures = lostData + g.rowsPlanned - static_cast<unsigned>(rowsGot.size());
            if (erasures <= g.rowsPlanned) {
                for (unsigned j = 0; j < d; ++j) {
                    out.insert(g.data[j]);
                }
            }
            continue;
        }
        // Peeling over the received rows (and, for STND matrices below 8 data, every
        // combination of two or more of them).
        const videc::Matrix *mx = stndMat;
        if (s == Scheme::Tnd) {
            // The matrix number is read from the undamaged wire, so it is known even when the
            // group's first check is in drop.
            const uint32_t w = Le32(wire[g.checks[0]].data() + wire[g.checks[0]].size() - 9);
            mx = videc::kTndH264[(w >> 12) & 0xF];
        }
        std::vector<std::vector<uint8_t>> rows;
        for (unsigned r : rowsGot) {
            std::vector<uint8_t> row(d);
            for (unsigned j = 0; j < d; ++j) {
                row[j] = videc::Covers(*mx, r, j) ? 1 : 0;
            }
            bool any = false;
            for (uint8_t v : row) {
                any = any || v != 0;
            }
            // A row that covers none of the d columns tells nothing about the data, so keeping or
            // skipping it does not alter the result.
            if (any || s == Scheme::Stnd) {
                rows.push_back(row);
            }
        }
        if (s == Scheme::Stnd && mx->dataNum < 8) {
            const size_t realN = rows.size();
            std::vector<bool> got(mx->chkNum);
            for (unsigned r : rowsGot) {
                got[r] = true;
            }
            // Each bit of sub selects a check row. Four rows give 16 masks, of which 11 have two
            // or more bits; single rows are already in the list.
            for (unsigned sub = 1; sub < (1u << mx->chkNum); ++sub) {
                if (__builtin_popcount(sub) < 2) {
                    continue;
                }
                bool all = true;
                std::vector<uint8_t> row(d);
                for (unsigned k = 0; k < mx->chkNum; ++k) {
                    if ((sub >> k) & 1u) {
                        // One missing check spoils the whole combination, which is then dropped.
                        all = all && got[k];
                        for (unsigned j = 0; j < d; ++j) {
                            // Columns covered by an even number of selected rows cancel. Rows 011
                            // and 111 combine to 100, which isolates the first packet.
                            row[j] ^= videc::Covers(*mx, k, j) ? 1 : 0;
                        }
                    }
                }
                if (all) {
                    rows.push_back(row);
                }
            }
            (void)realN;
        }
        bool progress = true;
        // A rebuilt packet can bring another row down to one unknown, so the sweep repeats. Each
        // success fills one gap, which bounds the number of sweeps.
        while (progress) {
            progress = false;
            for (const auto &row : rows) {
                unsigned absent = 0;
                unsigned which = 0;
                for (unsigned j = 0; j < d; ++j) {
                    if (row[j] != 0 && !have[j]) {
                        ++absent;
                        which = j;
                    }
                }
                if (absent == 1) {
                    have[which] = true;
                    out.insert(g.data[which]);
                    progress = true;
                }
            }
        }
        if (s != Scheme::Stnd) {
            continue;
        }
        // STND rebuilds whatever the received checks determine over GF(2), beyond peeling.
        std::vector<unsigned> cols;
        // Packets present or already peeled are known values, so only the columns still absent
        // remain as unknowns.
        for (unsigned j = 0; j < d; ++j) {
            if (!have[j]) {
                cols.push_back(j);
            }
        }
        std::vector<std::vector<uint8_t>> red;
        for (const auto &row : rows) {
            std::vector<uint8_t> v(cols.size());
            for (size_t b = 0; b < cols.size(); ++b) {
                v[b] = row[cols[b]];
            }
            red.push_back(v);
        }
        size_t rank = 0;
        // rank is both the number of pivots found and the slot for the next one. A column without
        // a pivot is skipped and does not advance it.
        for (size_t b = 0; b < cols.size(); ++b) {
            size_t piv = rank;
            while (piv < red.size() && red[piv][b] == 0) {
                ++piv;
            }
            if (piv == red.size()) {
                continue;
            }
            std::swap(red[piv], red[rank]);
            // Clears the pivot column above and below the pivot. Without the rows above, a solved
            // packet could still appear mixed with others.
            for (size_t r = 0; r < red.size(); ++r) {
                if (r != rank && red[r][b] != 0) {
                    for (size_t k = 0; k < cols.size(); ++k) {
                        red[r][k] ^= red[rank][k];
                    }
                }
            }
            ++rank;
        }
        for (size_t r = 0; r < rank; ++r) {
            unsigned ones = 0;
            size_t at = 0;
            for (size_t k = 0; k < cols.size(); ++k) {
                if (red[r][k] != 0) {
                    ++ones;
                    at = k;
                }
            }
            // A lone one means the packet is determined; two ones give only the exclusive-or of
            // two packets. Rows 110, 011 and 111 defeat peeling but reduce to 100, 010 and 001, so
            // all three are rebuilt.
            if (ones == 1) {
                out.insert(g.data[cols[at]]);
            }
        }
    }
    return out;
}

} // namespace videctest
