/* The modal window that says why connecting, projecting or mirroring failed: one translated
 * sentence for the SDK's error code, a logo, and at most three actions (a closing button,
 * "Network Diagnosis" and a "see the help" link). Every action closes the form; the diagnosis
 * button and the link also ask the main window for the diagnosis or the help. */
#ifndef CORVALINK_AIDS_FAILURE_PROMPT_FORM_H
#define CORVALINK_AIDS_FAILURE_PROMPT_FORM_H

#include <QMap>
#include <QString>

#include "QVDialog.h"
#include "corvalink_sdk_types.h"
#include "ui_FailurePromptForm.h"

class QKeyEvent;

class FailurePromptForm : public QVDialog, public Ui::FailurePromptForm {
    Q_OBJECT
public:
    explicit FailurePromptForm(QWidget *parent);
    ~FailurePromptForm() override;

    /* Prepares message, logo and buttons for a code; false (and the form closed) when the code
     * has no text. */
    bool setErrorCode(device::vyra::ShareAppErr errCode);
    QString getErrStr(device::vyra::ShareAppErr errCode);
    /* The return-code form: false without closing when the code has no text; buttons untouched. */
    bool setErrorCode(device::vyra::CorvalinkReturnCode retCode);
    QString getErrStr(device::vyra::CorvalinkReturnCode retCode);
    void showRetryOrOK(bool viewHelp, bool okIsFront);
    /* Shows the form at its final size (fixed to the content without translucency). */
    void showDialog();

signals:
    void showHelpWin();
    void signalShowNetworkDiagnosis();

public slots:
    void on_pushButtonExit_clicked();
    void on_pushButtonOK_clicked();
    void on_pushButtonRetry_clicked();
    void on_pushButtonViewHelp_clicked();
    void on_pushButtonDiagnosis_clicked();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void initErrorMap();

    bool m_repeat = false;
    int m_designHeight = 0; // the form's height at scale 1, from the form
    QMap<int, QString> m_errorMap;
    QMap<int, QString> m_returnMap;
};

#endif
