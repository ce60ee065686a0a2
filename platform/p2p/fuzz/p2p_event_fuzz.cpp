// One event line from the daemon: device names and group names come from other machines.
#include <stddef.h>
#include <stdint.h>

#include "vyra_p2p.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    VyraP2pEvent e;
    (void)VyraP2pParseEvent(reinterpret_cast<const char *>(data), static_cast<uint32_t>(size), &e);
    return 0;
}
