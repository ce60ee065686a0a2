// The decision tables of encoder creation, checked against values written out by hand: the H.264
// level at every row boundary of its three tables, the auxiliary restriction rows, the adoption
// of a recomputed frame rate, the codec-type map and the NAL unit size for the MTU.
#include "master_test_support.h"
#include "send_path_fixture.h"
#include "vyra_video_main_ctrl.h"

namespace sendpath_test {
namespace {

// One row of the level table: w and h are in pixels, kbps in kbit/s. The expected level is ten
// times the H.264 level number, except level 1b, which is 9 and so sorts below level 1 (10)
// although it covers higher bit rates.
struct LevelCase {
    uint32_t w, h, fps, kbps;
    uint32_t level;
};

// The highest demand of macroblock rate, frame size and bit rate decides. 352x288 at 30 fps is 396
// macroblocks and 11880 per second, which both ask for 20, while 384 kbit/s alone asks only for
// 12, so the result is 20.
TEST_F(SendPathTest, H264LevelAtEveryRowBoundary)
{
    // Limits are inclusive, hence the pairs of a limit and the limit plus one. A partly filled
    // macroblock row is not counted: 16x1599 still gives 10, 16x1600 gives 20. Past the last row
    // the result stays 51. For 65536x65536 a 32-bit area would wrap to 0 and give the lowest
    // level, so this row guards the width of the arithmetic.
    const LevelCase cases[] = {
        // The worked examples.
        {1920u, 1080u, 30u, 4000u, 41u},
        {352u, 288u, 30u, 384u, 20u},
        // Rate: one macroblock per picture, the frame rate is the rate (bit rate 0 is level 1).
        {16u, 16u, 1485u, 0u, 10u}, {16u, 16u, 1486u, 0u, 11u}, {16u, 16u, 3000u, 0u, 11u},
        {16u, 16u, 3001u, 0u, 12u}, {16u, 16u, 6000u, 0u, 12u}, {16u, 16u, 6001u, 0u, 20u},
        {16u, 16u, 11880u, 0u, 20u}, {16u, 16u, 11881u, 0u, 21u}, {16u, 16u, 19800u, 0u, 21u},
        {16u, 16u, 19801u, 0u, 22u}, {16u, 16u, 20250u, 0u, 22u}, {16u, 16u, 20251u, 0u, 30u},
        {16u, 16u, 40500u, 0u, 30u}, {16u, 16u, 40501u, 0u, 31u}, {16u, 16u, 108000u, 0u, 31u},
        {16u, 16u, 108001u, 0u, 32u}, {16u, 16u, 216000u, 0u, 32u}, {16u, 16u, 216001u, 0u, 41u},
        {16u, 16u, 245760u, 0u, 41u}, {16u, 16u, 245761u, 0u, 42u}, {16u, 16u, 522240u, 0u, 42u},
        {16u, 16u, 522241u, 0u, 50u}, {16u, 16u, 589824u, 0u, 50u}, {16u, 16u, 589825u, 0u, 51u},
        {16u, 16u, 983040u, 0u, 51u}, {16u, 16u, 983041u, 0u, 51u},
        // Frame size at 0 fps: width 16, height 16 x macroblocks (and one pixel row short).
        {16u, 16u * 99u, 0u, 0u, 10u}, {16u, 16u * 100u - 1u, 0u, 0u, 10u}, {16u, 16u * 100u, 0u, 0u, 20u},
        {16u, 16u * 396u, 0u, 0u, 20u}, {16u, 16u * 397u, 0u, 0u, 21u}, {16u, 16u * 792u, 0u, 0u, 21u},
        {16u, 16u * 793u, 0u, 0u, 30u}, {16u, 16u * 1620u, 0u, 0u, 30u}, {16u, 16u * 1621u, 0u, 0u, 31u},
        {16u, 16u * 3600u, 0u, 0u, 31u}, {16u, 16u * 3601u, 0u, 0u, 32u}, {16u, 16u * 5060u, 0u, 0u, 32u},
        {16u, 16u * 5061u, 0u, 0u, 41u}, {16u, 16u * 8192u, 0u, 0u, 41u}, {16u, 16u * 8193u, 0u, 0u, 42u},
        {16u, 16u * 8704u, 0u, 0u, 42u}, {16u, 16u * 8705u, 0u, 0u, 50u}, {16u, 16u * 22080u, 0u, 0u, 50u},
        {16u, 16u * 22081u, 0u, 0u, 51u}, {16u, 16u * 36864u, 0u, 0u, 51u}, {16u, 16u * 36865u, 0u, 0u, 51u},
        // Bit rate alone (an empty picture): 65 to 128 kbit/s is level 1b.
        {0u, 0u, 0u, 0u, 10u}, {0u, 0u, 0u, 64u, 10u}, {0u, 0u, 0u, 65u, 9u}, {0u, 0u, 0u, 128u, 9u},
        {0u, 0u, 0u, 129u, 11u}, {0u, 0u, 0u, 192u, 11u}, {0u, 0u, 0u, 193u, 12u}, {0u, 0u, 0u, 384u, 12u},
        {0u, 0u, 0u, 385u, 13u}, {0u, 0u, 0u, 768u, 13u}, {0u, 0u, 0u, 769u, 20u}, {0u, 0u, 0u, 2000u, 20u},
        {0u, 0u, 0u, 2001u, 21u}, {0u, 0u, 0u, 4000u, 21u}, {0u, 0u, 0u, 4001u, 30u}, {0u, 0u, 0u, 10000u, 30u},
        {0u, 0u, 0u, 10001u, 31u}, {0u, 0u, 0u, 14000u, 31u}, {0u, 0u, 0u, 14001u, 32u}, {0u, 0u, 0u, 20000u, 32u},
        {0u, 0u, 0u, 20001u, 41u}, {0u, 0u, 0u, 50000u, 41u}, {0u, 0u, 0u, 50001u, 50u},
        {0u, 0u, 0u, 135000u, 50u}, {0u, 0u, 0u, 135001u, 51u}, {0u, 0u, 0u, 240000u, 51u},
        {0u, 0u, 0u, 240001u, 51u}, {0u, 0u, 0u, 0xFFFFFFFFu, 51u},
        // Pictures whose area does not fit 32 bits still come out as the top level.
        {8192u, 8192u, 60u, 0u, 51u}, {65536u, 65536u, 60u, 0u, 51u}, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0u, 51u},
    };
    for (const LevelCase &c : cases) {
        EXPECT_EQ(JBXV_GetH264LevelByFormatTable(c.w, c.h, c.fps, c.kbps), c.level)
            << c.w << "x" << c.h << "@" << c.fps << " " << c.kbps << " kbit/s";
    }
}

// cfgFormat is the format configured on the stream; format to br are the port's target before the
// call, newFr and newBr the target after it. Bit rates are in bit/s here, not kbit/s as in
// LevelCase.
struct RestrictCase {
    const char *name;
    uint32_t cfgFormat;
    uint32_t format, w, h, fr, br;
    uint32_t result;
    uint32_t newFr, newBr;
};

TEST_F(SendPathTest, AuxiliaryStreamsAreCappedByTheirRestrictionRow)
{
    // The values in a row are ceilings, and a slower request can land in a row with a higher bit
    // rate: 1024x768 at 30 fps drops to 13 fps and 1000000, at 5 fps it keeps 5 and gets up to
    // 2800000, and a request of 500000 is not raised. Without a matching row the call returns
    // 0x80000020 and leaves the target as it was.
    const RestrictCase cases[] = {
        {"1024x768 at 30 under 704x576", 20u, 28u, 1024u, 768u, 30u, 5000000u, 0u, 13u, 1000000u},
        {"1024x768 at 10", 20u, 28u, 1024u, 768u, 10u, 5000000u, 0u, 10u, 1800000u},
        {"1024x768 at 5", 20u, 28u, 1024u, 768u, 5u, 5000000u, 0u, 5u, 2800000u},
        {"1024x768 at 5 below the ceiling", 20u, 28u, 1024u, 768u, 5u, 500000u, 0u, 5u, 500000u},
        {"704x480 read as 704x576, 1280x720 at 30", 15u, 31u, 1280u, 720u, 30u, 3000000u, 0u, 10u, 1000000u},
        {"1280x720 at 8", 15u, 31u, 1280u, 720u, 8u, 3000000u, 0u, 8u, 1000000u},
        {"1280x720 at 7: the last row wins", 15u, 31u, 1280u, 720u, 7u, 3000000u, 0u, 7u, 2000000u},
        {"704x576 at 25", 20u, 20u, 704u, 576u, 25u, 2000000u, 0u, 25u, 1600000u},
        {"704x576 at 26", 20u, 20u, 704u, 576u, 26u, 2000000u, 0u, 25u, 1600000u},
        {"CIF configured, 1280x1024", 4u, 44u, 1280u, 1024u, 30u, 1000000u, 0u, 3u, 768000u},
        {"no row", 4u, 31u, 1280u, 720u, 30u, 3000000u, 0x80000020u, 30u, 3000000u},
        {"size of another row", 20u, 28u, 1280u, 720u, 30u, 3000000u, 0x80000020u, 30u, 3000000u},
    };
    for (const RestrictCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Port and stream start afresh in each round, because the call under test overwrites the
        // port's target format.
        JBXV_Enc_Initial(3u);
        JBXV_StmEnc_Initial(99u);
        JbxvEncPortInfo *port = JBXV_Enc_GetPortInfoPtr(3u);
        // The call gets only the port number, while the configured format sits in the stream's
        // record, so the port has to name its stream.
        port->ulStreamNo = 99u;
        JBXV_StmEnc_GetStmInfoPtr(99u)->udwFormat = c.cfgFormat;
        port->targetFmt = JbxvFmtGroup{c.format, c.w, c.h, c.fr, c.br};
        EXPECT_EQ(JBXV_RestricAusFrBr(3u), c.result);
        EXPECT_EQ(port->targetFmt.frameRate, c.newFr);
        EXPECT_EQ(port->targetFmt.bitRate, c.newBr);
    }
    // Port 12 is turned down with a code of its own, distinct from the one for a missing row.
    EXPECT_EQ(JBXV_RestricAusFrBr(12u), 0x80000101u);
    // Drops the configured format the last case left on stream 99.
    JBXV_StmEnc_Initial(99u);
}

// Adoption is the default and only listed combinations refuse it, so all four arguments matter:
// 77, 8, 57 refuses 25 and 30 but adopts 60, and 77, 15, 57 adopts 25.
TEST_F(SendPathTest, ARecomputedFrameRateIsAdoptedUnlessTheTableSaysNo)
{
    struct Case {
        uint32_t c, r, n, fr, adopt;
    };
    const Case cases[] = {
        {77u, 8u, 57u, 25u, 0u}, {77u, 8u, 57u, 30u, 0u}, {77u, 8u, 57u, 60u, 1u}, {77u, 8u, 31u, 50u, 0u},
        {77u, 8u, 31u, 60u, 0u}, {77u, 8u, 31u, 30u, 1u}, {77u, 30u, 57u, 50u, 0u}, {77u, 30u, 31u, 60u, 0u},
        {77u, 30u, 57u, 30u, 1u}, {57u, 30u, 31u, 50u, 0u}, {57u, 30u, 31u, 25u, 1u}, {57u, 8u, 31u, 60u, 1u},
        {31u, 30u, 31u, 60u, 1u}, {77u, 15u, 57u, 25u, 1u},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(JBXV_GetFlagAdjCustFR(c.c, c.r, c.n, c.fr), c.adopt) << c.c << " " << c.r << " " << c.n << " " << c.fr;
    }
    EXPECT_EQ(JbxvEncCodecTypeToVio(0u), 0u);
    EXPECT_EQ(JbxvEncCodecTypeToVio(13u), 13u);
    // 14 is both a value of its own and the answer for numbers beyond the map, as the next check
    // shows.
    EXPECT_EQ(JbxvEncCodecTypeToVio(14u), 14u);
    EXPECT_EQ(JbxvEncCodecTypeToVio(0xFFFFFFFFu), 14u);
}

// The MTU is a program-wide setting; proto to stmType are fields of the port, and size is the
// expected limit in bytes.
struct NaluCase {
    uint32_t mtu;
    uint32_t proto, profile, multiSlice, svc, stmType;
    uint32_t size;
};

// The size is the MTU less 70, held between 200 and a ceiling: 1200 gives 1130, 271 gives 201, 269
// would give 199 and is raised to 200.
TEST_F(SendPathTest, MaxNalUnitSizeFollowsTheMtu)
{
    // The ceiling is 1430, or 1400 when proto is 2, profile 66, multiSlice 1 or 2, and svc and
    // stmType are 0. Changing any one of these brings 1430 back, as the rows at MTU 1500 show. MTU
    // 1470 reaches 1400 exactly, and 1471 is the first to be cut.
    const NaluCase cases[] = {
        {1500u, 2u, 66u, 1u, 0u, 0u, 1400u}, {1500u, 2u, 66u, 2u, 0u, 0u, 1400u}, {1500u, 2u, 66u, 0u, 0u, 0u, 1430u},
        {1500u, 2u, 66u, 3u, 0u, 0u, 1430u}, {1500u, 2u, 100u, 1u, 0u, 0u, 1430u}, {1500u, 2u, 66u, 1u, 1u, 0u, 1430u},
        {1500u, 2u, 66u, 1u, 0u, 2u, 1430u}, {1500u, 3u, 66u, 1u, 0u, 0u, 1430u}, {1200u, 2u, 66u, 1u, 0u, 0u, 1130u},
        {1200u, 2u, 100u, 0u, 0u, 0u, 1130u}, {1470u, 2u, 66u, 1u, 0u, 0u, 1400u}, {1471u, 2u, 66u, 1u, 0u, 0u, 1400u},
        {9000u, 2u, 66u, 1u, 0u, 0u, 1400u}, {9000u, 2u, 100u, 0u, 0u, 0u, 1430u}, {271u, 2u, 100u, 0u, 0u, 0u, 201u},
        {270u, 2u, 100u, 0u, 0u, 0u, 200u},  {269u, 2u, 100u, 0u, 0u, 0u, 200u},  {250u, 2u, 66u, 1u, 0u, 0u, 200u},
    };
    // Kept so that the tests after this one find the MTU they would have had without it.
    const uint16_t before = JBXV_GetMTU();
    for (const NaluCase &c : cases) {
        JBXV_Enc_Initial(1u);
        JbxvEncPortInfo *p = JBXV_Enc_GetPortInfoPtr(1u);
        p->udwProto = c.proto;
        p->H264Profile = c.profile;
        // The slice mode is set on the port itself, so the program-wide mode needs no saving here.
        p->ulMultiSliceMode = c.multiSlice;
        p->bIsSvc = c.svc;
        p->ulStmType = c.stmType;
        (void)JBXV_SetMTU(c.mtu);
        EXPECT_EQ(JBXV_GetMaxNaluSize(p), c.size) << "MTU " << c.mtu << " profile " << c.profile << " slices "
                                                  << c.multiSlice << " svc " << c.svc << " type " << c.stmType;
    }
    (void)JBXV_SetMTU(before);
    // A null port gives 1500, with neither the 70 bytes taken off nor the 1430 ceiling applied.
    EXPECT_EQ(JBXV_GetMaxNaluSize(nullptr), 1500u);
}

}  // namespace
}  // namespace sendpath_test
