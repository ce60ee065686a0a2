// How the window ends a session and the program: the close button, hiding to the tray, the
// desktop session's lock and termination requests, the ordered stop of the SDK session with its
// bounded wait, the return to the code page after a session, keep-awake, and the window's event
// filter.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QStyle>
#include <QTimer>

#include <new>

#include "CheckDeviceInfoDialog.h"
#include "Config.h"
#include "ExitConffirmDialog.h"
#include "MainWindow.h"
#include "MirrorShowDialog.h"
#include "TrayIcon.h"
#include "vyra_desktop.h"

using namespace device::vyra;

namespace {

const char kKeepAwakeReason[] = "A screen is projected to a room device";

uint32_t CloseButtonSetting()
{
    Config *config = Config::getInstance();
    return config != nullptr ? config->getConfigData().closebutton : 0;
}

} // namespace

void MainWindow::closeEvent(QCloseEvent *event)
{
    qInfo() << "closeEvent: ";
    if (CloseButtonSetting() != 0) {
        event->ignore();
        m_isExitDialogShown = false;
        if (TrayIcon::trayAvailable()) {
            // The window lives on in the tray.
            hide();
        } else {
            // No tray to come back from (it went away after the choice): the task bar.
            qInfo() << "closeEvent: no system tray, minimized instead";
            showMinimized();
        }
        return;
    }
    if (confirmExit()) {
        m_isExiting = true;
        QCoreApplication::exit(0);
        return;
    }
    event->ignore();
}

bool MainWindow::confirmExit()
{
    if (m_isExitDialogShown) {
        // The question is up already (the close button and the tray's Exit both ask it).
        return false;
    }
    ExitConffirmDialog exitDialog(this);
    connect(this, &MainWindow::signalCloseWndows, &exitDialog, &QWidget::close);
    centreOnWindow(&exitDialog);
    exitDialog.resizeWindow();
    exitDialog.setAttribute(Qt::WA_ShowModal, true);
    exitDialog.show();
    centreOnWindow(&exitDialog);
    exitDialog.showDialog();
    qInfo() << "closeEvent exitdialog size = " << exitDialog.size();
    m_isExitDialogShown = true;
    if (exitDialog.exec() == QDialog::Accepted) {
        // The flag stays: the program ends, and nothing else is to ask over the question.
        qInfo() << "exitdialog.exec()";
        return true;
    }
    m_isExitDialogShown = false;
    return false;
}

void MainWindow::centreOnWindow(QVDialog *dialog)
{
    dialog->move(pos() + getWindowCenter() - dialog->getWindowCenter());
}

void MainWindow::sessionLocked()
{
    // A locked session ends the projection; the window stays.
    if (mShareServiceController != nullptr) {
        mShareServiceController->Disconnect();
    }
    qInfo() << "session locked: disconnect  MainWindow";
}

void MainWindow::terminateRequested()
{
    qInfo() << "terminate requested: quit  MainWindow";
    if (mShareServiceController != nullptr) {
        mShareServiceController->Disconnect();
    }
    QCoreApplication::quit();
}

void MainWindow::closeMirrorWindow()
{
    auto *mirror = qobject_cast<MirrorShowDialog *>(m_mirrorShowDialog.data());
    if (mirror == nullptr) {
        return;
    }
    mirror->hideToolWindows();
    mirror->hide();
    if (mShareServiceController != nullptr) {
        mShareServiceController->UnBindRender(reinterpret_cast<uintptr_t>(mirror->getRenderHandle()));
        mShareServiceController->StopReverseShareing();
    }
    mirror->setIsMirror(false);
}

void MainWindow::exitProtect()
{
    qInfo() << "start protect ";
    // From here on the SDK's notifications start nothing in a window that is going away; the
    // disconnect answer still ends the wait below.
    m_isExiting = true;
    if (mShareServiceController == nullptr) {
        qInfo() << " mShareServiceController protect ";
        return;
    }
    if (m_sdkReleased) {
        qInfo() << "exitProtect: the SDK is already released";
        return;
    }
    closeMirrorWindow();
    if (checkUltrasonicWaveCapability()) {
        mShareServiceController->StopUltrasoundScan();
    }
    if (stackedWidget->currentIndex() == 0) {
        qInfo() << " needn't protect ";
        m_sdkReleased = true;
        mShareServiceController->Destory();
        return;
    }
    // The bridge emits signalQuit on every disconnect result (from the SDK's thread); the timer
    // bounds the wait when the device never answers.
    QEventLoop loop;
    bool answered = false;
    connect(
        this, &MainWindow::signalQuit, &loop,
        [&loop, &answered] {
            answered = true;
            loop.quit();
        },
        Qt::QueuedConnection);
    QTimer::singleShot(m_exitWaitMs, &loop, &QEventLoop::quit);
    mShareServiceController->StopSharing();
    device::vyra::SharePolicy policy{1, false, false};
    mShareServiceController->SetPolicy(policy);
    mShareServiceController->Disconnect();
    loop.exec();
    qInfo() << (answered ? "exitProtect: disconnected" : "exitProtect: no disconnect result, waited") << m_exitWaitMs
            << "ms at most";
    m_sdkReleased = true;
    mShareServiceController->Destory();
}

void MainWindow::releaseController()
{
    if (mShareServiceController == nullptr) {
        return;
    }
    if (ShareServiceController::mControllerInstance == mShareServiceController) {
        ShareServiceController::mControllerInstance = nullptr;
    }
    delete mShareServiceController;
    mShareServiceController = nullptr;
}

void MainWindow::showMainWindow()
{
    stopShareLoading();
    stackedWidget_2->setCurrentIndex(0);
    if (m_isSharing) {
        m_isSharing = false;
        Config *config = Config::getInstance();
        slotShowMatrixDialog(config != nullptr ? config->getConfigData().chooseScreen : 0);
    }
    stackedWidget->setCurrentIndex(0);
    widgetBYOMTips->hide();
    if (!m_byomLinkConnected) {
        // Once: a connection per return to the code page would open the help once per session.
        connect(labelBYOMTips, &QLabel::linkActivated, this, [this](const QString &) { showHelpByomDriverPage(); });
        m_byomLinkConnected = true;
    }
    {
        std::lock_guard<std::mutex> guard(m_recordLock);
        m_DeviceCapablility.isSupportBYOM = 0;
    }
    freshBYOMStates();
    qInfo() << " isP2PEnable win init ";
    Config *config = Config::getInstance();
    if (mShareServiceController != nullptr) {
        const bool p2p = config != nullptr && config->isP2PEnable();
        mShareServiceController->VyraSetNearbySearch({p2p ? 0 : 1});
    }
    resetMirrorControlButton();
    if (config != nullptr) {
        config->setIsConnected(false);
    }
    if (!m_isExiting && mShareServiceController != nullptr && checkUltrasonicWaveCapability()) {
        mShareServiceController->StartUltrasoundScan();
    }
    disableKeepScreenOn();
}

void MainWindow::keepScreenOn()
{
    qInfo() << "set ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_AWAYMODE_REQUIRED | ES_DISPLAY_REQUIRED";
    VyraDeskKeepAwake(1, kKeepAwakeReason);
}

void MainWindow::disableKeepScreenOn()
{
    qInfo() << "set ES_CONTINUOUS";
    VyraDeskKeepAwake(0, nullptr);
}

void MainWindow::keepScreenOnWithConfig()
{
    Config *config = Config::getInstance();
    if (config != nullptr && config->getConfigData().keepAwakeOnConnect) {
        keepScreenOn();
    } else {
        disableKeepScreenOn();
    }
}

void MainWindow::keepScreenOnWithConfigAndConnected()
{
    Config *config = Config::getInstance();
    const bool connected = config != nullptr && config->getIsConnected();
    if (connected && !m_isSharing && !m_isMirroring) {
        keepScreenOnWithConfig();
        return;
    }
    qInfo() << "keepScreenOnWithConfigAndConnected connected:" << (connected ? "true" : "false")
            << " sharing:" << (m_isSharing ? "true" : "false") << " mirroring:" << (m_isMirroring ? "true" : "false");
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == horizontalSliderVolume && event->type() == QEvent::MouseButtonRelease) {
        handleVolumeSliderRelease(static_cast<QMouseEvent *>(event));
    }
    diagnosisWindowEvent(watched, event);
    if (watched == labelConnectID && event->type() == QEvent::Resize && !m_connectLabelText.isEmpty() &&
        static_cast<QResizeEvent *>(event)->size().width() != static_cast<QResizeEvent *>(event)->oldSize().width()) {
        applyConnectLabel(m_connectLabelText);
    }
    return QVDialog::eventFilter(watched, event);
}

void MainWindow::showConnectionRetry(bool retrying)
{
    // Only the share page tells of the connection; the code page has none to tell of.
    if (stackedWidget->currentIndex() != 1) {
        return;
    }
    const QString reconnecting = tr("Reconnecting…");
    if (retrying) {
        if (labelShowResultStop->text() != reconnecting) {
            qInfo() << "share page: reconnecting to the device";
            labelShowResultStop->setText(reconnecting);
        }
        return;
    }
    if (labelShowResultStop->text() != reconnecting) {
        return;
    }
    qInfo() << "share page: the device answered again";
    labelShowResultStop->setText(m_isSharing ? tr("Sharing") : tr("Device Connected"));
    updateSharedMonitorLine();
}
