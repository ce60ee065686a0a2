// The packet path of the video service booted in the test program: the real tasks VSPC, VSPS,
// VSPR, VLCM, VRMS and VCAP from a start list, with test tasks on the real bus for VCTL, VCODEC
// and the switch SWHV. The test's switch registers its twelve channels through the real registration,
// hands out buffers from a pool the test can starve, and records every packet it is sent; the
// real VSPR gives every packet to decode to the test. The timer is ticked by hand.
// Built with SEND_PATH_REAL_SWITCH, the real switch SWHV and SWHV_TIMER start in the test switch's
// place (registering their channels themselves), beside test tasks for VIO, VDECSTM and VMOUSE;
// the test switch's pool and inbox then stay unused.
#ifndef VIDEO_CONF_SEND_PATH_FIXTURE_H
#define VIDEO_CONF_SEND_PATH_FIXTURE_H

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "conf_send_path.h"
#include "task_inbox.h"

namespace sendpath_test {

struct Got {
    JBXV_S_MESSAGE msg;
    std::vector<uint8_t> data;
};

using Inbox = video_master_test::TaskInbox<Got>;

// Packets the switch was sent (0x8000) and packets VSPR was given to decode (0x6014).
Inbox &SwitchInbox();
Inbox &DecodeInbox();
// What the test task VCTL was sent (a carried buffer's bytes kept, the buffer given back).
Inbox &VctlInbox();
// What the test task VCODEC was sent, as VCTL's.
Inbox &CodecInbox();
// Takes VCTL off the bus (sends to it then fail) or puts it back.
void SetVctlPresent(bool present);

// How many switch buffers may be out at once (0 starves the switch); how many are out.
void SetSwitchBuffers(size_t capacity);
size_t SwitchBuffersOut();
// While held, the switch keeps what it is sent (its buffers stay out); releasing gives them back.
void HoldSwitchBuffers(bool hold);
// Whether main control reports a running conference.
void SetInConf(bool in);

void Send(uint32_t sender, uint32_t receiver, uint16_t msgId, uint16_t subId, uintptr_t param1, uint32_t param2,
          uint32_t bufType = JBXV_BUFFER_BUTT);
// A buffer of a type holding the bytes (null when the type has none left).
void *TakeBuffer(uint32_t type, const std::vector<uint8_t> &bytes);
// An RTP packet of rtpLen bytes (sequence seq, SSRC ssrc, the payload numbered by seq).
std::vector<uint8_t> RtpPacket(uint16_t seq, size_t rtpLen, uint32_t ssrc = 0x11223344u);
// The packet VSPS hands to VLCM: the RTP packet and its trailer {port, 0, -1, frame}.
std::vector<uint8_t> WithTrailer(const std::vector<uint8_t> &rtp, uint32_t w0, uint32_t w1, uint32_t w2,
                                 uint32_t w3);
// An encoded packet of an encoder port, sent to VLCM as VSPS does.
void SendEncPacket(uint32_t encPort, uint16_t seq, size_t rtpLen = 1200u);

// VSPR's own receive entry (true) or the test's step taking every packet to decode (false, as
// each test starts).
void UseRealDecodeIntake(bool real);

// Waits until the task has handled everything sent to it before.
void VlcmBarrier();
void VrmsBarrier();
// VSPR (the real one): it has given every packet to decode to the test.
void VsprBarrier();
// One 10 ms flush of VLCM, handled.
void Flush();

// The test switch registers its twelve channels 96..107 ("SRV0".."SRVB", owner SWHV).
void ReRegisterSwitch();

// The buffers of a kind that are out of their queue, read under the queue's semaphore (the
// tasks take and return them on their own threads).
uint32_t Outstanding(uint32_t type);
// Whether VSPC holds a send channel of the encoder port, or a receive channel of the decoder
// stream, read under the semaphore VSPC changes that table under.
bool VspcHasSendChn(uint32_t encPort);
bool VspcHasRecvChn(uint32_t decNo);
// The first parameters of main control's route deletions of the stream (SWITCH_MSG_DEL_VIDEO_CHAN:
// local or remote | direction << 8) at the test switch, in order, once count of them are there
// (fewer if they do not come). A test that deletes a stream waits for them, so that none reaches
// the switch after the next test began.
std::vector<uintptr_t> SwitchRouteDeletes(uint32_t stm, size_t count);
uint16_t SeqOf(const std::vector<uint8_t> &packet);

class SendPathTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

private:
    uint32_t outstanding_[JBXV_BUFFER_BUTT] = {};
};

}  // namespace sendpath_test

#endif
