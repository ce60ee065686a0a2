/*
 * The engine's registry of protocol instances: every RTP, RTCP and transport instance is named
 * by a 32-bit id of one of 255 slots. The id carries the instance's type, direction and a
 * random part, so an id kept after its instance ended is recognised as stale. The registry
 * creates and releases instances by reference count, lends each slot the lock of its owner,
 * prints instances, keeps the texts of the last 96 ended instances and owns the engine's
 * debug-print switches.
 *
 * The RTP, RTCP and transport objects register their constructor, destructor and print
 * function per type. Every operation on an id takes the slot's lock and then checks that the
 * slot still holds that id.
 *
 * Used inside the engine only: nothing here is exported.
 */
#ifndef VYRA_RTP_COM_H
#define VYRA_RTP_COM_H

#include <stdint.h>

#include "vyra_os_lock.h"

#ifdef __cplusplus
extern "C" {
#endif

#define RTP_COM_SLOTS 255u
#define RTP_COM_HISTORY 96u
#define RTP_COM_HISTORY_LEN 2048u

/* Instance id: random << 16 | direction << 12 | type << 8 | slot. */
#define RTP_COM_TYPE_COMMON 0u
#define RTP_COM_TYPE_RTP 1u
#define RTP_COM_TYPE_RTCP 2u
#define RTP_COM_TYPE_TRANSPORT 3u
#define RTP_COM_DIR_UNKNOWN 0u
#define RTP_COM_DIR_SEND 1u
#define RTP_COM_DIR_RECV 2u
#define RTP_COM_DIR_SENDRECV 3u

static inline uint32_t RtpComSlotOf(uint32_t id)
{
    return id & 0xFFu;
}
static inline uint32_t RtpComTypeOf(uint32_t id)
{
    return (id >> 8) & 0xFu;
}
static inline uint32_t RtpComDirOf(uint32_t id)
{
    return (id >> 12) & 0xFu;
}
/* Not 0 and not a slot 255 id; says nothing of whether the instance lives. */
static inline int RtpComIdIsValid(uint32_t id)
{
    return id != 0 && RtpComSlotOf(id) != 0xFFu;
}

/* One slot. The fields the RTP channel's code names differently: recordSize, queueId and
 * extCheck are its own (record size, bound queue, extension-check flag). */
typedef struct RtpComInstance {
    uint32_t id;         /* 0: free */
    void *object;        /* the type's own record, set by its constructor */
    uint32_t check;      /* a per-type value set by the constructor */
    uint32_t recordSize; /* size of the object */
    void *owner;         /* the stream channel that created it */
    uint32_t refCount;   /* 1 at creation */
    uint32_t strmNo;
    uint32_t queueId;    /* bound queue of an RTP instance */
    uint8_t extCheck;
    uint8_t ownerFlag;   /* given at creation */
    OsMutex *lock;       /* the owner's lock (RtpComSetSync rebinds it) */
} RtpComInstance;

/* Per type (1 rtp, 2 rtcp, 3 transport). */
typedef uint32_t (*RtpComConstructor)(RtpComInstance *slot, uint32_t direction); /* 0 on success */
typedef void (*RtpComDestructor)(RtpComInstance *slot);
typedef uint32_t (*RtpComPrinter)(RtpComInstance *slot, char *text, uint32_t room); /* characters written */
/* 0, or 1 for type 0 or above 3. Null functions are allowed (nothing is called). */
uint32_t RtpComRegisterType(uint32_t type, RtpComConstructor ctor, RtpComDestructor dtor, RtpComPrinter print);

/* Starts the transport layer, then once per process clears the table; 0, or 1 when the
 * transport layer fails. */
uint32_t RtpInit(void);
/* Ends the once-per-process state (the next RtpInit clears the table again). */
void RtpComShutdown(void);

/* Creates an instance of type and direction (0..3) for owner, guarded by lock; 0 with *id set,
 * or 1 for bad arguments, a full table or a failing constructor. */
uint32_t RtpCreateInstance(void *owner, OsMutex *lock, uint32_t type, uint32_t direction, uint32_t *id,
                           uint32_t strmNo, uint8_t ownerFlag);
/* Releases one reference of *id and sets *id to 0; a stale id is logged "Invaild context". */
void RtpDestoryInstance(uint32_t *id);
/* One reference more; the id, or 0 when it is stale. */
uint32_t RtpComRefInstance(uint32_t id);
/* Guards the slot with lock from now on; 0, or 1 for a stale id. */
uint32_t RtpComSetSync(uint32_t id, OsMutex *lock);
/* For a type's destructor only (it runs with the registry held): guards the live instance id
 * with lock again; nothing for a stale id. The caller holds the instance's current lock. */
void RtpComRebindFromDestructor(uint32_t id, OsMutex *lock);
/* For a type's destructor only: the slot of a live id, or null; no lock is taken. */
RtpComInstance *RtpComSlotFromDestructor(uint32_t id);
/* The slot of a live id with its lock taken (null: stale, nothing held); release with
 * RtpComUnlock. */
RtpComInstance *RtpComLock(uint32_t id);
void RtpComUnlock(RtpComInstance *slot);
/* Writes the instance's line and its type's print into text; the characters written. */
uint32_t RtpComPrintInstance(uint32_t id, char *text, uint32_t room);
/* Keeps the printed instance (its lock held by the caller) among the texts of ended ones: an RTP
 * instance's stop leaves its snapshot there. */
void RtpComKeepHistory(RtpComInstance *slot);
/* One line per live instance and the total. */
uint32_t RtpComPrintList(char *text, uint32_t room);
/* The instance print of every live instance, one after the other; the characters written. */
uint32_t RtpComPrintAll(char *text, uint32_t room);
/* Appends the texts of the ended instances, oldest first. */
uint32_t RtpComPrintHistory(char *text, uint32_t room);

/* ---- Debug prints: modules 0 "common", 1 "rtp", 2 "rtcp", 3 "transport"; levels 0 "error",
 * 1 "waring", 2 "info", 3 "function". Level 4 switches all four levels of a module. */
#define RTP_LOG_COMMON 0u
#define RTP_LOG_RTP 1u
#define RTP_LOG_RTCP 2u
#define RTP_LOG_TRANSPORT 3u
#define RTP_LOG_ERROR 0u
#define RTP_LOG_WARNING 1u
#define RTP_LOG_INFO 2u
#define RTP_LOG_FUNCTION 3u
typedef void (*RtpComPrintFunc)(const char *format, ...);
void RtpComSetDebugSwitch(uint32_t module, uint32_t level, uint8_t on);
void RtpComSetPrintFunc(RtpComPrintFunc print);
void RtpLog(uint32_t module, uint32_t level, const char *format, ...) __attribute__((format(printf, 3, 4)));

#ifdef __cplusplus
}
#endif

#endif
