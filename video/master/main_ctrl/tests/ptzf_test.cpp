// The cameras' cut-out, PTZF and tracking requests through the real client and VCTL: staging,
// the tracking step through the device manager's double and a recording cut-out call, the
// region check and the capability-gated queries.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "main_ctrl_fixture.h"
#include "main_ctrl_internal.h"
#include "master_test_support.h"
#include "video_neighbours.h"

// Named, not anonymous: the test sources of this program are compiled as one unit.
namespace camera_ptzf {

using main_ctrl_test::MainCtrlTest;
using main_ctrl_test::NorthReply;
using main_ctrl_test::NorthRequest;
using video_master_test::Lines;

std::mutex g_lock;
std::vector<std::string> g_commands;
bool Hook(NeighbourCall &call, int *)
{
    if (std::string(call.name) == "VdmSetPtzfCtrlParam") {
        std::lock_guard<std::mutex> g(g_lock);
        g_commands.push_back(std::to_string(call.args[0]) + ":" + std::to_string(call.args[1]));
    }
    return false;
}
std::vector<JbxvMcCutoutList> g_applied;
int32_t SetCutouts(uint32_t, const JbxvMcCutoutList *l)
{
    g_applied.push_back(*l);
    return 0;
}
uint32_t g_cap = 0x10111u;
uint32_t Cap()
{
    return g_cap;
}

// A cut-out body: roiNum ROIs of (x, y, w, h), a face rectangle, the apply flag.
std::vector<uint8_t> Cutout(uint32_t roiNum, uint8_t apply, const uint32_t roi[4], const uint32_t face[4],
                            uint32_t len = 788u)
{
    std::vector<uint8_t> b(788u, 0u);
    std::memcpy(b.data(), &roiNum, 4);
    for (uint32_t i = 0; i < roiNum && i < 15u; ++i) {
        std::memcpy(b.data() + 4 + i * 52u, roi, 16);
        std::memcpy(b.data() + 4 + i * 52u + 32, face, 16);
    }
    b[784] = apply;
    b.resize(len);
    return b;
}

class PtzfTest : public MainCtrlTest {
protected:
    void SetUp() override
    {
        MainCtrlTest::SetUp();
        ASSERT_EQ(ClientInit(), VYRA_VIDEO_OK);
        JbxvMcSeamResetPtzf();
        g_applied.clear();
        g_cap = 0x10111u;
        {
            std::lock_guard<std::mutex> g(g_lock);
            g_commands.clear();
        }
        JbxvMcSeamPtzfCalls() = JbxvMcPtzfCalls{Cap, SetCutouts, nullptr};
        VideoNeighbourSeamSetHook(Hook);
        for (uint32_t e = 36u; e <= 40u; ++e) {
            VideoInEngineAt(e)->state = 1u;
        }
    }
    void TearDown() override
    {
        // VCTL has handled all this test sent before its state is put back.
        Barrier();
        VideoNeighbourSeamSetHook(nullptr);
        JbxvMcSeamPtzfCalls() = JbxvMcPtzfCalls{};
        JbxvMcSeamResetPtzf();
        for (uint32_t e = 36u; e <= 40u; ++e) {
            VideoInEngineAt(e)->state = 0u;
        }
        MainCtrlTest::TearDown();
    }
};

TEST_F(PtzfTest, CutoutsAreStagedCheckedAndAppliedByTracking)
{
    const uint32_t roi[4] = {100u, 50u, 1280u, 720u};
    const uint32_t noFace[4] = {0u, 0u, 0u, 0u};
    std::vector<uint8_t> b = Cutout(1u, 1u, roi, noFace);
    EXPECT_EQ(NorthRequest(63u, 0u, 0u, b.data(), 788u, 39u).result, 3u);
    b = Cutout(0u, 1u, roi, noFace);
    EXPECT_EQ(NorthRequest(63u, 0u, 0u, b.data(), 788u, 36u).result, 1u);
    b = Cutout(1u, 1u, roi, noFace, 780u);
    EXPECT_EQ(NorthRequest(63u, 0u, 0u, b.data(), 780u, 36u).result, 2u);
    // Apply flag 0: stored for the camera, nothing pending, tracking leaves the logic alone.
    b = Cutout(2u, 0u, roi, noFace);
    EXPECT_EQ(NorthRequest(63u, 0u, 0u, b.data(), 788u, 36u).result, 0u);
    EXPECT_EQ(JbxvMcPendingCutouts(), 0u);
    EXPECT_EQ(NorthRequest(67u, 0u, 0u, nullptr, 0u, 36u).result, 0u);
    EXPECT_TRUE(g_applied.empty());
    // Applied: the rectangle reaches the logic as width, height, x, y.
    b = Cutout(1u, 1u, roi, noFace);
    EXPECT_EQ(NorthRequest(63u, 0u, 0u, b.data(), 788u, 37u).result, 0u);
    EXPECT_EQ(NorthRequest(67u, 0u, 0u, nullptr, 0u, 37u).result, 0u);
    ASSERT_EQ(g_applied.size(), 1u);
    EXPECT_EQ(g_applied[0].count, 1u);
    EXPECT_EQ(g_applied[0].entries[0].camIndex, 1u);
    EXPECT_EQ(g_applied[0].entries[0].rects[0].width, 1280u);
    EXPECT_EQ(g_applied[0].entries[0].rects[0].x, 100u);
    // A face outside its cut-out: refused and the list emptied.
    const uint32_t face[4] = {1300u, 60u, 200u, 200u};
    b = Cutout(1u, 1u, roi, face);
    EXPECT_EQ(NorthRequest(63u, 0u, 0u, b.data(), 788u, 36u).result, 0u);
    EXPECT_EQ(NorthRequest(67u, 0u, 0u, nullptr, 0u, 36u).result, 2u);
    EXPECT_EQ(JbxvMcPendingCutouts(), 0u);
    EXPECT_EQ(g_applied.size(), 1u);
    // The list holds 15: a request that would go past it changes nothing.
    b = Cutout(15u, 1u, roi, noFace);
    EXPECT_EQ(NorthRequest(63u, 0u, 0u, b.data(), 788u, 36u).result, 0u);
    b = Cutout(1u, 1u, roi, noFace);
    EXPECT_EQ(NorthRequest(63u, 0u, 0u, b.data(), 788u, 36u).result, 1u);
    EXPECT_EQ(JbxvMcPendingCutouts(), 15u);
    EXPECT_TRUE(Lines().Contains("contain check fail"));
}

TEST_F(PtzfTest, PtzfCommandsGoInOrderAndQueriesFollowTheCapability)
{
    for (int32_t pan : {11, 22}) {
        std::vector<uint8_t> b(328u, 0u);
        std::memcpy(b.data(), &pan, 4);
        EXPECT_EQ(NorthRequest(64u, 0u, 0u, b.data(), 328u, 38u).result, 0u);
    }
    EXPECT_EQ(JbxvMcPendingPtzf(), 2u);
    EXPECT_EQ(NorthRequest(67u, 0u, 0u, nullptr, 0u, 38u).result, 0u);
    EXPECT_EQ(JbxvMcPendingPtzf(), 0u);
    {
        std::lock_guard<std::mutex> g(g_lock);
        EXPECT_EQ(g_commands, (std::vector<std::string>{"2:11", "2:22"}));
    }
    NorthReply q = NorthRequest(66u, 0u, 0u, nullptr, 0u, 38u);
    EXPECT_EQ(q.result, 0u);
    EXPECT_EQ(q.data, std::vector<uint8_t>(328u, 0u));  // an EPTZ camera: nothing to read
    g_cap = 0x11111u;
    NorthReply st = NorthRequest(68u, 0u, 0u, nullptr, 0u, 38u);
    EXPECT_EQ(st.result, 0u);
    EXPECT_EQ(st.data, std::vector<uint8_t>{1u});  // not moving
    EXPECT_EQ(NorthRequest(68u, 0u, 0u, nullptr, 0u, 100u).result, 3u);
    VideoInEngineAt(39u)->state = 0u;
    EXPECT_EQ(NorthRequest(69u, 0u, 0u, nullptr, 0u, 39u).result, 7u);
}

}  // namespace camera_ptzf
