// The conference media control on the real bus of the test program: the process "VIDEO" runs
// test tasks in the places of VCTL (index 1), VIO (3), VLCM (12), VSPC (5), SWHV (17), VDECSTM (8)
// and VCAP (16), each keeping what it received (a carried buffer's bytes kept and the buffer
// given back), and the main-control semaphores exist. Every test starts from freshly initialised
// tables, an empty pending table and the lines captured.
#ifndef VIDEO_CONF_FIXTURE_H
#define VIDEO_CONF_FIXTURE_H

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "conf_internal.h"
#include "video_bus_fixture.h"

namespace conf_test {

video_master_test::Inbox &Inbox(uint32_t taskIdx);

// The messages a task received, as 16-byte views.
std::vector<JBXV_S_MESSAGE> Views(uint32_t taskIdx, size_t atLeast);
// Waits until the task has handled everything sent to it before (a marker message).
void Barrier(uint32_t taskIdx);
// Run by the test task for each message it received (after it was recorded), when set.
void SetTaskAction(uint32_t taskIdx, std::function<void(const JBXV_S_MESSAGE &)> action);

// A route deletion main control sent the switch task (SWITCH_MSG_DEL_VIDEO_CHAN: the stream in the
// sub-id, local or remote and the direction in the first parameter's two low bytes).
struct SwitchRouteDel {
    uint32_t stm, locOrRem, dir;
    bool operator==(const SwitchRouteDel &o) const { return stm == o.stm && locOrRem == o.locOrRem && dir == o.dir; }
};
// The route deletions the switch task received since the test began, in order, once it has
// handled everything sent to it before.
std::vector<SwitchRouteDel> SwitchRouteDeletes();

class ConfTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;
};

// An encoder stream created, parameterised and (when connect) connected to input engine 3, the
// camera records standing in for main control's.
uint32_t MakeEncoder(const JBX_V_ENC_PARAMS &params, bool connect);
JBX_V_ENC_PARAMS MainStreamParams(uint32_t width, uint32_t height, float fr);
JbxvCameraMgnt *Cameras();

}  // namespace conf_test

#endif
