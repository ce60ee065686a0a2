// The overlay channel functions of the interface. The channels come with the overlay support;
// until then every call is refused with 1 and a log line.
#include "vlink_log.h"
#include "vyra_video_vlink.h"

namespace {
int OverlayNotAvailable(unsigned channelId)
{
    VLINK_ERR("overlay channel[%u] not available", channelId);
    return 1;
}
} // namespace

extern "C" {

int VyraVideoVlinkOverlayParamCreate(unsigned, unsigned channelId, unsigned &, AdaptOverlayType)
{
    return OverlayNotAvailable(channelId);
}
int VyraVideoVlinkOverlayParamDestroy(unsigned channelId) { return OverlayNotAvailable(channelId); }
int VyraVideoVlinkOverlayParamEnable(unsigned channelId, bool) { return OverlayNotAvailable(channelId); }
int VyraVideoVlinkOverlayParamSet(unsigned channelId, const VyraVideoOverlayHeader *, unsigned, unsigned char *)
{
    return OverlayNotAvailable(channelId);
}

} // extern "C"
