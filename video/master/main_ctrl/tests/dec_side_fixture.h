// The decoder side of main control on the real bus of the test program: the process "VIDEO"
// runs test tasks in the places of VIO, VSPC, SWHV, VMOUSE and VRMS, each keeping what it
// received (a carried buffer's bytes and its address kept and the buffer given back), and a
// client task "DECCLNT" that the notifications go to. The test thread stands in for VCTL and
// calls the handlers; the conference's stream and port tables are the real ones.
#ifndef VIDEO_MAIN_CTRL_DEC_SIDE_FIXTURE_H
#define VIDEO_MAIN_CTRL_DEC_SIDE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "conf_internal.h"
#include "video_bus_fixture.h"

namespace dec_side_test {

constexpr uint32_t kClientTask = 0u; // the index the notifications are kept under

struct Notice {
    uint32_t id;
    uint32_t param1;
    uint32_t param2;
    std::vector<uint8_t> data;
};

// What a test task received; a carried buffer's address is in parsed.ulParam1.
std::vector<video_master_test::Received> Got(uint32_t taskIdx);
// Waits until the task handled everything sent before (a marker) and gives what it received,
// markers left out.
std::vector<video_master_test::Received> Settled(uint32_t taskIdx);
// The task in VMOUSE's place runs the service's own VMOUSE handler (until the test ends).
void SetVmouseReal(bool real);
// Settled, and the task's record emptied for what follows.
std::vector<video_master_test::Received> Drain(uint32_t taskIdx);
// The notifications the client task received (after a barrier on it).
std::vector<Notice> Notices();

// Decoder stream `stm` on port `stm`, enabled, of stream type `type`, with the CPU list on
// both the stream and the port record.
JbxvDecPortInfo *PrepareDecoder(uint32_t stm, uint32_t type, std::initializer_list<uint32_t> cpus);

// The VIO feedback calls of the decoder streams, in order.
struct Feedback {
    uintptr_t handle;
    uint32_t msgId;
    std::vector<uint32_t> words;
};
std::vector<Feedback> Feedbacks();
void RecordFeedback(uintptr_t handle, uintptr_t value, uint32_t msgId, void *data);

class DecSideTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;
};

}  // namespace dec_side_test

#endif
