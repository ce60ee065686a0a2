// The daemon's answer about one peer.
#include <stddef.h>
#include <stdint.h>

#include "vyra_p2p.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Half of VYRA_P2P_NAME_LEN, so a name that would fit an event's field can still exceed this
    // buffer.
    char name[64];
    uint8_t persistent = 0;
    (void)VyraP2pParsePeer(reinterpret_cast<const char *>(data), static_cast<uint32_t>(size), name, sizeof(name),
                           &persistent);
    return 0;
}
