// The 4x4 transforms and quantisers of the desktop encoder. The forward side is the encoder's
// own choice (integer core transform, dead-zone quantiser); the inverse side is written as the
// decoding process states it, term for term, because any shortcut that rounds differently
// makes the encoder's reference drift away from what decoders show.
#include "transform.h"

#include <cstddef>
#include <cstdlib>

#include "dsp_portable.h"

namespace deskenc {

namespace {

// QP'c for qPi 30..51; below 30 it is qPi itself.
constexpr uint8_t kChromaQpHigh[22] = {29, 30, 31, 32, 32, 33, 34, 34, 35, 35, 36,
                                       36, 37, 37, 37, 38, 38, 38, 39, 39, 39, 39};

inline uint8_t Clip1(int32_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// LevelScale4x4 of a flat matrix: weightScale 16 times normAdjust.
inline int32_t LevelScale(int qp, int pos)
{
    return 16 * quant::kNormAdjust[qp % 6][quant::ClassOf(pos)];
}

using quant::DeadZone;
using quant::QuantOne;

} // namespace

int ChromaQp(int qp)
{
    const int qpi = qp < 0 ? 0 : (qp > 51 ? 51 : qp);
    return qpi < 30 ? qpi : kChromaQpHigh[qpi - 30];
}

namespace portable {

void ForwardTransform4x4(const uint8_t *src, int srcStride, const uint8_t *pred, int predStride, int16_t coef[16])
{
    int32_t d[16];
    for (int y = 0; y < 4; ++y) {
        const uint8_t *s = src + static_cast<ptrdiff_t>(y) * srcStride;
        const uint8_t *p = pred + static_cast<ptrdiff_t>(y) * predStride;
        for (int x = 0; x < 4; ++x) {
            d[4 * y + x] = s[x] - p[x];
        }
    }
    int32_t t[16];
    for (int y = 0; y < 4; ++y) {  // each row: horizontal frequencies
        const int32_t *r = d + 4 * y;
        const int32_t s03 = r[0] + r[3], d03 = r[0] - r[3], s12 = r[1] + r[2], d12 = r[1] - r[2];
        t[4 * y + 0] = s03 + s12;
        t[4 * y + 1] = 2 * d03 + d12;
        t[4 * y + 2] = s03 - s12;
        t[4 * y + 3] = d03 - 2 * d12;
    }
    for (int x = 0; x < 4; ++x) {  // each column: vertical frequencies
        const int32_t s03 = t[x] + t[12 + x], d03 = t[x] - t[12 + x], s12 = t[4 + x] + t[8 + x],
                      d12 = t[4 + x] - t[8 + x];
        coef[x] = static_cast<int16_t>(s03 + s12);
        coef[4 + x] = static_cast<int16_t>(2 * d03 + d12);
        coef[8 + x] = static_cast<int16_t>(s03 - s12);
        coef[12 + x] = static_cast<int16_t>(d03 - 2 * d12);
    }
}

int Quant4x4(int16_t c[16], int qp, bool intra, int firstCoef)
{
    const int qbits = 15 + qp / 6;
    const int32_t f = DeadZone(qbits, intra);
    const int32_t *mf = quant::kMf[qp % 6];
    int nonZero = 0;
    for (int k = firstCoef; k < 16; ++k) {
        c[k] = QuantOne(c[k], mf[quant::ClassOf(k)], f, qbits);
        nonZero += c[k] != 0;
    }
    return nonZero;
}

void ScanLevels4x4(int16_t c[16], int first, int16_t out[16])
{
    for (int k = 0; k + first < 16; ++k) {
        int16_t &v = c[kZigzag4x4[k + first]];
        v = v < -kMaxCavlcLevel ? -kMaxCavlcLevel : (v > kMaxCavlcLevel ? kMaxCavlcLevel : v);
        out[k] = v;
    }
    if (first != 0) {
        out[15] = 0;
    }
}

int ForwardQuant8x8(const uint8_t *src, int srcStride, const uint8_t *pred, int predStride, int qp, bool intra,
                    int firstCoef, int16_t (*coef)[16], int rowStep, bool *dense)
{
    int count = 0;
    bool big = false;
    for (int k = 0; k < 4; ++k) {
        const int bx = k & 1, by = k >> 1;
        int16_t *c = coef[by * rowStep + bx];
        const ptrdiff_t so = static_cast<ptrdiff_t>(by * 4) * srcStride + bx * 4;
        const ptrdiff_t po = static_cast<ptrdiff_t>(by * 4) * predStride + bx * 4;
        ForwardTransform4x4(src + so, srcStride, pred + po, predStride, c);
        count += Quant4x4(c, qp, intra, firstCoef);
        for (int i = firstCoef; i < 16; ++i) {
            big = big || c[i] > 1 || c[i] < -1;
        }
    }
    if (dense != nullptr) {
        *dense = big;
    }
    return count;
}

// d = c * LevelScale4x4 scaled by 2^(qP / 6 - 4), rounded when that is a right shift.
void Dequant4x4(int16_t c[16], int qp, int firstCoef)
{
    for (int k = firstCoef; k < 16; ++k) {
        const int32_t v = c[k] * LevelScale(qp, k);
        if (qp >= 24) {
            c[k] = static_cast<int16_t>(v * (1 << (qp / 6 - 4)));
        } else {
            c[k] = static_cast<int16_t>((v + (1 << (3 - qp / 6))) >> (4 - qp / 6));
        }
    }
}

void InverseTransformAdd4x4(const int16_t c[16], uint8_t *dst, int stride)
{
    int32_t f[16];
    for (int i = 0; i < 4; ++i) {  // each row of d
        const int16_t *d = c + 4 * i;
        const int32_t e0 = d[0] + d[2];
        const int32_t e1 = d[0] - d[2];
        const int32_t e2 = (d[1] >> 1) - d[3];
        const int32_t e3 = d[1] + (d[3] >> 1);
        f[4 * i + 0] = e0 + e3;
        f[4 * i + 1] = e1 + e2;
        f[4 * i + 2] = e1 - e2;
        f[4 * i + 3] = e0 - e3;
    }
    for (int j = 0; j < 4; ++j) {  // each column of f
        const int32_t g0 = f[j] + f[8 + j];
        const int32_t g1 = f[j] - f[8 + j];
        const int32_t g2 = (f[4 + j] >> 1) - f[12 + j];
        const int32_t g3 = f[4 + j] + (f[12 + j] >> 1);
        const int32_t h[4] = {g0 + g3, g1 + g2, g1 - g2, g0 - g3};
        for (int i = 0; i < 4; ++i) {
            uint8_t *p = dst + static_cast<ptrdiff_t>(i) * stride + j;
            *p = Clip1(*p + ((h[i] + 32) >> 6));
        }
    }
}

void DequantInverseAdd8x8(int16_t (*coef)[16], int rowStep, int qp, int firstCoef, const int16_t *dc, uint8_t *dst,
                          int stride)
{
    for (int k = 0; k < 4; ++k) {
        int16_t *c = coef[(k >> 1) * rowStep + (k & 1)];
        Dequant4x4(c, qp, firstCoef);
        if (dc != nullptr) {
            c[0] = dc[k];
        }
        InverseTransformAdd4x4(c, dst + static_cast<ptrdiff_t>((k >> 1) * 4) * stride + (k & 1) * 4, stride);
    }
}

} // namespace portable

void ForwardHadamard4x4(int16_t dc[16])
{
    int32_t t[16];
    for (int y = 0; y < 4; ++y) {
        const int16_t *r = dc + 4 * y;
        const int32_t s01 = r[0] + r[1], d01 = r[0] - r[1], s23 = r[2] + r[3], d23 = r[2] - r[3];
        t[4 * y + 0] = s01 + s23;
        t[4 * y + 1] = s01 - s23;
        t[4 * y + 2] = d01 - d23;
        t[4 * y + 3] = d01 + d23;
    }
    for (int x = 0; x < 4; ++x) {
        const int32_t s01 = t[x] + t[4 + x], d01 = t[x] - t[4 + x], s23 = t[8 + x] + t[12 + x],
                      d23 = t[8 + x] - t[12 + x];
        // Halved so that the sixteen summed DCs fit the coefficients' 16 bits; the quantiser
        // takes the lost bit back with one more bit of shift.
        dc[x] = static_cast<int16_t>((s01 + s23 + 1) >> 1);
        dc[4 + x] = static_cast<int16_t>((s01 - s23 + 1) >> 1);
        dc[8 + x] = static_cast<int16_t>((d01 - d23 + 1) >> 1);
        dc[12 + x] = static_cast<int16_t>((d01 + d23 + 1) >> 1);
    }
}

int QuantLumaDc(int16_t dc[16], int qp, bool intra)
{
    return quant::QuantDc(dc, 16, qp, intra);
}

// f = H c H with H's rows (1 1 1 1), (1 1 -1 -1), (1 -1 -1 1), (1 -1 1 -1); then dcY = f *
// LevelScale4x4(qP % 6, 0, 0) scaled by 2^(qP / 6 - 6), rounded when that is a right shift.
void InverseLumaDc(int16_t dc[16], int qp)
{
    int32_t t[16];
    for (int i = 0; i < 4; ++i) {
        const int16_t *r = dc + 4 * i;
        t[4 * i + 0] = r[0] + r[1] + r[2] + r[3];
        t[4 * i + 1] = r[0] + r[1] - r[2] - r[3];
        t[4 * i + 2] = r[0] - r[1] - r[2] + r[3];
        t[4 * i + 3] = r[0] - r[1] + r[2] - r[3];
    }
    const int32_t scale = LevelScale(qp, 0);
    for (int j = 0; j < 4; ++j) {
        const int32_t f[4] = {t[j] + t[4 + j] + t[8 + j] + t[12 + j], t[j] + t[4 + j] - t[8 + j] - t[12 + j],
                              t[j] - t[4 + j] - t[8 + j] + t[12 + j], t[j] - t[4 + j] + t[8 + j] - t[12 + j]};
        for (int i = 0; i < 4; ++i) {
            const int64_t fs = static_cast<int64_t>(f[i]) * scale;
            int64_t v;
            if (qp >= 36) {
                v = fs * (1 << (qp / 6 - 6));
            } else {
                v = (fs + (1 << (5 - qp / 6))) >> (6 - qp / 6);
            }
            dc[4 * i + j] = static_cast<int16_t>(v);
        }
    }
}

// f = H c H with H = (1 1), (1 -1); dcC = ((f * LevelScale4x4(qP % 6, 0, 0)) << (qP / 6)) >> 5.
void InverseChromaDc(int16_t dc[4], int qpc)
{
    const int32_t c0 = dc[0], c1 = dc[1], c2 = dc[2], c3 = dc[3];
    const int32_t f[4] = {c0 + c1 + c2 + c3, c0 - c1 + c2 - c3, c0 + c1 - c2 - c3, c0 - c1 - c2 + c3};
    const int32_t scale = LevelScale(qpc, 0);
    for (int k = 0; k < 4; ++k) {
        dc[k] = static_cast<int16_t>((static_cast<int64_t>(f[k]) * scale * (1 << (qpc / 6))) >> 5);
    }
}

namespace portable {

void InverseDcAdd4x4(int dc, uint8_t *dst, int stride)
{
    const int32_t r = (dc + 32) >> 6;
    for (int y = 0; y < 4; ++y) {
        uint8_t *p = dst + static_cast<ptrdiff_t>(y) * stride;
        for (int x = 0; x < 4; ++x) {
            p[x] = Clip1(p[x] + r);
        }
    }
}

} // namespace portable

} // namespace deskenc
