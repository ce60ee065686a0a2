// The input layout of the engine's task-handler fuzzers: one byte of sender task id, two bytes of
// message id (little-endian), four bytes each of param1 and param2, one byte choosing a data
// message, then the data block. Turned into the bus header a task's handler is given.
#ifndef AUDIO_ENGINE_FUZZ_ENGINE_MSG_INPUT_H
#define AUDIO_ENGINE_FUZZ_ENGINE_MSG_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <thread>
#include <vector>

#include "aud_ser_comm.h"
#include "auds_queue.h"
#include "vyra_os_msg.h"

namespace audfuzz {

constexpr size_t kEngineMsgHead = 12;

// False for an input shorter than the head; data keeps the block the header points at.
inline bool EngineMsgFromInput(const uint8_t *input, size_t size, std::vector<uint8_t> &data, TagMsgBlock *header)
{
    if (size < kEngineMsgHead) {
        return false;
    }
    AudSerMsg msg;
    memset(&msg, 0, sizeof(msg));
    msg.udwTaskID = input[0] % (TASKIDX_BUTT + 1u);
    memcpy(&msg.uwMsgID, input + 1, sizeof(msg.uwMsgID));
    int32_t p1 = 0;
    memcpy(&p1, input + 3, sizeof(p1));
    memcpy(&msg.sdwParam2, input + 7, sizeof(msg.sdwParam2));
    msg.sdwParam1 = p1;
    const bool withData = (input[11] & 1u) != 0u && size > kEngineMsgHead;
    data.assign(input + kEngineMsgHead, input + size);
    if (withData) {
        msg.sdwParam1 = reinterpret_cast<intptr_t>(data.data());
        msg.sdwParam2 = static_cast<int32_t>(data.size());
    }
    memset(header, 0, sizeof(*header));
    AudSerPlaceMsg(&msg, header, OS_MSG_TYPE_ASYN, withData);
    (void)AudSerCopyName(header->sendProcName, AUD_SER_PROC_NAME);
    (void)AudSerCopyName(header->sendTaskName, AudSerGetTaskName(msg.udwTaskID));
    return true;
}

inline int SinkHandler(TagMsgBlock *)
{
    return 0;
}

// The bus and the engine's queues, with the tasks the handlers send to taking and dropping
// every message; false when any of it cannot be set up.
inline bool StartEngineBus(std::initializer_list<const char *> sinks)
{
    if (OsMsgInit(AUD_SER_PROC_NAME) != OS_MSG_OK || AudsInitSysQue() != 0u) {
        return false;
    }
    for (const char *name : sinks) {
        if (OsMsgRegTask(name, 4096, SinkHandler) != 0u) {
            return false;
        }
        std::thread([name] { (void)OsMsgTaskRoutineByName(name); }).detach();
    }
    return true;
}

}  // namespace audfuzz

#endif
