// The share life cycle on the connected page: the share/stop button with its waiting animation,
// the two looks of the page, the notices that sharing started or stopped and that the device
// or the network ended the connection, and the disconnect button.
#include <QDebug>
#include <QFontMetrics>
#include <QIcon>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <new>

#include "Config.h"
#include "ErrorDialog.h"
#include "MainWindow.h"
#include "QHelpDialog.h"
#include "ReConfirmation.h"
#include "SoundServer.h"
#include "TrayIcon.h"

using namespace device::vyra;

namespace {

// The animation's next frame (0 to 71); one main window, so one counter, never reset.
int g_shareLoadingFrame = 0;
constexpr int kShareLoadingFrames = 72;
constexpr int kShareLoadingMs = 16;
// The longest wait for the device to start or refuse a share, as long as the wait for its answer
// to a connection: past the library's own waits (the token's 3 s) a device that opened no share
// has failed it on its side, and nothing else would end the animation.
constexpr int kShareStartWaitMs = 25000;

} // namespace

void MainWindow::startShareLoading()
{
    if (m_shareLoadingTimer == nullptr) {
        m_shareLoadingTimer = new (std::nothrow) QTimer(this);
        if (m_shareLoadingTimer == nullptr) {
            return;
        }
        m_shareLoadingTimer->setInterval(kShareLoadingMs);
        connect(m_shareLoadingTimer, &QTimer::timeout, this, [this] {
            pushButtonStop->setIcon(QIcon(QStringLiteral(":/image/images/loading%1.png").arg(g_shareLoadingFrame)));
            g_shareLoadingFrame = (g_shareLoadingFrame + 1) % kShareLoadingFrames;
        });
    }
    if (m_shareLoadingTimer->isActive()) {
        m_shareLoadingTimer->stop();
    }
    m_shareLoadingTimer->start();
    if (m_shareStartTimer == nullptr) {
        m_shareStartTimer = new (std::nothrow) QTimer(this);
        if (m_shareStartTimer != nullptr) {
            m_shareStartTimer->setObjectName(QStringLiteral("shareStartTimer"));
            m_shareStartTimer->setSingleShot(true);
            m_shareStartTimer->setInterval(kShareStartWaitMs);
            connect(m_shareStartTimer, &QTimer::timeout, this, &MainWindow::shareStartTimedOut);
        }
    }
    if (m_shareStartTimer != nullptr) {
        m_shareStartTimer->start();
    }
}

void MainWindow::stopShareLoading()
{
    if (m_shareStartTimer != nullptr) {
        m_shareStartTimer->stop();
    }
    if (m_shareLoadingTimer != nullptr && m_shareLoadingTimer->isActive()) {
        m_shareLoadingTimer->stop();
        pushButtonStop->setIcon(QIcon(QString()));
    }
}

void MainWindow::shareStartTimedOut()
{
    if (m_shareLoadingTimer == nullptr || !m_shareLoadingTimer->isActive() || m_isSharing) {
        return;
    }
    qWarning() << "share neither started nor refused within" << kShareStartWaitMs << "ms";
    stopShareLoading();
    pushButtonStop->setEnabled(true);
    showNoticeToast(CUSTOMERROR_SHARE_NOT_STARTED);
}

void MainWindow::slotShowMatrixDialog(uint32_t)
{
    // The border around the shared screen is not supported on any system here.
    qInfo() << "ANY OS : NOT SUPPORT" << false;
}

namespace {

// The screen handed to the SDK for the configured choice: 0 and 2 as they are, any other 1.
ShareAppScreenType ScreenFor(uint32_t choice)
{
    return choice == 0 ? static_cast<ShareAppScreenType>(0)
                       : choice == 2 ? static_cast<ShareAppScreenType>(2) : static_cast<ShareAppScreenType>(1);
}

ConfigData Settings()
{
    Config *config = Config::getInstance();
    return config != nullptr ? config->getConfigData() : ConfigData();
}

} // namespace

void MainWindow::startSendTimer()
{
    // Made with the window (2000 ms, single shot); absent only when that allocation failed.
    if (m_sendTimer != nullptr) {
        m_sendTimer->start();
    }
}

void MainWindow::slotTimerSendTimeout()
{
    pushButtonStop->setEnabled(true);
}

void MainWindow::on_pushButtonStop_clicked()
{
    qInfo() << "on_pushButtonStop_clicked m_isSharing = " << (m_isSharing ? "true" : "false");
    startSendTimer();
    if (m_shareLoadingTimer != nullptr && m_shareLoadingTimer->isActive()) {
        qInfo() << "on_pushButtonStop_clicked: Waiting for authorization";
        return;
    }
    pushButtonStop->setEnabled(false);
    if (m_isSharing) {
        if (mShareServiceController != nullptr) {
            AudioRecognitionChange(false);
            mShareServiceController->StopSharing();
        }
        return;
    }
    if (mShareServiceController == nullptr) {
        return;
    }
    startShareLoading();
    m_shareSoundMissing = false;  // this share says anew whether its sound can be had
    updateShareSoundLine();
    ConfigData settings = Settings();
    device::vyra::SharePolicy policy{1, settings.clientplay, true};
    mShareServiceController->SetPolicy(policy);
    settings = Settings();
    qInfo() << " on_pushButtonStop_clicked .chooseScreen " << settings.chooseScreen;
    mShareServiceController->SetDisplayScreen(ScreenFor(settings.chooseScreen));
    if (mShareServiceController->StartSharing() == 0) {
        qInfo() << "####0";
        keepScreenOn();
        return;
    }
    // Refused at once: no notice will end the wait, so it ends here and the button is usable.
    qInfo() << "####1";
    stopShareLoading();
    pushButtonStop->setEnabled(true);
}

void MainWindow::showShareWindow()
{
    stopShareLoading();
    uint32_t mirrorControl = 0;
    {
        std::lock_guard<std::mutex> guard(m_recordLock);
        mirrorControl = m_DeviceCapablility.imageCtlSupport;
    }
    qInfo() << " m_DeviceCapablility.isSupportMirrorControl " << mirrorControl;
    stackedWidget_2->setCurrentIndex(mirrorControl != 0 ? 1 : 0);
    stackedWidget->setCurrentIndex(1);
    labelShowResultStop->setText(tr("Device Connected"));
    renameForLook(labelShowResultStop, "labelShowResultShare");
    renameForLook(labelStop, "labelShare");
    pushButtonStop->setText(tr("Share"));
    renameForLook(pushButtonStop, "pushButtonShare");
    checkBoxMusic->setChecked(Settings().clientplay);
    updateShareSoundLine();
    updateConnectLabel();
    keepScreenOnWithConfig();
    update();
}

void MainWindow::showStopShareWindow()
{
    stopShareLoading();
    stackedWidget->setCurrentIndex(1);
    uint32_t mirrorControl = 0;
    {
        std::lock_guard<std::mutex> guard(m_recordLock);
        mirrorControl = m_DeviceCapablility.imageCtlSupport;
    }
    qInfo() << " m_DeviceCapablility.isSupportMirrorControl " << mirrorControl;
    stackedWidget_2->setCurrentIndex(mirrorControl != 0 ? 1 : 0);
    pushButtonStop->setText(tr("Stop Share"));
    renameForLook(pushButtonStop, "pushButtonStop");
    labelShowResultStop->setText(tr("Sharing"));
    renameForLook(labelShowResultStop, "labelShowResultStop");
    renameForLook(labelStop, "labelStop");
    checkBoxMusic->setChecked(Settings().clientplay);
    updateShareSoundLine();
    updateConnectLabel();
    update();
    m_isMirroring = false;
}

void MainWindow::updateShareSoundLine()
{
    // Asked only while the box is ticked: unticked, the share takes no sound and nothing is missing.
    QString line;
    if (checkBoxMusic->isChecked()) {
        if (!vyra::client::SoundServerAnswers()) {
            line = tr("The PC's sound cannot be shared: no sound server is running on this computer.");
        } else if (m_shareSoundMissing) {
            line = tr("The PC's sound cannot be shared: its capture could not be opened.");
        }
    }
    labelShareSound->setText(line);
    labelShareSound->setVisible(!line.isEmpty());
}

void MainWindow::updateConnectLabel()
{
    applyConnectLabel(tr("Connect:") + QLatin1Char(' ') + connectedDevice());
}

QString MainWindow::wrapAtBreaks(const QString &text, const QFontMetrics &metrics, int width)
{
    // Lines end where a line may break (after a space, between CJK characters); a piece wider
    // than a line on its own is broken by characters.
    QString tip;
    QString line;
    const auto fits = [&](const QString &t) { return metrics.horizontalAdvance(t) <= width; };
    const auto push = [&](const QString &piece) {
        if (!line.isEmpty() && !fits(line + piece.trimmed())) {
            tip += line.trimmed() + QLatin1Char('\n');
            line.clear();
        }
        if (line.isEmpty() && !fits(piece.trimmed())) {
            for (const QChar c : piece) {
                if (!line.isEmpty() && !fits(line + c)) {
                    tip += line + QLatin1Char('\n');
                    line.clear();
                }
                line += c;
            }
            return;
        }
        line += piece;
    };
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    int from = 0;
    while (breaks.toNextBoundary() > 0) {
        const int at = breaks.position();
        if (at > from) {
            push(text.mid(from, at - from));
        }
        from = at;
    }
    if (from < text.size()) {
        push(text.mid(from));
    }
    return tip + line.trimmed();
}

void MainWindow::applyConnectLabel(const QString &text)
{
    m_connectLabelText = text;
    const double scale = m_appliedRate > 0.0 ? m_appliedRate : 1.0;
    // The label takes the row up to the disconnect button, and the text is fitted again
    // whenever the label's width changes: the width at the moment the page is switched is not
    // yet the one the layout gives it.
    if (labelConnectID->sizePolicy().horizontalPolicy() != QSizePolicy::Ignored) {
        labelConnectID->setSizePolicy(QSizePolicy::Ignored, labelConnectID->sizePolicy().verticalPolicy());
        gridLayout_18->setColumnStretch(0, 1);
        labelConnectID->installEventFilter(this);
    }
    const int width = labelConnectID->width();
    QFont font = labelConnectID->font();
    font.setPixelSize(static_cast<int>(16 * scale));
    const QFontMetrics metrics(font);
    QString shown = text;
    if (metrics.horizontalAdvance(text) <= width) {
        labelConnectID->setToolTip(QString());
    } else {
        shown = metrics.elidedText(text, Qt::ElideMiddle, width);
        labelConnectID->setStyleSheet(
            QStringLiteral("QToolTip{border:0px solid #CCCCCC;background-color: #F3F3F3;font-size:%1px;}")
                .arg(static_cast<int>(12 * scale)));
        labelConnectID->setToolTip(wrapAtBreaks(text, metrics, width));
    }
    labelConnectID->style()->unpolish(labelConnectID);
    labelConnectID->style()->polish(labelConnectID);
    labelConnectID->setFont(font);
    labelConnectID->setText(shown);
}

void MainWindow::dealOnSharingDisplay()
{
    qInfo() << "Handler startSharing result";
    if (!m_isSharing) {
        startSendTimer();
        pushButtonStop->setEnabled(false);
        showStopShareWindow();
        m_isSharing = true;
        const ConfigData settings = Settings();
        slotShowMatrixDialog(settings.chooseScreen);
        if (settings.autohide) {
            QTimer::singleShot(0, this, [this] {
                if (TrayIcon::trayAvailable()) {
                    // The tray icon brings the window back.
                    qInfo() << "hide";
                    hide();
                } else {
                    // Nothing would lead back to a hidden window: it stays in the task bar,
                    // Stop Share within reach.
                    qInfo() << "hide: no system tray, minimized instead";
                    showMinimized();
                }
            });
        }
        AudioRecognitionChange(settings.clientplay);
    }
    qInfo() << "Handler startSharing result end";
}

void MainWindow::sharingStopped()
{
    if (!m_isSharing) {
        return;
    }
    AudioRecognitionChange(false);
    raise();
    showNormal();
    activateWindow();
    showShareWindow();
    m_isSharing = false;
    slotShowMatrixDialog(Settings().chooseScreen);
    startSendTimer();
    pushButtonStop->setEnabled(false);
}

void MainWindow::dealOnSharingStop()
{
    qInfo() << "Handler Stop Sharing result";
    sharingStopped();
    qInfo() << "dealOnSharingStop fun end";
}

void MainWindow::dealServerStopShare()
{
    qInfo() << "dealServerStopShare result";
    sharingStopped();
    qInfo() << "dealServerStopShare result end";
}

void MainWindow::connectionEnded(CUSTOMERROR reason)
{
    AudioRecognitionChange(false);
    slotOnMirrorStatusChanged(reason);
    emit signalCloseWndows();
    qInfo() << (reason == CUSTOMERROR_SERVER_DISCONNECT ? "disconnect form server" : "disconnect form Nework");
    showNormal();
    activateWindow();
    showMainWindow();
    showNoticeToast(reason);
}

void MainWindow::dealServerDisconnect()
{
    connectionEnded(CUSTOMERROR_SERVER_DISCONNECT);
}

void MainWindow::dealNeworkDisconnect()
{
    connectionEnded(CUSTOMERROR_NETWORK_DISCONNECT);
}

bool MainWindow::showNoticeToast(CUSTOMERROR code)
{
    ErrorDialog *toast = ensureErrorToast();
    if (toast == nullptr || !toast->setErrorCodeCustom(code)) {
        return false;
    }
    toast->moveToParent(this, getCurrentRate(this));
    return true;
}

void MainWindow::on_pushButtonDisConnect_clicked()
{
    ReConfirmation confirm(this, TIPS_DISCONNECT);
    connect(this, &MainWindow::signalCloseWndows, &confirm, &QWidget::close);
    centreOnWindow(&confirm);
    confirm.resizeWindow();
    confirm.setAttribute(Qt::WA_ShowModal, true);
    confirm.showDialog();
    centreOnWindow(&confirm);
    if (confirm.exec() != QDialog::Accepted) {
        return;
    }
    qInfo() << "start disconnect";
    if (mShareServiceController == nullptr) {
        return;
    }
    AudioRecognitionChange(false);
    qInfo() << "before disconnect";
    if (m_isMirroring) {
        closeMirrorWindow();
        m_isMirroring = false;
    }
    mShareServiceController->Disconnect();
    qInfo() << "end disconnect";
}
