#include "PerssionMenuItemDialog.h"

#include <QDebug>
#include <QFontMetrics>
#include <QMap>
#include <QTimer>

#include <new>

#include "ReConfirmation.h"
#include "cast_permission.h"
#include "modal_guard.h"
#include "qvdialog_internal.h"
#include "ui_PerssionMenuItemDialog.h"

using device::vyra::ShareAppCastClientInfo;
using device::vyra::ShareServiceController;

namespace {

using namespace vyra::component;

constexpr int kLockMs = 1000;

const QString kPcIcon = QStringLiteral("border-image:url(:/image/images/icon_pc.png);");

/* The icon style sheet per client type; a type not in the table shows the PC icon. */
const QMap<int, QString> &IconTable()
{
    static const QMap<int, QString> table = [] {
        const QString phone = QStringLiteral("border-image:url(:/image/images/icon_phone.png);");
        const QString key = QStringLiteral("border-image:url(:/image/images/Key.png);");
        QMap<int, QString> t;
        for (int type : {0, 3, 6, 102}) {
            t.insert(type, kPcIcon);
        }
        for (int type : {1, 2, 4, 5}) {
            t.insert(type, phone);
        }
        t.insert(7, QStringLiteral("border-image:url(:/image/images/TOUCH_icon.png);"));
        t.insert(50, key);
        t.insert(51, key);
        return t;
    }();
    return table;
}

QString PermissionSheet(const char *stem, bool granted)
{
    return QStringLiteral("background-color: #FF000000;") +
           QStringLiteral("border-image:url(:/image/images/%1_Perssion_%2.png);")
               .arg(QLatin1String(stem), granted ? QStringLiteral("OFF") : QStringLiteral("ON"));
}

}  // namespace

PerssionMenuItemDialog::PerssionMenuItemDialog(QWidget *parent, ShareServiceController *controller)
    : QVDialog(parent),
      ui(new Ui::PerssionMenuItemDialogClass),
      m_controller(nullptr),
      m_itemInfo{},
      m_dialogParent(nullptr),
      m_mirrorTimer(nullptr),
      m_projectionTimer(nullptr)
{
    ui->setupUi(this);
    saveChildrenInfo();
    setStyleSheet(QStringLiteral("border-radius:0px;background-color: #FF000000;"));
    resizeWindow();
    m_controller = controller;
}

PerssionMenuItemDialog::~PerssionMenuItemDialog() { delete ui; }

void PerssionMenuItemDialog::SetDialogParent(QWidget *parent) { m_dialogParent = parent; }

void PerssionMenuItemDialog::SetItemData(ShareAppCastClientInfo &info)
{
    m_itemInfo = info;
    qInfo().noquote() << QStringLiteral("clientID:%1; clientName:%2;clientType:%3;castAuthValue:%4;serviceStatus: %5")
                             .arg(info.clientID)
                             .arg(QString::fromStdString(info.clientName))
                             .arg(info.clientType)
                             .arg(info.castAuthValue)
                             .arg(info.serviceStatus);
    ui->itemPushButtonMirror->setEnabled(true);
    ui->pushButtonProjection->setEnabled(true);
    FreshItemInfo();
}

void PerssionMenuItemDialog::FreshItemInfo()
{
    ui->itemPushButtonMirror->setStyleSheet(PermissionSheet("Mirror", (m_itemInfo.castAuthValue & kMirrorPermission) != 0));
    vyra::component::Repolish(ui->itemPushButtonMirror);
    ui->pushButtonProjection->setStyleSheet(
        PermissionSheet("Projection", (m_itemInfo.castAuthValue & kProjectionPermission) != 0));
    vyra::component::Repolish(ui->pushButtonProjection);
    ui->labelIcon->setStyleSheet(IconTable().value(m_itemInfo.clientType, kPcIcon));
    vyra::component::Repolish(ui->labelIcon);

    const QString name = QString::fromStdString(m_itemInfo.clientName);
    // The label's font comes from its style sheet, which applies once the label is polished.
    ui->labelDeviceName->ensurePolished();
    const QFontMetrics metrics(ui->labelDeviceName->font());
    ui->labelDeviceName->setText(metrics.elidedText(name, Qt::ElideRight, ui->labelDeviceName->maximumWidth()));
    SetLabelStatusText();
    update();
}

void PerssionMenuItemDialog::SetLabelStatusText()
{
    const int status = m_itemInfo.serviceStatus;
    QString text;
    if (IsModerator(m_itemInfo.castAuthValue)) {
        text += tr("Moderator | ");
    }
    if ((status & kProjecting) != 0) {
        text += tr("Projecting");
    }
    if ((status & kByomInUse) != 0) {
        if (text.contains(tr("Projecting"))) {
            text += tr(" | ");
        }
        text += tr("BYOM");
    }
    // The device's own list shows mirroring right after the other activities.
    if ((status & kMirroring) != 0) {
        text += tr("Mirroring");
    }
    if ((status & (kProjecting | kByomInUse | kMirroring)) == 0) {
        text += tr("Connected");
    }
    ui->labelHostStatus->setText(text);
}

void PerssionMenuItemDialog::LockButton(QTimer *&timer, QWidget *button)
{
    if (timer == nullptr) {
        timer = new (std::nothrow) QTimer(this);
        if (timer == nullptr) {
            return;
        }
        timer->setInterval(kLockMs);
        QTimer *self = timer;
        connect(timer, &QTimer::timeout, this, [self, button] {
            self->stop();
            button->setEnabled(true);
        });
    }
    timer->start();
    button->setEnabled(false);
}

void PerssionMenuItemDialog::on_itemPushButtonMirror_clicked()
{
    if (m_controller == nullptr) {
        return;
    }
    LockButton(m_mirrorTimer, ui->itemPushButtonMirror);
    if (IsModerator(m_itemInfo.castAuthValue)) {
        // A list refresh during the question destroys this row: then nothing is sent.
        auto *confirm = new (std::nothrow) ReConfirmation(m_dialogParent, TIPS_DISABLE_MIRROR_RELEASES_HOST);
        if (!vyra::component::AcceptedModally(confirm, this)) {
            return;
        }
    }
    qInfo().noquote() << QStringLiteral("SetCastAuth clientID:%1; castAuthValue :%2")
                             .arg(m_itemInfo.clientID)
                             .arg(m_itemInfo.castAuthValue);
    m_controller->SetCastAuth(m_itemInfo.clientID, kCastAuthMirror, Toggle(m_itemInfo.castAuthValue, kMirrorPermission));
}

void PerssionMenuItemDialog::on_pushButtonProjection_clicked()
{
    if (m_controller == nullptr) {
        return;
    }
    LockButton(m_projectionTimer, ui->pushButtonProjection);
    qInfo().noquote() << QStringLiteral("SetCastAuth clientID:%1; castAuthValue :%2")
                             .arg(m_itemInfo.clientID)
                             .arg(m_itemInfo.castAuthValue);
    m_controller->SetCastAuth(m_itemInfo.clientID, kCastAuthProjection,
                              Toggle(m_itemInfo.castAuthValue, kProjectionPermission));
}

void PerssionMenuItemDialog::resizeWindow() {}

void PerssionMenuItemDialog::mouseMoveEvent(QMouseEvent *) {}
