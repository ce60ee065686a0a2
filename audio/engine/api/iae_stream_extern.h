/*
 * Functions of other engine modules that the stream open, close and pump tasks call: the
 * conference channels and codec set-up of the engine manager and the output port state (their
 * own headers), and the start synchronisation of the engine service control task. The control
 * task's two are declared weak so that the library links while that task is not in the build;
 * the pump tasks then start without waiting and keep the default CPU affinity.
 */
#ifndef IAE_STREAM_EXTERN_H
#define IAE_STREAM_EXTERN_H

#include <cstdint>

#include "audio_device.h"
#include "audm_conf.h"

extern "C" {
/* Returns once the control task AUDCTRL has initialised. */
void AudWaitForCtrlTskInitOk(const char *taskName) __attribute__((weak));
uint32_t AudSetTaskCpuAffinity(uint32_t taskId) __attribute__((weak));
}

/* The conference module's send and receive channel directions. */
#define IAE_CONF_DIRECT_SEND AUD_CONF_DIRECT_SEND
#define IAE_CONF_DIRECT_RCV AUD_CONF_DIRECT_RCV

#endif
