// The camera device manager over the camera layer's video4linux double: which cameras are
// reported on which ports with which announced format, case by case in rows, and the
// monitor thread's period through its wait seam.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "camera_internal.h"
#include "camera_manager.h"
#include "vyra_test_paths.h"
#include "vyra_test_v4l2_camera.h"

namespace {

using vyra::test::V4l2CameraDescription;
using vyra::test::V4l2CameraDouble;

// Guards g_events, because the callbacks that fill it run on the monitor thread in the threaded
// test while the test thread empties it.
std::mutex g_eventLock;
std::vector<std::string> g_events;

void Event(const std::string &e)
{
    std::lock_guard<std::mutex> g(g_eventLock);
    g_events.push_back(e);
}

// The callbacks write each call as one line of text that Plugged() and Pixels() must rebuild
// character for character. Camera 1 on port 10 gives "plug 10 3 Cam1 <link> in", and a call with
// isPlug false would end in "out".
int Plug(unsigned port, unsigned mode, const char *name, const char *link, bool isPlug)
{
    Event("plug " + std::to_string(port) + " " + std::to_string(mode) + " " + name + " " + link +
          (isPlug ? " in" : " out"));
    return 0;
}
int Out(unsigned port)
{
    Event("out " + std::to_string(port));
    return 0;
}
int Pixel(unsigned port, VideoVdmViInfo &info)
{
    Event("pixel " + std::to_string(port) + " " + std::to_string(info.width) + "x" + std::to_string(info.height) +
          "@" + std::to_string(info.fps) + " plug" + std::to_string(info.plug) + " " + info.portName + " " +
          info.uniqueName);
    return 0;
}

// Swapping with an empty vector hands over what has gathered and clears it in one locked step, so
// each call returns just the events since the last one.
std::vector<std::string> TakeEvents()
{
    std::lock_guard<std::mutex> g(g_eventLock);
    std::vector<std::string> e;
    e.swap(g_events);
    return e;
}

// The entries are matched by position, so their order has to follow the members of SysOps.
const vyra::camera::SysOps kDoubleOps{V4l2CameraDouble::Open,   V4l2CameraDouble::Close,  V4l2CameraDouble::Ioctl,
                                      V4l2CameraDouble::Mmap,   V4l2CameraDouble::Munmap, V4l2CameraDouble::Poll};

// A camera "Cam<n>" with by-id link "cam<n>" offering the given (fourcc, w, h, fps) types.
struct Offer {
    const char *fourcc;
    uint32_t w, h, fps;
};
// Offers with the same fourcc share one format and keep their order as its sizes. MJPG 1280x720 at
// 60 and again at 24 becomes one format with two size entries of one interval each.
V4l2CameraDescription Camera(int n, const std::vector<Offer> &offers)
{
    V4l2CameraDescription d;
    d.name = "Cam" + std::to_string(n);
    d.byId = "cam" + std::to_string(n);
    for (const Offer &o : offers) {
        V4l2CameraDescription::Format *f = nullptr;
        // Reads four characters without a length check, so an offer's fourcc must have at least
        // four.
        uint32_t fourcc = v4l2_fourcc(o.fourcc[0], o.fourcc[1], o.fourcc[2], o.fourcc[3]);
        for (auto &x : d.formats) {
            if (x.fourcc == fourcc) {
                f = &x;
            }
        }
        if (f == nullptr) {
            d.formats.push_back({fourcc, {}});
            // Taken after the push_back, which may move the elements. The pointer is looked up
            // afresh for each offer for the same reason.
            f = &d.formats.back();
        }
        V4l2CameraDescription::Size s;
        s.width = o.w;
        s.height = o.h;
        // The interval is a fraction of a second, so 30 frames per second is 1/30.
        s.intervals = {{1, o.fps}};
        f->sizes.push_back(s);
    }
    return d;
}

// Runs the manager in manual mode, so passes happen where a test calls MonitorPass() and the
// events of each pass can be compared exactly.
class CameraManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vyra::camera::SetFileCameraForTest("");
        VdmCameraSeamReset();
        VdmCameraSeamSetManual(true);
        V4l2CameraDouble::Get().Reset();
        vyra::camera::SetSysOpsForTest(&kDoubleOps);
        vyra::camera::SetRootsForTest(V4l2CameraDouble::Get().SysRoot(), V4l2CameraDouble::Get().DevRoot());
        // g_events outlives a single test, so anything left by an earlier one is dropped here.
        TakeEvents();
        manager = CameraDeviceManager::GetInstance();
    }
    void TearDown() override
    {
        // The manager is reset while the double is still in place, and the system calls and roots
        // are given back after that.
        VdmCameraSeamReset();
        VdmCameraSeamSetManual(false);
        vyra::camera::SetSysOpsForTest(nullptr);
        vyra::camera::SetRootsForTest("", "");
    }
    // A failed ASSERT here leaves only this helper; the calling test carries on.
    void Register()
    {
        VdmRegisterFunctionParam p{};
        p.viPortPlug = Plug;
        p.viPortOut = Out;
        p.viPixelInfo = Pixel;
        ASSERT_EQ(manager->RegisterVdmCallback(p), 0);
    }
    // Has to agree with the byId that Camera() sets: number 3 gives "/v4l/by-id/cam3" under the
    // double's device root.
    std::string Link(int n) { return V4l2CameraDouble::Get().DevRoot() + "/v4l/by-id/cam" + std::to_string(n); }
    std::string Plugged(int port, int n) { return "plug " + std::to_string(port) + " 3 Cam" + std::to_string(n) + " " + Link(n) + " in"; }
    std::string Pixels(int port, int n, const char *fmt)
    {
        return "pixel " + std::to_string(port) + " " + fmt + " plug1 Cam" + std::to_string(n) + " " + Link(n);
    }
    CameraDeviceManager *manager = nullptr;
};

TEST_F(CameraManagerTest, AnnouncedFormatTable)
{
    struct Row {
        const char *name;
        std::vector<Offer> offers;
        const char *announced;
    };
    // The rows pin which offer wins. 1280x720 at 25 beats 640x360 at 30 although it is listed
    // second and is slower, and 1920x1080@30 is expected where no offer qualifies.
    const std::vector<Row> rows = {
        {"MJPG 1080p30 and I420 720p30: the I420 walk decides", {{"MJPG", 1920, 1080, 30}, {"YU12", 1280, 720, 30}},
         "1280x720@30"},
        {"4K and 1280x960 only: the default", {{"MJPG", 3840, 2160, 30}, {"MJPG", 1280, 960, 30}}, "1920x1080@30"},
        {"720p at 60 and 24 only: the default", {{"MJPG", 1280, 720, 60}, {"MJPG", 1280, 720, 24}}, "1920x1080@30"},
        {"640x360 at 25 in MJPG", {{"MJPG", 640, 360, 25}}, "640x360@25"},
        {"YUYV is not counted", {{"YUYV", 1280, 720, 30}}, "1920x1080@30"},
        {"the widest qualifying entry first", {{"MJPG", 640, 360, 30}, {"MJPG", 1280, 720, 25}}, "1280x720@25"},
    };
    int n = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Each row starts from a fresh manager, so its camera lands on port 10 again whatever the
        // row before plugged in.
        VdmCameraSeamReset();
        manager = CameraDeviceManager::GetInstance();
        V4l2CameraDouble::Get().Reset();
        vyra::camera::SetRootsForTest(V4l2CameraDouble::Get().SysRoot(), V4l2CameraDouble::Get().DevRoot());
        V4l2CameraDouble::Get().AddCamera(0, Camera(n, r.offers));
        Register();
        manager->MonitorPass();
        std::vector<std::string> e = TakeEvents();
        // Stops before the indexing below if the pass gave anything other than one plug and one
        // format report.
        ASSERT_EQ(e.size(), 2u);
        EXPECT_EQ(e[0], Plugged(10, n));
        EXPECT_EQ(e[1], Pixels(10, n, r.announced));
        ++n;
    }
}

TEST_F(CameraManagerTest, NothingIsReportedBeforeTheCallbacksAre)
{
    V4l2CameraDouble::Get().AddCamera(0, Camera(1, {{"MJPG", 1280, 720, 30}}));
    manager->MonitorPass();
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_EQ(manager->DeviceMap().size(), 1u); // the map is built all the same
    Register();
    // The camera is already in the map by now, yet it must still be reported on the first pass
    // after registration.
    manager->MonitorPass();
    std::vector<std::string> e = TakeEvents();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0], Plugged(10, 1));
}

TEST_F(CameraManagerTest, PortsPlugsAndPullOuts)
{
    V4l2CameraDouble &d = V4l2CameraDouble::Get();
    const std::vector<Offer> hd = {{"MJPG", 1280, 720, 30}};
    Register();
    struct Step {
        const char *name;
        std::function<void()> change;
        std::vector<std::string> events;
    };
    // The steps build on each other, since ports and cameras carry over from one to the next.
    const std::vector<Step> steps = {
        {"first camera on 10", [&] { d.AddCamera(0, Camera(1, hd)); }, {Plugged(10, 1), Pixels(10, 1, "1280x720@30")}},
        {"second on 11", [&] { d.AddCamera(1, Camera(2, hd)); }, {Plugged(11, 2), Pixels(11, 2, "1280x720@30")}},
        {"first unplugged", [&] { d.RemoveCamera(0); }, {"out 10"}},
        {"a third takes 10 again", [&] { d.AddCamera(2, Camera(3, hd)); }, {Plugged(10, 3), Pixels(10, 3, "1280x720@30")}},
        {"a swap within a pass, count equal: nothing",
         [&] {
             // Two cameras before and two after, so the pass reports nothing, and port 10 stays
             // taken although its camera has been replaced.
             d.RemoveCamera(2);
             d.AddCamera(3, Camera(4, hd));
         },
         {}},
        {"a format change with a count change: same port, still plugged; the other goes out",
         [&] {
             // The count falls from two to one, so this pass does report: Cam2 keeps port 11 with
             // its new size, and port 10 is freed.
             d.RemoveCamera(3);
             d.RemoveCamera(1);
             d.AddCamera(1, Camera(2, {{"MJPG", 640, 360, 30}}));
         },
         {Pixels(11, 2, "640x360@30"), "out 10"}}, // in the order of the links
        {"nothing changed: nothing", [] {}, {}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        s.change();
        manager->MonitorPass();
        EXPECT_EQ(TakeEvents(), s.events);
    }
    EXPECT_TRUE(manager->PortInUse(11));
    EXPECT_FALSE(manager->PortInUse(10));
}

// Ports 10 to 15 hold six cameras, so the seventh, Cam6, gets no event until one of them is freed.
TEST_F(CameraManagerTest, ASeventhCameraWaitsForAFreePort)
{
    V4l2CameraDouble &d = V4l2CameraDouble::Get();
    for (int i = 0; i < 7; ++i) {
        d.AddCamera(i, Camera(i, {{"MJPG", 1280, 720, 30}}));
    }
    Register();
    manager->MonitorPass();
    std::vector<std::string> e = TakeEvents();
    ASSERT_EQ(e.size(), 12u); // six plugs with their formats
    // Each camera gives a plug followed by its format, so the plugs stand at the even indexes.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(e[2 * i], Plugged(10 + i, i));
    }
    // Cam2 held port 12. One pass both frees the port and gives it to Cam6: an "out", a plug and a
    // format make three events.
    d.RemoveCamera(2);
    manager->MonitorPass();
    e = TakeEvents();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0], "out 12");
    EXPECT_EQ(e[1], Plugged(12, 6));
}

std::atomic<int> g_waits{0};
std::atomic<uint32_t> g_waitMs{0};
// Stands in for the monitor's wait: it notes the period asked for but sleeps at most 2 ms. The
// result is the predicate's value, true once running is false and false when the time simply ran
// out.
bool CountingWait(std::condition_variable &wake, std::unique_lock<std::mutex> &lock, uint32_t ms, const bool &running)
{
    g_waits.fetch_add(1);
    g_waitMs.store(ms);
    // A pass a few milliseconds apart instead of a second, still woken by a stop.
    return wake.wait_for(lock, std::chrono::milliseconds(2), [&running] { return !running; });
}

TEST_F(CameraManagerTest, TheMonitorThreadPassesOncePerPeriodUntilStopped)
{
    // The switch to the real thread, the wait and the camera are all in place before registration,
    // so the thread's passes find them ready.
    VdmCameraSeamReset();
    VdmCameraSeamSetManual(false);
    VdmCameraSeamSetWait(CountingWait);
    g_waits = 0;
    V4l2CameraDouble::Get().AddCamera(0, Camera(1, {{"MJPG", 1280, 720, 30}}));
    ASSERT_EQ(VdmCameraSideRegister([] {
                  VdmRegisterFunctionParam p{};
                  p.viPortPlug = Plug;
                  p.viPortOut = Out;
                  p.viPixelInfo = Pixel;
                  return p;
              }()),
              0);
    // Ends as soon as five waits are counted; the 30 seconds only keep a thread that never passes
    // from hanging the test.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (g_waits.load() < 5 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // With the thread joined, the wait function can be taken away and the event list can no longer
    // grow while it is checked.
    VdmCameraManagerStop(); // joins the thread
    VdmCameraSeamSetWait(nullptr);
    EXPECT_GE(g_waits.load(), 5);
    // Compares the period the manager asked for, not the 2 ms actually slept.
    EXPECT_EQ(g_waitMs.load(), kCameraPassMs);
    std::vector<std::string> e = TakeEvents();
    ASSERT_GE(e.size(), 2u);
    EXPECT_EQ(e[0], Plugged(10, 1)); // once, however many passes ran
    EXPECT_EQ(e.size(), 2u);
}

} // namespace
