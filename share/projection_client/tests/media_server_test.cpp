// This computer's screens as the real media-control server lists them: the server runs on the bus
// of this program with the plug-ins of the test's own library list (the test-only module in place
// of the screen-input device plug-in), reached through the real media-control client, and the
// list reaches the SDK's screen records.
#include <dlfcn.h>
#include <libgen.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>
#include <filesystem>
#include <string>
#include <vector>

#include "media_module.h"
#include "media_server.h"
#include "projection_client_capture.h"
#include "projection_client_internal.h"
#include "projection_client_monitor.h"
#include "projtest_share_media.h"
#include "vyra_mediacontrol_client.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_msg.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace {

// SetUp joins the bus and TearDown leaves it by this same name.
constexpr char kBusName[] = "sysctrl";
constexpr int kWaitMs = 30000;

// Both pointers are null until RealServer::SetUp has found them in the loaded module; the tests
// call them directly.
ProjtestShareMediaSetScreensFn g_setScreens = nullptr;
ProjtestShareMediaTakeCallsFn g_takeCalls = nullptr;

// The client wants an event callback when it is initialised; these tests look at no events, so
// this one just answers 0.
int IgnoreEvent(uint32_t, const char *)
{
    return 0;
}

// Starts the server once for all tests of the program, then connects the client to it. The order
// matters: the library list must be on disk and the bus joined before the server starts, and the
// module can be looked up only once the server has loaded it. TearDown goes the other way, from
// the server to the bus.
class RealServer : public ::testing::Environment {
public:
    void SetUp() override
    {
        const std::string cfg = dir_.path() + "/cfg";
        std::filesystem::create_directories(cfg + "/mediacontrol/library");
        std::ofstream(cfg + "/mediacontrol/library/library.xml") << "<r><lib>projtest_share_media</lib></r>";
        ASSERT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
        ASSERT_EQ(OsMsgInit(kBusName), 0u);
        ASSERT_EQ(MediaSrvMsgInit(), 0);
        ASSERT_EQ(MediaInitialize("./"), 0);
        // The module the server loaded, from its plug-in folder (the media library's own).
        Dl_info where{};
        ASSERT_NE(dladdr(reinterpret_cast<const void *>(&MediaStartInitializer), &where), 0);
        // A writable copy with its terminating null, because dirname may change the text it is
        // given.
        std::vector<char> path(where.dli_fname, where.dli_fname + std::strlen(where.dli_fname) + 1);
        const std::string module = std::string(dirname(path.data())) + "/projtest_share_media.so";
        // With RTLD_NOLOAD nothing new is loaded: the handle is that of the server's own instance,
        // or null if the server did not load the module.
        void *handle = dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(handle, nullptr) << "the server did not load " << module;
        g_setScreens = reinterpret_cast<ProjtestShareMediaSetScreensFn>(dlsym(handle, "ProjtestShareMediaSetScreens"));
        g_takeCalls = reinterpret_cast<ProjtestShareMediaTakeCallsFn>(dlsym(handle, "ProjtestShareMediaTakeCalls"));
        ASSERT_NE(g_setScreens, nullptr);
        ASSERT_NE(g_takeCalls, nullptr);
        // Tries again for up to 30 seconds until the client returns 2, the value taken here as
        // success; the start-up test below expects the same 0x2 in its log line.
        ASSERT_TRUE(vyra::test::WaitFor([] { return VyraMediaInitialize(IgnoreEvent) == 2; }, kWaitMs));
    }
    void TearDown() override
    {
        (void)MediaUninitialize();
        (void)MediaStartUnInitializer();
        (void)MediaSrvMsgDestory();
        (void)OsMsgDestroy(kBusName);
    }

private:
    vyra::test::TempDir dir_;
};
// Registers the environment during static initialisation, before the tests run. Google Test takes
// ownership of the object and deletes it, so nothing here may.
const ::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new RealServer);

// Builds one screen's description. posX is half the width, 960 for a screen of 1920, so a test can
// tell a position that was really read from a width or a zero.
std::string Entry(uint32_t deviceId, uint32_t w, uint32_t h, uint32_t screenId)
{
    return "{\"deviceId\":" + std::to_string(deviceId) + ",\"linkState\":1,\"posX\":" + std::to_string(w / 2) +
           ",\"posY\":0,\"resolution\":{\"width\":" + std::to_string(w) + ",\"height\":" + std::to_string(h) +
           "},\"fps\":60,\"screenId\":" + std::to_string(screenId) + "}";
}

// Takes n up to 4, the number of rows in sizes. Device ids count up from 0x1170001, so three
// screens end at 0x1170003; the first has screenId 0 and the others 1. For n of 0 the result is a
// valid document with an empty array.
std::string List(size_t n)
{
    const uint32_t sizes[4][2] = {{1920u, 1080u}, {1280u, 720u}, {1600u, 900u}, {800u, 600u}};
    std::string text = "{\"deviceNum\":" + std::to_string(n) + ",\"deviceInfo\":[";
    for (size_t i = 0; i < n; ++i) {
        text += (i ? "," : "") + Entry(0x1170001u + uint32_t(i), sizes[i][0], sizes[i][1], i == 0 ? 0u : 1u);
    }
    return text + "]}";
}

// Taking the record also empties it, which is why tests call this and drop the result just before
// the step they want to observe.
std::string TakeCalls()
{
    char text[4096];
    (void)g_takeCalls(text, sizeof(text));
    return text;
}

TEST(RealServerScreens, TheServiceListsTheScreensTheSdkReceives)
{
    // Covers no screen, a single one, exactly the three records the capture structure reports, and
    // one more than that.
    for (size_t n : {0u, 1u, 3u, 4u}) {
        SCOPED_TRACE(n);
        g_setScreens(List(n).c_str());
        (void)TakeCalls();
        ScreenInfoManager &screens = ScreenInfoManager::GetInstance();
        // Cleared before the refresh so that screens from the previous round cannot be counted in
        // this one.
        screens.ClearForTest();
        screens.Refresh();
        // The request carries 0x1170000, the listed ids with their low digits at zero, and not the
        // id of any single screen such as 0x1170001.
        EXPECT_NE(TakeCalls().find("device info 0x1170000"), std::string::npos) << "asked by the device's id";
        EXPECT_EQ(screens.GetScreenList().size(), n) << "a list of none is no list: nothing is kept";
        CorvalinkScreenCaptureInfo info;
        // Fills the structure with a pattern, so a field the call leaves unwritten shows up as a
        // wrong value instead of passing as zero. This matters most for n of 0, where count itself
        // has to be written.
        std::memset(&info, 0xEE, sizeof(info));
        ASSERT_EQ(ProjectionClientCapGetScreenInfo(&info), 0u);
        EXPECT_EQ(info.count, n < 3 ? n : 3u) << "at most three records";
        const uint32_t sizes[3][2] = {{1920u, 1080u}, {1280u, 720u}, {1600u, 900u}};
        for (uint32_t i = 0; i < info.count; ++i) {
            EXPECT_EQ(info.screens[i].width, int32_t(sizes[i][0]));
            EXPECT_EQ(info.screens[i].height, int32_t(sizes[i][1]));
            // The expected positions are 960, 640 and 800, each half of its screen's width as
            // Entry wrote it.
            EXPECT_EQ(info.screens[i].x, int32_t(sizes[i][0] / 2));
            EXPECT_EQ(info.screens[i].linkState, 1);
        }
        CorvalinkScreenCaptureEntry one{};
        // The id 0x1170003 belongs to the third entry, which exists only in lists of three or
        // more; its width is the 1600 of the third size.
        if (n >= 3) {
            ASSERT_EQ(ProjectionClientGetScreenInfoById(0x1170003u, &one), 0u);
            EXPECT_EQ(one.width, 1600);
        }
        EXPECT_EQ(ProjectionClientGetScreenInfoById(0x1179999u, &one), 1u) << "an unknown device";
    }
    // The manager is a singleton, so the last list would otherwise still be there for the tests
    // that follow.
    ScreenInfoManager::GetInstance().ClearForTest();
}

// This computer's encoder limit, from the video encoder the service lists: the largest picture
// at the frame rate its macroblock rate allows there.
TEST(RealServerEncoder, TheLocalCapabilityIsTheSoftwareEncodersLargestPicture)
{
    ASSERT_EQ(ProjectionClientCfgInit(), 0u);
    (void)TakeCalls();
    ProjectionClientUpdateLocalVideoCaps(1u);
    // Shows that the limit was asked of the server in this call; the record was emptied just
    // before it.
    EXPECT_NE(TakeCalls().find("encoder capability"), std::string::npos);
    const ProjectionLocalVideoCaps local = ProjectionClientGetLocalVideoCaps();
    EXPECT_EQ(local.valid, 1u);
    // In macroblocks of 16 by 16 pixels this picture is 160 by 90, or 14,400; at the 30 frames
    // expected below that makes 432,000 macroblocks a second.
    EXPECT_EQ(local.width, 2560u);
    EXPECT_EQ(local.height, 1440u);
    EXPECT_EQ(local.frameRate, 30u);
    ProjectionClientFreeCfg();
}

// Guards g_lines, because the log tap runs on whichever thread writes the log line while the test
// clears or counts them.
std::mutex g_linesLock;
std::vector<std::string> g_lines;

// Log tap that keeps the text only. A null text is stored as an empty line, since a std::string
// must not be built from null.
void KeepLine(uint32_t, const char *, uint32_t, const char *text)
{
    std::lock_guard<std::mutex> guard(g_linesLock);
    g_lines.push_back(text != nullptr ? text : "");
}

// Matches part anywhere in a line, and a line counts once even if it holds part twice.
size_t CountLines(const std::string &part)
{
    std::lock_guard<std::mutex> guard(g_linesLock);
    return static_cast<size_t>(std::count_if(g_lines.begin(), g_lines.end(),
                                             [&](const std::string &l) { return l.find(part) != std::string::npos; }));
}

// The media service's start-up against the real server: answered on the first try, so nothing is
// waited; the listed screen is read for its display stream, and the BYOM block exists.
TEST(RealServerStartUp, TheServiceAnswersTheFirstTry)
{
    g_setScreens(List(1).c_str());
    ScreenInfoManager::GetInstance().ClearForTest();
    (void)TakeCalls();
    {
        // Emptied before the tap is set, so the counts below cover this start-up alone.
        std::lock_guard<std::mutex> guard(g_linesLock);
        g_lines.clear();
    }
    ProjectionClientLogSeamSetTap(KeepLine);
    EXPECT_EQ(ProjectionClientInitMediaService(), 0u);
    // The tap is removed before the counting, so lines logged later do not change the result.
    ProjectionClientLogSeamSetTap(nullptr);
    EXPECT_EQ(CountLines("VyraMediaInitialize succeed ret:0x2."), 1u);
    EXPECT_EQ(CountLines("VyraMediaInitialize failed:"), 0u) << "nothing waited";
    EXPECT_EQ(CountLines("create stream from devId 0x1170001"), 1u) << "the listed screen's display stream";
    EXPECT_NE(TakeCalls().find("device info 0x1170000"), std::string::npos);
    EXPECT_NE(ProjectionClientGetByomBasicBlock(), nullptr);
    ProjectionClientUninitMediaService();
    // The block exists only between the start and the stop of the media service.
    EXPECT_EQ(ProjectionClientGetByomBasicBlock(), nullptr);
    ScreenInfoManager::GetInstance().ClearForTest();
}

}  // namespace
