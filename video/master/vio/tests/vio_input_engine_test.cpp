// The input engines over the media control's real capture API, the cameras of main control
// played by a table of camera records: the cameras found at start, open and close with the OS
// layer's switch-off configurations, change detection, and the decoder stream bindings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "conf_internal.h"
#include "master_test_support.h"
#include "vio_debug.h"
#include "vio_input_engine.h"
#include "vio_internal.h"
#include "vio_overlay.h"
#include "vio_logic_state.h"
#include "vio_os_adapt.h"
#include "vio_seam.h"
#include "vyra_video_main_ctrl.h"

namespace vio_ineng_test {

using video_master_test::Lines;

// The camera records that main control would hold, indexed by input engine number. The engine
// functions read and write them directly, so tests change an engine's current parameters here and
// look here for the result.
JbxvCameraMgnt g_cams[VIO_E_IN_ENG_INDEX_NUM];
constexpr uint32_t kCameras = 3u;

JbxvCameraMgnt *Camera(uint32_t inEngNo)
{
    return inEngNo < VIO_E_IN_ENG_INDEX_NUM ? &g_cams[inEngNo] : nullptr;
}

uint32_t CameraCount()
{
    return kCameras;
}

// One switch-off or set-up call to the OS layer. The record is copied, so it can be examined after
// the caller's own has gone.
struct ViCall {
    unsigned port;
    tagOS_S_VI_PARAM rec;
};
std::vector<ViCall> g_vi;

int RecordVi(unsigned port, tagOS_S_VI_PARAM *p)
{
    g_vi.push_back({port, *p});
    return 1; // refused: a disabled setting counts as configured all the same
}

int32_t Named(const char *, uintptr_t, uintptr_t, uintptr_t, uintptr_t)
{
    return 0;
}

// Searches all entries for a part of the text, whatever their position in the ring. Without a ring
// the loop does not start and the answer is false.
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

// Starts the logic and the input engines on three cameras, with the OS layer's input calls
// recorded. Engines start disabled, so a test enables the ones it wants with
// VIO_InEngCtrlSetEnable before opening them.
class VioInEngTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        video_master_test::CaptureLines();
        JBXV_InitMcSemaphore();
        savedConf_ = VideoConfSeamNeighbours();
        savedOs_ = VideoVioSeamOs();
        savedLogic_ = VideoVioSeamLogic();
        VideoConfSeamNeighbours().getCameraMgnt = Camera;
        VideoConfSeamNeighbours().getCameraCount = CameraCount;
        VideoVioSeamOs().setViConfig = RecordVi;
        VideoVioSeamLogic().named = Named;
        std::memset(g_cams, 0, sizeof g_cams);
        for (uint32_t i = 0; i < VIO_E_IN_ENG_INDEX_NUM; ++i) {
            // Main control numbers its cameras by the id's first byte; 200 matches no OS input.
            g_cams[i].szCameraID[0] = static_cast<char>(i < kCameras ? i : 200u);
            // Every record gets a name, even those with an id that matches nothing. An empty name
            // in an engine therefore means that no camera was found, not that the camera had none.
            std::snprintf(g_cams[i].szCameraName, sizeof g_cams[i].szCameraName, "cam %u", i);
        }
        g_vi.clear();
        ASSERT_EQ(VioLogicCtrlInit(), 0);
        // Comes after the camera table is filled and the seams are set, because the engines look
        // for their cameras during this call.
        ASSERT_EQ(VIO_InEngCtrlInit(), 0);
    }
    void TearDown() override
    {
        VideoConfSeamNeighbours() = savedConf_;
        VideoVioSeamOs() = savedOs_;
        VideoVioSeamLogic() = savedLogic_;
        video_master_test::StopCapture();
    }
    // Fetches a copy of the engine's record. EXPECT is used because an ASSERT cannot stand in a
    // function that returns a value.
    static tagVIO_S_IN_ENG_INFO Record(uint32_t e)
    {
        tagVIO_S_IN_ENG_INFO r{};
        EXPECT_EQ(VioLogicCtrlGetInEngInfo(e, reinterpret_cast<uint8_t *>(&r)), 0u);
        return r;
    }
    VideoConfNeighbours savedConf_{};
    VideoVioOsSeam savedOs_{};
    VideoVioLogicSeam savedLogic_{};
};

TEST_F(VioInEngTest, StartFindsTheCamerasAndAMissingOneIsOnlyAWarning)
{
    EXPECT_EQ(VioInEngSeamCameraCount(), kCameras);
    // Cameras are found by the engines' OS input numbers.
    EXPECT_STREQ(Record(0u).device.szCameraName, "cam 0");
    EXPECT_STREQ(Record(2u).device.szCameraName, "cam 2");
    // Engine 5 lies beyond the three cameras and stays without a name, yet the initialisation in
    // SetUp returned 0.
    EXPECT_STREQ(Record(5u).device.szCameraName, "");
    EXPECT_TRUE(RingHas("WARNING: Get camera(5) enum fail, it may be ok if there is no aux in."));
    const tagVIO_S_IN_ENG_INFO r = Record(60u);
    EXPECT_EQ(r.InEngNum, 60u);
    EXPECT_EQ(r.word1, 1u);
    EXPECT_EQ(r.decStmNo, VIO_DEC_STM_NONE);
    EXPECT_EQ(r.Enable, 0u);
    EXPECT_TRUE(Lines().Contains("szCameraName = cam 0"));
}

// Follows engine 3 from unusable through open to closed. On closing, the OS layer must get one
// disabled configuration for each CPU listed, and a refused close must send none.
TEST_F(VioInEngTest, OpenAndCloseWithTheOsSwitchOffPerCpu)
{
    EXPECT_EQ(VIO_InEngCtrlOpen(3u), -1); // not usable yet
    VIO_InEngCtrlSetEnable(3u, 1u);
    EXPECT_EQ(VIO_InEngCtrlGetEnable(3u), 1u);
    EXPECT_EQ(VIO_InEngCtrlOpen(3u), 0);
    // Opening an open engine succeeds again and is noted in the log, so callers need not check the
    // state first.
    EXPECT_EQ(VIO_InEngCtrlOpen(3u), 0);
    EXPECT_TRUE(Lines().Contains("Engine 3 is already open."));
    // Starts at a value that is neither open nor closed, so the 1 below must have been written by
    // the call.
    uint32_t state = 9u;
    ASSERT_EQ(VIO_InEngCtrlGetState(3u, &state), 0);
    EXPECT_EQ(state, 1u);
    tagVIO_S_CPU_ID_ARR cpus{};
    // 17 is more than the 16 CPUs that a list may have. The close is refused before anything is
    // sent.
    cpus.actualIndex = 17u;
    EXPECT_EQ(VIO_InEngCtrlClose(3u, &cpus, 3u), -1);
    EXPECT_EQ(VIO_InEngCtrlClose(3u, nullptr, 3u), -1);
    EXPECT_TRUE(g_vi.empty());
    cpus.actualIndex = 3u;
    cpus.cpuId[0] = 0;
    cpus.cpuId[1] = 2;
    cpus.cpuId[2] = 4;
    EXPECT_EQ(VIO_InEngCtrlClose(3u, &cpus, 3u), 0);
    ASSERT_EQ(g_vi.size(), 3u);
    // CPU 2 is known to the OS layer as 5, while 0 and 4 keep their numbers. The calls come in the
    // order of the list.
    const uint32_t osCpus[] = {0u, 5u, 4u};
    for (size_t i = 0; i < 3u; ++i) {
        EXPECT_EQ(g_vi[i].port, 3u);
        EXPECT_EQ(g_vi[i].rec.bEnable, 0u);
        EXPECT_EQ(g_vi[i].rec.ulImgNo, 3u);
        EXPECT_EQ(g_vi[i].rec.ulCpuId, osCpus[i]);
    }
    ASSERT_EQ(VIO_InEngCtrlGetState(3u, &state), 0);
    EXPECT_EQ(state, 0u);
    // Closing a closed engine returns 0 without new configurations: the count stays at 3.
    EXPECT_EQ(VIO_InEngCtrlClose(3u, &cpus, 3u), 0);
    EXPECT_EQ(g_vi.size(), 3u);
    // DEC 2 is configured elsewhere: its close only clears the state.
    VIO_InEngCtrlSetEnable(70u, 1u);
    ASSERT_EQ(VIO_InEngCtrlOpen(70u), 0);
    EXPECT_EQ(VIO_InEngCtrlClose(70u, &cpus, 159u), 0);
    EXPECT_EQ(g_vi.size(), 3u);
    ASSERT_EQ(VIO_InEngCtrlGetState(70u, &state), 0);
    EXPECT_EQ(state, 0u);
    // Engine 4 was not enabled, so even asking for its state fails.
    EXPECT_EQ(VIO_InEngCtrlGetState(4u, &state), -1);
    EXPECT_EQ(VIO_InEngCtrlGetState(3u, nullptr), -1);
    EXPECT_EQ(VIO_InEngCtrlOpen(100u), -1);
}

JBX_V_CAPTURE_PARAMS Params(uint32_t portType)
{
    JBX_V_CAPTURE_PARAMS p{};
    p.uiWidth = 1920u;
    p.uiHeight = 1080u;
    p.uiFrameRate = 30u;
    // words5 begins at word 5 of the record, so word n is element n - 5: the port type in word 12
    // is element 7. The tests name words by their place in the whole record.
    p.words5[12u - 5u] = portType;
    p.words5[30u - 5u] = 1u; // one CPU
    p.words5[14u - 5u] = 0u;
    return p;
}

// A change counts when the new type belongs to another class: 1 to 5 is none, 0 to 5, 5 to 7 and 7
// to 0 are. Engine 80 reports none although it is enabled, and neither does engine 6, which is
// not.
TEST_F(VioInEngTest, PortTypesChangeByClass)
{
    VIO_InEngCtrlSetEnable(4u, 1u);
    VIO_InEngCtrlSetEnable(80u, 1u);
    const struct {
        uint32_t engine, oldType, newType, changed;
    } rows[] = {{4u, 1u, 5u, 0u}, {4u, 0u, 5u, 1u}, {4u, 5u, 7u, 1u}, {4u, 7u, 7u, 0u}, {4u, 0u, 0u, 0u},
                {4u, 7u, 0u, 1u}, {80u, 0u, 5u, 0u}, {6u, 0u, 5u, 0u}};
    for (const auto &r : rows) {
        SCOPED_TRACE(std::to_string(r.engine) + ": " + std::to_string(r.oldType) + " -> " + std::to_string(r.newType));
        // The old type is written to the camera record, which is what the check compares the new
        // parameters with.
        g_cams[r.engine].stCapParams = Params(r.oldType);
        const JBX_V_CAPTURE_PARAMS next = Params(r.newType);
        EXPECT_EQ(VIO_InEngCtrlCheckIsPortTypeChanged(r.engine, &next), r.changed);
    }
    EXPECT_EQ(VIO_InEngCtrlCheckIsPortTypeChanged(4u, nullptr), 0u);
}

// Changes one word per row and tells which words count. Words 8 and 9 and the port type do not,
// the latter having its own check in the test above.
TEST_F(VioInEngTest, ParameterChangesSkipTheMediaControlsOwnWords)
{
    VIO_InEngCtrlSetEnable(4u, 1u);
    const struct {
        const char *name;
        uint32_t word, value;
        uint32_t changed;
    } rows[] = {{"same", 0u, 1920u, 0u},  {"width", 0u, 1280u, 1u},     {"word 8", 8u, 3u, 0u},
                {"word 9", 9u, 3u, 0u},   {"port type", 12u, 2u, 0u},  {"word 13", 13u, 1u, 1u},
                {"cpu id", 14u, 1u, 1u},  {"cpu count", 30u, 2u, 1u},  {"colour depth", 31u, 2u, 1u},
                {"dynamic range", 33u, 1u, 1u}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        // Both sides are made equal again for each row, so the one word changed below is the sole
        // difference.
        g_cams[4].stCapParams = Params(0u);
        JBX_V_CAPTURE_PARAMS next = Params(0u);
        uint32_t w[34];
        // Copied into plain words and back, so that a row can address any of the 34 words by
        // number, whether it has a named field or lies in words5.
        std::memcpy(w, &next, sizeof w);
        w[r.word] = r.value;
        std::memcpy(&next, w, sizeof w);
        EXPECT_EQ(VIO_InEngCtrlCheckIsParamsChanged(4u, &next), r.changed);
    }
    // The same count above 16 is refused, not compared.
    g_cams[4].stCapParams = Params(0u);
    // Both sides have 17 CPUs and differ in width. The answer is still 0, since the count is
    // rejected before the width could matter.
    g_cams[4].stCapParams.words5[30u - 5u] = 17u;
    JBX_V_CAPTURE_PARAMS big = g_cams[4].stCapParams;
    big.uiWidth = 4u;
    EXPECT_EQ(VIO_InEngCtrlCheckIsParamsChanged(4u, &big), 0u);
    EXPECT_TRUE(Lines().Contains("actualIndex out of range."));
    EXPECT_EQ(VIO_InEngCtrlCheckIsParamsChanged(7u, &big), 0u); // not usable
}

TEST_F(VioInEngTest, SetParamsNeedsAnOpenEngineAndKeepsWordEight)
{
    VIO_InEngCtrlSetEnable(4u, 1u);
    g_cams[4].stCapParams = Params(0u);
    // Word 8 is 77 in the record and 5 in the new parameters. After the call it must still be 77,
    // while width and port type have taken the new values.
    g_cams[4].stCapParams.words5[8u - 5u] = 77u;
    JBX_V_CAPTURE_PARAMS next = Params(2u);
    next.uiWidth = 1280u;
    next.words5[8u - 5u] = 5u;
    EXPECT_EQ(VIO_InEngCtrlSetParams(4u, &next), -1);
    EXPECT_TRUE(Lines().Contains("Engine 4 closed, can't set params!"));
    ASSERT_EQ(VIO_InEngCtrlOpen(4u), 0);
    ASSERT_EQ(VIO_InEngCtrlSetParams(4u, &next), 0);
    EXPECT_EQ(g_cams[4].stCapParams.uiWidth, 1280u);
    EXPECT_EQ(g_cams[4].stCapParams.words5[8u - 5u], 77u);
    EXPECT_EQ(g_cams[4].stCapParams.words5[12u - 5u], 2u);
    EXPECT_EQ(VIO_InEngCtrlSetParams(4u, nullptr), -1);
    // The adapt mode is kept at the media control for engines up to 67 only.
    EXPECT_EQ(VIO_InEngCtrlCheckIsAdaptModeChanged(4u, 3u), 1u);
    ASSERT_EQ(VIO_InEngCtrlSetAdaptMode(4u, 3u), 0);
    EXPECT_EQ(g_cams[4].eAdaptMode, 3u);
    EXPECT_EQ(VIO_InEngCtrlCheckIsAdaptModeChanged(4u, 3u), 0u);
    // Engine 5 was neither enabled nor opened in this test, so the mode is refused.
    EXPECT_EQ(VIO_InEngCtrlSetAdaptMode(5u, 3u), -1);
}

// Binds engines to decoder streams, then searches from the stream back to the engine. 100 is the
// answer when no engine is found.
TEST_F(VioInEngTest, DecoderBindingsAndTheirLookUp)
{
    VioSeamSetTimeoutCount(41u); // the logic's timeout messages so far
    VIO_InEngCtrlSetEnable(60u, 1u);
    ASSERT_EQ(VIO_InEngCtrlSetInputHandle(60u, 55u, 1u, 95u), 0u);
    tagVIO_S_IN_ENG_INFO r = Record(60u);
    EXPECT_EQ(r.bindDelay, 9u);
    EXPECT_EQ(r.mouseIndepFlag[0], 1u);
    EXPECT_EQ(r.mouseIndepFlag[1], 1u);
    // The count at the moment of binding is stored with the engine, as the starting point from
    // which the delay of 9 is measured.
    EXPECT_EQ(r.bindTimeoutCount, 41u);
    // The binding's delay keeps the logic's count going until it is over (41 + 9 + 1).
    EXPECT_TRUE(VioLogicCtrlCountNeeded());
    VioSeamSetTimeoutCount(50u);
    EXPECT_TRUE(VioLogicCtrlCountNeeded());
    VioSeamSetTimeoutCount(51u);
    EXPECT_FALSE(VioLogicCtrlCountNeeded());
    // Set back to the value at the time of the binding, as the two values above were there just to
    // step past its end.
    VioSeamSetTimeoutCount(41u);
    EXPECT_EQ(VIO_InEngCtrlGetEngNoByStmNo(55u), 60u);
    EXPECT_EQ(VIO_InEngCtrlGetEngNoByStmNo(12u), 100u);
    // A disabled engine keeps the binding all the same; the last binding engine is the one found.
    const uint32_t dots = VioDotCount(129u);
    ASSERT_EQ(VIO_InEngCtrlSetInputHandle(20u, 12u, 0u, 0u), 0u);
    ASSERT_EQ(VIO_InEngCtrlSetInputHandle(61u, 12u, 0u, 0u), 0u);
    EXPECT_EQ(VioDotCount(129u) - dots, 2u);
    EXPECT_EQ(VIO_InEngCtrlGetEngNoByStmNo(12u), 61u);
    // Stream 28 is the mark of an unbound engine, not a stream.
    EXPECT_EQ(VIO_InEngCtrlGetEngNoByStmNo(28u), 100u);
    // An engine number out of range is answered with 1 here, not with the -1 of the neighbouring
    // functions.
    EXPECT_EQ(VIO_InEngCtrlSetInputHandle(100u, 1u, 0u, 0u), 1u);
    // Starts at 9, so that the 0 expected below can only come from the call.
    uint32_t handle = 9u;
    EXPECT_EQ(VIO_InEngCtrlGetInputHandle(60u, &handle), 0);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(VIO_InEngCtrlGetInputHandle(60u, nullptr), -1);
    // The search by image type also answers 100 for an image that belongs to no engine, as the
    // next line shows.
    EXPECT_EQ(VIO_InEngCtrlGetEngineNoByImgType(158u), 69u);
    EXPECT_EQ(VIO_InEngCtrlGetEngineNoByImgType(100u), 100u);
}

}  // namespace vio_ineng_test
