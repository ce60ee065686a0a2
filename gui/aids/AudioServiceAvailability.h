/* What the windows tell the user about the features that need the audio service and do not run on
 * it yet (ultrasonic discovery and its check): the service (issues 183 and 197) replaces this file
 * with the answers of the running service. The share's sound runs on the service. */
#ifndef CORVALINK_AIDS_AUDIO_SERVICE_AVAILABILITY_H
#define CORVALINK_AIDS_AUDIO_SERVICE_AVAILABILITY_H

#include <QString>

namespace audio_service {

/* Whether the audio service runs on this computer. */
bool Available();
/* Why ultrasonic discovery, and its check, cannot run. */
QString NoUltrasoundText();

} // namespace audio_service

#endif
