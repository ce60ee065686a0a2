/*
 * The audio message shared by the audio client library, the audio service and the audio engine:
 * the 16-byte record AudSerMsg (here 24 bytes: the first parameter carries a data address), the
 * audio task-id table, the audio service's message ids and the layer message ids of the client's
 * session task "AUDLAYER".
 *
 * An AudSerMsg travels in a bus header (TagMsgBlock). The sender zeroes the header and writes:
 * message type (0 posted, 1 synchronous), the sender task name (posted only), the message id, the
 * receiver's process and task names, the audio word in params[0] (bits 4..6 = 1, bits 8..15 the
 * low byte of the task id, bits 16..31 the sub id) and either the two plain parameters as 64-bit
 * words at header offsets 108 and 116 or the data block (length at 156, address at 160).
 */
#ifndef VYRA_AUDIO_MSG_H
#define VYRA_AUDIO_MSG_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
#define AUD_MSG_STATIC_ASSERT static_assert
#else
#define AUD_MSG_STATIC_ASSERT _Static_assert
#endif

/* One audio message. With data, sdwParam1 holds the block's address and sdwParam2 its length. */
typedef struct AudSerMsg {
    uint32_t udwTaskID; /* sending audio task (AudTaskIdx) */
    uint16_t uwMsgID;   /* AudSerMsgId or a layer message id */
    uint16_t uwSubMsgID;
    intptr_t sdwParam1; /* plain: a 32-bit value; with data: the data address */
    int32_t sdwParam2;  /* plain: a 32-bit value; with data: the data length */
    /* How a message read from the bus came (AUD_MSG_FORM_*), in the record's tail padding; any
     * other value for a message built in the process. A plain message's two values are never
     * taken for a data block, whatever they hold. */
    uint32_t udwForm;
} AudSerMsg;
#define AUD_MSG_FORM_PLAIN 0x504C4E31u /* read from the bus without a data block */
#define AUD_MSG_FORM_DATA 0x44415431u  /* read from the bus with its data block */
AUD_MSG_STATIC_ASSERT(offsetof(AudSerMsg, uwMsgID) == 4, "uwMsgID offset");
AUD_MSG_STATIC_ASSERT(offsetof(AudSerMsg, uwSubMsgID) == 6, "uwSubMsgID offset");
AUD_MSG_STATIC_ASSERT(offsetof(AudSerMsg, sdwParam1) == 8, "sdwParam1 offset");
AUD_MSG_STATIC_ASSERT(offsetof(AudSerMsg, sdwParam2) == 16, "sdwParam2 offset");
AUD_MSG_STATIC_ASSERT(sizeof(AudSerMsg) == 24, "AudSerMsg size");

/* Where the placement puts its fields inside the bus header's parameter words. */
#define AUD_MSG_WORD_INDEX 0u   /* header offset 92 */
#define AUD_MSG_PARAM1_INDEX 4u /* header offset 108, 64 bits */
#define AUD_MSG_PARAM2_INDEX 6u /* header offset 116, 64 bits */
#define AUD_MSG_WORD_MARK 0x10u /* bits 4..6 = 001 */

/* Message type of the placement. */
#define AUD_MSG_TYPE_POSTED 0u
#define AUD_MSG_TYPE_SYNC 1u

/* The audio service and its control task. */
#define AUD_SER_PROC_NAME "AUDIO_MAIN"
#define AUD_SER_SYNC_TIMEOUT_MS 10000u

/* ---- Audio task-id table ---------------------------------------------------------------- */

#define AUD_TASK_NAME_LEN 16u
typedef struct AudTaskIdxEntry {
    uint32_t id;
    char name[AUD_TASK_NAME_LEN];
} AudTaskIdxEntry;

typedef enum AudTaskIdx {
    TASKIDX_CLIENT_TASK = 0,
    TASKIDX_MCMSG = 1,
    TASKIDX_AUDMCTRL = 2,
    TASKIDX_AUDCTRL = 3,
    TASKIDX_AUDAI = 4,
    TASKIDX_AUDAO = 5,
    TASKIDX_AUDDEC = 6,
    TASKIDX_AUDMAEC = 7,
    TASKIDX_AUDAM = 8,
    TASKIDX_AUDCAP = 9,
    TASKIDX_AUDSL = 10,
    TASKIDX_AUDTIMER = 11,
    TASKIDX_AUDSWH = 12,
    TASKIDX_AUDMIX = 13,
    TASKIDX_RTP = 14,
    TASKIDX_MSC = 15,
    TASKIDX_AIANDROID = 16,
    TASKIDX_CFG = 17,
    TASKIDX_API = 18,
    TASKIDX_AUDLAYER = 19,
    TASKIDX_AUDHALAI = 20,
    TASKIDX_AUDHALAO = 21,
    TASKIDX_AUDIOCTRL = 22,
    TASKIDX_AUDMONIT = 23,
    TASKIDX_AUDDBG = 24,
    TASKIDX_ANDRDAPT = 25,
    TASKIDX_AUDIORECOVERY = 26,
    TASKIDX_AUDXPU = 27,
    TASKIDX_AUDFMQDOWN = 28,
    TASKIDX_AUDFMQUP = 29,
    TASKIDX_AUDFMQSUBMIX = 30,
    TASKIDX_AUDVQE = 31,
    TASKIDX_AUDULTRASOUND = 32,
    TASKIDX_AUDFMQHDMI = 33,
    TASKIDX_AUDWAKEUP = 34,
    TASKIDX_UNKNOW = 35,
    TASKIDX_BUTT = 36
} AudTaskIdx;

/* ---- Audio service message ids ------------------------------------------------------------ */

typedef enum AudSerMsgId {
    AUD_SER_MSG_TERM_SHUT_DOWN = 1,
    AUD_SER_MSG_FLASH_DATA = 2,
    AUD_SER_MSG_SYS_CHECK_ENGINE_READY = 3,
    AUD_SER_MSG_TERMINAL_SLEEP = 4,
    AUD_SER_MSG_SET_INSTTALL_ATION = 5,
    AUD_SER_MSG_DEVICE_START = 6,
    AUD_SER_MSG_INPUT_GAIN = 7,
    AUD_SER_MSG_INPUT_SWITCH = 8,
    AUD_SER_MSG_OUTPUT_GAIN = 9,
    AUD_SER_MSG_OUTPUT_SWITCH = 10,
    AUD_SER_MSG_LOCAL_MIC_MUTE = 11,
    AUD_SER_MSG_LOCAL_SPK_QUIET = 12,
    AUD_SER_MSG_COMPOUND_GAIN = 13,
    AUD_SER_MSG_PLAY_COMPOUND = 14,
    AUD_SER_MSG_OUTPUT_MODE = 15,
    AUD_SER_MSG_LINEIN_MODE = 16,
    AUD_SER_MSG_VOL_INFO_SWITCH = 17,
    AUD_SER_MSG_SET_UAC_GAIN = 18,
    AUD_SER_MSG_MIC_ARRAY_MODE = 19,
    AUD_SER_MSG_OPS_INSERT = 20,
    AUD_SER_MSG_CANON_POWER = 21,
    AUD_SER_MSG_DEV_STREAM_CONNECT = 22,
    AUD_SER_MSG_DEV_STREAM_DISCONNECT = 23,
    AUD_SER_MSG_SET_STREAM_DELAY = 24,
    AUD_SER_MSG_SET_ENC_SEND_GAIN = 25,
    AUD_SER_MSG_VOLUME_ENABLE = 26,
    AUD_SER_MSG_SET_LOOP = 27,
    AUD_SER_MSG_SYS_SET_SPEAKER_VOLUME = 28,
    AUD_SER_MSG_SYS_SET_MIC_VOLUME = 29,
    AUD_SER_MSG_SYS_SET_MIC_MUTE = 30,
    AUD_SER_MSG_SYS_SET_SPEAKER_MUTE = 31,
    AUD_SER_MSG_IN_DEVICE_SWITCH = 32,
    AUD_SER_MSG_OUT_DEVICE_SWITCH = 33,
    AUD_SER_MSG_IN_DEVICE_MUTE = 34,
    AUD_SER_MSG_SET_OUT_DEVICE_MUTE = 35,
    AUD_SER_MSG_SET_IN_DEVICE_GAIN = 36,
    AUD_SER_MSG_SET_OUT_DEVICE_GAIN = 37,
    AUD_SER_MSG_GET_INPUT_DEV_STATUS = 38,
    AUD_SER_MSG_GET_OUTPUT_DEV_STATUS = 39,
    AUD_SER_MSG_SYS_GET_DEVICE_CAPS = 40,
    AUD_SER_MSG_MIC_RUN_MUTE = 41,
    AUD_SER_MSG_MOTOR_STATUS = 42,
    AUD_SER_MSG_SET_AUDIO_CAP = 43,
    AUD_SER_MSG_GET_AUDIO_CAP = 45,
    AUD_SER_MSG_INSPECT_GET_DEV_STATUS = 46,
    AUD_SER_MSG_INSPECT_INPUT_DEV_EXIST = 47,
    AUD_SER_MSG_INSPECT_OUTPUT_DEV_EXIST = 48,
    AUD_SER_MSG_AO_ENHANCE = 49,
    AUD_SER_MSG_OPS_PERM_SWITCH = 50,
    AUD_SER_MSG_SYNC_VID_TCP_DELAY = 51,
    AUD_SER_MSG_SET_INPUT_DEVICES = 52,
    AUD_SER_MSG_MA_REPORT_VERSION = 53,
    AUD_SER_MSG_MA_LINK_STATUS = 54,
    AUD_SER_MSG_ACTIVATE_DEVICE = 55,
    AUD_SER_MSG_VIDEO_MIRROR_MODE = 56,
    AUD_SER_MSG_SET_LINEIN_TYPE = 57,
    AUD_SER_MSG_SET_AUX_RESULT = 58,
    AUD_SER_MSG_SET_CONTEXT = 59,
    AUD_SER_MSG_DOA_ENABLE = 60,
    AUD_SER_MSG_BT_ENABLE = 61,
    AUD_SER_MSG_SET_OUTPUT_MODE = 62,
    AUD_SER_MSG_GET_OUTPUT_MODE_NUM = 63,
    AUD_SER_MSG_GET_OUTPUT_MODE_LIST = 64,
    AUD_SER_MSG_SET_LINEOUT_MODE = 65,
    AUD_SER_MSG_SET_AIO_CALLBACK = 66,
    AUD_SER_MSG_SET_HDMI_FORCE_OUT = 67,
    AUD_SER_MSG_SET_OUT_HEIGHTEN = 68,
    AUD_SER_MSG_SOFTMIC_GAIN = 69,
    AUD_SER_MSG_SOFTMIC_GAIN_ENABLE = 70,
    AUD_SER_MSG_GET_SOFTTYPE = 71,
    AUD_SER_MSG_SET_MIC_GAIN_ODM = 72,
    AUD_SER_MSG_SER_SET_STREAM_HEAD_TYPE = 73,
    AUD_SER_MSG_STREAM_START = 74,
    AUD_SER_MSG_OUT_STREAM_START = 75,
    AUD_SER_MSG_IN_STREAM_START = 76,
    AUD_SER_MSG_AUTH_DTMF_NO = 77,
    AUD_SER_MSG_JITT_CTRL = 78,
    AUD_SER_MSG_FEC_SWITCH = 79,
    AUD_SER_MSG_ENC_HOLD = 80,
    AUD_SER_MSG_DEC_HOLD = 81,
    AUD_SER_MSG_GET_ENC_PARAM = 82,
    AUD_SER_MSG_GET_DEC_PARAM = 83,
    AUD_SER_MSG_DTMFTONE_ENABLE = 84,
    AUD_SER_MSG_SET_RCV_CODEC_CAP = 85,
    AUD_SER_MSG_SET_AUDIO_LOOP = 86,
    AUD_SER_MSG_REMOTE_PKT_LOSS = 87,
    AUD_SER_MSG_RESET_CODEC = 88,
    AUD_SER_MSG_CHAN_MIC_MUTE = 89,
    AUD_SER_MSG_CHAN_SPK_QUIET = 90,
    AUD_SER_MSG_GAIN_LEVEL_STEP = 91,
    AUD_SER_MSG_GAIN_STEP_BELOW_ZERO = 92,
    AUD_SER_MSG_RTP_DEC_BUF_CREATE = 93,
    AUD_SER_MSG_SET_WATER_MARK_INFO = 94,
    AUD_SER_MSG_SET_NETATE_MIN_RATE = 95,
    AUD_SER_MSG_GET_CODEC_CAPABILITY = 96,
    AUD_SER_MSG_SYS_GET_VOLUME_RANGE = 97,
    AUD_SER_MSG_EFFECT_START = 98,
    AUD_SER_MSG_LINEIN_LOCAL_OUT = 99,
    AUD_SER_MSG_LINEIN_TO_REMOTE = 100,
    AUD_SER_MSG_AEC_SET = 101,
    AUD_SER_MSG_ANS_SET = 102,
    AUD_SER_MSG_AGC_SET = 103,
    AUD_SER_MSG_EQ_SET = 104,
    AUD_SER_MSG_MUSIC_MODE = 105,
    AUD_SER_MSG_DNN_DENOISE_SWITCH = 106,
    AUD_SER_MSG_LEAK_THD = 107,
    AUD_SER_MSG_SET_LEAK_LEVEL = 108,
    AUD_SER_MSG_SET_MAEC_NLP_THRD = 109,
    AUD_SER_MSG_SET_MAEC_RES_FACTOR = 110,
    AUD_SER_MSG_SET_MAEC_RES_MAKERATE = 111,
    AUD_SER_MSG_SET_MAEC_RES1_UPFACT = 112,
    AUD_SER_MSG_SET_MAEC_RES2_UPFACT = 113,
    AUD_SER_MSG_SET_MAEC_MDF_UPDATE_THRD = 114,
    AUD_SER_MSG_SET_MAEC_SIN_LOW_THRD = 115,
    AUD_SER_MSG_SWITCH_MAEC_ANS_DYN = 116,
    AUD_SER_MSG_NOISE_MODE = 117,
    AUD_SER_MSG_ANDROID_UP_AGC_SET = 118,
    AUD_SER_MSG_SET_DEREVERB_PARAM = 119,
    AUD_SER_MSG_DNN_RES_SET = 120,
    AUD_SER_MSG_DNN_DEREVERB_SET = 121,
    AUD_SER_MSG_SET_LOCAL_VAD_SWITCH = 122,
    AUD_SER_MSG_BURST_DENOISE_LEVEL = 123,
    AUD_SER_MSG_START_SF = 124,
    AUD_SER_MSG_STOP_SF = 125,
    AUD_SER_MSG_SET_FREQ_SHIFT_ENABLE = 126,
    AUD_SER_MSG_SET_FREQ_SHIFT = 127,
    AUD_SER_MSG_SET_LOW_FREQ_MODE = 128,
    AUD_SER_OUT_EFFECT_MODE = 129,
    AUD_SER_MSG_SET_HOWL_DECT = 130,
    AUD_SER_MSG_SET_INPUT_EQ_PARAM = 131,
    AUD_SER_MSG_SET_ULTRA_PROJECTION_INFO = 132,
    AUD_SER_MSG_SET_WAKE_UP_ENABLE = 137,
    AUD_SER_MSG_STOP_TTS = 138,
    AUD_SER_MSG_AI_START = 139,
    AUD_SER_MSG_SWITCH_FENCE = 140,
    AUD_SER_MSG_SET_FENCE_GRADE = 141,
    AUD_SER_MSG_SWITCH_SDLOCN = 142,
    AUD_SER_MSG_SET_SDLOCN_ANGLE = 143,
    AUD_SER_MSG_DIAG_START = 144,
    AUD_SER_MSG_DIAG_GET_STATUS_INFO = 145,
    AUD_SER_MSG_CREATE_SEND_CHANNEL = 146,
    AUD_SER_MSG_RTP_ENC_BUF_ID = 147,
    AUD_SER_MSG_RTP_DEC_BUF_ID = 148,
    AUD_SER_MSG_CREATE_RCV_CHANNEL = 149,
    AUD_SER_MSG_DEL_SEND_CHANNEL = 150,
    AUD_SER_MSG_DEL_RCV_CHANNEL = 151,
    AUD_SER_MSG_RTP_BUF_CREATE = 152,
    AUD_SER_MSG_RTP_BUF_ACTIVE_ON = 153,
    AUD_SER_MSG_RTP_BUF_ACTIVE_OFF = 154,
    AUD_SER_MSG_RTP_BUF_DESOTRY = 155,
    AUD_SER_MSG_SET_SEND_CODEC = 156,
    AUD_SER_MSG_SET_RCV_CODEC = 157,
    AUD_SER_MSG_DEL_SEND_CODEC = 158,
    AUD_SER_MSG_DEL_RCV_CODEC = 159,
    AUD_SER_MSG_RTP_SHM_SERVER_NAME = 160,
    AUD_SER_MSG_GET_ENC_CODEC = 161,
    AUD_SER_MSG_GET_DEC_CODEC = 162,
    AUD_SER_QUIT = 163,
    AUD_SER_MSG_IAE_EVENT = 164,
    AUD_SER_MSG_SLAVE_SSH_RECOVERY = 165,
    AUD_SER_MSG_SET_WA_BUF_SERVER_NAME = 166,
    AUD_SER_MSG_LAYER_SUBSCRIBE_EVENT = 167,
    AUD_SER_MSG_LAYER_HEARTBEAT = 168,
    AUD_SER_MSG_LAYER_WHOIS_MASTER = 169,
    AUD_SER_MSG_LAYER_CONNECT = 170,
    AUD_SER_MSG_LAYER_DISCONNECT = 171,
    AUD_SER_MSG_LAYER_CANCEL_ALL_EVENT = 172,
    AUD_SER_MSG_RETRY_SETUP_ENGINE = 173,
    AUD_SER_MSG_HEART_BEAT_TIMER = 174,
    AUD_SER_MSG_SET_AUDIOPROXY_TRACE_ENABLE = 175,
    AUD_SER_MSG_SET_FENCE_TYPE = 177,
    AUD_SER_MSG_SET_CIR_FENCE_RANGE = 178,
    AUD_SER_MSG_GET_STATISTICS = 179,
    AUD_SER_MSG_GET_SEND_STATISTICS = 180,
    AUD_SER_MSG_GET_RECEIVE_STATISTICS = 181,
    AUD_SER_MSG_SET_MIC_PLUGIN_ODM = 184,
    AUD_SER_MSG_INPUT_GAIN_LEVEL = 185,
} AudSerMsgId;

/* ---- Layer messages: what task "AUDLAYER" accepts ------------------------------------------ */

typedef enum AudLayerMsgId {
    AUD_LYAER_E_MSG_SUBSCRIBE = 0,
    AUD_LYAER_E_MSG_EVENT = 1,
    AUD_LYAER_E_MSG_TIMER = 2,
    AUD_LYAER_E_MSG_HEARTBEAT = 3,
    AUD_LYAER_E_MSG_CONNECT_ACK = 4,
    AUD_LYAER_E_MSG_MASTER_QUIT = 5,
    AUD_LYAER_E_MSG_IAMMASTER = 6,
    AUD_LYAER_E_MSG_BUTT = 7
} AudLayerMsgId;

/* Session message bodies (little-endian u32 words). */
#define AUD_LAYER_SUBSCRIBE_DATA_LEN 12u /* session id, event id, subscribe */
#define AUD_LAYER_WHOIS_DATA_LEN 20u     /* cpu id, char[16] process name */
#define AUD_LAYER_CONNECT_DATA_LEN 68u   /* cpu id, char[64] process name */
#define AUD_LAYER_IAMMASTER_DATA_LEN 20u /* first word: the master's cpu id */

#ifdef __cplusplus
}
#endif

#endif /* VYRA_AUDIO_MSG_H */
