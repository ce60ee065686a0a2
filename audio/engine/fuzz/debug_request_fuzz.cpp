// The debug task's request on arbitrary bytes: the 248-byte record (argument count, fields
// without their end byte), then the lookup and the handler it selects. The capture module is
// left out: its point switch waits 50 ms per run.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "aud_dbg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    AudDbgSshRequest req;
    std::memset(&req, 0, sizeof(req));
    std::memcpy(&req, input, size < sizeof(req) ? size : sizeof(req));
    if (req.module == AUD_DBG_MODULE_CAPTURE) {
        return 0;
    }
    int32_t result = 0;
    (void)AudDbgRunRequest(&req, &result);
    return 0;
}
