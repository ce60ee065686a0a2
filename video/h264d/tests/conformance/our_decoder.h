// Test tool: a whole stream through the decoder's interface, one NAL unit per call, with the
// MD5 of each returned picture's planes cropped to the display size.
#ifndef H264D_TEST_OUR_DECODER_H
#define H264D_TEST_OUR_DECODER_H

#include <array>
#include <string>
#include <vector>

#include "test_callbacks.h"
#include "tools/x264_stream.h"

namespace h264d_test {

struct OurPicture {
    int width;
    int height;
    std::array<std::string, 3> md5;
    uint32_t code;
};

// The kernels a decoder runs: the table chosen for this processor, or the portable kernels
// in every slot (the reference the SIMD kernels must equal).
enum class KernelSet { kDetected, kPortable };

// The codes of calls that returned no picture and were not 0 go to refusals.
std::vector<OurPicture> DecodeOurs(const Stream &stream, TestCallbacks &cb, std::vector<uint32_t> *refusals,
                                   int freeze = 0, KernelSet kernels = KernelSet::kDetected);

}  // namespace h264d_test

#endif
