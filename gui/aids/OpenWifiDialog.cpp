#include "OpenWifiDialog.h"

#include "SetWifiControl.h"

OpenWifiDialog::OpenWifiDialog(QWidget *parent) : QVDialog(parent)
{
    setupUi(this);
    initWindows(widgetWindow, gridLayoutMain);
    saveChildrenInfo();
}

OpenWifiDialog::~OpenWifiDialog() = default;

void OpenWifiDialog::on_pushButtonExit_clicked() { hide(); }

void OpenWifiDialog::on_pushButtonOpenWifi_clicked()
{
    // The prompt goes first: the switch may wait on the system's policy agent.
    hide();
    SetWifiControl::SwitchWifiOn();
}

void OpenWifiDialog::on_pushButtonCancelOpenWifi_clicked() { hide(); }
