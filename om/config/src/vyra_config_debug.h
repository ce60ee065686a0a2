/*
 * The configuration service's command for the operator's debug shell ("configget"), and the
 * run-time binding of the debug-shell client library that carries it.
 *
 * The library is bound by name at run time, so only its header is used here.
 */
#ifndef VYRA_CONFIG_DEBUG_H
#define VYRA_CONFIG_DEBUG_H

#include <cstddef>
#include <cstdint>

#include "vyra_om_ssh_client.h"

/* File name of the debug-shell client library, looked for beside this library. */
#define CONFIG_DEBUG_SHELL_LIBRARY "libvyra_om_ssh_client.so"

/* The shell's records and function shapes are the remote-shell client's. */
using ConfigSshCmdFunc = VyraOmSshCmdHandler;
using ConfigSshCmdEntry = VyraOmSshCmdEntry;
using ConfigSshModule = VyraOmSshModule;
using ConfigSshInitFunc = VyraOmSshInitFunc;
using ConfigSshSendFunc = VyraOmSshSendFunc;
using ConfigSshRegisterCmdFunc = VyraOmSshRegisterCmdFunc;

/* Opens the shell library (beside this library, or at the path set below) and resolves its
 * three functions; nothing is bound when it is absent. */
void ConfigDebugShellBind();
void ConfigDebugShellUnbind();
bool ConfigDebugShellBound();
/* Starts the shell client ("omconfig", 1) when bound, then registers the command. */
void ConfigDebugShellStart();
/* Registers the command (also on the shell's request 0x9999). */
void ConfigDebugShellRegister();
/* The command's handler. */
int ConfigGetCmd(uint32_t paramCount, char **params, uint32_t handle1, uint32_t handle2);
/* Replaces the library's path (the tests load their own shell). Empty: beside this library. */
void ConfigDebugShellSeamSetPath(const char *path);

#endif /* VYRA_CONFIG_DEBUG_H */
