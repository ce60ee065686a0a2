/* What the two mirror tool windows share: keeping a window inside the mirror window's rectangle
 * by its centre, the centre a drag asks for, the drag threshold, and the handling of their
 * children's events and of keys. Rectangles have inclusive right and bottom edges; rounding is to
 * the nearest integer, halves up. */
#ifndef VYRA_SHARE_MIRROR_TOOL_COMMON_H
#define VYRA_SHARE_MIRROR_TOOL_COMMON_H

#include <QDebug>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vyra::component {

inline int RoundHalfUp(double v) { return static_cast<int>(std::floor(v + 0.5)); }

struct ToolPlacement {
    QPoint topLeft;
    QPoint centre; /* the centre reported to the mirror window */
};

/* Where a window of size goes so that it is centred on centre but inside rect; when rect is
 * smaller than the window its top-left corner wins. */
inline ToolPlacement PlaceInside(const QRect &rect, const QPoint &centre, const QSize &size)
{
    const int right = std::min(centre.x() + RoundHalfUp(size.width() * 0.5), rect.right());
    const int bottom = std::min(centre.y() + RoundHalfUp(size.height() * 0.5), rect.bottom());
    const int left = std::max(right - size.width(), rect.left());
    const int top = std::max(bottom - size.height(), rect.top());
    return {QPoint(left, top), QPoint(RoundHalfUp((right + left) * 0.5), RoundHalfUp((bottom + top) * 0.5))};
}

/* The centre a drag asks for: the pointer's screen position less the press offset, plus half the
 * window (halves truncated). */
inline QPoint DragCentre(const QPointF &screenPos, const QPoint &pressOffset, const QSize &size)
{
    return QPoint(RoundHalfUp(screenPos.x()) - pressOffset.x() + (size.width() - 1) / 2,
                  RoundHalfUp(screenPos.y()) - pressOffset.y() + (size.height() - 1) / 2);
}

/* Whether the window moved by threshold pixels or more in x or y since last. */
inline bool MovedBeyond(const QPoint &pos, const QPoint &last, int threshold)
{
    return std::abs(pos.x() - last.x()) >= threshold || std::abs(pos.y() - last.y()) >= threshold;
}

/* The mouse part of both tool windows' filter over their children: a press goes to the window's
 * press handling, a release first to the drag check and then to its release handling, a move to
 * its move handling. Other objects and events are left alone. */
template <class Press, class Release, class Move>
void RouteChildMouse(QWidget &tool, QObject *obj, QEvent *e, Press press, Release release, Move move)
{
    if (!obj->isWidgetType() || !tool.isAncestorOf(static_cast<QWidget *>(obj))) {
        return;
    }
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        press(static_cast<QMouseEvent *>(e));
        break;
    case QEvent::MouseButtonRelease:
        release(static_cast<QMouseEvent *>(e));
        break;
    case QEvent::MouseMove:
        move(static_cast<QMouseEvent *>(e));
        break;
    default:
        break;
    }
}

/* The event handling both tool windows share; each declares it a friend. */
template <class Tool>
struct ToolWindowEvents {
    /* Every event of a child restarts the mirror window's inactivity timer; mouse events of the
     * buttons also drag the window. The event then goes on as usual. */
    static bool Filter(Tool &t, QObject *obj, QEvent *e)
    {
        emit t.signalStartMirrorTime();
        RouteChildMouse(
            t, obj, e, [&t](QMouseEvent *me) { t.QVDialog::mousePressEvent(me); },
            [&t](QMouseEvent *me) {
                t.lastPointResize();
                t.QVDialog::mouseReleaseEvent(me);
            },
            [&t](QMouseEvent *me) { t.mouseMoveEvent(me); });
        return t.QVDialog::eventFilter(obj, e);
    }

    /* A move of the window by m_dragThreshold pixels or more since m_lastPoint was a drag. */
    static void DragCheck(Tool &t)
    {
        if (MovedBeyond(t.pos(), t.m_lastPoint, t.m_dragThreshold)) {
            t.m_clickEnabled = false;
        }
        t.m_lastPoint = t.pos();
    }

    /* While the button is held the window follows the pointer, inside its rectangle. */
    static void Drag(Tool &t, QMouseEvent *e)
    {
        if (t.m_dragging) {
            t.setActiveRectAndMove(t.m_activeRect, DragCentre(e->screenPos(), t.m_dragOffset, t.size()), true);
        }
        t.SetMirrorWindowStyle();
    }

    /* The click that ended a drag is swallowed once. */
    static bool TakeClick(Tool &t)
    {
        if (!t.m_clickEnabled) {
            t.m_clickEnabled = true;
            return false;
        }
        return true;
    }

    /* Escape asks for the mirror window's normal size; no key leaves the tool window. */
    static void Key(Tool &t, QKeyEvent *e)
    {
        qInfo() << " keyPressEvent " << e->key();
        if (e->key() == Qt::Key_Escape) {
            emit t.signalShowNormal(e);
        }
        e->accept();
    }
};

}  // namespace vyra::component

#endif
