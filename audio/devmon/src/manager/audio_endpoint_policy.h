// The two policy operations on endpoints: which endpoint is the system default, and whether the
// virtual speakerphone's endpoints are shown. Defaults are the sound server's; visibility is the
// unloading and loading again of the modules the installer made and recorded in its state file.
#ifndef AUDIO_ENDPOINT_POLICY_H
#define AUDIO_ENDPOINT_POLICY_H

#include <cstdint>
#include <string>

#include "endpoint_access.h"

namespace devmon {

class AudioEndpoint {
public:
    // 0 on success; -1 for an empty id, an endpoint the installer did not make ("unsupported"),
    // or a call the server refused.
    static int32_t SetVisibility(Enumerator *enumerator, const AudWChar *id, bool visible);
    // Only the console role (0) exists on the sound server; other roles give -1.
    static int32_t SetDefault(Enumerator *enumerator, const AudWChar *id, uint32_t role);
};

}  // namespace devmon

#endif
