// On X11 a translucent window is drawn see-through only by a compositing manager; without one
// its transparent corners come out black, so the dialogs then take the square opaque frame.
// The desktop layer answers from the connection it keeps and follows the manager coming and
// going, so the dialogs may ask as often as they are built or resized.
#include <QGuiApplication>
#include <QRegion>
#include <QWidget>

#include "Config.h"
#include "qvdialog_internal.h"
#include "vyra_desktop.h"

namespace vyra::component {

bool TranslucentWindowsSupported()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return true;
    }
    return VyraDeskCompositingActive(-1) == 1;
}

void ShapeToCard(QWidget *window, QWidget *card)
{
    if (window == nullptr || card == nullptr || !window->isWindow() ||
        !window->testAttribute(Qt::WA_TranslucentBackground) ||
        QGuiApplication::platformName() != QLatin1String("xcb")) {
        return;
    }
    const QRect area(card->mapTo(window, QPoint(0, 0)), card->size());
    if (area.isEmpty() || area == window->rect()) {
        if (!window->mask().isEmpty()) {
            window->clearMask();
        }
        return;
    }
    if (window->mask() != QRegion(area)) {
        window->setMask(QRegion(area));
    }
}

}  // namespace vyra::component

// The configuration answers as the windows decide.
bool Config::isSupportTranslucent() const { return vyra::component::TranslucentWindowsSupported(); }
