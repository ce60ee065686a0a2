// The calls of the input/output logic and of the OS video layer a test may stand in for: each goes
// to the test's double when one is installed (its own entry, or the double of every call by
// name), else to the logic or the layer itself.
#include "vio_seam.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <type_traits>

#include "osv_eptz_entry.h"
#include "osv_mouse_entry.h"
#include "vio_internal.h"
#include "vio_logic_enable.h"
#include "vio_os_adapt.h"
#include "vio_port_params.h"
#include "vio_ports.h"
#include "vio_logic_state.h"

VideoVioSeam &VideoVioSeamTable()
{
    static VideoVioSeam table{};
    return table;
}

uint32_t JbxvMcGetMouseRecvStream(uint32_t index, uint8_t *sharedContent, uint8_t *inUse, uint32_t *decStmNo)
{
    auto fn = VideoVioSeamTable().mcMouseRecvStream;
    return fn != nullptr ? fn(index, sharedContent, inUse, decStmNo)
                         : JbxvMcReadMouseRecvStream(index, sharedContent, inUse, decStmNo);
}

uint32_t JbxvMcGetInPortBinding(uint32_t inEngNo, uint32_t *inPort, uint32_t *decStmNo)
{
    auto fn = VideoVioSeamTable().mcInPortBinding;
    return fn != nullptr ? fn(inEngNo, inPort, decStmNo) : JbxvMcReadInPortBinding(inEngNo, inPort, decStmNo);
}



VideoVioLogicSeam &VideoVioSeamLogic()
{
    static VideoVioLogicSeam table{};
    return table;
}

namespace {

template <typename T>
uintptr_t W(T v)
{
    if constexpr (std::is_pointer<T>::value) {
        return reinterpret_cast<uintptr_t>(v);
    } else {
        return static_cast<uintptr_t>(v);
    }
}

}  // namespace

int32_t VIO_LogicCtrlSetDynamicWallpaper(VIO_S_DYNAMIC_WALLPAPER *param)
{
    auto fn = VideoVioSeamLogic().named;
    return fn != nullptr ? fn(__func__, W(param), 0u, 0u, 0u) : VioLogicCtrlSetDynamicWallpaper(param);
}

// The OS video layer's entry points: the test's double of every call by name when one is
// installed, else the layer.
namespace {

decltype(VideoVioLogicSeam::named) Double()
{
    return VideoVioSeamLogic().named;
}

}  // namespace

int32_t OS_SetEptzMove(uint32_t osInPort, const int32_t *rect5, uint32_t move)
{
    auto fn = Double();
    return fn != nullptr ? fn(__func__, W(osInPort), W(rect5), W(move), 0u) : OsvSetEptzMoveCmd(osInPort, rect5, move);
}

int32_t OS_SetCutoutSrcRect(uint32_t osInPort, const tagOS_S_CUTOUT *cutout)
{
    auto fn = Double();
    return fn != nullptr ? fn(__func__, W(osInPort), W(cutout), 0u, 0u) : OsvSetCutoutSrcRect(osInPort, cutout);
}

int32_t OS_GetCurrentLocation(uint32_t osInPort, tagOS_S_CUTOUT *cutout)
{
    auto fn = Double();
    return fn != nullptr ? fn(__func__, W(osInPort), W(cutout), 0u, 0u) : OsvGetCutoutLocation(osInPort, cutout);
}

int32_t OS_SetEptzMoveSpeed(uint32_t osInPort, uint32_t speed)
{
    auto fn = Double();
    return fn != nullptr ? fn(__func__, W(osInPort), W(speed), 0u, 0u) : OsvSetEptzSpeedCmd(osInPort, speed);
}

int32_t OS_SetEptzPanTiltParam(uint32_t osInPort, uint32_t value)
{
    auto fn = Double();
    return fn != nullptr ? fn(__func__, W(osInPort), W(value), 0u, 0u) : OsvSetEptzPanTiltParam(osInPort, value);
}

int32_t OS_SetEptzZoomParam(uint32_t osInPort, uint32_t value)
{
    auto fn = Double();
    return fn != nullptr ? fn(__func__, W(osInPort), W(value), 0u, 0u) : OsvSetEptzZoomParam(osInPort, value);
}

int32_t OS_GetEptzAbsParam(uint32_t osInPort, tagVIO_S_EPTZ_ABS *param)
{
    auto fn = Double();
    return fn != nullptr ? fn(__func__, W(osInPort), W(param), 0u, 0u) : OsvGetEptzAbsParam();
}

int32_t OS_GetEptzBoundaryState(uint32_t osInPort, tagVIO_S_EPTZ_STATE *state)
{
    auto fn = Double();
    return fn != nullptr ? fn(__func__, W(osInPort), W(state), 0u, 0u) : OsvGetEptzBoundaryFlags(osInPort, state);
}

int32_t OsvVoNotifyWindowDestroyed(uint32_t osOutPort, uintptr_t window)
{
    auto fn = Double();
    return fn != nullptr ? fn(__func__, W(osOutPort), W(window), 0u, 0u) : OsvNotifyWindowDestroyed(osOutPort, window);
}

int32_t OS_SetDecAntiJitterSwitch(uint32_t inPort, uint32_t on)
{
    auto fn = Double();
    return fn != nullptr ? fn(__func__, W(inPort), W(on), 0u, 0u) : OsvSetDecAntiJitterSwitch(inPort, on);
}

int32_t OS_ChangeCameraStatus(uint32_t osInPort, uint32_t open)
{
    auto fn = Double();
    return fn != nullptr ? fn(__func__, W(osInPort), W(open), 0u, 0u) : OsvChangeCameraStatus(osInPort, open);
}

int32_t OS_ReportEncError(uint32_t osOutPort, void *data)
{
    auto fn = Double();
    // The layer's error word is 32 bits: the record's address as far as it fits (the encoder
    // node keeps no handler that reads it).
    return fn != nullptr ? fn(__func__, W(osOutPort), W(data), 0u, 0u)
                         : OsvReportEncError(osOutPort, static_cast<int>(static_cast<uint32_t>(W(data))));
}

int32_t OS_SetMouseDisplay(uint32_t display)
{
    auto fn = Double();
    return fn != nullptr ? fn(__func__, W(display), 0u, 0u, 0u) : OsvSetMouseDisplay(display);
}

int32_t OsVidSetDispParam(uint32_t port, uint32_t width, uint32_t height, uint32_t frameRate)
{
    auto fn = Double();
    return fn != nullptr ? fn(__func__, W(port), W(width), W(height), W(frameRate))
                         : OsvSetDispParam(port, width, height, frameRate);
}

int32_t OS_SetMouseShowEnable(uint32_t mouse, uint32_t enable)
{
    auto fn = Double();
    return fn != nullptr ? fn(__func__, W(mouse), W(enable), 0u, 0u) : OsvSetMouseShowEnable(mouse, enable);
}

int32_t OS_SetLocalMouseIndependent(uint32_t mouse, uint32_t independent)
{
    auto fn = Double();
    return fn != nullptr ? fn(__func__, W(mouse), W(independent), 0u, 0u)
                         : OsvSetLocalMouseIndependent(mouse, independent);
}

int32_t OS_SetLocalMouseParam(uint32_t mouse, const VyraVideoMouseParam *param)
{
    auto fn = Double();
    return fn != nullptr ? fn(__func__, W(mouse), W(param), 0u, 0u) : OsvSetLocalMouseParam(mouse, param);
}

int32_t OS_AttachLocalMouse2Vi(uint32_t mouse, uint32_t inputIndex)
{
    auto fn = Double();
    return fn != nullptr ? fn(__func__, W(mouse), W(inputIndex), 0u, 0u) : OsvAttachLocalMouse2Vi(mouse, inputIndex);
}

int32_t OS_MouseStart(uint32_t mouse)
{
    auto fn = Double();
    return fn != nullptr ? fn(__func__, W(mouse), 0u, 0u, 0u) : OsvMouseStart(mouse);
}

int32_t OS_MouseStop(uint32_t mouse)
{
    auto fn = Double();
    return fn != nullptr ? fn(__func__, W(mouse), 0u, 0u, 0u) : OsvMouseStop(mouse);
}

int32_t OS_SetLocalMouseQueHandle(uint32_t mouse, uint32_t queHandle)
{
    auto fn = Double();
    return fn != nullptr ? fn(__func__, W(mouse), W(queHandle), 0u, 0u) : OsvSetLocalMouseQueHandle(mouse, queHandle);
}

int32_t SetSlaveRealTimeCalibrateState(uint16_t sub, uintptr_t param1, uint32_t param2)
{
    auto fn = Double();
    if (fn != nullptr) {
        return fn(__func__, W(sub), W(param1), W(param2), 0u);
    }
    SetSlaveRealTimeCalibrateState();
    return 0;
}

int32_t VioDbgEptzGetRect(uint32_t port, uint32_t *rect4, uint32_t *roiNum)
{
    auto fn = Double();
    return fn != nullptr ? fn(__func__, W(port), W(rect4), W(roiNum), 0u) : VioDbgReadEptzRect(rect4, roiNum);
}

int32_t VioDbgEptzMove(uint32_t port, uint32_t move)
{
    auto fn = Double();
    return fn != nullptr ? fn(__func__, W(port), W(move), 0u, 0u) : VIO_SetOsViPortEptzParams(port, nullptr, move);
}

int32_t VioDbgEptzSetRect(uint32_t port, uint32_t left, uint32_t top, uint32_t width, uint32_t height,
                          const uint32_t *extra4)
{
    auto fn = Double();
    return fn != nullptr ? fn(__func__, W(port), W(left), W(top), (static_cast<uintptr_t>(width) << 16) | height)
                         : VioDbgWriteEptzRect(port, left, top, width, height, extra4);
}

