#include "PopupWindow.h"

#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <QtPlatformHeaders/QXcbWindowFunctions>

#include "vyra_desktop.h"

namespace {

bool OnX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// The window belongs to its parent's window and stays out of the task bar and the pager.
void MarkOwned(QWidget *window)
{
    QWidget *owner = window->parentWidget() != nullptr ? window->parentWidget()->window() : nullptr;
    const int ret = VyraDeskSetAuxiliaryWindow(static_cast<VyraDeskWindow>(window->winId()),
                                               owner != nullptr ? static_cast<VyraDeskWindow>(owner->winId()) : 0u);
    if (ret != VYRA_DESK_OK) {
        qWarning() << "marking" << window->objectName() << "as a window of its owner failed:" << ret;
    }
}

// Tells the window its owner again each time it is mapped (its first exposure after a show).
class OwnerAfterMap : public QObject {
public:
    OwnerAfterMap(QWidget *window, QWindow *handle) : QObject(handle), window_(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::Hide) {
            told_ = false;
        } else if (e->type() == QEvent::Expose && !told_ && window_ != nullptr &&
                   static_cast<QWindow *>(watched)->isExposed()) {
            told_ = true;
            MarkOwned(window_);
        }
        return false;
    }

private:
    QPointer<QWidget> window_;
    bool told_ = false;
};

}  // namespace

Qt::WindowFlags PopupWindowFlags(PopupKind kind)
{
    if (!OnX11() || kind == PopupKind::Menu) {
        return Qt::WindowFlags();
    }
    return Qt::WindowDoesNotAcceptFocus;
}

void MarkPopupWindow(QWidget *window, PopupKind kind)
{
    if (window == nullptr || !OnX11()) {
        return;
    }
    (void)window->winId();
    QWindow *handle = window->windowHandle();
    if (handle != nullptr) {
        QXcbWindowFunctions::setWmWindowType(handle, kind == PopupKind::Menu  ? QXcbWindowFunctions::PopupMenu
                                                     : kind == PopupKind::Tip ? QXcbWindowFunctions::Tooltip
                                                                              : QXcbWindowFunctions::Notification);
    }
    MarkOwned(window);
    // The toolkit writes a window's owner when it maps a window of a dialog's kind, and clears it
    // for the other kinds (a cover window): such a window is told its owner again once mapped.
    const Qt::WindowType type = window->windowType();
    if (handle != nullptr && handle->findChild<OwnerAfterMap *>() == nullptr &&
        !(type == Qt::Dialog || type == Qt::Popup || type == Qt::ToolTip || type == Qt::Tool)) {
        handle->installEventFilter(new OwnerAfterMap(window, handle));
    }
}
