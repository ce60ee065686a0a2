// The device manager over the sound server is not built yet: no manager is made, so every
// endpoint request does nothing and the engine hears of no endpoint.
#include "devmon_internal.h"

namespace devmon {

int32_t AudioDevManagerInit(const char *, const AudMonitCallbacks *)
{
    return CurrentManager() != nullptr ? 1 : 0;
}

int32_t AudioDevManagerDeInit()
{
    return 0;
}

}  // namespace devmon
