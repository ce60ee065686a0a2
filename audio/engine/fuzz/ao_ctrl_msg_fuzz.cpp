// The output task's message handler on arbitrary messages as the bus hands them: the checked
// parse, the sender dispatch, the control task's table and its handlers, the decoder's and the
// output HAL's messages, in plain and data form.
//
// Input: one byte choosing the sender (0 the control task, 1 the decoder, 2 the output HAL, 3 the
// platform recording, 4 the task itself), then the engine message layout: one byte of sender
// task (ignored here), two bytes of message id (little-endian), four bytes each of param1 and
// param2, one byte choosing a data message, then the data block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "aud_engine_msg.h"
#include "aud_ser_comm.h"
#include "auds_aotask.h"
#include "auds_queue.h"
#include "engine_msg_input.h"
#include "vyra_os_msg.h"

namespace {

const bool g_ready = [] {
    if (!audfuzz::StartEngineBus({"AUDMCTRL", "AUDCTRL", "AUDAM", "AUDMAEC", "AUDDEC", "AUDHALAO", "AUDAI"})) {
        return false;
    }
    AudAoResetForTest();
    return true;
}();

const uint32_t kSenders[] = {TASKIDX_AUDCTRL, TASKIDX_AUDDEC, TASKIDX_AUDHALAO, TASKIDX_AIANDROID, TASKIDX_AUDAO};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    if (!g_ready || size < 1u + audfuzz::kEngineMsgHead) {
        return 0;
    }
    std::vector<uint8_t> bytes(input + 1, input + size);
    bytes[0] = static_cast<uint8_t>(kSenders[input[0] % (sizeof(kSenders) / sizeof(kSenders[0]))]);
    std::vector<uint8_t> data;
    TagMsgBlock header;
    if (!audfuzz::EngineMsgFromInput(bytes.data(), bytes.size(), data, &header)) {
        return 0;
    }
    (void)AudAOMsgHandler(&header);
    return 0;
}
