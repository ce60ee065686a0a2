/* The client's settings window: close-button action, language, keep-awake, ultrasonic discovery,
 * pointer shape, image enhancement, the two Wi-Fi P2P switches, auto-hide and the shared screen
 * chosen on live thumbnails. The main window creates it once, refreshes and shows it for each
 * opening; "Save" stores every value in the client configuration, pushes what affects a running
 * projection to the SDK controller, tells the main window through the signals and restarts the
 * program (exit code 9527) when the user confirmed a language change. */
#ifndef CORVALINK_SETTINGS_SETTING_DIALOG_H
#define CORVALINK_SETTINGS_SETTING_DIALOG_H

#include <QPixmap>
#include <QSize>

#include <cstdint>
#include <functional>
#include <vector>

#include "QVDialog.h"
#include "corvalink_sdk_interfaces.h"
#include "ui_SettingDialog.h"

class BubbleDialog;
class FailureExtendTipDialog;
class QEvent;
class QLabel;
class QObject;
class QPushButton;

/* The SDK's screen records under the names the signals and slots carry. */
using device::vyra::ShareAppScreenInfo;
using device::vyra::ShareAppScreenType;
using device::vyra::ShareAppScreenTypeChoice;

class SettingDialog : public QVDialog, public Ui::SettingDialog {
    Q_OBJECT
public:
    SettingDialog(QWidget *parent, device::vyra::ShareServiceController *controller);
    ~SettingDialog() override;

    /* One-time set-up of the rows; run by the constructor. */
    void init();
    /* Loads every control from the configuration; before each showing. */
    void initParas();
    void initUltrasoundSwitch();
    void initP2PCardSwitch();
    void showDialog();
    /* The pointer-shape list from the two mouse flags. */
    void setComboBoxCursor();
    /* Rebuilds the screen choice from a fresh screen list. */
    void screenShot();
    void initFirstUltrasonicWaveStatus();
    void saveUltrasound();
    void saveP2PCodeCard();

    /* Whether an extended screen exists; sets up its button and takes it out of screens. */
    bool extendScreenShot(std::vector<ShareAppScreenInfo> &screens);
    void updateScreenIcon(ShareAppScreenType type, ShareAppScreenTypeChoice choice);
    /* Asks for one thumbnail; true when the SDK took the request. */
    bool screenShootByID(ShareAppScreenType type);
    void handleSnapshotFailed(ShareAppScreenType type);
    /* The selection border of the three screen buttons. */
    void updateScreenButtonStyle();

    /* The main window's rebuild of its projection-code list, installed right after it created
     * the dialog; without it "Save" only logs a warning. */
    void setProjectionCodeListHook(std::function<void()> hook);

    /* The icon size of a screen button at a display rate: 96 × 54 times the rate, each rounded
     * half away from zero. */
    static QSize screenIconSize(double rate);
    /* The style of a screen button at a display rate, selected or not. */
    static QString screenButtonStyle(double rate, bool selected);

signals:
    void signalDisconnect();
    void signalShowMatrixDialog(uint32_t chooseScreen);
    void signalDismissUltrasonicShareCode();
    void signalKeepScreenOn();
    void signalEnableBtnStop(bool isEnable);

public slots:
    void on_pushButtonOK_clicked();
    void on_pushButtonCancel_clicked();
    void on_pushButtonExit_clicked();
    void on_pushButtonLeftScreen_clicked();
    void on_pushButtonRightScreen_clicked();
    void on_pushButtonExtendScreen_click();
    void resizeWindow() override;
    void slotDisconnect();
    void slotSetIsSupportMouseChoice(bool isSupport);
    void slotDeviceTypeIsSupportMouse(bool isSupport);
    void slotUpdateSnapshot(ShareAppScreenType screenType);
    void slotSnapshotFailed(ShareAppScreenType screenType);
    void dealScreenStatusChange(ShareAppScreenInfo info);
    void slotShowWidgetHWA(bool isAvalible);
    void slotPushButtonExtendScreenPressed();

protected:
    bool eventFilter(QObject *obj, QEvent *e) override;

private:
    void showHelpBubble(const QString &text, QLabel *label);
    void showUltrasonicHelpBubble(QLabel *label);
    QPoint bubblePosition(BubbleDialog *bubble, QLabel *label);
    /* The mouse row's visibility from the controller, as on each loading. */
    void updateMouseRow();
    /* A picture on a screen button at the scaled icon size, with its unscaled size recorded. */
    void setScreenPicture(QPushButton *button, const QPixmap &picture);
    /* Waits for the disconnect (bounded), then ends the application's loop with 9527. */
    void restartAfterDisconnect();

    uint32_t m_chooseScreen;
    device::vyra::ShareServiceController *m_controller;
    QWidget *m_parent;
    bool m_isSupportMouseChoice;
    bool m_isSupportMouse;
    BubbleDialog *m_helpBubble;
    BubbleDialog *m_ultrasonicHelpBubble;
    bool m_isSupportHardEncoder;
    std::vector<ShareAppScreenInfo> m_screenInfos;
    FailureExtendTipDialog *m_extendTipDialog;
    int32_t m_extendScreenDisabled;

    std::function<void()> m_projectionCodeListHook;
    bool m_restartPending = false;
};

#endif
