// Hardware probes. The damage-driven desktop capture answers through the X11 capture layer's
// probe (shared-memory copies and damage reports on the desktop's server); the hardware encoder's
// oneVPL probe is not linked into this build yet, so it answers "not supported" and the callers
// take the software encoder.
#include "adapt_internal.h"
#include "vyra_screencap.h"

extern "C" {

bool IsSupportD3D11(void)
{
    // Asked anew each time: the desktop's server may have come or gone since.
    return VyraScrProbeDamageCapture() == 1;
}

bool SupportMsdkEncoder(void)
{
    return false;
}

bool IsSupportHardCodec(void)
{
    return SupportMsdkEncoder();
}

} // extern "C"
