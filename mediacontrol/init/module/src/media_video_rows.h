// The video notifications about the wallpaper, the decoder displays, the display surfaces, the port list, the
// annotation capture and the UVC output, and the device-notification object they report to.
#ifndef MEDIA_VIDEO_ROWS_H
#define MEDIA_VIDEO_ROWS_H

#include <cstdint>

int OnWallpaperDecodeOkNotify(uint32_t eventId, const void *data, uint32_t length);
int OnDecDisplayAbnormalNotify(uint32_t eventId, const void *data, uint32_t length);
int OnVideoIOPortInfoUpdate(uint32_t eventId, const void *data, uint32_t length);
int OnDataAuxAnnoCapReadyNotify(uint32_t eventId, const void *data, uint32_t length);
int OnUvcConnectNotify(uint32_t eventId, const void *data, uint32_t length);
int OnUvcDisConnectNotify(uint32_t eventId, const void *data, uint32_t length);
int OnUvcSetupNotify(uint32_t eventId, const void *data, uint32_t length);
int OnUvcDataNotify(uint32_t eventId, const void *data, uint32_t length);
int OnUvcStreamOnNotify(uint32_t eventId, const void *data, uint32_t length);
int OnUvcStreamOffNotify(uint32_t eventId, const void *data, uint32_t length);
int OnVideoCapbilityUpdateNotify(uint32_t eventId, const void *data, uint32_t length);
int OnDisplayFirstFrameNotify(uint32_t eventId, const void *data, uint32_t length);
int OnReceiveDisplayDestroyLinkNotify(uint32_t eventId, const void *data, uint32_t length);

#endif
