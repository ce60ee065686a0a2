// The exported calls of the video client. Each call checks its own arguments, then sends one
// request on a send form of the messaging layer: R (result only), G (with a reply record of an
// exact size) or A (one-way, header only); the few L calls send nothing.

#include <cinttypes>
#include <cstring>
#include <new>

#include "video_client_internal.h"
#include "vyra_video_interface.h"

namespace {

VyraVideoNorthMsgHeader Head(uint16_t id, uint16_t sub, uint32_t p1, uint32_t p2)
{
    VyraVideoNorthMsgHeader h;
    std::memset(&h, 0, sizeof h);
    h.msgId = id;
    h.uwSubMsgID = sub;
    h.ulParam1 = p1;
    h.ulParam2 = p2;
    return h;
}

int Logged(const char *call, int ret)
{
    if (ret != VYRA_VIDEO_OK) {
        VIDEO_CLI_ERR("%s failed[%d].", call, ret);
    }
    return ret;
}

int R(const char *call, uint16_t id, uint16_t sub, uint32_t p1, uint32_t p2, const void *data = nullptr,
      uint32_t len = 0)
{
    VyraVideoNorthMsgHeader h = Head(id, sub, p1, p2);
    VIDEO_CLI_TRACE(JBXV_TRACE_INFO, "%s send begin", call);
    int ret = VyraVideoSendSyncMsgWithoutResponse(&h, data, len);
    VIDEO_CLI_TRACE(JBXV_TRACE_INFO, "%s send end[%d]", call, ret);
    return Logged(call, ret);
}

int G(const char *call, uint16_t id, uint16_t sub, uint32_t p1, uint32_t p2, void *out, uint32_t outLen)
{
    VyraVideoNorthMsgHeader h = Head(id, sub, p1, p2);
    VIDEO_CLI_TRACE(JBXV_TRACE_INFO, "%s send begin", call);
    int ret = VyraVideoSendSyncMsg(&h, nullptr, 0, out, outLen);
    VIDEO_CLI_TRACE(JBXV_TRACE_INFO, "%s send end[%d]", call, ret);
    return Logged(call, ret);
}

int A(const char *call, uint16_t id, uint16_t sub, uint32_t p1, uint32_t p2)
{
    VyraVideoNorthMsgHeader h = Head(id, sub, p1, p2);
    return Logged(call, VyraVideoSendAsyncMsg(&h));
}

// Window and platform handles travel in 32-bit header words: a wider one cannot be sent.
bool Fits32(uintptr_t v, const char *what)
{
    if (static_cast<uint64_t>(v) > UINT32_MAX) {
        VIDEO_CLI_ERR("%s[0x%" PRIxPTR "] does not fit 32 bits", what, v);
        return false;
    }
    return true;
}

void SubPicLine(const VyraVideoOutMultiPic *m, uint32_t i)
{
    const uint8_t *base = reinterpret_cast<const uint8_t *>(m) + VYRA_VIDEO_SUBPIC_OFFSET + VYRA_VIDEO_SUBPIC_LEN * i;
    auto u32 = [base](uint32_t off) {
        uint32_t v = 0;
        std::memcpy(&v, base + off, sizeof v);
        return v;
    };
    VIDEO_CLI_INFO("subPic[%u]: decFlag=%u, inputId=%u, surfaceFlag=%u, window=%u, colorSpace=%u, width=%u, "
                   "height=%u, showMode=%u, mirror=%u",
                   i, base[0], u32(4), base[8], u32(12), u32(24), u32(48), u32(52), u32(32), base[28]);
}

const char *Bits(const uint8_t *b, size_t n, char *out)
{
    size_t k = 0;
    out[k++] = '[';
    for (size_t i = 0; i < n; ++i) {
        if (i != 0) {
            out[k++] = ',';
        }
        out[k++] = b[i] != 0 ? '1' : '0';
    }
    out[k++] = ']';
    out[k] = '\0';
    return out;
}

uint32_t U32(const uint8_t *p)
{
    uint32_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

int VideoCliSendR(const char *call, uint16_t id, uint16_t sub, uint32_t p1, uint32_t p2, const void *data,
                  uint32_t len)
{
    return R(call, id, sub, p1, p2, data, len);
}

int VideoCliSendG(const char *call, uint16_t id, uint16_t sub, uint32_t p1, uint32_t p2, const void *data,
                  uint32_t len, void *out, uint32_t outLen)
{
    VyraVideoNorthMsgHeader h = Head(id, sub, p1, p2);
    return Logged(call, VyraVideoSendSyncMsg(&h, data, len, out, outLen));
}

int VideoCliSendA(const char *call, uint16_t id, uint16_t sub, uint32_t p1, uint32_t p2)
{
    return A(call, id, sub, p1, p2);
}

extern "C" {

int VyraVideoInit(void)
{
    VideoCliAdoptServiceName();
    const char *name = VyraVideoGetServiceName();
    VIDEO_CLI_INFO("%s:procName[%s]", __func__, name);
    VideoCliSetNotifyFunc(nullptr);
    CreateRecvMsgProcEntry();
    char data[2 * VYRA_VIDEO_NAME_LEN];
    std::memset(data, 0, sizeof data);
    size_t len = strnlen(name, VYRA_VIDEO_NAME_LEN);
    if (len >= VYRA_VIDEO_NAME_LEN) {
        VIDEO_CLI_ERR("memcpy_s fail, procName[%s]", name);
        return VYRA_VIDEO_ERR;
    }
    std::memcpy(data, name, len);
    std::memcpy(data + VYRA_VIDEO_NAME_LEN, VYRA_VIDEO_CLIENT_TASK, sizeof(VYRA_VIDEO_CLIENT_TASK));
    VIDEO_CLI_INFO("after init north proc_name[%s] task_name[%s]", data, data + VYRA_VIDEO_NAME_LEN);
    VyraVideoNorthMsgHeader h = Head(VYRA_VIDEO_MSG_INIT, 0, 0, 0);
    int ret = VyraVideoSendSyncMsgWithoutResponse(&h, data, sizeof data);
    if (ret != VYRA_VIDEO_OK) {
        VIDEO_CLI_ERR("VYRA_VIDEO_MSG_INIT fail[%d].", ret);
    }
    return ret;
}

int VyraVideoExit(void)
{
    VIDEO_CLI_INFO("Vyra video interface exit");
    VideoCliSetNotifyFunc(nullptr);
    VyraVideoNorthMsgHeader h = Head(VYRA_VIDEO_MSG_EXIT, 0, 0, 0);
    int ret = VyraVideoSendAsyncMsg(&h);
    if (ret != VYRA_VIDEO_OK) {
        VIDEO_CLI_ERR("VYRA_VIDEO_MSG_EXIT fail[%d].", ret);
    }
    return ret;
}

int VyraVideoSetCallback(VyraVideoCallback callback)
{
    if (callback.notifyFunc != nullptr) {
        VideoCliSetNotifyFunc(callback.notifyFunc);
        return VYRA_VIDEO_OK;
    }
    return R(__func__, VYRA_VIDEO_MSG_SET_CALLBACK, 0, 0, 0, &callback, sizeof callback);
}

VyraVideoNotifyFunc VyraVideoGetCallbackPtr(void)
{
    return VideoCliNotifyFunc();
}

int VyraVideoGetVersion(char *dest, uint32_t size)
{
    if (dest == nullptr || size < sizeof(VYRA_VIDEO_VERSION)) {
        return VYRA_VIDEO_ERR;
    }
    std::memcpy(dest, VYRA_VIDEO_VERSION, sizeof(VYRA_VIDEO_VERSION));
    return VYRA_VIDEO_OK;
}

// ---- Camera ------------------------------------------------------------------------------------

int VyraVideoCamGetPresetCount(uint32_t *count)
{
    if (count == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    return G(__func__, VYRA_VIDEO_MSG_CAM_GET_PRESET_COUNT, 0, 0, 0, count, sizeof *count);
}

int VyraVideoCamQueryPreset(uint32_t engine, VyraVideoCamPresetInfo *presets, uint32_t count)
{
    if (presets == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    uint64_t len = static_cast<uint64_t>(count) * sizeof(VyraVideoCamPresetInfo);
    if (len > UINT32_MAX) {
        return VYRA_VIDEO_ERR_PARAM;
    }
    return G(__func__, VYRA_VIDEO_MSG_CAM_QUERY_PRESET, 0, engine, count, presets, static_cast<uint32_t>(len));
}

int VyraVideoCamSetPreset(uint32_t engine, const VyraVideoCamPresetInfo *preset)
{
    if (preset == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    return R(__func__, VYRA_VIDEO_MSG_SET_PRESET, static_cast<uint16_t>(engine), 0, 0, preset, sizeof *preset);
}

int VyraVideoCamGetBoundaryState(uint32_t engine, VyraVideoCamBoundaryState *state)
{
    if (state == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    return G(__func__, VYRA_VIDEO_MSG_CAM_GET_BOUNDARY_STATE, static_cast<uint16_t>(engine), 0, 0, state,
             sizeof *state);
}

int VyraVideoCamControl(uint32_t engine, uint32_t command, void *buffer, uint32_t length)
{
    if (command > VYRA_VIDEO_MAX_CAM_CTRL_CMD) {
        VIDEO_CLI_ERR("wrong ctrl param[%d]", static_cast<int>(command));
        return VYRA_VIDEO_ERR_PARAM;
    }
    if (command == 16u || command == 17u || command == 19u) {
        return G(__func__, VYRA_VIDEO_MSG_CAMERA_CONTROL, 0, engine, command, buffer, length);
    }
    return R(__func__, VYRA_VIDEO_MSG_CAMERA_CONTROL, 0, engine, command, buffer, length);
}

int VyraVideoRealTimeCalibrate(uint32_t position)
{
    if (position > VYRA_VIDEO_MAX_CALIBRATE_POS) {
        VIDEO_CLI_ERR("wrong calibrate param[%d]", static_cast<int>(position));
        return VYRA_VIDEO_ERR_PARAM;
    }
    return R(__func__, VYRA_VIDEO_MSG_REAL_TIME_CALIBRATE, 0, position, 0);
}

int VyraVideoStopRealTimeCalibrate(void)
{
    return R(__func__, VYRA_VIDEO_MSG_STOP_REAL_TIME_CALIBRATE, 0, 0, 0);
}

int VyraVideoCamGetPreset(void)
{
    return VYRA_VIDEO_OK;
}

int VyraVideoCamGetPosition(void)
{
    return VYRA_VIDEO_OK;
}

// ---- Port counts and lists ---------------------------------------------------------------------

int VyraVideoGetViCount(uint32_t *count)
{
    if (count == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    return G(__func__, VYRA_VIDEO_MSG_GET_VI_COUNT, 0, 0, 0, count, sizeof *count);
}

int VyraVideoGetVoCount(uint32_t *count)
{
    if (count == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    return G(__func__, VYRA_VIDEO_MSG_GET_VO_COUNT, 0, 0, 0, count, sizeof *count);
}

int VyraVideoGetViPort(VyraVideoInPortInfo *infos, uint32_t count)
{
    uint64_t len = static_cast<uint64_t>(count) * sizeof(VyraVideoInPortInfo);
    if (infos == nullptr || count == 0u || len > UINT32_MAX) {
        VIDEO_CLI_ERR("param error, viPortInfo is null or count is 0");
        return VYRA_VIDEO_ERR_PARAM;
    }
    return G(__func__, VYRA_VIDEO_MSG_GET_VI_PORT, 0, count, 0, infos, static_cast<uint32_t>(len));
}

int VyraVideoGetVoPort(VyraVideoOutPortInfo *infos, uint32_t count)
{
    if (infos == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    uint64_t len = static_cast<uint64_t>(count) * sizeof(VyraVideoOutPortInfo);
    if (count == 0u || len > UINT32_MAX) {
        return VYRA_VIDEO_ERR_PARAM;
    }
    return G(__func__, VYRA_VIDEO_MSG_GET_VO_PORT, 0, count, 0, infos, static_cast<uint32_t>(len));
}

// ---- Video input ports ---------------------------------------------------------------------------

int VyraVideoViOpen(uint32_t port, uint32_t *engine)
{
    if (engine == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    return G(__func__, VYRA_VIDEO_MSG_OPEN_VI_PORT, 0, port, 0, engine, sizeof *engine);
}

int VyraVideoViClose(uint32_t engine)
{
    return R(__func__, VYRA_VIDEO_MSG_CLOSE_VI_PORT, 0, engine, 0);
}

int VyraVideoViSetParam(uint32_t engine, const VyraVideoInPortParam *param)
{
    if (param == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    return R(__func__, VYRA_VIDEO_MSG_SET_VI_PARAM, 0, engine, 0, param, sizeof *param);
}

int VyraVideoViGetParam(uint32_t engine, VyraVideoInPortParam *param)
{
    if (param == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    return G(__func__, VYRA_VIDEO_MSG_GET_VI_PARAM, 0, engine, 0, param, sizeof *param);
}

int VyraVideoViGetQueHandle(uint32_t engine, uint32_t *handle)
{
    if (handle == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    // The service creates the queue some time after the port opens: ask until it has one.
    int ret = VYRA_VIDEO_ERR;
    for (uint32_t attempt = 0; attempt < VYRA_VIDEO_QUE_HANDLE_TRIES; ++attempt) {
        VyraVideoNorthMsgHeader h = Head(VYRA_VIDEO_MSG_GET_VI_QUE_HANDLE, 0, engine, 0);
        ret = VyraVideoSendSyncMsg(&h, nullptr, 0, handle, sizeof *handle);
        if (ret == VYRA_VIDEO_OK || ret == VYRA_VIDEO_ERR_PARAM || ret == VYRA_VIDEO_ERR_PORT ||
            ret == VYRA_VIDEO_ERR_STATE) {
            return ret;
        }
        VideoCliSleepMs(VYRA_VIDEO_QUE_HANDLE_PAUSE_MS);
    }
    VIDEO_CLI_ERR("get queHandle is fail timeout, inEngNo[%d]", static_cast<int>(engine));
    return ret;
}

int VyraVideoViConnect(uint32_t engine, uint32_t stream)
{
    return R(__func__, VYRA_VIDEO_MSG_SET_VI_CONNECT, 0, engine, stream);
}

int VyraVideoViDisconnect(uint32_t engine, uint32_t stream)
{
    return R(__func__, VYRA_VIDEO_MSG_SET_VI_DISCONNECT, 0, engine, stream);
}

int VyraVideoViStart(uint32_t engine)
{
    return R(__func__, VYRA_VIDEO_MSG_VI_START, 0, engine, 0);
}

int VyraVideoViStop(uint32_t engine)
{
    return R(__func__, VYRA_VIDEO_MSG_VI_STOP, 0, engine, 0);
}

int VyraVideoViModifyInput(uint32_t engine, uint32_t stream)
{
    int ret = R(__func__, VYRA_VIDEO_MSG_VI_MODIFY_INPUT, 0, engine, stream);
    if (ret != VYRA_VIDEO_OK) {
        VIDEO_CLI_ERR("Modify input, inEngNo[%d] stmNo[%d] result[%d]", static_cast<int>(engine),
                      static_cast<int>(stream), ret);
    }
    return ret;
}

int VyraVideoViFreeze(uint32_t engine, uint8_t freeze, const VyraVideoDefreezeStrategy *strategies, uint32_t length)
{
    return R(__func__, VYRA_VIDEO_MSG_ENCODER_FREEZE, 0, engine, freeze, strategies, length);
}

int VyraVideoViSetEptzMoveSpeed(uint32_t engine, uint32_t speed)
{
    return R(__func__, VYRA_VIDEO_MSG_VI_SET_EPTZ_MOVE_SPEED, 0, engine, speed);
}

int VyraVideoViEnable(uint32_t port)
{
    return R(__func__, VYRA_VIDEO_MSG_VI_ENABLE, 0, port, 0);
}

int VyraVideoViDisable(uint32_t port)
{
    return R(__func__, VYRA_VIDEO_MSG_VI_DISABLE, 0, port, 0);
}

int VyraVideoSetVirtualViSrc(uint32_t engine, const char *filePath)
{
    if (filePath == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    size_t len = strnlen(filePath, VYRA_VIDEO_PATH_MAX + 1u);
    if (len > VYRA_VIDEO_PATH_MAX) {
        VIDEO_CLI_ERR("the length of filePath is too long");
        return VYRA_VIDEO_ERR_PARAM;
    }
    return R(__func__, VYRA_VIDEO_MSG_SET_VIRTUAL_VI_PARAM, 0, engine, 0, filePath, static_cast<uint32_t>(len + 1u));
}

int VyraVideViGetChrStatistics(uint32_t engine, VyraVideoViChrStatistics *statistics)
{
    if (statistics == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    return G(__func__, VYRA_VIDEO_MSG_GET_VI_CHR_STATISTICS, 0, engine, 0, statistics, sizeof *statistics);
}

int VyraVideoSetAppCaptureParam(uint32_t engine, const VyraVideoInAppParam *param)
{
    if (param == nullptr) {
        return VYRA_VIDEO_ERR_PARAM;
    }
    if (param->taskHandle == 0u) {
        VIDEO_CLI_ERR("taskHandle is null");
        return VYRA_VIDEO_ERR_PARAM;
    }
    return R(__func__, VYRA_VIDEO_MSG_SET_APP_CAPTURE_PARAM, 0, engine, 0, param, sizeof *param);
}

int VyraVideoSetViPortEptzParam(uint32_t port, const VyraVideoEptzCtrlParam *param)
{
    if (port > VYRA_VIDEO_MAX_PORT) {
        VIDEO_CLI_ERR("port[%u] is invalid", port);
        return VYRA_VIDEO_ERR_PORT;
    }
    if (param == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    return R(__func__, VYRA_VIDEO_MSG_SET_VI_CUTOUT_PARAM, static_cast<uint16_t>(port), 0, 0, param, sizeof *param);
}

int VyraVideoSetViPortPtzfParam(uint32_t port, const VyraVideoPtzfCtrlParam *param)
{
    if (port > VYRA_VIDEO_MAX_PORT) {
        VIDEO_CLI_ERR("port[%u] is invalid", port);
        return VYRA_VIDEO_ERR_PORT;
    }
    if (param == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    return R(__func__, VYRA_VIDEO_MSG_SET_VI_PTZF_PARAM, static_cast<uint16_t>(port), 0, 0, param, sizeof *param);
}

int VyraVideoGetViPortEptzParam(uint32_t engine, VyraVideoEptzCtrlParam *param)
{
    if (param == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    return G(__func__, VYRA_VIDEO_MSG_GET_VI_CUTOUT_PARAM, static_cast<uint16_t>(engine), 0, 0, param, sizeof *param);
}

int VyraVideoGetViPortPtzfParam(uint32_t engine, VyraVideoPtzfCtrlParam *param)
{
    if (param == nullptr) {
        return VYRA_VIDEO_ERR_PARAM;
    }
    return G(__func__, VYRA_VIDEO_MSG_GET_VI_PTZF_PARAM, static_cast<uint16_t>(engine), 0, 0, param, sizeof *param);
}

int VyraVideoExecutViPortTrackingParam(uint32_t engine)
{
    return R(__func__, VYRA_VIDEO_MSG_EXECUT_VI_TRACKING_PARAM, static_cast<uint16_t>(engine), 0, 0);
}

int VyraVideoGetViPortPtStatus(uint32_t engine, uint8_t *flag)
{
    if (flag == nullptr) {
        return VYRA_VIDEO_ERR_PARAM;
    }
    return G(__func__, VYRA_VIDEO_MSG_GET_VI_PT_STATUS, static_cast<uint16_t>(engine), 0, 0, flag, 1u);
}

int VyraVideoGetViPortAFStatus(uint32_t engine, uint8_t *flag)
{
    if (flag == nullptr) {
        return VYRA_VIDEO_ERR_PARAM;
    }
    return G(__func__, VYRA_VIDEO_MSG_GET_VI_AF_STATUS, static_cast<uint16_t>(engine), 0, 0, flag, 1u);
}

int VyraVideoSetViFaceQueHandle(uint32_t engine, uint32_t queue)
{
    return A(__func__, VYRA_VIDEO_MSG_SET_CAMERA_QUEUE_ID, static_cast<uint16_t>(engine), queue, 0);
}

int VyraVideoSetVioCallback(uint32_t engine, const VyraVideoVioCallbackParam *param)
{
    if (param == nullptr) {
        return VYRA_VIDEO_ERR_PARAM;
    }
    int ret = R(__func__, VYRA_VIDEO_MSG_SET_VIO_CALLBACK, 0, engine, 0, param, sizeof *param);
    if (ret != VYRA_VIDEO_OK) {
        VIDEO_CLI_ERR("VyraVideoSetVioCallback fail, engNo[%d] result[%d]", static_cast<int>(engine), ret);
    }
    return ret;
}

int VyraVideoReplaceInput(void)
{
    return VYRA_VIDEO_OK;
}

// ---- Video output ports and display ------------------------------------------------------------

int VyraVideoVoOpen(uint32_t port, uint32_t *engine)
{
    if (engine == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    return G(__func__, VYRA_VIDEO_MSG_OPEN_VO_PORT, 0, port, 0, engine, sizeof *engine);
}

int VyraVideoVoClose(uint32_t engine)
{
    return R(__func__, VYRA_VIDEO_MSG_VO_CLOSE, 0, engine, 0);
}

int VyraVideoVoSetParam(uint32_t engine, const VyraVideoOutPortParam *param)
{
    if (param == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    return R(__func__, VYRA_VIDEO_MSG_SET_VO_PARAM, 0, engine, 0, param, sizeof *param);
}

int VyraVideoVoGetParam(uint32_t engine, VyraVideoOutPortParam *param)
{
    if (param == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    return G(__func__, VYRA_VIDEO_MSG_GET_VO_PARAM, 0, engine, 0, param, sizeof *param);
}

int VyraVideoVoSetOffset(uint32_t engine, int32_t x, int32_t y)
{
    int32_t offset[2] = {x, y};
    return R(__func__, VYRA_VIDEO_MSG_SET_SCREEN_OFFSET, 0, engine, 0, offset, sizeof offset);
}

int VyraVideoVoSetQueHandle(uint32_t engine, uint32_t queue)
{
    return R(__func__, VYRA_VIDEO_MSG_SET_VO_QUE_HANDLE, 0, engine, queue);
}

int VyraVideoVoSetSrc(uint32_t engine, const VyraVideoOutMultiPic *multiPic)
{
    if (multiPic == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    if (multiPic->picNum > VYRA_VIDEO_MAX_SUBPIC_NUM) {
        VIDEO_CLI_ERR("Set picNum[%d] > VYRA_VIDEO_MAX_SUBPIC_NUM", static_cast<int>(multiPic->picNum));
        return VYRA_VIDEO_ERR_PARAM;
    }
    VIDEO_CLI_INFO("%s: outEngNo=%u.", __func__, engine);
    for (uint32_t i = 0; i < multiPic->picNum; ++i) {
        SubPicLine(multiPic, i);
    }
    return R(__func__, VYRA_VIDEO_MSG_SET_VO_SRC, 0, engine, 0, multiPic, sizeof *multiPic);
}

int VyraVideoVoStart(uint32_t engine)
{
    return R(__func__, VYRA_VIDEO_MSG_VO_START, 0, engine, 0);
}

int VyraVideoVoStop(uint32_t engine)
{
    return R(__func__, VYRA_VIDEO_MSG_VO_STOP, 0, engine, 0);
}

int VyraVideoVoNotifyWindowDestroyed(uint32_t engine, uintptr_t window)
{
    if (!Fits32(window, "window")) {
        return VYRA_VIDEO_ERR_PARAM;
    }
    // The window comes first, the engine second.
    return R(__func__, VYRA_VIDEO_MSG_VO_WINDOW_DESTROY, 0, static_cast<uint32_t>(window), engine);
}

int VyraVideoVoEnable(uint32_t port)
{
    return R(__func__, VYRA_VIDEO_MSG_VO_ENABLE, 0, port, 0);
}

int VyraVideoVoDisable(uint32_t port)
{
    return R(__func__, VYRA_VIDEO_MSG_VO_DISABLE, 0, port, 0);
}

int VyraVideoVoSetDisplayMode(const VyraVideoOutDisplayInfo *displayInfo)
{
    if (displayInfo == nullptr) {
        VIDEO_CLI_ERR("param displayInfo is null");
        return VYRA_VIDEO_ERR_PARAM;
    }
    if (displayInfo->displayMode >= 3u) {
        VIDEO_CLI_ERR("displayMode [%d] invalid", static_cast<int>(displayInfo->displayMode));
        return VYRA_VIDEO_ERR_PARAM;
    }
    return R(__func__, VYRA_VIDEO_MSG_SET_DISPLAY_MODE, 0, 0, 0, displayInfo, sizeof *displayInfo);
}

int VyraVideoVoSetDefaultImage(uint32_t engine, uint32_t imageParam, const char *filePath)
{
    size_t len = filePath != nullptr ? strnlen(filePath, VYRA_VIDEO_PATH_MAX) : VYRA_VIDEO_PATH_MAX;
    if (len >= VYRA_VIDEO_PATH_MAX) {
        VIDEO_CLI_ERR("the length of filePath is nullptr or too long");
        return VYRA_VIDEO_ERR_PARAM;
    }
    return R(__func__, VYRA_VIDEO_MSG_SET_DEFAULT_IMAGE, 0, engine, imageParam, filePath,
             static_cast<uint32_t>(len + 1u));
}

int VyraVideoVoSetByomSrEnable(uint8_t enable)
{
    return R(__func__, VYRA_VIDEO_MSG_SET_SR_ENABLE, 0, enable, 0);
}

int VyraVideoAddFilterWindows(uint32_t engine, uint32_t count, const uint32_t *windows)
{
    uint64_t len = static_cast<uint64_t>(count) * sizeof(uint32_t);
    if (len > UINT32_MAX) {
        return VYRA_VIDEO_ERR_PARAM;
    }
    return R(__func__, VYRA_VIDEO_MSG_ADD_WINDOW, 0, engine, count, windows, static_cast<uint32_t>(len));
}

int VyraVideoDeleteFilterWindows(uint32_t engine, uint32_t count, const uint32_t *windows)
{
    uint64_t len = static_cast<uint64_t>(count) * sizeof(uint32_t);
    if (len > UINT32_MAX) {
        return VYRA_VIDEO_ERR_PARAM;
    }
    return R(__func__, VYRA_VIDEO_MSG_DELETE_WINDOW, 0, engine, count, windows, static_cast<uint32_t>(len));
}

int VyraVideoGetOrientation(void)
{
    return VYRA_VIDEO_OK;
}

// ---- Overlays, snapshot, loops, wallpaper, annotation and the rest ---------------------------

int VyraVideoCreateOverlayChannel(uint32_t engine, uint16_t overlayType, uint32_t *channel)
{
    if (channel == nullptr) {
        return VYRA_VIDEO_ERR_PARAM;
    }
    return G(__func__, VYRA_VIDEO_MSG_CREATE_OVERLAY_CHANNEL_PARAM, overlayType, engine, 0, channel, sizeof *channel);
}

int VyraVideoGetOverlayQueHandle(uint32_t channel, uint32_t *handle)
{
    if (handle == nullptr) {
        return VYRA_VIDEO_ERR_PARAM;
    }
    return G(__func__, VYRA_VIDEO_MSG_GET_OVERLAY_QUE_HANDLE, 0, channel, 0, handle, sizeof *handle);
}

int VyraVideoSetOverlayParam(uint32_t channel, const VyraVideoOverlayHeader *header)
{
    if (header == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    VIDEO_CLI_INFO("%s: channel=%u, flags=%u,%u,%u", __func__, channel, header->flag, header->flags[0],
                   header->flags[1]);
    return R(__func__, VYRA_VIDEO_MSG_SET_OVERLAY_PARAM, 0, channel, 0, header, sizeof *header);
}

int VyraVideoDestroyOverlayChannel(uint32_t channel)
{
    return R(__func__, VYRA_VIDEO_MSG_DESTROY_OVERLAY_PARAM, 0, channel, 0);
}

int VyraVideoEnableOverlay(uint32_t channel, uint8_t enable)
{
    return R(__func__, VYRA_VIDEO_MSG_ENABLE_OVERLAY_PARAM, 0, channel, enable);
}

int VyraVideoGetSnapshot(const VyraVideoSnapshotParam *param, uint32_t memoryType, uint32_t value)
{
    if (param == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    VIDEO_CLI_TRACE(JBXV_TRACE_INFO, "snapshot taskId[%u]", param->taskId);
    return R(__func__, VYRA_VIDEO_MSG_GET_SNAPSHOT, 0, value, memoryType, param, sizeof *param);
}

int VyraVideoSetStreamLoop(uint32_t encStream, uint32_t decStream, uint32_t mode, uint32_t *loop)
{
    if (loop == nullptr) {
        return VYRA_VIDEO_ERR_PARAM;
    }
    uint32_t data[4] = {encStream, decStream, mode, 0};
    VyraVideoNorthMsgHeader h = Head(VYRA_VIDEO_MSG_SET_LOOP_MODE, 0, 0, 0);
    return Logged(__func__, VyraVideoSendSyncMsg(&h, data, sizeof data, loop, sizeof *loop));
}

int VyraVideoSetStreamLoopEnable(uint16_t loop, uint8_t enable)
{
    return R(__func__, VYRA_VIDEO_MSG_SET_LOOP_START, loop, enable, 0);
}

int VyraVideoSetDynamicWallpapersStm(const VyraVideoWallPaperParam *param)
{
    if (param == nullptr) {
        VIDEO_CLI_ERR("wallpaperParam is nullptr");
        return VYRA_VIDEO_ERR_PARAM;
    }
    return R(__func__, VYRA_VIDEO_MSG_SET_WALLPAPER_INFO, 0, 0, 0, param, sizeof *param);
}

int VyraVideoSetAnnotationStatus(uint16_t engine, uint32_t status, uint8_t flag)
{
    return R(__func__, VYRA_VIDEO_MSG_SET_ANNOTATION_STATUS, engine, status, flag);
}

int VyraVideoVerifyImage(const char *filePath, const VyraVideoImageRequirement *requirement)
{
    if (filePath == nullptr || requirement == nullptr) {
        return VYRA_VIDEO_ERR_PARAM;
    }
    // An address means nothing to another task: the path itself follows the requirement.
    size_t pathLen = strnlen(filePath, VYRA_VIDEO_MSG_MAX_LEN);
    size_t total = sizeof *requirement + pathLen + 1u;
    if (VYRA_VIDEO_MSG_HEAD_LEN + total > VYRA_VIDEO_MSG_MAX_LEN) {
        VIDEO_CLI_ERR("the length of filePath is too long");
        return VYRA_VIDEO_ERR_PARAM;
    }
    uint8_t *data = new (std::nothrow) uint8_t[total];
    if (data == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    std::memcpy(data, requirement, sizeof *requirement);
    std::memcpy(data + sizeof *requirement, filePath, pathLen);
    data[total - 1u] = 0;
    int ret = R(__func__, VYRA_VIDEO_MSG_VERYFY_IMAGE, 0, 0, 0, data, static_cast<uint32_t>(total));
    delete[] data;
    return ret;
}

int VyraVideoSetPrivacyCoverState(uint8_t state)
{
    return R(__func__, VYRA_VIEDO_MSG_SET_PRIVACY_COVER_STATE, 0, state, 0);
}

int VyraVideoGetCapability(uint32_t type, VyraVideoCapability *capability)
{
    if (capability == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    VyraVideoNorthMsgHeader h = Head(VYRA_VIDEO_MSG_GET_CAPABILITY, 0, 0, type);
    int ret = VyraVideoSendSyncMsg(&h, nullptr, 0, capability, sizeof *capability);
    if (ret != VYRA_VIDEO_OK) {
        VIDEO_CLI_ERR("VYRA_VIDEO_MSG_GET_CAPABILITY fail[%d].", ret);
    }
    return ret;
}

int VyraVideoGetEncodeCapability(VyraVideoEncodeCapability *capability)
{
    if (capability == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    int ret = G(__func__, VYRA_VIDEO_MSG_GET_ENCODE_CAPABILITY, 0, 0, 0, capability, sizeof *capability);
    if (ret != VYRA_VIDEO_OK) {
        return ret;
    }
    const uint8_t *c = reinterpret_cast<const uint8_t *>(capability);
    VIDEO_CLI_INFO("%s: maxChannel=%u", __func__, U32(c));
    for (uint32_t i = 0; i < 14u; ++i) {
        const uint8_t *e = c + 4u + 52u * i;
        if (e[0] == 0u) {
            continue;
        }
        char profiles[16];
        char fecs[8];
        VIDEO_CLI_INFO("%s:Codec %u: support=%d, blocksPs=%u, blockspf=%u, maxWidth=%u, minWidth=%u, maxHeight=%u, "
                       "minHeight=%u, maxBandWidth=%u, h264MaxLevel=%u, h265MaxLevel=%u, isSvc=%d, profiles=%s, fecs=%s",
                       __func__, i, e[0], U32(e + 4), U32(e + 8), U32(e + 12), U32(e + 16), U32(e + 20), U32(e + 24),
                       U32(e + 28), U32(e + 32), U32(e + 36), e[40], Bits(e + 41, 6, profiles), Bits(e + 47, 3, fecs));
    }
    return ret;
}

int VyraVideoGetDecodeCapability(VyraVideoDecodeCapability *capability)
{
    if (capability == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    int ret = G(__func__, VYRA_VIDEO_MSG_GET_DECODE_CAPABILITY, 0, 0, 0, capability, sizeof *capability);
    if (ret != VYRA_VIDEO_OK) {
        return ret;
    }
    VIDEO_CLI_INFO("%s: maxChannel=%u", __func__, capability->maxChannel);
    for (uint32_t i = 0; i < VYRA_VIDEO_DEC_CODEC_TYPES; ++i) {
        const VyraVideoDecodeCodecCap &e = capability->codec[i];
        if (e.support == 0u) {
            continue;
        }
        char profiles[16];
        char fecs[8];
        VIDEO_CLI_INFO("%s: Codec %u: support=%d, blocksPs=%u, maxWidth=%u, minWidth=%u, maxHeight=%u, minHeight=%u, "
                       "isSvc=%d, isTile=%d, profiles=%s, fecs=%s",
                       __func__, i, e.support, e.blocksPs, e.maxWidth, e.minWidth, e.maxHeight, e.minHeight, e.isSvc,
                       e.isTile, Bits(e.profiles, 6, profiles), Bits(e.fecs, 3, fecs));
    }
    return ret;
}

int VyraVideoSetAndroidContext(uintptr_t javaVm, uintptr_t javaContext)
{
    if (javaVm == 0u) {
        VIDEO_CLI_ERR("%s: %s is NULL!", __func__, "javaVm");
        return VYRA_VIDEO_ERR;
    }
    if (javaContext == 0u) {
        VIDEO_CLI_ERR("%s: %s is NULL!", __func__, "javaContext");
        return VYRA_VIDEO_ERR;
    }
    if (!Fits32(javaVm, "javaVm") || !Fits32(javaContext, "javaContext")) {
        return VYRA_VIDEO_ERR_PARAM;
    }
    return R(__func__, VYRA_VIDEO_MSG_INIT_ANDROID_OBJECTS, 0, static_cast<uint32_t>(javaVm),
             static_cast<uint32_t>(javaContext));
}

int VyraVideoSetAndroidProjection(uint32_t resultCode, uint32_t value)
{
    return R(__func__, VYRA_VIDEO_MSG_SET_ANDROID_MMEDIA_PROJECTION, 0, resultCode, value);
}

} // extern "C"
