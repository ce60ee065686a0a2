// Deblocking kernels against the standard's per-line filters, across vertical (H) and
// horizontal (V) edges, with the sample differences placed on each side of every threshold.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "h264d_kernels.h"
#include "kernel_reference.h"

namespace {

// alpha, beta pairs: indexA/B 15 (alpha 0: nothing filtered), 16, middle values and the top.
struct Thresholds {
    int alpha, beta;
};
const Thresholds kThresholds[] = {{0, 0}, {4, 2}, {4, 3}, {15, 6}, {40, 10}, {101, 13}, {255, 18}};
const int8_t kTc0Sets[][4] = {{-1, -1, -1, -1}, {0, 0, 0, 0}, {-1, 0, 1, 2}, {1, 3, 6, 13}, {25, 0, -1, 25}};

// One line's eight samples p3..p0 q0..q3, each difference drawn from the values next to the
// thresholds (so every comparison of the filter falls on both sides over the run).
void MakeLine(std::mt19937 &rng, int alpha, int beta, int *line)
{
    const int strong = (alpha >> 2) + 2;
    const int d0[] = {0, 1, alpha - 1, alpha, strong - 1, strong, static_cast<int>(rng() % 256)};
    const int d1[] = {0, 1, beta - 1, beta, static_cast<int>(rng() % 8)};
    auto pick = [&](const int *v, int n) {
        const int m = v[rng() % static_cast<unsigned>(n)];
        return (rng() & 1) ? m : -m;
    };
    const int base = static_cast<int>(rng() % 256);
    int p0 = base;
    int q0 = base + pick(d0, 7);
    if (q0 < 0 || q0 > 255) {
        q0 = base - (q0 - base);
    }
    auto clampv = [](int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
    line[3] = clampv(p0);
    line[4] = clampv(q0);
    line[2] = clampv(line[3] + pick(d1, 5));
    line[1] = clampv(line[3] + pick(d1, 5));  // p2 relative to p0 (ap)
    line[0] = clampv(static_cast<int>(rng() % 256));
    line[5] = clampv(line[4] + pick(d1, 5));
    line[6] = clampv(line[4] + pick(d1, 5));  // q2 relative to q0 (aq)
    line[7] = clampv(static_cast<int>(rng() % 256));
    if (rng() % 8 == 0) {  // extremes
        for (int k = 0; k < 8; ++k) {
            line[k] = (rng() & 1) ? 255 : 0;
        }
    }
}

enum Kind { kLumaLt4, kLumaEq4, kChromaLt4, kChromaEq4 };

struct EdgeKernel {
    const char *name;
    Kind kind;
    bool vertical;  // H kernels: across a vertical edge
    PH264dDeblockLt4Func lt4;
    PH264dDeblockEq4Func eq4;
};

const EdgeKernel kKernels[] = {
    {"DeblockLumaLt4H_c", kLumaLt4, true, DeblockLumaLt4H_c, nullptr},
    {"DeblockLumaLt4V_c", kLumaLt4, false, DeblockLumaLt4V_c, nullptr},
    {"DeblockLumaEq4H_c", kLumaEq4, true, nullptr, DeblockLumaEq4H_c},
    {"DeblockLumaEq4V_c", kLumaEq4, false, nullptr, DeblockLumaEq4V_c},
    {"DeblockChromaLt4H_c_ext", kChromaLt4, true, DeblockChromaLt4H_c_ext, nullptr},
    {"DeblockChromaLt4V_c_ext", kChromaLt4, false, DeblockChromaLt4V_c_ext, nullptr},
    {"DeblockChromaEq4H_c_ext", kChromaEq4, true, nullptr, DeblockChromaEq4H_c_ext},
    {"DeblockChromaEq4V_c_ext", kChromaEq4, false, nullptr, DeblockChromaEq4V_c_ext},
};

TEST(Deblock, KernelsFilterEachLineAsTheStandard)
{
    std::mt19937 rng(11);
    constexpr int kPitch = 40;
    for (const EdgeKernel &k : kKernels) {
        const bool chroma = k.kind == kChromaLt4 || k.kind == kChromaEq4;
        const bool strong = k.kind == kLumaEq4 || k.kind == kChromaEq4;
        const int lines = chroma ? 8 : 16;
        for (const Thresholds &t : kThresholds) {
            for (const auto &tc0 : kTc0Sets) {
                for (int round = 0; round < 16; ++round) {
                    // A 24 x 24 area with the edge through its middle: sample (x, y) at 8 + x + (8 + y) * pitch.
                    std::vector<uint8_t> buf(kPitch * 40);
                    for (auto &v : buf) {
                        v = static_cast<uint8_t>(rng());
                    }
                    std::vector<std::vector<int>> expect(lines, std::vector<int>(8));
                    auto sample = [&](int line, int k8) -> uint8_t & {
                        // k8 0..7 = p3..p0 q0..q3; the edge between k8 3 and 4 at position 8.
                        const int across = 4 + k8;
                        return k.vertical ? buf[static_cast<size_t>((8 + line) * kPitch + across + 4)]
                                          : buf[static_cast<size_t>((across + 4) * kPitch + 8 + line)];
                    };
                    for (int line = 0; line < lines; ++line) {
                        int l[8];
                        MakeLine(rng, t.alpha, t.beta, l);
                        for (int s = 0; s < 8; ++s) {
                            sample(line, s) = static_cast<uint8_t>(l[s]);
                        }
                        int p[4] = {l[3], l[2], l[1], l[0]};
                        int q[4] = {l[4], l[5], l[6], l[7]};
                        const int c0 = strong ? 0 : tc0[chroma ? line / 2 : line / 4];
                        if (strong || c0 >= 0) {
                            h264dref::FilterLine(p, q, chroma, strong ? 4 : 1, t.alpha, t.beta, c0);
                        }
                        for (int s = 0; s < 4; ++s) {
                            expect[line][3 - s] = p[s];
                            expect[line][4 + s] = q[s];
                        }
                    }
                    const std::vector<uint8_t> before = buf;
                    std::vector<bool> onEdge(buf.size(), false);
                    for (int line = 0; line < lines; ++line) {
                        for (int s = 0; s < 8; ++s) {
                            onEdge[static_cast<size_t>(&sample(line, s) - buf.data())] = true;
                        }
                    }
                    uint8_t *edge = &sample(0, 4);
                    if (strong) {
                        k.eq4(edge, kPitch, t.alpha, t.beta);
                    } else {
                        k.lt4(edge, kPitch, t.alpha, t.beta, tc0);
                    }
                    for (int line = 0; line < lines; ++line) {
                        for (int s = 0; s < 8; ++s) {
                            ASSERT_EQ(sample(line, s), expect[line][s])
                                << k.name << " alpha " << t.alpha << " beta " << t.beta << " line " << line
                                << " sample " << s;
                        }
                    }
                    for (size_t i = 0; i < buf.size(); ++i) {
                        if (!onEdge[i]) {
                            ASSERT_EQ(buf[i], before[i]) << k.name << ": a sample off the edge changed";
                        }
                    }
                }
            }
        }
    }
}

// The strong-filter test |p0 - q0| < (alpha >> 2) + 2 decides between the 3-sample and the
// 1-sample form of the luma bS 4 filter, at its boundary.
TEST(Deblock, StrongLumaFilterSwitchesAtItsThreshold)
{
    constexpr int kPitch = 16;
    const int alpha = 40;
    const int beta = 10;
    for (int diff : {(alpha >> 2) + 1, (alpha >> 2) + 2}) {
        std::vector<uint8_t> buf(kPitch * 16);
        for (int y = 0; y < 16; ++y) {
            uint8_t *r = &buf[static_cast<size_t>(y * kPitch)];
            r[4] = r[5] = r[6] = r[7] = 100;
            r[8] = r[9] = r[10] = r[11] = static_cast<uint8_t>(100 + diff);
        }
        DeblockLumaEq4H_c(&buf[8], kPitch, alpha, beta);
        const bool wide = diff < (alpha >> 2) + 2;
        EXPECT_EQ(buf[5] != 100, wide) << "p2 is changed only by the 3-sample form, diff " << diff;
        EXPECT_NE(buf[7], 100);
    }
}

} // namespace
