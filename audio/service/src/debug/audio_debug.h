// The debug commands inside the service: the debug shell's calls the service makes (the linked
// client, or another one a test puts in its place), the answer helpers and the engine-proxy trace.
#ifndef AUDIO_DEBUG_H
#define AUDIO_DEBUG_H

#include <cstdint>

#include "audio_service_internal.h"
#include "vyra_audio_debug.h"
#include "vyra_audio_output.h"
#include "vyra_om_ssh_client.h"

#define AUD_DBG_TEXT_LEN 6072u
#define AUD_DBG_STREAM_TEXT_LEN 7096u
#define AUD_DBG_ACCESS_LEVEL 3u

// The debug shell's calls; every slot is set.
struct AudSvcSshFuns {
    VyraOmSshInitFunc init;
    int (*deinit)(void);
    VyraOmSshRegisterCmdFunc registerCmd;
    VyraOmSshSendFunc send;
    void (*traceSwitch)(uint32_t handle, uint32_t on);
};
// Null puts the linked client back.
void AudSvcSetSshFuns(const AudSvcSshFuns *funs);
AudSvcSshFuns AudSvcSsh();

// The text (its length) to the connection through the chunked send.
void AudDbgAnswer(uint32_t word1, uint32_t word2, const char *text);
// The operation log record of a debug command.
void AudDbgOpRecord(uint8_t level, const char *format, ...) __attribute__((format(printf, 2, 3)));

#endif
