// DTMF digits of the encoder sites: in-band tones sent through G.711 and Opus sites are decoded by
// spandsp and libopus and read back by spandsp's DTMF detector; RFC 2833 events byte by byte and
// through tshark's dissector.
#include "aud_msg_ids.h"
#include "enc_test_rig.h"

#include <spandsp.h>
#include <opus/opus.h>


#include "auds_dtmf.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"

namespace audtest {
namespace {

// Drives encoder sites through the whole path a dialled digit takes, and checks what arrives at
// the switch task. Feed pushes microphone frames into a site, Dial posts the digit request, and
// Wire unpacks the resulting RTP packets from the messages logged at the switch. Detect turns
// decoded 8 kHz audio back into digits for the in-band tests. The end-to-end tests add a site,
// start its stream, feed frames to get it going, discard the packets collected so far, then dial
// and feed again, because frames are what move the digits out. The last test also calls the digit
// store directly to probe its limits.
class EncDtmf : public EncCtrl {
protected:
    void Feed(uint32_t site, uint32_t frames)
    {
        // One call stands for 8 ms per frame, so the frame count sets how much audio time passes.
        // The pattern stays within -30 to 30 and shifts with i, so successive frames differ.
        std::vector<int16_t> f(384, 0);
        for (uint32_t i = 0; i < frames; ++i) {
            for (size_t k = 0; k < f.size(); ++k) {
                f[k] = static_cast<int16_t>(((k * 7919u + i) % 61u) - 30); // quiet noise under the tones
            }
            AudEncDataInfo info = {site, 384u, 8u, 1u, 5u, f.data()};
            AudEncProEncData(&info);
        }
    }
    uint32_t Dial(uint32_t site, const std::string &digits, uint32_t type, uint32_t pt = 101)
    {
        // The site is addressed by its port here, whereas the direct store calls in
        // StoreLimitsAndStraddle fill siteIndex. Type 0 asks for in-band tones and 1 for RFC 2833
        // events; digits must fit d.num, as the copy is not bounded here.
        AudDialNumInfo d = {};
        d.codecPort = kPort(site);
        d.numLen = static_cast<uint32_t>(digits.size());
        d.payloadType = pt;
        d.enDialUpType = type;
        std::memcpy(d.num, digits.data(), digits.size());
        return SendData(AUD_MSG_AUTH_DTMF_NO, d);
    }
    std::vector<std::vector<uint8_t>> Wire(size_t n)
    {
        std::vector<std::vector<uint8_t>> out;
        for (Received &r : Of(swh_, AUDS_MSG_ENC_STREAM, n)) {
            // Each message carries the packet length at byte 4 and the packet itself from byte 8,
            // so what is returned starts at the RTP header.
            uint32_t len = 0;
            std::memcpy(&len, r.data.data() + 4, 4);
            out.emplace_back(r.data.begin() + 8, r.data.begin() + 8 + len);
        }
        return out;
    }
    static std::string Detect(const std::vector<int16_t> &pcm)
    {
        // With no callback registered the detector collects the digits itself, and dtmf_rx_get
        // reads them out afterwards. It expects 8 kHz audio.
        dtmf_rx_state_t *rx = dtmf_rx_init(nullptr, nullptr, nullptr);
        std::vector<int16_t> copy = pcm;
        dtmf_rx(rx, copy.data(), static_cast<int>(copy.size()));
        char got[128] = {};
        dtmf_rx_get(rx, got, sizeof(got) - 1);
        dtmf_rx_free(rx);
        return got;
    }
};

TEST_F(EncDtmf, InBandThroughG711AndOpusIsReadByARealDetector)
{
    const std::string digits = "159#*0";
    {
        Req r{1, 0, 0, 1, 64};
        r.fec = 0;
        ASSERT_EQ(Add(r), 0u);
        Send(AUD_MSG_OUT_STREAM_START, kPort(1), 1);
        Feed(1, 80);
        (void)swh_.Take();
        Dial(1, digits, 0);
        EXPECT_EQ(Site(1).EncStatus, 1u);
        // 200 ms per digit, 8 ms per frame.
        Feed(1, static_cast<uint32_t>(digits.size() * 25 + 25));
        EXPECT_EQ(Site(1).EncStatus, 0u) << "cleared when the digits are used up";
        std::vector<int16_t> pcm;
        // Ten packets per digit: six digits give 60, which at 20 ms each cover the 1200 ms of
        // tones. The 25 extra frames fed above add 200 ms so the last digit is fully sent.
        for (const auto &p : Wire(static_cast<size_t>(digits.size() * 10))) {
            // The first 12 bytes are the fixed RTP header; decoding them as samples would put
            // clicks between the packets.
            for (size_t k = 12; k < p.size(); ++k) {
                pcm.push_back(ulaw_to_linear(p[k]));
            }
        }
        EXPECT_EQ(Detect(pcm), digits) << "G.711";
    }
    {
        Req r{2, 17, 5, 1, 64};
        r.fec = 0;
        ASSERT_EQ(Add(r), 0u);
        Send(AUD_MSG_OUT_STREAM_START, kPort(2), 1);
        Feed(2, 80);
        (void)swh_.Take();
        Dial(2, digits, 0);
        Feed(2, static_cast<uint32_t>(digits.size() * 25 + 25));
        int err = 0;
        // One decoder serves all packets because Opus carries state from one to the next. Decoding
        // at 8000 Hz mono gives Detect the rate it needs.
        OpusDecoder *dec = opus_decoder_create(8000, 1, &err);
        ASSERT_EQ(err, OPUS_OK);
        std::vector<int16_t> pcm;
        for (const auto &p : Wire(static_cast<size_t>(digits.size() * 10))) {
            // 960 samples are 120 ms at 8 kHz, the longest an Opus packet can last.
            int16_t out[960];
            const int n = opus_decode(dec, p.data() + 12, static_cast<int32_t>(p.size() - 12), out, 960, 0);
            ASSERT_GT(n, 0);
            pcm.insert(pcm.end(), out, out + n);
        }
        opus_decoder_destroy(dec);
        EXPECT_EQ(Detect(pcm), digits) << "Opus";
    }
}

// '#' at a 16 kHz G.722 site (step 160): six event packets, the marker on the first only (a
// receiver keying on it counts the digit once).
TEST_F(EncDtmf, Rfc2833HashAtG722ByteForByte)
{
    Req r{3, 4, 1, 1, 64};
    r.fec = 0;
    ASSERT_EQ(Add(r), 0u);
    // G.722 samples at 16 kHz but its RTP clock runs at 8000 Hz, so 20 ms advance the timestamp by
    // 160, not 320.
    ASSERT_EQ(Site(3).TimeStampOffset, 160u);
    Send(AUD_MSG_OUT_STREAM_START, kPort(3), 1);
    Feed(3, 100);
    (void)swh_.Take();
    // Taken before dialling: the first event packet must carry seq0 itself, and the timestamp one
    // step after ts0.
    const uint16_t seq0 = Site(3).RtpSeq;
    const uint32_t ts0 = Site(3).TimeStamp;
    Dial(3, "#", 1, 101);
    EXPECT_EQ(Site(3).NeedSend2833Pkt, 1u);
    // 20 ms packets: six packets need 15 frames.
    Feed(3, 15);
    EXPECT_EQ(Site(3).NeedSend2833Pkt, 0u);
    // Audio packets still on their way from before the request are left aside, however many a
    // busy machine left behind the switch (the 100 frames before sent some 40; three rounds of six
    // were not always enough to get past them).
    std::vector<std::vector<uint8_t>> pkts;
    for (size_t looked = 0; looked < 200u && pkts.size() < 6u;) {
        // Asks only for as many as are still missing; an empty answer ends the search and leaves
        // the count check below to fail.
        std::vector<std::vector<uint8_t>> got = Wire(6 - pkts.size());
        if (got.empty()) {
            break;
        }
        looked += got.size();
        for (auto &p : got) {
            if ((p[1] & 0x7f) == 101) {
                pkts.push_back(std::move(p));
            }
        }
    }
    ASSERT_EQ(pkts.size(), 6u);
    const uint32_t evTs = ts0 + 160u;
    for (uint32_t k = 0; k < 6; ++k) {
        const uint16_t seq = static_cast<uint16_t>(seq0 + k);
        // Durations grow 160, 320, 480, then 640 is sent three times with the end bit, so losing
        // one final packet does not lose the end. For k = 3 the last four bytes are 11 ('#'), 0x83
        // (end bit, volume 3), 0x02, 0x80.
        const uint32_t dur = k < 3 ? 160u * (k + 1) : 640u;
        const std::vector<uint8_t> want = {0x80, static_cast<uint8_t>((k == 0 ? 0x80 : 0) | 101),
                                           static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq),
                                           static_cast<uint8_t>(evTs >> 24), static_cast<uint8_t>(evTs >> 16),
                                           static_cast<uint8_t>(evTs >> 8), static_cast<uint8_t>(evTs),
                                           0x56, 0x78, 0x12, 0x34,
                                           11, static_cast<uint8_t>((k < 3 ? 0 : 0x80) | 3),
                                           static_cast<uint8_t>(dur >> 8), static_cast<uint8_t>(dur)};
        EXPECT_EQ(pkts[k], want) << k;
    }
    EXPECT_GE(Site(3).TimeStamp - ts0, 6u * 160u) << "the site clock runs on while the event timestamp stays";

    // tshark reads the same packets as telephone events.
    const vyra::test::TempDir dir("enc_2833");
    const std::string pcap = dir / "enc_2833.pcap";
    WritePcap(pcap, pkts);
    const std::string out = dir / "enc_2833.txt";
    // Payload type 101 is dynamic, so tshark must be told that it means telephone events. Fields
    // come tab-separated in the order requested; the first line should read 1, 11, 0, 3, 160 and
    // the event timestamp.
    const std::vector<std::string> lines =
        Tshark(pcap, out, "-o rtpevent.event_payload_type_value:101 -e rtp.marker -e rtpevent.event_id"
                          " -e rtpevent.end_of_event -e rtpevent.volume -e rtpevent.duration -e rtp.timestamp");
    ASSERT_EQ(lines.size(), 6u);
    for (uint32_t k = 0; k < 6; ++k) {
        const std::string want = std::string(k == 0 ? "1" : "0") + "\t11\t" + (k < 3 ? "0" : "1") + "\t3\t" +
                                 std::to_string(k < 3 ? 160u * (k + 1) : 640u) + "\t" + std::to_string(evTs);
        EXPECT_EQ(lines[k], want) << k;
    }
}

TEST_F(EncDtmf, StoreLimitsAndStraddle)
{
    Req r{4, 0, 0, 1, 64};
    r.fec = 0;
    ASSERT_EQ(Add(r), 0u);
    // In-band: 64 digits fit; more are dropped with result 0.
    AudDialNumInfo d = {};
    d.siteIndex = 4;
    d.numLen = 64;
    std::memset(d.num, '5', 64);
    EXPECT_EQ(AudSaveDtmfNo(&d), 0u);
    d.numLen = 1;
    ClearLog();
    EXPECT_EQ(AudSaveDtmfNo(&d), 0u);
    EXPECT_TRUE(LogHas("Audm", "m_stDtmfInfo.dialNum[64] is full."));
    // An oversized request is an error even while the store is full, unlike the single digit just
    // dropped with result 0.
    d.numLen = 65;
    EXPECT_EQ(AudSaveDtmfNo(&d), AUD_ENC_ERR_PARAM);
    d.numLen = 1;
    d.num[0] = 'x';
    // The store must be emptied first: while full, it would answer a one-digit request with 0 and
    // the unknown digit would go unnoticed.
    AudDtmfResetSite(4);
    EXPECT_EQ(AudSaveDtmfNo(&d), AUD_ENC_ERR_FEC);

    // A request straddling two digits: the end of one tone, then the start of the next.
    d.numLen = 2;
    d.num[0] = '1';
    d.num[1] = '2';
    ASSERT_EQ(AudSaveDtmfNo(&d), 0u);
    const int16_t *t1 = nullptr, *t2 = nullptr;
    ASSERT_EQ(AudGetDtmfCode('1', &t1), 0u);
    ASSERT_EQ(AudGetDtmfCode('2', &t2), 0u);
    std::vector<int16_t> out(1600);
    // Starts at neither 0 nor 1, so the check below proves the call wrote it.
    uint32_t over = 9;
    // A digit is 1600 samples, so this leaves 100 of '1'. The next 160 take those 100 and 60 of
    // '2', and the final 1540 end exactly at 3200.
    ASSERT_EQ(AudGetDtmfData(4, 1500, out.data(), &over), 0u);
    EXPECT_EQ(over, 0u);
    ASSERT_EQ(AudGetDtmfData(4, 160, out.data(), &over), 0u);
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 100), std::vector<int16_t>(t1 + 1500, t1 + 1600));
    EXPECT_EQ(std::vector<int16_t>(out.begin() + 100, out.begin() + 160), std::vector<int16_t>(t2, t2 + 60));
    ASSERT_EQ(AudGetDtmfData(4, 1540, out.data(), &over), 0u);
    EXPECT_EQ(over, 1u) << "the request that reaches the end";
    EXPECT_EQ(AudGetDtmfData(4, 1601, out.data(), &over), AUD_ENC_ERR_PARAM);

    // The tone table against its formula (dither at most 2).
    const int16_t *hash = nullptr;
    ASSERT_EQ(AudGetDtmfCode('#', &hash), 0u);
    for (uint32_t n : {0u, 50u, 150u, 400u, 699u, 750u, 799u, 800u, 1599u}) {
        // The envelope rises over 100 samples, holds to 700, falls to zero at 800 and stays silent
        // to 1600: 100 ms of tone, 100 ms of gap. At n = 50 and n = 750 the gain is 0.5. The
        // points chosen touch each stretch and its edges.
        const double g = n < 100 ? n / 100.0 : (n < 700 ? 1.0 : (n < 800 ? (800.0 - n) / 100.0 : 0.0));
        const double v = g * (8192.0 * std::sin(2 * M_PI * 941.0 * n / 8000.0) +
                              9736.0 * std::sin(2 * M_PI * 1477.0 * n / 8000.0));
        // 2.6 leaves room for the dither of 2 plus half a unit of rounding.
        EXPECT_NEAR(hash[n], v, 2.6) << n;
    }

    // RFC 2833: 60 stored, 4 more refused; 'A' clears the store and sends nothing.
    AudDialNumInfo e = {};
    e.siteIndex = 4;
    e.enDialUpType = 1;
    e.numLen = 60;
    std::memset(e.num, '1', 60);
    EXPECT_EQ(AudPro2833DtmfInfo(&e), 0u);
    e.numLen = 4;
    EXPECT_EQ(AudPro2833DtmfInfo(&e), AUD_ENC_ERR_PARAM);
    // 60 + 3 = 63 is accepted where 60 + 4 = 64 was not, so the limit applies to the total held.
    e.numLen = 3;
    EXPECT_EQ(AudPro2833DtmfInfo(&e), 0u);
    // Drops the 63 stored digits, which would otherwise still be waiting when the stream starts.
    AudDtmfResetSite(4);
    Send(AUD_MSG_OUT_STREAM_START, kPort(4), 1);
    Feed(4, 100);
    (void)swh_.Take();
    const uint32_t sent = Site(4).SndRtpSucTimes;
    Dial(4, "A", 1);
    // The 100 frames before make 800 ms, or 40 whole 20 ms packets, so these 24 ms complete just
    // one more.
    Feed(4, 3);
    EXPECT_EQ(Site(4).NeedSend2833Pkt, 0u);
    EXPECT_EQ(Site(4).snd2833RtpSucTimes, 0u);
    EXPECT_LE(Site(4).SndRtpSucTimes - sent, 1u) << "no event packet, at most one audio packet";
}

}  // namespace
}  // namespace audtest
