/*
 * Takes a problem description, a phone number and a verification code, packs the logs and hands
 * the archive to the share service. Requests to the service return only whether they started;
 * their outcomes arrive later through signals of the main window, which the constructor connects
 * by name. An upload runs in two packing rounds through the tips dialog, with the problem text
 * written between them, and each round waits in a nested event loop. Because user input and
 * deletion can happen inside such loops, the code after them checks a QPointer to the dialog
 * before it touches a member.
 */
#include "UploadingLogsDialog.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QRegExpValidator>
#include <QStyle>
#include <QTextCursor>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <new>

#include "CertUpdateDialog.h"
#include "Config.h"
#include "ContentFit.h"
#include "LogFolders.h"
#include "corvalink_sdk_interfaces.h"
#include "privacyStatementdialog.h"

namespace {

// The bound holds for one packing round, so an upload with its two rounds can wait up to twice as
// long.
std::atomic<int> g_packageWaitMs{600000};
std::atomic<int> g_clickGuardMs{3000};
std::atomic<int> g_countdownStepMs{1000};

QPoint CentreOver(QVDialog *reference, QVDialog *child)
{
    // Solves child position + child centre = reference position + reference centre. With the
    // reference at x 100 and its centre at 300, a child whose centre is at 150 goes to x 250.
    return reference->pos() + reference->getWindowCenter() - child->getWindowCenter();
}

} // namespace

void UploadingLogsDialog::setPackageWaitForTest(int ms)
{
    g_packageWaitMs.store(ms);
}

void UploadingLogsDialog::setClickGuardForTest(int ms)
{
    g_clickGuardMs.store(ms);
}

void UploadingLogsDialog::setCountdownStepForTest(int ms)
{
    g_countdownStepMs.store(ms);
}

UploadingLogsDialog::UploadingLogsDialog(QWidget *parent) : QVDialog(parent)
{
    // Both names must be registered before the string-based connects below. "int32_t" becomes an
    // alias of int, which lets the signal with int match the slot declared with int32_t; the
    // unqualified struct name is the one the signal and slot signatures use.
    qRegisterMetaType<device::vyra::ShareVerifyCodeResult>("ShareVerifyCodeResult");
    qRegisterMetaType<int32_t>("int32_t");
    setupUi(this);
    genCoustomComboxView(comboBoxIssueType);
    genCoustomComboxView(comboboxPreFixPhone);
    initWindows(widgetWindow, gridLayoutMain);
    saveChildrenInfo();
    connect(labelContCusService, &QLabel::linkActivated, this, &UploadingLogsDialog::openCusService);
    connect(labelPrivyLogs, &QLabel::linkActivated, this, &UploadingLogsDialog::openPrivy);
    // This is an application-wide setting: it turns the animation off for the combo boxes of all
    // windows, not just those here.
    QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false);
    // Click focus takes the three fields out of the Tab order, so they get the focus by mouse but
    // not by keyboard.
    textEditDescriptionData->setFocusPolicy(Qt::ClickFocus);
    lineEditPhone->setFocusPolicy(Qt::ClickFocus);
    lineEditVerCode->setFocusPolicy(Qt::ClickFocus);
    if (m_verCodeTimer == nullptr) {
        m_verCodeTimer = new (std::nothrow) QTimer(this);
        if (m_verCodeTimer != nullptr) {
            // start() in handleVerifyCodeResult() passes its own interval, and that one replaces
            // this value.
            m_verCodeTimer->setInterval(1000);
            connect(m_verCodeTimer, &QTimer::timeout, this, &UploadingLogsDialog::slotTimerGetVerCode);
        }
    }
    m_mainWindow = parent;
    if (m_collectLogDialog == nullptr) {
        m_collectLogDialog = new (std::nothrow) CollectLogDialog(this);
        if (m_collectLogDialog != nullptr) {
            m_collectLogDialog->setMainWindow(parent);
        }
    }
    initInputRules();
    m_controller = device::vyra::ShareServiceController::GetInstance();
    // The parent is known only as a QWidget, so its meta-object is asked first. Without a parent
    // that has these signals the dialog still opens, but no outcome reaches it.
    if (parent != nullptr && parent->metaObject()->indexOfSignal("signalVerifyCodeResult(ShareVerifyCodeResult)") >= 0) {
        connect(parent, SIGNAL(signalVerifyCodeResult(ShareVerifyCodeResult)), this,
                SLOT(handleVerifyCodeResult(ShareVerifyCodeResult)));
    }
    if (parent != nullptr && parent->metaObject()->indexOfSignal("signalUploadLogResult(int)") >= 0) {
        connect(parent, SIGNAL(signalUploadLogResult(int)), this, SLOT(handleUploadLogResult(int32_t)));
    }
}

UploadingLogsDialog::~UploadingLogsDialog() = default;

void UploadingLogsDialog::initInputRules()
{
    // Indexed by the entry of the prefix box: entry 0 allows 11 digits, entry 1 allows 7.
    m_phoneMaxLengths = {11, 7};
    lineEditPhone->setMaxLength(m_phoneMaxLengths.value(comboboxPreFixPhone->currentIndex(), m_phoneMaxLengths.first()));
    textEditDescriptionData->setPlaceholderText(tr("Describe the problem you are encountering"));
    lineEditPhone->setPlaceholderText(tr("Enter your mobile number"));
    // The validator matches the whole text, so a single non-digit is enough to refuse an edit.
    const QRegExp digits(QStringLiteral("[0-9]+$"), Qt::CaseSensitive);
    lineEditPhone->setValidator(new QRegExpValidator(digits, lineEditPhone));
    lineEditVerCode->setValidator(new QRegExpValidator(digits, lineEditVerCode));
    lineEditPhone->setAttribute(Qt::WA_InputMethodEnabled, false);
    lineEditVerCode->setAttribute(Qt::WA_InputMethodEnabled, false);
}

// ---- Input rules and button states ----

QString UploadingLogsDialog::buttonStyleSheet(QPushButton *button, int state)
{
    // Works on the button's current sheet and adds only the parts it lacks, so repeated calls
    // merely swap the colour. An empty sheet with state 0 becomes "QPushButton {
    // background-color:#0D94FF; }" plus the pressed rule; any other state gives #CCCCCC.
    QString sheet = button->styleSheet();
    if (!sheet.contains(QLatin1String("background-color"))) {
        sheet += QStringLiteral("background-color:#CCCCCC;");
    }
    if (!sheet.contains(QLatin1String("QPushButton {"))) {
        sheet = QStringLiteral("QPushButton { ") + sheet + QStringLiteral(" }");
    }
    // The replacement is case-sensitive and hits every occurrence, so both colours must be written
    // in upper case wherever the sheet is set.
    if (state != 0) {
        sheet.replace(QLatin1String("#0D94FF"), QLatin1String("#CCCCCC"));
    } else {
        sheet.replace(QLatin1String("#CCCCCC"), QLatin1String("#0D94FF"));
    }
    if (!sheet.contains(QLatin1String("QPushButton:pressed"))) {
        // At a rate of 1.5 the padding is 3 pixels. It is worked out only when the rule is absent;
        // a sheet that has the rule keeps its padding.
        const int pad = static_cast<int>(2.0 * m_appliedRate);
        sheet += QStringLiteral("QPushButton:pressed { padding-top:%1px; padding-left:%2px; }").arg(pad).arg(pad);
    }
    return sheet;
}

void UploadingLogsDialog::setVerCodeButtonState(int state)
{
    // State 0 is ready, 1 is off for lack of a number, and 2 is the running countdown. State 2
    // leaves the text to slotTimerGetVerCode() and locks the phone field, so no edit of the number
    // can switch the button back on before the countdown ends.
    pushbuttonGetVerCode->setEnabled(state == 0);
    if (state != 2) {
        pushbuttonGetVerCode->setText(tr("Get Verification Code"));
        lineEditPhone->setEnabled(true);
    } else {
        lineEditPhone->setEnabled(false);
    }
    pushbuttonGetVerCode->setStyleSheet(buttonStyleSheet(pushbuttonGetVerCode, state));
    // Unpolishing and polishing again makes the style evaluate the new sheet at once.
    pushbuttonGetVerCode->style()->unpolish(pushbuttonGetVerCode);
    pushbuttonGetVerCode->style()->polish(pushbuttonGetVerCode);
    // Remembered so that resizeWindow() can apply the same state again.
    m_verCodeButtonState = state;
}

void UploadingLogsDialog::setUploadButtonState(int state)
{
    pushButtonUploadingLogs->setEnabled(state == 0);
    pushButtonUploadingLogs->setStyleSheet(buttonStyleSheet(pushButtonUploadingLogs, state));
    pushButtonUploadingLogs->style()->unpolish(pushButtonUploadingLogs);
    pushButtonUploadingLogs->style()->polish(pushButtonUploadingLogs);
    m_uploadButtonState = state;
}

void UploadingLogsDialog::on_lineEditPhone_textEdited(const QString &text)
{
    // textEdited comes only from the user's typing, not from clear() or setText(). Code that
    // changes the field itself has to set the button state too, as initInputAcc() does.
    if (!text.isEmpty()) {
        setVerCodeButtonState(0);
    } else {
        lineEditPhone->clear();
        setVerCodeButtonState(1);
    }
}

void UploadingLogsDialog::on_lineEditVerCode_textEdited(const QString &text)
{
    if (!text.isEmpty()) {
        setUploadButtonState(0);
    } else {
        lineEditVerCode->clear();
        setUploadButtonState(1);
    }
}

void UploadingLogsDialog::on_comboboxPreFixPhone_currentIndexChanged(int index)
{
    qInfo() << "on_comboboxPreFixPhone_currentIndexChanged" << index;
    // The prefix box is editable, so entries beyond the table take the last length.
    const int current = comboboxPreFixPhone->currentIndex();
    // Index 0 gives 11 and index 1 gives 7; index 4, or -1 for no entry, also gives 7.
    const int length = current >= 0 && current < m_phoneMaxLengths.size() ? m_phoneMaxLengths.at(current)
                                                                          : m_phoneMaxLengths.last();
    // Lowering the limit also cuts a number already typed down to the new length.
    lineEditPhone->setMaxLength(length);
}

void UploadingLogsDialog::on_textEditDescriptionData_textChanged()
{
    QString text = textEditDescriptionData->toPlainText();
    if (text.size() > kDescriptionMax) {
        text.truncate(kDescriptionMax);
        textEditDescriptionData->setPlainText(text); // comes back here once, within the bound
        // setPlainText() puts the cursor at the start, so without this step the user's next
        // character would land in front of the text.
        textEditDescriptionData->moveCursor(QTextCursor::End);
    }
    labelDataSize->setText(QStringLiteral("%1/%2").arg(text.size()).arg(kDescriptionMax));
    labelDataSize->repaint();
}

void UploadingLogsDialog::slotTimerGetVerCode()
{
    // One step of the countdown. From 60, the first call shows 59 and the sixtieth reaches 0,
    // which stops the timer, restores 60 for the next round and makes the button ready again.
    --m_countdown;
    setVerCodeButtonState(2);
    pushbuttonGetVerCode->setText(tr("Send Again in %1 s").arg(m_countdown));
    lineEditVerCode->setPlaceholderText(tr("Verification code sent successfully"));
    if (m_countdown <= 0) {
        if (m_verCodeTimer != nullptr) {
            m_verCodeTimer->stop();
        }
        m_countdown = 60;
        setVerCodeButtonState(0);
        lineEditVerCode->setPlaceholderText(QString());
    }
}

void UploadingLogsDialog::initInputAcc()
{
    textEditDescriptionData->clear();
    on_textEditDescriptionData_textChanged();
    lineEditPhone->clear();
    // Clearing the line edits from code does not emit textEdited, so both button states are set
    // explicitly here and below.
    setUploadButtonState(1);
    lineEditVerCode->clear();
    setVerCodeButtonState(1);
    labelPhoneErrorTips->hide();
    // When this changes the entry, the index slot runs and brings back the 11-digit limit.
    comboboxPreFixPhone->setCurrentIndex(0);
    comboBoxIssueType->setCurrentIndex(0);
    textEditDescriptionData->clear();
}

// ---- Opening, privacy, links ----

bool UploadingLogsDialog::readPrivacy(bool needConsent)
{
    // Returns whether the caller may go on. With needConsent that means consent given earlier or
    // accepted now; without it the statement is only shown and the answer is true straight away. A
    // request made while the statement is already open gets false.
    if (m_privacyDialog == nullptr) {
        m_privacyDialog = new (std::nothrow) privacyStatementdialog(this);
        if (m_privacyDialog == nullptr) {
            return false;
        }
    }
    if (m_privacyDialog->isVisible()) {
        qInfo() << " Create privacyStatementdialog  Filed";
        return false;
    }
    if (needConsent && m_privacyDialog->isAgreed()) {
        return true;
    }
    m_privacyDialog->showPrivacyStatement();
    m_privacyDialog->setChooseVisible(needConsent);
    // Qt applies a changed window modality only when the window is shown anew, so it must be
    // hidden before setWindowModality() and show().
    m_privacyDialog->hide();
    QVDialog *reference = qobject_cast<QVDialog *>(m_mainWindow);
    const QPoint centre = (reference != nullptr ? reference : this)->getDesktopCenter();
    m_privacyDialog->move(centre - m_privacyDialog->getWindowCenter());
    m_privacyDialog->resizeWindow();
    m_privacyDialog->setWindowModality(Qt::ApplicationModal);
    m_privacyDialog->show();
    // The centre is read again here because resizeWindow() and show() can change the size it
    // depends on.
    m_privacyDialog->move(centre - m_privacyDialog->getWindowCenter());
    m_privacyDialog->activateWindow();
    if (needConsent) {
        // exec() blocks in a nested event loop until the user decides; closing the window counts
        // as a refusal.
        return m_privacyDialog->exec() == QDialog::Accepted;
    }
    return true;
}

void UploadingLogsDialog::openPrivy()
{
    (void)readPrivacy(false);
}

void UploadingLogsDialog::openCusService()
{
    // Called by name, since the main window's class is not known here; a window without this slot
    // makes the link do nothing.
    if (m_mainWindow != nullptr && m_mainWindow->metaObject()->indexOfMethod("slotCustomService()") >= 0) {
        QMetaObject::invokeMethod(m_mainWindow, "slotCustomService");
    }
}

void UploadingLogsDialog::showDialog()
{
    Config *config = Config::getInstance();
    if (config != nullptr && !config->isSupportTranslucent()) {
        FixHeightToContent(*this, *widgetWindow, *gridLayoutMain);
    }
    show();
    adjustSize();
}

void UploadingLogsDialog::verifyingNetwork()
{
    // Sends the request with an empty number and both flags false, unlike getVerificationCode().
    // The return value is only logged, so the dialog opens even when there is no controller; the
    // answer itself comes through handleVerifyCodeResult().
    const int ret = m_controller != nullptr ? m_controller->ApplyArdenhallVerifyCode(std::string(), false, false) : 1;
    qInfo() << "verifyingNetwork ApplyArdenhallVerifyCode ret" << ret;
    showDialog();
}

void UploadingLogsDialog::resizeWindow()
{
    QVDialog::resizeWindow();
    // Applied after the base class has resized, from the remembered states, so colour and enabled
    // state survive a resize.
    setUploadButtonState(m_uploadButtonState);
    setVerCodeButtonState(m_verCodeButtonState);
}

void UploadingLogsDialog::on_pushButtonExit_clicked()
{
    if (m_collectLogDialog != nullptr) {
        m_collectLogDialog->hide();
    }
    if (m_verCodeTimer != nullptr && m_verCodeTimer->isActive()) {
        m_verCodeTimer->stop();
    }
    // The next countdown has to start from the full 60, wherever this one was stopped.
    m_countdown = 60;
    close();
}

// ---- Verification code ----

void UploadingLogsDialog::on_pushbuttonGetVerCode_clicked()
{
    // Clicks within the guard time, 3000 ms by default, are dropped, so a double click sends one
    // request. The timer has this dialog as its context and therefore does not fire into a
    // destroyed one.
    if (m_verCodeClickGuard) {
        qInfo() << "isFastClickGetVerCode!";
        return;
    }
    m_verCodeClickGuard = true;
    QTimer::singleShot(g_clickGuardMs.load(), this, [this] { m_verCodeClickGuard = false; });
    getVerificationCode();
}

void UploadingLogsDialog::getVerificationCode()
{
    // Kept for putLogToManager(), which sends this number with the code; it is not read from the
    // field again at upload time.
    m_phoneNumber = lineEditPhone->text();
    if (m_phoneNumber.size() != 11) {
        labelPhoneErrorTips->show();
        return;
    }
    labelPhoneErrorTips->hide();
    // The platform's certificate is trusted only when the user trusted the one the probe reported.
    const int ret = m_controller != nullptr
                        ? m_controller->ApplyArdenhallVerifyCode(m_phoneNumber.toUtf8().toStdString(), m_trustPlatformCert, true)
                        : 1;
    // A non-zero value means the request did not start, so no result signal is awaited and the tip
    // appears now. A missing controller counts as 1.
    if (ret != 0) {
        showTip(LOG_TIPS_CODE_OBTAIN_FAILED);
    }
}

void UploadingLogsDialog::handleVerifyCodeResult(ShareVerifyCodeResult result)
{
    const device::vyra::ExpiredCertInfo &c = result.expiredCertInfo;
    qInfo() << "handleVerifyCodeResult errCode" << result.errCode << QString::fromStdString(c.user)
            << QString::fromStdString(c.issuer) << QString::fromStdString(c.notBefore)
            << QString::fromStdString(c.notAfter) << c.isOverDue;
    switch (result.errCode) {
    case 0:
        break;
    case 1:
        showTip(LOG_TIPS_NETWORK_FAILED);
        break;
    case 2:
        // Called once directly so that the button locks and shows the remaining seconds at once
        // instead of one timer step later.
        slotTimerGetVerCode();
        if (m_verCodeTimer != nullptr) {
            m_verCodeTimer->start(g_countdownStepMs.load());
        }
        break;
    case 4:
        showTip(LOG_TIPS_CODE_TOO_FREQUENT);
        break;
    case 5:
    // Both codes are certificate problems: the certificate dialog takes over and this one closes.
    // The main window can bring it back through the signal connected in
    // handleCheckCertInfoAndDialog().
    case 6:
        handleCheckCertInfoAndDialog(result);
        close();
        qInfo() << "UploadingLogsDialog close!";
        break;
    default:
        showTip(LOG_TIPS_CODE_OBTAIN_FAILED);
        break;
    }
}

void UploadingLogsDialog::handleCheckCertInfoAndDialog(ShareVerifyCodeResult result)
{
    device::vyra::CertInfo record{};
    record.subject = result.expiredCertInfo.user;
    record.issuer = result.expiredCertInfo.issuer;
    const QDate begin = QDate::fromString(QString::fromStdString(result.expiredCertInfo.notBefore), QStringLiteral("yyyy/MM/dd"));
    const QDate end = QDate::fromString(QString::fromStdString(result.expiredCertInfo.notAfter), QStringLiteral("yyyy/MM/dd"));
    // A date that does not parse as yyyy/MM/dd leaves its part of the record as initialised.
    if (begin.isValid()) {
        record.startTime.year = begin.year();
        record.startTime.month = begin.month();
        record.startTime.day = begin.day();
    }
    if (end.isValid()) {
        record.endTime.year = end.year();
        record.endTime.month = end.month();
        record.endTime.day = end.day();
    }
    // Each problem gets a fresh dialog; deleting the old one also drops its connections, so the
    // signals below are never connected twice to the same dialog.
    delete m_certDialog;
    m_certDialog = new (std::nothrow) CertUpdateDialog(this);
    if (m_certDialog == nullptr) {
        return;
    }
    // A new certificate problem: any earlier trust does not cover it.
    m_trustPlatformCert = false;
    // The click only sets the flag. It takes effect with the next code request, which passes it to
    // the controller.
    connect(m_certDialog->pushButtonTrust, &QPushButton::clicked, this, [this] { m_trustPlatformCert = true; });
    // The main window is the go-between: it reports the result of a certificate upload to the
    // dialog, and is asked by the dialog to show the log upload again. Each link is made only if
    // the window has the member.
    if (m_mainWindow != nullptr) {
        if (m_mainWindow->metaObject()->indexOfSignal("signalUploadCertfileResult(int)") >= 0) {
            connect(m_mainWindow, SIGNAL(signalUploadCertfileResult(int)), m_certDialog, SLOT(slotUploadCertfileResult(int)));
        }
        if (m_mainWindow->metaObject()->indexOfMethod("slotShowUploadLogAfterCertCheck()") >= 0) {
            connect(m_certDialog, SIGNAL(signalShowUploadLogDialog()), m_mainWindow, SLOT(slotShowUploadLogAfterCertCheck()));
        }
    }
    m_certDialog->setOpenMode(1);
    m_certDialog->SetCertInfo(&record);
    m_certDialog->GetisOverdueLog(&record);
    const QPoint centre = getDesktopCenter();
    m_certDialog->move(centre - m_certDialog->getWindowCenter());
    m_certDialog->resizeWindow();
    m_certDialog->setWindowModality(Qt::ApplicationModal);
    m_certDialog->show();
    m_certDialog->move(centre - m_certDialog->getWindowCenter());
    m_certDialog->showDialog();
}

// ---- Tips ----

bool UploadingLogsDialog::switchingThePage(LOG_TIPS tip)
{
    // Returns false only when the user accepted an outcome tip, which showTip() takes as the sign
    // to close this dialog. A missing tips dialog, a non-blocking tip and a rejected one all give
    // true.
    if (m_collectLogDialog == nullptr) {
        qWarning() << "no collect-logs dialog, tip not shown" << static_cast<int>(tip);
        return true;
    }
    m_collectLogDialog->setLogTips(tip);
    m_collectLogDialog->move(CentreOver(this, m_collectLogDialog.data()));
    m_collectLogDialog->resizeWindow();
    m_collectLogDialog->setWindowModality(Qt::ApplicationModal);
    m_collectLogDialog->show();
    m_collectLogDialog->move(CentreOver(this, m_collectLogDialog.data()));
    // Outcome tips block in exec() until answered. The collecting tips must not block, since the
    // caller goes on to pack or upload behind them; while this dialog is hidden, outcome tips do
    // not block either.
    if (isVisible() && tip != LOG_TIPS_COLLECTING && tip != LOG_TIPS_COLLECTING_FOR_UPLOAD) {
        return m_collectLogDialog->exec() != QDialog::Accepted;
    }
    m_collectLogDialog->showDialog();
    m_collectLogDialog->activateWindow();
    return true;
}

void UploadingLogsDialog::showTip(LOG_TIPS tip)
{
    // The tip may run a nested event loop in which this dialog is deleted, so close() is called
    // only if the pointer still holds.
    QPointer<UploadingLogsDialog> self(this);
    if (!switchingThePage(tip) && !self.isNull()) {
        close();
        qInfo() << "UploadingLogsDialog close!";
    }
}

// ---- Upload ----

void UploadingLogsDialog::clearPutFiles()
{
    // Removes the whole user archive folder, including archives the user collected earlier, as
    // well as the upload folder. A failure is logged for the first and ignored for the second.
    QDir archives(logs::ArchiveFolder());
    if (archives.exists() && !archives.removeRecursively()) {
        qInfo() << "  removeRecursively filed";
    }
    QDir(logs::UploadFolder()).removeRecursively();
}

bool UploadingLogsDialog::waitForPackage(const std::function<void()> &start)
{
    // Runs start() and waits for finishPackage(). True means the signal came and both dialogs
    // still exist; rejection or deletion of a dialog, or the timeout, gives false. The tips dialog
    // must not be null on entry, which the upload click checks.
    QPointer<UploadingLogsDialog> self(this);
    QPointer<CollectLogDialog> tips = m_collectLogDialog;
    QEventLoop loop;
    bool finished = false;
    // Connected before start(), because the signal may come while start() is still running. The
    // flag records that case, as quit() on a loop not yet running would not end a later exec().
    // With the local loop as context, the connections end when this method returns.
    connect(tips.data(), &CollectLogDialog::finishPackage, &loop, [&] {
        finished = true;
        loop.quit();
    });
    connect(tips.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
    connect(tips.data(), &QDialog::rejected, &loop, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer::singleShot(g_packageWaitMs.load(), &loop, &QEventLoop::quit);
    start();
    // If the tips dialog was closed during start(), its rejected signal has already passed and
    // nothing would end the loop, so it is entered only while that dialog is visible.
    if (!finished && !self.isNull() && !tips.isNull() && tips->isVisible()) {
        loop.exec();
    }
    if (!finished && !self.isNull()) {
        qWarning() << "log packaging did not finish, upload stopped";
    }
    return finished && !self.isNull() && !tips.isNull();
}

bool UploadingLogsDialog::packageLogs()
{
    // The old archives go first, so that this round's archive does not lie beside earlier ones.
    clearPutFiles();
    return waitForPackage([this] {
        switchingThePage(LOG_TIPS_COLLECTING_FOR_UPLOAD);
        m_collectLogDialog->collectingLogsFun(0);
    });
}

void UploadingLogsDialog::writeProblem()
{
    const QString path = logs::ArchiveFolder() + QStringLiteral("/problem.txt");
    QFile::remove(path);
    QDir().mkpath(logs::ArchiveFolder());
    // NewOnly makes open() fail if the file exists, hence the removal above. On failure only a
    // warning is logged and the upload continues without the problem text.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        qWarning() << "problem file not written:" << file.errorString();
        return;
    }
    QByteArray text = QStringLiteral("问题类型").toUtf8() + ":\n";
    // The entry's index goes before its text: entry 2 named "Video" gives "2.Video".
    text += QByteArray::number(comboBoxIssueType->currentIndex()) + "." + comboBoxIssueType->currentText().toUtf8() + "\n";
    text += QStringLiteral("问题描述").toUtf8() + ":\n";
    text += textEditDescriptionData->toPlainText().toUtf8();
    file.write(text);
}

bool UploadingLogsDialog::packageSecondLogs()
{
    // Milliseconds keep the names of quick repeats apart, and underscores separate the time
    // because Windows allows no colon in file names.
    m_uploadZipName = QStringLiteral("CorvalinkLog_") +
                      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH_mm_ss_zzz"));
    // UploadFolder() already ends in "/", so no separator is added. The path is a member because
    // putLogToManager() needs it after packing.
    m_uploadZipPath = logs::UploadFolder() + m_uploadZipName + QStringLiteral(".zip");
    return waitForPackage([this] {
        // The target path has to be set before collectingLogsFun(1) starts the upload archive.
        m_collectLogDialog->setUploadZipPath(m_uploadZipPath);
        switchingThePage(LOG_TIPS_COLLECTING_FOR_UPLOAD);
        m_collectLogDialog->collectingLogsFun(1);
    });
}

void UploadingLogsDialog::putLogToManager()
{
    if (m_collectLogDialog != nullptr) {
        switchingThePage(LOG_TIPS_COLLECTING_FOR_UPLOAD);
    }
    // The code is read from its field only now, after packing, while the number is the one stored
    // at the code request. Zero means the upload started, and handleUploadLogResult() gets its
    // outcome.
    const int ret = m_controller != nullptr
                        ? m_controller->StartArdenhallUploadLog(m_phoneNumber.toUtf8().toStdString(),
                                                                lineEditVerCode->text().toUtf8().toStdString(),
                                                                m_uploadZipPath.toUtf8().toStdString())
                        : 1;
    qInfo() << "StartArdenhallUploadLog ret" << ret;
    if (ret != 0) {
        showTip(LOG_TIPS_UPLOAD_FAILED);
    }
}

void UploadingLogsDialog::on_pushButtonUploadingLogs_clicked()
{
    // The nested loops of the packing rounds keep delivering clicks, so this flag stops a second
    // upload from starting inside the first.
    if (m_packaging) {
        qInfo() << "upload ignored: the logs are still being packed";
        return;
    }
    if (m_collectLogDialog == nullptr) {
        qWarning() << "no collect-logs dialog, upload stopped";
        return;
    }
    QPointer<UploadingLogsDialog> self(this);
    m_packaging = true;
    switchingThePage(LOG_TIPS_COLLECTING_FOR_UPLOAD);
    bool ok = packageLogs();
    // waitForPackage() returns false when this dialog is gone, so the problem text is written and
    // the second round started only on a live object.
    if (ok) {
        writeProblem();
        ok = packageSecondLogs();
    }
    // Must come before the flag is reset, as a deleted dialog has no member left to write.
    if (self.isNull()) {
        return;
    }
    // The flag covers packing only and is cleared before the upload request.
    m_packaging = false;
    if (ok) {
        putLogToManager();
    }
}

void UploadingLogsDialog::handleUploadLogResult(int32_t code)
{
    qInfo() << "handleUploadLogResult" << code;
    // Code 1 and any value without a case of its own keep this general failure tip.
    LOG_TIPS tip = LOG_TIPS_UPLOAD_FAILED;
    switch (code) {
    case 0:
        tip = LOG_TIPS_UPLOAD_SUCCESS;
        break;
    case 2:
        tip = LOG_TIPS_CODE_INCORRECT;
        break;
    case 3:
        tip = LOG_TIPS_CODE_EXPIRED;
        break;
    case 4:
        tip = LOG_TIPS_CODE_TOO_MANY_ERRORS;
        break;
    default:
        break;
    }
    QPointer<UploadingLogsDialog> self(this);
    (void)switchingThePage(tip);
    if (self.isNull()) {
        return;
    }
    if (m_verCodeTimer != nullptr && m_verCodeTimer->isActive()) {
        m_countdown = 60;
        m_verCodeTimer->stop();
    }
    // The archives are deleted only now because the upload reads them until its result is in.
    // After a failure the inputs stay for another try, and the files stay until the next
    // packageLogs() clears them.
    if (code == 0) {
        qInfo() << "handleUploadLogResult upload success";
        clearPutFiles();
        initInputAcc();
        close();
    }
}
