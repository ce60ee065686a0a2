// The parsers of parameter sets and slice headers over the decoder context.
#ifndef H264D_SYNTAX_H
#define H264D_SYNTAX_H

#include <cstdint>

#include "syntax/h264d_context.h"

namespace h264d {

bool ScalingList(int32_t *list, int32_t size, int32_t *useDefault, Bitstream *bs);
uint32_t HrdParameters(DecObj *ctx, Bitstream *bs, HrdSummary *hrd);
uint32_t VuiParameters(DecObj *ctx, Bitstream *bs, Sps *sps);
uint32_t DecodeSps(DecObj *ctx, Bitstream *bs, int32_t *spsId);
uint32_t DecodeSpsNal(DecObj *ctx, uint8_t *nal, int32_t length, int32_t *spsId);
uint32_t DecodePps(DecObj *ctx, Common *common, Bitstream *bs);
uint32_t DecodePpsNal(DecObj *ctx, uint8_t *nal, int32_t length);

uint32_t RefPicListReordering(Common *common, Bitstream *bs, SliceHeader *slice, int32_t sliceType);
uint32_t DecRefPicMarking(Common *common, Bitstream *bs, SliceHeader *slice);
// Parses the slice header from the started reader (NAL header fields already in common),
// checks it and configures the picture buffer for its SPS.
uint32_t DecodeSliceHeader1(DecObj *ctx);

// The picture geometry and per-macroblock records for the active SPS; a new decoded-picture
// buffer when the size or num_ref_frames changed.
uint32_t ConfigurePictureBuffer(DecObj *ctx);

}  // namespace h264d

#endif
