// The codec channel printers over codec control's own encoder, decoder and USB-camera records:
// the argument tables, the timing rings in storage order, the counter tables, one encoder's
// configuration block with its IDR records and the rate-control listing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug_cmds_support.h"
#include "debug_test_support.h"
#include "jbxv_codec_ctrl.h"
#include "jbxv_codec_enc_records.h"
#include "jbxv_debug_internal.h"
#include "video_master_internal.h"
#include "vyra_video_codec_debug.h"

namespace {

using jbxv_debug_test::Call;
using jbxv_debug_test::Count;
using jbxv_debug_test::Shell;
using video_master_test::Lines;

// RunInfoArguments looks for this text inside the reply and, for rows that expect a real listing,
// requires that it is absent. The two ranges it quotes match the twelve encoder and 28 decoder
// blocks counted there.
const char kRunInfoHelp[] =
    "example:\r\njbxv codecruninfo 0 <enum1>\r\njbxv codecruninfo 1 <enum2>\r\n >> <enum1> : [0~11],print all if empty, "
    "enc channelNo, get enc run info\r\n >> <enum2> : [0~27],print all if empty, dec channelNo, get dec run info\r\n";
const char kUvcUsage[] =
    "example:\r\njbxv getUvcStmInfo <enum>\r\n >> <enum> : [0~7|null], uvcStmNo, print all if empty\r\n";
const char kNoChannel[] = "\r\nNo any used enc or dec channel, please check whether codecs have been created!\r\n\r\n";

// The printers read codec control's own records, which outlive a single test. Tests here write
// fields straight into those records and then compare the printed text, so the fixture resets them
// on both sides of each test; without that, a channel marked as created would turn up in the next
// test's listing.
class CodecPrintTest : public jbxv_debug_test::RecordedShellTest {
protected:
    void SetUp() override
    {
        RecordedShellTest::SetUp();
        Reset();
    }
    // Undoes SetUp in reverse order: the codec records first, the base fixture last.
    void TearDown() override
    {
        Reset();
        RecordedShellTest::TearDown();
    }
    static void Reset()
    {
        JBXV_CodecInitAllEncInfo();
        JbxvCodecInitUvcInfo();
        // Covers decoder indices 0 to 27. This loop clears just the active flag, so the DecNo and
        // startFlag that DecoderListing writes are not undone here; a test that needs particular
        // values there has to set them itself.
        for (uint32_t i = 0; i < 28u; ++i) {
            JBXV_CodecGetDecMgntByIdx(i)->bIsActive = 0u;
        }
    }
    // Joins what the shell has recorded so far, so a test that compares a whole reply or counts
    // headers after an earlier command calls Shell().Reset() first.
    static std::string Sent() { return Shell().Joined(); }
};

TEST_F(CodecPrintTest, RunInfoArguments)
{
    // Three outcomes are told apart. A valid selector with a bad index, such as 0 with 12 or 1
    // with 28, returns 1; a wrong selector or word count returns 0 with the help; a good request
    // returns 0 with one header per channel, so {"0"} gives 12 and {"0", "11"} gives 1.
    const struct {
        std::vector<std::string> words;
        int result;
        bool help;
        size_t blocks; // channel headers printed
    } rows[] = {
        {{"0", "12"}, 1, false, 0u}, {{"1", "28"}, 1, false, 0u}, {{"0", "x"}, 1, false, 0u},
        {{"2"}, 0, true, 0u},        {{"x"}, 0, true, 0u},        {{}, 0, true, 0u},
        {{"0", "1", "2"}, 0, true, 0u}, {{"0"}, 0, false, 12u},   {{"1"}, 0, false, 28u},
        {{"0", "11"}, 0, false, 1u}, {{"1", "27"}, 0, false, 1u},
    };
    for (const auto &r : rows) {
        std::string label;
        for (const std::string &w : r.words) {
            label += w + " ";
        }
        SCOPED_TRACE(label);
        Shell().Reset();
        EXPECT_EQ(Call(JBXV_DbgShowCodecRunInfo, r.words), r.result);
        const std::string out = Sent();
        EXPECT_EQ(out.find(kRunInfoHelp) != std::string::npos, r.help);
        // A refused index is silent, so the return value is the caller's sole sign of failure.
        if (r.result == 1) {
            EXPECT_EQ(out, "");
        }
        EXPECT_EQ(Count(out, "-----------------------------------IDX "), r.blocks);
    }
}

TEST_F(CodecPrintTest, TimingRingsPrintInStorageOrder)
{
    JbxvEncMgnt *rec = JBXV_CodecGetEncMgntByIdx(3u);
    // The number differs from the index, so the header "IDX  3  ENC 99" proves that both are
    // printed and not one of them twice. The created flag is not set here: run info lists a
    // channel by its index whether or not it is in use.
    rec->encNo = 99u;
    // With timing off nothing was recorded: zeros.
    EXPECT_EQ(Call(JBXV_DbgShowCodecRunInfo, {"0", "3"}), 0);
    std::string zeros;
    // Builds one output row: fifteen values, each four columns wide and followed by a space. Six
    // such rows are expected below, two of them belonging to the 30-entry transfer ring.
    for (int i = 0; i < 15; ++i) {
        zeros += "   0 ";
    }
    EXPECT_NE(Sent().find("IDX  3  ENC 99"), std::string::npos);
    EXPECT_EQ(Count(Sent(), zeros + "\r\n"), 6u);
    for (uint32_t i = 0; i < 30u; ++i) {
        // Distinct values 100 to 129 make each slot recognisable, so a rotated or reversed ring
        // would fail the comparison.
        rec->runInfo.transfer[i] = 100u + i;
    }
    Shell().Reset();
    EXPECT_EQ(Call(JBXV_DbgShowCodecRunInfo, {"0", "3"}), 0);
    std::string first, second;
    for (uint32_t i = 0; i < 15u; ++i) {
        // Three digits in a four-column field leave one leading space, giving " 100 " up to " 114
        // " in the first row and " 115 " up to " 129 " in the second.
        first += " " + std::to_string(100u + i) + " ";
        second += " " + std::to_string(115u + i) + " ";
    }
    EXPECT_NE(Sent().find("ENC IMG TRANSFER TIME"), std::string::npos);
    EXPECT_NE(Sent().find(first + "\r\n" + second + "\r\n"), std::string::npos) << Sent();
}

// The log records with their levels, while a test watches them.
std::vector<std::pair<uint32_t, std::string>> &LevelLog()
{
    // The static lives for the whole run, so a test clears it before use. It has no lock, which
    // suits a test that issues its commands from one thread.
    static std::vector<std::pair<uint32_t, std::string>> log;
    return log;
}
void LevelTap(uint32_t level, const char *text)
{
    LevelLog().emplace_back(level, text);
}

TEST_F(CodecPrintTest, UvcStreamLogLinesAreLevelOne)
{
    LevelLog().clear();
    VideoMasterSeamSetLogTap(LevelTap);
    (void)Call(JbxvDbugGetUvcStmInfo, {"2"});
    (void)Call(JbxvDbugGetUvcStmInfo, {"9"});
    video_master_test::CaptureLines();
    // Both commands log their line twice. Success and failure share level 1, and the failure line
    // leaves out the argument, so the refused 9 does not appear.
    const std::vector<std::pair<uint32_t, std::string>> want = {
        {1u, "Command executed successfully: jbxv getUvcStmInfo 2"},
        {1u, "Command executed successfully: jbxv getUvcStmInfo 2"},
        {1u, "Command executed failed: jbxv getUvcStmInfo"},
        {1u, "Command executed failed: jbxv getUvcStmInfo"}};
    EXPECT_EQ(LevelLog(), want);
}

TEST_F(CodecPrintTest, UvcStreamReport)
{
    // 8 is the first number past the range 0 to 7. The command still returns 0, so the refusal
    // shows in the usage text and the failure record instead.
    EXPECT_EQ(Call(JbxvDbugGetUvcStmInfo, {"8"}), 0);
    EXPECT_EQ(Sent(), kUvcUsage);
    EXPECT_TRUE(Lines().Contains("Command executed failed: jbxv getUvcStmInfo"));
    Shell().Reset();
    EXPECT_EQ(Call(JbxvDbugGetUvcStmInfo, {"3"}), 0);
    EXPECT_NE(Sent().find("stmNo: 3  start: 0  minTimeDiff: 0 - PFrame: 0  maxTimeDiff: 0 - PFrame: 0\r\n"),
              std::string::npos);
    EXPECT_NE(Sent().find("img transfer timeDiff(ms):"), std::string::npos);
    EXPECT_TRUE(Lines().Contains("Command executed successfully: jbxv getUvcStmInfo 3"));
    Shell().Reset();
    EXPECT_EQ(Call(JbxvDbugGetUvcStmInfo, {}), 0);
    EXPECT_EQ(Count(Sent(), "stmNo: "), 8u);
    Shell().Reset();
    // Goes through the dispatcher, so the word lookup is exercised along with the printer.
    EXPECT_EQ(Call(JbxvDbgDispatch, {"uvcruninfo"}), 0);
    EXPECT_EQ(Count(Sent(), "ENC IMG TIME DIFF"), 3u);
    EXPECT_NE(Sent().find("  ENC  2-----"), std::string::npos) << Sent();
}

TEST_F(CodecPrintTest, CounterTables)
{
    EXPECT_EQ(Call(JbxvDbgShowCodecsStaticInfo, {"x"}), 0);
    EXPECT_EQ(Sent(), "example:\njbxv codecinfo : get codec info\n");
    Shell().Reset();
    EXPECT_EQ(Call(JbxvDbgShowCodecsStaticInfo, {}), 0);
    std::string out = Sent();
    // The mixed "End" and "END" are deliberate parts of the expected text, because find is
    // case-sensitive.
    for (const char *frame : {"Encoder Static Info Begin", "Encoder Static Info End", "Decoder Static Info Begin",
                              "Decoder Static Info END", "UVC Static Info Begin", "UVC Static Info END"}) {
        EXPECT_NE(out.find(frame), std::string::npos) << frame;
    }
    EXPECT_NE(out.find(kNoChannel), std::string::npos);
    JbxvEncMgnt *rec = JBXV_CodecGetEncMgntByIdx(1u);
    // One created encoder is enough to suppress the no-channel notice, even though no decoder is
    // active.
    rec->created = 1u;
    rec->encNo = 97u;
    rec->stat.ok = 4321u;
    Shell().Reset();
    EXPECT_EQ(Call(JbxvDbgShowCodecsStaticInfo, {}), 0);
    out = Sent();
    EXPECT_EQ(out.find(kNoChannel), std::string::npos);
    // The index takes three columns and the encoder number five, hence "  1" followed by "   97".
    EXPECT_NE(out.find("  1   97"), std::string::npos);
    EXPECT_NE(out.find("4321"), std::string::npos);
}

TEST_F(CodecPrintTest, EncoderDetailAndRateControl)
{
    // With no encoder in use this still returns 0, whereas the decoder listing returns 1 in the
    // same situation.
    EXPECT_EQ(Call(JbxvDbgShowEncoderParams, {}), 0);
    EXPECT_EQ(Sent(), "\r\nNo any used enc channel, please check whether encoder have been created.\r\n");
    EXPECT_EQ(Call(JbxvDbgShowEncoderParams, {"12"}), 1);
    EXPECT_EQ(Call(JbxvDbgShowEncoderParams, {"1", "2"}), 1);
    JbxvEncMgnt *rec = JBXV_CodecGetEncMgntByIdx(2u);
    rec->created = 1u;
    rec->ready = 1u;
    rec->encNo = 98u;
    rec->encParams.encNo = 42u;
    rec->encParams.encParam.width = 1920u;
    rec->ps.saved = 1u;
    // The five parameter-set lengths 17, 4, 24, 40 and 7 all differ, so swapped fields, or H264
    // and H265 mixed up, would show in the IDR lines.
    rec->ps.spsLen = 17u;
    rec->ps.ppsLen = 4u;
    rec->ps.saved265 = 1u;
    rec->ps.vpsLen265 = 24u;
    rec->ps.spsLen265 = 40u;
    rec->ps.ppsLen265 = 7u;
    // A negative value shows that the field is printed as signed, and 1.5 is exact in binary, so
    // "1.50" involves no rounding.
    rec->rc.slEncMinQpI = -3;
    rec->rc.fMaxOverRatio = 1.5f;
    Shell().Reset();
    EXPECT_EQ(Call(JbxvDbgShowEncoderParams, {}), 0);
    EXPECT_EQ(Sent(), "\r\nIDX  ENC  ACT  Ready   udwEncNo\r\n  2   98    1      1  0x42   \r\n");
    Shell().Reset();
    EXPECT_EQ(Call(JbxvDbgShowEncoderParams, {"2"}), 0);
    const std::string out = Sent();
    EXPECT_NE(out.find("IDX  2  ENC 98"), std::string::npos);
    EXPECT_NE(out.find("IsActive = 1         IsReady = 1"), std::string::npos) << out;
    const std::vector<std::string> order = {
        "CONFIG  INFOMATION  START", "StmNo ", "SndStmNo", "StmType", "DstTaskID", "ViFramRate", "EncProto",
        "EncFormat", "EncFrmRate", "EncBitRate", "RefFrameNum", "ImgWidth             = 1920", "ImgHeight",
        "IFrameInterval", "SecCap", "LostRate", "SecEnable", "RTPPacketMode", "RtpHeadCC", "SendBlueFlag",
        "IsPlasterIcon", "MaxSliceSize", "ClearOrSmooth", "MultiSliceMode", "FlowCtrlMode", "CallBitRate",
        "SuperDecodeMode", "ImgNo", "EncLinkNum", "OSFrameRate", "bInnerReCreate", "bOmxReCreate", "bIsSvc",
        "eSvcResType", "CodecH263TermType", "EncCpuId", "encColorDepth", "cfgColorGamut", "encColorGamut",
        "dynamicRange", "bAnnotation", "isAnnoPageSrc", "isAuxDelay", "constLostNum", "EncCap:", "MBTYPE",
        "EnableCABAC", "EnableTrans8x8Mode", "H264EncLevel", "H264EncProfile", "H264EncPT", "H263EncPT",
        "h265EncProfile", "IQVCODEC_PUBLIC_PARAM", "H264 IDR: Valid = 1, SPSLen = 17, PPSLen = 4",
        "H265 IDR: Valid = 1, VPSLen = 24, SPSLen = 40, PPSLen = 7", "CONFIG  INFOMATION  END"};
    size_t pos = 0;
    for (const std::string &label : order) {
        // Each search starts behind the previous match, which checks the order of the labels as
        // well as their presence. A new label has to be inserted at its printed position.
        const size_t at = out.find(label, pos);
        // This has to stop the test: npos plus the label's length would wrap round to a small
        // offset, and the later searches would start again near the top.
        ASSERT_NE(at, std::string::npos) << label;
        pos = at + label.size();
    }
    // Rate control: any argument is refused without a reply.
    Shell().Reset();
    EXPECT_EQ(Call(JBXV_DbgShowEncRCInfo, {"x"}), 1);
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(Call(JBXV_DbgShowEncRCInfo, {}), 0);
    EXPECT_NE(Sent().find("ulEncIdx[2], ulEncNo[98]"), std::string::npos) << Sent();
    EXPECT_NE(Sent().find("slEncMinQpI[-3]"), std::string::npos);
    EXPECT_NE(Sent().find("fMaxOverRatio[1.50]"), std::string::npos);
    EXPECT_EQ(Sent().find("No any used enc channel"), std::string::npos);
}

TEST_F(CodecPrintTest, DecoderListing)
{
    // The notice is sent and the result is 1, so a caller must not take a reply as a sign of
    // success.
    EXPECT_EQ(Call(JbxvDbgShowDecoderParams, {}), 1);
    EXPECT_EQ(Sent(), "\r\nNo any used dec channel, please check whether codecs have been created.\r\n");
    EXPECT_EQ(Call(JbxvDbgShowDecoderParams, {"28"}), 1);
    JbxvDecMgnt *d = JBXV_CodecGetDecMgntByIdx(5u);
    // The active flag puts a decoder into the listing; startFlag appears in the bFstIFrm column.
    d->bIsActive = 1u;
    d->DecNo = 5u;
    d->startFlag = 1u;
    Shell().Reset();
    EXPECT_EQ(Call(JbxvDbgShowDecoderParams, {}), 0);
    EXPECT_EQ(Sent(), "\r\nIDX  DEC  ACT  bFstIFrm\r\n  5    5    1         1\r\n");
    Shell().Reset();
    EXPECT_EQ(Call(JbxvDbgShowDecoderParams, {"5"}), 0);
    EXPECT_NE(Sent().find("Platform = *"), std::string::npos);
    EXPECT_NE(Sent().find("Dec Frame Error:"), std::string::npos);
    EXPECT_NE(Sent().find("CONFIG  INFOMATION  END"), std::string::npos);
}

}  // namespace
