/* The first-start consent window: what the client does with the network, the microphone and the
 * screen, links to the user agreement and the privacy statement (opened in the legal-text viewer),
 * Cancel and Agree. The caller runs it modally and stores the consent on Agree. */
#ifndef CORVALINK_LEGAL_LICENSE_AGREEMENT_DIALOG_H
#define CORVALINK_LEGAL_LICENSE_AGREEMENT_DIALOG_H

#include "QVDialog.h"
#include "ui_LicenseAgreementDialog.h"

class privacyStatementdialog;

class LicenseAgreementDialog : public QVDialog, public Ui::LicenseAgreementDialog {
    Q_OBJECT
public:
    explicit LicenseAgreementDialog(QWidget *parent);
    ~LicenseAgreementDialog() override;

    /* Shows the window with its height following the wrapped texts. */
    void showDialog();

    /* The legal-text viewer while one is open (null otherwise), for the tests. */
    privacyStatementdialog *privacyStatement() const { return m_privacyStatement; }

public slots:
    void openPrivacyStatement(QString link);
    void on_pushButtonReOK_clicked();
    void on_pushButtonReCancel_clicked();
    void on_pushButtonExit_clicked();
    void on_pushButtonOK_clicked();
    void on_pushButtonCancel_clicked();

private:
    void closePrivacyStatement();

    privacyStatementdialog *m_privacyStatement;
};

#endif
