// The engine's debug-shell command group "Process": its command table, the handlers and their
// shared output buffer. The handlers are reachable here so that they can be called directly.
#ifndef MP_DEBUG_H
#define MP_DEBUG_H

#include <stdint.h>

#include "vyra_om_ssh_client.h"

#define MP_DEBUG_COMMANDS 14u
#define MP_DEBUG_OUTPUT_LEN 32768u
#define MP_DEBUG_REPLY_PIECE 2048u

const VyraOmSshCmdEntry *MpDebugCommands();
const VyraOmSshModule *MpDebugModule();
// The handler of a command by name, null for none.
VyraOmSshCmdHandler MpDebugHandler(const char *name);

// Number arguments: decimal digits without a leading zero (except "0"); hex read whole.
bool MpDebugDecimal(const char *text, uint32_t *value);
uint32_t MpDebugHex(const char *text); // 0xFFFFFFFF when not consumed whole

// The trace switches the "trace" command sets.
struct MpDebugTraceState {
    bool session;       // the shell session's trace output
    bool stream;
    bool crypto;
    uint32_t rtpLevel[4]; // comm, rtp, rtcp, transport: 0 off, 4 on
};
MpDebugTraceState MpDebugTraceSwitches();

// The simulated loss rates "cfg mocklostrate" stores (uniform, continuous), percent.
uint32_t MpDebugMockLostRate(uint32_t kind);

// Seams: the reply path (the shell's send by default) and the question whether the stream
// side runs.
typedef void (*MpDebugSendFunc)(uint32_t handle1, uint32_t handle2, const char *text, int32_t len);
void MpDebugSetSendForTest(MpDebugSendFunc send);
void MpDebugSetRunningForTest(bool (*running)());
void MpDebugResetForTest();

#endif
