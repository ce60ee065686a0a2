// What the tests of the packet roads share, which boot parts of the video service beside test
// tasks on the real bus: the test tasks' inboxes and handler, task messages sent as another task,
// buffers of the service's pools filled with bytes, barriers that wait until a task has handled
// everything sent to it before, and the pools' outstanding counts.
#ifndef VIDEO_MASTER_ROAD_SUPPORT_H
#define VIDEO_MASTER_ROAD_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "task_inbox.h"
#include "vyra_os_msg.h"
#include "vyra_test_bus_task.h"
#include "vyra_os_msg.h"
#include "vyra_video_buffer.h"
#include "vyra_video_task_msg.h"

namespace video_master_road {

using Bytes = std::vector<uint8_t>;

// One message a test task received, with the bytes of its buffer (given back on arrival).
struct Got {
    JBXV_S_MESSAGE msg;
    uint32_t bufType;
    Bytes data;
};
using Inbox = video_master_test::TaskInbox<Got>;

Inbox &InboxOf(uint32_t taskIdx);

// A test task in the place of task taskIdx: records each message; a buffer's bytes are copied
// and the buffer given back, as the task it stands in for does.
int RecordMessage(uint32_t taskIdx, TagMsgBlock *m);
template <uint32_t Idx>
int Handler(TagMsgBlock *m)
{
    return RecordMessage(Idx, m);
}

// A test task of the program: its task index, its bus name and its handler.
struct TestTask {
    uint32_t idx;
    const char *name;
    OsMsgHandler handler;
};

// The video process's and the system control's buses (then the bus of otherBus when one is
// named), a system control task that takes every message and ignores it, and each test task of
// the list on the video process's bus.
void StartTestTasks(std::vector<std::unique_ptr<vyra::test::BusTask>> &tasks, const TestTask *list, size_t n,
                    const char *otherBus);
template <size_t N>
void StartTestTasks(std::vector<std::unique_ptr<vyra::test::BusTask>> &tasks, const TestTask (&list)[N],
                    const char *otherBus = nullptr)
{
    StartTestTasks(tasks, list, N, otherBus);
}

// The timers of the switch, the stream processing and the conference's send side and wallpaper
// deleted, ahead of the end of a program whose road runs them all.
void DeleteRoadTimers();

// The start of a program that boots the service: its test tasks started (StartTestTasks), the
// lines captured, and the service's configuration and terminal information read from the root
// the program set.
void StartServiceProgram(std::vector<std::unique_ptr<vyra::test::BusTask>> &tasks, const TestTask *list, size_t n);
template <size_t N>
void StartServiceProgram(std::vector<std::unique_ptr<vyra::test::BusTask>> &tasks, const TestTask (&list)[N])
{
    StartServiceProgram(tasks, list, N);
}

// What main control's start-up does before the tasks run, in a conference (VLCM's rings keep
// what the switch has no buffer for yet), the service's waits between its tasks' starts cut short
// until EndQuickStart (both in road_conf_support.cpp, for the programs that boot in a conference).
void StartUpInConf();
void EndQuickStart();

// Waits (generous bound) until the test task's inbox holds a message of the id.
bool WaitForMessage(uint32_t taskIdx, uint16_t msgId);

// The pools' outstanding counts when a test starts, to see every buffer given back at its end.
class PoolCounts {
public:
    void Take();
    void ExpectSame() const;

private:
    uint32_t outstanding_[JBXV_BUFFER_BUTT] = {};
};

// A message id no task knows, for the barriers (they wrap round in a range of their own).
uint16_t BarrierId();

// A task message from task sender to task receiver on this CPU; bufType names the pool of the
// buffer at param1 (JBXV_BUFFER_BUTT: none).
void Send(uint32_t sender, uint32_t receiver, uint16_t msgId, uint16_t subId, uintptr_t param1, uint32_t param2,
          uint32_t bufType = JBXV_BUFFER_BUTT);
// A record of main control to task receiver, in a buffer of its message pool.
void SendFromMainCtrl(uint32_t receiver, uint16_t msgId, uint16_t subId, const void *rec, size_t len);
// A record of main control to VSPC.
template <typename T>
void SendRecord(uint16_t msgId, const T &rec)
{
    SendFromMainCtrl(TASKIDX_VSPC, msgId, 0u, &rec, sizeof rec);
}
// A buffer of the pool holding the bytes (16 bytes of room behind them), or null.
void *TakeBuffer(uint32_t type, const Bytes &bytes);

// Waits (generous bound) until the captured lines hold the line.
void WaitLine(const std::string &line);
// The task has handled everything sent to it before: an unknown id goes through last and is
// logged.
void VspcBarrier();
void VsprBarrier();
void VlcmBarrier();
void VrmsBarrier();
void SwhvBarrier();
void CodecBarrier(uint32_t taskIdx); // VCODEC, VENCIMG, VDECSTM
// VSPS has handled everything sent to it before, and the real VLCM what VSPS passed on: a packet
// too short for a trailer goes through both and is refused by VLCM.
void VspsVlcmBarrier();
// A test task has handled everything sent to it before (and given its buffers back).
void TestTaskBarrier(uint32_t taskIdx);

// Buffers of the pool taken and not given back.
uint32_t Outstanding(uint32_t type);

}  // namespace video_master_road

#endif
