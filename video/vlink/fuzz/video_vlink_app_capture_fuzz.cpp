// Window records of the desktop, which any program shapes (positions, sizes, owners, titles,
// classes, kinds): whatever they hold, the application capture's frame stays inside its bitmap,
// its picture is a whole number of 16-pixel columns and 2-pixel rows no larger than the desktop,
// and the buffer handed on holds every row it claims.
//
// Input: the shared window's index (u8; 0xFF the desktop), then records of 24 bytes each: id (u8),
// owner (u8), x, y (i16), width, height (i16), flags (u8: viewable, input-only, tool, desktop,
// modal), pid (u8), class (u8, one of a few names), title (u8, one of a few), 10 bytes unused.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "screen_session.h"
#include "vyra_screencap.h"
#include "vyra_video_vlink_app_capture.h"

namespace {

constexpr int32_t kScreenW = 96;
constexpr int32_t kScreenH = 64;
constexpr size_t kRecord = 24;

std::vector<VyraScrWindow> g_windows;

VyraScrSession *OpenFake(void *)
{
    VyraScrSession *s = nullptr;
    if (VyraScrOpenFake(&s) != VYRA_SCR_OK) {
        return nullptr;
    }
    std::vector<uint8_t> screen(static_cast<size_t>(kScreenW) * kScreenH * 4);
    for (size_t i = 0; i < screen.size(); ++i) {
        screen[i] = static_cast<uint8_t>(i * 7);
    }
    VyraScrFakeSetScreen(s, screen.data(), kScreenW, kScreenH, kScreenW * 4);
    VyraScrFakeSetWindows(s, g_windows.data(), static_cast<uint32_t>(g_windows.size()));
    return s;
}

void CloseFake(void *, VyraScrSession *s)
{
    VyraScrClose(s);
}

int16_t I16(const uint8_t *p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

int Check(AppScreenCapture *capture, AppCaptureData *d)
{
    if (d->width > static_cast<uint32_t>(kScreenW) || d->height > static_cast<uint32_t>(kScreenH) ||
        d->width % 16 != 0 || d->height % 2 != 0 || d->format != 15u ||
        d->size < static_cast<uint64_t>(d->width) * d->height * 3) {
        std::abort();
    }
    // Every byte the node would read.
    volatile uint8_t sum = 0;
    for (uint32_t i = 0; i < d->width * d->height * 3; ++i) {
        sum = static_cast<uint8_t>(sum + d->data[i]);
    }
    capture->ReleaseBuffer(d->data);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    static const char *const kClasses[] = {"", "Editor", "Windows.UI.Core.CoreWindow", "ApplicationFrameWindow",
                                           "PowerPnt", "shell_systemdim", "shell_systemdialog"};
    static const char *const kTitles[] = {"", "Program Manager", "Document"};
    g_windows.clear();
    for (size_t off = 1; off + kRecord <= size && g_windows.size() < 64; off += kRecord) {
        const uint8_t *r = data + off;
        VyraScrWindow w{};
        w.id = 2u + r[0];
        w.owner = r[1] != 0 ? 2u + r[1] : 0u;
        w.x = I16(r + 2);
        w.y = I16(r + 4);
        w.width = I16(r + 6);
        w.height = I16(r + 8);
        w.viewable = r[10] & 1;
        w.inputOnly = (r[10] >> 1) & 1;
        w.toolWindow = (r[10] >> 2) & 1;
        w.desktop = (r[10] >> 3) & 1;
        w.modal = (r[10] >> 4) & 1;
        w.pid = r[11];
        std::strcpy(w.className, kClasses[r[12] % (sizeof kClasses / sizeof kClasses[0])]);
        std::strcpy(w.title, kTitles[r[13] % (sizeof kTitles / sizeof kTitles[0])]);
        g_windows.push_back(w);
    }
    VlinkScreenSeamSetSessionOpener(OpenFake, CloseFake, nullptr);
    {
        AppScreenCapture capture(9);
        AppScreenCapture *c = &capture;
        if (capture.Init([c](AppCaptureData *d) { return Check(c, d); }) == 0) {
            AppCaptureParam p{};
            p.captureHwnd = data[0] == 0xFF || g_windows.empty() ? VYRA_SCR_FAKE_ROOT
                                                                 : g_windows[data[0] % g_windows.size()].id;
            p.uiFrameRate = 30;
            p.exceptHwnds = {2u, 5u};
            if (capture.StartCapture(p) == 0) {
                capture.StopCapture();
                (void)capture.CaptureScreenFun();
                (void)capture.CaptureScreenFun();
            }
        }
    }
    VlinkScreenSeamSetSessionOpener(nullptr, nullptr, nullptr);
    return 0;
}
