// Inside the task messages: the builders of the bus headers, shared by the sends and the
// tests that check the bytes, and the map of live big-data shared memories.
#ifndef VIDEO_TASK_MSG_INTERNAL_H
#define VIDEO_TASK_MSG_INTERNAL_H

#include <cstddef>
#include <functional>

#include "vyra_video_task_msg.h"

// The 16-byte wire form of a message with plain values; false when Param1 does not fit 32 bits.
bool ToWireMsg(const JBXV_S_MESSAGE &msg, VyraVideoWireMsg *wire);
// A zero-filled cross-CPU header between two task indices; false when either has no address.
bool BuildDiffCpuHeader(uint32_t senderIdx, uint32_t receiverCpu, uint32_t receiverIdx, uint32_t msgId,
                        TagMsgBlock *hdr);
// The task name of an index into a 16-byte destination: 1 for an index without an address or a
// null destination. Inside the service only, and not a C name: the video client exports a C
// call of this name with another form, and both live in one process.
int VyraVideoSearchTaskName(char *dest, uint32_t index);
// Number of shared memories that carry a big payload not yet released.
size_t BigDataShmCount();
// Tests: called by a same-CPU send just before the bus takes the header (set while no task
// sends), and whether the send lock is held, as another thread finds it.
void TaskMsgSeamBeforeBusSend(std::function<void()> hook);
bool TaskMsgSeamSendLockHeldElsewhere();

#endif
