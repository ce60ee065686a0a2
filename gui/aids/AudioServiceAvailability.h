/* What the windows tell the user about the features that need the audio service (the computer's
 * sound in a share, ultrasonic discovery and its check), which this build does not have yet: the
 * service (issues 183 and 197) replaces this file with the answers of the running service.
 * Ultrasonic discovery itself already listens through the service's scan microphone. */
#ifndef CORVALINK_AIDS_AUDIO_SERVICE_AVAILABILITY_H
#define CORVALINK_AIDS_AUDIO_SERVICE_AVAILABILITY_H

#include <QString>

namespace audio_service {

/* Whether the audio service runs on this computer. */
bool Available();
/* Whether ultrasonic discovery listens: the audio service's scan microphone hears the room. */
bool UltrasoundAvailable();
/* Why a share carries no sound ("Cast audio"). */
QString NoShareSoundText();
/* Why ultrasonic discovery, and its check, cannot run. */
QString NoUltrasoundText();

} // namespace audio_service

#endif
