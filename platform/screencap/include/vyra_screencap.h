/*
 * libvyra_screencap: what the screen capturers read of the X11 desktop. The monitors (RandR 1.5)
 * with their outputs, activity, rotation and device ids; copies of a rectangle of the root window
 * through MIT-SHM (XGetImage when shared memory cannot be had) as 32-bit pixels, and the pass
 * that turns them into packed 24-bit rows written bottom-up; the cursor image, its serial and
 * hotspot (XFixes) with the live pointer position; cursor shape-change wake-ups; the probe of the
 * damage-driven capture (MIT-SHM and DAMAGE on the display); the top-level windows with what the
 * window capture asks of them.
 *
 * A session is one connection to the X server named by DISPLAY, used by one thread at a time.
 * The process-wide X error and I/O-error handlers are installed with the first session: an X
 * error on a session is a result of the call that caused it, and a lost server ends the
 * session (every later call fails with VYRA_SCR_ERR_GONE), never the process.
 *
 * A fake session stands in for what an X server under test cannot produce (rotated monitors,
 * suppressed cursors, monochrome cursor masks): the test sets its monitors, screen pixels and
 * cursor, and every call answers from them.
 */
#ifndef VYRA_SCREENCAP_H
#define VYRA_SCREENCAP_H

#include <stdint.h>

#include "libvyra_screencap_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. */
#define VYRA_SCR_OK 0
#define VYRA_SCR_ERR_PARAM (-1)    /* null or out-of-range argument */
#define VYRA_SCR_ERR_DISPLAY (-2)  /* no X server, or a missing extension */
#define VYRA_SCR_ERR_X (-3)        /* the server refused a request */
#define VYRA_SCR_ERR_MEMORY (-4)
#define VYRA_SCR_ERR_GONE (-5)     /* the connection to the server was lost */
#define VYRA_SCR_ERR_FORMAT (-6)   /* a pixel layout this library cannot read */
#define VYRA_SCR_ERR_DENIED (-7)   /* another desktop holds the screen: never on X11, fake sessions only */
#define VYRA_SCR_CHANGED 1         /* nothing copied: ask for the monitors again (VyraScrCopyBottomUpChecked) */

typedef struct VyraScrSession VyraScrSession;

/* Log lines of the library (errors of the server, a lost connection, the fall-back from shared
 * memory); level 1 error, 2 warning, 3 info. One function for the process; null: none. */
typedef void (*VyraScrLogFunc)(int level, const char *text);
VYRA_SCREENCAP_API void VyraScrSetLogFunc(VyraScrLogFunc func);

/* Opens a session on DISPLAY. */
VYRA_SCREENCAP_API int VyraScrOpen(VyraScrSession **session);
VYRA_SCREENCAP_API void VyraScrClose(VyraScrSession *session);
/* 1 while the session's server is reachable, 0 after it was lost. */
VYRA_SCREENCAP_API int VyraScrAlive(const VyraScrSession *session);
/* The session's connection (an Xlib Display *) for other layers' requests on the same thread,
 * such as blanking excluded windows without a connection of their own; null for a fake session
 * or one whose server was lost. It stays the session's: never closed by the caller. */
VYRA_SCREENCAP_API void *VyraScrDisplay(const VyraScrSession *session);

/* 1 when the server named by DISPLAY offers MIT-SHM and DAMAGE, 0 otherwise (also without a
 * server). */
VYRA_SCREENCAP_API int VyraScrProbeDamageCapture(void);

/* ---- Monitors ---- */

#define VYRA_SCR_NAME_MAX 64
#define VYRA_SCR_DEVICE_ID_MAX 128
#define VYRA_SCR_MONITOR_MAX 16

/* The device id of our own virtual display's monitor, and that monitor's name. */
#define VYRA_SCR_VIRTUAL_DEVICE_ID "APP0001"
#define VYRA_SCR_VIRTUAL_MONITOR_NAME "VyraDisplay(App)"

typedef struct VyraScrMonitor {
    char name[VYRA_SCR_NAME_MAX];           /* the RandR monitor name */
    char deviceId[VYRA_SCR_DEVICE_ID_MAX];  /* maker and product of the EDID ("QVC2735"),
                                               "APP0001" for our virtual display, else empty */
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t primary;     /* 1 for the primary monitor */
    int32_t active;      /* 0 when the monitor lists outputs of which none drives a CRTC */
    int32_t rotation;    /* 0, 90, 180 or 270: the CRTC rotation of its first active output */
    uint32_t outputs;    /* number of outputs the monitor lists */
} VyraScrMonitor;

/* Fills at most `capacity` monitors in the server's order; *count gets the number filled. */
VYRA_SCREENCAP_API int VyraScrGetMonitors(VyraScrSession *session, VyraScrMonitor *monitors, uint32_t capacity,
                                          uint32_t *count);

/* ---- Copies of the screen ---- */

/* Copies the root window's rectangle (x, y, width, height) as 32-bit pixels, bytes B, G, R and a
 * fourth byte of no meaning; *pixels points at the first row, rows *stride bytes apart, the
 * caller's to read and change until the next copy or the end of the session. *shared gets 1 when the copy went through
 * shared memory. A rectangle outside the root window fails with VYRA_SCR_ERR_X. */
VYRA_SCREENCAP_API int VyraScrCopy(VyraScrSession *session, int32_t x, int32_t y, int32_t width, int32_t height,
                                   uint8_t **pixels, int32_t *stride, int32_t *shared);

/* 32-bit pixels into packed B, G, R rows: source row i lands in destination row height - 1 - i
 * (the destination's first row is the picture's bottom row). */
VYRA_SCREENCAP_API void VyraScrBgraToBgr24BottomUp(const uint8_t *src, int32_t srcStride, uint8_t *dst,
                                                   int32_t dstStride, int32_t width, int32_t height);

/* Called by VyraScrCopyBottomUp with each band of 32-bit pixels before it is converted: rows
 * first .. first + rows - 1 of the rectangle, `pixels` pointing at row `first`, to draw into. */
typedef void (*VyraScrBandFn)(void *user, uint8_t *pixels, int32_t stride, int32_t first, int32_t rows);

/* The copy of VyraScrCopy turned into packed B, G, R rows bottom-up at dst, as
 * VyraScrBgraToBgr24BottomUp does. Through shared memory the rectangle is asked for in bands and
 * each band converted while the server copies the next. `band` may be null. */
VYRA_SCREENCAP_API int VyraScrCopyBottomUp(VyraScrSession *session, int32_t x, int32_t y, int32_t width,
                                           int32_t height, uint8_t *dst, int32_t dstStride, VyraScrBandFn band,
                                           void *user);

/* VyraScrCopyBottomUp with the server's monitor list asked for in the same go, ahead of the
 * copy, instead of a VyraScrGetMonitors of its own before it: a capture that checks its monitor
 * before every frame waits on the server once per frame, not twice. When the list is not the one
 * the session's last VyraScrGetMonitors answered (or a RandR notice came since), nothing is written
 * and VYRA_SCR_CHANGED is returned: ask for the monitors, then copy. So is it, before anything is
 * asked, when the check cannot ride with the copy (no shared memory, a server without RandR
 * notices, a fake session). */
VYRA_SCREENCAP_API int VyraScrCopyBottomUpChecked(VyraScrSession *session, int32_t x, int32_t y, int32_t width,
                                                  int32_t height, uint8_t *dst, int32_t dstStride,
                                                  VyraScrBandFn band, void *user);

/* Forbids (1) or allows (0) shared memory to the session's later copies. */
VYRA_SCREENCAP_API void VyraScrUseSharedMemory(VyraScrSession *session, int32_t use);

/* ---- Cursor ---- */

#define VYRA_SCR_CURSOR_HIDDEN 0      /* the image is fully transparent */
#define VYRA_SCR_CURSOR_SHOWING 1
#define VYRA_SCR_CURSOR_SUPPRESSED 2  /* never on X11; fake sessions only */

typedef struct VyraScrCursorInfo {
    int32_t flags;          /* VYRA_SCR_CURSOR_* */
    uint32_t serial;        /* changes with every new cursor shape */
    int32_t x;              /* pointer position on the root window */
    int32_t y;
    int32_t xhot;           /* the image pixel that sits on the pointer */
    int32_t yhot;
    uint32_t width;         /* image size */
    uint32_t height;
    int32_t premultiplied;  /* 1: colour pixels with alpha already multiplied in (every X cursor) */
    int32_t monochrome;     /* 1: the pixels are a mask of 2 x height rows, AND mask on top and XOR
                               mask below, each pixel 0x00FFFFFF or 0 (fake sessions only) */
} VyraScrCursorInfo;

/* The current cursor. When `pixels` holds at least width x rows 32-bit pixels (rows = height, or
 * 2 x height for a monochrome mask) they are filled, each 0xAARRGGBB; otherwise only the record
 * is (check its size and call again). */
VYRA_SCREENCAP_API int VyraScrGetCursor(VyraScrSession *session, VyraScrCursorInfo *info, uint32_t *pixels,
                                        uint32_t capacity);
/* The pointer's position on the root window, without the image. */
VYRA_SCREENCAP_API int VyraScrGetPointer(VyraScrSession *session, int32_t *x, int32_t *y);
/* Asks the server for cursor shape-change notices on this session. */
VYRA_SCREENCAP_API int VyraScrWatchCursor(VyraScrSession *session);
/* Waits at most timeoutMs for a shape-change notice: 1 when one (or more) came, 0 on time-out. */
VYRA_SCREENCAP_API int VyraScrWaitCursorChange(VyraScrSession *session, int32_t timeoutMs);
/* Asks the server for notices of the pointer's motion (any device, wherever it is) and of its
 * shape changes on this session; VYRA_SCR_ERR_DISPLAY when the server has no XInput 2. */
VYRA_SCREENCAP_API int VyraScrWatchPointer(VyraScrSession *session);
/* Waits at most timeoutMs for the pointer to move or change its shape: 1 when it did, 0 on
 * time-out. A client's warp of the pointer moves it without a notice: a waiter that must follow
 * warps too asks for the position now and then. On a fake session: 1 once its cursor was set
 * since the last wait. */
VYRA_SCREENCAP_API int VyraScrWaitPointerChange(VyraScrSession *session, int32_t timeoutMs);
/* The same wait, ended early too (1) once wakeFd (a descriptor of the caller's, such as an
 * eventfd it writes to stop its thread) is readable; the caller empties it. A negative wakeFd
 * is none. */
VYRA_SCREENCAP_API int VyraScrWaitPointerChangeOr(VyraScrSession *session, int32_t timeoutMs, int wakeFd);

/* ---- Damage-driven capture ---- */

/* A duplication of one monitor rectangle on a session: the server's DAMAGE reports say which
 * rectangles changed since the last acquire, the pointer (a sprite outside the screen's pixels)
 * is followed through XFixes and the pointer position, and copies go through a shared-memory
 * staging image of the rectangle's size that keeps what earlier copies wrote. One per session;
 * the session's thread alone uses it; destroyed before the session is closed. */
typedef struct VyraScrDupl VyraScrDupl;

#define VYRA_SCR_TIMEOUT 2      /* nothing changed within the time-out */
#define VYRA_SCR_ACCESS_LOST 3  /* the screen's layout changed, a copy was refused or the server went away:
                                   destroy and create again */

/* A rectangle of the monitor, right and bottom exclusive (16 bytes). */
typedef struct VyraScrRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} VyraScrRect;

typedef struct VyraScrDuplFrameInfo {
    uint64_t lastPresentTime;      /* steady-clock ms of the acquire that saw the picture change; 0: unchanged */
    uint64_t lastMouseUpdateTime;  /* the same for a pointer that moved or changed shape; 0: neither */
    uint32_t accumulatedFrames;    /* 1 when the picture changed since the last acquire, else 0 */
    uint32_t totalMetadataSize;    /* 16 x the dirty rectangles (no move rectangles on X) */
    int32_t pointerX;              /* the pointer relative to the monitor's top-left */
    int32_t pointerY;
    int32_t pointerVisible;        /* 0 for a fully transparent cursor image */
    int32_t pointerShapeChanged;   /* 1 when the cursor shape changed since the last acquire */
} VyraScrDuplFrameInfo;

/* Starts following the rectangle (x, y, width, height) of the root window: VYRA_SCR_ERR_DISPLAY
 * without MIT-SHM, DAMAGE or XFixes, VYRA_SCR_ERR_FORMAT when the screen's pixels are not 32-bit
 * B, G, R, x, VYRA_SCR_ERR_PARAM for a rectangle outside the screen or a session that has one.
 * On a fake session it answers what VyraScrFakeQueueAcquire queued. */
VYRA_SCREENCAP_API int VyraScrDuplCreate(VyraScrSession *session, int32_t x, int32_t y, int32_t width,
                                         int32_t height, VyraScrDupl **dupl);
VYRA_SCREENCAP_API void VyraScrDuplDestroy(VyraScrDupl *dupl);
/* Waits at most timeoutMs for a change of the picture or the pointer: VYRA_SCR_OK with *info,
 * VYRA_SCR_TIMEOUT, VYRA_SCR_ACCESS_LOST. The first acquire reports the whole rectangle as
 * changed (the server reports no damage of what was there before) and the pointer as updated. */
VYRA_SCREENCAP_API int VyraScrDuplAcquire(VyraScrDupl *dupl, int32_t timeoutMs, VyraScrDuplFrameInfo *info);
/* The dirty rectangles of the last acquire, in monitor coordinates and inside it: at most
 * `capacity` filled, *count gets how many there are. */
VYRA_SCREENCAP_API int VyraScrDuplGetDirtyRects(VyraScrDupl *dupl, VyraScrRect *rects, uint32_t capacity,
                                                uint32_t *count);
/* Copies the whole rectangle (rect null) or one rectangle of it into the staging image at its place;
 * VYRA_SCR_ACCESS_LOST when the server refuses or is gone. */
VYRA_SCREENCAP_API int VyraScrDuplCopy(VyraScrDupl *dupl, const VyraScrRect *rect);
/* The staging image: 32-bit B, G, R, x rows, *stride bytes apart, valid until the duplication is
 * destroyed. */
VYRA_SCREENCAP_API int VyraScrDuplPixels(VyraScrDupl *dupl, uint8_t **pixels, int32_t *stride);

/* The angle (0, 90, 180, 270) by which the duplication's pictures are turned against the desktop:
 * always 0 on X, where a turned monitor's pictures come upright. A fake duplication answers the
 * rotation of the fake monitor with its rectangle: its pictures stand for a panel's own
 * orientation. */
VYRA_SCREENCAP_API int32_t VyraScrDuplRotation(const VyraScrDupl *dupl);

/* ---- Top-level windows ---- */

#define VYRA_SCR_CLASS_MAX 256
#define VYRA_SCR_TITLE_MAX 256

/* One top-level window. Windows are X window ids; for a window a window manager frames, the
 * client window the application made (the frame seen through). */
typedef struct VyraScrWindow {
    uint32_t id;
    uint32_t owner;       /* the window it belongs to (WM_TRANSIENT_FOR), 0 for none */
    int32_t x;            /* outer rectangle on the root: the frame around it, else the window with */
    int32_t y;            /* its border and the decorations it declares (_NET_FRAME_EXTENTS) */
    int32_t width;
    int32_t height;
    int32_t viewable;     /* mapped, and so are the windows it lies in */
    int32_t inputOnly;    /* a window without pixels */
    int32_t pid;          /* process of the client that made it (X-Resource, else _NET_WM_PID); 0 unknown */
    int32_t toolWindow;   /* a utility window, menu, tooltip or notification (_NET_WM_WINDOW_TYPE) */
    int32_t desktop;      /* the desktop's own window (_NET_WM_WINDOW_TYPE_DESKTOP) */
    int32_t modal;        /* a modal dialog (_NET_WM_STATE_MODAL) */
    char className[VYRA_SCR_CLASS_MAX];  /* the class part of WM_CLASS as set, else empty */
    char title[VYRA_SCR_TITLE_MAX];      /* UTF-8: _NET_WM_NAME, else WM_NAME, else empty */
} VyraScrWindow;

/* The root window's id (the desktop window): VYRA_SCR_FAKE_ROOT for a fake session, 0 for null. */
VYRA_SCREENCAP_API uint32_t VyraScrRootWindow(const VyraScrSession *session);
/* Fills at most `capacity` top-level windows, topmost first, in the server's stacking order
 * (override-redirect pop-ups and menus included); *count gets the number filled. Reading a
 * window's properties never waits for its program. Only id, rectangle, viewable and inputOnly
 * are read of windows that are not viewable. A fake session answers what VyraScrFakeSetWindows
 * set. */
VYRA_SCREENCAP_API int VyraScrGetWindows(VyraScrSession *session, VyraScrWindow *windows, uint32_t capacity,
                                         uint32_t *count);
/* One window, read as VyraScrGetWindows does (the root: its size at 0, 0); VYRA_SCR_ERR_X when
 * it does not exist. A fake session's root is its screen's size. */
VYRA_SCREENCAP_API int VyraScrGetWindow(VyraScrSession *session, uint32_t window, VyraScrWindow *info);
/* Restores, raises and focuses the window: asks the window manager when one runs, else maps and
 * raises it and gives it the input focus. A fake session moves it to the top of its list. */
VYRA_SCREENCAP_API int VyraScrActivateWindow(VyraScrSession *session, uint32_t window);

/* ---- Fake sessions ---- */

/* The root window of every fake session. */
#define VYRA_SCR_FAKE_ROOT 1u

/* A session with no server: no monitors, a black 0 x 0 screen, a hidden cursor, no windows until
 * set. */
VYRA_SCREENCAP_API int VyraScrOpenFake(VyraScrSession **session);
/* Replaces its monitors (at most VYRA_SCR_MONITOR_MAX). */
VYRA_SCREENCAP_API int VyraScrFakeSetMonitors(VyraScrSession *session, const VyraScrMonitor *monitors,
                                              uint32_t count);
/* Replaces its screen by a copy of 32-bit pixels (rows stride bytes apart). */
VYRA_SCREENCAP_API int VyraScrFakeSetScreen(VyraScrSession *session, const uint8_t *pixels, int32_t width,
                                            int32_t height, int32_t stride);
/* Replaces its cursor: the record and a copy of its pixels (null for none). */
VYRA_SCREENCAP_API int VyraScrFakeSetCursor(VyraScrSession *session, const VyraScrCursorInfo *info,
                                            const uint32_t *pixels);
/* Moves its pointer as a client's warp does: no pointer wait ends for it. */
VYRA_SCREENCAP_API int VyraScrFakeWarpPointer(VyraScrSession *session, int32_t x, int32_t y);
/* How many pointer waits began on the fake session, and how many of them ended on their time-out. */
VYRA_SCREENCAP_API int VyraScrFakePointerWaits(VyraScrSession *session, uint32_t *begun, uint32_t *timedOut);
/* Queues what a later VyraScrDuplAcquire on the fake session's duplication answers:
 * VYRA_SCR_OK with these dirty rectangles (none: a pointer-only frame), VYRA_SCR_TIMEOUT or
 * VYRA_SCR_ACCESS_LOST (at most 1024 queued, 256 rectangles each). With nothing queued an
 * acquire times out at once. A fake duplication's copies read the fake screen. */
VYRA_SCREENCAP_API int VyraScrFakeQueueAcquire(VyraScrSession *session, int32_t result, const VyraScrRect *rects,
                                               uint32_t count);
/* Makes the next `count` VyraScrDuplCreate calls on the fake session fail with VYRA_SCR_ERR_DENIED. */
VYRA_SCREENCAP_API int VyraScrFakeDenyCreates(VyraScrSession *session, uint32_t count);
/* How many copies its duplications made so far: of the whole rectangle, and of one rectangle. */
VYRA_SCREENCAP_API int VyraScrFakeCopyCounts(VyraScrSession *session, uint32_t *whole, uint32_t *rects);
/* Replaces its top-level windows (topmost first, at most 1024): what its window walk answers, as
 * given, whatever their fields hold. */
VYRA_SCREENCAP_API int VyraScrFakeSetWindows(VyraScrSession *session, const VyraScrWindow *windows, uint32_t count);
/* Makes the fake server gone: later calls fail as on a lost connection. */
VYRA_SCREENCAP_API void VyraScrFakeLose(VyraScrSession *session);

#ifdef __cplusplus
}
#endif

#endif
