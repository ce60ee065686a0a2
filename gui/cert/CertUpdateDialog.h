/* The window in which the user decides about a server certificate the client refused: it shows
 * the certificate (issued to, issued by, validity) and offers to trust it, to update the client's
 * CA certificates from the device, to cancel, or to close.
 *   mode 0  connection verification, opened by the main window for the room device's
 *           certificate; a trusted certificate is recorded by its fingerprint and the main window
 *           reconnects;
 *   mode 1  log upload, opened by the log upload dialog for the platform's certificate; Trust and
 *           Upload Logs bring the upload dialog back (signalShowUploadLogDialog).
 * The main window is reached through its meta-object only (slots by name). */
#ifndef CORVALINK_CERT_CERT_UPDATE_DIALOG_H
#define CORVALINK_CERT_CERT_UPDATE_DIALOG_H

#include <QDateTime>
#include <QStringList>

#include <cstdint>

#include "QVDialog.h"
#include "corvalink_sdk_types.h"
#include "ui_CertUpdateDialog.h"

class CertUpdateDialog : public QVDialog, public Ui::CertUpdateDialog {
    Q_OBJECT
public:
    explicit CertUpdateDialog(QWidget *parent);
    ~CertUpdateDialog() override;

    void setOpenMode(int mode) { m_openMode = mode; }
    int openMode() const { return m_openMode; }
    void SetCertInfo(device::vyra::CertInfo *info);
    void setEndpointAddresses(QStringList addresses) { m_endpointAddresses = addresses; }
    /* Sets the texts and buttons of mode 0 from the reason the certificate was refused. */
    bool GetisOverdue(device::vyra::CertInfo *cert);
    /* The reason of the last certificate set up by GetisOverdue. */
    device::vyra::CertReason reason() const { return m_reason; }
    /* The certificate's reason, or one read from its dates when the TLS library gave none. */
    static device::vyra::CertReason reasonOf(const device::vyra::CertInfo &cert);
    bool GetisOverdueLog(device::vyra::CertInfo *cert);
    /* Whether the trust file records this certificate's fingerprint. */
    bool CheckCertInfoExists(device::vyra::CertInfo *cert);
    void showDialog();

    /* The trust file: "Cert.txt" in the user's configuration folder. */
    static QString trustFilePath();
    /* Seams: the trust file's place and the clock (an invalid time: the real clock). */
    static void setTrustFileForTest(const QString &path);
    static void setNowForTest(const QDateTime &now);

signals:
    void signalShowUploadLogDialog();

public slots:
    void on_pushButtonExit_clicked();
    void on_pushButtonOK_clicked();
    void on_pushButtonCancel_clicked();
    void on_pushButtonTrust_clicked();
    void slotHandleDownLoadCertFile(bool result);
    void slotUploadCertfileResult(int result);

private:
    /* The main window: the parent, or the parent's parent when the parent is none. */
    QWidget *mainWindow() const;
    void clearTypedCode();
    void downLoadCertFile();
    /* Trust shown, OK hidden (outside the validity) or the other way round. */
    void showChoice(bool outside, const QString &okText);
    /* Which of Trust and Update (the OK button) show; Cancel always does. */
    void setChoice(bool trust, bool update);
    /* Appends the kept certificate's trust line; false (logged) when the file cannot be written. */
    bool recordTrust();

    int m_openMode = 0;
    QWidget *m_mainWindow = nullptr;
    device::vyra::CertInfo m_certInfo;
    QStringList m_endpointAddresses;
    uint8_t m_downloadResult = 0;
    int m_downloadCount = 0;
    device::vyra::CertReason m_reason = device::vyra::CertReason::Unknown;
};

#endif
