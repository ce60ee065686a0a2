// The G.722 library against spandsp used directly and against libavcodec on 16 kHz speech and a
// tone. The wire octet is the same at every rate (high-band bits on top, the low band's unused
// bits at the bottom); spandsp's own decoder at 56 and 48 kbit/s wants the code right-aligned, so
// it is fed the octet shifted down. The table's encoder equals spandsp's 64 kbit/s encoder
// whatever rate it is given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <stdint.h>
#include <spandsp/telephony.h>
#include <spandsp/g722.h>

#include "audio_metrics.h"
#include "av_audio_peer.h"
#include "codec_test_lib.h"
#include "vyra_test_paths.h"

namespace {

using audio_metrics::Pcm;
using codec_test::CodecLib;
using codec_test::Object;

// The test parameter is the bit rate in bit/s. Both TEST_P bodies below run at 48000, 56000 and
// 64000, while the edge cases use a plain TEST because they set their own rate.
class G722Lib : public ::testing::TestWithParam<int> {};

// Runs spandsp and the table side by side over the same frames. Octets from refEnc feed both
// decoders, and enc64 gives the octets the table's encoder must match. G.722 is adaptive, so each
// coder must see every frame once and in order; a skipped or repeated frame would shift its state
// and upset the frames after it.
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
        g722_encode_state_t *enc64 = g722_encode_init(nullptr, 64000, 0);
        g722_encode_state_t *refEnc = g722_encode_init(nullptr, 64000, 0);
        // Mirrors the shift in the library's Decode. For example, octet 0xB7 becomes 0x5B at 56000
        // (shift 1) and 0x2D at 48000 (shift 2).
        const int shift = rate == 64000 ? 0 : (rate == 56000 ? 1 : 2);
        g722_decode_state_t *dec = g722_decode_init(nullptr, rate, 0);
        Object decObj;
        Object encObj;
        // The decoder is created through the entry that takes an allocator and the encoder through
        // the plain one, so both ways of creating are exercised. The two callbacks must stay a
        // matching malloc/free pair.
        ASSERT_EQ(ops->pCreateDecEx(&decObj, [](size_t n, const char *, uint32_t) { return std::malloc(n); },
                                    [](void *p, const char *, uint32_t) { std::free(p); }),
                  0);
        ASSERT_EQ(ops->pCreateEnc(&encObj), 0);
        AcmCodecInfo info = lib.Params([&](AcmCodecInfo &p) {
            p.lDecBitrate = rate;
            p.lEncBitrate = rate;
            p.ucCleared = 0;
        });
        // At 48000 and 56000 this frees the decoder opened at creation and starts a new one, so it
        // has to come before the first frame. At 64000 the rate is unchanged and the coder is
        // kept.
        ASSERT_EQ(ops->pFuncDecCtrl(decObj.codec, ACM_CODEC_CTRL_SET_PARAM, &info), 0);
        // Accepted at every rate, but the encoder resolves it to the 64000 it already runs at and
        // is not restarted.
        ASSERT_EQ(ops->pFuncEncCtrl(encObj.codec, ACM_CODEC_CTRL_SET_PARAM, &info), 0);
        // Mismatching frames are counted rather than asserted one by one, so the whole signal is
        // run and a failure shows how many frames differ.
        size_t badDec = 0;
        size_t badEnc = 0;
        // Whole 10 ms frames only: a signal of 16100 samples gives 100 frames and its last 100
        // samples are left out.
        for (size_t f = 0; (f + 1) * 160 <= signal->size(); ++f) {
            const int16_t *pcm = signal->data() + f * 160;
            uint8_t direct[80];
            ASSERT_EQ(g722_encode(refEnc, direct, pcm, 160), 80);
            uint8_t aligned[80];
            for (int i = 0; i < 80; ++i) {
                aligned[i] = static_cast<uint8_t>(direct[i] >> shift);
            }
            int16_t expected[160];
            ASSERT_EQ(g722_decode(dec, expected, aligned, 80), 160);
            int16_t out[160];
            AcmDecArgs dargs{};
            dargs.psOut = out;
            // Room in samples on entry, samples written on return. 160 is the exact minimum for 80
            // octets, as Decode refuses more than room / 2 octets.
            dargs.ulSamples = 160;
            // The table gets the octets unshifted, because it does the alignment itself; passing
            // the aligned ones would shift them twice.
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
        g722_encode_free(refEnc);
        g722_encode_free(enc64);
        g722_decode_free(dec);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, G722Lib, ::testing::Values(48000, 56000, 64000));

// libavcodec as the far end, both ways, at the three rates: a 64 kbit/s libavcodec encoder's
// stream decodes through the table exactly as libavcodec decodes it with 8, 7 or 6 bits per
// codeword, and the table's octets are libavcodec's octets (so a libavcodec receiver of any mode
// hears what it hears from itself).
TEST_P(G722Lib, BothWaysBitExactWithLibavcodec)
{
    CodecLib lib(CODEC_LIB, "G722");
    ASSERT_NE(lib.ops(), nullptr);
    const AcmCodecOps *ops = lib.ops();
    const int rate = GetParam();
    // G.722 sends 8000 codewords a second, one for each pair of samples, so 48000 / 8000 gives 6
    // bits.
    const int bits = rate / 8000;
    Pcm speech = audio_metrics::ReadRaw(std::string(AUDIO_SIGNALS_DIR) + "/speech_16000.raw");
    ASSERT_GT(speech.size(), 32000u);
    av_peer::Codec avEnc("g722", true, 16000, 1, 64000);
    av_peer::Codec avDec("g722", false, 16000, 1, 0, {{"bits_per_codeword", bits}});
    ASSERT_TRUE(avEnc.ok());
    ASSERT_TRUE(avDec.ok());
    Object decObj;
    Object encObj;
    ASSERT_EQ(ops->pCreateDec(&decObj), 0);
    ASSERT_EQ(ops->pCreateEnc(&encObj), 0);
    AcmCodecInfo info = lib.Params([&](AcmCodecInfo &p) {
        p.lDecBitrate = rate;
        p.lEncBitrate = rate;
    });
    ASSERT_EQ(ops->pFuncDecCtrl(decObj.codec, ACM_CODEC_CTRL_SET_PARAM, &info), 0);
    ASSERT_EQ(ops->pFuncEncCtrl(encObj.codec, ACM_CODEC_CTRL_SET_PARAM, &info), 0);
    Pcm ours;
    Pcm theirs;
    std::vector<uint8_t> avOctets;
    std::vector<uint8_t> ourOctets;
    for (size_t f = 0; (f + 1) * 320 <= speech.size(); ++f) {
        std::vector<std::vector<uint8_t>> pkts;
        ASSERT_TRUE(avEnc.Encode(&speech[f * 320], 320, &pkts));
        // One encode call may yield any number of packets, so both decoders take each packet as it
        // comes and the results are joined into whole streams for comparison afterwards.
        for (const auto &p : pkts) {
            avOctets.insert(avOctets.end(), p.begin(), p.end());
            ASSERT_TRUE(avDec.Decode(p.data(), p.size(), &theirs));
            // Takes packets of up to 576 octets at two samples each; a longer one would be refused
            // and fail the assertion below.
            int16_t out[1152];
            AcmDecArgs dargs{};
            dargs.psOut = out;
            dargs.ulSamples = 1152;
            dargs.pucIn = p.data();
            dargs.ulInBytes = static_cast<uint32_t>(p.size());
            ASSERT_EQ(ops->pFucDecode(decObj.codec, &dargs, 0), 0);
            ours.insert(ours.end(), out, out + dargs.ulSamples);
        }
        uint8_t coded[160];
        AcmEncArgs eargs{};
        eargs.psIn = &speech[f * 320];
        eargs.ulInSamples = 320;
        eargs.pucOut = coded;
        eargs.ulOutBytes = sizeof(coded);
        ASSERT_EQ(ops->pFucEncode(encObj.codec, &eargs), 0);
        ourOctets.insert(ourOctets.end(), coded, coded + eargs.ulOutBytes);
    }
    ASSERT_GT(theirs.size(), 16000u);
    // Must hold before the loop below, which indexes both streams by the length of ours.
    ASSERT_EQ(ours.size(), theirs.size());
    size_t differ = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        differ += ours[i] != theirs[i];
    }
    const Pcm ref(speech.begin(), speech.begin() + static_cast<std::ptrdiff_t>(ours.size()));
    // The signal-to-noise figure is only printed. The verdict rests on the count of differing
    // samples and on the octet comparison.
    const double seg = audio_metrics::SegmentalSnr(ref, ours, 16000, audio_metrics::BestDelay(ref, ours, 64));
    std::printf("G.722 %d bit/s from libavcodec: %zu of %zu samples differ from libavcodec's decoder, "
                "segmental SNR %.1f dB\n", rate, differ, ours.size(), seg);
    EXPECT_EQ(differ, 0u) << rate;
    // The two octet streams may differ in length, so only their common part is compared; the
    // minimum of 8000 octets keeps a nearly empty stream from passing.
    const size_t n = std::min(avOctets.size(), ourOctets.size());
    ASSERT_GT(n, 8000u);
    EXPECT_TRUE(std::equal(ourOctets.begin(), ourOctets.begin() + n, avOctets.begin())) << rate;
    EXPECT_EQ(ops->pDelDec(decObj.codec), 0);
    EXPECT_EQ(ops->pDelEnc(encObj.codec), 0);
}

TEST(G722LibEdges, RatesRoomAndLostFrames)
{
    CodecLib lib(CODEC_LIB, "G722");
    ASSERT_NE(lib.ops(), nullptr);
    const AcmCodecOps *ops = lib.ops();
    Object obj;
    ASSERT_EQ(ops->pCreateDec(&obj), 0);
    // 32000 is not a G.722 rate, so SetParams returns before it touches the coder or stores the
    // record.
    AcmCodecInfo info = lib.Params([](AcmCodecInfo &p) { p.lDecBitrate = 32000; });
    EXPECT_NE(ops->pFuncDecCtrl(obj.codec, ACM_CODEC_CTRL_SET_PARAM, &info), 0);
    AcmCodecInfo got{};
    ASSERT_EQ(ops->pFuncDecCtrl(obj.codec, ACM_CODEC_CTRL_GET_STATE, &got), 0);
    EXPECT_EQ(got.lDecBitrate, 64000) << "a refused rate changes nothing";

    uint8_t in[600] = {};
    int16_t out[1200];
    // A room of 0 asks for the library's default room. The samples field is what ulSamples must
    // read after the call, which is 0 when the call is refused.
    struct Case {
        uint32_t room;
        uint32_t bytes;
        uint32_t lost;
        bool ok;
        uint32_t samples;
    };
    // Room is halved with integer division: 159 / 2 is 79, so 80 octets are refused. The 576 and
    // 577 octet rows sit on either side of the default room's limit.
    const Case cases[] = {
        {160, 80, 0, true, 160},
        {159, 80, 0, false, 0},
        {0, 576, 0, true, 1152},
        {0, 577, 0, false, 0},
        {160, 0, 1, true, 160},   // lost: one muted 10 ms frame
        {100, 0, 1, false, 0},
    };
    for (const Case &c : cases) {
        // Every sample starts as 0x7F7F, so a muted frame proves that zeros were really written,
        // and a refused call can be checked for leaving the first sample alone.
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
