// The synchronous requests AUDMCTRL answers (see audm_ctrl.h).
#include <cstring>

#include "aud_engine_msg.h"
#include "audm_ctrl.h"
#include "audm_inspect.h"
#include "audm_log.h"
#include "audm_xml_cfg.h"
#include "iae_stream_impl.h"

namespace {

enum : uint32_t {
    kMsgGetInputDevStatus = 1015,
    kMsgGetOutputDevStatus = 1016,
    kMsgSysGetDeviceCaps = 1017,
    kMsgDevStreamConnect = 1255,
    kMsgDevStreamDisconnect = 1256,
    kMsgGetDevStatus = 1263,
    kMsgGetSoftType = 1293,
    kMsgInputDevExist = 1297,
    kMsgOutputDevExist = 1298,
    kMsgGetCodecCapability = 1821,
    kMsgSysGetVolumeRange = 1822,
    kMsgGetAudioCap = 2041,
    kMsgGetWaveOutMute = 3506,
    kMsgDiagGetStatusInfo = 3602,
    kMsgIaeStream = 3603,
};

}  // namespace

extern "C" int32_t AudmCtrlProSynMsg(TagMsgBlock *osMsg, AudSerMsg *msg)
{
    if (osMsg == nullptr || msg == nullptr) {
        AUDM_CHECK_PTR_LOG("osMsg");
        return -1;
    }
    switch (osMsg->msgId) {
    case kMsgDevStreamConnect:
    case kMsgDevStreamDisconnect: {
        const uint32_t ret = AudmTransferMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, msg, 0u);
        return static_cast<int32_t>(OsMsgSynSendResp(osMsg, &ret, sizeof(ret)));
    }
    case kMsgGetSoftType:
        return static_cast<int32_t>(AudmGetSysSoftType(osMsg));
    case kMsgGetCodecCapability:
        return static_cast<int32_t>(AudmGetCodecCapRsp(osMsg));
    case kMsgSysGetVolumeRange:
        return static_cast<int32_t>(AudmGetSysVolumeRange(osMsg));
    case kMsgGetWaveOutMute: {
        const uint32_t mute = AudmGetWaveOutMute();
        AUDM_LOGI("[%s]AudSendWaveoutMuteRsp", __FUNCTION__);
        return static_cast<int32_t>(OsMsgSynSendResp(osMsg, &mute, sizeof(mute)));
    }
    case kMsgGetInputDevStatus:
    case kMsgGetOutputDevStatus:
    case kMsgSysGetDeviceCaps:
    case kMsgGetDevStatus:
        return AudHandleInspectStatusMsg(osMsg, msg);
    case kMsgInputDevExist:
    case kMsgOutputDevExist:
        return AudPhyDeviceExit(osMsg);
    case kMsgGetAudioCap:
    case kMsgIaeStream:
        // The engine API's stream open and close, answered by the stream table.
        return IAEStreamMsgPro(osMsg);
    case kMsgDiagGetStatusInfo:
        // Answered by the device tables, the inspection items and the audio loops, none of which
        // is part of this task: the requester's wait runs out.
        AUDM_LOGE("[%s]AudmCtrl synmsg[%u] not served.", __FUNCTION__, osMsg->msgId);
        return -1;
    default:
        AUDM_LOGE("[%s]AudmCtrl Rcv invalid synmsg[%u].", __FUNCTION__, osMsg->msgId);
        return -1;
    }
}
