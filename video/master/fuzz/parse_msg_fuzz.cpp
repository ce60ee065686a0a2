// ParseSimpleMsg on any header and data: the input's first bytes become the bus header (its
// data pointer replaced by the rest of the input), the rest the data.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "buffer_queue_internal.h"
#include "vyra_video_task_msg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = [] {
        // A pool-kind type with a size, so that a slave-data block can become a buffer.
        QueueTable()[2].BufSize = 4096u;
        return true;
    }();
    (void)once;
    TagMsgBlock hdr;
    std::memset(&hdr, 0, sizeof hdr);
    size_t head = size < sizeof hdr ? size : sizeof hdr;
    std::memcpy(&hdr, data, head);
    std::vector<uint8_t> rest(data + head, data + size);
    hdr.data = rest.empty() ? nullptr : rest.data();
    hdr.dataLen = static_cast<uint32_t>(rest.size());
    JBXV_S_MESSAGE out;
    std::memset(&out, 0, sizeof out);
    if (ParseSimpleMsg(&hdr, &out) == 0 && out.ulParam1 != 0u && hdr.dataLen >= 16u) {
        VyraVideoWireMsg wire;
        std::memcpy(&wire, rest.data(), sizeof wire);
        if (wire.ulParam1 == VYRA_VIDEO_SLAVE_DATA_MARKER && hdr.msgId != 0x4033u && hdr.msgId != 0x4034u &&
            hdr.msgId != 0x4035u && hdr.msgId != 0x205au && hdr.msgId != 0x2059u &&
            !(hdr.paramNum != 0u && hdr.params[0] != 0u)) {
            (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(out.ulParam1), out.ulParam2, wire.ulParam2,
                                             "fuzz", 1u);
        }
    }
    return 0;
}
