// The virtual camera output device: the video engine's virtual camera outputs as ports of one
// output device media. The server switches an output's engine on and off; a stream's control on
// the device routes one picture source (a virtual image or a video decoder) to that output, as
// one picture covering the whole output.
#ifndef VIRTUAL_CAMERA_OUT_MANAGER_H
#define VIRTUAL_CAMERA_OUT_MANAGER_H

#include <cstdint>
#include <string>
#include <vector>

#include "media_device_out.h"
#include "virtual_camera_out_interface.h"

class VirtualCameraOut : public IVirtualCameraOut, public MediaControl {
public:
    VirtualCameraOut(IMedia &media, uint32_t portId);

    void SetFormat(MediaResolution resolution, uint32_t frameRate) override;
    int SetCamOutDefaultImage(const std::string &path) override;

    int OnStart(MediaStream *stream) override;
    int OnStop(MediaStream *stream) override;
    int OnCreate() override;
    void OnDestroy() override;
    void SetParam(Parameters &params) override;
    void ConnectQueue(std::vector<unsigned> &queues, MediaControl &peer) override;
    using MediaControl::ConnectQueue;
    void *Interfaces() override;
    std::string Print() override;

private:
    int SetVi2Vo();

    MediaResolution m_format{0, 0, 0, true};
    uint32_t m_fps = 0;
    const uint32_t noSource = 255;
    uint32_t m_portId;
    uint32_t m_engineId = 0xFFFFFFFFu;
    uint32_t sourceEngine = 255;
    uint8_t sourceKind = 0;
};

class VirtualCameraOutManager : public IVirtualCameraOutManager, public MediaDeviceOut {
public:
    VirtualCameraOutManager();
    ~VirtualCameraOutManager() override;

    int EnableDevice(uint32_t deviceId, bool enable) override;

    MediaControl *CreateControl(unsigned deviceId) override;
    void DestoryControl(MediaControl &control) override;
    void OnRegisterMedia(const Parameters &params) override;
    void OnDeregisterMedia() override;
    std::string SerializeInfo(unsigned deviceId) override;
    using MediaDeviceOut::SerializeInfo;
    void OnResolutionEvent(PortInfo &port) override;
    bool IsVideoTypeMatch(int type) override;
    void OnPluginEvent(PortInfo &port) override;
    void *Interfaces() override;

    int32_t LastEnabledPort() const { return lastEnabledPort; }

private:
    int32_t lastEnabledPort = -1;
};

#endif
