/* The new-version prompt: Download opens the client's download page for the interface language;
 * Cancel and the close button only hide it. */
#ifndef CORVALINK_ABOUT_UPGRADE_DIALOG_H
#define CORVALINK_ABOUT_UPGRADE_DIALOG_H

#include "QVDialog.h"
#include "ui_Upgradedialog.h"

class Upgradedialog : public QVDialog, public Ui::Upgradedialog {
    Q_OBJECT
public:
    explicit Upgradedialog(QWidget *parent);
    ~Upgradedialog() override;

public slots:
    void on_pushButtonCancel_clicked();
    void on_pushButtonExit_clicked();
    void on_pushButtonOK_clicked();
};

#endif
