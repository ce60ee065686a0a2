// The debug task's request on arbitrary bytes: the 248-byte record (argument count, fields
// without their end byte), then the lookup and the handler it selects. The capture module is
// left out: its point switch waits 50 ms per run; so are the commands that wait on the clock.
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
    // The watermark switch, the test frames, the slot capture and the control-stream save wait on
    // the clock (2 s, 500 ms, 70 ms, 400 ms) between steps.
    req.name[sizeof(req.name) - 1] = '\0';
    if (std::strcmp(req.name, "SwitchAoPostProc") == 0 || std::strncmp(req.name, "MicTest", 7) == 0 ||
        std::strcmp(req.name, "ShowRcv") == 0 || std::strcmp(req.name, "SetCtrlStrm") == 0) {
        return 0;
    }
    int32_t result = 0;
    (void)AudDbgRunRequest(&req, &result);
    return 0;
}
