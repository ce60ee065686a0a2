// Main control's port and stream listings (shows 0 to 3) over the real port and stream records
// of main control and the conference media control: which items each selection prints, the
// protocol and state lines of decoder and encoder ports, and 64-bit counters printed whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conf_internal.h"
#include "debug_cmds_support.h"
#include "debug_test_support.h"
#include "jbxv_debug_internal.h"
#include "main_ctrl_dec_side.h"
#include "vyra_video_conf.h"
#include "vyra_video_main_ctrl_debug.h"

namespace {

using jbxv_debug_test::Call;
using jbxv_debug_test::Count;
using jbxv_debug_test::Shell;

const char kHelpHead[] = "example:\nshow 1|2 ..\n";

class MainCtrlDebugTest : public jbxv_debug_test::RecordedShellTest {
protected:
    void SetUp() override
    {
        RecordedShellTest::SetUp();
        Reset();
    }
    void TearDown() override
    {
        Reset();
        RecordedShellTest::TearDown();
    }
    static void Reset()
    {
        JBXV_StmInit();
        for (uint32_t i = 0; i < JBXV_ENC_PORT_BUTT; ++i) {
            JBXV_Enc_Initial(i);
        }
        for (uint32_t i = 0; i < JBXV_DEC_PORT_BUTT; ++i) {
            JBXV_Dec_Initial(i);
        }
    }
    static void EnableAll()
    {
        for (uint32_t i = 0; i < JBXV_ENC_PORT_BUTT; ++i) {
            JBXV_Enc_GetPortInfoPtr(i)->ready = 1u;
            JBXV_Stm_GetStreamInfoPtr(VIDEO_LOC_STREAM_FIRST + i)->bEnable = 1u;
        }
        for (uint32_t i = 0; i < JBXV_DEC_PORT_BUTT; ++i) {
            JBXV_Dec_GetPortInfoPtr(i)->ready = 1u;
            JBXV_Stm_GetStreamInfoPtr(i)->bEnable = 1u;
        }
    }
    // The show handler called as the show command does (argc 1), or with argc 2 and a number,
    // or with three words; what it sent.
    static std::string Run(void (*h)(uint32_t, char **, uint32_t, uint32_t), std::vector<std::string> words)
    {
        Shell().Reset();
        std::vector<char *> argv;
        for (std::string &w : words) {
            argv.push_back(&w[0]);
        }
        argv.push_back(nullptr);
        h(static_cast<uint32_t>(words.size()), argv.data(), 7u, 8u);
        return Shell().Joined();
    }
};

TEST_F(MainCtrlDebugTest, SelectionTables)
{
    EnableAll();
    struct Row {
        std::vector<std::string> words;
        bool help;
        const char *notExist; // null: none
        std::vector<std::string> items;
        size_t itemCount;
    };
    struct Show {
        const char *name;
        void (*handler)(uint32_t, char **, uint32_t, uint32_t);
        const char *itemMark; // what starts one item's listing
        std::vector<Row> rows;
    };
    const std::vector<Show> shows = {
        {"show 0", JBXV_DbgGetEncStmInfo, "-stm, Channel[",
         {{{"0"}, false, nullptr, {"EncStm[96] is"}, 12u},
          {{"0", "0"}, false, nullptr, {"EncStm[96] is"}, 1u},
          {{"0", "11"}, false, nullptr, {"EncStm[107] is"}, 1u},
          {{"0", "12"}, false, nullptr, {"EncStm[96] is", "EncStm[107] is"}, 12u},
          {{"0", "13"}, false,
           "----------Input EncPort[13] is NOT exist.\n    EncPort Range: 0~12. If equal 12, print all.\n", {}, 0u},
          {{"0", "5", "x"}, true, nullptr, {"EncStm[96] is"}, 1u}}},
        {"show 1", JBXV_DbgGetMcEncPortInfo, "is Ready. Create Time",
         {{{"1"}, false, nullptr, {"EncPort[0] is Ready", "EncPort[11] is Ready"}, 12u},
          {{"1", "0"}, false, nullptr, {"EncPort[0] is Ready"}, 1u},
          {{"1", "11"}, false, nullptr, {"EncPort[11] is Ready"}, 1u},
          {{"1", "12"}, false, nullptr, {}, 12u},
          {{"1", "13"}, false,
           "---------- EncPort[13] is NOT exist.\n    EncPort Range: 0~12. If equal 12, print all.\n", {}, 0u},
          {{"1", "5", "x"}, true, nullptr, {}, 0u}}},
        {"show 2", JBXV_DbgGetDecStmInfo, "<------------ RemStm",
         {{{"2"}, false, nullptr, {"RemStm 0 ", "RemStm 27 "}, 28u},
          {{"2", "0"}, false, nullptr, {"RemStm 0 "}, 1u},
          {{"2", "27"}, false, nullptr, {"RemStm 27 "}, 1u},
          {{"2", "28"}, false, nullptr, {}, 28u},
          {{"2", "29"}, false,
           "----------Input DecPort[29] is NOT exist.\n    DecPort Range: 0~28. If equal 28, print all.\n", {}, 0u},
          {{"2", "5", "x"}, true, nullptr, {}, 28u}}},
        {"show 3", JBXV_DbgGetMcDecPortInfo, "is Ready. Create Time",
         {{{"3"}, false, nullptr, {"DecPort[0] is Ready", "DecPort[27] is Ready"}, 28u},
          {{"3", "0"}, false, nullptr, {"DecPort[0] is Ready"}, 1u},
          {{"3", "27"}, false, nullptr, {"DecPort[27] is Ready"}, 1u},
          {{"3", "28"}, false, nullptr, {}, 28u},
          {{"3", "29"}, false,
           "---------- DecPort[29] is NOT exist.\n    DecPort Range: 0~28. If equal 28, print all.\n", {}, 0u},
          {{"3", "5", "x"}, true, nullptr, {}, 0u}}},
    };
    for (const Show &s : shows) {
        for (const Row &r : s.rows) {
            std::string label = s.name;
            for (const std::string &w : r.words) {
                label += " " + w;
            }
            SCOPED_TRACE(label);
            const std::string out = Run(s.handler, r.words);
            EXPECT_EQ(out.rfind(kHelpHead, 0) == 0, r.help);
            EXPECT_EQ(Count(out, kHelpHead), r.help ? 1u : 0u);
            if (r.notExist != nullptr) {
                EXPECT_NE(out.find(r.notExist), std::string::npos);
            } else {
                EXPECT_EQ(out.find("NOT exist"), std::string::npos);
            }
            EXPECT_EQ(Count(out, s.itemMark), r.itemCount);
            for (const std::string &item : r.items) {
                EXPECT_NE(out.find(item), std::string::npos) << item;
            }
        }
    }
    // Through the show command: argc 1, everything.
    Shell().Reset();
    EXPECT_EQ(Call(JBXV_DbgShow, {"3"}), 0);
    EXPECT_EQ(Count(Shell().Joined(), "is Ready. Create Time"), 28u);
}

TEST_F(MainCtrlDebugTest, DecoderPortBlocks)
{
    JbxvDecPortInfo *ready = JBXV_Dec_GetPortInfoPtr(4u);
    ready->ready = 1u;
    const uint8_t when[7] = {26, 12, 31, 21, 5, 9, 0};
    std::copy(when, when + 7, ready->createTime);
    ready->ulStreamNo = 4u;
    ready->ulStmType = 0u;
    ready->H264Profile = 77u;
    ready->H264PT = 96u;
    ready->PktChk = 1u;
    ready->SecCap = 3u;
    ready->RfcNum = 2u;
    ready->IFrmReqNum = 6u;
    JbxvStmDecInfo *stm = JBXV_StmDec_GetStmInfoPtr(4u);
    stm->Protocol = 2u;
    stm->H264Level = 31u;
    stm->ChannelNo = 9u;
    JBXV_Dec_GetPortInfoPtr(5u)->ready = 0u;

    const std::string all = Run(JBXV_DbgGetMcDecPortInfo, {"3"});
    const std::string port4 = "---------- DecPort[4] is Ready. Create Time 26/12/31 21:5:9.\n"
                              "DecStm[4] is MAIN-stm, Channel[9].\n"
                              "Proto is H264 MP. level[31], 264PT[96], RefFrmCnt[0].\n"
                              "PktChk[1], SecCap[3], RfcNum[2].\n"
                              "Video Info:\n";
    EXPECT_NE(all.find(port4), std::string::npos) << all;
    const std::string state = "SEC Cap[3].\n"
                              "DecPort is NOT in Rem-Loop.\n"
                              "DecPort is NOT in Freeze.\n"
                              "DecPort is in NOT TIP mode.\n"
                              "Num of I-Frame Req is 6.\n";
    EXPECT_NE(all.find(state), std::string::npos) << all;
    // Listing everything, a port not ready shows only its line.
    EXPECT_NE(all.find("---------- DecPort[5] is NOT Ready.\n---------- DecPort[6] is NOT Ready.\n"), std::string::npos);
    // Picked alone it shows the rest too.
    const std::string five = Run(JBXV_DbgGetMcDecPortInfo, {"3", "5"});
    EXPECT_NE(five.find("---------- DecPort[5] is NOT Ready.\nDecStm["), std::string::npos) << five;

    // The named profiles and the others.
    const struct {
        uint32_t proto, profile;
        const char *line;
    } rows[] = {
        {2u, 100u, "Proto is H264 HP. level[31]"}, {2u, 66u, "Proto is H264 BP. level[31]"},
        {2u, 88u, "Proto is H264 Profile[88]. level[31]"}, {3u, 0u, "Proto is H265 Profile[0]. RefFrmCnt[0].\n"},
        {1u, 0u, "Proto is H263. 263PT[0].\n"}, {0u, 0u, "Proto is H261. RefFrmCnt[0].\n"},
        {9u, 0u, "Proto is 9.\n"},
    };
    ready->H265Profile = 0u;
    ready->H263PT = 0u;
    for (const auto &r : rows) {
        stm->Protocol = r.proto;
        ready->H264Profile = r.profile;
        EXPECT_NE(Run(JBXV_DbgGetMcDecPortInfo, {"3", "4"}).find(r.line), std::string::npos) << r.line;
    }
    ready->bRemLoop = 1u;
    ready->remLoopEncPort = 3u;
    EXPECT_NE(Run(JBXV_DbgGetMcDecPortInfo, {"3", "4"}).find("DecPort is in Rem-Loop, RemEncPortNo is 3.\n"),
              std::string::npos);
}

TEST_F(MainCtrlDebugTest, EncoderPortProfileAndLoopLines)
{
    JbxvEncPortInfo *p = JBXV_Enc_GetPortInfoPtr(2u);
    p->ready = 1u;
    const uint32_t when[7] = {2026, 12, 31, 21, 5, 9, 42};
    std::copy(when, when + 7, p->createTime);
    p->ulStreamNo = 98u;
    p->udwProto = 2u;
    p->H264Profile = 77u;
    p->MBType = 1u;
    p->H264PT = 97u;
    p->IsCABAC = 1u;
    p->bLocLoopIn = 1u;
    p->dstDecPort = 4u;
    const std::string out = Run(JBXV_DbgGetMcEncPortInfo, {"1", "2"});
    EXPECT_NE(out.find("---------- EncPort[2] is Ready. Create Time 2026-12-31 21:05:09.042.\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("Proto is H264 Profile[77]. MBType[1], level[0], 264PT[97], IsCABAC[1], Is8x8Mode[0].\n"),
              std::string::npos);
    EXPECT_NE(out.find("NOT Encode Blue.\nNOT Plaster ICON.\nEncPort is in local-loop in conf. ulDstDecPort[4].\n"),
              std::string::npos);
    EXPECT_NE(out.find("Inner ReCreate State is 0.(1:True;0:False)\n"), std::string::npos);
    p->H264Profile = 100u;
    EXPECT_NE(Run(JBXV_DbgGetMcEncPortInfo, {"1", "2"}).find("Proto is H264 HP. MBType[1]"), std::string::npos);
    p->ready = 0u;
    EXPECT_NE(Run(JBXV_DbgGetMcEncPortInfo, {"1"}).find("----------EncPort[2] is NOT Ready.\n----------EncPort[3]"),
              std::string::npos);
}

TEST_F(MainCtrlDebugTest, SixtyFourBitCountersArePrintedWhole)
{
    const uint32_t stmNo = VIDEO_LOC_STREAM_FIRST + 3u;
    JBXV_Stm_GetStreamInfoPtr(stmNo)->bEnable = 1u;
    JbxvStmEncInfo *s = JBXV_StmEnc_GetStmInfoPtr(stmNo);
    s->stChr.EncBytesOut = 0x123456789ull;
    s->udwDtFmtCap = 0x100000002ull;
    s->udwStreamType = 2u;
    s->astCallback[1].ullUserID = 0xFFFFFFFF00000001ull;
    const std::string out = Run(JBXV_DbgGetEncStmInfo, {"0", "3"});
    EXPECT_NE(out.find("EncBytesOut[4886718345]"), std::string::npos) << out;
    EXPECT_NE(out.find("udwDtFmtCap[4294967298]"), std::string::npos);
    EXPECT_NE(out.find("EncStm[99] is AirAux-stm"), std::string::npos);
    EXPECT_NE(out.find("ullUserID[1]: 18446744069414584321.\n"), std::string::npos);

    JBXV_Stm_GetStreamInfoPtr(2u)->bEnable = 1u;
    JBX_V_DEC_CHR_STATISTICS chr{};
    chr.DecBytesOut = 0x200000003ull;
    ASSERT_TRUE(JbxvMcDecChrPut(2u, chr));
    const std::string dec = Run(JBXV_DbgGetDecStmInfo, {"2", "2"});
    EXPECT_NE(dec.find("DecBytesOut[8589934595]"), std::string::npos) << dec;
    // Streams not enabled say so, whatever was picked; show 0 skips them silently.
    EXPECT_NE(dec.find("---------- DecStm[0] is NOT Ready.\n"), std::string::npos);
    EXPECT_EQ(Count(out, "EncStm["), 1u);
}

}  // namespace
