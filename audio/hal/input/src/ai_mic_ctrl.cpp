// Control of the external microphone arrays: the local copy of each array's state, API commands
// turned into command buffers for the engine to send, the arrays' acknowledgements forwarded to
// the master processor, the API command log and the status report.
#include <cstring>

#include "ai_mic_ctrl.h"
#include "ai_state.h"
#include "vyra_audio_common.h"

namespace {

struct MicCmdProfile {
    uint8_t read;
    uint8_t write;
    uint32_t ulCmdDataLen;
    uint32_t offset;  // of the item in an array's status record
};

const MicCmdProfile g_audioMicCmdProfile[AUDIO_MIC_CMD_NUM] = {
    {1, 0, 4, 0},    // version
    {1, 1, 4, 4},    // FPGA register
    {1, 1, 52, 8},   // flash block
    {0, 1, 2, 60},   // LED
    {1, 0, 4, 62},   // key state
    {1, 0, 4, 66},   // link state
    {1, 1, 4, 70},   // sleep
    {1, 1, 6, 36},   // the six gain bytes inside the flash block
};

constexpr uint32_t kLocalApId = 2;
constexpr uint32_t kAckHandlerNum = 3;
constexpr uint32_t kAckHandlerMc = 2;

AudioMicStatus g_micStatus[AUDIO_MIC_ARRAY_NUM];
uint32_t g_bAudioMicModuleInitOk;
uint32_t g_astAudioMicCmdCfg[AUDIO_MIC_CMD_NUM];
using MicAckHandler = uint32_t (*)(const AudioMicApiCmd *ack, const uint8_t *data, uint32_t length);
MicAckHandler g_apfAudioMicAckHandler[kAckHandlerNum];
AudioMicApiCmd g_astAudMicApiCmdLog[2][AUDIO_MIC_API_CMD_LOG_NUM];
uint32_t g_aulAudMicApiCmdEnd[2];
uint32_t g_aulAudMicApiCmdSum[2];

#define MIC_CHECK(cond, text, code)                                          \
    do {                                                                     \
        if (!(cond)) {                                                       \
            AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", text);    \
            return code;                                                     \
        }                                                                    \
    } while (0)

const char kMicIdCheck[] =
    "(((((VOS_INT32)(enMicId)) >= (AUDIO_E_MIC_ARRAY_0)) && (((VOS_INT32)(enMicId)) < (AUDIO_E_MIC_ARRAY_ID_BUTT))))";
const char kCmdIdCheck[] =
    "(((((VOS_INT32)(enCmdId)) >= (AUDIO_E_MIC_CMD_VER)) && (((VOS_INT32)(enCmdId)) < (AUDIO_E_MIC_CMD_BUTT))))";
const char kApiMicIdCheck[] = "(((((VOS_INT32)(apiCmd->enMicId)) >= (AUDIO_E_MIC_ARRAY_0)) && "
                              "(((VOS_INT32)(apiCmd->enMicId)) < (AUDIO_E_MIC_ARRAY_ID_BUTT))))";
const char kAckCmdIdCheck[] = "(((((VOS_INT32)(pstMicAckCmd->enCmdId)) >= (AUDIO_E_MIC_CMD_VER)) && "
                              "(((VOS_INT32)(pstMicAckCmd->enCmdId)) < (AUDIO_E_MIC_CMD_BUTT))))";
const char kReadLenCheck[] = "(dataLen >= g_audioMicCmdProfile[apiCmd->enCmdId].ulCmdDataLen)";
const char kWriteLenCheck[] = "(dataLen == g_audioMicCmdProfile[apiCmd->enCmdId].ulCmdDataLen)";

uint8_t *StatusItem(uint32_t arrayId, uint32_t cmdId)
{
    return reinterpret_cast<uint8_t *>(&g_micStatus[arrayId]) + g_audioMicCmdProfile[cmdId].offset;
}

uint32_t Word(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}

void TraceWrite(uint32_t arrayId, uint32_t cmdId, uint32_t type, const uint8_t *item, uint32_t length)
{
    AUD_HAL_INFO("Mic_Ctrl: MicId[%d], CmdId[%d], CmdType[%d] ulPucCmdDataLen:%d", static_cast<int>(arrayId),
                 static_cast<int>(cmdId), static_cast<int>(type), static_cast<int>(length));
    for (uint32_t i = 0; i < length; ++i) {
        AUD_HAL_INFO("Byte[%u]: %#x ", i, item[i]);
    }
    const char *names[] = {"Ver", nullptr, nullptr, nullptr, "Key", "Linked", "Sleep"};
    switch (cmdId) {
        case 1:
            AUD_HAL_INFO("Fpga: 0x%x ", Word(item));
            break;
        case 2:
            AudioMicTraceFlash(nullptr, item, AUDIO_MIC_FLASH_LEN);
            break;
        case 3: {
            uint16_t led;
            memcpy(&led, item, sizeof(led));
            AUD_HAL_INFO("Led: 0x%x ", led);
            break;
        }
        case 0:
        case 4:
        case 5:
        case 6:
            AUD_HAL_INFO("%s11(type conversion): 0x%x ", names[cmdId], Word(item));
            AUD_HAL_INFO(cmdId == 0 ? "%s22:  %x %x %x %x  \r\n" : "%s22:  %x %x %x %x ", names[cmdId], item[0], item[1],
                         item[2], item[3]);
            break;
        default:
            break;
    }
}

uint32_t PostBuffer(const AudioMicApiCmd *cmd, const uint8_t *data, uint32_t length)
{
    AudioMicCmdBuf buffer;
    memset(&buffer, 0, sizeof(buffer));
    buffer.cmd = *cmd;
    buffer.dataLen = length;
    if (length != 0) {
        if (data == nullptr || length > sizeof(buffer.data)) {
            AUD_HAL_ERROR("AudioMicSet memcpy_s failed !");
            AUD_HAL_ERROR("AudioMicSet failed.");
            return AUDIO_MIC_ERR_NO_DATA;
        }
        memcpy(buffer.data, data, length);
    }
    return static_cast<uint32_t>(AiState().callBack.postMicCmdFunc(&buffer, AUDIO_MIC_CMD_BUF_LEN));
}

}  // namespace

uint32_t AudioMicInit(const uint32_t *config, uint32_t length)
{
    MIC_CHECK(config != nullptr, "pstCfg", 1u);
    memset(g_micStatus, 0, sizeof(g_micStatus));
    uint32_t n = (length < AUDIO_MIC_CMD_NUM) ? length : AUDIO_MIC_CMD_NUM;
    memcpy(g_astAudioMicCmdCfg, config, n * sizeof(uint32_t));
    g_bAudioMicModuleInitOk = 1;
    AUD_HAL_INFO("the length is [%d]", static_cast<int>(length));
    return 0;
}

uint32_t AudioMicIsInit(void)
{
    return g_bAudioMicModuleInitOk;
}

uint32_t *AudioGetMicApiCmdSum(void)
{
    return g_aulAudMicApiCmdSum;
}

AudioMicApiCmd *AudioGetMicApiCmdLog(uint32_t direction)
{
    return (direction <= 1) ? g_astAudMicApiCmdLog[direction] : nullptr;
}

uint32_t AudioMicGetLocalAPId(void)
{
    return kLocalApId;
}

uint32_t AudGetLocalCpuID(void)
{
    return 0;
}

bool AudioMicIsCmdValid(uint32_t cmdId, uint32_t type)
{
    if (cmdId >= AUDIO_MIC_CMD_NUM) {
        AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", kCmdIdCheck);
        return false;
    }
    if (type == 0) {
        return g_audioMicCmdProfile[cmdId].read != 0;
    }
    if (type == 1) {
        return g_audioMicCmdProfile[cmdId].write != 0;
    }
    return false;
}

uint32_t AudioMicIsLink(uint32_t arrayId)
{
    if (arrayId >= AUDIO_MIC_ARRAY_NUM) {
        AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", kMicIdCheck);
        return 0;
    }
    return g_micStatus[arrayId].link;
}

uint32_t AudioInquireMicArrayNum(void)
{
    uint32_t n = 0;
    for (const AudioMicStatus &s : g_micStatus) {
        n += (s.link != 0) ? 1u : 0u;
    }
    return n;
}

uint32_t AudioMicGetCmdDataLen(uint32_t cmdId)
{
    if (cmdId >= AUDIO_MIC_CMD_NUM) {
        AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", kCmdIdCheck);
        return 0;
    }
    return g_audioMicCmdProfile[cmdId].ulCmdDataLen;
}

uint32_t AudioFillCmdData(uint32_t arrayId, uint32_t cmdId, uint8_t **out)
{
    if (arrayId >= AUDIO_MIC_ARRAY_NUM) {
        return 1;
    }
    if (cmdId >= AUDIO_MIC_CMD_NUM) {
        AUD_HAL_ERROR("AudioMicCtrl: invalid cmd id[%d]", static_cast<int>(cmdId));
        return AUDIO_MIC_ERR_CMD_ID;
    }
    *out = StatusItem(arrayId, cmdId);
    return 0;
}

uint32_t AudioMicCtrl(uint32_t arrayId, uint32_t cmdId, uint32_t type, uint8_t *data, uint32_t dataLength)
{
    MIC_CHECK(arrayId < AUDIO_MIC_ARRAY_NUM, kMicIdCheck, AUDIO_MIC_ERR_MIC_ID);
    MIC_CHECK(data != nullptr, "pucCmdData", AUDIO_MIC_ERR_NO_DATA);
    uint8_t *item = nullptr;
    uint32_t ret = AudioFillCmdData(arrayId, cmdId, &item);
    if (ret != 0) {
        AUD_HAL_ERROR("AudioMicCtrl: AudioFillCmdData failed[%d]", static_cast<int>(ret));
        return ret;
    }
    // The item's length moves; the caller's buffer must hold it (a read) or be it (a write).
    const uint32_t length = g_audioMicCmdProfile[cmdId].ulCmdDataLen;
    if (type == 0) {
        MIC_CHECK(dataLength >= length, "(dataLen >= ulCmdDataLen)", AUDIO_MIC_ERR_LENGTH);
        memcpy(data, item, length);
        return 0;
    }
    MIC_CHECK(dataLength == length, "(dataLen == ulCmdDataLen)", AUDIO_MIC_ERR_LENGTH);
    memcpy(item, data, length);
    TraceWrite(arrayId, cmdId, type, item, length);
    return 0;
}

void AudMicAddApiCmdLog(uint32_t direction, const AudioMicApiCmd *command)
{
    if (direction > 1) {
        return;
    }
    if (command == nullptr) {
        AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "pstSrcCmd");
        return;
    }
    uint32_t &end = g_aulAudMicApiCmdEnd[direction];
    if (end > AUDIO_MIC_API_CMD_LOG_NUM - 1) {
        AUD_HAL_ERROR("AddApiCmdLog: Drt[%u], invalid ulEndIndex[%u].", direction, end);
        return;
    }
    g_astAudMicApiCmdLog[direction][end] = *command;
    end = (end == AUDIO_MIC_API_CMD_LOG_NUM - 1) ? 0u : end + 1u;
    if (g_aulAudMicApiCmdSum[direction] < AUDIO_MIC_API_CMD_LOG_NUM) {
        g_aulAudMicApiCmdSum[direction]++;
    }
}

uint32_t AUDIO_MicCtrl(const AudioMicApiCmd *apiCmd, uint8_t *data, uint32_t dataLen)
{
    HalAIInfo &s = AiState();
    if (s.callBack.postMicCmdFunc == nullptr) {
        AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "halAIInfoPtr->callBack.postMicCmdFunc");
        return 1;
    }
    if (g_bAudioMicModuleInitOk == 0) {
        AUD_HAL_ERROR("Mic array module isn't inited yet ! ");
        return AUDIO_MIC_ERR_NOT_INIT;
    }
    MIC_CHECK(apiCmd != nullptr, "apiCmd", AUDIO_MIC_ERR_NULL);
    MIC_CHECK(apiCmd->enMicId < AUDIO_MIC_ARRAY_NUM, kApiMicIdCheck, AUDIO_MIC_ERR_MIC_ID);
    if (apiCmd->enCmdId >= AUDIO_MIC_CMD_NUM || apiCmd->enCmdType > 1 ||
        !AudioMicIsCmdValid(apiCmd->enCmdId, apiCmd->enCmdType)) {
        AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "AudioMicIsCmdValid(apiCmd->enCmdId, apiCmd->enCmdType)");
        return AUDIO_MIC_ERR_CMD_TYPE;
    }
    AudMicAddApiCmdLog(0, apiCmd);
    const uint32_t id = apiCmd->enCmdId;
    const uint32_t length = g_audioMicCmdProfile[id].ulCmdDataLen;
    if (id == AUDIO_MIC_CMD_LINK && apiCmd->enCmdType == 0) {
        MIC_CHECK(data != nullptr, "pucCmdData", AUDIO_MIC_ERR_NO_DATA);
        MIC_CHECK(dataLen >= length, kReadLenCheck, AUDIO_MIC_ERR_LENGTH);
        return AudioMicCtrl(apiCmd->enMicId, id, 0, data, dataLen);
    }
    if (AudioMicIsLink(apiCmd->enMicId) == 0) {
        AUD_HAL_ERROR("MicCtrl cmd[%u] failed. MicId[%u] is not linked yet.", id, apiCmd->enMicId);
        return AUDIO_MIC_ERR_NOT_LINKED;
    }
    if (apiCmd->enCmdType == 0) {
        if (id == AUDIO_MIC_CMD_VER || id == AUDIO_MIC_CMD_KEY || id == AUDIO_MIC_CMD_GAIN) {
            MIC_CHECK(data != nullptr, "pucCmdData", AUDIO_MIC_ERR_NO_DATA);
            MIC_CHECK(dataLen >= length, kReadLenCheck, AUDIO_MIC_ERR_LENGTH);
            return AudioMicCtrl(apiCmd->enMicId, id, 0, data, dataLen);
        }
        return PostBuffer(apiCmd, nullptr, 0);
    }
    MIC_CHECK(data != nullptr, "pucCmdData", AUDIO_MIC_ERR_NO_DATA);
    MIC_CHECK(dataLen == length, kWriteLenCheck, AUDIO_MIC_ERR_LENGTH);
    return PostBuffer(apiCmd, data, length);
}

uint32_t AudioMicSyncMicStatus(const void *image, uint32_t length)
{
    if (image == nullptr) {
        return static_cast<uint32_t>(-1);
    }
    if (length != sizeof(g_micStatus)) {
        return 1;
    }
    memcpy(g_micStatus, image, sizeof(g_micStatus));
    return 0;
}

uint32_t AudioMicUnlinkClear(uint32_t arrayId)
{
    if (arrayId >= AUDIO_MIC_ARRAY_NUM) {
        return AUDIO_MIC_ERR_MIC_ID;
    }
    uint8_t zero[4] = {};
    uint32_t ret = AudioMicCtrl(arrayId, AUDIO_MIC_CMD_VER, 1, zero, sizeof(zero));
    if (ret != 0) {
        AUD_HAL_ERROR("Mic_UnlinkClear failed. Clear Ver failed. MicId[%d] .", static_cast<int>(arrayId));
        return ret;
    }
    ret = AudioMicCtrl(arrayId, AUDIO_MIC_CMD_KEY, 1, zero, sizeof(zero));
    if (ret != 0) {
        AUD_HAL_ERROR("Mic_UnlinkClear failed. Clear Key-status failed. MicId[%d] .", static_cast<int>(arrayId));
    }
    return ret;
}

uint32_t AudioMicRefreshStatus(const AudioMicCmdBuf *buffer, const uint8_t *data)
{
    MIC_CHECK(buffer != nullptr, "pstTrsCmd", AUDIO_MIC_ERR_NULL);
    MIC_CHECK(data != nullptr, "pucCmdData", AUDIO_MIC_ERR_NO_DATA);
    const AudioMicApiCmd &cmd = buffer->cmd;
    if (cmd.enCmdId == AUDIO_MIC_CMD_LINK && buffer->dataLen >= 4 && Word(data) == 0) {
        uint32_t ret = AudioMicUnlinkClear(cmd.enMicId);
        if (ret != 0) {
            return ret;
        }
    }
    uint8_t copy[sizeof(buffer->data)];
    uint32_t n = buffer->dataLen < sizeof(copy) ? buffer->dataLen : static_cast<uint32_t>(sizeof(copy));
    memcpy(copy, data, n);
    uint32_t ret = AudioMicCtrl(cmd.enMicId, cmd.enCmdId, 1, copy, buffer->dataLen);
    if (ret != 0) {
        AUD_HAL_ERROR("RefreshStatus: failed. MicId[%d], CmdId[%d] .", static_cast<int>(cmd.enMicId),
                      static_cast<int>(cmd.enCmdId));
        return ret;
    }
    HalAIInfo &s = AiState();
    if (s.callBack.getMasterCpuIDFunc != nullptr && s.callBack.getMasterCpuIDFunc() != 0) {
        // What the master would be sent: a copy of the status image (the sync itself is the
        // engine's).
        void *image = AUDIO_MALLOC(sizeof(g_micStatus));
        if (image == nullptr) {
            AUD_HAL_ERROR("RefreshStatus To Master failed. MicId[%d], CmdId[%d] .", static_cast<int>(cmd.enMicId),
                          static_cast<int>(cmd.enCmdId));
            return 1;
        }
        memcpy(image, g_micStatus, sizeof(g_micStatus));
        AUDIO_FREE(image);
    }
    return 0;
}

uint32_t AudioMic_SendAckToMaster(const AudioMicApiCmd *ack, const uint8_t *data, uint32_t length)
{
    HalAIInfo &s = AiState();
    if (s.callBack.getMasterCpuIDFunc == nullptr) {
        AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "halAIInfoPtr->callBack.getMasterCpuIDFunc");
        return 1;
    }
    if (s.callBack.transDataFunc == nullptr) {
        AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "halAIInfoPtr->callBack.transDataFunc");
        return 1;
    }
    if (ack == nullptr) {
        AUD_HAL_ERROR("pstMicAckCmd is NULL pointer.");
        return 0xEF00Au;
    }
    const uint32_t total = length + static_cast<uint32_t>(sizeof(AudioMicApiCmd));
    auto *buffer = static_cast<uint8_t *>(AUDIO_MALLOC(total));
    if (buffer == nullptr) {
        AUD_HAL_ERROR("Malloc Mem Failed");
        return 1;
    }
    memset(buffer, 0, total);
    memcpy(buffer, ack, sizeof(AudioMicApiCmd));
    if (length != 0) {
        if (data == nullptr) {
            AUDIO_FREE(buffer);
            return 0xEF001u;
        }
        memcpy(buffer + sizeof(AudioMicApiCmd), data, length);
    }
    AiTransDataMsg message;
    memset(&message, 0, sizeof(message));
    message.msgType = AI_TRANS_MSG_TYPE;
    message.msgId = AI_TRANS_MSG_ID;
    message.buffer = buffer;
    message.length = total;
    int32_t ret = s.callBack.transDataFunc(&message, s.callBack.getMasterCpuIDFunc(), 4);
    AUDIO_FREE(buffer);
    if (ret != 0) {
        AUD_HAL_ERROR("Send Data Msg To Master AI Task Ctrl Failed! ");
        return 0xEF007u;
    }
    return 0;
}

uint32_t AudioMicCallbackAckHandler(const AudioMicApiCmd *ack, const uint8_t *data, uint32_t length)
{
    MIC_CHECK(ack != nullptr, "pstMicAckCmd", AUDIO_MIC_ERR_NULL);
    MIC_CHECK(data != nullptr, "pucCmdData", AUDIO_MIC_ERR_NO_DATA);
    MIC_CHECK(ack->enCmdId < AUDIO_MIC_CMD_NUM, kAckCmdIdCheck, AUDIO_MIC_ERR_CMD_ID);
    MIC_CHECK(length == AudioMicGetCmdDataLen(ack->enCmdId), "(ulDataLen == AudioMicGetCmdDataLen(pstMicAckCmd->enCmdId))",
              AUDIO_MIC_ERR_LENGTH);
    if (ack->enCmdId == AUDIO_MIC_CMD_VER) {
        return 0;
    }
    for (uint32_t slot = 0; slot < 2; ++slot) {
        if (g_apfAudioMicAckHandler[slot] != nullptr && g_apfAudioMicAckHandler[slot](ack, data, length) != 0) {
            AUD_HAL_INFO("CallbackAckHandler: failed. Module[%d]", static_cast<int>(slot));
        }
    }
    uint32_t ret = AudioMic_SendAckToMaster(ack, data, length);
    AUD_HAL_INFO("CallbackAckHandler:AUDIO_E_MIC_ACK_HANDLER_MC");
    if (ret != 0) {
        AUD_HAL_INFO("CallbackAckHandler: failed. Module[%d]", static_cast<int>(kAckHandlerMc));
    }
    return 0;
}

uint32_t AUDIO_MicGainGetFloat(const uint8_t *flash, float *gains, uint32_t count)
{
    MIC_CHECK(flash != nullptr, "pucFlashData", AUDIO_MIC_ERR_NULL);
    MIC_CHECK(gains != nullptr, "pfGain", AUDIO_MIC_ERR_NULL);
    MIC_CHECK(count == 6, "((6) == ulGainNum)", AUDIO_MIC_ERR_GAIN_COUNT);
    if ((reinterpret_cast<uintptr_t>(flash) & 3u) != 0) {
        AUD_HAL_ERROR("pucGainBuf is not align-4bytes. ");
        return AUDIO_MIC_ERR_GAIN_ALIGN;
    }
    for (uint32_t i = 0; i < 6; ++i) {
        gains[i] = (static_cast<float>(flash[28 + i]) - 215.0f) * 0.5f;
    }
    return 0;
}

void AudioMicTraceFlash(char *, const uint8_t *flash, uint32_t size)
{
    if (flash == nullptr || size < AUDIO_MIC_FLASH_LEN) {
        return;
    }
    char text[512];
    int used = snprintf(text, sizeof(text), "CMD_FLASH: \r\n SN---: \r\n");
    for (uint32_t i = 0; i < 20 && used > 0 && used < static_cast<int>(sizeof(text)); ++i) {
        used += snprintf(text + used, sizeof(text) - used, "%x", flash[i]);
    }
    if (used < 0 || used >= static_cast<int>(sizeof(text))) {
        AUD_HAL_ERROR("Secure Function Check Failed  !. \r\n");
        return;
    }
    AUD_HAL_INFO("%s ", text);
    used = snprintf(text, sizeof(text), "\r\nDate---: \r\n");
    for (uint32_t i = 20; i < 28; ++i) {
        used += snprintf(text + used, sizeof(text) - used, "%u", flash[i]);
    }
    AUD_HAL_INFO("%s ", text);
    if ((reinterpret_cast<uintptr_t>(flash) & 3u) != 0) {
        AUD_HAL_ERROR("pucGainBuf is not align-4bytes. ");
        return;
    }
    used = snprintf(text, sizeof(text), "\r\nVolume ---: \r\n");
    for (uint32_t i = 28; i < 34; ++i) {
        used += snprintf(text + used, sizeof(text) - used, "%u", flash[i]);
    }
    AUD_HAL_INFO("%s ", text);
}

char *AudioMicGetAllStatus(char *text, uint32_t size)
{
    if (text == nullptr) {
        AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "pucOutBuf");
        return nullptr;
    }
    if (size == 0) {
        return nullptr;
    }
    AudStrBuff *b = AudStrBuffCreate(size);
    if (b == nullptr) {
        return nullptr;
    }
    AudStrBuffAppend(b, "%-15s : %d\r\n", "bInit", static_cast<int>(g_bAudioMicModuleInitOk));
    AudStrBuffAppend(b, "%-15s : %d\r\n", "ApId", static_cast<int>(kLocalApId));
    for (uint32_t i = 0; i < kAckHandlerNum; ++i) {
        AudStrBuffAppend(b, "AckHandler[%u]: null[%s] \r\n", i, g_apfAudioMicAckHandler[i] == nullptr ? "YES " : "NO ");
    }
    AudStrBuffAppend(b, "Index CmdId TimeOut\r\n");
    for (uint32_t i = 0; i < AUDIO_MIC_CMD_NUM; ++i) {
        AudStrBuffAppend(b, "%-5u %-5u %-7u\r\n", i, i, g_astAudioMicCmdCfg[i]);
    }
    AudStrBuffAppend(b, "Index MicId Ver        Fpga Led Key Link Sleep\r\n");
    for (uint32_t i = 0; i < AUDIO_MIC_ARRAY_NUM; ++i) {
        const AudioMicStatus &st = g_micStatus[i];
        AudStrBuffAppend(b, "%-5u %-5u 0x%-8x 0x%-2x 0x%-1x 0x%-1x 0x%-2x 0x%-3x \r\n", i, i, st.ver, st.fpga,
                         static_cast<unsigned>(st.led), st.key, st.link, st.sleep);
    }
    AudStrBuffAppend(b, "Index MicId Flash  \r\n");
    for (uint32_t i = 0; i < AUDIO_MIC_ARRAY_NUM; ++i) {
        AudStrBuffAppend(b, "%-5u %-5u ", i, i);
        for (uint32_t w = 0; w < AUDIO_MIC_FLASH_LEN / 4; ++w) {
            AudStrBuffAppend(b, "%x ", Word(g_micStatus[i].flash + 4 * w));
        }
        AudStrBuffAppend(b, "   \r\n");
    }
    uint32_t n = AudStrBufLen(b);
    if (n >= size) {
        n = size - 1;
    }
    memcpy(text, AudStrBufStr(b), n);
    text[n] = '\0';
    AudStrBuffDestroy(b);
    return text;
}

void AudioMicResetForTest()
{
    memset(g_micStatus, 0, sizeof(g_micStatus));
    g_bAudioMicModuleInitOk = 0;
    memset(g_astAudioMicCmdCfg, 0, sizeof(g_astAudioMicCmdCfg));
    memset(g_astAudMicApiCmdLog, 0, sizeof(g_astAudMicApiCmdLog));
    memset(g_aulAudMicApiCmdEnd, 0, sizeof(g_aulAudMicApiCmdEnd));
    memset(g_aulAudMicApiCmdSum, 0, sizeof(g_aulAudMicApiCmdSum));
}

AudioMicStatus *AudioMicStatusRecords()
{
    return g_micStatus;
}
