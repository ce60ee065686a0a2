// Whether a compositing manager runs: it announces itself by owning the selection
// "_NET_WM_CM_S<screen>". The owner is asked once per screen on a connection the process keeps,
// and the server's selection notices (XFixes) keep the answer current, so the question costs
// no round trip once answered.
#include "vyra_desktop.h"
#include "x11_common.h"

#include <X11/extensions/Xfixes.h>

#include <map>
#include <mutex>
#include <string>

using namespace vyra::desktop;

namespace {

struct CompositorWatch {
    std::mutex lock;
    Display *display = nullptr;  // kept open for the life of the process
    int fixesEvent = 0;
    bool fixes = false;
    struct Screen {
        Atom selection = None;
        bool owned = false;
    };
    std::map<int, Screen> screens;  // the screens asked so far
} g_watch;

// Takes the selection notices the server has sent so far.
void TakeNotices(Display *d)
{
    while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        if (g_watch.fixes && event.type == g_watch.fixesEvent + XFixesSelectionNotify) {
            const auto *notice = reinterpret_cast<const XFixesSelectionNotifyEvent *>(&event);
            for (auto &entry : g_watch.screens) {
                if (entry.second.selection == notice->selection) {
                    entry.second.owned = notice->subtype == XFixesSetSelectionOwnerNotify && notice->owner != None;
                }
            }
        }
    }
}

}  // namespace

extern "C" int VyraDeskCompositingActive(int32_t screen)
{
    std::lock_guard<std::mutex> guard(g_watch.lock);
    if (!g_watch.display) {
        g_watch.display = OpenDisplay().release();
        if (!g_watch.display) {
            return VYRA_DESK_ERR_DISPLAY;
        }
        int error = 0;
        g_watch.fixes = XFixesQueryExtension(g_watch.display, &g_watch.fixesEvent, &error) != 0;
    }
    Display *d = g_watch.display;
    const int n = screen < 0 ? DefaultScreen(d) : screen;
    if (n >= ScreenCount(d)) {
        return VYRA_DESK_ERR_PARAM;
    }
    auto it = g_watch.screens.find(n);
    if (it == g_watch.screens.end() || !g_watch.fixes) {
        CompositorWatch::Screen entry;
        entry.selection = XInternAtom(d, ("_NET_WM_CM_S" + std::to_string(n)).c_str(), False);
        // Notices first, then the owner: a change after the answer is never missed.
        if (g_watch.fixes) {
            XFixesSelectSelectionInput(d, RootWindow(d, n), entry.selection,
                                       XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                           XFixesSelectionClientCloseNotifyMask);
        }
        entry.owned = XGetSelectionOwner(d, entry.selection) != None;
        g_watch.screens[n] = entry;
        return entry.owned ? 1 : 0;
    }
    TakeNotices(d);
    return it->second.owned ? 1 : 0;
}
