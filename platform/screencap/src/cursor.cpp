// The cursor through XFixes: its image (Xlib hands each pixel as an unsigned long, the ARGB value
// in its low 32 bits, alpha already multiplied in), serial and hotspot, the pointer position and
// the shape-change notices.
#include "session.h"

#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include <chrono>
#include <cstring>

namespace vyra::screencap {
namespace {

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
    *info = session->fakeCursor;
    const size_t need = session->fakeCursorPixels.size();
    if (pixels != nullptr && need > 0 && capacity >= need) {
        memcpy(pixels, session->fakeCursorPixels.data(), need * sizeof(uint32_t));
    }
    return VYRA_SCR_OK;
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
    const size_t count = static_cast<size_t>(image->width) * image->height;
    bool visible = false;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = static_cast<uint32_t>(image->pixels[i]);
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
    XFixesSelectCursorInput(session->display, session->root, XFixesDisplayCursorNotifyMask);
    return SyncResult(session);
}

int VyraScrWaitCursorChange(VyraScrSession *session, int32_t timeoutMs)
{
    int rc = Usable(session);
    if (rc != VYRA_SCR_OK) {
        return rc;
    }
    if (session->fake || !session->fixes) {
        return 0;
    }
    Display *d = session->display;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    bool changed = false;
    for (;;) {
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            NoteEvent(session, event);
            if (event.type == session->fixesEventBase + XFixesCursorNotify) {
                changed = true;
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
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        // Readable: XPending reads what arrived (and notices a closed connection).
    }
    if (session->gone.load()) {
        return VYRA_SCR_ERR_GONE;
    }
    return changed ? 1 : 0;
}

}  // extern "C"
