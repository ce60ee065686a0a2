// The audio keys of the configuration: one table ties each key to a service message and a value
// type. Stored values go to the engine at every engine set-up, a change notice sends the new
// value, and a value changed by a client or by the engine is written back.
#include "audio_config_keys.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "control/audio_engine_events.h"
#include "vyra_audio_common.h"
#include "vyra_audio_devext.h"
#include "vyra_om_config_client.h"
#include "vyra_om_log_client.h"
#include "vyra_os_mem.h"

namespace {

// Moves values between the configuration and the engine in both directions. Towards the engine,
// AudioApplyLastConfig walks the whole table and AudioOnConfigUpdate walks the changed items; both
// end in AudSendConfig, scalar values passing through AudioApplyCfgItem, which may turn them into
// device calls. Towards the store, AudioApplyConfig maps a message back to its key and writes it
// with WriteItem. g_sendMu covers the sends and the fence record. AudioOmConfigInit has to succeed
// before change notices arrive, as it registers the callback last.
constexpr uint32_t kEngineNotReady = 0xE000000u;
constexpr char kModule[] = "Audio";
constexpr char kHelperSource[] = "vyra_om_config_audio_interface";

// Rows without a service message carry message 0 and type AUD_CFG_NONE. Other message numbers must
// stay unique, because RowByMsg returns the first match. The row order is also the order in which
// AudioApplyLastConfig sends the stored values.
const AudioCfgItem kTable[AUDIO_CFG_ITEM_COUNT] = {
    {"AUDIO.INPUT_GAIN", 7, AUD_CFG_INDEXED},
    {"AUDIO.INPUT_ENABLE", 8, AUD_CFG_INDEXED},
    {"AUDIO.INPUT_DFTGAIN", 0, AUD_CFG_NONE},
    {"AUDIO.MUTE", 11, AUD_CFG_SWITCH},
    {"AUDIO.OUTPUT_GAIN", 9, AUD_CFG_INDEXED},
    {"AUDIO.OUTPUT_ENABLE", 10, AUD_CFG_INDEXED},
    {"AUDIO.QUIET", 12, AUD_CFG_SWITCH},
    {"AUDIO.COMPOUND_GAIN", 13, AUD_CFG_VALUE},
    {"AUDIO.JITVAL", 0, AUD_CFG_NONE},
    {"AUDIO.LINEIN_LOCALOUT", 99, AUD_CFG_SWITCH},
    {"AUDIO.LINEIN_REMOTEOUT", 100, AUD_CFG_SWITCH},
    {"AUDIO.MICARR_SWITCH_MODE", 19, AUD_CFG_VALUE},
    {"AUDIO.MUSIC_MODE", 105, AUD_CFG_SWITCH},
    {"AUDIO.OUTPUT_MODE", 15, AUD_CFG_VALUE},
    {"AUDIO.REPORTVOL", 17, AUD_CFG_VALUE},
    {"AUDIO.OUTPUT_EQ", 104, AUD_CFG_INDEXED},
    {"AUDIO.FENCE", 140, AUD_CFG_SWITCH},
    {"AUDIO.FENCE_ANGLE", 141, AUD_CFG_VALUE},
    {"AUDIO.RINGTONE", 0, AUD_CFG_NONE},
    {"AUDIO.DTMFTONE_ENABLE", 84, AUD_CFG_SWITCH},
    {"AUDIO.DTMFTONE_FILE", 0, AUD_CFG_NONE},
    {"AUDIO.AVSYNC", 51, AUD_CFG_VALUE},
    {"AUDIO.ECHOLOWTHD", 0, AUD_CFG_NONE},
    {"AUDIO.LEAK_LEVEL", 108, AUD_CFG_VALUE},
    {"AUDIO.LEAK_THD", 107, AUD_CFG_VALUE},
    {"AUDIO.PTZ_MUTE", 41, AUD_CFG_SWITCH},
    {"AUDIO.AUDIOSTEP", 91, AUD_CFG_VALUE},
    {"AUDIO.AUDIO_BELOW_STEP", 92, AUD_CFG_VALUE},
    {"AUDIO.NLPTHD", 109, AUD_CFG_VALUE},
    {"AUDIO.NOISE_MODE", 117, AUD_CFG_VALUE},
    {"AUDIO.SIN_LOW_THRD", 115, AUD_CFG_VALUE},
    {"AUDIO.MDF_UPDATE_THRD", 114, AUD_CFG_VALUE},
    {"AUDIO.AGC_ENABLE", 103, AUD_CFG_SWITCH},
    {"AUDIO.ANS_ENABLE", 102, AUD_CFG_SWITCH},
    {"AUDIO.OUTPUT_EFFECT_MODE", 129, AUD_CFG_VALUE},
    {"AUDIO.AEC_ENABLE", 101, AUD_CFG_SWITCH},
    {"AUDIO.AUDIOIN_AEC", 16, AUD_CFG_SWITCH},
    {"AUDIO.RES_FACTOR", 110, AUD_CFG_VALUE},
    {"AUDIO.RES_MAKERATE", 111, AUD_CFG_VALUE},
    {"AUDIO.RES1_UPFACT", 112, AUD_CFG_VALUE},
    {"AUDIO.RES2_UPFACT", 113, AUD_CFG_VALUE},
    {"AUDIO.FILTERBAKTHD", 0, AUD_CFG_NONE},
    {"AUDIO.COMPOUNDSLI", 0, AUD_CFG_NONE},
    {"AUDIO.DYNANS", 116, AUD_CFG_SWITCH},
    {"AUDIO.DEREVERB_TYPE", 119, AUD_CFG_VALUE},
    {"AUDIO.STEREO_TO_MONO", 0, AUD_CFG_NONE},
    {"AUDIO.AISRC", 0, AUD_CFG_NONE},
    {"AUDIO.AISWITCH", 0, AUD_CFG_NONE},
    {"AUDIO.SDLOCN", 0, AUD_CFG_NONE},
    {"AI.DIRECTORENABLESTATUS", 142, AUD_CFG_SWITCH},
    {"SECURITY.ENABLEUVAC", 50, AUD_CFG_SWITCH},
    {"AUDIO.DNNNOISE_MODE", 106, AUD_CFG_SWITCH},
    {"AUDIO.UAC_GAIN", 18, AUD_CFG_VALUE},
    {"AUDIO.ANDROID_UP_GAIN", 118, AUD_CFG_VALUE},
    {"AUDIO.AI_DENOISE", 123, AUD_CFG_VALUE},
    {"AUDIO.AO_ENHANCE", 49, AUD_CFG_VALUE},
    {"AUDIO.CANON_POWER", 21, AUD_CFG_SWITCH},
    {"AUDIO.INSTALLATION", 5, AUD_CFG_VALUE},
    {"AUDIO.LOCAL_VAD", 122, AUD_CFG_SWITCH},
    {"VIDEO.MIRROR_MODE", 56, AUD_CFG_SWITCH},
    {"AUDIO.FREQSHIFT", 127, AUD_CFG_VALUE},
    {"AUDIO.FREQSHIFTENABLE", 126, AUD_CFG_VALUE},
    {"AUDIO.LOWFREQMODE", 128, AUD_CFG_VALUE},
    {"AUDIO.LINEIN_TYPE", 57, AUD_CFG_SWITCH},
    {"AUDIO.HOWLDECT", 130, AUD_CFG_SWITCH},
    {"AUDIO.INPUT_EQ", 131, AUD_CFG_INDEXED},
    {"AUDIO.ULTRASOUND_SEND_SWITCH", 133, AUD_CFG_SWITCH},
    {"AUDIO.ULTRASOUND_FIND_SWITCH", 134, AUD_CFG_SWITCH},
    {"AUDIO.LINEOUT_MODE", 65, AUD_CFG_VALUE},
    {"AUDIO.HDMI_FORCE_OUT", 67, AUD_CFG_VALUE},
    {"AUDIO.OUT_HEIGHTEN", 68, AUD_CFG_VALUE},
    {"AUDIO.SOFTMIC_GAIN", 69, AUD_CFG_VALUE},
    {"AUDIO.SOFTMIC_GAIN_ENABLE", 70, AUD_CFG_VALUE},
    {"AUDIO.MIC_GAIN", 72, AUD_CFG_VALUE},
    {"AUDIO.FENCE_TYPE", 177, AUD_CFG_VALUE},
    {"AUDIO.FENCE_CIR_RANGE", 178, AUD_CFG_VALUE},
    {"AUDIO.MIC_PLUGIN", 184, AUD_CFG_VALUE},
    {"AUDIO.INPUT_GAIN_LEVEL", 185, AUD_CFG_VALUE},
};

// The change callback runs on the configuration client's thread while the control task sends
// its own values: one lock keeps each send and the fence record it updates whole.
std::recursive_mutex g_sendMu;
// Last values sent for the fence: entry 0 from the switch message, 1 from message 177, 2 from 141
// and 3 from 178. Read and written under g_sendMu, which is recursive so that code called during a
// send can ask for the record on the same thread.
int32_t g_fence[4] = {0, 0, 0, 0};
// Set by the first microphone gain applied through message 72 on soft type 3, so
// SetdeviceDefaultChange runs once and not at every later gain.
uint8_t g_inputDefaultSet = 0;

void Storm(uint8_t level, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Formats into a local text first and hands it on through %s, so a percent sign inside a key or
// value is not read as a format again. Output beyond 511 characters is cut.
void Storm(uint8_t level, const char *format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    (void)vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    VyraOmLogStormLogRecord(level, 3u, kHelperSource, static_cast<uint8_t>(sizeof(kHelperSource) - 1u),
                            static_cast<uint32_t>(__LINE__), "%s", text);
}

// The format receives exactly one int, so a text used here needs exactly one matching conversion.
void OpRecord(const char *format, int32_t value)
{
    VyraOmLogGeneralLogRecord(3u, 0u, __FILE__, static_cast<uint8_t>(sizeof(__FILE__) - 1u),
                              static_cast<uint32_t>(__LINE__), format, value);
}

// Clears the whole item before copying, so unused bytes of key and value are zero. A key that
// fills the field completely is refused, since one byte has to stay for the terminator; on false
// the item holds no key.
bool FillKey(tagVyraOmConfigVal *item, const char *key)
{
    memset(item, 0, sizeof(*item));
    const size_t n = strlen(key);
    if (n >= sizeof(item->key)) {
        return false;
    }
    memcpy(item->key, key, n);
    item->keyLen = static_cast<uint8_t>(n);
    return true;
}

// Stored text may fill its field without a terminator, so the length is bounded by cap and the
// text is copied to a terminated buffer. At most 31 characters are used, ample for a 32-bit
// number.
int32_t TextToInt(const char *text, size_t cap)
{
    char buf[32];
    const size_t n = strnlen(text, cap) < sizeof(buf) - 1u ? strnlen(text, cap) : sizeof(buf) - 1u;
    memcpy(buf, text, n);
    buf[n] = '\0';
    return AudioStrToInt(buf, 0);
}

const AudioCfgItem *RowByKey(const char *key, size_t len)
{
    for (const AudioCfgItem &row : kTable) {
        if (strlen(row.key) == len && memcmp(row.key, key, len) == 0) {
            return &row;
        }
    }
    AUD_TRACE(2u, "[%s] unmatch config name: %.*s", "AudioGetCfgMsgid", static_cast<int>(len), key);
    return nullptr;
}

const AudioCfgItem *RowByMsg(uint32_t msgId)
{
    // Several rows share 0 as their mark for no message; without this test a lookup of 0 would
    // return the first of them, AUDIO.INPUT_DFTGAIN.
    if (msgId == 0u) {
        return nullptr;
    }
    for (const AudioCfgItem &row : kTable) {
        if (row.msgId == msgId) {
            return &row;
        }
    }
    return nullptr;
}

// The value is copied without a length check, so it must fit the item's data field. The callers
// here pass a decimal 32-bit number, at most 11 characters.
uint32_t WriteItem(const char *key, const char *value)
{
    tagVyraOmConfigVal item;
    if (!FillKey(&item, key)) {
        return 1u;
    }
    const size_t n = strlen(value);
    memcpy(item.value.data, value, n);
    item.value.len = static_cast<uint32_t>(n);
    return VyraOmConfigStringSet(item);
}

// Sends the stored instances of one key, with the position in the returned array as the index: the
// third value goes out with param1 = 2. The first refused send ends the loop, and its code is
// returned so that AudioApplyLastConfig can recognise an engine that is not ready.
uint32_t ApplyIndexed(const AudioCfgItem &row)
{
    tagVyraOmConfigVal item;
    if (!FillKey(&item, row.key)) {
        return 1u;
    }
    ConfigValueRecord *values = nullptr;
    uint32_t count = 0;
    const uint32_t got = VyraOmConfigStringInstGet(item.keyRec, &values, &count);
    if (got != 0u) {
        AUD_LOGE("get config from om failed, cfgName[%s], ret:0x%x", row.key, got);
        // The array belongs to this function once the call returns, even after an error, so both
        // exits free it.
        if (values != nullptr) {
            OsMemFree(values);
        }
        return got;
    }
    uint32_t ret = 0;
    for (uint32_t i = 0; i < count && values != nullptr; ++i) {
        const int32_t v = TextToInt(values[i].data, sizeof(values[i].data));
        ret = AudSendConfig(row.msgId, static_cast<int32_t>(i), v);
        if (ret != 0u) {
            AUD_LOGE("send config failed, cfgName[%s] item_idx[%u] val[%d], ret:0x%x", row.key, i, v, ret);
            break;
        }
    }
    if (values != nullptr) {
        OsMemFree(values);
    }
    return ret;
}

// Applies one changed key and returns nonzero when it is unknown, malformed or refused. Indexed
// values go straight to AudSendConfig, while switches and plain values take AudioApplyCfgItem,
// which knows the device cases.
uint32_t HandleChangedItem(const ConfigCollectionItem &it)
{
    const size_t keyLen = strnlen(it.key, sizeof(it.key));
    const AudioCfgItem *row = RowByKey(it.key, keyLen);
    if (row == nullptr) {
        AUD_TRACE(2u, "[%s] Get config Msgid failed!!!", "AudioHandleCfg");
        return 1u;
    }
    uint32_t ret = 0;
    if (row->type == AUD_CFG_INDEXED) {
        for (uint32_t i = 0; i < it.valueCount && it.vals != nullptr; ++i) {
            const ConfigIndexedValue &v = it.vals[i];
            // Here the index comes with the value, as a notice may carry only some instances; its
            // low 8 bits are used, so 0x125 would address 0x25, that is 37.
            ret = AudSendConfig(row->msgId, static_cast<int32_t>(v.index & 0xFFu), TextToInt(v.data, sizeof(v.data)));
            if (ret != 0u) {
                break;
            }
        }
        AUD_TRACE(2u, "[%s] ApplyMultiConfigUpdate ret:[%d] msgId:[%d]", "ApplyMultiConfigUpdate", static_cast<int>(ret),
                  static_cast<int>(row->msgId));
    } else if (row->type == AUD_CFG_SWITCH || row->type == AUD_CFG_VALUE) {
        // A scalar key needs at least one value; only the first is used, and any further ones are
        // ignored.
        if (it.valueCount == 0u || it.vals == nullptr) {
            AUD_LOGE("HandleCfg key.buf = [%s] carries no value", row->key);
            return 1u;
        }
        const int32_t value = TextToInt(it.vals[0].data, sizeof(it.vals[0].data));
        // A switch accepts 0 and 1 only, so another number never reaches the engine; a row of type
        // AUD_CFG_VALUE has no range test here.
        if (row->type == AUD_CFG_SWITCH && (value < 0 || value > 1)) {
            AUD_TRACE(0u, "[%s] invalid switch value: %d", "AudioHandleCfg", static_cast<int>(value));
            return 1u;
        }
        ret = AudioApplyCfgItem(row, &value);
    } else {
        AUD_LOGI("Not suport value type[%u]", row->type);
        return 1u;
    }
    AUD_LOGI("HandleCfg key.buf = [%s], msgId = [%d], type = [%u], handle ret = [0x%x]\n", row->key,
             static_cast<int>(row->msgId), row->type, ret);
    if (ret != 0u) {
        AUD_LOGE("HandleCfg error key.buf = [%s], msgId = [%d], type = [%u], handle ret = [0x%x]\n", row->key,
                 static_cast<int>(row->msgId), row->type, ret);
    }
    return ret;
}

}  // namespace

const AudioCfgItem *AudioCfgTable(void) { return kTable; }

void AudioCfgGetFenceRecord(int32_t out[4])
{
    // Copies the four fields under the send lock, so the reader cannot see a record while one of
    // them is being changed.
    std::lock_guard<std::recursive_mutex> lock(g_sendMu);
    memcpy(out, g_fence, sizeof(g_fence));
}

bool AudioIsConfigMsg(uint32_t msgId) { return RowByMsg(msgId) != nullptr; }

// Common last step towards the engine. It keeps the fence record, translates the service message
// into the engine's command number and passes both parameters on unchanged. The result is 0 or the
// engine's error code as an unsigned number.
uint32_t AudSendConfig(uint32_t msgId, int32_t param1, int32_t param2)
{
    // Held across the engine call as well, so sends from the control task and from the
    // configuration thread do not interleave.
    std::lock_guard<std::recursive_mutex> lock(g_sendMu);
    int fenceField = -1;
    switch (msgId) {
        case AUD_SER_MSG_SWITCH_FENCE: fenceField = 0; break;
        case 177u: fenceField = 1; break;
        case 141u: fenceField = 2; break;
        case 178u: fenceField = 3; break;
        default: break;
    }
    // The record and its report come before the engine call and do not depend on its result. Only
    // param1 is kept, as the fence keys are scalars.
    if (fenceField >= 0) {
        g_fence[fenceField] = param1;
        (void)AudSerReportFenceInfo();
    }
    IAEControlInfo info;
    memset(&info, 0, sizeof(info));
    info.cmd = AudSerMsg2IAEMsg(msgId);
    info.arg1 = static_cast<uint32_t>(param1);
    info.arg2 = static_cast<uint32_t>(param2);
    const int32_t ret = AudEngineControl(&info);
    AUD_TRACE(2u, "[%s] Transfer msg ret:[%d] msgId:[%d] p1[%d] p2[%d]", "SendConfig", static_cast<int>(ret),
              static_cast<int>(msgId), static_cast<int>(param1), static_cast<int>(param2));
    // Returning here leaves the mute and volume model untouched when the engine has refused the
    // value.
    if (ret != 0) {
        AUD_TRACE_EX(15701u, "[%s] IAEControl fail", "SendConfig");
        return static_cast<uint32_t>(ret);
    }
    // Keeps the main-output model in step with what the engine now has.
    if (msgId == AUD_SER_MSG_LOCAL_SPK_QUIET) {
        AudSetMainOutMute(param1 != 0 ? 1u : 0u);
    } else if (msgId == AUD_SER_MSG_OUTPUT_GAIN && param1 == 37 && AudGetSoftType() != 3) {
        AudSetMainOutVolume(0, param2);
    }
    return 0;
}

// Applies one scalar key. A null value means that the stored one is read first; otherwise the
// given value is used and the store is not asked, which is how change notices call it. Unless the
// soft type is 3, the value goes to the engine as param1 with param2 = 0.
uint32_t AudioApplyCfgItem(const AudioCfgItem *row, const int32_t *value)
{
    int32_t v = 0;
    if (value == nullptr) {
        tagVyraOmConfigVal item;
        if (!FillKey(&item, row->key)) {
            return 1u;
        }
        const uint32_t got = VyraOmConfigStringGet(&item);
        if (got != 0u) {
            AUD_LOGE("get config from om failed, cfgName[%s], ret:0x%x", row->key, got);
            return got;
        }
        v = TextToInt(item.value.data, sizeof(item.value.data));
    } else {
        v = *value;
    }
    if (AudGetSoftType() != 3) {
        return AudSendConfig(row->msgId, v, 0);
    }
    int32_t device = 0;
    uint32_t ret = 0;
    // Decides whether a device case also reaches the engine: the microphone mute and message 17 do
    // both, while 5, 15, 72, 119 and 129 stop at the device functions and return 0. Messages
    // without a case go directly to the engine.
    bool send = false;
    switch (row->msgId) {
        case 5u:
            AudSetSpeakEqMode();
            device = SetSpeakerEqMode(v);
            OpRecord("SetSpeakerEqMode value[%d]", v);
            break;
        case AUD_SER_MSG_LOCAL_MIC_MUTE:
            device = SetMicrophoneMute(v);
            OpRecord("SetMicrophoneMute value[%d]", v);
            send = true;
            break;
        case 15u:
            InitConfigOutputMode();
            OpRecord("init output mode[%d]", v);
            break;
        case 17u:
            AudSetReadingInputVolume(v);
            // Value 0 also stops the device's volume reading; any other value only sets the
            // reading state. The message is sent in both cases.
            if (v == 0) {
                (void)StopGetAudioInputDeviceVol();
                // "%.0d" with the value 0 prints no digits, which lets a text without a number
                // pass through OpRecord's single int argument.
                OpRecord("Stop Get Input Device Volume%.0d", 0);
            }
            send = true;
            break;
        case 72u:
            AudSetMicGain();
            if (g_inputDefaultSet == 0u) {
                SetdeviceDefaultChange();
                g_inputDefaultSet = 1u;
            }
            // Both input devices receive the gain, but only the first result is logged.
            device = SetAudioInputDeviceGainExtend(static_cast<float>(v));
            (void)SetAudioInputDeviceGainIntera(static_cast<float>(v));
            OpRecord("Set Input Device Gain[%d]", v);
            break;
        case 119u:
            AudSetDereverbParam();
            device = AudInitDereverbParam();
            AUD_LOGI("SetAudioAlgorithm value[%d]", static_cast<int>(v));
            OpRecord("SetAudioAlgorithm[DEREVERB] value[%d]", v);
            break;
        case 129u:
            AudSetOutEffectMode();
            device = AudInitOutEffectMode();
            OpRecord("Set Output Effect Mode[%d]", v);
            break;
        default:
            return AudSendConfig(row->msgId, v, 0);
    }
    // The device result is only logged; the return value comes from the engine send alone, or is 0
    // where nothing was sent.
    AUD_LOGI("AudApplyOmdConfigAndReturn cfgMsgId[%d] value[%d] result[%d]", static_cast<int>(row->msgId),
             static_cast<int>(v), static_cast<int>(device));
    if (send) {
        ret = AudSendConfig(row->msgId, v, 0);
    }
    return ret;
}

// Sends the stored value of each row that has a message. A key that fails for its own reasons is
// logged and the walk goes on, so one bad value does not hold back the rest.
int32_t AudioApplyLastConfig(void)
{
    for (const AudioCfgItem &row : kTable) {
        if (row.msgId == 0u) {
            continue;
        }
        uint32_t ret = 0;
        if (row.type == AUD_CFG_SWITCH || row.type == AUD_CFG_VALUE) {
            ret = AudioApplyCfgItem(&row, nullptr);
        } else if (row.type == AUD_CFG_INDEXED) {
            ret = ApplyIndexed(row);
        } else {
            AUD_TRACE(2u, "[%s] invalid config type: %d, will be ignored", "ApplyLastConfig", static_cast<int>(row.type));
            continue;
        }
        if (ret == 0u) {
            AUD_LOGI("apply config[%s] successfully", row.key);
        } else if (ret == kEngineNotReady) {
            // A not-ready engine would refuse the remaining rows as well, so the walk ends here.
            // The code is returned to the caller, and a later call starts again from the first
            // row.
            AUD_LOGI("apply config[%s] failed[engine not ready], error:0x%x", row.key, ret);
            return static_cast<int32_t>(kEngineNotReady);
        } else {
            AUD_LOGE("apply config[%s] failed, error:0x%x", row.key, ret);
        }
    }
    return 0;
}

// Entry point for change notices. The whole notice is refused if its id, count or item pointer is
// wrong; a count of 0 with a null pointer is accepted and does nothing.
void AudioOnConfigUpdate(uint32_t msgId, uint32_t param1, uint32_t param2, ConfigCollections *changed)
{
    AUD_LOGI("AudioOnConfigUpdate enter msgId: %u, param1: %u, param2: %u", msgId, param1, param2);
    if (msgId != VYRA_OM_CONFIG_NOTIFY || changed == nullptr || changed->count > VYRA_OM_CONFIG_MAX_ITEMS ||
        (changed->count != 0u && changed->item == nullptr)) {
        AUD_TRACE(0u, "[%s] AudioOnConfigUpdate invalid msgId: %u or data", "AudioOnConfigUpdate", msgId);
        return;
    }
    // Results are dropped on purpose of independence between items: a failing one does not keep
    // the next from being applied.
    for (uint32_t i = 0; i < changed->count; ++i) {
        (void)HandleChangedItem(changed->item[i]);
    }
}

// Writes the value carried by a service message back to its key. Scalars store param1 under the
// row's key; indexed rows take param1 as instance and param2 as value, so message 9 with 37 and 12
// writes "12" to AUDIO.OUTPUT_GAIN.37. Nothing is written for an unknown message or a value that
// cannot be stored.
uint32_t AudioApplyConfig(const AudSerMsg *msg)
{
    if (msg == nullptr) {
        AUD_TRACE(0u, "[%s] AudioApplyConfig null msg", "AudioApplyConfig");
        return static_cast<uint32_t>(-1);
    }
    const int32_t p1 = static_cast<int32_t>(msg->sdwParam1);
    const int32_t p2 = msg->sdwParam2;
    AUD_TRACE(2u, "[%s] AudioApplyConfig msg id: %d, p1: %d, p2: %d", "AudioApplyConfig", static_cast<int>(msg->uwMsgID),
              static_cast<int>(p1), static_cast<int>(p2));
    const AudioCfgItem *row = RowByMsg(msg->uwMsgID);
    if (row == nullptr) {
        AUD_TRACE(0u, "[%s] AudioApplyConfig failed to get config name", "AudioApplyConfig");
        return 1u;
    }
    char key[VYRA_OM_CONFIG_KEY_LEN];
    char value[24];
    bool ok = true;
    if (row->type == AUD_CFG_SWITCH || row->type == AUD_CFG_VALUE) {
        // The same 0 or 1 rule as for incoming notices, so a value that HandleChangedItem would
        // refuse is not stored from this side.
        if (row->type == AUD_CFG_SWITCH && (p1 < 0 || p1 > 1)) {
            AUD_TRACE(0u, "[%s] invalid switch value: %d", "AudioCfgInt2Str", static_cast<int>(p1));
            ok = false;
        } else {
            (void)snprintf(value, 21, "%d", static_cast<int>(p1));
            (void)snprintf(key, sizeof(key), "%s", row->key);
        }
    } else if (row->type == AUD_CFG_INDEXED) {
        const int k = snprintf(key, sizeof(key), "%s.%d", row->key, static_cast<int>(p1));
        const int v = snprintf(value, 22, "%d", static_cast<int>(p2));
        // A negative result is a formatting error and one at or above the size means a cut text. A
        // cut key could name a different entry, so it must not be written.
        if (k < 0 || static_cast<size_t>(k) >= sizeof(key) || v < 0 || v >= 22) {
            AUD_TRACE(0u, "[%s] sprintf_s check failed ret1:[%d]  ret2:[%d]", "AudmCfgMultiVal2Str", k, v);
            ok = false;
        } else {
            AUD_TRACE(2u, "[%s] config multi val key: %s, value: %s", "AudmCfgMultiVal2Str", key, value);
        }
    } else {
        AUD_TRACE(0u, "[%s] Unsupport type of  CFG. type:[%d]", "AudioApplyConfig", static_cast<int>(row->type));
        return static_cast<uint32_t>(-1);
    }
    if (!ok) {
        AUD_TRACE(0u, "[%s] Transfer cfg item failed. msgId:[%d] p1[%d] p2[%d]", "AudioApplyConfig",
                  static_cast<int>(msg->uwMsgID), static_cast<int>(p1), static_cast<int>(p2));
        return static_cast<uint32_t>(-1);
    }
    return WriteItem(key, value);
}

// Reads one key as a number, from the stored value or, with useDefault nonzero, from the default.
// *out is written only on success, so a value the caller set beforehand survives a failure.
uint32_t ConfigGetInt(const char *key, int32_t *out, uint32_t useDefault)
{
    if (key == nullptr) {
        Storm(1u, "configName is null\n");
        return 1u;
    }
    if (out == nullptr) {
        Storm(1u, "value is null\n");
        return 1u;
    }
    tagVyraOmConfigVal item;
    if (!FillKey(&item, key)) {
        Storm(1u, "Copy %s to config error.", key);
        return 1u;
    }
    const uint32_t got = useDefault != 0u ? VyraOmConfigStringGetDefault(&item) : VyraOmConfigStringGet(&item);
    if (got != 0u) {
        Storm(1u, "Get %s: failed ret = %u.", key, got);
        return 1u;
    }
    const int32_t v = TextToInt(item.value.data, sizeof(item.value.data));
    // A result of 0 counts as real only if the text begins with '0'; this tells a stored "0" from
    // text that yields 0 because it is not a number.
    if (v == 0 && item.value.data[0] != '0') {
        Storm(1u, "Copy Config Value to %s failed.", key);
        return 1u;
    }
    *out = v;
    return 0;
}

// Stores a number under a key. A negative instance uses the key as it is, while 0 and above append
// it: AUDIO.OUTPUT_GAIN with instance 37 becomes AUDIO.OUTPUT_GAIN.37. A name that does not fit is
// refused rather than cut.
uint32_t AudioConfigSaveValue(const char *key, int32_t instance, int32_t value)
{
    if (key == nullptr) {
        return 1u;
    }
    char full[VYRA_OM_CONFIG_KEY_LEN];
    if (instance >= 0) {
        const int n = snprintf(full, sizeof(full), "%s.%d", key, static_cast<int>(instance));
        if (n < 0 || static_cast<size_t>(n) >= sizeof(full)) {
            Storm(1u, "sprintf failed res:[%d]", n);
            return 1u;
        }
    } else if (strlen(key) >= sizeof(full)) {
        return 1u;
    } else {
        (void)snprintf(full, sizeof(full), "%s", key);
    }
    char text[24];
    (void)snprintf(text, sizeof(text), "%d", static_cast<int>(value));
    return WriteItem(full, text);
}

uint32_t VyraOmConfigSetAudioMicMute(uint32_t type, uint32_t enable)
{
    if (type > 82u || enable > 1u) {
        Storm(1u, "Set MicMute failed, Bad param type[%u] enable[%u].", type, enable);
        return 1u;
    }
    // Type 82 selects the key without an instance; 0 to 81 are instance numbers, so type 3 with
    // enable 1 writes "1" to AUDIO.INPUT_ENABLE.3.
    if (type == 82u) {
        return AudioConfigSaveValue("AUDIO.MUTE", -1, static_cast<int32_t>(enable));
    }
    return AudioConfigSaveValue("AUDIO.INPUT_ENABLE", static_cast<int32_t>(type), static_cast<int32_t>(enable));
}

uint32_t VyraOmConfigGetAudioOutputMainGain(uint8_t *gain)
{
    if (gain == nullptr) {
        Storm(1u, "gain should not be null");
        return 1u;
    }
    int32_t v = 0;
    const uint32_t got = ConfigGetInt("AUDIO.OUTPUT_GAIN.37", &v, 0u);
    if (got != 0u) {
        Storm(1u, "ConfigGetInt fail, uRet:%u", got);
        return 1u;
    }
    // The same 0 to 15 range that SetOutputVol accepts. The test comes before the narrowing to
    // uint8_t, where 256 would turn into 0.
    if (v < 0 || v >= 16) {
        Storm(1u, "Got OutputMainGain invalid value[%d].", static_cast<int>(v));
        return 1u;
    }
    *gain = static_cast<uint8_t>(v);
    Storm(3u, "Got AudioOutputMainGain:%d success.", static_cast<int>(v));
    AUD_LOGE("Got AudioOutputMainGain:%d success.", static_cast<int>(v));
    return 0;
}

// Connects to the configuration, watches two more keys, converts an older line-in setting and then
// registers for change notices. If the connection fails, its code is returned and none of the
// later steps run.
uint32_t AudioOmConfigInit(void)
{
    AUD_TRACE(2u, "[%s] Audio OmConfig Init enter", "AudioOmConfigInit");
    const uint32_t ret = VyraOmConfigInit(0u, AUD_SVC_PROC_NAME, kModule);
    AUD_LOGI("Audio OmConfig Init VyraOmConfigInit %u", ret);
    if (ret != 0u) {
        AUD_LOGE("Audio OmConfig Init failed: %u", ret);
        return ret;
    }
    static const char kUvac[] = "Security.enableUVAC";
    static const char kMirror[] = "VIDEO.MIRROR_MODE";
    // The watch calls are arguments of the log calls, so removing or disabling such a log line
    // would drop the watch too. Their results are logged and do not stop the set-up.
    AUD_LOGI("VyraOmConfigWatch Security.enableUVAC ret: %u",
             VyraOmConfigWatch(kUvac, static_cast<uint8_t>(sizeof(kUvac) - 1u), kModule));
    AUD_LOGI("VyraOmConfigWatch VIDEO.MIRROR_MODE ret: %u\r\n",
             VyraOmConfigWatch(kMirror, static_cast<uint8_t>(sizeof(kMirror) - 1u), kModule));
    int32_t lineInType = 0;
    uint32_t got = ConfigGetInt("AUDIO.LINEIN_TYPE", &lineInType, 0u);
    // The key is a switch, so 2 would be refused by the 0 or 1 test. It is replaced by the value
    // of AUDIO.AUDIOIN_AEC: a stored 2 with AEC 1 becomes 1. If AEC cannot be read, the 2 stays.
    if (got == 0u && lineInType == 2) {
        int32_t aec = 0;
        got = ConfigGetInt("AUDIO.AUDIOIN_AEC", &aec, 0u);
        if (got != 0u) {
            AUD_LOGI("get aec value failed. ret:%u", got);
        } else {
            AUD_LOGI("Audio In Type Upgrade Config. ret:%u", AudioConfigSaveValue("AUDIO.LINEIN_TYPE", -1, aec));
        }
    } else {
        AUD_LOGI("Maybe it doesn't need to be updated. lineInType:%d, ret:%u", static_cast<int>(lineInType), got);
    }
    // Registered after the conversion, so notices reach AudioOnConfigUpdate only once the set-up
    // steps above are done.
    VyraOmConfigNotifyCallback(AudioOnConfigUpdate, kModule);
    AUD_LOGI("Audio OmConfig Init Success");
    return 0;
}

// Drops the old connection before making a new one, in this order. Both calls run inside the log
// arguments, and the results appear only in the log: the return value is 0 in either case.
int32_t AudioOmConfigReInit(void)
{
    AUD_TRACE(2u, "[%s] Audio OmConfig ReInit enter", "AudioOmConfigReInit");
    AUD_LOGI("VyraOmConfigUnInit %d", static_cast<int>(VyraOmConfigUnInit(kModule)));
    AUD_LOGI("Audio OmConfig ReInit result = %d", static_cast<int>(AudioOmConfigInit()));
    return 0;
}
