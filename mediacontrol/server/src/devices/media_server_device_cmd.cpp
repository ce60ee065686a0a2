// The device commands: one named command of a device-control request, run on one device
// through the interface of its media. The commands keep no state; each parses what it needs
// from the command's JSON text.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "audio_codec_interface.h"
#include "display_control_interface.h"
#include "media.h"
#include "media_absent_interfaces.h"
#include "media_config.h"
#include "media_control.h"
#include "media_invoke_note.h"
#include "media_json.h"
#include "media_server_device_ops.h"
#include "media_server_internal.h"
#include "media_stream.h"
#include "mic_manager_interface.h"
#include "mouse_codec_interface.h"
#include "mouse_manager_interface.h"
#include "screen_manager_interface.h"
#include "speaker_manager_interface.h"
#include "virtual_camera_out_interface.h"

namespace {
// Maps a command name to a handler through one table. A caller finds the entry by name, then runs
// its handler with a device id and the JSON text. A handler typically parses the text, checks the
// members it needs, finds the media and its typed interface, and makes a single call. The small
// helpers log the reason for a failure, so handlers just return -1. Some handlers return the
// interface's own result, others reduce it to 0 or -1, and a few report 0 once the call was made,
// so the meaning of 0 depends on the command.
const char *const kFile = "media_server_impl_device";
constexpr uint32_t kNoteLimitMs = 2000;
// Keeps the type part of a device id; the lower 16 bits tell devices of one type apart.
constexpr uint32_t kTypeMask = 0xFFFF0000u;
constexpr uint32_t kStreamMouseDec = 0x40d0000;
constexpr uint32_t kStreamLocalDisplay = 0x41a0000;
constexpr uint32_t kStreamAudEnc = 0x4070000;
constexpr uint32_t kMediaAudioEnc = 0x2000000;
// The highest accepted value, inclusive: cycles 0 to 3 pass.
constexpr int32_t kMaxCycle = 3;
constexpr const char *kDirectorKey = "Ai.DirectorEnableInExclusiveFunction";

// Creates a local object that lives until the handler returns. The name note is fixed, so use it
// once per function.
#define CMD_NOTE(function) InvokeNote note(kFile, function, __LINE__, kNoteLimitMs)
// The function name is an argument, so a shared helper logs under the command that called it and
// not under its own name.
#define CMD_ERR(function, ...) MEDIA_SRV_LOG(ERROR, function, kFile, __VA_ARGS__)
#define CMD_INFO(function, ...) MEDIA_SRV_LOG(INFO, function, kFile, __VA_ARGS__)

// The interface of the display's control 0, logging what is missing.
IDisplayControl *DisplayControl0(const char *function)
{
    Media *display = IMedia::GetMedia(static_cast<int>(DEVICE_DISPLAY));
    if (display == nullptr) {
        CMD_ERR(function, "DEVICE_DISPLAY is null");
        return nullptr;
    }
    IMediaControl *control = display->GetControllerById(0);
    // static_cast checks nothing at run time, so this relies on control 0 of the display exposing
    // exactly this interface. An absent control and an absent interface give the same log text.
    auto *view = control != nullptr ? static_cast<IDisplayControl *>(control->Interfaces()) : nullptr;
    if (view == nullptr) {
        CMD_ERR(function, "displayinterface is null");
    }
    return view;
}

// The parsed value may be read only after true. The failure text is printed through "%s", so a
// percent sign in it would not be taken as a conversion.
bool Parse(const char *function, const char *json, MediaJson &value, const char *failure = "GetJsonValue failed!")
{
    if (GetJsonValue(json, value) != 0) {
        CMD_ERR(function, "%s", failure);
        return false;
    }
    return true;
}

// Member name of value, or the logged failure text.
const MediaJson *Member(const char *function, const MediaJson &value, const char *name, const char *missing)
{
    if (!value.IsMember(name)) {
        CMD_ERR(function, "%s", missing);
        return nullptr;
    }
    // The pointer refers into value, so the parsed object must outlive its use and must not be
    // changed meanwhile. Handlers keep the MediaJson as a local for that reason.
    return &value[name];
}

int CmdWallpaperSetParam(uint32_t, const char *json)
{
    const char *fn = "MediaCmdWallpaperSetParam";
    CMD_NOTE(fn);
    Media *media = IMedia::GetMedia(static_cast<int>(kDeviceWallpaper));
    if (media == nullptr) {
        CMD_ERR(fn, "get wallpaper failed!");
        return -1;
    }
    auto *wallpaper = MediaInterfaceOf<WallpaperInterface>(media);
    if (wallpaper == nullptr) {
        CMD_ERR(fn, "wallpaper is null!");
        return -1;
    }
    MediaJson value;
    if (!Parse(fn, json, value, "GetJsonValue failed")) {
        return -1;
    }
    // Both file names are optional. One that is not given keeps the default of WallpaperInfo and
    // is still sent, so even "{}" results in a SetWallpaperInfo call.
    WallpaperInfo info;
    if (value.IsMember("leftFileName")) {
        info.leftFileName = value["leftFileName"].AsString();
    }
    if (value.IsMember("rightFileName")) {
        info.rightFileName = value["rightFileName"].AsString();
    }
    if (wallpaper->SetWallpaperInfo(info) != 0) {
        CMD_ERR(fn, "SetWallpaperInfo failed");
        return -1;
    }
    return 0;
}

// The arguments of one play request, filled by GetPlayCompoundInfo.
struct CompoundInfo {
    int32_t id = 0;
    int32_t cycle = 0;
    std::string path;
};

// Needs params.playFileName and params.cycle; params.path is optional. Fields are stored as they
// are read, so after false the structure may be half filled and must not be used.
bool GetPlayCompoundInfo(const char *fn, const char *json, CompoundInfo &info)
{
    MediaJson value;
    if (!Parse(fn, json, value)) {
        return false;
    }
    const MediaJson *params = Member(fn, value, "params", "params not in json");
    if (params == nullptr) {
        return false;
    }
    const MediaJson *id = Member(fn, *params, "playFileName", "playFileName not in json");
    if (id == nullptr) {
        return false;
    }
    // Despite the member's name, the value is read as a number and serves as the id of the sound.
    info.id = id->AsInt();
    const MediaJson *cycle = Member(fn, *params, "cycle", "cycle not in json");
    if (cycle == nullptr) {
        return false;
    }
    // A cycle of -1 turns into 4294967295 in the comparison below, which is above 3, so one test
    // covers both ends of the range.
    info.cycle = cycle->AsInt();
    // Compared unsigned: a negative cycle is out of range too.
    if (static_cast<uint32_t>(info.cycle) > static_cast<uint32_t>(kMaxCycle)) {
        CMD_ERR(fn, "cycle type value [%d] is out of valid type range [%d - %d]", info.cycle, 0, kMaxCycle);
        return false;
    }
    // An absent path is no error; the speaker then receives an empty one.
    info.path = params->IsMember("path") ? (*params)["path"].AsString() : std::string();
    return true;
}

int CmdPlayCompound(uint32_t, const char *json)
{
    const char *fn = "MediaCmdPlayCompound";
    CMD_NOTE(fn);
    // Looked up before the text is parsed, so without a speaker even a malformed request is
    // reported as an interface failure.
    auto *speaker = MediaInterfaceOf<SpeakerManagerInterface>(DEVICE_SPEAKER);
    if (speaker == nullptr) {
        CMD_ERR(fn, "interface is null!");
        return -1;
    }
    CompoundInfo info;
    if (!GetPlayCompoundInfo(fn, json, info)) {
        CMD_ERR(fn, "json param invalid!");
        return -1;
    }
    // For {"params":{"playFileName":5,"cycle":2}} this calls PlayCompound with 5, 2 and an empty
    // path. Any non-zero result becomes -1.
    if (speaker->PlayCompound(info.id, info.cycle, info.path) != 0) {
        CMD_ERR(fn, "play compound failed!");
        return -1;
    }
    return 0;
}

// Neither argument is used, so the command stops playback whatever device id or text comes with
// it.
int CmdStopCompound(uint32_t, const char *)
{
    const char *fn = "MediaCmdStopCompound";
    CMD_NOTE(fn);
    auto *speaker = MediaInterfaceOf<SpeakerManagerInterface>(DEVICE_SPEAKER);
    if (speaker == nullptr) {
        CMD_ERR(fn, "interface is null!");
        return -1;
    }
    if (speaker->StopCompound() != 0) {
        CMD_ERR(fn, "stop compound failed!");
        return -1;
    }
    CMD_INFO(fn, "stop compound succeed!");
    return 0;
}

int CmdCameraCtrl(uint32_t deviceId, const char *json)
{
    const char *fn = "MediaCmdCameraCtrl";
    CMD_NOTE(fn);
    // Id 0 stands for the default camera. The replaced id is used for the log and for the call
    // below, so the interface is not asked about device 0.
    const uint32_t id = deviceId == 0 ? static_cast<uint32_t>(DEVICE_CAMERA) : deviceId;
    const uint32_t devType = id & kTypeMask;
    CMD_INFO(fn, "MediaCmdCameraCtrl enter, devType[%#x] deviceId %#x", devType, id);
    auto *camera = MediaInterfaceOf<CameraCtrlInterface>(kDeviceCameraCtrl);
    if (camera == nullptr) {
        CMD_ERR(fn, "interface is null, devType [%#x]!", devType);
        return -1;
    }
    // The interface creates its own parameter object, so this handler needs no knowledge of the
    // concrete type or its members. The unique_ptr releases it on every return path.
    std::unique_ptr<Parameters> params = camera->CreateCameraCtrlParam();
    if (params == nullptr) {
        CMD_ERR(fn, "create camera parameters failed!");
        return -1;
    }
    // The raw text goes straight to the parameter object, which does its own parsing; a failure
    // there stops the command before the camera is touched.
    if (params->InitMembers(json) != 0) {
        CMD_ERR(fn, "init camera parameters failed!");
        return -1;
    }
    // The interface's result is returned unchanged, so values other than 0 and -1 can reach the
    // caller.
    return camera->SetCameraCtrlParam(id, *params);
}

int CmdVideoSoruceCtrl(uint32_t, const char *json)
{
    const char *fn = "MediaCmdVideoSoruceCtrl";
    CMD_NOTE(fn);
    MediaJson value;
    if (!Parse(fn, json, value)) {
        return -1;
    }
    // The order matters: the second test looks inside params and runs only once params is known to
    // exist.
    if (!value.IsMember("params") || !value["params"].IsMember("state")) {
        CMD_ERR(fn, "state is not in json");
        return -1;
    }
    const int32_t state = value["params"]["state"].AsInt();
    if (state >= 2) {
        CMD_ERR(fn, "video source state invalide:%u", static_cast<uint32_t>(state));
        return -1;
    }
    auto *source = MediaInterfaceOf<VideoSourceInterface>(DEVICE_VIDEO_SOURCE);
    if (source == nullptr) {
        CMD_ERR(fn, "get interface failed");
        return -1;
    }
    // The interface's code appears only in the log; the caller sees -1 for any failure.
    int ret = source->OnLogicLinkStateChange(state);
    if (ret != 0) {
        CMD_ERR(fn, "OnLogicLinkStateChange failed, ret:%d", ret);
        return -1;
    }
    CMD_INFO(fn, "change video source state success");
    return 0;
}

// A running local display fed by the wireless input needs the mouse decoding back.
bool WirelessDisplayRunning()
{
    // One match is enough. Streams without a source control are skipped, and a wireless display
    // that exists but is not running does not count.
    for (MediaStream *stream : IMediaStream::GetStream(static_cast<int>(kStreamLocalDisplay))) {
        MediaControl *source = stream->SourceControl();
        if (source != nullptr && static_cast<uint32_t>(source->MediaType()) == DEVICE_WIRLESS_IN &&
            stream->RunStatus() == IMediaStream::RUNNING) {
            return true;
        }
    }
    return false;
}

int CmdShowMouse(uint32_t, const char *json)
{
    const char *fn = "MediaCmdShowMouse";
    CMD_NOTE(fn);
    CMD_INFO(fn, "MediaCmdShowMouse in.");
    // Without the mouse manager nothing is changed, not even the decoding stream.
    auto *mouse = MediaInterfaceOf<MouseManagerInterface>(kMediaMouseDec);
    if (mouse == nullptr) {
        CMD_ERR(fn, "get codec interface failed");
        return -1;
    }
    MediaJson value;
    if (!Parse(fn, json, value)) {
        return -1;
    }
    const MediaJson *show = Member(fn, value, "show", "params not in json");
    if (show == nullptr) {
        return -1;
    }
    // May be null when no mouse decoding stream exists. The command then only switches the local
    // mouse, and both branches below test for it.
    MediaStream *mouseStream = IMediaStream::QueryStream(static_cast<int>(kStreamMouseDec));
    // Local mouse and decoded mouse take turns. Showing stops the decoding stream before the local
    // mouse starts; hiding stops the local mouse before the stream is started again. Swapping
    // either pair would let both run at once.
    if (show->AsBool()) {
        if (mouseStream != nullptr) {
            CMD_INFO(fn, "stop mouse dec stream");
            (void)mouseStream->Stop();
        }
        return mouse->StartLocalMouse();
    }
    // Kept for the return value: whether the stream restarts below has no influence on the result
    // of the command.
    int ret = mouse->StopLocalMouse();
    if (mouseStream != nullptr && WirelessDisplayRunning()) {
        CMD_INFO(fn, "start mouse dec stream");
        (void)mouseStream->Start();
    }
    return ret;
}

int CmdCameraMirror(uint32_t deviceId, const char *json)
{
    const char *fn = "MediaCmdCameraMirror";
    CMD_NOTE(fn);
    MediaJson value;
    if (!Parse(fn, json, value)) {
        return -1;
    }
    // Read from the top level of the text, not from a "params" object as in some other commands.
    const MediaJson *mirror = Member(fn, value, "isMirror", "isMirror is not in json");
    if (mirror == nullptr) {
        return -1;
    }
    Media *media = IMedia::GetMedia(static_cast<int>(kDeviceCameraCtrl));
    if (media == nullptr) {
        CMD_ERR(fn, "camera media is null!");
        return -1;
    }
    auto *camera = MediaInterfaceOf<CameraCtrlInterface>(media);
    if (camera == nullptr) {
        CMD_ERR(fn, "interface is null!");
        return -1;
    }
    (void)camera->SetCameraMirror(deviceId & kTypeMask, deviceId, mirror->AsBool());
    // Reports that the request was handed over; the result of SetCameraMirror is not passed on.
    return 0;
}

// One dialling request, filled by GetTwoStageDialInfo and handed to the audio encoder.
struct DialInfo {
    uint32_t pt = 0;
    uint32_t type = 0;
    // One element per character with no terminating NUL: "12#" gives three elements, and the
    // length is the vector's size.
    std::vector<char> digits;
};

// All three members under "params" are required. Values are stored while reading, so after false
// the structure may be partly filled and the caller drops it.
bool GetTwoStageDialInfo(const char *fn, const char *json, DialInfo &info)
{
    MediaJson value;
    if (!Parse(fn, json, value)) {
        return false;
    }
    const MediaJson *params = Member(fn, value, "params", "params not in json");
    if (params == nullptr) {
        return false;
    }
    const MediaJson *pt = Member(fn, *params, "pt", "pt not in json");
    if (pt == nullptr) {
        return false;
    }
    info.pt = pt->AsUInt();
    const MediaJson *type = Member(fn, *params, "type", "type not in json");
    if (type == nullptr) {
        return false;
    }
    const std::string typeText = type->AsString();
    // Only these two texts are accepted, matched exactly and with case: "dial_2833" becomes 1 and
    // "dial_dtmf" becomes 0. Anything else refuses the command instead of falling back to a
    // default.
    if (typeText == "dial_2833") {
        info.type = 1;
    } else if (typeText == "dial_dtmf") {
        info.type = 0;
    } else {
        CMD_ERR(fn, "no correct type value.");
        return false;
    }
    const MediaJson *numbers = Member(fn, *params, "numbers", "numbers not in json");
    if (numbers == nullptr) {
        return false;
    }
    // Taken as text and not as a number, so leading zeros and signs such as * and # survive.
    const std::string text = numbers->AsString();
    info.digits.assign(text.begin(), text.end());
    return true;
}

int CmdTwoStageDial(uint32_t, const char *json)
{
    const char *fn = "MediaCmdTwoStageDial";
    CMD_NOTE(fn);
    DialInfo info;
    if (!GetTwoStageDialInfo(fn, json, info)) {
        CMD_ERR(fn, "GetTwoStageDialInfo failed !");
        return -1;
    }
    CMD_INFO(fn, "pt : %u, type : %u", info.pt, info.type);
    // Dialling goes through a live audio encoding stream: stream, then its encoder control, then
    // the codec interface. Without such a stream the command fails even when the request itself is
    // valid.
    MediaStream *stream = IMediaStream::QueryStream(static_cast<int>(kStreamAudEnc));
    if (stream == nullptr) {
        CMD_ERR(fn, "Query stream error");
        return -1;
    }
    MediaControl *encoder = stream->GetController(static_cast<int>(kMediaAudioEnc));
    if (encoder == nullptr) {
        CMD_ERR(fn, "get audio encoder control failed!");
        return -1;
    }
    // An unchecked cast: it holds only as long as the control found under the audio encoder type
    // exposes this interface.
    auto *codec = static_cast<AudioCodecInterface *>(encoder->Interfaces());
    if (codec == nullptr) {
        CMD_ERR(fn, "not found MEDIA_AUDIO_ENC instances");
        return -1;
    }
    if (codec->SendDtmf(info.digits, info.pt, info.type) != 0) {
        CMD_ERR(fn, "MediaCmdTwoStageDial failed!");
        return -1;
    }
    return 0;
}

// Reads the bool member; false (logged) when it is missing or the text does not parse.
bool ReadBoolMember(const char *fn, const char *json, const char *name, const char *missing, bool &out)
{
    // The parsed object ends with this function, so the bool is copied into out and no reference
    // to the member leaves. On false, out keeps the caller's value.
    MediaJson value;
    if (!Parse(fn, json, value)) {
        return false;
    }
    const MediaJson *member = Member(fn, value, name, missing);
    if (member == nullptr) {
        return false;
    }
    out = member->AsBool();
    return true;
}

int CmdSetSpeakerMute(uint32_t deviceId, const char *json)
{
    const char *fn = "MediaCmdSetSpeakerMute";
    CMD_NOTE(fn);
    bool mute = false;
    // The text is checked before the speaker is looked up, so a bad request fails in the same way
    // whether or not a speaker exists.
    if (!ReadBoolMember(fn, json, "isMute", "isMute is not in json", mute)) {
        return -1;
    }
    Media *media = IMedia::GetMedia(static_cast<int>(DEVICE_SPEAKER));
    if (media == nullptr) {
        CMD_ERR(fn, "Speaker media is null!");
        return -1;
    }
    auto *speaker = MediaInterfaceOf<SpeakerManagerInterface>(media);
    if (speaker == nullptr) {
        CMD_ERR(fn, "interface is null!");
        return -1;
    }
    // The full device id is passed on, and the interface's result is the command's result.
    return speaker->SetSpeakerMute(deviceId, mute, false);
}

int CmdSetMicMute(uint32_t deviceId, const char *json)
{
    const char *fn = "MediaCmdSetMicMute";
    CMD_NOTE(fn);
    bool mute = false;
    if (!ReadBoolMember(fn, json, "isMute", "isMute is not in json", mute)) {
        return -1;
    }
    Media *media = IMedia::GetMedia(static_cast<int>(DEVICE_MIC));
    if (media == nullptr) {
        CMD_ERR(fn, "Mic media is null!");
        return -1;
    }
    auto *mic = MediaInterfaceOf<MicManagerInterface>(media);
    if (mic == nullptr) {
        CMD_ERR(fn, "interface is null!");
        return -1;
    }
    // The mic interface takes the state as a number where the speaker takes a bool, hence the
    // conversion.
    return mic->SetMicMute(deviceId, mute ? 1 : 0);
}

int CmdEnableByom(uint32_t, const char *json)
{
    const char *fn = "MediaCmdEnableByom";
    CMD_NOTE(fn);
    MediaJson value;
    if (!Parse(fn, json, value)) {
        return -1;
    }
    // All three members sit at the top level and are required. They are checked before the
    // interface is requested, so an incomplete request never reaches the device. With ctrlParam 1,
    // deviceId 5 and type 2, the call below is ByomCtrl(5, 1, 2), so the order of the arguments
    // differs from the order of the checks.
    const MediaJson *ctrlParam = Member(fn, value, "ctrlParam", "ctrlParam is not in json");
    if (ctrlParam == nullptr) {
        return -1;
    }
    const MediaJson *id = Member(fn, value, "deviceId", "deviceId is not in json");
    if (id == nullptr) {
        return -1;
    }
    const MediaJson *type = Member(fn, value, "type", "type is not in json");
    if (type == nullptr) {
        return -1;
    }
    auto *uvc = MediaInterfaceOf<UvcOutInterface>(kDeviceUvcOut);
    if (uvc == nullptr) {
        CMD_ERR(fn, "interface is null!");
        return -1;
    }
    // The member names the device; the request's device id is not used.
    return uvc->ByomCtrl(id->AsUInt(), ctrlParam->AsInt(), type->AsUInt());
}

// An adapter that gives MediaCmdVideoSourceUpdate the signature the table needs; the text is
// dropped unread.
int CmdVideoSourceUpdate(uint32_t deviceId, const char *)
{
    return MediaCmdVideoSourceUpdate(deviceId);
}

// Only writes the configuration key, as the text "1" or "0". No media is looked up, so the command
// does not depend on a device being present.
int CmdEnableDirector(uint32_t, const char *json)
{
    const char *fn = "MediaCmdEnableDirector";
    CMD_NOTE(fn);
    bool enable = false;
    if (!ReadBoolMember(fn, json, "enable", "enable is not in json", enable)) {
        return -1;
    }
    (void)MediaConfigSetValue(kDirectorKey, enable ? "1" : "0");
    CMD_INFO(fn, "update enableDirector success, [%d]", enable ? 1 : 0);
    return 0;
}

int CmdUpdatePresentationSource(uint32_t deviceId, const char *)
{
    const char *fn = "MediaCmdUpdatePresentationSource";
    CMD_NOTE(fn);
    auto *source = MediaInterfaceOf<PresentationSourceInterface>(kDevicePresentationSource);
    if (source == nullptr) {
        CMD_ERR(fn, "get interface failed");
        return -1;
    }
    // The device id goes on whole, without masking; 0 tells the caller that the interface existed
    // and was called.
    source->UpdatePresentationSource(deviceId);
    return 0;
}

int CmdInitializeDevice(uint32_t, const char *json)
{
    const char *fn = "MediaCmdInitializeDevice";
    CMD_NOTE(fn);
    MediaJson value;
    // No member is used, but the text still has to parse: malformed JSON stops the command before
    // any device is told.
    if (!Parse(fn, json, value)) {
        return -1;
    }
    CMD_INFO(fn, "initialize device.");
    // The media are told one after another in this fixed order.
    static const uint32_t kTypes[] = {DEVICE_MUTEXC, DEVICE_USB_IN, DEVICE_VIDEO_SOURCE,
                                      DEVICE_DISPLAY, DEVICE_MIC,   DEVICE_UVC_OUT};
    for (uint32_t type : kTypes) {
        Media *media = IMedia::GetMedia(static_cast<int>(type));
        if (media == nullptr) {
            CMD_ERR("NotifyDeviceInitialized", "no such media %#x", type);
            // An absent type is logged and skipped so that the remaining ones are still notified;
            // the command returns 0 either way.
            continue;
        }
        media->OnDeviceInitialized();
    }
    return 0;
}

// enableDevice / activateDevice on one device kind: the interface's result, logged.
template <typename T, typename Call>
int SwitchDevice(const char *logName, uint32_t type, uint32_t deviceId, const char *what, const char *success,
                 Call call)
{
    // T and type have to belong together, since the interface is fetched by type and used as T.
    // Each case of the two callers below picks the matching pair.
    auto *device = MediaInterfaceOf<T>(type);
    if (device == nullptr) {
        CMD_ERR(logName, "get interface failed");
        return -1;
    }
    // The call runs here, before the function returns, so the callers' lambdas may capture their
    // locals by reference.
    int ret = call(*device);
    if (ret != 0) {
        CMD_ERR(logName, "%s failed, ret:%d", what, ret);
        return -1;
    }
    // success is itself the format string, so it has to hold exactly one conversion that fits the
    // unsigned device id, such as %#x.
    CMD_INFO(logName, success, deviceId);
    return 0;
}

int CmdEnableDevice(uint32_t deviceId, const char *json)
{
    const char *fn = "MediaCmdEnableDevice";
    CMD_NOTE(fn);
    bool enable = false;
    if (!ReadBoolMember(fn, json, "enable", "enable is not in json", enable)) {
        return -1;
    }
    const uint32_t devType = deviceId & kTypeMask;
    // The type part of the id selects the interface, and the full id then names the device. An id
    // of 0 masks to type 0 and names no particular kind.
    switch (devType) {
    case DEVICE_MIC:
        return SwitchDevice<MicManagerInterface>("EnableAudioVirtualIn", devType, deviceId, "EnableDevice",
                                                 "enable mic success, target device[%#x]",
                                                 [&](MicManagerInterface &mic) {
                                                     // The mic takes 1 or 0, while the other two kinds
                                                     // take the bool directly.
                                                     return mic.EnableDevice(deviceId, enable ? 1 : 0);
                                                 });
    case kDeviceVirtualCameraOut:
        return SwitchDevice<IVirtualCameraOutManager>(
            "EnableVideoVirtualOut", devType, deviceId, "EnableDevice", "enable virtual out success, target device[%#x]",
            [&](IVirtualCameraOutManager &out) { return out.EnableDevice(deviceId, enable); });
    case DEVICE_SPEAKER:
        return SwitchDevice<SpeakerManagerInterface>("EnableAudioVirtualOut", devType, deviceId, "EnableDevice",
                                                     "enable speaker success, target device[%#x]",
                                                     [&](SpeakerManagerInterface &speaker) {
                                                         return speaker.EnableDevice(deviceId, enable);
                                                     });
    default:
        CMD_ERR(fn, "invalid type %#x of id %#x", devType, deviceId);
        return -1;
    }
}

// Follows the same path as CmdEnableDevice but knows only mics and speakers; a virtual camera
// output can be enabled but not activated, and ends in the default case.
int CmdActivateDevice(uint32_t deviceId, const char *json)
{
    const char *fn = "MediaCmdActivateDevice";
    CMD_NOTE(fn);
    bool enable = false;
    if (!ReadBoolMember(fn, json, "enable", "enable is not in json", enable)) {
        return -1;
    }
    const uint32_t devType = deviceId & kTypeMask;
    switch (devType) {
    case DEVICE_MIC:
        return SwitchDevice<MicManagerInterface>("ActivateAudioVirtualIn", devType, deviceId, "ActivateDevice",
                                                 "activate mic success, target device[%#x]",
                                                 [&](MicManagerInterface &mic) {
                                                     return mic.ActivateDevice(deviceId, enable ? 1 : 0);
                                                 });
    case DEVICE_SPEAKER:
        return SwitchDevice<SpeakerManagerInterface>("ActivateAudioVirtualOut", devType, deviceId, "ActivateDevice",
                                                     "activate speaker success, target device[%#x]",
                                                     [&](SpeakerManagerInterface &speaker) {
                                                         return speaker.ActivateDevice(deviceId, enable);
                                                     });
    default:
        CMD_ERR(fn, "invalid type %#x", devType);
        return -1;
    }
}

int CmdEnableHalfScreen(uint32_t, const char *json)
{
    const char *fn = "MediaCmdEnableHalfScreen";
    CMD_NOTE(fn);
    MediaJson value;
    if (!Parse(fn, json, value)) {
        return -1;
    }
    const MediaJson *member = Member(fn, value, "state", "state is not in json");
    if (member == nullptr) {
        return -1;
    }
    const int32_t state = member->AsInt();
    CMD_INFO(fn, "enableHalfScreen state[%u]", static_cast<uint32_t>(state));
    IDisplayControl *display = DisplayControl0(fn);
    if (display == nullptr) {
        return -1;
    }
    // Only 1 switches the half screen on. Any other number, such as 0, 2 or -1, switches it off
    // and is not treated as an error.
    display->EnableHalfScreen(state == 1);
    return 0;
}

int CmdSetVolume(uint32_t deviceId, const char *json)
{
    const char *fn = "MediaCmdSetVolume";
    CMD_NOTE(fn);
    MediaJson value;
    if (!Parse(fn, json, value)) {
        return -1;
    }
    if (!value.IsMember("params") || !value["params"].IsMember("volume")) {
        CMD_ERR(fn, "volume is not in json");
        return -1;
    }
    // A reference into value, which stays alive until the handler returns.
    const MediaJson &params = value["params"];
    const int32_t volume = params["volume"].AsInt();
    uint32_t devType = deviceId & kTypeMask;
    Media *media = IMedia::GetMedia(static_cast<int>(devType));
    if (media == nullptr) {
        CMD_ERR("MediaGetDevTypeById", "get media failed, devType:%#x", devType);
        // The type is reset together with the media, so the branches below go by the media
        // actually found and not by the type in the id. If type 0 has no media either, the command
        // fails.
        devType = 0;
        media = IMedia::GetMedia(0);
    }
    if (media == nullptr) {
        return -1;
    }
    uint32_t target = deviceId;
    // The inner id changes only the target, not the choice between speaker and mic. A speaker id
    // in the request with params.deviceId 7 sets the volume of target 7 on the speaker interface.
    if (params.IsMember("deviceId")) {
        target = params["deviceId"].AsUInt();
    }
    if (devType == DEVICE_SPEAKER) {
        auto *speaker = MediaInterfaceOf<SpeakerManagerInterface>(media);
        if (speaker == nullptr) {
            CMD_ERR(fn, "spk interface is null!");
            return -1;
        }
        (void)speaker->SetVolume(volume, target);
    } else if (devType == DEVICE_MIC) {
        // The mic call takes no device, so a target given in the text has no effect here.
        auto *mic = MediaInterfaceOf<MicManagerInterface>(media);
        if (mic == nullptr) {
            CMD_ERR(fn, "mic interface is null!");
            return -1;
        }
        (void)mic->SetVolume(static_cast<uint32_t>(volume));
    }
    // Also reached for types that are neither speaker nor mic, where nothing is changed; the
    // results of the volume calls are not reported.
    return 0;
}

int CmdEnableByomSr(uint32_t, const char *json)
{
    const char *fn = "MediaCmdEnableByomSr";
    // Mic and display are both fetched, and the text is fully checked, before anything changes. If
    // one is absent, neither side is switched and the two cannot drift apart.
    auto *mic = MediaInterfaceOf<MicManagerInterface>(DEVICE_MIC);
    if (mic == nullptr) {
        CMD_ERR(fn, "No mic in!");
        return -1;
    }
    IDisplayControl *display = DisplayControl0(fn);
    if (display == nullptr) {
        return -1;
    }
    MediaJson value;
    if (!Parse(fn, json, value)) {
        return -1;
    }
    const MediaJson *param = Member(fn, value, "param", "No param!");
    if (param == nullptr) {
        return -1;
    }
    const MediaJson *enable = Member(fn, *param, "isEnable", "No isEnable!");
    if (enable == nullptr) {
        return -1;
    }
    const bool isEnable = enable->AsBool();
    CMD_ERR(fn, "BYOM sr enable %d!", isEnable ? 1 : 0);
    // The flag is inverted for the mic. Enabling refreshes capabilities 1 and 10 with 0 and then
    // turns the display side on; disabling refreshes both with 1 and turns the display side off.
    mic->RefreshAudioCapbility(1, isEnable ? 0 : 1);
    mic->RefreshAudioCapbility(10, isEnable ? 0 : 1);
    display->EnableByomSr(isEnable);
    return 0;
}

int CmdSetProjectionCode(uint32_t, const char *json)
{
    const char *fn = "MediaCmdSetProjectionCode";
    Media *media = IMedia::GetMedia(static_cast<int>(DEVICE_MIC));
    if (media == nullptr) {
        CMD_ERR(fn, "Mic media is null!");
        return -1;
    }
    auto *mic = MediaInterfaceOf<MicManagerInterface>(media);
    if (mic == nullptr) {
        CMD_ERR(fn, "Mic interface is null!");
        return -1;
    }
    MediaJson value;
    if (!Parse(fn, json, value)) {
        return -1;
    }
    const MediaJson *params = Member(fn, value, "params", "No param!");
    if (params == nullptr) {
        return -1;
    }
    const MediaJson *code = Member(fn, *params, "projectionCode", "no projectionCode!");
    if (code == nullptr) {
        return -1;
    }
    // Read as text, so a code given as the string "0042" keeps its leading zeros.
    mic->SetProjectionCode(code->AsString());
    return 0;
}

int CmdSelectDevice(uint32_t deviceId, const char *)
{
    const char *fn = "MediaCmdSelectDevice";
    CMD_NOTE(fn);
    const uint32_t devType = deviceId & kTypeMask;
    if (devType == DEVICE_MIC) {
        // The id is printed in decimal but the type in hex: id 0x1010001 would appear as 16842753.
        // Keep this in mind when searching the log.
        CMD_ERR(fn, "SelectMic deviceId=%u type %#x", deviceId, devType);
        auto *mic = MediaInterfaceOf<MicManagerInterface>(DEVICE_MIC);
        if (mic == nullptr) {
            CMD_ERR("SelectMic", "get interface failed");
            return -1;
        }
        int ret = mic->SelectMic(deviceId);
        // The code from the interface is logged and then reduced to -1. The speaker branch below
        // reduces it in the same way but does not log it.
        if (ret != 0) {
            CMD_ERR("SelectMic", "SelectMic failed, ret:%d", ret);
            return -1;
        }
        return 0;
    }
    if (devType == DEVICE_SPEAKER) {
        CMD_ERR(fn, "SelectSpeaker deviceId=%u type %#x", deviceId, devType);
        auto *speaker = MediaInterfaceOf<SpeakerManagerInterface>(DEVICE_SPEAKER);
        if (speaker == nullptr) {
            CMD_ERR("SelectSpeaker", "get interface failed");
            return -1;
        }
        return speaker->SelectSpeaker(deviceId) == 0 ? 0 : -1;
    }
    // Only mics and speakers can be selected; an id of any other type changes nothing.
    CMD_ERR(fn, "invalid type %#x", devType);
    return -1;
}

int CmdNotifyWindowDestroy(uint32_t, const char *json)
{
    const char *fn = "MediaCmdNotifyWindowDestroy";
    CMD_NOTE(fn);
    auto *screen = MediaInterfaceOf<IScreenManager>(DEVICE_SCREEN);
    if (screen == nullptr) {
        CMD_ERR(fn, "get interface err");
        return -1;
    }
    MediaJson value;
    if (!Parse(fn, json, value)) {
        return -1;
    }
    const MediaJson *window = Member(fn, value, "windowId", "windowId is not in json");
    if (window == nullptr) {
        return -1;
    }
    (void)screen->NotifyWindowDestroyed(window->AsUInt64());
    // 0 means the notice was delivered. The window id is read as 64 bits, because a 32-bit read
    // would cut a value like 0x100000001 down to 1.
    return 0;
}

int CmdEnableWakeRecord(uint32_t deviceId, const char *json)
{
    const char *fn = "MediaCmdEnableWakeRecord";
    MediaJson value;
    if (!Parse(fn, json, value)) {
        return -1;
    }
    const MediaJson *status = Member(fn, value, "status", "status is not in json");
    if (status == nullptr) {
        return -1;
    }
    auto *mic = MediaInterfaceOf<MicManagerInterface>(DEVICE_MIC);
    if (mic == nullptr) {
        CMD_ERR(fn, "get micinterface failed");
        return -1;
    }
    // The status is passed on as a number, not reduced to a bool, and the mic's own result is
    // returned.
    return mic->SetEnableWakeRecord(deviceId, status->AsUInt());
}

int CmdEnableRealTimeCalibrate(uint32_t deviceId, const char *json)
{
    const char *fn = "MediaCmdEnableRealTimeCalibrate";
    CMD_NOTE(fn);
    MediaJson value;
    if (!Parse(fn, json, value)) {
        return -1;
    }
    // The position is expected as text: "12abc" gives 12 and "abc" gives 0. strtol also takes
    // leading spaces and a sign, so "-3" gives -3.
    const MediaJson *member = Member(fn, value, "position", "position is not in json");
    if (member == nullptr) {
        return -1;
    }
    // The leading decimal digits of the text; 0 when there are none.
    const int32_t position = static_cast<int32_t>(std::strtol(member->AsString().c_str(), nullptr, 10));
    // Printed as unsigned, so a position of -3 shows up as 4294967293.
    CMD_INFO(fn, "MediaCmdEnableRealTimeCalibrate position=%u", static_cast<uint32_t>(position));
    auto *camera = MediaInterfaceOf<CameraCtrlInterface>(kDeviceCameraCtrl);
    if (camera == nullptr) {
        CMD_ERR(fn, "camera ctrl interface is null!");
        return -1;
    }
    return camera->StartRealTimeCalibrate(deviceId, position);
}

// Ends what realTimeCalibrate started. It needs only the device id; the text is not read.
int CmdDisableRealTimeCalibrate(uint32_t deviceId, const char *)
{
    const char *fn = "MediaCmdDisableRealTimeCalibrate";
    CMD_NOTE(fn);
    CMD_INFO(fn, "MediaCmdDisableRealTimeCalibrate enter");
    auto *camera = MediaInterfaceOf<CameraCtrlInterface>(kDeviceCameraCtrl);
    if (camera == nullptr) {
        CMD_ERR(fn, "camera_ctrl interface is null");
        return -1;
    }
    return camera->StopRealTimeCalibrate(deviceId);
}

// The names are what requests carry and are compared exactly, so their spelling must stay as it
// is, "wallpapeprLoadfiled" included. A handler can be reached only through a row here. Names must
// be unique: the search stops at the first match, and a second row with the same name would never
// run.
const MediaDeviceCommand kCommands[] = {
    {"wallpapeprLoadfiled", CmdWallpaperSetParam},
    {"speakerPlayCompound", CmdPlayCompound},
    {"speakerStopCompound", CmdStopCompound},
    {"cameraCtrl", CmdCameraCtrl},
    {"videoSourceCtrl", CmdVideoSoruceCtrl},
    {"showMouse", CmdShowMouse},
    {"cameraMirror", CmdCameraMirror},
    {"twoStageDial", CmdTwoStageDial},
    {"setSpeakerMute", CmdSetSpeakerMute},
    {"setMicMute", CmdSetMicMute},
    {"byomCtrl", CmdEnableByom},
    {"videoSourceUpdate", CmdVideoSourceUpdate},
    {"enableDirector", CmdEnableDirector},
    {"updatePresentationSource", CmdUpdatePresentationSource},
    {"InitializeDevice", CmdInitializeDevice},
    {"enableDevice", CmdEnableDevice},
    {"activateDevice", CmdActivateDevice},
    {"enableHalfScreen", CmdEnableHalfScreen},
    {"setVolume", CmdSetVolume},
    {"enableByomSr", CmdEnableByomSr},
    {"setProjectionCode", CmdSetProjectionCode},
    {"selectDevice", CmdSelectDevice},
    {"notifyWindowDestroyed", CmdNotifyWindowDestroy},
    {"enableWakeRecord", CmdEnableWakeRecord},
    {"realTimeCalibrate", CmdEnableRealTimeCalibrate},
    {"stopRealTimeCalibrate", CmdDisableRealTimeCalibrate},
};
} // namespace

const MediaDeviceCommand *MediaDeviceCommandTable(size_t &count)
{
    // Derived from the array itself, so the count follows when rows are added or removed.
    count = sizeof(kCommands) / sizeof(kCommands[0]);
    return kCommands;
}

// Returns a pointer into the static table, which stays valid for the whole run and must not be
// freed. An unknown name gives nullptr, which the caller has to test. Case counts: "showmouse"
// does not find "showMouse".
const MediaDeviceCommand *MediaFindDeviceCommand(const std::string &name)
{
    for (const MediaDeviceCommand &command : kCommands) {
        if (name == command.name) {
            return &command;
        }
    }
    return nullptr;
}
