#include "mp_config.h"

#include <atomic>
#include <cstring>
#include <strings.h>

#include "vyra_mediaprocess_server.h"
#include "vyra_mediaprocess_toolkit.h"
#include "vyra_om_config_client.h"

namespace {

const char kModule[] = "MP_CONFIG";

struct Slot {
    // Written once when the slot is taken (at start, before the passes read); the name is
    // published through `used`.
    char name[MP_CONFIG_NAME_LEN];
    std::atomic<uint32_t> value;
    std::atomic<bool> used;
};

Slot g_map[MP_CONFIG_MAP_SLOTS];

struct Item {
    const char *key;
    uint32_t byDefault;
};
const Item kItems[] = {
    {MP_CONFIG_RATE_LIMIT_MODE, 0},
    {MP_CONFIG_MULTIPLIER_1S, 100},
    {MP_CONFIG_MULTIPLIER_10MS, 100},
};

Slot *Find(const char *key)
{
    for (Slot &slot : g_map) {
        if (slot.used.load(std::memory_order_acquire) && strcasecmp(slot.name, key) == 0) {
            return &slot;
        }
    }
    return nullptr;
}

// A change made in the service elsewhere reaches the engine only through a restart.
void OnConfigChanged(uint32_t, uint32_t, uint32_t, ConfigCollections *)
{
}

} // namespace

extern "C" uint32_t MediaProcessConfigInit(const char *argument)
{
    const uint32_t ret = VyraOmConfigInit(0, argument, MP_CONFIG_MODULE);
    if (ret != 0) {
        MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__, "init config failed:%x", ret);
        return 1;
    }
    VyraOmConfigNotifyCallback(OnConfigChanged, MP_CONFIG_MODULE);
    for (const Item &item : kItems) {
        uint32_t value = 0;
        if (MediaProcessConfigGetU32(item.key, &value) != 0) {
            value = item.byDefault;
        }
        (void)MediaProcessConfigMapAdd(item.key, value);
    }
    MediaProLog(MEDIAPRO_LOG_INFO, kModule, __FILE__, __LINE__, "init config map success");
    MediaProLog(MEDIAPRO_LOG_INFO, kModule, __FILE__, __LINE__, "MediaProcess om config module init succeed!");
    return 0;
}

uint32_t MediaProcessConfigGetU32(const char *key, uint32_t *value)
{
    if (key == nullptr || value == nullptr) {
        MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__, "keyItem or Value is NULL.");
        return 1;
    }
    tagVyraOmConfigVal item;
    std::memset(&item, 0, sizeof(item));
    (void)VyraOmConfigcopyStr2Key(&item, key);
    const uint32_t ret = VyraOmConfigStringGet(&item);
    if (ret != 0) {
        MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__, "get keyItem[%s] failed, ret: %u.", key, ret);
        return 1;
    }
    const int conv = VyraOmConfigstr2U32Value(value, item.value);
    if (conv != 0) {
        MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__, "Config str2U32 failed, ret: %d.", conv);
        return 1;
    }
    return 0;
}

uint32_t MediaProcessConfigMapGet(const char *key, uint32_t *value)
{
    if (key == nullptr || value == nullptr) {
        MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__, "keyItem or Value is NULL.");
        return 1;
    }
    const Slot *slot = Find(key);
    if (slot == nullptr) {
        return 1;
    }
    *value = slot->value.load(std::memory_order_relaxed);
    return 0;
}

uint32_t MediaProcessConfigMapSet(const char *key, uint32_t value)
{
    if (key == nullptr) {
        return 1;
    }
    Slot *slot = Find(key);
    if (slot == nullptr) {
        MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__, "no such config:%s", key);
        return 1;
    }
    slot->value.store(value, std::memory_order_relaxed);
    return 0;
}

uint32_t MediaProcessConfigMapAdd(const char *key, uint32_t value)
{
    if (key == nullptr) {
        return 1;
    }
    for (Slot &slot : g_map) {
        if (slot.used.load(std::memory_order_acquire)) {
            continue;
        }
        const size_t len = std::strlen(key);
        if (len >= sizeof(slot.name)) {
            MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__, "strcpy failed:%d", -1);
            return 1;
        }
        std::memcpy(slot.name, key, len + 1u);
        slot.value.store(value, std::memory_order_relaxed);
        slot.used.store(true, std::memory_order_release);
        return 0;
    }
    MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__, "map is full, add failed config[%s]", key);
    return 1;
}

uint32_t MediaProcessConfigSave(const char *key, uint32_t value)
{
    tagVyraOmConfigVal item;
    std::memset(&item, 0, sizeof(item));
    int ret = key == nullptr ? 1 : VyraOmConfigcopyStr2Key(&item, key);
    if (ret != 0) {
        MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__, "Set item to key of config failed, result:%d.",
                    ret);
    } else if ((ret = VyraOmConfigsetIntValue(&item.value, static_cast<int32_t>(value))) != 0) {
        MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__,
                    "Set item to value of config failed, result:%d.", ret);
    } else {
        const uint32_t set = VyraOmConfigStringSet(item);
        if (set != 0) {
            MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__, "Set item to config failed, ret:%u.", set);
            ret = static_cast<int>(set);
        }
    }
    if (ret != 0) {
        MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__, "save to config failed, ret: %d.", ret);
        return 1;
    }
    const uint32_t mapped = MediaProcessConfigMapSet(key, value);
    if (mapped != 0) {
        MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__, "save to map failed, ret: %d.",
                    static_cast<int>(mapped));
        return 1;
    }
    MediaProLog(MEDIAPRO_LOG_INFO, kModule, __FILE__, __LINE__, "change config[%s] to [%d] success.", key,
                static_cast<int32_t>(value));
    return 0;
}

void MediaProcessConfigMapResetForTest()
{
    for (Slot &slot : g_map) {
        slot.used.store(false, std::memory_order_release);
        std::memset(slot.name, 0, sizeof(slot.name));
        slot.value.store(0, std::memory_order_relaxed);
    }
}
