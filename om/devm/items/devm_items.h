/*
 * The device-information inspection items of the device-management service: their handlers,
 * the adapter table they share and the helpers the tests reach.
 */
#ifndef DEVM_ITEMS_H
#define DEVM_ITEMS_H

#include <stdint.h>

#include <string>

#include "vyra_iphlpapi.h"
#include "vyra_om_devm_client.h"
#include "vyra_om_inspect_engine_client.h"

// The eight handlers (the inspection client calls them on its own thread).
void DiagnoseDeviceModel(const char *text, uint32_t len, InspectItemResult *result);
void DiagnoseSystemVersion(const char *text, uint32_t len, InspectItemResult *result);
void DiagnoseNetworkInterfaceCard(const char *text, uint32_t len, InspectItemResult *result);
void DiagnoseGpu(const char *text, uint32_t len, InspectItemResult *result);
void DiagnoseLocalIp(const char *text, uint32_t len, InspectItemResult *result);
void DiagnoseP2pWirelessAdapter(const char *text, uint32_t len, InspectItemResult *result);
void DiagnoseP2pAdapter(const char *text, uint32_t len, InspectItemResult *result);
void DiagnoseWifiState(const char *text, uint32_t len, InspectItemResult *result);

// One adapter of the table: the device-management client's adapter record.
typedef VyraOmDevmNetworkAdapterInfo NetworkAdapterRecord;

#define DEVM_ITEM_ADAPTER_MAX 10u
#define DEVM_ITEM_INFO_MAX 511u /* characters of an information text */

// The adapter table of one item run. Each run keeps its own (the items never share it).
struct NetworkAdapterTable {
    NetworkAdapterRecord records[DEVM_ITEM_ADAPTER_MAX];
    uint32_t count;
};

// Fills the table from the system's adapter list: 0, or -1 when the list cannot be read.
int getNetworkAdapterInfo(NetworkAdapterTable *table);
// 2 software loopback, 1 virtual (no addresses are taken), 0 anything else.
int IsVirtualAdapter(uint32_t ifType, const char *description);
bool IsP2pAdapterName(const char *description);
// The address as the log shows it ("192.*.*.23", "fe80:0:1::").
std::string MaskAddress(const char *addr);
// The options of a local-address request: IPv4 on and IPv6 off unless the text says otherwise.
void ParseLocalIpOptions(const char *text, uint32_t len, bool *ipv4, bool *ipv6);
// The local-address item's information from a table and the options ("" when nothing counts).
std::string BuildLocalIpInfo(const NetworkAdapterTable &table, bool ipv4, bool ipv6);

// Test seam: the adapter list the items read (null: the system's).
typedef uint32_t (*DevmAdapterSource)(uint32_t family, uint32_t flags, void *reserved, IP_ADAPTER_ADDRESSES *list,
                                      uint32_t *size);
void DevmItemsSetAdapterSourceForTest(DevmAdapterSource source);

#endif /* DEVM_ITEMS_H */
