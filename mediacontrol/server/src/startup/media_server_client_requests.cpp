// The client connection requests: a client process subscribes to its own exit notice and is
// registered with the keep-alive watch and the resource registry; its uninitialisation
// releases the server's media where the platform asks for it.
#include <cstring>

#include "media_capability.h"
#include "media_server_internal.h"

namespace {
const char *const kMsgFile = "media_server_msg";

uint32_t AnswerInt(TagMsgBlock *msg, int32_t value)
{
    return OsMsgSynSendResp(msg, &value, sizeof(value));
}
} // namespace

int MediaSrvMediaInitializeHandler(TagMsgBlock *msg)
{
    if (!MediaSrvCheckMsgData(msg, kMsgInitialize)) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvMediaInitializeHandler", kMsgFile, "check failed!");
        return -1;
    }
    char name[OS_MSG_NAME_LEN + 1] = {};
    std::memcpy(name, msg->sendProcName, OS_MSG_NAME_LEN);
    int result = MediaMsgSubscribeEvent(name, 0, kMsgProcExit);
    MediaRegisterFmea(name, msg->pid);
    MEDIA_SRV_LOG(INFO, "MediaSrvMediaInitializeHandler", kMsgFile, "Initialize proc:%s:%u, succeed!", name, msg->pid);
    uint32_t sent = AnswerInt(msg, result);
    if (sent != OS_MSG_OK) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvMediaInitializeResp", kMsgFile, "resp failed:%#x!", sent);
        return -1;
    }
    return 0;
}

int MediaSrvMediaUnInitializeHandler(TagMsgBlock *msg)
{
    if (!MediaSrvCheckMsgData(msg, kMsgUninitialize)) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvMediaUnInitializeHandler", kMsgFile, "check failed!");
        return -1;
    }
    if (MediaGetCapability("normal_exit_is_need_uninitialize") == 1) {
        (void)MediaUninitialize();
    }
    uint32_t sent = AnswerInt(msg, 0);
    if (sent != OS_MSG_OK) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvMediaUnInitializeHandler", kMsgFile, "resp failed:%#x!", sent);
        return -1;
    }
    return 0;
}

int MediaSrvMediaInitializeResp(TagMsgBlock *msg)
{
    uint32_t sent = AnswerInt(msg, -1);
    if (sent != OS_MSG_OK) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvMediaInitializeResp", kMsgFile, "resp failed:%#x!", sent);
        return -1;
    }
    return 0;
}
