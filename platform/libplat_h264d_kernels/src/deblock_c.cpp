// Deblocking filters, portable (the only variants: the table keeps them whatever the
// processor). One call filters one edge: 16 lines of luma or 8 lines of one chroma plane.
// "H" kernels filter across a vertical edge (samples of a row, step 1 along the line, pitch
// between lines), "V" kernels across a horizontal edge (step pitch along the line, 1 between
// lines).
#include "h264d_kernels.h"
#include "kernel_util.h"

namespace h264dk {
namespace {

// Normal luma filter (bS < 4) over 16 lines; tc0[i] covers lines 4i..4i+3.
void LumaLt4(uint8_t *pix, ptrdiff_t along, ptrdiff_t across, int32_t alpha, int32_t beta, const int8_t *tc0)
{
    for (int line = 0; line < 16; ++line) {
        const int32_t t0 = tc0[line >> 2];
        if (t0 < 0) {
            continue;
        }
        uint8_t *q = pix + line * along;
        const int32_t p0 = q[-across], p1 = q[-2 * across], p2 = q[-3 * across];
        const int32_t q0 = q[0], q1 = q[across], q2 = q[2 * across];
        if (Abs(p0 - q0) >= alpha || Abs(p1 - p0) >= beta || Abs(q1 - q0) >= beta) {
            continue;
        }
        const bool ap = Abs(p2 - p0) < beta;
        const bool aq = Abs(q2 - q0) < beta;
        const int32_t tc = t0 + (ap ? 1 : 0) + (aq ? 1 : 0);
        const int32_t delta = Clip3(-tc, tc, ((q0 - p0) * 4 + (p1 - q1) + 4) >> 3);
        q[-across] = Clip255(p0 + delta);
        q[0] = Clip255(q0 - delta);
        if (ap) {
            q[-2 * across] = static_cast<uint8_t>(p1 + Clip3(-t0, t0, (p2 + ((p0 + q0 + 1) >> 1) - (p1 << 1)) >> 1));
        }
        if (aq) {
            q[across] = static_cast<uint8_t>(q1 + Clip3(-t0, t0, (q2 + ((p0 + q0 + 1) >> 1) - (q1 << 1)) >> 1));
        }
    }
}

// Strong luma filter (bS 4) over 16 lines.
void LumaEq4(uint8_t *pix, ptrdiff_t along, ptrdiff_t across, int32_t alpha, int32_t beta)
{
    for (int line = 0; line < 16; ++line) {
        uint8_t *q = pix + line * along;
        const int32_t p0 = q[-across], p1 = q[-2 * across], p2 = q[-3 * across], p3 = q[-4 * across];
        const int32_t q0 = q[0], q1 = q[across], q2 = q[2 * across], q3 = q[3 * across];
        if (Abs(p0 - q0) >= alpha || Abs(p1 - p0) >= beta || Abs(q1 - q0) >= beta) {
            continue;
        }
        const bool small = Abs(p0 - q0) < ((alpha >> 2) + 2);
        if (small && Abs(p2 - p0) < beta) {
            q[-across] = static_cast<uint8_t>((p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3);
            q[-2 * across] = static_cast<uint8_t>((p2 + p1 + p0 + q0 + 2) >> 2);
            q[-3 * across] = static_cast<uint8_t>((2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3);
        } else {
            q[-across] = static_cast<uint8_t>((2 * p1 + p0 + q1 + 2) >> 2);
        }
        if (small && Abs(q2 - q0) < beta) {
            q[0] = static_cast<uint8_t>((p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3);
            q[across] = static_cast<uint8_t>((p0 + q0 + q1 + q2 + 2) >> 2);
            q[2 * across] = static_cast<uint8_t>((2 * q3 + 3 * q2 + q1 + q0 + p0 + 4) >> 3);
        } else {
            q[0] = static_cast<uint8_t>((2 * q1 + q0 + p1 + 2) >> 2);
        }
    }
}

// Normal chroma filter over 8 lines; tc0[i] covers lines 2i and 2i + 1, tC = tc0 + 1.
void ChromaLt4(uint8_t *pix, ptrdiff_t along, ptrdiff_t across, int32_t alpha, int32_t beta, const int8_t *tc0)
{
    for (int line = 0; line < 8; ++line) {
        const int32_t t0 = tc0[line >> 1];
        if (t0 < 0) {
            continue;
        }
        uint8_t *q = pix + line * along;
        const int32_t p0 = q[-across], p1 = q[-2 * across];
        const int32_t q0 = q[0], q1 = q[across];
        if (Abs(p0 - q0) >= alpha || Abs(p1 - p0) >= beta || Abs(q1 - q0) >= beta) {
            continue;
        }
        const int32_t tc = t0 + 1;
        const int32_t delta = Clip3(-tc, tc, ((q0 - p0) * 4 + (p1 - q1) + 4) >> 3);
        q[-across] = Clip255(p0 + delta);
        q[0] = Clip255(q0 - delta);
    }
}

// Strong chroma filter over 8 lines.
void ChromaEq4(uint8_t *pix, ptrdiff_t along, ptrdiff_t across, int32_t alpha, int32_t beta)
{
    for (int line = 0; line < 8; ++line) {
        uint8_t *q = pix + line * along;
        const int32_t p0 = q[-across], p1 = q[-2 * across];
        const int32_t q0 = q[0], q1 = q[across];
        if (Abs(p0 - q0) >= alpha || Abs(p1 - p0) >= beta || Abs(q1 - q0) >= beta) {
            continue;
        }
        q[-across] = static_cast<uint8_t>((2 * p1 + p0 + q1 + 2) >> 2);
        q[0] = static_cast<uint8_t>((2 * q1 + q0 + p1 + 2) >> 2);
    }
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
