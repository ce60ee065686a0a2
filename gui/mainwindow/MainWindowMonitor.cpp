// The share page while the shared second monitor is unplugged: the capture goes on with the
// primary monitor until the second one is back, and the page says so instead of a plain
// "Sharing" that would hide the switch. GUI thread.
#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <new>

#include "Config.h"
#include "MainWindow.h"
#include "vyra_desktop.h"

namespace {

// The choice of the settings that shares the second monitor.
constexpr uint32_t kChoiceSecondMonitor = 1;
// How often the page asks whether the desktop's monitors changed while such a share runs: the
// question reads only what the X server has sent (no request), and the toolkit's own screen
// signals come before a monitor plugged back is laid out.
constexpr int kMonitorLookMs = 500;

// Whether a monitor besides the primary shows the desktop: the desktop's own monitor list (one
// large screen of the toolkit may hold two monitors), the toolkit's screens where it has none.
bool SecondMonitorShown()
{
    VyraDeskMonitor monitors[VYRA_DESK_MONITOR_MAX];
    uint32_t count = 0;
    if (VyraDeskGetMonitors(monitors, VYRA_DESK_MONITOR_MAX, &count) == VYRA_DESK_OK && count > 0) {
        return count > 1;
    }
    const QScreen *primary = QGuiApplication::primaryScreen();
    const QList<QScreen *> screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(), [primary](const QScreen *s) { return s != primary; });
}

bool SharingSecondMonitor(bool sharing)
{
    const Config *config = Config::getInstance();
    return sharing && config != nullptr && config->getConfigData().chooseScreen == kChoiceSecondMonitor;
}

}  // namespace

void MainWindow::followSharedMonitor()
{
    auto *timer = new (std::nothrow) QTimer(this);
    if (timer == nullptr) {
        return;
    }
    timer->setObjectName(QStringLiteral("sharedMonitorTimer"));
    timer->setInterval(kMonitorLookMs);
    // The watch lives as long as the window; it is opened at the first share of the second
    // monitor and opened again when its connection was lost.
    auto watch = std::shared_ptr<VyraDeskScreenWatch *>(new (std::nothrow) VyraDeskScreenWatch *(nullptr),
                                                         [](VyraDeskScreenWatch **w) {
                                                             if (w != nullptr) {
                                                                 VyraDeskScreenWatchClose(*w);
                                                                 delete w;
                                                             }
                                                         });
    if (!watch) {
        return;
    }
    connect(timer, &QTimer::timeout, this, [this, watch] {
        if (!SharingSecondMonitor(m_isSharing)) {
            return;
        }
        if (*watch == nullptr && VyraDeskScreenWatchOpen(watch.get()) != VYRA_DESK_OK) {
            *watch = nullptr;
            return;
        }
        const int changed = VyraDeskScreenWatchChanged(*watch, 0);
        if (changed < 0) {
            VyraDeskScreenWatchClose(*watch);
            *watch = nullptr;
        }
        if (changed != 0) {
            updateSharedMonitorLine();
        }
    });
    timer->start();
}

void MainWindow::updateSharedMonitorLine()
{
    if (!SharingSecondMonitor(m_isSharing)) {
        return;
    }
    const bool shown = SecondMonitorShown();
    const QString line = shown ? tr("Sharing") : tr("The shared monitor was unplugged: sharing the primary monitor");
    if (labelShowResultStop->text() != line) {
        qInfo() << "shared second monitor" << (shown ? "shown" : "unplugged, the primary monitor is shared");
        labelShowResultStop->setText(line);
    }
}
