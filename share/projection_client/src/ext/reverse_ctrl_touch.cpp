/*
 * Touches as mouse gestures (this desktop injects no touches): a tap is a click, two taps close
 * together a double click, a move past 10 pixels a drag with the left button held, a long press
 * a right click, a pinch Ctrl + wheel. The share's encoded pointer is hidden while a finger is
 * down and shown again 800 ms after it is lifted (the mouse-hide timer, on the timer thread).
 */
#include <json/json.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>

#include "projection_client_capture_stream.h"
#include "projection_client_internal.h"
#include "projection_client_transportadapt.h"
#include "reverse_ctrl.h"
#include "reverse_ctrl_internal.h"
#include "vyra_desktop.h"
#include "vyra_mediacontrol_client.h"
#include "vyra_os_timer.h"

namespace {

using revctl::Emulation;
using revctl::Point;

constexpr int64_t kDoubleTapUnits = 349;
constexpr int64_t kDragPixels = 10;
constexpr int64_t kLongPressKeepPixels = 9;
constexpr int64_t kTinyMoveX = 4;
constexpr int64_t kTinyMoveY = 5;
constexpr uint32_t kPinchEvery = 6u;
constexpr uint32_t kMouseHideMs = 800u;
constexpr uint32_t kVkControl = 0x11u;

/* Gesture kinds of the touch emulation. */
enum Gesture : int32_t {
    kMove = 2,
    kStartDrag = 3,
    kUp = 4,
    kLongPressed = 7,
    kZoomOut = 16,
    kZoomIn = 17,
    kNothing = revctl::kGestureNothing,
};

std::atomic<OsRelTimerHandle> g_mouseHideTimer{nullptr};
std::atomic<bool> g_mouseHideRunning{false};
/* The mouse-hide timer's seam: held, a start only keeps its interval. */
std::atomic<bool> g_holdMouseHide{false};
std::atomic<uint32_t> g_heldMouseHideMs{0u};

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

void MouseHideTimerProc(void *)
{
    ShowEncodedMouse(1u);
    g_mouseHideRunning.store(false);
}

}  // namespace

namespace revctl {

void EmulateTouch(VyraDeskInjector *inj, Emulation &e, const ReverseCtrlEvent &ev)
{
    const int64_t x0 = ev.x[0];
    const int64_t y0 = ev.y[0];
    const Point p = revctl::Locate(inj, x0, y0);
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
            revctl::DisplaySize(pw, ph, &w, &h);
            if (e.leftHeld && x0 > 0 && x0 <= w && y0 > 0 && y0 <= h) {
                revctl::MoveTo(inj, p);
            }
            break;
        }
        case kStartDrag:
            revctl::MoveTo(inj, p);
            (void)VyraDeskInjectButton(inj, VYRA_DESK_BUTTON_LEFT, 1);
            e.leftHeld = true;
            break;
        case kUp:
            e.lastDistance = 0.0;
            revctl::MoveTo(inj, p);
            if (e.longPress) {
                revctl::Click(inj, VYRA_DESK_BUTTON_RIGHT);
            } else {
                if (std::llabs(p.nx - e.lastTapX) <= kDoubleTapUnits && std::llabs(p.ny - e.lastTapY) <= kDoubleTapUnits) {
                    revctl::Click(inj, VYRA_DESK_BUTTON_LEFT);
                } else if (e.leftHeld) {
                    (void)VyraDeskInjectButton(inj, VYRA_DESK_BUTTON_LEFT, 0);
                }
                revctl::Click(inj, VYRA_DESK_BUTTON_LEFT);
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
                (void)VyraDeskInjectWheel(inj, (e.gesture == kZoomIn ? revctl::kWheelUnit : -revctl::kWheelUnit) / revctl::kWheelUnit);
                (void)VyraDeskInjectKey(inj, kVkControl, 0);
                e.pinchCount = 0u;
            }
            break;
        default:
            break;
    }
}

void MouseHideTimerCreate(void)
{
    if (g_mouseHideTimer.load() != nullptr) {
        return;
    }
    OsRelTimerHandle t = OsCreateRelTimerM(MouseHideTimerProc, OS_RELTIMER_MODE_ONCE, __LINE__, __FILE__);
    if (t == nullptr) {
        PC_LOGE("OsCreateRelTimer g_mouseHideTimer failed");
    }
    g_mouseHideTimer.store(t);
}

void MouseHideTimerFree(void)
{
    OsRelTimerHandle t = g_mouseHideTimer.exchange(nullptr);
    if (t != nullptr) {
        (void)OsFreeRelTimer(t);
    }
    g_mouseHideRunning.store(false);
}

}  // namespace revctl

/* ---- seams ---- */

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
