/*
 * The audio service's common message code (see aud_ser_comm.h).
 */
#include "aud_ser_comm.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "vyra_os_thread.h"

namespace {

std::atomic<AudSerLogFunc> g_log{nullptr};
std::atomic<uint32_t> g_syncTimeoutMs{AUD_SER_SYNC_TIMEOUT_MS};

#define AUD_SER_LOG(level, ...)                                 \
    do {                                                        \
        AudSerLogFunc fn_ = g_log.load();                       \
        if (fn_ != nullptr) {                                   \
            fn_((level), static_cast<uint32_t>(__LINE__), __VA_ARGS__); \
        }                                                       \
    } while (0)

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

struct MsgName {
    uint32_t id;
    const char *name;
};
const MsgName kMsgNames[] = {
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
};

const char *const kCodecNames[] = {"g711u",  "g711a",   "g722_48k", "g722_56k",  "g722_64k",  "g7231", "g728",
                                   "g729",   "g729a",   "aac_ld",   "aac_lc",    "qva_ld",    "arm",   "g7221_c",
                                   "g7221_b24", "g7221_b32", "g719", "opus",     "pcm"};

/* A 64-bit parameter word of the header: low word first. */
void PutParam64(TagMsgBlock *h, uint32_t index, uint64_t v)
{
    h->params[index] = static_cast<uint32_t>(v);
    h->params[index + 1u] = static_cast<uint32_t>(v >> 32);
}

}  // namespace

void AudSerSetLogFunc(AudSerLogFunc fn)
{
    g_log.store(fn);
}

void AudSerSetSyncTimeout(uint32_t ms)
{
    g_syncTimeoutMs.store(ms == 0u ? AUD_SER_SYNC_TIMEOUT_MS : ms);
}

const char *AudSerGetTaskName(uint32_t taskId)
{
    return taskId < TASKIDX_UNKNOW ? kTaskTable[taskId].name : kTaskTable[TASKIDX_UNKNOW].name;
}

uint32_t AudSerGetTaskIdByName(const char *name)
{
    if (name == nullptr) {
        return TASKIDX_UNKNOW;
    }
    for (const AudTaskIdxEntry &e : kTaskTable) {
        if (strncmp(e.name, name, AUD_TASK_NAME_LEN) == 0) {
            return e.id;
        }
    }
    return TASKIDX_UNKNOW;
}

const char *AudSerGetMsgName(uint32_t msgId)
{
    for (const MsgName &m : kMsgNames) {
        if (m.id == msgId) {
            return m.name;
        }
    }
    return nullptr;
}

const char *AudSerGetProtocolName(uint32_t codecType)
{
    constexpr uint32_t kCount = sizeof(kCodecNames) / sizeof(kCodecNames[0]);
    static_assert(kCount == 19, "19 codec types");
    return codecType < kCount ? kCodecNames[codecType] : "Unknow";
}

uint32_t AudSerMsgWord(const AudSerMsg *msg)
{
    return AUD_MSG_WORD_MARK | ((msg->udwTaskID & 0xFFu) << 8) | (static_cast<uint32_t>(msg->uwSubMsgID) << 16);
}

void AudSerPlaceMsg(const AudSerMsg *msg, TagMsgBlock *header, uint32_t msgType, bool withData)
{
    header->msgType = msgType;
    header->sendCpuId = 0;
    header->recvCpuId = 0;
    header->msgId = msg->uwMsgID;
    header->params[AUD_MSG_WORD_INDEX] = AudSerMsgWord(msg);
    if (withData) {
        PutParam64(header, AUD_MSG_PARAM1_INDEX, 0u);
        PutParam64(header, AUD_MSG_PARAM2_INDEX, 0u);
        header->dataLen = static_cast<uint32_t>(msg->sdwParam2);
        header->data = reinterpret_cast<void *>(msg->sdwParam1);
    } else {
        PutParam64(header, AUD_MSG_PARAM1_INDEX, static_cast<uint32_t>(msg->sdwParam1));
        PutParam64(header, AUD_MSG_PARAM2_INDEX, static_cast<uint32_t>(msg->sdwParam2));
        header->dataLen = 0;
        header->data = nullptr;
    }
}

void AudSerReadBackMsg(const TagMsgBlock *header, AudSerMsg *msg)
{
    const uint32_t word = header->params[AUD_MSG_WORD_INDEX];
    msg->uwMsgID = static_cast<uint16_t>(header->msgId);
    msg->udwTaskID = (word >> 8) & 0xFFu;
    if (msg->udwTaskID == 0u) {
        char name[OS_MSG_NAME_LEN + 1] = {0};
        memcpy(name, header->sendTaskName, OS_MSG_NAME_LEN);
        msg->udwTaskID = AudSerGetTaskIdByName(name);
    }
    msg->uwSubMsgID = static_cast<uint16_t>(word >> 16);
    if (header->dataLen != 0u) {
        msg->sdwParam1 = reinterpret_cast<intptr_t>(header->data);
        msg->sdwParam2 = static_cast<int32_t>(header->dataLen);
    } else {
        msg->sdwParam1 = static_cast<int32_t>(header->params[AUD_MSG_PARAM1_INDEX]);
        msg->sdwParam2 = static_cast<int32_t>(header->params[AUD_MSG_PARAM2_INDEX]);
    }
}

bool AudSerCopyName(char (&field)[OS_MSG_NAME_LEN], const char *name)
{
    if (name == nullptr) {
        return false;
    }
    const size_t len = strnlen(name, OS_MSG_NAME_LEN);
    if (len >= OS_MSG_NAME_LEN) {
        return false;
    }
    memset(field, 0, sizeof(field));
    memcpy(field, name, len);
    return true;
}

uint32_t AudSerSecurityCheckForMsgSender(const TagMsgBlock *header)
{
    if (header == nullptr) {
        return AUD_SER_ERR_NULL;
    }
    return header->uid == OsGetUId() ? 0u : AUD_SER_ERR_SENDER;
}

namespace {

void LogRefused(const TagMsgBlock *header)
{
    char proc[OS_MSG_NAME_LEN + 1] = {0};
    char task[OS_MSG_NAME_LEN + 1] = {0};
    memcpy(proc, header->sendProcName, OS_MSG_NAME_LEN);
    memcpy(task, header->sendTaskName, OS_MSG_NAME_LEN);
    AUD_SER_LOG(AUD_LOG_ERROR, "Permission deny! check uid[%u] failed for msgid[%u] sender[%s %s]", header->uid,
                header->msgId, proc, task);
}

}  // namespace

uint32_t AudSerParseOsMsgBlockSafety(const TagMsgBlock *header, AudSerMsg *msg)
{
    if (header == nullptr || msg == nullptr) {
        return AUD_SER_ERR_NULL;
    }
    const uint32_t check = AudSerSecurityCheckForMsgSender(header);
    if (check != 0u) {
        LogRefused(header);
        return check;
    }
    AudSerReadBackMsg(header, msg);
    return 0;
}

void *AudSerMsgGetData(const AudSerMsg *msg, uint32_t expectLen)
{
    if (msg == nullptr || msg->sdwParam1 == 0 || static_cast<uint32_t>(msg->sdwParam2) != expectLen) {
        return nullptr;
    }
    return reinterpret_cast<void *>(msg->sdwParam1);
}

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
    const uint32_t ret = OsMsgSynSend(&header, &resp, g_syncTimeoutMs.load());
    if (ret != OS_MSG_OK) {
        AUD_SER_LOG(AUD_LOG_ERROR, "OsMsgSynSend failed, for msg[%d] to task[%s] of proc[%s], ret[%d]",
                    static_cast<int>(msg->uwMsgID), AudSerGetTaskName(recvTaskId), procName, static_cast<int>(ret));
        return ret;
    }
    const uint32_t check = AudSerSecurityCheckForMsgSender(resp);
    if (check != 0u) {
        if (resp != nullptr) {
            LogRefused(resp);
            (void)OsMsgSynRespFree(resp);
        }
        return check;
    }
    *reply = resp;
    return 0;
}

void AudioMemFree(void *buffer, const char *, uint32_t)
{
    free(buffer);
}

const char *AudioGetFileName(const char *path)
{
    if (path == nullptr) {
        return nullptr;
    }
    const char *base = path;
    for (const char *p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            base = p + 1;
        }
    }
    return base;
}
