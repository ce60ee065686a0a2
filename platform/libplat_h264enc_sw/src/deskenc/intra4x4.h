// Intra 4x4 prediction of the desktop encoder: text and window edges are predicted along their
// strokes, a 4x4 block at a time, from the reconstructed samples around each block.
#ifndef DESKENC_INTRA4X4_H
#define DESKENC_INTRA4X4_H

#include <cstdint>

namespace deskenc {

// Intra4x4PredMode values.
enum Luma4Mode {
    kLuma4V = 0,
    kLuma4H = 1,
    kLuma4Dc = 2,
    kLuma4DiagDownLeft = 3,
    kLuma4DiagDownRight = 4,
    kLuma4VerticalRight = 5,
    kLuma4HorizontalDown = 6,
    kLuma4VerticalLeft = 7,
    kLuma4HorizontalUp = 8
};

// Which neighbours of a 4x4 block can be predicted from.
struct Neighbours4 {
    bool left = false, top = false, topRight = false, topLeft = false;
};

// Whether the mode can be used with these neighbours.
bool Luma4ModeUsable(int mode, const Neighbours4 &n);
// The 4x4 prediction of block `rec` (stride bytes per row) into pred (stride 4). Without top-right
// samples the last top sample stands in for them.
void PredictLuma4(int mode, const uint8_t *rec, int stride, const Neighbours4 &n, uint8_t pred[16]);
// Every usable mode's prediction from one reading of the neighbours: preds[mode] as PredictLuma4
// makes it. Returns the usable modes as bits (1 << mode).
unsigned PredictLuma4Modes(const uint8_t *rec, int stride, const Neighbours4 &n, uint8_t preds[9][16]);

} // namespace deskenc

#endif
