// The login service's side of a synchronous request as a stand-in answers it: the handshake gets
// connection id 9; a query the stand-in answers gets the service's reply shape (18 words, the
// text's length in the last, then the text and its NUL); any other request a bare word.
#ifndef NMS_LOGIN_STAND_IN_H
#define NMS_LOGIN_STAND_IN_H

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "vyra_login_client.h"
#include "vyra_os_msg.h"

namespace nmstest {

// answer(msgId, &text) is true when the stand-in answers msgId with text.
inline int AnswerAsLoginService(TagMsgBlock *msg, const std::function<bool(uint32_t, std::string *)> &answer)
{
    if (msg == nullptr || msg->msgType != OS_MSG_TYPE_SYN) {
        return 0;
    }
    if (msg->msgId == LOGIN_MSG_INIT) {
        int32_t id = 9;
        (void)OsMsgSynSendResp(msg, &id, sizeof(id));
        return 0;
    }
    std::string text;
    if (!answer(msg->msgId, &text)) {
        uint32_t word = 0u;
        (void)OsMsgSynSendResp(msg, &word, sizeof(word));
        return 0;
    }
    std::vector<uint8_t> out(72u + text.size() + 1u, 0u);
    const auto len = static_cast<uint32_t>(text.size() + 1u);
    std::memcpy(out.data() + 68, &len, sizeof(len));
    std::memcpy(out.data() + 72, text.c_str(), text.size() + 1u);
    (void)OsMsgSynSendResp(msg, out.data(), static_cast<uint32_t>(out.size()));
    return 0;
}

}  // namespace nmstest

#endif
