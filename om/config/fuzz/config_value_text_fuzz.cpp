// Key and value texts as a request names them: any key (instance suffix, case, dots) with any
// value. A write the manager accepts stores exactly that value under exactly that instance,
// and every stored value still passes its item's checker; a refused write changes nothing.
#include "fuzz_support.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ConfigLogSeamSetSink(config_fuzz::QuietLog);
    static vyra_config_mgr *mgr = config_fuzz::NewManager();
    // key NUL value (a missing NUL: all key, empty value)
    const char *text = reinterpret_cast<const char *>(data);
    const void *nul = std::memchr(data, 0, size);
    const size_t keyLen = nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t *>(nul) - data) : size;
    const std::string key(text, keyLen);
    const std::string value = nul != nullptr ? std::string(text + keyLen + 1, size - keyLen - 1) : std::string();

    const ConfigItemTable before = mgr->items;
    std::vector<std::string> modules;
    const int ret = mgr->SetValue(key, value, modules);
    if (ret == 0) {
        std::string stored;
        if (mgr->GetValue(key, stored, false) != 0 || stored != value) {
            std::fprintf(stderr, "accepted [%s] but reads back [%s]\n", value.c_str(), stored.c_str());
            std::abort();
        }
    } else {
        for (const auto &entry : before) {
            const auto &now = mgr->items.at(entry.first).values;
            for (size_t i = 0; i < now.size(); ++i) {
                if (now[i].second != entry.second.values[i].second) {
                    std::fprintf(stderr, "refused write (%d) changed %s\n", ret, entry.first.c_str());
                    std::abort();
                }
            }
        }
    }
    config_fuzz::CheckStoredValues(*mgr);
    // The parsed form of the key never names a value outside its item.
    KeyIndex k = mgr->ParseKey(key, value);
    if (k.index >= 0) {
        auto it = mgr->items.find(k.key);
        if (it == mgr->items.end() || static_cast<size_t>(k.index) >= it->second.values.size()) {
            std::fprintf(stderr, "key [%s] parsed to an index outside its item\n", key.c_str());
            std::abort();
        }
    }
    return 0;
}
