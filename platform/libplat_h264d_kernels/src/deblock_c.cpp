// Deblocking filters, portable: the table keeps them whatever the processor. One call filters
// one edge: 16 lines of luma or 8 lines of one chroma plane. "H" kernels filter across a
// vertical edge (samples of a row, step 1 across the edge, pitch from line to line), "V"
// kernels across a horizontal edge (step pitch across the edge, 1 from line to line).
#include "h264d_kernels.h"
#include "kernel_util.h"

namespace h264dk {
namespace {

// The samples of one edge as rows: e[k][line] is sample k - 4 across the edge (k 0..3 p3..p0,
// 4..7 q0..q3). The filters work on these rows in loops without branches, which the compiler
// vectorises over the lines; only the gather and scatter depend on the edge's direction.
// 1 when |d| < limit: the filters' conditions as integers, combined with & and blended by
// multiplication.
inline int32_t Within(int32_t d, int32_t limit)
{
    return Abs(d) < limit ? 1 : 0;
}

struct Edge {
    uint8_t e[8][16];
};

void Gather(Edge &g, const uint8_t *pix, ptrdiff_t along, ptrdiff_t across, int lines, int from, int to)
{
    for (int k = from; k < to; ++k) {
        const uint8_t *p = pix + (k - 4) * across;
        for (int line = 0; line < lines; ++line) {
            g.e[k][line] = p[line * along];
        }
    }
}

void Scatter(const Edge &g, uint8_t *pix, ptrdiff_t along, ptrdiff_t across, int lines, int from, int to)
{
    for (int k = from; k < to; ++k) {
        uint8_t *p = pix + (k - 4) * across;
        for (int line = 0; line < lines; ++line) {
            p[line * along] = g.e[k][line];
        }
    }
}

// Normal luma filter (bS < 4) over 16 lines; tc0[i] covers lines 4i..4i+3, a tc0 below 0
// leaves its lines as they are.
void LumaLt4(uint8_t *pix, ptrdiff_t along, ptrdiff_t across, int32_t alpha, int32_t beta, const int8_t *tc0)
{
    Edge g;
    Gather(g, pix, along, across, 16, 1, 7);
    int8_t tcs[16];
    for (int line = 0; line < 16; ++line) {
        tcs[line] = tc0[line >> 2];
    }
    for (int line = 0; line < 16; ++line) {
        const int32_t t0 = tcs[line];
        const int32_t p2 = g.e[1][line], p1 = g.e[2][line], p0 = g.e[3][line];
        const int32_t q0 = g.e[4][line], q1 = g.e[5][line], q2 = g.e[6][line];
        const int32_t on = (t0 >= 0 ? 1 : 0) & Within(p0 - q0, alpha) & Within(p1 - p0, beta) &
                           Within(q1 - q0, beta);
        const int32_t ap = Within(p2 - p0, beta);
        const int32_t aq = Within(q2 - q0, beta);
        const int32_t tc = t0 + ap + aq;
        const int32_t delta = Clip3(-tc, tc, ((q0 - p0) * 4 + (p1 - q1) + 4) >> 3) * on;
        const int32_t avg = (p0 + q0 + 1) >> 1;
        g.e[2][line] = static_cast<uint8_t>(p1 + Clip3(-t0, t0, (p2 + avg - 2 * p1) >> 1) * (on & ap));
        g.e[3][line] = Clip255(p0 + delta);
        g.e[4][line] = Clip255(q0 - delta);
        g.e[5][line] = static_cast<uint8_t>(q1 + Clip3(-t0, t0, (q2 + avg - 2 * q1) >> 1) * (on & aq));
    }
    Scatter(g, pix, along, across, 16, 2, 6);
}

// Strong luma filter (bS 4) over 16 lines.
void LumaEq4(uint8_t *pix, ptrdiff_t along, ptrdiff_t across, int32_t alpha, int32_t beta)
{
    Edge g;
    Gather(g, pix, along, across, 16, 0, 8);
    for (int line = 0; line < 16; ++line) {
        const int32_t p3 = g.e[0][line], p2 = g.e[1][line], p1 = g.e[2][line], p0 = g.e[3][line];
        const int32_t q0 = g.e[4][line], q1 = g.e[5][line], q2 = g.e[6][line], q3 = g.e[7][line];
        const int32_t on = Within(p0 - q0, alpha) & Within(p1 - p0, beta) & Within(q1 - q0, beta);
        const int32_t small = Within(p0 - q0, (alpha >> 2) + 2);
        const int32_t strongP = on & small & Within(p2 - p0, beta);
        const int32_t strongQ = on & small & Within(q2 - q0, beta);
        const int32_t weakP = on & (strongP ^ 1);
        const int32_t weakQ = on & (strongQ ^ 1);
        // Selections as blends by the 0/1 conditions: x + (y - x) * c.
        g.e[1][line] = static_cast<uint8_t>(p2 + (((2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3) - p2) * strongP);
        g.e[2][line] = static_cast<uint8_t>(p1 + (((p2 + p1 + p0 + q0 + 2) >> 2) - p1) * strongP);
        g.e[3][line] = static_cast<uint8_t>(p0 + (((p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3) - p0) * strongP +
                                            (((2 * p1 + p0 + q1 + 2) >> 2) - p0) * weakP);
        g.e[4][line] = static_cast<uint8_t>(q0 + (((p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3) - q0) * strongQ +
                                            (((2 * q1 + q0 + p1 + 2) >> 2) - q0) * weakQ);
        g.e[5][line] = static_cast<uint8_t>(q1 + (((p0 + q0 + q1 + q2 + 2) >> 2) - q1) * strongQ);
        g.e[6][line] = static_cast<uint8_t>(q2 + (((2 * q3 + 3 * q2 + q1 + q0 + p0 + 4) >> 3) - q2) * strongQ);
    }
    Scatter(g, pix, along, across, 16, 1, 7);
}

// Normal chroma filter over 8 lines; tc0[i] covers lines 2i and 2i + 1, tC = tc0 + 1.
void ChromaLt4(uint8_t *pix, ptrdiff_t along, ptrdiff_t across, int32_t alpha, int32_t beta, const int8_t *tc0)
{
    Edge g;
    Gather(g, pix, along, across, 8, 2, 6);
    int8_t tcs[8];
    for (int line = 0; line < 8; ++line) {
        tcs[line] = tc0[line >> 1];
    }
    for (int line = 0; line < 8; ++line) {
        const int32_t t0 = tcs[line];
        const int32_t p1 = g.e[2][line], p0 = g.e[3][line];
        const int32_t q0 = g.e[4][line], q1 = g.e[5][line];
        const int32_t on = (t0 >= 0 ? 1 : 0) & Within(p0 - q0, alpha) & Within(p1 - p0, beta) &
                           Within(q1 - q0, beta);
        const int32_t tc = t0 + 1;
        const int32_t delta = Clip3(-tc, tc, ((q0 - p0) * 4 + (p1 - q1) + 4) >> 3) * on;
        g.e[3][line] = Clip255(p0 + delta);
        g.e[4][line] = Clip255(q0 - delta);
    }
    Scatter(g, pix, along, across, 8, 3, 5);
}

// Strong chroma filter over 8 lines.
void ChromaEq4(uint8_t *pix, ptrdiff_t along, ptrdiff_t across, int32_t alpha, int32_t beta)
{
    Edge g;
    Gather(g, pix, along, across, 8, 2, 6);
    for (int line = 0; line < 8; ++line) {
        const int32_t p1 = g.e[2][line], p0 = g.e[3][line];
        const int32_t q0 = g.e[4][line], q1 = g.e[5][line];
        const int32_t on = Within(p0 - q0, alpha) & Within(p1 - p0, beta) & Within(q1 - q0, beta);
        g.e[3][line] = static_cast<uint8_t>(p0 + (((2 * p1 + p0 + q1 + 2) >> 2) - p0) * on);
        g.e[4][line] = static_cast<uint8_t>(q0 + (((2 * q1 + q0 + p1 + 2) >> 2) - q0) * on);
    }
    Scatter(g, pix, along, across, 8, 3, 5);
}

} // namespace
} // namespace h264dk

extern "C" {

void DeblockLumaLt4H_c(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta, const int8_t *tc0)
{
    h264dk::LumaLt4(pix, pitch, 1, alpha, beta, tc0);
}

void DeblockLumaLt4V_c(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta, const int8_t *tc0)
{
    h264dk::LumaLt4(pix, 1, pitch, alpha, beta, tc0);
}

void DeblockLumaEq4H_c(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta)
{
    h264dk::LumaEq4(pix, pitch, 1, alpha, beta);
}

void DeblockLumaEq4V_c(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta)
{
    h264dk::LumaEq4(pix, 1, pitch, alpha, beta);
}

void DeblockChromaLt4H_c_ext(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta, const int8_t *tc0)
{
    h264dk::ChromaLt4(pix, pitch, 1, alpha, beta, tc0);
}

void DeblockChromaLt4V_c_ext(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta, const int8_t *tc0)
{
    h264dk::ChromaLt4(pix, 1, pitch, alpha, beta, tc0);
}

void DeblockChromaEq4H_c_ext(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta)
{
    h264dk::ChromaEq4(pix, pitch, 1, alpha, beta);
}

void DeblockChromaEq4V_c_ext(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta)
{
    h264dk::ChromaEq4(pix, 1, pitch, alpha, beta);
}

} // extern "C"
