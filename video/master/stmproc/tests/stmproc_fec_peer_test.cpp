// The send task's road with FEC as a receiver that knows only the payload format meets it: a
// 1080p stream's pictures as the codec task's frame records through the booted VSPS, on a channel
// whose FEC the far end's loss report opened (or, without a negotiated capability, could not),
// the packets taken from the VLCM test task, 5 % of them dropped, the rest through GStreamer's
// rtph264depay. Every NAL unit whose packets all arrived comes out whole: no check packet sits
// between the fragments of a unit that fits a group (a unit longer than a group keeps the checks
// its repair needs, and is counted apart), and a stream without FEC carries no check packet.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fec/videc_dec_support.h"
#include "jbxv_secctrl_enc.h"
#include "jbxv_stmproc_internal.h"
#include "pcap_writer.h"
#include "rfc3984_internal.h"
#include "rfc3984_test_support.h"
#include "rtp_peer_support.h"
#include "sec6_enc_adapt.h"
#include "stmproc_fixture.h"
#include "videc_enc_internal.h"
#include "vyra_test_command.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"
#include "vyra_video_stmproc.h"

namespace stmproc_test {
namespace {

using rfc3984_test::Bytes;
using rfc3984_test::HeadOf;

constexpr uint32_t kEncNo = 3u;
constexpr int kFrames = 60;

struct FecRoad {
    const char *name;
    uint32_t secCap;  // the negotiated capability: 0 none, 2 STND, 3 Reed-Solomon
    uint32_t profile; // 66 Baseline: the loss-level schemes; 100 High: Reed-Solomon planned per picture
};

class StmProcFecPeer : public StmProcTest, public ::testing::WithParamInterface<FecRoad> {
protected:
    void SetUp() override
    {
        StmProcTest::SetUp();
        if (!vyra::test::HaveCommand("ffmpeg") || !vyra::test::HaveCommand("gst-launch-1.0")) {
            GTEST_SKIP() << "ffmpeg or GStreamer missing (scripts/deps.txt)";
        }
        JbxvStmProcResetEncSettings();
    }
    void TearDown() override
    {
        if (chn_ != nullptr) {
            {
                ChnLock lock(&g_stmProcEncStmSem);
                (void)JBXVStmSecDeleteEnc(chn_);
            }
            EXPECT_EQ(Rfc3984FreeHandle(chn_->pRfc3984Handle), 0u);
            chn_->pRfc3984Handle = nullptr;
            ReleaseSendChn(kEncNo);
        }
        JbxvStmProcResetEncSettings(); // the high-protection mode off again
        FlushTestTasks();
        InboxOf(TASKIDX_VCTL).Clear();
        InboxOf(TASKIDX_VCODEC).Clear();
        InboxOf(TASKIDX_VLCM).Clear();
        StmProcTest::TearDown();
    }
    StmProcSendChn *chn_ = nullptr;
};

// The share's stream: 1080p at about 4 Mbit/s, one slice a picture, an IDR every 30 pictures.
std::string MakeSource(const vyra::test::TempDir &dir)
{
    const std::string out = dir / "src.h264";
    (void)vyra::test::OutputLines("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=30 "
                                  "-frames:v " + std::to_string(kFrames) +
                                  " -g 30 -c:v libx264 -bf 0 -preset ultrafast -b:v 4000k -maxrate 4000k "
                                  "-bufsize 400k -x264-params threads=1:sliced-threads=0 -f h264 " + out + " 2>&1");
    return out;
}

// STND, Reed-Solomon and SEC6 check packets (SEI payload types 170, 172 and 175).
bool IsCheckPacket(const Bytes &p)
{
    const size_t at = HeadOf(p);
    return p.size() > at + 1 && (p[at] & 0x1F) == 6u && (p[at + 1] == 170u || p[at + 1] == 172u || p[at + 1] == 175u);
}

// A NAL unit as the wire carried it: its packets (indices) and whether a check packet came between
// two of its fragments.
struct WireUnit {
    std::vector<size_t> packets;
    bool interrupted = false;
    Bytes nal; // header (reference indication cleared) and body
};

// The units of the wire in order (the checks left out). False when the fragment runs do not add up
// (*stopAt: the packet where they stop).
bool UnitsOf(const std::vector<Bytes> &wire, std::vector<WireUnit> &units, size_t &checks, size_t *stopAt)
{
    bool inRun = false;
    checks = 0;
    for (size_t i = 0; i < wire.size(); ++i) {
        *stopAt = i;
        const Bytes &p = wire[i];
        const size_t at = HeadOf(p);
        if (IsCheckPacket(p)) {
            ++checks;
            if (inRun) {
                units.back().interrupted = true;
            }
            continue;
        }
        const uint8_t type = p[at] & 0x1F;
        if (type != 28u) {
            if (inRun) {
                return false;
            }
            units.emplace_back();
            units.back().packets.push_back(i);
            units.back().nal.assign(p.begin() + static_cast<long>(at), p.end());
            units.back().nal[0] &= 0x9F;
            continue;
        }
        const uint8_t fu = p[at + 1];
        if ((fu & 0x80) != 0) {
            if (inRun) {
                return false;
            }
            inRun = true;
            units.emplace_back();
            units.back().nal.push_back(static_cast<uint8_t>((p[at] & 0x80) | (fu & 0x1F)));
        } else if (!inRun) {
            return false;
        }
        units.back().packets.push_back(i);
        units.back().nal.insert(units.back().nal.end(), p.begin() + static_cast<long>(at) + 2, p.end());
        inRun = (fu & 0x40) == 0;
    }
    return !inRun;
}

TEST_P(StmProcFecPeer, APlainDepacketiserLosesNoUnitBeyondThoseThatLostAPacket)
{
    const FecRoad &road = GetParam();
    vyra::test::TempDir dir("fecpeer");
    const std::string src = MakeSource(dir);
    const std::vector<Bytes> nals = rfc3984_test::SplitAnnexB(rfc3984_test::ReadFile(src));
    const std::vector<Bytes> records = rfc3984_test::FrameRecords(nals, false);
    ASSERT_EQ(records.size(), static_cast<size_t>(kFrames));

    int32_t idx = -1;
    chn_ = OpenSendChn(kEncNo, STMPROC_PROTO_H264, &idx);
    ASSERT_NE(chn_, nullptr);
    {
        ChnLock lock(&g_stmProcEncStmSem);
        StmProcSendChn &c = *chn_;
        c.stChnPublic.udwChnID = static_cast<uint32_t>(idx);
        c.stChnPublic.udwChnIsActive = 1u;
        StmProcEncConfig &cfg = c.stEncConfig;
        cfg.stEncCap.udwH264EncProfile = road.profile;
        cfg.udwEncBitRate = 4096000u;
        cfg.EncOrigBitRate = 4096000u;
        cfg.udwEncFrmRate = 30u;
        cfg.udwMaxSliceSize = 1200u;
        cfg.udwStmType = 0u;
        cfg.udwSecEnable = 1u;
        cfg.udwSecCap = road.secCap;
        cfg.udwLostRate = 0u;
        c.EncRealFrmRate = 30u;
        c.EncFrmRateInit = 30u;
        c.EncRealBitRate = 4096000u;
        c.EncRealMaxSliceSize = 1200u;
        std::memset(&c.SecCtrlEncMng, 0, sizeof c.SecCtrlEncMng);
        c.pRfc3984Handle = MakeSendPacker(idx, kEncNo, false, 0u, 5u);
        ASSERT_NE(c.pRfc3984Handle, nullptr);
        // The encoder channel's creation makes the FEC encoder of a stream with FEC.
        if (road.secCap != 0u) {
            ASSERT_EQ(JBXVStmSecCreateEnc(&c), 0u);
        }
    }
    // The far end reports 5 % loss with runs of two, through VSPC as the main control sends it;
    // a stream without FEC also hears of 30 % in runs of ten and of the high-protection mode.
    const auto report = [](uint32_t rate, uint32_t run) {
        StmProcEncParam loss{};
        loss.udwEncNo = kEncNo;
        loss.udwLostRate = rate;
        loss.constLostNum = run;
        std::vector<uint8_t> bytes(sizeof loss);
        std::memcpy(bytes.data(), &loss, sizeof loss);
        Send(TASKIDX_VCTL, TASKIDX_VSPC, 0x6017u, 0u, reinterpret_cast<uintptr_t>(TakeBuffer(JBXV_BUFFER_QMSG, bytes)),
             sizeof loss, JBXV_BUFFER_QMSG);
    };
    if (road.secCap == 0u) {
        report(3000u, 10u);
        Send(TASKIDX_VCTL, TASKIDX_VSPC, 0x6019u, 1u, 0u, 0u);
    }
    report(500u, 2u);
    VspcBarrier();
    EXPECT_EQ(chn_->SecCtrlEncMng.SecOpenFlag, road.secCap != 0u ? 1u : 0u);
    EXPECT_EQ(chn_->SecCtrlEncMng.pSecEncHandle != nullptr, road.secCap != 0u);
    const std::vector<Got> got = SendFramesThroughVsps(records);
    ASSERT_FALSE(got.empty());
    std::vector<Bytes> wire;
    for (const Got &g : got) {
        ASSERT_GE(g.data.size(), 16u + 13u);
        Bytes pkt(g.data.begin(), g.data.end() - 16);
        const uint32_t ssrc = htonl(0x0C0A1111u); // as the media process engine writes it on send
        std::memcpy(pkt.data() + 8, &ssrc, sizeof ssrc);
        wire.push_back(std::move(pkt));
    }

    // A group's most data packets, as the loss report's parameters set them at the first group's end.
    unsigned cap = 0u;
    if (road.secCap == 5u) {
        sec6::TagJbxvSec6EncStatusParam st{};
        ASSERT_EQ(static_cast<const sec6::JbxvSec6EncAdapt *>(chn_->SecCtrlEncMng.pSecEncHandle)->GetSec6Status(&st),
                  0u);
        cap = st.dataNum;
        ASSERT_GT(cap, 0u);
    } else if (road.secCap != 0u) {
        ASSERT_NE(chn_->SecCtrlEncMng.pSecEncHandle, nullptr);
        const videc::EcEncMgnt *m = static_cast<const videc::EcEncHandle *>(chn_->SecCtrlEncMng.pSecEncHandle)->pMgnt;
        cap = road.secCap == 2u ? m->udwGrpPktNum : m->uwRsDataNum;
        ASSERT_GT(cap, 0u);
    }
    // The FEC encoder numbers what it sends without a gap; a gap is a packet the road lost.
    for (size_t i = 1; i < wire.size(); ++i) {
        ASSERT_EQ(rfc3984_test::SeqOf(wire[i]), static_cast<uint16_t>(rfc3984_test::SeqOf(wire[i - 1]) + 1u))
            << "packet " << i << " of " << wire.size();
    }
    std::vector<WireUnit> units;
    size_t checks = 0;
    size_t stop = 0;
    ASSERT_TRUE(UnitsOf(wire, units, checks, &stop)) << "the runs break at packet " << stop << " of " << wire.size()
                                                    << ", sequence " << rfc3984_test::SeqOf(wire[stop]);
    ASSERT_EQ(units.size(), nals.size());
    for (size_t i = 0; i < units.size(); ++i) {
        Bytes want = nals[i];
        want[0] &= 0x9F;
        ASSERT_EQ(units[i].nal, want) << "unit " << i << " leaves whole and in order";
    }
    // 5 % of the packets lost, at the same places in every run.
    std::vector<bool> lost(wire.size(), false);
    uint32_t lcg = 0x2545F491u;
    std::vector<Bytes> arrived;
    for (size_t i = 0; i < wire.size(); ++i) {
        lcg = lcg * 1664525u + 1013904223u;
        lost[i] = (lcg >> 8) % 1000u < 50u;
        if (!lost[i]) {
            arrived.push_back(wire[i]);
        }
    }
    const std::string pcap = rtp_peer::WritePcap(dir, arrived, mptest::PcapWriter::kRawIp, "lossy.pcap", 5004u);
    std::map<Bytes, int> out;
    for (Bytes n : rfc3984_test::SplitAnnexB(rtp_peer::GstreamerDepayOfCapture(dir, pcap, false))) {
        n[0] &= 0x9F;
        ++out[n];
    }
    ASSERT_FALSE(out.empty()) << "GStreamer handed nothing on";

    unsigned shortUnits = 0, longUnits = 0, interruptedShort = 0, interruptedLong = 0, intact = 0;
    unsigned brokenShort = 0, brokenLong = 0;
    for (const WireUnit &u : units) {
        const bool isLong = road.secCap != 0u && u.packets.size() > cap;
        (isLong ? longUnits : shortUnits) += 1;
        if (u.interrupted) {
            (isLong ? interruptedLong : interruptedShort) += 1;
        }
        bool whole = true;
        for (size_t i : u.packets) {
            whole = whole && !lost[i];
        }
        if (!whole) {
            continue;
        }
        ++intact;
        auto it = out.find(u.nal);
        if (it == out.end() || it->second == 0) {
            (isLong ? brokenLong : brokenShort) += 1;
        } else {
            --it->second;
        }
    }
    std::printf("%s: %zu data and %zu check packets (%.3f checks a data packet), group cap %u; %u units of at "
                "most the cap (%u with a check inside), %u longer (%u); %zu packets lost, %u units without loss: "
                "%u of the short and %u of the long ones broken at the depacketiser\n",
                road.name, wire.size() - checks, checks, double(checks) / double(wire.size() - checks), cap,
                shortUnits, interruptedShort, longUnits, interruptedLong, wire.size() - arrived.size(), intact,
                brokenShort, brokenLong);
    if (road.secCap == 0u) {
        EXPECT_EQ(checks, 0u) << "a device without FEC gets no check packet";
        EXPECT_EQ(brokenShort, 0u);
        return;
    }
    EXPECT_GT(checks, 0u);
    EXPECT_EQ(interruptedShort, 0u) << "units that fit a group with a check packet between their fragments";
    EXPECT_EQ(brokenShort, 0u) << "units that lost no packet and fit a group, broken at the depacketiser";
    if (road.secCap == 5u) {
        return; // the SEC6 decoder's repair has tests of its own
    }
    // The room device's FEC decoder on the same losses: what it rebuilds of the data packets lost
    // in groups whose checks were sent (the last group's come only with the next picture).
    std::set<size_t> drop;
    size_t lostData = 0, lostProtected = 0;
    for (const videctest::WireGroup &g :
         videctest::SplitGroups(road.secCap == 2u ? videctest::Scheme::Stnd : videctest::Scheme::Rs, wire)) {
        for (size_t i : g.data) {
            lostData += lost[i] ? 1u : 0u;
            lostProtected += lost[i] && !g.checks.empty() ? 1u : 0u;
        }
    }
    for (size_t i = 0; i < wire.size(); ++i) {
        if (lost[i]) {
            drop.insert(i);
        }
    }
    const videctest::DecodeResult repaired = videctest::Decode(videctest::DecParams(VIDEC_PTL_H264), wire, drop);
    const size_t dataPackets = wire.size() - checks;
    ASSERT_GE(repaired.out.size(), dataPackets - lostData);
    const size_t rebuilt = repaired.out.size() - (dataPackets - lostData);
    std::printf("%s: the FEC decoder rebuilt %zu of the %zu data packets lost in groups with their checks (%zu lost "
                "in all)\n",
                road.name, rebuilt, lostProtected, lostData);
    EXPECT_GT(rebuilt, 0u);
}

INSTANTIATE_TEST_SUITE_P(Roads, StmProcFecPeer,
                         ::testing::Values(FecRoad{"NoFec", 0u, 66u}, FecRoad{"Stnd", 2u, 66u}, FecRoad{"Rs", 3u, 66u},
                                           FecRoad{"RsPlanned", 3u, 100u}, FecRoad{"Sec6", 5u, 66u}),
                         [](const ::testing::TestParamInfo<FecRoad> &i) { return std::string(i.param.name); });

}  // namespace
}  // namespace stmproc_test
