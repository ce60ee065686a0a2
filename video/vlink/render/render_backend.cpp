#include "render_backend.h"

#include <atomic>
#include <cstring>

#include "vlink_log.h"

namespace {

void ForwardLog(int level, const char *text)
{
    if (level <= 1) {
        VLINK_ERR("%s", text);
    } else if (level == 2) {
        VLINK_WARN("%s", text);
    } else {
        VLINK_INFO("%s", text);
    }
}

int RealOpen(uint32_t window, VyraRenderWindow **out)
{
    static const bool logged = [] {
        VyraRenderSetLogFunc(&ForwardLog);
        return true;
    }();
    (void)logged;
    return VyraRenderOpen(window, out);
}

// The first device renderer (GL ES over EGL) is not part of this build: it reports that it
// cannot be made, and the adapter falls back. The second draws through XRender, whose presence
// its Init checks on the window's server.
int NoDevice(const char *kind, uint32_t)
{
    return kind != nullptr && std::strcmp(kind, "d3d9") == 0 ? 0 : -1;
}

int NoDeviceDraw(const char *, uint32_t, OsvGraphicBuffer *)
{
    return -1;
}

const VlinkRenderBackend kReal = {&RealOpen, &VyraRenderClose, &VyraRenderGetSize,
                                  &VyraRenderCanvas, &VyraRenderPresent, &NoDevice, &NoDeviceDraw,
                                  &VyraRenderXrInit, &VyraRenderXrSetWatermark, &VyraRenderXrDraw};
std::atomic<const VlinkRenderBackend *> g_backend{&kReal};

} // namespace

const VlinkRenderBackend &VlinkRenderBackendGet()
{
    return *g_backend.load(std::memory_order_acquire);
}

void VlinkSeamSetRenderBackend(const VlinkRenderBackend *backend)
{
    g_backend.store(backend != nullptr ? backend : &kReal, std::memory_order_release);
}
