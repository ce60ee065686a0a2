// The media-control server: its message task "MediaCtlSrvTask" in the process
// "RedarOdeDivOra", its initialisation with the plug-ins of the library list, and the
// publication of media events to the tasks that subscribe to them.
#ifndef MEDIA_SERVER_H
#define MEDIA_SERVER_H

#include <cstdint>
#include <string>

#include "libvyra_mediacontrol_server_export.h"
#include "vyra_mediacontrol_types.h"

// Media events: the event of the record (MediaNotifyDataInfo of the client's types) that the
// bus event MEDIA_SRV_EVENT_MSG_ID of the server task carries. Ids 23, 34 and 42 have no sender.
enum VyraMediaEvent : int32_t {
    VYRA_MEDIA_EVT_STREAM_FIR = 0,
    VYRA_MEDIA_EVT_STREAM_FLOW_IND = 1,
    VYRA_MEDIA_EVT_STREAM_FLOW_REQ = 2,
    VYRA_MEDIA_EVT_STREAM_RATE_LIMIT = 3,
    VYRA_MEDIA_EVT_STREAM_RUN_STATUS = 4,
    VYRA_MEDIA_EVT_LAYOUT_CHANGE = 5,
    VYRA_MEDIA_EVT_LAYOUT_SURFACE_DISPLAY = 6,
    VYRA_MEDIA_EVT_LAYOUT_VIEW_UPDATE = 7,
    VYRA_MEDIA_EVT_LAYOUT_FROZEN = 8,
    VYRA_MEDIA_EVT_MOUSE_DISPLAY = 9,
    VYRA_MEDIA_EVT_PORT_PLUG_STATE = 10,
    VYRA_MEDIA_EVT_PORT_RESOLUTION = 11,
    VYRA_MEDIA_EVT_SCREENSHOT_STATUS = 12,
    VYRA_MEDIA_EVT_SERVICE_STATUS = 13,
    VYRA_MEDIA_EVT_SPEAKER_VOLUME = 14,
    VYRA_MEDIA_EVT_MIC_VOLUME = 15,
    VYRA_MEDIA_EVT_CAMERA_ACCESS_FORBIDDEN = 16,
    VYRA_MEDIA_EVT_DIAGNOSE_STATUS = 17,
    VYRA_MEDIA_EVT_DEVICE_AVAILABILITY = 18,
    VYRA_MEDIA_EVT_DEVICE_MUTED = 19,
    VYRA_MEDIA_EVT_SOURCE_CHANGE = 20,
    VYRA_MEDIA_EVT_AVAILABLE_LAYOUT = 21,
    VYRA_MEDIA_EVT_PREVIEW = 22,
    VYRA_MEDIA_EVT_UNUSED_23 = 23,
    VYRA_MEDIA_EVT_CREATE_AND_HOLD_STREAM = 24,
    VYRA_MEDIA_EVT_BYOM_REQUEST = 25,
    VYRA_MEDIA_EVT_AUDIO_BUSINESS = 26,
    VYRA_MEDIA_EVT_CONTENT_UPDATE = 27,
    VYRA_MEDIA_EVT_LAYOUT_TYPE_6 = 28,
    VYRA_MEDIA_EVT_OPEN_APPLICATION = 29,
    VYRA_MEDIA_EVT_CHECK_FILE_RESULT = 30,
    VYRA_MEDIA_EVT_RTP_CHANNEL_DATA = 31,
    VYRA_MEDIA_EVT_SPEAKER_DATA = 32,
    VYRA_MEDIA_EVT_DEVICE_DEFAULT_CHANGE = 33,
    VYRA_MEDIA_EVT_UNUSED_34 = 34,
    VYRA_MEDIA_EVT_SPEAKER_MODE_CHANGE = 35,
    VYRA_MEDIA_EVT_VIDEO_NOTIFY = 36,
    VYRA_MEDIA_EVT_ENCODER_STATUS = 37,
    VYRA_MEDIA_EVT_INNER_CAMERA_EVENT = 38,
    VYRA_MEDIA_EVT_PORT_UPDATE = 39,
    VYRA_MEDIA_EVT_DEVICE_ERROR_INFO = 40,
    VYRA_MEDIA_EVT_TRIPLE_SCREEN_LAYOUT_CHANGE = 41,
    VYRA_MEDIA_EVT_UNUSED_42 = 42,
    VYRA_MEDIA_EVT_DEC_DISPLAY_ABNORMAL = 43,
    VYRA_MEDIA_EVT_END = 44,
};

#define MEDIA_SRV_EVENT_MSG_ID 0x1000001u

// Starts the server's message thread, which registers the task; 0 or -1.
VYRA_MEDIACONTROL_SERVER_API int MediaSrvMsgInit();
// Takes the task off the bus; 0 or -1.
VYRA_MEDIACONTROL_SERVER_API int MediaSrvMsgDestory();
// Creates the queue map and the module manager and loads the plug-ins; 0 or -1.
VYRA_MEDIACONTROL_SERVER_API int MediaInitialize(std::string path);
// Clears the initialised state; 0.
VYRA_MEDIACONTROL_SERVER_API int MediaUninitialize();
// Publishes a media event from the server task to its subscribers; data may be null and is
// copied before the call returns. Marked events also enter the event history.
VYRA_MEDIACONTROL_SERVER_API void MediaSrvNotifySubscriber(VyraMediaEvent event, const void *data, unsigned length);
// The newest count records of the event history as a table.
VYRA_MEDIACONTROL_SERVER_API std::string MediaSrvPrintNotifyEvent(int count);
// Every stored event detail, newest first.
VYRA_MEDIACONTROL_SERVER_API std::string MediaSrvPrintAllEventDetail();
// The detail text stored at ring position index (0..199); "" for any other index.
VYRA_MEDIACONTROL_SERVER_API std::string MediaSrvPrintEventDetail(int index);
// Every stream by type with its creator, state and controls.
VYRA_MEDIACONTROL_SERVER_API std::string MediaPrintStreamInfo();
// Every stream of a named type with the state of each of its controls.
VYRA_MEDIACONTROL_SERVER_API std::string MediaPrintAllStreamStatusInfo();
// The status text of one stream; "" when there is no such stream.
VYRA_MEDIACONTROL_SERVER_API std::string MediaPrintStreamStatusInfo(uint32_t streamId);
// The layout engine's own description of its layouts; "" without a layout engine.
VYRA_MEDIACONTROL_SERVER_API std::string MediaPrintLayoutDebugInfo();
// The request counters and the count newest requests of the history (1..200).
VYRA_MEDIACONTROL_SERVER_API std::string MediaSrvPrintMsg(int count);
// The detail text kept at detail position index (0..199).
VYRA_MEDIACONTROL_SERVER_API std::string MediaSrvPrintDetailMsg(int index);
// Every kept detail, newest first.
VYRA_MEDIACONTROL_SERVER_API std::string MediaSrvPrintAllDetailMsg();

// Makes the device behind a main-source index (0 camera, 1 HDMI input, 2 and up the USB
// inputs by video port) the current video source; 0 or -1. One calling thread at a time.
VYRA_MEDIACONTROL_SERVER_API int MediaSwitchMainSource(uint32_t index);
// Runs the device command named by the "cmd" member of json on the device; 0, the device's
// own code, 16010004 for a bad request or a failed command, 16010006 for text that does not
// parse. Runs on the server task.
VYRA_MEDIACONTROL_SERVER_API int MediaStreamDeviceControl(uint32_t deviceId, const char *json, uint32_t length);
// Every registered device media with its own print, and the wired-source media.
VYRA_MEDIACONTROL_SERVER_API std::string MediaPrintDevicesInfo();

// The server's process resources.
class VYRA_MEDIACONTROL_SERVER_API ResourceImpl {
public:
    // The keep-alive table of the client processes as text, one line per process.
    static std::string PrintHeartbeat();

    // What the subscribed resource callback is told; 4: the remote-shell service started.
    using EventType = int32_t;
    // Stores the callback told about resource events, replacing an earlier one.
    static void RegSubsFunc(void (*callback)(EventType));
    // Registers the server with the process monitor, starts the thread that marks it alive
    // every heartbeatSeconds, and installs the reaction to the video service's death.
    static void RegOsMonitor(int timeoutMs, int heartbeatSeconds);
};

#endif
