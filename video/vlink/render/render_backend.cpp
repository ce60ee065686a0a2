/*
 * Routes the renderers' drawing calls through a replaceable table. Callers fetch the current table
 * with VlinkRenderBackendGet, which yields the real calls unless another table was set.
 */
#include "render_backend.h"

#include <atomic>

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
    // A static local is initialised once, even with concurrent callers, so the log function is in
    // place before the first window is opened.
    static const bool logged = [] {
        VyraRenderSetLogFunc(&ForwardLog);
        return true;
    }();
    (void)logged;
    return VyraRenderOpen(window, out);
}

// Both device renderers may be tried; each checks at Init whether its drawing layer works for
// the window (GL ES libraries and context, XRender on the server).
int NoDevice(const char *, uint32_t)
{
    return 0;
}

int NoDeviceDraw(const char *, uint32_t, OsvGraphicBuffer *)
{
    return -1;
}

// Filled by position: the entries must keep the order of the struct's members.
const VlinkRenderBackend kReal = {&RealOpen, &VyraRenderClose, &VyraRenderGetSize,
                                  &VyraRenderCanvas, &VyraRenderPresent, &NoDevice, &NoDeviceDraw,
                                  &VyraRenderXrInit, &VyraRenderXrSetWatermark, &VyraRenderXrDraw,
                                  &VyraRenderGlInit, &VyraRenderGlRelease, &VyraRenderGlBuild,
                                  &VyraRenderGlSetWatermark, &VyraRenderGlDraw, &VyraRenderGlOnProcessor};
std::atomic<const VlinkRenderBackend *> g_backend{&kReal};

} // namespace

const VlinkRenderBackend &VlinkRenderBackendGet()
{
    return *g_backend.load(std::memory_order_acquire);
}

void VlinkSeamSetRenderBackend(const VlinkRenderBackend *backend)
{
    // Only the pointer is kept, so a replacement table must outlive its use. Release here pairs
    // with acquire in the getter, making the table's contents visible along with the pointer.
    g_backend.store(backend != nullptr ? backend : &kReal, std::memory_order_release);
}
