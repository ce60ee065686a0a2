// The start of the transport layer, as the registry's start calls it.
#ifndef RTP_TRANSPORT_LAYER_H
#define RTP_TRANSPORT_LAYER_H

#include <stdint.h>

// 0, or 1 when the transport layer cannot start.
uint32_t TransportInit();

#endif
