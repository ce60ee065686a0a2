// The logic's state after its initialisation: the fixed engine and image plan, the slots, the
// name tables of the dumps, the callbacks kept across a second initialisation, and the format
// translation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "master_test_support.h"
#include "vio_logic_state.h"
#include "vio_seam.h"

namespace {

using video_master_test::Lines;

// Checks the tables and records that VioLogicCtrlInit builds, mostly at the edges of each range,
// where a wrong offset would show. The fixture installs this always-successful stub in the seam,
// starts log capture and initialises the global state before each test, so a test may alter
// g_stVioState freely, except for the callbacks, which outlive an initialisation. The two tests at
// the end use no fixture because they only call the format translation and the name tables.
int32_t Ok(const char *, uintptr_t, uintptr_t, uintptr_t, uintptr_t)
{
    return 0;
}

class VioLogicStateTest : public ::testing::Test {
protected:
    // Capture starts first so that lines from initialisation are recorded too, and the seam is
    // saved before it is changed so that TearDown can put it back.
    void SetUp() override
    {
        video_master_test::CaptureLines();
        saved_ = VideoVioSeamLogic();
        VideoVioSeamLogic().named = Ok;
        ASSERT_EQ(VioLogicCtrlInit(), 0);
    }
    void TearDown() override
    {
        VideoVioSeamLogic() = saved_;
        video_master_test::StopCapture();
    }
    VideoVioLogicSeam saved_{};
};

TEST_F(VioLogicStateTest, MapsAfterInitialisation)
{
    struct Case {
        const char *what;
        uint32_t got, want;
    };
    // The calls run while this array is being built, so their log lines are already captured when
    // the loop starts. The pairs sit on the range edges: input engines 69 to 96 map to images 158
    // to 185, an offset of 89, and output engines 53 to 64 map to 215 to 226, an offset of 162.
    // Image 234 and input engine 100 are the answers for numbers outside the ranges.
    const Case cases[] = {
        {"in 0", VIO_LogicCtrlInEngGetImgType(0), 0},
        {"in 68", VIO_LogicCtrlInEngGetImgType(68), 68},
        {"in 69", VIO_LogicCtrlInEngGetImgType(69), 158},
        {"in 96", VIO_LogicCtrlInEngGetImgType(96), 185},
        {"in 97", VIO_LogicCtrlInEngGetImgType(97), 97},
        {"in 100", VIO_LogicCtrlInEngGetImgType(100), 234},
        {"in -1", VIO_LogicCtrlInEngGetImgType(-1), 234},
        {"image 158", VIO_LogicCtrlGetInEngNoByImgType(158), 69},
        {"image 42", VIO_LogicCtrlGetInEngNoByImgType(42), 42},
        {"image 100", VIO_LogicCtrlGetInEngNoByImgType(100), 100},
        {"image 234", VIO_LogicCtrlGetInEngNoByImgType(234), 100},
        {"out 0", VIO_LogicCtrlOutEngGetImgType(0), 101},
        {"out 52", VIO_LogicCtrlOutEngGetImgType(52), 153},
        {"out 53", VIO_LogicCtrlOutEngGetImgType(53), 215},
        {"out 64", VIO_LogicCtrlOutEngGetImgType(64), 226},
        {"out 65", VIO_LogicCtrlOutEngGetImgType(65), 234},
        {"vi 70", VIO_LogicCtrlViGetImgType(70), 159},
        {"vi 100", VIO_LogicCtrlViGetImgType(100), 234},
        {"vo 5", VIO_LogicCtrlVoGetImgType(5), 106},
        {"vo 53", VIO_LogicCtrlVoGetImgType(53), 234},
        {"port type 0", VIO_LogicCtrlInEngGetPortTypeByStmType(0), 1},
        {"port type 7", VIO_LogicCtrlInEngGetPortTypeByStmType(7), 1},
        {"port type 1", VIO_LogicCtrlInEngGetPortTypeByStmType(1), 2},
        {"port type 2", VIO_LogicCtrlInEngGetPortTypeByStmType(2), 0},
        {"physical 7", VIO_LogicCtrlJudgeOutPortIsPhysic(7), 1},
        {"physical 8", VIO_LogicCtrlJudgeOutPortIsPhysic(8), 0},
        {"wallpaper 42", VIO_LogicCtrlGetWallpaperLocation(42), 0},
        {"wallpaper 43", VIO_LogicCtrlGetWallpaperLocation(43), 1},
        {"wallpaper 44", VIO_LogicCtrlGetWallpaperLocation(44), 2},
        {"double screen", VIO_LogicCtrlViGetDoubleScreen(), 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.got, c.want) << c.what;
    }
    EXPECT_TRUE(Lines().Contains("udwOutEngNo (65) exceeds the limit (VIO_E_OUT_ENG_INDEX_BUTT)."));
    EXPECT_TRUE(Lines().Contains("sdwEngNum (100) exceeds the limit (VIO_E_IN_ENG_INDEX_BUTT)."));
    EXPECT_NE(VIO_LogicCtrlGetImage(233), nullptr);
    EXPECT_EQ(VIO_LogicCtrlGetImage(234), nullptr);
    EXPECT_EQ(VIO_LogicCtrlGetBackupImage(234), nullptr);
    EXPECT_EQ(VIO_LogicCtrlGetViInfoPtr(100), nullptr);
    EXPECT_EQ(VIO_LogicCtrlGetVoInfoPtr(53), nullptr);
    // Input 99 is the last valid one, so the pointer can be followed directly. Its engine number
    // 100 means that no engine is assigned.
    EXPECT_EQ(VIO_LogicCtrlGetViInfoPtr(99)->InEngNum, 100u);
}

TEST_F(VioLogicStateTest, InitialEngineNumbersOfTheImages)
{
    struct Range {
        uint32_t first, last, engFirst;
        bool same; // every image of the range has engFirst
    };
    // The ranges join without a gap from image 0 to 233, so every image record is visited. Adding
    // or moving an image range means adjusting its neighbours here as well.
    const Range ranges[] = {{0, 100, 0, false},   {101, 154, 0, false}, {155, 157, 10, false},
                            {158, 185, 69, false}, {186, 187, 97, true}, {188, 190, 98, false},
                            {191, 214, 0, true},  {215, 227, 53, false}, {228, 230, 17, false},
                            {231, 233, 42, false}};
    for (const Range &r : ranges) {
        for (uint32_t img = r.first; img <= r.last; ++img) {
            // Image 160 lies in the range starting at 158 with engine 69, so it expects 69 + 160 -
            // 158 = 71. In a `same` range the offset is left out: image 187 expects 97, just like
            // 186. The cast is there because the function returns a signed number, with -1 for an
            // invalid image.
            EXPECT_EQ(VIO_LogicCtrlGetEngNum(img), static_cast<int32_t>(r.same ? r.engFirst : r.engFirst + img - r.first))
                << img;
            const tagVIO_S_IMAGE_INFO *rec = VIO_LogicCtrlGetImage(img);
            EXPECT_EQ(rec->ImgType, img);
            EXPECT_EQ(rec->cpuArr.cpuId[0], -1);
            EXPECT_EQ(rec->cpuArr.cpuId[15], -1);
            EXPECT_EQ(rec->cpuArr.actualIndex, 0u);
            EXPECT_EQ(rec->outCpuId, -1);
            // Compares the raw bytes, padding included, so the backup has to be a full byte copy
            // of the record rather than a field-by-field one.
            EXPECT_EQ(std::memcmp(VIO_LogicCtrlGetBackupImage(img), rec, sizeof *rec), 0) << img;
        }
    }
    EXPECT_EQ(VIO_LogicCtrlGetEngNum(234), -1);
    EXPECT_TRUE(Lines().Contains("Input err, ulImgType = 234"));
}

// Encoder slots start at image 215 and decoder slots at 158, the same images that output engine 53
// and input engine 69 map to. The second half exercises two lookups: stream number by decoder
// image, and engine by input handle.
TEST_F(VioLogicStateTest, SlotsAndTheirDefaults)
{
    for (uint32_t k = 0; k < VIO_ENC_SLOT_NUM; ++k) {
        EXPECT_EQ(g_stVioState.enc[k].ImgType, 215u + k);
        EXPECT_EQ(g_stVioState.enc[k].EncHandle, 255u);
    }
    for (uint32_t k = 0; k < VIO_DEC_SLOT_NUM; ++k) {
        EXPECT_EQ(g_stVioState.dec[k].ImgType, 158u + k);
    }
    EXPECT_EQ(g_stVioState.wallpaperDec[0].ImgType, 234u);
    EXPECT_EQ(g_stVioState.stmInMap[8].eStmType, 9u);
    EXPECT_EQ(g_stVioState.colorDepthInfo.maxColorDepth, 6u);
    EXPECT_EQ(g_stVioState.LogicEnable, 1u);
    EXPECT_EQ(g_stVioState.InitState, 1u);
    // A decoder image marks its slot used; any other image gives 0 and marks nothing.
    g_stVioState.dec[3].DecStmNo = 17u;
    // Image 161 is 158 + 3 and so belongs to slot 3. The getter is not read-only: it also sets
    // bUsed on the slot it finds.
    EXPECT_EQ(VIO_LogicCtrlGetDecStmNo(161), 17u);
    EXPECT_EQ(g_stVioState.dec[3].bUsed, 1u);
    EXPECT_EQ(VIO_LogicCtrlGetDecStmNo(42), 0u);
    uint32_t used = 0u;
    // The sum over all slots shows that neither lookup marked a slot other than 3.
    for (const auto &slot : g_stVioState.dec) {
        used += slot.bUsed;
    }
    EXPECT_EQ(used, 1u);
    // The input handle is the last word of the engine information.
    uint8_t info[VIO_IN_ENG_INFO_LEN] = {};
    const uint32_t handle = 77u;
    // Only the last four bytes are filled, since that is where the search by stream number finds
    // its 77. The position follows VIO_IN_ENG_INFO_LEN, so the handle must stay last if the block
    // grows.
    std::memcpy(info + VIO_IN_ENG_INFO_LEN - 4u, &handle, 4u);
    ASSERT_EQ(VioLogicCtrlSetInEngInfo(70, info), 0u);
    EXPECT_EQ(VioLogicCtrlGetEngNoByStmNo(77), 70u);
    // These two accessors report failure as 1, unlike the image lookups, which give -1 or a null
    // pointer.
    EXPECT_EQ(VioLogicCtrlSetInEngInfo(100, info), 1u);
    uint8_t back[VIO_IN_ENG_INFO_LEN] = {};
    ASSERT_EQ(VioLogicCtrlGetInEngInfo(70, back), 0u);
    EXPECT_EQ(std::memcmp(back, info, sizeof info), 0);
    EXPECT_EQ(VioLogicCtlGetEncoderLocationByInEngNo(100), 0u);
    EXPECT_TRUE(Lines().Contains("Get vi param failed, inEngNo[100]"));
}

// Serves as a recognisable address for the callback table; its return value plays no part in the
// test.
int32_t Cb(uintptr_t, uintptr_t, uintptr_t)
{
    return 0;
}

// Each field is first given a value that differs from its initial one, such as engine 99 for image
// 20 or LogicEnable 0, so a field that initialisation skipped would be noticed. Callbacks 5 and 10
// must survive, and entry 0 must remain null.
TEST_F(VioLogicStateTest, ASecondInitialisationKeepsTheCallbacksAndResetsTheRest)
{
    g_stVioState.stCallback[5] = Cb;
    g_stVioState.stCallback[10] = Cb;
    g_stVioState.vi[3].bEnable = 1u;
    g_stVioState.image[20].EngNum = 99u;
    g_stVioState.LogicEnable = 0u;
    VioGetMouseInfo()->Enable = 1u;
    VioGetMouseInfo()->display[3].OutportNo = 4u;
    g_stVioMouseRectSaved[2].repeatCount = 9u;
    VioGetOverlayInfo()->vi = 5u;
    VioGetOverlayInfo()->entry[14].bEnable = 1u;
    ASSERT_EQ(VioLogicCtrlInit(), 0);
    EXPECT_EQ(VioGetOverlayInfo()->vi, 0u);
    EXPECT_EQ(VioGetOverlayInfo()->entry[14].bEnable, 0u);
    EXPECT_EQ(VioGetMouseInfo()->Enable, 0u);
    EXPECT_EQ(VioGetMouseInfo()->display[3].OutportNo, 0u);
    EXPECT_EQ(g_stVioMouseRectSaved[2].repeatCount, 0u);
    EXPECT_EQ(g_stVioState.stCallback[5], &Cb);
    EXPECT_EQ(g_stVioState.stCallback[10], &Cb);
    EXPECT_EQ(g_stVioState.stCallback[0], nullptr);
    EXPECT_EQ(g_stVioState.vi[3].bEnable, 0u);
    EXPECT_EQ(g_stVioState.image[20].EngNum, 20u);
    EXPECT_EQ(g_stVioState.LogicEnable, 1u);
    // Since initialisation keeps the callbacks, the next test's SetUp would not remove them; they
    // are cleared by hand.
    std::memset(g_stVioState.stCallback, 0, sizeof g_stVioState.stCallback);
}

TEST(VioResolFormat, TranslationTable)
{
    // Values up to 116 pass unchanged, 117 to 125 move up by 2 and 126 to 131 by 13, so 125 gives
    // 127 but 126 gives 139. From 132 on, everything ends at 145, including the largest 32-bit
    // value.
    const uint32_t cases[][2] = {{0, 0},     {14, 14},   {116, 116}, {117, 119}, {120, 122}, {125, 127},
                                 {126, 139}, {129, 142}, {131, 144}, {132, 145}, {200, 145}, {0xFFFFFFFFu, 145}};
    for (const auto &c : cases) {
        EXPECT_EQ(VioLogicCtrlTransResolFormat(c[0]), c[1]) << c[0];
    }
}

// The counts include the end entry, which is why n - 1 finds it. The input table has 88 entries
// for numbers up to 100, so an index is not an engine number. Trailing blanks belong to the texts
// and are compared exactly.
TEST(VioNameTables, EndEntriesAndNames)
{
    size_t n = 0;
    const VioNameEntry *in = VioInEngineNames(&n);
    EXPECT_EQ(n, 88u);
    EXPECT_EQ(in[n - 1].number, 100u);
    EXPECT_STREQ(in[n - 1].text, "BUTT  ");
    EXPECT_STREQ(in[26].text, "TEST_MOUSE");
    const VioNameEntry *out = VioOutEngineNames(&n);
    EXPECT_EQ(n, 32u);
    EXPECT_EQ(out[n - 1].number, 65u);
    EXPECT_STREQ(out[n - 1].text, "BUTT ");
    const VioNameEntry *mp = VioMPicModeNames(&n);
    EXPECT_EQ(n, 65u);
    EXPECT_EQ(mp[n - 1].number, 69u);
    EXPECT_STREQ(mp[n - 1].text, "BUIT");
    EXPECT_STREQ(mp[63].text, "VIO_E_CB_POP_FULLSCREEN");
    const VioNameEntry *sp = VioSubPicModeNames(&n);
    EXPECT_EQ(n, 6u);
    EXPECT_STREQ(sp[5].text, "BUTT");
    // Numbers ascend, so a dump finds a name by walking to the end entry.
    for (auto table : {VioInEngineNames, VioOutEngineNames, VioMPicModeNames, VioSubPicModeNames}) {
        const VioNameEntry *t = table(&n);
        for (size_t i = 1; i < n; ++i) {
            // Strictly ascending order also rules out two entries with the same number.
            EXPECT_LT(t[i - 1].number, t[i].number);
        }
    }
}

}  // namespace
