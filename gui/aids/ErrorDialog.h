/* The error toast: one sentence over the middle of the main window that hides itself 3 seconds
 * after the last message and then asks the main window to clear the typed code. It shows the SDK
 * error codes that need no action and the program's own disconnect notices. */
#ifndef CORVALINK_AIDS_ERROR_DIALOG_H
#define CORVALINK_AIDS_ERROR_DIALOG_H

#include <QMap>
#include <QString>

#include "QVDialog.h"
#include "corvalink_sdk_types.h"
#include "ui_ErrorDialog.h"

class QTimer;

/* The program's own notices. */
enum CUSTOMERROR : int {
    CUSTOMERROR_SERVER_DISCONNECT = 0,  /* the room device ended the connection */
    CUSTOMERROR_NETWORK_DISCONNECT = 1, /* the network connection was lost */
    CUSTOMERROR_SHARE_NOT_STARTED = 2,  /* a share request that neither started nor was refused in time */
    CUSTOMERROR_REMOTE_NO_ANSWER = 3,   /* the device gave no status for the remote control page */
};

class ErrorDialog : public QVDialog, public Ui::ErrorDialogClass {
    Q_OBJECT
public:
    explicit ErrorDialog(QWidget *parent);
    ~ErrorDialog() override;

    /* Shows the code's text and returns true; false, showing nothing, for a code it does not own. */
    bool setErrorCode(device::vyra::ShareAppErr errCode);
    bool setErrorCodeCustom(CUSTOMERROR code);
    /* Shows a text for the full hide interval, also over an earlier one. */
    void showError(const QString &text);
    void showDialog();
    /* Centres the content over the parent, its top edge round(rate * 10) above the parent's centre. */
    void moveToParent(QWidget *parent, double rate);

signals:
    void signalClearCode();

public slots:
    void hideError();
    void resizeWindow() override;

protected:
    void mouseMoveEvent(QMouseEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void initErrorMap();

    QTimer *m_hideTimer;
    QMap<int, QString> m_errorMap;
    QMap<CUSTOMERROR, QString> m_customMap;
};

#endif
