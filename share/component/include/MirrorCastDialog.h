/* The "Mirror & Control" panel beside the mirrored screen of the room device: the device's
 * microphone, camera, speaker volume, brightness and screen choice, leaving its meeting, and for
 * the moderator the list of cast clients with their permissions. Each control becomes one call on
 * the SDK controller; the buttons' looks, the sliders and the mirrored screen change only when
 * the device's notifications come back through the Handle operations. The panel also works out
 * whether touch control of the device is on and tells the mirror window's tool bar. */
#ifndef VYRA_SHARE_MIRROR_CAST_DIALOG_H
#define VYRA_SHARE_MIRROR_CAST_DIALOG_H

#include <QList>
#include <QPoint>

#include <cstdint>

#include "QVDialog.h"
#include "corvalink_sdk_interfaces.h"
#include "libvyra_share_component_export.h"

class QKeyEvent;

namespace Ui {
class MirrorCastDialogClass;
}

class VYRA_SHARE_COMPONENT_API MirrorCastDialog : public QVDialog {
    Q_OBJECT
public:
    MirrorCastDialog(device::vyra::ShareServiceController *controller, QWidget *parent);
    ~MirrorCastDialog() override;

    void showPageIndex(int index);
    int getCurrentIndex();
    /* Fixes the height and puts the panel's bottom-right corner at pos. */
    void moveToSpecified(QPoint pos, int height);
    void setMirrorWindowStyle();
    void setRemoteDeviceCapabilitys(RemoteDeviceCapabilitys capabilitys);
    void freshWidgetMirrorTool3Remote();
    /* A full device status: plain fields, the screen table (at most 32), then the controls. */
    void SetRemoteSericeStatusResultMirror(device::vyra::RemoteServiceStatus status);
    void syncRemoteSericeStatus();
    void setReverseControlStatus();
    /* The tool bar's touch-control button. */
    void ReverseControlClicked();
    void SetAuthInfo(device::vyra::ShareAppCastAuthInfo &info);
    void freshListInfo(QList<device::vyra::ShareAppCastClientInfo> &list);
    void HandleUpdateMicMuteNotify(bool muted);
    void HandleUpdateCameraMuteNotfiy(bool cameraOn);
    void HandleUpdateSpeakerMuteNotify(bool speakerOn);
    void HandleUpdateSpeakerVolumeNotify(int volume);
    void HandleRemoteBrightnessStatusNotify(int brightness);
    void HandleDevConfStatusNotify(int confState);
    void HandleUpdateChairManNotify(int chairman);
    void HandleRemoteAnnotationStatusNotify(int state);
    void HandleRemoteHomeStatusNotify(int state);
    void HandleRemoteBackStatusNotify(int state);
    void HandleRemoteScreenSwitchStatusNotify(int screen);
    void isShowTips(bool primary);

    /* The device status as last reported; the mirror window reads it. */
    device::vyra::RemoteServiceStatus m_remoteServiceStatus;
    /* The user's wish for touch control; applies while the primary screen is mirrored. */
    bool isReverseControl;

signals:
    void signalShowNormal(QKeyEvent *event);
    void signalShowHelpDialog(int State);
    void signalLeaveMeeting(int Status);
    void signalReverseControlClicked(bool Status);
    void signalMark(bool Status);
    void signalHome(bool Status);
    void signalBack(bool Status);
    void signalReverseControlEnabled(bool Status);
    void setReverseControlStyleSheet();

private slots:
    void on_pushButtonMirrorMic_clicked();
    void on_pushButtonMirrorCamera_clicked();
    void on_radioButtonMianScreen_clicked();
    void on_radioButtonAuxinliaryScreen_clicked();
    void on_pushButtonLeaveMeeting_clicked();
    void on_pushButtonPermission_clicked();
    void on_pushButtonBack_clicked();
    void on_pushButtonHostEnd_clicked();

public slots:
    /* Nothing: the panel keeps its designed sizes. */
    void resizeWindow() override;

protected:
    bool eventFilter(QObject *obj, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    struct Capabilitys {
        uint32_t hasCamera;
        uint32_t hasMic;
    };

    /* The radio buttons: switch to every screen of the kind that is not mirrored yet. */
    void SwitchToScreens(bool primary, const char *name);
    /* Checks the radio button of the kind of the screen entry. */
    void CheckScreenKind(int screenProperty);
    void SetMicImage(bool muted);
    void SetCameraImage(bool off);

    friend class MirrorCastDialogProbe;

    Ui::MirrorCastDialogClass *ui;
    device::vyra::ShareServiceController *m_controller;
    uint32_t m_hostClientId;
    device::vyra::ShareAppCastAuthInfo m_authInfo;
    Capabilitys m_capabilitys;
    bool isPermission;
};

#endif
