// Inverse transforms, portable: the 4x4 and 8x8 residual transforms with rounding, add to the
// prediction and clip, and the DC transforms of Intra 16x16 luma and of chroma with their
// scaling. Coefficients arrive scaled by the dequantisation tables, whose values carry
// LevelScale << (qP / 6 + 2) for 4x4 blocks; intermediate values are kept in 32 bits.
#include "h264d_kernels.h"
#include "kernel_util.h"

namespace h264dk {
namespace {

// One 1-D 4-point inverse transform of in[0], in[step], in[2 step], in[3 step].
inline void Idct4(const int32_t *in, int32_t *out, int step)
{
    const int32_t e = in[0] + in[2 * step];
    const int32_t f = in[0] - in[2 * step];
    const int32_t g = (in[step] >> 1) - in[3 * step];
    const int32_t h = in[step] + (in[3 * step] >> 1);
    out[0] = e + h;
    out[step] = f + g;
    out[2 * step] = f - g;
    out[3 * step] = e - h;
}

// One 1-D 8-point inverse transform.
inline void Idct8(const int32_t *in, int32_t *out, int step)
{
    const int32_t d0 = in[0], d1 = in[step], d2 = in[2 * step], d3 = in[3 * step];
    const int32_t d4 = in[4 * step], d5 = in[5 * step], d6 = in[6 * step], d7 = in[7 * step];
    const int32_t a0 = d0 + d4;
    const int32_t a1 = -d3 + d5 - d7 - (d7 >> 1);
    const int32_t a2 = d0 - d4;
    const int32_t a3 = d1 + d7 - d3 - (d3 >> 1);
    const int32_t a4 = (d2 >> 1) - d6;
    const int32_t a5 = -d1 + d7 + d5 + (d5 >> 1);
    const int32_t a6 = d2 + (d6 >> 1);
    const int32_t a7 = d3 + d5 + d1 + (d1 >> 1);
    const int32_t b0 = a0 + a6;
    const int32_t b1 = a1 + (a7 >> 2);
    const int32_t b2 = a2 + a4;
    const int32_t b3 = a3 + (a5 >> 2);
    const int32_t b4 = a2 - a4;
    const int32_t b5 = (a3 >> 2) - a5;
    const int32_t b6 = a0 - a6;
    const int32_t b7 = a7 - (a1 >> 2);
    out[0] = b0 + b7;
    out[step] = b2 + b5;
    out[2 * step] = b4 + b3;
    out[3 * step] = b6 + b1;
    out[4 * step] = b6 - b1;
    out[5 * step] = b4 - b3;
    out[6 * step] = b2 - b5;
    out[7 * step] = b0 - b7;
}

template <int N>
void IdctAdd(uint8_t *dst, const int16_t *coef, int32_t pitch)
{
    int32_t in[N * N], tmp[N * N], out[N * N];
    for (int i = 0; i < N * N; ++i) {
        in[i] = coef[i];
    }
    for (int row = 0; row < N; ++row) {  // horizontal: each row
        if (N == 4) {
            Idct4(in + row * N, tmp + row * N, 1);
        } else {
            Idct8(in + row * N, tmp + row * N, 1);
        }
    }
    for (int col = 0; col < N; ++col) {  // vertical: each column
        if (N == 4) {
            Idct4(tmp + col, out + col, N);
        } else {
            Idct8(tmp + col, out + col, N);
        }
    }
    for (int y = 0; y < N; ++y) {
        uint8_t *d = At(dst, pitch, 0, y);
        for (int x = 0; x < N; ++x) {
            d[x] = Clip255(d[x] + ((out[y * N + x] + 32) >> 6));
        }
    }
}

// Element [y][x] of the luma DC matrix: the DC of the 4x4 block at column x, row y, which is
// block 4 * (y / 2 * 2 + x / 2) + 2 * (y % 2) + x % 2 of the decoding order.
inline int LumaDcIndex(int x, int y)
{
    return 16 * (((y >> 1) * 2 + (x >> 1)) * 4 + (y & 1) * 2 + (x & 1));
}

} // namespace
} // namespace h264dk

extern "C" {

void IdctResAddPred_c_ext(uint8_t *dst, const int16_t *coef, int32_t pitch)
{
    h264dk::IdctAdd<4>(dst, coef, pitch);
}

void IdctResAddPred8x8_c_ext(uint8_t *dst, const int16_t *coef, int32_t pitch)
{
    h264dk::IdctAdd<8>(dst, coef, pitch);
}

// f = H c H with the Hadamard matrix rows (1 1 1 1), (1 1 -1 -1), (1 -1 -1 1), (1 -1 1 -1), then dcY = (f * LevelScale << (qP / 6) + 32) >> 6,
// which with the table value (LevelScale << (qP / 6 + 2)) is (f * level + 128) >> 8: the same
// for every qP as the standard's two cases (below 36 and from 36 on).
void WelsLumaDcDequantIdct_ext(int16_t *coef, int32_t level)
{
    int32_t c[16], t[16];
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            c[y * 4 + x] = coef[h264dk::LumaDcIndex(x, y)];
        }
    }
    for (int y = 0; y < 4; ++y) {
        const int32_t *r = c + y * 4;
        const int32_t s0 = r[0] + r[1], s1 = r[0] - r[1], s2 = r[2] + r[3], s3 = r[2] - r[3];
        t[y * 4 + 0] = s0 + s2;
        t[y * 4 + 1] = s0 - s2;
        t[y * 4 + 2] = s1 - s3;
        t[y * 4 + 3] = s1 + s3;
    }
    for (int x = 0; x < 4; ++x) {
        const int32_t s0 = t[x] + t[4 + x], s1 = t[x] - t[4 + x], s2 = t[8 + x] + t[12 + x],
                      s3 = t[8 + x] - t[12 + x];
        const int32_t f[4] = {s0 + s2, s0 - s2, s1 - s3, s1 + s3};
        for (int y = 0; y < 4; ++y) {
            const int64_t v = (static_cast<int64_t>(f[y]) * level + 128) >> 8;
            coef[h264dk::LumaDcIndex(x, y)] = static_cast<int16_t>(v);
        }
    }
}

// 2x2 transform of one chroma component's DC values, then dcC = (f * LevelScale << (qP / 6)) >> 5,
// which with the table value is (f * level) >> 7.
void WelsChromaDcIdct_ext(int16_t *coef, int32_t level)
{
    const int32_t c0 = coef[0], c1 = coef[16], c2 = coef[32], c3 = coef[48];
    const int32_t f[4] = {c0 + c1 + c2 + c3, c0 - c1 + c2 - c3, c0 + c1 - c2 - c3, c0 - c1 - c2 + c3};
    for (int k = 0; k < 4; ++k) {
        coef[16 * k] = static_cast<int16_t>((static_cast<int64_t>(f[k]) * level) >> 7);
    }
}

} // extern "C"
