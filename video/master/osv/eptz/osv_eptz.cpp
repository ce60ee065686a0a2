// The camera cut-out of an input, its boundary state, the requests forwarded to the slave's
// video service, and the overlay record.
#include "osv_eptz.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "osv_log.h"
#include "osv_mouse.h"
#include "osv_port_config.h"
#include "osv_run_ctrl.h"
#include "osv_slave_sync.h"
#include "osv_util.h"
#include "osv_vlink_binding.h"
#include "vyra_om_devm_client.h"
#include "vyra_os_time.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_os_config.h"
#include "vyra_video_task_msg.h"

namespace {

constexpr const char *kEptzSource = "vyra_video_eptz";
constexpr const char *kOverlaySource = "os_vid_analyse";
constexpr uint32_t kMoveEnd = 8u;

OsvViblendCfg g_viblend;
// Slot 0, the count and the time text: written by the library's thread, read by the debug shell.
std::mutex g_viblendLock;

std::mutex g_modelLock;
std::string g_termModel;
OsvTermModelSource g_modelSource = &VyraOmDevmGetTermModel;

// Move and speed of this layer to the library's command and speed; a value out of range is
// "not found".
bool TranslateMove(uint32_t move, uint32_t *cmd)
{
    static const uint32_t kTable[kMoveEnd] = {3u, 4u, 5u, 6u, 7u, 8u, 0u, 2u};
    if (move >= kMoveEnd || kTable[move] > 25u) {
        return false;
    }
    *cmd = kTable[move];
    return true;
}

bool TranslateSpeed(uint32_t speed, uint32_t *out)
{
    static const uint32_t kTable[3] = {0u, 1u, 2u};
    if (speed >= 3u || kTable[speed] > 2u) {
        return false;
    }
    *out = kTable[speed];
    return true;
}

// A request without a buffer to the slave's task; the send result.
int SendToSlave(const char *step, uint32_t msgId, uint32_t subId, uintptr_t p1, uintptr_t p2)
{
    TagJbxvSmsg m;
    std::memset(&m, 0, sizeof m);
    m.ulWithData = 0u;
    m.ulBuffType = 24u;
    m.usMsgID = static_cast<uint16_t>(msgId);
    m.usSubMsgID = static_cast<uint16_t>(subId);
    m.ulParam1 = p1;
    m.ulParam2 = p2;
    const uint32_t slave = VyraVideoGetSlaveCpuId();
    const int ret = JBXV_SendMsg(VyraVideoGetCpuId(), TASKIDX_VIO, slave, TASKIDX_VLKS, m);
    if (ret != 0) {
        JBXV_Trace(JBXV_GetVideoTracLevel(), OSV_TRACE_ERROR, "OSV", step, __LINE__,
                   "MSC msg failed! usMsgID[0x%x], slaveCpuId[0x%x], ret[0x%x].", msgId, slave,
                   static_cast<unsigned>(ret));
    }
    return ret;
}

void StepTrace(const char *step, const char *fmt, unsigned a, unsigned b = 0u)
{
    JBXV_Trace(JBXV_GetVideoTracLevel(), OSV_TRACE_ERROR, "OSV", step, __LINE__, fmt, a, b);
}

// The rectangle as the library reports it: 0, or the library's failure with rect untouched.
int QueryCropRect(unsigned viPort, tagVyraVideoRect *out)
{
    tagVyraVideoRect r;
    std::memset(&r, 0, sizeof r);
    const int ret = OsvVlink::VyraVideoGetCropRect(viPort, &r);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "VyraVideoGetCropRect failed!");
        return ret;
    }
    *out = r;
    return 0;
}

std::string TermModel()
{
    std::lock_guard<std::mutex> g(g_modelLock);
    if (g_termModel.empty() && g_modelSource != nullptr) {
        const char *m = g_modelSource();
        if (m != nullptr) {
            g_termModel = m;
        }
    }
    return g_termModel;
}

} // namespace

void OsvSetTermModelSource(OsvTermModelSource source)
{
    std::lock_guard<std::mutex> g(g_modelLock);
    g_modelSource = source != nullptr ? source : &VyraOmDevmGetTermModel;
}

void OsvResetTermModel()
{
    std::lock_guard<std::mutex> g(g_modelLock);
    g_termModel.clear();
}

int OSV_GetEptzRect(unsigned viPort, tagVyraVideoRect *rect)
{
    if (rect == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "null param! viPort[%u]", viPort);
        return 1;
    }
    return QueryCropRect(viPort, rect);
}

int OSV_GetCurrentLocation(unsigned viPort, tagVyraVideoRect *rect)
{
    if (rect == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "null param! viPort[%u]", viPort);
        return 1;
    }
    tagVyraVideoRect r;
    const int ret = QueryCropRect(viPort, &r);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "GetEptzRect failed! viPort[%u]", viPort);
        return ret;
    }
    OSV_TRACE(OSV_TRACE_INFO, "GetEptzRect OK. viPort[%u] rect[%u, %u, %u, %u]", viPort, r.x, r.y, r.width,
              r.height);
    rect->x = r.x;
    rect->y = r.y;
    rect->width = r.width;
    rect->height = r.height;
    return 0;
}

int OSV_SetEptzRect(unsigned viPort, const uint32_t *rect, uint32_t force)
{
    if (rect == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "null param! viPort[%u]", viPort);
        return 1;
    }
    // The library's rectangle carries left, top, right, bottom in its four leading words.
    tagVyraVideoRect r{rect[0], rect[1], rect[2], rect[3], 0};
    OSV_TRACE(OSV_TRACE_DEBUG, "before: viPort[%u]: L-T-R-B[%d-%d-%d-%d] force[%d]", viPort,
              static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width), static_cast<int>(r.height),
              static_cast<int>(force));
    const int ret = OsvVlink::VyraVideoSetCropRect(viPort, &r);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "VyraVideoSetCropRect failed! viPort[%u]", viPort);
    }
    return ret;
}

int OSV_SetEptzMove(unsigned viPort, uint32_t move)
{
    if (move >= 9u) {
        OSV_TRACE(OSV_TRACE_ERROR, "invalid move[%d]! viPort[%u]", static_cast<int>(move), viPort);
        return 1;
    }
    uint32_t cmd = 0u;
    if (!TranslateMove(move, &cmd)) {
        return 1;
    }
    const int ret = OsvVlink::VyraVideoSetEptzMove(viPort, cmd);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "VlinkSetEptzMoveCmdCtrl failed! viPort[%d]", static_cast<int>(viPort));
    }
    return ret;
}

int OSV_SetEptzMoveSpeed(unsigned viPort, uint32_t speed)
{
    if (speed >= 3u) {
        OSV_TRACE(OSV_TRACE_ERROR, "invalid speed[%d]! viPort[%u].", static_cast<int>(speed), viPort);
        return 1;
    }
    uint32_t s = 0u;
    if (!TranslateSpeed(speed, &s)) {
        return 1;
    }
    const int ret = OsvVlink::VyraVideoSetEptzMoveSpeed(viPort, static_cast<int>(s));
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "VlinkSetEptzMoveSpeed failed! viPort[%u]", viPort);
    }
    return ret;
}

int OSV_GetEptzBoundaryState(unsigned viPort, TagOsSEptzState *state)
{
    if (state == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "null state! viPort[%u]", viPort);
        return 1;
    }
    tagVyraVideoRect r;
    std::memset(&r, 0, sizeof r);
    int ret = OSV_GetEptzRect(viPort, &r);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "GetEptzRect failed! viPort[%u]", viPort);
        return ret;
    }
    const uint32_t left = r.x;
    const uint32_t top = r.y;
    const uint32_t right = r.width;
    const uint32_t bottom = r.height;
    OSV_TRACE(OSV_TRACE_INFO, "viPort[%u], Get EPTZ crop rect: begin(%u, %u), end(%u, %u)", viPort, left, top, right,
              bottom);
    const std::string model = TermModel();
    OSV_MODULE_LOG(kEptzSource, 3, "the terminal model is %s", model.c_str());
    const bool small = model.compare(0, 4, "KRM5") == 0 && model.size() >= 4u;
    const uint32_t winW = small ? 1038u : 1280u;
    const uint32_t winH = small ? 584u : 720u;
    if (left > OSV_EPTZ_FRAME_W - 1u || top > OSV_EPTZ_FRAME_H - 1u || right > OSV_EPTZ_FRAME_W ||
        bottom > OSV_EPTZ_FRAME_H || right <= left || bottom <= top) {
        OSV_TRACE(OSV_TRACE_ERROR, "viPort[%u], invalid rect: begin(%u, %u), end(%u, %u)", viPort, left, top, right,
                  bottom);
        return 1;
    }
    TagOsSEptzState s;
    std::memset(&s, 0, sizeof s);
    const uint32_t width = right - left;
    const uint32_t height = bottom - top;
    s.isLeft = left == 0u ? 1u : 0u;
    s.isTop = top == 0u ? 1u : 0u;
    s.isRight = right == OSV_EPTZ_FRAME_W ? 1u : 0u;
    s.isBottom = bottom == OSV_EPTZ_FRAME_H ? 1u : 0u;
    s.isZoomMax = (width <= winW && height <= winH) ? 1u : 0u;
    s.isZoomMin = (width >= OSV_EPTZ_FRAME_W && height >= OSV_EPTZ_FRAME_H) ? 1u : 0u;
    if (small) {
        if (r.reserved == 1) {
            s.isZoomMin = 0u;
        } else if (r.reserved == 0) {
            s.isZoomMax = 0u;
        }
    }
    *state = s;
    OSV_TRACE(OSV_TRACE_INFO, "viPort[%u]: isLeft[%u], isTop[%u], isRight[%u], isBottom[%u], isZoomMax[%u], isZoomMin[%u]",
              viPort, s.isLeft, s.isTop, s.isRight, s.isBottom, s.isZoomMax, s.isZoomMin);
    return 0;
}

namespace {

int SetAbsParam(const char *step, uint32_t msgId, unsigned viPort, uint32_t value)
{
    if (OsvCheckInitStatus() == 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "OSV init not ok! viPort[%d].", static_cast<int>(viPort));
        return 1;
    }
    if (IsSlaveNormal() != 1) {
        return 0;
    }
    int ret = 1;
    if (viPort != OSV_EPTZ_SLAVE_PORT) {
        StepTrace(step, "invalid viPort[%d].", viPort);
    } else {
        ret = SendToSlave(step, msgId, OSV_EPTZ_SLAVE_PORT, value, 0u);
    }
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "SetEptzAbsParam2Slave failed! viPort[%d].", static_cast<int>(viPort));
        return 1;
    }
    return 0;
}

} // namespace

int OsvSetEptzPanTiltParam(unsigned viPort, uint32_t value)
{
    return SetAbsParam("OSV_SetEptzPanTiltParam2Slave", OSV_MSG_EPTZ_PAN_TILT, viPort, value);
}

int OsvSetEptzZoomParam(unsigned viPort, uint32_t value)
{
    return SetAbsParam("OSV_SetEptzZoomParam2Slave", OSV_MSG_EPTZ_ZOOM, viPort, value);
}

int OsvSetEptzMoveCmd(unsigned viPort, const void *location, uint32_t move)
{
    if (OsvCheckInitStatus() == 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "OSV init not ok!");
        return 1;
    }
    if (location == nullptr) {
        return OSV_SetEptzMove(viPort, move);
    }
    if (IsSlaveNormal() != 1) {
        return 0;
    }
    const char *step = "OSV_SetEptzMove2Slave";
    int ret = 1;
    if (viPort != OSV_EPTZ_SLAVE_PORT) {
        StepTrace(step, "invalid viPort[%d].", viPort);
    } else if (move >= 9u) {
        StepTrace(step, "invalid move[%d]! viPort[%d].", move, OSV_EPTZ_SLAVE_PORT);
    } else {
        ret = SendToSlave(step, OSV_MSG_EPTZ_MOVE, OSV_EPTZ_SLAVE_PORT, move, 0u);
    }
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "SetEptzMove2Slave failed! viPort[%d].", static_cast<int>(viPort));
        return 1;
    }
    return 0;
}

int OsvSetEptzSpeedCmd(unsigned viPort, uint32_t speed)
{
    if (OsvCheckInitStatus() == 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "OSV init not ok!");
        return 1;
    }
    if (IsSlaveNormal() != 1) {
        return OSV_SetEptzMoveSpeed(viPort, speed);
    }
    const char *step = "OSV_SetEptzMoveSpeed2Slave";
    int ret = 1;
    if (viPort != OSV_EPTZ_SLAVE_PORT) {
        StepTrace(step, "invalid viPort[%d].", viPort);
    } else if (speed >= 3u) {
        StepTrace(step, "invalid speed[%d]! viPort[%d].", speed, viPort);
    } else {
        ret = SendToSlave(step, OSV_MSG_EPTZ_MOVE_SPEED, OSV_EPTZ_SLAVE_PORT, speed, 0u);
    }
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "SetEptzMoveSpeed2Slave failed! viPort[%d].", static_cast<int>(viPort));
        return 1;
    }
    return OSV_SetEptzMoveSpeed(viPort, speed);
}

int OsvSetDecAntiJitterSwitch(uint32_t decPort, uint32_t status)
{
    const int local = VlinkSetDecAntiJitterSwitch(decPort, status);
    if (local == 0) {
        OSV_TRACE(OSV_TRACE_INFO, "Set Dec AntiJitter Switch ok. decPort[%d]: status[%d].", static_cast<int>(decPort),
                  static_cast<int>(status));
    } else {
        OSV_TRACE(OSV_TRACE_ERROR, "Set Dec AntiJitter Switch failed! decPort[%d]: status[%d].",
                  static_cast<int>(decPort), static_cast<int>(status));
    }
    if (IsSlaveNormal() != 1) {
        OSV_TRACE(2u, "msc sync abnormal! can't set slave !");
        return local;
    }
    OSV_TRACE(OSV_TRACE_INFO, "request slave to set Dec AntiJitter begin.");
    const int ret = SendToSlave("OSV_SetDecAntiJitterSwitch2Slave", OSV_MSG_DEC_ANTI_JITTER, 0u, decPort, status);
    JBXV_Trace(JBXV_GetVideoTracLevel(), OSV_TRACE_DEBUG, "OSV", "OSV_SetDecAntiJitterSwitch2Slave", __LINE__,
               "MSC msg end, usMsgID[0x%x], slaveCpuId[0x%x], ret[0x%x].", OSV_MSG_DEC_ANTI_JITTER,
               VyraVideoGetSlaveCpuId(), static_cast<unsigned>(ret));
    OSV_TRACE(OSV_TRACE_INFO, "request slave to set  Dec AntiJitter end, ret[%d].", ret);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "request slave to set Dec AntiJitter failed! ret[%d].", ret);
    }
    return ret;
}

int OsvNotifyWindowDestroyed(uint32_t voPort, uintptr_t winHandle)
{
    if (voPort > 64u || winHandle == 0u) {
        OSV_TRACE(OSV_TRACE_ERROR, "winHandle is nullptr or invalid voPort[%u].", voPort);
        return 1;
    }
    unsigned node = 0u;
    if (OsvGetNodeIdxByVo(voPort, &node) != 0) {
        return 1;
    }
    // The window id is an X window: 32 bits.
    if (OsvVlink::VyraVideoVlinkVoStopRender(node, static_cast<unsigned>(winHandle)) != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "VyraVideoVlinkVoStopRender failed. voPort=%u", voPort);
    }
    return 0;
}

int OsvGetCurrentLocationLtrb(unsigned viPort, uint32_t *ltrb)
{
    if (ltrb == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "null param! viPort[%u]", viPort);
        return 1;
    }
    tagVyraVideoRect r;
    std::memset(&r, 0, sizeof r);
    const int ret = OSV_GetCurrentLocation(viPort, &r);
    if (ret == 0) {
        ltrb[0] = r.x;
        ltrb[1] = r.y;
        ltrb[2] = r.width;
        ltrb[3] = r.height;
    }
    return ret;
}

int OsvChangeCameraStatus(unsigned viPort, uint32_t enableOpen)
{
    if (OsvCheckInitStatus() == 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "OSV init not ok!");
        return 1;
    }
    return VlinkChangeCameraStatus(viPort, enableOpen);
}

int OsvReportEncError(unsigned encPort, int error)
{
    if (OsvCheckInitStatus() == 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "OSV init not ok!");
        return 1;
    }
    return VlinkReportEncError(encPort, error);
}

int OsvSetDispParam(uint32_t voPort, uint32_t p1, uint32_t p2, uint32_t p3)
{
    const int ret = OSV_SetDispParam(voPort, p1, p2, p3);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "OSV_SetDispParam failed!");
    }
    return ret;
}

int OsvGetEptzAbsParam()
{
    OSV_TRACE(OSV_TRACE_ERROR, "not functionable");
    return 1;
}

int OS_GetCurrentCamera()
{
    return 0;
}

int OS_NotifyPrivacyCoverReady()
{
    return 0;
}

int OsvInitViblendCfg()
{
    {
        std::lock_guard<std::mutex> g(g_viblendLock);
        std::memset(&g_viblend, 0, sizeof g_viblend);
    }
    for (OsSem &s : g_viblend.sem) {
        if (OsvSmCreate(&s, 0, 1u) != 0) {
            return 1;
        }
    }
    return 0;
}

OsvViblendCfg *OsvGetViblendCfg()
{
    return &g_viblend;
}

const OsvOverlayParam *OsvGetOverlayParamByIdx(uint32_t index)
{
    return index < OSV_OVERLAY_SLOT_NUM ? &g_viblend.overlayParam[index] : nullptr;
}

OsvOverlayParam OsvCopyOverlayParam(uint32_t index)
{
    OsvOverlayParam p{};
    if (index < OSV_OVERLAY_SLOT_NUM) {
        std::lock_guard<std::mutex> g(g_viblendLock);
        p = g_viblend.overlayParam[index];
    }
    return p;
}

uint32_t OsvGetOverlayVi()
{
    return g_viblend.overlayVi;
}

uint32_t OSV_GetOverlayCfgCnt()
{
    std::lock_guard<std::mutex> g(g_viblendLock);
    return g_viblend.overlayCfgCnt;
}

void VlinkAddOverlayCfgCnt()
{
    std::lock_guard<std::mutex> g(g_viblendLock);
    ++g_viblend.overlayCfgCnt;
}

void OSV_UpdateOverlayCfgTime()
{
    OsTimeEx t;
    std::memset(&t, 0, sizeof t);
    OsGetTimeEx(&t);
    char text[OSV_OVERLAY_TIME_LEN] = {};
    const int n = std::snprintf(text, sizeof text, " %02d-%02d %02d:%02d:%02d.%03d", t.tm_mon + 1, t.tm_mday,
                                t.tm_hour, t.tm_min, t.tm_sec, t.tm_msec);
    std::lock_guard<std::mutex> g(g_viblendLock);
    std::memset(g_viblend.cfgTime, 0, sizeof g_viblend.cfgTime);
    if (n < 0 || n >= static_cast<int>(OSV_OVERLAY_TIME_LEN)) {
        OSV_TRACE(OSV_TRACE_ERROR, "snprintf_s err");
        return;
    }
    std::memcpy(g_viblend.cfgTime, text, static_cast<size_t>(n));
}

void OSV_GetOverlayCfgTime(char *dest, uint32_t size)
{
    if (dest == nullptr || size == 0u) {
        OSV_TRACE(OSV_TRACE_ERROR, "input param err");
        return;
    }
    std::memset(dest, 0, size);
    if (size < OSV_OVERLAY_TIME_LEN) {
        OSV_TRACE(OSV_TRACE_ERROR, "memcpy_s err");
        return;
    }
    {
        std::lock_guard<std::mutex> g(g_viblendLock);
        std::memcpy(dest, g_viblend.cfgTime, OSV_OVERLAY_TIME_LEN);
    }
    dest[size - 1u] = '\0';
}

const OsvCapMovParam *OsvGetCapMovParamByIdx(uint32_t index)
{
    return index < OSV_CAP_MOV_NUM ? &g_viblend.capMov[index] : nullptr;
}

const OsvRollMidCapParam *OsvGetRollMidCapParam()
{
    return &g_viblend.rollMidCap;
}

int OsvSetOverlayConfig(uint32_t inEngNo, const OsvOverlayCfg *cfg)
{
    if (inEngNo != 0u) {
        OSV_TRACE(OSV_TRACE_ERROR, "no need to send config param to subSystem, inEngNo[%u]", inEngNo);
        return 1;
    }
    if (cfg == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "overlayParam is null");
        return 1;
    }
    const uint32_t heapLen = JBXV_GetHeapSizeByBuffType(OSV_OVERLAY_BUFF_TYPE);
    // A length that cannot fit the buffer type is refused before it sizes anything (the sum
    // would wrap for a huge one).
    if (cfg->dataLen > UINT32_MAX - OSV_OVERLAY_HEAD_LEN ||
        (heapLen >= OSV_OVERLAY_HEAD_LEN && cfg->dataLen > heapLen - OSV_OVERLAY_HEAD_LEN)) {
        OSV_TRACE(OSV_TRACE_ERROR, "memcpy_s failed, ret = %d.", 1);
        return 1;
    }
    const uint32_t total = cfg->dataLen + OSV_OVERLAY_HEAD_LEN;
    void *buffer = JBXV_GetBuffer_FuncLine(OSV_OVERLAY_BUFF_TYPE, total, __func__, static_cast<uint32_t>(__LINE__));
    if (buffer == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "JBXV_GET_BUFFER error!");
        return 1;
    }
    if (heapLen < total) {
        OSV_TRACE(OSV_TRACE_ERROR, "memcpy_s failed, ret = %d.", 1);
        (void)JBXV_ReturnBuffer_FuncLine(buffer, heapLen, OSV_OVERLAY_BUFF_TYPE, __func__,
                                         static_cast<uint32_t>(__LINE__));
        return 1;
    }
    std::memset(buffer, 0, heapLen);
    std::memcpy(buffer, cfg, total);
    {
        std::lock_guard<std::mutex> g(g_viblendLock);
        OsvOverlayParam &p = g_viblend.overlayParam[0];
        p.enable = cfg->enable;
        p.refreshData = cfg->refreshData;
        p.refreshParam = cfg->refreshParam;
        p.id = cfg->id;
        p.overlayType = cfg->overlayType;
        p.w = cfg->w;
        p.h = cfg->h;
        p.L = cfg->L;
        p.T = cfg->T;
        p.R = cfg->R;
        p.B = cfg->B;
    }
#define OSV_BANNER_ARGS                                                                                             \
    inEngNo, cfg->enable, cfg->refreshData, cfg->refreshParam, static_cast<int>(cfg->id),                          \
        static_cast<int>(cfg->overlayType), cfg->w, cfg->h, cfg->L, cfg->T, cfg->R, cfg->B
#define OSV_BANNER_FMT                                                                                              \
    "banner: inEngNo[%u] enable[%d] refreshData[%d] refreshParam[%d] id[%d] overlayType[%d] w[%u] h[%u] L[%u] "    \
    "T[%u] R[%u] B[%u]"
    OSV_TRACE(OSV_TRACE_INFO, OSV_BANNER_FMT, OSV_BANNER_ARGS);
    OSV_DLOG(OSV_BANNER_FMT, OSV_BANNER_ARGS);
    OSV_MODULE_LOG(kOverlaySource, 3, OSV_BANNER_FMT, OSV_BANNER_ARGS);
#undef OSV_BANNER_ARGS
#undef OSV_BANNER_FMT
    VlinkAddOverlayCfgCnt();
    OSV_UpdateOverlayCfgTime();
    TagJbxvSmsg m;
    std::memset(&m, 0, sizeof m);
    m.ulWithData = 1u;
    m.ulBuffType = OSV_OVERLAY_BUFF_TYPE;
    m.usMsgID = static_cast<uint16_t>(OSV_MSG_OVERLAY_CFG);
    m.usSubMsgID = 0u;
    m.ulParam1 = reinterpret_cast<uintptr_t>(buffer);
    m.ulParam2 = total;
    const uint32_t slave = VyraVideoGetSlaveCpuId();
    const int ret = JBXV_SendMsg(VyraVideoGetCpuId(), TASKIDX_VIO, slave, TASKIDX_VLKSCFG, m);
    if (ret != 0) {
        JBXV_Trace(JBXV_GetVideoTracLevel(), OSV_TRACE_ERROR, "OSV", "OsvSetOverlayConfig2Sub", __LINE__,
                   "MSC msg failed! inEngNo[%u], usMsgID[%u], slaveCpuId[%u], ret[%d]", inEngNo,
                   OSV_MSG_OVERLAY_CFG, slave, ret);
        (void)JBXV_ReturnBuffer_FuncLine(buffer, heapLen, OSV_OVERLAY_BUFF_TYPE, __func__,
                                         static_cast<uint32_t>(__LINE__));
        return ret;
    }
    return 0;
}
