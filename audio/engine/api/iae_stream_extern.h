/*
 * Functions of other engine modules that the stream open, close and pump tasks call: the
 * conference channels and codec set-up of the engine manager, the output port state, and the
 * start synchronisation of the engine service control task. They are declared weak so that the
 * library links while a module is not in the build; a call to a missing one fails (the caller
 * logs it as that function's failure).
 */
#ifndef IAE_STREAM_EXTERN_H
#define IAE_STREAM_EXTERN_H

#include <cstdint>

struct AudmCodecDesc;

extern "C" {
/* Conference channels: direct 0 send, 1 receive; 0 and the channel, or an error code. */
int32_t AudCreateChannel(uint32_t direct, uint32_t track, uint32_t *channel) __attribute__((weak));
int32_t AudmSetSendCodec(uint32_t channel, const AudmCodecDesc *desc) __attribute__((weak));
int32_t AudmSetRcvCodec(uint32_t channel, const AudmCodecDesc *desc) __attribute__((weak));
/* Output port plug state of an adapter id. */
void AudUpdateOutPortPlug(uint32_t adapterId, uint32_t state) __attribute__((weak));
/* Returns once the control task AUDCTRL has initialised. */
void AudWaitForCtrlTskInitOk(const char *taskName) __attribute__((weak));
uint32_t AudSetTaskCpuAffinity(uint32_t taskId) __attribute__((weak));
}

/* The conference module's send and receive channel directions. */
#define IAE_CONF_DIRECT_SEND 0u
#define IAE_CONF_DIRECT_RCV 1u

#endif
