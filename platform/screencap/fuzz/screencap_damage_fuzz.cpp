// Damage reports as a server sends them, any number and any rectangle: the duplication keeps
// only rectangles inside its monitor, never more than its bound, and one acquire hands them all
// on (or their bounds).
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    VyraScrSession *session = nullptr;
    if (VyraScrOpenFake(&session) != VYRA_SCR_OK) {
        abort();
    }
    std::vector<uint32_t> screen(96 * 64, 0);
    VyraScrFakeSetScreen(session, reinterpret_cast<const uint8_t *>(screen.data()), 96, 64, 96 * 4);
    VyraScrDupl *dupl = nullptr;
    if (VyraScrDuplCreate(session, 16, 8, 64, 48, &dupl) != VYRA_SCR_OK) {
        abort();
    }
    // Each report is 8 bytes: x, y (signed), width, height (unsigned), as the wire holds them.
    for (size_t at = 0; at + 8 <= size; at += 8) {
        XDamageNotifyEvent e{};
        e.type = XDamageNotify;  // a fake duplication's event base is 0
        int16_t xy[2];
        uint16_t wh[2];
        memcpy(xy, data + at, 4);
        memcpy(wh, data + at + 4, 4);
        e.area.x = xy[0];
        e.area.y = xy[1];
        e.area.width = wh[0];
        e.area.height = wh[1];
        XEvent event{};
        memcpy(&event, &e, sizeof e);
        vyra::screencap::DuplNoteEvent(session, event);
    }
    // An acquire hands on what was noted: inside the monitor, at most the bound (512) of them.
    if (VyraScrFakeQueueAcquire(session, VYRA_SCR_OK, nullptr, 0) != VYRA_SCR_OK) {
        abort();
    }
    VyraScrDuplFrameInfo info{};
    if (VyraScrDuplAcquire(dupl, 0, &info) != VYRA_SCR_OK) {
        abort();
    }
    std::vector<VyraScrRect> rects(600);
    uint32_t n = 0;
    VyraScrDuplGetDirtyRects(dupl, rects.data(), static_cast<uint32_t>(rects.size()), &n);
    if (n > 512 || info.totalMetadataSize != n * sizeof(VyraScrRect)) {
        abort();
    }
    for (uint32_t i = 0; i < n; ++i) {
        const VyraScrRect &r = rects[i];
        if (r.left < 0 || r.top < 0 || r.right > 64 || r.bottom > 48 || r.left >= r.right || r.top >= r.bottom) {
            abort();
        }
        if (VyraScrDuplCopy(dupl, &r) != VYRA_SCR_OK) {
            abort();
        }
    }
    VyraScrClose(session);
    return 0;
}
