// The main window as the hub of the client's other windows: the drop-down menu, settings, logs,
// log upload, customer service, About, diagnosis, help and tips, the on-screen keyboard, and
// where those windows are placed.
#include <QDebug>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QUrl>

#include <cmath>
#include <new>

#include "AboutDialog.h"
#include "CheckDeviceInfoDialog.h"
#include "CollectLogDialog.h"
#include "Config.h"
#include "ErrorDialog.h"
#include "HelpInterfaceDialog.h"
#include "MainWindow.h"
#include "OnScreenKeyboard.h"
#include "QHelpDialog.h"
#include "ReConfirmation.h"
#include "SettingDialog.h"
#include "SettingMenuDialog.h"
#include "UploadingLogsDialog.h"
#include "vyra_desktop.h"

using namespace device::vyra;

// Opens the window's secondary dialogs and places them by laying a dialog's centre over this
// window's centre. A dialog that is created here on first request stays in a member pointer and is
// reused, and its signals are connected once, at creation. If the allocation fails, the request
// simply ends. Confirmations work differently: runConfirmation builds one per call, blocks until
// it is answered and deletes it. The multicast diagnosis takes two steps: a slot sets
// m_openMulticastDiagnosis, and diagnosisWindowEvent uses it up when the dialog is activated.
int MainWindow::scaledOffset(int base)
{
    // Rounds to the nearest pixel, halves away from zero: a base of 30 gives 45 at a rate of 1.5,
    // and 38 (from 37.5) at 1.25.
    return static_cast<int>(std::lround(base * getCurrentRate(this)));
}

// pos() plus getWindowCenter() is this window's centre on the desktop; subtracting the dialog's
// own centre gives the dialog's top-left corner. With the window at (100,100), its centre at
// (400,300) and the dialog's at (150,100), the dialog moves to (350,300), plus the offset.
void MainWindow::showCentred(QVDialog *dialog, QPoint offset)
{
    const auto centre = [this, dialog, offset] {
        dialog->move(pos() + getWindowCenter() + offset - dialog->getWindowCenter());
    };
    // A reused dialog may still be on screen; hidden first, it is moved and resized out of sight.
    dialog->hide();
    centre();
    dialog->resizeWindow();
    dialog->show();
    // Placed a second time because resizing and showing can change the dialog's size, and with it
    // the centre that the first placement used.
    centre();
    dialog->activateWindow();
}

QPoint MainWindow::currentScreenCenter()
{
    // The window's middle decides, not its corner, so a window lying across two monitors belongs
    // to the one that holds its centre. A centre outside all screens falls back to the primary;
    // with no screen at all the result is (0,0).
    QScreen *screen = QGuiApplication::screenAt(pos() + getWindowCenter());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen != nullptr ? screen->geometry().center() : QPoint();
}

// Moves the dialog only when its centre lies on no screen, for example after a monitor was
// removed. A dialog that merely hangs over an edge stays where the user put it.
void MainWindow::keepDialogOnScreen(QVDialog *dialog)
{
    if (dialog == nullptr) {
        return;
    }
    const QPoint centre = dialog->pos() + dialog->getWindowCenter();
    if (QGuiApplication::screenAt(centre) != nullptr) {
        return;
    }
    dialog->move(currentScreenCenter() - dialog->getWindowCenter());
}

void MainWindow::on_pushButtonMore_clicked()
{
    qInfo() << "on_pushButtonMore_clicked";
    if (m_settingMenuDialog == nullptr) {
        // The menu routes its entries to the window it was made with.
        m_settingMenuDialog = new (std::nothrow) SettingMenuDialog(this);
        if (m_settingMenuDialog == nullptr) {
            return;
        }
        connect(m_settingMenuDialog, &SettingMenuDialog::leaveOut, this, &MainWindow::slotHideSettingMenu);
    }
    setMoreButtonUpdateMark(false);
    SettingMenuDialog *menu = m_settingMenuDialog;
    // The button is a toggle: a click while the menu is open closes it and goes no further.
    if (menu->isVisible()) {
        menu->close();
        return;
    }
    Config *config = Config::getInstance();
    menu->setUpdateRedDot(config != nullptr && config->getConfigData().upgradeChecked);
    menu->move(pos() + getWindowCenter() - menu->getWindowCenter());
    menu->show();
    // The final place is measured from the window's top-left corner, not its centre: at a rate of
    // 1.5 the menu stands 45 to the right and 60 down.
    menu->move(pos() + QPoint(scaledOffset(30), scaledOffset(40)));
    menu->activateWindow();
    menu->showDialog();
}

void MainWindow::slotHideSettingMenu()
{
    // A leaveOut signal that comes after the menu has closed finds it hidden and changes nothing.
    if (m_settingMenuDialog != nullptr && m_settingMenuDialog->isVisible()) {
        m_settingMenuDialog->accept();
    }
}

void MainWindow::slotSetting()
{
    // Unlike the other dialogs, Settings is not created on demand here: without an existing dialog
    // the request is dropped.
    if (m_settingDialog == nullptr) {
        return;
    }
    showNormal();
    SettingDialog *s = m_settingDialog;
    s->screenShot();
    s->initParas();
    s->initUltrasoundSwitch();
    s->initP2PCardSwitch();
    s->move(pos() + getWindowCenter() - s->getWindowCenter());
    s->resizeWindow();
    // The first show only lays the dialog out, so that its centre is known before it is placed:
    // it never reaches the window system. A native window mapped, unmapped and mapped again
    // within a few milliseconds can be left withdrawn by a busy window manager, and Settings
    // then never appears although the program thinks it shown.
    const bool offScreen = s->testAttribute(Qt::WA_DontShowOnScreen);
    s->setAttribute(Qt::WA_DontShowOnScreen, true);
    s->show();
    qInfo() << " settingDialog hide ";
    s->hide();
    // Must be put back before showDialog, or the real show would stay off the screen as well. The
    // saved value is restored rather than a plain false, so an attribute set elsewhere survives.
    s->setAttribute(Qt::WA_DontShowOnScreen, offScreen);
    s->move(pos() + getWindowCenter() - s->getWindowCenter());
    s->showDialog();
    // Settings takes the focus, not the main window: each window raises itself when it is
    // activated, and without a window manager a main window activated after Settings opened
    // would come back over it.
    s->raise();
    s->activateWindow();
}

void MainWindow::slotLogInfo()
{
    if (m_collectLogDialog == nullptr) {
        m_collectLogDialog = new (std::nothrow) CollectLogDialog(this);
        if (m_collectLogDialog == nullptr) {
            return;
        }
        m_collectLogDialog->setMainWindow(this);
    }
    showNormal();
    activateWindow();
    m_collectLogDialog->setLogTips(LOG_TIPS_COLLECTING);
    showCentred(m_collectLogDialog);
    // Collection starts only after the dialog has its "collecting" text and is placed.
    m_collectLogDialog->collectingLogsFun(0);
    m_collectLogDialog->showDialog();
}

void MainWindow::slotUploadLog()
{
    showUploadLogWindow("slotUploadLog", true);
}

void MainWindow::slotShowUploadLogAfterCertCheck()
{
    showUploadLogWindow("slotShowUploadLogAfterCertCheck", false);
}

// Both upload entries end here; they differ in the name written to the log and in whether the
// network check follows the opening.
void MainWindow::showUploadLogWindow(const char *entry, bool verifyNetwork)
{
    if (m_uploadingLogsDialog == nullptr) {
        m_uploadingLogsDialog = new (std::nothrow) UploadingLogsDialog(this);
    }
    if (m_uploadingLogsDialog == nullptr) {
        qInfo() << entry << " m_uploadingLogsDialog is nullptr ";
        return;
    }
    // The guarded pointer becomes null if the dialog is destroyed while readPrivacy runs; the
    // isNull test below relies on that.
    QPointer<UploadingLogsDialog> upload = m_uploadingLogsDialog;
    if (!upload->readPrivacy(true)) {
        activateWindow();
        qInfo() << entry << " readPrivacy is false";
        return;
    }
    if (upload.isNull()) {
        return;
    }
    // A window already open is only brought forward. Going on would move it and run initInputAcc
    // again under the user's hands.
    if (upload->isVisible()) {
        upload->activateWindow();
        qInfo() << entry << " m_uploadingLogsDialog is isVisible ";
        return;
    }
    showCentred(upload, QPoint(0, scaledOffset(50)));
    upload->initInputAcc();
    upload->showDialog();
    if (verifyNetwork) {
        upload->verifyingNetwork();
    }
}

void MainWindow::slotCustomService()
{
    qInfo() << "slotCustomService";
    if (QHelpDialog *tips = helpTips()) {
        tips->SetTipsID(HELP_TIP_OPEN_IN_BROWSER);
    }
    Config *config = Config::getInstance();
    const QString address = config != nullptr ? config->getConfigData().supportUrl : QString();
    // Only http and https addresses are opened; the opener refuses any other scheme.
    asyncOpenUrl(QUrl(address));
}

void MainWindow::slotAbout()
{
    if (m_aboutDialog == nullptr) {
        m_aboutDialog = new (std::nothrow) AboutDialog(this);
        if (m_aboutDialog == nullptr) {
            return;
        }
        connect(this, &MainWindow::signalCloseWndows, m_aboutDialog, &QWidget::close);
    }
    showNormal();
    activateWindow();
    m_aboutDialog->hide();
    Config *config = Config::getInstance();
    // Set at each opening, since the dialog is reused and upgradeChecked may have changed since
    // the last time.
    m_aboutDialog->initVersionInfo(config != nullptr && config->getConfigData().upgradeChecked);
    showCentred(m_aboutDialog);
    m_aboutDialog->showDialog();
}

// May be called before every use: once the dialog exists it returns at once, so the connections
// below are never doubled.
void MainWindow::initCheckDeviceInfoDialog()
{
    if (m_checkDeviceInfoDialog != nullptr) {
        return;
    }
    m_checkDeviceInfoDialog = new (std::nothrow) CheckDeviceInfoDialog(this, mShareServiceController);
    if (m_checkDeviceInfoDialog == nullptr) {
        return;
    }
    // The two connections form a round trip: the dialog asks for discovery, the window runs it,
    // and the outcome goes back to the dialog. Being queued, each slot runs later from the
    // receiver's event loop, not inside the emitting call.
    connect(this, &MainWindow::signalDisCoverIP, m_checkDeviceInfoDialog, &CheckDeviceInfoDialog::slotFinishDiscoverIP,
            Qt::QueuedConnection);
    connect(m_checkDeviceInfoDialog, &CheckDeviceInfoDialog::signalStartDiscoverIP, this,
            &MainWindow::slotStartDiscover, Qt::QueuedConnection);
}

void MainWindow::slotCheckDeviceInfo()
{
    qInfo() << "slotCheckDeviceInfo";
    initCheckDeviceInfoDialog();
    if (m_checkDeviceInfoDialog == nullptr) {
        return;
    }
    m_checkDeviceInfoDialog->resetPages();
    showCentred(m_checkDeviceInfoDialog);
    m_checkDeviceInfoDialog->show();
}

void MainWindow::slotShowNetworkDiagnosis()
{
    qInfo() << "slotShowNetworkDiagnosis";
    slotCheckDeviceInfo();
    // slotCheckDeviceInfo returns nothing, so a failed creation shows only in the pointer.
    if (m_checkDeviceInfoDialog == nullptr) {
        return;
    }
    m_checkDeviceInfoDialog->on_pushButtonNet_clicked();
    m_checkDeviceInfoDialog->slotStartNet(m_lastCode);
}

void MainWindow::slotMulticastDiagnostics()
{
    qInfo() << "slotMulticastDiagnostics ";
    if (!runConfirmation(this, TIPS_MIRROR_SERVICE_ABNORMAL, true)) {
        return;
    }
    m_openMulticastDiagnosis = true;
    slotCheckDeviceInfo();
    if (m_checkDeviceInfoDialog != nullptr) {
        // Repeating this on later requests is harmless: Qt keeps a single registration for the
        // same filter object.
        m_checkDeviceInfoDialog->installEventFilter(this);
    }
}

// Returns false on every path, so the dialog still receives its activation event.
bool MainWindow::diagnosisWindowEvent(QObject *watched, QEvent *e)
{
    if (watched == nullptr || watched != m_checkDeviceInfoDialog || e->type() != QEvent::WindowActivate) {
        return false;
    }
    qInfo() << "deviceInfoDialog QEvent::WindowActivate ";
    if (m_openMulticastDiagnosis) {
        // Cleared before the pages are opened, so another activation during those calls does not
        // open them again.
        m_openMulticastDiagnosis = false;
        m_checkDeviceInfoDialog->on_pushButtonNew_clicked();
        m_checkDeviceInfoDialog->on_multicastDiagnosis_clicked();
    }
    return false;
}

// Blocks in exec(), which runs a nested event loop: other slots of this window can run before it
// returns, so callers should read changeable state again afterwards. Only Accepted gives true; a
// dialog closed by signalCloseWndows, or one that could not be created, counts as a refusal.
bool MainWindow::runConfirmation(QWidget *parent, int kind, bool centreOnScreen)
{
    QPointer<ReConfirmation> dialog = new (std::nothrow) ReConfirmation(parent, static_cast<TIPSTYPE>(kind));
    if (dialog.isNull()) {
        return false;
    }
    connect(this, &MainWindow::signalCloseWndows, dialog.data(), &QWidget::close);
    const auto place = [this, &dialog, centreOnScreen] {
        if (dialog) {
            const QPoint target = centreOnScreen ? currentScreenCenter() : pos() + getWindowCenter();
            dialog->move(target - dialog->getWindowCenter());
        }
    };
    int result = 0;
    place();
    dialog->resizeWindow();
    if (centreOnScreen) {
        dialog->setAttribute(Qt::WA_ShowModal, true);
        dialog->showDialog();
        place();
    } else {
        // Shown and hidden once so that the layout is settled and place() works with the final
        // size; exec() then shows it for good.
        dialog->show();
        place();
        dialog->hide();
    }
    result = dialog->exec();
    // If the dialog was already destroyed while it ran, the guarded pointer is null and the delete
    // does nothing.
    delete dialog.data();
    return result == QDialog::Accepted;
}

void MainWindow::on_pushButtonHelp_clicked()
{
    qInfo() << "on_pushButtonHelp_clicked";
    // Built here, on the GUI thread, at the first request.
    if (m_helpInterfaceDialog == nullptr) {
        m_helpInterfaceDialog = new (std::nothrow) HelpInterfaceDialog(this);
        if (m_helpInterfaceDialog == nullptr) {
            return;
        }
    }
    Config *config = Config::getInstance();
    if (config != nullptr && config->getConfigData().helpTipsShow == 0) {
        // Style sheet rules that select by object name are not applied again on a rename alone;
        // unpolish and polish make the style look the button up anew.
        pushButtonHelp->setObjectName(QStringLiteral("pushButtonHelp"));
        pushButtonHelp->style()->unpolish(pushButtonHelp);
        pushButtonHelp->style()->polish(pushButtonHelp);
        config->setHelpTips(1);
        m_helpInterfaceDialog->on_pushButtonNew_clicked();
    }
    showCentred(m_helpInterfaceDialog);
    m_helpInterfaceDialog->showDialog();
}

void MainWindow::showHelpByomDriverPage()
{
    on_pushButtonHelp_clicked();
    // The help dialog may still be missing here if its creation failed in the call above.
    if (m_helpInterfaceDialog != nullptr) {
        m_helpInterfaceDialog->on_pushButtonFAQSList_clicked();
        m_helpInterfaceDialog->on_pushButtonQSBYOMError_clicked();
    }
}

void MainWindow::on_pushButtonHelpMac_clicked()
{
    on_pushButtonHelp_clicked();
}

void MainWindow::slotShowCoustomErrorToast(int errCode)
{
    if (QHelpDialog *tips = helpTips()) {
        tips->SetTipsID(static_cast<HELPDIALOGBYOMTIPS>(errCode));
    }
}

void MainWindow::on_pushButtonTest_clicked()
{
    qInfo() << "on_pushButtonTest_clicked";
    showStopShareWindow();
}

// Gives an empty string when no keyboard program is found; isOskAvailable depends on this.
QString getOskPath()
{
    char path[VYRA_DESK_PATH_MAX] = {};
    if (VyraDeskFindOnScreenKeyboard(path, sizeof(path)) != 1) {
        return QString();
    }
    return QString::fromLocal8Bit(path);
}

bool isOskAvailable()
{
    const QString path = getOskPath();
    const QFileInfo info(path);
    const bool exists = !path.isEmpty() && info.isFile();
    const bool executable = exists && info.isExecutable();
    qInfo() << "File exists:" << exists << "Path:" << path << ", executable:" << executable;
    return exists && executable;
}

// A failed start is only logged; the caller is not told.
void showOnScreenKeyboardOsk()
{
    const int rc = VyraDeskStartOnScreenKeyboard();
    if (rc == 0) {
        qInfo() << "osk.exe started successfully.";
    } else {
        qInfo() << "Failed to start osk.exe, error code:" << rc;
    }
}
