// The input task's message handler on arbitrary messages: the sender's task byte, the message
// id, two parameters and an optional data block, through the checked parse, the sender dispatch,
// the control table and its handlers, and the processing step of a drive message.
//
// Input: one byte of sender task id, two bytes of message id (little-endian), four bytes each of
// param1 and param2, one byte choosing a data message, then the data block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "aud_engine_msg.h"
#include "aud_ser_comm.h"
#include "auds_aitask.h"
#include "auds_ctrltask.h"
#include "auds_queue.h"
#include "vyra_os_msg.h"

namespace {

constexpr size_t kHead = 12;

int Sink(TagMsgBlock *)
{
    return 0;
}

// The bus with the tasks the handlers send to, the engine's queues and the task's start state.
const bool g_ready = [] {
    if (OsMsgInit(AUD_SER_PROC_NAME) != OS_MSG_OK || AudsInitSysQue() != 0u) {
        return false;
    }
    for (const char *name : {"AUDMCTRL", "AUDCTRL", "AUDAM", "AUDMAEC", "AUDULTRASOUND"}) {
        if (OsMsgRegTask(name, 4096, Sink) != 0u) {
            return false;
        }
        std::thread([name] { (void)OsMsgTaskRoutineByName(name); }).detach();
    }
    AudsGetCtrlTaskInfo()->isCodecCpu = 1u;
    AudsGetCtrlTaskInfo()->is3ACpu = 1u;
    AudAiResetForTest();
    return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    if (size < kHead || !g_ready) {
        return 0;
    }
    AudSerMsg msg;
    memset(&msg, 0, sizeof(msg));
    msg.udwTaskID = input[0] % (TASKIDX_BUTT + 1u);
    memcpy(&msg.uwMsgID, input + 1, sizeof(msg.uwMsgID));
    int32_t p1 = 0;
    memcpy(&p1, input + 3, sizeof(p1));
    memcpy(&msg.sdwParam2, input + 7, sizeof(msg.sdwParam2));
    msg.sdwParam1 = p1;
    const bool withData = (input[11] & 1u) != 0u && size > kHead;
    std::vector<uint8_t> data(input + kHead, input + size);
    if (withData) {
        msg.sdwParam1 = reinterpret_cast<intptr_t>(data.data());
        msg.sdwParam2 = static_cast<int32_t>(data.size());
    }
    TagMsgBlock header;
    memset(&header, 0, sizeof(header));
    AudSerPlaceMsg(&msg, &header, OS_MSG_TYPE_ASYN, withData);
    (void)AudSerCopyName(header.sendProcName, AUD_SER_PROC_NAME);
    (void)AudSerCopyName(header.sendTaskName, AudSerGetTaskName(msg.udwTaskID));
    (void)AudAIMsgHandler(&header);
    return 0;
}
