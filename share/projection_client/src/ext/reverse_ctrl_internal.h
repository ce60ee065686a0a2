/*
 * Reverse control's own parts: the touch emulation's state, the chosen display screen's place
 * on the desktop and the pointer actions the event handlers share.
 */
#ifndef PROJECTION_CLIENT_REVERSE_CTRL_INTERNAL_H
#define PROJECTION_CLIENT_REVERSE_CTRL_INTERNAL_H

#include <stdint.h>

#include "projection_client_internal.h"
#include "reverse_ctrl_event.h"
#include "vyra_desktop.h"

namespace revctl {

/* A wheel click's delta. */
constexpr int32_t kWheelUnit = 120;
/* The emulation's gesture kind when there is nothing to do. */
constexpr int32_t kGestureNothing = 23;

struct Emulation {
    bool leftHeld = false;   /* the emulation holds the left button (a drag) */
    bool pendingTap = false;
    bool longPress = false;
    int64_t downX = 0;
    int64_t downY = 0;
    int64_t lastTapX = 0;    /* normalised */
    int64_t lastTapY = 0;
    double lastDistance = 0.0;
    int32_t gesture = kGestureNothing;
    uint32_t pinchCount = 0u;
};

/* A point in the normalised units of the primary screen (65536 across) and as a desktop pixel. */
struct Point {
    int64_t nx;
    int64_t ny;
    int64_t px;
    int64_t py;
};

/* The chosen display screen's origin in desktop coordinates (0, 0 for the primary screen). */
void DisplayOrigin(int64_t *left, int64_t *top);
/* The chosen display screen's size, the primary's when none is chosen. */
void DisplaySize(int64_t primaryW, int64_t primaryH, int64_t *w, int64_t *h);
/* A device pixel of the shared screen on the desktop. */
Point Locate(VyraDeskInjector *inj, int64_t x, int64_t y);
void MoveTo(VyraDeskInjector *inj, const Point &p);
void Click(VyraDeskInjector *inj, int32_t button);

/* One touch event played as mouse gestures. */
void EmulateTouch(VyraDeskInjector *inj, Emulation &e, const ReverseCtrlEvent &ev);
/* The mouse-hide timer, from Init to Uninit. */
void MouseHideTimerCreate(void);
void MouseHideTimerFree(void);

/* The presentation-state callback given at Init (null: none). */
void SetPresentationCallback(ProjectionPresentationStateCallback callback);
/* The presentation check's hold on the accessibility bus let go (at the end of reverse control). */
void PresentationCheckEnd(void);

}  // namespace revctl

#endif /* PROJECTION_CLIENT_REVERSE_CTRL_INTERNAL_H */
