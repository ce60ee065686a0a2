// What the stream plug-ins' tests with configuration keys and the audio client share: the real
// configuration service and the stand-in audio service task, started once per program, and a
// key written through the configuration service whose change has reached the listeners on the
// server task when the call returns.
#ifndef STREAM_CONFIG_H
#define STREAM_CONFIG_H

#include <string>

namespace strm_test {

// Starts the configuration service and the stand-in audio service task once per program.
void StartConfigAndAudio();
// Writes the key and waits until its change was told to the listeners on the server task.
void SetKey(const std::string &key, const std::string &value);
// Writes a key that no listener watches (it is only read) and waits until it reads back.
void SetValue(const std::string &key, const std::string &value);

} // namespace strm_test

#endif
