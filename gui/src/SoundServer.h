/* Whether this computer's sound server answers. The share's sound is taken from the sound
 * server's default output and the microphone checks listen through it: without one the share is
 * silent and a microphone hears nothing, whatever the devices themselves could do. */
#ifndef CORVALINK_SOUND_SERVER_H
#define CORVALINK_SOUND_SERVER_H

namespace vyra {
namespace client {

/* Asks the sound server of this session (PULSE_SERVER, else the user's own) afresh; false when
 * none answers. Never starts a server. */
bool SoundServerAnswers();

} // namespace client
} // namespace vyra

#endif
