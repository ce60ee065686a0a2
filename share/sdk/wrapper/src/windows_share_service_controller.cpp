/*
 * Joins the desktop's windows, mouse and timer to the projection library. SetSharingInfo records
 * the window to share and DetectShareHandle starts the thread that follows it, under watchLock_.
 * BindRender and CorvalinkMirrorTouchSwitch work under inputLock_, and whichever comes second
 * installs the mouse input, whose events go through touch_ to the library. The watch and timer
 * threads reach the controller only through anchors, whose self pointer is cleared before the
 * controller goes.
 */
#include "windows_share_service_controller.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "client_folders.h"
#include "corvalink_adapt.h"
#include "corvalink_projection_records.h"
#include "corvalink_sdk_log.h"
#include "vyra_os_timer.h"
#include "window_list.h"

namespace device {
namespace vyra {

namespace {

using corvalink::wrapper::Format;
using corvalink::wrapper::MirrorTouchRecord;

constexpr const char *kController = "WindowsShareServiceController";
constexpr const char *kHook = "CorvalinkMouseHook";

#define DLOG(level, source, ...) CorvalinkDebugPrintf((level), (source), __LINE__, __VA_ARGS__)

// The library calls that tests can replace. The initialiser goes by position, so its order must
// follow the fields of DesktopLibrarySeam.
DesktopLibrarySeam g_library = {CorvalinkUninitializeAdapt, CorvalinkSetDisplayScreenAdapt,
                                CorvalinkSetStartSharingInfoAdapt, CorvalinkBindRenderAdapt,
                                CorvalinkUnBindRenderAdapt, CorvalinkMirrorControlAdapt};

// The moved-in desktop parts log through this: their level, source name and line.
void DesktopLog(int level, const char *source, const std::string &line)
{
    // The line is passed as an argument and not as the format, so a percent sign in a window title
    // is printed as it is.
    CorvalinkDebugPrintf(static_cast<uint32_t>(level), source, 0, "%s", line.c_str());
}

// A steady clock, so that setting the system time does not disturb the intervals TouchInput
// measures.
uint64_t NowMs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

int CurrentThreadId()
{
    return static_cast<int>(syscall(SYS_gettid));
}

// The long-touch timer runs on the OS timer thread, which may still hold a tick when the mirror
// is unbound; it reaches the controller only through this anchor, which lives for the process.
WindowsShareServiceController::Anchor &TimerAnchor()
{
    static auto *anchor = new WindowsShareServiceController::Anchor;
    return *anchor;
}

// A folder of the paths rule without its last separator, as the service platform takes it.
std::string WithoutSlash(std::string dir)
{
    // Removes one separator at most and keeps the root: "/opt/app/" becomes "/opt/app", while "/"
    // stays.
    if (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    return dir;
}

}  // namespace

// Returns the table that was in use so that a test can put it back. The table has no lock, so it
// must be swapped while no watch or mouse input is running.
DesktopLibrarySeam SetDesktopLibrarySeamForTest(const DesktopLibrarySeam &calls)
{
    DesktopLibrarySeam previous = g_library;
    g_library = calls;
    return previous;
}

// Members are initialised in the order the class declares them, so shared_ and anchor_ must be
// declared before watch_, whose initialiser reads both.
WindowsShareServiceController::WindowsShareServiceController()
    : shared_(std::make_shared<corvalink::wrapper::ShareWindowWatch::Shared>()),
      anchor_(std::make_shared<Anchor>()),
      watch_(shared_,
             corvalink::wrapper::ShareWindowWatch::Hooks{
                 [](int screen) { (void)g_library.setDisplayScreen(static_cast<uint32_t>(screen)); },
                 [weak = std::weak_ptr<Anchor>(anchor_)]() {
                     // A watch thread that did not end in time can outlive the controller, so the
                     // hook holds a weak pointer and does nothing once the anchor is gone.
                     std::shared_ptr<Anchor> anchor = weak.lock();
                     if (anchor == nullptr) {
                         return;
                     }
                     // The lock is held across StopSharing, so the destructor, which takes it to
                     // clear self, waits until a call under way has returned.
                     std::lock_guard<std::mutex> guard(anchor->lock);
                     if (anchor->self != nullptr) {
                         (void)anchor->self->StopSharing();
                     }
                 },
                 DesktopLog}),
      touch_(corvalink::wrapper::TouchInput::Hooks{
          [](const MirrorTouchRecord &record) {
              // The library takes the record as raw bytes; the assertion keeps the copy from
              // reading or writing past either side when one of the sizes changes.
              uint8_t bytes[CORVALINK_TOUCH_EVENT_LEN];
              static_assert(sizeof(record) == sizeof(bytes), "touch record size");
              memcpy(bytes, &record, sizeof(bytes));
              (void)g_library.mirrorControl(bytes);
          },
          [this](bool run) { LongTouchTimer(run); }, NowMs,
          [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }, DesktopLog})
{
    anchor_->self = this;
}

// Cuts the threads off before their state goes: first the anchor of the watch, then the watch
// itself, the mouse input, and last the timer. Each step relies on the one before it.
WindowsShareServiceController::~WindowsShareServiceController()
{
    {
        std::lock_guard<std::mutex> guard(anchor_->lock);
        anchor_->self = nullptr;
    }
    {
        std::lock_guard<std::mutex> guard(watchLock_);
        monitorNames_.clear();
        StopWatch();
    }
    // At exit the mouse input goes and the switch is off.
    std::lock_guard<std::mutex> guard(inputLock_);
    // Has to come before the timer is freed, because cancelling the touch stops the timer through
    // longTouchTimer_.
    RemoveInput();
    touchSwitch_ = false;
    if (parentWindow_ != 0) {
        (void)VyraDeskSetCaptureAffinity(parentWindow_, VYRA_DESK_AFFINITY_NONE);
        parentWindow_ = 0;
    }
    {
        std::lock_guard<std::mutex> timerGuard(TimerAnchor().lock);
        // The process has one timer anchor, so it is cleared only if it still points here; another
        // controller may have bound a mirror since.
        if (TimerAnchor().self == this) {
            TimerAnchor().self = nullptr;
        }
    }
    if (longTouchTimer_ != nullptr) {
        (void)OsFreeRelTimer(longTouchTimer_);
        longTouchTimer_ = nullptr;
    }
}

// The library is shut down first and its result returned, but the local state is reset whatever
// that result is. onPrimary goes back to true, its starting value.
int WindowsShareServiceController::Destory()
{
    std::lock_guard<std::mutex> guard(watchLock_);
    DLOG(CORVALINK_LOG_INFO, kController, "unit corvalink wrapper sdk....");
    int result = static_cast<int>(g_library.uninitialize());
    // With the window flag cleared the watch ends by itself; it is joined rather than left.
    shared_->sharingWindow.store(false);
    // Without a window a later DetectShareHandle starts no new watch.
    sharedWindow_.store(0);
    StopWatch();
    monitorNames_.clear();
    shared_->onPrimary.store(true);
    return result;
}

int WindowsShareServiceController::GetHwnd(HwndInfo &info)
{
    DLOG(CORVALINK_LOG_INFO, kController, "get hwnd info");
    VyraDeskWindow list[corvalink::wrapper::kMaxShareWindows] = {};
    uint32_t count = 0;
    corvalink::wrapper::ListShareWindows(list, &count, DesktopLog);
    // Bounded by the number found and by the size of the caller's array, so neither array is
    // overrun.
    for (uint32_t i = 0; i < count && i < SHARE_HWND_LIST_NUM; ++i) {
        info.hwndList[i] = reinterpret_cast<HWND>(static_cast<uintptr_t>(list[i]));
    }
    info.numOfWnd = count;
    return CORVALINK_SUCCESS;
}

// Finds the monitor nearest to the window by its name in the list of monitors and sets primary
// only on success. It rewrites monitorNames_, so the caller must hold watchLock_.
bool WindowsShareServiceController::ScreenCheck(VyraDeskWindow window, bool &primary)
{
    monitorNames_.clear();
    VyraDeskMonitor monitors[VYRA_DESK_MONITOR_MAX];
    uint32_t count = 0;
    if (VyraDeskGetMonitors(monitors, VYRA_DESK_MONITOR_MAX, &count) != VYRA_DESK_OK) {
        DLOG(CORVALINK_LOG_ERROR, kController, "EnumDisplayMonitors fail");
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        monitorNames_.emplace_back(monitors[i].name);
    }
    VyraDeskMonitor nearest{};
    uint32_t nearestIndex = 0;
    if (VyraDeskGetWindowMonitor(window, &nearest, &nearestIndex) != VYRA_DESK_OK) {
        DLOG(CORVALINK_LOG_ERROR, kController, "GetMonitorInfo fail");
        return false;
    }
    for (size_t i = 0; i < monitorNames_.size(); ++i) {
        if (monitorNames_[i] == nearest.name) {
            // Only the first two monitors in the list are accepted: with three of them, a window
            // on the last has index 2 and is refused.
            if (i > 1) {
                DLOG(CORVALINK_LOG_ERROR, kController, "index = %d", static_cast<int>(i));
                return false;
            }
            primary = nearest.primary != 0;
            return true;
        }
    }
    DLOG(CORVALINK_LOG_ERROR, kController, "index2 = %d", static_cast<int>(monitorNames_.size()));
    return false;
}

// Share type 0 is a screen and type 1 a window. The fields are unsigned in the record, so a
// negative choice also fails the range tests: -1 becomes 4294967295.
int WindowsShareServiceController::SetSharingInfo(CorvalinkInfo &info)
{
    DLOG(CORVALINK_LOG_INFO, kController, "start sharing app");
    CorvalinkStartSharingInfo record;
    memset(&record, 0, sizeof(record));
    record.shareType = static_cast<uint32_t>(info.shareType);
    record.window = reinterpret_cast<uintptr_t>(info.hwnd);
    record.monitorType = static_cast<uint32_t>(info.screenChoice);
    DLOG(CORVALINK_LOG_INFO, kController, "monitorType=%d,shareType=%d", info.screenChoice, info.shareType);
    if (record.shareType > 1u) {
        DLOG(CORVALINK_LOG_ERROR, kController, "shareType over range");
        return CORVALINK_VALUE_OUT_OF_RANGE;
    }
    if (record.shareType == 0u) {
        if (record.monitorType > 2u) {
            DLOG(CORVALINK_LOG_ERROR, kController, "screenChoice over range:%d", info.screenChoice);
            return CORVALINK_VALUE_OUT_OF_RANGE;
        }
        // Clearing the flag also makes a watch that still runs for an earlier window leave its
        // loop at its next check.
        shared_->sharingWindow.store(false);
    } else {
        std::lock_guard<std::mutex> guard(watchLock_);
        // Stored before the checks: a following StartSharing watches even a window that failed
        // them, and the watch stops sharing as soon as that window is gone or hidden.
        VyraDeskWindow window = static_cast<VyraDeskWindow>(record.window);
        sharedWindow_.store(window);
        shared_->sharingWindow.store(true);
        VyraDeskWindowState state{};
        // The window must be enabled here, but the watch tests only that it exists and is visible,
        // so a window disabled later goes on being shared.
        if (VyraDeskGetWindowState(window, &state) != VYRA_DESK_OK || !state.exists || !state.visible ||
            !state.enabled) {
            DLOG(CORVALINK_LOG_ERROR, kController, "hwnd invalid");
            return CORVALINK_WINDOW_UNUSABLE;
        }
        bool primary = true;
        if (!ScreenCheck(window, primary)) {
            DLOG(CORVALINK_LOG_ERROR, kController, "screen invalid");
            return CORVALINK_WINDOW_OFF_SCREEN;
        }
        // Stored before sharing starts so that the watch compares against the screen the library
        // was just told, and reports only a later change.
        shared_->onPrimary.store(primary);
        (void)g_library.setDisplayScreen(primary ? 0u : 1u);
    }
    if (g_library.setStartSharingInfo(&record) != 0u) {
        DLOG(CORVALINK_LOG_ERROR, kController, "call corvalink_play app failed");
        return CORVALINK_LIBRARY_REFUSED;
    }
    return CORVALINK_SUCCESS;
}

// Called with watchLock_ held, since the watch does not guard its own thread handle.
void WindowsShareServiceController::StopWatch()
{
    watch_.Stop();
}

// Brings the watch in line with what SetSharingInfo stored: a window share gets a new watch,
// anything else stops the old one.
void WindowsShareServiceController::DetectShareHandle()
{
    std::lock_guard<std::mutex> guard(watchLock_);
    VyraDeskWindow window = sharedWindow_.load();
    if (shared_->sharingWindow.load() && window != 0) {
        (void)watch_.Start(window);  // stops a running watch first; logs "thread start fail"
    } else {
        StopWatch();
    }
}

VyraDeskWindow WindowsShareServiceController::MouseInputWindowForTest() const
{
    std::lock_guard<std::mutex> guard(const_cast<std::mutex &>(inputLock_));
    return VyraDeskMouseInputWindow(input_);
}

// Runs on the input thread with the controller as ctx. It must not take inputLock_: RemoveInput
// stops the input while that lock is held, and a stop that waits for a running callback would then
// never return.
void WindowsShareServiceController::OnMouse(void *ctx, int32_t action, int32_t x, int32_t y, int32_t width,
                                            int32_t height)
{
    auto *self = static_cast<WindowsShareServiceController *>(ctx);
    switch (action) {
        case VYRA_DESK_MOUSE_PRESS:
            self->touch_.Press(x, y, width, height);
            break;
        case VYRA_DESK_MOUSE_MOVE:
            self->touch_.Move(static_cast<float>(x), static_cast<float>(y));
            break;
        case VYRA_DESK_MOUSE_RELEASE:
            self->touch_.Release(static_cast<float>(x), static_cast<float>(y));
            break;
        default:
            break;
    }
}

// The anchor's lock is held during the tick, so whoever clears self waits for a tick under way,
// and later ticks find null and do nothing.
void WindowsShareServiceController::OnLongTouch(void *)
{
    Anchor &anchor = TimerAnchor();
    std::lock_guard<std::mutex> guard(anchor.lock);
    if (anchor.self != nullptr) {
        anchor.self->touch_.LongTouchTick();
    }
}

void WindowsShareServiceController::LongTouchTimer(bool run)
{
    // Called from the input thread while the touch lock is free; the handle changes only on
    // the GUI thread between bindings, while no input runs.
    void *timer = longTouchTimer_;
    // There is no timer when its creation failed; touches then still work, without the repeated
    // points.
    if (timer == nullptr) {
        return;
    }
    if (run) {
        (void)OsStartRelTimer(timer, static_cast<uint32_t>(corvalink::wrapper::kLongTouchPeriodMs), nullptr);
    } else {
        (void)OsStopRelTimerSafe(timer, nullptr, nullptr);
    }
}

// Needs inputLock_ and a bound mirrorWindow_. Resetting the counter first gives the first press on
// the new input the count 1.
bool WindowsShareServiceController::InstallInput()
{
    touch_.ResetCounter();
    int ret = VyraDeskMouseInputStart(mirrorWindow_, OnMouse, this, &input_);
    if (ret != VYRA_DESK_OK) {
        input_ = nullptr;
        DLOG(CORVALINK_LOG_ERROR, kHook, "CorvalinkMouseHook failed Error: %x \n", static_cast<unsigned>(ret));
        return false;
    }
    DLOG(CORVALINK_LOG_INFO, kHook, "CorvalinkMouseHook mirrorHwnd %lx successed",
         static_cast<unsigned long>(mirrorWindow_));
    return true;
}

// The input stops before the touch is cancelled; the other way round, a press arriving in between
// could start the timer again. The caller holds inputLock_, and the timer must not be freed yet.
void WindowsShareServiceController::RemoveInput()
{
    if (input_ != nullptr) {
        VyraDeskMouseInputStop(input_);  // no mouse callback runs after this
        input_ = nullptr;
    }
    // A press whose release never came must not keep the long-touch timer going; nothing is
    // sent for it (the device keeps the last point it was sent).
    touch_.Cancel();
}

void WindowsShareServiceController::ApplyCapture(bool allowed)
{
    std::lock_guard<std::mutex> guard(inputLock_);
    // Remembered even when no mirror is bound, so that the next BindRender applies it to the new
    // top window.
    affinity_ = allowed ? VYRA_DESK_AFFINITY_NONE : VYRA_DESK_AFFINITY_EXCLUDE;
    if (parentWindow_ != 0) {
        (void)VyraDeskSetCaptureAffinity(parentWindow_, affinity_);
        DLOG(CORVALINK_LOG_INFO, kController, "setPreventScreenCapture screenShotState %d,state %d",
             static_cast<int>(affinity_), allowed ? 1 : 0);
    }
}

// Moves the input, the capture protection and the timer to the new window under inputLock_ and
// only then hands it to the library. Binding the same window again keeps the input that is
// running.
int WindowsShareServiceController::BindRender(uintptr_t window)
{
    {
        std::lock_guard<std::mutex> guard(inputLock_);
        // A new window without an unbinding of the old one: the input moves to the new window.
        if (input_ != nullptr && mirrorWindow_ != static_cast<VyraDeskWindow>(window)) {
            RemoveInput();
        }
        mirrorWindow_ = static_cast<VyraDeskWindow>(window);
        VyraDeskWindow parent = 0;
        if (VyraDeskGetParentWindow(mirrorWindow_, &parent) != VYRA_DESK_OK) {
            // A window without a known parent is bound all the same, but has no top window to
            // protect from capture.
            parent = 0;
        }
        // A binding under another top window takes the protection with it: the old top window
        // stays on screen without the mirror and must be captured again.
        if (parentWindow_ != 0 && parentWindow_ != parent) {
            (void)VyraDeskSetCaptureAffinity(parentWindow_, VYRA_DESK_AFFINITY_NONE);
        }
        parentWindow_ = parent;
        if (parentWindow_ != 0) {
            (void)VyraDeskSetCaptureAffinity(parentWindow_, affinity_);
        }
        // The timer exists before the input thread that starts it does.
        if (longTouchTimer_ == nullptr) {
            longTouchTimer_ = OsCreateRelTimerM(OnLongTouch, OS_RELTIMER_MODE_PERIOD, __LINE__, __FILE__);
            // A failed creation is only logged and the binding goes on; since the handle stays
            // null, the next BindRender tries again.
            if (longTouchTimer_ == nullptr) {
                DLOG(CORVALINK_LOG_ERROR, kController, "create long touch timer failed");
            }
        }
        // With the touch switch off nothing is installed here; CorvalinkMirrorTouchSwitch does it
        // later for the window now stored.
        if (touchSwitch_ && input_ == nullptr) {
            (void)InstallInput();
        }
        DLOG(CORVALINK_LOG_INFO, kController,
             "mo nitorSwitch is %d, mirrorHwnd %x, parentHwnd %x, vyraMouseHook %x screenShotState %d "
             "currentThreadID %d",
             touchSwitch_ ? 1 : 0, static_cast<unsigned>(mirrorWindow_), static_cast<unsigned>(parentWindow_),
             static_cast<unsigned>(VyraDeskMouseInputWindow(input_)), static_cast<int>(affinity_), CurrentThreadId());
        std::lock_guard<std::mutex> timerGuard(TimerAnchor().lock);
        TimerAnchor().self = this;
    }
    DLOG(CORVALINK_LOG_INFO, kController, "BindRender %lx mirrorHwnd %lx", static_cast<unsigned long>(window),
         static_cast<unsigned long>(window));
    // Called after inputLock_ is released: ApplyCapture takes that lock, and a notification sent
    // from inside this call would block on it.
    return static_cast<int>(g_library.bindRender(window));
}

// Undoes BindRender in the order the parts depend on each other: input, capture protection, timer
// anchor, timer. The library hears of it last, with the lock released.
int WindowsShareServiceController::UnBindRender(uintptr_t window)
{
    DLOG(CORVALINK_LOG_INFO, kController, "UnBindRender %lx", static_cast<unsigned long>(window));
    {
        std::lock_guard<std::mutex> guard(inputLock_);
        DLOG(CORVALINK_LOG_INFO, kHook, "mirrorHwnd switch oldWndProc");
        // Read before RemoveInput, which clears input_, so that the log line can still name the
        // window.
        VyraDeskWindow hook = VyraDeskMouseInputWindow(input_);
        RemoveInput();
        DLOG(CORVALINK_LOG_INFO, kController,
             "monitorSwitch is %d, mirrorHwnd %x,parentHwnd %x, vyraMouseHook %x currentThreadID %d\xef\xbc\x8c ret %d",
             touchSwitch_ ? 1 : 0, static_cast<unsigned>(mirrorWindow_), static_cast<unsigned>(parentWindow_),
             static_cast<unsigned>(hook), CurrentThreadId(), 1);
        // The protection belongs to the binding: the top window outlives it (it is hidden and
        // shown again for the next mirror) and would otherwise stay excluded from capture.
        if (parentWindow_ != 0) {
            (void)VyraDeskSetCaptureAffinity(parentWindow_, VYRA_DESK_AFFINITY_NONE);
        }
        mirrorWindow_ = 0;
        parentWindow_ = 0;
        {
            std::lock_guard<std::mutex> timerGuard(TimerAnchor().lock);
            // Cleared before the timer is freed, so a tick that is still on its way finds no
            // controller. The anchor's lock is released again before the free, because a tick
            // needs that lock to finish.
            if (TimerAnchor().self == this) {
                TimerAnchor().self = nullptr;
            }
        }
        if (longTouchTimer_ != nullptr) {
            (void)OsFreeRelTimer(longTouchTimer_);
            longTouchTimer_ = nullptr;
        }
    }
    return static_cast<int>(g_library.unBindRender(window));
}

// Switching on without a mirror only sets the flag, and BindRender installs the input later. If
// the installation fails the result is 1 but the flag stays set, so the next BindRender tries
// again. Switching off always returns success.
int WindowsShareServiceController::CorvalinkMirrorTouchSwitch(bool on)
{
    DLOG(CORVALINK_LOG_INFO, kController, "CorvalinkMirrorTouchSwitch %d ", on ? 1 : 0);
    std::lock_guard<std::mutex> guard(inputLock_);
    int result = CORVALINK_SUCCESS;
    if (on) {
        touchSwitch_ = true;
        if (mirrorWindow_ != 0 && input_ == nullptr && !InstallInput()) {
            result = 1;
        }
        DLOG(CORVALINK_LOG_INFO, kHook,
             "monitorSwitch is %d, mirrorHwnd %x,parentHwnd %x, vyraMouseHook %x currentThreadID %d ,ret %d", 1,
             static_cast<unsigned>(mirrorWindow_), static_cast<unsigned>(parentWindow_),
             static_cast<unsigned>(VyraDeskMouseInputWindow(input_)), CurrentThreadId(), result);
    } else {
        DLOG(CORVALINK_LOG_INFO, kHook, "monitorSwitch is %d", 0);
        VyraDeskWindow hook = VyraDeskMouseInputWindow(input_);
        RemoveInput();
        touchSwitch_ = false;
        DLOG(CORVALINK_LOG_INFO, kHook,
             "monitorSwitch is %d, mirrorHwnd %x,parentHwnd %x, vyraMouseHook %x currentThreadID %d ret %d", 0,
             static_cast<unsigned>(mirrorWindow_), static_cast<unsigned>(parentWindow_), static_cast<unsigned>(hook),
             CurrentThreadId(), 1);
    }
    return result;
}

int WindowsShareServiceController::ApplyArdenhallVerifyCode(const std::string &code, bool first, bool second)
{
    DLOG(CORVALINK_LOG_INFO, kController, "ApplyArdenhallVerifyCode");
    // The code goes over as the address of the caller's text, which is good only while that string
    // lives unchanged.
    return static_cast<int>(
        CorvalinkApplyArdenhallVerifyCodeAdapt(reinterpret_cast<uintptr_t>(code.c_str()), first ? 1u : 0u, second ? 1u : 0u));
}

int WindowsShareServiceController::StartArdenhallUploadLog(const std::string &a, const std::string &b,
                                                           const std::string &c)
{
    DLOG(CORVALINK_LOG_INFO, kController, "StartArdenhallUploadLog called");
    // Takes the string by reference: the address of a copy's text would be dangling as soon as the
    // lambda returned.
    auto text = [](const std::string &s) { return reinterpret_cast<uintptr_t>(s.c_str()); };
    return static_cast<int>(CorvalinkStartArdenhallUploadLogAdapt(text(a), text(b), text(c)));
}

// The client's one folder rule: the installed defaults beside the program; the settings and
// the SDK's log beside it too on a writable install, else in the user's own folders.
std::string WindowsShareServiceController::GetConfigFolderPath()
{
    // Create boots the service only when this is not empty. Only this folder loses its last
    // separator; the other two are returned as the folder rule gives them.
    return WithoutSlash(::vyra::client::ClientFoldersOfProcess().configDir);
}

std::string WindowsShareServiceController::GetWorkFolderPath()
{
    return ::vyra::client::ClientFoldersOfProcess().userDir;
}

std::string WindowsShareServiceController::GetLogFolderPath()
{
    return ::vyra::client::ClientFoldersOfProcess().sdkLogDir;
}

// p1 of 1 allows capture of the mirror's top window, and every other value excludes it. The
// notification is marked as consumed either way.
void WindowsShareServiceController::OperBeforeSetScreenShotStateCallback(uint32_t, uint32_t p1, uint32_t,
                                                                         const void *, bool &consumed)
{
    ApplyCapture(p1 == 1u);
    consumed = true;
}

void WindowsShareServiceController::OperBeforeMirrorCtlStatusCallback(uint32_t, uint32_t, uint32_t, const void *data,
                                                                      bool &consumed)
{
    // Without data the notification is consumed and the capture state stays as it was; with data,
    // consumed is left as the caller set it.
    if (data == nullptr) {
        DLOG(CORVALINK_LOG_ERROR, kController, "CORVALINK_ON_MIRROR_CONTROL_STATUS_NOTIFY data is null.");
        consumed = true;
        return;
    }
    CorvalinkMirrorStatus status;
    // Copied into a local record because data need not be aligned for it; it must hold at least
    // sizeof(status) bytes.
    memcpy(&status, data, sizeof(status));
    ApplyCapture(status.screenShotState == 1);
}

}  // namespace vyra
}  // namespace device
