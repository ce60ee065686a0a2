// The localisation task's and the offload task's message handlers on arbitrary messages: the
// sender's task byte, the message id, two parameters and an optional data block, through the
// checked parse, the sender dispatch and the handlers (control table, terminal type with the
// engine's bridge, frames, temperatures, batches over an empty request queue).
//
// Input: the engine task-handler layout of engine_msg_input.h.
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "aud_ser_comm.h"
#include "auds_ctrltask.h"
#include "auds_queue.h"
#include "auds_sdlocn.h"
#include "auds_xpu.h"
#include "engine_msg_input.h"
#include "vyra_os_msg.h"

namespace {

const bool g_ready = [] {
    if (!audfuzz::StartEngineBus({"AUDMCTRL", "AUDCTRL", "AUDXPU"})) {
        return false;
    }
    AudSdlocnReset();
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
    (void)AudSdlocnMsgHandler(&header);
    (void)AudXpuMsgHandler(&header);
    return 0;
}
