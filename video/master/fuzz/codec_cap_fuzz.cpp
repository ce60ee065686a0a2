// The codec capability file's reader and the codec task's capability report on any bytes: the
// first byte chooses which, the rest is the file's text or the report's records.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "main_ctrl_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1u) {
        return 0;
    }
    // The report is read from a buffer of exactly its length, so a read past it shows.
    std::vector<uint8_t> rest(data + 1, data + size);
    if ((data[0] & 1u) == 0u) {
        (void)JbxvMcLoadCodecCapText(reinterpret_cast<const char *>(rest.data()), rest.size());
    } else {
        JbxvMcTakeCodecReport(rest.data(), static_cast<uint32_t>(rest.size()));
    }
    VyraVideoEncodeCapability enc;
    (void)VideoServer::VyraVideoGetEncodeCapability(&enc);
    return 0;
}
