// The G.722 library against spandsp used directly on 16 kHz speech and a tone: octets encoded by
// spandsp decode through the table bit for bit as spandsp decodes them at 48, 56 and 64 kbit/s;
// the table's encoder equals spandsp's 64 kbit/s encoder whatever rate it is given.
#include <gtest/gtest.h>

#include <stdint.h>
#include <spandsp/telephony.h>
#include <spandsp/g722.h>

#include "audio_metrics.h"
#include "codec_test_lib.h"
#include "vyra_test_paths.h"

namespace {

using audio_metrics::Pcm;
using codec_test::CodecLib;
using codec_test::Object;

class G722Lib : public ::testing::TestWithParam<int> {};

TEST_P(G722Lib, DecodeAndEncodeEqualSpandspBitForBit)
{
    CodecLib lib(CODEC_LIB, "G722");
    ASSERT_NE(lib.ops(), nullptr);
    const AcmCodecOps *ops = lib.ops();
    const int rate = GetParam();
    Pcm speech = audio_metrics::ReadRaw(std::string(AUDIO_SIGNALS_DIR) + "/speech_16000.raw");
    ASSERT_GT(speech.size(), 16000u);
    Pcm tone = audio_metrics::Tone(1000, 16000, 16000);
    for (const Pcm *signal : {&speech, &tone}) {
        g722_encode_state_t *enc = g722_encode_init(nullptr, rate, 0);
        g722_encode_state_t *enc64 = g722_encode_init(nullptr, 64000, 0);
        g722_decode_state_t *dec = g722_decode_init(nullptr, rate, 0);
        Object decObj;
        Object encObj;
        ASSERT_EQ(ops->pCreateDecEx(&decObj, [](size_t n, const char *, uint32_t) { return std::malloc(n); },
                                    [](void *p, const char *, uint32_t) { std::free(p); }),
                  0);
        ASSERT_EQ(ops->pCreateEnc(&encObj), 0);
        AcmCodecInfo info = lib.Params([&](AcmCodecInfo &p) {
            p.lDecBitrate = rate;
            p.lEncBitrate = rate;
            p.ucCleared = 0;
        });
        ASSERT_EQ(ops->pFuncDecCtrl(decObj.codec, ACM_CODEC_CTRL_SET_PARAM, &info), 0);
        ASSERT_EQ(ops->pFuncEncCtrl(encObj.codec, ACM_CODEC_CTRL_SET_PARAM, &info), 0);
        size_t badDec = 0;
        size_t badEnc = 0;
        for (size_t f = 0; (f + 1) * 160 <= signal->size(); ++f) {
            const int16_t *pcm = signal->data() + f * 160;
            uint8_t direct[80];
            ASSERT_EQ(g722_encode(enc, direct, pcm, 160), 80);
            int16_t expected[160];
            ASSERT_EQ(g722_decode(dec, expected, direct, 80), 160);
            int16_t out[160];
            AcmDecArgs dargs{};
            dargs.psOut = out;
            dargs.ulSamples = 160;
            dargs.pucIn = direct;
            dargs.ulInBytes = 80;
            ASSERT_EQ(ops->pFucDecode(decObj.codec, &dargs, 0), 0);
            ASSERT_EQ(dargs.ulSamples, 160u);
            badDec += std::memcmp(out, expected, sizeof(out)) != 0;

            uint8_t direct64[80];
            ASSERT_EQ(g722_encode(enc64, direct64, pcm, 160), 80);
            uint8_t coded[80];
            AcmEncArgs eargs{};
            eargs.psIn = pcm;
            eargs.ulInSamples = 160;
            eargs.pucOut = coded;
            eargs.ulOutBytes = sizeof(coded);
            ASSERT_EQ(ops->pFucEncode(encObj.codec, &eargs), 0);
            ASSERT_EQ(eargs.ulOutBytes, 80u);
            badEnc += std::memcmp(coded, direct64, sizeof(coded)) != 0;
        }
        EXPECT_EQ(badDec, 0u) << rate;
        EXPECT_EQ(badEnc, 0u) << rate;
        EXPECT_EQ(ops->pDelDec(decObj.codec), 0);
        EXPECT_EQ(ops->pDelEnc(encObj.codec), 0);
        g722_encode_free(enc);
        g722_encode_free(enc64);
        g722_decode_free(dec);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, G722Lib, ::testing::Values(48000, 56000, 64000));

TEST(G722LibEdges, RatesRoomAndLostFrames)
{
    CodecLib lib(CODEC_LIB, "G722");
    ASSERT_NE(lib.ops(), nullptr);
    const AcmCodecOps *ops = lib.ops();
    Object obj;
    ASSERT_EQ(ops->pCreateDec(&obj), 0);
    AcmCodecInfo info = lib.Params([](AcmCodecInfo &p) { p.lDecBitrate = 32000; });
    EXPECT_NE(ops->pFuncDecCtrl(obj.codec, ACM_CODEC_CTRL_SET_PARAM, &info), 0);
    AcmCodecInfo got{};
    ASSERT_EQ(ops->pFuncDecCtrl(obj.codec, ACM_CODEC_CTRL_GET_STATE, &got), 0);
    EXPECT_EQ(got.lDecBitrate, 64000) << "a refused rate changes nothing";

    uint8_t in[600] = {};
    int16_t out[1200];
    struct Case {
        uint32_t room;
        uint32_t bytes;
        uint32_t lost;
        bool ok;
        uint32_t samples;
    };
    const Case cases[] = {
        {160, 80, 0, true, 160},
        {159, 80, 0, false, 0},
        {0, 576, 0, true, 1152},
        {0, 577, 0, false, 0},
        {160, 0, 1, true, 160},   // lost: one muted 10 ms frame
        {100, 0, 1, false, 0},
    };
    for (const Case &c : cases) {
        std::memset(out, 0x7F, sizeof(out));
        AcmDecArgs args{};
        args.psOut = out;
        args.ulSamples = c.room;
        args.pucIn = in;
        args.ulInBytes = c.bytes;
        EXPECT_EQ(ops->pFucDecode(obj.codec, &args, c.lost) == 0, c.ok) << c.room << " " << c.bytes;
        EXPECT_EQ(args.ulSamples, c.samples);
        if (c.lost != 0 && c.ok) {
            EXPECT_EQ(audio_metrics::Energy(out, c.samples), 0.0);
        }
        if (!c.ok) {
            EXPECT_EQ(out[0], 0x7F7F);
        }
    }
    EXPECT_EQ(ops->pDelDec(obj.codec), 0);
}

}  // namespace
