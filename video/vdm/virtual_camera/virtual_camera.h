// The virtual camera on one vo port: it makes the camera visible to applications, opens the
// control device, follows its status (an application starting or stopping a stream, at which
// size, rate and format), reports that to the engine through the port callbacks, and writes
// the frames the engine delivers. Cameras live in a registry keyed by their id.
#ifndef VDM_VIRTUAL_CAMERA_H
#define VDM_VIRTUAL_CAMERA_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "vdm_internal.h"
#include "vyra_vcam.h"
#include "vyra_video_adapt_common.h"

#define VIRCAM_FOURCC_YUY2 0x32595559u
#define VIRCAM_FOURCC_MJPG 0x47504A4Du

// The driver's status record (544 bytes). After each read the interval field holds frames per
// second (10^7 / interval, 0 staying 0).
struct VirCamDeviceStatus {
    uint8_t reserved0[512];
    uint32_t state;      // 512: 0 no consumer, 2 a stream is requested
    uint32_t reserved1;
    uint32_t width;      // 520
    uint32_t height;     // 524
    uint32_t reserved2;
    uint32_t fourcc;     // 532
    uint64_t interval;   // 536
};
static_assert(sizeof(VirCamDeviceStatus) == VYRA_VCAM_STATUS_SIZE, "VirCamDeviceStatus size");
static_assert(offsetof(VirCamDeviceStatus, state) == 512 && offsetof(VirCamDeviceStatus, width) == 520 &&
                  offsetof(VirCamDeviceStatus, height) == 524 && offsetof(VirCamDeviceStatus, fourcc) == 532 &&
                  offsetof(VirCamDeviceStatus, interval) == 536,
              "VirCamDeviceStatus fields");

// Reads a status record from the device's bytes: false unless exactly one record came.
bool VirCamParseStatus(const uint8_t *bytes, size_t len, VirCamDeviceStatus *out);

class VirtualCamera : public std::enable_shared_from_this<VirtualCamera> {
public:
    explicit VirtualCamera(uint32_t id) : id_(id) {}
    virtual ~VirtualCamera();

    static int RegisterVdmCallback(const VdmRegisterFunctionParam &param);
    static std::shared_ptr<VirtualCamera> CreateInstanceByUnique(uint32_t id);
    static std::shared_ptr<VirtualCamera> GetInstanceByUnique(uint32_t id);
    static int DeleteInstanceByUnique(uint32_t id);

    int Open();
    int Close();
    int ProcessFrame(const void *data, uint32_t len);

    // The status last published by the listener (a copy).
    VirCamDeviceStatus Status();

private:
    int SetCameraVisibility(bool visible);
    int SetCameraVisibilityNormal(bool visible);
    int OpenDevice();
    int CloseDevice();
    void ListenStatusChange();
    void RequestStreamEvent();
    void OnCameraOpened(uint32_t width, uint32_t height, uint32_t fps, uint32_t fourcc);
    void OnCameraClosed();

    std::atomic<bool> opened_{false};
    const uint32_t id_;
    VyraVcam *device_ = nullptr;
    std::mutex lock_;          // the opened mark's changes, the buffers, the device handle
    std::mutex statusLock_;    // the published status; never held while joining
    VirCamDeviceStatus status_{};
    std::thread listener_;
    // The stream request's buffers at the requested size: the scaled picture (I420) and the
    // converted frame (YUY2 or JPEG). Both or neither exist.
    std::unique_ptr<OsvGraphicBuffer> scaleBuffer_;
    std::unique_ptr<OsvGraphicBuffer> outputBuffer_;
};

// JPEG quality of the frames a consumer asks for as MJPG.
constexpr int kVirCamJpegQuality = 60;

// Stops the "VirCamTask" looper after the steps it holds (the library's teardown).
void VirCamTaskStop();
// Closes and forgets every camera of the registry.
void VirCamCloseAll();
// Stops the looper, then closes and forgets every camera, so that no thread of the virtual
// camera runs afterwards (VideoDeviceDeinit); a later open starts over.
void VirCamShutdown();

// ---- Seams for the tests ------------------------------------------------------------------------
// Empties the registry and forgets the callbacks.
void VirCamSeamReset();
// Waits until the looper ran every step posted so far.
void VirCamSeamDrain();
// Stops the looper and forgets the wanted and applied states and the first open's record.
void VirCamTaskSeamReset();

#endif
