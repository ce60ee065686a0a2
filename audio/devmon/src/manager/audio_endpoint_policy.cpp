/*
 * Turns an endpoint id into the sound server's name and asks the audio device library to hide,
 * show or make that endpoint the default, folding its result codes into 0 or -1.
 */
#include "audio_endpoint_policy.h"

#include <cstdlib>

#include "devmon_internal.h"
#include "endpoint_ids.h"

namespace devmon {

// The explicit file path wins, then the configuration directory, then the home directory. An empty
// path variable counts as unset.
std::string ModuleStateFile()
{
    const char *set = getenv("VYRA_AUDIO_MODULE_STATE");
    if (set != nullptr && set[0] != '\0') {
        return set;
    }
    const char *config = getenv("XDG_CONFIG_HOME");
    // A relative directory is passed over, as the result would depend on where the process was
    // started.
    if (config != nullptr && config[0] == '/') {
        return std::string(config) + "/Corvalink/audio_modules.state";
    }
    const char *home = getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config/Corvalink/audio_modules.state";
}

int32_t AudioEndpoint::SetVisibility(Enumerator *enumerator, const AudWChar *id, bool visible)
{
    const std::string name = NameFromId(id);
    // Tested before enumerator->monitor() is called, so a null enumerator is refused and not
    // dereferenced.
    if (name.empty() || enumerator == nullptr) {
        return -1;
    }
    const int32_t rc = AudioDevSetVisible(enumerator->monitor(), ModuleStateFile().c_str(), name.c_str(), visible);
    if (rc == AUDIODEV_E_UNSUPPORTED) {
        Log(kManagerSource, __LINE__, "SetVisibility %s unsupported", name.c_str());
    }
    return rc == AUDIODEV_OK ? 0 : -1;
}

int32_t AudioEndpoint::SetDefault(Enumerator *enumerator, const AudWChar *id, uint32_t role)
{
    const std::string name = NameFromId(id);
    if (name.empty() || enumerator == nullptr || role != 0) {
        return -1;
    }
    return AudioDevSetDefault(enumerator->monitor(), name.c_str()) == AUDIODEV_OK ? 0 : -1;
}

}  // namespace devmon
