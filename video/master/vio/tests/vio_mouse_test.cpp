// The pointer's placement as the render layer receives it: sizes by display width, the rectangle
// maths with its truncation order and cuts, hiding over a small picture, the repeat suppression,
// the display id and the shared screen's size; the surface rectangle and snapshot request records
// at the OS layer's recording seam.
#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

#include "master_test_support.h"
#include "osv_mouse.h"
#include "vio_debug.h"
#include "vio_dec_report.h"
#include "vio_input_engine.h"
#include "vio_internal.h"
#include "vio_logic_state.h"
#include "vio_mouse.h"
#include "vio_os_adapt.h"
#include "vio_overlay.h"
#include "vio_seam.h"
#include "vyra_video_device_info.h"
#include "vyra_os_queue.h"
#include "vyra_test_shm.h"

namespace vio_mouse_test {

// One call as it arrived at the surface rectangle seam. The record is copied by value, so a test
// can read it after the caller's own rectangle is gone.
struct Sent {
    uint32_t mouse;
    OsvMouseSfRect rect;
};
std::vector<Sent> g_sent;
// The answer RecordRect gives. A non-zero value plays a render layer that refuses the rectangle;
// SetUp puts it back to 0 because it outlives a test.
int g_rectResult = 0;
// The first argument of each OS_SetMouseDisplay call, in call order. An empty vector therefore
// means the render graph was not told about a display.
std::vector<uint32_t> g_display;
std::vector<uint32_t> g_request;
unsigned g_capturePort = 0u;
int g_captureResult = 0;

// Searches every slot of the log ring whatever its age, so a hit tells that the text is in the
// ring, not that it was just written. A null ring gives false.
bool RingHas(const std::string &text)
{
    const VioLogEntry *ring = VIO_GetVidLogPTR();
    for (uint32_t i = 0; ring != nullptr && i < VIO_LOG_RING_NUM; ++i) {
        if (std::string(ring[i].text).find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Stores the call before answering, so a refused rectangle is counted in g_sent too. The repeat
// test relies on this when it expects two entries after one refusal and one success.
int RecordRect(uint32_t mouse, const OsvMouseSfRect *rect)
{
    g_sent.push_back({mouse, *rect});
    return g_rectResult;
}

// Copies VIO_SNAP_WORDS words, so the request handed over must be at least that long. The copy
// survives the call, and a cleared g_request that stays empty shows the seam was not reached.
int RecordCapture(unsigned port, const uint32_t *request)
{
    g_capturePort = port;
    g_request.assign(request, request + VIO_SNAP_WORDS);
    return g_captureResult;
}

// Answers 0 to every named call, so the logic carries on as if the OS had agreed. Only the pointer
// display call is kept; the other names pass without a trace.
int32_t Named(const char *name, uintptr_t a, uintptr_t, uintptr_t, uintptr_t)
{
    if (std::string(name) == "OS_SetMouseDisplay") {
        g_display.push_back(static_cast<uint32_t>(a));
    }
    return 0;
}

// A pointer update record: the 28-byte head, then stride x height bytes of image.
std::vector<uint8_t> Update(uint32_t cursor, int16_t x, int16_t y, uint16_t w, uint16_t h, uint16_t bits,
                            uint16_t stride, size_t imageBytes)
{
    // The vector starts zeroed, so bytes 4 to 11 of the head, which nothing below fills, stay 0.
    // With imageBytes 0 the result is a bare head.
    std::vector<uint8_t> r(28u + imageBytes);
    std::memcpy(r.data(), &cursor, 4);
    // Eight 16-bit words fill bytes 12 to 27: position, two zero words, width at 20, height at 22,
    // bit count at 24 and stride at 26. 12 + 16 gives the 28-byte head. None of the sizes is
    // checked against imageBytes, which lets a test build contradictory records.
    const uint16_t words[] = {static_cast<uint16_t>(x), static_cast<uint16_t>(y), 0u, 0u, w, h, bits, stride};
    std::memcpy(r.data() + 12, words, sizeof words);
    for (size_t i = 0; i < imageBytes; ++i) {
        // A pattern modulo 256 in which neighbouring bytes differ: 1, 8, 15 and so on, and index
        // 37 gives 260, stored as 4. A copy that starts one byte off therefore fails the
        // comparison.
        r[28u + i] = static_cast<uint8_t>(i * 7u + 1u);
    }
    return r;
}

// Puts recorders in place of the OS layer and gives each test one enabled display entry and a
// known cursor. The tests change the logic's pointer state directly through m_ and read the
// outcome from g_sent, g_display and g_request.
class VioMouseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        video_master_test::CaptureLines();
        // Both seams are saved before the first replacement. TearDown writes these copies back, so
        // saving later would leave the recorders installed for the tests that follow.
        savedOs_ = VideoVioSeamOs();
        savedLogic_ = VideoVioSeamLogic();
        VideoVioSeamOs().setMouseSfRect = RecordRect;
        VideoVioSeamOs().captureImage = RecordCapture;
        VideoVioSeamLogic().named = Named;
        // Initialised with the recorders already in place, so that nothing it sends goes to the
        // real layer. The vectors are emptied afterwards, and calls made during initialisation do
        // not count in a test.
        ASSERT_EQ(VioLogicCtrlInit(), 0);
        g_sent.clear();
        g_display.clear();
        g_request.clear();
        g_rectResult = 0;
        g_captureResult = 0;
        // A 1920x1080 shared screen shown whole on output 0, a 32-pixel cursor with its
        // hotspot at the top left.
        m_ = VioGetMouseInfo();
        // With Enable at 0 neither a show nor a hide sends anything, as the hide test checks at
        // its end, so the fixture has to set it.
        m_->Enable = 1u;
        m_->ImgNum = 1u;
        m_->ScreenWidth = 1920u;
        m_->ScreenHeight = 1080u;
        m_->Width = 32u;
        m_->Height = 32u;
        m_->Stride = 128u;
        m_->BitCount = 32u;
        // Entry 0 covers the 1920x1080 screen one to one, so positions are not scaled and the
        // expected rectangle can be read straight from the position.
        Display(0u, 0u, 0, 0, 1920, 1080, 2u);
    }
    void TearDown() override
    {
        // gtest runs TearDown even after a fatal failure in SetUp or in the test body, so the
        // seams come back in those cases as well.
        VideoVioSeamOs() = savedOs_;
        VideoVioSeamLogic() = savedLogic_;
        video_master_test::StopCapture();
    }
    // Fills display entry k as enabled on output out. The arguments come as left, top, right,
    // bottom, whereas ImgRect holds right, bottom, left, top; mixing the two orders up gives a
    // negative width.
    void Display(uint32_t k, uint32_t out, int32_t l, int32_t t, int32_t r, int32_t b, uint32_t layer)
    {
        tagVIO_S_MOUSE_DISPLAY &d = m_->display[k];
        d.Enable = 1u;
        d.ImgID = k;
        d.OutportNo = out;
        // An index that differs from k, so a test can tell the background index from the entry
        // number: entry 1 carries 4.
        d.BackImgIdx = k + 3u;
        d.ImgRect[0] = r;
        d.ImgRect[1] = b;
        d.ImgRect[2] = l;
        d.ImgRect[3] = t;
        d.ImgLayer = layer;
    }
    // Points into the logic's own pointer state rather than at a copy. What a test writes here is
    // what the next call works with, and what an update stores can be read back here.
    tagVIO_S_MOUSE_STATE *m_ = nullptr;
    VideoVioOsSeam savedOs_{};
    VideoVioLogicSeam savedLogic_{};
};

TEST(VioMouseSize, ByDisplayWidth)
{
    // Both sides of each step: 960 still gives 16 and 961 gives 32, 2880 gives 32 and 2881 gives
    // 64. Width 0 gives size 0, which the rectangle calculation reports as an error.
    const struct {
        uint32_t width, size;
    } rows[] = {{1u, 16u}, {960u, 16u}, {961u, 32u}, {2880u, 32u}, {2881u, 64u}, {7680u, 64u}, {0u, 0u}};
    for (const auto &r : rows) {
        EXPECT_EQ(GetMouseSize(r.width), r.size) << r.width;
    }
}

TEST_F(VioMouseTest, RectangleOnTheDisplay)
{
    // Inputs are the position, hotspot, cursor size, screen size and display rectangle. Expected
    // are the pointer size, the origin with the display offset (x0, y0), the origin without it
    // (rx0, ry0), the cut at the left and top, and the visible part. The "scaled" row: 1000 * 960
    // / 1920 = 500, plus the left edge 960 is 1460, less the hotspot 8 * 16 / 32 = 4 is 1456;
    // without the display origin it is 496.
    const struct {
        const char *name;
        int16_t x, y;
        uint16_t hx, hy, cw, ch;
        uint32_t sw, sh;
        int32_t l, t, r, b;
        uint32_t size;
        int32_t x0, y0, rx0, ry0;
        uint32_t cutX, cutY, visW, visH;
    } rows[] = {
        {"whole screen", 100, 50, 0, 0, 32, 32, 1920, 1080, 0, 0, 1920, 1080, 32, 100, 50, 100, 50, 0, 0, 32, 32},
        {"odd is even", 101, 51, 0, 0, 32, 32, 1920, 1080, 0, 0, 1920, 1080, 32, 100, 50, 100, 50, 0, 0, 32, 32},
        // A quarter display: position and hotspot scale; the display origin moves the first
        // rectangle only.
        {"scaled", 1000, 500, 8, 8, 32, 32, 1920, 1080, 960, 540, 1920, 1080, 16, 1456, 786, 496, 246, 0, 0, 32, 32},
        // X0 = trunc(trunc(74.67 + 10) - 6.67) = 77, where one truncation would give 78.
        {"truncation order", 102, 0, 5, 0, 24, 24, 1366, 768, 10, 0, 1010, 768, 32, 77, 0, 71, 0, 0, 0, 24, 24},
        {"left of the hotspot", 4, 4, 10, 6, 32, 32, 1920, 1080, 0, 0, 1920, 1080, 32, -6, -2, -6, -2, 6, 2, 32, 32},
        {"past the screen", 1930, 1084, 0, 0, 32, 32, 1920, 1080, 0, 0, 1920, 1080, 32, 1930, 1084, 1930, 1084, 0, 0, 22,
         28},
    };
    // The rounding to even works on the incoming position, not on the result: 101 becomes 100, yet
    // the "truncation order" row ends at the odd 77. A start left of the screen becomes a cut, -6
    // giving cutX 6. A position past it shortens the visible part: 1930 is 10 beyond 1920, and 32
    // - 10 = 22.
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        m_->PosInVideoX = r.x;
        m_->PosInVideoY = r.y;
        m_->PosInCursorX = r.hx;
        m_->PosInCursorY = r.hy;
        m_->Width = r.cw;
        m_->Height = r.ch;
        m_->ScreenWidth = r.sw;
        m_->ScreenHeight = r.sh;
        // Entry 1 is used so that index, background index and layer all differ: background 1 + 3 =
        // 4, and layer 4 comes out as 5, one above the picture it lies on.
        Display(1u, 0u, r.l, r.t, r.r, r.b, 4u);
        tagVIO_S_MOUSE_RECT out{};
        // Set beforehand because a successful calculation leaves the flag as it found it. The
        // refusal test shows the case in which it is cleared.
        out.bShow = 1u;
        ASSERT_EQ(VIO_LogicCtrlCalcMouseCoordinate(m_, 1u, &out), 0);
        EXPECT_EQ(out.bShow, 1u);
        EXPECT_EQ(out.mouseSize, r.size);
        EXPECT_EQ(out.x0, r.x0);
        EXPECT_EQ(out.y0, r.y0);
        // The far edges are the origin plus the full pointer size, also in the rows with a cut.
        // The cut and visible fields alone describe what is lost at the screen's border.
        EXPECT_EQ(out.x1, r.x0 + static_cast<int32_t>(r.size));
        EXPECT_EQ(out.y1, r.y0 + static_cast<int32_t>(r.size));
        EXPECT_EQ(out.rx0, r.rx0);
        EXPECT_EQ(out.ry0, r.ry0);
        EXPECT_EQ(out.rx1, r.rx0 + static_cast<int32_t>(r.size));
        EXPECT_EQ(out.cutX, r.cutX);
        EXPECT_EQ(out.cutY, r.cutY);
        EXPECT_EQ(out.visibleW, r.visW);
        EXPECT_EQ(out.visibleH, r.visH);
        EXPECT_EQ(out.layer, 5u);
        EXPECT_EQ(out.BackImgIdx, 4u);
    }
}

// Separates real failures, which return 1, from the case with nothing to draw, which returns 0 and
// clears bShow.
TEST_F(VioMouseTest, RectangleRefusals)
{
    tagVIO_S_MOUSE_RECT out{};
    // The dot counters go on counting through the whole program, so a test compares against a
    // value read just before the call and not against a fixed number.
    const uint32_t dot196 = VioDotCount(196u);
    m_->PosInVideoX = -4;
    EXPECT_EQ(VIO_LogicCtrlCalcMouseCoordinate(m_, 0u, &out), 1);
    EXPECT_EQ(VioDotCount(196u), dot196 + 1u);
    m_->PosInVideoX = 10;
    // Nothing to draw before the screen size is known: no failure, the show flag cleared.
    const uint32_t dot195 = VioDotCount(195u);
    m_->ScreenWidth = 0u;
    out.bShow = 1u;
    EXPECT_EQ(VIO_LogicCtrlCalcMouseCoordinate(m_, 0u, &out), 0);
    EXPECT_EQ(out.bShow, 0u);
    EXPECT_EQ(VioDotCount(195u), dot195 + 1u);
    m_->ScreenWidth = 1920u;
    // A display of no width has no pointer size.
    Display(0u, 0u, 100, 0, 100, 1080, 0u);
    // Left and right are both 100, so the width is 0, the size look-up yields 0 and the
    // calculation gives up with the logged error.
    EXPECT_EQ(VIO_LogicCtrlCalcMouseCoordinate(m_, 0u, &out), 1);
    EXPECT_TRUE(video_master_test::Lines().Contains("Get mouse size err!"));
    EXPECT_EQ(VIO_LogicCtrlCalcMouseCoordinate(nullptr, 0u, &out), 1);
    // Index 4 is one past the last entry; the table holds the entries 0 to 3.
    EXPECT_EQ(VIO_LogicCtrlCalcMouseCoordinate(m_, 4u, &out), 1);
    EXPECT_EQ(VIO_LogicCtrlSetMouseCoordinate(1u, nullptr), 1);
}

TEST_F(VioMouseTest, AnUnchangedRectangleReachesTheRenderLayerFiveTimes)
{
    m_->PosInVideoX = 200;
    m_->PosInVideoY = 100;
    // Six identical calls against a limit of five: the sixth has to return 0 as well while sending
    // nothing, so suppression does not look like an error to the caller.
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(VIO_LogicCtrlSetMouseCoordinate(1u, m_), 0);
    }
    // The other three entries are disabled: their hides stop after five as well.
    std::vector<Sent> shown;
    for (const Sent &s : g_sent) {
        if (s.rect.enable == 1u) {
            shown.push_back(s);
        }
    }
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0].mouse, 0u);
    EXPECT_EQ(shown[0].rect.x, 200);
    EXPECT_EQ(shown[0].rect.y, 100);
    EXPECT_EQ(shown[0].rect.mouseSize, 32u);
    // Every entry has its own count, so four entries at five sends each make 20 records in all.
    EXPECT_EQ(g_sent.size(), 5u * VIO_MOUSE_DISPLAY_NUM);
    // A move is sent at once.
    m_->PosInVideoX = 202;
    g_sent.clear();
    ASSERT_EQ(VIO_LogicCtrlSetMouseCoordinate(1u, m_), 0);
    // Only entry 0 changed. The hides of the other three entries are used up and still identical,
    // so they add nothing.
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].rect.x, 202);
    // A pointer the render layer refused is not remembered: the same rectangle goes again.
    g_rectResult = 1;
    m_->PosInVideoX = 300;
    g_sent.clear();
    ASSERT_EQ(VIO_LogicCtrlSetMouseCoordinate(1u, m_), 0);
    EXPECT_TRUE(video_master_test::Lines().Contains("set os mouse rect ! mouseID[0]"));
    g_rectResult = 0;
    ASSERT_EQ(VIO_LogicCtrlSetMouseCoordinate(1u, m_), 0);
    // Two records for two calls: the refused one and its repeat. Had the refused rectangle been
    // remembered as sent, a pointer that stopped at 300 could stay at its old place on the screen.
    ASSERT_EQ(g_sent.size(), 2u);
    EXPECT_EQ(g_sent[1].rect.x, 300);
}

TEST_F(VioMouseTest, HideSendsTheEntriesOfTheDrawnDisplayOnly)
{
    Display(1u, 0u, 0, 0, 960, 540, 1u);
    Display(2u, 5u, 0, 0, 960, 540, 1u); // another output
    // Entries that were never set up count as output 0, so without this line entry 3 would be
    // hidden too and three records would arrive. 7 is simply an output other than the drawn one.
    m_->display[3].OutportNo = 7u;
    ASSERT_EQ(VIO_LogicCtrlSetMouseCoordinate(0u, m_), 0);
    ASSERT_EQ(g_sent.size(), 2u);
    for (size_t i = 0; i < 2u; ++i) {
        // Entries are handled in index order, so record i belongs to entry i. A hide still carries
        // the background index, 3 and 4 here, while its position is 0.
        EXPECT_EQ(g_sent[i].mouse, i);
        EXPECT_EQ(g_sent[i].rect.enable, 0u);
        EXPECT_EQ(g_sent[i].rect.subIdx, 3u + i); // the entry's background index
        EXPECT_EQ(g_sent[i].rect.x, 0);
    }
    // A pointer that has never been seen is left alone.
    m_->Enable = 0u;
    g_sent.clear();
    EXPECT_EQ(VIO_LogicCtrlSetMouseCoordinate(0u, m_), 0);
    EXPECT_EQ(VIO_LogicCtrlSetMouseCoordinate(1u, m_), 0);
    EXPECT_TRUE(g_sent.empty());
}

TEST_F(VioMouseTest, HiddenOverTheSmallPictureOfAPictureInPicture)
{
    // Output 0 shows a full picture with its background and a small one at (1400, 700).
    tagVIO_S_IMAGE_INFO *out = VIO_LogicCtrlGetRealOutImage(0u);
    // This is the logic's own output record, changed in place. The look-up has to succeed before
    // the fields below can be written.
    ASSERT_NE(out, nullptr);
    // The small picture is found from a picture-in-picture mode with two pictures, the first of
    // which uses its background and fills all of it. The second picture's rectangle is the area
    // where the pointer hides.
    out->MPicMode = 1u;
    out->SubPicNum = 2u;
    out->subImg[0].bgUsed = 1u;
    out->subImg[0].BW = 1920u;
    out->subImg[0].BH = 1080u;
    out->subImg[0].W = 1920u;
    out->subImg[0].H = 1080u;
    out->subImg[1].X = 1400u;
    out->subImg[1].Y = 700u;
    out->subImg[1].W = 480u;
    out->subImg[1].H = 270u;
    int32_t pip[4] = {};
    ASSERT_EQ(VIO_LogicCtrlIsPIPSmallPic(0u, pip), 0);
    // The result starts with the left edge and ends with the bottom one: 700 + 270 = 970.
    EXPECT_EQ(pip[0], 1400);
    EXPECT_EQ(pip[3], 970);
    const struct {
        int16_t x, y;
        bool shown;
    } rows[] = {{1500, 800, false}, {1400, 700, false}, {1880, 970, false}, {1398, 800, true}, {100, 100, true}};
    for (const auto &r : rows) {
        SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y));
        m_->PosInVideoX = r.x;
        m_->PosInVideoY = r.y;
        // Forgets what was sent before. The first three rows all end in a hide, and with the
        // repeat suppression still counting, a later row could find g_sent empty.
        std::memset(g_stVioMouseRectSaved, 0, sizeof g_stVioMouseRectSaved);
        g_sent.clear();
        ASSERT_EQ(VIO_LogicCtrlSetMouseCoordinate(1u, m_), 0);
        ASSERT_FALSE(g_sent.empty());
        EXPECT_EQ(g_sent[0].rect.enable, r.shown ? 1u : 0u);
    }
    // No picture-in-picture: nothing to hide under.
    out->MPicMode = 0u;
    // Here 1 means that there is no small picture. A port beyond the outputs and a missing result
    // array get the same answer, so a caller need not tell them apart.
    EXPECT_EQ(VIO_LogicCtrlIsPIPSmallPic(0u, pip), 1);
    EXPECT_EQ(VIO_LogicCtrlIsPIPSmallPic(65u, pip), 1);
    EXPECT_EQ(VIO_LogicCtrlIsPIPSmallPic(0u, nullptr), 1);
}

TEST_F(VioMouseTest, DisplayIdIsKeptEvenWhenRefused)
{
    // Port 0 selects pointer display 0, the other accepted ports display 1. 52 is the last port
    // accepted; 53 is refused without a call to the render graph, though the getter returns it
    // afterwards.
    const struct {
        uint32_t port;
        int32_t result;
        int display; // the render graph's pointer display, -1 untouched
    } rows[] = {{7u, 0, 1}, {52u, 0, 1}, {0u, 0, 0}, {53u, 1, -1}};
    for (const auto &r : rows) {
        g_display.clear();
        EXPECT_EQ(VioLogicCtrlSetMouseDisplayId(r.port), r.result) << r.port;
        EXPECT_EQ(VioLogicCtrlGetMouseDisplayId(), r.port);
        if (r.display < 0) {
            EXPECT_TRUE(g_display.empty());
        } else {
            ASSERT_EQ(g_display.size(), 1u);
            EXPECT_EQ(g_display[0], static_cast<uint32_t>(r.display));
        }
    }
    EXPECT_TRUE(video_master_test::Lines().Contains("mouseDisplayPort[53] error"));
    // The pointer follows the display id: entries of output 5 are drawn, output 0's left alone.
    ASSERT_EQ(VioLogicCtrlSetMouseDisplayId(5u), 0);
    Display(1u, 5u, 0, 0, 1920, 1080, 0u);
    g_sent.clear();
    ASSERT_EQ(VIO_LogicCtrlSetMouseCoordinate(1u, m_), 0);
    // Entry 0 is enabled but stays on output 0, so the only record comes from entry 1.
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].mouse, 1u);
    EXPECT_EQ(g_sent[0].rect.enable, 1u);
    EXPECT_EQ(g_sent[0].rect.voPort, 5u);
}

TEST_F(VioMouseTest, SharedScreenSize)
{
    // One zero dimension is enough for a refusal. The old size stays in force, which the last
    // check proves: the logged change starts from 1920 x 1080.
    EXPECT_EQ(VIO_LogicCtrlSetDataAuxScreenInfo(0u, 1080u), -1);
    EXPECT_EQ(VIO_LogicCtrlSetDataAuxScreenInfo(1920u, 0u), -1);
    EXPECT_TRUE(video_master_test::Lines().Contains("set screen info failed! W[1920] H[0]"));
    EXPECT_EQ(VIO_LogicCtrlSetDataAuxScreenInfo(2560u, 1440u), 0);
    EXPECT_EQ(m_->ScreenWidth, 2560u);
    EXPECT_EQ(m_->ScreenHeight, 1440u);
    EXPECT_TRUE(video_master_test::Lines().Contains("mouse screen size change:[1920 x 1080]->[2560 x 1440]"));
}

TEST_F(VioMouseTest, SurfaceRectangleRecord)
{
    // The values differ from field to field, so a swapped pair shows up. x0, y0 and rx0, ry0 are
    // set independently, because the OS record carries both: the first as the position, the second
    // as the sub-rectangle.
    tagVIO_S_MOUSE_RECT r{};
    r.bShow = 1u;
    r.BackImgIdx = 6u;
    r.cutX = 3u;
    r.cutY = 4u;
    r.displayId = 55u;
    r.mouseSize = 64u;
    r.word10 = 253u;
    r.x0 = 640;
    r.y0 = 360;
    r.rx0 = 40;
    r.ry0 = 60;
    r.rx1 = 104;
    r.ry1 = 124;
    // Dot 160 counts a call, 161 a failure and 162 a success. All three are read before the first
    // call, so the later check of 161 for exactly one more also shows that the successful call did
    // not count as a failure.
    const uint32_t before[3] = {VioDotCount(160u), VioDotCount(161u), VioDotCount(162u)};
    ASSERT_EQ(VIO_SetOsMouseRect(2u, &r), 0);
    ASSERT_EQ(g_sent.size(), 1u);
    const OsvMouseSfRect &os = g_sent[0].rect;
    EXPECT_EQ(g_sent[0].mouse, 2u);
    EXPECT_EQ(os.enable, 1u);
    EXPECT_EQ(os.mouseCpuId, 0u);
    EXPECT_EQ(os.voPort, 10u); // encoder output 55 is OS output 10
    EXPECT_EQ(os.subIdx, 6u);
    EXPECT_EQ(os.mouseSize, 64u);
    EXPECT_EQ(os.sizeWord, 253u);
    EXPECT_EQ(os.x, 640);
    EXPECT_EQ(os.y, 360);
    // The cuts have no named field in the OS record; they travel in its first two reserved words,
    // x before y.
    EXPECT_EQ(os.reserved60[0], 3u);
    EXPECT_EQ(os.reserved60[1], 4u);
    EXPECT_EQ(os.subL, 40u);
    EXPECT_EQ(os.subT, 60u);
    EXPECT_EQ(os.subR, 104u);
    EXPECT_EQ(os.subB, 124u);
    EXPECT_EQ(VioDotCount(160u), before[0] + 1u);
    EXPECT_EQ(VioDotCount(162u), before[2] + 1u);
    g_rectResult = 1;
    EXPECT_EQ(VIO_SetOsMouseRect(2u, &r), 1);
    EXPECT_EQ(VioDotCount(161u), before[1] + 1u);
    EXPECT_TRUE(video_master_test::Lines().Contains("VIO_SetOsMouseRect ulMouseImgID:2 error!"));
    EXPECT_EQ(VIO_SetOsMouseRect(2u, nullptr), 1);
}

TEST_F(VioMouseTest, SnapshotRequest)
{
    VyraVideoSnapshotParam p{};
    p.inputId = 28u;
    p.captureType = 2u;
    p.taskId = 77u;
    p.width = 1280u;
    p.height = 720u;
    p.format = 3u;
    ASSERT_EQ(VIO_GetOsLabelCaptureImg(28u, 0u, &p, 9u, 4242u), 0u);
    EXPECT_EQ(g_capturePort, 59u);
    ASSERT_EQ(g_request.size(), static_cast<size_t>(VIO_SNAP_WORDS));
    // Starts from all zeros and compares the whole request, so a word set by mistake fails the
    // test as surely as a missing one. Word 8 is 1 without any argument asking for it, word 15 is
    // the queue id 4242 and word 17 the engine before it is mapped to OS input 59.
    std::vector<uint32_t> want(VIO_SNAP_WORDS, 0u);
    want[0] = 1280u;
    want[1] = 720u;
    want[2] = 3u;
    want[7] = 2u;
    want[8] = 1u;
    want[10] = 0u;
    want[13] = 77u;
    want[14] = 2u;
    want[15] = 4242u;
    want[16] = 9u;
    want[17] = 28u;
    EXPECT_EQ(g_request, want);
    g_captureResult = 1;
    EXPECT_EQ(VIO_GetOsLabelCaptureImg(3u, 0u, &p, 0u, 1u), 1u);
    EXPECT_TRUE(video_master_test::Lines().Contains("InPort[3] get label capture img fail"));
    EXPECT_TRUE(RingHas("ERROR: InPort[3] get label capture img fail"));
    // Emptied first, so that g_request still being empty below proves that engine 100 and the
    // missing parameter record were refused before the capture seam.
    g_request.clear();
    EXPECT_EQ(VIO_GetOsLabelCaptureImg(100u, 0u, &p, 0u, 1u), 1u);
    EXPECT_EQ(VIO_GetOsLabelCaptureImg(3u, 0u, nullptr, 0u, 1u), 1u);
    EXPECT_TRUE(g_request.empty());
    EXPECT_TRUE(video_master_test::Lines().Contains("udwViPort (100) exceeds the limit (VIO_E_IN_ENG_INDEX_BUTT)."));
}

TEST_F(VioMouseTest, SnapshotOfAnInputOrOfTheEngineShowingADecoderStream)
{
    VyraVideoSnapshotParam p{};
    p.captureType = 1u;
    p.width = 640u;
    p.height = 360u;
    // The CPU number passes through two steps, the master's id and then its OS number. The test
    // derives it the same way, as the master may differ from one terminal to another.
    const uint32_t osCpu = VIO_GetOsCpuIdByVideo(static_cast<int32_t>(JBXV_GetMasterCpuId()));
    // The terminal carries input 28 on the master CPU.
    VideoChipPortInfo *chip = GetChipPortInfo();
    // The port table belongs to the whole program, so the entry is copied before it is changed.
    const VideoViPortInfo saved = chip->viPort[28];
    chip->viPort[28].support = true;
    chip->viPort[28].chipOwnership = 0u;
    // Restores the port entry from a destructor. A failing ASSERT returns from the test body at
    // once, and a plain statement at the end would then be skipped.
    struct Restore {
        VideoViPortInfo &port;
        VideoViPortInfo value;
        ~Restore() { port = value; }
    } restore{chip->viPort[28], saved};
    // A capture: the input engine itself, on the master CPU.
    p.inputId = 28u;
    g_request.clear();
    ASSERT_EQ(VIO_LogicCtrlGetLabelCaptureImg(0u, &p, 9u, 4242u), 0u);
    EXPECT_EQ(g_capturePort, 59u);
    ASSERT_EQ(g_request.size(), static_cast<size_t>(VIO_SNAP_WORDS));
    // The caller passes no CPU at this level. The logic looks up the one that carries input 28 and
    // puts its OS number into word 10.
    EXPECT_EQ(g_request[10], osCpu);
    EXPECT_EQ(g_request[15], 4242u);
    EXPECT_EQ(g_request[16], 9u);
    EXPECT_EQ(g_request[17], 28u);
    EXPECT_TRUE(video_master_test::Lines().Contains("Get label capture img, bDecFlag[0], udwCapHandle[28], queId[4242]."));
    EXPECT_TRUE(video_master_test::Lines().Contains("inEngNo=28 cpuId="));
    // Decoder streams: an air-aux stream through the engine that carries it, others stream + 69.
    const struct {
        uint32_t stream;
        const char *line;
    } refused[] = {{60u, "Dec port is not open.["}, {31u, "Dec port is not open.["}, {200u, "Dec port is not open.["}};
    // The first argument is 1 in this loop, which makes inputId a decoder stream instead of an
    // input. None of the streams is open, so each is refused before a request is built; clearing
    // the log per row keeps one row's message from satisfying the next.
    for (const auto &r : refused) {
        SCOPED_TRACE(r.stream);
        video_master_test::Lines().Clear();
        g_request.clear();
        p.inputId = r.stream;
        EXPECT_EQ(VIO_LogicCtrlGetLabelCaptureImg(1u, &p, 0u, 1u), 1u);
        EXPECT_TRUE(video_master_test::Lines().Contains(r.line));
        EXPECT_TRUE(g_request.empty());
    }
    // The capture graph refuses: the failure names the engine and the CPUs.
    video_master_test::Lines().Clear();
    p.inputId = 28u;
    g_captureResult = 1;
    EXPECT_EQ(VIO_LogicCtrlGetLabelCaptureImg(0u, &p, 0u, 1u), 1u);
    EXPECT_TRUE(video_master_test::Lines().Contains("Get label capture img fail.(InEngine = 28, osCpuId = " +
                                                    std::to_string(osCpu) + ", isMasterCpuDec = 0"));
    g_captureResult = 0;
    // The interface: a missing record is refused before the logic.
    EXPECT_EQ(VIO_GetLabelCaptureImg(0u, nullptr, 0u, 1u), static_cast<uint32_t>(-1));
    EXPECT_EQ(VIO_LogicCtrlGetLabelCaptureImg(0u, nullptr, 0u, 1u), 1u);
    p.inputId = 100u;
    EXPECT_EQ(VIO_GetLabelCaptureImg(0u, &p, 0u, 1u), 1u);
    EXPECT_TRUE(video_master_test::Lines().Contains("[inEngNo:100] get InCpuId error!"));
    // The CPU selection's mode: no handle, or a stream beyond the streams, has none.
    EXPECT_EQ(VIO_LogicCtrlGetInputCpuIdSelectMode(0u, 0u, 28u), -1);
    EXPECT_EQ(VIO_LogicCtrlGetInputCpuIdSelectMode(1u, 255u, 28u), -1);
    EXPECT_EQ(VIO_LogicCtrlGetInputCpuIdSelectMode(1u, 7u, 76u), static_cast<int32_t>(JBXV_GetMasterCpuId()));
    EXPECT_EQ(VIO_LogicCtrlGetInputCpuIdSelectMode(0u, 28u, 28u), static_cast<int32_t>(JBXV_GetMasterCpuId()));
}

// A decoder of stream 9 whose picture has reported its format, on an engine without a delay.
class VioPointerUpdateTest : public VioMouseTest {
protected:
    // Order matters here: the slot needs its stream number before the report status can be set by
    // that number, and its image type leads to the engine that Engine then changes. The result is
    // a stream whose pointer is shown at once, with no delay and time 0.
    void SetUp() override
    {
        VioMouseTest::SetUp();
        tagVIO_S_DEC_SLOT &slot = g_stVioState.dec[5];
        slot.bUsed = 1u;
        slot.DecStmNo = kStm;
        VIO_LogicCtrlSetDecReportStatusByStmNo(kStm);
        inEng_ = VIO_LogicCtrlGetInEngNoByImgType(slot.ImgType);
        ASSERT_LT(inEng_, 100u);
        Engine(0u, 0u);
        VioSeamSetTimeoutCount(0u);
    }
    // Reads the engine's record, changes three fields and writes it back, so the remaining
    // settings survive. boundAt is the timer count at the moment of binding, from which the delay
    // runs.
    void Engine(uint32_t delay, uint32_t boundAt)
    {
        tagVIO_S_IN_ENG_INFO e{};
        ASSERT_EQ(VioLogicCtrlGetInEngInfo(inEng_, reinterpret_cast<uint8_t *>(&e)), 0u);
        e.Enable = 1u;
        e.bindDelay = delay;
        e.bindTimeoutCount = boundAt;
        ASSERT_EQ(VioLogicCtrlSetInEngInfo(inEng_, reinterpret_cast<const uint8_t *>(&e)), 0u);
    }
    static constexpr uint32_t kStm = 9u;
    uint32_t inEng_ = 0u;
};

TEST_F(VioPointerUpdateTest, HostileRecordsAreRefusedBeforeAnySizeIsUsed)
{
    // Each row breaks one rule. 32 pixels of 32 bits need 128 bytes, so stride 127 is too short.
    // The rows "257 wide" and "height 65535" agree with their own stride and image size, so only a
    // limit on the dimensions can refuse them.
    const struct {
        const char *name;
        uint16_t w, h, bits, stride;
        size_t image; // bytes of image present
        size_t cut;   // bytes missing from the end of the record
    } rows[] = {
        {"width 0", 0, 32, 32, 128, 4096, 0},         {"height 0", 32, 0, 32, 128, 4096, 0},
        {"stride 0", 32, 32, 32, 0, 4096, 0},         {"width 65535", 65535, 1, 32, 65535, 65535, 0},
        {"height 65535", 1, 65535, 8, 1, 65535, 0},   {"257 wide", 257, 1, 8, 257, 257, 0},
        {"stride below the row", 32, 32, 32, 127, 4096, 0},
        {"bit count 0", 32, 32, 0, 128, 4096, 0},     {"bit count 12", 32, 32, 12, 128, 4096, 0},
        {"image cut short", 32, 32, 32, 128, 4096, 1}, {"head only", 32, 32, 32, 128, 0, 0},
    };
    // A marker that differs from the records' position of 100. If it is still 5 after a refusal,
    // nothing of the record was taken over, not even the position.
    m_->PosInVideoX = 5;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<uint8_t> rec = Update(253u, 100, 100, r.w, r.h, r.bits, r.stride, r.image);
        rec.resize(rec.size() - r.cut);
        // The record lives in a block of exactly its size: ASan sees any read past it.
        std::unique_ptr<uint8_t[]> block(new uint8_t[rec.size()]);
        std::memcpy(block.get(), rec.data(), rec.size());
        EXPECT_EQ(VIO_LogicCtrlUpdateMouseInfo(kStm, block.get(), rec.size()), 1);
        EXPECT_EQ(m_->PosInVideoX, 5);
    }
    EXPECT_EQ(VIO_LogicCtrlUpdateMouseInfo(kStm, nullptr, 28u), 1);
    // One byte less than the head, so the length has to be checked before any field is read.
    uint8_t shortHead[27] = {};
    EXPECT_EQ(VIO_LogicCtrlUpdateMouseInfo(kStm, shortHead, sizeof shortHead), 1);
    EXPECT_TRUE(video_master_test::Lines().Contains("pointer update refused: decStmNo[9]"));
    EXPECT_TRUE(g_sent.empty());
}

TEST_F(VioPointerUpdateTest, TheCursorImageOutlivesTheUpdatesBlock)
{
    std::vector<uint8_t> expect;
    const uint8_t *kept = nullptr;
    {
        std::vector<uint8_t> rec = Update(253u, 400, 300, 32, 32, 32, 128, 128u * 32u);
        expect.assign(rec.begin() + 28, rec.end());
        // Allocated by hand so that it can be freed at a chosen point, before the stored cursor is
        // looked at.
        auto *block = new uint8_t[rec.size()];
        std::memcpy(block, rec.data(), rec.size());
        ASSERT_EQ(VIO_LogicCtrlUpdateMouseInfo(kStm, block, rec.size()), 0);
        // The block goes back as task VIO returns it right after the handler.
        delete[] block;
    }
    kept = m_->cursorData;
    ASSERT_NE(kept, nullptr);
    // Read under ASan: a reference into the freed block would be reported here.
    EXPECT_EQ(std::memcmp(kept, expect.data(), expect.size()), 0);
    EXPECT_EQ(m_->Width, 32u);
    EXPECT_EQ(m_->Stride, 128u);
    ASSERT_FALSE(g_sent.empty());
    EXPECT_EQ(g_sent[0].mouse, 0u);
    EXPECT_EQ(g_sent[0].rect.enable, 1u);
    EXPECT_EQ(g_sent[0].rect.x, 400);
    // An update without a pointer hides it and keeps the last cursor.
    std::vector<uint8_t> none = Update(0u, 410, 300, 0, 0, 0, 0, 0);
    g_sent.clear();
    ASSERT_EQ(VIO_LogicCtrlUpdateMouseInfo(kStm, none.data(), none.size()), 0);
    ASSERT_FALSE(g_sent.empty());
    EXPECT_EQ(g_sent[0].rect.enable, 0u);
    EXPECT_EQ(m_->TypeID, 0u);
    EXPECT_EQ(std::memcmp(m_->cursorData, expect.data(), expect.size()), 0);
}

TEST_F(VioPointerUpdateTest, ShownOnlyAfterTheEnginesDelayAndTheFirstReport)
{
    std::vector<uint8_t> rec = Update(253u, 200, 200, 16, 16, 32, 64, 64u * 16u);
    // The pointer shows once now - boundAt is greater than the delay: 15 - 5 = 10 is not yet
    // enough, 16 - 5 = 11 is. The difference is unsigned, so a wrapped timer still works: 20 -
    // 0xFFFFFFF0 gives 36. The last two rows hold the pointer back for a missing format report and
    // for the switch being off.
    const struct {
        const char *name;
        uint32_t delay, boundAt, now, reported, stateFlag;
        bool shown;
    } rows[] = {
        {"no delay", 0u, 0u, 0u, 1u, 1u, true},
        {"delay not passed", 10u, 5u, 15u, 1u, 1u, false},
        {"delay passed", 10u, 5u, 16u, 1u, 1u, true},
        {"across the wrap", 10u, 0xFFFFFFF0u, 20u, 1u, 1u, true},
        {"no format report yet", 0u, 0u, 0u, 0u, 1u, false},
        {"pointers off", 0u, 0u, 0u, 1u, 0u, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        Engine(r.delay, r.boundAt);
        VioSeamSetTimeoutCount(r.now);
        g_stVioState.dec[5].ReportStatus = r.reported;
        (void)VIO_MouseStateChanged(r.stateFlag);
        // Consecutive rows may lead to the same rectangle or the same hide. Without forgetting the
        // earlier ones, the repeat suppression could keep a row's record from being sent.
        std::memset(g_stVioMouseRectSaved, 0, sizeof g_stVioMouseRectSaved);
        g_sent.clear();
        ASSERT_EQ(VIO_LogicCtrlUpdateMouseInfo(kStm, rec.data(), rec.size()), 0);
        ASSERT_FALSE(g_sent.empty());
        EXPECT_EQ(g_sent[0].rect.enable, r.shown ? 1u : 0u);
        EXPECT_EQ(m_->TypeID, 253u) << "the cursor id is kept either way";
    }
    (void)VIO_MouseStateChanged(1u);
    // A stream without a decoder: refused.
    EXPECT_EQ(VIO_LogicCtrlUpdateMouseInfo(11u, rec.data(), rec.size()), 1);
    EXPECT_TRUE(video_master_test::Lines().Contains("decStmNo[11] is not exist, failed!"));
}

TEST_F(VioPointerUpdateTest, DetailSaveRecordsTheNextSixtyUpdates)
{
    char answer[128];
    ASSERT_EQ(VioLogicCtrlDebugSaveMouseDetailInfo(answer, sizeof answer), 0);
    EXPECT_STREQ(answer, "start to save next 60 times mouse detail info\r\n");
    // A second command during a running save returns 0 like the first; only the text tells that it
    // was not started.
    ASSERT_EQ(VioLogicCtrlDebugSaveMouseDetailInfo(answer, sizeof answer), 0);
    EXPECT_STREQ(answer, "last operation not finish, wait and try again\r\n");
    std::vector<uint8_t> rec = Update(0u, 2, 2, 0, 0, 0, 0, 0);
    // One update more than the save takes. The count stays at 60, so the 61st is handled but not
    // recorded.
    for (int i = 0; i < 61; ++i) {
        ASSERT_EQ(VIO_LogicCtrlUpdateMouseInfo(kStm, rec.data(), rec.size()), 0);
    }
    EXPECT_EQ(VioSeamMouseDetailCount(nullptr), 60u);
    // Done: the next command starts again.
    ASSERT_EQ(VioLogicCtrlDebugSaveMouseDetailInfo(answer, sizeof answer), 0);
    EXPECT_STREQ(answer, "start to save next 60 times mouse detail info\r\n");
    // Four bytes cannot hold the answer. The 1 comes from the buffer size, since a save still in
    // progress was answered with 0 above.
    EXPECT_EQ(VioLogicCtrlDebugSaveMouseDetailInfo(answer, 4u), 1);
}

// The remote mouse queue against a real shared-memory queue that the test reads as the other
// consumer does.
class VioRemoteMouseQueueTest : public VioPointerUpdateTest {
protected:
    void SetUp() override
    {
        VioPointerUpdateTest::SetUp();
        // The process id keeps test programs that run side by side apart. Segments left under the
        // same prefix are removed before the queue server starts.
        prefix_ = "vmq" + std::to_string(getpid());
        vyratest::UnlinkShmWithPrefix(prefix_);
        ASSERT_NE(OsShmAdvancedQueueServerInit(prefix_.c_str()), nullptr);
        OsShmQueueDesc desc{};
        desc.sizeClass = 0u;
        // Four buffers, few enough for the test to use up the whole pool.
        desc.count = 4u;
        ASSERT_EQ(OsShmAdvancedBuffCreateQueue(&desc, &que_), 0);
        ASSERT_EQ(OsShmAdvancedInitQueue(que_, "reader"), 0);
        ASSERT_EQ(OsShmAdvancedInitQueue(que_, "VIDEO"), 0);
        ASSERT_EQ(OsShmAdvancedActivateQueue(que_, 1), 0);
    }
    // Copying is closed before the queue it writes to goes away, and the shared memory is unlinked
    // after that. The base class comes last because it restores the seams.
    void TearDown() override
    {
        (void)VioCloseCopyRemoteMousePosition();
        (void)OsShmAdvancedQueueDeinit(nullptr);
        vyratest::UnlinkShmWithPrefix(prefix_);
        VioPointerUpdateTest::TearDown();
    }
    // Reads up to eight buffers at a time until none is left. Each one is copied and then freed;
    // without the free its place in the pool of four would stay taken and later writes would fail.
    std::vector<std::vector<uint8_t>> Drain()
    {
        std::vector<std::vector<uint8_t>> out;
        QueueBuffer *bufs[8];
        uint32_t n;
        while ((n = OsShmAdvancedReadBulkQueue(que_, 0u, bufs, 8)) > 0u) {
            for (uint32_t i = 0; i < n; ++i) {
                out.emplace_back(bufs[i]->data, bufs[i]->data + bufs[i]->len);
                EXPECT_EQ(OsShmAdvancedMemFreeBuffer(bufs[i]), 0);
            }
        }
        return out;
    }
    std::string prefix_;
    uint32_t que_ = 0u;
};

TEST_F(VioRemoteMouseQueueTest, PositionsReachTheQueueWhileCopying)
{
    std::vector<uint8_t> rec = Update(253u, 640, 360, 16, 16, 32, 64, 64u * 16u);
    // Not copying yet: nothing is written.
    EXPECT_EQ(CopyRemoteMousePositionParam(rec.data(), rec.size()), 0);
    EXPECT_TRUE(Drain().empty());
    // 205 and 200 are refused as stream numbers while 201 is accepted, and accepting it is what
    // starts the copying.
    EXPECT_EQ(VioSetRemoteMouseQueHandle(205u, que_), 1);
    EXPECT_EQ(VioSetRemoteMouseQueHandle(200u, que_), 1);
    ASSERT_EQ(VioSetRemoteMouseQueHandle(201u, que_), 0);
    EXPECT_EQ(VioGetRemoteMouseQueHandle(), que_);
    const uint32_t dot171 = VioDotCount(171u);
    ASSERT_EQ(CopyRemoteMousePositionParam(rec.data(), rec.size()), 0);
    EXPECT_EQ(VioDotCount(171u), dot171 + 1u);
    const auto got = Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], std::vector<uint8_t>(rec.begin(), rec.begin() + 28)) << "the 28-byte head, no image";
    // A short record is refused; the queue's pool running dry drops the position, logged.
    EXPECT_EQ(CopyRemoteMousePositionParam(rec.data(), 20u), 1);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(CopyRemoteMousePositionParam(rec.data(), rec.size()), 0);
    }
    const uint32_t dot170 = VioDotCount(170u);
    // The fifth position finds no free buffer: it returns 1 and counts dot 170, and the four
    // already queued are still delivered.
    EXPECT_EQ(CopyRemoteMousePositionParam(rec.data(), rec.size()), 1);
    EXPECT_EQ(VioDotCount(170u), dot170 + 1u);
    EXPECT_EQ(Drain().size(), 4u);
    // Deleting while copying is refused; after the copy is closed it succeeds.
    EXPECT_EQ(VioDeleteMouseQueHandle(201u, que_), 1);
    EXPECT_TRUE(video_master_test::Lines().Contains("mouseStmNo[201] not stopped, queHandle["));
    ASSERT_EQ(VioCloseCopyRemoteMousePosition(), 0);
    EXPECT_EQ(VioDeleteMouseQueHandle(201u, que_), 0);
    // A successful delete resets the handle to 0, the value that stands for no queue.
    EXPECT_EQ(VioGetRemoteMouseQueHandle(), 0u);
    EXPECT_EQ(VioDeleteMouseQueHandle(7u, que_), 1);
}

}  // namespace vio_mouse_test
