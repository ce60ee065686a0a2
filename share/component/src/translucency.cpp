// On X11 a translucent window is drawn see-through only by a compositing manager; without one
// its transparent corners come out black, so the dialogs then take the square opaque frame.
// The desktop layer answers from the connection it keeps and follows the manager coming and
// going, so the dialogs may ask as often as they are built or resized.
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QVariant>
#include <QRegion>
#include <QWidget>

#include <new>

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

namespace {

// The card is laid out after the window is shown (its text set, its rows shown or hidden, a
// rescale), and its size and place then change without the window's: the window's shape is set
// again from the card each time, or it keeps the card's first, unlaid-out size and cuts the
// buttons off.
class CardShapeFollower : public QObject {
public:
    CardShapeFollower(QWidget *window, QWidget *card) : QObject(card), m_window(window), m_card(card) {}

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched == m_card) {
            switch (e->type()) {
            case QEvent::Resize:
            case QEvent::Move:
            case QEvent::Show:
                if (m_window != nullptr && m_window->isVisible()) {
                    ShapeToCard(m_window, m_card);
                }
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, e);
    }

private:
    QPointer<QWidget> m_window;
    QWidget *m_card;
};

}  // namespace

void FollowCardShape(QWidget *window, QWidget *card)
{
    static const char kFollowed[] = "cardShapeFollowed";
    if (window == nullptr || card == nullptr || card == window || card->property(kFollowed).toBool()) {
        return;
    }
    auto *follower = new (std::nothrow) CardShapeFollower(window, card);
    if (follower != nullptr) {
        card->installEventFilter(follower);
        card->setProperty(kFollowed, true);
    }
}

}  // namespace vyra::component

// The configuration answers as the windows decide.
bool Config::isSupportTranslucent() const { return vyra::component::TranslucentWindowsSupported(); }
