/*
 * Device requests: status and the settle wait of a switch, capability items with the change log
 * of the output item, mute, activation, output modes, compounds, capability, sound-direction
 * angles, the raw-audio callback, the Android words and the diagnosis status.
 */
#include <cstdio>
#include <cstring>
#include <mutex>

#include "audio_api_internal.h"

#define AUD_API_MODULE "audio_api_device"

namespace {

constexpr uint32_t kCapsInItem = 4, kCapsOutItem = 5;
constexpr uint32_t kSettleRounds = 10;
constexpr uint32_t kSettlePauseMs = 200;
constexpr size_t kCapNameOff = 8, kCapPortOff = 4;
constexpr size_t kInDefault = 17060, kInMute = 17063, kInGain = 17064;
constexpr size_t kOutDefault = 17044, kOutMute = 17047, kOutGain = 17048;
constexpr size_t kLoggedNameMax = 256;
constexpr size_t kModeNameOff = 14, kModeNameEnd = 525;
constexpr uint32_t kAioDataLen = 4u + sizeof(AudioIoCallbackInfo);

/* The last logged output item: its port and the fields compared. */
struct LastOutItem {
    uint32_t port = 0xFFFFFFFFu;
    uint32_t portId = 0;
    uint8_t isDefault = 0, isMute = 0, gainLevel = 0;
};
std::mutex g_lastOutLock;
LastOutItem g_lastOut;

uint32_t Word(const uint8_t *p, size_t off)
{
    uint32_t v;
    memcpy(&v, p + off, sizeof(v));
    return v;
}

/* The device name of a capability item, bounded for a log line. */
void ItemName(const uint8_t *item, char (&name)[kLoggedNameMax + 1])
{
    const char *text = reinterpret_cast<const char *>(item + kCapNameOff);
    const size_t n = strnlen(text, kLoggedNameMax);
    memcpy(name, text, n);
    name[n] = '\0';
}

void SlowWarning(uint32_t start, const char *format, const char *what)
{
    const uint32_t took = AudElapsed(start);
    if (took >= AUD_SLOW_CALL_US) {
        if (what != nullptr) {
            AUD_API_LOG(AUD_LOG_WARN, "get device %s, uTime:%u", what, took);
        } else {
            AUD_API_LOG(AUD_LOG_WARN, format, took);
        }
    }
}

uint32_t DevStatus(uint16_t id, VyraAudioDevStatus *status, const char *slow)
{
    if (status == nullptr) {
        AudLayerPrintNullPtr(AUD_API_MODULE, __LINE__, "status");
        return 1;
    }
    status->status = 0;
    const uint32_t start = AudGetCurTimes();
    const uint32_t ret = AudApiSync(id, status->port, 0, status, sizeof(*status));
    SlowWarning(start, slow, nullptr);
    return ret;
}

/* Switch with value 0: wait until the device reports itself settled (at most 10 rounds). */
uint32_t SettleWait(uint16_t statusId, uint32_t port, const char *format)
{
    uint32_t ret = 1;
    uint32_t round = 1;
    for (; round <= kSettleRounds; ++round) {
        AudApiSleepMs(kSettlePauseMs);
        VyraAudioDevStatus st = {port, 0, 0};
        ret = AudApiSync(statusId, port, 0, &st, sizeof(st));
        if (ret == 0u && st.status == 0u) {
            break;
        }
    }
    if (round > kSettleRounds) {
        round = kSettleRounds;
    }
    AUD_API_LOG(AUD_LOG_INFO, format, port, static_cast<int>(ret), static_cast<int>(round));
    return ret;
}

uint32_t Switch(bool input, uint32_t port, uint8_t sw)
{
    if (input ? !AudIsInputPort(port) : !AudIsOutputPort(port)) {
        AUD_API_LOG(AUD_LOG_ERROR, input ? "switch inPort[0x%x] is invalid" : "switch OutPort[0x%x] is invalid", port);
        return 1;
    }
    const uint32_t ret = AudApiPostPlain(input ? AUD_SER_MSG_IN_DEVICE_SWITCH : AUD_SER_MSG_OUT_DEVICE_SWITCH, port, sw);
    if (ret != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR,
                    input ? "Audio switch in device Failed, ret[0x%x]" : "Audio switch out device Failed, ret[0x%x]",
                    ret);
        return 1;
    }
    if (sw == 0u) {
        return input ? SettleWait(AUD_SER_MSG_GET_INPUT_DEV_STATUS, port,
                                  "audio switch[0] InDev[0x%x] result = %d. check cnt=%d")
                     : SettleWait(AUD_SER_MSG_GET_OUTPUT_DEV_STATUS, port,
                                  "audio switch[0] OutDev[0x%x] result = %d. check cnt=%d");
    }
    AUD_API_LOG(AUD_LOG_INFO, input ? "audio switch[%u] InDev[0x%x] success." : "audio switch[%u] OutDev[0x%x] success.",
                sw, port);
    return 0;
}

uint32_t Mute(bool input, uint32_t port, uint8_t mute)
{
    if (input ? !AudIsInputPort(port) : !AudIsOutputPort(port)) {
        AUD_API_LOG(AUD_LOG_ERROR, input ? "set Mute inPort[0x%x] is invalid" : "outPort[0x%x] is invalid", port);
        return 1;
    }
    const uint32_t ret = AudApiPostPlain(input ? AUD_SER_MSG_IN_DEVICE_MUTE : AUD_SER_MSG_SET_OUT_DEVICE_MUTE, port, mute);
    if (ret != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR,
                    input ? "Audio set in device mute Failed, ret[0x%x]" : "Audio set out device mute Failed, ret[0x%x]",
                    ret);
        return 1;
    }
    AUD_API_LOG(AUD_LOG_INFO, input ? "audio mute[%u] inDev[0x%x] success." : "audio mute[%u] outDev[0x%x] success.",
                mute, port);
    return 0;
}

uint32_t Activate(bool input, uint32_t port, uint8_t activate)
{
    if (input ? !AudIsInputPort(port) : !AudIsOutputPort(port)) {
        AUD_API_LOG(AUD_LOG_ERROR, input ? "Activate In port[0x%x] is invalid" : "Activate Out port[0x%x] is invalid",
                    port);
        return 1;
    }
    const uint32_t ret = AudApiPostPlain(AUD_SER_MSG_ACTIVATE_DEVICE, port, activate);
    AUD_API_LOG(ret == 0u ? AUD_LOG_INFO : AUD_LOG_ERROR, "audio activate[%u] device[%#x] result = %d", activate, port,
                static_cast<int>(ret));
    return ret;
}

uint32_t AndroidWords(uint16_t id, uint32_t a, uint32_t b)
{
    const uint32_t data[2] = {a, b};
    return AudApiPostData(id, data, sizeof(data));
}

}  // namespace

extern "C" {

VYRA_AUDIO_API_API uint32_t VyraAudioGetInputDevStatus(VyraAudioDevStatus *status)
{
    return DevStatus(AUD_SER_MSG_GET_INPUT_DEV_STATUS, status, "get input devstatus uTime:%u");
}

VYRA_AUDIO_API_API uint32_t VyraAudioGetOutputDevStatus(VyraAudioDevStatus *status)
{
    return DevStatus(AUD_SER_MSG_GET_OUTPUT_DEV_STATUS, status, "get output devstatus uTime:%u");
}

VYRA_AUDIO_API_API uint32_t VyraAudioGetInputDevCapItem(uint32_t port, uint8_t *item)
{
    if (!AudIsInputPort(port)) {
        AUD_API_LOG(AUD_LOG_ERROR, "inPort[0x%x] is invalid", port);
        return 1;
    }
    if (item == nullptr) {
        AUD_API_LOG(AUD_LOG_ERROR, "devCapInfo is NULL");
        return 1;
    }
    const uint32_t start = AudGetCurTimes();
    const uint32_t ret = AudApiSync(AUD_SER_MSG_SYS_GET_DEVICE_CAPS, kCapsInItem, port, item, VYRA_AUDIO_IN_DEV_CAP_LEN);
    SlowWarning(start, nullptr, "IN_CAP_ITEM");
    char name[kLoggedNameMax + 1];
    ItemName(item, name);
    AUD_API_LOG(ret == 0u ? AUD_LOG_INFO : AUD_LOG_ERROR,
                "get [%#x] inItem:{portId:%#x, name:%s, isDefault:%u, isMute:%u, gainLevel:%u}, ret:%d", port,
                Word(item, kCapPortOff), name, item[kInDefault], item[kInMute], item[kInGain], static_cast<int>(ret));
    return ret;
}

VYRA_AUDIO_API_API uint32_t VyraAudioLogDevCapItem(uint32_t port, const uint8_t *item)
{
    if (item == nullptr) {
        return 0;
    }
    LastOutItem now;
    now.port = port;
    now.portId = Word(item, kCapPortOff);
    now.isDefault = item[kOutDefault];
    now.isMute = item[kOutMute];
    now.gainLevel = item[kOutGain];
    std::lock_guard<std::mutex> guard(g_lastOutLock);
    if (now.port == g_lastOut.port && now.portId == g_lastOut.portId && now.isDefault == g_lastOut.isDefault &&
        now.isMute == g_lastOut.isMute && now.gainLevel == g_lastOut.gainLevel) {
        return 0;
    }
    g_lastOut = now;
    return 1;
}

VYRA_AUDIO_API_API uint32_t VyraAudioGetOutputDevCapItem(uint32_t port, uint8_t *item)
{
    if (item == nullptr) {
        AUD_API_LOG(AUD_LOG_ERROR, "devCapInfo is NULL");
        return 1;
    }
    const uint32_t start = AudGetCurTimes();
    const uint32_t ret = AudApiSync(AUD_SER_MSG_SYS_GET_DEVICE_CAPS, kCapsOutItem, port, item, VYRA_AUDIO_OUT_DEV_CAP_LEN);
    SlowWarning(start, nullptr, "OUT_CAP_ITEM");
    if (ret == 0u && VyraAudioLogDevCapItem(port, item) != 0u) {
        char name[kLoggedNameMax + 1];
        ItemName(item, name);
        AUD_API_LOG(AUD_LOG_INFO, "get[%#x] outItem:{portId:%#x, name:%s, isDefault:%u, isMute:%u, gainLevel:%u}, ret:%d",
                    port, Word(item, kCapPortOff), name, item[kOutDefault], item[kOutMute], item[kOutGain],
                    static_cast<int>(ret));
    }
    return ret;
}

VYRA_AUDIO_API_API uint32_t VyraAudioSwitchInDevice(uint32_t port, uint8_t sw)
{
    return Switch(true, port, sw);
}

VYRA_AUDIO_API_API uint32_t VyraAudioSwitchOutDevice(uint32_t port, uint8_t sw)
{
    return Switch(false, port, sw);
}

VYRA_AUDIO_API_API uint32_t VyraAudioMuteInDevice(uint32_t port, uint8_t mute)
{
    return Mute(true, port, mute);
}

VYRA_AUDIO_API_API uint32_t VyraAudioMuteOutDevice(uint32_t port, uint8_t mute)
{
    return Mute(false, port, mute);
}

VYRA_AUDIO_API_API uint32_t VyraAudioActivateInDevice(uint32_t port, uint8_t activate)
{
    return Activate(true, port, activate);
}

VYRA_AUDIO_API_API uint32_t VyraAudioActivateOutDevice(uint32_t port, uint8_t activate)
{
    return Activate(false, port, activate);
}

VYRA_AUDIO_API_API uint32_t VyraAudioEnableBt(uint32_t id, uint8_t enable)
{
    const uint32_t ret = AudApiPostPlain(AUD_SER_MSG_BT_ENABLE, id, enable);
    AUD_API_LOG(ret == 0u ? AUD_LOG_INFO : AUD_LOG_ERROR, "enable bt id[%d] enable[%d] ret[%d]", static_cast<int>(id),
                enable, static_cast<int>(ret));
    return ret;
}

VYRA_AUDIO_API_API uint32_t VyraAudioGetOutputModeListNum(uint32_t *count)
{
    if (count == nullptr) {
        AudLayerPrintNullPtr(AUD_API_MODULE, __LINE__, "nums");
        return 1;
    }
    const uint32_t start = AudGetCurTimes();
    const uint32_t ret = AudApiSync(AUD_SER_MSG_GET_OUTPUT_MODE_NUM, 0, 0, count, sizeof(*count));
    AUD_API_LOG(ret == 0u ? AUD_LOG_INFO : AUD_LOG_ERROR, "Get OutDevice ModeListNum[%d] ret:%d, uTime:%u",
                static_cast<int>(*count), static_cast<int>(ret), AudElapsed(start));
    return ret;
}

VYRA_AUDIO_API_API uint32_t VyraAudioGetOutputModeList(uint8_t *list, uint32_t count)
{
    const uint64_t total = static_cast<uint64_t>(count) * VYRA_AUDIO_OUTPUT_MODE_LEN;
    if (list == nullptr || count < 1u || total > OS_MSG_MAX_DATA_LEN) {
        return 1;
    }
    const uint32_t start = AudGetCurTimes();
    const uint32_t ret = AudApiSync(AUD_SER_MSG_GET_OUTPUT_MODE_LIST, count, 0, list, static_cast<uint32_t>(total));
    SlowWarning(start, "Get Output Mode List, uTime:%u", nullptr);
    if (ret != 0u) {
        return ret;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t *e = list + static_cast<size_t>(i) * VYRA_AUDIO_OUTPUT_MODE_LEN;
        if (Word(e, 8) != 0u) {
            e[kModeNameEnd] = 0;
            AUD_API_LOG(AUD_LOG_INFO, "Get OutDevice ModeList, name[%s:%d] port[%d] active[%d]",
                        reinterpret_cast<const char *>(e + kModeNameOff), static_cast<int>(Word(e, 0)),
                        static_cast<int>(Word(e, 4)), static_cast<int>(Word(e, 8)));
        }
    }
    return 0;
}

VYRA_AUDIO_API_API uint32_t VyraAudioSetOutputMode(uint32_t type, uint32_t id)
{
    AUD_API_LOG(AUD_LOG_INFO, "Set Output Mode, type[%d] id[%d]", static_cast<int>(type), static_cast<int>(id));
    return AudApiPostPlain(AUD_SER_MSG_SET_OUTPUT_MODE, type, id);
}

VYRA_AUDIO_API_API uint32_t VyraAudioLoadCompound(const VyraAudioCompoundFile *file)
{
    if (file == nullptr) {
        AudLayerPrintNullPtr(AUD_API_MODULE, __LINE__, "compoundFilePtr");
        return 1;
    }
    if (file->index == 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "Invalid conpound parameter or address. index[%d]", static_cast<int>(file->index));
        return 1;
    }
    const size_t n = strnlen(file->path, sizeof(file->path));
    const char *dot = nullptr;
    for (size_t i = 0; i < n; ++i) {
        if (file->path[i] == '.') {
            dot = file->path + i;
        }
    }
    if (dot == nullptr) {
        AudLayerPrintNullPtr(AUD_API_MODULE, __LINE__, "fileSuffix");
        return 1;
    }
    const size_t suffixLen = n - static_cast<size_t>(dot - file->path);
    if (suffixLen != 4u || memcmp(dot, ".wav", 4) != 0) {
        AUD_API_LOG(AUD_LOG_INFO, "[load compound]Incorrect file format. index[%d]", static_cast<int>(file->index));
        return 1;
    }
    const uint32_t ret = AudApiPostData(AUD_SER_MSG_FLASH_DATA, file, sizeof(*file));
    if (ret != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "Load Flash Data Failed! lRet[0x%x]", ret);
        return 1;
    }
    AUD_API_LOG(AUD_LOG_INFO, "LoadCompound called ok.");
    return 0;
}

VYRA_AUDIO_API_API uint32_t VyraAudioGetCapability(uint8_t *cap)
{
    if (cap == nullptr) {
        AudLayerPrintNullPtr(AUD_API_MODULE, __LINE__, "audioCapability");
        return 1;
    }
    const uint32_t start = AudGetCurTimes();
    const uint32_t ret = AudApiSync(AUD_SER_MSG_GET_AUDIO_CAP, 0, 0, cap, VYRA_AUDIO_CAPABILITY_LEN);
    SlowWarning(start, "audioGetCapability, uTime:%u", nullptr);
    return ret;
}

VYRA_AUDIO_API_API uint32_t VyraAudioCorrectSDAngel(float angle1, float angle2)
{
    if (!(angle1 >= 50.0f && angle1 <= 130.0f && angle2 >= 50.0f && angle2 <= 130.0f)) {
        return 1;
    }
    const uint32_t ret = AudApiPostPlain(AUD_SER_MSG_SET_SDLOCN_ANGLE, static_cast<uint32_t>(angle1),
                                         static_cast<uint32_t>(angle2));
    if (ret != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "Audio Sdlocn Angle Set Failed, ret[0x%x]", ret);
    }
    return ret;
}

VYRA_AUDIO_API_API uint32_t VyraAudioSetAioCallback(uint32_t port, const AudioIoCallbackInfo *info)
{
    const uint32_t top = port >> 24;
    if (!(port == 0u || port == 1u || top == 0xAAu || top == 0xBBu)) {
        AUD_API_LOG(AUD_LOG_ERROR, "set aio callback. port[0x%x] is invalid", port);
        return 1;
    }
    if (info == nullptr || info->capture == nullptr) {
        AUD_API_LOG(AUD_LOG_ERROR, "set aio callback. param is invalid");
        return 1;
    }
    uint8_t data[kAioDataLen];
    memcpy(data, &port, 4);
    memcpy(data + 4, info, sizeof(*info));
    const uint32_t ret = AudApiPostData(AUD_SER_MSG_SET_AIO_CALLBACK, data, sizeof(data));
    if (ret != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "set aio callback send msg Failed! ret[0x%x]", ret);
        return 1;
    }
    return 0;
}

VYRA_AUDIO_API_API uint32_t VyraAudioSetAndroidProjection(uint32_t a, uint32_t b)
{
    return AndroidWords(AUD_SER_MSG_SET_AUX_RESULT, a, b);
}

VYRA_AUDIO_API_API uint32_t VyraAudioSetAndroidContext(uint32_t a, uint32_t b)
{
    return AndroidWords(AUD_SER_MSG_SET_CONTEXT, a, b);
}

}  // extern "C"
