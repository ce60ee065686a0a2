/*
 * The configuration service library ("omconfig").
 *
 * The service keeps every configuration item of the system: defaults and descriptions from
 * the configuration XML file, current values in a SQLite working database with a master copy
 * and a digest file. This header holds the codes and names that the service's start-up and
 * its callers share.
 */
#ifndef VYRA_OM_CONFIG_SERVER_H
#define VYRA_OM_CONFIG_SERVER_H

#include "libvyra_om_config_server_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Bus process of the service. */
#define VYRA_OM_CONFIG_PROC_NAME "omconfig"
/* Task that answers the configuration requests. */
#define VYRA_OM_CONFIG_MSG_TASK "MSG_TASK"
/* Heartbeat task. */
#define VYRA_OM_CONFIG_HB_TASK "OMCONFIG_HB"
/* Task that stores queued changes. */
#define VYRA_OM_CONFIG_UPDATE_TASK "UPDATE_TASK"

/* Start-up modes of the configuration manager. */
#define INIT_FROM_DB 0
#define INIT_UPGRADE_DEGRADE 1
#define INIT_FROM_DEFAULT 2

/* Result codes of the manager's database sequences. */
#define VYRA_OM_CONFIG_DB_INIT_DONE 13     /* the database start-up ran (its normal result) */
#define VYRA_OM_CONFIG_DB_OPEN_FAILED 14   /* no database object, or a file cannot be opened */
#define VYRA_OM_CONFIG_SEND_HEAD_FAILED 15 /* a message header could not be cleared */
#define VYRA_OM_CONFIG_DB_TABLE_FAILED 16  /* the table cannot be created */
#define VYRA_OM_CONFIG_DB_WRITE_FAILED 17  /* the full write failed */
#define VYRA_OM_CONFIG_DB_RESTORE_FAILED 18 /* the master cannot be copied back */

/* Results of the whole-configuration operations. */
#define VYRA_OM_CONFIG_NOT_RECOVERABLE 7   /* no user backup file */
#define VYRA_OM_CONFIG_FILE_FAILED 12      /* a file could not be written or removed */

/*
 * The service's task main, resolved by name from the boot list and run on a thread of its own:
 * runs the bus process "omconfig" with its tasks "MSG_TASK" (requests), "OMCONFIG_HB"
 * (heartbeat, restarts of the log and inspection services) and "UPDATE_TASK" (storing
 * changes) until the bus is destroyed. Always 0.
 */
VYRA_OM_CONFIG_SERVER_API int VyraConfigTaskMain(void);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OM_CONFIG_SERVER_H */
