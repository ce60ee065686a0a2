// The value maps the converters between the client's records and the conference records
// apply: the FEC scheme and the stream type.
#include "main_ctrl_internal.h"

uint32_t VideoSwitchSecTypeToJbxv(uint32_t northType)
{
    switch (northType) {
        case 0u: return 23u;
        case 1u: return 12u;
        case 2u: return 13u;
        default: return 0u;
    }
}

uint32_t VideoSwitchSecTypeToVyra(uint32_t internalType)
{
    switch (internalType) {
        case 23u: return 0u;
        case 12u: return 1u;
        case 13u: return 2u;
        default: return 3u;
    }
}

void VideoSwitchStrmType(uint32_t from, uint32_t *to)
{
    // Only the three stream types are carried; any other value leaves the target as it was.
    if (to != nullptr && from <= 2u) {
        *to = from;
    }
}

uint32_t VideoForcedEncStrmType(uint32_t requested)
{
    uint32_t forced = JBXV_GetForceStrmType();
    return forced <= 2u ? forced : requested;
}
