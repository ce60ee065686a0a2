// The remote device's speaker volume on the slider of the remote page: the conversion between
// slider positions and device steps, a click moving the handle, the volume sent on release, the
// device's reports shown, and the slider's larger look while it is held. GUI thread.
#include <QDebug>
#include <QMouseEvent>
#include <QSlider>

#include <algorithm>
#include <cmath>

#include "MainWindow.h"
#include "MirrorShowDialog.h"

namespace {

// The slider grows by this much while it is held.
constexpr double kHeldSliderFactor = 1.1;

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
    if (MirrorShowDialog *mirror = mirrorWindow()) {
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
    if (MirrorShowDialog *mirror = mirrorWindow()) {
        mirror->HandleUpdateSpeakerMuteNotify(isOpen);
    }
}
