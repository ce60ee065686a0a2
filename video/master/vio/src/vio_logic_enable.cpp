// The countdown of the deferred apply, the recompute and enable steps, and the rule that hides
// the pointers after an enable.
#include "vio_logic_enable.h"

#include <mutex>

#include "vio_debug.h"
#include "vio_internal.h"
#include "vio_logic_state.h"
#include "vio_os_adapt.h"
#include "video_master_internal.h"

uint32_t g_setVoSrcType = 0u;
uint32_t g_setViParamType = 0u;

namespace {

// The countdown is written by setters on their callers' threads and by the tick of task VIO;
// its transitions are made under a lock of its own, so that a change scheduled while a tick
// ends the countdown is enabled by a later tick instead of being lost.
std::mutex g_countdownLock;

void Schedule(uint32_t ticks)
{
    {
        std::lock_guard<std::mutex> l(g_countdownLock);
        g_stVioState.LogicTMR = ticks;
        g_stVioState.LogicDo = 1u;
    }
    VioMainWantLogicTimer();
}

enum class Tick { Idle, Waiting, Due, Disabled };

Tick CountDown()
{
    std::lock_guard<std::mutex> l(g_countdownLock);
    if (g_stVioState.LogicDo == 0u) {
        return Tick::Idle;
    }
    g_stVioState.LogicTMR -= 1u;
    if (g_stVioState.LogicTMR != 0u) {
        return Tick::Waiting;
    }
    g_stVioState.LogicDo = 0u;
    return g_stVioState.LogicEnable == 0u ? Tick::Disabled : Tick::Due;
}

void MouseRule()
{
    if (__atomic_load_n(&g_setVoSrcType, __ATOMIC_ACQUIRE) == 1u) {
        __atomic_store_n(&g_setViParamType, 0u, __ATOMIC_RELEASE);
        return;
    }
    if (__atomic_exchange_n(&g_setViParamType, 0u, __ATOMIC_ACQ_REL) == 1u) {
        return;
    }
    (void)VIO_LogicCtrlSetMouseCoordinate(0u, VioGetMouseInfo());
}

}  // namespace

void VioLogicCtrlSetLogicNoEnable()
{
    VIO_TestDotAdd(50u);
    VioEngineLock();
    (void)VIO_LogicCtrlSetInEngine();
    VIO_TestDotAdd(51u);
    (void)VIO_LogicCtrlSetOutEngine(0u, VIO_E_OUT_ENG_INDEX_BUTT);
    VioEngineUnlock();
    VIO_TestDotAdd(52u);
}

void VioLogicCtrlSetLogicEnableDo()
{
    switch (CountDown()) {
        case Tick::Idle:
            return;
        case Tick::Waiting:
            VM_TRACE_INFO("LogicTMR is not 0, return.\n");
            return;
        case Tick::Disabled:
            VM_TRACE_INFO("not enable set logic, return.\n");
            return;
        case Tick::Due:
            break;
    }
    VIO_TestDotAdd(53u);
    VioEngineLock();
    VIO_EnableOSConfig();
    MouseRule();
    VioEngineUnlock();
    VIO_TestDotAdd(54u);
}

bool VioLogicCountdownPending()
{
    std::lock_guard<std::mutex> l(g_countdownLock);
    return g_stVioState.LogicDo != 0u;
}

uint32_t VioLogicSeamCountdown(uint32_t *logicDo)
{
    std::lock_guard<std::mutex> l(g_countdownLock);
    *logicDo = g_stVioState.LogicDo;
    return g_stVioState.LogicTMR;
}

void VIO_LogicCtrlEnableLogicCfg()
{
    VIO_EnableOSConfig();
    MouseRule();
}

void VIO_LogicCtrlCurrMouseInfoCfg()
{
    MouseRule();
}

void VioLogicCtrlApplyDeferred()
{
    // Recomputed before the countdown starts: an enable due two ticks later always sees this
    // change, however long the recompute takes against the timer.
    VioLogicCtrlSetLogicNoEnable();
    Schedule(2u);
}

void VioLogicCtrlApplyNow()
{
    Schedule(1u);
    VioLogicCtrlSetLogicNoEnable();
    VioLogicCtrlSetLogicEnableDo();
}

void VIO_LogicCtrlExecute()
{
    VioLogicCtrlApplyNow();
}

void VioLogicCtrlFreshVideoLinke()
{
    VioLogicCtrlApplyNow();
}
