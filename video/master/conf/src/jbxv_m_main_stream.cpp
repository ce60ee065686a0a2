// The encoder and decoder port tables, the start-up of all stream tables, the stream
// semaphores, the mouse streams and the two queries of the device manager.
#include <cstddef>
#include <cstring>

#include "conf_internal.h"
#include "conf_send_path.h"
#include "video_service_internal.h"
#include "vyra_video_main_ctrl.h"

namespace {

// Holds the per-port state of the encoders and decoders in two fixed tables that other code
// reaches through accessors checking the port number first. JBXV_StmInit resets the stream tables
// and then every port, leaving each port not ready and tied to no stream. After that the ready
// marks and stream numbers change one value at a time, because tasks read them while control code
// runs. JbxvInitStm prepares the semaphores and the transmission tables, and the mouse functions
// at the end add and remove routes around the mouse information.
JbxvEncPortInfo g_astEncPortInfo[JBXV_ENC_PORT_BUTT];
JbxvDecPortInfo g_astDecPortInfo[JBXV_DEC_PORT_BUTT];

// Port numbers index the table directly, so the valid range is 0 to JBXV_ENC_PORT_BUTT - 1, and
// the limit itself is refused. The limit also serves as the value for "no port", so passing it on
// leads to a logged refusal rather than an access.
bool EncPortOk(uint32_t port)
{
    if (port >= JBXV_ENC_PORT_BUTT) {
        CONF_FAIL("ulEncPortNo[%u] exceeds the limit JBXV_ENC_PORT_BUTT!", port);
        return false;
    }
    return true;
}

bool DecPortOk(uint32_t port)
{
    if (port >= JBXV_DEC_PORT_BUTT) {
        CONF_FAIL("ulDecPortNo[%u] exceeds the limit JBXV_DEC_PORT_BUTT!", port);
        return false;
    }
    return true;
}

void InitFmt(JbxvFmtGroup &g)
{
    g = JbxvFmtGroup{JBXV_FORMAT_NONE, 0u, 0u, 0u, 0u};
}

}  // namespace

// The transmission tables' semaphores (remote streams, local streams, stream capture, air-aux).
OsSem m_stJBXVRmStmSem;
OsSem m_stJBXVLcStmSem;
OsSem m_stJBXVCapStmSem;
OsSem m_stJBXVAirAuxSem;

// Builds the start values in a local record and copies them over the table entry, so the entry
// never passes through an all-zero state. Zero would not do for several members, because 0 is a
// valid port, stream and type number.
void JBXV_Enc_Initial(uint32_t ulEncPortNo)
{
    if (!EncPortOk(ulEncPortNo)) {
        return;
    }
    JbxvEncPortInfo &port = g_astEncPortInfo[ulEncPortNo];
    // The bit-rate extremes outlive an encoder deleted during a conference.
    const bool keepExtremes = JBXV_IsInConf() != 0u;
    JbxvEncPortInfo p;
    std::memset(&p, 0, sizeof p);
    p.H265Profile = 1u;
    p.H265Level = 52u;
    p.H264Profile = 100u;
    p.H264PT = 105u;
    p.H263PT = 34u;
    p.ulStmType = JBX_V_STM_BUTT;
    p.ulSwhvChannel = VIDEO_STREAM_NO_BUTT;
    p.udwProto = JBXV_PROTO_NONE;
    p.format = JBXV_FORMAT_NONE;
    p.capWord = 1u;
    p.dstDecPort = JBXV_DEC_PORT_BUTT;
    p.FecCap = 6u;
    InitFmt(p.cfgFmt);
    InitFmt(p.targetFmt);
    InitFmt(p.inputFmt);
    // During a conference the three bit-rate values are carried over from the old entry. Outside
    // one the mark becomes 1 and both extremes 0, which tells a first measurement from a real 0.
    p.bBitRateExtremesUnset = keepExtremes ? port.bBitRateExtremesUnset : 1u;
    p.MaxBitRate = keepExtremes ? port.MaxBitRate : 0u;
    p.MinBitRate = keepExtremes ? port.MinBitRate : 0u;
    p.eSvcResType = 5u;
    p.EncCpuId = 0xFFFFFFFFu;
    p.colorDepth = 6u;
    p.cfgColorGamut = 3u;
    p.encColorGamut = 3u;
    p.realColorGamut = 3u;
    p.dynamicRange = 2u;
    // The ready mark and the stream number are read by the stream tasks at any time.
    ConfStore(port.ready, 0u);
    ConfStore(port.ulStreamNo, VIDEO_STREAM_NO_BUTT);
    // The copy starts behind the two words stored above, so a plain memcpy never overwrites what
    // other tasks read. The assertion ties this to the layout: a member placed ahead of ulStmType
    // would be left out of the reset, and the build stops instead.
    constexpr size_t kRest = offsetof(JbxvEncPortInfo, ulStmType);
    static_assert(kRest == 2u * sizeof(uint32_t), "the two shared words lead the record");
    std::memcpy(reinterpret_cast<uint8_t *>(&port) + kRest, reinterpret_cast<const uint8_t *>(&p) + kRest,
                sizeof p - kRest);
    VM_LOG_INFO("init encoder port info PortNo[%u]", ulEncPortNo);
}

// Hands out the live table entry, not a copy, so writes through the pointer are seen by every user
// of the port. A number out of range gives nullptr, which the caller must test.
JbxvEncPortInfo *JBXV_Enc_GetPortInfoPtr(uint32_t ulEncPortNo)
{
    if (!EncPortOk(ulEncPortNo)) {
        return nullptr;
    }
    VM_LOG_INFO("ulEncPortNo[%u] ulStreamNo[%u]", ulEncPortNo, g_astEncPortInfo[ulEncPortNo].ulStreamNo);
    return &g_astEncPortInfo[ulEncPortNo];
}

uint32_t JBXV_Enc_IsReady(uint32_t ulEncPortNo)
{
    return EncPortOk(ulEncPortNo) ? ConfLoad(g_astEncPortInfo[ulEncPortNo].ready) : 0u;
}

void JBXV_Enc_SetReady(uint32_t ulEncPortNo, uint32_t ready)
{
    if (EncPortOk(ulEncPortNo)) {
        ConfStore(g_astEncPortInfo[ulEncPortNo].ready, ready);
    }
}

uint32_t JBXV_Enc_GetStmNoByPortNo(uint32_t ulEncPortNo)
{
    return EncPortOk(ulEncPortNo) ? ConfLoad(g_astEncPortInfo[ulEncPortNo].ulStreamNo) : VIDEO_STREAM_NO_BUTT;
}

// Each known kind raises its own counter and the total. Kind 2, for example, adds one to
// IFrmReqVideo and one to IFrmReqTotal, while kind 5 changes neither, so the total stays the sum
// of the four.
void JBXV_Enc_RecordIFrmReq(uint32_t ulEncPortNo, uint32_t kind)
{
    if (!EncPortOk(ulEncPortNo)) {
        return;
    }
    JbxvEncPortInfo &p = g_astEncPortInfo[ulEncPortNo];
    uint32_t *counter = nullptr;
    switch (kind) {
    case 1u:
        counter = &p.IFrmReqCallCtrl;
        break;
    case 2u:
        counter = &p.IFrmReqVideo;
        break;
    case 3u:
        counter = &p.IFrmReqRemLoop;
        break;
    case 4u:
        counter = &p.IFrmReqRtp;
        break;
    default:
        return;
    }
    ConfInc(*counter);
    ConfInc(p.IFrmReqTotal);
}

void JBXV_Dec_Initial(uint32_t ulDecPortNo)
{
    if (!DecPortOk(ulDecPortNo)) {
        return;
    }
    JbxvDecPortInfo &p = g_astDecPortInfo[ulDecPortNo];
    (void)__atomic_exchange_n(&p.ready, static_cast<uint8_t>(0u), __ATOMIC_RELAXED);
    std::memset(p.createTime, 0, sizeof p.createTime);
    // Clears from ulStreamNo to the end of the record. Members in front of it keep their values
    // unless they were reset by name above, so a new member's position decides whether it is
    // cleared.
    std::memset(reinterpret_cast<uint8_t *>(&p) + offsetof(JbxvDecPortInfo, ulStreamNo), 0,
                sizeof p - offsetof(JbxvDecPortInfo, ulStreamNo));
    // These follow the clear because 0 would name a real stream, and likewise a real port in
    // remLoopEncPort further down.
    p.ulStreamNo = VIDEO_STREAM_NO_BUTT;
    p.ulStmType = JBX_V_STM_BUTT;
    p.word255 = 255u;
    p.word3 = 3u;
    p.H265Profile = 1u;
    p.H265Level = 52u;
    p.H264Profile = 100u;
    p.H264PT = 105u;
    p.H263PT = 34u;
    InitFmt(p.cfgFmt);
    InitFmt(p.createdFmt);
    InitFmt(p.realFmt);
    p.realColorDepth = 6u;
    p.realColorGamut = 3u;
    p.realDynamicRange = 2u;
    p.remLoopEncPort = JBXV_ENC_PORT_BUTT;
    for (uint32_t &cpu : p.pstDecCpuIdArr.cpuId) {
        cpu = 0xFFFFFFFFu;
    }
}

JbxvDecPortInfo *JBXV_Dec_GetPortInfoPtr(uint32_t ulDecPortNo)
{
    return DecPortOk(ulDecPortNo) ? &g_astDecPortInfo[ulDecPortNo] : nullptr;
}

uint32_t JBXV_Dec_IsReady(uint32_t ulDecPortNo)
{
    return DecPortOk(ulDecPortNo) ? (__atomic_load_n(&g_astDecPortInfo[ulDecPortNo].ready, __ATOMIC_RELAXED) & 1u)
                                  : 0u;
}

// Any non-zero value is stored as 1, while the log shows the value passed in: 2 is logged as 2 and
// later read back as 1. The encoder counterpart stores its argument unchanged.
void JBXV_Dec_SetReady(uint32_t ulDecPortNo, uint32_t ready)
{
    if (!DecPortOk(ulDecPortNo)) {
        return;
    }
    (void)__atomic_exchange_n(&g_astDecPortInfo[ulDecPortNo].ready, static_cast<uint8_t>(ready != 0u ? 1u : 0u),
                              __ATOMIC_RELAXED);
    VM_LOG_INFO("SET READY ulDecPortNo %u isready %d", ulDecPortNo, static_cast<int>(ready));
}

void JBXV_Dec_SetRemLoop(uint32_t ulDecPortNo, uint32_t encPortNo, uint32_t flag)
{
    if (!DecPortOk(ulDecPortNo)) {
        return;
    }
    JbxvDecPortInfo &p = g_astDecPortInfo[ulDecPortNo];
    // The port is kept only for flag 1. Switching the loop off with 0 puts JBXV_ENC_PORT_BUTT
    // back, so no old encoder port remains in the record.
    ConfStore(p.remLoopEncPort, flag == 1u ? encPortNo : JBXV_ENC_PORT_BUTT);
    ConfStore(p.bRemLoop, flag);
}

uint32_t JBXV_Dec_GetStmNoByPortNo(uint32_t ulDecPortNo)
{
    return DecPortOk(ulDecPortNo) ? ConfLoad(g_astDecPortInfo[ulDecPortNo].ulStreamNo) : VIDEO_STREAM_NO_BUTT;
}

// ---- Start-up --------------------------------------------------------------------------------

void JBXV_StmInit(void)
{
    // The upper bounds printed here are limits, not last numbers; the loops below stop one short
    // of them.
    VM_TRACE_INFO("Init EncStm[%u~%u], DecStm[%u~%u], EncPort[0~%u], DecPort[0~%u] VIO_SEND_IMAGE_BEGIN[%d].",
                  VIDEO_LOC_STREAM_FIRST, VIDEO_LOC_STREAM_BUTT, 0u, VIDEO_REM_STREAM_BUTT, JBXV_ENC_PORT_BUTT,
                  JBXV_DEC_PORT_BUTT, static_cast<int>(VIO_SEND_IMAGE_BEGIN));
    for (uint32_t stm = VIDEO_LOC_STREAM_FIRST; stm < VIDEO_LOC_STREAM_BUTT; ++stm) {
        VM_TRACE_DEBUG("enc StmNo(%u) init.", stm);
        JBXV_StmEnc_Initial(stm);
    }
    for (uint32_t stm = 0; stm < VIDEO_REM_STREAM_BUTT; ++stm) {
        VM_TRACE_DEBUG("Dec StmNo(%u) init.", stm);
        JBXV_StmDec_Initial(stm);
    }
    for (uint32_t port = 0; port < JBXV_ENC_PORT_BUTT; ++port) {
        VM_TRACE_DEBUG("Enc(%d) init.", static_cast<int>(port));
        JBXV_Enc_Initial(port);
        VM_LOG_INFO("StmInit, init enc port info, encPortNo[%u]", port);
    }
    for (uint32_t port = 0; port < JBXV_DEC_PORT_BUTT; ++port) {
        VM_TRACE_DEBUG("Dec(%d) init.", static_cast<int>(port));
        JBXV_Dec_Initial(port);
    }
}

void JbxvInitStm(void)
{
    // Start-up goes on when a semaphore cannot be made.
    if (JbxvSemCreate(&m_stJBXVRmStmSem, 0, 1u) != 0) {
        CONF_FAIL("Creat Sem m_stJBXVRmStmSem Error!");
    }
    if (JbxvSemCreate(&m_stJBXVLcStmSem, 0, 1u) != 0) {
        CONF_FAIL("Creat Sem m_stJBXVLcStmSem Error!");
    }
    if (JbxvSemCreate(&m_stJBXVCapStmSem, 0, 1u) != 0) {
        CONF_FAIL("Creat Sem m_stJBXVCapStmSem Error!");
    }
    if (JbxvSemCreate(&m_stJBXVAirAuxSem, 0, 1u) != 0) {
        CONF_FAIL("Creat Sem m_stJBXVAirAuxSem Error!");
    }
    // Runs whether or not the semaphores above could be made, so the tables start from a known
    // state in either case.
    JbxvStmResetTransTables();
}

// ---- Mouse streams ---------------------------------------------------------------------------

uint32_t vyra_video_mouse_connect(uint32_t mouseStmNo, uint32_t encDecStmNo, uint32_t routeArg)
{
    // Only the value 1 counts as failure here. The routing step below returns its own error code
    // instead, so callers should test for non-zero and not for 1.
    if (VyraVideoSetMouseInfo(mouseStmNo, encDecStmNo) == 1u) {
        CONF_FAIL("Failed to connect mouse_stm_no to enc_dec_stm_no.");
        return 1u;
    }
    const uint32_t rc = JBXV_McAddSwhvRouter(mouseStmNo, 5u, 0u, routeArg);
    if (rc != 0u) {
        CONF_FAIL("Err[0x%08x] to Add Swhv Router.mouse_stm_no[%u]", rc, mouseStmNo);
        CONF_FAIL("failed[0x%08x] to Add Swhv Router.mouse_stm_no[%u]", rc, mouseStmNo);
        return rc;
    }
    return 0u;
}

uint32_t vyra_video_mouse_close(uint32_t mouseStmNo)
{
    JBXV_Stm_SetEnableIcon(mouseStmNo, 0u);
    // These two numbers have no mouse information to release. Their route is removed with a last
    // argument of 1, where the other mouse streams use 0, and closing them reports 0 regardless of
    // the outcome.
    if (mouseStmNo == 200u || mouseStmNo == 201u) {
        (void)JBXV_McDelSwhvRoute(mouseStmNo, 1u, 1u);
        return 0u;
    }
    uint32_t result = 0u;
    if (mouseStmNo >= 202u && mouseStmNo <= VIDEO_MOUSE_STREAM_LAST) {
        // 0xFFFFFFFF takes the place of a stream number to undo the link made on connecting. A
        // failure is remembered in the result, but the route is still removed below.
        const uint32_t rc = VyraVideoSetMouseInfo(mouseStmNo, 0xFFFFFFFFu);
        if (rc == 1u) {
            CONF_FAIL("Err[0x%08x] to stop mouse capture Swhv Router.mouse_stm_no[%u]", rc, mouseStmNo);
            result = 1u;
        }
    }
    (void)JBXV_McDelSwhvRoute(mouseStmNo, 1u, 0u);
    return result;
}
