/*
 * The service runner.
 *
 * Every service library has a task main that the boot starts on a thread of its own. Most
 * task mains end in OsTaskRun with their bus process name and a table of OsTaskInfo
 * entries: OsTaskRun joins the message bus, registers the service's process task, starts one
 * thread per table entry (registering the entry as a bus task when it has a handler), tells
 * the boot controller task "sysctrl" that the service is up and then blocks for the life of
 * the bus. OsCreateTask is the table starter on its own.
 *
 * This library also builds the headers and records of the service notices sent to
 * "sysctrl" and offers one registered debug output.
 *
 * Results: 0 for success, otherwise one of the OS_SYSCTRL_ERR_* codes below (the boot shares
 * them), or the code of the bus or thread call that failed, passed on unchanged. Failures
 * are written to the local log under the module "OS_SYSCTRL".
 */
#ifndef VYRA_OS_SYSCTRL_H
#define VYRA_OS_SYSCTRL_H

#include <stddef.h>
#include <stdint.h>

#include "libvyra_os_sysctrl_interface_export.h"

#include "vyra_os_msg.h"
#include "vyra_os_thread.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Names and sizes ---------------------------------------------------------------------- */

/* Process and task of the boot controller that receives the service notices. */
#define OS_SYSCTRL_NAME "sysctrl"
/* Task and process names are 1 to OS_SYSCTRL_NAME_MAX characters. */
#define OS_SYSCTRL_NAME_MAX 15u
#define OS_TASK_NAME_LEN 20u
/* Ring depth of the process task every OsTaskRun registers under the process name. */
#define OS_PROC_TASK_DEPTH 256u
/* Time-out of OsGetServiceStat, in ms. */
#define OS_SERVICE_STAT_TIMEOUT 10000u
/* Text OsGetVersion copies, and the buffer it needs. */
#define OS_SYSCTRL_VERSION "3.0.0.0"
#define OS_SYSCTRL_VERSION_SIZE 8u

/* ---- Result codes of the service runner and the boot --------------------------------------- */

#define OS_SYSCTRL_OK 0u
/* Null or empty name, a name longer than 15 characters, a table entry named like the
 * process, null message data at "sysctrl". */
#define OS_SYSCTRL_ERR_PARAM 0x80010001u
/* No task table, or no response data. */
#define OS_SYSCTRL_ERR_NO_TABLE 0x80010003u
/* Out of memory (boot list buffer). */
#define OS_SYSCTRL_ERR_NOMEM 0x80010004u
/* The timer manager or the timer task could not be started (boot controller). */
#define OS_SYSCTRL_ERR_TIMER 0x80010008u
/* The boot list could not be opened. */
#define OS_SYSCTRL_ERR_BOOTFILE_OPEN 0x8001000Eu
/* The boot list could not be read, or parsing failed. */
#define OS_SYSCTRL_ERR_BOOTFILE_READ 0x8001000Fu
/* The boot controller's bus, task or thread could not be set up. */
#define OS_SYSCTRL_ERR_CTRL_INIT 0x80010019u

#ifdef __cplusplus
#define OS_SYSCTRL_STATIC_ASSERT static_assert
#else
#define OS_SYSCTRL_STATIC_ASSERT _Static_assert
#endif

/* ---- Task table ------------------------------------------------------------------------------ */

typedef struct OsTaskInfo OsTaskInfo;

/* Thread body of a table entry; it receives a pointer to its own entry. */
typedef int (*OsTaskEntry)(OsTaskInfo *self);

/* One task-table entry. The thread keeps a pointer to its entry for as long as it runs, so a
 * table handed to OsTaskRun or OsCreateTask must outlive its threads (tables are static). */
struct OsTaskInfo {
    char name[OS_TASK_NAME_LEN]; /* 1 to 15 characters, NUL-terminated, rest zero */
    int32_t priority;            /* 0: default scheduling; else policy 1 with this priority */
    uint32_t stackSize;          /* bytes; 0: the platform default */
    uint32_t queueDepth;         /* ring depth of the bus task (0: 1024); only with a handler */
    OsMsgHandler handler;        /* set: the entry is also registered as a bus task */
    OsTaskEntry entry;           /* must be set */
};

OS_SYSCTRL_STATIC_ASSERT(offsetof(OsTaskInfo, name) == 0, "name offset");
OS_SYSCTRL_STATIC_ASSERT(offsetof(OsTaskInfo, priority) == 20, "priority offset");
OS_SYSCTRL_STATIC_ASSERT(offsetof(OsTaskInfo, stackSize) == 24, "stackSize offset");
OS_SYSCTRL_STATIC_ASSERT(offsetof(OsTaskInfo, queueDepth) == 28, "queueDepth offset");
OS_SYSCTRL_STATIC_ASSERT(offsetof(OsTaskInfo, handler) == 32, "handler offset");
OS_SYSCTRL_STATIC_ASSERT(offsetof(OsTaskInfo, entry) == 40, "entry offset");
OS_SYSCTRL_STATIC_ASSERT(sizeof(OsTaskInfo) == 48, "OsTaskInfo size");

/*
 * Runs a service: joins the bus under procName (1 to 15 characters), registers the process
 * task procName (depth 256) and runs its loop on the thread "OS_PROCMAIN_MSGHANDLE", starts
 * the table (OsCreateTask; a service without a table still runs), sends the created notice
 * to "sysctrl" and blocks in OsMsgMain. Returns when the bus is destroyed (after
 * OsMsgUninit) or when set-up fails. A failed set-up undoes only what this call did: its
 * process task is deleted, and the bus is shut down only when this call started it.
 * Each call keeps its own process name; services may run it concurrently on their threads.
 */
VYRA_OS_SYSCTRL_INTERFACE_API uint32_t OsTaskRun(const char *procName, OsTaskInfo *table, int32_t count);

/*
 * Starts the threads (and bus tasks) of a table in table order; each thread is named as its
 * entry and runs entry(&table[i]). The bus tasks of all entries with a handler are registered
 * before the first thread starts, so a thread may send to any later entry of its table at
 * once. Null table or count 0: OS_SYSCTRL_ERR_NO_TABLE; negative count: 0. An entry named
 * like the calling service's process (inside OsTaskRun), an entry without an entry function
 * or a name without its NUL within 20 bytes: OS_SYSCTRL_ERR_PARAM and nothing is started. A
 * registration the bus refuses or a thread that cannot start gives that entry's error: the
 * entries before it keep running, and no entry after it is left on the bus.
 */
VYRA_OS_SYSCTRL_INTERFACE_API uint32_t OsCreateTask(OsTaskInfo *table, int32_t count);

/*
 * Initialises *attr for the thread of a table entry: its stack size when not 0, policy 1 with
 * its priority when the priority is not 0, else policy 0. 0, or the failing thread call's
 * result, logged, with *attr destroyed again. The caller destroys *attr after creating the
 * thread. The boot prepares its service threads with it too.
 */
VYRA_OS_SYSCTRL_INTERFACE_API uint32_t OsSetThreadAttr(TagOsThreadAttr *attr, const OsTaskInfo *info);

/* ---- Service notices ----------------------------------------------------------------------- */

/* The data of every service notice. */
typedef struct OsServiceInfo {
    uint32_t pid;                         /* sender's process id; the value of a monitor event */
    char instName[OS_MSG_NAME_LEN];       /* the service's name */
    char serviceName[OS_MSG_NAME_LEN];    /* the same name again */
    uint32_t flag;                        /* created: 1 success, 0 failure; start: time-out ms */
} OsServiceInfo;

OS_SYSCTRL_STATIC_ASSERT(offsetof(OsServiceInfo, pid) == 0, "pid offset");
OS_SYSCTRL_STATIC_ASSERT(offsetof(OsServiceInfo, instName) == 4, "instName offset");
OS_SYSCTRL_STATIC_ASSERT(offsetof(OsServiceInfo, serviceName) == 20, "serviceName offset");
OS_SYSCTRL_STATIC_ASSERT(offsetof(OsServiceInfo, flag) == 36, "flag offset");
OS_SYSCTRL_STATIC_ASSERT(sizeof(OsServiceInfo) == 40, "OsServiceInfo size");

/*
 * Zeroes the header and sets msgId, uid and pid (the caller's); fromName, when given, goes to
 * both sender names, toName, when given, to both receiver names. Null msg:
 * OS_SYSCTRL_ERR_PARAM; a name that does not fit: the bounded copy's code.
 */
VYRA_OS_SYSCTRL_INTERFACE_API uint32_t OsSetMsgBlock(TagMsgBlock *msg, const char *fromName, const char *toName, uint32_t msgId);

/* OS_MSG_SERVICE_CREATED from instName (1 to 15 characters) with flag isSuccess; the
 * send's result. */
VYRA_OS_SYSCTRL_INTERFACE_API uint32_t OsCreateServiceNotify(const char *instName, uint32_t isSuccess);
/* OS_MSG_SERVICE_EXITED from instName. */
VYRA_OS_SYSCTRL_INTERFACE_API uint32_t OsExitServiceNotify(const char *instName);
/* OS_MSG_SERVICE_STOP from fromName naming serviceName. */
VYRA_OS_SYSCTRL_INTERFACE_API uint32_t OsStopService(const char *fromName, const char *serviceName);
/*
 * Synchronous OS_MSG_SERVICE_START naming serviceName, waiting timeoutMs (0: 30000). A failed
 * send is followed by OsStopService and its code returned; a response without a whole
 * OsServiceInfo gives OS_SYSCTRL_ERR_NO_TABLE; otherwise the response's flag is the result
 * and, when 0, its pid goes to *pidOut (when pidOut is set).
 */
VYRA_OS_SYSCTRL_INTERFACE_API uint32_t OsStartService(const char *fromName, const char *serviceName, uint32_t *pidOut,
                        uint32_t timeoutMs);
/* Synchronous OS_MSG_SERVICE_STAT, 10000 ms; the response's first u32 goes to *statOut; a
 * response shorter than that gives OS_SYSCTRL_ERR_NO_TABLE. */
VYRA_OS_SYSCTRL_INTERFACE_API uint32_t OsGetServiceStat(const char *fromName, const char *serviceName, uint32_t *statOut);
/* OS_MSG_MONITOR_EVENT from name; the record's pid and the header's pid carry value. */
VYRA_OS_SYSCTRL_INTERFACE_API uint32_t OsSysMonitorEventNotify(const char *name, uint32_t value);

/* Copies "3.0.0.0"; size must be at least 8. */
VYRA_OS_SYSCTRL_INTERFACE_API uint32_t OsGetVersion(char *buf, uint32_t size);

/* ---- Debug output ------------------------------------------------------------------------- */

/* Levels of OsDebugLog and the names it prints for them. */
#define OS_DEBUG_LEVEL_DEBUG 0u /* "DEBUG" */
#define OS_DEBUG_LEVEL_INFO 1u  /* "INFO" */
#define OS_DEBUG_LEVEL_WARN 2u  /* "WARN" */
#define OS_DEBUG_LEVEL_ERROR 3u /* "ERROR" */
#define OS_DEBUG_LEVEL_FATAL 4u /* "FATAL" */
/* Name printed for any other level. */
#define OS_DEBUG_LEVEL_UNKNOWN_NAME "UNKNOWN"
/* Longest debug text handed on, with its NUL. */
#define OS_DEBUG_BUF_LEN 1024u

typedef void (*OsDebugFunc)(uint32_t level, const char *text);

/* Null: OS_SYSCTRL_ERR_PARAM. The first registered function stays; later calls return 0 and
 * change nothing. */
VYRA_OS_SYSCTRL_INTERFACE_API uint32_t OsRegDebugFunc(OsDebugFunc fn);

/*
 * Hands "<FILE: <base name> LINE:<line, width 4>> <<level name>> " followed by the formatted
 * message (at most 1023 characters in all) to the registered function as fn(level, text);
 * nothing without one. The base name is the part after the last '\' or '/'. A prefix that
 * does not fit hands "OsDebugLog sprintf_s func return fail!" instead; a message that does
 * not fit hands "OsDebugLog vsprintf_s func return fail!" and then the prefix alone.
 */
VYRA_OS_SYSCTRL_INTERFACE_API void OsDebugLog(const char *file, uint32_t line, uint32_t level, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OS_SYSCTRL_H */
