// The main window's own handling of being moved, shown and destroyed, and the keyboard tip.
#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QMouseEvent>
#include <QShowEvent>
#include <QTimer>

#include "Config.h"
#include "ErrorDialog.h"
#include "MainWindow.h"
#include "MirrorShowDialog.h"

using namespace device::vyra;

void MainWindow::installKeyboardHint(bool available)
{
    if (!available) {
        return;
    }
    labelTipEnterEnglish->setText(
        tr("<html><head/><body><p>The letter casting code supports input from a computer keyboard or <a "
           "href=\"#\"><span style=\"color:#0d94ff;\">on-screen keyboard</span></a></p></body></html>"));
    connect(labelTipEnterEnglish, &QLabel::linkActivated, this, [this] { showOnScreenKeyboardOsk(); });
}

double MainWindow::displayRate()
{
    return m_appliedRate > 0.0 ? m_appliedRate : rateFor(this);
}

ErrorDialog *MainWindow::errorToast() const
{
    return findChild<ErrorDialog *>(QString(), Qt::FindDirectChildrenOnly);
}

// While the window is dragged, the toast stays over it and the suggestion list under the code.
void MainWindow::mouseMoveEvent(QMouseEvent *e)
{
    QVDialog::mouseMoveEvent(e);
    ErrorDialog *toast = errorToast();
    if (toast != nullptr && toast->isVisible()) {
        toast->moveToParent(this, displayRate());
    }
    moveAssociationDialog();
}

void MainWindow::showEvent(QShowEvent *e)
{
    Config *config = Config::getInstance();
    if (stackedWidget->currentIndex() == 0 && config != nullptr && config->isOpenOfUltrasound() &&
        ultrasonicWave->isVisible()) {
        updateWidget(ultrasonicWave->parentWidget());
    }
    QVDialog::showEvent(e);
}

void MainWindow::exitProtect()
{
    qInfo() << "start protect ";
    // From here on the SDK's notifications start nothing in a window that is going away.
    m_isExiting = true;
    if (mShareServiceController == nullptr) {
        qInfo() << " mShareServiceController protect ";
        return;
    }
    if (auto *mirror = qobject_cast<MirrorShowDialog *>(m_mirrorShowDialog.data())) {
        mirror->hideToolWindows();
        mirror->hide();
        mShareServiceController->UnBindRender(reinterpret_cast<uintptr_t>(mirror->getRenderHandle()));
        mShareServiceController->StopReverseShareing();
        mirror->setIsMirror(false);
    }
    if (checkUltrasonicWaveCapability()) {
        mShareServiceController->StopUltrasoundScan();
    }
    if (stackedWidget->currentIndex() == 0) {
        qInfo() << " needn't protect ";
        mShareServiceController->Destory();
        return;
    }
    // The device answers a disconnect on the SDK's thread; the answer ends this wait, and so does
    // the bound when it never comes.
    QEventLoop loop;
    connect(this, &MainWindow::signalQuit, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer bound;
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    bound.start(m_exitWaitMs);
    mShareServiceController->StopSharing();
    device::vyra::SharePolicy policy{};
    policy.shareQuality = 1;
    policy.isShareAudio = false;
    policy.isCompatibility = false;
    mShareServiceController->SetPolicy(policy);
    mShareServiceController->Disconnect();
    loop.exec();
    mShareServiceController->Destory();
}
