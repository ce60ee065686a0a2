// The window's feature handlers (code entry, session and sharing, remote controller, mirror,
// menus and errors) before those features are built: each does nothing yet. The slots keep their
// places in the window's fixed table, and the forms' buttons are bound to them by name.
#include "MainWindow.h"

void MainWindow::dealOnSharingDisplay() {}
void MainWindow::dealOnSharingStop() {}
void MainWindow::dealServerStopShare() {}
void MainWindow::dealUpGrade(QString) {}
void MainWindow::dealVerification(device::vyra::CertInfo *) {}
void MainWindow::dealUpdateCodeList(QStringList) {}

void MainWindow::dealUpdateProjectionCodeList() {}

void MainWindow::slotSetting() {}
void MainWindow::slotLogInfo() {}
void MainWindow::slotUploadLog() {}
void MainWindow::slotShowUploadLogAfterCertCheck() {}
void MainWindow::slotCustomService() {}
void MainWindow::slotAbout() {}
void MainWindow::slotHideSettingMenu() {}
void MainWindow::slotPushButtonSetCode() {}
void MainWindow::slotCheckDeviceInfo() {}
void MainWindow::slotControlStatusChangecloseMirror() {}
void MainWindow::slotStartReverseShareingResult(int, ViewSize) {}
void MainWindow::slotStopReverseSharingResult(int) {}
void MainWindow::slotOnMirrorControlAuthResult(int) {}
void MainWindow::slotOnMirrorStatusChanged(int) {}
void MainWindow::slotOnMirrorAuth(ShareAppCastAuthInfo) {}
void MainWindow::slotOnMirrorAuthList(QList<ShareAppCastClientInfo>) {}
void MainWindow::slotShowNetworkDiagnosis() {}
void MainWindow::slotShowMatrixDialog(uint32_t) {}
void MainWindow::slotShowCoustomErrorToast(int) {}
void MainWindow::slotOnUltrasoundScanResult(QString) {}
void MainWindow::slotShowMirrorControlWindow() {}
void MainWindow::slotMulticastDiagnostics() {}
void MainWindow::slotFromSettingDismissUltrasonicShareCode() {}
void MainWindow::on_pushButtonMore_clicked() {}
void MainWindow::on_pushButtonHelp_clicked() {}
void MainWindow::on_pushButtonHelpMac_clicked() {}
void MainWindow::on_pushButtonTest_clicked() {}
void MainWindow::on_pushButtonStop_clicked() {}
void MainWindow::on_pushButtonDisConnect_clicked() {}
void MainWindow::on_pushButtonCloseRemoteControl_clicked() {}
void MainWindow::on_pushButtonmirrorControl_clicked() {}
void MainWindow::on_pushButtonmirrorControlLabel_clicked() {}
void MainWindow::on_projectionCode_clicked() {}
void MainWindow::on_projectionCode02_clicked() {}
void MainWindow::on_pushButtonExpand_clicked() {}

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
bool MainWindow::isOskAvailable() { return false; }      // the system's on-screen keyboard exists
void MainWindow::showOnScreenKeyboardOsk() {}            // opens the on-screen keyboard
void MainWindow::hideUltrasoundCodeDialog() {}                 // hides the heard-code list
void MainWindow::showShareWindow() {}                          // the share page of a connected device
