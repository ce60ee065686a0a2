// The remote controller of the connected room device: its page, the microphone, camera and
// speaker buttons, the leave-meeting button, the "Cast audio" box, the speaker volume slider, and
// what the device's capabilities make of the share page (remote controls, volume range, BYOM
// hint, mirror-control tiles). All of it runs on the GUI thread.
#include <QCursor>
#include <QDebug>
#include <QMouseEvent>
#include <QPointer>
#include <QSlider>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <new>

#include "Config.h"
#include "MainWindow.h"
#include "MirrorShowDialog.h"
#include "ReConfirmation.h"

using namespace device::vyra;

namespace {

// The radius of the round microphone and camera buttons, in unscaled pixels.
constexpr double kRoundButtonRadius = 36.0;
// The slider grows by this much while it is held.
constexpr double kHeldSliderFactor = 1.1;
// The volume range until the device gives its own.
constexpr uint32_t kDefaultVolumeRange = 21;

MirrorShowDialog *Mirror(const QPointer<QWidget> &w)
{
    return qobject_cast<MirrorShowDialog *>(w.data());
}

// A non-negative double toward zero as an unsigned step or position, saturating at the top.
uint32_t TruncUnsigned(double v)
{
    if (!(v > 0.0)) {
        return 0;
    }
    if (v >= 4294967295.0) {
        return UINT32_MAX;
    }
    return static_cast<uint32_t>(v);
}

} // namespace

// ---- Helpers

void MainWindow::renameForLook(QWidget *w, const QString &name)
{
    w->setObjectName(name);
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->repaint();
}

// ---- The remote page

void MainWindow::requestRemotePage()
{
    m_remotePageRequested = true;
    qInfo() << "query micstatus camstatus voicestatus volume...";
    if (mShareServiceController != nullptr) {
        mShareServiceController->GetRemoteServiceStatus();
    }
}

void MainWindow::on_pushButtonOpenRemoteControl_clicked()
{
    requestRemotePage();
}

void MainWindow::on_pushButtonRemote_clicked()
{
    qInfo() << "on_pushButtonRemote_clicked";
    requestRemotePage();
}

void MainWindow::on_pushButtonremotoControl_clicked()
{
    qInfo() << "on_pushButtonremotoControl_clicked";
    requestRemotePage();
}

void MainWindow::on_pushButtonremotoControlLabel_clicked()
{
    qInfo() << "on_pushButtonremotoControlLabel_clicked";
    requestRemotePage();
}

void MainWindow::on_pushButtonCloseRemote_clicked()
{
    qInfo() << "on_pushButtonCloseRemote_clicked";
    on_pushButtonCloseRemoteControl_clicked();
}

void MainWindow::slotShowRemoteControlWindow()
{
    qInfo() << "slotShowRemoteControlWindow";
    pushButtonLeaveTheMeeting->setVisible(m_confState.load() == 1);
    if (m_remotePageRequested) {
        stackedWidget->setCurrentIndex(2);
        m_remotePageRequested = false;
    }
}

void MainWindow::slotShowMuteWindow(bool isOpen)
{
    qInfo() << "showMuteWindow  " << isOpen;
    renameForLook(pushButtonMute, isOpen ? QStringLiteral("pushButtonMute") : QStringLiteral("pushButtonUnMute"));
    if (MirrorShowDialog *mirror = Mirror(m_mirrorShowDialog)) {
        mirror->HandleUpdateMicMuteNotify(!isOpen);
    }
}

void MainWindow::slotShowVideoWindow(bool isOpen)
{
    qInfo() << "showVideoWindow  " << isOpen;
    renameForLook(pushButtonOpenVideo,
                  isOpen ? QStringLiteral("pushButtonVideo") : QStringLiteral("pushButtonOpenVideo"));
    if (MirrorShowDialog *mirror = Mirror(m_mirrorShowDialog)) {
        mirror->HandleUpdateCameraMuteNotfiy(isOpen);
    }
}

// ---- The mute buttons: each asks for the opposite of what its name shows, and keeps its name
// until the device reports the change.

bool MainWindow::clickInsideRoundButton(QWidget *button)
{
    QPoint centre = button->geometry().center();
    for (QWidget *p = button->parentWidget(); p != nullptr && p != this; p = p->parentWidget()) {
        centre = p->mapToParent(centre);
    }
    const QPoint cursor = mapFromGlobal(QCursor::pos());
    const double radius = kRoundButtonRadius * rateFor(this);
    const int dx = cursor.x() - centre.x();
    const int dy = cursor.y() - centre.y();
    // A far cursor must not overflow the sum of squares.
    const int64_t sum = static_cast<int64_t>(dx) * dx + static_cast<int64_t>(dy) * dy;
    const float distance = std::sqrt(static_cast<float>(sum));
    return radius > distance;
}

void MainWindow::requestOpposite(QWidget *button, const QString &offName, int (ShareServiceController::*request)(bool))
{
    if (mShareServiceController == nullptr) {
        return;
    }
    const QString name = button->objectName();
    const bool mute = !name.contains(offName);
    qInfo() << name << " value " << mute;
    (mShareServiceController->*request)(mute);
}

void MainWindow::on_pushButtonMute_clicked()
{
    qInfo() << "mute the mic....";
    if (clickInsideRoundButton(pushButtonMute)) {
        requestOpposite(pushButtonMute, QStringLiteral("pushButtonUnMute"), &ShareServiceController::SetRemoteMicMute);
    }
}

void MainWindow::on_pushButtonOpenVideo_clicked()
{
    if (!clickInsideRoundButton(pushButtonOpenVideo)) {
        return;
    }
    qInfo() << "open camera...";
    requestOpposite(pushButtonOpenVideo, QStringLiteral("pushButtonOpenVideo"),
                    &ShareServiceController::SetRemoteCameraMute);
}

void MainWindow::on_pushButtonMuter_clicked()
{
    qInfo() << "mute the speaker....";
    if (m_remoteVolume == 0) {
        qInfo() << "volume is zero, so mute return";
        return;
    }
    requestOpposite(pushButtonMuter, QStringLiteral("pushButtonUnMuter"), &ShareServiceController::SetRemoteSpeakerMute);
}

// ---- Leaving the meeting and casting audio

void MainWindow::on_pushButtonLeaveTheMeeting_clicked()
{
    const bool chairman = m_isChairman.load();
    qInfo() << "TheMeeting_clicked:hoststatus:" << chairman;
    QPointer<ReConfirmation> confirm =
        new (std::nothrow) ReConfirmation(this, chairman ? TIPS_LEAVE_MEETING_CHAIRMAN : TIPS_LEAVE_MEETING);
    if (confirm.isNull()) {
        return;
    }
    connect(this, &MainWindow::signalCloseWndows, confirm.data(), &QWidget::close);
    auto place = [&] { confirm->move(pos() + getWindowCenter() - confirm->getWindowCenter()); };
    place();
    confirm->resizeWindow();
    confirm->setAttribute(Qt::WA_ShowModal, true);
    confirm->showDialog();
    place();
    if (mShareServiceController != nullptr) {
        const int accepted = confirm->exec();
        // The window may have gone while the question was open; then nothing is sent.
        if (accepted != 0 && !confirm.isNull()) {
            if (chairman && confirm->GetCheckboxVisibleStatus()) {
                mShareServiceController->EndConference();
            } else {
                mShareServiceController->LeaveConference();
            }
        }
    }
    delete confirm.data();
}

void MainWindow::on_checkBoxMusic_clicked(bool on)
{
    qInfo() << "on_checkBoxMusic_clicked on = " << on;
    if (Config *config = Config::getInstance()) {
        config->setClientplay(on);
    }
    const bool prompt = m_isSharing && on;
    if (!prompt) {
        AudioRecognitionChange(false);
    }
    if (mShareServiceController != nullptr) {
        device::vyra::SharePolicy policy{1, on, true};
        mShareServiceController->SetPolicy(policy);
    }
    if (prompt) {
        AudioRecognitionChange(true);
    }
}

// ---- The volume slider

uint32_t MainWindow::valueRangeConversion(uint32_t value, uint32_t toDevice)
{
    const uint32_t maxRange = static_cast<uint32_t>(std::max(horizontalSliderVolume->maximum(), 0));
    const uint32_t steps = static_cast<uint32_t>(std::max(m_maxRangeValue, 0));
    qInfo() << " m_maxRangeValue " << steps << "  maxRange   " << maxRange << "  value  " << value;
    // Device step s (1 <= s < R) stands in the middle of the s-th of R - 1 equal bands.
    const double step = maxRange / (steps - 1.0);
    if (toDevice != 0) {
        if (value == 0) {
            return 0;
        }
        if (value >= maxRange) {
            return steps;
        }
        return TruncUnsigned(value / step + 1.0);
    }
    if (value >= steps) {
        return maxRange;
    }
    if (value == 0) {
        return 0;
    }
    return TruncUnsigned((value - 1) * step + 0.5 * step);
}

void MainWindow::moveSliderToClick(QSlider *slider, QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const bool horizontal = slider->orientation() == Qt::Horizontal;
    const QSize hint = slider->minimumSizeHint();
    const int handle = horizontal ? hint.width() : hint.height();
    int len;
    int p;
    if (horizontal) {
        len = slider->width();
        p = qRound(event->localPos().x());
        if (slider->invertedAppearance()) {
            p = len - p;
        }
    } else {
        len = slider->height();
        p = slider->invertedAppearance() ? qRound(event->localPos().y()) : len - qRound(event->localPos().y());
    }
    if (len - handle <= 0) {
        return;
    }
    const double span = static_cast<double>(slider->maximum()) - slider->minimum();
    const double offset = std::trunc((p - 0.5 * handle) / (len - handle) * span);
    const int v = static_cast<int>(std::clamp(slider->minimum() + offset, -2147483648.0, 2147483647.0));
    const int half = handle / 2;
    const int cur = slider->value();
    // A click on the handle itself leaves it where it stands.
    if (v < cur - half || v > cur + half) {
        slider->setValue(v);
    }
}

void MainWindow::handleVolumeSliderRelease(QMouseEvent *event)
{
    moveSliderToClick(horizontalSliderVolume, event);
    const uint32_t v = valueRangeConversion(static_cast<uint32_t>(horizontalSliderVolume->value()), 1);
    qInfo() << "set volume value = " << v;
    if (mShareServiceController != nullptr) {
        mShareServiceController->SetRemoteSpeakerVolume(static_cast<int>(std::min(v, kRemoteVolumeLimit)));
    }
}

void MainWindow::applyVolumeSliderLook(double factor)
{
    if (horizontalSliderVolume->orientation() != Qt::Horizontal) {
        return;
    }
    applySliderLook(horizontalSliderVolume, rateFor(this), factor);
}

void MainWindow::on_horizontalSliderVolume_sliderPressed()
{
    qInfo() << "on_horizontalSliderVolume_sliderPressed";
    applyVolumeSliderLook(kHeldSliderFactor);
}

void MainWindow::on_horizontalSliderVolume_sliderMoved()
{
    qInfo() << "on_horizontalSliderVolume_sliderMoved";
    applyVolumeSliderLook(kHeldSliderFactor);
}

void MainWindow::on_horizontalSliderVolume_sliderReleased()
{
    qInfo() << "on_horizontalSliderVolume_sliderReleased";
    applyVolumeSliderLook(1.0);
}

void MainWindow::slotSetValumeValue(int value)
{
    qInfo() << "Handler speaker volume" << value;
    // A negative report is no volume at all.
    m_remoteVolume = static_cast<uint32_t>(std::max(value, 0));
    slotShowMuteVoiceWindow(valueRangeConversion(m_remoteVolume, 0) != 0);
    if (MirrorShowDialog *mirror = Mirror(m_mirrorShowDialog)) {
        mirror->HandleUpdateSpeakerVolumeNotify(value);
    }
}

void MainWindow::slotShowMuteVoiceWindow(bool isOpen)
{
    qInfo() << "showMuteVoiceWindow  " << isOpen;
    const uint32_t target = isOpen ? valueRangeConversion(m_remoteVolume, 0) : 0;
    const uint32_t current = valueRangeConversion(static_cast<uint32_t>(horizontalSliderVolume->value()), 1);
    // A slider already standing in the reported step's band keeps its exact position.
    if (target == 0 || m_remoteVolume != current) {
        horizontalSliderVolume->setValue(static_cast<int>(std::min<uint32_t>(target, INT32_MAX)));
        qInfo() << "end the value";
        horizontalSliderVolume->repaint();
    }
    renameForLook(pushButtonMuter, isOpen ? QStringLiteral("pushButtonMuter") : QStringLiteral("pushButtonUnMuter"));
    if (MirrorShowDialog *mirror = Mirror(m_mirrorShowDialog)) {
        mirror->HandleUpdateSpeakerMuteNotify(isOpen);
    }
}

// ---- The device's capabilities

void MainWindow::slotRemoteDeviceCapabilitys()
{
    RemoteDeviceCapabilitys caps;
    {
        std::lock_guard<std::mutex> lock(m_recordLock);
        caps = m_DeviceCapablility;
    }
    if (MirrorShowDialog *mirror = Mirror(m_mirrorShowDialog)) {
        mirror->setRemoteDeviceCapabilitys(caps);
    }
    pushButtonOpenVideo->setVisible(caps.camera == 1);
    labelCamera->setVisible(caps.camera == 1);
    pushButtonMute->setVisible(caps.microphone == 1);
    labelMicrophone->setVisible(caps.microphone == 1);
    const bool controls = caps.camera != 0 || caps.microphone != 0;
    widget_7->setVisible(controls);
    if (caps.volume != 0) {
        // Volumes above what the device accepts cannot be sent: the slider spans what can.
        m_maxRangeValue = static_cast<int>(std::min(caps.volume, kRemoteVolumeLimit));
        widgetOpenRemotoControl->setVisible(true);
    } else {
        m_maxRangeValue = static_cast<int>(kDefaultVolumeRange);
        widgetOpenRemotoControl->setVisible(controls);
    }
    if (mShareServiceController == nullptr) {
        return;
    }
    freshBYOMStates();
    if (Config *config = Config::getInstance()) {
        config->setIsSupportBYOM(caps.isSupportBYOM != 0);
        config->setIsSwitchOpen(caps.byomSwitchStatus != 0);
    }
    qInfo() << " m_DeviceCapablility.isSupportMirrorControl " << caps.imageCtlSupport;
    stackedWidget_2->setCurrentIndex(caps.imageCtlSupport != 0 ? 1 : 0);
}

void MainWindow::freshBYOMStates()
{
    if (mShareServiceController == nullptr) {
        return;
    }
    RemoteDeviceCapabilitys caps;
    {
        std::lock_guard<std::mutex> lock(m_recordLock);
        caps = m_DeviceCapablility;
    }
    if (mShareServiceController->GetShareStatus() > 2) {
        widgetBYOMTips->setVisible(caps.byomDriverStatus != 0);
        return;
    }
    if (caps.isBYOMDriverError != 0) {
        qInfo() << "isBYOMDriverError true ";
        labelBYOMTips->setText(
            tr("<head><style>p::selection {color: #99333333;}</style></head><p style='color:#99333333;'>The BYOM "
               "driver is abnormal. For details, see <a href = '#'>FAQs</a></p>"));
        widgetBYOMTips->setVisible(true);
        return;
    }
    labelBYOMTips->setText(tr("Support BYOM function"));
    widgetBYOMTips->setVisible(caps.isSupportBYOM != 0 && caps.byomDriverStatus != 0 &&
                               caps.byomSwitchStatus != 0);
}
