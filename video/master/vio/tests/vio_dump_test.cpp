// The logic's state dumps over a seeded logic state: the capture connection of the screen to
// encoder stream 96, an output showing two pictures of it, names missing from a map, a chunk
// that does not fit, and two dumps asked from two shells at once.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "master_test_support.h"
#include "vio_input_setting.h"
#include "vio_internal.h"
#include "vio_logic_state.h"
#include "vio_seam.h"
#include "vyra_video_log.h"

namespace vio_dump_test {

// Input engine 28 is the capture side in these tests. The link and Vi dumps are expected to name
// it DATA_AUX_0, so another number here needs other expected texts below.
constexpr uint32_t kScreen = 28u;
constexpr uint32_t kStream = 96u;
constexpr uint32_t kVo = 3u;

std::mutex g_lock;
std::map<uint32_t, std::string> g_out; // by the shell's first word
std::map<uint32_t, size_t> g_chunks;

// Takes the place of the shell's send function. It appends exactly len bytes and so does not
// depend on a terminator, and it files them under h1, which keeps the texts of two shells apart.
// The last test calls it from two threads, hence the lock.
void Capture(uint32_t h1, uint32_t, const char *text, int32_t len)
{
    std::lock_guard<std::mutex> l(g_lock);
    g_out[h1].append(text, static_cast<size_t>(len));
    ++g_chunks[h1];
}

// Swaps the collected text out, so that the next call returns what was sent since this one. A
// shell that has sent nothing gets a fresh empty entry from operator[] and the result is an empty
// string.
std::string Taken(uint32_t h1 = 1u)
{
    std::lock_guard<std::mutex> l(g_lock);
    std::string s;
    s.swap(g_out[h1]);
    g_chunks[h1] = 0u;
    return s;
}

// Splits at "\r\n" without keeping the separators. A separator at the very end adds no empty line,
// so "a\r\nb\r\n" gives two lines, and a last line without its ending is still kept. The line
// counts checked below rely on this.
std::vector<std::string> LinesOf(const std::string &text)
{
    std::vector<std::string> out;
    size_t at = 0u;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            out.push_back(text.substr(at));
            break;
        }
        out.push_back(text.substr(at, end - at));
        at = end + 2u;
    }
    return out;
}

// Answers 0 to whatever the logic asks through its named seam and ignores the arguments.
int32_t Named(const char *, uintptr_t, uintptr_t, uintptr_t, uintptr_t)
{
    return 0;
}

// Works in two passes: the walk just collects the encoder handles and the clearing follows, so the
// connection table is not changed while it is being walked.
void ClearConnections()
{
    std::vector<uint32_t> streams;
    VioForEachCapConInfo(
        [](const tagVIO_S_CAPTURE_CONNECT_INFO &c, void *p) {
            // The lambda captures nothing, so the vector reaches it through the untyped context
            // pointer and has to be cast back to the type passed below.
            static_cast<std::vector<uint32_t> *>(p)->push_back(c.encHandle);
        },
        &streams);
    for (uint32_t s : streams) {
        (void)ClearCapConInfo(s);
    }
}

// Gives each test a newly initialised logic state, no capture connections and a sender that
// collects the dump text. Tests reach the dumps through VioLogicDebugListing and read the result
// with Taken or LinesOf.
class VioDumpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        video_master_test::CaptureLines();
        // The seam is copied before its named entry is replaced, so that TearDown can put the
        // whole of it back.
        saved_ = VideoVioSeamLogic();
        VideoVioSeamLogic().named = Named;
        ASSERT_EQ(VioLogicCtrlInit(), 0);
        ClearConnections();
        (void)Taken();
        // Installed after the initialisation and the clearing, so that shell 1 starts the test
        // with no text. The atomic store matches a function pointer that other threads may load
        // while it changes.
        __atomic_store_n(&g_sshFuns.send, static_cast<VyraVideoSshSendFunc>(Capture), __ATOMIC_RELEASE);
    }
    void TearDown() override
    {
        // The sender goes first: whatever the clearing below might print can no longer land in
        // g_out and show up in a later test.
        __atomic_store_n(&g_sshFuns.send, static_cast<VyraVideoSshSendFunc>(nullptr), __ATOMIC_RELEASE);
        ClearConnections();
        VideoVioSeamLogic() = saved_;
        video_master_test::StopCapture();
    }
    VideoVioLogicSeam saved_{};
};

const char kRule[] = "---------------------------------------------";

// Runs the same listing on an empty and on a filled table and compares the whole text, so a change
// of column width or heading fails here.
TEST_F(VioDumpTest, CaptureConnectionsOneRowEachAndAnEmptyTableOnlyItsHeading)
{
    ASSERT_EQ(VioLogicDebugListing(5u, 1u, 2u), 0);
    EXPECT_EQ(Taken(), std::string("Capture connect info\r\nNo Enable  CapHandle ImgType  EncHandle StreamType\r\n") +
                           kRule + "\r\n");
    // The image type is asked from the logic instead of written down. The second connection uses
    // img + 1, so that a row showing the wrong connection's image is noticed.
    const uint32_t img = VIO_LogicCtrlViGetImgType(kScreen);
    ASSERT_EQ(SetCapConInfo(kScreen, kStream, 0u, img), 0);
    ASSERT_EQ(SetCapConInfo(29u, 97u, 1u, img + 1u), 0);
    ASSERT_EQ(VioLogicDebugListing(5u, 1u, 2u), 0);
    const std::vector<std::string> lines = LinesOf(Taken());
    char row0[128];
    char row1[128];
    // The expected rows repeat the widths of the dump. Mind the order: SetCapConInfo takes the
    // stream type before the image type, while a row prints image type, encoder handle and then
    // stream type.
    std::snprintf(row0, sizeof row0, "%2u %6u %10u %7u %10u %10u", 0u, 1u, kScreen, img, kStream, 0u);
    std::snprintf(row1, sizeof row1, "%2u %6u %10u %7u %10u %10u", 1u, 1u, 29u, img + 1u, 97u, 1u);
    const std::vector<std::string> want = {"Capture connect info", "No Enable  CapHandle ImgType  EncHandle StreamType",
                                           kRule, row0, row1};
    EXPECT_EQ(lines, want);
}

// Puts two pictures of input 28 on output 3 and checks the block that the link dump prints for
// that output, line by line from its heading to its chain line.
TEST_F(VioDumpTest, LinkInfoOfAnOutputWithTwoPicturesOfTheScreen)
{
    tagVIO_S_VO_INFO *vo = VIO_LogicCtrlGetVoInfoPtr(kVo);
    ASSERT_NE(vo, nullptr);
    vo->bEnable = 1u;
    VIO_S_VO_MULTIPIC p{};
    p.bMpSrcSetByMC = 1u;
    p.udwSubPicNum = 2u;
    // Two pictures of 960x540 side by side: DX is 960 * 0 = 0 for the first and 960 * 1 = 960 for
    // the second. Both use layer 3, which comes back in the second bracket of the rows below.
    for (uint32_t i = 0; i < 2u; ++i) {
        VIO_S_BASE_PIC_INFO &b = p.astSource[i].stBasePicInfo;
        b.CapHandle = kScreen;
        b.DX = 960u * i;
        b.DZ = 3u;
        b.destWidth = 960u;
        b.destHeight = 540u;
    }
    ASSERT_EQ(VIO_LogicCtrlSetVoSrc(kVo, &p), 0);
    const uint32_t outImg = VIO_LogicCtrlVoGetImgType(kVo);
    const uint32_t srcImg = VIO_LogicCtrlViGetImgType(kScreen);
    uint32_t outEng = VIO_E_OUT_ENG_INDEX_BUTT;
    // The dump is headed by output engine, not by output number, so the engine is looked up by the
    // image type it carries. outEng keeps the end value if no engine matches, and the ASSERT_LT
    // after the loop stops the test then.
    for (uint32_t e = 0; e < VIO_E_OUT_ENG_INDEX_BUTT; ++e) {
        if (g_stVioState.outEngMap[e].ImgType == outImg) {
            outEng = e;
        }
    }
    ASSERT_LT(outEng, VIO_E_OUT_ENG_INDEX_BUTT);
    ASSERT_EQ(VioLogicDebugListing(10u, 1u, 2u), 0);
    const std::vector<std::string> lines = LinesOf(Taken());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Link info");
    // The block of this output, from its rule line to its chain line.
    char head[64];
    std::snprintf(head, sizeof head, "OutEngine[%u](OUT_ENG_4)", outEng);
    size_t at = 0u;
    // Stops at the end of the text if the heading is missing. The check that follows then fails,
    // because at + 13 is past the end, and it also covers the highest fixed offset used below, at
    // + 12.
    while (at < lines.size() && lines[at] != head) {
        ++at;
    }
    ASSERT_LT(at + 13u, lines.size());
    EXPECT_EQ(lines[at - 1u], kRule);
    EXPECT_EQ(lines[at + 1u], "Enable:1");
    EXPECT_EQ(lines[at + 2u], "ImgType:" + std::to_string(outImg));
    // rfind with start position 0 can match only at the front, so this asks whether the line
    // begins with the text and leaves its changing rest open.
    EXPECT_EQ(lines[at + 8u].rfind("VoSrcInfo: MPicMode:0(VIO_E_CB_SINGLE) SubPicMode:0(", 0), 0u);
    EXPECT_NE(lines[at + 8u].find(" SubPicNum:2 "), std::string::npos);
    EXPECT_EQ(lines[at + 9u], "SubImgIdx/Total SrcEng SrcImg/OriImg [Xpos Ypos Width Hight] [Xpos Ypos Width Hight "
                              "Layer] [Xpos Ypos Width Hight Layer Used] Freeze ViCpuId");
    for (uint32_t k = 0; k < 2u; ++k) {
        // Source size, BLayer and cpuId are taken from the state, since the logic worked them out.
        // The values the test itself set, such as position and size on the output, are written as
        // numbers, so the row is not merely compared with its own source.
        const tagVIO_S_SUB_IMG_INFO &s = g_stVioState.image[outImg].subImg[k];
        char row[256];
        std::snprintf(row, sizeof row,
                      "%6u/%-3u %3u(%-14s) %3u/%3u [%4u %4u %5u %5u] [%4u %4u %5u %5u %5u] [%4u %4u %5u %5u %5u %3u] "
                      "%4u %4u",
                      k, 2u, kScreen, "DATA_AUX_0", srcImg, 234u, 0u, 0u, s.srcWidth, s.srcHeight, 960u * k, 0u, 960u,
                      540u, 3u, 0u, 0u, 0u, 0u, s.BLayer, 0u, 0u, static_cast<uint32_t>(s.cpuId));
        EXPECT_EQ(lines[at + 10u + k], row) << k;
    }
    char chain[160];
    // The chain reads backwards from the output: output engine, its image, the image shown on it,
    // and the input engine that delivers that image.
    std::snprintf(chain, sizeof chain, "Out[%u](OUT_ENG_4)<--ImgType[%u]<--ImgType[%u]<--InEngineNo[28](DATA_AUX_0)",
                  outEng, outImg, srcImg);
    EXPECT_EQ(lines[at + 12u], chain);
}

// Goes through the remaining listings by number, each with one or two values planted in the state
// beforehand, and reads the text after each call so that the listings do not run together.
TEST_F(VioDumpTest, TablesStateAndNamesMissingFromTheMaps)
{
    // Two inputs are switched on: 26 has no entry in the name map and must appear as BUIT, while
    // 28 has one and shows its name.
    g_stVioState.vi[26].bEnable = 1u; // no name of its own
    g_stVioState.vi[kScreen].bEnable = 1u;
    g_stVioState.vi[kScreen].ImgWidth = 1920u;
    ASSERT_EQ(VioLogicDebugListing(2u, 1u, 2u), 0);
    const std::string vi = Taken();
    // The text must have [26] straight under the rule line, so the lower inputs, which this test
    // does not enable, may not print anything.
    EXPECT_EQ(vi.rfind(std::string("Vi info\r\n") + kRule + "\r\n[26]: BUIT\r\n", 0), 0u);
    EXPECT_NE(vi.find("[28]: DATA_AUX_0\r\n"), std::string::npos);
    EXPECT_NE(vi.find("  ImgWidth=  1920"), std::string::npos);
    g_stVioState.vi[26].bEnable = 0u;
    g_stVioState.vi[kScreen].bEnable = 0u;

    g_stVioState.LogicTMR = 2u;
    ASSERT_EQ(VioLogicDebugListing(1u, 1u, 2u), 0);
    EXPECT_NE(Taken().find("LogicTMR = 2, LogicDo = "), std::string::npos);

    // Slot 3 is filled in field order: enabled, image type 215, encoder handle 99, last word 0.
    g_stVioState.enc[3] = {1u, 215u, 99u, 0u};
    ASSERT_EQ(VioLogicDebugListing(3u, 1u, 2u), 0);
    const std::vector<std::string> enc = LinesOf(Taken());
    ASSERT_EQ(enc.size(), 3u + VIO_ENC_SLOT_NUM);
    EXPECT_EQ(enc[1], "No Enable ImgType EncHandle");
    EXPECT_EQ(enc[3 + 3], " 3      1     215 99");

    ASSERT_EQ(VioLogicDebugListing(4u, 1u, 2u), 0);
    EXPECT_EQ(LinesOf(Taken()).size(), 3u + VIO_DEC_SLOT_NUM);
    ASSERT_EQ(VioLogicDebugListing(8u, 1u, 2u), 0);
    const std::vector<std::string> in = LinesOf(Taken());
    ASSERT_EQ(in.size(), 2u + VIO_E_IN_ENG_INDEX_NUM);
    EXPECT_EQ(in[2 + kScreen], "[28]:ImgType = " + std::to_string(g_stVioState.inEngMap[kScreen].ImgType) +
                                   ", EngNum = " + std::to_string(g_stVioState.inEngMap[kScreen].EngNum));
    ASSERT_EQ(VioLogicDebugListing(11u, 1u, 2u), 0);
    EXPECT_EQ(LinesOf(Taken()).size(), 2u + VIO_STM_IN_MAP_NUM);
    ASSERT_EQ(VioLogicDebugListing(13u, 1u, 2u), 0);
    EXPECT_EQ(LinesOf(Taken()).size(), 2u + VIO_OVERLAY_NUM);
    ASSERT_EQ(VioLogicDebugListing(14u, 1u, 2u), 0);
    EXPECT_NE(Taken().find("RectMode   = "), std::string::npos);

    // The pointer: an id without a name, and the 60 saved positions in rows of ten.
    VioGetMouseInfo()->TypeID = 7u;
    ASSERT_EQ(VioLogicDebugListing(15u, 1u, 2u), 0);
    const std::string mouse = Taken();
    EXPECT_EQ(mouse.rfind("mouse config info:\r\n", 0), 0u);
    EXPECT_NE(mouse.find("  7[UNKNOWN]  "), std::string::npos);
    EXPECT_NE(mouse.find("mouse position info\r\n[   0    0]"), std::string::npos);
    EXPECT_NE(mouse.find("g_mouseFrameRate = "), std::string::npos);
    EXPECT_NE(mouse.find("  Hide\r\n"), std::string::npos);
    VioGetMouseInfo()->TypeID = 0u;
    // Number 6 is no listing, and the call says so with -1.
    EXPECT_EQ(VioLogicDebugListing(6u, 1u, 2u), -1);
}

// Tests the limit from both sides: 2047 characters and their terminator make 2048 bytes and go
// through, one character more is refused.
TEST_F(VioDumpTest, AChunkThatDoesNotFitEndsTheDump)
{
    const std::string fits(2047u, 'a');
    EXPECT_EQ(VioDumpChunkForTest(1u, 2u, fits.c_str()), 0);
    EXPECT_EQ(Taken(), fits);
    const std::string longer(2048u, 'b');
    EXPECT_EQ(VioDumpChunkForTest(1u, 2u, longer.c_str()), -1);
    // The chunk that is too long is dropped whole. No shortened piece of it reaches the shell.
    EXPECT_TRUE(Taken().empty());
    EXPECT_TRUE(video_master_test::Lines().Contains("strLen is -1."));
}

// The text of one undisturbed dump is the measure. Twenty of them in a row must equal what each
// shell received, so a lost chunk, a swapped chunk or one delivered to the other shell breaks the
// comparison.
TEST_F(VioDumpTest, TwoShellsDumpingAtOnceEachGetTheirWholeText)
{
    ASSERT_EQ(VioLogicDebugListing(8u, 1u, 2u), 0);
    const std::string alone = Taken();
    ASSERT_FALSE(alone.empty());
    std::vector<std::thread> shells;
    for (uint32_t h = 10u; h < 12u; ++h) {
        // h is captured by value because the loop goes on changing it while the threads run.
        shells.emplace_back([h] {
            for (int i = 0; i < 20; ++i) {
                EXPECT_EQ(VioLogicDebugListing(8u, h, 2u), 0);
            }
        });
    }
    for (std::thread &t : shells) {
        // Both threads must be finished before their texts are read, otherwise Taken could cut a
        // dump in half.
        t.join();
    }
    std::string twenty;
    for (int i = 0; i < 20; ++i) {
        twenty += alone;
    }
    EXPECT_EQ(Taken(10u), twenty);
    EXPECT_EQ(Taken(11u), twenty);
}

}  // namespace vio_dump_test
