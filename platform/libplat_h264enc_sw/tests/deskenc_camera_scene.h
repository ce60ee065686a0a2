// Camera-like pictures drawn at test time for the encoder library's tests and benchmarks (a
// textured scene panning by fractions of a sample, with or without a sensor's noise), the
// Bjøntegaard rate difference of two encoders' rate-PSNR points, libavcodec's reading of a stream
// and the library driven as the video plug-in drives it.
#ifndef DESKENC_CAMERA_SCENE_H
#define DESKENC_CAMERA_SCENE_H

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "deskenc_fade_scene.h"
#include "iqv264e.h"

namespace desk_test {

// A natural-looking scene (smooth value noise over six octaves, in all three planes) seen by a
// camera that pans 1.37 samples right and 0.61 down per picture, so that no picture's content
// lies on the last one's sample grid; `noise` adds a sensor's uniform noise of ±noise levels.
class CameraScene {
public:
    CameraScene(int w, int h, int noise) : m_w(w), m_h(h), m_noise(noise), m_tw(w * 2), m_th(h * 2)
    {
        m_texture.resize(static_cast<size_t>(m_tw) * m_th * 3);
        for (int p = 0; p < 3; ++p) {
            for (int y = 0; y < m_th; ++y) {
                for (int x = 0; x < m_tw; ++x) {
                    float v = 0, amp = 1, total = 0;
                    for (int scale = 128, octave = 0; scale >= 4; scale /= 2, ++octave) {
                        v += amp * ValueNoise(x, y, scale, static_cast<uint32_t>(octave + 7 * p));
                        total += amp;
                        amp *= 0.6f;
                    }
                    v /= total;
                    const float level = p == 0 ? 16.0f + v * 219.0f : 128.0f + (v - 0.5f) * 80.0f;
                    m_texture[(static_cast<size_t>(p) * m_th + y) * m_tw + x] = static_cast<uint8_t>(level);
                }
            }
        }
    }
    // Picture n as packed I420.
    void Draw(int n, std::vector<uint8_t> &pic) const
    {
        pic.resize(static_cast<size_t>(m_w) * m_h * 3 / 2);
        uint32_t seed = static_cast<uint32_t>(n) * 2654435761u + 12345u;
        const float ox = 1.37f * static_cast<float>(n), oy = 0.61f * static_cast<float>(n);
        for (int y = 0; y < m_h; ++y) {
            for (int x = 0; x < m_w; ++x) {
                int v = static_cast<int>(std::lround(Sample(0, static_cast<float>(x) + ox, static_cast<float>(y) + oy)));
                if (m_noise > 0) {
                    seed = seed * 1664525u + 1013904223u;
                    v += static_cast<int>((seed >> 24) % static_cast<uint32_t>(2 * m_noise + 1)) - m_noise;
                }
                pic[static_cast<size_t>(y) * m_w + x] = static_cast<uint8_t>(std::min(255, std::max(0, v)));
            }
        }
        const size_t luma = static_cast<size_t>(m_w) * m_h;
        for (int p = 1; p < 3; ++p) {
            for (int y = 0; y < m_h / 2; ++y) {
                for (int x = 0; x < m_w / 2; ++x) {
                    const float v = Sample(p, static_cast<float>(2 * x) + ox, static_cast<float>(2 * y) + oy);
                    pic[luma + static_cast<size_t>(p - 1) * luma / 4 + static_cast<size_t>(y) * (m_w / 2) + x] =
                        static_cast<uint8_t>(std::lround(v));
                }
            }
        }
    }

private:
    static float ValueNoise(int x, int y, int scale, uint32_t seed)
    {
        auto hash = [seed](int a, int b) {
            uint32_t v = static_cast<uint32_t>(a) * 374761393u + static_cast<uint32_t>(b) * 668265263u + seed * 2246822519u;
            v = (v ^ (v >> 13)) * 1274126177u;
            return static_cast<float>((v ^ (v >> 16)) & 1023u) / 1023.0f;
        };
        const int ax = x / scale, ay = y / scale;
        float fx = static_cast<float>(x % scale) / static_cast<float>(scale);
        float fy = static_cast<float>(y % scale) / static_cast<float>(scale);
        fx = fx * fx * (3 - 2 * fx);
        fy = fy * fy * (3 - 2 * fy);
        const float a = hash(ax, ay), b = hash(ax + 1, ay), c = hash(ax, ay + 1), d = hash(ax + 1, ay + 1);
        return a + (b - a) * fx + (c - a) * fy + (a - b - c + d) * fx * fy;
    }
    float Sample(int p, float x, float y) const
    {
        const int ix = static_cast<int>(x), iy = static_cast<int>(y);
        const float fx = x - static_cast<float>(ix), fy = y - static_cast<float>(iy);
        const uint8_t *t = m_texture.data() + static_cast<size_t>(p) * m_th * m_tw;
        auto at = [&](int a, int b) {
            return static_cast<float>(t[static_cast<size_t>(std::min(m_th - 1, b)) * m_tw + std::min(m_tw - 1, a)]);
        };
        return at(ix, iy) * (1 - fx) * (1 - fy) + at(ix + 1, iy) * fx * (1 - fy) + at(ix, iy + 1) * (1 - fx) * fy +
               at(ix + 1, iy + 1) * fx * fy;
    }
    int m_w, m_h, m_noise, m_tw, m_th;
    std::vector<uint8_t> m_texture;
};

// One encoder's point: rate and mean luma PSNR.
struct RatePoint {
    double kbps = 0;
    double psnr = 0;
};

// The Bjøntegaard rate difference of `test` against `anchor` in per cent (negative: fewer bits for
// the same PSNR): the mean difference of log rate over the PSNR range both cover. Log rate is
// interpolated linearly between each encoder's points in order of PSNR (a cubic through four
// points swings wildly on curves that flatten out, as a noisy scene's do). NaN when the ranges do
// not overlap.
inline double BdRate(std::vector<RatePoint> test, std::vector<RatePoint> anchor)
{
    auto byPsnr = [](const RatePoint &a, const RatePoint &b) { return a.psnr < b.psnr; };
    std::sort(test.begin(), test.end(), byPsnr);
    std::sort(anchor.begin(), anchor.end(), byPsnr);
    if (test.size() < 2 || anchor.size() < 2) {
        return NAN;
    }
    const double lo = std::max(test.front().psnr, anchor.front().psnr);
    const double hi = std::min(test.back().psnr, anchor.back().psnr);
    if (!(hi > lo)) {
        return NAN;
    }
    auto logRate = [](const std::vector<RatePoint> &v, double psnr) {
        size_t i = 1;
        while (i + 1 < v.size() && v[i].psnr < psnr) {
            ++i;
        }
        const RatePoint &a = v[i - 1], &b = v[i];
        const double t = b.psnr > a.psnr ? (psnr - a.psnr) / (b.psnr - a.psnr) : 0.0;
        return std::log10(a.kbps) + t * (std::log10(b.kbps) - std::log10(a.kbps));
    };
    constexpr int kSteps = 1000;
    double sum = 0;
    for (int k = 0; k < kSteps; ++k) {
        const double psnr = lo + (hi - lo) * (k + 0.5) / kSteps;
        sum += logRate(test, psnr) - logRate(anchor, psnr);
    }
    return (std::pow(10.0, sum / kSteps) - 1.0) * 100.0;
}

// Decodes one access unit per picture with libavcodec (one thread, low delay) and hands each
// decoded picture's luma (plane, stride) to `each` with its index; units that give no picture
// are passed over. Returns the number of pictures decoded.
inline int DecodeUnits(const std::vector<std::vector<uint8_t>> &units,
                       const std::function<void(size_t, const uint8_t *, int)> &each)
{
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 1;
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    int decoded = 0;
    if (avcodec_open2(ctx, codec, nullptr) == 0) {
        AVPacket *pkt = av_packet_alloc();
        AVFrame *frame = av_frame_alloc();
        for (size_t i = 0; i < units.size(); ++i) {
            if (units[i].empty()) {
                continue;
            }
            std::vector<uint8_t> data(units[i]);
            data.resize(data.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
            pkt->data = data.data();
            pkt->size = static_cast<int>(units[i].size());
            if (avcodec_send_packet(ctx, pkt) == 0 && avcodec_receive_frame(ctx, frame) == 0) {
                each(i, frame->data[0], frame->linesize[0]);
                ++decoded;
            }
        }
        av_frame_free(&frame);
        av_packet_free(&pkt);
    }
    avcodec_free_context(&ctx);
    return decoded;
}

// ffmpeg's mandelbrot zoom (its lavfi source), a camera-like picture: smooth areas moving by
// fractions of a sample, detail everywhere. Read through a pipe; fewer pictures (none) when
// ffmpeg cannot be run. Each size is read once a program, at the most pictures asked so far:
// a picture of the zoom depends only on its place in it, so a shorter run is the start of a
// longer one, and several tests zoom at one size.
inline std::vector<std::vector<uint8_t>> MandelbrotPictures(int w, int h, int pictures)
{
    static std::mutex lock;
    static std::map<std::pair<int, int>, std::vector<std::vector<uint8_t>>> read;
    const std::lock_guard<std::mutex> hold(lock);
    std::vector<std::vector<uint8_t>> &pics = read[{w, h}];
    if (pics.size() < static_cast<size_t>(pictures)) {
        pics.clear();
        const std::string cmd = "ffmpeg -loglevel error -f lavfi -i mandelbrot=size=" + std::to_string(w) + "x" +
                                std::to_string(h) + ":rate=30 -frames:v " + std::to_string(pictures) +
                                " -pix_fmt yuv420p -f rawvideo - 2>/dev/null";
        FILE *pipe = popen(cmd.c_str(), "r");
        if (pipe == nullptr) {
            return {};
        }
        std::vector<uint8_t> pic(static_cast<size_t>(w) * h * 3 / 2);
        while (pics.size() < static_cast<size_t>(pictures) && std::fread(pic.data(), 1, pic.size(), pipe) == pic.size()) {
            pics.push_back(pic);
        }
        (void)pclose(pipe);
    }
    return std::vector<std::vector<uint8_t>>(pics.begin(), pics.begin() + static_cast<long>(std::min(pics.size(), static_cast<size_t>(pictures))));
}

// Rate (at 30 pictures a second) and mean luma PSNR of one access unit per picture against the
// packed source pictures, over the pictures from `from` on (all are decoded); a picture held back
// (no unit, or none decoded) is judged by the one shown in its place.
inline RatePoint JudgeUnits(const std::vector<std::vector<uint8_t>> &units,
                            const std::vector<std::vector<uint8_t>> &pictures, int w, int h, size_t from = 0)
{
    size_t bytes = 0;
    for (size_t i = from; i < units.size(); ++i) {
        bytes += units[i].size();
    }
    std::vector<double> psnr(units.size(), -1.0);
    DecodeUnits(units, [&](size_t i, const uint8_t *y, int stride) {
        psnr[i] = LumaPsnrOf(y, stride, pictures[i].data(), w, h);
    });
    double sum = 0, last = 0;
    for (size_t i = 0; i < psnr.size(); ++i) {
        last = psnr[i] >= 0 ? psnr[i] : last;
        sum += i >= from ? last : 0.0;
    }
    const double n = std::max<double>(1.0, static_cast<double>(units.size()) - static_cast<double>(from));
    return {static_cast<double>(bytes) * 8.0 * 30.0 / n / 1000.0, sum / n};
}

// The encoder library as the video plug-in drives it (a single-layer stream of the given type at a
// constant rate, Baseline, QP 10..51, the frame control asked before each picture): one access
// unit per picture, empty where the frame control held the picture back. The library's log lines
// go to `log` when given; `before`, when given, is told each picture's index before it is coded.
struct LibraryRun {
    std::vector<std::vector<uint8_t>> units;
    std::vector<std::string> log;
    int held = 0; // pictures the frame control held back
};

inline LibraryRun *&CurrentLibraryRun()
{
    static LibraryRun *run = nullptr;
    return run;
}

// The control record of such a stream: 30 pictures a second at a constant rate, Baseline, QP 10..51.
inline IQV264E_CTRL_PARAM StreamControl(int w, int h, uint32_t kbps, uint32_t screenContent = 0)
{
    IQV264E_CTRL_PARAM c;
    std::memset(&c, 0, sizeof(c));
    c.width = c.stride = static_cast<uint32_t>(w);
    c.height = static_cast<uint32_t>(h);
    c.bitRate = c.maxBitRate = kbps;
    c.frameRate = 30.0f;
    c.profile = 66;
    c.rcType = IQV264E_RC_CBR;
    c.screenContent = screenContent;
    c.temporalLayers = 1;
    c.minQp = 10;
    c.maxQp = 51;
    return c;
}

inline void LibraryRunLog(void *, int, const char *format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    CurrentLibraryRun()->log.emplace_back(line);
}

inline LibraryRun LibraryAtRate(const std::vector<std::vector<uint8_t>> &pictures, int w, int h, uint32_t kbps,
                                uint32_t screenContent = 0, const std::function<void(size_t)> &before = nullptr)
{
    LibraryRun run;
    CurrentLibraryRun() = &run;
    IQV264E_INIT_PARAM init;
    std::memset(&init, 0, sizeof(init));
    init.width = static_cast<uint32_t>(w);
    init.height = static_cast<uint32_t>(h);
    init.outputFunc = [](unsigned int, int, IQV264E_NAL *nal) {
        std::vector<uint8_t> &unit = CurrentLibraryRun()->units.back();
        unit.insert(unit.end(), nal->data, nal->data + nal->size);
    };
    init.logFunc = LibraryRunLog;
    void *handle = nullptr;
    if (IQV264E_Create(&handle, &init) != 0) {
        CurrentLibraryRun() = nullptr;
        return run;
    }
    IQV264E_CTRL_PARAM c = StreamControl(w, h, kbps, screenContent);
    if (IQV264E_Control(handle, IQVVIDEO_ALG_CMD_SET_PARAMS, &c) == 0) {
        IQV264E_FC_INFO fc;
        std::memset(&fc, 0, sizeof(fc));
        for (const std::vector<uint8_t> &pic : pictures) {
            if (before) {
                before(run.units.size());
            }
            run.units.emplace_back();
            IQV264E_OUTARGS out;
            std::memset(&out, 0, sizeof(out));
            if (IQV264E_FrameControl(handle, &out, &fc) == 1) {
                ++run.held;
                continue;
            }
            IQV264E_INARGS in;
            std::memset(&in, 0, sizeof(in));
            in.plane[0] = const_cast<uint8_t *>(pic.data());
            in.plane[1] = in.plane[0] + static_cast<size_t>(w) * h;
            in.plane[2] = in.plane[1] + static_cast<size_t>(w) * h / 4;
            (void)IQV264E_Encode(handle, &in, &out);
        }
    }
    (void)IQV264E_Delete(handle);
    CurrentLibraryRun() = nullptr;
    return run;
}

} // namespace desk_test

#endif
