// The REST task's handler over any request: a message id from the first four bytes, the rest
// as the request's data, from a permitted or a refused sender.
#include <stddef.h>
#include <stdint.h>

#include <cstring>
#include <vector>

#include "nms_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 5u) {
        return 0;
    }
    uint32_t id = 0u;
    std::memcpy(&id, data, sizeof(id));
    // Most inputs land in the service's own range.
    if ((id & 0x80000000u) == 0u) {
        id = NMS_MSG_FIRST + (id % (NMS_MSG_LAST - NMS_MSG_FIRST + 2u));
    }
    std::vector<uint8_t> body(data + 5, data + size);
    // Requests that go out to the portal are taken here only as far as their data checks: their
    // answers are fuzzed on their own, and a fuzzed server address must not make a connection.
    const size_t outgoing = id == 0x02211117u ? 132u : id == 0x02211118u ? 644u : id == 0x0221111Bu ? 263u : 0u;
    if (outgoing != 0u && body.size() > outgoing) {
        body.resize(outgoing);
    }
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.uid = (data[4] & 1u) != 0u ? 5u : 0u;
    msg.msgId = id;
    msg.data = body.empty() ? nullptr : body.data();
    msg.dataLen = static_cast<uint32_t>(body.size());
    (void)OmNmsRestMsgProc(&msg);
    return 0;
}
