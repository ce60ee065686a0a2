/*
 * The media-control client calls, as they answer while no media-control service is connected:
 * a request that would go to the service is refused the way an undeliverable request is.
 */
#include "vyra_mediacontrol_client.h"

#include <atomic>

#include "media_client_internal.h"
#include "vyra_om_log_client.h"
#include "vyra_os_msg.h"

namespace {

std::atomic<VyraOmLogTap> g_tap{nullptr};

#define MEDIA_CLIENT_LOG(level, ...) \
    VYRA_OM_LIB_LOG(g_tap.load(), VYRA_OM_LOG_TYPE_DEBUG, (level), __VA_ARGS__)

/* The answer of the bus to a request for a service task that does not exist. */
constexpr uint32_t kNoService = OS_MSG_ERR_NO_TASK;

}  // namespace

extern "C" int VyraMediaUninitialize(void)
{
    MEDIA_CLIENT_LOG(VYRA_OM_LOG_LEVEL_INFO, "uninitialize succeed!");
    MEDIA_CLIENT_LOG(VYRA_OM_LOG_LEVEL_ERROR, "OsMsgSynSend failed! %x", kNoService);
    return -1;
}

extern "C" int VyraMediaStreamGetParam(uint32_t streamId, uint32_t paramType, char *buffer, uint32_t bufferLength)
{
    (void)paramType;
    (void)bufferLength;
    if (streamId == VYRA_MEDIA_INVALID_STREAM || buffer == nullptr) {
        MEDIA_CLIENT_LOG(VYRA_OM_LOG_LEVEL_ERROR, "param invalid, streamId:%#x", streamId);
        return MEDIA_ERR_INVALID_PARAM;
    }
    MEDIA_CLIENT_LOG(VYRA_OM_LOG_LEVEL_ERROR, "send msg failed! ret:%#x!", kNoService);
    return static_cast<int>(kNoService);
}

extern "C" int VyraMediaGetVideoSoftHardCodecInfo(uint32_t videoCodecType, VyraMediaSoftHardCodecInfo *info)
{
    (void)videoCodecType;
    if (info == nullptr) {
        MEDIA_CLIENT_LOG(VYRA_OM_LOG_LEVEL_ERROR, "codecInfo is null ptr.");
        return 0;
    }
    MEDIA_CLIENT_LOG(VYRA_OM_LOG_LEVEL_ERROR, "send msg failed!");
    return 0;
}

extern "C" int VyraMediaRequestFlowControl(uint32_t streamId, uint32_t bitrate)
{
    MEDIA_CLIENT_LOG(VYRA_OM_LOG_LEVEL_ERROR, "send msgId:%#x failed:%#x! stream %#x bitrate %u", 0x700022u,
                     kNoService, streamId, bitrate);
    return 0;
}

void MediaClientSeamSetLogTap(VyraOmLogTap tap)
{
    g_tap.store(tap);
}
