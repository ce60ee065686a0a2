// The external capture device: the video engine's external-capture inputs as ports of one
// device media, whose controls are video captures, and one video callback that the server
// registers and the engine calls (on its own thread) with the events of such a port.
#ifndef EXTERNAL_CAPTURE_MANAGER_H
#define EXTERNAL_CAPTURE_MANAGER_H

#include <cstdint>

#include "external_capture_interface.h"
#include "media_device_in.h"

// What the server registers: called with (0, 0, the engine's value).
using ExternalCaptureCallback = void (*)(uint32_t, uint32_t, uint32_t);

// The function the engine calls: -1 while no callback is stored, else 0 after calling it.
int ExternalCaptureVideoCallback(uint32_t value);

class ExternalCaptureManager : public IExternalCaptureManager, public MediaDeviceIn {
public:
    // The port type of the engine's external-capture inputs.
    static constexpr int kExternalCapturePortType = 10;

    ExternalCaptureManager();
    ~ExternalCaptureManager() override;

    MediaControl *CreateControl(unsigned deviceId) override;
    void DestoryControl(MediaControl &control) override;
    void OnRegisterMedia(const Parameters &params) override;
    void OnDeregisterMedia() override;
    void onBootEvent() override;
    bool IsVideoTypeMatch(int type) override;
    void *Interfaces() override;

    void SetVideoCallback(uint32_t deviceId, void *callback) override;
};

#endif
