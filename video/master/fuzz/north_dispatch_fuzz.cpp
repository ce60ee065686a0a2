// VCTL's handler on any message from the client's names: the input's first byte picks the
// request id among the table's and a few outside it, the next four the header's two
// parameters' low bytes, the rest is the body behind the north header. Nothing is answered
// (asynchronous), the exit does not end anything.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "main_ctrl_internal.h"
#include "vyra_video_service.h"

namespace {

uint32_t KeepBus(const char *)
{
    return 0u;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = [] {
        JbxvSetMsgQueInitOk();
        (void)JbxvMcSeamSetDestroyBus(KeepBus);
        (void)VideoInEngInit();
        (void)VideoOutEngInit();
        return true;
    }();
    (void)once;
    if (size < 5u) {
        return 0;
    }
    const VyraVideoNorthEntry *table = VyraVideoNorthTable();
    uint32_t pick = data[0];
    uint32_t id = pick < VYRA_VIDEO_NORTH_TABLE_NUM ? table[pick].msgId : pick;
    VyraVideoNorthMsgHeader header;
    std::memset(&header, 0, sizeof header);
    header.msgId = static_cast<uint16_t>(id);
    header.ulParam1 = data[1] | (static_cast<uint32_t>(data[2]) << 8);
    header.ulParam2 = data[3] | (static_cast<uint32_t>(data[4]) << 8);
    std::vector<uint8_t> bytes(sizeof header + (size - 5u));
    std::memcpy(bytes.data(), &header, sizeof header);
    if (size > 5u) {
        std::memcpy(bytes.data() + sizeof header, data + 5, size - 5u);
    }
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof msg);
    std::strcpy(msg.sendProcName, "RedarOdeDivOra");
    std::strcpy(msg.sendTaskName, "VAPI");
    std::strcpy(msg.recvProcName, "VIDEO");
    std::strcpy(msg.recvTaskName, "VCTL");
    msg.msgId = id;
    msg.data = bytes.data();
    msg.dataLen = static_cast<uint32_t>(bytes.size());
    (void)JBXV_MCHandler(&msg);
    // The same bytes without the header's room: shorter than a header, or a bare header.
    msg.dataLen = static_cast<uint32_t>(size < 16u ? size : 16u);
    msg.data = const_cast<uint8_t *>(data);
    (void)JBXV_MCHandler(&msg);
    return 0;
}
