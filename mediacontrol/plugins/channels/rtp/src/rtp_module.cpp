// The plug-in's entry points, bound by name by the module manager.
#include <new>
#include <vector>

#include "media_capability.h"
#include "media_module.h"
#include "rtp_channel_manager.h"
#include "rtp_log.h"
#include "rtp_video_callback.h"

namespace {
const char *const kUnit = "RtpChannelModule";
}

MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_query(const char *, std::vector<uint32_t> *types)
{
    if (types != nullptr) {
        types->push_back(kMediaChannelRtp);
    }
}

MEDIA_MODULE_ENTRY int vyra_mediacontrol_module_load(LoadInfo *info)
{
    if (info == nullptr || Media::GetRegisterMedia(static_cast<int>(kMediaChannelRtp)) != nullptr) {
        return -1;
    }
    // The video engine exchanges its RTP buffers through the channel media; a failure is
    // logged and loading goes on.
    if (MediaGetCapability("is_support_videocallback") == 1) {
        (void)RtpSetVideoCallback();
    }
    auto *manager = new (std::nothrow) RtpChannelManager();
    if (manager == nullptr) {
        return -1;
    }
    Parameters params(info->queueServerName);
    Media::RegisterMedia(*manager, params);
    info->registeredTypes.push_back(kMediaChannelRtp);
    return 0;
}

MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_unload(uint32_t type)
{
    // The engine outlives the plug-in: it must not call the plug-in's notice once it is gone.
    VyraMediaProcessSetRecvReadableNotice(nullptr);
    Media *media = Media::GetRegisterMedia(static_cast<int>(type));
    if (media != nullptr) {
        media->Shutdown();
        RTP_LOG(INFO, "vyra_mediacontrol_module_unload", kUnit, "CHANNEL_RTP deregister success.");
    }
}
