// The cast-in device: the video engine's screen-capture inputs (one per screen the engine can
// capture) as ports of one device media. Its controls are video captures on those ports; the
// screen-input device wraps them for the screen a share shows.
#ifndef CAST_IN_MANAGER_H
#define CAST_IN_MANAGER_H

#include <cstdint>

#include "media_device_in.h"

constexpr uint32_t kDeviceCastIn = 0x1870000;

class CastInManager : public MediaDeviceIn {
public:
    // The port type of the engine's screen-capture inputs.
    static constexpr int kScreenCapturePortType = 20;

    CastInManager();
    ~CastInManager() override;

    void OnRegisterMedia(const Parameters &params) override;
    void onBootEvent() override;
    void OnDeregisterMedia() override;
    MediaControl *CreateControl(unsigned deviceId) override;
    void DestoryControl(MediaControl &control) override;
    bool IsVideoTypeMatch(int type) override;
};

#endif
