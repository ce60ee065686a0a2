// The input/output logic's camera and mouse calls of the layer, made as the logic makes them:
// each reaches the layer's operation and, through it, the stand-in graph library, with the
// logic's own records read and filled field by field; a test double of the logic, when one is
// installed, still takes every call instead.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "master_test_support.h"
#include "osv_fake_vlink_calls.h"
#include "osv_port_cfg_internal.h"
#include "osv_slave_sync.h"
#include "vio_internal.h"
#include "vio_os_adapt.h"
#include "vio_seam.h"
#include "vyra_video_os_config.h"

namespace {

using osv_test::FakeArg;
using osv_test::FakeCallOrder;

class OsvLogicEntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The seam is shared by the process. It is saved and emptied before the layer starts, so
        // the calls reach the layer, and it is put back last.
        saved_ = VideoVioSeamLogic();
        VideoVioSeamLogic().named = nullptr;
        osv_test::FakeLayerUp();
    }
    void TearDown() override
    {
        // The slave checks made the heartbeat instance: no later test inherits it.
        ProcessSync::ClearInstance();
        osv_test::FakeLayerDown();
        VideoVioSeamLogic() = saved_;
    }
    static size_t Count(const std::string &t) { return video_master_test::Lines().Count(t); }
    VideoVioLogicSeam saved_{};
};

// The fixture header has the same helper, but it brings in the library's record header, which
// cannot be included beside the logic's records. A port without a node fails the test and gives 0.
unsigned VoNodeOf(unsigned port)
{
    unsigned node = 0u;
    EXPECT_EQ(OsvGetNodeIdxByVo(port, &node), 0);
    return node;
}

TEST_F(OsvLogicEntryTest, CameraCallsReachTheLibrary)
{
    // With no working slave, the rows whose work would go to the slave expect a plain 0 and no
    // library call.
    ASSERT_EQ(IsSlaveNormal(), 0);
    const int32_t rect5[5] = {10, 20, 650, 380, 0};
    int dataWord = 0;
    void *data = &dataWord;
    tagVIO_S_EPTZ_ABS abs{};
    struct Row {
        const char *name;
        std::function<int32_t()> call;
        int32_t result;
        // Also the function name under which the arguments are looked up, so a row that lists
        // arguments must make exactly one call.
        std::string calls;
        std::vector<uint64_t> args; // of the one library call
    };
    // Camera in and out share one library function and differ only in its second argument, 0 or
    // 18. The encoder error's data pointer arrives as its low 32 bits with the sign extended:
    // 0x80001000 would become 0xFFFFFFFF80001000. Port 65 has no window to notify, so the call is
    // refused with 1 before the library.
    const Row rows[] = {
        {"move without location", [] { return OS_SetEptzMove(12u, nullptr, 6u); }, 0, "VyraVideoSetEptzMove", {12, 0}},
        // With a location the move is the slave's: none here.
        {"move with location", [&] { return OS_SetEptzMove(67u, rect5, 3u); }, 0, "", {}},
        {"speed", [] { return OS_SetEptzMoveSpeed(67u, 2u); }, 0, "VyraVideoSetEptzMoveSpeed", {67, 2}},
        {"pan-tilt", [] { return OS_SetEptzPanTiltParam(67u, 5u); }, 0, "", {}},
        {"zoom", [] { return OS_SetEptzZoomParam(67u, 5u); }, 0, "", {}},
        {"absolute", [&] { return OS_GetEptzAbsParam(67u, &abs); }, 1, "", {}},
        {"camera in", [] { return OS_ChangeCameraStatus(0u, 1u); }, 0, "VyraVideoReplaceViPort", {0, 0}},
        {"camera out", [] { return OS_ChangeCameraStatus(0u, 0u); }, 0, "VyraVideoReplaceViPort", {0, 18}},
        {"encoder error", [&] { return OS_ReportEncError(8u, data); }, 0, "VyraVideoReportEncError",
         {VoNodeOf(8u), static_cast<uint64_t>(static_cast<int64_t>(static_cast<int>(
                            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)))))}},
        {"window gone", [] { return OsvVoNotifyWindowDestroyed(3u, 0x1234u); }, 0, "VyraVideoVlinkVoStopRender",
         {VoNodeOf(3u), 0x1234u}},
        {"window of no port", [] { return OsvVoNotifyWindowDestroyed(65u, 0x1234u); }, 1, "", {}},
        {"anti-jitter", [] { return OS_SetDecAntiJitterSwitch(26u, 1u); }, 0, "VyraVideoSetDecAntiJitterStatus", {26, 1}},
        {"display", [] { return OsVidSetDispParam(0u, 1920u, 1080u, 60u); }, 0, "VyraVideoSetDispParam",
         {0, 1920, 1080, 60}},
    };
    for (const Row &r : rows) {
        osv_test::FakeReset();
        EXPECT_EQ(r.call(), r.result) << r.name;
        EXPECT_EQ(FakeCallOrder(), r.calls) << r.name;
        for (size_t i = 0; i < r.args.size(); ++i) {
            EXPECT_EQ(FakeArg(r.calls.c_str(), static_cast<unsigned>(i)), r.args[i]) << r.name << " arg " << i;
        }
    }
    // The captured lines are not cleared between rows, so these counts cover the whole table: one
    // row each writes the line.
    EXPECT_EQ(Count("not functionable"), 1u);
    EXPECT_EQ(Count("winHandle is nullptr or invalid voPort[65]."), 1u);
    osv_test::FakeScript("VyraVideoSetDispParam", 3);
    EXPECT_EQ(OsVidSetDispParam(0u, 1u, 2u, 3u), 3);
    EXPECT_EQ(Count("OSV_SetDispParam failed!"), 1u);
}

TEST_F(OsvLogicEntryTest, TheCutOutRecordIsReadAndFilledByField)
{
    tagOS_S_CUTOUT cut;
    // The fill makes a field that nobody set stand out, both here and in the records read back
    // below.
    std::memset(&cut, 0xA5, sizeof cut);
    // Three regions are announced, yet only the first one reaches the library, in a single call.
    cut.roiNum = 3u;
    cut.region[0].left = 10u;
    cut.region[0].top = 20u;
    cut.region[0].width = 100u;
    cut.region[0].height = 50u;
    ASSERT_EQ(OS_SetCutoutSrcRect(9u, &cut), 0);
    EXPECT_EQ(FakeCallOrder(), "VyraVideoSetCropRect");
    // Port, left, top, right, bottom and mode. The logic gives width and height where the library
    // wants corners: 10 + 100 = 110 and 20 + 50 = 70.
    const uint64_t want[6] = {9, 10, 20, 110, 70, 0};
    for (unsigned i = 0; i < 6u; ++i) {
        EXPECT_EQ(FakeArg("VyraVideoSetCropRect", i), want[i]) << i;
    }

    // The location: one entry, width and height from the corners, the flag word cleared, the
    // rest of the record as the caller left it.
    osv_test::FakeSetCropRect(5u, 6u, 105u, 56u, 1);
    tagOS_S_CUTOUT got;
    std::memset(&got, 0xA5, sizeof got);
    ASSERT_EQ(OS_GetCurrentLocation(9u, &got), 0);
    EXPECT_EQ(got.roiNum, 1u);
    EXPECT_EQ(got.region[0].left, 5u);
    EXPECT_EQ(got.region[0].top, 6u);
    EXPECT_EQ(got.region[0].width, 100u);
    EXPECT_EQ(got.region[0].height, 50u);
    EXPECT_EQ(got.region[0].flags[0], 0u);
    EXPECT_EQ(got.region[0].flags[1], 0u);
    // Still the fill pattern: the call must not clear or overwrite parts of the record that it
    // does not own.
    EXPECT_EQ(got.region[0].word, 0xA5A5A5A5u);
    EXPECT_EQ(got.region[1].left, 0xA5A5A5A5u);
    // A failed read leaves the record untouched.
    osv_test::FakeScript("VyraVideoGetCropRect", 4);
    tagOS_S_CUTOUT kept;
    std::memset(&kept, 0x11, sizeof kept);
    EXPECT_EQ(OS_GetCurrentLocation(9u, &kept), 4);
    EXPECT_EQ(kept.roiNum, 0x11111111u);
    EXPECT_EQ(Count("OSV_GetCurrentLocation fail!"), 1u);
}

TEST_F(OsvLogicEntryTest, BoundaryFlagsLandInTheLogicsOrder)
{
    // Left and top edges and the zoom-in limit, nothing else: every flag differs from its
    // neighbour in one of the two orders.
    struct Row {
        uint32_t l, t, r, b;
        tagVIO_S_EPTZ_STATE want; // bBottom, bLeft, bMax, bMin, bRight, bTop
    };
    // The edges belong to a picture of 3840 by 2160, and a cut of 1280 by 720 is the zoom-in
    // limit, bMax. The first row sits in the top left corner at that limit, the third in the
    // bottom right (3840 - 2560 = 1280). The second is the whole picture, so it touches all four
    // edges and sets bMin instead. The last touches no edge and sets bMax alone.
    const Row rows[] = {
        {0, 0, 1280, 720, {0, 1, 1, 0, 0, 1}},
        {0, 0, 3840, 2160, {1, 1, 0, 1, 1, 1}},
        {2560, 1440, 3840, 2160, {1, 0, 1, 0, 1, 0}},
        {100, 100, 1380, 820, {0, 0, 1, 0, 0, 0}},
    };
    for (const Row &r : rows) {
        osv_test::FakeSetCropRect(r.l, r.t, r.r, r.b, 0);
        tagVIO_S_EPTZ_STATE s;
        // A flag that the call left out would keep its 7s and fail the byte comparison.
        std::memset(&s, 0x7, sizeof s);
        ASSERT_EQ(OS_GetEptzBoundaryState(9u, &s), 0) << r.l << "," << r.t;
        EXPECT_EQ(std::memcmp(&s, &r.want, sizeof s), 0)
            << r.l << "," << r.t << ": " << s.bBottom << s.bLeft << s.bMax << s.bMin << s.bRight << s.bTop;
    }
    // An invalid rectangle leaves the flags as they were.
    osv_test::FakeSetCropRect(10u, 10u, 10u, 20u, 0);
    tagVIO_S_EPTZ_STATE kept{9, 9, 9, 9, 9, 9};
    EXPECT_EQ(OS_GetEptzBoundaryState(9u, &kept), 1);
    EXPECT_EQ(kept.bLeft, 9u);
}

// A null record is refused with its own line while the layer is up. Once the layer is down, the
// initialisation check refuses calls even when their record is good.
TEST_F(OsvLogicEntryTest, RecordCallsNeedTheLayerAndARecord)
{
    tagOS_S_CUTOUT cut{};
    tagVIO_S_EPTZ_STATE state{};
    EXPECT_EQ(OS_SetCutoutSrcRect(9u, nullptr), 1);
    EXPECT_EQ(Count("param is null! viPortId[9]."), 1u);
    EXPECT_EQ(OS_GetCurrentLocation(9u, nullptr), 1);
    EXPECT_EQ(Count("param invalid! viPort[9]."), 1u);
    EXPECT_EQ(OS_GetEptzBoundaryState(9u, nullptr), 1);
    EXPECT_EQ(Count("state invalid! viPort[9]."), 1u);
    // None of the refused calls got as far as the library.
    EXPECT_EQ(FakeCallOrder(), "");
    OsvSetInitStatus(false);
    EXPECT_EQ(OS_SetCutoutSrcRect(9u, &cut), 1);
    EXPECT_EQ(Count("OSV init not ok! viPortId[9]."), 1u);
    EXPECT_EQ(OS_GetCurrentLocation(9u, &cut), 1);
    EXPECT_EQ(OS_GetEptzBoundaryState(9u, &state), 1);
    EXPECT_EQ(OS_ChangeCameraStatus(0u, 1u), 1);
    EXPECT_EQ(OS_ReportEncError(8u, nullptr), 1);
    // One for each of the five calls since the layer went down; the cut-out's longer line contains
    // the same words and is counted too.
    EXPECT_EQ(Count("OSV init not ok!"), 5u);
    // Display parameters and anti-jitter check no initialisation.
    EXPECT_EQ(OsVidSetDispParam(0u, 1u, 2u, 3u), 0);
    EXPECT_EQ(OS_SetDecAntiJitterSwitch(26u, 0u), 0);
    // The order covers the test from its start, so it also shows that the five refused calls left
    // no trace in the library.
    EXPECT_EQ(FakeCallOrder(), "VyraVideoSetDispParam VyraVideoSetDecAntiJitterStatus");
}

// Fills the record by position as two 32-bit words. The copy takes the record's size from 8 bytes
// of source, so the record must not grow beyond that.
VyraVideoMouseParam Pair(uint32_t fps, uint32_t shape)
{
    VyraVideoMouseParam p;
    const uint32_t words[2] = {fps, shape};
    std::memcpy(&p, words, sizeof p);
    return p;
}

TEST_F(OsvLogicEntryTest, MouseCallsReachTheLibrary)
{
    struct Row {
        const char *name;
        std::function<int32_t()> call;
        std::string calls;
        std::vector<uint64_t> args;
    };
    // Showing and hiding enter through one function of the logic, and its second argument picks
    // the library call: 1 leads to VyraVideoShowMouse and 0 to VyraVideoHideMouse.
    const Row rows[] = {
        {"start", [] { return OS_MouseStart(2u); }, "VyraVideoMouseStart", {2}},
        {"display", [] { return OS_SetMouseDisplay(1u); }, "VyraVideoSetMouseDisplay", {1}},
        {"show", [] { return OS_SetMouseShowEnable(3u, 1u); }, "VyraVideoShowMouse", {3, 0, 0}},
        {"hide", [] { return OS_SetMouseShowEnable(3u, 0u); }, "VyraVideoHideMouse", {3}},
        {"upload", [] { return OS_SetLocalMouseQueHandle(1u, 77u); }, "VyraVideoUploadLocalMouse", {1, 77}},
        {"stop", [] { return OS_MouseStop(2u); }, "VyraVideoMouseStop", {2}},
    };
    for (const Row &r : rows) {
        osv_test::FakeReset();
        EXPECT_EQ(r.call(), 0) << r.name;
        EXPECT_EQ(FakeCallOrder(), r.calls) << r.name;
        for (size_t i = 0; i < r.args.size(); ++i) {
            EXPECT_EQ(FakeArg(r.calls.c_str(), static_cast<unsigned>(i)), r.args[i]) << r.name << " arg " << i;
        }
    }
    // A local mouse: flag and pair kept until it is attached, then handed over together.
    osv_test::FakeReset();
    const VyraVideoMouseParam pair = Pair(30u, 2u);
    ASSERT_EQ(OS_SetLocalMouseIndependent(1u, 1u), 0);
    ASSERT_EQ(OS_SetLocalMouseParam(1u, &pair), 0);
    // Still empty: neither setting may reach the library on its own.
    EXPECT_EQ(FakeCallOrder(), "");
    // Attaching makes the single call that carries both settings: the mouse number at argument 0,
    // the flag at 4, then the pair 30 and 2 at 5 and 6.
    ASSERT_EQ(OS_AttachLocalMouse2Vi(1u, 0u), 0);
    ASSERT_EQ(FakeCallOrder(), "VyraVideoMouseSetParam");
    EXPECT_EQ(FakeArg("VyraVideoMouseSetParam", 0), 1u);
    EXPECT_EQ(FakeArg("VyraVideoMouseSetParam", 4), 1u) << "independent";
    EXPECT_EQ(FakeArg("VyraVideoMouseSetParam", 5), 30u) << "frame rate";
    EXPECT_EQ(FakeArg("VyraVideoMouseSetParam", 6), 2u) << "shape";
    EXPECT_EQ(OS_SetLocalMouseParam(1u, nullptr), 1);
    EXPECT_EQ(Count("param is null! mouseId[1]."), 1u);
    ASSERT_EQ(OS_MouseStop(1u), 0);

    // Each failure is named by the call of the layer that failed, then once more.
    struct Failure {
        const char *library;
        std::function<int32_t()> call;
        const char *line;
    };
    // The line names the layer's operation and not the library's function, so a failed
    // VyraVideoHideMouse is reported under OSV_ShowLocalMouse, which serves both directions.
    const Failure failures[] = {
        {"VyraVideoMouseStart", [] { return OS_MouseStart(2u); }, "OSV_OpenMouse failed!"},
        {"VyraVideoMouseStop", [] { return OS_MouseStop(2u); }, "OSV_CloseMouse failed!"},
        {"VyraVideoSetMouseDisplay", [] { return OS_SetMouseDisplay(0u); }, "OSV_SetMouseDisplay failed!"},
        {"VyraVideoHideMouse", [] { return OS_SetMouseShowEnable(3u, 0u); }, "OSV_ShowLocalMouse failed!"},
        {"VyraVideoUploadLocalMouse", [] { return OS_SetLocalMouseQueHandle(1u, 5u); }, "OSV_UploadLocalMouse failed!"},
    };
    for (const Failure &f : failures) {
        osv_test::FakeScript(f.library, 6);
        EXPECT_EQ(f.call(), 6) << f.library;
        // Lines pile up over the loop, so the count of 1 holds only because each row looks for a
        // different text.
        EXPECT_EQ(Count(f.line), 1u) << f.line;
        // Back to success, so a scripted failure does not reach beyond its own row.
        osv_test::FakeScript(f.library, 0);
    }
}

TEST_F(OsvLogicEntryTest, ADoubleOfTheLogicTakesEveryCallInstead)
{
    // Static storage lets the lambda below use the list without a capture. It also outlives the
    // test, so it has to be cleared for a repeated run.
    static std::vector<std::string> seen;
    seen.clear();
    VideoVioSeamLogic().named = [](const char *name, uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
        seen.emplace_back(name);
        // 9 is returned by each of the four calls below, which shows that the double's answer
        // comes back unchanged.
        return 9;
    };
    EXPECT_EQ(OS_MouseStart(2u), 9);
    EXPECT_EQ(OS_SetEptzMoveSpeed(67u, 1u), 9);
    EXPECT_EQ(OsVidSetDispParam(0u, 1u, 2u, 3u), 9);
    EXPECT_EQ(SetSlaveRealTimeCalibrateState(1u, 2u, 3u), 9);
    EXPECT_EQ(seen, (std::vector<std::string>{"OS_MouseStart", "OS_SetEptzMoveSpeed", "OsVidSetDispParam",
                                               "SetSlaveRealTimeCalibrateState"}));
    // The double stands in front of the layer, so nothing may reach the library.
    EXPECT_EQ(FakeCallOrder(), "");
    VideoVioSeamLogic().named = nullptr;
    // Without the double the same call goes through the layer again and gives 0 in place of 9.
    EXPECT_EQ(SetSlaveRealTimeCalibrateState(1u, 2u, 3u), 0);
}

} // namespace
