// The Opus library against libopus used directly: packets made through the table decode with
// opus_decode; the table's decode equals opus_decode bit for bit, a lost packet equalling
// opus_decode of a null packet; the glue costs no quality on speech (segmental SNR beside libopus
// used directly on the same PCM) and the coder adds no more delay than the low-delay mode's
// look-ahead; the 32 kHz rows give the tone at its frequency, beside speexdsp resampling
// libopus's 48 kHz output alone; payloads never pass the caller's room.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdint.h>
#include <opus/opus.h>

#include <atomic>
#include <cmath>
#include <speex/speex_resampler.h>

#include "audio_metrics.h"
#include "codec_test_lib.h"
#include "vyra_test_paths.h"

namespace {
// Every opus_encode of the process: this program exports its own (see the CMake file), which the
// library opened by name binds to, and hands each call on to libopus.
std::atomic<uint64_t> g_encodes{0};
}  // namespace

extern "C" opus_int32 opus_encode(OpusEncoder *st, const opus_int16 *pcm, int frameSize, unsigned char *data,
                                  opus_int32 maxDataBytes)
{
    using Fn = opus_int32 (*)(OpusEncoder *, const opus_int16 *, int, unsigned char *, opus_int32);
    static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "opus_encode"));
    g_encodes.fetch_add(1);
    return real(st, pcm, frameSize, data, maxDataBytes);
}

namespace {

using audio_metrics::Pcm;
using codec_test::CodecLib;
using codec_test::Object;

Pcm Speech48k()
{
    return audio_metrics::ReadRaw(std::string(AUDIO_SIGNALS_DIR) + "/speech_48000.raw");
}

class OpusLib : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(lib.ops(), nullptr); }
    // An encoder or decoder of the table at a rate, channels and bit rate.
    void *Make(bool encoder, int rate, int channels, int bitrate = 64000, uint32_t frame = 960)
    {
        Object obj;
        EXPECT_EQ(encoder ? lib.ops()->pCreateEnc(&obj) : lib.ops()->pCreateDec(&obj), 0);
        AcmCodecInfo info = lib.Params([&](AcmCodecInfo &p) {
            p.usSamplingFreq = static_cast<uint16_t>(rate);
            p.ulChannels = static_cast<uint32_t>(channels);
            p.lEncBitrate = bitrate;
            p.lDecBitrate = bitrate;
            p.ulEncFrameLen = frame;
            p.ulDecFrameLen = frame;
        });
        EXPECT_EQ((encoder ? lib.ops()->pFuncEncCtrl : lib.ops()->pFuncDecCtrl)(obj.codec, ACM_CODEC_CTRL_SET_PARAM, &info),
                  0);
        return obj.codec;
    }
    // Encodes through the table and packs into a buffer of the engine's packet room.
    std::vector<uint8_t> Encode(void *enc, const int16_t *pcm, uint32_t samples)
    {
        std::vector<uint8_t> scratch(4096);
        AcmEncArgs args{};
        args.psIn = pcm;
        args.ulInSamples = samples;
        args.pucOut = scratch.data();
        EXPECT_EQ(lib.ops()->pFucEncode(enc, &args), 0);
        std::vector<uint8_t> payload(2000);
        uint32_t size = static_cast<uint32_t>(payload.size());
        EXPECT_EQ(lib.ops()->pEncPack(enc, &args, 1, payload.data(), &size), 0);
        payload.resize(size);
        return payload;
    }
    Pcm Decode(void *dec, const std::vector<uint8_t> *packet, uint32_t room)
    {
        Pcm out(room);
        AcmDecArgs args{};
        args.psOut = out.data();
        args.ulSamples = room;
        if (packet != nullptr) {
            args.pucIn = packet->data();
            args.ulInBytes = static_cast<uint32_t>(packet->size());
        }
        EXPECT_EQ(lib.ops()->pFucDecode(dec, &args, packet == nullptr ? 1 : 0), 0);
        out.resize(args.ulSamples);
        return out;
    }
    CodecLib lib{CODEC_LIB, "OPUS"};
};

// A still share's sound: long stretches of digital silence between sounds. Three libopus encoders
// with the table's settings stand beside it: one codes every frame itself, one codes only the
// frames the table coded, and decoders play the table's packets and the first one's. Each packet
// through the table is the one libopus makes of the frames the table gave it, and each one it gives
// without an encode the one libopus coding each frame makes, so a decoder plays the same samples
// through the silences; a
// silence costs at most its first 100 frames' encodes; and the sound after a silence is coded as
// well as libopus coding every frame codes it. The sound before the first silence is speech or a
// clipped full-scale tone (the slowest for the encoder to settle after).
TEST_F(OpusLib, LongDigitalSilenceCostsNoEncodeAndEveryPacketIsLibopussOwn)
{
    struct Case {
        int channels;
        int bitrate;
        bool loud;
        uint32_t silence;  // frames of the first silence
    };
    const Case cases[] = {{2, 64000, true, 4000}, {1, 32000, false, 3001}, {2, 128000, false, 6500}};
    const Pcm speech = Speech48k();
    ASSERT_GE(speech.size(), 300u * 960u);
    constexpr uint32_t kSilenceEncodesMax = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.bitrate << " bit/s, "
                                        << (c.loud ? "full-scale tone" : "speech") << ", silence " << c.silence);
        void *enc = Make(true, 48000, c.channels, c.bitrate);
        auto libopusEncoder = [&] {
            int err = 0;
            OpusEncoder *e = opus_encoder_create(48000, c.channels, OPUS_APPLICATION_RESTRICTED_LOWDELAY, &err);
            EXPECT_EQ(err, OPUS_OK);
            EXPECT_EQ(opus_encoder_ctl(e, OPUS_SET_BITRATE(c.bitrate)), OPUS_OK);
            return e;
        };
        OpusEncoder *direct = libopusEncoder();  // codes every frame
        OpusEncoder *mirror = libopusEncoder();  // codes the frames the table coded
        OpusDecoder *playTable = opus_decoder_create(48000, c.channels, nullptr);
        OpusDecoder *playDirect = opus_decoder_create(48000, c.channels, nullptr);
        std::vector<int16_t> frame(960u * static_cast<uint32_t>(c.channels));
        auto sound = [&](uint32_t f) {
            for (uint32_t i = 0; i < 960u; ++i) {
                double v = c.loud ? 40000.0 * std::sin(2.0 * M_PI * 100.0 * (f * 960u + i) / 48000.0)
                                  : static_cast<double>(speech[(f % 300u) * 960u + i]);
                v = std::max(-32768.0, std::min(32767.0, v));
                for (int ch = 0; ch < c.channels; ++ch) {
                    frame[i * c.channels + ch] = static_cast<int16_t>(ch == 0 ? v : v / 2);
                }
            }
        };
        auto decode = [&](OpusDecoder *d, const unsigned char *p, opus_int32 n, Pcm *out) {
            std::vector<int16_t> pcm(frame.size());
            ASSERT_EQ(opus_decode(d, p, n, pcm.data(), 960, 0), 960);
            out->insert(out->end(), pcm.begin(), pcm.end());
        };
        const std::pair<bool, uint32_t> runs[] = {
            {true, 300}, {false, c.silence}, {true, 300}, {false, 3100}, {true, 100}};
        uint32_t frames = 0, notMirrors = 0, notDirects = 0, libEncodes = 0, silences = 0;
        uint32_t silentSamplesDiffering = 0;
        for (const auto &[sounding, length] : runs) {
            Pcm input, byTable, byDirect;
            uint32_t runEncodes = 0;
            for (uint32_t f = 0; f < length; ++f, ++frames) {
                if (sounding) {
                    sound(frames);
                } else {
                    std::fill(frame.begin(), frame.end(), 0);
                }
                const uint64_t before = g_encodes.load();
                const std::vector<uint8_t> packet = Encode(enc, frame.data(), static_cast<uint32_t>(frame.size()));
                const uint32_t coded = static_cast<uint32_t>(g_encodes.load() - before);
                runEncodes += coded;
                unsigned char own[ACM_CODEC_OPUS_MAX_PAYLOAD];
                const opus_int32 n = opus_encode(direct, frame.data(), 960, own, ACM_CODEC_OPUS_MAX_PAYLOAD);
                ASSERT_GT(n, 0);
                if (coded != 0u) {
                    unsigned char mirrored[ACM_CODEC_OPUS_MAX_PAYLOAD];
                    const opus_int32 m = opus_encode(mirror, frame.data(), 960, mirrored, ACM_CODEC_OPUS_MAX_PAYLOAD);
                    ASSERT_GT(m, 0);
                    notMirrors += packet != std::vector<uint8_t>(mirrored, mirrored + m) ? 1u : 0u;
                }
                if (coded == 0u) {
                    notDirects += packet != std::vector<uint8_t>(own, own + n) ? 1u : 0u;
                }
                input.insert(input.end(), frame.begin(), frame.end());
                decode(playTable, packet.data(), static_cast<opus_int32>(packet.size()), &byTable);
                decode(playDirect, own, n, &byDirect);
            }
            libEncodes += runEncodes;
            if (!sounding) {
                ++silences;
                EXPECT_LE(runEncodes, kSilenceEncodesMax) << "encodes of silence " << silences;
                // The first silence follows the same packets in both streams: its samples are the
                // same from its start; a later one once the sound before it has died away.
                const size_t from = silences == 1 ? 0u : 100u * frame.size();
                for (size_t i = from; i < byTable.size(); ++i) {
                    silentSamplesDiffering += byTable[i] != byDirect[i] ? 1u : 0u;
                }
            } else if (frames > length) {
                const size_t delay = audio_metrics::BestDelay(input, byDirect, 960u * c.channels);
                const double table = audio_metrics::Snr(input, byTable, delay);
                const double own = audio_metrics::Snr(input, byDirect, delay);
                EXPECT_GE(table, own - 1.0) << "dB of the sound after silence " << silences;
            }
        }
        EXPECT_EQ(notMirrors, 0u) << "packets that are not libopus's own of the frames the table coded";
        EXPECT_EQ(notDirects, 0u) << "packets given without an encode that are not libopus's own coding every frame";
        EXPECT_EQ(silentSamplesDiffering, 0u) << "samples played differently through the silences";
        EXPECT_LT(libEncodes, frames - (c.silence - kSilenceEncodesMax) - (3100u - kSilenceEncodesMax) + 1u)
            << "encodes of " << frames << " frames";
        opus_decoder_destroy(playTable);
        opus_decoder_destroy(playDirect);
        opus_encoder_destroy(mirror);
        opus_encoder_destroy(direct);
        lib.ops()->pDelEnc(enc);
    }
}

TEST_F(OpusLib, ToneThroughTheTableDecodesWithLibopusAt20DbAndMore)
{
    void *enc = Make(true, 48000, 1, 64000);
    OpusDecoder *direct = opus_decoder_create(48000, 1, nullptr);
    Pcm tone = audio_metrics::Tone(1000, 48000, 48000);
    Pcm decoded;
    for (size_t f = 0; (f + 1) * 960 <= tone.size(); ++f) {
        std::vector<uint8_t> packet = Encode(enc, tone.data() + f * 960, 960);
        ASSERT_GT(packet.size(), 0u);
        int16_t pcm[960];
        ASSERT_EQ(opus_decode(direct, packet.data(), static_cast<opus_int32>(packet.size()), pcm, 960, 0), 960);
        decoded.insert(decoded.end(), pcm, pcm + 960);
    }
    double snr = audio_metrics::AlignedSnr(tone, decoded, 960, 4800);
    std::printf("opus 64 kbit/s tone, aligned SNR %.1f dB\n", snr);
    EXPECT_GE(snr, 20.0);
    opus_decoder_destroy(direct);
    lib.ops()->pDelEnc(enc);
}

TEST_F(OpusLib, SpeechQualityMatchesLibopusUsedDirectly)
{
    Pcm speech = Speech48k();
    ASSERT_GT(speech.size(), 48000u);
    void *enc = Make(true, 48000, 1, 24000);
    // libopus in the mode the table's encoder runs in: the glue is what is compared.
    OpusEncoder *directEnc = opus_encoder_create(48000, 1, OPUS_APPLICATION_RESTRICTED_LOWDELAY, nullptr);
    ASSERT_EQ(opus_encoder_ctl(directEnc, OPUS_SET_BITRATE(24000)), OPUS_OK);
    OpusDecoder *decA = opus_decoder_create(48000, 1, nullptr);
    OpusDecoder *decB = opus_decoder_create(48000, 1, nullptr);
    Pcm viaTable;
    Pcm viaDirect;
    for (size_t f = 0; (f + 1) * 960 <= speech.size(); ++f) {
        const int16_t *pcm = speech.data() + f * 960;
        std::vector<uint8_t> packet = Encode(enc, pcm, 960);
        uint8_t directPacket[ACM_CODEC_OPUS_MAX_PAYLOAD];
        opus_int32 n = opus_encode(directEnc, pcm, 960, directPacket, sizeof(directPacket));
        ASSERT_GT(n, 0);
        int16_t out[960];
        ASSERT_EQ(opus_decode(decA, packet.data(), static_cast<opus_int32>(packet.size()), out, 960, 0), 960);
        viaTable.insert(viaTable.end(), out, out + 960);
        ASSERT_EQ(opus_decode(decB, directPacket, n, out, 960, 0), 960);
        viaDirect.insert(viaDirect.end(), out, out + 960);
    }
    size_t delay = audio_metrics::BestDelay(speech, viaDirect, 960);
    double table = audio_metrics::SegmentalSnr(speech, viaTable, 48000, delay);
    double direct = audio_metrics::SegmentalSnr(speech, viaDirect, 48000, delay);
    std::printf("speech segmental SNR at 24 kbit/s: table %.2f dB, libopus %.2f dB (delay %zu)\n", table, direct,
                delay);
    EXPECT_NEAR(table, direct, 0.5);
    opus_encoder_destroy(directEnc);
    opus_decoder_destroy(decA);
    opus_decoder_destroy(decB);
    lib.ops()->pDelEnc(enc);
}

// What the table encodes is heard beside a picture: from the PCM in to libopus's decoded PCM out,
// the coder adds no more than the low-delay mode's 2.5 ms of look-ahead (the voice and audio
// modes add 6.5 ms), at the share's bit rate and at a lowered one.
TEST_F(OpusLib, TheCodersOwnDelayIsTheLowDelayModes)
{
    const Pcm speech = Speech48k();
    ASSERT_GT(speech.size(), 48000u);
    for (int bitrate : {64000, 24000}) {
        void *enc = Make(true, 48000, 1, bitrate);
        OpusDecoder *dec = opus_decoder_create(48000, 1, nullptr);
        Pcm decoded;
        for (size_t f = 0; (f + 1) * 960 <= speech.size(); ++f) {
            std::vector<uint8_t> packet = Encode(enc, speech.data() + f * 960, 960);
            int16_t out[960];
            ASSERT_EQ(opus_decode(dec, packet.data(), static_cast<opus_int32>(packet.size()), out, 960, 0), 960);
            decoded.insert(decoded.end(), out, out + 960);
        }
        const size_t delay = audio_metrics::BestDelay(speech, decoded, 960);
        std::printf("%d bit/s: the coder's delay %zu samples (%.2f ms)\n", bitrate, delay, double(delay) / 48.0);
        EXPECT_LE(delay, 120u) << bitrate;
        opus_decoder_destroy(dec);
        lib.ops()->pDelEnc(enc);
    }
}

TEST_F(OpusLib, DecodeEqualsOpusDecodeAndALostPacketEqualsANullPacket)
{
    Pcm speech = Speech48k();
    for (int channels : {1, 2}) {
        OpusEncoder *directEnc = opus_encoder_create(48000, channels, OPUS_APPLICATION_VOIP, nullptr);
        OpusDecoder *directDec = opus_decoder_create(48000, channels, nullptr);
        void *dec = Make(false, 48000, channels, 64000, 960);
        size_t bad = 0;
        size_t lostPackets = 0;
        for (size_t f = 0; f < 150 && (f + 1) * 960 <= speech.size(); ++f) {
            std::vector<int16_t> pcm(960 * static_cast<size_t>(channels));
            for (size_t i = 0; i < 960; ++i) {
                for (int c = 0; c < channels; ++c) {
                    pcm[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] = speech[f * 960 + i];
                }
            }
            std::vector<uint8_t> packet(ACM_CODEC_OPUS_MAX_PAYLOAD);
            opus_int32 n = opus_encode(directEnc, pcm.data(), 960, packet.data(), static_cast<opus_int32>(packet.size()));
            ASSERT_GT(n, 0);
            packet.resize(static_cast<size_t>(n));
            std::vector<int16_t> expected(960 * static_cast<size_t>(channels));
            const bool lost = f % 10 == 5 || f % 10 == 6;
            Pcm got;
            if (lost) {
                ASSERT_EQ(opus_decode(directDec, nullptr, 0, expected.data(), 960, 0), 960);
                got = Decode(dec, nullptr, 960 * static_cast<uint32_t>(channels));
                ++lostPackets;
            } else {
                ASSERT_EQ(opus_decode(directDec, packet.data(), n, expected.data(), 960, 0), 960);
                got = Decode(dec, &packet, 960 * static_cast<uint32_t>(channels));
            }
            bad += got != expected;
        }
        EXPECT_EQ(bad, 0u) << channels << " channels";
        EXPECT_GT(lostPackets, 0u);
        opus_encoder_destroy(directEnc);
        opus_decoder_destroy(directDec);
        lib.ops()->pDelDec(dec);
    }
}

TEST_F(OpusLib, ThirtyTwoKilohertzRowsGiveTheToneBesideSpeexdspAlone)
{
    OpusEncoder *directEnc = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, nullptr);
    ASSERT_EQ(opus_encoder_ctl(directEnc, OPUS_SET_BITRATE(64000)), OPUS_OK);
    OpusDecoder *directDec = opus_decoder_create(48000, 1, nullptr);
    SpeexResamplerState *down = speex_resampler_init(1, 48000, 32000, SPEEX_RESAMPLER_QUALITY_DEFAULT, nullptr);
    void *dec = Make(false, 32000, 1, 24000, 640);
    Pcm tone = audio_metrics::Tone(1000, 48000, 48000);
    Pcm viaTable;
    Pcm viaSpeex;
    for (size_t f = 0; (f + 1) * 960 <= tone.size(); ++f) {
        uint8_t packet[ACM_CODEC_OPUS_MAX_PAYLOAD];
        opus_int32 n = opus_encode(directEnc, tone.data() + f * 960, 960, packet, sizeof(packet));
        ASSERT_GT(n, 0);
        std::vector<uint8_t> p(packet, packet + n);
        Pcm got = Decode(dec, &p, 640);
        EXPECT_EQ(got.size(), 640u);
        viaTable.insert(viaTable.end(), got.begin(), got.end());
        int16_t pcm48[960];
        ASSERT_EQ(opus_decode(directDec, packet, n, pcm48, 960, 0), 960);
        int16_t pcm32[640];
        spx_uint32_t inLen = 960;
        spx_uint32_t outLen = 640;
        speex_resampler_process_int(down, 0, pcm48, &inLen, pcm32, &outLen);
        viaSpeex.insert(viaSpeex.end(), pcm32, pcm32 + outLen);
    }
    const size_t skip = 3200;
    const size_t n = viaTable.size() - skip;
    double freq = audio_metrics::PeakFrequency(viaTable.data() + skip, n, 32000, 900, 1100, 1);
    double thdTable = audio_metrics::ThdN(viaTable.data() + skip, n, 1000, 32000);
    double thdSpeex = audio_metrics::ThdN(viaSpeex.data() + skip, viaSpeex.size() - skip, 1000, 32000);
    std::printf("opus 32 kHz row: peak %.0f Hz, THD+N %.1f dB; libopus 48 kHz + speexdsp alone: THD+N %.1f dB\n", freq,
                thdTable, thdSpeex);
    EXPECT_NEAR(freq, 1000.0, 2.0);
    EXPECT_NEAR(thdTable, thdSpeex, 1.0);
    EXPECT_LT(thdTable, -20.0);
    speex_resampler_destroy(down);
    opus_encoder_destroy(directEnc);
    opus_decoder_destroy(directDec);
    lib.ops()->pDelDec(dec);
}

TEST_F(OpusLib, PayloadsStayInsideTheCallersRoom)
{
    // The highest rate and the longest frame want far more than the packet room.
    void *enc = Make(true, 48000, 2, 510000, 2880);
    Pcm noise(2880 * 2);
    uint32_t seed = 12345;
    for (int16_t &s : noise) {
        seed = seed * 1103515245u + 12345u;
        s = static_cast<int16_t>(seed >> 16);
    }
    const uint8_t guard = 0xA5;
    std::vector<uint8_t> scratch(ACM_CODEC_OPUS_MAX_PAYLOAD + 64, guard);
    AcmEncArgs args{};
    args.psIn = noise.data();
    args.ulInSamples = static_cast<uint32_t>(noise.size());
    args.pucOut = scratch.data();
    args.ulOutBytes = static_cast<uint32_t>(scratch.size());  // more room than the packet allows
    ASSERT_EQ(lib.ops()->pFucEncode(enc, &args), 0);
    EXPECT_LE(args.ulOutBytes, ACM_CODEC_OPUS_MAX_PAYLOAD);
    for (size_t i = ACM_CODEC_OPUS_MAX_PAYLOAD; i < scratch.size(); ++i) {
        ASSERT_EQ(scratch[i], guard) << "written past the packet room at " << i;
    }
    // A short caller buffer with guard bytes behind it: the pack is refused and writes nothing.
    std::vector<uint8_t> shortBuf(100 + 16, guard);
    uint32_t size = 100;
    EXPECT_NE(lib.ops()->pEncPack(enc, &args, 1, shortBuf.data(), &size), 0);
    for (uint8_t b : shortBuf) {
        ASSERT_EQ(b, guard);
    }
    // A stated room smaller than the payload would be is kept by the encoder itself.
    std::vector<uint8_t> small(200 + 16, guard);
    args.pucOut = small.data();
    args.ulOutBytes = 200;
    ASSERT_EQ(lib.ops()->pFucEncode(enc, &args), 0);
    EXPECT_LE(args.ulOutBytes, 200u);
    for (size_t i = 200; i < small.size(); ++i) {
        ASSERT_EQ(small[i], guard);
    }
    lib.ops()->pDelEnc(enc);
}

TEST_F(OpusLib, ParametersAndDecodeRoom)
{
    struct Row {
        bool encoder;
        int rate;
        int channels;
        int bitrate;
        bool ok;
    };
    const Row rows[] = {
        {false, 48000, 1, 64000, true}, {false, 32000, 2, 24000, true}, {false, 16000, 1, 24000, true},
        {false, 44100, 1, 24000, false}, {false, 48000, 3, 24000, false}, {true, 32000, 1, 24000, false},
        {true, 16000, 1, 24000, true},  {true, 48000, 1, 1000, false},   {true, 48000, 1, 600000, false},
    };
    for (const Row &row : rows) {
        Object obj;
        ASSERT_EQ(row.encoder ? lib.ops()->pCreateEnc(&obj) : lib.ops()->pCreateDec(&obj), 0);
        AcmCodecInfo info = lib.Params([&](AcmCodecInfo &p) {
            p.usSamplingFreq = static_cast<uint16_t>(row.rate);
            p.ulChannels = static_cast<uint32_t>(row.channels);
            p.lEncBitrate = row.bitrate;
        });
        auto ctrl = row.encoder ? lib.ops()->pFuncEncCtrl : lib.ops()->pFuncDecCtrl;
        EXPECT_EQ(ctrl(obj.codec, ACM_CODEC_CTRL_SET_PARAM, &info) == 0, row.ok) << row.rate << " " << row.bitrate;
        AcmCodecInfo got{};
        ASSERT_EQ(ctrl(obj.codec, ACM_CODEC_CTRL_GET_STATE, &got), 0);
        if (!row.ok) {
            EXPECT_EQ(got.usSamplingFreq, 48000) << "a refused record leaves the coder as it was";
            EXPECT_EQ(got.lEncBitrate, 64000);
        }
        (row.encoder ? lib.ops()->pDelEnc : lib.ops()->pDelDec)(obj.codec);
    }
    // A 60 ms packet into the room of 20 ms is refused and nothing is written.
    OpusEncoder *directEnc = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, nullptr);
    Pcm tone = audio_metrics::Tone(1000, 48000, 2880);
    uint8_t packet[1500];
    opus_int32 n = opus_encode(directEnc, tone.data(), 2880, packet, sizeof(packet));
    ASSERT_GT(n, 0);
    void *dec = Make(false, 48000, 1);
    Pcm out(960, 0x7F7F);
    AcmDecArgs args{};
    args.psOut = out.data();
    args.ulSamples = 960;
    args.pucIn = packet;
    args.ulInBytes = static_cast<uint32_t>(n);
    EXPECT_NE(lib.ops()->pFucDecode(dec, &args, 0), 0);
    EXPECT_EQ(args.ulSamples, 0u);
    EXPECT_EQ(out[0], 0x7F7F);
    // A malformed packet is the codec's failure, not a crash.
    uint8_t junk[3] = {0xFF, 0xFF, 0xFF};
    args.pucIn = junk;
    args.ulInBytes = 3;
    args.ulSamples = 960;
    EXPECT_NE(lib.ops()->pFucDecode(dec, &args, 0), 0);
    opus_encoder_destroy(directEnc);
    lib.ops()->pDelDec(dec);
}

}  // namespace
