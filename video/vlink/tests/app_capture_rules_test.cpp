// The application capture's window rules over a fake desktop, a table of scenes the real one
// rarely shows: a presentation program sharing every window of its process, the shell's own
// window, listed and found exception windows (titled and untitled frame windows), dimming
// windows of the shell, a shared window above a covering one, and shared windows wider than the
// desktop captured at its width keeping the right edge.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "screen_session.h"
#include "vlink_test_support.h"
#include "vyra_screencap.h"
#include "vyra_video_vlink_app_capture.h"

namespace apprules {

// The last scene depends on this width: its 900 wide union, -100 to 800, is cut to 640 from the
// right, which leaves 160 to 800.
constexpr int kW = 640;
constexpr int kH = 480;

// Borrowed: the capturer opens and closes the session through the hooks, and the test only uses
// this pointer to put windows into it while the capturer lives.
VyraScrSession *g_session = nullptr;

VyraScrSession *OpenFake(void *)
{
    VyraScrSession *s = nullptr;
    EXPECT_EQ(VyraScrOpenFake(&s), VYRA_SCR_OK);
    // Every byte is 0x40, so no background pixel can be counted as hatch orange.
    std::vector<uint8_t> grey(static_cast<size_t>(kW) * kH * 4, 0x40);
    VyraScrFakeSetScreen(s, grey.data(), kW, kH, kW * 4);
    g_session = s;
    return s;
}
void CloseFake(void *, VyraScrSession *s)
{
    // Clearing the pointer keeps the next scene's null check from passing on a session that is
    // already closed.
    VyraScrClose(s);
    g_session = nullptr;
}

// Title and class must not be null, since strcpy reads them; a window without a title passes an
// empty string.
VyraScrWindow Win(uint32_t id, int x, int y, int w, int h, int pid, const char *title, const char *cls,
                  uint32_t owner = 0, int modal = 0)
{
    VyraScrWindow r{};
    r.id = id;
    r.x = x;
    r.y = y;
    r.width = w;
    r.height = h;
    r.viewable = 1;
    r.pid = pid;
    r.owner = owner;
    r.modal = modal;
    std::strcpy(r.title, title);
    std::strcpy(r.className, cls);
    return r;
}

struct Scene {
    const char *name;
    std::vector<VyraScrWindow> windows; // topmost first; id 100 is the shared window
    std::vector<uint32_t> listed;       // exceptHwnds
    // The rectangle before the picture size is rounded down, so the picture may be narrower: 300
    // wide here gives 288 columns.
    DesktopRect captureRect;
    // Overlapping rectangles would have their common pixels counted twice by HatchPixels, so an
    // L-shaped remainder is split in two.
    std::vector<DesktopRect> hatched;   // screen coordinates, disjoint
    std::vector<uint32_t> excepted;     // what the start's pass adds
};

// Orange pixels a correct frame has: the lines of the hatch inside the rectangles.
int HatchPixels(const std::vector<DesktopRect> &rects, const DesktopRect &capture, int width, int height)
{
    int n = 0;
    for (DesktopRect r : rects) {
        // The hatch grid starts at the picture's corner, so the rectangle moves there before
        // HatchLineAt is asked. In the first scene 300..400 by 100..200 becomes 200..300 by
        // 50..150, and the clip then ends it at column 288.
        r.Translate(-capture.left, -capture.top);
        r.IntersectWith(DesktopRect(0, 0, width, height));
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                n += HatchLineAt(x, y) ? 1 : 0;
            }
        }
    }
    return n;
}

class AppCaptureRules : public ::testing::TestWithParam<int> {
protected:
    // The hooks must be in place before Init, which opens the session through them.
    void SetUp() override { VlinkScreenSeamSetSessionOpener(OpenFake, CloseFake, nullptr); }
    void TearDown() override { VlinkScreenSeamSetSessionOpener(nullptr, nullptr, nullptr); }
};

const std::vector<Scene> &Scenes()
{
    // A scene's position is its test parameter, so the order decides which number a failure
    // reports.
    static const std::vector<Scene> scenes = {
        {"presentation program shares its process",
         {Win(7, 300, 100, 100, 100, 2, "Chat", "Chat"), Win(101, 200, 50, 200, 100, 5, "Slide Show", "screenClass"),
          Win(100, 100, 100, 300, 200, 5, "Deck", "PowerPnt")},
         {}, DesktopRect(100, 50, 400, 300), {DesktopRect(300, 100, 400, 200)}, {}},
        {"shell window and listed windows never cover",
         {Win(8, 150, 150, 50, 50, 2, "Program Manager", "Progman"), Win(9, 120, 120, 40, 40, 3, "Tool", "Tool"),
          Win(100, 100, 100, 300, 200, 5, "Editor", "Editor")},
         {9}, DesktopRect(100, 100, 400, 300), {}, {}},
        {"frame windows without a title and core windows are excepted at start",
         {Win(10, 110, 110, 50, 50, 2, "", "ApplicationFrameWindow"),
          Win(11, 200, 110, 50, 50, 2, "Weather", "ApplicationFrameWindow"),
          Win(12, 300, 110, 50, 50, 3, "", "Windows.UI.Core.CoreWindow"),
          Win(100, 100, 100, 300, 200, 5, "Editor", "Editor")},
         {}, DesktopRect(100, 100, 400, 300), {DesktopRect(200, 110, 250, 160)}, {10, 12}},
        {"modal dimming windows of the shell",
         {Win(13, 110, 110, 50, 50, 2, "", "shell_systemdim", 0, 1),
          Win(14, 200, 110, 50, 50, 2, "", "shell_systemdialog", 0, 0),
          Win(100, 100, 100, 300, 200, 5, "Editor", "Editor")},
         {}, DesktopRect(100, 100, 400, 300), {DesktopRect(200, 110, 250, 160)}, {}},
        {"a shared window above a covering one is not hatched",
         {Win(15, 150, 150, 100, 100, 5, "Find", "Editor", 100), Win(16, 200, 120, 150, 100, 2, "Other", "Other"),
          Win(100, 100, 100, 300, 200, 5, "Editor", "Editor")},
         {}, DesktopRect(100, 100, 400, 300),
         {DesktopRect(250, 120, 350, 220), DesktopRect(200, 120, 250, 150)}, {}},
        {"wider than the desktop keeps the right edge",
         {Win(17, 400, 150, 400, 100, 5, "Find", "Editor", 100), Win(100, -100, 100, 300, 200, 5, "Editor", "Editor")},
         {}, DesktopRect(160, 100, 800, 300), {}, {}},
    };
    return scenes;
}

TEST_P(AppCaptureRules, SceneTable)
{
    const Scene &scene = Scenes()[static_cast<size_t>(GetParam())];
    SCOPED_TRACE(scene.name);
    AppScreenCapture capture(40);
    std::vector<uint8_t> picture;
    uint32_t width = 0;
    uint32_t height = 0;
    AppScreenCapture *c = &capture;
    ASSERT_EQ(capture.Init([&, c](AppCaptureData *d) {
        width = d->width;
        height = d->height;
        // Copied before the buffer goes back to the capturer. The length comes from width and
        // height, not from the size field, which also covers the rows that pad the height to a
        // multiple of 16.
        picture.assign(d->data, d->data + static_cast<size_t>(d->width) * d->height * 3);
        c->ReleaseBuffer(d->data);
        return 0;
    }), 0);
    ASSERT_NE(g_session, nullptr);
    // The windows must be there before the start, because its pass over them finds the exception
    // windows.
    ASSERT_EQ(VyraScrFakeSetWindows(g_session, scene.windows.data(), static_cast<uint32_t>(scene.windows.size())),
              VYRA_SCR_OK);
    AppCaptureParam param{};
    param.captureHwnd = 100;
    param.exceptHwnds = scene.listed;
    param.uiFrameRate = 30;
    ASSERT_EQ(capture.StartCapture(param), 0);
    // With the thread stopped, the callback's unlocked variables belong to the test alone, and the
    // next picture is the one it asks for.
    ASSERT_EQ(capture.StopCapture(), 0);
    // The comparison is ordered: listed windows come first, then the found ones, topmost first, as
    // 10 before 12.
    std::vector<uint32_t> expectExcept = scene.listed;
    expectExcept.insert(expectExcept.end(), scene.excepted.begin(), scene.excepted.end());
    EXPECT_EQ(capture.ExceptWindows(), expectExcept);
    // The start raised the shared window; the scene's stacking again.
    ASSERT_EQ(VyraScrFakeSetWindows(g_session, scene.windows.data(), static_cast<uint32_t>(scene.windows.size())),
              VYRA_SCR_OK);
    ASSERT_EQ(capture.CaptureScreenFun(), 0);
    EXPECT_TRUE(capture.CaptureRect().Equals(scene.captureRect))
        << capture.CaptureRect().left << "," << capture.CaptureRect().top << " " << capture.CaptureRect().right << ","
        << capture.CaptureRect().bottom;
    // Width rounds down to a multiple of 16 and height to an even number: 300 by 250 gives 288 by
    // 250.
    EXPECT_EQ(width, static_cast<uint32_t>(std::min(scene.captureRect.width(), kW)) & ~15u);
    EXPECT_EQ(height, static_cast<uint32_t>(scene.captureRect.height()) & ~1u);
    int orange = 0;
    for (size_t i = 0; i + 2 < picture.size(); i += 3) {
        // Bytes are blue, green, red, so this is 0xFF8000.
        orange += picture[i] == 0 && picture[i + 1] == 128 && picture[i + 2] == 255 ? 1 : 0;
    }
    EXPECT_EQ(orange, HatchPixels(scene.hatched, scene.captureRect, static_cast<int>(width), static_cast<int>(height)));
}

// The end is exclusive and must equal the number of scenes: SceneTable indexes without a check,
// and a scene beyond it would not run.
INSTANTIATE_TEST_SUITE_P(Scenes, AppCaptureRules, ::testing::Range(0, 6));

TEST(AppCaptureRulesPlain, NoDesktopFailsInit)
{
    VlinkScreenSeamSetSessionOpener([](void *) -> VyraScrSession * { return nullptr; }, nullptr, nullptr);
    VlinkLogCapture log;
    {
        // The inner scope destroys the capturer while the failing opener is still set.
        AppScreenCapture capture(41);
        // The null callback is not the cause, as Init accepts one when a desktop is there; the
        // failure comes from the opener returning no session.
        EXPECT_EQ(capture.Init(nullptr), 1);
        EXPECT_TRUE(log.Has("m_desktopHwnd is nullptr"));
        EXPECT_TRUE(log.Has("InitResolution fail"));
    }
    // No fixture does this for a plain test, and the hook would otherwise stay set for the tests
    // that follow.
    VlinkScreenSeamSetSessionOpener(nullptr, nullptr, nullptr);
}

}  // namespace apprules
