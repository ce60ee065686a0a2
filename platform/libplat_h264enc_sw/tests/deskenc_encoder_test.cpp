// The desktop encoder against libavcodec: every picture it codes decodes to exactly its own
// reconstruction (any drift between the two would grow from picture to picture), in every shape,
// slice count and kind of content; a still screen grows finer and then costs next to nothing; the
// rate follows the target; a requested IDR keeps to its budget; on fades it is as sharp as x264's
// fastest settings at the same rate.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <gtest/gtest.h>

#include "deskenc/encoder.h"
#include "deskenc/mb_coder.h"
#include "deskenc_camera_scene.h"
#include "deskenc_fade_scene.h"
#include "openh264_read.h"

namespace desk_test {

// Pictures drawn at test time: a desktop (text, a window that moves, a band that scrolls, a
// noisy photo in a corner) or camera-like content (a moving gradient with noise).
class Scene {
public:
    Scene(int w, int h, bool camera) : m_w(w), m_h(h), m_camera(camera), m_page(static_cast<size_t>(w) * h * 2)
    {
        uint32_t seed = 12345;
        for (int y = 0; y < h * 2; ++y) {
            for (int x = 0; x < w; ++x) {
                seed = seed * 1103515245u + 12345u;
                const bool ink = (y % 12) > 2 && (y % 12) < 9 && ((x / 6 + y / 12) % 5) != 0 && ((seed >> 16) & 3) == 0;
                m_page[static_cast<size_t>(y) * w + x] = ink ? 30 : 230;
            }
        }
    }
    void Draw(int n, std::vector<uint8_t> &pic) const
    {
        pic.assign(static_cast<size_t>(m_w) * m_h * 3 / 2, 128);
        uint8_t *yp = pic.data();
        uint8_t *u = yp + static_cast<size_t>(m_w) * m_h, *v = u + static_cast<size_t>(m_w) * m_h / 4;
        uint32_t seed = static_cast<uint32_t>(n) * 2654435761u + 7;
        if (m_camera) {
            for (int y = 0; y < m_h; ++y) {
                for (int x = 0; x < m_w; ++x) {
                    seed = seed * 1103515245u + 12345u;
                    yp[y * m_w + x] = static_cast<uint8_t>((x * 2 + y + n * 5) % 220 + (seed >> 27));
                }
            }
            for (int y = 0; y < m_h / 2; ++y) {
                for (int x = 0; x < m_w / 2; ++x) {
                    u[y * (m_w / 2) + x] = static_cast<uint8_t>(100 + (x + n) % 60);
                    v[y * (m_w / 2) + x] = static_cast<uint8_t>(160 - (y + n) % 50);
                }
            }
            return;
        }
        const int band = m_h * 2 / 3;
        for (int y = 0; y < m_h; ++y) {
            const int src = y < band ? y : y + (n * 4) % m_h;
            std::memcpy(yp + static_cast<size_t>(y) * m_w, &m_page[static_cast<size_t>(src) * m_w], static_cast<size_t>(m_w));
        }
        const int wx = (n * 7) % (m_w / 2), wy = (n * 3) % (band / 2), ww = m_w / 3, wh = band / 2;
        for (int y = wy; y < wy + wh && y < m_h; ++y) {
            std::memset(yp + static_cast<size_t>(y) * m_w + wx, y < wy + 10 ? 90 : 200, static_cast<size_t>(ww));
        }
        for (int y = wy / 2; y < (wy + 10) / 2; ++y) {
            std::memset(u + static_cast<size_t>(y) * (m_w / 2) + wx / 2, 170, static_cast<size_t>(ww / 2));
            std::memset(v + static_cast<size_t>(y) * (m_w / 2) + wx / 2, 90, static_cast<size_t>(ww / 2));
        }
        // A photo: noise that changes in every picture, so some blocks need intra or residual.
        for (int y = m_h - 24; y < m_h; ++y) {
            for (int x = m_w - 40; x < m_w; ++x) {
                seed = seed * 1103515245u + 12345u;
                yp[y * m_w + x] = static_cast<uint8_t>(seed >> 24);
            }
        }
    }
private:
    int m_w, m_h;
    bool m_camera;
    std::vector<uint8_t> m_page;
};

// libavcodec fed one access unit at a time.
class Decoder {
public:
    Decoder()
    {
        const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        m_ctx = avcodec_alloc_context3(codec);
        m_ctx->thread_count = 1;
        m_ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
        EXPECT_EQ(avcodec_open2(m_ctx, codec, nullptr), 0);
        m_pkt = av_packet_alloc();
        m_frame = av_frame_alloc();
    }
    ~Decoder()
    {
        av_frame_free(&m_frame);
        av_packet_free(&m_pkt);
        avcodec_free_context(&m_ctx);
    }
    // The decoded picture of one access unit, or null.
    const AVFrame *Decode(const std::vector<uint8_t> &au)
    {
        std::vector<uint8_t> data(au);
        data.resize(au.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        m_pkt->data = data.data();
        m_pkt->size = static_cast<int>(au.size());
        if (avcodec_send_packet(m_ctx, m_pkt) != 0) {
            return nullptr;
        }
        return avcodec_receive_frame(m_ctx, m_frame) == 0 ? m_frame : nullptr;
    }

private:
    AVCodecContext *m_ctx = nullptr;
    AVPacket *m_pkt = nullptr;
    AVFrame *m_frame = nullptr;
};

// Samples where the decoded picture differs from the encoder's reconstruction.
long Mismatches(const AVFrame *f, const deskenc::Encoder &enc, int w, int h)
{
    long bad = 0;
    for (int p = 0; p < 3; ++p) {
        int stride = 0;
        const uint8_t *rec = enc.ReconstructedPlane(p, &stride);
        const int pw = p == 0 ? w : w / 2, ph = p == 0 ? h : h / 2;
        for (int y = 0; y < ph; ++y) {
            bad += std::memcmp(f->data[p] + static_cast<ptrdiff_t>(y) * f->linesize[p], rec + static_cast<ptrdiff_t>(y) * stride,
                               static_cast<size_t>(pw)) != 0;
        }
    }
    return bad;
}

double LumaPsnr(const AVFrame *f, const std::vector<uint8_t> &src, int w, int h)
{
    return LumaPsnrOf(f->data[0], f->linesize[0], src.data(), w, h);
}

deskenc::Config ConfigOf(int w, int h, uint32_t kbps, int threads, int profile = 66)
{
    deskenc::Config c;
    c.width = w;
    c.height = h;
    c.profileIdc = profile;
    c.frameRate = 30.0;
    c.bitRate = kbps * 1000u;
    c.maxBitRate = kbps * 1000u;
    c.minQp = 10;
    c.maxQp = 51;
    c.threads = threads;
    return c;
}

struct Case {
    int w, h;
    uint32_t kbps;
    int threads;
    bool camera;
    int profile;
};

class DeskEncoderDecodes : public ::testing::TestWithParam<Case> {};

TEST_P(DeskEncoderDecodes, EveryPictureDecodesToTheEncodersReconstruction)
{
    const Case k = GetParam();
    deskenc::Encoder enc;
    ASSERT_TRUE(enc.Open(ConfigOf(k.w, k.h, k.kbps, k.threads, k.profile)));
    Scene scene(k.w, k.h, k.camera);
    Decoder dec;
    std::vector<uint8_t> pic;
    deskenc::Output out;
    for (int n = 0; n < 14; ++n) {
        scene.Draw(n, pic);
        // A requested IDR at a fixed step in the middle of the stream.
        const bool idr = n == 9;
        ASSERT_TRUE(enc.Encode(PictureOf(pic, k.w, k.h), idr, idr ? 12 : 0, 0, out)) << n;
        EXPECT_EQ(out.idr, n == 0 || idr) << n;
        const AVFrame *f = dec.Decode(out.bytes);
        ASSERT_NE(f, nullptr) << "picture " << n;
        ASSERT_EQ(f->width, k.w);
        ASSERT_EQ(f->height, k.h);
        EXPECT_EQ(Mismatches(f, enc, k.w, k.h), 0) << "picture " << n;
        EXPECT_GT(LumaPsnr(f, pic, k.w, k.h), 24.0) << "picture " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, DeskEncoderDecodes,
                         ::testing::Values(Case{320, 240, 800, 1, false, 66}, Case{352, 200, 1500, 3, false, 100},
                                           Case{176, 144, 300, 2, true, 77}, Case{64, 48, 2000, 1, true, 66},
                                           Case{640, 368, 2500, 4, false, 66}, Case{256, 130, 3000, 1, false, 66}));

TEST(DeskEncoder, AStillScreenGrowsFinerThenCostsNextToNothing)
{
    const int w = 320, h = 240;
    deskenc::Encoder enc;
    ASSERT_TRUE(enc.Open(ConfigOf(w, h, 400, 1)));
    Scene scene(w, h, false);
    Decoder dec;
    std::vector<uint8_t> pic;
    scene.Draw(3, pic); // drawn once: every picture the same
    deskenc::Output out;
    double first = 0, last = 0;
    size_t lastBytes = 0;
    for (int n = 0; n < 90; ++n) {
        ASSERT_TRUE(enc.Encode(PictureOf(pic, w, h), false, 0, 0, out));
        const AVFrame *f = dec.Decode(out.bytes);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(Mismatches(f, enc, w, h), 0) << n;
        const double psnr = LumaPsnr(f, pic, w, h);
        if (n == 0) {
            first = psnr;
        }
        last = psnr;
        lastBytes = out.bytes.size();
    }
    EXPECT_GT(last, first + 3.0);
    EXPECT_GT(last, 45.0);
    EXPECT_LT(lastBytes, 40u) << "a settled still picture is a slice of skips";
}

// Every macroblock one of whose samples changed in any plane counts as changed, and no other (a
// chroma row's sixteen samples span two macroblocks, of which one may have changed and the other
// not), at a size whose last column and row of macroblocks lie partly outside the picture, on one
// slice and on two.
TEST(DeskEncoder, EverySampleThatChangedMarksItsMacroblockAndOnlyIt)
{
    const int w = 72, h = 40, mbw = 5, mbh = 3;
    const size_t luma = static_cast<size_t>(w) * h;
    std::vector<uint8_t> base(luma * 3 / 2);
    for (size_t i = 0; i < base.size(); ++i) {
        base[i] = static_cast<uint8_t>(40 + (i * 7) % 150);
    }
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int threads : {1, 2}) {
        deskenc::Encoder enc;
        ASSERT_TRUE(enc.Open(ConfigOf(w, h, 800, threads)));
        deskenc::Output out;
        ASSERT_TRUE(enc.Encode(PictureOf(base, w, h), false, 0, 0, out));
        for (int trial = 0; trial < 300; ++trial) {
            std::vector<uint8_t> pic = base;
            std::vector<bool> marked(static_cast<size_t>(mbw * mbh), false);
            const uint32_t changes = trial == 0 ? 0 : 1 + next(4);
            for (uint32_t k = 0; k < changes; ++k) {
                const uint32_t plane = next(3);
                const int pw = plane == 0 ? w : w / 2, ph = plane == 0 ? h : h / 2, size = plane == 0 ? 16 : 8;
                const int x = static_cast<int>(next(static_cast<uint32_t>(pw))), y = static_cast<int>(next(static_cast<uint32_t>(ph)));
                const size_t at = (plane == 0 ? 0 : luma + (plane - 1) * luma / 4) + static_cast<size_t>(y) * pw + x;
                pic[at] = static_cast<uint8_t>(pic[at] ^ 0x5A);
                marked[static_cast<size_t>((y / size) * mbw + x / size)] = true;
            }
            const uint32_t expected = static_cast<uint32_t>(std::count(marked.begin(), marked.end(), true));
            ASSERT_TRUE(enc.Encode(PictureOf(pic, w, h), false, 0, 0, out));
            ASSERT_EQ(out.changed, expected) << threads << " threads, trial " << trial;
            // Back to the base picture: the same macroblocks changed again.
            ASSERT_TRUE(enc.Encode(PictureOf(base, w, h), false, 0, 0, out));
            ASSERT_EQ(out.changed, expected) << threads << " threads, trial " << trial << ", back";
        }
    }
}

TEST(DeskEncoder, TheRateFollowsTheTarget)
{
    const int w = 640, h = 360;
    for (uint32_t kbps : {300u, 1500u}) {
        deskenc::Encoder enc;
        ASSERT_TRUE(enc.Open(ConfigOf(w, h, kbps, 2)));
        Scene scene(w, h, false);
        std::vector<uint8_t> pic;
        deskenc::Output out;
        size_t bytes = 0;
        const int pictures = 90;
        for (int n = 0; n < pictures; ++n) {
            scene.Draw(n, pic);
            ASSERT_TRUE(enc.Encode(PictureOf(pic, w, h), false, 0, 0, out));
            bytes += out.bytes.size();
        }
        const double rate = static_cast<double>(bytes) * 8.0 * 30.0 / pictures / 1000.0;
        std::printf("target %u kbit/s: %.0f kbit/s\n", kbps, rate);
        EXPECT_GT(rate, kbps * 0.5);
        EXPECT_LT(rate, kbps * 1.3);
    }
}

TEST(DeskEncoder, ARequestedIdrOverItsBudgetIsCodedCoarserToFitIt)
{
    const int w = 320, h = 240;
    deskenc::Encoder enc;
    ASSERT_TRUE(enc.Open(ConfigOf(w, h, 300, 1)));
    Scene scene(w, h, true);
    std::vector<uint8_t> pic;
    deskenc::Output out;
    Decoder dec;
    for (int n = 0; n < 4; ++n) {
        scene.Draw(n, pic);
        ASSERT_TRUE(enc.Encode(PictureOf(pic, w, h), n == 3, n == 3 ? 12 : 0, n == 3 ? 20000 : 0, out));
        const AVFrame *f = dec.Decode(out.bytes);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(Mismatches(f, enc, w, h), 0) << n;
    }
    EXPECT_TRUE(out.idr);
    EXPECT_GT(out.qp, 12);
    std::printf("requested IDR: QP %d, %zu bits for a budget of 20000\n", out.qp, out.bytes.size() * 8);
    EXPECT_LE(out.bytes.size() * 8, 20000u * 5 / 4);
}

// The still-screen refresh opens the encoder again with a new QP range, a change of the screen with
// a new size: each open starts with an IDR picture, and the stream decodes on as before.
TEST(DeskEncoder, OpenedAgainItStartsWithAnIdrPictureAtEitherSize)
{
    struct Step {
        int w, h, maxQp, pictures;
    };
    const Step steps[] = {{320, 240, 51, 4}, {320, 240, 20, 3}, {352, 288, 51, 3}, {320, 240, 51, 2}};
    deskenc::Encoder enc;
    Decoder dec;
    std::vector<uint8_t> pic;
    deskenc::Output out;
    for (const Step &st : steps) {
        deskenc::Config c = ConfigOf(st.w, st.h, 1200, 2);
        c.maxQp = st.maxQp;
        ASSERT_TRUE(enc.Open(c));
        Scene scene(st.w, st.h, false);
        for (int n = 0; n < st.pictures; ++n) {
            scene.Draw(n, pic);
            ASSERT_TRUE(enc.Encode(PictureOf(pic, st.w, st.h), false, 0, 0, out));
            EXPECT_EQ(out.idr, n == 0) << st.w << "x" << st.h << " picture " << n;
            EXPECT_LE(out.qp, st.maxQp);
            const AVFrame *f = dec.Decode(out.bytes);
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(f->width, st.w);
            EXPECT_EQ(Mismatches(f, enc, st.w, st.h), 0) << st.w << "x" << st.h << " picture " << n;
        }
    }
}

struct Coded {
    double psnr = 0; // mean luma PSNR of the decoded pictures
    double kbps = 0;
    double peak = 0; // seconds: the most a link of the stream's target rate held queued
};

// Decodes one stream's access units with libavcodec and scores them against the source, and
// follows the queue a link of the target rate would hold (what the pictures took beyond its share,
// 30 pictures a second).
class Scorer {
public:
    Scorer(int w, int h, uint32_t kbps) : m_w(w), m_h(h), m_rate(kbps * 1000.0) {}
    void Add(const uint8_t *au, size_t size, const std::vector<uint8_t> &src)
    {
        m_bytes += size;
        m_queued = std::max(0.0, m_queued + static_cast<double>(size) * 8.0 - m_rate / 30.0);
        m_peak = std::max(m_peak, m_queued / m_rate);
        const AVFrame *f = m_dec.Decode(std::vector<uint8_t>(au, au + size));
        ASSERT_NE(f, nullptr) << "picture " << m_count;
        m_psnr += LumaPsnr(f, src, m_w, m_h);
        ++m_count;
    }
    Coded Result(double fps) const
    {
        return {m_psnr / m_count, static_cast<double>(m_bytes) * 8.0 * fps / m_count / 1000.0, m_peak};
    }

private:
    int m_w, m_h;
    double m_rate;
    double m_queued = 0, m_peak = 0;
    Decoder m_dec;
    size_t m_bytes = 0;
    double m_psnr = 0;
    int m_count = 0;
};

constexpr int kFadePictures = 40;

// The fade's pictures are drawn once and coded by both encoders.
Coded DeskOnFade(const std::vector<std::vector<uint8_t>> &pictures, int w, int h, uint32_t kbps)
{
    deskenc::Encoder enc;
    EXPECT_TRUE(enc.Open(ConfigOf(w, h, kbps, 1)));
    Scorer score(w, h, kbps);
    deskenc::Output out;
    for (const std::vector<uint8_t> &pic : pictures) {
        EXPECT_TRUE(enc.Encode(PictureOf(pic, w, h), false, 0, 0, out));
        score.Add(out.bytes.data(), out.bytes.size(), pic);
    }
    return score.Result(30.0);
}

// x264's fastest settings at the same rate, buffer and lowest QP on the same pictures.
Coded X264OnFade(const std::vector<std::vector<uint8_t>> &pictures, int w, int h, uint32_t kbps)
{
    const auto units = X264AtRate(pictures, w, h, kbps, ConfigOf(w, h, kbps, 1).minQp);
    EXPECT_EQ(units.size(), pictures.size());
    Scorer score(w, h, kbps);
    for (size_t n = 0; n < units.size(); ++n) {
        EXPECT_FALSE(units[n].empty()) << "zerolatency gives every picture back at once";
        score.Add(units[n].data(), units[n].size(), pictures[n]);
    }
    return score.Result(30.0);
}

struct FadeCase {
    const char *name;
    Fade kind;
};

class DeskEncoderFades : public ::testing::TestWithParam<FadeCase> {};

// On a fade the encoder is at least as sharp as x264's fastest settings at the same rate, it spends
// the rate it was given rather than leaving a quarter of it unused, and what it spends beyond the
// rate queues no longer than x264's.
TEST_P(DeskEncoderFades, AsSharpAsX264AtTheSameRate)
{
    const int w = 640, h = 360;
    const uint32_t kbps = 1000;
    const auto pictures = FadeScene(w, h, GetParam().kind).Pictures(kFadePictures);
    const Coded desk = DeskOnFade(pictures, w, h, kbps);
    const Coded ref = X264OnFade(pictures, w, h, kbps);
    std::printf("%s at %u kbit/s: desktop encoder %.2f dB at %.0f kbit/s, x264 ultrafast %.2f dB at %.0f kbit/s; "
                "longest queue %.3f s and %.3f s\n",
                GetParam().name, kbps, desk.psnr, desk.kbps, ref.psnr, ref.kbps, desk.peak, ref.peak);
    EXPECT_GE(desk.psnr, ref.psnr);
    EXPECT_LE(desk.kbps, std::max(ref.kbps, kbps * 1.1));
    // What a fade is given beyond its share waits on the link: no longer than behind x264's
    // one-second buffer (or the rate control's own aim of a tenth of a second).
    EXPECT_LE(desk.peak, std::max(ref.peak, 0.1));
}

INSTANTIATE_TEST_SUITE_P(Patterns, DeskEncoderFades,
                         ::testing::Values(FadeCase{"CrossFade", Fade::CrossFade}, FadeCase{"FlatPanels", Fade::FlatPanels},
                                           FadeCase{"LevelRamp", Fade::LevelRamp}),
                         [](const ::testing::TestParamInfo<FadeCase> &i) { return std::string(i.param.name); });

// A full-HD cross-fade at a share's rate: every P picture of the fade changes every sample by a few
// levels, and at the coarsest steps most of that change lies in the dead zone except for scattered
// ±1 levels. Spent on those, the fade kept the link's queue near a quarter of a second throughout and
// left the stream over a tenth above its rate; the encoder stays within a tenth of it and as sharp as
// x264's fastest settings.
TEST(DeskEncoderFadeRate, AFullHdCrossFadeSpendsWithinATenthOfItsRate)
{
    const int w = 1920, h = 1080;
    const uint32_t kbps = 4096;
    const auto pictures = FadeScene(w, h, Fade::CrossFade).Pictures(kFadePictures);
    const Coded desk = DeskOnFade(pictures, w, h, kbps);
    const Coded ref = X264OnFade(pictures, w, h, kbps);
    std::printf("CrossFade %dx%d at %u kbit/s: desktop encoder %.2f dB at %.0f kbit/s (%.3f of the rate), x264 "
                "ultrafast %.2f dB at %.0f kbit/s\n",
                w, h, kbps, desk.psnr, desk.kbps, desk.kbps / kbps, ref.psnr, ref.kbps);
    EXPECT_LE(desk.kbps, kbps * 1.1);
    EXPECT_GE(desk.psnr, ref.psnr);
}

// Three seconds of the zoom at `rates`, by the desktop encoder and by x264's fastest settings on
// as many threads: the Bjøntegaard rate difference against x264.
double ZoomBdRate(int w, int h, int threads, std::initializer_list<uint32_t> rates)
{
    const int pictures = 90;
    const auto pics = MandelbrotPictures(w, h, pictures);
    EXPECT_EQ(pics.size(), static_cast<size_t>(pictures)) << "ffmpeg's mandelbrot source could not be read";
    if (pics.size() != static_cast<size_t>(pictures)) {
        return NAN;
    }
    std::vector<RatePoint> ours, ref;
    for (uint32_t kbps : rates) {
        deskenc::Encoder enc;
        EXPECT_TRUE(enc.Open(ConfigOf(w, h, kbps, threads)));
        std::vector<std::vector<uint8_t>> units;
        deskenc::Output out;
        for (const std::vector<uint8_t> &pic : pics) {
            EXPECT_TRUE(enc.Encode(PictureOf(pic, w, h), false, 0, 0, out));
            units.push_back(out.bytes);
        }
        ours.push_back(JudgeUnits(units, pics, w, h));
        ref.push_back(JudgeUnits(X264AtRate(pics, w, h, kbps, ConfigOf(w, h, kbps, 1).minQp, threads), pics, w, h));
        std::printf("%u kbit/s: desktop encoder %.2f dB at %.0f kbit/s, x264 ultrafast %.2f dB at %.0f kbit/s\n", kbps,
                    ours.back().psnr, ours.back().kbps, ref.back().psnr, ref.back().kbps);
    }
    const double bd = BdRate(ours, ref);
    std::printf("BD-rate against x264 ultrafast: %+.1f %%\n", bd);
    return bd;
}

// Camera-like pictures (ffmpeg's mandelbrot zoom: smooth areas moving by fractions of a sample,
// detail everywhere) coded by the desktop encoder alone: whole-sample vectors leave scattered ±1
// levels in every moved block, which bring back less than they cost. Left uncoded, the zoom takes
// no more bits than with x264's fastest settings for the same PSNR (Bjøntegaard, three rates; it
// took more when they were coded).
TEST(DeskEncoderCamera, AZoomCostsNoMoreThanWithX264)
{
    EXPECT_LE(ZoomBdRate(384, 216, 1, {150u, 300u, 600u}), 0.0);
}

// The zoom again, larger, on four slices and at rates low enough for the coarsest steps. A camera's
// block is never found again whole, and where the search took the first candidate within the
// skip's bound its error stood in the reference: every later picture paid for it in residual and
// intra blocks, so that the stream grew dearer as the step grew coarser (the lowest rate half
// again over its target, 1.7 dB below x264's) and took more bits than x264's fastest settings
// for the same PSNR.
TEST(DeskEncoderCamera, AZoomAtTheCoarsestStepsCostsNoMoreThanWithX264)
{
    EXPECT_LE(ZoomBdRate(640, 360, 4, {150u, 300u, 600u}), 0.0);
}

// Lower still, the lowest rate is more than the zoom can be coded in at any step. At the
// coarsest step the luma residual all lies in the dead zone and the reference's error grows until
// the blocks it spoils come back as chroma residual and intra blocks: there the stream grew dearer
// than a few steps finer, and the rate control held it at the coarsest step (asked for 100 kbit/s,
// 208 kbit/s at 25.8 dB, where four steps finer codes it in 204 at 26.9). It now steps back where
// the coarsest step took more than the finer ones did.
TEST(DeskEncoderCamera, AZoomBelowWhatItCanReachIsNotHeldAtTheCoarsestStep)
{
    EXPECT_LE(ZoomBdRate(640, 360, 4, {100u, 200u, 400u}), 0.0);
}

// The zoom's blocks take a camera's shortcuts (8x8 areas and chroma planes left uncoded below the
// wider dead-zone bound, small shifts of level tried as skips before any search): every picture
// decodes in libavcodec to exactly the encoder's reconstruction, on one slice and on four, at a
// coarse and a fine rate, and OpenH264's decoder reads the same luma.
TEST(DeskEncoderCamera, AZoomDecodesToTheEncodersReconstruction)
{
    const int w = 384, h = 216, pictures = 40;
    const auto pics = MandelbrotPictures(w, h, pictures);
    ASSERT_EQ(pics.size(), static_cast<size_t>(pictures)) << "ffmpeg's mandelbrot source could not be read";
    for (const int threads : {1, 4}) {
        for (const uint32_t kbps : {300u, 1200u}) {
            deskenc::Encoder enc;
            ASSERT_TRUE(enc.Open(ConfigOf(w, h, kbps, threads)));
            Decoder dec;
            deskenc::Output out;
            std::vector<std::vector<uint8_t>> units, lumas;
            for (int n = 0; n < pictures; ++n) {
                ASSERT_TRUE(enc.Encode(PictureOf(pics[static_cast<size_t>(n)], w, h), false, 0, 0, out));
                units.push_back(out.bytes);
                const AVFrame *f = dec.Decode(out.bytes);
                ASSERT_NE(f, nullptr) << threads << " threads, " << kbps << " kbit/s, picture " << n;
                EXPECT_EQ(Mismatches(f, enc, w, h), 0) << threads << " threads, " << kbps << " kbit/s, picture " << n;
                std::vector<uint8_t> y(static_cast<size_t>(w) * h);
                for (int r = 0; r < h; ++r) {
                    std::memcpy(&y[static_cast<size_t>(r) * w], f->data[0] + static_cast<ptrdiff_t>(r) * f->linesize[0],
                                static_cast<size_t>(w));
                }
                lumas.push_back(std::move(y));
            }
            int errors = 0;
            const std::vector<std::vector<uint8_t>> wels = OpenH264Lumas(units, w, h, &errors);
            EXPECT_EQ(errors, 0) << threads << " threads, " << kbps << " kbit/s";
            ASSERT_EQ(wels.size(), lumas.size());
            for (size_t n = 0; n < lumas.size(); ++n) {
                EXPECT_EQ(wels[n], lumas[n]) << threads << " threads, " << kbps << " kbit/s, picture " << n;
            }
        }
    }
}

// Once a cross-fade has ended, the still slide is refined with the rate the fade left: a picture
// that codes next to nothing while the slide is still coarse leaves the link idle and the error
// standing (the fade ends at coarse steps, which kept every still block within the step's slack).
// Pictures coded twice to get there decode as the encoder reconstructed them, in one slice and in
// several.
TEST(DeskEncoderFadeEnd, AStillSlideIsRefinedWhileItIsCoarse)
{
    const int w = 640, h = 360;
    const uint32_t kbps = 1000;
    const double share = kbps * 1000.0 / 30.0;
    for (const int threads : {1, 4}) {
        deskenc::Encoder enc;
        ASSERT_TRUE(enc.Open(ConfigOf(w, h, kbps, threads)));
        FadeScene scene(w, h, Fade::CrossFade);
        Decoder dec;
        std::vector<uint8_t> pic;
        deskenc::Output out;
        double after = 0;
        for (int n = 0; n < kFadePictures; ++n) {
            scene.Draw(n, pic);
            ASSERT_TRUE(enc.Encode(PictureOf(pic, w, h), false, 0, 0, out));
            const AVFrame *f = dec.Decode(out.bytes);
            ASSERT_NE(f, nullptr) << "picture " << n;
            EXPECT_EQ(Mismatches(f, enc, w, h), 0) << threads << " threads, picture " << n;
            const double psnr = LumaPsnr(f, pic, w, h);
            // The fade's last change is at picture 24.
            if (n > 24) {
                const double bits = static_cast<double>(out.bytes.size()) * 8.0;
                after += bits;
                if (bits < share / 8.0) {
                    EXPECT_GE(psnr, 38.0) << threads << " threads, picture " << n << " took " << bits << " bits at QP "
                                          << out.qp;
                }
            }
        }
        std::printf("%d threads: after the fade %.0f %% of the rate\n", threads,
                    100.0 * after / (share * (kFadePictures - 25)));
    }
}

// A brightening gradient is the same gradient moved by 24 samples every picture (three levels, a
// level every eight samples across and every sixteen down, so each 4x4 block of it is one level).
// The motion is found from the first P picture on, not a few samples further in each picture while
// the error of every guess on the way stands in the reconstruction: nearly every changed
// macroblock of each P picture is found again as it was (those along the edges where the gradient
// comes in cannot be). And the gradient is coded exactly: its intra blocks are predicted by the
// mode whose residual is a DC level a block (the plane across the steps leaves less difference,
// but in detail under the dead zone, and the error stood for as long as the gradient was on
// screen), and its P pictures take a vector the gradient is found at whole. In one slice and in
// several; each picture decodes as the encoder reconstructed it.
class DeskEncoderSteadyMotion : public ::testing::TestWithParam<int> {};

TEST_P(DeskEncoderSteadyMotion, ABrighteningGradientIsFoundAtOnceAndCodedExactly)
{
    const int w = 640, h = 360;
    deskenc::Encoder enc;
    ASSERT_TRUE(enc.Open(ConfigOf(w, h, 1000, GetParam())));
    FadeScene ramp(w, h, Fade::LevelRamp);
    Decoder dec;
    std::vector<uint8_t> pic;
    deskenc::Output out;
    for (int n = 0; n < 12; ++n) {
        ramp.Draw(n, pic);
        ASSERT_TRUE(enc.Encode(PictureOf(pic, w, h), false, 0, 0, out));
        const AVFrame *f = dec.Decode(out.bytes);
        ASSERT_NE(f, nullptr) << "picture " << n;
        EXPECT_EQ(Mismatches(f, enc, w, h), 0) << "picture " << n;
        if (n > 0) {
            std::printf("%d threads, picture %d: %u of %u changed macroblocks found\n", GetParam(), n, out.found,
                        out.changed);
            EXPECT_EQ(out.changed, out.macroblocks) << "picture " << n;
            EXPECT_GE(out.found, out.changed * 8 / 10) << "picture " << n;
        }
        long off = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                off += f->data[0][static_cast<ptrdiff_t>(y) * f->linesize[0] + x] != pic[static_cast<size_t>(y) * w + x];
            }
        }
        EXPECT_EQ(off, 0) << "luma samples off in picture " << n << " (QP " << out.qp << ", " << out.bytes.size()
                          << " bytes)";
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, DeskEncoderSteadyMotion, ::testing::Values(1, 4));

// A noisy photo fading out to a plain colour: once the screen is still, the plain colour is
// refined until it is exact. The last fade pictures leave a ghost, a level or a few off
// everywhere; the sixteen equal DCs of each macroblock's inter residual lie in the dead zone at
// every step the still screen is refined at, and the ghost stood (46-48 dB after 20 still pictures).
TEST(DeskEncoderFadeEnd, AFadeToAPlainColourLeavesNoGhost)
{
    const int w = 640, h = 360;
    std::vector<uint8_t> photo(static_cast<size_t>(w) * h);
    uint32_t seed = 7;
    for (uint8_t &v : photo) {
        seed = seed * 1103515245u + 12345u;
        v = static_cast<uint8_t>(98 + (seed >> 16) % 61);
    }
    for (const int threads : {1, 4}) {
        deskenc::Encoder enc;
        ASSERT_TRUE(enc.Open(ConfigOf(w, h, 1000, threads)));
        Decoder dec;
        std::vector<uint8_t> pic(static_cast<size_t>(w) * h * 3 / 2, 128);
        deskenc::Output out;
        long off = 0;
        double psnr = 0;
        for (int n = 0; n < 30; ++n) {
            const int alpha = std::min(256, n * 256 / 10);  // plain from picture 10 on
            for (size_t i = 0; i < photo.size(); ++i) {
                pic[i] = static_cast<uint8_t>((photo[i] * (256 - alpha) + 40 * alpha + 128) >> 8);
            }
            ASSERT_TRUE(enc.Encode(PictureOf(pic, w, h), false, 0, 0, out));
            const AVFrame *f = dec.Decode(out.bytes);
            ASSERT_NE(f, nullptr) << "picture " << n;
            EXPECT_EQ(Mismatches(f, enc, w, h), 0) << threads << " threads, picture " << n;
            off = 0;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    off += f->data[0][static_cast<ptrdiff_t>(y) * f->linesize[0] + x] != 40;
                }
            }
            psnr = LumaPsnr(f, pic, w, h);
        }
        EXPECT_EQ(off, 0) << threads << " threads: luma samples off the plain colour at the end (QP " << out.qp << ", "
                          << psnr << " dB)";
    }
}

// A dot drawn on a plain screen is all of its change in one sample, where an 8x8 area's
// coefficients come nearest the dead-zone bound of its SAD: drawn at two and a half times that
// bound it keeps its levels, at every step (a camera's pictures, whose difference is spread over
// the block, have their areas left uncoded up to a wider bound; a screen's must not). The picture
// decodes as the encoder reconstructed it.
class DeskEncoderDot : public ::testing::TestWithParam<int> {};

TEST_P(DeskEncoderDot, ADotOnAPlainScreenIsCodedAtEveryStep)
{
    const int w = 64, h = 48, qp = GetParam();
    deskenc::Config c = ConfigOf(w, h, 500, 1);
    c.minQp = c.maxQp = qp;
    deskenc::Encoder enc;
    ASSERT_TRUE(enc.Open(c));
    Decoder dec;
    std::vector<uint8_t> pic(static_cast<size_t>(w) * h * 3 / 2, 128);
    deskenc::Output out;
    for (int n = 0; n < 3; ++n) {
        ASSERT_TRUE(enc.Encode(PictureOf(pic, w, h), false, 0, 0, out));
        const AVFrame *f = dec.Decode(out.bytes);
        ASSERT_NE(f, nullptr) << "picture " << n;
        ASSERT_EQ(Mismatches(f, enc, w, h), 0) << "picture " << n;
    }
    const int x = 16, y = 16; // the first sample of a 4x4 block
    const int d = static_cast<int>(deskenc::ZeroBound4x4(qp)) * 5 / 2;
    ASSERT_LT(128 + d, 256);
    pic[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(128 + d);
    ASSERT_TRUE(enc.Encode(PictureOf(pic, w, h), false, 0, 0, out));
    EXPECT_EQ(out.qp, qp);
    const AVFrame *f = dec.Decode(out.bytes);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Mismatches(f, enc, w, h), 0);
    const int shown = f->data[0][static_cast<ptrdiff_t>(y) * f->linesize[0] + x];
    EXPECT_LT(std::abs(shown - (128 + d)), d / 2) << "a dot of " << d << " levels at QP " << qp << " shows as " << shown;
}

INSTANTIATE_TEST_SUITE_P(Steps, DeskEncoderDot, ::testing::Values(18, 24, 30));

TEST(DeskEncoder, RefusesWhatItCannotCode)
{
    deskenc::Encoder enc;
    EXPECT_FALSE(enc.Open(ConfigOf(15, 48, 100, 1)));
    EXPECT_FALSE(enc.Open(ConfigOf(65, 48, 100, 1)));
    EXPECT_FALSE(enc.Open(ConfigOf(64, 48, 100, 9)));
    EXPECT_FALSE(enc.IsOpen());
    std::vector<uint8_t> pic(64 * 48 * 3 / 2, 0);
    deskenc::Output out;
    EXPECT_FALSE(enc.Encode(PictureOf(pic, 64, 48), false, 0, 0, out));
    ASSERT_TRUE(enc.Open(ConfigOf(64, 48, 100, 1)));
    deskenc::Picture p = PictureOf(pic, 64, 48);
    p.plane[1] = nullptr;
    EXPECT_FALSE(enc.Encode(p, false, 0, 0, out));
    p = PictureOf(pic, 64, 48);
    p.stride[0] = 32;
    EXPECT_FALSE(enc.Encode(p, false, 0, 0, out));
}

} // namespace desk_test
