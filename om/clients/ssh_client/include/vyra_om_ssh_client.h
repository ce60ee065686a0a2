/*
 * The remote debug-shell client.
 *
 * Services offer debug commands to an operator's shell through this library, which they bind
 * by name at run time. On this platform there is no debug shell: the client only checks what
 * it is given, accepts every command registration and text, and does nothing with them. It
 * starts no task and sends no message.
 *
 * The command records below are the shell's contract with the services that register
 * commands, so they are defined here once.
 *
 * Results: 0 success, 1 refused.
 */
#ifndef VYRA_OM_SSH_CLIENT_H
#define VYRA_OM_SSH_CLIENT_H

#include <stddef.h>
#include <stdint.h>
#include "libvyra_om_ssh_client_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
#define SSH_STATIC_ASSERT static_assert
#else
#define SSH_STATIC_ASSERT _Static_assert
#endif

#define VYRA_OM_SSH_LIBRARY_NAME "libvyra_om_ssh_client.so"
#define VYRA_OM_SSH_NAME_MAX 16u          /* longest client name accepted by VyraOmSshInit */
#define VYRA_OM_SSH_MODULE_NAME_LEN 40u
#define VYRA_OM_SSH_PROC_NAME_LEN 16u
#define VYRA_OM_SSH_HELP_LEN 700u
#define VYRA_OM_SSH_CMD_NAME_LEN 40u

#define VYRA_OM_SSH_OK 0
#define VYRA_OM_SSH_ERR 1

/* A command handler: (parameter count, parameters, the two shell handles of the session that
 * typed the command) → 0. Replies go back through VyraOmSshSend with the same two handles. */
typedef int (*VyraOmSshCmdHandler)(uint32_t argc, char **argv, uint32_t handle1, uint32_t handle2);

/* One command of a module's command table. The words cmdType, cmdFlag and paramMax are the
 * shell's own (the configuration service gives 1, 0 and 3). Stays inside the process: the
 * pointers are native width. */
typedef struct VyraOmSshCmdEntry {
    uint32_t cmdType;
    uint32_t cmdFlag;
    char cmdName[VYRA_OM_SSH_CMD_NAME_LEN];
    char cmdHelp[VYRA_OM_SSH_HELP_LEN];
    const char *example;
    VyraOmSshCmdHandler handler;
    uint32_t paramMax;
} VyraOmSshCmdEntry;
SSH_STATIC_ASSERT(offsetof(VyraOmSshCmdEntry, cmdFlag) == 4, "cmdFlag offset");
SSH_STATIC_ASSERT(offsetof(VyraOmSshCmdEntry, cmdName) == 8, "cmdName offset");
SSH_STATIC_ASSERT(offsetof(VyraOmSshCmdEntry, cmdHelp) == 48, "cmdHelp offset");
SSH_STATIC_ASSERT(offsetof(VyraOmSshCmdEntry, example) == 752, "example offset");
SSH_STATIC_ASSERT(offsetof(VyraOmSshCmdEntry, handler) == 760, "handler offset");
SSH_STATIC_ASSERT(offsetof(VyraOmSshCmdEntry, paramMax) == 768, "paramMax offset");
SSH_STATIC_ASSERT(sizeof(VyraOmSshCmdEntry) == 776, "VyraOmSshCmdEntry size");

/* The module (command group) record handed over with a table; read during the call only. */
typedef struct VyraOmSshModule {
    char szModuleName[VYRA_OM_SSH_MODULE_NAME_LEN];
    char szProcName[VYRA_OM_SSH_PROC_NAME_LEN];
    char szModuleHelp[VYRA_OM_SSH_HELP_LEN];
    uint32_t cmdCount;
    uint8_t reserved[4];
} VyraOmSshModule;
SSH_STATIC_ASSERT(offsetof(VyraOmSshModule, szProcName) == 40, "szProcName offset");
SSH_STATIC_ASSERT(offsetof(VyraOmSshModule, szModuleHelp) == 56, "szModuleHelp offset");
SSH_STATIC_ASSERT(offsetof(VyraOmSshModule, cmdCount) == 756, "cmdCount offset");
SSH_STATIC_ASSERT(sizeof(VyraOmSshModule) == 764, "VyraOmSshModule size");

struct TagMsgBlock;

/* Function shapes for services that bind the library by name. */
typedef int (*VyraOmSshInitFunc)(const char *name, uint32_t type);
typedef void (*VyraOmSshSendFunc)(uint32_t handle1, uint32_t handle2, const char *text, int32_t len);
typedef void (*VyraOmSshRegisterCmdFunc)(const VyraOmSshCmdEntry *cmds, const VyraOmSshModule *module,
                                         uint32_t count, uint32_t level);

/* 1 for a null name or one longer than 16 characters, else 0. The type is not used. */
VYRA_OM_SSH_CLIENT_API int VyraOmSshInit(const char *name, uint32_t type);
VYRA_OM_SSH_CLIENT_API int VyraOmSshDeinit(void);
VYRA_OM_SSH_CLIENT_API int VyraOmSshGetVersion(void);
VYRA_OM_SSH_CLIENT_API int VyraOmSshRecv(void);
/* Always 1: there is no password to receive. */
VYRA_OM_SSH_CLIENT_API int VyraOmSshRecvPwd(void);
/* 1 for a null message, else 0. */
VYRA_OM_SSH_CLIENT_API int ClientMsgHandler(struct TagMsgBlock *msg);
VYRA_OM_SSH_CLIENT_API void VyraOmSshRegisterCmd(const VyraOmSshCmdEntry *cmds, const VyraOmSshModule *module, uint32_t count,
                          uint32_t level);
VYRA_OM_SSH_CLIENT_API void VyraOmSshSend(uint32_t handle1, uint32_t handle2, const char *text, int32_t len);
VYRA_OM_SSH_CLIENT_API void VyraOmSshTracePrintf(const char *format, ...);
VYRA_OM_SSH_CLIENT_API void VyraOmSshTraceSwitch(uint32_t handle, uint32_t on);
VYRA_OM_SSH_CLIENT_API void ClientSendCmdRegMsg(void);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OM_SSH_CLIENT_H */
