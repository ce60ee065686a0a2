#include "AudioServiceAvailability.h"

#include <QCoreApplication>

namespace audio_service {

bool Available()
{
    return false;
}

bool UltrasoundAvailable()
{
    return true;
}

QString NoShareSoundText()
{
    return QCoreApplication::translate("AudioService",
                                       "Sharing sends the picture only: this computer's sound cannot be shared yet, "
                                       "because Corvalink's audio service is not available on this computer.");
}

QString NoUltrasoundText()
{
    return QCoreApplication::translate("AudioService",
                                       "Ultrasonic discovery is not available on this computer: it listens through "
                                       "Corvalink's audio service, which is not available yet.");
}

} // namespace audio_service
