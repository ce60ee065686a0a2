// The engine service control task's message handler on arbitrary messages: the sender's task
// byte, the message id, two parameters and an optional data block, through the checked parse,
// the routing tables and the handlers the task runs itself (the CPU record among them).
//
// Input: one byte of sender task id, two bytes of message id (little-endian), four bytes each of
// param1 and param2, one byte choosing a data message, then the data block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "aud_clock.h"
#include "aud_engine_msg.h"
#include "engine_msg_input.h"
#include "aud_ser_comm.h"
#include "auds_ctrltask.h"
#include "vyra_os_msg.h"

namespace {

void NoSleep(void *, uint32_t) {}

int Sink(TagMsgBlock *)
{
    return 0;
}

// The bus, with an engine manager that takes the task's reports, and a sleeper that returns at
// once.
const bool g_bus = [] {
    if (OsMsgInit(AUD_SER_PROC_NAME) != OS_MSG_OK) {
        return false;
    }
    static const AudClockOps kOps = {nullptr, NoSleep, nullptr};
    AudClockSetSeam(&kOps);
    if (OsMsgRegTask("AUDMCTRL", 4096, Sink) != 0u) {
        return false;
    }
    std::thread([] { (void)OsMsgTaskRoutineByName("AUDMCTRL"); }).detach();
    return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    std::vector<uint8_t> data;
    TagMsgBlock header;
    if (!g_bus || !audfuzz::EngineMsgFromInput(input, size, data, &header)) {
        return 0;
    }
    (void)AudCtrlMsgHandler(&header);
    return 0;
}
