// What the room device's capabilities make of the window: the remote controls it offers, the
// volume range, the BYOM hint on the share page and the mirror-control tiles. GUI thread.
#include <QDebug>

#include <algorithm>
#include <mutex>

#include "Config.h"
#include "MainWindow.h"
#include "MirrorShowDialog.h"

using namespace device::vyra;

namespace {

// The volume range until the device gives its own.
constexpr uint32_t kDefaultVolumeRange = 21;

} // namespace

void MainWindow::slotRemoteDeviceCapabilitys()
{
    RemoteDeviceCapabilitys caps;
    {
        std::lock_guard<std::mutex> lock(m_recordLock);
        caps = m_DeviceCapablility;
    }
    if (MirrorShowDialog *mirror = mirrorWindow()) {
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
