/* The start-up prompt that offers to switch the WLAN radio on when Wi-Fi Direct projection is
 * possible but the radio is off. Enable switches it on; Cancel and the close button only hide. */
#ifndef CORVALINK_AIDS_OPEN_WIFI_DIALOG_H
#define CORVALINK_AIDS_OPEN_WIFI_DIALOG_H

#include "QVDialog.h"
#include "ui_OpenWifiDialog.h"

class OpenWifiDialog : public QVDialog, public Ui::OpenWifiDialog {
    Q_OBJECT
public:
    explicit OpenWifiDialog(QWidget *parent);
    ~OpenWifiDialog() override;

public slots:
    void on_pushButtonExit_clicked();
    void on_pushButtonOpenWifi_clicked();
    void on_pushButtonCancelOpenWifi_clicked();
};

#endif
