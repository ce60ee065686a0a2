/* The About window: client version, the short application id, whether a newer version is known
 * (then the main button reads Update and opens the download page), a copyright line and four
 * links that open the legal documents in one reused legal-text viewer. */
#ifndef CORVALINK_ABOUT_ABOUT_DIALOG_H
#define CORVALINK_ABOUT_ABOUT_DIALOG_H

#include "QVDialog.h"
#include "ui_AboutDialog.h"

class privacyStatementdialog;

class AboutDialog : public QVDialog, public Ui::AboutDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *parent);
    ~AboutDialog() override;

    /* Fills the information labels and the main button; before each showing. */
    void initVersionInfo(bool newVersion);
    void showDialog();

    /* The legal-text viewer once a link was clicked, for the tests. */
    privacyStatementdialog *legalViewer() const { return privacyDialog; }

public slots:
    void on_pushButtonExit_clicked();
    void on_pushButtonOK_clicked();
    void on_pushbuttonPrivacy_clicked();
    void on_pushButtonOpenSource_clicked();
    void on_pushButtonAgreement_clicked();
    void on_pushButtonDataList_clicked();
    void on_pushbuttonPrivacyReal_clicked();

private:
    /* Creates the viewer on first use; null when it cannot be made. */
    privacyStatementdialog *viewer();
    void showViewer();

    privacyStatementdialog *privacyDialog;
};

#endif
