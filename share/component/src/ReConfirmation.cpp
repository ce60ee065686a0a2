/*
 * Shows a message or question whose text, icon and buttons are chosen by one TIPSTYPE value. The
 * constructor fills the text table, lets InitPara dress the form for the kind, and then hands the
 * form to the base class to be framed and recorded for scaling. The user's answer leaves through
 * accept() or reject(), so callers read it from the dialog's result or its signals.
 */
#include "ReConfirmation.h"

#include <QDebug>
#include <QPixmap>

#include "ui_ReConfirmation.h"

// The order matters: initStrings fills the map that InitPara reads, and saveChildrenInfo comes
// last so that the label font set by InitPara and the margins set by initWindows are part of the
// recorded design.
ReConfirmation::ReConfirmation(QWidget *parent, TIPSTYPE kind) : QVDialog(parent), ui(new Ui::ReConfirmationClass)
{
    ui->setupUi(this);
    initStrings();
    InitPara(kind);
    initWindows(ui->widgetWindow, ui->gridLayoutMain);
    saveChildrenInfo();
}

ReConfirmation::~ReConfirmation() { delete ui; }

// Returns at once, as show() does not wait for an answer. adjustSize comes after it, so it works
// on the form as the show left it.
void ReConfirmation::showDialog()
{
    show();
    adjustSize();
}

// Despite the name, this reports whether the box is ticked, not whether it can be seen.
bool ReConfirmation::GetCheckboxVisibleStatus() { return ui->leavecheckBox->isChecked(); }

// The kinds that InitPara gives the second of its two icons. A kind in neither this list nor the
// two leave-meeting cases shows no icon.
QList<TIPSTYPE> ReConfirmation::InitYellowlist()
{
    return {TIPS_DISCONNECT,
            TIPS_CERT_UPDATE_FAILED,
            TIPS_CERT_UPDATE_SWITCH_LAN,
            TIPS_AUTHORIZATION_CANCELED,
            TIPS_COLLABORATION_DISABLED,
            TIPS_ENDPOINT_SLEEPING,
            TIPS_MIRROR_DISCONNECTED,
            TIPS_MIRROR_CONTROL_CANCELED,
            TIPS_BYOM_SWITCH_TO_MIRROR,
            TIPS_MIRROR_NETWORK_EXCEPTION,
            TIPS_MIRROR_PERMISSION_CANCELED,
            TIPS_SHARE_PERMISSION_CANCELED,
            TIPS_RELEASE_HOST_EXITS_PERMISSIONS,
            TIPS_DISABLE_MIRROR_RELEASES_HOST};
}

// The kinds that merely inform: InitPara leaves them a single OK button. Each of them is in
// InitYellowlist as well, so they also carry an icon.
QList<TIPSTYPE> ReConfirmation::InitMirrorlist()
{
    return {TIPS_AUTHORIZATION_CANCELED,    TIPS_COLLABORATION_DISABLED,     TIPS_ENDPOINT_SLEEPING,
            TIPS_MIRROR_CONTROL_CANCELED,   TIPS_CERT_UPDATE_FAILED,         TIPS_CERT_UPDATE_SWITCH_LAN,
            TIPS_MIRROR_PERMISSION_CANCELED, TIPS_SHARE_PERMISSION_CANCELED, TIPS_MIRROR_NETWORK_EXCEPTION};
}

// Texts are translated while the dialog is being built, so one that already exists keeps its
// language.
void ReConfirmation::initStrings()
{
    m_strMap.insert(TIPS_NONE, QString());
    m_strMap.insert(TIPS_LEAVE_MEETING_CHAIRMAN, tr("Are you sure you want to leave the meeting? "));
    m_strMap.insert(TIPS_LEAVE_MEETING, tr("Are you sure you want to leave the meeting? "));
    m_strMap.insert(TIPS_RESTART_FOR_LANGUAGE,
                    tr("Corvalink must restart to switch the language. Restart it now?"));
    m_strMap.insert(TIPS_PROJECTOR_NEXT_INSERT,
                    tr("The smart projector will take effect when it is inserted into the computer next time."));
    m_strMap.insert(TIPS_DISCONNECT, tr("Disconnect?"));
    m_strMap.insert(TIPS_CERT_DOWNLOAD_OTHER_NETWORK,
                    tr("Failed to download the security certificate. The computer is on a different network "
                       "from the endpoint."));
    m_strMap.insert(TIPS_AUTHORIZATION_CANCELED, tr("Authorization canceled"));
    m_strMap.insert(TIPS_COLLABORATION_DISABLED,
                    tr("Multi-device collaboration is not enabled on the endpoint. Screen mirroring has stopped."));
    m_strMap.insert(TIPS_ENDPOINT_SLEEPING, tr("The endpoint is in sleep mode and screen mirroring has stopped."));
    m_strMap.insert(TIPS_MIRROR_DISCONNECTED, tr("Screen mirroring disconnected"));
    m_strMap.insert(TIPS_MIRROR_CONTROL_CANCELED, tr("Mirroring control has been canceled."));
    m_strMap.insert(TIPS_CERT_CHECK_FAILED, tr("Failed to check the certificate."));
    m_strMap.insert(TIPS_CERT_UPDATE_FAILED, tr("Certificate update failed."));
    m_strMap.insert(TIPS_CERT_UPDATE_SWITCH_LAN, tr("Failed to update the certificate. Switch to the LAN and try again."));
    m_strMap.insert(TIPS_BYOM_SWITCH_TO_MIRROR, tr("BYOM is in use. Switch to the mirror & control function?"));
    m_strMap.insert(TIPS_MIRROR_NETWORK_EXCEPTION,
                    tr("The mirror & control service is disconnected due to a network exception."));
    m_strMap.insert(TIPS_MIRROR_PERMISSION_CANCELED, tr("The Mirror & Control permission has been canceled."));
    m_strMap.insert(TIPS_SHARE_PERMISSION_CANCELED, tr("The permission to share the screen has been canceled."));
    m_strMap.insert(TIPS_RELEASE_HOST_EXITS_PERMISSIONS,
                    tr("After the host role is released, you will automatically exit Permissions. Continue?"));
    m_strMap.insert(TIPS_DISABLE_MIRROR_RELEASES_HOST,
                    tr("Disabling Mirror & Control will automatically release the host role. Continue?"));
    m_strMap.insert(TIPS_MIRROR_SERVICE_ABNORMAL,
                    tr("The mirror & control service is abnormal. You are advised to diagnose the multicast "
                       "environment."));
    m_strMap.insert(TIPS_KEY_DRIVE_MISSING,
                    tr("The driver drive letter does not exist.Check the security software restriction policy "
                       "and USB policy of the computer. For details, see the Corvalink Key user guide."));
}

// Meant to run once per dialog: it hides the cancel button for some kinds, and nothing here shows
// it again for a later kind.
void ReConfirmation::InitPara(TIPSTYPE kind)
{
    qInfo() << " InitPara " << kind;
    // A kind missing from the map yields an empty string, which leaves the title blank.
    const QString text = m_strMap[kind];
    ui->widgetIsChair->setVisible(kind == TIPS_LEAVE_MEETING_CHAIRMAN);
    if (kind == TIPS_KEY_DRIVE_MISSING) {
        qInfo() << " CORVALINK_CHECK_KEY_EXIST ";
        // Set before saveChildrenInfo runs, so 14 pixels is recorded as the label's design font
        // size and scales from there.
        ui->labelTitle->setStyleSheet(
            QStringLiteral("font-size:14px;font-family:Microsoft YaHei UI;color:#333333;text-align:left;"));
    }
    ui->labelTitle->setText(text);
    // The pixmap is stretched to the label, so the icon grows with it when the dialog is rescaled.
    ui->labelConLoge->setScaledContents(true);
    if (kind == TIPS_LEAVE_MEETING_CHAIRMAN || kind == TIPS_LEAVE_MEETING) {
        ui->widgetLogo->show();
        ui->labelConLoge->setPixmap(QPixmap(QStringLiteral(":/image/images/124.png")));
    } else if (InitYellowlist().contains(kind)) {
        ui->widgetLogo->show();
        ui->labelConLoge->setPixmap(QPixmap(QStringLiteral(":/image/images/96.png")));
    } else {
        ui->widgetLogo->hide();
    }
    // Kinds not named here or in InitMirrorlist keep the button texts of the form.
    if (kind == TIPS_RESTART_FOR_LANGUAGE) {
        ui->pushButtonReCancel->setText(QObject::tr("Restart later"));
        ui->pushButtonReOK->setText(QObject::tr("Restart now"));
    } else if (kind == TIPS_MIRROR_SERVICE_ABNORMAL) {
        ui->pushButtonReCancel->setText(QObject::tr("Cancel"));
        ui->pushButtonReOK->setText(QObject::tr("Go"));
    }
    if (InitMirrorlist().contains(kind)) {
        ui->pushButtonReCancel->hide();
        ui->pushButtonReOK->setText(QObject::tr(" OK "));
    }
}

// Closing and cancelling both end in reject(), so a caller cannot tell them apart. The three click
// slots are tied to their buttons by name through setupUi; renaming a button or its slot breaks
// the tie without a compile error.
void ReConfirmation::on_pushButtonExit_clicked()
{
    qInfo() << "on_pushButtonExit_clicked : hide ReConfirmation";
    reject();
}

void ReConfirmation::on_pushButtonReOK_clicked()
{
    qInfo() << "on_pushButtonOK_clicked : accept ReConfirmation";
    accept();
}

void ReConfirmation::on_pushButtonReCancel_clicked()
{
    qInfo() << "on_pushButtonReCancel_clicked : retject ReConfirmation";
    reject();
}
