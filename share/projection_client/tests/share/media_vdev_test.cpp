// The BYOM virtual devices against the real media-control server: the module lists the virtual
// camera output, the microphones and the speakers the test names and records every device
// command; the events of a meeting application's use reach the event object.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "media_real_server.h"
#include "projection_client_capture_stream.h"
#include "projection_client_device.h"
#include "projection_client_internal.h"
#include "share_media_seams.h"

namespace {

// The ids share their upper bits with the type ids the lookup tests pass: 0x11a0001 lies under
// camera type 0x11a0000, and 0x10e0005 under microphone type 0x10e0000.
constexpr uint32_t kCamera = 0x11a0001u;
constexpr uint32_t kShareMic = 0x10e0005u;
constexpr uint32_t kSpeaker = 0x10f0003u;

// CountOpenFailure takes no argument, so its count has to live at file scope; SetUp zeroes it so
// that tests do not see one another's failures.
std::atomic<int> g_openFailures{0};

void CountOpenFailure()
{
    ++g_openFailures;
}

// Formats an id as the module writes it in its command lines, so expected and recorded text
// compare directly: 0x10f0003 gives "0x10f0003". The longest result, "0x" and eight digits, fits
// the buffer with its terminator.
std::string Hex(uint32_t v)
{
    char t[16];
    std::snprintf(t, sizeof(t), "%#x", v);
    return t;
}

// The manager is a singleton and outlives a test, so status, stored size and callback would leak
// from one test into the next; the fixture resets them on both sides of a test.
class VirtualDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        projtest::realmedia::Script(nullptr, 0, 2222u);
        projtest::realmedia::RecordMicEnables(true);
        ProjectionVDevResetForTest();
        g_openFailures = 0;
        ProjectionVDevManager::GetInstance().event.SetOpenFailCallback(CountOpenFailure);
        (void)projtest::realmedia::TakeCalls();
    }
    void TearDown() override
    {
        ProjectionVDevManager::GetInstance().event.SetOpenFailCallback(nullptr);
        ProjectionVDevResetForTest();
        projtest::realmedia::Script(nullptr, 0, 2222u);
    }
    static void ListDevices()
    {
        // JSON has no hexadecimal numbers, so the id goes in as decimal: 0x11a0001 is written
        // 18481153.
        projtest::realmedia::SetVirtualCameras("{\"deviceNum\":1,\"deviceInfo\":[{\"deviceId\":" +
                                               std::to_string(kCamera) + "}]}");
        // Another device stands first in both audio lists. A command that carries kShareMic or
        // kSpeaker therefore shows that the device was picked by its name and not by its position.
        projtest::realmedia::SetMicrophones({{0x10e0001u, "Corvalink"}, {kShareMic, "VyraByom"}});
        projtest::realmedia::SetSpeakers({{0x10f0001u, "Speakers"}, {kSpeaker, "VyraByom"}});
    }
    // Takes the recorded commands and splits them into lines. Taking empties the record, so a
    // second call returns what came after the first; with nothing recorded the result is an empty
    // vector.
    static std::vector<std::string> Calls()
    {
        std::vector<std::string> lines;
        const std::string text = projtest::realmedia::TakeCalls();
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find('\n', start);
            // For a last line without a newline, end is npos; the count stays larger than the rest
            // and substr cuts it to the text's end. "a\nb" gives "a" from 0 to 1, then "b" from 2,
            // and start becomes 3, which ends the loop.
            lines.push_back(text.substr(start, end - start));
            start = end == std::string::npos ? text.size() : end + 1;
        }
        return lines;
    }
};

TEST_F(VirtualDevices, EnableAllAndDisableAllSwitchEachDeviceInOrder)
{
    ListDevices();
    ProjectionVDevEnableAll();
    // The comparison covers order as well as content: camera, speaker, microphone.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"vcamera enable " + Hex(kCamera) + " 1",
                                                 "speaker enable " + Hex(kSpeaker) + " 1",
                                                 "mic enable " + Hex(kShareMic) + " 1"}));
    EXPECT_EQ(ProjectionVDevCameraStatus(), 1u);
    ProjectionVDevEnableAll();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"speaker enable " + Hex(kSpeaker) + " 1",
                                                 "mic enable " + Hex(kShareMic) + " 1"}))
        << "an enabled camera is left alone; the audio devices keep no status of their own";

    ProjectionClientDisableVirtualDevices();
    // When switching off, an audio device is deactivated before it is disabled.
    EXPECT_EQ(Calls(), (std::vector<std::string>{
                           "vcamera enable " + Hex(kCamera) + " 0", "speaker activate " + Hex(kSpeaker) + " 0",
                           "speaker enable " + Hex(kSpeaker) + " 0", "mic activate " + Hex(kShareMic) + " 0",
                           "mic enable " + Hex(kShareMic) + " 0"}));
    EXPECT_EQ(ProjectionVDevCameraStatus(), 0u);

    // A camera showing a picture stays on.
    ProjectionVDevSetCameraState(3u);
    // Leaving the camera on still counts as success: the result is 0, while the status stays 3 and
    // no command goes out.
    EXPECT_EQ(ProjectionVDevDisableCamera(), 0u);
    EXPECT_EQ(ProjectionVDevCameraStatus(), 3u);
    EXPECT_EQ(Calls(), std::vector<std::string>{});
}

TEST_F(VirtualDevices, TheStartUpSwitchesEverythingOff)
{
    ListDevices();
    ProjectionVDevInitDevices();
    // The camera is switched on and then off, although its status after the reset is already 0;
    // the audio devices get just their off commands.
    EXPECT_EQ(Calls(), (std::vector<std::string>{
                           "vcamera enable " + Hex(kCamera) + " 1", "vcamera enable " + Hex(kCamera) + " 0",
                           "speaker activate " + Hex(kSpeaker) + " 0", "speaker enable " + Hex(kSpeaker) + " 0",
                           "mic activate " + Hex(kShareMic) + " 0", "mic enable " + Hex(kShareMic) + " 0"}));
    EXPECT_EQ(ProjectionVDevCameraStatus(), 0u);
}

TEST_F(VirtualDevices, CameraOpensAreClampedAndCompareWithTheStoredSize)
{
    ListDevices();
    // The rows build on one another, because the stored size and rate carry over from row to row;
    // reordering them changes the expected results. The last row, for instance, expects the
    // 1600x900 left by the row before it.
    const struct {
        int32_t w, h, fps;
        int32_t storedW, storedH;
        bool asks;
    } rows[] = {
        {3840, 2160, 30, 1920, 1080, true},  // above either maximum
        {1920, 1080, 30, 1920, 1080, false}, // the stored (clamped) size: nothing to do
        {3840, 2160, 30, 1920, 1080, true},  // compares with the stored size, so it opens again
        {1280, 600, 30, 1280, 720, true},    // below either minimum
        {1000, 2000, 30, 1280, 720, true},   // below one minimum wins over above the other
        {1600, 900, 25, 1600, 900, true},    // inside: unchanged
        {1600, 900, 25, 1600, 900, false},
        {1600, 900, 30, 1600, 900, true},    // another frame rate
        {0, 720, 30, 1600, 900, false},      // invalid: nothing changes
    };
    int failures = 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h) + "@" + std::to_string(r.fps));
        // Puts the status back to enabled but leaves the stored size alone, so a 2 afterwards
        // comes from this row's request.
        ProjectionVDevSetCameraState(1u);
        ProjectionVDevRunEventSlot(VDEV_EVENT_CAMERA_OPENED, r.w, r.h, r.fps);
        const ProjectionVDevEventView v = ProjectionVDevEventViewForTest();
        EXPECT_TRUE(v.cameraOpen);
        EXPECT_EQ(v.width, r.storedW);
        EXPECT_EQ(v.height, r.storedH);
        // The device request fails here (no control connection): each request runs the
        // open-failure callback once.
        failures += r.asks ? 1 : 0;
        EXPECT_EQ(g_openFailures.load(), failures);
        // The status moves to 2 as soon as the request is made, even though the request fails
        // here.
        EXPECT_EQ(ProjectionVDevCameraStatus(), r.asks ? 2u : 1u);
    }
}

TEST_F(VirtualDevices, CameraCloseReturnsAPictureToEnabledAndForgetsTheSize)
{
    const struct {
        uint32_t before;
        uint32_t after;
    } rows[] = {{2u, 2u}, {3u, 1u}, {4u, 1u}, {1u, 1u}, {0u, 0u}};
    for (const auto &r : rows) {
        ProjectionVDevRunEventSlot(VDEV_EVENT_CAMERA_OPENED, 1920, 1080, 30);
        // Set after the open event, since that event may itself move the status to 2 and would
        // overwrite the row's starting value.
        ProjectionVDevSetCameraState(r.before);
        ProjectionVDevRunEventSlot(VDEV_EVENT_CAMERA_CLOSED, 0, 0, 0);
        EXPECT_EQ(ProjectionVDevCameraStatus(), r.after) << r.before;
        const ProjectionVDevEventView v = ProjectionVDevEventViewForTest();
        EXPECT_FALSE(v.cameraOpen);
        EXPECT_EQ(v.width, 0);
        EXPECT_EQ(v.fps, 0);
    }
}

TEST_F(VirtualDevices, UpdateReplaysEachRequestedKindByItsOpenFlag)
{
    ProjectionVDevRunEventSlot(VDEV_EVENT_MICROPHONE_OPENED, 0, 0, 0);
    ProjectionVDevRunEventSlot(VDEV_EVENT_CAMERA_OPENED, 1920, 1080, 30);
    std::vector<uint32_t> slots;
    // The seam takes a plain function, so the lambda cannot capture; it reaches the local vector
    // through this static pointer, which is set again on every run.
    static std::vector<uint32_t> *seen = nullptr;
    seen = &slots;
    ProjectionClientSeamWatchVDevEvents([](uint32_t slot, int32_t, int32_t, int32_t) { seen->push_back(slot); });
    // The camera event above has already asked once and failed, so the replay is measured against
    // this count and not against zero.
    const int before = g_openFailures.load();
    ProjectionClientVDevUpdate(1u, 1u, 1u);
    // Removed before slots goes out of scope; a later event would otherwise write through a
    // dangling pointer.
    ProjectionClientSeamWatchVDevEvents(nullptr);
    EXPECT_TRUE(slots.empty()) << "a replay is the manager's own, not an event of the media side";
    EXPECT_EQ(g_openFailures.load(), before + 1) << "the open camera asked again";
    const ProjectionVDevEventView v = ProjectionVDevEventViewForTest();
    EXPECT_TRUE(v.cameraOpen);
    EXPECT_TRUE(v.microphoneOpen);
    EXPECT_FALSE(v.speakerOpen);
    EXPECT_EQ(ProjectionVDevCameraStatus(), 2u);
}

TEST_F(VirtualDevices, LookupByNamePresetAgainstContainment)
{
    projtest::realmedia::SetMicrophones(
        {{0x10e0001u, "Corvalink Pro"}, {0x10e0002u, "MyVyraByomX"}, {0x10e0003u, "VyraByom"}, {0x10e0004u, "Corvalink"}});
    const struct {
        const char *name;
        int32_t id;
    } rows[] = {{"VyraByom", 0x10e0003}, {"Corvalink", 0x10e0004}, {"Vyra", 0x10e0002},
                {"Pro", 0x10e0001},      {"", 0x10e0001},          {"Nothing", -1}};
    for (const auto &r : rows) {
        EXPECT_EQ(ProjectionClientGetDevicesInfo(0x10e0000u, r.name), r.id) << r.name;
    }
    EXPECT_EQ(ProjectionClientGetDevicesInfo(0x1990000u, ""), -1) << "a type the service cannot list";
    projtest::realmedia::SetVirtualCameras("{not json");
    EXPECT_EQ(GetSupportVideoVirtualDevice(0x11a0000u), -1) << "an unreadable list";
    projtest::realmedia::SetVirtualCameras("{\"deviceNum\":0,\"deviceInfo\":[]}");
    EXPECT_EQ(GetSupportVideoVirtualDevice(0x11a0000u), -1);
    ListDevices();
    // The same call that just gave -1 now finds the camera, so the list is read afresh and a
    // failed lookup is not remembered.
    EXPECT_EQ(GetSupportVideoVirtualDevice(0x11a0000u), int32_t(kCamera));
}

TEST_F(VirtualDevices, AudioShareActivationAndUltrasoundScan)
{
    ListDevices();
    EXPECT_EQ(ProjectionClientActiveByomAudioShare(1u), 0u);
    EXPECT_EQ(ProjectionClientActiveByomAudioShare(1u), 0u) << "already active: nothing asked";
    EXPECT_EQ(ProjectionClientActiveByomAudioShare(0u), 0u);
    // Three calls leave two commands, because the repeated activation sends nothing.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"mic activate " + Hex(kShareMic) + " 1",
                                                 "mic activate " + Hex(kShareMic) + " 0"}));
    projtest::realmedia::Script("mic activate", 1, 0u);
    // Starts the refusal case from a fresh manager, so that an earlier activation cannot turn the
    // call into one that asks nothing.
    ProjectionVDevResetForTest();
    EXPECT_EQ(ProjectionClientActiveByomAudioShare(1u), 1u) << "a refused activation";
    projtest::realmedia::Script(nullptr, 0, 2222u);

    EXPECT_EQ(SwitchUltrasoundScan(1u), 1u) << "no ultrasound microphone";
    // Replaces the whole microphone list, so the scan's commands must name 0x10e0009.
    projtest::realmedia::SetMicrophones({{0x10e0009u, "VyraUltra"}});
    (void)Calls();
    EXPECT_EQ(SwitchUltrasoundScan(1u), 0u);
    EXPECT_EQ(SwitchUltrasoundScan(0u), 0u);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"mic activate 0x10e0009 1", "mic activate 0x10e0009 0"}));
}

// The start-up's switching off runs beside the control task's updates and the media side's
// events: every step takes the manager's mutex, so the event object stays whole.
TEST_F(VirtualDevices, TheStartUpThreadRacesUpdatesAndEvents)
{
    ListDevices();
    std::atomic<bool> done{false};
    std::thread init([&] {
        for (int i = 0; i < 5; ++i) {
            ProjectionVDevInitDevices();
        }
        done = true;
    });
    int rounds = 0;
    // At least 20 rounds run even if the other thread finishes first, and they go on while it is
    // still working. Even rounds open the camera and odd rounds close it.
    while (!done.load() || rounds < 20) {
        ProjectionVDevRunEventSlot(rounds % 2 == 0 ? VDEV_EVENT_CAMERA_OPENED : VDEV_EVENT_CAMERA_CLOSED, 1920, 1080,
                                   30);
        ProjectionClientVDevUpdate(1u, 1u, 1u);
        ++rounds;
    }
    // Joined before the view is read, so the state checked below is final.
    init.join();
    const ProjectionVDevEventView v = ProjectionVDevEventViewForTest();
    // The number of rounds varies, so the last event may be an open or a close. The check accepts
    // both whole states, open with a width or closed with width 0, and fails on a mixture.
    EXPECT_EQ(v.cameraOpen, v.width != 0) << "open flag and size change together";
}

}  // namespace
