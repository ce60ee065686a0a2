// The input/output logic until it is built: every call goes to the test's double when one is
// installed, else it logs once and answers its failure value.
#include "vio_pending.h"

#include <atomic>

#include "pending_call.h"

VideoVioPending &VideoVioSeamPending()
{
    static VideoVioPending table{};
    return table;
}

uint32_t VIO_GetInputIndexByVideo(uint32_t port)
{
    static std::atomic<bool> logged{false};
    auto fn = VideoVioSeamPending().getInputIndexByVideo;
    return fn != nullptr ? fn(port) : VideoPendingFail(__func__, logged, VIO_INPUT_INDEX_NONE);
}

void VyraVideoVioDeleteVioTimer(void)
{
    static std::atomic<bool> logged{false};
    VideoPendingRun(VideoVioSeamPending().deleteVioTimer, __func__, logged);
}

uint32_t VioDbgSetSlaveDisplayParam(uint32_t port, const VioSlaveDisplayParam *param)
{
    static std::atomic<bool> logged{false};
    auto fn = VideoVioSeamPending().dbgSetSlaveDisplayParam;
    return fn != nullptr ? fn(port, param) : VideoPendingFail(__func__, logged, 1u);
}

uint32_t VIO_GetLabelCaptureImg(uint8_t isApplication, const VyraVideoSnapshotParam *param, uint32_t param2,
                                uint32_t queueHandle)
{
    static std::atomic<bool> logged{false};
    auto fn = VideoVioSeamPending().getLabelCaptureImg;
    return fn != nullptr ? fn(isApplication, param, param2, queueHandle) : VideoPendingFail(__func__, logged, 1u);
}

void VIO_RegDebugFun(void)
{
    static std::atomic<bool> logged{false};
    VideoPendingRun(VideoVioSeamPending().regDebugFun, __func__, logged);
}

namespace {

uint32_t UvcCall(const char *func, const char *op, std::atomic<bool> &logged, uint32_t stm, const void *body)
{
    auto fn = VideoVioSeamPending().uvcCall;
    return fn != nullptr ? fn(op, stm, body) : VideoPendingFail(func, logged, 1u);
}

}  // namespace

uint32_t VIO_SetUvcInit(void)
{
    static std::atomic<bool> logged{false};
    return UvcCall(__func__, "init", logged, 0u, nullptr);
}

uint32_t VIO_OpenUVCPort(uint32_t uvcStmNo)
{
    static std::atomic<bool> logged{false};
    return UvcCall(__func__, "open", logged, uvcStmNo, nullptr);
}

uint32_t VIO_SetUVCParam(uint32_t uvcStmNo, const void *param64)
{
    static std::atomic<bool> logged{false};
    return UvcCall(__func__, "param", logged, uvcStmNo, param64);
}

uint32_t VIO_SetUVCParamEx(uint32_t uvcStmNo, const void *paramEx24)
{
    static std::atomic<bool> logged{false};
    return UvcCall(__func__, "paramEx", logged, uvcStmNo, paramEx24);
}

uint32_t VIO_StartUVCStm(uint32_t uvcStmNo)
{
    static std::atomic<bool> logged{false};
    return UvcCall(__func__, "start", logged, uvcStmNo, nullptr);
}

uint32_t VIO_StopUVCStm(uint32_t uvcStmNo)
{
    static std::atomic<bool> logged{false};
    return UvcCall(__func__, "stop", logged, uvcStmNo, nullptr);
}

uint32_t VIO_UvcReqIFrame(uint32_t uvcStmNo)
{
    static std::atomic<bool> logged{false};
    return UvcCall(__func__, "keyFrame", logged, uvcStmNo, nullptr);
}

uint32_t VIO_CloseUVCPort(uint32_t uvcStmNo)
{
    static std::atomic<bool> logged{false};
    return UvcCall(__func__, "close", logged, uvcStmNo, nullptr);
}
