// Where the monitors are, for placing windows: the desktop's monitor list first, since the
// window system may show two monitors as one screen (one output split into monitors), which the
// toolkit then sees as a single screen spanning both.
#include <QGuiApplication>
#include <QPoint>
#include <QRect>
#include <QScreen>

#include <cmath>
#include <vector>

#include "qvdialog_internal.h"
#include "vyra_desktop.h"

namespace vyra::component {
namespace {

struct Monitor {
    QRect area;
    bool primary = false;
};

// The desktop's monitors in the toolkit's coordinates (its pixels per device pixel), primary
// first; the toolkit's screens when the desktop lists none.
std::vector<Monitor> Monitors()
{
    std::vector<Monitor> list;
    VyraDeskMonitor mon[VYRA_DESK_MONITOR_MAX];
    uint32_t n = 0;
    // Only where the toolkit draws on the X display the desktop layer reads, and sees one screen
    // there: several screens are the monitors already (as the toolkit takes them from outputs or
    // Xinerama); one may hold several monitors of one output.
    if (QGuiApplication::platformName() == QLatin1String("xcb") && QGuiApplication::screens().size() == 1 &&
        VyraDeskGetMonitors(mon, VYRA_DESK_MONITOR_MAX, &n) == VYRA_DESK_OK && n > 0) {
        const QScreen *primary = QGuiApplication::primaryScreen();
        const double ratio = primary != nullptr && primary->devicePixelRatio() > 0 ? primary->devicePixelRatio() : 1.0;
        for (uint32_t i = 0; i < n; ++i) {
            const auto scaled = [ratio](int32_t v) { return static_cast<int>(std::lround(v / ratio)); };
            list.push_back(Monitor{QRect(scaled(mon[i].x), scaled(mon[i].y), scaled(mon[i].width), scaled(mon[i].height)),
                                   mon[i].primary != 0});
        }
        return list;
    }
    const QScreen *primary = QGuiApplication::primaryScreen();
    for (const QScreen *screen : QGuiApplication::screens()) {
        list.push_back(Monitor{screen->geometry(), screen == primary});
    }
    return list;
}

}  // namespace

QRect MonitorAreaAt(const QPoint &point)
{
    for (const Monitor &m : Monitors()) {
        if (m.area.contains(point)) {
            return m.area;
        }
    }
    return QRect();
}

QRect PrimaryMonitorArea()
{
    const std::vector<Monitor> list = Monitors();
    for (const Monitor &m : list) {
        if (m.primary) {
            return m.area;
        }
    }
    return list.empty() ? QRect() : list.front().area;
}

}  // namespace vyra::component
