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
#include "engine_msg_input.h"
#include "aud_ser_comm.h"
#include "auds_aitask.h"
#include "auds_ctrltask.h"
#include "auds_queue.h"
#include "vyra_os_msg.h"

namespace {

// The bus with the tasks the handlers send to, the engine's queues and the task's start state.
const bool g_ready = [] {
    if (!audfuzz::StartEngineBus({"AUDMCTRL", "AUDCTRL", "AUDAM", "AUDMAEC", "AUDULTRASOUND"})) {
        return false;
    }
    AudsGetCtrlTaskInfo()->isCodecCpu = 1u;
    AudsGetCtrlTaskInfo()->is3ACpu = 1u;
    AudAiResetForTest();
    return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    std::vector<uint8_t> data;
    TagMsgBlock header;
    if (!g_ready || !audfuzz::EngineMsgFromInput(input, size, data, &header)) {
        return 0;
    }
    (void)AudAIMsgHandler(&header);
    return 0;
}
