/*
 * Runs the log collection window, from the preliminary check to the finished archive.
 * collectingLogsFun() requests a full check, waits for it in a nested event loop and then starts
 * the worker thread, whose finish signal leads to collectingLogsEnd(). The tip set by setLogTips()
 * is state as well as text: it decides whether the end of a run leaves the window alone, closes it
 * or shows the archive path. Events keep arriving during the nested loop and finishPackage() runs
 * foreign slots, so the dialog can be destroyed inside its own methods; a QPointer guards what
 * follows. The thread object is created once and reused for later runs.
 */
#include "CollectLogDialog.h"

#include <QClipboard>
#include <QDateTime>
#include <QDebug>
#include <QGuiApplication>
#include <QTextDocument>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <new>

#include "ColLogThread.h"
#include "Config.h"
#include "ContentFit.h"
#include "LogFolders.h"
#include "corvalink_sdk_interfaces.h"

namespace {

// Longest wait for the full check in milliseconds, shared by all dialogs of the process. It is
// read once when a wait begins, so a change does not affect a wait already under way.
std::atomic<int> g_fullCheckWaitMs{60000};
// How long the end of a collection waits for its thread, which is past its last step by then.
constexpr unsigned long kThreadEndWaitMs = 30000;

} // namespace

void CollectLogDialog::setFullCheckWaitForTest(int ms)
{
    g_fullCheckWaitMs.store(ms);
}

CollectLogDialog::CollectLogDialog(QWidget *parent) : QVDialog(parent)
{
    // Creates the widgets and layouts that the rest of the constructor uses, so it has to stay
    // first.
    setupUi(this);
    initWindows(widgetWindow, gridLayoutMain);
    saveChildrenInfo();
    m_waitTimer = new (std::nothrow) QTimer(this);
    if (m_waitTimer != nullptr) {
        // One quarter turn per tick, so the waiting picture takes 4 x 200 = 800 ms for a full
        // turn.
        m_waitTimer->setInterval(200);
        connect(m_waitTimer, &QTimer::timeout, this, &CollectLogDialog::updateWait);
    }
    labelCollectLogo->setScaledContents(true);
    initLogTips();
    Config *config = Config::getInstance();
    if (config != nullptr && !config->isSupportTranslucent()) {
        // removeItem() hands the spacer back without deleting it. It must leave the layout before
        // the delete, or the layout would keep a pointer to freed memory.
        gridLayoutMain->removeItem(verticalSpacer);
        delete verticalSpacer;
        verticalSpacer = nullptr;
    }
}

// Can block the calling thread for up to 30 seconds when a run is still in progress.
CollectLogDialog::~CollectLogDialog()
{
    if (m_ColTtread != nullptr) {
        m_ColTtread->quit();
        // A run always comes to its end; one that takes longer than the bound finishes on its
        // own and frees its object then, so no running thread is ever destroyed.
        if (m_ColTtread->wait(kThreadEndWaitMs)) {
            delete m_ColTtread;
        } else {
            qWarning() << "collection thread still running, released to finish on its own";
            // The thread object may outlive the dialog from here on, so its signals must no longer
            // lead back to it.
            disconnect(m_ColTtread, nullptr, this, nullptr);
            connect(m_ColTtread, &QThread::finished, m_ColTtread, &QObject::deleteLater);
        }
        m_ColTtread = nullptr;
    }
    m_logTips.clear();
}

// The texts are translated once, when the dialog is constructed; a language change afterwards does
// not reach an open dialog.
void CollectLogDialog::initLogTips()
{
    m_logTips.insert(LOG_TIPS_COLLECTING, tr("Collecting logs... Please wait."));
    m_logTips.insert(LOG_TIPS_CERT_VERIFY_FAILED,
                     tr("Failed to verify the security certificate. Please reinstall Corvalink."));
    m_logTips.insert(LOG_TIPS_CODE_INCORRECT, tr("Incorrect verification code. Enter the correct one."));
    m_logTips.insert(LOG_TIPS_CODE_OBTAIN_FAILED,
                     tr("Failed to obtain the verification code. Check the network connection."));
    m_logTips.insert(LOG_TIPS_CODE_EXPIRED, tr("The verification code has expired. Obtain a new one."));
    m_logTips.insert(LOG_TIPS_CODE_TOO_MANY_ERRORS,
                     tr("Incorrect verification code entered too many times. Try again later."));
    m_logTips.insert(LOG_TIPS_CODE_TOO_FREQUENT, tr("Verification code requested too frequently. Try again later."));
    m_logTips.insert(LOG_TIPS_UPLOAD_SUCCESS, tr("Logs uploaded successfully. Thank you for your feedback."));
    m_logTips.insert(LOG_TIPS_UPLOAD_FAILED, tr("Failed to upload the logs. Try again later."));
    m_logTips.insert(LOG_TIPS_NETWORK_FAILED, tr("Network connection failed."));
}

QString CollectLogDialog::getLogTips(const LOG_TIPS tip)
{
    qInfo() << " getLogTips :" << static_cast<int>(tip);
    // LOG_TIPS_COLLECTING_FOR_UPLOAD has no text of its own in the table, so this fallback gives
    // it the ordinary collecting text.
    return m_logTips.value(static_cast<int>(tip), m_logTips.value(LOG_TIPS_COLLECTING));
}

void CollectLogDialog::showIcon(const QString &picture)
{
    // The next tick, at most 200 ms away, would otherwise replace the picture with the turning
    // one.
    if (m_waitTimer != nullptr) {
        m_waitTimer->stop();
    }
    const QPixmap pix = QPixmap(picture).scaled(labelCollectLogo->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    labelCollectLogo->setPixmap(pix);
    labelCollectLogo->repaint();
}

// Puts the window into the state that belongs to a tip. Whatever an earlier run showed about its
// archive is cleared first; then the tip selects the failure picture, the turning picture or, for
// all other tips, the default picture.
void CollectLogDialog::setLogTips(LOG_TIPS tip)
{
    qInfo() << " setLogTips :" << static_cast<int>(tip);
    // Kept for later decisions: collectingLogsEnd() chooses its ending by it, and useFullCheck()
    // restores its text after the progress display.
    m_currentTip = tip;
    labelCollectInfo->setText(getLogTips(tip));
    labelCollectInfo->show();
    textArchivePath->clear();
    textArchivePath->hide();
    pushButtonCopyPath->hide();
    switch (tip) {
    case LOG_TIPS_CERT_VERIFY_FAILED:
    case LOG_TIPS_CODE_INCORRECT:
    case LOG_TIPS_CODE_OBTAIN_FAILED:
    case LOG_TIPS_CODE_EXPIRED:
    case LOG_TIPS_CODE_TOO_MANY_ERRORS:
    case LOG_TIPS_CODE_TOO_FREQUENT:
    case LOG_TIPS_UPLOAD_FAILED:
    case LOG_TIPS_NETWORK_FAILED:
        showIcon(QStringLiteral(":/image/images/134.png"));
        break;
    case LOG_TIPS_COLLECTING:
    case LOG_TIPS_COLLECTING_FOR_UPLOAD:
        // Draws the first position at once instead of leaving the old picture until the first
        // tick.
        updateWait();
        if (m_waitTimer != nullptr) {
            m_waitTimer->start();
        }
        break;
    default:
        showIcon(QStringLiteral(":/image/images/100.png"));
        break;
    }
    // The check box is offered only for these three failures. For the verification code tips it
    // stays hidden, although they share the failure picture.
    const bool withCheck =
        tip == LOG_TIPS_UPLOAD_FAILED || tip == LOG_TIPS_NETWORK_FAILED || tip == LOG_TIPS_CERT_VERIFY_FAILED;
    widgetCheck->setVisible(withCheck);
    // A tick made for an earlier failure must not carry over, because on_pushButtonOK_clicked()
    // acts on it.
    checkBoxSaveLog->setChecked(false);
    repaint();
}

// Shows the picture at the current step and moves on. Steps 0, 1, 2 and 3 give 0, 90, 180 and 270
// degrees, and (3 + 1) % 4 returns to 0.
void CollectLogDialog::updateWait()
{
    const QPixmap pix = QPixmap(QStringLiteral(":/image/images/31.png"))
                            .scaled(labelCollectLogo->size(), Qt::KeepAspectRatio, Qt::FastTransformation);
    QTransform turn;
    turn.rotate(m_waitStep * 90.0, Qt::ZAxis);
    labelCollectLogo->setPixmap(pix.transformed(turn));
    m_waitStep = (m_waitStep + 1) % 4;
    labelCollectLogo->repaint();
}

void CollectLogDialog::collectingLogsFun(int index)
{
    qInfo() << " collectingLogsFun index " << index;
    // The nested loop still delivers clicks, so this method can be entered again before the first
    // call has returned. A second request is dropped, which keeps waits from stacking inside each
    // other.
    if (m_fullCheckWaiting) {
        qInfo() << "collectingLogsFun ignored: the full check of an earlier request is still awaited";
        return;
    }
    QPointer<CollectLogDialog> self(this);
    // The check's result file lands beside the services' logs before its result comes back, so
    // the archive made after the wait holds it.
    useFullCheck(true);
    if (self.isNull()) {
        return; // the dialog went during the wait
    }
    // The signal is connected only when the object is created. Connecting on each request would
    // make collectingLogsEnd() run several times for one archive.
    if (m_ColTtread == nullptr) {
        m_ColTtread = new (std::nothrow) ColLogThread();
        if (m_ColTtread == nullptr) {
            return;
        }
        connect(m_ColTtread, &ColLogThread::signalCollectFinish, this, &CollectLogDialog::collectingLogsEnd);
    }
    m_ColTtread->setCollectMode(index);
    if (!m_ColTtread->isRunning()) {
        m_ColTtread->start();
    }
}

// Requests the full check and, with wait set, returns only when the check is reported finished,
// the time limit has passed or the dialog has been destroyed. Callers that wait must therefore
// test that the dialog still exists before they touch its members.
void CollectLogDialog::useFullCheck(bool wait)
{
    if (m_controller == nullptr) {
        m_controller = device::vyra::ShareServiceController::GetInstance();
    }
    if (m_controller != nullptr) {
        // The braces give each field that is not set below its default value.
        device::vyra::ShareDiagParam param{};
        param.diagType = 7;
        param.isAllowLocalStorage = 1;
        param.returnInBatches = 0;
        param.diagOption = 1;
        param.param = "{\"castcode\":\" \",\"action\":\"start\"}";
        (void)m_controller->StartDiagnosis(param);
    }
    qInfo() << "setIsFullChecking true";
    Config *config = Config::getInstance();
    if (config != nullptr) {
        config->setIsFullChecking(true);
    }
    if (!wait) {
        return;
    }
    QEventLoop loop;
    // The signal is looked up by name at run time because the window is not known here by a type
    // that declares it. Without a window or such a signal, the wait simply lasts until the time
    // limit.
    if (m_mainWindow != nullptr && m_mainWindow->metaObject()->indexOfSignal("signalFinishFullCheck()") >= 0) {
        connect(m_mainWindow, SIGNAL(signalFinishFullCheck()), &loop, SLOT(quit()));
    } else {
        qInfo() << "mainWin = nullptr";
    }
    const int limitMs = g_fullCheckWaitMs.load();
    // The loop is the timer's context object, so a timeout that comes due after this method has
    // returned is discarded instead of reaching a loop that no longer exists.
    QTimer::singleShot(limitMs, Qt::CoarseTimer, &loop, &QEventLoop::quit);
    // The wait also ends when the dialog goes; then nothing of it is touched afterwards.
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    // The user sees how far the check has come: seconds waited of the longest wait.
    QElapsedTimer waited;
    waited.start();
    QTimer progress;
    progress.setInterval(1000);
    // Elapsed time is rounded down and the limit up: after 1500 ms of a 2500 ms limit the text
    // says 1 s of at most 3 s. Capturing the local clock by reference works because the timer that
    // calls this is local too and stops existing with it.
    const auto showProgress = [this, &waited, limitMs] {
        labelCollectInfo->setText(tr("Checking this computer before the logs are collected: %1 s of at most %2 s.")
                                      .arg(waited.elapsed() / 1000)
                                      .arg((limitMs + 999) / 1000));
    };
    connect(&progress, &QTimer::timeout, this, showProgress);
    showProgress();
    progress.start();
    QPointer<CollectLogDialog> self(this);
    m_fullCheckWaiting = true;
    loop.exec();
    if (!self.isNull()) {
        progress.stop();
        m_fullCheckWaiting = false;
        // The progress text has overwritten the label, so the text of the current tip is put back.
        labelCollectInfo->setText(getLogTips(m_currentTip));
    }
}

// Picks the zip file with the latest modification time; the date in the file name plays no part.
// The suffix may be in either case, and the result is empty when the folder is missing or holds no
// zip. Of files with equal times, the first one listed wins.
QString CollectLogDialog::newestArchive(const QString &dir)
{
    QFileInfoList zips;
    for (const QFileInfo &f : QDir(dir).entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
        if (f.suffix().compare(QLatin1String("zip"), Qt::CaseInsensitive) == 0) {
            zips << f;
        }
    }
    if (zips.isEmpty()) {
        return QString();
    }
    const auto newest = std::max_element(zips.begin(), zips.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return a.lastModified() < b.lastModified();
    });
    return newest->absoluteFilePath();
}

void CollectLogDialog::showArchiveReady(const QString &path, bool folderOpened)
{
    showIcon(QStringLiteral(":/image/images/100.png"));
    QString text = tr("The logs are ready. The archive is here:");
    if (!folderOpened) {
        text = tr("The logs are ready. No file manager could be opened on this computer; the archive is here:");
    }
    labelCollectInfo->setText(text);
    // The whole path, broken anywhere over as many lines as it needs, selectable and copied whole
    // by the button.
    textArchivePath->setWordWrapMode(QTextOption::WrapAnywhere);
    textArchivePath->setLineWrapMode(QTextEdit::WidgetWidth);
    textArchivePath->setPlainText(QDir::toNativeSeparators(path));
    textArchivePath->setStyleSheet(QStringLiteral("QTextEdit{border:1px solid #D9D9D9;border-radius:4px;"
                                                  "background-color:#F7F7F7;color:#333333;}"));
    pushButtonCopyPath->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #0A59F7;border-radius:4px;"
                                                     "color:#0A59F7;background-color:#FFFFFF;padding:2px 16px;}"));
    textArchivePath->show();
    pushButtonCopyPath->show();
    widgetCheck->hide();
    // Comes after the texts are set and the widgets shown or hidden, since the height is measured
    // from them.
    fitToContent();
    updateWidget(widget_3);
}

void CollectLogDialog::fitToContent()
{
    // Forces pending layout work now. The path box has only just been shown, and its width would
    // otherwise still be the old one when it is read below.
    gridLayoutMain->activate();
    // The path's height at the width the layout gives it.
    const int frame = textArchivePath->frameWidth();
    QTextDocument *doc = textArchivePath->document();
    // The frame takes its width on both sides: a box 400 wide with a frame of 1 leaves 398 for the
    // text. The lower bound of 1 matters because a negative text width turns wrapping off in
    // QTextDocument.
    doc->setTextWidth(std::max(1, textArchivePath->width() - 2 * frame));
    // Rounded up so that the last line is not clipped: a text height of 33.2 with a frame of 1
    // gives 34 + 2 = 36.
    textArchivePath->setFixedHeight(static_cast<int>(std::ceil(doc->size().height())) + 2 * frame);
    Config *config = Config::getInstance();
    if (config != nullptr && !config->isSupportTranslucent()) {
        FixHeightToContent(*this, *widgetWindow, *gridLayoutMain);
    } else {
        adjustSize();
    }
}

void CollectLogDialog::on_pushButtonCopyPath_clicked()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard != nullptr) {
        // The line breaks in the box come from wrapping alone and are not part of its text, so the
        // path is copied in one piece.
        clipboard->setText(textArchivePath->toPlainText());
    }
}

// The path is handed straight to the thread object and not kept here, so it has an effect only
// once collectingLogsFun() has created that object.
void CollectLogDialog::setUploadZipPath(const QString &path)
{
    if (m_ColTtread != nullptr) {
        m_ColTtread->setUploadZipPath(path);
    }
}

// Removes the archive folder with everything in it, not just the zips. The thread creates the
// folder again when it writes the next user archive.
void CollectLogDialog::clearAllLogs()
{
    QDir archives(logs::ArchiveFolder());
    if (archives.exists()) {
        qInfo() << "  removeRecursively start";
        if (!archives.removeRecursively()) {
            qInfo() << "  removeRecursively filed";
        }
    }
}

void CollectLogDialog::showDialog()
{
    Config *config = Config::getInstance();
    if (config != nullptr && !config->isSupportTranslucent()) {
        FixHeightToContent(*this, *widgetWindow, *gridLayoutMain);
    }
    show();
}

void CollectLogDialog::collectingLogsEnd()
{
    qInfo() << " collectingLogsEnd ";
    if (m_waitTimer != nullptr && m_waitTimer->isActive()) {
        m_waitTimer->stop();
    }
    // The signal is sent from inside run(), so the thread may not have returned yet. Waiting for
    // it here lets a later request find it stopped and start it again.
    if (m_ColTtread != nullptr && m_ColTtread->isRunning()) {
        qInfo() << " collectingLogsEnd quit m_ColTtread";
        m_ColTtread->requestInterruption();
        m_ColTtread->quit();
        m_ColTtread->wait(kThreadEndWaitMs);
    }
    QPointer<CollectLogDialog> self(this);
    emit finishPackage();
    // The order of the tests matters: a slot of finishPackage() may have destroyed the dialog, and
    // then the tip must not be read. The tip is read after the signal because such a slot may also
    // have changed it. In the upload case the window stays as it is.
    if (self.isNull() || m_currentTip == LOG_TIPS_COLLECTING_FOR_UPLOAD) {
        return;
    }
    // The window has moved on to another tip, so there is no archive to present and it closes as
    // accepted.
    if (m_currentTip != LOG_TIPS_COLLECTING) {
        accept();
        return;
    }
    const QString archives = logs::ArchiveFolder();
    Config *config = Config::getInstance();
    // While connected, the new archive is also handed to the share service, before the local
    // folder is opened.
    if (config != nullptr && config->getTempData().isConnected) {
        onCheckFileNameReceived(archives);
    }
    qInfo() << "win open path start";
    const bool opened = openFolderAdapter(archives);
    qInfo() << "win open path end" << opened;
    // The window stays and says where the archive is (and whether its folder could be opened),
    // until the user closes it.
    const QString newest = newestArchive(archives);
    // Without any zip in the folder, the folder itself is named.
    showArchiveReady(newest.isEmpty() ? archives : newest, opened);
}

// Takes a folder, not a file name, and sends the newest zip in it through the share service. The
// path is passed as UTF-8, which keeps characters outside ASCII intact.
void CollectLogDialog::onCheckFileNameReceived(const QString &dir)
{
    qInfo() << "onCheckFileNameReceived";
    const QString path = newestArchive(dir);
    if (path.isEmpty()) {
        qInfo() << "No zip file found in directory:" << dir;
        return;
    }
    if (m_controller == nullptr) {
        m_controller = device::vyra::ShareServiceController::GetInstance();
    }
    qInfo() << "StartDiagnosisFileTransfer with latest zip file:" << path;
    if (m_controller != nullptr) {
        (void)m_controller->StartDiagnosisFileTransfer(path.toUtf8().toStdString());
    }
}

void CollectLogDialog::on_pushButtonExit_clicked()
{
    qInfo() << " on_pushButtonExit_clicked :";
    reject();
}

void CollectLogDialog::on_pushButtonOK_clicked()
{
    qInfo() << " on_pushButtonOK_clicked :";
    if (m_waitTimer != nullptr && m_waitTimer->isActive()) {
        qInfo() << "stop timer";
        m_waitTimer->stop();
    }
    // isVisible() is false while the surrounding widget is hidden, so the box counts only where
    // the user could see it. A ticked box turns the button into a fresh local collection instead
    // of closing the window.
    if (checkBoxSaveLog->isVisible() && checkBoxSaveLog->isChecked()) {
        // The tip comes first so that collectingLogsEnd() treats the run as a user collection and
        // shows its archive. Old archives are removed before the run, since removing them
        // afterwards would take the new one too.
        setLogTips(LOG_TIPS_COLLECTING);
        clearAllLogs();
        collectingLogsFun(0);
        return;
    }
    reject();
}

void CollectLogDialog::resizeWindow()
{
    QVDialog::resizeWindow();
}
