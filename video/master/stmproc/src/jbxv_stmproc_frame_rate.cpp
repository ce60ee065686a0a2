// The encoder frame-rate choice: low bit rates on large pictures get fewer frames per second.
// Ten fixed tables by protocol, H.264 profile and stream type, a rule of thresholds for H.263,
// and the normalisation that caps the table's rate by the configured and the input rate.
#include "jbxv_stmproc_internal.h"
#include "video_service_internal.h"

// Both modes count as on only at exactly 1; any other value selects the default tables.
// g_JbxvStmFrAdaptMode acts on the main stream in H.264 High and H.265, g_bAuxStmFrTabMode on the
// other streams in H.264 High and Baseline. H.264 Baseline main and H.265 auxiliary have one table
// each.
uint32_t g_JbxvStmFrAdaptMode = 0u;
uint32_t g_bAuxStmFrTabMode = 0u;

namespace {

// Lookup takes the first row that fits, so the order of rows is part of the data: groups by
// falling picture size, and within a group by rising bit-rate limit. Each group ends with a limit
// of 8000000, which keeps a picture below that bit rate from slipping into the group of a smaller
// size.
struct FrmRateRow {
    uint32_t udwMinPicMBs;
    uint32_t udwMaxBitRate; // exclusive
    uint32_t udwFrmRate;
    uint32_t udwLevel; // not used by the choice
};

// A table without its array size; rows points to one of the constant arrays below, so it stays
// valid for the whole run.
struct FrmRateTable {
    const FrmRateRow *rows;
    uint32_t count;
};

// For this terminal type JBXVStmProcAdjustFrameRate returns the initial rate untouched, without a
// table and without the input-rate cap.
constexpr uint32_t kTerminalKeepsRate = 200u;

// Set by VSPC's message and by the debug shell.
uint32_t AdaptMode()
{
    // An atomic read, as the value can change while a rate is being chosen. Callers read it once
    // and keep the table number, so the table used and the one traced agree.
    return __atomic_load_n(&g_JbxvStmFrAdaptMode, __ATOMIC_RELAXED);
}
uint32_t AuxTabMode()
{
    return __atomic_load_n(&g_bAuxStmFrTabMode, __ATOMIC_RELAXED);
}
// Input rates above 60 are treated as 60 in JBXVStmPorcCalcAdjustFrmRate.
constexpr uint32_t kViCap = 60u;
constexpr uint32_t kBaselineCap = 25u;

// Example: 1920x1080 is 8100 macroblocks and falls in the 4000 group; at 400000 the second row
// fits and gives 15 frames.
constexpr FrmRateRow kH264HpMain0[] = {
    {4000, 215000, 5, 1},  {4000, 423000, 15, 2},  {4000, 912000, 30, 3},   {4000, 8000000, 60, 4},
    {3000, 150000, 5, 1},  {3000, 302000, 15, 2},  {3000, 666000, 30, 3},   {3000, 8000000, 60, 4},
    {1800, 128000, 5, 1},  {1800, 302000, 15, 3},  {1800, 666000, 30, 4},   {1800, 8000000, 60, 5},
    {1100, 120000, 5, 1},  {1100, 180000, 10, 2},  {1100, 210000, 15, 3},   {1100, 8000000, 30, 4},
    {0, 64000, 5, 1},      {0, 64000, 10, 2},      {0, 64000, 15, 3},       {0, 8000000, 30, 4},
};
// Differs from kH264HpMain0 only in the 4000 group, where lower limits allow higher rates sooner:
// 8100 macroblocks at 400000 give 30 frames here, not 15.
constexpr FrmRateRow kH264HpMain1[] = {
    {4000, 160000, 5, 1},  {4000, 315000, 15, 2},  {4000, 679000, 30, 3},   {4000, 8000000, 60, 4},
    {3000, 150000, 5, 1},  {3000, 302000, 15, 2},  {3000, 666000, 30, 3},   {3000, 8000000, 60, 4},
    {1800, 128000, 5, 1},  {1800, 302000, 15, 3},  {1800, 666000, 30, 4},   {1800, 8000000, 60, 5},
    {1100, 120000, 5, 1},  {1100, 180000, 10, 2},  {1100, 210000, 15, 3},   {1100, 8000000, 30, 4},
    {0, 64000, 5, 1},      {0, 64000, 10, 2},      {0, 64000, 15, 3},       {0, 8000000, 30, 4},
};
// The auxiliary tables have an extra step between 5 and 60 frames for the three larger sizes,
// hence 23 rows instead of 20.
constexpr FrmRateRow kH264HpAux0[] = {
    {4000, 300000, 5, 1},  {4000, 457000, 10, 2},  {4000, 663000, 15, 3},   {4000, 1061000, 30, 4},
    {4000, 8000000, 60, 5},
    {3000, 153000, 5, 1},  {3000, 232000, 10, 2},  {3000, 428000, 15, 3},   {3000, 692000, 30, 4},
    {3000, 8000000, 60, 5},
    {1800, 153000, 5, 1},  {1800, 232000, 10, 2},  {1800, 428000, 15, 3},   {1800, 692000, 30, 4},
    {1800, 8000000, 60, 5},
    {1100, 78000, 5, 1},   {1100, 114000, 10, 1},  {1100, 232000, 20, 3},   {1100, 8000000, 30, 4},
    {0, 65000, 5, 1},      {0, 65000, 10, 2},      {0, 91000, 15, 3},       {0, 8000000, 30, 4},
};
// Raises the first three limits of the 3000 and 1800 groups. A 1280x720 picture, 3600 macroblocks,
// at 300000 gets 5 frames here but 15 from kH264HpAux0.
constexpr FrmRateRow kH264HpAux1[] = {
    {4000, 300000, 5, 1},  {4000, 457000, 10, 2},  {4000, 663000, 15, 3},   {4000, 1061000, 30, 4},
    {4000, 8000000, 60, 5},
    {3000, 340000, 5, 1},  {3000, 400000, 10, 2},  {3000, 480000, 15, 3},   {3000, 692000, 30, 4},
    {3000, 8000000, 60, 5},
    {1800, 340000, 5, 1},  {1800, 400000, 10, 2},  {1800, 480000, 15, 3},   {1800, 692000, 30, 4},
    {1800, 8000000, 60, 5},
    {1100, 78000, 5, 1},   {1100, 114000, 10, 1},  {1100, 232000, 20, 3},   {1100, 8000000, 30, 4},
    {0, 65000, 5, 1},      {0, 65000, 10, 2},      {0, 91000, 15, 3},       {0, 8000000, 30, 4},
};
// Asks for more bits than the High tables at the larger sizes: 3600 macroblocks at 500000 give 15
// frames here and 30 in kH264HpMain0.
constexpr FrmRateRow kH264BpMain[] = {
    {4000, 215000, 5, 1},  {4000, 960000, 15, 2},  {4000, 1300000, 30, 3},  {4000, 8000000, 60, 4},
    {3000, 215000, 5, 1},  {3000, 590000, 15, 2},  {3000, 768000, 30, 3},   {3000, 8000000, 60, 4},
    {1800, 150000, 5, 1},  {1800, 423000, 15, 2},  {1800, 730000, 30, 3},   {1800, 8000000, 60, 4},
    {1100, 120000, 5, 1},  {1100, 180000, 10, 2},  {1100, 215000, 15, 3},   {1100, 8000000, 30, 4},
    {0, 50000, 5, 1},      {0, 50000, 10, 2},      {0, 50000, 15, 3},       {0, 8000000, 30, 4},
};
// Same shape as kH264HpAux0 with mostly higher limits; 3600 macroblocks at 350000 give 15 frames.
constexpr FrmRateRow kH264BpAux0[] = {
    {4000, 428000, 5, 1},  {4000, 653000, 10, 2},  {4000, 989000, 15, 3},   {4000, 1326000, 30, 4},
    {4000, 8000000, 60, 5},
    {3000, 219000, 5, 1},  {3000, 331000, 10, 2},  {3000, 653000, 15, 3},   {3000, 989000, 30, 4},
    {3000, 8000000, 60, 5},
    {1800, 219000, 5, 1},  {1800, 331000, 10, 2},  {1800, 653000, 15, 3},   {1800, 989000, 30, 4},
    {1800, 8000000, 60, 5},
    {1100, 112000, 5, 1},  {1100, 163000, 10, 1},  {1100, 331000, 20, 3},   {1100, 8000000, 30, 4},
    {0, 65000, 5, 1},      {0, 65000, 10, 2},      {0, 130000, 15, 3},      {0, 8000000, 30, 4},
};
// Only the first two limits of the 3000 and 1800 groups differ from kH264BpAux0, so 3600
// macroblocks at 350000 drop from 15 frames to 10.
constexpr FrmRateRow kH264BpAux1[] = {
    {4000, 428000, 5, 1},  {4000, 653000, 10, 2},  {4000, 989000, 15, 3},   {4000, 1326000, 30, 4},
    {4000, 8000000, 60, 5},
    {3000, 340000, 5, 1},  {3000, 400000, 10, 2},  {3000, 653000, 15, 3},   {3000, 989000, 30, 4},
    {3000, 8000000, 60, 5},
    {1800, 340000, 5, 1},  {1800, 400000, 10, 2},  {1800, 653000, 15, 3},   {1800, 989000, 30, 4},
    {1800, 8000000, 60, 5},
    {1100, 112000, 5, 1},  {1100, 163000, 10, 1},  {1100, 331000, 20, 3},   {1100, 8000000, 30, 4},
    {0, 65000, 5, 1},      {0, 65000, 10, 2},      {0, 130000, 15, 3},      {0, 8000000, 30, 4},
};
// The H.265 tables begin with a group from 10000 macroblocks, which the H.264 tables lack.
// 3840x2160 is 32400 macroblocks; at 800000 it gets 10 frames here.
constexpr FrmRateRow kH265Main0[] = {
    {10000, 301000, 1, 1}, {10000, 427000, 2, 2},  {10000, 677000, 5, 3},   {10000, 928000, 10, 4},
    {10000, 1406000, 15, 5}, {10000, 1826000, 20, 6}, {10000, 2700000, 30, 7}, {10000, 8000000, 60, 8},
    {4000, 128000, 5, 1},  {4000, 310000, 15, 2},  {4000, 679000, 30, 3},   {4000, 8000000, 60, 4},
    {3000, 96000, 5, 1},   {3000, 180000, 15, 2},  {3000, 400000, 30, 3},   {3000, 8000000, 60, 4},
    {1800, 76000, 5, 1},   {1800, 150000, 15, 2},  {1800, 400000, 30, 3},   {1800, 8000000, 60, 4},
    {1100, 76000, 5, 1},   {1100, 110000, 10, 2},  {1100, 134000, 15, 3},   {1100, 8000000, 30, 4},
    {0, 64000, 5, 1},      {0, 64000, 10, 2},      {0, 64000, 15, 3},       {0, 8000000, 30, 4},
};
// Changes the two largest groups. 32400 macroblocks at 800000 get 20 frames instead of 10, though
// never more than 30 in that group, and 8100 macroblocks at 200000 get 30 instead of 15.
constexpr FrmRateRow kH265Main1[] = {
    {10000, 301000, 1, 1}, {10000, 427000, 5, 2},  {10000, 677000, 15, 3},  {10000, 928000, 20, 4},
    {10000, 8000000, 30, 7},
    {4000, 128000, 5, 1},  {4000, 310000, 30, 2},  {4000, 679000, 60, 3},   {4000, 8000000, 60, 4},
    {3000, 96000, 5, 1},   {3000, 180000, 15, 2},  {3000, 400000, 30, 3},   {3000, 8000000, 60, 4},
    {1800, 76000, 5, 1},   {1800, 150000, 15, 2},  {1800, 400000, 30, 3},   {1800, 8000000, 60, 4},
    {1100, 76000, 5, 1},   {1100, 110000, 10, 2},  {1100, 134000, 15, 3},   {1100, 8000000, 30, 4},
    {0, 64000, 5, 1},      {0, 64000, 10, 2},      {0, 64000, 15, 3},       {0, 8000000, 30, 4},
};
// Used for each H.265 stream that is not the main one, whatever the auxiliary mode. 8100
// macroblocks at 400000 give 15 frames.
constexpr FrmRateRow kH265Aux[] = {
    {10000, 301000, 1, 1}, {10000, 427000, 2, 2},  {10000, 677000, 5, 3},   {10000, 928000, 10, 4},
    {10000, 1430000, 15, 5}, {10000, 1806000, 20, 6}, {10000, 8000000, 30, 7},
    {4000, 235200, 5, 1},  {4000, 358400, 10, 2},  {4000, 520000, 15, 3},   {4000, 832000, 30, 4},
    {4000, 8000000, 60, 5},
    {3000, 120400, 5, 1},  {3000, 182000, 10, 2},  {3000, 336000, 15, 3},   {3000, 543200, 30, 4},
    {3000, 8000000, 60, 5},
    {1800, 120400, 5, 1},  {1800, 182000, 10, 2},  {1800, 336000, 15, 3},   {1800, 543200, 30, 4},
    {1800, 8000000, 60, 5},
    {1100, 61600, 5, 1},   {1100, 89600, 10, 2},   {1100, 182000, 20, 3},   {1100, 8000000, 30, 4},
    {0, 64000, 5, 1},      {0, 64000, 10, 2},      {0, 89600, 15, 3},       {0, 8000000, 30, 4},
};

// Takes the row count from the array's type, so pointer and count cannot disagree when rows are
// added.
template <size_t N>
constexpr FrmRateTable Table(const FrmRateRow (&rows)[N])
{
    return {rows, static_cast<uint32_t>(N)};
}

// Stops the build when a row is lost or added by accident. A deliberate change of a table has to
// change its number here as well.
static_assert(sizeof(kH264HpMain0) / sizeof(FrmRateRow) == 20 && sizeof(kH264HpMain1) / sizeof(FrmRateRow) == 20 &&
                  sizeof(kH264HpAux0) / sizeof(FrmRateRow) == 23 && sizeof(kH264HpAux1) / sizeof(FrmRateRow) == 23 &&
                  sizeof(kH264BpMain) / sizeof(FrmRateRow) == 20 && sizeof(kH264BpAux0) / sizeof(FrmRateRow) == 23 &&
                  sizeof(kH264BpAux1) / sizeof(FrmRateRow) == 23 && sizeof(kH265Main0) / sizeof(FrmRateRow) == 28 &&
                  sizeof(kH265Main1) / sizeof(FrmRateRow) == 25 && sizeof(kH265Aux) / sizeof(FrmRateRow) == 30,
              "row counts of the ten tables");

const StmProcEncConfig &Cfg(const StmProcSendChn *c)
{
    return c->stEncConfig;
}

// Width times height is formed in 64 bits so that it cannot overflow, then divided by the 256
// pixels of a 16x16 macroblock and rounded down. 352x288 gives 396; a zero size gives 0 and lands
// in the lowest group.
uint32_t PicMBs(const StmProcSendChn *c)
{
    return static_cast<uint32_t>((static_cast<uint64_t>(Cfg(c).udwImgWidth) * Cfg(c).udwImgHeight) / 256u);
}

// The table's rate for that picture and bit rate; found false when no row matches.
bool Lookup(const FrmRateTable &t, uint32_t picMBs, uint32_t bitRate, uint32_t *rate, uint32_t *row)
{
    // The size limit is inclusive, the bit-rate limit exclusive. When nothing fits, as at 8000000
    // and above, rate and row are left alone, so the caller's preset, the initial rate, stands.
    for (uint32_t i = 0; i < t.count; ++i) {
        if (picMBs >= t.rows[i].udwMinPicMBs && bitRate < t.rows[i].udwMaxBitRate) {
            *rate = t.rows[i].udwFrmRate;
            *row = i;
            return true;
        }
    }
    return false;
}

// Only the value 1 counts as running; the bit-rate choice for both H.264 and H.265 depends on it.
bool SecRunning(const StmProcSendChn *c)
{
    return c->SecCtrlEncMng.SecOpenFlag == 1u;
}

// With FEC running the table is entered with the channel's EncRealBitRate in place of the
// configured one. The air auxiliary stream keeps the configured rate even then; the H.265 path
// makes no such exception.
uint32_t H264BitRate(const StmProcSendChn *c)
{
    return (Cfg(c).udwStmType == STMPROC_STM_TYPE_AIR_AUX || !SecRunning(c)) ? Cfg(c).udwEncBitRate
                                                                            : c->EncRealBitRate;
}

void TraceResult(const StmProcSendChn *c, uint32_t rate)
{
    const StmProcEncConfig &k = Cfg(c);
    SP_TRACE(JBXV_TRACE_DEBUG,
             "chno %u, udwAdjFrmRate %u, udwEncProto %u, udwEncFrmRate %u, udwViFramRate %u, udwEncBitrate %u, "
             "udwEncFormat %u.\n",
             c->stChnPublic.udwChnID, rate, k.udwEncProto, c->EncFrmRateInit, k.udwViFramRate, k.udwEncBitRate,
             k.udwEncFormat);
}

// Reached only through JBXVStmProcAdjustFrameRate, which has ruled out a null channel, so there is
// no check here. The steps are table, normalisation, then the cap for some formats.
uint32_t AdjustH264BpFrmRate(const StmProcSendChn *c)
{
    const StmProcEncConfig &k = Cfg(c);
    const FrmRateTable t = k.udwStmType == STMPROC_STM_TYPE_MAIN
                               ? Table(kH264BpMain)
                               : (AuxTabMode() == 1u ? Table(kH264BpAux1) : Table(kH264BpAux0));
    const uint32_t bitRate = H264BitRate(c);
    if (k.udwStmType == STMPROC_STM_TYPE_AIR_AUX) {
        VM_LOG_INFO("BP: config birtate[%u] udwEncRealBitRate[%u] udwEncFrmRate[%u]", k.udwEncBitRate,
                    c->EncRealBitRate, c->EncFrmRateInit);
    }
    const uint32_t mbs = PicMBs(c);
    uint32_t rate = c->EncFrmRateInit;
    uint32_t row = 0u;
    if (Lookup(t, mbs, bitRate, &rate, &row)) {
        SP_TRACE(JBXV_TRACE_DEBUG, "ch %u, find udwAdjFrmRate %u in table. [udwPicMBs %u][udwBt %u].\n",
                 c->stChnPublic.udwChnID, rate, mbs, bitRate);
    }
    // Comes before the 25-frame cap, which can then only lower a rate already within the
    // configured and input limits.
    rate = JBXVStmPorcCalcAdjustFrmRate(rate, c->EncFrmRateInit, k.udwViFramRate);
    // Small formats of plain H.264 (not UC264) stay at 25 frames per second.
    if (k.udwEncProto == STMPROC_PROTO_H264 && rate > kBaselineCap) {
        switch (k.udwEncFormat) {
        case 0u:
        case 1u:
        case 4u:
        case 8u:
        case 20u:
            rate = kBaselineCap;
            break;
        default:
            break;
        }
    }
    TraceResult(c, rate);
    return rate;
}

}  // namespace

// Fits a table rate to the input: 15 becomes 12 for 25 or 50 input frames, 30 becomes half the
// input from 50 up, 60 becomes the input itself, other rates pass. Table rate 30 with 50 input
// frames gives 25. When no row matched, the initial rate arrives as tableRate and is fitted the
// same way.
uint32_t JBXVStmPorcCalcAdjustFrmRate(uint32_t tableRate, uint32_t cfgRate, uint32_t viRate)
{
    const uint32_t vi = viRate < kViCap ? viRate : kViCap;
    uint32_t rate = tableRate;
    if (tableRate == 15u) {
        rate = (viRate == 25u || viRate == 50u) ? 12u : 15u;
    } else if (tableRate == 30u) {
        rate = vi >= 50u ? vi / 2u : vi;
    } else if (tableRate == 60u) {
        rate = vi;
    }
    // The caps come last, so the result exceeds neither the configured rate nor the input rate cut
    // to 60. Table rate 60, configured 30 and input 60 give 30; an input rate of 0 gives 0.
    rate = rate < cfgRate ? rate : cfgRate;
    return rate < vi ? rate : vi;
}

// Table numbers 0 to 3 serve the trace and the choice between paired tables. Every stream type
// other than main, the air one included, uses the auxiliary tables. A null channel gives 0.
uint32_t JBXVStmProcAdjustH264HpFrmRate(const StmProcSendChn *sendChn)
{
    if (sendChn == nullptr) {
        VM_LOG_ERR("error! pstStmProcSendChn is null!\n");
        return 0u;
    }
    const StmProcEncConfig &k = Cfg(sendChn);
    FrmRateTable t;
    int tableNo;
    if (k.udwStmType == STMPROC_STM_TYPE_MAIN) {
        tableNo = AdaptMode() == 1u ? 1 : 0;
        t = tableNo == 1 ? Table(kH264HpMain1) : Table(kH264HpMain0);
    } else {
        tableNo = AuxTabMode() == 1u ? 3 : 2;
        t = tableNo == 3 ? Table(kH264HpAux1) : Table(kH264HpAux0);
    }
    const uint32_t bitRate = H264BitRate(sendChn);
    const uint32_t mbs = PicMBs(sendChn);
    // The preset for a failed lookup; without it the normalisation would work on an undefined
    // rate.
    uint32_t rate = sendChn->EncFrmRateInit;
    uint32_t row = 0u;
    if (Lookup(t, mbs, bitRate, &rate, &row)) {
        SP_TRACE(JBXV_TRACE_DEBUG, "ch %u, find udwAdjFrmRate %u in table[%d]. [udwPicMBs %u][udwBt %u].\n",
                 sendChn->stChnPublic.udwChnID, rate, tableNo, mbs, bitRate);
    }
    rate = JBXVStmPorcCalcAdjustFrmRate(rate, sendChn->EncFrmRateInit, k.udwViFramRate);
    TraceResult(sendChn, rate);
    return rate;
}

// Follows the High profile steps with its own tables, numbered 7 to 9. The auxiliary mode is not
// consulted.
uint32_t JBXVStmProcAdjustH265FrmRate(const StmProcSendChn *sendChn)
{
    if (sendChn == nullptr) {
        VM_LOG_ERR("error! pstStmProcSendChn is null!\n");
        return 0u;
    }
    const StmProcEncConfig &k = Cfg(sendChn);
    FrmRateTable t;
    int tableNo;
    if (k.udwStmType == STMPROC_STM_TYPE_MAIN) {
        tableNo = AdaptMode() == 1u ? 8 : 7;
        t = tableNo == 8 ? Table(kH265Main1) : Table(kH265Main0);
    } else {
        tableNo = 9;
        t = Table(kH265Aux);
    }
    const uint32_t bitRate = SecRunning(sendChn) ? sendChn->EncRealBitRate : k.udwEncBitRate;
    const uint32_t mbs = PicMBs(sendChn);
    uint32_t rate = sendChn->EncFrmRateInit;
    uint32_t row = 0u;
    if (Lookup(t, mbs, bitRate, &rate, &row)) {
        SP_TRACE(JBXV_TRACE_DEBUG, "H265 ch %u, find udwAdjFrmRate %u in table[%d]. [udwPicMBs %u][udwBt %u].",
                 sendChn->stChnPublic.udwChnID, rate, tableNo, mbs, bitRate);
    }
    rate = JBXVStmPorcCalcAdjustFrmRate(rate, sendChn->EncFrmRateInit, k.udwViFramRate);
    SP_TRACE(JBXV_TRACE_DEBUG,
             "H265 chno %u, udwAdjFrmRate %u, udwEncFrmRate %u, udwViFramRate %u, udwEncBitrate %u, udwEncFormat %u.",
             sendChn->stChnPublic.udwChnID, rate, sendChn->EncFrmRateInit, k.udwViFramRate, k.udwEncBitRate,
             k.udwEncFormat);
    return rate;
}

// Works on the configured bit rate even when FEC is running, and without
// JBXVStmPorcCalcAdjustFrmRate, so neither the 12-frame case nor the cap of 60 applies.
uint32_t JBXVStmProcAdjustH263FrmRate(const StmProcSendChn *sendChn)
{
    if (sendChn == nullptr) {
        VM_LOG_ERR("error! pstStmProcSendChn is null!\n");
        return 0u;
    }
    const StmProcEncConfig &k = Cfg(sendChn);
    const uint32_t bt = k.udwEncBitRate;
    uint32_t rate;
    // Formats from 20 up need more bits for the same rate: 100000 gives 10 frames below format 20
    // and 5 from there on. Above the last threshold the input rate is taken.
    if (k.udwEncFormat < 20u) {
        rate = bt < 64000u ? 5u : bt < 128000u ? 10u : bt < 192000u ? 15u : bt < 256000u ? 20u : k.udwViFramRate;
    } else {
        rate = bt < 192000u   ? 5u
               : bt < 256000u ? 10u
               : bt < 320000u ? 13u
               : bt < 512000u ? 15u
               : bt < 680000u ? 20u
                              : k.udwViFramRate;
    }
    // The initial rate and then the input rate cap the result, so the smallest of the three is
    // returned.
    rate = rate < sendChn->EncFrmRateInit ? rate : sendChn->EncFrmRateInit;
    rate = rate < k.udwViFramRate ? rate : k.udwViFramRate;
    VM_LOG_ERR("chno %u, udwAdjFrmRate %u, udwEncProto %u, udwEncFrmRate %u, udwViFramRate %u, udwEncBitrate %u, "
               "udwEncFormat %u.\n",
               sendChn->stChnPublic.udwChnID, rate, k.udwEncProto, sendChn->EncFrmRateInit, k.udwViFramRate,
               k.udwEncBitRate, k.udwEncFormat);
    return rate;
}

// Picks the rule by protocol, and for H.264 and UC264 by profile too. A null channel, RTV, an
// unknown protocol or a profile other than High and Baseline gives 0, so a caller must not take 0
// for a usable rate.
uint32_t JBXVStmProcAdjustFrameRate(const StmProcSendChn *sendChn)
{
    if (sendChn == nullptr) {
        VM_LOG_ERR("error! pstStmProcSendChn is null!\n");
        return 0u;
    }
    // Tested before the protocol, so on this terminal type even RTV gets the initial rate instead
    // of 0.
    if (VideoServiceVdmTerminalType() == kTerminalKeepsRate) {
        return sendChn->EncFrmRateInit;
    }
    const StmProcEncConfig &k = Cfg(sendChn);
    switch (k.udwEncProto) {
    case STMPROC_PROTO_H263:
        return JBXVStmProcAdjustH263FrmRate(sendChn);
    case STMPROC_PROTO_H265:
        return JBXVStmProcAdjustH265FrmRate(sendChn);
    case STMPROC_PROTO_RTV:
        SP_TRACE(JBXV_TRACE_DEBUG, "RTV , don't need to do anything! udwAdjFrmRate=%d\n", 0);
        return 0u;
    case STMPROC_PROTO_H264:
    case STMPROC_PROTO_UC264:
        if (k.stEncCap.udwH264EncProfile == STMPROC_H264_PROFILE_HIGH) {
            return JBXVStmProcAdjustH264HpFrmRate(sendChn);
        }
        if (k.stEncCap.udwH264EncProfile == STMPROC_H264_PROFILE_BASELINE) {
            return AdjustH264BpFrmRate(sendChn);
        }
        SP_TRACE(JBXV_TRACE_WARN, "Abnormal profile\n");
        return 0u;
    default:
        SP_TRACE(JBXV_TRACE_WARN, "Abnormal proto\n");
        return 0u;
    }
}
