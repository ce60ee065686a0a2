/*
 * Reverse control: while the device has granted a share, its mouse, key and touch events
 * (control message 36102) move this computer's pointer, click, scroll and type on the desktop.
 * Touches are played as mouse gestures (this desktop has no touch injection): a tap is a click,
 * two taps close together a double click, a drag a held left button, a long press a right
 * click, a pinch Ctrl + wheel. Nothing is injected outside a share (before Start, after Stop),
 * and Stop releases every button and key the device left held.
 *
 * Events come on the control channel's reader thread, Start and Stop on the engine's threads;
 * one lock orders them. The timers (the encoded mouse shown again after a touch, the
 * presentation check) run on the timer thread and touch only atomics.
 */
#include <json/json.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "projection_client_capture_stream.h"
#include "projection_client_internal.h"
#include "projection_client_monitor.h"
#include "projection_client_transportadapt.h"
#include "reverse_ctrl.h"
#include "reverse_ctrl_event.h"
#include "share_media_seams.h"
#include "vyra_desktop.h"
#include "vyra_mediacontrol_client.h"
#include "vyra_os_timer.h"

namespace {

constexpr int64_t kNormalised = 65536;
constexpr int64_t kDoubleTapUnits = 349;
constexpr int64_t kDragPixels = 10;
constexpr int64_t kLongPressKeepPixels = 9;
constexpr int64_t kTinyMoveX = 4;
constexpr int64_t kTinyMoveY = 5;
constexpr uint32_t kPinchEvery = 6u;
constexpr int32_t kWheelUnit = 120;
constexpr int64_t kWheelStepDelta = 240;
constexpr uint32_t kMouseHideMs = 800u;
constexpr uint32_t kPresentationCheckMs = 1000u;
constexpr uint32_t kOfficeCheckMs = 3000u;
constexpr uint32_t kFocusSettleMs = 50u;
constexpr uint32_t kVkControl = 0x11u;
constexpr uint32_t kVkEscape = 0x1Bu;
constexpr uint32_t kKeyNumberEscape = 1u;

/* Gesture kinds of the touch emulation. */
enum Gesture : int32_t {
    kMove = 2,
    kStartDrag = 3,
    kUp = 4,
    kLongPressed = 7,
    kZoomOut = 16,
    kZoomIn = 17,
    kNothing = 23,
};

struct Emulation {
    bool leftHeld = false;   /* the emulation holds the left button (a drag) */
    bool pendingTap = false;
    bool longPress = false;
    int64_t downX = 0;
    int64_t downY = 0;
    int64_t lastTapX = 0;    /* normalised */
    int64_t lastTapY = 0;
    double lastDistance = 0.0;
    int32_t gesture = kNothing;
    uint32_t pinchCount = 0u;
};

struct ReverseCtrl {
    std::mutex lock;
    bool started = false;
    VyraDeskInjector *injector = nullptr;  /* open while started (once a desktop was reached) */
    Emulation emu;
    OsRelTimerHandle presentationTimer = nullptr;
    OsRelTimerHandle officeTimer = nullptr;
};

ReverseCtrl &Rc()
{
    static ReverseCtrl *rc = new ReverseCtrl; /* the timer thread may call in until exit */
    return *rc;
}

std::atomic<ProjectionPresentationStateCallback> g_callback{nullptr};
std::atomic<OsRelTimerHandle> g_mouseHideTimer{nullptr};
std::atomic<bool> g_mouseHideRunning{false};
std::atomic<uint32_t> g_screenCount{0u};
std::atomic<bool> g_penOverride{false};
std::atomic<int32_t> g_penOverrideType{0};

/* The mouse-hide timer's seam: held, a start only keeps its interval. */
std::atomic<bool> g_holdMouseHide{false};
std::atomic<uint32_t> g_heldMouseHideMs{0u};

/* The injector while started; opened on first use when the desktop was not there at Start. */
VyraDeskInjector *Injector(ReverseCtrl &rc)
{
    if (!rc.started) {
        return nullptr;
    }
    if (rc.injector == nullptr) {
        const int ret = VyraDeskInjectorOpen(&rc.injector);
        if (ret != VYRA_DESK_OK) {
            PC_LOGE("reverse control: no desktop to inject into, ret %d", ret);
            rc.injector = nullptr;
        }
    }
    return rc.injector;
}

/* The chosen display screen's origin in desktop coordinates (0, 0 for the primary screen). */
void DisplayOrigin(int64_t *left, int64_t *top)
{
    *left = 0;
    *top = 0;
    const uint32_t id = ProjectionClientGetDisplayScreenId();
    if (id == 0u) {
        return;
    }
    ScreenInfoManager &screens = ScreenInfoManager::GetInstance();
    const ScreenRecord s = screens.GetScreenById(id);
    /* Places left of or above the primary screen are negative. */
    *left = static_cast<int32_t>(s.posX);
    *top = static_cast<int32_t>(s.posY);
}

/* The chosen display screen's size, the primary's when none is chosen. */
void DisplaySize(int64_t primaryW, int64_t primaryH, int64_t *w, int64_t *h)
{
    *w = primaryW;
    *h = primaryH;
    const uint32_t id = ProjectionClientGetDisplayScreenId();
    if (id == 0u) {
        return;
    }
    const ScreenRecord s = ScreenInfoManager::GetInstance().GetScreenById(id);
    if (s.width != 0u && s.height != 0u) {
        *w = s.width;
        *h = s.height;
    }
}

/* Device pixels in 64 bits: (x + left) x 65536 does not fit 32 bits for x of 32768 and more. */
int64_t Normalise(int64_t v, int64_t size)
{
    return size > 0 ? (v * kNormalised) / size : 0;
}

/* Back to a desktop pixel. */
int64_t Denormalise(int64_t n, int64_t size)
{
    const int64_t p = n * size;
    /* The normalised value was rounded towards zero: away from zero lands on the pixel. */
    return p >= 0 ? (p + kNormalised - 1) / kNormalised : (p - kNormalised + 1) / kNormalised;
}

struct Point {
    int64_t nx;
    int64_t ny;
    int64_t px;
    int64_t py;
};

Point Locate(VyraDeskInjector *inj, int64_t x, int64_t y)
{
    int32_t w = 0;
    int32_t h = 0;
    (void)VyraDeskInjectorPrimarySize(inj, &w, &h);
    int64_t left = 0;
    int64_t top = 0;
    DisplayOrigin(&left, &top);
    Point p;
    p.nx = Normalise(x + left, w);
    p.ny = Normalise(y + top, h);
    p.px = Denormalise(p.nx, w);
    p.py = Denormalise(p.ny, h);
    return p;
}

void MoveTo(VyraDeskInjector *inj, const Point &p)
{
    (void)VyraDeskInjectMove(inj, p.px, p.py);
}

void Click(VyraDeskInjector *inj, int32_t button)
{
    (void)VyraDeskInjectButton(inj, button, 1);
    (void)VyraDeskInjectButton(inj, button, 0);
}

/* ---- the encoded mouse pointer of the share ---- */

void ShowEncodedMouse(uint32_t enable)
{
    Json::Value doc(Json::objectValue);
    doc["cmd"] = "showEncMouse";
    doc["enable"] = enable;
    const std::string text = doc.toStyledString();
    const int ret = VyraMediaStreamControl(ProjectionClientGetStreamId(WIRELESS_MOUSE), text.c_str());
    if (ret != 0) {
        PC_LOGE("VyraMediaStreamControl failed[%d]!", ret);
    }
}

void StopMouseHideTimer()
{
    if (!g_mouseHideRunning.exchange(false)) {
        return;
    }
    OsRelTimerHandle t = g_mouseHideTimer.load();
    if (t != nullptr && !g_holdMouseHide.load()) {
        (void)OsStopRelTimerSafe(t, nullptr, nullptr);
    }
}

void StartMouseHideTimer()
{
    g_mouseHideRunning.store(true);
    if (g_holdMouseHide.load()) {
        g_heldMouseHideMs.store(kMouseHideMs);
        return;
    }
    OsRelTimerHandle t = g_mouseHideTimer.load();
    if (t != nullptr) {
        const int32_t ret = OsStartRelTimer(t, kMouseHideMs, nullptr);
        if (ret != 0) {
            PC_LOGE("OsStartRelTimer g_mouseHideTimer fail: 0x%x", static_cast<uint32_t>(ret));
        }
    }
}

/* ---- touch as mouse gestures ---- */

void EmulateTouch(VyraDeskInjector *inj, Emulation &e, const ReverseCtrlEvent &ev)
{
    const int64_t x0 = ev.x[0];
    const int64_t y0 = ev.y[0];
    const Point p = Locate(inj, x0, y0);
    const uint32_t a = ev.udwAction;
    const bool down = a == REVERSE_CTRL_ACTION_DOWN || a == REVERSE_CTRL_ACTION_DOWN2;
    const bool up = a == REVERSE_CTRL_ACTION_UP || a == REVERSE_CTRL_ACTION_UP2;
    const bool move = a == REVERSE_CTRL_ACTION_MOVE || a == REVERSE_CTRL_ACTION_MOVE2;
    if (ev.pointCount == 1u) {
        if (down) {
            e.pendingTap = true;
            if (VyraDeskInjectButtonHeld(inj, VYRA_DESK_BUTTON_LEFT) == 1) {
                (void)VyraDeskInjectButton(inj, VYRA_DESK_BUTTON_LEFT, 0);
            }
            e.downX = x0;
            e.downY = y0;
            e.gesture = kNothing;
            /* The pointer the share draws would follow the finger: it is hidden until the touch
             * has been over for a while. */
            ShowEncodedMouse(0u);
            StopMouseHideTimer();
        } else if (up) {
            e.gesture = kUp;
        } else if (a == REVERSE_CTRL_ACTION_LONG_PRESS) {
            e.longPress = true;
            e.gesture = kLongPressed;
        } else if (move) {
            e.gesture = kMove;
            const int64_t dx = std::llabs(x0 - e.downX);
            const int64_t dy = std::llabs(y0 - e.downY);
            if (e.pendingTap && (dx > kDragPixels || dy > kDragPixels)) {
                e.gesture = kStartDrag;
                e.pendingTap = false;
            }
            if (dx > kLongPressKeepPixels || dy > kLongPressKeepPixels) {
                e.longPress = false;
            }
            if (dx <= kTinyMoveX && dy < kTinyMoveY) {
                e.gesture = kNothing;
            }
        } else {
            e.gesture = kNothing;
        }
    } else if (ev.pointCount == 2u) {
        e.longPress = false;
        if (move) {
            /* Signed differences: the device's unsigned coordinates would wrap. */
            const double ddx = static_cast<double>(x0) - static_cast<double>(ev.x[1]);
            const double ddy = static_cast<double>(y0) - static_cast<double>(ev.y[1]);
            const double d = std::sqrt(ddx * ddx + ddy * ddy);
            if (VyraDeskInjectButtonHeld(inj, VYRA_DESK_BUTTON_LEFT) == 1) {
                (void)VyraDeskInjectButton(inj, VYRA_DESK_BUTTON_LEFT, 0);
            }
            if (e.lastDistance != 0.0) {
                e.gesture = d > e.lastDistance ? kZoomIn : d < e.lastDistance ? kZoomOut : kNothing;
            }
            e.lastDistance = d;
        }
    } else {
        e.longPress = false;
    }

    switch (e.gesture) {
        case kMove: {
            int32_t pw = 0;
            int32_t ph = 0;
            (void)VyraDeskInjectorPrimarySize(inj, &pw, &ph);
            int64_t w = 0;
            int64_t h = 0;
            DisplaySize(pw, ph, &w, &h);
            if (e.leftHeld && x0 > 0 && x0 <= w && y0 > 0 && y0 <= h) {
                MoveTo(inj, p);
            }
            break;
        }
        case kStartDrag:
            MoveTo(inj, p);
            (void)VyraDeskInjectButton(inj, VYRA_DESK_BUTTON_LEFT, 1);
            e.leftHeld = true;
            break;
        case kUp:
            e.lastDistance = 0.0;
            MoveTo(inj, p);
            if (e.longPress) {
                Click(inj, VYRA_DESK_BUTTON_RIGHT);
            } else {
                if (std::llabs(p.nx - e.lastTapX) <= kDoubleTapUnits && std::llabs(p.ny - e.lastTapY) <= kDoubleTapUnits) {
                    Click(inj, VYRA_DESK_BUTTON_LEFT);
                } else if (e.leftHeld) {
                    (void)VyraDeskInjectButton(inj, VYRA_DESK_BUTTON_LEFT, 0);
                }
                Click(inj, VYRA_DESK_BUTTON_LEFT);
            }
            e.lastTapX = p.nx;
            e.lastTapY = p.ny;
            e.longPress = false;
            e.leftHeld = false;
            StartMouseHideTimer();
            break;
        case kZoomOut:
        case kZoomIn:
            if (++e.pinchCount % kPinchEvery == 0u) {
                (void)VyraDeskInjectKey(inj, kVkControl, 1);
                (void)VyraDeskInjectWheel(inj, (e.gesture == kZoomIn ? kWheelUnit : -kWheelUnit) / kWheelUnit);
                (void)VyraDeskInjectKey(inj, kVkControl, 0);
                e.pinchCount = 0u;
            }
            break;
        default:
            break;
    }
}

void HandleKeyboard(VyraDeskInjector *inj, const ReverseCtrlEvent &ev)
{
    /* The device's key numbers are what its user types (passwords too): only the action is
     * logged. */
    PC_LOGI("reverse ctrl keyboard event:udwAction(%d)", static_cast<int>(ev.udwAction));
    uint32_t key = static_cast<uint32_t>(ev.sdwY);
    if (VyraDeskInjectNumLock(inj) != 1) {
        key = ReverseCtrlKeypadWithoutNumLock(key);
    }
    const uint32_t vk = ReverseCtrlVirtualKey(key);
    if (vk == 0u) {
        return;
    }
    const uint32_t a = ev.udwAction;
    if (a == REVERSE_CTRL_ACTION_DOWN || a == REVERSE_CTRL_ACTION_DOWN2) {
        if (key == kKeyNumberEscape) {
            (void)VyraDeskInjectKey(inj, kVkEscape, 1);
            (void)VyraDeskInjectKey(inj, kVkEscape, 0);
            (void)VyraDeskInjectKey(inj, kVkEscape, 1);
        } else {
            (void)VyraDeskInjectKey(inj, vk, 1);
        }
    } else if (a == REVERSE_CTRL_ACTION_UP || a == REVERSE_CTRL_ACTION_UP2) {
        (void)VyraDeskInjectKey(inj, vk, 0);
    }
}

bool DeskButton(uint32_t state, int32_t *out)
{
    switch (state) {
        case REVERSE_CTRL_BUTTON_LEFT:
            *out = VYRA_DESK_BUTTON_LEFT;
            return true;
        case REVERSE_CTRL_BUTTON_RIGHT:
            *out = VYRA_DESK_BUTTON_RIGHT;
            return true;
        case REVERSE_CTRL_BUTTON_MIDDLE:
            *out = VYRA_DESK_BUTTON_MIDDLE;
            return true;
        default:
            return false;
    }
}

void HandleMouse(VyraDeskInjector *inj, const ReverseCtrlEvent &ev)
{
    PC_LOGI("reverse ctrl mouse event:udwAction(%d), udwSrcWidth(%d), udwSrcHeight(%d), sdwX(%d), sdwY(%d), "
            "udwButtonState(%d)",
            static_cast<int>(ev.udwAction), static_cast<int>(ev.udwSrcWidth), static_cast<int>(ev.udwSrcHeight),
            ev.sdwX, ev.sdwY, static_cast<int>(ev.udwButtonState));
    const Point p = Locate(inj, ev.sdwX, ev.sdwY);
    const uint32_t a = ev.udwAction;
    int32_t button = 0;
    if (a == REVERSE_CTRL_ACTION_DOWN || a == REVERSE_CTRL_ACTION_DOWN2) {
        if (DeskButton(ev.udwButtonState, &button)) {
            MoveTo(inj, p);
            (void)VyraDeskInjectButton(inj, button, 1);
        }
    } else if (a == REVERSE_CTRL_ACTION_UP || a == REVERSE_CTRL_ACTION_UP2) {
        if (DeskButton(ev.udwButtonState, &button)) {
            MoveTo(inj, p);
            (void)VyraDeskInjectButton(inj, button, 0);
        }
    } else if (a == REVERSE_CTRL_ACTION_MOVE || a == REVERSE_CTRL_ACTION_MOVE2) {
        MoveTo(inj, p);
    } else if (a == REVERSE_CTRL_ACTION_WHEEL_UP || a == REVERSE_CTRL_ACTION_WHEEL_DOWN) {
        const int64_t sign = a == REVERSE_CTRL_ACTION_WHEEL_UP ? 1 : -1;
        const int64_t clicks = sign * kWheelStepDelta * ev.wheelSteps / kWheelUnit;
        const int64_t bounded = clicks > INT32_MAX ? INT32_MAX : clicks < INT32_MIN ? INT32_MIN : clicks;
        (void)VyraDeskInjectWheel(inj, static_cast<int32_t>(bounded));
    }
}

/* ---- timers ---- */

void MouseHideTimerProc(void *)
{
    ShowEncodedMouse(1u);
    g_mouseHideRunning.store(false);
}

void OfficeCheckTimerProc(void *)
{
    ReverseCtrlOfficeCheck();
}

void PresentationTimerProc(void *)
{
    ReverseCtrlPresentationCheck();
}

void FreeTimer(OsRelTimerHandle *t)
{
    if (*t != nullptr) {
        (void)OsFreeRelTimer(*t);
        *t = nullptr;
    }
}

}  // namespace

/* ---- presentation check ---- */

void ReverseCtrlPresentationCheck(void)
{
    const uint32_t count = static_cast<uint32_t>(ScreenInfoManager::GetInstance().CopyScreenList().size());
    if (count != g_screenCount.load()) {
        g_screenCount.store(count);
        ProjectionClientSetScreenNum(count);
    }
    int64_t left = 0;
    int64_t top = 0;
    DisplayOrigin(&left, &top);
    int64_t w = 0;
    int64_t h = 0;
    {
        VyraDeskMonitor monitors[VYRA_DESK_MONITOR_MAX];
        uint32_t n = 0;
        if (VyraDeskGetMonitors(monitors, VYRA_DESK_MONITOR_MAX, &n) == VYRA_DESK_OK && n > 0u) {
            DisplaySize(monitors[0].width, monitors[0].height, &w, &h);
        }
    }
    VyraDeskWindow first = 0;
    VyraDeskWindow second = 0;
    char name[VYRA_DESK_TITLE_MAX] = {0};
    (void)VyraDeskTopLevelAt(left + 1, top + 1, &first, name, sizeof name);
    (void)VyraDeskTopLevelAt(left + w - 1, top + h - 1, &second, nullptr, 0u);
    ProjectionPresentationStateCallback cb = g_callback.load();
    if (first == 0u || first != second) {
        ReverseCtrlPenSetPresentation(2, false);
        if (cb != nullptr) {
            cb(0u, 0u);
        }
        return;
    }
    const bool powerPoint = std::strncmp(name, "PowerPoint", 10) == 0;
    const bool wps = std::strncmp(name, "WPS", 3) == 0;
    const uint32_t appType = ReverseCtrlPenAppType(powerPoint, wps);
    if (cb != nullptr) {
        cb(appType, 0u);
    }
}

/* ---- exports ---- */

void ProjectionClientReverseCtrlInit(ProjectionPresentationStateCallback callback)
{
    if (g_mouseHideTimer.load() == nullptr) {
        OsRelTimerHandle t = OsCreateRelTimerM(MouseHideTimerProc, OS_RELTIMER_MODE_ONCE, __LINE__, __FILE__);
        if (t == nullptr) {
            PC_LOGE("OsCreateRelTimer g_mouseHideTimer failed");
        }
        g_mouseHideTimer.store(t);
    }
    g_callback.store(callback);
    /* Done here rather than on a thread of its own: nothing of it waits, and no thread of the
     * library outlives its end. */
    PC_LOGI("ReverseCtrlFastAnnoteInit IN");
    ReverseCtrlPenCreate();
    /* This desktop injects no touches: every touch is played as mouse gestures. */
    PC_LOGI("InitializeTouchInjection error");
    PC_LOGI("ReverseCtrlFastAnnoteInit out");
}

uint32_t ProjectionClientReverseCtrlUninit(void)
{
    (void)ProjectionClientReverseCtrlStop();
    OsRelTimerHandle t = g_mouseHideTimer.exchange(nullptr);
    if (t != nullptr) {
        (void)OsFreeRelTimer(t);
    }
    g_mouseHideRunning.store(false);
    g_callback.store(nullptr);
    ReverseCtrlPenDestroy();
    return 0u;
}

void ProjectionClientReverseCtrlStart(void)
{
    MediaSeamCountReverseCtrl(true);
    ReverseCtrl &rc = Rc();
    std::lock_guard<std::mutex> guard(rc.lock);
    rc.started = true;
    (void)Injector(rc);
    if (rc.presentationTimer != nullptr) {
        return;
    }
    rc.presentationTimer = OsCreateRelTimerM(PresentationTimerProc, OS_RELTIMER_MODE_PERIOD, __LINE__, __FILE__);
    if (rc.presentationTimer == nullptr) {
        PC_LOGE("OsCreateRelTimer g_timer failed");
    } else {
        PC_LOGI("createreltimer g_timer success");
        const int32_t ret = OsStartRelTimer(rc.presentationTimer, kPresentationCheckMs, nullptr);
        if (ret != 0) {
            PC_LOGE("StartRelTimer pScrnSizeTimer fail: 0x%x", static_cast<uint32_t>(ret));
            FreeTimer(&rc.presentationTimer);
        } else {
            PC_LOGI("StartRelTimer g_timer success");
        }
    }
    rc.officeTimer = OsCreateRelTimerM(OfficeCheckTimerProc, OS_RELTIMER_MODE_PERIOD, __LINE__, __FILE__);
    if (rc.officeTimer == nullptr) {
        PC_LOGE("OsCreateRelTimer g_checkapp_timer failed");
        return;
    }
    PC_LOGI("OsCreateRelTimer g_checkapp_timer success");
    const int32_t ret = OsStartRelTimer(rc.officeTimer, kOfficeCheckMs, nullptr);
    if (ret != 0) {
        PC_LOGE("OsStartRelTimer g_checkapp_timer fail: 0x%x", static_cast<uint32_t>(ret));
        FreeTimer(&rc.officeTimer);
    } else {
        PC_LOGI("OsStartRelTimer g_checkapp_timer success");
    }
}

uint32_t ProjectionClientReverseCtrlStop(void)
{
    MediaSeamCountReverseCtrl(false);
    ReverseCtrl &rc = Rc();
    std::lock_guard<std::mutex> guard(rc.lock);
    rc.started = false;
    /* What the device left pressed (a drag's left button, Escape's last press, a key whose
     * release never came) goes up with the share. */
    VyraDeskInjectorClose(rc.injector);
    rc.injector = nullptr;
    const int64_t lastTapX = rc.emu.lastTapX;
    const int64_t lastTapY = rc.emu.lastTapY;
    rc.emu = Emulation{};
    rc.emu.lastTapX = lastTapX;
    rc.emu.lastTapY = lastTapY;
    int32_t ret = 0;
    if (rc.presentationTimer != nullptr) {
        ret = OsFreeRelTimer(rc.presentationTimer);
        rc.presentationTimer = nullptr;
    }
    if (rc.officeTimer != nullptr) {
        ret = OsFreeRelTimer(rc.officeTimer);
        rc.officeTimer = nullptr;
    }
    return static_cast<uint32_t>(ret);
}

uint32_t ProjectionClientReverseCtrlNotify(const uint8_t *data, uint32_t len)
{
    ReverseCtrlEvent ev{};
    if (!ReverseCtrlEventRead(data, len, &ev)) {
        return 0u;
    }
    ReverseCtrl &rc = Rc();
    std::lock_guard<std::mutex> guard(rc.lock);
    if (!rc.started) {
        PC_LOGW("reverse control is not running: event %u ignored", ev.kind);
        return 0u;
    }
    VyraDeskInjector *inj = Injector(rc);
    if (inj == nullptr) {
        return 0u;
    }
    switch (ev.kind) {
        case REVERSE_CTRL_KIND_TOUCH:
            PC_LOGI("reverse ctrl touch event:udwAction(%d), udwSrcWidth(%d),                udwSrcHeight(%d), x(%u), "
                    "y(%u)",
                    static_cast<int>(ev.udwAction), static_cast<int>(ev.udwSrcWidth),
                    static_cast<int>(ev.udwSrcHeight), ev.x[0], ev.y[0]);
            EmulateTouch(inj, rc.emu, ev);
            ReverseCtrlPenTrack(ev);
            break;
        case REVERSE_CTRL_KIND_KEYBOARD:
            HandleKeyboard(inj, ev);
            break;
        case REVERSE_CTRL_KIND_MOUSE:
            HandleMouse(inj, ev);
            break;
        default:
            break;
    }
    return 0u;
}

int32_t ProjectionClientCheckPenType(void)
{
    if (g_penOverride.load()) {
        return g_penOverrideType.load();
    }
    return ReverseCtrlPenCheck();
}

uint32_t ProjectionClientReverseCtrlSetMouseHide(void)
{
    return 0u;
}

bool ProjectionClientReverseCtrlRunning(void)
{
    ReverseCtrl &rc = Rc();
    std::lock_guard<std::mutex> guard(rc.lock);
    return rc.started;
}

/* The device asks to focus the presentation: a tap at the top middle of the shared screen. */
void ReverseCtrlMoveMouseToPos(void)
{
    ReverseCtrl &rc = Rc();
    std::lock_guard<std::mutex> guard(rc.lock);
    VyraDeskInjector *inj = Injector(rc);
    if (inj == nullptr) {
        return;
    }
    int32_t pw = 0;
    int32_t ph = 0;
    (void)VyraDeskInjectorPrimarySize(inj, &pw, &ph);
    int64_t left = 0;
    int64_t top = 0;
    int64_t w = 0;
    int64_t h = 0;
    DisplayOrigin(&left, &top);
    DisplaySize(pw, ph, &w, &h);
    const int64_t x = left + w / 2;
    const int64_t y = top + 1;
    (void)VyraDeskInjectMove(inj, x, y);
    PC_LOGI("ReverseCtrlMoveMouseToPos X:(%d), Y:(%d)", static_cast<int>(x), static_cast<int>(y));
    usleep(kFocusSettleMs * 1000u);
    Click(inj, VYRA_DESK_BUTTON_LEFT);
}

/* ---- seams ---- */

void ProjectionClientSeamSetPenType(int32_t type)
{
    g_penOverrideType.store(type);
    g_penOverride.store(true);
}

void ReverseCtrlSeamHoldMouseHideTimer(bool hold)
{
    g_holdMouseHide.store(hold);
    g_heldMouseHideMs.store(0u);
}

uint32_t ReverseCtrlHeldMouseHideMsForTest(void)
{
    return g_heldMouseHideMs.load();
}

bool ReverseCtrlMouseHideRunningForTest(void)
{
    return g_mouseHideRunning.load();
}

void ReverseCtrlFireMouseHideForTest(void)
{
    MouseHideTimerProc(nullptr);
}
