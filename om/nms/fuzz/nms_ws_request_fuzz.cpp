// Link requests of any content through the send-data handler on an established link: unpacked
// within the message's bounds, and every frame that is queued keeps the wire form of STOMP.
#include <stddef.h>
#include <stdint.h>

#include <cstring>
#include <vector>

#include "nms_ws_link.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool up = [] {
        NmsWsSetLinkForTest(NMS_WS_BUSINESS_TQMC, 3000u, NMS_WS_STATE_ESTABLISHED);
        NmsWsSetLinkForTest(NMS_WS_BUSINESS_RSE, 3001u, NMS_WS_STATE_ESTABLISHED);
        return true;
    }();
    (void)up;
    std::vector<uint8_t> msgData(data, data + size);
    // Mostly requests for the two links, so that the frames get built.
    if (msgData.size() >= 8u) {
        const uint32_t link = 3000u + (msgData[0] & 1u);
        std::memcpy(msgData.data(), &link, sizeof(link));
        msgData[4] %= 7u;
        msgData[5] = msgData[6] = msgData[7] = 0u;
    }
    TagMsgBlock msg{};
    msg.msgType = OS_MSG_TYPE_ASYN;
    msg.data = msgData.data();
    msg.dataLen = static_cast<uint32_t>(msgData.size());
    (void)OmNmsWebsocketSendData(&msg);
    std::vector<char> out(65536u);
    for (uint32_t t : {NMS_WS_BUSINESS_TQMC, NMS_WS_BUSINESS_RSE}) {
        uint32_t len = 0u;
        uint32_t type = 0u;
        while (RestClientSendStompMsg(&NmsWsByBusinessType(t)->queue, out.data(), static_cast<uint32_t>(out.size()),
                                      &len, &type) == 0u) {
            if (len == 0u || out[len - 1u] != '\0') {
                __builtin_trap();
            }
        }
    }
    return 0;
}
