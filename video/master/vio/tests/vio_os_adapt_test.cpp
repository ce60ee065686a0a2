// The logic's numbers and settings in the OS video layer's terms: the maps at their edges, the
// input configuration record as the layer receives it, the timed commit, the camera cut-out
// record both ways and the inner camera's state.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "conf_internal.h"
#include "master_test_support.h"
#include "vio_debug.h"
#include "vio_internal.h"
#include "vio_logic_state.h"
#include "vio_os_adapt.h"
#include "vio_seam.h"
#include "vyra_video_conf.h"
#include "vyra_video_device_info.h"
#include "vyra_video_timer.h"

namespace {

using video_master_test::Lines;

// The newest n lines of the debug ring.
std::vector<std::string> RingTail(uint32_t n)
{
    // Walks backwards from the ring's write position, so the newest line comes first. The result
    // is empty if there is no ring.
    std::vector<std::string> out;
    const VioLogEntry *ring = VIO_GetVidLogPTR();
    uint32_t at = VIO_GetVidLogCount();
    for (uint32_t i = 0; i < n && ring != nullptr; ++i) {
        // The count is the slot written next, so the newest line lies one before it, and slot 0 is
        // followed by the last one. From 2, three steps visit 1, 0 and VIO_LOG_RING_NUM - 1.
        at = at == 0u ? VIO_LOG_RING_NUM - 1u : at - 1u;
        out.push_back(ring[at].text);
    }
    return out;
}

// Looks at the newest eight lines only, which keeps older messages of the same wording out as long
// as few lines are written between the action and the check.
bool RingHasRecent(const std::string &text)
{
    for (const std::string &l : RingTail(8u)) {
        if (l.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(VioOsMaps, NumbersAndEnumerationsAtTheirEdges)
{
    // The numbering is not one to one: 2 becomes 5 and both 1 and 3 become 1, so an OS number
    // cannot be turned back without doubt. Values outside 0 to 6 give 8.
    const struct {
        int32_t video;
        uint32_t os;
    } cpus[] = {{-1, 8u}, {0, 0u}, {1, 1u}, {2, 5u}, {3, 1u}, {4, 4u}, {5, 5u}, {6, 6u}, {7, 8u}, {1000, 8u}};
    for (const auto &c : cpus) {
        EXPECT_EQ(VIO_GetOsCpuIdByVideo(c.video), c.os) << c.video;
    }
    // The rows sit at the ends of each contiguous range, where an offset by one would show: 18 to
    // 26 map to 17 to 25, then 27 jumps to 58. 109 is the answer for an engine without an OS
    // input, among them 16, 17, 44 and 68, and for any number beyond the engines.
    const struct {
        uint32_t engine, os;
    } inputs[] = {{0u, 0u},   {15u, 15u},  {16u, 109u}, {17u, 109u}, {18u, 17u},  {26u, 25u},  {27u, 58u},
                  {28u, 59u}, {49u, 59u},  {29u, 60u},  {35u, 66u},  {36u, 67u},  {40u, 71u},  {41u, 78u},
                  {42u, 54u}, {43u, 55u},  {44u, 109u}, {52u, 79u},  {67u, 94u},  {68u, 109u}, {69u, 26u},
                  {96u, 53u}, {97u, 106u}, {99u, 108u}, {100u, 109u}, {101u, 109u}};
    for (const auto &i : inputs) {
        EXPECT_EQ(VIO_GetInputIndexByVideo(i.engine), i.os) << i.engine;
    }
    // The reverse look-up takes the first pair: SCREEN_0's OS input is also the one of engine 49.
    const struct {
        uint32_t os, engine;
    } reverse[] = {{59u, 28u}, {54u, 42u}, {26u, 69u}, {17u, 18u}, {109u, 100u}, {16u, 100u}, {200u, 100u}};
    for (const auto &r : reverse) {
        EXPECT_EQ(VIO_GetViPortByOsInPort(r.os), r.engine) << r.os;
    }
    // 58 is the answer for an output without an OS counterpart, both in the gaps, as for 7 and 27,
    // and beyond the end, as for 65.
    const struct {
        uint32_t engine, os;
    } outputs[] = {{0u, 0u},   {6u, 6u},   {7u, 58u},  {8u, 34u},  {16u, 42u}, {17u, 24u}, {26u, 33u},
                   {27u, 58u}, {51u, 58u}, {52u, 57u}, {53u, 8u},  {64u, 19u}, {65u, 58u}, {66u, 58u}};
    for (const auto &o : outputs) {
        EXPECT_EQ(VIO_GetOutputIndexByVideo(o.engine), o.os) << o.engine;
    }
    // Each map passes values up to "last" through unchanged and sends everything above to "other".
    // That is 0 for the port type, the last value itself for test bar and colour space, and one
    // past the last for move and display mode.
    const struct {
        uint32_t (*map)(uint32_t);
        uint32_t last, other;
    } clamps[] = {{VIO_GetOsPortTypeByVideo, 2u, 0u},   {VIO_GetOsTestBarByVideo, 19u, 19u},
                  {VIO_GetOsColorSpaceByVideo, 2u, 2u}, {VIO_GetOsMoveEPTZ, 8u, 9u},
                  {VIO_GetOsOutputDisplayMode, 2u, 3u}};
    for (const auto &c : clamps) {
        EXPECT_EQ(c.map(0u), 0u);
        EXPECT_EQ(c.map(c.last), c.last);
        EXPECT_EQ(c.map(c.last + 1u), c.other);
        // The largest unsigned value would be -1 in a signed comparison and slip under the limit,
        // so it is checked along with last + 1.
        EXPECT_EQ(c.map(0xFFFFFFFFu), c.other);
    }
}

TEST(VioOsMaps, InputAndOutputCpus)
{
    int32_t cpu = -2;
    uint32_t special = 0u;
    // Output 8 is one past the physical outputs, and both result pointers are required.
    EXPECT_EQ(VIO_GetPhyOutputCpuId(8u, &cpu, &special), 1);
    EXPECT_EQ(VIO_GetPhyOutputCpuId(0u, nullptr, &special), 1);
    EXPECT_EQ(VIO_GetPhyOutputCpuId(0u, &cpu, nullptr), 1);
    tagVIO_S_CPU_ID_ARR arr{};
    EXPECT_EQ(VIO_GetInputCpuId(100u, &arr, 0u), 1);
    EXPECT_EQ(VIO_GetInputCpuId(28u, nullptr, 0u), 1);
    tagVIO_S_CPU_ID_ARR wp{};
    // Compares the two return values only: the local look-up has to succeed or fail exactly as the
    // general one does with its last argument set to 1.
    EXPECT_EQ(VIO_LogicCtrlGetLocalInputCpuId(42u, &wp), VIO_GetInputCpuId(42u, &arr, 1u));
    // The CPUs are the chip port table's, whatever this program's table holds.
    CpuIdArrMgr direct{};
    const int queried = QueryChipIdByPort(true, 28u, &direct);
    // The port table depends on the terminal, so the test asks it directly and expects the same
    // outcome. If the table has no entry for the input, there are no CPUs to compare and the test
    // ends there.
    ASSERT_EQ(VIO_GetInputCpuId(28u, &arr, 0u), queried == 0 ? 0 : 1);
    if (queried != 0) {
        return;
    }
    EXPECT_EQ(arr.actualIndex, direct.actualIndex);
    for (uint32_t i = 0; i < direct.actualIndex; ++i) {
        EXPECT_EQ(static_cast<uint32_t>(arr.cpuId[i]), direct.cpuId[i]);
    }
}

// One input configuration as it reached the OS layer, with the record copied since the caller's is
// only valid during the call.
struct ViCall {
    unsigned port;
    tagOS_S_VI_PARAM rec;
};
std::vector<ViCall> g_vi;
int g_viResult = 0;

int RecordVi(unsigned port, tagOS_S_VI_PARAM *p)
{
    g_vi.push_back({port, *p});
    return g_viResult;
}

// Diverts the input configuration to RecordVi and saves the whole OS seam, so a test may replace
// further functions in it and still have them restored.
class VioOsConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        video_master_test::CaptureLines();
        saved_ = VideoVioSeamOs();
        VideoVioSeamOs().setViConfig = RecordVi;
        g_vi.clear();
        g_viResult = 0;
        ASSERT_EQ(VIO_RecordMsgInit(), 0);
    }
    void TearDown() override
    {
        VideoVioSeamOs() = saved_;
        video_master_test::StopCapture();
    }
    VideoVioOsSeam saved_{};
};

int32_t LocalCpu()
{
    return static_cast<int32_t>(JBXV_GetLocalCpuId());
}

// A complete input setting whose values mostly differ, so a field copied to the wrong place is
// noticed. It starts from zeros because the checks on unused fields expect 0.
tagVIO_S_CFG_VI_PARAM Setting()
{
    tagVIO_S_CFG_VI_PARAM p;
    std::memset(&p, 0, sizeof p);
    p.enable = 1u;
    p.ulImgNo = 28u;
    p.portType = 7u; // not an OS port type: 0
    p.portStatus = 2u;
    p.portMode = 1u;
    p.imgFormat = 3u;
    // Any non-zero value counts as interlaced; the OS record gets 1, not 5.
    p.bInterleave = 5u;
    p.bPsf = 0u;
    p.resolFormat = 57u;
    p.width = 1920u;
    p.height = 1080u;
    p.frameRate = 60u;
    p.rotation = 90u;
    p.colorDepth = 2u;
    p.colorSpace = 3u;
    p.colorGamut = 1u;
    p.dynamicRange = 1u;
    p.mipiLaneNum = 4u;
    p.picType = 25u; // beyond the last test bar: 19
    std::snprintf(p.picFileName, sizeof p.picFileName, "%s", "/pictures/bar.png");
    p.X = 16u;
    p.Y = 32u;
    p.mirror = 1u;
    // The logic's CPU number, which the OS record has to carry as 5.
    p.udwCpuId = 2;
    p.taskId[0] = 11u;
    p.taskId[3] = 14u;
    p.word = 21u;
    p.encoderLocation = 22u;
    std::snprintf(p.appName, sizeof p.appName, "%s", "Slides");
    std::snprintf(p.uniqueName, sizeof p.uniqueName, "%s", "screen-0");
    p.watermarkEnable = 1u;
    std::snprintf(p.watermarkText, sizeof p.watermarkText, "%s", "Confidential");
    p.tailWord1 = 31u;
    p.AdaptMode = 32u;
    p.tailWord3 = 33u;
    return p;
}

TEST_F(VioOsConfigTest, InputSettingBecomesTheLayersRecordFieldByField)
{
    const tagVIO_S_CFG_VI_PARAM p = Setting();
    ASSERT_EQ(VIO_SetViConfig(28u, &p), 0);
    ASSERT_EQ(g_vi.size(), 1u);
    const tagOS_S_VI_PARAM &r = g_vi[0].rec;
    EXPECT_EQ(g_vi[0].port, 59u);
    EXPECT_EQ(r.ulViPort, 59u);
    EXPECT_EQ(r.bEnable, 1u);
    EXPECT_EQ(r.ulImgNo, 28u);
    EXPECT_EQ(r.enViPortType, 0u);
    EXPECT_EQ(r.enViNodeType, 0u);
    // For the enumerations the expected values come from the conversion functions themselves. What
    // is tested here is that each field goes through its own conversion, not the conversion
    // tables.
    EXPECT_EQ(r.stFormat.enStatus, VIO_GetBspPortStatusByVideo(2u));
    EXPECT_EQ(r.stFormat.enMode, VIO_GetBspPortModeByVideo(1u));
    EXPECT_EQ(r.stFormat.enImgFormat, VIO_GetBspImgFormatByVideo(3u));
    EXPECT_EQ(r.stFormat.stPixel.bInterlace, 1u);
    EXPECT_EQ(r.stFormat.stPixel.bPsf, 0u);
    EXPECT_EQ(r.stFormat.stPixel.enPixel, JBXV_GetBspPixelByVideo(57u));
    EXPECT_EQ(r.stFormat.stPixel.ulWidth, 1920u);
    EXPECT_EQ(r.stFormat.stPixel.ulHeight, 1080u);
    EXPECT_EQ(r.stFormat.stPixel.ulFrameRate, 60u);
    EXPECT_EQ(r.stFormat.stPixel.enColorDepth, VIO_GetBspColorDepthByVideo(2u));
    // A single colour depth setting fills two fields, the pixel format's and the port's.
    EXPECT_EQ(r.stFormat.enPortDepth, VIO_GetBspColorDepthByVideo(2u));
    EXPECT_EQ(r.stFormat.stPixel.enColorSpace, VIO_GetBspColorSpaceByVideo(3u));
    EXPECT_EQ(r.stFormat.stPixel.enColorGamut, VIO_GetBspColorGamutByVideo(1u));
    EXPECT_EQ(r.stFormat.stPixel.enDynamicRange, VIO_GetBspDynamicRangeByVideo(1u));
    EXPECT_EQ(r.stFormat.ulMpLN, 4u);
    EXPECT_EQ(r.enBarID, 19u);
    EXPECT_STREQ(r.stTestPic.picFileName, "/pictures/bar.png");
    EXPECT_EQ(r.stTestPic.ulX, 16u);
    EXPECT_EQ(r.stTestPic.ulY, 32u);
    EXPECT_EQ(r.bMirror, 1u);
    EXPECT_EQ(r.ulCpuId, 5u);
    // The four task ids go into the picture's base information, whereas the record's own ulTaskId
    // takes the setting's separate word, 21.
    EXPECT_EQ(r.stPicBaseInfo.aulWord[0], 11u);
    EXPECT_EQ(r.stPicBaseInfo.aulWord[3], 14u);
    EXPECT_EQ(r.ulTaskId, 21u);
    EXPECT_EQ(r.ulExtra2, 22u);
    EXPECT_STREQ(r.szAppName, "Slides");
    EXPECT_STREQ(r.szDeviceName, "screen-0");
    // Setting leaves decFlag at 0, so the 1 expected here cannot come from the field of the
    // similar name.
    EXPECT_EQ(r.bDecFlag, 1u);
    EXPECT_STREQ(r.szUserParam, "Confidential");
    // The trailing words: adapt mode first.
    EXPECT_EQ(r.ulExtra3, 32u);
    EXPECT_EQ(r.ulExtra4, 31u);
    EXPECT_EQ(r.lExtra5, 33);
    // Nothing else is set: rotation has no field.
    EXPECT_EQ(r.ulExtra0, 0u);
    EXPECT_EQ(r.ulExtra1, 0u);
}

TEST_F(VioOsConfigTest, ResultsOfTheLayer)
{
    tagVIO_S_CFG_VI_PARAM p = Setting();
    EXPECT_EQ(VIO_SetViConfig(100u, &p), 1);
    EXPECT_EQ(VIO_SetViConfig(0u, nullptr), 1);
    EXPECT_TRUE(g_vi.empty());
    // Dot 101 counts failures reported to the caller, dot 72 the sync errors that are passed over.
    // Both are compared as differences, since they run on across tests.
    const uint32_t failDots = VioDotCount(101u);
    const uint32_t syncDots = VioDotCount(72u);
    // The layer's refusal is ignored for a disabled input. A sync error is forgiven if the input
    // belongs to another CPU but counts as a failure on this one, so the same answer gives 0 in
    // the third row and 1 in the fourth.
    const struct {
        const char *name;
        uint32_t enable;
        int32_t cpu;
        int os;
        int32_t result;
    } rows[] = {
        {"refused", 1u, -3, 1, 1},
        {"disabled counts as configured", 0u, -3, 1, 0},
        {"sync with another CPU", 1u, -2, static_cast<int>(OS_SYNC_ABNORMAL), 0},
        {"sync on this CPU", 1u, -3, static_cast<int>(OS_SYNC_ABNORMAL), 1},
    };
    uint32_t fails = 0u;
    uint32_t syncs = 0u;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        p.enable = r.enable;
        // -3: the local CPU, -2: another one.
        p.udwCpuId = r.cpu == -3 ? LocalCpu() : LocalCpu() + 1;
        g_viResult = r.os;
        EXPECT_EQ(VIO_SetViConfig(28u, &p), r.result);
        fails += r.result == 1 ? 1u : 0u;
        syncs += (r.os == static_cast<int>(OS_SYNC_ABNORMAL) && r.result == 0) ? 1u : 0u;
    }
    // Over the four rows this makes two failures, the refusal and the local sync error, and one
    // sync error passed over. The disabled input adds to neither.
    EXPECT_EQ(VioDotCount(101u) - failDots, fails);
    EXPECT_EQ(VioDotCount(72u) - syncDots, syncs);
    EXPECT_TRUE(Lines().Contains("OS_SetViConfig failed! MSC sync abnormal!"));
}

TEST_F(VioOsConfigTest, ADecoderFedSettingUsesTheInputOfItsStreamsImage)
{
    JbxvStmDecCfgInfo *cfg = JBXV_StmDec_GetStmCfgInfoPtr(2u);
    ASSERT_NE(cfg, nullptr);
    const auto saved = cfg->ImgType;
    // The image type is read after this, so it is set below the initialisation, where a reset can
    // no longer overwrite it.
    ASSERT_EQ(VioLogicCtrlInit(), 0);
    tagVIO_S_CFG_VI_PARAM p = Setting();
    p.decFlag = 1u;
    p.decStmNo = 2u;
    cfg->ImgType = 160u; // DEC 3, engine 71
    // The call names engine 5, yet with decFlag set the stream's image type decides: type 160
    // leads to engine 71, and that engine's OS input is the port used.
    ASSERT_EQ(VIO_SetViConfig(5u, &p), 0);
    ASSERT_EQ(g_vi.size(), 1u);
    EXPECT_EQ(g_vi[0].port, VIO_GetInputIndexByVideo(71u));
    cfg->ImgType = 234u;
    // Image type 234 leads to no engine. The result is -1 instead of the usual 1, and the layer is
    // not called, so the record count stays at 1.
    EXPECT_EQ(VIO_SetViConfig(5u, &p), -1);
    EXPECT_EQ(g_vi.size(), 1u);
    cfg->ImgType = saved;
}

uint32_t g_clock[2];
int g_clockAt = 0;
// Hands out the two prepared readings in turn, the first as the start time and the second as the
// end time. g_clockAt has to be 0 before each commit, or the two would be swapped.
uint32_t Clock()
{
    return g_clock[g_clockAt++ % 2];
}
int g_enableResult = 0;
int Enable()
{
    return g_enableResult;
}

TEST_F(VioOsConfigTest, CommitIsTimedAndASlowOneWarned)
{
    VideoVioSeamOs().clockMs = Clock;
    VideoVioSeamOs().enableConfig = Enable;
    // The limit is exclusive: a cost of 200 ms gives no warning, 201 does. The cost is an unsigned
    // difference and so survives a wrap: 0xFFFFFF9C lies 100 before the wrap, and 100 + 105 = 205.
    // The last row is quick but fails, which gives an error line without a warning.
    const struct {
        uint32_t in, out;
        int result;
        uint32_t cost;
        bool warned;
    } rows[] = {{1000u, 1200u, 0, 200u, false},
                {1000u, 1201u, 0, 201u, true},
                // The clock wrapped between the two readings.
                {0xFFFFFF9Cu, 105u, 0, 205u, true},
                {0xFFFFFFFFu, 3u, 1, 4u, false}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.cost);
        g_clock[0] = r.in;
        g_clock[1] = r.out;
        g_clockAt = 0;
        g_enableResult = r.result;
        const uint32_t before = VioSeamEnableOSConfigCount();
        const uint32_t okDots = VioDotCount(108u);
        VIO_EnableOSConfig();
        // The commit counter goes up for a failed commit as well. As its value is part of every
        // line, a message from an earlier row cannot match.
        const uint32_t cnt = before + 1u;
        EXPECT_EQ(VioSeamEnableOSConfigCount(), cnt);
        const std::string line = "InTime[" + std::to_string(r.in) + "], OutTime[" + std::to_string(r.out) +
                                 "], Cost[" + std::to_string(r.cost) + "], Cnt[" + std::to_string(cnt) + "].";
        // The timing line is written for every commit, whatever its result; a slow one repeats the
        // same text as a warning.
        EXPECT_TRUE(RingHasRecent("INFO: " + line));
        EXPECT_EQ(RingHasRecent("WARNING: " + line), r.warned);
        EXPECT_EQ(RingHasRecent("ERROR: OS_EnableConfig error!Cnt[" + std::to_string(cnt) + "]."), r.result != 0);
        EXPECT_EQ(VioDotCount(108u) - okDots, r.result == 0 ? 1u : 0u);
    }
}

TEST(VioCutout, RoundTripThroughTheLayersOrder)
{
    tagVIO_S_CUTOUT v;
    // Regions beyond the two in use are zero on the VIO side. The loop below compares all of them,
    // so the conversions have to carry the unused ones over as well.
    std::memset(&v, 0, sizeof v);
    v.roiNum = 2u;
    // The members are listed as word, width, height, left, top, the two groups and the flags. The
    // OS record puts left and top before width and height, so a plain memory copy would swap
    // position and size.
    v.region[0] = {7u, 1280u, 720u, 64u, 32u, {1u, 2u, 3u, 4u}, {5u, 6u, 7u, 8u}, {1u, 2u}};
    v.region[1] = {8u, 640u, 360u, 0u, 0u, {9u, 10u, 11u, 12u}, {13u, 14u, 15u, 16u}, {3u, 0u}};
    tagOS_S_CUTOUT os;
    VioCutoutToOs(v, &os);
    EXPECT_EQ(os.roiNum, 2u);
    EXPECT_EQ(os.region[0].left, 64u);
    EXPECT_EQ(os.region[0].top, 32u);
    EXPECT_EQ(os.region[0].width, 1280u);
    EXPECT_EQ(os.region[0].height, 720u);
    // Each group has its two halves exchanged: {1, 2, 3, 4} becomes {3, 4, 1, 2}. The same
    // exchange on the way back restores the first order.
    const uint32_t g1[4] = {3u, 4u, 1u, 2u};
    const uint32_t g2[4] = {7u, 8u, 5u, 6u};
    EXPECT_EQ(std::memcmp(os.region[0].group1, g1, sizeof g1), 0);
    EXPECT_EQ(std::memcmp(os.region[0].group2, g2, sizeof g2), 0);
    tagVIO_S_CUTOUT back;
    ASSERT_EQ(VIO_GetViPortEptzParam(&os, &back), 0);
    EXPECT_EQ(back.roiNum, v.roiNum);
    for (uint32_t i = 0; i < VIO_CUTOUT_REGION_MAX; ++i) {
        const tagVIO_S_CUTOUT_REGION &a = back.region[i];
        const tagVIO_S_CUTOUT_REGION &b = v.region[i];
        EXPECT_EQ(a.word, b.word) << i;
        EXPECT_EQ(a.width, b.width) << i;
        EXPECT_EQ(a.height, b.height) << i;
        EXPECT_EQ(a.left, b.left) << i;
        EXPECT_EQ(a.top, b.top) << i;
        EXPECT_EQ(std::memcmp(a.group1, b.group1, sizeof a.group1), 0) << i;
        EXPECT_EQ(std::memcmp(a.group2, b.group2, sizeof a.group2), 0) << i;
        EXPECT_EQ(std::memcmp(a.flags, b.flags, sizeof a.flags), 0) << i;
    }
    // Valid region counts run from 1 to 15. Checking the count first matters, as it comes from the
    // other side and says how much of the record is in use.
    for (uint32_t n : {0u, 16u}) {
        os.roiNum = n;
        EXPECT_EQ(VIO_GetViPortEptzParam(&os, &back), -1) << n;
    }
    os.roiNum = 15u;
    EXPECT_EQ(VIO_GetViPortEptzParam(&os, &back), 0);
    EXPECT_EQ(VIO_GetViPortEptzParam(&os, nullptr), -1);
}

int32_t g_camResult = 0;
std::vector<std::pair<uintptr_t, uintptr_t>> g_cam;
// Keeps the OS input and the new status of each camera call. Other names are not recorded, but
// they get the same g_camResult.
int32_t Cam(const char *name, uintptr_t a, uintptr_t b, uintptr_t, uintptr_t)
{
    if (std::string(name) == "OS_ChangeCameraStatus") {
        g_cam.push_back({a, b});
    }
    return g_camResult;
}

TEST(VioInnerCamera, OnlyEngineZeroChangesTheState)
{
    const VideoVioLogicSeam saved = VideoVioSeamLogic();
    VideoVioSeamLogic().named = Cam;
    g_cam.clear();
    EXPECT_EQ(VIO_OSChangeCamStatus(0u, 0u), 0);
    EXPECT_EQ(VioGetInnerCameraOpenState(), 0u);
    EXPECT_EQ(VIO_OSChangeCamStatus(0u, 1u), 0);
    EXPECT_EQ(VioGetInnerCameraOpenState(), 1u);
    // Closing engine 1 reaches the OS and succeeds, yet the state stays at 1, since it follows
    // engine 0 alone.
    EXPECT_EQ(VIO_OSChangeCamStatus(1u, 0u), 0);
    EXPECT_EQ(VioGetInnerCameraOpenState(), 1u);
    g_camResult = 1;
    // The state is changed only after the OS has agreed, so a failed close leaves the camera
    // marked as open.
    EXPECT_EQ(VIO_OSChangeCamStatus(0u, 0u), -1);
    EXPECT_EQ(VioGetInnerCameraOpenState(), 1u);
    // Engine 16 has no OS input; 100 is beyond the engines.
    EXPECT_EQ(VIO_OSChangeCamStatus(16u, 0u), -1);
    EXPECT_EQ(VIO_OSChangeCamStatus(100u, 0u), -1);
    // Four calls: three that succeeded and the one that failed. Engines 16 and 100 were turned
    // away before the OS was asked.
    ASSERT_EQ(g_cam.size(), 4u);
    EXPECT_EQ(g_cam[2].first, 1u);
    g_camResult = 0;
    // Repeats the call that failed before, this time with success, and leaves the state at 0 for
    // whatever runs next.
    EXPECT_EQ(VIO_OSChangeCamStatus(0u, 0u), 0);
    EXPECT_EQ(VioGetInnerCameraOpenState(), 0u);
    VideoVioSeamLogic() = saved;
}

// Arguments are kept as plain numbers. Where one is an address, what it points to may be gone once
// the call returns, so it can be compared with null but must not be read through.
struct OsCall {
    std::string name;
    uintptr_t a, b, c;
};
std::vector<OsCall> g_os;
int32_t g_osResult = 0;
int32_t RecordOs(const char *name, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t)
{
    const std::string n(name);
    // rfind from position 0 is a test for the prefix. Names that do not begin with OS_ get 0 and
    // are not recorded, so g_osResult affects only the calls under test.
    if (n.rfind("OS_", 0) != 0) {
        return 0;
    }
    g_os.push_back({n, a, b, c});
    // Plays the OS filling in a location: the second argument is the address of the caller's
    // record. On a failure nothing is written, as the caller is not to use it then.
    if (n == "OS_GetCurrentLocation" && g_osResult == 0) {
        auto *cut = reinterpret_cast<tagOS_S_CUTOUT *>(b);
        cut->roiNum = 1u;
        cut->region[0].left = 5u;
        cut->region[0].width = 100u;
    }
    return g_osResult;
}

TEST(VioEptz, FamilyChecksDotsAndOsNumbers)
{
    video_master_test::CaptureLines();
    const VideoVioLogicSeam saved = VideoVioSeamLogic();
    VideoVioSeamLogic().named = RecordOs;
    tagVIO_S_CUTOUT cut{};
    cut.roiNum = 1u;
    cut.region[0] = {0u, 640u, 360u, 8u, 4u, {1u, 2u, 3u, 4u}, {0u, 0u, 0u, 0u}, {0u, 0u}};
    tagVIO_S_CUTOUT got{};
    tagVIO_S_EPTZ_ABS abs{};
    tagVIO_S_EPTZ_STATE state{};
    const tagVIO_S_EPTZ_RECT rect{640u, 360u, 10u, 20u};
    // One row for each function of the family, with the OS call it ends in and its three dots:
    // before the call, on failure and on success. All share one pattern, so one loop can check
    // them; a new function needs only a row.
    const struct {
        const char *name;
        std::function<int32_t(uint32_t)> call;
        const char *os;
        uint32_t before, failure, success;
    } rows[] = {
        {"move", [&](uint32_t e) { return VIO_SetOsViPortEptzParams(e, &rect, 3u); }, "OS_SetEptzMove", 117u, 118u, 119u},
        {"cut-out", [&](uint32_t e) { return VIO_SetOsViPortCutoutParams(e, &cut); }, "OS_SetCutoutSrcRect", 120u, 121u,
         122u},
        {"location", [&](uint32_t e) { return VIO_GetViPortCurrentLocation(e, &got); }, "OS_GetCurrentLocation", 123u,
         124u, 125u},
        {"pan-tilt", [](uint32_t e) { return VIO_SetOsEptzPanTiltParam(e, 7u); }, "OS_SetEptzPanTiltParam", 130u, 131u,
         132u},
        {"zoom", [](uint32_t e) { return VIO_SetOsEptzZoomParam(e, 9u); }, "OS_SetEptzZoomParam", 145u, 146u, 147u},
        {"speed", [](uint32_t e) { return VIO_SetOsEptzMoveSpeed(e, 2u); }, "OS_SetEptzMoveSpeed", 151u, 152u, 153u},
        {"state", [&](uint32_t e) { return VIO_GetOsCurrentEptzState(e, &state); }, "OS_GetEptzBoundaryState", 154u,
         155u, 156u},
        {"absolute", [&](uint32_t e) { return VIO_GetOsEptzAbsParam(e, &abs); }, "OS_GetEptzAbsParam", 163u, 164u, 165u},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        // Each function is run once with the OS agreeing and once refusing. The "before" dot
        // counts both times, and exactly one of the other two follows. An OS error of 1 comes back
        // as -1.
        for (int32_t result : {0, 1}) {
            g_os.clear();
            g_osResult = result;
            const uint32_t b = VioDotCount(r.before), f = VioDotCount(r.failure), ok = VioDotCount(r.success);
            EXPECT_EQ(r.call(36u), result == 0 ? 0 : -1);
            ASSERT_EQ(g_os.size(), 1u);
            EXPECT_EQ(g_os[0].name, r.os);
            EXPECT_EQ(g_os[0].a, 67u); // EPTZ_0's OS input
            EXPECT_EQ(VioDotCount(r.before) - b, 1u);
            EXPECT_EQ(VioDotCount(r.failure) - f, result == 0 ? 0u : 1u);
            EXPECT_EQ(VioDotCount(r.success) - ok, result == 0 ? 1u : 0u);
        }
        // No OS input for engine 16, none beyond the engines.
        g_os.clear();
        g_osResult = 0;
        // Engine 16 is a valid number without an OS input and engine 100 is out of range. Both
        // have to end before the OS call.
        EXPECT_EQ(r.call(16u), -1);
        EXPECT_EQ(r.call(100u), -1);
        EXPECT_TRUE(g_os.empty());
    }
    EXPECT_TRUE(Lines().Contains("exceeds the limit (OS_E_VI_BUTT)."));
    EXPECT_TRUE(Lines().Contains("Set OS InputNo[67] zoomValue[9] failed!"));
    // The rectangle as the OS layer takes it, a move beyond the last, a speed beyond the last.
    g_os.clear();
    // 8 is the last move and is passed on; 9 is refused below, as is speed 3, one above the speed
    // 2 used in the table.
    ASSERT_EQ(VIO_SetOsViPortEptzParams(36u, &rect, 8u), 0);
    const auto *r5 = reinterpret_cast<const int32_t *>(g_os[0].b);
    ASSERT_NE(r5, nullptr);
    EXPECT_EQ(g_os[0].c, 8u);
    g_os.clear();
    // A move without a rectangle is allowed: the OS then receives a null address instead of a
    // record.
    ASSERT_EQ(VIO_SetOsViPortEptzParams(36u, nullptr, 0u), 0);
    EXPECT_EQ(g_os[0].b, 0u);
    g_os.clear();
    EXPECT_EQ(VIO_SetOsViPortEptzParams(36u, &rect, 9u), -1);
    EXPECT_EQ(VIO_SetOsEptzMoveSpeed(36u, 3u), -1);
    EXPECT_TRUE(g_os.empty());
    // The location comes back in VIO's order.
    ASSERT_EQ(VIO_GetViPortCurrentLocation(36u, &got), 0);
    EXPECT_EQ(got.roiNum, 1u);
    EXPECT_EQ(got.region[0].left, 5u);
    EXPECT_EQ(got.region[0].width, 100u);
    VideoVioSeamLogic() = saved;
    video_master_test::StopCapture();
}

TEST(VioEptz, TheOsRectangleOfARequest)
{
    const VideoVioLogicSeam saved = VideoVioSeamLogic();
    // Static so that the lambda can use it without a capture; a lambda that captures could not be
    // assigned to the seam's function pointer.
    static int32_t seen[5];
    VideoVioSeamLogic().named = [](const char *name, uintptr_t, uintptr_t b, uintptr_t, uintptr_t) {
        if (std::string(name) == "OS_SetEptzMove" && b != 0u) {
            // Copied during the call, while the rectangle behind the address still exists.
            std::memcpy(seen, reinterpret_cast<const int32_t *>(b), sizeof seen);
        }
        return 0;
    };
    const tagVIO_S_EPTZ_RECT rect{640u, 360u, 10u, 20u};
    ASSERT_EQ(VIO_SetOsViPortEptzParams(0u, &rect, 1u), 0);
    // Size and origin become edges: left 10, top 20, right 10 + 640 = 650, bottom 20 + 360 = 380.
    // The fifth word is 0.
    const int32_t want[5] = {10, 20, 650, 380, 0};
    EXPECT_EQ(std::memcmp(seen, want, sizeof want), 0);
    VideoVioSeamLogic() = saved;
}

struct VoCall {
    unsigned port;
    tagOS_S_VO_PARAM rec;
};
std::vector<VoCall> g_voCalls;
int g_voResult = 0;
// Keeps a copy of each output record with the OS port it was sent to, then gives the prepared
// answer.
int RecordVoCfg(unsigned port, tagOS_S_VO_PARAM *p)
{
    g_voCalls.push_back({port, *p});
    return g_voResult;
}

TEST(VioOsVoConfig, OutputSettingBecomesTheLayersRecordFieldByField)
{
    video_master_test::CaptureLines();
    const VideoVioOsSeam saved = VideoVioSeamOs();
    VideoVioSeamOs().setVoConfig = RecordVoCfg;
    g_voCalls.clear();
    g_voResult = 0;
    static tagVIO_S_VO_CFG cfg;
    // Entries and fields not named below are zero, so a value found in the OS record can be traced
    // to one of these assignments.
    std::memset(&cfg, 0, sizeof cfg);
    cfg.enable = 1u;
    cfg.ImgNo = 1101u;
    cfg.portType = 5u; // not an OS port type: 0
    cfg.bFull = 1u;
    cfg.status = 2u;
    cfg.resolFormat = 57u;
    cfg.bInterleave = 3u;
    cfg.frameRate = 60u;
    cfg.width = 1920u;
    cfg.height = 1080u;
    cfg.follow = 4u;
    cfg.followOut = 5u;
    cfg.magic = 6u;
    // Negative on purpose: the layer is signed and has to arrive as -2.
    cfg.layer = -2;
    cfg.update = 1u;
    cfg.onTop = 7u;
    cfg.cpuId = 2;
    cfg.colorDepth = 2u;
    cfg.colorSpace = 1u;
    cfg.colorGamut = 3u;
    cfg.dynamicRange = 1u;
    cfg.subPicNum = 2u;
    // The source rectangle is listed as left, right, top, bottom, here 0 to 1920 and 0 to 1080,
    // and so is the destination, 0 to 960 and 0 to 540. The second entry uses engine 16 to show
    // what happens to a picture without an OS input.
    cfg.entry[0] = {5u, 0u, 105u, 0u, 1920u, 0u, 1080u, 0, 960, 0, 540, 3u, 9u, 0, 1u, 0u, 1u, 1u, 1u, 0u, 0u, 0u, 0u, {}};
    cfg.entry[1] = {16u, 16u, 116u, 0u, 640u, 0u, 360u, 960, 1920, 540, 1080, 4u, 1u, 2, 0u, 1u, 0u, 0u, 0u, 0u, 0u, 0u, 0u,
                    {}};
    ASSERT_EQ(VIO_SetVoConfig(57u, &cfg), 0);
    ASSERT_EQ(g_voCalls.size(), 1u);
    const tagOS_S_VO_PARAM &r = g_voCalls[0].rec;
    EXPECT_EQ(g_voCalls[0].port, 12u);
    // The record carries both numbers, the logic's output 57 in the reserved word and the OS
    // output 12 as the port.
    EXPECT_EQ(r.ulReserved0, 57u);
    EXPECT_EQ(r.ulVoPort, 12u);
    EXPECT_EQ(r.bEnable, 1u);
    EXPECT_EQ(r.ulImgNo, 1101u);
    EXPECT_EQ(r.enVoPortType, 0u);
    EXPECT_EQ(r.bFullScreen, 1u);
    EXPECT_EQ(r.enStatus, VIO_GetBspPortStatusByVideo(2u));
    EXPECT_EQ(r.bInterlace, 1u);
    EXPECT_EQ(r.enPixel, JBXV_GetBspPixelByVideo(57u));
    EXPECT_EQ(r.ulWidth, 1920u);
    EXPECT_EQ(r.ulHeight, 1080u);
    EXPECT_EQ(r.ulFrameRate, 60u);
    EXPECT_EQ(r.enColorDepth, VIO_GetBspColorDepthByVideo(2u));
    EXPECT_EQ(r.enColorSpace, VIO_GetBspColorSpaceByVideo(1u));
    EXPECT_EQ(r.enColorGamut, VIO_GetBspColorGamutByVideo(3u));
    EXPECT_EQ(r.enDynamicRange, VIO_GetBspDynamicRangeByVideo(1u));
    EXPECT_EQ(r.ulFollow, 4u);
    EXPECT_EQ(r.ulFollowOut, 5u);
    EXPECT_EQ(r.ulMagicNum, 6u);
    EXPECT_EQ(r.lLayer, -2);
    EXPECT_EQ(r.bUpdateEnc, 1u);
    // Flags are reduced to 0 or 1: onTop is 7 in the setting, as bInterleave is 3.
    EXPECT_EQ(r.bVideoOnTop, 1u);
    EXPECT_EQ(r.ulCpuId, 5u);
    ASSERT_EQ(r.ulSubPicNum, 2u);
    EXPECT_EQ(r.astSubImg[0].ulViPort, 0u);
    EXPECT_EQ(r.astSubImg[0].ulSrcImg, 105u);
    EXPECT_EQ(r.astSubImg[0].bFullScreen, 1u);
    EXPECT_EQ(r.astSubImg[0].stSrcRect.ulRight, 1920u);
    EXPECT_EQ(r.astSubImg[0].stDstRect.lBottom, 540);
    EXPECT_EQ(r.astSubImg[0].ulLayer, 3u);
    EXPECT_EQ(r.astSubImg[0].enColorSpace, 2u); // clamped
    EXPECT_EQ(r.astSubImg[0].bGpu, 1u);
    EXPECT_EQ(r.astSubImg[0].bMemc, 1u);
    EXPECT_EQ(r.astSubImg[0].isSmallPortraitLetterBoxing, 1u);
    // A picture without an OS input does not make the call fail; it is passed on with the number
    // 109 in its place.
    EXPECT_EQ(r.astSubImg[1].ulViPort, 109u); // engine 16 has no OS input
    EXPECT_EQ(r.astSubImg[1].stDstRect.lLeft, 960);
    EXPECT_EQ(r.astSubImg[1].bFreeze, 1u);
    // No CPU: not configured; 40 pictures refused; results of the layer.
    g_voCalls.clear();
    cfg.cpuId = -1;
    // An output assigned to no CPU, -1, returns 0 without a call to the layer. The 40 pictures
    // that follow return 1, also without a call, which keeps an oversized count away from the
    // fixed array of sub-pictures.
    EXPECT_EQ(VIO_SetVoConfig(57u, &cfg), 0);
    cfg.cpuId = 2;
    cfg.subPicNum = 40u;
    EXPECT_EQ(VIO_SetVoConfig(57u, &cfg), 1);
    EXPECT_TRUE(g_voCalls.empty());
    cfg.subPicNum = 2u;
    const uint32_t failDots = VioDotCount(103u);
    g_voResult = 1;
    EXPECT_EQ(VIO_SetVoConfig(57u, &cfg), 1);
    EXPECT_EQ(VioDotCount(103u) - failDots, 1u);
    cfg.enable = 0u;
    EXPECT_EQ(VIO_SetVoConfig(57u, &cfg), 0); // disabled: configured whatever the answer
    cfg.enable = 1u;
    g_voResult = static_cast<int>(OS_SYNC_ABNORMAL);
    // One above the local CPU makes the output another CPU's, the case in which a sync error is
    // logged but not returned as a failure.
    cfg.cpuId = static_cast<int32_t>(JBXV_GetLocalCpuId()) + 1;
    EXPECT_EQ(VIO_SetVoConfig(57u, &cfg), 0);
    EXPECT_TRUE(Lines().Contains("OS_SetVoConfig failed! MSC sync abnormal!"));
    EXPECT_EQ(VIO_SetVoConfig(65u, &cfg), 1);
    EXPECT_EQ(VIO_SetVoConfig(0u, nullptr), 1);
    VideoVioSeamOs() = saved;
    video_master_test::StopCapture();
}

TEST(VioOsForwards, WindowGoneAndAntiJitter)
{
    video_master_test::CaptureLines();
    const VideoVioLogicSeam saved = VideoVioSeamLogic();
    g_os.clear();
    g_osResult = 0;
    // Records every name, unlike RecordOs, which would drop the window notice because its name
    // starts with Osv and not with OS_.
    VideoVioSeamLogic().named = [](const char *name, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t) {
        g_os.push_back({name, a, b, c});
        return g_osResult;
    };
    EXPECT_EQ(VIO_VoNotifyWindowDestroyed(57u, 0x1234u), 0);
    ASSERT_EQ(g_os.size(), 1u);
    EXPECT_EQ(g_os[0].name, "OsvVoNotifyWindowDestroyed");
    EXPECT_EQ(g_os[0].a, 12u);
    EXPECT_EQ(g_os[0].b, 0x1234u);
    // Output 65 is past the last one and is refused without a call; the count of three checked
    // further down confirms it.
    EXPECT_EQ(VIO_VoNotifyWindowDestroyed(65u, 1u), 1);
    g_osResult = 1;
    EXPECT_EQ(VIO_VoNotifyWindowDestroyed(0u, 1u), 1);
    // A refused switch is only traced.
    EXPECT_EQ(VIO_SetAntiJitterSwitch(55u, 1u), 0);
    EXPECT_TRUE(Lines().Contains("OS_SetDecAntiJitterSwitch fail."));
    // The calls are the two window notices for outputs 57 and 0 and the anti-jitter switch. The
    // switch returned 0 although the OS answered 1, so its caller does not learn of the refusal.
    EXPECT_EQ(g_os.size(), 3u);
    // Both print functions have to cope with a missing record; for the output one the trace line
    // is checked.
    VIO_PrintSetViParam(0u, nullptr);
    VIO_PrintSetVoParam(0u, nullptr);
    EXPECT_TRUE(Lines().Contains("pstVoParam is NULL."));
    VideoVioSeamLogic() = saved;
    video_master_test::StopCapture();
}

}  // namespace
