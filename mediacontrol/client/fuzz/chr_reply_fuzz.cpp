// The service's replies to the CHR record requests, as the client reads them into the caller's
// room for 64 records. The first byte picks the request (stream or device records), the rest is
// the reply. On success the caller goes through the records the reply counts, as an application
// does: every one of them lies in its room and was carried by the reply.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media_client_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1u) {
        return 0;
    }
    const uint32_t recordSize = (data[0] & 1u) != 0u ? VYRA_MEDIA_CHR_DEVICE_RECORD : VYRA_MEDIA_CHR_STREAM_RECORD;
    std::vector<uint8_t> reply(data + 1, data + size);
    std::vector<uint8_t> records(VYRA_MEDIA_CHR_MAX_RECORDS * recordSize);
    uint32_t count = 0u;
    if (MediaCliParseChrReply(reply.empty() ? nullptr : reply.data(), static_cast<uint32_t>(reply.size()), recordSize,
                              records.data(), &count) != 0) {
        return 0;
    }
    volatile uint8_t sum = 0u;
    for (uint64_t i = 0; i < static_cast<uint64_t>(count) * recordSize; ++i) {
        sum = static_cast<uint8_t>(sum + records.at(i));
    }
    (void)sum;
    return 0;
}
