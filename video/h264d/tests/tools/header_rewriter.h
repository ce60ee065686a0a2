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
};

Stream RewriteStream(const Stream &in, const Rewrite &how, std::string *error);

}  // namespace h264d_test

#endif
