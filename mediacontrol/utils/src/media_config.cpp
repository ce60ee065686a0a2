#include "media_config.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "media_config_keys.h"
#include "media_platform.h"
#include "media_sync_callback.h"
#include "media_utils_log.h"
#include "vyra_om_config_client.h"

namespace {

const char kWatchModule[] = "Mediactrl";
const char kAutoDisMode[] = "MEDIACTRL.VO.AUTODISMODE";
const char kTerminalRole[] = "Devm.Device.terminalRole";
const uint32_t kConfigChanged = 0x10000;

struct Registry {
    std::recursive_mutex lock;
    std::unordered_map<std::string, std::vector<ConfigListener *>> listeners;
    std::unordered_map<std::string, std::string> cache;
};

// Leaked on purpose: listeners with static lifetime remove themselves at exit.
Registry &Reg()
{
    static Registry *reg = new Registry();
    return *reg;
}

uint16_t g_logId = 0;

// The service keeps keys in upper case and notifies them so: the registry and the cache do
// the same, whatever case a caller spells a key in.
std::string StoredKey(const std::string &key)
{
    std::string stored = key;
    for (char &c : stored) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return stored;
}

// Fills item with key (and value); false when one does not fit.
bool FillItem(tagVyraOmConfigVal &item, const std::string &key, const std::string *value)
{
    std::memset(&item, 0, sizeof(item));
    if (key.size() >= VYRA_OM_CONFIG_KEY_LEN) {
        return false;
    }
    std::memcpy(item.key, key.data(), key.size());
    item.keyLen = static_cast<uint8_t>(key.size());
    if (value != nullptr) {
        if (value->size() >= VYRA_OM_CONFIG_VALUE_LEN) {
            return false;
        }
        std::memcpy(item.value.data, value->data(), value->size());
        item.value.len = static_cast<uint32_t>(value->size());
    }
    return true;
}

uint32_t Watch(const std::string &key)
{
    return VyraOmConfigWatch(key.c_str(), static_cast<uint8_t>(key.size()), kWatchModule);
}

int32_t ReadInt(const std::string &key, const std::string &text)
{
    bool overflow = false;
    int32_t value = MediaConfigParseInt(text.c_str(), &overflow);
    return MediaConfigApplyBounds(key, value, overflow);
}

void Dispatch(uint32_t msgId, uint32_t, uint32_t, void *data)
{
    auto *changed = static_cast<ConfigCollections *>(data);
    if (msgId != kConfigChanged || changed == nullptr) {
        return;
    }
    Registry &reg = Reg();
    std::lock_guard<std::recursive_mutex> guard(reg.lock);
    std::vector<std::pair<ConfigListener *, std::vector<std::pair<std::string, std::string>>>> batches;
    const uint32_t count = changed->count > VYRA_OM_CONFIG_MAX_ITEMS ? VYRA_OM_CONFIG_MAX_ITEMS : changed->count;
    for (uint32_t i = 0; changed->item != nullptr && i < count; ++i) {
        const ConfigCollectionItem &entry = changed->item[i];
        const size_t keyLen = entry.keyLen < VYRA_OM_CONFIG_KEY_LEN ? entry.keyLen : VYRA_OM_CONFIG_KEY_LEN - 1;
        auto it = reg.listeners.find(StoredKey(std::string(entry.key, keyLen)));
        if (it == reg.listeners.end() || entry.valueCount == 0 || entry.vals == nullptr) {
            continue;
        }
        const ConfigValueRecord &rec = entry.vals[0].val;
        const size_t valueLen = rec.len < VYRA_OM_CONFIG_VALUE_LEN ? rec.len : VYRA_OM_CONFIG_VALUE_LEN - 1;
        std::string value(rec.data, strnlen(rec.data, valueLen));
        auto cached = reg.cache.find(it->first);
        if (cached != reg.cache.end()) {
            cached->second = value;
        }
        for (ConfigListener *listener : it->second) {
            auto batch = batches.begin();
            while (batch != batches.end() && batch->first != listener) {
                ++batch;
            }
            if (batch == batches.end()) {
                batches.push_back({listener, {}});
                batch = batches.end() - 1;
            }
            batch->second.emplace_back(it->first, value);
        }
    }
    for (auto &batch : batches) {
        if (batch.second.size() == 1) {
            batch.first->OnValueChange(batch.second[0].first, batch.second[0].second);
        } else {
            batch.first->OnMultiValueChange(batch.second);
        }
    }
}

// The configuration client's thread: the dispatch runs on the server task while it waits.
void OnConfigNotice(uint32_t msgId, uint32_t reserved1, uint32_t reserved2, ConfigCollections *changed)
{
    SyncCallback call;
    call.SetCallback(Dispatch, msgId, reserved1, reserved2, static_cast<void *>(changed));
    call.Run();
}

} // namespace

void MediaConfigLogError(uint32_t line, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    MediaUtilsLogV(VYRA_OM_LOG_LEVEL_ERROR, g_logId, "ConfigListener", line, format, ap);
    va_end(ap);
}

ConfigListener::ConfigListener()
    : voPortPrefix("MEDIACTRL.VO.VOPORT"), extendModeSuffix(".EXTENDMODE"), widthSuffix(".WIDTH"),
      heightSuffix(".HEIGHT"), frameRateSuffix(".FRAMERATE"), isProgressiveSuffix(".ISPROGRESSIVE"),
      viPortPrefix("MEDIACTRL.VI.VIPORT"), camSpeedSuffix(".CAMSPEED"), adaptModeSuffix(".ADAPTMODE"),
      resetPrePosSuffix(".RESETPREPOS"), isMirrorSuffix(".ISMIRROR")
{
}

void ConfigListener::OnValueChange(std::string, std::string) {}

void ConfigListener::OnMultiValueChange(std::vector<std::pair<std::string, std::string>>) {}

ConfigListener::~ConfigListener()
{
    MediaConfigRemoveListener(*this);
}

int MediaConfigInit(const char *process, const char *module, uint16_t logId)
{
    uint32_t ret = VyraOmConfigInit(0, process, module);
    if (ret == 0) {
        VyraOmConfigNotifyCallback(OnConfigNotice, module);
    }
    g_logId = logId;
    return static_cast<int>(ret);
}

std::string MediaConfigGetValue(const std::string &key)
{
    {
        Registry &reg = Reg();
        std::lock_guard<std::recursive_mutex> guard(reg.lock);
        auto it = reg.cache.find(StoredKey(key));
        if (it != reg.cache.end()) {
            return it->second;
        }
    }
    tagVyraOmConfigVal item;
    if (!FillItem(item, key, nullptr) || VyraOmConfigStringGet(&item) != 0) {
        return std::string();
    }
    const size_t len = item.value.len < VYRA_OM_CONFIG_VALUE_LEN ? item.value.len : VYRA_OM_CONFIG_VALUE_LEN - 1;
    return std::string(item.value.data, len);
}

int MediaConfigGetIntValue(const std::string &key)
{
    if (key == kAutoDisMode && MediaConfigGetIntValue(kTerminalRole) != 0) {
        return 1;
    }
    return ReadInt(key, MediaConfigGetValue(key));
}

int MediaConfigGetDefaultValue(const std::string &key)
{
    tagVyraOmConfigVal item;
    uint32_t ret = FillItem(item, key, nullptr) ? VyraOmConfigStringGetDefault(&item) : VYRA_OM_CONFIG_ERR_INVALID;
    if (ret != 0) {
        MediaConfigLogError(__LINE__, "VyraOmConfigStringGetDefault failed! %d", static_cast<int>(ret));
        return -1;
    }
    item.value.data[VYRA_OM_CONFIG_VALUE_LEN - 1] = '\0';
    return ReadInt(key, item.value.data);
}

int MediaConfigSetValue(const std::string &key, const std::string &value)
{
    tagVyraOmConfigVal item;
    if (!FillItem(item, key, &value)) {
        return static_cast<int>(VYRA_OM_CONFIG_ERR_INVALID);
    }
    uint32_t ret = VyraOmConfigStringSet(item);
    if (ret == 0) {
        Registry &reg = Reg();
        std::lock_guard<std::recursive_mutex> guard(reg.lock);
        auto it = reg.cache.find(StoredKey(key));
        if (it != reg.cache.end()) {
            it->second = value;
        }
    }
    return static_cast<int>(ret);
}

void MediaConfigAddValueListener(std::string key, ConfigListener &listener)
{
    key = StoredKey(key);
    Registry &reg = Reg();
    std::lock_guard<std::recursive_mutex> guard(reg.lock);
    auto it = reg.listeners.find(key);
    if (it != reg.listeners.end()) {
        for (ConfigListener *known : it->second) {
            if (known == &listener) {
                return;
            }
        }
        it->second.push_back(&listener);
        return;
    }
    if (key.size() >= VYRA_OM_CONFIG_KEY_LEN || Watch(key) != 0) {
        return;
    }
    std::string value = MediaConfigGetValue(key);
    reg.listeners.emplace(key, std::vector<ConfigListener *>{&listener});
    reg.cache[key] = value;
}

void MediaConfigRemoveListener(ConfigListener &listener)
{
    Registry &reg = Reg();
    std::lock_guard<std::recursive_mutex> guard(reg.lock);
    for (auto it = reg.listeners.begin(); it != reg.listeners.end();) {
        std::vector<ConfigListener *> &list = it->second;
        for (auto l = list.begin(); l != list.end(); ++l) {
            if (*l == &listener) {
                list.erase(l);
                break;
            }
        }
        if (!list.empty()) {
            ++it;
            continue;
        }
        if (MediaPlatformIsMultiProcess()) {
            (void)VyraOmConfigUnwatch(it->first.c_str(), static_cast<uint8_t>(it->first.size()), kWatchModule);
        }
        reg.cache.erase(it->first);
        it = reg.listeners.erase(it);
    }
}

void MediaConfigReWatchValue()
{
    Registry &reg = Reg();
    std::lock_guard<std::recursive_mutex> guard(reg.lock);
    for (const auto &entry : reg.listeners) {
        if (Watch(entry.first) != 0) {
            return;
        }
    }
}
