// Interfaces of media modules that the server calls but that are not part of this system. The
// server reaches them only through IMedia::GetMedia and Interfaces(); while a module is absent
// every call takes its logged failure path. Only test plug-ins implement them. The order of
// the operations is the modules' own and must not change.
#ifndef MEDIA_ABSENT_INTERFACES_H
#define MEDIA_ABSENT_INTERFACES_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media.h"
#include "media_parameters.h"

class MediaControl;

constexpr uint32_t kDevice3rdIn = 0x10d0000;
constexpr uint32_t kMediaChannelT120 = 0x3010000;
constexpr uint32_t kDeviceUvcOut = 0x1150000;

// The capture statistics record of an application input (filled by the module).
struct MediaChrCaptureStatistics;

// The application a third-party input shows.
struct ThirdInAppInfo {
    std::string packageName;
    std::string className;
    int32_t taskId;
};

// The interface of a DEVICE_3RD_IN control.
class ThirdInInterface {
public:
    virtual ~ThirdInInterface() = default;
    virtual ThirdInAppInfo GetAppInfo() = 0;
    virtual int GetChrStatistics(MediaChrCaptureStatistics &statistics) = 0;
    virtual void RecvThirdInPixelInfo(uint32_t port) = 0;
    virtual void RecvFrameRefreshRequest(uint32_t value) = 0;
    // A parameter set of the control's own kind, filled with InitMembers; owned by the caller.
    virtual std::unique_ptr<Parameters> CreateDeviceParam() = 0;
    virtual int ApplyDeviceParam(Parameters &params) = 0;
};

constexpr uint32_t kDeviceWhiteboard = 0x1070000;
constexpr uint32_t kDeviceAiOut = 0x1020000;
constexpr uint32_t kDeviceCamera = 0x1010000;
constexpr uint32_t kDeviceTransfer = 0x1140000;

// The interface of a whiteboard control.
class WhiteboardInterface {
public:
    virtual ~WhiteboardInterface() = default;
    virtual std::unique_ptr<Parameters> CreateDeviceParam() = 0;
    virtual int ApplyDeviceParam(Parameters &params) = 0;
};

// The interface of an AI output control.
class AiOutInterface {
public:
    virtual ~AiOutInterface() = default;
    virtual int SetAiQueue(uint32_t queueId) = 0;
    virtual int SetAiOutFrameRate(uint32_t frameRate) = 0;
};

// The interface of a DEVICE_TRANSFER control.
class TransferInterface {
public:
    virtual ~TransferInterface() = default;
    // 0 when queueId was written, else a failure code.
    virtual int GetQueueId(uint32_t &queueId) = 0;
};

// The interface of the UVC output device media.
class UvcOutInterface {
public:
    virtual ~UvcOutInterface() = default;
    virtual int ByomCtrl(uint32_t deviceId, int ctrlParam, uint32_t type) = 0;
    // Two state flags in the two lowest bytes.
    virtual uint32_t GetUvcState() = 0;
    // True when this server runs on the master processor.
    virtual bool IsMasterChip() = 0;
    virtual void Reserved() = 0;
    virtual void SetSlaveUvcInfo(const void *info, uint32_t length) = 0;
    virtual void SetMasterUvcInfo(const void *info, uint32_t length) = 0;
    virtual void SetCallStatus(int32_t status) = 0;
    virtual void OnAudioRestart() = 0;
    virtual void ResetStatus() = 0;
    virtual void ResetStatusAfterVideoStart() = 0;
    // Events of the USB host the device is attached to, as the video service reports them.
    virtual void UvcConnect(const void *data, uint32_t length) = 0;
    virtual void UvcDisconnect(const void *data, uint32_t length) = 0;
    virtual void UvcSetup(const void *data, uint32_t length) = 0;
    virtual void UvcStreamOn(const void *data, uint32_t length) = 0;
    virtual void UvcStreamOff(const void *data, uint32_t length) = 0;
    virtual void UvcData(const void *data, uint32_t length) = 0;
};

// The interface of the T.120 channel media.
class T120Interface {
public:
    virtual ~T120Interface() = default;
    virtual std::unique_ptr<Parameters> NewParams() = 0;
    virtual int GetParam(Parameters &params) = 0;
    // Connects the channel to the restarted collaboration service again; 0 on success.
    virtual int Reinitialize() = 0;
};

constexpr uint32_t kDeviceVideoSource = 0x10b0000;

// The interface of the source control of the video source device.
class VideoSourceControlInterface {
public:
    virtual ~VideoSourceControlInterface() = default;
    // 0 or a failure code.
    virtual int SetCaptureResolution(uint32_t width, uint32_t height) = 0;
    virtual MediaControl *GetCurrentSourceControl() = 0;
};

// What the video engine tells the layout engine when a display surface showed its first frame.
struct DisplayReadyInfo {
    bool isDec = false;  // the surface shows a decoder, else a video input
    uint32_t port = 0;
    uint32_t surfaceId = 0;
    std::string portName;
};

// The interface of the layout engine (media DEVICE_DISPLAY), which places the views of the
// streams on the screens.
constexpr uint32_t kDeviceLayout = 0x1060000;
class LayoutInterface {
public:
    virtual ~LayoutInterface() = default;
    virtual void RequestLayout(const std::string &layout, uint32_t &value) = 0;
    virtual void CancelLayout(uint32_t viewId) = 0;
    virtual void UpdateLayout(uint32_t viewId, const std::string &layout, int32_t mode) = 0;
    virtual bool CanSwitchScreen() = 0;
    virtual void SwitchScreen() = 0;
    virtual void ClonePrimaryScreen(bool clone) = 0;
    virtual int32_t HideView(uint32_t viewId, bool hidden) = 0;
    virtual void UpdateView(uint32_t viewId, const std::string &request) = 0;
    virtual void ReturnHomeView() = 0;
    virtual int32_t ReturnApplicationView(const std::string &packageName, const std::string &className,
                                          int32_t taskId) = 0;
    virtual int32_t AttachContent2Layout(uint32_t streamId, uint32_t viewType, uint32_t scaleMode,
                                         uint8_t isSelectScreen, uint32_t screenId, int32_t offsetX,
                                         int32_t offsetY, int32_t factorX, int32_t factorY) = 0;
    virtual void ReplaceStream(uint32_t streamId, uint32_t replacingId) = 0;
    virtual void ClearAttribute(uint32_t streamId, uint32_t viewType) = 0;
    virtual std::string GetScreenInfo() = 0;
    virtual void MaximizeView(uint32_t viewId) = 0;
    virtual void SwitchPipView(uint32_t viewId) = 0;
    virtual void SetSurfaceViewInfo(const std::string &info) = 0;
    virtual void ActivityStatus(const std::string &status) = 0;
    virtual std::string GetAvailableInfo() = 0;
    virtual std::string GetTripleScreenAvailableInfo(uint32_t boxType) = 0;
    virtual void SetCallStatus(int32_t status) = 0;
    virtual void SetLayoutPolicy(int32_t policy) = 0;
    virtual void LowPowerSleep() = 0;
    virtual void ContentTimerTimeout(uint32_t type, uint32_t contentId, uint32_t viewId, uint32_t value) = 0;
    virtual bool RequestPermission(int32_t kind) = 0;
    virtual bool IsPermissionNeeded(uint32_t viewId, const std::string &layout) = 0;
    virtual void OnVideoServiceStart() = 0;
    virtual void OnVideoServiceExit() = 0;
    virtual std::string GetLayoutDebugInfo() = 0;
    virtual int32_t FreezeShareAppLayout(const std::string &packageName, const std::string &className,
                                         bool freeze) = 0;
    virtual int32_t OpenApplication(const std::string &packageName, const std::string &className) = 0;
    // The video engine's display reports: a surface lost its link, or showed its first frame.
    virtual void RecvDisplayDestroyLink(uint32_t surfaceId, uint32_t port) = 0;
    virtual void RecvDisplayFirstFrame(const DisplayReadyInfo &info) = 0;
};

// What the UVC output device tells its observers of kind 3; it raises these operations by
// position. Only the request of a device in bring-your-own-meeting mode carries meaning here.
class UvacManagerNotify : public MediaNotify {
public:
    static constexpr uint32_t kUvacKind = 3;

    ~UvacManagerNotify() override = default;
    virtual void OnUvacStateChange(uint32_t) {}
    virtual void OnUvacFormatChange(uint32_t) {}
    virtual void OnUvacStreamChange(uint32_t, uint32_t) {}
    virtual void UvacByomEventNotify(uint32_t deviceId, uint32_t type, uint8_t data) = 0;
    virtual void OnUvacControlChange(uint32_t, uint32_t) {}
};

class PortInfo;

// The interface of the video source device media (the main video source).
class VideoSourceInterface {
public:
    virtual ~VideoSourceInterface() = default;
    // The port of the current main video source, or null.
    virtual PortInfo *GetCurSourceInfo() = 0;
    // 0 on success.
    virtual int OnLogicLinkStateChange(int state) = 0;
    virtual int VideoSourceUpdate(uint32_t deviceId) = 0;
};

constexpr uint32_t kDeviceMutexGroup = 0x1160000;

// The interface of the mutex-group device media: ports that share one physical input form a
// group, and an occupation of one member holds for all of them.
class MutexGroupInterface {
public:
    virtual ~MutexGroupInterface() = default;
    virtual void RecvThirdPartyUsage(uint32_t port, bool inUse) = 0;
    // The members of the group, the asking port included; owned by their device media.
    virtual std::vector<PortInfo *> GetMutexPortList(uint32_t groupId) = 0;
    // The member the group shows now; null when none (a module that does not say shows none).
    virtual PortInfo *GetShowingPort(uint32_t /* groupId */) { return nullptr; }
};

// ---- The presentation source, wallpaper and camera-control media, as the
// server's device services and device commands call them.
constexpr uint32_t kDevicePresentationSource = 0x10c0000;
constexpr uint32_t kDeviceWallpaper = 0x1100000;
constexpr uint32_t kDeviceCameraCtrl = 0x1850000;

// The interface of the presentation (auxiliary) source media; no result is read.
class PresentationSourceInterface {
public:
    virtual ~PresentationSourceInterface() = default;
    virtual void UpdatePresentationSource(uint32_t deviceId) = 0;
    virtual void AuxSourceDelayNotify(uint32_t fromDevice, uint32_t toDevice) = 0;
    // 0 not in a conference, 1 in a conference, 2 in a third-party conference.
    virtual void SetCallStatus(int32_t status) = 0;
    // The ports that serve as presentation sources; owned by their device media (a module that
    // does not say has none).
    virtual std::vector<PortInfo *> GetPresentationSourcePorts() { return {}; }
};

// The two pictures of the wallpaper.
struct WallpaperInfo {
    std::string leftFileName;
    std::string rightFileName;
};

// The interface of the wallpaper media.
class WallpaperInterface {
public:
    virtual ~WallpaperInterface() = default;
    // 0 on success.
    virtual int SetWallpaperInfo(const WallpaperInfo &info) = 0;
    virtual void RecvWallpaperDecodeOk(uint32_t value) = 0;
};

// The camera capability record the camera control fills (1788 bytes, see the server's
// capability answer); the server copies it field by field.
struct CameraCapabilityRecord {
    uint8_t bytes[1788];
};

// The pan-tilt-zoom value of a camera: four words and one 64-bit value, packed.
struct CameraPtzValue {
    uint8_t bytes[24];
};

// The interface of the camera-control media.
class CameraCtrlInterface {
public:
    virtual ~CameraCtrlInterface() = default;
    virtual int GetCameraCapability(uint32_t deviceId, CameraCapabilityRecord &record) = 0;
    virtual int SetPrivacyCoverState(bool covered) = 0;
    virtual int SetCamPTZ(uint32_t deviceId, uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3, uint64_t v) = 0;
    virtual int GetCamPTZ(uint32_t deviceId, CameraPtzValue &value) = 0;
    // A parameter set of the camera's own kind, owned by the caller; InitMembers takes the
    // command's JSON text.
    virtual std::unique_ptr<Parameters> CreateCameraCtrlParam() = 0;
    virtual int SetCameraCtrlParam(uint32_t deviceId, Parameters &params) = 0;
    virtual int SetCameraMirror(uint32_t devType, uint32_t deviceId, bool isMirror) = 0;
    virtual int StartRealTimeCalibrate(uint32_t deviceId, int32_t position) = 0;
    virtual int StopRealTimeCalibrate(uint32_t deviceId) = 0;
};
constexpr uint32_t kDeviceMirrorSource = 0x1840000;

// The interface of the mirror-source input media: the video source the master chip chose.
class MirrorSourceInterface {
public:
    virtual ~MirrorSourceInterface() = default;
    virtual void UpdateVideoSource(uint32_t deviceId) = 0;
};
// ---- end of the device services' interfaces.

// The buffer-queue query a device control inside a stream may offer (its Interfaces()).
class BufferQueueInterface {
public:
    virtual ~BufferQueueInterface() = default;
    // 0 when queue was written, else a failure code.
    virtual int GetBufferQueue(int32_t &queue) = 0;
};

#endif
