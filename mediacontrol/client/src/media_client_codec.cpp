/*
 * The codec queries of the client. Only the encoder lookup the projection library needs is
 * here so far, and it answers as when the service cannot tell: nothing is found and the
 * caller's record stays as it was.
 */
#include "media_client_internal.h"

extern "C" int VyraMediaGetVideoSoftHardCodecInfo(uint32_t videoCodecType, VyraMediaSoftHardCodecInfo *info)
{
    MEDIA_CLI_NOTE();
    (void)videoCodecType;
    if (info == nullptr) {
        MEDIA_CLI_ERR("codecInfo is null ptr.");
        return 0;
    }
    MEDIA_CLI_ERR("send msg failed!");
    return 0;
}
