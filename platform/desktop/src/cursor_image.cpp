// The mouse cursor's picture through XFixes. Xlib hands the pixels as unsigned longs (8 bytes
// each on this machine) holding 32-bit ARGB: they are copied one by one, never as a block.
#include "vyra_desktop.h"
#include "x11_common.h"

#include <X11/extensions/Xfixes.h>

#include <algorithm>

using namespace vyra::desktop;

extern "C" int VyraDeskGetCursorImage(VyraDeskCursorImage *image)
{
    if (image == nullptr) {
        return VYRA_DESK_ERR_PARAM;
    }
    int rc = VYRA_DESK_ERR_DISPLAY;
    const bool reached = WithSharedDisplay([&](Display *d) {
        rc = VYRA_DESK_ERR_DISPLAY;
        int eventBase = 0;
        int errorBase = 0;
        if (XFixesQueryExtension(d, &eventBase, &errorBase) == False) {
            return;
        }
        XFixesCursorImage *c = XFixesGetCursorImage(d);
        if (c == nullptr) {
            return;
        }
        const int w = std::min<int>(c->width, VYRA_DESK_CURSOR_MAX);
        const int h = std::min<int>(c->height, VYRA_DESK_CURSOR_MAX);
        image->serial = static_cast<uint32_t>(c->cursor_serial);
        image->width = w;
        image->height = h;
        image->xhot = c->xhot;
        image->yhot = c->yhot;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                image->argb[y * w + x] = static_cast<uint32_t>(c->pixels[static_cast<size_t>(y) * c->width + x]);
            }
        }
        XFree(c);
        rc = VYRA_DESK_OK;
    });
    return reached ? rc : VYRA_DESK_ERR_DISPLAY;
}
