// Fake sessions: monitors, screen and cursor as the test sets them.
#include "session.h"

#include <algorithm>
#include <new>

extern "C" {

// The session gets no display and isn't added to the list the X error handlers search.
// VyraScrClose still ends it: the fake flag makes it skip the X teardown and go on to the delete.
int VyraScrOpenFake(VyraScrSession **session)
{
    if (session == nullptr) {
        return VYRA_SCR_ERR_PARAM;
    }
    *session = new (std::nothrow) VyraScrSession;
    if (*session == nullptr) {
        return VYRA_SCR_ERR_MEMORY;
    }
    (*session)->fake = true;
    return VYRA_SCR_OK;
}

int VyraScrFakeSetMonitors(VyraScrSession *session, const VyraScrMonitor *monitors, uint32_t count)
{
    // A null array is accepted only with a count of 0, which empties the list.
    if (session == nullptr || !session->fake || (monitors == nullptr && count > 0) || count > VYRA_SCR_MONITOR_MAX) {
        return VYRA_SCR_ERR_PARAM;
    }
    // Replaces the whole list with copies, so the caller's array need not outlive the call.
    session->fakeMonitors.assign(monitors, monitors + count);
    return VYRA_SCR_OK;
}

int VyraScrFakeSetScreen(VyraScrSession *session, const uint8_t *pixels, int32_t width, int32_t height,
                         int32_t stride)
{
    // The size limits are tested before the stride, so width * 4 is at most 131072 and can't
    // overflow.
    if (session == nullptr || !session->fake || pixels == nullptr || width <= 0 || height <= 0 ||
        width > 32768 || height > 32768 || stride < width * 4) {
        return VYRA_SCR_ERR_PARAM;
    }
    // Rows are stored without padding: with a width of 3 and a stride of 16, row 1 is read from
    // byte 16 and written at byte 12.
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    session->fakeScreen.resize(rowBytes * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *row = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
        std::copy(row, row + rowBytes, session->fakeScreen.begin() + static_cast<ptrdiff_t>(rowBytes * y));
    }
    session->fakeWidth = width;
    session->fakeHeight = height;
    return VYRA_SCR_OK;
}

int VyraScrFakeSetCursor(VyraScrSession *session, const VyraScrCursorInfo *info, const uint32_t *pixels)
{
    if (session == nullptr || !session->fake || info == nullptr || info->width > 256 || info->height > 256) {
        return VYRA_SCR_ERR_PARAM;
    }
    std::lock_guard<std::mutex> lock(session->fakeCursorMutex);
    // This takes the position from info as well, replacing one set by VyraScrFakeWarpPointer.
    session->fakeCursor = *info;
    // A monochrome cursor carries twice its height in rows: 32 by 32 needs 2048 values in pixels,
    // not 1024.
    const size_t rows = info->monochrome ? 2u * info->height : info->height;
    const size_t count = static_cast<size_t>(info->width) * rows;
    if (pixels != nullptr) {
        session->fakeCursorPixels.assign(pixels, pixels + count);
    } else {
        session->fakeCursorPixels.clear();
    }
    // Goes up on every accepted call, even for an identical cursor, and before the waiters are
    // woken.
    ++session->fakeCursorChanges;
    session->fakeCursorSet.notify_all();
    return VYRA_SCR_OK;
}

// Moves the position only: the change count stays and no waiter is notified.
int VyraScrFakeWarpPointer(VyraScrSession *session, int32_t x, int32_t y)
{
    if (session == nullptr || !session->fake) {
        return VYRA_SCR_ERR_PARAM;
    }
    std::lock_guard<std::mutex> lock(session->fakeCursorMutex);
    session->fakeCursor.x = x;
    session->fakeCursor.y = y;
    return VYRA_SCR_OK;
}

int VyraScrFakePointerWaits(VyraScrSession *session, uint32_t *begun, uint32_t *timedOut)
{
    if (session == nullptr || !session->fake || begun == nullptr || timedOut == nullptr) {
        return VYRA_SCR_ERR_PARAM;
    }
    std::lock_guard<std::mutex> lock(session->fakeCursorMutex);
    *begun = session->fakePointerWaits;
    *timedOut = session->fakePointerTimeouts;
    return VYRA_SCR_OK;
}

int VyraScrFakeDenyCreates(VyraScrSession *session, uint32_t count)
{
    if (session == nullptr || !session->fake) {
        return VYRA_SCR_ERR_PARAM;
    }
    // A later call replaces the number instead of adding to it.
    session->fakeDeniedCreates = count;
    return VYRA_SCR_OK;
}

int VyraScrFakeCopyCounts(VyraScrSession *session, uint32_t *whole, uint32_t *rects)
{
    if (session == nullptr || !session->fake || whole == nullptr || rects == nullptr) {
        return VYRA_SCR_ERR_PARAM;
    }
    *whole = session->fakeWholeCopies;
    *rects = session->fakeRectCopies;
    return VYRA_SCR_OK;
}

int VyraScrFakeSetWindows(VyraScrSession *session, const VyraScrWindow *windows, uint32_t count)
{
    if (session == nullptr || !session->fake || (windows == nullptr && count > 0) || count > 1024) {
        return VYRA_SCR_ERR_PARAM;
    }
    session->fakeWindows.assign(windows, windows + count);
    return VYRA_SCR_OK;
}

// Sets the same flag as a lost X connection, so Usable then answers VYRA_SCR_ERR_GONE and
// VyraScrAlive 0. The setters above test only the fake flag and still work afterwards.
void VyraScrFakeLose(VyraScrSession *session)
{
    if (session != nullptr && session->fake) {
        session->gone.store(true);
    }
}

}  // extern "C"
