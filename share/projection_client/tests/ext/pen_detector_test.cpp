// The annotation pen detector on the private X server of the reverse-control tests: cursors
// shown on the bare root window (a round red pen, two shapes, a highlighter bar) classified
// through the reverse control's check, the notices a slide show's touches bring (captured from
// the detector's sender), the checks dropped within 300 ms of a touch's end through the clock
// seam, the presentation check's answer for the windows that fill the screen, the view read from
// a presentation's accessibility tree (the real bus launcher and registry of a private session
// with an accessible application of the test), and the suite's year from a package database
// written by the test.
#include <gtest/gtest.h>  // before the X headers, whose macros it would trip over

#include <json/json.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <fstream>

#include <atomic>
#include <cstring>
#include <memory>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "a11y_test_session.h"
#include "projection_env.h"
#include "reverse_ctrl.h"
#include "reverse_ctrl_event.h"
#include "vyra_desktop.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"
#include "x11_test_server.h"

namespace pendetectortest {
namespace {

using vyra::test::WaitFor;

std::mutex g_lock;
std::vector<Json::Value> g_notices;
std::atomic<uint64_t> g_now{100000u};
std::atomic<uint32_t> g_settles{0u};
std::atomic<uint32_t> g_appType{99u};
std::atomic<uint32_t> g_appCalls{0u};

uint32_t CaptureNotice(const char *text, uint32_t length)
{
    EXPECT_EQ(std::strlen(text), length);
    Json::Value v;
    Json::CharReaderBuilder b;
    std::string err;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    EXPECT_TRUE(r->parse(text, text + length, &v, &err)) << text;
    EXPECT_NE(std::string(text, length).find('\n'), std::string::npos) << "styled text";
    std::lock_guard<std::mutex> guard(g_lock);
    g_notices.push_back(v);
    return 0u;
}

std::vector<Json::Value> Notices()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_notices;
}

void ClearNotices()
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_notices.clear();
}

uint64_t TestClock()
{
    return g_now.load();
}

void NoSleep(uint32_t ms)
{
    if (ms == 200u) {
        g_settles.fetch_add(1u);
    }
}

void PresentationState(uint32_t appType, uint32_t reserved)
{
    EXPECT_EQ(reserved, 0u);
    g_appType.store(appType);
    g_appCalls.fetch_add(1u);
}

// The programs installed, as the package database and a folder of application entries list
// them: an Office of that year among others (none for 0).
void SetOffice(int32_t year)
{
    static const vyra::test::TempDir dir("pen_software");
    const std::string status = dir / "status";
    std::ofstream f(status, std::ios::trunc);
    f << "Package: vcredist\nStatus: install ok installed\nVersion: 14.0.24215.1\n"
         "Description: Microsoft Visual C++ 2015 Redistributable\n\n";
    if (year > 0) {
        f << "Package: msoffice\nStatus: install ok installed\nVersion: 1:16.0.4266.1001-1\n"
             "Description: Microsoft Office Professional Plus " << year << "\n and its long description\n";
    }
    f.close();
    const std::vector<std::string> dirs = {dir / "applications"};
    ReverseCtrlPenSeamSetSoftwareSources(status.c_str(), &dirs);
}

// Pixels of a cursor: inside(x, y) gives its colour, else transparent.
template <typename F>
std::vector<uint32_t> Draw(int w, int h, F inside)
{
    std::vector<uint32_t> px(static_cast<size_t>(w) * h, 0u);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            px[static_cast<size_t>(y) * w + x] = inside(x, y);
        }
    }
    return px;
}

constexpr uint32_t kRed = 0xFFFF0000u;

std::vector<uint32_t> Disc()
{
    return Draw(16, 16, [](int x, int y) { return std::hypot(x - 7.5, y - 7.5) <= 7.8 ? kRed : 0u; });
}

std::vector<uint32_t> TwoShapes()
{
    return Draw(30, 10, [](int x, int) { return x < 8 || x >= 20 ? kRed : 0u; });
}

std::vector<uint32_t> Bar()
{
    return Draw(40, 8, [](int, int) { return 0xFFFFFF00u; });
}

// A cursor on the root window with the pointer over the bare root.
class RootCursor {
public:
    RootCursor(int w, int h, const std::vector<uint32_t> &px)
    {
        Display *d = tw_.display();
        XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, 3000, 900);
        cursor_ = vyra::test::DefineRootCursor(d, w, h, px);
        auto img = std::make_unique<VyraDeskCursorImage>();
        EXPECT_TRUE(WaitFor([&] { return VyraDeskGetCursorImage(img.get()) == VYRA_DESK_OK && img->width == w; }));
    }
    ~RootCursor()
    {
        Display *d = tw_.display();
        XUndefineCursor(d, DefaultRootWindow(d));
        XFreeCursor(d, cursor_);
        XSync(d, False);
    }

private:
    vyra::test::TestWindows tw_;
    Cursor cursor_ = 0;
};

class PenDetector : public projtest::EngineTest {
protected:
    void SetUp() override
    {
        ReverseCtrlPenSeamSetNoticeSender(CaptureNotice);
        ReverseCtrlPenSeamSetClock(TestClock);
        ReverseCtrlPenSeamSetSleep(NoSleep);
        SetOffice(0);
        projtest::EngineTest::SetUp();
        ClearNotices();
    }
    void TearDown() override
    {
        (void)ProjectionClientReverseCtrlStop();
        projtest::EngineTest::TearDown();
        ReverseCtrlPenSeamSetSoftwareSources(nullptr, nullptr);
        ReverseCtrlPenSeamSetNoticeSender(nullptr);
        ReverseCtrlPenSeamSetClock(nullptr);
        ReverseCtrlPenSeamSetSleep(nullptr);
    }
};

uint32_t TouchSend(uint32_t action, uint32_t x, uint32_t y)
{
    uint8_t b[REVERSE_CTRL_EVENT_LEN] = {0};
    const auto put = [&b](uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            b[at + i] = uint8_t(v >> (8 * i));
        }
    };
    put(REVERSE_CTRL_OFF_KIND, REVERSE_CTRL_KIND_TOUCH);
    put(REVERSE_CTRL_OFF_ACTION, action);
    put(REVERSE_CTRL_OFF_TOUCH_X, x);
    put(REVERSE_CTRL_OFF_TOUCH_Y, y);
    put(REVERSE_CTRL_OFF_POINTS, 1u);
    return ProjectionClientReverseCtrlNotify(b, sizeof b);
}

TEST_F(PenDetector, TheCursorsOutlineTellsThePenType)
{
    const struct {
        const char *what;
        int w, h;
        std::vector<uint32_t> px;
        int32_t type;
    } rows[] = {
        {"round red pen", 16, 16, Disc(), 0},
        {"two shapes", 30, 10, TwoShapes(), 3},
        {"highlighter bar", 40, 8, Bar(), 1},
        {"nothing drawn", 8, 8, std::vector<uint32_t>(64, 0u), 3},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        RootCursor cursor(r.w, r.h, r.px);
        const uint32_t settles = g_settles.load();
        EXPECT_EQ(ProjectionClientCheckPenType(), r.type);
        EXPECT_EQ(g_settles.load(), settles + 1u) << "the picture settles 200 ms";
    }
}

TEST_F(PenDetector, ASlideShowsTouchesBringTheNotices)
{
    SetOffice(2016);
    ReverseCtrlOfficeCheck();
    ReverseCtrlPenSetPresentation(0, true);
    ProjectionClientReverseCtrlStart();
    g_now.fetch_add(300u);  // the detector counts its creation as the last touch's end
    {
        RootCursor pen(16, 16, Disc());
        ASSERT_EQ(TouchSend(REVERSE_CTRL_ACTION_DOWN, 2900, 800), 0u);
        ASSERT_TRUE(WaitFor([] { return Notices().size() >= 3u; }));
        const std::vector<Json::Value> n = Notices();
        ASSERT_EQ(n.size(), 3u);
        EXPECT_EQ(n[0]["msgId"].asInt(), 2);
        EXPECT_EQ(n[0]["isSupportAnnot"].asInt(), 1);
        EXPECT_EQ(n[1]["msgId"].asInt(), 1) << "a cursor not seen before";
        EXPECT_EQ(n[1].size(), 1u);
        EXPECT_EQ(n[2]["msgId"].asInt(), 0);
        EXPECT_EQ(n[2]["color"].asUInt(), (250u << 24) | 255u) << "red, as the device's ink";
        EXPECT_EQ(n[2]["width"].asUInt(), 6u);
        EXPECT_EQ(n[2]["pptFull"].asInt(), 1);
        for (const char *k : {"left", "top", "right", "bottom"}) {
            EXPECT_EQ(n[2][k].asInt(), 0) << k;
        }
        EXPECT_EQ(n[2].size(), 8u);
    }
    // The touch ends: a new touch within 300 ms checks nothing; from 300 ms on it does.
    ASSERT_EQ(TouchSend(REVERSE_CTRL_ACTION_UP, 2900, 800), 0u);
    ClearNotices();
    RootCursor two(30, 10, TwoShapes());
    g_now.fetch_add(299u);
    ASSERT_EQ(TouchSend(REVERSE_CTRL_ACTION_DOWN, 2900, 800), 0u);
    ASSERT_EQ(TouchSend(REVERSE_CTRL_ACTION_UP, 2900, 800), 0u);
    g_now.fetch_add(299u);
    ASSERT_EQ(TouchSend(REVERSE_CTRL_ACTION_DOWN, 2900, 800), 0u);
    ProjectionClientReverseCtrlStop();
    EXPECT_TRUE(Notices().empty()) << "the capability is told once; checks dropped";
    g_now.fetch_add(300u);
    ProjectionClientReverseCtrlStart();
    ASSERT_EQ(TouchSend(REVERSE_CTRL_ACTION_DOWN, 2900, 800), 0u);
    ASSERT_TRUE(WaitFor([] { return Notices().size() >= 2u; }));
    const std::vector<Json::Value> n = Notices();
    ASSERT_EQ(n.size(), 2u) << "another cursor, then no pen";
    EXPECT_EQ(n[0]["msgId"].asInt(), 1);
    EXPECT_EQ(n[1]["msgId"].asInt(), 1);
}

TEST_F(PenDetector, WithoutTheSuiteOrTheSlideShowNothingIsChecked)
{
    ReverseCtrlOfficeCheck();  // no suite on this desktop
    ReverseCtrlPenSetPresentation(0, true);
    ProjectionClientReverseCtrlStart();
    RootCursor pen(16, 16, Disc());
    ASSERT_EQ(TouchSend(REVERSE_CTRL_ACTION_DOWN, 2900, 800), 0u);
    ASSERT_EQ(TouchSend(REVERSE_CTRL_ACTION_UP, 2900, 800), 0u);
    ProjectionClientReverseCtrlStop();
    // The library's end stops the detector, which says so; the worker is gone with it.
    (void)ProjectionClientReverseCtrlUninit();
    const std::vector<Json::Value> n = Notices();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0]["msgId"].asInt(), 2);
    EXPECT_EQ(n[1]["msgId"].asInt(), 1);
}

TEST_F(PenDetector, ThePresentationCheckTellsWhatFillsTheScreen)
{
    ProjectionClientReverseCtrlInit(PresentationState);
    vyra::test::TestWindows tw;
    const struct {
        const char *title;  // of a window over the primary monitor, null for none
        int32_t officeYear;
        uint32_t appType;
    } rows[] = {
        {nullptr, 0, 0u},
        {"Text editor", 0, 0u},
        {"WPS Presentation", 0, 1u},
        {"PowerPoint Slide Show - deck.pptx", 0, 1u},
        {"PowerPoint Slide Show - deck.pptx", 2016, 2u},
        {"PowerPoint Slide Show - deck.pptx", 2012, 1u},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.title != nullptr ? r.title : "none");
        SetOffice(r.officeYear);
        ReverseCtrlOfficeCheck();
        ReverseCtrlPenSetPresentation(0, false);
        const Window w = r.title != nullptr ? tw.Create(1920, 0, 1920, 1080, r.title) : 0;
        const uint32_t calls = g_appCalls.load();
        ReverseCtrlPresentationCheck();
        EXPECT_EQ(g_appCalls.load(), calls + 1u);
        EXPECT_EQ(g_appType.load(), r.appType);
        if (w != 0) {
            XDestroyWindow(tw.display(), w);
            tw.Sync();
        }
    }
    // A window that covers only part of the screen is no presentation.
    const Window half = tw.Create(1920, 0, 900, 1080, "PowerPoint Slide Show - deck.pptx");
    ReverseCtrlPresentationCheck();
    EXPECT_EQ(g_appType.load(), 0u);
    XDestroyWindow(tw.display(), half);
    tw.Sync();
}

// The library starts on a session with the accessibility bus: the detector and the presentation
// check read the presentation program's tree.
class PenDetectorA11y : public PenDetector {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session_.Start());
        PenDetector::SetUp();
    }
    void TearDown() override
    {
        PenDetector::TearDown();
        session_.Stop();
    }

    vyra::test::A11ySession session_;
};

TEST_F(PenDetectorA11y, ThePresentationsTreeTellsItsNameAndView)
{
    ProjectionClientReverseCtrlInit(PresentationState);
    SetOffice(2016);
    ReverseCtrlOfficeCheck();
    vyra::test::TestWindows tw;
    const struct {
        const char *what;
        const char *title;       // of the X window
        const char *name;        // of its element in the tree
        std::vector<const char *> panes;
        int32_t viewBefore;
        uint32_t appType;
    } rows[] = {
        {"slide show", "deck.pptx", "PowerPoint Slide Show - deck.pptx", {"Notes", "SlideShowPane"}, 1, 2u},
        {"presenter view", "deck.pptx", "PowerPoint Presenter View - deck.pptx", {"PresenterViewSlidePane"}, 0, 1u},
        {"no pane: slide show", "deck.pptx", "PowerPoint - deck.pptx", {"Notes"}, 1, 2u},
        {"the tree's name rules", "PowerPoint Slide Show - deck.pptx", "Text editor", {"SlideShowPane"}, 0, 0u},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<vyra::test::A11yNode> tree = {{"/org/a11y/atspi/accessible/root", "office", "", {1}},
                                                  {"/doc/window", r.name, "", {}}};
        for (const char *id : r.panes) {
            tree[1].children.push_back(tree.size());
            tree.push_back({"/doc/window/" + std::string(id), id, id, {}});
        }
        vyra::test::A11yApp app;
        ASSERT_TRUE(app.Start(session_.A11yBusAddress(), tree));
        const Window w = tw.Create(1920, 0, 1920, 1080, r.title);
        long pid = getpid();
        XChangeProperty(tw.display(), w, XInternAtom(tw.display(), "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<unsigned char *>(&pid), 1);
        tw.Sync();
        ReverseCtrlPenSetPresentation(r.viewBefore, false);
        const uint32_t calls = g_appCalls.load();
        ReverseCtrlPresentationCheck();
        EXPECT_EQ(g_appCalls.load(), calls + 1u);
        EXPECT_EQ(g_appType.load(), r.appType);
        XDestroyWindow(tw.display(), w);
        tw.Sync();
    }
    // The focus handler counts what the applications say gains the focus.
    vyra::test::A11yApp app;
    ASSERT_TRUE(app.Start(session_.A11yBusAddress(), {{"/org/a11y/atspi/accessible/root", "office", "", {}}}));
    const uint32_t before = ReverseCtrlPenFocusEventsForTest();
    app.SendFocus(0);
    EXPECT_TRUE(WaitFor([before] { return ReverseCtrlPenFocusEventsForTest() == before + 1u; }));
}

TEST(PenOffice, TheSuitesYearComesFromTheLastProgramThatCounts)
{
    using L = std::vector<ReverseCtrlInstalledProgram>;
    const struct {
        const char *what;
        L programs;
        int32_t year;
    } rows[] = {
        {"none", L{}, 0},
        {"Office 2016", L{{"Microsoft Office Professional Plus 2016", "16.0.4266.1001"}}, 2016},
        {"PowerPoint 2013", L{{"Microsoft PowerPoint 2013 - en-us", "15.0.4569.1506"}}, 2013},
        {"the last that counts", L{{"Microsoft Office Standard 2019", "16.0.10827.20181"},
                                   {"Microsoft Office Home 2021", "16.0.14332.20481"},
                                   {"Microsoft Office 2024 Viewer", "17.0.1.1"}}, 2021},
        {"a year not listed", L{{"Microsoft Office Professional 2010", "16.0.1.1"}}, 0},
        {"three numbers", L{{"Microsoft Office 2016", "16.0.4266"}}, 0},
        {"second number not 0", L{{"Microsoft Office 2016", "16.1.4266.1001"}}, 0},
        {"first number 14", L{{"Microsoft Office 2016", "14.0.4266.1001"}}, 0},
        {"another maker's name", L{{"LibreOffice 2016", "16.0.1.1"}}, 0},
        {"no space after the name", L{{"Microsoft Office2016", "16.0.1.1"}}, 0},
        {"the first digits decide", L{{"Microsoft Office 365 2016", "16.0.1.1"}}, 0},
        {"digits too long", L{{"Microsoft Office 99999999999999999999", "16.0.1.1"}}, 0},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(ReverseCtrlOfficeYearOf(r.programs), r.year) << r.what;
    }
}

}  // namespace
}  // namespace pendetectortest
