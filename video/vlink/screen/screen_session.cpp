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

}  // namespace

VyraScrSession *VlinkScreenOpenSession()
{
    static std::once_flag logOnce;
    std::call_once(logOnce, [] { VyraScrSetLogFunc(CaptureLayerLog); });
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
