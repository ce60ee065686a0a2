// System events through the real device-management client's dispatcher to listeners on the
// server task, and the device-management calls gated on the set-up event.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "log_capture.h"
#include "media_config.h"
#include "media_system_event.h"
#include "media_system_event_internal.h"
#include "service_env.h"
#include "vyra_om_devm_client.h"

namespace {

class EventRecorder : public SystemEventListener {
public:
    ~EventRecorder() override { MediaUnsubscribeSystemEvent(*this); }
    void OnSystemEvent(uint32_t eventId, void *data) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        seen_.emplace_back(eventId, data != nullptr ? *static_cast<uint32_t *>(data) : 0xFFFFFFFFu);
        threads_.push_back(std::this_thread::get_id());
    }
    std::vector<std::pair<uint32_t, uint32_t>> Seen()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return seen_;
    }
    std::vector<std::thread::id> Threads()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return threads_;
    }

private:
    std::mutex lock_;
    std::vector<std::pair<uint32_t, uint32_t>> seen_;
    std::vector<std::thread::id> threads_;
};

// The device-management client's own dispatch of a callback to every registered function.
void Event(uint32_t type, uint32_t datum)
{
    NotifyCallBackProcess(type, 0, 0, &datum);
}

class SystemEventTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        svc::Start();
        MediaSystemEventResetForTest();
        capture::Clear();
        // The O&M application's state is not available here: 1 and the log line.
        EXPECT_EQ(MediaSystemEventInit("RedarOdeDivOra", 0, 301), 1);
        EXPECT_EQ(capture::Count("SystemEventListener", "MediaGetOmApkInitState fail ret:1 state:0"), 1u);
    }
    void SetUp() override
    {
        svc::Start();
        capture::Clear();
    }
};

TEST_F(SystemEventTest, WrappersWaitForTheSetUpEvent)
{
    MediaSystemEventResetForTest();
    tagVyraOmDevmPwrState state{};
    char name[64] = {};
    EXPECT_EQ(MediaDevmLowPwrWakeup(), 1);
    EXPECT_EQ(MediaDevmLowPwrAddKeyEvent(), 1);
    EXPECT_EQ(MediaDevmLowPwrGetCurState(&state), 1);
    EXPECT_EQ(MediaDevmLowPwrGetWakeLockPkgName(name), 1);
    EXPECT_EQ(MediaDevmLcdSetMonitorParam(1, 2), 1);
    EXPECT_EQ(capture::Count("SystemEventListener", "MediaDevmGetIsSetUp is not true!"), 5u);

    Event(31, 0);
    EXPECT_EQ(capture::Count("SystemEventListener", "MediaDevmSetIsSetUp setup:1."), 1u);
    capture::Clear();
    EXPECT_EQ(MediaDevmLowPwrWakeup(), 0);
    EXPECT_EQ(MediaDevmLowPwrAddKeyEvent(), 0);
    EXPECT_EQ(MediaDevmLowPwrGetCurState(&state), 0);
    EXPECT_EQ(MediaDevmLowPwrGetWakeLockPkgName(name), 0);
    EXPECT_EQ(MediaDevmLcdSetMonitorParam(1, 2), 0);
    EXPECT_EQ(capture::Count("SystemEventListener", "MediaDevmGetIsSetUp is not true!"), 0u);
    // Once set up, a later init reports the client's own result.
    EXPECT_EQ(MediaSystemEventInit("RedarOdeDivOra", 0, 301), 0);
}

TEST_F(SystemEventTest, SubscribersGetTheirEventsOnceOnTheServerTask)
{
    EventRecorder twice;
    EventRecorder other;
    MediaSubscribeSystemEvent(7, twice);
    MediaSubscribeSystemEvent(7, twice);
    MediaSubscribeSystemEvent(8, other);
    Event(7, 70);
    Event(8, 80);
    Event(9, 90); // nobody subscribed
    EXPECT_EQ(twice.Seen(), (std::vector<std::pair<uint32_t, uint32_t>>{{7, 70}}));
    EXPECT_EQ(other.Seen(), (std::vector<std::pair<uint32_t, uint32_t>>{{8, 80}}));
    for (std::thread::id id : twice.Threads()) {
        EXPECT_EQ(id, svc::ServerThread());
    }
}

TEST_F(SystemEventTest, DestroyedListenerReceivesNothing)
{
    EventRecorder stays;
    MediaSubscribeSystemEvent(7, stays);
    MediaSubscribeSystemEvent(8, stays);
    {
        EventRecorder goes;
        MediaSubscribeSystemEvent(7, goes);
        MediaSubscribeSystemEvent(8, goes);
    }
    Event(7, 1);
    Event(8, 2);
    EXPECT_EQ(stays.Seen(), (std::vector<std::pair<uint32_t, uint32_t>>{{7, 1}, {8, 2}}));
    MediaUnsubscribeSystemEvent(stays);
    Event(7, 3);
    EXPECT_EQ(stays.Seen().size(), 2u);
}

TEST_F(SystemEventTest, SettingEventsAreOnlyDeliveredWithoutDeviceManagement)
{
    EventRecorder recorder;
    MediaSubscribeSystemEvent(30, recorder);
    MediaSubscribeSystemEvent(133, recorder);
    const std::string before = MediaConfigGetValue("DEVM.USB.MASTER_SLAVE_MODE");
    Event(30, 1);
    Event(30, 2);
    Event(133, 1);
    EXPECT_EQ(recorder.Seen(), (std::vector<std::pair<uint32_t, uint32_t>>{{30, 1}, {30, 2}, {133, 1}}));
    EXPECT_EQ(MediaConfigGetValue("DEVM.USB.MASTER_SLAVE_MODE"), before);
    EXPECT_EQ(capture::Lines().size(), 0u); // no channel switch, no setting written
}

} // namespace
