#include "WidgetMap.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace vyra {
namespace client {
namespace {

class WidgetMap : public QObject {
public:
    WidgetMap(const QString &path, QObject *parent) : QObject(parent), m_path(path) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::EnabledChange:
        // Minimised or restored: the window leaves the screen or comes back without a Hide or Show
        // of its widget; what tells is its native window's exposure.
        case QEvent::WindowStateChange:
        // What the user's hand changes (a choice ticked, a list turned) shows after the event.
        case QEvent::MouseButtonRelease:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        // A button whose look tells a state (touch control on or off) shows it by its picture.
        case QEvent::StyleChange:
            scheduleWrite(watched->isWidgetType());
            break;
        // A label whose new text keeps its size moves nothing: its repaint tells.
        case QEvent::Paint:
            scheduleWrite(qobject_cast<QLabel *>(watched) != nullptr);
            break;
        case QEvent::Expose:
            scheduleWrite(watched->isWindowType());
            break;
        default:
            break;
        }
        return false;
    }

private:
    // One write for all the events of an event-loop turn that tell of a change.
    void scheduleWrite(bool tells)
    {
        if (tells && !m_pending) {
            m_pending = true;
            QTimer::singleShot(0, this, [this] { write(); });
        }
    }

    // The picture a widget shows: the file name of the first image its style sheet names, or
    // "-". A button whose look tells a state (touch control on or off) shows it by its picture.
    static QString picture(const QWidget *w)
    {
        const QString sheet = w->styleSheet();
        const int open = sheet.indexOf(QLatin1String("url("));
        const int close = open < 0 ? -1 : sheet.indexOf(QLatin1Char(')'), open);
        if (close < 0) {
            return QStringLiteral("-");
        }
        const QString url = sheet.mid(open + 4, close - open - 4);
        return url.mid(url.lastIndexOf(QLatin1Char('/')) + 1);
    }

    // Whether the display shows the window: its native window is exposed (unmapped, as a window
    // manager leaves a minimised one, it is not).
    static bool OnScreen(QWidget *window)
    {
        const QWindow *native = window->windowHandle();
        return native == nullptr || native->isExposed();
    }

    // A text as one field: no tab or line end inside it.
    static QString field(QString text)
    {
        for (QChar &c : text) {
            if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
                c = QLatin1Char(' ');
            }
        }
        return text;
    }

    static QByteArray line(const QWidget *window, const QString &name, const QWidget *w, const QString &state,
                           const QString &text)
    {
        const QPoint at = w->mapToGlobal(QPoint(0, 0));
        return QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\t%9\t%10\n")
            .arg(window->objectName(), name)
            .arg(at.x())
            .arg(at.y())
            .arg(w->width())
            .arg(w->height())
            .arg(w->isEnabled() ? 1 : 0)
            .arg(state, field(text), picture(w))
            .toUtf8();
    }

    void write()
    {
        m_pending = false;
        QByteArray text;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            // A window the desktop minimised stays "visible" to the toolkit, but nothing of it is
            // on the screen: a click aimed at one of its buttons would land on whatever lies
            // beneath. Where nothing minimises it (no window manager) it stays on the screen.
            if (!window->isVisible() || !OnScreen(window)) {
                continue;
            }
            text += line(window, QStringLiteral("-"), window, QStringLiteral("-"), window->windowTitle());
            for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
                // A dialog parented to this window lists its own buttons under its own name.
                if (!b->objectName().isEmpty() && b->isVisible() && b->window() == window) {
                    const QString state =
                        b->isCheckable() ? QString::number(b->isChecked() ? 1 : 0) : QStringLiteral("-");
                    text += line(window, b->objectName(), b, state, b->text());
                }
            }
            for (QComboBox *c : window->findChildren<QComboBox *>()) {
                if (!c->objectName().isEmpty() && c->isVisible() && c->window() == window) {
                    text += line(window, c->objectName(), c, QString::number(c->currentIndex()), c->currentText());
                }
            }
            for (QLabel *l : window->findChildren<QLabel *>()) {
                // Also a label without text: a picture (the "?" a tip stands on) is pointed at too.
                if (!l->objectName().isEmpty() && l->isVisible() && l->window() == window) {
                    text += line(window, l->objectName(), l, QStringLiteral("label"), l->text());
                }
            }
        }
        QSaveFile file(m_path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(text);
            (void)file.commit();
        }
    }

    QString m_path;
    bool m_pending = false;
};

} // namespace

void InstallWidgetMap(QApplication &app)
{
    const QString path = QFile::decodeName(qgetenv("CORVALINK_WIDGET_MAP"));
    if (path.isEmpty()) {
        return;
    }
    app.installEventFilter(new WidgetMap(path, &app));
}

} // namespace client
} // namespace vyra
