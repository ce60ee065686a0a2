/*
 * The BYOM virtual devices of this computer: the virtual camera output, the audio share device
 * (a microphone named "VyraByom") and the BYOM microphone (a speaker named "VyraByom", the naming
 * crossing over as the media-control server lists them), each switched by device commands; and
 * the events of their use by a meeting application, which ask the room device to open or close
 * its real device.
 */
#ifndef PROJECTION_CLIENT_DEVICE_H
#define PROJECTION_CLIENT_DEVICE_H

#include <stdint.h>

#include <atomic>
#include <mutex>

#define VDEV_TYPE_VIRTUAL_CAMERA 0x11a0000u
#define VDEV_TYPE_MICROPHONE 0x10e0000u
#define VDEV_TYPE_SPEAKER 0x10f0000u

/* Camera status: 0 disabled, 1 enabled, 2 opened by the device, 3 showing the placeholder
 * picture, 4 showing the device's picture; active above 1. */
class IProjectionVDevice {
public:
    virtual ~IProjectionVDevice() = default;
    virtual uint32_t Find() = 0;
    virtual void ResetDeviceId() = 0;
    virtual uint32_t Enable() = 0;
    virtual uint32_t Disable() = 0;
    virtual uint32_t OnNotify() { return 0u; }
    virtual int32_t GetStatus() const { return status_.load(); }
    virtual void SetStatus(int32_t status) { status_.store(status); }
    virtual int32_t GetDeviceId() const { return deviceId_.load(); }
    virtual void SetDeviceId(int32_t id) { deviceId_.store(id); }
    void ResetForTest()
    {
        found_.store(false);
        deviceId_.store(-1);
        status_.store(0);
    }

protected:
    std::atomic<bool> found_{false};
    std::atomic<int32_t> deviceId_{-1};
    std::atomic<int32_t> status_{0};
};

class ProjectionVCameraDevice : public IProjectionVDevice {
public:
    uint32_t Find() override;
    void ResetDeviceId() override { deviceId_.store(-1); }
    uint32_t Enable() override;
    uint32_t Disable() override;
};

class ProjectionAudioShareDevice : public IProjectionVDevice {
public:
    uint32_t Find() override;
    void ResetDeviceId() override { deviceId_.store(-1); }
    uint32_t Enable() override;
    uint32_t Disable() override;
};

class ProjectionVMicrophoneDevice : public IProjectionVDevice {
public:
    uint32_t Find() override;
    void ResetDeviceId() override { deviceId_.store(-1); }
    uint32_t Enable() override;
    uint32_t Disable() override;
};

typedef void (*ProjectionVDevOpenFailCallback)(void);

/* The use of the virtual devices; every slot runs under the manager's mutex. */
class ProjectionVDevicesEvent {
public:
    void OnCameraOpened(int32_t width, int32_t height, int32_t fps);
    void OnCameraReopen();
    void OnCameraClosed();
    void OnMicrophoneOpened();
    void OnMicrophoneClosed();
    void OnSpeakerOpened();
    void OnSpeakerClosed();
    void SetOpenFailCallback(ProjectionVDevOpenFailCallback callback) { openFail_ = callback; }

    bool cameraOpen = false;
    int32_t width = 0;
    int32_t height = 0;
    int32_t fps = 0;
    bool microphoneOpen = false;
    bool speakerOpen = false;

private:
    void OpenCamera();
    ProjectionVDevOpenFailCallback openFail_ = nullptr;
};

class ProjectionVDevManager {
public:
    static ProjectionVDevManager &GetInstance();
    void Init();
    void Uninit();
    void EnableAll();
    void DisableAll();
    void Update(uint32_t speaker, uint32_t microphone, uint32_t camera);
    uint32_t ActiveAudioShare();
    uint32_t DeactiveAudioShare();
    /* One event slot (the media event handling's), under the mutex. */
    void RunEventSlot(uint32_t slot, int32_t width, int32_t height, int32_t fps);
    uint32_t DisableCamera();

    ProjectionVCameraDevice camera;
    ProjectionAudioShareDevice audioShare;
    ProjectionVMicrophoneDevice microphone;
    ProjectionVDevicesEvent event;
    std::mutex lock;

private:
    ProjectionVDevManager() = default;
};

/* The start-up thread's work (camera on, 100 ms, everything off), run by "initDevice". */
void ProjectionVDevInitDevices(void);
/* Waits until every start-up thread has switched the devices off; false when the wait ran out. */
bool ProjectionVDevWaitStartUpForTest(uint32_t timeoutMs);
/* A copy of the event object's values (under the mutex), for the tests. */
struct ProjectionVDevEventView {
    bool cameraOpen;
    int32_t width;
    int32_t height;
    int32_t fps;
    bool microphoneOpen;
    bool speakerOpen;
};
ProjectionVDevEventView ProjectionVDevEventViewForTest(void);
/* Every device back to status 0, ids -1, nothing found or open (tests). */
void ProjectionVDevResetForTest(void);

#endif /* PROJECTION_CLIENT_DEVICE_H */
