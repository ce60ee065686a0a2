/* The side tool over the mirror window: one round button that brings the full tool bar back or,
 * in exit mode, leaves mirroring. Dragged, placed and reported like the tool bar. */
#ifndef VYRA_SHARE_MIRROR_TOOL_HOME_H
#define VYRA_SHARE_MIRROR_TOOL_HOME_H

#include <QPoint>
#include <QRect>

#include "QVDialog.h"
#include "libvyra_share_component_export.h"

class QKeyEvent;

namespace vyra::component {
template <class Tool>
struct ToolWindowEvents;
}

namespace Ui {
class MirrorToolHomeClass;
}

class VYRA_SHARE_COMPONENT_API MirrorToolHome : public QVDialog {
    Q_OBJECT
public:
    explicit MirrorToolHome(QWidget *parent);
    ~MirrorToolHome() override;

    /* Keeps the side tool inside rect, centred on centre as far as it can, and reports the new
     * centre; it always moves. */
    void setActiveRectAndMove(QRect rect, QPoint centre, bool save);
    void SetMirrorWindowStyle();
    /* Exit mode (true) or home mode; FreshForMirrorType shows it. */
    void SetMirrorType(bool exitMode);
    /* Names the button after its mode so that the application style sheet shows its picture. */
    void FreshForMirrorType();
    void lastPointResize();

    /* The position at the last release on the button or the last placement; the mirror window
     * writes it directly. */
    QPoint m_lastPoint;

signals:
    void signalExitMirror();
    void signalHomeButton();
    void signalPos(QPoint Pos, bool);
    void signalShowNormal(QKeyEvent *event);
    void signalStartMirrorTime();

public slots:
    /* Nothing: the tool windows keep their designed pixel sizes. */
    void resizeWindow() override;

private slots:
    void on_pushButtonMirrorSide_clicked();

protected:
    bool eventFilter(QObject *obj, QEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    friend class MirrorToolProbe;
    template <class Tool>
    friend struct vyra::component::ToolWindowEvents;

    Ui::MirrorToolHomeClass *ui;
    QRect m_activeRect;
    bool m_clickEnabled;
    int m_dragThreshold;
    bool m_mirrorType;
};

#endif
