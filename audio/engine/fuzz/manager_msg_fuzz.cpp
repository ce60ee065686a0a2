// The engine manager's handling of request messages on arbitrary content: the request dispatch
// by id range, the conference channel messages with their data blocks (capabilities, remote loss
// reports) and the prompt-tone request.
//
// Input: one byte choosing the entry (0 the request dispatch, 1 the conference messages, 2 the
// prompt-tone request, 3 a capability record stored for a channel, 4 the slave messages), two
// bytes of message id (little-endian), four bytes of param1, then the data block; with a block
// the message is a data message whose parameters describe the block, without one a plain
// message whose param1 may look like an address, as the bus reads them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audm_conf.h"
#include "audm_ctrl.h"
#include "audm_notify.h"
#include "vyra_os_msg.h"

namespace {

constexpr size_t kHead = 7;

const bool g_bus = [] { return OsMsgInit(AUD_SER_PROC_NAME) == OS_MSG_OK; }();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    if (size < kHead || !g_bus) {
        return 0;
    }
    AudSerMsg msg;
    memset(&msg, 0, sizeof(msg));
    msg.udwTaskID = TASKIDX_API;
    uint16_t id = 0;
    memcpy(&id, input + 1, sizeof(id));
    int32_t p1 = 0;
    memcpy(&p1, input + 3, sizeof(p1));
    std::vector<uint8_t> data(input + kHead, input + size);
    msg.uwMsgID = id;
    msg.sdwParam1 = p1;
    msg.sdwParam2 = static_cast<int32_t>(0x7FFFFFFF);
    msg.udwForm = AUD_MSG_FORM_PLAIN;
    if (!data.empty()) {
        msg.sdwParam1 = reinterpret_cast<intptr_t>(data.data());
        msg.sdwParam2 = static_cast<int32_t>(data.size());
        msg.udwForm = AUD_MSG_FORM_DATA;
    }
    switch (input[0] % 5u) {
    case 0:
        (void)AudmCtrlProAudmMsg(&msg);
        break;
    case 1:
        msg.uwMsgID = static_cast<uint16_t>(AUD_CONF_MSG_FIRST + id % (AUD_CONF_MSG_LAST - AUD_CONF_MSG_FIRST + 1u));
        (void)AudmCtrlProConfChannelMsg(&msg);
        break;
    case 2:
        msg.uwMsgID = AUD_MSG_FLASH_DATA;
        (void)AudmLoadFlash(&msg);
        break;
    case 4:
        (void)AudmCtrlProSlaveMsg(&msg);
        break;
    default: {
        AudmCodecCapRecord cap;
        memset(&cap, 0, sizeof(cap));
        // An empty vector's data() may be null, which memcpy may not be handed even for 0 bytes.
        if (!data.empty()) {
            memcpy(&cap, data.data(), data.size() < sizeof(cap) ? data.size() : sizeof(cap));
        }
        (void)AudmAddRcvCodecCap(p1, &cap);
        (void)AudmProDelCodecCap(static_cast<uint32_t>(p1));
        break;
    }
    }
    return 0;
}
