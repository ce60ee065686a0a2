/*
 * Reverse control: while the device has granted a share, its mouse, key and touch events
 * (control message 36102) move this computer's pointer, click, scroll and type on the desktop.
 * Touches are played as mouse gestures (reverse_ctrl_touch.cpp). Nothing is injected outside a
 * share (before Start, after Stop), and Stop releases every button and key the device left held.
 *
 * Events come on the control channel's reader thread, Start and Stop on the engine's threads;
 * one lock orders them. The timers (the encoded mouse shown again after a touch, the
 * presentation check) run on the timer thread and touch only atomics.
 */
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "projection_client_internal.h"
#include "reverse_ctrl.h"
#include "reverse_ctrl_event.h"
#include "reverse_ctrl_internal.h"
#include "share_media_seams.h"
#include "vyra_desktop.h"
#include "vyra_os_timer.h"

namespace {

constexpr int64_t kWheelStepDelta = 240;
constexpr uint32_t kPresentationCheckMs = 1000u;
constexpr uint32_t kOfficeCheckMs = 3000u;
constexpr uint32_t kFocusSettleMs = 50u;
constexpr uint32_t kVkEscape = 0x1Bu;
constexpr uint32_t kKeyNumberEscape = 1u;

struct ReverseCtrl {
    std::mutex lock;
    bool started = false;
    VyraDeskInjector *injector = nullptr;  /* open while started (once a desktop was reached) */
    revctl::Emulation emu;
    OsRelTimerHandle presentationTimer = nullptr;
    OsRelTimerHandle officeTimer = nullptr;
};

ReverseCtrl &Rc()
{
    static ReverseCtrl *rc = new ReverseCtrl; /* the timer thread may call in until exit */
    return *rc;
}

std::atomic<bool> g_penOverride{false};
std::atomic<int32_t> g_penOverrideType{0};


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
    const revctl::Point p = revctl::Locate(inj, ev.sdwX, ev.sdwY);
    const uint32_t a = ev.udwAction;
    int32_t button = 0;
    if (a == REVERSE_CTRL_ACTION_DOWN || a == REVERSE_CTRL_ACTION_DOWN2) {
        if (DeskButton(ev.udwButtonState, &button)) {
            revctl::MoveTo(inj, p);
            (void)VyraDeskInjectButton(inj, button, 1);
        }
    } else if (a == REVERSE_CTRL_ACTION_UP || a == REVERSE_CTRL_ACTION_UP2) {
        if (DeskButton(ev.udwButtonState, &button)) {
            revctl::MoveTo(inj, p);
            (void)VyraDeskInjectButton(inj, button, 0);
        }
    } else if (a == REVERSE_CTRL_ACTION_MOVE || a == REVERSE_CTRL_ACTION_MOVE2) {
        revctl::MoveTo(inj, p);
    } else if (a == REVERSE_CTRL_ACTION_WHEEL_UP || a == REVERSE_CTRL_ACTION_WHEEL_DOWN) {
        const int64_t sign = a == REVERSE_CTRL_ACTION_WHEEL_UP ? 1 : -1;
        const int64_t clicks = sign * kWheelStepDelta * ev.wheelSteps / revctl::kWheelUnit;
        const int64_t bounded = clicks > INT32_MAX ? INT32_MAX : clicks < INT32_MIN ? INT32_MIN : clicks;
        (void)VyraDeskInjectWheel(inj, static_cast<int32_t>(bounded));
    }
}

/* ---- timers ---- */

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

/* ---- exports ---- */

void ProjectionClientReverseCtrlInit(ProjectionPresentationStateCallback callback)
{
    revctl::MouseHideTimerCreate();
    revctl::SetPresentationCallback(callback);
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
    revctl::MouseHideTimerFree();
    revctl::SetPresentationCallback(nullptr);
    revctl::PresentationCheckEnd();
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
    rc.emu = revctl::Emulation{};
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
            revctl::EmulateTouch(inj, rc.emu, ev);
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
    revctl::DisplayOrigin(&left, &top);
    revctl::DisplaySize(pw, ph, &w, &h);
    const int64_t x = left + w / 2;
    const int64_t y = top + 1;
    (void)VyraDeskInjectMove(inj, x, y);
    PC_LOGI("ReverseCtrlMoveMouseToPos X:(%d), Y:(%d)", static_cast<int>(x), static_cast<int>(y));
    usleep(kFocusSettleMs * 1000u);
    revctl::Click(inj, VYRA_DESK_BUTTON_LEFT);
}

/* ---- seams ---- */

void ProjectionClientSeamSetPenType(int32_t type)
{
    g_penOverrideType.store(type);
    g_penOverride.store(true);
}
