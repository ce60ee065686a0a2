// One local camera: opened by its symbolic link, started on the native media type the capability
// choice picks for the request, and every delivered buffer handed to the frame callback as a
// frame record, unconverted and without a copy, on the camera layer's streaming thread.
#ifndef DEV_CAPTURE_CAMERA_MF_H
#define DEV_CAPTURE_CAMERA_MF_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "camera_capability.h"
#include "dev_capture_proxy.h"
#include "vyra_camera.h"

// A device-change broadcast as the platform reports it: its kind and the device's name.
constexpr uint32_t kDeviceBroadcastInterface = 5;
struct CameraDeviceBroadcast {
    uint32_t kind;
    const char *name; // UTF-8
};

// The capturer's pixel format into the frame record's (999 for none).
int32_t TransFormat(int32_t captureImageFormat);

// The machine's cameras, filled during a start.
class DeviceHelpr {
public:
    int EnumerateDevices();
    // 0 with the index of the camera whose link is name exactly (case counts), else 1.
    int GetDevice(const std::string &name, uint32_t &index) const;
    const VyraCameraDevice &Device(uint32_t index) const { return m_devices[index]; }
    void Clear() { m_devices.clear(); }

private:
    std::vector<VyraCameraDevice> m_devices;
};

class DevCaptureCameraMf : public IDevCaptureProxy {
public:
    // The flush wait: waits on cond up to ms for pred; true when pred held. Tests put their own.
    using FlushWaitFunc = bool (*)(std::condition_variable &cond, std::unique_lock<std::mutex> &lock, uint32_t ms,
                                   const std::function<bool()> &pred);
    static void SetFlushWaitForTest(FlushWaitFunc wait);

    DevCaptureCameraMf();
    ~DevCaptureCameraMf() override;
    DevCaptureCameraMf(const DevCaptureCameraMf &) = delete;
    DevCaptureCameraMf &operator=(const DevCaptureCameraMf &) = delete;

    int Init(std::string cameraId) override;
    int CaptureStart(tagCameraCaptureParams *params) override;
    int CaptureStop() override;
    void SetCaptureCallback(std::function<int(_JBX_V_FRAME &)> callback) override;

    bool IsCapturing();
    int CheckDeviceLost(const CameraDeviceBroadcast *header, int *pbDeviceLost);

private:
    struct BestCapParam {
        int32_t format;
        uint32_t fps;
        uint32_t width;
        uint32_t height;
    };
    static int OnSampleThunk(void *self, int status, const uint8_t *data, uint32_t length);
    static void OnFlushThunk(void *self);
    // A camera the system removed: the capture ends as on a read error when it is ours.
    static void OnRemovalThunk(void *self, const char *name);
    void WatchRemovals();
    void UnwatchRemovals();
    int OnReadSample(int status, const uint8_t *data, uint32_t length);
    int DealSample(const uint8_t *data, uint32_t length);
    long SetCapture(const VyraCameraDevice &device);
    int ConfigureSourceReader();
    void ReleaseReader();

    std::recursive_mutex m_critsec;
    std::atomic<int> m_callbacksInFlight{0};
    std::atomic<VyraCameraStream *> m_reader{nullptr};
    bool m_firstSample = false;
    int64_t m_baseTimeNs = 0;
    std::string m_symbolicLink;
    std::string m_cameraId;
    std::function<int(_JBX_V_FRAME &)> m_callback;
    DeviceHelpr m_devices;
    tagEncodingParameters m_request{};
    BestCapParam m_bestCapParam{};
    VyraCameraMediaType m_chosenType{};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_deviceLost{false};
    uint32_t m_removalWatch = 0; // 0: none; set and cleared outside m_critsec (the watcher takes it)
    std::mutex m_stopMutex;
    std::condition_variable m_flushCond;
    bool m_flushed = false;
};

#endif
