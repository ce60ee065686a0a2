// STND and Reed-Solomon groups against the NAL units they carry: a fragmented unit that fits a
// group has no check packet between its fragments (a receiver that knows only the payload format
// drops such a unit), a unit longer than a group carries the checks its own repair needs, every
// unit leaves whole and in order, and the decoder still rebuilds what each group's checks allow.
#include <gtest/gtest.h>

#include <set>

#include "fec/videc_dec_support.h"

namespace videctest {
namespace {

using Pkt = std::vector<uint8_t>;

struct UnitCase {
    const char *name;
    uint32_t mode;
    bool h265;
    uint8_t stndMat;
    uint32_t rsData, rsChk;
    uint16_t multiFrm;
    unsigned cap; // most data packets of a group
};

EcEncParams ParamsOf(const UnitCase &c)
{
    EcEncParams p = BaseParams(c.mode);
    p.eVidPtl = c.h265 ? VIDEC_PTL_H265 : VIDEC_PTL_H264;
    p.ucStndMatIdx = c.stndMat;
    p.uwMultiFrm = c.multiFrm;
    for (EcEncRsRefRow &row : p.astRsRef) {
        row = EcEncRsRefRow{c.rsData, c.rsChk, 1456};
    }
    return p;
}

uint8_t Pattern(uint32_t unit, uint32_t i) { return static_cast<uint8_t>(unit * 131u + i * 7u + (i >> 8)); }

// One NAL unit as the packer sends it: a single packet, or `count` fragments of 900 data bytes.
struct Unit {
    std::vector<Pkt> packets;
    Pkt body; // the unit's bytes after its NAL header
};

Unit MakeUnit(bool h265, uint32_t id, unsigned count, uint8_t type, uint16_t &seq, uint32_t ts, bool marker)
{
    Unit u;
    const uint32_t dataLen = count == 1 ? 700u : 900u;
    for (unsigned f = 0; f < count; ++f) {
        Pkt payload;
        if (count == 1) {
            payload = h265 ? Pkt{static_cast<uint8_t>(type << 1), 0x01} : Pkt{static_cast<uint8_t>(0x40 | type)};
        } else {
            const uint8_t fu = static_cast<uint8_t>((f == 0 ? 0x80 : 0) | (f + 1 == count ? 0x40 : 0) | type);
            payload = h265 ? Pkt{static_cast<uint8_t>(49 << 1), 0x01, fu} : Pkt{0x5C, fu};
        }
        for (uint32_t i = 0; i < dataLen; ++i) {
            const uint8_t b = Pattern(id, f * dataLen + i);
            payload.push_back(b);
            u.body.push_back(b);
        }
        u.packets.push_back(Rtp(seq++, ts, marker && f + 1 == count, payload));
    }
    return u;
}

bool IsCheckOf(const UnitCase &c, const Pkt &p)
{
    if (c.mode == VIDEC_MODE_STND) {
        return IsCheck(p, 170);
    }
    return c.h265 ? p.size() > 14 && p[12] == 0x4E && p[14] == 173 : IsCheck(p, 172);
}

class VidEcUnitGroups : public ::testing::TestWithParam<UnitCase> {};

TEST_P(VidEcUnitGroups, AUnitThatFitsAGroupHasNoCheckInsideItsRun)
{
    const UnitCase &c = GetParam();
    const uint8_t slice = 1;
    const uint8_t idr = c.h265 ? 19 : 5;
    // Unit lengths in packets, frame by frame; the long unit is an IDR picture.
    const std::vector<std::vector<unsigned>> frames = {
        {3}, {5}, {2, 4}, {c.cap - 1}, {c.cap}, {1, 3}, {c.cap + 5}, {2}, {c.cap / 2 + 1, c.cap / 2 + 1},
        {6}, {1}, {c.cap}, {4, 1, 2}, {7}, {3},
    };
    std::vector<Unit> units;
    std::vector<Pkt> input;
    uint16_t seq = 40000;
    for (size_t f = 0; f < frames.size(); ++f) {
        for (size_t k = 0; k < frames[f].size(); ++k) {
            const bool longUnit = frames[f][k] > c.cap;
            units.push_back(MakeUnit(c.h265, static_cast<uint32_t>(units.size()), frames[f][k], longUnit ? idr : slice,
                                     seq, static_cast<uint32_t>(3000 * f), k + 1 == frames[f].size()));
            input.insert(input.end(), units.back().packets.begin(), units.back().packets.end());
        }
    }
    const EcEncParams p = ParamsOf(c);
    const std::vector<Pkt> wire = Encode(p, input);

    // Walk the wire: which units have a check packet inside their fragment run, and the data in
    // order against the units sent.
    const unsigned nalHdr = c.h265 ? 2 : 1;
    size_t unit = 0;
    Pkt got;
    bool inRun = false;
    unsigned interruptedShort = 0, interruptedLong = 0, checks = 0, dataPackets = 0;
    bool thisInterrupted = false;
    for (const Pkt &w : wire) {
        if (IsCheckOf(c, w)) {
            ++checks;
            thisInterrupted = thisInterrupted || inRun;
            continue;
        }
        ++dataPackets;
        ASSERT_LT(unit, units.size());
        const uint8_t type = c.h265 ? (w[12] >> 1) & 0x3F : w[12] & 0x1F;
        const bool fu = type == (c.h265 ? 49 : 28);
        if (!fu) {
            got.assign(w.begin() + 12 + nalHdr, w.end());
        } else {
            const uint8_t fuHdr = w[12 + nalHdr];
            if ((fuHdr & 0x80) != 0) {
                got.clear();
                inRun = true;
            }
            got.insert(got.end(), w.begin() + 12 + nalHdr + 1, w.end());
            if ((fuHdr & 0x40) == 0) {
                continue;
            }
        }
        EXPECT_EQ(got, units[unit].body) << "unit " << unit;
        if (thisInterrupted) {
            (units[unit].packets.size() > c.cap ? interruptedLong : interruptedShort) += 1;
        }
        inRun = false;
        thisInterrupted = false;
        ++unit;
    }
    EXPECT_EQ(unit, units.size()) << "every unit sent";
    EXPECT_EQ(dataPackets, input.size()) << "no fragment re-cut or lost";
    EXPECT_GT(checks, 0u);
    EXPECT_EQ(interruptedShort, 0u) << "units of at most " << c.cap << " packets with a check inside";
    EXPECT_EQ(interruptedLong, 1u) << "the unit longer than a group keeps the checks it needs";

    // Groups stay within their cap, and one loss in every protected group is rebuilt.
    const Scheme scheme = c.mode == VIDEC_MODE_STND ? Scheme::Stnd : Scheme::Rs;
    const std::vector<WireGroup> groups = SplitGroups(scheme, wire);
    std::set<size_t> drop;
    size_t wireData = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        EXPECT_LE(groups[g].data.size(), c.cap) << "group " << g;
        wireData += groups[g].data.size();
        // The stream's first packet is nobody's loss: the decoder learns the numbering from it.
        if (g > 0 && !groups[g].checks.empty() && !groups[g].data.empty()) {
            drop.insert(groups[g].data[g % groups[g].data.size()]);
        }
    }
    EXPECT_EQ(wireData, input.size());
    const videc::Matrix *mat = c.mode == VIDEC_MODE_STND ? &videc::kStnd[c.stndMat] : nullptr;
    EXPECT_EQ(Deliverable(scheme, wire, groups, drop, mat).size(), wireData);
    const DecodeResult clean = Decode(DecParams(p.eVidPtl), wire, {});
    const DecodeResult lossy = Decode(DecParams(p.eVidPtl), wire, drop);
    EXPECT_EQ(lossy.out.size(), clean.out.size()) << drop.size() << " packets lost, one in each group";
    ASSERT_EQ(lossy.out.size(), clean.out.size());
    for (size_t i = 0; i < clean.out.size(); ++i) {
        EXPECT_EQ(lossy.out[i].bytes, clean.out[i].bytes) << "delivered packet " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, VidEcUnitGroups,
                         ::testing::Values(UnitCase{"Stnd8x4", VIDEC_MODE_STND, false, 2, 0, 0, 3, 8},
                                           UnitCase{"Stnd24x7", VIDEC_MODE_STND, false, 10, 0, 0, 4, 24},
                                           UnitCase{"Rs8", VIDEC_MODE_RS, false, 0, 8, 4, 3, 8},
                                           UnitCase{"Rs20", VIDEC_MODE_RS, false, 0, 20, 4, 3, 20},
                                           UnitCase{"RsH265", VIDEC_MODE_RS, true, 0, 10, 4, 3, 10}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace videctest
