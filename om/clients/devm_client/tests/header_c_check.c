/* The public header is plain C: this file only has to compile as C11. */
#include <stddef.h>

#include "vyra_om_devm_client.h"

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
