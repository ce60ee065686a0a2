// The service's request reader and line parser on a client's bytes, in pieces as they arrive.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "autorun_service.h"
#include "vdev_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    vyra::autorun::RequestReader reader;
    const char *p = reinterpret_cast<const char *>(data);
    // The first byte cuts the rest into reads of that size, as a socket might deliver them.
    const size_t step = size > 0 ? (data[0] % 64u) + 1u : 1u;
    for (size_t at = size > 0 ? 1 : 0; at < size; at += step) {
        std::vector<std::string> lines;
        const bool fits = reader.Feed(p + at, size - at < step ? size - at : step, &lines);
        for (const std::string &line : lines) {
            vyra::vdev::ServiceRequest request;
            if (vyra::vdev::ParseServiceRequest(line.data(), line.size(), &request) &&
                request.name.size() > vyra::vdev::kServiceNameMax) {
                __builtin_trap();
            }
        }
        if (!fits) {
            break;
        }
    }
    return 0;
}
