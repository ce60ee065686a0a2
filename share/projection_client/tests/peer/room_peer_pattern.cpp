// The test picture and the room device's reading of it.
#include "room_peer_pattern.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace roompeer {
namespace pattern {

uint32_t Rgb(int r, int g, int b)
{
    return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

void Fill(std::vector<uint32_t> &px, int width, int height, int x0, int y0, int w, int h, uint32_t c)
{
    for (int y = std::max(0, y0); y < std::min(height, y0 + h); ++y) {
        for (int x = std::max(0, x0); x < std::min(width, x0 + w); ++x) {
            px[size_t(y) * size_t(width) + size_t(x)] = c;
        }
    }
}

bool Parity(uint32_t v)
{
    bool p = false;
    for (int i = 0; i < kStampBits; ++i) {
        p ^= ((v >> i) & 1u) != 0;
    }
    return p;
}

}  // namespace pattern

using namespace pattern;

namespace {

// The parts of the picture every frame shares: the bars, the fine detail and the black band the
// stamp sits on.
std::vector<uint32_t> DrawBackground(int width, int height)
{
    std::vector<uint32_t> px(size_t(width) * size_t(height), 0);
    // Seven bars at 75 % across the middle band.
    static const uint32_t kBars[] = {Rgb(191, 191, 191), Rgb(191, 191, 0), Rgb(0, 191, 191), Rgb(0, 191, 0),
                                     Rgb(191, 0, 191),   Rgb(191, 0, 0),   Rgb(0, 0, 191)};
    const int band0 = height / 4;
    const int band1 = height * 5 / 8;
    for (int i = 0; i < 7; ++i) {
        Fill(px, width, height, width * i / 7, band0, width * (i + 1) / 7 - width * i / 7, band1 - band0, kBars[i]);
    }
    // Text-like detail below: in every 16x16 cell a few one-pixel strokes that change with the
    // cell, dark on light, as glyphs on a page.
    for (int y = band1; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int cx = x / 16;
            const int cy = y / 16;
            const int ix = x % 16;
            const int iy = y % 16;
            const uint32_t h = uint32_t(cx) * 73856093u ^ uint32_t(cy) * 19349663u;
            const bool stroke = (ix >= 3 && ix <= 12 && iy == int(4 + h % 8)) || (iy >= 3 && iy <= 12 && ix == int(3 + (h >> 4) % 10));
            px[size_t(y) * size_t(width) + size_t(x)] = stroke ? Rgb(24, 24, 24) : Rgb(236, 236, 236);
        }
    }
    // The band above the bars stays black (the stamp is drawn on it).
    return px;
}

// The background of the last size drawn: the drawing thread of a shared screen and the device's
// comparison both ask for a picture each frame, and the fine detail alone costs more than a
// frame's time in a sanitizer build.
std::shared_ptr<const std::vector<uint32_t>> Background(int width, int height)
{
    static std::mutex mu;
    static int w = 0;
    static int h = 0;
    static std::shared_ptr<const std::vector<uint32_t>> cached;
    std::lock_guard<std::mutex> l(mu);
    if (cached == nullptr || w != width || h != height) {
        cached = std::make_shared<const std::vector<uint32_t>>(DrawBackground(width, height));
        w = width;
        h = height;
    }
    return cached;
}

// The parts of a frame's picture over the background, each handed to fill(x0, y0, w, h, colour)
// in drawing order: the moving square, a step of 8 pixels a frame along the bars (the black band
// stays above it), then the stamp on black: bits then parity, white for 1.
template <typename FillRect>
void DrawFrameParts(uint32_t frame, int width, int height, FillRect fill)
{
    const int band0 = height / 4;
    const int band1 = height * 5 / 8;
    const int span = std::max(1, width - 64);
    const int sx = int((frame * 8u) % uint32_t(span));
    const int sy = band0 + (band1 - band0) / 2 - 32;
    const int top = std::max(sy, band0);
    fill(sx, top, 64, sy + 64 - top, Rgb(255, 255, 255));
    for (int i = 0; i <= kStampBits; ++i) {
        const bool bit = i < kStampBits ? ((frame >> (kStampBits - 1 - i)) & 1u) != 0 : Parity(frame);
        fill(kStampX + i * kStampBlock, kStampY, kStampBlock, kStampBlock, bit ? Rgb(255, 255, 255) : Rgb(0, 0, 0));
    }
}

}  // namespace

std::vector<uint32_t> DrawPattern(uint32_t frame, int width, int height)
{
    std::vector<uint32_t> px;
    DrawPatternInto(frame, width, height, px);
    return px;
}

void DrawPatternInto(uint32_t frame, int width, int height, std::vector<uint32_t> &px)
{
    if (width <= 0 || height <= 0) {
        px.clear();
        return;
    }
    // Copied with memcpy, not as a vector's copy: the sanitizer tree's memmove, which that copy
    // becomes, moves a byte at a time, and a frame of the full screen is 8 MB thirty times a second.
    const std::shared_ptr<const std::vector<uint32_t>> background = Background(width, height);
    px.resize(background->size());
    std::memcpy(px.data(), background->data(), background->size() * sizeof(uint32_t));
    DrawFrameParts(frame, width, height, [&](int x0, int y0, int w, int h, uint32_t c) {
        Fill(px, width, height, x0, y0, w, h, c);
    });
}

void DrawPatternRows(uint32_t frame, int width, int height, uint8_t *rows, size_t stride)
{
    if (width <= 0 || height <= 0) {
        return;
    }
    const std::shared_ptr<const std::vector<uint32_t>> background = Background(width, height);
    for (int y = 0; y < height; ++y) {
        std::memcpy(rows + size_t(y) * stride, background->data() + size_t(y) * size_t(width),
                    size_t(width) * sizeof(uint32_t));
    }
    DrawFrameParts(frame, width, height, [&](int x0, int y0, int w, int h, uint32_t c) {
        const int x1 = std::min(width, x0 + w);
        x0 = std::max(0, x0);
        for (int y = std::max(0, y0); y < std::min(height, y0 + h); ++y) {
            uint32_t *row = reinterpret_cast<uint32_t *>(rows + size_t(y) * stride);
            std::fill(row + x0, row + std::max(x0, x1), c);
        }
    });
}

std::optional<uint32_t> ReadStamp(const uint8_t *luma, int width, int height, int stride)
{
    if (kStampX + (kStampBits + 1) * kStampBlock > width || kStampY + kStampBlock > height) {
        return std::nullopt;
    }
    uint32_t v = 0;
    bool parity = false;
    for (int i = 0; i <= kStampBits; ++i) {
        // The middle of the block only: its edges may bleed into the next.
        const int x0 = kStampX + i * kStampBlock + kStampBlock / 4;
        const int y0 = kStampY + kStampBlock / 4;
        long sum = 0;
        for (int y = y0; y < y0 + kStampBlock / 2; ++y) {
            for (int x = x0; x < x0 + kStampBlock / 2; ++x) {
                sum += luma[size_t(y) * size_t(stride) + size_t(x)];
            }
        }
        const long mean = sum / long(kStampBlock / 2 * kStampBlock / 2);
        if (mean > 64 && mean < 192) {
            return std::nullopt;
        }
        const bool bit = mean >= 192;
        if (i < kStampBits) {
            v = v << 1 | (bit ? 1u : 0u);
        } else {
            parity = bit;
        }
    }
    if (parity != Parity(v)) {
        return std::nullopt;
    }
    return v;
}

LumaForm LumaFormOf(int avColorspace, int avColorRange)
{
    LumaForm f;
    // AVCOL_SPC_BT709 is 1; AVCOL_RANGE_JPEG is 2.
    f.matrix = avColorspace == 1 ? LumaMatrix::Bt709 : LumaMatrix::Bt601;
    f.fullRange = avColorRange == 2;
    return f;
}

namespace {

// The luma a device of that form reads for a drawn pixel, as a whole number.
int ReferenceLuma(uint32_t p, LumaForm form)
{
    const double kr = form.matrix == LumaMatrix::Bt709 ? 0.2126 : 0.299;
    const double kb = form.matrix == LumaMatrix::Bt709 ? 0.0722 : 0.114;
    const double kg = 1.0 - kr - kb;
    const double e = kr * double((p >> 16) & 255) + kg * double((p >> 8) & 255) + kb * double(p & 255);
    return int(std::round(form.fullRange ? e : 16.0 + e * 219.0 / 255.0));
}

double PsnrOf(uint64_t squaredErrors, int width, int height)
{
    const double mse = double(squaredErrors) / (double(width) * double(height));
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The sum of the squared differences of n bytes, sixteen at a time: a device compares every
// picture of a run, and one picture's byte loop costs more than a frame's time in a sanitizer
// build. Each 32-bit lane gains at most 4 * 255^2 per 16 bytes, so a row of up to 2^18 bytes
// cannot overflow it.
uint64_t SquaredDifferences(const uint8_t *a, const uint8_t *b, int n)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = zero;
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i));
        const __m128i lo = _mm_sub_epi16(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero));
        const __m128i hi = _mm_sub_epi16(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero));
        sums = _mm_add_epi32(sums, _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi)));
    }
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), sums);
    uint64_t total = uint64_t(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
    for (; i < n; ++i) {
        const int d = int(a[i]) - int(b[i]);
        total += uint64_t(d * d);
    }
    return total;
}

// The reference luma of the background of the last size and form asked for (see Background):
// the comparison workers ask for it with every picture.
std::shared_ptr<const std::vector<uint8_t>> BackgroundLuma(int width, int height, LumaForm form)
{
    static std::mutex mu;
    static int w = 0;
    static int h = 0;
    static LumaForm f;
    static std::shared_ptr<const std::vector<uint8_t>> cached;
    std::lock_guard<std::mutex> l(mu);
    if (cached == nullptr || w != width || h != height || f.matrix != form.matrix || f.fullRange != form.fullRange) {
        const std::shared_ptr<const std::vector<uint32_t>> background = Background(width, height);
        auto luma = std::make_shared<std::vector<uint8_t>>(background->size());
        uint32_t last = 0;
        int lastRef = -1;
        for (size_t i = 0; i < background->size(); ++i) {
            const uint32_t p = (*background)[i];
            if (lastRef < 0 || p != last) {
                lastRef = ReferenceLuma(p, form);
                last = p;
            }
            (*luma)[i] = uint8_t(lastRef);
        }
        cached = std::move(luma);
        w = width;
        h = height;
        f = form;
    }
    return cached;
}

}  // namespace

double LumaPsnr(const uint8_t *luma, int stride, const std::vector<uint32_t> &pixels, int width, int height,
                LumaForm form)
{
    // The pattern is long runs of a few colours: the reference luma of a pixel is worked out once
    // per run, and the errors are whole numbers (summed exactly).
    bool haveLast = false;
    uint32_t last = 0;
    int lastRef = 0;
    uint64_t se = 0;
    for (int y = 0; y < height; ++y) {
        const uint32_t *row = pixels.data() + size_t(y) * size_t(width);
        const uint8_t *got = luma + size_t(y) * size_t(stride);
        for (int x = 0; x < width; ++x) {
            const uint32_t p = row[x];
            if (!haveLast || p != last) {
                lastRef = ReferenceLuma(p, form);
                last = p;
                haveLast = true;
            }
            const int64_t d = int64_t(got[x]) - lastRef;
            se += uint64_t(d * d);
        }
    }
    return PsnrOf(se, width, height);
}

void DrawPatternLumaInto(uint32_t frame, int width, int height, LumaForm form, std::vector<uint8_t> &luma)
{
    if (width <= 0 || height <= 0) {
        luma.clear();
        return;
    }
    const std::shared_ptr<const std::vector<uint8_t>> background = BackgroundLuma(width, height, form);
    luma.resize(background->size());
    std::memcpy(luma.data(), background->data(), background->size());
    DrawFrameParts(frame, width, height, [&](int x0, int y0, int w, int h, uint32_t c) {
        const uint8_t v = uint8_t(ReferenceLuma(c, form));
        const int x1 = std::min(width, x0 + w);
        x0 = std::max(0, x0);
        for (int y = std::max(0, y0); y < std::min(height, y0 + h); ++y) {
            if (x1 > x0) {
                std::memset(luma.data() + size_t(y) * size_t(width) + size_t(x0), v, size_t(x1 - x0));
            }
        }
    });
}

double PatternLumaPsnr(const uint8_t *luma, int stride, uint32_t frame, int width, int height, LumaForm form,
                       std::vector<uint8_t> &room)
{
    DrawPatternLumaInto(frame, width, height, form, room);
    uint64_t se = 0;
    for (int y = 0; y < height; ++y) {
        se += SquaredDifferences(luma + size_t(y) * size_t(stride), room.data() + size_t(y) * size_t(width), width);
    }
    return PsnrOf(se, width, height);
}

namespace pattern {

double Luma(uint32_t p)
{
    return 0.299 * double((p >> 16) & 255) + 0.587 * double((p >> 8) & 255) + 0.114 * double(p & 255);
}

// The stamp of a picture of width x height showing the pattern drawn at drawnWidth x drawnHeight,
// read through value(x, y) (a luma-like 0..255 figure of one shown pixel).
template <typename Value>
std::optional<uint32_t> ReadStampAtScale(Value value, int width, int height, int drawnWidth, int drawnHeight)
{
    if (width <= 0 || height <= 0 || drawnWidth <= 0 || drawnHeight <= 0 ||
        kStampX + (kStampBits + 1) * kStampBlock > drawnWidth || kStampY + kStampBlock > drawnHeight) {
        return std::nullopt;
    }
    const double sx = double(width) / drawnWidth;
    const double sy = double(height) / drawnHeight;
    uint32_t v = 0;
    bool parity = false;
    for (int i = 0; i <= kStampBits; ++i) {
        const int x0 = int((kStampX + i * kStampBlock + kStampBlock / 4) * sx);
        const int x1 = int((kStampX + i * kStampBlock + 3 * kStampBlock / 4) * sx);
        const int y0 = int((kStampY + kStampBlock / 4) * sy);
        const int y1 = int((kStampY + 3 * kStampBlock / 4) * sy);
        double sum = 0;
        long n = 0;
        for (int y = y0; y < std::max(y0 + 1, y1) && y < height; ++y) {
            for (int x = x0; x < std::max(x0 + 1, x1) && x < width; ++x) {
                sum += value(x, y);
                ++n;
            }
        }
        if (n == 0) {
            return std::nullopt;
        }
        const double mean = sum / double(n);
        if (mean > 64 && mean < 192) {
            return std::nullopt;
        }
        const bool bit = mean >= 192;
        if (i < kStampBits) {
            v = v << 1 | (bit ? 1u : 0u);
        } else {
            parity = bit;
        }
    }
    if (parity != Parity(v)) {
        return std::nullopt;
    }
    return v;
}

// The drawn pixels each shown pixel of one axis covers, with the covered share of each (area
// averaging with fractional edges): shown i covers drawn [i * n / shown, (i + 1) * n / shown).
struct Cover {
    int first = 0;
    std::vector<double> weights;  // of drawn first, first + 1, ...; they sum to 1
};

std::vector<Cover> Covers(int shown, int drawn)
{
    std::vector<Cover> out(static_cast<size_t>(shown));
    const double f = double(drawn) / shown;
    for (int i = 0; i < shown; ++i) {
        const double a = i * f, b = (i + 1) * f;
        Cover &c = out[size_t(i)];
        c.first = int(a);
        for (int d = c.first; d < drawn && d < b; ++d) {
            c.weights.push_back((std::min(b, d + 1.0) - std::max(a, double(d))) / f);
        }
    }
    return out;
}

// PSNR of a shown picture (value(x, y) per shown pixel) against the drawn pixels' reference
// figures (reference(pixel)) scaled to the shown size by area averaging, one axis after the other.
template <typename Value, typename Reference>
double PsnrAtScale(Value value, int width, int height, const std::vector<uint32_t> &drawn, int drawnWidth,
                   int drawnHeight, Reference reference)
{
    if (width <= 0 || height <= 0 || drawnWidth <= 0 || drawnHeight <= 0 ||
        drawn.size() != size_t(drawnWidth) * size_t(drawnHeight)) {
        return 0;
    }
    const std::vector<Cover> cx = Covers(width, drawnWidth);
    const std::vector<Cover> cy = Covers(height, drawnHeight);
    // Each drawn row at the shown width, then the shown rows from those.
    std::vector<double> rows(size_t(drawnHeight) * size_t(width));
    std::vector<double> line(static_cast<size_t>(drawnWidth));
    for (int sy = 0; sy < drawnHeight; ++sy) {
        for (int sx = 0; sx < drawnWidth; ++sx) {
            line[size_t(sx)] = reference(drawn[size_t(sy) * size_t(drawnWidth) + size_t(sx)]);
        }
        for (int x = 0; x < width; ++x) {
            const Cover &c = cx[size_t(x)];
            double v = 0;
            for (size_t k = 0; k < c.weights.size(); ++k) {
                v += line[size_t(c.first) + k] * c.weights[k];
            }
            rows[size_t(sy) * size_t(width) + size_t(x)] = v;
        }
    }
    double se = 0;
    for (int y = 0; y < height; ++y) {
        const Cover &c = cy[size_t(y)];
        for (int x = 0; x < width; ++x) {
            double ref = 0;
            for (size_t k = 0; k < c.weights.size(); ++k) {
                ref += rows[(size_t(c.first) + k) * size_t(width) + size_t(x)] * c.weights[k];
            }
            const double d = value(x, y) - ref;
            se += d * d;
        }
    }
    const double mse = se / (double(width) * double(height));
    return mse <= 1e-9 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace pattern

std::optional<uint32_t> ReadShownStamp(const uint32_t *pixels, int width, int height, int stride, int drawnWidth,
                                       int drawnHeight)
{
    return ReadStampAtScale([&](int x, int y) { return Luma(pixels[size_t(y) * size_t(stride) + size_t(x)]); },
                            width, height, drawnWidth, drawnHeight);
}

double ShownLumaPsnr(const uint32_t *pixels, int width, int height, int stride, const std::vector<uint32_t> &drawn,
                     int drawnWidth, int drawnHeight)
{
    return PsnrAtScale([&](int x, int y) { return Luma(pixels[size_t(y) * size_t(stride) + size_t(x)]); }, width,
                       height, drawn, drawnWidth, drawnHeight, [](uint32_t p) { return Luma(p); });
}

std::optional<uint32_t> ReadScaledStamp(const uint8_t *luma, int width, int height, int stride, int drawnWidth,
                                        int drawnHeight)
{
    return ReadStampAtScale([&](int x, int y) { return double(luma[size_t(y) * size_t(stride) + size_t(x)]); },
                            width, height, drawnWidth, drawnHeight);
}

double ScaledLumaPsnr(const uint8_t *luma, int width, int height, int stride, const std::vector<uint32_t> &drawn,
                      int drawnWidth, int drawnHeight, LumaForm form)
{
    const double kr = form.matrix == LumaMatrix::Bt709 ? 0.2126 : 0.299;
    const double kb = form.matrix == LumaMatrix::Bt709 ? 0.0722 : 0.114;
    const double kg = 1.0 - kr - kb;
    return PsnrAtScale([&](int x, int y) { return double(luma[size_t(y) * size_t(stride) + size_t(x)]); }, width,
                       height, drawn, drawnWidth, drawnHeight, [&](uint32_t p) {
                           const double e =
                               kr * double((p >> 16) & 255) + kg * double((p >> 8) & 255) + kb * double(p & 255);
                           return form.fullRange ? e : 16.0 + e * 219.0 / 255.0;
                       });
}

}  // namespace roompeer
