/* The small dialog that shows the progress and the outcome of a log collection and drives the
 * collection thread. It collects for the user (the archive folder opens at the end and, while a
 * room device is connected, the newest archive goes to it), packs archives for the log upload
 * dialog (ended only by finishPackage()), and shows the upload outcomes as tips.
 *
 * Every collection first runs a full local diagnosis and waits for its end (the main window's
 * signal on the diagnosis result), at most 60 s, in a nested event loop that also ends when the
 * dialog goes, showing the seconds waited; a second collection asked for during that wait is
 * ignored. The diagnostics service saves the check's results to its result file, which the
 * archive then holds. A user collection ends with the archive's path shown in the dialog, which
 * stays until the user closes it. */
#ifndef CORVALINK_LOGS_COLLECT_LOG_DIALOG_H
#define CORVALINK_LOGS_COLLECT_LOG_DIALOG_H

#include <QMap>
#include <QString>

#include "QVDialog.h"
#include "ui_CollectLogDialog.h"

class ColLogThread;
class QTimer;

namespace device {
namespace vyra {
class ShareServiceController;
}
} // namespace device

enum LOG_TIPS {
    LOG_TIPS_COLLECTING = 0,
    LOG_TIPS_CERT_VERIFY_FAILED = 1,
    LOG_TIPS_CODE_INCORRECT = 2,
    LOG_TIPS_CODE_OBTAIN_FAILED = 3,
    LOG_TIPS_CODE_EXPIRED = 4,
    LOG_TIPS_CODE_TOO_MANY_ERRORS = 5,
    LOG_TIPS_CODE_TOO_FREQUENT = 6,
    LOG_TIPS_UPLOAD_SUCCESS = 7,
    LOG_TIPS_UPLOAD_FAILED = 8,
    LOG_TIPS_NETWORK_FAILED = 9,
    LOG_TIPS_COLLECTING_FOR_UPLOAD = 10,
};

class CollectLogDialog : public QVDialog, public Ui::CollectLogDialog {
    Q_OBJECT
public:
    explicit CollectLogDialog(QWidget *parent);
    ~CollectLogDialog() override;

    void setMainWindow(QWidget *mainWindow) { m_mainWindow = mainWindow; }
    void setLogTips(LOG_TIPS tip);
    QString getLogTips(const LOG_TIPS tip);
    /* Starts a collection: index 0 the user archive, 1 the upload archive. */
    void collectingLogsFun(int index);
    /* Starts the full diagnosis; with wait, returns at its end or after the full-check wait. */
    void useFullCheck(bool wait);
    void setUploadZipPath(const QString &path);
    void clearAllLogs();
    void showDialog();
    void collectingLogsEnd();
    void onCheckFileNameReceived(const QString &dir);

    LOG_TIPS currentTip() const { return m_currentTip; }
    /* Seam: how long the full check is awaited (60000 ms). */
    static void setFullCheckWaitForTest(int ms);

signals:
    void finishPackage();
    void collectingLogsEndFileNameSignal(const QString &name);

public slots:
    void updateWait();
    void on_pushButtonExit_clicked();
    void on_pushButtonOK_clicked();
    void resizeWindow() override;
    /* Puts the archive's path on the clipboard. */
    void on_pushButtonCopyPath_clicked();

public:
    /* The end of a user collection: the whole path of the archive, selectable and with a copy
     * button, in a window fitted to its content. */
    void showArchiveReady(const QString &path, bool folderOpened);

private:
    void initLogTips();
    void showIcon(const QString &picture);
    /* The newest "*.zip" of the folder by modification time; empty when there is none. */
    static QString newestArchive(const QString &dir);
    /* Fits the path's field to its lines and the window's height to its content. */
    void fitToContent();

    device::vyra::ShareServiceController *m_controller = nullptr;
    QWidget *m_mainWindow = nullptr;
    QMap<int, QString> m_logTips;
    LOG_TIPS m_currentTip = LOG_TIPS_COLLECTING;
    ColLogThread *m_ColTtread = nullptr;
    QTimer *m_waitTimer = nullptr;
    int m_waitStep = 0;
    bool m_fullCheckWaiting = false;
};

#endif
