#include "video_capture.h"

#include <cinttypes>
#include <cstdio>
#include <mutex>

#include "capture_overlay.h"
#include "media_device.h"
#include "media_invoke_note.h"
#include "media_logger.h"
#include "video_capture_notify.h"
#include "virtual_image_interface.h"

namespace {

const char *const kFile = "VideoCapture";
constexpr uint32_t kNoteLimitMs = 2000;
constexpr uint32_t kNoQueue = 0xFFFFFFFFu;

// Port configuration items a capture applies to its input.
constexpr PortInfo::ConfigType kAdaptModeConfig = static_cast<PortInfo::ConfigType>(1);
constexpr PortInfo::ConfigType kMirrorConfig = static_cast<PortInfo::ConfigType>(3);

// Input port types and states that decide where the size comes from.
constexpr uint32_t kPortTypeTypeC = 4;
constexpr int32_t kPortPlugged = 1;
constexpr int32_t kPortNoSignal = 3;
constexpr uint32_t kTypeCFallbackWidth = 3840;
constexpr uint32_t kTypeCFallbackHeight = 2160;

constexpr uint32_t kSnapshotPicture = 0;
constexpr uint32_t kSnapshotFull = 3;
constexpr uint32_t kFormattedSnapshotMode = 2;

#define CAPTURE_LOG(level, function, ...) \
    MediaLogger::LogPrint(MediaLogger::level, function, kFile, __LINE__, __VA_ARGS__)

uint32_t ColorSpaceOf(const VyraVideoInPortInfo &record)
{
    for (uint32_t i = 0; i < 4; ++i) {
        if (record.colorSpaceFlags[i] != 0) {
            return i;
        }
    }
    return 4;
}

} // namespace

VideoCapture::VideoCapture(IMedia &media, unsigned port) : MediaControl(media, kStreamSlots), capturePort(port)
{
    InitPixelWidthAndHeight();
    capture_overlay::ClearFrozen(capturePort);
}

void *VideoCapture::Interfaces()
{
    return static_cast<IVideoCapture *>(this);
}

IMedia *VideoCapture::DeviceMedia(const char *function)
{
    IMedia *media = ControlledMedia();
    if (media == nullptr) {
        CAPTURE_LOG(ERROR, function, "get mannger failed.");
        return nullptr;
    }
    if (((static_cast<uint32_t>(media->Type()) >> 24) & 0xFu) != 1u) {
        CAPTURE_LOG(ERROR, function, "get mannger type err.");
        return nullptr;
    }
    return media;
}

bool VideoCapture::ReadInputRecords(const char *function, std::vector<VyraVideoInPortInfo> &records, uint32_t &count)
{
    count = 0;
    if (VyraVideoGetViCount(&count) != 0 || count > kMaxInputs) {
        CAPTURE_LOG(ERROR, function, "get vi count failed.");
        return false;
    }
    // Allocated, not on the caller's stack: the records take more than 100 KiB.
    records.assign(kMaxInputs, VyraVideoInPortInfo{});
    if (VyraVideoGetViPort(records.data(), count) != 0) {
        CAPTURE_LOG(ERROR, function, "get viprotInfo failed.");
        return false;
    }
    return true;
}

void VideoCapture::InitPixelWidthAndHeight()
{
    width = 0;
    height = 0;
    IMedia *media = DeviceMedia("InitPixelWidthAndHeight");
    if (media == nullptr) {
        return;
    }
    if (static_cast<uint32_t>(media->Type()) == DEVICE_WIRLESS_IN) {
        PortInfo *port = IMediaDevice::GetPortIn(capturePort);
        if (port == nullptr) {
            CAPTURE_LOG(ERROR, "InitPixelByMediaDevice", "get port info error, port %u", capturePort);
            return;
        }
        width = port->GetFormat().first.width;
        height = port->GetFormat().first.height;
        return;
    }
    InitPixelByVideoDevice();
}

void VideoCapture::InitPixelByVideoDevice()
{
    std::vector<VyraVideoInPortInfo> records;
    uint32_t count = 0;
    if (!ReadInputRecords("InitPixelByVideoDevice", records, count)) {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const VyraVideoInPortInfo &r = records[i];
        if (r.videoPort != capturePort) {
            continue;
        }
        if (r.portStatus == kPortPlugged || r.portType == 7 || r.portType == 8) {
            width = r.width;
            height = r.height;
        }
        if (r.portType == kPortTypeTypeC && r.portStatus == kPortPlugged && (r.width == 0 || r.height == 0)) {
            width = kTypeCFallbackWidth;
            height = kTypeCFallbackHeight;
            CAPTURE_LOG(ERROR, "InitPixelByVideoDevice", "get typec viprotInfo failed.");
            sizeFromFallback = true;
        }
    }
}

int VideoCapture::OnCreate()
{
    InvokeNote note(kFile, "OnCreate", __LINE__, kNoteLimitMs);
    int ret = VyraVideoViOpen(capturePort, &captureId);
    if (ret == 0) {
        CAPTURE_LOG(INFO, "OnCreate", "open vi %u", capturePort);
        SetStatus(CONTROL_CREATED);
    } else {
        CAPTURE_LOG(ERROR, "OnCreate", "VyraVideoViOpen[%u][%u] failed. ret:0x%x.", capturePort, captureId,
                    static_cast<unsigned>(ret));
    }
    return 0;
}

bool VideoCapture::ApplyPortConfig(VyraVideoInPortParam &param)
{
    PortInfo *port = IMediaDevice::GetDeviceInfo(GetDeviceId());
    if (port == nullptr) {
        return false;
    }
    param.adaptMode = static_cast<uint32_t>(port->GetConfigValueKey(kAdaptModeConfig).value);
    param.mirror = port->GetConfigValueKey(kMirrorConfig).value != 0 ? 1 : 0;
    return true;
}

int VideoCapture::OnStart(MediaStream *)
{
    InvokeNote note(kFile, "OnStart", __LINE__, kNoteLimitMs);
    if (VyraVideoViGetParam(captureId, &viParam) != 0) {
        CAPTURE_LOG(ERROR, "OnStart", "vi[%u] get param error", captureId);
        return -1;
    }
    (void)ApplyPortConfig(viParam);
    if (VyraVideoViSetParam(captureId, &viParam) != 0) {
        CAPTURE_LOG(ERROR, "OnStart", "vi[%u] VyraVideoViSetParam error", captureId);
        return -1;
    }
    if (VyraVideoViStart(captureId) != 0) {
        CAPTURE_LOG(ERROR, "OnStart", "vi[%u] VyraVideoViStart error", captureId);
        return -1;
    }
    InitPixelWidthAndHeight();
    SetStatus(CONTROL_RUNNING);
    return 0;
}

int VideoCapture::OtherUsersOfInput(bool runningOnly)
{
    IMedia *media = ControlledMedia();
    if (media == nullptr) {
        return 0;
    }
    // This control itself is not counted: the object model may have taken it out of the
    // media's list already when it is being closed.
    int users = 0;
    for (IMediaControl *control : media->GetController()) {
        // A media's list may hold controls of other kinds: only captures count, and the
        // pictures of the virtual image device through the captures they wrap.
        auto *capture = dynamic_cast<IVideoCapture *>(control);
        if (auto *image = dynamic_cast<IVirtualImage *>(control)) {
            capture = dynamic_cast<IVideoCapture *>(image->GetSource());
        }
        if (capture == nullptr || capture == this || capture->GetCaptureId() != captureId) {
            continue;
        }
        if (runningOnly && control->ControlStatus() != CONTROL_RUNNING) {
            continue;
        }
        ++users;
    }
    return users;
}

int VideoCapture::OnStop(MediaStream *)
{
    InvokeNote note(kFile, "OnStop", __LINE__, kNoteLimitMs);
    if (ControlStatus() != CONTROL_RUNNING) {
        CAPTURE_LOG(ERROR, "OnStop", "VyraVideoViStop has been stop");
        return 0;
    }
    if (OtherUsersOfInput(true) != 0) {
        return 0;
    }
    if (overlayChannelId != 0) {
        (void)EnableOverlayQueue(overlayChannelId, false);
    }
    if (VyraVideoViStop(captureId) == 0) {
        SetStatus(CONTROL_STOPPED);
    } else {
        CAPTURE_LOG(ERROR, "OnStop", "VyraVideoViStop error");
    }
    return 0;
}

void VideoCapture::OnDestroy()
{
    InvokeNote note(kFile, "OnDestroy", __LINE__, kNoteLimitMs);
    if (OtherUsersOfInput(false) != 0) {
        SetStatus(CONTROL_IDLE);
        return;
    }
    if (overlayChannelId != 0) {
        (void)DestoryOverlayQueue(overlayChannelId);
    }
    if (VyraVideoViClose(captureId) != 0) {
        CAPTURE_LOG(ERROR, "OnDestroy", "close vi err.");
        return;
    }
    CAPTURE_LOG(INFO, "OnDestroy", "close vi[%u]", captureId);
    capture_overlay::ClearFrozen(capturePort);
    captureId = kNoCapture;
    SetStatus(CONTROL_IDLE);
}

void VideoCapture::SetParam(Parameters &) {}

int VideoCapture::CreateQueue(unsigned &queueId)
{
    InvokeNote note(kFile, "CreateQueue", __LINE__, kNoteLimitMs);
    CAPTURE_LOG(INFO, "CreateQueue", "[Video]VyraVideoViGetQueHandle begin.");
    uint32_t handle = queueId;
    if (VyraVideoViGetQueHandle(captureId, &handle) != 0) {
        CAPTURE_LOG(ERROR, "CreateQueue", "vi create Q failed.");
        return -1;
    }
    queueId = handle;
    CAPTURE_LOG(INFO, "CreateQueue", "vi create Q %u success.", queueId);
    return 0;
}

void VideoCapture::DestoryQueue(unsigned) {}

void VideoCapture::ActivateQueue(unsigned, bool) {}

void VideoCapture::ConnectQueue(std::vector<unsigned> &queues, MediaControl &peer)
{
    if (static_cast<uint32_t>(peer.MediaType()) == DEVICE_WB && !queues.empty()) {
        connectedQueueId = static_cast<int32_t>(queues.front());
    }
}

std::string VideoCapture::Print()
{
    IMedia *media = ControlledMedia();
    unsigned type = media != nullptr ? static_cast<unsigned>(media->Type()) : 0u;
    char line[128];
    int n = std::snprintf(line, sizeof line, "type: %#-13x capturePort: %#-13x captureId: %#-13x runStatus: %s\r\n", type,
                          capturePort, captureId, ControlStatus() == CONTROL_RUNNING ? "Start" : "Stop");
    if (n < 0 || static_cast<size_t>(n) >= sizeof line) {
        return "get Video Capture Param failed!";
    }
    return std::string("Video Capture :\r\n") + line;
}

int VideoCapture::QueryPixelInfo(VideoCapturePixelInfo &out)
{
    IMedia *media = DeviceMedia("QueryPixelInfo");
    if (media == nullptr) {
        return -1;
    }
    if (static_cast<uint32_t>(media->Type()) == DEVICE_WALLPAPER) {
        return QueryPixelByVideoDevice(out);
    }
    return QueryPixelByMediaDevice(out);
}

int VideoCapture::QueryPixelByVideoDevice(VideoCapturePixelInfo &out)
{
    std::vector<VyraVideoInPortInfo> records;
    uint32_t count = 0;
    if (!ReadInputRecords("QueryPixelByVideoDevice", records, count)) {
        return -1;
    }
    bool ops = static_cast<uint32_t>(MediaType()) == DEVICE_OPS_IN;
    for (uint32_t i = 0; i < count; ++i) {
        const VyraVideoInPortInfo &r = records[i];
        if (r.videoPort != capturePort) {
            continue;
        }
        if (r.portStatus == kPortPlugged) {
            out.width = r.width;
            out.height = r.height;
            out.frameRate = r.frameRate;
            out.plugState = 1;
            out.colorSpace = ColorSpaceOf(r);
            return 0;
        }
        if (r.portStatus == kPortNoSignal && ops) {
            out.plugState = static_cast<uint32_t>(kPortNoSignal);
            return -1;
        }
    }
    return -1;
}

int VideoCapture::QueryPixelByMediaDevice(VideoCapturePixelInfo &out)
{
    PortInfo *port = IMediaDevice::GetPortIn(capturePort);
    if (port == nullptr) {
        CAPTURE_LOG(ERROR, "QueryPixelByMediaDevice", "get port info error, port %u", capturePort);
        return -1;
    }
    int32_t link = port->GetLinkState();
    if (link != kPortPlugged && link != kPortNoSignal) {
        MediaLogger::TracePrint(MediaLogger::ERROR, "QueryPixelByMediaDevice", kFile, __LINE__, "bad connect state %d",
                                static_cast<int>(link));
        return -1;
    }
    out.width = port->GetFormat().first.width;
    out.height = port->GetFormat().first.height;
    out.frameRate = port->GetFormat().second;
    out.colorSpace = static_cast<uint32_t>(port->GetColorSpace());
    out.plugState = static_cast<uint32_t>(link);
    return 0;
}

void VideoCapture::CheckAndSavePlugInfo(const VideoCapturePixelInfo &info, unsigned &updateType)
{
    CAPTURE_LOG(INFO, "CheckAndSavePlugInfo", "viPlug:%u, info.plug:%u.", plugState, info.plugState);
    if (plugState != info.plugState) {
        if ((plugState == 0 || plugState == static_cast<uint32_t>(kPortNoSignal)) && info.plugState == 1) {
            updateType |= VideoCaptureNotify::kOpsPlugged;
        }
        plugState = info.plugState;
    }
    CAPTURE_LOG(INFO, "CheckAndSavePlugInfo", "updateType:%u.", updateType);
}

void VideoCapture::OnUpdateSource()
{
    InvokeNote note(kFile, "OnUpdateSource", __LINE__, kNoteLimitMs);
    VideoCapturePixelInfo info{};
    bool ops = static_cast<uint32_t>(MediaType()) == DEVICE_OPS_IN;
    unsigned updateType = 0;
    if (QueryPixelInfo(info) != 0) {
        if (ops) {
            CheckAndSavePlugInfo(info, updateType);
        }
        return;
    }
    if (info.width != width || info.height != height || sizeFromFallback) {
        width = info.width;
        height = info.height;
        sizeFromFallback = false;
        updateType |= VideoCaptureNotify::kSizeChanged;
    }
    if (info.frameRate != frameRate) {
        frameRate = info.frameRate;
        updateType |= VideoCaptureNotify::kFrameRateChanged;
    }
    if (info.colorSpace != colorSpace) {
        colorSpace = info.colorSpace;
        updateType |= VideoCaptureNotify::kColorSpaceChanged;
    }
    CAPTURE_LOG(INFO, "OnUpdateSource", "recv PixelInfo: W[%u] H[%u] FR[%u] ColorSpace[%u], updateType:%u", info.width,
                info.height, info.frameRate, info.colorSpace, updateType);
    if (ops) {
        CheckAndSavePlugInfo(info, updateType);
    }
    if (info.frameRate == 0 || info.width == 0 || info.height == 0) {
        CAPTURE_LOG(INFO, "OnUpdateSource", "recv PixelInfo is invalid.");
        return;
    }
    if (updateType == 0) {
        CAPTURE_LOG(INFO, "OnUpdateSource", "recv PixelInfo is not changed.");
        return;
    }
    if ((updateType & (VideoCaptureNotify::kSizeChanged | VideoCaptureNotify::kFrameRateChanged)) != 0) {
        // Written back unchanged so that the engine takes up the new source format.
        VyraVideoInPortParam param{};
        (void)VyraVideoViGetParam(captureId, &param);
        (void)VyraVideoViSetParam(captureId, &param);
        CAPTURE_LOG(INFO, "OnUpdateSource", "SetViParam success updateType:%d.", static_cast<int>(updateType));
    }
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    std::vector<Observer<IMediaControl> *> observers;
    {
        std::lock_guard<std::recursive_mutex> subjectGuard(SubjectMutex());
        observers = GetObservers();
    }
    for (Observer<IMediaControl> *observer : observers) {
        auto *notify = dynamic_cast<VideoCaptureNotify *>(observer);
        if (notify != nullptr) {
            notify->RecvUpdateSource(*this, updateType);
        }
    }
}

int VideoCapture::SetColorSpace(uint32_t value)
{
    colorSpace = value;
    return 0;
}

uint32_t VideoCapture::GetColorSpace()
{
    InvokeNote note(kFile, "GetColorSpace", __LINE__, kNoteLimitMs);
    VideoCapturePixelInfo info{};
    if (QueryPixelInfo(info) == 0) {
        colorSpace = info.colorSpace;
    }
    return colorSpace;
}

int VideoCapture::SelectViPort(uint32_t)
{
    InvokeNote note(kFile, "SelectViPort", __LINE__, kNoteLimitMs);
    CAPTURE_LOG(INFO, "SelectViPort", "[Video]VyraVideoViOpen begin.");
    int ret = VyraVideoViOpen(capturePort, &captureId);
    if (ret != 0) {
        CAPTURE_LOG(ERROR, "SelectViPort", "VyraVideoViOpen failed. ret:0x%x.", static_cast<unsigned>(ret));
        return -1;
    }
    CAPTURE_LOG(INFO, "SelectViPort", "[Video]VyraVideoViOpen end.");
    return 0;
}

int VideoCapture::SendSnapshot(uint32_t kind, uint32_t queue, uint32_t mode, const SnapshotFormat *format)
{
    VyraVideoSnapshotParam request{};
    request.inputId = captureId;
    request.captureType = kind;
    if (format != nullptr) {
        request.format = format->format;
        request.width = format->width;
        request.height = format->height;
    }
    return VyraVideoGetSnapshot(&request, mode, queue);
}

int VideoCapture::Snapshot(uint32_t queue, uint32_t mode)
{
    InvokeNote note(kFile, "Snapshot", __LINE__, kNoteLimitMs);
    uint32_t target = queue == kNoQueue ? static_cast<uint32_t>(connectedQueueId) : queue;
    if (target == kNoQueue) {
        CAPTURE_LOG(ERROR, "Snapshot", "Not found queueId");
        return -1;
    }
    CAPTURE_LOG(INFO, "Snapshot", "[Video]VyraVideoGetSnapshot begin.");
    if (SendSnapshot(kSnapshotPicture, target, mode, nullptr) != 0) {
        CAPTURE_LOG(ERROR, "Snapshot", "VyraVideoGetSnapshot error");
        return -1;
    }
    CAPTURE_LOG(INFO, "Snapshot", "[Video]VyraVideoGetSnapshot[%d].", static_cast<int>(captureId));
    snapshotQueueId = static_cast<int32_t>(queue);
    return 0;
}

int VideoCapture::FullSnapshot(uint32_t queue, uint32_t mode)
{
    InvokeNote note(kFile, "FullSnapshot", __LINE__, kNoteLimitMs);
    uint32_t target = queue == kNoQueue ? static_cast<uint32_t>(connectedQueueId) : queue;
    if (target == kNoQueue) {
        CAPTURE_LOG(ERROR, "FullSnapshot", "Not found queueId");
        return -1;
    }
    CAPTURE_LOG(INFO, "FullSnapshot", "[Video]VyraVideoGetSnapshot begin.");
    if (SendSnapshot(kSnapshotFull, target, mode, nullptr) != 0) {
        CAPTURE_LOG(ERROR, "FullSnapshot", "VyraVideoGetSnapshot error");
        return -1;
    }
    CAPTURE_LOG(INFO, "FullSnapshot", "[Video]VyraVideoGetSnapshot[%d].", static_cast<int>(captureId));
    return 0;
}

int VideoCapture::Snapshot(uint32_t queue, const SnapshotFormat &format)
{
    InvokeNote note(kFile, "Snapshot", __LINE__, kNoteLimitMs);
    if (queue == kNoQueue) {
        CAPTURE_LOG(ERROR, "Snapshot", "Not found  queueId");
        return -1;
    }
    int ret = SendSnapshot(kSnapshotPicture, queue, kFormattedSnapshotMode, &format);
    if (ret != 0) {
        CAPTURE_LOG(ERROR, "Snapshot", "VyraVideoGetSnapshot error ret:%d", ret);
        return -1;
    }
    CAPTURE_LOG(INFO, "Snapshot", "VyraVideoGetSnapshot[%u]", captureId);
    return 0;
}

void VideoCapture::UpdateParamWithConfig()
{
    InvokeNote note(kFile, "UpdateParamWithConfig", __LINE__, kNoteLimitMs);
    if (IMediaDevice::GetDeviceInfo(GetDeviceId()) == nullptr) {
        return;
    }
    VyraVideoInPortParam param{};
    if (VyraVideoViGetParam(captureId, &param) != 0) {
        CAPTURE_LOG(ERROR, "UpdateParamWithConfig", "ViGetParam fail! inEngNo [%u]", captureId);
        return;
    }
    (void)ApplyPortConfig(param);
    if (VyraVideoViSetParam(captureId, &param) != 0) {
        CAPTURE_LOG(ERROR, "UpdateParamWithConfig", "ViSetParam fail! inEngNo [%u]", captureId);
        return;
    }
    CAPTURE_LOG(INFO, "UpdateParamWithConfig", "ViSetParam success! inEngNo [%u]", captureId);
}

int VideoCapture::SetCameraQueueid(uint32_t queueId)
{
    InvokeNote note(kFile, "SetCameraQueueid", __LINE__, kNoteLimitMs);
    int ret = VyraVideoSetViFaceQueHandle(captureId, queueId);
    if (ret != 0) {
        CAPTURE_LOG(ERROR, "SetCameraQueueid", "VyraVideoSetViFaceQueHandle fail ret %d.", ret);
        return -1;
    }
    return 0;
}

int VideoCapture::SetAnnotStatus(uint32_t status, bool on)
{
    CAPTURE_LOG(INFO, "SetAnnotStatus", "SetAnnotStatus captureId %d, dir %d, enable %d", static_cast<int>(captureId),
                static_cast<int>(status), on ? 1 : 0);
    if (!on && snapshotQueueId != -1) {
        (void)VyraVideoBuffDestroyQueue(static_cast<uint32_t>(snapshotQueueId));
        snapshotQueueId = -1;
    }
    int ret = VyraVideoSetAnnotationStatus(static_cast<uint16_t>(captureId), status, on ? 1 : 0);
    if (ret != 0) {
        CAPTURE_LOG(ERROR, "SetAnnotStatus", "VyraVideoSetAnnotationStatus failed, [%d]", ret);
        return -1;
    }
    return 0;
}

int VideoCapture::SetAdaptMode(uint32_t mode)
{
    PortInfo *port = IMediaDevice::GetDeviceInfo(GetDeviceId());
    if (port == nullptr) {
        CAPTURE_LOG(ERROR, "SetAdaptMode", "no such device %#x", GetDeviceId());
        return -1;
    }
    // Kept with the port so that the next start applies it too.
    port->SetConfigValue(kAdaptModeConfig, static_cast<int>(mode));
    VyraVideoInPortParam param{};
    if (VyraVideoViGetParam(captureId, &param) != 0) {
        CAPTURE_LOG(ERROR, "SetAdaptMode", "setadapt mode vi[%u] get param error", captureId);
        return -1;
    }
    param.adaptMode = mode;
    if (VyraVideoViSetParam(captureId, &param) != 0) {
        CAPTURE_LOG(ERROR, "SetAdaptMode", "setadapt mode[%u] failed", mode);
        return -1;
    }
    return 0;
}

int VideoCapture::SetCaptureResolution(uint32_t w, uint32_t h)
{
    VyraVideoInPortParam param{};
    if (VyraVideoViGetParam(captureId, &param) != 0) {
        CAPTURE_LOG(ERROR, "SetCaptureResolution", "vi[%u] get param error", captureId);
        return -1;
    }
    param.width = w;
    param.height = h;
    if (VyraVideoViSetParam(captureId, &param) != 0) {
        CAPTURE_LOG(ERROR, "SetCaptureResolution", "vi[%u] VyraVideoViSetParam error", captureId);
        return -1;
    }
    CAPTURE_LOG(INFO, "SetCaptureResolution", "SetCaptureResolution succ, width[%d] height[%d] captureId[%d]",
                static_cast<int>(w), static_cast<int>(h), static_cast<int>(captureId));
    return 0;
}

void VideoCapture::UpdateChrStatistics(const VyraVideoViChrStatistics &in, VideoCaptureChrStatistics &out)
{
    out.capWidth = in.capWidth;
    out.capHeight = in.capHeight;
    out.capFrameRate = in.capFrameRate;
    out.outWidth = in.outWidth;
    out.outHeight = in.outHeight;
    out.outCapFrames = in.outFrames;
    out.capOvertimeCnt = in.capOvertimeCount;
    MediaLogger::TracePrint(MediaLogger::INFO, "UpdateChrStatistics", kFile, __LINE__,
                            "video capture param: capWidth %u, capHeight %u, capFrameRate %u, outWidth %u,        "
                            "outHeight %u, outCapFrames %" PRIu64 ", capOvertimeCnt %" PRIu64,
                            out.capWidth, out.capHeight, out.capFrameRate, out.outWidth, out.outHeight,
                            out.outCapFrames, out.capOvertimeCnt);
}

int VideoCapture::GetChrStatistics(VideoCaptureChrStatistics &statistics)
{
    InvokeNote note(kFile, "GetChrStatistics", __LINE__, kNoteLimitMs);
    VyraVideoViChrStatistics record{};
    int ret = VyraVideViGetChrStatistics(captureId, &record);
    if (ret != 0) {
        CAPTURE_LOG(ERROR, "GetChrStatistics", "VyraVideViGetChrStatistics fail ret %d.", ret);
        return -1;
    }
    UpdateChrStatistics(record, statistics);
    return 0;
}

int VideoCapture::CreateOverlayQueue(unsigned &queue, unsigned &channelId, unsigned overlayType)
{
    return capture_overlay::CreateOverlayQueue(captureId, capturePort, overlayChannelId, queue, channelId, overlayType);
}

int VideoCapture::SetOverlayVirtualBackgroundParam(unsigned channelId, const char *path)
{
    return capture_overlay::SetOverlayVirtualBackgroundParam(channelId, path);
}

int VideoCapture::SetOverlayWatermarkParam(unsigned channelId, const char *path)
{
    return capture_overlay::SetOverlayWatermarkParam(channelId, path);
}

int VideoCapture::SetOverlaySiteNameParam(unsigned channelId, const char *name, bool isTimeStamp)
{
    return capture_overlay::SetOverlaySiteNameParam(channelId, name, isTimeStamp);
}

int VideoCapture::SetOverlayBannerParam(unsigned channelId, const MediaJson &json)
{
    return capture_overlay::SetOverlayBannerParam(channelId, json);
}

int VideoCapture::DestoryOverlayQueue(unsigned channelId)
{
    return capture_overlay::DestoryOverlayQueue(capturePort, overlayChannelId, channelId);
}

int VideoCapture::EnableOverlayQueue(unsigned channelId, bool enable)
{
    return capture_overlay::EnableOverlayQueue(capturePort, channelId, enable);
}

void VideoCapture::FreezeOverlayQueue(bool freeze)
{
    capture_overlay::FreezeOverlayQueue(capturePort, freeze);
}
