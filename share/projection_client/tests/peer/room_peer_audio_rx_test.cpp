// The peer's audio receiver against independent coders: libopus's encoder makes the share's
// packets, libavcodec's G.711 decoders read every code, and the tone analysis measures a tone
// made here.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}
#include <opus/opus.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "room_peer_audio_rx.h"

namespace {

using roompeer::AudioReceiver;
using roompeer::RtpView;

constexpr double kPi = 3.14159265358979323846;

// A tone of `hz` at amplitude `amp` (full scale 1) with a 10 ms noise click every second.
std::vector<int16_t> ToneWithClicks(int rate, double seconds, double hz, double amp, double clickOffsetS)
{
    std::vector<int16_t> out(size_t(rate * seconds));
    uint32_t lcg = 12345;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / rate;
        double v = amp * std::sin(2 * kPi * hz * t);
        const double intoSecond = std::fmod(t - clickOffsetS + 10.0, 1.0);
        if (intoSecond < 0.010) {
            lcg = lcg * 1664525u + 1013904223u;
            v = 0.8 * (double(lcg >> 8) / double(1u << 24) * 2 - 1);
        }
        out[i] = int16_t(std::lround(v * 32767));
    }
    return out;
}

RtpView View(uint8_t pt, uint16_t seq, uint32_t ts, const std::vector<uint8_t> &payload)
{
    RtpView v;
    v.pt = pt;
    v.seq = seq;
    v.ts = ts;
    v.ssrc = 0x1234;
    v.payload = payload.data();
    v.payloadLen = payload.size();
    return v;
}

// Every code of both laws as libavcodec's decoders read it.
TEST(AudioRx, G711LawsAsLibavcodecDecodesThem)
{
    for (AVCodecID id : {AV_CODEC_ID_PCM_MULAW, AV_CODEC_ID_PCM_ALAW}) {
        const AVCodec *codec = avcodec_find_decoder(id);
        ASSERT_NE(codec, nullptr);
        AVCodecContext *ctx = avcodec_alloc_context3(codec);
        ASSERT_NE(ctx, nullptr);
        ctx->sample_rate = 8000;
        av_channel_layout_default(&ctx->ch_layout, 1);
        ASSERT_EQ(avcodec_open2(ctx, codec, nullptr), 0);
        AVPacket *pkt = av_packet_alloc();
        AVFrame *frame = av_frame_alloc();
        ASSERT_EQ(av_new_packet(pkt, 256), 0);
        for (int c = 0; c < 256; ++c) {
            pkt->data[c] = uint8_t(c);
        }
        ASSERT_EQ(avcodec_send_packet(ctx, pkt), 0);
        ASSERT_EQ(avcodec_receive_frame(ctx, frame), 0);
        ASSERT_EQ(frame->nb_samples, 256);
        const auto *s = reinterpret_cast<const int16_t *>(frame->data[0]);
        for (int c = 0; c < 256; ++c) {
            const int16_t ours = id == AV_CODEC_ID_PCM_MULAW ? roompeer::G711MuLawToLinear(uint8_t(c))
                                                             : roompeer::G711ALawToLinear(uint8_t(c));
            EXPECT_EQ(ours, s[c]) << (id == AV_CODEC_ID_PCM_MULAW ? "mu-law " : "A-law ") << c;
        }
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&ctx);
    }
}

// libopus's encoder at the share's rate (48 kHz mono, 64 kbit/s, 20 ms): the receiver counts every
// sample, sees no hole, and the analysis finds the tone, its clean SNR and every click; one packet
// held back is one hole in the numbering and one in the timestamps.
TEST(AudioRx, OpusPacketsDecodeToTheToneAndItsClicks)
{
    constexpr int kRate = 48000, kFrame = 960;
    const std::vector<int16_t> pcm = ToneWithClicks(kRate, 4.0, 1000.0, 0.25, 0.5);
    int err = 0;
    OpusEncoder *enc = opus_encoder_create(kRate, 1, OPUS_APPLICATION_AUDIO, &err);
    ASSERT_EQ(err, OPUS_OK);
    ASSERT_EQ(opus_encoder_ctl(enc, OPUS_SET_BITRATE(64000)), OPUS_OK);
    AudioReceiver rx;
    AudioReceiver holed;
    uint16_t seq = 65530;  // the numbering wraps within the run
    uint32_t ts = 0xFFFFF000u;
    for (size_t at = 0; at + kFrame <= pcm.size(); at += kFrame, ++seq, ts += kFrame) {
        std::vector<uint8_t> packet(1500);
        const int n = opus_encode(enc, &pcm[at], kFrame, packet.data(), opus_int32(packet.size()));
        ASSERT_GT(n, 0);
        packet.resize(size_t(n));
        const RtpView v = View(roompeer::kPtShareOpus, seq, ts, packet);
        rx.Push(v, packet.data(), packet.size(), 1000 + at);
        if (at != 50 * kFrame) {
            holed.Push(v, packet.data(), packet.size(), 1000 + at);
        }
    }
    opus_encoder_destroy(enc);
    const roompeer::AudioRxCounters c = rx.Counters();
    EXPECT_EQ(c.samples, pcm.size());
    EXPECT_EQ(c.seqGaps, 0u);
    EXPECT_EQ(c.tsGaps, 0u);
    EXPECT_EQ(c.decodeErrors, 0u);
    EXPECT_EQ(rx.rate(), kRate);
    const roompeer::AudioRxCounters h = holed.Counters();
    EXPECT_EQ(h.seqGaps, 1u);
    EXPECT_EQ(h.tsGaps, 1u);

    const roompeer::ToneReport r = roompeer::AnalyseTone(rx.Pcm(), kRate, 1000.0, 0.3);
    EXPECT_NEAR(r.hz, 1000.0, 0.1);
    EXPECT_GE(r.snrDb, 30.0);
    ASSERT_EQ(r.clickOnsets.size(), 4u);
    for (size_t k = 0; k < r.clickOnsets.size(); ++k) {
        // The decoder's delay (6.5 ms) and the window's rise put the onset a little after.
        const double onsetS = double(r.clickOnsets[k]) / kRate;
        EXPECT_NEAR(onsetS, 0.5 + double(k), 0.015) << k;
    }
    std::printf("tone %.3f Hz, SNR %.1f dB (worst block %.1f dB) over %zu blocks\n", r.hz, r.snrDb,
                r.worstBlockSnrDb, r.blocks);
}

// The analysis itself on a tone slightly off 1 kHz with noise at a known level.
TEST(AudioRx, TheAnalysisMeasuresAKnownToneAndNoise)
{
    constexpr int kRate = 8000;
    std::vector<int16_t> pcm(kRate * 3);
    uint32_t lcg = 7;
    for (size_t i = 0; i < pcm.size(); ++i) {
        lcg = lcg * 1664525u + 1013904223u;
        const double noise = 0.0025 * (double(lcg >> 8) / double(1u << 24) * 2 - 1) * std::sqrt(3.0);
        pcm[i] = int16_t(std::lround((0.25 * std::sin(2 * kPi * 1003.3 * double(i) / kRate) + noise) * 32767));
    }
    const roompeer::ToneReport r = roompeer::AnalyseTone(pcm, kRate, 1000.0, 0.5);
    EXPECT_NEAR(r.hz, 1003.3, 0.05);
    // Tone power 0.25^2 / 2 against noise power 0.0025^2: 37 dB.
    EXPECT_NEAR(r.snrDb, 10 * std::log10(0.03125 / 6.25e-6), 1.0);
    EXPECT_TRUE(r.clickOnsets.empty());
}

}  // namespace
