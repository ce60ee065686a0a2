#include "local_display_stream.h"

#include "media.h"
#include "media_absent_interfaces.h"
#include "media_device.h"
#include "media_invoke_note.h"
#include "media_platform.h"
#include "mic_manager_interface.h"
#include "speaker_manager_interface.h"
#include "stream_frame.h"
#include "vyra_audio_api.h"

namespace {

const char *const kUnit = "LocalDisplayStream";
const char *const kViSourceState = "MEDIACTRL.VISOURCESTATE";
const char *const kMotionFluency = "VIDEO.VO.MOTIONFLUENCYMODE";
const char *const kMiniPc = "AUDIO.MINIPC_ENABLE";
const char *const kHdmiLocalPlay = "Mediactrl.Vi.HdmiMainStreamSrcAudioLocalPlay";

constexpr uint32_t kTypeMask = 0xFFFF0000u;
constexpr uint32_t kHdmiIn = 0x1030000;
constexpr uint32_t kTypeC = 0x1090000;
constexpr uint32_t kOpsIn = 0x10a0000;
constexpr uint32_t kPresentationSource = 0x10c0000;
constexpr uint32_t k3rdIn = 0x10d0000;
constexpr uint32_t kWirelessIn = 0x1120000;
constexpr uint32_t kVirtualIn = 0x1130000;
constexpr uint32_t kUsbIn = 0x1180000;
constexpr uint32_t kCastIn = 0x1870000;
constexpr uint32_t kScreen = 0x1050000;
constexpr uint32_t kDisplay = 0x1060000;
constexpr uint32_t kMic = 0x10e0000;
constexpr uint32_t kSpeaker = 0x10f0000;
constexpr uint32_t kNoParamId = 0xFFFFFFFFu;
constexpr uint32_t kNoPort = 0xFFFFFFFFu;
constexpr uint32_t kNoteLimitMs = 2000;
constexpr uint32_t kPriority = 2;
constexpr unsigned kSizeChanged = 0x1;
constexpr unsigned kPlugged = 0x8;

bool IsSubscribedInput(uint32_t type)
{
    switch (type) {
    case kHdmiIn: case kTypeC: case kOpsIn: case kDeviceVideoSource: case kPresentationSource: case k3rdIn:
    case kWirelessIn: case kUsbIn: case kCastIn: return true;
    default: return false;
    }
}

uint32_t TypeOf(uint32_t deviceId)
{
    return deviceId & kTypeMask;
}

template <typename Interface>
Interface *InterfaceOfMedia(uint32_t type)
{
    Media *media = IMedia::GetMedia(static_cast<int>(type));
    return media != nullptr ? static_cast<Interface *>(media->Interfaces()) : nullptr;
}

std::mutex &PreviewLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

LocalDisplayStream::LocalDisplayStream(MediaStreamGroup &group, unsigned streamId) : MediaStream(group, streamId)
{
    videoSourceState.store(MediaConfigGetIntValue(kViSourceState));
    motionFluency.store(MediaConfigGetIntValue(kMotionFluency));
    MediaConfigAddValueListener(kMotionFluency, *this);
    MediaConfigAddValueListener(kMiniPc, *this);
}

LocalDisplayStream::~LocalDisplayStream()
{
    // The listener's reactions use this stream's members: off every key before they go.
    MediaConfigRemoveListener(*this);
    if (cameraPreview.load()) {
        QuitListenPort(TypeOf(m_previewDeviceId.load()));
    }
}

// ---- creation ----

int LocalDisplayStream::CreateController(unsigned deviceId)
{
    std::lock_guard<std::recursive_mutex> guard(SubjectMutex());
    const uint32_t type = TypeOf(deviceId);
    MediaControl *control = CreateControl(static_cast<int>(type), deviceId);
    if (control == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kUnit, "vi create failed.");
        return -1;
    }
    if (IsSubscribedInput(type)) {
        static_cast<VideoCaptureNotify &>(*this).Listen(*control);
    }
    return 0;
}

int LocalDisplayStream::CreateControllerFromSource(int sourceType)
{
    std::lock_guard<std::recursive_mutex> guard(SubjectMutex());
    const auto type = static_cast<uint32_t>(sourceType);
    const uint32_t deviceId = type == kVirtualIn ? 0 : GetDeviceIdByType(type);
    MediaControl *control = CreateControl(sourceType, deviceId);
    if (control == nullptr) {
        STREAM_LOG(ERROR, "CreateController", kUnit, "vi create failed.");
        return -1;
    }
    if (IsSubscribedInput(type)) {
        static_cast<VideoCaptureNotify &>(*this).Listen(*control);
    }
    return 0;
}

uint32_t LocalDisplayStream::GetDeviceIdByType(uint32_t type)
{
    Media *media = IMedia::GetMedia(static_cast<int>(type));
    IMediaDevice *device = media != nullptr ? media->DeviceInterface() : nullptr;
    if (device == nullptr) {
        MediaLogger::TracePrint(MediaLogger::INFO, "GetDeviceIdByType", kUnit, __LINE__,
                                "No such device. DeviceType = %x.", type);
        return type;
    }
    std::vector<PortInfo *> ports = device->GetDevicePort();
    if (ports.empty()) {
        STREAM_LOG(ERROR, "GetDeviceIdByType", kUnit, "port list is empty.");
        return type;
    }
    if (ports.front() == nullptr) {
        STREAM_LOG(ERROR, "GetDeviceIdByType", kUnit, "port list front is nullptr.");
        return type;
    }
    return ports.front()->GetDeviceId();
}

// ---- run states ----

int LocalDisplayStream::Start()
{
    MediaControl *source = SourceControl();
    if (source == nullptr) {
        STREAM_LOG(ERROR, "Start", kUnit, "source control is nullptr.");
        return -1;
    }
    if (source->ControlStatus() == 0) {
        STREAM_LOG(INFO, "Start", kUnit, "Waiting device[%#x] resolution.", source->GetDeviceId());
        return 0;
    }
    if (source->Start() != 0) {
        STREAM_LOG(ERROR, "Start", kUnit, "vi start failed.");
        return -1;
    }
    SetAudioLocalPlay(true);
    if (static_cast<uint32_t>(source->MediaType()) == kOpsIn) {
        auto *capture = static_cast<IVideoCapture *>(source->Interfaces());
        if (capture == nullptr || capture->GetWidth() == 0 || capture->GetHeight() == 0) {
            RunStatusNotify(READY);
            STREAM_LOG(WARN, "Start", kUnit, "No resolution [%s]", source->MediaName().c_str());
            return 0;
        }
    }
    RunStatusNotify(RUNNING);
    return 0;
}

int LocalDisplayStream::Stop()
{
    MediaControl *source = SourceControl();
    if (source != nullptr) {
        (void)source->Stop();
    }
    SetAudioLocalPlay(false);
    RunStatusNotify(STOP);
    return 0;
}

void LocalDisplayStream::Suspend()
{
    MediaControl *source = SourceControl();
    if (source != nullptr) {
        (void)source->Stop();
    }
    const int miniPc = MediaConfigGetIntValue(kMiniPc);
    if (source != nullptr && miniPc == 1 && static_cast<uint32_t>(source->MediaType()) == kTypeC) {
        STREAM_LOG(INFO, "Suspend", kUnit, "miniPC mode enable, continue audio local play!");
        RunStatusNotify(SUSPEND);
        return;
    }
    SetAudioLocalPlay(false);
    RunStatusNotify(SUSPEND);
}

int LocalDisplayStream::Release()
{
    (void)StopPreview();
    if (cameraPreview.load()) {
        StopCameraPreview();
    }
    stream_frame::DestroySelf(*this);
    return 0;
}

// ---- local audio play ----

void LocalDisplayStream::SetAudioLocalPlay(bool play)
{
    InvokeNote note(__FILE__, "SetAudioLocalPlay", __LINE__, kNoteLimitMs);
    MediaControl *source = SourceControl();
    if (source == nullptr) {
        STREAM_LOG(ERROR, "SetAudioLocalPlay", kUnit, "null point.");
        return;
    }
    const uint32_t deviceId = source->GetDeviceId();
    PortInfo *port = IMediaDevice::GetDeviceInfo(deviceId);
    if (port == nullptr) {
        STREAM_LOG(ERROR, "SetAudioLocalPlay", kUnit, "no such deviceId[%#x]", deviceId);
        return;
    }
    auto *mic = InterfaceOfMedia<MicManagerInterface>(kMic);
    if (mic == nullptr) {
        STREAM_LOG(ERROR, "SetAudioLocalPlay", kUnit, "micInterface is null");
        return;
    }
    const std::string name = port->GetDeviceName();
    const int32_t audioPort = mic->GetPortIdByName(name);
    if (audioPort == -1) {
        MediaLogger::TracePrint(MediaLogger::ERROR, "SetAudioLocalPlay", kUnit, __LINE__, "device %s doesn't exist",
                                name.c_str());
        return;
    }
    const auto audio = static_cast<uint32_t>(audioPort);
    bool switchOn = play;
    if (!play && audio == localPlayPort.load()) {
        MediaLogger::TracePrint(MediaLogger::INFO, "SetAudioLocalPlay", kUnit, __LINE__,
                                "no need to judge videoSource when closing");
    } else {
        if (GetDevicePortIsVideoSource(deviceId)) {
            auto *videoSource = InterfaceOfMedia<VideoSourceInterface>(kDeviceVideoSource);
            if (videoSource == nullptr) {
                STREAM_LOG(ERROR, "SetAudioLocalPlay", kUnit, "get video source failed");
                return;
            }
            PortInfo *current = videoSource->GetCurSourceInfo();
            if (current != nullptr && current->GetDeviceType() == kHdmiIn && MediaConfigGetIntValue(kHdmiLocalPlay) == 0) {
                STREAM_LOG(INFO, "SetAudioLocalPlay", kUnit, "HDMI set as video source, no need to set audio local play");
                return;
            }
        }
    }
    uint32_t result = 0;
    if (!switchOn) {
        result = VyraAudioStreamDisconnect(audio, 0);
        if (result == 0) {
            localPlayPort.store(kNoPort);
        }
    } else {
        result = VyraAudioStreamConnect(audio, 0);
        if (result == 0) {
            localPlayPort.store(audio);
        }
    }
    if (result == 0) {
        STREAM_LOG(INFO, "SetAudioLocalPlay", kUnit, "set local play[%d] success, deviceId[%#x], sourceAudio[%#x]",
                   play ? 1 : 0, deviceId, audio);
    } else {
        STREAM_LOG(ERROR, "SetAudioLocalPlay", kUnit, "set local play[%d] failed, deviceId[%#x], sourceAudio[%#x]",
                   play ? 1 : 0, deviceId, audio);
    }
    const auto type = static_cast<uint32_t>(source->MediaType());
    if (type == kOpsIn) {
        (void)mic->SwitchSonnex(kStreamLocalDisplay, kOpsIn, play ? 1 : 0);
        return;
    }
    if (type != kTypeC) {
        return;
    }
    (void)mic->SwitchSonnex(kStreamLocalDisplay, deviceId, play ? 1 : 0);
    auto *speaker = InterfaceOfMedia<SpeakerManagerInterface>(kSpeaker);
    if (speaker == nullptr) {
        STREAM_LOG(ERROR, "SetAudioLocalPlay", kUnit, "interface is null!");
        return;
    }
    speaker->SwitchSubmixSource(audio, play);
}

int LocalDisplayStream::GetVideoPortByDeviceId(uint32_t deviceId)
{
    PortInfo *port = IMediaDevice::GetDeviceInfo(deviceId);
    if (port == nullptr) {
        STREAM_LOG(ERROR, "GetVideoPortByDeviceId", kUnit, "no such deviceId[%#x]", deviceId);
        return -1;
    }
    return static_cast<int>(port->GetVideoPort());
}

bool LocalDisplayStream::GetDevicePortIsVideoSource(uint32_t deviceId)
{
    const int videoPort = GetVideoPortByDeviceId(deviceId);
    auto *videoSource = InterfaceOfMedia<VideoSourceInterface>(kDeviceVideoSource);
    if (videoSource == nullptr) {
        STREAM_LOG(ERROR, "GetDevicePortIsVideoSource", kUnit, "no such media, DEVICE_VIDEO_SOURCE");
        return false;
    }
    PortInfo *current = videoSource->GetCurSourceInfo();
    if (current == nullptr) {
        STREAM_LOG(ERROR, "GetDevicePortIsVideoSource", kUnit, "no video source");
        return false;
    }
    return static_cast<int>(current->GetVideoPort()) == videoPort;
}

// ---- display views ----

IDisplayControl *LocalDisplayStream::GetDisplayInterface()
{
    if (IMedia::GetMedia(static_cast<int>(kScreen)) == nullptr) {
        STREAM_LOG(ERROR, "GetDisplayInterface", kUnit, "DEVICE_SCREEN is null");
        return nullptr;
    }
    uint32_t displayDeviceId = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(SubjectMutex());
        displayDeviceId = records.empty() ? 0 : records.front().view.displayDeviceId;
    }
    if (displayDeviceId != 0) {
        Media *display = IMedia::GetMedia(static_cast<int>(kDisplay));
        if (display == nullptr) {
            STREAM_LOG(ERROR, "GetDisplayInterface", kUnit, "DEVICE_DISPLAY is null");
            return nullptr;
        }
        IMediaControl *control = display->GetControllerById(displayDeviceId);
        auto *displayInterface = control != nullptr ? static_cast<IDisplayControl *>(control->Interfaces()) : nullptr;
        if (displayInterface == nullptr) {
            STREAM_LOG(ERROR, "GetDisplayInterface", kUnit, "displayinterface is null");
        }
        return displayInterface;
    }
    PortInfo *port = IMediaDevice::GetPortOut(0);
    if (port == nullptr) {
        STREAM_LOG(ERROR, "GetDisplayInterface", kUnit, "info is null");
        return nullptr;
    }
    Media *media = IMedia::GetMedia(static_cast<int>(port->GetDeviceType()));
    if (media == nullptr) {
        STREAM_LOG(ERROR, "GetDisplayInterface", kUnit, "IMedia is null devType[%#x]", port->GetDeviceType());
        return nullptr;
    }
    std::vector<IMediaControl *> controls = media->GetControllerByDeviceId(port->GetDeviceId());
    if (controls.empty()) {
        STREAM_LOG(ERROR, "GetDisplayInterface", kUnit, "displayControl is empty devId[%#x] devType[%#x]",
                   port->GetDeviceId(), port->GetDeviceType());
        return nullptr;
    }
    auto *displayInterface =
        controls.front() != nullptr ? static_cast<IDisplayControl *>(controls.front()->Interfaces()) : nullptr;
    if (displayInterface == nullptr) {
        STREAM_LOG(ERROR, "GetDisplayInterface", kUnit, "displayinterface is null");
    }
    return displayInterface;
}

void LocalDisplayStream::AddDisplayParam(Parameters &params)
{
    DisplayRecord record{kNoParamId, DisplayViewParam()};
    params.CopyTo(record.view);
    if (MediaPlatformHasDevm()) {
        (void)EraseDisplayParam(record.view.surface);
    }
    std::lock_guard<std::recursive_mutex> guard(SubjectMutex());
    records.push_back(record);
}

int LocalDisplayStream::SetPreviewParam()
{
    IDisplayControl *display = GetDisplayInterface();
    if (display == nullptr) {
        STREAM_LOG(ERROR, "SetPreviewParam", kUnit, "get display interface failed, displayinterface is null");
        return -1;
    }
    std::lock_guard<std::recursive_mutex> views(SubjectMutex());
    {
        std::lock_guard<std::mutex> guard(PreviewLock());
        for (DisplayRecord &record : records) {
            if (!display->IsParamIdValid(record.paramId)) {
                record.paramId = display->RequestParamId();
            }
            MediaControl *output = OutputControl();
            if (output == nullptr) {
                STREAM_LOG(ERROR, "SetPreviewParam", kUnit, "Get output control failed!");
                return -1;
            }
            record.view.type = static_cast<uint32_t>(output->MediaType());
            record.view.id = output->GetControlId();
            record.view.priority = kPriority;
            ResizeDisplayParam(record.view.rect);
            (void)display->SetParam(record.paramId, record.view);
        }
    }
    displayApplied.store(true);
    return 0;
}

void LocalDisplayStream::ResizeDisplayParam(DisplayRect &rect)
{
    if (!MediaPlatformUseDisplayDevice()) {
        return;
    }
    Media *display = IMedia::GetMedia(static_cast<int>(kDisplay));
    if (display == nullptr) {
        STREAM_LOG(ERROR, "ResizeDisplayParam", kUnit, "DEVICE_DISPLAY is null");
        return;
    }
    PortInfo *out = IMediaDevice::GetPortOut(0);
    std::vector<IMediaControl *> controls =
        out != nullptr ? display->GetControllerByDeviceId(out->GetDeviceId()) : std::vector<IMediaControl *>{};
    if (controls.empty() || controls.front() == nullptr) {
        STREAM_LOG(ERROR, "ResizeDisplayParam", kUnit, "displayControl is null");
        return;
    }
    PortInfo *device = IMediaDevice::GetDeviceInfo(controls.front()->GetDeviceId());
    if (device == nullptr) {
        STREAM_LOG(ERROR, "ResizeDisplayParam", kUnit, "displayDevice is null");
        return;
    }
    const MediaResolution virt = device->GetVirtualFormat();
    const MediaResolution real = device->GetFormat().first;
    if ((virt.width != real.width && virt.width != 0) ||
        (virt.width == real.width && real.width != 0 && virt.height != real.height)) {
        const auto realWidth = static_cast<int32_t>(real.width);
        const auto virtualWidth = static_cast<int32_t>(virt.width);
        rect.x = rect.x * realWidth / virtualWidth;
        rect.y = rect.y * realWidth / virtualWidth;
        rect.w = rect.w * realWidth / virtualWidth;
        rect.h = rect.h * realWidth / virtualWidth;
        return;
    }
    STREAM_LOG(INFO, "ResizeDisplayParam", kUnit, "no need to update surfaceView, or virtual resolution is invalid");
}

int LocalDisplayStream::SetDisplayParam(Parameters &params)
{
    AddDisplayParam(params);
    return SetPreviewParam();
}

int LocalDisplayStream::StartPreview(Parameters &params)
{
    if (RunStatus() != RUNNING) {
        STREAM_LOG(ERROR, "StartPreview", kUnit, "Start preview failed stream[%#x] is not running", StreamId());
        return -1;
    }
    AddDisplayParam(params);
    IDisplayControl *display = GetDisplayInterface();
    if (display == nullptr) {
        STREAM_LOG(ERROR, "StartPreview", kUnit, "get display interface failed, displayinterface is null");
        return -1;
    }
    {
        std::lock_guard<std::recursive_mutex> views(SubjectMutex());
        const bool memc = motionFluency.load() != 0 && display->IsSupportMemc();
        for (DisplayRecord &record : records) {
            record.view.display = true;
            if (memc) {
                record.view.mode = DisplayViewParam::SHOW_MODE_MEMC;
            }
        }
    }
    if (SetPreviewParam() != 0) {
        STREAM_LOG(ERROR, "StartPreview", kUnit, "SetPreviewParam failed!");
        return -1;
    }
    int submitted = 0;
    {
        std::lock_guard<std::mutex> guard(PreviewLock());
        submitted = display->SubmitDisplay();
    }
    if (submitted != 0) {
        STREAM_LOG(ERROR, "StartPreview", kUnit, "DisplayPrimaryOutPort in start preview failed");
        return -1;
    }
    PreviewStatusNotify(true);
    return 0;
}

int LocalDisplayStream::StopPreview()
{
    std::unique_lock<std::recursive_mutex> views(SubjectMutex());
    if (records.empty()) {
        return 0;
    }
    views.unlock();
    IDisplayControl *display = GetDisplayInterface();
    if (display == nullptr) {
        STREAM_LOG(ERROR, "StopPreview", kUnit, "get display interface failed, displayinterface is null");
        return -1;
    }
    views.lock();
    int submitted = 0;
    {
        std::lock_guard<std::mutex> guard(PreviewLock());
        for (DisplayRecord &record : records) {
            record.view.display = false;
            if (display->SetParam(record.paramId, record.view) != 0) {
                STREAM_LOG(ERROR, "StopPreview", kUnit, "SetParam[%#x] failed!", record.paramId);
                return -1;
            }
        }
        submitted = display->SubmitDisplay();
        for (DisplayRecord &record : records) {
            display->FreeParamId(record.paramId);
        }
    }
    records.clear();
    views.unlock();
    if (submitted != 0) {
        STREAM_LOG(ERROR, "StopPreview", kUnit, "DisplayPrimaryOutPort in stop preview failed");
        return -1;
    }
    PreviewStatusNotify(false);
    STREAM_LOG(INFO, "StopPreview", kUnit, "stop preview succeed");
    return 0;
}

int LocalDisplayStream::EraseDisplayParam(unsigned long long surface)
{
    IDisplayControl *display = GetDisplayInterface();
    if (display == nullptr) {
        STREAM_LOG(ERROR, "EraseDisplayParam", kUnit, "get display interface failed, displayinterface is null");
        return -1;
    }
    std::lock_guard<std::recursive_mutex> views(SubjectMutex());
    for (auto it = records.begin(); it != records.end();) {
        if (it->view.surface == surface) {
            display->FreeParamId(it->paramId);
            it = records.erase(it);
        } else {
            ++it;
        }
    }
    return 0;
}

void LocalDisplayStream::RefreshDisplay()
{
    if (!displayApplied.load() || stream_frame::RunStatusOf(*this) != RUNNING) {
        return;
    }
    IDisplayControl *display = GetDisplayInterface();
    if (display == nullptr) {
        STREAM_LOG(ERROR, "RefreshDisplay", kUnit, "get display interface failed, displayinterface is null");
        return;
    }
    int submitted = 0;
    {
        std::lock_guard<std::mutex> guard(PreviewLock());
        submitted = display->SubmitDisplay();
    }
    if (submitted != 0) {
        STREAM_LOG(ERROR, "RefreshDisplay", kUnit, "SubmitDisplay failed.");
    } else {
        STREAM_LOG(ERROR, "RefreshDisplay", kUnit, "submit display success");
    }
}

void LocalDisplayStream::PreviewStatusNotify(bool on)
{
    stream_frame::TellObservers(*this, [this, on](StreamNotify &observer) { observer.PreviewStatus(*this, on); });
}

void LocalDisplayStream::UpdateMotionFluencyDisplayMode()
{
    IDisplayControl *display = GetDisplayInterface();
    if (display == nullptr) {
        STREAM_LOG(ERROR, "UpdateMotionFluencyDisplayMode", kUnit,
                   "get display interface failed, displayinterface is null");
        return;
    }
    if (!display->IsSupportMemc()) {
        MediaLogger::TracePrint(MediaLogger::INFO, "UpdateMotionFluencyDisplayMode", kUnit, __LINE__,
                                "current displayControl not support Memc. stream[%#x]", StreamId());
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> views(SubjectMutex());
        const uint32_t mode = motionFluency.load() != 0 ? static_cast<uint32_t>(DisplayViewParam::SHOW_MODE_MEMC) : 0u;
        for (DisplayRecord &record : records) {
            record.view.mode = mode;
        }
    }
    RefreshDisplay();
}

// ---- events of the source and of the configuration ----

void LocalDisplayStream::RecvUpdateSource(MediaControl &control, unsigned updateType)
{
    (void)SourceUpdate(control, updateType);
}

int LocalDisplayStream::SourceUpdate(MediaControl &control, unsigned updateType)
{
    RefreshDisplay();
    RefreshAudioPlay(control, updateType);
    MediaControl *first = GetInput();
    if (first == nullptr) {
        STREAM_LOG(ERROR, "SourceUpdate", kUnit, "source control is nullptr.");
        return -1;
    }
    if ((updateType & kSizeChanged) != 0 && first->ControlStatus() == 0) {
        STREAM_LOG(INFO, "SourceUpdate", kUnit, "restart stream[%#x].", StreamId());
        (void)first->OnCreate();
        return Start();
    }
    const State state = stream_frame::RunStatusOf(*this);
    STREAM_LOG(INFO, "SourceUpdate", kUnit, "SourceUpdate RunStatus=%d", static_cast<int>(state));
    if (state == READY) {
        RunStatusNotify(RUNNING);
    } else if (state == RUNNING) {
        ResolutionNotify(updateType);
    }
    return 0;
}

void LocalDisplayStream::RefreshAudioPlay(MediaControl &control, unsigned updateType)
{
    InvokeNote note(__FILE__, "RefreshAudioPlay", __LINE__, kNoteLimitMs);
    if ((updateType & kPlugged) == 0 || static_cast<uint32_t>(control.MediaType()) != kDeviceVideoSource) {
        return;
    }
    const uint32_t port = localPlayPort.load();
    if (port != kNoPort) {
        const uint32_t result = VyraAudioStreamDisconnect(port, 0);
        if (result != 0) {
            STREAM_LOG(ERROR, "RefreshAudioPlay", kUnit, "disconnect failed: %#x, sourceAudio[%#x]", result, port);
        } else {
            STREAM_LOG(INFO, "RefreshAudioPlay", kUnit, "disconnect success, sourceAudio[%#x]", port);
            localPlayPort.store(kNoPort);
        }
    }
    SetAudioLocalPlay(true);
}

void LocalDisplayStream::RecvFrashFrameRequest(MediaControl &)
{
    stream_frame::TellObservers(*this, [this](StreamNotify &observer) { observer.FrashFrameRequest(*this); });
}

void LocalDisplayStream::OnValueChange(std::string key, std::string)
{
    if (key == kViSourceState) {
        UpdateDisplayByCameraState();
    } else if (key == kMotionFluency) {
        motionFluency.store(MediaConfigGetIntValue(key));
        UpdateMotionFluencyDisplayMode();
    } else if (key == kMiniPc) {
        OnMinipcModeChange(MediaConfigGetIntValue(key));
    }
}

void LocalDisplayStream::OnMinipcModeChange(int value)
{
    MediaControl *source = SourceControl();
    if (source == nullptr || static_cast<uint32_t>(source->MediaType()) != kTypeC ||
        stream_frame::RunStatusOf(*this) != SUSPEND) {
        return;
    }
    SetAudioLocalPlay(value == 1);
    STREAM_LOG(INFO, "OnMinipcModeChange", kUnit, "miniPc mode changed, [%s] audio local play!",
               value == 1 ? "start" : "stop");
}

std::string LocalDisplayStream::PrintStream()
{
    return stream_frame::PrintBlock("Local Display Stream", "streamId: %#-13x streamType: %#-13x runStatus: %s\r\n",
                                    StreamId(), static_cast<unsigned>(StreamType()), RunStatusString().c_str());
}
