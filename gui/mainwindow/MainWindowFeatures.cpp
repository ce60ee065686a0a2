// The window's feature handlers (code entry, session and sharing, remote controller, mirror,
// menus and errors) before those features are built: each does nothing yet. The slots keep their
// places in the window's fixed table, and the forms' buttons are bound to them by name.
#include "MainWindow.h"

void MainWindow::dealUpGrade(QString) {}
void MainWindow::dealVerification(device::vyra::CertInfo *) {}

void MainWindow::showCodeCompletion(const QString &) {}
void MainWindow::fillProjectionCode(const QString &) {}
void MainWindow::moveAssociationDialog() {}

void MainWindow::slotTimerConnectTimeout() {}
void MainWindow::slotStartDiscover(QString) {}
void MainWindow::slotShowMuteVoiceWindow(bool) {}
void MainWindow::slotShowMuteWindow(bool) {}
void MainWindow::slotShowVideoWindow(bool) {}
void MainWindow::slotSetValumeValue(int) {}
void MainWindow::slotShowRemoteControlWindow() {}
void MainWindow::slotRemoteDeviceCapabilitys() {}
void MainWindow::slotSetting() {}
void MainWindow::slotLogInfo() {}
void MainWindow::slotUploadLog() {}
void MainWindow::slotShowUploadLogAfterCertCheck() {}
void MainWindow::slotCustomService() {}
void MainWindow::slotAbout() {}
void MainWindow::slotReconnect(bool) {}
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
void MainWindow::on_checkBoxMusic_clicked(bool) {}
void MainWindow::on_pushButtonMute_clicked() {}
void MainWindow::on_pushButtonOpenVideo_clicked() {}
void MainWindow::on_pushButtonMuter_clicked() {}
void MainWindow::on_pushButtonLeaveTheMeeting_clicked() {}
void MainWindow::on_pushButtonCloseRemoteControl_clicked() {}
void MainWindow::on_pushButtonCloseRemote_clicked() {}
void MainWindow::on_pushButtonremotoControl_clicked() {}
void MainWindow::on_pushButtonremotoControlLabel_clicked() {}
void MainWindow::on_pushButtonOpenRemoteControl_clicked() {}
void MainWindow::on_pushButtonRemote_clicked() {}
void MainWindow::on_pushButtonmirrorControl_clicked() {}
void MainWindow::on_pushButtonmirrorControlLabel_clicked() {}
void MainWindow::on_horizontalSliderVolume_sliderPressed() {}
void MainWindow::on_horizontalSliderVolume_sliderMoved() {}
void MainWindow::on_horizontalSliderVolume_sliderReleased() {}

// Owned by the remote controls, the mirror and the help entry points; called on the session's end.
void MainWindow::handleVolumeSliderRelease(QMouseEvent *) {}
void MainWindow::freshBYOMStates() {}
void MainWindow::stopMirrorControlLoading() {}
void MainWindow::showHelpFaqPage() {}
// Owned by the code entry.
bool MainWindow::isWaitSignRunning() const { return false; }
void MainWindow::startWaitSign() {}
void MainWindow::setLastCode(const QString &) {}
QString MainWindow::connectedDevice() const { return QString(); }
