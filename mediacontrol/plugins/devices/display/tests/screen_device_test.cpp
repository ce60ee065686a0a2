// The screen device of the screen plug-in against the stand-in video service: one display
// control with a parameter group of its own per screen, resource events, the window callback
// reaching the application from the engine's thread, and destroyed windows.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "display_test_env.h"
#include "screen_manager_interface.h"

namespace {

using devices_test::OutputCalls;
using display_test::Bytes;
using display_test::Vctl;

class ScreenDeviceTest : public display_test::ScreenEnv {
protected:
    IScreenManager *Manager() { return static_cast<IScreenManager *>(screen->Interfaces()); }
};

TEST_F(ScreenDeviceTest, EachScreenHasItsOwnGroupThatLivesWithItsControl)
{
    DisplayControl *one = Display(1);
    DisplayControl *two = Display(2);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(one->GetEngine(), 1u);
    EXPECT_EQ(two->GetEngine(), 2u);
    uint32_t a = one->RequestParamId();
    uint32_t b = two->RequestParamId();
    EXPECT_TRUE(one->IsParamIdValid(a));
    EXPECT_FALSE(one->IsParamIdValid(b));
    EXPECT_TRUE(two->IsParamIdValid(b));

    // Closing the first control leaves the second one's group whole (the sanitizer sees any
    // use of a freed group).
    screen->CloseControl(*one);
    EXPECT_EQ(Display(1), nullptr);
    EXPECT_TRUE(two->IsParamIdValid(b));
    DisplayViewParam view;
    view.display = true;
    EXPECT_EQ(two->SetParam(b, view), 0);
    EXPECT_EQ(two->GetParam(b)->priority, 0xFFFFFFFFu);
    EXPECT_EQ(two->SubmitDisplay(), 0);  // the view's source is unknown: an empty record
    EXPECT_EQ(devices_test::LastBody(VYRA_VIDEO_MSG_SET_VO_SRC), Bytes(4104, 0));
}

TEST_F(ScreenDeviceTest, OnlyTheResourceEventOfARestartedVideoServiceEmptiesTheGroups)
{
    DisplayControl *one = Display(1);
    DisplayControl *two = Display(2);
    uint32_t a = one->RequestParamId();
    uint32_t b = two->RequestParamId();
    auto *media = static_cast<Media *>(screen);
    for (IMedia::MediaBroadcastEvent event : {IMedia::MEDIA_BOOT_EVENT, IMedia::MEDIA_RESOURCE_UPDATE}) {
        media->OnResourceEvent(event);
        EXPECT_TRUE(one->IsParamIdValid(a));
        EXPECT_TRUE(two->IsParamIdValid(b));
    }
    media->OnResourceEvent(IMedia::MEDIA_RESOURCE_EVENT);
    EXPECT_FALSE(one->IsParamIdValid(a));
    EXPECT_FALSE(two->IsParamIdValid(b));
}

std::atomic<int> g_firstCalls{0};
std::atomic<int> g_secondCalls{0};
std::atomic<uint32_t> g_badKinds{0};

int FirstCallback(uint32_t kind, uint32_t, uint32_t)
{
    g_badKinds += kind != 1 ? 1 : 0;
    ++g_firstCalls;
    return 0;
}

int SecondCallback(uint32_t kind, uint32_t handle, uint32_t value)
{
    g_badKinds += kind != 1 || handle != 0x4400001 || value != 7 ? 1 : 0;
    ++g_secondCalls;
    return 0;
}

TEST_F(ScreenDeviceTest, TheWindowCallbackReachesTheApplicationFromTheEnginesThread)
{
    g_firstCalls = 0;
    g_secondCalls = 0;
    g_badKinds = 0;
    Manager()->SetVideoCallback(0x1050100, reinterpret_cast<void *>(&FirstCallback));
    // The engine got the record: kind 1 and the device's callback entry, for video port 1.
    std::vector<vctl_test::Request> sets = Vctl::RequestsOf(VYRA_VIDEO_MSG_SET_VIO_CALLBACK);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(devices_test::P1(sets[0]), 1u);
    ASSERT_EQ(sets[0].data.size(), 16u + 16u);
    EXPECT_EQ(devices_test::U32At(sets[0].data, 16), 1u);
    uintptr_t entry = 0;
    std::memcpy(&entry, &sets[0].data[16 + 8], sizeof entry);
    auto engineCall = reinterpret_cast<int (*)(uint32_t, uint32_t)>(entry);
    ASSERT_NE(engineCall, nullptr);

    // The engine calls on its own thread while the application replaces and clears the callback.
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    std::atomic<int> refused{0};
    std::thread engine([&] {
        while (!stop) {
            refused += engineCall(0x4400001, 7) == -1 ? 1 : 0;
            ++calls;
        }
    });
    ASSERT_TRUE(vyra::test::WaitFor([&] { return g_firstCalls > 0; }, 30000));
    Manager()->SetVideoCallback(0x1050100, reinterpret_cast<void *>(&SecondCallback));
    ASSERT_TRUE(vyra::test::WaitFor([&] { return g_secondCalls > 0; }, 30000));
    Manager()->SetVideoCallback(0x1050100, nullptr);
    int before = refused;
    ASSERT_TRUE(vyra::test::WaitFor([&] { return refused > before; }, 30000));
    // A device without a port still stores the callback.
    Manager()->SetVideoCallback(0x1050900, reinterpret_cast<void *>(&SecondCallback));
    int seen = g_secondCalls;
    ASSERT_TRUE(vyra::test::WaitFor([&] { return g_secondCalls > seen; }, 30000));
    stop = true;
    engine.join();
    EXPECT_EQ(g_badKinds, 0u);
    // Neither the null nor the unknown device reached the engine.
    EXPECT_EQ(Vctl::RequestsOf(VYRA_VIDEO_MSG_SET_VIO_CALLBACK).size(), 2u);
    EXPECT_TRUE(media_test::Log().HasLine(
        media_test::Line(MediaLogger::ERROR, "SetVideoCallback", "ScreenManager", "set callback error, device 0x1050900")));
    Manager()->SetVideoCallback(0x1050100, nullptr);
    EXPECT_EQ(engineCall(1, 2), -1);
}

TEST_F(ScreenDeviceTest, ADestroyedWindowIsToldToOutputEngineZero)
{
    Vctl::Reset();
    devices_test::ScriptOutputEngine();
    EXPECT_EQ(Manager()->NotifyWindowDestroyed(0x1234567800000042ull), 0);
    std::vector<vctl_test::Request> told = Vctl::RequestsOf(VYRA_VIDEO_MSG_VO_WINDOW_DESTROY);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(devices_test::P1(told[0]), 0x42u);
    EXPECT_EQ(devices_test::P2(told[0]), 0u);
    devices_test::Refuse(VYRA_VIDEO_MSG_VO_WINDOW_DESTROY);
    EXPECT_NE(Manager()->NotifyWindowDestroyed(0x43), 0);
}

} // namespace
