/* Miracast support from the WLAN layer's peer-to-peer interface count. */
#include "WfdSupport.h"
#include "vyra_wlan.h"

extern "C" bool IsMiracastSupportedByWlan(void)
{
    uint32_t count = 0;
    return VyraWlanP2pInterfaceCount(&count) == VYRA_WLAN_OK && count > 0u;
}
