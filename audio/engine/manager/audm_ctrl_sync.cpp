// The synchronous requests AUDMCTRL answers (see audm_ctrl.h).
#include <cstring>
#include <vector>

#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audm_ctrl.h"
#include "audm_inspect.h"
#include "audm_dev_caps.h"
#include "audm_log.h"
#include "audm_loop.h"
#include "audm_notify.h"
#include "audm_xml_cfg.h"
#include "auds_automixer.h"
#include "iae_stream_impl.h"

namespace {

constexpr uint32_t kStatusRspLen = 12u;

int32_t Answer(TagMsgBlock *osMsg, const void *data, uint32_t len)
{
    return static_cast<int32_t>(OsMsgSynSendResp(osMsg, data, len));
}

// 1015 / 1016: {port id, connection state, use flag} of the device of port param1, zeros when
// there is none.
int32_t DevStatusRsp(TagMsgBlock *osMsg, const AudSerMsg *msg, bool input)
{
    const uint32_t portId = static_cast<uint32_t>(msg->sdwParam1);
    AudmDevCapacity dev;
    const uint32_t found = input ? AudmCopyInDevCapByPortId(portId, &dev) : AudmCopyOutDevCapByPortId(portId, &dev);
    uint32_t rsp[3] = {0u, 0u, 0u};
    if (found != 0u) {
        rsp[0] = dev.portId;
        rsp[1] = dev.plugged != 0u ? 1u : 0u;
        rsp[2] = dev.used;
    }
    static_assert(sizeof(rsp) == kStatusRspLen, "status answer");
    return Answer(osMsg, rsp, sizeof(rsp));
}

// Every used entry of one table, copied under the tables' lock.
std::vector<AudmDevCapacity> CopyTable(bool input)
{
    std::vector<AudmDevCapacity> devs(AUDM_DEV_CAPS_MAX);
    const uint32_t n = input ? AudmCopyInputDevCaps(devs.data(), AUDM_DEV_CAPS_MAX)
                             : AudmCopyOutputDevCaps(devs.data(), AUDM_DEV_CAPS_MAX);
    devs.resize(n);
    return devs;
}

// One answer record of a device: 0, or 1 when it cannot be filled.
template <typename Rsp>
uint32_t Fill(const AudmDevCapacity &dev, Rsp *rsp, bool input)
{
    uint32_t ret;
    if constexpr (sizeof(Rsp) == sizeof(VyraAudioInDevCap)) {
        ret = AudmFillInDevCapRsp(&dev, rsp);
    } else {
        ret = AudmFillOutDevCapRsp(&dev, rsp);
    }
    if (ret != 0u) {
        AUDM_LOGE("[%s]set Input sebDev Name err. subdev[%d]", input ? "AudmGetInputDevCaps" : "AudmGetOutputDevCaps",
                  static_cast<int>(dev.subDevNum));
    }
    return ret;
}

// Kinds 2 / 3: `wanted` records, the first the devices in table order, the rest zero.
template <typename Rsp>
int32_t ListRsp(TagMsgBlock *osMsg, uint32_t wanted, bool input)
{
    if (wanted > AUDM_DEV_CAPS_MAX) {
        return Answer(osMsg, nullptr, 0u);
    }
    const std::vector<AudmDevCapacity> devs = CopyTable(input);
    std::vector<Rsp> rsp(wanted);
    std::memset(static_cast<void *>(rsp.data()), 0, rsp.size() * sizeof(Rsp));
    for (uint32_t i = 0; i < wanted && i < devs.size(); ++i) {
        (void)Fill(devs[i], &rsp[i], input);
    }
    if (input) {
        AUDM_LOGW("get input dev list, size[%u]", wanted);
    } else {
        AUDM_LOGW("get out dev list, size[%u]", wanted);
    }
    return Answer(osMsg, rsp.data(), static_cast<uint32_t>(rsp.size() * sizeof(Rsp)));
}

// Kinds 4 / 5 / 6: the record of one device (zeros when there is none; empty when it cannot be
// filled).
template <typename Rsp>
int32_t OneRsp(TagMsgBlock *osMsg, const AudmDevCapacity *dev, bool input)
{
    Rsp rsp;
    std::memset(static_cast<void *>(&rsp), 0, sizeof(rsp));
    if (dev != nullptr && Fill(*dev, &rsp, input) != 0u) {
        return Answer(osMsg, nullptr, 0u);
    }
    return Answer(osMsg, &rsp, sizeof(rsp));
}

int32_t DevCapsRsp(TagMsgBlock *osMsg, const AudSerMsg *msg)
{
    const intptr_t kind = msg->sdwParam1;
    const uint32_t arg = static_cast<uint32_t>(msg->sdwParam2);
    AudmDevCapacity dev;
    switch (kind) {
    case 0:
    case 1: {
        const uint32_t n = static_cast<uint32_t>(CopyTable(kind == 0).size());
        if (kind == 0) {
            AUDM_LOGW("get Device inCaps size:%u", n);
        } else {
            AUDM_LOGW("get Device outCaps size:%u", n);
        }
        return Answer(osMsg, &n, sizeof(n));
    }
    case 2:
        return ListRsp<VyraAudioInDevCap>(osMsg, arg, true);
    case 3:
        return ListRsp<VyraAudioOutDevCaps>(osMsg, arg, false);
    case 4:
        return OneRsp<VyraAudioInDevCap>(osMsg, AudmCopyInDevCapByPortId(arg, &dev) != 0u ? &dev : nullptr, true);
    case 5:
        return OneRsp<VyraAudioOutDevCaps>(osMsg, AudmCopyOutDevCapByPortId(arg, &dev) != 0u ? &dev : nullptr, false);
    case 6: {
        const AudmDevCapacity *inUse = nullptr;
        const std::vector<AudmDevCapacity> outs = CopyTable(false);
        for (const AudmDevCapacity &d : outs) {
            if (d.used != 0u) {
                inUse = &d;
                break;
            }
        }
        return OneRsp<VyraAudioOutDevCaps>(osMsg, inUse, false);
    }
    default:
        return Answer(osMsg, nullptr, 0u);
    }
}

}  // namespace

extern "C" int32_t AudmCtrlProSynMsg(TagMsgBlock *osMsg, AudSerMsg *msg)
{
    if (osMsg == nullptr || msg == nullptr) {
        AUDM_CHECK_PTR_LOG("osMsg");
        return -1;
    }
    switch (osMsg->msgId) {
    case AUD_MSG_DEV_STREAM_CONNECT:
    case AUD_MSG_DEV_STREAM_DISCONNECT: {
        const uint32_t ret = AudmTransferMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, msg, 0u);
        return static_cast<int32_t>(OsMsgSynSendResp(osMsg, &ret, sizeof(ret)));
    }
    case AUD_MSG_GET_SOFTTYPE:
        return static_cast<int32_t>(AudmGetSysSoftType(osMsg));
    case AUD_MSG_GET_CODEC_CAPABILITY:
        return static_cast<int32_t>(AudmGetCodecCapRsp(osMsg));
    case AUD_MSG_SYS_GET_VOLUME_RANGE:
        return static_cast<int32_t>(AudmGetSysVolumeRange(osMsg));
    case AUD_MSG_GET_WAVEOUT_MUTE: {
        const uint32_t mute = AudmGetWaveOutMute();
        AUDM_LOGI("[%s]AudSendWaveoutMuteRsp", __FUNCTION__);
        return static_cast<int32_t>(OsMsgSynSendResp(osMsg, &mute, sizeof(mute)));
    }
    case AUD_MSG_GET_INPUT_DEV_STATUS:
        return DevStatusRsp(osMsg, msg, true);
    case AUD_MSG_GET_OUTPUT_DEV_STATUS:
        return DevStatusRsp(osMsg, msg, false);
    case AUD_MSG_SYS_GET_DEVICE_CAPS:
        return DevCapsRsp(osMsg, msg);
    case AUD_MSG_GET_DEV_STATUS:
        return AudHandleInspectStatusMsg(osMsg, msg);
    case AUD_MSG_INPUT_DEV_EXIST:
    case AUD_MSG_OUTPUT_DEV_EXIST:
        return AudPhyDeviceExit(osMsg);
    case AUD_MSG_IAE_STREAM:
        // The engine API's stream open and close, answered by the stream table.
        return IAEStreamMsgPro(osMsg);
    case AUD_MSG_GET_AUDIO_CAP:
        // The automixer keeps the audio capability record.
        return AudAMGetAudioCapRsp(osMsg);
    case AUD_MSG_DIAG_GET_STATUS_INFO: {
        const uint32_t status[2] = {AudmGetRingStatus(), AudmGetLoopType()};
        AUDM_LOGI("[%s]ringStatus = [%u], loopStatus[%u]\n", __FUNCTION__, status[0], status[1]);
        return static_cast<int32_t>(OsMsgSynSendResp(osMsg, status, sizeof(status)));
    }
    default:
        AUDM_LOGE("[%s]AudmCtrl Rcv invalid synmsg[%u].", __FUNCTION__, osMsg->msgId);
        return -1;
    }
}
