// The camera device manager: the "CAMERA_MONITOR" thread lists the PC's cameras once a second,
// gives each a vi port of 10..15, chooses the format it is announced with and reports cameras
// arriving, leaving and changing format through the port callbacks.
#ifndef VDM_CAMERA_MANAGER_H
#define VDM_CAMERA_MANAGER_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vdm_internal.h"
#include "vyra_camera.h"

constexpr uint32_t kCameraPassMs = 1000u;
constexpr uint32_t kCameraFirstPort = 10u;
constexpr uint32_t kCameraLastPort = 15u;

// CaptureImageFormat ids the announcement counts: MJPG 0, I420 1; every other subtype is 3.
enum CameraFormatId : uint32_t { CAMERA_FORMAT_ID_MJPG = 0, CAMERA_FORMAT_ID_I420 = 1, CAMERA_FORMAT_ID_OTHER = 3 };

struct CameraInfo {
    uint32_t port = 0;
    std::string friendlyName;
    std::string symbolicLink;
    uint32_t width = 1920;
    uint32_t height = 1080;
    uint32_t fps = 30;
    uint32_t plug = 0;
};

struct ResolutionFormat {
    uint32_t width;
    uint32_t height;
    uint32_t fps;
    uint32_t subtypeFourcc; // the subtype GUID's first word
    uint32_t formatId;      // CameraFormatId
};

class CameraDeviceManagerBase {
public:
    virtual int RegisterVdmCallback(VdmRegisterFunctionParam param) = 0;
    virtual int MonitorCameraInfo() = 0;
    virtual int EnableCamera(unsigned port) { (void)port; return 0; }
    virtual int DisableCamera(unsigned port) { (void)port; return 0; }
    virtual ~CameraDeviceManagerBase() = default;
};

class CameraDeviceManager : public CameraDeviceManagerBase {
public:
    static CameraDeviceManager *GetInstance();
    ~CameraDeviceManager() override;

    int RegisterVdmCallback(VdmRegisterFunctionParam param) override;
    int MonitorCameraInfo() override;
    int GetDevicesList();
    void UpdateCameraInfo();
    int QuerySupportedFormats(const std::string &symbolicLink, std::map<uint32_t, std::vector<ResolutionFormat>> &formats);
    static uint32_t ImageFormatConvert(uint32_t subtypeFourcc);
    void PullOutOrResolutionChange(std::map<std::string, VideoVdmViInfo> &reported, std::vector<std::string> &drop);
    void DealDevInsert(std::map<std::string, VideoVdmViInfo> &reported);
    int FindIdleViPort(unsigned &port);
    static void ConvertToVdmInfo(const CameraInfo &info, VideoVdmViInfo &out);
    void Clear();

    // One pass of the monitor loop (the loop's body; tests call it in manual mode).
    void MonitorPass();
    void Start();
    void Stop();

    const std::map<std::string, CameraInfo> &DeviceMap() const { return m_deviceMap; }
    bool PortInUse(uint32_t port) const { return m_portMap.at(port); }

private:
    CameraDeviceManager();

    uint32_t m_deviceCount = 0;
    uint32_t m_lastCount = 0;
    std::vector<VyraCameraDevice> m_devices;
    std::mutex m_runLock;
    std::condition_variable m_wake;
    bool m_running = false;
    std::thread m_thread;
    VdmRegisterFunctionParam m_callbacks{};
    std::atomic<uint32_t> m_registered{0u};
    std::map<std::string, CameraInfo> m_deviceMap;
    std::map<uint32_t, bool> m_portMap;
    std::map<std::string, VideoVdmViInfo> m_reported; // the loop's own
    std::vector<std::string> m_drop;
};

// Stops the monitor thread when the manager exists (the library's teardown).
void VdmCameraManagerStop();

// ---- Seams for the tests ------------------------------------------------------------------------
// Manual passes: the manager starts no thread; the test calls MonitorPass itself.
void VdmCameraSeamSetManual(bool manual);
// The loop's wait between passes: waits up to ms (with lock held on entry) until running turns
// false; true when it did. Null: the real wait.
using VdmCameraWaitFunc = bool (*)(std::condition_variable &wake, std::unique_lock<std::mutex> &lock, uint32_t ms,
                                   const bool &running);
void VdmCameraSeamSetWait(VdmCameraWaitFunc wait);
// Back to the state at creation.
void VdmCameraSeamReset();

#endif
