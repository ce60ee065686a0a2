/* The public header is plain C: this file only has to compile as C11. It also keeps the
 * platform layer's interface out of what every consumer of the client sees. */
#include <stddef.h>

#include "vyra_om_devm_client.h"

#ifdef VYRA_IPHLPAPI_H
#error "the client's public header brings in the platform layer's header"
#endif

/* A platform row is passed on without its layout being known here. */
void DevmHeaderCheckForward(const DevmUnicastAddrRow *row)
{
    IpChangeCallback(row);
}

_Static_assert(sizeof(VyraOmDevmNetworkAdapterInfo) == 348, "adapter record");
_Static_assert(offsetof(VyraOmDevmNetworkAdapterInfo, up) == offsetof(VyraOmDevmNetworkAdapterInfo, isUp),
               "both names of the up flag");
_Static_assert(offsetof(DevmSystemInfo, systemOsVersion) == 64, "system version");

int DevmHeaderCheckC(void)
{
    DevmGpuList list = {NULL, 0};
    VyraOmDevmNotifyFunc fn = NULL;
    return (int)list.count + (fn == NULL ? 0 : 1);
}
