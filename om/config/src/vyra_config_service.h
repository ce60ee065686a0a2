/*
 * The configuration service's tasks: the request task "MSG_TASK" with its dispatcher and
 * handlers, the heartbeat task "OMCONFIG_HB" and the update task "UPDATE_TASK".
 */
#ifndef VYRA_CONFIG_SERVICE_H
#define VYRA_CONFIG_SERVICE_H

#include "vyra_config_mgr.h"
#include "vyra_os_msg.h"

#include <cstdint>

/* Answer of a status request while the service runs without a manager (no capability file
 * or a failed start-up). */
#define CONFIG_STATUS_NO_MANAGER 14u

/* The started manager, or null while there is none (not created, or its start failed). */
vyra_config_mgr *ConfigServiceManager();
/* True once the request task has finished its start and takes requests. */
bool ConfigServiceStarted();
/* Test seam: the manager the handlers use (null: none), without starting the service. */
void ConfigServiceSeamSetManager(vyra_config_mgr *mgr);
/* Drops the service's hold on the manager (a service started again in one process). */
void ConfigServiceSeamReset();

/* Message handlers of the three tasks. */
int ConfigRequestDispatch(TagMsgBlock *msg);
int ConfigProcStartHandler(TagMsgBlock *msg);
int VyraOmUpdateMsgProcess(TagMsgBlock *msg);

/* The sender check of every handler: user id 0 or 1000. */
bool ConfigSenderAllowed(const TagMsgBlock *msg);

/* Registers the service's inspection items, and again after the inspection service
 * restarted. */
void ConfigInspectRegister();
void ConfigInspectReinit();

#endif /* VYRA_CONFIG_SERVICE_H */
