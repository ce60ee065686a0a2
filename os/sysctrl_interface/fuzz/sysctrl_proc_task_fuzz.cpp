// A service's process task on messages from other processes, with the task name the message
// carries taken from the data (sixteen bytes, not always ending in NUL). No bus is up: the stop
// request's notices go nowhere.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "sysctrl_internal.h"
#include "vyra_fuzz_bus.h"

namespace {

const vyra::fuzz::BusHandler kHandlers[] = {vyra_sysctrl::HandleProcMessage};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    vyra::fuzz::BusMessage m;
    size_t index = 0;
    if (!m.From(data, size, 1u, &index)) {
        return 0;
    }
    TagMsgBlock *msg = m.get();
    std::memset(msg->recvTaskName, 0, sizeof msg->recvTaskName);
    if (msg->data != nullptr) {
        std::memcpy(msg->recvTaskName, msg->data, std::min<size_t>(msg->dataLen, sizeof msg->recvTaskName));
    }
    (void)kHandlers[index](msg);
    return 0;
}
