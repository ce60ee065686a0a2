// The audio keys of the configuration and the flows between them and the engine.
#ifndef AUDIO_CONFIG_KEYS_H
#define AUDIO_CONFIG_KEYS_H

#include <cstdint>

#include "audio_service_internal.h"
#include "vyra_om_config_client.h"

#define AUDIO_CFG_ITEM_COUNT 78u

enum AudioCfgType : uint32_t { AUD_CFG_NONE = 0, AUD_CFG_SWITCH = 1, AUD_CFG_VALUE = 2, AUD_CFG_INDEXED = 3 };

struct AudioCfgItem {
    const char *key;
    uint32_t msgId; /* 0 for a key that is never applied */
    uint32_t type;
};

const AudioCfgItem *AudioCfgTable(void);
// {switch, type, grade, circular range} as last sent to the engine.
void AudioCfgGetFenceRecord(int32_t out[4]);
uint32_t AudSendConfig(uint32_t msgId, int32_t param1, int32_t param2);
// One switch or value row; a null value reads the row's key.
uint32_t AudioApplyCfgItem(const AudioCfgItem *row, const int32_t *value);
uint32_t ConfigGetInt(const char *key, int32_t *out, uint32_t useDefault);

extern "C" {
uint32_t AudioOmConfigInit(void);
void AudioOnConfigUpdate(uint32_t msgId, uint32_t param1, uint32_t param2, ConfigCollections *changed);
uint32_t VyraOmConfigSetAudioMicMute(uint32_t type, uint32_t enable);
uint32_t VyraOmConfigGetAudioOutputMainGain(uint8_t *gain);
}

#endif
