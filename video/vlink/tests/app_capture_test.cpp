// Application-window capture against a private Xvfb without a window manager, with real X
// windows of two processes: the scene table (shared window, owned dialog, title-less pop-up, a
// covering window of another process hatched exactly over its overlap, an exception window and a
// desktop-type window that cover nothing), the picture size, a restacking that removes the
// hatch, the pointer at position - hotspot without trails, a hidden pointer logged once, the
// desktop mode equal to the root image, and the node's parameter checks, frames and stop rule.
#include <gtest/gtest.h>

#include <X11/Xcursor/Xcursor.h>

#include <mutex>
#include <vector>

#include "screencap_test_server.h"
#include "screencap_test_util.h"
#include "screencap_test_windows.h"
#include "vlink_test_support.h"
#include "vyra_test_wait.h"
#include "vyra_video_adapt_common.h"
#include "vyra_video_vlink_app_capture.h"

using vyra::test::ForeignWindow;
using vyra::test::MakeTestWindow;
using vyra::test::Reference;
using vyra::test::ScrXServer;
using vyra::test::WaitFor;

namespace appcap {

constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kYellow = 0xFFFF00;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kMagenta = 0xFF00FF;
constexpr uint32_t kCyan = 0x00FFFF;
constexpr uint32_t kGround = 0x303030;
constexpr uint32_t kOrange = 0xFF8000;
constexpr uint32_t kWhite = 0xFFFFFF;

struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t size = 0;
    uint32_t format = 0;
    std::vector<uint8_t> bytes;
    uint32_t At(int x, int y) const
    {
        const uint8_t *p = bytes.data() + static_cast<size_t>(y) * width * 3 + static_cast<size_t>(x) * 3;
        return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
    }
};

// The capturer's pictures, copied and given back at once as the node does.
class Collector {
public:
    explicit Collector(AppScreenCapture *capture) : capture_(capture) {}
    int Take(AppCaptureData *d)
    {
        Picture p;
        p.width = d->width;
        p.height = d->height;
        p.size = d->size;
        p.format = d->format;
        p.bytes.assign(d->data, d->data + static_cast<size_t>(d->width) * d->height * 3);
        capture_->ReleaseBuffer(d->data);
        std::lock_guard<std::mutex> lock(mutex_);
        pictures_.push_back(std::move(p));
        return 0;
    }
    Picture Last()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return pictures_.empty() ? Picture{} : pictures_.back();
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return pictures_.size();
    }

private:
    AppScreenCapture *capture_;
    std::mutex mutex_;
    std::vector<Picture> pictures_;
};

class AppCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.Start(640, 480));
        server_.Paint([](int, int) { return kGround; });
        // The pointer away from every window, over a transparent cursor of the root's.
        SetCursor(server_.root(), 4, 4, 0, 0, 0x00000000);
        server_.MovePointer(635, 475);
    }
    // A cursor of one premultiplied colour on the window.
    void SetCursor(Window w, int width, int height, int xhot, int yhot, uint32_t argb)
    {
        XcursorImage *image = XcursorImageCreate(width, height);
        image->xhot = static_cast<XcursorDim>(xhot);
        image->yhot = static_cast<XcursorDim>(yhot);
        for (int i = 0; i < width * height; ++i) {
            image->pixels[i] = argb;
        }
        Cursor c = XcursorImageLoadCursor(server_.display(), image);
        XcursorImageDestroy(image);
        XDefineCursor(server_.display(), w, c);
        XSync(server_.display(), False);
    }
    // Started (the thread's first frames and the exception pass run) and stopped again, so that
    // the test makes each frame itself.
    std::unique_ptr<AppScreenCapture> Prepared(const AppCaptureParam &param, Collector **collector)
    {
        auto capture = std::make_unique<AppScreenCapture>(77);
        auto *c = new Collector(capture.get());
        collectors_.emplace_back(c);
        *collector = c;
        EXPECT_EQ(capture->Init([c](AppCaptureData *d) { return c->Take(d); }), 0);
        EXPECT_EQ(capture->StartCapture(param), 0);
        EXPECT_TRUE(WaitFor([&] { return c->Count() >= 1; }, 10000));
        EXPECT_EQ(capture->StopCapture(), 0);
        return capture;
    }
    Picture Frame(AppScreenCapture &capture, Collector &c)
    {
        const size_t before = c.Count();
        EXPECT_EQ(capture.CaptureScreenFun(), 0);
        EXPECT_EQ(c.Count(), before + 1);
        return c.Last();
    }

    ScrXServer server_;
    std::vector<std::unique_ptr<Collector>> collectors_;
};

// Every pixel of the rectangle (picture coordinates) is `rgb`.
::testing::AssertionResult Solid(const Picture &p, int l, int t, int r, int b, uint32_t rgb)
{
    for (int y = t; y < b; ++y) {
        for (int x = l; x < r; ++x) {
            if (p.At(x, y) != rgb) {
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << std::hex << p.At(x, y)
                                                     << " not " << rgb;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

int CountColour(const Picture &p, uint32_t rgb)
{
    int n = 0;
    for (uint32_t y = 0; y < p.height; ++y) {
        for (uint32_t x = 0; x < p.width; ++x) {
            n += p.At(static_cast<int>(x), static_cast<int>(y)) == rgb ? 1 : 0;
        }
    }
    return n;
}

TEST_F(AppCapture, SceneTableHatchesExactlyTheOtherProcessesOverlap)
{
    Display *d = server_.display();
    // Made bottom to top; the other process's window last, so it is the topmost.
    const Window a = MakeTestWindow(d, {40, 40, 300, 200, kBlue, "Editor", "Editor"});
    const Window dialog = MakeTestWindow(d, {60, 200, 100, 80, kGreen, "Find", "Editor", a});
    const Window popup = MakeTestWindow(d, {300, 60, 90, 50, kYellow, nullptr, nullptr, None, true}); // title-less
    const Window except = MakeTestWindow(d, {80, 60, 50, 40, kMagenta, nullptr, "Tip"}); // listed exception
    const Window desk =
        MakeTestWindow(d, {250, 180, 40, 30, kCyan, "desk", "Desk", None, false, "_NET_WM_WINDOW_TYPE_DESKTOP"});
    ForeignWindow red;
    ASSERT_TRUE(red.Start(server_.Name(), {200, 90, 80, 60, kRed, "Other", "Viewer"}));

    AppCaptureParam param{};
    param.captureHwnd = static_cast<uint32_t>(a);
    param.exceptHwnds = {static_cast<uint32_t>(except)};
    param.uiFrameRate = 30;
    Collector *c = nullptr;
    VlinkLogCapture log;
    auto capture = Prepared(param, &c);
    EXPECT_EQ(capture->ImageFileName(), "editor");
    // The start brought A to the top; the others come over it again, the other process's topmost.
    Window order[] = {red.window(), desk, except, popup, dialog, a};
    XRestackWindows(d, order, 6);
    XSync(d, False);
    Picture p = Frame(*capture, *c);
    // The union of A, the dialog and the pop-up: (40, 40) - (390, 280), 350 x 240.
    EXPECT_EQ(capture->CaptureRect().left, 40);
    EXPECT_EQ(capture->CaptureRect().top, 40);
    EXPECT_EQ(capture->CaptureRect().right, 390);
    EXPECT_EQ(capture->CaptureRect().bottom, 280);
    EXPECT_EQ(p.width, 350u & ~15u);
    EXPECT_EQ(p.height, 240u & ~1u);
    EXPECT_EQ(p.format, uint32_t{VLINK_FORMAT_BGR24});
    EXPECT_EQ(p.size, ((240u + 15u) & ~15u) * p.width * 3u);

    // Picture = screen - (40, 40). The red window's overlap with A, hatched on its own grid.
    for (int y = 50; y < 110; ++y) {
        for (int x = 160; x < 240; ++x) {
            const uint32_t want = HatchLineAt(x, y) ? kOrange : kWhite;
            ASSERT_EQ(p.At(x, y), want) << x << "," << y;
        }
    }
    EXPECT_EQ(CountColour(p, kRed), 0);
    int orange = CountColour(p, kOrange);
    EXPECT_EQ(orange, 80 * 60 / 8);
    EXPECT_TRUE(Solid(p, 0, 0, 20, 200, kBlue));               // A, left of the exception window and the dialog
    EXPECT_TRUE(Solid(p, 40, 20, 90, 60, kMagenta));           // the exception window: shown, no hatch
    EXPECT_TRUE(Solid(p, 210, 140, 250, 170, kCyan));          // desktop-type window: shown, no hatch
    EXPECT_TRUE(Solid(p, 20, 200, 120, 240, kGreen));          // the dialog, below A's bottom too
    EXPECT_TRUE(Solid(p, 260, 20, 336, 70, kYellow));          // the pop-up, right of A
    EXPECT_TRUE(Solid(p, 300, 70, 336, 240, 0));               // outside every listed window: never drawn
    EXPECT_EQ(log.Count("DrawIconEx failed"), 1u);             // a hidden pointer, said once

    // The other window below A: nothing hatched from the next frame on.
    XLowerWindow(d, red.window());
    XSync(d, False);
    p = Frame(*capture, *c);
    EXPECT_EQ(CountColour(p, kOrange), 0);
    EXPECT_TRUE(Solid(p, 160, 50, 240, 110, kBlue));
    EXPECT_EQ(log.Count("DrawIconEx failed"), 1u);
}

TEST_F(AppCapture, PointerAtPositionMinusHotspotAndNoTrail)
{
    Display *d = server_.display();
    const Window a = MakeTestWindow(d, {40, 40, 320, 200, kBlue, "Editor", "Editor"});
    SetCursor(a, 8, 8, 2, 3, 0xFFFFFFFF);
    server_.MovePointer(100, 150);
    AppCaptureParam param{};
    param.captureHwnd = static_cast<uint32_t>(a);
    param.uiFrameRate = 30;
    Collector *c = nullptr;
    VlinkLogCapture log;
    auto capture = Prepared(param, &c);
    Picture p = Frame(*capture, *c);
    // (100, 150) - hotspot (2, 3) - capture origin (40, 40).
    EXPECT_TRUE(Solid(p, 58, 107, 66, 115, kWhite));
    EXPECT_EQ(p.At(57, 107), kBlue);
    EXPECT_EQ(p.At(66, 114), kBlue);
    EXPECT_EQ(p.At(58, 106), kBlue);
    EXPECT_EQ(CountColour(p, kWhite), 64);

    server_.MovePointer(200, 100);
    p = Frame(*capture, *c);
    EXPECT_TRUE(Solid(p, 158, 57, 166, 65, kWhite));
    EXPECT_TRUE(Solid(p, 58, 107, 66, 115, kBlue));
    EXPECT_EQ(CountColour(p, kWhite), 64);
    EXPECT_EQ(log.Count("DrawIconEx failed"), 0u);

    // Hidden: no pointer, said once over frames; shown again it is drawn again.
    SetCursor(a, 8, 8, 2, 3, 0x00000000);
    for (int i = 0; i < 3; ++i) {
        p = Frame(*capture, *c);
        EXPECT_EQ(CountColour(p, kWhite), 0);
    }
    EXPECT_EQ(log.Count("DrawIconEx failed last error"), 1u);
    SetCursor(a, 8, 8, 2, 3, 0xFFFFFFFF);
    p = Frame(*capture, *c);
    EXPECT_EQ(CountColour(p, kWhite), 64);
}

TEST_F(AppCapture, DesktopModeEqualsTheRootImage)
{
    Display *d = server_.display();
    server_.PaintPattern();
    MakeTestWindow(d, {100, 100, 200, 120, kRed, "Other", "Viewer"});
    AppCaptureParam param{};
    param.captureHwnd = static_cast<uint32_t>(server_.root());
    param.uiFrameRate = 30;
    Collector *c = nullptr;
    VlinkLogCapture log;
    auto capture = Prepared(param, &c);
    EXPECT_TRUE(log.Has("Capture desktop"));
    const Picture p = Frame(*capture, *c);
    ASSERT_EQ(p.width, 640u);
    ASSERT_EQ(p.height, 480u);
    const std::vector<uint32_t> want = Reference(d, 0, 0, 640, 480);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            ASSERT_EQ(p.At(x, y), want[static_cast<size_t>(y) * 640 + x]) << x << "," << y;
        }
    }
}

TEST_F(AppCapture, WiderThanTheDesktopKeepsTheRightEdgeAndRefusals)
{
    DesktopRect r(-100, 10, 700, 500);
    LimitLessThanDesktopRect(r, DesktopRect(0, 0, 640, 480));
    EXPECT_EQ(r.left, 60);
    EXPECT_EQ(r.right, 700);
    EXPECT_EQ(r.top, 10);
    EXPECT_EQ(r.bottom, 490);
    // A rectangle with a negative corner joins only an empty union.
    std::vector<ShareWndInfo> list = {{1, DesktopRect(10, 10, 100, 100)}, {2, DesktopRect(-20, 0, 50, 50)},
                                      {3, DesktopRect(90, 90, 200, 150)}};
    DesktopRect out;
    CalcCombineRect(out, list, DesktopRect(0, 0, 640, 480));
    EXPECT_TRUE(out.Equals(DesktopRect(10, 10, 200, 150)));

    VyraScrWindow w{};
    w.pid = 42;
    std::strcpy(w.className, "PPTFrameClass");
    EXPECT_TRUE(IsShareWndFullScreen(w, "powerpnt", 42));
    EXPECT_TRUE(IsShareWndFullScreen(w, "microsoft powerpoint", 42));
    EXPECT_FALSE(IsShareWndFullScreen(w, "powerpnt", 43));
    EXPECT_FALSE(IsShareWndFullScreen(w, "editor", 42));
    // A window of an unknown process is no window of the shared one's.
    w.pid = 0;
    EXPECT_FALSE(IsShareWindowMenu(w, 0));

    auto capture = std::make_unique<AppScreenCapture>(78);
    ASSERT_EQ(capture->Init(nullptr), 0);
    AppCaptureParam param{};
    param.captureHwnd = 0;
    param.uiFrameRate = 30;
    VlinkLogCapture log;
    EXPECT_EQ(capture->StartCapture(param), 1);
    EXPECT_TRUE(log.Has("SetCaptureHwnd fail!"));
    param.captureHwnd = static_cast<uint32_t>(server_.root());
    param.uiFrameRate = 0;
    EXPECT_EQ(capture->StartCapture(param), 1);
    EXPECT_TRUE(log.Has("Invalid frame rate. uiFrameRate[0]"));
}

TEST_F(AppCapture, NodeChecksSendsI420AndStopsUnlessFeedingTwo)
{
    Display *d = server_.display();
    const Window a = MakeTestWindow(d, {40, 40, 320, 200, kBlue, "Editor", "Editor"});
    auto node = std::make_shared<AppScreenCaptureNode>(61);
    EXPECT_EQ(node->GetNodeName(), "SCREEN_61");
    EXPECT_EQ(node->GetNodeType(), MPP_DEV_APP_CAPTURE);
    VlinkLogCapture log;
    AppCaptureParam param{};
    param.uiFrameRate = 30;
    param.imgNo = 61;
    EXPECT_EQ(node->SetParam(param), 1);
    EXPECT_TRUE(log.Has("captureHwnd is nullptr."));
    param.captureHwnd = static_cast<uint32_t>(a);
    param.uiFrameRate = 0;
    EXPECT_EQ(node->SetParam(param), 1);
    EXPECT_TRUE(log.Has("uiFrameRate is not legal."));
    param.uiFrameRate = 30;
    ASSERT_EQ(node->SetParam(param), 0);
    EXPECT_TRUE(log.Has("AppScreenCaptureNode::SetParam success, fps[30]"));

    auto sink = std::make_shared<VlinkHoldingSink>(9101);
    auto second = std::make_shared<VlinkHoldingSink>(9102);
    ASSERT_EQ(node->ConnectToNode(sink), 0);
    ASSERT_EQ(node->StartProcess(), 0);
    EXPECT_TRUE(log.Has("AppScreenCaptureNode::StartProcess success"));
    ASSERT_TRUE(WaitFor([&] { return sink->Held() >= 2; }, 10000));
    OsvGraphicBuffer *frame = sink->Newest();
    ASSERT_NE(frame, nullptr);
    OsvGraphicBufferInfo info{};
    frame->GetImageInfo(info);
    EXPECT_EQ(info.width, 320u);
    EXPECT_EQ(info.height, 200u);
    EXPECT_EQ(info.format, uint32_t{VLINK_FORMAT_I420});
    EXPECT_EQ(frame->GetSrcImgNo(), 61u);
    // Blue in I420: luma about 41 (limited range).
    EXPECT_NEAR(frame->GetData()[100 * info.stride[0] + 100], 41, 4);

    ASSERT_EQ(node->ConnectToNode(second), 0);
    EXPECT_EQ(node->StopProcess(), 0);
    EXPECT_TRUE(log.Has("m_nodeId[61] is attach to another node"));
    EXPECT_TRUE(node->IsOpen());
    ASSERT_EQ(node->DisconnectFromNode(second, true), 0);
    EXPECT_EQ(node->StopProcess(), 0);
    EXPECT_TRUE(log.Has("AppScreenCaptureNode::close success"));
    EXPECT_FALSE(node->IsOpen());
    // Frames sent before the stop may still be queued for the sink in the pool; none comes after.
    sink->DealTaskHandler(true);
    const int received = sink->Received();
    server_.MovePointer(100, 100);  // a change the capture would pick up
    sink->DealTaskHandler(true);
    EXPECT_EQ(sink->Received(), received);
    EXPECT_EQ(node->StopProcess(), 0);
    EXPECT_TRUE(log.Has("m_nodeId[61] already closed"));
    sink->ReleaseAll();
    ASSERT_EQ(node->DisconnectFromNode(sink, true), 0);
}

}  // namespace appcap
