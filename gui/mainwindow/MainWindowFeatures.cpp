// The window's feature handlers (code entry, session and sharing, remote controller, mirror,
// menus and errors) before those features are built: each does nothing yet. The slots keep their
// places in the window's fixed table, and the forms' buttons are bound to them by name.
#include "MainWindow.h"

void MainWindow::dealOnSharingDisplay() {}
void MainWindow::dealOnSharingStop() {}
void MainWindow::dealServerStopShare() {}
void MainWindow::dealUpdateCodeList(QStringList) {}

void MainWindow::dealUpdateProjectionCodeList() {}
void MainWindow::showCodeCompletion(const QString &) {}
void MainWindow::fillProjectionCode(const QString &) {}
void MainWindow::moveAssociationDialog() {}

void MainWindow::slotTimerConnectTimeout() {}
void MainWindow::slotTimerSendTimeout() {}
void MainWindow::slotStartDiscover(QString) {}
void MainWindow::slotShowMuteVoiceWindow(bool) {}
void MainWindow::slotShowMuteWindow(bool) {}
void MainWindow::slotShowVideoWindow(bool) {}
void MainWindow::slotSetValumeValue(int) {}
void MainWindow::slotShowRemoteControlWindow() {}
void MainWindow::slotRemoteDeviceCapabilitys() {}
void MainWindow::slotReconnect(bool) {}
void MainWindow::slotPushButtonSetCode() {}
void MainWindow::slotShowMatrixDialog(uint32_t) {}
void MainWindow::slotOnUltrasoundScanResult(QString) {}
void MainWindow::slotFromSettingDismissUltrasonicShareCode() {}
void MainWindow::on_pushButtonNum0_clicked() {}
void MainWindow::on_pushButtonNum1_clicked() {}
void MainWindow::on_pushButtonNum2_clicked() {}
void MainWindow::on_pushButtonNum3_clicked() {}
void MainWindow::on_pushButtonNum4_clicked() {}
void MainWindow::on_pushButtonNum5_clicked() {}
void MainWindow::on_pushButtonNum6_clicked() {}
void MainWindow::on_pushButtonNum7_clicked() {}
void MainWindow::on_pushButtonNum8_clicked() {}
void MainWindow::on_pushButtonNum9_clicked() {}
void MainWindow::on_pushButtonDelete_clicked() {}
void MainWindow::on_pushButtonClear_clicked() {}
void MainWindow::on_pushButtonChooseKeyNum_clicked() {}
void MainWindow::on_pushButtonStop_clicked() {}
void MainWindow::on_pushButtonDisConnect_clicked() {}
void MainWindow::on_checkBoxMusic_clicked(bool) {}
void MainWindow::on_pushButtonMute_clicked() {}
void MainWindow::on_pushButtonOpenVideo_clicked() {}
void MainWindow::on_pushButtonMuter_clicked() {}
void MainWindow::on_pushButtonLeaveTheMeeting_clicked() {}
void MainWindow::on_pushButtonCloseRemote_clicked() {}
void MainWindow::on_pushButtonremotoControl_clicked() {}
void MainWindow::on_pushButtonremotoControlLabel_clicked() {}
void MainWindow::on_pushButtonOpenRemoteControl_clicked() {}
void MainWindow::on_pushButtonRemote_clicked() {}
void MainWindow::on_horizontalSliderVolume_sliderPressed() {}
void MainWindow::on_horizontalSliderVolume_sliderMoved() {}
void MainWindow::on_horizontalSliderVolume_sliderReleased() {}
void MainWindow::on_projectionCode_clicked() {}
void MainWindow::on_projectionCode02_clicked() {}
void MainWindow::on_pushButtonExpand_clicked() {}

// Owned by the sharing and shutdown code, which replaces these; until then they do nothing.
void MainWindow::stopShareLoading() {}
void MainWindow::showShareWindow() {}
void MainWindow::showStopShareWindow() {}
void MainWindow::keepScreenOn() {}
// Called by the spine; their bodies come with the features that own them.
void MainWindow::showMainWindow() {}                     // session end: back to code entry
void MainWindow::registerSessionNotification() {}        // session lock ends the session
void MainWindow::keepScreenOnWithConfigAndConnected() {} // keep-awake while connected
void MainWindow::disableKeepScreenOn() {}                // keep-awake released
bool MainWindow::checkUltrasonicWaveCapability() { return false; } // ultrasonic scan usable
void MainWindow::dismissUltrasonicShareCode() {}         // hides the heard-code strip
void MainWindow::updateConnectLabel() {}                 // the device-name line of the share page
void MainWindow::sendUltrasoundListCode(QString) {}      // a code chosen in the full code list
void MainWindow::hideUltrasoundListWave() {}             // the full code list folded up
