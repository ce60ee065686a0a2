/* The permission guide of the macOS variant (screen recording, camera, microphone,
 * accessibility). Built with the program and kept as a hidden singleton whose only live use here
 * is recording the main window's top edge; it is never shown on this platform. */
#ifndef CORVALINK_MAC_PREFFER_SETTING_FOR_MAC_H
#define CORVALINK_MAC_PREFFER_SETTING_FOR_MAC_H

#include "QVDialog.h"
#include "ui_PrefferSettingForMac.h"

class QTimer;

namespace device {
namespace vyra {
class ShareServiceController;
}
} // namespace device

class PrefferSettingForMac : public QVDialog, public Ui::PrefferSettingForMac {
    Q_OBJECT
public:
    /* The process-wide guide, made without parent on first use (null when it cannot be made; the
     * next call tries again) and destroyed when the application is about to quit. */
    static PrefferSettingForMac *getInstance();

    ~PrefferSettingForMac() override;

    void setShareServiceController(device::vyra::ShareServiceController *controller);
    void hideSkipBtn();
    /* Shows the rows of the permissions to ask for, fixes the height to them and polls. */
    void startQueTimer(bool audio, bool screen, bool accessibility);
    /* Styles a row by whether its permission is still missing (button enabled). */
    void updatePermissionRow(QLabel *picture, QPushButton *button);

    /* State for the tests. */
    int heightAnchorValue() const { return heightAnchor; }
    QTimer *pollTimer() const { return queryTimer; }

public slots:
    void on_pushButtonAssitant_clicked();
    void on_pushButtonECave_clicked();
    void on_pushButtonSetAudio_clicked();
    void on_pushButtonSkip_clicked();
    void slotQueryPermission();
    void resizeWindow() override;
    void setHeightAnchor(int y);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    explicit PrefferSettingForMac(QWidget *parent);

    device::vyra::ShareServiceController *controller = nullptr;
    QTimer *queryTimer = nullptr;
    bool askAudio = false;
    bool askScreen = false;
    bool askAccessibility = false;
    bool skipShown = true;
    int heightAnchor = 0;
};

#endif
