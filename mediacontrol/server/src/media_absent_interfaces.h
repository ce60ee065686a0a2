// Interfaces of media modules that the server calls but that are not part of this system. The
// server reaches them only through IMedia::GetMedia and Interfaces(); while a module is absent
// every call takes its logged failure path. Only test plug-ins implement them. The order of
// the operations is the modules' own and must not change.
#ifndef MEDIA_ABSENT_INTERFACES_H
#define MEDIA_ABSENT_INTERFACES_H

#include <cstdint>
#include <memory>
#include <string>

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
};

// The buffer-queue query a device control inside a stream may offer (its Interfaces()).
class BufferQueueInterface {
public:
    virtual ~BufferQueueInterface() = default;
    // 0 when queue was written, else a failure code.
    virtual int GetBufferQueue(int32_t &queue) = 0;
};

#endif
