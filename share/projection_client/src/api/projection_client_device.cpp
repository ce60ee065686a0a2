/*
 * The BYOM virtual devices and the events of their use. The manager's mutex guards the devices'
 * commands and the event object: the events come on the media-control service's notification
 * thread, the updates on the control task and the reader thread, and the start-up's switching off
 * on a thread of its own.
 */
#include "projection_client_device.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>

#include "conference_family.h"
#include "projection_client_capture_stream.h"
#include "projection_client_internal.h"
#include "session_links.h"
#include "share_media_seams.h"
#include "ultrasound_hearing.h"
#include "vyra_os_thread.h"

namespace {

// Both audio lookups in this file use this one name and differ in the device type they pass, so
// the type alone tells the two devices apart.
constexpr const char *kByomDeviceName = "VyraByom";
constexpr const char *kUltrasoundName = "VyraUltra";
// Camera status is an ordered scale: 0 is off, 1 enabled, 2 opened, and anything above 2 means a
// picture is being shown. The code compares with < and >, so a new state has to fit into that
// order.
constexpr int32_t kCameraEnabled = 1;
constexpr int32_t kCameraOpened = 2;
constexpr int32_t kMinWidth = 1280;
constexpr int32_t kMinHeight = 720;
constexpr int32_t kMaxWidth = 1920;
constexpr int32_t kMaxHeight = 1080;
constexpr uint32_t kInitPauseMs = 100u;

// Atomic because the watch may be set on one thread while an event is being delivered on another.
std::atomic<ProjectionVDevEventWatch> g_eventWatch{nullptr};

/* Start-up threads still switching the devices off (the tests wait for them). */
struct StartUps {
    // Guards the running count alone. It is separate from the manager's mutex, and the two are not
    // held together here: the start-up thread finishes its device work before it takes this one.
    std::mutex lock;
    std::condition_variable done;
    uint32_t running = 0;
};

// The object is allocated once and never freed, so a detached start-up thread can still lock it
// while the process is exiting and static objects are being destroyed.
StartUps &Running()
{
    static StartUps *s = new StartUps;
    return *s;
}

// The device calls and the %x logs take unsigned ids while lookups return signed ones, where a
// negative value means not found. Callers check the sign before converting, since -1 would turn
// into 0xffffffff.
uint32_t U(int32_t id)
{
    return static_cast<uint32_t>(id);
}

// Body of the detached thread that Init starts. It lowers the count Init raised beforehand, and
// does so last, so a waiter that sees zero knows the device switching is over.
void *InitDeviceThread(void *)
{
    (void)OsPthreadSetName("initDevice");
    ProjectionVDevInitDevices();
    std::lock_guard<std::mutex> guard(Running().lock);
    --Running().running;
    Running().done.notify_all();
    return nullptr;
}

}  // namespace

/* ---- the devices ---- */

uint32_t ProjectionVCameraDevice::Find()
{
    // The camera id is asked for again on each call, unlike the two audio devices, which remember
    // a successful lookup in found_. A failed lookup leaves the previous id in place.
    const int32_t id = GetSupportVideoVirtualDevice(VDEV_TYPE_VIRTUAL_CAMERA);
    if (id < 0) {
        PC_LOGE("[BYOM] get avaliabel video device failed");
        return 1u;
    }
    deviceId_.store(id);
    PC_LOGI("get avaliabel camera[%#x] succ", U(id));
    return 0u;
}

uint32_t ProjectionVCameraDevice::Enable()
{
    // Any status above 0 counts as already enabled, so repeated calls succeed without touching the
    // device or lowering an opened camera back to enabled.
    if (status_.load() > 0) {
        PC_LOGI("[BYOM] status %d, return", static_cast<int>(status_.load()));
        return 0u;
    }
    if (Find() != 0u) {
        return 1u;
    }
    PC_LOGI("[Share] get avaliabel camera %s[%#x] succ", "Corvalink", U(deviceId_.load()));
    const int ret = ProjectionClientEnableDevice(U(deviceId_.load()), 1u);
    if (ret != 0) {
        // Status is left unchanged on failure, so the next Enable tries again. The driver's code
        // is passed on as unsigned, so callers should test for non-zero rather than for 1.
        return static_cast<uint32_t>(ret);
    }
    status_.store(kCameraEnabled);
    return 0u;
}

uint32_t ProjectionVCameraDevice::Disable()
{
    PC_LOGI("[BYOM] Air device [camera]: Set camera disable Start");
    PC_LOGI("[BYOM++] Air device [camera]: Unload ..[%#x] st[%u]", U(deviceId_.load()), U(status_.load()));
    /* A camera showing a picture stays as it is. */
    if (status_.load() <= kCameraOpened) {
        (void)ProjectionClientEnableDevice(U(deviceId_.load()), 0u);
        // The status goes to 0 whatever the switch-off returned, which lets a later Enable go
        // through to the device instead of returning early.
        status_.store(0);
    }
    PC_LOGI("[BYOM] Air device [camera]: Set camera disable End");
    return 0u;
}

// The share device is looked up under the microphone type, and ProjectionVMicrophoneDevice under
// the speaker type. The crossing is easy to mistake for a slip when editing either one. After the
// first success the stored id is reused.
uint32_t ProjectionAudioShareDevice::Find()
{
    if (found_.load()) {
        return 0u;
    }
    const int32_t id = ProjectionClientGetDevicesInfo(VDEV_TYPE_MICROPHONE, kByomDeviceName);
    if (id < 0) {
        PC_LOGE("[Share] get avaliabel audio device failed");
        return 1u;
    }
    deviceId_.store(id);
    PC_LOGI("[Share] get avaliabel audio %s[%#x] succ", kByomDeviceName, U(id));
    found_.store(true);
    return 0u;
}

uint32_t ProjectionAudioShareDevice::Enable()
{
    if (Find() != 0u) {
        return 1u;
    }
    // Status is raised by ActiveAudioShare, not here: enabling and activating are separate steps.
    // A share that is already active therefore needs no second enable.
    if (status_.load() > 0) {
        PC_LOGI("[BYOM] status %d, return", static_cast<int>(status_.load()));
        return 0u;
    }
    if (ProjectionClientEnableDevice(U(deviceId_.load()), 1u) != 0) {
        PC_LOGE("[BYOM] get avaliabel audio device failed");
        return 1u;
    }
    return 0u;
}

uint32_t ProjectionAudioShareDevice::Disable()
{
    /* A device never looked up has no id to switch off: look it up first. */
    (void)Find();
    // Deactivation comes first, and the || stops at the first failure: if deactivating fails, the
    // device is not disabled and the status keeps its value, so the caller gets 1 with the state
    // unchanged.
    if (ProjectionClientActivateDevice(U(deviceId_.load()), 0u) != 0 ||
        ProjectionClientEnableDevice(U(deviceId_.load()), 0u) != 0) {
        PC_LOGE("[BYOM] get avaliabel audio device failed");
        return 1u;
    }
    status_.store(0);
    return 0u;
}

uint32_t ProjectionVMicrophoneDevice::Find()
{
    if (found_.load()) {
        return 0u;
    }
    const int32_t id = ProjectionClientGetDevicesInfo(VDEV_TYPE_SPEAKER, kByomDeviceName);
    if (id < 0) {
        PC_LOGE("[BYOM] get avaliabel audio device failed");
        return 1u;
    }
    deviceId_.store(id);
    PC_LOGI("[Share] get avaliabel audio %s[%#x] succ", kByomDeviceName, U(id));
    found_.store(true);
    return 0u;
}

uint32_t ProjectionVMicrophoneDevice::Enable()
{
    if (status_.load() > 0) {
        PC_LOGI("[BYOM] status %d, return", static_cast<int>(status_.load()));
        return 0u;
    }
    if (Find() != 0u) {
        return 1u;
    }
    if (ProjectionClientEnableDevice(U(deviceId_.load()), 1u) != 0) {
        PC_LOGE("[BYOM] get avaliabel audio device failed");
        return 1u;
    }
    return 0u;
}

// Best effort, unlike the audio share's Disable: both steps run even if the first fails, errors
// are only logged, the status is cleared and the result is 0 in each case.
uint32_t ProjectionVMicrophoneDevice::Disable()
{
    (void)Find();
    int ret = ProjectionClientActivateDevice(U(deviceId_.load()), 0u);
    if (ret != 0) {
        PC_LOGE("[BYOM] get avaliabel audio device failed, ret %d", ret);
    }
    ret = ProjectionClientEnableDevice(U(deviceId_.load()), 0u);
    if (ret != 0) {
        PC_LOGE("[BYOM] get avaliabel audio device failed, ret %d", ret);
    }
    status_.store(0);
    return 0u;
}

/* ---- the events ---- */

void ProjectionVDevicesEvent::OpenCamera()
{
    ProjectionVDevManager::GetInstance().camera.SetStatus(kCameraOpened);
    PC_LOGI("[BYOM++] Air event[Camera]: Camera Opened;width [%ld], height[%ld], fps[%d]", static_cast<long>(width),
            static_cast<long>(height), static_cast<int>(fps));
    const uint32_t ret =
        ProjectionByomOpenDevice(BYOM_DEV_CAMERA, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    PC_LOGI("[BYOM] ProjectionByomOpenDevice ret = %u", ret);
    if (ret != 0u && openFail_ != nullptr) {
        // The callback runs under the manager's mutex, which is not recursive. If it called a
        // manager method that locks on the same thread, it would deadlock.
        openFail_();
    }
}

void ProjectionVDevicesEvent::OnCameraOpened(int32_t w, int32_t h, int32_t f)
{
    // Update reads this flag to choose between reopening and closing, so it is set before the
    // format checks and holds even when the same format is announced again.
    cameraOpen = true;
    if (w == 0 || h == 0 || f == 0) {
        PC_LOGE("invalid param, width %ld height %ld fps %d", static_cast<long>(w), static_cast<long>(h),
                static_cast<int>(f));
        return;
    }
    // Compared with the stored format, so two events of 1920x1080 at 30 fps open the device once.
    // OnCameraClosed zeroes the stored values, which makes the same format count as new after a
    // close.
    if (w == width && h == height && f == fps) {
        PC_LOGI("same format, width %ld height %ld fps %d, no need update", static_cast<long>(w),
                static_cast<long>(h), static_cast<int>(f));
        return;
    }
    // One side out of range replaces both, so the result is a whole standard size and not a mix.
    // For example 640x480 and 1920x600 become 1280x720, 3840x2160 becomes 1920x1080, and 1600x900
    // passes unchanged. The lower bound is tested first, so 4000x600 also ends as 1280x720.
    if (w < kMinWidth || h < kMinHeight) {
        w = kMinWidth;
        h = kMinHeight;
    } else if (w > kMaxWidth || h > kMaxHeight) {
        w = kMaxWidth;
        h = kMaxHeight;
    }
    PC_LOGI("[BYOM] Air event[Camera]: resolution limit to: [%ld*%ld]", static_cast<long>(w), static_cast<long>(h));
    width = w;
    height = h;
    fps = f;
    OpenCamera();
}

void ProjectionVDevicesEvent::OnCameraReopen()
{
    // Skips the same-format check of OnCameraOpened on purpose: a reopen repeats the stored
    // format, which that check would drop.
    OpenCamera();
}

void ProjectionVDevicesEvent::OnCameraClosed()
{
    PC_LOGI("[BYOM++] Air event [Camera]: Camera Closed");
    cameraOpen = false;
    IProjectionVDevice &camera = ProjectionVDevManager::GetInstance().camera;
    // A status above 2 drops to 1 here. Disable leaves a camera above 2 switched on, so without
    // this step a closed camera could no longer be switched off.
    if (camera.GetStatus() > kCameraOpened) {
        camera.SetStatus(kCameraEnabled);
    }
    width = 0;
    height = 0;
    fps = 0;
    const uint32_t ret = ProjectionByomCloseDevice(BYOM_DEV_CAMERA);
    if (ret != 0u) {
        PC_LOGE("[BYOM] ProjectionByomCloseDevice failed, ret = %u", ret);
    }
}

void ProjectionVDevicesEvent::OnMicrophoneOpened()
{
    // Set before the open request, so if that request fails, a later Update still sees the
    // microphone as wanted and asks again. The speaker works the same way.
    microphoneOpen = true;
    PC_LOGI("[BYOM++] Air event [Microphone]: Microphone Opened");
    // Audio devices have no picture size, hence the two zeros.
    const uint32_t ret = ProjectionByomOpenDevice(BYOM_DEV_MIC, 0u, 0u);
    if (ret != 0u) {
        PC_LOGE("[BYOM] ProjectionByomOpenDevice failed, ret = %u", ret);
    }
}

void ProjectionVDevicesEvent::OnMicrophoneClosed()
{
    microphoneOpen = false;
    PC_LOGI("[BYOM++] Air event [Microphone]: Microphone Closed");
    (void)ProjectionByomCloseDevice(BYOM_DEV_MIC);
}

void ProjectionVDevicesEvent::OnSpeakerOpened()
{
    speakerOpen = true;
    PC_LOGI("[BYOM++] Air event [Speakerphone]: Speaker Opened");
    const uint32_t ret = ProjectionByomOpenDevice(BYOM_DEV_SPEAKER, 0u, 0u);
    if (ret != 0u) {
        PC_LOGE("[BYOM] ProjectionByomOpenDevice failed, ret = %u", ret);
    }
}

void ProjectionVDevicesEvent::OnSpeakerClosed()
{
    speakerOpen = false;
    PC_LOGI("[BYOM++] Air event [Speakerphone]: Speaker Closed");
    (void)ProjectionByomCloseDevice(BYOM_DEV_SPEAKER);
}

/* ---- the manager ---- */

ProjectionVDevManager &ProjectionVDevManager::GetInstance()
{
    static ProjectionVDevManager *manager = new ProjectionVDevManager; /* threads may use it until exit */
    return *manager;
}

// Looks up the camera at once, then leaves the switching off to a separate thread, so the caller
// does not wait through the pause in ProjectionVDevInitDevices.
void ProjectionVDevManager::Init()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        (void)camera.Find();
    }
    {
        std::lock_guard<std::mutex> guard(Running().lock);
        // Counted before the thread exists. If the thread counted itself, a waiter could see zero
        // before it had begun and take the start-up for finished.
        ++Running().running;
    }
    pthread_t thread;
    const int err = OsPthreadCreate(&thread, nullptr, InitDeviceThread, nullptr);
    if (err != 0) {
        PC_LOGE("OsPthreadCreate error!, ret %#x", static_cast<uint32_t>(err));
        // No thread will lower the count now, so it is taken back here. Otherwise
        // ProjectionVDevWaitStartUpForTest would run into its timeout.
        std::lock_guard<std::mutex> guard(Running().lock);
        --Running().running;
        Running().done.notify_all();
        return;
    }
    (void)OsPthreadDetach(thread);
    PC_LOGI("[BYOM++] Air device [manager]: Init Ok");
}

void ProjectionVDevManager::Uninit()
{
    std::lock_guard<std::mutex> guard(lock);
    (void)camera.Disable();
    (void)microphone.Disable();
    (void)audioShare.Disable();
    // The ids are reset after the three Disable calls because those calls pass them to the driver.
    camera.ResetDeviceId();
    microphone.ResetDeviceId();
    audioShare.ResetDeviceId();
    PC_LOGI("[BYOM++] Air device [manager]: Uninit Ok");
}

// The device methods do not lock, so this and the other manager entries hold the mutex across the
// whole sequence. Results are ignored: one device failing does not keep the others from being
// enabled.
void ProjectionVDevManager::EnableAll()
{
    std::lock_guard<std::mutex> guard(lock);
    PC_LOGI("Enable in");
    (void)camera.Enable();
    (void)microphone.Enable();
    (void)audioShare.Enable();
}

void ProjectionVDevManager::DisableAll()
{
    std::lock_guard<std::mutex> guard(lock);
    (void)camera.Disable();
    (void)microphone.Disable();
    (void)audioShare.Disable();
}

// Replays the last known state of each device whose argument is non-zero, and leaves the others
// alone. With cam 1, micro 0 and speaker 0, an open camera is opened again at its stored size, a
// closed one is closed again, and no audio request is sent.
void ProjectionVDevManager::Update(uint32_t speaker, uint32_t micro, uint32_t cam)
{
    std::lock_guard<std::mutex> guard(lock);
    PC_LOGI("[BYOM++] Air device [manager]: Camera[%d] Microphone[%d] Speaker[%d]", event.cameraOpen ? 1 : 0,
            event.microphoneOpen ? 1 : 0, event.speakerOpen ? 1 : 0);
    if (cam != 0u) {
        if (event.cameraOpen) {
            event.OnCameraReopen();
        } else {
            event.OnCameraClosed();
        }
    }
    if (micro != 0u) {
        if (event.microphoneOpen) {
            event.OnMicrophoneOpened();
        } else {
            event.OnMicrophoneClosed();
        }
    }
    if (speaker != 0u) {
        if (event.speakerOpen) {
            event.OnSpeakerOpened();
        } else {
            event.OnSpeakerClosed();
        }
    }
    PC_LOGI("[BYOM+++] Air device [camera]: Update Ok");
}

uint32_t ProjectionVDevManager::ActiveAudioShare()
{
    std::lock_guard<std::mutex> guard(lock);
    PC_LOGI("ProjectionAudioShareDevice Active in");
    (void)audioShare.Find();
    // A second activation while the status is above 0 succeeds without a driver call. The audio
    // share's Disable sets the status back to 0.
    if (audioShare.GetStatus() > 0) {
        PC_LOGI("[BYOM] status %d, return", static_cast<int>(audioShare.GetStatus()));
        return 0u;
    }
    if (ProjectionClientActivateDevice(U(audioShare.GetDeviceId()), 1u) != 0) {
        PC_LOGE("[BYOM] get avaliabel audio device failed");
        return 1u;
    }
    audioShare.SetStatus(1);
    return 0u;
}

uint32_t ProjectionVDevManager::DeactiveAudioShare()
{
    std::lock_guard<std::mutex> guard(lock);
    PC_LOGI("ProjectionAudioShareDevice Deactive in");
    (void)audioShare.Find();
    if (ProjectionClientActivateDevice(U(audioShare.GetDeviceId()), 0u) != 0) {
        // A failure is logged only, and the caller gets 0 either way.
        PC_LOGE("[BYOM] get deactive audio device failed");
    }
    return 0u;
}

// Entry point for device events. The size and rate matter to the camera-opened slot alone, but are
// handed to the watch for each known slot. An unknown slot returns before the watch is called.
void ProjectionVDevManager::RunEventSlot(uint32_t slot, int32_t width, int32_t height, int32_t fps)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        switch (slot) {
            case VDEV_EVENT_CAMERA_OPENED:
                event.OnCameraOpened(width, height, fps);
                break;
            case VDEV_EVENT_CAMERA_REOPEN:
                event.OnCameraReopen();
                break;
            case VDEV_EVENT_CAMERA_CLOSED:
                event.OnCameraClosed();
                break;
            case VDEV_EVENT_MICROPHONE_OPENED:
                event.OnMicrophoneOpened();
                break;
            case VDEV_EVENT_MICROPHONE_CLOSED:
                event.OnMicrophoneClosed();
                break;
            case VDEV_EVENT_SPEAKER_OPENED:
                event.OnSpeakerOpened();
                break;
            case VDEV_EVENT_SPEAKER_CLOSED:
                event.OnSpeakerClosed();
                break;
            default:
                PC_LOGE("virtual device event %u unknown", slot);
                return;
        }
    }
    // Called after the mutex is released, so a watch may use locking functions such as
    // ProjectionVDevEventViewForTest. The pointer is loaded once, so the null test and the call
    // see the same value even if the watch is replaced meanwhile.
    ProjectionVDevEventWatch watch = g_eventWatch.load();
    if (watch != nullptr) {
        watch(slot, width, height, fps);
    }
}

uint32_t ProjectionVDevManager::DisableCamera()
{
    std::lock_guard<std::mutex> guard(lock);
    return camera.Disable();
}

// Enables the camera, waits 100 ms, then switches off the camera, the microphone and the audio
// share. The mutex is free during the pause and between steps, so events can come in: a camera
// whose status has gone above 2 by then is left on by Disable.
void ProjectionVDevInitDevices(void)
{
    ProjectionVDevManager &m = ProjectionVDevManager::GetInstance();
    /* Each step under the manager's mutex: the control task and the notification thread may
     * switch the same devices meanwhile. */
    {
        std::lock_guard<std::mutex> guard(m.lock);
        (void)m.camera.Enable();
    }
    ProjectionClientFrameSleep(kInitPauseMs);
    {
        std::lock_guard<std::mutex> guard(m.lock);
        (void)m.camera.Disable();
    }
    {
        std::lock_guard<std::mutex> guard(m.lock);
        (void)m.microphone.Disable();
    }
    {
        std::lock_guard<std::mutex> guard(m.lock);
        (void)m.audioShare.Disable();
    }
    PC_LOGI("DisableDeviceAsync finished");
}

bool ProjectionVDevWaitStartUpForTest(uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(Running().lock);
    // Returns true at once when nothing is running and false if the timeout passes first. The
    // predicate is checked again under the lock after each wake-up, so a spurious one does not end
    // the wait.
    return Running().done.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [] { return Running().running == 0u; });
}

ProjectionVDevEventView ProjectionVDevEventViewForTest(void)
{
    ProjectionVDevManager &m = ProjectionVDevManager::GetInstance();
    std::lock_guard<std::mutex> guard(m.lock);
    const ProjectionVDevicesEvent &e = m.event;
    // Copied under one lock, so the fields belong to the same moment. The values are positional
    // and must follow the field order of ProjectionVDevEventView.
    return ProjectionVDevEventView{e.cameraOpen, e.width, e.height, e.fps, e.microphoneOpen, e.speakerOpen};
}

// Clears the devices and the event flags. The event watch and the count of start-up threads are
// not touched, so a test that set a watch has to remove it itself.
void ProjectionVDevResetForTest(void)
{
    ProjectionVDevManager &m = ProjectionVDevManager::GetInstance();
    std::lock_guard<std::mutex> guard(m.lock);
    m.camera.ResetForTest();
    m.audioShare.ResetForTest();
    m.microphone.ResetForTest();
    m.event.cameraOpen = false;
    m.event.width = 0;
    m.event.height = 0;
    m.event.fps = 0;
    m.event.microphoneOpen = false;
    m.event.speakerOpen = false;
}

/* ---- what the rest of the library calls ---- */

uint32_t ProjectionVDevCameraStatus(void)
{
    const int32_t s = ProjectionVDevManager::GetInstance().camera.GetStatus();
    // Reads the status without the manager's mutex, so it does not wait behind a device command in
    // progress. A negative status is reported as 0, since the cast would make it a huge value that
    // looks like a camera in use.
    return s < 0 ? 0u : static_cast<uint32_t>(s);
}

void ProjectionVDevSetCameraState(uint32_t state)
{
    ProjectionVDevManager::GetInstance().camera.SetStatus(static_cast<int32_t>(state));
}

uint32_t ProjectionVDevGetCameraState(void)
{
    return ProjectionVDevCameraStatus();
}

void ProjectionClientSeamSetVDevCameraStatus(uint32_t status)
{
    ProjectionVDevSetCameraState(status);
}

uint32_t ProjectionVDevDisableCamera(void)
{
    return ProjectionVDevManager::GetInstance().DisableCamera();
}

void ProjectionVDevEnableAll(void)
{
    ProjectionVDevManager::GetInstance().EnableAll();
}

void ProjectionClientVDevUninit(void)
{
    ProjectionVDevManager::GetInstance().Uninit();
}

void ProjectionClientDisableVirtualDevices(void)
{
    ProjectionVDevManager::GetInstance().DisableAll();
}

void ProjectionClientVDevUpdate(uint32_t camera, uint32_t micro, uint32_t speaker)
{
    // The argument order changes here: this function takes camera, micro, speaker, while Update
    // takes speaker, micro, camera. All three have the same type, so the compiler would not notice
    // a swap.
    ProjectionVDevManager::GetInstance().Update(speaker, micro, camera);
}

void ProjectionVDevRunEventSlot(uint32_t slot, int32_t width, int32_t height, int32_t fps)
{
    ProjectionVDevManager::GetInstance().RunEventSlot(slot, width, height, fps);
}

void ProjectionClientSeamWatchVDevEvents(ProjectionVDevEventWatch watch)
{
    g_eventWatch.store(watch);
}

/* A share's start asks nothing of the virtual camera: the device keeps its camera while the
 * computer shares. */
void ProjectionClientVDevCameraInUse(void)
{
}

uint32_t ProjectionClientActiveByomAudioShare(uint32_t on)
{
    ProjectionVDevManager &m = ProjectionVDevManager::GetInstance();
    return on != 0u ? m.ActiveAudioShare() : m.DeactiveAudioShare();
}

// Finds the scan microphone by name on each call and activates or deactivates it. If the lookup
// fails, nothing is switched and no state is reported.
uint32_t SwitchUltrasoundScan(uint32_t on)
{
    PC_LOGI("SwitchUltrasoundScan isEnable: %d", static_cast<int>(on));
    const int32_t id = ProjectionClientGetDevicesInfo(VDEV_TYPE_MICROPHONE, kUltrasoundName);
    if (id < 0) {
        PC_LOGE("get ultrasound scan mic failed");
        return 1u;
    }
    const int ret = ProjectionClientActivateDevice(U(id), on != 0u ? 1u : 0u);
    if (ret != 0) {
        if (on != 0u) {
            PC_LOGE("EnableUltrasoundScan, activate device failed: %d", ret);
        } else {
            PC_LOGE("DisableUltrasoundScan, deactivate device failed: %d", ret);
            // A failed switch-off is still reported as off, although the caller gets 1. A failed
            // switch-on reports nothing, so the previously reported state stands.
            ProjectionClientUltraScanSwitched(0u);
        }
        return 1u;
    }
    ProjectionClientUltraScanSwitched(on);
    return 0u;
}

uint32_t ProjectionClientByomDriverInit(void)
{
    PC_LOGI("[BYOM] process elevated: %u", geteuid() == 0 ? 1u : 0u);
    ProjectionVDevManager::GetInstance().Init();
    // Init returns nothing, so a start-up thread that could not be created shows in the log and
    // not in this result.
    return 0u;
}
