// The FEC decoders of the receive channels: a VidEc decoder for capabilities 1 to 3 or the
// channel's SEC6 decoder for 5, made, switched, told a new protocol and deleted. Calls into a
// VidEc object run under the FEC lock, calls into a SEC6 decoder under the SEC6 decoder lock.
#include "jbxv_secctrl_dec.h"

#include <cstring>

#include "jbxv_secctrl_enc.h"
#include "jbxv_stmproc_internal.h"
#include "sec6_dec_adapt.h"
#include "sec6_objects.h"
#include "vyra_video_log.h"
#include "vyra_video_stmproc.h"
#include "vyra_video_videc.h"

namespace {

constexpr uint32_t kMaxChnNo = 61u;
constexpr uint32_t kCapSec6 = 5u;

class DecLock {
public:
    explicit DecLock(OsSem *sem) : sem_(sem) { JBXVStmProcAdaptSmP(sem_); }
    ~DecLock() { JBXVStmProcAdaptSmV(sem_); }
    DecLock(const DecLock &) = delete;
    DecLock &operator=(const DecLock &) = delete;

private:
    OsSem *sem_;
};

struct DecMem {
    TagVidEcMemRec tab[VIDEC_MEM_TAB_MAX];
    int32_t count;
};
DecMem g_decMem[JBXV_STMPROC_RECV_CHN_NUM];

uint32_t ChnNo(const StmProcRecvChn *r)
{
    return r->stChnPublic.udwChnID;
}

uint32_t Cap(const StmProcRecvChn *r)
{
    return r->stDecConfig[kDecCfgSecCap];
}

int32_t RtnBuf(uint32_t chnNo, uint8_t *buf, uint32_t)
{
    return JBXVStmDecRtnfreeRtpBuf(chnNo, buf);
}

sec6::JbxvSec6DecAdapt *Sec6Of(const StmProcRecvChn *r)
{
    return ChnNo(r) >= JBXV_STMPROC_RECV_CHN_BASE ? JBXVStmProcGetOneSec6DecChn(ChnNo(r) - JBXV_STMPROC_RECV_CHN_BASE)
                                                  : nullptr;
}

}  // namespace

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
    std::memset(&mem, 0, sizeof mem);
    mem.count = VidEcDecGetAllocNum();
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
    if (JBXVStmSecMallocSechandle(mem.tab, mem.count, VIDEC_MEM_TAB_MAX) != 0u || mem.tab[0].pAlignAddr == nullptr) {
        VM_LOG_ERR("JBXVStmSecMallocSechandle error! sdwRtnVal: %d err! chid: %d.\n", 1, static_cast<int>(ChnNo(r)));
        return 1u;
    }
    void *h = mem.tab[0].pAlignAddr;
    {
        DecLock lock(&g_stVidSecSem);
        *static_cast<const VidEcDecIntfcFxns **>(h) = VidEcDecGetIntfcFxnc();
        if (VidEcDecInit(h, &p, mem.tab, mem.count) != 0) {
            VM_LOG_ERR("EcDecInit err!\n");
            JBXVStmSecFreeSecHandle(mem.tab, mem.count);
            return 1u;
        }
        if (VidEcDecSetRtpBufFunc(h, JBXVSecDecGetFreeRtpBuf, RtnBuf, JBXVStmDecSndFullRtpBuf) != 0) {
            VM_LOG_ERR("EcDecSetRtpBufFunc error! port: %u!\n", ChnNo(r));
            (void)VidEcDecFree(h, mem.tab);
            JBXVStmSecFreeSecHandle(mem.tab, mem.count);
            return 1u;
        }
    }
    m.pSecDecHandle = h;
    m.DecInitFlg = 1u;
    m.udwSecOpenFlag = p.udwOpenFlag;
    SP_TRACE(JBXV_TRACE_INFO, "create success! port: %u, udwOpenFlag: %u, udwVidPtl: %u!", ChnNo(r), p.udwOpenFlag,
             p.udwVidPtl);
    return 0u;
}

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
    m.pSecDecHandle = dec;
    m.DecInitFlg = 1u;
    return JBXVStmSec6SetDecSwitch(r, 1u);
}

uint32_t JBXVStmSec6CreateDec(StmProcRecvChn *r)
{
    sec6::JbxvSec6DecAdapt *dec = Sec6Of(r);
    if (dec == nullptr) {
        VM_LOG_ERR("sec6DecHandle is Null");
        return 1u;
    }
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
    return (rc | freed) != 0 ? 1u : 0u;
}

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
        rc = now == (on != 0u ? 1u : 0u) ? 0u : 1u;
    }
    if (rc != 0u) {
        VM_LOG_ERR("fail to set dec chn: %d, switch %d!\n", static_cast<int>(ChnNo(r)), static_cast<int>(on));
        return 1u;
    }
    r->stDecConfig[kDecCfgSecEnable] = on;
    return 0u;
}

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
