/*
 * Shows the user a certificate that was refused for a connection and turns the answer into a trust
 * record, a certificate update or a cancel. SetCertInfo() has to run first, because it keeps the
 * copy that the buttons use later; GetisOverdue() or GetisOverdueLog() then picks the texts and
 * buttons. Trusting appends the fingerprint to a file that CheckCertInfoExists() searches on a
 * later connection. m_openMode decides what a button leads to: 0 reconnects or updates, 1 asks for
 * the upload log dialog. The main window is reached by slot names at run time, so renaming its
 * slots breaks these calls without a compile error.
 */
#include "CertUpdateDialog.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPixmap>
#include <QPointer>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "ClientPaths.h"
#include "CommenMethod.h"
#include "Config.h"
#include "ContentFit.h"
#include "ReConfirmation.h"
#include "TrustFile.h"
#include "corvalink_sdk_interfaces.h"

namespace {

// Guards the two values below, which a test may set while another thread reads them.
std::mutex g_seamLock;
QString g_trustFile;  // tests only
QDateTime g_now;      // tests only

QDateTime Now()
{
    std::lock_guard<std::mutex> lock(g_seamLock);
    // An invalid date stands for the real clock, so setNowForTest(QDateTime()) ends the override.
    return g_now.isValid() ? g_now : QDateTime::currentDateTime();
}

// Takes the signature with its argument types, such as "slotReconnect(bool)", in Qt's normalized
// form. A null object answers false, so callers may pass a missing parent.
bool HasMethod(const QObject *o, const char *signature)
{
    return o != nullptr && o->metaObject()->indexOfMethod(signature) >= 0;
}

} // namespace

void CertUpdateDialog::setTrustFileForTest(const QString &path)
{
    std::lock_guard<std::mutex> lock(g_seamLock);
    // An empty path brings back the default location.
    g_trustFile = path;
}

void CertUpdateDialog::setNowForTest(const QDateTime &now)
{
    std::lock_guard<std::mutex> lock(g_seamLock);
    g_now = now;
}

QString CertUpdateDialog::trustFilePath()
{
    {
        // The lock covers just the look at the override and is released before the client paths
        // are asked for.
        std::lock_guard<std::mutex> lock(g_seamLock);
        if (!g_trustFile.isEmpty()) {
            return g_trustFile;
        }
    }
    // The name is joined without a separator, so userDir has to end in one.
    return vyra::client::ClientPathsGet().userDir + QStringLiteral("Cert.txt");
}

CertUpdateDialog::CertUpdateDialog(QWidget *parent) : QVDialog(parent)
{
    setupUi(this);
    initWindows(widgetWindow, gridLayoutMain);
    saveChildrenInfo();
    labelCertLogo->setPixmap(QPixmap(QStringLiteral(":/image/images/124.png")));
    Config *config = Config::getInstance();
    // Without translucent windows rounded corners cannot show what is behind them, so the dialog
    // becomes square with a one-pixel margin around its content.
    if (config != nullptr && !config->isSupportTranslucent()) {
        setStyleSheet(QStringLiteral("QWidget{border-radius: 0px;}"));
        gridLayoutMain->setContentsMargins(1, 1, 1, 1);
        gridLayoutMain->removeItem(verticalSpacer);
        // removeItem() takes the spacer out of the layout but does not delete it, so the dialog
        // has to. Clearing the pointer keeps later code from using the freed spacer.
        delete verticalSpacer;
        verticalSpacer = nullptr;
    }
}

CertUpdateDialog::~CertUpdateDialog() = default;

// Returns the parent, or the grandparent when that one has slotReconnect(bool) and the parent does
// not. If neither has it the parent is returned all the same, and without a parent the result is
// null.
QWidget *CertUpdateDialog::mainWindow() const
{
    QWidget *p = parentWidget();
    if (p != nullptr && !HasMethod(p, "slotReconnect(bool)") && HasMethod(p->parentWidget(), "slotReconnect(bool)")) {
        return p->parentWidget();
    }
    return p;
}

void CertUpdateDialog::clearTypedCode()
{
    QWidget *main = mainWindow();
    // Asking first avoids a call on a null window and Qt's run-time warning when the window has no
    // such slot.
    if (HasMethod(main, "on_pushButtonClear_clicked()")) {
        QMetaObject::invokeMethod(main, "on_pushButtonClear_clicked");
    }
}

void CertUpdateDialog::SetCertInfo(device::vyra::CertInfo *info)
{
    if (info == nullptr) {
        qInfo() << "INFO is NULL ";
        return;
    }
    labelUser->setText(QString::fromStdString(info->subject));
    labelIssued->setText(QString::fromStdString(info->issuer));
    // Pads to two digits, so month 3 reads "03".
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    // Each arg() call fills the lowest-numbered places still open: "From" takes %1, the year %2,
    // then month, day and "to" take %3 to %5. In English a result reads "From 2024/03/05 to
    // 2025/03/05".
    labelValidity->setText(QStringLiteral("%1 %2/%3/%4 %5 %6/%7/%8")
                               .arg(tr("From"))
                               .arg(info->startTime.year, 4, 10, QLatin1Char('0'))
                               .arg(two(info->startTime.month), two(info->startTime.day), tr("to"))
                               .arg(info->endTime.year, 4, 10, QLatin1Char('0'))
                               .arg(two(info->endTime.month), two(info->endTime.day)));
    // Kept as a copy, so the buttons do not depend on the caller's object still being there when
    // the user clicks.
    m_certInfo = *info;
    qInfo() << " SetCertInfo " << " issuerName " << QString::fromStdString(info->issuer);
}

// Offers one button: Trust when the date is outside the range, otherwise OK with the given text.
// The text is set after setChoice(), which would overwrite it with "Update" in mode 0.
void CertUpdateDialog::showChoice(bool outside, const QString &okText)
{
    setChoice(outside, !outside);
    if (!outside) {
        pushButtonOK->setText(okText);
    }
}

// Shows the buttons independently of each other, so both can be offered together. In mode 0 a
// visible OK button is relabelled "Update"; in other modes it keeps the text it had.
void CertUpdateDialog::setChoice(bool trust, bool update)
{
    pushButtonTrust->setVisible(trust);
    pushButtonOK->setVisible(update);
    if (update && m_openMode == 0) {
        pushButtonOK->setText(tr("Update"));
    }
    labelCertTips->setAlignment(Qt::AlignCenter);
    labelTips1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

device::vyra::CertReason CertUpdateDialog::reasonOf(const device::vyra::CertInfo &cert)
{
    using device::vyra::CertReason;
    if (cert.reason != CertReason::Unknown) {
        return cert.reason;
    }
    // No reason from the TLS library: the dates tell expired from not yet valid; a certificate
    // within them was refused for its authority.
    const qint64 now = Now().toSecsSinceEpoch();
    // Both ends count as inside. With a start of 1000 and an end of 2000, 999 is not yet valid,
    // 2000 is still within the dates and so untrusted, and 2001 is expired.
    if (now < cert.startTime.time) {
        return CertReason::NotYetValid;
    }
    if (now > cert.endTime.time) {
        return CertReason::Expired;
    }
    return CertReason::Untrusted;
}

// The result tells whether the dialog was filled, not whether the certificate ran out: it is false
// for a null certificate and true for the rest, whatever the dates say.
bool CertUpdateDialog::GetisOverdue(device::vyra::CertInfo *cert)
{
    using device::vyra::CertReason;
    if (cert == nullptr) {
        qInfo() << "cert is null";
        return false;
    }
    const qint64 now = Now().toSecsSinceEpoch();
    qInfo() << "currentTimestamp" << now << " startDateTimestamp " << cert->startTime.time << " endDateTimestamp "
            << cert->endTime.time;
    // Used for the log alone. The texts follow reasonOf(), which puts a reason from the TLS
    // library before the dates, so a certificate inside its dates can still be shown as expired.
    const bool inside = cert->startTime.time <= now && now <= cert->endTime.time;
    qInfo() << (inside ? "Current date is within the range" : "Current date is not within the range");
    const auto day = [](const device::vyra::DateTime &d) {
        return QStringLiteral("%1-%2-%3")
            .arg(d.year, 4, 10, QLatin1Char('0'))
            .arg(d.month, 2, 10, QLatin1Char('0'))
            .arg(d.day, 2, 10, QLatin1Char('0'));
    };
    m_reason = reasonOf(*cert);
    qInfo() << "certificate refused, reason" << static_cast<int>(m_reason);
    switch (m_reason) {
    case CertReason::Expired:
        labelCertTips->setText(tr("The endpoint's certificate has expired."));
        labelTips1->setText(tr("It was valid until %1. Trust it anyway?").arg(day(cert->endTime)));
        // Update is not offered here; of the four outcomes just the default one, an unknown
        // authority, shows both buttons.
        setChoice(true, false);
        break;
    case CertReason::NotYetValid:
        labelCertTips->setText(tr("The endpoint's certificate is not valid yet."));
        labelTips1->setText(
            tr("It becomes valid on %1. Check this computer's date, or trust it anyway.").arg(day(cert->startTime)));
        setChoice(true, false);
        break;
    case CertReason::NameMismatch:
        labelCertTips->setText(tr("The endpoint's certificate was issued for another name."));
        labelTips1->setText(tr("It does not name the address this computer connected to. Trust it anyway?"));
        setChoice(true, false);
        break;
    // Takes Untrusted and also the reasons without a case of their own, so a newly added reason
    // gets this text until it has one.
    default:
        labelCertTips->setText(tr("The endpoint's certificate is not trusted."));
        labelTips1->setText(tr("It was issued by an authority this computer does not know. Update the certificates "
                               "from the endpoint, or trust this certificate."));
        setChoice(true, true);
        break;
    }
    return true;
}

// Unlike GetisOverdue() this builds its limits from the calendar fields at local midnight and
// ignores the stored reason and timestamps. With an end date of 2025-03-05, the last moment inside
// is the end of 4 March.
bool CertUpdateDialog::GetisOverdueLog(device::vyra::CertInfo *cert)
{
    if (cert == nullptr) {
        return false;
    }
    const QDateTime now = Now();
    const QDateTime start(QDate(cert->startTime.year, cert->startTime.month, cert->startTime.day), QTime(0, 0),
                          Qt::LocalTime);
    const QDateTime end(QDate(cert->endTime.year, cert->endTime.month, cert->endTime.day), QTime(0, 0), Qt::LocalTime);
    // The end day counts as outside from its first second on.
    const bool inside = now.isValid() && start.isValid() && end.isValid() && start <= now && now < end;
    if (!inside) {
        qInfo() << "Current date is not within the range";
        labelCertTips->setText(tr("Certificate Trust Authorization"));
        labelTips1->setText(tr("The initial certificate for this operation has expired. You can update the certificate "
                               "to the latest version by downloading it from the server. Trust this operation anyway?"));
        // The empty text is not shown, because the outside case hides the OK button.
        showChoice(true, QString());
    } else {
        qInfo() << "Current date is within the range";
        labelCertTips->setText(
            tr("The security certificate of the connected server has expired. Are you sure you want to continue?"));
        labelTips1->setText(tr("Failed to verify the security certificate of the Corvalink client. After uploading "
                               "the logs, your certificate will be automatically updated for you."));
        showChoice(false, tr("Upload Logs"));
    }
    return true;
}

bool CertUpdateDialog::CheckCertInfoExists(device::vyra::CertInfo *cert)
{
    if (cert == nullptr) {
        qInfo() << "cert is null";
        return false;
    }
    const QString fingerprint = QString::fromStdString(cert->fingerprint);
    if (!cert::IsFingerprint(fingerprint)) {
        // Names alone never vouch for a certificate: the user is asked.
        qInfo() << "certificate without fingerprint, not trusted";
        return false;
    }
    QFile file(trustFilePath());
    // A missing file is the normal state before the first trust; it answers false, like a
    // certificate that is not listed.
    if (!file.open(QIODevice::ReadOnly)) {
        qInfo() << "open CertInfo Faild";
        return false;
    }
    bool continuation = false; // inside an overlong line
    // Counts the pieces read, not the lines, so an overlong line uses up several of the
    // kTrustLinesMax turns. Records beyond the limit are not found.
    for (int n = 0; n < cert::kTrustLinesMax && !file.atEnd(); ++n) {
        const QByteArray chunk = file.readLine(cert::kTrustLineMax + 2);
        // The last line may lack its newline and is still complete when the file ends there.
        const bool whole = chunk.endsWith('\n') || file.atEnd();
        // The tail of an overlong line is skipped even if it looks like a record of its own;
        // otherwise text inside a long line could pass for a fingerprint.
        if (!continuation && whole && cert::TrustLineFingerprint(chunk) == fingerprint) {
            return true;
        }
        continuation = !whole;
    }
    return false;
}

// Appends one record for the certificate given to SetCertInfo(). False means that the file could
// not be opened or the line was not fully written; in the second case a part of the line may
// remain.
bool CertUpdateDialog::recordTrust()
{
    const QString path = trustFilePath();
    vyra::client::ClientPathsMakeDir(QFileInfo(path).path());
    // O_APPEND adds behind existing records, O_NOFOLLOW makes the open fail when the path itself
    // is a symbolic link, and a new file is readable by its owner alone.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                          0600);
    if (fd < 0) {
        qWarning() << "open Trust file fail：" << strerror(errno);
        return false;
    }
    (void)::fchmod(fd, 0600); // also a file made earlier with a looser mode
    const QByteArray line = cert::TrustLine(QString::fromStdString(m_certInfo.fingerprint),
                                            QString::fromStdString(m_certInfo.subject),
                                            QString::fromStdString(m_certInfo.issuer));
    qint64 done = 0;
    // write() may take less than it was given. If 50 of 120 bytes go out, the next turn writes the
    // remaining 70 from offset 50.
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + done, static_cast<size_t>(line.size() - done));
        // A signal interrupted the call before anything was written, so the same bytes are tried
        // again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as a failure too, since the loop would otherwise repeat without progress.
        // The message is logged before close(), which may change errno.
        if (n <= 0) {
            qWarning() << "write Trust file fail:" << strerror(errno);
            ::close(fd);
            return false;
        }
        done += n;
    }
    ::close(fd);
    return true;
}

void CertUpdateDialog::showDialog()
{
    Config *config = Config::getInstance();
    if (config != nullptr && !config->isSupportTranslucent()) {
        // Done before show(), so the window appears with its final height.
        FixHeightToContent(*this, *widgetWindow, *gridLayoutMain);
    }
    show();
    adjustSize();
}

// Closes the dialog without a word to the controller, unlike Cancel. In mode 0 the typed code is
// cleared in both cases.
void CertUpdateDialog::on_pushButtonExit_clicked()
{
    qInfo() << "on_pushButtonExit_clicked";
    hide();
    if (m_openMode == 0) {
        clearTypedCode();
    }
}

void CertUpdateDialog::on_pushButtonCancel_clicked()
{
    qInfo() << "on_pushButtonCancel_clicked";
    device::vyra::ShareServiceController *controller = device::vyra::ShareServiceController::GetInstance();
    // The dialog closes even when there is no controller to tell.
    if (controller != nullptr) {
        (void)controller->CancelHandleCheckTlsFailed();
    }
    hide();
    if (m_openMode == 0) {
        clearTypedCode();
    }
}

void CertUpdateDialog::on_pushButtonOK_clicked()
{
    qInfo() << " on_pushButtonOK_clicked ";
    QSet<QString> names;
    qint64 total = 0;
    // The walk over the CA files serves the log line alone; names found in several folders count
    // once, but their sizes are all added.
    QDirIterator it(CA_PATH, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        names.insert(it.fileName());
        total += it.fileInfo().size();
    }
    qInfo() << " listPemName.size() =" << names.size() << names.values() << " total size " << total;
    // Closes the dialog before the follow-up starts, so the upload dialog or the download does not
    // run behind it.
    accept();
    if (m_openMode == 1) {
        emit signalShowUploadLogDialog();
        return;
    }
    // downLoadCertFile() uses the controller without a check of its own, so the test for null has
    // to stay here.
    if (m_openMode == 0 && device::vyra::ShareServiceController::GetInstance() != nullptr) {
        downLoadCertFile();
    }
}

void CertUpdateDialog::downLoadCertFile()
{
    qInfo() << "downLoadCertFile ";
    (void)device::vyra::ShareServiceController::GetInstance()->UpdateCertificate();
}

void CertUpdateDialog::on_pushButtonTrust_clicked()
{
    qInfo() << "on_pushButtonTrust_clicked";
    accept();
    if (m_openMode == 1) {
        emit signalShowUploadLogDialog();
        return;
    }
    if (cert::IsFingerprint(QString::fromStdString(m_certInfo.fingerprint))) {
        // If the record cannot be written, the click ends here and no reconnect is asked for,
        // although the dialog is already closed.
        if (!recordTrust()) {
            return;
        }
    } else {
        // The reconnect is accepted once for the certificate shown; nothing is kept for later.
        qInfo() << "certificate without fingerprint, trust not recorded";
    }
    // Passes true because the user accepted the certificate; the reconnect after a certificate
    // update passes false.
    QMetaObject::invokeMethod(mainWindow(), "slotReconnect", Q_ARG(bool, true));
}

void CertUpdateDialog::slotHandleDownLoadCertFile(bool result)
{
    qInfo() << "slotHandleDownLoadCertFile";
    m_downloadResult = result ? 1 : 0;
    --m_downloadCount;
    qInfo() << "downLoadCount --> " << m_downloadCount;
}

void CertUpdateDialog::slotUploadCertfileResult(int result)
{
    qInfo() << "slotUploadCertfileResult:" << result;
    // Looked up anew for each result, since it depends on the parents the dialog has at that
    // moment.
    m_mainWindow = mainWindow();
    // 1 is the value that leads to the failure prompts below; other results reconnect at once.
    if (result != 1) {
        QMetaObject::invokeMethod(m_mainWindow, "slotReconnect", Q_ARG(bool, false));
        return;
    }
    clearTypedCode();
    device::vyra::ShareServiceController *controller = device::vyra::ShareServiceController::GetInstance();
    const bool lanAdvice = controller != nullptr && controller->GetNetworkMode() > 0;
    if (m_openMode == 0) {
        // The device served no certificate bundle: this prompt says so and still offers to
        // trust the certificate shown, or to cancel.
        labelTips1->setText(lanAdvice ? tr("Failed to update the certificate. Switch to the LAN and try again, or "
                                           "trust this certificate.")
                                      : tr("Certificate update failed: the endpoint offers no certificate "
                                           "update. You can still trust this certificate."));
        // Update has just failed, so Trust is left as the one way to go on, besides Cancel.
        setChoice(true, false);
        setWindowModality(Qt::ApplicationModal);
        showDialog();
        // Blocks until the user answers. The button slots do the work, so the result is not
        // needed.
        exec();
        return;
    }
    const TIPSTYPE kind = lanAdvice ? TIPS_CERT_UPDATE_SWITCH_LAN : TIPS_CERT_UPDATE_FAILED;
    // The prompt belongs to a parent that may be destroyed while exec() runs. QPointer then turns
    // null and the delete at the end does nothing, where a plain pointer would be freed twice.
    QPointer<ReConfirmation> prompt = new ReConfirmation(m_mainWindow != nullptr ? m_mainWindow : this, kind);
    // The connection is made by name, so a parent without this signal is left out instead of
    // causing a run-time warning. With it, closing the main window also ends the prompt's exec().
    if (m_mainWindow != nullptr && m_mainWindow->metaObject()->indexOfSignal("signalCloseWndows()") >= 0) {
        connect(m_mainWindow, SIGNAL(signalCloseWndows()), prompt.data(), SLOT(close()));
    }
    // Modal before it is first shown: a window shown without it does not become modal later.
    prompt->setWindowModality(Qt::ApplicationModal);
    // The middle of this dialog on the screen. At position (300, 200) with a window centre of
    // (210, 120) it is (510, 320), and a prompt whose own centre is (200, 100) moves to (310,
    // 220).
    const QPoint centre = pos() + getWindowCenter();
    prompt->move(centre - prompt->getWindowCenter());
    prompt->showDialog();
    prompt->resizeWindow();
    // Showing and resizing may have changed the prompt's size and with it its centre, so it is
    // placed a second time.
    prompt->move(centre - prompt->getWindowCenter());
    prompt->exec();
    delete prompt.data();
}
