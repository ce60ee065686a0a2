// Every Reed-Solomon configuration the FEC control can choose, on a loss-free network: packets
// longer than the configuration's cut length are re-cut into fragmentation units, and the units
// a depacketiser rebuilds from what the decoder delivers are the ones the encoder was given.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>

#include "fec/videc_dec_support.h"
#include "jbxv_secctrl_par.h"

namespace videctest {
namespace rs_table {

using Pkt = std::vector<uint8_t>;

struct RsConfig {
    uint32_t data;
    uint32_t chk;
    uint32_t cut;
    uint32_t multiFrm;
    bool operator<(const RsConfig &o) const
    {
        return std::tie(data, chk, cut, multiFrm) < std::tie(o.data, o.chk, o.cut, o.multiFrm);
    }
};

// Every distinct row of the static tables (every level, with and without the STG variant, every
// band) at 25 and 60 frames per second.
std::set<RsConfig> TableConfigs()
{
    std::set<RsConfig> out;
    for (uint32_t level : {1u, 2u, 3u, 7u}) {
        for (uint32_t stg : {0u, 1u}) {
            for (uint32_t fps : {25u, 60u}) {
                for (uint32_t band = 64000; band <= 8192000; band += 32000) {
                    JbxvSecRsSelect sel{};
                    sel.udwBand = band;
                    sel.udwLevel = level;
                    if (JBXVSecH264GetRsEncPar(&sel, fps, stg) != 0) {
                        continue;
                    }
                    out.insert(RsConfig{sel.NpfDataNum, sel.NpfChkNum, sel.NpfCutLen, sel.MultiFrm});
                }
            }
        }
    }
    return out;
}

// One unit of the input and the packets that carry it (single NAL unit or fragmentation units).
struct Unit {
    Pkt nal;
};

// A depacketiser of single NAL unit and fragmentation-unit packets (RFC 6184, RFC 7798) that
// counts every broken fragment run instead of guessing.
struct Depacketised {
    std::vector<Pkt> units;
    unsigned broken = 0;
};

Depacketised Depacketise(const std::vector<Delivered> &out, bool h265)
{
    Depacketised d;
    Pkt fu;
    bool open = false;
    const unsigned hdr = h265 ? 2 : 1;
    for (const Delivered &p : out) {
        const Pkt &b = p.bytes;
        if (b.size() < 12 + hdr + 1) {
            ++d.broken;
            continue;
        }
        const uint8_t *nal = b.data() + 12;
        const size_t len = b.size() - 12;
        const unsigned type = h265 ? (nal[0] >> 1) & 0x3F : nal[0] & 0x1F;
        const bool isFu = h265 ? type == 49 : type == 28;
        if (!isFu) {
            if (open) {
                ++d.broken;
                open = false;
            }
            d.units.emplace_back(nal, nal + len);
            continue;
        }
        const uint8_t fh = nal[hdr];
        const uint8_t fuType = static_cast<uint8_t>(fh & (h265 ? 0x3F : 0x1F));
        if ((fh & 0x80) != 0) {
            if (open) {
                ++d.broken;
            }
            fu.clear();
            if (h265) {
                fu.push_back(static_cast<uint8_t>((nal[0] & 0x81) | (fuType << 1)));
                fu.push_back(nal[1]);
            } else {
                fu.push_back(static_cast<uint8_t>((nal[0] & 0xE0) | fuType));
            }
            open = true;
        } else if (!open) {
            ++d.broken;
            continue;
        }
        fu.insert(fu.end(), nal + hdr + 1, nal + len);
        if ((fh & 0x40) != 0) {
            d.units.push_back(fu);
            open = false;
        }
    }
    d.broken += open ? 1 : 0;
    return d;
}

// The NAL header bits an STND or RS sender rewrites: the H.264 reference indication.
Pkt Comparable(Pkt nal, bool h265)
{
    if (!h265 && !nal.empty()) {
        nal[0] &= 0x9F;
    }
    return nal;
}

// Frames of units longer than any cut (single NAL unit packets of 1,200 and 1,400 bytes, a
// 3,000-byte unit the packer sent as three fragmentation units), and short ones between.
void MakeStream(bool h265, std::vector<Pkt> *packets, std::vector<Pkt> *units)
{
    uint16_t seq = 500;
    uint32_t x = 77;
    auto bytes = [&x](size_t n) {
        Pkt v(n);
        for (auto &b : v) {
            x = x * 1103515245u + 12345u;
            b = static_cast<uint8_t>(x >> 16);
        }
        return v;
    };
    auto header = [h265](bool idr) {
        if (h265) {
            return Pkt{static_cast<uint8_t>((idr ? 19 : 1) << 1), 0x01};
        }
        return Pkt{static_cast<uint8_t>(idr ? 0x65 : 0x41)};
    };
    const unsigned hdr = h265 ? 2 : 1;
    for (unsigned f = 0; f < 8; ++f) {
        const uint32_t ts = 90000 + 3600 * f;
        const bool idr = f == 0;
        const uint32_t sizes[] = {1200, 1400, 90, 1200};
        for (unsigned i = 0; i < 4; ++i) {
            Pkt nal = header(idr);
            const Pkt body = bytes(sizes[i] - 12 - hdr);
            nal.insert(nal.end(), body.begin(), body.end());
            units->push_back(nal);
            packets->push_back(Rtp(seq++, ts, false, nal));
        }
        // One unit of 3,000 bytes in fragmentation units of at most 1,200 bytes.
        Pkt nal = header(idr);
        const Pkt body = bytes(3000);
        nal.insert(nal.end(), body.begin(), body.end());
        units->push_back(nal);
        const size_t per = 1200 - 12 - hdr - 1;
        for (size_t at = 0; at < body.size(); at += per) {
            const size_t n = std::min(per, body.size() - at);
            Pkt pl;
            uint8_t type;
            if (h265) {
                type = static_cast<uint8_t>((nal[0] >> 1) & 0x3F);
                pl = {static_cast<uint8_t>((nal[0] & 0x81) | (49 << 1)), nal[1]};
            } else {
                type = static_cast<uint8_t>(nal[0] & 0x1F);
                pl = {static_cast<uint8_t>((nal[0] & 0xE0) | 28)};
            }
            pl.push_back(static_cast<uint8_t>(type | (at == 0 ? 0x80 : 0) | (at + n == body.size() ? 0x40 : 0)));
            pl.insert(pl.end(), body.begin() + static_cast<long>(at), body.begin() + static_cast<long>(at + n));
            packets->push_back(Rtp(seq++, ts, at + n == body.size(), pl));
        }
    }
}

void RunConfig(const RsConfig &c, bool h265)
{
    const std::string what = "RS data " + std::to_string(c.data) + " check " + std::to_string(c.chk) + " cut " +
                             std::to_string(c.cut) + " frames " + std::to_string(c.multiFrm) +
                             (h265 ? " H.265" : " H.264");
    EcEncParams p = BaseParams(VIDEC_MODE_RS);
    p.eVidPtl = h265 ? VIDEC_PTL_H265 : VIDEC_PTL_H264;
    for (auto &row : p.astRsRef) {
        row = EcEncRsRefRow{c.data, c.chk, c.cut};
    }
    p.uwRSDataNum = static_cast<uint16_t>(c.data);
    p.uwRSChkNum = static_cast<uint16_t>(c.chk);
    p.uwSliceLen = static_cast<uint16_t>(c.cut);
    p.uwMultiFrm = static_cast<uint16_t>(c.multiFrm);
    std::vector<Pkt> input;
    std::vector<Pkt> units;
    MakeStream(h265, &input, &units);
    const std::vector<Pkt> wire = Encode(p, input);
    const DecodeResult r = Decode(DecParams(p.eVidPtl), wire, {});
    const Depacketised d = Depacketise(r.out, h265);
    EXPECT_EQ(d.broken, 0u) << what;
    ASSERT_EQ(d.units.size(), units.size()) << what;
    for (size_t i = 0; i < units.size(); ++i) {
        EXPECT_EQ(Comparable(d.units[i], h265), Comparable(units[i], h265)) << what << ": unit " << i;
    }
}

TEST(VidEcRsTable, EveryConfigurationDeliversEveryUnitWhole)
{
    const std::set<RsConfig> configs = TableConfigs();
    ASSERT_GE(configs.size(), 13u);
    for (const RsConfig &c : configs) {
        RunConfig(c, false);
        RunConfig(c, true);
    }
}

} // namespace rs_table
} // namespace videctest
