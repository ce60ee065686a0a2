// Codes the computer found by itself: the nearby search's code list and the code heard by the
// ultrasonic scan, shown as code buttons on the code page and in the full code list.
#include <QDebug>

#include "Config.h"
#include "MainWindow.h"

using namespace device::vyra;

bool MainWindow::checkUltrasonicWaveCapability()
{
    ultrasonicWaveLayout->setAlignment(lblFind, Qt::AlignTop);
    if (mShareServiceController == nullptr) {
        return false;
    }
    if (mShareServiceController->IsSupportUltrasoundScan() != 0) {
        Config *config = Config::getInstance();
        if (config != nullptr && config->isOpenOfUltrasound()) {
            return true;
        }
        qDebug() << "the switch for ultrasonic scanning is off";
        return false;
    }
    qDebug() << "checkUltrasonicWaveCapability m_isSupportOfHardware=false";
    return false;
}
