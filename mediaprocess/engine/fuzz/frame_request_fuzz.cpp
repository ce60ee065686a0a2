// A request to "MediaProcTask" as another process sends it, through the frame's dispatch: the
// check, the decoding of every handled id's body and the stream operations behind it, with the
// engine started. Layout: as vyra_fuzz_bus.h gives it (the handler index byte is unused).
#include <cstdint>
#include <cstring>

#include "stream/strm_model.h"
#include "stream/strm_task.h"
#include "vyra_fuzz_bus.h"
#include "vyra_mediaprocess_protocol.h"
#include "vyra_mediaprocess_server.h"

namespace {

bool Start()
{
    (void)STRM_TaskRun(nullptr, nullptr);
    uint32_t user = 0;
    (void)StreamInitStrmUser(0, &user); // a user and a stream for the stream requests to find
    (void)MediaProcessAddStrmToUser(user, 0x10100);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = Start();
    (void)started;
    vyra::fuzz::BusMessage m;
    size_t index = 0;
    if (!m.From(data, size, 1, &index)) {
        return 0;
    }
    TagMsgBlock *msg = m.get();
    std::memcpy(msg->recvProcName, MEDIAPROCESS_PROC_NAME, sizeof(MEDIAPROCESS_PROC_NAME));
    std::memcpy(msg->recvTaskName, MEDIAPROCESS_TASK_NAME, sizeof(MEDIAPROCESS_TASK_NAME));
    (void)MediaProcessMsgHandler(msg);
    return 0;
}
