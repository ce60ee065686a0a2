// The service's request dispatcher on malformed messages: any message id, sender identity,
// paramNum and parameter words, names without NUL, and payloads of any length and content
// (the bus hands over data of dataLen bytes). Requests act on a manager without database; after
// each message every stored value still passes its item's checker. The same message then goes
// to the update task's handler, which sends out the changes a request queued.
//
// Input: id selector (1), uid selector (1), paramNum (1), params[0] (4), sendProcName (16),
// sendTaskName (16), then the payload.
#include "fuzz_support.h"
#include "vyra_config_service.h"
#include "vyra_om_config_client.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {
constexpr size_t kHead = 1 + 1 + 1 + 4 + OS_MSG_NAME_LEN + OS_MSG_NAME_LEN;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static vyra_config_mgr *mgr = [] {
        vyra_config_mgr *m = config_fuzz::NewManager();
        ConfigServiceSeamSetManager(m);
        return m;
    }();
    if (size < kHead) {
        return 0;
    }
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    // Every served id (0x10001..0x10019), now and then one outside them; never the debug
    // shell's registration, which loads a library.
    const uint8_t idSel = data[0];
    msg.msgId = idSel < 0xF0 ? VYRA_OM_CONFIG_NOTIFY + 1u + idSel % 0x19u : VYRA_OM_CONFIG_NOTIFY + idSel;
    if (msg.msgId == VYRA_OM_CONFIG_SSHREG) {
        msg.msgId = VYRA_OM_CONFIG_NOTIFY;
    }
    msg.uid = data[1] < 0xF0 ? 0u : (data[1] < 0xF8 ? 1000u : data[1]);
    msg.paramNum = data[2] < 0xF0 ? data[2] % 3u : data[2];
    std::memcpy(&msg.params[0], data + 3, 4);
    std::memcpy(msg.sendProcName, data + 7, OS_MSG_NAME_LEN);
    std::memcpy(msg.sendTaskName, data + 7 + OS_MSG_NAME_LEN, OS_MSG_NAME_LEN);
    std::strcpy(msg.recvProcName, VYRA_OM_CONFIG_PROC_NAME);
    std::strcpy(msg.recvTaskName, VYRA_OM_CONFIG_MSG_TASK);
    // The payload in a buffer of its own length, so a read past it is seen.
    std::vector<uint8_t> payload(data + kHead, data + size);
    msg.data = payload.empty() ? nullptr : payload.data();
    msg.dataLen = static_cast<uint32_t>(payload.size());
    (void)ConfigRequestDispatch(&msg);
    (void)VyraOmUpdateMsgProcess(&msg);
    config_fuzz::CheckStoredValues(*mgr);
    return 0;
}
