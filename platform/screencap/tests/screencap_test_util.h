// What the capture layer's test files share: sessions that close themselves and the pictures the
// server and a copy hold, as 0x00RRGGBB values.
#ifndef VYRA_SCREENCAP_TEST_UTIL_H
#define VYRA_SCREENCAP_TEST_UTIL_H

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "vyra_screencap.h"

namespace vyra::test {

struct SessionCloser {
    void operator()(VyraScrSession *s) const { VyraScrClose(s); }
};
using SessionPtr = std::unique_ptr<VyraScrSession, SessionCloser>;

inline SessionPtr Open()
{
    VyraScrSession *s = nullptr;
    EXPECT_EQ(VyraScrOpen(&s), VYRA_SCR_OK);
    return SessionPtr(s);
}

// The root rectangle as XGetImage reads it.
inline std::vector<uint32_t> Reference(Display *d, int x, int y, int w, int h)
{
    XImage *image = XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                              AllPlanes, ZPixmap);
    std::vector<uint32_t> out;
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            out.push_back(static_cast<uint32_t>(XGetPixel(image, i, j)) & 0xFFFFFF);
        }
    }
    XDestroyImage(image);
    return out;
}

// 32-bit B, G, R, x pixels.
inline std::vector<uint32_t> Pixels(const uint8_t *p, int32_t stride, int w, int h)
{
    std::vector<uint32_t> out;
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            const uint8_t *q = p + static_cast<size_t>(j) * stride + 4 * i;
            out.push_back((uint32_t{q[2]} << 16) | (uint32_t{q[1]} << 8) | q[0]);
        }
    }
    return out;
}

}  // namespace vyra::test

#endif
