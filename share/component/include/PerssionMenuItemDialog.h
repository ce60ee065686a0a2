/* One row of the cast-client list on the permissions page of the mirror panel: the client's
 * kind, name, role and activities, and two buttons with which the moderator grants or revokes
 * its mirror and projection permissions. A press only locks its button for a second; the
 * images change when the panel rebuilds the list from the device's next client list. */
#ifndef VYRA_SHARE_PERSSION_MENU_ITEM_DIALOG_H
#define VYRA_SHARE_PERSSION_MENU_ITEM_DIALOG_H

#include "QVDialog.h"
#include "corvalink_sdk_interfaces.h"
#include "libvyra_share_component_export.h"

class QMouseEvent;
class QTimer;

namespace Ui {
class PerssionMenuItemDialogClass;
}

class VYRA_SHARE_COMPONENT_API PerssionMenuItemDialog : public QVDialog {
    Q_OBJECT
public:
    PerssionMenuItemDialog(QWidget *parent, device::vyra::ShareServiceController *controller);
    ~PerssionMenuItemDialog() override;

    /* The widget that parents the row's confirmation windows. */
    void SetDialogParent(QWidget *parent);
    /* Takes the client, unlocks both buttons and redraws the row. */
    void SetItemData(device::vyra::ShareAppCastClientInfo &info);
    /* Redraws the row from the client it holds. */
    void FreshItemInfo();
    /* The role and activity text under the name. */
    void SetLabelStatusText();

private slots:
    void on_itemPushButtonMirror_clicked();
    void on_pushButtonProjection_clicked();

public slots:
    /* Nothing: the row keeps its designed sizes. */
    void resizeWindow() override;

protected:
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    /* Disables button and starts (creating on first use) the timer that enables it again. */
    void LockButton(QTimer *&timer, QWidget *button);

    friend class PerssionMenuItemDialogProbe;

    Ui::PerssionMenuItemDialogClass *ui;
    device::vyra::ShareServiceController *m_controller;
    device::vyra::ShareAppCastClientInfo m_itemInfo;
    QWidget *m_dialogParent;
    QTimer *m_mirrorTimer;
    QTimer *m_projectionTimer;
};

#endif
