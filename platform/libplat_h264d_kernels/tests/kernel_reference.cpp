/*
 * Computes the expected results that the kernel tests compare against, written as plain integer
 * arithmetic close to the equations of the H.264 standard rather than for speed. Sample
 * interpolation and intra prediction read a Plane through Get at block-relative positions, while
 * deblocking, residual transforms and DC transforms work on int arrays supplied by the caller. The
 * intra predictors write a row-major prediction and return false, leaving pred untouched, when the
 * mode needs a neighbour that is not available. Apart from the generator passed to the fill
 * methods no state is kept between calls, so the functions can be called in any order.
 */
#include "kernel_reference.h"

#include <algorithm>
#include <cstdlib>

namespace h264dref {

void Plane::FillRandom(std::mt19937 &rng)
{
    for (auto &v : data) {
        v = static_cast<uint8_t>(rng());
    }
}

// Overwrites the whole buffer with one of five patterns. Only kind 0 draws from rng, so the other
// kinds leave the random sequence where it was. The flat and checkered patterns provoke saturation
// and sharp edges that random samples seldom give.
void Plane::Fill(int kind, std::mt19937 &rng)
{
    for (size_t i = 0; i < data.size(); ++i) {
        // Positions are counted in the buffer, by pitch, and not from the origin of a block, so
        // the phase of a pattern at a block depends on where the block lies.
        const size_t x = i % static_cast<size_t>(pitch);
        const size_t y = i / static_cast<size_t>(pitch);
        switch (kind) {
        case 0: data[i] = static_cast<uint8_t>(rng()); break;
        case 1: data[i] = 0; break;
        case 2: data[i] = 255; break;
        case 3: data[i] = ((x + y) & 1) ? 255 : 0; break;
        // Tiles two samples wide and three high. For example x = 2, y = 0 gives 255 and x = 2, y =
        // 3 gives 0. Unlike the fine checkerboard it has runs of equal neighbours, and its steps
        // fall differently in the two directions.
        default: data[i] = ((x / 2 + y / 3) & 1) ? 255 : 0; break;
        }
    }
}

namespace {

int Clip1(int v)
{
    return std::min(255, std::max(0, v));
}

// Needs lo <= hi. The callers here pass a symmetric range such as -tC..tC, so a negative strength
// would break it.
int Clip3(int lo, int hi, int v)
{
    return std::min(hi, std::max(lo, v));
}

} // namespace

// ---- 8.4.2.2.1 ----
int LumaSample(const Plane &ref, int xInt, int yInt, int xFrac, int yFrac)
{
    // The half samples below are all computed before the position is looked at, so columns and
    // rows -2 to 3 around the sample are read even when both fractions are 0.
    auto G = [&](int dx, int dy) { return ref.Get(xInt + dx, yInt + dy); };
    // The weights 1, -5, 20, 20, -5, 1 add up to 32, so a flat area of value v gives 32 * v. The
    // result is neither rounded nor clipped, because j1 needs it at full precision.
    auto tap = [](int E, int F, int G0, int H, int I, int J) { return E - 5 * F + 20 * G0 + 20 * H - 5 * I + J; };
    // Intermediate b1 at row dy (half sample between columns 0 and 1), h1 at column dx.
    auto b1 = [&](int dy) { return tap(G(-2, dy), G(-1, dy), G(0, dy), G(1, dy), G(2, dy), G(3, dy)); };
    auto h1 = [&](int dx) { return tap(G(dx, -2), G(dx, -1), G(dx, 0), G(dx, 1), G(dx, 2), G(dx, 3)); };
    // j1 from the vertical intermediates of columns -2..3 (the standard's cc, dd, h1, m1, ee, ff).
    const int j1 = tap(h1(-2), h1(-1), h1(0), h1(1), h1(2), h1(3));
    // One filter pass has a gain of 32, so it is undone by adding 16 and shifting by 5.
    const int b = Clip1((b1(0) + 16) >> 5);
    const int h = Clip1((h1(0) + 16) >> 5);
    // s is the horizontal half sample one row down and m the vertical half sample one column to
    // the right. The quarter positions near those edges average with them.
    const int s = Clip1((b1(1) + 16) >> 5);
    const int m = Clip1((h1(1) + 16) >> 5);
    // Two passes give a gain of 32 * 32 = 1024, hence 512 and a shift of 10 in a single step.
    // Rounding after the first pass would give different results.
    const int j = Clip1((j1 + 512) >> 10);
    const int g = G(0, 0);
    const int H = G(1, 0);
    const int M = G(0, 1);
    // The fractions are in quarter samples, 0 to 3. With xFrac = 3 and yFrac = 1 the index is 7,
    // which averages b above and m to the right. The averages round up, and they use half samples
    // that are already rounded and clipped.
    switch (yFrac * 4 + xFrac) {  // Table 8-12
    case 0: return g;
    case 1: return (g + b + 1) >> 1;       // a
    case 2: return b;
    case 3: return (H + b + 1) >> 1;       // c
    case 4: return (g + h + 1) >> 1;       // d
    case 5: return (b + h + 1) >> 1;       // e
    case 6: return (b + j + 1) >> 1;       // f
    case 7: return (b + m + 1) >> 1;       // g
    case 8: return h;
    case 9: return (h + j + 1) >> 1;       // i
    case 10: return j;
    case 11: return (j + m + 1) >> 1;      // k
    case 12: return (M + h + 1) >> 1;      // n
    case 13: return (h + s + 1) >> 1;      // p
    case 14: return (j + s + 1) >> 1;      // q
    default: return (m + s + 1) >> 1;      // r
    }
}

// ---- 8.4.2.2.2 ----
int ChromaSample(const Plane &ref, int xInt, int yInt, int xFrac, int yFrac)
{
    // The fractions are in eighths, 0 to 7, and the four weights add up to 64. With xFrac = 2 and
    // yFrac = 4 they are 24, 8, 24 and 8. All four samples are read even when a fraction is 0 and
    // their weight vanishes.
    const int A = ref.Get(xInt, yInt), B = ref.Get(xInt + 1, yInt);
    const int C = ref.Get(xInt, yInt + 1), D = ref.Get(xInt + 1, yInt + 1);
    return ((8 - xFrac) * (8 - yFrac) * A + xFrac * (8 - yFrac) * B + (8 - xFrac) * yFrac * C + xFrac * yFrac * D +
            32) >>
           6;
}

// ---- 8.7.2.3 / 8.7.2.4 ----
void FilterLine(int *p, int *q, bool chroma, int bS, int alpha, int beta, int tc0)
{
    // Index 0 is the sample next to the edge and higher indices lie farther away on either side.
    // The comparisons are strict, so an alpha or beta of 0 switches the filter off. A step of
    // alpha or more is taken as picture content and left alone.
    const bool filterSamplesFlag =
        bS != 0 && std::abs(p[0] - q[0]) < alpha && std::abs(p[1] - p[0]) < beta && std::abs(q[1] - q[0]) < beta;
    if (!filterSamplesFlag) {
        return;
    }
    // Three samples per side are read, and later written back, for chroma too, so the arrays need
    // at least three entries. A fourth is read only by the strong luma filter.
    const int ap = std::abs(p[2] - p[0]);
    const int aq = std::abs(q[2] - q[0]);
    // The results are collected in copies because each equation uses unfiltered samples. Writing
    // p[0] at once would change the values that the equations for p[1] and for the q side see.
    int pp[3] = {p[0], p[1], p[2]};
    int qq[3] = {q[0], q[1], q[2]};
    if (bS < 4) {
        // For luma each side that is smooth adds 1 to the limit: tc0 = 2 with only ap below beta
        // gives 3. Chroma adds a fixed 1.
        const int tC = chroma ? tc0 + 1 : tc0 + (ap < beta ? 1 : 0) + (aq < beta ? 1 : 0);
        // With p[1], p[0], q[0], q[1] = 58, 60, 70, 72 the value is (40 - 14 + 4) >> 3 = 3. If tC
        // is 2 it is cut to 2, and the edge samples become 62 and 68.
        const int delta = Clip3(-tC, tC, (((q[0] - p[0]) * 4) + (p[1] - q[1]) + 4) >> 3);
        pp[0] = Clip1(p[0] + delta);
        qq[0] = Clip1(q[0] - delta);
        if (!chroma && ap < beta) {
            // The second sample is limited by tc0 and not by tC. No clipping to 0..255 is needed,
            // as the step moves p[1] towards an average of existing samples and does not pass it.
            pp[1] = p[1] + Clip3(-tc0, tc0, (p[2] + ((p[0] + q[0] + 1) >> 1) - (p[1] * 2)) >> 1);
        }
        if (!chroma && aq < beta) {
            qq[1] = q[1] + Clip3(-tc0, tc0, (q[2] + ((p[0] + q[0] + 1) >> 1) - (q[1] * 2)) >> 1);
        }
    } else {
        // The strong filter also wants a small step at the edge itself: with alpha = 40 the
        // difference must be below 12. Larger steps get the short filter even if the sides are
        // smooth.
        const bool strong = std::abs(p[0] - q[0]) < ((alpha >> 2) + 2);
        // The two sides are decided separately, so one may change three samples while the other
        // changes one. Chroma takes the short filter on both sides.
        if (!chroma && ap < beta && strong) {
            pp[0] = (p[2] + 2 * p[1] + 2 * p[0] + 2 * q[0] + q[1] + 4) >> 3;
            pp[1] = (p[2] + p[1] + p[0] + q[0] + 2) >> 2;
            pp[2] = (2 * p[3] + 3 * p[2] + p[1] + p[0] + q[0] + 4) >> 3;
        } else {
            pp[0] = (2 * p[1] + p[0] + q[1] + 2) >> 2;
        }
        if (!chroma && aq < beta && strong) {
            qq[0] = (p[1] + 2 * p[0] + 2 * q[0] + 2 * q[1] + q[2] + 4) >> 3;
            qq[1] = (p[0] + q[0] + q[1] + q[2] + 2) >> 2;
            qq[2] = (2 * q[3] + 3 * q[2] + q[1] + q[0] + p[0] + 4) >> 3;
        } else {
            qq[0] = (2 * q[1] + q[0] + p[1] + 2) >> 2;
        }
    }
    // Samples that no branch changed still hold their original values in the copies, so writing
    // all three back is harmless.
    for (int k = 0; k < 3; ++k) {
        p[k] = pp[k];
        q[k] = qq[k];
    }
}

// ---- 8.5.12.2 ----
void Residual4x4(const int *d, int *r)
{
    // Rows are transformed first and columns second. The order is part of the result, because the
    // halving shifts drop bits and swapping the passes could change the outcome. A lone d[0] = 64
    // spreads unchanged through both passes and yields (64 + 32) >> 6 = 1 in all 16 places.
    int f[4][4], h[4][4];
    for (int i = 0; i < 4; ++i) {  // each row of d
        const int *di = d + 4 * i;
        // The shift is applied to the coefficient before the sum and rounds down: 5 >> 1 is 2 and
        // -5 >> 1 is -3. Shifting the sum instead would not match bit for bit.
        const int e0 = di[0] + di[2], e1 = di[0] - di[2], e2 = (di[1] >> 1) - di[3], e3 = di[1] + (di[3] >> 1);
        f[i][0] = e0 + e3;
        f[i][1] = e1 + e2;
        f[i][2] = e1 - e2;
        f[i][3] = e0 - e3;
    }
    for (int j = 0; j < 4; ++j) {  // each column of f
        const int g0 = f[0][j] + f[2][j], g1 = f[0][j] - f[2][j], g2 = (f[1][j] >> 1) - f[3][j],
                  g3 = f[1][j] + (f[3][j] >> 1);
        h[0][j] = g0 + g3;
        h[1][j] = g1 + g2;
        h[2][j] = g1 - g2;
        h[3][j] = g0 - g3;
    }
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // The scale of both passes is removed once, at the end. Halves round upwards, so 32
            // gives 1 and -32 gives 0.
            r[4 * i + j] = (h[i][j] + 32) >> 6;
        }
    }
}

// ---- 8.5.13.2 ----
namespace {
// One 8-point pass, used for rows and for columns. Even inputs feed the even-numbered e and f
// terms and odd inputs the odd-numbered ones. Each pair out[k] and out[7 - k] is then the sum and
// the difference of one even and one odd term. A lone d[0] comes out unchanged in all eight
// places.
void Transform8(const int *d, int *out)
{
    const int e0 = d[0] + d[4];
    // x + (x >> 1) stands for 1.5 times x, rounded down: 7 gives 10 and -3 gives -5. Each shift
    // has to act on its own input to keep this rounding.
    const int e1 = -d[3] + d[5] - d[7] - (d[7] >> 1);
    const int e2 = d[0] - d[4];
    const int e3 = d[1] + d[7] - d[3] - (d[3] >> 1);
    const int e4 = (d[2] >> 1) - d[6];
    const int e5 = -d[1] + d[7] + d[5] + (d[5] >> 1);
    const int e6 = d[2] + (d[6] >> 1);
    const int e7 = d[3] + d[5] + d[1] + (d[1] >> 1);
    const int f0 = e0 + e6, f1 = e1 + (e7 >> 2), f2 = e2 + e4, f3 = e3 + (e5 >> 2);
    const int f4 = e2 - e4, f5 = (e3 >> 2) - e5, f6 = e0 - e6, f7 = e7 - (e1 >> 2);
    out[0] = f0 + f7;
    out[1] = f2 + f5;
    out[2] = f4 + f3;
    out[3] = f6 + f1;
    out[4] = f6 - f1;
    out[5] = f4 - f3;
    out[6] = f2 - f5;
    out[7] = f0 - f7;
}
} // namespace

void Residual8x8(const int *d, int *r)
{
    // g holds the result of the row pass and m that of the column pass. Both are int, so extreme
    // 16-bit coefficients do not wrap on the way.
    int g[8][8], m[8][8];
    for (int i = 0; i < 8; ++i) {
        Transform8(d + 8 * i, g[i]);
    }
    for (int j = 0; j < 8; ++j) {
        // Transform8 reads eight consecutive values, so a column is gathered first and its result
        // scattered back.
        int col[8], out[8];
        for (int i = 0; i < 8; ++i) {
            col[i] = g[i][j];
        }
        Transform8(col, out);
        for (int i = 0; i < 8; ++i) {
            m[i][j] = out[i];
        }
    }
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            r[8 * i + j] = (m[i][j] + 32) >> 6;
        }
    }
}

// ---- 8.5.10 ----
void LumaDc(const int *c, int qP, int levelScale, int *dcY)
{
    // The matrix is symmetric, so the same table serves on the left and on the right and f = H * c
    // * H without a transpose.
    static const int kH[4][4] = {{1, 1, 1, 1}, {1, 1, -1, -1}, {1, -1, -1, 1}, {1, -1, 1, -1}};
    int t[4][4] = {}, f[4][4] = {};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            for (int k = 0; k < 4; ++k) {
                // First product, which combines the rows of c. Both t and f start at zero, as the
                // loops accumulate into them.
                t[i][j] += kH[i][k] * c[4 * k + j];
            }
        }
    }
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            for (int k = 0; k < 4; ++k) {
                f[i][j] += t[i][k] * kH[k][j];
            }
        }
    }
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // Widened before scaling, since the product with levelScale and a power of two may
            // exceed 32 bits.
            const long long v = f[i][j];
            // From qP 36 on the scale is a whole factor and the result is exact. Below that it is
            // a right shift by 6 - qP / 6 with rounding, whose term 1 << (5 - qP / 6) would need a
            // negative shift from qP 36. At qP 0 with levelScale 160, a value of 1 gives (160 +
            // 32) >> 6 = 3.
            if (qP >= 36) {
                // Multiplying by the power of two avoids a left shift of a negative value, which
                // older C++ standards leave undefined.
                dcY[4 * i + j] = static_cast<int>((v * levelScale) * (1LL << (qP / 6 - 6)));
            } else {
                dcY[4 * i + j] = static_cast<int>((v * levelScale + (1LL << (5 - qP / 6))) >> (6 - qP / 6));
            }
        }
    }
}

// ---- 8.5.11 ----
void ChromaDc(const int *c, int qP, int levelScale, int *dcC)
{
    // The four inputs are a 2x2 block in raster order. The outputs are, in turn, the sum, left
    // minus right, top minus bottom and the difference of the diagonals.
    const int f[4] = {c[0] + c[1] + c[2] + c[3], c[0] - c[1] + c[2] - c[3], c[0] + c[1] - c[2] - c[3],
                      c[0] - c[1] - c[2] + c[3]};
    for (int k = 0; k < 4; ++k) {
        // Unlike the luma case there is no rounding term, so the shift rounds down. At qP 1 with
        // levelScale 176, a value of 1 gives 5 and a value of -1 gives -6.
        dcC[k] = static_cast<int>(((static_cast<long long>(f[k]) * levelScale) * (1LL << (qP / 6))) >> 5);
    }
}

// ---- 8.3.1.2 ----
bool Intra4x4(const Plane &pl, int x0, int y0, int mode, Avail a, int *pred)
{
    // p(x, y) for x, y in -1..7 relative to the block, with the top-right substitution.
    auto avail = [&](int x, int y) {
        if (y == -1 && x == -1) return a.topLeft;
        if (y == -1 && x >= 4) return a.topRight;
        if (y == -1) return a.top;
        return a.left;
    };
    auto p = [&](int x, int y) {
        // When the top-right block is missing, columns 4 to 7 of the row above all take the sample
        // at column 3. This applies only if the row above exists; the modes that read so far to
        // the right check a.top first.
        if (y == -1 && x >= 4 && !a.topRight && a.top) {
            return pl.Get(x0 + 3, y0 - 1);
        }
        return pl.Get(x0 + x, y0 + y);
    };
    // Arguments are x first and then y, as in the standard's notation, while the storage is row by
    // row.
    auto P = [&](int x, int y) -> int & { return pred[4 * y + x]; };
    switch (mode) {
    case 0:  // Vertical
        if (!a.top) return false;
        for (int y = 0; y < 4; ++y) for (int x = 0; x < 4; ++x) P(x, y) = p(x, -1);
        return true;
    case 1:  // Horizontal
        if (!a.left) return false;
        for (int y = 0; y < 4; ++y) for (int x = 0; x < 4; ++x) P(x, y) = p(-1, y);
        return true;
    case 2: {  // DC
        int v;
        // The divisor follows the number of samples: eight with both edges, four with one, each
        // with half of it added for rounding. With no neighbour the middle value 128 is used, so
        // this mode does not fail.
        if (a.top && a.left) {
            v = (p(0, -1) + p(1, -1) + p(2, -1) + p(3, -1) + p(-1, 0) + p(-1, 1) + p(-1, 2) + p(-1, 3) + 4) >> 3;
        } else if (a.left) {
            v = (p(-1, 0) + p(-1, 1) + p(-1, 2) + p(-1, 3) + 2) >> 2;
        } else if (a.top) {
            v = (p(0, -1) + p(1, -1) + p(2, -1) + p(3, -1) + 2) >> 2;
        } else {
            v = 128;
        }
        for (int i = 0; i < 16; ++i) pred[i] = v;
        return true;
    }
    case 3:  // Diagonal_Down_Left
        if (!a.top) return false;
        // The last sample would need p(8, -1), which lies beyond the eight samples above, so p(7,
        // -1) is counted three times instead.
        for (int y = 0; y < 4; ++y) for (int x = 0; x < 4; ++x)
            P(x, y) = (x == 3 && y == 3) ? (p(6, -1) + 3 * p(7, -1) + 2) >> 2
                                         : (p(x + y, -1) + 2 * p(x + y + 1, -1) + p(x + y + 2, -1) + 2) >> 2;
        return true;
    case 4:  // Diagonal_Down_Right
        if (!a.top || !a.left || !a.topLeft) return false;
        for (int y = 0; y < 4; ++y) for (int x = 0; x < 4; ++x) {
            // Samples on one diagonal share a value. Right of the main diagonal it comes from the
            // row above, left of it from the left column, and on it from both around the corner.
            // At (1, 0) index x - y - 2 is -1, which is the corner sample.
            if (x > y) P(x, y) = (p(x - y - 2, -1) + 2 * p(x - y - 1, -1) + p(x - y, -1) + 2) >> 2;
            else if (x < y) P(x, y) = (p(-1, y - x - 2) + 2 * p(-1, y - x - 1) + p(-1, y - x) + 2) >> 2;
            else P(x, y) = (p(0, -1) + 2 * p(-1, -1) + p(-1, 0) + 2) >> 2;
        }
        return true;
    case 5:  // Vertical_Right
        if (!a.top || !a.left || !a.topLeft) return false;
        for (int y = 0; y < 4; ++y) for (int x = 0; x < 4; ++x) {
            // z tells which edge the direction meets. Even values from 0 up lie between two
            // samples above and average them, odd ones use three samples, and -1 wraps around the
            // corner. Values of -2 and -3 occur only at x = 0, so the left-column formula can do
            // without x.
            const int z = 2 * x - y;
            if (z >= 0 && z % 2 == 0) P(x, y) = (p(x - (y >> 1) - 1, -1) + p(x - (y >> 1), -1) + 1) >> 1;
            else if (z >= 0) P(x, y) = (p(x - (y >> 1) - 2, -1) + 2 * p(x - (y >> 1) - 1, -1) + p(x - (y >> 1), -1) + 2) >> 2;
            else if (z == -1) P(x, y) = (p(-1, 0) + 2 * p(-1, -1) + p(0, -1) + 2) >> 2;
            else P(x, y) = (p(-1, y - 1) + 2 * p(-1, y - 2) + p(-1, y - 3) + 2) >> 2;
        }
        return true;
    case 6:  // Horizontal_Down
        if (!a.top || !a.left || !a.topLeft) return false;
        for (int y = 0; y < 4; ++y) for (int x = 0; x < 4; ++x) {
            // Mode 5 with the roles of row and column exchanged. Values of -2 and -3 occur only at
            // y = 0: the sample at (3, 0) uses p(2, -1), p(1, -1) and p(0, -1).
            const int z = 2 * y - x;
            if (z >= 0 && z % 2 == 0) P(x, y) = (p(-1, y - (x >> 1) - 1) + p(-1, y - (x >> 1)) + 1) >> 1;
            else if (z >= 0) P(x, y) = (p(-1, y - (x >> 1) - 2) + 2 * p(-1, y - (x >> 1) - 1) + p(-1, y - (x >> 1)) + 2) >> 2;
            else if (z == -1) P(x, y) = (p(-1, 0) + 2 * p(-1, -1) + p(0, -1) + 2) >> 2;
            else P(x, y) = (p(x - 1, -1) + 2 * p(x - 2, -1) + p(x - 3, -1) + 2) >> 2;
        }
        return true;
    case 7:  // Vertical_Left
        if (!a.top) return false;
        for (int y = 0; y < 4; ++y) for (int x = 0; x < 4; ++x) {
            // Even rows average two samples and odd rows filter three. The farthest index is 3 + 1
            // + 2 = 6, so this mode also depends on the top-right samples or their replacement.
            if (y == 0 || y == 2) P(x, y) = (p(x + (y >> 1), -1) + p(x + (y >> 1) + 1, -1) + 1) >> 1;
            else P(x, y) = (p(x + (y >> 1), -1) + 2 * p(x + (y >> 1) + 1, -1) + p(x + (y >> 1) + 2, -1) + 2) >> 2;
        }
        return true;
    default:  // Horizontal_Up
        if (!a.left) return false;
        for (int y = 0; y < 4; ++y) for (int x = 0; x < 4; ++x) {
            // The direction runs down the left column and leaves it at the bottom. z = 5 weights
            // the last sample three times, and larger values, up to 9, just repeat p(-1, 3), as
            // nothing below it may be used.
            const int z = x + 2 * y;
            if (z < 5 && z % 2 == 0) P(x, y) = (p(-1, y + (x >> 1)) + p(-1, y + (x >> 1) + 1) + 1) >> 1;
            else if (z < 5) P(x, y) = (p(-1, y + (x >> 1)) + 2 * p(-1, y + (x >> 1) + 1) + p(-1, y + (x >> 1) + 2) + 2) >> 2;
            else if (z == 5) P(x, y) = (p(-1, 2) + 3 * p(-1, 3) + 2) >> 2;
            else P(x, y) = p(-1, 3);
        }
        return true;
    }
    (void)avail;
}

// ---- 8.3.2.2 ----
bool Intra8x8(const Plane &pl, int x0, int y0, int mode, Avail a, int *pred)
{
    // Unfiltered p with the top-right substitution, then the filtering process 8.3.2.2.1 into q.
    auto raw = [&](int x, int y) {
        // Columns 8 to 15 are replaced by column 7 before filtering, so the replaced samples pass
        // through the smoothing as well.
        if (y == -1 && x >= 8 && !a.topRight) {
            return pl.Get(x0 + 7, y0 - 1);
        }
        return pl.Get(x0 + x, y0 + y);
    };
    // Entries are set only for edges that are available. Each mode must check its neighbours
    // before it reads these arrays, since top and left have no initial values.
    int top[16], left[8], corner = 0;
    if (a.top) {
        // Without the corner the first sample takes its weight as well, so the weights still add
        // up to 4. With samples 60 and 80 and a corner of 100 the result is 75, and without the
        // corner it is 65.
        top[0] = a.topLeft ? (raw(-1, -1) + 2 * raw(0, -1) + raw(1, -1) + 2) >> 2 : (3 * raw(0, -1) + raw(1, -1) + 2) >> 2;
        for (int x = 1; x <= 14; ++x) top[x] = (raw(x - 1, -1) + 2 * raw(x, -1) + raw(x + 1, -1) + 2) >> 2;
        // The last sample has no right neighbour and is counted three times, as is the last one in
        // the left column.
        top[15] = (raw(14, -1) + 3 * raw(15, -1) + 2) >> 2;
    }
    if (a.topLeft) {
        // The corner is smoothed with its neighbours on both edges, or with the one that exists at
        // triple weight for itself. All filtering reads raw samples, so no filtered value enters
        // another one.
        if (!a.top || !a.left) {
            if (a.top) corner = (3 * raw(-1, -1) + raw(0, -1) + 2) >> 2;
            else if (a.left) corner = (3 * raw(-1, -1) + raw(-1, 0) + 2) >> 2;
            else corner = raw(-1, -1);
        } else {
            corner = (raw(0, -1) + 2 * raw(-1, -1) + raw(-1, 0) + 2) >> 2;
        }
    }
    if (a.left) {
        left[0] = a.topLeft ? (raw(-1, -1) + 2 * raw(-1, 0) + raw(-1, 1) + 2) >> 2 : (3 * raw(-1, 0) + raw(-1, 1) + 2) >> 2;
        for (int y = 1; y <= 6; ++y) left[y] = (raw(-1, y - 1) + 2 * raw(-1, y) + raw(-1, y + 1) + 2) >> 2;
        left[7] = (raw(-1, 6) + 3 * raw(-1, 7) + 2) >> 2;
    }
    // From here on the predictors see filtered samples. Any position not in the row above is taken
    // from the left column and x is ignored, so callers may pass only x = -1 there.
    auto p = [&](int x, int y) {
        if (x == -1 && y == -1) return corner;
        if (y == -1) return top[x];
        return left[y];
    };
    auto P = [&](int x, int y) -> int & { return pred[8 * y + x]; };
    switch (mode) {
    case 0:
        if (!a.top) return false;
        for (int y = 0; y < 8; ++y) for (int x = 0; x < 8; ++x) P(x, y) = p(x, -1);
        return true;
    case 1:
        if (!a.left) return false;
        for (int y = 0; y < 8; ++y) for (int x = 0; x < 8; ++x) P(x, y) = p(-1, y);
        return true;
    case 2: {
        int v = 128;
        int st = 0, sl = 0;
        // The availability tests sit inside the loop because a missing edge has no values to add
        // up. With both edges the sum covers 16 samples, hence 8 and a shift of 4.
        for (int k = 0; k < 8; ++k) {
            if (a.top) st += p(k, -1);
            if (a.left) sl += p(-1, k);
        }
        if (a.top && a.left) v = (st + sl + 8) >> 4;
        else if (a.left) v = (sl + 4) >> 3;
        else if (a.top) v = (st + 4) >> 3;
        for (int i = 0; i < 64; ++i) pred[i] = v;
        return true;
    }
    case 3:
        if (!a.top) return false;
        // As for 4x4 blocks, the last sample has no right neighbour left, here beyond p(15, -1),
        // and counts it three times.
        for (int y = 0; y < 8; ++y) for (int x = 0; x < 8; ++x)
            P(x, y) = (x == 7 && y == 7) ? (p(14, -1) + 3 * p(15, -1) + 2) >> 2
                                         : (p(x + y, -1) + 2 * p(x + y + 1, -1) + p(x + y + 2, -1) + 2) >> 2;
        return true;
    case 4:
        if (!a.top || !a.left || !a.topLeft) return false;
        for (int y = 0; y < 8; ++y) for (int x = 0; x < 8; ++x) {
            if (x > y) P(x, y) = (p(x - y - 2, -1) + 2 * p(x - y - 1, -1) + p(x - y, -1) + 2) >> 2;
            else if (x < y) P(x, y) = (p(-1, y - x - 2) + 2 * p(-1, y - x - 1) + p(-1, y - x) + 2) >> 2;
            else P(x, y) = (p(0, -1) + 2 * p(-1, -1) + p(-1, 0) + 2) >> 2;
        }
        return true;
    case 5:
        if (!a.top || !a.left || !a.topLeft) return false;
        for (int y = 0; y < 8; ++y) for (int x = 0; x < 8; ++x) {
            // z runs from -7 to 14 here, and values below -1 occur for x up to 2, so the
            // left-column formula has to include 2 * x. At (1, 5) z is -3 and the samples are
            // p(-1, 2), p(-1, 1) and p(-1, 0).
            const int z = 2 * x - y;
            if (z >= 0 && z % 2 == 0) P(x, y) = (p(x - (y >> 1) - 1, -1) + p(x - (y >> 1), -1) + 1) >> 1;
            else if (z >= 0) P(x, y) = (p(x - (y >> 1) - 2, -1) + 2 * p(x - (y >> 1) - 1, -1) + p(x - (y >> 1), -1) + 2) >> 2;
            else if (z == -1) P(x, y) = (p(-1, 0) + 2 * p(-1, -1) + p(0, -1) + 2) >> 2;
            else P(x, y) = (p(-1, y - 2 * x - 1) + 2 * p(-1, y - 2 * x - 2) + p(-1, y - 2 * x - 3) + 2) >> 2;
        }
        return true;
    case 6:
        if (!a.top || !a.left || !a.topLeft) return false;
        for (int y = 0; y < 8; ++y) for (int x = 0; x < 8; ++x) {
            // The mirror image of mode 5. For z below -1 the row above is used at offset x - 2 *
            // y: at (5, 1) the samples are p(2, -1), p(1, -1) and p(0, -1).
            const int z = 2 * y - x;
            if (z >= 0 && z % 2 == 0) P(x, y) = (p(-1, y - (x >> 1) - 1) + p(-1, y - (x >> 1)) + 1) >> 1;
            else if (z >= 0) P(x, y) = (p(-1, y - (x >> 1) - 2) + 2 * p(-1, y - (x >> 1) - 1) + p(-1, y - (x >> 1)) + 2) >> 2;
            else if (z == -1) P(x, y) = (p(-1, 0) + 2 * p(-1, -1) + p(0, -1) + 2) >> 2;
            else P(x, y) = (p(x - 2 * y - 1, -1) + 2 * p(x - 2 * y - 2, -1) + p(x - 2 * y - 3, -1) + 2) >> 2;
        }
        return true;
    case 7:
        if (!a.top) return false;
        for (int y = 0; y < 8; ++y) for (int x = 0; x < 8; ++x) {
            // The farthest index is 7 + 3 + 2 = 12, which lies within the 16 filtered samples
            // above.
            if (y % 2 == 0) P(x, y) = (p(x + (y >> 1), -1) + p(x + (y >> 1) + 1, -1) + 1) >> 1;
            else P(x, y) = (p(x + (y >> 1), -1) + 2 * p(x + (y >> 1) + 1, -1) + p(x + (y >> 1) + 2, -1) + 2) >> 2;
        }
        return true;
    default:
        if (!a.left) return false;
        for (int y = 0; y < 8; ++y) for (int x = 0; x < 8; ++x) {
            // The left column ends at row 7, so z = 13 is the last blended value. Everything above
            // it, up to 21, repeats p(-1, 7).
            const int z = x + 2 * y;
            if (z < 13 && z % 2 == 0) P(x, y) = (p(-1, y + (x >> 1)) + p(-1, y + (x >> 1) + 1) + 1) >> 1;
            else if (z < 13) P(x, y) = (p(-1, y + (x >> 1)) + 2 * p(-1, y + (x >> 1) + 1) + p(-1, y + (x >> 1) + 2) + 2) >> 2;
            else if (z == 13) P(x, y) = (p(-1, 6) + 3 * p(-1, 7) + 2) >> 2;
            else P(x, y) = p(-1, 7);
        }
        return true;
    }
}

// ---- 8.3.3 ----
bool Intra16x16(const Plane &pl, int x0, int y0, int mode, Avail a, int *pred)
{
    auto p = [&](int x, int y) { return pl.Get(x0 + x, y0 + y); };
    switch (mode) {
    case 0:
        if (!a.top) return false;
        for (int y = 0; y < 16; ++y) for (int x = 0; x < 16; ++x) pred[16 * y + x] = p(x, -1);
        return true;
    case 1:
        if (!a.left) return false;
        for (int y = 0; y < 16; ++y) for (int x = 0; x < 16; ++x) pred[16 * y + x] = p(-1, y);
        return true;
    case 2: {
        int st = 0, sl = 0;
        // Both edges are summed before the availability is looked at, so the row above and the
        // column to the left must be readable in the plane even when flagged as missing. The flags
        // then decide which sums count.
        for (int k = 0; k < 16; ++k) {
            st += p(k, -1);
            sl += p(-1, k);
        }
        int v = 128;
        if (a.top && a.left) v = (st + sl + 16) >> 5;
        else if (a.left) v = (sl + 8) >> 4;
        else if (a.top) v = (st + 8) >> 4;
        for (int i = 0; i < 256; ++i) pred[i] = v;
        return true;
    }
    default: {
        if (!a.top || !a.left || !a.topLeft) return false;
        int H = 0, V = 0;
        // H weighs differences of samples that lie symmetrically around column 7, the outer ones
        // more. At x = 7 the index 6 - x is -1, which is the corner, and this is why the mode
        // needs topLeft.
        for (int x = 0; x <= 7; ++x) H += (x + 1) * (p(8 + x, -1) - p(6 - x, -1));
        for (int y = 0; y <= 7; ++y) V += (y + 1) * (p(-1, 8 + y) - p(-1, 6 - y));
        const int aa = 16 * (p(-1, 15) + p(15, -1));
        // b and c are slopes in units of 1/32 per sample. If the row above rises by 1 per column,
        // H is 2 * 204 = 408 and b = (2040 + 32) >> 6 = 32, exactly one step per column.
        const int b = (5 * H + 32) >> 6;
        const int c = (5 * V + 32) >> 6;
        for (int y = 0; y < 16; ++y) for (int x = 0; x < 16; ++x)
            pred[16 * y + x] = Clip1((aa + b * (x - 7) + c * (y - 7) + 16) >> 5);
        return true;
    }
    }
}

// ---- 8.3.4 (4:2:0) ----
bool IntraChroma(const Plane &pl, int x0, int y0, int mode, Avail a, int *pred)
{
    auto p = [&](int x, int y) { return pl.Get(x0 + x, y0 + y); };
    switch (mode) {
    case 0:  // DC, per 4x4 chroma block
        for (int blk = 0; blk < 4; ++blk) {
            // blk counts the four 4x4 blocks in raster order: block 1 starts at (4, 0) and block 2
            // at (0, 4).
            const int xO = 4 * (blk & 1), yO = 4 * (blk >> 1);
            int st = 0, sl = 0;
            for (int k = 0; k < 4; ++k) {
                st += p(xO + k, -1);
                sl += p(-1, yO + k);
            }
            int v = 128;
            // Blocks 0 and 3, on the diagonal, average both edges when they can. Each block uses
            // the four samples directly above its columns and the four directly left of its rows,
            // even if other blocks lie in between.
            if ((xO == 0 && yO == 0) || (xO > 0 && yO > 0)) {
                if (a.top && a.left) v = (st + sl + 4) >> 3;
                else if (a.left) v = (sl + 2) >> 2;
                else if (a.top) v = (st + 2) >> 2;
            } else if (xO > 0 && yO == 0) {
                // The upper right block prefers the row above even when the left column is there
                // as well, because the row touches it and the column does not. The left column is
                // just the fallback.
                if (a.top) v = (st + 2) >> 2;
                else if (a.left) v = (sl + 2) >> 2;
            } else {
                // The lower left block has the opposite preference, the left column first. With
                // neither edge, each of the blocks keeps 128.
                if (a.left) v = (sl + 2) >> 2;
                else if (a.top) v = (st + 2) >> 2;
            }
            for (int y = 0; y < 4; ++y) for (int x = 0; x < 4; ++x) pred[8 * (yO + y) + xO + x] = v;
        }
        return true;
    case 1:
        if (!a.left) return false;
        for (int y = 0; y < 8; ++y) for (int x = 0; x < 8; ++x) pred[8 * y + x] = p(-1, y);
        return true;
    case 2:
        if (!a.top) return false;
        for (int y = 0; y < 8; ++y) for (int x = 0; x < 8; ++x) pred[8 * y + x] = p(x, -1);
        return true;
    default: {
        if (!a.top || !a.left || !a.topLeft) return false;
        int H = 0, V = 0;
        // Four differences around column 3. The last one reads 2 - 3 = -1, the corner, as in the
        // 16x16 case.
        for (int x = 0; x <= 3; ++x) H += (x + 1) * (p(4 + x, -1) - p(2 - x, -1));
        for (int y = 0; y <= 3; ++y) V += (y + 1) * (p(-1, 4 + y) - p(-1, 2 - y));
        const int aa = 16 * (p(-1, 7) + p(7, -1));
        // The factor 34 suits the shorter edge: a rise of 1 per column gives H = 2 * 30 = 60 and b
        // = (2040 + 32) >> 6 = 32, the same unit of 1/32 per sample as for luma.
        const int b = (34 * H + 32) >> 6;
        const int c = (34 * V + 32) >> 6;
        for (int y = 0; y < 8; ++y) for (int x = 0; x < 8; ++x)
            pred[8 * y + x] = Clip1((aa + b * (x - 3) + c * (y - 3) + 16) >> 5);
        return true;
    }
    }
}

} // namespace h264dref
