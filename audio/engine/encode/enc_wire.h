// The field writers and readers of the packets the encoder sites build (the engine's one set),
// and the sample rates of the rate codes.
#ifndef ENC_WIRE_H
#define ENC_WIRE_H

#include <stdint.h>

#include "aud_wire.h"

namespace encwire {

using audwire::Get16;
using audwire::Get32;
using audwire::Put16;
using audwire::Put16Le;
using audwire::Put32;
using audwire::Put32Le;

// Hz of a rate code 0..7; 0 above.
inline uint32_t RateHz(uint32_t code)
{
    static const uint32_t kHz[8] = {8000u, 16000u, 22050u, 32000u, 44100u, 48000u, 96000u, 192000u};
    return code < 8u ? kHz[code] : 0u;
}

}  // namespace encwire

#endif
