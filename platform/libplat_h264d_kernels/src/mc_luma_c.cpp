// Luma motion compensation, portable: the 6-tap half-sample filter (1, -5, 20, 20, -5, 1) and
// the quarter-sample averages (rounded up) of the H.264 luma interpolation, for square blocks
// of 16, 8, 4 and 2 samples. The centre half sample is filtered from the unclipped
// intermediate values of the first pass; every other half sample is clipped after its pass.
#include "h264d_kernels.h"
#include "kernel_util.h"

namespace h264dk {
namespace {

inline int32_t Tap6(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f)
{
    return a - 5 * b + 20 * c + 20 * d - 5 * e + f;
}

inline uint8_t Avg(int32_t a, int32_t b)
{
    return static_cast<uint8_t>((a + b + 1) >> 1);
}

// The block is built from up to three planes of half samples, each computed once:
// b (horizontal, rows 0..N so that the row below is there for the lower quarter positions),
// h (vertical, columns 0..N so that the column right is there) and j (centre).
template <int N, int FX, int FY>
void LumaMc(uint8_t *dst, const uint8_t *src, int32_t pitch)
{
    constexpr int kPos = FY * 4 + FX;
    constexpr bool kNeedB = kPos == 1 || kPos == 2 || kPos == 3 || kPos == 5 || kPos == 6 || kPos == 7 ||
                            kPos == 13 || kPos == 14 || kPos == 15;
    constexpr bool kNeedH = kPos == 4 || kPos == 5 || kPos == 7 || kPos == 8 || kPos == 9 || kPos == 11 ||
                            kPos == 12 || kPos == 13 || kPos == 15;
    constexpr bool kNeedJ = kPos == 6 || kPos == 9 || kPos == 10 || kPos == 11 || kPos == 14;
    const ptrdiff_t s = pitch;

    uint8_t b[N + 1][N];
    uint8_t h[N][N + 1];
    uint8_t j[N][N];
    if (kNeedB) {
        for (int y = 0; y <= N; ++y) {
            const uint8_t *r = src + y * s;
            for (int x = 0; x < N; ++x) {
                b[y][x] = Clip255((Tap6(r[x - 2], r[x - 1], r[x], r[x + 1], r[x + 2], r[x + 3]) + 16) >> 5);
            }
        }
    }
    if (kNeedH) {
        for (int y = 0; y < N; ++y) {
            const uint8_t *r = src + y * s;
            for (int x = 0; x <= N; ++x) {
                h[y][x] = Clip255(
                    (Tap6(r[x - 2 * s], r[x - s], r[x], r[x + s], r[x + 2 * s], r[x + 3 * s]) + 16) >> 5);
            }
        }
    }
    if (kNeedJ) {
        int32_t t[N + 5][N];  // unclipped horizontal intermediates of rows -2..N+2
        for (int y = 0; y < N + 5; ++y) {
            const uint8_t *r = src + (y - 2) * s;
            for (int x = 0; x < N; ++x) {
                t[y][x] = Tap6(r[x - 2], r[x - 1], r[x], r[x + 1], r[x + 2], r[x + 3]);
            }
        }
        for (int y = 0; y < N; ++y) {
            for (int x = 0; x < N; ++x) {
                j[y][x] = Clip255(
                    (Tap6(t[y][x], t[y + 1][x], t[y + 2][x], t[y + 3][x], t[y + 4][x], t[y + 5][x]) + 512) >> 10);
            }
        }
    }

    for (int y = 0; y < N; ++y) {
        const uint8_t *g = src + y * s;
        uint8_t *d = dst + y * s;
        for (int x = 0; x < N; ++x) {
            switch (kPos) {
            case 0: d[x] = g[x]; break;                          // G
            case 1: d[x] = Avg(g[x], b[y][x]); break;            // a
            case 2: d[x] = b[y][x]; break;                       // b
            case 3: d[x] = Avg(g[x + 1], b[y][x]); break;        // c
            case 4: d[x] = Avg(g[x], h[y][x]); break;            // d
            case 5: d[x] = Avg(b[y][x], h[y][x]); break;         // e
            case 6: d[x] = Avg(b[y][x], j[y][x]); break;         // f
            case 7: d[x] = Avg(b[y][x], h[y][x + 1]); break;     // g
            case 8: d[x] = h[y][x]; break;                       // h
            case 9: d[x] = Avg(h[y][x], j[y][x]); break;         // i
            case 10: d[x] = j[y][x]; break;                      // j
            case 11: d[x] = Avg(j[y][x], h[y][x + 1]); break;    // k
            case 12: d[x] = Avg(g[x + s], h[y][x]); break;       // n
            case 13: d[x] = Avg(h[y][x], b[y + 1][x]); break;    // p
            case 14: d[x] = Avg(j[y][x], b[y + 1][x]); break;    // q
            default: d[x] = Avg(h[y][x + 1], b[y + 1][x]); break; // r
            }
        }
    }
}

} // namespace
} // namespace h264dk

#define H264DK_MC_C(N, XY, SUF)                                                                   \
    extern "C" void McDec_qpel##N##_mc##XY##_##SUF(uint8_t *dst, const uint8_t *src, int32_t pitch) \
    {                                                                                             \
        h264dk::LumaMc<N, (1##XY / 10) % 10, 1##XY % 10>(dst, src, pitch);                        \
    }
PLAT_H264D_KERNELS_LIST_16(H264DK_MC_C, 16, c_ext)
PLAT_H264D_KERNELS_LIST_16(H264DK_MC_C, 8, c_ext)
PLAT_H264D_KERNELS_LIST_16(H264DK_MC_C, 4, c_ext)
PLAT_H264D_KERNELS_LIST_16(H264DK_MC_C, 2, c_ext)
