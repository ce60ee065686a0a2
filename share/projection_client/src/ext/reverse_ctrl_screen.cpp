/*
 * Where reverse control's points lie: the chosen display screen's place on the desktop, the
 * device's pixels through the normalised units of the primary screen, and the presentation
 * check that tells the device whether a presentation fills the shared screen.
 */
#include <atomic>
#include <cstring>
#include <mutex>

#include "projection_client_internal.h"
#include "projection_client_monitor.h"
#include "reverse_ctrl.h"
#include "reverse_ctrl_internal.h"
#include "vyra_a11y.h"
#include "vyra_desktop.h"

namespace {

constexpr int64_t kNormalised = 65536;

std::atomic<ProjectionPresentationStateCallback> g_callback{nullptr};
std::atomic<uint32_t> g_screenCount{0u};

/* Device pixels in 64 bits: (x + left) x 65536 does not fit 32 bits for x of 32768 and more. */
int64_t Normalise(int64_t v, int64_t size)
{
    return size > 0 ? (v * kNormalised) / size : 0;
}

/* The presentation check's connection to the accessibility bus: opened by the first check that
 * finds the bus, given up when the bus stops answering (the next check opens it again), closed
 * at the end of reverse control. */
std::mutex g_a11yLock;
VyraA11y *g_a11y = nullptr;

/* The window's accessible name, as the program's accessibility tree gives it; the window's title
 * when the tree does not know the window (no accessibility bus, a program that is not
 * accessible). */
void WindowName(VyraDeskWindow window, char *name, size_t size)
{
    std::lock_guard<std::mutex> guard(g_a11yLock);
    if (g_a11y == nullptr && VyraA11yOpen(&g_a11y) != VYRA_A11Y_OK) {
        g_a11y = nullptr;
        return;
    }
    VyraA11yElement element{};
    const int rc = VyraA11yElementFromWindow(g_a11y, window, &element);
    if (rc == VYRA_A11Y_ERR_REPLY) {
        VyraA11yClose(g_a11y);
        g_a11y = nullptr;
        return;
    }
    char accessible[VYRA_A11Y_TEXT_MAX] = {0};
    if (rc == VYRA_A11Y_OK && VyraA11yGetName(g_a11y, &element, accessible, sizeof accessible) == VYRA_A11Y_OK) {
        const size_t len = strnlen(accessible, sizeof accessible);
        const size_t n = len < size - 1u ? len : size - 1u;
        std::memcpy(name, accessible, n);
        name[n] = '\0';
    }
}

/* Back to a desktop pixel. */
int64_t Denormalise(int64_t n, int64_t size)
{
    const int64_t p = n * size;
    /* The normalised value was rounded towards zero: away from zero lands on the pixel. */
    return p >= 0 ? (p + kNormalised - 1) / kNormalised : (p - kNormalised + 1) / kNormalised;
}

}  // namespace

namespace revctl {

void DisplayOrigin(int64_t *left, int64_t *top)
{
    *left = 0;
    *top = 0;
    const uint32_t id = ProjectionClientGetDisplayScreenId();
    if (id == 0u) {
        return;
    }
    ScreenInfoManager &screens = ScreenInfoManager::GetInstance();
    const ScreenRecord s = screens.GetScreenById(id);
    /* Places left of or above the primary screen are negative. */
    *left = static_cast<int32_t>(s.posX);
    *top = static_cast<int32_t>(s.posY);
}

void DisplaySize(int64_t primaryW, int64_t primaryH, int64_t *w, int64_t *h)
{
    *w = primaryW;
    *h = primaryH;
    const uint32_t id = ProjectionClientGetDisplayScreenId();
    if (id == 0u) {
        return;
    }
    const ScreenRecord s = ScreenInfoManager::GetInstance().GetScreenById(id);
    if (s.width != 0u && s.height != 0u) {
        *w = s.width;
        *h = s.height;
    }
}

Point Locate(VyraDeskInjector *inj, int64_t x, int64_t y)
{
    int32_t w = 0;
    int32_t h = 0;
    (void)VyraDeskInjectorPrimarySize(inj, &w, &h);
    int64_t left = 0;
    int64_t top = 0;
    DisplayOrigin(&left, &top);
    Point p;
    p.nx = Normalise(x + left, w);
    p.ny = Normalise(y + top, h);
    p.px = Denormalise(p.nx, w);
    p.py = Denormalise(p.ny, h);
    return p;
}

void MoveTo(VyraDeskInjector *inj, const Point &p)
{
    (void)VyraDeskInjectMove(inj, p.px, p.py);
}

void Click(VyraDeskInjector *inj, int32_t button)
{
    (void)VyraDeskInjectButton(inj, button, 1);
    (void)VyraDeskInjectButton(inj, button, 0);
}

void SetPresentationCallback(ProjectionPresentationStateCallback callback)
{
    g_callback.store(callback);
}

void PresentationCheckEnd(void)
{
    std::lock_guard<std::mutex> guard(g_a11yLock);
    VyraA11yClose(g_a11y);
    g_a11y = nullptr;
}

}  // namespace revctl

void ReverseCtrlPresentationCheck(void)
{
    const uint32_t count = static_cast<uint32_t>(ScreenInfoManager::GetInstance().CopyScreenList().size());
    if (count != g_screenCount.load()) {
        g_screenCount.store(count);
        ProjectionClientSetScreenNum(count);
    }
    int64_t left = 0;
    int64_t top = 0;
    revctl::DisplayOrigin(&left, &top);
    int64_t w = 0;
    int64_t h = 0;
    {
        VyraDeskMonitor monitors[VYRA_DESK_MONITOR_MAX];
        uint32_t n = 0;
        if (VyraDeskGetMonitors(monitors, VYRA_DESK_MONITOR_MAX, &n) == VYRA_DESK_OK && n > 0u) {
            revctl::DisplaySize(monitors[0].width, monitors[0].height, &w, &h);
        }
    }
    /* Both corners from one look at the window stack: the check runs every second while reverse
     * control is on, and each look costs the server's answers, whatever the answer is. */
    const VyraDeskPoint corners[2] = {{left + 1, top + 1}, {left + w - 1, top + h - 1}};
    VyraDeskWindow at[2] = {0, 0};
    char name[VYRA_DESK_TITLE_MAX] = {0};
    (void)VyraDeskTopLevelsAt(corners, 2u, at, name, sizeof name);
    const VyraDeskWindow first = at[0];
    const VyraDeskWindow second = at[1];
    ProjectionPresentationStateCallback cb = g_callback.load();
    if (first == 0u || first != second) {
        ReverseCtrlPenSetPresentation(2, false);
        if (cb != nullptr) {
            cb(0u, 0u);
        }
        return;
    }
    WindowName(first, name, sizeof name);
    const bool powerPoint = std::strncmp(name, "PowerPoint", 10) == 0;
    const bool wps = std::strncmp(name, "WPS", 3) == 0;
    const uint32_t appType = ReverseCtrlPenAppType(first, powerPoint, wps);
    if (cb != nullptr) {
        cb(appType, 0u);
    }
}
