// The FEC decoders of the receive channels: a VidEc decoder for capabilities 1 to 3 or the
// channel's SEC6 decoder for 5, made, switched, told a new protocol and deleted. Calls into a
// VidEc object run under the FEC lock, calls into a SEC6 decoder under the SEC6 decoder lock.
#include "jbxv_secctrl_dec.h"

#include <cstring>

#include "jbxv_secctrl_enc.h"
#include "jbxv_stmproc_internal.h"
#include "rfc3984.h"
#include "sec6_dec_adapt.h"
#include "sec6_objects.h"
#include "vyra_video_log.h"
#include "vyra_video_stmproc.h"
#include "vyra_video_videc.h"

namespace {

// Highest channel id that JBXVStmSecCreateDec and JBXVStmSecCtrlDecChn accept. The lower bound,
// JBXV_STMPROC_RECV_CHN_BASE, is checked in JBXVStmSecCreateDec, because receive tables are
// indexed by the id minus that base.
constexpr uint32_t kMaxChnNo = 61u;
constexpr uint32_t kCapSec6 = 5u;

// Scope guard for one of two semaphores: g_stVidSecSem for VidEc objects, g_stVidSec6DecSem for
// SEC6 decoders. Copying is deleted so that one take is matched by one give, also on an early
// return.
class DecLock {
public:
    explicit DecLock(OsSem *sem) : sem_(sem) { JBXVStmProcAdaptSmP(sem_); }
    ~DecLock() { JBXVStmProcAdaptSmV(sem_); }
    DecLock(const DecLock &) = delete;
    DecLock &operator=(const DecLock &) = delete;

private:
    OsSem *sem_;
};

// Memory table of one VidEc decoder. Deletion needs the same records and count that creation
// filled in, so they outlive the create call here, in a slot found by channel id minus the receive
// base.
struct DecMem {
    TagVidEcMemRec tab[VIDEC_MEM_TAB_MAX];
    int32_t count;
};
DecMem g_decMem[JBXV_STMPROC_RECV_CHN_NUM];

uint32_t ChnNo(const StmProcRecvChn *r)
{
    return r->stChnPublic.udwChnID;
}

// Capability as configured now, not as it was when the decoder was made. Values 1 to 3 select
// VidEc and 5 selects SEC6; 0, 4 and anything above 5 have no decoder.
uint32_t Cap(const StmProcRecvChn *r)
{
    return r->stDecConfig[kDecCfgSecCap];
}

// Drops the third argument, so that the pool's two-argument return function fits the callback type
// of both decoder families.
int32_t RtnBuf(uint32_t chnNo, uint8_t *buf, uint32_t)
{
    return JBXVStmDecRtnfreeRtpBuf(chnNo, buf);
}

// The base check comes first because the subtraction is unsigned: an id below the base would wrap
// to a huge index instead of going negative.
sec6::JbxvSec6DecAdapt *Sec6Of(const StmProcRecvChn *r)
{
    return ChnNo(r) >= JBXV_STMPROC_RECV_CHN_BASE ? JBXVStmProcGetOneSec6DecChn(ChnNo(r) - JBXV_STMPROC_RECV_CHN_BASE)
                                                  : nullptr;
}

}  // namespace

// Builds a VidEc decoder in fixed steps: ask for the number of blocks, let the library fill in the
// table, allocate the blocks, initialise the object in the first one, set its callbacks and then
// publish the handle. A failure on the way leaves SecCtrlDecMng as it was. The channel id must
// already be checked, since it indexes g_decMem.
uint32_t JBXVStmSec123CreateDec(StmProcRecvChn *r)
{
    StmProcSecCtrlDecMng &m = r->SecCtrlDecMng;
    EcDecParams p{};
    p.udwChanNo = ChnNo(r);
    p.udwOpenFlag = r->stDecConfig[kDecCfgSecEnable];
    p.udwVidPtl = r->stDecConfig[kDecCfgProto];
    p.udwIsSvc = r->stDecConfig[kDecCfgIsSvc];
    p.pfnPrint = JbxvStmProcPackerPrint;
    p.TraceLevel = 2u;
    DecMem &mem = g_decMem[ChnNo(r) - JBXV_STMPROC_RECV_CHN_BASE];
    // This forgets the block addresses of an earlier decoder, so that one must have been deleted
    // before. The DecInitFlg check in JBXVStmSecCreateDec turns away a channel that still has a
    // running decoder.
    std::memset(&mem, 0, sizeof mem);
    mem.count = VidEcDecGetAllocNum();
    // The later allocation and free loops run over count entries of tab, so a count above the
    // table size has to stop here.
    if (mem.count > VIDEC_MEM_TAB_MAX) {
        VM_LOG_ERR("error! memBlocks: %d overflow! chid: %d.\n", static_cast<int>(mem.count),
                   static_cast<int>(ChnNo(r)));
        return 1u;
    }
    const int32_t rc = VidEcDecAlloc(&p, mem.tab, VIDEC_MEM_TAB_MAX);
    if (rc != 0) {
        VM_LOG_ERR("EcDecAlloc error! iRet: %d, chid: %d.\n", static_cast<int>(rc), static_cast<int>(ChnNo(r)));
        return 1u;
    }
    // Nothing needs freeing on this exit: a failed allocation has already released its own blocks,
    // and a null first address after success means that the count was 0.
    if (JBXVStmSecMallocSechandle(mem.tab, mem.count, VIDEC_MEM_TAB_MAX) != 0u || mem.tab[0].pAlignAddr == nullptr) {
        VM_LOG_ERR("JBXVStmSecMallocSechandle error! sdwRtnVal: %d err! chid: %d.\n", 1, static_cast<int>(ChnNo(r)));
        return 1u;
    }
    void *h = mem.tab[0].pAlignAddr;
    {
        // The lock starts where the object itself is first touched. Its first word must point to
        // the function table before VidEcDecInit runs, hence the order of the next two calls.
        DecLock lock(&g_stVidSecSem);
        *static_cast<const VidEcDecIntfcFxns **>(h) = VidEcDecGetIntfcFxnc();
        if (VidEcDecInit(h, &p, mem.tab, mem.count) != 0) {
            VM_LOG_ERR("EcDecInit err!\n");
            JBXVStmSecFreeSecHandle(mem.tab, mem.count);
            return 1u;
        }
        // The decoder fetches, returns and delivers packet buffers through these three callbacks.
        // If they can't be set, the object is freed first and its blocks after that, because the
        // object lives in the first block.
        if (VidEcDecSetRtpBufFunc(h, JBXVSecDecGetFreeRtpBuf, RtnBuf, JBXVStmDecSndFullRtpBuf) != 0) {
            VM_LOG_ERR("EcDecSetRtpBufFunc error! port: %u!\n", ChnNo(r));
            (void)VidEcDecFree(h, mem.tab);
            JBXVStmSecFreeSecHandle(mem.tab, mem.count);
            return 1u;
        }
    }
    // Published last. Until both the handle and the flag are set, JBXVStmSecRtpDecProcess takes
    // the plain road for the channel's packets.
    m.pSecDecHandle = h;
    m.DecInitFlg = 1u;
    m.udwSecOpenFlag = p.udwOpenFlag;
    SP_TRACE(JBXV_TRACE_INFO, "create success! port: %u, udwOpenFlag: %u, udwVidPtl: %u!", ChnNo(r), p.udwOpenFlag,
             p.udwVidPtl);
    return 0u;
}

// Prepares a SEC6 adapter for this channel and opens it. The caller must have removed an earlier
// decoder, as a set DecInitFlg is refused.
uint32_t JBXVStmSec6InitDec(sec6::JbxvSec6DecAdapt *dec, StmProcRecvChn *r)
{
    StmProcSecCtrlDecMng &m = r->SecCtrlDecMng;
    if (m.DecInitFlg == 1u) {
        VM_LOG_ERR("chn %d is already init!\n", static_cast<int>(ChnNo(r)));
        return 1u;
    }
    sec6::JbxvSec6DecAdaptParams p{};
    p.sec7.WS = 3u;
    p.sec7.RS = 8u;
    p.sec7.MAXRC = 24u;
    p.sec7.MAXOC = 24u;
    p.chanNo = static_cast<uint16_t>(ChnNo(r));
    p.protocol = r->stDecConfig[kDecCfgProto];
    const sec6::TagSec6DecCallBackFuncs cb{JBXVSecDecGetFreeRtpBuf, RtnBuf, JBXVStmDecSndFullRtpBuf,
                                           VyraVideoLogSshTracePrintf};
    uint32_t rc;
    {
        // The lock ends with this block, because JBXVStmSec6SetDecSwitch below takes the same
        // semaphore and would wait for ever if it were still held.
        DecLock lock(&g_stVidSec6DecSem);
        rc = dec->Sec6SetRtpBufFunc(&cb);
        if (rc == 0u) {
            rc = dec->Sec6DecChannelInit(&p);
        }
    }
    if (rc != 0u) {
        VM_LOG_ERR("sec6 dec channel init fail");
        return 1u;
    }
    SP_TRACE(JBXV_TRACE_INFO, "sec6 dec channel init ok");
    // Both fields must be set before the switch call, which refuses a channel without a handle or
    // with the flag unset. Unlike the VidEc road, which takes the configured enable value, this
    // one opens the decoder with a fixed 1.
    m.pSecDecHandle = dec;
    m.DecInitFlg = 1u;
    return JBXVStmSec6SetDecSwitch(r, 1u);
}

// The adapter is looked up by channel, not allocated, so creating means initialising an existing
// object again. A handle left in the record is deleted first.
uint32_t JBXVStmSec6CreateDec(StmProcRecvChn *r)
{
    sec6::JbxvSec6DecAdapt *dec = Sec6Of(r);
    if (dec == nullptr) {
        VM_LOG_ERR("sec6DecHandle is Null");
        return 1u;
    }
    // A handle without DecInitFlg can remain after a failed JBXVStmSec6DeleteDec, which clears the
    // flag at once but drops the handle only on success. This is where that deletion is tried
    // again.
    if (r->SecCtrlDecMng.pSecDecHandle != nullptr) {
        VM_LOG_ERR(" sec6DecHandle is not null chanNo[%u]", ChnNo(r));
        if (JBXVStmSec6DeleteDec(r) != 0u) {
            VM_LOG_ERR("StmProcDeleteSec6DecChannel fail chanNo[%u]", ChnNo(r));
            return 1u;
        }
        SP_TRACE(JBXV_TRACE_INFO, "StmProcDeleteSec6DecChannel ok chanNo[%u]", ChnNo(r));
    }
    if (JBXVStmSec6InitDec(dec, r) != 0u) {
        VM_LOG_ERR("JBXVStmSec6cInitDec fail chanNo[%u]", ChnNo(r));
        return 1u;
    }
    SP_TRACE(JBXV_TRACE_INFO, "JBXVStmSec6cInitDec ok chanNo[%u]", ChnNo(r));
    return 0u;
}

uint32_t JBXVStmSecCreateDec(StmProcRecvChn *r)
{
    if (ChnNo(r) > kMaxChnNo || ChnNo(r) < JBXV_STMPROC_RECV_CHN_BASE) {
        VM_LOG_ERR("input err ChanNo: %u!\n", ChnNo(r));
        return 1u;
    }
    if (r->SecCtrlDecMng.DecInitFlg == 1u) {
        VM_LOG_ERR("err! port: %u is already init!\n", ChnNo(r));
        return 1u;
    }
    const uint32_t cap = Cap(r);
    // Starts as a failure, so that a capability without a decoder family, such as 0 or 4, ends in
    // the error exit below.
    uint32_t rc = 1u;
    if (cap >= 1u && cap <= 3u) {
        rc = JBXVStmSec123CreateDec(r);
    } else if (cap == kCapSec6) {
        rc = JBXVStmSec6CreateDec(r);
    }
    if (rc != 0u) {
        VM_LOG_ERR("chn %d create sec fail", static_cast<int>(ChnNo(r)));
        return 1u;
    }
    return 0u;
}

// Takes the handle out of the record, wipes the record and then tears the object down. The open
// flag is carried over the wipe. A null handle counts as success, so a second delete does no harm.
uint32_t JBXVStmSec123DeleteDec(StmProcRecvChn *r)
{
    StmProcSecCtrlDecMng &m = r->SecCtrlDecMng;
    void *h = m.pSecDecHandle;
    const uint32_t open = m.udwSecOpenFlag;
    std::memset(&m, 0, sizeof m);
    m.udwSecOpenFlag = open;
    if (h == nullptr) {
        SP_TRACE(JBXV_TRACE_INFO, "pEcEncHandle is Null!\n");
        return 0u;
    }
    DecMem &mem = g_decMem[ChnNo(r) - JBXV_STMPROC_RECV_CHN_BASE];
    int32_t rc;
    int32_t freed;
    {
        DecLock lock(&g_stVidSecSem);
        // The zeroed record carries an open flag of 0, so this control call switches FEC off. Then
        // the object is freed, and last its memory, which VidEcDecFree still needs.
        EcDecParams off{};
        off.udwChanNo = ChnNo(r);
        rc = VidEcDecControl(h, ECDEC_SET_EC_SWITCH, &off);
        freed = VidEcDecFree(h, mem.tab);
        JBXVStmSecFreeSecHandle(mem.tab, mem.count);
    }
    if (rc != 0) {
        VM_LOG_ERR("close dec chn: %d fail!\n", static_cast<int>(ChnNo(r)));
    }
    SP_TRACE(JBXV_TRACE_INFO, "delet enc chn %d success!\n", static_cast<int>(ChnNo(r)));
    // Reports a failure of either call, though the blocks and the record are already gone by then;
    // the caller can't retry with the old handle.
    return (rc | freed) != 0 ? 1u : 0u;
}

// Clears DecInitFlg before the call, so that packets take the plain road even if the deletion
// fails. The handle is kept on failure for a later retry. In contrast to the VidEc version, a null
// handle is an error here.
uint32_t JBXVStmSec6DeleteDec(StmProcRecvChn *r)
{
    StmProcSecCtrlDecMng &m = r->SecCtrlDecMng;
    auto *dec = static_cast<sec6::JbxvSec6DecAdapt *>(m.pSecDecHandle);
    m.DecInitFlg = 0u;
    if (dec == nullptr) {
        VM_LOG_ERR("%s is NULL!", "sec6DecAdapter");
        return 1u;
    }
    uint32_t rc;
    {
        DecLock lock(&g_stVidSec6DecSem);
        rc = dec->Sec6DecChannelDelete();
    }
    if (rc != 0u) {
        VM_LOG_ERR("Sec6DecChannel exist need to reinit, delete fail");
        return 1u;
    }
    m.pSecDecHandle = nullptr;
    SP_TRACE(JBXV_TRACE_INFO, "Sec6DecChannel exist need to reinit, delete ok");
    return 0u;
}

// Chooses the road by the configured capability, not by the object behind the handle. The decoder
// must therefore be deleted before a capability of the other family is written to the
// configuration. A capability without a decoder gives 0.
uint32_t JBXVStmSecDeleteDec(StmProcRecvChn *r)
{
    const uint32_t cap = Cap(r);
    uint32_t rc = 0u;
    if (cap >= 1u && cap <= 3u) {
        rc = JBXVStmSec123DeleteDec(r);
    } else if (cap == kCapSec6) {
        rc = JBXVStmSec6DeleteDec(r);
    }
    if (rc != 0u) {
        VM_LOG_ERR("StmSecDeleteDec fail! chanNo[%d]\n", static_cast<int>(ChnNo(r)));
    }
    return rc;
}

// Stores the wanted state in SecCtrlDecMng before the call and in stDecConfig only after success.
// After a failure the two differ: the first holds the request, the second the last state that was
// accepted.
uint32_t JBXVStmSecSetDecSwitch(StmProcRecvChn *r, uint32_t on)
{
    StmProcSecCtrlDecMng &m = r->SecCtrlDecMng;
    if (m.pSecDecHandle == nullptr || m.DecInitFlg != 1u) {
        VM_LOG_ERR("chno. %u, InitFlage %u.\n", ChnNo(r), m.DecInitFlg);
        return 1u;
    }
    m.udwSecOpenFlag = on;
    EcDecParams p{};
    p.udwChanNo = ChnNo(r);
    p.udwOpenFlag = on;
    int32_t rc;
    {
        DecLock lock(&g_stVidSecSem);
        rc = VidEcDecControl(m.pSecDecHandle, ECDEC_SET_EC_SWITCH, &p);
    }
    if (rc != 0) {
        VM_LOG_ERR("fail to set dec chn: %d, switch %d!\n", static_cast<int>(ChnNo(r)), static_cast<int>(on));
        return 1u;
    }
    r->stDecConfig[kDecCfgSecEnable] = on;
    return 0u;
}

uint32_t JBXVStmSec6SetDecSwitch(StmProcRecvChn *r, uint32_t on)
{
    StmProcSecCtrlDecMng &m = r->SecCtrlDecMng;
    if (m.pSecDecHandle == nullptr || m.DecInitFlg != 1u) {
        VM_LOG_ERR("chno. %u, InitFlage %u.\n", ChnNo(r), m.DecInitFlg);
        return 1u;
    }
    m.udwSecOpenFlag = on;
    uint32_t rc;
    {
        // Every call into a SEC6 decoder holds its own lock, the switch as well as the intake.
        DecLock lock(&g_stVidSec6DecSem);
        // The decoder answers with the open flag now in force.
        const uint32_t now = static_cast<sec6::JbxvSec6DecAdapt *>(m.pSecDecHandle)->Sec6DecSetOpenFlag(on);
        // The answer is compared with the request reduced to 0 or 1: for an on value of 7 the
        // decoder must answer 1, while both records keep the 7.
        rc = now == (on != 0u ? 1u : 0u) ? 0u : 1u;
    }
    if (rc != 0u) {
        VM_LOG_ERR("fail to set dec chn: %d, switch %d!\n", static_cast<int>(ChnNo(r)), static_cast<int>(on));
        return 1u;
    }
    r->stDecConfig[kDecCfgSecEnable] = on;
    return 0u;
}

// Applies the open flag kept in the record to a running decoder again. Capabilities 1 and 2 are
// left untouched and still give 0, so success doesn't prove that a switch took place.
uint32_t JBXVStmSetSecDecChnOpenFlag(StmProcRecvChn *r)
{
    const uint32_t cap = Cap(r);
    if (cap != 3u && cap != kCapSec6) {
        SP_TRACE(2u, "invalid sec cap!\n");
        return 0u;
    }
    const uint32_t open = r->SecCtrlDecMng.udwSecOpenFlag;
    const uint32_t rc = cap == kCapSec6 ? JBXVStmSec6SetDecSwitch(r, open) : JBXVStmSecSetDecSwitch(r, open);
    if (rc != 0u) {
        VM_LOG_ERR("chn %d state set fail", static_cast<int>(ChnNo(r)));
        return 1u;
    }
    return 0u;
}

// Entry point that can be called repeatedly: a channel with a running decoder just gets its open
// flag applied again, another one gets a decoder. An id below the receive base passes the check
// here and is refused in JBXVStmSecCreateDec.
uint32_t JBXVStmSecCtrlDecChn(StmProcRecvChn *r)
{
    if (ChnNo(r) > kMaxChnNo) {
        VM_LOG_ERR("err! ChnId: %d is out of range!\n", static_cast<int>(ChnNo(r)));
        return 1u;
    }
    if (r->SecCtrlDecMng.DecInitFlg == 1u) {
        const uint32_t rc = JBXVStmSetSecDecChnOpenFlag(r);
        if (rc != 0u) {
            VM_LOG_ERR("JBXVStmSetSecDecChnOpenFlag error! ret: %d!\n", static_cast<int>(rc));
        }
        return rc;
    }
    const uint32_t rc = JBXVStmSecCreateDec(r);
    if (rc != 0u) {
        VM_LOG_ERR("JBXVStmSecCreateDec error! ret: %d!\n", static_cast<int>(rc));
        return rc;
    }
    SP_TRACE(JBXV_TRACE_INFO, "JBXVStmSecCreateDec success!\n");
    return 0u;
}

// Tells a VidEc decoder the new protocol. It needs the handle but doesn't look at DecInitFlg, and
// it leaves kDecCfgProto in stDecConfig as it is.
uint32_t JBXVStmSecSetDecVidPtl(StmProcRecvChn *r, uint32_t protocol)
{
    StmProcSecCtrlDecMng &m = r->SecCtrlDecMng;
    if (m.pSecDecHandle == nullptr) {
        return 1u;
    }
    EcDecParams p{};
    p.udwChanNo = ChnNo(r);
    p.udwVidPtl = protocol;
    int32_t rc;
    {
        DecLock lock(&g_stVidSecSem);
        rc = VidEcDecControl(m.pSecDecHandle, ECDEC_SET_VID_PROT, &p);
    }
    if (rc != 0) {
        VM_LOG_ERR("fail to set dec chn: %d, udwVidPtl: %d!\n", static_cast<int>(ChnNo(r)), static_cast<int>(protocol));
        return 1u;
    }
    return 0u;
}

uint32_t JBXVStmSec6SetDecVidPtl(StmProcRecvChn *r, uint32_t protocol)
{
    auto *dec = static_cast<sec6::JbxvSec6DecAdapt *>(r->SecCtrlDecMng.pSecDecHandle);
    if (dec == nullptr) {
        return 1u;
    }
    DecLock lock(&g_stVidSec6DecSem);
    return dec->Sec6DecProtoChangeProc(protocol) == 0u ? 0u : 1u;
}

// Passes a sequence number to the channel's SEC6 decoder, so the handle must be a SEC6 adapter.
// chnNo is the full channel id, with the receive base still in it. Protocols other than 2 and 3
// are left without a log line.
void JBXVStmSec6SetFirstRtpSeqNum(uint32_t chnNo, uint16_t seq)
{
    StmProcRecvChn *r = chnNo >= JBXV_STMPROC_RECV_CHN_BASE
                            ? JBXVStmProcGetOneRecvChnMgntByIdx(chnNo - JBXV_STMPROC_RECV_CHN_BASE)
                            : nullptr;
    if (r == nullptr) {
        VM_LOG_ERR("pstRecvChn is null");
        return;
    }
    const uint32_t proto = r->stDecConfig[kDecCfgProto];
    if (proto != 2u && proto != 3u) {
        return;
    }
    auto *dec = static_cast<sec6::JbxvSec6DecAdapt *>(r->SecCtrlDecMng.pSecDecHandle);
    if (dec == nullptr) {
        VM_LOG_ERR("sec6DecAdapter is nullptr");
        return;
    }
    DecLock lock(&g_stVidSec6DecSem);
    dec->Sec6SetPreSendRealSeq(seq);
}

namespace {

constexpr uint32_t kMinDecLen = 13u;
constexpr uint32_t kMaxDecLen = 2048u;
constexpr uint32_t kStatFecDec = 17u;
constexpr uint32_t kFailSecondMs = 1000u;
constexpr uint32_t kCapPlain = 9700u;
// First and last code of the range in which a packet stays with the caller. As signed values both
// are negative but keep their order, so 0x82000003 lies inside and 0x82000010 outside.
constexpr int32_t kOwnedByCallerFirst = static_cast<int32_t>(0x82000000u);
constexpr int32_t kOwnedByCallerLast = static_cast<int32_t>(0x8200000Fu);

// Keeps the running times of both decoder families. With a total of 40 ms, a packet count of 9 and
// a new call of 5 ms, the total becomes 45 and the mean 5. While the count is 0 the mean is the
// total, which avoids a division by zero.
void DecTiming(StmProcSecCtrlDecMng &m, uint32_t elapsed)
{
    // The packet count is the decoder output's (its callback counts it); the record has no
    // second one for the calls.
    const bool first = m.SecTotilTime == 0u && m.SecMaxTime == 0u;
    m.SecTotilTime += elapsed;
    m.SecMeanTime = m.SecRTPCnt != 0u ? m.SecTotilTime / m.SecRTPCnt : m.SecTotilTime;
    m.SecCurTime = elapsed;
    m.SecMaxTime = elapsed > m.SecMaxTime ? elapsed : m.SecMaxTime;
    // A fresh record has a minimum of 0, which no unsigned time can undercut, so the first call
    // has to set it.
    m.SecMinTime = (first || elapsed < m.SecMinTime) ? elapsed : m.SecMinTime;
}

void GiveBackDec(StmProcRecvChn *r, uint8_t *packet)
{
    (void)JBXVStmDecRtnfreeRtpBuf(ChnNo(r), packet);
}

// A packet no FEC decoder takes: straight to the depacketiser of the channel's protocol, which
// owns it from the call on.
uint32_t PlainDepacketise(StmProcRecvChn *r, uint8_t *packet, uint32_t length)
{
    (void)JBXVStmProcAdaptStmCapture(kCapPlain, ChnNo(r), packet, length);
    const uint32_t proto = r->stDecConfig[kDecCfgProto];
    uint32_t rc = 1u;
    if (proto == 2u || proto == 3u) {
        auto *h = static_cast<Rfc3984Handle *>(r->pRfc3984Handle);
        // Without a depacketiser object nothing would take the packet over, so it goes back to the
        // pool and rc keeps its starting value of 1.
        if (h != nullptr && h->pFxns != nullptr) {
            rc = static_cast<uint32_t>(h->pFxns->Rfc3984Process(h, packet, static_cast<int32_t>(length), 0u, 0u, 0u));
        } else {
            GiveBackDec(r, packet);
        }
    } else {
        // H.263 and RTV unpacking are not part of this road: the packet goes back.
        GiveBackDec(r, packet);
    }
    // The result is logged and passed up, but the packet isn't returned here: it has already been
    // given back above or belongs to the depacketiser, and a second return would free it twice.
    if (rc != 0u) {
        VM_LOG_ERR("fail to unpacking a rtp packet! udwDecNo %d, udwDecProto %d, ulRet 0x%08x \n",
                   static_cast<int>(r->stDecConfig[kDecCfgDecNo]), static_cast<int>(proto), rc);
    }
    SP_TRACE(JBXV_TRACE_DEBUG, "InitFlage %u! udwDecNo %d, udwDecProto %d, ulRet 0x%08x \n",
             r->SecCtrlDecMng.DecInitFlg, static_cast<int>(r->stDecConfig[kDecCfgDecNo]), static_cast<int>(proto), rc);
    return rc;
}

}  // namespace

// Expects a valid VidEc handle, which JBXVStmSecRtpDecProcess has checked. Recovered packets don't
// come back from this call; they leave through the callbacks set at creation.
uint32_t JBXVStmSec123RtpDecProcess(StmProcRecvChn *r, uint8_t *packet, uint32_t length)
{
    StmProcSecCtrlDecMng &m = r->SecCtrlDecMng;
    JBXVStmProcStat(kStatFecDec);
    // Read before the lock is taken, so the measured time includes waiting for another channel's
    // FEC call. The unsigned difference stays right when the millisecond counter wraps.
    const uint32_t start = JBXVStmProcAdaptGetMsTime();
    int32_t rc;
    {
        DecLock lock(&g_stVidSecSem);
        rc = VidEcDecProcess(m.pSecDecHandle, packet, static_cast<int32_t>(length));
    }
    DecTiming(m, JBXVStmProcAdaptGetMsTime() - start);
    if (rc == 0) {
        return 0u;
    }
    VM_LOG_ERR("EcDecProcess error, return: 0x%x!\n", static_cast<uint32_t>(rc));
    // Codes of this range mean the object refused the call before it took the packet.
    if (rc >= kOwnedByCallerFirst && rc <= kOwnedByCallerLast) {
        VM_LOG_ERR("EcDecProcess error! free buf, chanId(%u), dataLen(%u)!\n", ChnNo(r), length);
        GiveBackDec(r, packet);
    }
    return 1u;
}

// SEC6 counterpart of JBXVStmSec123RtpDecProcess. It turns away a protocol other than 2 or 3
// before the decoder sees the packet, and in that case gives the packet back itself.
uint32_t JBXVStmSec6RtpDecProcess(StmProcRecvChn *r, uint8_t *packet, uint32_t length)
{
    StmProcSecCtrlDecMng &m = r->SecCtrlDecMng;
    const uint32_t proto = r->stDecConfig[kDecCfgProto];
    if (proto != 2u && proto != 3u) {
        SP_TRACE(JBXV_TRACE_WARN, "chan %d protocol %d, is not support SEC6.0!\n", static_cast<int>(ChnNo(r)),
                 static_cast<int>(proto));
        GiveBackDec(r, packet);
        return 1u;
    }
    auto *dec = static_cast<sec6::JbxvSec6DecAdapt *>(m.pSecDecHandle);
    const uint32_t start = JBXVStmProcAdaptGetMsTime();
    uint32_t rc;
    {
        DecLock lock(&g_stVidSec6DecSem);
        rc = dec->Sec6RtpPackRecover(packet, length);
    }
    const uint32_t now = JBXVStmProcAdaptGetMsTime();
    DecTiming(m, now - start);
    if (rc == 0u) {
        return 0u;
    }
    // Counts failures in windows of one second that a failure opens. With a window begun at 5000,
    // a failure at 5400 raises the count to 2, and one at 6000 starts a new window with a count of
    // 1. Without failures the old count stands, so a reader must look at the start time as well.
    if (now - m.udwSec6FailSecStart >= kFailSecondMs) {
        m.udwSec6FailSecStart = now;
        m.udwSec6FailInSec = 0u;
    }
    m.udwSec6FailInSec += 1u;
    VM_LOG_ERR("Sec6RtpPackRecover FAIL, return: %d!\n", static_cast<int>(rc));
    // The adapter hands a refused packet back itself; what it kept is its own.
    return 1u;
}

uint32_t JBXVStmSecRtpDecProcess(StmProcRecvChn *r, uint8_t *packet, uint32_t length)
{
    if (r == nullptr || packet == nullptr) {
        return 1u;
    }
    // Both bounds are allowed lengths: 13 and 2048 pass, while 12 and 2049 send the packet back to
    // its pool with a result of 1.
    if (length < kMinDecLen || length > kMaxDecLen) {
        VM_LOG_ERR("chn: %d dataLen %d is out of range!\n", static_cast<int>(ChnNo(r)), static_cast<int>(length));
        GiveBackDec(r, packet);
        return 1u;
    }
    const StmProcSecCtrlDecMng &m = r->SecCtrlDecMng;
    // Both tests are needed, because a failed SEC6 deletion leaves a handle with the flag cleared.
    if (m.pSecDecHandle != nullptr && m.DecInitFlg == 1u) {
        const uint32_t cap = Cap(r);
        if (cap >= 1u && cap <= 3u) {
            return JBXVStmSec123RtpDecProcess(r, packet, length);
        }
        if (cap == kCapSec6) {
            return JBXVStmSec6RtpDecProcess(r, packet, length);
        }
        // A capability without an FEC family must not strand the packet: the plain road.
    }
    return PlainDepacketise(r, packet, length);
}

namespace {

uint32_t CtrlDecChn(StmProcRecvChn *r, uint32_t)
{
    return JBXVStmSecCtrlDecChn(r);
}

// Gives out the handle only if it is a running VidEc object. A SEC6 adapter sits in the same void
// pointer field, and a caller treating it as VidEc would read the wrong type.
void *EcDecHandle(StmProcRecvChn *r)
{
    const uint32_t cap = Cap(r);
    return (cap >= 1u && cap <= 3u && r->SecCtrlDecMng.DecInitFlg == 1u) ? r->SecCtrlDecMng.pSecDecHandle : nullptr;
}

// Read from the decoder's output callback, which runs inside a SEC6 decoder call and so under
// the SEC6 decoder lock its caller holds: taking the lock again here would wait for ever.
int32_t Sec6FailedGroups(StmProcRecvChn *r, uint32_t *count)
{
    // The cast alone doesn't touch the object; it is used only after the capability has shown that
    // it is a SEC6 adapter. On a result of -1 the count is left unwritten.
    auto *dec = static_cast<sec6::JbxvSec6DecAdapt *>(r->SecCtrlDecMng.pSecDecHandle);
    if (dec == nullptr || Cap(r) != kCapSec6) {
        return -1;
    }
    *count = static_cast<uint32_t>(dec->recoverFailNum());
    return 0;
}

// Starts from a copy of the send table and adds the receive entries, so one table serves both
// directions. Encoder entries are changed in JbxvStmSecCtrlSendFns, not here.
StmProcFecCtrlFns MakeFns()
{
    StmProcFecCtrlFns f = *JbxvStmSecCtrlSendFns();
    f.createDec = JBXVStmSecCreateDec;
    f.deleteDec = JBXVStmSecDeleteDec;
    f.deleteSec6Dec = JBXVStmSec6DeleteDec;
    f.ctrlDecChn = CtrlDecChn;
    f.decSwitch = JBXVStmSecSetDecSwitch;
    f.sec6DecSwitch = JBXVStmSec6SetDecSwitch;
    f.setDecVidPtl = JBXVStmSecSetDecVidPtl;
    f.sec6SetDecVidPtl = JBXVStmSec6SetDecVidPtl;
    f.ecDecHandle = EcDecHandle;
    f.sec6FailedGroups = Sec6FailedGroups;
    f.decProcess = JBXVStmSecRtpDecProcess;
    f.sec6FirstSeq = JBXVStmSec6SetFirstRtpSeqNum;
    return f;
}

}  // namespace

const StmProcFecCtrlFns *JbxvStmSecCtrlFns()
{
    // Built at the first call, not at load time, since the send table it copies is itself a static
    // object of another source file with no fixed order of initialisation between the two.
    static const StmProcFecCtrlFns fns = MakeFns();
    return &fns;
}
