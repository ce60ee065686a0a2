// The device's byte stream on the application channel, fed in pieces of the sizes the input
// names, as the receive thread reassembles it. Checks beyond "no crash": every frame handed on
// has its declared length and no more than a frame carries, and what is kept never outgrows the
// reassembly buffer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app_channel.h"

#define FUZZ_CHECK(cond)                                                          \
    do {                                                                          \
        if (!(cond)) {                                                            \
            std::fprintf(stderr, "check failed: %s (line %d)\n", #cond, __LINE__); \
            std::abort();                                                         \
        }                                                                         \
    } while (0)

namespace {

void Sink(const uint8_t *frame, uint32_t len)
{
    FUZZ_CHECK(len >= 12u && len <= 4108u);
    uint32_t declared = 0;
    std::memcpy(&declared, frame + 4, 4);
    FUZZ_CHECK(declared + 12u == len);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> buf(4108u);
    size_t count = 0;
    size_t at = 0;
    while (at < size) {
        const size_t piece = 1u + data[at] * 9u;
        ++at;
        const size_t n = piece < size - at ? piece : size - at;
        if (count + n > buf.size()) {
            return 0;  // the receive thread ends the link here
        }
        std::memcpy(buf.data() + count, data + at, n);
        count += n;
        at += n;
        if (!AppChannelCutFrames(buf, count, Sink)) {
            return 0;
        }
        FUZZ_CHECK(count <= buf.size());
    }
    return 0;
}
