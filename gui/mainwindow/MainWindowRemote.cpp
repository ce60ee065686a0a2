// The remote controller of the connected room device: its page, the microphone, camera and
// speaker buttons, the leave-meeting button and the "Cast audio" box. GUI thread.
#include <QCursor>
#include <QDebug>
#include <QPointer>
#include <QStyle>
#include <QTimer>

#include <cmath>
#include <new>

#include "Config.h"
#include "ErrorDialog.h"
#include "MainWindow.h"
#include "MirrorShowDialog.h"
#include "ReConfirmation.h"

using namespace device::vyra;

namespace {

// The radius of the round microphone and camera buttons, in unscaled pixels.
constexpr double kRoundButtonRadius = 36.0;
// How long a remote control click waits for the device's status before the user is told: the
// device answers a status query at once when it offers remote control at all.
constexpr int kRemoteAnswerMs = 10000;

} // namespace

void MainWindow::renameForLook(QWidget *w, const QString &name)
{
    w->setObjectName(name);
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->repaint();
}

// ---- The remote page

void MainWindow::requestRemotePage()
{
    m_remotePageRequested = true;
    qInfo() << "query micstatus camstatus voicestatus volume...";
    if (m_remoteAnswerTimer == nullptr) {
        m_remoteAnswerTimer = new (std::nothrow) QTimer(this);
        if (m_remoteAnswerTimer != nullptr) {
            m_remoteAnswerTimer->setObjectName(QStringLiteral("remoteAnswerTimer"));
            m_remoteAnswerTimer->setSingleShot(true);
            m_remoteAnswerTimer->setInterval(kRemoteAnswerMs);
            connect(m_remoteAnswerTimer, &QTimer::timeout, this, [this] {
                if (!m_remotePageRequested) {
                    return;
                }
                m_remotePageRequested = false;
                unsetCursor();
                qWarning() << "no remote service status within" << kRemoteAnswerMs << "ms";
                showNoticeToast(CUSTOMERROR_REMOTE_NO_ANSWER);
            });
        }
    }
    if (m_remoteAnswerTimer != nullptr) {
        m_remoteAnswerTimer->start();
    }
    // The device's answer may take up to the wait above: the window shows it is waiting.
    setCursor(Qt::BusyCursor);
    if (mShareServiceController != nullptr) {
        mShareServiceController->GetRemoteServiceStatus();
    }
}

void MainWindow::on_pushButtonOpenRemoteControl_clicked()
{
    requestRemotePage();
}

void MainWindow::on_pushButtonRemote_clicked()
{
    qInfo() << "on_pushButtonRemote_clicked";
    requestRemotePage();
}

void MainWindow::on_pushButtonremotoControl_clicked()
{
    qInfo() << "on_pushButtonremotoControl_clicked";
    requestRemotePage();
}

void MainWindow::on_pushButtonremotoControlLabel_clicked()
{
    qInfo() << "on_pushButtonremotoControlLabel_clicked";
    requestRemotePage();
}

void MainWindow::on_pushButtonCloseRemote_clicked()
{
    qInfo() << "on_pushButtonCloseRemote_clicked";
    on_pushButtonCloseRemoteControl_clicked();
}

void MainWindow::slotShowRemoteControlWindow()
{
    qInfo() << "slotShowRemoteControlWindow";
    pushButtonLeaveTheMeeting->setVisible(m_confState.load() == 1);
    if (m_remotePageRequested) {
        stackedWidget->setCurrentIndex(2);
        m_remotePageRequested = false;
    }
    if (m_remoteAnswerTimer != nullptr) {
        m_remoteAnswerTimer->stop();
    }
    unsetCursor();
}

void MainWindow::slotShowMuteWindow(bool isOpen)
{
    qInfo() << "showMuteWindow  " << isOpen;
    renameForLook(pushButtonMute, isOpen ? QStringLiteral("pushButtonMute") : QStringLiteral("pushButtonUnMute"));
    if (MirrorShowDialog *mirror = mirrorWindow()) {
        mirror->HandleUpdateMicMuteNotify(!isOpen);
    }
}

void MainWindow::slotShowVideoWindow(bool isOpen)
{
    qInfo() << "showVideoWindow  " << isOpen;
    renameForLook(pushButtonOpenVideo,
                  isOpen ? QStringLiteral("pushButtonVideo") : QStringLiteral("pushButtonOpenVideo"));
    if (MirrorShowDialog *mirror = mirrorWindow()) {
        mirror->HandleUpdateCameraMuteNotfiy(isOpen);
    }
}

// ---- The mute buttons: each asks for the opposite of what its name shows, and keeps its name
// until the device reports the change.

bool MainWindow::clickInsideRoundButton(QWidget *button)
{
    QPoint centre = button->geometry().center();
    for (QWidget *p = button->parentWidget(); p != nullptr && p != this; p = p->parentWidget()) {
        centre = p->mapToParent(centre);
    }
    const QPoint cursor = mapFromGlobal(QCursor::pos());
    const double radius = kRoundButtonRadius * rateFor(this);
    const int dx = cursor.x() - centre.x();
    const int dy = cursor.y() - centre.y();
    // A far cursor must not overflow the sum of squares.
    const int64_t sum = static_cast<int64_t>(dx) * dx + static_cast<int64_t>(dy) * dy;
    const float distance = std::sqrt(static_cast<float>(sum));
    return radius > distance;
}

void MainWindow::requestOpposite(QWidget *button, const QString &offName, int (ShareServiceController::*request)(bool))
{
    if (mShareServiceController == nullptr) {
        return;
    }
    const QString name = button->objectName();
    const bool mute = !name.contains(offName);
    qInfo() << name << " value " << mute;
    (mShareServiceController->*request)(mute);
}

void MainWindow::on_pushButtonMute_clicked()
{
    qInfo() << "mute the mic....";
    if (clickInsideRoundButton(pushButtonMute)) {
        requestOpposite(pushButtonMute, QStringLiteral("pushButtonUnMute"), &ShareServiceController::SetRemoteMicMute);
    }
}

void MainWindow::on_pushButtonOpenVideo_clicked()
{
    if (!clickInsideRoundButton(pushButtonOpenVideo)) {
        return;
    }
    qInfo() << "open camera...";
    requestOpposite(pushButtonOpenVideo, QStringLiteral("pushButtonOpenVideo"),
                    &ShareServiceController::SetRemoteCameraMute);
}

void MainWindow::on_pushButtonMuter_clicked()
{
    qInfo() << "mute the speaker....";
    if (m_remoteVolume == 0) {
        qInfo() << "volume is zero, so mute return";
        return;
    }
    requestOpposite(pushButtonMuter, QStringLiteral("pushButtonUnMuter"),
                    &ShareServiceController::SetRemoteSpeakerMute);
}

// ---- Leaving the meeting and casting audio

void MainWindow::on_pushButtonLeaveTheMeeting_clicked()
{
    const bool chairman = m_isChairman.load();
    qInfo() << "TheMeeting_clicked:hoststatus:" << chairman;
    QPointer<ReConfirmation> confirm =
        new (std::nothrow) ReConfirmation(this, chairman ? TIPS_LEAVE_MEETING_CHAIRMAN : TIPS_LEAVE_MEETING);
    if (confirm.isNull()) {
        return;
    }
    connect(this, &MainWindow::signalCloseWndows, confirm.data(), &QWidget::close);
    auto place = [&] { confirm->move(pos() + getWindowCenter() - confirm->getWindowCenter()); };
    place();
    confirm->resizeWindow();
    confirm->setAttribute(Qt::WA_ShowModal, true);
    confirm->showDialog();
    place();
    if (mShareServiceController != nullptr) {
        const int accepted = confirm->exec();
        // The window may have gone while the question was open; then nothing is sent.
        if (accepted != 0 && !confirm.isNull()) {
            if (chairman && confirm->GetCheckboxVisibleStatus()) {
                mShareServiceController->EndConference();
            } else {
                mShareServiceController->LeaveConference();
            }
        }
    }
    delete confirm.data();
}

void MainWindow::on_checkBoxMusic_clicked(bool on)
{
    qInfo() << "on_checkBoxMusic_clicked on = " << on;
    if (Config *config = Config::getInstance()) {
        config->setClientplay(on);
    }
    const bool prompt = m_isSharing && on;
    if (!prompt) {
        AudioRecognitionChange(false);
    }
    if (mShareServiceController != nullptr) {
        device::vyra::SharePolicy policy{1, on, true};
        mShareServiceController->SetPolicy(policy);
    }
    if (prompt) {
        AudioRecognitionChange(true);
    }
    updateShareSoundLine();
}
