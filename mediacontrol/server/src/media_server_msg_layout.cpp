// The layout and call-status requests of the clients.
#include <cstring>

#include "media_server_internal.h"
#include "media_server_resource.h"

namespace {
const char *const kFile = "media_server_msg_layout";
} // namespace

int MediaSrvCallStartHandler(TagMsgBlock *msg)
{
    if (!MediaSrvCheckMsgData(msg, NOTIFY_CALL_START)) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvCallStartHandler", kFile, "msg data check call start failed!");
        return -1;
    }
    // The login application's own conference is a third-party one.
    bool login = strncmp(msg->sendProcName, "VyraUILogin", sizeof(msg->sendProcName)) == 0;
    MediaSetCallStatus(login ? 2 : 1);
    return 0;
}

int MediaSrvCallEndHandler(TagMsgBlock *msg)
{
    if (!MediaSrvCheckMsgData(msg, NOTIFY_CALL_END)) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvCallEndHandler", kFile, "msg data check call end failed!");
        return -1;
    }
    MediaSetCallStatus(0);
    return 0;
}
