// The application window a point of the desktop shows: the topmost mapped client window whose
// rectangle holds it.
#include "vyra_desktop.h"
#include "x11_common.h"

#include <cstring>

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
    DisplayPtr display = OpenDisplay();
    if (!display) {
        return VYRA_DESK_ERR_DISPLAY;
    }
    Display *d = display.get();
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
        if (!WindowRect(d, w, &r)) {
            continue;
        }
        if (rx >= r.x && rx < int64_t{r.x} + r.width && ry >= r.y && ry < int64_t{r.y} + r.height) {
            *window = w;
            if (size != 0u) {
                const std::string name = WindowTitle(d, w);
                const size_t n = name.size() < size - 1u ? name.size() : size - 1u;
                std::memcpy(title, name.data(), n);
                title[n] = '\0';
            }
            return VYRA_DESK_OK;
        }
    }
    return VYRA_DESK_OK;
}
