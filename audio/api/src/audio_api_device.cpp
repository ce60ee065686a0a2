/*
 * Requests for devices, prompt tones, capabilities and the ultrasonic projection code.
 */
#include <cstring>

#include "audio_api_internal.h"

#define AUD_API_MODULE "audio_api_device"

namespace {

constexpr uint32_t kCapsInNums = 0, kCapsOutNums = 1, kCapsInCaps = 2, kCapsOutCaps = 3;
constexpr uint32_t kCompoundShutDown = 83;
constexpr uint32_t kGainMax = 100;
constexpr uint32_t kGainPauseMs = 2;
constexpr uint32_t kProjectionCodeLen = 8;
constexpr uint32_t kProjectionSizeLimit = 10;
constexpr uint32_t kProjectionDataLen = 16;
constexpr uint32_t kCapabilityTypes = 16;

uint32_t DevNums(uint32_t type, const char *name, uint32_t *count)
{
    if (count == nullptr) {
        AudLayerPrintNullPtr(AUD_API_MODULE, __LINE__, "nums");
        return 1;
    }
    const uint32_t start = AudGetCurTimes();
    const uint32_t ret = AudApiSync(AUD_SER_MSG_SYS_GET_DEVICE_CAPS, type, 0, count, sizeof(*count));
    AUD_API_LOG(ret == 0u ? AUD_LOG_INFO : AUD_LOG_ERROR, "type[%d]%s, nums result[%d], ret=0x%x, uTime:%u",
                static_cast<int>(type), name, static_cast<int>(*count), ret, AudElapsed(start));
    return ret;
}

/* count records of recordLen bytes; the size is computed in 64 bits so that a large count is
 * refused instead of wrapping into a small reply size. */
uint32_t DevCaps(uint32_t type, const char *name, uint32_t count, uint8_t *list, uint32_t recordLen)
{
    const uint64_t total = static_cast<uint64_t>(count) * recordLen;
    if (count == 0u || total > OS_MSG_MAX_DATA_LEN) {
        AUD_API_LOG(AUD_LOG_ERROR, "get device %s, invalid count[%u]", name, count);
        return 1;
    }
    const uint32_t start = AudGetCurTimes();
    const uint32_t ret =
        AudApiSync(AUD_SER_MSG_SYS_GET_DEVICE_CAPS, type, count, list, static_cast<uint32_t>(total));
    const uint32_t took = AudElapsed(start);
    if (took >= AUD_SLOW_CALL_US) {
        AUD_API_LOG(AUD_LOG_WARN, "get device %s, uTime:%u", name, took);
    }
    return ret;
}

/* Source and destination rules of connect and disconnect; 0 when the pair may be sent. */
bool ChannelForm(uint32_t port)
{
    const uint32_t index = port & 0xFFFFu;
    return index >= 1u && index <= 39u;
}
bool OutSide(uint32_t port)
{
    return port == 0u || port == 1u || (port >> 24) == 0xBBu;
}
bool InSide(uint32_t port)
{
    return (port >> 24) == 0xAAu;
}

uint32_t ConnectRequest(uint16_t id, uint32_t src, uint32_t dst)
{
    const bool srcOk = InSide(src) || (OutSide(src) && ChannelForm(src));
    const bool dstOk = OutSide(dst) || (InSide(dst) && ChannelForm(dst));
    if (!srcOk || !dstOk) {
        AUD_API_LOG(AUD_LOG_ERROR, "inPort[0x%x] or outPort[0x%x] is invalid", src, dst);
        return 1;
    }
    const bool srcOutCh = OutSide(src) && ChannelForm(src);
    const bool dstOutCh = OutSide(dst) && ChannelForm(dst);
    const bool srcInCh = InSide(src) && ChannelForm(src);
    const bool dstInCh = InSide(dst) && ChannelForm(dst);
    if ((srcOutCh && dstOutCh) || (srcInCh && dstInCh)) {
        AUD_API_LOG(AUD_LOG_ERROR, "codec stream, src[0x%x] and dst[0x%x] in the same direction, not supported", src,
                    dst);
        return 1;
    }
    return AudApiPostPlain(id, src, dst);
}

}  // namespace

extern "C" {

VYRA_AUDIO_API_API uint32_t VyraAudioGetInputDevNums(uint32_t *count)
{
    return DevNums(kCapsInNums, "IN_NUMS", count);
}

VYRA_AUDIO_API_API uint32_t VyraAudioGetOutputDevNums(uint32_t *count)
{
    return DevNums(kCapsOutNums, "OUT_NUMS", count);
}

VYRA_AUDIO_API_API uint32_t VyraAudioGetInputDevCaps(uint32_t count, uint8_t *list)
{
    if (list == nullptr) {
        AudLayerPrintNullPtr(AUD_API_MODULE, __LINE__, "inputDevCapsList");
        return 1;
    }
    return DevCaps(kCapsInCaps, "IN_CAPS", count, list, VYRA_AUDIO_IN_DEV_CAP_LEN);
}

VYRA_AUDIO_API_API uint32_t VyraAudioGetOutputDevCaps(uint32_t count, uint8_t *list)
{
    if (list == nullptr) {
        AudLayerPrintNullPtr(AUD_API_MODULE, __LINE__, "outputDevCapsList");
        return 1;
    }
    return DevCaps(kCapsOutCaps, "OUT_CAPS", count, list, VYRA_AUDIO_OUT_DEV_CAP_LEN);
}

VYRA_AUDIO_API_API uint32_t VyraAudioStreamConnect(uint32_t src, uint32_t dst)
{
    AUD_API_LOG(AUD_LOG_INFO, "Connect src=0x%x to dst=0x%x", src, dst);
    return ConnectRequest(AUD_SER_MSG_DEV_STREAM_CONNECT, src, dst);
}

VYRA_AUDIO_API_API uint32_t VyraAudioStreamDisconnect(uint32_t src, uint32_t dst)
{
    AUD_API_LOG(AUD_LOG_INFO, "Disconnect src=0x%x to dst=0x%x", src, dst);
    return ConnectRequest(AUD_SER_MSG_DEV_STREAM_DISCONNECT, src, dst);
}

VYRA_AUDIO_API_API uint32_t VyraAudioSetInDeviceGain(uint32_t port, uint32_t gain)
{
    if (!AudIsInputPort(port)) {
        AUD_API_LOG(AUD_LOG_ERROR, "inPort[0x%x] is invalid", port);
        return 1;
    }
    if (gain > kGainMax) {
        AUD_API_LOG(AUD_LOG_ERROR, "gain[%u] is invalid", gain);
        return 1;
    }
    const uint32_t ret = AudApiPostPlain(AUD_SER_MSG_SET_IN_DEVICE_GAIN, port, gain);
    if (ret != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "Audio set in device gain Failed, ret[0x%x]", ret);
        return 1;
    }
    AUD_API_LOG(AUD_LOG_INFO, "set audio gain[%u] inDev[0x%x] success.", gain, port);
    AudApiSleepMs(kGainPauseMs);
    return 0;
}

VYRA_AUDIO_API_API uint32_t VyraAudioSetOutDeviceGain(uint32_t port, uint32_t gain)
{
    if (gain > kGainMax) {
        AUD_API_LOG(AUD_LOG_ERROR, "gain[%u] is invalid", gain);
        return 1;
    }
    const uint32_t ret = AudApiPostPlain(AUD_SER_MSG_SET_OUT_DEVICE_GAIN, port, gain);
    if (ret != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "Audio set out device gain Failed, ret[0x%x]", ret);
        return 1;
    }
    AUD_API_LOG(AUD_LOG_INFO, "set audio gain[%u] outDev[0x%x] success.", gain, port);
    AudApiSleepMs(kGainPauseMs);
    return 0;
}

VYRA_AUDIO_API_API uint32_t VyraAudioGetOutDeviceGainRange(uint32_t port, uint32_t *min, uint32_t *max)
{
    if (min == nullptr || max == nullptr) {
        AUD_API_LOG(AUD_LOG_ERROR, "Get OutDevice GainRange fail, input param is invalid, portid[%d]",
                    static_cast<int>(port));
        return 1;
    }
    AudLayerInfo *l = AudGetLayerInfo();
    AudLayerLock();
    if (l->gainRangeValid.load() != 0u) {
        *min = l->gainRangeMin.load();
        *max = l->gainRangeMax.load();
        AudLayerUnlock();
        return 0;
    }
    AudLayerUnlock();
    uint32_t range[2] = {0, 0};
    const uint32_t ret = AudApiSync(AUD_SER_MSG_SYS_GET_VOLUME_RANGE, 0, 0, range, sizeof(range));
    if (ret != 0u) {
        *min = 0;
        *max = 0;
        return ret;
    }
    AudLayerLock();
    l->gainRangeMin.store(range[0]);
    l->gainRangeMax.store(range[1]);
    l->gainRangeValid.store(1);
    AudLayerUnlock();
    *min = range[0];
    *max = range[1];
    AUD_API_LOG(AUD_LOG_INFO, "fisrt Get OutDevice GainRange,portid[%d] min[%d] max[%d] ret[%d]",
                static_cast<int>(port), static_cast<int>(range[0]), static_cast<int>(range[1]), static_cast<int>(ret));
    return 0;
}

VYRA_AUDIO_API_API uint32_t VyraAudioPlayCompound(uint32_t index, uint32_t playType)
{
    if (playType >= 3u) {
        AUD_API_LOG(AUD_LOG_ERROR, "VyraAudioPlayCompound called failed, compoundPlayType[0x%x]", playType);
        return 1;
    }
    AUD_API_LOG(AUD_LOG_INFO, "Set compoundIndex [%d], CompoundType [%d]", static_cast<int>(index),
                static_cast<int>(playType));
    uint32_t ret = AudApiPostPlain(AUD_SER_MSG_PLAY_COMPOUND, index, playType);
    if (ret != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "Play Compound Failed, ret[0x%x]", ret);
        return 1;
    }
    if (index == kCompoundShutDown) {
        ret = AudApiPostPlain(AUD_SER_MSG_TERM_SHUT_DOWN, 0, 0);
        if (ret != 0u) {
            AUD_API_LOG(AUD_LOG_ERROR, "Transfer Msg AUD_SER_MSG_TERM_SHUT_DOWN Failed, lRet[0x%x]", ret);
            return 1;
        }
    }
    return 0;
}

VYRA_AUDIO_API_API uint32_t VyraAudioSetCapability(uint32_t type, uint8_t value)
{
    if (type >= kCapabilityTypes) {
        AUD_API_LOG(AUD_LOG_ERROR, "param [type : %u] is error", type);
        return 1;
    }
    const uint32_t ret = AudApiPostPlain(AUD_SER_MSG_SET_AUDIO_CAP, type, value);
    if (ret != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "set audio capability type[%u] value[%u] failed, ret[0x%x]", type, value, ret);
    }
    return ret;
}

VYRA_AUDIO_API_API uint32_t VyraAudioSetProjectionCode(const char *code, uint32_t size)
{
    AUD_API_LOG(AUD_LOG_INFO, "Audio set projection code, size:%d", static_cast<int>(size));
    if (size >= kProjectionSizeLimit) {
        AUD_API_LOG(AUD_LOG_ERROR, "Audio set projection code, param err.");
        return 1;
    }
    if (code == nullptr) {
        return 1;
    }
    uint8_t data[kProjectionDataLen] = {0};
    /* data[1 + size] is already 0: the code's terminating zero. */
    const uint32_t lenWord = size + 1u;
    memcpy(data + 12, &lenWord, sizeof(lenWord));
    if (size == kProjectionCodeLen) {
        for (uint32_t i = 0; i < kProjectionCodeLen; ++i) {
            const char c = code[i];
            if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) {
                char text[kProjectionCodeLen + 1] = {0};
                memcpy(text, code, strnlen(code, kProjectionCodeLen));
                AUD_API_LOG(AUD_LOG_ERROR, "projection code invalid:%s", text);
                return 1;
            }
        }
        memcpy(data + 1, code, kProjectionCodeLen);
        data[0] = 1;
    }
    const uint32_t ret = AudApiPostData(AUD_SER_MSG_SET_ULTRA_PROJECTION_INFO, data, sizeof(data));
    if (ret != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "projectionCode send msg Failed! ret[0x%x]", ret);
        return 1;
    }
    return 0;
}

VYRA_AUDIO_API_API const char *VyraAudioGetVersion(void)
{
    return VYRA_AUDIO_VERSION;
}

}  // extern "C"
