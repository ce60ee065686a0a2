// The G.711 library against spandsp used directly: speech and a tone encoded by spandsp decode
// through the table bit for bit as spandsp decodes them, and the table's encoding equals
// spandsp's A-law and the ITU reference's mu-law (spandsp's mu-law coder puts seven negative
// segment edges one level off); the parameter, room and argument paths.
#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>
#include <spandsp/telephony.h>
#include <spandsp/bit_operations.h>
#include <spandsp/g711.h>

#include "audio_metrics.h"
#include "ulaw_reference.h"
#include "codec_test_lib.h"
#include "vyra_test_paths.h"

namespace {

using audio_metrics::Pcm;
using codec_test::CodecLib;
using codec_test::Object;

Pcm Speech8k()
{
    return audio_metrics::ReadRaw(std::string(AUDIO_SIGNALS_DIR) + "/speech_8000.raw");
}

using audio_metrics::ReferenceUlaw;

// The byte the table's encoder must give. Mu-law can't be checked against spandsp's own coder,
// which differs at seven negative edges, while A-law is encoded by spandsp on both sides.
uint8_t ReferenceEncode(uint32_t ulaw, int16_t lin)
{
    return ulaw != 0 ? ReferenceUlaw(lin) : linear_to_alaw(lin);
}

// One law named twice: spandspMode opens spandsp's own coder, and ulaw goes into the codec's
// record and picks the reference. Both must mean the same law, or the two sides compare different
// codes.
struct LawRow {
    const char *name;
    int spandspMode;
    uint32_t ulaw;
};

class G711Lib : public ::testing::TestWithParam<LawRow> {};

// Each frame is coded three ways: by spandsp, by the sample-wise reference and by the table. Both
// decoders read spandsp's bytes, so a fault in the table's encoder can't hide or cause a decoding
// mismatch.
TEST_P(G711Lib, DecodeAndEncodeEqualSpandspBitForBit)
{
    CodecLib lib(CODEC_LIB, "G711");
    ASSERT_NE(lib.ops(), nullptr);
    const AcmCodecOps *ops = lib.ops();
    const LawRow row = GetParam();

    Pcm speech = Speech8k();
    // More than 8000 samples means at least 100 frames of 80; with an empty signal the frame loop
    // would not run and both mismatch counts would pass at zero.
    ASSERT_GT(speech.size(), 8000u);
    Pcm tone = audio_metrics::Tone(1000, 8000, 8000);
    for (const Pcm *signal : {&speech, &tone}) {
        // Whole frames of 80 samples, 10 ms at 8 kHz; a shorter rest at the end is left out.
        const size_t frames = signal->size() / 80;
        g711_state_t *enc = g711_init(nullptr, row.spandspMode);
        g711_state_t *dec = g711_init(nullptr, row.spandspMode);
        Object decObj;
        Object encObj;
        ASSERT_EQ(ops->pCreateDec(&decObj), 0);
        ASSERT_EQ(ops->pCreateEnc(&encObj), 0);
        AcmCodecInfo info = lib.Params([&](AcmCodecInfo &p) {
            p.ulULaw = row.ulaw;
            p.ulG711Mode = row.ulaw != 0 ? 0 : 1;
        });
        ASSERT_EQ(ops->pFuncDecCtrl(decObj.codec, ACM_CODEC_CTRL_SET_PARAM, &info), 0);
        // The decoder was given 1 here for A-law, the encoder gets 0. Decode and Encode choose the
        // law by ulULaw alone, so the results must not depend on this field.
        info.ulG711Mode = 0;
        ASSERT_EQ(ops->pFuncEncCtrl(encObj.codec, ACM_CODEC_CTRL_SET_PARAM, &info), 0);
        size_t mismatchDec = 0;
        size_t mismatchEnc = 0;
        for (size_t f = 0; f < frames; ++f) {
            const int16_t *pcm = signal->data() + f * 80;
            uint8_t direct[80];
            g711_encode(enc, direct, pcm, 80);
            uint8_t reference[80];
            for (int i = 0; i < 80; ++i) {
                reference[i] = ReferenceEncode(row.ulaw, pcm[i]);
            }
            int16_t expected[80];
            g711_decode(dec, expected, direct, 80);

            int16_t out[80];
            AcmDecArgs dargs{};
            dargs.psOut = out;
            // ulSamples carries the output room in and the count of decoded samples out, so it is
            // set anew for each frame.
            dargs.ulSamples = 80;
            dargs.pucIn = direct;
            dargs.ulInBytes = 80;
            ASSERT_EQ(ops->pFucDecode(decObj.codec, &dargs, 0), 0);
            ASSERT_EQ(dargs.ulSamples, 80u);
            // Counts frames that differ, not samples: a frame adds 1 however many of its samples
            // are wrong.
            mismatchDec += std::memcmp(out, expected, sizeof(out)) != 0;

            uint8_t coded[80];
            AcmEncArgs eargs{};
            eargs.psIn = pcm;
            eargs.ulInSamples = 80;
            eargs.pucOut = coded;
            eargs.ulOutBytes = sizeof(coded);
            ASSERT_EQ(ops->pFucEncode(encObj.codec, &eargs), 0);
            ASSERT_EQ(eargs.ulOutBytes, 80u);
            mismatchEnc += std::memcmp(coded, reference, sizeof(coded)) != 0;
        }
        EXPECT_EQ(mismatchDec, 0u) << row.name;
        EXPECT_EQ(mismatchEnc, 0u) << row.name;
        EXPECT_EQ(ops->pDelDec(decObj.codec), 0);
        EXPECT_EQ(ops->pDelEnc(encObj.codec), 0);
        g711_free(enc);
        g711_free(dec);
    }
}

// The suffix is spelled out because gtest allows no hyphen in a test name, which rules out
// row.name.
INSTANTIATE_TEST_SUITE_P(Laws, G711Lib,
                         ::testing::Values(LawRow{"mu-law", G711_ULAW, 1}, LawRow{"A-law", G711_ALAW, 0}),
                         [](const ::testing::TestParamInfo<LawRow> &info) { return info.param.ulaw ? "ULaw" : "ALaw"; });

// Every 16-bit sample through the table's encoder against the reference coder, both laws; the
// seven negative mu-law segment edges by name.
TEST_P(G711Lib, EveryInputCodesAsTheReference)
{
    CodecLib lib(CODEC_LIB, "G711");
    ASSERT_NE(lib.ops(), nullptr);
    const AcmCodecOps *ops = lib.ops();
    const LawRow row = GetParam();
    Object encObj;
    ASSERT_EQ(ops->pCreateEnc(&encObj), 0);
    AcmCodecInfo info = lib.Params([&](AcmCodecInfo &p) { p.ulULaw = row.ulaw; });
    ASSERT_EQ(ops->pFuncEncCtrl(encObj.codec, ACM_CODEC_CTRL_SET_PARAM, &info), 0);
    std::vector<int16_t> all(65536);
    // An int counter, since an int16_t can never exceed 32767 and the loop would not end. Sample v
    // sits at index v + 32768, so -32768 is at 0 and 32767 at 65535.
    for (int v = -32768; v <= 32767; ++v) {
        all[static_cast<size_t>(v + 32768)] = static_cast<int16_t>(v);
    }
    std::vector<uint8_t> coded(all.size());
    size_t differ = 0;
    // 65536 samples make exactly 256 blocks of 256, so the last block ends with the array.
    for (size_t at = 0; at < all.size(); at += 256) {
        AcmEncArgs eargs{};
        eargs.psIn = &all[at];
        eargs.ulInSamples = 256;
        eargs.pucOut = &coded[at];
        eargs.ulOutBytes = 256;
        ASSERT_EQ(ops->pFucEncode(encObj.codec, &eargs), 0);
    }
    for (size_t i = 0; i < all.size(); ++i) {
        differ += coded[i] != ReferenceEncode(row.ulaw, all[i]);
    }
    EXPECT_EQ(differ, 0u) << row.name;
    if (row.ulaw != 0) {
        // At -124 the ones' complement gives 123 >> 2 = 30, plus 33 = 63, still segment 1, and the
        // byte 0x70. Plain negation gives 124 >> 2 = 31, plus 33 = 64, which is already segment 2.
        // The second check fails if spandsp's coder ever agrees at these edges.
        for (int edge : {-124, -380, -892, -1916, -3964, -8060, -16252}) {
            EXPECT_EQ(coded[static_cast<size_t>(edge + 32768)], ReferenceUlaw(static_cast<int16_t>(edge))) << edge;
            EXPECT_NE(coded[static_cast<size_t>(edge + 32768)], linear_to_ulaw(edge)) << edge;
        }
    }
    EXPECT_EQ(ops->pDelEnc(encObj.codec), 0);
}

TEST(G711LibEdges, RoomLostFramesArgumentsAndCallerMemory)
{
    CodecLib lib(CODEC_LIB, "G711");
    ASSERT_NE(lib.ops(), nullptr);
    const AcmCodecOps *ops = lib.ops();
    EXPECT_NE(ops->pGetDefaultParam(nullptr), 0);
    AcmCodecInfo defaults = lib.Params([](AcmCodecInfo &) {});
    EXPECT_EQ(defaults.ulULaw, 1u);
    EXPECT_EQ(defaults.usSamplingFreq, 8000u);

    // Created through the caller's allocator and released through its free.
    static int allocs;
    static int frees;
    allocs = frees = 0;
    // The table takes plain function pointers, so these lambdas may not capture; the counters are
    // static for that reason, and are zeroed above because statics outlive a repeated run.
    auto alloc = [](size_t size, const char *, uint32_t) -> void * { ++allocs; return std::malloc(size); };
    auto release = [](void *p, const char *, uint32_t) { ++frees; std::free(p); };
    Object obj;
    ASSERT_EQ(ops->pCreateDecEx(&obj, alloc, release), 0);
    EXPECT_EQ(allocs, 1);

    uint8_t in[200];
    std::memset(in, 0xD5, sizeof(in));
    int16_t out[200];
    // room goes in as ulSamples, and samples is what ulSamples must hold on return. A lost frame
    // succeeds with 0 samples, so ok alone does not mean that there is output.
    struct Case {
        uint32_t room;
        uint32_t bytes;
        uint32_t lost;
        bool ok;
        uint32_t samples;
    };
    const Case cases[] = {
        {80, 80, 0, true, 80},    // one frame
        {80, 81, 0, false, 0},    // more than the room: refused, nothing written
        {0, 200, 0, true, 200},   // no room stated: the codec's own bound holds
        {80, 80, 1, true, 0},     // lost: no concealment of its own
    };
    for (const Case &c : cases) {
        // Refilled for each case so that output from the one before can't pass for an untouched
        // buffer; two 0x7F bytes read as the sample 0x7F7F.
        std::memset(out, 0x7F, sizeof(out));
        AcmDecArgs args{};
        args.psOut = out;
        args.ulSamples = c.room;
        args.pucIn = in;
        args.ulInBytes = c.bytes;
        int32_t ret = ops->pFucDecode(obj.codec, &args, c.lost);
        EXPECT_EQ(ret == 0, c.ok) << c.bytes;
        EXPECT_EQ(args.ulSamples, c.samples) << c.bytes;
        if (!c.ok || c.samples == 0) {
            EXPECT_EQ(out[0], 0x7F7F) << "written although refused";
        }
    }
    // ulSamples stays 0 in this call, so the codec's default room applies and 1153 bytes must
    // exceed it. The output array is just as long, so even an accepted packet would stay inside
    // it.
    uint8_t bigIn[1153] = {};
    int16_t bigOut[1153];
    AcmDecArgs args{};
    args.psOut = bigOut;
    args.pucIn = bigIn;
    args.ulInBytes = sizeof(bigIn);
    EXPECT_NE(ops->pFucDecode(obj.codec, &args, 0), 0);
    EXPECT_NE(ops->pFucDecode(nullptr, &args, 0), 0);
    EXPECT_NE(ops->pFuncDecCtrl(obj.codec, 7, &defaults), 0);
    AcmCodecInfo bad = defaults;
    // SetParams turns down a law above 1 before it stores the record, so the state read back below
    // still shows mu-law from the defaults.
    bad.ulULaw = 2;
    EXPECT_NE(ops->pFuncDecCtrl(obj.codec, ACM_CODEC_CTRL_SET_PARAM, &bad), 0);
    AcmCodecInfo got{};
    EXPECT_EQ(ops->pFuncDecCtrl(obj.codec, ACM_CODEC_CTRL_GET_STATE, &got), 0);
    EXPECT_EQ(got.ulULaw, 1u);
    EXPECT_EQ(ops->pDelDec(obj.codec), 0);
    // Exactly one release matches the one allocation, and none of the refused calls before it may
    // have freed the state.
    EXPECT_EQ(frees, 1);
    EXPECT_NE(ops->pDelDec(nullptr), 0);
}

}  // namespace
