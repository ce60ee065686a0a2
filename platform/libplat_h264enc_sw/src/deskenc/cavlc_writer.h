// CAVLC coding of one residual block (residual_block_cavlc): coeff_token, trailing ones' signs,
// levels, total_zeros and run_before, written with the code tables of the standard's CAVLC.
#ifndef DESKENC_CAVLC_WRITER_H
#define DESKENC_CAVLC_WRITER_H

#include <cstdint>

#include "bit_writer.h"

namespace deskenc {

// nC of a chroma DC block (4:2:0, four coefficients).
constexpr int kChromaDcNc = -1;

// Writes the block's `maxNumCoeff` levels, given in the block's coding order (zig-zag scan
// position 0 first; for a block without its DC, as Intra16x16 AC and chroma AC blocks, maxNumCoeff
// is 15 and levels[0] is the scan's position 1). nC is the predicted number of coefficients the
// decoder derives from the neighbouring blocks (0..16, or kChromaDcNc for chroma DC).
// Returns TotalCoeff (the block's number of non-zero levels), or -1 when a level lies beyond what
// the Baseline and Main profiles' level_prefix can code (|level| > 2063 at suffixLength 0, or
// 2064 for the first level after fewer than three trailing ones; the caller then codes the block
// at a coarser step) and for a block of another shape than those above (chroma DC with
// maxNumCoeff 4, every other block 15 or 16). Nothing is written when it returns -1.
int WriteResidualCavlc(BitWriter &bw, const int16_t *levels, int maxNumCoeff, int nC);

} // namespace deskenc

#endif
