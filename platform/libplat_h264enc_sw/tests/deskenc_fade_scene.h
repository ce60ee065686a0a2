// Fades drawn at test time for the desktop encoder's tests and benchmarks, how the encoder and x264
// take and code such pictures, and how close a decoded picture comes to its source.
#ifndef DESKENC_FADE_SCENE_H
#define DESKENC_FADE_SCENE_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

extern "C" {
#include <x264.h>
}

#include "deskenc/encoder.h"

namespace desk_test {

// Fades a screen shows every day: one slide cross-fading into another, flat panels on a still page
// whose levels change from one picture to the next, and the whole screen brightening (a gradient
// whose level rises picture by picture). Each changed flat block is a level change with next to no
// detail, so nearly every coefficient but the DC lies in the dead zone.
enum class Fade { CrossFade, FlatPanels, LevelRamp };

class FadeScene {
public:
    FadeScene(int w, int h, Fade kind) : m_w(w), m_h(h), m_kind(kind), m_a(Slide(w, h, 0)), m_b(Slide(w, h, 1)) {}
    // Every sample goes through a pointer (or a run through memset): the tests that code these
    // fades are built without optimisation and with the address checker, where an indexed
    // vector access per sample cost more than the encoder coding the picture.
    void Draw(int n, std::vector<uint8_t> &pic) const
    {
        const size_t luma = static_cast<size_t>(m_w) * m_h;
        pic.assign(luma * 3 / 2, 128);
        uint8_t *out = pic.data();
        switch (m_kind) {
        case Fade::CrossFade: {
            const int alpha = std::min(256, n * 256 / 24);
            const uint8_t *a = m_a.data(), *b = m_b.data();
            const size_t size = pic.size();
            for (size_t i = 0; i < size; ++i) {
                out[i] = static_cast<uint8_t>((a[i] * (256 - alpha) + b[i] * alpha + 128) >> 8);
            }
            break;
        }
        case Fade::LevelRamp:
            // The level steps every eighth sample along a row: one run per step.
            for (int y = 0; y < m_h; ++y) {
                uint8_t *row = out + static_cast<size_t>(y) * m_w;
                for (int x = 0; x < m_w; x += 8) {
                    std::memset(row + x, std::min(235, 20 + 3 * n + x / 8 + y / 16), static_cast<size_t>(std::min(8, m_w - x)));
                }
            }
            std::memset(out + luma, 120 + n / 4, luma / 4);
            std::memset(out + luma * 5 / 4, 136 - n / 4, pic.size() - luma * 5 / 4);
            break;
        case Fade::FlatPanels:
            pic = m_a;
            out = pic.data();
            for (int k = 0; k < 4; ++k) {
                const int x0 = 16 + k * (m_w / 4), y0 = m_h / 3, pw = m_w / 4 - 24, ph = m_h / 2;
                const int level = 60 + 30 * k + ((k & 1) ? n : -n) * (k + 1);
                for (int y = y0; y < y0 + ph; ++y) {
                    std::memset(out + static_cast<size_t>(y) * m_w + x0, std::min(235, std::max(16, level)),
                                static_cast<size_t>(pw));
                }
                for (int y = y0 / 2; y < (y0 + ph) / 2; ++y) {
                    std::memset(out + luma + static_cast<size_t>(y) * (m_w / 2) + x0 / 2,
                                std::min(200, 90 + k * 20 + n), static_cast<size_t>(pw / 2));
                }
            }
            break;
        }
    }
    // The fade's first `count` pictures, drawn once for every encoder that codes them.
    std::vector<std::vector<uint8_t>> Pictures(int count) const
    {
        std::vector<std::vector<uint8_t>> pictures(static_cast<size_t>(count));
        for (int n = 0; n < count; ++n) {
            Draw(n, pictures[static_cast<size_t>(n)]);
        }
        return pictures;
    }

private:
    // A slide: a coloured title band, lines of text on a light page, a tinted box.
    static std::vector<uint8_t> Slide(int w, int h, int which)
    {
        const size_t luma = static_cast<size_t>(w) * h;
        std::vector<uint8_t> s(luma * 3 / 2);
        uint8_t *out = s.data();
        for (int y = 0; y < h; ++y) {
            uint8_t *row = out + static_cast<size_t>(y) * w;
            for (int x = 0; x < w; ++x) {
                uint8_t v = which ? 40 : 235;
                const int glyph = (x / 4 + (y / 14) * 3 + which) % 7;
                if (y < h / 6) {
                    v = which ? 200 : 70;
                } else if ((y % 14) > 3 && (y % 14) < 11 && x > w / 10 && x < w * 8 / 10 && glyph < 3) {
                    v = which ? 230 : 25;
                }
                row[x] = v;
            }
        }
        for (int y = 0; y < h / 2; ++y) {
            uint8_t *u = out + luma + static_cast<size_t>(y) * (w / 2), *v = out + luma * 5 / 4 + static_cast<size_t>(y) * (w / 2);
            for (int x = 0; x < w / 2; ++x) {
                const bool band = y < h / 12, box = x > w / 3 && y > h / 4 && y < h * 3 / 8;
                u[x] = band ? (which ? 90 : 160) : (box ? 100 : 128);
                v[x] = band ? (which ? 170 : 100) : (box ? 150 : 128);
            }
        }
        return s;
    }
    int m_w, m_h;
    Fade m_kind;
    std::vector<uint8_t> m_a, m_b;
};

// The desktop encoder's view of a packed I420 picture.
inline deskenc::Picture PictureOf(const std::vector<uint8_t> &pic, int w, int h)
{
    deskenc::Picture p;
    p.plane[0] = pic.data();
    p.plane[1] = pic.data() + static_cast<size_t>(w) * h;
    p.plane[2] = p.plane[1] + static_cast<size_t>(w) * h / 4;
    p.stride[0] = w;
    p.stride[1] = p.stride[2] = w / 2;
    return p;
}

// Luma PSNR of a decoded picture (rows `stride` bytes apart) against a packed source picture.
inline double LumaPsnrOf(const uint8_t *decoded, int stride, const uint8_t *src, int w, int h)
{
    // Summed as integers (exactly what a sum of doubles of these sizes gives), through row
    // pointers: it runs over every sample of every picture the quality tests decode.
    int64_t se = 0;
    for (int y = 0; y < h; ++y) {
        const uint8_t *d = decoded + static_cast<ptrdiff_t>(y) * stride, *s = src + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            const int e = d[x] - s[x];
            se += e * e;
        }
    }
    const double mse = static_cast<double>(se) / (static_cast<double>(w) * h);
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// x264's fastest settings (ultrafast, zerolatency, Baseline, on one thread or on as many sliced
// threads as asked) at an average rate with a buffer of one second and the given lowest QP: one
// access unit per picture (empty where x264 gave none back). `before`, when given, is told each
// picture's index before it is coded.
inline std::vector<std::vector<uint8_t>> X264AtRate(const std::vector<std::vector<uint8_t>> &pictures, int w, int h,
                                                    uint32_t kbps, int minQp, int threads = 1,
                                                    const std::function<void(size_t)> &before = nullptr)
{
    x264_param_t p;
    x264_param_default_preset(&p, "ultrafast", "zerolatency");
    p.i_threads = threads;
    p.b_sliced_threads = threads > 1 ? 1 : 0;
    p.i_width = w;
    p.i_height = h;
    p.i_csp = X264_CSP_I420;
    p.i_fps_num = 30;
    p.i_fps_den = 1;
    p.rc.i_rc_method = X264_RC_ABR;
    p.rc.i_bitrate = static_cast<int>(kbps);
    p.rc.i_vbv_max_bitrate = static_cast<int>(kbps);
    p.rc.i_vbv_buffer_size = static_cast<int>(kbps);
    p.rc.i_qp_min = minQp;
    p.i_log_level = X264_LOG_NONE;
    p.b_annexb = 1;
    p.b_repeat_headers = 1;
    x264_param_apply_profile(&p, "baseline");
    std::vector<std::vector<uint8_t>> units;
    x264_t *enc = x264_encoder_open(&p);
    if (enc == nullptr) {
        return units;
    }
    x264_picture_t in, out;
    x264_picture_init(&in);
    in.img.i_csp = X264_CSP_I420;
    in.img.i_plane = 3;
    for (const std::vector<uint8_t> &pic : pictures) {
        if (before) {
            before(units.size());
        }
        in.img.plane[0] = const_cast<uint8_t *>(pic.data());
        in.img.plane[1] = in.img.plane[0] + static_cast<size_t>(w) * h;
        in.img.plane[2] = in.img.plane[1] + static_cast<size_t>(w) * h / 4;
        in.img.i_stride[0] = w;
        in.img.i_stride[1] = in.img.i_stride[2] = w / 2;
        in.i_pts = static_cast<int64_t>(units.size());
        x264_nal_t *nals;
        int count = 0;
        const int bytes = x264_encoder_encode(enc, &nals, &count, &in, &out);
        units.emplace_back();
        if (bytes > 0) {
            units.back().assign(nals[0].p_payload, nals[0].p_payload + bytes);
        }
    }
    x264_encoder_close(enc);
    return units;
}

} // namespace desk_test

#endif
