/*
 * Asks the user to confirm the end of mirroring, with wording the caller picks through
 * setMirrorExitlabelText(). OK ends the dialog with accept(), and both other buttons end it with
 * reject(), so a caller that waits for the result sees just two outcomes.
 */
#include "ExitConffirmDialog.h"

#include <QDebug>

#include "ui_ExitConffirmDialog.h"

ExitConffirmDialog::ExitConffirmDialog(QWidget *parent) : QVDialog(parent), ui(new Ui::ExitConffirmDialogClass)
{
    ui->setupUi(this);
    initWindows(ui->widgetWindow, ui->gridLayoutMain);
    saveChildrenInfo();
}

ExitConffirmDialog::~ExitConffirmDialog() { delete ui; }

void ExitConffirmDialog::showDialog()
{
    show();
    adjustSize();
}

void ExitConffirmDialog::setMirrorExitlabelText(bool host)
{
    if (host) {
        ui->labelExitinfo->setText(
            tr("Disabling Mirror & Control will automatically release the host role. Continue?"));
    } else {
        ui->labelExitinfo->setText(tr("Are you sure you want to exit the mirror & control function?"));
    }
}

// The exit button here closes the question, not the mirroring: it gives the same result as Cancel.
void ExitConffirmDialog::on_pushButtonExit_clicked()
{
    qInfo() << "on_pushButtonExit_clicked reject";
    reject();
}

void ExitConffirmDialog::on_pushButtonOK_clicked()
{
    qInfo() << "on_pushButtonOK_clicked accept";
    accept();
}

void ExitConffirmDialog::on_pushButtonCancel_clicked()
{
    qInfo() << "on_pushButtonCancel_clicked reject";
    reject();
}
