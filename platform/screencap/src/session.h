// Inside the X11 capture layer: the session record and the helpers its parts share.
#ifndef VYRA_SCREENCAP_SESSION_H
#define VYRA_SCREENCAP_SESSION_H

#include "vyra_screencap.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <xcb/randr.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <deque>
#include <cstdint>
#include <vector>

struct VyraScrSession {
    bool fake = false;
    Display *display = nullptr;
    Window root = None;
    std::atomic<bool> gone{false};
    // The code of the last X error the server sent on this connection (0: none since cleared).
    std::atomic<int> lastError{0};

    // Copies through shared memory while the server allows them; XGetImage otherwise.
    bool shmAvailable = false;
    bool shmAllowed = true;
    bool shmAttached = false;
    XShmSegmentInfo shm{};
    XImage *shmImage = nullptr;
    XImage *plainImage = nullptr;
    std::vector<uint8_t> converted;  // pixels of a layout other than 32-bit B, G, R, x

    bool fixes = false;
    int fixesEventBase = 0;
    // Raw pointer motion through XInput 2, asked for by VyraScrWatchPointer.
    bool pointerWatch = false;
    int xiOpcode = 0;
    std::atomic<uint32_t> pointerQueries{0};  // position round trips to the server so far
    // Without a motion notice the damage-driven capture still asks for the position when it last
    // did this long ago: a client's warp of the pointer sends no notice.
    uint32_t pointerRecheckMs = 100;
    // A pointer that has not moved for this long is rechecked kStillRecheckFactor times less
    // often: on a still screen the recheck is most of the capture thread's wake-ups, and a warp
    // right after the pointer moved (a client centring it, a drag's end) is still seen at once.
    uint32_t pointerStillMs = 2000;
    static constexpr uint32_t kStillRecheckFactor = 5;

    // The damage-driven capture of this session, if one was created.
    VyraScrDupl *dupl = nullptr;

    // The monitors as last read, with the server's own list they came from. Their outputs and
    // CRTCs are read again only when that list changes or the server reports a change of the
    // screen, its outputs, CRTCs or output properties (notices asked for when the session opens).
    bool randrNotices = false;
    int randrEventBase = 0;
    // The root window's configure notices, which also tell of a monitor another client set.
    bool rootNotices = false;
    bool monitorsValid = false;
    std::atomic<uint32_t> monitorQueries{0};  // monitor-list round trips to the server so far
    std::vector<long> monitorLayout;
    std::vector<VyraScrMonitor> monitors;

    // Fake server.
    std::vector<VyraScrMonitor> fakeMonitors;
    std::vector<uint8_t> fakeScreen;
    int32_t fakeWidth = 0;
    int32_t fakeHeight = 0;
    // The fake cursor is set by a test while a capture thread reads and waits on it.
    std::mutex fakeCursorMutex;
    std::condition_variable fakeCursorSet;
    uint64_t fakeCursorChanges = 0;
    uint64_t fakeCursorSeen = 0;
    uint32_t fakePointerWaits = 0;
    uint32_t fakePointerTimeouts = 0;
    VyraScrCursorInfo fakeCursor{};
    struct FakeAcquire {
        int32_t result;
        std::vector<VyraScrRect> rects;
    };
    std::deque<FakeAcquire> fakeAcquires;
    std::vector<uint32_t> fakeCursorPixels;
    uint32_t fakeDeniedCreates = 0;
    std::vector<VyraScrWindow> fakeWindows;  // topmost first
    uint32_t fakeWholeCopies = 0;
    uint32_t fakeRectCopies = 0;
};

namespace vyra::screencap {

void Log(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Clears the session's error, so that a following XSync tells whether the requests since failed.
void ClearError(VyraScrSession *session);
// Waits for the server's answers; VYRA_SCR_OK, VYRA_SCR_ERR_X after an error, VYRA_SCR_ERR_GONE.
int SyncResult(VyraScrSession *session);
// VYRA_SCR_ERR_GONE for a lost session, VYRA_SCR_ERR_PARAM for null, else VYRA_SCR_OK.
int Usable(const VyraScrSession *session);

void ReleaseImages(VyraScrSession *session);

// Called with every event the session reads: a RandR notice makes the next monitor query ask the
// server again.
void NoteEvent(VyraScrSession *session, const XEvent &event);
// True for 32-bit pixels B, G, R, x in memory.
bool IsBgrx(const XImage *image);

// What the damage-driven capture takes from every event the session reads: damage, cursor
// shape notices and changes of the screen's layout.
void DuplNoteEvent(VyraScrSession *session, const XEvent &event);

// Reads the RandR notices that came since, without waiting for the server.
void TakeRandrNotices(VyraScrSession *session);
// True when the server's monitor list in `reply` is the one the session's last monitor query
// answered and kept (no notice came since).
bool SameMonitorLayout(const VyraScrSession *session, const xcb_randr_get_monitors_reply_t *reply);

// One row of 32-bit pixels into packed B, G, R: the plain form and the SSSE3 one, and the one this
// processor runs.
using RowPass = void (*)(const uint8_t *in, uint8_t *out, int32_t width);
void BgraToBgr24RowPlain(const uint8_t *in, uint8_t *out, int32_t width);
void BgraToBgr24RowSsse3(const uint8_t *in, uint8_t *out, int32_t width);
void BgraToBgr24RowSsse3Stream(const uint8_t *in, uint8_t *out, int32_t width);
RowPass ChosenRowPass();

// "QVC2735": the maker letters and product code of an EDID block that the server hands out (any
// client may set an output's EDID property); false for a block that is not one.
bool EdidDeviceId(const uint8_t *edid, size_t length, char *id, size_t size);

}  // namespace vyra::screencap

#endif
