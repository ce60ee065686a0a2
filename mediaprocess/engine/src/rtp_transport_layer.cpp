// Stand-in for the transport layer until the UDP transports are built: nothing to start yet.
#include "rtp_transport_layer.h"

uint32_t TransportInit()
{
    return 0;
}
