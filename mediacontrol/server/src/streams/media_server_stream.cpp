// The server's stream commands over the object model's streams, the stream-type names, the
// records of who created each stream, and the stream status texts.
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <list>

#include "media_absent_interfaces.h"
#include "media_server_internal.h"
#include "media_server_stream.h"
#include "media_timer.h"

namespace {
const char *const kFile = "media_server_impl_stream";
const char *const kConfCreator = "VyraUIConf";
constexpr size_t kCreatorBound = 32;
constexpr uint32_t kLastStreamType = 0x4280000;
constexpr uint32_t kStreamTypeStep = 0x10000;

// Creation by one of the five forms: the stream the factory returned, or null.
int FinishCreate(MediaStream *stream, uint32_t &streamId)
{
    MediaStreamObserver().Listen(*stream);
    streamId = stream->StreamId();
    return 0;
}

MediaStream *Find(uint32_t streamId)
{
    return IMediaStream::QueryStreamById(streamId);
}

// The creator records, oldest first; used on the server task only.
std::list<std::pair<uint32_t, std::string>> &Creators()
{
    static std::list<std::pair<uint32_t, std::string>> creators;
    return creators;
}

bool IsConferenceType(int type)
{
    switch (static_cast<uint32_t>(type)) {
    case kStreamVideoEnc:
    case kStreamVideoDec:
    case kStreamPresentationEnc:
    case kStreamPresentationDec:
    case kStreamAudEnc:
    case kStreamAudDec:
        return true;
    default:
        return false;
    }
}

std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The formatted text, or "" when it does not fit into a line buffer.
std::string Format(const char *format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    return n < 0 || static_cast<size_t>(n) >= sizeof(line) ? std::string() : std::string(line, static_cast<size_t>(n));
}

// Runs work on the server task and waits for it (at once when already there): the stream
// tables and creator records belong to that task, also when a diagnostic tool asks from
// another thread.
void RunOnServerTask(const std::function<void()> &work)
{
    SyncCallback callback;
    callback.SetCallback(work);
    callback.Run();
}
} // namespace

const std::vector<std::pair<uint32_t, std::string>> &MediaStreamTypeTable()
{
    static const std::vector<std::pair<uint32_t, std::string>> table = {
        {0x4010000, "VIDEO_ENC"},
        {0x4020000, "VIDEO_DEC"},
        {0x4070000, "AUD_ENC"},
        {0x4080000, "AUD_DEC"},
        {0x4090000, "AUD_RAW"},
        {0x40A0000, "AUD_PLAY"},
        {0x4030000, "PRESENTATION_ENC"},
        {0x4040000, "PRESENTATION_DEC"},
        {0x4050000, "PRESENTATION_DATA_ENC"},
        {0x4060000, "PRESENTATION_DATA_DEC"},
        {0x40D0000, "MOUSE_DEC"},
        {0x40F0000, "MOUSE_DISPLAY"},
        {0x4100000, "WB_DISPLAY"},
        {0x4130000, "ANNOTATION_ENC"},
        {0x4140000, "ANNOTATION_DATA_ENC"},
        {0x4150000, "ANNOTATION_DISPLAY"},
        {0x4160000, "PROJECTION_DEC"},
        {0x4170000, "SNPSHOT"},
        {0x4180000, "AI_TRANSPORT"},
        {0x4190000, "UVC_TRANSPORT"},
        {0x41A0000, "LOCAL_DISPLAY"},
        {0x41B0000, "DYNAMIC_WALLPAPER"},
        {0x41C0000, "AUDIO_LOCAL_LOOPBACK"},
        {0x41D0000, "AUDIO_REMOTE_LOOPBACK"},
        {0x41E0000, "VIDEO_LOCAL_LOOPBACK"},
        {0x41F0000, "VIDEO_REMOTE_LOOPBACK"},
        {0x4200000, "OVERLAYS"},
        {0x4230000, "NETWORK_RECV"},
        {0x4240000, "NETWORK_SEND"},
        {0x4220000, "VIDEO_TRANSPORT"},
        {0x4110000, "WB_SHARE"},
        {0x40B0000, "MOUSE_ENC"},
        {0x40E0000, "MOUSE_DATA_DEC"},
        {0x40C0000, "MOUSE_DATA_ENC"},
        {0x4120000, "WB_ENC"},
        {0x4210000, "AI_NAME_TAG"},
        {0x4250000, "VIRTUAL_CAMERA_TRANSPORT"},
        {0x4260000, "3RD_WIRELESS_TRANSPORT"},
        {0x4270000, "AUDIO_ENC_TRANSFER"},
        {0x4280000, "AUDIO_DEC_TRANSFER"},
    };
    return table;
}

namespace {
// Built when the library is loaded.
[[maybe_unused]] const bool g_namesBuilt = !MediaStreamTypeTable().empty();
} // namespace

std::string MediaStreamTypeName(uint32_t streamType)
{
    for (const auto &row : MediaStreamTypeTable()) {
        if (row.first == streamType) {
            return row.second;
        }
    }
    return "UNKNOWN";
}

int MediaCreateStream(uint32_t streamType, uint32_t &streamId)
{
    MediaStream *stream = IMediaStream::CreateStream(static_cast<int>(streamType));
    if (stream == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaCreateStream", kFile, "inst is null, stream:%#x!", streamType);
        return -1;
    }
    (void)FinishCreate(stream, streamId);
    MEDIA_SRV_LOG(INFO, "MediaCreateStream", kFile, "create:%s stream:%#x", MediaStreamTypeName(streamType).c_str(),
                  streamId);
    return 0;
}

int MediaCreateStreamFromSource(uint32_t sourceDeviceType, uint32_t streamType, uint32_t &streamId)
{
    MediaStream *stream =
        IMediaStream::CreateStreamFromSource(static_cast<int>(streamType), static_cast<int>(sourceDeviceType));
    if (stream == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaCreateStreamFromSource", kFile, "inst is null, stream:%#x, dev:%#x", streamType,
                      sourceDeviceType);
        return -1;
    }
    (void)FinishCreate(stream, streamId);
    MEDIA_SRV_LOG(INFO, "MediaCreateStreamFromSource", kFile, "create:%s stream:%#x from:%#x",
                  MediaStreamTypeName(streamType).c_str(), streamId, sourceDeviceType);
    return 0;
}

int MediaCreateStreamFromDeviceId(uint32_t deviceId, uint32_t streamType, uint32_t &streamId)
{
    // The device-id form takes an unsigned id: the int overload is the fork form.
    MediaStream *stream = IMediaStream::CreateStream(static_cast<int>(streamType), static_cast<unsigned>(deviceId));
    if (stream == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaCreateStreamFromDeviceId", kFile, "inst is null, stream:%#x, device:%u!", streamType,
                      deviceId);
        return -1;
    }
    (void)FinishCreate(stream, streamId);
    MEDIA_SRV_LOG(INFO, "MediaCreateStreamFromDeviceId", kFile, "create:%s stream:%#x from:%#x",
                  MediaStreamTypeName(streamType).c_str(), streamId, deviceId);
    return 0;
}

int MediaCreateForkStream(uint32_t forkType, uint32_t streamType, uint32_t &streamId)
{
    MediaStream *stream = IMediaStream::CreateStream(static_cast<int>(streamType), static_cast<int>(forkType));
    if (stream == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaCreateForkStream", kFile, "inst is null, fork:%#x, stream:%#x!", forkType,
                      streamType);
        return -1;
    }
    (void)FinishCreate(stream, streamId);
    MEDIA_SRV_LOG(INFO, "MediaCreateForkStream", kFile, "create:%s stream:%#x from:%d",
                  MediaStreamTypeName(streamType).c_str(), streamId, static_cast<int>(forkType));
    return 0;
}

int MediaCreateForkStreamFromStreamId(uint32_t forkStreamId, uint32_t streamType, uint32_t &streamId)
{
    MediaStream *stream = IMediaStream::CreateForkStreamFromStreamId(static_cast<int>(streamType), forkStreamId);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaCreateForkStreamFromStreamId", kFile, "inst is null, forkId: %#x, stream:%#x!",
                      forkStreamId, streamType);
        return -1;
    }
    (void)FinishCreate(stream, streamId);
    MEDIA_SRV_LOG(INFO, "MediaCreateForkStreamFromStreamId", kFile, "create:%s stream:%#x from stm:%#x",
                  MediaStreamTypeName(streamType).c_str(), streamId, forkStreamId);
    return 0;
}

int MediaStreamUpdateSource(uint32_t streamId, uint32_t deviceId)
{
    MEDIA_SRV_LOG(INFO, "MediaStreamUpdateSource", kFile, "update streamId:%#x source:%#x", streamId, deviceId);
    MediaStream *stream = Find(streamId);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaStreamUpdateSource", kFile, "inst is null, streamId:%#x!", streamId);
        return -1;
    }
    if (stream->UpdateSource(deviceId) != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaStreamUpdateSource", kFile, "update source failed!");
        return -1;
    }
    return 0;
}

int MediaStreamUpdateSourceByStreamId(uint32_t streamId, uint32_t sourceStreamId)
{
    MEDIA_SRV_LOG(INFO, "MediaStreamUpdateSourceByStreamId", kFile, "stream:%#x update source to stream:%#x", streamId,
                  sourceStreamId);
    MediaStream *stream = Find(streamId);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaStreamUpdateSourceByStreamId", kFile, "inst is null, streamId:%#x!", streamId);
        return -1;
    }
    if (stream->UpdateSourceByStreamId(sourceStreamId) != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaStreamUpdateSourceByStreamId", kFile, "update source by streamId failed!");
        return -1;
    }
    return 0;
}

int MediaStreamStart(uint32_t streamId)
{
    MediaStream *stream = Find(streamId);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaStreamStart", kFile, "inst is null, streamId:%#x!", streamId);
        return -1;
    }
    if (stream->RunStatus() == IMediaStream::RUNNING) {
        return 0;
    }
    int ret = stream->Start();
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaStreamStart", kFile, "start failed:%#x, streamId:%#x", static_cast<unsigned>(ret),
                      streamId);
        return -1;
    }
    return 0;
}

void MediaStreamStop(uint32_t streamId)
{
    MediaStream *stream = Find(streamId);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaStreamStop", kFile, "inst is null, streamId:%#x!", streamId);
        return;
    }
    (void)stream->Stop();
}

void MediaSuspendStream(uint32_t streamId)
{
    MediaStream *stream = Find(streamId);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaSuspendStream", kFile, "inst is null, streamId:%#x!", streamId);
        return;
    }
    stream->Suspend();
    MEDIA_SRV_LOG(INFO, "MediaSuspendStream", kFile, "suspend stream succeed, streamId:%#x!", streamId);
}

int MediaFreeStream(uint32_t streamId)
{
    MediaStream *stream = Find(streamId);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaFreeStream", kFile, "inst is null, streamId:%#x!", streamId);
        return -1;
    }
    if (stream->RunStatus() == IMediaStream::RUNNING) {
        (void)stream->Stop();
    }
    (void)stream->Release();  // the stream is gone after this call
    MEDIA_SRV_LOG(INFO, "MediaFreeStream", kFile, "streamId:%#x free", streamId);
    return 0;
}

int MediaGetStreamState(uint32_t streamId, int32_t &state)
{
    MediaStream *stream = Find(streamId);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaGetStreamState", kFile, "get inst failed! inst is null");
        return -1;
    }
    state = static_cast<int32_t>(stream->RunStatus());
    MEDIA_SRV_LOG(INFO, "MediaGetStreamState", kFile, "get stream state succeed, state:%d!", state);
    return 0;
}

int MediaGetStreamType(uint32_t streamId, uint32_t &streamType)
{
    MediaStream *stream = Find(streamId);
    if (stream == nullptr) {
        return -1;
    }
    streamType = static_cast<uint32_t>(stream->StreamType());
    return 0;
}

uint32_t MediaGetStreamSourceDeviceType(uint32_t streamId)
{
    MediaStream *stream = Find(streamId);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaGetStreamSourceDeviceType", kFile, "Get stream is null! streamId:0x%x.", streamId);
        return 0;
    }
    MediaControl *source = stream->SourceControl();
    if (source == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaGetStreamSourceDeviceType", kFile, "Get control is null! streamId:0x%x.", streamId);
        return 0;
    }
    uint32_t type = static_cast<uint32_t>(source->MediaType());
    if (((type >> 24) & 0xFu) != 1u) {
        MEDIA_SRV_LOG(ERROR, "MediaGetStreamSourceDeviceType", kFile, "Get type:0x%x is not device!", type);
        return 0;
    }
    return type;
}

void MediaRecordStreamCreator(uint32_t streamId, const std::string &creator)
{
    auto &creators = Creators();
    if (creators.size() > kCreatorBound) {
        creators.pop_front();
    }
    creators.emplace_back(streamId, creator + "\t\tcreateTime: " + MediaSystemTime::GetLocalString());
}

void MediaEraseStreamCreator(uint32_t streamId)
{
    auto &creators = Creators();
    for (auto it = creators.begin(); it != creators.end(); ++it) {
        if (it->first == streamId) {
            creators.erase(it);
            return;
        }
    }
}

std::vector<std::pair<uint32_t, std::string>> MediaStreamCreators()
{
    return {Creators().begin(), Creators().end()};
}

void MediaClearStreamCreatorsForTest()
{
    Creators().clear();
}

void MediaFreeStreamCreateByConf(const std::string &creator)
{
    if (creator != kConfCreator) {
        return;
    }
    std::vector<uint32_t> ids;
    for (const auto &record : Creators()) {
        if (record.second.find(creator) != std::string::npos) {
            ids.push_back(record.first);
        }
    }
    for (uint32_t id : ids) {
        MediaStream *stream = Find(id);
        if (stream == nullptr || !IsConferenceType(stream->StreamType())) {
            continue;
        }
        if (stream->RunStatus() == IMediaStream::RUNNING) {
            MediaStreamStop(id);
        }
        if (MediaFreeStream(id) != 0) {
            MEDIA_SRV_LOG(ERROR, "MediaFreeStreamCreateByConf", kFile, "free stream[0x%x] fail!", id);
            continue;
        }
        MediaEraseStreamCreator(id);
        MEDIA_SRV_LOG(INFO, "MediaFreeStreamCreateByConf", kFile, "free stream[0x%x] success!", id);
    }
}

std::string MediaStreamStatusText(IMediaStream &stream)
{
    std::string text = MediaStreamTypeName(static_cast<uint32_t>(stream.StreamType())) + ":\r\n";
    for (MediaControl *control : stream.GetController()) {
        std::string status = Format("Control Status: %s ControlId[%#x]\r\n",
                                    control->ControlStatus() == IMediaControl::CONTROL_RUNNING ? "[Y]" : "[N]",
                                    control->GetControlId());
        if (status.empty()) {
            return "get StreamDetailInfo failed!";
        }
        text += "\r\n---------------- [" + control->MediaName() + "] ----------------\r\n";
        text += status;
        text += control->Print();
        text += "\n";
    }
    return text;
}

namespace {
std::string StreamInfoText()
{
    std::string text;
    for (uint32_t type = 0; type <= kLastStreamType; type += kStreamTypeStep) {
        for (MediaStream *stream : IMediaStream::GetStream(static_cast<int>(type))) {
            std::string name = MediaStreamTypeName(type);
            text += "\r\n---------------- [" + name + "] ----------------\r\n";
            std::string line = Format("%-30s : %#x\r\n", name.c_str(), stream->StreamId());
            text += line.empty() ? "get StreamInfo failed!" : line;
            std::string creator = "no one";
            for (const auto &record : Creators()) {
                if (record.first == stream->StreamId()) {
                    creator = record.second;
                    break;
                }
            }
            text += "creator: " + creator + "\n";
            text += "Stream Status: " + stream->RunStatusString() + "\r\n" + stream->PrintStream() + "Controller: ";
            for (MediaControl *control : stream->GetController()) {
                text += "[" + control->MediaName() + "]";
            }
            text += "\n";
        }
    }
    return text;
}

std::string AllStreamStatusText()
{
    std::string text;
    for (const auto &row : MediaStreamTypeTable()) {
        for (MediaStream *stream : IMediaStream::GetStream(static_cast<int>(row.first))) {
            std::string id = Format("%#x", stream->StreamId());
            text += "\r\n---------------- [" + (id.empty() ? std::string("get hex string failed!") : id) +
                    "] ----------------\r\n";
            text += MediaStreamStatusText(*stream);
        }
    }
    return text;
}
} // namespace

std::string MediaPrintStreamInfo()
{
    std::string text;
    RunOnServerTask([&text] { text = StreamInfoText(); });
    return text;
}

std::string MediaPrintAllStreamStatusInfo()
{
    std::string text;
    RunOnServerTask([&text] { text = AllStreamStatusText(); });
    return text;
}

std::string MediaPrintStreamStatusInfo(uint32_t streamId)
{
    std::string text;
    RunOnServerTask([&text, streamId] {
        MediaStream *stream = Find(streamId);
        if (stream != nullptr) {
            text = MediaStreamStatusText(*stream);
        }
    });
    return text;
}

void MediaPrintAppStreamInfo(uint32_t streamId)
{
    MediaStream *stream = Find(streamId);
    MediaControl *control = stream != nullptr ? stream->GetController(static_cast<int>(kDevice3rdIn)) : nullptr;
    auto *app = control != nullptr ? static_cast<ThirdInInterface *>(control->Interfaces()) : nullptr;
    if (app == nullptr) {
        return;
    }
    ThirdInAppInfo info = app->GetAppInfo();
    MEDIA_SRV_LOG(INFO, "MediaPrintAppStreamInfo", kFile, "application stream %#x: [%s][%s][%d]", streamId,
                  info.packageName.c_str(), info.className.c_str(), info.taskId);
}
