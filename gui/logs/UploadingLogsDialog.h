/* The window in which a user reports a problem to the management platform: a mobile number with
 * a verification code, a problem type and a description; "Upload Logs" has the logs collected
 * and packed twice by the collect-logs dialog, writes the problem description beside the user
 * archive and asks the SDK controller to upload the upload archive. Outcomes are shown as tips of
 * the collect-logs dialog; the platform's certificate problems open the certificate dialog.
 *
 * The platform's certificate is trusted by a request only after the user pressed Trust for the
 * certificate the probe reported; every packaging wait is bounded, ends when the collect-logs
 * dialog goes or is closed, and a second upload during it is ignored. */
#ifndef CORVALINK_LOGS_UPLOADING_LOGS_DIALOG_H
#define CORVALINK_LOGS_UPLOADING_LOGS_DIALOG_H

#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

#include "CollectLogDialog.h"
#include "QVDialog.h"
#include "corvalink_sdk_types.h"
#include "ui_UploadingLogsDialog.h"

class CertUpdateDialog;
class QPushButton;
class QTimer;
class privacyStatementdialog;

namespace device {
namespace vyra {
class ShareServiceController;
}
} // namespace device

Q_DECLARE_METATYPE(device::vyra::ShareVerifyCodeResult)

class UploadingLogsDialog : public QVDialog, public Ui::uploadinglogsdialogClass {
    Q_OBJECT
public:
    using ShareVerifyCodeResult = device::vyra::ShareVerifyCodeResult;

    static constexpr int kDescriptionMax = 500;

    explicit UploadingLogsDialog(QWidget *parent);
    ~UploadingLogsDialog() override;

    bool readPrivacy(bool needConsent);
    void initInputAcc();
    void showDialog();
    void verifyingNetwork();

    /* Input rules and button states. */
    void setUploadButtonState(int state);
    void setVerCodeButtonState(int state);
    QString buttonStyleSheet(QPushButton *button, int state);

    /* For the tests. */
    CollectLogDialog *collectLogDialog() const { return m_collectLogDialog; }
    CertUpdateDialog *certDialog() const { return m_certDialog; }
    int countdown() const { return m_countdown; }
    QTimer *verCodeTimer() const { return m_verCodeTimer; }
    const QString &phoneNumber() const { return m_phoneNumber; }
    const QString &uploadZipPath() const { return m_uploadZipPath; }
    bool verCodeClickGuard() const { return m_verCodeClickGuard; }
    /* Seams: how long one packaging step is awaited (600000 ms), and how long a click on "Get
     * Verification Code" keeps the next one away (3000 ms). */
    static void setPackageWaitForTest(int ms);
    static void setClickGuardForTest(int ms);
    // The countdown's step; tests stretch it so a loaded machine cannot tick it between two reads.
    static void setCountdownStepForTest(int ms);

public slots:
    void openPrivy();
    void openCusService();
    void resizeWindow() override;
    void on_pushButtonExit_clicked();
    void on_pushbuttonGetVerCode_clicked();
    void on_pushButtonUploadingLogs_clicked();
    void on_lineEditPhone_textEdited(const QString &text);
    void on_lineEditVerCode_textEdited(const QString &text);
    void on_textEditDescriptionData_textChanged();
    void on_comboboxPreFixPhone_currentIndexChanged(int index);
    void slotTimerGetVerCode();
    void handleVerifyCodeResult(ShareVerifyCodeResult result);
    void handleUploadLogResult(int32_t code);
    void handleCheckCertInfoAndDialog(ShareVerifyCodeResult result);

private:
    void initInputRules();
    void getVerificationCode();
    /* Shows a tip in the collect-logs dialog; false when the user chose to save the logs there. */
    bool switchingThePage(LOG_TIPS tip);
    /* switchingThePage, closing this dialog when it answers false. */
    void showTip(LOG_TIPS tip);
    void clearPutFiles();
    /* Starts one packaging step and waits for its end; false when it did not end with
     * finishPackage() (the collect-logs dialog went or was closed, the bound passed, or this
     * dialog went). */
    bool waitForPackage(const std::function<void()> &start);
    bool packageLogs();
    void writeProblem();
    bool packageSecondLogs();
    void putLogToManager();

    QString m_phoneNumber;
    QString m_uploadZipName;
    QString m_uploadZipPath;
    QPointer<CollectLogDialog> m_collectLogDialog; // null when it could not be made or went
    QList<int> m_phoneMaxLengths;
    QWidget *m_mainWindow = nullptr;
    privacyStatementdialog *m_privacyDialog = nullptr;
    CertUpdateDialog *m_certDialog = nullptr;
    int m_countdown = 60;
    QTimer *m_verCodeTimer = nullptr;
    int m_uploadButtonState = 1;
    int m_verCodeButtonState = 1;
    bool m_verCodeClickGuard = false;
    device::vyra::ShareServiceController *m_controller = nullptr;
    bool m_packaging = false;       // an upload is being packed
    bool m_trustPlatformCert = false; // the user trusted the certificate the probe reported
};

#endif
