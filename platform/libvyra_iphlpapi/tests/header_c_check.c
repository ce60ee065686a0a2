/* The public header compiles as plain C. */
#include "vyra_iphlpapi.h"

uint32_t IphlpHeaderCheck(void);

uint32_t IphlpHeaderCheck(void)
{
    MIB_UNICASTIPADDRESS_ROW row = {0};
    MIB_IF_ROW2 entry = {0};
    IP_ADAPTER_ADDRESSES adapter = {0};
    return (uint32_t)sizeof(row) + entry.type + adapter.ifType + (uint32_t)MibInitialNotification;
}
