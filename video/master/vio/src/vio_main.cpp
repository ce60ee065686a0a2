// Task VIO: the one thread on which the input/output logic changes state. It starts the logic,
// the engine controls and the 100 ms logic timer, then serves its queue through a fixed table
// of message ids, each handler releasing (or returning to pool 1) the record its message
// carries.
#include <pthread.h>

#include <atomic>
#include <cstring>

#include "conf_internal.h"
#include "demand_tick.h"
#include "vio_internal.h"
#include "vio_logic_enable.h"
#include "vio_mouse.h"
#include "video_master_internal.h"
#include "vyra_os_queue.h"
#include "vyra_video_buffer.h"
#include "vyra_video_conf.h"
#include "vyra_video_service.h"
#include "vyra_video_timer.h"

namespace {

constexpr uint32_t kBusShmRelease = 0x1ffff9u;
// In milliseconds, compared with the time a whole message took in VIO_MsgHandler; a message of
// exactly 500 ms is not reported, one of 501 ms is.
constexpr uint32_t kSlowMs = 500u;
constexpr uint32_t kTimerTicks = 10u;
// The refresh falls on the third differing value counted by OnVideoLinkRefresh, and the count then
// starts again from 0.
constexpr uint32_t kRefreshAt = 3u;
// This id and kMsgDelEncStm are sent on to main control by PassToMainControl, while the two ids
// after them are received here and have rows in kTable.
constexpr uint16_t kMsgStartLocalLoop = 0x2032;
constexpr uint16_t kMsgDelEncStm = 0x2023;
constexpr uint16_t kMsgVideoLinkRefresh = 0xa000;
constexpr uint16_t kMsgSetSlaveCalibrate = 0x4036;

// The logic timer: 100 ms, armed only while the logic has work for it (a countdown to an
// enable, a pointer binding's delay, periodic I-frame requests); an idle VIO sleeps.
JbxvDemandTick &LogicTick()
{
    // Built on first use, which the language makes thread-safe for a local static: setters on
    // other threads reach it through VioMainWantLogicTimer. It is held by pointer and not deleted,
    // so no destructor runs at process exit while another thread may still ask for a tick.
    static JbxvDemandTick *tick =
        new JbxvDemandTick(kTimerTicks, TASKIDX_VIO, JBXV_S_MESSAGE{TASKIDX_VIO, VIO_E_MSG_SET_LOGIC_TIMEOUT, 0u, 0u, 0u});
    return *tick;
}

// The question put to the tick when it is enabled and after each timeout. A new kind of periodic
// work has to be added here, or the timer may stop while that work is still waiting.
bool LogicHasWork()
{
    // The first call takes the countdown lock, a plain std::mutex that cannot be taken twice by
    // one thread, so this must not run while that lock is held.
    return VioLogicCountdownPending() || VioLogicCtrlCountNeeded();
}
// Touched on task VIO's thread only.
bool g_localMouseRunning = false;
// The value OnVideoLinkRefresh compares with; 0 means that no value has been stored yet.
uint16_t g_refreshLast = 0u;
// Differing values seen since the last refresh. A value equal to the stored one leaves the count
// as it is, so the three need not come in a row.
uint32_t g_refreshCount = 0u;

using Handler = void (*)(uint16_t sub, uintptr_t p1, uint32_t p2);

// The cast checks nothing: the type named by the handler must be the one the sender put in the
// message, and a null p1 has to be turned away first.
template <typename T>
T *Block(uintptr_t p1)
{
    return reinterpret_cast<T *>(p1);
}

// Frees the record a message carried. A handler that owns its record calls this on failure as well
// as on success, after its last read through the pointer.
void Release(uintptr_t p1)
{
    VIO_MEM_FREE(reinterpret_cast<void *>(p1));
}

// Logs and returns true for a null record; the handler then leaves at once, with nothing to
// release. The name is only the text shown in the log.
bool NullBlock(uintptr_t p1, const char *name)
{
    if (p1 == 0u) {
        VM_TRACE_ERR("%s is NULL.", name);
        return true;
    }
    return false;
}

// "ERROR: " texts go to the debug log, and without the prefix to the module log.
#define VIO_FAIL(...)                 \
    do {                              \
        VM_TRACE_ERR(__VA_ARGS__);    \
        VIO_DBG("ERROR: " __VA_ARGS__); \
        VM_LOG_ERR(__VA_ARGS__);      \
    } while (0)

// One step of the deferred apply. After VioLogicCtrlApplyDeferred the counter is 2: the first
// timeout lowers it to 1 and returns, the second lowers it to 0 and enables the stored
// configuration under the engine lock. A change made in between sets the counter back to 2, so
// changes close together share one enable.
void OnLogicTimeout(uint16_t, uintptr_t, uint32_t)
{
    (void)VIO_LogicCtrlSetTimeoutCount();
    (void)VIO_LogicCtrlDealIFrameReqMsg();
    VIO_TestDotAdd(68u);
    (void)VioLogicCtrlSetLogicEnableDo();
    VIO_TestDotAdd(69u);
    // Asked last, because the countdown may have ended in this very call: CountDown has then
    // cleared LogicDo, and the countdown no longer counts as work that keeps the timer armed.
    LogicTick().Settle(LogicHasWork);
}

// The port number travels in the sub-message id and the message has no record, so there is nothing
// to check or release.
void OnOpenViPort(uint16_t sub, uintptr_t, uint32_t)
{
    VM_TRACE_INFO("----------VIO_m_OpenViPort udwViPort:%u------------\n", sub);
    if (VIO_LogicCtrlOpenViPort(sub) != 0) {
        VM_TRACE_ERR("Open Vi Port Fail. [viport:%d]", sub);
    }
}

// Two independent steps: the stored parameters are cleared first and the port is closed
// afterwards, even when the clearing failed.
void OnCloseViPort(uint16_t sub, uintptr_t, uint32_t)
{
    if (VIO_LogicCtrlClearViParam(sub) != 0) {
        VM_TRACE_ERR("Clear Vi param failed!");
    }
    if (VIO_LogicCtrlCloseViPort(sub) != 0) {
        VM_TRACE_ERR("Close Vi[%u] failed.", sub);
    }
}

void OnSetViParam(uint16_t sub, uintptr_t p1, uint32_t)
{
    if (NullBlock(p1, "pstParam")) {
        return;
    }
    // A failure is logged and control still falls through to Release, since this handler owns the
    // record whatever the setter returns.
    if (VIO_LogicCtrlSetViParam(sub, Block<VIO_S_VI_PORT_PARAM>(p1)) != 0) {
        VIO_FAIL("Set vi[%u] param ex fail.", sub);
    }
    Release(p1);
}

void OnSetVoParam(uint16_t sub, uintptr_t p1, uint32_t)
{
    if (NullBlock(p1, "pstParam")) {
        return;
    }
    auto *vo = Block<VIO_S_VO_PORT_PARAM>(p1);
    if (VIO_LogicCtrlSetVoParam(sub, vo) != 0) {
        VIO_FAIL("Set vo[%u] param ex fail.", sub);
    }
    // For output port 0 the same size and frame rate also go to the display parameters. They are
    // read from the message's record, so this has to stay ahead of Release.
    if (sub == 0u) {
        (void)OsVidSetDispParam(0u, vo->udwWidth, vo->udwHeight, vo->ucFramerate);
    }
    Release(p1);
}

void OnSetVoSrc(uint16_t sub, uintptr_t p1, uint32_t)
{
    if (NullBlock(p1, "pstParam")) {
        return;
    }
    // The layout is used in place, not copied: SetMouseIndependFlag writes its marks into the
    // sources of this record, and VIO_LogicCtrlSetVoSrc, called next, receives them with the
    // layout. Swapping the two calls would hand over a layout without the marks.
    auto *mp = Block<VIO_S_VO_MULTIPIC>(p1);
    (void)SetMouseIndependFlag(sub, mp);
    if (VIO_LogicCtrlSetVoSrc(sub, mp) != 0) {
        uint32_t w[4];
        // Reads the four words that follow the first word of the layout, for the log only; memcpy
        // avoids reading the record through a pointer of another type. The first three are printed
        // as UI, Mode and Num, so a change to the head of the structure changes what this text
        // shows.
        std::memcpy(w, reinterpret_cast<const uint8_t *>(mp) + 4u, sizeof w);
        VIO_FAIL("fail. Port[%d] MC[%d] UI[%d] Mode[%d] Num[%d] Dec[%d] Handle[0x%llx]", sub,
                 static_cast<int>(mp->bMpSrcSetByMC), static_cast<int>(w[0]), static_cast<int>(w[1]),
                 static_cast<int>(w[2]), static_cast<int>(mp->astSource[0].stBasePicInfo.ucDecFlag),
                 static_cast<unsigned long long>(mp->astSource[0].stBasePicInfo.CapHandle));
    }
    Release(p1);
}

void OnSetCaptureConnect(uint16_t, uintptr_t p1, uint32_t p2)
{
    if (NullBlock(p1, "pstParam")) {
        return;
    }
    // The record goes back through JBXV_ReturnBuffer_FuncLine with p2 and not through Release,
    // unlike in OnSetCaptureDisconnect. The way of returning must match the way the sender
    // obtained the record, so the two are not interchangeable.
    if (VIO_LogicCtrlSetCaptureConnect(Block<VIO_S_CAPTURE_CONNECT>(p1), 0u) != 0) {
        VM_TRACE_ERR("Set capture connect fail.");
    }
    (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(p1), p2, JBXV_BUFFER_QMSG, __func__, __LINE__);
}

void OnSetCaptureDisconnect(uint16_t, uintptr_t p1, uint32_t)
{
    if (NullBlock(p1, "pstParam")) {
        return;
    }
    if (VIO_LogicCtrlSetCaptureDisconnect(Block<VIO_S_CAPTURE_CONNECT>(p1)) != 0) {
        VM_TRACE_ERR("Set capture disconnect fail.");
    }
    Release(p1);
}

void OnSetEncStart(uint16_t, uintptr_t p1, uint32_t)
{
    if (VIO_LogicCtrlSetEncStart(p1) != 0) {
        VIO_FAIL("Set enc start fail.");
    }
}

void OnSetStmIn(uint16_t, uintptr_t p1, uint32_t)
{
    if (NullBlock(p1, "pstParam")) {
        return;
    }
    if (VIO_LogicCtrlSetStmIn(Block<VIO_S_CAPTURE_CONNECT>(p1)) != 0) {
        VM_TRACE_ERR("Set capture connect fail.");
    }
    Release(p1);
}

// The engine's target format: its decision runs here, not on the media control's thread.
void OnSetEncFormat(uint16_t sub, uintptr_t p1, uint32_t p2)
{
    if (NullBlock(p1, "sdwParam1")) {
        return;
    }
    VM_TRACE_INFO("set enc format uwSubMsgId:%u sdwParam1:0x%016llx sdwParam2:%u ", sub,
                  static_cast<unsigned long long>(p1), p2);
    auto *msg = Block<VioEncFormatMsg>(p1);
    // The call passes the address of the format inside the message, which is valid only until
    // Release at the end of this handler.
    const int32_t ret = VIO_LogicCtrlSetEncFormat(msg->handle, msg->capHandle, &msg->format);
    if (ret != 0) {
        VM_TRACE_ERR("VIO_LogicCtrlSetEncFormat failed(sdwRet = %u).", static_cast<uint32_t>(ret));
        VM_LOG_ERR("VIO_LogicCtrlSetEncFormat failed(sdwRet = %u).", static_cast<uint32_t>(ret));
    }
    VM_LOG_INFO("set enc format subMsgId:%u Param2:%u", sub, p2);
    Release(p1);
}

void OnDecReportFormat(uint16_t, uintptr_t p1, uint32_t)
{
    if (p1 == 0u) {
        VM_TRACE_ERR("VOS_NULL == pstDecFormatInfo!");
        return;
    }
    VM_TRACE_INFO("hDecHandle report dec format.");
    // The record is read again by every later step, for the stream number, size and frame rate,
    // which is why it is released only at the very end.
    auto *info = Block<VIO_S_DEC_FORMAT_INFO>(p1);
    int32_t ret = VIO_LogicCtrlDecReportFormat(info);
    if (ret != 0) {
        VM_TRACE_ERR("VIO_LogicCtrlDecReportFormat fail.");
    }
    // A local loop of a scalable-coding conference follows its decoder's format.
    if (JBXV_IsSvcConf() == 1u && JBXV_StmDec_IsLocLoopInConf(info->udwStreamNo) == 1u) {
        ret = static_cast<int32_t>(JBXV_McDealDecReportLoopFmt(info->udwStreamNo, info->udwWidth, info->udwHeight));
    }
    // The && makes the second report depend on the first test: VIO_LogicCtrlDecReportFormatToCp is
    // called only for a stream that JBXV_StmDec_IsDataAux answers with 1, and other streams pass
    // by without an error.
    if (JBXV_StmDec_IsDataAux(info->udwStreamNo) == 1u &&
        VIO_LogicCtrlDecReportFormatToCp(info->handle, info->udwWidth, info->udwHeight, info->udwFrameRate) != 0) {
        VIO_FAIL("VIO_LogicCtrlDecReportFormatToCp ERR, udwStreamNo:%u", info->udwStreamNo);
    }
    if (ret != 0) {
        VIO_FAIL("JBXV_McDealDecReportLoopFmt ERR, udwStreamNo:%u", info->udwStreamNo);
    }
    Release(p1);
}

void OnDecReportFrame(uint16_t, uintptr_t p1, uint32_t p2)
{
    if (VIO_LogicCtrlDecReportFrame(p1, p2) != 0) {
        VM_TRACE_ERR("VIO_LogicCtrlDecReportFrame fail.");
    }
}

void OnOpenDecPort(uint16_t, uintptr_t p1, uint32_t)
{
    // Here p1 is the stream number itself and not an address. It therefore has no null check, as 0
    // is passed on like any other number, and it must not be released. The close and pause
    // handlers and most of the UVC handlers read p1 in the same way.
    if (VIO_LogicCtrlOpenDecPort(static_cast<uint32_t>(p1)) != 0) {
        VM_TRACE_ERR("Open Dec port failed. decStmNo[%u]", static_cast<uint32_t>(p1));
    }
}

void OnCloseDecPort(uint16_t, uintptr_t p1, uint32_t)
{
    if (VIO_LogicCtrlCloseDecPort(static_cast<uint32_t>(p1)) != 0) {
        VM_TRACE_ERR("VIO_LogicCtrlCloseDecPort fail. decStmNo[%u].", static_cast<uint32_t>(p1));
    }
}

void OnPauseDecPort(uint16_t, uintptr_t p1, uint32_t)
{
    if (VIO_LogicCtrlPauseDecPort(static_cast<uint32_t>(p1)) != 0) {
        VM_TRACE_ERR("VIO_LogicCtrlPauseDecPort fail. decStmNo[%d].", static_cast<int>(p1));
    }
}

// Lock order: main control's conference semaphore first, then the logic's own lock inside.
void OnDisconnectEncEngine(uint16_t, uintptr_t p1, uint32_t)
{
    VIO_TestDotAdd(55u);
    // Held through the encoder API the re-creation calls, which takes it again on this thread.
    JbxvConfSemTake();
    // The result is kept in a local so that the semaphore is given back on success and failure
    // alike, and the failure is logged after it has been given back.
    const int32_t ret = VIO_LogicCtrlDisconnectEncEngine(p1);
    JbxvConfSemGive();
    VIO_TestDotAdd(56u);
    if (ret != 0) {
        VIO_FAIL("VIO_LogicCtrlDisconnectEncEngine failed(sdwRet = %u).", static_cast<uint32_t>(ret));
    }
}

void OnEncIsUpdated(uint16_t, uintptr_t p1, uint32_t)
{
    VIO_TestDotAdd(90u);
    // Held through the encoder API the update calls, which takes it again on this thread.
    JbxvConfSemTake();
    // Same order as in OnDisconnectEncEngine: take, call, give, and only then look at the result.
    // An early return between take and give would leave the semaphore held.
    const int32_t ret = VIO_LogicCtrlDealEncIsUpdate(p1);
    JbxvConfSemGive();
    VIO_TestDotAdd(91u);
    if (ret != 0) {
        VIO_FAIL("VIO_LogicCtrlDealEncIsUpdate failed(sdwRet = %u).", static_cast<uint32_t>(ret));
    }
}

void OnSetUvcInit(uint16_t, uintptr_t, uint32_t)
{
    VM_TRACE_INFO("Receive Uvc init.");
    (void)VIO_LogicCtrlSetUvcInit();
}

void OnOpenUvcPort(uint16_t, uintptr_t p1, uint32_t)
{
    VM_TRACE_INFO("Receive open UVC port, uvcStmNo[%u].", static_cast<uint32_t>(p1));
    const int32_t ret = VIO_LogicCtrlOpenUVCPort(static_cast<uint32_t>(p1));
    if (ret != 0) {
        VM_TRACE_ERR("Open UVC Port fail.ret[0x%x]", static_cast<unsigned>(ret));
    }
}

void OnSetUvcParam(uint16_t, uintptr_t p1, uint32_t)
{
    if (NullBlock(p1, "uvcParam")) {
        return;
    }
    auto *u = Block<VIO_S_UVC_PARAM>(p1);
    uint32_t w[16];
    // Copies the first 64 bytes of the caller's parameter block into words so they can be printed
    // without reading the block through another type; words 4, 5 and 6 are shown as frame rate,
    // width and height. The block must be at least that long.
    std::memcpy(w, u->callerParam, sizeof w);
    VM_TRACE_INFO("Set YUV param:[stmNo:%u],[resolFormat:%u],[frameRate:%u],[width:%u],[height:%u]", u->uvcStmNo,
                  u->resolFormat, w[4], w[5], w[6]);
    (void)VIO_LogicCtrlCheckPriviewStmInfo(u);
    const int32_t ret = VIO_LogicCtrlSetUvcParam(u);
    if (ret != 0) {
        VM_TRACE_ERR("Set YUV Info fail.ret[0x%x]", static_cast<unsigned>(ret));
    }
    Release(p1);
}

void OnSetUvcParamEx(uint16_t, uintptr_t p1, uint32_t)
{
    if (NullBlock(p1, "uvcParam")) {
        return;
    }
    const int32_t ret = VIO_LogicCtrlSetUvcParamEx(Block<VIO_S_UVC_PARAM>(p1));
    if (ret != 0) {
        VM_TRACE_ERR("Set UVC extra param failed. ret[0x%x]", static_cast<unsigned>(ret));
    }
    Release(p1);
}

void OnStartUvcStm(uint16_t, uintptr_t p1, uint32_t)
{
    VM_TRACE_INFO("Receive start UVC stm, uvcStmNo[%u].", static_cast<uint32_t>(p1));
    const int32_t ret = VIO_LogicCtrlStartUVCPort(static_cast<uint32_t>(p1));
    if (ret != 0) {
        VM_TRACE_ERR("Open UVC Port fail.ret[0x%x]", static_cast<unsigned>(ret));
    }
}

void OnStopUvcStm(uint16_t, uintptr_t p1, uint32_t)
{
    VM_TRACE_INFO("Receive stop UVC stm, uvcStmNo[%u].", static_cast<uint32_t>(p1));
    const int32_t ret = VIO_LogicCtrlStopUVCPort(static_cast<uint32_t>(p1));
    if (ret != 0) {
        VM_TRACE_ERR("Open UVC Port fail.ret[0x%x]", static_cast<unsigned>(ret));
    }
}

void OnCloseUvcPort(uint16_t, uintptr_t p1, uint32_t)
{
    VM_TRACE_INFO("Receive close UVC port, uvcStmNo[%u].", static_cast<uint32_t>(p1));
    const int32_t ret = VIO_LogicCtrlCloseUVCPort(static_cast<uint32_t>(p1));
    if (ret != 0) {
        VM_TRACE_ERR("Close UVC Port fail!ret[0x%x]", static_cast<unsigned>(ret));
    }
}

void OnUvcReqIFrame(uint16_t, uintptr_t p1, uint32_t)
{
    VM_TRACE_INFO("Receive UVC req I frame msg, uvcStmNo[%u].", static_cast<uint32_t>(p1));
    const int32_t ret = VIO_LogicCtrlUvcReqIFrame(static_cast<uint32_t>(p1));
    if (ret != 0) {
        VM_TRACE_ERR("UVC req I frame fail! ret[0x%x]", static_cast<unsigned>(ret));
    }
}

void OnSetDynamicWallpapers(uint16_t, uintptr_t p1, uint32_t)
{
    if (NullBlock(p1, "wallpaperParam")) {
        return;
    }
    const int32_t ret = VIO_LogicCtrlSetDynamicWallpaper(Block<VIO_S_DYNAMIC_WALLPAPER>(p1));
    if (ret != 0) {
        VIO_FAIL("set dynamic wall papers fail! ret[0x%x]", static_cast<unsigned>(ret));
    }
    Release(p1);
}

void OnUpdateMouseInfo(uint16_t sub, uintptr_t p1, uint32_t p2)
{
    // A missing position is passed over without a log entry, unlike the null records of the other
    // handlers.
    if (p1 == 0u) {
        return;
    }
    (void)CopyRemoteMousePositionParam(reinterpret_cast<const void *>(p1), p2);
    // The remote position has been copied by now in either case. While the local mouse runs, the
    // logic's pointer is not moved by remote updates; the buffer is returned on both paths, after
    // both readers are done with it.
    if (!g_localMouseRunning) {
        (void)VIO_LogicCtrlUpdateMouseInfo(sub, reinterpret_cast<const void *>(p1), p2);
    }
    (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(p1), p2, JBXV_BUFFER_QMSG, __func__, __LINE__);
}

void OnSetShareScreenInfo(uint16_t, uintptr_t p1, uint32_t p2)
{
    // Width and height travel directly in p1 and p2, so there is no record to release.
    if (VIO_LogicCtrlSetDataAuxScreenInfo(static_cast<uint32_t>(p1), p2) != 0) {
        VIO_FAIL("set data aux screen info error ! ScreenWidth[%u] ScreenHeight[%u]", static_cast<uint32_t>(p1), p2);
    }
}

void OnDecReportMoveState(uint16_t, uintptr_t p1, uint32_t p2)
{
    if (NullBlock(p1, "pstParam")) {
        return;
    }
    auto *mv = Block<VIO_S_DEC_MOVE_STATE>(p1);
    // The stream and port come from the record but the move state itself comes from p2 of the
    // message.
    if (VIO_LogicCtrlDecReportMoveState(mv->udwDecStmNo, mv->udwInPort, p2) != 0) {
        VM_TRACE_ERR("VIO_LogicCtrlDecReportFrame fail. decStmNo[%d].", static_cast<int>(mv->udwDecStmNo));
    }
    Release(p1);
}

void OnSetMouseState(uint16_t sub, uintptr_t, uint32_t)
{
    VM_TRACE_INFO("set mouse state");
    (void)VIO_MouseStateChanged(sub);
}

void OnLocalMouseShowEnable(uint16_t, uintptr_t p1, uint32_t p2)
{
    // Only the value 1 switches the pointer on; 0, 2 or any other number becomes 0.
    // OnLocalMouseSetIndependent narrows its flag in the same way.
    if (OS_SetMouseShowEnable(static_cast<uint32_t>(p1), p2 == 1u ? 1u : 0u) != 0) {
        VIO_FAIL("Set Mouse Show Enable[%d] isOpen[%d] failed", static_cast<int>(p1), static_cast<int>(p2));
    }
}

void OnLocalMouseSetIndependent(uint16_t, uintptr_t p1, uint32_t p2)
{
    if (OS_SetLocalMouseIndependent(static_cast<uint32_t>(p1), p2 == 1u ? 1u : 0u) != 0) {
        VIO_FAIL("Set Mouse[%u] Independent[%d] failed!", static_cast<uint32_t>(p1), static_cast<int>(p2));
    }
}

void OnLocalMouseSetParam(uint16_t sub, uintptr_t p1, uint32_t p2)
{
    if (NullBlock(p1, "param1")) {
        return;
    }
    // The size sent in p2 must equal the structure's exactly before anything is copied out of the
    // record; a shorter one would make memcpy read past its end. This path leaves early and so has
    // to release the record itself.
    if (p2 != sizeof(VyraVideoMouseParam)) {
        VM_TRACE_ERR("param size[%d] not equal to VyraVideoMouseParam!", static_cast<int>(p2));
        Release(p1);
        return;
    }
    VyraVideoMouseParam copy;
    std::memcpy(&copy, reinterpret_cast<const void *>(p1), sizeof copy);
    // The parameters now live in the local copy, so the record can be released before the call,
    // and neither outcome of the call needs a release of its own.
    Release(p1);
    if (OS_SetLocalMouseParam(sub, &copy) != 0) {
        VM_TRACE_ERR("Set Mouse[%u] param failed!", sub);
    }
}

void OnLocalMouseAttach(uint16_t, uintptr_t p1, uint32_t p2)
{
    // The number in p2 is translated to an input index for the call, whereas the failure text
    // prints it as it was sent.
    if (OS_AttachLocalMouse2Vi(static_cast<uint32_t>(p1), VIO_GetInputIndexByVideo(p2)) != 0) {
        VM_TRACE_ERR("Attach Mouse[%u] to inEngNo[%u] failed!", static_cast<uint32_t>(p1), p2);
    }
}

void OnLocalMouseStart(uint16_t, uintptr_t p1, uint32_t)
{
    // Raised on task VIO before the mouse is started. From here on OnUpdateMouseInfo no longer
    // forwards remote positions to the logic, and OnDeleteMouseQueHandle refuses to delete the
    // local mouse's queue.
    if (p1 == VIO_LOCAL_MOUSE_NO) {
        g_localMouseRunning = true;
    }
    if (OS_MouseStart(static_cast<uint32_t>(p1)) != 0) {
        VIO_FAIL("Set OS_MouseStart[%d] fail", static_cast<int>(p1));
    }
}

void OnLocalMouseStop(uint16_t, uintptr_t p1, uint32_t)
{
    if (OS_MouseStop(static_cast<uint32_t>(p1)) != 0) {
        VIO_FAIL("Set OS_MouseStop[%d] fail", static_cast<int>(p1));
    }
    if (p1 == VIO_LOCAL_MOUSE_NO) {
        g_localMouseRunning = false;
    }
}

void OnSetLocalMouseQueHandle(uint16_t, uintptr_t p1, uint32_t p2)
{
    const auto handle = static_cast<uint32_t>(p1);
    // The queue is set up under its handle before any mouse is told of it; if that fails the
    // handler stops, so no mouse is given a queue that could not be initialised.
    if (OsShmAdvancedInitQueue(handle, "VIDEO") != 0) {
        VIO_FAIL("OsShmAdvancedInitQueue LocalMouse[%u] QueHandle[%u] fail", p2, handle);
        return;
    }
    // The local mouse and the remote ones keep their queue handles through different calls; p2 is
    // the mouse number that decides between them.
    if (p2 == VIO_LOCAL_MOUSE_NO) {
        if (OS_SetLocalMouseQueHandle(VIO_LOCAL_MOUSE_NO, handle) != 0) {
            VIO_FAIL("Set LocalMouse[%u] QueHandle[%u] fail", p2, handle);
            return;
        }
    } else if (VioSetRemoteMouseQueHandle(p2, handle) != 0) {
        VIO_FAIL("Set RemoteMouse[%u] QueHandle[%u] fail", p2, handle);
        return;
    }
    VM_TRACE_INFO("Set LocalMouse[%d] QueHandle[%d] success", static_cast<int>(p2), static_cast<int>(handle));
}

void OnDeleteMouseQueHandle(uint16_t, uintptr_t p1, uint32_t p2)
{
    const auto handle = static_cast<uint32_t>(p1);
    // The local mouse has to be stopped before its queue is deleted. The flag cannot change
    // between this test and the deletion, because start, stop and delete are all served by the one
    // task.
    if (p2 == VIO_LOCAL_MOUSE_NO && g_localMouseRunning) {
        VIO_FAIL("mouseStmNo[%u] not stopped, queHandle[%u]", p2, handle);
        return;
    }
    if (VioDeleteMouseQueHandle(p2, handle) != 0) {
        VIO_FAIL("delete mouse[%u] queHandle[%u] fail", p2, handle);
    }
}

void OnRemoteMouseConnect(uint16_t, uintptr_t p1, uint32_t p2)
{
    (void)VIORemoteMouseConnect(static_cast<uint32_t>(p1), p2);
}

void OnRemoteMouseDisconnect(uint16_t, uintptr_t p1, uint32_t p2)
{
    // The counterpart of VIORemoteMouseConnect, but the input port comes straight from the message
    // in p2, with no search through the engine bindings.
    if (VIO_LogicCtrlSetMouseIndependent(p2, 0u) != 0) {
        VIO_FAIL("VIO_LogicCtrlSetMouse dependent fail, mouseStmNo[%u] viPort[%u]", static_cast<uint32_t>(p1), p2);
    }
}

void OnExecuteLogic(uint16_t, uintptr_t, uint32_t)
{
    (void)VIO_LogicCtrlExecute();
}

void OnRecordEncParam(uint16_t, uintptr_t p1, uint32_t p2)
{
    // The record is only handed back here: the message was already passed to VIO_RecordMsg by
    // VIO_MsgHandler before this handler ran. A null record is accepted quietly.
    if (p1 != 0u) {
        (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(p1), p2, JBXV_BUFFER_QMSG, __func__, __LINE__);
    }
}

// Forwards a request to main control with its sub id and first parameter. The local CPU is given
// as both sender and receiver, so the message stays on this CPU. The result is that of the send
// alone and says nothing about the request being carried out.
int32_t PassToMainControl(uint16_t msgId, uint16_t sub, uintptr_t p1)
{
    const TagJbxvSmsg req{0u, 24u, msgId, sub, p1, 0u};
    const uint32_t cpu = JBXV_GetBspLocalCpuID();
    return JBXV_SendMsg(cpu, TASKIDX_VIO, cpu, TASKIDX_VCTL, req);
}

void OnStartLocalLoop(uint16_t sub, uintptr_t p1, uint32_t)
{
    VM_TRACE_INFO("vio passby start locat loop enc[%d] dec[%d]", sub, static_cast<int>(p1));
    VM_LOG_INFO("vio passby start locat loop enc[%d] dec[%d]", sub, static_cast<int>(p1));
    // The encoder travels in the sub id and the decoder in p1, the same places in which they
    // arrived.
    if (PassToMainControl(kMsgStartLocalLoop, sub, p1) != 0) {
        VM_TRACE_ERR("Send VIDEO_START_LOCAL_LOOP Fail!");
    }
}

void OnDeleteEncoder(uint16_t, uintptr_t p1, uint32_t)
{
    VM_TRACE_INFO("vio passby delete encoder[%d] msg", static_cast<int>(p1));
    if (PassToMainControl(kMsgDelEncStm, 0u, p1) != 0) {
        VM_TRACE_ERR("Send VIDEO_DEL_ENC_STM Fail!ulEncStmNo[%u][%s]", static_cast<uint32_t>(p1),
                     "VIDEO_DEL_ENC_STM send failed");
    }
}

void OnSetPreviewLimit(uint16_t, uintptr_t p1, uint32_t)
{
    // Any value other than 0 counts as set and is passed as 1.
    if (VIO_LogicCtrlSetUvcParamFlag(p1 != 0u ? 1u : 0u) != 0) {
        VM_TRACE(5, "VIO_LogicCtrlSetUvcParamFlag failed, stateFlag[%d]", static_cast<int>(p1));
    }
}

// A value that differs from the stored one three times refreshes the video links.
void OnVideoLinkRefresh(uint16_t sub, uintptr_t, uint32_t)
{
    VIO_TestDotAdd(77u);
    // An equal value ends here without touching the count. This also covers a 0 that arrives while
    // nothing is stored, so 0 cannot become the first stored value.
    if (sub == g_refreshLast) {
        return;
    }
    // The first non-zero value is only remembered; there is nothing yet to compare it with.
    if (g_refreshLast == 0u) {
        g_refreshLast = sub;
        return;
    }
    // Example: 5 is stored, then 7, 7 and 7 arrive. The count goes 1, 2, 3, the third 7 refreshes
    // the links and 7 becomes the stored value. Until then the stored value stays 5, so a 5
    // arriving in between still counts as unchanged, and the differing values need not equal each
    // other.
    if (++g_refreshCount >= kRefreshAt) {
        VIO_TestDotAdd(78u);
        (void)VioLogicCtrlFreshVideoLinke();
        g_refreshCount = 0u;
        g_refreshLast = sub;
    }
}

void OnSetSlaveCalibrate(uint16_t sub, uintptr_t p1, uint32_t p2)
{
    (void)SetSlaveRealTimeCalibrateState(sub, p1, p2);
}

// One entry of the dispatch table: the message id and the function that serves it. Each handler
// gets the sub id and both parameters and returns nothing, so it has to log its own failures.
struct Row {
    uint32_t id;
    Handler handler;
};

// The three-CPU camera rows (0x4033 to 0x4035) are left out: this platform has one CPU.
constexpr Row kTable[] = {
    {VIO_E_MSG_SET_LOGIC_TIMEOUT, OnLogicTimeout},
    {VIO_E_MSG_OPEN_VI_PORT, OnOpenViPort},
    {VIO_E_MSG_CLOSE_VI_PORT, OnCloseViPort},
    {VIO_E_MSG_SET_VI_PARAM, OnSetViParam},
    {VIO_E_MSG_SET_VO_PARAM, OnSetVoParam},
    {VIO_E_MSG_SET_VO_SRC, OnSetVoSrc},
    {VIO_E_MSG_SET_CAPTURE_CONNECT, OnSetCaptureConnect},
    {VIO_E_MSG_SET_CAPTURE_DISCONNECT, OnSetCaptureDisconnect},
    {VIO_E_MSG_SET_ENC_START, OnSetEncStart},
    {VIO_E_MSG_SET_STM_IN, OnSetStmIn},
    {VIO_E_MSG_SET_ENC_FORMAT, OnSetEncFormat},
    {VIO_E_MSG_DEC_REPORT_FORMAT, OnDecReportFormat},
    {VIO_E_MSG_DEC_REPORT_FRAME, OnDecReportFrame},
    {VIO_E_MSG_OPEN_DEC_PORT, OnOpenDecPort},
    {VIO_E_MSG_CLOSE_DEC_PORT, OnCloseDecPort},
    {VIO_E_MSG_PAUSE_DEC_PORT, OnPauseDecPort},
    {VIO_E_MSG_DISCONNECT_ENC_ENGING, OnDisconnectEncEngine},
    {VIO_E_MSG_ENC_IS_UPDATED, OnEncIsUpdated},
    {VIO_E_MSG_SET_UVC_INIT, OnSetUvcInit},
    {VIO_E_MSG_UVC_OPEN_PORT, OnOpenUvcPort},
    {VIO_E_MSG_UVC_SET_PARAM, OnSetUvcParam},
    {VIO_E_MSG_UVC_SET_PARAM_EX, OnSetUvcParamEx},
    {VIO_E_MSG_UVC_START_STM, OnStartUvcStm},
    {VIO_E_MSG_UVC_STOP_STM, OnStopUvcStm},
    {VIO_E_MSG_UVC_CLOSE_PORT, OnCloseUvcPort},
    {VIO_E_MSG_UVC_REQ_I_FRAME, OnUvcReqIFrame},
    {VIO_E_MSG_SET_DYNAMICWP_STM, OnSetDynamicWallpapers},
    {VIO_E_MSG_UPDATE_MOUSE_INFO, OnUpdateMouseInfo},
    {VIO_E_MSG_SET_SHARE_SCREEN_INFO, OnSetShareScreenInfo},
    {VIO_E_MSG_DEC_REPORT_MOVE_STATE, OnDecReportMoveState},
    {VIO_E_MSG_SET_MOUSE_STATE, OnSetMouseState},
    {VIO_E_MSG_LOCAL_MOUSE_SHOW_ENABLE, OnLocalMouseShowEnable},
    {VIO_E_MSG_LOCAL_MOUSE_SET_INDEPENDENT, OnLocalMouseSetIndependent},
    {VIO_E_MSG_LOCAL_MOUSE_SET_PARAM, OnLocalMouseSetParam},
    {VIO_E_MSG_LOCAL_MOUSE_ATTACH, OnLocalMouseAttach},
    {VIO_E_MSG_LOCAL_MOUSE_START, OnLocalMouseStart},
    {VIO_E_MSG_LOCAL_MOUSE_STOP, OnLocalMouseStop},
    {VIO_E_MSG_SET_LOCAL_MOUSE_QUEHANDLE, OnSetLocalMouseQueHandle},
    {VIO_E_MSG_DELETE_MOUSE_QUEHANDLE, OnDeleteMouseQueHandle},
    {VIO_E_MSG_REMOTE_MOUSE_CONNECT, OnRemoteMouseConnect},
    {VIO_E_MSG_REMOTE_MOUSE_DISCONNECT, OnRemoteMouseDisconnect},
    {VIO_E_MSG_EXECUTE_LOGIC, OnExecuteLogic},
    {VIO_E_MSG_NORTH_ENC_PARAM, OnRecordEncParam},
    {VIO_E_MSG_SET_LOCAL_LOOP_ENABLE, OnStartLocalLoop},
    {VIO_E_MSG_DELETE_ENCODER, OnDeleteEncoder},
    {VIO_E_MSG_SET_PRIVIEW_LIMIT, OnSetPreviewLimit},
    {kMsgVideoLinkRefresh, OnVideoLinkRefresh},
    {kMsgSetSlaveCalibrate, OnSetSlaveCalibrate},
};

// Scans the table from the top and returns the first match, or null for an unknown id. If an id
// were entered twice, the later row would not be reached.
const Row *Find(uint32_t id)
{
    for (const Row &r : kTable) {
        if (r.id == id) {
            return &r;
        }
    }
    return nullptr;
}

// Brings the parts up in order and stops at the first failure: the engine callback, the input
// engines, the output engines, then the logic tick. The tick comes last because its handler can
// enable a configuration on the engines, and a failed start leaves it off.
bool StartEngines()
{
    if (JbxvEngineSetMsgCallbackByVio(VIO_JBXV_CallBack) != 0u) {
        VM_TRACE_ERR("JBX set callback fail.");
        VIO_DBG("ERROR: JBX set callback fail.");
        VM_LOG_ERR("VIO init JBX set callback fail");
        return false;
    }
    if (VIO_InEngCtrlInit() != 0) {
        VM_TRACE_ERR("Input engine init fail.");
        VM_LOG_ERR("VIO init Input engine init fail");
        return false;
    }
    VM_TRACE_INFO("----------After VIO_InEngCtrlInit------------\n");
    if (VIO_OutEngCtrlInit() != 0) {
        VM_TRACE_ERR("Output engine init fail.");
        VM_LOG_ERR("VIO init Output engine init fail");
        return false;
    }
    VM_TRACE_INFO("----------After VIO_OutEngCtrlInit------------\n");
    (void)LogicTick().Enable(LogicHasWork);
    VM_TRACE_INFO("Startup record start timer! (Time=%d ms)", static_cast<int>(kTimerTicks));
    VM_TRACE_INFO("----------After VIO_m_StartupLogicSetTimer------------\n");
    return true;
}

}  // namespace

bool VioMainHasLogicTimer()
{
    return LogicTick().Enabled();
}

// Called by Schedule on the thread of whichever setter made the change, after the countdown lock
// has been released. If the timer cannot be set the failure is logged and not returned; LogicDo is
// still 1, so the countdown stays pending.
void VioMainWantLogicTimer()
{
    const int rc = LogicTick().Want();
    if (rc != 0) {
        VM_TRACE_ERR("Startup Logic set timer fail! reason=%d.", rc);
        VM_LOG_ERR("Startup timer fail.");
    }
}

bool VioMainSeamLogicTimerArmed()
{
    return LogicTick().Armed();
}

// The life of the task: wait for the service, initialise the logic, start the engines, then serve
// the queue. Every path returns 0, so a caller cannot tell a failed start from a normal end by the
// result; the logs hold the difference.
int32_t VIO_m_TaskMain()
{
    (void)pthread_setname_np(pthread_self(), "VIO_TASK");
    VM_TRACE_INFO("----------VIO_m_TaskMain Start------------\n");
    PrintVyraVideoInitTime("VIO_Beg");
    if (JBXVScIsInit(10000) != 0) {
        VM_LOG_ERR("JBXVScIsInit is error");
        return 0;
    }
    // The logic comes up before the engines and the tick, whose callbacks and timeouts work on its
    // state.
    if (VIO_Init() != 0) {
        VM_TRACE_ERR("----------VIO logic init fail----------");
        return 0;
    }
    VM_LOG_INFO("VIO INIT START");
    VM_TRACE_INFO("VIO main init");
    if (!StartEngines()) {
        VM_TRACE_ERR("VIO init fail.");
        VM_LOG_ERR("VIO init fail.");
        VIO_DBG("ERROR: VIO init fail.");
        VM_LOG_ERR("VIO init fail");
        return 0;
    }
    VM_TRACE_INFO("----------VIO Init OK------------\n");
    (void)VyraVideoAddInfo();
    // The spelling of this start-time mark is what the boot-time reports are grepped for.
    PrintVyraVideoInitTime("VOI_End");
    // Serves the queue on this thread and returns only when the routine ends; until then the
    // task's messages are handled from inside this call.
    const uint32_t ret = OsMsgTaskRoutineByName("VIO");
    if (ret != 0u) {
        VM_TRACE_ERR("init routine encimg fail");
    }
    VM_TRACE_INFO("Notify exit VIO task! ulRet = %u.", 0u);
    return 0;
}

// Entry point for each queued message. It returns 1 for a null or unparsable message and 0 once a
// message has been looked up, even if its id is unknown or its handler logged a failure.
int32_t VIO_MsgHandler(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        return 1;
    }
    // Handled ahead of parsing because the raw block itself is what VyraVideoFreeOsShmInfo needs;
    // its result is returned directly, and the message is neither recorded nor timed.
    if (msg->msgId == kBusShmRelease) {
        VM_TRACE_INFO("recv_msg msgId=%d dataLen=%d", static_cast<int>(msg->msgId), static_cast<int>(msg->dataLen));
        return VyraVideoFreeOsShmInfo(msg);
    }
    const uint32_t begin = JBXV_CLK_getltime();
    JBXV_S_MESSAGE m{};
    if (ParseSimpleMsg(msg, &m) != 0) {
        VM_TRACE_ERR("failed to parse or adapt message.");
        return 1;
    }
    // Recorded before the lookup, so that unknown ids appear in the record too, and so do messages
    // whose handler does not return.
    VIO_RecordMsg(&m);
    const Row *row = Find(m.usMsgID);
    if (row != nullptr) {
        row->handler(m.usSubMsgID, m.ulParam1, m.ulParam2);
    }
    // Unsigned subtraction stays right when the clock wraps: a begin of 0xFFFFFF00 and an end of
    // 0x00000100 give 0x200, that is 512 ms, which is reported as slow. The time includes parsing
    // and recording as well as the handler.
    const uint32_t cost = JBXV_CLK_getltime() - begin;
    if (cost > kSlowMs) {
        VIO_DBG("deal msg %u cost too much time[%u]", m.usMsgID, cost);
        VM_LOG_WARN("deal msg %u cost too much time[%u]", m.usMsgID, cost);
    }
    if (row == nullptr) {
        VIO_DBG("ERROR: Recv Msg ERR! TaskID = %u,MsgID = %u.", m.ulSenderTaskIndex, m.usMsgID);
        VM_LOG_ERR("Recv Msg ERR! TaskID = %u,MsgID = %u.", m.ulSenderTaskIndex, m.usMsgID);
    }
    return 0;
}

int32_t VIO_m_DeleteLogicSetTimer()
{
    // A false result is taken to mean that there was no timer to delete, and is returned as 1 with
    // a warning; success returns 0.
    if (!LogicTick().Disable()) {
        VM_LOG_WARN("invalid timer ID.");
        return 1;
    }
    VM_LOG_INFO("delete vio logic timer, ret[%d].", 0);
    return 0;
}

void VyraVideoVioDeleteVioTimer(void)
{
    (void)VIO_m_DeleteLogicSetTimer();
}

void VioMainSeamReset()
{
    // Puts back the start values of the state that the handlers keep between messages. The logic
    // tick is left as it is.
    g_localMouseRunning = false;
    g_refreshLast = 0u;
    g_refreshCount = 0u;
}

void VioStopCopyRemoteMousePosition()
{
    (void)VioCloseCopyRemoteMousePosition();
    VIO_DBG("INFO: VioCloseCopyRemoteMousePosition success");
}

namespace {

// Remote mouse streams are numbered 201 to 204, and subtracting the first gives the receive entry
// 0 to 3.
constexpr uint32_t kRemoteMouseFirst = 201u;
constexpr uint32_t kRemoteMouseNum = 4u;
// Both engine ranges include their last number: 52 to 67 is 16 engines and 69 to 96 is 28.
constexpr uint32_t kAirAuxFirst = 52u;
constexpr uint32_t kAirAuxLast = 67u;
constexpr uint32_t kDecInFirst = 69u;
constexpr uint32_t kDecInLast = 96u;
constexpr uint32_t kNoDevice = 100u;

// The first input engine of first..last whose bound decoder stream is decStmNo; its port number.
bool FindPortOfDecoder(uint32_t first, uint32_t last, uint32_t decStmNo, uint32_t *port, uint32_t *engine)
{
    // The bounds are inclusive. The outputs are written only on a match, so after a false result
    // the caller's variables still hold what they held before.
    for (uint32_t e = first; e <= last; ++e) {
        uint32_t p = 0u;
        uint32_t bound = 0u;
        // An engine whose binding cannot be read is skipped like one bound to another stream, and
        // the search goes on.
        if (JbxvMcGetInPortBinding(e, &p, &bound) == 0u && bound == decStmNo) {
            *port = p;
            *engine = e;
            return true;
        }
    }
    return false;
}

}  // namespace

int32_t VIORemoteMouseConnect(uint32_t mouseStmNo, uint32_t decStmNo)
{
    // A number outside the remote range is ignored and reported as success. The test also protects
    // the subtraction below: stream 203 becomes entry 2, while a number under 201 would wrap to a
    // huge index.
    if (mouseStmNo < kRemoteMouseFirst || mouseStmNo >= kRemoteMouseFirst + kRemoteMouseNum) {
        return 0;
    }
    uint8_t shared = 0u;
    uint8_t used = 0u;
    uint32_t recvDec = 0u;
    if (JbxvMcGetMouseRecvStream(mouseStmNo - kRemoteMouseFirst, &shared, &used, &recvDec) != 0u) {
        return 0;
    }
    uint32_t port = 0u;
    uint32_t engine = 0u;
    // The decoder searched for is the one from the receive entry, not the decStmNo argument, which
    // serves only the log. With no engine bound to it there is no port to switch and the result is
    // 0; -1 is kept for a switch that failed.
    if (!FindPortOfDecoder(kAirAuxFirst, kAirAuxLast, recvDec, &port, &engine)) {
        return 0;
    }
    if (VIO_LogicCtrlSetMouseIndependent(port, 1u) != 0) {
        VIO_FAIL("VIO_LogicCtrlSetMouseIndependent fail, mouseStmNo[%u], DecStmNo[%u], viport[%u]", mouseStmNo,
                 decStmNo, port);
        return -1;
    }
    return 0;
}

// Works in two stages: it finds the device that carries a remote mouse, then marks the sources of
// the layout that show this device. OnSetVoSrc calls it just before it applies the same layout.
int32_t SetMouseIndependFlag(uint32_t voPort, VIO_S_VO_MULTIPIC *layout)
{
    if (layout == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "pstParam");
        return -1;
    }
    uint32_t devId = kNoDevice;
    // The second condition ends the loop at the first entry that yields a device, so with several
    // remote mice connected the lowest entry decides.
    for (uint32_t i = 0u; i < kRemoteMouseNum && devId == kNoDevice; ++i) {
        uint8_t shared = 0u;
        uint8_t used = 0u;
        uint32_t dec = 0u;
        // An entry that cannot be read or is not in use is passed over before its decoder number
        // is looked at.
        if (JbxvMcGetMouseRecvStream(i, &shared, &used, &dec) != 0u || used == 0u) {
            continue;
        }
        uint32_t port = 0u;
        uint32_t engine = 0u;
        // The shared flag chooses which engines are searched and how the result is numbered. A
        // shared stream is looked up among engines 52 to 67 and its port is used as it is; any
        // other is looked up among 69 to 96 and its port is counted from 69, so port 71 becomes 2.
        if (shared != 0u) {
            if (FindPortOfDecoder(kAirAuxFirst, kAirAuxLast, dec, &port, &engine)) {
                devId = port;
                VM_LOG_INFO("find decStreamNo[%u] devId[%u] i[%u] j[%u]", dec, devId, i, engine);
            }
        } else if (FindPortOfDecoder(kDecInFirst, kDecInLast, dec, &port, &engine)) {
            devId = port - kDecInFirst;
            VM_TRACE_DEBUG("SetMouseIndependFlag devId[%u]", devId);
        }
    }
    for (size_t i = 0u; i < VIO_MP_SOURCE_MAX; ++i) {
        // A reference, so that the mark lands in the caller's layout and not in a copy.
        VIO_S_MP_SOURCE &src = layout->astSource[i];
        // One handle word names a capture's engine or a decoder's stream.
        const uint32_t handle = src.stBasePicInfo.CapHandle;
        VM_TRACE_DEBUG("i[%u] udwCapHandle[%u] stmNo[%u] devId[%u]", static_cast<uint32_t>(i), handle, handle,
                       devId);
        if (handle != devId) {
            continue;
        }
        // Set on every matching source, since one device can appear in several sub-pictures.
        // Sources that do not match keep the flag they came with; it is not cleared here.
        src.mouseIndepFlag = 1u;
        VM_LOG_INFO("Set astMpSource[%zu] mouseIndepFlag to enble, devId:%u", i, devId);
        // Made once per matching source, always for the same output port. A failure is logged and
        // the remaining sources are still marked; the function returns 0 all the same.
        if (VioLogicCtrlSetMouseDisplayId(voPort) != 0) {
            VIO_FAIL("VioLogicCtrlSetMouseDisplayId[%u] fail", voPort);
        }
    }
    return 0;
}
