/* The legal-text viewer: shows one of the compiled-in legal documents (personal-data collection
 * list, privacy statement, user agreement, open-source notice) with its CSS font sizes scaled to
 * the screen, in reading mode or with a consent row (tick box, Cancel, OK). */
#ifndef CORVALINK_LEGAL_PRIVACY_STATEMENT_DIALOG_H
#define CORVALINK_LEGAL_PRIVACY_STATEMENT_DIALOG_H

#include "QVDialog.h"
#include "ui_privacyStatementdialog.h"

class QHelpDialog;
class QPlainTextEdit;
class QTextBrowser;
class QUrl;

class privacyStatementdialog : public QVDialog, public Ui::privacyStatementdialog {
    Q_OBJECT
public:
    explicit privacyStatementdialog(QWidget *parent);
    ~privacyStatementdialog() override;

    void showDataProcessingInformation();
    void showPrivacyStatement();
    void showUserAgreement();
    void showOpenSourceLicense();
    /* 0 collection list, 1 privacy statement, 2 user agreement, 3 open-source notice. */
    void showDocument(int type);
    void setChooseVisible(bool visible);
    bool isAgreed();

    void setLabelTextFromFile(const QString &path, QTextBrowser *view);
    void setPlainTextEditFromFile(const QString &path, QPlainTextEdit *edit);
    /* Every CSS font size in px or pt times the window's scale factor. */
    QString adaptFontSize(const QString &html);

    /* The document shown (4 before the first choice) and the tip window of the last unticked
     * OK, for the tests. */
    int showType() const { return m_showType; }
    QHelpDialog *helpDialog() const { return m_helpDialog; }

public slots:
    void resizeWindow() override;
    void slotShowDataProcessingInformation(const QUrl &url);
    void on_pushButtonReOK_clicked();
    void on_pushButtonOK_clicked();
    void on_pushButtonReCancel_clicked();
    void on_pushButtonCancel_clicked();
    void on_pushButtonExit_clicked();

protected:
    void mousePressEvent(QMouseEvent *e) override;

private:
    QHelpDialog *m_helpDialog;
    bool m_isAgreed;
    int m_showType;
};

#endif
