/*
 * The audio service's common message code (see aud_ser_comm.h).
 */
#include "aud_ser_comm.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "vyra_os_thread.h"

namespace {

// Turns the service's small message structure into the bus's header and back, posts or exchanges
// such messages, decides whether a sender is accepted, and names tasks, messages and codecs for
// traces. Outgoing messages run through AudSerPlaceMsg and AudSerCopyName into a zeroed header
// before the bus call. Incoming ones pass AudSerSecurityCheckForMsgSender, unless the caller picks
// an unchecked parser, and then AudSerReadBackMsg, which must mirror the layout AudSerPlaceMsg
// writes. Log function, timeout and check mode are process-wide atomics that can be changed at any
// time, so they should be set before traffic starts if all messages are to see the same values.
std::atomic<AudSerLogFunc> g_log{nullptr};
// Read at the moment of each synchronous send, so a new value affects later calls and not a wait
// already under way. The setter turns 0 into the default, so 0 is never stored here.
std::atomic<uint32_t> g_syncTimeoutMs{AUD_SER_SYNC_TIMEOUT_MS};
// Selects which of the three sender rules AudSerSecurityCheckForMsgSender applies. Until a mode is
// set, the user id comparison is in force.
std::atomic<uint32_t> g_checkMode{AUD_SER_CHECK_UID};

// The function pointer is loaded once into a local, so a concurrent change to null between the
// test and the call cannot cause a call through null. The arguments are evaluated only when a
// function is installed, so they must not have side effects the caller relies on. The do/while
// form lets the macro stand as a single statement in an unbraced if/else.
#define AUD_SER_LOG(level, ...)                                 \
    do {                                                        \
        AudSerLogFunc fn_ = g_log.load();                       \
        if (fn_ != nullptr) {                                   \
            fn_((level), static_cast<uint32_t>(__LINE__), __VA_ARGS__); \
        }                                                       \
    } while (0)

// AudSerGetTaskName uses the task id directly as the index, while AudSerGetTaskIdByName returns
// the stored id, so each entry's id must equal its position. An entry inserted in the middle
// without renumbering would make the two look-ups disagree. The names also travel in message
// headers as task names, so changing one changes which task a message is addressed to and which
// senders are recognised.
const AudTaskIdxEntry kTaskTable[TASKIDX_BUTT] = {
    {0, "client_task"}, {1, "MCMSG"},        {2, "AUDMCTRL"},       {3, "AUDCTRL"},     {4, "AUDAI"},
    {5, "AUDAO"},       {6, "AUDDEC"},       {7, "AUDMAEC"},        {8, "AUDAM"},       {9, "AUDCAP"},
    {10, "AUDSL"},      {11, "AUDTIMER"},    {12, "AUDSWH"},        {13, "AUDMIX"},     {14, "RTP"},
    {15, "MSC"},        {16, "AIANDROID"},   {17, "CFG"},           {18, "API"},        {19, "AUDLAYER"},
    {20, "AUDHALAI"},   {21, "AUDHALAO"},    {22, "AUDIOCTRL"},     {23, "AUDMONIT"},   {24, "AUDDBG"},
    {25, "ANDRDAPT"},   {26, "AUDIORECOVERY"}, {27, "AUDXPU"},      {28, "AUDFMQDOWN"}, {29, "AUDFMQUP"},
    {30, "AUDFMQSUBMIX"}, {31, "AUDVQE"},    {32, "AUDULTRASOUND"}, {33, "AUDFMQHDMI"}, {34, "AUDWAKEUP"},
    {35, "UNKNOW"},
};

// One row of the trace table. Ids are unique but may have gaps (43 is followed by 45), and names
// may repeat: 2 and 1003 are both MSG_FLASH_DATA, so a name alone does not identify an id.
struct MsgName {
    uint32_t id;
    const char *name;
};
/* In id order: the look-up is a binary search. */
constexpr MsgName kMsgNames[] = {
    {1u, "MSG_TERM_SHUT_DOWN"},
    {2u, "MSG_FLASH_DATA"},
    {3u, "MSG_SYS_CHECK_ENGINE_READY"},
    {4u, "MSG_TERMINAL_SLEEP"},
    {5u, "MSG_SET_INSTTALL_ATION"},
    {6u, "MSG_DEVICE_START"},
    {7u, "MSG_INPUT_GAIN"},
    {8u, "MSG_INPUT_SWITCH"},
    {9u, "MSG_OUTPUT_GAIN"},
    {10u, "MSG_OUTPUT_SWITCH"},
    {11u, "MSG_LOCAL_MIC_MUTE"},
    {12u, "MSG_LOCAL_SPK_QUIET"},
    {13u, "MSG_COMPOUND_GAIN"},
    {14u, "MSG_PLAY_COMPOUND"},
    {15u, "MSG_OUTPUT_MODE"},
    {16u, "MSG_LINEIN_MODE"},
    {17u, "MSG_VOL_INFO_SWITCH"},
    {18u, "MSG_SET_UAC_GAIN"},
    {19u, "MSG_MIC_ARRAY_MODE"},
    {20u, "MSG_OPS_INSERT"},
    {21u, "MSG_CANON_POWER"},
    {22u, "MSG_DEV_STREAM_CONNECT"},
    {23u, "MSG_DEV_STREAM_DISCONNECT"},
    {24u, "MSG_SET_STREAM_DELAY"},
    {25u, "MSG_SET_ENC_SEND_GAIN"},
    {26u, "MSG_VOLUME_ENABLE"},
    {27u, "MSG_SET_LOOP"},
    {28u, "MSG_SYS_SET_SPEAKER_VOLUME"},
    {29u, "MSG_SYS_SET_MIC_VOLUME"},
    {30u, "MSG_SYS_SET_MIC_MUTE"},
    {31u, "MSG_SYS_SET_SPEAKER_MUTE"},
    {32u, "MSG_IN_DEVICE_SWITCH"},
    {33u, "MSG_OUT_DEVICE_SWITCH"},
    {34u, "MSG_IN_DEVICE_MUTE"},
    {35u, "MSG_SET_OUT_DEVICE_MUTE"},
    {36u, "MSG_SET_IN_DEVICE_GAIN"},
    {37u, "MSG_SET_OUT_DEVICE_GAIN"},
    {38u, "MSG_GET_INPUT_DEV_STATUS"},
    {39u, "MSG_GET_OUTPUT_DEV_STATUS"},
    {40u, "MSG_SYS_GET_DEVICE_CAPS"},
    {41u, "MSG_MIC_RUN_MUTE"},
    {42u, "MSG_MOTOR_STATUS"},
    {43u, "MSG_SET_AUDIO_CAP"},
    {45u, "MSG_GET_AUDIO_CAP"},
    {46u, "MSG_INSPECT_GET_DEV_STATUS"},
    {47u, "MSG_INSPECT_INPUT_DEV_EXIST"},
    {48u, "MSG_INSPECT_OUTPUT_DEV_EXIST"},
    {49u, "MSG_AO_ENHANCE"},
    {50u, "MSG_OPS_PERM_SWITCH"},
    {51u, "MSG_SYNC_VID_TCP_DELAY"},
    {52u, "MSG_SET_INPUT_DEVICES"},
    {53u, "MSG_MA_REPORT_VERSION"},
    {54u, "MSG_MA_LINK_STATUS"},
    {55u, "MSG_ACTIVATE_DEVICE"},
    {56u, "MSG_VIDEO_MIRROR_MODE"},
    {57u, "MSG_SET_LINEIN_TYPE"},
    {58u, "MSG_SET_AUX_RESULT"},
    {59u, "MSG_SET_CONTEXT"},
    {60u, "MSG_DOA_ENABLE"},
    {61u, "MSG_BT_ENABLE"},
    {62u, "MSG_SET_OUTPUT_MODE"},
    {63u, "MSG_GET_OUTPUT_MODE_NUM"},
    {64u, "MSG_GET_OUTPUT_MODE_LIST"},
    {65u, "MSG_SET_LINEOUT_MODE"},
    {66u, "MSG_SET_AIO_CALLBACK"},
    {67u, "MSG_SET_HDMI_FORCE_OUT"},
    {68u, "MSG_SET_OUT_HEIGHTEN"},
    {69u, "MSG_SOFTMIC_GAIN"},
    {70u, "MSG_SOFTMIC_GAIN_ENABLE"},
    {71u, "MSG_GET_SOFTTYPE"},
    {72u, "MSG_SET_MIC_GAIN_ODM"},
    {73u, "MSG_SER_SET_STREAM_HEAD_TYPE"},
    {74u, "MSG_STREAM_START"},
    {75u, "MSG_OUT_STREAM_START"},
    {76u, "MSG_IN_STREAM_START"},
    {77u, "MSG_AUTH_DTMF_NO"},
    {78u, "MSG_JITT_CTRL"},
    {79u, "MSG_FEC_SWITCH"},
    {80u, "MSG_ENC_HOLD"},
    {81u, "MSG_DEC_HOLD"},
    {82u, "MSG_GET_ENC_PARAM"},
    {83u, "MSG_GET_DEC_PARAM"},
    {84u, "MSG_DTMFTONE_ENABLE"},
    {85u, "MSG_SET_RCV_CODEC_CAP"},
    {86u, "MSG_SET_AUDIO_LOOP"},
    {87u, "MSG_REMOTE_PKT_LOSS"},
    {88u, "MSG_RESET_CODEC"},
    {89u, "MSG_CHAN_MIC_MUTE"},
    {90u, "MSG_CHAN_SPK_QUIET"},
    {91u, "MSG_GAIN_LEVEL_STEP"},
    {92u, "MSG_GAIN_STEP_BELOW_ZERO"},
    {93u, "MSG_RTP_DEC_BUF_CREATE"},
    {94u, "MSG_SET_WATER_MARK_INFO"},
    {95u, "MSG_SET_NETATE_MIN_RATE"},
    {96u, "MSG_GET_CODEC_CAPABILITY"},
    {97u, "MSG_SYS_GET_VOLUME_RANGE"},
    {98u, "MSG_EFFECT_START"},
    {99u, "MSG_LINEIN_LOCAL_OUT"},
    {100u, "MSG_LINEIN_TO_REMOTE"},
    {101u, "MSG_AEC_SET"},
    {102u, "MSG_ANS_SET"},
    {103u, "MSG_AGC_SET"},
    {104u, "MSG_EQ_SET"},
    {105u, "MSG_MUSIC_MODE"},
    {106u, "MSG_DNN_DENOISE_SWITCH"},
    {107u, "MSG_LEAK_THD"},
    {108u, "MSG_SET_LEAK_LEVEL"},
    {109u, "MSG_SET_MAEC_NLP_THRD"},
    {110u, "MSG_SET_MAEC_RES_FACTOR"},
    {111u, "MSG_SET_MAEC_RES_MAKERATE"},
    {112u, "MSG_SET_MAEC_RES1_UPFACT"},
    {113u, "MSG_SET_MAEC_RES2_UPFACT"},
    {114u, "MSG_SET_MAEC_MDF_UPDATE_THRD"},
    {115u, "MSG_SET_MAEC_SIN_LOW_THRD"},
    {116u, "MSG_SWITCH_MAEC_ANS_DYN"},
    {117u, "MSG_NOISE_MODE"},
    {118u, "MSG_ANDROID_UP_AGC_SET"},
    {119u, "MSG_SET_DEREVERB_PARAM"},
    {120u, "MSG_DNN_RES_SET"},
    {121u, "MSG_DNN_DEREVERB_SET"},
    {122u, "MSG_SET_LOCAL_VAD_SWITCH"},
    {123u, "MSG_BURST_DENOISE_LEVEL"},
    {124u, "MSG_START_SF"},
    {125u, "MSG_STOP_SF"},
    {126u, "MSG_SET_FREQ_SHIFT_ENABLE"},
    {127u, "MSG_SET_FREQ_SHIFT"},
    {128u, "MSG_SET_LOW_FREQ_MODE"},
    {129u, "OUT_EFFECT_MODE"},
    {130u, "MSG_SET_HOWL_DECT"},
    {131u, "MSG_SET_INPUT_EQ_PARAM"},
    {132u, "MSG_SET_ULTRA_PROJECTION_INFO"},
    {137u, "MSG_SET_WAKE_UP_ENABLE"},
    {138u, "MSG_STOP_TTS"},
    {139u, "MSG_AI_START"},
    {140u, "MSG_SWITCH_FENCE"},
    {141u, "MSG_SET_FENCE_GRADE"},
    {142u, "MSG_SWITCH_SDLOCN"},
    {143u, "MSG_SET_SDLOCN_ANGLE"},
    {144u, "MSG_DIAG_START"},
    {145u, "MSG_DIAG_GET_STATUS_INFO"},
    {146u, "MSG_CREATE_SEND_CHANNEL"},
    {147u, "MSG_RTP_ENC_BUF_ID"},
    {148u, "MSG_RTP_DEC_BUF_ID"},
    {149u, "MSG_CREATE_RCV_CHANNEL"},
    {150u, "MSG_DEL_SEND_CHANNEL"},
    {151u, "MSG_DEL_RCV_CHANNEL"},
    {152u, "MSG_RTP_BUF_CREATE"},
    {153u, "MSG_RTP_BUF_ACTIVE_ON"},
    {154u, "MSG_RTP_BUF_ACTIVE_OFF"},
    {155u, "MSG_RTP_BUF_DESOTRY"},
    {156u, "MSG_SET_SEND_CODEC"},
    {157u, "MSG_SET_RCV_CODEC"},
    {158u, "MSG_DEL_SEND_CODEC"},
    {159u, "MSG_DEL_RCV_CODEC"},
    {160u, "MSG_RTP_SHM_SERVER_NAME"},
    {161u, "MSG_GET_ENC_CODEC"},
    {162u, "MSG_GET_DEC_CODEC"},
    {163u, "QUIT"},
    {164u, "MSG_IAE_EVENT"},
    {165u, "MSG_SLAVE_SSH_RECOVERY"},
    {166u, "MSG_SET_WA_BUF_SERVER_NAME"},
    {167u, "MSG_LAYER_SUBSCRIBE_EVENT"},
    {168u, "MSG_LAYER_HEARTBEAT"},
    {169u, "MSG_LAYER_WHOIS_MASTER"},
    {170u, "MSG_LAYER_CONNECT"},
    {171u, "MSG_LAYER_DISCONNECT"},
    {172u, "MSG_LAYER_CANCEL_ALL_EVENT"},
    {173u, "MSG_RETRY_SETUP_ENGINE"},
    {174u, "MSG_HEART_BEAT_TIMER"},
    {175u, "MSG_SET_AUDIOPROXY_TRACE_ENABLE"},
    {177u, "MSG_SET_FENCE_TYPE"},
    {178u, "MSG_SET_CIR_FENCE_RANGE"},
    {179u, "MSG_GET_STATISTICS"},
    {180u, "MSG_GET_SEND_STATISTICS"},
    {181u, "MSG_GET_RECEIVE_STATISTICS"},
    {184u, "MSG_SET_MIC_PLUGIN_ODM"},
    {185u, "MSG_INPUT_GAIN_LEVEL"},
    /* The audio engine's own message ids (1001 and above), named for its traces. */
    {1001u, "MSG_QUIT"},
    {1002u, "MSG_QUIT_ACK"},
    {1003u, "MSG_FLASH_DATA"},
    {1004u, "MSG_TERMINAL_TYPE"},
    {1005u, "MSG_TERMINAL_SLEEP"},
    {1006u, "MSG_TASK_DRIVE_MODE"},
    {1007u, "MSG_HEART_BEAT_TO_SLAVE"},
    {1008u, "MSG_SLAVE_HEART_BEAT_TIMER"},
    {1009u, "MSG_CPU_CONFIG"},
    {1010u, "MSG_CAP_SET"},
    {1011u, "MSG_SET_SAMPLERATE_AND_FRAMELEN"},
    {1012u, "MSG_SET_AUDDEV_TERMINATE"},
    {1013u, "MSG_SET_INPUT_GAIN"},
    {1014u, "MSG_SET_OUTPUT_GAIN"},
    {1015u, "MSG_GET_INPUT_DEV_STATUS"},
    {1016u, "MSG_GET_OUTPUT_DEV_STATUS"},
    {1017u, "MSG_SYS_GET_DEVICE_CAPS"},
    {1018u, "MSG_SYS_SET_MIC_VOLUME"},
    {1019u, "MSG_SYS_SET_MIC_MUTE"},
    {1020u, "MSG_SYS_SET_SPEAKER_VOLUME"},
    {1021u, "MSG_SYS_SET_SPEAKER_MUTE"},
    {1022u, "MSG_SYS_SET_OUTPUT_DEVICES"},
    {1023u, "MSG_SYS_DRIVE_REPORT_AI"},
    {1024u, "MSG_SYS_DRIVE_REPORT_AO"},
    {1025u, "MSG_SYS_CHECK_ENGINE_READY"},
    {1026u, "MSG_SET_INPUT_LEVEL_GAIN"},
    {1202u, "MSG_INPUT_GAIN"},
    {1203u, "MSG_OUTPUT_GAIN"},
    {1204u, "MSG_INPUT_SWITCH"},
    {1205u, "MSG_OUTPUT_SWITCH"},
    {1206u, "MSG_INPUT_INSERT"},
    {1207u, "MSG_OUTPUT_INSERT"},
    {1208u, "MSG_LOCAL_MIC_MUTE"},
    {1209u, "MSG_LOCAL_SPK_QUIET"},
    {1210u, "MSG_AIO_MAP"},
    {1211u, "MSG_AUDIO_MAP"},
    {1212u, "MSG_COMPOUND_GAIN"},
    {1213u, "MSG_PLAY_COMPOUND"},
    {1214u, "MSG_MOTOR_STATUS"},
    {1215u, "MSG_LINEOUT_MODE"},
    {1216u, "MSG_OUTPUT_MODE"},
    {1217u, "MSG_LINEIN_MODE"},
    {1218u, "MSG_VOL_INFO_SWITCH"},
    {1219u, "MSG_VOLUME_SET_DELAY"},
    {1220u, "MSG_LINE_OUT_INSERT"},
    {1221u, "MSG_LINE_IN_INSERT"},
    {1222u, "MSG_MA_SET_SLEEP"},
    {1223u, "MSG_SET_UAC_GAIN"},
    {1224u, "MSG_SYNC_MIC_KEY_CTRL"},
    {1225u, "MSG_RTCP_STREAM"},
    {1226u, "MSG_OPS_PERM_SWITCH"},
    {1227u, "MSG_SET_SR_ENABLE"},
    {1228u, "MSG_GAIN_LEVEL_STEP"},
    {1229u, "MSG_GAIN_STEP_BELOW_ZERO"},
    {1230u, "MSG_MIRRA_GAIN_CHANGE"},
    {1231u, "MSG_ENABLE_AO_SPLIT"},
    {1232u, "MSG_ENABLE_SELECT_SPK"},
    {1233u, "MSG_SET_OUTPUT_DEVICES"},
    {1234u, "MSG_SET_INPUT_DEVICES"},
    {1235u, "MSG_INPUT_CHANNEL_GAIN"},
    {1236u, "MSG_OUTPUT_CHANNEL_GAIN"},
    {1237u, "MSG_CHANNEL_MUTE"},
    {1238u, "MSG_TERM_SHUT_DOWN"},
    {1239u, "MSG_INIT_MONITOR_DEVICE_CAPS"},
    {1240u, "MSG_SEND_TOCODECCPU_AI_DATA"},
    {1241u, "MSG_GET_DEVICE_VERSION"},
    {1242u, "MSG_SET_USB_MIC_STATUS"},
    {1243u, "MSG_SET_USB_MIC_CARD_ID"},
    {1244u, "MSG_MONIT_EVENT_DATA"},
    {1245u, "MSG_MONIT_EVENT_CTRL"},
    {1246u, "MSG_MIC_ARRAY_MODE"},
    {1247u, "MSG_OPS_INSERT"},
    {1248u, "MSG_IN_DEVICE_SWITCH"},
    {1249u, "MSG_OUT_DEVICE_SWITCH"},
    {1250u, "MSG_ANDROID_PLAYING"},
    {1251u, "MSG_ANDROID_RECORDING"},
    {1252u, "MSG_ANDROD_UPSTREAM_PORT"},
    {1253u, "MSG_UAC_STREAM_STATE"},
    {1254u, "MSG_CANON_POWER"},
    {1255u, "MSG_DEV_STREAM_CONNECT"},
    {1256u, "MSG_DEV_STREAM_DISCONNECT"},
    {1259u, "MSG_ANDROID_OUT_DECODE_SOURCE"},
    {1260u, "MSG_STREAM_LOOP"},
    {1261u, "MSG_TRIGGER_CLOUD_CONF_AUX_EVENT"},
    {1262u, "MSG_AUTO_MIC_OUT_STATE"},
    {1263u, "MSG_GET_DEV_STATUS"},
    {1264u, "MSG_INPUT_KEY_SWITCH"},
    {1265u, "MSG_SET_STREAM_DELAY"},
    {1266u, "MSG_DEBUG_INPUT_SWITCH"},
    {1267u, "MSG_ACTIVATE_DEVICE"},
    {1268u, "MSG_VIDEO_MIRROR_MODE"},
    {1270u, "MSG_IN_DEVICE_MUTE"},
    {1271u, "MSG_SET_LINEIN_TYPE"},
    {1272u, "MSG_BSP_TEMP"},
    {1273u, "MSG_SET_DRIVE_VQE"},
    {1274u, "MSG_SET_OUT_DEVICE_MUTE"},
    {1275u, "MSG_SET_IN_DEVICE_GAIN"},
    {1276u, "MSG_SET_OUT_DEVICE_GAIN"},
    {1277u, "MSG_SET_ULTRA_PROJECTION_INFO"},
    {1278u, "MSG_SET_ULTRASOUND_SEND"},
    {1279u, "MSG_SET_ULTRASOUND_FIND"},
    {1280u, "MST_SET_ULTRASOUND_DETECT"},
    {1281u, "MSG_GET_ULTRAPROJECTION_DETECT_CODE"},
    {1282u, "MSG_GET_HIGH_FRE_EXIST"},
    {1283u, "MSG_SET_AUX_RESULT"},
    {1284u, "MSG_SET_CONTEXT"},
    {1285u, "MSG_SYNC_MAIN_OUTPUT_INFO"},
    {1286u, "MSG_SET_AIO_CALLBACK"},
    {1287u, "MSG_SET_HDMI_FORCE_OUT"},
    {1288u, "MSG_SET_OUT_HEIGHTEN"},
    {1289u, "MSG_SOFTMIC_GAIN"},
    {1290u, "MSG_SCO_SAMPLE_SWITCH"},
    {1291u, "MSG_SCO_PAUSE"},
    {1292u, "MSG_SOFTMIC_GAIN_ENABLE"},
    {1293u, "MSG_GET_SOFTTYPE"},
    {1295u, "MSG_SET_MIC_GAIN_ODM"},
    {1297u, "MSG_INPUT_DEV_EXIST"},
    {1298u, "MSG_OUTPUT_DEV_EXIST"},
    {1501u, "MSG_CONF_BEGIN"},
    {1502u, "MSG_ADD_ENCODER"},
    {1503u, "MSG_DEL_ENCODER"},
    {1504u, "MSG_ADD_DECODER"},
    {1505u, "MSG_DEL_DECODER"},
    {1506u, "MSG_AUTH_DTMF_NO"},
    {1507u, "MSG_CHAN_MIC_MUTE"},
    {1508u, "MSG_CHAN_SPK_QUIET"},
    {1509u, "MSG_SET_LOOP"},
    {1510u, "MSG_SYNC_VIDEO_DELAY"},
    {1511u, "MSG_PLC_SWITCH"},
    {1512u, "MSG_ENCODE_STATUS"},
    {1513u, "MSG_RTP_DATA"},
    {1514u, "MSG_JITT_CTRL"},
    {1515u, "MSG_FEC_SWITCH"},
    {1516u, "MSG_ADD_CODEC_CAP"},
    {1517u, "MSG_DEL_CODEC_CAP"},
    {1518u, "MSG_RTP_ENC_BUF_ID"},
    {1519u, "MSG_RTP_DEC_BUF_ID"},
    {1522u, "MSG_RTP_DEC_BUF_CREATE"},
    {1523u, "MSG_RTP_BUF_CREATE"},
    {1524u, "MSG_RTP_BUF_DESOTRY"},
    {1526u, "MSG_RTP_BUF_ACTIVE_ON"},
    {1527u, "MSG_RTP_BUF_ACTIVE_OFF"},
    {1528u, "MSG_DEC_SITE_ACTIVE_SWITCH"},
    {1529u, "MSG_ENC_HOLD"},
    {1530u, "MSG_DEC_HOLD"},
    {1531u, "MSG_OUT_STREAM_START"},
    {1532u, "MSG_IN_STREAM_START"},
    {1533u, "MSG_GET_ENC_PARAM"},
    {1534u, "MSG_GET_DEC_PARAM"},
    {1535u, "MSG_DTMFTONE_ENABLE"},
    {1537u, "MSG_SET_ENC_SEND_GAIN"},
    {1538u, "MSG_VOLUME_ENABLE"},
    {1539u, "MSG_SET_WATER_MARK_ENABLE"},
    {1540u, "MSG_SET_WATER_MARK_INFO"},
    {1541u, "MSG_SET_NETATE_MIN_RATE"},
    {1546u, "MSG_DOA_ENABLE"},
    {1547u, "MSG_BT_ENABLE"},
    {1548u, "MSG_SET_OUTPUT_MODE"},
    {1549u, "MSG_GET_OUTPUT_MODE_NUM"},
    {1550u, "MSG_GET_OUTPUT_MODE_LIST"},
    {1551u, "MSG_SET_LINEOUT_MODE"},
    {1552u, "MSG_RESET_DECFEC_PT"},
    {1802u, "MSG_CREATE_SEND_CHANNEL"},
    {1803u, "MSG_CREATE_RCV_CHANNEL"},
    {1804u, "MSG_SET_SEND_CODEC"},
    {1805u, "MSG_SET_RCV_CODEC"},
    {1806u, "MSG_SET_RCV_CODEC_CAP"},
    {1807u, "MSG_DEL_SEND_CHANNEL"},
    {1808u, "MSG_DEL_RCV_CHANNEL"},
    {1809u, "MSG_DEL_SEND_CODEC"},
    {1810u, "MSG_DEL_RCV_CODEC"},
    {1811u, "MSG_SET_AUDIO_LOOP"},
    {1812u, "MSG_SET_LOCAL_CODEC_LOOP"},
    {1813u, "MSG_SET_CHANNEL_INPUT_VOL_SCALE"},
    {1814u, "MSG_SET_CHANNEL_OUTPUT_VOL_SCALE"},
    {1815u, "MSG_REMOTE_PKT_LOSS"},
    {1816u, "MSG_DEC_SITE_STREAM_INFO"},
    {1817u, "MSG_ENC_SITE_STREAM_INFO"},
    {1818u, "MSG_RESET_CODEC"},
    {1819u, "MSG_DEL_DEC_CAP"},
    {1821u, "MSG_GET_CODEC_CAPABILITY"},
    {1822u, "MSG_SYS_GET_VOLUME_RANGE"},
    {2002u, "MSG_LINEIN_LOCAL_OUT"},
    {2003u, "MSG_LINEIN_TO_REMOTE"},
    {2004u, "MSG_AEC_SET"},
    {2005u, "MSG_DNN_RES_SET"},
    {2006u, "MSG_ANS_SET"},
    {2007u, "MSG_AGC_SET"},
    {2008u, "MSG_SET_EFFECT_MIC"},
    {2009u, "MSG_EQ_SET"},
    {2010u, "MSG_MUSIC_MODE"},
    {2011u, "MSG_DNN_DENOISE_SWITCH"},
    {2012u, "MSG_LEAK_THD"},
    {2013u, "MSG_SET_LEAK_LEVEL"},
    {2014u, "MSG_SET_MAEC_NLP_THRD"},
    {2015u, "MSG_SET_MAEC_BLOCK"},
    {2016u, "MSG_SET_MAEC_RES_FACTOR"},
    {2017u, "MSG_SET_MAEC_RES_MAKERATE"},
    {2018u, "MSG_SET_MAEC_RES1_UPFACT"},
    {2019u, "MSG_SET_MAEC_RES2_UPFACT"},
    {2020u, "MSG_SET_MAEC_MDF_UPDATE_THRD"},
    {2021u, "MSG_SET_MAEC_SIN_LOW_THRD"},
    {2022u, "MSG_SWITCH_MAEC_ANS_DYN"},
    {2023u, "MSG_NOISE_MODE"},
    {2024u, "MSG_MIC_RUN_MUTE"},
    {2025u, "MSG_ENFORCE_INNER_SPK"},
    {2026u, "MSG_3A_WORK_MODE"},
    {2027u, "MSG_RESET_MAEC_BUF"},
    {2028u, "MSG_CAP_DATA_SET"},
    {2029u, "MSG_SET_USB_SPK"},
    {2030u, "MSG_SET_USB_SPK_CARD_ID"},
    {2031u, "MSG_ANDROID_UP_AGC_SET"},
    {2032u, "MSG_BURST_DENOISE_LEVEL"},
    {2033u, "MSG_AO_ENHANCE"},
    {2034u, "MSG_SET_DEREVERB_PARAM"},
    {2035u, "MSG_DNN_DEREVERB_SET"},
    {2036u, "MSG_DNN_DEREVERB_SET"},
    {2037u, "MSG_SET_INSTTALL_ATION"},
    {2038u, "AUD_E_MSG_SET_LOCAL_VAD_SWITCH"},
    {2039u, "MSG_SET_AUDIO_CAP"},
    {2041u, "MSG_GET_AUDIO_CAP"},
    {2042u, "MSG_SET_FREQ_SHIFT_ENABLE"},
    {2043u, "MSG_SET_FREQ_SHIFT"},
    {2044u, "MSG_SET_32MS_ENABLE"},
    {2045u, "MSG_SET_AECKL_ENABLE"},
    {2046u, "MSG_AM_VE_SET"},
    {2047u, "MSG_START_SF"},
    {2048u, "MSG_STOP_SF"},
    {2051u, "MSG_BYOM_WIRE_STATUS"},
    {2053u, "OUT_EFFECT_MODE"},
    {2054u, "MSG_HOWL_DECT_SET"},
    {2055u, "MSG_SET_INPUT_EQ_PARAM"},
    {2057u, "MSG_SET_STREAM_HEAD_TYPE"},
    {2502u, "MSG_AI_SET_INPUT_DEV"},
    {2503u, "MSG_PLAY_PCM"},
    {2504u, "MSG_STOP_PLAY_PCM"},
    {2601u, "MSG_SDLOCN_BEGIN"},
    {2602u, "MSG_SET_MIC_CHECK"},
    {2603u, "MSG_SET_ANGLE_RANGE"},
    {2604u, "MSG_START_CONSISTENCY"},
    {2605u, "MSG_CHECK_BOARD_MIC"},
    {2606u, "MSG_SET_PHASE_PARAM"},
    {2607u, "MSG_START_PHASE_CHECK"},
    {2608u, "MSG_START_L_SPK_CHECK"},
    {2609u, "MSG_START_R_SPK_CHECK"},
    {2610u, "MSG_SPK_POSITIVE"},
    {2611u, "MSG_SWITCH_BACK_TALK"},
    {2612u, "MSG_SET_SPK_PARAM"},
    {2613u, "MSG_SWITCH_TRACK"},
    {2614u, "MSG_CONFIG_PARAM"},
    {2615u, "MSG_SWITCH_FENCE"},
    {2616u, "MSG_SET_FENCE_GRADE"},
    {2617u, "MSG_SWITCH_SDLOCN"},
    {2618u, "MSG_ENABLE_SDLOCN"},
    {2619u, "MSG_GET_FENCE_VAD"},
    {2620u, "MSG_GET_FENCE_CAP"},
    {2621u, "MSG_SET_SDLOCN_ANGLE"},
    {2622u, "MSG_SET_FENCE_TYPE"},
    {2623u, "MSG_SET_CIR_FENCE_RANGE"},
    {2701u, "MSG_AUD_LAYER_BEGIN"},
    {2702u, "MSG_LAYER_WHOIS_MASTER"},
    {2703u, "MSG_LAYER_HEARTBEAT"},
    {2704u, "MSG_LAYER_CONNECT"},
    {2705u, "MSG_LAYER_DISCONNECT"},
    {2706u, "MSG_LAYER_SUBSCRIBE_EVENT"},
    {2707u, "MSG_LAYER_CANCEL_ALL_EVENT"},
    {2708u, "MSG_LAYER_QUERY_SHM_SERVER"},
    {2802u, "MSG_IIS_TICK"},
    {2803u, "MSG_SET_EFF_SPK"},
    {2804u, "MSG_HEADSETS_SWITCH"},
    {2805u, "MSG_MIX_START_TIMER"},
    {2806u, "MSG_AI_WRITE"},
    {2807u, "MSG_AO_READ"},
    {2808u, "MSG_AI_DATA"},
    {2809u, "MSG_AI_DELAY"},
    {2810u, "MSG_REF_READ"},
    {2811u, "MSG_DSP_LIVE_TIMER"},
    {2812u, "MSG_AGC_AVGGAIN"},
    {2813u, "MSG_AAC_LD_PKT_INFO"},
    {2814u, "MSG_PLC_TEST"},
    {2815u, "MSG_MAEC_ROUTER_CFG"},
    {2816u, "MSG_MAEC_ECHO_NUM"},
    {2817u, "MSG_DEF_JIT_NUM"},
    {2818u, "MSG_ENC_PACK_TIMELEN"},
    {2819u, "MSG_RESET_MAEC"},
    {2820u, "MSG_MAEC_DELTA"},
    {2821u, "MSG_JUST_JOIN_MEETING"},
    {2822u, "MSG_FEC_ENC_CTRL"},
    {2823u, "MSG_FEC_DEC_CTRL"},
    {2824u, "MSG_FEC_ENC_CREATE"},
    {2825u, "MSG_FEC_ENC_DEL"},
    {2826u, "MSG_FEC_DEC_CREATE"},
    {2827u, "MSG_FEC_DEC_DEL"},
    {2828u, "MSG_SR_SWITCH"},
    {2829u, "MSG_AM_PRO_DATA_TIMER"},
    {2830u, "MSG_MICARR_NUM"},
    {2831u, "MSG_MA_LINK_STATUS"},
    {2832u, "MSG_MA_REPORT_VERSION"},
    {2833u, "MSG_MIC_ARRAY_DIRECT_LOOP"},
    {2834u, "MSG_NOTIFY_SITE_ENCRYPE"},
    {2835u, "MSG_NOTIFY_AO_START"},
    {2836u, "MSG_UPDATE_MAEC_SR"},
    {2837u, "MSG_QUE_SCAN"},
    {2838u, "MSG_PSTN_SEND_DTMF"},
    {2839u, "MSG_ENC_SET_BITRATE"},
    {2840u, "MSG_ENC_SET_FRAMELEN"},
    {2841u, "MSG_MIC_REG_ACK_HANDLER"},
    {2842u, "MSG_MIC_ARRAY_POST_CMD"},
    {2843u, "MSG_DELAY_ESTIMATE"},
    {2844u, "MSG_ENC_SET_NETATEPARAMS"},
    {2845u, "MSG_DEC_SET_NETATEPARAMS"},
    {2846u, "MSG_SET_AJB_ENABLE"},
    {2847u, "MSG_TOTAL_DELAY_PACKAPP"},
    {2848u, "MSG_TOTAL_DELAY_BITRATE"},
    {2849u, "MSG_RESET_MSG_REC"},
    {2850u, "MSG_HEART_BEAT_TIMER"},
    {2851u, "MSG_BRISA_INSERT"},
    {2852u, "MSG_SYNC_VID_TCP_DELAY"},
    {2853u, "MSG_DEC_GET_DATA_TIMER"},
    {2854u, "MSG_CTRL_TRANFER_TO_ANOTHER_TASK"},
    {2855u, "MSG_CAP_HDMI_CHECKDATA"},
    {2856u, "MSG_SDLOCN_WRITE"},
    {2857u, "MSG_SDL_RESULT_MAEC"},
    {2858u, "MSG_BRISA_RESETALL"},
    {2859u, "MSG_MSC_RESET_WRT_POS"},
    {2860u, "MSG_RESET_REF"},
    {2861u, "MSG_AIO_TASK_TIME"},
    {2862u, "MSG_AO_TASK_TIME"},
    {2863u, "MSG_AUDIO_READY"},
    {2864u, "MSG_SLAVE_CPU_INFO"},
    {2865u, "MSG_CFG_UPDATE"},
    {2866u, "MSG_MSC_DELAY_TEST"},
    {2867u, "MSG_MSC_DELAY_TEST_ENABLE"},
    {2868u, "MSG_RESET_IIS"},
    {2869u, "SAVE_FIR_PARAM"},
    {2870u, "MSG_CAL_MOS"},
    {2873u, "MSG_AM_ADJUST_FENCE_PARAM"},
    {3502u, "MSG_SET_MIC_MUTE"},
    {3503u, "MSG_SET_MIC_VOLUME_SCALE"},
    {3504u, "MSG_SET_SPEAKER_VOLUME_SCALE"},
    {3505u, "MSG_SET_WAVEOUT_MUTE"},
    {3506u, "MSG_GET_WAVEOUT_MUTE"},
    {3507u, "MSG_CLEAR_MAEC_BUFFER"},
    {3601u, "MSG_OTHER_BEGIN"},
    {3602u, "MSG_DIAG_GET_STATUS_INFO"},
    {3603u, "MSG_IAE_STREAM"},
    {3604u, "MSG_GET_DEBUG_INFO"},
    {3605u, "MSG_SET_AUDIOPROXY_TRACE_ENABLE"},
};

// The codec type is the index, so the order is part of the meaning: 0 is g711u, 17 is opus and 18
// is pcm. New names belong at the end, unless the codec numbering itself changes.
const char *const kCodecNames[] = {"g711u",  "g711a",   "g722_48k", "g722_56k",  "g722_64k",  "g7231", "g728",
                                   "g729",   "g729a",   "aac_ld",   "aac_lc",    "qva_ld",    "arm",   "g7221_c",
                                   "g7221_b24", "g7221_b32", "g719", "opus",     "pcm"};

/* A 64-bit parameter word of the header: low word first. */
void PutParam64(TagMsgBlock *h, uint32_t index, uint64_t v)
{
    // The value takes two neighbouring slots, so index + 1 must also lie inside params and must
    // not be used for anything else. For example, 0x100000002 is stored as 2 in the first slot and
    // 1 in the second.
    h->params[index] = static_cast<uint32_t>(v);
    h->params[index + 1u] = static_cast<uint32_t>(v >> 32);
}

}  // namespace

// Passing null turns logging off. Another thread may already have loaded the previous pointer and
// still be about to call it, so the previous function must stay callable after it has been
// replaced.
void AudSerSetLogFunc(AudSerLogFunc fn)
{
    g_log.store(fn);
}

void AudSerSetSyncTimeout(uint32_t ms)
{
    // Zero restores AUD_SER_SYNC_TIMEOUT_MS rather than meaning "do not wait" or "wait for ever".
    g_syncTimeoutMs.store(ms == 0u ? AUD_SER_SYNC_TIMEOUT_MS : ms);
}

uint32_t AudSerGetSyncTimeout(void)
{
    return g_syncTimeoutMs.load();
}

// Never returns null: an id at or above TASKIDX_UNKNOW gets the name of the unknown entry. The
// callers depend on this, since they pass the result straight to %s and to AudSerCopyName. For
// example, 4 gives "AUDAI" and 99 gives "UNKNOW".
const char *AudSerGetTaskName(uint32_t taskId)
{
    return taskId < TASKIDX_UNKNOW ? kTaskTable[taskId].name : kTaskTable[TASKIDX_UNKNOW].name;
}

// A linear, case-sensitive scan that returns the first match. Null, empty and unlisted names all
// give TASKIDX_UNKNOW, so the caller cannot tell these cases apart.
uint32_t AudSerGetTaskIdByName(const char *name)
{
    if (name == nullptr) {
        return TASKIDX_UNKNOW;
    }
    for (const AudTaskIdxEntry &e : kTaskTable) {
        // The comparison includes the terminator when it falls within AUD_TASK_NAME_LEN, so a mere
        // prefix does not match: "AUDA" finds neither "AUDAI" nor "AUDAO". The name needs a
        // terminator only if it is shorter than that limit.
        if (strncmp(e.name, name, AUD_TASK_NAME_LEN) == 0) {
            return e.id;
        }
    }
    return TASKIDX_UNKNOW;
}

namespace {
// Runs at compile time over neighbouring pairs. Gaps pass, as with 43 then 45, but an equal or
// smaller id fails, so a duplicate is caught as well as a misplaced row.
constexpr bool MsgNamesInOrder()
{
    for (size_t i = 1; i < sizeof(kMsgNames) / sizeof(kMsgNames[0]); ++i) {
        if (kMsgNames[i - 1].id >= kMsgNames[i].id) {
            return false;
        }
    }
    return true;
}
// Without this check a misplaced row would compile, and the binary search could then miss ids that
// are in the table.
static_assert(MsgNamesInOrder(), "message names in strictly increasing id order");
}  // namespace

// Returns null for an id that is not in the table, unlike the task and codec look-ups, which
// return a placeholder text. A caller must test the result before printing it.
const char *AudSerGetMsgName(uint32_t msgId)
{
    const MsgName *end = kMsgNames + sizeof(kMsgNames) / sizeof(kMsgNames[0]);
    // Finds the first row whose id is not below msgId, which need not be an exact match. For 44 it
    // stops at the row for 45, and for 4000 it reaches the end.
    const MsgName *it =
        std::lower_bound(kMsgNames, end, msgId, [](const MsgName &m, uint32_t id) { return m.id < id; });
    // The end test must come first, because the end position holds no row to read. The id
    // comparison then rejects a search that landed in a gap, such as 44 landing on 45.
    return (it != end && it->id == msgId) ? it->name : nullptr;
}

const char *AudSerGetProtocolName(uint32_t codecType)
{
    constexpr uint32_t kCount = sizeof(kCodecNames) / sizeof(kCodecNames[0]);
    // Ties the table to the expected number of codec types, so adding or dropping a name stops the
    // build until this number is changed deliberately.
    static_assert(kCount == 19, "19 codec types");
    // The unsigned comparison also covers negative values converted by a caller, which become very
    // large. Type 18 gives "pcm", and 19 gives the placeholder.
    return codecType < kCount ? kCodecNames[codecType] : "Unknow";
}

uint32_t AudSerMsgWord(const AudSerMsg *msg)
{
    // Packs the source task into bits 8 to 15 and the sub-message id into the bits from 16 up,
    // next to the mark. Task 3 with sub-message 5 contributes 0x00050300. The mask keeps a large
    // task id from spilling into the sub-message bits, at the price that only its low 8 bits are
    // sent. AudSerReadBackMsg and EngineSenderCheck unpack the same positions, so the three must
    // change together.
    return AUD_MSG_WORD_MARK | ((msg->udwTaskID & 0xFFu) << 8) | (static_cast<uint32_t>(msg->uwSubMsgID) << 16);
}

// Fills only the type, CPU ids, message id, packed word, the two parameters and the data fields.
// Names and all other header fields are left as they are, so the caller must clear the header
// first and set the names itself. Both pointers must be valid, as neither is tested.
void AudSerPlaceMsg(const AudSerMsg *msg, TagMsgBlock *header, uint32_t msgType, bool withData)
{
    header->msgType = msgType;
    // Both CPU ids are reset here, so a caller that targets another CPU has to set recvCpuId after
    // this call, as AudsSendMsgToCpu does.
    header->sendCpuId = 0;
    header->recvCpuId = 0;
    header->msgId = msg->uwMsgID;
    header->params[AUD_MSG_WORD_INDEX] = AudSerMsgWord(msg);
    if (withData) {
        // In the data form the two values describe a block, and the parameter slots are cleared.
        // If the length is 0, the receiver takes the message for a plain one and reads both
        // parameters as 0 instead of the block's address.
        PutParam64(header, AUD_MSG_PARAM1_INDEX, 0u);
        PutParam64(header, AUD_MSG_PARAM2_INDEX, 0u);
        header->dataLen = static_cast<uint32_t>(msg->sdwParam2);
        // Only the address is placed in the header; nothing is copied here. The block therefore
        // has to be valid when the header is handed to the bus.
        header->data = reinterpret_cast<void *>(msg->sdwParam1);
    } else {
        // The cast to 32 bits comes before the widening, so the high word is always 0, even for
        // negative values. For example, -1 is stored as 0xFFFFFFFF and 0, and AudSerReadBackMsg
        // turns the low word back into -1. Bits of sdwParam1 above the low 32 are not carried in
        // this form.
        PutParam64(header, AUD_MSG_PARAM1_INDEX, static_cast<uint32_t>(msg->sdwParam1));
        PutParam64(header, AUD_MSG_PARAM2_INDEX, static_cast<uint32_t>(msg->sdwParam2));
        header->dataLen = 0;
        header->data = nullptr;
    }
}

// The inverse of AudSerPlaceMsg. It does not test its pointers or the sender; the parse functions
// do the null tests, and only AudSerParseOsMsgBlockSafety adds the sender check. In the data form
// the message points at the header's own block, so it must not be used after that block is
// released.
void AudSerReadBackMsg(const TagMsgBlock *header, AudSerMsg *msg)
{
    const uint32_t word = header->params[AUD_MSG_WORD_INDEX];
    msg->uwMsgID = static_cast<uint16_t>(header->msgId);
    msg->udwTaskID = (word >> 8) & 0xFFu;
    // Source id 0 may mean the client task or a sender that did not fill in the word, so the
    // header's task name decides. "client_task" resolves to 0 again, while an empty or unlisted
    // name gives TASKIDX_UNKNOW.
    if (msg->udwTaskID == 0u) {
        // One byte longer than the header field, so the text is terminated even when the sender's
        // name fills the whole field.
        char name[OS_MSG_NAME_LEN + 1] = {0};
        memcpy(name, header->sendTaskName, OS_MSG_NAME_LEN);
        msg->udwTaskID = AudSerGetTaskIdByName(name);
    }
    msg->uwSubMsgID = static_cast<uint16_t>(word >> 16);
    // The data length alone selects the form. This is what makes udwForm trustworthy for
    // AudSerMsgGetData and AudSerMsgBlock: a message with two bare numbers is marked plain,
    // whatever the numbers look like.
    if (header->dataLen != 0u) {
        msg->sdwParam1 = reinterpret_cast<intptr_t>(header->data);
        // A length above the 32-bit signed maximum becomes negative here, and AudSerMsgBlock
        // rejects it through its test for values of 0 or less.
        msg->sdwParam2 = static_cast<int32_t>(header->dataLen);
        msg->udwForm = AUD_MSG_FORM_DATA;
    } else {
        // Only the low word of each 64-bit parameter is read, and the cast restores the sign:
        // 0xFFFFFFFF becomes -1.
        msg->sdwParam1 = static_cast<int32_t>(header->params[AUD_MSG_PARAM1_INDEX]);
        msg->sdwParam2 = static_cast<int32_t>(header->params[AUD_MSG_PARAM2_INDEX]);
        msg->udwForm = AUD_MSG_FORM_PLAIN;
    }
}

// Taking the array by reference fixes its size at compile time, so a bare pointer or a field of
// another length does not compile. On failure the field is left unchanged. The name must not point
// into the field itself, because the field is cleared before the copy.
bool AudSerCopyName(char (&field)[OS_MSG_NAME_LEN], const char *name)
{
    if (name == nullptr) {
        return false;
    }
    const size_t len = strnlen(name, OS_MSG_NAME_LEN);
    // A name is refused rather than cut short, since a shortened name could address a different
    // process or task. The longest accepted name has OS_MSG_NAME_LEN - 1 characters, which leaves
    // room for the terminator.
    if (len >= OS_MSG_NAME_LEN) {
        return false;
    }
    // Clearing the whole field first supplies the terminator and removes leftovers of a longer
    // earlier name. An empty name is accepted and leaves the field all zero.
    memset(field, 0, sizeof(field));
    memcpy(field, name, len);
    return true;
}

void AudSerSetSenderCheckMode(uint32_t mode)
{
    // An unrecognised mode selects the user id rule, so no value can switch the check off.
    g_checkMode.store((mode == AUD_SER_CHECK_ENGINE || mode == AUD_SER_CHECK_PROCESS) ? mode : AUD_SER_CHECK_UID);
}

// Names accepted by ProcessSenderCheck in addition to this process's own name. They are compared
// in full and case-sensitively, and only after the user id has matched. The engine rule does not
// consult this list.
const char *const AudSerAcceptedSenderProcs[2] = {"AUDIO_MAIN", "RedarOdeDivOra"};

uint32_t AudSerGetSenderCheckMode(void)
{
    return g_checkMode.load();
}

namespace {

/* The name the bus gives a thread that owns no task: "T" and the thread's system id. For a
 * synchronous request the bus always writes the calling thread's name itself (and the answer
 * keeps the request's sender names), so there this name stands for "no bus task" as an empty
 * name does on a posted message. */
bool IsNoTaskThreadName(const char *task)
{
    // At least one digit must follow the letter: "T1234" qualifies, while "T" alone and "TIMER" do
    // not. No name in the task table has this shape, so a real task is never taken for a nameless
    // thread. The text must be terminated, because the loop runs to the terminator.
    if (task[0] != 'T' || task[1] == '\0') {
        return false;
    }
    for (const char *p = task + 1; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
    }
    return true;
}

/* The engine's rule: sent from this process (by bus name), by one of the audio tasks, or by a
 * thread that is no bus task on behalf of the engine API (empty task name, or the bus's thread
 * name on a synchronous request and its answer; source id API). The audio service calls the engine API so on
 * its control thread while it sets the engine up, before that thread runs its task loop. */
uint32_t EngineSenderCheck(const TagMsgBlock *header)
{
    char own[OS_MSG_NAME_LEN] = {0};
    // A failed look-up or an empty own name refuses the message. Without the empty test, a process
    // that has no bus name yet would match a header whose sending process name is also empty.
    if (OsMsgGetProcName(own, sizeof(own)) != OS_MSG_OK || own[0] == '\0' ||
        strncmp(own, header->sendProcName, OS_MSG_NAME_LEN) != 0) {
        return AUD_SER_ENGINE_REFUSED;
    }
    char task[OS_MSG_NAME_LEN + 1] = {0};
    memcpy(task, header->sendTaskName, OS_MSG_NAME_LEN);
    // The thread-name form counts only for synchronous requests and their answers. A posted
    // message from "T1234" skips this branch, is not found in the task table and is refused below.
    if (task[0] == '\0' || ((header->msgType == OS_MSG_TYPE_SYN || header->msgType == OS_MSG_TYPE_RESP) && IsNoTaskThreadName(task))) {
        // Takes the source id from the packed word written by AudSerMsgWord. It is consulted only
        // for senders without a task name; for a named task the name alone decides.
        const uint32_t srcTask = (header->params[AUD_MSG_WORD_INDEX] >> 8) & 0xFFu;
        return srcTask == TASKIDX_API ? 0u : AUD_SER_ENGINE_REFUSED;
    }
    // The comparison is strictly below TASKIDX_UNKNOW, so an unlisted name and the literal name
    // "UNKNOW" are both refused. "AUDAI" resolves to 4 and is accepted.
    return AudSerGetTaskIdByName(task) < TASKIDX_UNKNOW ? 0u : AUD_SER_ENGINE_REFUSED;
}

/* The service's rule: this process's user, and a process of this machine's audio family. */
uint32_t ProcessSenderCheck(const TagMsgBlock *header)
{
    // The user id is tested first and is a requirement for every sender here: a matching process
    // name does not make up for a different user.
    if (header->uid != OsGetUId()) {
        return AUD_SER_PROCESS_REFUSED;
    }
    char own[OS_MSG_NAME_LEN] = {0};
    // If this process's own bus name cannot be read, the message is refused, even if the sender is
    // in the accepted list.
    if (OsMsgGetProcName(own, sizeof(own)) != OS_MSG_OK) {
        return AUD_SER_PROCESS_REFUSED;
    }
    // An empty own name skips this match instead of failing, so the listed processes can still be
    // accepted. The emptiness test keeps a header with an empty process name from counting as this
    // process.
    if (own[0] != '\0' && strncmp(own, header->sendProcName, OS_MSG_NAME_LEN) == 0) {
        return 0u;
    }
    for (const char *accepted : AudSerAcceptedSenderProcs) {
        if (strncmp(accepted, header->sendProcName, OS_MSG_NAME_LEN) == 0) {
            return 0u;
        }
    }
    return AUD_SER_PROCESS_REFUSED;
}

}  // namespace

// Returns 0 for an accepted sender. Each refusal has its own code depending on the active mode,
// and the callers pass it on unchanged, so a maintainer can tell from the result which rule
// refused the message.
uint32_t AudSerSecurityCheckForMsgSender(const TagMsgBlock *header)
{
    if (header == nullptr) {
        return AUD_SER_ERR_NULL;
    }
    if (g_checkMode.load() == AUD_SER_CHECK_ENGINE) {
        return EngineSenderCheck(header);
    }
    if (g_checkMode.load() == AUD_SER_CHECK_PROCESS) {
        return ProcessSenderCheck(header);
    }
    // The default mode compares nothing but the user id, so process and task names play no part in
    // it.
    return header->uid == OsGetUId() ? 0u : AUD_SER_ERR_SENDER;
}

namespace {

void LogRefused(const TagMsgBlock *header)
{
    // The header's name fields may be filled to the last byte without a terminator, so they are
    // copied into longer, zeroed buffers before being printed with %s. The header must not be
    // null.
    char proc[OS_MSG_NAME_LEN + 1] = {0};
    char task[OS_MSG_NAME_LEN + 1] = {0};
    memcpy(proc, header->sendProcName, OS_MSG_NAME_LEN);
    memcpy(task, header->sendTaskName, OS_MSG_NAME_LEN);
    AUD_SER_LOG(AUD_LOG_ERROR, "Permission deny! check uid[%u] failed for msgid[%u] sender[%s %s]", header->uid,
                header->msgId, proc, task);
}

}  // namespace

// On any non-zero result msg has not been written and still holds what the caller put there, so it
// must not be read as a parsed message.
uint32_t AudSerParseOsMsgBlockSafety(const TagMsgBlock *header, AudSerMsg *msg)
{
    if (header == nullptr || msg == nullptr) {
        return AUD_SER_ERR_NULL;
    }
    // The check runs before the message is unpacked, so a refused sender's data address and
    // parameters never reach the caller's structure.
    const uint32_t check = AudSerSecurityCheckForMsgSender(header);
    if (check != 0u) {
        LogRefused(header);
        return check;
    }
    AudSerReadBackMsg(header, msg);
    return 0;
}

// Unpacks without looking at the sender, so the result says nothing about who sent the message.
// Use it only where the sender has been checked already or does not matter.
uint32_t AudSerParseOsMsgBlock(const TagMsgBlock *header, AudSerMsg *msg)
{
    if (header == nullptr || msg == nullptr) {
        return AUD_SER_ERR_NULL;
    }
    AudSerReadBackMsg(header, msg);
    return 0;
}

void AudSerParseOsMsg(const TagMsgBlock *header, AudSerMsg *msg)
{
    if (msg != nullptr) {
        // This function returns nothing, so the caller sees a failure only through the log.
        // Clearing the structure first means that a null header leaves zeros in it instead of the
        // previous message.
        memset(msg, 0, sizeof(*msg));
    }
    const uint32_t ret = AudSerParseOsMsgBlock(header, msg);
    if (ret != 0u) {
        AUD_SER_LOG(AUD_LOG_ERROR, "AudioParseOsMsg failed, %d", static_cast<int>(ret));
    }
}

// For messages whose block has one fixed size: with expectLen 16, a block of 20 bytes gives null
// just as one of 12 does. The result points into the message's own block rather than to a copy, so
// it is valid only as long as that block.
void *AudSerMsgGetData(const AudSerMsg *msg, uint32_t expectLen)
{
    // A plain message from the bus carries two values of the sender's choosing: one that looks
    // like an address with the other equal to the expected length must not be read as a block.
    if (msg == nullptr || msg->udwForm == AUD_MSG_FORM_PLAIN || msg->sdwParam1 == 0 ||
        static_cast<uint32_t>(msg->sdwParam2) != expectLen) {
        return nullptr;
    }
    return reinterpret_cast<void *>(msg->sdwParam1);
}

// The counterpart of AudSerMsgGetData for blocks of variable size: with minLen 16, a block of 20
// bytes is accepted. The actual length remains in sdwParam2, and the caller must use it as the
// limit for reads beyond minLen.
void *AudSerMsgBlock(const AudSerMsg *msg, uint32_t minLen)
{
    // The test for 0 or less has to come before the cast. A length of -1 would otherwise become
    // 4294967295 and satisfy every minimum. It also means that an empty block gives null, even
    // when minLen is 0.
    if (msg == nullptr || msg->udwForm == AUD_MSG_FORM_PLAIN || msg->sdwParam1 == 0 || msg->sdwParam2 <= 0 ||
        static_cast<uint32_t>(msg->sdwParam2) < minLen) {
        return nullptr;
    }
    return reinterpret_cast<void *>(msg->sdwParam1);
}

// Posts a message without waiting for an answer, so a return of 0 says that the bus took it, not
// that the receiver handled it. An unlisted dstTask is not refused here: it becomes the receiver
// name "UNKNOW", and the outcome is then up to the bus.
uint32_t AudsSendMsgToCpu(uint32_t cpu, uint32_t srcTask, uint32_t dstTask, const char *procName, AudSerMsg *msg,
                          uint32_t dataFlag)
{
    if (msg == nullptr || procName == nullptr) {
        return 1u;
    }
    // This changes the caller's structure, and it must happen before AudSerPlaceMsg, which packs
    // udwTaskID into the header word.
    msg->udwTaskID = srcTask;
    TagMsgBlock header;
    // AudSerPlaceMsg leaves several fields alone, among them the names, so without this they would
    // carry stack contents to the bus.
    memset(&header, 0, sizeof(header));
    AudSerPlaceMsg(msg, &header, AUD_MSG_TYPE_POSTED, dataFlag != 0u);
    // Must follow AudSerPlaceMsg, which sets this field to 0.
    header.recvCpuId = cpu;
    // The task names come from the table through AudSerGetTaskName and are never null, so in
    // practice the length of the caller's procName is the main reason to fail. Nothing has been
    // sent at this point.
    if (!AudSerCopyName(header.recvProcName, procName) ||
        !AudSerCopyName(header.recvTaskName, AudSerGetTaskName(dstTask)) ||
        !AudSerCopyName(header.sendTaskName, AudSerGetTaskName(srcTask))) {
        AUD_SER_LOG(AUD_LOG_ERROR, "Secure Function Check Failed  !. \r\n");
        return AUD_SER_ERR_NAME_COPY;
    }
    const uint32_t ret = OsMsgAsynSend(&header);
    if (ret != OS_MSG_OK) {
        AUD_SER_LOG(AUD_LOG_ERROR, "OsMsgAsynSend Failed, ret[0X%x] msgBlock.msgId=%d send:%s rcv:%s", ret,
                    static_cast<int>(header.msgId), AudSerGetTaskName(srcTask), AudSerGetTaskName(dstTask));
    }
    return ret;
}

uint32_t AudsSendDataMsgToCpu(uint32_t cpu, uint32_t srcTask, uint32_t dstTask, const char *procName,
                              AudSerMsg *msg)
{
    // The flag 1 selects the data form, so sdwParam1 must hold the block's address and sdwParam2
    // its length in bytes.
    return AudsSendMsgToCpu(cpu, srcTask, dstTask, procName, msg, 1u);
}

// Sends a request and waits for the answer, up to the configured timeout. The source task is taken
// from msg->udwTaskID as the caller set it, whereas AudsSendMsgToCpu overwrites it. *reply is
// cleared as soon as the arguments have been tested, so it is null on every later failure. When a
// reply is handed over, the caller owns it and must release it with OsMsgSynRespFree.
uint32_t AudSerTransferSynMsg(const char *procName, uint32_t recvTaskId, const AudSerMsg *msg, TagMsgBlock **reply,
                              uint32_t dataFlag)
{
    if (procName == nullptr || msg == nullptr || reply == nullptr) {
        return AUD_SER_ERR_NULL;
    }
    *reply = nullptr;
    TagMsgBlock header;
    memset(&header, 0, sizeof(header));
    AudSerPlaceMsg(msg, &header, AUD_MSG_TYPE_SYNC, dataFlag != 0u);
    if (!AudSerCopyName(header.recvProcName, procName) ||
        !AudSerCopyName(header.recvTaskName, AudSerGetTaskName(recvTaskId))) {
        return AUD_SER_ERR_NAME_COPY;
    }
    TagMsgBlock *resp = nullptr;
    // The timeout is read here, once per request. The receiving CPU id remains the 0 set by
    // AudSerPlaceMsg.
    const uint32_t ret = OsMsgSynSend(&header, &resp, g_syncTimeoutMs.load());
    if (ret != OS_MSG_OK) {
        AUD_SER_LOG(AUD_LOG_ERROR, "OsMsgSynSend failed, for msg[%d] to task[%s] of proc[%s], ret[%d]",
                    static_cast<int>(msg->uwMsgID), AudSerGetTaskName(recvTaskId), procName, static_cast<int>(ret));
        return ret;
    }
    // A successful exchange without an answer block also returns 0, so the caller must test *reply
    // as well as the return value before using it.
    if (resp == nullptr) {
        return 0;
    }
    // The answer goes through the same sender rules as an incoming request, because its contents
    // are about to be handed to the caller.
    const uint32_t check = AudSerSecurityCheckForMsgSender(resp);
    if (check != 0u) {
        if (resp != nullptr) {
            // Logging comes before the release because it reads the names and ids from the answer.
            // The block is freed here since *reply stays null and the caller has nothing to
            // release.
            LogRefused(resp);
            (void)OsMsgSynRespFree(resp);
        }
        return check;
    }
    *reply = resp;
    return 0;
}

uint32_t AudSerQuitTaskMsgLoop(uint32_t taskId)
{
    // Only the range of the id decides the result: for example, 3 gives 0, while TASKIDX_UNKNOW
    // and anything above it are logged and give 1.
    if (taskId < TASKIDX_UNKNOW) {
        return 0;
    }
    AUD_SER_LOG(AUD_LOG_ERROR, "AudSerQuitTaskMsgLoop, taskIde[%d] not match", static_cast<int>(taskId));
    return 1u;
}
