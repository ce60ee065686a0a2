// The integer MDCT: X[k] = sqrt(2/N) sum w[n] x[n] cos(pi/N (n + 1/2 + N/2)(k + 1/2)) and its
// inverse y[n] = sqrt(2/N) sum X[k] cos(...), so that windowing the inverse and overlap-adding
// halves gives the input back. Cosines in Q30 from one table of 8N entries per frame length;
// sums in 128 bits.
#include "aplc_mdct.h"

#include <cmath>

namespace aplc {
namespace {

struct Tables {
    int N;
    int32_t cosQ30[8 * 512];
    int16_t window[512];
    int64_t scaleQ30;  // sqrt(2/N)
};

Tables MakeTables(int N)
{
    Tables t{};
    t.N = N;
    for (int m = 0; m < 8 * N; ++m) {
        t.cosQ30[m] = static_cast<int32_t>(std::lround(std::cos(M_PI * m / (4.0 * N)) * 1073741824.0));
    }
    for (int i = 0; i < N; ++i) {
        const double v = std::floor(32768.0 * std::sin(M_PI * (i + 0.5) / (2.0 * N)));
        t.window[i] = static_cast<int16_t>(v > 32767.0 ? 32767.0 : v);
    }
    t.scaleQ30 = std::llround(std::sqrt(2.0 / N) * 1073741824.0);
    return t;
}

const Tables &For(int N)
{
    static const Tables t480 = MakeTables(480);
    static const Tables t512 = MakeTables(512);
    return N == 480 ? t480 : t512;
}

// cos(pi/(4N) (2n + 1 + N)(2k + 1)) as a table index.
inline int Index(int n, int k, int N)
{
    return static_cast<int>((static_cast<int64_t>(2 * n + 1 + N) * (2 * k + 1)) % (8 * N));
}

int32_t RoundShift(__int128 v, int shift)
{
    const __int128 half = static_cast<__int128>(1) << (shift - 1);
    return static_cast<int32_t>(v >= 0 ? (v + half) >> shift : -((-v + half) >> shift));
}

}  // namespace

const int16_t *SineWindow(int N)
{
    return For(N).window;
}

void MdctForward(const int16_t *x, int N, int32_t *coeffs)
{
    const Tables &t = For(N);
    for (int k = 0; k < N; ++k) {
        __int128 acc = 0;
        for (int n = 0; n < 2 * N; ++n) {
            const int64_t v = static_cast<int64_t>(x[n]) * WindowTap(t.window, N, n);  // Q15
            acc += static_cast<__int128>(v) * t.cosQ30[Index(n, k, N)];               // Q45
        }
        // x sqrt(2/N) (Q30), to kMdctFracBits fraction bits: Q75 -> Q4.
        coeffs[k] = RoundShift(acc * t.scaleQ30, 75 - kMdctFracBits);
    }
}

void MdctInverse(const int32_t *coeffs, int N, int32_t *y)
{
    const Tables &t = For(N);
    for (int n = 0; n < 2 * N; ++n) {
        __int128 acc = 0;
        for (int k = 0; k < N; ++k) {
            acc += static_cast<__int128>(coeffs[k]) * t.cosQ30[Index(n, k, N)];  // Q34
        }
        y[n] = RoundShift(acc * t.scaleQ30, 60);  // Q64 -> Q4
    }
}

}  // namespace aplc
