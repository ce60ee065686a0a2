// The configuration change notice on any items: keys picked from the watched ones (or any text),
// values of any bytes and counts; the thresholds collected and applied, the period, CRL operation
// and version handlers run. Configuration reads and writes stay inside the target.
#include <cstring>
#include <string>
#include <vector>

#include "cert_config.h"

namespace {

const char *const kKeys[] = {CERT_CFG_CERT_THRESHOLD, CERT_CFG_MANAGER_CERT_THRESHOLD, CERT_CFG_CRL_THRESHOLD,
                             CERT_CFG_MANAGER_CRL_THRESHOLD, CERT_CFG_CHECK_PERIOD,        CERT_CFG_CRL_OPERATION,
                             CERT_CFG_CERT_VERSION};

uint32_t Read(const char *, std::string *value)
{
    *value = "Fuzz Issuer";
    return 0u;
}

uint32_t Write(const char *, uint32_t) { return 0u; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    cert::CertConfigSetIoForTest(Read, Write);
    // Records: key selector byte, value count byte, then per value a length byte and its bytes.
    std::vector<ConfigCollectionItem> items;
    std::vector<std::vector<ConfigIndexedValue>> values;
    size_t pos = 0;
    while (pos + 2u <= size && items.size() < 16u) {
        ConfigCollectionItem item;
        std::memset(&item, 0, sizeof(item));
        const uint8_t sel = data[pos++];
        const uint8_t count = data[pos++] % 4u;
        const size_t nKeys = sizeof(kKeys) / sizeof(kKeys[0]);
        std::string key = sel < nKeys ? kKeys[sel] : std::string("CERTIFICATE.X") + std::to_string(sel);
        std::memcpy(item.key, key.data(), std::min(key.size(), sizeof(item.key) - 1u));
        item.keyLen = static_cast<uint8_t>(key.size());
        std::vector<ConfigIndexedValue> vals(count);
        for (uint8_t i = 0; i < count; ++i) {
            std::memset(&vals[i], 0, sizeof(vals[i]));
            const size_t len = pos < size ? data[pos++] % 16u : 0u;
            const size_t n = std::min(len, size - pos);
            std::memcpy(vals[i].data, data + pos, n);
            vals[i].len = static_cast<uint32_t>(n);
            pos += n;
        }
        item.valueCount = count;
        values.push_back(std::move(vals));
        items.push_back(item);
    }
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].vals = values[i].empty() ? nullptr : values[i].data();
    }
    ConfigCollections list;
    list.count = static_cast<uint32_t>(items.size());
    list.item = items.empty() ? nullptr : items.data();
    cert::CertConfigWatchNotify(0x10000u, 0u, 0u, &list);
    return 0;
}
