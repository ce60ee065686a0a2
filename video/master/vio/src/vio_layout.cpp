// Multi-picture layouts of the outputs: the AI outputs follow the first source of their layout,
// and the master CPU is asked to build the AI link while an AI camera feeds one of them.
#include <atomic>

#include "vio_debug.h"
#include "vio_internal.h"
#include "vio_ports.h"
#include "video_master_internal.h"
#include "vyra_video_device_info.h"
#include "vyra_video_task_msg.h"

namespace {

constexpr uint16_t kMsgCreateAiLink = 0x2056u;
constexpr uint16_t kMsgDeleteAiLink = 0x2057u;
constexpr uint32_t kAiCameraPortType = 21u;

// Set once the master CPU was asked to create the link: only then is a delete sent.
std::atomic<uint8_t> g_isNotifyMasterCreateAiLink{0u};

bool SendAiLink(uint16_t msgId)
{
    const TagJbxvSmsg request{0u, 1u, msgId, 0u, 0u, 0u};
    const uint32_t from = JBXV_GetLocalCpuId();
    const uint32_t to = JBXV_GetMasterCpuId();
    const int ret = JBXV_SendMsg(from, TASKIDX_VIO, to, TASKIDX_VCTL, request);
    VM_TRACE_INFO("send from_cpu=%d to_cpu=%d ret=%#x", static_cast<int>(from), static_cast<int>(to),
                  static_cast<unsigned>(ret));
    if (ret != 0) {
        VM_TRACE_ERR("Send msg[%u] fail, ret[%d]", static_cast<unsigned>(msgId), ret);
        return false;
    }
    return true;
}

}  // namespace

void VioSetAiPortConnectState(uint32_t voPort, uint32_t inEngNo, uint32_t subPicNum, uint32_t aiParam)
{
    const uint8_t state = subPicNum != 0u ? 1u : 0u;
    const uint32_t input = state != 0u ? inEngNo : 0u;
    if (VioLogicctrlSetAiPortConnectState(state, input, voPort, aiParam) != 0) {
        VM_TRACE_ERR("VioLogicctrlSetAiPortConnectState return err, connectState[%d], outEng[%u]",
                     static_cast<int>(state), voPort);
    }
}

void NotifyMasterCreateOrDeleteAiLink(uint32_t inEngNo, uint32_t subPicNum)
{
    VM_TRACE_INFO("viPort=%u subPicNum=%u", inEngNo, subPicNum);
    if (subPicNum != 0u) {
        if (JBXV_GetViPortType(inEngNo) == kAiCameraPortType && SendAiLink(kMsgCreateAiLink)) {
            g_isNotifyMasterCreateAiLink.store(1u);
        }
        return;
    }
    if (g_isNotifyMasterCreateAiLink.load() != 0u && SendAiLink(kMsgDeleteAiLink)) {
        g_isNotifyMasterCreateAiLink.store(0u);
    }
}
