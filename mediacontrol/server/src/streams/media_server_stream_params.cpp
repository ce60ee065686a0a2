// Stream parameters: the setter and getter tables by parameter type, the batch read of many
// streams' parameters, the whole-stream parameter set and the crypto setter.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include <openssl/crypto.h>

#include "display_control_interface.h"
#include "media_absent_interfaces.h"
#include "media_invoke_note.h"
#include "media_module.h"
#include "media_server_codec.h"
#include "media_server_device.h"
#include "media_server_internal.h"
#include "media_server_stream.h"
#include "rtp_channel_interface.h"
#include "video_codec_interface.h"

namespace {
const char *const kFile = "media_server_impl_stream";
constexpr uint32_t kNoteLimitMs = 2000;
// Buffer size for one entry in AppendOtherEntries. A getter that fails because its text does not
// fit costs that entry its place in the document, not the whole batch.
constexpr uint32_t kBatchEntryLen = 2048;
// The isMemc member appears from this frame rate on: 20 has it, 19 does not.
constexpr uint32_t kMemcFrameRate = 20;
// Starting value for the queue id in GetTransfer. A failing GetQueueId returns before the JSON is
// built, so this value is not reported after a failure.
constexpr uint32_t kNoQueueId = 0xDEADBEAF;

using Setter = int (*)(IMediaStream &stream, uint32_t type, const char *text);
using Getter = int (*)(IMediaStream &stream, uint32_t type, char *buffer, uint32_t length);

// A macro and not a function, for two reasons: __LINE__ must be that of the place of use, and the
// note must be a local of the calling function so that it lives until that function returns. It
// declares the name "note", so it fits once per scope.
#define STREAM_NOTE(function) InvokeNote note(kFile, function, __LINE__, kNoteLimitMs)

// Passes the parameter type on as it is, while the audio and mouse setters first translate it with
// MediaGetCodecType. The codec layer's result is returned unchanged.
int SetVideoCodec(IMediaStream &stream, uint32_t type, const char *text)
{
    STREAM_NOTE("MediaStreamSetVideoCodecParam");
    return MediaCodecSetVideoParam(stream, type, text);
}

int SetAudioCodec(IMediaStream &stream, uint32_t type, const char *text)
{
    STREAM_NOTE("MediaStreamSetAudioCodecParam");
    // The audio layer expects a codec type, not the parameter type used as table key, hence the
    // translation. The original error code survives only in the log, since the caller gets -1.
    int ret = MediaCodecSetAudioParam(stream, MediaGetCodecType(type), text);
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaStreamSetAudioCodecParam", kFile, "stream audio set param failed:%#x!",
                      static_cast<unsigned>(ret));
        return -1;
    }
    return 0;
}

int SetMouseCodec(IMediaStream &stream, uint32_t type, const char *text)
{
    STREAM_NOTE("MediaStreamSetMouseCodecParam");
    // Same pattern as the audio setter: translate the type, log the original code, return -1.
    int ret = MediaCodecSetMouseParam(stream, MediaGetCodecType(type), text);
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaStreamSetMouseCodecParam", kFile, "stream mouse set param failed:%#x!",
                      static_cast<unsigned>(ret));
        return -1;
    }
    return 0;
}

int SetRtp(IMediaStream &stream, uint32_t type, const char *text)
{
    STREAM_NOTE("MediaStreamSetRtpParam");
    return MediaChannelSetRtpParam(stream, type, text);
}

// The device rows forward to the device layer under a note named after the row.
template <int (*Device)(IMediaStream &, int, const char *)> int SetDevice(IMediaStream &stream, uint32_t type,
                                                                          const char *text)
{
    // The device function is a template argument, so each row gets its own instance with a direct
    // call. The cast is there because the device layer takes the type as int.
    return Device(stream, static_cast<int>(type), text);
}

int SetWhiteBoard(IMediaStream &stream, uint32_t type, const char *text)
{
    STREAM_NOTE("MediaStreamSetWhiteBoardParam");
    return SetDevice<MediaDeviceSetWhiteBoardParam>(stream, type, text);
}
int Set3rd(IMediaStream &stream, uint32_t type, const char *text)
{
    STREAM_NOTE("MediaStreamSet3rdParam");
    return SetDevice<MediaDeviceSet3rdParam>(stream, type, text);
}
int SetVirtualIn(IMediaStream &stream, uint32_t type, const char *text)
{
    STREAM_NOTE("MediaStreamSetVirtualInParam");
    return SetDevice<MediaDeviceSetVirtualInParam>(stream, type, text);
}
int SetAiOut(IMediaStream &stream, uint32_t type, const char *text)
{
    STREAM_NOTE("MediaStreamSetAiOutParam");
    return SetDevice<MediaDeviceSetAiOutParam>(stream, type, text);
}
int SetScreenIn(IMediaStream &stream, uint32_t type, const char *text)
{
    STREAM_NOTE("MediaStreamSetScreenInParam");
    return SetDevice<MediaDeviceSetScreenInParam>(stream, type, text);
}
int SetCamera(IMediaStream &stream, uint32_t type, const char *text)
{
    STREAM_NOTE("MediaStreamSetCameraParam");
    return SetDevice<MediaDeviceSetCameraParam>(stream, type, text);
}

// Turns the C string into a std::string on the way, so text must not be null. MediaStreamSetParam
// and MediaStreamSetParameters both check that before coming here.
int PassToStream(IMediaStream &stream, const char *text)
{
    return MediaStreamApplyText(stream, text);
}
// This setter and the three after it differ only in the name of their note. The parameter type is
// dropped, so the stream has to tell from the text alone what is being set.
int SetMouseBackground(IMediaStream &stream, uint32_t, const char *text)
{
    STREAM_NOTE("MediaStreamSetMouseBackground");
    return PassToStream(stream, text);
}
int SetEptz(IMediaStream &stream, uint32_t, const char *text)
{
    STREAM_NOTE("MediaStreamSetEptzParam");
    return PassToStream(stream, text);
}
int SetOverlay(IMediaStream &stream, uint32_t, const char *text)
{
    STREAM_NOTE("MediaStreamSetOverlayParam");
    return PassToStream(stream, text);
}
int SetPresent(IMediaStream &stream, uint32_t, const char *text)
{
    STREAM_NOTE("MediaStreamSetPresentParam");
    return PassToStream(stream, text);
}

// Built when the library is loaded; the first row of a type wins.
const std::unordered_map<uint32_t, Setter> &Setters()
{
    // Initialised once by the lambda and constant afterwards, so lookups need no lock.
    static const std::unordered_map<uint32_t, Setter> table = [] {
        const std::pair<uint32_t, Setter> rows[] = {
            {0x2020000, SetVideoCodec}, {0x2030000, SetVideoCodec},      {0x2000000, SetAudioCodec},
            {0x2010000, SetAudioCodec}, {0x2060000, SetAudioCodec},      {0x2050000, SetMouseCodec},
            {0x3000000, SetRtp},        {0x1070000, SetWhiteBoard},      {0x10D0000, Set3rd},
            {0x1130000, SetVirtualIn},  {0x1020000, SetAiOut},           {0x1170000, SetScreenIn},
            {0x1010000, SetCamera},     {0x2040000, SetMouseBackground}, {0x1110000, SetEptz},
            {0x1140000, SetOverlay},    {0x10C0000, SetPresent},
        };
        std::unordered_map<uint32_t, Setter> built;
        for (const auto &row : rows) {
            // emplace leaves an existing key alone, which is what makes the first row win.
            // Assigning with operator[] would let the last one win.
            built.emplace(row.first, row.second);
        }
        return built;
    }();
    return table;
}

int GetVideoCodec(IMediaStream &stream, uint32_t type, char *buffer, uint32_t length)
{
    STREAM_NOTE("MediaStreamGetVideoCodecParam");
    return MediaCodecGetVideoParam(stream, type, buffer, length);
}

int GetAudioCodec(IMediaStream &stream, uint32_t type, char *buffer, uint32_t length)
{
    STREAM_NOTE("MediaStreamGetAudioCodecParam");
    return MediaCodecGetAudioParam(stream, type, buffer, length);
}

int GetRtp(IMediaStream &stream, uint32_t type, char *buffer, uint32_t length)
{
    STREAM_NOTE("MediaStreamGetRtpParam");
    return MediaChannelGetRtpParam(stream, type, buffer, length);
}

int GetWhiteBoard(IMediaStream &, uint32_t, char *, uint32_t)
{
    STREAM_NOTE("MediaStreamGetWhiteBoardParam");
    return 0;
}

int GetEptz(IMediaStream &stream, uint32_t type, char *buffer, uint32_t length)
{
    STREAM_NOTE("MediaStreamGetEptzParam");
    // The Eptz getter takes its length as int. A length of 0x80000000 would turn negative in the
    // cast, so it is first limited to 0x7FFFFFFF.
    return MediaGetEptzParam(stream, static_cast<int>(type), buffer, static_cast<int>(std::min<uint32_t>(length, 0x7FFFFFFF)));
}

// Shared last step of the getters that build their own text. A text that MediaCopyText cannot
// place in the buffer is logged under the getter's name and becomes -1.
int CopyJson(const char *function, const std::string &text, char *buffer, uint32_t length)
{
    if (!MediaCopyText(text, buffer, length)) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "json string length greater than datalen");
        return -1;
    }
    return 0;
}

// The name comes from the module manager and is the same for every stream, so stream and type are
// ignored. The loader's text is copied as it stands, with no JSON built around it here.
int GetServerName(IMediaStream &, uint32_t, char *buffer, uint32_t length)
{
    STREAM_NOTE("MediaStreamGetServerNameParam");
    Media *media = IMedia::GetMedia(static_cast<int>(kModuleManagerType));
    auto *loader = media != nullptr ? static_cast<IModuleLoader *>(media->Interfaces()) : nullptr;
    if (loader == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaStreamGetServerNameParam", kFile, "get module interface failed!");
        return -1;
    }
    return CopyJson("MediaStreamGetServerNameParam", loader->GetServerName(), buffer, length);
}

// Combines two controls of the stream. The transfer control, found by the parameter type, is
// required. The RTP control is optional and only adds a member.
int GetTransfer(IMediaStream &stream, uint32_t type, char *buffer, uint32_t length)
{
    STREAM_NOTE("MediaStreamGetTransferParam");
    MediaControl *control = stream.GetController(static_cast<int>(type));
    auto *transfer = control != nullptr ? static_cast<TransferInterface *>(control->Interfaces()) : nullptr;
    MediaControl *rtpControl = stream.GetController(static_cast<int>(kMediaChannelRtp));
    auto *rtp = rtpControl != nullptr ? static_cast<RtpInterface *>(rtpControl->Interfaces()) : nullptr;
    uint32_t queueId = kNoQueueId;
    // The null test comes first, so GetQueueId is called only on an existing interface. Both
    // failures share one log text.
    if (transfer == nullptr || transfer->GetQueueId(queueId) != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaStreamGetTransferParam", kFile, "GetQueueId failed");
        return -1;
    }
    MediaJson json;
    json["queueId"] = MediaJson(queueId);
    // A stream without RTP still succeeds. With queue id 7 and pool 3 the text holds queueId 7 and
    // bufferPoolId 3, and without RTP it holds queueId 7 alone, so readers must expect
    // bufferPoolId to be absent.
    if (rtp != nullptr) {
        json["bufferPoolId"] = MediaJson(rtp->GetBufferPoolQueue());
    }
    return CopyJson("MediaStreamGetTransferParam", json.ToStyledString(), buffer, length);
}

// Reports which application feeds the stream. A missing control and a missing interface are logged
// separately, because the first means that the stream has no such element at all.
int Get3rd(IMediaStream &stream, uint32_t type, char *buffer, uint32_t length)
{
    MediaControl *control = stream.GetController(static_cast<int>(type));
    if (control == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaStreamGet3rdParam", kFile, "get controller failed, deviceType:%#x", type);
        return -1;
    }
    auto *app = static_cast<ThirdInInterface *>(control->Interfaces());
    if (app == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaStreamGet3rdParam", kFile, "get appcontrol interface failed!");
        return -1;
    }
    ThirdInAppInfo info = app->GetAppInfo();
    MediaJson json;
    json["packageName"] = MediaJson(info.packageName);
    json["className"] = MediaJson(info.className);
    json["taskId"] = MediaJson(info.taskId);
    return CopyJson("MediaStreamGet3rdParam", json.ToStyledString(), buffer, length);
}

// Adapts the T120 getter to the table's signature. The type is dropped because that getter serves
// just one.
int GetT120(IMediaStream &stream, uint32_t, char *buffer, uint32_t length)
{
    return MediaChannelGetT120Param(stream, buffer, length);
}

// Searched in order; the first row of a type is used.
const std::vector<std::pair<uint32_t, Getter>> &Getters()
{
    // Not a mirror of Setters(): the camera and mouse codec setters, for example, have no getter
    // beside them, so being able to set a type does not mean it can be read back.
    static const std::vector<std::pair<uint32_t, Getter>> table = {
        {0x2020000, GetVideoCodec}, {0x2030000, GetVideoCodec}, {0x2000000, GetAudioCodec},
        {0x2010000, GetAudioCodec}, {0x3000000, GetRtp},        {0x1070000, GetWhiteBoard},
        {0x1110000, GetEptz},       {0x1020000, GetServerName}, {0x1140000, GetTransfer},
        {0x10D0000, Get3rd},        {kMediaChannelT120, GetT120},
    };
    return table;
}

// Calls both accessors while the library loads, so the tables are complete before the first
// command and no request pays for building them.
[[maybe_unused]] const bool g_tablesBuilt = (Setters(), Getters(), true);

// Gives each batch result the same shape. Entry(5, type, p) becomes
// {"streamId":5,"mediaType":type,"param":p}, which lets a reader match results to requests without
// relying on their order.
MediaJson Entry(uint32_t streamId, uint32_t mediaType, const MediaJson &param)
{
    MediaJson entry;
    entry["streamId"] = MediaJson(streamId);
    entry["mediaType"] = MediaJson(mediaType);
    entry["param"] = param;
    return entry;
}

// Works in three passes: collect one parameter object per RTP stream, have the manager update them
// all in one call, then write them out. A stream that cannot be resolved is logged and left out,
// and the others go on.
void AppendRtpEntries(const MediaStreamParamEntry *entries, uint32_t count, MediaJson &root)
{
    const char *function = "MediaStreamGetRtpParamsJson";
    // Owns the objects until the function returns. The manager only gets plain pointers to them.
    std::unordered_map<uint32_t, std::unique_ptr<RtpParametersImpl>> objects;
    for (uint32_t i = 0; i < count; ++i) {
        if (entries[i].mediaType != kMediaChannelRtp) {
            continue;
        }
        MediaStream *stream = IMediaStream::QueryStreamById(entries[i].streamId);
        if (stream == nullptr) {
            MEDIA_SRV_LOG(ERROR, function, kFile, "get inst failed! streamId:%#x", entries[i].streamId);
            continue;
        }
        MediaControl *control = stream->GetController(static_cast<int>(kMediaChannelRtp));
        auto *rtp = control != nullptr ? static_cast<RtpInterface *>(control->Interfaces()) : nullptr;
        std::unique_ptr<RtpParametersImpl> object = rtp != nullptr ? rtp->CreateRtpParam() : nullptr;
        if (object == nullptr) {
            MEDIA_SRV_LOG(ERROR, function, kFile, "get rtp control failled! streamId:%#x", entries[i].streamId);
            continue;
        }
        // Keyed by stream, so a stream requested twice replaces its earlier object and appears
        // once in the result.
        objects[entries[i].streamId] = std::move(object);
    }
    // With no usable RTP entry the manager is not asked at all, and the document is left as it
    // was.
    if (objects.empty()) {
        return;
    }
    Media *media = IMedia::GetMedia(static_cast<int>(kMediaChannelRtp));
    auto *manager = media != nullptr ? static_cast<RtpManagerInterface *>(media->Interfaces()) : nullptr;
    if (manager == nullptr) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "Get rtpInterface failed.");
        return;
    }
    // The pointers stay valid because objects is not changed after this point. Adding or replacing
    // entries in it later could leave a view dangling.
    std::unordered_map<uint32_t, RtpParametersImpl *> views;
    for (auto &object : objects) {
        views[object.first] = object.second.get();
    }
    // Must run before the loop below, which serialises the same objects that the manager receives
    // here.
    manager->UpdateRtpStatisticInfo(views);
    for (auto &object : objects) {
        MediaJson param;
        (void)object.second->ToJson(param);
        // The hash map decides the order, so RTP results need not follow the order of the request.
        root["parameters"].Append(Entry(object.first, kMediaChannelRtp, param));
    }
}

// Answers false without asking the display unless the stream is a video decoder stream. Otherwise
// display control 0 is asked, with the codec's control id telling it which decoder is meant. A
// missing display or interface also counts as false.
bool IsMemc(IMediaStream &stream, MediaControl &codec)
{
    if (static_cast<uint32_t>(stream.StreamType()) != kStreamVideoDec) {
        return false;
    }
    Media *display = IMedia::GetMedia(static_cast<int>(kDeviceDisplay));
    if (display == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaStreamGetIsMemc", kFile, "DEVICE_DISPLAY is null");
        return false;
    }
    IMediaControl *control = display->GetControllerById(0);
    auto *view = control != nullptr ? static_cast<IDisplayControl *>(control->Interfaces()) : nullptr;
    if (view == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaStreamGetIsMemc", kFile, "displayinterface is null");
        return false;
    }
    return view->IsSupportMemc(codec.GetControlId());
}

// Same three passes as AppendRtpEntries, for one codec type per call, so MediaStreamGetParameters
// calls it once for encoders and once for decoders. The ordered map makes the results of one call
// come out by ascending stream id.
void AppendCodecEntries(uint32_t codecType, const MediaStreamParamEntry *entries, uint32_t count, MediaJson &root)
{
    const char *function = "MediaStreamGetCodecParamsJson";
    struct Object {
        std::unique_ptr<Parameters> params;
        // Determined in the first pass, where stream and control are at hand. The output pass has
        // only the parameter objects left.
        bool memc;
    };
    std::map<uint32_t, Object> objects;
    for (uint32_t i = 0; i < count; ++i) {
        if (entries[i].mediaType != codecType) {
            continue;
        }
        MediaStream *stream = IMediaStream::QueryStreamById(entries[i].streamId);
        if (stream == nullptr) {
            MEDIA_SRV_LOG(ERROR, function, kFile, "get inst failed! streamId:%#x", entries[i].streamId);
            continue;
        }
        MediaControl *control = stream->GetController(static_cast<int>(codecType));
        auto *codec = control != nullptr ? static_cast<VideoCodecInterface *>(control->Interfaces()) : nullptr;
        std::unique_ptr<Parameters> params = codec != nullptr ? codec->CreateParam() : nullptr;
        if (params == nullptr) {
            MEDIA_SRV_LOG(ERROR, function, kFile, "get codec %#x control failled! streamId:%#x", codecType,
                          entries[i].streamId);
            continue;
        }
        // The control may be dereferenced here: params is non-null only if codec was, and codec
        // only if the control was.
        bool memc = IsMemc(*stream, *control);
        objects[entries[i].streamId] = Object{std::move(params), memc};
    }
    if (objects.empty()) {
        return;
    }
    Media *media = IMedia::GetMedia(static_cast<int>(codecType));
    auto *manager = media != nullptr ? static_cast<VideoCodecManagerInterface *>(media->Interfaces()) : nullptr;
    if (manager == nullptr) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "Get codecInterface failed. %#x", codecType);
        return;
    }
    std::map<uint32_t, VideoCodecParameters *> views;
    for (auto &object : objects) {
        // The cast requires CreateParam of a video codec to return a VideoCodecParameters object.
        // It is not checked at run time, so a codec returning another class would break this loop
        // and the next one.
        views[object.first] = static_cast<VideoCodecParameters *>(object.second.params.get());
    }
    manager->UpdateVideoCodecRealInfo(views);
    for (auto &object : objects) {
        auto *params = static_cast<VideoCodecParameters *>(object.second.params.get());
        MediaJson param;
        (void)params->ToJson(param);
        MediaJson entry = Entry(object.first, codecType, param);
        // Tested after the manager's update, on the same object that was just serialised. At 30
        // frames the member is written even when false, and at 15 it is left out. Its absence
        // therefore says nothing about whether the display supports it.
        if (params->frameRate >= kMemcFrameRate) {
            entry["isMemc"] = MediaJson(object.second.memc);
        }
        root["parameters"].Append(entry);
    }
}

// Handles the remaining types one at a time through the getter table, with no manager call.
// Results keep the order of the request, and an entry requested twice is also written twice.
void AppendOtherEntries(const MediaStreamParamEntry *entries, uint32_t count, MediaJson &root)
{
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t type = entries[i].mediaType;
        // These three types were written by the batch functions before. Without the skip they
        // would appear a second time.
        if (type == kMediaVideoEnc || type == kMediaVideoDec || type == kMediaChannelRtp) {
            continue;
        }
        // A fresh zero-filled buffer for each entry: a getter that returns 0 without writing, such
        // as GetWhiteBoard, still leaves a terminated string and no text from the entry before.
        std::vector<char> text(kBatchEntryLen, '\0');
        if (MediaStreamGetParamByStreamIdAndType(type, entries[i].streamId, text.data(), kBatchEntryLen) != 0) {
            continue;
        }
        MediaJson param;
        // The getter's text is parsed back into a value so that it is nested in the document as
        // JSON and not as a quoted string. Text that does not parse loses only its own entry.
        if (GetJsonValue(text.data(), param) != 0) {
            MEDIA_SRV_LOG(ERROR, "MediaStreamGetParamJson", kFile, "GetJsonValue failed!");
            continue;
        }
        root["parameters"].Append(Entry(entries[i].streamId, type, param));
    }
}
} // namespace

int MediaStreamApplyText(IMediaStream &stream, const std::string &text)
{
    // The parameter set lives only for the duration of the call. The stream's result is returned
    // without translation.
    Parameters params(text);
    return stream.SetParameters(params);
}

std::vector<uint32_t> MediaStreamSetterTypes()
{
    std::vector<uint32_t> types;
    // Follows the hash map's order, so a caller that needs a stable list has to sort it.
    for (const auto &row : Setters()) {
        types.push_back(row.first);
    }
    return types;
}

// Checks text, then stream, then type, and calls the setter only when all three hold. Setters may
// therefore rely on a non-null text.
int MediaStreamSetParam(uint32_t streamId, uint32_t parameterType, const char *text)
{
    if (text == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaStreamSetParam", kFile, "check failed, cause paramData is null!");
        return -1;
    }
    MediaStream *stream = IMediaStream::QueryStreamById(streamId);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaStreamSetParam", kFile, "get inst failed! inst is null, streamId %#x devType %#x",
                      streamId, parameterType);
        return -1;
    }
    auto found = Setters().find(parameterType);
    if (found == Setters().end()) {
        MEDIA_SRV_LOG(ERROR, "MediaStreamSetParam", kFile, "cannot find devType:%#x!", parameterType);
        return -1;
    }
    // The setters return codes of their own. All of them except 0 become -1 for the caller, and
    // the log keeps the original number.
    int ret = found->second(*stream, parameterType, text);
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaStreamSetParam", kFile, "set param func run failed:%#x!", static_cast<unsigned>(ret));
        return -1;
    }
    return 0;
}

// Takes the type before the stream id, the reverse of MediaStreamGetParam. Both are uint32_t, so
// swapped arguments compile without a warning. The buffer is not checked for null here, which is
// left to the callers.
int MediaStreamGetParamByStreamIdAndType(uint32_t parameterType, uint32_t streamId, char *buffer, uint32_t length)
{
    const char *function = "MediaStreamGetParamByStreamIdAndType";
    MediaStream *stream = IMediaStream::QueryStreamById(streamId);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "get inst failed! streamId:%#x, devType:%#x.", streamId, parameterType);
        return -1;
    }
    for (const auto &row : Getters()) {
        if (row.first != parameterType) {
            continue;
        }
        // The first matching row decides. If its getter fails, the search ends with -1 and no
        // later row is tried.
        int ret = row.second(*stream, parameterType, buffer, length);
        if (ret != 0) {
            MEDIA_SRV_LOG(ERROR, function, kFile, "MediaStreamGetParam failed:%#x!", static_cast<unsigned>(ret));
            return -1;
        }
        return 0;
    }
    MEDIA_SRV_LOG(ERROR, function, kFile, "stream:%#x can not find devType:%#x", streamId, parameterType);
    return -1;
}

int MediaStreamGetParam(uint32_t streamId, uint32_t parameterType, char *buffer, uint32_t length)
{
    if (buffer == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaStreamGetParam", kFile, "check failed, cause paramData is null!");
        return -1;
    }
    // Mind the swapped argument order in this call. The inner function has already logged the
    // cause, and this adds which entry point was used.
    if (MediaStreamGetParamByStreamIdAndType(parameterType, streamId, buffer, length) != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaStreamGetParam", kFile, "Call MediaStreamGetParamByStreamIdAndType failed!");
        return -1;
    }
    return 0;
}

// Builds the document in a fixed sequence: RTP, video encoders, video decoders, then the rest.
// Entries that fail are just missing from it, and the call still returns 0, so a caller has to
// look for the streams it asked for. Only null arguments and a text that is too long give -1.
int MediaStreamGetParameters(const MediaStreamParamEntry *entries, uint32_t count, char *buffer, uint32_t length)
{
    if (entries == nullptr || buffer == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaStreamGetParameters", kFile, "check failed, cause paramData is null!");
        return -1;
    }
    MediaJson root;
    AppendRtpEntries(entries, count, root);
    AppendCodecEntries(kMediaVideoEnc, entries, count, root);
    AppendCodecEntries(kMediaVideoDec, entries, count, root);
    AppendOtherEntries(entries, count, root);
    std::string text = root.ToStyledString();
    // The comparison includes equality to keep room for the terminator: a text of 100 characters
    // needs a length of at least 101. The buffer is not touched when the text does not fit, and a
    // length of 0 is refused whatever the text.
    if (text.size() >= length) {
        MEDIA_SRV_LOG(ERROR, "MediaStreamGetParameters", kFile, "copyLen:%d is error! maxDateLen:%d.",
                      static_cast<int>(text.size()), static_cast<int>(length));
        return -1;
    }
    // The extra byte copies the terminator, which c_str() guarantees.
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 0;
}

int MediaStreamSetParameters(uint32_t streamId, const char *text)
{
    MEDIA_SRV_LOG(INFO, "MediaStreamSetParameters", kFile, "set param for streamId[%#x]", streamId);
    if (text == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaStreamSetParameters", kFile, "check failed, cause paramData is null!");
        return -1;
    }
    MediaStream *stream = IMediaStream::QueryStreamById(streamId);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaStreamSetParameters", kFile, "get inst failed! inst is null");
        return -1;
    }
    // The text goes to the stream without a table lookup, and the stream's own result comes back,
    // not the plain 0 / -1 of MediaStreamSetParam.
    return PassToStream(*stream, text);
}

int MediaStreamSetCryptoParam(uint32_t streamId, uint8_t *record)
{
    MediaStream *stream = IMediaStream::QueryStreamById(streamId);
    if (stream == nullptr) {
        if (record != nullptr) {
            // With no stream, the record is not handed to the channel function, so it has to be
            // wiped here to keep the promise that it is zero on return. OPENSSL_cleanse is used
            // because a compiler may drop a plain memset on memory that is not read again. The
            // record must span kCryptoRecordLen bytes.
            OPENSSL_cleanse(record, kCryptoRecordLen);
        }
        MEDIA_SRV_LOG(ERROR, "MediaStreamSetCryptoParam", kFile, "get inst failed! inst is null");
        return -1;
    }
    // From here on the record is in the hands of the channel function, and this function does not
    // touch it again, whether the call succeeds or fails.
    int ret = MediaChannelSetCryptoParam(*stream, kMediaChannelRtp, record);
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaStreamSetCryptoParam", kFile, "set crypto param func run failed:%#x!",
                      static_cast<unsigned>(ret));
        return -1;
    }
    return 0;
}
