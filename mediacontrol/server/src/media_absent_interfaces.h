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
};

constexpr uint32_t kDeviceWallpaper = 0x1100000;

// The two pictures of a wallpaper (file paths).
struct WallpaperInfo {
    std::string left;
    std::string right;
};

// The interface of the wallpaper device media.
class WallpaperInterface {
public:
    virtual ~WallpaperInterface() = default;
    // 0 on success.
    virtual int SetWallpaperInfo(const WallpaperInfo &info) = 0;
    virtual void RecvWallpaperDecodeOk(uint32_t value) = 0;
};

#endif
