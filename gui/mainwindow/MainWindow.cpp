// The main window's construction, its event wiring and its dialogs.
#include "MainWindow.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QMetaType>
#include <QStyle>
#include <QTimer>
#include <QTransform>

#include <chrono>
#include <new>

#include "AudioRecognitionDialog.h"
#include "ClientPaths.h"
#include "DiagnosisFacts.h"
#include "ErrorDialog.h"
#include "Config.h"
#include "InputAssociationDialog.h"
#include "LicenseAgreementDialog.h"
#include "OpenWifiDialog.h"
#include "SetWifiControl.h"
#include "PrefferSettingForMac.h"
#include "PublicMethod.h"
#include "SettingDialog.h"
#include "TrayIcon.h"
#include "UltrasoundCodeDialog.h"

using namespace device::vyra;

namespace {

// Window, MSWindowsFixedSizeDialogHint, FramelessWindowHint, WindowSystemMenuHint,
// WindowMinimizeButtonHint.
constexpr Qt::WindowFlags kWindowFlags = Qt::WindowFlags(0x6901);

// Whole seconds, the fraction cut off: 12.9 s reads as 12. It reads the wall clock, so a change of
// the system time moves it forwards or backwards. The constructor stores it in m_secondsNow, which
// can be replaced.
int64_t WallSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The effect is installed on w, which then owns it. A widget holds one graphics effect at a time,
// so a later setGraphicsEffect on the same widget deletes this shadow. When the allocation fails,
// the widget is simply left without one.
void AddShadow(QWidget *w)
{
    auto *shadow = new (std::nothrow) QGraphicsDropShadowEffect(w);
    if (shadow == nullptr) {
        return;
    }
    // A zero offset spreads the shadow evenly on all four sides; alpha 60 of 255 keeps it at
    // roughly a quarter of full black.
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(0, 0, 0, 60));
    shadow->setBlurRadius(5.0);
    w->setGraphicsEffect(shadow);
}

} // namespace

// The order of the steps matters: setupUi makes the form's widgets that nearly everything after it
// touches, and the digit arrays are filled before the code page is shown and cleared. Objects made
// with nothrow may be null, so their later uses test for it. The controller may be null too.
MainWindow::MainWindow(ShareServiceController *controller, QWidget *parent)
    : QVDialog(parent), m_secondsNow(&WallSeconds)
{
    m_DeviceCapablility = RemoteDeviceCapabilitys{};
    // Besides making the widgets, the generated setupUi connects the on_<object>_<signal> slots by
    // object name, which is why the buttons' click slots have no connect call in this class's
    // set-up.
    setupUi(this);
    mShareServiceController = controller;
    m_trayIcon = new (std::nothrow) TrayIcon(tr("Corvalink"), this);

    // The frame: frameless card around the form.
    initWindows(widgetWindow, gridLayoutMain);
    setWindowFlags(kWindowFlags);
    Config *config = Config::getInstance();
    if (config != nullptr && config->isSupportTranslucent()) {
        // Has to be set before the native window is created, because the surface's alpha channel
        // is chosen at that moment.
        setAttribute(Qt::WA_TranslucentBackground);
    }
    pushButtonHelpMac->hide();
    labelShareSound->hide();
    installKeyboardHint(isOskAvailable());
    setWindowIcon(QIcon(QStringLiteral(":image/images/100.ico")));

    AddShadow(widgetShareBody);
    AddShadow(mirrorControlBody);
    AddShadow(remotoControlBody);

    // The window holds no heard code yet, so the list starts without one.
    m_ultrasoundCodeDialog = new (std::nothrow) UltrasoundCodeDialog(this);
    if (m_ultrasoundCodeDialog != nullptr) {
        connect(m_ultrasoundCodeDialog, &UltrasoundCodeDialog::signalSendProjectCode, this,
                &MainWindow::sendUltrasoundListCode);
        connect(m_ultrasoundCodeDialog, &UltrasoundCodeDialog::signalHideUltrasonicWave, this,
                &MainWindow::hideUltrasoundListWave);
        m_panelConnected = m_ultrasoundCodeDialog; // a later panel is connected when it is made
        m_ultrasoundCodeDialog->hide();
    }
    qInfo() << "initRemoteDeviceCapabilitys";
    m_DeviceCapablility.byomDriverStatus = 0;

    // Lets eventFilter see the slider's mouse events before the slider handles them itself;
    // handleVolumeSliderRelease depends on that order.
    horizontalSliderVolume->installEventFilter(this);
    pushButtonExpand->hide();
    projectionCode02->hide();

    startProbe();
    // Builds a single-shot timer that is configured and connected but not started; the code that
    // sends a request starts it. The result is null when the allocation fails, so whoever starts
    // or stops it has to test the pointer.
    auto answerTimer = [this](int ms, void (MainWindow::*onTimeout)()) {
        auto *timer = new (std::nothrow) QTimer(this);
        if (timer != nullptr) {
            timer->setSingleShot(true);
            timer->setInterval(ms);
            connect(timer, &QTimer::timeout, this, onTimeout);
        }
        return timer;
    };
    m_sendTimer = answerTimer(2000, &MainWindow::slotTimerSendTimeout);
    m_connectTimer = answerTimer(25000, &MainWindow::slotTimerConnectTimeout);
    // The two arrays are paired by index, not by the number in the name: the line names skip 5, so
    // index 4 pairs labelNumShow5 with lineNumShow6, and index 7 pairs labelNumShow8 with
    // lineNumShow9. applyCodeFonts dereferences the stored labels without a null test, so all
    // eight have to be set.
    QLabel *labels[] = {labelNumShow1, labelNumShow2, labelNumShow3, labelNumShow4,
                        labelNumShow5, labelNumShow6, labelNumShow7, labelNumShow8};
    QFrame *lines[] = {lineNumShow1, lineNumShow2, lineNumShow3, lineNumShow4,
                       lineNumShow6, lineNumShow7, lineNumShow8, lineNumShow9};
    for (int i = 0; i < 8; ++i) {
        m_digitLabels[i] = labels[i];
        m_digitLines[i] = lines[i];
    }
    showMainWindow();
    on_pushButtonClear_clicked();
    pushButtonLeaveTheMeeting->hide();
    labelWaitSign->hide();
    m_inputAssociationList = new (std::nothrow) InputAssociationDialog(this);
    if (m_inputAssociationList != nullptr) {
        // The hooks capture this window, so the popup must not outlive it; the destructor deletes
        // the popup explicitly while the window's members still exist.
        AssociationHooks hooks;
        hooks.showCodeCompletion = [this](const QString &code) { showCodeCompletion(code); };
        hooks.fillProjectionCode = [this](const QString &code) { fillProjectionCode(code); };
        hooks.moveAssociationDialog = [this] { moveAssociationDialog(); };
        hooks.setTypedCount = [this](int count) { setTypedCount(count); };
        m_inputAssociationList->setHooks(std::move(hooks));
        m_inputAssociationList->hide();
    }

    // The SDK's certificate paths: the CA folder for both, TLS checking on.
    const QString caFolder = vyra::client::ClientPathsGet().caDir;
    // The copy is made only when the folder is absent; an existing folder is left as it is,
    // whatever it holds. The source path is relative, so it resolves against the process's working
    // directory.
    if (!QDir(caFolder).exists()) {
        qInfo() << "CORVALINK_ERROR_GET_CA_FAILED : copy ca";
        QDir(caFolder).removeRecursively();
        PublicMethod::copyFilesToPath(QStringLiteral("./trust_ca"), caFolder, {}, 10, true);
    }
    if (mShareServiceController != nullptr) {
        ShareTlsInfo tls;
        tls.caCertPath = caFolder.toStdString();
        tls.clientCertPath = caFolder.toStdString();
        tls.tlsVersion = 1;
        mShareServiceController->SetTLS(tls);
    }

    saveChildrenInfo();
    pushButtonTest->hide();
    initKeyboardShortcuts();
    followSharedMonitor();
    InitEvent();
    // The style sheet picks the look by object name, and a rename alone does not restyle a widget:
    // unpolish and polish make the style evaluate it again. The click slot keeps working under the
    // new name because setupUi connected it while the old name was in place.
    if (config != nullptr && config->getConfigData().helpTipsShow == 0) {
        pushButtonHelp->setObjectName(QStringLiteral("pushButtonHelpRed"));
        pushButtonHelp->style()->unpolish(pushButtonHelp);
        pushButtonHelp->style()->polish(pushButtonHelp);
    }
    resizeWindow();
    ultrasonicWave->hide();
    // Without translucency the window itself is cut to the card, so no opaque border shows around
    // it. The height is the card plus the layout's upper and lower margins: a card of 600 with
    // margins of 10 and 10 gives 620. A missing configuration counts as not translucent.
    if (config == nullptr || !config->isSupportTranslucent()) {
        adjustSize();
        qInfo() << "showDialog" << size() << widgetWindow->size();
        const QMargins m = gridLayoutMain->contentsMargins();
        setFixedSize(width(), widgetWindow->height() + m.top() + m.bottom());
        qInfo() << "setFixedSize" << size() << widgetWindow->size();
    }
    initDialogs();
}

// initAll compares this by its numeric parts with the stored upgrade version, so a change here
// decides when that stored version is reset.
const char MainWindow::kClientVersion[] = "V7.06.1.83";

// The SDK session is ended first, while the dialogs and timers its handlers use still exist. The
// worker thread is joined next, then the dialogs go. Deleting a child here also takes it out of
// its parent's child list, so Qt does not delete it a second time.
MainWindow::~MainWindow()
{
    exitProtect();
    qInfo() << "MainWindow deconstruction......";
    // Destroying a std::thread that is still joinable terminates the program. The join waits for a
    // running check to finish; a call it has already queued to this window is discarded with the
    // window.
    if (m_wifiCheck.joinable()) {
        m_wifiCheck.join();
    }
    disableKeepScreenOn();
    if (m_trayIcon != nullptr) {
        m_trayIcon->hide();
        delete m_trayIcon;
        m_trayIcon = nullptr;
    }
    delete m_openWifiDialog;
    m_openWifiDialog = nullptr;
    delete m_inputAssociationList;
    m_inputAssociationList = nullptr;
    // The QPointer is null when the mirror window has already been destroyed, and deleting null
    // does nothing.
    delete m_mirrorShowDialog.data();
    // The settings are written and released last, once nothing of the window reads them again; a
    // later window loads them anew. The SDK controller is not the window's to delete: the SDK keeps
    // its one instance until the program ends.
    Config::deleteSelf();
    qInfo() << "MainWindow deconstruction......end";
}

// The Miracast probe answers into its working folder, where the diagnosis reads the answer. It is
// started by absolute path, never looked up, and not waited for.
void MainWindow::startProbe()
{
    // The name is appended without a separator, so programDir has to end with one.
    const QString program = vyra::client::ClientPathsGet().programDir + QStringLiteral("Wfdprobe");
    const QString folder = diagnosis::ProbeAnswerFolder();
    // The folder becomes the probe's working directory, so it has to exist before the start. A
    // failed start is only logged and the window carries on without the probe.
    vyra::client::ClientPathsMakeDir(folder);
    if (!PublicMethod::StartDetached(program, {}, folder)) {
        qWarning() << "start Wfdprobe failed:" << program;
    }
}

// Meant to run once per window: the settings window is guarded by its null test, but the
// connections after that block are not, and a second call would make each of those slots run twice
// per signal.
void MainWindow::InitEvent()
{
    if (m_settingDialog == nullptr) {
        m_settingDialog = new (std::nothrow) SettingDialog(this, mShareServiceController);
        if (m_settingDialog != nullptr) {
            // A queued connection copies its arguments into an event, for which Qt has to know the
            // type at run time, so the type is registered ahead of the snapshot connections that
            // carry it.
            qRegisterMetaType<ShareAppScreenType>("ShareAppScreenType");
            SettingDialog *s = m_settingDialog;
            connect(this, &MainWindow::signalQuit, s, &SettingDialog::slotDisconnect);
            connect(this, &MainWindow::signalDeviceTypeIsSupportMouse, s, &SettingDialog::slotDeviceTypeIsSupportMouse,
                    Qt::QueuedConnection);
            connect(this, &MainWindow::signalMouseSupportChoice, s, &SettingDialog::slotSetIsSupportMouseChoice,
                    Qt::QueuedConnection);
            connect(this, &MainWindow::signalCloseWndows, s, &SettingDialog::close);
            connect(this, &MainWindow::signalSnapshotFinish, s, &SettingDialog::slotUpdateSnapshot, Qt::QueuedConnection);
            connect(this, &MainWindow::signalSnapshotFailed, s, &SettingDialog::slotSnapshotFailed, Qt::QueuedConnection);
            connect(this, &MainWindow::signalScreenStatusChange, s, &SettingDialog::dealScreenStatusChange,
                    Qt::QueuedConnection);
            connect(s, &SettingDialog::signalShowMatrixDialog, this, &MainWindow::slotShowMatrixDialog,
                    Qt::QueuedConnection);
            connect(s, &SettingDialog::signalDismissUltrasonicShareCode, this,
                    &MainWindow::slotFromSettingDismissUltrasonicShareCode, Qt::QueuedConnection);
            connect(this, &MainWindow::signalShowWidgetHWA, s, &SettingDialog::slotShowWidgetHWA, Qt::QueuedConnection);
            // Direct, unlike its neighbours: the slot has finished when the emit returns, and it
            // runs on the emitting thread. Since keep-awake requests belong on the GUI thread, the
            // signal has to be emitted there.
            connect(s, &SettingDialog::signalKeepScreenOn, this, &MainWindow::keepScreenOnWithConfigAndConnected,
                    Qt::DirectConnection);
            // Passing this as the context object ends the connection with the window, so the
            // lambda cannot run on a destroyed one.
            connect(
                s, &SettingDialog::signalEnableBtnStop, this,
                [this](bool isEnable) {
                    qInfo() << " isEnable " << isEnable;
                    pushButtonStop->setEnabled(isEnable);
                },
                Qt::QueuedConnection);
            s->setProjectionCodeListHook([this] { dealUpdateProjectionCodeList(); });
            s->hide();
        }
    }
    // The device's answers arrive on the SDK's thread; the slots run on the GUI thread. These
    // seven are made by signature, so the signatures must stay exactly as declared.
    connect(this, SIGNAL(signalMuteIsOpen(bool)), this, SLOT(slotShowMuteWindow(bool)), Qt::QueuedConnection);
    connect(this, SIGNAL(signalVideoIsOpen(bool)), this, SLOT(slotShowVideoWindow(bool)), Qt::QueuedConnection);
    connect(this, SIGNAL(signalVoiceIsOpen(bool)), this, SLOT(slotShowMuteVoiceWindow(bool)), Qt::QueuedConnection);
    connect(this, SIGNAL(signalRemoteControlWindow()), this, SLOT(slotShowRemoteControlWindow()),
            Qt::QueuedConnection);
    connect(this, SIGNAL(signalSetVolume(int)), this, SLOT(slotSetValumeValue(int)), Qt::QueuedConnection);
    connect(this, SIGNAL(signalRemoteDeviceCapabilitys()), this, SLOT(slotRemoteDeviceCapabilitys()),
            Qt::QueuedConnection);
    connect(this, SIGNAL(signalRemoteMirrorControlStatusChange()), this, SLOT(slotControlStatusChangecloseMirror()),
            Qt::QueuedConnection);

    // Registered before the connections that queue these types, for the same reason as the screen
    // type earlier. A new argument type on a queued signal needs the same treatment.
    qRegisterMetaType<ViewSize>("ViewSize");
    qRegisterMetaType<ShareAppCastClientInfo>("ShareAppCastClientInfo");
    qRegisterMetaType<QList<ShareAppCastClientInfo>>("QList<ShareAppCastClientInfo>");
    qRegisterMetaType<ShareAppCastAuthInfo>("ShareAppCastAuthInfo");
    qRegisterMetaType<ShareVerifyCodeResult>("ShareVerifyCodeResult");
    connect(this, &MainWindow::signalStartReverseShareingResult, this, &MainWindow::slotStartReverseShareingResult,
            Qt::QueuedConnection);
    connect(this, &MainWindow::signalStopReverseSharingResult, this, &MainWindow::slotStopReverseSharingResult,
            Qt::QueuedConnection);
    connect(this, &MainWindow::signalOnMirrorControlAuthResult, this, &MainWindow::slotOnMirrorControlAuthResult,
            Qt::QueuedConnection);
    connect(this, &MainWindow::signalOnOnMirrorStatusChanged, this, &MainWindow::slotOnMirrorStatusChanged,
            Qt::QueuedConnection);
    connect(this, &MainWindow::signalOnUltrasoundScanResult, this, &MainWindow::slotOnUltrasoundScanResult,
            Qt::QueuedConnection);
    connect(this, &MainWindow::signalOnMirrorAuth, this, &MainWindow::slotOnMirrorAuth, Qt::QueuedConnection);
    connect(this, &MainWindow::signalOnMirrorAuthList, this, &MainWindow::slotOnMirrorAuthList, Qt::QueuedConnection);
    connect(this, &MainWindow::signalShowMirrorControlWindow, this, &MainWindow::slotShowMirrorControlWindow,
            Qt::QueuedConnection);
}

void MainWindow::initDialogs()
{
    qInfo() << " initDialogs ";
    // The audio report's delay: one timer on the GUI thread, re-armed by every report.
    m_audioReportTimer = new QTimer(this);
    m_audioReportTimer->setSingleShot(true);
    m_audioReportTimer->setInterval(100);
    // The text is read when the timer fires, not when it is armed, so a burst gives one signal
    // with the last text: reports at 0, 40 and 80 ms lead to a single emission at about 180 ms.
    connect(m_audioReportTimer, &QTimer::timeout, this, [this] { emit signalShowInfoDialog(m_audioReport); });
    if (m_audioRecognitionDialog == nullptr) {
        m_audioRecognitionDialog = new (std::nothrow) AudioRecognitionDialog(nullptr);
        if (m_audioRecognitionDialog != nullptr) {
            connect(this, &MainWindow::signalShowInfoDialog, m_audioRecognitionDialog,
                    &AudioRecognitionDialog::slotShowInfo, Qt::QueuedConnection);
            connect(this, &MainWindow::signalAudioRecognitionThreadStates, m_audioRecognitionDialog,
                    &AudioRecognitionDialog::slotSetAudioRecognitionThreadStates, Qt::QueuedConnection);
        }
    }
}

// The state reaches the dialog through a queued connection, so the dialog has not yet changed when
// this returns. Without a dialog the state is dropped.
void MainWindow::AudioRecognitionChange(bool on)
{
    if (m_audioRecognitionDialog == nullptr) {
        qInfo() << " m_audioRecognitionDialog nullptr return ";
        return;
    }
    emit signalAudioRecognitionThreadStates(on);
}

// Returns true once consent exists and initAll has run; false when the user declined or the
// consent dialog could not be made, and then initAll has not run. With no stored consent it blocks
// in the modal dialog. Without a configuration the question is asked each time, as the answer
// cannot be kept.
bool MainWindow::checkPrivacyAndInit()
{
    Config *config = Config::getInstance();
    if (config != nullptr && config->getConfigData().agreePrivacy) {
        initAll();
        return true;
    }
    m_licenseAgreement = new (std::nothrow) LicenseAgreementDialog(this);
    if (m_licenseAgreement == nullptr) {
        qInfo() << "Create privacyStatementdialog  Filed";
        return false;
    }
    // exec runs a nested event loop in which the dialog can be destroyed; the guarded pointer
    // becomes null then, and is tested after exec before the dialog is touched again.
    QPointer<LicenseAgreementDialog> dialog = m_licenseAgreement;
    dialog->move(getDesktopCenter() - dialog->getWindowCenter());
    dialog->resizeWindow();
    dialog->setAttribute(Qt::WA_ShowModal, true);
    dialog->show();
    // Rescaling and showing can change the dialog's size, so its top-left corner is worked out
    // again. With the desktop's centre at (960, 540) and the dialog's own at (200, 150), it goes
    // to (760, 390).
    dialog->move(getDesktopCenter() - dialog->getWindowCenter());
    dialog->show();
    dialog->adjustSize();
    dialog->activateWindow();
    // While consent is pending, a click on the tray icon brings the consent dialog up instead of
    // the main window. Menu mode 0 is used until acceptance switches it to 1, and initAll later
    // replaces this connection.
    if (m_trayIcon != nullptr) {
        connect(m_trayIcon, &QSystemTrayIcon::activated, this, &MainWindow::systray_activated_privacy);
        m_trayIcon->setMenuMode(0);
        m_trayIcon->show();
    }
    const int result = dialog->exec();
    if (dialog.isNull() || result == 0) {
        return false;
    }
    // The member is a raw pointer that systray_activated_privacy tests, so it is cleared right
    // after the delete.
    delete dialog.data();
    m_licenseAgreement = nullptr;
    if (config != nullptr) {
        config->setAgreePrivacy(true);
    }
    if (m_settingDialog != nullptr) {
        m_settingDialog->initFirstUltrasonicWaveStatus();
    }
    if (m_trayIcon != nullptr) {
        m_trayIcon->setMenuMode(1);
    }
    initAll();
    return true;
}

// Reached from checkPrivacyAndInit, either directly with stored consent or after the user accepts.
// The guards on the dialog and the thread keep a repeated call from making either one twice.
void MainWindow::initAll()
{
    if (m_trayIcon != nullptr) {
        // Without arguments this cuts every connection from the tray icon's signals, not just the
        // consent slot. A connection to the icon that should last has to be made after this point.
        m_trayIcon->disconnect();
        connect(m_trayIcon, &QSystemTrayIcon::activated, this, &MainWindow::systray_activated);
    }
    showNormal();
    activateWindow();
    qInfo() << " CheckWifiInterfaceStatus init";
    if (m_openWifiDialog == nullptr) {
        m_openWifiDialog = new (std::nothrow) OpenWifiDialog(this);
        connect(this, &MainWindow::signalOpenWifiDialog, this, &MainWindow::slotOpenWifiDialog);
    }
    // A thread stays joinable after its function has returned until someone joins it. As the join
    // is in the destructor, the check is started at most once per window.
    if (!m_wifiCheck.joinable()) {
        m_wifiCheck = std::thread([this] {
            qInfo() << " CheckWifiInterfaceStatus start";
            CheckWifiInterfaceStatus();
        });
    }
    Config *config = Config::getInstance();
    if (config != nullptr) {
        const QString stored = config->getConfigData().upgradeVersion;
        if (compareClientVersions(QLatin1String(kClientVersion), stored) >= 0) {
            QString own = QLatin1String(kClientVersion);
            config->setServiceVison(own);
            config->setUpdate(false);
        }
    }
    if (!TrayIcon::trayAvailable()) {
        qWarning() << "system tray is unavailable";
    }
    if (m_trayIcon != nullptr) {
        m_trayIcon->setVisible(true);
    }
}

// Runs on the worker thread, so it touches no widget; its one result for the window, a radio that
// is off, is handed over by a queued call. Without Wi-Fi Direct support the interfaces are not
// even counted, and nobody is asked.
void MainWindow::CheckWifiInterfaceStatus()
{
    if (!SetWifiControl::IsSupportWIFIDirect() || SetWifiControl::GetWifiInterfaceNum() == 0) {
        qInfo() << "no WI_FI";
        return;
    }
    unsigned state = dot11_radio_state_off; // a failed query counts as off
    SetWifiControl::QueryWifiInterfacePhysicStatus(state);
    if (state == dot11_radio_state_off) {
        qInfo() << "wifi close, ask for permision OPen";
        // The signal goes out on the GUI thread; the window outlives this thread (joined).
        QMetaObject::invokeMethod(this, [this] { emit signalOpenWifiDialog(); }, Qt::QueuedConnection);
        return;
    }
    qInfo() << "WifiInterface ok";
}

void MainWindow::slotOpenWifiDialog()
{
    qInfo() << "slotOpenWifiDialog ";
    if (m_openWifiDialog == nullptr) {
        qInfo() << "openWifiDialog is Null";
        return;
    }
    // Puts the two centres on each other. With the window at (100, 100), its centre point at (200,
    // 300) and the dialog's at (150, 100), the dialog goes to (150, 300). This is repeated after
    // the show because rescaling can change the dialog's centre.
    m_openWifiDialog->move(pos() + getWindowCenter() - m_openWifiDialog->getWindowCenter());
    m_openWifiDialog->resizeWindow();
    m_openWifiDialog->show();
    m_openWifiDialog->move(pos() + getWindowCenter() - m_openWifiDialog->getWindowCenter());
    m_openWifiDialog->show();
}

// The first dialog reported is kept; later ones are ignored while the pointer is set.
void MainWindow::slotHelpDialogInitFinish(HelpInterfaceDialog *dialog)
{
    if (m_helpInterfaceDialog == nullptr) {
        m_helpInterfaceDialog = dialog;
    }
}

void MainWindow::slotTimerConnectingUpdate()
{
    // The picture fits the sign's box, its aspect kept, a quarter turn further at each tick.
    QTransform turn;
    // Frames 0 to 3 give 0, 90, 180 and 270 degrees, then start over. Each tick turns a freshly
    // loaded picture rather than the last result, so no scaling loss builds up.
    turn.rotate(90.0 * m_connectingFrame);
    const QPixmap sign = QPixmap(QStringLiteral(":/image/images/31.png"))
                             .scaled(labelWaitSign->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    labelWaitSign->setPixmap(sign.transformed(turn));
    m_connectingFrame = (m_connectingFrame + 1) % 4;
}

void MainWindow::slotTimerMirrorUpdate()
{
    pushButtonmirrorControl->setStyleSheet(
        QStringLiteral("QPushButton{border-image:url(:/image/images/loading%1.png);}").arg(m_mirrorFrame));
    pushButtonmirrorControl->style()->unpolish(pushButtonmirrorControl);
    pushButtonmirrorControl->style()->polish(pushButtonmirrorControl);
    pushButtonmirrorControl->update();
    // The frame runs from 0 to 71 and names the picture, loading0.png to loading71.png, so this
    // number has to match the set of pictures in the resources.
    m_mirrorFrame = (m_mirrorFrame + 1) % 72;
}

void MainWindow::systray_activated(QSystemTrayIcon::ActivationReason reason)
{
    qInfo() << "System Reason : " << reason;
    // Trigger is a single click. Other reasons, such as the context menu's, leave the window as it
    // is.
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) {
        showNormal();
        activateWindow();
    }
}

void MainWindow::systray_activated_privacy(QSystemTrayIcon::ActivationReason reason)
{
    qInfo() << "systray_activated_privacy System Reason : " << reason;
    if (reason != QSystemTrayIcon::DoubleClick && reason != QSystemTrayIcon::Trigger) {
        return;
    }
    // The pointer is null before the consent dialog is made and after it was accepted; a click
    // then does nothing.
    if (m_licenseAgreement == nullptr) {
        qInfo() << "m_licenseAgreement is null!";
        return;
    }
    m_licenseAgreement->showNormal();
    m_licenseAgreement->activateWindow();
}

// The base class goes first, because displayRate returns the rate it applied last and the toast
// and code fonts here are scaled with it.
void MainWindow::resizeWindow()
{
    QVDialog::resizeWindow();
    // While m_dragging is set the window keeps its place; centring it then would override the
    // user's move.
    if (!m_dragging) {
        updateWindowCenter();
    }
    ErrorDialog *toast = errorToast();
    if (toast != nullptr && toast->isVisible()) {
        toast->moveToParent(this, displayRate());
    }
    if (stackedWidget->currentIndex() == 1) {
        updateConnectLabel();
    }
    if (m_trayIcon != nullptr) {
        m_trayIcon->resizeMenu();
    }
    moveAssociationDialog();
    applyCodeFonts(displayRate());
    update();
    // Taken after any recentring above, so the guide gets the window's final top edge in screen
    // coordinates.
    if (PrefferSettingForMac *guide = PrefferSettingForMac::getInstance()) {
        guide->setHeightAnchor(mapToGlobal(QPoint(0, 0)).y());
    }
}

void MainWindow::applyCodeFonts(double rate)
{
    // The fraction is cut off, not rounded: at rate 1.5 the size is 37, from 37.5.
    const int size = static_cast<int>(kCodeFontSize * rate);
    const QString plain = QStringLiteral("font-family:") + m_fontFamily + QStringLiteral(";font-size:%1px;").arg(size);
    const QString grey =
        QStringLiteral("font-family:") + m_fontFamily + QStringLiteral(";font-size:%1px; color:#b8bdc2;").arg(size);
    // With nothing typed, or in the six-character mode, the labels keep the style they have.
    if (m_codeIndex <= 0 || m_isSixCode || m_codeLength <= 0) {
        return;
    }
    // With three characters typed and eight boxes in use, labels 0 to 2 become plain and 3 to 7
    // grey. The second bound keeps the index inside the array whatever the length says.
    for (int i = 0; i < m_codeLength && i < 8; ++i) {
        m_digitLabels[i]->setStyleSheet(i < m_codeIndex ? plain : grey);
    }
}

void MainWindow::updateWindowCenter()
{
    qDebug() << "MainWindow updateWindowCenter";
    const QRect g = geometry();
    const QPoint centre((g.left() + g.right()) / 2, (g.top() + g.bottom()) / 2);
    // The window is moved by the distance between the two centres, not to a computed corner. A
    // centre at x 500 and a desktop centre at 960 shift it by 460, and the difference between pos,
    // which includes a frame, and geometry, which does not, cancels out.
    move(pos() + getDesktopCenter() - centre);
}

void MainWindow::slotExit()
{
    // The tray's Exit asks first, as the window's close button does: a share or a connection
    // ends with the program. The program's own end (the consent declined) calls without a sender.
    if (sender() != nullptr && !confirmExit()) {
        qInfo() << "slotExit: the user kept the program";
        return;
    }
    // Set before the exit request, so that SDK notifications arriving while the program winds down
    // drop their work. The exit call itself only tells the event loop to return; the window is
    // torn down afterwards.
    m_isExiting = true;
    QCoreApplication::exit(0);
}

void MainWindow::on_pushButtonExit_clicked()
{
    qInfo() << "on_pushButtonExit_clicked";
    // Sends a close event through closeEvent, which can refuse it, so the window may still be open
    // after this call.
    close();
}

void MainWindow::on_pushButtonMin_clicked()
{
    qInfo() << "on_pushButtonMin_clicked";
    showMinimized();
}

// The code-setting button's click does nothing on purpose.
void MainWindow::slotPushButtonSetCode() {}


