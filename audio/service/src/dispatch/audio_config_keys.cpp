// The configuration messages of the control task: which ids carry a configuration value, the
// store of the last values and their application to the engine. The service's key table is
// empty in this release, so no id is a configuration message and there is nothing to apply.
#include "audio_service_internal.h"

bool AudioIsConfigMsg(uint32_t msgId)
{
    (void)msgId;
    return false;
}

uint32_t AudioApplyConfig(const AudSerMsg *msg)
{
    (void)msg;
    return 0;
}

int32_t AudioApplyLastConfig(void)
{
    return 0;
}
