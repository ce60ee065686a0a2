// The encoder frame-rate choice against rates worked out by hand: the documented cases, the
// row boundaries of each table (bit rate at a row's bound less one, and at the bound), the
// selection switches, the H.263 rule and the normalisation by input and configured rate.
#include <gtest/gtest.h>

#include "jbxv_stmproc_internal.h"
#include "master_test_support.h"
#include "video_service_internal.h"

namespace {

using video_master_test::Lines;

// The inputs of one rate decision, filled by position in the tables below, so the order of the
// fields must not change. Note that the input rate vi comes before the configured rate cfg.
struct Enc {
    uint32_t proto;
    uint32_t profile;
    uint32_t stmType;
    uint32_t width;
    uint32_t height;
    uint32_t bitRate;
    uint32_t vi;
    uint32_t cfg;
    uint32_t format;
    uint32_t realBitRate;
    uint32_t secOpen;
};

// Builds a channel record without a running service or a channel taken from it, as the functions
// under test need nothing but the record.
StmProcSendChn Chn(const Enc &e)
{
    // Zeroing the rest keeps a result dependent on the listed fields alone.
    StmProcSendChn c{};
    c.stEncConfig.udwEncProto = e.proto;
    c.stEncConfig.stEncCap.udwH264EncProfile = e.profile;
    c.stEncConfig.udwStmType = e.stmType;
    c.stEncConfig.udwImgWidth = e.width;
    c.stEncConfig.udwImgHeight = e.height;
    c.stEncConfig.udwEncBitRate = e.bitRate;
    c.stEncConfig.udwViFramRate = e.vi;
    c.stEncConfig.udwEncFormat = e.format;
    // The configured rate lies in the channel itself, while the input rate above belongs to the
    // encoder configuration.
    c.EncFrmRateInit = e.cfg;
    c.EncRealBitRate = e.realBitRate;
    c.SecCtrlEncMng.SecOpenFlag = e.secOpen;
    return c;
}

// One row: the encoder, the two global switches that choose between tables, and the rate worked
// out by hand.
struct Case {
    const char *name;
    Enc enc;
    uint32_t adaptMode; // g_JbxvStmFrAdaptMode
    uint32_t auxMode;   // g_bAuxStmFrTabMode
    uint32_t expect;
};

// The profile numbers of the H.264 standard for High and Baseline. The value 77 used in the
// refused cases is Main, which the choice does not accept.
constexpr uint32_t HP = 100u, BP = 66u;

// A row is read from its bit rate to its table rate and then to the limits. High profile 1080p at
// 400000 lies below the 423000 bound, so the table gives 15; input 30 keeps that, while input 25
// brings it to 12. With secOpen set, the real bit rate replaces the configured one: 900000 alone
// would give 30, but a real rate of 100000 gives 5. Stream type 2 keeps to the configured bit rate
// even then. An expected 0 means that no adjustment is made or that the form is refused.
const Case kCases[] = {
    // The documented cases.
    {"Hp1080At400kInput30", {2, HP, 0, 1920, 1080, 400000, 30, 30, 9, 0, 0}, 0, 0, 15},
    {"Hp1080At400kInput25", {2, HP, 0, 1920, 1080, 400000, 25, 30, 9, 0, 0}, 0, 0, 12},
    {"Hp1080At900k", {2, HP, 0, 1920, 1080, 900000, 30, 30, 9, 0, 0}, 0, 0, 30},
    {"Hp1080At900kInput60", {2, HP, 0, 1920, 1080, 900000, 60, 60, 9, 0, 0}, 0, 0, 30},
    {"Hp1080At9MNoRowConfiguredRate", {2, HP, 0, 1920, 1080, 9000000, 30, 25, 9, 0, 0}, 0, 0, 25},
    {"Bp352x240Format1Capped", {2, BP, 0, 352, 240, 1000000, 30, 30, 1, 0, 0}, 0, 0, 25},
    {"Bp352x240Uc264NotCapped", {5, BP, 0, 352, 240, 1000000, 30, 30, 1, 0, 0}, 0, 0, 30},
    {"BpFormat2NotCapped", {2, BP, 0, 352, 240, 1000000, 30, 30, 2, 0, 0}, 0, 0, 30},
    {"H265UhdBelow301k", {3, 0, 0, 3840, 2160, 300000, 30, 30, 0, 0, 0}, 0, 0, 1},
    {"RtvNoAdjustment", {4, HP, 0, 1920, 1080, 400000, 30, 30, 0, 0, 0}, 0, 0, 0},
    {"H263Format3At100k", {1, 0, 0, 352, 288, 100000, 30, 30, 3, 0, 0}, 0, 0, 10},
    {"H263CappedByConfigured", {1, 0, 0, 352, 288, 100000, 30, 8, 3, 0, 0}, 0, 0, 8},
    {"H263CappedByInput", {1, 0, 0, 352, 288, 100000, 6, 30, 3, 0, 0}, 0, 0, 6},
    {"H263Format20At300k", {1, 0, 0, 848, 480, 300000, 30, 30, 20, 0, 0}, 0, 0, 13},
    {"H263Format19At300kInputRate", {1, 0, 0, 848, 480, 300000, 24, 30, 19, 0, 0}, 0, 0, 24},
    {"H263InputAbove60NotCapped", {1, 0, 0, 352, 288, 900000, 75, 80, 3, 0, 0}, 0, 0, 75},
    {"AbnormalProfile", {2, 77, 0, 1920, 1080, 400000, 30, 30, 9, 0, 0}, 0, 0, 0},
    {"AbnormalProto", {6, HP, 0, 1920, 1080, 400000, 30, 30, 9, 0, 0}, 0, 0, 0},
    // Selection switches.
    {"HpMainAdapt0", {2, HP, 0, 1920, 1080, 200000, 30, 30, 9, 0, 0}, 0, 0, 5},
    {"HpMainAdapt1", {2, HP, 0, 1920, 1080, 200000, 30, 30, 9, 0, 0}, 1, 0, 15},
    {"HpAuxMode0", {2, HP, 1, 1280, 720, 300000, 30, 30, 9, 0, 0}, 0, 0, 15},
    {"HpAuxMode1", {2, HP, 1, 1280, 720, 300000, 30, 30, 9, 0, 0}, 0, 1, 5},
    {"HpAuxIgnoresAdaptMode", {2, HP, 1, 1280, 720, 300000, 30, 30, 9, 0, 0}, 1, 0, 15},
    {"H265AuxOneTable", {3, 0, 1, 1280, 720, 150000, 30, 30, 0, 0, 0}, 1, 1, 10},
    {"H265MainAdapt0", {3, 0, 0, 3840, 2160, 500000, 30, 30, 0, 0, 0}, 0, 0, 5},
    {"H265MainAdapt1", {3, 0, 0, 3840, 2160, 500000, 30, 30, 0, 0, 0}, 1, 0, 15},
    // The bit rate compared.
    {"HpFecRunningUsesRealRate", {2, HP, 0, 1920, 1080, 900000, 30, 30, 9, 100000, 1}, 0, 0, 5},
    {"HpFecOffUsesConfigured", {2, HP, 0, 1920, 1080, 900000, 30, 30, 9, 100000, 0}, 0, 0, 30},
    {"AirAuxUsesConfigured", {2, HP, 2, 1920, 1080, 900000, 60, 60, 9, 100000, 1}, 0, 0, 30},
    {"H265FecRunningUsesRealRate", {3, 0, 0, 3840, 2160, 2000000, 30, 30, 0, 200000, 1}, 0, 0, 1},
    {"H265FecOffUsesConfigured", {3, 0, 0, 3840, 2160, 2000000, 60, 60, 0, 200000, 0}, 0, 0, 30},
    // Row boundaries, input and configured 60 (every table rate stands; 30 stays 30).
    {"T0RowBelow423k", {2, HP, 0, 1920, 1080, 422999, 60, 60, 9, 0, 0}, 0, 0, 15},
    {"T0RowAt423k", {2, HP, 0, 1920, 1080, 423000, 60, 60, 9, 0, 0}, 0, 0, 30},
    {"T0Group1100Below210k", {2, HP, 0, 640, 480, 209999, 60, 60, 9, 0, 0}, 0, 0, 15},
    {"T0Group1100At210k", {2, HP, 0, 640, 480, 210000, 60, 60, 9, 0, 0}, 0, 0, 30},
    {"T1Below160k", {2, HP, 0, 1920, 1080, 159999, 60, 60, 9, 0, 0}, 1, 0, 5},
    {"T1At160k", {2, HP, 0, 1920, 1080, 160000, 60, 60, 9, 0, 0}, 1, 0, 15},
    {"T1Below679k", {2, HP, 0, 1920, 1080, 678999, 60, 60, 9, 0, 0}, 1, 0, 30},
    {"T1At679k", {2, HP, 0, 1920, 1080, 679000, 60, 60, 9, 0, 0}, 1, 0, 60},
    {"T2Below692k", {2, HP, 1, 1280, 720, 691999, 60, 60, 9, 0, 0}, 0, 0, 30},
    {"T2At692k", {2, HP, 1, 1280, 720, 692000, 60, 60, 9, 0, 0}, 0, 0, 60},
    {"T2Group1100Below114k", {2, HP, 1, 640, 480, 113999, 60, 60, 9, 0, 0}, 0, 0, 10},
    {"T2Group1100At114k", {2, HP, 1, 640, 480, 114000, 60, 60, 9, 0, 0}, 0, 0, 20},
    {"T3Group1800Below480k", {2, HP, 1, 960, 540, 479999, 60, 60, 9, 0, 0}, 0, 1, 15},
    {"T3Group1800At480k", {2, HP, 1, 960, 540, 480000, 60, 60, 9, 0, 0}, 0, 1, 30},
    {"T4Below1300k", {5, BP, 0, 1920, 1080, 1299999, 60, 60, 9, 0, 0}, 0, 0, 30},
    {"T4At1300k", {5, BP, 0, 1920, 1080, 1300000, 60, 60, 9, 0, 0}, 0, 0, 60},
    {"T4Group0Below50k", {5, BP, 0, 352, 288, 49999, 60, 60, 9, 0, 0}, 0, 0, 5},
    {"T4Group0At50k", {5, BP, 0, 352, 288, 50000, 60, 60, 9, 0, 0}, 0, 0, 30},
    {"T5Below331k", {5, BP, 1, 1280, 720, 330999, 60, 60, 9, 0, 0}, 0, 0, 10},
    {"T5At331k", {5, BP, 1, 1280, 720, 331000, 60, 60, 9, 0, 0}, 0, 0, 15},
    {"T5Below1326k", {5, BP, 1, 1920, 1080, 1325999, 60, 60, 9, 0, 0}, 0, 0, 30},
    {"T5At1326k", {5, BP, 1, 1920, 1080, 1326000, 60, 60, 9, 0, 0}, 0, 0, 60},
    {"T6Below340k", {5, BP, 1, 1280, 720, 339999, 60, 60, 9, 0, 0}, 0, 1, 5},
    {"T6At340k", {5, BP, 1, 1280, 720, 340000, 60, 60, 9, 0, 0}, 0, 1, 10},
    {"T7Below2700k", {3, 0, 0, 3840, 2160, 2699999, 60, 60, 0, 0, 0}, 0, 0, 30},
    {"T7At2700k", {3, 0, 0, 3840, 2160, 2700000, 60, 60, 0, 0, 0}, 0, 0, 60},
    {"T7Group3000Below180k", {3, 0, 0, 1280, 720, 179999, 60, 60, 0, 0, 0}, 0, 0, 15},
    {"T7Group3000At180k", {3, 0, 0, 1280, 720, 180000, 60, 60, 0, 0, 0}, 0, 0, 30},
    {"T8Group4000Below310k", {3, 0, 0, 1920, 1080, 309999, 60, 60, 0, 0, 0}, 1, 0, 30},
    {"T8Group4000At310k", {3, 0, 0, 1920, 1080, 310000, 60, 60, 0, 0, 0}, 1, 0, 60},
    {"T8Below928k", {3, 0, 0, 3840, 2160, 927999, 60, 60, 0, 0, 0}, 1, 0, 20},
    {"T8At928k", {3, 0, 0, 3840, 2160, 928000, 60, 60, 0, 0, 0}, 1, 0, 30},
    {"T9Below1806k", {3, 0, 1, 3840, 2160, 1805999, 60, 60, 0, 0, 0}, 0, 0, 20},
    {"T9At1806k", {3, 0, 1, 3840, 2160, 1806000, 60, 60, 0, 0, 0}, 0, 0, 30},
    {"T9Group1100Below89600", {3, 0, 1, 640, 480, 89599, 60, 60, 0, 0, 0}, 0, 0, 10},
    {"T9Group1100At89600", {3, 0, 1, 640, 480, 89600, 60, 60, 0, 0, 0}, 0, 0, 20},
};

// Calls the rate functions directly, so the service is not booted; only the log capture, the
// terminal type and the two switches are shared state.
class FrameRateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        video_master_test::CaptureLines();
        // Type 201 lets the tables decide. With type 200 the configured rate would come back and
        // the table cases would prove nothing.
        VideoServiceSeamSetVdmTerminal(201u, 2u);
    }
    void TearDown() override
    {
        // The switches are global to the program and HandWrittenCases rewrites them for each row,
        // so they are put back to zero for whichever test follows.
        g_JbxvStmFrAdaptMode = 0u;
        g_bAuxStmFrTabMode = 0u;
        video_master_test::StopCapture();
    }
};

TEST_F(FrameRateTest, HandWrittenCases)
{
    for (const Case &c : kCases) {
        // Names the row in a failure message; since the check below is not fatal, the remaining
        // rows still run.
        SCOPED_TRACE(c.name);
        g_JbxvStmFrAdaptMode = c.adaptMode;
        g_bAuxStmFrTabMode = c.auxMode;
        const StmProcSendChn chn = Chn(c.enc);
        EXPECT_EQ(JBXVStmProcAdjustFrameRate(&chn), c.expect);
    }
}

TEST_F(FrameRateTest, LogsOfTheRefusedForms)
{
    const StmProcSendChn profile = Chn({2, 77, 0, 1920, 1080, 400000, 30, 30, 9, 0, 0});
    (void)JBXVStmProcAdjustFrameRate(&profile);
    EXPECT_TRUE(Lines().Contains("Abnormal profile"));
    // Protocol 0 lies just below the accepted numbers 1 to 5, as the 6 in the table lies just
    // above them.
    const StmProcSendChn proto = Chn({0, HP, 0, 1920, 1080, 400000, 30, 30, 9, 0, 0});
    EXPECT_EQ(JBXVStmProcAdjustFrameRate(&proto), 0u);
    EXPECT_TRUE(Lines().Contains("Abnormal proto"));
    EXPECT_EQ(JBXVStmProcAdjustFrameRate(nullptr), 0u);
    EXPECT_EQ(JBXVStmProcAdjustH264HpFrmRate(nullptr), 0u);
    EXPECT_EQ(JBXVStmProcAdjustH265FrmRate(nullptr), 0u);
    EXPECT_EQ(JBXVStmProcAdjustH263FrmRate(nullptr), 0u);
    // Four calls were made with null, one to the common entry and three to the codec functions.
    // Exactly four lines also show that the common entry stops at null instead of passing it on,
    // which would log it twice.
    EXPECT_EQ(Lines().Count("error! pstStmProcSendChn is null!"), 4u);
}

// The configured rate of 27 is one that no row of kCases expects, so getting it back shows that no
// table was used.
TEST_F(FrameRateTest, TerminalType200KeepsTheConfiguredRate)
{
    VideoServiceSeamSetVdmTerminal(200u, 2u);
    // With type 201 a High profile 1080p stream at 100000 would be cut to 5.
    const StmProcSendChn chn = Chn({2, HP, 0, 1920, 1080, 100000, 30, 27, 9, 0, 0});
    EXPECT_EQ(JBXVStmProcAdjustFrameRate(&chn), 27u);
    // Protocol 4 gives 0 with type 201, so a result of 27 shows that the terminal type is looked
    // at before the protocol.
    const StmProcSendChn rtv = Chn({4, HP, 0, 1920, 1080, 100000, 30, 27, 9, 0, 0});
    EXPECT_EQ(JBXVStmProcAdjustFrameRate(&rtv), 27u);
    VideoServiceSeamSetVdmTerminal(201u, 2u);
}

// Checks the last step by itself, with the table rate handed in directly. An input of 25 or 50
// scales the table rate: 15 becomes 12, the whole part of 25 * 15 / 30, and 30 at input 50 becomes
// 25. At input 49 a table rate of 30 gives the input rate, 49. The configured rate and a lower
// input rate act as caps: 60 with 30 configured gives 30, and 15 at input 10 gives 10.
TEST_F(FrameRateTest, Normalisation)
{
    const struct {
        // Here the configured rate comes before the input rate, the reverse of their order in Enc;
        // it follows the arguments of the function called below.
        uint32_t table, cfg, vi, expect;
    } cases[] = {
        {15, 60, 25, 12}, {15, 60, 50, 12}, {15, 60, 30, 15}, {15, 60, 10, 10}, {30, 60, 50, 25},
        {30, 60, 49, 49}, {30, 60, 60, 30}, {30, 60, 100, 30}, {60, 60, 100, 60}, {60, 60, 40, 40},
        {60, 30, 40, 30}, {5, 60, 30, 5},   {20, 10, 30, 10},  {1, 60, 30, 1},
    };
    for (const auto &c : cases) {
        // The rows have no names, so a failure is identified by its three inputs, for example
        // 15/60/25.
        SCOPED_TRACE(testing::Message() << c.table << "/" << c.cfg << "/" << c.vi);
        EXPECT_EQ(JBXVStmPorcCalcAdjustFrmRate(c.table, c.cfg, c.vi), c.expect);
    }
}

}  // namespace
