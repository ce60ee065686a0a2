// The heartbeat against a device that answers at once: the answer can be read off the channel
// before the send of the heartbeat has returned, and it must still count.
#include <atomic>

#include "conf_support.h"
#include "ctrl_channel.h"

namespace conftest {
namespace {

constexpr uint16_t kHeartbeat = 20003;
constexpr uint16_t kHeartbeatAnswer = 21003;

// The device's answer arrives while the heartbeat's frame is still being written.
void AnswerHeartbeatAtOnce(const Sent &message)
{
    if (message.id == kHeartbeat) {
        FeedDevice(ctrltest::CompactMsg(kHeartbeatAnswer, 0, 0));
    }
}

// The keep-alive timer is held: the test runs the ticks itself.
class Heartbeat : public ConfTest {
protected:
    void SetUp() override
    {
        ConfTest::SetUp();
        ProjectionClientCtrlSeamHoldTimers(true);
    }
    void TearDown() override
    {
        SetWriteWatch(nullptr);
        ProjectionClientFreeKeepAliveTimer();
        ProjectionClientCtrlSeamHoldTimers(false);
        ConfTest::TearDown();
    }
};

TEST_F(Heartbeat, AnswerReadBeforeTheSendReturnsCounts)
{
    M()->established.store(1u);
    M()->heartMissCount.store(0u);
    M()->heartAcked.store(0u);
    SetWriteWatch(AnswerHeartbeatAtOnce);
    // The start of the heartbeat and each tick send one; every one is answered at once.
    ASSERT_EQ(ProjectionClientStartHeartbeat(), 0u);
    EXPECT_EQ(M()->heartAcked.load(), 1u);
    for (uint32_t tick = 1; tick <= 3; ++tick) {
        ProjectionClientCtrlSeamHeartbeatTick();
        EXPECT_EQ(M()->heartAcked.load(), 1u) << tick;
        EXPECT_EQ(M()->heartMissCount.load(), 0u) << tick;
    }
    EXPECT_EQ(SentWithId(kHeartbeat).size(), 4u);
    EXPECT_FALSE(projtest::SawLine("Not receive the response of heart beat"));
}

}  // namespace
}  // namespace conftest
