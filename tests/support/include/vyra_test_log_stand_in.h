// The log service's synchronous requests answered by a stand-in, for test programs that do not run
// the real service: a created log gets id 300, a registering client module 1, the cache size 320
// bytes, and every other request success. Each creation record goes to the caller first.
#ifndef VYRA_TEST_LOG_STAND_IN_H
#define VYRA_TEST_LOG_STAND_IN_H

#include <cstdint>
#include <cstring>
#include <functional>

#include "vyra_om_log_client.h"
#include "vyra_os_msg.h"

namespace vyra::test {

inline int AnswerLogServiceRequest(TagMsgBlock *msg, const std::function<void(const CreateLogConfig &)> &created)
{
    if (msg->msgType != OS_MSG_TYPE_SYN) {
        return 0;
    }
    if (msg->msgId == PLOG_MSG_CREATE_LOG && msg->dataLen == sizeof(CreateLogConfig)) {
        CreateLogConfig config;
        std::memcpy(&config, msg->data, sizeof(config));
        if (created) {
            created(config);
        }
        const uint16_t id = 300;
        (void)OsMsgSynSendResp(msg, &id, sizeof(id));
    } else if (msg->msgId == PLOG_MSG_REG_CLIENT) {
        const uint8_t moduleId = 1;
        (void)OsMsgSynSendResp(msg, &moduleId, sizeof(moduleId));
    } else if (msg->msgId == PLOG_MSG_CACHE_SIZE) {
        const uint32_t size = 320;
        (void)OsMsgSynSendResp(msg, &size, sizeof(size));
    } else {
        const uint32_t ok = 1;
        (void)OsMsgSynSendResp(msg, &ok, sizeof(ok));
    }
    return 0;
}

}  // namespace vyra::test

#endif
