/* The window in which the PC shows the room device's screen while the device mirrors it to the
 * PC. The SDK renders into the native child widgetMirrorView, whose handle the window hands out;
 * around the video the window keeps the aspect ratio, remembers its normal geometry and state,
 * places the tool bar, the side tool and the Mirror & Control panel over itself (one at a time),
 * hides the tools after five seconds without activity, and asks before it stops mirroring or
 * leaves the device's meeting. */
#ifndef VYRA_SHARE_MIRROR_SHOW_DIALOG_H
#define VYRA_SHARE_MIRROR_SHOW_DIALOG_H

#include <QList>
#include <QPoint>
#include <QRect>

#include "QVDialog.h"
#include "corvalink_sdk_interfaces.h"
#include "libvyra_share_component_export.h"

class MirrorCastDialog;
class MirrorToolDialog;
class MirrorToolHome;
class QCloseEvent;
class QHelpDialog;
class QKeyEvent;
class QTimer;

namespace Ui {
class MirrorShowDialogClass;
}

class VYRA_SHARE_COMPONENT_API MirrorShowDialog : public QVDialog {
    Q_OBJECT
public:
    MirrorShowDialog(device::vyra::ShareServiceController *controller, QWidget *parent);
    ~MirrorShowDialog() override;

    /* The native window the SDK renders into; null when its id does not fit 32 bits. */
    device::vyra::HWND getRenderHandle();
    void setIsMirror(bool mirror);
    void initAllDialog();
    /* Shows the window when mirroring starts; the tools are placed but stay hidden. */
    void mirrorDialogShow();
    void hideToolWindows();
    void MirrorCastHide();
    void setAuthList(QList<device::vyra::ShareAppCastClientInfo> &list);
    void setAuthInfo(device::vyra::ShareAppCastAuthInfo &info);
    void setRemoteDeviceCapabilitys(RemoteDeviceCapabilitys capabilitys);
    void HandleUpdateMicMuteNotify(bool muted);
    void HandleUpdateSpeakerMuteNotify(bool speakerOn);
    void HandleUpdateCameraMuteNotfiy(bool cameraOn);
    void HandleUpdateSpeakerVolumeNotify(int volume);
    bool isShowCloseDialog(QCloseEvent *e);
    /* The exit confirmation; true means stay. */
    bool ExitMirrorWindow();
    void refreshToolPos();
    void startMirrorContorUpdate();
    void initSize();
    /* Centres the video at its aspect ratio through the layout margins. */
    void setMainLayoutContentsMargins();
    void initRemoteDialog();
    void initHomeToolDialog();
    void initMoreToolDialog();
    void adapteScreenChanged();
    void raizeToolDialog(QEvent *e);

    /* The last share error the owner recorded; 432 makes an exit skip its confirmation. */
    int errorCode;

signals:
    void signalShowHelpDialog(int);
    void signalCloseWndows();

public slots:
    void slotExitMirror();
    void slotRemoteBrightnessStatusNotify(int brightness);
    void slotDevConfStatusNotify(int confState);
    void slotUpdateChairManNotify(int confState);
    void slotRemoteAnnotationStatusNotify(int annotationState);
    void slotRemoteHomeStatusNotify(int homeState);
    void slotRemoteBackStatusNotify(int backState);
    void slotRemoteScreenSwitchStatusNotify(int mirrorProjectScreen);
    void slotShowHelpDialog(int id);
    void slotShowNormalDialog(QKeyEvent *event);
    void slotLeaveMeeting(int status);
    void slotSetRemoteSericeStatusResultMirror(device::vyra::RemoteServiceStatus remoteServiceStatus);
    /* The normal geometry on the current screen. */
    void resizeWindow() override;
    void slotShowHomeToolDialog();
    void slotShowMoreToolDialog();
    void slotShowRemoteDialog();
    void slotReverseControlButton();
    void slotReverseControlButtonStatus(bool Status);
    void slotMark(bool Status);
    void slotHome(bool Status);
    void slotBack(bool Status);
    void slotReverseControlEnabled(bool Status);
    void slotChangeToolHomePos(QPoint Pos, bool);
    void slotSetReverseControlStyleSheet();
    void slotTimerMirrorUpdate();
    void slotStartMirrorTimer();

protected:
    bool event(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void moveEvent(QMoveEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    /* Hides the panel and puts it back on its first page. */
    void HidePanel();
    /* The tool centre kept at the same share of the window. */
    QPoint ToolPosByRatio() const;
    /* Puts the panel against the window's right edge at the window's height. */
    void DockPanel();
    void SaveToolOffset();

    friend class MirrorShowDialogProbe;

    Ui::MirrorShowDialogClass *ui;
    bool m_isMaximized;
    QHelpDialog *m_helpDialog;
    MirrorCastDialog *m_remoteDialog;
    MirrorToolDialog *m_moreToolDialog;
    MirrorToolHome *m_homeToolDialog;
    device::vyra::ShareServiceController *m_controller;
    const double m_videoRatio;
    const double m_screenWidthRatio;
    const double m_screenHeightRatio;
    Qt::WindowStates m_states;
    QRect m_rectNormal;
    QPoint m_toolPos;
    QPoint m_toolOffset;
    double m_toolRatioX;
    double m_toolRatioY;
    int m_lastEventType;
    bool m_showCloseDialog;
    bool m_isMirror;
    int m_hideTool;
    QTimer *m_mirrorTimer;
    bool m_exitDialogShowing;
    device::vyra::ShareAppCastAuthInfo m_authInfo;
    bool screenChanged;
    bool isUserLeftPress;
    bool m_suppressToolShow;
    /* Where the last move by code put the window: the window system's echo of it is no drag. */
    QPoint m_codeMovePos;
};

#endif
