// The routes main control builds and tears down: adding a local, remote or mouse route with
// its data channel and share-queue binding (a receive route added again changes the band),
// deleting one direction or every channel, and the video switch that connects a source channel
// to a destination channel.
#include <cstdio>
#include <cstring>

#include "swhv_internal.h"
#include "swhv_secprocess.h"
#include "switch_seam.h"
#include "vyra_video_buffer.h"
#include "vyra_video_msg_record.h"

namespace {

constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
constexpr uint32_t kBandUnit = 64u;
constexpr uint32_t kFecChanBase = 0x10000u;
constexpr uint32_t kDeletedProtocol = 106u;
constexpr uint32_t kRouteBufType = 1u;
constexpr uint32_t kAirAuxDot = 300u;

// A failure of the add and delete paths: the trace, the video log and the debug ring.
#define SWHV_ROUTE_FAIL(...)                               \
    do {                                                   \
        SWHV_TRACE_ERR(__VA_ARGS__);                       \
        VM_LOG_ERR(__VA_ARGS__);                           \
        SWHV_DebugLog(__func__, __LINE__, __VA_ARGS__);    \
    } while (0)

uint32_t RouteStream(const SWHV_ADD_ROUTER &r)
{
    return r.ucDir == 1u ? r.ucSndStrmNo : r.ucRcvStrmNo;
}

void SetAttrib(SWHV_VIDEO_ATTRIB_S *a, const SWHV_ADD_ROUTER &r)
{
    a->udwProtocol = r.ucProtocol;
    a->udwBand = r.uwRate;
    a->bIsH263Plus = r.ucIsH263Plus;
    a->udwType = r.ucType;
    a->bIsSvc = r.bIsSvc;
}

// A closed direction's attributes.
void ClearAttrib(SWHV_VIDEO_ATTRIB_S *a)
{
    a->udwProtocol = kDeletedProtocol;
    a->udwBand = 0;
    a->udwType = kAllOnes;
    a->bIsH263Plus = kAllOnes;
    a->bIsSvc = 0;
}

void SetSendSide(SWHV_CHAN_INFO_S *chan, const SWHV_ADD_ROUTER &r)
{
    SetAttrib(&chan->stSndAttrib, r);
    chan->udwSndBandMax = static_cast<uint32_t>(r.uwRate) * 10u / 8u;
    chan->udwSndIsH263Plus = r.ucIsH263Plus;
}

// The text of a switch result code in a log line.
const char *ErrText(uint32_t rc)
{
    static const char *const kTexts[] = {"null parameter",  "null output",       "channel number",
                                         "channel in use",  "channel off",       "queue exists",
                                         "no channel",      "record missing",    "no buffer",
                                         "queue init",      "full queue",        "sync"};
    if (rc >= SWHV_ERR_NULL_PARAM && rc <= SWHV_ERR_SYNC) {
        return kTexts[rc - SWHV_ERR_NULL_PARAM];
    }
    return rc == SWHV_RESULT_FAIL ? "failure" : "unknown";
}

// A result of the empty-queue calls that is an error code rather than a count.
bool IsErrCode(uint32_t rc)
{
    return rc >= SWHV_ERR_NULL_PARAM && rc <= SWHV_ERR_SYNC;
}

// The band of a remote channel moved to `band`: its empty queue grows or shrinks by whole 64
// units (at least 10 buffers are kept). `upper` is the band compared with the bound, and
// `tooLarge` the refusal's text.
uint32_t ChangeBand(SWHV_CHAN_INFO_S *chan, uint32_t band, uint32_t upper, bool sendSide)
{
    const uint32_t maxVal = SWHV_GetSwhvParam()->udwMaxRcvBand;
    const uint32_t dataNo = SwhvLoad(chan->udwS2VDataChanNo);
    if (band >= chan->udwBand) {
        if (upper > maxVal) {
            if (sendSide) {
                SWHV_ROUTE_FAIL("Change receive channel band, bitrate[%d] is too large", static_cast<int>(band));
            } else {
                SWHV_ROUTE_FAIL("Change receive channel band, bitrate[%u] is large than maxVal[%u]", band, maxVal);
            }
            return SWHV_ERR_NULL_PARAM;
        }
        const uint32_t want = (band - chan->udwBand) / kBandUnit;
        SWHV_TRACE_INFO("udwS2VDataChanNo[%u].", dataNo);
        const uint32_t added = SwhAddBuffToEmptyQueue(dataNo, want);
        if (IsErrCode(added)) {
            SWHV_ROUTE_FAIL("Change receive channel band, Add buff failure!");
            return 0;
        }
        SWHV_S2V_DATA_CHAN_S *data = SwhvGetS2VDataChan(dataNo);
        if (data != nullptr && SwhvSemTake(data->pSem, kSwhvS2VSemName, __func__, __LINE__)) {
            data->ucQueLen = static_cast<uint8_t>(data->ucQueLen + added);
            data->stEmptyQueInfo.udwQueLen += added;
            SwhvSemGive(data->pSem, kSwhvS2VSemName, __func__, __LINE__);
        }
        chan->udwBand += kBandUnit * added;
        SWHV_TRACE_INFO("Change receive channel band, Add %d Buff", static_cast<int>(added));
        return 0;
    }
    if (band == 0u) {
        SWHV_ROUTE_FAIL("Change receive channel band, bitrate[%d] is too small", static_cast<int>(band));
        return SWHV_ERR_NULL_PARAM;
    }
    SWHV_TRACE_INFO("Remove receive channel buffer");
    const uint32_t removed = SwhRemoveBuffFromEmptyQueue(dataNo, band / kBandUnit);
    if (IsErrCode(removed)) {
        SWHV_ROUTE_FAIL("Change receive channel band, Remove buff failure! ret[0x%x]", removed);
        return 0;
    }
    chan->udwBand -= kBandUnit * removed;
    SWHV_TRACE_INFO("Change receive channel band, Remove %d Buff", static_cast<int>(removed));
    return 0;
}

// The stream's share queue bound to `handle` (renewed on a second route).
void BindShareQueue(SWHV_CHAN_INFO_S *chan, uint32_t handle)
{
    (void)SwhvSetShareQHandleByStmNo(handle, chan->stmNO);
    SWHV_TRACE_INFO("shareQHandle=%d, pSwhvChan->stmNO=%d", static_cast<int>(handle), static_cast<int>(chan->stmNO));
}

// Deletes one handle of a channel record with its deletion call and clears it.
void DeleteHandle(void **handle, uint32_t (*del)(void *), const char *name, bool delAll)
{
    if (*handle == nullptr) {
        return;
    }
    const uint32_t rc = del(*handle);
    if (delAll) {
        SWHV_TRACE_INFO("delete %s", name);
        if (rc != 0u) {
            SWHV_ROUTE_FAIL("Del chan fail.");
        }
    } else {
        SWHV_TRACE_INFO("DELETE ONE VIDEO CHANNEL delete %s, result(%d)", name, static_cast<int>(rc));
    }
    *handle = nullptr;
}

void DeleteAllHandles(SWHV_CHAN_INFO_S *chan, bool delAll)
{
    DeleteHandle(&chan->pstSecRstRcvHandle, SWHV_DeleteOneEcDecChannl, "pstSecRstRcvHandle", delAll);
    DeleteHandle(&chan->pstSecDecSndHandle, SWHV_DeleteOneEcDecChannl, "pstSecDecSndHandle", delAll);
    DeleteHandle(&chan->pstSecEncSndHandle, SWHV_DeleteOneEcEncChannl, "pstSecEncSndHandle", delAll);
    DeleteHandle(&chan->pstH263PlusVsH263SndHandle, SWHV_DeleteOneH263PlusVsH263Channl,
                 "pstH263PlusVsH263SndHandle", delAll);
}

struct SwitchMsg {
    uint32_t srcStm;
    uint8_t srcLoc;
    uint32_t adapt;
    uint32_t dstStm;
    uint8_t dstLoc;
};

SWHV_CHAN_INFO_S *ChanOfStream(uint8_t isLocOrRem, uint32_t strmNo, uint32_t *chanNo)
{
    *chanNo = static_cast<uint32_t>(SWHV_GetSwhvChanNoByStrmNo(isLocOrRem, strmNo));
    return SWHV_GetSwhvChanInfoByChanNo(*chanNo);
}

// The destination takes the new source: a changed source resets its key-frame count, drops the
// old source's conversion object and restarts the destination's FEC objects.
uint32_t RefreshSiteChanlInfo(const SwitchMsg &m)
{
    SWHV_TRACE_INFO("srcStrmNO[%u] srcIsLocOrRem[%u] srcAdaptNO[%u] dstStrmNO[%u] dstIsLocOrRem[%u] ucDstAdaptNO[%u]",
                    m.srcStm, static_cast<uint32_t>(m.srcLoc), m.adapt, m.dstStm, static_cast<uint32_t>(m.dstLoc), 0u);
    uint32_t srcNo = 0;
    uint32_t dstNo = 0;
    SWHV_CHAN_INFO_S *src = ChanOfStream(m.srcLoc, m.srcStm, &srcNo);
    if (src == nullptr) {
        SWHV_TRACE_ERR("pstSrcChanInfo is NULL!");
        return 1;
    }
    SWHV_CHAN_INFO_S *dst = ChanOfStream(m.dstLoc, m.dstStm, &dstNo);
    if (dst == nullptr) {
        SWHV_TRACE_ERR("udwDstChanNo[%d] info is NULL.", static_cast<int>(dstNo));
        return 1;
    }
    if (dst->udwLastSrcChanNo != srcNo) {
        dst->udwKeyFrameCnt = 0;
        const uint32_t last = dst->udwLastSrcChanNo;
        if (last >= JBXV_GetMaxSwhvChanNum()) {
            SWHV_TRACE_ERR("udwLastSrcChanNo[%u] is invalid.", last);
        } else {
            SWHV_CHAN_INFO_S *old = SWHV_GetSwhvChanInfoByChanNo(last);
            if (old == nullptr) {
                SWHV_TRACE_ERR("pstLastSrcChanInfo[%d] info is NULL.", static_cast<int>(last));
            } else if (old->pstH263PlusVsH263SndHandle != nullptr) {
                SWHV_TRACE_INFO("DELETE ONE VIDEO CHANNEL delete LastSrcChan [%d]", static_cast<int>(last));
                const uint32_t rc = SWHV_DeleteOneH263PlusVsH263Channl(old->pstH263PlusVsH263SndHandle);
                if (rc != 0u) {
                    SWHV_TRACE_ERR("Del chan fail,Ret[%d].", static_cast<int>(rc));
                } else {
                    old->pstH263PlusVsH263SndHandle = nullptr;
                }
            }
        }
        if (dst->pstSecDecSndHandle != nullptr) {
            SWHV_TRACE_INFO("now enter clear sec Dec handle!");
            const int fecChan = static_cast<int>(dstNo + SWHV_CHAN_NUM + kFecChanBase);
            uint32_t rc = SWHV_StmSecSetDecSwitch(dst->pstSecDecSndHandle, fecChan, 0);
            if (rc != 0u) {
                SWHV_TRACE_ERR("EcDecControl close err sdwRet = 0x%x!", rc);
            }
            rc = SWHV_StmSecSetDecSwitch(dst->pstSecDecSndHandle, fecChan, 1);
            if (rc != 0u) {
                SWHV_TRACE_ERR("EcDecControl open err sdwRet = 0x%x!", rc);
            }
        }
        if (dst->pstSecEncSndHandle != nullptr) {
            SWHV_TRACE_INFO("now enter clear sec Enc handle!");
            uint32_t rc = SwhvStmSecSetEncSwitch(dst->pstSecEncSndHandle, 0);
            if (rc != 0u) {
                SWHV_TRACE_ERR("SwhProcVideoSwitchMsgFromMain EcEncControl close err sdwRet = 0x%x!", rc);
            }
            rc = SwhvStmSecSetEncSwitch(dst->pstSecEncSndHandle, 1);
            if (rc != 0u) {
                SWHV_TRACE_ERR("EcEncControl open err sdwRet = 0x%x!", rc);
            }
        }
    }
    dst->udwLastSrcChanNo = srcNo;
    dst->udwLastSrcStmNo = m.srcStm;
    (void)SWHV_CreateH263PlusVsH263Chn(m.srcLoc, m.dstLoc, src);
    return 0;
}

}  // namespace

// ---- Adding ----------------------------------------------------------------------------------

uint32_t SWHV_ProcAddOneVideoChanlMsgFromMain(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr || msg->ulParam1 == 0u) {
        SWHV_ROUTE_FAIL("invalid parameter!");
        return SWHV_ERR_NULL_PARAM;
    }
    void *buffer = reinterpret_cast<void *>(msg->ulParam1);
    if (msg->ulParam2 < sizeof(SWHV_ADD_ROUTER)) {
        // A record shorter than a route is not read past its end.
        (void)JBXV_ReturnBuffer_FuncLine(buffer, msg->ulParam2, kRouteBufType, __func__, __LINE__);
        SWHV_ROUTE_FAIL("invalid parameter! length[%u]", msg->ulParam2);
        return SWHV_ERR_NULL_PARAM;
    }
    SWHV_ADD_ROUTER r;
    std::memcpy(&r, buffer, sizeof r);
    (void)JBXV_ReturnBuffer_FuncLine(buffer, msg->ulParam2, kRouteBufType, __func__, __LINE__);
    SWHV_TRACE_INFO("isLocOrRem[%u] AdpNO[%u] StmType[%u] RcvStrmNo[%u] SndStrmNo[%u] Dir[%u]", r.isLocOrRem,
                    r.ucAdaptNO, r.ucStmType, r.ucRcvStrmNo, r.ucSndStrmNo, r.ucDir);
    uint32_t rc;
    if (r.ucIsDataAuxMouse == 1u) {
        rc = SWHV_ProcDataAuxScreenShareMouseChannel(r);
        if (rc != 0u) {
            SWHV_ROUTE_FAIL("SWHV add dataaux screen share failed! isLocOrRem[%u] AdaptNO[%u] StmType[%u] "
                            "RcvStrmNo[%u] SndStrmNo[%u] Dir[%u]",
                            r.isLocOrRem, r.ucAdaptNO, r.ucStmType, r.ucRcvStrmNo, r.ucSndStrmNo, r.ucDir);
        }
    } else if (r.isLocOrRem == 0u || r.ucAdaptNO != 0u) {
        rc = SWHV_AddLocVideoChanl(&r);
        if (rc != 0u) {
            SWHV_ROUTE_FAIL("SWHV_AddLocVideoChanl failed! isLocOrRem[%u] AdaptNO[%u] StmType[%u] RcvStrmNo[%u] "
                            "SndStrmNo[%u] Dir[%u]",
                            r.isLocOrRem, r.ucAdaptNO, r.ucStmType, r.ucRcvStrmNo, r.ucSndStrmNo, r.ucDir);
        }
    } else {
        rc = SWHV_AddRemVideoChanl(&r);
        if (rc != 0u) {
            SWHV_ROUTE_FAIL("SWHV_AddRemVideoChanl failed! isLocOrRem[%u] AdaptNO[%u] StmType[%u] RcvStrmNo[%u] "
                            "SndStrmNo[%u] Dir[%u]",
                            r.isLocOrRem, r.ucAdaptNO, r.ucStmType, r.ucRcvStrmNo, r.ucSndStrmNo, r.ucDir);
        }
    }
    return rc;
}

uint32_t SWHV_AddLocVideoChanl(const SWHV_ADD_ROUTER *route)
{
    const SWHV_ADD_ROUTER &r = *route;
    const uint32_t stream = RouteStream(r);
    SWHV_TRACE_INFO("ADD ONE VIDEO CHANNEL([%u, %u, %u, %u], [%u, %u, %u, %u], %u, %u)", r.isLocOrRem, r.ucStmType,
                    r.ucAdaptNO, r.ucRcvStrmNo, r.ucSndStrmNo, r.ucDir, r.ucProtocol, r.ucIsH263Plus, r.ucEcCap,
                    static_cast<uint32_t>(r.uwRate));
    if (r.ucStmType >= 3u && r.ucDir == 1u) {
        SWHV_ROUTE_FAIL("AddVidChanl, LocalSiteChanNO error!");
        return 1;
    }
    if (r.ucAdaptNO != 0u) {
        const int32_t holder = SWHV_GetLocChanNoByStreamNo(stream);
        SWHV_CHAN_INFO_S *h = holder >= 0 ? SWHV_GetSwhvChanInfoByChanNo(static_cast<uint32_t>(holder)) : nullptr;
        if (h != nullptr) {
            ++h->udwAdaptCnt;
        }
        SWHV_TRACE_INFO("AddVidChanl, strmNo(%u) ucSiteCN(%u) udwChanNoTemp(%u)", stream, r.ucStmType,
                        static_cast<uint32_t>(holder));
    }
    int32_t chanNo = SWHV_GetLocChanNoByStreamNo(stream);
    if (chanNo < 0) {
        chanNo = SWHV_GetOneUnusedSwhvChanByIsLocOrRem(0u, stream);
    }
    if (chanNo < 0) {
        SWHV_ROUTE_FAIL("Invalid chanNO(%u).", static_cast<uint32_t>(chanNo));
        return SWHV_ERR_CHAN_NO;
    }
    const auto ch = static_cast<uint32_t>(chanNo);
    SWHV_CHAN_INFO_S *chan = ch < SWHV_CHAN_NUM ? SWHV_GetSwhvChanInfoByChanNo(ch) : nullptr;
    if (chan == nullptr) {
        SWHV_ROUTE_FAIL("pSwhvChan[%u] is NULL.", ch);
        return SWHV_ERR_RECORD_MISSING;
    }
    chan->udwChanNo = ch;
    chan->udwStmType = r.ucStmType;
    chan->udwAdaptNO = r.ucAdaptNO;
    chan->udwEcCap = r.ucEcCap;
    chan->ucIsMouseChan = r.ucIsDataAuxMouse;
    chan->stmNO = stream;
    chan->isLocOrRem = 0;
    if (r.ucDir == 0u) {
        chan->udwRcvChanStatus = 1;
        SetAttrib(&chan->stRcvAttrib, r);
    } else {
        chan->stmNO = r.ucSndStrmNo;
        SwhvStore(chan->udwSndChanStatus, 1u);
        SetSendSide(chan, r);
    }
    const auto v2s = static_cast<uint32_t>(SWHV_GetDataChanNoBySwhvNo(ch));
    SwhvStore(chan->udwV2SDataChanNo, v2s);
    SWHV_SetSwhvChanNoToV2SInfo(v2s, ch);
    SWHV_TRACE_INFO("-----pSwhvChan->udwV2SDataChanNo = %u udwChanNo = %u-----", v2s, ch);
    const uint32_t bound = SWHV_BindVidToSwhvDataChan(ch);
    if (bound != 0u) {
        SWHV_ROUTE_FAIL("Bind chan fail. Ret[0x%x] ChanNo[%u][%s]", bound, ch, ErrText(bound));
    }
    if (chan->pstSecRstRcvHandle == nullptr) {
        chan->pstSecRstRcvHandle = SWHV_InitSecRestorHandle(static_cast<int>(ch + kFecChanBase), r.ucProtocol,
                                                            r.bIsSvc, r.ucIsH263Plus, 0);
    }
    return 0;
}

uint32_t SWHV_AddRemVideoChanl(const SWHV_ADD_ROUTER *route)
{
    const SWHV_ADD_ROUTER &r = *route;
    const uint32_t stream = RouteStream(r);
    uint32_t handle = 0;
    const uint32_t copied = SwhvCopyShareQHandleByStmNo(stream, r.shareQHandle, &handle);
    if (copied != 0u) {
        SWHV_ROUTE_FAIL("SwhvCopyShareQHandleByStmNo fail, shareQHandle[0x%x] ret[%d]", r.shareQHandle,
                        static_cast<int>(copied));
    }
    const uint32_t qHandle = r.shareQHandle;
    SWHV_TRACE_INFO("ADD ONE VIDEO CHANNEL([%u %u %u %u] [%u %u %u %u] %u %u 0x%x 0x%x %u %u)", r.isLocOrRem,
                    r.ucStmType, r.ucAdaptNO, r.ucRcvStrmNo, r.ucSndStrmNo, r.ucDir, r.ucProtocol, r.ucIsH263Plus,
                    r.ucEcCap, static_cast<uint32_t>(r.uwRate), qHandle, handle, static_cast<uint32_t>(r.bIsSvc),
                    static_cast<uint32_t>(r.ucType));
    int32_t chanNo = SWHV_GetRemChanNoByStreamNo(stream);
    if (chanNo < 0) {
        chanNo = SWHV_GetOneUnusedSwhvChanByIsLocOrRem(1u, stream);
    }
    if (chanNo < 0) {
        SWHV_ROUTE_FAIL("invalid remote swh chanNo");
        return SWHV_ERR_CHAN_NO;
    }
    const auto ch = static_cast<uint32_t>(chanNo);
    SWHV_CHAN_INFO_S *chan = SWHV_GetSwhvChanInfoByChanNo(ch);
    if (chan == nullptr) {
        SWHV_ROUTE_FAIL("pSwhvChan[%d] is NULL.", chanNo);
        return SWHV_ERR_RECORD_MISSING;
    }
    SWHV_TRACE_INFO("chanNo[%u].", ch);
    chan->udwStmType = r.ucStmType;
    chan->udwAdaptNO = r.ucAdaptNO;
    chan->udwChanNo = ch;
    chan->udwEcCap = r.ucEcCap;
    const uint32_t oldStm = chan->stmNO;
    chan->stmNO = stream;
    chan->isLocOrRem = 1;
    chan->ucIsMouseChan = r.ucIsDataAuxMouse;
    if (r.ucDir == 0u) {
        if (chan->udwRcvChanStatus != 1u) {
            chan->udwRcvChanStatus = 1;
            SetAttrib(&chan->stRcvAttrib, r);
            const auto s2v = static_cast<uint32_t>(SWHV_GetDataChanNoBySwhvNo(ch));
            SwhvStore(chan->udwS2VDataChanNo, s2v);
            chan->stmNO = r.ucRcvStrmNo;
            SWHV_TRACE_INFO("udwS2VDataChanNo[%u] udwRcvStmNO[%u].", s2v, chan->stmNO);
            BindShareQueue(chan, qHandle);
            SWHV_SetSwhvChanNoToS2VInfo(s2v, ch);
            const uint32_t bound = SWHV_BindSwhToVidDataChan(ch);
            if (bound != 0u) {
                SWHV_ROUTE_FAIL("Bind chan fail. Ret[0x%x] ChanNo[%u]", bound, ch);
            }
            if (chan->pstSecRstRcvHandle == nullptr) {
                chan->pstSecRstRcvHandle = SWHV_InitSecRestorHandle(static_cast<int>(ch + kFecChanBase), r.ucProtocol,
                                                                    r.bIsSvc, r.ucIsH263Plus, 1);
            }
            return 0;
        }
        SetAttrib(&chan->stRcvAttrib, r);
        SWHV_TRACE_INFO("AddVidChanl, Rcv direction udwRcvStmNO old[%u] new[%u]", oldStm,
                        static_cast<uint32_t>(r.ucRcvStrmNo));
        chan->stmNO = r.ucRcvStrmNo;
        BindShareQueue(chan, qHandle);
        return ChangeBand(chan, r.uwRate, r.uwRate, false);
    }
    if (SwhvLoad(chan->udwSndChanStatus) != 1u) {
        chan->stmNO = r.ucSndStrmNo;
        SwhvStore(chan->udwSndChanStatus, 1u);
        SetSendSide(chan, r);
        SWHV_TRACE_INFO("SWHV->RTP chanNo[%u].", ch);
        BindShareQueue(chan, qHandle);
        if (chan->pstSecDecSndHandle == nullptr) {
            chan->pstSecDecSndHandle = SWHV_InitSecDecHandle(static_cast<int>(ch + SWHV_CHAN_NUM + kFecChanBase),
                                                             r.ucProtocol, r.bIsSvc, r.ucIsH263Plus);
        }
        return ChangeBand(chan, r.uwRate, r.uwRate / 2u, true);
    }
    SetSendSide(chan, r);
    SWHV_TRACE_INFO("AddVidChanl, Snd direction udwSndStmNO old[%u] new[%u]", oldStm,
                    static_cast<uint32_t>(r.ucSndStrmNo));
    chan->stmNO = r.ucSndStrmNo;
    BindShareQueue(chan, qHandle);
    return 0;
}

uint32_t SWHV_ProcDataAuxScreenShareMouseChannel(SWHV_ADD_ROUTER route)
{
    const SWHV_ADD_ROUTER &r = route;
    const uint32_t stream = RouteStream(r);
    int32_t chanNo = SWHV_GetRemChanNoByStreamNo(stream);
    if (chanNo < 0) {
        chanNo = SWHV_GetOneUnusedSwhvChanByIsLocOrRem(1u, stream);
    }
    if (chanNo < 0) {
        SWHV_ROUTE_FAIL("Invalid chanNO(%d).", chanNo);
        return SWHV_ERR_CHAN_NO;
    }
    SWHV_TRACE_INFO("udwChanNo[%u].", static_cast<uint32_t>(chanNo));
    SWHV_CHAN_INFO_S *chan = SWHV_GetSwhvChanInfoByChanNo(static_cast<uint32_t>(chanNo));
    if (chan == nullptr) {
        SWHV_ROUTE_FAIL("pSwhvChan[%d] is NULL.", chanNo);
        return SWHV_ERR_RECORD_MISSING;
    }
    chan->ucIsMouseChan = r.ucIsDataAuxMouse;
    chan->udwStmType = r.ucStmType;
    chan->udwAdaptNO = r.ucAdaptNO;
    if (r.ucDir == 1u) {
        SwhvStore(chan->udwSndChanStatus, 1u);
    } else {
        chan->udwRcvChanStatus = 1;
    }
    chan->stmNO = stream;
    chan->isLocOrRem = 1;
    SWHV_TRACE_INFO("ADD ONE MOUSE CHAN!!!udwChanNo[%d] stmNO[%d] udwStmType[%d] udwAdaptNO[%d] shareQHandle[%u]",
                    chanNo, static_cast<int>(chan->stmNO), static_cast<int>(chan->udwStmType),
                    static_cast<int>(chan->udwAdaptNO), r.shareQHandle);
    uint32_t h = 0;
    const uint32_t copied = SwhvCopyShareQHandleByStmNo(stream, r.shareQHandle, &h);
    if (copied != 0u) {
        SWHV_ROUTE_FAIL("SwhvCopyShareQHandleByStmNo fail, shareQHandle[%u] ret[%d]", r.shareQHandle,
                        static_cast<int>(copied));
    }
    SWHV_TRACE_INFO("SwhvCopyShareQHandleByStmNo oldQueHandle[%u] newQueHandle[%u]", SwhvGetShareQHandleByStmNo(stream),
                    h);
    const uint32_t set = SwhvSetShareQHandleByStmNo(h, stream);
    if (set != 0u) {
        SWHV_ROUTE_FAIL("Failed to set the binding relationship between pSwhvChan->stmNO:[%d] and shareQHandle:[%d].",
                        static_cast<int>(chan->stmNO), static_cast<int>(h));
    }
    return set;
}

// ---- Deleting --------------------------------------------------------------------------------

uint32_t SWHV_ProcDelOneVideoChanlMsgFromMain(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        SWHV_ROUTE_FAIL("pCtrlMsg is NULL.");
        return 1;
    }
    const uint32_t stream = msg->usSubMsgID;
    const auto isLocOrRem = static_cast<uint8_t>(msg->ulParam1 & 0xFFu);
    const auto dir = static_cast<uint32_t>((msg->ulParam1 >> 8) & 0xFFu);
    const int32_t chanNo = SWHV_GetSwhvChanNoByStrmNo(isLocOrRem, stream);
    if (chanNo < 0) {
        SWHV_ROUTE_FAIL("Error, DelVidChanl, This site is not existed!");
        return SWHV_ERR_CHAN_NO;
    }
    const auto ch = static_cast<uint32_t>(chanNo);
    SWHV_CHAN_INFO_S *chan = SWHV_GetSwhvChanInfoByChanNo(ch);
    if (chan == nullptr) {
        SWHV_ROUTE_FAIL("pSwhvChan is NULL.");
        return 1;
    }
    if (chan->ucIsMouseChan != 0u) {
        SWHV_TRACE_INFO("DELETE ONE MOUSE CHANNEL(%d, %d, %d)", static_cast<int>(stream), isLocOrRem,
                        static_cast<int>(dir));
        if (dir == 0u) {
            chan->udwRcvChanStatus = 0;
        } else {
            SwhvStore(chan->udwSndChanStatus, 0u);
        }
        (void)SwhvSetShareQHandleByStmNo(0u, stream);
        if (SWHV_InitOneSwhvChanlInfo(ch) != 0u) {
            SWHV_ROUTE_FAIL("Init chan fail.");
            return 1;
        }
        return 0;
    }
    SWHV_TRACE_INFO("DELETE ONE VIDEO CHANNEL(%d, %d, %d)", static_cast<int>(stream), isLocOrRem, static_cast<int>(dir));
    if (dir == 0u) {
        if (chan->udwStmType == 2u) {
            SWHV_TRACE_INFO("AIR_AUX delete SWHV dot!");
            JBXV_TestDotAdd(kAirAuxDot);
        }
        chan->udwRcvChanStatus = 0;
        ClearAttrib(&chan->stRcvAttrib);
        chan->udwRcvFirstPkt = 0;
        chan->udwRcvFirstFrame = 0;
        (void)SwhvSetShareQHandleByStmNo(0u, stream);
    } else {
        SwhvStore(chan->udwSndChanStatus, 0u);
        ClearAttrib(&chan->stSndAttrib);
        chan->udwRcvFirstPkt = 0;
        chan->udwRcvFirstFrame = 0;
        // A remote send channel keeps its binding until the stream's local route or the whole
        // channel goes.
        if (isLocOrRem == 0u) {
            (void)SwhvSetShareQHandleByStmNo(0u, stream);
        }
    }
    if (SWHV_DeleteBindingDataChanFromSwhvChan(ch) != 0u) {
        SWHV_TRACE(JBXV_TRACE_WARN, "Del chan fail.");
    }
    SWHV_TRACE_INFO("strmNO:%u, isLocOrRem:%u, SwhvChanNo:%u, RcvChanStatus:%u, SndChanStatus:%u", chan->stmNO,
                    static_cast<uint32_t>(chan->isLocOrRem), ch, chan->udwRcvChanStatus,
                    SwhvLoad(chan->udwSndChanStatus));
    if (chan->udwRcvChanStatus != 0u || SwhvLoad(chan->udwSndChanStatus) != 0u) {
        return 0;
    }
    DeleteAllHandles(chan, false);
    for (uint32_t other = 0; other < JBXV_GetMaxSwhvChanNum(); ++other) {
        SWHV_CHAN_INFO_S *c = SWHV_GetSwhvChanInfoByChanNo(other);
        if (c != nullptr && c->udwLastSrcChanNo == ch) {
            c->udwLastSrcChanNo = kAllOnes;
            c->udwLastSrcStmNo = kAllOnes;
        }
    }
    (void)SwhvSetShareQHandleByStmNo(0u, stream);
    if (SWHV_InitOneSwhvChanlInfo(ch) != 0u) {
        SWHV_ROUTE_FAIL("Init chan fail.");
        return 1;
    }
    return 0;
}

uint32_t SWHV_ProcDelAllVideoChanlMsgFromMain(const JBXV_S_MESSAGE *)
{
    SWHV_TRACE_INFO("DELETE ALL VIDEO CHANNEL");
    for (uint32_t ch = 0; ch < SWHV_CHAN_NUM; ++ch) {
        SWHV_CHAN_INFO_S *chan = SWHV_GetSwhvChanInfoByChanNo(ch);
        if (chan == nullptr) {
            continue;
        }
        if (chan->udwStmType == 2u) {
            JBXV_TestDotAdd(kAirAuxDot);
        }
        DeleteAllHandles(chan, true);
        chan->udwRcvChanStatus = 0;
        SwhvStore(chan->udwSndChanStatus, 0u);
        const uint32_t rc = SWHV_DeleteBindingDataChanFromSwhvChan(ch);
        if (rc != 0u && rc != SWHV_ERR_NO_BUFFER) {
            SWHV_ROUTE_FAIL("Del chan fail.");
        }
        if (SWHV_InitOneSwhvChanlInfo(ch) != 0u) {
            SWHV_ROUTE_FAIL("Init chan fail.");
        }
    }
    for (uint32_t s = 0; s <= SWHV_MAX_STREAM_NO; ++s) {
        if (SwhvSetShareQHandleByStmNo(0u, s) != 0u) {
            SWHV_ROUTE_FAIL("Delete connect Err! udwIndex[%d]", static_cast<int>(s));
            return 1;
        }
    }
    return 0;
}

// ---- The video switch ------------------------------------------------------------------------

uint32_t SWHV_ProcVideoSwitchMsgFromMain(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        return 1;
    }
    SwitchMsg m;
    m.srcStm = static_cast<uint32_t>(msg->ulParam1 & 0xFFu);
    m.srcLoc = static_cast<uint8_t>((msg->ulParam1 >> 8) & 0xFFu);
    m.adapt = static_cast<uint32_t>((msg->ulParam1 >> 16) & 0xFFu);
    m.dstStm = static_cast<uint32_t>((msg->ulParam1 >> 24) & 0xFFu);
    m.dstLoc = static_cast<uint8_t>(msg->ulParam2 & 0xFFu);
    SWHV_TRACE_INFO("SWITCH VIDEO: Src(%d, %d, %d), Dst(%d, %d, %d)", static_cast<int>(m.srcStm), m.srcLoc,
                    static_cast<int>(m.adapt), static_cast<int>(m.dstStm), m.dstLoc, 0);
    uint32_t srcNo = 0;
    SWHV_CHAN_INFO_S *src = ChanOfStream(m.srcLoc, m.srcStm, &srcNo);
    if (srcNo >= JBXV_GetMaxSwhvChanNum()) {
        SWHV_TRACE_ERR("udwSrcChanNo[%u] is invalid.", srcNo);
    }
    SWHV_TRACE_INFO("udwSrcChanNo = %d", static_cast<int>(srcNo));
    if (src == nullptr) {
        SWHV_TRACE_ERR("pstSrcChanInfo is NULL!");
        return 1;
    }
    uint32_t dstNo = 0;
    SWHV_CHAN_INFO_S *dst = ChanOfStream(m.dstLoc, m.dstStm, &dstNo);
    SWHV_TRACE_INFO("udwDstChanNo = %d", static_cast<int>(dstNo));
    if (dst == nullptr) {
        SWHV_TRACE_ERR("pstSrcChanInfo is NULL!");
        return 1;
    }
    if (src->udwStmType != dst->udwStmType) {
        SWHV_TRACE_ERR("VidSwhMsg, ucSrcSiteCN != ucDstSiteCN");
        return 1;
    }
    if (m.dstLoc == 0u && dst->udwStmType == 0u && SwhvLoad(dst->udwSndChanStatus) != 0u) {
        SWHV_TRACE_ERR("VidSwhMsg, Error, DstSite is MultiPicSite!");
        return 1;
    }
    for (uint32_t ch = 0; ch < JBXV_GetMaxRemChanNum(); ++ch) {
        SWHV_CHAN_INFO_S *c = SWHV_GetSwhvChanInfoByChanNo(ch);
        if (c != nullptr && c != src && c->udwStmType == src->udwStmType) {
            c->udwIsSelSrc = 0;
        }
    }
    src->udwIsSelSrc = 1;
    if (RefreshSiteChanlInfo(m) != 0u) {
        SWHV_TRACE_ERR("SwhRefreshSiteChanlInfo failed!");
        return 1;
    }
    return 0;
}

uint32_t SWHV_ProcSrcChanUnavailable(uint8_t isDst, uint32_t chanNo)
{
    SWHV_CHAN_INFO_S *chan = SWHV_GetSwhvChanInfoByChanNo(chanNo);
    if (isDst == 0u) {
        if (chan != nullptr) {
            chan->udwLastSrcChanNo = kAllOnes;
            chan->udwLastSrcStmNo = kAllOnes;
        }
        SWHV_TRACE_ERR("VidSwhMsg, Source Main Stream is not existed!");
        return 1;
    }
    if (chanNo == kAllOnes) {
        SWHV_TRACE_ERR("VidSwhMsg, Destination channel is not Opened!");
        return 1;
    }
    if (chan != nullptr) {
        chan->udwLastSrcChanNo = kAllOnes;
        chan->udwLastSrcStmNo = kAllOnes;
    }
    SWHV_TRACE_ERR("VidSwhMsg, Destination Aux Stream is not existed!");
    return 1;
}

// ---- Conversion channels ---------------------------------------------------------------------

uint32_t SWHV_CreateH263PlusVsH263Chn(uint8_t first, uint8_t second, SWHV_CHAN_INFO_S *chan)
{
    if (chan == nullptr) {
        return 0;
    }
    if (chan->pstH263PlusVsH263SndHandle != nullptr) {
        SWHV_TRACE_ERR("pstSrcChanInfo [%d] err is exist pstH263PlusVsH263SndHandle", static_cast<int>(chan->udwChanNo));
        return 0;
    }
    if (second == 0u && (first != 0u || SwhvLoad(chan->udwSndChanStatus) != 1u)) {
        if (chan->stRcvAttrib.udwProtocol == 1u && chan->udwStmType != 0u) {
            SWHV_TRACE_INFO("pstSrcChanInfo->udwEcCap=%d", static_cast<int>(chan->udwEcCap));
            chan->pstH263PlusVsH263SndHandle = SWHV_ProcInitH263PlusVsH263Handle(
                chan->udwChanNo, chan->stRcvAttrib.udwVidFormat, chan->udwEcCap, chan->stRcvAttrib.bIsH263Plus, 0u);
        }
        return 0;
    }
    if (chan->stSndAttrib.udwProtocol == 1u && chan->udwStmType != 0u) {
        chan->pstH263PlusVsH263SndHandle = SWHV_ProcInitH263PlusVsH263Handle(
            chan->udwChanNo, chan->stSndAttrib.udwVidFormat, chan->udwEcCap, chan->stSndAttrib.bIsH263Plus, 1u);
    }
    return 0;
}

void *SWHV_ProcInitH263PlusVsH263Handle(uint32_t chanNo, uint32_t format, uint32_t ecCap, uint32_t isH263Plus,
                                        uint32_t direction)
{
    (void)SwhInitH263PlusH263BufPool();
    H263PLUSVSH263_PARAMS params{};
    params.udwChanlNO = chanNo;
    params.udwOne = 1;
    params.udwDirection = direction;
    params.udwVidFormat = SWHV_GetVidFormat4CBB(format);
    params.udwPayloadType = isH263Plus == 1u ? 34u : 101u;
    params.udwMode = 1;
    params.udwMaxPktLen = 1200;
    params.udwEcCap = ecCap;
    params.udwIsH263Plus = isH263Plus == 1u ? 1u : 0u;
    params.udwIsH263 = isH263Plus != 1u ? 1u : 0u;
    params.pfnTrace = SWHV_TRACEH263PlusVsH263CBB;
    params.udwTraceLevel = 1;
    SWHV_TRACE_INFO("H263PlusVsH263Params.udwChanlNO =%d", static_cast<int>(params.udwChanlNO));
    return SwhvCreateH263PlusVsH263Obj(&params);
}

uint32_t SWHV_GetVidFormat4CBB(uint32_t format)
{
    struct Pair {
        uint32_t from;
        uint32_t to;
    };
    static const Pair kMap[] = {{0, 1},   {1, 2},   {2, 3},   {4, 3},   {5, 7},   {7, 7},   {8, 7},
                                {10, 6},  {14, 32}, {15, 4},  {16, 6},  {18, 21}, {20, 4},  {24, 33},
                                {28, 34}, {31, 22}, {44, 35}, {50, 5},  {57, 24}};
    for (const Pair &p : kMap) {
        if (p.from == format) {
            return p.to;
        }
    }
    return 3;
}
