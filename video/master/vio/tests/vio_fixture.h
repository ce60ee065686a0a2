// The process "VIDEO" on the real bus of the test program with a test task in the place of task
// VIO (index 3) that keeps every message it received. Its queue is short and it can be held,
// so that a test can fill the queue and make the next sends to VIO fail.
#ifndef VIDEO_VIO_FIXTURE_H
#define VIDEO_VIO_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "vyra_video_task_msg.h"

namespace vio_test {

struct Got {
    JBXV_S_MESSAGE msg;
    uint32_t buffType; // word 1 of the send request as the bus carried it
};

// What the VIO test task received since the test began (markers left out), once at least n.
std::vector<Got> Received(size_t n);
// Returns once the VIO test task has handled every message sent before.
void Barrier();
// Holds the VIO test task and fills its queue: sends to VIO fail until Release.
void HoldAndFill();
void Release();
// The free buffers of pool 1 (preallocated in this program).
uint32_t Pool1Free();

class VioBusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;
};

}  // namespace vio_test

#endif
