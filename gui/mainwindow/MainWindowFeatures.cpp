// The window's feature handlers (code entry, session and sharing, remote controller, mirror,
// menus and errors) before those features are built: each does nothing yet. The slots keep their
// places in the window's fixed table, and the forms' buttons are bound to them by name.
#include "MainWindow.h"

void MainWindow::dealUpGrade(QString) {}
void MainWindow::dealVerification(device::vyra::CertInfo *) {}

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
void MainWindow::slotShowCoustomErrorToast(int) {}
void MainWindow::slotShowMirrorControlWindow() {}
void MainWindow::slotMulticastDiagnostics() {}
void MainWindow::on_pushButtonMore_clicked() {}
void MainWindow::on_pushButtonHelp_clicked() {}
void MainWindow::on_pushButtonHelpMac_clicked() {}
void MainWindow::on_pushButtonTest_clicked() {}
void MainWindow::on_pushButtonCloseRemoteControl_clicked() {}
void MainWindow::on_pushButtonmirrorControl_clicked() {}
void MainWindow::on_pushButtonmirrorControlLabel_clicked() {}

// Called by the spine and the session features; their bodies come with the features that own them.
void MainWindow::registerSessionNotification() {} // the session watch starts with the window here
void MainWindow::sendUltrasoundListCode(QString) {} // a code chosen in the full code list
void MainWindow::hideUltrasoundListWave() {}        // the full code list folded up
bool MainWindow::isOskAvailable() { return false; } // the system's on-screen keyboard exists
void MainWindow::showOnScreenKeyboardOsk() {}       // opens the on-screen keyboard
void MainWindow::stopMirrorControlLoading() {}      // the mirror button's waiting animation
void MainWindow::showHelpFaqPage() {}               // the help window on its FAQ list
