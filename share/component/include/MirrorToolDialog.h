/* The full floating tool bar over the mirror window: shrink to the side tool, the device's home
 * and back keys, annotation, the Mirror & Control panel, touch control and leaving mirroring.
 * It can be dragged inside the mirror window, reports its centre after every move, keeps the
 * release that ends a drag from clicking, and reports every event on its buttons so that the
 * mirror window's inactivity timer restarts. */
#ifndef VYRA_SHARE_MIRROR_TOOL_DIALOG_H
#define VYRA_SHARE_MIRROR_TOOL_DIALOG_H

#include <QPoint>
#include <QRect>

#include "QVDialog.h"
#include "corvalink_sdk_interfaces.h"
#include "libvyra_share_component_export.h"

class QKeyEvent;

namespace vyra::component {
template <class Tool>
struct ToolWindowEvents;
}

namespace Ui {
class MirrorToolDialogClass;
}

class VYRA_SHARE_COMPONENT_API MirrorToolDialog : public QVDialog {
    Q_OBJECT
public:
    MirrorToolDialog(device::vyra::ShareServiceController *controller, QWidget *parent);
    ~MirrorToolDialog() override;

    /* Keeps the bar inside rect, centred on centre as far as it can, and reports the new centre;
     * a move of 2 pixels or less in both directions is dropped. */
    void setActiveRectAndMove(QRect rect, QPoint centre, bool save);
    void SetReverseControlStatus(bool on);
    void SetMarkStatus(bool on);
    void SetHomeStatus(bool on);
    void SetBackStatus(bool on);
    /* Touch control forced off (a secondary screen is mirrored). */
    void SetReverseControlStySheet();
    void SetReverseControlEnabled(bool on);
    void SetMirrorWindowStyle();
    /* Ends click-through after a drag of the drag threshold or more since m_lastPoint. */
    void lastPointResize();

    /* The device's annotation, home-page and back states; 0 makes the button inert. The mirror
     * window writes them, and m_lastPoint, directly. */
    int m_annotationState;
    int m_homeState;
    int m_backState;
    QPoint m_lastPoint;

signals:
    void signalShrinkButton();
    void signalMoreButton();
    void signalReverseControlButton();
    void signalExitMirror();
    void signalPos(QPoint Pos, bool);
    void signalShowNormal(QKeyEvent *event);
    void signalStartMirrorTime();
    void signalGetAnnotationState();

public slots:
    /* Nothing: the tool windows keep their designed pixel sizes. */
    void resizeWindow() override;
    void slotTotoWindows();

private slots:
    void on_pushButtonMirrorShrinking_clicked();
    void on_pushButtonMirrorMore_clicked();
    void on_pushButtonMirrorMark_clicked();
    void on_pushButtonMirrorBack_clicked();
    void on_pushButtonMirrorHome_clicked();
    void on_pushButtonReverseControl_clicked();
    void on_pushButtonMirrorExit_clicked();

protected:
    bool eventFilter(QObject *obj, QEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    /* False (and clicking enabled again) for the click that ended a drag. */
    bool TakeClick();

    friend class MirrorToolProbe;
    template <class Tool>
    friend struct vyra::component::ToolWindowEvents;

    Ui::MirrorToolDialogClass *ui;
    device::vyra::ShareServiceController *m_controller;
    bool m_clickEnabled;
    QRect m_activeRect;
    int m_dragThreshold;
};

#endif
