// The controller the SDK actually creates: the desktop's part of it. It lists the application
// windows the user can share, shares one of them with a thread that follows it across
// monitors, turns mouse input on the mirror window into touch events for the device, keeps the
// mirror window's top window out of our own capture while the device asks for it, and cleans
// up the desktop state on Destory and destruction.
#ifndef CORVALINK_WINDOWS_SHARE_SERVICE_CONTROLLER_H
#define CORVALINK_WINDOWS_SHARE_SERVICE_CONTROLLER_H

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "corvalink_projection_client.h"
#include "corvalink_sdk_interfaces.h"
#include "touch_input.h"
#include "vyra_desktop.h"
#include "window_watch.h"

namespace device {
namespace vyra {

// The projection library calls the desktop part makes; tests put their own in place.
struct DesktopLibrarySeam {
    uint32_t (*uninitialize)();
    uint32_t (*setDisplayScreen)(uint32_t screen);
    uint32_t (*setStartSharingInfo)(const CorvalinkStartSharingInfo *info);
    uint32_t (*bindRender)(uintptr_t window);
    uint32_t (*unBindRender)(uintptr_t window);
    uint32_t (*mirrorControl)(const uint8_t touchEvent[CORVALINK_TOUCH_EVENT_LEN]);
};
// The calls in use (the library's by default); returns the previous set.
DesktopLibrarySeam SetDesktopLibrarySeamForTest(const DesktopLibrarySeam &calls);

class WindowsShareServiceController : public ShareServiceController {
public:
    WindowsShareServiceController();
    ~WindowsShareServiceController() override;

    int Destory() override;
    int GetHwnd(HwndInfo &info) override;
    int SetSharingInfo(CorvalinkInfo &info) override;
    int BindRender(uintptr_t window) override;
    int UnBindRender(uintptr_t window) override;
    int CorvalinkMirrorTouchSwitch(bool on) override;
    int ApplyArdenhallVerifyCode(const std::string &code, bool first, bool second) override;
    int StartArdenhallUploadLog(const std::string &a, const std::string &b, const std::string &c) override;
    std::string GetConfigFolderPath() override;
    std::string GetWorkFolderPath() override;
    std::string GetLogFolderPath() override;
    void OperBeforeSetScreenShotStateCallback(uint32_t id, uint32_t p1, uint32_t p2, const void *data,
                                              bool &consumed) override;
    void OperBeforeMirrorCtlStatusCallback(uint32_t id, uint32_t p1, uint32_t p2, const void *data,
                                           bool &consumed) override;
    void DetectShareHandle() override;

    // What tests observe of the desktop state.
    VyraDeskWindow SharedWindowForTest() const { return sharedWindow_.load(); }
    bool SharingWindowForTest() const { return shared_->sharingWindow.load(); }
    bool WatchRunningForTest() const { return watch_.Running(); }
    VyraDeskWindow MouseInputWindowForTest() const;
    corvalink::wrapper::TouchInput &TouchForTest() { return touch_; }

    // Anchor through which threads that may outlive the controller reach it.
    struct Anchor {
        std::mutex lock;
        WindowsShareServiceController *self = nullptr;
    };

private:
    bool ScreenCheck(VyraDeskWindow window, bool &primary);
    void StopWatch();
    bool InstallInput();  // false when the mouse input could not be laid over the window
    void RemoveInput();
    void ApplyCapture(bool allowed);
    void LongTouchTimer(bool run);
    static void OnMouse(void *ctx, int32_t action, int32_t x, int32_t y, int32_t width, int32_t height);
    static void OnLongTouch(void *userData);

    // Window sharing.
    std::shared_ptr<corvalink::wrapper::ShareWindowWatch::Shared> shared_;
    std::atomic<VyraDeskWindow> sharedWindow_{0};
    std::vector<std::string> monitorNames_;
    std::shared_ptr<Anchor> anchor_;
    std::mutex watchLock_;
    corvalink::wrapper::ShareWindowWatch watch_;

    // Mirror input.
    std::mutex inputLock_;
    VyraDeskWindow mirrorWindow_ = 0;
    VyraDeskWindow parentWindow_ = 0;
    VyraDeskMouseInput *input_ = nullptr;
    bool touchSwitch_ = true;
    uint32_t affinity_ = VYRA_DESK_AFFINITY_EXCLUDE;
    void *longTouchTimer_ = nullptr;
    corvalink::wrapper::TouchInput touch_;
};

}  // namespace vyra
}  // namespace device

#endif
