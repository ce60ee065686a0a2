// The versions of the server and of the platform it runs on.
#include <cstring>

#include "media_server_internal.h"
#include "media_server_resource.h"
#include "vyra_om_devm_client.h"

namespace {
const char *const kFile = "media_server_msg_version_master";
const char kServerVersion[] = "5.1.0.1";
constexpr uint32_t kPlatformVersionLen = 64;

int AnswerVersion(TagMsgBlock *msg, const char *version)
{
    MEDIA_SRV_LOG(INFO, "MediaSrvGetVersionResp", kFile, "Get version:%s.", version);
    if (OsMsgSynSendResp(msg, version, static_cast<uint32_t>(std::strlen(version) + 1)) != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvGetVersionResp", kFile, "resp failed:%#x!", msg->msgId);
        return -1;
    }
    return 0;
}
} // namespace

static_assert(sizeof(kServerVersion) == 8, "the version answer is 8 bytes");

int MediaSrvGetServerVersionHandler(TagMsgBlock *msg)
{
    if (!MediaSrvCheckMsgData(msg, GET_SERVER_VERSION)) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvGetServerVersionHandler", kFile, "check failed!");
        return -1;
    }
    return AnswerVersion(msg, kServerVersion);
}

int MediaSrvGetPlatformVersionHandler(TagMsgBlock *msg)
{
    if (!MediaSrvCheckMsgData(msg, GET_PLATFORM_VERSION)) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvGetPlatformVersionHandler", kFile, "check failed!");
        return -1;
    }
    char version[kPlatformVersionLen + 1] = {0};
    if (VyraOmDevmGetPlatformVersion(version, kPlatformVersionLen) != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaSrvGetPlatformVersionHandler", kFile, "Call VyraOmDevmGetPlatformVersion error!");
        return -1;
    }
    return AnswerVersion(msg, version);
}
