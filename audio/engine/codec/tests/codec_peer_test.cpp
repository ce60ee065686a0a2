// The engine's codecs against independent peers, through the engine's own sites: an encoder
// site's packets (as the switch task gets them) are read by tshark and decoded by libavcodec, and
// packets a peer makes (libavcodec's encoders, bcg729 for G.729A) with the RTP clock its RFC
// gives go into a decoder site of the real decode task. G.722 in all three modes, G.711 both
// laws, G.729A, Opus at 16 and 48 kHz.
#include "aud_msg_ids.h"
#include "enc_dec_rig.h"

#include "audio_metrics.h"
#include "av_audio_peer.h"
#include "audm_xml_cfg.h"
#include "audm_xml_internal.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace audtest {
namespace {

using amtest::ToneSnr;

class CodecPeer : public EncToDec {};

// ---- Send: encoder site -> tshark and libavcodec ------------------------------------------------

struct SendCase {
    const char *name;
    uint32_t protocol, rateIdx, kbps;
    const char *decoder;   // libavcodec's decoder
    int decoderRate;       // the rate it is opened at
    int bitsPerCodeword;   // G.722's mode at the receiver (0: not G.722)
    uint32_t clockStep;    // RTP timestamp step of a 20 ms packet the RFC gives
    uint32_t frameBytes;   // payload bytes libavcodec takes at a time (0: the whole payload)
    double minSnr;
};

void PrintTo(const SendCase &c, std::ostream *os)
{
    *os << c.name;
}

class CodecPeerSend : public CodecPeer, public ::testing::WithParamInterface<SendCase> {};

TEST_P(CodecPeerSend, SiteStreamReadByTsharkAndDecodedByLibavcodec)
{
    const SendCase &c = GetParam();
    Req r{2, c.protocol, c.rateIdx, 1, c.kbps};
    r.fec = 0;
    // The conference set-up tells every Opus encoder to run the 48 kHz clock.
    r.tsFlag = c.protocol == 17u ? 1u : 0u;
    ASSERT_EQ(Add(r), 0u);
    Start(2);
    (void)swh_.Take();
    phase_ = 0;
    for (int f = 0; f < 300; ++f) {
        Feed(2, Tone(384, 1), 1);
    }
    const std::vector<Pkt> pkts = AllPackets();
    ASSERT_EQ(Send(AUD_MSG_DEL_ENCODER, 2, 0), 0u);
    ASSERT_GT(pkts.size(), 80u);

    // tshark's reading of the RTP headers: one timestamp step per 20 ms packet.
    std::vector<std::vector<uint8_t>> wire;
    for (const Pkt &p : pkts) {
        wire.push_back(p.bytes);
    }
    const vyra::test::TempDir dir("codec_peer");
    const std::string pcap = dir / ("peer_" + std::string(c.name) + ".pcap");
    const std::string txt = dir / ("peer_" + std::string(c.name) + ".txt");
    WritePcap(pcap, wire);
    const std::vector<std::string> lines = Tshark(pcap, txt, "-e rtp.seq -e rtp.timestamp");
    ASSERT_EQ(lines.size(), pkts.size());
    size_t wrongSteps = 0;
    unsigned long prev = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const unsigned long ts = std::stoul(lines[i].substr(lines[i].find('\t') + 1));
        wrongSteps += i > 0 && ts - prev != c.clockStep;
        prev = ts;
    }
    EXPECT_EQ(wrongSteps, 0u) << "tshark reads timestamps not stepping by " << c.clockStep;

    // libavcodec decodes the payloads to the tone.
    av_peer::Options opts;
    if (c.bitsPerCodeword != 0) {
        opts.push_back({"bits_per_codeword", c.bitsPerCodeword});
    }
    av_peer::Codec dec(c.decoder, false, c.decoderRate, 1, 0, opts);
    ASSERT_TRUE(dec.ok()) << c.decoder;
    std::vector<int16_t> pcm;
    for (const Pkt &p : pkts) {
        const uint8_t *payload = p.bytes.data() + 12;
        const size_t bytes = p.bytes.size() - 12;
        const size_t step = c.frameBytes != 0 ? c.frameBytes : bytes;
        for (size_t at = 0; at + step <= bytes; at += step) {
            ASSERT_TRUE(dec.Decode(payload + at, step, &pcm));
        }
    }
    const double rate = dec.sampleRate();
    ASSERT_GT(pcm.size(), static_cast<size_t>(rate));
    const std::vector<double> x(pcm.begin() + static_cast<std::ptrdiff_t>(rate / 5), pcm.end());
    const double snr = ToneSnr(x, rate);
    std::printf("%s site -> libavcodec %s: %zu packets, timestamps step %u, tone SNR %.1f dB\n", c.name, c.decoder,
                pkts.size(), c.clockStep, snr);
    EXPECT_GE(snr, c.minSnr);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, CodecPeerSend,
    ::testing::Values(SendCase{"G722_48k", 2, 1, 48, "g722", 16000, 6, 160, 0, 20.0},
                      SendCase{"G722_56k", 3, 1, 56, "g722", 16000, 7, 160, 0, 20.0},
                      SendCase{"G722_64k", 4, 1, 64, "g722", 16000, 8, 160, 0, 20.0},
                      SendCase{"G711u", 0, 0, 64, "pcm_mulaw", 8000, 0, 160, 0, 30.0},
                      SendCase{"G711a", 1, 0, 64, "pcm_alaw", 8000, 0, 160, 0, 30.0},
                      SendCase{"G729A", 8, 0, 8, "g729", 8000, 0, 160, 10, 10.0},
                      SendCase{"Opus16k", 17, 1, 32, "opus", 48000, 0, 960, 0, 20.0},
                      SendCase{"Opus48k", 17, 5, 64, "opus", 48000, 0, 960, 0, 20.0}),
    [](const ::testing::TestParamInfo<SendCase> &i) { return std::string(i.param.name); });

// ---- Send: AAC-LD encoder site -> the room device's reading -> libavcodec -----------------------

// The payload as the room device reads MP4A-LATM with its configuration in band, written here
// from the LATM syntax and not from the library's own reader: one AudioMuxElement, the
// StreamMuxConfig whenever useSameStreamMux is 0, then every unit's length and bytes.
struct DeviceLatm {
    std::vector<uint8_t> asc;  // the AudioSpecificConfig, byte-aligned, as the decoder takes it
    unsigned units = 0;
    unsigned configs = 0;      // payloads that carried the configuration

    struct Bits {
        const std::vector<uint8_t> &b;
        size_t at;
        bool over = false;
        unsigned Get(int n)
        {
            unsigned v = 0;
            for (int i = 0; i < n; ++i, ++at) {
                if (at >= b.size() * 8) {
                    over = true;
                    return 0;
                }
                v = v << 1 | ((b[at / 8] >> (7 - at % 8)) & 1u);
            }
            return v;
        }
    };

    // False when the payload is not one the device takes.
    bool Read(const std::vector<uint8_t> &payload, std::vector<std::vector<uint8_t>> *out)
    {
        Bits r{payload, 0};
        if (r.Get(1) == 0) {
            if (r.Get(1) != 0 || r.Get(1) != 1) {  // mux version 0, one time framing
                return false;
            }
            const unsigned sub = r.Get(6);
            if (r.Get(4) != 0 || r.Get(3) != 0) {  // one program, one layer
                return false;
            }
            // The AudioSpecificConfig's own fields say where it ends.
            const size_t start = r.at;
            const unsigned aot = r.Get(5);
            (void)r.Get(4);
            (void)r.Get(4);
            (void)r.Get(2);                   // frame length flag, core coder
            if (r.Get(1) != 0) {              // extension: the resilience flags, a further flag
                (void)r.Get(4);
            }
            (void)r.Get(2);                   // error protection
            const size_t end = r.at;
            if (aot != 23 || r.Get(3) != 0) {  // byte lengths
                return false;
            }
            (void)r.Get(8);
            if (r.Get(1) != 0 || r.Get(1) != 0 || r.over) {  // no other data, no checksum
                return false;
            }
            std::vector<uint8_t> asc((end - start + 7) / 8, 0);
            for (size_t i = start; i < end; ++i) {
                const unsigned bit = (payload[i / 8] >> (7 - i % 8)) & 1u;
                asc[(i - start) / 8] = static_cast<uint8_t>(asc[(i - start) / 8] | bit << (7 - (i - start) % 8));
            }
            asc_ = asc;
            units = sub + 1;
            ++configs;
        } else if (units == 0) {
            return false;  // the device waits for a configuration
        }
        asc = asc_;
        for (unsigned u = 0; u < units; ++u) {
            size_t len = 0;
            unsigned tmp;
            do {
                tmp = r.Get(8);
                len += tmp;
            } while (tmp == 255 && !r.over);
            std::vector<uint8_t> unit(len);
            for (uint8_t &b : unit) {
                b = static_cast<uint8_t>(r.Get(8));
            }
            if (r.over || len == 0) {
                return false;
            }
            out->push_back(std::move(unit));
        }
        return (payload.size() * 8 - r.at) < 8;  // nothing but the byte alignment is left
    }

private:
    std::vector<uint8_t> asc_;
};

struct AacldCase {
    const char *name;
    uint32_t rateIdx, channels, kbps, winType;
    int rate;
    double minSnr;  // 0: libavcodec's reading of the stream is not a reference (see below)
};

void PrintTo(const AacldCase &c, std::ostream *os)
{
    *os << c.name;
}

class AacldPeerSend : public CodecPeer, public ::testing::WithParamInterface<AacldCase> {};

TEST_P(AacldPeerSend, SiteStreamUnpackedAsTheDeviceDoesAndDecodedByLibavcodec)
{
    const AacldCase &c = GetParam();
    const uint32_t frame = c.winType == 1u ? 480u : 512u;
    // The room device's setting: two units a packet, packet mode 3, the configuration in band.
    Req r{2, 9, c.rateIdx, c.channels, c.kbps};
    r.fec = 0;
    r.aacSub = 2;
    r.winType = c.winType;
    r.brMode = 1;
    r.aacPkt = 3;
    r.latm = 1;
    ASSERT_EQ(Add(r), 0u);
    ASSERT_NE(Site(2).EncHandle, nullptr);
    Start(2);
    (void)swh_.Take();
    phase_ = 0;
    // Over two hundred packets, taken as they come so that none waits in the switch's queue.
    std::vector<Pkt> pkts;
    for (int chunk = 0; chunk < 8 * 48000 / c.rate; ++chunk) {
        for (int f = 0; f < 80; ++f) {
            Feed(2, Tone(384, c.channels), c.channels);
        }
        const std::vector<Pkt> got = AllPackets();
        pkts.insert(pkts.end(), got.begin(), got.end());
    }
    ASSERT_EQ(Send(AUD_MSG_DEL_ENCODER, 2, 0), 0u);
    // The rig's switch may miss the first packets of a site; those it got are in order.
    ASSERT_GT(pkts.size(), 200u);

    DeviceLatm device;
    std::vector<int> withConfig;  // per packet: its sequence number when it carried the configuration
    std::unique_ptr<av_peer::Codec> dec;
    std::vector<int16_t> pcm;
    size_t units = 0;
    double bytes = 0;
    for (size_t i = 0; i < pkts.size(); ++i) {
        const Pkt &p = pkts[i];
        if (i > 0) {
            const uint16_t seqStep = static_cast<uint16_t>(p.Seq() - pkts[i - 1].Seq());
            ASSERT_GE(seqStep, 1u);
            EXPECT_EQ(static_cast<uint32_t>(p.Ts() - pkts[i - 1].Ts()), 2u * frame * seqStep) << i;
        }
        const std::vector<uint8_t> payload(p.bytes.begin() + 12, p.bytes.end());
        bytes += static_cast<double>(payload.size());
        std::vector<std::vector<uint8_t>> aus;
        const unsigned configsBefore = device.configs;
        ASSERT_TRUE(device.Read(payload, &aus)) << "packet " << i;
        withConfig.push_back(device.configs != configsBefore ? p.Seq() : -1);
        ASSERT_EQ(aus.size(), 2u);
        if (dec == nullptr) {
            dec = std::make_unique<av_peer::Codec>("aac", false, c.rate, static_cast<int>(c.channels), 0,
                                                   av_peer::Options{}, device.asc);
            ASSERT_TRUE(dec->ok());
        }
        for (const auto &au : aus) {
            const size_t before = pcm.size();
            ASSERT_TRUE(dec->Decode(au.data(), au.size(), &pcm)) << "packet " << i;
            ASSERT_EQ(pcm.size() - before, frame) << "packet " << i;
            ++units;
        }
    }
    // The configuration rides on the encoder's first hundred packets (a few of which the site
    // drops as it starts) and on every hundredth after.
    size_t run = 0;
    while (run < withConfig.size() && withConfig[run] >= 0) {
        ++run;
    }
    ASSERT_GT(run, 70u);
    ASSERT_LT(run, withConfig.size());
    const int lastOfRun = withConfig[run - 1];
    for (size_t i = run; i < withConfig.size(); ++i) {
        const int seq = pkts[i].Seq();
        EXPECT_EQ(withConfig[i] >= 0, (seq - lastOfRun) % 100 == 0) << "packet " << seq;
    }
    EXPECT_GT(std::count_if(withConfig.begin() + static_cast<std::ptrdiff_t>(run), withConfig.end(),
                            [](int v) { return v >= 0; }),
              0);
    const double seconds = static_cast<double>(units * frame) / c.rate;
    const double kbps = bytes * 8.0 / seconds / 1000.0;
    const std::vector<double> x(pcm.begin() + c.rate / 5, pcm.end());
    const double snr = ToneSnr(x, c.rate);
    std::printf("AAC-LD %s site -> device LATM reading -> libavcodec: %zu packets of two %u-sample units, "
                "%.1f kbit/s payload, tone SNR %.1f dB\n",
                c.name, pkts.size(), frame, kbps, snr);
    EXPECT_LT(kbps, 1.1 * c.kbps * c.channels);
    if (c.minSnr > 0) {
        EXPECT_GE(snr, c.minSnr);
    }
}

// The site's packets into an AAC-LD decoder site of the real decode task, set up as the room
// device's stream is (two units a packet, packet mode 3): every packet is unpacked unit by unit
// by the codec library's decoder side and the tone comes out.
TEST_F(CodecPeer, AacldSiteStreamDecodesThroughAnAacldDecoderSite)
{
    Req r{2, 9, 5, 1, 64};
    r.fec = 0;
    r.aacSub = 2;
    r.winType = 0;
    r.brMode = 1;
    r.aacPkt = 3;
    r.latm = 1;
    ASSERT_EQ(Add(r), 0u);
    Start(2);
    (void)swh_.Take();
    phase_ = 0;
    std::vector<Pkt> pkts;
    for (int chunk = 0; chunk < 6; ++chunk) {
        for (int f = 0; f < 80; ++f) {
            Feed(2, Tone(384, 1), 1);
        }
        const std::vector<Pkt> got = AllPackets();
        pkts.insert(pkts.end(), got.begin(), got.end());
    }
    ASSERT_EQ(Send(AUD_MSG_DEL_ENCODER, 2, 0), 0u);
    ASSERT_GT(pkts.size(), 150u);

    AudDecSiteParam p = DecSiteParam(3u, 9u, 5u, 1u, 20.0f, 96u);
    p.SubFrameNum = 2u;
    p.enWinType = 0u;
    p.PktMode = 3u;
    p.LatmBandMode = 1u;
    ASSERT_NO_FATAL_FAILURE(OpenDecoderSite(p));
    // As the switch hands them over, 100 ms ahead of play-out, one 8 ms output tick at a time;
    // a packet is 1024 samples, 21.33 ms.
    size_t next = 0;
    const uint32_t ticks = static_cast<uint32_t>(pkts.size() * 1024u / 384u) + 60u;
    for (uint32_t tick = 0; tick < ticks; ++tick) {
        while (next < pkts.size() && next * 1024u <= tick * 384u + 4800u) {
            ToDecoderSite(3u, pkts[next].bytes.data(), pkts[next].bytes.size());
            ++next;
        }
        ToDec(AUD_MSG_DEC_GET_DATA_TIMER, 0, 0, false, TASKIDX_AUDHALAO);
    }
    Barrier();
    const AudDecSiteView v = View(3);
    const std::vector<int16_t> out = TakeDecoded();
    ToDec(AUD_MSG_DEL_DECODER, 3, 0, false);
    Barrier();
    // The steady part: past the jitter buffer's settling in the first second, before the end.
    ASSERT_GT(out.size(), 96000u + 48000u);
    const std::vector<double> x(out.begin() + 48000, out.begin() + 96000);
    const double snr = ToneSnr(x, 48000.0);
    std::printf("AAC-LD site -> AAC-LD decoder site: %zu packets, %u decoded, %u concealed, tone SNR %.1f dB\n",
                pkts.size(), v.counters.decoded, v.counters.concealed, snr);
    EXPECT_GE(v.counters.decoded, pkts.size() - 2);
    EXPECT_GE(snr, 25.0);
}

// 480-sample frames: libavcodec of this Debian release reads every unit of such a stream but
// synthesises it with a 512-line transform (tones come out 480/512 of their pitch), so there
// only the reading is checked; the transform's values are checked in the library's own tests.
INSTANTIATE_TEST_SUITE_P(
    Aacld, AacldPeerSend,
    ::testing::Values(AacldCase{"Mono48k64", 5, 1, 64, 0, 48000, 25.0}, AacldCase{"Mono48k128", 5, 1, 128, 0, 48000, 30.0},
                      AacldCase{"Stereo48k64", 5, 2, 64, 0, 48000, 25.0}, AacldCase{"Mono32k48", 3, 1, 48, 0, 32000, 25.0},
                      AacldCase{"Mono48k64Frames480", 5, 1, 64, 1, 48000, 0.0}),
    [](const ::testing::TestParamInfo<AacldCase> &i) { return std::string(i.param.name); });

// ---- Receive: a peer's packets -> decoder site ------------------------------------------------

struct RecvCase {
    const char *name;
    uint32_t protocol, rateIdx, kbps, pt;
    const char *encoder;  // libavcodec's encoder, or "bcg729"
    int codecRate;        // the PCM rate the peer codes
    int64_t bitRate;
    uint32_t clockStep;   // RTP timestamp step of a 20 ms packet the RFC gives
    double minSnr;
    uint32_t lossRun = 0; // packets lost on the way in a row, from packet 60 and from packet 100
    uint32_t channels = 1;
};

void PrintTo(const RecvCase &c, std::ostream *os)
{
    *os << c.name;
}

class CodecPeerRecv : public CodecPeer, public ::testing::WithParamInterface<RecvCase> {};

// The tone's peak on each channel: -10 dBFS on the first, 6 dB less on the second, so that a
// channel made up from the other's past shows in its level.
constexpr double kTonePeak[2] = {10362.0, 5181.0};

// Two channels as the engine carries them: one coder runs over the first channel's 20 ms, then
// the second's, and the packet holds the two codes in that order. The peer's encoder (libavcodec's,
// or bcg729 for G.729A), fed the same blocks in the same order, makes those packets.
std::vector<std::vector<uint8_t>> PeerStereoPayloads(const RecvCase &c, size_t packets)
{
    const size_t per = static_cast<size_t>(c.codecRate) / 50u;
    std::vector<std::vector<uint8_t>> out;
    const audio_metrics::Pcm left = audio_metrics::Tone(1000, c.codecRate, per * packets, kTonePeak[0]);
    const audio_metrics::Pcm right = audio_metrics::Tone(1000, c.codecRate, per * packets, kTonePeak[1]);
    if (std::string(c.encoder) == "bcg729") {
        bcg729EncoderChannelContextStruct *enc = initBcg729EncoderChannel(0);
        for (size_t p = 0; p < packets; ++p) {
            std::vector<uint8_t> payload(40);
            uint8_t len = 0;
            for (size_t f = 0; f < 4u; ++f) {
                const audio_metrics::Pcm &ch = f < 2u ? left : right;
                bcg729Encoder(enc, &ch[p * per + (f % 2u) * 80u], payload.data() + f * 10u, &len);
            }
            out.push_back(payload);
        }
        closeBcg729EncoderChannel(enc);
        return out;
    }
    av_peer::Codec enc(c.encoder, true, c.codecRate, 1, c.bitRate);
    EXPECT_TRUE(enc.ok()) << c.encoder;
    if (!enc.ok()) {
        return out;
    }
    for (size_t p = 0; p < packets; ++p) {
        std::vector<std::vector<uint8_t>> halves;
        EXPECT_TRUE(enc.Encode(&left[p * per], static_cast<int>(per), &halves));
        EXPECT_TRUE(enc.Encode(&right[p * per], static_cast<int>(per), &halves));
        if (halves.size() != 2u) {
            ADD_FAILURE() << "one payload per channel block, got " << halves.size();
            return out;
        }
        halves[0].insert(halves[0].end(), halves[1].begin(), halves[1].end());
        out.push_back(std::move(halves[0]));
    }
    return out;
}

// The second channel's level against the first's as the peer's own decoder gives them, fed the
// halves of each packet in the engine's order: a coder that carries its state from one channel's
// block to the other's (G.729A) does not keep the two levels apart, and the engine's output is
// held to what the peer hears.
double PeerStereoLevelRatio(const RecvCase &c, const std::vector<std::vector<uint8_t>> &payloads)
{
    std::vector<int16_t> pcm[2];
    if (std::string(c.encoder) == "bcg729") {
        bcg729DecoderChannelContextStruct *dec = initBcg729DecoderChannel();
        for (const std::vector<uint8_t> &payload : payloads) {
            for (size_t f = 0; f < 4u && (f + 1u) * 10u <= payload.size(); ++f) {
                int16_t frame[80];
                bcg729Decoder(dec, payload.data() + f * 10u, 10, 0, 0, 0, frame);
                pcm[f / 2u].insert(pcm[f / 2u].end(), frame, frame + 80);
            }
        }
        closeBcg729DecoderChannel(dec);
    } else {
        av_peer::Codec dec(c.encoder, false, c.codecRate, 1, 0);
        EXPECT_TRUE(dec.ok()) << c.encoder;
        for (const std::vector<uint8_t> &payload : payloads) {
            const size_t half = payload.size() / 2u;
            for (size_t ch = 0; ch < 2u && dec.ok(); ++ch) {
                EXPECT_TRUE(dec.Decode(payload.data() + ch * half, half, &pcm[ch]));
            }
        }
    }
    // The steady part, from 0.5 s to 1 s, against each channel's tone.
    const size_t from = static_cast<size_t>(c.codecRate) / 2u, n = from;
    double level[2] = {0, 0};
    for (size_t ch = 0; ch < 2u; ++ch) {
        if (pcm[ch].size() < from + n) {
            ADD_FAILURE() << "the peer decoded " << pcm[ch].size() << " samples of channel " << ch;
            return 1.0;
        }
        double e = 0;
        for (size_t i = from; i < from + n; ++i) {
            e += static_cast<double>(pcm[ch][i]) * pcm[ch][i];
        }
        level[ch] = std::sqrt(e / static_cast<double>(n)) / (kTonePeak[ch] / std::sqrt(2.0));
    }
    std::printf("%s through %s's own decoder: levels %.0f %% and %.0f %% of the tone\n", c.name, c.encoder,
                level[0] * 100.0, level[1] * 100.0);
    return level[1] / level[0];
}

// 20 ms payloads of a 1 kHz tone at -10 dBFS, coded by the peer.
std::vector<std::vector<uint8_t>> PeerPayloads(const RecvCase &c, size_t packets)
{
    if (c.channels == 2u) {
        return PeerStereoPayloads(c, packets);
    }
    const size_t per = static_cast<size_t>(c.codecRate) / 50u;
    const audio_metrics::Pcm tone = audio_metrics::Tone(1000, c.codecRate, per * (packets + 4), kTonePeak[0]);
    std::vector<std::vector<uint8_t>> out;
    if (std::string(c.encoder) == "bcg729") {
        bcg729EncoderChannelContextStruct *enc = initBcg729EncoderChannel(0);
        for (size_t p = 0; p < packets; ++p) {
            std::vector<uint8_t> payload(20);
            uint8_t len = 0;
            bcg729Encoder(enc, &tone[p * per], payload.data(), &len);
            bcg729Encoder(enc, &tone[p * per + 80], payload.data() + 10, &len);
            out.push_back(payload);
        }
        closeBcg729EncoderChannel(enc);
        return out;
    }
    av_peer::Codec enc(c.encoder, true, c.codecRate, 1, c.bitRate);
    EXPECT_TRUE(enc.ok()) << c.encoder;
    if (!enc.ok()) {
        return out;
    }
    // A codec without a fixed frame (G.711, G.722) takes one packet's samples at a time.
    const size_t frame = enc.frameSize() > 0 ? static_cast<size_t>(enc.frameSize()) : per;
    EXPECT_EQ(frame, per) << "20 ms frames";
    for (size_t at = 0; out.size() < packets && at + frame <= tone.size(); at += frame) {
        EXPECT_TRUE(enc.Encode(&tone[at], static_cast<int>(frame), &out));
    }
    return out;
}

TEST_P(CodecPeerRecv, PeerStreamDecodesThroughTheDecoderSite)
{
    const RecvCase &c = GetParam();
    const std::vector<std::vector<uint8_t>> payloads = PeerPayloads(c, 150);
    ASSERT_EQ(payloads.size(), 150u);

    AudDecSiteParam p = DecSiteParam(3u, c.protocol, c.rateIdx, c.channels, 20.0f, c.pt);
    p.decRate = c.kbps;
    ASSERT_NO_FATAL_FAILURE(OpenDecoderSite(p));
    // As the switch hands them over: 100 ms ahead of play-out, one 8 ms output tick at a time.
    size_t next = 0;
    const uint32_t ticks = static_cast<uint32_t>(payloads.size()) * 20u / 8u + 60u;
    for (uint32_t tick = 0; tick < ticks; ++tick) {
        while (next < payloads.size() && next * 20u <= tick * 8u + 100u) {
            if ((next >= 60u && next < 60u + c.lossRun) || (next >= 100u && next < 100u + c.lossRun)) {
                ++next;
                continue;
            }
            const std::vector<uint8_t> &pl = payloads[next];
            const uint16_t seq = static_cast<uint16_t>(1000u + next);
            const uint32_t ts = 0x10000000u + static_cast<uint32_t>(next) * c.clockStep;
            std::vector<uint8_t> rtp(12 + pl.size());
            rtp[0] = 0x80;
            rtp[1] = static_cast<uint8_t>(c.pt | (next == 0 ? 0x80u : 0u));
            rtp[2] = static_cast<uint8_t>(seq >> 8);
            rtp[3] = static_cast<uint8_t>(seq);
            for (int b = 0; b < 4; ++b) {
                rtp[4 + b] = static_cast<uint8_t>(ts >> (24 - 8 * b));
                rtp[8 + b] = static_cast<uint8_t>(0x2468ACE1u >> (24 - 8 * b));
            }
            std::memcpy(rtp.data() + 12, pl.data(), pl.size());
            ToDecoderSite(3u, rtp.data(), rtp.size());
            ++next;
        }
        ToDec(AUD_MSG_DEC_GET_DATA_TIMER, 0, 0, false, TASKIDX_AUDHALAO);
    }
    Barrier();
    const AudDecSiteView v = View(3);
    std::vector<int16_t> outs[2];
    outs[0] = TakeDecoded(&outs[1]);
    ToDec(AUD_MSG_DEL_DECODER, 3, 0, false);
    Barrier();
    // Every packet but the last two, still in the buffer when the ticks run out, is decoded (the
    // concealed count includes the run-out after the stream's end).
    EXPECT_GE(v.counters.decoded, 148u - 2u * c.lossRun);
    double levels[2] = {0, 0};
    for (uint32_t ch = 0; ch < c.channels; ++ch) {
        const std::vector<int16_t> &out = outs[ch];
        // The decoded periods are at 48 kHz: the steady part, past start-up, before the stream ends.
        ASSERT_GT(out.size(), 48000u + 24000u) << "channel " << ch;
        const std::vector<double> x(out.begin() + 24000, out.begin() + 24000 + 48000);
        const double snr = ToneSnr(x, 48000.0);
        // Levels against this channel's tone as the peer coded it.
        const double toneRms = kTonePeak[ch] / std::sqrt(2.0);
        const auto rmsOf = [&out, toneRms](size_t at, size_t n) {
            double e = 0;
            for (size_t i = at; i < at + n; ++i) {
                e += static_cast<double>(out[i]) * out[i];
            }
            return std::sqrt(e / static_cast<double>(n)) / toneRms;
        };
        // The steady level, over the half second before the first loss.
        levels[ch] = rmsOf(24000, 24000);
        std::printf("%s from %s at a %u Hz site, channel %u: %zu packets, %u decoded, %u concealed, tone SNR %.1f dB, "
                    "level %.0f %% of the tone\n",
                    c.name, c.encoder, c.rateIdx == 0 ? 8000u : (c.rateIdx == 1 ? 16000u : 48000u), ch,
                    payloads.size(), v.counters.decoded, v.counters.concealed, snr, levels[ch] * 100.0);
        if (c.lossRun == 0u) {
            EXPECT_GE(snr, c.minSnr) << "channel " << ch;
            continue;
        }
        // A lost packet is made up from the channel's own past, not silent: no 10 ms block from
        // 0.5 s to 2.8 s falls below half the channel's steady level (a third after two packets
        // lost in a row, as the concealment fades from its second frame on), nor rises far above it.
        double weakest = 1e9, loudest = 0;
        for (size_t at = 24000; at + 480 <= 134400 && at + 480 <= out.size(); at += 480) {
            const double r = rmsOf(at, 480);
            weakest = std::min(weakest, r);
            loudest = std::max(loudest, r);
        }
        std::printf("%s, channel %u: weakest 10 ms block at %.0f %% of the tone (%.0f %% of the steady level), "
                    "loudest at %.0f %%\n",
                    c.name, ch, weakest * 100.0, weakest / levels[ch] * 100.0, loudest * 100.0);
        EXPECT_GE(weakest / levels[ch], c.lossRun == 1u ? 0.5 : 0.33) << "channel " << ch;
        EXPECT_LE(loudest / levels[ch], 1.5) << "channel " << ch;
    }
    if (c.channels == 2u) {
        // Each channel keeps its own level: one decoded from the other's codes would be 6 dB off.
        // Against the peer's own reading of the same packets, which is 1 for a coder that keeps
        // the channels apart.
        const double peer = PeerStereoLevelRatio(c, payloads);
        EXPECT_NEAR(levels[1] / levels[0], peer, 0.15 * peer);
        if (std::string(c.encoder) != "bcg729") {
            EXPECT_NEAR(levels[1] / levels[0], 1.0, 0.25);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, CodecPeerRecv,
    ::testing::Values(RecvCase{"G722_48k", 2, 1, 48, 9, "g722", 16000, 64000, 160, 20.0},
                      RecvCase{"G722_56k", 3, 1, 56, 9, "g722", 16000, 64000, 160, 20.0},
                      RecvCase{"G722_64k", 4, 1, 64, 9, "g722", 16000, 64000, 160, 20.0},
                      RecvCase{"G711u", 0, 0, 64, 0, "pcm_mulaw", 8000, 64000, 160, 25.0},
                      RecvCase{"G711a", 1, 0, 64, 8, "pcm_alaw", 8000, 64000, 160, 25.0},
                      RecvCase{"G729A", 8, 0, 8, 18, "bcg729", 8000, 8000, 160, 10.0},
                      RecvCase{"Opus16k", 17, 1, 32, 111, "libopus", 16000, 32000, 960, 20.0},
                      RecvCase{"Opus48k", 17, 5, 64, 111, "libopus", 48000, 64000, 960, 20.0},
                      RecvCase{"G722_48k_loss", 2, 1, 48, 9, "g722", 16000, 64000, 160, 0.0, 1},
                      RecvCase{"G722_64k_loss", 4, 1, 64, 9, "g722", 16000, 64000, 160, 0.0, 1},
                      RecvCase{"G722_64k_loss2", 4, 1, 64, 9, "g722", 16000, 64000, 160, 0.0, 2},
                      RecvCase{"G722_64k_stereo", 4, 1, 64, 9, "g722", 16000, 64000, 160, 10.0, 0, 2},
                      RecvCase{"G722_64k_stereo_loss", 4, 1, 64, 9, "g722", 16000, 64000, 160, 0.0, 1, 2},
                      RecvCase{"G722_64k_stereo_loss2", 4, 1, 64, 9, "g722", 16000, 64000, 160, 0.0, 2, 2},
                      RecvCase{"G711u_loss", 0, 0, 64, 0, "pcm_mulaw", 8000, 64000, 160, 0.0, 1},
                      RecvCase{"G711u_loss2", 0, 0, 64, 0, "pcm_mulaw", 8000, 64000, 160, 0.0, 2},
                      RecvCase{"G711u_stereo", 0, 0, 64, 0, "pcm_mulaw", 8000, 64000, 160, 25.0, 0, 2},
                      RecvCase{"G711u_stereo_loss", 0, 0, 64, 0, "pcm_mulaw", 8000, 64000, 160, 0.0, 1, 2},
                      RecvCase{"G711a_stereo_loss2", 1, 0, 64, 8, "pcm_alaw", 8000, 64000, 160, 0.0, 2, 2},
                      // One G.729A coder over both channels' blocks: its own artefacts at each
                      // switch of channel keep the tone near 9 dB; its levels are held to the peer's.
                      RecvCase{"G729A_stereo", 8, 0, 8, 18, "bcg729", 8000, 8000, 160, 8.0, 0, 2}),
    [](const ::testing::TestParamInfo<RecvCase> &i) { return std::string(i.param.name); });

// ---- The capability answer ---------------------------------------------------------------------

// The shipped configuration with the codec libraries the build makes: every codec the engine's
// capability answer claims opens an encoder site and a decoder site, AAC-LD among them now that
// its library encodes (the send road above); G.722.1C and G.719, which have no library, are not
// claimed.
class CodecCapability : public CodecPeer {
protected:
    void TearDown() override
    {
        CodecPeer::TearDown();
        // The next suite reads the rig's own configuration again.
        AudmXmlClear();
    }
};

TEST_F(CodecCapability, EveryClaimedCodecOpensAnEncoderAndADecoderSite)
{
    AudmXmlClear();
    ASSERT_EQ(AudmReadXml(SHIPPED_CONFIG_DIR), 0);
    uint32_t words[AUDM_CODEC_CAP_WORDS];
    AudmFillCodecCap(words);
    struct Row {
        uint32_t protocol, rateIdx, channels, kbps;
    };
    // The site parameters of each protocol the answer can name.
    const Row rows[] = {{0, 0, 1, 64},  {1, 0, 1, 64},  {2, 1, 1, 48},  {3, 1, 1, 56},  {4, 1, 1, 64},
                        {8, 0, 1, 8},   {9, 5, 1, 64},  {13, 1, 1, 24}, {14, 1, 1, 24}, {15, 1, 1, 32},
                        {16, 5, 1, 64}, {17, 5, 1, 64}, {18, 5, 2, 1536}};
    std::vector<uint32_t> claimed;
    for (const Row &row : rows) {
        const uint32_t w = words[1 + 10 * row.protocol];
        if (w != 1u) {
            continue;
        }
        claimed.push_back(row.protocol);
        SCOPED_TRACE("protocol " + std::to_string(row.protocol));
        Req r{2, row.protocol, row.rateIdx, row.channels, row.kbps};
        r.fec = 0;
        EXPECT_EQ(Add(r), 0u);
        EXPECT_EQ(Site(2).InUse, 1u);
        EXPECT_NE(Site(2).EncHandle, nullptr);
        if (Site(2).InUse != 0u) {
            ASSERT_EQ(Send(AUD_MSG_DEL_ENCODER, 2, 0), 0u);
        }
        AudDecSiteParam p = DecSiteParam(3u, row.protocol, row.rateIdx, row.channels, 20.0f, 96u);
        p.decRate = row.kbps;
        ToDec(AUD_MSG_ADD_DECODER, reinterpret_cast<intptr_t>(&p), static_cast<int32_t>(sizeof(p)), true);
        Barrier();
        EXPECT_EQ(View(3).inUse, 1u);
        ToDec(AUD_MSG_DEL_DECODER, 3, 0, false);
        Barrier();
    }
    EXPECT_EQ(claimed, (std::vector<uint32_t>{0, 1, 2, 4, 8, 9, 17, 18}));
    for (uint32_t absent : {13u, 14u, 15u, 16u}) {
        EXPECT_EQ(words[1 + 10 * absent], 0u) << absent;
    }
}

}  // namespace
}  // namespace audtest
