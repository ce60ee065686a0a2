// FEC parameter selection: the TND packet length and rows, the STND rows, the static and dynamic
// Reed-Solomon and SEC6 tables, each probed with values worked out by hand (band-row edges
// included), and the channel operations against real VidEc and SEC6 encoders, whose settings
// are read back through their status controls.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "jbxv_secctrl_par.h"
#include "jbxv_stmproc_internal.h"
#include "sec6_enc_adapt.h"
#include "stmproc_fixture.h"
#include "sec6_objects.h"
#include "videc_enc_internal.h"
#include "vyra_video_stmproc.h"
#include "vyra_video_videc.h"

namespace stmproc_secpar_test {
namespace {

// The send table's packet-length word and the debug overrides, restored after each test.
class SecParTest : public stmproc_test::StmProcTest {
protected:
    // Pins the inputs the expected values rest on: a NAL length of 1200, in the send table and
    // through the XML setter, and the three shell overrides at 0, so that the tables alone decide.
    void SetUp() override
    {
        StmProcTest::SetUp();
        // Read before the next line overwrites it; TearDown writes it back, since the send table
        // is global and outlives the test.
        saved_ = g_stmProcSendChnMgnt.udwMaxNaluLen;
        g_stmProcSendChnMgnt.udwMaxNaluLen = 1200u;
        SetMaxNaluLenFromXml(1200);
        g_sec36DataNum = g_sec36CheckNum = g_sec36RntRate = 0u;
    }
    // The table word and the overrides go back before the base class shuts down, the reverse of
    // SetUp, so that no later test inherits a changed length or an override left on.
    void TearDown() override
    {
        g_stmProcSendChnMgnt.udwMaxNaluLen = saved_;
        g_sec36DataNum = g_sec36CheckNum = g_sec36RntRate = 0u;
        StmProcTest::TearDown();
    }
    uint32_t saved_ = 0u;
};

// Builds a channel outside the send table. Everything not set here is zero, the encoder handle
// included, so a test that needs an encoder must set pSecEncHandle itself. The requested and the
// real rates start equal; the parameter functions then lower EncRealBitRate to the share left for
// video.
StmProcSendChn Channel(uint32_t proto, uint32_t bitRate, uint32_t frameRate, uint32_t cap)
{
    StmProcSendChn c;
    std::memset(&c, 0, sizeof c);
    c.stChnPublic.udwChnID = 4u;
    c.stEncConfig.udwEncProto = proto;
    c.stEncConfig.udwEncBitRate = bitRate;
    c.stEncConfig.udwEncFrmRate = frameRate;
    c.stEncConfig.udwImgWidth = 640u;
    c.stEncConfig.udwImgHeight = 360u;
    c.stEncConfig.udwSecCap = cap;
    c.stEncConfig.stEncCap.udwH264EncProfile = 100u;
    c.EncRealFrmRate = frameRate;
    c.EncRealBitRate = bitRate;
    c.SecCtrlEncMng.SecOpenFlag = 1u;
    return c;
}

// A real VidEc encoder on heap blocks of its own.
class VidEcEncoder {
public:
    // Follows the encoder's own order: Alloc fills in the size and alignment of each block, the
    // caller supplies the memory, block 0 becomes the handle, and Init runs on it. The default
    // channel 4 is the number Channel() gives.
    explicit VidEcEncoder(uint32_t mode, uint32_t chn = 4u)
    {
        EcEncParams p{};
        p.udwChanNo = chn;
        p.udwOpenFlag = 1u;
        p.eVidPtl = VIDEC_PTL_H264;
        p.eEcMode = mode;
        p.eTndMatIdx = 1u;
        p.udwVidBand = 2000000u;
        p.uwSliceCutFlag = 1u;
        p.uwSliceLen = 1200u;
        p.uwMultiFrm = 1u;
        p.ucStndMatSat = 100u;
        p.udwEncOutType = 2u;
        const VidEcIntfcFxns *fx = VidEcEncGetIntfcFxnc();
        EXPECT_EQ(VidEcEncAlloc(&p, mem_, VIDEC_MEM_TAB_MAX), 0);
        const int32_t n = VidEcEncGetAllocNum();
        for (int32_t i = 0; i < n; ++i) {
            // Each block is longer by its alignment, so that an aligned start still leaves udwSize
            // bytes. With alignment 16, a base ending in 0x09 moves up to 0x10, a loss of 7 bytes.
            // The mask works for powers of two.
            blocks_.push_back(std::make_unique<uint8_t[]>(mem_[i].udwSize + mem_[i].udwAlign));
            mem_[i].pBaseAddr = blocks_.back().get();
            const auto a = (reinterpret_cast<uintptr_t>(mem_[i].pBaseAddr) + mem_[i].udwAlign - 1u) &
                           ~static_cast<uintptr_t>(mem_[i].udwAlign - 1u);
            mem_[i].pAlignAddr = reinterpret_cast<void *>(a);
        }
        // The object starts at the aligned address of block 0, and its first word is the function
        // table, stored before Init is called on the handle.
        handle_ = mem_[0].pAlignAddr;
        *static_cast<const VidEcIntfcFxns **>(handle_) = fx;
        init_ = VidEcEncInit(handle_, &p, mem_, VIDEC_MEM_TAB_MAX);
        EXPECT_EQ(init_, 0);
    }
    // Free runs only after a successful Init. The blocks are members, so they are released after
    // this body and are still valid while VidEcEncFree uses them.
    ~VidEcEncoder()
    {
        if (init_ == 0) {
            EXPECT_EQ(VidEcEncFree(handle_, mem_), 0);
        }
    }
    void *handle() const { return handle_; }
    // The settings a command left waiting for the next group, and which of them it set.
    const videc::EcEncMgnt &Mgnt() const { return *static_cast<videc::EcEncHandle *>(handle_)->pMgnt; }
    // A bit mask of the settings that still wait for the next group. A setting that takes effect
    // at once leaves no bit here and is read through Config() instead.
    uint32_t Waiting() const { return Mgnt().udwParamsChange; }
    // Gives the settings in force, as against Mgnt().stPending, which holds those still to come.
    EcEncStatus Config()
    {
        EcEncStatus s{};
        EXPECT_EQ(VidEcEncControl(handle_, ECENC_GET_CONFIGINFO, &s), 0);
        return s;
    }

private:
    TagVidEcMemRec mem_[VIDEC_MEM_TAB_MAX] = {};
    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
    void *handle_ = nullptr;
    // Stays at -1 until Init has answered, which tells the destructor that there is nothing to
    // free.
    int32_t init_ = -1;
};

// The wanted values follow c = bitRate / frameRate / 9 and d = c / 8 in whole numbers, then the
// next multiple of 8 above d. A d that is already a multiple moves up a full step: 888 gives 896.
// The small case fits too, as 2816 / 8 = 352 gives 360.
TEST_F(SecParTest, TndPacketLength)
{
    struct Row {
        uint32_t bitRate, frameRate, want;
    };
    const Row rows[] = {
        {2000000u, 30u, 928u},   // c 7407, d 925
        {64000u, 15u, 360u},     // c 474 below 2816
        {45000u, 1u, 632u},      // c 5000, d 625
        {4000000u, 30u, 1208u},  // d 1851 over the NAL length: 1200, then + 8
        {64000u, 0u, 896u},      // frame rate 0 taken as 1: c 7111, d 888
        {8388608u, 30u, 1208u},  // at the bound: d 3883 over the NAL length
        {8388609u, 30u, 1200u},  // above: the NAL length itself
    };
    for (const Row &r : rows) {
        EXPECT_EQ(JBXVSecH264GetPktLen(r.bitRate, r.frameRate), r.want) << r.bitRate << "@" << r.frameRate;
    }
    // H.263 gives the same lengths as H.264 for these two inputs, a frame rate of 0 among them.
    EXPECT_EQ(JBXVSecH263GetPktLen(2000000u, 30u), 928u);
    EXPECT_EQ(JBXVSecH263GetPktLen(64000u, 0u), 896u);
}

// The row is chosen by n, the packets in a frame, and share is the percentage of the bit rate left
// for video. The two codecs differ in more than their matrices: at n = 10 the shares are 63 and
// 56, at n = 16 they are 55 and 60. Large counts such as 200 get the same row as 25.
TEST_F(SecParTest, TndRows)
{
    struct Row {
        uint32_t n;
        JbxvSecTndRow h264, h263;
    };
    const Row rows[] = {
        {0u, {100u, 9u, 9u}, {100u, 12u, 12u}}, {1u, {33u, 2u, 9u}, {33u, 5u, 12u}},
        {6u, {33u, 2u, 9u}, {33u, 5u, 12u}},    {7u, {40u, 2u, 9u}, {40u, 5u, 12u}},
        {9u, {50u, 2u, 9u}, {50u, 5u, 12u}},    {10u, {63u, 2u, 9u}, {56u, 5u, 12u}},
        {12u, {61u, 2u, 9u}, {61u, 5u, 12u}},   {15u, {60u, 2u, 9u}, {60u, 5u, 12u}},
        {16u, {55u, 2u, 2u}, {60u, 5u, 5u}},    {17u, {55u, 2u, 2u}, {55u, 5u, 5u}},
        {23u, {58u, 2u, 2u}, {58u, 5u, 5u}},    {24u, {62u, 2u, 2u}, {62u, 5u, 5u}},
        {25u, {60u, 2u, 2u}, {60u, 5u, 5u}},    {200u, {60u, 2u, 2u}, {60u, 5u, 5u}},
    };
    for (const Row &r : rows) {
        // Fresh zeroed rows for each n, so that a lookup which wrote nothing could not pass on the
        // values of the row before.
        JbxvSecTndRow a{}, b{};
        EXPECT_EQ(JBXVSecH264GetTNDPar(r.n, &a), 0u);
        EXPECT_EQ(JBXVSecH263GetTNDPar(r.n, &b), 0u);
        EXPECT_EQ(a.share, r.h264.share) << r.n;
        EXPECT_EQ(a.mat1, r.h264.mat1) << r.n;
        EXPECT_EQ(a.mat2, r.h264.mat2) << r.n;
        EXPECT_EQ(b.share, r.h263.share) << r.n;
        EXPECT_EQ(b.mat1, r.h263.mat1) << r.n;
        EXPECT_EQ(b.mat2, r.h263.mat2) << r.n;
    }
}

// Each bit rate bound belongs to the row above it: 111999 is still row 0 and 112000 is row 1.
// Several rows share the same settings, so the row number is compared as well as the contents.
TEST_F(SecParTest, StndRows)
{
    struct Row {
        uint32_t bitRate, row, mat, slice, permille;
    };
    const Row rows[] = {
        {0u, 0u, 2u, 200u, 460u},           {111999u, 0u, 2u, 200u, 460u},
        {112000u, 1u, 2u, 200u, 460u},      {239999u, 2u, 2u, 200u, 450u},
        {240000u, 3u, 2u, 200u, 400u},      {320000u, 4u, 6u, 250u, 400u},
        {680000u, 5u, 6u, 400u, 400u},      {704000u, 6u, 2u, 900u, 400u},
        {1023999u, 6u, 2u, 900u, 400u},     {1024000u, 7u, 6u, 800u, 400u},
        {1344000u, 8u, 6u, 1000u, 400u},    {1408000u, 9u, 6u, 1100u, 400u},
        {1664000u, 10u, 6u, 1200u, 400u},   {2624000u, 11u, 8u, 1200u, 300u},
        {3584000u, 12u, 10u, 1200u, 285u},  {4544000u, 13u, 10u, 1200u, 280u},
        {7424000u, 16u, 10u, 1200u, 280u},  {15999999u, 16u, 10u, 1200u, 280u},
    };
    const JbxvSecStndRow *t = JBXVSecStndTable();
    for (const Row &r : rows) {
        const uint32_t i = JBXVSecGetStndRow(r.bitRate);
        // Must stop the test on a mismatch, because the index is used right below to read the
        // table.
        ASSERT_EQ(i, r.row) << r.bitRate;
        EXPECT_EQ(t[i].mat, r.mat) << r.bitRate;
        EXPECT_EQ(t[i].sliceLen, r.slice) << r.bitRate;
        EXPECT_EQ(t[i].rednPermille, r.permille) << r.bitRate;
        EXPECT_EQ(t[i].saturation, 100u);
        EXPECT_EQ(t[i].factor, 90u);
    }
    // The last usable row is 16, which holds up to 15999999. From 16000000 the answer is 17, which
    // means no row, so a caller has to check the index before reading the table with it.
    EXPECT_EQ(JBXVSecGetStndRow(16000000u), 17u);
}

// The video rate is band * (100 - redn) / 100, rounded down: 1472001 at 20 % gives 1177600. A low
// band first reduces the level, 7 to 3 below 60000 and 3 to 2 below 30000. Only one such step is
// taken, so level 7 at 50000 ends at 3.
TEST_F(SecParTest, StaticReedSolomon)
{
    struct Row {
        const char *name;
        uint32_t band, level, stg, frameRate;
        uint32_t rc, levelUsed, redn, data, chk, cut, adj, multi;
    };
    const Row rows[] = {
        {"level 7 below 60000 takes level 3", 50000u, 7u, 0u, 30u, 0u, 3u, 50u, 9u, 8u, 400u, 25000u, 3u},
        {"level 7 at 60000 stays", 60000u, 7u, 0u, 30u, 0u, 7u, 75u, 6u, 12u, 400u, 15000u, 3u},
        {"level 3 below 30000 takes level 2", 25000u, 3u, 0u, 30u, 0u, 2u, 35u, 9u, 4u, 400u, 16250u, 3u},
        {"level 3 at 30000 stays", 30000u, 3u, 0u, 30u, 0u, 3u, 50u, 9u, 8u, 400u, 15000u, 3u},
        {"level 7 at 50000 goes down to 3 only", 50000u, 7u, 0u, 30u, 0u, 3u, 50u, 9u, 8u, 400u, 25000u, 3u},
        {"row 0 upper edge", 128000u, 0u, 0u, 30u, 0u, 0u, 25u, 7u, 2u, 400u, 96000u, 3u},
        {"row 1 lower edge", 128001u, 0u, 0u, 30u, 0u, 0u, 25u, 9u, 2u, 400u, 96000u, 3u},
        {"row 3", 384001u, 1u, 0u, 30u, 0u, 1u, 25u, 9u, 2u, 500u, 288000u, 3u},
        {"row 6", 1024001u, 5u, 0u, 30u, 0u, 5u, 25u, 18u, 4u, 500u, 768000u, 3u},
        {"row 7 upper edge", 1472000u, 0u, 0u, 30u, 0u, 0u, 25u, 18u, 4u, 500u, 1104000u, 3u},
        {"row 8 lower edge", 1472001u, 0u, 0u, 30u, 0u, 0u, 20u, 20u, 4u, 1000u, 1177600u, 3u},
        {"Redn30 row 2", 300000u, 2u, 0u, 30u, 0u, 2u, 35u, 13u, 6u, 500u, 195000u, 3u},
        {"Redn30 row 9 upper edge", 2048000u, 2u, 0u, 30u, 0u, 2u, 35u, 13u, 6u, 500u, 1331200u, 3u},
        {"Redn30 row 10", 2048001u, 2u, 0u, 30u, 0u, 2u, 35u, 13u, 6u, 1000u, 1331200u, 3u},
        {"Redn30 row 14", 7000000u, 2u, 0u, 30u, 0u, 2u, 35u, 18u, 8u, 1000u, 4550000u, 3u},
        {"HihLst row 1", 200000u, 3u, 0u, 30u, 0u, 3u, 50u, 9u, 8u, 500u, 100000u, 3u},
        {"HihLst row 2", 300000u, 3u, 0u, 30u, 0u, 3u, 50u, 12u, 10u, 500u, 150000u, 3u},
        {"HihLst row 10", 3000000u, 3u, 0u, 30u, 0u, 3u, 50u, 12u, 10u, 1000u, 1500000u, 3u},
        {"SuperLst row 1", 200000u, 7u, 0u, 30u, 0u, 7u, 75u, 6u, 12u, 500u, 50000u, 3u},
        {"SuperLst row 15", 8192000u, 7u, 0u, 30u, 0u, 7u, 75u, 6u, 12u, 1000u, 2048000u, 3u},
        {"above 8192000: the last row", 9000000u, 0u, 0u, 30u, 0u, 0u, 20u, 20u, 4u, 1000u, 7200000u, 3u},
        {"STG Redn30", 200000u, 2u, 1u, 30u, 0u, 2u, 35u, 9u, 4u, 1000u, 130000u, 3u},
        {"STG HihLst", 100000u, 3u, 1u, 30u, 0u, 3u, 50u, 9u, 8u, 1000u, 50000u, 3u},
        {"STG Redn10", 100000u, 1u, 1u, 30u, 0u, 1u, 25u, 7u, 2u, 1000u, 75000u, 3u},
        {"STG has no SuperLst variant", 100000u, 7u, 1u, 30u, 0u, 7u, 75u, 6u, 12u, 400u, 25000u, 3u},
        {"60 frames: MultiFrm 6", 100000u, 0u, 0u, 60u, 0u, 0u, 25u, 7u, 2u, 400u, 75000u, 6u},
        {"band 0: no rate left", 0u, 0u, 0u, 30u, 1u, 0u, 20u, 0u, 0u, 0u, 0u, 0u},
    };
    for (const Row &r : rows) {
        JbxvSecRsSelect s{};
        // udwLevel goes in as the requested level and comes back as the level used, so the object
        // is built anew for each row.
        s.udwBand = r.band;
        s.udwLevel = r.level;
        ASSERT_EQ(JBXVSecH264GetRsEncPar(&s, r.frameRate, r.stg), r.rc) << r.name;
        EXPECT_EQ(s.udwLevel, r.levelUsed) << r.name;
        EXPECT_EQ(s.RednRate, r.redn) << r.name;
        // A refused selection has still written the level and the redundancy rate, which are
        // checked above. The remaining fields have no wanted values for such a row.
        if (r.rc != 0u) {
            continue;
        }
        EXPECT_EQ(s.NpfDataNum, r.data) << r.name;
        EXPECT_EQ(s.NpfChkNum, r.chk) << r.name;
        EXPECT_EQ(s.NpfCutLen, r.cut) << r.name;
        EXPECT_EQ(s.AdjBitRate, r.adj) << r.name;
        EXPECT_EQ(s.MultiFrm, r.multi) << r.name;
        // The static selection fills the Npf group alone. The Lpf, Mpf and Spf groups and the
        // reference strategy have to stay as they were zeroed, and one sum covers them all.
        EXPECT_EQ(s.LpfDataNum + s.LpfChkNum + s.LpfCutLen + s.MpfDataNum + s.MpfChkNum + s.MpfCutLen + s.SpfDataNum +
                      s.SpfChkNum + s.SpfCutLen + s.RefStrategy,
                  0u)
            << r.name;
    }
}

// Capability 3 uses the A tables and capability 5 the S tables. Inside a table the bytes per frame
// pick the group, with an exclusive bound (1999 is in the first group, 2000 in the next), and the
// current frame's bytes pick the row, with an inclusive bound. The step is added to the row's
// percentage while the sum stays above 0: 26 - 10 = 16, but 26 - 26 leaves 26.
TEST_F(SecParTest, DynamicTables)
{
    struct Row {
        const char *name;
        uint32_t cap, band, level, bytesPerFrm, curBytes;
        int32_t step;
        uint32_t single;
        uint32_t rc, levelUsed, redn, data, chk, multi, adj;
    };
    const Row rows[] = {
        {"A4 26 % with step -10", 3u, 1000000u, 0u, 5000u, 6000u, -10, 0u, 0u, 0u, 16u, 9u, 2u, 1u, 840000u},
        {"A4 step summing to 0 or less is not taken", 3u, 1000000u, 1u, 5000u, 6000u, -26, 0u, 0u, 1u, 26u, 9u, 2u,
         1u, 740000u},
        {"A4 first group, lowest byte bound", 3u, 1000000u, 0u, 1999u, 0u, 0, 0u, 0u, 0u, 30u, 6u, 2u, 2u, 700000u},
        {"A4 frame bound is exclusive", 3u, 1000000u, 0u, 2000u, 10000u, 0, 0u, 0u, 0u, 28u, 16u, 4u, 1u, 720000u},
        {"A4 last group", 3u, 1000000u, 6u, 7000u, 8000u, 0, 0u, 0u, 6u, 26u, 12u, 4u, 1u, 740000u},
        {"A4 byte bound is inclusive", 3u, 1000000u, 4u, 6999u, 300u, 0, 0u, 0u, 4u, 26u, 5u, 2u, 1u, 740000u},
        {"A2 at level 2", 3u, 1000000u, 2u, 6000u, 8000u, 0, 0u, 0u, 2u, 40u, 12u, 6u, 1u, 600000u},
        {"A2 below 30000 at level 3", 3u, 20000u, 3u, 100u, 3000u, 0, 0u, 0u, 2u, 44u, 10u, 4u, 2u, 11200u},
        {"A3 at level 3", 3u, 1000000u, 3u, 7999u, 9600u, 0, 0u, 0u, 3u, 54u, 12u, 10u, 1u, 460000u},
        {"A3 at level 7", 3u, 1000000u, 7u, 9000u, 0u, 0, 0u, 0u, 7u, 52u, 6u, 8u, 1u, 480000u},
        {"level 7 below 60000: A3", 3u, 50000u, 7u, 100u, 0u, 0, 0u, 0u, 3u, 58u, 6u, 6u, 2u, 21000u},
        {"S2 below 30000", 5u, 20000u, 1u, 12999u, 9000u, 0, 0u, 0u, 2u, 26u, 10u, 2u, 1u, 14800u},
        {"S2 at level 0", 5u, 1000000u, 0u, 100u, 0u, 0, 0u, 0u, 0u, 30u, 10u, 2u, 2u, 700000u},
        {"S3", 5u, 1000000u, 3u, 4000u, 3000u, 0, 0u, 0u, 3u, 42u, 10u, 4u, 1u, 580000u},
        {"S4", 5u, 1000000u, 4u, 5000u, 13000u, 0, 0u, 0u, 4u, 56u, 14u, 6u, 1u, 440000u},
        {"S5", 5u, 1000000u, 5u, 8000u, 9600u, 0, 0u, 0u, 5u, 60u, 16u, 8u, 1u, 400000u},
        {"S6 at level 6", 5u, 1000000u, 6u, 3000u, 3000u, 0, 0u, 0u, 6u, 74u, 14u, 10u, 1u, 260000u},
        {"SEC6 level 7: data 16, check 14", 5u, 2000000u, 7u, 3000u, 0u, 0, 0u, 0u, 7u, 74u, 16u, 14u, 2u, 520000u},
        {"single frame", 5u, 2000000u, 6u, 3000u, 0u, 0, 1u, 0u, 6u, 74u, 14u, 10u, 1u, 520000u},
        {"no row: bytes per frame too large", 3u, 1000000u, 0u, 1000000u, 0u, 0, 0u, 1u, 0u, 0u, 0u, 0u, 0u, 0u},
        {"no table for another capability", 1u, 1000000u, 0u, 100u, 0u, 0, 0u, 1u, 0u, 0u, 0u, 0u, 0u, 0u},
    };
    // The level can move up as well as down: with capability 5 and a band of 20000, level 1
    // becomes 2. Level 7 gets its own 16 and 14 in place of the 14 and 10 of level 6. The
    // single-frame flag brings the frame count to 1, where the row before it has 2 for the same
    // byte counts.
    for (const Row &r : rows) {
        // Filled by position, in the order bytes per frame, current bytes, step, capability,
        // single. Row lists the capability first, so the two orders must not be mixed up; the
        // compiler would accept most swaps.
        JbxvSecDynInput in{r.bytesPerFrm, r.curBytes, r.step, r.cap, r.single};
        JbxvSecRsSelect s{};
        s.udwBand = r.band;
        s.udwLevel = r.level;
        ASSERT_EQ(JBXVSecGetDynamicEncPar(&in, &s), r.rc) << r.name;
        if (r.rc != 0u) {
            continue;
        }
        EXPECT_EQ(s.udwLevel, r.levelUsed) << r.name;
        EXPECT_EQ(s.RednRate, r.redn) << r.name;
        EXPECT_EQ(s.NpfDataNum, r.data) << r.name;
        EXPECT_EQ(s.NpfChkNum, r.chk) << r.name;
        EXPECT_EQ(s.NpfCutLen, 1200u) << r.name;
        EXPECT_EQ(s.MultiFrm, r.multi) << r.name;
        // The same rounding down as in the static tables, on the percentage after the step:
        // 1000000 at 16 % leaves 840000.
        EXPECT_EQ(s.AdjBitRate, r.adj) << r.name;
        EXPECT_EQ(s.RefStrategy, 0u) << r.name;
    }
}

TEST_F(SecParTest, DynamicTableSizesAndShellOverrides)
{
    struct Size {
        uint32_t cap, band, level, rows;
    };
    for (const Size &z : {Size{3u, 1000000u, 2u, 22u}, Size{3u, 1000000u, 3u, 22u}, Size{3u, 1000000u, 0u, 23u},
                          Size{5u, 1000000u, 1u, 29u}, Size{5u, 1000000u, 3u, 22u}, Size{5u, 1000000u, 4u, 22u},
                          Size{5u, 1000000u, 5u, 22u}, Size{5u, 1000000u, 7u, 22u}}) {
        const JbxvSecDynRow *rows = nullptr;
        uint32_t num = 0u;
        // The lookup takes the level by address and can change it, as it does for low bands, so it
        // gets a copy and the constant case keeps its own value for the message.
        uint32_t level = z.level;
        if (z.cap == 3u) {
            (void)JBXVSecGet3DynamicEncPar(z.band, &level, &rows, &num);
        } else {
            (void)JBXVSecGet6DynamicEncPar(z.band, &level, &rows, &num);
        }
        EXPECT_EQ(num, z.rows) << z.cap << "/" << z.level;
        // Guards the order of the rows: within one frame bound the byte bounds strictly fall, and
        // from group to group the frame bound strictly rises. A duplicated row fails either test.
        // Starting at 1 keeps i - 1 in range, and an empty table skips the loop after the size
        // check has reported it.
        for (uint32_t i = 1; i < num; ++i) {
            const bool sameGroup = rows[i].frmBound == rows[i - 1].frmBound;
            EXPECT_TRUE(sameGroup ? rows[i].byteBound < rows[i - 1].byteBound
                                  : rows[i].frmBound > rows[i - 1].frmBound)
                << "grouped by frame bound, byte bounds falling: row " << i;
        }
    }
    JbxvSecDynInput in{5000u, 6000u, 0, 3u, 0u};
    JbxvSecRsSelect s{};
    s.udwBand = 1000000u;
    // The rate override works by itself: 50 % of 1000000 leaves 500000. The data and check counts
    // are replaced only as a pair, so with the data count alone the table's 9 remains.
    g_sec36RntRate = 50u;
    g_sec36DataNum = 20u; // alone: no override
    ASSERT_EQ(JBXVSecGetDynamicEncPar(&in, &s), 0u);
    EXPECT_EQ(s.RednRate, 50u);
    EXPECT_EQ(s.AdjBitRate, 500000u);
    EXPECT_EQ(s.NpfDataNum, 9u);
    g_sec36CheckNum = 7u;
    // Clearing the object also clears the band, so the band has to be set again before the next
    // call.
    s = {};
    s.udwBand = 1000000u;
    ASSERT_EQ(JBXVSecGetDynamicEncPar(&in, &s), 0u);
    EXPECT_EQ(s.NpfDataNum, 20u);
    EXPECT_EQ(s.NpfChkNum, 7u);
    g_sec36RntRate = 100u; // nothing left for video
    s = {};
    s.udwBand = 1000000u;
    // A redundancy of 100 % is still reported as success, with a video rate of 0. This differs
    // from the static selection, which returns 1 for a band of 0, so a return of 0 here does not
    // promise a usable rate.
    EXPECT_EQ(JBXVSecGetDynamicEncPar(&in, &s), 0u);
    EXPECT_EQ(s.AdjBitRate, 0u);
}

// The bit rate gives a base length, and a large current frame raises it to curBytes / 300: 120000
// gives 400, no more than the base, 200000 gives 666, and 600000 would give 2000 but stops at
// 1200. A bit rate of 0 gets 1200 and not the shortest length.
TEST_F(SecParTest, Sec6FuACutLength)
{
    struct Row {
        uint32_t bitRate, curBytes, want;
    };
    const Row rows[] = {
        {128000u, 0u, 200u},      {256000u, 0u, 200u},   {384000u, 0u, 300u},      {500000u, 0u, 400u},
        {768000u, 0u, 500u},      {1024000u, 0u, 600u},  {1152000u, 0u, 800u},     {8192000u, 0u, 1200u},
        {8192001u, 0u, 1200u},    {0u, 0u, 1200u},       {500000u, 120000u, 400u}, {500000u, 200000u, 666u},
        {500000u, 600000u, 1200u},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(JBXVSecSec6FuACutLen(r.bitRate, r.curBytes), r.want) << r.bitRate << "/" << r.curBytes;
    }
}

// One channel is changed step by step, so the order of the checks matters. Baseline multi-slice
// channels get 1400, limited by the send table's length; the other cases get 1200 even when the
// table allows 1500.
TEST_F(SecParTest, ValidPacketLength)
{
    StmProcSendChn c = Channel(STMPROC_PROTO_H264, 2000000u, 30u, 3u);
    EXPECT_EQ(JBXV_GetValidMTU(&c), 1200u);
    c.stEncConfig.stEncCap.udwH264EncProfile = 66u;
    c.stEncConfig.udwMultiSliceMode = 1u;
    EXPECT_EQ(JBXV_IsH264BPMultiSliceModle(&c), 1u);
    EXPECT_EQ(JBXV_GetValidMTU(&c), 1200u) << "1400 above the table's 1200";
    g_stmProcSendChnMgnt.udwMaxNaluLen = 1500u;
    EXPECT_EQ(JBXV_GetValidMTU(&c), 1400u);
    c.stEncConfig.udwStmType = 2u;
    EXPECT_EQ(JBXV_IsH264BPMultiSliceModle(&c), 0u);
    EXPECT_EQ(JBXV_GetValidMTU(&c), 1200u);
    g_stmProcSendChnMgnt.udwMaxNaluLen = 0u;
    EXPECT_EQ(JBXV_GetValidMTU(&c), 200u) << "the floor before initialisation";
    g_stmProcSendChnMgnt.udwMaxNaluLen = 1200u;
    // The stream type returns to 0 so that the next refusal comes from slice mode 3 and not from
    // type 2, which refuses by itself.
    c.stEncConfig.udwStmType = 0u;
    c.stEncConfig.udwMultiSliceMode = 3u;
    EXPECT_EQ(JBXV_IsH264BPMultiSliceModle(&c), 0u);
    c.stEncConfig.udwMultiSliceMode = 2u;
    c.stEncConfig.bIsSvc = 1u;
    EXPECT_EQ(JBXV_IsH264BPMultiSliceModle(&c), 0u);
}

// The channel operations set their fields and give the real encoder the choice.
TEST_F(SecParTest, TndAndStndChannelsOnTheVidEcEncoder)
{
    {
        VidEcEncoder enc(VIDEC_MODE_TND);
        StmProcSendChn c = Channel(STMPROC_PROTO_H264, 2000000u, 30u, 1u);
        c.SecCtrlEncMng.pSecEncHandle = enc.handle();
        // The length comes first and the packet count follows from it: 928 bytes give n = 2000000
        // / (30 * 928 * 8) + 1 = 9, whose row has a share of 50 and the matrices 2 and 9. This 640
        // by 360 picture gets the first, 2.
        ASSERT_EQ(JBXVSecH264SetTndPar(&c), 0u);
        EXPECT_EQ(c.EncRealMaxSliceSize, 928u);
        EXPECT_EQ(c.EncRealBitRate, 1000000u) << "row 9: half of 2 Mbit/s";
        // 0x78: trace level and switch at once, mode and matrix for the next group.
        EXPECT_EQ(enc.Waiting(), ECENC_SET_EC_MODE | ECENC_SET_TND_MAT);
        EXPECT_EQ(enc.Mgnt().stPending.eEcMode, static_cast<uint32_t>(VIDEC_MODE_TND));
        EXPECT_EQ(enc.Mgnt().stPending.eTndMatIdx, 2u);
        // These two took effect at once, so they show in the current configuration and not among
        // the waiting bits.
        EXPECT_EQ(enc.Config().udwOpenFlag, 1u);
        EXPECT_EQ(enc.Config().TraceLevel, 2u);
    }
    {
        // An HD picture at 3.5 Mbit/s: the NAL length, n = 3500000 / (30 * 1200 * 8) + 1 = 13.
        VidEcEncoder enc(VIDEC_MODE_TND);
        StmProcSendChn c = Channel(STMPROC_PROTO_H264, 3500000u, 30u, 1u);
        c.stEncConfig.udwImgWidth = 1280u;
        c.stEncConfig.udwImgHeight = 800u;
        c.SecCtrlEncMng.pSecEncHandle = enc.handle();
        ASSERT_EQ(JBXVSecH264SetTndPar(&c), 0u);
        EXPECT_EQ(c.EncRealMaxSliceSize, 1200u);
        // The row for n = 13 leaves 62 %: 3500000 * 62 / 100 = 2170000.
        EXPECT_EQ(c.EncRealBitRate, 2170000u);
    }
    {
        StmProcSendChn c = Channel(STMPROC_PROTO_H263, 64000u, 15u, 1u);
        VidEcEncoder enc(VIDEC_MODE_TND);
        c.SecCtrlEncMng.pSecEncHandle = enc.handle();
        ASSERT_EQ(JBXVSecH263SetTndPar(&c), 0u);
        // 360 bytes; n = 64000 / (15 * 360 * 8) + 1 = 2: a third left for video.
        EXPECT_EQ(c.stRawStmInfo.H263MaxPktLen, 360u);
        // The share of the row for n = 2 is 33, not an exact third: 64000 * 33 / 100 = 21120.
        EXPECT_EQ(c.EncRealBitRate, 21120u);
    }
    {
        VidEcEncoder enc(VIDEC_MODE_STND);
        StmProcSendChn c = Channel(STMPROC_PROTO_H264, 680000u, 30u, 2u);
        c.SecCtrlEncMng.pSecEncHandle = enc.handle();
        ASSERT_EQ(JBXVSecH264SetSTndPar(&c), 0u);
        EXPECT_EQ(c.EncRealMaxSliceSize, 400u);
        EXPECT_EQ(c.SecCtrlEncMng.MultiFrm, 3u) << "30 * 90 / 1000 rounded up";
        // Row 5 of the STND table has 400 permille of redundancy, so 680000 * 600 / 1000 is left
        // for video.
        EXPECT_EQ(c.EncRealBitRate, 408000u);
        // Every setting in the mask waits for the next group except the switch, which acts at once
        // and therefore has no waiting bit.
        EXPECT_EQ(enc.Waiting(), 0x1EB0u & ~ECENC_SET_EC_SWITCH);
        const videc::Pending &pd = enc.Mgnt().stPending;
        EXPECT_EQ(pd.eEcMode, static_cast<uint32_t>(VIDEC_MODE_STND));
        EXPECT_EQ(pd.ucStndMatIdx, 6u);
        EXPECT_EQ(pd.uwSliceLen, 400u);
        EXPECT_EQ(pd.uwMultiFrm, 3u);
        EXPECT_EQ(pd.ucStndMatSat, 100u);
        // The STND encoder is given the whole channel rate, not the 408000 left for video. The
        // Reed-Solomon path passes the reduced rate instead.
        EXPECT_EQ(pd.udwVidBand, 680000u);
    }
    StmProcSendChn none = Channel(STMPROC_PROTO_H264, 2000000u, 30u, 1u);
    EXPECT_EQ(JBXVSecH264SetTndPar(&none), 1u) << "no encoder";
    // A caller that gets 1 can therefore not assume that the channel is unchanged; here the rate
    // is already halved.
    EXPECT_EQ(none.EncRealBitRate, 1000000u) << "fields set before the refusal stay";
    none.stChnPublic.udwChnID = 12u;
    EXPECT_EQ(JBXVSecH264SetTndPar(&none), 1u);
    StmProcSendChn fast = Channel(STMPROC_PROTO_H264, 16000000u, 30u, 2u);
    EXPECT_EQ(JBXVSecH264SetSTndPar(&fast), 1u) << "no STND row";
}

TEST_F(SecParTest, ReedSolomonChannelsOnTheVidEcEncoder)
{
    VidEcEncoder enc(VIDEC_MODE_RS);
    StmProcSendChn c = Channel(STMPROC_PROTO_H264, 50000u, 30u, 3u);
    c.SecCtrlEncMng.LostLevel = 7u;
    c.SecCtrlEncMng.pSecEncHandle = enc.handle();
    // The same choice as in the static table: level 7 at 50000 falls to level 3, which gives 9
    // data and 8 check packets, a cut length of 400 and half the rate.
    ASSERT_EQ(JBXVSecH264SetRsEncPar(&c), 0u);
    EXPECT_EQ(c.EncRealMaxSliceSize, 400u);
    EXPECT_EQ(c.EncRealBitRate, 25000u);
    EXPECT_EQ(enc.Waiting(), 0xC7B8u & ~(ECENC_SET_DEBUG_LEVEL | ECENC_SET_EC_SWITCH));
    // A reference into the live encoder, not a copy, so the check after the first dynamic call
    // below sees whether that call touched the waiting settings.
    const videc::Pending &pd = enc.Mgnt().stPending;
    EXPECT_EQ(pd.eEcMode, static_cast<uint32_t>(VIDEC_MODE_RS));
    EXPECT_EQ(pd.uwRSDataNum, 9u);
    EXPECT_EQ(pd.uwRSChkNum, 8u);
    EXPECT_EQ(pd.uwSliceCutFlag, 1u);
    EXPECT_EQ(pd.uwSliceLen, 400u);
    EXPECT_EQ(pd.uwMultiFrm, 3u);
    EXPECT_EQ(pd.udwVidBand, 25000u);

    // Dynamic: 1 Mbit/s at 25 frames, 5000 bytes a frame, a 6000-byte frame, step -10.
    StmProcSendChn d = Channel(STMPROC_PROTO_H264, 1000000u, 25u, 3u);
    d.SecCtrlEncMng.pSecEncHandle = enc.handle();
    d.SecCtrlEncMng.DynRednRate = -10;
    // The third argument is the apply bit. With 0 the call still updates the channel's average
    // bytes, redundancy and real rate, but leaves DynRsDataNum and the encoder alone. The average
    // is 1000000 / 25 / 8 = 5000.
    ASSERT_EQ(JBXVSecSetDynamicEncPar(&d, 6000u, 0u, 0u), 0u);
    EXPECT_EQ(d.SecCtrlEncMng.AveBytes, 5000u);
    EXPECT_EQ(d.SecCtrlEncMng.NewRednRate, 16u);
    EXPECT_EQ(d.EncRealBitRate, 840000u);
    EXPECT_EQ(d.EncRealMaxSliceSize, 1200u);
    EXPECT_EQ(d.SecCtrlEncMng.DynRsDataNum, 0u) << "not applied";
    EXPECT_EQ(pd.uwRSChkNum, 8u) << "the encoder keeps the last parameters";
    // The call above lowered this to 840000. It is put back so that the second call starts from
    // the same 1 Mbit/s and its results can be compared.
    d.EncRealBitRate = 1000000u;
    ASSERT_EQ(JBXVSecSetDynamicEncPar(&d, 6000u, 1u, 0u), 0u);
    EXPECT_EQ(d.SecCtrlEncMng.DynRsDataNum, 9u);
    EXPECT_EQ(d.SecCtrlEncMng.MultiFrm, 1u);
    // With the apply bit the waiting settings take effect at once.
    EXPECT_EQ(enc.Waiting(), 0u);
    const EcEncStatus s = enc.Config();
    EXPECT_EQ(s.ucEcType, VIDEC_MODE_RS);
    EXPECT_EQ(s.uwRSDataNum, 9u);
    EXPECT_EQ(s.uwRSChkNum, 2u);
    EXPECT_EQ(s.udwVidBand, 840000u);
    EXPECT_EQ(s.uwSliceLen, 1200u);

    StmProcSendChn none = Channel(STMPROC_PROTO_H264, 1000000u, 25u, 3u);
    EXPECT_EQ(JBXVSecH264SetRsEncPar(&none), 1u);
    EXPECT_EQ(JBXVSecSetDynamicEncPar(&none, 6000u, 1u, 0u), 1u);
}

// The SEC6 path works without pSecEncHandle, which stays null here; the encoder is the one kept
// for the channel number, so udwChnID has to match kChn.
TEST_F(SecParTest, DynamicSec6OnTheSec6Encoder)
{
    constexpr uint32_t kChn = 6u;
    sec6::JbxvSec6EncAdapt *enc = JBXVStmProcGetOneSec6Chn(kChn);
    ASSERT_NE(enc, nullptr);
    StmProcSendChn c = Channel(STMPROC_PROTO_H264, 2000000u, 25u, 5u);
    c.stChnPublic.udwChnID = kChn;
    c.SecCtrlEncMng.LostLevel = 7u;
    // Has to come before InitSec6Enc, as it checks the refusal of an encoder that exists but was
    // not initialised.
    EXPECT_EQ(JBXVSecSetDynamicEncPar(&c, 0u, 1u, 0u), 1u) << "encoder not initialised";
    sec6::TagSec6EncInitialParam init{kChn, 3u, 1u, JbxvStmProcPackerPrint};
    ASSERT_EQ(enc->InitSec6Enc(&init), 0u);
    c.EncRealBitRate = 2000000u; // the refused call had already set it
    // 2 Mbit/s at 25 frames: 10000 bytes a frame, S6 row (1000000, 0); level 7: 16 and 14.
    ASSERT_EQ(JBXVSecSetDynamicEncPar(&c, 0u, 1u, 0u), 0u);
    EXPECT_EQ(c.SecCtrlEncMng.NewRednRate, 66u);
    // 34 % of 2000000 is left after the 66 % of redundancy.
    EXPECT_EQ(c.EncRealBitRate, 680000u);
    EXPECT_EQ(c.EncRealMaxSliceSize, 1200u) << "FU-A cut length at 2 Mbit/s";
    sec6::TagSec6EncControlParam p{};
    ASSERT_EQ(enc->GetSec6Param(&p), 0u);
    EXPECT_EQ(p.isOpenFlag, 1u);
    EXPECT_EQ(p.multiFrm, 2u);
    // Entries 3 and 5 carry the chosen numbers, while entry 0 stays empty. These first parameters
    // after the initialisation can be read back at once, unlike the second set below.
    EXPECT_EQ(p.dataNum[3], 16u);
    EXPECT_EQ(p.chkNum[3], 14u);
    EXPECT_EQ(p.cutLen[3], 1200u);
    EXPECT_EQ(p.dataNum[5], 16u);
    EXPECT_EQ(p.chkNum[5], 14u);
    EXPECT_EQ(p.cutLen[5], 1200u);
    EXPECT_EQ(p.dataNum[0] + p.chkNum[0] + p.cutLen[0], 0u);
    // A slow channel: FU-A cut 300 at 300 kbit/s.
    c.stEncConfig.udwEncBitRate = 300000u;
    // Both rates are lowered together, as in Channel(), because the earlier call left the real
    // rate at 680000.
    c.EncRealBitRate = 300000u;
    c.SecCtrlEncMng.LostLevel = 4u;
    ASSERT_EQ(JBXVSecSetDynamicEncPar(&c, 2000u, 1u, 0u), 0u);
    // The channel already has the new length while the encoder still reports 1200, so for a time
    // the two differ.
    EXPECT_EQ(c.EncRealMaxSliceSize, 300u);
    ASSERT_EQ(enc->GetSec6Param(&p), 0u);
    EXPECT_EQ(p.cutLen[5], 1200u) << "the encoder takes the new parameters at its next safe point";
    // The encoder object was fetched from the stream processing, not made here. Deleting its state
    // leaves the channel uninitialised again, which the refusal at the start of this test depends
    // on if it is run once more.
    EXPECT_EQ(enc->DeleteSec6Enc(), 0u);
}

}  // namespace
}  // namespace stmproc_secpar_test
