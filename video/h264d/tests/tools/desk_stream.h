// Test tool: streams of the product's own desktop encoder (CAVLC, 16x16 intra and whole-sample
// inter macroblocks, no loop filter, one slice per encoder thread) from the same synthetic pictures
// the x264 tool draws, so that both encoders' streams of one content can be compared.
#ifndef H264D_TEST_DESK_STREAM_H
#define H264D_TEST_DESK_STREAM_H

#include "tools/x264_stream.h"

namespace h264d_test {

// settings.width, height, frames and content are used; the rest is x264's. The first picture is
// an IDR picture, the others P pictures, at `kbps` under the encoder's rate control.
Stream MakeDeskStream(const StreamSettings &settings, uint32_t kbps, int threads);

}  // namespace h264d_test

#endif
