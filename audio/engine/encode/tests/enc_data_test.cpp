// The encode data path of the encoder sites: frames go in as the automixer hands them over, the
// packets come out at a recording switch task and are checked byte by byte, decoded with spandsp.
#include "aud_msg_ids.h"
#include "enc_dec_rig.h"
#include "acm_queue.h"
#include "auds_aimix.h"
#include "auds_dectask.h"
#include "dec_site_param.h"

#include <spandsp/telephony.h>
#include <spandsp/bit_operations.h>
#include <spandsp/g711.h>
#include <opus/opus.h>

#include "aud_cap_points.h"
#include "aud_fec.h"
#include "audio_metrics.h"
#include "audm_xml_cfg.h"
#include "auds_queue.h"
#include "iae_stream_impl.h"
#include "jbx_netate.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <thread>

extern char **environ;

// Every call into the FEC library's encoder is counted (the test binary wraps the symbol).
namespace {
std::atomic<int> g_fecEncodes{0};
}
extern "C" int32_t __real_FEC_Encode(void *handle, const uint8_t *packet, uint32_t length, int32_t *err);
extern "C" int32_t __wrap_FEC_Encode(void *handle, const uint8_t *packet, uint32_t length, int32_t *err)
{
    ++g_fecEncodes;
    return __real_FEC_Encode(handle, packet, length, err);
}

namespace audtest {
namespace {

using amtest::ToneSnr;


TEST_F(EncData, StartRulesHeaderAndG711Tone)
{
    Req r{1, 0, 0, 1, 64};
    r.fec = 0;
    ASSERT_EQ(Add(r), 0u);
    Start(1);
    (void)swh_.Take();
    g_fecEncodes = 0;
    // 8 ms at 48 kHz is 64 samples at 8 kHz: a packet of 160 samples every 2.5 frames.
    for (int f = 0; f < 3; ++f) {
        Feed(1, Tone(384, 1), 1);
    }
    EXPECT_EQ(Site(1).abandonCnt, 1u) << "the packet completed in the third frame after the start";
    EXPECT_EQ(Site(1).RtpSeq, 0u);
    EXPECT_EQ(Site(1).TimeStamp, 0u);
    const int frames = 330;
    for (int f = 0; f < frames; ++f) {
        Feed(1, Tone(384, 1), 1);
    }
    EXPECT_EQ(Site(1).ulDropPktNum, 25u);
    const uint32_t made = Site(1).RtpSeq;
    ASSERT_GT(made, 40u);
    const auto pkts = Packets(made - 25u);
    ASSERT_EQ(pkts.size(), made - 25u);
    EXPECT_EQ(pkts[0].Seq(), 25u);
    EXPECT_EQ(pkts[0].Ts(), 26u * 160u);
    std::vector<double> pcm;
    for (size_t i = 0; i < pkts.size(); ++i) {
        const Pkt &p = pkts[i];
        EXPECT_EQ(p.site, 1u);
        EXPECT_EQ(p.bytes[0], 0x80u);
        EXPECT_EQ(p.Pt(), 0u);
        EXPECT_EQ(p.Ssrc(), 0x56781234u);
        EXPECT_EQ(p.Seq(), static_cast<uint16_t>(25u + i));
        EXPECT_EQ(p.Ts(), (26u + i) * 160u);
        ASSERT_EQ(p.bytes.size(), 12u + 160u);
        for (size_t k = 12; k < p.bytes.size(); ++k) {
            pcm.push_back(ulaw_to_linear(p.bytes[k]));
        }
    }
    const double snr = ToneSnr(std::vector<double>(pcm.begin() + 160, pcm.end()), 8000.0);
    std::printf("G.711u 1 kHz -10 dBFS through the site: SNR %.1f dB\n", snr);
    EXPECT_GE(snr, 30.0);
    EXPECT_EQ(g_fecEncodes.load(), 0) << "no FEC allowed: the FEC encoder is never fed";
    // A report every 125 packets: 104 bytes, words 0, 15 and 25 not written.
    const auto &reports = reports_;
    ASSERT_GE(reports.size(), 1u);
    ASSERT_EQ(reports[0].data.size(), 104u);
    EXPECT_EQ(reports[0].msg.uwSubMsgID, 1u);
    uint32_t w[26];
    std::memcpy(w, reports[0].data.data(), 104);
    EXPECT_EQ(w[0], 0u);
    EXPECT_EQ(w[1], kPort(1));
    EXPECT_EQ(w[2], 1u);
    EXPECT_EQ(w[3], 0u);
    EXPECT_EQ(w[5], 64u);
    EXPECT_EQ(w[6], 1u);
    EXPECT_EQ(w[10], 123u) << "dropped start packets count as sent; the abandoned one and the current do not";
    EXPECT_EQ(w[15], 0u);
    EXPECT_EQ(w[25], 0u);
    char text[512];
    EXPECT_GT(AudEncPrintSiteNetInfo(1, text, sizeof(text)), 0);
    EXPECT_NE(std::string(text).find("packetsSent["), std::string::npos);
    EXPECT_EQ(AudEncPrintSiteNetInfo(0, text, sizeof(text)), -1);

    // FEC allowed but off: still never fed; on after a loss report: fed once per packet.
    Req q{2, 0, 0, 1, 64};
    ASSERT_EQ(Add(q), 0u);
    Start(2);
    for (int f = 0; f < 100; ++f) {
        Feed(2, Tone(384, 1), 1);
    }
    EXPECT_EQ(g_fecEncodes.load(), 0);
    Loss(2, 10.0f);
    ASSERT_EQ(Site(2).bEnableFec, 1u);
    const uint32_t before = Site(2).SndRtpSucTimes;
    for (int f = 0; f < 20; ++f) {
        Feed(2, Tone(384, 1), 1);
    }
    EXPECT_EQ(g_fecEncodes.load(), static_cast<int>(Site(2).SndRtpSucTimes - before));
}

// Two seconds of encoder hold at a G.711 site: the packet after the hold is the next sequence
// number, its timestamp is two seconds (16000) and one step further, and it carries the marker
// that starts a talk spurt, as tshark reads it; the packets around it carry none.
TEST_F(EncData, HoldRunsTheClockOnAndMarksTheTalkSpurt)
{
    Req r{1, 0, 0, 1, 64};
    r.fec = 0;
    ASSERT_EQ(Add(r), 0u);
    Start(1);
    for (int f = 0; f < 100; ++f) {
        Feed(1, Tone(384, 1), 1);
    }
    const uint32_t before = Site(1).RtpSeq;
    ASSERT_GT(before, 30u);
    (void)Packets(before - 25u);
    ASSERT_EQ(Send(AUD_MSG_ENC_HOLD, 1, 1), 0u);
    // 8 ms frames: 250 of them are the 2 s = 100 packets of the hold, at the same fill as before.
    for (int f = 0; f < 250; ++f) {
        Feed(1, Tone(384, 1), 1);
    }
    EXPECT_EQ(Site(1).RtpSeq, before) << "nothing is sent while held";
    ASSERT_EQ(Send(AUD_MSG_ENC_HOLD, 1, 0), 0u);
    for (int f = 0; f < 20; ++f) {
        Feed(1, Tone(384, 1), 1);
    }
    const uint32_t after = Site(1).RtpSeq - before;
    ASSERT_GE(after, 6u);
    const std::vector<Pkt> pkts = Packets(after);
    ASSERT_EQ(pkts.size(), after);
    EXPECT_EQ(pkts[0].Seq(), static_cast<uint16_t>(before));
    EXPECT_EQ(pkts[0].Ts(), (before + 1u) * 160u + 16000u);
    for (size_t i = 0; i < pkts.size(); ++i) {
        EXPECT_EQ(pkts[i].bytes[1] & 0x80u, i == 0 ? 0x80u : 0u) << i;
        EXPECT_EQ(pkts[i].Ts(), pkts[0].Ts() + 160u * i) << i;
    }
    std::vector<std::vector<uint8_t>> wire;
    for (const Pkt &p : pkts) {
        wire.push_back(p.bytes);
    }
    const vyra::test::TempDir dir("enc_hold");
    const std::string pcap = dir / "enc_hold.pcap", out = dir / "enc_hold.txt";
    WritePcap(pcap, wire);
    const std::vector<std::string> lines = Tshark(pcap, out, "-e rtp.marker -e rtp.seq -e rtp.timestamp");
    ASSERT_EQ(lines.size(), pkts.size());
    EXPECT_EQ(lines[0], "1\t" + std::to_string(before) + "\t" + std::to_string((before + 1u) * 160u + 16000u));
    EXPECT_EQ(lines[1].substr(0, 2), "0\t");
}

// The extension blocks byte by byte: the header-recovery block first, then the two-byte block.
// A tone on HDMI1 reaches encoder site 1 through the real automixer's input mixer only while
// the mixer connects HDMI1 to the site's stream (STREAM2).
TEST_F(EncData, HdmiToneReachesTheSiteOnlyWhenMapped)
{
    Req r{1, 0, 0, 1, 64};
    r.fec = 0;
    ASSERT_EQ(Add(r), 0u);
    Start(1);
    (void)swh_.Take();
    auto frame = [&] {
        const std::vector<int16_t> f = Tone(384, 1);
        uint32_t err = ACM_QUE_ERR_UNSET;
        AcmQueNode *node = AcmQueGet(AudGetSysQueMgr(), Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
        ASSERT_NE(node, nullptr);
        node->channels = 1u;
        node->samples = 384u;
        std::memcpy(AcmQueNodePayload(node), f.data(), f.size() * 2u);
        ASSERT_EQ(AcmQuePost(AudGetSysQueMgr(), node, Q_HDMI1_AI_MIX_F), ACM_QUE_OK);
        uint32_t before;
        {
            std::lock_guard<std::mutex> lock(g_amMu);
            before = g_frames;
        }
        AudSerMsg m = {};
        m.uwMsgID = AUD_MSG_AM_PRO_DATA_TIMER;
        ASSERT_EQ(AudsTransferMsg(TASKIDX_AUDAI, TASKIDX_AUDAM, &m, 0u), 0u);
        std::unique_lock<std::mutex> lock(g_amMu);
        ASSERT_TRUE(g_amCv.wait_for(lock, std::chrono::seconds(10), [&] { return g_frames > before; }));
    };
    // Not connected: the active stream is fed the mixer's silence.
    for (int f = 0; f < 100; ++f) {
        frame();
    }
    EXPECT_EQ(AudAIMixGetMapEntry(AUDIO_INPORT_HDMI1, AUDIO_OUTPORT_STREAM1 + 1u), 0);
    const uint32_t silent = Site(1).RtpSeq;
    ASSERT_GT(silent, 25u);
    for (const Pkt &p : Packets(silent - 25u)) {
        for (size_t k = 12; k < p.bytes.size(); ++k) {
            ASSERT_LE(std::abs(ulaw_to_linear(p.bytes[k])), 8) << "no tone before the map connects HDMI1";
        }
    }
    ASSERT_EQ(AudAIMixSetMixMap(AUDIO_INPORT_HDMI1, AUDIO_OUTPORT_STREAM1 + 1u, 1), 0);
    for (int f = 0; f < 330; ++f) {
        frame();
    }
    const uint32_t made = Site(1).RtpSeq - silent;
    ASSERT_GT(made, 40u);
    const auto pkts = Packets(made);
    ASSERT_EQ(pkts.size(), made);
    std::vector<double> pcm;
    for (const Pkt &p : pkts) {
        EXPECT_EQ(p.site, 1u);
        for (size_t k = 12; k < p.bytes.size(); ++k) {
            pcm.push_back(ulaw_to_linear(p.bytes[k]));
        }
    }
    const double snr = ToneSnr(std::vector<double>(pcm.begin() + 320, pcm.end()), 8000.0);
    std::printf("G.711u 1 kHz -10 dBFS from HDMI1 through the input mixer: SNR %.1f dB\n", snr);
    EXPECT_GE(snr, 30.0);
    ASSERT_EQ(AudAIMixSetMixMap(AUDIO_INPORT_HDMI1, AUDIO_OUTPORT_STREAM1 + 1u, 0), 0);
}

// The share's sound is under way when its site starts: a site the SHARE input is mixed into puts
// its first packet on the wire, where every other site holds its first 25 back.
TEST_F(EncData, ASiteCarryingTheShareSendsFromItsFirstPacket)
{
    struct Row {
        const char *name;
        bool share;
        uint32_t firstSeq;
    };
    for (const Row &row : {Row{"the share's site", true, 0u}, Row{"another site", false, 25u}}) {
        SCOPED_TRACE(row.name);
        Req r{1, 0, 0, 1, 64};
        r.fec = 0;
        ASSERT_EQ(Add(r), 0u);
        ASSERT_EQ(AudAIMixSetMixMap(AUDIO_INPORT_SHARE, AUDIO_OUTPORT_STREAM1 + 1u, row.share ? 1u : 0u), 0);
        Start(1);
        (void)swh_.Take();
        for (int f = 0; f < 120; ++f) {
            Feed(1, Tone(384, 1), 1);
        }
        const uint32_t made = Site(1).RtpSeq;
        ASSERT_GT(made, 30u);
        const auto pkts = Packets(made - row.firstSeq);
        ASSERT_EQ(pkts.size(), made - row.firstSeq);
        EXPECT_EQ(pkts[0].Seq(), row.firstSeq);
        EXPECT_EQ(pkts[0].Ts(), (row.firstSeq + 1u) * 160u);
        EXPECT_EQ(Site(1).ulDropPktNum, row.firstSeq);
        ASSERT_EQ(AudAIMixSetMixMap(AUDIO_INPORT_SHARE, AUDIO_OUTPORT_STREAM1 + 1u, 0), 0);
        ASSERT_EQ(Send(AUD_MSG_DEL_ENCODER, 1, 0), 0u);
        (void)swh_.Take();
    }
}

TEST_F(EncData, ExtensionsByteExact)
{
    struct Case {
        const char *name;
        uint32_t fecVer;
        bool le;
    };
    for (const Case &c : {Case{"version 2, network order", 2, false}, Case{"version 3, little-endian", 3, true}}) {
        SCOPED_TRACE(c.name);
        Req r{3, 0, 0, 1, 64};
        r.fecVer = c.fecVer;
        ASSERT_EQ(Add(r), 0u);
        Send(AUD_MSG_VOLUME_ENABLE, kPort(3), 1);
        Send(AUD_MSG_DOA_ENABLE, kPort(3), 1);
        const uint32_t handled = Handled();
        ASSERT_EQ(AudEncSetSendMask(3, 1, 0x7f), 0u); // written on the automixer task
        ASSERT_TRUE(WaitHandled(handled));
        AudEncSetSourceAngle(0x0123);
        Start(3);
        (void)swh_.Take();
        for (int f = 0; f < 80; ++f) {
            Feed(3, Tone(384, 1), 1);
        }
        const auto pkts = Packets(2);
        ASSERT_GE(pkts.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            const std::vector<uint8_t> &b = pkts[i].bytes;
            ASSERT_EQ(b.size(), 12u + 12u + 16u + 160u);
            EXPECT_EQ(b[0], 0x90u);
            EXPECT_EQ(pkts[i].Seq(), i) << "the outer header runs on its own counters";
            EXPECT_EQ(pkts[i].Ts(), (i + 1) * 160u);
            const uint16_t seq = static_cast<uint16_t>(25u + i);
            const uint32_t ts = (26u + static_cast<uint32_t>(i)) * 160u;
            std::vector<uint8_t> qv;
            if (c.le) {
                qv = {0x56, 0x51, 0x02, 0x00, 0x68, 0x00, static_cast<uint8_t>(seq), static_cast<uint8_t>(seq >> 8),
                      static_cast<uint8_t>(ts), static_cast<uint8_t>(ts >> 8), static_cast<uint8_t>(ts >> 16),
                      static_cast<uint8_t>(ts >> 24)};
            } else {
                qv = {0x51, 0x56, 0x00, 0x02, 0x68, 0x00, static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq),
                      static_cast<uint8_t>(ts >> 24), static_cast<uint8_t>(ts >> 16), static_cast<uint8_t>(ts >> 8),
                      static_cast<uint8_t>(ts)};
            }
            EXPECT_EQ(std::vector<uint8_t>(b.begin() + 12, b.begin() + 24), qv);
            const std::vector<uint8_t> two = {0x10, 0x00, 0x00, 0x03, 128, 2, 0, 1, 129, 2, 0x01, 0x23,
                                              145, 1, 0x7f, 0};
            EXPECT_EQ(std::vector<uint8_t>(b.begin() + 24, b.begin() + 40), two);
        }
        // The rest of this case's packets are still on their way to the switch: taken here, so
        // that the next case does not read them as its own.
        const size_t sent = Site(3).SndRtpSucTimes - 25u;
        ASSERT_GE(sent, pkts.size());
        EXPECT_EQ(Packets(sent - pkts.size()).size(), sent - pkts.size());
        Send(AUD_MSG_DEL_ENCODER, 3, 0);
    }
}

// tshark reads the direction and level elements of the two-byte block; Opus at 64 kbit/s decoded
// by libopus keeps a 1 kHz tone.
TEST_F(EncData, TwoByteExtensionDissectedAndOpusTone)
{
    Req r{8, 17, 5, 1, 64};
    r.fec = 0;
    ASSERT_EQ(Add(r), 0u);
    Send(AUD_MSG_VOLUME_ENABLE, kPort(8), 1);
    Send(AUD_MSG_DOA_ENABLE, kPort(8), 1);
    AudEncSetSourceAngle(270);
    Start(8);
    (void)swh_.Take();
    for (int f = 0; f < 300; ++f) {
        Feed(8, Tone(384, 1), 1);
    }
    const auto pkts = Packets(Site(8).SndRtpSucTimes - 25u);
    ASSERT_GT(pkts.size(), 50u);
    std::vector<std::vector<uint8_t>> wire;
    for (const Pkt &p : pkts) {
        wire.push_back(p.bytes);
    }
    const vyra::test::TempDir dir("enc_ext");
    const std::string pcap = dir / "enc_ext.pcap";
    WritePcap(pcap, wire);
    const auto lines = Tshark(pcap, dir / "enc_ext.txt",
                              "-e rtp.ext.profile -e rtp.ext.rfc5285.id -e rtp.ext.rfc5285.len -e rtp.ext.rfc5285.data");
    ASSERT_EQ(lines.size(), wire.size());
    EXPECT_EQ(lines[0].substr(0, lines[0].find('\t')), "0x1000");
    EXPECT_NE(lines[0].find("128,129,145"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("2,2,1"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("0001,010e,"), std::string::npos) << lines[0];

    int err = 0;
    OpusDecoder *dec = opus_decoder_create(48000, 1, &err);
    ASSERT_EQ(err, OPUS_OK);
    std::vector<double> pcm;
    for (const Pkt &p : pkts) {
        const size_t head = 12 + 4 + 4 * 3; // header and the 11-byte block padded to 12
        int16_t out[960];
        const int n = opus_decode(dec, p.bytes.data() + head, static_cast<int32_t>(p.bytes.size() - head), out, 960, 0);
        ASSERT_EQ(n, 960);
        pcm.insert(pcm.end(), out, out + n);
    }
    opus_decoder_destroy(dec);
    const double snr = ToneSnr(std::vector<double>(pcm.begin() + 4800, pcm.end()), 48000.0);
    std::printf("Opus 64 kbit/s 1 kHz -10 dBFS through the site: SNR %.1f dB\n", snr);
    EXPECT_GE(snr, 20.0);
}

// Raw PCM to a soft client: the one-byte-header block read by tshark, the packet in two halves.
TEST_F(EncData, SoftClientPcmInTwoHalves)
{
    AudmXmlLoaderCfg()->sclient = 1;
    Req r{9, 18, 5, 1, 0};
    r.fec = 0;
    ASSERT_EQ(Add(r), 0u);
    Start(9);
    (void)swh_.Take();
    for (int f = 0; f < 60; ++f) {
        Feed(9, Tone(384, 1), 1);
    }
    AudmXmlLoaderCfg()->sclient = 0;
    const uint32_t sent = Site(9).SndRtpSucTimes - 25u;
    ASSERT_GT(sent, 4u);
    const auto pkts = Packets(2u * sent);
    ASSERT_EQ(pkts.size(), 2u * sent);
    std::vector<std::vector<uint8_t>> wire;
    for (size_t i = 0; i < pkts.size(); ++i) {
        const std::vector<uint8_t> &b = pkts[i].bytes;
        ASSERT_EQ(b.size(), 28u + (12u + 960u) / 2u);
        EXPECT_EQ(b[1] >> 7, i % 2) << "marker 0 then 1";
        EXPECT_EQ(pkts[i].Seq(), 25u + i / 2);
        EXPECT_EQ(std::vector<uint8_t>(b.begin() + 12, b.begin() + 16), (std::vector<uint8_t>{0xBE, 0xDE, 0, 3}));
        EXPECT_EQ(b[16], 0x1Au);
        if (i % 2 == 0) {
            const uint16_t seq = pkts[i].Seq();
            EXPECT_EQ(b[28 + 2], static_cast<uint8_t>(seq)) << "the header copy in host order";
            EXPECT_EQ(b[28 + 3], static_cast<uint8_t>(seq >> 8));
        }
        wire.push_back(b);
    }
    const vyra::test::TempDir dir("enc_bede");
    const std::string pcap = dir / "enc_bede.pcap";
    WritePcap(pcap, wire);
    const auto lines = Tshark(pcap, dir / "enc_bede.txt",
                              "-e rtp.ext.profile -e rtp.ext.rfc5285.id -e rtp.ext.rfc5285.len");
    ASSERT_EQ(lines.size(), wire.size());
    EXPECT_EQ(lines[0], "0xbede\t1\t11");
}

// A NetATE site sends through RED and reports the bandwidth RED needs, capped at its maximum rate.
TEST_F(EncData, RedSiteReportsItsBandwidth)
{
    Req r{10, 17, 5, 1, 32, 1};
    r.fec = 0;
    ASSERT_EQ(Add(r), 0u);
    ASSERT_NE(Site(10).NetATEHandle, nullptr);
    Start(10);
    (void)swh_.Take();
    (void)mctrl_.Take();
    for (int f = 0; f < 150; ++f) {
        Feed(10, Tone(384, 1), 1);
    }
    EXPECT_EQ(Site(10).SndRtpFailTimes, 0u);
    const auto pkts = Packets(Site(10).SndRtpSucTimes - 25u);
    ASSERT_GT(pkts.size(), 10u);
    for (const Pkt &p : pkts) {
        EXPECT_TRUE(p.Pt() == 96u || p.Pt() == 101u) << static_cast<int>(p.Pt());
        EXPECT_EQ(p.Ssrc(), 0x56781234u);
    }
    const auto bw = Of(mctrl_, AUDS_MSG_ENCODE_BANDWIDTH, 1);
    ASSERT_EQ(bw.size(), 1u);
    AudEncBandwidthInfo info;
    std::memcpy(&info, bw[0].data.data(), sizeof(info));
    EXPECT_EQ(info.codecPort, kPort(10));
    EXPECT_EQ(info.kbps, 64u) << "48 kHz, capped at the maximum rate of 64000 bit/s";
}

// NetATE's receive side, as the far end runs it: a virtual clock, the far end's Opus record.
uint32_t g_rxNow = 0;
uint32_t RxClock() { return g_rxNow; }
int32_t RxGetCodec(int32_t, JBX_NETATE_CODEC_INFO *info)
{
    std::memset(info, 0, sizeof(*info));
    std::strcpy(info->cCodecName, "opus");
    info->iPayloadType = 96;
    info->iSampleFreq = 48000;
    info->iChannel = 1;
    info->iBitRate = 32000;
    info->iPacketSize = 960;
    return 0;
}
int32_t RxSetCodec(int32_t, const JBX_NETATE_CODEC_INFO *) { return 0; }

struct NetAteRx {
    std::vector<uint8_t> mem = std::vector<uint8_t>(JBX_NETATE_MEM_SIZE);
    void *inst = nullptr;
    bool fec3;
    explicit NetAteRx(bool withFec3) : fec3(withFec3)
    {
        JBX_NETATE_INIT init{};
        init.iChannel = 7;
        init.pfGetCodec = RxGetCodec;
        init.pfSetCodec = RxSetCodec;
        init.pfGetTime = RxClock;
        init.pMem = mem.data();
        init.ucFec3Flag = withFec3 ? 1u : 0u;
        EXPECT_EQ(JBX_NetATE_Recv_Init(&inst, &init), 0);
        const JBX_NETATE_PARAMS p = {0, 32000, 8000, 64000, 960, 960, 0, 10, 950, 50};
        EXPECT_EQ(JBX_NetATE_SetParams(inst, &p), 0);
        EXPECT_EQ(JBX_NetATE_SetRedPt(inst, 101), 0);
        if (fec3) {
            EXPECT_EQ(JBX_NetATE_CreateFec3DecodeHandle(inst), 0);
        }
    }
    ~NetAteRx()
    {
        if (fec3) {
            JBX_NetATE_DeleteFec3DecodeHandle(inst);
        }
    }
};

uint16_t SeqOf(const uint8_t *b) { return static_cast<uint16_t>(b[2] << 8 | b[3]); }
uint32_t TsOf(const uint8_t *b)
{
    return static_cast<uint32_t>(b[4]) << 24 | static_cast<uint32_t>(b[5]) << 16 | static_cast<uint32_t>(b[6]) << 8 |
           b[7];
}

// Decodes the recovered Opus packets in sequence order: the SNR of the 1 kHz tone they carry.
double OpusToneSnr(const std::map<uint16_t, std::vector<uint8_t>> &pkts)
{
    int err = 0;
    OpusDecoder *dec = opus_decoder_create(48000, 1, &err);
    EXPECT_EQ(err, OPUS_OK);
    std::vector<double> pcm;
    for (const auto &kv : pkts) {
        int16_t out[960];
        const int n = opus_decode(dec, kv.second.data() + 12, static_cast<int32_t>(kv.second.size() - 12), out, 960, 0);
        EXPECT_EQ(n, 960);
        pcm.insert(pcm.end(), out, out + (n > 0 ? n : 0));
    }
    opus_decoder_destroy(dec);
    return pcm.size() > 9600 ? ToneSnr(std::vector<double>(pcm.begin() + 4800, pcm.end()), 48000.0) : 0.0;
}

// A RED site's packets through NetATE's own RED parser: with every packet the far end gets each
// primary block in order; with packets lost on the way the lost ones come back from the redundant
// blocks of the following packets, byte for byte the same.
TEST_F(EncData, RedPacketsUnpackedByTheReceiveSide)
{
    Req r{11, 17, 5, 1, 32, 1};
    r.fec = 0;
    AudmAddEncoderMsg m = Block(r);
    m.netAdapt[0] = 0; // no adaptation: the depth asked stays
    m.netAdapt[6] = 2;
    ASSERT_EQ(SendData(AUD_MSG_ADD_ENCODER, m), 0u);
    ASSERT_NE(Site(11).NetATEHandle, nullptr);
    Start(11);
    (void)swh_.Take();
    for (int f = 0; f < 250; ++f) {
        Feed(11, Tone(384, 1), 1);
    }
    ASSERT_EQ(Site(11).SndRtpFailTimes, 0u);
    const auto pkts = Packets(Site(11).SndRtpSucTimes - 25u);
    ASSERT_GT(pkts.size(), 60u);
    size_t red = 0;
    for (const Pkt &p : pkts) {
        red += p.Pt() == 101u && p.bytes.size() > 12u && (p.bytes[12] & 0x80u) != 0u ? 1u : 0u;
    }
    EXPECT_GT(red, pkts.size() / 2) << "most packets carry redundant blocks";

    const std::set<size_t> lost = {30, 41, 42};
    NetAteRx all(false), lossy(false);
    std::map<uint16_t, std::vector<uint8_t>> outAll, outLossy;
    auto drain = [](NetAteRx &rx, std::map<uint16_t, std::vector<uint8_t>> &out) {
        uint8_t b[2000];
        int32_t lf[2] = {0, 0};
        while (JBX_NetATE_Recv_GetRTP(rx.inst, b, lf) == 0 && lf[1] == 1) {
            ASSERT_GE(lf[0], 12);
            EXPECT_EQ(out.count(SeqOf(b)), 0u) << "each packet released once";
            out[SeqOf(b)].assign(b, b + lf[0]);
        }
    };
    g_rxNow = 1000;
    for (size_t i = 0; i < pkts.size(); ++i) {
        g_rxNow += 20;
        const Pkt &p = pkts[i];
        ASSERT_EQ(JBX_NetATE_Recv_PutRTP(all.inst, p.bytes.data(), static_cast<int32_t>(p.bytes.size()), g_rxNow, 1,
                                         nullptr),
                  0);
        if (lost.count(i) == 0u) {
            ASSERT_EQ(JBX_NetATE_Recv_PutRTP(lossy.inst, p.bytes.data(), static_cast<int32_t>(p.bytes.size()), g_rxNow,
                                             1, nullptr),
                      0);
        }
        drain(all, outAll);
        drain(lossy, outLossy);
    }
    for (int tick = 0; tick < 10; ++tick) {
        g_rxNow += 20;
        drain(all, outAll);
        drain(lossy, outLossy);
    }
    ASSERT_EQ(outAll.size(), pkts.size()) << "every primary block released";
    uint16_t seq = 25;
    for (const auto &kv : outAll) {
        EXPECT_EQ(kv.first, seq) << "in order, none missing";
        EXPECT_EQ(kv.second[1] & 0x7fu, 96u) << "the primary payload type";
        EXPECT_EQ(TsOf(kv.second.data()), (seq + 1u) * 960u);
        ++seq;
    }
    for (size_t i : lost) {
        EXPECT_EQ(outLossy.count(static_cast<uint16_t>(25u + i)), 1u) << "packet " << i << " restored";
    }
    EXPECT_EQ(outLossy, outAll) << "the restored packets are the sent ones, byte for byte";
    JBX_NETATE_DEC_STATUS st{};
    ASSERT_EQ(JBX_NetATE_GetDecStatus(lossy.inst, &st), 0);
    EXPECT_EQ(st.iTotalRecoveryNum, 3);
    const double snr = OpusToneSnr(outLossy);
    std::printf("Opus through RED, three packets lost and restored: SNR %.1f dB\n", snr);
    EXPECT_GE(snr, 20.0);
}

// A FEC3 site's packets through NetATE's own FEC3 decoder: all of them give back every source
// packet; with packets lost apart from each other the parity restores the same bytes.
TEST_F(EncData, Fec3PacketsUnpackedByTheReceiveSide)
{
    Req r{12, 17, 5, 1, 32, 1};
    r.fec = 0;
    r.fecVer = 3;
    ASSERT_EQ(Add(r), 0u);
    ASSERT_NE(Site(12).NetATEHandle, nullptr);
    Start(12);
    (void)swh_.Take();
    for (int f = 0; f < 250; ++f) {
        Feed(12, Tone(384, 1), 1);
    }
    ASSERT_EQ(Site(12).SndRtpFailTimes, 0u);
    const uint32_t sources = Site(12).SndRtpSucTimes - 25u;
    ASSERT_GT(sources, 60u);
    ASSERT_EQ(Site(12).fec3TotalSendFailNum, 0u);
    const auto pkts = Packets(Site(12).fec3TotalSendSucNum);
    ASSERT_EQ(pkts.size(), Site(12).fec3TotalSendSucNum);
    NetAteRx all(true), lossy(true);
    std::map<uint16_t, std::vector<uint8_t>> outAll, outLossy;
    std::vector<JBX_NETATE_RTP_PACKET> out(JBX_NETATE_FEC3_MAX_DEC_OUT);
    auto decode = [&](NetAteRx &rx, const Pkt &p, std::map<uint16_t, std::vector<uint8_t>> &got) {
        const int32_t n = JBX_NetATE_Fec3Decode(rx.inst, p.bytes.data(), static_cast<int32_t>(p.bytes.size()),
                                                out.data(), JBX_NETATE_FEC3_MAX_DEC_OUT);
        ASSERT_GE(n, 0);
        for (int32_t k = 0; k < n; ++k) {
            ASSERT_GE(out[k].iLen, 12);
            std::vector<uint8_t> b(out[k].aucData, out[k].aucData + out[k].iLen);
            const auto it = got.find(SeqOf(b.data()));
            if (it != got.end()) {
                EXPECT_EQ(it->second, b) << "a second copy is the same packet";
            }
            got[SeqOf(b.data())] = b;
        }
    };
    std::set<uint16_t> lostSeqs;
    for (size_t i = 0; i < pkts.size(); ++i) {
        g_rxNow += 20;
        decode(all, pkts[i], outAll);
        if (i % 23u == 11u) {
            lostSeqs.insert(pkts[i].Seq());
        } else {
            decode(lossy, pkts[i], outLossy);
        }
    }
    // The packet still in an open group has not gone out yet.
    ASSERT_GE(outAll.size(), sources - 8u) << "every source packet sent out of the decoder";
    ASSERT_LE(outAll.size(), sources);
    uint16_t seq = 25;
    for (const auto &kv : outAll) {
        EXPECT_EQ(kv.first, seq);
        // The decoder hands the sources on under the FEC3 stream's payload type.
        EXPECT_EQ(kv.second[1] & 0x7fu, 101u);
        EXPECT_EQ(TsOf(kv.second.data()), (seq + 1u) * 960u);
        ++seq;
    }
    // The last group may end before its parity went out.
    for (const auto &kv : outAll) {
        if (kv.first + 10u < seq) {
            EXPECT_EQ(outLossy.count(kv.first), 1u) << "source " << kv.first << " restored";
        }
    }
    for (const auto &kv : outLossy) {
        EXPECT_EQ(kv.second, outAll[kv.first]) << "restored byte for byte: " << kv.first;
    }
    JBX_NETATE_FEC3_DEC_STATUS st{};
    ASSERT_EQ(JBX_NetATE_GetFec3DecStatus(lossy.inst, &st), 0);
    EXPECT_GT(st.restoredNum, 0) << "some sources came back from parity alone";
    std::printf("FEC3: %zu packets lost, %d sources restored\n", lostSeqs.size(), st.restoredNum);
    const double snr = OpusToneSnr(outAll);
    std::printf("Opus through FEC3: SNR %.1f dB\n", snr);
    EXPECT_GE(snr, 20.0);
}

// Speech through a site against the same codec used directly on the same PCM: the packetiser
// loses nothing, so the segmental SNR of the two decoded streams lies within 0.5 dB.
struct SpeechCase {
    const char *name;
    uint32_t protocol, rateIdx;
    int rate;
};

class EncSpeech : public EncData, public ::testing::WithParamInterface<SpeechCase> {};

TEST_P(EncSpeech, SegmentalSnrMatchesTheCodecUsedDirectly)
{
    const SpeechCase c = GetParam();
    const audio_metrics::Pcm speech =
        audio_metrics::ReadRaw(std::string(AUDIO_SIGNALS_DIR) + "/speech_" + std::to_string(c.rate) + ".raw");
    ASSERT_GT(speech.size(), static_cast<size_t>(c.rate) * 3u) << "the speech fixture";
    const uint32_t site = 13;
    Req r{site, c.protocol, c.rateIdx, 1, 64};
    r.fec = 0;
    ASSERT_EQ(Add(r), 0u);
    Start(site);
    (void)swh_.Take();
    const size_t frame = static_cast<size_t>(c.rate) * 8u / 1000u;
    const size_t packet = static_cast<size_t>(c.rate) / 50u;
    audio_metrics::Pcm in = speech;
    in.resize((in.size() / frame + 6u) * frame, 0); // the tail reaches the last packet
    for (size_t at = 0; at + frame <= in.size(); at += frame) {
        Feed(site, std::vector<int16_t>(in.begin() + static_cast<long>(at), in.begin() + static_cast<long>(at + frame)),
             1, c.rateIdx);
    }
    ASSERT_EQ(Site(site).SndRtpFailTimes, 0u);
    const auto pkts = Packets(Site(site).SndRtpSucTimes - 25u);
    ASSERT_GT(pkts.size(), 100u);
    // A packet's PCM starts at its sequence number plus the packets abandoned at start.
    const size_t skipped = Site(site).abandonCnt;
    audio_metrics::Pcm viaSite(in.size() + packet, 0), direct(in.size() + packet, 0);
    int err = 0;
    OpusDecoder *dec = c.protocol == 17 ? opus_decoder_create(c.rate, 1, &err) : nullptr;
    for (const Pkt &p : pkts) {
        const size_t at = (p.Seq() + skipped) * packet;
        ASSERT_LE(at + packet, viaSite.size());
        if (dec != nullptr) {
            const int n = opus_decode(dec, p.bytes.data() + 12, static_cast<int32_t>(p.bytes.size() - 12),
                                      &viaSite[at], static_cast<int>(packet), 0);
            ASSERT_EQ(n, static_cast<int>(packet));
        } else {
            ASSERT_EQ(p.bytes.size(), 12u + packet);
            for (size_t k = 0; k < packet; ++k) {
                viaSite[at + k] = ulaw_to_linear(p.bytes[12 + k]);
            }
        }
    }
    if (dec != nullptr) {
        opus_decoder_destroy(dec);
        // libopus in the mode the codec library encodes in: what the site adds is compared.
        OpusEncoder *enc = opus_encoder_create(c.rate, 1, OPUS_APPLICATION_RESTRICTED_LOWDELAY, &err);
        ASSERT_EQ(err, OPUS_OK);
        opus_encoder_ctl(enc, OPUS_SET_BITRATE(64000));
        dec = opus_decoder_create(c.rate, 1, &err);
        for (size_t at = 0; at + packet <= in.size(); at += packet) {
            uint8_t bits[1500];
            const int n = opus_encode(enc, &in[at], static_cast<int>(packet), bits, sizeof(bits));
            ASSERT_GT(n, 0);
            ASSERT_EQ(opus_decode(dec, bits, n, &direct[at], static_cast<int>(packet), 0), static_cast<int>(packet));
        }
        opus_encoder_destroy(enc);
        opus_decoder_destroy(dec);
    } else {
        for (size_t k = 0; k < in.size(); ++k) {
            direct[k] = ulaw_to_linear(linear_to_ulaw(in[k]));
        }
    }
    // Only the frames the site put on the wire count, both streams after their own codec delay.
    const size_t first = (pkts.front().Seq() + skipped + 1u) * packet;
    const size_t last = (pkts.back().Seq() + skipped) * packet;
    const size_t dSite = audio_metrics::BestDelay(in, viaSite, packet);
    const size_t dDirect = audio_metrics::BestDelay(in, direct, packet);
    auto wanted = [&](size_t f) { return f * packet >= first && (f + 1u) * packet <= last; };
    const double snrSite = audio_metrics::SegmentalSnr(in, viaSite, c.rate, dSite, wanted);
    const double snrDirect = audio_metrics::SegmentalSnr(in, direct, c.rate, dDirect, wanted);
    std::printf("%s speech: segmental SNR %.2f dB through the site, %.2f dB direct (delays %zu, %zu)\n", c.name,
                snrSite, snrDirect, dSite, dDirect);
    EXPECT_GT(snrDirect, 5.0) << "the comparison measures speech";
    EXPECT_NEAR(snrSite, snrDirect, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Codecs, EncSpeech,
                         ::testing::Values(SpeechCase{"G711u_8k", 0, 0, 8000}, SpeechCase{"Opus_48k", 17, 5, 48000}),
                         [](const ::testing::TestParamInfo<SpeechCase> &i) { return std::string(i.param.name); });

// The channel meters and the site log: every 50 packets at first, the meter levels, the first
// channel's history since the last log in hex, the unused channels as "0...", the report's speech
// level and the 250-frame mean from the same meter.
TEST_F(EncData, SiteLogCarriesMetersAndLevelHistories)
{
    // The meter's figures for this tone, from the meter itself.
    AudVolInfo ref = {};
    ref.frames = 5;
    const double amp = 32767.0 * std::pow(10.0, -10.0 / 20.0);
    std::vector<int16_t> block(384);
    for (int k = 0; k < 5; ++k) {
        for (size_t i = 0; i < block.size(); ++i) {
            block[i] = static_cast<int16_t>(std::lround(amp * std::sin(2.0 * M_PI * 1000.0 * (k * 384 + i) / 48000.0)));
        }
        ASSERT_EQ(AudVolumeCalc(&ref, block.data(), 384), 0u);
    }
    ASSERT_GT(ref.bars, 0u);
    const char hex = "0123456789abcdef"[ref.bars];

    Req r{14, 0, 0, 1, 64};
    r.fec = 0;
    ASSERT_EQ(Add(r), 0u);
    Start(14);
    (void)swh_.Take();
    ClearLog();
    for (int f = 0; f < 320; ++f) {
        Feed(14, Tone(384, 1), 1);
    }
    std::vector<std::string> lines;
    for (const LogLine &l : LogLines()) {
        if (l.text.rfind("ES[14, ", 0) == 0) {
            lines.push_back(l.text);
        }
    }
    ASSERT_EQ(lines.size(), 2u) << "at 50 and 100 packets";
    EXPECT_EQ(lines[0].rfind("ES[14, 50] PT[0] SxRtpOK[", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("ES[14, 100] PT[0] SxRtpOK[", 0), 0u) << lines[1];
    const std::string vol = "VOL[" + std::to_string(ref.bars) + " 0 0]";
    for (const std::string &l : lines) {
        EXPECT_NE(l.find(" SxFec3OK[0] SxFec3Fd[0] rcvRtcp[0] errRtcp[0] lostRate[0] SxRedDepth[0] iSendBW[0] "
                         "iSendTotalNum[0] enEncRate[64] SendVol[50] " + vol + " EncVol[" + std::string(1, hex) +
                         "|0...|0...]"),
                  std::string::npos)
            << l;
    }
    EXPECT_EQ(Site(14).levelReadCnt, Site(14).levelWriteCnt) << "the logged entries are cleared";
    std::printf("%s\n", lines[1].c_str());
    EXPECT_NEAR(Site(14).lVolAvg, static_cast<int32_t>(ref.level), 1);
    (void)Packets(Site(14).SndRtpSucTimes - 25u);
    ASSERT_EQ(reports_.size(), 1u);
    uint32_t w[26];
    std::memcpy(w, reports_[0].data.data(), 104);
    EXPECT_EQ(static_cast<int32_t>(w[11]), static_cast<int32_t>(ref.level)) << "the first meter's speech level";
}

// The encode path's capture points: the codec input of a site at 88 + site and its payload at
// 100 + site; the payload file holds what went on the wire, the input file what the payload encodes.
TEST_F(EncData, CapturePointsHoldTheCodecInputAndThePayload)
{
    EXPECT_STREQ(AudioCapGetPointName(88 + 2), "CAP_DATA_ENC_IN_2");
    EXPECT_STREQ(AudioCapGetPointName(100 + 2), "CAP_DATA_ENC_OUT_2");
    const vyra::test::TempDir dir("enc_cap");
    const std::string root = dir.path() + "/";
    ASSERT_EQ(AudioSetCapFileName(88 + 2, root.c_str(), "encin"), 0u);
    ASSERT_EQ(AudioSetCapFileName(100 + 2, root.c_str(), "encout"), 0u);
    Req r{2, 0, 0, 1, 64};
    r.fec = 0;
    ASSERT_EQ(Add(r), 0u);
    Start(2);
    (void)swh_.Take();
    AudioCapOpenTargetId(1, 88 + 2);
    AudioCapOpenTargetId(1, 100 + 2);
    for (int f = 0; f < 100; ++f) {
        Feed(2, Tone(384, 1), 1);
    }
    AudioCapOpenTargetId(0, 88 + 2);
    AudioCapOpenTargetId(0, 100 + 2);
    const uint32_t encoded = Site(2).InConfCnt;
    for (int f = 0; f < 5; ++f) {
        Feed(2, Tone(384, 1), 1); // the next writes close the files
    }
    EXPECT_EQ(AudioCapGetPoint(88 + 2)->files[0], nullptr);
    EXPECT_EQ(AudioCapGetPoint(100 + 2)->files[0], nullptr);
    std::map<std::string, std::vector<uint8_t>> files;
    DIR *d = opendir(root.c_str());
    ASSERT_NE(d, nullptr);
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] != '.') {
            std::ifstream in(root + e->d_name, std::ios::binary);
            files[e->d_name] = std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
    }
    closedir(d);
    ASSERT_EQ(files.size(), 2u);
    ASSERT_EQ(files.count("encin_16bit_8k_1c.pcm"), 1u);
    ASSERT_EQ(files.count("encout_16bit_8k_1c.pcm"), 1u);
    const std::vector<uint8_t> &pcm = files["encin_16bit_8k_1c.pcm"];
    const std::vector<uint8_t> &payload = files["encout_16bit_8k_1c.pcm"];
    EXPECT_EQ(pcm.size(), encoded * 320u) << "every packet's 160 input samples";
    EXPECT_EQ(payload.size(), encoded * 160u) << "every payload, the abandoned and the uncounted start ones too";
    // The payloads on the wire are the captured ones, at their place in the stream.
    const auto pkts = Packets(Site(2).SndRtpSucTimes - 25u);
    ASSERT_GT(pkts.size(), 10u);
    size_t compared = 0;
    for (const Pkt &p : pkts) {
        const size_t at = (p.Seq() + Site(2).abandonCnt) * 160u;
        if (at + 160u <= payload.size()) {
            EXPECT_TRUE(std::equal(p.bytes.begin() + 12, p.bytes.end(), payload.begin() + static_cast<long>(at)))
                << "seq " << p.Seq();
            ++compared;
        }
    }
    EXPECT_GT(compared, 10u);
    // The captured input is what the payload encodes.
    double sig = 0, err = 0;
    for (size_t i = 160; i < payload.size(); ++i) {
        const double x = static_cast<int16_t>(pcm[2 * i] | pcm[2 * i + 1] << 8);
        const double y = ulaw_to_linear(payload[i]);
        sig += x * x;
        err += (x - y) * (x - y);
    }
    EXPECT_GT(10.0 * std::log10(sig / err), 30.0);
}

TEST_F(EncData, EdgeCases)
{
    // Extension size limit: a 1925-byte packet gets no two-byte block.
    Req r{4, 0, 0, 1, 64};
    r.fec = 0;
    ASSERT_EQ(Add(r), 0u);
    Send(AUD_MSG_VOLUME_ENABLE, kPort(4), 1);
    std::vector<uint8_t> pkt(AUD_SWH_PKT_MAX, 0xAB);
    pkt[0] = 0x80;
    uint32_t len = 1925;
    EXPECT_EQ(AudEncAdd5285ExtToRtpHead(4, pkt.data(), &len), 0u);
    EXPECT_EQ(len, 1925u);
    EXPECT_EQ(pkt[0], 0x80u);
    len = 1900;
    EXPECT_EQ(AudEncAdd5285ExtToRtpHead(4, pkt.data(), &len), 0u);
    EXPECT_EQ(len, 1908u);
    // Header-recovery block refused at 1989 bytes.
    AudSwhPktBuffer buf = {};
    buf.length = 1989;
    EXPECT_EQ(AudEncAddFECUnStdToRtp(4, &buf), AUD_ENC_ERR_LENGTH);
    EXPECT_EQ(buf.length, 1989u);

    // A full input buffer refuses a frame.
    Start(4);
    AudEncGetSiteInfo(4)->WritePos = 1900;
    AudEncGetSiteInfo(4)->SendFrameLen = 1920; // no packet is taken out
    const uint32_t full = Site(4).InDataBufFull;
    Feed(4, Tone(384, 1), 1);
    EXPECT_EQ(Site(4).InDataBufFull, full + 1u);
    EXPECT_EQ(Site(4).WritePos, 1900u);

    // A stereo frame into a mono site is summed once.
    Req m{5, 18, 5, 1, 0};
    m.fec = 0;
    ASSERT_EQ(Add(m), 0u);
    Start(5);
    std::vector<int16_t> st(2 * 384);
    for (size_t i = 0; i < 384; ++i) {
        st[i] = 100;
        st[384 + i] = 20;
    }
    Feed(5, st, 2);
    EXPECT_EQ(Site(5).InData[0][0], 120);
    EXPECT_EQ(Site(5).EncErrChnNumCnt, 1u);

    // qva_ld consumes nothing and sends nothing (no encoder row): the add is refused by the manager.
}

// Two 44.1 kHz sites each keep their own 10 ms ring: one gets a tone, the other silence.
TEST_F(EncData, RingPerSiteAt441)
{
    for (uint32_t s : {6u, 7u}) {
        Req r{s, 18, 4, 1, 0};
        r.fec = 0;
        ASSERT_EQ(Add(r), 0u);
        EXPECT_EQ(Site(s).SendFrameLen, 441u);
        Start(s);
    }
    ClearLog();
    Feed(6, Tone(384, 1), 1);
    EXPECT_TRUE(LogHas("Audm", "AudEnc8msDataTo10msData failed"));
    EXPECT_EQ(Site(6).ringFill, 384u);
    for (int f = 0; f < 60; ++f) {
        Feed(6, Tone(384, 1), 1);
        Feed(7, std::vector<int16_t>(384, 0), 1);
    }
    EXPECT_GT(Site(7).SndRtpSucTimes, 25u);
    size_t tone = 0, silent = 0;
    for (const Pkt &p : Packets(static_cast<size_t>(Site(6).SndRtpSucTimes + Site(7).SndRtpSucTimes - 50u))) {
        bool zero = true;
        for (size_t k = 12; k < p.bytes.size(); ++k) {
            zero = zero && p.bytes[k] == 0u;
        }
        if (p.site == 7u) {
            EXPECT_TRUE(zero) << "site 7 never carries site 6's audio";
            ++silent;
        } else {
            EXPECT_FALSE(zero);
            ++tone;
        }
    }
    EXPECT_GT(tone, 0u);
    EXPECT_GT(silent, 0u);
    // A new site starts with an empty ring.
    Send(AUD_MSG_DEL_ENCODER, 6, 0);
    Req r{6, 18, 4, 1, 0};
    r.fec = 0;
    ASSERT_EQ(Add(r), 0u);
    EXPECT_EQ(Site(6).ringFill, 0u);
}


// The real way out: the real switch task carries the site's packets to the engine API's send
// stream, the service side reads them there and sends them as UDP datagrams on loopback to an
// independent receiver (ffmpeg with an SDP, or a GStreamer pipeline), which decodes them to PCM.
class EncUdp : public EncData {
protected:
    void SetUp() override
    {
        EncData::SetUp();
        swh_.Stop();
        ASSERT_EQ(AudsInitSysQue(), 0u);
        ASSERT_EQ(OsMsgRegTask("AUDSWH", 1024, AudSwhMsgHandler), 0u);
        swhTask_ = std::thread([] { (void)AudSwhTaskEntry(nullptr); });
    }
    void TearDown() override
    {
        EncData::TearDown();
        if (receiver_ > 0) {
            (void)kill(receiver_, SIGKILL);
            (void)waitpid(receiver_, nullptr, 0);
        }
        (void)OsMsgUnregTask(nullptr, 0, "AUDSWH");
        swhTask_.join();
        for (uint32_t t = 0; t < IAE_STREAM_TYPE_NUM; ++t) {
            for (uint32_t c = 0; c < IAE_STREAM_CHANNEL_NUM; ++c) {
                IAEStreamRecord(IAE_STREAM_SND, t, c)->inUse.store(0u);
                IAEStreamRecord(IAE_STREAM_SND, t, c)->closed.store(0u);
            }
        }
        (void)AudsUnInitSysQue();
        if (sock_ >= 0) {
            (void)close(sock_);
        }
    }
    // The engine API's send stream of RTP on channel site, open as the engine manager opens it.
    IAEStream *OpenSend(uint32_t site)
    {
        IAEStream *s = IAEStreamRecord(IAE_STREAM_SND, IAE_STREAM_RTP, site);
        s->attr.type = IAE_STREAM_RTP;
        s->attr.direct = IAE_STREAM_SND;
        s->attr.channel = site;
        s->streamIndex = site;
        s->channel = site;
        s->closed.store(0u);
        s->inUse.store(1u);
        EXPECT_EQ(AudSwhInitStreamStatus(AUD_SWH_DIRECT_SND, IAE_STREAM_RTP, site), 0u);
        return s;
    }
    // An even port whose pair is free now.
    static uint16_t FreePortPair()
    {
        for (int attempt = 0; attempt < 50; ++attempt) {
            int a = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in in = {};
            in.sin_family = AF_INET;
            in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t len = sizeof(in);
            (void)bind(a, reinterpret_cast<sockaddr *>(&in), sizeof(in));
            (void)getsockname(a, reinterpret_cast<sockaddr *>(&in), &len);
            close(a);
            const uint16_t port = static_cast<uint16_t>(ntohs(in.sin_port) & ~1u);
            bool free = port > 1024;
            for (uint16_t p : {port, static_cast<uint16_t>(port + 1)}) {
                int b = socket(AF_INET, SOCK_DGRAM, 0);
                in.sin_port = htons(p);
                free = free && bind(b, reinterpret_cast<sockaddr *>(&in), sizeof(in)) == 0;
                close(b);
            }
            if (free) {
                return port;
            }
        }
        return 0;
    }
    // Whether a socket of this machine is bound to the UDP port (the receiver listens).
    static bool UdpBound(uint16_t port)
    {
        std::ifstream f("/proc/net/udp");
        std::string line;
        char want[8];
        std::snprintf(want, sizeof(want), ":%04X", port);
        std::getline(f, line);
        while (std::getline(f, line)) {
            std::istringstream fields(line);
            std::string sl, local;
            fields >> sl >> local;
            if (local.size() > 5 && local.compare(local.size() - 5, 5, want) == 0) {
                return true;
            }
        }
        return false;
    }
    // Starts the receiver program with args (args[0] its name); waits until it listens on port.
    void Spawn(std::vector<std::string> args, uint16_t port)
    {
        std::vector<char *> argv;
        for (std::string &a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        ASSERT_EQ(posix_spawnp(&receiver_, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!UdpBound(port) && std::chrono::steady_clock::now() < until) {
            int status = 0;
            ASSERT_EQ(waitpid(receiver_, &status, WNOHANG), 0) << "the receiver ended before listening";
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(UdpBound(port)) << "the receiver never bound port " << port;
    }
    // ffmpeg on the SDP, writing seconds of mono PCM at rate to out.
    void StartReceiver(const std::string &sdp, const std::string &out, double seconds, uint32_t rate, uint16_t port)
    {
        Spawn({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-protocol_whitelist", "file,udp,rtp", "-i", sdp, "-t",
               std::to_string(seconds), "-ac", "1", "-ar", std::to_string(rate), "-f", "s16le", out},
              port);
    }
    // A GStreamer pipeline (words split at spaces) that writes mono PCM to a file.
    void StartGst(const std::string &pipeline, uint16_t port)
    {
        std::vector<std::string> args = {"gst-launch-1.0", "-q"};
        std::istringstream words(pipeline);
        for (std::string w; words >> w;) {
            args.push_back(w);
        }
        Spawn(args, port);
    }
    // A pipeline never ends on its own: once its file holds bytes, it is stopped.
    void StopGstWhenWritten(const std::string &out, size_t bytes)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        struct stat st = {};
        while (std::chrono::steady_clock::now() < until &&
               (stat(out.c_str(), &st) != 0 || static_cast<size_t>(st.st_size) < bytes)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        (void)kill(receiver_, SIGTERM);
        (void)waitpid(receiver_, nullptr, 0);
        receiver_ = -1;
    }
    // Waits for the receiver's end: its exit status (-1 when it had to be stopped).
    int WaitReceiver()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        int status = 0;
        while (std::chrono::steady_clock::now() < until) {
            const pid_t r = waitpid(receiver_, &status, WNOHANG);
            if (r == receiver_) {
                receiver_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    // Feeds frames to the site; after each one waits until the switch task has passed on every
    // packet the site made, then sends what the engine API's stream holds to the receiver.
    size_t FeedAndSend(uint32_t site, IAEStream *stream, uint16_t port, int frames)
    {
        if (sock_ < 0) {
            sock_ = socket(AF_INET, SOCK_DGRAM, 0);
        }
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        const uint32_t base = AudSwhGetEncStreamCount();
        const uint32_t madeBefore = Site(site).SndRtpSucTimes - Site(site).ulDropPktNum;
        size_t sent = 0;
        for (int f = 0; f < frames; ++f) {
            Feed(site, Tone(384, 1), 1);
            const uint32_t want = Site(site).SndRtpSucTimes - Site(site).ulDropPktNum - madeBefore;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (AudSwhGetEncStreamCount() - base < want && std::chrono::steady_clock::now() < until) {
                std::this_thread::yield();
            }
            EXPECT_EQ(AudSwhGetEncStreamCount() - base, want);
            uint8_t buf[2048];
            int32_t n;
            while ((n = IAEStreamRead(stream, buf, sizeof(buf))) > 0) {
                EXPECT_EQ(sendto(sock_, buf, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)),
                          n);
                ++sent;
            }
        }
        return sent;
    }
    std::thread swhTask_;
    pid_t receiver_ = -1;
    int sock_ = -1;
};

struct UdpCase {
    const char *name;
    uint32_t protocol, rateIdx, rate;
    const char *rtpmap;  // ffmpeg's SDP line, or null
    const char *gst;     // else GStreamer's depayloader and decoder after the RTP caps
    double minSnr;
};

class EncUdpCodecs : public EncUdp, public ::testing::WithParamInterface<UdpCase> {};

TEST_P(EncUdpCodecs, ToneThroughTheSwitchAndUdpDecodedByAnIndependentReceiver)
{
    const UdpCase &c = GetParam();
    Req r{1, c.protocol, c.rateIdx, 1, 64};
    r.fec = 0;
    ASSERT_EQ(Add(r), 0u);
    IAEStream *stream = OpenSend(1);
    Start(1);
    const uint16_t port = FreePortPair();
    ASSERT_NE(port, 0u);
    const vyra::test::TempDir dir("enc_udp");
    const std::string sdp = dir / ("enc_udp_" + std::string(c.name) + ".sdp");
    const std::string out = dir / ("enc_udp_" + std::string(c.name) + ".raw");
    if (c.rtpmap != nullptr) {
        std::ofstream f(sdp);
        f << "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=enc\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=audio " << port
          << " RTP/AVP " << (c.protocol == 0 ? 0 : 96) << "\r\n" << c.rtpmap << "\r\n";
    }
    // 400 frames of 8 ms: 3.2 s of tone, about 134 packets of 20 ms on the wire past the start rules.
    const int frames = 400;
    const double seconds = 2.2;
    const size_t bytes = static_cast<size_t>(seconds * c.rate) * 2u;
    if (c.gst == nullptr) {
        ASSERT_NO_FATAL_FAILURE(StartReceiver(sdp, out, seconds, c.rate, port));
    } else {
        ASSERT_NO_FATAL_FAILURE(StartGst("udpsrc port=" + std::to_string(port) + " " + c.gst +
                                             " ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,channels=1,rate=" +
                                             std::to_string(c.rate) + " ! filesink buffer-mode=unbuffered location=" + out,
                                         port));
    }
    const size_t sent = FeedAndSend(1, stream, port, frames);
    EXPECT_GT(sent, 120u);
    if (c.gst == nullptr) {
        ASSERT_EQ(WaitReceiver(), 0) << "ffmpeg failed on the site's stream";
    } else {
        StopGstWhenWritten(out, bytes);
    }
    std::ifstream f(out, std::ios::binary);
    std::vector<char> decoded((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_GE(decoded.size(), bytes) << "decoded too little";
    std::vector<double> pcm(decoded.size() / 2);
    for (size_t i = 0; i < pcm.size(); ++i) {
        int16_t v;
        std::memcpy(&v, &decoded[i * 2], 2);
        pcm[i] = v;
    }
    // The decoded stream against the input tone at its best phase (the delay alignment), past
    // the codec's first 100 ms.
    const double snr = ToneSnr(std::vector<double>(pcm.begin() + c.rate / 10, pcm.end()), c.rate);
    std::printf("%s 1 kHz -10 dBFS through switch, engine API and UDP, decoded by %s: SNR %.1f dB\n", c.name,
                c.gst == nullptr ? "ffmpeg" : "GStreamer", snr);
    EXPECT_GE(snr, c.minSnr);
}

INSTANTIATE_TEST_SUITE_P(Receivers, EncUdpCodecs,
                         ::testing::Values(UdpCase{"G711u", 0, 0, 8000, "a=rtpmap:0 PCMU/8000", nullptr, 30.0},
                                           UdpCase{"Opus64k", 17, 5, 48000, "a=rtpmap:96 opus/48000/2", nullptr, 20.0},
                                           UdpCase{"G722_GStreamer", 4, 1, 16000, nullptr,
                                                   "caps=application/x-rtp,media=audio,clock-rate=8000,"
                                                   "encoding-name=G722,payload=96 ! rtpjitterbuffer latency=50 ! "
                                                   "rtpg722depay ! avdec_g722",
                                                   20.0}),
                         [](const ::testing::TestParamInfo<UdpCase> &i) { return std::string(i.param.name); });

// An Opus 48 kHz encoder site's packets, plain, with the FEC parity (under the header-recovery
// block) and with RED blocks, handed to an Opus decoder site of the same parameters as the switch
// hands packets over, one 20 ms packet per two and a half 8 ms output ticks; two packets are lost
// on the way. The decoded tone keeps its waveform: the lost packets come back from the parity or
// from the redundant blocks, and without either they are concealed.
TEST_F(EncToDec, OpusSitesPlainFecAndRedDecodeToTheTone)
{
    struct Case {
        const char *name;
        uint32_t fec, fecVer, red;
        bool repaired; // the lost packets come back
    };
    const Case cases[] = {
        {"plain", 0u, 2u, 0u, false},
        {"fec", 1u, 2u, 0u, true},
        {"red", 0u, 2u, 2u, true},
    };
    const std::set<size_t> lost = {40, 61};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The encoder side: two seconds of tone, every packet it hands to the switch.
        Req r{2, 17, 5, 1, 32, c.red != 0u ? 1u : 0u};
        r.fec = c.fec;
        r.fecVer = c.fecVer;
        r.fecPt = AUD_DEC_FEC_PT;
        AudmAddEncoderMsg m = Block(r);
        if (c.red != 0u) {
            m.netAdapt[0] = 0; // no adaptation: the depth asked stays
            m.netAdapt[6] = c.red;
        }
        ASSERT_EQ(SendData(AUD_MSG_ADD_ENCODER, m), 0u);
        Start(2);
        if (c.fec != 0u) {
            Loss(2, 10.0f); // the parity is sent once the far end reports loss
            ASSERT_EQ(Site(2).bEnableFec, 1u);
        }
        (void)swh_.Take();
        phase_ = 0;
        for (int f = 0; f < 250; ++f) {
            Feed(2, Tone(384, 1), 1);
        }
        std::vector<Pkt> pkts = AllPackets();
        ASSERT_EQ(Send(AUD_MSG_DEL_ENCODER, 2, 0), 0u);
        ASSERT_GT(pkts.size(), 70u);

        // The decoder side.
        AudDecSiteParam p = DecSiteParam(3u, 17u, 5u, 1u, 20.0f, 96u);
        p.FecDecRtpPt = AUD_DEC_FEC_PT;
        p.FecVer = c.fecVer;
        p.netAteEnable = c.red != 0u ? 1u : 0u;
        p.RedPT = 101u;
        ASSERT_NO_FATAL_FAILURE(OpenDecoderSite(p));
        size_t next = 0;
        size_t media = 0;
        const uint32_t ticks = static_cast<uint32_t>(pkts.size()) * 20u / 8u + 60u;
        for (uint32_t tick = 0; tick < ticks; ++tick) {
            // 100 ms ahead of play-out; the parity goes with the media packet before it.
            while (next < pkts.size() && media * 20u <= tick * 8u + 100u) {
                const Pkt &pk = pkts[next++];
                // The parity may travel under the media type with its own type in the
                // header-recovery block.
                const bool recovery = (pk.bytes[0] & 0x10u) != 0u && pk.bytes.size() > 24u && pk.bytes[16] == 'h';
                const bool isMedia = (recovery ? pk.bytes[17] & 0x7fu : pk.Pt()) != AUD_DEC_FEC_PT;
                if (lost.count(next - 1) == 0u) {
                    ToDecoderSite(3u, pk.bytes.data(), pk.bytes.size());
                }
                media += isMedia ? 1u : 0u;
            }
            ToDec(AUD_MSG_DEC_GET_DATA_TIMER, 0, 0, false, TASKIDX_AUDHALAO);
        }
        Barrier();
        const AudDecSiteView v = View(3);
        const std::vector<int16_t> out = TakeDecoded();
        ASSERT_GT(out.size(), 48000u);
        // The steady part: past start-up, before the stream runs out.
        const std::vector<double> x(out.begin() + 24000, out.begin() + 24000 + 48000);
        const double snr = ToneSnr(x, 48000.0);
        std::printf("opus %s: %zu packets, %u decoded, %u recovered, %u concealed, tone SNR %.1f dB\n", c.name,
                    pkts.size(), v.counters.decoded, v.counters.fecRecovered, v.counters.concealed, snr);
        // Concealment keeps the tone at a lower match than a repaired stream does.
        EXPECT_GE(snr, c.repaired ? 30.0 : 20.0);
        if (c.fec != 0u) {
            EXPECT_GE(v.counters.fecRecovered, lost.size());
        } else {
            EXPECT_EQ(v.counters.dropped, 0u);
        }
        ToDec(AUD_MSG_DEL_DECODER, 3, 0, false);
        Barrier();
    }
}

}  // namespace
}  // namespace audtest

