// The application window a point of the desktop shows: the topmost mapped client window whose
// rectangle holds it.
#include "vyra_desktop.h"
#include "x11_common.h"

#include <cstring>
#include <string>

using namespace vyra::desktop;

extern "C" int VyraDeskTopLevelAt(int64_t x, int64_t y, VyraDeskWindow *window, char *title, size_t size)
{
    if (window == nullptr || (title == nullptr && size != 0u)) {
        return VYRA_DESK_ERR_PARAM;
    }
    *window = 0;
    if (size != 0u) {
        title[0] = '\0';
    }
    VyraDeskWindow found = 0;
    std::string name;
    const bool reached = WithSharedDisplay([&](Display *d) {
        found = 0;
        const Rect primary = PrimaryRect(d);
        const int64_t rx = x + primary.x;
        const int64_t ry = y + primary.y;
        for (Window w : TopLevelClients(d)) {
            XWindowAttributes attrs{};
            Rect r;
            {
                ErrorTrap trap(d);
                if (XGetWindowAttributes(d, w, &attrs) == 0 || !trap.Ok() || attrs.map_state != IsViewable) {
                    continue;
                }
            }
            if (!WindowRect(d, w, attrs, &r)) {
                continue;
            }
            if (rx >= r.x && rx < int64_t{r.x} + r.width && ry >= r.y && ry < int64_t{r.y} + r.height) {
                found = w;
                if (size != 0u) {
                    name = WindowTitle(d, w);
                }
                return;
            }
        }
    });
    if (!reached) {
        return VYRA_DESK_ERR_DISPLAY;
    }
    *window = found;
    if (found != 0 && size != 0u) {
        const size_t n = name.size() < size - 1u ? name.size() : size - 1u;
        std::memcpy(title, name.data(), n);
        title[n] = '\0';
    }
    return VYRA_DESK_OK;
}
