// Luma and chroma motion compensation against the standard's interpolation, sample by sample,
// for every block size, position and fraction, with sources inside the picture border and
// with extreme contents; and every SIMD variant against its portable kernel.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "h264d_kernels.h"
#include "kernel_reference.h"

namespace {

using h264dref::Plane;

// Runs tables of motion compensation kernels on blocks of a bordered source plane and checks what
// they leave in an output plane. Portable kernels are compared sample by sample with the reference
// formulas, and SIMD kernels are then compared with the portable ones, so the SIMD results are
// only as well founded as the portable tests. Each kernel takes one pitch for source and
// destination, which is why a test gives all its planes the same geometry. Each test seeds its own
// generator, so its contents repeat from run to run.
constexpr int kPic = 48;     // picture size of the test planes
// Must cover the six-tap filter's reach of 2 samples before and 3 after a block: origin -28 needs
// samples from -30, and a 16-wide block at 56 needs them up to 74, within the plane's range of -32
// to 79.
constexpr int kBorder = 32;  // the decoder's luma border

struct LumaFamily {
    int n;
    // Indexed by 4 * yFrac + xFrac in quarter samples, so the list macro has to yield the kernels
    // with the x fraction running fastest.
    PH264dLumaMcFunc c[16];
};

// The trailing comma lets the list macro expand straight into an initialiser.
#define MC_PTR(N, XY, SUF) McDec_qpel##N##_mc##XY##_##SUF,
// The 2x2 kernels have no entry in kLumaPairs, so only the tests using this table run them.
const LumaFamily kLumaFamilies[] = {
    {16, {PLAT_H264D_KERNELS_LIST_16(MC_PTR, 16, c_ext)}},
    {8, {PLAT_H264D_KERNELS_LIST_16(MC_PTR, 8, c_ext)}},
    {4, {PLAT_H264D_KERNELS_LIST_16(MC_PTR, 4, c_ext)}},
    {2, {PLAT_H264D_KERNELS_LIST_16(MC_PTR, 2, c_ext)}},
};

// Block origins: deep in the left/top border, at the picture's corner, inside, and 8 samples
// right of / below the picture (where the decoder's vector clamp may put a block).
const int kOrigins[] = {-28, -24, -1, 0, 13, kPic + 8};

TEST(LumaMc, PortableKernelsGiveTheStandardsSamples)
{
    std::mt19937 rng(1);
    Plane ref(kPic, kPic, kBorder);
    Plane out(kPic, kPic, kBorder);
    for (int kind = 0; kind < 5; ++kind) {
        ref.Fill(kind, rng);
        for (const LumaFamily &fam : kLumaFamilies) {
            for (int slot = 0; slot < 16; ++slot) {
                // Slot 6, for example, is fx 2 and fy 1.
                const int fx = slot & 3;
                const int fy = slot >> 2;
                for (int oy : kOrigins) {
                    for (int ox : kOrigins) {
                        fam.c[slot](out.At(0, 0), ref.At(ox, oy), ref.pitch);
                        for (int y = 0; y < fam.n; ++y) {
                            for (int x = 0; x < fam.n; ++x) {
                                ASSERT_EQ(out.Get(x, y), h264dref::LumaSample(ref, ox + x, oy + y, fx, fy))
                                    << "n " << fam.n << " slot " << slot << " content " << kind << " at " << ox
                                    << "," << oy << " sample " << x << "," << y;
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(LumaMc, KernelsWriteOnlyTheirBlock)
{
    std::mt19937 rng(2);
    Plane ref(kPic, kPic, kBorder);
    ref.FillRandom(rng);
    for (const LumaFamily &fam : kLumaFamilies) {
        for (int slot = 0; slot < 16; ++slot) {
            Plane out(kPic, kPic, kBorder);
            // In a checkerboard neighbouring samples differ, so a stray run of one constant value
            // changes at least one of them.
            out.Fill(3, rng);
            const std::vector<uint8_t> before = out.data;
            fam.c[slot](out.At(8, 8), ref.At(4, 4), ref.pitch);
            for (int y = -kBorder; y < kPic + kBorder; ++y) {
                for (int x = -kBorder; x < kPic + kBorder; ++x) {
                    const bool inside = x >= 8 && x < 8 + fam.n && y >= 8 && y < 8 + fam.n;
                    if (!inside) {
                        // The index repeats the layout of Plane::Get, border offset included.
                        ASSERT_EQ(out.Get(x, y), before[static_cast<size_t>((y + kBorder) * out.pitch + x + kBorder)]);
                    }
                }
            }
        }
    }
}

const PH264dChromaMcFunc kChromaC[] = {McDec_chroma_mc8_c, McDec_chroma_mc4_c, McDec_chroma_mc2_c};
// Runs parallel to kChromaC and to the simd arrays; all of them must keep the order 8, 4, 2.
const int kChromaWidths[] = {8, 4, 2};

TEST(ChromaMc, PortableKernelsGiveTheStandardsSamples)
{
    std::mt19937 rng(3);
    // Bilinear interpolation needs one sample beyond the block: origin 28 with width 8 reaches 36,
    // and the border of 16 ends at 39.
    Plane ref(24, 24, 16);
    Plane out(24, 24, 16);
    for (int kind = 0; kind < 5; ++kind) {
        ref.Fill(kind, rng);
        for (int k = 0; k < 3; ++k) {
            for (int height : {2, 4, 8}) {
                for (int dy = 0; dy < 8; ++dy) {
                    for (int dx = 0; dx < 8; ++dx) {
                        for (int o : {-12, 0, 5, 24 + 4}) {
                            kChromaC[k](out.At(0, 0), ref.At(o, o), ref.pitch, height, dx, dy);
                            for (int y = 0; y < height; ++y) {
                                for (int x = 0; x < kChromaWidths[k]; ++x) {
                                    ASSERT_EQ(out.Get(x, y), h264dref::ChromaSample(ref, o + x, o + y, dx, dy))
                                        << "w " << kChromaWidths[k] << " h " << height << " frac " << dx << ","
                                        << dy;
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

// ---- SIMD against portable ----

struct LumaPair {
    std::string name;
    int n;
    PH264dLumaMcFunc c;
    PH264dLumaMcFunc simd;
};

// Builds the printed name and both pointers from the same tokens: N 8, XY 22 and avx2_ext give
// McDec_qpel8_mc22_avx2_ext paired with McDec_qpel8_mc22_c_ext.
#define MC_PAIR(N, XY, SUF) {"McDec_qpel" #N "_mc" #XY "_" #SUF, N, McDec_qpel##N##_mc##XY##_c_ext, McDec_qpel##N##_mc##XY##_##SUF},
const LumaPair kLumaPairs[] = {
    {"McDec_qpel16_mc00_sse3_ext", 16, McDec_qpel16_mc00_c_ext, McDec_qpel16_mc00_sse3_ext},
    {"McDec_qpel8_mc00_sse3_ext", 8, McDec_qpel8_mc00_c_ext, McDec_qpel8_mc00_sse3_ext},
    {"McDec_qpel4_mc00_sse3_ext", 4, McDec_qpel4_mc00_c_ext, McDec_qpel4_mc00_sse3_ext},
    PLAT_H264D_KERNELS_LIST_15(MC_PAIR, 16, ssse3_ext) PLAT_H264D_KERNELS_LIST_15(MC_PAIR, 8, ssse3_ext)
    PLAT_H264D_KERNELS_LIST_15(MC_PAIR, 4, ssse3_ext) PLAT_H264D_KERNELS_LIST_15(MC_PAIR, 16, avx2_ext)
    PLAT_H264D_KERNELS_LIST_15(MC_PAIR, 8, avx2_ext) PLAT_H264D_KERNELS_LIST_15(MC_PAIR, 4, avx2_ext)
};

TEST(LumaMcSimd, EveryVariantEqualsItsPortableKernel)
{
    // Has to come before the first SIMD call, which would stop the process with an illegal
    // instruction on a CPU lacking the extension. A fatal assertion makes such a machine fail the
    // test instead of skipping it.
    ASSERT_TRUE(__builtin_cpu_supports("ssse3") && __builtin_cpu_supports("avx2"))
        << "this machine kind runs every variant";
    std::mt19937 rng(4);
    Plane ref(kPic, kPic, kBorder);
    // Both planes start zeroed and are never reset, so they stay equal only while each pair makes
    // identical writes.
    Plane a(kPic, kPic, kBorder);
    Plane b(kPic, kPic, kBorder);
    for (int round = 0; round < 60; ++round) {
        // Rounds 0 to 4 take the five kinds of content in turn, and later rounds use fresh random
        // samples.
        ref.Fill(round < 5 ? round : 0, rng);
        // The x origin changes every round and the y origin every six, so 36 rounds cover all
        // pairs; round 8 gives ox -1 and oy -24.
        const int ox = kOrigins[round % 6];
        const int oy = kOrigins[(round / 6) % 6];
        for (const LumaPair &p : kLumaPairs) {
            p.c(a.At(0, 0), ref.At(ox, oy), ref.pitch);
            p.simd(b.At(0, 0), ref.At(ox, oy), ref.pitch);
            // The whole planes: the variant writes its block and nothing beside it.
            ASSERT_EQ(a.data, b.data) << p.name << " round " << round;
        }
    }
}

// A bottom-up plane: the pitch is negative and the rows go upwards from the pointer.
TEST(LumaMcSimd, NegativePitchGivesThePortableResult)
{
    std::mt19937 rng(6);
    Plane ref(kPic, kPic, kBorder);
    ref.FillRandom(rng);
    Plane a(kPic, kPic, kBorder);
    Plane b(kPic, kPic, kBorder);
    for (const LumaPair &p : kLumaPairs) {
        // Sixteen rows run from 30 up to 15 in the output and from 40 up to 25 in the source,
        // leaving room for the filter's reach on both sides.
        p.c(a.At(0, 30), ref.At(5, 40), -ref.pitch);
        p.simd(b.At(0, 30), ref.At(5, 40), -ref.pitch);
        ASSERT_EQ(a.data, b.data) << p.name;
    }
    for (PH264dChromaMcFunc c : kChromaC) {
        // All three widths write to the same place, so the final plane holds columns 0-1 from mc2,
        // 2-3 from mc4 and 4-7 from mc8. The SIMD loop must use the same order for the planes to
        // match.
        c(a.At(0, 30), ref.At(5, 40), -ref.pitch, 8, 3, 5);
    }
    const PH264dChromaMcFunc simd[] = {McDec_chroma_mc8_sse3, McDec_chroma_mc4_sse3, McDec_chroma_mc2_sse3};
    for (PH264dChromaMcFunc c : simd) {
        c(b.At(0, 30), ref.At(5, 40), -ref.pitch, 8, 3, 5);
    }
    ASSERT_EQ(a.data, b.data) << "chroma";
}

TEST(ChromaMcSimd, EveryVariantEqualsItsPortableKernel)
{
    const PH264dChromaMcFunc simd[] = {McDec_chroma_mc8_sse3, McDec_chroma_mc4_sse3, McDec_chroma_mc2_sse3};
    std::mt19937 rng(5);
    Plane ref(24, 24, 16);
    Plane a(24, 24, 16);
    Plane b(24, 24, 16);
    for (int round = 0; round < 20; ++round) {
        ref.Fill(round < 5 ? round : 0, rng);
        for (int k = 0; k < 3; ++k) {
            for (int height : {2, 4, 8}) {
                for (int f = 0; f < 64; ++f) {
                    // The low three bits of f are the x fraction and the high three the y
                    // fraction, so f 29 is dx 5, dy 3. The source x moves from -12 to 7 over the
                    // rounds, taking in every alignment modulo 16.
                    kChromaC[k](a.At(0, 0), ref.At(-12 + round, 3), ref.pitch, height, f & 7, f >> 3);
                    simd[k](b.At(0, 0), ref.At(-12 + round, 3), ref.pitch, height, f & 7, f >> 3);
                    ASSERT_EQ(a.data, b.data) << "width " << kChromaWidths[k] << " height " << height << " frac " << f;
                }
            }
        }
    }
}

} // namespace
