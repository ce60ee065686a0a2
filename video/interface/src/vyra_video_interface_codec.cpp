// The stream calls of the video client: encoder, decoder, remote and local mouse, UVC output.

#include <atomic>
#include <cstring>

#include "video_client_internal.h"
#include "vyra_video_interface.h"

namespace {

// Calls of FEC parameters since the last "Begin" line, modulo the logging period.
std::atomic<uint32_t> g_fecLogCount{0};

#define R(id, sub, p1, p2, data, len) VideoCliSendR(__func__, (id), (sub), (p1), (p2), (data), (len))
#define G(id, sub, p1, p2, out, outLen) VideoCliSendG(__func__, (id), (sub), (p1), (p2), nullptr, 0u, (out), (outLen))

// Mouse and UVC calls name a failed request this way.
int MouseLogged(int ret)
{
    if (ret != VYRA_VIDEO_OK) {
        VIDEO_CLI_ERR("[%s] %s is Invalid![0x%x][0x%x]", "Send Msg Fail!", "retVal", static_cast<unsigned>(ret), 0u);
    }
    return ret;
}

bool InRange(uint32_t v, uint32_t lo, uint32_t hi)
{
    return v >= lo && v <= hi;
}

// Status arrays go out and come back in the caller's array: count entries of 32 bytes.
int StatusInfos(const char *call, uint16_t id, uint32_t count, void *statuses, uint32_t size, const char *lenError)
{
    if (statuses == nullptr) {
        return VYRA_VIDEO_ERR_PARAM;
    }
    const uint64_t need = static_cast<uint64_t>(count) * VYRA_VIDEO_STATUS_ENTRY_LEN;
    if (static_cast<uint64_t>(size) < need) {
        VIDEO_CLI_ERR("%s", lenError);
        return VYRA_VIDEO_ERR_PARAM;
    }
    const auto len = static_cast<uint32_t>(need);
    return VideoCliSendG(call, id, 0, count, 0, statuses, len, statuses, len);
}

} // namespace

extern "C" {

// ---- Encoder ---------------------------------------------------------------------------------

int VyraVideoEncoderCreate(uint32_t *stream)
{
    if (stream == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    return G(VYRA_VIDEO_MSG_ENC_CREATE, 0, 0, 0, stream, sizeof *stream);
}

int VyraVideoEncoderDelete(uint32_t stream)
{
    return R(VYRA_VIDEO_MSG_ENC_DELETE, 0, stream, 0, nullptr, 0);
}

int VyraVideoEncoderSetParam(uint32_t stream, const VyraVideoEncParam *param)
{
    if (param == nullptr) {
        return VYRA_VIDEO_ERR_PARAM;
    }
    VIDEO_CLI_INFO("%s:encStmNo=%u, codcType=%d, pt=%u, w=%u, h=%u, fr=%u, br=%u, stmType=%d, secType=%d, effect=%d, "
                   "paramLen=%zu, isDtFmtCfg=%u, dtFmtCap=%#X",
                   __func__, stream, static_cast<int>(param->codecType), param->payloadType, param->width,
                   param->height, param->frameRate, param->bitRate, static_cast<int>(param->stmType),
                   static_cast<int>(param->secType), static_cast<int>(param->effect), sizeof *param,
                   param->isDtFmtCfg, param->dtFmtCap);
    if (param->codecType == VYRA_VIDEO_ENC_SVC_SW) {
        VIDEO_CLI_ERR("Do not support VYRA_VIDEO_ENC_SVC_SW type");
        return VYRA_VIDEO_ERR_PARAM;
    }
    return R(VYRA_VIDEO_MSG_SET_ENC_PARAM, 0, stream, 0, param, sizeof *param);
}

int VyraVideoEncoderSetParamEx(uint32_t stream, const VyraVideoEncParamEx *param)
{
    if (param == nullptr) {
        return VYRA_VIDEO_ERR_PARAM;
    }
    VIDEO_CLI_INFO("%s:encStmNo=%u, %u, %d, %d, %u, %u, %u", __func__, stream, param->lineBdw,
                   static_cast<int>(param->FlowCtrlMode), static_cast<int>(param->rcMode), param->SkipFrame,
                   param->enSurperFr, param->enAuxDelay);
    if (!InRange(param->lineBdw, 64, 50000) || !InRange(param->FlowCtrlMode, 0, 2) || !InRange(param->rcMode, 0, 4) ||
        !InRange(param->adaptMode, 0, 4)) {
        VIDEO_CLI_ERR("error encparamex param\n");
        return VYRA_VIDEO_ERR_PARAM;
    }
    return R(VYRA_VIDEO_MSG_SET_ENC_PARAM_EX, 0, stream, 0, param, sizeof *param);
}

int VyraVideoEncoderGetParam(uint32_t stream, VyraVideoEncParam *param)
{
    if (param == nullptr) {
        return VYRA_VIDEO_ERR_PARAM;
    }
    return G(VYRA_VIDEO_MSG_GET_ENC_PARAM, 0, stream, 0, param, sizeof *param);
}

int VyraVideoEncoderGetParamEx(uint32_t stream, VyraVideoEncParamEx *param)
{
    if (param == nullptr) {
        return VYRA_VIDEO_ERR_PARAM;
    }
    return G(VYRA_VIDEO_MSG_GET_ENC_PARAM_EX, 0, stream, 0, param, sizeof *param);
}

int VyraVideoEncoderSetFecParam(uint32_t stream, const VyraVideoFecParam *fec)
{
    if (fec == nullptr) {
        return VYRA_VIDEO_ERR_PARAM;
    }
    VIDEO_CLI_TRACE(JBXV_TRACE_INFO, "%s encStmNo=%u lossRate=%f constLostNum=%u.", __func__, stream,
                    static_cast<double>(fec->lossRate), fec->constLostNum);
    // Called for every loss report: the log line is written on the first call and every 1000th.
    uint32_t seen = g_fecLogCount.load(std::memory_order_relaxed);
    while (!g_fecLogCount.compare_exchange_weak(seen, (seen + 1u) % VYRA_VIDEO_FEC_LOG_PERIOD,
                                                std::memory_order_relaxed)) {
    }
    if (seen == 0u) {
        VIDEO_CLI_INFO("VyraVideoEncoderSetFecParam Begin, encStmNo[%u], lossRate[%f], constLostNum[%u]", stream,
                       static_cast<double>(fec->lossRate), fec->constLostNum);
    }
    return R(VYRA_VIDEO_MSG_SET_ENC_FEC_PARAM, 0, stream, 0, fec, sizeof *fec);
}

int VyraVideoEncoderModifyFrameRate(uint16_t stream, uint32_t frameRate)
{
    // Unlike the other encoder calls, the stream travels in the sub id.
    return R(VYRA_VIDEO_MSG_ENC_MODIFY_FRAME_RATE, stream, frameRate, 0, nullptr, 0);
}

int VyraVideoEncoderForceKeyFrame(uint32_t stream)
{
    return R(VYRA_VIDEO_MSG_ENC_FORCE_KEYFRAME, 0, stream, 0, nullptr, 0);
}

int VyraVideoEncoderSetQueHandle(uint32_t stream, uint32_t queue)
{
    return R(VYRA_VIDEO_MSG_SET_ENC_QUE_HANDLE, 0, stream, queue, nullptr, 0);
}

int VyraVideoEncoderStart(uint32_t stream)
{
    return R(VYRA_VIDEO_MSG_ENC_START, 0, stream, 0, nullptr, 0);
}

int VyraVideoEncoderStop(uint32_t stream)
{
    return R(VYRA_VIDEO_MSG_ENC_STOP, 0, stream, 0, nullptr, 0);
}

int VyraVideoEncoderGetStatus(uint32_t stream, VyraVideoEncStatus *status)
{
    if (status == nullptr) {
        return VYRA_VIDEO_ERR_PARAM;
    }
    return G(VYRA_VIDEO_MSG_ENCODER_GET_STATUS, 0, stream, 0, status, sizeof *status);
}

int VyraVideoEncoderGetStatusInfos(uint32_t count, VyraVideoSpecEncStatus *statuses, uint32_t size)
{
    return StatusInfos(__func__, VYRA_VIDEO_MSG_ENCODER_GET_ALL_STATUS, count, statuses, size, "decParam len error");
}

int VyraVideoEncoderGetChrStatistics(uint32_t stream, VyraVideoEncChrStatistics *statistics)
{
    if (statistics == nullptr) {
        return VYRA_VIDEO_ERR_PARAM;
    }
    return G(VYRA_VIDEO_MSG_ENCODER_GET_CHR_STATISTICS, 0, stream, 0, statistics, sizeof *statistics);
}

// ---- Decoder ---------------------------------------------------------------------------------

int VyraVideoDecoderCreate(uint32_t *stream)
{
    if (stream == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    return G(VYRA_VIDEO_MSG_DEC_CREATE, 0, 0, 0, stream, sizeof *stream);
}

int VyraVideoDecoderDelete(uint32_t stream)
{
    return R(VYRA_VIDEO_MSG_DEC_DELETE, 0, stream, 0, nullptr, 0);
}

int VyraVideoDecoderSetParam(uint32_t stream, const VyraVideoDecParam *param)
{
    if (param == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    VIDEO_CLI_INFO("%s stmNo=%u, payloadType=%u, w=%u, h=%u, strmTyp=%d, codecType=%d, secType=%d, transType=%d",
                   __func__, stream, param->payloadType, param->width, param->height, static_cast<int>(param->strmTyp),
                   static_cast<int>(param->codecType), static_cast<int>(param->secType),
                   static_cast<int>(param->transType));
    if (param->codecType == VYRA_VIDEO_DEC_SVC_SW) {
        VIDEO_CLI_ERR("%s: Do not support VYRA_VIDEO_DEC_SVC_SW type", __func__);
        return VYRA_VIDEO_ERR_PARAM;
    }
    return R(VYRA_VIDEO_MSG_SET_DEC_PARAM, 0, stream, 0, param, sizeof *param);
}

int VyraVideoDecoderSetParamEx(uint32_t stream, const VyraVideoDecParamEx *param)
{
    if (param == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    return R(VYRA_VIDEO_MSG_SET_DEC_PARAMEX, 0, stream, 0, param, sizeof *param);
}

int VyraVideoDecoderSetQueHandle(uint32_t stream, uint32_t queue)
{
    return R(VYRA_VIDEO_MSG_SET_DEC_QUE_HANDLE, 0, stream, queue, nullptr, 0);
}

int VyraVideoDecoderGetParam(uint32_t stream, VyraVideoDecParam *param)
{
    if (param == nullptr) {
        return VYRA_VIDEO_ERR_PARAM;
    }
    return G(VYRA_VIDEO_MSG_GET_DEC_PARAM, 0, stream, 0, param, sizeof *param);
}

int VyraVideoDecoderStart(uint32_t stream)
{
    return R(VYRA_VIDEO_MSG_DEC_START, 0, stream, 0, nullptr, 0);
}

int VyraVideoDecoderStop(uint32_t stream)
{
    return R(VYRA_VIDEO_MSG_DEC_STOP, 0, stream, 0, nullptr, 0);
}

int VyraVideoDecoderGetStatus(uint32_t stream, VyraVideoDecStatus *status)
{
    if (status == nullptr) {
        return VYRA_VIDEO_ERR_PARAM;
    }
    return G(VYRA_VIDEO_MSG_DECODER_GET_STATUS, 0, stream, 0, status, sizeof *status);
}

int VyraVideoDecoderGetStatusInfos(uint32_t count, VyraVideoSpecDecStatus *statuses, uint32_t size)
{
    return StatusInfos(__func__, VYRA_VIDEO_MSG_DECODER_GET_ALL_STATUS, count, statuses, size,
                       "VyraVideoDecoderGetStatusInfos:decParam len error");
}

int VyraVideoDecoderGetChrStatistics(uint32_t stream, VyraVideoDecChrStatistics *statistics)
{
    if (statistics == nullptr) {
        return VYRA_VIDEO_ERR_PARAM;
    }
    return G(VYRA_VIDEO_MSG_DECODER_GET_CHR_STATISTICS, 0, stream, 0, statistics, sizeof *statistics);
}

int VyraVideoDecoderSetAntiJitter(uint32_t stream, uint8_t on)
{
    return R(VYRA_VIDEO_MSG_SET_DEC_MOVE_STATE, 0, stream, on, nullptr, 0);
}

// ---- Remote mouse ------------------------------------------------------------------------------

int VyraVideoRemoteMouseOpen(uint8_t rtpFlag, uint32_t *stream)
{
    if (stream == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    return MouseLogged(G(VYRA_VIDEO_MSG_OPEN_MOUSE_PORT, 0, rtpFlag, 0, stream, sizeof *stream));
}

int VyraVideoRemoteMouseConnect(uint16_t mouseStream, uint32_t decStream)
{
    return MouseLogged(R(VYRA_VIDEO_MSG_MOUSE_CONNECT, mouseStream, decStream, 0, nullptr, 0));
}

int VyraVideoRemoteMouseSetQueHandle(uint16_t mouseStream, uint32_t queue, uint8_t rtpDataFlag)
{
    return MouseLogged(R(VYRA_VIDEO_MSG_SET_MOUSE_QUE_HANDLE, mouseStream, queue, rtpDataFlag, nullptr, 0));
}

int VyraVideoRemoteMouseStart(uint16_t mouseStream)
{
    return MouseLogged(R(VYRA_VIDEO_MSG_MOUSE_START, mouseStream, 0, 0, nullptr, 0));
}

int VyraVideoRemoteMouseStop(uint16_t mouseStream)
{
    return MouseLogged(R(VYRA_VIDEO_MSG_MOUSE_STOP, mouseStream, 0, 0, nullptr, 0));
}

int VyraVideoRemoteMouseClose(uint16_t mouseStream)
{
    return MouseLogged(R(VYRA_VIDEO_MSG_CLOSE_MOUSE_PORT, mouseStream, 0, 0, nullptr, 0));
}

int VyraVideoRemoteMouseSetBackgroundArea(uint32_t stream, const VyraVideoPicBaseParam *area)
{
    if (area == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    return MouseLogged(R(VYRA_VIDEO_MSG_SET_REMOTE_MOUSE_BACKGRAND_AREA, 0, stream, 0, area, sizeof *area));
}

int VyraVideoRemoteMouseSetIndependent(void)
{
    return VYRA_VIDEO_OK;
}

int VyraVideoRemoteMouseAttach(void)
{
    return VYRA_VIDEO_OK;
}

int VyraVideoRemoteMouseForwardEnable(void)
{
    return VYRA_VIDEO_OK;
}

// ---- Local mouse -------------------------------------------------------------------------------

int VyraVideoLocalMouseOpen(uint32_t *stream)
{
    if (stream == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    return MouseLogged(G(VYRA_VIDEO_MSG_OPEN_LOCAL_MOUSE, 0, 0, 0, stream, sizeof *stream));
}

int VyraVideoLocalMouseShowEnable(uint32_t stream, uint8_t on)
{
    int ret = R(VYRA_VIDEO_MSG_LOCAL_MOUSE_SHOW_ENABLE, 0, stream, on, nullptr, 0);
    if (ret != VYRA_VIDEO_OK) {
        VIDEO_CLI_ERR("Set local mouse show enable, result[%d]!", ret);
    }
    return ret;
}

int VyraVideoLocalMouseSetQueHandle(uint16_t stream, uint32_t queue)
{
    return MouseLogged(R(VYRA_VIDEO_MSG_SET_LOCAL_MOUSE_QUE_HANDLE, stream, queue, 0, nullptr, 0));
}

int VyraVideoLocalMouseSetIndependent(uint32_t stream, uint8_t on)
{
    return MouseLogged(R(VYRA_VIDEO_MSG_SET_LOCAL_MOUSE_INDEPENDENT, 0, stream, on, nullptr, 0));
}

int VyraVideoLocalMouseSetParam(uint32_t stream, const VyraVideoMouseParam *param)
{
    // Without parameters the header goes alone.
    return MouseLogged(R(VYRA_VIDEO_MSG_SET_LOCAL_MOUSE_PARAM, 0, stream, 0, param,
                         param != nullptr ? static_cast<uint32_t>(sizeof *param) : 0u));
}

int VyraVideoLocalMouseAttach(uint32_t stream, uint32_t target)
{
    return MouseLogged(R(VYRA_VIDEO_MSG_ATTACH_LOCAL_MOUSE, 0, stream, target, nullptr, 0));
}

int VyraVideoLocalMouseStart(uint16_t stream)
{
    return MouseLogged(R(VYRA_VIDEO_MSG_START_LOCAL_MOUSE, stream, 0, 0, nullptr, 0));
}

int VyraVideoLocalMouseStop(uint16_t stream)
{
    return MouseLogged(R(VYRA_VIDEO_MSG_STOP_LOCAL_MOUSE, stream, 0, 0, nullptr, 0));
}

int VyraVideoLocalMouseClose(uint16_t stream)
{
    return MouseLogged(R(VYRA_VIDEO_MSG_CLOSE_LOCAL_MOUSE, stream, 0, 0, nullptr, 0));
}

int VyraVideoLocalMouseSetShowArea(void)
{
    return VYRA_VIDEO_OK;
}

// ---- UVC output streams ------------------------------------------------------------------------

int VyraVideoUvcInit(void)
{
    return MouseLogged(VideoCliSendA(__func__, VYRA_VIDEO_MSG_INIT_UVC, 0, 0, 0)) != 0 ? VYRA_VIDEO_ERR : VYRA_VIDEO_OK;
}

int VyraVideoUvcDeinit(void)
{
    return MouseLogged(VideoCliSendA(__func__, VYRA_VIDEO_MSG_DEINIT_UVC, 0, 0, 0)) != 0 ? VYRA_VIDEO_ERR
                                                                                         : VYRA_VIDEO_OK;
}

int VyraVideoUvcOpen(uint32_t *stream)
{
    if (stream == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    return MouseLogged(G(VYRA_VIDEO_MSG_OPEN_UVC_PORT, 0, 0, 0, stream, sizeof *stream)) != 0 ? VYRA_VIDEO_ERR
                                                                                             : VYRA_VIDEO_OK;
}

int VyraVideoUvcSetStmParam(uint32_t stream, const VyraVideoUvcParam *param)
{
    if (param == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    return MouseLogged(R(VYRA_VIDEO_MSG_SET_UVC_PARAM, 0, stream, 0, param, sizeof *param));
}

int VyraVideoUvcSetStmParamEx(uint32_t stream, const VyraVideoEncParamEx *param)
{
    if (param == nullptr) {
        return VYRA_VIDEO_ERR;
    }
    return MouseLogged(R(VYRA_VIDEO_MSG_SET_UVC_PARAM_EX, 0, stream, 0, param, sizeof *param));
}

int VyraVideoUvcStartStream(uint32_t stream)
{
    return MouseLogged(R(VYRA_VIDEO_MSG_START_UVC_STREAM, 0, stream, 0, nullptr, 0));
}

int VyraVideoUvcStopStream(uint32_t stream)
{
    return MouseLogged(R(VYRA_VIDEO_MSG_STOP_UVC_STREAM, 0, stream, 0, nullptr, 0));
}

int VyraVideoUvcClose(uint32_t stream)
{
    return MouseLogged(R(VYRA_VIDEO_MSG_CLOSE_UVC_PORT, 0, stream, 0, nullptr, 0));
}

int VyraVideoUvcForceKeyFrame(uint32_t stream)
{
    if (stream > VYRA_VIDEO_UVC_MAX_STREAM) {
        VIDEO_CLI_ERR("uvcStmNo[%u] is invaild\n", stream);
        return VYRA_VIDEO_ERR_UVC_STREAM;
    }
    return MouseLogged(R(VYRA_VIDEO_MSG_UVC_REQ_I_FRAME, 0, stream, 0, nullptr, 0)) != 0 ? VYRA_VIDEO_ERR
                                                                                         : VYRA_VIDEO_OK;
}

} // extern "C"
