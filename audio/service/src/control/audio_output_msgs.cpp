// The client's output requests the control task answers or shapes itself: the output mode, the
// output gain and the main output's device capabilities.
#include <cstring>

#include "control/audio_engine_events.h"
#include "vyra_audio_devext.h"
#include "vyra_audio_service.h"

namespace {

constexpr int32_t kOutputTypeBt = 5;
constexpr int32_t kOutputTypeMax = 5;
constexpr int32_t kCapsQueryMainOut = 5;

bool Unpack(TagMsgBlock *msg, AudSerMsg *m)
{
    memset(m, 0, sizeof(*m));
    return AudSerParseOsMsgBlock(msg, m) == 0u;
}

}  // namespace

void AudMsgProSetOutputMode(TagMsgBlock *msg)
{
    AudSerMsg m;
    if (!Unpack(msg, &m)) {
        AudTransparentMsgPro(msg);
        return;
    }
    const int32_t type = static_cast<int32_t>(m.sdwParam1);
    const int32_t port = m.sdwParam2;
    if (type < 0 || type > kOutputTypeMax || port < 0) {
        AUD_LOGE("SetOutPutMode fail, outputType out off range, outputType[%d]", static_cast<int>(type));
        return;
    }
    AUD_LOGI("Set Output Device[%s] portId[%d]", AudioGetOutputName(), static_cast<int>(port));
    const bool device = AudGetSoftType() == 3;
    if (type == kOutputTypeBt) {
        // The Bluetooth output is chosen here and never reaches the engine.
        if (device) {
            (void)ActivateAudioOutputDevice();
        }
        if (port != AudioGetOutPutBtId()) {
            (void)AudSetBtOutPut();
            AudAddScoStatusRec();
        }
    } else {
        (void)AudSetBtOutPut();
        if (device) {
            (void)AudSetOutputModeOmd(type);
        } else {
            AudTransparentMsgPro(msg);
            (void)AudSetAndroidVolume();
            (void)AudSetEngineVolume(AudGetMainOutVolume(0));
        }
    }
    AudioSetLastOutPutMode();
}

void AudMsgProSetOutDeviceGain(TagMsgBlock *msg)
{
    AudSerMsg m;
    if (!Unpack(msg, &m)) {
        AudTransparentMsgPro(msg);
        return;
    }
    const int32_t port = static_cast<int32_t>(m.sdwParam1);
    const int32_t level = m.sdwParam2;
    AudioSetSignalSourcePort(35);
    AudSetIsVyraUISetVolume(1u);
    AUD_LOGI("Set Output Gain, Level[%d] portId[0x%x]", static_cast<int>(level), static_cast<unsigned>(port));
    AudSetMainOutVolume(port, level);
    AudTransparentMsgPro(msg);
}

void AudGetDeviceCaps(TagMsgBlock *msg)
{
    AudSerMsg m;
    if (!Unpack(msg, &m) || m.sdwParam1 != kCapsQueryMainOut || m.sdwParam2 != 0) {
        AudTransparentMsgPro(msg);
        return;
    }
    static uint8_t caps[AUD_MAIN_OUT_CAPS_LEN];
    if (AudGetSoftType() == 3) {
        memset(caps, 0, sizeof(caps));
        caps[AUD_MAIN_OUT_CAPS_MUTE_AT] = AudGetMainOutMute();
        caps[AUD_MAIN_OUT_CAPS_LEVEL_AT] = static_cast<uint8_t>(AudGetMainOutVolume(0));
        const uint32_t ret = OsMsgSynSendResp(msg, caps, sizeof(caps));
        AUD_LOGI("odm mainOut volume Info volume[%u] btvolume[%d], ret[%d]",
                 static_cast<unsigned>(caps[AUD_MAIN_OUT_CAPS_LEVEL_AT]), static_cast<int>(AudGetMainOutVolume(1)),
                 static_cast<int>(ret));
        return;
    }
    if (AudGetMainOutCapsCache(caps, sizeof(caps)) != 0u) {
        const uint32_t ret = OsMsgSynSendResp(msg, caps, sizeof(caps));
        AUD_TRACE(2u, "[%s] Get main out info SynSendResp, getCapsOk[%d], ret[%d]", "AudGetDeviceCaps", 1,
                  static_cast<int>(ret));
        return;
    }
    AudTransparentMsgPro(msg);
    AUD_LOGI("Get main out info SynSendResp, getCapsOk[%d]", 0);
    (void)AudSyncMainOutInfo();
}
