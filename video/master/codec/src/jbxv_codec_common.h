// What the codec's decoder and encoder sides share: the error line and the message the codec
// task sends to another task on its own CPU.
#ifndef JBXV_CODEC_COMMON_H
#define JBXV_CODEC_COMMON_H

#include <cstdint>
#include <cstring>

#include "video_master_internal.h"
#include "vyra_video_device_info.h"
#include "vyra_video_task_msg.h"

// Written to the trace and to the log at once, so that a fault seen in either shows the same text.
#define CODEC_LOG_ERR(...)         \
    do {                           \
        VM_TRACE_ERR(__VA_ARGS__); \
        VM_LOG_ERR(__VA_ARGS__);   \
    } while (0)

namespace jbxv_codec {

// Sends message id/sub with its two parameters from the codec task to task `to` on this CPU;
// withData and bufType say whether p1 carries a buffer and of which kind. Returns
// JBXV_SendMsg's result.
inline int SendLocal(uint32_t to, uint32_t withData, uint32_t bufType, uint16_t id, uint16_t sub, uintptr_t p1,
                     uint32_t p2)
{
    TagJbxvSmsg req;
    std::memset(&req, 0, sizeof req);
    req.ulWithData = withData;
    req.ulBuffType = bufType;
    req.usMsgID = id;
    req.usSubMsgID = sub;
    req.ulParam1 = p1;
    req.ulParam2 = p2;
    const uint32_t cpu = JBXV_GetLocalCpuId();
    return JBXV_SendMsg(cpu, TASKIDX_VCODEC, cpu, to, req);
}

}  // namespace jbxv_codec

#endif  // JBXV_CODEC_COMMON_H
