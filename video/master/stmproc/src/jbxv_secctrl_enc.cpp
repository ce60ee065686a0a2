// The FEC encoders of the send channels: creation by capability (VidEc for 1 to 3, SEC6 for 5)
// with the open decision, deletion, the switch, a change of capability, and every packet of the
// packer through the channel's encoder. Every call into a VidEc object or a SEC6 encoder runs
// under the FEC lock; a packet that cannot be protected goes out unprotected or back to its pool.
#include "jbxv_secctrl_enc.h"

#include <cstdlib>
#include <cstring>

#include "jbxv_secctrl.h"
#include "jbxv_secctrl_par.h"
#include "jbxv_stmproc_internal.h"
#include "sec6_enc_adapt.h"
#include "sec6_objects.h"
#include "vyra_video_buffer.h"
#include "vyra_video_log.h"
#include "vyra_video_msg_record.h"
#include "vyra_video_stmproc.h"
#include "vyra_video_videc.h"

namespace {

// Capability of the SEC6 family. It decides which type pSecEncHandle points to, so the code below
// compares with it before casting.
constexpr uint32_t kCapSec6 = 5u;
constexpr uint32_t kCapMax = 5u;
constexpr uint32_t kMinLen = 13u;
constexpr uint32_t kMaxLen = 2032u; // the 16-byte trailer still fits a 2048-byte buffer
// A call counts as over time when it takes longer than this; exactly 10 ms doesn't count.
constexpr uint32_t kOverTimeMs = 10u;
constexpr uint32_t kDotStg = 245u;
constexpr uint32_t kRefNone = 5u;
constexpr uint32_t kStatFec = 13u;
// Codes from here to kIfErrLast mean that the VidEc encoder did not take the packet. Both bounds
// are negative as signed values and keep their order, so a plain range test works.
constexpr int32_t kIfErrFirst = static_cast<int32_t>(0x81000000u);
constexpr int32_t kIfErrLast = static_cast<int32_t>(0x8100000Fu);

using SecLock = StmProcSecLock;

// The memory table of a VidEc encoder is kept in its first block, behind the object.
struct EncMem {
    TagVidEcMemRec tab[VIDEC_MEM_TAB_MAX];
    int32_t count;
};
// One entry for each send channel, indexed directly by the channel id. Deletion reads the block
// addresses and the count from here, so an entry must stay unchanged while its encoder lives.
EncMem g_encMem[JBXV_STMPROC_SEND_CHN_NUM];

// The debug words are single atomic values. Relaxed order is enough to read or write one whole,
// but it gives no order between a word and other data.
void Dbg(uint32_t word, uint32_t value)
{
    __atomic_store_n(&g_udwDbgFlage[word], value, __ATOMIC_RELAXED);
}

uint32_t DbgOf(uint32_t word)
{
    return __atomic_load_n(&g_udwDbgFlage[word], __ATOMIC_RELAXED);
}

// Zeroes the packet, byte and time figures when an encoder is deleted. With SecProcessCnt back at
// 0, the next encoder's first call sets a new minimum in Timing.
void ClearStats(StmProcSecCtrlEncMng &m)
{
    m.SecGetBufCnt = m.SecSndBufCnt = m.SecProcessCnt = 0u;
    m.SecRedBytes = m.SecTotilTime = m.SecMaxTime = m.SecMinTime = m.SecMeanTime = m.SecCurTime = 0u;
    m.secOverTimeCnt = 0u;
}

// Expects SecProcessCnt to include the current call already. A first call of 4 ms gives mean and
// minimum 4; a second of 12 ms gives a total of 16, a mean of 8, a maximum of 12 and one over-time
// call.
void Timing(StmProcSecCtrlEncMng &m, uint32_t elapsed)
{
    m.SecTotilTime += elapsed;
    m.SecMeanTime = m.SecProcessCnt != 0u ? m.SecTotilTime / m.SecProcessCnt : 0u;
    m.SecCurTime = elapsed;
    m.SecMaxTime = elapsed > m.SecMaxTime ? elapsed : m.SecMaxTime;
    m.SecMinTime = (m.SecProcessCnt <= 1u || elapsed < m.SecMinTime) ? elapsed : m.SecMinTime;
    if (elapsed > kOverTimeMs) {
        m.secOverTimeCnt += 1u;
    }
}

// Send channels use their id as the index as it stands, while receive channels first subtract a
// base.
uint32_t Index(const StmProcSendChn *c)
{
    return c->stChnPublic.udwChnID;
}

// The base record an encoder is made with; the scheme's parameters follow through the setters.
EcEncParams InitRecord(const StmProcSendChn *c)
{
    const StmProcEncConfig &cfg = c->stEncConfig;
    EcEncParams p{};
    p.udwChanNo = Index(c);
    // Copied from the record, so JBXVStmSecProcIfOpenSec must have decided the flag before this
    // record is built.
    p.udwOpenFlag = c->SecCtrlEncMng.SecOpenFlag;
    p.eVidPtl = cfg.udwEncProto;
    // Capability 1 gives TND and 2 gives STND; what remains on the VidEc road becomes
    // Reed-Solomon.
    p.eEcMode = cfg.udwSecCap == 1u ? VIDEC_MODE_TND : (cfg.udwSecCap == 2u ? VIDEC_MODE_STND : VIDEC_MODE_RS);
    p.eTndMatIdx = 2u;
    // Raises a small bit rate to a floor: 5000 becomes 8000, while 64000 stays.
    p.udwVidBand = cfg.udwEncBitRate < 8000u ? 8000u : cfg.udwEncBitRate;
    p.uwSliceCutFlag = 1u;
    p.uwSliceLen = static_cast<uint16_t>(JBXV_GetValidMTU(c));
    p.uwMultiFrm = 1u;
    p.ucStndMatSat = 100u;
    p.pfnPrint = JbxvStmProcPackerPrint;
    p.TraceLevel = 2u;
    p.udwEncOutType = 2u;
    p.udwIsSvc = cfg.bIsSvc;
    return p;
}


// Frees the base address, since the aligned one may lie inside the block. Both pointers are
// cleared, so a second pass over the same table frees null pointers, which does nothing.
void FreeBlocks(TagVidEcMemRec *tab, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        std::free(tab[i].pBaseAddr);
        tab[i].pBaseAddr = tab[i].pAlignAddr = nullptr;
    }
}

}  // namespace

// ---- Memory ------------------------------------------------------------------------------------

uint32_t JBXVSecH264RsInitParam(StmProcSendChn *c, EcEncParams *params)
{
    const StmProcEncConfig &cfg = c->stEncConfig;
    uint32_t rc;
    // Dynamic Reed-Solomon and SEC6 start from the dynamic parameters with a frame length of 0,
    // and the new rate becomes the starting total rate. Fixed Reed-Solomon takes its parameters
    // from JBXVSecH264SetRsEncPar instead.
    if (JBXVStmProcIsSecDynamicRs(c) != 0u || JBXVStmProcIsSec3DynamicRs(c) != 0u || cfg.udwSecCap == kCapSec6) {
        rc = JBXVSecSetDynamicEncPar(c, 0u, 1u, 0u);
        c->SecCtrlEncMng.TotalRednRate = c->SecCtrlEncMng.NewRednRate;
    } else {
        rc = JBXVSecH264SetRsEncPar(c);
    }
    if (rc != 0u) {
        VM_LOG_ERR("error! sdwRet = %d\n", static_cast<int>(rc));
    }
    params->udwOpenFlag = c->SecCtrlEncMng.SecOpenFlag;
    SP_TRACE(JBXV_TRACE_INFO, "udwOpenFlag[%d]!\n", static_cast<int>(params->udwOpenFlag));
    return rc;
}

uint32_t JBXVSecInitParam(StmProcSendChn *c, EcEncParams *params, uint32_t cap, uint32_t proto)
{
    uint32_t rc = 1u;
    switch (proto) {
    case STMPROC_PROTO_H263:
        if (cap == 1u) {
            rc = JBXVSecH263SetTndPar(c);
        } else {
            VM_LOG_ERR("error! unknow H263 sec mode!\n");
        }
        break;
    case STMPROC_PROTO_H264:
        if (cap == 1u) {
            rc = JBXVSecH264SetTndPar(c);
        } else if (cap == 2u) {
            rc = JBXVSecH264SetSTndPar(c);
        } else if (cap == 3u || cap == kCapSec6) {
            rc = JBXVSecH264RsInitParam(c, params);
        } else {
            VM_LOG_ERR("error! unknow H264 sec mode!\n");
        }
        break;
    case STMPROC_PROTO_H265:
        // Only Reed-Solomon protects H.265; its own result does not fail the creation.
        (void)JBXVSecH264RsInitParam(c, params);
        rc = 0u;
        break;
    default:
        VM_LOG_ERR("error! unknow video protocol!\n");
        break;
    }
    if (rc != 0u) {
        VM_LOG_ERR("Tnd init param failed!");
        return 1u;
    }
    return 0u;
}

// Allocates the blocks whose sizes and alignments the library has written into the table, for
// encoders and decoders alike. It gives all blocks or none, and the memory is zero-filled.
uint32_t JBXVStmSecMallocSechandle(TagVidEcMemRec *memTab, int32_t count, int32_t limit)
{
    if (memTab == nullptr || count < 0 || count > limit) {
        return 1u;
    }
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t align = memTab[i].udwAlign != 0u ? memTab[i].udwAlign : 1u;
        // The extra align bytes leave room to move the start up to the next boundary and still
        // have udwSize bytes behind it.
        void *base = std::calloc(1u, static_cast<size_t>(memTab[i].udwSize) + align);
        if (base == nullptr) {
            // Frees just the i blocks already obtained; the entries from i on have no address yet.
            FreeBlocks(memTab, i);
            return 1u;
        }
        memTab[i].pBaseAddr = base;
        // Rounds up to the next multiple, which needs an alignment that is a power of two. With
        // align 16 and a base of 0x1008, adding 15 gives 0x1017, and masking gives 0x1010.
        const auto a = (reinterpret_cast<uintptr_t>(base) + align - 1u) & ~static_cast<uintptr_t>(align - 1u);
        memTab[i].pAlignAddr = reinterpret_cast<void *>(a);
    }
    return 0u;
}

void JBXVStmSecFreeSecHandle(TagVidEcMemRec *memTab, int32_t count)
{
    if (memTab != nullptr) {
        FreeBlocks(memTab, count);
    }
}

// ---- Creation ----------------------------------------------------------------------------------

void JBXVStmSecProcIfOpenSec(StmProcSendChn *c)
{
    StmProcEncConfig &cfg = c->stEncConfig;
    StmProcSecCtrlEncMng &m = c->SecCtrlEncMng;
    // With this debug word at 0 the loss rate and level are cleared, which leads to a closed
    // encoder below unless one of the two overrides sets a level again.
    if (DbgOf(JBXV_STMPROC_SEC_DBG_SWITCH) == 0u) {
        cfg.udwLostRate = 0u;
        Dbg(JBXV_STMPROC_SEC_DBG_OPEN_HP_MODE, 0u);
        m.LostLevel = 0u;
    }
    const bool rsFamily = cfg.udwSecCap == 3u || cfg.udwSecCap == kCapSec6;
    // Runs after the clearing above, so it can raise a level that was just set to 0. The
    // capability itself serves as the level: 3 for Reed-Solomon, 5 for SEC6.
    if (DbgOf(JBXV_STMPROC_SEC_DBG_HIGH_LOST_RATE) == 1u && rsFamily) {
        m.LostLevel = cfg.udwSecCap;
    }
    // Opening needs both the configured permission and a loss level above 0, so the caller must
    // set LostLevel first. If the encoder stays closed, udwSecEnable keeps its configured value.
    if (cfg.udwSecEnable != 0u && m.LostLevel != 0u) {
        cfg.udwSecEnable = 1u;
        m.SecOpenFlag = 1u;
    } else {
        m.SecOpenFlag = 0u;
    }
    m.LostRptTime = 0u;
    SP_TRACE(JBXV_TRACE_DEBUG, "pstStmProcSendChn->SecCtrlEncMng.udwSecOpenFlag1 = %u\n", m.SecOpenFlag);
    // Comes last because it overrides everything decided above: such a channel opens at level 1
    // without loss and even if FEC was not enabled.
    if (rsFamily && cfg.bIsSTG == 1u) {
        JBXV_TestDotAdd(kDotStg);
        m.LostLevel = 1u;
        cfg.udwSecEnable = 1u;
        m.SecOpenFlag = 1u;
        SP_TRACE(JBXV_TRACE_DEBUG, "pstStmProcSendChn->SecCtrlEncMng.udwSecOpenFlag2 = %u\n", m.SecOpenFlag);
    }
}

// Creates the VidEc encoder for capabilities 1 to 3. The loss level comes first, since the open
// decision depends on it and the parameter record depends on that decision. EncInitFlg is left to
// JBXVStmSecCreateEnc, so packets go out unprotected until the whole creation is done.
uint32_t JBXVStmSec123CreateEnc(StmProcSendChn *c)
{
    StmProcSecCtrlEncMng &m = c->SecCtrlEncMng;
    const StmProcEncConfig &cfg = c->stEncConfig;
    m.LostLevel = JBXVStmSecGetInitLostLevel(c, cfg.udwLostRate, cfg.constLostNum);
    SP_TRACE(JBXV_TRACE_DEBUG,
             "g_udwSecHpMode = %u udwH264EncProfile = %u udwLostRate = %u constLostNum = %u udwLostLevel = %u\n",
             JbxvStmProcSecHpMode(), cfg.stEncCap.udwH264EncProfile, cfg.udwLostRate, cfg.constLostNum, m.LostLevel);
    JBXVStmSecProcIfOpenSec(c);
    EcEncParams p = InitRecord(c);
    EncMem &mem = g_encMem[Index(c)];
    // Loses the addresses of an earlier encoder's blocks, so that encoder must have been deleted
    // before.
    std::memset(&mem, 0, sizeof mem);
    {
        SecLock lock;
        mem.count = VidEcEncGetAllocNum();
        if (mem.count > VIDEC_MEM_TAB_MAX) {
            VM_LOG_ERR("error! memBlocks(%d) overflow\n", static_cast<int>(mem.count));
            return 1u;
        }
        const int32_t rc = VidEcEncAlloc(&p, mem.tab, VIDEC_MEM_TAB_MAX);
        if (rc != 0) {
            VM_LOG_ERR("error! sdwRtnVal(%d) err\n", static_cast<int>(rc));
            return 1u;
        }
        if (JBXVStmSecMallocSechandle(mem.tab, mem.count, VIDEC_MEM_TAB_MAX) != 0u) {
            VM_LOG_ERR("JBXVStmSecMallocSechandle err sdwRtnVal(%d)!\n", 1);
            return 1u;
        }
        // Reached with a count of 0, when the allocation loop succeeds without making a block. The
        // first block is the encoder object itself, so nothing can go on without it.
        if (mem.tab[0].pAlignAddr == nullptr) {
            VM_LOG_ERR("error! encMemTab[0].pAlignAddr is NULL!\n");
            JBXVStmSecFreeSecHandle(mem.tab, mem.count);
            return 1u;
        }
        *static_cast<const VidEcIntfcFxns **>(mem.tab[0].pAlignAddr) = VidEcEncGetIntfcFxnc();
        // The function table pointer has just been written into the object's first word, which has
        // to happen before its first use. A failed initialisation releases the blocks, and the
        // handle isn't published.
        const int32_t init = VidEcEncInit(mem.tab[0].pAlignAddr, &p, mem.tab, mem.count);
        if (init != 0) {
            VM_LOG_ERR("EcEncInit err %d\r\n", static_cast<int>(init));
            JBXVStmSecFreeSecHandle(mem.tab, mem.count);
            return 1u;
        }
        // Here the object is already initialised, so it is freed through the library before its
        // memory goes.
        if (VidEcEncSetRtpBufFunc(mem.tab[0].pAlignAddr, JBXVSecEncGetFreeRtpBuf, JBXVStmEncSendFullRtpBuf) != 0) {
            VM_LOG_ERR("JBXVStmSecCreateEnc:init chn %u error!\n", Index(c));
            (void)VidEcEncFree(mem.tab[0].pAlignAddr, mem.tab);
            JBXVStmSecFreeSecHandle(mem.tab, mem.count);
            return 1u;
        }
    }
    // The setters called next receive the channel and not the object, so the handle must be in the
    // record by now. The FEC lock has been released at this point, because it must not be taken
    // twice.
    m.pSecEncHandle = mem.tab[0].pAlignAddr;
    (void)JBXVSecInitParam(c, &p, cfg.udwSecCap, cfg.udwEncProto);
    // The rates are reported only when FEC starts open. A failed report is logged and the encoder
    // stays in use.
    if (m.SecOpenFlag == 1u && JBXVSecReportBitandFrmRate(c, 1u, 1u) != 0u) {
        VM_LOG_ERR("JBXVSecReportBitandFrmRate error\n");
    }
    SP_TRACE(JBXV_TRACE_INFO, "EcEncInit OK eVidPtl =%u, eEcMode =%u, udwOpenFlag = %u\r\n", p.eVidPtl, p.eEcMode,
             m.SecOpenFlag);
    return 0u;
}

// Fills in the start parameters for creation and reset. H.264 becomes 1 and H.265 becomes 2;
// another protocol gives 1 as the result and leaves encProto at 0.
uint32_t JBXVStmSetSec6IntialParam(StmProcSendChn *c, sec6::TagSec6EncInitialParam *param)
{
    std::memset(param, 0, sizeof *param);
    param->chn = Index(c);
    param->windowSize = 3u;
    param->trace = VyraVideoLogSshTracePrintf;
    const uint32_t proto = c->stEncConfig.udwEncProto;
    if (proto == STMPROC_PROTO_H264) {
        param->encProto = 1u;
    } else if (proto == STMPROC_PROTO_H265) {
        param->encProto = 2u;
    } else {
        VM_LOG_ERR("error! chn [%u] sec6 doesn't support this proto [%u]!", Index(c), proto);
        return 1u;
    }
    return 0u;
}

// Sets up the channel's existing SEC6 object in two locked parts, with the rate report between
// them outside the lock. The handle is published near the end, once callbacks and open flag are in
// place.
uint32_t JBXVStmSec6CreateEnc(StmProcSendChn *c)
{
    StmProcSecCtrlEncMng &m = c->SecCtrlEncMng;
    const StmProcEncConfig &cfg = c->stEncConfig;
    m.LostLevel = JBXVStmSecGetInitLostLevel(c, cfg.udwLostRate, cfg.constLostNum);
    SP_TRACE(JBXV_TRACE_DEBUG, "JBXVStmSec6SetLostLevel: udwLostRate = %u constLostNum = %u udwLostLevel = %u\n",
             cfg.udwLostRate, cfg.constLostNum, m.LostLevel);
    JBXVStmSecProcIfOpenSec(c);
    sec6::JbxvSec6EncAdapt *enc = JBXVStmProcGetOneSec6Chn(Index(c));
    if (enc == nullptr) {
        VM_LOG_ERR("sec6EncHandle is Null");
        return 1u;
    }
    sec6::TagSec6EncInitialParam init{};
    if (JBXVStmSetSec6IntialParam(c, &init) != 0u) {
        VM_LOG_ERR("JBXVStmSetSec6IntialParam error!\n");
    }
    uint32_t rc;
    {
        SecLock lock;
        rc = enc->InitSec6Enc(&init); // an initialised object is deleted first
    }
    if (rc != 0u) {
        VM_LOG_ERR("EcEncInit fail udwOpenFlag = %u Err Num [%0x08]", m.SecOpenFlag, rc);
        // Clears a handle that may remain from before, so later code doesn't take the failed
        // object for a usable encoder.
        m.pSecEncHandle = nullptr;
        return 1u;
    }
    if (m.SecOpenFlag == 1u && JBXVSecReportBitandFrmRate(c, 1u, 1u) != 0u) {
        VM_LOG_ERR("JBXVSecReportBitandFrmRate error\n");
    }
    SP_TRACE(JBXV_TRACE_INFO, "EcEncInit OK udwOpenFlag = %u\r\n", m.SecOpenFlag);
    {
        SecLock lock;
        // Without these callbacks the encoder could neither get buffers nor send packets, so a
        // failure deletes the object that was just initialised.
        if (enc->SetRtpBufFunc(JBXVSecEncGetFreeRtpBuf, JBXVStmEncSendFullRtpBuf) != 0u) {
            m.EncInitFlg = 0u;
            (void)enc->DeleteSec6Enc();
            VM_LOG_ERR("stm [%u] set sec6 call back function fail!\n", Index(c));
            return 1u;
        }
        sec6::TagSec6EncControlParam p{};
        (void)enc->GetSec6Param(&p);
        // The current parameters are read first and written back with just the open flag changed;
        // writing a fresh record would reset the others to 0.
        p.isOpenFlag = m.SecOpenFlag;
        (void)enc->SetSec6Param(&p);
    }
    m.pSecEncHandle = enc;
    // The dynamic setter gets only the channel, so it runs after the handle is stored. The
    // starting total rate is taken over just when the setter succeeded.
    if (JBXVSecSetDynamicEncPar(c, 0u, 1u, 0u) == 0u) {
        m.TotalRednRate = m.NewRednRate;
    }
    return 0u;
}

// Restarts the SEC6 object in place. The callbacks are set again because InitSec6Enc first deletes
// an initialised object. The channel record isn't touched: handle, open flag and statistics keep
// their values.
uint32_t JBXVStmSec6ResetEnc(StmProcSendChn *c)
{
    sec6::JbxvSec6EncAdapt *enc = JBXVStmProcGetOneSec6Chn(Index(c));
    if (enc == nullptr) {
        VM_LOG_ERR("sec6EncHandle is null for chnId=%u", Index(c));
        return 1u;
    }
    sec6::TagSec6EncInitialParam init{};
    (void)JBXVStmSetSec6IntialParam(c, &init);
    uint32_t rc;
    {
        SecLock lock;
        rc = enc->InitSec6Enc(&init);
        if (rc == 0u) {
            rc = enc->SetRtpBufFunc(JBXVSecEncGetFreeRtpBuf, JBXVStmEncSendFullRtpBuf);
        }
    }
    if (rc != 0u) {
        VM_LOG_ERR("InitSec6Enc error!\n");
        return 1u;
    }
    return 0u;
}

// Common entry for both encoder families. It refuses capability 0 or one above 5 and a channel
// that is already initialised, so a change of family has to delete the old encoder first.
uint32_t JBXVStmSecCreateEnc(StmProcSendChn *c)
{
    StmProcSecCtrlEncMng &m = c->SecCtrlEncMng;
    const StmProcEncConfig &cfg = c->stEncConfig;
    if (cfg.udwSecCap == 0u || cfg.udwSecCap > kCapMax) {
        SP_TRACE(JBXV_TRACE_WARN, "eEcMode is out of range(%d), Channel(%d)!\n", static_cast<int>(cfg.udwSecCap),
                 static_cast<int>(Index(c)));
        return 1u;
    }
    if (m.EncInitFlg == 1u) {
        VM_LOG_ERR("JBXVStmSecCreateEnc:error! chn %d is already init!\n", static_cast<int>(Index(c)));
        return 1u;
    }
    SP_TRACE(JBXV_TRACE_INFO, "udwLostRate %u, constLostNum %u\n", cfg.udwLostRate, cfg.constLostNum);
    m.eVidSecType = cfg.udwSecCap;
    const uint32_t rc = cfg.udwSecCap == kCapSec6 ? JBXVStmSec6CreateEnc(c) : JBXVStmSec123CreateEnc(c);
    if (rc != 0u) {
        VM_LOG_ERR("chn %d create sec fail", static_cast<int>(Index(c)));
        return 1u;
    }
    m.LostRateZero = 0u;
    // Set once the encoder is complete. The packet functions test this flag and send packets
    // without protection while it is not 1.
    m.EncInitFlg = 1u;
    m.bStartUpdate = 0u;
    // VSPS adds to this counter while VSPC resets it, hence the atomic store. Clearing it together
    // with bStartUpdate and CurCntInS starts the redundancy cycle anew, without bits counted for
    // an earlier encoder.
    __atomic_store_n(&m.CycleHisBuff, 0, __ATOMIC_RELAXED);
    m.CurCntInS = 0u;
    VM_LOG_INFO("create success! port: %u, udwOpenFlag: %u, udwVidPtl: %u!", Index(c), m.SecOpenFlag,
                cfg.udwEncProto);
    return 0u;
}

// ---- Deletion, switch, capability --------------------------------------------------------------

uint32_t JBXVStmSecDeleteSec6Enc(StmProcSendChn *c)
{
    StmProcSecCtrlEncMng &m = c->SecCtrlEncMng;
    sec6::JbxvSec6EncAdapt *enc = JBXVStmProcGetOneSec6Chn(Index(c));
    // A missing handle counts as success, so deleting twice or before creation is allowed.
    if (m.pSecEncHandle == nullptr || enc == nullptr) {
        SP_TRACE(JBXV_TRACE_INFO, "sec6EncHandle is Null! maybe wasn't created.\n");
        return 0u;
    }
    // Cleared before waiting for the lock, so that packets arriving meanwhile already go out
    // unprotected.
    m.EncInitFlg = 0u;
    m.SecOpenFlag = 0u;
    ClearStats(m);
    {
        SecLock lock;
        // The adapter object isn't freed and may have been emptied elsewhere, so its own state
        // decides whether there is still something to delete.
        if (enc->initialised()) {
            (void)enc->DeleteSec6Enc();
        } else {
            SP_TRACE(JBXV_TRACE_INFO, "chn[%u] SEC6 may be already delete!\n", Index(c));
        }
    }
    m.pSecEncHandle = nullptr;
    SP_TRACE(JBXV_TRACE_INFO, "delet SEC6 enc chn %d success!\n", static_cast<int>(Index(c)));
    return 0u;
}

// Deletes a VidEc encoder: clear the flag, inform the VCODEC task, switch the encoder off, free
// the object and then its blocks. The handle becomes null even if the library reports an error,
// and just the result of VidEcEncFree decides the return value.
uint32_t JBXVStmSecDeleteEnc(StmProcSendChn *c)
{
    StmProcSecCtrlEncMng &m = c->SecCtrlEncMng;
    if (m.pSecEncHandle == nullptr) {
        SP_TRACE(JBXV_TRACE_INFO, "pEcEncHandle is Null! maybe wasn't created.\n");
        return 0u;
    }
    // Compares the object itself, not the capability, because the configuration may already hold
    // the new value. Treating a SEC6 adapter as VidEc would run the wrong functions and free the
    // wrong memory.
    if (m.pSecEncHandle == JBXVStmProcGetOneSec6Chn(Index(c))) {
        VM_LOG_ERR("maybe preSecCap is sec6.0, encConfig.seccap update so fast");
        return JBXVStmSecDeleteSec6Enc(c);
    }
    m.EncInitFlg = 0u;
    StmProcEncParam p{};
    p.udwEncNo = c->stEncConfig.udwEncNo;
    p.udwEncFrmRate = 0xFFFFFFFFu;
    p.udwBitRate = 0xFFFFFFFFu;
    p.udwSecEncRefNo = 0xFFFFFFFFu;
    JbxvStmProcMsg msg{};
    msg.ulSenderPid = TASKIDX_VSPC;
    msg.ulReceiverPid = TASKIDX_VCODEC;
    msg.udwBufID = JBXV_BUFFER_QMSG;
    msg.usMsgID = MSG_STMPROC_M3_SET_SEC_ENC_PARAMS;
    // A message that can't be sent is logged and the deletion goes on.
    if (JBXVStmProcAdaptSendMsg(&msg, c->stEncConfig.udwEncCpuId, &p, static_cast<int32_t>(sizeof p)) != 0u) {
        VM_LOG_ERR("sen msg to  enc failed. udwChnNo %d.\n", static_cast<int>(Index(c)));
    }
    m.SecOpenFlag = 0u;
    ClearStats(m);
    EncMem &mem = g_encMem[Index(c)];
    int32_t rc;
    {
        SecLock lock;
        // The zeroed record has an open flag of 0, which turns FEC off before the object is freed.
        EcEncParams off{};
        off.udwChanNo = Index(c);
        if (VidEcEncControl(m.pSecEncHandle, ECENC_SET_EC_SWITCH, &off) != 0) {
            VM_LOG_ERR("close enc chn: %d fail!\n", static_cast<int>(Index(c)));
        }
        rc = VidEcEncFree(m.pSecEncHandle, mem.tab);
        // The handle points into the first block, so the memory goes after VidEcEncFree and still
        // under the lock.
        JBXVStmSecFreeSecHandle(mem.tab, mem.count);
    }
    m.pSecEncHandle = nullptr;
    SP_TRACE(JBXV_TRACE_INFO, "delet enc chn %d success!\n", static_cast<int>(Index(c)));
    return rc == 0 ? 0u : 1u;
}

// Opens or closes a running encoder without rebuilding it. An on value above 1 is stored as 1.
// SecOpenFlag is set before the call, udwSecEnable only after success.
uint32_t JBXVStmSecSetEncSwitch(StmProcSendChn *c, uint32_t on)
{
    StmProcSecCtrlEncMng &m = c->SecCtrlEncMng;
    if (m.pSecEncHandle == nullptr || m.EncInitFlg != 1u) {
        VM_LOG_ERR("chno. %u, InitFlage %u.\n", Index(c), m.EncInitFlg);
        return 1u;
    }
    m.SecOpenFlag = on != 0u ? 1u : 0u;
    uint32_t rc;
    {
        SecLock lock;
        // The cast relies on the capability matching the object behind the handle.
        // JBXVStmSecSetEncCap therefore closes or deletes the encoder before it writes a new
        // capability.
        if (c->stEncConfig.udwSecCap == kCapSec6) {
            auto *enc = static_cast<sec6::JbxvSec6EncAdapt *>(m.pSecEncHandle);
            sec6::TagSec6EncControlParam p{};
            // Reads the parameters, changes the flag and writes them back. The two results are
            // combined, so an error in either call fails the switch.
            rc = enc->GetSec6Param(&p);
            p.isOpenFlag = m.SecOpenFlag;
            rc |= enc->SetSec6Param(&p);
        } else {
            EcEncParams p{};
            p.udwChanNo = Index(c);
            p.udwOpenFlag = m.SecOpenFlag;
            rc = VidEcEncControl(m.pSecEncHandle, ECENC_SET_EC_SWITCH, &p) == 0 ? 0u : 1u;
        }
    }
    if (rc != 0u) {
        VM_LOG_ERR("fail to close enc chn: %d switch %d!\n", static_cast<int>(Index(c)), static_cast<int>(on));
        return 1u;
    }
    c->stEncConfig.udwSecEnable = m.SecOpenFlag;
    SP_TRACE(JBXV_TRACE_INFO, " udwOpenFlag[%d]!\n", static_cast<int>(m.SecOpenFlag));
    return 0u;
}

// Moves a channel to another capability on one of three roads: create when a capability was set
// but no encoder runs, delete and create when SEC6 is on either side, or keep the VidEc encoder
// and close it.
uint32_t JBXVStmSecSetEncCap(StmProcSendChn *c, uint32_t newCap)
{
    StmProcSecCtrlEncMng &m = c->SecCtrlEncMng;
    StmProcEncConfig &cfg = c->stEncConfig;
    const uint32_t pre = cfg.udwSecCap;
    if ((m.pSecEncHandle == nullptr || m.EncInitFlg != 1u) && pre != 0u) {
        cfg.udwSecCap = newCap;
        const uint32_t rc = JBXVStmSecCreateEnc(c);
        if (rc != 0u) {
            VM_LOG_ERR("JBXVStmSecCreateEnc error! ret: %d!\n", static_cast<int>(rc));
            return 1u;
        }
        return 0u;
    }
    // VidEc and SEC6 encoders are different objects, so they can't be switched over in place.
    // Going from 5 to 3 deletes the SEC6 encoder, writes 3 and creates a VidEc one. The new value
    // must be written between the two, since creation reads it from the configuration.
    if (pre == kCapSec6 || newCap == kCapSec6) {
        SP_TRACE(JBXV_TRACE_INFO, "3 chn: %d preSecCap(%u), newSecCap(%u).\n", static_cast<int>(Index(c)), pre,
                 newCap);
        (void)(pre == kCapSec6 ? JBXVStmSecDeleteSec6Enc(c) : JBXVStmSecDeleteEnc(c));
        cfg.udwSecCap = newCap;
        if (newCap == 0u) {
            return 0u;
        }
        const uint32_t rc = JBXVStmSecCreateEnc(c);
        if (rc != 0u) {
            VM_LOG_ERR("JBXVStmSecCreateEnc error! ret: %d!\n", static_cast<int>(rc));
            // Leaves the record as a channel without an encoder, so the next packets go out
            // unprotected.
            m.pSecEncHandle = nullptr;
            m.SecOpenFlag = 0u;
            m.EncInitFlg = 0u;
            return 1u;
        }
        return 0u;
    }
    SP_TRACE(JBXV_TRACE_INFO, "2 chn: %d preSecCap(%u), newSecCap(%u).\n", static_cast<int>(Index(c)), pre, newCap);
    // Must come before the new capability is written, as the switch chooses the object type by it.
    // Going from 3 to 1 keeps the encoder object but closes it, and udwSecEnable becomes 0 with
    // it.
    if (m.pSecEncHandle != nullptr && JBXVStmSecSetEncSwitch(c, 0u) != 0u) {
        VM_LOG_ERR("close sec enc chn: %d fail!\n", static_cast<int>(Index(c)));
        return 1u;
    }
    cfg.udwSecCap = newCap;
    if (newCap == 0u) {
        VM_LOG_INFO("set enc cap none!\n");
        return 0u;
    }
    // The codec and main control learn the rates that follow from the new capability. If this
    // fails, the function returns 1 although the new capability is already stored.
    const uint32_t rc = JBXVSecReportBitandFrmRate(c, 1u, 1u);
    if (rc != 0u) {
        VM_LOG_ERR("send msg to  enc failed. udwChnID %d, sdwRtnVal %d.\n", static_cast<int>(Index(c)),
                   static_cast<int>(rc));
        return 1u;
    }
    VM_LOG_INFO("set OK, preSecCap(%u), udwSecCap(%u).\n", pre, newCap);
    return 0u;
}

// ---- Packets -----------------------------------------------------------------------------------

namespace {

// A packet out without protection: the trailer behind it and on to VLCM, as the encoder's
// send callback does it.
uint32_t SendUnprotected(StmProcSendChn *c, uint8_t *packet, uint32_t length)
{
    if (JBXVStmEncSendFullRtpBuf(Index(c), packet, length) != 0) {
        VM_LOG_ERR("udwChanlNO %d send a rtp packet, but fail to send rtp to app!\n", static_cast<int>(Index(c)));
        return 1u;
    }
    // Reached after the packet was sent: the line records that it left without FEC, and the result
    // is still 0.
    VM_LOG_ERR("error! udwChanlNO %d send a rtp packet, InitFlage %u.\n", static_cast<int>(Index(c)),
               c->SecCtrlEncMng.EncInitFlg);
    return 0u;
}

// On true the packet has already gone back to its pool, so the caller must return without touching
// it. Lengths 13 to 2032 pass; at 2033 the 16-byte trailer would need 2049 bytes.
bool RefuseLength(StmProcSendChn *c, uint8_t *packet, uint32_t length)
{
    if (length >= kMinLen && length <= kMaxLen) {
        return false;
    }
    VM_LOG_ERR("chn: %d udwDataLen %d is out of range!\n", static_cast<int>(Index(c)), static_cast<int>(length));
    (void)c->pfnRtnBuf(packet, length, JBXV_BUFFER_QSEE);
    return true;
}

}  // namespace

uint32_t JBXVStmSec6ErrSendRtp(StmProcSendChn *c, uint8_t *packet, uint32_t length)
{
    return SendUnprotected(c, packet, length);
}

// Adds the estimated redundancy of one packet: 1200 bytes at 25 percent count as 300.
// SecProcessCnt must be raised before the call, because Timing divides by it.
void JBXVStmStatisticSec6Time(StmProcSendChn *c, uint32_t length, uint32_t redundancy, uint32_t elapsed)
{
    StmProcSecCtrlEncMng &m = c->SecCtrlEncMng;
    m.SecRedBytes += length * redundancy / 100u;
    Timing(m, elapsed);
}

// Sends one packet through the VidEc encoder, which delivers its output by callback. A packet of
// wrong length is returned, and one without a ready encoder is sent plain. The caller must not use
// the buffer after the call.
uint32_t JBXVStmSecRtpEncProcess(StmProcSendChn *c, uint8_t *packet, uint32_t length)
{
    if (c == nullptr || packet == nullptr) {
        VM_LOG_ERR("chn: %d pDataBuf is Null!\n", c != nullptr ? static_cast<int>(Index(c)) : -1);
        return 1u;
    }
    if (RefuseLength(c, packet, length)) {
        return 1u;
    }
    StmProcSecCtrlEncMng &m = c->SecCtrlEncMng;
    if (m.pSecEncHandle == nullptr || m.EncInitFlg != 1u) {
        return SendUnprotected(c, packet, length);
    }
    JBXVStmProcStat(kStatFec);
    // Taken before the lock, so the time and the over-time count include waiting for FEC work on
    // other channels.
    const uint32_t start = JBXVStmProcAdaptGetMsTime();
    int32_t rc;
    EcEncStatus s{};
    int32_t st;
    {
        SecLock lock;
        rc = VidEcEncProcess(m.pSecEncHandle, packet, static_cast<int32_t>(length), kRefNone);
        // Read under the same lock as the packet, so no other call can change the figures in
        // between, and only when the packet was accepted.
        st = rc == 0 ? VidEcEncControl(m.pSecEncHandle, ECENC_GET_STATUS, &s) : 0;
    }
    m.SecProcessCnt += 1u;
    const uint32_t elapsed = JBXVStmProcAdaptGetMsTime() - start;
    SP_TRACE(8u, "TIME3! udwChanlNO %d Time %llu.\n", static_cast<int>(Index(c)),
             static_cast<unsigned long long>(elapsed));
    if (rc >= kIfErrFirst && rc <= kIfErrLast) {
        // The encoder did not take the packet: it goes out unprotected.
        if (JBXVStmEncSendFullRtpBuf(Index(c), packet, length) != 0) {
            VM_LOG_ERR("JBXVStmEncSendFullRtpBuf error!\n");
        }
        VM_LOG_ERR("EcEncProcess error, free buf!\n");
    }
    // Covers the refused range above as well, so a packet that did go out unprotected is still
    // reported with 1.
    if (rc != 0) {
        VM_LOG_ERR("EcEncProcess error, return: 0x%x!\n", static_cast<uint32_t>(rc));
        return 1u;
    }
    // The packet has been processed by now, so a missing status costs just its statistics and the
    // result stays 0.
    if (st != 0) {
        VM_LOG_ERR("VidSecEncTndInfo: err ECENC_GET_STATUS=%d!", static_cast<int>(st));
        return 0u;
    }
    const int64_t chk = s.sdwPrePktsCByts;
    const int64_t data = s.sdwPrePktsDByts;
    // Share of check bytes in the total: 300 check and 900 data bytes give 30000 / 1200 = 25
    // percent. The sums use 64 bits so that the factor of 100 can't overflow, and a total of 0
    // gives 0.
    const uint32_t pct = (chk + data) > 0 ? static_cast<uint32_t>(chk * 100 / (chk + data)) : 0u;
    m.SecRedBytes += length * pct / 100u;
    Timing(m, elapsed);
    return 0u;
}

// SEC6 counterpart of JBXVStmSecRtpEncProcess, with the same length rule and the same handling of
// a missing encoder.
uint32_t JBXVStmSec6RtpEncProcess(StmProcSendChn *c, uint8_t *packet, uint32_t length)
{
    if (c == nullptr || packet == nullptr) {
        VM_LOG_ERR("chn: %d pDataBuf is Null!\n", c != nullptr ? static_cast<int>(Index(c)) : -1);
        return 1u;
    }
    if (RefuseLength(c, packet, length)) {
        return 1u;
    }
    StmProcSecCtrlEncMng &m = c->SecCtrlEncMng;
    auto *enc = static_cast<sec6::JbxvSec6EncAdapt *>(m.pSecEncHandle);
    // The adapter has a state of its own besides the channel flags, so it is asked too; an object
    // that isn't initialised leads to an unprotected send.
    if (enc == nullptr || m.EncInitFlg != 1u || !enc->initialised()) {
        return JBXVStmSec6ErrSendRtp(c, packet, length);
    }
    const uint32_t start = JBXVStmProcAdaptGetMsTime();
    uint32_t rc;
    sec6::TagJbxvSec6EncStatusParam s{};
    {
        SecLock lock;
        rc = enc->DoSec6Enc(packet, length, kRefNone);
        (void)enc->GetSec6Status(&s);
    }
    m.SecProcessCnt += 1u;
    const uint32_t elapsed = JBXVStmProcAdaptGetMsTime() - start;
    SP_TRACE(8u, "TIME6! udwChanlNO %d Time %llu.\n", static_cast<int>(Index(c)),
             static_cast<unsigned long long>(elapsed));
    if (rc != 0u) {
        VM_LOG_ERR("DoSec6Enc error, return: 0x%x!\n", rc);
        return 1u;
    }
    const uint64_t chk = s.prePktsCByts;
    const uint64_t data = s.prePktsDByts;
    // The share is computed as on the VidEc road, and a status with no bytes gives 0 instead of a
    // division by zero.
    JBXVStmStatisticSec6Time(c, length, (chk + data) != 0u ? static_cast<uint32_t>(chk * 100u / (chk + data)) : 0u,
                             elapsed);
    return 0u;
}

namespace {

// Chooses the road for each packet by the capability in force, so configuration and encoder object
// have to change together.
uint32_t EncProcess(StmProcSendChn *c, uint8_t *packet, uint32_t length)
{
    return c->stEncConfig.udwSecCap == kCapSec6 ? JBXVStmSec6RtpEncProcess(c, packet, length)
                                                 : JBXVStmSecRtpEncProcess(c, packet, length);
}

// Value initialisation leaves the receive entries null; MakeFns in the decoder source fills them
// in its own copy.
StmProcFecCtrlFns MakeSendFns()
{
    StmProcFecCtrlFns f{};
    f.createEnc = JBXVStmSecCreateEnc;
    f.deleteEnc = JBXVStmSecDeleteEnc;
    f.deleteSec6Enc = JBXVStmSecDeleteSec6Enc;
    f.setBitRate = JBXVStmSecSetBitRate;
    f.reportRate = JBXVSecReportBitandFrmRate;
    f.setEncCap = JBXVStmSecSetEncCap;
    f.dealLstRate = JBXVStmSecDealLstRate;
    f.sec6ResetEnc = JBXVStmSec6ResetEnc;
    f.encProcess = EncProcess;
    return f;
}

const StmProcFecCtrlFns kSendFns = MakeSendFns();

}  // namespace

const StmProcFecCtrlFns *JbxvStmSecCtrlSendFns()
{
    return &kSendFns;
}

const StmProcDynRsFns *JbxvStmSecDynRsFns()
{
    // The lambdas capture nothing, so they convert to plain function pointers. The first one turns
    // the numeric answer into a truth value.
    static const StmProcDynRsFns fns{
        [](const StmProcSendChn *c) { return JBXVStmProcIsSecDynamicRs(c) != 0u; },
        [](StmProcSendChn *c, uint32_t frameLen, uint32_t mode, uint32_t iFrame) {
            return JBXVSecSetDynamicEncPar(c, frameLen, mode, iFrame);
        }};
    return &fns;
}
