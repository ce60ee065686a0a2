// The local-address item's request text: options parsed, the item run over a fixed table.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "devm_items.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    bool v4 = false;
    bool v6 = false;
    ParseLocalIpOptions(text.c_str(), static_cast<uint32_t>(text.size()), &v4, &v6);
    NetworkAdapterTable table;
    memset(&table, 0, sizeof(table));
    table.count = 2;
    strcpy(table.records[0].ipv4, "10.1.2.3");
    strcpy(table.records[0].ipv6, "2001:db8::5");
    strcpy(table.records[1].ipv6, "fe80::1");
    (void)BuildLocalIpInfo(table, v4, v6);
    return 0;
}
