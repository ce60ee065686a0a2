// The media-control server: its message task "MediaCtlSrvTask" in the process
// "RedarOdeDivOra", its initialisation with the plug-ins of the library list, and the
// publication of media events to the tasks that subscribe to them.
#ifndef MEDIA_SERVER_H
#define MEDIA_SERVER_H

#include <cstdint>
#include <string>

#include "libvyra_mediacontrol_server_export.h"

// Media events: the payload of the bus event MEDIA_SRV_EVENT_MSG_ID of the server task.
enum VyraMediaEvent : int32_t {
    VYRA_MEDIA_EVT_STREAM_FIR = 0,
    VYRA_MEDIA_EVT_STREAM_FLOW_IND = 1,
    VYRA_MEDIA_EVT_STREAM_FLOW_REQ = 2,
    VYRA_MEDIA_EVT_STREAM_RATE_LIMIT = 3,
    VYRA_MEDIA_EVT_STREAM_RUN_STATUS = 4,
    VYRA_MEDIA_EVT_LAYOUT_CHANGE = 5,
    VYRA_MEDIA_EVT_LAYOUT_SURFACE_DISPLAY = 6,
    VYRA_MEDIA_EVT_LAYOUT_VIEW_UPDATE = 7,
    VYRA_MEDIA_EVT_MOUSE_DISPLAY = 9,
    VYRA_MEDIA_EVT_SERVICE_STATUS = 13,
    VYRA_MEDIA_EVT_SOURCE_CHANGE = 20,
    VYRA_MEDIA_EVT_PREVIEW = 22,
    VYRA_MEDIA_EVT_OPEN_APPLICATION = 29,
    VYRA_MEDIA_EVT_END = 44,
};

// The record every subscriber receives: {event, length, payload of length bytes}.
struct MediaNotifyDataInfo {
    int32_t event;
    uint32_t length;
    uint8_t data[];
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
