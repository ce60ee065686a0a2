/*
 * Probes for a sound server by opening a monitor on it and keeping only whether that worked.
 */
#include "SoundServer.h"

#include <QDebug>

#include "vyra_audiodev.h"
#include "vyra_audiodev_endpoint.h"

namespace vyra {
namespace client {

bool SoundServerAnswers()
{
    int32_t error = AUDIODEV_OK;
    AudioDevMonitor *monitor = AudioDevMonitorOpen(nullptr, nullptr, &error);
    if (monitor == nullptr) {
        qInfo() << "no sound server answers:" << error;
        return false;
    }
    // Without this, each successful probe would leave its monitor open.
    AudioDevMonitorClose(monitor);
    return true;
}

} // namespace client
} // namespace vyra
