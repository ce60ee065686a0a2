/*
 * The one callback through which the media-control service reports what happens in the media
 * engine (stream state, plugged devices, ultrasound scans, video notifications), and the readers
 * of its event documents. Work on the share is posted to "dpCltProc", never done on the service's
 * notification thread.
 */
#ifndef PROJECTION_CLIENT_MEDIA_EVENT_H
#define PROJECTION_CLIENT_MEDIA_EVENT_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "corvalink_projection_records.h"

/* Event ids of the media-control service this library acts on. */
#define MEDIA_EVT_REQUEST_IFRAME 0u
#define MEDIA_EVT_STREAM_RUN_STATUS 4u
#define MEDIA_EVT_PLUG_STATE 10u
#define MEDIA_EVT_PORT_RESOLUTION 11u
#define MEDIA_EVT_SERVICE_STATUS 13u
#define MEDIA_EVT_ULTRASOUND 26u
#define MEDIA_EVT_KEY_TEXT 31u
#define MEDIA_EVT_DEVICE_DEFAULT_CHANGE 33u
#define MEDIA_EVT_VIDEO_NOTIFY 36u
#define MEDIA_EVT_DEC_DISPLAY_ABNORMAL 43u

/* Internal messages the events post to "dpCltProc". */
#define PROJECTION_MSG_KEY_TEXT 0x1000111u
#define PROJECTION_KEY_TEXT_BODY 1024u
#define PROJECTION_KEY_APP_TASK "keyApp"

#define MEDIA_DEVICE_TYPE_MASK 0xFFFF0000u
#define MEDIA_DEVICE_TYPE_SCREEN 0x1870000u

/* The device information of a plug or port event; members the document lacks stay zero. */
struct PlugInfo {
    uint32_t deviceId;
    uint32_t deviceType;  /* the device id without its low 16 bits */
    int32_t plugStatus;
    int32_t width;
    int32_t height;
    int32_t fps;
    uint32_t isUsed;
    std::string deviceName;
};
bool ParsePlugInfo(const char *text, size_t len, PlugInfo *out);

/* The two words of a video notification (event 36); false when a member is missing or not an
 * integer. */
bool ParseVideoNotify(const char *text, size_t len, int32_t *event, int32_t *data);
/* The ultrasound scan result of event 26: false when the document is not one; *handled false for
 * scan events other than 4 (nothing to report). */
bool ParseUltrasoundResult(const char *text, size_t len, bool *handled, CorvalinkUltrasoundResult *out);

/* The callback registered with the media-control service. */
int ProjectionClientMediaEventCallBack(uint32_t event, const char *text);

/* The screen device's plug handler (events 10 and 11 of device type 0x1870000). */
void ProjectionClientOnScreenPlug(const PlugInfo &info);

#endif /* PROJECTION_CLIENT_MEDIA_EVENT_H */
