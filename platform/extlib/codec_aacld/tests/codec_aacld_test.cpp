// The AAC-LD library through its operation table: decoding of access units built by hand (a
// silent single-channel element), the parameter, status and lost-frame paths and a table of
// malformed input; the encoder's parameters, its payloads in both packet modes read back by the
// decoder side unit by unit, the configuration in band as the packet-mode word asks, and its
// memory from the caller's allocator.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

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

int g_allocs;

void *CountedAlloc(size_t n, const char *, uint32_t)
{
    ++g_allocs;
    return std::malloc(n);
}

void CountedFree(void *p, const char *, uint32_t)
{
    --g_allocs;
    std::free(p);
}

class AacldEncoderLib : public AacldLib {
protected:
    void *MakeEnc(int rate, uint32_t channels, uint32_t frame, uint32_t pktMode, uint32_t frames,
                  int32_t bitrate = 64000)
    {
        Object obj;
        EXPECT_EQ(lib.ops()->pCreateEncEx(&obj, CountedAlloc, CountedFree), 0);
        AcmCodecInfo info = lib.Params([&](AcmCodecInfo &p) {
            p.usSamplingFreq = static_cast<uint16_t>(rate);
            p.ulChannels = channels;
            p.ulEncFrameLen = frame;
            p.lEncBitrate = bitrate;
            p.ulPktMode = pktMode;
            p.ulEncFramesPerPkt = frames;
        });
        EXPECT_EQ(lib.ops()->pFuncEncCtrl(obj.codec, ACM_CODEC_CTRL_SET_PARAM, &info), 0);
        return obj.codec;
    }
    void *MakeDec(int rate, uint32_t channels, uint32_t frame, uint32_t pktMode, uint32_t frames)
    {
        void *dec = Make(rate, channels, frame);
        AcmCodecInfo info{};
        EXPECT_EQ(lib.ops()->pFuncDecCtrl(dec, ACM_CODEC_CTRL_GET_STATE, &info), 0);
        info.ulPktMode = pktMode;
        info.ulDecFramesPerPkt = frames;
        EXPECT_EQ(lib.ops()->pFuncDecCtrl(dec, ACM_CODEC_CTRL_SET_PARAM, &info), 0);
        return dec;
    }
    // One frame of a tone, channels one after another.
    std::vector<int16_t> Frame(uint32_t frame, uint32_t channels)
    {
        std::vector<int16_t> pcm(frame * channels);
        for (uint32_t c = 0; c < channels; ++c) {
            for (uint32_t i = 0; i < frame; ++i) {
                pcm[c * frame + i] = static_cast<int16_t>(9000.0 * std::sin(0.07 * (c + 1) * (t_ + i)));
            }
        }
        t_ += frame;
        return pcm;
    }
    uint32_t Encode(void *enc, const std::vector<int16_t> &pcm, std::vector<uint8_t> *out)
    {
        out->assign(2000, 0);
        AcmEncArgs args{};
        args.psIn = pcm.data();
        args.ulInSamples = static_cast<uint32_t>(pcm.size());
        args.pucOut = out->data();
        EXPECT_EQ(lib.ops()->pFucEncode(enc, &args), 0);
        out->resize(args.ulOutBytes);
        return args.ulOutBytes;
    }
    uint64_t t_ = 0;
};

TEST_F(AacldEncoderLib, ParametersFollowTheRecord)
{
    struct Row {
        int rate;
        uint32_t channels, frame, pktMode, frames;
        int32_t bitrate;
        bool ok;
    };
    const Row rows[] = {
        {48000, 1, 480, 3, 2, 64000, true},   {32000, 2, 512, 0, 1, 96000, true},
        {48000, 1, 512, 3, 8, 128000, true},  {44100, 1, 480, 3, 1, 64000, false},
        {48000, 3, 480, 3, 1, 64000, false},  {48000, 1, 1024, 3, 1, 64000, false},
        {48000, 1, 480, 3, 1, 0, false},      {48000, 1, 480, 6, 1, 64000, false},
        {48000, 1, 480, 3, 9, 64000, false},  {48000, 1, 480, 1, 2, 64000, false},  // raw units one a packet
    };
    for (const Row &row : rows) {
        g_allocs = 0;
        Object obj;
        ASSERT_EQ(lib.ops()->pCreateEncEx(&obj, CountedAlloc, CountedFree), 0);
        EXPECT_EQ(g_allocs, 1);
        AcmCodecInfo info = lib.Params([&](AcmCodecInfo &p) {
            p.usSamplingFreq = static_cast<uint16_t>(row.rate);
            p.ulChannels = row.channels;
            p.ulEncFrameLen = row.frame;
            p.lEncBitrate = row.bitrate;
            p.ulPktMode = row.pktMode;
            p.ulEncFramesPerPkt = row.frames;
        });
        EXPECT_EQ(lib.ops()->pFuncEncCtrl(obj.codec, ACM_CODEC_CTRL_SET_PARAM, &info) == 0, row.ok) << row.rate;
        AcmCodecInfo got{};
        ASSERT_EQ(lib.ops()->pFuncEncCtrl(obj.codec, ACM_CODEC_CTRL_GET_STATE, &got), 0);
        EXPECT_EQ(got.ulEncFrameLen, row.ok ? row.frame : 480u);
        EXPECT_EQ(got.ulChannels, row.ok ? row.channels : 1u);
        EXPECT_EQ(lib.ops()->pDelEnc(obj.codec), 0);
        EXPECT_EQ(g_allocs, 0) << "the state goes back to the caller's allocator";
    }
    // A frame of another size than the encoder's is refused.
    void *enc = MakeEnc(48000, 1, 480, 0, 1);
    std::vector<int16_t> shortFrame(479);
    AcmEncArgs args{};
    std::vector<uint8_t> out(2000);
    args.psIn = shortFrame.data();
    args.ulInSamples = 479;
    args.pucOut = out.data();
    EXPECT_NE(lib.ops()->pFucEncode(enc, &args), 0);
    EXPECT_EQ(args.ulOutBytes, 0u);
    // Nor is a room too small for any payload.
    const std::vector<int16_t> pcm = Frame(480, 1);
    args.psIn = pcm.data();
    args.ulInSamples = 480;
    args.ulOutBytes = 20;
    EXPECT_NE(lib.ops()->pFucEncode(enc, &args), 0);
    EXPECT_EQ(args.ulOutBytes, 0u);
    EXPECT_EQ(lib.ops()->pDelEnc(enc), 0);
}

// Packet mode 3 with two units: the first call reports nothing, the second the payload, which
// the decoder side hands out unit by unit, the packet used up with the second; a lost packet
// is as many muted frames. The configuration rides in band on the first packet and whenever the
// packet-mode word is 0.
TEST_F(AacldEncoderLib, LatmPayloadsReadBackUnitByUnit)
{
    for (uint32_t channels : {1u, 2u}) {
        const uint32_t frame = 512;
        void *enc = MakeEnc(48000, channels, frame, 3, 2, 64000 * static_cast<int32_t>(channels));
        void *dec = MakeDec(48000, channels, frame, 3, 2);
        std::vector<int16_t> out(frame * channels, 0x7F7F);
        std::vector<std::vector<int16_t>> sent(channels), got(channels);
        size_t decoded = 0;
        for (int packet = 0; packet < 6; ++packet) {
            if (packet == 4) {
                AcmCodecInfo info{};
                ASSERT_EQ(lib.ops()->pFuncEncCtrl(enc, ACM_CODEC_CTRL_GET_STATE, &info), 0);
                info.ulPktModeWord = 0;
                ASSERT_EQ(lib.ops()->pFuncEncCtrl(enc, ACM_CODEC_CTRL_SET_STATE, &info), 0);
            }
            std::vector<uint8_t> payload;
            for (int unit = 0; unit < 2; ++unit) {
                const std::vector<int16_t> pcm = Frame(frame, channels);
                for (uint32_t c = 0; c < channels; ++c) {
                    sent[c].insert(sent[c].end(), pcm.begin() + c * frame, pcm.begin() + (c + 1) * frame);
                }
                if (unit == 0) {
                    EXPECT_EQ(Encode(enc, pcm, &payload), 0u);
                } else {
                    ASSERT_GT(Encode(enc, pcm, &payload), 0u);
                }
            }
            // useSameStreamMux: 0 on the first packet and when asked for, else 1.
            EXPECT_EQ((payload[0] & 0x80) == 0, packet == 0 || packet >= 4) << packet;
            for (uint32_t unit = 0; unit < 2; ++unit) {
                AcmDecArgs args{};
                args.psOut = out.data();
                args.ulSamples = frame;
                args.pucIn = payload.data();
                args.ulInBytes = static_cast<uint32_t>(payload.size());
                ASSERT_EQ(lib.ops()->pFucDecode(dec, &args, 0), 0) << packet << "/" << unit;
                EXPECT_EQ(args.ulSamples, frame);
                EXPECT_EQ(args.ulConsumed, unit == 1 ? 1u : 0u);
                for (uint32_t c = 0; c < channels; ++c) {
                    EXPECT_EQ(args.aulChnSamples[c], frame);
                    got[c].insert(got[c].end(), args.apsChnData[c], args.apsChnData[c] + frame);
                    // The caller's output holds the same planes, one after another.
                    EXPECT_EQ(std::memcmp(out.data() + c * frame, args.apsChnData[c], frame * sizeof(int16_t)), 0);
                }
                ++decoded;
            }
        }
        EXPECT_EQ(decoded, 12u);
        // Each channel's own tone comes back on its own plane, one frame late.
        for (uint32_t c = 0; c < channels; ++c) {
            double sig = 0, err = 0;
            for (size_t i = frame; i + frame < got[c].size(); ++i) {
                const double d = static_cast<double>(got[c][i + frame]) - sent[c][i];
                sig += static_cast<double>(sent[c][i]) * sent[c][i];
                err += d * d;
            }
            EXPECT_GT(10.0 * std::log10(sig / err), 20.0) << "channel " << c;
        }
        for (uint32_t unit = 0; unit < 2; ++unit) {
            AcmDecArgs lost{};
            lost.psOut = out.data();
            ASSERT_EQ(lib.ops()->pFucDecode(dec, &lost, 1), 0);
            EXPECT_EQ(lost.ulSamples, frame);
            EXPECT_EQ(lost.ulConsumed, unit == 1 ? 1u : 0u);
            EXPECT_EQ(out[frame - 1], 0);
        }
        EXPECT_EQ(lib.ops()->pDelEnc(enc), 0);
        EXPECT_EQ(lib.ops()->pDelDec(dec), 0);
    }
}

// A configuration in band that changes the frame length: the packet is refused while the
// caller expects the old length (its output holds no more), nothing is written past it, and the
// decoder's state shows the new length; set up for it, the packet decodes.
TEST_F(AacldEncoderLib, AFrameLengthChangedInBandWaitsForTheCaller)
{
    void *enc = MakeEnc(48000, 1, 512, 3, 1);
    void *dec = MakeDec(48000, 1, 480, 3, 1);
    std::vector<uint8_t> payload;
    ASSERT_GT(Encode(enc, Frame(512, 1), &payload), 0u);
    std::vector<int16_t> out(480 + 64, 0x7F7F);
    AcmDecArgs args{};
    args.psOut = out.data();
    args.ulSamples = 480;
    args.pucIn = payload.data();
    args.ulInBytes = static_cast<uint32_t>(payload.size());
    EXPECT_NE(lib.ops()->pFucDecode(dec, &args, 0), 0);
    EXPECT_EQ(args.ulSamples, 0u);
    for (size_t j = 480; j < out.size(); ++j) {
        ASSERT_EQ(out[j], 0x7F7F) << "written past the frame";
    }
    AcmCodecInfo info{};
    ASSERT_EQ(lib.ops()->pFuncDecCtrl(dec, ACM_CODEC_CTRL_GET_STATE, &info), 0);
    EXPECT_EQ(info.ulDecFrameLen, 512u);
    ASSERT_EQ(lib.ops()->pFuncDecCtrl(dec, ACM_CODEC_CTRL_SET_PARAM, &info), 0);
    out.assign(512, 0);
    args = AcmDecArgs{};
    args.psOut = out.data();
    args.ulSamples = 512;
    args.pucIn = payload.data();
    args.ulInBytes = static_cast<uint32_t>(payload.size());
    EXPECT_EQ(lib.ops()->pFucDecode(dec, &args, 0), 0);
    EXPECT_EQ(args.ulSamples, 512u);
    EXPECT_EQ(lib.ops()->pDelEnc(enc), 0);
    EXPECT_EQ(lib.ops()->pDelDec(dec), 0);
}

// The other packet modes carry one raw access unit, read as it is.
TEST_F(AacldEncoderLib, RawUnitsDecodeOneAPacket)
{
    void *enc = MakeEnc(32000, 1, 512, 1, 1, 48000);
    // A frame count set up beside a raw packet mode: a packet still holds the one unit.
    void *dec = MakeDec(32000, 1, 512, 1, 2);
    std::vector<int16_t> out(512);
    for (int packet = 0; packet < 4; ++packet) {
        std::vector<uint8_t> payload;
        ASSERT_GT(Encode(enc, Frame(512, 1), &payload), 0u);
        AcmDecArgs args{};
        args.psOut = out.data();
        args.pucIn = payload.data();
        args.ulInBytes = static_cast<uint32_t>(payload.size());
        ASSERT_EQ(lib.ops()->pFucDecode(dec, &args, 0), 0);
        EXPECT_EQ(args.ulConsumed, 1u);
        EXPECT_EQ(args.ulSamples, 512u);
    }
    AcmDecArgs lost{};
    lost.psOut = out.data();
    ASSERT_EQ(lib.ops()->pFucDecode(dec, &lost, 1), 0);
    EXPECT_EQ(lost.ulConsumed, 1u) << "a lost raw packet is one frame";
    EXPECT_EQ(lib.ops()->pDelEnc(enc), 0);
    EXPECT_EQ(lib.ops()->pDelDec(dec), 0);
}

// A broken LATM payload is refused and the decoder takes the next good one.
TEST_F(AacldEncoderLib, BrokenLatmPayloadsAreRefused)
{
    void *enc = MakeEnc(48000, 1, 480, 3, 2);
    void *dec = MakeDec(48000, 1, 480, 3, 2);
    std::vector<uint8_t> good;
    (void)Encode(enc, Frame(480, 1), &good);
    ASSERT_GT(Encode(enc, Frame(480, 1), &good), 0u);
    std::vector<int16_t> out(480 + 64, 0x7F7F);
    std::mt19937 rng(9);
    std::vector<std::vector<uint8_t>> broken = {std::vector<uint8_t>(good.begin(), good.begin() + 5), {0x00}};
    for (int i = 0; i < 32; ++i) {
        std::vector<uint8_t> junk = good;
        junk[rng() % junk.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        junk.resize(1 + rng() % junk.size());
        broken.push_back(junk);
    }
    size_t refused = 0;
    for (const auto &p : broken) {
        for (int unit = 0; unit < 2; ++unit) {
            AcmDecArgs args{};
            args.psOut = out.data();
            args.ulSamples = 480;
            args.pucIn = p.data();
            args.ulInBytes = static_cast<uint32_t>(p.size());
            const int32_t ret = lib.ops()->pFucDecode(dec, &args, 0);
            if (ret != 0) {
                ++refused;
                EXPECT_EQ(args.ulSamples, 0u);
                break;
            }
            if (args.ulConsumed != 0) {
                break;
            }
        }
        for (size_t j = 480; j < out.size(); ++j) {
            ASSERT_EQ(out[j], 0x7F7F) << "written past the frame";
        }
    }
    EXPECT_GE(refused, 2u);
    for (int unit = 0; unit < 2; ++unit) {
        AcmDecArgs args{};
        args.psOut = out.data();
        args.pucIn = good.data();
        args.ulInBytes = static_cast<uint32_t>(good.size());
        ASSERT_EQ(lib.ops()->pFucDecode(dec, &args, 0), 0);
        EXPECT_EQ(args.ulConsumed, unit == 1 ? 1u : 0u);
    }
    EXPECT_EQ(lib.ops()->pDelEnc(enc), 0);
    EXPECT_EQ(lib.ops()->pDelDec(dec), 0);
}

}  // namespace
