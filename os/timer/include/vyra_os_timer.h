/*
 * The two timer services of the process.
 *
 * 1. The timer manager: one periodic tick (10 ms in the running system) drives a
 *    five-level timer wheel; on expiry a timer's callback and arguments go to a dispatch
 *    ring that one consumer thread, "OS_TIMER_CONSUMER", empties. Callbacks therefore run
 *    one at a time on that thread and may create and delete timers. Intervals count
 *    ticks. Results: 0, or -1 (3 for a racing second start).
 *
 * 2. Relative and absolute timers: the thread "OS_TIMER_TASK" rounds every 10 ms and
 *    drives tick hooks; relative timers (periods in milliseconds) sit in a hashed wheel
 *    of 1024 buckets, absolute timers match a calendar pattern once a second. Every
 *    start, stop and free is posted as a tasklet that the timer thread runs at the start
 *    of its next tick, so no change races a running callback. Callbacks run on the timer
 *    thread without any of the service's locks and may start, stop and free timers.
 *    Results: 0, 22 (invalid argument or handle, or the service is stopping), 12 (out
 *    of memory), -1 (the timer thread is stopping or cannot start). Timer groups return
 *    0 or 0x8003xxxx.
 *
 *    Tasklets run with their list's (non-recursive) lock held. A stop-completion
 *    function runs as such a tasklet: it must not call the start, stop or free
 *    operations of this service, which would post into the locked list and hang the
 *    timer thread.
 *
 * Both services trace through one sink (OsTimerRegDebugTrace); without a sink traces
 * are discarded.
 */
#ifndef VYRA_OS_TIMER_H
#define VYRA_OS_TIMER_H

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <time.h>

#include "libvyra_os_timer_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ===================================================================================
 * Timer manager
 * =================================================================================== */

#define OS_TMR_MAX_PARA 8u     /* arguments a callback can receive */
#define OS_TMR_MAX_NUM 256u    /* live timers of the process */
#define OS_TMR_TYPE_ONCE 0u    /* tmrType: fires once, then deleted by the manager */
#define OS_TMR_TYPE_PERIOD 1u  /* any other tmrType repeats */
#define OS_TMR_ALREADY_INIT 3  /* OsTmrManagerInit lost a race with another start */
#define OS_TMR_VERSION "VYRAUI NEWTIME 24.0.0 2025-3-12"
#define OS_TMR_VERSION_BUF_MIN 32u

struct OsTmrInfo;
/* Runs on "OS_TIMER_CONSUMER" with the timer's argument block; the result is ignored. */
typedef int32_t (*OsTmrCallback)(struct OsTmrInfo *info);

/* What the caller passes to OsTmrCreate (copied), and the shape of the argument block
 * a callback receives: there userWords, interval10Ms and tmrType read 0. An argument is
 * a value or a pointer, so it is pointer-wide. */
typedef struct OsTmrInfo {
    uint32_t userWords[5];   /* the caller's own; never read by the manager */
    uintptr_t para[8];       /* the callback's arguments */
    uint32_t paraNum;        /* used entries of para, 0..8 (more is cut to 8) */
    uint32_t interval10Ms;   /* period in ticks; 0 is refused */
    uint32_t tmrType;        /* 0 one-shot, other values periodic */
    OsTmrCallback callback;  /* run on expiry */
} OsTmrInfo;

/* Receives one finished trace line. */
typedef void (*OsTimerTraceFunc)(const char *text);

/* The first successful call fixes the tick (sec * 1000 + usec / 1000 ms) and starts the
 * consumer thread; later calls return 0 and change nothing (after OsTmrManagerDeinit a
 * later call, also one made from a callback, leaves a running consumer, the tick
 * unchanged). A first call whose tick is below 1 ms or above a day (86400000 ms), or with a
 * negative argument, is refused with -1 and starts nothing. The priority has no effect. */
VYRA_OS_TIMER_API int32_t OsTmrManagerInit(int32_t sec, int32_t usec, int32_t priority);
/* 0 and an opaque handle, or -1. A one-shot timer's handle becomes invalid when it
 * fires; a stale handle is recognised and never deletes another timer. */
VYRA_OS_TIMER_API int32_t OsTmrCreate(OsTmrInfo *info, void **handle);
/* 0 (also for a handle that is not, or no longer, registered); -1 for null. */
VYRA_OS_TIMER_API int32_t OsTmrDelete(void *handle);
/* Stops the consumer thread: waits for a callback that is running (unless called from
 * one), drops the pending dispatches and every later one (counted); timers and tick
 * stay. */
VYRA_OS_TIMER_API void OsTmrManagerDeinit(void);
/* 0 and the version text (the buffer needs 32 bytes), or -1. */
VYRA_OS_TIMER_API int32_t OsNewTimeGetVersion(char *buf, uint32_t size);
/* Appends the statistics report to the text in buf: 0 when all of it fitted, 1 when
 * not, or for a null buffer or zero size. */
VYRA_OS_TIMER_API int32_t OsNewTimeGetInfo(char *buf, uint32_t size);
/* Registers the trace sink of both timer services (null: discard); returns it. */
VYRA_OS_TIMER_API OsTimerTraceFunc OsTimerRegDebugTrace(OsTimerTraceFunc sink);

/* The implementation layer the Os* calls forward to. */
VYRA_OS_TIMER_API int32_t KSOP_TmrManagerInit(int32_t sec, int32_t usec, int32_t priority);
VYRA_OS_TIMER_API int32_t KSOP_TmrCreate(OsTmrInfo *info, void **handle);
VYRA_OS_TIMER_API int32_t KSOP_TmrDelete(void *handle);
VYRA_OS_TIMER_API void KSOP_TmrManagerDeinit(void);
VYRA_OS_TIMER_API int32_t IKARST_NEWTIME_GetVersion(char *buf, uint32_t size);
VYRA_OS_TIMER_API int32_t IKARST_NEWTIME_GetInfo(char *buf, uint32_t size);
VYRA_OS_TIMER_API OsTimerTraceFunc KSOP_TimerRegDebugTrace(OsTimerTraceFunc sink);
/* Switch the tick off and on; paused ticks are lost, not made up. */
VYRA_OS_TIMER_API void IKARST_NEWTIME_Pause(void);
VYRA_OS_TIMER_API void IKARST_NEWTIME_Resume(void);
/* How long a tick waits for room in a full dispatch ring, in microseconds (-1: without
 * limit, the initial value); returns the value set. */
VYRA_OS_TIMER_API int32_t KSOP_NewTimeSetWaitTime(int32_t timeoutUs);
/* Clears the statistics of every registered timer; 0. */
VYRA_OS_TIMER_API int32_t IKARST_NEWTIME_ClearInfo(void);
/* Closes a statistics window of the given length (microseconds). */
VYRA_OS_TIMER_API void CalcCpuUseRate(uint32_t windowUs);
/* Stops the tick until the next OsTmrCreate. */
VYRA_OS_TIMER_API void StopNewTimerAdapt(void);

/* ===================================================================================
 * Relative and absolute timers
 * =================================================================================== */

#define OS_TIMER_EINVAL 22
#define OS_TIMER_ENOMEM 12
#define OS_TIMER_MAX_NUM 2000u          /* default size of each handle table */
#define OS_RELTIMER_MODE_PERIOD 0u      /* re-armed after every expiry until freed */
#define OS_RELTIMER_MODE_ONCE 1u        /* fires once, stays created */
#define OS_RELTIMER_MODE_ONCE_FREE 2u   /* fires once, then frees itself */
#define OS_RELTIMER_SIMPLE_LINE 0xDEADDEADu /* creator line of OsStartRelTimerSimple */

/* Runs on "OS_TIMER_TASK" with the user data given at start. */
typedef void (*OsTimerFunc)(void *userData);
/* A stop-completion function; runs on the timer thread with its argument. */
typedef void (*OsTimerDoneFunc)(void *arg);
/* A handle is the address of a slot of the service's handle table. */
typedef void *OsRelTimerHandle;
typedef void *OsAbsTimerHandle;

VYRA_OS_TIMER_API int32_t OsStartTimerTask(pthread_t *threadId, const pthread_attr_t *attr);
VYRA_OS_TIMER_API int32_t OsStopTimerTask(void);
/* mode 0..2; line and file name the creator (for the slow-callback warning). */
VYRA_OS_TIMER_API OsRelTimerHandle OsCreateRelTimerM(OsTimerFunc callback, uint32_t mode, uint32_t line,
                                   const char *file);
VYRA_OS_TIMER_API int32_t OsStartRelTimer(OsRelTimerHandle handle, uint32_t intervalMs, void *userData);
/* Creates a self-freeing one-shot timer and starts it. */
VYRA_OS_TIMER_API int32_t OsStartRelTimerSimple(uint32_t intervalMs, OsTimerFunc callback, void *userData);
VYRA_OS_TIMER_API int32_t OsStopRelTimerSafe(OsRelTimerHandle handle, OsTimerDoneFunc done, void *doneArg);
/* As OsStopRelTimerSafe; the timer's current user data is stored at once. */
VYRA_OS_TIMER_API int32_t OsStopRelTimerSafeEx(OsRelTimerHandle handle, OsTimerDoneFunc done, void *doneArg,
                             void **userData);
/* The handle is invalid at once; the timer is released on the timer thread. */
VYRA_OS_TIMER_API int32_t OsFreeRelTimer(OsRelTimerHandle handle);
/* Frees memory of the monitored allocator on the timer thread, after any callback now
 * pending; 22 for null or while stopping. */
VYRA_OS_TIMER_API int32_t OsFreeRelTimerArgSafe(void *ptr);
VYRA_OS_TIMER_API OsAbsTimerHandle OsCreateAbsTimerM(OsTimerFunc callback, uint32_t mode);
/* pattern: second, minute, hour, day 1..31, month 1..12, full year from 1970; -1 in a
 * field matches every value. Refused with 22 unless OsIsSysTimeValid. */
VYRA_OS_TIMER_API int32_t OsStartAbsTimer(OsAbsTimerHandle handle, const struct tm *pattern, void *userData);
VYRA_OS_TIMER_API int32_t OsStopAbsTimerSafe(OsAbsTimerHandle handle, OsTimerDoneFunc done, void *doneArg);
VYRA_OS_TIMER_API int32_t OsStopAbsTimerSafeEx(OsAbsTimerHandle handle, OsTimerDoneFunc done, void *doneArg,
                             void **userData);
VYRA_OS_TIMER_API int32_t OsFreeAbsTimer(OsAbsTimerHandle handle);
/* Change the table sizes before the timer thread starts; return their argument. */
VYRA_OS_TIMER_API uint32_t OsTmrSetMaxReltmNum(uint32_t count);
VYRA_OS_TIMER_API uint32_t OsTmrSetMaxAbstmNum(uint32_t count);
/* 1 when the pattern passes the validation of OsStartAbsTimer, else 0. */
VYRA_OS_TIMER_API int32_t OsIsSysTimeValid(const struct tm *pattern);
/* Return 0 and do nothing. */
VYRA_OS_TIMER_API int32_t OsGetTmInfo(void);
VYRA_OS_TIMER_API int32_t OsPrintTmInfo(void);

/* ---- Timer groups: relative timers sharing one callback ------------------------- */

#define OS_TMRGRP_NULL_DEST 0x80030001u
#define OS_TMRGRP_TOO_MANY 0x80030003u
#define OS_TMRGRP_NO_MEMORY 0x80030004u
#define OS_TMRGRP_NULL_CALLBACK 0x80030005u
#define OS_TMRGRP_START_BAD_GROUP 0x80030006u
#define OS_TMRGRP_START_BAD_INDEX 0x80030008u
#define OS_TMRGRP_START_BAD_MODE 0x80030009u
#define OS_TMRGRP_START_FAILED 0x8003000Au
#define OS_TMRGRP_STOP_NULL_GROUP 0x8003000Bu
#define OS_TMRGRP_STOP_BAD_GROUP 0x8003000Cu
#define OS_TMRGRP_STOP_BAD_INDEX 0x8003000Du
#define OS_TMRGRP_STOP_FAILED 0x8003000Eu
#define OS_TMRGRP_STOP_NOT_RUNNING 0x8003000Fu
#define OS_TMRGRP_FREE_NULL_GROUP 0x80030010u
#define OS_TMRGRP_FREE_BAD_GROUP 0x80030011u
#define OS_TMRGRP_FREE_FAILED 0x80030012u

/* Called on the timer thread with the item's index and user value. */
typedef void (*OsRelTimerGrpFunc)(uint32_t index, uintptr_t userValue);

typedef struct RelTimerGrpItem {
    uintptr_t userValue;          /* -1 once the group is freed */
    uint32_t index;
    uint32_t mode;                /* 0 or 1, recorded; the timer repeats either way */
    uint32_t interval;            /* milliseconds */
    OsRelTimerGrpFunc callback;
    OsRelTimerHandle timer;
    uint32_t running;
} RelTimerGrpItem;

typedef struct RelTimerGrp {
    uint32_t itemCount;
    uint32_t valid;               /* 1 while the group is valid */
    OsRelTimerGrpFunc callback;
    RelTimerGrpItem *items;
} RelTimerGrp;

VYRA_OS_TIMER_API uint32_t OsInitReltimerGrp(RelTimerGrp **group, uint32_t itemCount, OsRelTimerGrpFunc callback);
VYRA_OS_TIMER_API uint32_t OsStartRelTimerofGrp(RelTimerGrp *group, uint32_t index, uint32_t intervalMs,
                              uintptr_t userValue, uint32_t mode);
VYRA_OS_TIMER_API uint32_t OsStopRelTimerofGrp(RelTimerGrp *group, uint32_t index);
VYRA_OS_TIMER_API uint32_t OsFreeRelTimerGrp(RelTimerGrp *group);

/* ---- Implementation layer of the calls above ------------------------------------- */

VYRA_OS_TIMER_API int32_t KSOP_StartTimerTask(pthread_t *threadId, const pthread_attr_t *attr);
VYRA_OS_TIMER_API int32_t KSOP_StopTimerTask(void);
VYRA_OS_TIMER_API OsRelTimerHandle KSOP_CreateRelTimerM(OsTimerFunc callback, uint32_t mode, uint32_t line,
                                      const char *file);
VYRA_OS_TIMER_API int32_t KSOP_StartRelTimer(OsRelTimerHandle handle, uint32_t intervalMs, void *userData);
VYRA_OS_TIMER_API int32_t KSOP_StartRelTimer_Simple(uint32_t intervalMs, OsTimerFunc callback, void *userData);
VYRA_OS_TIMER_API int32_t KSOP_StopRelTimer_Safe(OsRelTimerHandle handle, OsTimerDoneFunc done, void *doneArg);
VYRA_OS_TIMER_API int32_t KSOP_StopRelTimer_SafeEx(OsRelTimerHandle handle, OsTimerDoneFunc done, void *doneArg,
                                 void **userData);
VYRA_OS_TIMER_API int32_t KSOP_FreeRelTimer(OsRelTimerHandle handle);
VYRA_OS_TIMER_API int32_t KSOP_FreeRelTimerArg_safe(void *ptr);
VYRA_OS_TIMER_API OsAbsTimerHandle KSOP_CreateAbsTimerM(OsTimerFunc callback, uint32_t mode);
VYRA_OS_TIMER_API int32_t KSOP_StartAbsTimer(OsAbsTimerHandle handle, const struct tm *pattern, void *userData);
VYRA_OS_TIMER_API int32_t KSOP_StopAbsTimer_Safe(OsAbsTimerHandle handle, OsTimerDoneFunc done, void *doneArg);
VYRA_OS_TIMER_API int32_t KSOP_StopAbsTimer_SafeEx(OsAbsTimerHandle handle, OsTimerDoneFunc done, void *doneArg,
                                 void **userData);
VYRA_OS_TIMER_API int32_t KSOP_FreeAbsTimer(OsAbsTimerHandle handle);
VYRA_OS_TIMER_API uint32_t KSOP_TMRSetMaxReltmNum(uint32_t count);
VYRA_OS_TIMER_API uint32_t KSOP_TMRSetMaxAbstmNum(uint32_t count);
VYRA_OS_TIMER_API int32_t VOS_IsSysTimeValid(const struct tm *pattern);
VYRA_OS_TIMER_API uint32_t KSOP_InitReltimerGrp(RelTimerGrp **group, uint32_t itemCount, OsRelTimerGrpFunc callback);
VYRA_OS_TIMER_API uint32_t KSOP_StartRelTimerofGrp(RelTimerGrp *group, uint32_t index, uint32_t intervalMs,
                                 uintptr_t userValue, uint32_t mode);
VYRA_OS_TIMER_API uint32_t KSOP_StopRelTimerofGrp(RelTimerGrp *group, uint32_t index);
VYRA_OS_TIMER_API uint32_t KSOP_FreeRelTimerGrp(RelTimerGrp *group);

/* ---- Building blocks ----------------------------------------------------------- */

/* A tick hook is called with the ticks counted since its last call once that count
 * reaches its period. New hooks run first. */
typedef void (*PetimerHookFunc)(uint32_t ticks);
typedef struct TickHook {
    struct TickHook *next;
    PetimerHookFunc func;
    uint32_t period;   /* ticks */
    uint32_t counter;
} TickHook;
/* 0; 22 for a null function or period 0; 12 without memory. */
VYRA_OS_TIMER_API int32_t PetimerRegisterTickhook(PetimerHookFunc func, uint32_t period);
/* 0; 22 when the function is not registered. */
VYRA_OS_TIMER_API int32_t PetimerDeregisterTickhook(PetimerHookFunc func);

/* Tasklets: deferred calls kept in a circular doubly linked list with its own lock. */
typedef void (*TskletFunc)(void *arg);
typedef struct TskletNode {
    struct TskletNode *next;
    struct TskletNode *prev;
    TskletFunc func;
    void *arg;
} TskletNode;
typedef struct TskletList {
    TskletNode head;           /* sentinel */
    pthread_mutex_t lock;      /* not recursive; held while the tasklets run */
} TskletList;
/* All return 0, 22 for a null list or function, 12 without memory. */
VYRA_OS_TIMER_API int32_t TskletInit(TskletList *list);
/* Frees pending tasklets without running them. */
VYRA_OS_TIMER_API int32_t TskletDelinit(TskletList *list);
VYRA_OS_TIMER_API int32_t TskletInvokelater(TskletList *list, TskletFunc func, void *arg);
VYRA_OS_TIMER_API int32_t TskletInvokefirst(TskletList *list, TskletFunc func, void *arg);
/* Runs and frees every pending tasklet in order. */
VYRA_OS_TIMER_API int32_t TskletInvokeall(TskletList *list);

/* Days of month 0..11 of a full year (-1: any year, February then has 29); a month
 * above 11 gives 31. */
VYRA_OS_TIMER_API int32_t Max_date(int32_t year, int32_t month);

#ifdef __cplusplus
}
static_assert(offsetof(OsTmrInfo, para) == 24 && offsetof(OsTmrInfo, paraNum) == 88 &&
                  offsetof(OsTmrInfo, interval10Ms) == 92 && offsetof(OsTmrInfo, tmrType) == 96 &&
                  offsetof(OsTmrInfo, callback) == 104 && sizeof(OsTmrInfo) == 112,
              "OsTmrInfo layout");
#endif

#endif /* VYRA_OS_TIMER_H */
