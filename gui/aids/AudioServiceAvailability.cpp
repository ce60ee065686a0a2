/*
 * Answers with constants, probing nothing at run time; the explanation is looked up on each call
 * under the "AudioService" translation context.
 */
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

QString NoUltrasoundText()
{
    return QCoreApplication::translate("AudioService",
                                       "Ultrasonic discovery is not available on this computer: it listens through "
                                       "Corvalink's audio service, which is not available yet.");
}

} // namespace audio_service
