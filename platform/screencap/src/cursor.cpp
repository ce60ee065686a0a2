// The cursor through XFixes: its image (Xlib hands each pixel as an unsigned long, the ARGB value
// in its low 32 bits, alpha already multiplied in), serial and hotspot, the pointer position and
// the shape-change and motion notices.
#include "session.h"

#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace vyra::screencap {
namespace {

// Asks the server for XFixes and remembers only a yes: a failed query is repeated at the next
// call. A yes also fills fixesEventBase, without which cursor notices can't be told apart from
// other events, so code that matches on it has to come after this.
bool EnsureFixes(VyraScrSession *session)
{
    if (!session->fixes) {
        int error = 0;
        session->fixes = XFixesQueryExtension(session->display, &session->fixesEventBase, &error) == True;
    }
    return session->fixes;
}

int FakeCursor(VyraScrSession *session, VyraScrCursorInfo *info, uint32_t *pixels, uint32_t capacity)
{
    // One lock covers both copies, so the info and the pixels belong to the same cursor. The info
    // is filled even when the pixel buffer is null or too small.
    std::lock_guard<std::mutex> lock(session->fakeCursorMutex);
    *info = session->fakeCursor;
    const size_t need = session->fakeCursorPixels.size();
    if (pixels != nullptr && need > 0 && capacity >= need) {
        memcpy(pixels, session->fakeCursorPixels.data(), need * sizeof(uint32_t));
    }
    return VYRA_SCR_OK;
}

// Whether the caller's wake descriptor is readable now.
bool WokenBy(int wakeFd)
{
    if (wakeFd < 0) {
        return false;
    }
    pollfd fd{wakeFd, POLLIN, 0};
    return poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) != 0;
}

// Reads the session's events for at most timeoutMs until a shape-change notice (or, with
// `motion`, a raw motion event of XInput 2) came: 1 when one did or wakeFd became readable, 0 on
// time-out.
int WaitForPointerNotice(VyraScrSession *session, int32_t timeoutMs, bool motion, int wakeFd = -1)
{
    // The deadline is fixed once, so unrelated events don't lengthen the wait: with 100 ms asked
    // and such an event after 30, the next poll gets about 70. A zero or negative timeout still
    // reads what is queued, because the deadline is checked after the queue.
    Display *d = session->display;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    bool changed = false;
    for (;;) {
        // The queue is emptied before the result is looked at, so several notices that arrived
        // together end one wait, not several.
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            // XNextEvent takes the event off the queue, so each one is passed on here, even if it
            // doesn't end this wait; otherwise damage or layout events would be lost to the
            // capture.
            NoteEvent(session, event);
            if (event.type == session->fixesEventBase + XFixesCursorNotify) {
                changed = true;
            } else if (motion && event.type == GenericEvent && event.xcookie.extension == session->xiOpcode) {
                changed = changed || event.xcookie.evtype == XI_RawMotion;
            }
        }
        if (changed || session->gone.load()) {
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        // Without a wake descriptor only the first entry is polled, and the second keeps revents
        // at 0, so the test below stays false.
        pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {wakeFd, POLLIN, 0}};
        if (poll(fds, wakeFd >= 0 ? 2 : 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        // The descriptor is only looked at, not read: until the caller empties it, later waits
        // that get as far as the poll return at once.
        if ((fds[1].revents & POLLIN) != 0) {
            changed = true;
            break;
        }
        // Readable: XPending reads what arrived (and notices a closed connection).
    }
    // A lost connection wins over a notice read in the same round.
    if (session->gone.load()) {
        return VYRA_SCR_ERR_GONE;
    }
    return changed ? 1 : 0;
}

int FakeWaitPointerChange(VyraScrSession *session, int32_t timeoutMs, int wakeFd)
{
    std::unique_lock<std::mutex> lock(session->fakeCursorMutex);
    ++session->fakePointerWaits;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    // Compares counters rather than a flag, so a change made before the wait began counts too.
    // With 5 changes and 3 seen, the call returns 1 at once and marks 5 as seen: two changes, one
    // notice.
    const auto set = [&] { return session->fakeCursorChanges != session->fakeCursorSeen; };
    bool changed = false;
    bool woken = false;
    if (wakeFd < 0) {
        changed = session->fakeCursorSet.wait_until(lock, deadline, set);
    } else {
        // A descriptor cannot wake a condition variable: it is looked at every few milliseconds.
        constexpr auto kLook = std::chrono::milliseconds(5);
        // The change is tested before the descriptor, and both before the time, so a change that
        // came in during the last slice is still reported after the deadline.
        while (!(changed = set()) && !(woken = WokenBy(wakeFd)) && std::chrono::steady_clock::now() < deadline) {
            (void)session->fakeCursorSet.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + kLook),
                                                    set);
        }
    }
    // The lock has been held since the last test, so no change can slip in uncounted here, even
    // when the descriptor ended the wait.
    session->fakeCursorSeen = session->fakeCursorChanges;
    if (!changed && !woken) {
        ++session->fakePointerTimeouts;
    }
    return changed || woken ? 1 : 0;
}

}  // namespace
}  // namespace vyra::screencap

using namespace vyra::screencap;

extern "C" {

int VyraScrGetCursor(VyraScrSession *session, VyraScrCursorInfo *info, uint32_t *pixels, uint32_t capacity)
{
    int rc = Usable(session);
    if (rc != VYRA_SCR_OK) {
        return rc;
    }
    if (info == nullptr) {
        return VYRA_SCR_ERR_PARAM;
    }
    if (session->fake) {
        return FakeCursor(session, info, pixels, capacity);
    }
    if (!EnsureFixes(session)) {
        return VYRA_SCR_ERR_DISPLAY;
    }
    ClearError(session);
    XFixesCursorImage *image = XFixesGetCursorImage(session->display);
    if (image == nullptr) {
        return session->gone.load() ? VYRA_SCR_ERR_GONE : VYRA_SCR_ERR_X;
    }
    *info = VyraScrCursorInfo{};
    info->x = image->x;
    info->y = image->y;
    info->xhot = image->xhot;
    info->yhot = image->yhot;
    info->width = image->width;
    info->height = image->height;
    info->serial = static_cast<uint32_t>(image->cursor_serial);
    info->premultiplied = 1;
    // All pixels or none are handed out: a 24x24 cursor needs a capacity of 576. Width and height
    // are reported either way, so a caller can ask again with a larger buffer.
    const size_t count = static_cast<size_t>(image->width) * image->height;
    bool visible = false;
    // Runs without a buffer as well, since visibility comes from the pixels; the damage capture
    // calls with null and 0 just for the flags.
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = static_cast<uint32_t>(image->pixels[i]);
        // Any alpha above zero counts as visible: 0x01000000 does, 0x00000000 doesn't.
        visible = visible || (p >> 24) != 0;
        if (pixels != nullptr && capacity >= count) {
            pixels[i] = p;
        }
    }
    // X has no "hidden" state to ask for: a cursor without one opaque pixel shows nothing.
    info->flags = visible ? VYRA_SCR_CURSOR_SHOWING : VYRA_SCR_CURSOR_HIDDEN;
    XFree(image);
    return VYRA_SCR_OK;
}

// Gives the position relative to the root window; a caller working on one monitor subtracts its
// origin. The outputs are written only on success.
int VyraScrGetPointer(VyraScrSession *session, int32_t *x, int32_t *y)
{
    int rc = Usable(session);
    if (rc != VYRA_SCR_OK) {
        return rc;
    }
    if (x == nullptr || y == nullptr) {
        return VYRA_SCR_ERR_PARAM;
    }
    if (session->fake) {
        std::lock_guard<std::mutex> lock(session->fakeCursorMutex);
        *x = session->fakeCursor.x;
        *y = session->fakeCursor.y;
        return VYRA_SCR_OK;
    }
    Window rootReturn = None;
    Window child = None;
    int rx = 0;
    int ry = 0;
    int wx = 0;
    int wy = 0;
    unsigned mask = 0;
    ++session->pointerQueries;
    // Also fails when the pointer is on another screen than this root, hence the separate check
    // for a lost connection.
    if (XQueryPointer(session->display, session->root, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask) != True) {
        return session->gone.load() ? VYRA_SCR_ERR_GONE : VYRA_SCR_ERR_X;
    }
    *x = rx;
    *y = ry;
    return VYRA_SCR_OK;
}

int VyraScrWatchCursor(VyraScrSession *session)
{
    int rc = Usable(session);
    if (rc != VYRA_SCR_OK || session->fake) {
        return rc;
    }
    if (!EnsureFixes(session)) {
        return VYRA_SCR_ERR_DISPLAY;
    }
    ClearError(session);
    // The selection has no reply, so a refusal shows only after the round trip that follows.
    XFixesSelectCursorInput(session->display, session->root, XFixesDisplayCursorNotifyMask);
    return SyncResult(session);
}

int VyraScrWaitCursorChange(VyraScrSession *session, int32_t timeoutMs)
{
    int rc = Usable(session);
    if (rc != VYRA_SCR_OK) {
        return rc;
    }
    // Returns at once, without waiting out the timeout.
    if (session->fake || !session->fixes) {
        return 0;
    }
    return WaitForPointerNotice(session, timeoutMs, false);
}

// Adds raw motion to the cursor notices; calling it again doesn't repeat the XInput setup.
int VyraScrWatchPointer(VyraScrSession *session)
{
    int rc = VyraScrWatchCursor(session);
    if (rc != VYRA_SCR_OK || session->fake) {
        return rc;
    }
    if (!session->pointerWatch) {
        int event = 0;
        int error = 0;
        int major = 2;
        int minor = 0;
        // The opcode kept here is what generic events are matched against. The version must be
        // announced before other XInput 2 requests.
        if (XQueryExtension(session->display, "XInputExtension", &session->xiOpcode, &event, &error) != True ||
            XIQueryVersion(session->display, &major, &minor) != Success) {
            return VYRA_SCR_ERR_DISPLAY;
        }
        // Raw events go to the root window whichever window the pointer is over.
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawMotion);
        XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
        ClearError(session);
        XISelectEvents(session->display, session->root, &mask, 1);
        rc = SyncResult(session);
        if (rc != VYRA_SCR_OK) {
            return rc;
        }
        // Set only once the server accepted the selection, because waiting for pointer changes is
        // refused without it.
        session->pointerWatch = true;
    }
    return VYRA_SCR_OK;
}

int VyraScrWaitPointerChange(VyraScrSession *session, int32_t timeoutMs)
{
    // A negative descriptor means none.
    return VyraScrWaitPointerChangeOr(session, timeoutMs, -1);
}

int VyraScrWaitPointerChangeOr(VyraScrSession *session, int32_t timeoutMs, int wakeFd)
{
    int rc = Usable(session);
    if (rc != VYRA_SCR_OK) {
        return rc;
    }
    if (session->fake) {
        return FakeWaitPointerChange(session, timeoutMs, wakeFd);
    }
    if (!session->pointerWatch) {
        return VYRA_SCR_ERR_PARAM;
    }
    return WaitForPointerNotice(session, timeoutMs, true, wakeFd);
}

}  // extern "C"
