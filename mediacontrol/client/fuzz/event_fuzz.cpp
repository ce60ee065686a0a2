// The client task's handler on whatever another task may send it: the first 4 bytes choose the
// message id and user id, the rest is the message data.
#include <cstdint>
#include <cstring>
#include <vector>

#include "media_client_internal.h"

namespace {

int Callback(uint32_t event, const char *data)
{
    // Touch what the handler says is there: the record's bytes stay within the message.
    volatile char sink = 0;
    if (data != nullptr) {
        sink = data[0];
    }
    (void)event;
    (void)sink;
    return 0;
}

void NoSleep(uint32_t) {}

const bool g_ready = [] {
    MediaClientSeamSetSleep(NoSleep);
    MediaCliRegisterCallback(Callback);
    return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    (void)g_ready;
    if (size < 2u) {
        return 0;
    }
    static const uint32_t kIds[] = {0x1000001u, 0x200002u, 0x200003u, 0x700000u};
    static const uint32_t kUids[] = {0u, 1000u, 1001u, 0xFFFFFFFFu};
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgId = kIds[data[0] & 3u];
    msg.uid = kUids[(data[0] >> 2) & 3u];
    const char *proc = (data[1] & 1u) != 0u ? "RedarOdeDivOra" : "Other";
    std::memcpy(msg.sendProcName, proc, std::strlen(proc) + 1u);
    // An exact copy, so that any read past the data is seen by the sanitizers.
    std::vector<uint8_t> copy(data + 2, data + size);
    msg.data = copy.empty() ? nullptr : copy.data();
    msg.dataLen = static_cast<uint32_t>(copy.size());
    (void)MediaCliEventHandler(&msg);
    return 0;
}
