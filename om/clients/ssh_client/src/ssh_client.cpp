/*
 * The debug-shell client without a shell: checks, then nothing.
 */
#include <cstring>

#include "vyra_om_ssh_client.h"

// Gives each debug-shell call a fixed answer or one that depends on a simple argument check; no
// state is kept, so the calls may come in any order.
extern "C" int VyraOmSshInit(const char *name, uint32_t type)
{
    (void)type;
    // The scan stops after 17 characters, so a longer or unterminated name is not read further. A
    // 16-character name gives 16 and passes; 17 or more gives 17 and is refused.
    if (name == nullptr || strnlen(name, VYRA_OM_SSH_NAME_MAX + 1u) > VYRA_OM_SSH_NAME_MAX) {
        return VYRA_OM_SSH_ERR;
    }
    return VYRA_OM_SSH_OK;
}

extern "C" int VyraOmSshDeinit(void) { return VYRA_OM_SSH_OK; }
extern "C" int VyraOmSshGetVersion(void) { return VYRA_OM_SSH_OK; }
extern "C" int VyraOmSshRecv(void) { return VYRA_OM_SSH_OK; }
extern "C" int VyraOmSshRecvPwd(void) { return VYRA_OM_SSH_ERR; }

extern "C" int ClientMsgHandler(struct TagMsgBlock *msg)
{
    // Only the pointer is tested; the message contents are not read.
    return msg == nullptr ? VYRA_OM_SSH_ERR : VYRA_OM_SSH_OK;
}

extern "C" void VyraOmSshRegisterCmd(const VyraOmSshCmdEntry *cmds, const VyraOmSshModule *module, uint32_t count,
                                     uint32_t level)
{
    (void)cmds;
    (void)module;
    (void)count;
    (void)level;
}

extern "C" void VyraOmSshSend(uint32_t handle1, uint32_t handle2, const char *text, int32_t len)
{
    (void)handle1;
    (void)handle2;
    (void)text;
    (void)len;
}

extern "C" void VyraOmSshTracePrintf(const char *format, ...)
{
    (void)format;
}

extern "C" void VyraOmSshTraceSwitch(uint32_t handle, uint32_t on)
{
    (void)handle;
    (void)on;
}

extern "C" void ClientSendCmdRegMsg(void) {}
