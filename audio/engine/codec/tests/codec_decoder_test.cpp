// The decoder manager against the engine's codec libraries, opened by name by the engine's
// loader, and the Debian libraries themselves as peers: creation failures and their order,
// manual object sizes, frame rules, bit-exact decoding against spandsp and bcg729, Opus against
// libopus, concealment, the reorder and the bounds of the work buffer.
#include <gtest/gtest.h>

#include <stdint.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <spandsp/telephony.h>
#include <spandsp/bit_operations.h>
#include <spandsp/g711.h>
#include <spandsp/g722.h>
#include <opus/opus.h>
extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include "acm_decoder.h"
#include "acm_resample.h"
#include "audio_metrics.h"
#include "av_audio_peer.h"
#include "audm_dynlib.h"
#include "vyra_test_paths.h"

namespace {

using audio_metrics::Pcm;

void *Alloc(size_t n, const char *, uint32_t)
{
    return std::malloc(n);
}
void Release(void *p, const char *, uint32_t)
{
    std::free(p);
}
void *AllocFails(size_t, const char *, uint32_t)
{
    return nullptr;
}

class DecoderManager : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::memset(AudmDynLibGetMgr(), 0, sizeof(AudmDynLibMgr));
        const std::string dir = std::string(CODEC_LIB_DIR) + "/";
        for (const char *lib : {"libvyra_codec_g711.so", "libvyra_codec_g722.so", "libvyra_codec_g729.so",
                                "libvyra_codec_opus.so", "libvyra_codec_aacld.so"}) {
            ASSERT_EQ(AudmDynLibLoadCodec(dir.c_str(), lib), 0) << lib;
        }
    }
    static void TearDownTestSuite()
    {
        AudmDynLibUnloadAll();
        std::memset(AudmDynLibGetMgr(), 0, sizeof(AudmDynLibMgr));
    }
    static AcmDecPara Para(uint32_t protocol, uint32_t rate, uint32_t track, uint32_t frameLen, uint32_t plc = 0,
                           float packTime = 20.0f)
    {
        AcmDecPara p;
        std::memset(&p, 0, sizeof(p));
        p.ulFrameLen = frameLen;
        p.enAllocMemMode = ACM_MEM_AUTO;
        p.pfMalloc = Alloc;
        p.pfFree = Release;
        p.stDecInfo.enProtocol = protocol;
        p.stDecInfo.enSampleRate = rate;
        p.stDecInfo.enTrack = track;
        p.stDecInfo.bEnablePlc = plc;
        p.stDecInfo.fPackTimeLen = packTime;
        p.stDecInfo.ulSubFrameNum = 1;
        return p;
    }
    static Pcm Decode(void *h, const uint8_t *in, uint32_t bytes, bool lost = false, int32_t expect = 0)
    {
        Pcm out(8192);
        uint32_t n = 0;
        AcmDecLostInfo info{lost ? 1u : 0u, 0};
        EXPECT_EQ(AcmDec_Process(h, in, bytes, out.data(), &n, &info), expect);
        out.resize(n);
        return out;
    }
};

TEST_F(DecoderManager, CreateFailuresAndTheirOrder)
{
    struct Row {
        const char *what;
        AcmDecPara p;
        int32_t code;
    };
    std::vector<Row> rows;
    auto add = [&](const char *what, AcmDecPara p, int32_t code) { rows.push_back({what, p, code}); };
    add("protocol 19", Para(19, 8, 0, 160), ACM_DEC_ERR_PROTOCOL);              // before rate and channels
    add("rate index 8", Para(0, 8, 0, 160), ACM_DEC_ERR_RATE);                  // before channels
    add("AAC-LD 32 kHz with concealment", Para(9, 3, 0, 480, 1), ACM_DEC_ERR_AACLD_32K_PLC);  // before channels
    add("no channels", Para(0, 0, 0, 160), ACM_DEC_ERR_CHANNELS);
    add("seven channels", Para(0, 0, 7, 160), ACM_DEC_ERR_CHANNELS);
    add("g729 refused", Para(7, 0, 1, 80), ACM_DEC_ERR_PROTOCOL);
    add("aac_lc has no row", Para(10, 5, 1, 480), ACM_DEC_ERR_PROTOCOL);
    add("raw PCM with three channels", Para(18, 5, 3, 480), ACM_DEC_ERR_CREATE);
    add("G.722.1C absent", Para(13, 1, 1, 320), ACM_DEC_ERR_CHANLEN);
    add("G.719 absent", Para(16, 5, 1, 960), ACM_DEC_ERR_CHANLEN);
    AcmDecPara manual = Para(0, 0, 1, 160);
    manual.enAllocMemMode = ACM_MEM_MANUAL;
    manual.lObjMemSize = 2815;
    static unsigned char memory[62336];
    manual.pObjMemAddr = memory;
    add("G.711 object one byte short", manual, ACM_DEC_ERR_MEM_SIZE);
    manual.lObjMemSize = 2816;
    manual.pObjMemAddr = nullptr;
    add("manual without memory", manual, ACM_DEC_ERR_MEM_ADDR);
    AcmDecPara aac = Para(9, 5, 1, 480);
    aac.enAllocMemMode = ACM_MEM_MANUAL;
    aac.pObjMemAddr = memory;
    aac.lObjMemSize = 62335;
    add("AAC-LD object one byte short", aac, ACM_DEC_ERR_MEM_SIZE);
    AcmDecPara noAlloc = Para(0, 0, 1, 160);
    noAlloc.pfFree = nullptr;
    add("auto without free", noAlloc, ACM_DEC_ERR_MISSING);
    AcmDecPara failing = Para(0, 0, 1, 160);
    failing.pfMalloc = AllocFails;
    add("allocation fails", failing, ACM_DEC_ERR_ALLOC);
    add("concealment without packet time", Para(0, 0, 1, 160, 1, 0.0f), ACM_DEC_ERR_PACKTIME);
    add("concealment for four channels", Para(0, 0, 4, 160, 1), ACM_DEC_ERR_PLC_CREATE);
    AcmDecPara plcSmall = Para(8, 0, 1, 160, 1);
    plcSmall.enAllocMemMode = ACM_MEM_MANUAL;
    plcSmall.pObjMemAddr = memory;
    plcSmall.lObjMemSize = sizeof(memory);
    static unsigned char plcMem[16384];
    plcSmall.pMemBase[0] = plcMem;
    plcSmall.lPlcBaseMemSize = 968 + 2 * (120 + 1200 + 8) - 1;
    add("concealment memory one byte short", plcSmall, ACM_DEC_ERR_MEM_SIZE);
    AcmDecPara plcNull = plcSmall;
    plcNull.lPlcBaseMemSize = sizeof(plcMem);
    plcNull.pMemBase[0] = nullptr;
    add("concealment memory missing", plcNull, ACM_DEC_ERR_MEM_ADDR);
    for (const Row &row : rows) {
        int32_t err = -1;
        EXPECT_EQ(AcmDec_Create(&row.p, &err), nullptr) << row.what;
        EXPECT_EQ(err, row.code) << row.what;
    }
    int32_t err = -1;
    EXPECT_EQ(AcmDec_Create(nullptr, &err), nullptr);
    EXPECT_EQ(err, ACM_DEC_ERR_NULL);
    AcmDecPara ok = Para(0, 0, 1, 160);
    EXPECT_EQ(AcmDec_Create(&ok, nullptr), nullptr);
    // AAC-LD at 32 kHz without concealment is made; exact manual sizes are enough.
    AcmDecPara aac32 = Para(9, 3, 1, 480);
    aac32.stDecInfo.enWinType = 1;
    void *h = AcmDec_Create(&aac32, &err);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(AcmDec_Delete(h), 0);
    AcmDecPara exact = Para(0, 0, 1, 160);
    exact.enAllocMemMode = ACM_MEM_MANUAL;
    exact.pObjMemAddr = memory;
    exact.lObjMemSize = 2816;
    h = AcmDec_Create(&exact, &err);
    ASSERT_EQ(h, static_cast<void *>(memory));
    EXPECT_EQ(AcmDec_Delete(h), 0);
}

TEST_F(DecoderManager, G711LawsDecodeAsSpandspAndConcealOneFrameLate)
{
    Pcm speech = audio_metrics::ReadRaw(std::string(AUDIO_SIGNALS_DIR) + "/speech_8000.raw");
    ASSERT_GT(speech.size(), 16000u);
    for (uint32_t protocol : {0u, 1u}) {
        for (uint32_t plc : {0u, 1u}) {
            g711_state_t *enc = g711_init(nullptr, protocol == 0 ? G711_ULAW : G711_ALAW);
            g711_state_t *dec = g711_init(nullptr, protocol == 0 ? G711_ULAW : G711_ALAW);
            AcmDecPara p = Para(protocol, 0, 1, 160, plc);
            int32_t err = -1;
            void *h = AcmDec_Create(&p, &err);
            ASSERT_NE(h, nullptr) << err;
            Pcm expected;
            Pcm got;
            for (size_t f = 0; (f + 1) * 160 <= speech.size(); ++f) {
                uint8_t packet[160];
                g711_encode(enc, packet, &speech[f * 160], 160);
                int16_t ref[160];
                g711_decode(dec, ref, packet, 160);
                expected.insert(expected.end(), ref, ref + 160);
                Pcm out = Decode(h, packet, 160);
                ASSERT_EQ(out.size(), 160u);
                got.insert(got.end(), out.begin(), out.end());
            }
            // With concealment on, every frame plays one 10 ms frame later.
            const size_t delay = plc != 0 ? 80 : 0;
            ASSERT_EQ(got.size(), expected.size());
            for (size_t i = delay; i < got.size(); ++i) {
                ASSERT_EQ(got[i], expected[i - delay]) << protocol << " " << plc << " at " << i;
            }
            EXPECT_EQ(AcmDec_Delete(h), 0);
            if (plc != 0) {
                // A packet lost in the middle of speech is concealed: not silent, and bounded.
                void *h2 = AcmDec_Create(&p, &err);
                ASSERT_NE(h2, nullptr);
                g711_state_t *enc2 = g711_init(nullptr, protocol == 0 ? G711_ULAW : G711_ALAW);
                uint8_t packet[160];
                for (size_t f = 0; f < 60; ++f) {
                    g711_encode(enc2, packet, &speech[f * 160], 160);
                    Decode(h2, packet, 160);
                }
                Pcm lost = Decode(h2, packet, 160, true);
                Pcm after = Decode(h2, packet, 160, true);
                ASSERT_EQ(lost.size(), 160u);
                EXPECT_GT(audio_metrics::Energy(after.data(), after.size()), 0.0);
                for (int16_t v : after) {
                    EXPECT_LE(std::abs(static_cast<int>(v)), 32767);
                }
                EXPECT_EQ(AcmDec_Delete(h2), 0);
                g711_free(enc2);
            }
            g711_free(enc);
            g711_free(dec);
        }
    }
}

// A 1 kHz tone from libavcodec's G.722 encoder at each rate, one packet lost and later two in a
// row: with concealment on, every 10 ms block of the lost time carries the tone on (not one
// block of silence), the first lost packet near the tone's own level, and the packets after the
// loss decode as before.
TEST_F(DecoderManager, G722LossIsConcealedNotSilent)
{
    const Pcm tone = audio_metrics::Tone(1000, 16000, 16000 * 3, 10362.0);
    av_peer::Codec enc("g722", true, 16000, 1, 64000);
    ASSERT_TRUE(enc.ok());
    std::vector<std::vector<uint8_t>> packets;
    for (size_t f = 0; (f + 1) * 320 <= tone.size(); ++f) {
        std::vector<std::vector<uint8_t>> got;
        ASSERT_TRUE(enc.Encode(&tone[f * 320], 320, &got));
        for (auto &g : got) {
            packets.push_back(std::move(g));
        }
    }
    ASSERT_GT(packets.size(), 100u);
    const double toneRms = std::sqrt(audio_metrics::Energy(&tone[0], 16000) / 16000.0);
    const std::set<size_t> lost = {40, 80, 81};
    for (uint32_t protocol : {2u, 3u, 4u}) {
        AcmDecPara p = Para(protocol, 1, 1, 320, 1);
        p.stDecInfo.enBitrate = protocol == 2 ? 48 : (protocol == 3 ? 56 : 64);
        int32_t err = -1;
        void *h = AcmDec_Create(&p, &err);
        ASSERT_NE(h, nullptr) << err;
        Pcm out;
        for (size_t i = 0; i < packets.size(); ++i) {
            const bool isLost = lost.count(i) != 0;
            Pcm got = Decode(h, packets[i].data(), static_cast<uint32_t>(packets[i].size()), isLost);
            ASSERT_EQ(got.size(), 320u) << i;
            out.insert(out.end(), got.begin(), got.end());
        }
        EXPECT_EQ(AcmDec_Delete(h), 0);
        // The concealment plays one 10 ms block late: a lost packet's time is the two blocks
        // that follow its own position by one block.
        double worst = 1e9;
        double first = 0;
        for (size_t i : lost) {
            for (size_t b = 0; b < 2; ++b) {
                const size_t at = i * 320 + 160 + b * 160;
                const double rms = std::sqrt(audio_metrics::Energy(&out[at], 160) / 160.0);
                worst = std::min(worst, rms / toneRms);
                if (i == 40) {
                    first = std::max(first, rms / toneRms);
                }
            }
        }
        std::printf("G.722 protocol %u, loss concealed: level of the lost 10 ms blocks at least %.0f %% of the tone, "
                    "first lost packet %.0f %%\n", protocol, worst * 100.0, first * 100.0);
        EXPECT_GT(worst, 0.2) << protocol;
        EXPECT_GT(first, 0.8) << protocol;
        // After the loss the tone is back at its level.
        const double back = std::sqrt(audio_metrics::Energy(&out[90 * 320], 320) / 320.0) / toneRms;
        EXPECT_NEAR(back, 1.0, 0.1) << protocol;
    }
}

TEST_F(DecoderManager, PacketSizesAndTheWorkBuffer)
{
    AcmDecPara p = Para(0, 0, 1, 320);
    int32_t err = -1;
    void *h = AcmDec_Create(&p, &err);
    ASSERT_NE(h, nullptr);
    struct Case {
        uint32_t bytes;
        int32_t code;
        uint32_t samples;
    };
    const Case cases[] = {
        {80, 0, 80}, {330, 0, 320}, {400, 1, 0}, {79, 1, 0}, {0, 1, 0}, {4088, 1, 0},
    };
    std::vector<uint8_t> in(4088, 0xD5);
    for (const Case &c : cases) {
        Pcm out = Decode(h, in.data(), c.bytes, false, c.code);
        EXPECT_EQ(out.size(), c.samples) << c.bytes;
    }
    // The object stays usable after a refused packet.
    EXPECT_EQ(Decode(h, in.data(), 160).size(), 160u);
    uint32_t n = 0;
    int16_t out[8];
    AcmDecLostInfo lost{0, 0};
    EXPECT_EQ(AcmDec_Process(nullptr, in.data(), 80, out, &n, &lost), ACM_DEC_ERR_HANDLE);
    EXPECT_EQ(AcmDec_Process(h, in.data(), 80, nullptr, &n, &lost), ACM_DEC_ERR_OUT);
    EXPECT_EQ(AcmDec_Process(h, in.data(), 80, out, nullptr, &lost), ACM_DEC_ERR_COUNTER);
    EXPECT_EQ(AcmDec_Process(h, in.data(), 80, out, &n, nullptr), ACM_DEC_ERR_CODEC);
    EXPECT_EQ(AcmDec_Delete(h), 0);
    EXPECT_EQ(AcmDec_Delete(nullptr), ACM_DEC_ERR_HANDLE);
}

TEST_F(DecoderManager, G722RatesDecodeAsSpandspAndTheReorder)
{
    Pcm speech = audio_metrics::ReadRaw(std::string(AUDIO_SIGNALS_DIR) + "/speech_16000.raw");
    for (uint32_t protocol : {2u, 3u, 4u}) {
        const int rate = protocol == 2 ? 48000 : (protocol == 3 ? 56000 : 64000);
        // The wire octet of every rate; spandsp's own decoder at the lower rates takes the code
        // right-aligned.
        g722_encode_state_t *enc = g722_encode_init(nullptr, 64000, 0);
        g722_decode_state_t *dec = g722_decode_init(nullptr, rate, 0);
        const int shift = 64000 / 8000 - rate / 8000;
        AcmDecPara p = Para(protocol, 1, 1, 320);
        p.stDecInfo.enBitrate = static_cast<uint32_t>(rate / 1000);
        int32_t err = -1;
        void *h = AcmDec_Create(&p, &err);
        ASSERT_NE(h, nullptr) << err;
        size_t bad = 0;
        for (size_t f = 0; (f + 1) * 320 <= speech.size(); ++f) {
            uint8_t packet[160];
            ASSERT_EQ(g722_encode(enc, packet, &speech[f * 320], 320), 160);
            uint8_t aligned[160];
            for (int i = 0; i < 160; ++i) {
                aligned[i] = static_cast<uint8_t>(packet[i] >> shift);
            }
            int16_t ref[320];
            ASSERT_EQ(g722_decode(dec, ref, aligned, 160), 320);
            Pcm out = Decode(h, packet, 160);
            bad += out != Pcm(ref, ref + 320);
        }
        EXPECT_EQ(bad, 0u) << rate;
        EXPECT_EQ(AcmDec_Delete(h), 0);
        g722_encode_free(enc);
        g722_decode_free(dec);
    }
    // Two channels of two sub-frames: blocks of 160 samples move from sub-frame order to channel
    // order. Four frames decode to 640 samples: s0c0, s0c1, s1c0, s1c1.
    AcmDecPara p = Para(4, 1, 2, 320);
    p.stDecInfo.enBitrate = 64;
    p.stDecInfo.ulSubFrameNum = 2;
    int32_t err = -1;
    void *h = AcmDec_Create(&p, &err);
    void *ref = AcmDec_Create(&(p.stDecInfo.enTrack = 1, p.stDecInfo.ulSubFrameNum = 1, p), &err);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(ref, nullptr);
    std::vector<uint8_t> packet(320);
    for (size_t i = 0; i < packet.size(); ++i) {
        packet[i] = static_cast<uint8_t>(i * 37 + 11);
    }
    Pcm plain = Decode(ref, packet.data(), 320);
    Pcm reordered = Decode(h, packet.data(), 320);
    ASSERT_EQ(plain.size(), 640u);
    ASSERT_EQ(reordered.size(), 640u);
    const size_t H = 160;
    const size_t from[4] = {0, 2, 1, 3};  // output block k takes work block from[k]
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_TRUE(std::equal(reordered.begin() + static_cast<std::ptrdiff_t>(k * H),
                               reordered.begin() + static_cast<std::ptrdiff_t>((k + 1) * H),
                               plain.begin() + static_cast<std::ptrdiff_t>(from[k] * H)))
            << k;
    }
    EXPECT_EQ(AcmDec_Delete(h), 0);
    EXPECT_EQ(AcmDec_Delete(ref), 0);
    // A total that does not split into channels x sub-frames is refused.
    AcmDecPara odd = Para(0, 0, 3, 160);
    void *h3 = AcmDec_Create(&odd, &err);
    ASSERT_NE(h3, nullptr);
    std::vector<uint8_t> g711(240, 0xD5);
    EXPECT_EQ(Decode(h3, g711.data(), 160, false, ACM_DEC_ERR_CODEC).size(), 0u);
    EXPECT_EQ(Decode(h3, g711.data(), 240).size(), 240u);
    EXPECT_EQ(AcmDec_Delete(h3), 0);
}

TEST_F(DecoderManager, G729aDecodesAsBcg729)
{
    Pcm speech = audio_metrics::ReadRaw(std::string(AUDIO_SIGNALS_DIR) + "/speech_8000.raw");
    bcg729EncoderChannelContextStruct *enc = initBcg729EncoderChannel(0);
    bcg729DecoderChannelContextStruct *dec = initBcg729DecoderChannel();
    AcmDecPara p = Para(8, 0, 1, 160);
    int32_t err = -1;
    void *h = AcmDec_Create(&p, &err);
    ASSERT_NE(h, nullptr) << err;
    size_t bad = 0;
    for (size_t f = 0; (f + 1) * 160 <= speech.size(); ++f) {
        uint8_t packet[20];
        uint8_t len = 0;
        bcg729Encoder(enc, &speech[f * 160], packet, &len);
        bcg729Encoder(enc, &speech[f * 160 + 80], packet + 10, &len);
        int16_t ref[160];
        bcg729Decoder(dec, packet, 10, 0, 0, 0, ref);
        bcg729Decoder(dec, packet + 10, 10, 0, 0, 0, ref + 80);
        bad += Decode(h, packet, 20) != Pcm(ref, ref + 160);
    }
    EXPECT_EQ(bad, 0u);
    EXPECT_EQ(AcmDec_Delete(h), 0);
    closeBcg729EncoderChannel(enc);
    closeBcg729DecoderChannel(dec);
}

TEST_F(DecoderManager, OpusDecodesAsLibopusAndALostPacketIsItsOwnConcealment)
{
    Pcm speech = audio_metrics::ReadRaw(std::string(AUDIO_SIGNALS_DIR) + "/speech_48000.raw");
    OpusEncoder *enc = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, nullptr);
    OpusDecoder *dec = opus_decoder_create(48000, 1, nullptr);
    AcmDecPara p = Para(17, 5, 1, 960, 1);
    int32_t err = -1;
    void *h = AcmDec_Create(&p, &err);
    ASSERT_NE(h, nullptr) << err;
    size_t bad = 0;
    for (size_t f = 0; f < 100; ++f) {
        uint8_t packet[1500];
        opus_int32 n = opus_encode(enc, &speech[f * 960], 960, packet, sizeof(packet));
        ASSERT_GT(n, 0);
        int16_t ref[960];
        const bool lost = f % 9 == 4;
        ASSERT_EQ(opus_decode(dec, lost ? nullptr : packet, lost ? 0 : n, ref, 960, 0), 960);
        bad += Decode(h, packet, static_cast<uint32_t>(n), lost) != Pcm(ref, ref + 960);
    }
    EXPECT_EQ(bad, 0u);
    EXPECT_EQ(AcmDec_Delete(h), 0);
    opus_encoder_destroy(enc);
    opus_decoder_destroy(dec);
}

TEST_F(DecoderManager, AacldStatusConcealmentAndMalformedInput)
{
    AcmDecPara p = Para(9, 5, 1, 480, 1);
    p.stDecInfo.enWinType = 1;
    p.stDecInfo.enPktMode = 9;
    int32_t err = -1;
    void *h = AcmDec_Create(&p, &err);
    ASSERT_NE(h, nullptr) << err;
    ACM_S_DEC_STATUS st;
    std::memset(&st, 0, sizeof(st));
    EXPECT_EQ(AcmDec_Control(h, 0, 0, &st, sizeof(st)), 0);
    EXPECT_EQ(st.stDecInfo.enWinType, 1u);
    EXPECT_EQ(st.stDecInfo.enSampleRate, 5u);
    EXPECT_EQ(st.stDecInfo.enTrack, 1u);
    EXPECT_EQ(st.stDecInfo.enPktMode, 5u);
    EXPECT_EQ(st.ulFrameLen, 480u);
    EXPECT_EQ(AcmDec_Control(h, 0, 0, &st, sizeof(st) - 1), ACM_DEC_ERR_STATUS_SIZE);
    EXPECT_EQ(AcmDec_Control(h, 1, 0, &st, sizeof(st)), ACM_DEC_ERR_CMD);
    EXPECT_EQ(AcmDec_Control(h, 0, 0, nullptr, sizeof(st)), ACM_DEC_ERR_NULL);
    EXPECT_EQ(AcmDec_Control(nullptr, 0, 0, &st, sizeof(st)), ACM_DEC_ERR_HANDLE);
    // A silent unit decodes (one frame late through the concealment); a lost one is concealed.
    const uint8_t silent[3] = {0x64, 0x00, 0x00};
    EXPECT_EQ(Decode(h, silent, 3).size(), 480u);
    EXPECT_EQ(Decode(h, silent, 3, true).size(), 480u);
    const uint8_t junk[5] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(Decode(h, junk, 5, false, ACM_DEC_ERR_CODEC).size(), 0u);
    EXPECT_EQ(Decode(h, silent, 3).size(), 480u);
    EXPECT_EQ(AcmDec_Delete(h), 0);
}

void *SrcAlloc(size_t n, const char *, uint32_t)
{
    return std::malloc(n);
}
void SrcFree(void *p, const char *, uint32_t)
{
    std::free(p);
}
void SrcPrint(const char *, ...) {}

// The raw PCM row: the format from the packet's length alone, always two planar channels at
// 48 kHz out; 48 kHz mono passes as it is onto both channels, a 16 kHz tone comes out of the
// resampler at its own frequency, a change of rate replaces the resampler, and the limits of
// the stream refuse what does not fit them.
TEST_F(DecoderManager, RawPcmFormatsByLengthAndAlwaysStereo48k)
{
    // The resampler's allocator, as the capture task registers it at its start in the engine.
    (void)AcmSrc_RegMemFunc(SrcAlloc, SrcFree, SrcPrint);
    auto bytesOf = [](const Pcm &interleaved) {
        std::vector<uint8_t> b(interleaved.size() * 2);
        std::memcpy(b.data(), interleaved.data(), b.size());
        return b;
    };
    int32_t err = -1;
    AcmDecPara p = Para(18, 5, 2, 480, 0, 60.0f);
    void *h = AcmDec_Create(&p, &err);
    ASSERT_NE(h, nullptr) << err;

    // 48 kHz mono, 10 ms: 480 samples on each of two identical channels, count 960.
    Pcm mono = audio_metrics::Tone(1000, 48000, 480, 9000);
    Pcm out = Decode(h, bytesOf(mono).data(), 960);
    ASSERT_EQ(out.size(), 960u);
    EXPECT_TRUE(std::equal(mono.begin(), mono.end(), out.begin()));
    EXPECT_TRUE(std::equal(mono.begin(), mono.end(), out.begin() + 480));

    // 48 kHz stereo: the channels planar, each its own.
    Pcm stereo(960);
    for (size_t i = 0; i < 480; ++i) {
        stereo[2 * i] = int16_t(i);
        stereo[2 * i + 1] = int16_t(-int(i));
    }
    out = Decode(h, bytesOf(stereo).data(), 1920);
    ASSERT_EQ(out.size(), 960u);
    EXPECT_EQ(out[10], 10);
    EXPECT_EQ(out[480 + 10], -10);

    // 16 kHz mono: a resampler to 48 kHz; a 1 kHz tone stays at 1 kHz over 30 packets.
    Pcm tone16 = audio_metrics::Tone(1000, 16000, 160 * 30, 9000);
    Pcm left;
    for (int k = 0; k < 30; ++k) {
        Pcm piece(tone16.begin() + k * 160, tone16.begin() + (k + 1) * 160);
        out = Decode(h, bytesOf(piece).data(), 320);
        ASSERT_EQ(out.size(), 960u) << "packet " << k;
        left.insert(left.end(), out.begin(), out.begin() + 480);
    }
    const double peak = audio_metrics::PeakFrequency(left.data() + 4800, 4800, 48000, 200, 8000, 10);
    EXPECT_NEAR(peak, 1000.0, 20.0);
    // 8 kHz mono next: a new resampler, 480 samples a channel again.
    Pcm tone8 = audio_metrics::Tone(500, 8000, 80, 9000);
    EXPECT_EQ(Decode(h, bytesOf(tone8).data(), 160).size(), 960u);
    // 44.1 kHz stereo, 10 ms.
    Pcm cd(882, 100);
    EXPECT_EQ(Decode(h, bytesOf(cd).data(), 1764).size(), 960u);
    // An unknown length is refused and nothing comes out.
    std::vector<uint8_t> odd(1000, 0);
    EXPECT_TRUE(Decode(h, odd.data(), 1000, false, 0xEF002).empty());
    ASSERT_EQ(AcmDec_Delete(h), ACM_DEC_OK);

    // The stream's limits: 60 ms packets refused at 20 ms, stereo refused for one channel.
    p = Para(18, 5, 1, 480, 0, 20.0f);
    h = AcmDec_Create(&p, &err);
    ASSERT_NE(h, nullptr) << err;
    std::vector<uint8_t> long60(11520, 0);
    EXPECT_TRUE(Decode(h, long60.data(), 11520, false, 0xEF002).empty());
    EXPECT_TRUE(Decode(h, bytesOf(stereo).data(), 1920, false, 0xEF002).empty());
    EXPECT_EQ(Decode(h, bytesOf(mono).data(), 960).size(), 960u);
    ASSERT_EQ(AcmDec_Delete(h), ACM_DEC_OK);
}

// Raw PCM with concealment: a good packet's channel blocks go through the instances, a lost
// packet is made up by the chosen one; without concealment a lost packet gives nothing.
TEST_F(DecoderManager, RawPcmConcealsALostPacket)
{
    int32_t err = -1;
    AcmDecPara p = Para(18, 5, 2, 480, 1, 10.0f);
    void *h = AcmDec_Create(&p, &err);
    ASSERT_NE(h, nullptr) << err;
    Pcm mono = audio_metrics::Tone(1000, 48000, 480, 9000);
    std::vector<uint8_t> bytes(960);
    std::memcpy(bytes.data(), mono.data(), 960);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(Decode(h, bytes.data(), 960).size(), 960u);
    }
    const Pcm made = Decode(h, nullptr, 0, true);
    EXPECT_GT(made.size(), 0u) << "the lost packet is made up";
    EXPECT_GT(audio_metrics::Energy(made.data(), made.size()), 0.0);
    ASSERT_EQ(AcmDec_Delete(h), ACM_DEC_OK);

    p = Para(18, 5, 2, 480, 0, 10.0f);
    h = AcmDec_Create(&p, &err);
    ASSERT_NE(h, nullptr) << err;
    EXPECT_TRUE(Decode(h, nullptr, 0, true).empty());
    ASSERT_EQ(AcmDec_Delete(h), ACM_DEC_OK);

    // A 16 kHz mono stream: its packets come out at 48 kHz on two channels through the
    // concealment, which therefore works at 48 kHz (a 16 kHz one gave nothing), as do 44.1 kHz
    // stereo streams (whose concealment could not be made at all).
    (void)AcmSrc_RegMemFunc(SrcAlloc, SrcFree, SrcPrint);
    for (const uint32_t rate : {1u, 4u}) {
        SCOPED_TRACE(rate);
        const uint32_t tracks = rate == 1u ? 1u : 2u;
        p = Para(18, rate, tracks, rate == 1u ? 160 : 441, 1, 10.0f);
        h = AcmDec_Create(&p, &err);
        ASSERT_NE(h, nullptr) << err;
        const uint32_t bytes = rate == 1u ? 320u : 1764u;
        Pcm tone = audio_metrics::Tone(1000, rate == 1u ? 16000 : 44100, bytes / 2, 9000);
        std::vector<uint8_t> packet(bytes);
        std::memcpy(packet.data(), tone.data(), bytes);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(Decode(h, packet.data(), bytes).size(), 960u) << "packet " << k;
        }
        EXPECT_GT(Decode(h, nullptr, 0, true).size(), 0u);
        ASSERT_EQ(AcmDec_Delete(h), ACM_DEC_OK);
    }
}

TEST_F(DecoderManager, TraceVersionAndCounts)
{
    uint32_t count = 9;
    EXPECT_EQ(AcmDec_GetDecNum(8, &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(AcmDec_GetDecNum(9, &count), ACM_DEC_ERR_PROTOCOL);
    EXPECT_EQ(AcmDec_GetDecNum(0, nullptr), ACM_DEC_ERR_NULL);
    EXPECT_EQ(AcmDec_RegDebugFunc(nullptr), ACM_DEC_ERR_NO_CALLBACK);
    EXPECT_EQ(std::string(AcmDec_GetVersion()).rfind("[ACM_DEC]", 0), 0u);
    EXPECT_EQ(AcmGetCycles(), 0u);
    static std::vector<std::string> lines;
    lines.clear();
    ASSERT_EQ(AcmDec_RegDebugFunc([](const char *module, const char *, uint32_t, const char *format, va_list args) {
                  char buf[256];
                  std::vsnprintf(buf, sizeof(buf), format, args);
                  lines.push_back(std::string(module) + ":" + buf);
              }),
              0);
    EXPECT_EQ(AcmDec_SetTrace(3, 1), ACM_DEC_ERR_TRACE_LEVEL);
    int32_t err = 0;
    AcmDecPara bad = Para(19, 0, 1, 160);
    EXPECT_EQ(AcmDec_Create(&bad, &err), nullptr);
    EXPECT_TRUE(lines.empty()) << "the error trace is off at load";
    ASSERT_EQ(AcmDec_SetTrace(0, 1), 0);
    EXPECT_EQ(AcmDec_Create(&bad, &err), nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "AcmDec:[AcmDec_Create]enProtocol[19] is invalid .");
    ASSERT_EQ(AcmDec_SetTrace(0, 0), 0);
}

}  // namespace

namespace acmdec {
void Reorder(const int16_t *work, uint32_t total, uint32_t channels, uint32_t subFrames, int16_t *out);
}

namespace {

TEST(DecoderReorder, StereoTwoSubFramesOf480ComeOutChannelByChannel)
{
    // Work order: s0c0, s0c1, s1c0, s1c1, each 480 samples marked by its block.
    std::vector<int16_t> work(1920);
    const int16_t mark[4] = {100, 200, 101, 201};  // 100 + sub-frame for channel 0, 200 + for 1
    for (size_t b = 0; b < 4; ++b) {
        std::fill(work.begin() + static_cast<std::ptrdiff_t>(b * 480),
                  work.begin() + static_cast<std::ptrdiff_t>((b + 1) * 480), mark[b]);
    }
    std::vector<int16_t> out(1920, 0);
    acmdec::Reorder(work.data(), 1920, 2, 2, out.data());
    // 960 samples of channel 0 (sub-frame 0 then 1), then 960 of channel 1.
    for (size_t i = 0; i < 1920; ++i) {
        const int16_t want = static_cast<int16_t>((i < 960 ? 100 : 200) + (i % 960) / 480);
        ASSERT_EQ(out[i], want) << i;
    }
}

// A codec that never reports the packet used up: the rounds stop at the work buffer's end with
// code 1 and nothing is written past it (the sanitizer watches the object's block).
TEST(DecoderBounds, ACodecThatNeverConsumesEndsWithCodeOne)
{
    std::memset(AudmDynLibGetMgr(), 0, sizeof(AudmDynLibMgr));
    const std::string dir = std::string(NEVER_CONSUMED_DIR) + "/";
    ASSERT_EQ(AudmDynLibLoadCodec(dir.c_str(), "libvyra_codec_aacld.so"), 0);
    AcmCodecOps *ops = nullptr;
    AudmDynLibGetCodecOps(&ops, "AACLD");
    ASSERT_NE(ops, nullptr);
    ASSERT_EQ(ops->pCreateEnc, nullptr) << "the faulty library, not the engine's";
    AcmDecPara p;
    std::memset(&p, 0, sizeof(p));
    p.ulFrameLen = 480;
    p.enAllocMemMode = ACM_MEM_AUTO;
    p.pfMalloc = Alloc;
    p.pfFree = Release;
    p.stDecInfo.enProtocol = AUD_E_PROTOCOL_AAC_LD;
    p.stDecInfo.enSampleRate = 5;
    p.stDecInfo.enTrack = 1;
    p.stDecInfo.enWinType = 1;
    p.stDecInfo.ulSubFrameNum = 1;
    int32_t err = -1;
    void *h = AcmDec_Create(&p, &err);
    ASSERT_NE(h, nullptr) << err;
    const uint8_t packet[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<int16_t> out(8192, 0x2222);
    uint32_t n = 77;
    AcmDecLostInfo lost{0, 0};
    EXPECT_EQ(AcmDec_Process(h, packet, sizeof(packet), out.data(), &n, &lost), ACM_DEC_ERR_CODEC);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(out[0], 0x2222) << "nothing reaches the caller";
    EXPECT_EQ(AcmDec_Delete(h), 0);
    AudmDynLibUnloadAll();
    std::memset(AudmDynLibGetMgr(), 0, sizeof(AudmDynLibMgr));
}

}  // namespace
