// The screen-input device: the share source of a projection. It captures nothing itself; it
// maps screen ids onto the cast-in device's screen-capture ports, opens a capture on the chosen
// screen's port for each stream and hands the stream a source control wrapping that capture.
// Switching the shared screen gives every source a capture on the new screen and moves the
// encoders of running streams onto it.
#ifndef SCREEN_IN_MANAGER_H
#define SCREEN_IN_MANAGER_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "media_control.h"
#include "media_device.h"
#include "media_device_notify.h"
#include "screen_in_interface.h"
#include "video_capture_notify.h"

// The source control a stream holds: forwards to the capture it wraps and re-raises the
// capture's source changes as its own.
class ScreenInSource : public IScreenInSource, public MediaControl, public VideoCaptureNotify {
public:
    ScreenInSource(IMedia &media, MediaControl &capture);
    ~ScreenInSource() override;

    MediaControl *GetSource() override;
    int ReplaceController(MediaControl *control) override;

    int OnCreate() override;
    int OnStart(MediaStream *stream) override;
    int OnStop(MediaStream *stream) override;
    void OnDestroy() override;
    void SetParam(Parameters &params) override;
    int CreateQueue(unsigned &queueId) override;
    void DestoryQueue(unsigned queueId) override;
    void ActivateQueue(unsigned queueId, bool active) override;
    void ConnectQueue(std::vector<unsigned> &queues, MediaControl &peer) override;
    void RecvUpdateSource(MediaControl &capture, unsigned updateType) override;
    void *Interfaces() override;

    using MediaControl::ConnectQueue;
    using MediaControl::CreateQueue;

private:
    // Moves the encoder of every running or suspended stream onto this source's capture.
    void UpdateEncoder();

    MediaControl *source;
};

class ScreenInManager : public IScreenInManager, public MediaDevice, public MediaDeviceNotify {
public:
    ScreenInManager();
    ~ScreenInManager() override;

    int UpdateSource(uint32_t screenId) override;
    uint32_t GetScreenInDeviceId(uint32_t screenId) override;
    // windows: the handle value of the one window the capture leaves out (or shows again).
    int SetFilterWindow(uint32_t count, uintptr_t windows, bool add) override;
    void NotifyPortEvent(int32_t event, int32_t data, int32_t screenIndex) override;
    int32_t GetFirstVideoPort() override;

    void *Interfaces() override;
    void onMediaLoad(Media &other) override;
    MediaControl *CreateControl(unsigned deviceId) override;
    void OnRegisterMedia(const Parameters &params) override;
    void OnDeregisterMedia() override;
    std::string SerializeInfo(unsigned deviceId) override;
    std::string SerializePluginNotifyInfo(unsigned deviceId) override;
    std::string SerializeResolutionNotifyInfo(unsigned deviceId) override;
    void DestoryControl(MediaControl &control) override;
    void OnDevPlugin(IMedia *media, uint32_t deviceId, uint32_t linkState) override;
    void OnDevResolution(IMedia *media, uint32_t deviceId, const MediaResolution &resolution, uint32_t fps) override;

    // The device operations every device defines do nothing here.
    void NotifyPluginEvent(PortInfo &) override {}
    void NotifyResolutionEvent(PortInfo &) override {}
    void OnConfigNotify(PortInfo &, int) override {}
    void OnPluginEvent(PortInfo &) override {}
    void OnResolutionEvent(PortInfo &) override {}
    void ParseConfigKey(PortInfo &, const std::string &, int &) override {}
    void UpdateConfigValue(PortInfo &) override {}
    void InitDevice() override {}
    using MediaDevice::SerializeInfo;

    // What the tests read.
    uint32_t ScreenId() const { return m_screenId; }
    const std::map<uint32_t, int32_t> &ScreenPortMap() const { return m_screenPortMap; }

private:
    void UpdateVideoPorts();
    void InitScreenPortMap();
    void InitScreenPortMapByLayout();
    int32_t GetTargetVideoPort();
    MediaControl *OpenSourceControl();
    MediaControl *GetSourceControl();
    int ReplaceController();
    // Copies of this media's device observers, taken under the subject mutex.
    std::vector<MediaDeviceNotify *> DeviceObservers();

    std::vector<uint32_t> videoPorts;
    uint32_t m_screenId = 0xFFFFFFFF;
    // Ordered by screen id, so the default screen (the first entry) is screen 0.
    std::map<uint32_t, int32_t> m_screenPortMap;
};

#endif
