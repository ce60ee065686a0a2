#include "screen_session.h"

#include <atomic>
#include <mutex>

#include "vlink_log.h"

namespace {

std::mutex g_openerMutex;
VlinkScreenSessionOpener g_opener = nullptr;
VlinkScreenSessionCloser g_closer = nullptr;
void *g_openerCtx = nullptr;

void CaptureLayerLog(int level, const char *text)
{
    if (level <= 1) {
        VLINK_ERR("%s", text);
    } else if (level == 2) {
        VLINK_WARN("%s", text);
    } else {
        VLINK_INFO("%s", text);
    }
}

// The capture layer keeps one log function for the process, and a second copy of this library
// (loaded and unloaded by a program that has one already) may have left its own there: every
// session opened sets ours again, and unloading this copy takes it away, so the layer never calls
// into code that is gone.
struct CaptureLayerLogOwner {
    ~CaptureLayerLogOwner() { VyraScrSetLogFunc(nullptr); }
};

}  // namespace

VyraScrSession *VlinkScreenOpenSession()
{
    static CaptureLayerLogOwner owner;
    VyraScrSetLogFunc(CaptureLayerLog);
    {
        std::lock_guard<std::mutex> lock(g_openerMutex);
        if (g_opener != nullptr) {
            return g_opener(g_openerCtx);
        }
    }
    VyraScrSession *session = nullptr;
    const int rc = VyraScrOpen(&session);
    if (rc != VYRA_SCR_OK) {
        VLINK_ERR("cannot open the desktop, result %d", rc);
        return nullptr;
    }
    return session;
}

void VlinkScreenCloseSession(VyraScrSession *session)
{
    if (session == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(g_openerMutex);
        if (g_closer != nullptr) {
            g_closer(g_openerCtx, session);
            return;
        }
    }
    VyraScrClose(session);
}

void VlinkScreenSeamSetSessionOpener(VlinkScreenSessionOpener opener, VlinkScreenSessionCloser closer, void *ctx)
{
    std::lock_guard<std::mutex> lock(g_openerMutex);
    g_opener = opener;
    g_closer = closer;
    g_openerCtx = ctx;
}
