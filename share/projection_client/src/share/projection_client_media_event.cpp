/*
 * The media-control service's events (see projection_client_media_event.h).
 */
#include "projection_client_media_event.h"

#include <cstring>
#include <mutex>
#include <string>

#include "conference_family.h"
#include "corvalink_device_json.h"
#include "mirror_cast.h"
#include "projection_client_capture.h"
#include "projection_client_capture_stream.h"
#include "projection_client_internal.h"
#include "projection_client_monitor.h"
#include "session_links.h"
#include "session_records.h"
#include "share_internal.h"
#include "share_media_seams.h"
#include "ultrasound_hearing.h"

namespace {

// Turns the media service's JSON events into calls on the rest of the client.
// ProjectionClientMediaEventCallBack picks a handler by event number, the handler parses the text,
// and the outcome leaves as a notification, a posted message or a virtual-device event slot. Plug
// and resolution events share OnDevice, where the type taken from the device id leads to the
// screen, microphone, speaker or camera path. The one value kept here between events is the last
// default audio name; session state is read from the connection manager and the mirror block. The
// callback returns 0 whatever a handler meets, so failures show only in the log.
constexpr uint32_t kLastEvent = 43u;
constexpr uint32_t kHidDiscard = 0u;
constexpr uint32_t kScreenTypeExtended = 2u;
constexpr uint32_t kVideoNotifyMirrorTool = 2u;
constexpr uint32_t kVideoNotifyHardEncoder = 3u;
constexpr uint32_t kVideoNotifyMoveState = 4u;
constexpr uint32_t kUltrasoundScanDone = 4u;
constexpr uint32_t kMirrorToolError = 430u;
constexpr uint32_t kStreamRunning = 5u; /* a stream's run status once it carries pictures */

constexpr uint32_t kDefaultAudioDevice = 1u;   /* the change type of the default audio device */
constexpr uint32_t kDefaultCaptureDevice = 0u; /* ... and of the default recording device */

/* The names by which the room device's audio shows on this computer, in HID mode (the key) and
 * otherwise (the application's driver). A device is the room's when its name contains one. */
const char *const kRoomAudioNamesHid[] = {"Sonelle(Key)", "VyraDisplay"};
const char *const kRoomAudioNamesApp[] = {"Sonelle(App)", "Corvalink 2ch"};

// The two name lists must keep the same length: the conditional expression yields an array to loop
// over only while both have one type. An empty name matches no entry, so an unknown device is not
// the room's.
bool IsRoomAudioName(const std::string &name, bool hid)
{
    for (const char *entry : hid ? kRoomAudioNamesHid : kRoomAudioNamesApp) {
        if (name.find(entry) != std::string::npos) {
            return true;
        }
    }
    return false;
}

/* The default audio device's name before the last change (empty at the start). Events arrive on
 * the media-control client's notification thread; the lock keeps each read and write whole
 * whichever thread the client uses. */
class AudioNameStore {
public:
    // Hands out a copy made under the lock, so the caller can go on using it after a later Set. A
    // Get followed by a Set is not one locked step.
    std::string Get()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return name_;
    }
    void Set(const std::string &name)
    {
        std::lock_guard<std::mutex> guard(lock_);
        name_ = name;
    }

private:
    std::mutex lock_;
    std::string name_;
};

// Allocated once and not deleted, so an event that arrives while static objects are destroyed at
// exit still finds it.
AudioNameStore &DefaultAudioName()
{
    static AudioNameStore *store = new AudioNameStore;
    return *store;
}

bool ParseObject(const char *text, size_t len, Json::Value *root)
{
    return corvalink::DeviceJsonParseObject(text, len, root) == corvalink::DeviceJsonStatus::kOk;
}

void OnStreamRunStatus(const char *text)
{
    PC_LOGI("recieve VYRA_MEDIA_EVT_STREAM_RUN_STATUS, eventData: %s", text);
    Json::Value root;
    if (!ParseObject(text, std::strlen(text), &root)) {
        PC_LOGE("cJSON_Parse Null ptr.");
        return;
    }
    uint32_t streamId = 0;
    if (!corvalink::DeviceJsonGetUInt32(root, "streamId", &streamId)) {
        PC_LOGE("get streamId failed!");
        return;
    }
    uint32_t status = 0;
    if (!corvalink::DeviceJsonGetUInt32(root, "status", &status)) {
        PC_LOGE("get status failed!");
        return;
    }
    /* The mirror decoder's stream running means its first picture has been decoded: the
     * application then shows the mirror. */
    bool firstMirrorFrame = false;
    // The callback only records whether the stream matches; the notification goes out after this
    // call has returned. Without a mirror block the event is dropped.
    const bool haveBlock = ProjectionClientWithMirrorBlock([&](MirrorBasic &b) {
        // The test against MEDIA_ID_NONE keeps an event that carries that same id from matching
        // when there is no decoder stream. No earlier match is remembered, so a repeated running
        // status notifies again.
        firstMirrorFrame = b.decoder.streamId != MEDIA_ID_NONE && b.decoder.streamId == streamId &&
                           status == kStreamRunning;
    });
    if (!haveBlock) {
        PC_LOGE("[MIRROR] GetAirMirrorBlock null");
        return;
    }
    if (firstMirrorFrame) {
        (void)ProjectionClientNotifyDecodeFirstFrame();
    }
}

void OnServiceStatus(const char *text)
{
    PC_LOGI("HandleMediaServiceStatusNotifyCB data = [%s]", text);
    Json::Value root;
    if (!ParseObject(text, std::strlen(text), &root)) {
        PC_LOGE("HandleMediaServiceStatusNotifyCB cJSON_Parse Null ptr.");
        return;
    }
    uint32_t start = 0;
    uint32_t module = 0;
    if (!corvalink::DeviceJsonGetUInt32(root, "southernStart", &start) ||
        !corvalink::DeviceJsonGetUInt32(root, "module", &module)) {
        PC_LOGE("HandleMediaServiceStatusNotifyCB, get start&module failed!");
    }
}

void OnUltrasound(const char *text)
{
    CorvalinkUltrasoundResult result;
    bool handled = false;
    // A true return alone is not enough: for other scan events the parser returns true with
    // handled false and leaves result unfilled.
    if (!ParseUltrasoundResult(text, std::strlen(text), &handled, &result) || !handled) {
        return;
    }
    (void)ProjectionClientNotifyUltrasoundScanResult(&result);
}

void OnKeyText(const char *text)
{
    uint8_t body[PROJECTION_KEY_TEXT_BODY] = {0};
    // At most one byte less than the body is copied, so the zeroed array always keeps a
    // terminating zero. Longer text is cut, and the whole fixed-size body is sent whatever the
    // text's length.
    const size_t n = strnlen(text, PROJECTION_KEY_TEXT_BODY - 1u);
    std::memcpy(body, text, n);
    (void)ProjectionClientMsgSend(PROJECTION_MSG_KEY_TEXT, 0u, 0u, 0u, 0u, body, sizeof(body),
                                  PROJECTION_KEY_APP_TASK, 0u, PROJECTION_MAIN_TASK, 0u, PROJECTION_SEND_RESERVED, 0u,
                                  1u);
}

// Compares the new default device with the one stored at the previous change. In HID mode, going
// from "HDMI" to "VyraDisplay" reports status 1 with the new name; going back reports status 0
// with "VyraDisplay", provided that device is still found. A change between two devices that are
// not the room's reports nothing.
void OnDefaultDeviceChange(const char *text)
{
    PC_LOGI("recieve VYRA_MEDIA_EVT_DEVICE_DEFAULT_CHANGE, eventData: %s", text);
    Json::Value root;
    if (!ParseObject(text, std::strlen(text), &root)) {
        PC_LOGE("parse json failed, %s", text);
        return;
    }
    uint32_t type = 0;
    uint32_t deviceId = 0;
    if (!corvalink::DeviceJsonGetUInt32(root, "type", &type) ||
        !corvalink::DeviceJsonGetUInt32(root, "deviceId", &deviceId)) {
        PC_LOGE("parse member failed");
        return;
    }
    if (type == kDefaultCaptureDevice) {
        /* The ultrasonic scan listens on the default recording device: it may hear again. */
        ProjectionClientUltraScanRecheck();
        return;
    }
    if (type != kDefaultAudioDevice) {
        return;
    }
    // The lookup's result is ignored. A name that stays empty is treated as a device that is not
    // the room's, and is stored as such below.
    std::string name;
    (void)ProjectionClientGetDeviceName(deviceId, &name);
    const std::string before = DefaultAudioName().Get();
    PC_LOGI("get device of dev %#x is %s, nameBeforeChange %s", deviceId, name.c_str(), before.c_str());
    const bool hid = ProjectionGetIsSupportHid();
    if (IsRoomAudioName(name, hid)) {
        // A repeated event for the same room device is not reported twice.
        if (name != before) {
            (void)NotifyAudioDeviceStatus(1u, name.c_str());
        }
    } else if (IsRoomAudioName(before, hid)) {
        /* The room device's audio stopped being the default: the application hears it is gone,
         * in HID mode only while the key's speaker is still there. */
        if (hid) {
            const int32_t id = ProjectionClientGetDevicesInfo(MEDIA_DEVICE_TYPE_AUDIO_OUT, before.c_str());
            PC_LOGI("byom driver name %s devId %#x", before.c_str(), static_cast<uint32_t>(id));
            // An id of -1 means no output device of that name was found, and nothing is reported
            // then.
            if (id != -1) {
                (void)NotifyAudioDeviceStatus(0u, before.c_str());
            }
        } else if (ProjectionClientIsByomUsable() != 0u) {
            (void)NotifyAudioDeviceStatus(0u, before.c_str());
        }
        PC_LOGI("AudioChange %s >> %s", before.c_str(), name.c_str());
    }
    // Stored last, because the comparisons above need the earlier name. Recording-device changes
    // and texts that fail to parse return before this and leave it alone.
    DefaultAudioName().Set(name);
}

// The stop is posted as a request, so the handler does not wait here for the share to end.
void PostStop()
{
    (void)ProjectionClientPostRequest(PROJECTION_MSG_STOP, 0u, nullptr, 0u, 1u);
}

void OnVideoNotify(const char *text)
{
    PC_LOGI("recieve VYRA_MEDIA_EVT_VIDEO_NOTIFY, eventData: %s", text);
    int32_t event = 0;
    int32_t data = 0;
    if (!ParseVideoNotify(text, std::strlen(text), &event, &data)) {
        return;
    }
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        PC_LOGE("ProjectionClientGetTcpClientGlbMngr get fail !");
        return;
    }
    // Taken once for the whole event. Case 1 below loads airStatus again after posting the stop,
    // so the two readings can differ.
    const bool sharing = m->airStatus.load() == PROJECTION_C_STATUS_SEND;
    // The constants are unsigned while the parsed event is signed; the cast keeps the comparison
    // between signed values, so a negative event matches none of them.
    if (event == static_cast<int32_t>(kVideoNotifyMirrorTool)) {
        switch (data) {
            case 0:
                // Stored before the notification, so a listener that reads the state back already
                // finds 1.
                m->mirror.mirrorTool.store(1u);
                (void)ProjectionClientNotifyMirrorToolState(1u);
                break;
            case 1:
                if (sharing) {
                    PostStop();
                }
                // This goes out whether or not a share was running; only the CONNECT status holds
                // it back.
                if (m->airStatus.load() != PROJECTION_C_STATUS_CONNECT) {
                    (void)ProjectionClientNotifyShareStatus(2u, 1u);
                }
                break;
            // Outside a share this value changes nothing and notifies nobody.
            case 2:
                if (sharing) {
                    PostStop();
                    (void)ProjectionClientNotifyMirrorToolState(0u);
                }
                break;
            case 3:
                (void)ProjectionClientNotifyErrorStatus(kMirrorToolError);
                break;
            default:
                break;
        }
    } else if (event == static_cast<int32_t>(kVideoNotifyHardEncoder)) {
        (void)ProjectionClientNotifyHardEncoderStatus(data != 0 ? 1u : 0u);
    } else if (event == static_cast<int32_t>(kVideoNotifyMoveState)) {
        (void)ProjectionClientSendFrameMoveState(static_cast<uint32_t>(data));
    }
}

/* The BYOM virtual devices as a meeting application uses them. The media engine names them from
 * its own side: its microphone device "VyraByom" carries what the room device's speaker plays,
 * its speaker device what the room device's microphone takes, so the slots cross over. */
void OnVirtualMicrophoneDevice(const PlugInfo &info)
{
    // Microphone events of other devices end here without any effect.
    if (info.deviceName != PROJECTION_BYOM_DEVICE_NAME) {
        return;
    }
    // Closing looks at isUsed alone, while opening also needs plugStatus to be set. A device
    // marked used but not plugged in, or an isUsed above 1, runs no slot.
    if (info.isUsed == 0u) {
        PC_LOGI("<BYOM++> SPEAKER[%s] isUsed 0 to Disable", info.deviceName.c_str());
        ProjectionVDevRunEventSlot(VDEV_EVENT_SPEAKER_CLOSED, 0, 0, 0);
    } else if (info.isUsed == 1u && info.plugStatus != 0) {
        PC_LOGI("<BYOM++> SPEAKER[%s] isUsed 1 to Enable", info.deviceName.c_str());
        ProjectionVDevRunEventSlot(VDEV_EVENT_SPEAKER_OPENED, 0, 0, 0);
    }
}

// Follows the same rules as the microphone handler for the BYOM device: isUsed 0 closes, and 1
// opens only while plugged in. The share audio device is only logged.
void OnVirtualSpeakerDevice(const PlugInfo &info)
{
    if (info.deviceName == PROJECTION_BYOM_DEVICE_NAME) {
        if (info.isUsed == 0u) {
            PC_LOGI("MIC isPlugin 0 to Disable");
            ProjectionVDevRunEventSlot(VDEV_EVENT_MICROPHONE_CLOSED, 0, 0, 0);
        } else if (info.isUsed == 1u && info.plugStatus != 0) {
            PC_LOGI("MIC isPlugin 1 to Enable");
            ProjectionVDevRunEventSlot(VDEV_EVENT_MICROPHONE_OPENED, 0, 0, 0);
        }
    } else if (info.deviceName == PROJECTION_SHARE_AUDIO_DEVICE_NAME) {
        PC_LOGI("Corvalink isUsed[%u]", info.isUsed);
    }
}

/* The virtual camera unplugged: its stream goes, under the lock the BYOM streams on "dpCltProc"
 * take too, then the room device's camera is closed. */
void OnVirtualCameraPlug(const PlugInfo &info)
{
    // Only the unplug is handled here. The camera opens on the port resolution event, which brings
    // the picture size OnDevice needs for the opened slot.
    if (info.plugStatus != 0) {
        return;
    }
    PC_LOGI("CAMERA isPlugin 0 to Disable");
    if (ProjectionClientGetTcpClientGlbMngr() == nullptr) {
        PC_LOGE("[BYOM] tcpMngr is null");
        return;
    }
    // A failure is only logged: the closed slot and the decoder close still follow, so the room
    // device's camera does not stay open.
    if (ProjectionClientStopAndFreeVirtualCameraStream() != 0u) {
        PC_LOGE("StopAndFreeVirtualDisplayStream failed");
    }
    ProjectionVDevRunEventSlot(VDEV_EVENT_CAMERA_CLOSED, 0, 0, 0);
    (void)CloseMediaDecoder(BYOM_STREAM_CAMERA);
}

// Both events carry the same kind of text. Screens are taken out first, because they are handled
// alike for either event; after that the plug event serves the audio devices and the camera's
// unplug, and the resolution event only the camera's opening.
void OnDevice(uint32_t event, const char *text)
{
    PlugInfo info;
    const bool parsed = ParsePlugInfo(text, std::strlen(text), &info);
    if (event == MEDIA_EVT_PLUG_STATE) {
        if (!parsed) {
            PC_LOGE("parse devInfo failed, %s", text);
            return;
        }
        PC_LOGI("recieve PLUG_STATE, eventData: %s, deviceName: %s", text, info.deviceName.c_str());
    } else {
        PC_LOGI("recieve VYRA_MEDIA_EVT_PORT_RESOLUTION, eventData: %s", text);
        if (!parsed) {
            return;
        }
    }
    if (info.deviceType == MEDIA_DEVICE_TYPE_SCREEN) {
        ProjectionClientOnScreenPlug(info);
        return;
    }
    if (event == MEDIA_EVT_PLUG_STATE) {
        switch (info.deviceType) {
            case MEDIA_DEVICE_TYPE_AUDIO_SHARE:
                /* A microphone came or went: the ultrasonic scan may have lost the one it heard
                 * with (the default recording device then moves to what has no event of its own). */
                ProjectionClientUltraScanRecheck();
                OnVirtualMicrophoneDevice(info);
                return;
            case MEDIA_DEVICE_TYPE_AUDIO_OUT:
                OnVirtualSpeakerDevice(info);
                return;
            case MEDIA_DEVICE_TYPE_VIRTUAL_VIDEO:
                OnVirtualCameraPlug(info);
                return;
            default:
                break;
        }
    } else if (info.deviceType == MEDIA_DEVICE_TYPE_VIRTUAL_VIDEO) {
        PC_LOGI("<BYOM++> CAMERA isPlugin 1 to Enable");
        // Width, height and fps come from the text's "format" object and were set to 0 before it
        // was read.
        ProjectionVDevRunEventSlot(VDEV_EVENT_CAMERA_OPENED, info.width, info.height, info.fps);
        return;
    }
    // Reached by plug events of unlisted types and by resolution events of devices other than a
    // screen or the virtual camera.
    PC_LOGE("device type %#x is not support", info.deviceType);
}

}  // namespace

// Only text that is no JSON object makes this fail, and out is then left untouched. Missing
// members are no error, so callers must be ready for zeros and an empty name.
bool ParsePlugInfo(const char *text, size_t len, PlugInfo *out)
{
    Json::Value root;
    if (!ParseObject(text, len, &root)) {
        PC_LOGE("parse string failed");
        return false;
    }
    PlugInfo info;
    // The defaults go in first because the reads below ignore their results.
    info.deviceId = 0u;
    info.plugStatus = 0;
    info.width = 0;
    info.height = 0;
    info.fps = 0;
    info.isUsed = 0u;
    (void)corvalink::DeviceJsonGetUInt32(root, "deviceId", &info.deviceId);
    // The type is part of the device id, so this must follow the read of deviceId. An id of 0
    // gives type 0.
    info.deviceType = info.deviceId & MEDIA_DEVICE_TYPE_MASK;
    (void)corvalink::DeviceJsonGetInt32(root, "plugStatus", &info.plugStatus);
    std::string name;
    if (corvalink::DeviceJsonGetString(root, "deviceName", &name)) {
        info.deviceName = name.substr(0, strnlen(name.c_str(), name.size()));
    }
    const Json::Value *format = corvalink::DeviceJsonMember(root, "format");
    // A "format" that is absent or is not an object leaves the size and rate at their defaults.
    if (format != nullptr && format->isObject()) {
        (void)corvalink::DeviceJsonGetInt32(*format, "fps", &info.fps);
        (void)corvalink::DeviceJsonGetInt32(*format, "width", &info.width);
        (void)corvalink::DeviceJsonGetInt32(*format, "height", &info.height);
    }
    (void)corvalink::DeviceJsonGetUInt32(root, "isUsed", &info.isUsed);
    *out = std::move(info);
    return true;
}

// Both members are required. When only "data" cannot be read, event may already have been written,
// so the caller must use neither after a false return.
bool ParseVideoNotify(const char *text, size_t len, int32_t *event, int32_t *data)
{
    Json::Value root;
    if (!ParseObject(text, len, &root)) {
        PC_LOGE("parse json failed, %s", text);
        return false;
    }
    if (!corvalink::DeviceJsonGetInt32(root, "event", event) || !corvalink::DeviceJsonGetInt32(root, "data", data)) {
        PC_LOGE("parse member failed");
        return false;
    }
    return true;
}

// There are three outcomes: false for text that cannot be used, true with handled false for
// another scan event, and true with handled true once out is filled. A finished scan without a
// "projectionCode" string is the first case and so is not notified.
bool ParseUltrasoundResult(const char *text, size_t len, bool *handled, CorvalinkUltrasoundResult *out)
{
    *handled = false;
    Json::Value root;
    if (!ParseObject(text, len, &root)) {
        PC_LOGE("HandleMediaUltrasoundScanNotifyCB cJSON_Parse Null ptr.");
        return false;
    }
    uint32_t event = 0;
    if (!corvalink::DeviceJsonGetUInt32(root, "event", &event)) {
        PC_LOGE("HandleMediaUltrasoundScanNotifyCB, get event id failed!");
        return false;
    }
    if (event != kUltrasoundScanDone) {
        return true;
    }
    std::string code;
    if (!corvalink::DeviceJsonGetString(root, "projectionCode", &code)) {
        PC_LOGE("HandleMediaUltrasoundScanNotifyCB, get projection code failed!");
        return false;
    }
    *handled = true;
    // Clearing the whole result also supplies the terminating zero, since the copy below takes
    // only the code's own characters.
    std::memset(out, 0, sizeof(*out));
    /* The code with its terminating zero must fit: a longer one is no code. */
    const size_t n = strnlen(code.c_str(), code.size());
    // An empty code is a scan that found nothing and is not logged as an error. Like a code that
    // is too long, it still returns true with handled set, so OnUltrasound passes the NO_CODE
    // status on.
    if (n == 0u || n >= sizeof(out->code)) {
        if (n != 0u) {
            PC_LOGE("HandleMediaUltrasoundScanNotifyCB, projection code failed! string: %.64s", code.c_str());
        }
        out->status = CORVALINK_ULTRASOUND_NO_CODE;
        return true;
    }
    std::memcpy(out->code, code.data(), n);
    out->status = CORVALINK_ULTRASOUND_CODE_FOUND;
    return true;
}

void ProjectionClientOnScreenPlug(const PlugInfo &info)
{
    ScreenInfoManager &screens = ScreenInfoManager::GetInstance();
    // Held to the end of the function, so the refresh, the lookup and the decisions see one screen
    // list. The mutex is recursive, so functions called from here can lock it again on this
    // thread.
    std::lock_guard<std::recursive_mutex> guard(screens.Lock());
    screens.Refresh();
    // Zeroed so that a screen the lookup does not find has no size and is taken as plugged out
    // further down.
    CorvalinkScreenCaptureEntry entry{};
    // A result of 0 means the screen was found. The notification comes before the manager is
    // fetched, so it goes out without a control connection too.
    if (ProjectionClientGetScreenInfoById(info.deviceId, &entry) == 0u) {
        (void)ProjectionClientNotifyScreenPlugin(&entry);
    }
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        PC_LOGE("get tcp param fail");
        return;
    }
    if (entry.width == 0 || entry.height == 0) {
        PC_LOGI("screen plug out");
        return;
    }
    const uint32_t status = m->airStatus.load();
    PC_LOGI("screenType = %d isPlugin = %d airstatus = %d", entry.screenType, entry.linkState,
            static_cast<int>(status));
    // Only an extended screen that is linked goes on to start a share.
    if (entry.screenType != static_cast<int32_t>(kScreenTypeExtended) || entry.linkState == 0) {
        return;
    }
    // In HID mode the key application is told by message and the encoder is not opened here.
    // Otherwise the share starts only when automatic sharing is on and nothing is being sent yet,
    // so a second plug event does not open the encoder again during a share.
    if (ProjectionGetIsSupportHid()) {
        PC_LOGI("notify keyapp startplay");
        (void)ProjectionClientMsgSend(kHidDiscard, 0u, 0u, 0u, 0u, nullptr, 0u, PROJECTION_KEY_APP_TASK, 0u,
                                      PROJECTION_MAIN_TASK, 0u, PROJECTION_SEND_RESERVED, 0u, 1u);
    } else if (status != PROJECTION_C_STATUS_SEND && m->autoShare.load() != 0u) {
        PC_LOGI("start share data");
        (void)OpenMediaEncoder();
    }
}

int ProjectionClientMediaEventCallBack(uint32_t event, const char *text)
{
    // Checked once for all events, because the handlers call strlen or strnlen on the text without
    // testing it.
    if (text == nullptr) {
        PC_LOGE("<BYOM++> eventData is null or dataLen is 0!");
        return 0;
    }
    if (event > kLastEvent) {
        return 0;
    }
    switch (event) {
        // Only logged; no key frame is produced from here.
        case MEDIA_EVT_REQUEST_IFRAME:
            PC_LOGI("request I frame");
            break;
        case MEDIA_EVT_STREAM_RUN_STATUS:
            OnStreamRunStatus(text);
            break;
        case MEDIA_EVT_PLUG_STATE:
        case MEDIA_EVT_PORT_RESOLUTION:
            OnDevice(event, text);
            break;
        case MEDIA_EVT_SERVICE_STATUS:
            OnServiceStatus(text);
            break;
        case MEDIA_EVT_ULTRASOUND:
            OnUltrasound(text);
            break;
        case MEDIA_EVT_KEY_TEXT:
            OnKeyText(text);
            break;
        case MEDIA_EVT_DEVICE_DEFAULT_CHANGE:
            OnDefaultDeviceChange(text);
            break;
        case MEDIA_EVT_VIDEO_NOTIFY:
            OnVideoNotify(text);
            break;
        case MEDIA_EVT_DEC_DISPLAY_ABNORMAL:
            // The text is handed on unparsed. strnlen bounds the length passed with it to
            // PROJECTION_JSON_TEXT_MAX.
            PC_LOGI("recieve VYRA_MEDIA_EVT_DEC_DISPLAY_ABNORMAL, eventData: %s", text);
            (void)NotifyDecDisplayAbnormal(text, static_cast<uint32_t>(strnlen(text, PROJECTION_JSON_TEXT_MAX)));
            break;
        default:
            break;
    }
    return 0;
}
