/* Records that the audio device monitor (libvyra_audio_dev_monitor) hands to the audio engine,
 * and that the engine passes on to the hardware-abstraction libraries. All are free of
 * addresses and keep their exact byte layout (asserted below), except the callback table. */
#ifndef VYRA_AUDIO_MONITOR_H
#define VYRA_AUDIO_MONITOR_H

#include "vyra_audio_hal_abi.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AUD_MONIT_NAME_LEN 512u
#define AUD_MONIT_ADDR_LEN 512u
#define AUD_MONIT_CTRL_ID_LEN 64u
#define AUD_IMM_DEVICE_ID_LEN 320u
#define AUD_IMM_DEVICE_ID_COPY_LEN 64u

/* Monitor event types. */
enum {
    AUD_MONIT_EVENT_CONNECT_CHANGE = 0,
    AUD_MONIT_EVENT_SAMPLE_CHANGE = 1,
    AUD_MONIT_EVENT_UAC_STREAM_STATE = 2,
    AUD_MONIT_EVENT_SET_MUTE = 3
};

/* The PCM part of a device event. */
typedef struct AudMonitPcmConfig {
    uint32_t card;
    uint32_t device;
    uint32_t subDevice;
    uint32_t mode;
    uint32_t reserved;
    uint32_t direct;
    uint32_t channels;
    uint32_t rate;
    uint32_t period_size;
    uint32_t period_count;
    uint32_t format;
    uint32_t extra;
    char name[AUD_MONIT_NAME_LEN];
    AudWChar addr[AUD_MONIT_ADDR_LEN]; /* endpoint id */
} AudMonitPcmConfig;

/* Device event: a session on an endpoint started, ended or changed format. */
typedef struct AudMonitEventInfo {
    uint32_t eventType;   /* AUD_MONIT_EVENT_* */
    uint32_t portType;
    uint8_t hasIds;       /* card, device and sub-device of pcmConfig are valid */
    int32_t cardId;
    int32_t deviceId;
    uint32_t direct;
    uint8_t insert;       /* session active; the mute state for SET_MUTE */
    uint8_t hasRate;      /* the rest of pcmConfig is valid */
    uint8_t streamState;
    AudMonitPcmConfig pcmConfig;
} AudMonitEventInfo;

/* Device-control request the monitor asks the engine to run on its monitor task. */
typedef struct AudMonitCtrlInfo {
    uint32_t portType;
    uint32_t cmd;         /* 0 stop watching, 1 activate, 2 open */
    uint32_t direct;
    uint32_t enable;
    char name[AUD_MONIT_NAME_LEN];
    AudWChar id[AUD_MONIT_CTRL_ID_LEN];
} AudMonitCtrlInfo;

/* One endpoint of the monitor's lists. */
typedef struct AudIMMDeviceInfo {
    uint32_t lead;        /* always 0 */
    uint32_t portType;
    uint32_t direct;      /* 2 render, 1 capture */
    uint32_t state;       /* 1 active, 2 disabled, 4 not present, 8 unplugged, 9 other */
    AudWChar id[AUD_IMM_DEVICE_ID_LEN];
    char name[512];
    char unused[512];
    float volLevel;
    uint8_t isMuted;
    uint8_t isDefault;
    uint32_t kind;
    uint32_t rate;
} AudIMMDeviceInfo;

/* Session format kept by a session watcher. */
typedef struct AudioWinDevConfig {
    uint32_t portType;
    uint32_t direct;
    uint32_t channels;
    uint32_t rate;
    uint32_t periodSize;
    uint8_t active;
    uint32_t format;
} AudioWinDevConfig;

/* The engine's callback table, nine slots, copied by sizeof. */
typedef struct AudMonitCallbacks {
    void (*onDevEvent)(AudMonitEventInfo *info);
    void (*onDevCtrl)(AudMonitCtrlInfo *info);
    void (*onDeviceAdded)(AudIMMDeviceInfo *info);
    void (*onDeviceRemoved)(AudIMMDeviceInfo *info);
    void (*onDefaultChanged)(AudIMMDeviceInfo *info);
    void (*onVolumeChanged)(AudIMMDeviceInfo *info);
    void (*onStateChanged)(AudIMMDeviceInfo *info);
    void (*onSampleRateChanged)(AudIMMDeviceInfo *info);
    void (*onSpeakerQuietChanged)(void *info);
} AudMonitCallbacks;

#ifdef __cplusplus
}

static_assert(sizeof(AudMonitPcmConfig) == 1584, "AudMonitPcmConfig layout");
static_assert(sizeof(AudMonitEventInfo) == 1612, "AudMonitEventInfo layout");
static_assert(offsetof(AudMonitEventInfo, cardId) == 12, "AudMonitEventInfo layout");
static_assert(offsetof(AudMonitEventInfo, insert) == 24, "AudMonitEventInfo layout");
static_assert(offsetof(AudMonitEventInfo, pcmConfig) == 28, "AudMonitEventInfo layout");
static_assert(sizeof(AudMonitCtrlInfo) == 656, "AudMonitCtrlInfo layout");
static_assert(offsetof(AudMonitCtrlInfo, id) == 528, "AudMonitCtrlInfo layout");
static_assert(sizeof(AudIMMDeviceInfo) == 1696, "AudIMMDeviceInfo layout");
static_assert(offsetof(AudIMMDeviceInfo, name) == 656, "AudIMMDeviceInfo layout");
static_assert(offsetof(AudIMMDeviceInfo, volLevel) == 1680, "AudIMMDeviceInfo layout");
static_assert(offsetof(AudIMMDeviceInfo, kind) == 1688, "AudIMMDeviceInfo layout");
static_assert(sizeof(AudioWinDevConfig) == 28, "AudioWinDevConfig layout");
static_assert(sizeof(AudMonitCallbacks) == 9 * sizeof(void *), "nine callback slots");
#endif

#endif
