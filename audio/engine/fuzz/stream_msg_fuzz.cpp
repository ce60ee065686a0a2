// The engine manager's stream requests on arbitrary input: an open with any attribute record
// and a close with any handle bytes, from an engine task of this process. A close names a record
// of the stream table or nothing.
//
// Input: one byte, bit 0 the sub id (0 open, 1 close), bit 1 a data block of the exact size
// (else the rest as it is); then the data block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "aud_msg_ids.h"
#include "aud_ser_comm.h"
#include "iae_stream_impl.h"
#include "vyra_os_msg.h"

namespace {

const bool g_bus = [] {
    AudSerSetSenderCheckMode(AUD_SER_CHECK_ENGINE);
    return OsMsgInit(AUD_SER_PROC_NAME) == OS_MSG_OK;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    if (size < 1u || !g_bus) {
        return 0;
    }
    const uint16_t sub = input[0] & 1u;
    std::vector<uint8_t> data(input + 1, input + size);
    if ((input[0] & 2u) != 0u) {
        data.resize(sub == IAE_MSG_IAE_STREAM_OPEN ? sizeof(IAEStreamAttr) : sizeof(void *), 0);
    }
    AudSerMsg msg = {};
    msg.udwTaskID = TASKIDX_API;
    msg.uwMsgID = AUD_MSG_IAE_STREAM;
    msg.uwSubMsgID = sub;
    msg.sdwParam1 = reinterpret_cast<intptr_t>(data.data());
    msg.sdwParam2 = static_cast<int32_t>(data.size());
    TagMsgBlock header;
    memset(&header, 0, sizeof(header));
    AudSerPlaceMsg(&msg, &header, OS_MSG_TYPE_ASYN, !data.empty());
    memcpy(header.sendProcName, AUD_SER_PROC_NAME, strlen(AUD_SER_PROC_NAME));
    memcpy(header.sendTaskName, "AUDLAYER", 8);
    memcpy(header.recvTaskName, "AUDMCTRL", 8);
    (void)IAEStreamMsgPro(&header);
    // Each input starts from an empty table: what an open left open is closed again.
    for (uint32_t d = 0; d < IAE_STREAM_DIRECT_NUM; ++d) {
        for (uint32_t t = 0; t < IAE_STREAM_TYPE_NUM; ++t) {
            for (uint32_t c = 0; c < IAE_STREAM_CHANNEL_NUM; ++c) {
                if (IsIAEStreamInit(t, d, c) != 0) {
                    (void)IAEStreamDoClose(IAEStreamRecord(d, t, c));
                }
            }
        }
    }
    return 0;
}
