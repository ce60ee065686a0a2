// The camera cut-out settings on the stand-in graph library with no live slave: the move and
// speed tables, the requests that only a slave would take, the boundary state of a crop
// rectangle per terminal model, the window-destroyed notice, and the overlay record's texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "osv_eptz.h"
#include "osv_fake_vlink_test.h"
#include "osv_slave_sync.h"

namespace {

using osv_test::FakeVlink;

// The model source is a plain function that takes no argument, so a test hands it the model name
// through this variable. Null stands for no model at all, which the boundary table treats as a
// case of its own.
const char *g_model = nullptr;
const char *TestModel()
{
    return g_model;
}

// Each test starts with no model name, an empty model cache and the base fixture's state, and
// TearDown takes the hook out again so that no model name reaches a later test.
class OsvEptzTest : public osv_test::FakeVlinkTest {
protected:
    void SetUp() override
    {
        FakeVlinkTest::SetUp();
        g_model = nullptr;
        OsvSetTermModelSource(&TestModel);
        // The model is cached after its first read, so the cache has to be emptied along with the
        // change of source.
        OsvResetTermModel();
        ASSERT_EQ(OsvInitViblendCfg(), 0);
    }
    void TearDown() override
    {
        // The slave checks made the heartbeat instance: no later test inherits it.
        ProcessSync::ClearInstance();
        OsvSetTermModelSource(nullptr);
        OsvResetTermModel();
        FakeVlinkTest::TearDown();
    }
    // Counts trace lines, while FakeVlink::Count counts calls into the graph library; the two are
    // easily mixed up.
    static size_t Count(const std::string &t) { return video_master_test::Lines().Count(t); }
};

TEST_F(OsvEptzTest, MovesAndSpeedsGoThroughTheirTables)
{
    // The expectations below hold only without a live slave, so the test stops here if one is
    // reported.
    ASSERT_EQ(IsSlaveNormal(), 0);
    // cmd is compared only where called is true; the 0 in the refused rows is a filler.
    struct Row {
        uint32_t move;
        int result;
        bool called;
        uint32_t cmd;
    };
    // Moves 0 to 5 become commands 3 to 8, move 6 becomes 0 and move 7 becomes 2. From 8 on the
    // answer is 1 and the library is not called.
    const Row rows[] = {{0, 0, true, 3},  {1, 0, true, 4},  {2, 0, true, 5},  {3, 0, true, 6},
                        {4, 0, true, 7},  {5, 0, true, 8},  {6, 0, true, 0},  {7, 0, true, 2},
                        {8, 1, false, 0}, {9, 1, false, 0}, {40, 1, false, 0}};
    for (const Row &r : rows) {
        // Clears the recorded calls, so the count of 1 applies to this row alone. The trace lines
        // survive it: the line for move 9 is still found after the row for move 40 has reset the
        // calls.
        FakeVlink::Reset();
        EXPECT_EQ(OsvSetEptzMoveCmd(12u, nullptr, r.move), r.result) << r.move;
        ASSERT_EQ(FakeVlink::Count("VyraVideoSetEptzMove"), r.called ? 1u : 0u) << r.move;
        if (r.called) {
            EXPECT_EQ(FakeVlink::Arg("VyraVideoSetEptzMove", 0), 12u);
            EXPECT_EQ(FakeVlink::Arg("VyraVideoSetEptzMove", 1), r.cmd) << r.move;
        }
    }
    // Move 8 ends the table without a trace; 9 and above are named.
    EXPECT_EQ(Count("invalid move[8]"), 0u);
    EXPECT_EQ(Count("invalid move[9]! viPort[12]"), 1u);
    // The library's failure is passed on.
    FakeVlink::Script("VyraVideoSetEptzMove", 7);
    // 7 differs from the 1 of a refused move, which shows that the library's own code comes back.
    EXPECT_EQ(OsvSetEptzMoveCmd(12u, nullptr, 0u), 7);
    EXPECT_EQ(Count("VlinkSetEptzMoveCmdCtrl failed! viPort[12]"), 1u);

    // Without a live slave the speed is set here.
    for (uint32_t speed = 0; speed < 4u; ++speed) {
        FakeVlink::Reset();
        // Speeds 0, 1 and 2 reach the library unchanged as argument 1; 3 is the first one refused.
        EXPECT_EQ(OsvSetEptzSpeedCmd(67u, speed), speed < 3u ? 0 : 1) << speed;
        ASSERT_EQ(FakeVlink::Count("VyraVideoSetEptzMoveSpeed"), speed < 3u ? 1u : 0u);
        if (speed < 3u) {
            EXPECT_EQ(FakeVlink::Arg("VyraVideoSetEptzMoveSpeed", 1), speed);
        }
    }
    EXPECT_EQ(Count("invalid speed[3]! viPort[67]."), 1u);
    FakeVlink::Script("VyraVideoSetEptzMoveSpeed", 5);
    EXPECT_EQ(OSV_SetEptzMoveSpeed(4u, 1u), 5);
    EXPECT_EQ(Count("VlinkSetEptzMoveSpeed failed! viPort[4]"), 1u);
}

TEST_F(OsvEptzTest, SlaveOnlyRequestsSucceedWithoutEffectAndNeedTheLayer)
{
    const uint32_t rect[4] = {1, 2, 3, 4};
    EXPECT_EQ(OsvSetEptzPanTiltParam(67u, 5u), 0);
    EXPECT_EQ(OsvSetEptzZoomParam(5u, 5u), 0);
    // Move 3 on port 12 reaches the library as command 6 in the table test. Here, on port 67 with
    // a rectangle, it answers 0 and the empty call order below shows that nothing was called.
    EXPECT_EQ(OsvSetEptzMoveCmd(67u, rect, 3u), 0);
    EXPECT_EQ(OsvGetEptzAbsParam(), 1);
    EXPECT_EQ(Count("not functionable"), 1u);
    EXPECT_EQ(OS_GetCurrentCamera(), 0);
    EXPECT_EQ(OS_NotifyPrivacyCoverReady(), 0);
    EXPECT_EQ(FakeVlink::CallOrder(), "");
    // With the layer marked as not initialised, the same kind of request turns from 0 to 1. The
    // three calls that follow each leave one trace, hence the total of 3.
    OsvSetInitStatus(false);
    EXPECT_EQ(OsvSetEptzPanTiltParam(67u, 5u), 1);
    EXPECT_EQ(Count("OSV init not ok! viPort[67]."), 1u);
    EXPECT_EQ(OsvSetEptzMoveCmd(67u, nullptr, 3u), 1);
    EXPECT_EQ(OsvSetEptzSpeedCmd(67u, 1u), 1);
    EXPECT_EQ(Count("OSV init not ok!"), 3u);
    EXPECT_EQ(FakeVlink::CallOrder(), "");
}

TEST_F(OsvEptzTest, CropRectangleIsSetAndReadAsFourWords)
{
    const uint32_t rect[4] = {10, 20, 110, 70};
    ASSERT_EQ(OSV_SetEptzRect(9u, rect, 1u), 0);
    EXPECT_EQ(FakeVlink::CallOrder(), "VyraVideoSetCropRect");
    for (unsigned i = 0; i < 6u; ++i) {
        // The port comes first, then the four words in order. The last slot is 0 although force
        // was 1, so the flag shows in the trace but not in that slot.
        const uint64_t want[6] = {9, 10, 20, 110, 70, 0};
        EXPECT_EQ(FakeVlink::Arg("VyraVideoSetCropRect", i), want[i]) << i;
    }
    EXPECT_EQ(Count("before: viPort[9]: L-T-R-B[10-20-110-70] force[1]"), 1u);
    EXPECT_EQ(OSV_SetEptzRect(9u, nullptr, 0u), 1);
    EXPECT_EQ(Count("null param! viPort[9]"), 1u);
    FakeVlink::Script("VyraVideoSetCropRect", 3);
    EXPECT_EQ(OSV_SetEptzRect(9u, rect, 0u), 3);
    EXPECT_EQ(Count("VyraVideoSetCropRect failed! viPort[9]"), 1u);

    FakeVlink::SetCropRect(tagVyraVideoRect{5, 6, 7, 8, 1});
    tagVyraVideoRect got{};
    ASSERT_EQ(OSV_GetEptzRect(9u, &got), 0);
    EXPECT_EQ(got.reserved, 1);
    // 42 is a marker: the library's rectangle carries reserved 1, so finding 42 afterwards proves
    // that only the four coordinates were copied. OSV_GetEptzRect above does hand reserved over.
    tagVyraVideoRect loc{0, 0, 0, 0, 42};
    ASSERT_EQ(OSV_GetCurrentLocation(9u, &loc), 0);
    EXPECT_EQ((std::vector<uint32_t>{loc.x, loc.y, loc.width, loc.height}), (std::vector<uint32_t>{5, 6, 7, 8}));
    EXPECT_EQ(loc.reserved, 42);
    EXPECT_EQ(Count("GetEptzRect OK. viPort[9] rect[5, 6, 7, 8]"), 1u);
    // A failed read leaves the caller's rectangle as it was.
    FakeVlink::Script("VyraVideoGetCropRect", 4);
    tagVyraVideoRect kept{1, 1, 1, 1, 1};
    EXPECT_EQ(OSV_GetCurrentLocation(9u, &kept), 4);
    EXPECT_EQ(kept.x, 1u);
    EXPECT_EQ(Count("VyraVideoGetCropRect failed!"), 1u);
    EXPECT_EQ(Count("GetEptzRect failed! viPort[9]"), 1u);
}

TEST_F(OsvEptzTest, BoundaryStatePerRectangleAndModel)
{
    // state counts only when result is 0; for a refused rectangle the caller's bytes must stay as
    // they were.
    struct Row {
        const char *model;
        tagVyraVideoRect rect;
        int result;
        TagOsSEptzState state; // left, top, right, bottom, zoomMax, zoomMin
    };
    // The last two coordinates act as the end corner, so {100, 100, 1380, 820} spans 1280 by 720
    // and touches no edge of 3840 by 2160. That span is the zoom limit without a model or for
    // BX40, but not for KRM5 with reserved 1, which reaches it at 1038 by 584. KRM alone does not
    // count as KRM5. An end equal to its begin, or beyond the frame, is refused.
    const Row rows[] = {
        {nullptr, {0, 0, 3840, 2160, 0}, 0, {1, 1, 1, 1, 0, 1}},
        {"", {100, 100, 1380, 820, 0}, 0, {0, 0, 0, 0, 1, 0}},
        {"BX40", {100, 100, 1380, 820, 0}, 0, {0, 0, 0, 0, 1, 0}},
        {"KRM5", {100, 100, 1380, 820, 1}, 0, {0, 0, 0, 0, 0, 0}},
        {"KRM5-X", {0, 0, 3840, 2160, 1}, 0, {1, 1, 1, 1, 0, 0}},
        {"KRM5", {0, 0, 3840, 2160, 2}, 0, {1, 1, 1, 1, 0, 1}},
        {"KRM5", {0, 0, 1038, 584, 0}, 0, {1, 1, 0, 0, 0, 0}},
        {"KRM5", {0, 0, 1038, 584, 1}, 0, {1, 1, 0, 0, 1, 0}},
        {"KRM", {0, 0, 1038, 584, 0}, 0, {1, 1, 0, 0, 1, 0}},
        {nullptr, {10, 10, 10, 20, 0}, 1, {}},
        {nullptr, {0, 0, 0, 0, 0}, 1, {}},
        {nullptr, {3840, 0, 3841, 10, 0}, 1, {}},
        {nullptr, {0, 2159, 10, 2161, 0}, 1, {}},
    };
    for (const Row &r : rows) {
        // Without this the first model read would stay cached and answer for all later rows.
        OsvResetTermModel();
        g_model = r.model;
        FakeVlink::SetCropRect(r.rect);
        TagOsSEptzState s;
        // The pattern makes any byte left unwritten on success, or written on failure, show up in
        // the memcmp of the whole struct.
        std::memset(&s, 0x5a, sizeof s);
        const TagOsSEptzState before = s;
        const std::string what = std::string(r.model != nullptr ? r.model : "(none)") + " " +
                                 std::to_string(r.rect.x) + "," + std::to_string(r.rect.width);
        ASSERT_EQ(OSV_GetEptzBoundaryState(2u, &s), r.result) << what;
        const TagOsSEptzState &want = r.result == 0 ? r.state : before;
        EXPECT_EQ(std::memcmp(&s, &want, sizeof s), 0) << what;
    }
    EXPECT_EQ(Count("viPort[2], invalid rect: begin(0, 0), end(0, 0)"), 1u);
    EXPECT_EQ(Count("the terminal model is KRM5-X"), 1u);
    // A model once read is kept: the source is not asked again.
    OsvResetTermModel();
    g_model = "KRM5";
    FakeVlink::SetCropRect(tagVyraVideoRect{100, 100, 1380, 820, 1});
    TagOsSEptzState s{};
    ASSERT_EQ(OSV_GetEptzBoundaryState(2u, &s), 0);
    g_model = "OTHER";
    ASSERT_EQ(OSV_GetEptzBoundaryState(2u, &s), 0);
    // The kept KRM5 gives 0 here; a model outside that family, such as BX40 in the table, gives 1
    // for the same coordinates.
    EXPECT_EQ(s.isZoomMax, 0u);
    EXPECT_EQ(Count("the terminal model is OTHER"), 0u);
    // No rectangle from the library: its failure, the state untouched.
    FakeVlink::Script("VyraVideoGetCropRect", 6);
    TagOsSEptzState untouched{7, 7, 7, 7, 7, 7};
    EXPECT_EQ(OSV_GetEptzBoundaryState(2u, &untouched), 6);
    EXPECT_EQ(untouched.isLeft, 7u);
    EXPECT_EQ(Count("GetEptzRect failed! viPort[2]"), 1u);
    EXPECT_EQ(OSV_GetEptzBoundaryState(2u, nullptr), 1);
    EXPECT_EQ(Count("null state! viPort[2]"), 1u);
}

TEST_F(OsvEptzTest, WindowDestroyedStopsTheNodesRendering)
{
    // Port 65 is refused even with a usable handle, and port 3 because its handle is 0; both leave
    // the same trace text.
    EXPECT_EQ(OsvNotifyWindowDestroyed(65u, 0x400001u), 1);
    EXPECT_EQ(OsvNotifyWindowDestroyed(3u, 0u), 1);
    EXPECT_EQ(Count("winHandle is nullptr or invalid voPort[65]."), 1u);
    EXPECT_EQ(Count("winHandle is nullptr or invalid voPort[3]."), 1u);
    // Output 59 has no node: nothing is stopped.
    EXPECT_EQ(OsvNotifyWindowDestroyed(59u, 0x400001u), 1);
    EXPECT_EQ(FakeVlink::Count("VyraVideoVlinkVoStopRender"), 0u);
    // The stop call must carry the node that belongs to port 6, not the port number itself.
    const unsigned node = osv_test::VoNode(6u);
    EXPECT_EQ(OsvNotifyWindowDestroyed(6u, 0x400001u), 0);
    EXPECT_EQ(FakeVlink::Arg("VyraVideoVlinkVoStopRender", 0), node);
    EXPECT_EQ(FakeVlink::Arg("VyraVideoVlinkVoStopRender", 1), 0x400001u);
    // A failing stop is traced and still answered with 0.
    FakeVlink::Script("VyraVideoVlinkVoStopRender", 1);
    EXPECT_EQ(OsvNotifyWindowDestroyed(6u, 0x400001u), 0);
    EXPECT_EQ(Count("VyraVideoVlinkVoStopRender failed. voPort=6"), 1u);
}

TEST_F(OsvEptzTest, AntiJitterActsLocallyWithoutALiveSlave)
{
    EXPECT_EQ(OsvSetDecAntiJitterSwitch(3u, 1u), 0);
    EXPECT_EQ(FakeVlink::Count("VyraVideoSetDecAntiJitterStatus"), 1u);
    EXPECT_EQ(Count("Set Dec AntiJitter Switch ok. decPort[3]: status[1]."), 1u);
    // This trace marks the slave path being given up; the check after it confirms that no request
    // was begun, while the local call was still made and answered with 0.
    EXPECT_EQ(Count("msc sync abnormal! can't set slave !"), 1u);
    EXPECT_EQ(Count("request slave to set Dec AntiJitter begin."), 0u);
}

TEST_F(OsvEptzTest, OverlayRefusalsAndTheRecordsSlots)
{
    OsvOverlayCfg cfg;
    std::memset(&cfg, 0, sizeof cfg);
    cfg.dataLen = 0u;
    EXPECT_EQ(OsvSetOverlayConfig(1u, &cfg), 1);
    EXPECT_EQ(Count("no need to send config param to subSystem, inEngNo[1]"), 1u);
    EXPECT_EQ(OsvSetOverlayConfig(0u, nullptr), 1);
    EXPECT_EQ(Count("overlayParam is null"), 1u);
    // A length that would wrap the buffer size is refused before anything is counted.
    cfg.dataLen = 0xFFFFFFF0u;
    // 0xFFFFFFF0 is 16 short of 2 to the 32nd, so adding 16 or more in 32 bits would give a tiny
    // size.
    EXPECT_EQ(OsvSetOverlayConfig(0u, &cfg), 1);
    EXPECT_EQ(OSV_GetOverlayCfgCnt(), 0u);
    // Valid indexes run from 0 to 14 here and from 0 to 2 for the second table; the first index
    // past the end yields null.
    EXPECT_EQ(OsvGetOverlayParamByIdx(15u), nullptr);
    EXPECT_NE(OsvGetOverlayParamByIdx(14u), nullptr);
    EXPECT_EQ(OsvGetCapMovParamByIdx(3u), nullptr);
    EXPECT_NE(OsvGetCapMovParamByIdx(2u), nullptr);
    EXPECT_EQ(OsvGetOverlayVi(), 0u);
    VlinkAddOverlayCfgCnt();
    EXPECT_EQ(OSV_GetOverlayCfgCnt(), 1u);
    // The time text: one leading blank, month-day, then the time with milliseconds.
    OSV_UpdateOverlayCfgTime();
    // The text has 19 characters, yet 32 bytes are too few for the copy and 64 are enough. On
    // refusal the buffer becomes an empty string instead of keeping its old content.
    char small[32];
    std::memset(small, 'x', sizeof small);
    OSV_GetOverlayCfgTime(small, sizeof small);
    EXPECT_EQ(small[0], '\0');
    EXPECT_EQ(Count("memcpy_s err"), 1u);
    char text[64];
    OSV_GetOverlayCfgTime(text, sizeof text);
    const std::string t(text);
    // One blank, five characters of date, one blank and twelve of time make 19, which puts the
    // separators at 3, 6, 9 and 15.
    ASSERT_EQ(t.size(), 19u) << t;
    EXPECT_EQ(t[0], ' ');
    EXPECT_EQ(t[3], '-');
    EXPECT_EQ(t[6], ' ');
    EXPECT_EQ(t[9], ':');
    EXPECT_EQ(t[15], '.');
    OSV_GetOverlayCfgTime(nullptr, 64u);
    EXPECT_EQ(Count("input param err"), 1u);
}

} // namespace
