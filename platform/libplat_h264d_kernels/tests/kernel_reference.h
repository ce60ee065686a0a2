// Reference formulations of the H.264 sample processes, written from the standard's equations
// sample by sample, for the kernel tests: no vectors, no shared intermediate planes.
#ifndef H264D_KERNEL_REFERENCE_H
#define H264D_KERNEL_REFERENCE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace h264dref {

// A picture of w x h samples inside a border, as the decoder lays out its planes.
struct Plane {
    Plane(int width, int height, int border)
        : w(width), h(height), b(border), pitch(width + 2 * border),
          data(static_cast<size_t>(pitch) * (height + 2 * border))
    {
    }
    uint8_t *At(int x, int y) { return data.data() + static_cast<ptrdiff_t>(y + b) * pitch + (x + b); }
    int Get(int x, int y) const { return data[static_cast<size_t>((y + b) * pitch + x + b)]; }
    void FillRandom(std::mt19937 &rng);
    // Kinds of content: 0 random, 1 all 0, 2 all 255, 3 0/255 checkerboard, 4 0/255 stripes.
    void Fill(int kind, std::mt19937 &rng);
    int w, h, b, pitch;
    std::vector<uint8_t> data;
};

// Luma sample at integer position (xInt, yInt) and fraction (xFrac, yFrac), 8.4.2.2.1.
int LumaSample(const Plane &ref, int xInt, int yInt, int xFrac, int yFrac);
// Chroma sample, 8.4.2.2.2 (fractions in eighths).
int ChromaSample(const Plane &ref, int xInt, int yInt, int xFrac, int yFrac);

// Filtering of one line of an edge, 8.7.2.3 / 8.7.2.4: p[0..3] and q[0..3] (p[0], q[0] next to
// the edge) are updated in place. bS 1..4; tc0 from the caller's table.
void FilterLine(int *p, int *q, bool chroma, int bS, int alpha, int beta, int tc0);

// 8.5.12.2: 4x4 residual from scaled coefficients d (raster), before adding.
void Residual4x4(const int *d, int *r);
// 8.5.13.2: 8x8 residual.
void Residual8x8(const int *d, int *r);
// 8.5.10: Intra 16x16 DC values dcY[i][j] from c[i][j] at qP with LevelScale4x4(qP % 6, 0, 0).
void LumaDc(const int *c, int qP, int levelScale, int *dcY);
// 8.5.11.1 and 8.5.11.2: chroma DC for 4:2:0.
void ChromaDc(const int *c, int qP, int levelScale, int *dcC);

// Neighbour availability of an intra block.
struct Avail {
    bool left, top, topLeft, topRight;
};
// Intra 4x4 (8.3.1.2), 8x8 (8.3.2.2), 16x16 (8.3.3) and chroma (8.3.4) prediction of the block at
// (x0, y0) of the plane by mode number (the standard's numbering); the result is n x n, raster.
// Returns false when the mode cannot be used with the availability.
bool Intra4x4(const Plane &pl, int x0, int y0, int mode, Avail a, int *pred);
bool Intra8x8(const Plane &pl, int x0, int y0, int mode, Avail a, int *pred);
bool Intra16x16(const Plane &pl, int x0, int y0, int mode, Avail a, int *pred);
bool IntraChroma(const Plane &pl, int x0, int y0, int mode, Avail a, int *pred);

} // namespace h264dref

#endif
