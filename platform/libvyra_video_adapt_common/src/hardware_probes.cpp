// Hardware probes. The damage-driven desktop capture answers through the X11 capture layer's
// probe and the hardware encoder through its oneVPL probe; neither is linked into this build yet,
// so both answer "not supported" and the callers take the GDI capturer and the software encoder.
#include "adapt_internal.h"

extern "C" {

bool IsSupportD3D11(void)
{
    return false;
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
