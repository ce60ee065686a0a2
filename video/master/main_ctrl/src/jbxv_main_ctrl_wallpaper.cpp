// The wallpaper decoders as main control drives them: created and deleted on every CPU of the
// wallpaper stream with the location's send streams started and stopped, the decoded format
// that lets the second send stream run and tells the client, and the wallpaper files' paths
// handed to every slave CPU and to the stream task that paces the wallpaper. VCTL only.
#include <cstring>

#include "conf_internal.h"
#include "main_ctrl_dec_side.h"
#include "main_ctrl_internal.h"
#include "video_master_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_main_ctrl.h"

namespace {

constexpr uint16_t kMsgSetWallpaperStm = 0x600Du; // MSG_APP_STMPROC_SET_WALLPAPER_STM
constexpr uint16_t kMsgCreateWpDec = 0x600Eu;     // MSG_APP_STMPROC_CREATE_WP_DEC
constexpr uint16_t kMsgDeleteWpDec = 0x600Fu;     // MSG_APP_STMPROC_DELETE_WP_DEC
constexpr uint16_t kMsgSetWallpaperPath = 0x2029u;
constexpr uint32_t kInvalidCpu = 0xFFFFFFFFu;
constexpr uint32_t kWallpaperStreamMax = 30u;
constexpr uint32_t kSlaveCpuMax = 15u;
constexpr uint32_t kLeftInEngine = 42u;
constexpr uint32_t kRightInEngine = 43u;

int SendPlain(uint32_t cpu, uint32_t task, uint16_t id, uint16_t sub, uint32_t p1, uint32_t p2)
{
    TagJbxvSmsg req;
    std::memset(&req, 0, sizeof req);
    req.usMsgID = id;
    req.usSubMsgID = sub;
    req.ulParam1 = p1;
    req.ulParam2 = p2;
    return JBXV_SendMsg(JBXV_GetLocalCpuId(), TASKIDX_VCTL, cpu, task, req);
}

int SendBuffer(uint32_t cpu, uint32_t task, uint16_t id, void *buf, uint32_t len)
{
    TagJbxvSmsg req;
    std::memset(&req, 0, sizeof req);
    req.ulWithData = 1u;
    req.ulBuffType = JBXV_BUFFER_QMSG;
    req.usMsgID = id;
    req.ulParam1 = reinterpret_cast<uintptr_t>(buf);
    req.ulParam2 = len;
    return JBXV_SendMsg(JBXV_GetLocalCpuId(), TASKIDX_VCTL, cpu, task, req);
}

uint32_t SlaveCpus(uint32_t *list, uint32_t capacity)
{
    const JbxvMcDecSideCalls &c = JbxvMcSeamDecSideCalls();
    return c.slaveCpus != nullptr ? c.slaveCpus(list, capacity) : JBXV_GetSlaveCtrlCpuList(list, capacity);
}

uint32_t LocationOf(uint32_t stream)
{
    const JbxvStmWallpaperInfo *w = JbxvStmWallpaperRecord(stream);
    return w != nullptr ? w->location : JBX_V_WALLPAPER_BUTT;
}

}  // namespace

uint32_t JBXV_MC_CreateWallpaperDecoder(uint32_t stream, uint32_t location)
{
    if (stream > kWallpaperStreamMax) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulStmNo", stream, "VIDEO_WALLPAPER_STREAM",
                     kWallpaperStreamMax + 1u);
        return 0x70000662u;
    }
    const JbxvStmDecInfo *dec = JBXV_StmWallPaperGetStmInfoPtr(stream);
    const JbxvStmWallpaperInfo *w = JbxvStmWallpaperRecord(stream);
    if (dec == nullptr || w == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstStmWallPaperInfo");
        return 0x70000661u;
    }
    const uint32_t imageType = JBXV_StmDec_GetImageType(stream);
    VM_TRACE_INFO("wallpaper stream[%u] imgType[%u] imageType[%u]", stream, w->ulImgType, imageType);
    const JbxvDecCpuIdArr &cpus = dec->pstDecCpuIdArr;
    if (cpus.actualIndex > JBXV_DEC_CPU_ID_NUM) {
        VM_TRACE_ERR("actualIndex is invalid");
        return 1u;
    }
    for (uint32_t i = 0; i < cpus.actualIndex; ++i) {
        const uint32_t cpu = cpus.cpuId[i];
        if (cpu == kInvalidCpu) {
            VM_TRACE_ERR("%s (%u) exceeds the limit (%s)!", "cpuId", cpu, "JBXV_INVALID_CPU_ID");
            return 0x70000663u;
        }
        if (SendPlain(cpu, TASKIDX_VSPC, kMsgCreateWpDec, static_cast<uint16_t>(imageType), stream, location) != 0) {
            VM_TRACE_ERR("send MSG_APP_STMPROC_CREATE_WP_DEC to CPU[%u] failed! stream[%u]", cpu, stream);
            return 1u;
        }
    }
    if (JbxvSetWallpaperSendStmStart(1u, location) != 0u) {
        VM_TRACE_ERR("set wallpaper send stm start failed! wallpaperLoc:%u", location);
        return 1u;
    }
    VM_TRACE_INFO("create wallpaper decoder success! stream[%u] wallpaperLoc[%u]", stream, location);
    return 0u;
}

uint32_t JBXV_MC_DeleteWallpaperDecoder(uint32_t stream, uint32_t location)
{
    if (stream > kWallpaperStreamMax) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulStmNo", stream, "VIDEO_WALLPAPER_STREAM",
                     kWallpaperStreamMax + 1u);
        return 0x70000661u;
    }
    if (location >= JBX_V_WALLPAPER_BUTT) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "wallpaperLoc", location, "JBX_V_WALLPAPER_BUTT",
                     JBX_V_WALLPAPER_BUTT);
        return 0x70000662u;
    }
    const JbxvStmDecInfo *dec = JBXV_StmWallPaperGetStmInfoPtr(stream);
    if (dec == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstStmWallPaperInfo");
        return 0x70000663u;
    }
    const JbxvDecCpuIdArr &cpus = dec->pstDecCpuIdArr;
    if (cpus.actualIndex > JBXV_DEC_CPU_ID_NUM) {
        VM_TRACE_ERR("actualIndex is invalid");
        return 1u;
    }
    for (uint32_t i = 0; i < cpus.actualIndex; ++i) {
        const uint32_t cpu = cpus.cpuId[i];
        if (cpu == kInvalidCpu) {
            VM_TRACE_ERR("%s (%u) exceeds the limit (%s)!", "cpuId", cpu, "JBXV_INVALID_CPU_ID");
            return 1u;
        }
        if (SendPlain(cpu, TASKIDX_VSPC, kMsgDeleteWpDec, static_cast<uint16_t>(location), stream, 0u) != 0) {
            VM_TRACE_ERR("send MSG_APP_STMPROC_DELETE_WP_DEC to CPU[%u] failed! stream[%u]", cpu, stream);
            return 1u;
        }
    }
    const uint32_t first = JbxvSetWallpaperSendStmStart(0u, location);
    const uint32_t second = JbxvSetWallpaperSendStmStartP(0u, location);
    if (first != 0u || second != 0u) {
        VM_TRACE_ERR("set wallpaper send stm stop failed! wallpaperLoc:%u", location);
        return 1u;
    }
    return 0u;
}

uint32_t JBXV_McDealWallpaperDecReportFmt(uint32_t stream)
{
    const JbxvStmDecInfo *dec = JBXV_StmWallPaperGetStmInfoPtr(stream);
    if (dec == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstStmWallPaperInfo");
        return 0x70000661u;
    }
    const uint32_t location = LocationOf(stream);
    if (location >= JBX_V_WALLPAPER_BUTT || dec->pstDecCpuIdArr.actualIndex != 1u) {
        return 0u;
    }
    if (JbxvSetWallpaperSendStmStartP(1u, location) != 0u) {
        VM_TRACE_ERR(" set send stm p start! wallpaperLoc:%u", location);
        return 1u;
    }
    const uint32_t inEng = location == 0u ? kLeftInEngine : kRightInEngine;
    if (VideoNotifyWallPaperDecodeOk(inEng) == 0u) {
        VM_TRACE_INFO("report wall paper dec format success: inEngNo[%u], decStmNo[%u], wallpaperLoc[%u]", inEng,
                      stream, location);
        return 0u;
    }
    VM_TRACE_ERR("report wallpaper dec format fail: inEngNo[%u], decStmNo[%u], wallpaperLoc[%u]", inEng, stream,
                 location);
    return 1u;
}

void JBXV_McDealWallPaperDecReportFmtMsg(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    JBXV_McRecordMsg(view);
    VyraVideoMsgTrace(JBXV_TRACE_DEBUG, JBXV_TRACE_INFO, "VID_SUB_REPORT_WPDEC_FORMAT", view);
    // Param1 is the stream number itself: there is no buffer to give back.
    const auto stream = static_cast<uint32_t>(view->ulParam1);
    if (stream > kWallpaperStreamMax) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulStmNo", stream, "VIDEO_WALLPAPER_STREAM",
                     kWallpaperStreamMax + 1u);
        return;
    }
    if (JBXV_McDealWallpaperDecReportFmt(stream) == 1u) {
        VM_TRACE_ERR("VID_SUB_REPORT_DEC_FORMAT FAIL!ulRet[0x%08x]", 1u);
    }
}

void JBXV_McDealWallpaperMsg(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    JBXV_McRecordMsg(view);
    VM_TRACE_INFO("set wall paper path");
    void *param = reinterpret_cast<void *>(view->ulParam1);
    if (param == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pWallpaperParam");
        return;
    }
    uint32_t list[JBXV_DEC_CPU_ID_NUM];
    std::memset(list, 0xFF, sizeof list);
    const uint32_t n = SlaveCpus(list, JBXV_DEC_CPU_ID_NUM);
    // A parameter shorter than its record cannot be copied whole: it goes back like a refusal.
    if (n < 1u || n > kSlaveCpuMax || view->ulParam2 < kJbxvWallpaperParamLen) {
        VM_LOG_ERR("invalid slaveCpuNum[%u].", n);
        (void)JBXV_ReturnBuffer_FuncLine(param, view->ulParam2, JBXV_BUFFER_QMSG, __func__, __LINE__);
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        void *copy = JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, kJbxvWallpaperParamLen, __func__, __LINE__);
        if (copy == nullptr) {
            VM_TRACE_ERR("JBXV_GET_CMD_BUFF Failed!");
            continue;
        }
        std::memcpy(copy, param, kJbxvWallpaperParamLen);
        if (SendBuffer(list[i], TASKIDX_VSPC, kMsgSetWallpaperStm, copy, kJbxvWallpaperParamLen) != 0) {
            VM_TRACE_ERR("SEND MSG_APP_STMPROC_SET_WALLPAPER_STM to CPU(%d) Failed!", static_cast<int>(list[i]));
            (void)JBXV_ReturnBuffer_FuncLine(copy, kJbxvWallpaperParamLen, JBXV_BUFFER_QMSG, __func__, __LINE__);
        }
    }
    // The original goes on to the stream task that paces the wallpaper, which gives it back.
    if (SendBuffer(JBXV_GetLocalCpuId(), TASKIDX_VRMS, kMsgSetWallpaperPath, param, kJbxvWallpaperParamLen) != 0) {
        VM_TRACE_ERR("Send VID_SUB_SET_WALLPAPER_PATH TO TASKIDX_VRMS failed!");
        (void)JBXV_ReturnBuffer_FuncLine(param, kJbxvWallpaperParamLen, JBXV_BUFFER_QMSG, __func__, __LINE__);
    }
}

void JBXV_McDealWallpaperDecCreateMsg(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    JBXV_McRecordMsg(view);
    VyraVideoMsgTrace(JBXV_TRACE_DEBUG, JBXV_TRACE_INFO, "VIDEO_WALLPAPER_DEC_CREATE", view);
    const uint32_t rc = JBXV_MC_CreateWallpaperDecoder(static_cast<uint32_t>(view->ulParam1), view->usSubMsgID);
    if (rc != 0u) {
        VM_TRACE_ERR("create wall paper decoder msg error ! ret:%u", rc);
    }
}

void JBXV_McDealWallpaperDecDeleteMsg(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    JBXV_McRecordMsg(view);
    VyraVideoMsgTrace(JBXV_TRACE_DEBUG, JBXV_TRACE_INFO, "VIDEO_WALLPAPER_DEC_DELETE", view);
    const uint32_t rc = JBXV_MC_DeleteWallpaperDecoder(static_cast<uint32_t>(view->ulParam1), view->usSubMsgID);
    if (rc != 0u) {
        VM_TRACE_ERR("delete wall paper decoder msg error ! ret:%u", rc);
    }
}
