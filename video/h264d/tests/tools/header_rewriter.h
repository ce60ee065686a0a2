// Test tool: re-emits an x264 stream with its parameter sets and slice headers rewritten, to
// reach syntax x264 does not write (other POC types, reordering, memory management operations,
// scaling lists in the PPS, SVC prefix units). The slice data is kept: CAVLC data bit for bit
// after the new header, CABAC data from its byte boundary after new alignment bits; emulation
// prevention is inserted again.
#ifndef H264D_TEST_HEADER_REWRITER_H
#define H264D_TEST_HEADER_REWRITER_H

#include <string>

#include "tools/x264_stream.h"

namespace h264d_test {

struct Rewrite {
    int pocType = -1;              // 1 or 2: the SPS's type and every slice's fields; -1 keeps
    bool reorder = false;          // commands naming list 0's default order, whole or first entry
    bool scalingToPps = false;     // the SPS's matrices written as explicit lists in the PPS
    bool svcPrefix = false;        // a prefix NAL unit (type 14) before every slice
    int mmco1AtAccessUnit = -1;    // that picture unmarks the picture before it
    int mmco5AtAccessUnit = -1;    // that picture resets frame_num and order; later ones renumbered
    // 1: the IDR is a long-term reference and each reference picture takes its long-term index 0
    // (operation 6); 2: each reference picture turns the one before it into long-term index 0
    // (operations 4 or 2, then 3). Both keep list 0 as the sliding window would have it for
    // streams with 1 and 2 reference frames.
    int longTerm = 0;
    bool noOutputOfPriorPics = false;  // on every IDR
    bool deblockingIdc2 = false;   // slices that filter filter inside their own boundaries only
    // P slices after the first of a picture swap list 0's first two entries: one index names
    // different pictures in the slices of one picture.
    bool swapInLaterSlices = false;
    bool cropLeftTop = false;      // 8 luma samples cropped on the left and 8 lines at the top
    int crOffsetDelta = 0;         // second_chroma_qp_index_offset this much from the Cb offset
    bool noDeblockInLaterSlices = false;  // slices after the first of a picture unfiltered (idc 1)
};

Stream RewriteStream(const Stream &in, const Rewrite &how, std::string *error);

}  // namespace h264d_test

#endif
