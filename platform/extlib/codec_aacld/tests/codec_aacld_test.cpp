// The AAC-LD library: no LD encoder exists here, so decoding is shown on access units built by
// hand (a silent single-channel element), on the parameter, status and lost-frame paths and on a
// table of malformed input; encoder creation fails and leaves nothing allocated.
#include <gtest/gtest.h>

#include <random>

#include "codec_test_lib.h"
#include "vyra_test_paths.h"

namespace {

using codec_test::CodecLib;
using codec_test::Object;

// One silent access unit per channel element: global gain, long window, no bands, no pulse,
// TNS or gain control (22 bits).
const uint8_t kSilentMono[3] = {0x64, 0x00, 0x00};

class AacldLib : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(lib.ops(), nullptr); }
    void *Make(int rate, uint32_t channels, uint32_t frame)
    {
        Object obj;
        EXPECT_EQ(lib.ops()->pCreateDecEx(&obj, [](size_t n, const char *, uint32_t) { return std::malloc(n); },
                                          [](void *p, const char *, uint32_t) { std::free(p); }),
                  0);
        AcmCodecInfo info = lib.Params([&](AcmCodecInfo &p) {
            p.usSamplingFreq = static_cast<uint16_t>(rate);
            p.ulChannels = channels;
            p.ulDecFrameLen = frame;
        });
        EXPECT_EQ(lib.ops()->pFuncDecCtrl(obj.codec, ACM_CODEC_CTRL_SET_PARAM, &info), 0);
        return obj.codec;
    }
    CodecLib lib{CODEC_LIB, "AACLD"};
};

TEST_F(AacldLib, ParametersAndStatusFollowTheRecord)
{
    struct Row {
        int rate;
        uint32_t channels;
        uint32_t frame;
        uint32_t pktMode;
        bool ok;
    };
    const Row rows[] = {
        {48000, 1, 480, 0, true}, {32000, 2, 512, 5, true}, {48000, 3, 512, 1, true},
        {44100, 1, 480, 0, false}, {48000, 1, 1024, 0, false}, {48000, 4, 480, 0, false}, {48000, 1, 480, 6, false},
    };
    for (const Row &row : rows) {
        Object obj;
        ASSERT_EQ(lib.ops()->pCreateDec(&obj), 0);
        AcmCodecInfo info = lib.Params([&](AcmCodecInfo &p) {
            p.usSamplingFreq = static_cast<uint16_t>(row.rate);
            p.ulChannels = row.channels;
            p.ulDecFrameLen = row.frame;
            p.ulPktMode = row.pktMode;
            p.ulDecFramesPerPkt = 2;
        });
        EXPECT_EQ(lib.ops()->pFuncDecCtrl(obj.codec, ACM_CODEC_CTRL_SET_PARAM, &info) == 0, row.ok) << row.rate;
        AcmCodecInfo got{};
        ASSERT_EQ(lib.ops()->pFuncDecCtrl(obj.codec, ACM_CODEC_CTRL_GET_STATE, &got), 0);
        if (row.ok) {
            EXPECT_EQ(got.usSamplingFreq, row.rate);
            EXPECT_EQ(got.ulDecFrameLen, row.frame);
            EXPECT_EQ(got.ulChannels, row.channels);
            EXPECT_EQ(got.ulDecFramesPerPkt, 2u);
        } else {
            EXPECT_EQ(got.usSamplingFreq, 48000);
            EXPECT_EQ(got.ulDecFrameLen, 480u);
        }
        EXPECT_EQ(lib.ops()->pDelDec(obj.codec), 0);
    }
}

TEST_F(AacldLib, SilentUnitsDecodeAndLostFramesAreMuted)
{
    for (uint32_t frame : {480u, 512u}) {
        void *dec = Make(48000, 1, frame);
        std::vector<int16_t> out(frame, 0x7F7F);
        AcmDecArgs args{};
        args.psOut = out.data();
        args.ulSamples = frame;
        args.pucIn = kSilentMono;
        args.ulInBytes = sizeof(kSilentMono);
        ASSERT_EQ(lib.ops()->pFucDecode(dec, &args, 0), 0) << frame;
        EXPECT_EQ(args.ulSamples, frame);
        EXPECT_EQ(args.ulConsumed, 1u);
        EXPECT_EQ(args.aulChnSamples[0], frame);
        ASSERT_NE(args.apsChnData[0], nullptr);
        for (uint32_t i = 0; i < frame; ++i) {
            ASSERT_EQ(out[i], 0) << i;
            ASSERT_EQ(args.apsChnData[0][i], 0) << i;
        }
        // A frame length the decoder was not set for is refused.
        AcmDecArgs wrong = args;
        wrong.ulSamples = frame == 480 ? 512 : 480;
        EXPECT_NE(lib.ops()->pFucDecode(dec, &wrong, 0), 0);
        // Lost: a muted frame, the concealment being the manager's.
        AcmDecArgs lost{};
        std::fill(out.begin(), out.end(), 0x7F7F);
        lost.psOut = out.data();
        ASSERT_EQ(lib.ops()->pFucDecode(dec, &lost, 1), 0);
        EXPECT_EQ(lost.ulSamples, frame);
        EXPECT_EQ(out[frame - 1], 0);
        EXPECT_EQ(lib.ops()->pDelDec(dec), 0);
    }
}

TEST_F(AacldLib, MalformedInputIsRefusedAndTheDecoderGoesOn)
{
    void *dec = Make(48000, 1, 480);
    std::mt19937 rng(171);
    std::vector<std::vector<uint8_t>> inputs = {
        {},                       // empty
        {0x64},                   // cut short
        {0xFF, 0xFF, 0xFF, 0xFF}, // reserved bit and a window sequence LD does not have
        std::vector<uint8_t>(8193, 0x00), // longer than any access unit
    };
    for (int i = 0; i < 64; ++i) {
        std::vector<uint8_t> junk(1 + rng() % 700);
        for (uint8_t &b : junk) {
            b = static_cast<uint8_t>(rng());
        }
        inputs.push_back(junk);
    }
    std::vector<int16_t> out(480 + 64, 0x7F7F);
    size_t refused = 0;
    for (const auto &in : inputs) {
        AcmDecArgs args{};
        args.psOut = out.data();
        args.ulSamples = 480;
        args.pucIn = in.empty() ? nullptr : in.data();
        args.ulInBytes = static_cast<uint32_t>(in.size());
        int32_t ret = lib.ops()->pFucDecode(dec, &args, 0);
        if (ret != 0) {
            ++refused;
            EXPECT_EQ(args.ulSamples, 0u);
        } else {
            EXPECT_EQ(args.ulSamples, 480u);
        }
        for (size_t j = 480; j < out.size(); ++j) {
            ASSERT_EQ(out[j], 0x7F7F) << "written past the frame";
        }
    }
    EXPECT_GE(refused, 4u);
    // The decoder still decodes a good unit afterwards.
    AcmDecArgs args{};
    args.psOut = out.data();
    args.pucIn = kSilentMono;
    args.ulInBytes = sizeof(kSilentMono);
    EXPECT_EQ(lib.ops()->pFucDecode(dec, &args, 0), 0);
    EXPECT_EQ(lib.ops()->pDelDec(dec), 0);
}

TEST_F(AacldLib, EncoderCreationFailsAndAllocatesNothing)
{
    static int allocs;
    allocs = 0;
    Object obj;
    EXPECT_NE(lib.ops()->pCreateEnc(&obj), 0);
    EXPECT_EQ(obj.codec, nullptr);
    EXPECT_NE(lib.ops()->pCreateEncEx(&obj, [](size_t n, const char *, uint32_t) { ++allocs; return std::malloc(n); },
                                      [](void *p, const char *, uint32_t) { std::free(p); }),
              0);
    EXPECT_EQ(allocs, 0);
    EXPECT_EQ(obj.codec, nullptr);
}

}  // namespace
