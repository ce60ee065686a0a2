// The output configuration file "audio/vyra_audio_hal_ao.xml" and the records it is parsed into:
// output-type and algorithm capacities, one capability record per output PCM device, the default
// output map, the routing matrix handed to the engine, the engine's per-equipment frame buffers
// and the six frequency-split coefficient tables.
#ifndef AO_CONFIG_H
#define AO_CONFIG_H

#include <cstdint>

#include "aud_pcm_dev.h"
#include "vyra_audio_halao.h"

#define AO_PCM_DEV_NUM 13u            // output PCM ids 0..12; 13 means none
#define AO_OUTPUT_TYPE_NUM 11u        // output types 0..10 (INNER_SPK .. SCO_OUT)
#define AO_DEV_ITEM_MAX 109u          // device items kept per PCM device
#define AO_PORT_TYPE_NONE 27u         // AUDIO_PORT_BUTT
#define AO_OUTPORT_NONE 67u           // AUDIO_OUTPORT_BUTT
#define AO_EQUIP_NONE AUD_OUTPUT_EQUIP_NUM
#define AO_ITEM_CHANNEL_MAX 8u        // channels one device item may cover
#define AO_CONFIG_PATH_MAX 320u
#define AO_PORT_DATA_BYTES 6144u
#define AO_FREQ_SPLIT_HALF 64u
// What the file may grow: matrix nodes and maps, default-map entries. Far above any terminal.
#define AO_MATRIX_NODE_MAX 512u
#define AO_DEFAULT_MAP_MAX (AO_PCM_DEV_NUM * AO_DEV_ITEM_MAX * AO_ITEM_CHANNEL_MAX)

struct AudsAoDevCapacity {
    uint8_t present;
    uint8_t holdOut;
};

struct AudsAoAlgCapacity {
    uint8_t split;
    uint8_t hdmiFarrow;
    uint8_t farrowFilter;
    uint8_t ve;
    uint8_t spkAns;
    uint8_t agc;
    uint8_t spkFreqSplit;
};

// One equipment group of a device: `channel` consecutive output equipments from `equip`.
struct AudOutDevItem {
    uint32_t outPort;
    uint32_t equip;
    uint32_t channel;
    uint8_t mapUsed;
    uint8_t mapEnable;
    uint8_t defaultMap;
    uint32_t delayQueNum;
};

// The configuration of one output PCM id.
struct AudOutPcmCap {
    AudPcmDevCapability dev;  // what AudInitPcmDevCfg reads
    uint8_t activeAoThread;
    uint32_t isDriver;
    uint32_t portType;
    uint32_t outPort;
    uint8_t plug;
    uint8_t sample;
    uint8_t openpcm;
    uint32_t devItemNum;
    AudOutDevItem items[AO_DEV_ITEM_MAX];
    uint8_t driverEnable;
    uint8_t driverType;
};

struct AudHaoDevCapability {
    uint8_t hasDriver;
    uint8_t driverType;
    uint32_t driverId;
    uint32_t itemNum;         // every <item> read, named or not
    AudOutPcmCap caps[AO_PCM_DEV_NUM];
};

// 0 on success, 1 on any failure; only the first call per library load reads the file.
uint32_t AudioInitAoDevicesConfig(const char *configDir);
// Refreshes the matrix record's counts and list starts from the parsed lists.
void AudioInitMaxtrixInfo(void);
// The terminal type the file named (10 without one); start-up writes it into the HAL state.
uint32_t AudAoConfigTerminalType(void);
void AudAoConfigLog(int32_t line, const char *format, ...) __attribute__((format(printf, 2, 3)));

// The equipments of a device item that exist: [first, first + count) inside 0..89.
void AudAoItemEquipRange(const AudOutDevItem *item, uint32_t *first, uint32_t *count);

// Forgets a parse so the next call reads the file again (tests only).
void AoConfigResetForTest(void);

#endif
