// FEC parameter selection for the send channels: the TND packet length and rows, the STND rows,
// the static Reed-Solomon tables by loss level and band, the dynamic Reed-Solomon and SEC6
// tables by bytes per frame and current frame bytes, and the commands that give the choice to
// the channel's VidEc or SEC6 encoder. Every refusal is logged and ends the operation with 1;
// fields stored before it stay stored.
#include <algorithm>
#include <cstring>

#include "jbxv_secctrl.h"
#include "jbxv_secctrl_par.h"
#include "jbxv_stmproc_internal.h"
#include "sec6_enc_adapt.h"
#include "sec6_objects.h"
#include "vyra_video_stmproc.h"

// Turns a channel's bit rate, frame rate, loss level and limits into FEC settings, stores the
// resulting slice size and video bit rate on the channel, and passes the settings to its encoder.
// The TND, STND and static Reed-Solomon setters each pick a table row, update the channel, fill an
// EcEncParams from BaseParams and call EncControl. The dynamic path separates choice from use:
// JBXVSecGetDynamicEncPar fills a JbxvSecRsSelect, and JBXVSecSetDynamicEncPar sends it to a VidEc
// or SEC6 setter only when asked to apply. That path also feeds on itself, since the
// EncRealBitRate it stores yields the average frame size used by the next call. Encoder calls run
// under StmProcSecLock.
uint32_t g_sec36DataNum = 0u;
// Counts only together with g_sec36DataNum: if either is zero, the table's data and check numbers
// are used.
uint32_t g_sec36CheckNum = 0u;
// A nonzero value replaces the table's redundancy percentage in the dynamic path. The channel's
// redundancy step is still added to it afterwards.
uint32_t g_sec36RntRate = 0u;

namespace {

constexpr uint32_t kSendChnNum = JBXV_STMPROC_SEND_CHN_NUM;
constexpr uint32_t kMaxBitRate = 8388608u;
constexpr uint32_t kHdBitRate = 3500000u;
constexpr uint32_t kHdPixels = 1024000u;
constexpr uint32_t kH263HdPktLen = 1200u;
constexpr uint32_t kBpMultiSliceLen = 1400u;
// Lower bound for the channel-wide NAL limit in JBXV_GetValidMTU, so a zero or tiny global setting
// cannot shrink slices to nothing.
constexpr uint32_t kMtuFloor = 200u;
constexpr uint32_t kStndRows = 17u;
// Values of udwSecCap that the dynamic path accepts: this one leads to the Reed-Solomon tables and
// the VidEc encoder, kCapSec6 to the SEC6 tables and adapter. Any other value finds no table and
// is refused.
constexpr uint32_t kCapRs = 3u;
constexpr uint32_t kCapSec6 = 5u;
constexpr uint32_t kTraceLevel = 2u;
constexpr uint32_t kCmdTnd = ECENC_SET_DEBUG_LEVEL | ECENC_SET_EC_SWITCH | ECENC_SET_EC_MODE | ECENC_SET_TND_MAT;
constexpr uint32_t kCmdStnd = ECENC_SET_EC_SWITCH | ECENC_SET_EC_MODE | ECENC_SET_VID_BAND | ECENC_SET_SLICE_LEN |
                              ECENC_SET_MULTI_FRM | ECENC_SET_STND_MAT | ECENC_SET_MAT_SAT;
constexpr uint32_t kCmdRs = ECENC_SET_DEBUG_LEVEL | ECENC_SET_EC_SWITCH | ECENC_SET_EC_MODE | ECENC_SET_VID_BAND |
                            ECENC_SET_SLICE_CUT | ECENC_SET_SLICE_LEN | ECENC_SET_MULTI_FRM | ECENC_SET_RS_DATA_NUM |
                            ECENC_SET_RS_CHK_NUM;
// Used when RefStrategy is nonzero: the four groups in astRsRef travel instead of the single data
// and check pair and slice length that kCmdRs carries.
constexpr uint32_t kCmdRsRef =
    ECENC_SET_DEBUG_LEVEL | ECENC_SET_EC_SWITCH | ECENC_SET_EC_MODE | ECENC_SET_VID_BAND | ECENC_SET_MULTI_FRM |
    ECENC_SET_RS_FRM_REF;
// Pins the numeric masks, so a changed ECENC bit stops the build instead of silently altering
// which settings the encoder is told to take.
static_assert(kCmdTnd == 0x78u && kCmdStnd == 0x1EB0u && kCmdRs == 0xC7B8u && kCmdRsRef == 0x104B8u, "masks");
static_assert((kCmdRs | ECENC_APPLY) == 0x2C7B8u && (kCmdRsRef | ECENC_APPLY) == 0x304B8u, "apply masks");

#define SECPAR_LOG(...) VM_LOG_ERR(__VA_ARGS__)

// ---- TND ---------------------------------------------------------------------------------------

// Rows 0 to 25 (25: 25 packets and more).
constexpr JbxvSecTndRow kH264Tnd[26] = {
    {100, 9, 9}, {33, 2, 9}, {33, 2, 9}, {33, 2, 9}, {33, 2, 9}, {33, 2, 9}, {33, 2, 9}, {40, 2, 9}, {44, 2, 9},
    {50, 2, 9},  {63, 2, 9}, {66, 2, 9}, {61, 2, 9}, {62, 2, 9}, {62, 2, 9}, {60, 2, 9}, {55, 2, 2}, {55, 2, 2},
    {58, 2, 2},  {58, 2, 2}, {58, 2, 2}, {55, 2, 2}, {55, 2, 2}, {58, 2, 2}, {62, 2, 2}, {60, 2, 2},
};
// Indexed by packets per frame, like kH264Tnd. PacketsPerFrame returns at least 1, so row 0 is
// reached only by a direct call to the lookup with 0.
constexpr JbxvSecTndRow kH263Tnd[26] = {
    {100, 12, 12}, {33, 5, 12}, {33, 5, 12}, {33, 5, 12}, {33, 5, 12}, {33, 5, 12}, {33, 5, 12},
    {40, 5, 12},   {44, 5, 12}, {50, 5, 12}, {56, 5, 12}, {66, 5, 12}, {61, 5, 12}, {62, 5, 12},
    {62, 5, 12},   {60, 5, 12}, {60, 5, 5},  {55, 5, 5},  {58, 5, 5},  {58, 5, 5},  {58, 5, 5},
    {55, 5, 5},    {55, 5, 5},  {58, 5, 5},  {62, 5, 5},  {60, 5, 5},
};

// ---- STND --------------------------------------------------------------------------------------

constexpr JbxvSecStndRow kStnd[kStndRows] = {
    {0u, 112000u, 2u, 200u, 460u, 100u, 90u},           {112000u, 176000u, 2u, 200u, 460u, 100u, 90u},
    {176000u, 240000u, 2u, 200u, 450u, 100u, 90u},      {240000u, 320000u, 2u, 200u, 400u, 100u, 90u},
    {320000u, 448000u, 6u, 250u, 400u, 100u, 90u},      {448000u, 704000u, 6u, 400u, 400u, 100u, 90u},
    {650000u, 1024000u, 2u, 900u, 400u, 100u, 90u},     {1024000u, 1344000u, 6u, 800u, 400u, 100u, 90u},
    {1344000u, 1408000u, 6u, 1000u, 400u, 100u, 90u},   {1408000u, 1664000u, 6u, 1100u, 400u, 100u, 90u},
    {1664000u, 2624000u, 6u, 1200u, 400u, 100u, 90u},   {2624000u, 3584000u, 8u, 1200u, 300u, 100u, 90u},
    {3584000u, 4544000u, 10u, 1200u, 285u, 100u, 90u},  {4544000u, 5504000u, 10u, 1200u, 280u, 100u, 90u},
    {5504000u, 6464000u, 10u, 1200u, 280u, 100u, 90u},  {6464000u, 7424000u, 10u, 1200u, 280u, 100u, 90u},
    {7424000u, 16000000u, 10u, 1200u, 280u, 100u, 90u},
};

// ---- Static Reed-Solomon -----------------------------------------------------------------------

struct RsRow {
    // Percentage of the band given up to redundancy: at 35, a band of 1000000 leaves 650000 for
    // video.
    uint32_t redn;
    uint32_t data;
    uint32_t chk;
    // Upper limit for the slice length in bytes; the channel's MTU can lower it further.
    uint32_t cut;
};
using RsTable = RsRow[16];

// Upper bounds (inclusive) of the 16 band rows; each lower bound is the row before's.
constexpr uint32_t kRsBandHigh[16] = {128000u,  256000u,  384000u,  512000u,  768000u,  1024000u,
                                      1152000u, 1472000u, 1792000u, 2048000u, 3072000u, 4096000u,
                                      5120000u, 6144000u, 7168000u, 8192000u};

// Serves every level other than 2, 3 and 7. Redundancy is 25 percent in the first eight rows, up
// to 1472000 bit/s, and 20 percent above that.
constexpr RsTable m_H264HpRsRedn10Tab = {
    {25, 7, 2, 400},   {25, 9, 2, 400},   {25, 9, 2, 400},    {25, 9, 2, 500},    {25, 9, 2, 500},   {25, 9, 2, 500},
    {25, 18, 4, 500},  {25, 18, 4, 500},  {20, 20, 4, 1000},  {20, 20, 4, 1000},  {20, 20, 4, 1000}, {20, 20, 4, 1000},
    {20, 20, 4, 1000}, {20, 20, 4, 1000}, {20, 20, 4, 1000},  {20, 20, 4, 1000},
};
// Serves level 2, including level 3 or 7 lowered to 2 by a small band. Each row takes 35 percent;
// the group sizes grow with the band.
constexpr RsTable m_H264HpRsRedn30Tab = {
    {35, 9, 4, 400},   {35, 9, 4, 500},   {35, 13, 6, 500},   {35, 13, 6, 500},   {35, 13, 6, 500},  {35, 13, 6, 500},
    {35, 13, 6, 500},  {35, 13, 6, 500},  {35, 13, 6, 500},   {35, 13, 6, 500},   {35, 13, 6, 1000}, {35, 13, 6, 1000},
    {35, 13, 6, 1000}, {35, 13, 6, 1000}, {35, 18, 8, 1000},  {35, 18, 8, 1000},
};
// Serves level 3 at 50 percent, and level 7 once a band below 60000 has lowered it to 3.
constexpr RsTable m_H264RsHihLstRateTab = {
    {50, 9, 8, 400},    {50, 9, 8, 500},    {50, 12, 10, 500},  {50, 12, 10, 500},  {50, 12, 10, 500},
    {50, 12, 10, 500},  {50, 12, 10, 500},  {50, 12, 10, 500},  {50, 12, 10, 500},  {50, 12, 10, 500},
    {50, 12, 10, 1000}, {50, 12, 10, 1000}, {50, 12, 10, 1000}, {50, 12, 10, 1000}, {50, 12, 10, 1000},
    {50, 12, 10, 1000},
};
// Serves level 7 at 75 percent, with twice as many check as data packets. It has no STG variant,
// so the stg argument makes no difference at this level.
constexpr RsTable m_H264RsSuperLstRateTab = {
    {75, 6, 12, 400},  {75, 6, 12, 500},  {75, 6, 12, 500},  {75, 6, 12, 500},  {75, 6, 12, 500},  {75, 6, 12, 500},
    {75, 6, 12, 500},  {75, 6, 12, 500},  {75, 6, 12, 500},  {75, 6, 12, 500},  {75, 6, 12, 1000}, {75, 6, 12, 1000},
    {75, 6, 12, 1000}, {75, 6, 12, 1000}, {75, 6, 12, 1000}, {75, 6, 12, 1000},
};

// The STG variants: the base tables with every cut length 1000.
struct StgTable {
    // Wraps the array in a struct because a C++ function cannot return a plain array, and Stg has
    // to return a whole table.
    RsTable rows;
};
// Copies redundancy, data and check numbers from the base row, so a change to a base table reaches
// its variant at compile time. Only the cut length is replaced.
constexpr StgTable Stg(const RsTable &base)
{
    StgTable t{};
    for (uint32_t i = 0; i < 16u; ++i) {
        t.rows[i] = {base[i].redn, base[i].data, base[i].chk, 1000u};
    }
    return t;
}
constexpr StgTable m_H264HpRsRedn10Tab_Stg = Stg(m_H264HpRsRedn10Tab);
constexpr StgTable m_H264HpRsRedn30Tab_Stg = Stg(m_H264HpRsRedn30Tab);
constexpr StgTable m_H264RsHihLstRateTab_Stg = Stg(m_H264RsHihLstRateTab);

// ---- Dynamic Reed-Solomon and SEC6 -------------------------------------------------------------

// frame bound, byte bound, redundancy, data, check, cut 1200, strategy 0, factor 90, MultiFrm.
#define DR(fb, bb, r, d, c, m) {fb, bb, r, d, c, 1200u, 0u, 90u, m}

// Row order matters in all the dynamic tables, as the first match wins. Frame bounds rise from
// group to group, and within a group byte bounds fall to 0, so once the frame bound fits, some row
// of the group matches. The last bound of 1000000 means larger average frames match nothing. Keep
// the array size equal to the row count: missing rows would be zero-filled, and a frame bound of 0
// can never match.
constexpr JbxvSecDynRow kA2[22] = {
    DR(3000, 13000, 44, 16, 8, 1), DR(3000, 7000, 44, 12, 6, 1), DR(3000, 4500, 44, 7, 4, 1),
    DR(3000, 3000, 44, 10, 4, 2),  DR(3000, 200, 44, 8, 4, 2),   DR(3000, 0, 44, 6, 4, 2),
    DR(5000, 13000, 42, 16, 8, 1), DR(5000, 7000, 42, 12, 6, 1), DR(5000, 4500, 42, 7, 4, 1),
    DR(5000, 3000, 42, 10, 4, 2),  DR(5000, 200, 42, 8, 4, 2),   DR(5000, 0, 42, 6, 4, 2),
    DR(7000, 13000, 40, 16, 8, 1), DR(7000, 8000, 40, 12, 6, 1), DR(7000, 5000, 40, 9, 4, 1),
    DR(7000, 1000, 40, 7, 4, 1),   DR(7000, 0, 40, 5, 4, 1),     DR(1000000, 13000, 40, 16, 8, 1),
    DR(1000000, 8000, 40, 12, 6, 1), DR(1000000, 5000, 40, 10, 6, 1), DR(1000000, 1000, 40, 8, 6, 1),
    DR(1000000, 0, 40, 6, 6, 1),
};
constexpr JbxvSecDynRow kA3[22] = {
    DR(4000, 13000, 58, 16, 12, 1), DR(4000, 7000, 58, 12, 10, 1), DR(4000, 4500, 58, 7, 6, 1),
    DR(4000, 3000, 58, 10, 8, 2),   DR(4000, 500, 58, 8, 6, 2),    DR(4000, 0, 58, 6, 6, 2),
    DR(6000, 13000, 56, 16, 12, 1), DR(6000, 7000, 56, 12, 10, 1), DR(6000, 4500, 56, 7, 6, 1),
    DR(6000, 3000, 56, 10, 8, 2),   DR(6000, 500, 56, 8, 6, 2),    DR(6000, 0, 56, 6, 6, 2),
    DR(8000, 13000, 54, 16, 12, 1), DR(8000, 9600, 54, 12, 10, 1), DR(8000, 5000, 54, 10, 8, 1),
    DR(8000, 1000, 54, 8, 8, 1),    DR(8000, 0, 54, 6, 8, 1),      DR(1000000, 13000, 52, 16, 12, 1),
    DR(1000000, 9600, 52, 12, 10, 1), DR(1000000, 5000, 52, 10, 8, 1), DR(1000000, 1000, 52, 8, 8, 1),
    DR(1000000, 0, 52, 6, 8, 1),
};
// Has 23 rows, as its 7000 group carries an extra 300-byte step. It serves levels 0, 1, 4, 5 and 6
// on the Reed-Solomon path.
constexpr JbxvSecDynRow kA4[23] = {
    DR(2000, 10000, 30, 16, 4, 1), DR(2000, 7000, 30, 10, 2, 1), DR(2000, 4500, 30, 7, 2, 1),
    DR(2000, 3000, 30, 10, 2, 2),  DR(2000, 200, 30, 8, 2, 2),   DR(2000, 0, 30, 6, 2, 2),
    DR(4000, 10000, 28, 16, 4, 1), DR(4000, 7000, 28, 10, 2, 1), DR(4000, 4500, 28, 7, 2, 1),
    DR(4000, 3000, 28, 10, 2, 2),  DR(4000, 200, 28, 8, 2, 2),   DR(4000, 0, 28, 6, 2, 2),
    DR(7000, 11000, 26, 16, 4, 1), DR(7000, 8000, 26, 11, 2, 1), DR(7000, 5000, 26, 9, 2, 1),
    DR(7000, 1000, 26, 7, 2, 1),   DR(7000, 300, 26, 5, 2, 1),   DR(7000, 0, 26, 3, 2, 1),
    DR(1000000, 11000, 26, 16, 4, 1), DR(1000000, 8000, 26, 12, 4, 1), DR(1000000, 5000, 26, 10, 4, 1),
    DR(1000000, 1000, 26, 8, 4, 1),   DR(1000000, 0, 26, 6, 4, 1),
};
// Each row uses 10 data and 2 check packets; frame size changes only the redundancy percentage and
// the number of frames grouped together.
constexpr JbxvSecDynRow kS2[29] = {
    DR(2000, 10000, 30, 10, 2, 1),    DR(2000, 7000, 30, 10, 2, 1),    DR(2000, 4500, 30, 10, 2, 1),
    DR(2000, 3000, 30, 10, 2, 2),     DR(2000, 200, 30, 10, 2, 2),     DR(2000, 0, 30, 10, 2, 2),
    DR(4000, 10000, 28, 10, 2, 1),    DR(4000, 7000, 28, 10, 2, 1),    DR(4000, 4500, 28, 10, 2, 1),
    DR(4000, 3000, 28, 10, 2, 2),     DR(4000, 200, 28, 10, 2, 2),     DR(4000, 0, 28, 10, 2, 2),
    DR(7000, 11000, 26, 10, 2, 1),    DR(7000, 8000, 26, 10, 2, 1),    DR(7000, 5000, 26, 10, 2, 1),
    DR(7000, 1000, 26, 10, 2, 2),     DR(7000, 300, 26, 10, 2, 2),     DR(7000, 0, 26, 10, 2, 2),
    DR(13000, 14000, 26, 10, 2, 1),   DR(13000, 9000, 26, 10, 2, 1),   DR(13000, 5000, 26, 10, 2, 1),
    DR(13000, 1000, 26, 10, 2, 2),    DR(13000, 300, 26, 10, 2, 2),    DR(13000, 0, 26, 10, 2, 2),
    DR(1000000, 14000, 26, 10, 2, 1), DR(1000000, 8000, 26, 10, 2, 1), DR(1000000, 5000, 26, 10, 2, 1),
    DR(1000000, 1000, 26, 10, 2, 2),  DR(1000000, 0, 26, 10, 2, 2),
};
constexpr JbxvSecDynRow kS3[22] = {
    DR(3000, 13000, 44, 12, 4, 1),    DR(3000, 7000, 44, 12, 4, 1),    DR(3000, 4500, 44, 12, 4, 1),
    DR(3000, 3000, 44, 10, 4, 1),     DR(3000, 200, 44, 10, 4, 2),     DR(3000, 0, 44, 10, 4, 2),
    DR(5000, 13000, 42, 12, 4, 1),    DR(5000, 7000, 42, 12, 4, 1),    DR(5000, 4500, 42, 12, 4, 1),
    DR(5000, 3000, 42, 10, 4, 1),     DR(5000, 200, 42, 10, 4, 2),     DR(5000, 0, 42, 10, 4, 2),
    DR(7000, 13000, 40, 12, 4, 1),    DR(7000, 8000, 40, 12, 4, 1),    DR(7000, 5000, 40, 12, 4, 1),
    DR(7000, 1000, 40, 10, 4, 2),     DR(7000, 0, 40, 10, 4, 2),       DR(1000000, 13000, 40, 12, 4, 1),
    DR(1000000, 8000, 40, 12, 4, 1),  DR(1000000, 5000, 40, 12, 4, 1), DR(1000000, 1000, 40, 10, 4, 2),
    DR(1000000, 0, 40, 10, 4, 2),
};
constexpr JbxvSecDynRow kS4[22] = {
    DR(4000, 13000, 58, 14, 6, 1),    DR(4000, 7000, 58, 14, 6, 1),    DR(4000, 4500, 58, 12, 6, 1),
    DR(4000, 3000, 58, 12, 6, 1),     DR(4000, 500, 58, 12, 6, 2),     DR(4000, 0, 58, 12, 6, 2),
    DR(6000, 13000, 56, 14, 6, 1),    DR(6000, 7000, 56, 12, 6, 1),    DR(6000, 4500, 56, 12, 6, 1),
    DR(6000, 3000, 56, 12, 6, 1),     DR(6000, 500, 56, 12, 6, 2),     DR(6000, 0, 56, 12, 6, 2),
    DR(9000, 13000, 54, 12, 6, 1),    DR(9000, 9600, 54, 12, 6, 1),    DR(9000, 5000, 54, 12, 6, 1),
    DR(9000, 1000, 54, 12, 6, 2),     DR(9000, 0, 54, 12, 6, 2),       DR(1000000, 13000, 52, 14, 6, 1),
    DR(1000000, 9600, 52, 14, 6, 1),  DR(1000000, 5000, 52, 12, 6, 1), DR(1000000, 1000, 52, 12, 6, 2),
    DR(1000000, 0, 52, 12, 6, 2),
};
constexpr JbxvSecDynRow kS5[22] = {
    DR(4000, 10000, 66, 16, 8, 1),    DR(4000, 7000, 66, 16, 8, 1),    DR(4000, 4500, 66, 14, 8, 1),
    DR(4000, 3000, 66, 14, 8, 1),     DR(4000, 500, 66, 14, 8, 2),     DR(4000, 0, 66, 14, 8, 2),
    DR(6000, 10000, 64, 16, 8, 1),    DR(6000, 7000, 64, 16, 8, 1),    DR(6000, 4500, 64, 14, 8, 1),
    DR(6000, 3000, 64, 14, 8, 1),     DR(6000, 500, 64, 14, 8, 2),     DR(6000, 0, 64, 14, 8, 2),
    DR(9000, 13000, 60, 16, 8, 1),    DR(9000, 9600, 60, 16, 8, 1),    DR(9000, 5000, 60, 14, 8, 1),
    DR(9000, 1000, 60, 14, 8, 2),     DR(9000, 0, 60, 14, 8, 2),       DR(1000000, 13000, 60, 16, 8, 1),
    DR(1000000, 9600, 60, 16, 8, 1),  DR(1000000, 5000, 60, 16, 8, 1), DR(1000000, 1000, 60, 14, 8, 2),
    DR(1000000, 0, 60, 14, 8, 2),
};
// For SEC6 levels above 5. At level 7 the data and check numbers in these rows are replaced by 16
// and 14 in JBXVSecSetSecChnMngInfo, while redundancy, cut length and MultiFrm still come from the
// row.
constexpr JbxvSecDynRow kS6[22] = {
    DR(4000, 10000, 72, 16, 10, 1),   DR(4000, 7000, 72, 16, 10, 1),   DR(4000, 4500, 72, 14, 10, 1),
    DR(4000, 3000, 74, 14, 10, 1),    DR(4000, 500, 74, 14, 10, 2),    DR(4000, 0, 74, 14, 10, 2),
    DR(6000, 10000, 68, 16, 10, 1),   DR(6000, 7000, 68, 16, 10, 1),   DR(6000, 4500, 68, 14, 10, 1),
    DR(6000, 3000, 70, 14, 10, 1),    DR(6000, 500, 70, 14, 10, 2),    DR(6000, 0, 70, 14, 10, 2),
    DR(9000, 13000, 66, 16, 10, 1),   DR(9000, 9600, 66, 16, 10, 1),   DR(9000, 5000, 66, 14, 10, 1),
    DR(9000, 1000, 68, 14, 10, 1),    DR(9000, 0, 68, 14, 10, 2),      DR(1000000, 13000, 64, 16, 10, 1),
    DR(1000000, 9600, 64, 16, 10, 1), DR(1000000, 5000, 64, 14, 10, 1), DR(1000000, 1000, 66, 14, 10, 1),
    DR(1000000, 0, 66, 14, 10, 2),
};
#undef DR

// Takes the table by array reference so that N is deduced, which keeps the reported row count in
// step with the table's declared size.
template <size_t N>
void Pick(const JbxvSecDynRow (&t)[N], const JbxvSecDynRow **rows, uint32_t *num)
{
    *rows = t;
    *num = static_cast<uint32_t>(N);
}

// A zero or negative configured value falls back to 1200, so callers can rely on a result of at
// least 1 and divide by it.
uint32_t MaxNal()
{
    const int32_t v = GetMaxNaluLenFromXml();
    return v > 0 ? static_cast<uint32_t>(v) : 1200u;
}

uint32_t Percent(uint32_t share, uint32_t value)
{
    // The product is formed in 64 bits because a percentage of a large rate can exceed 32 bits: 65
    // times 70000000 is 4550000000. The result rounds down.
    return static_cast<uint32_t>(static_cast<uint64_t>(share) * value / 100u);
}

// The valid packet length, on a Baseline multi-slice channel at most 1400.
uint32_t ValidMtuBp(const StmProcSendChn *c)
{
    const uint32_t v = JBXV_GetValidMTU(c);
    return JBXV_IsH264BPMultiSliceModle(c) != 0u ? std::min(v, kBpMultiSliceLen) : v;
}

// Estimates packets per frame as the bits of one frame divided by the bits of one packet, plus
// one. At 1000000 bit/s, 25 frames and 560 bytes, 1000000 / 112000 is 8, giving 9. A frame that
// fills its packets exactly still counts one more.
uint32_t PacketsPerFrame(uint32_t chn, uint32_t bitRate, uint32_t frameRate, uint32_t pktLen)
{
    if (frameRate == 0u || pktLen == 0u) {
        SECPAR_LOG("error! udwFrmRate: %u udwPktLen: %u!\n", frameRate, pktLen);
        (void)chn;
        // Fixed answer that avoids a division by zero. A frame rate of 0 does arrive here, because
        // PktLen replaces it with 1 only in its own copy, so such a channel uses table row 3.
        return 3u;
    }
    return static_cast<uint32_t>(bitRate / (static_cast<uint64_t>(frameRate) * pktLen * 8u) + 1u);
}

// Both limits must be met and both are inclusive: 1280x800 is exactly 1024000 pixels and
// qualifies, 1280x720 with 921600 does not, whatever its bit rate.
bool HdPicture(const StmProcEncConfig &cfg)
{
    return cfg.udwEncBitRate >= kHdBitRate &&
           static_cast<uint64_t>(cfg.udwImgWidth) * cfg.udwImgHeight >= kHdPixels;
}

// Returns -1 without taking the lock when the channel has no encoder; callers treat any nonzero
// result as failure. The lock object lives until return, so it covers the whole control call.
int32_t EncControl(StmProcSendChn *c, uint32_t cmd, EcEncParams *p)
{
    void *h = c->SecCtrlEncMng.pSecEncHandle;
    if (h == nullptr) {
        return -1;
    }
    StmProcSecLock lock;
    return VidEcEncControl(h, cmd, p);
}

// Must run before the caller sets its own fields, since it clears the whole structure first.
// Fields the caller leaves alone therefore go out as zero rather than as stack contents.
void BaseParams(const StmProcSendChn *c, EcEncParams *p)
{
    std::memset(p, 0, sizeof *p);
    p->udwChanNo = c->stChnPublic.udwChnID;
    p->udwOpenFlag = c->SecCtrlEncMng.SecOpenFlag;
    p->pfnPrint = JbxvStmProcPackerPrint;
    p->TraceLevel = kTraceLevel;
    p->udwIsSvc = c->stEncConfig.bIsSvc;
}

// Keeps the order Lpf, Mpf, Spf, Npf for indexes 0 to 3, the same order Set6DynamicEncPar uses for
// its groups.
void FillRsGroups(const JbxvSecRsSelect &s, EcEncParams *p)
{
    p->astRsRef[0] = {s.LpfDataNum, s.LpfChkNum, s.LpfCutLen};
    p->astRsRef[1] = {s.MpfDataNum, s.MpfChkNum, s.MpfCutLen};
    p->astRsRef[2] = {s.SpfDataNum, s.SpfChkNum, s.SpfCutLen};
    p->astRsRef[3] = {s.NpfDataNum, s.NpfChkNum, s.NpfCutLen};
}

// Derives a packet length from one ninth of a frame's bits. The h263 flag changes only the log
// text, not the result. For 1000000 bit/s at 25 frames: 1000000 / 225 is 4444 bits, 555 bytes,
// rounded to 560.
uint32_t PktLen(uint32_t bitRate, uint32_t frameRate, bool h263)
{
    const uint32_t maxNal = MaxNal();
    if (bitRate > kMaxBitRate) {
        SECPAR_LOG("input err BitRate(%u)\r\n", bitRate);
        // Above the rate limit the plain NAL limit is returned, without the rounding applied at
        // the end.
        return maxNal;
    }
    if (frameRate == 0u) {
        if (h263) {
            SECPAR_LOG("SetFrameRate(%u) is error\r\n", frameRate);
        } else {
            SECPAR_LOG("input err SetFrameRate(%u)\r\n", frameRate);
        }
        // Changes the local copy only, to keep the division below valid; the caller's frame rate
        // stays 0.
        frameRate = 1u;
    }
    const uint32_t c = bitRate / (frameRate * 9u);
    uint32_t d = c / 8u;
    if (d > maxNal) {
        d = maxNal;
    } else if (c < 2816u) {
        // 2816 bits are 352 bytes, so this is a lower bound: 300000 bit/s at 30 frames gives 1111
        // bits, or 138 bytes, and is raised to 352, which becomes 360 after rounding.
        d = 352u;
    } else {
        SP_TRACE(2u, "Abnormal len %d\n", static_cast<int>(d));
    }
    // Moves to the next multiple of 8, adding a full 8 when the length is already a multiple. The
    // result can thus pass the NAL limit, for example 1200 becomes 1208, which is why the callers
    // compare it with JBXV_GetValidMTU.
    const uint32_t len = (d & ~7u) + 8u;
    if (h263) {
        SP_TRACE(JBXV_TRACE_DEBUG, "udwBitRate %u, udwBitPerFr %u, udwPktLen %u.\r\n", bitRate, c, len);
    } else {
        SP_TRACE(JBXV_TRACE_DEBUG, "udwBitRate %u, ucSetFrameRate %u, udwBitPerFr %u, udwPktLen %u.\r\n", bitRate,
                 frameRate, c, len);
    }
    return len;
}

}  // namespace

// ---- Limits ------------------------------------------------------------------------------------

uint32_t JBXV_IsH264BPMultiSliceModle(const StmProcSendChn *c)
{
    // All conditions must hold together: H.264 with profile 66, slice mode 1 or 2, a stream type
    // other than 2, and no SVC. For such channels udwMaxSliceSize is used in place of the length
    // taken from the tables or packet estimate in the TND and STND setters.
    const StmProcEncConfig &cfg = c->stEncConfig;
    return (cfg.udwEncProto == STMPROC_PROTO_H264 && cfg.stEncCap.udwH264EncProfile == 66u &&
            (cfg.udwMultiSliceMode == 1u || cfg.udwMultiSliceMode == 2u) && cfg.udwStmType != 2u && cfg.bIsSvc != 1u)
               ? 1u
               : 0u;
}

// Takes the smaller of the channel's own limit and the global one, but raises a smaller global
// limit to 200. With an own limit of 1200, a global 1000 gives 1000 and a global 0 gives 200. The
// floor is not applied when the own limit is the one chosen.
uint32_t JBXV_GetValidMTU(const StmProcSendChn *c)
{
    const uint32_t l = JBXV_IsH264BPMultiSliceModle(c) != 0u ? kBpMultiSliceLen : MaxNal();
    const uint32_t s = g_stmProcSendChnMgnt.udwMaxNaluLen;
    return l <= s ? l : std::max(s, kMtuFloor);
}

// ---- TND ---------------------------------------------------------------------------------------

uint32_t JBXVSecH264GetPktLen(uint32_t bitRate, uint32_t frameRate)
{
    return PktLen(bitRate, frameRate, false);
}

uint32_t JBXVSecH263GetPktLen(uint32_t bitRate, uint32_t frameRate)
{
    return PktLen(bitRate, frameRate, true);
}

uint32_t JBXVSecH264GetTNDPar(uint32_t n, JbxvSecTndRow *row)
{
    *row = kH264Tnd[std::min(n, 25u)];
    // Row 25 already stands for 25 packets and more, so 25 passes quietly and larger counts reuse
    // the row with a warning. The lookup itself cannot fail.
    if (n >= 26u) {
        SP_TRACE(JBXV_TRACE_WARN, "warning! pkt too many: %u, use: udwTndMatNo1: %u, udwTndMatNo2: %u, avaRate: %u!\n",
                 n, row->mat1, row->mat2, row->share);
    }
    SP_TRACE(JBXV_TRACE_DEBUG, "PktNum %u, set TndMat1 %u, TndMat2 %u, AvaRage %u.\r\n", n, row->mat1, row->mat2,
             row->share);
    return 0u;
}

uint32_t JBXVSecH263GetTNDPar(uint32_t n, JbxvSecTndRow *row)
{
    *row = kH263Tnd[std::min(n, 25u)];
    if (n >= 26u) {
        SECPAR_LOG("PktNum(%u) not find set TndMatNo1(%u) TndMatNo2(%u) TndAvaRage(%u)\r\n", n, row->mat1, row->mat2,
                   row->share);
    }
    SECPAR_LOG("PktNum(%u) set TndMat1(%u) TndMat2(%u) AvaRage(%u)\r\n", n, row->mat1, row->mat2, row->share);
    return 0u;
}

// Works from packet length to packet count to table row. At 1000000 bit/s and 25 frames the length
// is 560, the count 9, and the row's share of 50 gives an EncRealBitRate of 500000, provided the
// NAL limit is at least 555.
uint32_t JBXVSecH264SetTndPar(StmProcSendChn *c)
{
    const uint32_t chn = c->stChnPublic.udwChnID;
    if (chn >= kSendChnNum) {
        SECPAR_LOG("error udwChnId: %d!\r\n", static_cast<int>(chn));
        return 1u;
    }
    const StmProcEncConfig &cfg = c->stEncConfig;
    uint32_t p = JBXVSecH264GetPktLen(cfg.udwEncBitRate, cfg.udwEncFrmRate);
    if (HdPicture(cfg)) {
        p = MaxNal();
    }
    // The count uses the length before the MTU limit is applied; only the slice size stored next
    // is limited. The H.263 setter does this the other way round.
    const uint32_t n = PacketsPerFrame(chn, cfg.udwEncBitRate, cfg.udwEncFrmRate, p);
    // On a Baseline multi-slice channel the configured slice size is taken as it is, without
    // comparing it with the MTU.
    c->EncRealMaxSliceSize =
        JBXV_IsH264BPMultiSliceModle(c) != 0u ? cfg.udwMaxSliceSize : std::min(JBXV_GetValidMTU(c), p);
    SP_TRACE(JBXV_TRACE_DEBUG, "RealMaxSliceSize[%u], udwPktLen[%u]", c->EncRealMaxSliceSize, p);
    JbxvSecTndRow row{};
    (void)JBXVSecH264GetTNDPar(n, &row);
    c->EncRealBitRate = Percent(row.share, cfg.udwEncBitRate);
    EcEncParams par;
    BaseParams(c, &par);
    par.eVidPtl = VIDEC_PTL_H264;
    par.eEcMode = VIDEC_MODE_TND;
    // Only mat1 goes to the encoder; mat2 appears in the traces alone.
    par.eTndMatIdx = row.mat1;
    par.udwVidBand = cfg.udwEncBitRate;
    const int32_t rc = EncControl(c, kCmdTnd, &par);
    if (rc != 0) {
        SECPAR_LOG("EcEncControl error! sdwRet: %d!", static_cast<int>(rc));
        return 1u;
    }
    SP_TRACE(JBXV_TRACE_INFO, "Set Ok! udwChnId %u, udwExperBT %u, udwTndMatNo1 %u, udwTndMatNo2 %u, udwFrmRate %u.",
             chn, cfg.udwEncBitRate, row.mat1, row.mat2, cfg.udwEncFrmRate);
    return 0u;
}

uint32_t JBXVSecH263SetTndPar(StmProcSendChn *c)
{
    const uint32_t chn = c->stChnPublic.udwChnID;
    if (chn >= kSendChnNum) {
        SECPAR_LOG("error udwChnId: %d!\r\n", static_cast<int>(chn));
        return 1u;
    }
    const StmProcEncConfig &cfg = c->stEncConfig;
    uint32_t p = JBXVSecH263GetPktLen(cfg.udwEncBitRate, cfg.udwEncFrmRate);
    if (HdPicture(cfg)) {
        p = kH263HdPktLen;
    }
    // Limiting the length before counting means a small MTU raises the packet count and can move
    // the choice to another row. The stored H263MaxPktLen is the same limited value.
    p = std::min(p, JBXV_GetValidMTU(c));
    c->stRawStmInfo.H263MaxPktLen = p;
    const uint32_t n = PacketsPerFrame(chn, cfg.udwEncBitRate, cfg.udwEncFrmRate, p);
    JbxvSecTndRow row{};
    (void)JBXVSecH263GetTNDPar(n, &row);
    c->EncRealBitRate = Percent(row.share, cfg.udwEncBitRate);
    EcEncParams par;
    BaseParams(c, &par);
    par.eVidPtl = VIDEC_PTL_H263;
    par.eEcMode = VIDEC_MODE_TND;
    par.eTndMatIdx = row.mat1;
    par.udwVidBand = cfg.udwEncBitRate;
    const int32_t rc = EncControl(c, kCmdTnd, &par);
    if (rc != 0) {
        SECPAR_LOG("EcEncControl error! sdwRet: %d!\r", static_cast<int>(rc));
        return 1u;
    }
    SP_TRACE(JBXV_TRACE_INFO,
             "udwChnId %u, udwEncRealBitRate %u, TndMatNo1 %u, TndMatNo2 %u, udwFrmRate %u, udwEncBitRate %u, "
             "udwAvaRage %u, udwExperBT %u.\n",
             chn, c->EncRealBitRate, row.mat1, row.mat2, cfg.udwEncFrmRate, cfg.udwEncBitRate, row.share,
             cfg.udwEncBitRate);
    return 0u;
}

// ---- STND --------------------------------------------------------------------------------------

const JbxvSecStndRow *JBXVSecStndTable()
{
    return kStnd;
}

// Lower bounds are inclusive and upper bounds exclusive. The first match wins, which matters where
// ranges overlap: 700000 fits both the 448000 and the 650000 row and gets the former. A return
// equal to the row count means no row fits, as for 16000000 and above.
uint32_t JBXVSecGetStndRow(uint32_t bitRate)
{
    for (uint32_t i = 0; i < kStndRows; ++i) {
        if (bitRate >= kStnd[i].low && bitRate < kStnd[i].high) {
            return i;
        }
    }
    return kStndRows;
}

uint32_t JBXVSecH264SetSTndPar(StmProcSendChn *c)
{
    const StmProcEncConfig &cfg = c->stEncConfig;
    const uint32_t i = JBXVSecGetStndRow(cfg.udwEncBitRate);
    if (i >= kStndRows) {
        SECPAR_LOG("error! get matrix udwBT = %d udwi=%d\r\n", static_cast<int>(cfg.udwEncBitRate),
                   static_cast<int>(i));
        return 1u;
    }
    const JbxvSecStndRow &row = kStnd[i];
    const bool bp = JBXV_IsH264BPMultiSliceModle(c) != 0u;
    // The MTU limits both cases: a Baseline multi-slice channel offers its configured slice size,
    // any other channel the row's slice length, and the smaller value wins.
    const uint32_t slice = std::min(ValidMtuBp(c), bp ? cfg.udwMaxSliceSize : row.sliceLen);
    c->EncRealMaxSliceSize = slice;
    // Rounds up to whole frames. With a factor of 90 and 25 frames per second, (2250 + 999) / 1000
    // gives 3; a frame rate of 0 gives 0.
    c->SecCtrlEncMng.MultiFrm = (cfg.udwEncFrmRate * row.factor + 999u) / 1000u;
    SP_TRACE(JBXV_TRACE_DEBUG, "udwEncRealMaxSliceSize[%u], udwSliceLen[%u]", c->EncRealMaxSliceSize, slice);
    SP_TRACE(JBXV_TRACE_DEBUG,
             "ecEncParams udwi=%d,eStndMatIdx=%u,udwSliceLen = %d,udwMultiFrm = %d,udwMatSaturation=%d,"
             "udwVidBand=%d,udwOpenFlag = %d\r\n",
             static_cast<int>(i), row.mat, static_cast<int>(slice), static_cast<int>(c->SecCtrlEncMng.MultiFrm),
             static_cast<int>(row.saturation), static_cast<int>(cfg.udwEncBitRate),
             static_cast<int>(c->SecCtrlEncMng.SecOpenFlag));
    EcEncParams par;
    BaseParams(c, &par);
    par.eVidPtl = VIDEC_PTL_H264;
    par.eEcMode = VIDEC_MODE_STND;
    par.udwVidBand = cfg.udwEncBitRate;
    par.uwSliceLen = static_cast<uint16_t>(slice);
    par.uwMultiFrm = static_cast<uint16_t>(c->SecCtrlEncMng.MultiFrm);
    par.ucStndMatIdx = static_cast<uint8_t>(row.mat);
    par.ucStndMatSat = static_cast<uint8_t>(row.saturation);
    const int32_t rc = EncControl(c, kCmdStnd, &par);
    if (rc != 0) {
        SECPAR_LOG("error! EcEncControl(ECENC_SET_STND_MAT|ECENC_SET_SLICE_LEN) sdwRet(%d)!\n", static_cast<int>(rc));
        return 1u;
    }
    // Set only after the encoder has accepted the parameters, unlike in the TND setters, so a
    // failure leaves the old rate. Dividing first keeps the product within 32 bits but drops the
    // part below 1000: 1024500 at 400 per mille gives 1024 * 600, or 614400.
    c->EncRealBitRate = (cfg.udwEncBitRate / 1000u) * (1000u - row.rednPermille);
    return 0u;
}

// ---- Static Reed-Solomon -----------------------------------------------------------------------

uint32_t JBXVSecH264GetRsEncPar(JbxvSecRsSelect *sel, uint32_t frameRate, uint32_t stg)
{
    const uint32_t band = sel->udwBand;
    // The two checks must stay in this order so that a level can drop twice: level 7 at 20000
    // bit/s becomes 3 here and 2 in the next check. The lowered level is written back to sel, not
    // to the channel.
    if (sel->udwLevel == 7u && band <= 59999u) {
        SP_TRACE(JBXV_TRACE_WARN, "JBXVSecH264GetRsEncPar: udwBitRate %d less then 80K!!!\n", static_cast<int>(band));
        sel->udwLevel = 3u;
    }
    if (sel->udwLevel == 3u && band <= 29999u) {
        SP_TRACE(JBXV_TRACE_WARN, "JBXVSecH264GetRsEncPar: udwBitRate %d less then 40K!!!\n", static_cast<int>(band));
        sel->udwLevel = 2u;
    }
    const RsRow *table;
    switch (sel->udwLevel) {
    case 2u:
        table = stg == 1u ? m_H264HpRsRedn30Tab_Stg.rows : m_H264HpRsRedn30Tab;
        break;
    case 3u:
        table = stg == 1u ? m_H264RsHihLstRateTab_Stg.rows : m_H264RsHihLstRateTab;
        break;
    case 7u:
        table = m_H264RsSuperLstRateTab;
        break;
    default:
        table = stg == 1u ? m_H264HpRsRedn10Tab_Stg.rows : m_H264HpRsRedn10Tab;
        break;
    }
    // The last row is the fallback for a band above 8192000, and also for 0, which no range
    // contains since the lower bounds are exclusive.
    uint32_t i = 15u;
    for (uint32_t k = 0; k < 16u; ++k) {
        const uint32_t low = k == 0u ? 0u : kRsBandHigh[k - 1u];
        if (band > low && band <= kRsBandHigh[k]) {
            i = k;
            break;
        }
    }
    const RsRow &row = table[i];
    sel->RednRate = row.redn;
    sel->AdjBitRate = Percent(100u - row.redn, band);
    SP_TRACE(JBXV_TRACE_DEBUG, "udwBand:%u, udwAdjBitRate:%u, udwRednRate:%u\n", band, sel->AdjBitRate, row.redn);
    // Each table takes at least 20 percent, so this can be true only for a band of 0, where both
    // sides are 0. RednRate and AdjBitRate have been written by then.
    if (sel->AdjBitRate >= band) {
        SECPAR_LOG("error! AdjBitrate %d is out of range\n", static_cast<int>(sel->AdjBitRate));
        return 1u;
    }
    // At least 3 frames: 25 per second gives 2 + 1, which is 3, and 60 per second gives 5 + 1,
    // which is 6.
    sel->MultiFrm = std::max(3u, frameRate * 90u / 1000u + 1u);
    sel->LpfDataNum = sel->LpfChkNum = sel->LpfCutLen = 0u;
    sel->MpfDataNum = sel->MpfChkNum = sel->MpfCutLen = 0u;
    sel->SpfDataNum = sel->SpfChkNum = sel->SpfCutLen = 0u;
    sel->NpfDataNum = row.data;
    sel->NpfChkNum = row.chk;
    sel->NpfCutLen = row.cut;
    // Strategy 0 makes the setter send just the Npf numbers, which is why the other three groups
    // are cleared above.
    sel->RefStrategy = 0u;
    SP_TRACE(JBXV_TRACE_DEBUG,
             "MultiFrm(%d), LpfDataNum(%d), LpfChkNum(%d), LpfCutLen(%d), MpfDataNum(%d), MpfChkNum(%d), "
             "MpfCutLen(%d), SpfDataNum(%d), SpfChkNum(%d), SpfCutLen(%d), NpfDataNum(%d), NpfChkNum(%d), "
             "NpfCutLen(%d), RefStrategy(%d)\n",
             static_cast<int>(sel->MultiFrm), 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<int>(row.data),
             static_cast<int>(row.chk), static_cast<int>(row.cut), 0);
    return 0u;
}

// Selects with the configured bit rate but the real frame rate, in a local JbxvSecRsSelect, so a
// level lowered for a small band does not change the channel's LostLevel.
uint32_t JBXVSecH264SetRsEncPar(StmProcSendChn *c)
{
    const uint32_t chn = c->stChnPublic.udwChnID;
    if (chn >= kSendChnNum) {
        SECPAR_LOG("error! udwChnNo: %d!\n", static_cast<int>(chn));
        return 1u;
    }
    const StmProcEncConfig &cfg = c->stEncConfig;
    JbxvSecRsSelect sel{};
    sel.udwBand = cfg.udwEncBitRate;
    sel.udwLevel = c->SecCtrlEncMng.LostLevel;
    const uint32_t rc = JBXVSecH264GetRsEncPar(&sel, c->EncRealFrmRate, cfg.bIsSTG);
    if (rc != 0u) {
        SECPAR_LOG("get rs param err! chn(%d) Ret(%d) BR(%u) LostRate(%u)\n", static_cast<int>(chn),
                   static_cast<int>(rc), cfg.udwEncBitRate, cfg.udwLostRate);
        return 1u;
    }
    c->EncRealMaxSliceSize = std::min(ValidMtuBp(c), sel.NpfCutLen);
    if (c->SecCtrlEncMng.pSecEncHandle == nullptr) {
        SECPAR_LOG("error! ecEncHandle =NULL udwChnNo=%d!\n", static_cast<int>(chn));
        return 1u;
    }
    // The video rate is reduced only while protection is open; otherwise EncRealBitRate keeps its
    // earlier value although the slice size has already changed.
    if (c->SecCtrlEncMng.SecOpenFlag == 1u) {
        c->EncRealBitRate = sel.AdjBitRate;
    }
    SP_TRACE(JBXV_TRACE_DEBUG, "udwEncRealMaxSliceSize[%u], udwNpfCutLen[%u]", c->EncRealMaxSliceSize,
             sel.NpfCutLen);
    EcEncParams par;
    BaseParams(c, &par);
    par.eVidPtl = cfg.udwEncProto;
    par.eEcMode = VIDEC_MODE_RS;
    // The encoder receives the rate left after redundancy here, whereas the TND and STND setters
    // pass the full configured rate.
    par.udwVidBand = sel.AdjBitRate;
    par.uwMultiFrm = static_cast<uint16_t>(sel.MultiFrm);
    uint32_t cmd = kCmdRsRef;
    if (sel.RefStrategy == 0u) {
        cmd = kCmdRs;
        par.uwSliceCutFlag = 1u;
        par.uwSliceLen = static_cast<uint16_t>(c->EncRealMaxSliceSize);
        par.uwRSDataNum = static_cast<uint16_t>(sel.NpfDataNum);
        par.uwRSChkNum = static_cast<uint16_t>(sel.NpfChkNum);
        SP_TRACE(JBXV_TRACE_DEBUG, "udwSliceLen[%u]", c->EncRealMaxSliceSize);
    } else {
        FillRsGroups(sel, &par);
    }
    SP_TRACE(JBXV_TRACE_DEBUG, "udwTndCmdMask(0x%x), udwRefStrategy(%u)!\n", cmd, sel.RefStrategy);
    const int32_t ret = EncControl(c, cmd, &par);
    if (ret != 0) {
        SECPAR_LOG("set sec3.0 para err, sdwRet(0x%x)!\n", static_cast<uint32_t>(ret));
        return 1u;
    }
    SP_TRACE(JBXV_TRACE_DEBUG, "udwOpenFlag[%d]!\n", static_cast<int>(c->SecCtrlEncMng.SecOpenFlag));
    return 0u;
}

// ---- Dynamic Reed-Solomon and SEC6 -------------------------------------------------------------

JbxvSecDynTab JBXVSecGet3DynamicEncPar(uint32_t band, uint32_t *level, const JbxvSecDynRow **rows, uint32_t *num)
{
    // Same two-step lowering as in the static path, written through the level pointer so the
    // caller goes on with the lowered value. Levels 3 and 7 then share one table.
    if (*level == 7u && band <= 59999u) {
        *level = 3u;
    }
    if (band <= 29999u && *level == 3u) {
        *level = 2u;
    }
    switch (*level) {
    case 2u:
        Pick(kA2, rows, num);
        return JbxvSecDynTab::kA2;
    case 3u:
    case 7u:
        Pick(kA3, rows, num);
        return JbxvSecDynTab::kA3;
    case 4u:
    case 5u:
    case 6u:
        Pick(kA4, rows, num);
        return JbxvSecDynTab::kA4;
    case 0u:
    case 1u:
        Pick(kA4, rows, num);
        return JbxvSecDynTab::kA4;
    default:
        *rows = nullptr;
        *num = 0u;
        // Reached for levels above 7. The zero row count makes the caller's search find nothing
        // and report the failure.
        return JbxvSecDynTab::kNone;
    }
}

JbxvSecDynTab JBXVSecGet6DynamicEncPar(uint32_t band, uint32_t *level, const JbxvSecDynRow **rows, uint32_t *num)
{
    if (*level == 7u && band <= 59999u) {
        *level = 3u;
    }
    // Also lifts levels 0 and 1 to 2, which selects the same table but changes the level reported
    // back. Levels 4 to 6 are left alone however small the band is.
    if (band <= 29999u && *level <= 3u) {
        *level = 2u;
    }
    if (*level == 3u) {
        Pick(kS3, rows, num);
        return JbxvSecDynTab::kS3;
    }
    if (*level == 4u) {
        Pick(kS4, rows, num);
        return JbxvSecDynTab::kS4;
    }
    if (*level == 5u) {
        Pick(kS5, rows, num);
        return JbxvSecDynTab::kS5;
    }
    if (*level > 5u) {
        Pick(kS6, rows, num);
        return JbxvSecDynTab::kS6;
    }
    Pick(kS2, rows, num);
    return JbxvSecDynTab::kS2;
}

// Copies the chosen row into sel, with later sources overriding earlier ones: first the row, then
// the global pair if both are nonzero, then 16 and 14 for SEC6 at level 7. The level is the
// lowered one, so a level 7 channel at 50000 bit/s arrives as 3 and misses that last override.
void JBXVSecSetSecChnMngInfo(const JbxvSecDynRow *row, uint32_t level, uint32_t secCap, uint32_t singleFrm,
                             JbxvSecRsSelect *sel)
{
    sel->MultiFrm = singleFrm == 1u ? 1u : row->multiFrm;
    uint32_t data = row->dataNum;
    uint32_t chk = row->chkNum;
    if (g_sec36DataNum != 0u && g_sec36CheckNum != 0u) {
        data = g_sec36DataNum;
        chk = g_sec36CheckNum;
    }
    if (secCap == kCapSec6 && level == 7u) {
        data = 16u;
        chk = 14u;
    }
    sel->LpfDataNum = sel->LpfChkNum = sel->LpfCutLen = 0u;
    sel->MpfDataNum = sel->MpfChkNum = sel->MpfCutLen = 0u;
    sel->SpfDataNum = sel->SpfChkNum = sel->SpfCutLen = 0u;
    sel->NpfDataNum = data;
    sel->NpfChkNum = chk;
    sel->NpfCutLen = row->cutLen;
    sel->RefStrategy = row->refStrategy;
}

// Picks a table by capability and level, then a row by average and current frame size. On the
// Reed-Solomon path at level 2, an average of 4000 and a current frame of 5000 skip the 3000 group
// and match bounds 5000 and 4500: 42 percent, 7 data and 4 check packets.
uint32_t JBXVSecGetDynamicEncPar(const JbxvSecDynInput *in, JbxvSecRsSelect *sel)
{
    const JbxvSecDynRow *rows = nullptr;
    uint32_t num = 0u;
    uint32_t level = sel->udwLevel;
    if (in->udwSecCap == kCapRs) {
        (void)JBXVSecGet3DynamicEncPar(sel->udwBand, &level, &rows, &num);
    } else if (in->udwSecCap == kCapSec6) {
        (void)JBXVSecGet6DynamicEncPar(sel->udwBand, &level, &rows, &num);
    }
    sel->udwLevel = level;
    const JbxvSecDynRow *row = nullptr;
    for (uint32_t i = 0; i < num; ++i) {
        if (in->udwBytesPerFrm < rows[i].frmBound && in->udwCurBytes >= rows[i].byteBound) {
            row = &rows[i];
            break;
        }
    }
    if (row == nullptr) {
        SECPAR_LOG("BR %d out of range\n", static_cast<int>(sel->udwBand));
        return 1u;
    }
    int64_t r = g_sec36RntRate != 0u ? g_sec36RntRate : row->rednRate;
    // A step that would bring the percentage to 0 or below is ignored as a whole, not clamped: 30
    // with a step of -29 becomes 1, but with -30 it stays 30. This keeps the redundancy positive.
    if (r + in->sdwRednStep > 0) {
        r += in->sdwRednStep;
    }
    // Signed 64-bit arithmetic, because a large step or global rate can push r past 100 and make
    // the result negative; AdjBitRate then becomes 0. With r at 47, a band of 1000000 leaves
    // 530000.
    const int64_t adj = (100 - r) * static_cast<int64_t>(sel->udwBand) / 100;
    sel->RednRate = static_cast<uint32_t>(r);
    sel->AdjBitRate = adj < 0 ? 0u : static_cast<uint32_t>(adj);
    SP_TRACE(JBXV_TRACE_DEBUG, "secEncChnNum[%u] g_sec36RntRate[%u] RednRate[%u] AdjBitRate[%u]", sel->secEncChnNum,
             g_sec36RntRate, sel->RednRate, sel->AdjBitRate);
    // As r is at least 1 here, this refuses a band of 0, after RednRate and AdjBitRate have been
    // stored in sel.
    if (adj >= static_cast<int64_t>(sel->udwBand)) {
        SECPAR_LOG("error! AdjBitrate %u is out of range\n", sel->AdjBitRate);
        return 1u;
    }
    JBXVSecSetSecChnMngInfo(row, level, in->udwSecCap, in->udwSingleFrm, sel);
    return 0u;
}

// Chooses a cut length by bit rate and then enlarges it for big frames, so that one frame is not
// split into far more than 300 pieces. A rate of 0 or above 8192000 starts from the NAL limit.
uint32_t JBXVSecSec6FuACutLen(uint32_t bitRate, uint32_t curBytes)
{
    struct Band {
        uint32_t upTo;
        uint32_t cut;
    };
    static constexpr Band kBands[] = {{128000u, 200u}, {256000u, 200u},  {384000u, 300u},  {512000u, 400u},
                                      {768000u, 500u}, {1024000u, 600u}, {1152000u, 800u}, {8192000u, 1200u}};
    const uint32_t maxNal = MaxNal();
    uint32_t cut = maxNal;
    if (bitRate != 0u) {
        for (const Band &b : kBands) {
            if (bitRate <= b.upTo) {
                cut = b.cut;
                break;
            }
        }
    }
    // At 200000 bit/s the band gives 200, and a frame of 90000 bytes would need 450 pieces, so the
    // cut grows to 90000 / 300, which is 300. A cut already at the NAL limit is left as it is,
    // since it could not grow.
    if (cut != 0u && curBytes / cut > 300u && cut < maxNal) {
        cut = std::min(curBytes / 300u, maxNal);
    }
    SP_TRACE(8u, "No[%u] curBytes[%u] fuACutLen[%u] fuACount[%u]", bitRate, curBytes, cut,
             cut != 0u ? curBytes / cut : 0u);
    if (cut == 0u) {
        SECPAR_LOG("fuACutLen[%d]", static_cast<int>(cut));
        cut = maxNal;
    }
    return cut;
}

namespace {

// Differs from the static setter in adding ECENC_APPLY to the mask and in leaving the channel's
// fields alone, as JBXVSecSetDynamicEncPar has already stored them.
uint32_t Set3DynamicEncPar(StmProcSendChn *c, const JbxvSecRsSelect &sel)
{
    const uint32_t chn = c->stChnPublic.udwChnID;
    if (c->SecCtrlEncMng.pSecEncHandle == nullptr) {
        SECPAR_LOG("error! ecEncHandle =NULL udwChnNo=%d!\n", static_cast<int>(chn));
        return 1u;
    }
    EcEncParams par;
    BaseParams(c, &par);
    par.eVidPtl = c->stEncConfig.udwEncProto;
    par.eEcMode = VIDEC_MODE_RS;
    par.udwVidBand = sel.AdjBitRate;
    par.uwMultiFrm = static_cast<uint16_t>(sel.MultiFrm);
    uint32_t cmd = kCmdRsRef | ECENC_APPLY;
    if (sel.RefStrategy == 0u) {
        cmd = kCmdRs | ECENC_APPLY;
        par.uwSliceCutFlag = 1u;
        // A Baseline multi-slice channel sends its configured slice size, even though
        // EncRealMaxSliceSize may hold a different value.
        par.uwSliceLen = static_cast<uint16_t>(JBXV_IsH264BPMultiSliceModle(c) != 0u
                                                   ? c->stEncConfig.udwMaxSliceSize
                                                   : c->EncRealMaxSliceSize);
        par.uwRSDataNum = static_cast<uint16_t>(sel.NpfDataNum);
        par.uwRSChkNum = static_cast<uint16_t>(sel.NpfChkNum);
    } else {
        FillRsGroups(sel, &par);
    }
    int32_t ret;
    {
        // The inner block ends the lock right after the control call, before any error is logged.
        StmProcSecLock lock;
        ret = VidEcEncControl(c->SecCtrlEncMng.pSecEncHandle, cmd, &par);
    }
    if (ret != 0) {
        SECPAR_LOG("set sec3.0 para err, sdwRet(0x%x)!\n", static_cast<uint32_t>(ret));
        return 1u;
    }
    return 0u;
}

uint32_t Set6DynamicEncPar(StmProcSendChn *c, const JbxvSecRsSelect &sel)
{
    const uint32_t chn = c->stChnPublic.udwChnID;
    sec6::JbxvSec6EncAdapt *enc = JBXVStmProcGetOneSec6Chn(chn);
    if (enc == nullptr || !enc->initialised()) {
        SECPAR_LOG("error! sec6EncHandle =NULL udwChnNo=%d!\n", static_cast<int>(chn));
        return 1u;
    }
    // Taken before the current parameters are read and held until return, so the read, the changes
    // and the write back form one step for other holders of this lock.
    StmProcSecLock lock;
    // Starts from the adapter's current parameters, so fields not assigned below go back with the
    // values that were read.
    sec6::TagSec6EncControlParam p{};
    (void)enc->GetSec6Param(&p);
    p.isOpenFlag = c->SecCtrlEncMng.SecOpenFlag;
    p.multiFrm = sel.MultiFrm;
    const uint32_t groups[4][3] = {{sel.LpfDataNum, sel.LpfChkNum, sel.LpfCutLen},
                                   {sel.MpfDataNum, sel.MpfChkNum, sel.MpfCutLen},
                                   {sel.SpfDataNum, sel.SpfChkNum, sel.SpfCutLen},
                                   {sel.NpfDataNum, sel.NpfChkNum, sel.NpfCutLen}};
    for (uint32_t k = 0; k < 4u; ++k) {
        p.dataNum[k] = groups[k][0];
        p.chkNum[k] = groups[k][1];
        p.cutLen[k] = groups[k][2];
    }
    if (sel.RefStrategy == 0u) {
        // Entry 5 repeats the Npf data and check numbers but takes the channel's slice size as its
        // cut, while entry 3 keeps the cut length from the table row.
        p.dataNum[5] = sel.NpfDataNum;
        p.chkNum[5] = sel.NpfChkNum;
        p.cutLen[5] = c->EncRealMaxSliceSize;
    }
    const uint32_t ret = enc->SetSec6Param(&p);
    if (ret != 0u) {
        SECPAR_LOG("set sec6.0 para err, sdwRet(0x%x)!\n", ret);
        return 1u;
    }
    return 0u;
}

}  // namespace

// Chooses parameters for one frame and, unless apply is 0, hands them to the encoder. The
// selection uses the configured bit rate as its band, so reductions do not build up from call to
// call; only the average frame size depends on the earlier result.
uint32_t JBXVSecSetDynamicEncPar(StmProcSendChn *c, uint32_t curBytes, uint32_t apply, uint32_t singleFrm)
{
    const uint32_t chn = c->stChnPublic.udwChnID;
    if (chn >= kSendChnNum) {
        SECPAR_LOG("error! udwChnNo: %d!\n", static_cast<int>(chn));
        return 1u;
    }
    StmProcSecCtrlEncMng &m = c->SecCtrlEncMng;
    const StmProcEncConfig &cfg = c->stEncConfig;
    // Must be computed before EncRealBitRate is overwritten below. 530000 bit/s at 25 frames gives
    // 21200 bits, or 2650 bytes. With no frame rate, a whole second counts as one frame.
    m.AveBytes = (c->EncRealFrmRate != 0u ? c->EncRealBitRate / c->EncRealFrmRate : c->EncRealBitRate) / 8u;
    // DynRednRate is reinterpreted as signed, so the stored step can lower the redundancy as well
    // as raise it.
    JbxvSecDynInput in{m.AveBytes, curBytes, static_cast<int32_t>(m.DynRednRate), cfg.udwSecCap, singleFrm};
    JbxvSecRsSelect sel{};
    sel.udwBand = cfg.udwEncBitRate;
    sel.udwLevel = m.LostLevel;
    const uint32_t rc = JBXVSecGetDynamicEncPar(&in, &sel);
    if (rc != 0u) {
        SECPAR_LOG("error! Can not get rs par udwChnNo: %d, sdwRet:%d, udwEncBitRate(%u), LostLevel(%u)!\n",
                   static_cast<int>(chn), static_cast<int>(rc), cfg.udwEncBitRate, m.LostLevel);
        return 1u;
    }
    const uint32_t s = JBXV_GetValidMTU(c);
    // An MTU below the row's cut length wins outright; the SEC6 cut calculation is consulted only
    // when the MTU is at least that long.
    if (s < sel.NpfCutLen) {
        c->EncRealMaxSliceSize = s;
    } else {
        c->EncRealMaxSliceSize = sel.NpfCutLen;
        if (cfg.udwSecCap == kCapSec6) {
            c->EncRealMaxSliceSize = JBXVSecSec6FuACutLen(cfg.udwEncBitRate, curBytes);
        }
    }
    if (m.SecOpenFlag == 1u) {
        c->EncRealBitRate = sel.AdjBitRate;
    }
    m.NewRednRate = sel.RednRate;
    // A call without apply still updates AveBytes, the slice size, NewRednRate and, while
    // protection is open, EncRealBitRate. The encoder, DynRsDataNum and MultiFrm keep their
    // earlier state.
    if (apply == 0u) {
        return 0u;
    }
    m.DynRsDataNum = sel.NpfDataNum;
    m.MultiFrm = sel.MultiFrm;
    if (cfg.udwSecCap == kCapRs) {
        return Set3DynamicEncPar(c, sel);
    }
    if (cfg.udwSecCap == kCapSec6) {
        return Set6DynamicEncPar(c, sel);
    }
    SECPAR_LOG("set sec para err, sdwRet(0x%x)!\n", 1u);
    return 1u;
}
