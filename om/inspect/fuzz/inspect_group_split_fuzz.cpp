// A group request's data: split into its texts within the data length, then matched against
// the group table by the texts' names.
#include <cstdint>
#include <vector>

#include "inspect_runs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The input in a block of exactly its size, so that a read past it is caught.
    std::vector<uint8_t> block(data, data + size);
    std::vector<std::string> texts =
        inspect::SplitGroupTexts(block.empty() ? nullptr : block.data(), static_cast<uint32_t>(block.size()));
    (void)inspect::FindGroup(texts);
    return 0;
}
