// The layer task's handler fed with arbitrary headers: the read-back rule, the sender check and
// every layer message handler must take any header and data without reading past them. There is
// no bus here, so whatever a handler would send fails at once.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio_api_internal.h"
#include "vyra_os_thread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first 160 bytes are the header up to its data address; the rest is the data block,
    // carried when byte 0 is odd.
    TagMsgBlock h;
    memset(&h, 0, sizeof(h));
    const size_t head = size < offsetof(TagMsgBlock, data) ? size : offsetof(TagMsgBlock, data);
    memcpy(&h, data, head);
    h.uid = OsGetUId();
    std::vector<uint8_t> body(data + head, data + size);
    if (size > 0 && (data[0] & 1u) != 0u && !body.empty()) {
        h.data = body.data();
        h.dataLen = static_cast<uint32_t>(body.size());
    } else {
        h.data = nullptr;
        h.dataLen = 0;
    }
    // A subscription node would carry a function address: the fuzzer must not plant one.
    if ((h.msgId & 0xFFFFu) == AUD_LYAER_E_MSG_SUBSCRIBE && h.data != nullptr && body.size() >= sizeof(AudLayerEventNode)) {
        memset(body.data() + offsetof(AudLayerEventNode, callback), 0, sizeof(void *));
    }
    (void)AudLayerMsgHandler(&h);
    return 0;
}
