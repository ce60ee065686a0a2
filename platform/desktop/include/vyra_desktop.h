/*
 * The desktop as the client sees it: monitors, application windows, the mirror window's mouse
 * input, capture exclusion, one running copy per user and per machine, keep-awake, session-lock
 * notices and program starts.
 *
 * Windows are X window ids (they always fit 32 bits). Monitors come from RandR in the order the
 * GUI toolkit lists its screens: the primary monitor first, then the others in the server's
 * order. The calls that read the monitors, a window's state, parent or monitor, the window at a
 * point and the cursor share one connection of the process to the X server named by DISPLAY, one
 * call at a time, so any thread may call them; it is opened again when DISPLAY names another
 * server or the server went away, and a server that is gone never ends the process. The window
 * list, the window watch and the mouse input use connections of their own.
 *
 * Capture exclusion is a table inside this process: the client's own capture leaves excluded
 * windows black, but an X server has no means to hide a window from other programs' capture, so
 * their screenshots still show it.
 */
#ifndef VYRA_DESKTOP_H
#define VYRA_DESKTOP_H

#include <stddef.h>
#include <stdint.h>

#include "libvyra_desktop_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef uint64_t VyraDeskWindow;

/* Result codes. */
#define VYRA_DESK_OK 0
#define VYRA_DESK_ERR_PARAM (-1)     /* null or out-of-range argument */
#define VYRA_DESK_ERR_DISPLAY (-2)   /* no X server, or a missing extension */
#define VYRA_DESK_ERR_WINDOW (-3)    /* the window does not exist (any more) */
#define VYRA_DESK_ERR_RESOURCE (-4)  /* memory, thread, socket or descriptor could not be had */
#define VYRA_DESK_ERR_BUS (-5)       /* no session bus, or no service on it answered */
#define VYRA_DESK_ERR_TIMEOUT (-6)
#define VYRA_DESK_ERR_EXISTS (-7)    /* the name is held by another copy */

/* ---- Monitors ---- */

#define VYRA_DESK_MONITOR_NAME_MAX 64
#define VYRA_DESK_MONITOR_MAX 16

typedef struct VyraDeskMonitor {
    char name[VYRA_DESK_MONITOR_NAME_MAX]; /* the monitor's RandR name, unique on the server */
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t primary; /* 1 for the primary monitor */
} VyraDeskMonitor;

/* Fills at most `capacity` monitors, primary first; *count gets the number filled. */
VYRA_DESKTOP_API int VyraDeskGetMonitors(VyraDeskMonitor *monitors, uint32_t capacity, uint32_t *count);

/* What a monitor shows through: the RandR output name (the monitor's own name when no output
 * scans it out, as for a monitor a client made), whether the server counts it active, and its
 * refresh rate in Hz (the mode's dot clock over its total size, rounded; 0 when unknown). */
typedef struct VyraDeskMonitorOutput {
    char output[VYRA_DESK_MONITOR_NAME_MAX];
    int32_t active;
    int32_t refresh;
} VyraDeskMonitorOutput;

/* Every monitor the server knows, active or not, in VyraDeskGetMonitors' order (primary first):
 * monitors[i] and outputs[i] describe one monitor; at most `capacity` of each; *count gets the
 * number filled. */
VYRA_DESKTOP_API int VyraDeskGetMonitorOutputs(VyraDeskMonitor *monitors, VyraDeskMonitorOutput *outputs,
                                               uint32_t capacity, uint32_t *count);

/* A connection that hears the server's changes of its screens: the screen's size, outputs and
 * CRTCs, and the monitors clients set. A reader of the monitor list asks it whether the list
 * may have changed before reading it again, instead of asking the server every time. */
typedef struct VyraDeskScreenWatch VyraDeskScreenWatch;

VYRA_DESKTOP_API int VyraDeskScreenWatchOpen(VyraDeskScreenWatch **watch);
/* 1 when a change came since the last call (the first call after the open says 1: nothing was
 * read yet), 0 when none came; VYRA_DESK_ERR_DISPLAY once the connection is lost (close it and
 * open another). Without `sync` it reads only what the server has already sent and never
 * waits; with it, it first waits for one round trip, so that every change another client made
 * before the call is seen (for a caller that has just made one and cannot wait for its notice). */
VYRA_DESKTOP_API int VyraDeskScreenWatchChanged(VyraDeskScreenWatch *watch, int32_t sync);
VYRA_DESKTOP_API void VyraDeskScreenWatchClose(VyraDeskScreenWatch *watch);

/* ---- Application windows ---- */

#define VYRA_DESK_TITLE_MAX 256

/* Called for each shareable top-level window, topmost first: mapped (or minimised), not
 * override-redirect, not input-only. `title` is the window's UTF-8 title (empty when it has
 * none; reading a title never waits for the window's program); a return of 0 ends the walk. */
typedef int (*VyraDeskWindowVisitor)(void *ctx, VyraDeskWindow window, const char *title);

VYRA_DESKTOP_API int VyraDeskEnumWindows(VyraDeskWindowVisitor visit, void *ctx);

/* State of one window: whether it exists, is visible (mapped or minimised) and takes input
 * (on this desktop every existing window does). Missing windows give 0s and VYRA_DESK_OK. */
typedef struct VyraDeskWindowState {
    int32_t exists;
    int32_t visible;
    int32_t enabled;
} VyraDeskWindowState;

VYRA_DESKTOP_API int VyraDeskGetWindowState(VyraDeskWindow window, VyraDeskWindowState *state);

/* The monitor nearest to the window (the one holding most of it, else the closest one) and its
 * index in VyraDeskGetMonitors' order. */
VYRA_DESKTOP_API int VyraDeskGetWindowMonitor(VyraDeskWindow window, VyraDeskMonitor *monitor, uint32_t *index);

/* The window a child window lies in (0 for a top-level window, whose parent is the desktop or
 * the window manager's frame). The mirror window's protection from capture is set on it. */
VYRA_DESKTOP_API int VyraDeskGetParentWindow(VyraDeskWindow window, VyraDeskWindow *parent);

/* Marks a top-level window of this program as one that belongs to `owner` (0: to none), as a
 * drop-down menu, a tip or a notice does: the window manager keeps it with its owner
 * (WM_TRANSIENT_FOR) and leaves it out of the task bar and the pager. A window not mapped yet
 * carries it in its state from the start; a mapped one asks the window manager. */
VYRA_DESKTOP_API int VyraDeskSetAuxiliaryWindow(VyraDeskWindow window, VyraDeskWindow owner);

/* The top-level window shown at a desktop point (the primary monitor's top-left corner is
 * (0, 0)): the topmost mapped client window whose rectangle holds the point, with its UTF-8 title
 * cut to `size` - 1 bytes; *window 0 when only the desktop is there. */
VYRA_DESKTOP_API int VyraDeskTopLevelAt(int64_t x, int64_t y, VyraDeskWindow *window, char *title, size_t size);

/* A point of the desktop (the primary monitor's top-left corner is (0, 0)). */
typedef struct VyraDeskPoint {
    int64_t x;
    int64_t y;
} VyraDeskPoint;

#define VYRA_DESK_POINTS_MAX 16

/* The same for `count` points (1 to VYRA_DESK_POINTS_MAX) from one look at the window stack:
 * windows[i] is the window at points[i]; the title is that of the first point's window. */
VYRA_DESKTOP_API int VyraDeskTopLevelsAt(const VyraDeskPoint *points, uint32_t count, VyraDeskWindow *windows,
                                         char *title, size_t size);

/* ---- Watch of a shared window ---- */

typedef struct VyraDeskWatch VyraDeskWatch;

/* Opens a connection that listens to the window's structure changes. */
VYRA_DESKTOP_API int VyraDeskWatchOpen(VyraDeskWindow window, VyraDeskWatch **watch);
/* Waits until the window's structure changed or `timeoutMs` passed, whichever comes first;
 * returns 1 on a change, 0 on time-out. */
VYRA_DESKTOP_API int VyraDeskWatchWait(VyraDeskWatch *watch, int32_t timeoutMs);
/* The window's state and whether its monitor is the primary one, read on the watch's own
 * connection. */
VYRA_DESKTOP_API int VyraDeskWatchQuery(VyraDeskWatch *watch, VyraDeskWindowState *state, int32_t *onPrimary);
VYRA_DESKTOP_API void VyraDeskWatchClose(VyraDeskWatch *watch);

/* ---- Mouse input over a window ---- */

#define VYRA_DESK_MOUSE_PRESS 0
#define VYRA_DESK_MOUSE_RELEASE 1
#define VYRA_DESK_MOUSE_MOVE 2

/* Left-button press and release and the moves between them, with the point relative to the
 * window's top-left corner (outside the window while the button is held) and the window's
 * current size. Runs on the input's own thread. */
typedef void (*VyraDeskMouseCallback)(void *ctx, int32_t action, int32_t x, int32_t y, int32_t width,
                                      int32_t height);

typedef struct VyraDeskMouseInput VyraDeskMouseInput;

/* Lays an input-only window of our own over `window` (following its size) and delivers its
 * left-button input to `callback` on a thread with its own connection; the toolkit that owns
 * `window` keeps its own events. Returns when the input window is in place. */
VYRA_DESKTOP_API int VyraDeskMouseInputStart(VyraDeskWindow window, VyraDeskMouseCallback callback, void *ctx,
                                             VyraDeskMouseInput **input);
/* The input window's id (0 for null). */
VYRA_DESKTOP_API VyraDeskWindow VyraDeskMouseInputWindow(const VyraDeskMouseInput *input);
/* Removes the input window and joins the thread; no callback runs after it returns. */
VYRA_DESKTOP_API void VyraDeskMouseInputStop(VyraDeskMouseInput *input);

/* ---- Keystrokes ---- */

/* One key of a sequence: a virtual-key code (0x08 backspace, 0x09 tab, 0x0D return, 0x10 shift,
 * 0x11 control, 0x12 alt, 0x1B escape, 0x20 space, 0x25..0x28 left, up, right, down, '0'..'9',
 * 'A'..'Z', 0x60..0x6F the keypad, 0x70..0x7B F1..F12, the punctuation keys 0xBA..0xDE and the
 * other keys of a PC keyboard) and whether it goes down (non-zero) or up. */
typedef struct VyraDeskKey {
    uint32_t virtualKey;
    int32_t down;
} VyraDeskKey;

/* Types the keys in their order on the X server's keyboard (XTest), into whatever window has the
 * focus; returns when the server has them. A key outside the table refuses the whole sequence
 * (VYRA_DESK_ERR_PARAM, nothing typed); VYRA_DESK_ERR_DISPLAY without a server or XTest. */
VYRA_DESKTOP_API int VyraDeskSendKeys(const VyraDeskKey *keys, size_t count);

/* ---- Injected input ---- */

/* Pointer and keyboard input made on this desktop for a remote user (XTest), on a connection of
 * the injector's own. Positions are desktop coordinates: the primary monitor's top-left corner
 * is (0, 0), whatever its place on the X screen, and the injector adds that place. Every button
 * and key the injector pressed and has not released is released when it closes, so nothing
 * stays held after the remote user is gone. The calls of one injector may come from any
 * thread; they run one at a time. */
typedef struct VyraDeskInjector VyraDeskInjector;

#define VYRA_DESK_BUTTON_LEFT 1
#define VYRA_DESK_BUTTON_MIDDLE 2
#define VYRA_DESK_BUTTON_RIGHT 3
/* The most wheel clicks one call makes. */
#define VYRA_DESK_WHEEL_CLICKS_MAX 64

/* VYRA_DESK_ERR_DISPLAY without a server or without XTest. Once the server has gone away every
 * call of the injector fails with VYRA_DESK_ERR_DISPLAY (open another). */
VYRA_DESKTOP_API int VyraDeskInjectorOpen(VyraDeskInjector **injector);
/* Releases what the injector holds, then closes it (null is ignored). */
VYRA_DESKTOP_API void VyraDeskInjectorClose(VyraDeskInjector *injector);
/* The primary monitor's size (the X screen's when RandR lists no monitor). */
VYRA_DESKTOP_API int VyraDeskInjectorPrimarySize(VyraDeskInjector *injector, int32_t *width, int32_t *height);
/* Moves the pointer to a desktop point (kept on the X screen). */
VYRA_DESKTOP_API int VyraDeskInjectMove(VyraDeskInjector *injector, int64_t x, int64_t y);
/* Presses (down non-zero) or releases a VYRA_DESK_BUTTON_*. */
VYRA_DESKTOP_API int VyraDeskInjectButton(VyraDeskInjector *injector, int32_t button, int32_t down);
/* Turns the wheel: positive clicks away from the user (X button 4), negative towards (button 5),
 * at most VYRA_DESK_WHEEL_CLICKS_MAX either way. */
VYRA_DESKTOP_API int VyraDeskInjectWheel(VyraDeskInjector *injector, int32_t clicks);
/* Presses or releases the key of a virtual-key code (the table of VyraDeskSendKeys). A key whose
 * keysym the X keyboard lacks is bound to a spare keycode while it is held and unbound when it
 * is released. VYRA_DESK_ERR_PARAM for a code outside the table or without a spare keycode. */
VYRA_DESKTOP_API int VyraDeskInjectKey(VyraDeskInjector *injector, uint32_t virtualKey, int32_t down);
/* 1 when the X server has the button down (pressed by anyone), 0 when not. */
VYRA_DESKTOP_API int VyraDeskInjectButtonHeld(VyraDeskInjector *injector, int32_t button);
/* 1 when Num Lock is locked on, 0 when not. */
VYRA_DESKTOP_API int VyraDeskInjectNumLock(VyraDeskInjector *injector);
/* Releases every button and key the injector holds. */
VYRA_DESKTOP_API int VyraDeskInjectReleaseAll(VyraDeskInjector *injector);

/* ---- The mouse cursor's picture ---- */

#define VYRA_DESK_CURSOR_MAX 128 /* the largest side copied; a larger cursor is cut */

typedef struct VyraDeskCursorImage {
    uint32_t serial; /* the server's number of the cursor: a new cursor has another one */
    int32_t width;   /* of the copy, at most VYRA_DESK_CURSOR_MAX */
    int32_t height;
    int32_t xhot;
    int32_t yhot;
    uint32_t argb[VYRA_DESK_CURSOR_MAX * VYRA_DESK_CURSOR_MAX]; /* premultiplied ARGB, width per row */
} VyraDeskCursorImage;

/* The cursor the pointer shows now (XFixes); VYRA_DESK_ERR_DISPLAY without a server or the
 * extension. */
VYRA_DESKTOP_API int VyraDeskGetCursorImage(VyraDeskCursorImage *image);

/* ---- Capture exclusion ---- */

#define VYRA_DESK_AFFINITY_NONE 0u     /* captured as usual */
#define VYRA_DESK_AFFINITY_EXCLUDE 1u  /* left black by the client's own capture */
/* Also left black; the value the window display-affinity call uses for "exclude from capture".
 * Both excluding values are kept as given, so that call reads back what it set. */
#define VYRA_DESK_AFFINITY_EXCLUDE_FROM_CAPTURE 0x11u

VYRA_DESKTOP_API int VyraDeskSetCaptureAffinity(VyraDeskWindow window, uint32_t affinity);
/* VYRA_DESK_AFFINITY_NONE for windows never set. */
VYRA_DESKTOP_API uint32_t VyraDeskGetCaptureAffinity(VyraDeskWindow window);
/* Blackens, in a 32-bit-per-pixel image of the root window's area (x, y, width, height) with
 * `stride` bytes per row, every part covered by a mapped excluded window (and its children). */
VYRA_DESKTOP_API int VyraDeskBlankExcluded(uint8_t *pixels, int32_t x, int32_t y, int32_t width, int32_t height,
                                           int32_t stride);
/* As VyraDeskBlankExcluded, asking the server over the caller's open connection `display` (an
 * Xlib Display * to the desktop's server, used for this call on the calling thread only) instead
 * of a connection of its own: a capturer that blanks every frame saves a connection per frame.
 * Null `display` fails with VYRA_DESK_ERR_PARAM. */
VYRA_DESKTOP_API int VyraDeskBlankExcludedOn(void *display, uint8_t *pixels, int32_t x, int32_t y, int32_t width,
                                             int32_t height, int32_t stride);
/* The number of windows set to an excluding affinity (without asking the server): 0 means no
 * frame needs blanking. */
VYRA_DESKTOP_API uint32_t VyraDeskExcludedCount(void);

/* ---- Compositing manager ---- */

/* 1 when a compositing manager owns the compositor selection of X screen `screen` (-1: the
 * display's default screen), 0 when none does, an error code when the display cannot be
 * reached. The process keeps one connection for these questions: a screen is asked once, then
 * its answer follows the selection's owner changes as the server reports them. */
VYRA_DESKTOP_API int VyraDeskCompositingActive(int32_t screen);

/* ---- One running copy ---- */

typedef struct VyraDeskInstance VyraDeskInstance;
typedef void (*VyraDeskMessageCallback)(void *ctx, const char *text, size_t length);

#define VYRA_DESK_MESSAGE_MAX 65536

/* Claims `appId` for this user. The first copy owns it; later copies get a handle that can
 * only send to the first. Never fails for a running copy: check VyraDeskInstanceIsRunning. A
 * name another user holds is no running copy of this user's. */
VYRA_DESKTOP_API int VyraDeskInstanceCreate(const char *appId, VyraDeskInstance **instance);
/* 1 when another copy of this user owns the id. */
VYRA_DESKTOP_API int VyraDeskInstanceIsRunning(const VyraDeskInstance *instance);
/* The owner starts receiving messages; `callback` runs on the instance's own thread. */
VYRA_DESKTOP_API int VyraDeskInstanceReceive(VyraDeskInstance *instance, VyraDeskMessageCallback callback,
                                             void *ctx);
/* Sends `text` to the owning copy; 1 when it received it within `timeoutMs`, else 0. */
VYRA_DESKTOP_API int VyraDeskInstanceSend(VyraDeskInstance *instance, const char *text, int32_t timeoutMs);
VYRA_DESKTOP_API void VyraDeskInstanceDestroy(VyraDeskInstance *instance);

typedef struct VyraDeskGuard VyraDeskGuard;

/* Claims a machine-wide name (any user, any session). VYRA_DESK_ERR_EXISTS when another
 * process holds it. The name is released by VyraDeskGuardClose or when the process ends. */
VYRA_DESKTOP_API int VyraDeskGuardCreate(const char *name, VyraDeskGuard **guard);
VYRA_DESKTOP_API void VyraDeskGuardClose(VyraDeskGuard *guard);

/* ---- Keep-awake and session lock ---- */

/* on = 1: keep the display and the system awake until released; 0 releases. Asks the desktop's
 * screen saver on the session bus (the request lives as long as this process's bus connection),
 * else the login manager. The session bus is the one the session exports, else the user's "bus"
 * socket in XDG_RUNTIME_DIR; without either (and for an "autolaunch:" address) no bus is started
 * and VYRA_DESK_ERR_BUS is returned. The same holds for VyraDeskWatchSessionLock. */
VYRA_DESKTOP_API int VyraDeskKeepAwake(int32_t on, const char *reason);

typedef void (*VyraDeskLockCallback)(void *ctx);
/* Calls `callback` (on a thread of its own) each time the user's session is locked. One
 * listener per process: a second call replaces it; a null callback stops listening. */
VYRA_DESKTOP_API int VyraDeskWatchSessionLock(VyraDeskLockCallback callback, void *ctx);

/* ---- Program starts ---- */

/* Starts `path` with `argv` (argv[0] included, null-terminated; null for just the path) as a
 * process of its own session that outlives this one; no shell reads the arguments. *pid gets
 * its id when pid is not null. */
VYRA_DESKTOP_API int VyraDeskStartDetached(const char *path, const char *const *argv, int32_t *pid);

#define VYRA_DESK_PATH_MAX 4096
/* The on-screen keyboard program found on PATH (onboard, then florence, then matchbox-keyboard,
 * then xvkbd); 1 when one is found and executable, with its path in `path`. */
VYRA_DESKTOP_API int VyraDeskFindOnScreenKeyboard(char *path, size_t size);
/* Starts the on-screen keyboard detached; 0 on success. */
VYRA_DESKTOP_API int VyraDeskStartOnScreenKeyboard(void);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_DESKTOP_H */
