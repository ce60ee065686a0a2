/*
 * The log service "omlog".
 *
 * Every process's log client registers its module name here (one-byte module id), sends its
 * records (one PLogInfo each, or batches of cached module-log records) and asks for named
 * custom logs. The service keeps one ring cache per log type (0..7), writes the records as
 * text lines into rotated, counted and aged files (one folder per type under the log root),
 * and writes custom-log records into their own size-rotated files under "<root>/logout".
 *
 * The boot starts the service through VyraLogTaskMain, which builds the store from the
 * configuration file "<cfg dir>/om/log_config.xml", resumes the files and sequence numbers
 * left by earlier runs, starts the save and delete timers and runs the two bus tasks
 * "omLogInitTask" (registrations, custom-log creation) and "omLogTask" (everything else).
 *
 * The record and request ids shared with the log client are defined by the log client's
 * header (PLogInfo, PLogCacheBatch, CreateLogConfig, PLOG_MSG_*); this header adds the ids
 * only the service serves, the service's result codes and sizes, and the entry. Everything
 * else of the service stays inside it.
 *
 * Paths use '/' as separator; log files end their lines with a single LF.
 */
#ifndef VYRA_OM_LOG_SERVER_H
#define VYRA_OM_LOG_SERVER_H

#include <stddef.h>
#include <stdint.h>

#include "libvyra_om_log_server_export.h"
#include "vyra_om_log_client.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Bus names and the service's own request ids ------------------------------------------- */

#define PLOG_MSG_UNSUPPORTED 0x11106u   /* omLogTask: ignored */
#define PLOG_MSG_DUMP 0x11108u          /* omLogTask, sync: the dump text */
#define PLOG_MSG_TEST_LEVEL 0x1110Eu    /* omLogTask, async: byte 0 is the print level */
#define PLOG_MSG_SAVE_TIMER 0x1110Fu    /* omLogTask, async: from the save timer */
#define PLOG_MSG_DEL_TIMER 0x11110u     /* omLogTask, async: from the delete timer */
#define PLOG_MSG_RESERVED 0x11111u      /* omLogTask: ignored */
#define PLOG_MSG_MODULE_LIST 0x11112u   /* omLogTask, sync: 2052-byte module list */
#define PLOG_MSG_SET_USER 0x11116u      /* omLogTask, sync: user name with its NUL */

#define PLOG_TASK_QUEUE_DEPTH 8192u
#define PLOG_SAVE_TIMER_TICKS 200u      /* 2 s at the 10 ms tick */
#define PLOG_DEL_TIMER_TICKS 2592000u   /* 7.2 h at the 10 ms tick */

/* ---- Result codes of the service's operations ---------------------------------------------- */

#define PLOG_OK 0u
#define PLOG_ERR_FAIL 1u
#define PLOG_ERR_PARA 2u
#define PLOG_ERR_TOO_LONG 3u
#define PLOG_ERR_DIV 4u
#define PLOG_ERR_NOT_CONFIGURED 6u      /* custom-log name not in the configuration */
#define PLOG_ERR_OPEN 11u
#define PLOG_ERR_READ 13u
#define PLOG_ERR_WRITE 14u
#define PLOG_ERR_SEEK 15u
#define PLOG_ERR_FORMAT 19u
#define PLOG_ERR_OPENDIR 20u
#define PLOG_ERR_NO_OLD_FILE 21u
#define PLOG_ERR_CREATE 22u
#define PLOG_ERR_NAME_FIT 23u
#define PLOG_ERR_LIST_NOT_INIT 24u
#define PLOG_ERR_STAT 25u
#define PLOG_ERR_MAX_SIZE 25u          /* configured line size out of range */
#define PLOG_ERR_CLOSEDIR 26u
#define PLOG_ERR_REMOVE 27u
#define PLOG_ERR_BUILD_NAME 28u
#define PLOG_ERR_BUF_FULL 39u
#define PLOG_ERR_NO_STORE 43u
#define PLOG_ERR_NOT_INIT 44u
#define PLOG_ERR_TYPE 45u
#define PLOG_ERR_PRINT 46u
#define PLOG_ERR_NOMEM 47u
#define PLOG_ERR_NO_MSG 49u
#define PLOG_ERR_SHORT 50u
#define PLOG_ERR_BODY 51u
#define PLOG_ERR_NULL_ARG 53u
#define PLOG_ERR_XML_ROOT 56u
#define PLOG_ERR_XML_NODE 57u

/* ---- Sizes ---------------------------------------------------------------------------------- */

#define PLOG_TYPE_NUM 8u
#define PLOG_TYPE_INDEX_BAD 8u
#define PLOG_MODULE_CFG_NUM 64u
#define PLOG_PATH_LEN 384u
#define PLOG_ROOT_BUF_LEN 1024u
#define PLOG_MODULE_NAME_LEN 32u
#define PLOG_MODULE_LIST_LEN 2052u      /* u32 count + 64 slots of 32 bytes */
#define PLOG_MODULE_ID_NONE 255u
#define PLOG_START_MAX_LOG_LEN 512u
#define PLOG_START_PRIV_BUF_NUM 128u
#define PLOG_CLOSED_NAME_PART 38u       /* name part length of a file closed with its count */
#define PLOG_FILE_NO_MAX 9999u
#define PLOG_EXPIRE_SECONDS 2592001     /* a file this old or older is deleted */
#define PLOG_VERSION "4.1.0.1"
#define PLOG_FILE_VERSION "v102"
#define PLOG_DUMP_BUF_LEN 4096u
#define PLOG_VERSION_BUF_LEN 64u
#define PLOG_USER_LEN 32u

/* ---- Service entry ----------------------------------------------------------------------------- */

/* Builds the service, runs its tasks until the bus ends; always 0. Reports to "sysctrl". The
 * boot finds it by name in the service's boot-list line. */
VYRA_OM_LOG_SERVER_API uint32_t VyraLogTaskMain(void);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OM_LOG_SERVER_H */
