/* What the windows tell the user about the features that need the audio service. Ultrasonic
 * discovery listens through the service's scan microphone and the share's sound runs on the
 * service; the diagnosis page's ultrasound check does not ask the service yet, so Available()
 * still answers no and that check reports the service missing. */
#ifndef CORVALINK_AIDS_AUDIO_SERVICE_AVAILABILITY_H
#define CORVALINK_AIDS_AUDIO_SERVICE_AVAILABILITY_H

#include <QString>

namespace audio_service {

/* Whether the audio service runs on this computer. */
bool Available();
/* Whether ultrasonic discovery listens: the audio service's scan microphone hears the room. */
bool UltrasoundAvailable();
/* Why ultrasonic discovery, and its check, cannot run. */
QString NoUltrasoundText();

} // namespace audio_service

#endif
