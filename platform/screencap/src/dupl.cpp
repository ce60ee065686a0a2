// Damage-driven capture of one monitor rectangle: the server's raw damage rectangles say what
// changed, XFixes notices and the pointer position say what the pointer did (X draws it as a
// sprite, so it makes no damage), and copies land in a shared-memory staging image that keeps
// earlier copies, like a staging texture.
#include "session.h"

#include <X11/Xlib-xcb.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

struct VyraScrDupl {
    VyraScrSession *session = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int damageEventBase = 0;
    Damage damage = None;

    // What came since the last acquire.
    bool first = true;      // the first acquire reports the whole rectangle
    bool lost = false;      // the screen's layout changed: access lost until created again
    bool shapeChanged = false;
    std::vector<VyraScrRect> pending;
    bool pendingOverflow = false;
    VyraScrRect pendingBounds{};

    // Of the last acquire.
    std::vector<VyraScrRect> rects;
    bool pointerKnown = false;
    // With the session's pointer watch, the position is asked for only after a motion notice, at
    // the first acquire, or when it was last asked for pointerRecheckMs ago (warps): a still
    // pointer costs a round trip to the server a few times a second, not at every acquire.
    bool motionNotices = false;
    bool motionSeen = true;
    std::chrono::steady_clock::time_point pointerAsked{};
    std::chrono::steady_clock::time_point pointerMovedAt{};
    int32_t pointerX = 0;
    int32_t pointerY = 0;
    bool pointerVisible = true;

    // Staging image (first half of the segment) and the scratch image a single rectangle arrives in.
    XShmSegmentInfo shm{};
    bool attached = false;
    uint8_t *staging = nullptr;
    uint8_t *scratch = nullptr;
    std::vector<uint8_t> fakeStaging;  // a fake session's staging image
};

namespace vyra::screencap {
namespace {

// Damage rectangles kept between two acquires; past that they are kept as their bounding box.
constexpr size_t kPendingMax = 512;

uint64_t NowMs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

VyraScrRect Unite(const VyraScrRect &a, const VyraScrRect &b)
{
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// A damaged rectangle of the root, in monitor coordinates and clipped to it; false when outside.
bool ToMonitor(const VyraScrDupl *d, int32_t x, int32_t y, int32_t w, int32_t h, VyraScrRect *out)
{
    const int32_t left = std::max(x - d->x, 0);
    const int32_t top = std::max(y - d->y, 0);
    const int32_t right = std::min(x + w - d->x, d->width);
    const int32_t bottom = std::min(y + h - d->y, d->height);
    if (left >= right || top >= bottom) {
        return false;
    }
    *out = {left, top, right, bottom};
    return true;
}

void AddPending(VyraScrDupl *d, const VyraScrRect &r)
{
    d->pendingBounds = d->pending.empty() && !d->pendingOverflow ? r : Unite(d->pendingBounds, r);
    if (d->pendingOverflow) {
        return;
    }
    if (d->pending.size() == kPendingMax) {
        d->pending.clear();
        d->pendingOverflow = true;
        return;
    }
    d->pending.push_back(r);
}

bool HasPending(const VyraScrDupl *d)
{
    return d->first || d->pendingOverflow || !d->pending.empty();
}

// Whether the server sent anything since the connection was last read.
bool ConnectionReadable(Display *display)
{
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    return poll(&fd, 1, 0) > 0;
}

void DrainEvents(VyraScrSession *session)
{
    Display *display = session->display;
    // Every read of the connection ends with what it brought queued (the loop below, and the
    // round trips of requests), so with nothing queued and nothing readable there is nothing
    // to drain. Asking the library to be sure read the connection twice, and an interval of a
    // still screen drains it twice.
    if (QLength(display) == 0 && !ConnectionReadable(display)) {
        return;
    }
    while (!session->gone.load() && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        NoteEvent(session, event);
    }
}

// The pointer position; true when it differs from the one of the last acquire.
bool PointerMoved(VyraScrDupl *d)
{
    const auto now = std::chrono::steady_clock::now();
    const VyraScrSession *s = d->session;
    const bool stillLong = d->pointerKnown && now - d->pointerMovedAt >= std::chrono::milliseconds(s->pointerStillMs);
    const uint64_t recheckMs =
        static_cast<uint64_t>(s->pointerRecheckMs) * (stillLong ? VyraScrSession::kStillRecheckFactor : 1u);
    if (d->motionNotices && !d->motionSeen && now - d->pointerAsked < std::chrono::milliseconds(recheckMs)) {
        return false;
    }
    d->motionSeen = false;
    d->pointerAsked = now;
    int32_t x = 0;
    int32_t y = 0;
    if (VyraScrGetPointer(d->session, &x, &y) != VYRA_SCR_OK) {
        return false;
    }
    x -= d->x;
    y -= d->y;
    const bool moved = !d->pointerKnown || x != d->pointerX || y != d->pointerY;
    if (moved) {
        d->pointerMovedAt = now;
    }
    d->pointerKnown = true;
    d->pointerX = x;
    d->pointerY = y;
    return moved;
}

void ReleaseStaging(VyraScrDupl *d)
{
    VyraScrSession *s = d->session;
    if (d->attached && !s->gone.load()) {
        XShmDetach(s->display, &d->shm);
        XSync(s->display, False);
    }
    d->attached = false;
    if (d->shm.shmaddr != nullptr && d->shm.shmaddr != reinterpret_cast<char *>(-1)) {
        shmdt(d->shm.shmaddr);
    }
    d->shm = XShmSegmentInfo{};
    d->staging = nullptr;
    d->scratch = nullptr;
}

int CreateStaging(VyraScrDupl *d)
{
    VyraScrSession *s = d->session;
    const size_t bytes = static_cast<size_t>(d->width) * static_cast<size_t>(d->height) * 4;
    d->shm.shmid = shmget(IPC_PRIVATE, 2 * bytes, IPC_CREAT | 0600);
    if (d->shm.shmid < 0) {
        return VYRA_SCR_ERR_MEMORY;
    }
    d->shm.shmaddr = static_cast<char *>(shmat(d->shm.shmid, nullptr, 0));
    // Gone with the last attachment, so a process that ends without destroying leaves nothing.
    shmctl(d->shm.shmid, IPC_RMID, nullptr);
    if (d->shm.shmaddr == reinterpret_cast<char *>(-1)) {
        d->shm.shmaddr = nullptr;
        return VYRA_SCR_ERR_MEMORY;
    }
    d->shm.readOnly = False;
    ClearError(s);
    XShmAttach(s->display, &d->shm);
    const int rc = SyncResult(s);
    if (rc != VYRA_SCR_OK) {
        Log(2, "shared memory refused by the X server, no damage-driven capture");
        return rc == VYRA_SCR_ERR_GONE ? rc : VYRA_SCR_ERR_DISPLAY;
    }
    d->attached = true;
    d->staging = reinterpret_cast<uint8_t *>(d->shm.shmaddr);
    d->scratch = d->staging + bytes;
    memset(d->staging, 0, bytes);
    return VYRA_SCR_OK;
}

// One XShmGetImage of a root rectangle into the segment at `offset`, rows `w` pixels long.
int GetImage(VyraScrDupl *d, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t offset)
{
    VyraScrSession *s = d->session;
    xcb_connection_t *c = XGetXCBConnection(s->display);
    xcb_generic_error_t *error = nullptr;
    xcb_shm_get_image_reply_t *reply = xcb_shm_get_image_reply(
        c,
        xcb_shm_get_image(c, static_cast<xcb_drawable_t>(s->root), static_cast<int16_t>(x), static_cast<int16_t>(y),
                          static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0xFFFFFFFFu,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_shm_seg_t>(d->shm.shmseg), offset),
        &error);
    const bool ok = reply != nullptr && error == nullptr;
    if (error != nullptr) {
        s->lastError.store(error->error_code);
        Log(2, "damage capture copy refused by the X server (error %d)", error->error_code);
    }
    free(reply);
    free(error);
    if (xcb_connection_has_error(c) != 0) {
        XSync(s->display, False);
        s->gone.store(true);
    }
    return ok ? VYRA_SCR_OK : VYRA_SCR_ACCESS_LOST;
}

int CreateFake(VyraScrSession *session, int32_t x, int32_t y, int32_t width, int32_t height, VyraScrDupl **dupl)
{
    if (session->fakeDeniedCreates > 0) {
        --session->fakeDeniedCreates;
        return VYRA_SCR_ERR_DENIED;
    }
    if (session->dupl != nullptr || width <= 0 || height <= 0 || x < 0 || y < 0 || x > session->fakeWidth - width ||
        y > session->fakeHeight - height) {
        return VYRA_SCR_ERR_PARAM;
    }
    auto *d = new (std::nothrow) VyraScrDupl;
    if (d == nullptr) {
        return VYRA_SCR_ERR_MEMORY;
    }
    d->session = session;
    d->x = x;
    d->y = y;
    d->width = width;
    d->height = height;
    d->first = false;
    d->fakeStaging.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    d->staging = d->fakeStaging.data();
    session->dupl = d;
    *dupl = d;
    return VYRA_SCR_OK;
}

int AcquireFake(VyraScrDupl *d, VyraScrDuplFrameInfo *info)
{
    VyraScrSession *s = d->session;
    if (s->gone.load()) {
        return VYRA_SCR_ACCESS_LOST;
    }
    if (s->fakeAcquires.empty()) {
        return VYRA_SCR_TIMEOUT;
    }
    VyraScrSession::FakeAcquire next = std::move(s->fakeAcquires.front());
    s->fakeAcquires.pop_front();
    if (next.result != VYRA_SCR_OK) {
        return next.result;
    }
    d->rects.clear();
    for (const VyraScrRect &r : next.rects) {
        VyraScrRect clipped{};
        if (ToMonitor(d, d->x + r.left, d->y + r.top, r.right - r.left, r.bottom - r.top, &clipped)) {
            d->rects.push_back(clipped);
        }
    }
    // Damage noted on the fake session (no server sends any; a test may) comes along.
    if (d->pendingOverflow) {
        d->rects.push_back(d->pendingBounds);
    } else {
        d->rects.insert(d->rects.end(), d->pending.begin(), d->pending.end());
    }
    d->pending.clear();
    d->pendingOverflow = false;
    const uint64_t now = NowMs();
    if (!d->rects.empty()) {
        info->accumulatedFrames = 1;
        info->lastPresentTime = now;
        info->totalMetadataSize = static_cast<uint32_t>(d->rects.size() * sizeof(VyraScrRect));
    } else {
        info->lastMouseUpdateTime = now;
    }
    info->pointerVisible = 1;
    return VYRA_SCR_OK;
}

// The fake screen's rectangle into the staging image at its place.
void CopyFake(VyraScrDupl *d, const VyraScrRect &r)
{
    const VyraScrSession *s = d->session;
    const size_t screenRow = static_cast<size_t>(s->fakeWidth) * 4;
    const size_t stride = static_cast<size_t>(d->width) * 4;
    for (int32_t j = r.top; j < r.bottom; ++j) {
        memcpy(d->staging + static_cast<size_t>(j) * stride + static_cast<size_t>(r.left) * 4,
               s->fakeScreen.data() + static_cast<size_t>(d->y + j) * screenRow + static_cast<size_t>(d->x + r.left) * 4,
               static_cast<size_t>(r.right - r.left) * 4);
    }
}

}  // namespace

void DuplNoteEvent(VyraScrSession *session, const XEvent &event)
{
    VyraScrDupl *d = session->dupl;
    if (d == nullptr) {
        return;
    }
    if (event.type == d->damageEventBase + XDamageNotify) {
        const auto &e = reinterpret_cast<const XDamageNotifyEvent &>(event);
        VyraScrRect r{};
        if (ToMonitor(d, e.area.x, e.area.y, e.area.width, e.area.height, &r)) {
            AddPending(d, r);
        }
        return;
    }
    if (session->fixes && event.type == session->fixesEventBase + XFixesCursorNotify) {
        d->shapeChanged = true;
        return;
    }
    if (session->pointerWatch && event.type == GenericEvent && event.xcookie.extension == session->xiOpcode) {
        d->motionSeen = true;
        return;
    }
    if (session->randrNotices) {
        if (event.type == session->randrEventBase + RRScreenChangeNotify) {
            d->lost = true;
        } else if (event.type == session->randrEventBase + RRNotify &&
                   reinterpret_cast<const XRRNotifyEvent &>(event).subtype == RRNotify_CrtcChange) {
            d->lost = true;
        }
    }
}

}  // namespace vyra::screencap

using namespace vyra::screencap;

extern "C" {

int VyraScrDuplCreate(VyraScrSession *session, int32_t x, int32_t y, int32_t width, int32_t height,
                      VyraScrDupl **dupl)
{
    if (dupl == nullptr) {
        return VYRA_SCR_ERR_PARAM;
    }
    *dupl = nullptr;
    int rc = Usable(session);
    if (rc != VYRA_SCR_OK) {
        return rc;
    }
    if (session->fake) {
        return CreateFake(session, x, y, width, height, dupl);
    }
    Display *display = session->display;
    const int screen = DefaultScreen(display);
    // The scratch image sits behind the staging one in a segment whose offsets are 32-bit.
    if (session->dupl != nullptr || width <= 0 || height <= 0 || x < 0 || y < 0 ||
        x > DisplayWidth(display, screen) - width || y > DisplayHeight(display, screen) - height ||
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 > UINT32_MAX / 2) {
        return VYRA_SCR_ERR_PARAM;
    }
    int damageError = 0;
    int damageEvent = 0;
    if (!session->shmAvailable || XDamageQueryExtension(display, &damageEvent, &damageError) != True ||
        VyraScrWatchCursor(session) != VYRA_SCR_OK) {
        return VYRA_SCR_ERR_DISPLAY;
    }
    // The screen's pixels as a copy hands them: only 32-bit B, G, R, x can be passed on as they are.
    XImage *probe = XCreateImage(display, DefaultVisual(display, screen),
                                 static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, 0, nullptr, 1, 1, 32,
                                 0);
    const bool bgrx = probe != nullptr && IsBgrx(probe);
    if (probe != nullptr) {
        XDestroyImage(probe);
    }
    if (!bgrx) {
        Log(2, "screen of depth %d is not 32-bit BGRA: no damage-driven capture", DefaultDepth(display, screen));
        return VYRA_SCR_ERR_FORMAT;
    }
    auto *d = new (std::nothrow) VyraScrDupl;
    if (d == nullptr) {
        return VYRA_SCR_ERR_MEMORY;
    }
    d->session = session;
    d->x = x;
    d->y = y;
    d->width = width;
    d->height = height;
    d->damageEventBase = damageEvent;
    rc = CreateStaging(d);
    if (rc != VYRA_SCR_OK) {
        ReleaseStaging(d);
        delete d;
        return rc;
    }
    ClearError(session);
    d->damage = XDamageCreate(display, session->root, XDamageReportRawRectangles);
    rc = SyncResult(session);
    if (rc != VYRA_SCR_OK) {
        ReleaseStaging(d);
        delete d;
        return rc;
    }
    // Without XInput 2 the pointer is asked for at every acquire.
    d->motionNotices = VyraScrWatchPointer(session) == VYRA_SCR_OK;
    session->dupl = d;
    *dupl = d;
    return VYRA_SCR_OK;
}

void VyraScrDuplDestroy(VyraScrDupl *dupl)
{
    if (dupl == nullptr) {
        return;
    }
    VyraScrSession *s = dupl->session;
    if (s->fake) {
        s->dupl = nullptr;
        delete dupl;
        return;
    }
    if (dupl->damage != None && !s->gone.load()) {
        XDamageDestroy(s->display, dupl->damage);
    }
    ReleaseStaging(dupl);
    // Damage reports still queued name a damage object that no longer exists: dropped.
    if (!s->gone.load()) {
        XSync(s->display, False);
        XEvent event;
        while (XCheckTypedEvent(s->display, dupl->damageEventBase + XDamageNotify, &event)) {
        }
    }
    s->dupl = nullptr;
    delete dupl;
}

int VyraScrDuplAcquire(VyraScrDupl *dupl, int32_t timeoutMs, VyraScrDuplFrameInfo *info)
{
    if (dupl == nullptr || info == nullptr) {
        return VYRA_SCR_ERR_PARAM;
    }
    *info = VyraScrDuplFrameInfo{};
    VyraScrSession *s = dupl->session;
    if (s->fake) {
        return AcquireFake(dupl, info);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    DrainEvents(s);
    bool moved = !dupl->lost && !s->gone.load() && PointerMoved(dupl);
    for (;;) {
        if (dupl->lost || s->gone.load()) {
            return VYRA_SCR_ACCESS_LOST;
        }
        if (HasPending(dupl) || dupl->shapeChanged || moved) {
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return VYRA_SCR_TIMEOUT;
        }
        pollfd fd{ConnectionNumber(s->display), POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            // Nothing from the server until the deadline; the pointer may still have moved.
            moved = PointerMoved(dupl);
            if (!moved) {
                return s->gone.load() ? VYRA_SCR_ACCESS_LOST : VYRA_SCR_TIMEOUT;
            }
            continue;
        }
        DrainEvents(s);
    }
    const uint64_t now = NowMs();
    dupl->rects.clear();
    // The first acquire brings the pointer as it is, like the picture.
    const bool first = dupl->first;
    if (dupl->first || dupl->pendingOverflow) {
        dupl->rects.push_back(dupl->first ? VyraScrRect{0, 0, dupl->width, dupl->height} : dupl->pendingBounds);
    } else {
        dupl->rects.swap(dupl->pending);
    }
    dupl->pending.clear();
    dupl->pendingOverflow = false;
    dupl->first = false;
    if (dupl->shapeChanged) {
        VyraScrCursorInfo cursor{};
        if (VyraScrGetCursor(s, &cursor, nullptr, 0) == VYRA_SCR_OK) {
            dupl->pointerVisible = cursor.flags == VYRA_SCR_CURSOR_SHOWING;
        }
        info->pointerShapeChanged = 1;
        dupl->shapeChanged = false;
    }
    if (!dupl->rects.empty()) {
        info->accumulatedFrames = 1;
        info->lastPresentTime = now;
        info->totalMetadataSize = static_cast<uint32_t>(dupl->rects.size() * sizeof(VyraScrRect));
    }
    if (moved || first || info->pointerShapeChanged != 0) {
        info->lastMouseUpdateTime = now;
    }
    info->pointerX = dupl->pointerX;
    info->pointerY = dupl->pointerY;
    info->pointerVisible = dupl->pointerVisible ? 1 : 0;
    return VYRA_SCR_OK;
}

int32_t VyraScrDuplRotation(const VyraScrDupl *dupl)
{
    if (dupl == nullptr || !dupl->session->fake) {
        return 0;
    }
    for (const VyraScrMonitor &m : dupl->session->fakeMonitors) {
        if (m.x == dupl->x && m.y == dupl->y && m.width == dupl->width && m.height == dupl->height) {
            return m.rotation == 90 || m.rotation == 180 || m.rotation == 270 ? m.rotation : 0;
        }
    }
    return 0;
}

int VyraScrDuplGetDirtyRects(VyraScrDupl *dupl, VyraScrRect *rects, uint32_t capacity, uint32_t *count)
{
    if (dupl == nullptr || count == nullptr || (rects == nullptr && capacity > 0)) {
        return VYRA_SCR_ERR_PARAM;
    }
    const size_t n = std::min<size_t>(capacity, dupl->rects.size());
    std::copy(dupl->rects.begin(), dupl->rects.begin() + static_cast<ptrdiff_t>(n), rects);
    *count = static_cast<uint32_t>(dupl->rects.size());
    return VYRA_SCR_OK;
}

int VyraScrDuplCopy(VyraScrDupl *dupl, const VyraScrRect *rect)
{
    if (dupl == nullptr) {
        return VYRA_SCR_ERR_PARAM;
    }
    if (dupl->lost || dupl->session->gone.load()) {
        return VYRA_SCR_ACCESS_LOST;
    }
    const bool fake = dupl->session->fake;
    if (rect == nullptr) {
        if (fake) {
            ++dupl->session->fakeWholeCopies;
            CopyFake(dupl, VyraScrRect{0, 0, dupl->width, dupl->height});
            return VYRA_SCR_OK;
        }
        return GetImage(dupl, dupl->x, dupl->y, dupl->width, dupl->height, 0);
    }
    const VyraScrRect &r = *rect;
    if (r.left < 0 || r.top < 0 || r.right > dupl->width || r.bottom > dupl->height || r.left >= r.right ||
        r.top >= r.bottom) {
        return VYRA_SCR_ERR_PARAM;
    }
    if (fake) {
        ++dupl->session->fakeRectCopies;
        CopyFake(dupl, r);
        return VYRA_SCR_OK;
    }
    const int32_t w = r.right - r.left;
    const int32_t h = r.bottom - r.top;
    const uint32_t scratchOffset = static_cast<uint32_t>(dupl->scratch - dupl->staging);
    const int rc = GetImage(dupl, dupl->x + r.left, dupl->y + r.top, w, h, scratchOffset);
    if (rc != VYRA_SCR_OK) {
        return rc;
    }
    const size_t stride = static_cast<size_t>(dupl->width) * 4;
    for (int32_t j = 0; j < h; ++j) {
        memcpy(dupl->staging + static_cast<size_t>(r.top + j) * stride + static_cast<size_t>(r.left) * 4,
               dupl->scratch + static_cast<size_t>(j) * static_cast<size_t>(w) * 4, static_cast<size_t>(w) * 4);
    }
    return VYRA_SCR_OK;
}

int VyraScrDuplPixels(VyraScrDupl *dupl, uint8_t **pixels, int32_t *stride)
{
    if (dupl == nullptr || pixels == nullptr || stride == nullptr) {
        return VYRA_SCR_ERR_PARAM;
    }
    *pixels = dupl->staging;
    *stride = dupl->width * 4;
    return VYRA_SCR_OK;
}

int VyraScrFakeQueueAcquire(VyraScrSession *session, int32_t result, const VyraScrRect *rects, uint32_t count)
{
    if (session == nullptr || !session->fake || (rects == nullptr && count > 0) || count > 256 ||
        session->fakeAcquires.size() >= 1024 ||
        (result != VYRA_SCR_OK && result != VYRA_SCR_TIMEOUT && result != VYRA_SCR_ACCESS_LOST)) {
        return VYRA_SCR_ERR_PARAM;
    }
    VyraScrSession::FakeAcquire a{result, {}};
    if (count > 0) {
        a.rects.assign(rects, rects + count);
    }
    session->fakeAcquires.push_back(std::move(a));
    return VYRA_SCR_OK;
}

}  // extern "C"
