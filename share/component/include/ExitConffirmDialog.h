/* The question before the client quits ("Are you sure you want to quit?"), and with another text
 * before the user leaves mirroring. Run modally: accepted (1) for OK, rejected (0) for Cancel and
 * for the head's close button. */
#ifndef VYRA_SHARE_EXIT_CONFFIRM_DIALOG_H
#define VYRA_SHARE_EXIT_CONFFIRM_DIALOG_H

#include "QVDialog.h"
#include "libvyra_share_component_export.h"

namespace Ui {
class ExitConffirmDialogClass;
}

class VYRA_SHARE_COMPONENT_API ExitConffirmDialog : public QVDialog {
    Q_OBJECT
public:
    explicit ExitConffirmDialog(QWidget *parent = nullptr);
    ~ExitConffirmDialog() override;

    /* Shows the window without waiting and fits it to its contents. */
    void showDialog();
    /* The leave-mirroring question: the host-role text when host, else the plain one. */
    void setMirrorExitlabelText(bool host);

private slots:
    void on_pushButtonExit_clicked();
    void on_pushButtonOK_clicked();
    void on_pushButtonCancel_clicked();

private:
    Ui::ExitConffirmDialogClass *ui;
};

#endif
