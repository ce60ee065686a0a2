// The video service booted in the test program from a start list of VSPC, VSPS and VSPR, with
// test tasks on the real bus in place of the tasks they send to: VCTL, VCODEC and VLCM. The
// queue wait of the three tasks runs out through the start-up's sleep seam, and the service's
// timer manager is ticked by hand.
#ifndef VIDEO_STMPROC_FIXTURE_H
#define VIDEO_STMPROC_FIXTURE_H

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "jbxv_stmproc_chn.h"
#include "task_inbox.h"
#include "vyra_video_buffer.h"
#include "vyra_video_task_msg.h"

namespace stmproc_test {

// One message a test task received, with the buffer type of its bus header; a buffer's bytes
// are copied before the test task gives the buffer back, as its owner does.
struct Got {
    JBXV_S_MESSAGE msg;
    uint32_t bufType;
    std::vector<uint8_t> data;
};

using Inbox = video_master_test::TaskInbox<Got>;

Inbox &InboxOf(uint32_t taskIdx);

// What the boot left: the sleeps of the queue wait and the lines up to the first test.
uint32_t BootQueueWaitSleeps();
const std::vector<std::string> &BootLines();

// Sends a task message from a sender index to a task of this CPU.
void Send(uint32_t sender, uint32_t receiver, uint16_t msgId, uint16_t subId, uintptr_t param1, uint32_t param2,
          uint32_t bufType = JBXV_BUFFER_BUTT);
// A buffer of a type, filled with the bytes.
void *TakeBuffer(uint32_t type, const std::vector<uint8_t> &bytes);
// Waits until VSPC (or VSPR) has handled everything sent to it before: an id it has no handler
// for goes through, and its error line is awaited.
void VspcBarrier();
void VsprBarrier();
// VSPS: a packet forwarded to VLCM, awaited there (the inbox of VLCM then cleared).
void VspsBarrier();
// VSPS has finished with everything sent to it before, its counts included: a message without
// a buffer, which VSPS refuses with a trace line and counts nothing for, has been handled.
void VspsSettled();

// VCTL, VCODEC and VLCM have handled everything sent to them before (and given its buffers
// back): a marker sent after it has arrived, each task's queue being first in, first out.
void FlushTestTasks();

// Takes a test task off the bus until the end of the test (sends to it then fail).
void RemoveTestTask(uint32_t taskIdx);

// Outstanding buffers of a type (taken and not given back).
uint32_t Outstanding(uint32_t type);
uint32_t TakenCount(uint32_t type);

// VLCM's encoded RTP packet messages (0x6021) among all sent to it before, counted; VLCM's
// inbox is emptied.
size_t TakeVlcmRtpCount();

// An idle send channel taken for encoder `encNo` of protocol `proto` (null when none is idle);
// `idx`, when given, gets its index.
// VSPC's one-second timer reads every active send channel under the encoder lock, VSPR finds a
// receive channel for an I-frame request under the decoder lock: a test that takes, fills or
// gives back a channel record itself holds the same lock meanwhile.
class ChnLock {
public:
    explicit ChnLock(OsSem *sem);
    ~ChnLock();
    ChnLock(const ChnLock &) = delete;
    ChnLock &operator=(const ChnLock &) = delete;

private:
    OsSem *sem_;
};
void ReleaseSendChn(uint32_t encNo);
void ReleaseRecvChn(uint32_t decNo);
StmProcSendChn *OpenSendChn(uint32_t encNo, uint32_t proto, int32_t *idx = nullptr);
// The packer of send channel `idx` (encoder encNo) as the encoder channel's creation makes it:
// packets of at most 1212 bytes, payload type 96, with stream processing's buffer callbacks.
void *MakeSendPacker(int32_t idx, uint32_t encNo, bool h265, uint32_t cc, uint32_t mode);
// The codec task's frame records through VSPS, one at a time (the frame pool is small: each is
// followed by a 4-byte packet that VSPS passes on once it gave the frame back, and the next frame
// waits for it): what VLCM received, without those packets. Empty (a failure added) when VSPS
// stopped answering.
std::vector<Got> SendFramesThroughVsps(const std::vector<std::vector<uint8_t>> &records);

// An idle receive channel taken, active and healthy for decoder `decNo` of protocol `proto`.
StmProcRecvChn *OpenRecvChn(uint32_t decNo, uint32_t proto);

// The pictures of an H.263 stream ffmpeg encodes of its test source into `file` (CIF, 10 frames
// a second, `frames` of them; `encoder` its codec options), each from its picture start code to
// the next.
std::vector<std::vector<uint8_t>> FfmpegH263Pictures(const std::string &file, int frames, const std::string &encoder);

class StmProcTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

private:
    uint32_t outstanding_[JBXV_BUFFER_BUTT] = {};
};

}  // namespace stmproc_test

#endif
