// Intra prediction of luma blocks, portable: the 16x16 modes (with the plane prediction
// clipped), the 8x8 modes on reference samples smoothed by the [1 2 1] filter (whose ends
// depend on the top-left and top-right availability) and the 4x4 modes on the unfiltered
// neighbours. The directional 4x4 and 8x8 modes share one formulation over a top row T[-1..2N-1]
// and a left column L[-1..N-1], where T[-1] = L[-1] is the top-left sample.
#include "h264d_kernels.h"
#include "intra_luma_c.h"
#include "kernel_util.h"

namespace h264dk {

// Works out each sample on its own from the reference arrays, which the callers fill before dst is
// written. Both pointers must allow index -1, and t must reach 2n - 1. Each formula is a rounded
// average whose weights sum to 2 or 4, or a plain copy, so 8-bit references give a result in
// 0..255 and the final cast needs no clip. A mode not named in the switch is treated as HU.
template <int n>
void DirectionalPredN(int mode, const int32_t *t, const int32_t *l, uint8_t *dst, int32_t pitch)
{
    for (int y = 0; y < n; ++y) {
        uint8_t *d = At(dst, pitch, 0, y);
        for (int x = 0; x < n; ++x) {
            int32_t v = 0;
            switch (mode) {
            case H264D_I4_DDL:
                // The last corner would need t[2n], one past the row, so the final sample is
                // counted again. For n = 4 it uses t[6] + 3 * t[7].
                v = (x == n - 1 && y == n - 1) ? (t[2 * n - 2] + 3 * t[2 * n - 1] + 2) >> 2
                                               : (t[x + y] + 2 * t[x + y + 1] + t[x + y + 2] + 2) >> 2;
                break;
            case H264D_I4_DDR:
                // Samples on one down-right diagonal share x - y and so one value. At x = 3, y = 1
                // the taps are t[0], t[1], t[2]; below the main diagonal the left column takes
                // over, and on it the corner joins both sides.
                if (x > y) {
                    v = (t[x - y - 2] + 2 * t[x - y - 1] + t[x - y] + 2) >> 2;
                } else if (x < y) {
                    v = (l[y - x - 2] + 2 * l[y - x - 1] + l[y - x] + 2) >> 2;
                } else {
                    v = (t[0] + 2 * t[-1] + l[0] + 2) >> 2;
                }
                break;
            case H264D_I4_VR: {
                // Indices in terms of z: x - (y >> 1) is z / 2 for even z, (z + 1) / 2 for odd.
                const int z = 2 * x - y;
                // Even z falls halfway between two top samples: x = 1, y = 0 gives z = 2 and
                // averages t[0] with t[1].
                if (z >= 0 && (z & 1) == 0) {
                    v = (t[(z >> 1) - 1] + t[z >> 1] + 1) >> 1;
                } else if (z > 0) {
                    // Rounding z up keeps the three taps centred: x = 1, y = 1 gives z = 1, k = 1
                    // and taps t[-1], t[0], t[1].
                    const int k = (z + 1) >> 1;
                    v = (t[k - 2] + 2 * t[k - 1] + t[k] + 2) >> 2;
                } else if (z == -1) {
                    v = (l[0] + 2 * t[-1] + t[0] + 2) >> 2;
                } else {
                    // Here the direction meets the left column. For x = 0, y = 2, z is -2 and the
                    // taps are l[1], l[0] and l[-1], the last being the corner.
                    v = (l[-z - 1] + 2 * l[-z - 2] + l[-z - 3] + 2) >> 2;
                }
                break;
            }
            // This is VR with the axes and the two arrays exchanged, so a change to one case has
            // to be mirrored in the other.
            case H264D_I4_HD: {
                const int z = 2 * y - x;  // y - (x >> 1) as z is for VR
                if (z >= 0 && (z & 1) == 0) {
                    v = (l[(z >> 1) - 1] + l[z >> 1] + 1) >> 1;
                } else if (z > 0) {
                    const int k = (z + 1) >> 1;
                    v = (l[k - 2] + 2 * l[k - 1] + l[k] + 2) >> 2;
                } else if (z == -1) {
                    v = (l[0] + 2 * t[-1] + t[0] + 2) >> 2;
                } else {
                    v = (t[-z - 1] + 2 * t[-z - 2] + t[-z - 3] + 2) >> 2;
                }
                break;
            }
            case H264D_I4_VL:
                // Even rows take two taps and odd rows three, moving one sample right every two
                // rows. Reads go past the block width: t[6] for n = 4 and t[12] for n = 8.
                if ((y & 1) == 0) {
                    v = (t[x + (y >> 1)] + t[x + (y >> 1) + 1] + 1) >> 1;
                } else {
                    v = (t[x + (y >> 1)] + 2 * t[x + (y >> 1) + 1] + t[x + (y >> 1) + 2] + 2) >> 2;
                }
                break;
            default: {  // HU
                const int z = x + 2 * y;
                // For z equal to this value a third tap would fall below the left column, so the
                // lowest sample is weighted three times. With n = 4 it is 5, met at x = 1, y = 2,
                // which uses l[2] + 3 * l[3]; larger z just copies l[3].
                const int last = 2 * n - 3;
                if (z < last && (z & 1) == 0) {
                    v = (l[y + (x >> 1)] + l[y + (x >> 1) + 1] + 1) >> 1;
                } else if (z < last) {
                    v = (l[y + (x >> 1)] + 2 * l[y + (x >> 1) + 1] + l[y + (x >> 1) + 2] + 2) >> 2;
                } else if (z == last) {
                    v = (l[n - 2] + 3 * l[n - 1] + 2) >> 2;
                } else {
                    v = l[n - 1];
                }
                break;
            }
            }
            d[x] = static_cast<uint8_t>(v);
        }
    }
}

// Turns the run-time size into a template argument; any n other than 4 is handled as 8.
void DirectionalPred(int n, int mode, const int32_t *t, const int32_t *l, uint8_t *dst, int32_t pitch)
{
    if (n == 4) {
        DirectionalPredN<4>(mode, t, l, dst, pitch);
    } else {
        DirectionalPredN<8>(mode, t, l, dst, pitch);
    }
}

// The value is narrowed without a clip, so callers must pass 0..255, as a rounded average or 128
// does.
void Fill(uint8_t *dst, int32_t pitch, int n, int32_t value)
{
    for (int y = 0; y < n; ++y) {
        uint8_t *d = At(dst, pitch, 0, y);
        for (int x = 0; x < n; ++x) {
            d[x] = static_cast<uint8_t>(value);
        }
    }
}

void PredVertical(uint8_t *dst, int32_t pitch, int n)
{
    const uint8_t *t = At(dst, pitch, 0, -1);
    for (int y = 0; y < n; ++y) {
        uint8_t *d = At(dst, pitch, 0, y);
        for (int x = 0; x < n; ++x) {
            d[x] = t[x];
        }
    }
}

void PredHorizontal(uint8_t *dst, int32_t pitch, int n)
{
    for (int y = 0; y < n; ++y) {
        uint8_t *d = At(dst, pitch, 0, y);
        // The left neighbour lies outside the block, so filling this row cannot change the value
        // used for the next one.
        const uint8_t v = d[-1];
        for (int x = 0; x < n; ++x) {
            d[x] = v;
        }
    }
}

// Gathers the plane's base level and its horizontal and vertical gradients; the callers scale the
// gradients, because the factor depends on the block size.
PlaneInputs PlaneGradients(const uint8_t *dst, int32_t pitch, int n)
{
    const uint8_t *t = At(dst, pitch, 0, -1);  // t[-1] is the top-left sample
    const int half = n / 2;
    PlaneInputs p{16 * (*At(dst, pitch, -1, n - 1) + t[n - 1]), 0, 0};
    for (int k = 0; k < half; ++k) {
        // Pairs lie symmetrically about sample half - 1 and weigh more with distance. For n = 8
        // they run from t[4] - t[2] with weight 1 to t[7] - t[-1] with weight 4, so the last step
        // reads the corner in both directions.
        p.h += (k + 1) * (t[half + k] - t[half - 2 - k]);
        p.v += (k + 1) * (*At(dst, pitch, -1, half + k) - *At(dst, pitch, -1, half - 2 - k));
    }
    return p;
}

namespace {

// ---- 16x16 ----

int32_t SumTop(const uint8_t *dst, int32_t pitch, int n, int from = 0)
{
    const uint8_t *t = At(dst, pitch, 0, -1);
    int32_t s = 0;
    for (int x = from; x < from + n; ++x) {
        s += t[x];
    }
    return s;
}

int32_t SumLeft(const uint8_t *dst, int32_t pitch, int n, int from = 0)
{
    int32_t s = 0;
    for (int y = from; y < from + n; ++y) {
        s += *At(dst, pitch, -1, y);
    }
    return s;
}

// ---- 8x8 reference samples ----

struct Ref8 {
    int32_t top[17];   // top[0] = p'[-1,-1], top[1 + x] = p'[x,-1]
    int32_t left[9];   // left[0] = p'[-1,-1], left[1 + y] = p'[-1,y]
    // Shifted by one so that index -1 is the corner. The pointer leads into this object, which
    // must outlive its use.
    const int32_t *T() const { return top + 1; }
    const int32_t *L() const { return left + 1; }
};

// The standard's reference filter, for a block whose mode reads the top row, the left column
// or both; the top-left sample counts as present when the flag says so.
Ref8 Filter8(const uint8_t *dst, int32_t pitch, bool useTop, bool useLeft, bool topLeft, bool topRight)
{
    // A side that is not requested stays zero apart from the corner, so a mode must request each
    // side it reads.
    Ref8 r{};
    const uint8_t *row = At(dst, pitch, 0, -1);
    // Read whatever the topLeft flag says, so this byte must be addressable even then.
    const int32_t tl = row[-1];
    if (useTop) {
        int32_t p[16];
        for (int x = 0; x < 16; ++x) {
            // Without a top-right neighbour row[7] stands in for the eight samples beyond it, and
            // those are not read.
            p[x] = (x < 8 || topRight) ? row[x] : row[7];
        }
        // A missing corner is replaced by p[0] itself, hence the weight 3: p[0] = 100 and p[1] =
        // 104 give 406 >> 2 = 101.
        r.top[1] = topLeft ? (tl + 2 * p[0] + p[1] + 2) >> 2 : (3 * p[0] + p[1] + 2) >> 2;
        for (int x = 1; x < 15; ++x) {
            r.top[1 + x] = (p[x - 1] + 2 * p[x] + p[x + 1] + 2) >> 2;
        }
        r.top[16] = (p[14] + 3 * p[15] + 2) >> 2;
    }
    if (useLeft) {
        int32_t p[8];
        for (int y = 0; y < 8; ++y) {
            p[y] = *At(dst, pitch, -1, y);
        }
        r.left[1] = topLeft ? (tl + 2 * p[0] + p[1] + 2) >> 2 : (3 * p[0] + p[1] + 2) >> 2;
        for (int y = 1; y < 7; ++y) {
            r.left[1 + y] = (p[y - 1] + 2 * p[y] + p[y + 1] + 2) >> 2;
        }
        r.left[8] = (p[6] + 3 * p[7] + 2) >> 2;
    }
    // The topLeft flag is not consulted for the corner. Only DDR, VR and HD read it, and they
    // request both sides.
    int32_t corner = tl;
    if (useTop && useLeft) {
        corner = (row[0] + 2 * tl + *At(dst, pitch, -1, 0) + 2) >> 2;
    } else if (useTop) {
        corner = (3 * tl + row[0] + 2) >> 2;
    } else if (useLeft) {
        corner = (3 * tl + *At(dst, pitch, -1, 0) + 2) >> 2;
    }
    r.top[0] = corner;
    r.left[0] = corner;
    return r;
}

void Directional8(uint8_t *dst, int32_t topLeft, int32_t topRight, int32_t pitch, int mode, bool useTop,
                  bool useLeft)
{
    // The filter has to finish before prediction starts, since both work on samples around the
    // same dst.
    const Ref8 r = Filter8(dst, pitch, useTop, useLeft, topLeft != 0, topRight != 0);
    DirectionalPred(8, mode, r.T(), r.L(), dst, pitch);
}

// DC of the filtered sides present: (sum + 4) >> 3 for one side, (sum + 8) >> 4 for both.
void Dc8(uint8_t *dst, int32_t topLeft, int32_t topRight, int32_t pitch, bool useTop, bool useLeft)
{
    const Ref8 r = Filter8(dst, pitch, useTop, useLeft, topLeft != 0, topRight != 0);
    int32_t s = 0;
    for (int k = 0; k < 8; ++k) {
        // Only eight top samples are summed, yet topRight still matters: the filtered T()[7]
        // includes row[8] when it is present.
        s += (useTop ? r.T()[k] : 0) + (useLeft ? r.L()[k] : 0);
    }
    const int shift = useTop && useLeft ? 4 : 3;
    // Adds half the divisor before shifting: with both sides, a sum of 1608 gives 1616 >> 4 = 101.
    Fill(dst, pitch, 8, (s + (1 << (shift - 1))) >> shift);
}

// ---- 4x4 reference samples ----

void Directional4(uint8_t *dst, int32_t pitch, int32_t topRight, int mode)
{
    int32_t top[9];
    int32_t left[5];
    const uint8_t *row = At(dst, pitch, 0, -1);
    top[0] = row[-1];
    for (int x = 0; x < 8; ++x) {
        // Copies raw samples, repeating row[3] when the top-right ones are absent. The corner and
        // left column are loaded for every mode, even one that ignores them.
        top[1 + x] = (x < 4 || topRight) ? row[x] : row[3];
    }
    left[0] = row[-1];
    for (int y = 0; y < 4; ++y) {
        left[1 + y] = *At(dst, pitch, -1, y);
    }
    DirectionalPred(4, mode, top + 1, left + 1, dst, pitch);
}

} // namespace
} // namespace h264dk

using namespace h264dk;

extern "C" {

// ---- 16x16 ----

void WelsI16x16LumaPredV_c_ext(uint8_t *dst, int32_t pitch)
{
    PredVertical(dst, pitch, 16);
}

void WelsI16x16LumaPredH_c_ext(uint8_t *dst, int32_t pitch)
{
    PredHorizontal(dst, pitch, 16);
}

void WelsI16x16LumaPredDcNA_c_ext(uint8_t *dst, int32_t pitch)
{
    Fill(dst, pitch, 16, 128);
}

void WelsI16x16LumaPredPlane_c_ext(uint8_t *dst, int32_t pitch)
{
    const PlaneInputs p = PlaneGradients(dst, pitch, 16);
    // A top row rising by 1 per sample gives h = 408, so b = 2072 >> 6 = 32, which the final shift
    // by 5 turns back into 1 per sample.
    const int32_t b = (5 * p.h + 32) >> 6;
    const int32_t c = (5 * p.v + 32) >> 6;
    for (int y = 0; y < 16; ++y) {
        uint8_t *d = At(dst, pitch, 0, y);
        for (int x = 0; x < 16; ++x) {
            // The plane is extrapolated from the edges and can leave 0..255, so unlike the
            // averaging modes it needs the clip.
            d[x] = Clip255((p.a + b * (x - 7) + c * (y - 7) + 16) >> 5);
        }
    }
}

void WelsI16x16LumaPredDcTop_c_ext(uint8_t *dst, int32_t pitch)
{
    Fill(dst, pitch, 16, (SumTop(dst, pitch, 16) + 8) >> 4);
}

void WelsI16x16LumaPredDcLeft_c_ext(uint8_t *dst, int32_t pitch)
{
    Fill(dst, pitch, 16, (SumLeft(dst, pitch, 16) + 8) >> 4);
}

void WelsI16x16LumaPredDc_c_ext(uint8_t *dst, int32_t pitch)
{
    // Thirty-two samples are averaged here, hence the shift by 5 with 16 as rounding.
    Fill(dst, pitch, 16, (SumTop(dst, pitch, 16) + SumLeft(dst, pitch, 16) + 16) >> 5);
}

// ---- 8x8 ----

void WelsI8x8LumaPredV_c_ext(uint8_t *dst, int32_t topLeft, int32_t topRight, int32_t pitch)
{
    // Because of the smoothing, the first column depends on topLeft and the last on topRight.
    const Ref8 r = Filter8(dst, pitch, true, false, topLeft != 0, topRight != 0);
    for (int y = 0; y < 8; ++y) {
        uint8_t *d = At(dst, pitch, 0, y);
        for (int x = 0; x < 8; ++x) {
            d[x] = static_cast<uint8_t>(r.T()[x]);
        }
    }
}

void WelsI8x8LumaPredH_c_ext(uint8_t *dst, int32_t topLeft, int32_t topRight, int32_t pitch)
{
    // The top row is not requested, so topRight has no effect.
    const Ref8 r = Filter8(dst, pitch, false, true, topLeft != 0, topRight != 0);
    for (int y = 0; y < 8; ++y) {
        uint8_t *d = At(dst, pitch, 0, y);
        for (int x = 0; x < 8; ++x) {
            d[x] = static_cast<uint8_t>(r.L()[y]);
        }
    }
}

void WelsI8x8LumaPredDDL_c_ext(uint8_t *dst, int32_t topLeft, int32_t topRight, int32_t pitch)
{
    Directional8(dst, topLeft, topRight, pitch, H264D_I4_DDL, true, false);
}

void WelsI8x8LumaPredDDR_c_ext(uint8_t *dst, int32_t topLeft, int32_t topRight, int32_t pitch)
{
    Directional8(dst, topLeft, topRight, pitch, H264D_I4_DDR, true, true);
}

void WelsI8x8LumaPredVR_c_ext(uint8_t *dst, int32_t topLeft, int32_t topRight, int32_t pitch)
{
    Directional8(dst, topLeft, topRight, pitch, H264D_I4_VR, true, true);
}

void WelsI8x8LumaPredHD_c_ext(uint8_t *dst, int32_t topLeft, int32_t topRight, int32_t pitch)
{
    Directional8(dst, topLeft, topRight, pitch, H264D_I4_HD, true, true);
}

void WelsI8x8LumaPredVL_c_ext(uint8_t *dst, int32_t topLeft, int32_t topRight, int32_t pitch)
{
    Directional8(dst, topLeft, topRight, pitch, H264D_I4_VL, true, false);
}

void WelsI8x8LumaPredHU_c_ext(uint8_t *dst, int32_t topLeft, int32_t topRight, int32_t pitch)
{
    Directional8(dst, topLeft, topRight, pitch, H264D_I4_HU, false, true);
}

// Reads no neighbours, so the availability flags are ignored.
void WelsI8x8LumaPredDcNA_c_ext(uint8_t *dst, int32_t, int32_t, int32_t pitch)
{
    Fill(dst, pitch, 8, 128);
}

void WelsI8x8LumaPredDcLeft_c_ext(uint8_t *dst, int32_t topLeft, int32_t topRight, int32_t pitch)
{
    Dc8(dst, topLeft, topRight, pitch, false, true);
}

void WelsI8x8LumaPredDcTop_c_ext(uint8_t *dst, int32_t topLeft, int32_t topRight, int32_t pitch)
{
    Dc8(dst, topLeft, topRight, pitch, true, false);
}

void WelsI8x8LumaPredDc_c_ext(uint8_t *dst, int32_t topLeft, int32_t topRight, int32_t pitch)
{
    Dc8(dst, topLeft, topRight, pitch, true, true);
}

// ---- 4x4 ----

void WelsI4x4LumaPredV_c_ext(uint8_t *dst, int32_t pitch, int32_t)
{
    PredVertical(dst, pitch, 4);
}

void WelsI4x4LumaPredH_c_ext(uint8_t *dst, int32_t pitch, int32_t)
{
    PredHorizontal(dst, pitch, 4);
}

void WelsI4x4LumaPredDDL_c_ext(uint8_t *dst, int32_t pitch, int32_t topRight)
{
    Directional4(dst, pitch, topRight, H264D_I4_DDL);
}

void WelsI4x4LumaPredDDR_c_ext(uint8_t *dst, int32_t pitch, int32_t topRight)
{
    // DDR reads no further than t[3], so topRight does not alter its result.
    Directional4(dst, pitch, topRight, H264D_I4_DDR);
}

void WelsI4x4LumaPredVR_c_ext(uint8_t *dst, int32_t pitch, int32_t topRight)
{
    Directional4(dst, pitch, topRight, H264D_I4_VR);
}

void WelsI4x4LumaPredHD_c_ext(uint8_t *dst, int32_t pitch, int32_t topRight)
{
    Directional4(dst, pitch, topRight, H264D_I4_HD);
}

void WelsI4x4LumaPredVL_c_ext(uint8_t *dst, int32_t pitch, int32_t topRight)
{
    Directional4(dst, pitch, topRight, H264D_I4_VL);
}

void WelsI4x4LumaPredHU_c_ext(uint8_t *dst, int32_t pitch, int32_t topRight)
{
    Directional4(dst, pitch, topRight, H264D_I4_HU);
}

} // extern "C"
