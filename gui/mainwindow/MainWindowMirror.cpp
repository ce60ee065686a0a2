// Mirroring of the room device's screen: the mirror button and its checks, the waiting
// animation, the start and stop of reverse sharing, the mirror window's life, and the device's
// mirror notices as they reach the GUI thread.
#include <QDebug>
#include <QGuiApplication>
#include <QMetaType>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <new>

#include "MainWindow.h"
#include "MirrorShowDialog.h"
#include "QHelpDialog.h"
#include "ReConfirmation.h"

using namespace device::vyra;

// Takes a mirror session from the button to its end. A click passes CheckShowMirror, asks the
// device to start and runs the waiting animation; slotStartReverseShareingResult then prepares the
// mirror window, and slotShowMirrorControlWindow binds its render handle, shows it and sets
// m_isMirroring. slotStopReverseSharingResult undoes this, and stopMirrorLocally reaches it
// without waiting for the device. The device's capability and status records are shared state,
// read under m_recordLock.
void MainWindow::on_pushButtonmirrorControlLabel_clicked()
{
    qInfo() << "on_pushButtonmirrorControlLabel_clicked";
    // The label has no disabled state of its own as the button does, so a running animation is
    // what tells it that a start is already under way.
    if (m_mirrorLoadingTimer == nullptr || !m_mirrorLoadingTimer->isActive()) {
        on_pushButtonmirrorControl_clicked();
    }
}

void MainWindow::on_pushButtonmirrorControl_clicked()
{
    qInfo() << "on_pushButtonmirrorControl_clicked";
    // True means the click has been dealt with. Stopping here also guarantees that the controller
    // used below is not null.
    if (CheckShowMirror()) {
        return;
    }
    // The question is asked only for a nonzero status; with 0 the start goes ahead at once.
    if (mShareServiceController->QueryCorvalinkByomStatus() != 0 &&
        !runConfirmation(this, TIPS_BYOM_SWITCH_TO_MIRROR)) {
        return;
    }
    mShareServiceController->StartReverseShareing();
    startMirrorControlLoading();
}

// False is the only answer that lets a new mirror start. A running mirror is brought forward,
// while a missing controller, an active share or a small screen ends the attempt. With nothing
// shared or mirrored, a 1920x1080 screen gives false, and an 800x599 one shows the tip and gives
// true.
bool MainWindow::CheckShowMirror()
{
    MirrorShowDialog *mirror = mirrorWindow();
    if (m_isMirroring && mirror != nullptr) {
        mirror->setVisible(true);
        mirror->activateWindow();
        mirror->show();
        // showNormal brings back a minimised window but would also shrink a maximised one, so that
        // state is kept apart.
        if (mirror->windowState() & Qt::WindowMaximized) {
            mirror->showMaximized();
        } else {
            mirror->showNormal();
        }
        mirror->raise();
        return true;
    }
    if (mShareServiceController == nullptr) {
        qInfo() << "mShareServiceController is null";
        return true;
    }
    if (m_isSharing) {
        showErrorWidget(static_cast<ShareAppErr>(405));
        return true;
    }
    const QScreen *screen = QGuiApplication::screenAt(pos() + getWindowCenter());
    // Qt reports sizes in device-independent pixels: a 1366x768 panel scaled by 2 reads as 683x384
    // and is refused. A window whose centre is on no screen is treated as too small.
    if (screen != nullptr && screen->geometry().width() >= 800 && screen->geometry().height() >= 600) {
        return false;
    }
    if (QHelpDialog *tips = helpTips()) {
        tips->SetTipsID(HELP_TIP_MIRROR_RESOLUTION_LOW);
    }
    return true;
}

void MainWindow::startMirrorControlLoading()
{
    if (m_mirrorLoadingTimer == nullptr) {
        m_mirrorLoadingTimer = new (std::nothrow) QTimer(this);
        if (m_mirrorLoadingTimer == nullptr) {
            return;
        }
        m_mirrorLoadingTimer->setInterval(18);
        connect(m_mirrorLoadingTimer, &QTimer::timeout, this, &MainWindow::slotTimerMirrorUpdate);
    }
    m_mirrorLoadingTimer->stop();
    m_mirrorLoadingTimer->start();
    pushButtonmirrorControl->setEnabled(false);
    // Draws the first step now instead of one interval later.
    slotTimerMirrorUpdate();
}

// Creates the mirror window on first use, then brings it up to date with the device state recorded
// so far. The window is kept for later sessions.
void MainWindow::slotStartReverseShareingResult(int result, ViewSize size)
{
    qInfo() << QStringLiteral("slotStartReverseShareingResult : %1 w*h : %2*%3, mirrorControlType : %4")
                   .arg(result)
                   .arg(size.width)
                   .arg(size.height)
                   .arg(m_castAuthInfo.mirrorControlType);
    MirrorShowDialog *mirror = mirrorWindow();
    if (mirror == nullptr) {
        mirror = new (std::nothrow) MirrorShowDialog(mShareServiceController, nullptr);
        if (mirror == nullptr) {
            return;
        }
        m_mirrorShowDialog = mirror;
        // Made without parent (a window of its own); it goes with this window.
        connect(this, &QObject::destroyed, mirror, [mirror] { delete mirror; });
        // These connections belong to the creation branch: made at every start, they would add up
        // and each notice would run its slot several times.
        connect(this, &MainWindow::signalOnMirrorControlSetRemoteBrightnessResult, mirror,
                &MirrorShowDialog::slotRemoteBrightnessStatusNotify, Qt::QueuedConnection);
        connect(this, &MainWindow::signalOnMirrorControlSetRemoteConfStateResult, mirror,
                &MirrorShowDialog::slotUpdateChairManNotify, Qt::QueuedConnection);
        connect(this, &MainWindow::signalOnMirrorControlSetRemoteMeetingResult, mirror,
                &MirrorShowDialog::slotDevConfStatusNotify, Qt::QueuedConnection);
        connect(this, &MainWindow::signalOnMirrorControlSetRemoteAnnotationResult, mirror,
                &MirrorShowDialog::slotRemoteAnnotationStatusNotify, Qt::QueuedConnection);
        connect(this, &MainWindow::signalOnMirrorControlSetRemoteHomeButtonResult, mirror,
                &MirrorShowDialog::slotRemoteHomeStatusNotify, Qt::QueuedConnection);
        connect(this, &MainWindow::signalOnMirrorControlSetRemoteBackButtonResult, mirror,
                &MirrorShowDialog::slotRemoteBackStatusNotify, Qt::QueuedConnection);
        connect(this, &MainWindow::signalOnMirrorControlSetRemoteScreenSwitchResult, mirror,
                &MirrorShowDialog::slotRemoteScreenSwitchStatusNotify, Qt::QueuedConnection);
        // A queued connection has to copy its arguments by registered type, so the type is
        // registered before the connect that carries it.
        qRegisterMetaType<RemoteServiceStatus>("RemoteServiceStatus");
        connect(this, &MainWindow::signalOnMirrorControlStatusResult, mirror,
                &MirrorShowDialog::slotSetRemoteSericeStatusResultMirror, Qt::QueuedConnection);
        connect(this, &MainWindow::signalMulticastDiagnostics, this, &MainWindow::slotMulticastDiagnostics,
                Qt::QueuedConnection);
        connect(this, &MainWindow::signalDisplayAbnormalNotify, this, &MainWindow::slotUpdateRender,
                Qt::QueuedConnection);
    }
    if (mShareServiceController != nullptr) {
        mShareServiceController->GetRemoteServiceStatus();
    }
    stackedWidget->setCurrentIndex(1);
    mirror->initAllDialog();
    RemoteDeviceCapabilitys capabilities;
    RemoteServiceStatus status;
    int confState;
    bool chairman;
    {
        // The records are copied under the lock and used after it is released, so no window code
        // runs while the lock is held.
        std::lock_guard<std::mutex> lock(m_recordLock);
        capabilities = m_DeviceCapablility;
        status = m_remoteServiceStatus;
        confState = m_confState;
        chairman = m_isChairman;
    }
    // Passed on by hand because a window created just now has missed the notices that came before
    // it.
    mirror->setRemoteDeviceCapabilitys(capabilities);
    mirror->slotDevConfStatusNotify(confState);
    mirror->slotUpdateChairManNotify(chairman ? 1 : 0);
    mirror->slotSetRemoteSericeStatusResultMirror(status);
    keepScreenOn();
}

void MainWindow::slotShowMirrorControlWindow()
{
    MirrorShowDialog *mirror = mirrorWindow();
    if (mirror == nullptr) {
        qInfo() << "slotShowMirrorControlWindow error:m_mirrorShowDialog is null!";
        return;
    }
    if (mShareServiceController != nullptr) {
        // The same handle, cast in the same way, is given to UnBindRender when the session stops.
        mShareServiceController->BindRender(reinterpret_cast<uintptr_t>(mirror->getRenderHandle()));
    }
    resetMirrorControlButton();
    mirror->mirrorDialogShow();
    mirror->setAuthInfo(m_castAuthInfo);
    mirror->repaint();
    mirror->raise();
    // From here on a click on the mirror button brings this window forward instead of starting
    // another session.
    m_isMirroring = true;
}

// Can run twice for one session, for instance after stopMirrorLocally: the second time
// m_isMirroring is already false and the page is left alone.
void MainWindow::slotStopReverseSharingResult(int result)
{
    resetMirrorControlButton();
    qInfo() << "slotStopReverseSharingResult" << result << "is mirror" << (m_isMirroring ? "true" : "false");
    MirrorShowDialog *mirror = mirrorWindow();
    if (mShareServiceController != nullptr && mirror != nullptr) {
        // Unbound before the window is closed, while its render handle can still be asked for.
        mShareServiceController->UnBindRender(reinterpret_cast<uintptr_t>(mirror->getRenderHandle()));
        qInfo() << " m_mirrorShowDialog  UnBindRender";
    }
    if (mirror != nullptr) {
        mirror->hideToolWindows();
        mirror->close();
    }
    // Tested before the flag is cleared below: only the end of a real mirror session changes the
    // page, to the stop-share page if a share is running and to the share page otherwise.
    if (m_isMirroring) {
        on_pushButtonCloseRemoteControl_clicked();
    }
    m_isMirroring = false;
}

void MainWindow::on_pushButtonCloseRemoteControl_clicked()
{
    qInfo() << "on_pushButtonCloseRemoteControl_clicked";
    if (m_isSharing) {
        showStopShareWindow();
    } else {
        showShareWindow();
    }
}

// Sends the stop request and takes the local side down at once with result 0, without waiting for
// an answer.
void MainWindow::stopMirrorLocally()
{
    if (mShareServiceController == nullptr) {
        return;
    }
    mShareServiceController->StopReverseShareing();
    slotStopReverseSharingResult(0);
    // Asked for again rather than kept from before, since the window was closed in the step above.
    if (MirrorShowDialog *mirror = mirrorWindow()) {
        mirror->setIsMirror(false);
    }
}

void MainWindow::slotOnMirrorStatusChanged(int errCode)
{
    qInfo() << "slot On Mirror Status Changed " << errCode;
    dealMirrorShowHandleOnMirrorStatusChanged(errCode);
}

// The user is told the reason only if the mirror window is visible; the session is stopped either
// way, after the message is answered. Code 412 shows the sleeping notice, and a code without a
// case of its own, such as 500, shows the general disconnected one.
void MainWindow::dealMirrorShowHandleOnMirrorStatusChanged(int code)
{
    MirrorShowDialog *mirror = mirrorWindow();
    if (mirror != nullptr && mirror->isVisible()) {
        const TIPSTYPE kind = code == 0     ? TIPS_MIRROR_CONTROL_CANCELED
                              : code == 412 ? TIPS_ENDPOINT_SLEEPING
                              : code == 428 ? TIPS_MIRROR_NETWORK_EXCEPTION
                                            : TIPS_MIRROR_DISCONNECTED;
        runConfirmation(mirror, kind);
    }
    stopMirrorLocally();
}

// The result is read together with the window's state. With the mirror window visible, 1 shows the
// cancelled message and stops the session, and other values change nothing. Without it, 1 matters
// only during a session, and 0 shows the tip that authorization was requested.
void MainWindow::slotOnMirrorControlAuthResult(int result)
{
    qInfo() << "slotOnMirrorControlAuthResult " << result;
    MirrorShowDialog *mirror = mirrorWindow();
    if (mirror != nullptr && mirror->isVisible()) {
        dealMirrorShowHandleOnMirrorControlAuthResult(result);
    } else if (result == 1 && m_isMirroring) {
        runConfirmation(this, TIPS_AUTHORIZATION_CANCELED);
        slotStopReverseSharingResult(0);
    } else if (result == 0) {
        if (QHelpDialog *tips = helpTips()) {
            tips->SetTipsID(HELP_TIP_AUTHORIZATION_REQUESTED);
        }
    }
}

void MainWindow::dealMirrorShowHandleOnMirrorControlAuthResult(int result)
{
    qInfo() << "dealMirrorShowHandleOnMirrorControlAuthResult Result " << result;
    if (result != 1) {
        return;
    }
    runConfirmation(this, TIPS_AUTHORIZATION_CANCELED);
    stopMirrorLocally();
}

void MainWindow::slotControlStatusChangecloseMirror()
{
    qInfo() << "slotControlStatusChangecloseMirror";
    bool supported;
    {
        // Held only for the read: the confirmation that may follow blocks, and would otherwise
        // keep other users of the records waiting.
        std::lock_guard<std::mutex> lock(m_recordLock);
        supported = m_DeviceCapablility.imageCtlSupport != 0;
    }
    // All three must hold: a session is running, its window exists, and the device no longer
    // reports image control.
    if (m_isMirroring && mirrorWindow() != nullptr && !supported) {
        dealMirrorShowControlStatusChangecloseMirror();
    }
}

void MainWindow::dealMirrorShowControlStatusChangecloseMirror()
{
    qInfo() << "dealMirrorShowControlStatusChangecloseMirror";
    runConfirmation(this, TIPS_COLLABORATION_DISABLED);
    stopMirrorLocally();
}

void MainWindow::slotOnMirrorAuth(ShareAppCastAuthInfo info)
{
    qInfo() << "slotOnMirrorAuth ";
    if (MirrorShowDialog *mirror = mirrorWindow()) {
        mirror->setAuthInfo(info);
    }
    // Kept even when there is no window yet; slotShowMirrorControlWindow hands it over when the
    // window is shown.
    m_castAuthInfo = info;
}

void MainWindow::slotOnMirrorAuthList(QList<ShareAppCastClientInfo> m_infoVec)
{
    qInfo() << "slotOnMirrorAuthList ";
    // Unlike the authorization info, the list is not stored: one that arrives without a mirror
    // window is dropped.
    if (MirrorShowDialog *mirror = mirrorWindow()) {
        mirror->setAuthList(m_infoVec);
    }
}

void MainWindow::slotUpdateRender(QString)
{
    qInfo() << "slotUpdateRender ";
    if (mirrorWindow() == nullptr) {
        qInfo() << "slotUpdateRender error:m_mirrorShowDialog is null!";
    }
}
