// The two-step apply of the input/output logic: every change recomputes the configuration of
// all engines at once, and the stored configuration is enabled on a later tick of task VIO's
// timer, so that changes close together rebuild the render graph once.
#ifndef VIDEO_VIO_LOGIC_ENABLE_H
#define VIDEO_VIO_LOGIC_ENABLE_H

#include <cstdint>

// Set when a remote control has placed the pointer: the next enable keeps the cursors.
extern uint32_t g_setVoSrcType;
extern uint32_t g_setViParamType;

// The recompute step: the input engines, then all output engines, under the engine lock.
void VioLogicCtrlSetLogicNoEnable();
// Enables the stored configuration at once and applies the pointer rule.
void VIO_LogicCtrlEnableLogicCfg();
// The pointer rule alone.
void VIO_LogicCtrlCurrMouseInfoCfg();
// The setters' two forms: enable on the second tick after the last change, or at once.
void VioLogicCtrlApplyDeferred();
void VioLogicCtrlApplyNow();

// Whether a countdown is running (the logic timer is needed for it).
bool VioLogicCountdownPending();
// Tests: the countdown (LogicTMR, and LogicDo through the pointer) as the tick sees it.
uint32_t VioLogicSeamCountdown(uint32_t *logicDo);

// The recompute and enable steps as the logic calls them (the input and output engine settings).
int32_t VIO_LogicCtrlSetInEngine();
int32_t VIO_LogicCtrlSetOutEngine(uint32_t first, uint32_t end);

#endif
