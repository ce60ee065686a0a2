// Preview and display of streams on surfaces, with the map of which stream each surface shows,
// and the JSON commands a client sends to a running stream.
#include <cstring>
#include <unordered_map>

#include "display_control_interface.h"
#include "media_absent_interfaces.h"
#include "media_device.h"
#include "media_json.h"
#include "media_server_internal.h"
#include "media_server_stream.h"
#include "rtp_channel_interface.h"
#include "video_capture_interface.h"
#include "video_codec_interface.h"
#include "video_decin_interface.h"
#include "virtual_camera_out_interface.h"

namespace {
const char *const kFile = "media_server_impl_stream";
// Kept local because ShowEncMouse is the one command that compares a stream's type with it.
constexpr uint32_t kStreamMouseEnc = 0x40b0000;
// Compared with the whole flag word, so both bits must be set and every other bit clear. A word of
// 0x001, 0x100 or 0x103 does not count as shown.
constexpr uint32_t kViewFlagsShown = 0x101;
// Record scales 0 to 3 are taken as they are. Larger ones become kDefaultScale, which lies just
// outside that range and so cannot be mistaken for a scale the record asked for.
constexpr uint32_t kMaxScale = 3;
constexpr uint32_t kDefaultScale = 4;
constexpr uint32_t kDeviceHdmiIn = 0x1030000;
constexpr uint32_t kDeviceTypeC = 0x1090000;
constexpr uint32_t kDeviceUsbIn = 0x1180000;

uint32_t U32(const uint8_t *bytes, size_t offset)
{
    return MediaReadU32(bytes, offset);
}

int32_t I32(const uint8_t *bytes, size_t offset)
{
    return static_cast<int32_t>(MediaReadU32(bytes, offset));
}

uint64_t U64(const uint8_t *bytes, size_t offset)
{
    return MediaReadU64(bytes, offset);
}

// Display id → the stream last shown on it; used on the server task only.
std::unordered_map<uint64_t, uint32_t> &DisplayMap()
{
    static std::unordered_map<uint64_t, uint32_t> map;
    return map;
}

// The comma expression calls both accessors during library load, so their function-local statics
// exist before the first command arrives. The value itself is not read, hence the attribute.
[[maybe_unused]] const bool g_displayMapMade = (DisplayMap(), MediaDisplayMutex(), true);

// Makes the view changes collected so far take effect. The interface is fetched before the mutex
// is taken, so a missing display returns -1 without locking. The guard then stays held until
// SubmitDisplay has returned.
int Submit()
{
    IDisplayControl *display = GetDisplayInterface();
    if (display == nullptr) {
        MEDIA_SRV_LOG(ERROR, "GetDisplayInterface", kFile, "displayinterface is null");
        return -1;
    }
    std::lock_guard<std::mutex> guard(MediaDisplayMutex());
    return display->SubmitDisplay();
}

// ---- stream commands ----

using Command = int (*)(MediaStream &stream, const std::string &text);

// MediaStreamControl parses the text only to find the command name and hands the raw text on, so
// each handler that needs members parses it again here. On failure the error is logged under the
// handler's name and the handler just returns -1.
bool Parse(const char *function, const std::string &text, MediaJson &json)
{
    if (GetJsonValue(text, json) != 0) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "GetJsonValue failed!");
        return false;
    }
    return true;
}

// The "param" member of a parsed command, or null after logging its absence.
const MediaJson *Param(const char *function, const MediaJson &json)
{
    if (!json.IsMember("param")) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "No param!");
        return nullptr;
    }
    // The pointer leads into the caller's document, so that MediaJson must outlive it and stay
    // unchanged meanwhile. The handlers declare json as a local just before calling for this
    // reason.
    return &json["param"];
}

// Quiet counterpart of Element: a missing control and a missing interface both give null, and the
// caller logs its own text. T must be the interface that a control of this type really provides,
// since static_cast checks nothing at run time.
template <typename T> T *ControlInterface(IMediaStream &stream, uint32_t type)
{
    MediaControl *control = stream.GetController(static_cast<int>(type));
    return control != nullptr ? static_cast<T *>(control->Interfaces()) : nullptr;
}

// The codec or channel interface of the stream's control of that type, with the texts of the
// commands that need one.
template <typename T> T *Element(const char *function, IMediaStream &stream, uint32_t type, const char *missing)
{
    // The caller's text is logged only when the stream has no such control. A control without an
    // interface gets the general text with the type number. Null is returned in both cases, so
    // callers need a single check.
    MediaControl *control = stream.GetController(static_cast<int>(type));
    if (control == nullptr) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "%s", missing);
        return nullptr;
    }
    auto *element = static_cast<T *>(control->Interfaces());
    if (element == nullptr) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "get controller by codectype[%u] failed, ctrl is null!", type);
    }
    return element;
}

int ForceIframe(MediaStream &stream, const std::string &)
{
    const char *function = "MediaCmdStreamForceIframe";
    // A suspended stream is accepted as well as a running one, unlike in PictureMode, which
    // insists on RUNNING. The command text is not used.
    IMediaStream::State state = stream.RunStatus();
    if (state != IMediaStream::RUNNING && state != IMediaStream::SUSPEND) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "stream is not running or suspend");
        return -1;
    }
    auto *encoder = Element<VideoCodecInterface>(function, stream, kMediaVideoEnc, "get video encoder control failed!");
    if (encoder == nullptr) {
        return -1;
    }
    // The 0 that follows says only that the request was made, not that a key frame has been
    // produced.
    encoder->FocreKeyFrame();
    return 0;
}

int PictureMode(MediaStream &stream, const std::string &text)
{
    const char *function = "MediaCmdStreamMediaPictureMode";
    if (stream.RunStatus() != IMediaStream::RUNNING) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "stream is not running");
        return -1;
    }
    auto *decoder = Element<VideoCodecInterface>(function, stream, kMediaVideoDec, "get video decoder control failed!");
    MediaJson json;
    // The decoder is tested first, so a stream without one fails before the text is parsed.
    if (decoder == nullptr || !Parse(function, text, json)) {
        return -1;
    }
    if (!json.IsMember("state")) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "No state param!");
        return -1;
    }
    // This command carries its value at the top level, as in
    // {"cmd":"setMediaPictureMode","state":1}, not inside "param" like the other commands that
    // read values.
    int state = json["state"].AsInt();
    MEDIA_SRV_LOG(INFO, function, kFile, "SetMediaPictureMode[%d]", state);
    // Only 1 switches the mode on. States 0, 2 and -1 all arrive at the decoder as false.
    return decoder->SetMediaPictureMode(state == 1);
}

int FlowControl(MediaStream &stream, const std::string &text)
{
    const char *function = "MediaCmdStreamFlowControlReq";
    auto *rtp = Element<RtpInterface>(function, stream, kMediaChannelRtp, "get rtpChannel failed!");
    MediaJson json;
    if (rtp == nullptr || !Parse(function, text, json)) {
        return -1;
    }
    // The left test must come first: "bitrate" is looked up inside "param" only once "param" is
    // known to exist. Both absences share one log text.
    if (!json.IsMember("param") || !json["param"].IsMember("bitrate")) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "No bitrate param!");
        return -1;
    }
    return rtp->RequestFlowControl(json["param"]["bitrate"].AsUInt());
}

// Works on the RTP manager, not on one stream's channel, so the stream argument is unnamed. The
// client must still send the id of an existing stream, because MediaStreamControl resolves it
// before calling a handler.
int MultiFlowControl(MediaStream &, const std::string &text)
{
    const char *function = "MediaCmdStreamMultiFlowControlReq";
    Media *media = IMedia::GetMedia(static_cast<int>(kMediaChannelRtp));
    auto *manager = media != nullptr ? static_cast<RtpManagerInterface *>(media->Interfaces()) : nullptr;
    if (manager == nullptr) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "Get rtpInterface failed.");
        return -1;
    }
    MediaJson json;
    if (!Parse(function, text, json)) {
        return -1;
    }
    if (!json.IsMember("param")) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "No bitrate param!");
        return -1;
    }
    const MediaJson &list = static_cast<const MediaJson &>(json)["param"];
    std::unordered_map<uint32_t, uint32_t> bitRates;
    for (int i = 0; i < list.Size(); ++i) {
        const MediaJson &element = list[i];
        // Elements lacking either member are skipped without an error. From
        // [{"streamId":7,"bitrate":300},{"streamId":8}] the map becomes {7: 300}. If nothing
        // qualifies, the manager is still called, with an empty map.
        if (element.IsMember("bitrate") && element.IsMember("streamId")) {
            bitRates[element["streamId"].AsUInt()] = element["bitrate"].AsUInt();  // a later one replaces
        }
    }
    return manager->RequestMultiFlowControl(bitRates);
}

// Gives the stream the complete command text, "cmd" member included, as a parameter set. Wraps
// MediaStreamApplyText in the Command signature so that rows of kCommands can name it directly.
int PassText(MediaStream &stream, const std::string &text)
{
    return MediaStreamApplyText(stream, text);
}

// Checks the stream type before passing the text on, so a stream of another type never sees the
// parameters. The function name is a parameter so that the log shows which command was refused.
int PassTextOfType(const char *function, uint32_t type, MediaStream &stream, const std::string &text)
{
    uint32_t actual = static_cast<uint32_t>(stream.StreamType());
    if (actual != type) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "stream type[%#x] invalid", actual);
        return -1;
    }
    return PassText(stream, text);
}

int EnableAudioAux(MediaStream &stream, const std::string &text)
{
    return PassTextOfType("MediaCmdStreamEnableAudioAux", kStreamPresentationEnc, stream, text);
}

int ShowEncMouse(MediaStream &stream, const std::string &text)
{
    return PassTextOfType("MediaCmdStreamShowEncMouse", kStreamMouseEnc, stream, text);
}

// Finds out what feeds the stream and sets the resolution there, not on the encoder. The source's
// media type decides which interface its untyped pointer is cast to, so a new source type needs
// its own branch with the matching interface.
int SetSourceResolution(MediaStream &stream, uint32_t width, uint32_t height)
{
    const char *function = "SetCaptureResolution";
    MediaControl *source = stream.SourceControl();
    if (source == nullptr) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "get source failed!");
        return -1;
    }
    uint32_t type = static_cast<uint32_t>(source->MediaType());
    if (type == kDeviceVideoSource) {
        auto *videoSource = static_cast<VideoSourceControlInterface *>(source->Interfaces());
        if (videoSource == nullptr) {
            MEDIA_SRV_LOG(ERROR, function, kFile, "videoSource is nullptr!");
            return -1;
        }
        return videoSource->SetCaptureResolution(width, height);
    }
    // These four device types share the IVideoCapture interface. A control without that interface
    // gives -1 without a log line, while a type outside both branches is logged as a type error.
    if (type == kDeviceCamera || type == kDeviceHdmiIn || type == kDeviceTypeC || type == kDeviceUsbIn) {
        auto *capture = static_cast<IVideoCapture *>(source->Interfaces());
        return capture != nullptr ? capture->SetCaptureResolution(width, height) : -1;
    }
    MEDIA_SRV_LOG(ERROR, function, kFile, "source type err");
    return -1;
}

int CaptureResolution(MediaStream &stream, const std::string &text)
{
    const char *function = "MediaCmdStreamSetCaptureResolution";
    uint32_t actual = static_cast<uint32_t>(stream.StreamType());
    // Checked before parsing, so a stream of another type is refused whatever its text contains.
    if (actual != kStreamVideoEnc) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "stream type[%#x] invalid", actual);
        return -1;
    }
    MediaJson json;
    // Folds two failures into one null: text that does not parse and text without "param". Each
    // has already logged its own reason, so only -1 is left to return.
    const MediaJson *found = Parse(function, text, json) ? Param(function, json) : nullptr;
    if (found == nullptr) {
        return -1;
    }
    const MediaJson &param = *found;
    if (!param.IsMember("width") || !param.IsMember("height")) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "json err");
        return -1;
    }
    // For example, {"cmd":"setCaptureResolution","param":{"width":1280,"height":720}} ends here as
    // SetSourceResolution(stream, 1280, 720), whose result becomes the command's result.
    return SetSourceResolution(stream, param["width"].AsUInt(), param["height"].AsUInt());
}

int DefaultImage(MediaStream &stream, const std::string &text)
{
    const char *function = "MediaCmdStreamSetDefaultImage";
    MediaJson json;
    const MediaJson *found = Parse(function, text, json) ? Param(function, json) : nullptr;
    if (found == nullptr) {
        return -1;
    }
    const MediaJson &param = *found;
    if (!param.IsMember("filePath")) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "No filePath!");
        return -1;
    }
    // The stream itself must have a virtual camera output among its controls. The path has been
    // checked by now, so a malformed command is reported as such even on a stream without that
    // output.
    auto *camOut = ControlInterface<IVirtualCameraOut>(stream, kDeviceVirtualCameraOut);
    if (camOut == nullptr) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "No stream cam out!");
        return -1;
    }
    int ret = camOut->SetCamOutDefaultImage(param["filePath"].AsString());
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "set cam out failed!");
    }
    // The device's own code is returned after logging, not folded into -1.
    return ret;
}

// Freezing takes two objects. The stream's decoder tells which engine it runs on, and the decode
// input device, shared by the process, is then told to freeze or release that engine.
int FreezeVideoIn(MediaStream &stream, const std::string &text)
{
    const char *function = "MediaCmdStreamFreezeVideoDecoder";
    MediaJson json;
    if (!Parse(function, text, json)) {
        return -1;
    }
    const MediaJson &param = static_cast<const MediaJson &>(json)["param"];
    // The order of the tests matters: "param" must be known to exist before its members are asked
    // for. The first absence found is the one logged, so {"param":{"isFreeze":true}} reports "No
    // frame defreeze!".
    const char *missing = !json.IsMember("param")             ? "No param!"
                          : !param.IsMember("isFreeze")         ? "No freeze!"
                          : !param.IsMember("isIFrameDefreeze") ? "No frame defreeze!"
                                                                : nullptr;
    if (missing != nullptr) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "%s", missing);
        return -1;
    }
    auto *decoder = ControlInterface<VideoCodecInterface>(stream, kMediaVideoDec);
    if (decoder == nullptr) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "No stream decoder!");
        return -1;
    }
    // The engine number is the link between this stream and the shared device. Without it,
    // FreezeDecoder could not tell which decoder is meant.
    uint32_t engine = decoder->GetEngineNo();
    Media *media = IMedia::GetMedia(static_cast<int>(kDeviceVideoDecIn));
    auto *decIn = media != nullptr ? static_cast<VideoDecInInterface *>(media->Interfaces()) : nullptr;
    if (decIn == nullptr) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "No decode in!");
        return -1;
    }
    return decIn->FreezeDecoder(engine, param["isFreeze"].AsBool(), param["isIFrameDefreeze"].AsBool());
}

int MuteEncoder(MediaStream &stream, const std::string &text)
{
    const char *function = "MediaCmdStreamMuteEncoder";
    // Logged before parsing, so the text also shows up in the log when it turns out to be
    // malformed.
    MEDIA_SRV_LOG(INFO, function, kFile, "mute encoder for stream %#x! json %s", stream.StreamId(), text.c_str());
    MediaJson json;
    const MediaJson *found = Parse(function, text, json) ? Param(function, json) : nullptr;
    if (found == nullptr) {
        return -1;
    }
    const MediaJson &param = *found;
    if (!param.IsMember("isMute")) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "No isMute!");
        return -1;
    }
    // Muting suspends the stream as a whole and unmuting starts it again. Any nonzero number
    // mutes, so 2 acts like 1. The command answers 0 in both cases, whatever Start returned.
    if (param["isMute"].AsUInt() != 0) {
        stream.Suspend();
    } else {
        (void)stream.Start();
    }
    return 0;
}

// Maps the "cmd" text to its handler. Names are compared exactly and with case, so
// "SetDefaultImage" needs its capital letter while the others begin in lower case. Rows with plain
// PassText leave all checking of the text to the stream.
const std::pair<const char *, Command> kCommands[] = {
    {"forceIframe", ForceIframe},
    {"setMediaPictureMode", PictureMode},
    {"flowControlReq", FlowControl},
    {"cameraPreview", PassText},
    {"multiFlowControlReq", MultiFlowControl},
    {"setVideoLoopStream", PassText},
    {"snapshot", PassText},
    {"freezeVideoIn", FreezeVideoIn},
    {"enableAudioAux", EnableAudioAux},
    {"showEncMouse", ShowEncMouse},
    {"setCaptureResolution", CaptureResolution},
    {"SetDefaultImage", DefaultImage},
    {"muteEncoder", MuteEncoder},
};
} // namespace

std::mutex &MediaDisplayMutex()
{
    // A function-local static is constructed on first use, so code in other source files can call
    // this even while the library is still loading.
    static std::mutex mutex;
    return mutex;
}

// Reads the fixed layout of the record: surface at byte 8, extra at 16, mirror flag at 20, four
// rectangle words from 24 and scale at 40. The stream id at byte 0 is left to the callers. The
// record must hold all kDisplayViewRecordLen bytes, as nothing here checks its length.
void MediaFillDisplayView(const uint8_t *record, bool display, DisplayViewParam &view)
{
    uint32_t scale = U32(record, 40);
    view.display = display;
    view.showVirtualWhenStopped = true;
    view.mirror = record[20] != 0;
    view.isDecoderSource = false;
    view.type = 0x1880001;
    view.id = 0;
    view.sourceNo = 0;
    view.mode = 0;
    view.surface = U64(record, 8);
    // Read as signed words so that a rectangle may start left of or above the origin: the word
    // 0xFFFFFFF6 becomes -10.
    view.rect = {I32(record, 24), I32(record, 28), I32(record, 32), I32(record, 36)};
    // A scale of 3 stays 3, while 4 and 9 both give 4. The field is unsigned, so a negative number
    // written by a client also falls back to the default.
    view.scale = scale <= kMaxScale ? scale : kDefaultScale;
    view.angle = 0;
    view.colorSpace = DisplayViewParam::COLOR_SPACE_DEFAULT;
    view.priority = 0;
    view.level = 1;
    view.extra = U32(record, 16);
}

// Preview goes directly to the stream: the display map is not touched and no display submit
// follows. The id in the argument decides, and the one stored in the record is not read.
int MediaStartStreamPreview(uint32_t streamId, const uint8_t *record)
{
    MediaStream *stream = IMediaStream::QueryStreamById(streamId);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaStartStreamPreview", kFile, "get stream[%#x] failed!", streamId);
        return -1;
    }
    DisplayViewParam view;
    MediaFillDisplayView(record, false, view);
    return stream->StartPreview(view);
}

void MediaStopStreamPreview(uint32_t streamId)
{
    MediaStream *stream = IMediaStream::QueryStreamById(streamId);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaStopStreamPreview", kFile, "get local preview stream failed!");
        return;
    }
    (void)stream->StopPreview();
}

// Walks from the screen device to output port 0, from the port to its device id, and from there to
// the first control registered for that device. The walk is repeated on each call, so no pointer
// is kept between calls. Each missing link is logged and gives null.
IDisplayControl *GetDisplayInterface()
{
    Media *screen = IMedia::GetMedia(static_cast<int>(kDeviceScreen));
    if (screen == nullptr) {
        MEDIA_SRV_LOG(ERROR, "GetDisplayInterface", kFile, "DEVICE_SCREEN is null");
        return nullptr;
    }
    PortInfo *port = IMediaDevice::GetPortOut(0);
    if (port == nullptr) {
        MEDIA_SRV_LOG(ERROR, "GetDisplayInterface", kFile, "info is null");
        return nullptr;
    }
    std::vector<IMediaControl *> controls = screen->GetControllerByDeviceId(port->GetDeviceId());
    if (controls.empty()) {
        MEDIA_SRV_LOG(ERROR, "GetDisplayInterface", kFile, "displayControl is empty");
        return nullptr;
    }
    // The list can be non-empty and still hold a null first entry, so the pointer is tested before
    // use.
    auto *display = controls.front() != nullptr ? static_cast<IDisplayControl *>(controls.front()->Interfaces()) : nullptr;
    if (display == nullptr) {
        MEDIA_SRV_LOG(ERROR, "GetDisplayInterface", kFile, "displayinterface is null");
    }
    return display;
}

// Applies the records one by one and submits once at the end, so the whole batch reaches the
// display together. An unknown stream ends the batch with -1 before the submit, while records
// already handled stay recorded in their streams and in the map. A count of 0 only submits.
int MediaStartStreamsDisplay(uint32_t count, const uint8_t *records)
{
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *record = records + static_cast<size_t>(i) * kDisplayViewRecordLen;
        uint32_t streamId = U32(record, 0);
        uint64_t displayId = U64(record, 8);
        // Looked up before the map is consulted, so a record naming an unknown stream does not
        // push the present stream off the surface.
        MediaStream *stream = IMediaStream::QueryStreamById(streamId);
        if (stream == nullptr) {
            MEDIA_SRV_LOG(ERROR, "MediaStartStreamsDisplay", kFile, "get stream[%#x] failed!", streamId);
            return -1;
        }
        // A surface belongs to one stream at a time, so the old holder drops its view first. This
        // must precede SetDisplayParam: when a stream is shown again on its own surface, erasing
        // afterwards would hit the new view.
        auto previous = DisplayMap().find(displayId);
        if (previous != DisplayMap().end()) {
            MediaStream *holder = IMediaStream::QueryStreamById(previous->second);
            // The map may still name a stream that no longer exists. That is only logged, and the
            // new stream takes the surface over.
            if (holder != nullptr) {
                (void)holder->EraseDisplayParam(displayId);
            } else {
                MEDIA_SRV_LOG(ERROR, "DeleteDuplicateDisplayParam", kFile, "get stream[%#x] failed!",
                              previous->second);
            }
        }
        DisplayViewParam view;
        MediaFillDisplayView(record, true, view);
        (void)stream->SetDisplayParam(view);
        // Inserts or overwrites. With surface 0x10 mapped to stream 1 and a record for stream 2,
        // stream 1 loses its view and the map then says 0x10 → 2.
        DisplayMap()[displayId] = stream->StreamId();
    }
    return Submit();
}

// Each entry holds a stream id at byte 0 and a display id at byte 8. Either may be zero, with a
// meaning of its own: no stream id means whoever holds the surface, and no display id means the
// stream's preview.
void MediaStopStreamsDisplay(uint32_t count, const uint8_t *entries)
{
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *entry = entries + static_cast<size_t>(i) * kStopDisplayEntryLen;
        uint32_t streamId = U32(entry, 0);
        uint64_t displayId = U64(entry, 8);
        if (streamId == 0) {
            auto shown = DisplayMap().find(displayId);
            // With 0x10 → 2 in the map, the entry (0, 0x10) resolves to stream 2. A surface the
            // map does not know leaves the id at 0 for the lookup that follows.
            streamId = shown != DisplayMap().end() ? shown->second : 0;
        }
        MediaStream *stream = IMediaStream::QueryStreamById(streamId);
        if (stream == nullptr) {
            MEDIA_SRV_LOG(ERROR, "MediaStopStreamsDisplay", kFile, "get stream[%#x] failed!", streamId);
            // Leaves the whole batch, so neither the remaining entries nor the submit are reached.
            return;
        }
        if (displayId == 0) {
            (void)stream->StopPreview();
        } else {
            (void)stream->EraseDisplayParam(displayId);
            // Without this, a later entry with stream id 0 would still resolve to the stream that
            // has just been taken off the surface.
            DisplayMap().erase(displayId);
        }
    }
    (void)Submit();
}

// Collects the ids at byte 0 of entries whose flag word at byte 4 equals kViewFlagsShown, and
// flushes them for video decoder streams. The entries (3, 0x101) and (4, 0x001) give the list {3}.
// The flush is called even when the list is empty.
int MediaNotifyViewChange(uint32_t count, const uint8_t *entries)
{
    std::vector<unsigned> ids;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *entry = entries + static_cast<size_t>(i) * kViewChangeEntryLen;
        if (U32(entry, 4) == kViewFlagsShown) {
            ids.push_back(U32(entry, 0));
        }
    }
    IMediaStream::FlushStreamsDisplay(static_cast<MediaStreamType>(kStreamVideoDec), ids);
    return 0;
}

int MediaStreamControl(uint32_t streamId, const char *text, uint32_t length)
{
    if (text == nullptr || length == 0) {
        MEDIA_SRV_LOG(ERROR, "MediaStreamControl", kFile, "check data failed!");
        return -1;
    }
    // The command ends at its terminator, and never beyond the given length.
    std::string command(text, strnlen(text, length));
    MediaJson json;
    if (GetJsonValue(command, json) != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaStreamControl", kFile, "GetJsonValue failed");
        return -1;
    }
    if (!json.IsMember("cmd")) {
        MEDIA_SRV_LOG(ERROR, "MediaStreamControl", kFile, "No cmd!");
        return -1;
    }
    const std::string name = json["cmd"].AsString();
    // The name is matched before the stream is looked up, so an unknown command returns -1 without
    // touching a stream.
    for (const auto &row : kCommands) {
        if (name != row.first) {
            continue;
        }
        MediaStream *stream = IMediaStream::QueryStreamById(streamId);
        if (stream == nullptr) {
            MEDIA_SRV_LOG(ERROR, "MediaStreamControl", kFile, "get stream error streamId[%#x]", streamId);
            return -1;
        }
        // Passes the bounded copy of the text, not the parsed document, because PassText needs the
        // text itself.
        return row.second(*stream, command);
    }
    return -1;
}

std::vector<std::pair<uint64_t, uint32_t>> MediaDisplayMapForTest()
{
    // A copy taken in the hash map's order, so callers should not rely on the sequence.
    return {DisplayMap().begin(), DisplayMap().end()};
}

void MediaClearDisplayMapForTest()
{
    // Forgets the assignments only. Streams keep the views they were given.
    DisplayMap().clear();
}
