// The input/output logic until it is built: every call goes to the test's double when one is
// installed, else it logs once and answers its failure value.
#include "vio_pending.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "pending_call.h"
#include "vio_internal.h"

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

VideoVioLogicPending &VideoVioSeamLogic()
{
    static VideoVioLogicPending table{};
    return table;
}

namespace {

template <typename Fn, typename... Args>
int32_t LogicCall(Fn fn, const char *name, std::atomic<bool> &logged, Args... args)
{
    return fn != nullptr ? fn(args...) : static_cast<int32_t>(VideoPendingFail(name, logged, 1u));
}

}  // namespace

int32_t VioLogicCtrlInit()
{
    static std::atomic<bool> logged{false};
    return LogicCall(VideoVioSeamLogic().init, __func__, logged);
}

int32_t VIO_LogicCtrlSetEncFormat(uintptr_t handle, uintptr_t capHandle, const VIO_S_ENC_FORMAT_INFO *format)
{
    static std::atomic<bool> logged{false};
    return LogicCall(VideoVioSeamLogic().setEncFormat, __func__, logged, handle, capHandle, format);
}

int32_t VIO_LogicCtrlUpdateMouseInfo(uint32_t decStmNo, const void *mouseInfo)
{
    static std::atomic<bool> logged{false};
    return LogicCall(VideoVioSeamLogic().updateMouseInfo, __func__, logged, decStmNo, mouseInfo);
}

int32_t VIO_ReportEncError(uintptr_t handle, void *data)
{
    static std::atomic<bool> logged{false};
    return LogicCall(VideoVioSeamLogic().reportEncError, __func__, logged, handle, data);
}

int32_t VIO_LogicCtrlOpenViPort(uint32_t inEngNo)
{
    static std::atomic<bool> logged{false};
    return LogicCall(VideoVioSeamLogic().openViPort, __func__, logged, inEngNo);
}

int32_t VIO_LogicCtrlClearViParam(uint32_t inEngNo)
{
    static std::atomic<bool> logged{false};
    return LogicCall(VideoVioSeamLogic().clearViParam, __func__, logged, inEngNo);
}

int32_t VIO_LogicCtrlCloseViPort(uint32_t inEngNo)
{
    static std::atomic<bool> logged{false};
    return LogicCall(VideoVioSeamLogic().closeViPort, __func__, logged, inEngNo);
}

int32_t VIO_LogicCtrlSetOutputDisplayMode(uint32_t displayMode, uint8_t frameRate)
{
    static std::atomic<bool> logged{false};
    return LogicCall(VideoVioSeamLogic().setOutputDisplayMode, __func__, logged, displayMode, frameRate);
}

void VIO_RecordMsg(const JBXV_S_MESSAGE *msg)
{
    static std::atomic<bool> logged{false};
    auto fn = VideoVioSeamLogic().recordMsg;
    if (fn != nullptr) {
        fn(msg);
        return;
    }
    (void)VideoPendingFail(__func__, logged, 0u);
}

// Until the debug ring exists its lines go to the module log.
void VIO_DebugLog(const char *func, uint32_t line, const char *fmt, ...)
{
    char text[256];
    va_list ap;
    va_start(ap, fmt);
    (void)vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    VM_LOG_ERR("[%s:%u] %s", func, line, text);
}
