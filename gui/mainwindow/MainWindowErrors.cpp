// What the window shows for an SDK error (the help tip, the toast or the failure form), the
// repair of the CA folder, the certificate trust prompt and the new-version prompt with its marks.
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <new>


#include "CaFile.h"
#include "CertUpdateDialog.h"
#include "ClientPaths.h"
#include "Config.h"
#include "ErrorDialog.h"
#include "FailurePromptForm.h"
#include "MainWindow.h"
#include "MirrorShowDialog.h"
#include "PublicMethod.h"
#include "QHelpDialog.h"
#include "TrayIcon.h"
#include "Upgradedialog.h"

using namespace device::vyra;

namespace {

// Gives a folder path that entry names can be appended to directly. Repeated separators at the end
// become one, as in "/a/b//" to "/a/b/", and the root "/" comes out unchanged.
QString WithSeparator(const QString &folder)
{
    QString f = QDir::toNativeSeparators(folder);
    while (f.endsWith(QDir::separator())) {
        f.chop(1);
    }
    return f + QDir::separator();
}

// Returns bare names, not paths, including hidden and system entries and subfolders. Callers put
// the folder in front.
QStringList EntriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Drives | QDir::Hidden | QDir::System |
                                      QDir::NoDotAndDotDot,
                                  QDir::Unsorted);
}

// Where a notice goes so that it leaves the window whole: beside it on the right, else on the
// left, below or above, within the screen; on a screen too small for any, its bottom right corner.
QPoint NoticeBeside(const QRect &window, const QSize &notice, const QRect &screen)
{
    constexpr int kGap = 8;
    // Slides the notice up when the window sits low. With a screen of 1080 rows from 0, a notice
    // 300 high and a window top at 900, y becomes 780. The outer max wins for a notice taller than
    // the screen, whose top then stays visible.
    const int y = std::max(screen.top(), std::min(window.top(), screen.bottom() + 1 - notice.height()));
    const int x = std::max(screen.left(), std::min(window.left(), screen.right() + 1 - notice.width()));
    // QRect's right() and bottom() name the last pixel inside, hence the added 1. A window at 100
    // with width 400 has right() 499, so the notice starts at 508 and 8 pixels stay free.
    const QPoint places[] = {
        {window.right() + 1 + kGap, y},
        {window.left() - kGap - notice.width(), y},
        {x, window.bottom() + 1 + kGap},
        {x, window.top() - kGap - notice.height()},
    };
    for (const QPoint &p : places) {
        if (screen.contains(QRect(p, notice))) {
            return p;
        }
    }
    // The size less 1 makes the notice's last pixel fall on the screen's last pixel.
    return screen.bottomRight() - QPoint(notice.width() - 1, notice.height() - 1);
}

} // namespace

// Created on first use and kept. The result is null when memory runs out, so callers must check
// it.
QHelpDialog *MainWindow::helpTips()
{
    if (m_helpTipDialog == nullptr) {
        m_helpTipDialog = new (std::nothrow) QHelpDialog(this);
    }
    return m_helpTipDialog;
}

// Null both when no mirror window exists and when the object is of another type.
MirrorShowDialog *MainWindow::mirrorWindow() const
{
    return qobject_cast<MirrorShowDialog *>(m_mirrorShowDialog.data());
}

// Tries the ways of showing an error from the mildest up: help tip, toast, then failure form. The
// first that accepts the code ends the search, so the order of the checks decides what the user
// sees.
void MainWindow::dealError(ShareAppErr code)
{
    if (m_isExitDialogShown) {
        return;
    }
    const int c = static_cast<int>(code);
    qInfo() << "recevice errcode" << c;
    // Not a failure of the share, which goes on with its picture: the share page says what is
    // missing, and nothing else changes.
    if (code == CORVALINK_SHARE_AUDIO_UNAVAILABLE) {
        m_shareSoundMissing = true;
        updateShareSoundLine();
        return;
    }
    // Recorded before the checks below, several of which return early, so the mirror window knows
    // the code even if nothing is shown for it.
    if (MirrorShowDialog *mirror = mirrorWindow()) {
        mirror->errorCode = c;
    }
    // 41 is the tip "applying for authorisation": the share waiting animation goes on.
    if (c != 41) {
        stopShareLoading();
        // These four codes leave the mirror button as it is. Code 440 goes straight to the form,
        // past the tip, the toast and the end of the wait sign.
        if (c != 416 && c != 418 && c != 421 && c != 427) {
            resetMirrorControlButton();
            if (c == 440) {
                showErrorWidget(code);
                return;
            }
        }
    }
    // A code shown as a help tip returns here, so the wait sign, the connect timer and the entered
    // code are left untouched.
    if (showErrorHelpTip(code)) {
        return;
    }
    // The device refused its status: the remote control page waits no longer.
    if (c == 5 && m_remoteAnswerTimer != nullptr) {
        m_remoteAnswerTimer->stop();
        m_remotePageRequested = false;
        unsetCursor();
    }
    if (m_waitTimer != nullptr && m_waitTimer->isActive()) {
        m_waitTimer->stop();
    }
    labelWaitSign->hide();
    if (m_connectTimer != nullptr) {
        m_connectTimer->stop();
    }
    // Code 36 ends the waiting without a message, and before the clearing below.
    if (c == 36) {
        return;
    }
    on_pushButtonClear_clicked();
    if (code == CORVALINK_SHARE_MEDIA_OPEN_FAILED) {
        // The failure is this computer's own: the user must not be sent to check the endpoint.
        if (ErrorDialog *toast = ensureErrorToast()) {
            toast->showError(tr("Sharing did not start: this PC could not start its screen capture."));
            toast->moveToParent(this, displayRate());
        }
        return;
    }
    if (showErrorToast(code)) {
        return;
    }
    // The folder is repaired before the form appears, so the files are already in place when the
    // user reads the message.
    if (c == 16) {
        qInfo() << "CORVALINK_ERROR_GET_CA_FAILED : copy ca";
        copyTrustCaToSystem(QStringLiteral("./trust_ca"), vyra::client::ClientPathsGet().caDir);
    }
    showErrorWidget(code);
}

bool MainWindow::showErrorHelpTip(ShareAppErr code)
{
    QHelpDialog *tips = helpTips();
    return tips != nullptr && tips->SetTipsErrorCode(code);
}

// The signal is connected only where the toast is created. Connecting on each call would run the
// clearing several times for one signal.
ErrorDialog *MainWindow::ensureErrorToast()
{
    ErrorDialog *toast = errorToast();
    if (toast == nullptr) {
        toast = new (std::nothrow) ErrorDialog(this);
        if (toast == nullptr) {
            return nullptr;
        }
        connect(toast, &ErrorDialog::signalClearCode, this, &MainWindow::on_pushButtonClear_clicked);
    }
    return toast;
}

// False means either that no toast could be made or that it does not take this code; dealError()
// then goes on to the failure form.
bool MainWindow::showErrorToast(ShareAppErr code)
{
    ErrorDialog *toast = ensureErrorToast();
    if (toast == nullptr) {
        return false;
    }
    if (!toast->setErrorCode(code)) {
        return false;
    }
    toast->moveToParent(this, displayRate());
    return true;
}

bool MainWindow::showErrorWidget(ShareAppErr code)
{
    const int c = static_cast<int>(code);
    // Codes 416 and 421 get no form, and none is created for them.
    if (c == 416 || c == 421) {
        return false;
    }
    if (m_failurePromptForm == nullptr) {
        m_failurePromptForm = new (std::nothrow) FailurePromptForm(this);
        if (m_failurePromptForm == nullptr) {
            return false;
        }
        m_failurePromptForm->setWindowModality(Qt::WindowModal);
        m_failurePromptForm->setModal(true);
        connect(m_failurePromptForm, SIGNAL(showHelpWin()), this, SLOT(on_pushButtonHelp_clicked()));
        connect(m_failurePromptForm, &FailurePromptForm::signalShowNetworkDiagnosis, this,
                &MainWindow::slotShowNetworkDiagnosis);
        connect(this, &MainWindow::signalCloseWndows, m_failurePromptForm, &QWidget::close);
    }
    FailurePromptForm *form = m_failurePromptForm;
    if (!form->setErrorCode(code)) {
        qInfo() << "!m_failurePromptForm->setErrorCode(errCode)";
        // The form is kept between errors, so one still open from an earlier error is hidden when
        // it has nothing to say about the new one.
        form->hide();
        return false;
    }
    // A mirror error the form explains ends the mirror view on this side.
    if (c >= 404 && c <= 434) {
        slotStopReverseSharingResult(0);
    }
    const auto place = [this, form] {
        // Brings the two centres onto one vertical line. With the window at 200, its centre at 300
        // and the form's centre at 150, x is 350.
        const int x = pos().x() + getWindowCenter().x() - form->getWindowCenter().x();
        const int y = lineNumShow1->mapToGlobal(QPoint(0, 0)).y() + 4;
        form->move(x, y);
    };
    place();
    form->resizeWindow();
    form->show();
    form->showDialog();
    // Placed again because resizing and showing can change the form's centre. The screen check
    // comes last, since place() looks only at the main window and could undo it.
    place();
    keepDialogOnScreen(form);
    return true;
}

void MainWindow::resetMirrorControlButton()
{
    // The loading timer is stopped first, so it cannot go on working on a button that is already
    // back to normal.
    if (m_mirrorLoadingTimer != nullptr && m_mirrorLoadingTimer->isActive()) {
        m_mirrorLoadingTimer->stop();
    }
    pushButtonmirrorControl->setEnabled(true);
    pushButtonmirrorControl->setStyleSheet(QStringLiteral("border-image:url(:/image/images/137_4x.png);"));
}

// Adds what the target folder lacks and does nothing if either folder is missing; it creates
// neither.
void MainWindow::copyTrustCaToSystem(QString srcDir, QString dstDir)
{
    qInfo() << "copyTrustCaToSystem";
    if (!QDir(srcDir).exists()) {
        qInfo() << "srcDir not exist";
        return;
    }
    if (!QDir(dstDir).exists()) {
        qInfo() << "dstDir not exist";
        return;
    }
    srcDir = WithSeparator(srcDir);
    dstDir = WithSeparator(dstDir);
    // The target's certificates are read once, before any copying, as one list for each entry.
    QList<QList<QByteArray>> held;
    for (const QString &entry : EntriesOf(dstDir)) {
        held << cert::CaFileCertificates(dstDir + entry);
    }
    for (const QString &entry : EntriesOf(srcDir)) {
        QString source = srcDir + entry;
        // Compares content, not file names, so a file already held under another name is not
        // copied again. The whole list must match in the same order: a source with two
        // certificates is still copied if the target has them in two separate files.
        if (held.contains(cert::CaFileCertificates(source))) {
            continue;
        }
        copyFileFiter(source, dstDir, true);
    }
}

// Spaces around the version and one leading V in either case are dropped first, so " v1.2.3" and
// "1.2.3" compare as the same version.
int MainWindow::compareClientVersions(const QString &a, const QString &b)
{
    const auto numbers = [](QString v) {
        v = v.trimmed();
        if (v.startsWith(QLatin1Char('V'), Qt::CaseInsensitive)) {
            v.remove(0, 1);
        }
        return v;
    };
    return PublicMethod::compareVersion(numbers(a), numbers(b));
}

void MainWindow::dealUpGrade(QString version)
{
    const QString own = QLatin1String(kClientVersion);
    qInfo() << "dealUpGrade clientVersion : " << own << "  vision : " << version;
    Config *config = Config::getInstance();
    // Zero or more means this client is as new as the offered version or newer, so every update
    // mark is taken back.
    if (compareClientVersions(own, version) >= 0) {
        if (config != nullptr) {
            config->setUpdate(false);
        }
        setMoreButtonUpdateMark(false);
        if (m_trayIcon != nullptr) {
            m_trayIcon->setAboutRedDot(false);
        }
        return;
    }
    // Applies only to the very version recorded with the check; another newer version brings the
    // marks and the prompt back.
    if (config != nullptr && config->getConfigData().upgradeChecked && config->getConfigData().upgradeVersion == version) {
        return;
    }
    if (config != nullptr) {
        config->setUpdate(true);
        config->setServiceVison(version);
    }
    setMoreButtonUpdateMark(true);
    if (m_trayIcon != nullptr) {
        m_trayIcon->setAboutRedDot(true);
    }
    if (m_upgradeDialog == nullptr) {
        m_upgradeDialog = new (std::nothrow) Upgradedialog(this);
        if (m_upgradeDialog == nullptr) {
            return;
        }
        connect(this, &MainWindow::signalCloseWndows, m_upgradeDialog, &QWidget::close);
    }
    // A notice beside the window: the share page the user just reached stays in view and keeps
    // the keyboard; the prompt neither blocks it nor takes the focus.
    Upgradedialog *prompt = m_upgradeDialog;
    prompt->setModal(false);
    prompt->setAttribute(Qt::WA_ShowWithoutActivating);
    const auto place = [this, prompt] {
        // The window handle is null until the native window exists, hence the primary screen as a
        // substitute. Without any screen the area is as large as the notice itself, which puts the
        // notice at about the origin.
        const QScreen *screen = windowHandle() != nullptr ? windowHandle()->screen() : QGuiApplication::primaryScreen();
        const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(QPoint(0, 0), prompt->size());
        prompt->move(NoticeBeside(frameGeometry(), prompt->frameGeometry().size(), area));
    };
    // Shown once so that Qt has polished and laid out the prompt before it is resized. The frame
    // is counted in frameGeometry() only after the window is shown, so the place is worked out
    // again after the second show.
    prompt->show();
    prompt->hide();
    prompt->resizeWindow();
    place();
    prompt->show();
    place();
}

void MainWindow::setMoreButtonUpdateMark(bool on)
{
    const QString name = on ? QStringLiteral("pushButtonMoreRed") : QStringLiteral("pushButtonMore");
    // The object name selects the style rule and also serves as the record of the current mark, so
    // an unchanged state costs no restyling.
    if (pushButtonMore->objectName() == name) {
        return;
    }
    pushButtonMore->setObjectName(name);
    // Qt does not apply the rules for a new object name by itself; polishing again makes the
    // button take them.
    pushButtonMore->style()->unpolish(pushButtonMore);
    pushButtonMore->style()->polish(pushButtonMore);
    update();
}

void MainWindow::dealVerification(CertInfo *info)
{
    if (m_certUpdateDialog == nullptr) {
        m_certUpdateDialog = new (std::nothrow) CertUpdateDialog(this);
        if (m_certUpdateDialog == nullptr) {
            return;
        }
        connect(this, &MainWindow::signalCloseWndows, m_certUpdateDialog, &QWidget::close);
        // Queued, so the result reaches the dialog through the event loop, which exec() below
        // keeps running, and not inside the emitting call.
        connect(this, &MainWindow::signalUploadCertfileResult, m_certUpdateDialog,
                &CertUpdateDialog::slotUploadCertfileResult, Qt::QueuedConnection);
    }
    // exec() runs an event loop in which the dialog may be deleted, for example with its parent.
    // The guarded pointer then turns null, and centre() checks it.
    QPointer<CertUpdateDialog> prompt = m_certUpdateDialog;
    prompt->setOpenMode(0);
    prompt->SetCertInfo(info);
    QStringList addresses;
    {
        // The addresses are copied under the lock and given to the dialog after it is released, so
        // no dialog code runs while the lock is held.
        std::lock_guard<std::mutex> lock(m_recordLock);
        for (const std::string &a : m_discoverResult.addresses) {
            addresses << QString::fromUtf8(a.c_str());
        }
    }
    prompt->setEndpointAddresses(addresses);
    const auto centre = [this, &prompt] {
        if (prompt) {
            prompt->move(pos() + getWindowCenter() - prompt->getWindowCenter());
        }
    };
    centre();
    prompt->resizeWindow();
    // Only the certificate's fingerprint, recorded when the user trusted it, vouches for it.
    if (prompt->CheckCertInfoExists(info)) {
        qDebug() << "Check Cert Info Exists ";
        // A certificate already on record leads straight to the reconnect, and the dialog prepared
        // above is not shown.
        slotReconnect(true);
        return;
    }
    prompt->GetisOverdue(info);
    // Set before show(), because a change of modality has no effect on a window that is already
    // visible.
    prompt->setAttribute(Qt::WA_ShowModal, true);
    prompt->show();
    centre();
    prompt->showDialog();
    prompt->exec();
    // Runs once the dialog has closed, whatever the user chose there.
    on_pushButtonClear_clicked();
}
