// The input library's command interface: the state, the engine's callback table, the 39-row
// command table and the start-up sequence of command 3.
#include <cstring>

#include "ai_mic_ctrl.h"
#include "ai_state.h"
#include "aud_hal_cmd.h"
#include "aud_hal_names.h"
#include "vyra_audio_common.h"

namespace {

// The single state object of the library. AiState() and AudGetHalAIInfoPtr() hand out this object
// itself, so a change made through either is seen by every command handler.
HalAIInfo g_halAIInfo;
// Indexed by input PCM id, like the device records in the state, so caps[id] and devices[id]
// describe the same device.
AudHaiDevCapability g_devCapability;
AudsCheckSlotConfig g_checkSlotConfig;
AudioMicCtrlLayout g_micCtrlLayout;
uint8_t g_halMicInfo[AI_MIC_SLOT_BLOCK_BYTES];

// Device names by input PCM id, for log lines and thread names.
const char *const g_devInStrMap[AI_PCM_DEV_NUM + 1] = {
    "I2S1",    "I2S2",    "I2S3",    "UAC",     "HDMI1",    "HDMI2",   "HDMI3",  "HDMI",
    "UsbMic1", "UsbMic2", "UsbMic3", "UsbMic4", "UsbMic5",  "UsbMic6", "DoruCast", "OpsIn",
    "TypeC1",  "TypeC2",  "TypeC3",  "ShareIn", "ByomIn",   "SoftMic", "UltraMic", "Unknown"};

using AiCmdRow = AudHalCmdRow;

// Returns from the enclosing function, so it fits only handlers that return a uint32_t status and
// must come before the first use of the argument. The do/while wrapper makes it act as one
// statement.
#define AI_CHECK_DATA(data)                                                   \
    do {                                                                      \
        if ((data) == nullptr) {                                              \
            AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "data");   \
            return AI_ADAPT_NULL_PTR;                                         \
        }                                                                     \
    } while (0)

// Command 0. Clears the first ten callback slots (0 to 9) and leaves slots 10 to 18 as they are,
// so callbacks registered before this command partly disappear; registration has to follow it.
uint32_t AIAdaptInit(void *)
{
    HalAIInfo &s = g_halAIInfo;
    void **slots = reinterpret_cast<void **>(&s.callBack);
    for (uint32_t i = 0; i <= 9; ++i) {
        slots[i] = nullptr;
    }
    s.aiThreadRunFlag.store(1);
    s.bAIOActiveAiThread.store(1);
    s.bPcmReopenScheme.store(1);
    s.bIIS1InResetFlag.store(1);
    memset(g_halMicInfo, 0, sizeof(g_halMicInfo));
    AUD_HAL_INFO("AI adapt init success");
    for (uint32_t i = 0; i < AI_PCM_DEV_NUM; ++i) {
        AudPcmDevInfo &d = s.devices[i];
        // A repeated command 0 must not initialise a mutex again that a device thread may be
        // holding, so each one is set up once and the flag remembers it.
        if (!d.mutexReady) {
            (void)OsMutexInitRecursive(&d.mutex);
            d.mutexReady = true;
        }
    }
    return AI_ADAPT_OK;
}

// Command 1 only lowers the run flag. It waits for no thread and leaves the started mark set, so
// command 3 is still refused after it.
uint32_t AIAdaptUnInit(void *)
{
    g_halAIInfo.aiThreadRunFlag.store(0);
    AUD_HAL_INFO("AI adapt uninit success");
    return AI_ADAPT_OK;
}

// The argument is five consecutive 32-bit words, 20 bytes in all, read in the order of the
// assignments below. Copying them first means the caller's buffer needs no particular alignment.
uint32_t AIAdaptSetCpuInfo(void *data)
{
    AI_CHECK_DATA(data);
    uint32_t v[5];
    memcpy(v, data, sizeof(v));
    HalAIInfo &s = g_halAIInfo;
    s.isCodecCpu = v[0];
    s.is3ACpu = v[1];
    s.isMasterCpu = v[2];
    s.isOpsOnCpu = v[3];
    s.cpuValue5 = v[4];
    return AI_ADAPT_OK;
}

// Tells the engine how each configured input is routed. Every item leads to three calls, where the
// second argument selects the setting: 0 for enable, 1 for toAm, 2 for toAo. Without the callback
// the start-up fails, so the engine has to register its table before command 3.
uint32_t AudInitAIInputDev()
{
    HalAIInfo &s = g_halAIInfo;
    if (s.callBack.setAIMapFunc == nullptr) {
        AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "halAIInfoPtr->callBack.setAIMapFunc");
        return 1;
    }
    for (uint32_t id = 0; id < AI_PCM_DEV_NUM; ++id) {
        const AudInPcmCap &cap = g_devCapability.caps[id];
        if (cap.dev.deviceIsUsed == 0) {
            continue;
        }
        for (uint32_t i = 0; i < cap.itemNum; ++i) {
            const AudInItem &item = cap.items[i];
            (void)s.callBack.setAIMapFunc(item.inPort, 0, item.enable);
            (void)s.callBack.setAIMapFunc(item.inPort, 1, item.toAm);
            (void)s.callBack.setAIMapFunc(item.inPort, 2, item.toAo);
        }
    }
    return 0;
}

// Turns the loaded capability records into runtime device records. It depends on the configuration
// being read already and must finish before the threads are created, as they work on these
// records.
void AudInitPcmInDevCfg()
{
    HalAIInfo &s = g_halAIInfo;
    for (uint32_t id = 0; id < AI_PCM_DEV_NUM; ++id) {
        AudInPcmCap &cap = g_devCapability.caps[id];
        if (cap.dev.deviceIsUsed == 0) {
            continue;
        }
        AudPcmDevInfo &d = s.devices[id];
        int n = snprintf(d.pcmName, sizeof(d.pcmName), "%s", g_devInStrMap[id]);
        if (n < 0) {
            AUD_HAL_LOG(3, "set aipcm[%d] name err", static_cast<int>(id));
        }
        const AudPcmCfg &c = cap.dev.pcmCfg;
        AUD_HAL_INFO("pcmConfig: {pcmName:%s, pcmDevID:%d, cardId:%d, devicesId:%d, subDvcId:%d, deviceIsUsed:%d, "
                     "audioType:%d, defaultOpen:%d, isDriver:%d, taskAffinity:%d, endianSwap:%d, "
                     "pcmCfg:{channels:%d, rate:%d, period_size:%d, period_count%d}}",
                     d.pcmName, static_cast<int>(id), static_cast<int>(cap.dev.cardId),
                     static_cast<int>(cap.dev.devicesId), static_cast<int>(cap.dev.subDvcId),
                     static_cast<int>(cap.dev.deviceIsUsed), static_cast<int>(cap.dev.audioType),
                     static_cast<int>(cap.dev.defaultOpen), static_cast<int>(cap.isDriver),
                     static_cast<int>(cap.dev.taskAffinity), static_cast<int>(cap.dev.endianSwap),
                     static_cast<int>(c.channels), static_cast<int>(c.rate), static_cast<int>(c.period_size),
                     static_cast<int>(c.period_count));
        AudInitPcmDevCfg(&d, &cap.dev, AudInCap, AUD_PCM_DIRECT_IN);
        AudPcmSetDownOps(&d, AudAiDownOps());
        // Ids 0 to 2 are the I2S inputs, whose card number is looked up on the running system.
        // This has to follow AudInitPcmDevCfg so that the detected card has the last word; -1
        // means none was found, and the record then stays as it is.
        if (id <= 2) {
            int32_t card = AudHalCheckI2sCardId();
            if (card != -1) {
                d.cardId = static_cast<uint32_t>(card);
            }
        }
    }
}

// The order matters: the configuration fills the capability records, the routing map and the
// device records are built from them, and the threads start last on finished records. The first
// failure ends the sequence, and steps already done are not undone.
uint32_t AudsAIAdaptInit(const char *directory)
{
    HalAIInfo &s = g_halAIInfo;
    s.audMicRcvEnable.store(1);
    if (AudioInitAiDevicesConfig(directory) != 0) {
        AUD_HAL_ERROR("Aud Init AI config Failed!");
        return 1;
    }
    uint32_t ret = AudInitAIInputDev();
    if (ret != 0) {
        AUD_HAL_ERROR("AudInitAIInputDev Failed! ret<%#x>", ret);
        return ret;
    }
    AudInitPcmInDevCfg();
    ret = AudInitPcmThread(s.devices, AI_PCM_DEV_NUM);
    if (ret != 0) {
        AUD_HAL_ERROR("AudInitPcmInThread failed,ret=%#x", ret);
        return ret;
    }
    return 0;
}

uint32_t AIAdaptSetTermType(void *data)
{
    AI_CHECK_DATA(data);
    HalAIInfo &s = g_halAIInfo;
    // Held for the entire start-up, so two simultaneous calls cannot both find started unset and
    // create the threads twice.
    std::lock_guard<std::mutex> lock(s.libMutex);
    // The engine starts the library once; a second start-up changes nothing.
    if (s.started) {
        AUD_HAL_LOG(3, "Auds AI Adapt Init Failed, ret = 0x%x", AI_ADAPT_FAILED);
        return AI_ADAPT_FAILED;
    }
    char directory[AI_CONFIG_PATH_MAX];
    // The scan is bounded, so a string without a terminator is never read past the limit. A result
    // equal to the buffer size means no terminator was found; the longest accepted path is
    // AI_CONFIG_PATH_MAX - 1 characters, which leaves room for the zero copied with n + 1.
    size_t n = strnlen(static_cast<const char *>(data), sizeof(directory));
    if (n >= sizeof(directory)) {
        AUD_HAL_LOG(3, "Auds AI Adapt Init Failed, ret = 0x%x", 1u);
        return AI_ADAPT_FAILED;
    }
    memcpy(directory, data, n + 1);
    uint32_t ret = AudsAIAdaptInit(directory);
    if (ret != 0) {
        AUD_HAL_LOG(3, "Auds AI Adapt Init Failed, ret = 0x%x", ret);
        return AI_ADAPT_FAILED;
    }
    // Set only after full success, so a failed start-up, for instance from an absent configuration
    // file, can be tried again with another command 3.
    s.started = true;
    return AI_ADAPT_OK;
}

// Command 10. Fills a caller's record once; both refusals return 1 and not one of the AI_ADAPT
// codes.
uint32_t AIAdaptInitMicCtrl(void *data)
{
    auto *record = static_cast<AudioMicAdaptRecord *>(data);
    if (record == nullptr) {
        AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "pstAdaptCtrl");
        AUD_HAL_ERROR("AIAdapt Init MicCtrl Failed! <%d>", 1);
        return 1;
    }
    if (record->adapted != 0) {
        AUD_HAL_INFO("AudMic is already adapted. ");
        AUD_HAL_ERROR("AIAdapt Init MicCtrl Failed! <%d>", 1);
        return 1;
    }
    // The caller gets a copy of the layout as it is at this moment. As the adapted mark blocks a
    // second fill, later changes to the layout do not reach this record.
    memcpy(&record->layout, &g_micCtrlLayout, sizeof(record->layout));
    record->adapted = 1;
    return AI_ADAPT_OK;
}

uint32_t AIAdaptSetMicMute(void *)
{
    return AI_ADAPT_OK;
}

uint32_t AIAdaptSetSleepState(void *data)
{
    AI_CHECK_DATA(data);
    g_halAIInfo.audSleepState.store(AudHalReadU32(data));
    return AI_ADAPT_OK;
}

uint32_t AIAdaptSetSREnable(void *data)
{
    AI_CHECK_DATA(data);
    g_halAIInfo.srEnable.store(AudHalReadU32(data));
    return AI_ADAPT_OK;
}

uint32_t AIAdaptSysGetFrameLen(void *data)
{
    AI_CHECK_DATA(data);
    AudHalWriteU32(data, 8);
    return AI_ADAPT_OK;
}

uint32_t AIAdaptSysGetSampleRate(void *data)
{
    AI_CHECK_DATA(data);
    AudHalWriteU32(data, 5);  // the sample-rate index of 48000 Hz
    return AI_ADAPT_OK;
}

uint32_t AIAdaptSysGetBitDepth(void *data)
{
    AI_CHECK_DATA(data);
    AudHalWriteU32(data, 16);
    return AI_ADAPT_OK;
}

uint32_t AIAdaptGetIISProCntFunc(void *data)
{
    AI_CHECK_DATA(data);
    AudHalWriteU32(data, g_halAIInfo.iis1InProCnt.load());
    return AI_ADAPT_OK;
}

// Command 29. Events for other directions are acknowledged without being handled, and the
// monitor's own result is dropped, so AI_ADAPT_OK says only that the event was received.
uint32_t AIAdaptDeviceEvent(void *data)
{
    AI_CHECK_DATA(data);
    AudMonitEventInfo event;
    memcpy(&event, data, sizeof(event));
    if (event.direct == AUD_PCM_DIRECT_IN || event.direct == AUD_PCM_DIRECT_STREAM_CAPTURE) {
        (void)AudHaiProMonitorEvent(&event);
    }
    return AI_ADAPT_OK;
}

uint32_t AIAdaptGetPcmOpenState(void *data)
{
    AI_CHECK_DATA(data);
    auto *rec = static_cast<AiPcmOpenStateCmd *>(data);
    // The id comes from the caller and is used as an array index, so it is checked first. An id
    // out of range gives the same code as a null argument, and openFlag is then left untouched.
    if (rec->pcmDevID >= AI_PCM_DEV_NUM) {
        return AI_ADAPT_NULL_PTR;
    }
    rec->openFlag = g_halAIInfo.devices[rec->pcmDevID].pcmOpenFlag.load();
    return AI_ADAPT_OK;
}

uint32_t AIAdaptStoreValues14(void *data)
{
    AI_CHECK_DATA(data);
    const auto *bytes = static_cast<const uint8_t *>(data);
    // The first two bytes of the argument are skipped: the three 16-bit values sit at offsets 2, 4
    // and 6, so the caller must supply at least 8 bytes.
    for (uint32_t i = 0; i < 3; ++i) {
        uint16_t v;
        memcpy(&v, bytes + 2 + 2 * i, sizeof(v));
        g_halAIInfo.storedValues14[i] = v;
    }
    return AI_ADAPT_OK;
}

uint32_t AIAdaptSetIisReset(void *data)
{
    AI_CHECK_DATA(data);
    g_halAIInfo.iisNeedReset.store(AudHalReadU32(data));
    return AI_ADAPT_OK;
}

uint32_t AIAdaptStoreValue33(void *data)
{
    AI_CHECK_DATA(data);
    g_halAIInfo.storedValue33 = AudHalReadU32(data);
    return AI_ADAPT_OK;
}

// Command 35 reads a single byte. An unchanged value returns 0 and touches nothing, while a real
// change returns AI_ADAPT_OK.
uint32_t AIAdaptSetPcmReadEnable(void *data)
{
    AI_CHECK_DATA(data);
    uint8_t v = *static_cast<const uint8_t *>(data);
    HalAIInfo &s = g_halAIInfo;
    if (v == s.pcmReadEnable) {
        AUD_HAL_INFO("pcm read enbale[%d] not change", v);
        return 0;
    }
    s.pcmReadEnable = v;
    s.pcmReadChanged = 1;
    // A change of the switch also forgets the folder, so command 37 has to be sent after command
    // 35, not before it.
    memset(s.pcmFolder, 0, sizeof(s.pcmFolder));
    AUD_HAL_INFO("setting pcm read enbale %d", v);
    return AI_ADAPT_OK;
}

uint32_t AIAdaptSetPcmMicType(void *data)
{
    AI_CHECK_DATA(data);
    g_halAIInfo.pcmMicType = AudHalReadU32(data);
    AUD_HAL_INFO("setting pcm mic type: %d", static_cast<int>(g_halAIInfo.pcmMicType));
    return AI_ADAPT_OK;
}

uint32_t AIAdaptSetPcmFolder(void *data)
{
    AI_CHECK_DATA(data);
    const char *text = static_cast<const char *>(data);
    size_t n = strnlen(text, AI_PCM_FOLDER_LEN);
    // A folder name that does not fit with its terminator is refused with 0, and the previous
    // folder stays in force instead of a truncated one.
    if (n >= AI_PCM_FOLDER_LEN) {
        return 0;
    }
    memcpy(g_halAIInfo.pcmFolder, text, n + 1);
    return AI_ADAPT_OK;
}

// The frame length of every device: refused when an open input would no longer fit its buffers.
uint32_t AIAdaptSetFrameLen(void *data)
{
    AI_CHECK_DATA(data);
    uint32_t index = AudHalReadU32(data);
    uint32_t ms = AudioGetFrameLenMsByIdx(index);
    // A length of 0 ms marks an index the table does not know; it has to be stopped here, before
    // it reaches the fit check and the sample counts.
    if (ms == 0) {
        AUD_HAL_LOG(3, "frame length index %u invalid", index);
        return AI_ADAPT_FAILED;
    }
    HalAIInfo &s = g_halAIInfo;
    // All devices are checked before anything is changed, so a refusal leaves the old frame length
    // fully in place. Devices without a thread are passed over, because they are not capturing
    // into their buffers.
    for (uint32_t id = 0; id < AI_PCM_DEV_NUM; ++id) {
        const AudPcmDevInfo &d = s.devices[id];
        if (d.threadCreated.load() != 0 && !AudPcmCaptureFrameFits(&d.pcmCfg, ms)) {
            AUD_HAL_LOG(3, "frame length %u ms refused: pcm[%s] rate %u channels %u would overflow its buffer", ms,
                        d.pcmName, d.pcmCfg.rate, d.pcmCfg.channels);
            return AI_ADAPT_FAILED;
        }
    }
    // The index and the per-frame sample counts describe the same length and have to change
    // together. At 48000 Hz, a length of 8 ms means 384 samples per channel.
    s.frameLenIdx.store(index);
    AudUpdateSampleNum(static_cast<int32_t>(ms));
    return AI_ADAPT_OK;
}

// ---- Microphone-array commands -------------------------------------------------------------

uint32_t AIAdaptRefreshMicStatus(void *data)
{
    AI_CHECK_DATA(data);
    const auto *buffer = static_cast<const AudioMicCmdBuf *>(data);
    return AudioMicRefreshStatus(buffer, buffer->data) == 0 ? AI_ADAPT_OK : AI_ADAPT_FAILED;
}

uint32_t AIAdaptMicAckCallbackHandle(void *data)
{
    AI_CHECK_DATA(data);
    const auto *buffer = static_cast<const AudioMicCmdBuf *>(data);
    // The length is read once into a local, so the value that is checked is also the value handed
    // on. It may equal the size of the data array but not exceed it, since the handler reads that
    // many bytes.
    uint32_t length = buffer->dataLen;
    if (length > sizeof(buffer->data)) {
        return AI_ADAPT_FAILED;
    }
    return AudioMicCallbackAckHandler(&buffer->cmd, buffer->data, length) == 0 ? AI_ADAPT_OK : AI_ADAPT_FAILED;
}

// Command 15 reads four words and uses only the last two. Like the other yes/no commands here, it
// answers AI_ADAPT_OK for yes and 0 for no, so a caller must not take 0 as success.
uint32_t AIAdaptMicIsCmdValid(void *data)
{
    AI_CHECK_DATA(data);
    uint32_t w[4];
    memcpy(w, data, sizeof(w));
    return AudioMicIsCmdValid(w[2], w[3]) ? AI_ADAPT_OK : 0u;
}

uint32_t AIAdaptMicIsLink(void *data)
{
    AI_CHECK_DATA(data);
    return AudioMicIsLink(AudHalReadU32(data)) != 0 ? AI_ADAPT_OK : 0u;
}

uint32_t AIAdaptMicIsInit(void *)
{
    return AudioMicIsInit() != 0 ? AI_ADAPT_OK : 0u;
}

// The same buffer carries question and answer: the caller sets cmd.enCmdId first, and the length
// for that command comes back in dataLen.
uint32_t AIAdaptGetCmdDataLen(void *data)
{
    AI_CHECK_DATA(data);
    auto *buffer = static_cast<AudioMicCmdBuf *>(data);
    buffer->dataLen = AudioMicGetCmdDataLen(buffer->cmd.enCmdId);
    return AI_ADAPT_OK;
}

uint32_t AIAdaptMicInit(void *data)
{
    AI_CHECK_DATA(data);
    uint32_t config[AUDIO_MIC_CMD_NUM];
    // Always copies AUDIO_MIC_CMD_NUM words, whatever the caller had in mind, so the argument must
    // be at least that long.
    memcpy(config, data, sizeof(config));
    return AudioMicInit(config, AUDIO_MIC_CMD_NUM) == 0 ? AI_ADAPT_OK : 0u;
}

uint32_t AIAdaptMicGetAPID(void *data)
{
    AI_CHECK_DATA(data);
    // The answer goes to byte offset 12, the fourth 32-bit word of the caller's record; the first
    // 12 bytes are left as they were.
    AudHalWriteU32(static_cast<uint8_t *>(data) + 12, AudioMicGetLocalAPId());
    return AI_ADAPT_OK;
}

// Command 21 has two results: the return value says only that the call was made, and the outcome
// of the control itself is in call->result. Command 22 works the same way with the ids passed one
// by one.
uint32_t AIAdaptCallMicCtrlFunc(void *data)
{
    AI_CHECK_DATA(data);
    auto *call = static_cast<AudioMicCallCtrlCmd *>(data);
    call->result = AUDIO_MicCtrl(&call->cmd, static_cast<uint8_t *>(call->data), call->dataLen);
    return AI_ADAPT_OK;
}

uint32_t AIAdaptCallAudioMicCtrlFunc(void *data)
{
    AI_CHECK_DATA(data);
    auto *call = static_cast<AudioMicCallStatusCmd *>(data);
    call->result = AudioMicCtrl(call->enMicId, call->enCmdId, call->enCmdType, static_cast<uint8_t *>(call->data),
                                call->dataLen);
    return AI_ADAPT_OK;
}

uint32_t AIAdaptGetLinkedMicNumFunc(void *data)
{
    AI_CHECK_DATA(data);
    AudHalWriteU32(data, AudioInquireMicArrayNum());
    return AI_ADAPT_OK;
}

uint32_t AIAdaptGetMicGainFunc(void *data)
{
    AI_CHECK_DATA(data);
    const auto *gain = static_cast<const AudioMicGainCmd *>(data);
    if (AUDIO_MicGainGetFloat(gain->flashData, gain->gains, gain->count) != 0) {
        AUD_HAL_ERROR("AUDIO_MicGainGetFloat Failed!");
        // Becomes 0xFFFFFFFF in the unsigned return type, so callers should compare with
        // AI_ADAPT_OK and not look for one fixed error code.
        return static_cast<uint32_t>(-1);
    }
    return AI_ADAPT_OK;
}

uint32_t AIAdaptSyncMicStatusFunc(void *data)
{
    AI_CHECK_DATA(data);
    const auto *sync = static_cast<const AudioMicSyncStatusCmd *>(data);
    if (AudioMicSyncMicStatus(sync->image, sync->length) != 0) {
        AUD_HAL_ERROR("AIAdapt Sync Mic Status Failed!");
        return 1;
    }
    return AI_ADAPT_OK;
}

// The text is written into a buffer the caller owns, limited by report->size. The outcome of the
// report is dropped, so the command returns AI_ADAPT_OK for every non-null argument.
uint32_t AIAdaptGetMicAllStatusFunc(void *data)
{
    AI_CHECK_DATA(data);
    const auto *report = static_cast<const AudioMicReportCmd *>(data);
    (void)AudioMicGetAllStatus(report->text, report->size);
    return AI_ADAPT_OK;
}

uint32_t AIAdaptGetMicApiCmdSumFunc(void *data)
{
    AI_CHECK_DATA(data);
    auto *sum = static_cast<AudioMicApiCmdSumCmd *>(data);
    sum->sums = AudioGetMicApiCmdSum();
    return sum->sums != nullptr ? AI_ADAPT_OK : AI_ADAPT_FAILED;
}

// The direction is read from the record and the log pointer is written back into the same record.
// A direction without a log gives a null pointer and AI_ADAPT_FAILED.
uint32_t AIAdaptGetMicApiCmdLogFunc(void *data)
{
    AI_CHECK_DATA(data);
    auto *log = static_cast<AudioMicApiCmdLogCmd *>(data);
    log->log = AudioGetMicApiCmdLog(log->direction);
    return log->log != nullptr ? AI_ADAPT_OK : AI_ADAPT_FAILED;
}

// Rows in order; the first match wins.
const AiCmdRow g_aiCmdMap[] = {
    {0, AIAdaptInit},
    {1, AIAdaptUnInit},
    {2, AIAdaptSetCpuInfo},
    {3, AIAdaptSetTermType},
    {10, AIAdaptInitMicCtrl},
    {4, AIAdaptSetMicMute},
    {5, AIAdaptSetSleepState},
    {6, AIAdaptSetSREnable},
    {7, AIAdaptSysGetFrameLen},
    {8, AIAdaptSysGetSampleRate},
    {9, AIAdaptSysGetBitDepth},
    {11, AIAdaptRefreshMicStatus},
    {13, AIAdaptMicAckCallbackHandle},
    {15, AIAdaptMicIsCmdValid},
    {16, AIAdaptMicIsLink},
    {17, AIAdaptMicIsInit},
    {18, AIAdaptGetCmdDataLen},
    {19, AIAdaptMicInit},
    {20, AIAdaptMicGetAPID},
    {21, AIAdaptCallMicCtrlFunc},
    {22, AIAdaptCallAudioMicCtrlFunc},
    {23, AIAdaptGetLinkedMicNumFunc},
    {24, AIAdaptGetMicGainFunc},
    {12, AIAdaptSyncMicStatusFunc},
    {25, AIAdaptGetIISProCntFunc},
    {26, AIAdaptGetMicAllStatusFunc},
    {27, AIAdaptGetMicApiCmdSumFunc},
    {28, AIAdaptGetMicApiCmdLogFunc},
    {29, AIAdaptDeviceEvent},
    {30, AIAdaptGetPcmOpenState},
    {14, AIAdaptStoreValues14},
    {34, AIAdaptSetIisReset},
    {33, AIAdaptStoreValue33},
    {35, AIAdaptSetPcmReadEnable},
    {36, AIAdaptSetPcmMicType},
    {37, AIAdaptSetPcmFolder},
    {38, AIAdaptSetFrameLen},
    {0, nullptr},
    {0, nullptr},
};
// The count includes the two closing rows with a null handler. Their code 0 is already taken by
// the first row, so the search never gets to them. A new command needs this number raised with it.
static_assert(sizeof(g_aiCmdMap) / sizeof(g_aiCmdMap[0]) == 39, "39 command rows");

}  // namespace

// The accessors from here to AiMicSlotBlock() give the library's other sources direct access to
// the file-local records. They take no lock, so callers have to do their own synchronisation.
HalAIInfo &AiState()
{
    return g_halAIInfo;
}

AudHaiDevCapability &AiCapability()
{
    return g_devCapability;
}

AudsCheckSlotConfig &AiSlotConfig()
{
    return g_checkSlotConfig;
}

AudioMicCtrlLayout &AiMicCtrlLayout()
{
    return g_micCtrlLayout;
}

uint8_t *AiMicSlotBlock()
{
    return g_halMicInfo;
}

// Runs the first row whose code matches and passes the handler's result through unchanged, so the
// meaning of the return value depends on the command. Code 38 reaches AIAdaptSetFrameLen, while 31
// and 32 have no row and give AI_ADAPT_NOT_LISTED. No lock is taken here; a handler that needs one
// takes it itself.
extern "C" uint32_t AIAdaptCMDControl(uint32_t code, void *data)
{
    for (const AiCmdRow &row : g_aiCmdMap) {
        if (row.code == code) {
            return (row.handler != nullptr) ? row.handler(data) : AI_ADAPT_NO_HANDLER;
        }
    }
    return AI_ADAPT_NOT_LISTED;
}

extern "C" uint32_t AiAdaptRegCallBackFunc(void *c0, void *c1, void *c2, void *c3, void *c4, void *c5, void *c6,
                                           void *c7, void *c8, void *c9, void *c10, void *c11, void *c12, void *c13,
                                           void *c14, void *c15, void *c16, void *c17, void *c18)
{
    void *slots[] = {c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12, c13, c14, c15, c16, c17, c18};
    // Compares only the total size. Swapping two callbacks in the table would still compile, so
    // the argument order has to be kept equal to the field order by hand.
    static_assert(sizeof(slots) == sizeof(AiAdaptCallbackTable), "one argument per callback slot");
    AiAdaptCallbackTable &table = g_halAIInfo.callBack;
    // Replaces the whole table, so a null argument clears its slot instead of keeping the earlier
    // callback.
    memcpy(&table, slots, sizeof(table));
    // The log function and the capture-data hook are used by the shared layers, which keep their
    // own pointers, so storing them in the table alone would not be enough.
    SetAudAdaptLogFuncPtr(table.logFunc);
    // The device layer keeps the capture-data hook untyped.
    (void)AudSetAdaptCapDataFunc(reinterpret_cast<AudCapDataFunc>(reinterpret_cast<void (*)(void)>(table.capDataFunc)));
    return 0;
}

extern "C" uint32_t AiAdaptSetScoSampleFunc(uint32_t flag)
{
    g_halAIInfo.scoSample = flag;
    AUD_HAL_INFO("AI adapt set SCO sample[%d]", static_cast<int>(flag));
    return AI_ADAPT_OK;
}

extern "C" HalAIInfo *AudGetHalAIInfoPtr(void)
{
    return &g_halAIInfo;
}

extern "C" void *AudGetHalMICInfoPtr(void)
{
    return g_halMicInfo;
}

// Gives out the live table: a write through this pointer changes the callbacks the library uses
// from then on.
extern "C" AiAdaptCallbackTable *AudAiAdaptGetCallBack(void)
{
    return &g_halAIInfo.callBack;
}

// Replaces the stored table only. Unlike AiAdaptRegCallBackFunc, it does not pass the log function
// and the capture hook on to the shared layers. A null table leaves the current callbacks in
// place.
extern "C" void AudAiAdaptSetCallBack(const AiAdaptCallbackTable *table)
{
    if (table != nullptr) {
        memcpy(&g_halAIInfo.callBack, table, sizeof(g_halAIInfo.callBack));
    }
}

extern "C" AudHaiDevCapability *AudHaiGetDevCapability(void)
{
    return &g_devCapability;
}

extern "C" AudsCheckSlotConfig *AudsGetCheckSlotConfig(void)
{
    return &g_checkSlotConfig;
}

extern "C" AudioMicCtrlLayout *AudsGetMicCtrlAdaptConfig(void)
{
    return &g_micCtrlLayout;
}

extern "C" uint32_t AudHalAIIsCodecCpu(void)
{
    return g_halAIInfo.isCodecCpu;
}

extern "C" uint32_t AudHalAIIs3ACpu(void)
{
    return g_halAIInfo.is3ACpu;
}

extern "C" uint32_t AudGetIIS1InProCnt(void)
{
    return g_halAIInfo.iis1InProCnt.load();
}

extern "C" AudInPcmCap *AudGetInPcmCapById(uint32_t id)
{
    if (id >= AI_PCM_DEV_NUM) {
        return nullptr;
    }
    AudInPcmCap *cap = &g_devCapability.caps[id];
    // Both conditions are needed. In a zeroed record the stored id is 0, which rules it out for id
    // 14 but would match id 0, where only deviceIsUsed tells that nothing is configured.
    return (cap->dev.pcmDevID == id && cap->dev.deviceIsUsed != 0) ? cap : nullptr;
}

// The search goes up by id, so if two used devices share a port type, the one with the lower id is
// returned.
extern "C" AudInPcmCap *AudGetInPcmCapByPortType(uint32_t portType)
{
    for (uint32_t id = 0; id < AI_PCM_DEV_NUM; ++id) {
        AudInPcmCap *cap = &g_devCapability.caps[id];
        if (cap->dev.deviceIsUsed != 0 && cap->portType == portType) {
            return cap;
        }
    }
    return nullptr;
}

// Checks only the range, so unlike AudGetInPcmCapById it also returns the record of a device that
// is not configured; a non-null result does not mean the device is in use.
extern "C" AudPcmDevInfo *AudGetInPcmDevInfoById(uint32_t id)
{
    return (id < AI_PCM_DEV_NUM) ? &g_halAIInfo.devices[id] : nullptr;
}
