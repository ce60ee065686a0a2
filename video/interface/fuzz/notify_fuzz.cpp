// The client task's notification handler on whatever a task may send it: the first byte picks
// the notification id (one of the table's, or an unknown one), the rest is the message data.
#include <cstdint>
#include <cstring>
#include <vector>

#include "video_client_internal.h"
#include "vyra_video_notify.h"

namespace {

int Touch(uint32_t id, void *data, uint32_t length)
{
    // Read every byte the handler says is there: it must lie within the message.
    volatile uint8_t sink = 0;
    const auto *p = static_cast<const uint8_t *>(data);
    for (uint32_t i = 0; p != nullptr && i < length; ++i) {
        sink = static_cast<uint8_t>(sink ^ p[i]);
    }
    (void)id;
    (void)sink;
    return 0;
}

const bool g_ready = [] {
    VideoCliSetNotifyFunc(Touch);
    return true;
}();

const uint32_t kIds[] = {0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 31, 100, 101, 102, 103, 104, 105,
                         106, 107, 108, 109, 110, 200, 205, 206, 207, 208, 114, 115, 999, 0xFFFFFFFFu};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    (void)g_ready;
    if (size < 1u) {
        return 0;
    }
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof msg);
    msg.msgId = kIds[data[0] % (sizeof kIds / sizeof kIds[0])];
    std::strcpy(msg.sendProcName, "VIDEO");
    std::strcpy(msg.sendTaskName, "VCTL");
    std::strcpy(msg.recvTaskName, "VAPI");
    // The data in a block of its own exact size, so that any read past it is seen.
    std::vector<uint8_t> body(data + 1, data + size);
    msg.data = body.empty() ? nullptr : body.data();
    msg.dataLen = static_cast<uint32_t>(body.size());
    (void)VyraProcDealToNorthInterfaceMsg(&msg);
    return 0;
}
