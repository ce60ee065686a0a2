// The external-capture plug-in opened by the real module manager against the stand-in video
// service task: its ports and controls, and the video callback the engine calls on a thread of
// its own while the server replaces it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "external_capture_interface.h"
#include "input_engine.h"
#include "media_device.h"
#include "media_log_capture.h"
#include "media_module.h"
#include "video_capture_interface.h"

namespace {

using devices_test::EngineCalls;
using devices_test::Fence;
using devices_test::Input;
using devices_test::P1;
using devices_test::SetInputs;
using devices_test::U32At;
using devices_test::Vctl;

// What the engine calls: the address the plug-in handed over in its callback record.
using EngineEntry = int (*)(uint32_t);

// Two server callbacks that count what they receive; a call with other first arguments than
// (0, 0) counts as wrong.
struct Received {
    // Atomic because in the threaded test the callbacks run on the engine thread while the test
    // body runs on another.
    std::atomic<uint64_t> calls{0};
    std::atomic<uint64_t> sum{0};
    std::atomic<uint64_t> wrong{0};
};
// These counters are never reset, so a test reads them first and checks the difference. Only wrong
// is compared with 0 directly, as no call in the whole run may raise it.
Received g_first;
Received g_second;
std::atomic<uint32_t> g_lastValue{0};

// A call with wrong leading arguments is still counted in calls and sum, so a mismatch shows up in
// wrong alone and does not upset the delivery totals.
void Note(Received &r, uint32_t a, uint32_t b, uint32_t value)
{
    if (a != 0 || b != 0) {
        r.wrong.fetch_add(1);
    }
    r.calls.fetch_add(1);
    r.sum.fetch_add(value);
    g_lastValue.store(value);
}
void FirstCallback(uint32_t a, uint32_t b, uint32_t value) { Note(g_first, a, b, value); }
void SecondCallback(uint32_t a, uint32_t b, uint32_t value) { Note(g_second, a, b, value); }

// SetVideoCallback takes a void pointer and casts it back to a three-argument function, so the
// signature here must stay the same as ExternalCaptureCallback.
void *AsPointer(void (*f)(uint32_t, uint32_t, uint32_t))
{
    return reinterpret_cast<void *>(f);
}

class ExternalCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        media_test::CaptureLog();
        devices_test::ScriptInputEngine();
    }
    void Load(std::vector<VyraVideoInPortInfo> inputs)
    {
        // The inputs have to be in place before RegisterModule, because registering the media runs
        // InitDevice.
        SetInputs(std::move(inputs));
        InitParameters params{"RedarOdeDivOra", "MCQ"};
        ASSERT_EQ(MediaStartInitializer(params), 0);
        manager_ = static_cast<ModuleManager *>(IMedia::GetMedia(kModuleManagerType));
        ASSERT_NE(manager_, nullptr);
        ASSERT_EQ(manager_->RegisterModule("libvyra_mediacontrol_device_external_capture.so"), 0);
        media_ = IMedia::GetMedia(kDeviceExternalCapture);
        ASSERT_NE(media_, nullptr);
        // Interfaces() makes its void pointer from an IExternalCaptureManager pointer. The class
        // has two bases, so the cast back must name that same type or the address could be off.
        device_ = static_cast<IExternalCaptureManager *>(media_->Interfaces());
        ASSERT_NE(device_, nullptr);
    }
    void TearDown() override { EXPECT_EQ(MediaStartUnInitializer(), 0); }
    static bool Logged(MediaLogger::Level level, const std::string &function, const std::string &text)
    {
        return media_test::Log().HasLine(media_test::Line(level, function, "ExternalCaptureManager", text));
    }
    // The engine entry of the last callback record the stand-in received, with its port.
    static EngineEntry LastEntry(uint32_t &port)
    {
        std::vector<vctl_test::Request> got = Vctl::RequestsOf(VYRA_VIDEO_MSG_SET_VIO_CALLBACK);
        EXPECT_FALSE(got.empty());
        // EXPECT_FALSE records a failure but carries on, so this return keeps got.back() from
        // running on an empty vector.
        if (got.empty()) {
            return nullptr;
        }
        const vctl_test::Bytes &data = got.back().data;
        EXPECT_EQ(data.size(), 16u + 16u);  // kind, padding, the callback's address
        // After 16 leading bytes the record holds the kind at 16, padding at 20 and an 8-byte
        // address at 24, which gives the 32 bytes expected above.
        EXPECT_EQ(U32At(data, 16), 0u);
        EXPECT_EQ(U32At(data, 20), 0u);
        port = P1(got.back());
        uintptr_t address = 0;
        // Copied bytewise, since the address sits in a plain byte buffer that promises no
        // alignment for a pointer-sized read.
        std::memcpy(&address, &data[24], sizeof address);
        return reinterpret_cast<EngineEntry>(address);
    }
    ModuleManager *manager_ = nullptr;
    Media *media_ = nullptr;
    IExternalCaptureManager *device_ = nullptr;
};

TEST_F(ExternalCaptureTest, ExternalInputsBecomePortsAndAnUnknownIdCapturesTheFirst)
{
    // The second argument is the port type. Only type 10 passes IsVideoTypeMatch, so the HDMI
    // input of type 3 gets no port.
    Load({Input(4, 10, 1, 1920, 1080, 30, "ext A"), Input(2, 3, 1, 1920, 1080, 30, "HDMI"),
          Input(6, 10, 1, 1280, 720, 30, "ext B")});
    EXPECT_EQ(media_->Name(), "device_external_capture");
    std::vector<uint32_t> ids;
    for (PortInfo *port : media_->DeviceInterface()->GetDevicePort()) {
        ids.push_back(port->GetDeviceId());
    }
    // An id is the device kind plus the video port shifted left by 8: port 4 gives 0x1190000 +
    // 0x400 = 0x1190400.
    EXPECT_EQ(ids, (std::vector<uint32_t>{0x1190400, 0x1190600}));

    struct Case {
        uint32_t deviceId;
        uint32_t port;
    };
    // 0x1190600 is a known id and opens port 6. 0x1190900 matches no port, so CreateControl falls
    // back to the first one, port 4.
    for (const Case &c : {Case{0x1190600, 6}, Case{0x1190900, 4}}) {
        SCOPED_TRACE(c.deviceId);
        MediaControl *control = media_->OpenControl(c.deviceId);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(static_cast<IVideoCapture *>(control->Interfaces())->GetCapturePort(), c.port);
        EXPECT_TRUE(Logged(MediaLogger::INFO, "CreateControl", "create videoPort " + std::to_string(c.port)));
        media_->CloseControl(*control);
    }
    // The order also proves that each control released its port before the next one was opened.
    EXPECT_EQ(EngineCalls(), (std::vector<std::string>{"open 6", "close 6", "open 4", "close 4"}));
    manager_->UnregisterModule(kDeviceExternalCapture);
    EXPECT_TRUE(media_test::Log().HasLine(media_test::Line(MediaLogger::INFO, "vyra_mediacontrol_module_unload",
                                                           "ExternalCaptureModule",
                                                           "DEVICE_EXTERANL_IN deregister success.")));
}

// The only input has type 3, so the port list is empty and the fallback to a first port has
// nothing to take.
TEST_F(ExternalCaptureTest, WithoutInputsNoControlIsMade)
{
    Load({Input(2, 3, 1, 1920, 1080, 30, "HDMI")});
    EXPECT_EQ(media_->OpenControl(0x1190400), nullptr);
    EXPECT_TRUE(Logged(MediaLogger::ERROR, "CreateControl", "no device."));
}

TEST_F(ExternalCaptureTest, TheCallbackIsSetClearedAndReplaced)
{
    Load({Input(4, 10, 1, 1920, 1080, 30, "ext A"), Input(6, 10, 1, 1280, 720, 30, "ext B")});
    device_->SetVideoCallback(0x1190600, AsPointer(FirstCallback));
    Fence();
    uint32_t port = 0;
    // The entry is the plug-in's own function, not FirstCallback. It loads the stored callback on
    // every call, so this one address is enough to observe the later clearing and replacing.
    EngineEntry entry = LastEntry(port);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(port, 6u);
    uint64_t before = g_first.calls.load();
    EXPECT_EQ(entry(77), 0);
    EXPECT_EQ(g_first.calls.load(), before + 1);
    EXPECT_EQ(g_lastValue.load(), 77u);
    EXPECT_EQ(g_first.wrong.load(), 0u);

    // Cleared: the engine's calls fail; the engine is not asked again.
    device_->SetVideoCallback(0x1190600, nullptr);
    EXPECT_TRUE(Logged(MediaLogger::ERROR, "SetVideoCallback", "callback is nullptr, device 0x1190600"));
    // With nothing stored the entry returns -1 before calling anything.
    EXPECT_EQ(entry(78), -1);
    // An unknown device still replaces the callback, which then serves the port registered earlier.
    device_->SetVideoCallback(0x1190900, AsPointer(SecondCallback));
    EXPECT_TRUE(Logged(MediaLogger::ERROR, "SetVideoCallback", "set callback error, device 0x1190900"));
    before = g_second.calls.load();
    EXPECT_EQ(entry(79), 0);
    EXPECT_EQ(g_second.calls.load(), before + 1);
    Fence();
    // Of the three calls so far only the first reached the engine: the null callback and the
    // unknown device both return after storing the pointer but before VyraVideoSetVioCallback.
    EXPECT_EQ(Vctl::RequestsOf(VYRA_VIDEO_MSG_SET_VIO_CALLBACK).size(), 1u);
    // The pointer is global to the library, so it is cleared rather than left set when the test
    // ends.
    device_->SetVideoCallback(0x1190600, nullptr);
}

TEST_F(ExternalCaptureTest, TheEngineThreadCallsWhileTheServerReplacesTheCallback)
{
    Load({Input(4, 10, 1, 1920, 1080, 30, "ext A")});
    device_->SetVideoCallback(0x1190400, AsPointer(FirstCallback));
    Fence();
    uint32_t port = 0;
    EngineEntry entry = LastEntry(port);
    ASSERT_NE(entry, nullptr);

    // Baselines for the counters that earlier tests may already have raised.
    const uint64_t firstBefore = g_first.calls.load(), secondBefore = g_second.calls.load();
    const uint64_t firstSum = g_first.sum.load(), secondSum = g_second.sum.load();
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> delivered{0}, refused{0}, sent{0}, odd{0};
    std::thread engine([&] {
        // Runs until stop is set and value has reached 2000, so at least the values 1 to 1999 are
        // sent even if the replacing loop finishes first.
        for (uint32_t value = 1; !stop.load() || value < 2000; ++value) {
            int result = entry(value);
            if (result == 0) {
                delivered.fetch_add(1);
                sent.fetch_add(value);
            } else if (result == -1) {
                refused.fetch_add(1);
            } else {
                odd.fetch_add(1);
            }
        }
    });
    // The rounds repeat in threes: second then first, first twice, first then null. The null stays
    // until the next round starts, which gives the engine thread a chance to be refused. Round 299
    // has remainder 2, so the loop ends with the callback cleared.
    for (int round = 0; round < 300; ++round) {
        device_->SetVideoCallback(0x1190400, AsPointer(round % 3 == 0 ? SecondCallback : FirstCallback));
        device_->SetVideoCallback(0x1190400, round % 3 == 2 ? nullptr : AsPointer(FirstCallback));
    }
    stop.store(true);
    // Joined before the totals are compared, so no call is still between its callback and its own
    // counter, and before TearDown shuts the media down.
    engine.join();
    device_->SetVideoCallback(0x1190400, nullptr);

    EXPECT_EQ(odd.load(), 0u);
    const uint64_t calls = (g_first.calls.load() - firstBefore) + (g_second.calls.load() - secondBefore);
    EXPECT_EQ(calls, delivered.load());  // every 0 was a delivery, every delivery a 0
    // Equal counts alone would not show a garbled value; equal sums tie the values received to the
    // values sent.
    EXPECT_EQ((g_first.sum.load() - firstSum) + (g_second.sum.load() - secondSum), sent.load());
    EXPECT_EQ(g_first.wrong.load() + g_second.wrong.load(), 0u);
    // Either outcome counts, since the scheduling decides how many calls meet a null callback.
    EXPECT_GT(delivered.load() + refused.load(), 0u);
}

} // namespace
