/*
 * The audio client library: the session of this process with the audio service (process
 * "AUDIO_MAIN", task "AUDIOCTRL"), kept by the library's own bus task "AUDLAYER", the service's
 * events delivered to subscribed callbacks, and the audio requests.
 *
 * Every call returns 0 for success and 1 for a failure unless its comment says otherwise.
 * Event callbacks run on the layer's thread; the event data is valid only during the call.
 */
#ifndef VYRA_AUDIO_API_H
#define VYRA_AUDIO_API_H

#include <stddef.h>
#include <stdint.h>

#include "libvyra_audio_api_export.h"
#include "vyra_audio_msg.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Audio events (ids 0 to 23 are accepted). */
typedef enum AudLayerEvent {
    EVENT_IO_VOL = 0,
    EVENT_INPUT_STATUS = 1,
    EVENT_OUTPUT_STATUS = 2,
    EVENT_ENC_BANDWIDTH = 3,
    EVENT_DEC_ERR = 4,
    EVENT_AUD_SER_START = 5,
    EVENT_SDLOCN_ANGLE = 6,
    EVENT_ASR_BOS = 7,
    EVENT_ASR_EOS = 8,
    EVENT_TTS_END = 9,
    EVENT_STREAM_LINK = 10,
    EVENT_LOCAL_VAD = 11,
    EVENT_FENCE_VAD = 12,
    EVENT_AUDIO_CAP = 13,
    EVENT_HOWLING = 14,
    EVENT_IN_GAIN_CHANGE = 15,
    EVENT_OUT_GAIN_CHANGE = 16,
    EVENT_IN_DEVICE_DEFAULT_CHANGE = 17,
    EVENT_OUT_DEVICE_DEFAULT_CHANGE = 18,
    EVENT_DEV_LISTS_CHANGE = 19,
    EVENT_OUTPUT_MODE = 20,
    EVENT_PROJECTION_CODE_FIND = 21,
    EVENT_BUTT = 22
} AudLayerEvent;

/* callback(event id, the subscriber's private value, address of the event data). */
typedef void (*VyraAudioEventCallback)(uint32_t eventId, uint32_t privateData, void *data);

/* ---- Session and events ------------------------------------------------------------------------ */

/* Creates "AudioApi.log" and starts the layer task; 1 also when the layer already runs (the
 * search for the service is then re-armed). */
VYRA_AUDIO_API_API uint32_t VyraAudioClientInit(void);
VYRA_AUDIO_API_API uint32_t VyraAudioClientUninit(void);
/* Waits about 3 s for the session. */
VYRA_AUDIO_API_API uint32_t VyraAudioWaitForClientReady(void);
/* 1 when the session exists, else 0. */
VYRA_AUDIO_API_API uint32_t VyraAudioCheckReady(void);
VYRA_AUDIO_API_API uint32_t VyraAudioSubscribeEvent(uint32_t eventId, uint8_t subscribe, VyraAudioEventCallback callback,
                                                    uint32_t privateData);
VYRA_AUDIO_API_API uint32_t VyraAudioQueryEvent(uint32_t eventId, uint8_t *subscribed, uint32_t *privateData);
VYRA_AUDIO_API_API uint32_t VyraAudioCancelAllEvent(void);

/* ---- Requests ----------------------------------------------------------------------------------- *
 * Port ids: receive channel 0xAA0000nn and send channel 1 or 0xBB0000nn (nn 1 to 39); input port
 * top byte 0xAA; output port 0, 1 or top byte 0xBB. */

#define VYRA_AUDIO_CODEC_CAP_LEN 776u
#define VYRA_AUDIO_CODEC_NUM 19u
#define VYRA_AUDIO_ENC_PARAM_INFO_LEN 36u
#define VYRA_AUDIO_DEC_PARAM_INFO_LEN 44u
#define VYRA_AUDIO_STATISTICS_LEN 32u
#define VYRA_AUDIO_SND_STATISTICS_LEN 56u
#define VYRA_AUDIO_RCV_STATISTICS_LEN 248u
#define VYRA_AUDIO_IN_DEV_CAP_LEN 17068u
#define VYRA_AUDIO_OUT_DEV_CAP_LEN 17052u
#define VYRA_AUDIO_SERVER_NAME_MAX 126u
#define VYRA_AUDIO_VERSION "4.1.0.001"

/* One output device as the engine describes it (VYRA_AUDIO_OUT_DEV_CAP_LEN bytes per entry of
 * VyraAudioGetOutputDevCaps). Texts are NUL-terminated within their fields. */
#define VYRA_AUDIO_SUB_DEV_NUM 32u
#define VYRA_AUDIO_DEV_NAME_LEN 512u
typedef struct VyraAudioOutDevCaps {
    uint32_t devType; /* VYRA_AUD_OUTPUT_DEV_* */
    uint32_t portId;
    char name[VYRA_AUDIO_DEV_NAME_LEN];
    uint32_t phyJack;
    uint32_t subDevNum;
    uint32_t plugDetect;
    uint32_t subDevIds[VYRA_AUDIO_SUB_DEV_NUM];
    char subDevNames[VYRA_AUDIO_SUB_DEV_NUM][VYRA_AUDIO_DEV_NAME_LEN];
    uint8_t isDefault;
    uint8_t connectState;
    uint8_t reserved17046;
    uint8_t mute;
    uint8_t volume;
    uint8_t reserved17049[3];
} VyraAudioOutDevCaps;
AUD_MSG_STATIC_ASSERT(offsetof(VyraAudioOutDevCaps, name) == 8, "name offset");
AUD_MSG_STATIC_ASSERT(offsetof(VyraAudioOutDevCaps, subDevNum) == 524, "subDevNum offset");
AUD_MSG_STATIC_ASSERT(offsetof(VyraAudioOutDevCaps, subDevIds) == 532, "subDevIds offset");
AUD_MSG_STATIC_ASSERT(offsetof(VyraAudioOutDevCaps, subDevNames) == 660, "subDevNames offset");
AUD_MSG_STATIC_ASSERT(offsetof(VyraAudioOutDevCaps, isDefault) == 17044, "isDefault offset");
AUD_MSG_STATIC_ASSERT(offsetof(VyraAudioOutDevCaps, mute) == 17047, "mute offset");
AUD_MSG_STATIC_ASSERT(offsetof(VyraAudioOutDevCaps, volume) == 17048, "volume offset");
AUD_MSG_STATIC_ASSERT(sizeof(VyraAudioOutDevCaps) == VYRA_AUDIO_OUT_DEV_CAP_LEN, "VyraAudioOutDevCaps size");

/* One input device as the engine describes it (VYRA_AUDIO_IN_DEV_CAP_LEN bytes per entry of
 * VyraAudioGetInputDevCaps and VyraAudioGetInputDevCapItem). Texts are NUL-terminated within
 * their fields. */
typedef struct VyraAudioInDevCap {
    uint32_t devType; /* VYRA_AUD_INPUT_DEV_* */
    uint32_t portId;
    char name[VYRA_AUDIO_DEV_NAME_LEN];
    uint32_t phyJack;
    uint32_t plugDetect;
    uint32_t gainCtrl;
    uint32_t enableCtrl;
    uint32_t volDisplay;
    uint32_t subDevNum;
    uint32_t micInput;
    uint32_t subDevIds[VYRA_AUDIO_SUB_DEV_NUM];
    char subDevNames[VYRA_AUDIO_SUB_DEV_NUM][VYRA_AUDIO_DEV_NAME_LEN];
    uint8_t isDefault;
    uint8_t peripheralKind;
    uint8_t reserved17062;
    uint8_t mute;
    uint8_t gainLevel;
    uint8_t reserved17065[3];
} VyraAudioInDevCap;
AUD_MSG_STATIC_ASSERT(offsetof(VyraAudioInDevCap, phyJack) == 520, "in phyJack offset");
AUD_MSG_STATIC_ASSERT(offsetof(VyraAudioInDevCap, gainCtrl) == 528, "in gainCtrl offset");
AUD_MSG_STATIC_ASSERT(offsetof(VyraAudioInDevCap, subDevNum) == 540, "in subDevNum offset");
AUD_MSG_STATIC_ASSERT(offsetof(VyraAudioInDevCap, micInput) == 544, "in micInput offset");
AUD_MSG_STATIC_ASSERT(offsetof(VyraAudioInDevCap, subDevIds) == 548, "in subDevIds offset");
AUD_MSG_STATIC_ASSERT(offsetof(VyraAudioInDevCap, subDevNames) == 676, "in subDevNames offset");
AUD_MSG_STATIC_ASSERT(offsetof(VyraAudioInDevCap, isDefault) == 17060, "in isDefault offset");
AUD_MSG_STATIC_ASSERT(offsetof(VyraAudioInDevCap, peripheralKind) == 17061, "in peripheralKind offset");
AUD_MSG_STATIC_ASSERT(offsetof(VyraAudioInDevCap, mute) == 17063, "in mute offset");
AUD_MSG_STATIC_ASSERT(offsetof(VyraAudioInDevCap, gainLevel) == 17064, "in gainLevel offset");
AUD_MSG_STATIC_ASSERT(sizeof(VyraAudioInDevCap) == VYRA_AUDIO_IN_DEV_CAP_LEN, "VyraAudioInDevCap size");

/* Codec parameters of a channel (sent behind the port as an 80-byte block). */
typedef struct VyraAudioCodecParam {
    uint32_t codec;
    uint32_t redPT;
    uint32_t pt;
    uint32_t sample;
    uint32_t chnl;
    uint32_t rate;
    uint32_t fecFlag;
    uint32_t netate;
    uint32_t Frame;
    uint32_t Pkt;
    uint32_t LatmBand;
    uint32_t BR;
    uint32_t WinType;
    uint32_t g7221CCode;
    int32_t opusTimestamp;
    uint32_t minRate;
    uint32_t volumeEnable;
    uint32_t doaFlag;
    uint32_t headType;
} VyraAudioCodecParam;
AUD_MSG_STATIC_ASSERT(offsetof(VyraAudioCodecParam, headType) == 72, "headType offset");
AUD_MSG_STATIC_ASSERT(sizeof(VyraAudioCodecParam) == 76, "VyraAudioCodecParam size");

/* Channels, codecs and streams. */
VYRA_AUDIO_API_API uint32_t VyraAudioGetCodecCapability(uint8_t *record);
VYRA_AUDIO_API_API uint32_t VyraAudioCreateSendChannel(uint32_t *port);
VYRA_AUDIO_API_API uint32_t VyraAudioCreateRcvChannel(uint32_t *port);
VYRA_AUDIO_API_API uint32_t VyraAudioDelSendChannel(uint32_t port);
VYRA_AUDIO_API_API uint32_t VyraAudioDelRcvChannel(uint32_t port);
VYRA_AUDIO_API_API uint32_t VyraAudioSetRcvCodecCap(uint32_t port, const VyraAudioCodecParam *params);
VYRA_AUDIO_API_API uint32_t VyraAudioSetSendCodec(uint32_t port, const VyraAudioCodecParam *params);
VYRA_AUDIO_API_API uint32_t VyraAudioSetRcvCodec(uint32_t port, const VyraAudioCodecParam *params);
VYRA_AUDIO_API_API uint32_t VyraAudioDelSendCodec(uint32_t port);
VYRA_AUDIO_API_API uint32_t VyraAudioDelRcvCodec(uint32_t port);
VYRA_AUDIO_API_API uint32_t VyraAudioStartSendStream(uint32_t port);
VYRA_AUDIO_API_API uint32_t VyraAudioStopSendStream(uint32_t port);
VYRA_AUDIO_API_API uint32_t VyraAudioStartRcvStream(uint32_t port);
VYRA_AUDIO_API_API uint32_t VyraAudioStopRcvStream(uint32_t port);
VYRA_AUDIO_API_API uint32_t VyraAudioSetFec(uint32_t port, uint8_t enable);
VYRA_AUDIO_API_API uint32_t VyraAudioSetJitNum(uint32_t port, uint32_t value);
VYRA_AUDIO_API_API uint32_t VyraAudioStreamDelay(uint32_t port, uint32_t delay);
VYRA_AUDIO_API_API uint32_t VyraAudioStreamGain(uint32_t port, uint32_t gain);
VYRA_AUDIO_API_API uint32_t VyraAudioGetEncParamInfo(uint32_t port, uint8_t *info);
VYRA_AUDIO_API_API uint32_t VyraAudioGetDecParamInfo(uint32_t port, uint8_t *info);
VYRA_AUDIO_API_API uint32_t VyraAudioGetStatistics(uint8_t *stats);
VYRA_AUDIO_API_API uint32_t VyraAudioGetSndStatistics(uint32_t port, uint8_t *stats);
VYRA_AUDIO_API_API uint32_t VyraAudioGetRcvStatistics(uint32_t port, uint8_t *stats);

/* Shared-memory packet queues of the channels (queue types 0 "rtp", 1 "rtcp"). */
VYRA_AUDIO_API_API uint32_t VyraAudioSetServerName(const char *name);
VYRA_AUDIO_API_API uint32_t VyraAudioSetEncRtpPacktBufId(uint32_t port, uint32_t queType, uint32_t queId);
VYRA_AUDIO_API_API uint32_t VyraAudioSetDecRtpPacktBufId(uint32_t port, uint32_t queType, uint32_t queId);
VYRA_AUDIO_API_API uint32_t VyraAudioCreateDecRtpPacktBuf(uint32_t *queId);
VYRA_AUDIO_API_API uint32_t VyraAudioDestroyRtpPacktBuf(uint32_t queId);
VYRA_AUDIO_API_API uint32_t VyraAudioActivateRtpPacktBuf(uint32_t port, uint32_t queType, uint32_t queId,
                                                         uint8_t activate);

/* Devices, tones and capabilities. */
VYRA_AUDIO_API_API uint32_t VyraAudioGetInputDevNums(uint32_t *count);
VYRA_AUDIO_API_API uint32_t VyraAudioGetOutputDevNums(uint32_t *count);
VYRA_AUDIO_API_API uint32_t VyraAudioGetInputDevCaps(uint32_t count, uint8_t *list);
VYRA_AUDIO_API_API uint32_t VyraAudioGetOutputDevCaps(uint32_t count, uint8_t *list);
VYRA_AUDIO_API_API uint32_t VyraAudioStreamConnect(uint32_t src, uint32_t dst);
VYRA_AUDIO_API_API uint32_t VyraAudioStreamDisconnect(uint32_t src, uint32_t dst);
VYRA_AUDIO_API_API uint32_t VyraAudioSetInDeviceGain(uint32_t port, uint32_t gain);
VYRA_AUDIO_API_API uint32_t VyraAudioSetOutDeviceGain(uint32_t port, uint32_t gain);
VYRA_AUDIO_API_API uint32_t VyraAudioGetOutDeviceGainRange(uint32_t port, uint32_t *min, uint32_t *max);
VYRA_AUDIO_API_API uint32_t VyraAudioPlayCompound(uint32_t index, uint32_t playType);
VYRA_AUDIO_API_API uint32_t VyraAudioSetCapability(uint32_t type, uint8_t value);
VYRA_AUDIO_API_API uint32_t VyraAudioSetProjectionCode(const char *code, uint32_t size);
VYRA_AUDIO_API_API const char *VyraAudioGetVersion(void);

/* Wake-up and speech; the AI and speech-recognition entry points are not supported (1). */
VYRA_AUDIO_API_API uint32_t VyraAudioWakeStartRecord(void);
VYRA_AUDIO_API_API uint32_t VyraAudioWakeStopRecord(void);
VYRA_AUDIO_API_API uint32_t VyraAudioTtsStopPlay(void);

/* ---- More request records -------------------------------------------------------------------- */

/* A DTMF number as the caller gives it (76 bytes). */
typedef struct VyraAudioDtmfNumber {
    uint32_t numberLen; /* 1 to 64 */
    uint32_t pt;        /* below 128 */
    uint32_t dialUpType; /* 0 or 1 */
    char digits[64];
} VyraAudioDtmfNumber;
AUD_MSG_STATIC_ASSERT(sizeof(VyraAudioDtmfNumber) == 76, "VyraAudioDtmfNumber size");

/* Remote packet loss of a send channel (20 bytes, sent as is). */
typedef struct VyraAudioPktLossInfo {
    uint32_t channel;
    float lossRatio; /* percent, 0 to 100 */
    uint32_t reserved[3];
} VyraAudioPktLossInfo;
AUD_MSG_STATIC_ASSERT(sizeof(VyraAudioPktLossInfo) == 20, "VyraAudioPktLossInfo size");

/* Raw-audio callback record; the capture function must be set. */
typedef struct AudioIoCallbackInfo {
    uint32_t words[3];
    void (*capture)(void);
} AudioIoCallbackInfo;
AUD_MSG_STATIC_ASSERT(offsetof(AudioIoCallbackInfo, capture) == 16, "capture offset");
AUD_MSG_STATIC_ASSERT(sizeof(AudioIoCallbackInfo) == 24, "AudioIoCallbackInfo size");

/* Device status (12 bytes): port in, status (0 settled) out. */
typedef struct VyraAudioDevStatus {
    uint32_t port;
    uint32_t status;
    uint32_t reserved;
} VyraAudioDevStatus;
AUD_MSG_STATIC_ASSERT(sizeof(VyraAudioDevStatus) == 12, "VyraAudioDevStatus size");

/* Compound file record (260 bytes). */
typedef struct VyraAudioCompoundFile {
    uint32_t index; /* not 0 */
    char path[256];
} VyraAudioCompoundFile;
AUD_MSG_STATIC_ASSERT(sizeof(VyraAudioCompoundFile) == 260, "VyraAudioCompoundFile size");

#define VYRA_AUDIO_OUTPUT_MODE_LEN 528u
/* One output mode of the engine (VYRA_AUDIO_OUTPUT_MODE_LEN bytes per entry of
 * VyraAudioGetOutputModeList and the data of the output-mode event). The name is NUL-terminated
 * within its field when it is shorter than the field. */
typedef struct VyraAudioOutputMode {
    uint32_t type; /* 0 AUTO, 1 built-in speaker, 2 USB, 3 line out, 4 HDMI, 5 BT */
    uint32_t portId;
    uint32_t active;
    uint8_t flag12;
    uint8_t flag13;
    char name[VYRA_AUDIO_DEV_NAME_LEN];
    uint8_t flag526;
    uint8_t reserved527;
} VyraAudioOutputMode;
AUD_MSG_STATIC_ASSERT(offsetof(VyraAudioOutputMode, flag12) == 12, "flag12 offset");
AUD_MSG_STATIC_ASSERT(offsetof(VyraAudioOutputMode, name) == 14, "mode name offset");
AUD_MSG_STATIC_ASSERT(offsetof(VyraAudioOutputMode, flag526) == 526, "flag526 offset");
AUD_MSG_STATIC_ASSERT(sizeof(VyraAudioOutputMode) == VYRA_AUDIO_OUTPUT_MODE_LEN, "VyraAudioOutputMode size");

#define VYRA_AUDIO_CAPABILITY_LEN 64u
#define VYRA_AUDIO_DIAG_STATUS_LEN 8u
#define VYRA_AUDIO_WATERMARK_TEXT_LEN 512u

VYRA_AUDIO_API_API uint32_t VyraAudioSetRemotePktLossInfo(const VyraAudioPktLossInfo *info);
VYRA_AUDIO_API_API uint32_t VyraAudioSetWaterMark(uint32_t channel, const char *text, uint32_t length);
VYRA_AUDIO_API_API uint32_t VyraAudioStreamSendDtmf(uint32_t channel, const VyraAudioDtmfNumber *number);
VYRA_AUDIO_API_API uint32_t VyraAudioSendDtmf(VyraAudioDtmfNumber number);
VYRA_AUDIO_API_API uint32_t VyraAudioGetInputDevStatus(VyraAudioDevStatus *status);
VYRA_AUDIO_API_API uint32_t VyraAudioGetOutputDevStatus(VyraAudioDevStatus *status);
VYRA_AUDIO_API_API uint32_t VyraAudioGetInputDevCapItem(uint32_t port, uint8_t *item);
VYRA_AUDIO_API_API uint32_t VyraAudioGetOutputDevCapItem(uint32_t port, uint8_t *item);
VYRA_AUDIO_API_API uint32_t VyraAudioLogDevCapItem(uint32_t port, const uint8_t *item);
VYRA_AUDIO_API_API uint32_t VyraAudioSwitchInDevice(uint32_t port, uint8_t sw);
VYRA_AUDIO_API_API uint32_t VyraAudioSwitchOutDevice(uint32_t port, uint8_t sw);
VYRA_AUDIO_API_API uint32_t VyraAudioMuteInDevice(uint32_t port, uint8_t mute);
VYRA_AUDIO_API_API uint32_t VyraAudioMuteOutDevice(uint32_t port, uint8_t mute);
VYRA_AUDIO_API_API uint32_t VyraAudioActivateInDevice(uint32_t port, uint8_t activate);
VYRA_AUDIO_API_API uint32_t VyraAudioActivateOutDevice(uint32_t port, uint8_t activate);
VYRA_AUDIO_API_API uint32_t VyraAudioEnableBt(uint32_t id, uint8_t enable);
VYRA_AUDIO_API_API uint32_t VyraAudioGetOutputModeListNum(uint32_t *count);
VYRA_AUDIO_API_API uint32_t VyraAudioGetOutputModeList(uint8_t *list, uint32_t count);
VYRA_AUDIO_API_API uint32_t VyraAudioSetOutputMode(uint32_t type, uint32_t id);
VYRA_AUDIO_API_API uint32_t VyraAudioLoadCompound(const VyraAudioCompoundFile *file);
VYRA_AUDIO_API_API uint32_t VyraAudioGetCapability(uint8_t *cap);
VYRA_AUDIO_API_API uint32_t VyraAudioCorrectSDAngel(float angle1, float angle2);
VYRA_AUDIO_API_API uint32_t VyraAudioSetAioCallback(uint32_t port, const AudioIoCallbackInfo *info);
VYRA_AUDIO_API_API uint32_t VyraAudioSetAndroidProjection(uint32_t a, uint32_t b);
VYRA_AUDIO_API_API uint32_t VyraAudioSetAndroidContext(uint32_t a, uint32_t b);
VYRA_AUDIO_API_API uint32_t VyraAudioGetDiagStatus(uint32_t type, uint8_t *status);

/* Not supported here: each returns 1 and ignores its arguments. */
VYRA_AUDIO_API_API uint32_t VyraAudioAIEvent(const void *param, uint32_t len);
VYRA_AUDIO_API_API uint32_t VyraAudioAISetParam(const void *param, uint32_t len);
VYRA_AUDIO_API_API uint32_t VyraAudioWakeRead(void *buf, uint32_t len);
VYRA_AUDIO_API_API uint32_t VyraAudioAsrStartRecord(const void *param, uint32_t len);
VYRA_AUDIO_API_API uint32_t VyraAudioAsrStopRecord(const void *param, uint32_t len);
VYRA_AUDIO_API_API uint32_t VyraAudioAsrRead(void *buf, uint32_t len);
VYRA_AUDIO_API_API uint32_t VyraAudioTtsStartPlay(const void *param, uint32_t len);
VYRA_AUDIO_API_API uint32_t VyraAudioTtsWrite(const void *buf, uint32_t len);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_AUDIO_API_H */
