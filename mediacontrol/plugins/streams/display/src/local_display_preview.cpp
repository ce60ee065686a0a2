// The local display stream's source switching, camera preview and JSON commands.
#include "local_display_stream.h"
#include "media.h"
#include "media_absent_interfaces.h"
#include "media_device.h"
#include "stream_frame.h"
#include "virtual_image_interface.h"

namespace {

const char *const kUnit = "LocalDisplayStream";
const char *const kViSourceState = "MEDIACTRL.VISOURCESTATE";

constexpr uint32_t kTypeMask = 0xFFFF0000u;
constexpr uint32_t kCamera = 0x1010000;
constexpr uint32_t kHdmiIn = 0x1030000;
constexpr uint32_t kTypeC = 0x1090000;
constexpr uint32_t kOpsIn = 0x10a0000;
constexpr uint32_t kWirelessIn = 0x1120000;
constexpr uint32_t kVirtualIn = 0x1130000;
constexpr uint32_t kMutexc = 0x1160000;
constexpr uint32_t kUsbIn = 0x1180000;
constexpr uint32_t kCastIn = 0x1870000;
constexpr uint32_t kStreamIdKind = 4;
constexpr size_t kHistoryLimit = 10;
// The virtual input's black picture, shown while a previewed port is the video source.
constexpr int32_t kBlackImage = 2;

uint32_t TypeOf(uint32_t deviceId)
{
    return deviceId & kTypeMask;
}

bool IsCameraPort(uint32_t type)
{
    return type == kCamera || type == kHdmiIn || type == kTypeC || type == kUsbIn;
}

bool CanSnapshot(uint32_t type)
{
    return type == kHdmiIn || type == kTypeC || type == kOpsIn || type == kWirelessIn || type == kCastIn;
}

const MediaObserverInfo::ObserverInfo kObserverInfo{false, 1, 0xFFFFFFFFu};

} // namespace

// ---- commands ----

int LocalDisplayParseCommand(const std::string &text, LocalDisplayCommand &command)
{
    MediaJson json;
    if (GetJsonValue(text, json) != 0) {
        return -1;
    }
    command = LocalDisplayCommand();
    if (json.IsMember("cmd")) {
        command.cmd = json["cmd"].AsString();
        if (command.cmd == "snapshot") {
            command.kind = LocalDisplayCommand::SNAPSHOT;
            if (json.IsMember("snapshotQueueId")) {
                command.queueId = static_cast<uint32_t>(json["snapshotQueueId"].AsInt());
            }
            if (json.IsMember("format")) {
                command.format = json["format"].AsInt();
            }
            if (json.IsMember("width")) {
                command.width = json["width"].AsUInt();
            }
            if (json.IsMember("height")) {
                command.height = json["height"].AsUInt();
            }
        } else if (command.cmd == "cameraPreview") {
            command.kind = LocalDisplayCommand::CAMERA_PREVIEW;
            command.addListenPort = json.IsMember("operation") && json["operation"].AsString() == "addListenPort";
        } else {
            command.kind = LocalDisplayCommand::UNKNOWN;
        }
        return 0;
    }
    if (json.IsMember("packageName") && json.IsMember("className")) {
        command.kind = LocalDisplayCommand::NOTICE;
        command.packageName = json["packageName"].AsString();
        command.className = json["className"].AsString();
    }
    return 0;
}

int LocalDisplayStream::SetParameters(Parameters &params)
{
    LocalDisplayCommand command;
    if (LocalDisplayParseCommand(params.GetOctValue(), command) != 0) {
        STREAM_LOG(ERROR, "SetParameters", kUnit, "GetJsonValue failed, streamId %#x.", StreamId());
        return -1;
    }
    switch (command.kind) {
    case LocalDisplayCommand::SNAPSHOT: return OnSnapshot(command);
    case LocalDisplayCommand::CAMERA_PREVIEW: return OnCameraPreview(command);
    case LocalDisplayCommand::UNKNOWN:
        STREAM_LOG(ERROR, "SetParameters", kUnit, "no match cmd %s", command.cmd.c_str());
        return -1;
    case LocalDisplayCommand::NOTICE:
        stream_frame::TellObservers(*this, [&](StreamNotify &observer) {
            observer.ApplicationNotify(*this, command.packageName, command.className);
        });
        return 0;
    case LocalDisplayCommand::NONE: break;
    }
    return 0;
}

int LocalDisplayStream::OnSnapshot(const LocalDisplayCommand &command)
{
    const SnapshotFormat request{command.width, command.height, {0, 0}, static_cast<uint32_t>(command.format)};
    if (Snapshot(command.queueId, request) != 0) {
        STREAM_LOG(ERROR, "OnSnapshot", kUnit, "Snapshot failed, queueId:%#x fmt %d width %u height %u", command.queueId,
                   command.format, command.width, command.height);
        return -1;
    }
    STREAM_LOG(INFO, "OnSnapshot", kUnit, "Snapshot succ, queueId:%#x fmt %d width %u height %u", command.queueId,
               command.format, command.width, command.height);
    return 0;
}

int LocalDisplayStream::Snapshot(uint32_t queueId, const SnapshotFormat &request)
{
    MediaControl *source = SourceControl();
    if (source == nullptr) {
        STREAM_LOG(ERROR, "Snapshot", kUnit, "get controller failed");
        return -1;
    }
    if (!CanSnapshot(static_cast<uint32_t>(source->MediaType()))) {
        STREAM_LOG(ERROR, "Snapshot", kUnit, "controller type error");
        return -1;
    }
    auto *capture = static_cast<IVideoCapture *>(source->Interfaces());
    if (capture == nullptr || capture->Snapshot(queueId, request) != 0) {
        STREAM_LOG(ERROR, "Snapshot", kUnit, "Snapshot failed queueId:%u", queueId);
        return -1;
    }
    return 0;
}

int LocalDisplayStream::OnCameraPreview(const LocalDisplayCommand &command)
{
    if (!command.addListenPort) {
        STREAM_LOG(ERROR, "OnCameraPreview", kUnit, "no match member");
        return -1;
    }
    if (cameraPreview.load()) {
        STREAM_LOG(ERROR, "OnCameraPreview", kUnit, "Reinit camerapreview.");
        return -1;
    }
    InitCameraPreview();
    return 0;
}

// ---- camera preview ----

void LocalDisplayStream::InitCameraPreview()
{
    MediaControl *source = SourceControl();
    if (source == nullptr) {
        STREAM_LOG(ERROR, "InitCameraPreview", kUnit, "Get old control failed!");
        return;
    }
    const uint32_t deviceId = source->GetDeviceId();
    if (deviceId == 0) {
        STREAM_LOG(ERROR, "InitCameraPreview", kUnit, "Get deviceId is zero!");
        return;
    }
    cameraPreview.store(true);
    m_previewDeviceId.store(deviceId);
    if (AddListenPort(deviceId) != 0) {
        STREAM_LOG(ERROR, "InitCameraPreview", kUnit, "Call AddListenPort failed!");
        return;
    }
    previewLinkState.store(GetLinkState(deviceId));
    MediaConfigAddValueListener(kViSourceState, *this);
}

int LocalDisplayStream::AddListenPort(uint32_t deviceId)
{
    if (!IsCameraPort(TypeOf(deviceId))) {
        return 0;
    }
    PortInfo *port = IMediaDevice::GetDeviceInfo(deviceId);
    if (port == nullptr) {
        STREAM_LOG(ERROR, "AddListenPort", kUnit, "Get port info is null!");
        return -1;
    }
    const bool linked = port->GetLinkState() == PortInfo::LINK_UP;
    const bool refresh = videoSourceState.load() == 0 ? (!linked || GetDevicePortIsVideoSource(deviceId)) : !linked;
    if (refresh && RefreshCameraPreview(deviceId) != 0) {
        return -1;
    }
    SubscribePortMedia(TypeOf(deviceId));
    SubscribePortMedia(kMutexc);
    SubscribePortMedia(kDeviceVideoSource);
    return 0;
}

void LocalDisplayStream::SubscribePortMedia(uint32_t type)
{
    Media *media = Media::GetRegisterMedia(static_cast<int>(type));
    if (media != nullptr) {
        MediaNotify::Listen(*media, kObserverInfo);
    }
}

void LocalDisplayStream::QuitPortMedia(uint32_t type)
{
    Media *media = Media::GetRegisterMedia(static_cast<int>(type));
    if (media != nullptr) {
        MediaNotify::Quit(*media);
    }
}

MediaControl *LocalDisplayStream::GetPreviewControl(uint32_t deviceId)
{
    PortInfo *port = IMediaDevice::GetDeviceInfo(deviceId);
    if (port == nullptr) {
        STREAM_LOG(ERROR, "GetLinkState", kUnit, "portInfo is null!");
        return GetVirtualInControl(deviceId);
    }
    if (GetDevicePortIsVideoSource(deviceId) && videoSourceState.load() == 0 && TypeOf(deviceId) != kCamera) {
        return GetVirtualInControl(deviceId);
    }
    if (port->GetLinkState() == PortInfo::LINK_UP) {
        return GetPhyPortControl(deviceId);
    }
    return GetVirtualInControl(deviceId);
}

MediaControl *LocalDisplayStream::GetPhyPortControl(uint32_t deviceId)
{
    PortInfo *port = IMediaDevice::GetDeviceInfo(deviceId);
    if (port == nullptr) {
        STREAM_LOG(ERROR, "GetPhyPortControl", kUnit, "portInfo is null!");
        return nullptr;
    }
    Media *media = Media::GetRegisterMedia(static_cast<int>(port->GetDeviceType()));
    if (media == nullptr) {
        STREAM_LOG(ERROR, "GetPhyPortControl", kUnit, "Get media failed!");
        return nullptr;
    }
    return media->OpenControlById(deviceId);
}

MediaControl *LocalDisplayStream::GetVirtualInControl(uint32_t deviceId)
{
    Media *media = Media::GetRegisterMedia(static_cast<int>(kVirtualIn));
    if (media == nullptr) {
        STREAM_LOG(ERROR, "GetVirtualInControl", kUnit, "Get virtualIn media failed!");
        return nullptr;
    }
    auto *manager = static_cast<IVirtualImageManager *>(media->Interfaces());
    if (manager == nullptr) {
        STREAM_LOG(ERROR, "GetVirtualInControl", kUnit, "Get virtualIn interface failed!");
        return nullptr;
    }
    MediaControl *control = media->OpenControlById(0);
    if (control == nullptr) {
        STREAM_LOG(ERROR, "GetVirtualInControl", kUnit, "open controller failed!");
        return nullptr;
    }
    VirtualImageRequest request;
    request.imageType = GetDevicePortIsVideoSource(deviceId) && videoSourceState.load() == 0 ? kBlackImage : 0;
    (void)manager->SetVirtualImage(control, request);
    auto *image = static_cast<IVirtualImage *>(control->Interfaces());
    if (image != nullptr) {
        image->SetSourceDeviceId(deviceId);
    }
    return control;
}

void LocalDisplayStream::AppendHistory(uint32_t deviceId)
{
    std::lock_guard<std::recursive_mutex> guard(SubjectMutex());
    history.push_back(deviceId);
    if (history.size() > kHistoryLimit) {
        history.erase(history.begin());
    }
}

std::vector<unsigned> LocalDisplayStream::GetSourceHistory() const
{
    std::lock_guard<std::recursive_mutex> guard(const_cast<LocalDisplayStream *>(this)->SubjectMutex());
    return std::vector<unsigned>(history.begin(), history.end());
}

int LocalDisplayStream::RefreshCameraPreview(uint32_t deviceId)
{
    if (!cameraPreview.load()) {
        STREAM_LOG(ERROR, "RefreshCameraPreview", kUnit, "Status is not in preview, or running.");
        return -1;
    }
    MediaControl *fresh = GetPreviewControl(deviceId);
    if (fresh == nullptr) {
        STREAM_LOG(ERROR, "RefreshCameraPreview", kUnit, "Get new control failed!");
        return -1;
    }
    MediaControl *old = SourceControl();
    if (old == nullptr) {
        STREAM_LOG(ERROR, "RefreshCameraPreview", kUnit, "Get old control failed!");
        return -1;
    }
    const uint32_t oldDeviceId = old->GetDeviceId();
    const bool running = stream_frame::RunStatusOf(*this) == RUNNING;
    if (running) {
        SetAudioLocalPlay(false);
    }
    if (UpdateControl(*fresh, *old) == -1) {
        STREAM_LOG(ERROR, "RefreshCameraPreview", kUnit, "update source controll failed!");
        return -1;
    }
    if (running) {
        SetAudioLocalPlay(true);
    }
    AppendHistory(oldDeviceId);
    m_previewDeviceId.store(deviceId);
    previewLinkState.store(GetLinkState(deviceId));
    return 0;
}

void LocalDisplayStream::UpdateDisplay(uint32_t deviceId)
{
    if (RefreshCameraPreview(deviceId) != 0) {
        return;
    }
    MediaControl *source = SourceControl();
    if (source == nullptr) {
        STREAM_LOG(ERROR, "UpdateDisplay", kUnit, "Get old control failed!");
        return;
    }
    STREAM_LOG(INFO, "UpdateDisplay", kUnit, "Update new DeviceId[%#x]", source->GetDeviceId());
    uint32_t last = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(SubjectMutex());
        last = history.empty() ? 0 : history.back();
    }
    SourceUpdateNotify(last, source->GetDeviceId());
}

int LocalDisplayStream::UpdateSource(unsigned id)
{
    if (cameraPreview.load()) {
        UpdateCameraPreviewSource(id);
        return 0;
    }
    MediaControl *source = SourceControl();
    if (source == nullptr) {
        STREAM_LOG(ERROR, "UpdateSource", kUnit, "get source controll failed");
        return -1;
    }
    const uint32_t oldDeviceId = source->GetDeviceId();
    MediaControl *fresh = nullptr;
    if (((id >> 24) & 0xFu) == kStreamIdKind) {
        MediaStream *other = IMediaStream::QueryStreamById(id);
        if (other == nullptr) {
            STREAM_LOG(ERROR, "UpdateSource", kUnit, "inst is null, streamId:%#x!", id);
            return -1;
        }
        fresh = other->SourceControl();
        if (fresh == nullptr) {
            STREAM_LOG(ERROR, "UpdateSource", kUnit, "get source control error, streamId:%#x!", id);
            return -1;
        }
        if (UpdateControl(*fresh, *source) == -1) {
            STREAM_LOG(ERROR, "UpdateSource", kUnit, "update source controll failed");
            return -1;
        }
    } else {
        fresh = UpdateControl(static_cast<int>(TypeOf(id)), id, *source);
        if (fresh == nullptr) {
            STREAM_LOG(ERROR, "UpdateSource", kUnit, "update source controll failed");
            return -1;
        }
    }
    AppendHistory(oldDeviceId);
    SourceUpdateNotify(oldDeviceId, fresh->GetDeviceId());
    return 0;
}

void LocalDisplayStream::UpdateCameraPreviewSource(uint32_t id)
{
    const uint32_t previewType = TypeOf(m_previewDeviceId.load());
    const uint32_t type = TypeOf(id);
    if (previewType != type && IsCameraPort(previewType) && IsCameraPort(type)) {
        QuitPortMedia(previewType);
        SubscribePortMedia(type);
    }
    UpdateDisplay(id);
}

void LocalDisplayStream::UpdateDisplayByCameraState()
{
    if (!cameraPreview.load()) {
        STREAM_LOG(INFO, "UpdateDisplayByCameraState", kUnit, "Not in camera preview, no need to handle.");
        return;
    }
    const int state = MediaConfigGetIntValue(kViSourceState);
    if (videoSourceState.exchange(state) == state) {
        return;
    }
    const uint32_t preview = m_previewDeviceId.load();
    if (!GetDevicePortIsVideoSource(preview)) {
        STREAM_LOG(INFO, "UpdateDisplayByCameraState", kUnit,
                   "Camera preview port is not video source, no need to handle.");
        return;
    }
    if (TypeOf(preview) == kCamera) {
        STREAM_LOG(INFO, "UpdateDisplayByCameraState", kUnit, "no need to process inner camera.");
        return;
    }
    UpdateDisplay(preview);
}

void LocalDisplayStream::OnSourceChange(IMedia *media, uint32_t oldId, uint32_t newId)
{
    if (!cameraPreview.load()) {
        STREAM_LOG(INFO, "OnSourceChange", kUnit, "Not in camera preview,no need to handle.");
        return;
    }
    if (media != nullptr && static_cast<uint32_t>(media->Type()) == kDeviceVideoSource) {
        OnVideoSourceChange(oldId, newId);
        return;
    }
    const uint32_t preview = m_previewDeviceId.load();
    if (oldId != preview) {
        STREAM_LOG(ERROR, "OnSourceChange", kUnit, "Get sourceId:#%d is not same with previewId:#%x!",
                   static_cast<int>(oldId), preview);
        return;
    }
    const uint32_t oldType = TypeOf(oldId);
    const uint32_t newType = TypeOf(newId);
    if (oldType != newType && IsCameraPort(oldType) && IsCameraPort(newType)) {
        QuitPortMedia(oldType);
        SubscribePortMedia(newType);
    }
    UpdateDisplay(newId);
}

void LocalDisplayStream::OnVideoSourceChange(uint32_t oldId, uint32_t newId)
{
    const int preview = GetVideoPortByDeviceId(m_previewDeviceId.load());
    const int oldPort = GetVideoPortByDeviceId(oldId);
    const int newPort = GetVideoPortByDeviceId(newId);
    if (preview == oldPort || preview == newPort) {
        UpdateDisplay(newId);
    }
}

void LocalDisplayStream::OnDevResolution(IMedia *, uint32_t deviceId, const MediaResolution &, uint32_t)
{
    if (!cameraPreview.load()) {
        STREAM_LOG(INFO, "OnDevResolution", kUnit, "Not in camera preview,no need to handle.");
        return;
    }
    const uint32_t preview = m_previewDeviceId.load();
    if (deviceId != preview) {
        STREAM_LOG(INFO, "OnDevResolution", kUnit, "m_previewDeviceId is not same with input deviceId.");
        return;
    }
    STREAM_LOG(INFO, "OnDevResolution", kUnit, "Get deviceId:%#x, m_previewDeviceId::%#x.", deviceId, preview);
    const uint32_t state = GetLinkState(deviceId);
    const uint32_t stored = previewLinkState.load();
    if (state == stored || (state != 1 && stored != 1)) {
        STREAM_LOG(INFO, "OnDevResolution", kUnit, "The plugstatus[%d, %d] does not need to be change.",
                   static_cast<int>(state), static_cast<int>(stored));
        return;
    }
    UpdateDisplay(deviceId);
}

void LocalDisplayStream::OnDevPlugin(IMedia *, uint32_t deviceId, uint32_t state)
{
    if (state != 0) {
        MediaLogger::TracePrint(MediaLogger::INFO, "OnDevPlugin", kUnit, __LINE__,
                                "Only handle disconnect. devId:%#x state:%u", deviceId, state);
        return;
    }
    if (!cameraPreview.load()) {
        MediaLogger::TracePrint(MediaLogger::INFO, "OnDevPlugin", kUnit, __LINE__,
                                "Not in camera preview, no need to handle.");
        return;
    }
    if (TypeOf(deviceId) == kDeviceVideoSource) {
        UpdateDisplayByCameraState();
    }
    const uint32_t preview = m_previewDeviceId.load();
    if (deviceId != preview) {
        STREAM_LOG(INFO, "OnDevPlugin", kUnit, "plug out device not display. deviceId:%#x, previewDeviceId:%#x.",
                   deviceId, preview);
        return;
    }
    STREAM_LOG(INFO, "OnDevPlugin", kUnit, "m_previewDeviceId %#x disconnect.", preview);
    if (previewLinkState.load() != 0) {
        UpdateDisplay(deviceId);
    } else {
        STREAM_LOG(INFO, "OnDevPlugin", kUnit, "The plugstatus[%d] does not need to be change.", 0);
    }
}

void LocalDisplayStream::StopCameraPreview()
{
    cameraPreview.store(false);
    QuitListenPort(TypeOf(m_previewDeviceId.load()));
    m_previewDeviceId.store(0xFFFFFFFFu);
    previewLinkState.store(0);
    MediaConfigRemoveListener(*this);
}

void LocalDisplayStream::QuitListenPort(uint32_t type)
{
    QuitPortMedia(type);
    QuitPortMedia(kMutexc);
    QuitPortMedia(kDeviceVideoSource);
}

uint32_t LocalDisplayStream::GetLinkState(uint32_t deviceId)
{
    PortInfo *port = IMediaDevice::GetDeviceInfo(deviceId);
    if (port == nullptr) {
        STREAM_LOG(ERROR, "GetLinkState", kUnit, "portInfo is null!");
        return 0;
    }
    return static_cast<uint32_t>(port->GetLinkState());
}
