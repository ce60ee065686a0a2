// The application windows points of the desktop show: for each, the topmost mapped client window
// whose rectangle holds it, from one look at the window stack.
#include "vyra_desktop.h"
#include "window_stack.h"
#include "x11_common.h"

#include <cstring>
#include <string>

using namespace vyra::desktop;

extern "C" int VyraDeskTopLevelsAt(const VyraDeskPoint *points, uint32_t count, VyraDeskWindow *windows, char *title,
                                   size_t size)
{
    if (points == nullptr || windows == nullptr || count == 0u || count > VYRA_DESK_POINTS_MAX ||
        (title == nullptr && size != 0u)) {
        return VYRA_DESK_ERR_PARAM;
    }
    for (uint32_t i = 0; i < count; ++i) {
        windows[i] = 0;
    }
    if (size != 0u) {
        title[0] = '\0';
    }
    VyraDeskWindow found[VYRA_DESK_POINTS_MAX] = {};
    std::string name;
    bool read = false;
    const bool reached = WithSharedDisplay([&](Display *d) {
        name.clear();
        std::vector<StackWindow> stack;
        read = ReadWindowStack(d, &stack);
        // After the stack: Xlib's own request brings its count of requests sent up to date with
        // the ones the stack's look sent past it.
        const Rect primary = PrimaryRect(d);
        for (uint32_t i = 0; i < count; ++i) {
            found[i] = 0;
            const int64_t rx = points[i].x + primary.x;
            const int64_t ry = points[i].y + primary.y;
            for (const StackWindow &w : stack) {
                const Rect &r = w.rect;
                if (w.viewable && w.placed && rx >= r.x && rx < int64_t{r.x} + r.width && ry >= r.y &&
                    ry < int64_t{r.y} + r.height) {
                    found[i] = w.window;
                    break;
                }
            }
        }
        if (found[0] != 0 && size != 0u) {
            name = WindowTitle(d, static_cast<Window>(found[0]));
        }
    });
    if (!reached || !read) {
        return VYRA_DESK_ERR_DISPLAY;
    }
    for (uint32_t i = 0; i < count; ++i) {
        windows[i] = found[i];
    }
    if (found[0] != 0 && size != 0u) {
        const size_t n = name.size() < size - 1u ? name.size() : size - 1u;
        std::memcpy(title, name.data(), n);
        title[n] = '\0';
    }
    return VYRA_DESK_OK;
}

extern "C" int VyraDeskTopLevelAt(int64_t x, int64_t y, VyraDeskWindow *window, char *title, size_t size)
{
    const VyraDeskPoint point{x, y};
    return VyraDeskTopLevelsAt(&point, 1u, window, title, size);
}
