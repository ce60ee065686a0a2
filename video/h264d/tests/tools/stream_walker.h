// Test tool: the picture steps of the decoder's slice flow over a whole x264 stream without
// its slice data: parameter sets, slice headers, a new picture at each access unit, list 0,
// marking and output. A picture completes when the next starts or the stream ends.
#ifndef H264D_TEST_STREAM_WALKER_H
#define H264D_TEST_STREAM_WALKER_H

#include <functional>
#include <vector>

#include "decoder_fixture.h"
#include "tools/x264_stream.h"

namespace h264d_test {

struct Walk {
    uint32_t firstRefusal = 0;
    std::vector<int> returnedAccessUnits;
    int slices = 0;
    int pictures = 0;
};

class StreamWalker {
public:
    DecoderContext dec;
    Walk walk;
    // Called for each NAL unit once the walker handled it, with the access unit's index; for a
    // slice after its header and the default list 0, before reordering.
    std::function<void(const std::vector<uint8_t> &nal, int accessUnit)> onUnit;

    void Run(const Stream &stream);

private:
    uint32_t Slice(const std::vector<uint8_t> &nal, int au);
    void Complete(int au);
    void Output(int au);

    int pictureAu_ = -1;
    bool open_ = false;
};

}  // namespace h264d_test

#endif
