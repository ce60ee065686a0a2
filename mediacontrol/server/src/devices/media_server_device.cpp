// The device-parameter layer of the server: device-type names, parameter texts applied to the
// device controls of a stream, and device parameters read as JSON text.
#include <cstring>
#include <memory>

#include "external_capture_interface.h"
#include "media.h"
#include "media_absent_interfaces.h"
#include "media_device.h"
#include "media_invoke_note.h"
#include "media_module.h"
#include "media_server_device.h"
#include "media_server_internal.h"
#include "mic_manager_interface.h"
#include "screen_in_interface.h"
#include "speaker_manager_interface.h"
#include "video_capture_interface.h"
#include "virtual_image_interface.h"

namespace {
// Moves device settings between text and the interfaces of the media objects. The setters take a
// control from a stream, or the screen-in manager from the media registry, ask it for its
// interface and hand over values parsed from the text. The getters go from a device type to its
// media, collect ids or serialised descriptions, and either copy the text into the caller's buffer
// or append parsed entries to the caller's JSON value. Failures are logged and returned as -1,
// apart from codes passed on from an interface. The file keeps no state of its own between calls
// beyond constant tables.
const char *const kFile = "media_server_impl_device";
constexpr uint32_t kNoteLimitMs = 2000;
constexpr uint32_t kServerParamType = 0x1140000;
constexpr int kCameraMediaType = 1;

// Declares a local named note that lives to the end of the enclosing scope, so it fits once per
// function and belongs at its start. It is a macro so that __LINE__ is the line of the function
// using it.
#define DEVICE_NOTE(function) InvokeNote note(kFile, function, __LINE__, kNoteLimitMs)

// The log formats use %d, which needs an int where size() gives a size_t.
int Len(const std::string &text)
{
    return static_cast<int>(text.size());
}

// A negative length becomes 0, which no text fits, not even an empty one with its terminator. A
// plain cast would turn -1 into 4294967295 and let the copy run past the buffer.
uint32_t OutLen(int outLen)
{
    return outLen < 0 ? 0u : static_cast<uint32_t>(outLen);
}

// The cast is not checked at run time: the caller has to ask for the interface type that this
// media really provides. A null media gives null, so callers need one test for both a missing
// media and a missing interface.
template <typename T> T *InterfaceOf(Media *media)
{
    return media != nullptr ? static_cast<T *>(media->Interfaces()) : nullptr;
}

// The same rule holds for a control; where its kind can vary, MediaType() has to be compared
// before calling this.
template <typename T> T *InterfaceOf(MediaControl *control)
{
    return control != nullptr ? static_cast<T *>(control->Interfaces()) : nullptr;
}

// Null stands both for a device type without a media and for a media without a device interface,
// and callers report the two alike.
IMediaDevice *DeviceOf(int deviceType)
{
    Media *media = IMedia::GetMedia(deviceType);
    return media != nullptr ? media->DeviceInterface() : nullptr;
}

// The parsed text, or the empty value a failed parse leaves.
MediaJson Parsed(const std::string &text)
{
    MediaJson json;
    (void)GetJsonValue(text, json);
    return json;
}

// Builds the description shared by microphones and speakers. The ids {7, 9} give two deviceInfo
// entries and deviceNum 2. With no ids the loop does not run, so deviceInfo is absent while
// deviceNum is still written as 0; readers have to allow for the missing member.
MediaJson AudioJson(int deviceType, const std::vector<uint32_t> &ids, int32_t selected, const char *typeName,
                    int ioType)
{
    MediaJson json;
    for (uint32_t id : ids) {
        MediaJson entry;
        entry["deviceId"] = MediaJson(id);
        json["deviceInfo"].Append(entry);
    }
    json["deviceType"] = MediaJson(deviceType);
    json["typeName"] = MediaJson(typeName);
    json["mediaType"] = MediaJson(0);
    json["IOType"] = MediaJson(ioType);
    json["deviceNum"] = MediaJson(static_cast<unsigned>(ids.size()));
    // The signed id is stored as unsigned, so a selected id of -1 goes out as 4294967295.
    json["selectedDeviceId"] = MediaJson(static_cast<unsigned>(selected));
    return json;
}
} // namespace

// Copies all or nothing: on false the buffer is untouched. outLen counts the terminator, so "abc"
// needs 4 bytes. It is the common last step of the getters that fill a buffer, and a false return
// becomes their -1.
bool MediaCopyText(const std::string &text, char *out, uint64_t outLen)
{
    // Comparing in 64 bits keeps the + 1 from wrapping for a long text.
    if (out == nullptr || outLen < static_cast<uint64_t>(text.size()) + 1) {
        return false;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

// Finds an exact match by a linear search: 0x1010000 gives "DEVICE_CAMERA", 0x1010001 matches no
// row. The result is a string literal and never null, so callers can pass it to %s without a test
// and must not free it.
const char *MediaDeviceTypeName(int deviceType)
{
    static const struct {
        uint32_t type;
        const char *name;
    } kNames[] = {
        {0, "DEVICE_INVAILD"},
        {0x1010000, "DEVICE_CAMERA"},
        {0x1020000, "DEVICE_AI_OUT"},
        {0x1030000, "DEVICE_HDMI_IN"},
        {0x1040000, "DEVICE_HDMI_OUT"},
        {0x1050000, "DEVICE_SCREEN"},
        {0x1060000, "DEVICE_DISPLAY"},
        {0x1070000, "DEVICE_WB"},
        {0x1080000, "DEVICE_AI_IN"},
        {0x1090000, "DEVICE_TYPE_C"},
        {0x10A0000, "DEVICE_OPS_IN"},
        {0x10B0000, "DEVICE_VIDEO_SOURCE"},
        {0x10C0000, "DEVICE_PRESENTATION_SOURCE"},
        {0x10D0000, "DEVICE_3RD_IN"},
        {0x10E0000, "DEVICE_MIC"},
        {0x10F0000, "DEVICE_SPEAKER"},
        {0x1100000, "DEVICE_WALLPAPER"},
        {0x1110000, "DEVICE_ETPZ"},
        {0x1120000, "DEVICE_WIRLESS_IN"},
        {0x1130000, "DEVICE_VIRTUAL_IN"},
        {0x1140000, "DEVICE_TRANSFER"},
        {0x1150000, "DEVICE_UVC_OUT"},
        {0x1160000, "DEVICE_MUTEXC"},
        {0x1170000, "DEVICE_SCREEN_IN"},
        {0x1180000, "DEVICE_USB_IN"},
    };
    for (const auto &row : kNames) {
        if (row.type == static_cast<uint32_t>(deviceType)) {
            return row.name;
        }
    }
    return "UNKNOWN_DEVICE_TYPE";
}

// Applies the text in two places, to the whiteboard control and to the stream's own parameters.
// Everything that can make this return -1 happens before the first of them, so a refused text
// changes neither.
int MediaDeviceSetWhiteBoardParam(IMediaStream &stream, int deviceType, const char *text)
{
    DEVICE_NOTE("MediaDeviceSetWhiteBoardParam");
    const char *name = MediaDeviceTypeName(deviceType);
    MediaControl *control = stream.GetController(deviceType);
    if (control == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceSetWhiteBoardParam", kFile, "get controller failed, deviceType:%s, streamId %#x.",
                      name, stream.StreamId());
        return -1;
    }
    auto *board = InterfaceOf<WhiteboardInterface>(control);
    if (board == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceSetWhiteBoardParam", kFile, "get whiteboard interface failed!");
        return -1;
    }
    // The interface creates the parameter object, so its concrete type suits the device and this
    // code needs just the Parameters base. It is owned here and freed on return; the calls below
    // receive a reference.
    std::unique_ptr<Parameters> params = board->CreateDeviceParam();
    if (params == nullptr || params->InitMembers(text) != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceSetWhiteBoardParam", kFile, "InitMembers failed, deviceType %s, streamId %#x.",
                      name, stream.StreamId());
        return -1;
    }
    (void)board->ApplyDeviceParam(*params);
    (void)stream.SetParameters(*params);
    MEDIA_SRV_LOG(INFO, "MediaDeviceSetWhiteBoardParam", kFile, "set param succeed! deviceType:%s, streamId %#x.", name,
                  stream.StreamId());
    return 0;
}

// Follows the whiteboard setter up to the apply step, but gives the parameters to the device
// interface alone; the stream's SetParameters is not called.
int MediaDeviceSet3rdParam(IMediaStream &stream, int deviceType, const char *text)
{
    DEVICE_NOTE("MediaDeviceSet3rdParam");
    const char *name = MediaDeviceTypeName(deviceType);
    MediaControl *control = stream.GetController(deviceType);
    if (control == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceSet3rdParam", kFile, "get controller failed, deviceType:%s", name);
        return -1;
    }
    auto *app = InterfaceOf<ThirdInInterface>(control);
    if (app == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceSet3rdParam", kFile, "get appcontrol interface failed!");
        return -1;
    }
    std::unique_ptr<Parameters> params = app->CreateDeviceParam();
    // The null test has to stand first, as InitMembers is called through the same pointer.
    if (params == nullptr || params->InitMembers(text) != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceSet3rdParam", kFile, "InitMembers failed, deviceType %s, streamId %#x.", name,
                      stream.StreamId());
        return -1;
    }
    (void)app->ApplyDeviceParam(*params);
    return 0;
}

// Works on the stream's source control instead of looking one up by device type, which is why the
// type argument is unused. The text must be JSON with a "picPath" member; "sourceDeviceId" is
// optional.
int MediaDeviceSetVirtualInParam(IMediaStream &stream, int /*deviceType*/, const char *text)
{
    DEVICE_NOTE("MediaDeviceSetVirtualInParam");
    MediaControl *control = stream.SourceControl();
    if (control == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceSetVirtualInParam", kFile, "get vir control from stream %#x failed!",
                      stream.StreamId());
        return -1;
    }
    MediaJson json;
    if (GetJsonValue(text, json) != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceSetVirtualInParam", kFile, "GetJsonValue failed!");
        return -1;
    }
    if (!json.IsMember("picPath")) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceSetVirtualInParam", kFile, "param has not member named \"picPath\"");
        return -1;
    }
    // Only a picture source has the picture interface: another source's interface is of
    // another kind.
    auto *image = static_cast<uint32_t>(control->MediaType()) == kDeviceVirtualIn ? InterfaceOf<IVirtualImage>(control)
                                                                                 : nullptr;
    // Reached for a source of another type as well as for a picture source without an interface.
    if (image == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceSetVirtualInParam", kFile, "get virtual interface failed!");
        return -1;
    }
    VirtualImageRequest request;
    request.path = json["picPath"].AsString();
    (void)image->SetVirtualImage(request);
    // Without this member SetSourceDeviceId is not called at all, rather than being called with 0.
    if (json.IsMember("sourceDeviceId")) {
        image->SetSourceDeviceId(json["sourceDeviceId"].AsUInt());
    }
    MEDIA_SRV_LOG(INFO, "MediaDeviceSetVirtualInParam", kFile, "set virtual succeed! streamId %#x, deviceId %#x",
                  stream.StreamId(), control->GetDeviceId());
    return 0;
}

// Takes JSON that is already parsed, because the screen-in setter calls it with the text it has
// read. The return value is the capture's own code once a capture has been found.
int MediaDeviceSetAdaptMode(IMediaStream &stream, const MediaJson &json)
{
    // A missing member counts as success and is tested before the source, so a request that just
    // switches the screen does not fail here, even for a stream without a source.
    if (!json.IsMember("adaptMode")) {
        MEDIA_SRV_LOG(INFO, "MediaDeviceSetAdaptMode", kFile, "no adaptMode");
        return 0;
    }
    uint32_t mode = json["adaptMode"].AsUInt();
    MediaControl *source = stream.SourceControl();
    if (source == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceSetAdaptMode", kFile, "srcControl is nullptr");
        return -1;
    }
    // Two source types lead to a capture. A screen-in source holds another control, reached
    // through GetSource(), whose interface is the capture; an external capture source provides the
    // interface itself. The type is compared before each cast because InterfaceOf cannot detect a
    // wrong one.
    IVideoCapture *capture = nullptr;
    int type = source->MediaType();
    if (static_cast<uint32_t>(type) == kDeviceScreenIn) {
        auto *screenIn = InterfaceOf<IScreenInSource>(source);
        if (screenIn == nullptr) {
            MEDIA_SRV_LOG(ERROR, "MediaDeviceSetAdaptMode", kFile, "screenInSrc is nullptr");
            return -1;
        }
        MediaControl *captureControl = screenIn->GetSource();
        if (captureControl == nullptr) {
            MEDIA_SRV_LOG(ERROR, "MediaDeviceSetAdaptMode", kFile, "videpCapControl is nullptr");
            return -1;
        }
        capture = InterfaceOf<IVideoCapture>(captureControl);
    } else if (static_cast<uint32_t>(type) == kDeviceExternalCapture) {
        capture = InterfaceOf<IVideoCapture>(source);
    } else {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceSetAdaptMode", kFile, "not support type:%d", type);
        return -1;
    }
    // Covers both routes above, as InterfaceOf returns null for a control without an interface.
    if (capture == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceSetAdaptMode", kFile, "capture is nullptr");
        return -1;
    }
    return capture->SetAdaptMode(mode);
}

namespace {
// Adds or removes the windows of one filter member; -1 on failure, 0 when done, 1 when the
// member does not name both the count and the window.
int FilterWindow(IScreenInManager &screenIn, const MediaJson &json, const char *member, bool add)
{
    // 1 tells the caller that there was nothing to do, so that it keeps its result; it is not an
    // error.
    if (!json.IsMember(member)) {
        return 1;
    }
    const MediaJson &filter = json[member];
    if (!filter.IsMember("num") || !filter.IsMember("winHandle")) {
        return 1;
    }
    // A window handle is pointer-wide; X11 window ids fit into it.
    auto window = static_cast<uintptr_t>(filter["winHandle"].AsUInt64());
    // As an example, addFilterWindow with num 1 and winHandle 4194311 becomes SetFilterWindow(1,
    // 4194311, true).
    if (screenIn.SetFilterWindow(filter["num"].AsUInt(), window, add) != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceSetScreenInParam", kFile,
                      add ? "ScreenIn add filter window failed" : "ScreenIn del filter window failed");
        return -1;
    }
    return 0;
}
} // namespace

// Handles up to three independent members of one text: "screenId", "addFilterWindow" and
// "delFilterWindow". The stream is needed for the adapt mode alone; the screen and the filters are
// set on the manager.
int MediaDeviceSetScreenInParam(IMediaStream &stream, int /*deviceType*/, const char *text)
{
    DEVICE_NOTE("MediaDeviceSetScreenInParam");
    MediaJson json;
    if (GetJsonValue(text, json) != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceSetScreenInParam", kFile, "GetJsonValue failed!");
        return -1;
    }
    // The manager comes from the media registry under the fixed screen-in type, not from the
    // stream, so its settings are not tied to the stream passed in.
    auto *screenIn = InterfaceOf<IScreenInManager>(IMedia::GetMedia(static_cast<int>(kDeviceScreenIn)));
    if (screenIn == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceSetScreenInParam", kFile, "get interface failed");
        return -1;
    }
    // Stays -1 unless a member below is handled, so valid JSON that names none of them is reported
    // as a failure.
    int result = -1;
    if (json.IsMember("screenId")) {
        if (screenIn->UpdateSource(json["screenId"].AsUInt()) != 0) {
            MEDIA_SRV_LOG(ERROR, "MediaDeviceSetScreenInParam", kFile, "ScreenIn update screenId failed");
            return -1;
        }
        // "adaptMode" is looked at just when "screenId" is present; on its own it has no effect
        // here.
        result = MediaDeviceSetAdaptMode(stream, json);
    }
    // Adding runs before removing, so a window named in both members is added and then removed. A
    // failed step returns at once and leaves the earlier steps in place.
    for (bool add : {true, false}) {
        int filtered = FilterWindow(*screenIn, json, add ? "addFilterWindow" : "delFilterWindow", add);
        if (filtered < 0) {
            return -1;
        }
        // The value 1, for an absent or incomplete member, falls through both tests and leaves
        // result as it was.
        if (filtered == 0) {
            result = 0;
        }
    }
    return result;
}

// Sets the queue and the frame rate together on the stream's control for this device type. The
// text has to parse, but both of its members are optional.
int MediaDeviceSetAiOutParam(IMediaStream &stream, int deviceType, const char *text)
{
    DEVICE_NOTE("MediaDeviceSetAiOutParam");
    MediaControl *control = stream.GetController(deviceType);
    if (control == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceSetAiOutParam", kFile, "get controller failed, deviceType:%s",
                      MediaDeviceTypeName(deviceType));
        return -1;
    }
    auto *aiOut = InterfaceOf<AiOutInterface>(control);
    if (aiOut == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceSetAiOutParam", kFile, "get aiout interface failed!");
        return -1;
    }
    MediaJson json;
    if (GetJsonValue(text, json) != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceSetAiOutParam", kFile, "GetJsonValue failed!");
        return -1;
    }
    // A missing member is replaced by a fixed value and still sent: the text {} leads to
    // SetAiQueue(4294967295) and SetAiOutFrameRate(0). A caller that wants to change one value
    // therefore has to repeat the other.
    uint32_t queueId = json.IsMember("queueId") ? json["queueId"].AsUInt() : 0xFFFFFFFFu;
    uint32_t frameRate = json.IsMember("frameRate") ? json["frameRate"].AsUInt() : 0u;
    if (aiOut->SetAiQueue(queueId) != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceSetAiOutParam", kFile, "set ai queue failed!");
        return -1;
    }
    // The queue has already been set at this point, and a failure here does not restore the
    // earlier one.
    if (aiOut->SetAiOutFrameRate(frameRate) != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceSetAiOutParam", kFile, "set frame queue failed!");
        return -1;
    }
    MEDIA_SRV_LOG(INFO, "MediaDeviceSetAiOutParam", kFile, "set ai queue success!");
    return 0;
}

// Like the AI output setter it passes on a queue id, but here the member is required.
int MediaDeviceSetCameraParam(IMediaStream &stream, int deviceType, const char *text)
{
    DEVICE_NOTE("MediaDeviceSetCameraParam");
    MediaControl *control = stream.GetController(deviceType);
    if (control == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceSetCameraParam", kFile, "get controller failed, deviceType:%#x",
                      static_cast<unsigned>(deviceType));
        return -1;
    }
    // The camera's control in a stream is a video capture.
    auto *camera = InterfaceOf<IVideoCapture>(control);
    if (camera == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceSetCameraParam", kFile, "get camera interface failed!");
        return -1;
    }
    MediaJson json;
    if (GetJsonValue(text, json) != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceSetCameraParam", kFile, "GetJsonValue failed!");
        return -1;
    }
    // Tested before reading, so that a text without a queue id is refused instead of setting some
    // default queue.
    if (!json.IsMember("queueId")) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceSetCameraParam", kFile, "param has no queueId.");
        return -1;
    }
    if (camera->SetCameraQueueid(json["queueId"].AsUInt()) != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceSetCameraParam", kFile, "set queueid failed!");
        return -1;
    }
    MEDIA_SRV_LOG(INFO, "MediaDeviceSetCameraParam", kFile, "set queueid success!");
    return 0;
}

// Describes all microphones of the manager as one JSON text. outLen is the full size of out
// including the terminator.
int MediaDeviceGetMicParam(int deviceType, char *out, uint32_t outLen)
{
    DEVICE_NOTE("MediaDeviceGetMicParam");
    Media *media = IMedia::GetMedia(deviceType);
    if (media == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceGetMicParam", kFile, "get media failed, devType:%d", deviceType);
        return -1;
    }
    auto *mic = InterfaceOf<MicManagerInterface>(media);
    if (mic == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceGetMicParam", kFile, "get mic interface failed!");
        return -1;
    }
    std::vector<uint32_t> ids;
    mic->GetDeviceIds(ids);
    MediaJson json = AudioJson(deviceType, ids, mic->GetSelectedDeviceId(), "MIC", 0);
    // The mute state is added after the shared part because speakers have no such member.
    json["isMute"] = MediaJson(mic->IsMicMute());
    if (!MediaCopyText(json.ToStyledString(), out, outLen)) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceGetMicParam", kFile, "json string length greater than datalen");
        return -1;
    }
    return 0;
}

// Lists the camera ports, with the ids taken from the device's port list instead of an audio
// manager. The result has no "selectedDeviceId", unlike the microphone and speaker texts.
int MediaDeviceGetCameraParam(int deviceType, char *out, uint32_t outLen)
{
    DEVICE_NOTE("MediaDeviceGetCameraParam");
    // The media is looked up under the fixed camera type; the caller's deviceType is just written
    // back into the JSON.
    Media *media = IMedia::GetMedia(static_cast<int>(kDeviceCamera));
    if (media == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceGetCameraParam", kFile, "get camera failed");
        return -1;
    }
    IMediaDevice *device = media->DeviceInterface();
    if (device == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceGetCameraParam", kFile, "Get IMediaDevice failed");
        return -1;
    }
    std::vector<PortInfo *> ports = device->GetDevicePort();
    MediaJson json;
    for (PortInfo *port : ports) {
        // One null port fails the whole request. Since the text is copied at the very end, the
        // caller's buffer is still untouched.
        if (port == nullptr) {
            MEDIA_SRV_LOG(ERROR, "MediaDeviceGetCameraParam", kFile, "port is null");
            return -1;
        }
        MediaJson entry;
        entry["deviceId"] = MediaJson(port->GetDeviceId());
        json["deviceInfo"].Append(entry);
    }
    json["deviceType"] = MediaJson(deviceType);
    json["typeName"] = MediaJson("CAMERA");
    json["mediaType"] = MediaJson(kCameraMediaType);
    json["IOType"] = MediaJson(0);
    // A camera without ports is no error: the count is 0 and deviceInfo is absent.
    json["deviceNum"] = MediaJson(static_cast<unsigned>(ports.size()));
    if (!MediaCopyText(json.ToStyledString(), out, outLen)) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceGetCameraParam", kFile, "json string length greater than datalen");
        return -1;
    }
    return 0;
}

// Takes the same path as the microphone getter, with "SPEAKER" and IOType 1 and without a mute
// state.
int MediaDeviceGetSpeakerParam(int deviceType, char *out, uint32_t outLen)
{
    DEVICE_NOTE("MediaDeviceGetSpeakerParam");
    Media *media = IMedia::GetMedia(deviceType);
    if (media == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceGetSpeakerParam", kFile, "get media failed, devType:%d", deviceType);
        return -1;
    }
    auto *speaker = InterfaceOf<SpeakerManagerInterface>(media);
    if (speaker == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceGetSpeakerParam", kFile, "get speaker interface failed!");
        return -1;
    }
    std::vector<uint32_t> ids;
    speaker->GetSpeakerIds(ids);
    // Kept in a variable because the failure log below needs the length of the text.
    std::string text = AudioJson(deviceType, ids, speaker->GetSelectedDeviceId(), "SPEAKER", 1).ToStyledString();
    if (!MediaCopyText(text, out, outLen)) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceGetSpeakerParam", kFile,
                      "json string length greater than speakerInfoStr.length()[%d] dataLen[%d]", Len(text),
                      static_cast<int>(outLen));
        return -1;
    }
    return 0;
}

// The device writes the whole text itself, so its members are not fixed here as they are for the
// audio types.
int MediaDeviceGetVideoDevParam(int deviceType, char *out, uint32_t outLen)
{
    DEVICE_NOTE("MediaDeviceGetVideoDevParam");
    IMediaDevice *device = DeviceOf(deviceType);
    if (device == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceGetVideoDevParam", kFile, "get MediaDevice failed, devType:%#x",
                      static_cast<unsigned>(deviceType));
        return -1;
    }
    if (!MediaCopyText(device->SerializeInfo(), out, outLen)) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceGetVideoDevParam", kFile, "json string length greater than datalen, devType:%#x",
                      static_cast<unsigned>(deviceType));
        return -1;
    }
    return 0;
}

// Reports the server's name in the same shape as a device description. The name comes from the
// module manager, and deviceType serves just for the failure log.
int MediaDeviceGetServerParam(int deviceType, char *out, uint32_t outLen)
{
    DEVICE_NOTE("MediaDeviceGetServerParam");
    Media *media = IMedia::GetMedia(static_cast<int>(kModuleManagerType));
    if (media == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceGetServerParam", kFile, "get media failed, devType:%d", deviceType);
        return -1;
    }
    auto *loader = InterfaceOf<IModuleLoader>(media);
    if (loader == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceGetServerParam", kFile, "get Initializer interface failed!");
        return -1;
    }
    std::string name = loader->GetServerName();
    // An early refusal, not the final test: the JSON holds the name and more. For the name "Srv" a
    // buffer of 10 bytes passes here and is refused by MediaCopyText below.
    if (outLen < name.size() + 1) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceGetServerParam", kFile, "json string length greater than datalen");
        return -1;
    }
    MediaJson json;
    // The type written is the constant, whatever type the caller asked with.
    json["deviceType"] = MediaJson(kServerParamType);
    json["typeName"] = MediaJson(name);
    json["mediaType"] = MediaJson(2);
    json["IOType"] = MediaJson(2);
    json["deviceNum"] = MediaJson(0);
    std::string text = json.ToStyledString();
    if (!MediaCopyText(text, out, outLen)) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceGetServerParam", kFile, "param length %d is greater than dataLen %d", Len(text),
                      static_cast<int>(outLen));
        return -1;
    }
    MEDIA_SRV_LOG(INFO, "MediaDeviceGetServerParam", kFile, "get server name succeed, %s", name.c_str());
    return 0;
}

namespace {
// Shared body of the two by-id video getters. The function argument makes the log name the public
// caller, and decimalText selects the wording of the length error; neither affects the result.
int VideoById(const char *function, bool decimalText, int deviceType, uint32_t deviceId, char *out, int outLen)
{
    IMediaDevice *device = DeviceOf(deviceType);
    if (device == nullptr) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "get MediaDevice failed, devType:%d", deviceType);
        return -1;
    }
    std::string text = device->SerializeInfo(deviceId);
    // The signed length goes through OutLen, so a negative one ends in the error branch instead of
    // a copy.
    if (!MediaCopyText(text, out, OutLen(outLen))) {
        if (decimalText) {
            MEDIA_SRV_LOG(ERROR, function, kFile, "json string length greater than datalen, devType:%d", deviceType);
        } else {
            MEDIA_SRV_LOG(ERROR, function, kFile, "json string length %d is greater than datalen %d, devType:%#x",
                          Len(text), outLen, static_cast<unsigned>(deviceType));
        }
        return -1;
    }
    return 0;
}
} // namespace

// Differs from the camera-input getter below in its log texts alone; a change to the lookup or the
// copy belongs in VideoById.
int MediaDeviceGetVideoDevParamById(int deviceType, uint32_t deviceId, char *out, int outLen)
{
    return VideoById("MediaDeviceGetVideoDevParamById", false, deviceType, deviceId, out, outLen);
}

int MediaDeviceGetCamInParamById(int deviceType, uint32_t deviceId, char *out, int outLen)
{
    return VideoById("MediaDeviceGetCamInParamById", true, deviceType, deviceId, out, outLen);
}

// Describes one microphone, in the text its manager produces for the id.
int MediaDeviceGetMicParamById(int deviceType, uint32_t deviceId, char *out, int outLen)
{
    Media *media = IMedia::GetMedia(deviceType);
    if (media == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceGetMicParamById", kFile, "get media failed, devType:%d", deviceType);
        return -1;
    }
    auto *mic = InterfaceOf<MicManagerInterface>(media);
    if (mic == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceGetMicParamById", kFile, "get mic interface failed!");
        return -1;
    }
    std::string text = mic->SerializeInfo(deviceId);
    // An empty text is taken as failure and tested before the copy, which would otherwise succeed
    // and leave the caller with "".
    if (text.empty()) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceGetMicParamById", kFile, "get mic info failed!");
        return -1;
    }
    if (!MediaCopyText(text, out, OutLen(outLen))) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceGetMicParamById", kFile, "json string length greater than datalen");
        return -1;
    }
    return 0;
}

// Keeps to the same order as the microphone version: media, interface, text, empty test, copy.
int MediaDeviceGetSpkParamById(int deviceType, uint32_t deviceId, char *out, int outLen)
{
    Media *media = IMedia::GetMedia(deviceType);
    if (media == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceGetSpkParamById", kFile, "get media failed, devType:%d", deviceType);
        return -1;
    }
    auto *speaker = InterfaceOf<SpeakerManagerInterface>(media);
    if (speaker == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceGetSpkParamById", kFile, "get spk interface failed!");
        return -1;
    }
    std::string text = speaker->SerializeInfo(deviceId);
    if (text.empty()) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceGetSpkParamById", kFile, "get spk info failed!");
        return -1;
    }
    if (!MediaCopyText(text, out, OutLen(outLen))) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceGetSpkParamById", kFile, "json string length[%d] greater than datalen[%d]",
                      Len(text), outLen);
        return -1;
    }
    return 0;
}

// Appends one parsed entry per port to out["deviceInfo"] and does not clear what is there, so a
// caller can gather several types in one value. A device without ports gives -1 with out
// unchanged.
int MediaDeviceGetVideoDevParamByType(int deviceType, int /*dataLen*/, MediaJson &out)
{
    IMediaDevice *device = DeviceOf(deviceType);
    if (device == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceGetVideoDevParamByType", kFile, "get MediaDevice failed, devType:%d",
                      deviceType);
        return -1;
    }
    std::vector<PortInfo *> ports = device->GetDevicePort();
    if (ports.empty()) {
        MEDIA_SRV_LOG(WARN, "MediaDeviceGetVideoDevParamByType", kFile, "get port fail, devType:%d", deviceType);
        return -1;
    }
    for (PortInfo *port : ports) {
        // Entries appended for earlier ports stay in out when this returns, so after -1 the value
        // may be partly filled.
        if (port == nullptr) {
            return -1;
        }
        // The text is parsed back so that it nests as a JSON value and not as a quoted string. A
        // text that does not parse still adds an entry, an empty one.
        out["deviceInfo"].Append(Parsed(device->SerializeInfo(port->GetDeviceId())));
    }
    return 0;
}

// Takes the ids from the device's own serialised list instead of its ports, then asks for each
// device's description separately. No devices is a success here, with out unchanged, where the
// port-based getter above returns -1.
int MediaDeviceGetMutexGroupByType(int deviceType, int /*dataLen*/, MediaJson &out)
{
    IMediaDevice *device = DeviceOf(deviceType);
    if (device == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaDeviceGetMutexGroupByType", kFile, "get MediaDevice failed, devType:%d", deviceType);
        return -1;
    }
    MediaJson all = Parsed(device->SerializeInfo());
    // The cast selects the const subscript, so looking up a missing "deviceInfo" cannot add it to
    // all.
    const MediaJson &list = static_cast<const MediaJson &>(all)["deviceInfo"];
    if (!list.IsArray() || list.Size() == 0) {
        MEDIA_SRV_LOG(WARN, "MediaDeviceGetMutexGroupByType", kFile, "no device found:%d", deviceType);
        return 0;
    }
    for (int i = 0; i < list.Size(); ++i) {
        const MediaJson &entry = list[i];
        // Entries without an id are skipped, so out can receive fewer entries than the list holds.
        if (entry.IsMember("deviceId")) {
            out["deviceInfo"].Append(Parsed(device->SerializeInfo(entry["deviceId"].AsUInt())));
        }
    }
    return 0;
}

namespace {
// Shared body of the by-type audio getters. Manager is the interface type to cast to and has to
// match the media behind deviceType. The listing call is passed in because the two managers name
// it differently, while SerializeInfo is called alike on both.
template <typename Manager, typename ListIds>
int AudioByType(const char *function, const char *interfaceText, const char *infoText, int deviceType, MediaJson &out,
                ListIds listIds)
{
    Media *media = IMedia::GetMedia(deviceType);
    if (media == nullptr) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "get media failed, devType:%d", deviceType);
        return -1;
    }
    auto *manager = InterfaceOf<Manager>(media);
    if (manager == nullptr) {
        // The message goes through "%s" so that it is printed as data and not read as a format.
        MEDIA_SRV_LOG(ERROR, function, kFile, "%s", interfaceText);
        return -1;
    }
    std::vector<uint32_t> ids;
    listIds(*manager, ids);
    // With no ids this returns 0 and leaves out untouched.
    for (uint32_t id : ids) {
        std::string text = manager->SerializeInfo(id);
        // The first id without a description ends the call with -1; entries already appended
        // remain in out.
        if (text.empty()) {
            MEDIA_SRV_LOG(ERROR, function, kFile, "%s", infoText);
            return -1;
        }
        out["deviceInfo"].Append(Parsed(text));
    }
    return 0;
}
} // namespace

// Binds the template to the microphone manager and its GetDeviceIds; the lambda runs during the
// call, so it captures nothing.
int MediaDeviceGetMicParamByType(int deviceType, int /*dataLen*/, MediaJson &out)
{
    return AudioByType<MicManagerInterface>(
        "MediaDeviceGetMicParamByType", "get mic interface failed!", "get mic info failed!", deviceType, out,
        [](MicManagerInterface &mic, std::vector<uint32_t> &ids) { mic.GetDeviceIds(ids); });
}

// The speaker counterpart lists through GetSpeakerIds.
int MediaDeviceGetSpkParamByType(int deviceType, int /*dataLen*/, MediaJson &out)
{
    return AudioByType<SpeakerManagerInterface>(
        "MediaDeviceGetSpkParamByType", "get spk interface failed!", "get spk info failed!", deviceType, out,
        [](SpeakerManagerInterface &speaker, std::vector<uint32_t> &ids) { speaker.GetSpeakerIds(ids); });
}

// Reads back the parameters held by the stream, not by a device, so the device type is unused.
int MediaGetEptzParam(IMediaStream &stream, int /*deviceType*/, char *out, int outLen)
{
    // The returned object is owned here and freed on return, after its JSON text has been copied
    // out.
    std::unique_ptr<Parameters> params = stream.GetParameters();
    if (params == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaGetEptzParam", kFile, "param is nullptr!");
        return -1;
    }
    if (!MediaCopyText(params->ToJsonString(), out, OutLen(outLen))) {
        MEDIA_SRV_LOG(ERROR, "MediaGetEptzParam", kFile, "json string length greater than datalen");
        return -1;
    }
    return 0;
}
