/* The confirmation and notice window of the client: its message, logo, buttons and check box
 * follow a kind number. Run modally: accepted (1) for the OK-type button, rejected (0) for the
 * Cancel-type button and for the head's close button. */
#ifndef VYRA_SHARE_RECONFIRMATION_H
#define VYRA_SHARE_RECONFIRMATION_H

#include <QList>
#include <QMap>
#include <QString>

#include "QVDialog.h"
#include "libvyra_share_component_export.h"

namespace Ui {
class ReConfirmationClass;
}

/* The kinds of question; any other int value shows an empty message with Cancel and OK. */
enum TIPSTYPE : int {
    TIPS_NONE = 0,
    TIPS_LEAVE_MEETING_CHAIRMAN = 1,
    TIPS_LEAVE_MEETING = 2,
    TIPS_RESTART_FOR_LANGUAGE = 3,
    TIPS_PROJECTOR_NEXT_INSERT = 4,
    TIPS_DISCONNECT = 5,
    TIPS_CERT_DOWNLOAD_OTHER_NETWORK = 6,
    TIPS_AUTHORIZATION_CANCELED = 7,
    TIPS_COLLABORATION_DISABLED = 8,
    TIPS_ENDPOINT_SLEEPING = 9,
    TIPS_MIRROR_DISCONNECTED = 10,
    TIPS_MIRROR_CONTROL_CANCELED = 11,
    TIPS_CERT_CHECK_FAILED = 12,
    TIPS_CERT_UPDATE_FAILED = 13,
    TIPS_CERT_UPDATE_SWITCH_LAN = 14,
    TIPS_BYOM_SWITCH_TO_MIRROR = 15,
    TIPS_MIRROR_NETWORK_EXCEPTION = 16,
    TIPS_MIRROR_PERMISSION_CANCELED = 17,
    TIPS_SHARE_PERMISSION_CANCELED = 18,
    TIPS_RELEASE_HOST_EXITS_PERMISSIONS = 19,
    TIPS_DISABLE_MIRROR_RELEASES_HOST = 20,
    TIPS_MIRROR_SERVICE_ABNORMAL = 21,
    TIPS_KEY_DRIVE_MISSING = 22,
};
typedef TIPSTYPE TIPTYPE_E;

class VYRA_SHARE_COMPONENT_API ReConfirmation : public QVDialog {
    Q_OBJECT
public:
    ReConfirmation(QWidget *parent, TIPSTYPE kind);
    ~ReConfirmation() override;

    /* Shows the window without waiting and fits it to its contents. */
    void showDialog();
    /* Whether the check box is ticked (not whether it is shown). */
    bool GetCheckboxVisibleStatus();
    /* The kinds that show logo 96. */
    QList<TIPSTYPE> InitYellowlist();
    /* The kinds with a single " OK " button. */
    QList<TIPSTYPE> InitMirrorlist();

private slots:
    void on_pushButtonExit_clicked();
    void on_pushButtonReOK_clicked();
    void on_pushButtonReCancel_clicked();

private:
    void initStrings();
    void InitPara(TIPSTYPE kind);

    Ui::ReConfirmationClass *ui;
    QMap<int, QString> m_strMap;
};

#endif
