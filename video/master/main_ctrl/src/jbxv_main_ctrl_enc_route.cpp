// The switch routes of the main control: a stream's local and remote channels in the switch task
// SWHV, the join of an encoder's local channel to its remote one, the FEC capability of a channel,
// and their deletion. The route record travels in a pool buffer that SWHV owns once it is sent.
#include <cstring>

#include "jbxv_main_ctrl_enc_internal.h"
#include "swhv_types.h"
#include "vyra_video_buffer.h"

namespace {

constexpr uint32_t kRouteLen = sizeof(SWHV_ADD_ROUTER);
static_assert(kRouteLen == 24u, "the route record crosses to the switch as 24 bytes");
static_assert(offsetof(SWHV_ADD_ROUTER, ucType) == 10 && offsetof(SWHV_ADD_ROUTER, ucIsH263Plus) == 7 &&
                  offsetof(SWHV_ADD_ROUTER, ucFormat) == 9,
              "route record bytes");
constexpr uint16_t kRateSvc = 8000u;
constexpr uint16_t kRatePlain = 16000u;
constexpr uint32_t kMouseSend = 200u;
constexpr uint32_t kMouseRecvFirst = 201u;
constexpr uint32_t kMouseRecvLast = 204u;

bool IsDecStm(uint32_t stm)
{
    return stm < VIDEO_REM_STREAM_BUTT;
}

bool IsMouseStm(uint32_t stm)
{
    return stm >= kMouseSend && stm <= kMouseRecvLast;
}

// 0 when SWHV took the message; the caller gives a carried buffer back otherwise.
int SendToSwhv(uint16_t id, uint16_t sub, uintptr_t p1, uint32_t p2, uint32_t buffType)
{
    const VyraVideoSendInfo info{TASKIDX_VCTL, TASKIDX_SWHV,
                                 static_cast<uint32_t>(id) | (static_cast<uint32_t>(sub) << 16), p1, p2, buffType};
    return JBXV_SendMessage(&info);
}

uint32_t SendRoute(uint32_t stm, SWHV_ADD_ROUTER *route)
{
    if (SendToSwhv(SWITCH_MSG_ADD_VIDEO_CHAN, static_cast<uint16_t>(stm), reinterpret_cast<uintptr_t>(route), kRouteLen,
                   JBXV_BUFFER_QMSG) != 0) {
        (void)JBXV_ReturnBuffer_FuncLine(route, kRouteLen, JBXV_BUFFER_QMSG, __func__, __LINE__);
        return 1u;
    }
    return 0u;
}

SWHV_ADD_ROUTER *TakeRoute()
{
    void *buf = JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, kRouteLen, __func__, __LINE__);
    if (buf != nullptr) {
        std::memset(buf, 0, kRouteLen);
    }
    return static_cast<SWHV_ADD_ROUTER *>(buf);
}

uint16_t RateOf(uint32_t isSvc)
{
    return isSvc == 1u ? kRateSvc : kRatePlain;
}

// An encoder stream's fields of its route: it sends, in the form and with the payload type the
// encoder's packer writes.
void FillEncRoute(SWHV_ADD_ROUTER *r, uint32_t stmNo, const JbxvStmEncInfo &enc)
{
    r->ucStmType = static_cast<uint8_t>(enc.udwStreamType);
    r->ucRcvStrmNo = 255u;
    r->ucSndStrmNo = static_cast<uint8_t>(stmNo);
    r->ucProtocol = static_cast<uint8_t>(enc.udwProto);
    r->ucIsH263Plus = enc.udwRfcNum == 1u ? 1u : 0u;
    r->ucEcCap = static_cast<uint8_t>(enc.udwSecCap);
    r->ucFormat = static_cast<uint8_t>(enc.udwFormat);
    r->ucType = static_cast<uint8_t>(enc.stEncParams.uiPayloadType);
    r->uwRate = RateOf(enc.bIsSvc);
    r->bIsSvc = static_cast<uint8_t>(enc.bIsSvc);
}

}  // namespace

uint32_t JBXV_McAddSwhvRouteLoc(uint32_t stmNo, uint32_t unused, uint32_t dir)
{
    (void)unused;
    const JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(stmNo);
    if (enc == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstEncStmInfo");
        return 0x70000701u;
    }
    SWHV_ADD_ROUTER *r = TakeRoute();
    if (r == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstAddRouterInfo");
        return 0x70000702u;
    }
    r->isLocOrRem = 0u;
    r->ucAdaptNO = 0u;
    r->ucDir = static_cast<uint8_t>(dir);
    FillEncRoute(r, stmNo, *enc);
    VM_TRACE_INFO("bIsSvc=%d, pstAddRouterInfo->uwRate=%d", static_cast<int>(enc->bIsSvc), static_cast<int>(r->uwRate));
    if (SendRoute(stmNo, r) != 0u) {
        VM_TRACE_ERR("Send SWITCH_MSG_ADD_VIDEO_CHAN Fail!ulStreamNo[%u]", stmNo);
        return 0x70000703u;
    }
    return 0u;
}

uint32_t JBXV_McAddSwhvRouteRem(uint32_t stmNo, uint32_t portNo, uint32_t dir, uint32_t shareQHandle)
{
    SWHV_ADD_ROUTER *r = TakeRoute();
    if (r == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstAddRouterInfo");
        return 0x70000701u;
    }
    uint32_t rc = 0u;
    r->isLocOrRem = 1u;
    r->ucAdaptNO = 0u;
    r->ucDir = static_cast<uint8_t>(dir);
    r->shareQHandle = shareQHandle;
    if (McIsEncStm(stmNo)) {
        const JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(stmNo);
        if (enc == nullptr) {
            VM_TRACE_ERR("pstEncStmInfo is null");
            rc = 0x70000702u;
        } else if (JBXV_StmEnc_GetStmNoPtr(stmNo) == nullptr) {
            VM_TRACE_ERR("JBXV_StmDec_GetStmNoPtr failed! StreamNo[%u].", stmNo);
            rc = 0x70000705u;
        } else {
            FillEncRoute(r, stmNo, *enc);
        }
    } else if (IsDecStm(stmNo)) {
        const JbxvStmDecInfo *dec = JBXV_StmDec_GetStmInfoPtr(stmNo);
        if (dec == nullptr) {
            VM_TRACE_ERR("pstDecStmInfo is null");
            rc = 0x70000703u;
        } else if (JBXV_StmDec_GetStmNoPtr(stmNo) == nullptr) {
            VM_TRACE_ERR("JBXV_StmDec_GetStmNoPtr failed! StreamNo[%u].", stmNo);
            rc = 0x70000705u;
        } else {
            r->ucStmType = dec->StreamType != 0u ? 1u : 0u;
            r->ucRcvStrmNo = static_cast<uint8_t>(stmNo);
            r->ucSndStrmNo = 255u;
            r->ucProtocol = static_cast<uint8_t>(dec->Protocol);
            r->ucIsH263Plus = dec->RfcNum == 1u ? 1u : 0u;
            r->ucEcCap = static_cast<uint8_t>(dec->SecCap);
            r->ucFormat = static_cast<uint8_t>(dec->Format);
            // The payload type the far end sends.
            r->ucType = static_cast<uint8_t>(dec->stDecParams.uiPayloadType);
            r->uwRate = RateOf(dec->bIsSvc);
            r->bIsSvc = static_cast<uint8_t>(dec->bIsSvc);
        }
    } else if (IsMouseStm(stmNo)) {
        r->ucStmType = 1u;
        r->ucRcvStrmNo = static_cast<uint8_t>(stmNo == kMouseSend ? 255u : stmNo);
        r->ucSndStrmNo = static_cast<uint8_t>(stmNo == kMouseSend ? kMouseSend : 255u);
        r->ucIsDataAuxMouse = 1u;
        r->uwRate = 0u;
    } else {
        rc = 0x70000704u;
    }
    if (rc != 0u) {
        (void)JBXV_ReturnBuffer_FuncLine(r, kRouteLen, JBXV_BUFFER_QMSG, __func__, __LINE__);
        return rc;
    }
    const uint32_t type = r->ucStmType;
    if (SendRoute(stmNo, r) != 0u) {
        return 0x70000707u;
    }
    VM_TRACE_INFO("Send SWITCH_MSG_ADD_VIDEO_CHAN Success!ulStreamNo[%u] StreamType[%u] ulPortNo[%u]ulDir[%u] "
                  "shareQHandle[%u]",
                  stmNo, type, portNo, dir, shareQHandle);
    return 0u;
}

uint32_t JBXV_McAddSwhvRouter(uint32_t stmNo, uint32_t stmType, uint32_t portNo, uint32_t shareQHandle)
{
    if (auto fn = VideoConfSeamNeighbours().addSwhvRouter) {
        return fn(stmNo, stmType, portNo, shareQHandle);
    }
    VM_TRACE_INFO("Add Video Route !ulStmNo[%u] streamType[%u] portNo[%u]", stmNo, stmType, portNo);
    uint32_t rc = 0u;
    if (McIsEncStm(stmNo)) {
        rc = JBXV_McAddSwhvRouteLoc(stmNo, 0u, 1u);
        if (rc != 0u) {
            MC_ENC_FAIL("Add Loc Send Video Route Fail!Ret[0x%08x] streamNo[%u] PortNo[%u]", rc, stmNo, portNo);
            return rc;
        }
        rc = JBXV_McAddSwhvRouteRem(stmNo, portNo, 1u, shareQHandle);
        if (rc != 0u) {
            MC_ENC_FAIL("Add Remote Send Video Route Fail!ret[0x%08x] streamNo[%u] portNo[%u]", rc, stmNo, portNo);
            MC_ENC_FAIL("Add Remote Send Video Route Fail!Del Loc Send Video Route StmType[%u]!", stmType);
            JBXV_McDelSwhvRoute(stmNo, 0u, 1u);
            return rc;
        }
        if (JBXV_StmEnc_GetStmNoPtr(stmNo) == nullptr) {
            VM_TRACE_ERR("JBXV_StmEnc_GetStmNoPtr failed! StreamNo[%u].", stmNo);
            return 1u;
        }
        const uint32_t type = stmType != 0u ? 1u : 0u;
        if (JBXV_McConfDoSwitchVideo(stmNo, 0u, 0u, stmNo, 1u) != 0u) {
            VM_TRACE_ERR("Do Switch Video Fail! ucStrmType[%u] ucAdaptNo[%u] srcSiteNum[%u] dstSiteNum[%u]", type, 0u,
                         0u, 0u);
            return 0x70000704u;
        }
        VM_TRACE_INFO("Do Switch Video Success! ucStrmType[%u] ucAdaptNo[%u] srcSiteNum[%u] dstSiteNum[%u]", type, 0u,
                      0u, 0u);
        return 0u;
    }
    if (IsDecStm(stmNo)) {
        if (JBXV_StmDec_GetStmNoPtr(stmNo) == nullptr) {
            VM_TRACE_ERR("JBXV_StmDec_GetStmNoPtr failed! StreamNo[%u].", stmNo);
            return 1u;
        }
        rc = JBXV_McAddSwhvRouteRem(stmNo, portNo, 0u, shareQHandle);
        if (rc != 0u) {
            MC_ENC_FAIL("Add Remote Recv Video Route Fail!ret[0x%08x] streamNo[%u] portNo[%u]", rc, stmNo, portNo);
        }
        return rc;
    }
    if (stmNo == kMouseSend) {
        rc = JBXV_McAddSwhvRouteRem(stmNo, portNo, 1u, shareQHandle);
        if (rc != 0u) {
            MC_ENC_FAIL("Add Remote Send Video Route Fail!ret[0x%08x] streamNo[%u] portNo[%u]", rc, stmNo, portNo);
        }
        return rc;
    }
    if (stmNo >= kMouseRecvFirst && stmNo <= kMouseRecvLast) {
        VM_TRACE_INFO("-----------------1---------------------");
        rc = JBXV_McAddSwhvRouteRem(stmNo, portNo, 0u, shareQHandle);
        if (rc != 0u) {
            MC_ENC_FAIL("Add Remote Recv Video Route Fail!ret[0x%08x] streamNo[%u] portNo[%u]", rc, stmNo, portNo);
        }
        return rc;
    }
    VM_TRACE_ERR("Input streamNo[%u] is invaild!", stmNo);
    return 1u;
}

void JBXV_McDelSwhvRoute(uint32_t stmNo, uint32_t isLocOrRem, uint32_t dir)
{
    if (auto fn = VideoConfSeamNeighbours().delSwhvRoute) {
        (void)fn(stmNo, isLocOrRem, dir);
        return;
    }
    const uint32_t p1 = (isLocOrRem & 0xFFu) | ((dir & 0xFFu) << 8);
    if (SendToSwhv(SWITCH_MSG_DEL_VIDEO_CHAN, static_cast<uint16_t>(stmNo & 0xFFu), p1, 0u, JBXV_BUFFER_NULL) != 0) {
        MC_ENC_FAIL("Send SWITCH_MSG_DEL_VIDEO_CHAN Fail! ucStreamNo = %d, isLocOrRem = %d", static_cast<int>(stmNo & 0xFFu),
                    static_cast<int>(isLocOrRem));
        return;
    }
    VM_TRACE_INFO("Send SWITCH_MSG_DEL_VIDEO_CHAN Success! ucStreamNo = %d, isLocOrRem = %d",
                  static_cast<int>(stmNo & 0xFFu), static_cast<int>(isLocOrRem));
}

void JBXV_McDelAllSwhvRoute(void)
{
    if (auto fn = VideoConfSeamNeighbours().delAllSwhvRoute) {
        fn();
        return;
    }
    if (SendToSwhv(SWITCH_MSG_DEL_ALL_VIDEO, 0u, 0u, 0u, JBXV_BUFFER_NULL) != 0) {
        VM_LOG_ERR("Send SWITCH_MSG_DEL_ALL_VIDEO Fail!");
        return;
    }
    VM_TRACE_INFO("Send SWITCH_MSG_DEL_ALL_VIDEO Success!");
}

uint32_t JBXV_McConfDoSwitchVideo(uint32_t srcStmNo, uint32_t srcIsLocOrRem, uint32_t encId, uint32_t dstStmNo,
                                  uint32_t dstIsLocOrRem)
{
    const uint32_t p1 = (srcStmNo & 0xFFu) | ((srcIsLocOrRem & 0xFFu) << 8) | ((encId & 0xFFu) << 16) |
                        ((dstStmNo & 0xFFu) << 24);
    if (SendToSwhv(SWITCH_MSG_VIDEO_SWITCH, 0u, p1, dstIsLocOrRem, JBXV_BUFFER_NULL) != 0) {
        VM_TRACE_ERR("Send SWITCH_MSG_VIDEO_SWITCH Fail!srcStreamNo = %u, srcIsLocOrRem = %u, ucEncID = %u,dstStreamNo = "
                     "%u, dstIsLocOrRem = %u",
                     srcStmNo, srcIsLocOrRem, encId, dstStmNo, dstIsLocOrRem);
        return 1u;
    }
    VM_TRACE_INFO("srcStreamNo = %u, ucSrcStmType = %u, ucEncID = %u, dstStreamNo = %u, dstIsLocOrRem = %u", srcStmNo,
                  srcIsLocOrRem, encId, dstStmNo, dstIsLocOrRem);
    return 0u;
}

uint32_t JBXV_McConfDoModifyEncSecCap(uint32_t stmNo, uint32_t isLocOrRem, uint32_t coderId, uint32_t value)
{
    const uint32_t p1 = (isLocOrRem & 0xFFu) | ((coderId & 0xFFu) << 8) | ((value & 0xFFu) << 16);
    if (SendToSwhv(SWITCH_MSG_MODIFY_ENC_SEC_CAP, static_cast<uint16_t>(stmNo), p1, 0u, JBXV_BUFFER_NULL) != 0) {
        VM_TRACE_ERR("Send SWITCH_MSG_MODIFY_ENC_SEC_CAP Fail!strmNO = %d, isLocOrRem = %d,             ucCoderId = %d, "
                     "ucVal = %d",
                     static_cast<int>(stmNo), static_cast<int>(isLocOrRem), static_cast<int>(coderId),
                     static_cast<int>(value));
        return 1u;
    }
    VM_TRACE_INFO("Send SWITCH_MSG_MODIFY_ENC_SEC_CAP success!strmNO = %d, isLocOrRem = %d, ucCoderId = %d, ucVal = %d",
                  static_cast<int>(stmNo), static_cast<int>(isLocOrRem), static_cast<int>(coderId),
                  static_cast<int>(value));
    return 0u;
}

uint32_t JBXV_McConfSetAnitLostPack(uint32_t stmNo, uint32_t unused, uint32_t secCap)
{
    (void)unused;
    if (stmNo >= VIDEO_STREAM_NO_BUTT) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulEncStmNo", stmNo, "VIDEO_STREAM_NO_BUTT",
                     VIDEO_STREAM_NO_BUTT);
        return 1u;
    }
    if (JBXV_StmEnc_GetStmNoPtr(stmNo) == nullptr) {
        VM_TRACE_ERR("JBXV_StmDec_GetStmNoPtr failed! ulEncStmNo[%u].", stmNo);
        return 1u;
    }
    const uint32_t sides[2] = {1u, 0u};  // the remote channel first, then the local one
    for (uint32_t side : sides) {
        if (JBXV_McConfDoModifyEncSecCap(stmNo, side, 0u, secCap) != 0u) {
            MC_ENC_FAIL("Do modify enc sec cap Fail!ulEncStmNo[%u] isLocOrRem[%u] ucCoderId[%u] ulEncSecCap[%u]", stmNo,
                        side, 0u, secCap);
            return 1u;
        }
    }
    return 0u;
}
