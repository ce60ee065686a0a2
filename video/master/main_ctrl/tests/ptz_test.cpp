// The unified pan/tilt/zoom conversions on the range tables of one, two and three cameras, a
// round-trip property over a grid, the unified interface through camera control on port 0 with
// the camera configuration's calls scripted, and the cut-out rectangle check.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "main_ctrl_fixture.h"
#include "main_ctrl_internal.h"
#include "master_test_support.h"

// Named, not anonymous: the test sources of this program are compiled as one unit.
namespace unified_ptz {

using main_ctrl_test::MainCtrlTest;
using main_ctrl_test::NorthReply;
using main_ctrl_test::NorthRequest;
using video_master_test::Lines;

// The pure conversions, with the log lines captured.
class UnifiedPtz : public ::testing::Test {
protected:
    // The tests read Lines() for the conversions' messages, so capture has to be on before the
    // first call.
    void SetUp() override { video_master_test::CaptureLines(); }
    void TearDown() override { video_master_test::StopCapture(); }
};

// Builds one row of a range table: the outside values start..end that the row covers, its type,
// its camera and its zoom factor limits. In the tests below a type 0 row converts to engine pan,
// tilt and zoom, a type 1 row to a cut-out of the frame.
VyraVideoCamZoomRange Row(double start, double end, uint8_t type, int32_t cam, float fmin, float fmax)
{
    VyraVideoCamZoomRange r{};
    r.start = start;
    r.end = end;
    r.type = type;
    r.camId = cam;
    r.factorMin = fmin;
    r.factorMax = fmax;
    return r;
}

TEST_F(UnifiedPtz, BarCameraConvertsToTheEngineScaleAndBack)
{
    const VyraVideoCamZoomRange bar = Row(0.0, 1000.0, 0u, 0, 1.0f, 11.05f);
    VideoEnginePtz e{};
    ASSERT_EQ(TransTenCentPTZ2VideoPTZ(bar, VyraVideoOutsidePtz{500, 500, 500}, &e, true), 0u);
    // Equal outside values give three different engine values, so each axis has its own scale.
    // PtzRequestTest reuses these numbers.
    EXPECT_EQ(e.pan, 3049);
    EXPECT_EQ(e.tilt, 4642);
    EXPECT_EQ(e.zoom, 8532);
    VyraVideoOutsidePtz back{};
    ASSERT_EQ(TransVideoPTZ2TenCentPTZ(bar, e, &back, true), 0u);
    EXPECT_EQ(back.pan, 500);
    EXPECT_EQ(back.tilt, 500);
    EXPECT_EQ(back.zoom, 500);
    // A row whose start equals its end has no width to scale over, so it is refused with 1.
    EXPECT_EQ(TransTenCentPTZ2VideoPTZ(Row(5.0, 5.0, 0u, 0, 1.0f, 3.0f), VyraVideoOutsidePtz{}, &e, true), 1u);
    EXPECT_TRUE(Lines().Contains("[T2V] Invalid Config Range!"));
}

// One pan and zoom with the cut-out expected from them. The tilt is held at 500 and the top edge
// is not compared.
struct EptzCase {
    int32_t pan;
    int32_t zoom;
    uint32_t x;
    uint32_t width;
    uint32_t height;
};

// The factor runs from 1 to 3 over zoom 0..1000 and divides the 3840x2160 frame; the pan places
// the window's centre. Zoom 500 is factor 2, so 1920x1080, and pan 500 puts the centre at 1920, so
// x is 1920 - 960 = 960. At zoom 1000 and pan 1000 the centre would be 3840 and x 3200, which is
// held at 3840 - 1280 = 2560. Pan -50 and zoom 2000 act like 0 and 1000.
TEST_F(UnifiedPtz, EptzCutOutFollowsTheZoomFactorAndStaysInTheFrame)
{
    const VyraVideoCamZoomRange one = Row(0.0, 1000.0, 1u, 0, 1.0f, 3.0f);
    const EptzCase cases[] = {
        {0, 1000, 0u, 1280u, 720u},    {1000, 1000, 2560u, 1280u, 720u}, {500, 1000, 1280u, 1280u, 720u},
        {500, 0, 0u, 3840u, 2160u},    {500, 500, 960u, 1920u, 1080u},   {-50, 2000, 0u, 1280u, 720u},
    };
    for (const EptzCase &c : cases) {
        VideoEnginePtz e{};
        ASSERT_EQ(TransTenCentPTZ2VideoPTZ(one, VyraVideoOutsidePtz{c.pan, 500, c.zoom}, &e, false), 0u);
        EXPECT_EQ(e.width, c.width) << c.pan << "/" << c.zoom;
        EXPECT_EQ(e.height, c.height) << c.pan << "/" << c.zoom;
        EXPECT_EQ(e.x, c.x) << c.pan << "/" << c.zoom;
    }
}

TEST_F(UnifiedPtz, RangeTablesPickTheRowOfThePan)
{
    std::vector<VyraVideoCamZoomRange> rows;
    ASSERT_EQ(CamConfigInfoInit(rows, 3u), 0u);
    // Both ends of a row belong to it and the first match wins. A pan outside all rows gives
    // nullptr, so a result is checked before it is read.
    auto pick = [&rows](double pan) -> const VyraVideoCamZoomRange * {
        for (const VyraVideoCamZoomRange &r : rows) {
            if (r.start <= pan && pan <= r.end) {
                return &r;
            }
        }
        return nullptr;
    };
    ASSERT_NE(pick(650.0), nullptr);
    EXPECT_EQ(pick(650.0)->camId, 0);
    EXPECT_EQ(pick(650.0)->type, 1u);
    EXPECT_EQ(pick(1001.0), nullptr);
    // The source range 3..3 is empty, so the target's lower end, 11, comes back instead of a
    // division by zero.
    EXPECT_DOUBLE_EQ(RemapRange(7.0, 3.0, 3.0, 11.0, 20.0), 11.0);
    EXPECT_TRUE(Lines().Contains("RemapRange: Divide by zero risk! fromMax==fromMin"));
}

// Outside -> engine -> outside stays within one unit wherever the engine does not clamp.
TEST_F(UnifiedPtz, RoundTripStaysWithinOneUnitOverAGrid)
{
    const VyraVideoCamZoomRange bar = Row(0.0, 1000.0, 0u, 0, 1.0f, 11.05f);
    const VyraVideoCamZoomRange mech = Row(0.0, 300.0, 0u, 1, 1.4f, 4.0f);
    const VyraVideoCamZoomRange eptz = Row(301.0, 700.0, 1u, 0, 1.0f, 3.0f);
    // The steps do not divide 1000, so the last values are 949, 948 and 996: the upper end itself
    // is not visited.
    for (int32_t p = 0; p <= 1000; p += 73) {
        for (int32_t t = 0; t <= 1000; t += 79) {
            for (int32_t z = 0; z <= 1000; z += 83) {
                VideoEnginePtz e{};
                VyraVideoOutsidePtz back{};
                ASSERT_EQ(TransTenCentPTZ2VideoPTZ(bar, VyraVideoOutsidePtz{p, t, z}, &e, true), 0u);
                ASSERT_EQ(TransVideoPTZ2TenCentPTZ(bar, e, &back, true), 0u);
                // The outside values are whole numbers, so rounding on the way there and back may
                // cost one unit.
                EXPECT_LE(std::abs(back.pan - p), 1) << p << "," << t << "," << z;
                EXPECT_LE(std::abs(back.tilt - t), 1) << p << "," << t << "," << z;
                EXPECT_LE(std::abs(back.zoom - z), 1) << p << "," << t << "," << z;
                // Brings the grid value into the second row's 0..300, rounding down: p = 949 gives
                // 284.
                const int32_t mp = p * 300 / 1000;
                const int32_t mt = t * 300 / 1000;
                const int32_t mz = z * 300 / 1000;
                ASSERT_EQ(TransTenCentPTZ2VideoPTZ(mech, VyraVideoOutsidePtz{mp, mt, mz}, &e, false), 0u);
                ASSERT_EQ(TransVideoPTZ2TenCentPTZ(mech, e, &back, false), 0u);
                EXPECT_LE(std::abs(back.pan - mp), 1);
                EXPECT_LE(std::abs(back.tilt - mt), 1);
                EXPECT_LE(std::abs(back.zoom - mz), 1);
            }
        }
    }
    // The cut-out's centre: only where the window lies inside the frame.
    for (int32_t z = 301; z <= 700; z += 13) {
        for (int32_t p = 301; p <= 700; p += 11) {
            VideoEnginePtz e{};
            ASSERT_EQ(TransTenCentPTZ2VideoPTZ(eptz, VyraVideoOutsidePtz{p, 500, z}, &e, false), 0u);
            // Half the window's width in pan units, the 3840 pixels of the frame standing for the
            // 399 units from 301 to 700. A width of 1280 gives 66.5.
            const double half = e.width / 2.0 / 3840.0 * 399.0;
            // Near an edge the window is pushed back into the frame and its centre no longer tells
            // the pan. With half at 66.5, pans from 369 to 632 are compared; a full-width window
            // leaves none. The extra 1.0 allows for rounding.
            if (p - 301 < half + 1.0 || 700 - p < half + 1.0) {
                continue;
            }
            VyraVideoOutsidePtz back{};
            ASSERT_EQ(TransVideoPTZ2TenCentPTZ(eptz, e, &back, false), 0u);
            EXPECT_LE(std::abs(back.pan - p), 1) << p << "," << z;
            EXPECT_LE(std::abs(back.zoom - z), 1) << p << "," << z;
        }
    }
}

// The rectangle's values stand in the order width, height, left, top.
struct RectCase {
    uint32_t cam;
    VyraVideoRect rect;
    uint32_t result;
};

// A window may touch the frame's edge but not cross it: 3740 + 100 = 3840 passes, 2061 + 100 =
// 2161 does not. Left 0xFFFFFF00 plus width 256 wraps to 0 in 32 bits and must still be refused,
// so a plain sum is not enough for the check.
TEST_F(UnifiedPtz, RectangleCheck)
{
    const RectCase cases[] = {
        {0u, {3840u, 2160u, 0u, 0u}, 0u},         {0u, {3840u, 2160u, 1u, 0u}, 2u},
        {0u, {0u, 2160u, 0u, 0u}, 2u},            {0u, {256u, 16u, 0xFFFFFF00u, 0u}, 2u},
        {2u, {100u, 100u, 3740u, 2060u}, 0u},     {3u, {100u, 100u, 0u, 0u}, 2u},
        {1u, {100u, 2161u, 0u, 0u}, 2u},          {1u, {100u, 100u, 0u, 2061u}, 2u},
    };
    for (const RectCase &c : cases) {
        EXPECT_EQ(VyraVideoCheckRectIsValid(c.cam, c.rect), c.result) << c.rect.left << "_" << c.rect.width;
    }
    EXPECT_TRUE(Lines().Contains("Camera Index [3] is Invalid!"));
}

// What the scripted camera calls answer and record. There is no lock around these, so a test
// changes them between requests, once the previous reply is in.
uint32_t g_count = 1u;
bool g_bar = true;
std::vector<VideoEnginePtz> g_moves;
VideoEnginePtz g_pos{};
int32_t g_posCam = 0;
uint32_t Count()
{
    return g_count;
}
bool Bar(uint32_t)
{
    return g_bar;
}
// Shares g_bar with Bar, so the two answers cannot disagree within a test.
bool FirstInner()
{
    return g_bar;
}
// Keeps a copy of the position, so a test can look at it after the request is over.
uint32_t Move(uint32_t, const VideoEnginePtz *pos)
{
    g_moves.push_back(*pos);
    return 0u;
}
uint32_t Position(VideoEnginePtz *pos, int32_t *cam)
{
    *pos = g_pos;
    *cam = g_posCam;
    return 0u;
}

class PtzRequestTest : public MainCtrlTest {
protected:
    void SetUp() override
    {
        MainCtrlTest::SetUp();
        ASSERT_EQ(ClientInit(), VYRA_VIDEO_OK);
        // Only the recorded moves are emptied here. The count, the bar flag, the position and its
        // camera keep their last values, so each test sets the ones it depends on.
        g_moves.clear();
        JbxvMcSeamPtzCalls() = JbxvMcPtzCalls{Count, Bar, Move, Position};
        JbxvMcSeamSetFirstInputInnerPtzf(FirstInner);
        // Marks port 0's engine as open by hand, since no open request is sent.
        VideoInEngineAt(0u)->state = 1u;
    }
    void TearDown() override
    {
        // VCTL has handled all this test sent before its state is put back.
        Barrier();
        JbxvMcSeamPtzCalls() = JbxvMcPtzCalls{};
        JbxvMcSeamSetFirstInputInnerPtzf(nullptr);
        VideoInEngineAt(0u)->state = 0u;
        MainCtrlTest::TearDown();
    }
};

TEST_F(PtzRequestTest, PortZeroRunsTheUnifiedConversion)
{
    // Pan, tilt and zoom come first in the body. Control 18 sets the position and 19 reads it.
    int32_t body[4] = {500, 500, 500, 0};
    g_count = 1u;
    g_bar = true;
    NorthReply set = NorthRequest(VYRA_VIDEO_MSG_CAMERA_CONTROL, 0u, 18u, body, sizeof body);
    EXPECT_EQ(set.result, 0u);
    ASSERT_EQ(g_moves.size(), 1u);
    EXPECT_EQ(g_moves[0].pan, 3049);
    // The engine position that 500, 500, 500 converts to on the bar row, so the read below has to
    // give 500 back.
    g_pos = VideoEnginePtz{3049, 4642, 8532, 0u, 0u, 0u, 0u};
    NorthReply get = NorthRequest(VYRA_VIDEO_MSG_CAMERA_CONTROL, 0u, 19u, body, sizeof body);
    EXPECT_EQ(get.result, 0u);
    // The reply is four 32-bit values. The size must hold before the copy below reads 16 bytes.
    ASSERT_EQ(get.data.size(), 16u);
    int32_t out[4];
    std::memcpy(out, get.data.data(), sizeof out);
    EXPECT_EQ(out[0], 500);
    EXPECT_EQ(out[2], 500);
    // Three cameras: pan 1001 is on no camera's range. Two cameras: camera 7 is on no row.
    g_count = 3u;
    g_bar = false;
    int32_t beyond[4] = {1001, 0, 0, 0};
    EXPECT_EQ(NorthRequest(VYRA_VIDEO_MSG_CAMERA_CONTROL, 0u, 18u, beyond, sizeof beyond).result, 1u);
    g_count = 2u;
    g_posCam = 7;
    EXPECT_EQ(NorthRequest(VYRA_VIDEO_MSG_CAMERA_CONTROL, 0u, 19u, body, sizeof body).result, 1u);
    g_posCam = 0;
    EXPECT_TRUE(Lines().Contains("VyraVideoSetPTZ Input Error."));
    EXPECT_TRUE(Lines().Contains("CamID[7] error"));
}

}  // namespace unified_ptz
